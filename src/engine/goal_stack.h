// The goal stack: the chain of items being run. It bounds the engine's
// recursion, names the place of an evaluation or engine error and drives the
// trace of display mode 2. The engine's state words live beside it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/chain_walk.h"
#include "engine/quiet_runs.h"

namespace sag {

struct EngineLayer;
class QuestionAsker;

// Entries 0..kMaxGoalEntries - 1; the capacity in force is the smaller of
// this and the knowledge base's goal stack capacity.
inline constexpr int kMaxGoalEntries = 256;
inline constexpr int kMaxSavePoints = 10;

struct PostponedChain {
  int16_t object = 0;  // whose new value is being chained from
  int16_t from = 0;    // the object the scan stopped at
  int16_t owner = 0;   // the running definition it waits for
};

// A value text of a definition run kept between its runs, at most the 32
// characters of a value record.
struct KeptText {
  std::array<char, 32> text{};
  uint8_t length = 0;
  // False (nothing kept) for a longer text.
  bool Set(std::string_view v) {
    if (v.size() > text.size()) return false;
    std::copy(v.begin(), v.end(), text.begin());
    length = static_cast<uint8_t>(v.size());
    return true;
  }
  std::string_view View() const { return {text.data(), length}; }
};

// How far a run without questions got through the lines of a definition
// whose objects already had values: those lines give the same again until
// a value is forgotten or the definitions change, so the next run without
// questions goes on from `cell` with what they gave.
struct RunMemo {
  int header = 0;  // 0: nothing kept
  int cell = 0;    // the first line not yet decided
  uint32_t epoch = 0;
  uint32_t definitions = 0;  // the definitions' change count it was kept at
  bool min_max = false;  // the logic (setting 5) the lines were combined with
  // A logical definition's state at `cell`.
  KeptText best, weight, conj;
  bool first = true;
  bool saw_undetermined = false;
  bool all_undetermined = true;
  // A selection's.
  int selected = 0;
  int mode = 0;
};

struct EngineState {
  // > 0: header cell of an item being run; < 0: minus an object asked
  // without a question item.
  std::array<int16_t, kMaxGoalEntries> goals{};
  // By level: the object its entry's cell names (0: none), for the scans
  // after every line for a goal with a value.
  std::array<int16_t, kMaxGoalEntries> goal_objects{};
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
  // The objects forward chaining is running now, outermost first: a value
  // stored meanwhile does not start them again inside themselves.
  std::array<int16_t, kMaxGoalEntries> chained{};
  int chained_count = 0;
  // Chaining cut where it reached one of them: it goes on from `from` once
  // `owner` has ended.
  std::vector<PostponedChain> postponed;
  // Set while the open goals are being re-tried: a store made meanwhile asks
  // the running re-try for another round instead of nesting one.
  bool retrying = false;
  bool retry_again = false;
  // Runs cut after their first line nested in one another now: the walk
  // down such a chain is tried in one pass only from the outermost.
  int cut_depth = 0;
  // Off, every such chain is walked run by run (tests compare the two).
  bool walk_chains = true;
  ChainWalks chain;
  // Counts what a run can leave behind besides undetermined marks and value
  // types: a value stored, a question that may be put, an assignment or a
  // statement run.
  uint32_t effects = 0;
  // Off, the asking pass of a logical definition determines again every
  // object line the first pass determined (tests compare the two).
  bool keep_first_pass = true;
  // Runs without questions that gave "??", kept to be repeated while what
  // they read holds; off, every one is run (tests compare the two).
  QuietRuns quiet;
  bool repeat_quiet_runs = true;
  // Off, a conjunction decided by objects holding plain truth is run line
  // by line like any other, and such a candidate of a selection is
  // determined like any other (tests compare the two).
  bool valued_conjunctions = true;
  // The highest goal level reached since the run being kept began.
  int peak_level = 0;
  // By object record: how often its definition's header is on the goal
  // stack, for selections: one re-tried while open ends with its running
  // mark cleared, and so looks as if nobody ran it. Sized by StartRun.
  std::vector<int16_t> on_stack;

  // By object record; sized by StartRun.
  std::vector<RunMemo> memos;
  // Raised whenever values are forgotten or replaced: every memo is void.
  uint32_t memo_epoch = 1;

  // Native stack still wanted when a goal is pushed; the goal stack alone
  // does not bound the frames a level costs.
  size_t stack_reserve = 256 * 1024;

  QuestionAsker* asker = nullptr;  // the user's side of AskValue; none: "??"
};

// Pushes an entry after the capacity and stack checks (message 51); true
// when the push failed. Display mode 2 traces it.
bool PushGoal(EngineLayer& p, int entry);
// Pops the top entry, tracing it in display mode 2.
void PopGoal(EngineLayer& p);

// The object of the top entry; 0 when the stack is empty.
int CurrentGoalObject(EngineLayer& p);
// The source line of the item being run, "" when nothing runs: the
// installed value provider's answer.
std::string CurrentGoalLine(EngineLayer& p);
// The same read from this program's own goal stack.
std::string GoalStackLine(const EngineLayer& p);

// Tracing (display mode 2) and GoalCapacity, asked at every push and pop:
// inline in engine_layer.h.
// Bytes of native stack left below the caller; SIZE_MAX when unknown.
size_t StackRemaining();

}  // namespace sag
