/*
 * Keeps the stack of items being run, with two parallel arrays: the entry at each level and the
 * object that entry's cell names. PushGoal refuses an entry when the goal capacity or the native
 * stack runs short; otherwise it records, counts and traces it, and PopGoal undoes this in
 * reverse. A caller pops only after a push that succeeded. The remaining functions read the top
 * entry to name the object or source line being run.
 */
#include "engine/goal_stack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#if defined(__linux__) && defined(__GLIBC__)
#include <pthread.h>
#endif

#include "engine/engine_layer.h"
#include "expr/value_provider.h"
#include "kb/items.h"
#include "kb/objects.h"
#include "platform/text.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {


int CellOperand(const EngineLayer& p, int cell) {
  if (cell <= 0 || cell > p.kb.cap.cells) return 0;
  return p.kb.cells[static_cast<size_t>(cell)].operand;
}

// One trace line: the level's indentation, the message with its level, the
// item's header line.
void Trace(EngineLayer& p, int message, int entry) {
  std::string text = MessageText(p, message);
  if (const size_t at = text.find("**"); at != std::string::npos)
    text.replace(at, 2, std::to_string(p.engine.goal_level));
  // The level is clamped because -1 converted to size_t would ask for an enormous string.
  PrintText(p,
            std::string(static_cast<size_t>(std::max(p.engine.goal_level, 0)), ' ') + text +
                RenderCell(p, entry),
            1);
}

}  // namespace

size_t StackRemaining() {
#if defined(__linux__) && defined(__GLIBC__)
  thread_local uintptr_t low = 0;
  thread_local bool known = false;
  if (!known) {
    // Set before the query so that a failure is not tried again; `low` then stays 0 and the answer
    // is SIZE_MAX.
    known = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0) low = reinterpret_cast<uintptr_t>(addr);
      pthread_attr_destroy(&attr);
    }
  }
  if (low == 0) return SIZE_MAX;
  // The real frame, also where a sanitizer keeps locals elsewhere.
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  // The stack grows down towards `low`. With `low` at 1,000,000 and the frame at 1,300,000,
  // 300,000 bytes are left, enough for the default reserve of 262,144.
  return here > low ? here - low : 0;
#else
  // With SIZE_MAX the reserve check in PushGoal passes, and the goal capacity alone bounds the
  // nesting.
  return SIZE_MAX;
#endif
}

namespace {

// Only a selection can be on the stack with no running mark.
void CountOnStack(EngineLayer& p, const CodeCell& c, int entry, int by) {
  // A push adds 1 and the matching pop takes it off. The count is kept only if the entry is the
  // object's own definition, and the size check skips objects before StartRun has sized the
  // vector.
  if (c.code != SELECTION) return;
  std::vector<int16_t>& counts = p.engine.on_stack;
  const int object = c.operand;
  if (object > 0 && static_cast<size_t>(object) < counts.size() && object <= p.kb.cap.objects &&
      p.kb.objects[static_cast<size_t>(object)].definition == entry)
    counts[static_cast<size_t>(object)] = static_cast<int16_t>(counts[static_cast<size_t>(object)] + by);
}

// Out of line: its texts would give every push a larger frame.
[[gnu::cold]] [[gnu::noinline]] void NestedTooDeeply(EngineLayer& p, int entry) {
  const std::string where =
      entry > 0 ? UpperText(RenderCell(p, entry)) : MessageText(p, 57) + ObjectName(p.kb, -entry);
  ShowMessage(p, 51, where);
}

}  // namespace

bool PushGoal(EngineLayer& p, int entry) {
  EngineState& e = p.engine;
  // Checked before anything is changed, so a refused push leaves no entry and needs no pop.
  if (e.goal_level >= GoalCapacity(p) || StackRemaining() < e.stack_reserve) {
    NestedTooDeeply(p, entry);
    return true;
  }
  // A chain walked through this object's definition is walked no more.
  if (entry > 0 && entry <= p.kb.cap.cells) {
    const CodeCell& c = p.kb.cells[static_cast<size_t>(entry)];
    if (HasWalkThrough(e.chain, c.operand)) ChainObjectChanged(p, c.operand);
    CountOnStack(p, c, entry, 1);
  }
  ++e.goal_level;
  e.peak_level = std::max(e.peak_level, e.goal_level);
  e.goals[static_cast<size_t>(e.goal_level)] = static_cast<int16_t>(entry);
  // Stays 0 for an object asked without a question item, whose entry is negative.
  int16_t object = 0;
  if (entry > 0 && entry <= p.kb.cap.cells) {
    const int o = p.kb.cells[static_cast<size_t>(entry)].operand;
    if (o > 0 && o <= p.kb.cap.objects) object = static_cast<int16_t>(o);
  }
  e.goal_objects[static_cast<size_t>(e.goal_level)] = object;
  // Traced after the level is raised, and in PopGoal before it is lowered, so both lines of a run
  // show the same level.
  if (entry > 0 && Tracing(p)) Trace(p, e.asking != 0 ? 166 : 165, entry);
  return false;
}

void PopGoal(EngineLayer& p) {
  EngineState& e = p.engine;
  if (e.goal_level < 0) return;
  const int top = e.goals[static_cast<size_t>(e.goal_level)];
  if (top > 0 && Tracing(p) && p.shell.pending_error == 0) Trace(p, 167, top);
  if (top > 0 && top <= p.kb.cap.cells) CountOnStack(p, p.kb.cells[static_cast<size_t>(top)], top, -1);
  // A stale entry at level 0 would name an object nobody is running.
  e.goals[static_cast<size_t>(e.goal_level)] = 0;
  e.goal_objects[static_cast<size_t>(e.goal_level)] = 0;
  // Popping level 0 leaves -1, the empty stack, from which a lone question is pushed to level 0.
  --e.goal_level;
  // Walks live while goals are open.
  if (e.goal_level <= 0) SettleChainWalks(p);
}

int CurrentGoalObject(EngineLayer& p) {
  const EngineState& e = p.engine;
  if (e.goal_level < 0) return 0;
  const int top = e.goals[static_cast<size_t>(e.goal_level)];
  // An entry of -12 stands for object 12; an empty entry gives 0.
  return top > 0 ? CellOperand(p, top) : -top;
}

std::string GoalStackLine(const EngineLayer& p) {
  const EngineState& e = p.engine;
  // Level 0 gives no line, even while a lone question sits there.
  if (e.goal_level <= 0) return {};
  const int top = e.goals[static_cast<size_t>(e.goal_level)];
  return top > 0 ? UpperText(RenderCell(p, top)) : std::string();
}

std::string CurrentGoalLine(EngineLayer& p) {
  // Engine::CurrentGoalLine answers through GoalStackLine; calling this function instead would
  // recurse without end once it is installed as p.values.
  return p.values != nullptr ? p.values->CurrentGoalLine() : GoalStackLine(p);
}

}  // namespace sag
