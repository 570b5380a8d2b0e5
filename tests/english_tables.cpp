/*
 * Holds the English keywords, operators and settings as compile-time tables and copies them into a
 * program's message tables. The accessors read the same constants without padding, so their text
 * can be compared with what was loaded or used to write source lines. Keywords are numbered from
 * 0, operators and settings from 1, and none of the accessors checks its number. The loader fills
 * all three tables before it has the lookup strings built.
 */
#include "english_tables.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/program.h"
#include "ui/message_tables.h"
#include "ui/messages.h"

namespace sag {
namespace {

// The position is the keyword number, so an entry can't be moved or dropped without renumbering
// those after it. Repeated and empty entries hold their places: DEFINE answers for 1, 2 and 3.
constexpr std::array<std::string_view, kLastKeyword + 1> kKeywords = {
    "AND",
    "DEFINE",
    "DEFINE",
    "DEFINE",
    "QUESTION",
    "DISPLAY",
    "EXPLANATION",
    "OR NOT TEST",
    "OR TEST",
    "NOT TEST",
    "TEST",
    "NOT",
    "OR NOT",
    "OR",
    "ASK WITH",
    "EXPLAIN",
    "SHOW",
    "EVALUATE",
    "SELECT ALL",
    "SELECT FIRST",
    "SELECT KNOWN",
    "SELECT MINIMUM",
    "SELECT MAXIMUM",
    "IF",
    "ELSE IF",
    "VALIDATE",
    "WEIGHT",
    "PRINT",
    "FILTER",
    "DEFAULT",
    "VALUE",
    "TITLE",
    "TEXT",
    "PAUSE",
    "STOP",
    "DESCRIPTION",
    "RUN",
    "",
    "ASK MANY",
    "ASK ONE",
    "CHOICES",
    "FORGET ALL",
    "FORGET DERIVED",
    "FORGET SINCE",
    "FORGET FROM",
    "FORGET",
    "MARK",
    "LET",
    "EXIT",
    "ELSE",
    "END IF",
    "NOTE",
    "HELP",
    "KEYS",
    "",
    "",
    "",
};

// For the named functions and "(", precedence is -1 and arguments is 1 or 2. The infix symbols
// have a positive precedence and 0 arguments, as does NEG, whose 35 lies between "*" at 30 and "^"
// at 40.
struct Op {
  std::string_view name;
  int code;
  int precedence;
  int arguments;
};

// Records 1..39.
constexpr std::array<Op, kOperatorCount> kOperators = {{
    {"+", 1, 20, 0},        {"-", 2, 20, 0},     {"*", 3, 30, 0},      {"/", 4, 30, 0},
    {"\\", 5, 25, 0},       {"^", 6, 40, 0},     {"=", 7, 10, 0},      {"<>", 8, 10, 0},
    {"<", 9, 10, 0},        {"<=", 10, 10, 0},   {">", 11, 10, 0},     {">=", 12, 10, 0},
    {"==", 13, 10, 0},      {"&", 14, 6, 0},     {"|", 15, 5, 0},      {"++", 16, 15, 0},
    {"INT", 17, -1, 1},     {"ABS", 18, -1, 1},  {"SGN", 19, -1, 1},   {"LOG", 20, -1, 1},
    {"LOG10", 21, -1, 1},   {"SQRT", 22, -1, 1}, {"EXP", 23, -1, 1},   {"SIN", 24, -1, 1},
    {"COS", 25, -1, 1},     {"TAN", 26, -1, 1},  {"ASIN", 27, -1, 1},  {"ACOS", 28, -1, 1},
    {"ATAN", 29, -1, 1},    {"FACT", 30, -1, 1}, {"KNOWN", 31, -1, 1}, {"INFERRED", 32, -1, 1},
    {"VALUEOF", 33, -1, 1}, {"MIN", 34, -1, 2},  {"MAX", 35, -1, 2},   {"MOD", 36, -1, 2},
    {"ROUND", 37, -1, 2},   {"NEG", 38, 35, 0},  {"(", 39, -1, 1},
}};

constexpr std::array<std::string_view, kSettingCount> kSettingNames = {
    "degrees",  "flag",      "decimals", "printer", "minmax",     "forward", "fractions",
    "unknowns", "display",   "var1",     "var2",    "var3",       "answer",  "candidate",
    "var4",     "propagate", "goal",     "quiet",   "savepoints",
};

// Covers settings 1 to 9 only; EnglishSettingDefault supplies the rest.
constexpr std::array<std::string_view, 9> kSettingDefaults = {" 0", " 1", " 7", " 0", " 1",
                                                              " 0", " 0", " 0", " 1"};

template <size_t N>
void CopyField(std::array<char, N>& field, std::string_view text) {
  // The copy runs for the length of the padded text, not of the field, so it relies on PadField
  // giving exactly N characters.
  const std::string padded = PadField(text, N);
  std::copy(padded.begin(), padded.end(), field.begin());
}

}  // namespace

std::string_view EnglishKeyword(int k) {
  return kKeywords[static_cast<size_t>(k)];
}
// Record r sits at index r - 1, so 1 gives "+" and 39 gives "(".
std::string_view EnglishOperatorName(int r) {
  return kOperators[static_cast<size_t>(r - 1)].name;
}
int EnglishOperatorPrecedence(int r) {
  return kOperators[static_cast<size_t>(r - 1)].precedence;
}
std::string_view EnglishSettingName(int n) {
  return kSettingNames[static_cast<size_t>(n - 1)];
}
// n starts at 1. Setting 3 gives " 7" and 9 gives " 1", while 10 is past the table and gives " 0".
std::string_view EnglishSettingDefault(int n) {
  return static_cast<size_t>(n) <= kSettingDefaults.size()
             ? kSettingDefaults[static_cast<size_t>(n - 1)]
             : " 0";
}

void LoadEnglishTables(Program& p) {
  MessageTables& t = p.msg;
  for (int k = 0; k <= kLastKeyword; ++k)
    t.Keyword(k) = PadField(kKeywords[static_cast<size_t>(k)], kKeywordWidth);
  // Record 0 is left as it was, here and in the settings loop.
  for (size_t r = 1; r <= kOperatorCount; ++r) {
    const Op& op = kOperators[r - 1];
    OperatorRecord& rec = t.operators[r];
    CopyField(rec.name, op.name);
    rec.code = static_cast<int16_t>(op.code);
    rec.precedence = static_cast<int16_t>(op.precedence);
    rec.arguments = static_cast<int16_t>(op.arguments);
  }
  for (size_t s = 1; s <= kSettingCount; ++s) {
    CopyField(t.settings[s].name, EnglishSettingName(static_cast<int>(s)));
    CopyField(t.settings[s].value.Write(), EnglishSettingDefault(static_cast<int>(s)));
  }
  // Must stay after the loops, so that it works on filled tables.
  BuildLookupStrings(p);
}

}  // namespace sag
