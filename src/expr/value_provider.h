// The one door through which expressions reach the inference engine. The
// engine installs an implementation in ExprLayer::values; without one (no
// engine, e.g. a plain expression typed in the line editor) objects answer
// from the value trail as it stands, "?" when they have no value.
#pragma once

#include <string>
#include <string_view>

namespace sag {

struct ExprLayer;

class ValueProvider {
 public:
  virtual ~ValueProvider() = default;

  // The object's value text, determining it first if needed: a real value,
  // "?", "??" (also while an error is pending) or "" after a message.
  virtual std::string DetermineValue(int object) = 0;
  // Records that an expression uses the object as a number (2) or text (3).
  virtual void SetValueType(int object, int type) = 0;
  // Forward chaining from every value not yet used for it; true when it
  // derived new values.
  virtual bool PropagatePendingValues(int display_mode) = 0;
  // The argument of every evaluation and engine error message.
  virtual std::string CurrentGoalLine() = 0;
  // -1 while the engine may ask the user, 0 otherwise.
  virtual int AskingFlag() = 0;
  virtual void SetAskingFlag(int flag) = 0;
  virtual int SavePointCount() = 0;
};

// What the evaluator calls: the installed provider, or the engine-less
// answers described above.
std::string ProvidedValue(ExprLayer& p, int object);
void NoteValueType(ExprLayer& p, int object, int type);
bool PropagateValues(ExprLayer& p, int display_mode);
int AskingFlagOf(ExprLayer& p);
void SetAskingFlagOf(ExprLayer& p, int flag);
int SavePointCountOf(ExprLayer& p);

// The first value text of the object's value chain, trailing blanks removed;
// "" when it has none.
std::string FirstValueText(const ExprLayer& p, int object);
// The same text where it is kept, valid until the next value is stored.
std::string_view FirstValueView(const ExprLayer& p, int object);

}  // namespace sag
