// The one prompt on the input line for a file name, an object name, a
// number or a free text, with its checks and the list picker.
#pragma once

#include <string>
#include <string_view>

namespace sag {

struct KbLayer;

// What the name entry asks for: "" free text, "*" an object name, "#" a
// number, any other text a file name with that extension.
inline constexpr std::string_view kKindText = "";
inline constexpr std::string_view kKindObject = "*";
inline constexpr std::string_view kKindNumber = "#";

// Modes for object names.
inline constexpr int kAnyName = 0;
inline constexpr int kExistingObject = 1;
inline constexpr int kNewObject = 2;
inline constexpr int kObjectWithValue = 3;
inline constexpr int kObjectWithDefinition = 4;
inline constexpr int kPickObject = 5;
// Modes for file names.
inline constexpr int kAnyFile = 0;
inline constexpr int kExistingFile = 1;
inline constexpr int kNewFile = 2;

// Asks on the input line with `title` before the field and `default_text`
// (trimmed) in it until an answer passes the checks of `kind` and `mode`.
// The accepted text, "" when the user cancelled. A file name comes back
// with the extension added when it had none.
std::string NameEntry(KbLayer& p, std::string_view title, std::string_view default_text,
                      std::string_view kind, int mode);

// Where the extension of the file's own name begins: its first ".", not
// counting the directories before it; npos when it has none.
size_t ExtensionDot(std::string_view name);
// The name with "." and the extension appended when its own name contains
// no ".".
std::string AddExtension(std::string_view name, std::string_view extension);
// The name up to and including the first "." of its own name (a "." added
// when it has none), then the extension.
std::string ChangeExtension(std::string_view name, std::string_view extension);

// A file name as the user typed it, blanks removed: a file the program
// creates keeps this letter case, while finding files ignores it.
std::string TypedFileName(std::string_view text);

// Tells the user in the work area that the file was written, as loading a
// values file tells that it was loaded (the message line goes to the
// prompt as soon as the menu is left).
void ShowFileWritten(KbLayer& p, std::string_view name);

}  // namespace sag
