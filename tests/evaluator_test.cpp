/*
 * Checks the expression evaluator by running postfix code, mostly assembled by hand and in two
 * tests compiled from source text, and comparing the result text, the pending error and the depth
 * of the value stack. The fixture owns a Harness whose Program holds the knowledge base, the
 * settings and the stack, so the cases of one test share that state unless the test resets it.
 * Object values come from the trail, or, once Engine() has been called, from a TableValues that
 * stands in for the inference engine and logs the calls it gets. Failures show up as an empty
 * result, a pending error and a message number read back from the harness screen. The last test
 * calls the truth-value functions directly, without any code.
 */
#include "expr/evaluator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <span>
#include <vector>

#include "assembled_code.h"
#include "engine/goal_stack.h"
#include "english_tables.h"
#include "expr/compiler.h"
#include "expr/value_provider.h"
#include "harness.h"
#include "kb/opcodes.h"
#include "kb/tables.h"
#include "ui/messages.h"
#include "ui/numbers.h"

namespace sag {
namespace {

using test::Harness;

// --- hand-assembled code ---------------------------------------------------

using test::code::B;
using test::code::D;
using test::code::F;
using test::code::I;
using test::code::O;
using test::code::Obj;
using test::code::S;
using test::code::Set;
using test::code::Word;

// Most tables keep their code without this end instruction and the loop adds it, so that tests of
// cut code can leave it out. Compiled code goes to Eval as it comes, with nothing added.
const std::string kEnd = B(op::kEnd);
const std::string kUnk = B(op::kUnknown);

// --- a knowledge base and an engine stand-in --------------------------------

// Objects, in name order so that record i sits at index position i.
enum Obj : int { kA = 1, kB, kColour, kGreen, kPi, kRed, kU, kW, kX, kZ, kObjects = kZ };
// Indexed by the enum values, so entry 0 is only a filler for "no object". A new name has to go
// into the enum and into this list at the same alphabetical place, and kObjects has to stay equal
// to the last object.
constexpr const char* kNames[] = {"", "a", "b", "colour", "green", "pi", "red", "u", "w", "x", "z"};

// Appends a value at the end of the object's chain, so the order of calls is the order of the
// values: "red" and then "blue" for colour makes "red" the first value. The text is stored as
// given, so a number needs its leading blank, as in " 4", and it has to fit the fixed-width field.
void AddValue(Program& p, int object, std::string_view text) {
  Kb& kb = p.kb;
  // Counting up before use makes the first record number 1, which leaves 0 free to mean the end of
  // a chain.
  const int r = ++kb.value_count;
  ValueRecord& rec = kb.trail[static_cast<size_t>(r)];
  rec.object = static_cast<int16_t>(object);
  rec.value.fill(' ');
  std::copy(text.begin(), text.end(), rec.value.begin());
  // Holding a pointer to the link, not a record number, lets one assignment serve both an empty
  // chain, where the head is written, and a longer one, where the last record's link is. The new
  // record's own link is left as it was, so it must already be zero or less.
  int16_t* link = &kb.value_head[static_cast<size_t>(object)];
  while (*link > 0) link = &kb.trail[static_cast<size_t>(*link)].link;
  *link = static_cast<int16_t>(r);
}

// Answers from the trail first, then from a table of what determination
// would find; records every call the evaluator makes.
class TableValues : public ValueProvider {
 public:
  // Registers itself as the program's value provider for as long as it lives; the destructor takes
  // the registration back so that the program does not keep a pointer to a dead object.
  explicit TableValues(Program& p) : p_(p) { p.values = this; }
  ~TableValues() override { p_.values = nullptr; }

  // The order of the steps matters: the call is logged first, then a pending error, the trail, an
  // action and the fixed table are tried in turn. An object found nowhere is unknown, "?", which
  // is why u needs no entry in any test.
  std::string DetermineValue(int object) override {
    determined.push_back(object);
    // The flag is copied at the moment of the call because the evaluator may change it only for
    // the length of one determination; looking at it afterwards would show the restored value.
    asking_seen.push_back(asking);
    // With an error already pending the object counts as undetermined, and neither the trail nor
    // an action is used.
    if (p_.shell.pending_error != 0) return "??";
    std::string v = FirstValueText(p_, object);
    if (!v.empty()) return v;
    // An action may do more than return a text: tests use it to add values to the trail, to show a
    // message or to start a nested evaluation. It takes precedence over an entry in found.
    if (auto a = actions.find(object); a != actions.end()) return a->second();
    if (auto f = found.find(object); f != found.end()) return f->second;
    return "?";
  }
  // Appends without merging, so a test that compares the whole list also notices a repeated or an
  // unwanted call.
  void SetValueType(int object, int type) override { types.emplace_back(object, type); }
  bool PropagatePendingValues(int mode) override {
    propagate_modes.push_back(mode);
    return propagate_result;
  }
  std::string CurrentGoalLine() override { return goal_line; }
  int AskingFlag() override { return asking; }
  void SetAskingFlag(int flag) override { asking = flag; }
  int SavePointCount() override { return save_points; }

  std::map<int, std::string> found;
  std::map<int, std::function<std::string()>> actions;
  std::vector<int> determined;
  std::vector<int> asking_seen;
  std::vector<std::pair<int, int>> types;
  std::vector<int> propagate_modes;
  bool propagate_result = false;
  std::string goal_line;
  // Minus one is the normal state; 0 is what a determination sees while INFERRED is being worked
  // out.
  int asking = -1;
  int save_points = 0;

 private:
  Program& p_;
};

class EvaluatorTest : public testing::Test {
 protected:
  // Sets the settings to 0 and then the few the tests rely on: setting 3 gives the decimals of a
  // final result, and setting 5 picks minimum and maximum for the truth-value logic. Setting 1
  // stays 0, so angles are in radians until a test changes it.
  EvaluatorTest() : p(h.program()) {
    for (int n = 1; n <= kSettingCount; ++n) SetSettingValue(p.msg, n, " 0");
    SetSettingValue(p.msg, 2, " 1");
    SetSettingValue(p.msg, 3, " 7");
    SetSettingValue(p.msg, 5, " 1");
    for (int i = 1; i <= kObjects; ++i) {
      ObjectRecord& o = p.kb.objects[static_cast<size_t>(i)];
      o.name.fill(' ');
      std::string_view n = kNames[i];
      std::copy(n.begin(), n.end(), o.name.begin());
      // The index can simply be the identity because the names are already sorted; with another
      // order, lookups by name such as VALUEOF would go through an index that is out of order.
      p.kb.name_index[static_cast<size_t>(i)] = static_cast<int16_t>(i);
    }
    p.kb.object_count = kObjects;
  }

  TableValues& Engine() {
    if (!engine) engine = std::make_unique<TableValues>(p);
    return *engine;
  }
  // Cell 0 means that no object is watched; a test that wants a watched object fills a cell and
  // passes its number.
  std::string Eval(const std::string& code, int cell = 0) { return EvaluateCode(p, code, cell); }

  // Each source compiled as a condition, then evaluated without an error.
  struct Compiled {
    const char* source;
    const char* result;
  };
  // Needs the keyword and operator tables loaded beforehand. A source that does not compile gives
  // empty code and its position in error; the ASSERT then leaves this helper, so the remaining
  // cases of the table are not run.
  void ExpectCompiled(std::span<const Compiled> cases) {
    for (const Compiled& c : cases) {
      int error = 0;
      const std::string code = CompileExpression(p, c.source, false, error, "IF");
      ASSERT_FALSE(code.empty()) << c.source << " at " << error;
      EXPECT_EQ(Eval(code), c.result) << c.source;
      EXPECT_EQ(p.shell.pending_error, 0) << c.source;
    }
  }

  Harness h;
  Program& p;
  std::unique_ptr<TableValues> engine;
};

// --- operators and functions -----------------------------------------------

struct Case {
  const char* what;
  // Postfix code without the end instruction: operands first, then the operator that takes them
  // from the stack.
  std::string code;
  // Numbers are written with a leading blank in place of a plus sign and without a zero before the
  // point, so one quarter is " .25" and minus three is "-3".
  const char* result;
};

TEST_F(EvaluatorTest, OperatorsOnLiterals) {
  // In the first case 2, 3 and 4 are pushed, the multiplication leaves 2 and 12, and the addition
  // gives 14. Integer division and MOD go by the floor: -7\2 is -3.5 and becomes -4, and MOD(-7,3)
  // is -7+9 = 2. The bit operators round a half to the even number, 2.5 to 2 and 3.5 to 4, whereas
  // ROUND takes -2.5 away from zero to -3.
  const Case cases[] = {
      {"2+3*4", I(2) + I(3) + I(4) + O(op::kMultiply) + O(op::kAdd), " 14"},
      {"7-10", I(7) + I(10) + O(op::kSubtract), "-3"},
      {"1/4", I(1) + I(4) + O(op::kDivide), " .25"},
      {"7\\2", I(7) + I(2) + O(op::kIntegerDivide), " 3"},
      {"-7\\2 floors", I(-7) + I(2) + O(op::kIntegerDivide), "-4"},
      {"2^10", I(2) + I(10) + O(op::kPower), " 1024"},
      {"4^.5", I(4) + F(0.5f) + O(op::kPower), " 2"},
      {"3<4", I(3) + I(4) + O(op::kLess), " 1"},
      {"4<4", I(4) + I(4) + O(op::kLess), " 0"},
      {"4<=4", I(4) + I(4) + O(op::kLessEqual), " 1"},
      {"5>4", I(5) + I(4) + O(op::kGreater), " 1"},
      {"4>=5", I(4) + I(5) + O(op::kGreaterEqual), " 0"},
      {"1 == 1+1E-11", I(1) + D(1 + 1e-11) + O(op::kApproxEqual), " 1"},
      {"1 == 1.0001", I(1) + F(1.0001f) + O(op::kApproxEqual), " 0"},
      {"-1 == -1-1E-11 floors", I(-1) + D(-1 - 1e-11) + O(op::kApproxEqual), " 0"},
      {"1E30 == 1E30 exact", D(1e30) + D(1e30) + O(op::kApproxEqual), " 1"},
      {"1E30 == 1.0000001E30", D(1e30) + D(1.0000001e30) + O(op::kApproxEqual), " 0"},
      {"12&10", I(12) + I(10) + O(op::kBitAnd), " 8"},
      {"12|10", I(12) + I(10) + O(op::kBitOr), " 14"},
      {"2.5&3 rounds to even", F(2.5f) + I(3) + O(op::kBitAnd), " 2"},
      {"3.5|0 rounds to even", F(3.5f) + I(0) + O(op::kBitOr), " 4"},
      {"-1&255", I(-1) + I(255) + O(op::kBitAnd), " 255"},
      {"-5", I(5) + O(op::kNegate), "-5"},
      {"--5", I(5) + O(op::kNegate) + O(op::kNegate), " 5"},
      {"MIN", I(3) + I(5) + O(op::kMin), " 3"},
      {"MAX", I(3) + I(5) + O(op::kMax), " 5"},
      {"MOD(7,3)", I(7) + I(3) + O(op::kMod), " 1"},
      {"MOD(-7,3)", I(-7) + I(3) + O(op::kMod), " 2"},
      {"MOD(7.5,2)", F(7.5f) + I(2) + O(op::kMod), " 1.5"},
      {"ROUND(3.14159,2)", D(3.14159) + I(2) + O(op::kRound), " 3.14"},
      {"ROUND(-2.5,0)", F(-2.5f) + I(0) + O(op::kRound), "-3"},
      {"INT(-2.5)", F(-2.5f) + O(op::kFloor), "-3"},
      {"ABS(-3)", I(-3) + O(op::kAbs), " 3"},
      {"SGN(-5)", I(-5) + O(op::kSign), "-1"},
      {"SGN(0)", I(0) + O(op::kSign), " 0"},
      {"SGN(.25)", F(0.25f) + O(op::kSign), " 1"},
      {"LN(1)", I(1) + O(op::kLn), " 0"},
      {"LOG(1000)", I(1000) + O(op::kLog10), " 3"},
      {"SQR(16)", I(16) + O(op::kSqrt), " 4"},
      {"EXP(0)", I(0) + O(op::kExp), " 1"},
      {"SIN(0)", I(0) + O(op::kSin), " 0"},
      {"COS(0)", I(0) + O(op::kCos), " 1"},
      {"TAN(0)", I(0) + O(op::kTan), " 0"},
      {"ATN(1) radians", I(1) + O(op::kArcTan), " .7853982"},
      {"ASIN(.5) radians", F(0.5f) + O(op::kArcSin), " .5235988"},
      {"ACOS(.5) radians", F(0.5f) + O(op::kArcCos), " 1.0471976"},
      {"literal single", F(2.5f), " 2.5"},
      {"literal double", D(1.23456789), " 1.2345679"},
      {"text alone", S("red"), "red"},
      {"the unknown literal", kUnk, "?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.code + kEnd), c.result) << c.what;
    // The pending error is not cleared between these cases, so an error in one of them also fails
    // the ones after it; look at the first failure reported.
    EXPECT_EQ(p.shell.pending_error, 0) << c.what;
    // A leftover entry would use up room that outer evaluations share, so each run has to give
    // back what it pushed.
    EXPECT_EQ(p.eval.top, 0) << c.what;
  }
}

TEST_F(EvaluatorTest, FactorialRoundsHalvesToEven) {
  // The operand is rounded before its sign is tested: -.4 becomes 0 and gives 1, while -1 is
  // refused with message 47 in the failure table.
  const Case cases[] = {
      {"0!", I(0), " 1"},
      {"1!", I(1), " 1"},
      {"5!", I(5), " 120"},
      {"5.5! is 6!", F(5.5f), " 720"},
      {"4.5! is 4!", F(4.5f), " 24"},
      {"-.4! is 0!", F(-0.4f), " 1"},
      {"10!", I(10), " 3628800"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.code + O(op::kFactorial) + kEnd), c.result) << c.what;
    EXPECT_EQ(p.shell.pending_error, 0) << c.what;
  }
}

TEST_F(EvaluatorTest, DegreesUseTheProgramsConstant) {
  // A setting 1 of 1 switches the trigonometric functions from radians to degrees.
  SetSettingValue(p.msg, 1, " 1");
  // Seven decimals are few enough here: the degree constant shifts the sine of 30 by about 1.6E-8,
  // which rounding removes.
  const Case at7[] = {
      {"SIN(30)", I(30) + O(op::kSin), " .5"},
      {"COS(60)", I(60) + O(op::kCos), " .5"},
  };
  for (const Case& c : at7) EXPECT_EQ(Eval(c.code + kEnd), c.result) << c.what;
  // Inverse functions multiply by the constant, so the error grows with the angle: ATN(1) comes to
  // about 45.0000016, which is 45 at four decimals but not at seven.
  SetSettingValue(p.msg, 3, " 4");
  const Case at4[] = {
      {"ATN(1)", I(1) + O(op::kArcTan), " 45"},
      {"TAN(45)", I(45) + O(op::kTan), " 1"},
      {"ASIN(.5)", F(0.5f) + O(op::kArcSin), " 30"},
      {"ACOS(.5)", F(0.5f) + O(op::kArcCos), " 60"},
  };
  for (const Case& c : at4) EXPECT_EQ(Eval(c.code + kEnd), c.result) << c.what;
  // The constant differs from 180/pi in the seventh digit, and it shows.
  SetSettingValue(p.msg, 3, " 12");
  EXPECT_NE(Eval(I(1) + O(op::kArcTan) + kEnd), " 45");
}

// The principal values over the whole range, the ends and the negative
// half included, where the arctangent forms divided by zero or lost the sign.
class EvaluatorInverseTrig : public EvaluatorTest {};

TEST_F(EvaluatorInverseTrig, PrincipalValuesInRadians) {
  // ASIN runs from -pi/2 to pi/2 and ACOS from 0 to pi, so a negative argument of ACOS has to land
  // in the upper half: ACOS(-.5) is pi - 1.0471976 = 2.0943951.
  const Case cases[] = {
      {"ASIN(1)", I(1) + O(op::kArcSin), " 1.5707963"},
      {"ASIN(-1)", I(-1) + O(op::kArcSin), "-1.5707963"},
      {"ASIN(0)", I(0) + O(op::kArcSin), " 0"},
      {"ASIN(-.5)", F(-0.5f) + O(op::kArcSin), "-.5235988"},
      {"ACOS(0)", I(0) + O(op::kArcCos), " 1.5707963"},
      {"ACOS(1)", I(1) + O(op::kArcCos), " 0"},
      {"ACOS(-1)", I(-1) + O(op::kArcCos), " 3.1415927"},
      {"ACOS(-.5)", F(-0.5f) + O(op::kArcCos), " 2.0943951"},
      {"ACOS(-.99)", D(-0.99) + O(op::kArcCos), " 3.0000532"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.code + kEnd), c.result) << c.what;
    EXPECT_EQ(p.shell.pending_error, 0) << c.what;
  }
}

TEST_F(EvaluatorInverseTrig, PrincipalValuesInDegrees) {
  SetSettingValue(p.msg, 1, " 1");
  // Four decimals hide the difference between the program's constant and 180/pi, so that the
  // expected angles can be whole numbers.
  SetSettingValue(p.msg, 3, " 4");
  const Case cases[] = {
      {"ASIN(1)", I(1) + O(op::kArcSin), " 90"},
      {"ASIN(-1)", I(-1) + O(op::kArcSin), "-90"},
      {"ASIN(-.5)", F(-0.5f) + O(op::kArcSin), "-30"},
      {"ACOS(0)", I(0) + O(op::kArcCos), " 90"},
      {"ACOS(-.5)", F(-0.5f) + O(op::kArcCos), " 120"},
      {"ACOS(-1)", I(-1) + O(op::kArcCos), " 180"},
      {"ACOS(1)", I(1) + O(op::kArcCos), " 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.code + kEnd), c.result) << c.what;
    EXPECT_EQ(p.shell.pending_error, 0) << c.what;
  }
  // Converted with the program's degree constant, like the other functions.
  SetSettingValue(p.msg, 3, " 12");
  // The expected text is built by the same steps, multiplying, rounding to 12 decimals and
  // formatting, because the result is about 180.0000065 and not 180.
  EXPECT_EQ(Eval(I(-1) + O(op::kArcCos) + kEnd),
            NumberText(RoundToDecimals(std::acos(-1.0) * 57.2957815847, 12)));
}

TEST_F(EvaluatorInverseTrig, ArgumentsOutsideTheRangeAreAnIllegalCall) {
  // There is no tolerance at the ends of the range: even 1.000000000000001, only a few steps of a
  // double above 1, has to be refused and not pulled back to 1.
  const Case cases[] = {
      {"ASIN(2)", I(2) + O(op::kArcSin), ""},
      {"ASIN(-1.0000001)", D(-1.0000001) + O(op::kArcSin), ""},
      {"ASIN(1.000000000000001)", D(1.000000000000001) + O(op::kArcSin), ""},
      {"ACOS(-2)", I(-2) + O(op::kArcCos), ""},
      {"ACOS(1.5)", F(1.5f) + O(op::kArcCos), ""},
      {"ACOS(1E300)", D(1e300) + O(op::kArcCos), ""},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that the check below proves an error raised by this case and not
    // one left by the case before.
    p.shell.pending_error = 0;
    EXPECT_EQ(Eval(c.code + kEnd), c.result) << c.what;
    EXPECT_NE(p.shell.pending_error, 0) << c.what;
    // The harness shows message n as "M" and its number on row 25, so the first three characters
    // tell which message appeared.
    EXPECT_EQ(h.Row(25).substr(0, 3), "M47") << c.what;
    EXPECT_EQ(p.eval.top, 0) << c.what;
  }
}

TEST_F(EvaluatorTest, ResultsAreRoundedToSetting3Decimals) {
  AddValue(p, kPi, " 3.14159265");
  const struct {
    const char* decimals;
    const char* result;
  } cases[] = {{" 7", " 3.1415927"},   {" 2", " 3.14"},       {" 0", " 3"},
               {" 13", " 3.14159265"}, {"-1", " 3.14159265"}, {" 12", " 3.14159265"}};
  // Two and zero decimals shorten the value, and both 13 and -1 leave it as it is. Twelve does
  // round, but the value has only eight decimals, so nothing changes.
  for (const auto& c : cases) {
    SetSettingValue(p.msg, 3, c.decimals);
    EXPECT_EQ(Eval(Obj(kPi) + kEnd), c.result) << c.decimals;
  }
}

TEST_F(EvaluatorTest, IntermediateResultsReadBackFromTheirText) {
  SetSettingValue(p.msg, 3, "-1");  // no rounding at the end
  // With the final rounding off, the binary value of a single would show: 0.1f is about
  // .1000000015, and ten times that is 1.000000015 and not 1.
  const Case cases[] = {
      // 1/7 lives on as " .1428571428571429", which times 7 is not 1.
      {"1/7*7", I(1) + I(7) + O(op::kDivide) + I(7) + O(op::kMultiply), " .9999999999999996"},
      // The single literal .1 is the text " .1", not the float's binary value.
      {".1*10", F(0.1f) + I(10) + O(op::kMultiply), " 1"},
      {".5*.5 stays exact", F(0.5f) + F(0.5f) + O(op::kMultiply), " .25"},
      {"-0 is 0", I(0) + O(op::kNegate), " 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.code + kEnd), c.result) << c.what;
}

TEST_F(EvaluatorTest, EqualityComparesTextsExactly) {
  AddValue(p, kX, " 2");
  // The stored " 2" equals the literal 2 because both have the same text. Comparing a number with
  // a text is simply false, not the type error, message 48, that arithmetic on a text raises.
  const Case cases[] = {
      {"2=2", I(2) + I(2) + O(op::kEqual), " 1"},
      {"2<>2", I(2) + I(2) + O(op::kNotEqual), " 0"},
      {"'red='red", S("red") + S("red") + O(op::kEqual), " 1"},
      {"'red<>'blue", S("red") + S("blue") + O(op::kNotEqual), " 1"},
      {"x=2 on number texts", Obj(kX) + I(2) + O(op::kEqual), " 1"},
      {"x=2.5", Obj(kX) + F(2.5f) + O(op::kEqual), " 0"},
      // A setting compares without its padding: flag=1 holds.
      {"setting 2 = 1", Set(2) + I(1) + O(op::kEqual), " 1"},
      {"number = text is false", I(2) + S("red") + O(op::kEqual), " 0"},
      {"text <> number is true", S("red") + I(2) + O(op::kNotEqual), " 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.code + kEnd), c.result) << c.what;
    EXPECT_EQ(p.eval.top, 0) << c.what;
  }
  // A mixed comparison still gives a value that later operators can use.
  EXPECT_EQ(Eval(I(2) + S("red") + O(op::kEqual) + I(5) + O(op::kAdd) + kEnd), " 5");
}

TEST_F(EvaluatorTest, MultiValuedObjectEqualsEachOfItsValues) {
  // The value of x is added between the two of colour, so colour's chain runs from record 1 to
  // record 3 and a search that merely went on to the next record would be wrong.
  AddValue(p, kColour, "red");
  AddValue(p, kX, " 1");
  AddValue(p, kColour, "blue");
  const Case cases[] = {
      {"colour='blue", Obj(kColour) + S("blue") + O(op::kEqual), " 1"},
      {"colour='red", Obj(kColour) + S("red") + O(op::kEqual), " 1"},
      {"colour='green", Obj(kColour) + S("green") + O(op::kEqual), " 0"},
      {"colour<>'blue", Obj(kColour) + S("blue") + O(op::kNotEqual), " 0"},
      // Only a reference on the left looks through the chain.
      {"'blue=colour", S("blue") + Obj(kColour) + O(op::kEqual), " 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.code + kEnd), c.result) << c.what;

  // The result is the position in the chain counted from 1, and 0 when the value is not listed.
  // Letter case and trailing blanks do not count, so "BLUE  " finds the second value. Asking for
  // "?" on an object without values gives -1.
  EXPECT_EQ(HasListedValue(p, kColour, "red"), 1);
  EXPECT_EQ(HasListedValue(p, kColour, "BLUE  "), 2);
  EXPECT_EQ(HasListedValue(p, kColour, "green"), 0);
  EXPECT_EQ(HasListedValue(p, kU, "?"), -1);
  EXPECT_EQ(HasListedValue(p, kU, "x"), 0);
}

TEST_F(EvaluatorTest, JoinTrimsBothTexts) {
  SetSettingValue(p.msg, 10, "");
  // Trimming takes off the leading blank of a number: " 5" and " 6" join to "56", which the end of
  // the evaluation reads as a number and writes as " 56".
  const Case cases[] = {
      {"'ab++'cd", S("ab") + S("cd") + O(op::kJoin), "abcd"},
      {"5++6 reads as a number", I(5) + I(6) + O(op::kJoin), " 56"},
      {"'x ++ setting 2", S("x") + Set(2) + O(op::kJoin), "x1"},
      // A joined text that starts with a digit is read as a number at the end.
      {"setting 2 ++ 'x", Set(2) + S("x") + O(op::kJoin), " 1"},
      // Two blank texts join to the empty text, which reads as 0.
      {"blank ++ blank", Set(10) + Set(10) + O(op::kJoin), " 0"},
      {"blank ++ 'x", Set(10) + S("x") + O(op::kJoin), "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.code + kEnd), c.result) << c.what;
}

// --- objects, unknown and undetermined --------------------------------------

TEST_F(EvaluatorTest, WithoutAnEngineObjectsAnswerFromTheTrail) {
  // Engine() is not called, so there is no value provider: a has its value in the trail, and b,
  // which has none, is unknown instead of an error.
  AddValue(p, kA, " 4");
  EXPECT_EQ(Eval(Obj(kA) + I(1) + O(op::kAdd) + kEnd), " 5");
  EXPECT_EQ(Eval(Obj(kB) + I(1) + O(op::kAdd) + kEnd), "?");
  EXPECT_EQ(Eval(Obj(0) + kEnd), "?");  // a name that was never an object
}

TEST_F(EvaluatorTest, UnknownOperandMakesTheResultUnknown) {
  TableValues& e = Engine();
  e.found[kB] = " 3";
  // An unknown operand makes the whole result "?" whatever stands beside it, except under KNOWN,
  // which turns it into 0 so that the calculation goes on: KNOWN(u)+1 is 0+1 = 1. True is -1 here,
  // whereas comparisons give 1.
  const Case cases[] = {
      {"u+1", Obj(kU) + I(1) + O(op::kAdd), "?"},
      {"1+u", I(1) + Obj(kU) + O(op::kAdd), "?"},
      {"-u", Obj(kU) + O(op::kNegate), "?"},
      {"u='red", Obj(kU) + S("red") + O(op::kEqual), "?"},
      {"u++'x", Obj(kU) + S("x") + O(op::kJoin), "?"},
      {"MAX(?,1)", kUnk + I(1) + O(op::kMax), "?"},
      {"KNOWN(u)", Obj(kU) + O(op::kKnown), " 0"},
      {"KNOWN(b)", Obj(kB) + O(op::kKnown), "-1"},
      {"KNOWN(u)+1 goes on", Obj(kU) + O(op::kKnown) + I(1) + O(op::kAdd), " 1"},
      {"KNOWN('red)", S("red") + O(op::kKnown), "-1"},
      {"KNOWN(z) undetermined", Obj(kZ) + O(op::kKnown) + I(2) + O(op::kMultiply), " 0"},
  };
  // Setting z only now is early enough, because the cases hold code bytes and the value is looked
  // up when they run.
  e.found[kZ] = "??";
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.code + kEnd), c.result) << c.what;
    EXPECT_EQ(p.eval.top, 0) << c.what;
  }
}

TEST_F(EvaluatorTest, UndeterminedOperandLooksOnForAReference) {
  TableValues& e = Engine();
  e.found[kZ] = "??";
  e.found[kB] = " 3";
  // Stands for a determination that fails: it shows message 49 and returns an empty text.
  e.actions[kA] = [this] {
    ShowMessage(p, 49, "a");
    return std::string();
  };
  const Case cases[] = {
      {"(z+1)*u gives the later unknown", Obj(kZ) + I(1) + O(op::kAdd) + Obj(kU) + O(op::kMultiply),
       "?"},
      {"(z+1)*b stays undetermined", Obj(kZ) + I(1) + O(op::kAdd) + Obj(kB) + O(op::kMultiply),
       "??"},
      {"z alone", Obj(kZ), "??"},
      {"skips literals of every size",
       Obj(kZ) + I(1) + O(op::kAdd) + S("abc") + F(1.5f) + D(1e100) + Set(3) + Obj(kU) +
           O(op::kAdd),
       "?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.code + kEnd), c.result) << c.what;
    EXPECT_EQ(p.eval.top, 0) << c.what;
  }
  // A later reference whose determination fails ends it with the error.
  EXPECT_EQ(Eval(Obj(kZ) + I(1) + O(op::kAdd) + Obj(kA) + O(op::kAdd) + kEnd), "");
  EXPECT_EQ(p.shell.pending_error, 49);
}

TEST_F(EvaluatorTest, ValueTypesFollowTheOperandKinds) {
  TableValues& e = Engine();
  e.found[kA] = " 2";
  e.found[kB] = "red";
  e.found[kX] = " 7";
  // Each pair is an object and its type, 2 for numeric and 3 for text, in the order of the calls.
  // In a comparison only the left object gets a type, taken from the right side's value: a=x makes
  // a numeric because x is 7.
  const struct {
    const char* what;
    std::string code;
    std::vector<std::pair<int, int>> types;
  } cases[] = {
      {"a+1 numeric", Obj(kA) + I(1) + O(op::kAdd), {{kA, 2}}},
      {"1+a numeric", I(1) + Obj(kA) + O(op::kAdd), {{kA, 2}}},
      {"b='red text", Obj(kB) + S("red") + O(op::kEqual), {{kB, 3}}},
      {"a=5 numeric", Obj(kA) + I(5) + O(op::kEqual), {{kA, 2}}},
      {"a=x: left by the right's value", Obj(kA) + Obj(kX) + O(op::kEqual), {{kA, 2}}},
      {"'red=b: right is not typed", S("red") + Obj(kB) + O(op::kEqual), {}},
      {"b++'x: text takes no type", Obj(kB) + S("x") + O(op::kJoin), {}},
      {"KNOWN(a): none", Obj(kA) + O(op::kKnown), {}},
  };
  for (const auto& c : cases) {
    e.types.clear();
    Eval(c.code + kEnd);
    EXPECT_EQ(e.types, c.types) << c.what;
  }
}

TEST_F(EvaluatorTest, InferredNeverAsks) {
  TableValues& e = Engine();
  e.found[kA] = " 1";
  EXPECT_EQ(Eval(Obj(kA) + O(op::kInferred) + kEnd), "-1");
  ASSERT_EQ(e.asking_seen.size(), 1u);
  // The flag was 0 during the determination, so the engine could see that it must not ask the
  // user.
  EXPECT_EQ(e.asking_seen[0], 0);
  EXPECT_EQ(e.asking, -1);  // restored
  // KNOWN leaves the flag alone; b has no value here, but only the flag seen during the call is
  // tested.
  Eval(Obj(kB) + O(op::kKnown) + kEnd);
  EXPECT_EQ(e.asking_seen.back(), -1);
}

TEST_F(EvaluatorTest, ValueOfNamesAnObjectByItsText) {
  TableValues& e = Engine();
  AddValue(p, kColour, "red");
  AddValue(p, kRed, " 5");
  e.found[kZ] = "??";
  // The operand's text is used as an object's name. For a plain reference that takes two steps:
  // colour has the value "red", and the object red has the value 5, so adding 1 gives 6. A text
  // that names no object gives unknown and not an error.
  const Case cases[] = {
      {"VALUEOF('colour)", S("colour") + O(op::kValueOf), "red"},
      {"VALUEOF(colour) is red's value", Obj(kColour) + O(op::kValueOf), " 5"},
      {"VALUEOF(colour)+1", Obj(kColour) + O(op::kValueOf) + I(1) + O(op::kAdd), " 6"},
      {"VALUEOF of no object is unknown", S("nothing") + O(op::kValueOf), "?"},
      {"VALUEOF of a number", I(3) + O(op::kValueOf), "?"},
      {"VALUEOF('z)", S("z") + O(op::kValueOf), "??"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.code + kEnd), c.result) << c.what;
    EXPECT_EQ(p.eval.top, 0) << c.what;
  }
}

TEST_F(EvaluatorTest, ComputedSettings) {
  TableValues& e = Engine();
  SetSettingValue(p.msg, 9, " 2.5");
  // Setting 16 is worked out on reading: the evaluator calls PropagatePendingValues with setting 9
  // as the mode, here 2.5 rounded to 2, and turns its answer into -1 or 0.
  e.propagate_result = true;
  EXPECT_EQ(Eval(Set(16) + kEnd), "-1");
  EXPECT_EQ(e.propagate_modes, std::vector<int>{2});  // halves to even
  e.propagate_result = false;
  EXPECT_EQ(Eval(Set(16) + kEnd), " 0");

  EXPECT_EQ(Eval(Set(17) + S("x") + O(op::kJoin) + kEnd), "x");  // no goal object
  p.kb.goal_object = kColour;
  // The name is stored in small letters and comes back in capitals.
  EXPECT_EQ(Eval(Set(17) + kEnd), "COLOUR");

  // Setting 18 is the opposite of the asking flag: 0 while asking is allowed, 1 while it is not.
  e.asking = -1;
  EXPECT_EQ(Eval(Set(18) + kEnd), " 0");
  e.asking = 0;
  EXPECT_EQ(Eval(Set(18) + kEnd), " 1");

  e.save_points = 3;
  EXPECT_EQ(Eval(Set(19) + kEnd), " 3");

  // An ordinary setting for contrast: its text comes straight from the table.
  SetSettingValue(p.msg, 13, "yes");
  EXPECT_EQ(Eval(Set(13) + kEnd), "yes");
}

TEST_F(EvaluatorTest, WatchedObjectEndsTheEvaluation) {
  TableValues& e = Engine();
  // The cell's last field names the watched object; passing cell 5 to Eval makes w the object
  // whose value ends the run.
  p.kb.cells[5] = CodeCell{0, 2, kW};
  // Determining a assigns w on the way, as a nested definition would.
  e.actions[kA] = [this] {
    AddValue(p, kW, "done");
    return std::string(" 1");
  };
  // The 9 is pushed and a is determined, which gives w a value. The evaluator then fetches w
  // through the provider and returns "done" without adding anything, and the 9 must still be taken
  // off the stack.
  EXPECT_EQ(Eval(I(9) + Obj(kA) + O(op::kAdd) + Obj(kB) + O(op::kAdd) + kEnd, 5), "done");
  EXPECT_EQ(e.determined, (std::vector<int>{kA, kW}));  // b was never needed
  EXPECT_EQ(p.eval.top, 0);

  // Already valued: the first instruction is the last.
  e.determined.clear();
  // This time b is not even determined, since w has its value before the run starts.
  EXPECT_EQ(Eval(Obj(kB) + I(1) + O(op::kAdd) + kEnd, 5), "done");
  EXPECT_EQ(e.determined, std::vector<int>{kW});
}

// Code that is one object skips the interpreter; it must give what the
// interpreter gives: the value, numbers rounded and written anew, the
// watched object's value, the messages, the determinations and the stack.
TEST_F(EvaluatorTest, OneObjectGivesWhatTheInterpreterGives) {
  TableValues& e = Engine();
  // Stored in slot 9 because Evaluate(p, 8, 5) runs the slot after the source's slot.
  StoreText(p.kb, 9, Obj(kA) + kEnd);
  p.kb.cells[5] = CodeCell{0, 2, kW};
  const struct {
    const char* what;
    std::string value;  // a's value, when determined
    bool watched;       // w has a value already
    bool full;          // the stack full
  } cases[] = {
      {"true", " 1", false, false},     {"false", " 0", false, false},
      {"a truth value", "0.5", false, false}, {"rounded", "2.123456789", false, false},
      {"written anew", "007", false, false},  {"minus zero", "-0", false, false},
      {"unknown", "?", false, false},   {"undetermined", "??", false, false},
      {"a text", "red", false, false},  {"empty", "", false, false},
      {"too large", "1E400", false, false}, {"watched", " 1", true, false},
      {"stack full", " 1", false, true},
  };
  for (const auto& c : cases) {
    struct Seen {
      std::string result;
      int error;
      std::vector<int> determined;
      std::vector<std::pair<int, int>> types;
      int top;
    } seen[2];
    for (int way = 0; way < 2; ++way) {
      // The first pass uses the shortcut for code that is a single reference, the second forces
      // the interpreter. A change to either path has to keep both in step.
      p.eval.lone_references = way == 0;
      p.shell.pending_error = 0;
      // Both passes must start from the same trail, so the values are dropped and the watched one
      // is added again if the case wants it.
      p.kb.value_count = 0;
      std::fill(p.kb.value_head.begin(), p.kb.value_head.end(), int16_t{0});
      if (c.watched) AddValue(p, kW, "done");
      e.found[kA] = c.value;
      e.determined.clear();
      e.types.clear();
      // A full stack leaves no room for even one entry, so the shortcut has to behave as if it
      // pushed one although it may not need to.
      p.eval.top = c.full ? EvalState::kCapacity : 0;
      seen[way].result = Evaluate(p, 8, 5);
      seen[way].error = p.shell.pending_error;
      seen[way].determined = e.determined;
      seen[way].types = e.types;
      seen[way].top = p.eval.top;
    }
    // Puts the shortcut back on and empties the stack that the case may have filled, before the
    // next case runs.
    p.eval.lone_references = true;
    p.eval.top = 0;
    // Only agreement is tested, not what the result is, so a mistake that both paths share would
    // not show up here.
    EXPECT_EQ(seen[0].result, seen[1].result) << c.what;
    EXPECT_EQ(seen[0].error, seen[1].error) << c.what;
    EXPECT_EQ(seen[0].determined, seen[1].determined) << c.what;
    EXPECT_EQ(seen[0].types, seen[1].types) << c.what;
    EXPECT_EQ(seen[0].top, seen[1].top) << c.what;
  }
}

TEST_F(EvaluatorTest, NestedEvaluationsShareTheStack) {
  TableValues& e = Engine();
  // b's "definition" evaluates 10*3 on the same stack.
  e.actions[kB] = [this] {
    // Three entries are in use: 100, 7 and the one already taken for b, whose value is still being
    // determined. The nested run works above them and has to return to exactly this depth.
    EXPECT_EQ(p.eval.top, 3);
    std::string v = EvaluateCode(p, I(10) + I(3) + O(op::kMultiply) + kEnd, 0);
    EXPECT_EQ(p.eval.top, 3);
    return v;
  };
  // The nested run gives 30, so 7+30 = 37 and 100-37 = 63.
  EXPECT_EQ(Eval(I(100) + I(7) + Obj(kB) + O(op::kAdd) + O(op::kSubtract) + kEnd), " 63");
  EXPECT_EQ(p.eval.top, 0);
}

TEST_F(EvaluatorTest, EvaluateRunsTheSlotAfterTheSource) {
  // The source text sits in slot 8 and its code in slot 9. The same rule makes source number -1
  // run slot 0, and a slot past the capacity gives the empty text with message 50.
  StoreText(p.kb, 8, "2+3");
  StoreText(p.kb, 9, I(2) + I(3) + O(op::kAdd) + kEnd);
  EXPECT_EQ(Evaluate(p, 8, 0), " 5");
  StoreText(p.kb, 0, I(6) + I(7) + O(op::kMultiply) + kEnd);
  EXPECT_EQ(Evaluate(p, -1, 0), " 42");
  EXPECT_EQ(Evaluate(p, p.kb.cap.texts + 5, 0), "");  // no such slot
  EXPECT_EQ(p.shell.pending_error, 50);
}

TEST_F(EvaluatorTest, CompiledExpressions) {
  // Needed before compiling, and it also puts the setting values at their defaults, so setting 13
  // has to be written after it or it would be lost.
  LoadEnglishTables(p);
  AddValue(p, kA, " 12");
  AddValue(p, kColour, "red");
  AddValue(p, kColour, "blue");
  SetSettingValue(p.msg, 13, "red");
  // Operators of equal rank group from the left: 10-4-3 is 3 and 2^3^2 is 8^2 = 64. The power
  // binds tighter than the minus sign, so -2^2 is -4. In A/5>2&A<20, with A = 12, 2.4>2 and 12<20
  // each give 1, and 1&1 is 1. An argument left out counts as unknown, and ANSWER reads setting
  // 13.
  const Compiled cases[] = {
      {"2+3*4", " 14"},       {"(2+3)*4", " 20"},
      {"10-4-3", " 3"},       {"2^3^2", " 64"},
      {"-2^2", "-4"},         {"MAX(A,4)-1", " 11"},
      {"A/5>2&A<20", " 1"},   {"COLOUR='BLUE", " 1"},
      {"COLOUR<>'RED", " 0"}, {"KNOWN(U)+1", " 1"},
      {"U*0", "?"},           {"ROUND(A/7,3)", " 1.714"},
      {"'A++'B", "ab"},       {"VALUEOF('COLOUR)", "red"},
      {"MIN(,1)", "?"},       {"ANSWER='RED", " 1"},
      {"ANSWER++'S", "reds"},
  };
  ExpectCompiled(cases);
}

TEST_F(EvaluatorTest, CompiledNumbersComeOutAsPeopleWriteThem) {
  LoadEnglishTables(p);
  AddValue(p, kX, " 123456789");  // as an answer of 123456789 is stored
  // Equality goes by text, so X=123456789 holds only if the literal keeps all nine digits; as a
  // single it would become 123456792. In the same way 2147483647 would become an even number and
  // lose the bit that &1 tests.
  const Compiled cases[] = {
      // Rounded to 7 decimals, written without a binary tail.
      {"2/3", " .6666667"},
      {"1/11", " .0909091"},
      {"5/6", " .8333333"},
      {"10^23", " 1D+23"},
      {"0.1+0.2", " .3"},
      // Literals beyond single precision keep their value.
      {"123456789", " 123456789"},
      {"X=123456789", " 1"},
      {"123456789-123456788", " 1"},
      {"2147483647&1", " 1"},
  };
  ExpectCompiled(cases);
}

// --- failures ---------------------------------------------------------------

TEST_F(EvaluatorTest, FailuresShowTheirMessageAndGiveTheEmptyText) {
  AddValue(p, kB, "red");
  SetSettingValue(p.msg, 6, "-1E400");
  SetSettingValue(p.msg, 6, "-1E400");
  // The message tells the kind of failure: 52 for a division by zero, 0^-1 included, 46 for a
  // number too large, 47 for an argument outside a function's domain, 48 for a text where a number
  // is needed, and 50 for code that cannot be run, such as a missing operand, an invalid opcode or
  // a number beyond the table.
  const struct {
    const char* what;
    std::string code;
    int message;
  } cases[] = {
      {"1/0", I(1) + I(0) + O(op::kDivide), 52},
      {"0/0", I(0) + I(0) + O(op::kDivide), 52},
      {"1\\0", I(1) + I(0) + O(op::kIntegerDivide), 52},
      {"MOD(1,0)", I(1) + I(0) + O(op::kMod), 52},
      {"0^-1", I(0) + I(-1) + O(op::kPower), 52},
      {"10^400", I(10) + I(400) + O(op::kPower), 46},
      {"EXP(1000)", I(1000) + O(op::kExp), 46},
      {"1E308*10", D(1e308) + I(10) + O(op::kMultiply), 46},
      {"-1E308*10", D(-1e308) + I(10) + O(op::kMultiply), 46},
      {"171!", I(171) + O(op::kFactorial), 46},
      {"-1!", I(-1) + O(op::kFactorial), 47},
      {"LN(0)", I(0) + O(op::kLn), 47},
      {"LOG(-1)", I(-1) + O(op::kLog10), 47},
      {"SQR(-4)", I(-4) + O(op::kSqrt), 47},
      {"(-8)^(1/3)", I(-8) + F(1.0f / 3) + O(op::kPower), 47},
      {"ASIN(2)", I(2) + O(op::kArcSin), 47},
      {"1E10 & 1", D(1e10) + I(1) + O(op::kBitAnd), 46},
      // A literal that overflowed, in code compiled before it was refused.
      {"1E400", D(std::numeric_limits<double>::infinity()), 46},
      {"-1E400", D(-std::numeric_limits<double>::infinity()), 46},
      {"a setting that reads as an infinity", Set(6), 46},
      // A literal that overflowed, in code compiled before it was refused.
      {"1E400", D(std::numeric_limits<double>::infinity()), 46},
      {"-1E400", D(-std::numeric_limits<double>::infinity()), 46},
      {"a setting that reads as an infinity", Set(6), 46},
      {"'red+1", S("red") + I(1) + O(op::kAdd), 48},
      {"b+1, b is text", Obj(kB) + I(1) + O(op::kAdd), 48},
      {"-'red", S("red") + O(op::kNegate), 48},
      {"one operand for +", I(1) + O(op::kAdd), 50},
      {"nothing for the end", std::string(), 50},
      {"nothing for KNOWN", O(op::kKnown), 50},
      {"opcode 0", I(1) + B(0), 50},
      {"opcode 39", I(1) + B(op::kOpenBracket), 50},
      {"opcode 48", I(1) + B(48), 50},
      {"setting 20", Set(20), 50},
      {"object beyond the table", Obj(p.kb.cap.objects + 1), 50},
  };
  for (const auto& c : cases) {
    p.shell.pending_error = 0;
    EXPECT_EQ(Eval(c.code + kEnd), "") << c.what;
    // The error variable is only tested for being set; which message it was is read from the
    // screen in the next check.
    EXPECT_NE(p.shell.pending_error, 0) << c.what;
    EXPECT_EQ(h.Row(25).substr(0, 3), "M" + std::to_string(c.message)) << c.what;
    EXPECT_EQ(p.eval.top, 0) << c.what;
  }
}

TEST_F(EvaluatorTest, DamagedCodeEndsInMessage50) {
  // These run without an added end instruction, since the point is code that stops in the middle.
  // Each operand has to be checked against the end of the code before it is read.
  const std::string cases[] = {
      I(1),                          // no end instruction
      B(op::kInt16) + B(1),          // operand cut short
      B(op::kDouble) + B(0) + B(0),  // operand cut short
      B(op::kString) + B(5) + "ab",  // text cut short
      B(op::kString),                // no length byte
  };
  // With z undetermined, the second run of each case goes through the same bytes by skipping, a
  // separate path that needs the same length checks.
  Engine().found[kZ] = "??";
  for (const std::string& code : cases) {
    p.shell.pending_error = 0;
    EXPECT_EQ(Eval(code), "");
    EXPECT_EQ(p.shell.pending_error, 50);
    EXPECT_EQ(p.eval.top, 0);
    // The same code met while skipping after an undetermined operand.
    p.shell.pending_error = 0;
    EXPECT_EQ(Eval(Obj(kZ) + O(op::kNegate) + code), "");
    EXPECT_EQ(p.shell.pending_error, 50);
  }
  p.shell.pending_error = 0;
  // An infinite single counts as damaged code, message 50, whereas the failure table expects an
  // infinite double to be an overflow, message 46.
  EXPECT_EQ(Eval(F(std::numeric_limits<float>::infinity()) + kEnd), "");
  EXPECT_EQ(p.shell.pending_error, 50);
}

// Code from a damaged file: whatever the bytes, the run ends, in bounds, with
// the stack back at its base.
TEST_F(EvaluatorTest, ArbitraryBytesNeverRunAway) {
  AddValue(p, kA, " 3");
  AddValue(p, kB, "red");
  // A fixed seed makes each test run produce the same code, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    // The multiplication wraps at 32 bits by design of the unsigned type, and bits 16 to 30 give a
    // number from 0 to 32767. The first one is 21468, which is divisible by 12, so the first run
    // ends up with no instructions at all.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0x7fff);
  };
  for (int run = 0; run < 3000; ++run) {
    // Instructions with well-formed operands mostly, so that runs get far;
    // now and then a stray byte or a cut.
    std::string code;
    // The length is tested before an instruction is added, so the last one may go past 80 bytes; a
    // 1 in 12 chance ends most runs sooner.
    while (code.size() < 80 && next() % 12 != 0) {
      // One time in eight the opcode is a random byte from 0 to 255, otherwise a number from 1 to
      // 47.
      const int opcode = next() % 8 == 0 ? next() % 256 : 1 + next() % 47;
      switch (opcode) {
        case op::kObject:
          // Numbers run from 0 to 11 while the objects run from 1 to 10, so both ends also produce
          // references to no object of the list.
          code += Obj(next() % 12);
          break;
        case op::kSetting:
          // Again one past either end: 0 and 20 lie outside the settings 1 to 19.
          code += Set(next() % 21);
          break;
        case op::kInt16:
          code += I(next() % 7 - 2);
          break;
        case op::kSingle:
          code += F(static_cast<float>(next() % 9) / 4);
          break;
        case op::kDouble:
          // The large value is there so that a product of two overflows and the error paths are
          // reached too.
          code += D(next() % 2 ? 1e300 : 0.1);
          break;
        case op::kString:
          code += S(std::string(static_cast<size_t>(next() % 3), 'a'));
          break;
        default:
          code += B(opcode);
      }
    }
    // About one run in four lacks the end instruction and has to stop at the end of the bytes.
    if (next() % 4 != 0) code += kEnd;
    p.shell.pending_error = 0;
    const std::string result = Eval(code);
    EXPECT_EQ(p.eval.top, 0);
    // The result depends on the bytes, so only a rule is tested: an empty result must come with a
    // pending error.
    if (result.empty()) {
      EXPECT_NE(p.shell.pending_error, 0);
    }
  }
}

TEST_F(EvaluatorTest, MessagesNameTheGoalLine) {
  TableValues& e = Engine();
  e.goal_line = "X = Y / 0";
  EXPECT_EQ(CurrentGoalLine(p), "X = Y / 0");
  // Messages 113 and 72 supply the words around the message and the goal line; the underscores
  // come out as blanks.
  test::SetMessage(p, 113, "Error");
  test::SetMessage(p, 72, "_in_");
  Eval(I(1) + I(0) + O(op::kDivide) + kEnd);
  EXPECT_EQ(h.Row(2), "Error: M52 in X = Y / 0");
  // With a goal line the message appears on row 2 instead of row 25, and the pending error is 11
  // and not the 52 of the message itself.
  EXPECT_EQ(p.shell.pending_error, 11);
}

TEST_F(EvaluatorTest, AnErrorInADeterminationStopsTheEvaluation) {
  TableValues& e = Engine();
  e.actions[kA] = [this] {
    ShowMessage(p, 45, "");
    return std::string();
  };
  // The addition must not run on the empty text, since that could replace error 45 by another one.
  EXPECT_EQ(Eval(Obj(kA) + I(1) + O(op::kAdd) + kEnd), "");
  EXPECT_EQ(p.shell.pending_error, 45);
  EXPECT_EQ(p.eval.top, 0);
}

TEST_F(EvaluatorTest, StackHoldsFiftyEntries) {
  // Outer evaluations hold 45 entries; this one may push five more.
  for (int i = 1; i <= 45; ++i) p.eval.entries[static_cast<size_t>(i)].text.Assign(" 1");
  p.eval.top = 45;
  std::string five;
  for (int i = 0; i < 5; ++i) five += I(i + 1);
  const std::string adds = O(op::kAdd) + O(op::kAdd) + O(op::kAdd) + O(op::kAdd);
  // Five pushes on top of 45 fill the stack to exactly 50, and the four additions give 1+2+3+4+5 =
  // 15. The depth then returns to 45, the base of this run, and not to 0.
  EXPECT_EQ(Eval(five + adds + kEnd), " 15");
  EXPECT_EQ(p.eval.top, 45);

  // The sixth push would be entry 51, so the run ends with message 44 before any addition, and the
  // entries below the base stay as they were.
  EXPECT_EQ(Eval(five + I(6) + adds + O(op::kAdd) + kEnd), "");
  EXPECT_EQ(p.shell.pending_error, 44);
  EXPECT_EQ(h.Row(25).substr(0, 3), "M44");
  EXPECT_EQ(p.eval.top, 45);
  EXPECT_EQ(p.eval.entries[45].text.view(), " 1");

  // Operators never reach below the base into the caller's entries.
  p.shell.pending_error = 0;
  // There are 45 entries below, but only one belongs to this run, so the addition lacks an operand
  // and must not take " 1" from the caller.
  EXPECT_EQ(Eval(I(2) + O(op::kAdd) + kEnd), "");
  EXPECT_EQ(p.shell.pending_error, 50);
  EXPECT_EQ(p.eval.top, 45);
}

// --- value operations -------------------------------------------------------

TEST_F(EvaluatorTest, TruthValueLogic) {
  // Setting 5 chooses between two kinds of logic: 1 takes the minimum and maximum, 0 the product
  // and a+b-a*b. For .5 and .4 the second kind gives .2 and .9-.2 = .7. A certain 0 decides And,
  // and a certain 1 decides Or, even when a is unknown or undetermined.
  struct Logic {
    const char* a;
    const char* b;
    const char* and_minmax;
    const char* or_minmax;
    const char* and_product;
    const char* or_product;
  } cases[] = {
      {" .5", " .4", " .4", " .5", " .2", " .7"}, {" 1", " 0", " 0", " 1", " 0", " 1"},
      {" .5", " 0", " 0", " .5", " 0", " .5"},    {" .5", " 1", " .5", " 1", " .5", " 1"},
      {"?", " .5", "?", "?", "?", "?"},           {"??", " .5", "??", "??", "??", "??"},
      {"??", " 0", " 0", "??", " 0", "??"},       {"?", " 1", "?", " 1", "?", " 1"},
      {" .5", "?", " 0", " .5", " 0", " .5"},  // a "?" b counts as 0
  };
  for (const Logic& c : cases) {
    SetSettingValue(p.msg, 5, " 1");
    EXPECT_EQ(And(p, c.a, c.b), c.and_minmax) << c.a << "," << c.b;
    EXPECT_EQ(Or(p, c.a, c.b), c.or_minmax) << c.a << "," << c.b;
    SetSettingValue(p.msg, 5, " 0");
    EXPECT_EQ(And(p, c.a, c.b), c.and_product) << c.a << "," << c.b;
    EXPECT_EQ(Or(p, c.a, c.b), c.or_product) << c.a << "," << c.b;
  }
  const struct {
    const char* a;
    const char* b;
    const char* scaled;
  } scale[] = {{" .5", " .5", " .25"},
               {"??", " 0", " 0"},
               {"?", "??", "??"},
               {" .5", "?", "?"},
               {" 0", "?", " 0"}};
  // A zero on either side gives 0 even if the other is open; otherwise undetermined outweighs
  // unknown, and two numbers are multiplied, .5 by .5 giving .25.
  for (const auto& c : scale) EXPECT_EQ(Scale(c.a, c.b), c.scaled) << c.a << "," << c.b;
  EXPECT_EQ(Not(" .25"), " .75");
  EXPECT_EQ(Not(" 1"), " 0");
  EXPECT_EQ(IsValue("?"), 0);
  EXPECT_EQ(IsValue("??"), 0);
  EXPECT_EQ(IsValue(""), -1);
  EXPECT_EQ(IsValue("???"), -1);
  EXPECT_EQ(Minimum(1, 2), 1);
  EXPECT_EQ(Maximum(1, 2), 2);
}

}  // namespace
}  // namespace sag
