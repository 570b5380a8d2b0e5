#include "engine/chain_walk.h"

#include <algorithm>
#include <string_view>

#include "engine/engine_layer.h"
#include "engine/goal_stack.h"
#include "engine/inference.h"
#include "kb/items.h"
#include "ui/numbers.h"

namespace sag {
namespace {

bool Valid(const Kb& kb, int object) {
  return object > 0 && object <= kb.object_count && object <= kb.cap.objects;
}

int Head(const Kb& kb, int object) {
  return kb.value_head[static_cast<size_t>(object)];
}

const std::vector<int16_t>& FirstLineObjects(EngineLayer& p) {
  const Kb& kb = p.kb;
  ChainWalks& c = p.engine.chain;
  const size_t n = static_cast<size_t>(std::max(kb.cap.objects, 0)) + 1;
  if (c.first_lines.size() != n || c.first_lines_changes != kb.dependants.changes) {
    c.first_lines.assign(n, 0);
    for (int o = 1; o <= kb.object_count && o < static_cast<int>(n); ++o)
      c.first_lines[static_cast<size_t>(o)] = static_cast<int16_t>(FirstLineObject(kb, o));
    c.first_lines_changes = kb.dependants.changes;
  }
  return c.first_lines;
}

int WalkOf(const ChainWalks& c, int object) {
  const auto at = static_cast<size_t>(object);
  return at < c.walk_of.size() ? c.walk_of[at] : -1;
}

// Whether the walk's marks are of this generation: its own, or those of
// the run of lines it was taken again in.
bool WalkMarked(const ChainWalks& c, const ChainWalk& w) {
  if (w.marks == c.generation) return true;
  if (w.run < 0) return false;
  const WalkRun& r = c.runs[static_cast<size_t>(w.run)];
  return r.marks == c.generation && w.line >= r.marked_from;
}

// The walk's line leaves its run: the run's lines up to it are no more
// taken together.
void LeaveRun(ChainWalks& c, ChainWalk& w) {
  if (w.run < 0) return;
  WalkRun& r = c.runs[static_cast<size_t>(w.run)];
  r.dead = std::max(r.dead, w.line);
  w.run = -1;
}

// Whether the definition at `header` is open on the goal stack from the
// chain floor up to level `last`.
bool OpenUpTo(const EngineState& e, int header, int last) {
  for (int level = std::max(1, e.chain_floor + 1); level <= last; ++level)
    if (e.goals[static_cast<size_t>(level)] == header) return true;
  return false;
}

// Gives the walk up; marks it made in this generation become the objects'
// own.
void GiveUp(EngineLayer& p, int index) {
  ChainWalks& c = p.engine.chain;
  ChainWalk& w = c.walks[static_cast<size_t>(index)];
  if (!w.alive) return;
  w.alive = false;
  const bool marked = WalkMarked(c, w);
  LeaveRun(c, w);
  for (int i = w.first; i < w.first + w.length; ++i) {
    const int o = c.nodes[static_cast<size_t>(i)];
    c.walk_of[static_cast<size_t>(o)] = -1;
    if (marked) {
      p.kb.undetermined[static_cast<size_t>(o)] = -1;
      p.engine.highest_mark = std::max(p.engine.highest_mark, o);
    }
  }
}

// Whether the determination of the object that ends a chain, at goal level
// `level`, answers at once with "??" or a value the truth value check takes
// silently; the runs above it then all give "??".
bool AnswersAtOnce(const EngineLayer& p, int object, int level) {
  const Kb& kb = p.kb;
  if (!Valid(kb, object)) return false;
  const int head = Head(kb, object);
  if (head > 0) {
    if (FirstValueTruth(kb, object) >= 0) return true;  // what most chains end at
    if (head > kb.cap.values) return false;
    const ValueRecord& rec = kb.trail[static_cast<size_t>(head)];
    std::string_view v(rec.value.data(), rec.value.size());
    const size_t last = v.find_last_not_of(' ');
    v = last == std::string_view::npos ? std::string_view{} : v.substr(0, last + 1);
    if (v == "?" || v == " 1" || v == " 0") return true;
    if (!LooksNumeric(v)) return false;
    const double n = TextToNumber(v);
    return n >= 0 && n <= 1;
  }
  // Open further down.
  if (head < 0 && level >= -head) return true;
  return UndeterminedMark(p, object);
}

// What a walk taken again is checked against and sets, the same for every
// walk of a run of lines: read once, not again after each walk's stores.
struct Retaking {
  uint32_t generation = 0;
  uint32_t epoch = 0;
  uint32_t definitions = 0;
  int base = 0;  // the goal level of the runs
  int room = 0;  // the levels above it
};

Retaking RetakingAt(const EngineLayer& p, int base, int room) {
  return {p.engine.chain.generation, p.engine.memo_epoch, p.kb.dependants.changes, base, room};
}

// Whether the walk kept from the object can be taken again: none of its
// objects changed, it fits and its end answers at once still.
bool Retakable(const EngineLayer& p, const Retaking& r, const ChainWalk& w, int object) {
  return w.alive && p.engine.chain.nodes[static_cast<size_t>(w.first)] == object &&
         w.length <= r.room && w.epoch == r.epoch && w.definitions == r.definitions &&
         AnswersAtOnce(p, w.end, r.base + w.length);
}

// The walk taken again: it sets what the runs would set. The caller counts
// it.
void Retake(EngineLayer& p, const Retaking& r, ChainWalk& w, int object) {
  w.marks = r.generation;
  if (w.run >= 0) {
    WalkRun& run = p.engine.chain.runs[static_cast<size_t>(w.run)];
    run.alone_last = run.alone == r.generation ? std::max(run.alone_last, w.line) : w.line;
    run.alone = r.generation;
  }
  // The types the runs set: the chain's own are logical already.
  SetValueType(p, object, LOGICAL);
  SetValueType(p, w.end, 1);
}

bool TakeKept(EngineLayer& p, int object, int base, int room) {
  ChainWalks& c = p.engine.chain;
  const int k = WalkOf(c, object);
  if (k < 0) return false;
  ChainWalk& w = c.walks[static_cast<size_t>(k)];
  const Retaking r = RetakingAt(p, base, room);
  if (!Retakable(p, r, w, object)) return false;
  Retake(p, r, w, object);
  ++c.walked;
  c.last_walked = object;
  return true;
}

// The lines of a run from the one at `cell` to its last, taken again in one
// step as the walks would be taken one after the other, when a goal is
// settled for them (`settled`): how many, 0 (nothing done) where the walks
// must be taken one by one. While none of its walks changed, its objects
// have no value, no mark of their own and no definition on the goal stack
// (each was pushed on none when the run was kept, and a push gives the walk
// up), and their types were set; the walk of each later line ends in one
// that the run marks before it.
int RetakeRun(EngineLayer& p, const Retaking& r, int cell, int settled) {
  const Kb& kb = p.kb;
  ChainWalks& c = p.engine.chain;
  if (!c.take_runs || settled == 0 || cell <= 0 || cell > kb.cell_count) return 0;
  const CodeCell& line = kb.cells[static_cast<size_t>(cell)];
  if ((line.code != AND_OBJECT && line.code != AND_NOT_OBJECT) || !Valid(kb, line.operand))
    return 0;
  const int k = c.walk_of[static_cast<size_t>(line.operand)];
  if (k < 0) return 0;
  const ChainWalk& w = c.walks[static_cast<size_t>(k)];
  if (w.run < 0) return 0;
  WalkRun& run = c.runs[static_cast<size_t>(w.run)];
  const int from = w.line;
  if (run.cell + from != cell || from <= run.dead || run.epoch != r.epoch ||
      run.definitions != r.definitions || run.marks == r.generation ||
      (run.alone == r.generation && run.alone_last >= from) || run.longest > r.room)
    return 0;
  if (from + 1 < run.count && c.lowest_ends[static_cast<size_t>(run.first + from + 1)] < from)
    return 0;
  // The first line's walk ends where it did, as its check finds it now.
  if (!AnswersAtOnce(p, w.end, r.base + w.length)) return 0;
  // That end may be an object outside the walks, whose type a question
  // put for it may have put back.
  SetValueType(p, w.end, 1);
  run.marks = r.generation;
  run.marked_from = from;
  const int taken = run.count - from;
  c.walked += taken;
  c.rewalked += taken;
  ++c.runs_taken;
  c.last_walked = kb.cells[static_cast<size_t>(run.cell + run.count - 1)].operand;
  return taken;
}

// The walks just taken again for the lines from `cell` on, kept as a run
// of lines, unless one of their objects has its definition on the goal
// stack.
void KeepRun(EngineLayer& p, int cell) {
  const EngineState& e = p.engine;
  ChainWalks& c = p.engine.chain;
  const std::vector<int>& taking = c.taking;
  const int count = static_cast<int>(taking.size());
  for (const int k : taking) {
    const int object = c.nodes[static_cast<size_t>(c.walks[static_cast<size_t>(k)].first)];
    for (int level = 1; level <= e.goal_level; ++level)
      if (e.goal_objects[static_cast<size_t>(level)] == object) return;
  }
  WalkRun run;
  run.cell = cell;
  run.first = static_cast<int>(c.lowest_ends.size());
  run.count = count;
  run.epoch = e.memo_epoch;
  run.definitions = p.kb.dependants.changes;
  // Its walks are marked in this generation already.
  run.marks = c.generation;
  const int index = static_cast<int>(c.runs.size());
  for (int line = 0; line < count; ++line) {
    ChainWalk& w = c.walks[static_cast<size_t>(taking[static_cast<size_t>(line)])];
    LeaveRun(c, w);
    w.run = index;
    w.line = line;
    run.longest = std::max(run.longest, w.length);
    c.lowest_ends.push_back(-1);
  }
  // An end in a walk of this run, taken before: that walk's line; any
  // other end, -1.
  int lowest = count;
  for (int line = count - 1; line >= 0; --line) {
    const ChainWalk& w = c.walks[static_cast<size_t>(taking[static_cast<size_t>(line)])];
    const int k = WalkOf(c, w.end);
    const ChainWalk* end = k >= 0 ? &c.walks[static_cast<size_t>(k)] : nullptr;
    const int at = end != nullptr && end->run == index && end->line < line ? end->line : -1;
    lowest = std::min(lowest, at);
    c.lowest_ends[static_cast<size_t>(run.first + line)] = lowest;
  }
  c.runs.push_back(run);
}

}  // namespace

// The first level up from the floor whose goal has a value: what the runs
// stop for. 0 when there is none.
int LowestSettledLevel(const EngineLayer& p) {
  const EngineState& e = p.engine;
  for (int level = std::max(1, e.chain_floor + 1); level <= e.goal_level; ++level)
    if (GoalHasValue(p, level)) return level;
  return 0;
}

int FirstLineObject(const Kb& kb, int object) {
  const int header = kb.objects[static_cast<size_t>(object)].definition;
  if (header <= 0 || header >= kb.cell_count) return 0;
  if (kb.cells[static_cast<size_t>(header)].code != LOGICAL) return 0;
  const CodeCell& first = kb.cells[static_cast<size_t>(header) + 1];
  return first.code == AND_OBJECT || first.code == AND_NOT_OBJECT ? first.operand : 0;
}

bool UndeterminedMark(const EngineLayer& p, int object) {
  if (p.kb.undetermined[static_cast<size_t>(object)] != 0) return true;
  const ChainWalks& c = p.engine.chain;
  const int w = WalkOf(c, object);
  return w >= 0 && WalkMarked(c, c.walks[static_cast<size_t>(w)]);
}

bool WalkCutChain(EngineLayer& p, int object, int operand) {
  Kb& kb = p.kb;
  EngineState& e = p.engine;
  ChainWalks& c = e.chain;
  const int base = e.goal_level;
  // A chain of one run is made as cheaply run by run.
  const std::vector<int16_t>& first_lines = FirstLineObjects(p);
  if (!HasWalkThrough(c, object) &&
      (static_cast<size_t>(operand) >= first_lines.size() || first_lines[static_cast<size_t>(operand)] == 0))
    return false;
  const int room = GoalCapacity(p) - base;
  if (room < 1 || StackRemaining() < e.stack_reserve) return false;
  const int settled = LowestSettledLevel(p);
  if (settled == 0) return false;
  const size_t objects = static_cast<size_t>(std::max(kb.cap.objects, 0)) + 1;
  if (c.walk_of.size() != objects) {
    c.walks.clear();
    c.nodes.clear();
    c.runs.clear();
    c.lowest_ends.clear();
    c.walk_of.assign(objects, -1);
  }

  // The same chain as last time, none of its objects changed since: only
  // its end is asked again.
  if (TakeKept(p, object, base, room)) return true;

  // A run whose own definition is open below the settled goal would not be
  // cut.
  int length = 1;  // runs in the chain: object and those after it
  int next = operand;
  for (;;) {
    if (!Valid(kb, next)) return false;
    const int head = Head(kb, next);
    if (head != 0 || UndeterminedMark(p, next)) {
      if (!AnswersAtOnce(p, next, base + length)) return false;
      break;
    }
    const int after = first_lines[static_cast<size_t>(next)];
    if (after == 0 || OpenUpTo(e, kb.objects[static_cast<size_t>(next)].definition, settled - 1))
      return false;
    if (++length > room) return false;
    next = after;
  }

  // Walks given up keep their room until the goal stack empties: bounded
  // here.
  if (c.nodes.size() > 64 * objects || c.lowest_ends.size() > 64 * objects) SettleChainWalks(p);
  // The effects, run by run: its type, its first line's object's type, its
  // mark, which the walk keeps.
  const int index = static_cast<int>(c.walks.size());
  ChainWalk w;
  w.first = static_cast<int>(c.nodes.size());
  w.length = length;
  w.end = next;
  w.marks = c.generation;
  w.epoch = e.memo_epoch;
  w.definitions = kb.dependants.changes;
  int at = object;
  for (int i = 0; i < length; ++i) {
    const int after = i == 0 ? operand : first_lines[static_cast<size_t>(at)];
    SetValueType(p, at, LOGICAL);
    SetValueType(p, after, 1);
    if (const int old = WalkOf(c, at); old >= 0) GiveUp(p, old);
    c.walk_of[static_cast<size_t>(at)] = index;
    c.nodes.push_back(static_cast<int16_t>(at));
    at = after;
  }
  c.walks.push_back(w);
  ++c.walked;
  c.last_walked = object;
  return true;
}

int TakeKeptWalks(EngineLayer& p, int cell) {
  const Kb& kb = p.kb;
  const EngineState& e = p.engine;
  ChainWalks& c = p.engine.chain;
  const size_t objects = static_cast<size_t>(std::max(kb.cap.objects, 0)) + 1;
  if (c.walk_of.size() != objects) return 0;
  const std::vector<int16_t>& first_lines = FirstLineObjects(p);
  const int base = e.goal_level;
  const Retaking r = RetakingAt(p, base, GoalCapacity(p) - base);
  // No walk taken moves a goal or gives one a value: the level the runs
  // stop for, found once. A run whose own definition is open up to there
  // is not cut.
  const int settled = LowestSettledLevel(p);
  if (const int taken = RetakeRun(p, r, cell, settled); taken > 0) return taken;
  const int start = cell;
  int taken = 0;
  int last = 0;
  c.taking.clear();
  auto counted = [&] {
    c.walked += taken;
    c.rewalked += taken;
    if (taken > 0) c.last_walked = last;
    // Taken again after the next store, most of them will be again.
    if (taken >= 2 && c.take_runs) KeepRun(p, start);
    return taken;
  };
  for (;; ++cell, ++taken) {
    if (cell <= 0 || cell > kb.cell_count) return counted();
    const CodeCell& line = kb.cells[static_cast<size_t>(cell)];
    if (line.code != AND_OBJECT && line.code != AND_NOT_OBJECT) return counted();
    const int object = line.operand;
    SetValueType(p, object, 1);
    // What DetermineValue finds on its way to the walk: no value, no mark
    // of its own or of its walk, a first line naming an object, a settled
    // goal it is not open below; then the walk kept from it, as TakeKept
    // finds it.
    if (!Valid(kb, object) || Head(kb, object) != 0 ||
        kb.undetermined[static_cast<size_t>(object)] != 0)
      return counted();
    const int k = c.walk_of[static_cast<size_t>(object)];
    if (k < 0) return counted();
    ChainWalk& w = c.walks[static_cast<size_t>(k)];
    if (WalkMarked(c, w) || first_lines[static_cast<size_t>(object)] == 0 || settled == 0 ||
        OpenUpTo(e, kb.objects[static_cast<size_t>(object)].definition, settled))
      return counted();
    if (!Retakable(p, r, w, object)) return counted();
    Retake(p, r, w, object);
    c.taking.push_back(k);
    last = object;
  }
}

void ChainObjectChanged(EngineLayer& p, int object) {
  const int w = WalkOf(p.engine.chain, object);
  if (w >= 0) GiveUp(p, w);
}

void ChainMarksCleared(EngineLayer& p) {
  ++p.engine.chain.generation;
}

void SettleChainWalks(EngineLayer& p) {
  ChainWalks& c = p.engine.chain;
  if (c.walks.empty()) return;
  for (size_t i = 0; i < c.walks.size(); ++i) GiveUp(p, static_cast<int>(i));
  c.walks.clear();
  c.nodes.clear();
  c.runs.clear();
  c.lowest_ends.clear();
}

}  // namespace sag
