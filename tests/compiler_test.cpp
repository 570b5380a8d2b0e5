/*
 * Checks the expression compiler and the statement-line routines built around it against tables of
 * inputs with exact expected results. The fixture loads the English tables and a known set of
 * objects, so record numbers in compiled code can be written out literally. Expression tests go
 * through one helper that clears the pending error, compiles, and returns code, message and
 * position together; a few tests pass the code on to the evaluator or read the message row of the
 * screen. Two randomised tests use fixed seeds to check general rules instead of exact results.
 * Tests that edit the tables rely on each test getting a fresh fixture.
 */
#include "expr/compiler.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "english_tables.h"
#include "expr/evaluator.h"
#include "expr/statement_line.h"
#include "harness.h"
#include "kb/objects.h"
#include "kb/opcodes.h"
#include "kb/tables.h"
#include "ui/message_tables.h"
#include "ui/messages.h"

namespace sag {
namespace {

using test::Harness;

// Takes ints so that operand bytes above 127, such as 0xFF, can be listed beside opcodes without a
// narrowing error; the cast to char keeps the bit pattern.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Shifts the value instead of copying its memory, so the expected bytes come out low byte first on
// a host of either byte order. For 2.5f the bits are 0x40200000, giving 00 00 20 40.
template <class T>
std::string LittleEndian(T bits) {
  std::string s;
  for (size_t i = 0; i < sizeof(T); ++i) s += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return s;
}

// Builds the opcode and four value bytes, without the end byte, so callers can append operators
// first. The "2.5" and "40000" cases spell out the same layout in plain numbers, which would
// expose a changed opcode that this helper would simply follow.
std::string Single(float x) {
  return Bytes({op::kSingle}) + LittleEndian(std::bit_cast<uint32_t>(x));
}
// Same layout as Single, with eight value bytes.
std::string Double(double x) {
  return Bytes({op::kDouble}) + LittleEndian(std::bit_cast<uint64_t>(x));
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Writes bytes in decimal, matching the numbers in the case tables. Iterating as unsigned char
// keeps 0xFF at 255 instead of -1 where char is signed.
std::string Hex(const std::string& code) {
  std::string s;
  for (unsigned char c : code) s += std::to_string(c) + " ";
  return s;
}

// Result of one compile. An empty code string stands for a refusal, since accepted code holds at
// least the end byte.
struct Compiled {
  std::string code;
  int message = 0;   // the pending error number afterwards
  int position = 0;  // the error position, 0 when none was set
};

// A program with the English tables and objects A and B at records 3 and 4
// (records 1 and 2 taken by other names), as in the worked example.
class CompilerTest : public ::testing::Test {
 protected:
  // The order of the names matters: each new name takes the next record, so "a" lands on 3 and "b"
  // on 4. Adding a name ahead of them would shift the operands expected throughout the tests.
  CompilerTest() : p(h.program()) {
    LoadEnglishTables(p);
    for (const char* name : {"first", "second", "a", "b"}) ReferenceObject(p, name);
  }

  // The defaults suit most cases: no objects are created, and "TEST" is the name reported for an
  // error outside any bracket.
  Compiled Compile(std::string_view source, bool create = false, std::string_view outer = "TEST") {
    // Without this reset, a message left by an earlier compile in the same loop would be read as
    // the result of this one.
    p.shell.pending_error = 0;
    Compiled c;
    c.code = CompileExpression(p, source, create, c.position, outer);
    c.message = p.shell.pending_error;
    return c;
  }

  // Must stay declared before p: members are initialised in declaration order, and p is bound to
  // h.program().
  Harness h;
  Program& p;
};

// Operands appear in source order and each operator follows its operands. The "*" (3) is written
// before the "+" (1) because it binds tighter, and 47 ends the code.
TEST_F(CompilerTest, WorkedExample) {
  // P = record 1 ("+"), Q = record 3 ("*"), Q binding tighter.
  const Compiled c = Compile("A+2*B");
  EXPECT_EQ(Hex(c.code), Hex(Bytes({40, 3, 0, 42, 2, 0, 40, 4, 0, 3, 1, 47})));
  EXPECT_EQ(c.message, 0);
}

// Compares whole byte strings, so grouping shows up as operator order. In "A=1|B<>2&A" the
// comparisons 7 and 8 directly follow their operands, then "&" (14) is written after the last A
// and "|" (15) after that.
TEST_F(CompilerTest, CompilesToExpectedCode) {
  struct Case {
    const char* source;
    std::string code;
  };
  // Whole numbers up to 32767 take opcode 42 and two bytes, low byte first: "1D+3" is 1000, or E8
  // 03. A sign after the exponent letter belongs to the number, so "2E+3*A" starts with 2000. A
  // leading minus is a separate operator (38), while a leading plus leaves no code. Strings are
  // 45, a length byte and lower-cased text; an omitted argument is 46.
  const std::vector<Case> cases = {
      {"5", Bytes({42, 5, 0, 47})},
      {"0", Bytes({42, 0, 0, 47})},
      {"32767", Bytes({42, 0xFF, 0x7F, 47})},
      {"32768", Single(32768.0f) + Bytes({47})},
      {"2.5", Bytes({43, 0x00, 0x00, 0x20, 0x40, 47})},
      {"40000", Bytes({43, 0x00, 0x40, 0x1C, 0x47, 47})},
      {".5", Single(0.5f) + Bytes({47})},
      {"1.23456789", Double(1.23456789) + Bytes({47})},
      // Single precision only where its text reads back as the literal:
      // 123456789 would become 123456800, 2147483647 2147484000.
      {"123456789", Double(123456789) + Bytes({47})},
      {"2147483647", Double(2147483647) + Bytes({47})},
      {"1234567.5", Double(1234567.5) + Bytes({47})},
      {"8388904", Single(8388904.0f) + Bytes({47})},
      {"0.1", Single(0.1f) + Bytes({47})},  // its text " .1" is 0.1 again
      {"-.7", Single(0.7f) + Bytes({38, 47})},
      {"1E37", Single(1e37f) + Bytes({47})},
      {"1E-7", Single(1e-7f) + Bytes({47})},
      {"1E-5", Double(1e-5) + Bytes({47})},  // 1E-5 times 1E7 is not integral
      {"1D+3", Bytes({42, 0xE8, 0x03, 47})},
      {"2E+3*A", Bytes({42, 0xD0, 0x07, 40, 3, 0, 3, 47})},
      {"1E38", Double(1e38) + Bytes({47})},
      {"-5", Bytes({42, 5, 0, 38, 47})},
      {"+5", Bytes({42, 5, 0, 47})},
      {"--A", Bytes({40, 3, 0, 38, 38, 47})},
      {"'RED", Bytes({45, 3, 'r', 'e', 'd', 47})},
      {"'red++'Blue", Bytes({45, 3, 'r', 'e', 'd', 45, 4, 'b', 'l', 'u', 'e', 16, 47})},
      {"decimals", Bytes({41, 3, 0, 47})},
      {"DeGrEeS+SavePoints", Bytes({41, 1, 0, 41, 19, 0, 1, 47})},
      {"b", Bytes({40, 4, 0, 47})},
      {"nobody", Bytes({40, 0, 0, 47})},  // unknown names are record 0 when not creating
      {"A  ", Bytes({40, 3, 0, 47})},     // trailing blanks do not count
      // Grouping: equal precedence from the left, brackets, unary minus
      // below "^", comparison below arithmetic, "|" lowest.
      {"8-3-2", Bytes({42, 8, 0, 42, 3, 0, 2, 42, 2, 0, 2, 47})},
      {"8/(4/2)", Bytes({42, 8, 0, 42, 4, 0, 42, 2, 0, 4, 4, 47})},
      {"-2^2", Bytes({42, 2, 0, 42, 2, 0, 6, 38, 47})},
      {"A*-B", Bytes({40, 3, 0, 40, 4, 0, 38, 3, 47})},
      {"A<=-1", Bytes({40, 3, 0, 42, 1, 0, 38, 10, 47})},
      {"A=1|B<>2&A", Bytes({40, 3, 0, 42, 1, 0, 7, 40, 4, 0, 42, 2, 0, 8, 40, 3, 0, 14, 15, 47})},
      {"A+B==2", Bytes({40, 3, 0, 40, 4, 0, 1, 42, 2, 0, 13, 47})},
      // Functions, nested calls, omitted arguments.
      {"INT(A)", Bytes({40, 3, 0, 17, 47})},
      {"min(1,max(2,b))", Bytes({42, 1, 0, 42, 2, 0, 40, 4, 0, 35, 34, 47})},
      {"MAX(,5)", Bytes({46, 42, 5, 0, 35, 47})},
      {"ROUND(A*2,2)+1", Bytes({40, 3, 0, 42, 2, 0, 3, 42, 2, 0, 37, 42, 1, 0, 1, 47})},
      {"-ABS(-A)", Bytes({40, 3, 0, 38, 18, 38, 47})},
      {"((A))", Bytes({40, 3, 0, 47})},
      {"A\\2", Bytes({40, 3, 0, 42, 2, 0, 5, 47})},
  };
  for (const Case& c : cases) {
    const Compiled r = Compile(c.source);
    EXPECT_EQ(Hex(r.code), Hex(c.code)) << c.source;
    EXPECT_EQ(r.message, 0) << c.source;
  }
}

// Positions count from 1, and an error at the end of the text points one past it: "A+" fails at 3
// and "MAX(1,2" at 8. A wrong argument count is reported at the bracket that closes the call, so
// "MAX(1)" fails at 6.
TEST_F(CompilerTest, RefusesWithMessageAndPosition) {
  struct Case {
    const char* source;
    int message;
    int position;
  };
  // A run of operator characters can form one token, so "*+" is refused at the position of its
  // first character. A minus after another operator still works as a sign, as "A*-B" and "A<=-1"
  // in the accepted cases show.
  const std::vector<Case> cases = {
      {"A + 2", 11, 2},
      {"'RED GREEN", 11, 5},  // a blank even inside a string literal
      {" A", 11, 1},
      {"", 21, 1},
      {"A+", 21, 3},
      {"A*+B", 17, 2},  // "*+" is one token, not in the table
      {"A+*B", 17, 2},
      {"A#B", 8, 1},  // not an operator character: part of the name
      {"A@B", 17, 2},
      {"()", 17, 2},
      {"MAX()", 17, 5},
      {"MAX(1,)", 17, 6},
      {"MAX(1,,2)", 17, 6},  // ",," after an argument is one token
      {"MAX(,)", 17, 6},
      {"*A", 17, 1},
      {")", 17, 1},
      {"5%", 2, 1},
      {"1.2.3", 2, 1},
      {".0", 2, 1},
      {"A+1E5.5", 2, 3},
      // Too large for the arithmetic: never stored as an infinity.
      {"1E400", 46, 1},
      {"A*-1D309", 46, 4},
      {"MAX(1,2E999999)", 46, 7},
      {"FOO(1)", 13, 1},
      {"A+SUM(1,2)", 13, 3},
      {"'DECIMALS", 3, 1},
      {"'RED'", 8, 1},
      {"'", 8, 1},
      {"A.B", 8, 1},
      {"A'B", 8, 1},
      {"9A", 2, 1},
      {"MAX(1)", 12, 6},
      {"INT(1,2)", 12, 8},
      {"(1,2)", 12, 5},
      {"1)", 14, 2},
      {"(1", 14, 3},
      {"MAX(1,2", 14, 8},
      {"A,B", 12, 4},
      {",5", 12, 3},
      {",", 21, 2},
      // A closing bracket followed by something that is not an operator.
      {"(A)B", 17, 4},
      {"(A)B+1", 17, 4},
      {"(A)(B)", 17, 4},
      {"INT(A)'X", 17, 7},
      {"(A).5", 17, 4},
  };
  for (const Case& c : cases) {
    const Compiled r = Compile(c.source);
    EXPECT_EQ(r.code, "") << c.source;
    EXPECT_EQ(r.message, c.message) << c.source;
    EXPECT_EQ(r.position, c.position) << c.source;
  }
}

// The name replaces "**" in the message text. Setting short texts here keeps the expected rows
// independent of the English wording. An error inside brackets names the function, or "(" for a
// plain group; outside them it names the outer argument.
TEST_F(CompilerTest, MessageArgumentsNameTheCulprit) {
  test::SetMessage(p, 12, "count **");
  test::SetMessage(p, 13, "function **");
  test::SetMessage(p, 3, "setting **");
  struct Case {
    const char* source;
    const char* outer;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"MAX(1)", "TEST", "M1: count MAX"},
      {"(1,2)", "TEST", "M1: count ("},
      {"1,2", "WEIGHT", "M1: count WEIGHT"},
      {"1,2", "OR NOT TEST", "M1: count OR NOT TES"},  // the outer level keeps 10 characters
      {"fancy(1)", "TEST", "M1: function FANCY"},
      {"'flag", "TEST", "M1: setting FLAG"},
  };
  for (const Case& c : cases) {
    // The result is dropped because the check reads the message from row 25 of the screen.
    Compile(c.source, false, c.outer);
    EXPECT_EQ(h.Row(25), c.line) << c.source;
  }
}

// The limit includes the end byte, so a result of exactly 80 bytes must still be accepted.
TEST_F(CompilerTest, CodeLimitIsEightyBytes) {
  // n names and n - 1 plus signs take 4n bytes with the end byte.
  auto sum = [](int n) {
    std::string s = "A";
    for (int i = 1; i < n; ++i) s += "+A";
    return s;
  };
  // Twenty names take 60 bytes, nineteen plus signs 19 and the end byte 1, which is 80. With 21
  // names the total is 63 + 20 + 1 = 84, and the refusal points at position 1 instead of the name
  // that overflowed.
  EXPECT_EQ(Compile(sum(20)).code.size(), 80u);
  const Compiled r = Compile(sum(21));
  EXPECT_EQ(r.code, "");
  EXPECT_EQ(r.message, 10);
  EXPECT_EQ(r.position, 1);
}

// Pending operators and open brackets share one stack, and the 41st entry is refused at its own
// position.
TEST_F(CompilerTest, OperatorStackHoldsFortyEntries) {
  EXPECT_NE(Compile(std::string(40, '-') + "1").code, "");
  EXPECT_NE(Compile(std::string(40, '(') + "1" + std::string(40, ')')).code, "");

  struct Case {
    std::string source;
    int position;
  };
  // These sources would compile to far fewer than 80 bytes: 41 minus signs and a number need only
  // 3 + 41 + 1 = 45. Message 10 therefore comes from the stack limit here, although the code limit
  // uses the same number.
  const std::vector<Case> cases = {
      {std::string(41, '-') + "1", 41},
      {std::string(41, '(') + "1" + std::string(41, ')'), 41},
      {std::string(20, '(') + std::string(20, '-') + "INT(1)", 41},
      {"1" + std::string(41, '-') + "A", 42},  // one binary minus, 40 unary
  };
  for (const Case& c : cases) {
    const Compiled r = Compile(c.source);
    EXPECT_EQ(r.code, "") << c.source;
    EXPECT_EQ(r.message, 10) << c.source;
    EXPECT_EQ(r.position, c.position) << c.source;
  }
}

// Each mention of a name adds one reference, and letter case does not separate names: "NewOne" and
// "newone" share one new record with a count of 2.
TEST_F(CompilerTest, CreateFlagReferencesObjects) {
  const int a = FindObject(p.kb, "a");
  const int before = p.kb.objects[a].references;
  const Compiled r = Compile("A+NewOne*newone", true);
  const int fresh = FindObject(p.kb, "newone");
  // The fixture fills records 1 to 4, so the first new name must get 5. This is an ASSERT because
  // the number is used as an index below.
  ASSERT_EQ(fresh, 5);
  EXPECT_EQ(Hex(r.code), Hex(Bytes({40, 3, 0, 40, 5, 0, 40, 5, 0, 3, 1, 47})));
  EXPECT_EQ(p.kb.objects[a].references, before + 1);
  EXPECT_EQ(p.kb.objects[fresh].references, 2);

  // Without the flag nothing is created or counted.
  Compile("A+other");
  EXPECT_EQ(p.kb.objects[a].references, before + 1);
  EXPECT_EQ(FindObject(p.kb, "other"), 0);

  // Names before the failing token stay referenced.
  EXPECT_EQ(Compile("early+", true).message, 21);
  // The count is 1 although the compile failed, so a failed compile with the create flag still
  // changes the knowledge base.
  EXPECT_EQ(p.kb.objects[FindObject(p.kb, "early")].references, 1);
}

// With room for two objects, "a" and "b" take both records and C cannot be added. The position is
// that of C, the name that needed the record.
TEST_F(CompilerTest, FullObjectTableFailsTheCompile) {
  Capacities small = p.kb.cap;
  // Only the object limit changes; the other capacities are copied from the current ones.
  small.objects = 2;
  p.kb.Allocate(small);
  ReferenceObject(p, "a");
  ReferenceObject(p, "b");
  const Compiled r = Compile("A+C", true);
  EXPECT_EQ(r.code, "");
  EXPECT_EQ(r.message, 25);
  EXPECT_EQ(r.position, 3);
}

// The table field holds ten characters, so the longer name in the source matches record 33 on
// "VALUEOFOBJ" alone. The record number is also the opcode written, here 33.
TEST_F(CompilerTest, FunctionNamesMatchOnTenCharacters) {
  auto& rec = p.msg.operators[33];
  const std::string name = PadField("VALUEOFOBJ", 10);
  std::copy(name.begin(), name.end(), rec.name.begin());
  BuildLookupStrings(p);
  EXPECT_EQ(Hex(Compile("valueofobjectname('lamp)").code),
            Hex(Bytes({45, 4, 'l', 'a', 'm', 'p', 33, 47})));
}

// Checks that both sides agree on the code, not just that the bytes look right. Numbers that are
// not negative come back with a leading blank, and the omitted argument of "MAX(,5)" makes the
// whole result unknown, "?".
TEST_F(CompilerTest, CompiledCodeRunsInTheEvaluator) {
  struct Case {
    const char* source;
    const char* value;
  };
  const std::vector<Case> cases = {
      {"2+3*4", " 14"},          {"8-3-2", " 3"},        {"-2^2", "-4"},
      {"2.5*2", " 5"},           {"40000/4", " 10000"},  {"1.23456789", " 1.2345679"},
      {"1E-5*1D+5", " 1"},       {"MAX(,5)", "?"},       {"'red++'Sky", "redsky"},
      {"ROUND(7/3,2)", " 2.33"}, {"(1+2)*(3+4)", " 21"},
  };
  for (const Case& c : cases) {
    const Compiled r = Compile(c.source);
    // Stops the test here, so the evaluator is not handed an empty string.
    ASSERT_NE(r.code, "") << c.source;
    EXPECT_EQ(EvaluateCode(p, r.code, 0), c.value) << c.source;
  }
}

// Whatever the text, the compiler either returns well-formed code of at
// most 80 bytes or refuses it with a message and a position in the text.
TEST_F(CompilerTest, ArbitraryTextCompilesOrIsRefused) {
  static constexpr std::string_view kAlphabet = "AB1.5E+-*/\\^()=<>,&|@'% _xM";
  // The fixed seed gives the same sequence on every run, so a failing text can be reproduced.
  std::mt19937 random(12345);
  for (int round = 0; round < 20000; ++round) {
    std::string source;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) source += kAlphabet[random() % kAlphabet.size()];
    // Opens a call in about a quarter of the texts, since random characters would seldom produce a
    // function name followed by a bracket.
    if (random() % 4 == 0) source = "MAX(" + source;
    const Compiled r = Compile(source);
    if (r.code.empty()) {
      EXPECT_NE(r.message, 0) << source;
      EXPECT_GE(r.position, 1) << source;
      // One past the last character is allowed, for errors found at the end of the text.
      EXPECT_LE(r.position, static_cast<int>(source.size()) + 1) << source;
      continue;
    }
    EXPECT_EQ(r.message, 0) << source;
    ASSERT_LE(r.code.size(), 80u) << source;
    // Walks the code one instruction at a time, because operand bytes may have any value and a
    // plain search for the end byte could stop inside one.
    size_t at = 0;
    while (at < r.code.size() && static_cast<uint8_t>(r.code[at]) != op::kEnd) {
      const auto opcode = static_cast<uint8_t>(r.code[at]);
      // An open bracket has an opcode number within this range but must not appear in finished
      // code.
      ASSERT_TRUE(opcode >= op::kAdd && opcode <= op::kUnknown && opcode != op::kOpenBracket)
          << source << ": " << Hex(r.code);
      // A negative operand size means a length byte follows. The string "red" is 45, 3 and three
      // letters, so the step is 1 + 1 + 3 = 5; an integer steps 1 + 2 = 3.
      const int operand = op::OperandBytes(opcode);
      at += 1 + (operand >= 0 ? static_cast<size_t>(operand)
                              : 1 + static_cast<uint8_t>(r.code[at + 1]));
    }
    // Holds only when the end byte is the last byte. If the loop ran off the end without finding
    // one, at + 1 would exceed the size.
    EXPECT_EQ(at + 1, r.code.size()) << source << ": " << Hex(r.code);
  }
}

// The scan skips stop characters before the token and leaves the position on the stop after it, or
// one past the text. In "  abc def" it skips two blanks, takes 3 to 5 and leaves 6. A start beyond
// the text gives an empty token and keeps the position, as from 9 in "a,b".
TEST(CompilerNames, ScanToken) {
  struct Case {
    const char* text;
    const char* stop;
    int from;
    const char* token;
    int to;
  };
  const std::vector<Case> cases = {
      {"  abc def", " ", 1, "abc", 6}, {"abc", " ", 1, "abc", 4}, {"abc", " ", 4, "", 4},
      {",,a,b", ",", 1, "a", 4},       {"a,b", ",", 2, "b", 4},   {"", ",", 1, "", 1},
      {"x=", "=", 1, "x", 2},          {"a,b", ",", 9, "", 9},
  };
  for (const Case& c : cases) {
    int position = c.from;
    EXPECT_EQ(ScanToken(c.text, c.stop, position), c.token) << c.text << " from " << c.from;
    EXPECT_EQ(position, c.to) << c.text << " from " << c.from;
  }
}

// A name needs a letter first, then letters, digits or underscores. Blanks around it are ignored
// but one inside refuses it, as does a byte outside ASCII.
TEST(CompilerNames, IsValidName) {
  for (const char* good : {"a", " Lamp_2 ", "Z9", "x_"}) EXPECT_TRUE(IsValidName(good)) << good;
  for (const char* bad : {"", "   ", "1a", "_a", "a-b", "a b", "a.b", "\x84x"})
    EXPECT_FALSE(IsValidName(bad)) << bad;
}

// Lookups ignore the case of the typed name and trailing blanks, even past the 32-character field,
// but need the whole word: "degree" does not find "degrees". Zero means no setting. A name check
// gives message 3 for a setting name and 8 for a malformed one.
TEST_F(CompilerTest, SettingNumberAndNameChecks) {
  EXPECT_EQ(SettingNumber(p, "decimals"), 3);
  EXPECT_EQ(SettingNumber(p, "DECIMALS"), 3);
  EXPECT_EQ(SettingNumber(p, "SavePoints"), 19);
  EXPECT_EQ(SettingNumber(p, "degree"), 0);
  EXPECT_EQ(SettingNumber(p, "degrees" + std::string(40, ' ')), 1);
  EXPECT_EQ(SettingNumber(p, ""), 0);

  p.shell.pending_error = 0;
  EXPECT_TRUE(CheckNewName(p, "lamp"));
  EXPECT_EQ(p.shell.pending_error, 0);
  EXPECT_FALSE(CheckNewName(p, "Decimals"));
  EXPECT_EQ(p.shell.pending_error, 3);
  p.shell.pending_error = 0;
  EXPECT_FALSE(CheckNewName(p, "9lives"));
  EXPECT_EQ(p.shell.pending_error, 8);

  // A setting name stored in upper case is never matched.
  auto& rec = p.msg.settings[2];
  const std::string name = PadField("FLAG", 32);
  std::copy(name.begin(), name.end(), rec.name.begin());
  BuildLookupStrings(p);
  EXPECT_EQ(SettingNumber(p, "flag"), 0);
  EXPECT_EQ(SettingNumber(p, "FLAG"), 0);
}

// The numbers returned are the opcodes seen in compiled code, such as 35 for MAX and 10 for "<=".
// The two lookups do not overlap: "+" is not found as a function (message 13), nor "max" as an
// operator (17).
TEST_F(CompilerTest, FindFunctionAndOperator) {
  struct Case {
    const char* name;
    bool function;
    int record;
    int message;
  };
  const std::vector<Case> cases = {
      {"max", true, 35, 0},     {"Int", true, 17, 0}, {"ROUND", true, 37, 0}, {"+", true, 0, 13},
      {"nothing", true, 0, 13}, {"<=", false, 10, 0}, {"++", false, 16, 0},   {"-", false, 2, 0},
      {"max", false, 0, 17},    {"=<", false, 0, 17},
  };
  for (const Case& c : cases) {
    p.shell.pending_error = 0;
    EXPECT_EQ(c.function ? FindFunction(p, c.name) : FindOperator(p, c.name), c.record) << c.name;
    EXPECT_EQ(p.shell.pending_error, c.message) << c.name;
  }
}

// Adds nothing to the fixture; it gives the statement-line tests their own suite name.
class StatementLineTest : public CompilerTest {};

// Code -1 marks a blank or comment line, 0 a line without a keyword, whose trimmed text becomes
// the operand, and higher values a keyword. The indent counts leading blanks but is 0 for blank
// and comment lines.
TEST_F(StatementLineTest, SplitLine) {
  struct Case {
    const char* line;
    int code;
    const char* operand;
    int indent;
  };
  const std::vector<Case> cases = {
      {"", -1, "", 0},
      {"    ", -1, "", 0},
      {"  ' a comment", -1, "' a comment", 0},
      {"lamp", 0, "lamp", 0},
      {"   Lamp  ", 0, "Lamp", 3},
      {"DEFINE lamp", 1, "lamp", 0},
      {"  define  lamp ", 1, " lamp", 2},  // one blank goes with the keyword
      {"DEFINE", 1, "", 0},
      {"DEFINED", 0, "DEFINED", 0},  // keywords match as whole words
      {"OR NOT TEST a>1", 7, "a>1", 0},
      {"OR TEST a", 8, "a", 0},
      {"NOT TEST a", 9, "a", 0},
      {"TEST a", 10, "a", 0},
      {"NOT a", 11, "a", 0},
      {"OR NOT a", 12, "a", 0},
      {"or a", 13, "a", 0},
      {"ORDER", 0, "ORDER", 0},
      {"SELECT KNOWN x", 20, "x", 0},
      {"ELSE IF a", 24, "a", 0},
      {"ELSE", 49, "", 0},
      {"END IF", 50, "", 0},
      {"FORGET ALL", 41, "", 0},
      {"FORGET FROM x", 44, "x", 0},
      {"FORGET x", 45, "x", 0},
      {"LET x=1", 47, "x=1", 0},
      {"Title  Two  blanks", 31, " Two  blanks", 0},
  };
  for (const Case& c : cases) {
    const SplitResult r = SplitLine(p, c.line);
    EXPECT_EQ(r.code, c.code) << c.line;
    EXPECT_EQ(r.operand, c.operand) << c.line;
    EXPECT_EQ(r.indent, c.indent) << c.line;
  }
}

// The first match in table order wins, so this also shows that no keyword is hidden by an earlier
// one. "FORGET" (45), for instance, has to come after "FORGET ALL" (41) and "FORGET FROM" (44).
TEST_F(StatementLineTest, SplitLineFindsEveryKeyword) {
  for (int k = 1; k <= 55; ++k) {
    const std::string w = TrimField(p.msg.Keyword(k));
    if (w.empty() || k == 2 || k == 3) continue;  // 2 and 3 share the text of 1
    for (const std::string& typed : {w, Lower(w)}) {
      const SplitResult r = SplitLine(p, "  " + typed + " Xy");
      EXPECT_EQ(r.code, k) << typed;
      EXPECT_EQ(r.operand, "Xy") << typed;
      EXPECT_EQ(r.indent, 2) << typed;
    }
  }
  EXPECT_EQ(SplitLine(p, "DEFINE x").code, 1);
}

TEST_F(StatementLineTest, SplitLineTakesTheFirstKeywordInTableOrder) {
  // A one-word keyword ahead of a two-word keyword starting with it wins.
  p.msg.Keyword(5) = PadField("FORGET", kKeywordWidth);
  const SplitResult r = SplitLine(p, "FORGET ALL");
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(r.operand, "ALL");
  // Keyword texts stored in lower case never match.
  p.msg.Keyword(16) = PadField("show", kKeywordWidth);
  EXPECT_EQ(SplitLine(p, "show x").code, 0);
}

// Positions count from the start of the whole line, with indent and keyword included: in "TEST a>"
// the missing operand is at 8. A missing operand is reported where it would begin, so "HELP" alone
// gives 6. An error in the expression of LET points at the expression's start: "LET x=max(1)"
// gives 7, whereas "VALUE max(1)" gives the closing bracket, 12.
TEST_F(StatementLineTest, CheckLineByOperandClass) {
  struct Case {
    const char* line;
    int message;   // 0: the line passes
    int position;  // error position when it fails
  };
  const std::vector<Case> cases = {
      {"' anything ,, at all", 0, 0},
      {"", 0, 0},
      {"  lamp", 0, 0},
      {"  lamp post", 8, 3},
      {"  decimals", 3, 3},
      {"DEFINE lamp", 0, 0},
      {"DEFINE 9lives", 8, 8},
      {"  SHOW x y", 8, 8},
      {"FORGET FROM flag", 3, 13},
      {"TEST a>", 21, 8},
      {"TEST a + 1", 11, 7},
      {"TEST .5", 0, 0},
      {"TEST 1", 0, 0},
      {"TEST 1.5", 16, 6},
      {"TEST 1E400", 46, 6},
      {"OR NOT TEST 2", 16, 13},
      {"WEIGHT 2", 16, 8},
      {"WEIGHT a*2", 0, 0},  // only a plain number is range checked
      {"IF 2", 0, 0},
      {"IF (1", 14, 6},
      {"  IF a>", 21, 8},
      {"PRINT 'hello", 0, 0},
      {"VALUE max(1)", 12, 12},
      {"CHOICES red,green", 0, 0},
      {"CHOICES red, green", 0, 0},
      {"CHOICES red,,green", 7, 13},
      {"CHOICES ,red", 7, 9},
      {"CHOICES red,", 7, 13},
      {"CHOICES", 7, 9},
      {"CHOICES red,9x", 8, 13},
      {"CHOICES 9x,red", 8, 9},
      {"CHOICES red,decimals", 3, 13},
      {"LET x=1", 0, 0},
      {"LET decimals=3", 0, 0},
      {"LET x", 1, 5},
      {"LET 9=1", 8, 5},
      {"LET x=", 21, 7},
      {"LET x=max(1)", 12, 7},
      {"DESCRIPTION", 5, 13},
      {"DESCRIPTION a lamp", 0, 0},
      {"HELP", 5, 6},
      {"HELP lamp.hyp, 3", 0, 0},
      {"HELP a*b,3", 31, 6},
      {"MARK", 0, 0},
      {"MARK now", 9, 6},
      {"EXIT x", 9, 6},
      {"FORGET ALL x", 9, 12},
      {"TITLE anything ,, at all", 0, 0},
      {"PAUSE", 0, 0},
  };
  for (const Case& c : cases) {
    p.shell.pending_error = 0;
    int position = 0;
    const bool ok = CheckLine(p, c.line, 1, position);
    EXPECT_EQ(ok, c.message == 0) << c.line;
    EXPECT_EQ(p.shell.pending_error, c.message) << c.line;
    // The position has a meaning only on failure, so passing lines leave it unchecked.
    if (!ok) {
      EXPECT_EQ(position, c.position) << c.line;
    }
  }
}

// The keyword is shown in capitals however it was typed: "end if now" reports END IF.
TEST_F(StatementLineTest, CheckLineMessagesNameTheKeyword) {
  test::SetMessage(p, 16, "range **");
  test::SetMessage(p, 9, "nothing after **");
  int position = 0;
  CheckLine(p, "NOT TEST 7", 1, position);
  EXPECT_EQ(h.Row(25), "M1: range NOT TEST");
  CheckLine(p, "end if now", 1, position);
  EXPECT_EQ(h.Row(25), "M1: nothing after END IF");
}

// A line equal to the one stored under its number passes without a check, even when its text is
// invalid. The same text is refused under 3 and 1000, where it was not stored.
TEST_F(StatementLineTest, UnchangedLinePassesUnchecked) {
  p.kb.item_lines[2] = "DEFINE 9lives";
  p.shell.pending_error = 0;
  int position = 0;
  EXPECT_TRUE(CheckLine(p, "DEFINE 9lives", 2, position));
  EXPECT_EQ(p.shell.pending_error, 0);
  EXPECT_FALSE(CheckLine(p, "DEFINE 9lives", 3, position));
  EXPECT_FALSE(CheckLine(p, "DEFINE 9lives", 1000, position));
}

// Checking a line must leave the knowledge base alone, so an unknown name in a valid expression
// passes without getting a record.
TEST_F(StatementLineTest, CheckLineCreatesNothing) {
  int position = 0;
  EXPECT_TRUE(CheckLine(p, "IF newname>1", 1, position));
  EXPECT_EQ(FindObject(p.kb, "newname"), 0);
}

// Keywords and names directly before "(" become upper case, even when no such function exists, as
// "A2_B(" shows; other names become lower case. The operands of TITLE and CHOICES keep their case.
// Indentation stays, trailing blanks go, and a comment gives an empty result.
TEST_F(StatementLineTest, NormaliseLineCase) {
  struct Case {
    const char* line;
    const char* result;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"  ' A Comment", ""},
      {"  Light", "  light"},
      {"define Lamp", "DEFINE lamp"},
      {"  if Max(A,b)>Int(c)", "  IF MAX(a,b)>INT(c)"},
      {"test x='Red", "TEST x='red"},
      {"let X=abs(Y2)", "LET x=ABS(y2)"},
      {"if a2_b(x)+(y)", "IF A2_B(x)+(y)"},
      {"title Hello World  ", "TITLE Hello World"},
      {"help Lamp.HYP,Topic", "HELP lamp.hyp,topic"},
      {"show  X  ", "SHOW  x"},
      {"forget all", "FORGET ALL"},
      {"Or Not Test A", "OR NOT TEST a"},
      {"choices Red,Green", "CHOICES Red,Green"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseLineCase(p, c.line), c.result) << c.line;
}

// Lines of every keyword with arbitrary operands: the check either passes
// or names a message, and the letter case never makes a line longer.
TEST_F(StatementLineTest, ArbitraryLinesAreCheckedAndNormalised) {
  static constexpr std::string_view kAlphabet = "ab1.5E+-*/^()=<>,&|'% _x";
  std::mt19937 random(54321);
  for (int round = 0; round < 5000; ++round) {
    // The subtraction follows the cast to int, so a draw of 0 becomes -1, meaning no keyword,
    // instead of wrapping around. The range is -1 to 55.
    const int k = static_cast<int>(random() % 57) - 1;
    std::string line(random() % 3, ' ');
    if (k >= 0) line += TrimField(p.msg.Keyword(k)) + " ";
    const int length = static_cast<int>(random() % 16);
    for (int i = 0; i < length; ++i) line += kAlphabet[random() % kAlphabet.size()];
    p.shell.pending_error = 0;
    int position = 0;
    if (!CheckLine(p, line, 1, position)) {
      EXPECT_NE(p.shell.pending_error, 0) << line;
      EXPECT_GE(position, 1) << line;
    }
    EXPECT_LE(NormaliseLineCase(p, line).size(), line.size()) << line;
  }
}

}  // namespace
}  // namespace sag
