#include "engine/quiet_runs.h"

#include <algorithm>

#include "engine/chain_walk.h"
#include "engine/definitions.h"
#include "engine/engine_layer.h"
#include "engine/goal_stack.h"
#include "engine/inference.h"
#include "kb/items.h"
#include "ui/messages.h"

namespace sag {
namespace {

int Head(const Kb& kb, int object) {
  return kb.value_head[static_cast<size_t>(object)];
}

bool MinMax(const EngineLayer& p) {
  return SettingAsNumber(p.msg, 5) != 0;
}

// Lines that only determine the objects they name.
bool PureDefinition(const Kb& kb, int object) {
  const int header = kb.objects[static_cast<size_t>(object)].definition;
  if (header <= 0 || header >= kb.cell_count) return false;
  const int kind = kb.cells[static_cast<size_t>(header)].code;
  if (kind != LOGICAL && kind != SELECTION && kind != VALUE_DEFINITION) return false;
  for (int cell = header + 1; cell <= kb.cell_count; ++cell) {
    switch (kb.cells[static_cast<size_t>(cell)].code) {
      case END:
        return true;
      case TITLE:
      case DESCRIPTION:
        break;
      case AND_OBJECT:
        if (kind == VALUE_DEFINITION) return false;
        break;
      // The one object: nothing but its determination.
      case VALUE:
        if (kind != VALUE_DEFINITION || ValueLineObject(kb, kb.cells[static_cast<size_t>(cell)]) == 0)
          return false;
        break;
      case AND_NOT_OBJECT:
      case OR_OBJECT:
      case OR_NOT_OBJECT:
        if (kind != LOGICAL) return false;
        break;
      // Not SELECT_ALL: it stores what it collects.
      case SELECT_FIRST:
      case SELECT_FIRST_KNOWN:
      case SELECT_MINIMUM:
      case SELECT_MAXIMUM:
        if (kind != SELECTION) return false;
        break;
      default:
        return false;
    }
  }
  return false;
}

// Asked at every re-try and kept run: inline, or the call costs more than
// the answer.
[[gnu::always_inline]] inline bool Pure(EngineLayer& p, int object) {
  const Kb& kb = p.kb;
  QuietRuns& q = p.engine.quiet;
  const size_t n = static_cast<size_t>(std::max(kb.cap.objects, 0)) + 1;
  if (q.pure.size() != n || q.pure_changes != kb.dependants.changes) {
    q.pure.assign(n, -1);
    q.pure_changes = kb.dependants.changes;
  }
  int8_t& known = q.pure[static_cast<size_t>(object)];
  if (known < 0) known = PureDefinition(kb, object) ? 1 : 0;
  return known == 1;
}

// Whether a goal the runs check after each line has a value, and whether
// one has below the first entry `header` (a definition re-tried while it
// is open sees none above its own run): they would stop early for it.
struct Settled {
  bool below = false;
  bool any = false;
};

Settled GoalsSettled(const EngineLayer& p, int header) {
  const EngineState& e = p.engine;
  Settled s;
  bool past = false;
  for (int level = std::max(1, e.chain_floor + 1); level <= e.goal_level; ++level) {
    if (e.goals[static_cast<size_t>(level)] == header) past = true;
    if (GoalHasValue(p, level)) {
      s.any = true;
      s.below = !past;
      return s;
    }
  }
  return s;
}

// A kept run is kept for the goals it ran under: slot 0, no goal with a
// value; 2, one, so it stopped after its first line, and so did the runs
// nested in it; 1, a re-try of an open goal with a value only above its
// own run, which it does not see, while the runs nested in it do.
int NestedSlot(int slot) {
  return slot == 0 ? 0 : 2;
}

bool OnStack(const EngineLayer& p, int object) {
  const std::vector<int16_t>& counts = p.engine.on_stack;
  return static_cast<size_t>(object) < counts.size() && counts[static_cast<size_t>(object)] != 0;
}

// The slot of a run about to begin outside a re-try, whose definition is
// not on the stack. A run being kept, with nothing stored since it began,
// is under the goals it began under.
int SlotHere(const EngineLayer& p) {
  const EngineState& e = p.engine;
  const QuietRuns& q = e.quiet;
  if (!q.frames.empty() && q.frames.back().effects == e.effects)
    return NestedSlot(q.frames.back().slot);
  return LowestSettledLevel(p) != 0 ? 2 : 0;
}

QuietRun* Kept(EngineLayer& p, int object, int slot) {
  const auto at = kQuietSlots * static_cast<size_t>(object) + static_cast<size_t>(slot);
  std::vector<QuietRun>& runs = p.engine.quiet.runs;
  return at < runs.size() && runs[at].header != 0 ? &runs[at] : nullptr;
}

bool AnyKept(const EngineLayer& p, int object) {
  const auto at = kQuietSlots * static_cast<size_t>(object);
  const std::vector<QuietRun>& runs = p.engine.quiet.runs;
  return at + kQuietSlots <= runs.size() &&
         (runs[at].header | runs[at + 1].header | runs[at + 2].header) != 0;
}

// What nothing but the object's own kept run can change; `min_max`, the
// logic in force.
bool Usable(const EngineLayer& p, const QuietRun& r, int object, int level, bool min_max) {
  const Kb& kb = p.kb;
  const EngineState& e = p.engine;
  return r.header == kb.objects[static_cast<size_t>(object)].definition &&
         r.epoch == e.memo_epoch && r.definitions == kb.dependants.changes &&
         level + r.depth <= GoalCapacity(p) && r.min_max == min_max;
}

// The object's kept run, begun at goal level `level`, again: when every
// object it read has the head it had, and every run it made that is not
// marked now holds the same way, its mark is set and true returned. A run
// nested in it is repeated as it is met, so one that does not hold leaves
// those before it repeated: what the run made instead finds them marked,
// as it would have after making them.
bool Repeat(EngineLayer& p, int object, int slot, int level, bool min_max) {
  QuietRun* r = Kept(p, object, slot);
  if (r == nullptr || !Usable(p, *r, object, level, min_max)) return false;
  Kb& kb = p.kb;
  EngineState& e = p.engine;
  if (HasWalkThrough(e.chain, object)) ChainObjectChanged(p, object);
  for (const QuietRead& read : r->reads) {
    const int head = Head(kb, read.object);
    if (head != read.head) return false;
    if (head != 0 || HasUndeterminedMark(p, read.object)) continue;
    if (kb.objects[static_cast<size_t>(read.object)].definition != 0) {
      // On the stack, its run would not look below its own entry. A run
      // its lines decide needs nothing kept, and most are no longer kept.
      if (OnStack(p, read.object) ||
          (!SkipsUndeterminedRun(p, read.object, NestedSlot(slot) == 2 ? 1 : 0, level + 1) &&
           !Repeat(p, read.object, NestedSlot(slot), level + 1, min_max)))
        return false;
    } else if (HasWalkThrough(e.chain, read.object)) {
      ChainObjectChanged(p, read.object);  // a determination begun
    }
  }
  kb.undetermined[static_cast<size_t>(object)] = -1;
  e.highest_mark = std::max(e.highest_mark, object);
  ++e.quiet.repeated;
  return true;
}

bool Quiet(const EngineLayer& p) {
  const EngineState& e = p.engine;
  return e.repeat_quiet_runs && e.asking == 0 && p.shell.pending_error == 0 &&
         p.kb.value_count > 0 && e.goal_level >= 1;
}

// Inline for the same reason as Pure.
[[gnu::always_inline]] inline uint8_t& Misses(EngineLayer& p, int object) {
  QuietRuns& q = p.engine.quiet;
  const size_t n = static_cast<size_t>(std::max(p.kb.cap.objects, 0)) + 1;
  if (q.misses.size() != n || q.misses_epoch != p.engine.memo_epoch) {
    q.misses.assign(n, 0);
    q.misses_epoch = p.engine.memo_epoch;
  }
  return q.misses[static_cast<size_t>(object)];
}

// Runs spoiled again and again (a walk in them, say) are not worth keeping.
constexpr uint8_t kHopeless = 4;

// Whether this run of the object is to be kept; its first one is not.
bool Worth(EngineLayer& p, int object) {
  uint8_t& misses = Misses(p, object);
  if (misses == 0) {
    misses = 1;
    return false;
  }
  return misses < kHopeless;
}

void Begin(EngineLayer& p, int object, int slot) {
  EngineState& e = p.engine;
  QuietRuns& q = e.quiet;
  q.frames.push_back({object, q.reads.size(), e.effects, e.goal_level, e.peak_level, slot, false});
  e.peak_level = e.goal_level;
}

}  // namespace

bool RepeatQuietRun(EngineLayer& p, int object, bool cut) {
  if (!AnyKept(p, object) || !Quiet(p) || Tracing(p) || (!cut && OnStack(p, object))) return false;
  return Repeat(p, object, cut ? 2 : SlotHere(p), p.engine.goal_level, MinMax(p));
}

bool BeginQuietRun(EngineLayer& p, int object, bool cut) {
  QuietRuns& q = p.engine.quiet;
  // Cut, only its first line runs.
  if (!Quiet(p) || !(cut || (Pure(p, object) && !OnStack(p, object))) || Tracing(p) ||
      Misses(p, object) >= kHopeless) {
    // Its reads would pass for those of the run it is nested in.
    if (!q.frames.empty() && p.kb.objects[static_cast<size_t>(object)].definition != 0)
      q.frames.back().spoiled = true;
    return false;
  }
  Begin(p, object, cut ? 2 : SlotHere(p));
  return true;
}

int RetryQuietRun(EngineLayer& p, int object) {
  const Kb& kb = p.kb;
  // Marked, the re-try gives "??" at once.
  if (Head(kb, object) >= 0 || HasUndeterminedMark(p, object)) return 0;
  const bool kept = AnyKept(p, object);
  if ((!kept && !Worth(p, object)) || !Pure(p, object) || !Quiet(p) || Tracing(p)) return 0;
  // Its run is on the stack where its determination began, as a rule.
  const int header = kb.objects[static_cast<size_t>(object)].definition;
  const int own = -Head(kb, object);
  int slot = 0;
  if (own <= p.engine.goal_level && p.engine.goals[static_cast<size_t>(own)] == header &&
      own > p.engine.chain_floor) {
    const int settled = RoundSettledLevel(p);
    slot = settled == 0 ? 0 : settled < own ? 2 : 1;
  } else {
    const Settled s = GoalsSettled(p, header);
    slot = s.below ? 2 : s.any ? 1 : 0;
  }
  if (kept && Repeat(p, object, slot, p.engine.goal_level, MinMax(p))) return 1;
  if (kept && !Worth(p, object)) return 0;
  Begin(p, object, slot);
  return -1;
}

void EndQuietRun(EngineLayer& p, int object, bool undetermined) {
  EngineState& e = p.engine;
  QuietRuns& q = e.quiet;
  if (q.frames.empty() || q.frames.back().object != object) return;
  const QuietFrame f = q.frames.back();
  q.frames.pop_back();
  const int depth = e.peak_level - f.level;
  e.peak_level = std::max(f.peak, e.peak_level);
  const size_t runs = kQuietSlots * (static_cast<size_t>(std::max(p.kb.cap.objects, 0)) + 1);
  if (q.runs.size() != runs) q.runs.assign(runs, QuietRun{});
  QuietRun& r = q.runs[kQuietSlots * static_cast<size_t>(object) + static_cast<size_t>(f.slot)];
  // Begun without the trace, and nothing it ran could have set it.
  if (undetermined && !f.spoiled && e.effects == f.effects && p.shell.pending_error == 0 &&
      e.asking == 0) {
    r.reads.assign(q.reads.begin() + static_cast<std::ptrdiff_t>(f.start), q.reads.end());
    r.header = p.kb.objects[static_cast<size_t>(object)].definition;
    r.depth = depth;
    r.epoch = e.memo_epoch;
    r.definitions = p.kb.dependants.changes;
    r.min_max = MinMax(p);
    Misses(p, object) = 1;
  } else {
    r.header = 0;
    if (f.spoiled) {
      uint8_t& misses = Misses(p, object);
      if (misses < kHopeless) ++misses;
    }
  }
  q.reads.resize(f.start);
}

void SpoilQuietRun(EngineLayer& p) {
  p.engine.quiet.frames.back().spoiled = true;
}

}  // namespace sag
