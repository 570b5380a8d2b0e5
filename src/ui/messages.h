// The message file and the message line.
#pragma once

#include <string>
#include <string_view>

namespace sag {

struct UiLayer;

// The text of message n: trailing blanks removed, "_" turned into blanks.
std::string MessageText(const UiLayer& p, int n);
void ShowMessage(UiLayer& p, int n, std::string_view argument);

// Where the message file is looked for: beside the program file.
std::string MessageFilePath(const UiLayer& p);
// Reads the message file into the tables; false when it does not exist
// (the caller then prints the fixed line and ends) or is damaged, cut short
// or refused by the checks of the message compiler (the exit message then
// says why).
bool LoadMessageFile(UiLayer& p);
// The one line shown when no message file can be read.
std::string MissingMessageFileText(int language);
// The line for a message file that is there but damaged, with the reason.
std::string DamagedMessageFileText(int language, std::string_view why);
// Operator codes and the name lookup strings, derived after loading.
void BuildLookupStrings(UiLayer& p);

}  // namespace sag
