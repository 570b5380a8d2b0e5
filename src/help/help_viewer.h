// The help viewer's entry point: help(file, topic), "" for the program's
// own help file.
#pragma once

#include <string_view>

namespace sag {

class Program;

void Help(Program& p, std::string_view file, std::string_view topic);

}  // namespace sag
