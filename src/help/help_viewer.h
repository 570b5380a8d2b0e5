// The help viewer: pages of a binary help file with links, numbered and
// named topics, a history for going back and twenty function-key bookmarks,
// shown over whatever is on the screen and put back on exit.
#pragma once

#include <string>
#include <string_view>

namespace sag {

struct UiLayer;

// `file` "" is the program's own help file; otherwise a hypertext file
// (".HYP" added when the name has no "."). A topic that starts with a digit
// or "+" is a topic number, anything else a topic name.
void Help(UiLayer& p, std::string_view file, std::string_view topic);

// The program's help file: the program's path with its extension made "HLP".
std::string HelpFilePath(const UiLayer& p);

}  // namespace sag
