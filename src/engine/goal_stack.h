// The goal stack: the chain of items being run. Its top line names the place
// of an evaluation or engine error.
#pragma once

#include <string>

namespace sag {

class Program;

// The source line of the item being run, "" when nothing runs.
std::string CurrentGoalLine(Program& p);

}  // namespace sag
