// Menu bars on the input line, with the highlighted item's description on
// the message line; and the overwrite confirmation built on them.
#pragma once

#include <string_view>

namespace sag {

struct UiLayer;

// `hidden`: bit i - 1 set leaves entry i out of the bar (its hot key too);
// the entries shown keep their numbers.
int ChooseMenu(UiLayer& p, int first, int count, int help_context, unsigned hidden = 0);
// How many blanks move a menu with those entries hidden onto `entry`.
int BlanksToEntry(int entry, unsigned hidden);
int ConfirmOverwrite(UiLayer& p, std::string_view file_name);

}  // namespace sag
