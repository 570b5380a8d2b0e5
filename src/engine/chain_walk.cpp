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

// Gives the walk up; marks it made in this generation become the objects'
// own.
void GiveUp(EngineLayer& p, int index) {
  ChainWalks& c = p.engine.chain;
  ChainWalk& w = c.walks[static_cast<size_t>(index)];
  if (!w.alive) return;
  w.alive = false;
  const bool marked = w.marks == c.generation;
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

// Whether the walk kept from the object can be taken again for a run at
// goal level `base` with `room` levels above it: none of its objects
// changed and its end answers at once still.
bool Retakable(const EngineLayer& p, const ChainWalk& w, int object, int base, int room) {
  const ChainWalks& c = p.engine.chain;
  return w.alive && c.nodes[static_cast<size_t>(w.first)] == object && w.length <= room &&
         w.epoch == p.engine.memo_epoch && w.definitions == p.kb.dependants.changes &&
         AnswersAtOnce(p, w.end, base + w.length);
}

// The walk taken again: it sets what the runs would set.
void Retake(EngineLayer& p, ChainWalk& w, int object) {
  ChainWalks& c = p.engine.chain;
  w.marks = c.generation;
  // The types the runs set: the chain's own are logical already.
  SetValueType(p, object, LOGICAL);
  SetValueType(p, w.end, 1);
  ++c.walked;
  c.last_walked = object;
}

bool TakeKept(EngineLayer& p, int object, int base, int room) {
  ChainWalks& c = p.engine.chain;
  const int k = WalkOf(c, object);
  if (k < 0) return false;
  ChainWalk& w = c.walks[static_cast<size_t>(k)];
  if (!Retakable(p, w, object, base, room)) return false;
  Retake(p, w, object);
  return true;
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
  return w >= 0 && c.walks[static_cast<size_t>(w)].marks == c.generation;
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
    c.walk_of.assign(objects, -1);
  }

  // The same chain as last time, none of its objects changed since: only
  // its end is asked again.
  if (TakeKept(p, object, base, room)) return true;

  // A run whose own definition is open below the settled goal would not be
  // cut.
  const int floor = std::max(1, e.chain_floor + 1);
  auto open_below = [&](int header) {
    for (int level = floor; level < settled; ++level)
      if (e.goals[static_cast<size_t>(level)] == header) return true;
    return false;
  };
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
    if (after == 0 || (floor < settled && open_below(kb.objects[static_cast<size_t>(next)].definition)))
      return false;
    if (++length > room) return false;
    next = after;
  }

  // Walks given up keep their room until the goal stack empties: bounded
  // here.
  if (c.nodes.size() > 64 * objects) SettleChainWalks(p);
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
  const int room = GoalCapacity(p) - base;
  // No walk taken moves a goal or gives one a value: the level the runs
  // stop for, found once. A run whose own definition is open up to there
  // is not cut.
  const int floor = std::max(1, e.chain_floor + 1);
  const int settled = LowestSettledLevel(p);
  auto open_below = [&](int header) {
    for (int level = floor; level <= settled; ++level)
      if (e.goals[static_cast<size_t>(level)] == header) return true;
    return false;
  };
  int taken = 0;
  for (;; ++cell, ++taken) {
    if (cell <= 0 || cell > kb.cell_count) return taken;
    const CodeCell& line = kb.cells[static_cast<size_t>(cell)];
    if (line.code != AND_OBJECT && line.code != AND_NOT_OBJECT) return taken;
    const int object = line.operand;
    SetValueType(p, object, 1);
    // What DetermineValue finds on its way to the walk: no value, no mark
    // of its own or of its walk, a first line naming an object, a settled
    // goal it is not open below; then the walk kept from it, as TakeKept
    // finds it.
    if (!Valid(kb, object) || Head(kb, object) != 0 ||
        kb.undetermined[static_cast<size_t>(object)] != 0)
      return taken;
    const int k = c.walk_of[static_cast<size_t>(object)];
    if (k < 0) return taken;
    ChainWalk& w = c.walks[static_cast<size_t>(k)];
    if (w.marks == c.generation || first_lines[static_cast<size_t>(object)] == 0 || settled == 0 ||
        open_below(kb.objects[static_cast<size_t>(object)].definition))
      return taken;
    if (!Retakable(p, w, object, base, room)) return taken;
    Retake(p, w, object);
    ++c.rewalked;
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
}

}  // namespace sag
