// The inference engine core: determining values on demand, storing them in
// the value trail and spreading them, either by forward chaining or by
// re-trying the goals still open.
//
// Value texts: a number in number-text form (" 1", " .5", "-2"), a lower-case
// text, "?" (unknown, stored like a value), "??" (undetermined, never stored)
// or "" (a message was shown; never stored).
#pragma once

#include <string>
#include <string_view>

#include "engine/goal_stack.h"
#include "expr/value_provider.h"

namespace sag {

struct EngineLayer;

// Display modes of StoreValue besides 0..2 (setting 9's meanings).
inline constexpr int kStoreSilently = 3;  // no display, no spreading
inline constexpr int kModeOfSetting = -1;

// The value of an object, determining it if needed: the entry point for
// expressions, definitions and commands.
std::string DetermineValue(EngineLayer& p, int object);
// In a run without questions whose last line's object was answered by its
// kept chain walk, with nothing stored since: the object lines from `cell`
// on, each answered by its own kept walk as DetermineValue would answer it
// ("??"), one after the other while each is (its value type set as its
// line would set it). How many were; 0, with nothing done but that type,
// where the line's object must be determined as usual.
int DetermineLinesByKeptWalks(EngineLayer& p, int cell);
// Runs the object's definition item and stores its result.
std::string InferValue(EngineLayer& p, int object);
// Appends a value to the trail, shows it by `mode` and spreads it. Returns
// the text as stored, "??" for an undetermined one, "" after a message.
std::string StoreValue(EngineLayer& p, int object, std::string_view text, int mode);
// Whether one of the object's values is the text as a store would keep it.
bool HoldsValue(EngineLayer& p, int object, std::string_view text);
// SetValueType, called for every line run: inline in engine_layer.h.

// Whether the running definition can stop: its object or an enclosing goal
// received a value meanwhile.
bool EnclosingGoalSettled(EngineLayer& p);
// Determines, without questions, every unvalued object whose definition
// uses the object; true when any of them got a result.
bool ForwardChain(EngineLayer& p, int object);
// Forward chaining from every value not yet used for it; true when the
// value count changed.
bool PropagatePendingValues(EngineLayer& p, int mode);

// The description line's text, else the name with "_" shown as blanks.
std::string DisplayName(const EngineLayer& p, int object);

// Whether the text is a truth value (a number 0..1). Any other text except
// "" shows message 43 with the current goal line.
bool CheckTruthValue(EngineLayer& p, std::string_view text);
// A value text as stored: numbers in number-text form, other texts lower
// case.
std::string NormaliseValue(std::string_view text);
// Setting 9 rounded to an integer (halves to even).
int DisplayModeSetting(const EngineLayer& p);

// What a consultation does before each of its runs: fresh default links and
// undetermined marks, empty goal and evaluation stacks, questions allowed,
// nothing pending, nobody asked yet.
void StartRun(EngineLayer& p);

// Makes the program's own engine the one expressions ask, and the user the
// one it asks when no other asker is installed.
void InstallEngine(EngineLayer& p);

// The engine as the evaluator sees it; every Program owns one.
class Engine final : public ValueProvider {
 public:
  explicit Engine(EngineLayer& p) : p_(p) {}

  std::string DetermineValue(int object) override;
  void SetValueType(int object, int type) override;
  bool PropagatePendingValues(int display_mode) override;
  std::string CurrentGoalLine() override;
  int AskingFlag() override;
  void SetAskingFlag(int flag) override;
  int SavePointCount() override;

 private:
  EngineLayer& p_;
};

}  // namespace sag
