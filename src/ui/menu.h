// Menu bars on the input line, with the highlighted item's description on
// the message line; and the overwrite confirmation built on them.
#pragma once

#include <string_view>

namespace sag {

class Program;

int ChooseMenu(Program& p, int first, int count, int help_context);
int ConfirmOverwrite(Program& p, std::string_view file_name);

}  // namespace sag
