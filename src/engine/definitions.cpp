#include "engine/definitions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "engine/engine_layer.h"
#include "engine/goal_stack.h"
#include "engine/inference.h"
#include "engine/question_asker.h"
#include "engine/quiet_runs.h"
#include "engine/statements.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "kb/objects.h"
#include "kb/opcodes.h"
#include "ui/messages.h"
#include "ui/numbers.h"

namespace sag {
namespace {

constexpr std::string_view kUnknown = "?";
constexpr std::string_view kUndetermined = "??";
// Compared as views: a std::string against a literal compares at length.
constexpr std::string_view kTrue = " 1";
constexpr std::string_view kFalse = " 0";

bool Real(std::string_view v) {
  return IsValue(v) != 0;
}

int16_t& Head(EngineLayer& p, int object) {
  return p.kb.value_head[static_cast<size_t>(object)];
}

int Header(const EngineLayer& p, int object) {
  return p.kb.objects[static_cast<size_t>(object)].definition;
}

bool Negated(int code) {
  return code == AND_NOT_OBJECT || code == OR_NOT_OBJECT || code == AND_NOT_EXPRESSION ||
         code == OR_NOT_EXPRESSION;
}

bool ObjectLine(int code) {
  return code == AND_OBJECT || code == AND_NOT_OBJECT || code == OR_OBJECT || code == OR_NOT_OBJECT;
}

// The condition of a conjunct or alternative line.
std::string Condition(EngineLayer& p, const CodeCell& c, int header) {
  if (ObjectLine(c.code)) {
    SetValueType(p, c.operand, 1);
    return DetermineValue(p, c.operand);
  }
  return Evaluate(p, c.operand, header);
}

bool ValidObject(const EngineLayer& p, int object) {
  return object > 0 && object <= p.kb.object_count && object <= p.kb.cap.objects;
}

// The same, as a view: of the value kept when the line's object has one
// (what DetermineValue would copy), else of `owned`, which holds it.
std::string_view ConditionView(EngineLayer& p, const CodeCell& c, int header, std::string& owned) {
  if (ObjectLine(c.code) && p.shell.pending_error == 0 && ValidObject(p, c.operand) &&
      Head(p, c.operand) > 0) {
    SetValueType(p, c.operand, 1);
    if (KeepingQuietRun(p.engine.quiet)) NoteQuietRead(p, c.operand, Head(p, c.operand));
    return FirstValueView(p, c.operand);
  }
  owned = Condition(p, c, header);
  return owned;
}

// conj = And(conj, b), with no new text where plain truth leaves it as it is.
void Conjoin(EngineLayer& p, std::string& conj, std::string_view b) {
  if (b == kTrue && (conj == kTrue || conj == kFalse)) return;
  conj = And(p, conj, b);
}

// An item without its end cell runs off the table.
std::string Broken(EngineLayer& p) {
  ShowMessage(p, 50, CurrentGoalLine(p));
  return {};
}

bool InTable(const EngineLayer& p, int cell) {
  return cell > 0 && cell <= p.kb.cell_count;
}

// The lines every evaluator handles alike; a value when the evaluator must
// return it.
std::optional<std::string> CommonLine(EngineLayer& p, int object, int header, int& cell, int& depth) {
  const CodeCell c = p.kb.cells[static_cast<size_t>(cell)];
  switch (c.code) {
    case IF:
    case ELSE_IF:
    case ELSE:
      if (SkipConditional(p, cell, depth)) {
        return cell == -1 ? std::string(kUndetermined) : std::string();
      }
      return std::nullopt;
    case DEFAULT:
      p.kb.default_link[static_cast<size_t>(object)] = c.operand;
      return std::nullopt;
    case ASSIGN:
      ++p.engine.effects;
      Assign(p, c.operand, header);
      return std::nullopt;
    default:
      // Statements act only when questions may be asked: never in quiet
      // passes or forward chaining.
      if (p.engine.asking != 0) {
        ++p.engine.effects;
        RunStatement(p, cell, object);
      }
      return std::nullopt;
  }
}

// After every line: an error, a value that arrived meanwhile, or a goal
// further out that no longer needs this one ends the run.
enum class LineEnd { kGoOn, kError, kOwnValue, kSettled };

// The goals further out than a run stay as they are while it runs, and
// their heads change only with a store: with nothing stored since the last
// check of the run and its own head as it was, the goals are still open.
struct LastCheck {
  uint32_t effects = 0;
  int16_t head = 0;
  bool open = false;
};

LineEnd Checks(EngineLayer& p, int object, LastCheck& last, bool value_ends = true) {
  if (p.shell.pending_error != 0) return LineEnd::kError;
  const int16_t head = Head(p, object);
  if (value_ends && head > 0) return LineEnd::kOwnValue;
  const uint32_t effects = p.engine.effects;
  if (last.open && last.effects == effects && last.head == head) return LineEnd::kGoOn;
  if (EnclosingGoalSettled(p)) return LineEnd::kSettled;
  // What the check ran may have stored: it counts from here.
  last = {p.engine.effects, Head(p, object), true};
  return LineEnd::kGoOn;
}

// What the run gives when the check after a line ended it: made here, so
// that it is built where the evaluator's caller takes it.
std::string Ended(EngineLayer& p, int object, LineEnd end) {
  switch (end) {
    case LineEnd::kError:
      return {};
    case LineEnd::kOwnValue:
      return FirstValueText(p, object);
    default:
      return Head(p, object) > 0 ? FirstValueText(p, object) : std::string(kUndetermined);
  }
}

bool Qualifies(std::string_view score) {
  return TextToNumber(score) != 0;
}

// The logic the lines' values are combined with (setting 5).
bool MinMaxLogic(const EngineLayer& p) {
  return SettingAsNumber(p.msg, 5) != 0;
}

bool Fits(std::string_view text) {
  return text.size() <= std::tuple_size_v<decltype(KeptText::text)>;
}

bool IsConjunct(int code) {
  return code == AND_OBJECT || code == AND_NOT_OBJECT || code == AND_EXPRESSION ||
         code == AND_NOT_EXPRESSION;
}

// Whether the memo was kept for the definition at `header` as it stands,
// in this epoch of values.
bool KeptFor(const EngineLayer& p, const RunMemo& m, int header) {
  return m.header == header && m.epoch == p.engine.memo_epoch &&
         m.definitions == p.kb.dependants.changes;
}

// Written for the definition at `header`, from its first line.
void KeepFrom(EngineLayer& p, RunMemo& m, int header) {
  m.header = header;
  m.epoch = p.engine.memo_epoch;
  m.definitions = p.kb.dependants.changes;
  m.cell = header + 1;
}

// What an earlier run without questions kept for the object's definition,
// or a fresh memo to keep it in; nullptr when the object is not being
// determined (the check after each line must then find nothing new about
// the object itself).
RunMemo* Memo(EngineLayer& p, int object, int header) {
  EngineState& e = p.engine;
  const int head = Head(p, object);
  if (head >= 0 || e.goal_level < -head || static_cast<size_t>(object) >= e.memos.size())
    return nullptr;
  RunMemo& m = e.memos[static_cast<size_t>(object)];
  if (KeptFor(p, m, header) && (m.cell <= header + 1 || m.min_max == MinMaxLogic(p))) return &m;
  // The state is written with the first line kept, and read only past it.
  KeepFrom(p, m, header);
  return &m;
}

// The first pass's object lines determined with questions that gave "??"
// and left nothing behind. While nothing is left behind since, the asking
// pass would determine them again to the same end, and the same again
// inside them: a chain of such definitions would take time doubling with
// its depth.
struct FirstPass {
  struct Line {
    int cell;
    uint32_t effects;  // the count when its determination began
  };
  std::array<Line, 16> lines;
  int count = 0;
};

void NoteUndecided(const EngineState& e, FirstPass& f, const CodeCell& c, int cell,
                   uint32_t before, std::string_view b) {
  if (b == kUndetermined && e.effects == before && e.asking != 0 && ObjectLine(c.code) &&
      e.keep_first_pass && f.count < static_cast<int>(f.lines.size()))
    f.lines[static_cast<size_t>(f.count++)] = {cell, before};
}

// Whether the asking pass keeps the line's "??"; the type its
// determination would set is set.
bool KeepsUndecided(EngineLayer& p, const FirstPass& f, const CodeCell& c, int cell) {
  for (int i = 0; i < f.count; ++i) {
    const FirstPass::Line& l = f.lines[static_cast<size_t>(i)];
    if (l.cell == cell && l.effects == p.engine.effects && ObjectLine(c.code) &&
        p.shell.pending_error == 0 && !Tracing(p)) {
      SetValueType(p, c.operand, 1);
      return true;
    }
  }
  return false;
}

// An object that gives "??" in a run without questions, leaving nothing
// but its type: one without a value, a definition or a walk through it (a
// question not yet answered, as a rule).
bool Unasked(const EngineLayer& p, int object) {
  const EngineState& e = p.engine;
  // Most objects met here have a definition: asked first.
  return ValidObject(p, object) && p.kb.objects[static_cast<size_t>(object)].definition == 0 &&
         e.asking == 0 && p.kb.value_head[static_cast<size_t>(object)] == 0 &&
         !HasWalkThrough(e.chain, object);
}

// A run whose conjunction is decided by lines naming objects that hold
// plain truth, or that are Unasked: what the lines below would do, without
// their texts. The check after a line (the running object open as usual,
// so only the goals further out count) reads heads nothing here changes:
// it is made once. nullopt, with nothing done, for any other run; else
// " 1", " 0" or "??".
std::optional<std::string_view> ValuedConjunction(EngineLayer& p, int object, int header,
                                                  const RunMemo* memo) {
  EngineState& e = p.engine;
  const int head = Head(p, object);
  if (!e.valued_conjunctions || p.shell.pending_error != 0 || head >= 0 || e.goal_level < -head ||
      e.goal_level < 1 || e.goals[static_cast<size_t>(e.goal_level)] != header ||
      p.kb.cells[static_cast<size_t>(header)].operand != object)
    return std::nullopt;
  // Resumed past lines that held: only from where all of them held.
  const bool resumed = memo != nullptr && memo->cell > header + 1;
  if (resumed && !(memo->first && memo->conj.View() == kTrue && memo->weight.View() == kTrue))
    return std::nullopt;
  const int start = resumed ? memo->cell : header + 1;
  bool holds = true;
  bool undetermined = false;
  int lines = 0;  // those that held or gave "??", then the one that did not, if any
  for (int cell = start;; ++cell) {
    if (!InTable(p, cell)) return std::nullopt;
    const CodeCell& c = p.kb.cells[static_cast<size_t>(cell)];
    if (c.code == END) break;
    if (!holds) {
      // A false conjunction passes over its other conjuncts unseen.
      if (!IsConjunct(c.code)) return std::nullopt;
      continue;
    }
    if (c.code != AND_OBJECT && c.code != AND_NOT_OBJECT) return std::nullopt;
    const int truth = FirstValueTruth(p.kb, c.operand);
    if (truth >= 0 && c.operand <= p.kb.object_count) {
      holds = (truth == 1) != (c.code == AND_NOT_OBJECT);
    } else if (Unasked(p, c.operand)) {
      undetermined = true;
    } else {
      return std::nullopt;
    }
    ++lines;
  }
  if (lines == 0) return std::nullopt;
  if (resumed && GoalSettledBelowTop(p)) return kUndetermined;
  const bool keeping = KeepingQuietRun(e.quiet);
  for (int n = 0; n < lines; ++n) {
    const int operand = p.kb.cells[static_cast<size_t>(start + n)].operand;
    SetValueType(p, operand, 1);
    if (keeping) NoteQuietRead(p, operand, Head(p, operand));
    if (n == 0 && !resumed && GoalSettledBelowTop(p)) return kUndetermined;
  }
  return !holds ? kFalse : undetermined ? kUndetermined : kTrue;
}


// What a run without questions of the object's logical definition, begun
// at goal level `level`, gives when its lines name objects that hold plain
// truth or are Unasked: " 1", " 0" or "??", and the lines it determines;
// kNone for any other run. `cut` as for SkipsUndeterminedRun.
struct QuietDecision {
  enum Result { kNone, kGivesUndetermined, kGivesFalse, kGivesTrue } result = kNone;
  int lines = 0;
};

// Runs without questions. A walk or the trace would see a run; at the
// stack's capacity it would stop with message 51; with no value yet stored
// it would not run.
bool QuietDecisionsHold(const EngineLayer& p, int object, int level) {
  const EngineState& e = p.engine;
  return e.valued_conjunctions && e.asking == 0 && e.chain.walks.empty() && level >= 1 &&
         level < GoalCapacity(p) &&
         p.kb.value_count != 0 && ValidObject(p, object) && !Tracing(p);
}

// The object's definition read as QuietRuns::line_objects keeps it: from
// the cells once for each state of the definitions, not at every decision.
// Empty for a definition the quiet decisions do not decide by its lines.
[[gnu::noinline]] void ReadObjectLines(EngineLayer& p, int object) {
  const Kb& kb = p.kb;
  QuietRuns& q = p.engine.quiet;
  int16_t& count = q.line_count[static_cast<size_t>(object)];
  count = 0;
  const int header = Header(p, object);
  if (!InTable(p, header) || kb.cells[static_cast<size_t>(header)].code != LOGICAL ||
      kb.cells[static_cast<size_t>(header)].operand != object)
    return;
  const size_t at = q.line_objects.size();
  for (int cell = header + 1;; ++cell) {
    if (!InTable(p, cell)) break;
    const CodeCell& c = kb.cells[static_cast<size_t>(cell)];
    if (c.code == END) {
      if (q.line_objects.size() > at) {
        q.line_at[static_cast<size_t>(object)] = static_cast<int32_t>(at);
        count = static_cast<int16_t>(q.line_objects.size() - at);
        return;
      }
      break;
    }
    if ((c.code != AND_OBJECT && c.code != AND_NOT_OBJECT) || !ValidObject(p, c.operand) ||
        q.line_objects.size() - at >= 32767)
      break;
    q.line_objects.push_back(
        static_cast<int16_t>(c.code == AND_NOT_OBJECT ? -c.operand : c.operand));
  }
  q.line_objects.resize(at);
}

std::span<const int16_t> ObjectLines(EngineLayer& p, int object) {
  const Kb& kb = p.kb;
  QuietRuns& q = p.engine.quiet;
  const size_t n = static_cast<size_t>(std::max(kb.cap.objects, 0)) + 1;
  if (q.line_count.size() != n || q.lines_changes != kb.dependants.changes) {
    q.line_count.assign(n, -1);
    q.line_at.assign(n, 0);
    q.line_objects.clear();
    q.lines_changes = kb.dependants.changes;
  }
  if (q.line_count[static_cast<size_t>(object)] < 0) ReadObjectLines(p, object);
  const int count = q.line_count[static_cast<size_t>(object)];
  if (count == 0) return {};
  return {q.line_objects.data() + q.line_at[static_cast<size_t>(object)],
          static_cast<size_t>(count)};
}

// The lines of a run DecideQuietRun may decide, once QuietDecisionsHold.
QuietDecision DecideLines(EngineLayer& p, int object, int cut) {
  const Kb& kb = p.kb;
  const std::span<const int16_t> lines = ObjectLines(p, object);
  if (lines.empty()) return {};
  bool undetermined = false;
  int n = 0;
  for (const int16_t line : lines) {
    const bool negated = line < 0;
    const auto o = static_cast<size_t>(negated ? -line : line);
    bool false_line = false;
    if (kb.value_head[o] > 0) {
      const int truth = FirstValueTruth(kb, static_cast<int>(o));
      if (truth < 0) return {};
      false_line = (truth == 1) == negated;
    } else if (kb.value_head[o] == 0 && kb.objects[o].definition == 0) {
      // Unasked: questions are not allowed, and no walk is kept.
      undetermined = true;
    } else {
      return {};
    }
    // Found only for a run the first line can be skipped for.
    if (cut < 0) cut = SettledBelow(p, Header(p, object)) ? 1 : 0;
    ++n;
    // Cut, it gives "??" after its first line; a false line ends the
    // conjunction, and the other lines (conjuncts all) are passed over
    // unseen.
    if (cut != 0) return {QuietDecision::kGivesUndetermined, n};
    if (false_line) return {QuietDecision::kGivesFalse, n};
  }
  return {undetermined ? QuietDecision::kGivesUndetermined : QuietDecision::kGivesTrue, n};
}

QuietDecision DecideQuietRun(EngineLayer& p, int object, int cut, int level) {
  if (!QuietDecisionsHold(p, object, level)) return {};
  return DecideLines(p, object, cut);
}

// The types the run's lines set.
void TypeLines(EngineLayer& p, int object, int lines) {
  const int header = Header(p, object);
  SetValueType(p, object, LOGICAL);
  for (int n = 0; n < lines; ++n)
    SetValueType(p, p.kb.cells[static_cast<size_t>(header + 1 + n)].operand, 1);
}

// The undetermined mark a run left out leaves, counted as a repetition.
void MarkRepeated(EngineLayer& p, int object) {
  EngineState& e = p.engine;
  p.kb.undetermined[static_cast<size_t>(object)] = -1;
  e.highest_mark = std::max(e.highest_mark, object);
  ++e.quiet.repeated;
}

void MarkSkipped(EngineLayer& p, int object, int lines) {
  TypeLines(p, object, lines);
  MarkRepeated(p, object);
}

// Where the store of a run's value only asks the round of re-tries for
// more, and shows nothing: the goal stack plays no part in it.
bool StoresQuietly(const EngineLayer& p, int object) {
  return p.engine.retrying && SettingAsNumber(p.msg, 6) == 0 && object != p.kb.goal_object &&
         DisplayModeSetting(p) == 0;
}

// On the goal stack, or out of its range.
bool OnStack(const EngineState& e, int object) {
  return static_cast<size_t>(object) >= e.on_stack.size() ||
         e.on_stack[static_cast<size_t>(object)] != 0;
}

// The objects a decision made of several stores or decides before any of
// it is left, so that none is met twice: met again, an object would find
// what the first meeting left. A store clears every mark, so past the
// first one a mark no longer gives "??".
class DecisionPlan {
 public:
  explicit DecisionPlan(EngineLayer& p) : min_max(MinMaxLogic(p)), met_(p.engine.quiet.met) {
    const size_t n = static_cast<size_t>(std::max(p.kb.cap.objects, 0)) + 1;
    uint32_t& plans = p.engine.quiet.plans;
    if (met_.size() != n || ++plans == 0) {
      met_.assign(n, 0);
      plans = 1;
    }
    id_ = plans;
  }
  bool Met(int object) const { return met_[static_cast<size_t>(object)] == id_; }
  // False when met before.
  bool Meet(int object) {
    uint32_t& at = met_[static_cast<size_t>(object)];
    if (at == id_) return false;
    at = id_;
    return true;
  }
  int stores = 0;
  const bool min_max;  // the logic in force
  // QuietDecisionsHold but for the object and its level: the decision it
  // is part of has found it.
  bool held = false;

 private:
  std::vector<uint32_t>& met_;
  uint32_t id_ = 0;
};

// A run without questions of a SELECT FIRST definition that gives "??":
// from where a re-try goes on (its memo), candidates holding plain false,
// then one that gives "??" at once (open further down, or marked) or by
// its own lines (DecideQuietRun); or the check before or after the first
// line ends it. With a plan, candidates whose lines decide them false are
// stored so, where that shows nothing, and passed over. `cut_self`: that
// check finds a goal further out with a value; `cut_nested`: the
// candidates' runs would be cut after their first line. The candidate
// lines it meets are `first` to `last`.
struct SelectionDecision {
  struct Stored {
    int16_t candidate, lines;
  };
  // Set by DecideQuietSelection, which a decision of several leaves in an
  // array unset till then.
  bool undetermined;
  int first, last;
  int inner, inner_lines;  // the candidate decided by its lines
  int keep;                // the line a re-try would go on from, as the run keeps it
  int stores;              // the first of `stored`, in the order of their lines
  std::array<Stored, 8> stored;

  void Reset() {
    undetermined = false;
    first = 0;
    last = -1;
    inner = inner_lines = keep = stores = 0;
  }
};

// The line a SELECT FIRST run without questions begins at: where its memo
// lets a re-try go on (`resumed`), as Memo finds it for the run, else its
// first; 0 where the memo holds what these decisions do not take (a
// candidate selected, or a score).
[[gnu::always_inline]] inline int SelectionStart(const EngineLayer& p, int object, int header,
                                                 bool min_max, bool& resumed) {
  resumed = false;
  const EngineState& e = p.engine;
  if (static_cast<size_t>(object) < e.memos.size()) {
    const RunMemo& m = e.memos[static_cast<size_t>(object)];
    if (KeptFor(p, m, header) && m.cell > header + 1 && m.min_max == min_max) {
      if (m.mode != SELECT_FIRST || m.selected != 0 || m.best.length != 1 || m.best.text[0] != '?')
        return 0;
      resumed = true;
      return m.cell;
    }
  }
  return header + 1;
}

// Fills `d`; false for a run it does not decide.
bool DecideQuietSelection(EngineLayer& p, int object, bool cut_self, bool cut_nested, int level,
                          SelectionDecision& d, DecisionPlan* plan = nullptr) {
  d.Reset();
  Kb& kb = p.kb;
  EngineState& e = p.engine;
  // The candidates' runs go one level further up.
  if (plan != nullptr && plan->held ? level + 1 >= GoalCapacity(p)
                                    : !QuietDecisionsHold(p, object, level + 1))
    return false;
  const bool min_max = plan != nullptr ? plan->min_max : MinMaxLogic(p);
  const int header = Header(p, object);
  if (!InTable(p, header) || kb.cells[static_cast<size_t>(header)].code != SELECTION ||
      kb.cells[static_cast<size_t>(header)].operand != object)
    return false;
  bool resumed = false;
  int cell = SelectionStart(p, object, header, min_max, resumed);
  if (cell == 0) return false;
  int mode = resumed ? SELECT_FIRST : 0;
  if (resumed && cut_self) {
    d.first = cell;
    d.last = cell - 1;
    d.undetermined = true;
    return true;
  }
  d.first = cell;
  for (;; ++cell) {
    if (!InTable(p, cell)) return false;
    const CodeCell& c = kb.cells[static_cast<size_t>(cell)];
    if (c.code == SELECT_FIRST) {
      mode = SELECT_FIRST;
    } else if (c.code != AND_OBJECT || mode != SELECT_FIRST) {
      return false;
    }
    const int candidate = c.operand;
    if (!ValidObject(p, candidate)) return false;
    d.last = cell;
    const int head = kb.value_head[static_cast<size_t>(candidate)];
    if (head > 0) {
      if (FirstValueTruth(kb, candidate) != 0) return false;
      // Passed over; the check after the line may end the run.
      if (cut_self) break;
      continue;
    }
    // The first line that may not give the same again.
    if (d.keep == 0) d.keep = cell;
    if (head < 0) {
      // Open further down: "??" at once; a stale mark is not.
      if (level + 1 < -head) return false;
      break;
    }
    // Decided in this plan, it would have what that left.
    if (plan != nullptr && plan->Met(candidate)) return false;
    // Marked, "??" at once; past a store, which clears the mark, its run
    // is left to the engine.
    if (kb.undetermined[static_cast<size_t>(candidate)] != 0) {
      if (plan != nullptr && plan->stores != 0) return false;
      break;
    }
    const QuietDecision inner = DecideLines(p, candidate, cut_nested ? 1 : 0);
    // Stored, a goal on the stack would have a value: the checks after the
    // lines would see it.
    if (inner.result == QuietDecision::kGivesFalse && plan != nullptr &&
        d.stores < static_cast<int>(d.stored.size()) && StoresQuietly(p, candidate) &&
        kb.value_count + plan->stores < kb.cap.values && !OnStack(e, candidate) &&
        plan->Meet(candidate)) {
      d.stored[static_cast<size_t>(d.stores++)] = {static_cast<int16_t>(candidate),
                                                   static_cast<int16_t>(inner.lines)};
      ++plan->stores;
      if (cut_self) break;
      continue;
    }
    if (inner.result != QuietDecision::kGivesUndetermined) return false;
    if (plan != nullptr && !plan->Meet(candidate)) return false;
    d.inner = candidate;
    d.inner_lines = inner.lines;
    break;
  }
  d.undetermined = true;
  return true;
}

// What the run leaves, in its order: each candidate's type as its line is
// met, and the store of each one decided false.
void MarkSelectionSkipped(EngineLayer& p, int object, const SelectionDecision& d) {
  SetValueType(p, object, SELECTION);
  int next = 0;
  for (int cell = d.first; cell <= d.last; ++cell) {
    const int candidate = p.kb.cells[static_cast<size_t>(cell)].operand;
    SetValueType(p, candidate, 2);
    if (next < d.stores && d.stored[static_cast<size_t>(next)].candidate == candidate) {
      TypeLines(p, candidate, d.stored[static_cast<size_t>(next++)].lines);
      StoreValue(p, candidate, kFalse, kModeOfSetting);
    }
  }
  EngineState& e = p.engine;
  const int header = Header(p, object);
  if (d.keep > header + 1 && static_cast<size_t>(object) < e.memos.size()) {
    RunMemo& m = e.memos[static_cast<size_t>(object)];
    if (!KeptFor(p, m, header) || d.keep > m.cell) {
      KeepFrom(p, m, header);
      m.best.Set(kUnknown);
      m.selected = 0;
      m.mode = SELECT_FIRST;
      m.min_max = MinMaxLogic(p);
      m.cell = d.keep;
    }
  }
  if (d.inner != 0) MarkSkipped(p, d.inner, d.inner_lines);
  MarkRepeated(p, object);
}

bool IsSelection(const EngineLayer& p, int object) {
  const int header = Header(p, object);
  return InTable(p, header) && p.kb.cells[static_cast<size_t>(header)].code == SELECTION;
}

// Inside a value decision, a selection decided "??" reads from the line
// it begins at no more than one candidate and that candidate's lines (or,
// cut, nothing): kept with those reads, it is taken again while they hold.
// The later groups of a diagnosis are decided so at every store, most of
// them as they were. Off with the other repetitions.
using KeptSelection = QuietRuns::Selection;

// Where the decisions not cut and cut are kept for the object.
size_t KeptSlot(int object, bool cut) {
  return 2 * static_cast<size_t>(object) + (cut ? 1 : 0);
}

// After DecideQuietSelection filled `d` for a value decision's line.
void KeepSelection(EngineLayer& p, int object, bool cut, int level, bool min_max,
                   const SelectionDecision& d) {
  EngineState& e = p.engine;
  if (!e.repeat_quiet_runs || d.stores != 0) return;
  const bool none = d.inner == 0 && d.last == d.first - 1;
  const bool one = d.inner != 0 && d.first == d.last && d.keep == d.first &&
                   d.inner_lines <= static_cast<int>(KeptSelection{}.objects.size());
  if (!none && !one) return;
  std::vector<KeptSelection>& kept = e.quiet.selections;
  const size_t n = KeptSlot(std::max(p.kb.cap.objects, 0) + 1, false);
  if (kept.size() < n) kept.resize(n);
  const size_t at = KeptSlot(object, cut);
  if (at >= kept.size()) return;
  KeptSelection& k = kept[at];
  k.epoch = e.memo_epoch;
  k.definitions = p.kb.dependants.changes;
  k.level = static_cast<int16_t>(level);
  k.min_max = min_max;
  k.start = static_cast<int16_t>(d.first);
  k.inner = static_cast<int16_t>(d.inner);
  k.lines = static_cast<int8_t>(d.inner_lines);
  const int header = one ? Header(p, d.inner) : 0;
  for (int i = 0; i < k.lines; ++i) {
    const int16_t o = p.kb.cells[static_cast<size_t>(header + 1 + i)].operand;
    k.objects[static_cast<size_t>(i)] = o;
    k.heads[static_cast<size_t>(i)] = p.kb.value_head[static_cast<size_t>(o)];
  }
}

// Fills `d` as DecideQuietSelection would for the line, where what was
// kept for the selection holds; false, with nothing done, elsewhere.
bool TakeKeptSelection(EngineLayer& p, int object, bool cut, int level, DecisionPlan& plan,
                       SelectionDecision& d, std::array<int16_t, 4>& objects) {
  const EngineState& e = p.engine;
  const Kb& kb = p.kb;
  const size_t at = KeptSlot(object, cut);
  if (!e.repeat_quiet_runs || at >= e.quiet.selections.size()) return false;
  const KeptSelection& k = e.quiet.selections[at];
  if (k.epoch != e.memo_epoch || k.definitions != kb.dependants.changes || k.level != level ||
      k.min_max != plan.min_max || level + 1 >= GoalCapacity(p))
    return false;
  bool resumed = false;
  if (SelectionStart(p, object, Header(p, object), plan.min_max, resumed) != k.start) return false;
  if (k.inner == 0) {
    if (!resumed || !cut) return false;
  } else {
    const auto inner = static_cast<size_t>(k.inner);
    if (kb.value_head[inner] != 0 || plan.Met(k.inner) || kb.undetermined[inner] != 0) return false;
    for (int i = 0; i < k.lines; ++i) {
      const auto o = static_cast<size_t>(k.objects[static_cast<size_t>(i)]);
      if (kb.value_head[o] != k.heads[static_cast<size_t>(i)]) return false;
    }
    plan.Meet(k.inner);
  }
  d.Reset();
  d.undetermined = true;
  d.first = k.start;
  d.last = k.inner != 0 ? k.start : k.start - 1;
  d.keep = k.inner != 0 ? k.start : 0;
  d.inner = k.inner;
  d.inner_lines = k.lines;
  objects = k.objects;
  return true;
}

// What MarkSelectionSkipped leaves for a selection taken as kept, from
// what was kept: the memo is as the decision found it.
void LeaveKeptSelection(EngineLayer& p, int object, const SelectionDecision& d,
                        const std::array<int16_t, 4>& objects) {
  SetValueType(p, object, SELECTION);
  if (d.inner != 0) {
    SetValueType(p, d.inner, 2);
    SetValueType(p, d.inner, LOGICAL);
    for (int i = 0; i < d.inner_lines; ++i) SetValueType(p, objects[static_cast<size_t>(i)], 1);
    MarkRepeated(p, d.inner);
  }
  MarkRepeated(p, object);
}

}  // namespace

bool SkipsUndeterminedRun(EngineLayer& p, int object, int cut, int level) {
  if (IsSelection(p, object)) {
    if (cut < 0) cut = SettledBelow(p, Header(p, object)) ? 1 : 0;
    SelectionDecision d;
    if (!DecideQuietSelection(p, object, cut != 0, cut != 0, level, d)) return false;
    MarkSelectionSkipped(p, object, d);
    return true;
  }
  const QuietDecision d = DecideQuietRun(p, object, cut, level);
  if (d.result != QuietDecision::kGivesUndetermined) return false;
  MarkSkipped(p, object, d.lines);
  return true;
}

namespace {

// Whether a selection run cut after its first line, begun at `level`,
// goes on from its memo: then the check before that line ends it with
// "??", as DecideQuietSelection finds, and it leaves its type and mark.
bool EndsBeforeFirstLine(const EngineLayer& p, int object, int level, bool min_max) {
  const Kb& kb = p.kb;
  const int header = Header(p, object);
  // As DecideQuietSelection asks it of the candidates' runs.
  if (level + 1 >= GoalCapacity(p) || !InTable(p, header) ||
      kb.cells[static_cast<size_t>(header)].code != SELECTION ||
      kb.cells[static_cast<size_t>(header)].operand != object)
    return false;
  bool resumed = false;
  return SelectionStart(p, object, header, min_max, resumed) != 0 && resumed;
}

// A selection decided "??": what it leaves, and as high as its run and its
// candidate's would have gone.
bool LeaveSelection(EngineLayer& p, int object, const SelectionDecision& d) {
  if (!d.undetermined) return false;
  MarkSelectionSkipped(p, object, d);
  EngineState& e = p.engine;
  e.peak_level = std::max(e.peak_level, e.goal_level + (d.inner != 0 || d.stores != 0 ? 2 : 1));
  return true;
}

// A run without questions of a value definition whose lines each name one
// object, that gives "??": from where a re-try goes on, lines whose objects
// hold "?", then ones whose objects give "??" at once (open further down,
// or marked) or as a logical or SELECT FIRST run decided so; or the check
// before or after a line ends it. `cut_self` and `cut_nested` as for a
// selection; the lines' runs begin one level up from `level`.
struct ValueDecision {
  struct Line {
    int object;
    int lines;                    // of a logical run
    SelectionDecision selection;  // undetermined only for a selection
    // Taken as kept: the candidate's line objects it typed.
    bool kept;
    // A SELECT FIRST cut after its first line that goes on from its memo:
    // the check before that line ends it, reading nothing.
    bool cut_short;
    std::array<int16_t, 4> objects;
  };
  bool undetermined = false;
  int keep = 0;                  // the first line that may not give the same again
  std::array<Line, 24> decided;  // the first `count`
  int count = 0;
  int height = 1;  // the levels its runs go up
};

// Fills `d`; false for a run it does not decide.
[[gnu::flatten]] bool DecideQuietValue(EngineLayer& p, int object, bool cut_self, bool cut_nested,
                                       int level, ValueDecision& d) {
  Kb& kb = p.kb;
  EngineState& e = p.engine;
  // A lone reference holds an evaluator entry while its object is found.
  if (!QuietDecisionsHold(p, object, level) || !p.eval.lone_references ||
      p.eval.top + 1 >= EvalState::kCapacity)
    return false;
  const int header = Header(p, object);
  if (!InTable(p, header) || kb.cells[static_cast<size_t>(header)].code != VALUE_DEFINITION ||
      kb.cells[static_cast<size_t>(header)].operand != object)
    return false;
  int cell = header + 1;
  if (static_cast<size_t>(object) < e.memos.size()) {
    const RunMemo& m = e.memos[static_cast<size_t>(object)];
    if (KeptFor(p, m, header) && m.cell > header + 1 && m.min_max == MinMaxLogic(p)) {
      cell = m.cell;
      // The check before the first line.
      if (cut_self) {
        d.undetermined = true;
        return true;
      }
    }
  }
  DecisionPlan plan(p);
  plan.Meet(object);
  plan.held = true;
  for (;; ++cell) {
    if (!InTable(p, cell)) return false;
    const CodeCell& c = kb.cells[static_cast<size_t>(cell)];
    if (c.code == END) break;
    const int o = ValueLineObject(kb, c);
    if (!ValidObject(p, o)) return false;
    const int head = kb.value_head[static_cast<size_t>(o)];
    if (head > 0) {
      if (!FirstValueUnknown(kb, o) && FirstValueView(p, o) != kUnknown) return false;
    } else {
      if (d.keep == 0) d.keep = cell;
      if (head < 0) {
        if (level + 1 < -head) return false;
      } else if (kb.undetermined[static_cast<size_t>(o)] != 0) {
        if (plan.stores != 0) return false;
      } else {
        if (d.count == static_cast<int>(d.decided.size()) || OnStack(e, o) || !plan.Meet(o))
          return false;
        ValueDecision::Line& line = d.decided[static_cast<size_t>(d.count++)];
        line.object = o;
        line.lines = 0;
        line.selection.undetermined = false;
        line.kept = false;
        line.cut_short = cut_nested && EndsBeforeFirstLine(p, o, level + 1, plan.min_max);
        if (line.cut_short) {
          d.height = std::max(d.height, 2);
        } else if (TakeKeptSelection(p, o, cut_nested, level + 1, plan, line.selection, line.objects)) {
          line.kept = true;
          d.height = std::max(d.height, line.selection.inner != 0 ? 3 : 2);
        } else if (IsSelection(p, o)) {
          if (!DecideQuietSelection(p, o, cut_nested, cut_nested, level + 1, line.selection, &plan))
            return false;
          KeepSelection(p, o, cut_nested, level + 1, plan.min_max, line.selection);
          const bool deeper = line.selection.inner != 0 || line.selection.stores != 0;
          d.height = std::max(d.height, deeper ? 3 : 2);
        } else {
          const QuietDecision q = DecideQuietRun(p, o, cut_nested ? 1 : 0, level + 1);
          if (q.result != QuietDecision::kGivesUndetermined) return false;
          line.lines = q.lines;
          d.height = std::max(d.height, 2);
        }
      }
      d.undetermined = true;
    }
    // The check after the line ends the run with "??".
    if (cut_self) {
      d.undetermined = true;
      break;
    }
  }
  return d.undetermined;
}

// What the run leaves, in its order, and its own mark.
[[gnu::flatten]] void LeaveValue(EngineLayer& p, int object, const ValueDecision& d) {
  EngineState& e = p.engine;
  const int header = Header(p, object);
  SetValueType(p, object, VALUE_DEFINITION);
  if (d.keep > header + 1 && static_cast<size_t>(object) < e.memos.size()) {
    RunMemo& m = e.memos[static_cast<size_t>(object)];
    if (!KeptFor(p, m, header) || (m.cell > header + 1 && m.min_max != MinMaxLogic(p)))
      KeepFrom(p, m, header);
    if (d.keep > m.cell) {
      m.min_max = MinMaxLogic(p);
      m.cell = d.keep;
    }
  }
  for (int i = 0; i < d.count; ++i) {
    const ValueDecision::Line& line = d.decided[static_cast<size_t>(i)];
    if (line.cut_short) {
      SetValueType(p, line.object, SELECTION);
      MarkRepeated(p, line.object);
    } else if (line.kept) {
      LeaveKeptSelection(p, line.object, line.selection, line.objects);
    } else if (line.selection.undetermined) {
      MarkSelectionSkipped(p, line.object, line.selection);
    } else {
      MarkSkipped(p, line.object, line.lines);
    }
  }
  MarkRepeated(p, object);
  e.peak_level = std::max(e.peak_level, e.goal_level + d.height);
}

// A logical run begun at the current goal level, decided by its lines:
// "??" with its mark, or its value stored where that shows nothing.
std::optional<std::string> LeaveLogical(EngineLayer& p, int object) {
  EngineState& e = p.engine;
  const QuietDecision d = DecideQuietRun(p, object, -1, e.goal_level);
  if (d.result == QuietDecision::kNone) return std::nullopt;
  const bool undetermined = d.result == QuietDecision::kGivesUndetermined;
  if (undetermined) {
    MarkSkipped(p, object, d.lines);
  } else {
    if (!StoresQuietly(p, object)) return std::nullopt;
    TypeLines(p, object, d.lines);
  }
  e.peak_level = std::max(e.peak_level, e.goal_level + 1);
  if (undetermined) return std::string(kUndetermined);
  return StoreValue(p, object, d.result == QuietDecision::kGivesTrue ? kTrue : kFalse,
                    kModeOfSetting);
}

}  // namespace

// The re-tries after every store and the runs of most definitions are
// many small calls within this file: flattened (here, in the value
// decisions and in the evaluators), they take a tenth to a quarter less
// time.
[[gnu::flatten]] bool SkipsOpenRetry(EngineLayer& p, int object) {
  EngineState& e = p.engine;
  const int head = p.kb.value_head[static_cast<size_t>(object)];
  if (head >= 0 || e.goal_level < -head) return false;
  // Its checks see no goal above its own entry further down (SettledBelow
  // stops there); the candidates' runs see them all.
  const int header = Header(p, object);
  const int kind = InTable(p, header) ? p.kb.cells[static_cast<size_t>(header)].code : 0;
  if (kind == SELECTION) {
    const int settled = RoundSettledLevel(p);
    DecisionPlan plan(p);
    plan.Meet(object);
    SelectionDecision d;
    return DecideQuietSelection(p, object, SettledBelow(p, header, settled), settled != 0,
                                e.goal_level, d, &plan) &&
           LeaveSelection(p, object, d);
  }
  if (kind == VALUE_DEFINITION) {
    const int settled = RoundSettledLevel(p);
    ValueDecision d;
    if (!DecideQuietValue(p, object, SettledBelow(p, header, settled), settled != 0, e.goal_level,
                          d))
      return false;
    LeaveValue(p, object, d);
    return true;
  }
  return LeaveLogical(p, object).has_value();
}

std::optional<std::string> DecideWithoutRun(EngineLayer& p, int object) {
  EngineState& e = p.engine;
  const int header = Header(p, object);
  const int kind = InTable(p, header) ? p.kb.cells[static_cast<size_t>(header)].code : 0;
  if (kind == SELECTION) {
    // One on the stack without its running mark sees its own entry below.
    if (OnStack(e, object)) return std::nullopt;
    const bool cut = SettledBelow(p, header);
    DecisionPlan plan(p);
    plan.Meet(object);
    SelectionDecision d;
    if (!DecideQuietSelection(p, object, cut, cut, e.goal_level, d, &plan) ||
        !LeaveSelection(p, object, d))
      return std::nullopt;
    return std::string(kUndetermined);
  }
  if (kind == VALUE_DEFINITION) {
    if (OnStack(e, object)) return std::nullopt;
    const bool cut = SettledBelow(p, header);
    ValueDecision d;
    if (!DecideQuietValue(p, object, cut, cut, e.goal_level, d)) return std::nullopt;
    LeaveValue(p, object, d);
    return std::string(kUndetermined);
  }
  return LeaveLogical(p, object);
}

[[gnu::flatten]] std::string EvaluateLogical(EngineLayer& p, int object) {
  EngineState& e = p.engine;
  const int header = Header(p, object);
  bool lazy = e.asking != 0;
  // Without questions, the lines whose objects had values are not run
  // again: a re-try goes on where the last run met the first open one.
  RunMemo* memo = lazy ? nullptr : Memo(p, object, header);
  if (const auto r = ValuedConjunction(p, object, header, memo)) return std::string(*r);
  LastCheck checks;
  std::string best(kUnknown);
  std::string weight = " 1";
  std::string conj = " 1";
  bool first = true;
  bool saw_undetermined = false;
  bool all_undetermined = true;
  int depth = 0;
  int cell = header + 1;
  FirstPass first_pass;
  bool asking_pass = false;
  // The last line's object was answered by its kept chain walk, and the
  // effects count then: the next one's may be, in one step.
  bool walked = false;
  uint32_t walked_effects = 0;
  if (memo != nullptr && memo->cell > cell) {
    best = memo->best.View();
    weight = memo->weight.View();
    conj = memo->conj.View();
    first = memo->first;
    saw_undetermined = memo->saw_undetermined;
    all_undetermined = memo->all_undetermined;
    cell = memo->cell;
    // The check the last of those lines ended with.
    if (const LineEnd end = Checks(p, object, checks); end != LineEnd::kGoOn)
      return Ended(p, object, end);
  }
  for (;; ++cell) {
    if (!InTable(p, cell)) return Broken(p);
    const CodeCell c = p.kb.cells[static_cast<size_t>(cell)];
    // The first line that may not give what it gave before (one that is no
    // object line whose object has a value, nor one a false conjunction
    // passes over): what the lines before it gave is kept.
    if (memo != nullptr) {
      const bool settled = (ObjectLine(c.code) && ValidObject(p, c.operand) &&
                            Head(p, c.operand) > 0) ||
                           c.code == TITLE || c.code == DESCRIPTION ||
                           (conj == kFalse && IsConjunct(c.code));
      if (!settled) {
        // At the end there is nothing left to go on with.
        if (c.code != END && cell > memo->cell && p.shell.pending_error == 0 && Fits(best) &&
            Fits(weight) && Fits(conj)) {
          memo->best.Set(best);
          memo->weight.Set(weight);
          memo->conj.Set(conj);
          memo->first = first;
          memo->saw_undetermined = saw_undetermined;
          memo->all_undetermined = all_undetermined;
          memo->min_max = MinMaxLogic(p);
          memo->cell = cell;
        }
        memo = nullptr;
      }
    }
    if (!IsConjunct(c.code)) walked = false;
    switch (c.code) {
      case AND_OBJECT:
      case AND_NOT_OBJECT:
      case AND_EXPRESSION:
      case AND_NOT_EXPRESSION: {
        // A false conjunction needs nothing more: nothing determined, asked
        // or checked.
        if (conj == kFalse) continue;
        // A chain of lines each answered by a walk kept (a goal naming many
        // links of long chains): "??" again with what its determination
        // would set, and the check after it finds what it found before.
        if (walked && memo == nullptr && ObjectLine(c.code) && conj == kUndetermined &&
            e.effects == walked_effects && Head(p, object) < 0 && e.goal_level >= -Head(p, object)) {
          // This line and the object lines after it, each in one step.
          if (const int taken = DetermineLinesByKeptWalks(p, cell); taken > 0) {
            saw_undetermined = true;
            cell += taken - 1;
            continue;
          }
        }
        walked = false;
        // Once the conjunction is unknown its other conditions are not worth
        // a question. The mark belongs to this line only: a later
        // conjunction's unknowns must still count.
        const bool suppressed = !Real(conj) && lazy;
        if (suppressed) e.asking = 0;
        const uint32_t before = e.effects;
        const int walks_before = e.chain.walked;
        std::string owned;
        std::string_view b = asking_pass && KeepsUndecided(p, first_pass, c, cell)
                                 ? kUndetermined
                                 : ConditionView(p, c, header, owned);
        walked = !lazy && ObjectLine(c.code) && e.effects == before &&
                 e.chain.walked == walks_before + 1 && e.chain.last_walked == c.operand &&
                 b == kUndetermined;
        walked_effects = e.effects;
        if (lazy && !suppressed) NoteUndecided(e, first_pass, c, cell, before, b);
        if (suppressed) e.asking = -1;
        if (Real(b)) {
          if (!CheckTruthValue(p, b)) return {};
          if (Negated(c.code)) {
            owned = Not(b);
            b = owned;
          }
          Conjoin(p, conj, b);
        } else {
          if (b == kUndetermined) saw_undetermined = true;
          if (conj != kUndetermined && (!lazy || !suppressed)) conj = b;
        }
        break;
      }
      case OR_OBJECT:
      case OR_NOT_OBJECT:
      case OR_EXPRESSION:
      case OR_NOT_EXPRESSION:
      case END: {
        if (!Real(weight) && Real(conj) && conj != kFalse) return weight;
        if (!Real(conj) && !saw_undetermined) all_undetermined = false;
        if (first) {
          first = false;
          best = conj;
        } else if (Real(conj)) {
          best = Or(p, best, conj);
        } else if (best != kUndetermined) {
          best = conj;
        }
        if (best == kTrue) return Scale(best, weight);
        if (c.code == END) {
          if (Real(best) || !lazy || !all_undetermined) return Scale(best, weight);
          // Every open conjunction was undetermined: once more, asking what
          // the conditions need.
          lazy = false;
          asking_pass = true;
          memo = nullptr;
          best = kUnknown;
          weight = " 1";
          conj = " 1";
          first = true;
          depth = 0;
          cell = header;
          continue;
        }
        if (!lazy && !Real(best) && e.asking != 0) return Scale(best, weight);
        const uint32_t before = e.effects;
        std::string owned;
        conj = asking_pass && KeepsUndecided(p, first_pass, c, cell)
                   ? kUndetermined
                   : ConditionView(p, c, header, owned);
        if (lazy) NoteUndecided(e, first_pass, c, cell, before, conj);
        saw_undetermined = conj == kUndetermined;
        if (Real(conj)) {
          if (!CheckTruthValue(p, conj)) return {};
          if (Negated(c.code)) conj = Not(conj);
        }
        break;
      }
      case WEIGHT:
        weight = Evaluate(p, c.operand, header);
        if (Real(weight)) {
          if (!CheckTruthValue(p, weight)) return {};
          if (weight == kFalse) return weight;
        }
        break;
      case ASK: {
        std::string r = AskWithQuestionOf(p, object, c.operand);
        if (r != kUndetermined) return r;
        break;
      }
      default:
        if (auto r = CommonLine(p, object, header, cell, depth)) return *r;
        break;
    }
    if (const LineEnd end = Checks(p, object, checks); end != LineEnd::kGoOn)
      return Ended(p, object, end);
  }
}

namespace {

// A line "VALUE x" whose x has the first value "?": it gives "?" again,
// with nothing determined or shown.
bool GivesUnknownAgain(EngineLayer& p, const CodeCell& c) {
  const int o = ValueLineObject(p.kb, c);
  return ValidObject(p, o) && Head(p, o) > 0 && FirstValueText(p, o) == kUnknown;
}

}  // namespace

int ValueLineObject(const Kb& kb, const CodeCell& c) {
  if (c.code != VALUE) return 0;
  const int slot = c.operand + 1;
  if (slot < 1 || !ValidSlot(kb, slot)) return 0;
  const TextSlot& s = kb.Slot(slot);
  if (s.length != 4 || static_cast<uint8_t>(s.text[0]) != op::kObject ||
      static_cast<uint8_t>(s.text[3]) != op::kEnd)
    return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(s.text[1]) |
                                                    static_cast<uint8_t>(s.text[2]) << 8));
}

std::string EvaluateValue(EngineLayer& p, int object) {
  const int header = Header(p, object);
  // What the lines gave when none gave a value: "?", or "??" once one did.
  bool undetermined = false;
  int depth = 0;
  int cell = header + 1;
  // As in a logical definition: a re-try without questions goes on after
  // the lines that gave "?" from objects that had it.
  RunMemo* memo = p.engine.asking == 0 ? Memo(p, object, header) : nullptr;
  LastCheck checks;
  if (memo != nullptr && memo->cell > cell) {
    cell = memo->cell;
    if (const LineEnd end = Checks(p, object, checks); end != LineEnd::kGoOn)
      return Ended(p, object, end);
  }
  for (;; ++cell) {
    if (!InTable(p, cell)) return Broken(p);
    const CodeCell c = p.kb.cells[static_cast<size_t>(cell)];
    if (memo != nullptr && !GivesUnknownAgain(p, c) && c.code != TITLE && c.code != DESCRIPTION) {
      if (c.code != END && cell > memo->cell && p.shell.pending_error == 0) {
        memo->min_max = MinMaxLogic(p);
        memo->cell = cell;
      }
      memo = nullptr;
    }
    if (c.code == END) return std::string(undetermined ? kUndetermined : kUnknown);
    if (c.code == VALUE || c.code == ASK) {
      std::string r = c.code == VALUE ? Evaluate(p, c.operand, header)
                                      : AskWithQuestionOf(p, object, c.operand);
      // The first line that gives a value wins, an error too.
      if (r == kUndetermined) {
        undetermined = true;
      } else if (r != kUnknown) {
        return r;
      }
    } else if (auto r = CommonLine(p, object, header, cell, depth)) {
      return *r;
    }
    if (const LineEnd end = Checks(p, object, checks); end != LineEnd::kGoOn)
      return Ended(p, object, end);
  }
}

namespace {

// Blanks the records of a chain that never became the object's.
void DropChain(EngineLayer& p, int16_t first) {
  Kb& kb = p.kb;
  if (first <= 0) return;
  for (int at = first, n = 0; at > 0 && at <= kb.cap.values && n < kb.cap.values; ++n) {
    ValueRecord& rec = kb.trail[static_cast<size_t>(at)];
    at = rec.link;
    rec = ValueRecord{};
  }
  while (kb.value_count > 0 && kb.trail[static_cast<size_t>(kb.value_count)].object == 0) {
    --kb.value_count;
  }
  p.engine.propagation_mark = std::min(p.engine.propagation_mark, kb.value_count);
}

std::string Select(EngineLayer& p, int object, int16_t& collected) {
  const int header = Header(p, object);
  std::string best(kUnknown);
  int selected = 0;
  int mode = 0;
  int filter = 0;
  int depth = 0;
  int cell = header + 1;
  // As in a logical definition: a re-try without questions goes on after
  // the candidates that had values, when no filter or name stood in them.
  RunMemo* memo = p.engine.asking == 0 ? Memo(p, object, header) : nullptr;
  LastCheck checks;
  if (memo != nullptr && memo->cell > cell) {
    best = memo->best.View();
    selected = memo->selected;
    mode = memo->mode;
    cell = memo->cell;
    if (const LineEnd end = Checks(p, object, checks); end != LineEnd::kGoOn)
      return Ended(p, object, end);
  }
  // What the lines before this one gave, kept at the first line that may
  // not give the same again.
  auto keep = [&](int mode_before) {
    if (cell > memo->cell && p.shell.pending_error == 0 && Fits(best)) {
      memo->best.Set(best);
      memo->selected = selected;
      memo->mode = mode_before;
      memo->min_max = MinMaxLogic(p);
      memo->cell = cell;
    }
    memo = nullptr;
  };
  for (;; ++cell) {
    if (!InTable(p, cell)) return Broken(p);
    const CodeCell c = p.kb.cells[static_cast<size_t>(cell)];
    switch (c.code) {
      case AND_OBJECT:
      case SELECT_ALL:
      case SELECT_FIRST:
      case SELECT_FIRST_KNOWN:
      case SELECT_MINIMUM:
      case SELECT_MAXIMUM: {
        const int mode_before = mode;
        if (c.code != AND_OBJECT) mode = c.code;
        const int candidate = c.operand;
        bool settled = filter == 0 && mode != SELECT_ALL && ValidObject(p, candidate) &&
                       Head(p, candidate) > 0;
        SetValueType(p, candidate, 2);
        // A candidate already holding plain truth, taken first or passed
        // over as the lines below would, without its text.
        if (settled && (mode == SELECT_FIRST || mode == SELECT_FIRST_KNOWN) &&
            p.engine.valued_conjunctions && p.shell.pending_error == 0) {
          if (const int truth = FirstValueTruth(p.kb, candidate); truth >= 0) {
            if (KeepingQuietRun(p.engine.quiet)) NoteQuietRead(p, candidate, Head(p, candidate));
            if (truth == 1) return ObjectName(p.kb, candidate);
            break;
          }
        }
        std::string v = DetermineValue(p, candidate);
        // A name is followed to values that may come later.
        if (Real(v) && !LooksNumeric(v)) {
          settled = false;
          if (KeepingQuietRun(p.engine.quiet)) SpoilQuietRun(p);
        }
        if (memo != nullptr && !settled) keep(mode_before);
        if (Real(v)) {
          // Plain truth names nothing: it is its own score.
          const bool plain = v == kTrue || v == kFalse;
          std::string score;
          if (filter != 0) {
            SetSettingValue(p.msg, 14, v);
            score = Evaluate(p, filter, header);
          } else if (!plain) {
            score = Dereference(p, v);
          }
          if (filter == 0 && plain ? v == kTrue : Qualifies(score)) {
            switch (mode) {
              case SELECT_FIRST:
              case SELECT_FIRST_KNOWN:
                return ObjectName(p.kb, candidate);
              case SELECT_MINIMUM:
              case SELECT_MAXIMUM: {
                const double x = TextToNumber(Dereference(p, v));
                const double kept = TextToNumber(best);
                if (!Real(best) || (mode == SELECT_MINIMUM ? x < kept : x > kept)) {
                  best = std::move(v);
                  selected = candidate;
                }
                break;
              }
              case SELECT_ALL:
                // Settled meanwhile (a nested run concluded the object): a
                // record collected now would belong to no chain.
                if (Head(p, object) > 0) break;
                if (Real(best)) {
                  std::swap(Head(p, object), collected);
                  StoreValue(p, object, best, kStoreSilently);
                  std::swap(Head(p, object), collected);
                }
                best = ObjectName(p.kb, candidate);
                selected = candidate;
                break;
              default:
                break;
            }
          }
        } else if (mode == SELECT_FIRST_KNOWN) {
          best = std::move(v);
        } else {
          return v;
        }
        break;
      }
      case FILTER:
        if (memo != nullptr) keep(mode);
        filter = c.operand;
        break;
      case END:
        Head(p, object) = collected;
        collected = 0;
        return selected != 0 ? ObjectName(p.kb, selected) : best;
      case ASK: {
        if (memo != nullptr) keep(mode);
        std::string r = AskWithQuestionOf(p, object, c.operand);
        if (r != kUndetermined) return r;
        break;
      }
      default:
        if (memo != nullptr && c.code != TITLE && c.code != DESCRIPTION) keep(mode);
        if (auto r = CommonLine(p, object, header, cell, depth)) return *r;
        break;
    }
    if (const LineEnd end = Checks(p, object, checks, mode != SELECT_ALL); end != LineEnd::kGoOn)
      return Ended(p, object, end);
  }
}

}  // namespace

[[gnu::flatten]] std::string EvaluateSelection(EngineLayer& p, int object) {
  int16_t collected = 0;  // the chain SELECT_ALL builds, apart from the running mark
  std::string result = Select(p, object, collected);
  // Names collected before the run was cut short are nobody's values.
  DropChain(p, collected);
  return result;
}

bool SkipConditional(EngineLayer& p, int& cell, int& depth) {
  Kb& kb = p.kb;
  const int start = kb.cells[static_cast<size_t>(cell)].code;
  bool decided = true;
  if (start == IF) {
    const std::string c = Evaluate(p, kb.cells[static_cast<size_t>(cell)].operand, 0);
    ++depth;
    if (TextToNumber(c) != 0 || p.shell.pending_error != 0) return false;
    if (c == kUndetermined) decided = false;
  }
  const int level = depth;
  for (;;) {
    ++cell;
    if (cell <= 0 || cell > kb.cell_count) {
      ShowMessage(p, 50, CurrentGoalLine(p));
      cell = 0;
      return true;
    }
    const CodeCell c = kb.cells[static_cast<size_t>(cell)];
    switch (c.code) {
      case IF:
        ++depth;
        break;
      case ELSE:
        if (depth == level && start == IF) return false;
        break;
      case ELSE_IF:
        if (depth == level && start == IF) {
          const std::string v = Evaluate(p, c.operand, 0);
          if (TextToNumber(v) != 0 || p.shell.pending_error != 0) return false;
          if (v == kUndetermined) decided = false;
        }
        break;
      case END_IF:
        if (depth-- == level) return false;
        break;
      case VALUE:
      case ASK:
      case EVALUATE:
      case KEYWORD_37:
      case FORGET_ALL:
      case SHOW_CONCLUSIONS:
      case FORGET_SINCE_MARK:
      case FORGET_FROM:
      case FORGET:
      case ASSIGN:
      case EXIT:
        // A branch that would set or change values hangs on a condition
        // nobody could decide: the whole definition is undetermined.
        if (!decided) {
          cell = -1;
          return true;
        }
        break;
      case END:
        ShowMessage(p, 50, CurrentGoalLine(p));
        cell = 0;
        return true;
      default:
        break;
    }
  }
}

std::string AskWithQuestionOf(EngineLayer& p, int object, int other) {
  Kb& kb = p.kb;
  if (object <= 0 || object > kb.cap.objects) return std::string(kUndetermined);
  ObjectRecord& o = kb.objects[static_cast<size_t>(object)];
  const int16_t own = o.question;
  o.question = other > 0 && other <= kb.cap.objects
                   ? kb.objects[static_cast<size_t>(other)].question
                   : int16_t{0};
  const int16_t type = kb.value_type[static_cast<size_t>(object)];
  std::string r = AskValue(p, object, false);
  kb.objects[static_cast<size_t>(object)].question = own;
  if (kb.value_type[static_cast<size_t>(object)] <= 0)
    kb.value_type[static_cast<size_t>(object)] = type;
  return r;
}

void Assign(EngineLayer& p, int slot, int cell) {
  const std::string text = FetchText(p.kb, slot);
  std::string_view name(text);
  name = name.substr(0, name.find('='));
  const size_t first = name.find_first_not_of(' ');
  name = first == std::string_view::npos
             ? std::string_view{}
             : name.substr(first, name.find_last_not_of(' ') - first + 1);
  if (const int n = name.empty() ? 0 : SettingNumber(p, name); n != 0) {
    const std::string v = Evaluate(p, slot, cell);
    // A failed expression leaves the setting as it was.
    if (!v.empty()) SetSettingValue(p.msg, n, v);
  } else if (const int o = name.empty() ? 0 : FindObject(p.kb, name); o != 0) {
    // A value the object holds already is not added again: a definition
    // run once more (a re-try) assigns what it assigned before.
    const std::string v = Evaluate(p, slot, cell);
    if (IsValue(v) == 0 || !HoldsValue(p, o, v)) StoreValue(p, o, v, kModeOfSetting);
  } else {
    ShowMessage(p, 47, CurrentGoalLine(p));
  }
}

std::string Dereference(EngineLayer& p, std::string_view text) {
  std::string t(text);
  // Two objects whose values name each other would lead round for ever.
  for (int n = 0; n <= p.kb.object_count; ++n) {
    if (!Real(t) || LooksNumeric(t)) break;
    const int o = FindObject(p.kb, t);
    if (o <= 0 || Head(p, o) <= 0) break;
    t = DetermineValue(p, o);
  }
  const size_t last = t.find_last_not_of(' ');
  t.resize(last == std::string::npos ? 0 : last + 1);
  return t;
}

}  // namespace sag
