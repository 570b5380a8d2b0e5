/*
 * Runs postfix expression code on an entry stack that nested evaluations share. RunCode takes one
 * instruction at a time: Execute leaves either a new entry in pending, which the loop pushes, or a
 * number in right, which the loop writes over the top entry. An object reference is pushed
 * unresolved, and TakeOperands asks for its value when an instruction uses it. That can start
 * another evaluation, so a run works above its own base and puts the stack top back when it
 * leaves. An unknown operand ends the run, while an undetermined one hands the remaining code to
 * Skip. And, Or, Scale and Not combine finished result texts.
 */
#include "expr/evaluator.h"

#include <bit>
#include <cmath>
#include <limits>

#include "expr/expr_layer.h"
#include "expr/value_provider.h"
#include "kb/objects.h"
#include "kb/opcodes.h"
#include "ui/error_handler.h"
#include "ui/messages.h"
#include "ui/numbers.h"

namespace sag {
namespace {

// The degree constant as the program has always held it (not quite 180/pi).
constexpr double kDegree = 57.2957815847;
// Error numbers of the handler.
constexpr int kIllegalFunctionCall = 5;
constexpr int kOverflow = 6;
constexpr int kDivisionByZero = 11;

constexpr std::string_view kUnknownText = "?";
constexpr std::string_view kUndeterminedText = "??";
// An entry is never empty: an empty text is held as one blank, which looks
// numeric and reads as 0 just as the empty text does.
constexpr std::string_view kEmptyEntry = " ";

std::string_view Trimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string_view TrimmedRight(std::string_view s) {
  const size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

std::string_view SettingField(const ExprLayer& p, int n) {
  const auto& v = p.msg.settings[static_cast<size_t>(n)].value;
  return {v.data(), v.size()};
}

double SettingNumber(const ExprLayer& p, int n) {
  return SettingAsNumber(p.msg, n);
}

// Halves to even, as the arithmetic's integer conversions round.
double RoundHalfEven(double x) {
  // nearbyint follows the current rounding mode, by default to the nearest with ties to even: 2.5
  // gives 2 and 3.5 gives 4.
  return std::nearbyint(x);
}

// kNumber refuses a value that is a text, kText takes any value as it stands, and kAny leaves it
// to the caller to compare what both sides look like.
enum Kind : uint8_t { kNumber, kText, kAny };

// The stack top moves on kOk alone; after the other outcomes the operands are still in place.
// kShort means too few entries above the base, kMixed a number beside a text.
enum class Take { kOk, kFail, kShort, kMixed };

// kFinish leaves the answer in result. kStop ends the run with an empty text.
enum class Flow { kNext, kFinish, kStop };

struct Run {
  Run(ExprLayer& program, const uint8_t* bytes, int size)
      : p(program), st(program.eval), code(bytes), length(size), base(program.eval.top) {}

  ExprLayer& p;
  EvalState& st;
  const uint8_t* code;
  int length;
  int pos = 0;  // index of the next byte
  // The stack top when the run began. Entries up to it belong to callers and must not be taken.
  int base = 0;
  int mode = 1;  // 1 evaluating, -1 unknown met, 0 undetermined met (skipping)
  // Once this object has a recorded value, RunCode stops and answers with that value. 0 means none
  // is watched.
  int watched = 0;
  bool has_pending = false;
  EvalEntry pending;  // what the current instruction produced
  std::string result;
  double left = 0;   // L
  // First the rightmost operand, then the result of the instruction, which RunCode stores in the
  // top entry.
  double right = 0;  // R
};

using EntryKind = EvalEntry::Kind;

void SetEntryText(EvalEntry& e, std::string_view text) {
  e.SetText(text.empty() ? kEmptyEntry : text);
}

// Whether the number text of v (with `digits` significant digits) is v
// exactly, so that it reads back as v. v = m / 2^k has exactly k decimals;
// with no more significant digits in all than the text holds, nothing is
// rounded away.
bool ExactlyWritten(double v, int digits = 16) {
  const double a = std::fabs(v);
  // Written as a negated comparison so that NaN is refused along with infinity and large numbers.
  if (!(a < 1e16)) return false;
  // A whole number below 1e16 fits in 16 digits; with 7 digits it has to stay below 1e7.
  if (a == std::floor(a)) return digits >= 16 || a < 1e7;
  int whole_digits = 0;
  for (double t = 1; t <= a; t *= 10) ++whole_digits;
  // 0.375 is 3/8: three doublings give 3, a whole number, so it passes. 0.1 never becomes whole
  // within the digit limit and fails.
  for (int k = 0; whole_digits + k <= digits; ++k) {
    const double scaled = std::ldexp(a, k);
    if (scaled == std::floor(scaled)) return true;
  }
  return false;
}

// A number whose text would read back as the same number is kept as the
// number; its text is written only if it is wanted.
void SetEntryNumber(EvalEntry& e, double v) {
  if (ExactlyWritten(v)) {
    e.kind = EntryKind::kNumber;
    e.number = v == 0 ? 0.0 : v;  // no "-0"
  } else {
    // From here on the entry counts as what its text says, so a number such as 0.1 is held as
    // written rather than with every binary digit.
    e.SetText(NumberText(v));
  }
}

// The entry's text, written now if it was held as a number.
std::string_view TextOf(EvalEntry& e) {
  if (e.kind == EntryKind::kNumber) {
    // The number is kept beside its new text and marked as parsed, so NumberOf does not read the
    // text back. The returned view points into the entry and lasts until that entry is
    // overwritten.
    const double v = e.number;
    e.SetText(NumberText(v));
    e.parsed = true;
    e.number = v;
  }
  return e.text.view();
}

double NumberOf(EvalEntry& e) {
  // The text is parsed once and the number kept, since an entry may be read as a number more than
  // once.
  if (e.kind == EntryKind::kText && !e.parsed) {
    e.number = TextToNumber(e.text.view());
    e.parsed = true;
  }
  return e.number;
}

bool Numeric(const EvalEntry& e) {
  return e.kind == EntryKind::kNumber || LooksNumeric(e.text.view());
}

bool IsText(const EvalEntry& e, std::string_view text) {
  return e.kind == EntryKind::kText && e.text == text;
}

void SetPending(Run& r, std::string_view text) {
  r.has_pending = true;
  SetEntryText(r.pending, text);
}

// Object 0 counts as in range, because an unknown name compiled without create becomes record 0.
bool ObjectInRange(const ExprLayer& p, int object) {
  return object >= 0 && object <= p.kb.cap.objects;
}

// Operand bytes: false when the code ends before them.
bool Has(const Run& r, int bytes) {
  // pos already stands behind the opcode, so this counts operand bytes alone. The readers below do
  // no checking of their own and need this call first.
  return r.pos + bytes <= r.length;
}

int16_t ReadInt16(Run& r) {
  const auto v = static_cast<uint16_t>(r.code[r.pos] | (r.code[r.pos + 1] << 8));
  r.pos += 2;
  return static_cast<int16_t>(v);
}

uint64_t ReadBytes(Run& r, int n) {
  uint64_t v = 0;
  // Starts at the highest byte, because the compiler writes the lowest byte first.
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | r.code[r.pos + i];
  r.pos += n;
  return v;
}

// Setting 3, parsed again only after its text was written.
double Decimals(ExprLayer& p) {
  return SettingAsNumber(p.msg, 3);
}

Flow Stop(Run& r, int message) {
  ShowMessage(r.p, message, r.p.ui_services->CurrentGoalLine());
  return Flow::kStop;
}

// Takes the operands of an operator from the top down, determining the
// objects that references name. kinds[0] is the rightmost operand.
Take TakeOperands(Run& r, const Kind* kinds, int count, int& status) {
  ExprLayer& p = r.p;
  EvalState& st = r.st;
  for (int i = 1; i <= count; ++i) {
    const int at = st.top - i + 1;
    // The caller's entries below the base are not ours to take.
    if (at <= r.base) return Take::kShort;
    EvalEntry& e = st.entries[static_cast<size_t>(at)];
    const Kind kind = kinds[i - 1];
    if (e.kind == EntryKind::kReference) {
      const int object = e.object;
      // The use of an object tells its type before its value is asked for. Arithmetic notes 2; in
      // "X = 5" the right side looks numeric and X gets 2, in "X = 'red" it gets 3.
      if (kind == kNumber) {
        NoteValueType(p, object, 2);
      } else if (kind == kAny && i == 2 && status != 0) {
        NoteValueType(p, object, Numeric(st.entries[static_cast<size_t>(st.top)]) ? 2 : 3);
      }
      // st.top still covers the operands here, so an evaluation started by ProvidedValue begins
      // above them and leaves them intact.
      SetEntryText(e, ProvidedValue(p, object));
    }
    if (kind == kNumber && !Numeric(e) && IsValue(e.text.view())) {
      ShowMessage(p, 48, p.ui_services->CurrentGoalLine());
      return Take::kFail;
    }
    // A pending error is treated like an unknown value, so no instruction computes with what is
    // left after it.
    if (p.shell.pending_error != 0 || IsText(e, kUnknownText)) {
      status = -1;
      return Take::kFail;
    }
    if (IsText(e, kUndeterminedText)) {
      status = 0;
      return Take::kFail;
    }
  }
  EvalEntry& top = st.entries[static_cast<size_t>(st.top)];
  // Both entries stay on the stack, and Equality drops one of them itself.
  if (count == 2 && kinds[0] == kAny &&
      Numeric(top) != Numeric(st.entries[static_cast<size_t>(st.top - 1)])) {
    return Take::kMixed;
  }
  r.right = NumberOf(top);
  if (count == 2) r.left = NumberOf(st.entries[static_cast<size_t>(st.top - 1)]);
  // The top now stands on the leftmost operand, where the result will go. The right operand can
  // still be read one entry above, which Equality and Join use.
  st.top -= count - 1;
  return Take::kOk;
}

// The usual outcome of a failed take: nothing more to do, unless there were
// too few operands.
Flow AfterFailedTake(Run& r, Take t) {
  // A plain failure needs no message here: it has set the status or an error is pending, and
  // RunCode looks at both.
  return t == Take::kShort ? Stop(r, 50) : Flow::kNext;
}

Flow Binary(Run& r, uint8_t code) {
  static constexpr Kind kNumbers[2] = {kNumber, kNumber};
  // Passing r.mode as the status lets an unknown operand set it to -1 and an undetermined one to 0
  // for the main loop.
  const Take t = TakeOperands(r, kNumbers, 2, r.mode);
  if (t != Take::kOk) return AfterFailedTake(r, t);
  const double l = r.left;
  const double x = r.right;
  double v = 0;
  switch (code) {
    case op::kAdd:
      v = l + x;
      break;
    case op::kSubtract:
      v = l - x;
      break;
    case op::kMultiply:
      v = l * x;
      break;
    case op::kDivide:
    case op::kIntegerDivide:
    case op::kMod:
      if (x == 0) {
        // kNext does not carry on with a wrong result: RunCode checks the pending error before it
        // touches the stack.
        RaiseError(r.p, kDivisionByZero);
        return Flow::kNext;
      }
      // The remainder uses the same Floor quotient as the integer division: 7 and 2 give 3 and 7 -
      // 3 * 2 = 1.
      v = code == op::kDivide          ? l / x
          : code == op::kIntegerDivide ? Floor(l / x)
                                       : l - Floor(l / x) * x;
      break;
    case op::kPower:
      if (l == 0 && x < 0) {
        RaiseError(r.p, kDivisionByZero);
        return Flow::kNext;
      }
      // A negative base with a fractional exponent gives NaN, which RunCode reports as an illegal
      // function call.
      v = std::pow(l, x);
      break;
    case op::kLess:
      v = l < x ? 1 : 0;
      break;
    case op::kLessEqual:
      v = l <= x ? 1 : 0;
      break;
    case op::kGreater:
      v = l > x ? 1 : 0;
      break;
    case op::kGreaterEqual:
      v = l >= x ? 1 : 0;
      break;
    case op::kApproxEqual: {
      const double limit = kSingle1E27;
      if (std::fabs(l) <= limit && std::fabs(x) <= limit) {
        // Compares up to ten decimals: 0.33333333333 and 0.33333333334 both give 3333333333 and
        // count as equal. Beyond the limit the numbers have to match exactly.
        v = std::floor(l * 1e10) == std::floor(x * 1e10) ? 1 : 0;
      } else {
        v = l == x ? 1 : 0;
      }
      break;
    }
    case op::kBitAnd:
    case op::kBitOr: {
      // Rounded first and then checked against 32 bits, because an out-of-range cast is undefined;
      // the negated test also catches NaN. 6 and 3 give 2 for AND and 7 for OR.
      const double a = RoundHalfEven(l);
      const double b = RoundHalfEven(x);
      constexpr double kLow = std::numeric_limits<int32_t>::min();
      constexpr double kHigh = std::numeric_limits<int32_t>::max();
      if (!(a >= kLow && a <= kHigh && b >= kLow && b <= kHigh)) {
        RaiseError(r.p, kOverflow);
        return Flow::kNext;
      }
      const auto ia = static_cast<int32_t>(a);
      const auto ib = static_cast<int32_t>(b);
      v = code == op::kBitAnd ? (ia & ib) : (ia | ib);
      break;
    }
    case op::kMin:
      v = Minimum(l, x);
      break;
    case op::kMax:
      v = Maximum(l, x);
      break;
    case op::kRound:
      v = RoundToDecimals(l, x);
      break;
    default:
      break;
  }
  r.right = v;
  return Flow::kNext;
}

Flow Equality(Run& r, uint8_t code) {
  static constexpr Kind kAnys[2] = {kAny, kAny};
  EvalState& st = r.st;
  bool left_reference = false;
  int object = 0;
  // Looked up before the take, which replaces the reference with its value and so loses which
  // object stood on the left.
  if (st.top - 1 > r.base) {
    const EvalEntry& left = st.entries[static_cast<size_t>(st.top - 1)];
    left_reference = left.kind == EntryKind::kReference;
    object = left.object;
  }
  const Take t = TakeOperands(r, kAnys, 2, r.mode);
  bool equal = false;
  if (t == Take::kMixed) {
    // A number never equals a text.
    st.top -= 1;
  } else if (t != Take::kOk) {
    return AfterFailedTake(r, t);
  } else {
    EvalEntry& left = st.entries[static_cast<size_t>(st.top)];
    EvalEntry& right = st.entries[static_cast<size_t>(st.top + 1)];
    // Applies when the left side was an object and its value is a text; "X = 'red" holds if red is
    // any one of the values recorded for X.
    if (left_reference && !Numeric(left)) {
      // A multi-valued object equals every one of its values.
      equal = HasListedValue(r.p, object, TextOf(right)) != 0;
    } else if (left.kind == EntryKind::kNumber && right.kind == EntryKind::kNumber) {
      equal = left.number == right.number;  // same whole number, same text
    } else {
      // Texts must match in full, including case and blanks.
      equal = TextOf(left) == TextOf(right);
    }
  }
  // For kNotEqual the right-hand comparison is false, so unequal operands give false == false and
  // the result 1.
  r.right = (equal == (code == op::kEqual)) ? 1 : 0;
  return Flow::kNext;
}

Flow Join(Run& r) {
  static constexpr Kind kTexts[2] = {kText, kText};
  EvalState& st = r.st;
  const Take t = TakeOperands(r, kTexts, 2, r.mode);
  if (t != Take::kOk) return AfterFailedTake(r, t);
  r.has_pending = true;
  EvalEntry& joined = r.pending;
  // Numbers are written with a leading blank, so trimming makes " 5" joined with "kg" come out as
  // "5kg".
  joined.SetText(Trimmed(TextOf(st.entries[static_cast<size_t>(st.top)])));
  joined.text.Append(Trimmed(TextOf(st.entries[static_cast<size_t>(st.top + 1)])));
  if (joined.text.empty()) joined.text.Assign(kEmptyEntry);
  // The take removed one operand and this removes the other; RunCode then pushes the joined text,
  // leaving one entry for two.
  st.top -= 1;
  return Flow::kNext;
}

double Factorial(ExprLayer& p, double x) {
  // Rounded to a whole number first, so 4.5 counts as 4 and gives 4 * 3 * 2 = 24.
  const double n = RoundHalfEven(x);
  if (!(n >= -32768 && n <= 32767)) {
    RaiseError(p, kOverflow);
    return 0;
  }
  if (n < 0) {
    RaiseError(p, kIllegalFunctionCall);
    return 0;
  }
  if (n <= 1) return 1;
  double result = n;
  // Stops once the product is infinite, so a large argument does not run thousands of steps;
  // RunCode then raises the overflow.
  for (double m = n - 1; m >= 2 && p.shell.pending_error == 0 && !std::isinf(result); --m) {
    result *= m;
  }
  return result;
}

Flow Unary(Run& r, uint8_t code) {
  static constexpr Kind kOneNumber[1] = {kNumber};
  const Take t = TakeOperands(r, kOneNumber, 1, r.mode);
  if (t != Take::kOk) return AfterFailedTake(r, t);
  ExprLayer& p = r.p;
  const double x = r.right;
  // The range test needs the trigonometric opcodes from kSin to kArcTan to be consecutive.
  const bool degrees = code >= op::kSin && code <= op::kArcTan && SettingNumber(p, 1) != 0;
  double v = 0;
  switch (code) {
    case op::kFloor:
      v = Floor(x);
      break;
    case op::kAbs:
      v = std::fabs(x);
      break;
    case op::kSign:
      v = x != 0 ? x / std::fabs(x) : 0;
      break;
    case op::kLn:
    case op::kLog10:
      // Zero and NaN are refused together with negative numbers.
      if (!(x > 0)) {
        RaiseError(p, kIllegalFunctionCall);
        return Flow::kNext;
      }
      v = code == op::kLn ? std::log(x) : std::log(x) / 2.302585092994046;
      break;
    case op::kSqrt:
      if (x < 0) {
        RaiseError(p, kIllegalFunctionCall);
        return Flow::kNext;
      }
      v = std::sqrt(x);
      break;
    case op::kExp:
      // A large argument gives infinity, which RunCode turns into an overflow error.
      v = std::exp(x);
      break;
    case op::kSin:
      v = std::sin(degrees ? x / kDegree : x);
      break;
    case op::kCos:
      v = std::cos(degrees ? x / kDegree : x);
      break;
    case op::kTan:
      v = std::tan(degrees ? x / kDegree : x);
      break;
    case op::kArcSin:
    case op::kArcCos:
      // The principal values: the arctangent forms lose the sign of ACOS
      // below 0 and divide by zero at the ends of the range.
      if (!(x >= -1 && x <= 1)) {
        RaiseError(p, kIllegalFunctionCall);
        return Flow::kNext;
      }
      v = code == op::kArcSin ? std::asin(x) : std::acos(x);
      if (degrees) v *= kDegree;
      break;
    case op::kArcTan:
      v = std::atan(x);
      if (degrees) v *= kDegree;
      break;
    case op::kFactorial:
      v = Factorial(p, x);
      break;
    case op::kNegate:
      v = -x;
      break;
    default:
      break;
  }
  r.right = v;
  return Flow::kNext;
}

Flow Known(Run& r, uint8_t code) {
  static constexpr Kind kOneAny[1] = {kAny};
  // A private status: an unknown operand answers 0 here instead of making
  // the whole expression unknown.
  int status = 1;
  Take t;
  if (code == op::kInferred) {
    // For kInferred the value has to be found without asking, so the flag is off during the take
    // and then put back as it was, whatever the outcome.
    const int asking = AskingFlagOf(r.p);
    SetAskingFlagOf(r.p, 0);
    t = TakeOperands(r, kOneAny, 1, status);
    SetAskingFlagOf(r.p, asking);
  } else {
    t = TakeOperands(r, kOneAny, 1, status);
  }
  if (t == Take::kShort) return Stop(r, 50);
  // True is -1 here, while the comparisons give 1. As -1 has every bit set, a bitwise AND with 1
  // still gives 1.
  r.right = t == Take::kOk ? -1 : 0;
  return Flow::kNext;
}

Flow ValueOf(Run& r) {
  static constexpr Kind kOneText[1] = {kText};
  EvalState& st = r.st;
  const Take t = TakeOperands(r, kOneText, 1, r.mode);
  if (t != Take::kOk) return AfterFailedTake(r, t);
  const std::string_view name = Trimmed(TextOf(st.entries[static_cast<size_t>(st.top)]));
  const int object = name.empty() ? 0 : FindObject(r.p.kb, name);
  // The name is no longer needed once the object is found, so its entry is released before
  // ProvidedValue can start a run that reuses the slot.
  st.top -= 1;
  // A text that names no object has no value to find: unknown.
  SetPending(r, object > 0 ? std::string_view(ProvidedValue(r.p, object)) : kUnknownText);
  return Flow::kNext;
}

Flow PushSetting(Run& r, int n) {
  ExprLayer& p = r.p;
  // Settings 16 to 19 are worked out at the moment they are read; the others come from the stored
  // setting text.
  switch (n) {
    case 16: {
      const double mode = RoundHalfEven(SettingNumber(p, 9));
      // The size test comes before the cast and turns NaN or a value too large for 16 bits into 0.
      const int display = std::fabs(mode) < 32768 ? static_cast<int>(mode) : 0;
      SetPending(r, PropagateValues(p, display) ? "-1" : " 0");
      break;
    }
    case 17:
      // Without a goal object the empty string is held as one blank, like any other empty text.
      SetPending(r, p.kb.goal_object > 0 && p.kb.goal_object <= p.kb.cap.objects
                        ? ObjectName(p.kb, p.kb.goal_object)
                        : std::string());
      break;
    case 18:
      // The flag is turned round: the setting reads 1 while asking is off.
      SetPending(r, AskingFlagOf(p) == 0 ? " 1" : " 0");
      break;
    case 19:
      SetPending(r, NumberText(SavePointCountOf(p)));
      break;
    default:
      if (n < 1 || n > kSettingCount) return Stop(r, 50);
      // Without its padding, so that a text setting (the answer above all)
      // can equal a text: with the blanks, answer='red never held.
      SetPending(r, TrimmedRight(SettingField(p, n)));
      break;
  }
  return Flow::kNext;
}

Flow Execute(Run& r, uint8_t code) {
  EvalState& st = r.st;
  switch (code) {
    case op::kObject: {
      if (!Has(r, 2)) return Stop(r, 50);
      const int16_t object = ReadInt16(r);
      if (!ObjectInRange(r.p, object)) return Stop(r, 50);
      r.has_pending = true;
      // Pushes the reference without its value, so the instruction that takes it can first note a
      // type or switch asking off.
      r.pending.kind = EntryKind::kReference;
      r.pending.object = object;
      return Flow::kNext;
    }
    case op::kSetting:
      if (!Has(r, 2)) return Stop(r, 50);
      return PushSetting(r, ReadInt16(r));
    case op::kInt16:
      if (!Has(r, 2)) return Stop(r, 50);
      r.has_pending = true;
      SetEntryNumber(r.pending, ReadInt16(r));
      return Flow::kNext;
    case op::kSingle: {
      if (!Has(r, 4)) return Stop(r, 50);
      const float f = std::bit_cast<float>(static_cast<uint32_t>(ReadBytes(r, 4)));
      if (!std::isfinite(f)) return Stop(r, 50);
      // The float nearest to 0.1 is not 0.1 as a double. Writing it in single precision gives "
      // .1", which reads back as the literal that was compiled.
      if (ExactlyWritten(f, 7)) {
        r.has_pending = true;
        SetEntryNumber(r.pending, f);
      } else {
        SetPending(r, NumberText(static_cast<double>(f), kSinglePrecision));
      }
      return Flow::kNext;
    }
    case op::kDouble: {
      if (!Has(r, 8)) return Stop(r, 50);
      const double d = std::bit_cast<double>(ReadBytes(r, 8));
      // Code compiled before such literals were refused may hold an infinity.
      if (std::isinf(d)) return Stop(r, kNumberTooLarge);
      if (std::isnan(d)) return Stop(r, 50);
      SetPending(r, NumberText(d));
      return Flow::kNext;
    }
    case op::kString: {
      if (!Has(r, 1)) return Stop(r, 50);
      const int n = r.code[r.pos];
      // The length byte is checked before it is read, then the text it announces, so a damaged
      // length cannot read past the code.
      if (!Has(r, 1 + n)) return Stop(r, 50);
      SetPending(r, std::string_view(reinterpret_cast<const char*>(r.code + r.pos + 1),
                                     static_cast<size_t>(n)));
      r.pos += 1 + n;
      return Flow::kNext;
    }
    case op::kUnknown:
      SetPending(r, kUnknownText);
      return Flow::kNext;
    case op::kEqual:
    case op::kNotEqual:
      return Equality(r, code);
    case op::kJoin:
      return Join(r);
    case op::kKnown:
    case op::kInferred:
      return Known(r, code);
    case op::kValueOf:
      return ValueOf(r);
    case op::kEnd: {
      static constexpr Kind kOneAny[1] = {kAny};
      const Take t = TakeOperands(r, kOneAny, 1, r.mode);
      // Checked before the entry count, so an error raised while the value was determined is not
      // followed by message 50.
      if (r.p.shell.pending_error != 0) return Flow::kStop;
      if (t == Take::kShort || st.top <= r.base) return Stop(r, 50);
      EvalEntry& top = st.entries[static_cast<size_t>(st.top)];
      if (Numeric(top) && (r.right == 0 || r.right == 1)) {
        // Plain truth, what conditions give: rounding leaves it as it is.
        r.result = r.right == 0 ? " 0" : " 1";
      } else if (Numeric(top)) {
        // Rounding to the number of decimals in setting 3 happens here, on the final result; the
        // steps in between keep their full value.
        const double v = RoundToDecimals(r.right, Decimals(r.p));
        // Either infinity: a text that reads as one (a setting, say) must not
        // come out as " INF" or "-INF".
        if (std::isinf(v)) return Stop(r, kNumberTooLarge);
        r.result = NumberText(v);
      } else {
        r.result.assign(top.text.view());
      }
      return Flow::kFinish;
    }
    default:
      break;
  }
  // Minimum, maximum, remainder and rounding take two operands but are tested one by one, apart
  // from the operator range.
  if ((code >= op::kFirstOperator && code <= op::kLastOperator) || code == op::kMin ||
      code == op::kMax || code == op::kMod || code == op::kRound) {
    return Binary(r, code);
  }
  if ((code >= op::kFirstFunction && code <= op::kFactorial) || code == op::kNegate) {
    return Unary(r, code);
  }
  return Stop(r, 50);
}

// Undetermined operand met: look on through the code for a reference that
// explains it.
Flow Skip(Run& r, uint8_t code) {
  // Operators and settings are passed over without effect. Strings carry their own length and have
  // a case of their own.
  const int bytes = op::OperandBytes(code);
  switch (code) {
    case op::kObject: {
      if (!Has(r, 2)) return Stop(r, 50);
      const int16_t object = ReadInt16(r);
      if (!ObjectInRange(r.p, object)) return Stop(r, 50);
      std::string v = ProvidedValue(r.p, object);
      if (r.p.shell.pending_error != 0) return Flow::kStop;
      if (v.empty() || v == kUnknownText) {
        r.result = std::move(v);
        return Flow::kFinish;
      }
      return Flow::kNext;
    }
    case op::kString:
      if (!Has(r, 1) || !Has(r, 1 + r.code[r.pos])) return Stop(r, 50);
      r.pos += 1 + r.code[r.pos];
      return Flow::kNext;
    case op::kEnd:
      r.result = kUndeterminedText;
      return Flow::kFinish;
    default:
      if (!Has(r, bytes)) return Stop(r, 50);
      r.pos += bytes;
      return Flow::kNext;
  }
}

std::string RunCode(ExprLayer& p, const uint8_t* code, int length, int cell) {
  EvalState& st = p.eval;
  Run r(p, code, length);
  if (cell > 0 && cell <= p.kb.cap.cells) {
    // The cell's operand names the object this expression may be giving a value to; that object is
    // the one to watch.
    const int object = p.kb.cells[static_cast<size_t>(cell)].operand;
    if (object > 0 && object <= p.kb.cap.objects) r.watched = object;
  }
  for (;;) {
    if (r.pos >= r.length) {
      // Code that runs out before its end instruction.
      Stop(r, 50);
      break;
    }
    const uint8_t opcode = code[r.pos++];
    if (r.mode == 0) {
      const Flow f = Skip(r, opcode);
      if (f == Flow::kNext) continue;
      if (f == Flow::kFinish) {
        st.top = r.base;
        return std::move(r.result);
      }
      break;
    }
    const Flow f = Execute(r, opcode);
    if (f == Flow::kFinish) {
      st.top = r.base;
      return std::move(r.result);
    }
    // Comes before the stack is touched, so neither right nor pending is used after an error.
    if (f == Flow::kStop || p.shell.pending_error != 0) break;
    // Determining an operand can give the watched object its value on the way. The rest of the
    // expression is then dropped and that value returned.
    if (r.watched > 0 && p.kb.value_head[static_cast<size_t>(r.watched)] > 0) {
      std::string v = ProvidedValue(p, r.watched);
      st.top = r.base;
      return v;
    }
    if (r.mode == -1) {
      st.top = r.base;
      return std::string(kUnknownText);
    }
    if (r.has_pending) {
      // Checked before the increment, so the top can reach the capacity but not pass it.
      if (st.top >= EvalState::kCapacity) {
        Stop(r, 44);
        break;
      }
      EvalEntry& e = st.entries[static_cast<size_t>(++st.top)];
      const EvalEntry& from = r.pending;
      e.kind = from.kind;
      e.parsed = from.parsed;
      e.object = from.object;
      e.number = from.number;
      // The text is copied for text entries alone; a number or reference leaves the slot's former
      // text behind, and its kind says not to read it.
      if (from.kind == EntryKind::kText) e.text = from.text;
      r.has_pending = false;
    } else if (r.mode == 1) {
      // An instruction without a pending entry needs an operand's place for its result. In mode 0
      // neither branch runs, and the next turn goes to Skip.
      if (st.top <= r.base) {
        Stop(r, 50);
        break;
      }
      const double v = r.right;
      // Compared before the overflow test, so a result equal to the ceiling gets message 46 and
      // not the overflow error.
      if (v == st.ceiling) {
        Stop(r, 46);
        break;
      }
      // Results that are not numbers never reach the stack.
      if (std::isnan(v)) {
        RaiseError(p, kIllegalFunctionCall);
        break;
      }
      if (std::isinf(v)) {
        RaiseError(p, kOverflow);
        break;
      }
      // Overwrites the leftmost operand, to which TakeOperands lowered the top.
      SetEntryNumber(st.entries[static_cast<size_t>(st.top)], v);
    }
  }
  // Reached after a failure: the callers' part of the stack is restored and the answer is empty.
  st.top = r.base;
  return {};
}

}  // namespace

// Runs the caller's bytes in place, so they must stay unchanged until it returns; Evaluate copies
// its slot first.
std::string EvaluateCode(ExprLayer& p, std::string_view code, int cell) {
  return RunCode(p, reinterpret_cast<const uint8_t*>(code.data()), static_cast<int>(code.size()),
                 cell);
}

namespace {

// Code that is one object and its end (a line "VALUE x", "TEST x"): what
// RunCode gives for it, step for step, without the interpreter around it.
std::string LoneReference(ExprLayer& p, int object, int cell) {
  EvalState& st = p.eval;
  if (!ObjectInRange(p, object)) {
    ShowMessage(p, 50, p.ui_services->CurrentGoalLine());
    return {};
  }
  if (p.shell.pending_error != 0) return {};
  if (cell > 0 && cell <= p.kb.cap.cells) {
    // Tested before the object is determined, because RunCode looks at the watched object right
    // after pushing the reference.
    const int watched = p.kb.cells[static_cast<size_t>(cell)].operand;
    if (watched > 0 && watched <= p.kb.cap.objects &&
        p.kb.value_head[static_cast<size_t>(watched)] > 0)
      return ProvidedValue(p, watched);
  }
  if (st.top >= EvalState::kCapacity) {
    ShowMessage(p, 44, p.ui_services->CurrentGoalLine());
    return {};
  }
  // The reference's entry stays on the stack while the object is determined.
  const int base = st.top;
  EvalEntry& e = st.entries[static_cast<size_t>(++st.top)];
  SetEntryText(e, ProvidedValue(p, object));
  // The entry is still read below although it now lies above the top; its text is used up before
  // anything else is pushed.
  st.top = base;
  if (p.shell.pending_error != 0) return {};
  const std::string_view text = e.text.view();
  if (!LooksNumeric(text)) return std::string(text);
  const double x = TextToNumber(text);
  if (x == 0 || x == 1) return x == 0 ? " 0" : " 1";
  const double v = RoundToDecimals(x, Decimals(p));
  if (std::isinf(v)) {
    ShowMessage(p, kNumberTooLarge, p.ui_services->CurrentGoalLine());
    return {};
  }
  return NumberText(v);
}

}  // namespace

std::string Evaluate(ExprLayer& p, int expression, int cell) {
  // Expression numbers lie one below their slot numbers. Slots down to -kMacroSlots are accepted
  // as well.
  const int slot = expression + 1;
  if (slot < -kMacroSlots || slot > p.kb.cap.texts) {
    ShowMessage(p, 50, p.ui_services->CurrentGoalLine());
    return {};
  }
  // A copy: a nested evaluation may reuse the scratch slot.
  const TextSlot& s = p.kb.Slot(slot);
  std::array<uint8_t, kTextWidth> code;
  // Keeps a damaged length from copying more than the buffer holds.
  const int length = std::clamp<int>(s.length, 0, kTextWidth);
  std::memcpy(code.data(), s.text.data(), static_cast<size_t>(length));
  // Four bytes are an opcode, two bytes of object number and the end. The switch in eval decides
  // whether this short way is taken.
  if (length == 4 && code[0] == op::kObject && code[3] == op::kEnd && p.eval.lone_references) {
    const auto object = static_cast<int16_t>(static_cast<uint16_t>(code[1] | code[2] << 8));
    return LoneReference(p, object, cell);
  }
  return RunCode(p, code.data(), length, cell);
}

int HasListedValue(ExprLayer& p, int object, std::string_view s) {
  const std::string v = ProvidedValue(p, object);
  // Without a real value there is no list to search: -1 says that s is the same marker, 0 that it
  // is not.
  if (!IsValue(v)) return s == v ? -1 : 0;
  if (object <= 0 || object > p.kb.cap.objects) return 0;
  std::string key(TrimmedRight(s));
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Follows the links from the object's head record; the answer is the 1-based place in that
  // chain, so the head gives 1.
  int record = p.kb.value_head[static_cast<size_t>(object)];
  // The count bound guards against a damaged chain that loops.
  for (int count = 1; record > 0 && record <= p.kb.cap.values && count <= p.kb.cap.values;
       ++count) {
    const ValueRecord& v_rec = p.kb.trail[static_cast<size_t>(record)];
    if (TrimmedRight(std::string_view(v_rec.value.data(), v_rec.value.size())) == key) return count;
    record = v_rec.link;
  }
  return 0;
}

double Minimum(double a, double b) {
  return a < b ? a : b;
}
double Maximum(double a, double b) {
  return a > b ? a : b;
}

namespace {

// Plain truth: minimum and product, maximum and probabilistic sum agree.
bool Plain(std::string_view a) {
  return a == " 1" || a == " 0";
}

}  // namespace

std::string And(ExprLayer& p, std::string_view a, std::string_view b) {
  // A plain 0 decides the result even when a is unknown. Otherwise a marker in a is handed back; b
  // is not tested for one, so callers must pass a number.
  if (b == " 0") return " 0";
  if (b == " 1" && Plain(a)) return std::string(a);
  if (!IsValue(a)) return std::string(a);
  const double x = TextToNumber(a);
  const double y = TextToNumber(b);
  // With setting 5 on, .8 and .5 give the smaller, .5; with it off they give the product, .4.
  return NumberText(SettingNumber(p, 5) != 0 ? Minimum(x, y) : x * y);
}

std::string Or(ExprLayer& p, std::string_view a, std::string_view b) {
  // A plain 1 in b decides the result even when a is unknown.
  if (b == " 1") return " 1";
  if (b == " 0" && Plain(a)) return std::string(a);
  if (!IsValue(a)) return std::string(a);
  const double x = TextToNumber(a);
  const double y = TextToNumber(b);
  // .8 and .5 give .8 with setting 5 on, and .8 + (.5 - .4) = .9 with it off.
  return NumberText(SettingNumber(p, 5) != 0 ? Maximum(x, y) : x + (y - x * y));
}

std::string Scale(std::string_view a, std::string_view b) {
  // The order of these tests sets the priority: 0 beats both markers, and undetermined beats
  // unknown.
  if (a == " 0" || b == " 0") return " 0";
  if (a == kUndeterminedText || b == kUndeterminedText) return std::string(kUndeterminedText);
  if (a == kUnknownText || b == kUnknownText) return std::string(kUnknownText);
  if (b == " 1" && Plain(a)) return std::string(a);
  return NumberText(TextToNumber(a) * TextToNumber(b));
}

std::string Not(std::string_view a) {
  if (Plain(a)) return a == " 1" ? " 0" : " 1";
  // .25 becomes .75. Markers are not tested for, so a has to be a number text.
  return NumberText(1 - TextToNumber(a));
}

}  // namespace sag
