#include "engine/inference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/chain_walk.h"
#include "engine/definitions.h"
#include "engine/engine_layer.h"
#include "engine/forgetting.h"
#include "engine/question_asker.h"
#include "engine/quiet_runs.h"
#include "engine/value_display.h"
#include "expr/evaluator.h"
#include "kb/items.h"
#include "kb/objects.h"
#include "platform/text.h"
#include "ui/messages.h"
#include "ui/numbers.h"
#include "ui/screen.h"

namespace sag {
namespace {

constexpr std::string_view kUnknown = "?";
constexpr std::string_view kUndetermined = "??";
constexpr std::string_view kTrue = " 1";
constexpr std::string_view kFalse = " 0";

bool ValidObject(const EngineLayer& p, int object) {
  return object > 0 && object <= p.kb.object_count && object <= p.kb.cap.objects;
}

int16_t& Head(EngineLayer& p, int object) {
  return p.kb.value_head[static_cast<size_t>(object)];
}

double Setting(const EngineLayer& p, int n) {
  return SettingAsNumber(p.msg, n);
}

std::string_view TrimmedView(std::string_view s) {
  const size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

std::string_view RecordText(const ValueRecord& r) {
  return TrimmedView(std::string_view(r.value.data(), r.value.size()));
}


std::string_view SlotView(const Kb& kb, int slot) {
  if (!ValidSlot(kb, slot)) return {};
  const TextSlot& s = kb.Slot(slot);
  return {s.text.data(), static_cast<size_t>(std::clamp<int>(s.length, 0, kTextWidth))};
}

// Marks the object as being determined from the current goal level.
void BeginDetermination(EngineLayer& p, int object) {
  if (HasWalkThrough(p.engine.chain, object)) ChainObjectChanged(p, object);
  Head(p, object) = static_cast<int16_t>(~p.engine.goal_level);
}

void ClearUndeterminedMarks(EngineLayer& p) {
  auto& marks = p.kb.undetermined;
  int& highest = p.engine.highest_mark;
  const int last = std::min(p.kb.object_count, highest);
  const size_t n = std::min(marks.size(), static_cast<size_t>(std::max(last, 0)) + 1);
  std::fill(marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(n), int16_t{0});
  if (highest <= p.kb.object_count) highest = 0;
  ChainMarksCleared(p);
}

// Appends a record for the object at the end of its chain.
void AppendRecord(EngineLayer& p, int object, std::string_view text) {
  ++p.engine.effects;
  if (HasWalkThrough(p.engine.chain, object)) ChainObjectChanged(p, object);
  Kb& kb = p.kb;
  const int r = ++kb.value_count;
  ValueRecord& rec = kb.trail[static_cast<size_t>(r)];
  rec.object = static_cast<int16_t>(object);
  rec.value.fill(' ');
  std::memcpy(rec.value.data(), text.data(), std::min(text.size(), rec.value.size()));
  rec.link = 0;
  int16_t& head = Head(p, object);
  if (head <= 0) {
    head = static_cast<int16_t>(r);
    return;
  }
  // The bound guards against a damaged chain that loops.
  int at = head;
  for (int n = 0; n < kb.cap.values; ++n) {
    ValueRecord& v = kb.trail[static_cast<size_t>(at)];
    if (v.link <= 0 || v.link > kb.cap.values) {
      v.link = static_cast<int16_t>(r);
      return;
    }
    at = v.link;
  }
}

bool ShownByMode(EngineLayer& p, int object, int mode) {
  const bool goal = object == p.kb.goal_object;
  switch (mode) {
    case 0:
      return goal;
    case 1:
      return goal || p.kb.value_type[static_cast<size_t>(object)] > 0;
    default:
      return true;
  }
}

// A goal whose values name other objects shows their value texts too.
void ShowNamedValueTexts(EngineLayer& p, int goal) {
  Kb& kb = p.kb;
  int at = Head(p, goal);
  for (int n = 0; at > 0 && at <= kb.value_count && n < kb.cap.values; ++n) {
    const ValueRecord& rec = kb.trail[static_cast<size_t>(at)];
    const int named = FindObject(kb, RecordText(rec));
    const int next = rec.link;
    if (named > 0 && kb.objects[static_cast<size_t>(named)].value_text != 0) {
      ShowValue(p, named, 1);
    }
    at = next;
  }
}

// A goal with a value or an undetermined mark: its re-try would give what
// it has at once, doing nothing.
bool Settled(EngineLayer& p, int object) {
  return ValidObject(p, object) && (Head(p, object) > 0 || HasUndeterminedMark(p, object));
}

// Whether every goal open on the stack is so.
bool NothingToRetry(EngineLayer& p) {
  const EngineState& e = p.engine;
  for (int level = e.goal_level; level >= 1; --level) {
    const int entry = e.goals[static_cast<size_t>(level)];
    if (entry <= 0 || entry > p.kb.cap.cells) continue;
    const int object = p.kb.cells[static_cast<size_t>(entry)].operand;
    if (ValidObject(p, object) && !Settled(p, object)) return false;
  }
  return true;
}

// Re-tries the definitions open on the goal stack, innermost first, without
// questions. Only the outermost store runs the re-try: a store made during
// it asks for one more round, so the nesting stays that of the knowledge
// base however many values the re-tries store.
void RetryOpenGoals(EngineLayer& p) {
  EngineState& e = p.engine;
  if (e.retrying) {
    e.retry_again = true;
    return;
  }
  const int asking = e.asking;
  e.asking = 0;
  e.retrying = true;
  do {
    e.retry_again = false;
    ++e.quiet.round;
    for (int level = e.goal_level; level >= 1 && p.shell.pending_error == 0; --level) {
      const int entry = e.goals[static_cast<size_t>(level)];
      if (entry <= 0 || entry > p.kb.cap.cells) continue;
      const int object = p.kb.cells[static_cast<size_t>(entry)].operand;
      if (Settled(p, object)) continue;
      if (ValidObject(p, object) && SkipsOpenRetry(p, object)) continue;
      const int kept = ValidObject(p, object) ? RetryQuietRun(p, object) : 0;
      if (kept == 1) continue;
      const std::string found = InferValue(p, object);
      if (kept == -1) EndQuietRun(p, object, found == kUndetermined);
    }
  } while (e.retry_again && p.shell.pending_error == 0 && !NothingToRetry(p));
  e.retrying = false;
  e.retry_again = false;
  e.asking = asking;
}

void Spread(EngineLayer& p, int object) {
  if (Setting(p, 6) != 0) {
    ForwardChain(p, object);
  } else {
    RetryOpenGoals(p);
  }
}

bool BeingChained(const EngineState& e, int object) {
  for (int i = 0; i < e.chained_count; ++i)
    if (e.chained[static_cast<size_t>(i)] == object) return true;
  return false;
}

// A logical definition run without questions, under a settled goal, whose
// first line names an object: the run ends after that line with "??" (or
// the object's value, should it have got one). The object line's operand
// when the run is such a one, else 0.
int CutAfterFirstLine(EngineLayer& p, int object) {
  const Kb& kb = p.kb;
  if (p.engine.asking != 0 || kb.value_count == 0) return 0;
  const int operand = FirstLineObject(kb, object);
  if (operand == 0 || Tracing(p)) return 0;
  return SettledBelow(p, kb.objects[static_cast<size_t>(object)].definition) ? operand : 0;
}

// That run without the evaluator around it: the same pushes, types, nested
// determination, messages and marks, at a fraction of the cost. Runs like
// it are most of the work when many goals are open.
std::string RunCutShort(EngineLayer& p, int object, int operand) {
  const int header = p.kb.objects[static_cast<size_t>(object)].definition;
  BeginDetermination(p, object);
  std::string result;
  if (!PushGoal(p, header)) {
    SetValueType(p, object, LOGICAL);
    SetValueType(p, operand, 1);
    ++p.engine.cut_depth;
    const std::string b = DetermineValue(p, operand);
    --p.engine.cut_depth;
    std::string found;
    if (IsValue(b) != 0 && !CheckTruthValue(p, b)) {
      // message 43 shown
    } else if (p.shell.pending_error != 0) {
      // the line's error stands
    } else if (Head(p, object) > 0) {
      found = FirstValueText(p, object);
    } else {
      found = kUndetermined;
    }
    result = StoreValue(p, object, found, kModeOfSetting);
    PopGoal(p);
  }
  if (Head(p, object) < 0) Head(p, object) = 0;
  return result;
}

// 1 or 0 for plain truth, most of what is stored: in its normal form
// already, or an answer short of its blank; -1 for any other text.
int PlainTruth(std::string_view t) {
  if (t.size() == 2 && t[0] == ' ') t.remove_prefix(1);
  return t.size() == 1 && (t[0] == '1' || t[0] == '0') ? t[0] - '0' : -1;
}

// StoreValue past its first checks. Every return is of `value`, so that it
// is built where the caller takes it, not copied there.
std::string StoreText(EngineLayer& p, int object, std::string_view text, int mode) {
  EngineState& e = p.engine;
  // Told from what came in, not from the text once written: read back at
  // once, it would wait on the writes.
  int truth = PlainTruth(text);
  std::string value = truth >= 0 ? std::string(truth == 1 ? kTrue : kFalse) : std::string(text);
  if (text == kUnknown && p.kb.default_link[static_cast<size_t>(object)] != 0) {
    std::string d = Evaluate(p, p.kb.default_link[static_cast<size_t>(object)], 0);
    if (d == kUndetermined) {
      if (e.asking == 0) {
        value = std::move(d);
        return value;
      }
      // value stays "?"
    } else if (d.empty() || p.shell.pending_error > 0) {
      // The DEFAULT line failed: its message stands, nothing is stored.
      value.clear();
      return value;
    } else {
      truth = PlainTruth(d);
      value = truth >= 0 ? std::string(truth == 1 ? kTrue : kFalse) : std::move(d);
    }
  }
  const bool plain = truth >= 0;
  // The last guard for a number too large (a values file may hold " INF"):
  // stored, it would read as 0.
  if (!plain && LooksNumeric(value) && NumberOverflows(value)) {
    ShowMessage(p, kNumberTooLarge, CurrentGoalLine(p));
    value.clear();
    return value;
  }
  if (!plain) value = NormaliseValue(value);
  const bool numeric = plain || LooksNumeric(value);
  if (p.kb.value_type[static_cast<size_t>(object)] == 0) SetValueType(p, object, numeric ? 2 : 3);
  if (Head(p, object) > 0 && FirstValueView(p, object) == std::string_view(value)) return value;
  if (mode < 0) mode = DisplayModeSetting(p);
  if (p.kb.value_count >= p.kb.cap.values) {
    CompactTrail(p);
    if (p.kb.value_count >= p.kb.cap.values) {
      ShowMessage(p, 44, ObjectName(p.kb, object));
      value.clear();
      return value;
    }
  }
  AppendRecord(p, object, value);
  if (mode == kStoreSilently) return value;
  if (ShownByMode(p, object, mode)) ShowValue(p, object, 1);
  if (object == p.kb.goal_object && IsValue(value)) ShowNamedValueTexts(p, object);
  ClearUndeterminedMarks(p);
  Spread(p, object);
  return value;
}

std::string Evaluated(EngineLayer& p, int object, int kind) {
  switch (kind) {
    case LOGICAL:
      return EvaluateLogical(p, object);
    case VALUE_DEFINITION:
      return EvaluateValue(p, object);
    case SELECTION:
      return EvaluateSelection(p, object);
    default:
      ShowMessage(p, 50, CurrentGoalLine(p));
      return {};
  }
}

// The definition pushed at `header` run, its result stored and the goal
// popped. A value text is copied at each return that is no lone named
// result: here there is one, built where the caller takes it.
std::string RunDefinition(EngineLayer& p, int object, int header) {
  const int kind = p.kb.cells[static_cast<size_t>(header)].code;
  SetValueType(p, object, kind);
  std::string result = StoreValue(p, object, Evaluated(p, object, kind), kModeOfSetting);
  PopGoal(p);
  return result;
}

// A determination begun: the definition run, or the question asked; a run
// without questions kept when `keep`.
std::string Determine(EngineLayer& p, int object, bool defined, bool keep) {
  BeginDetermination(p, object);
  const bool kept = keep && BeginQuietRun(p, object, false);
  std::string result = defined ? InferValue(p, object) : AskValue(p, object, true);
  if (kept) EndQuietRun(p, object, result == kUndetermined);
  if (Head(p, object) < 0) Head(p, object) = 0;
  return result;
}

}  // namespace

int DisplayModeSetting(const EngineLayer& p) {
  const double m = std::nearbyint(Setting(p, 9));
  return std::fabs(m) < 32768 ? static_cast<int>(m) : 0;
}

bool CheckTruthValue(EngineLayer& p, std::string_view text) {
  if (text == " 1" || text == " 0") return true;  // most conditions are plain truth
  if (LooksNumeric(text)) {
    const double v = TextToNumber(text);
    if (v >= 0 && v <= 1) return true;
  }
  if (!text.empty()) ShowMessage(p, 43, CurrentGoalLine(p));
  return false;
}

std::string NormaliseValue(std::string_view text) {
  if (text == " 1" || text == " 0") return std::string(text);  // in number-text form already
  if (text == "1" || text == "0") return " " + std::string(text);
  if (LooksNumeric(text)) return NumberText(TextToNumber(text));
  std::string s(text);
  for (char& c : s) c = AsciiLower(c);
  return s;
}

std::string DisplayName(const EngineLayer& p, int object) {
  const Kb& kb = p.kb;
  if (object <= 0 || object > kb.cap.objects) return {};
  const int line = kb.objects[static_cast<size_t>(object)].description;
  if (line > 0 && line <= kb.cell_count) {
    const int slot = kb.cells[static_cast<size_t>(line)].operand;
    if (slot > 0) return std::string(TrimmedView(SlotView(kb, slot)));
  }
  std::string name = ObjectName(kb, object);
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

// Flattened, as the evaluators are: every line's object comes through here.
[[gnu::flatten]] std::string DetermineValue(EngineLayer& p, int object) {
  if (p.shell.pending_error != 0) return std::string(kUndetermined);
  // A name no object carries (compiled as record 0) has no value to find.
  if (!ValidObject(p, object)) return std::string(kUnknown);
  EngineState& e = p.engine;
  const int head = Head(p, object);
  if (KeepingQuietRun(e.quiet)) NoteQuietRead(p, object, head);
  if (head > 0) return FirstValueText(p, object);
  if (head < 0 && e.goal_level >= -head) {
    // Needed again while it is being determined further down.
    if (e.asking != 0) {
      ShowMessage(p, 49, ObjectName(p.kb, object));
      return {};
    }
    return std::string(kUndetermined);
  }
  if (e.asking == 0 && HasUndeterminedMark(p, object)) {
    return std::string(kUndetermined);
  }
  if (head == 0 && e.asking == 0 && e.valued_conjunctions && e.chain.walks.empty() &&
      StackRemaining() >= e.stack_reserve) {
    if (std::optional<std::string> r = DecideWithoutRun(p, object)) return *std::move(r);
  }
  if (head == 0) {
    if (const int operand = CutAfterFirstLine(p, object); operand != 0) {
      if (e.walk_chains && e.cut_depth == 0 && WalkCutChain(p, object, operand)) {
        // What a walk leaves is no step a repetition could take.
        if (KeepingQuietRun(e.quiet)) SpoilQuietRun(p);
        return std::string(kUndetermined);
      }
      if (RepeatQuietRun(p, object, true)) return std::string(kUndetermined);
      const bool kept = BeginQuietRun(p, object, true);
      std::string result = RunCutShort(p, object, operand);
      if (kept) EndQuietRun(p, object, result == kUndetermined);
      return result;
    }
  }
  const bool defined = p.kb.objects[static_cast<size_t>(object)].definition != 0;
  if (e.asking == 0 && head == 0 && defined && RepeatQuietRun(p, object, false))
    return std::string(kUndetermined);
  return Determine(p, object, defined, e.asking == 0 && head == 0 && defined);
}

int DetermineLinesByKeptWalks(EngineLayer& p, int cell) {
  EngineState& e = p.engine;
  // What a walk taken leaves as it was.
  if (p.shell.pending_error != 0 || e.asking != 0 || !e.walk_chains || e.cut_depth != 0 ||
      p.kb.value_count == 0 || KeepingQuietRun(e.quiet))
    return 0;
  return TakeKeptWalks(p, cell);
}

std::string InferValue(EngineLayer& p, int object) {
  if (p.shell.pending_error != 0) return {};
  if (!ValidObject(p, object)) return std::string(kUndetermined);
  EngineState& e = p.engine;
  if (Head(p, object) > 0) return FirstValueText(p, object);
  if (e.asking == 0 && HasUndeterminedMark(p, object)) {
    return std::string(kUndetermined);
  }
  const int header = p.kb.objects[static_cast<size_t>(object)].definition;
  if (header <= 0 || header > p.kb.cell_count || (e.asking == 0 && p.kb.value_count == 0)) {
    return std::string(kUndetermined);
  }
  if (e.asking != 0 && e.propagation_mark < p.kb.value_count) {
    // Quiet pass: what the values already known give, before any question.
    e.asking = 0;
    std::string quiet = InferValue(p, object);
    e.asking = -1;
    if (Head(p, object) > 0) return quiet;
  }
  if (PushGoal(p, header)) return {};
  return RunDefinition(p, object, header);
}

std::string StoreValue(EngineLayer& p, int object, std::string_view text, int mode) {
  if (text == kUndetermined) {
    if (ValidObject(p, object)) {
      if (HasWalkThrough(p.engine.chain, object)) ChainObjectChanged(p, object);
      p.kb.undetermined[static_cast<size_t>(object)] = -1;
      p.engine.highest_mark = std::max(p.engine.highest_mark, object);
    }
    return std::string(kUndetermined);
  }
  if (p.shell.pending_error > 0 || text.empty()) return std::string(text);
  if (!ValidObject(p, object)) return std::string(kUndetermined);
  return StoreText(p, object, text, mode);
}

bool HoldsValue(EngineLayer& p, int object, std::string_view text) {
  if (!ValidObject(p, object)) return false;
  const Kb& kb = p.kb;
  const std::string value = NormaliseValue(text);
  const std::string_view stored = TrimmedView(std::string_view(value).substr(0, kNameWidth));
  int at = Head(p, object);
  for (int n = 0; at > 0 && at <= kb.cap.values && n < kb.cap.values; ++n) {
    const ValueRecord& rec = kb.trail[static_cast<size_t>(at)];
    if (RecordText(rec) == stored) return true;
    at = rec.link;
  }
  return false;
}

bool EnclosingGoalSettled(EngineLayer& p) {
  EngineState& e = p.engine;
  const int asking = e.asking;
  e.asking = 0;
  // The running object answers at once in the usual case: open, or valued.
  // The stack keeps the running object of a definition's entry.
  const int kept = e.goal_level >= 0 ? e.goal_objects[static_cast<size_t>(e.goal_level)] : 0;
  const int goal = kept != 0 ? kept : CurrentGoalObject(p);
  bool settled = false;
  if (p.shell.pending_error == 0) {
    const int head = ValidObject(p, goal) ? Head(p, goal) : 0;
    if (head > 0) {
      settled = true;
    } else if (head == 0 || e.goal_level < -head) {
      settled = DetermineValue(p, goal) != kUndetermined;
    }
  }
  if (!settled) settled = GoalSettledBelowTop(p);
  e.asking = asking;
  return settled;
}

namespace {

bool ChainFrom(EngineLayer& p, int object, int from);

void Postpone(EngineState& e, int object, int from, int owner) {
  e.postponed.push_back({static_cast<int16_t>(object), static_cast<int16_t>(from),
                         static_cast<int16_t>(owner)});
}

// Whether the object is being determined further down the goal stack.
bool OpenBelow(EngineLayer& p, int object) {
  const int head = Head(p, object);
  return head < 0 && p.engine.goal_level >= -head;
}

// Runs a definition that forward chaining reached; true when it gave a
// result. The chaining that reached it again while it ran goes on
// afterwards, in the order it was cut.
bool RunDependant(EngineLayer& p, int c) {
  EngineState& e = p.engine;
  const size_t before = e.postponed.size();
  e.chained[static_cast<size_t>(e.chained_count++)] = static_cast<int16_t>(c);
  // Marked as being determined, as DetermineValue marks it, so that its
  // own lines do not start it again from the top.
  const bool mark = Head(p, c) == 0;
  if (mark) BeginDetermination(p, c);
  const bool found = InferValue(p, c) != kUndetermined;
  if (mark && Head(p, c) < 0) Head(p, c) = 0;
  --e.chained_count;
  for (size_t i = before; i < e.postponed.size();) {
    const PostponedChain cut = e.postponed[i];
    if (cut.owner != c) {
      ++i;
      continue;
    }
    e.postponed.erase(e.postponed.begin() + static_cast<std::ptrdiff_t>(i));
    ChainFrom(p, cut.object, cut.from);
  }
  return found;
}

// Forward chaining from the object's value over the objects from `from` on.
bool ChainFrom(EngineLayer& p, int object, int from) {
  if (!ValidObject(p, object)) return false;
  EngineState& e = p.engine;
  const int asking = e.asking;
  const int floor = e.chain_floor;
  e.asking = 0;
  e.chain_floor = std::max(e.goal_level, 0);
  bool found = false;
  // The objects whose definitions name it, in record order.
  for (int c = NextDependant(p.kb, object, std::max(from, 1) - 1);
       c != 0 && c <= p.kb.object_count && p.shell.pending_error == 0;
       c = NextDependant(p.kb, object, c)) {
    if (Head(p, c) > 0) continue;
    // A definition forward chaining is running already sees this value as
    // it goes on; started again inside itself, the nesting would grow with
    // every value it stores. The rest of this chaining waits for its end.
    if (BeingChained(e, c)) {
      Postpone(e, object, c, c);
      break;
    }
    // A goal open further down, reached from inside a definition forward
    // chaining runs, is re-tried once that definition has ended: so the
    // re-tries of open goals follow one another instead of nesting.
    if (e.chained_count > 0 && OpenBelow(p, c)) {
      Postpone(e, object, c, e.chained[static_cast<size_t>(e.chained_count - 1)]);
      break;
    }
    if (e.chained_count >= static_cast<int>(e.chained.size())) break;
    if (RunDependant(p, c)) found = true;
  }
  e.chain_floor = floor;
  e.asking = asking;
  return found;
}

}  // namespace

bool ForwardChain(EngineLayer& p, int object) {
  return ChainFrom(p, object, 1);
}

bool PropagatePendingValues(EngineLayer& p, int mode) {
  Kb& kb = p.kb;
  EngineState& e = p.engine;
  if (kb.value_count == 0) {
    if (mode != 0 && e.asking != 0) PrintText(p, MessageText(p, 148), 1);
    return false;
  }
  SettingText& setting9 = p.msg.settings[9].value;
  const SettingText::Bytes saved = setting9.bytes();
  SetSettingValue(p.msg, 9, NumberText(mode));
  const int before = kb.value_count;
  while (e.propagation_mark < kb.value_count && p.shell.pending_error == 0) {
    ++e.propagation_mark;
    const int owner = kb.trail[static_cast<size_t>(e.propagation_mark)].object;
    if (owner != 0) ForwardChain(p, owner);
  }
  setting9.Write() = saved;
  if (kb.value_count == before && mode != 0 && e.asking != 0) {
    PrintText(p, MessageText(p, 123), 1);
  }
  return kb.value_count != before;
}

void StartRun(EngineLayer& p) {
  Kb& kb = p.kb;
  std::fill(kb.default_link.begin(), kb.default_link.end(), int16_t{0});
  SettleChainWalks(p);
  std::fill(kb.undetermined.begin(), kb.undetermined.end(), int16_t{0});
  ChainMarksCleared(p);
  EngineState& e = p.engine;
  e.goals.fill(0);
  e.goal_objects.fill(0);
  e.goal_level = 0;
  e.chain_floor = 0;
  e.chained_count = 0;
  e.postponed.clear();
  // One record per value at most waits at a time: reserved once.
  e.postponed.reserve(static_cast<size_t>(std::max(kb.cap.values, 0)) + 1);
  e.retrying = false;
  e.retry_again = false;
  e.cut_depth = 0;
  e.quiet.frames.clear();
  e.quiet.reads.clear();
  e.peak_level = 0;
  e.on_stack.assign(static_cast<size_t>(std::max(kb.cap.objects, 0)) + 1, 0);
  ++e.memo_epoch;
  const size_t objects = static_cast<size_t>(std::max(kb.cap.objects, 0)) + 1;
  if (e.memos.size() < objects) e.memos.resize(objects);
  p.eval.top = 0;
  e.asking = -1;
  p.shell.pending_error = 0;
  e.last_asked = 0;
}

void InstallEngine(EngineLayer& p) {
  p.values = &p.engine_provider;
  if (p.engine.asker == nullptr) p.engine.asker = &p.questions;
}

std::string Engine::DetermineValue(int object) {
  return sag::DetermineValue(p_, object);
}
void Engine::SetValueType(int object, int type) {
  sag::SetValueType(p_, object, type);
}
bool Engine::PropagatePendingValues(int display_mode) {
  return sag::PropagatePendingValues(p_, display_mode);
}
std::string Engine::CurrentGoalLine() {
  return GoalStackLine(p_);
}
int Engine::AskingFlag() {
  return p_.engine.asking;
}
void Engine::SetAskingFlag(int flag) {
  p_.engine.asking = flag;
}
int Engine::SavePointCount() {
  return p_.engine.save_point_count;
}

}  // namespace sag
