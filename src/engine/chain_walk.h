// Chains of logical definitions run without questions under a settled goal:
// each run stops after its first line, which names the next object of the
// chain. Where the chain ends at an object that answers at once, every run
// gives "??" and leaves nothing but value types and its undetermined mark,
// so the chain is walked in one pass. A walk is kept: while none of its
// objects changed, the same chain is walked again in one step, and the
// marks it sets are the walk's until it is given up (they count like any
// mark, and become plain marks then).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sag {

struct EngineLayer;
struct Kb;

// One walk kept: its objects, in the order walked, and what it stopped at.
struct ChainWalk {
  int first = 0;   // its objects: nodes[first .. first + length)
  int length = 0;
  int end = 0;     // the object whose answer ended it
  uint32_t marks = 0;        // the mark generation it marked in
  uint32_t epoch = 0;        // the values' epoch it was made in
  uint32_t definitions = 0;  // the definitions' change count it was made at
  bool alive = true;
  int run = -1;  // the run of lines it was last taken in (WalkRun), -1 none
  int line = 0;  // its line in that run
};

// Object lines of one definition, one after the other, whose walks were
// taken again one after the other: while none of those walks changed, the
// lines from any of them to the last are taken again in one step. Most
// runs of walks are re-taken after each store, each one line shorter.
struct WalkRun {
  int cell = 0;   // the first line's
  int first = 0;  // its lines' lowest ends: lowest_ends[first .. first + count)
  int count = 0;
  int dead = -1;       // the last line whose walk was given up or left it
  int longest = 0;     // the longest walk's length
  uint32_t marks = 0;  // the generation its lines from `marked_from` on were marked in
  int marked_from = 0;
  uint32_t alone = 0;  // a generation a walk of it was taken in by itself
  int alone_last = 0;  // the last line of such a walk then
  uint32_t epoch = 0;
  uint32_t definitions = 0;
};

struct ChainWalks {
  std::vector<ChainWalk> walks;
  std::vector<int16_t> nodes;
  std::vector<int> walk_of;  // by object record: its walk, -1 none
  // Raised whenever every mark is cleared: a walk's marks count only in
  // the generation it made or renewed them in.
  uint32_t generation = 1;
  // By object record: the object its logical definition's first line
  // names when that is an object line, else 0.
  std::vector<int16_t> first_lines;
  uint32_t first_lines_changes = 0;
  std::vector<WalkRun> runs;
  // By line of a run: the lowest line that the walks of this line and those
  // after it end in (the walk of an earlier line marks its objects), -1
  // when one ends elsewhere.
  std::vector<int> lowest_ends;
  std::vector<int> taking;  // the walks a run of lines is taking, in order
  // Off, the walks of a run of lines are taken again one by one (tests
  // compare the two).
  bool take_runs = true;
  int walked = 0;  // walks taken, for tests
  int rewalked = 0;  // of those, taken again line after line (TakeKeptWalks)
  int runs_taken = 0;   // runs of lines taken in one step, for tests
  int last_walked = 0;  // the object the last walk taken began at
};

// The object a logical definition's first line names when that line is an
// object line, else 0.
int FirstLineObject(const Kb& kb, int object);

// The first level up from the chain floor whose goal has a value, where
// every run above stops after its first line; 0 when there is none.
int LowestSettledLevel(const EngineLayer& p);

// Whether a walk kept goes through the object.
inline bool HasWalkThrough(const ChainWalks& c, int object) {
  const auto at = static_cast<size_t>(object);
  return !c.walks.empty() && at < c.walk_of.size() && c.walk_of[at] >= 0;
}

// Whether the object carries an undetermined mark, its own or a walk's.
bool UndeterminedMark(const EngineLayer& p, int object);

// The run of `object` cut after its first line, which names `operand`, and
// the runs of the chain after it, in one pass; false (nothing done) where a
// run could do more than give "??", and the runs must then be made one by
// one.
bool WalkCutChain(EngineLayer& p, int object, int operand);

// The walks kept from the objects of the object lines from `cell` on, each
// taken again as WalkCutChain would take it, one after the other, for a run
// whose last walk showed that the checks every walk of the run shares hold
// (each line's object gets the type its line gives it first): how many
// were taken. 0 (nothing done but that type) where the line's object must
// be determined as usual.
int TakeKeptWalks(EngineLayer& p, int cell);

// The object changed (a value, a determination begun, a definition run,
// a mark of its own): the walk through it is given up, its marks kept.
void ChainObjectChanged(EngineLayer& p, int object);
// Every mark has been cleared.
void ChainMarksCleared(EngineLayer& p);
// Every walk is given up, its marks kept: once the goal stack is empty.
void SettleChainWalks(EngineLayer& p);

}  // namespace sag
