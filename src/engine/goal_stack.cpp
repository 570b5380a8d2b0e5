#include "engine/goal_stack.h"

#include "shell/program.h"

namespace sag {

std::string CurrentGoalLine(Program&) { return {}; }

}  // namespace sag
