#include "engine/goal_stack.h"

#include "engine/value_provider.h"
#include "shell/program.h"

namespace sag {

std::string CurrentGoalLine(Program& p) {
  return p.values != nullptr ? p.values->CurrentGoalLine() : std::string{};
}

}  // namespace sag
