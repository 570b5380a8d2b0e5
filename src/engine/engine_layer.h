// The part of the program the inference engine sees: the layers below, the
// goal stack and trail state, the engine as the expressions' ValueProvider
// and the user's side of questions. The answer widget of listed answers and
// the settings menu belong to the application: the engine reaches them
// through EngineServices, which the program installs.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/goal_stack.h"
#include "engine/inference.h"
#include "engine/questions.h"
#include "expr/expr_layer.h"

namespace sag {

// Calls from this layer up, installed by the program.
class EngineServices {
 public:
  virtual ~EngineServices() = default;
  // A question's listed answers offered under the prompt: see
  // app/choice_list.h.
  virtual std::string ChoiceList(int count, std::string_view prompt, int& index) = 0;
  // One setting chosen from a menu of its values: see app/options_menu.h.
  virtual int SettingChoice(int setting, int first, int count, int help_context) = 0;
};

struct EngineLayer : ExprLayer {
  explicit EngineLayer(Platform& platform) : ExprLayer(platform) {}

  EngineState engine;
  Engine engine_provider{*this};
  // The user's side of questions; InstallEngine makes it the engine's asker
  // unless a test installed its own.
  UserQuestions questions;
  EngineServices* engine_services = nullptr;
};

// Display mode 2 (setting 9 rounded, halves to even): the goal stack
// trace.
inline bool Tracing(const EngineLayer& p) {
  const double m = SettingAsNumber(p.msg, 9);
  return m >= 1.5 && m <= 2.5;
}

// The goal stack capacity in force.
inline int GoalCapacity(const EngineLayer& p) {
  return std::clamp(p.kb.cap.goals, 0, kMaxGoalEntries - 1);
}

// Records the value type when none is known yet; a numeric object used as a
// logical one becomes logical.
inline void SetValueType(EngineLayer& p, int object, int type) {
  if (object <= 0 || object > p.kb.cap.objects) return;
  int16_t& t = p.kb.value_type[static_cast<size_t>(object)];
  if (t == 0 || (t == 2 && (type == 1 || type == -1))) t = static_cast<int16_t>(type);
}

// The object's first value field, or nullptr when it has none.
inline const char* FirstValueField(const Kb& kb, int object) {
  if (object <= 0 || object > kb.cap.objects) return nullptr;
  const int head = kb.value_head[static_cast<size_t>(object)];
  if (head <= 0 || head > kb.cap.values) return nullptr;
  static_assert(sizeof kb.trail[0].value == 32);
  return kb.trail[static_cast<size_t>(head)].value.data();
}

// Eight characters of a field as one word, each read on its own: a copy of
// the whole field would go through the stack.
inline uint64_t FieldWord(const char* field, int word) {
  uint64_t w;
  std::memcpy(&w, field + 8 * word, sizeof w);
  return w;
}

inline constexpr uint64_t kBlankWord = 0x2020202020202020ULL;

// A first word: `c` at `at`, blanks elsewhere.
inline constexpr uint64_t WordWith(char c, int at) {
  std::array<char, 8> w{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  w[static_cast<size_t>(at)] = c;
  return std::bit_cast<uint64_t>(w);
}

// Whether the field is blank past its first word.
inline bool BlankPastFirstWord(const char* field) {
  return ((FieldWord(field, 1) ^ kBlankWord) | (FieldWord(field, 2) ^ kBlankWord) |
          (FieldWord(field, 3) ^ kBlankWord)) == 0;
}

// 1 or 0 when the object's first value is plain truth, " 1" or " 0"; -1
// otherwise. The whole field at once: the digit, and blanks everywhere else.
inline int FirstValueTruth(const Kb& kb, int object) {
  const char* field = FirstValueField(kb, object);
  if (field == nullptr || !BlankPastFirstWord(field)) return -1;
  const uint64_t w = FieldWord(field, 0);
  return w == WordWith('1', 1) ? 1 : w == WordWith('0', 1) ? 0 : -1;
}

// Whether the object's first value is "?" and blanks, the same way.
// (Whatever else reads as "?" is for FirstValueView to find.)
inline bool FirstValueUnknown(const Kb& kb, int object) {
  const char* field = FirstValueField(kb, object);
  return field != nullptr && FieldWord(field, 0) == WordWith('?', 0) && BlankPastFirstWord(field);
}

// Its own undetermined mark at once; a walk's only where a walk goes
// through it.
inline bool HasUndeterminedMark(const EngineLayer& p, int object) {
  return p.kb.undetermined[static_cast<size_t>(object)] != 0 ||
         (HasWalkThrough(p.engine.chain, object) && UndeterminedMark(p, object));
}

// A run being kept determines `object`, whose head is `head`. Every
// determination in such a run notes one: inline, it costs a store.
inline void NoteQuietRead(EngineLayer& p, int object, int head) {
  QuietRuns& q = p.engine.quiet;
  // Open further down, yet not below the lines reading it: a stale mark.
  if (head < 0 && p.engine.goal_level < -head) [[unlikely]]
    q.frames.back().spoiled = true;
  q.reads.push_back({static_cast<int16_t>(object), static_cast<int16_t>(head)});
}

// Whether the goal at the level has a value.
inline bool GoalHasValue(const EngineLayer& p, int level) {
  const int o = p.engine.goal_objects[static_cast<size_t>(level)];
  return o != 0 && p.kb.value_head[static_cast<size_t>(o)] > 0;
}

// Whether a goal further out is settled for a definition about to be run
// one level up, as the check after each of its lines will find it.
inline bool SettledBelow(const EngineLayer& p, int header) {
  const EngineState& e = p.engine;
  for (int level = std::max(1, e.chain_floor + 1); level <= e.goal_level; ++level) {
    if (e.goals[static_cast<size_t>(level)] == header) return false;
    if (GoalHasValue(p, level)) return true;
  }
  return false;
}

// The lowest level whose goal has a value, 0 when none has: the same for
// every re-try of a round while nothing is stored.
inline int RoundSettledLevel(EngineLayer& p) {
  EngineState& e = p.engine;
  QuietRuns& q = e.quiet;
  if (q.settled_round == q.round && q.settled_effects == e.effects) return q.settled_level;
  q.settled_round = q.round;
  q.settled_effects = e.effects;
  q.settled_level = LowestSettledLevel(p);
  return q.settled_level;
}

// SettledBelow, where `settled` is that lowest level: none below it has a
// value, so only the entries up to it are looked at.
inline bool SettledBelow(const EngineLayer& p, int header, int settled) {
  if (settled == 0) return false;
  const EngineState& e = p.engine;
  for (int level = std::max(1, e.chain_floor + 1); level <= settled; ++level)
    if (e.goals[static_cast<size_t>(level)] == header) return false;
  return true;
}

// Whether a goal further out than the running definition has a value: the
// levels below the top, up to one holding the top's entry again (a
// definition re-tried while open sees none above its own run).
inline bool GoalSettledBelowTop(const EngineLayer& p) {
  const EngineState& e = p.engine;
  // The scan stops at the top's own entry at the latest.
  return e.goal_level >= 1 && SettledBelow(p, e.goals[static_cast<size_t>(e.goal_level)]);
}

}  // namespace sag
