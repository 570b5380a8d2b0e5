#include "ui/numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "ui/message_tables.h"

namespace sag {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumberText, Forms) {
  struct Case {
    double x;
    Precision precision;
    const char* text;
  } cases[] = {
      {7, kDoublePrecision, " 7"},
      {-7, kDoublePrecision, "-7"},
      {0, kDoublePrecision, " 0"},
      {-0.0, kDoublePrecision, " 0"},
      {0.5, kDoublePrecision, " .5"},
      {-0.25, kDoublePrecision, "-.25"},
      {0.001, kDoublePrecision, " .001"},
      {1e15, kDoublePrecision, " 1000000000000000"},
      {1e16, kDoublePrecision, " 1D+16"},
      {1e-16, kDoublePrecision, " .0000000000000001"},
      {1e-17, kDoublePrecision, " 1D-17"},
      {1.5e20, kDoublePrecision, " 1.5D+20"},
      {1.0 / 3, kDoublePrecision, " .3333333333333333"},
      {2.0 / 3, kDoublePrecision, " .6666666666666666"},
      {0.1 + 0.2, kDoublePrecision, " .3"},
      {0.01234567890123456, kDoublePrecision, " 1.234567890123456D-02"},
      {123456789, kSinglePrecision, " 1.234568E+08"},
      {-2.5e-12, kSinglePrecision, "-2.5E-12"},
      // Digits before and after the point; the point moves past zeros.
      {1234.5, kDoublePrecision, " 1234.5"},
      {-120, kDoublePrecision, "-120"},
      {32767, kDoublePrecision, " 32767"},
      {-2147483648.0, kDoublePrecision, "-2147483648"},
      {1234567890123456, kDoublePrecision, " 1234567890123456"},
      {0.1, kDoublePrecision, " .1"},
      {1.5, kSinglePrecision, " 1.5"},
      {0.1, kSinglePrecision, " .1"},
      {1e6, kSinglePrecision, " 1000000"},
      {1e7, kSinglePrecision, " 1E+07"},
      {1e8, kSinglePrecision, " 1E+08"},
      {1e-7, kSinglePrecision, " .0000001"},
      {1e-8, kSinglePrecision, " 1E-08"},
      // Three exponent digits from 100 on.
      {1e100, kDoublePrecision, " 1D+100"},
      {-1.25e-300, kDoublePrecision, "-1.25D-300"},
      // The fewest digits that read back, not the binary value's 16.
      {5e-324, kDoublePrecision, " 5D-324"},
      {1e23, kDoublePrecision, " 1D+23"},
      // 1.797693134862316D+308 would read back as an infinity.
      {1.7976931348623157e308, kDoublePrecision, " 1.797693134862315D+308"},
      {0.29, kDoublePrecision, " .29"},  // .28999999999999998 rounds up through the nines
      // Exact halves round up; rounding the binary value half-to-even would
      // give 1000000000000000, ...062, 1234568 and 4882812.
      {1000000000000000.5, kDoublePrecision, " 1000000000000001"},
      {std::ldexp(1.0, -24), kDoublePrecision, " 5.960464477539063D-08"},
      {12345685, kSinglePrecision, " 1.234569E+07"},
      {std::ldexp(1.0, -11), kSinglePrecision, " 4.882813E-04"},
      // Just under a half stays down.
      {1000000000000000.375, kDoublePrecision, " 1000000000000000"},
      // Single precision formats the float the value rounds to.
      {0.3, kSinglePrecision, " .3"},
      {16777217, kSinglePrecision, " 1.677722E+07"},
      {kInf, kDoublePrecision, " INF"},
      {-kInf, kDoublePrecision, "-INF"},
      {kNaN, kDoublePrecision, " NAN"},
      {1e39, kSinglePrecision, " INF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberText(c.x, c.precision), c.text)
        << c.x << (c.precision == kSinglePrecision ? " single" : " double");
  }
}

// Results as the issue list found them: rounded to 7 decimals, or read from
// an answer, they were written with their binary tail. `before` is the
// correctly rounded 16 digits, still the text where no fewer read back.
TEST(NumberText, ShortestDigitsThatReadBack) {
  constexpr double kDegree = 57.2957815847;  // the evaluator's degree
  struct Case {
    const char* what;
    double x;
    const char* before;
    const char* after;
  } cases[] = {
      {"2/3 to 7 decimals", RoundToDecimals(2.0 / 3, 7), " .6666666999999999", " .6666667"},
      {"1/11 to 7 decimals", RoundToDecimals(1.0 / 11, 7), " 9.090910000000001D-02", " .0909091"},
      {"5/6 to 7 decimals", RoundToDecimals(5.0 / 6, 7), " .8333333000000001", " .8333333"},
      {"TAN(45) in degrees", RoundToDecimals(std::tan(45 / kDegree), 7), " .9999999000000001",
       " .9999999"},
      {"an answer of 1E23", TextToNumber("1E23"), " 9.999999999999999D+22", " 1D+23"},
      {"an answer of 0.3", TextToNumber("0.3"), " .3", " .3"},
      {"1/3 to 7 decimals", RoundToDecimals(1.0 / 3, 7), " .3333333", " .3333333"},
      // Unchanged: these are the doubles nearest the 16 digits they show, so
      // no shorter text reads back (" .343" is another number).
      {".7 x .7 x .7", 0.7 * 0.7 * 0.7, " .3429999999999999", " .3429999999999999"},
      {"1 - .9 (NOT)", 1 - 0.9, " 9.999999999999998D-02", " 9.999999999999998D-02"},
      {"2/3 unrounded", 2.0 / 3, " .6666666666666666", " .6666666666666666"},
      // 17 digits needed: the rounded 16 stay.
      {".1 + .2", 0.1 + 0.2, " .3", " .3"},
      {"1/7", 1.0 / 7, " .1428571428571428", " .1428571428571428"},
      {"10^15", 1e15, " 1000000000000000", " 1000000000000000"},
      {"10^16", 1e16, " 1D+16", " 1D+16"},
      {"2^53 + 2", 9007199254740994.0, " 9007199254740994", " 9007199254740994"},
      // Two texts of 16 digits read back and lie equally near: halves up.
      {"953993887889941.25", 953993887889941.25, " 953993887889941.3", " 953993887889941.3"},
      {"2^-24", std::ldexp(1.0, -24), " 5.960464477539063D-08", " 5.960464477539063D-08"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::RoundedNumberText(c.x), c.before) << c.what;
    EXPECT_EQ(NumberText(c.x), c.after) << c.what;
    EXPECT_EQ(NumberText(-c.x), "-" + std::string(c.after + 1)) << c.what;
  }
  // The largest doubles: 16 digits rounded up would read as an infinity.
  for (double x = std::numeric_limits<double>::max(); x > 1.7976931348623155e308;
       x = std::nextafter(x, 0.0)) {
    EXPECT_TRUE(std::isfinite(TextToNumber(NumberText(x)))) << NumberText(x);
  }
}

TEST(NumberText, FractionsRoundedTo7DecimalsShowAtMost7) {
  int shortened = 0;
  for (int a = 1; a <= 60; ++a) {
    for (int b = 1; b <= 60; ++b) {
      const double x = RoundToDecimals(static_cast<double>(a) / b, 7);
      const std::string text = NumberText(x);
      ASSERT_EQ(text.find('D'), std::string::npos) << a << "/" << b << " " << text;
      const size_t point = text.find('.');
      if (point != std::string::npos) {
        ASSERT_LE(text.size() - point - 1, 7u) << a << "/" << b;
      }
      ASSERT_EQ(TextToNumber(text), x) << a << "/" << b;
      if (text != detail::RoundedNumberText(x)) ++shortened;
    }
  }
  EXPECT_GT(shortened, 100);  // those that showed a binary tail
}

// The significant digits of a number text, trailing zeros dropped.
std::string SignificantDigits(const std::string& text) {
  std::string d;
  for (char c : text) {
    if (c == 'D' || c == 'E') break;
    if (c >= '0' && c <= '9' && !(d.empty() && c == '0')) d += c;
  }
  d.erase(d.find_last_not_of('0') + 1);
  return d;
}

// The fewest significant digits, up to 16, of a decimal that strtod reads
// as x; 0 when 16 are not enough. For each length the nearest decimal and
// its two neighbours are all that can lie within x's rounding interval.
int FewestDigitsReadingBack(double x) {
  auto reads_back = [x](int k) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", k - 1, x);
    const char* e = std::strchr(buf, 'e');
    std::string digits;
    for (const char* c = buf; c < e; ++c)
      if (*c != '.' && *c != '-') digits += *c;
    const long long nearest = std::stoll(digits);
    for (long long d : {nearest, nearest - 1, nearest + 1}) {
      const std::string text =
          (x < 0 ? "-" : "") + std::to_string(d) + "e" + std::to_string(std::atoi(e + 1) - (k - 1));
      if (std::strtod(text.c_str(), nullptr) == x) return true;
    }
    return false;
  };
  if (!reads_back(16)) return 0;
  int k = 1;
  while (!reads_back(k)) ++k;
  return k;
}

TEST(NumberText, EveryDoubleGetsTheFewestDigitsThatReadBack) {
  std::mt19937_64 random(20250611);
  std::uniform_int_distribution<long long> mantissa(1, 9999999);
  std::uniform_int_distribution<int> power(-330, 300);
  int fewer = 0;
  for (int i = 0; i < 40000; ++i) {
    // Arbitrary bit patterns, and results of short decimals divided.
    const std::string decimal =
        std::to_string(mantissa(random)) + "E" + std::to_string(power(random));
    const double x = i % 2 ? TextToNumber(decimal) / 3 : std::bit_cast<double>(random());
    if (!std::isfinite(x) || x == 0) continue;
    const std::string text = NumberText(x);
    const int fewest = FewestDigitsReadingBack(x);
    ASSERT_LE(SignificantDigits(text).size(), 16u) << text;
    if (fewest > 0) {
      ASSERT_EQ(TextToNumber(text), x) << text;
      ASSERT_EQ(static_cast<int>(SignificantDigits(text).size()), fewest) << text;
      if (text != detail::RoundedNumberText(x)) ++fewer;
    } else {
      ASSERT_EQ(text, detail::RoundedNumberText(x));
      ASSERT_TRUE(std::isfinite(TextToNumber(text))) << text;
    }
    // Single precision keeps its 7 rounded digits.
    const auto f = static_cast<float>(x);
    if (std::isfinite(f)) {
      ASSERT_EQ(NumberText(f, kSinglePrecision), detail::RoundedNumberText(f, kSinglePrecision));
      ASSERT_LE(SignificantDigits(NumberText(f, kSinglePrecision)).size(), 7u);
    }
  }
  EXPECT_GT(fewer, 0);
}

TEST(NumberOverflows, InfinitiesInAnyForm) {
  struct Case {
    const char* text;
    bool overflows;
  } cases[] = {
      {"1E400", true},   {"-1e400", true},
      {" 1D+309", true}, {"1E999999999999", true},
      {" INF", true},    {"-INF", true},
      {" NAN", true},    {" INF      ", true},
      {"1E308", false},  {"-1.7E308", false},
      {"1E-400", false}, {"0", false},
      {"", false},       {"inf", false},
      {"INF", false},    {"nan", false},
      {"x1E400", false}, {" 1.797693134862315D+308", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberOverflows(c.text), c.overflows) << '"' << c.text << '"';
  }
  // Long enough without an exponent.
  EXPECT_FALSE(NumberOverflows(std::string(308, '9')));
  EXPECT_TRUE(NumberOverflows(std::string(309, '9')));
  EXPECT_TRUE(NumberOverflows(" " + std::string(309, '9') + ".5"));
  EXPECT_FALSE(NumberOverflows("." + std::string(400, '9')));
}

TEST(TextToNumber, Reading) {
  struct Case {
    std::string text;
    double x;
  } cases[] = {
      {" 7" + std::string(30, ' '), 7},
      {"1D+3", 1000},
      {"?", 0},
      {"??", 0},
      {"", 0},
      {"abc", 0},
      {" .5", 0.5},
      {"-.25", -0.25},
      {" 1.5D+20", 1.5e20},
      {"-2.5E-12", -2.5e-12},
      {"1e5", 1e5},
      {"1d-2", 0.01},
      {"+5", 5},
      {"007", 7},
      {"12.", 12},
      {"   -3x", -3},
      {"5%", 5},
      {"5E", 5},
      {"5E+", 5},
      {"1.2.3", 1.2},
      {"1E5.5", 1e5},
      {"1 000", 1},
      {"- 5", 0},
      {"-", 0},
      {".", 0},
      {"E5", 0},
      {".E5", 0},
      {"0.000", 0},
      {"0.0001E4", 1},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {" 9.999999999999999D+22", 9.999999999999999e22},
      {"1E999", kInf},
      {"-1E999", -kInf},
      {"1E-999", 0},
      {"1e99999999999999999999", kInf},
      {"0.0000000001E-320", 0},
      {"1000000000000E-330", 1e-318},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToNumber(c.text), c.x) << '"' << c.text << '"';
  // No negative zero: it would turn a later division's infinity around.
  EXPECT_FALSE(std::signbit(TextToNumber("-0")));
  EXPECT_FALSE(std::signbit(TextToNumber("-1E-999")));
}

TEST(TextToNumber, WholeNumbersReadAsTheirDecimalForm) {
  // Whole numbers take a short way; the same digits with ".0" after them
  // take the long one.
  std::mt19937_64 random{20240613};
  std::vector<std::string> digits = {"0", "1", "9", "10", "007", "999999999999999",
                                     "100000000000000", "1000000000000000", "9007199254740993"};
  for (int i = 0; i < 2000; ++i) {
    const int n = 1 + static_cast<int>(random() % 17);
    std::string d;
    for (int k = 0; k < n; ++k) d += static_cast<char>('0' + random() % 10);
    digits.push_back(d);
  }
  for (const std::string& d : digits) {
    for (const char* before : {"", " ", "  -", "+"}) {
      // What follows the digits, and the same with a point and a zero
      // put between the digits and it.
      const struct {
        const char* after;
        const char* slow;
      } tails[] = {{"", ".0"}, {" ", ".0 "}, {"x", ".0x"}, {"%", ".0%"}, {"1", "1.0"},
                   {"E2", ".0E2"}, {"D-1", ".0D-1"}, {".", ".0"}, {".5", ".50"}};
      for (const auto& tail : tails) {
        const std::string text = before + d + tail.after;
        const double x = TextToNumber(text);
        EXPECT_EQ(x, TextToNumber(before + d + tail.slow)) << '"' << text << '"';
        EXPECT_FALSE(x == 0 && std::signbit(x)) << '"' << text << '"';
      }
    }
  }
}

TEST(NumberText, WholeNumbersAgreeWithTheExactForm) {
  std::mt19937_64 random{20240614};
  std::vector<double> xs = {0, -0.0, 1, 2, 9, 10, 99, 100, 1e14, 1e15 - 1, 1e15, 1e15 + 1, 1e16};
  for (int i = 0; i < 3000; ++i) {
    xs.push_back(static_cast<double>(random() % 1000));
    xs.push_back(static_cast<double>(random() % 1000000000000000ULL));
    xs.push_back(std::trunc(std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 60))));
  }
  for (double x : xs) {
    for (double signed_x : {x, -x}) {
      EXPECT_EQ(NumberText(signed_x), detail::NumberTextExact(signed_x, kDoublePrecision))
          << signed_x;
    }
  }
}

TEST(NumberText, ReadsBackWhatItWrites) {
  // Any double nearest a decimal of at most 15 significant digits, which is
  // every number a user or a knowledge base writes, survives the text form.
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<long long> mantissa(1, 999999999999999);
  std::uniform_int_distribution<int> power(-320, 290);
  std::uniform_int_distribution<int> single_power(-50, 30);
  for (int i = 0; i < 20000; ++i) {
    std::string decimal = std::to_string(mantissa(random)) + "E" + std::to_string(power(random));
    double x = TextToNumber(decimal);
    if (i % 2) x = -x;
    ASSERT_EQ(TextToNumber(NumberText(x)), x) << decimal << " -> " << NumberText(x);
  }
  for (double x : {0.0, 1.0, -1.0, 0.1, 1e15, 1e16, 1e-16, 1e-17, 9007199254740992.0, 1e308,
                   2.2250738585072e-308, 0.3, 1.0 / 1024}) {
    EXPECT_EQ(TextToNumber(NumberText(x)), x) << NumberText(x);
  }
  // Integers up to 2^53 have at most 16 digits and are written exactly.
  for (double x = 1; x < 9007199254740992.0; x = x * 3 + 1) {
    EXPECT_EQ(TextToNumber(NumberText(x)), x) << NumberText(x);
  }
}

TEST(NumberText, RandomDoublesComeBackToTheirShownDigits) {
  // Any finite double reads back to a number with the same 16 significant
  // digits, within half a unit of the 16th (and the reading's own rounding);
  // any single likewise to 7 digits.
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 20000; ++i) {
    const double x = std::bit_cast<double>(random());
    if (std::isfinite(x) && x != 0 && std::fabs(x) > 1e-300) {
      const std::string text = NumberText(x);
      const double back = TextToNumber(text);
      ASSERT_EQ(NumberText(back), text);
      ASSERT_LE(std::fabs(back - x), 6.2e-16 * std::fabs(x)) << text;
    }
    const float f = std::bit_cast<float>(static_cast<uint32_t>(random()));
    if (std::isfinite(f) && f != 0 && std::fabs(f) > 1e-37f) {
      const std::string text = NumberText(f, kSinglePrecision);
      const float back = static_cast<float>(TextToNumber(text));
      ASSERT_EQ(NumberText(back, kSinglePrecision), text);
      ASSERT_LE(std::fabs(back - f), 5.7e-7 * std::fabs(f)) << text;
    }
  }
}

// NumberText takes a short cut when 25 digits decide the rounding; it must
// give the same text as the full expansion for every double, and round true
// halves up.
class NumberTextShortCut : public testing::Test {
 protected:
  void ExpectSame(double x) {
    ASSERT_EQ(NumberText(x), detail::NumberTextExact(x, kDoublePrecision)) << Bits(x);
    ASSERT_EQ(NumberText(x, kSinglePrecision), detail::NumberTextExact(x, kSinglePrecision))
        << Bits(x);
  }
  // x and the numbers of its type on either side of it.
  template <class T>
  void ExpectSameAround(T x) {
    ExpectSame(x);
    ExpectSame(std::nextafter(x, T{0}));
    ExpectSame(std::nextafter(x, std::numeric_limits<T>::infinity()));
  }
  static std::string Bits(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%a", x);
    return buf;
  }
  // The significant digits of a number text, trailing zeros dropped.
  static std::string DigitsOf(const std::string& text) {
    std::string d;
    for (char c : text) {
      if (c == 'D' || c == 'E') break;
      if (c >= '0' && c <= '9' && !(d.empty() && c == '0')) d += c;
    }
    d.erase(d.find_last_not_of('0') + 1);
    return d;
  }
  static std::string Rounded(unsigned long long c) {
    std::string d = std::to_string((c + 5) / 10);
    d.erase(d.find_last_not_of('0') + 1);
    return d;
  }
  std::mt19937_64 random{20240612};
};

TEST_F(NumberTextShortCut, AgreesOnArbitraryBitPatterns) {
  for (int i = 0; i < 100000; ++i) {
    const double x = std::bit_cast<double>(random());
    if (std::isfinite(x)) ExpectSame(x);
  }
}

TEST_F(NumberTextShortCut, AgreesOnPowersOfTwoAndTheirNeighbours) {
  // Below a power of two the doubles lie twice as close as above it.
  for (int e = -1074; e <= 1023; ++e) {
    const double x = std::ldexp(1.0, e);
    ExpectSameAround(x);
  }
}

TEST_F(NumberTextShortCut, AgreesOnShortDecimalsAndTheirNeighbours) {
  // Where a text of fewer than 16 digits reads back, or nearly does.
  std::uniform_int_distribution<long long> digits(1, 999999999999999);
  std::uniform_int_distribution<int> length(1, 15);
  std::uniform_int_distribution<int> power(-30, 30);
  for (int i = 0; i < 20000; ++i) {
    const long long d = digits(random) % static_cast<long long>(std::pow(10, length(random)));
    const double x = TextToNumber(std::to_string(d + 1) + "E" + std::to_string(power(random)));
    ExpectSameAround(x);
  }
}

TEST_F(NumberTextShortCut, AgreesNearDecimalHalves) {
  // The doubles nearest decimals that end in 5 one place after the shown
  // digits lie just off the half, on either side.
  std::uniform_int_distribution<long long> digits16(1000000000000000, 9999999999999999);
  std::uniform_int_distribution<int> digits7(1000000, 9999999);
  std::uniform_int_distribution<int> power(-320, 290);
  std::uniform_int_distribution<int> single_power(-50, 30);
  for (int i = 0; i < 20000; ++i) {
    const int e = power(random);
    const double x = TextToNumber(std::to_string(digits16(random)) + "5E" + std::to_string(e));
    ExpectSameAround(x);
    const auto f = static_cast<float>(TextToNumber(std::to_string(digits7(random)) + "5E" +
                                                   std::to_string(single_power(random))));
    ExpectSameAround(f);
  }
}

TEST_F(NumberTextShortCut, ExactHalvesRoundUp) {
  // a * 2^-j is exactly a * 5^j * 10^-j: with a * 5^j of P + 1 digits ending
  // in 5, the value lies on the half between two P-digit texts.
  struct Family {
    Precision precision;
    unsigned long long low, high;  // P + 1 digits
    unsigned long long mantissa_limit;
    int max_j;
  } families[] = {
      {kDoublePrecision, 10000000000000000ULL, 100000000000000000ULL, 1ULL << 53, 24},
      {kSinglePrecision, 10000000ULL, 100000000ULL, 1ULL << 24, 11},
  };
  for (const Family& fam : families) {
    int tested = 0;
    for (int j = fam.precision == kSinglePrecision ? 0 : 1; j <= fam.max_j; ++j) {
      unsigned long long five_j = 1;
      for (int k = 0; k < j; ++k) five_j *= 5;
      const unsigned long long a_low = (fam.low + five_j - 1) / five_j;
      const unsigned long long a_high = std::min((fam.high - 1) / five_j, fam.mantissa_limit - 1);
      if (a_low > a_high) continue;
      std::uniform_int_distribution<unsigned long long> pick(a_low, a_high);
      for (int i = 0; i < 300; ++i) {
        const unsigned long long a = pick(random) | 1;  // odd: the last digit is 5
        if (a > a_high) continue;
        const unsigned long long c = a * five_j;
        if (c % 10 != 5) continue;
        for (double sign : {1.0, -1.0}) {
          const double x = sign * std::ldexp(static_cast<double>(a), -j);
          const std::string text = NumberText(x, fam.precision);
          ASSERT_EQ(text, detail::NumberTextExact(x, fam.precision)) << Bits(x);
          ASSERT_EQ(DigitsOf(text), Rounded(c)) << text << " from " << c << "E-" << j;
          ASSERT_EQ(text[0], sign > 0 ? ' ' : '-') << text;
        }
        ++tested;
      }
    }
    EXPECT_GT(tested, 1000);
  }
}

TEST(LooksNumeric, FirstCharacter) {
  struct Case {
    const char* text;
    bool numeric;
  } cases[] = {
      {" 5", true}, {"-x", true},  {"", true},    {"0", true},    {"9z", true},
      {"?", false}, {"??", false}, {".5", false}, {"abc", false}, {"+5", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksNumeric(c.text), c.numeric) << '"' << c.text << '"';
}

TEST(IsNumberSyntax, AcceptsAndRefuses) {
  struct Case {
    const char* text;
    bool number;
  } cases[] = {
      {"0", true},    {"007", true},    {".5", true},  {"1e5", true},    {"+5", true},
      {" 5 ", true},  {"0.0", true},    {"5E", true},  {"5E+", true},    {"1E5", true},
      {"1D-3", true}, {"-5", true},     {"1.", true},  {"0E5", true},    {"-1.5e+20", true},
      {"-0", false},  {"+0", false},    {".0", false}, {"", false},      {"   ", false},
      {"5%", false},  {"1 000", false}, {"E5", false}, {"1.2.3", false}, {"1E5.5", false},
      {"1+2", false}, {"1E++5", false}, {"5x", false}, {"1E5E3", false}, {"1.5-", false},
      {"--5", false}, {"?", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNumberSyntax(c.text), c.number) << '"' << c.text << '"';
  }
}

TEST(CheckNumber, ReportsMessage2ForNonEmptyTextAnd46ForTooLarge) {
  struct Case {
    const char* text;
    bool number;
    int pending;
  } cases[] = {
      {"12", true, 0},       {"", false, 0},     {"x", false, 2},
      {"5%", false, 2},      {" ", false, 2},    {"1E400", false, 46},
      {"-1D999", false, 46}, {"1E308", true, 0}, {"1E-400", false, 2},
  };
  for (const Case& c : cases) {
    test::Harness h;
    Program& p = h.program();
    EXPECT_EQ(CheckNumber(p, c.text), c.number) << '"' << c.text << '"';
    EXPECT_EQ(p.shell.pending_error, c.pending) << '"' << c.text << '"';
  }
}

TEST(Floor, GuardedAbove1E38) {
  struct Case {
    double x;
    double floor;
  } cases[] = {
      {-0.5, -1},     {1e39, 1e39}, {-1e39, -1e39}, {-2.5, -3},   {2.5, 2},
      {3, 3},         {-3, -3},     {0.9999, 0},    {kInf, kInf}, {kSingle1E38, kSingle1E38},
      {-kInf, -kInf},
  };
  for (const Case& c : cases) EXPECT_EQ(Floor(c.x), c.floor) << c.x;
  EXPECT_TRUE(std::isnan(Floor(kNaN)));
}

TEST(RoundToDecimals, HalvesAwayFromZero) {
  struct Case {
    double x;
    double n;
    double rounded;
  } cases[] = {
      {3.14159265, 7, 3.1415927},
      {3.14159265, 13, 3.14159265},
      {3.14159265, 2.9, 3.14},
      {2e12, 2, 2e12},
      {2.5, 0, 3},
      {-2.5, 0, -3},
      {-3.14159265, 2, -3.14},
      {0.125, 2, 0.13},
      {-0.125, 2, -0.13},
      {1234.4999, 0, 1234},
      {0, 3, 0},
      {3.14159265, -1, 3.14159265},
      {3.14159265, 12, 3.14159265},
      {3.14159265, kNaN, 3.14159265},
      // The limit itself still rounds; anything above it is left alone.
      {-999999995903.75, 0, -999999995904},
      {999999995904.25, 0, 999999995904.25},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundToDecimals(c.x, c.n), c.rounded) << c.x << " to " << c.n;
  }
}

TEST(SettingAsNumber, ReadsNumberTexts) {
  MessageTables t;
  struct Case {
    const char* value;
    double x;
  } cases[] = {{" 3", 3}, {" 1D+03", 1000}, {"-.5", -0.5}, {"?", 0}, {"", 0}};
  for (const Case& c : cases) {
    SetSettingValue(t, 3, c.value);
    EXPECT_EQ(SettingAsNumber(t, 3), c.x) << '"' << c.value << '"';
  }
  // A text written into the field, as loading a file does, is read too,
  // not the number kept from the text before.
  for (const Case& c : cases) {
    auto& bytes = t.settings[3].value.Write();
    bytes.fill(' ');
    std::copy(c.value, c.value + std::strlen(c.value), bytes.begin());
    EXPECT_EQ(SettingAsNumber(t, 3), c.x) << '"' << c.value << '"';
    SetSettingValue(t, 9, c.value);
    EXPECT_EQ(SettingAsNumber(t, 9), c.x) << '"' << c.value << '"';
  }
}

TEST(SettingAsNumber, ReadsTextsPutBackAndCopied) {
  MessageTables t;
  SetSettingValue(t, 9, " 2");
  const SettingText saved = t.settings[9].value;
  EXPECT_EQ(SettingAsNumber(t, 9), 2);
  SetSettingValue(t, 9, " 0");
  EXPECT_EQ(SettingAsNumber(t, 9), 0);
  t.settings[9].value = saved;
  EXPECT_EQ(SettingAsNumber(t, 9), 2);
  // Tables assigned from others read the texts they got, whatever the
  // other tables had read at what count of changes.
  SetSettingValue(t, 9, " 7");
  MessageTables u;
  SetSettingValue(u, 9, " 5");
  SetSettingValue(u, 9, " 5");
  EXPECT_EQ(SettingAsNumber(u, 9), 5);
  u = t;
  EXPECT_EQ(SettingAsNumber(u, 9), 7);
  const MessageTables v(t);
  EXPECT_EQ(SettingAsNumber(v, 9), 7);
}

}  // namespace
}  // namespace sag
