// The goal stack: the chain of items being run. It bounds the engine's
// recursion, names the place of an evaluation or engine error and drives the
// trace of display mode 2. The engine's state words live beside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sag {

class Program;
class QuestionAsker;

// Entries 0..kMaxGoalEntries - 1; the capacity in force is the smaller of
// this and the knowledge base's goal stack capacity.
inline constexpr int kMaxGoalEntries = 256;
inline constexpr int kMaxSavePoints = 10;

struct EngineState {
  // > 0: header cell of an item being run; < 0: minus an object asked
  // without a question item.
  std::array<int16_t, kMaxGoalEntries> goals{};
  int goal_level = 0;  // -1 lets a lone question sit at level 0
  int asking = 0;      // -1 while questions may be asked
  int last_asked = 0;
  int propagation_mark = 0;  // value records already chained forward from
  // No object above this one carries an undetermined mark: clearing the
  // marks after every store need not go further.
  int highest_mark = 0;
  int user_mark = 0;
  int rule_mark = 0;
  std::array<int, kMaxSavePoints + 1> save_points{};  // 1..10
  int save_point_count = 0;
  // Levels up to this one belong to whoever started the forward chaining
  // under way: a definition it runs is no goal of theirs.
  int chain_floor = 0;

  // Native stack still wanted when a goal is pushed; the goal stack alone
  // does not bound the frames a level costs.
  size_t stack_reserve = 256 * 1024;

  QuestionAsker* asker = nullptr;  // the user's side of AskValue; none: "??"
};

// Pushes an entry after the capacity and stack checks (message 51); true
// when the push failed. Display mode 2 traces it.
bool PushGoal(Program& p, int entry);
// Pops the top entry, tracing it in display mode 2.
void PopGoal(Program& p);

// The object of the top entry; 0 when the stack is empty.
int CurrentGoalObject(Program& p);
// The source line of the item being run, "" when nothing runs: the
// installed value provider's answer.
std::string CurrentGoalLine(Program& p);
// The same read from this program's own goal stack.
std::string GoalStackLine(const Program& p);

// The goal stack capacity in force.
int GoalCapacity(const Program& p);
// Bytes of native stack left below the caller; SIZE_MAX when unknown.
size_t StackRemaining();

}  // namespace sag
