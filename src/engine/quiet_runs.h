// Runs without questions that gave "??" are kept with what they read: each
// object they determined, and the head of its value chain they found. After
// a store, the re-tries run most such definitions again over objects that
// did not change, to the same "??". While every object read still has the
// head it had, the run is repeated without running it: its undetermined
// mark is set again, and those of the runs nested in it, each of which
// must hold the same way. Only definitions whose lines all name objects
// are kept ("VALUE x" naming one object counts; no other expression, no
// statement, question or filter), so nothing else can have been read or
// left behind. The value types such a run sets are
// set already: a type once set changes only when values are forgotten,
// which voids every kept run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sag {

struct EngineLayer;

// An object a kept run determined, and the head of its chain then.
struct QuietRead {
  int16_t object = 0;
  int16_t head = 0;
};

struct QuietRun {
  std::vector<QuietRead> reads;
  int header = 0;             // 0: nothing kept
  int depth = 0;              // goal levels it went up from where it began
  uint32_t epoch = 0;         // the values' epoch it was made in
  uint32_t definitions = 0;   // the definitions' change count it was made at
  bool min_max = false;       // the logic (setting 5) it combined lines with
};

// A run being kept: its reads are those from `start` on.
struct QuietFrame {
  int object = 0;
  size_t start = 0;
  uint32_t effects = 0;  // the count when it began
  int level = 0;         // the goal level it began at
  int peak = 0;          // the highest level before it began
  int slot = 0;          // the goals it runs under (see quiet_runs.cpp)
  bool spoiled = false;  // it did what a repetition could not
};

// Kept runs per object: one for each kind of goals they ran under.
inline constexpr size_t kQuietSlots = 3;

struct QuietRuns {
  // By object record, kQuietSlots each: made under no goal with a value;
  // re-tried with one only above; under one, cut after the first line.
  std::vector<QuietRun> runs;
  std::vector<QuietRead> reads;  // of the runs being kept, innermost last
  std::vector<QuietFrame> frames;
  // By object record: whether its definition has only object lines.
  std::vector<int8_t> pure;
  uint32_t pure_changes = 0;
  // By object record, in this state of the definitions: the lines of its
  // logical definition when each is AND or AND NOT an object, as operands
  // (negative for AND NOT) from `line_at`; `line_count` -1 before it was
  // read, 0 for any other definition. The quiet decisions read them so.
  std::vector<int32_t> line_at;
  std::vector<int16_t> line_count;
  std::vector<int16_t> line_objects;
  uint32_t lines_changes = 0;
  // By object record, in this epoch: 0 before its first run without
  // questions (not kept: most objects have one, which ends with a value),
  // then 1 plus its last runs in a row that did what no repetition could;
  // past a few it is kept no more.
  std::vector<uint8_t> misses;
  uint32_t misses_epoch = 0;
  // A round of re-tries sees one goal stack below it: the lowest level
  // whose goal has a value (0: none), found once for the round.
  uint32_t round = 0;
  uint32_t settled_round = 0;
  uint32_t settled_effects = 0;
  int settled_level = 0;
  int repeated = 0;  // runs repeated, nested ones too, for tests
  // By object record: the decision (a count) that met it last; see
  // DecisionPlan in definitions.cpp.
  std::vector<uint32_t> met;
  uint32_t plans = 0;
  // Two by object record, for runs not cut and cut: a SELECT FIRST run
  // decided "??" inside a value decision, and what it read, to be taken
  // again while that holds; see KeptSelection in definitions.cpp.
  struct Selection {
    uint32_t epoch = 0;  // 0: nothing kept
    uint32_t definitions = 0;
    int16_t level = 0;
    int16_t start = 0;  // the line the run began at
    int16_t inner = 0;  // the candidate there, decided by its lines; 0: cut before it
    int8_t lines = 0;
    bool min_max = false;
    std::array<int16_t, 4> objects{};  // the candidate's line objects read, and their heads
    std::array<int16_t, 4> heads{};
  };
  std::vector<Selection> selections;
};

// Before a run of `object` without questions: true when it was repeated
// (it gives "??" and its marks are set). `cut`: the run would stop after
// its first line, an object line, for a goal with a value below.
bool RepeatQuietRun(EngineLayer& p, int object, bool cut);

// Around a run of `object` without questions that could be kept: true
// when it is being kept, and EndQuietRun must follow with what it gave.
bool BeginQuietRun(EngineLayer& p, int object, bool cut);
void EndQuietRun(EngineLayer& p, int object, bool undetermined);

// Before the re-try of the open goal `object`: 1 when it was repeated; -1
// when it is being kept (EndQuietRun must follow); 0 otherwise. Each round
// of re-tries raises `round` first.
int RetryQuietRun(EngineLayer& p, int object);

// A run being kept runs what it cannot repeat. (What it reads is noted by
// NoteQuietRead, inline in engine_layer.h.)
void SpoilQuietRun(EngineLayer& p);

// Whether a run is being kept, and may still be (the notes above cost
// nothing otherwise).
inline bool KeepingQuietRun(const QuietRuns& q) {
  return !q.frames.empty() && !q.frames.back().spoiled;
}

}  // namespace sag
