#include "ui/numbers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "ui/messages.h"

namespace sag {
namespace {

// Enough significant digits to decide nearly every rounding: the text
// to_chars gives at this precision is off from the exact value by at most
// half a unit in its last place.
constexpr int kFastDigits = 25;
// Every double's exact decimal expansion fits in this many significant digits,
// so rounding halves up can look at the true digit after the cut.
constexpr int kExactDigits = 768;
// The most significant digits a number text shows.
constexpr int kMaxShown = 16;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Significant digit i (from 0) of a scientific text "d.ddd...e+XX".
char DigitAt(const char* s, int i) {
  return s[i == 0 ? 0 : i + 1];
}

int ExponentOf(const char* e, const char* end) {
  int power = 0;
  for (const char* c = e + 2; c < end; ++c) power = power * 10 + (*c - '0');
  return e[1] == '-' ? -power : power;
}

// The first `count` significant digits of scientific text s, one unit more
// in the last when `up`, and the power of ten of the first digit.
void Keep(const char* s, const char* end, int count, bool up, char* digits, int& first_power) {
  for (int i = 0; i < count; ++i) digits[i] = DigitAt(s, i);
  const char* e = end - 1;
  while (*e != 'e') --e;
  first_power = ExponentOf(e, end);
  if (!up) return;
  int i = count - 1;
  while (i >= 0 && digits[i] == '9') digits[i--] = '0';
  if (i >= 0) {
    ++digits[i];
  } else {
    // 99...9 became 100...0: one digit more before the point.
    digits[0] = '1';
    ++first_power;
  }
}

// From the exact decimal expansion: the digit after the cut decides.
void ExactRoundedDigits(double m, int count, char* digits, int& first_power) {
  std::array<char, kExactDigits + 16> buf;
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), m,
                                 std::chars_format::scientific, kExactDigits - 1);
  Keep(buf.data(), end, count, DigitAt(buf.data(), count) >= '5', digits, first_power);
}

// From kFastDigits digits. Their tail after the cut is within half a unit of
// the true tail, so it decides the rounding unless it reads exactly 5000...:
// then the true value may lie on either side of the half, or on it.
bool FastRoundedDigits(double m, int count, char* digits, int& first_power) {
  std::array<char, kFastDigits + 16> buf;
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), m,
                                 std::chars_format::scientific, kFastDigits - 1);
  const char* s = buf.data();
  const char first = DigitAt(s, count);
  if (first == '5') {
    int i = count + 1;
    while (i < kFastDigits && DigitAt(s, i) == '0') ++i;
    if (i == kFastDigits) return false;
  }
  Keep(s, end, count, first >= '5', digits, first_power);
  return true;
}

// Powers of ten that doubles hold exactly.
constexpr std::array<double, 23> kExactPowers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// "00" to "99", so that digits go out two per division.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The last `count` decimal digits of v, leading zeros included.
void WriteDigits(uint32_t v, int count, char* out) {
  while (count >= 2) {
    const uint32_t q = v / 100;
    const size_t pair = 2 * static_cast<size_t>(v - q * 100);
    out[count - 2] = kDigitPairs[pair];
    out[count - 1] = kDigitPairs[pair + 1];
    v = q;
    count -= 2;
  }
  if (count == 1) out[0] = static_cast<char>('0' + v % 10);
}

// The usual case, without any text: y = m * 10^k with the k that puts the
// first `count` digits before the point, cut to an integer n, and the
// remainder y - n from a fused multiply-add, which is off by no more than a
// rounding of its own. That remainder decides the rounding; within a hair
// of a half, the exact sign of y minus the half does. False outside the
// exact powers of ten, and near a half too large to be an exact double.
bool ScaledRoundedDigits(double m, int count, char* digits, int& first_power) {
  const double low = kExactPowers[static_cast<size_t>(count - 1)];
  const double high = kExactPowers[static_cast<size_t>(count)];
  // log10(2) (78913 / 2^18) times the power of two below m: the first
  // digit's power or one less. Subnormals come out wrong and fail below.
  const int binary_power = static_cast<int>(std::bit_cast<uint64_t>(m) >> 52) - 1023;
  int power = (binary_power * 78913) >> 18;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int k = count - 1 - power;
    if (k < -22 || k > 22) return false;
    // n: y cut to an integer (below 2^63); the remainder then lies in 0..1
    // give or take a rounding, and carries y's side of n exactly.
    const bool up_scale = k >= 0;
    const double s = kExactPowers[static_cast<size_t>(up_scale ? k : -k)];
    const double n = static_cast<double>(static_cast<int64_t>(up_scale ? m * s : m / s));
    const double rest = up_scale ? std::fma(m, s, -n) : std::fma(-n, s, m) / s;
    // y must have exactly `count` digits before the point.
    if (n < low || (n == low && rest < 0)) {
      --power;
      continue;
    }
    if (n > high || (n == high && rest >= 0)) {
      ++power;
      continue;
    }
    // Halves up: the digits are floor(y + 0.5) = n + floor(t).
    const double t = rest + 0.5;
    if (!(t > -1 && t < 3)) return false;
    // The floor of t, or one off where the sum rounds onto an integer.
    int64_t steps = static_cast<int64_t>(t + 1) - 1;
    const double above = t - static_cast<double>(steps);
    if (above < 1e-9 || above > 1 - 1e-9) {
      // y lies on or next to the half n + j - 1/2; the sign of the fused
      // y - half is exact, where the half itself is an exact double.
      const int64_t j = above < 0.5 ? steps : steps + 1;
      const double whole = n + static_cast<double>(j);
      if (!(whole < 0x1p52)) return false;
      const double half = whole - 0.5;
      const bool at_or_above = up_scale ? std::fma(m, s, -half) >= 0 : std::fma(half, s, -m) <= 0;
      steps = at_or_above ? j : j - 1;
    }
    auto v = static_cast<int64_t>(n) + steps;
    first_power = power;
    if (v == static_cast<int64_t>(high)) {
      v = static_cast<int64_t>(low);
      ++first_power;
    }
    if (count > 8) {
      WriteDigits(static_cast<uint32_t>(v / 100000000), count - 8, digits);
      WriteDigits(static_cast<uint32_t>(v % 100000000), 8, digits + count - 8);
    } else {
      WriteDigits(static_cast<uint32_t>(v), count, digits);
    }
    return true;
  }
  return false;
}

// Where 16 digits lie exactly half way between two texts that both read back
// as m, to_chars takes the one with the even last digit; halves go up here.
// That needs 2 * m * 10^k to be an odd integer, for the k that puts 16
// digits before the point: m = M * 2^E with M odd, E + k + 1 = 0, and the
// integer M * 5^k, which then needs k from 0 to 23.
void HalvesUp(double m, char* digits, int& first_power) {
  const int k = kMaxShown - 1 - first_power;
  if (k < 0 || k > 23) return;
  // m is normal here: k above 23 excludes everything below 10^-8.
  const auto bits = std::bit_cast<uint64_t>(m);
  uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int zeros = std::countr_zero(mantissa);
  mantissa >>= zeros;
  if (static_cast<int>(bits >> 52) - 1075 + zeros + k + 1 != 0) return;
  unsigned __int128 twice = mantissa;
  for (int i = 0; i < k; ++i) twice *= 5;
  const auto up = static_cast<uint64_t>((twice + 1) / 2);
  if (up == static_cast<uint64_t>(kExactPowers[kMaxShown])) {
    digits[0] = '1';
    std::fill(digits + 1, digits + kMaxShown, '0');
    ++first_power;
  } else {
    WriteDigits(static_cast<uint32_t>(up / 100000000), kMaxShown - 8, digits);
    WriteDigits(static_cast<uint32_t>(up % 100000000), 8, digits + kMaxShown - 8);
  }
}

// The count of the shortest digits that read back as m (to_chars picks the
// nearest of them), written with the power of ten of the first; 0 when that
// takes more than kMaxShown. The 17 digits to_chars gives then are the
// correctly rounded ones: unless the last is a 5 they decide the rounding to
// kMaxShown, and those digits are written with `rounded` set; otherwise
// digits and `rounded` stay as they were.
int ShortestDigits(double m, char* digits, int& first_power, bool& rounded) {
  if (m < 1e16 && m == std::floor(m)) {
    // A whole number of at most 16 digits reads back from its own digits,
    // and no decimal with fewer lies within half a unit of it.
    auto [end, ec] = std::to_chars(digits, digits + kMaxShown, static_cast<uint64_t>(m));
    int n = static_cast<int>(end - digits);
    first_power = n - 1;
    while (n > 1 && digits[n - 1] == '0') --n;
    return n;
  }
  std::array<char, 32> buf;
  auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), m, std::chars_format::scientific);
  const char* s = buf.data();
  const char* e = end - 4;  // "e+dd" at the least
  while (*e != 'e') --e;
  int n = e - s == 1 ? 1 : static_cast<int>(e - s) - 1;
  if (n <= kMaxShown) {
    for (int i = 0; i < n; ++i) digits[i] = DigitAt(s, i);
    first_power = ExponentOf(e, end);
    if (n == kMaxShown) {
      HalvesUp(m, digits, first_power);
      while (n > 1 && digits[n - 1] == '0') --n;
    }
    return n;
  }
  // The true value lies within half a unit of the 17th digit of these.
  const char last = DigitAt(s, kMaxShown);
  if (last != '5') {
    Keep(s, end, kMaxShown, last > '5', digits, first_power);
    rounded = true;
  }
  return 0;
}

// Digits of the largest doubles round up to 1.797693134862316D+308, which
// reads back as an infinity; the text stays one unit lower.
constexpr std::string_view kLargestShown = "1797693134862315";

// The number text of x; `exact` skips the short cuts, `shortest` false
// keeps the rounded digits even where fewer read back.
std::string Format(double x, Precision precision, bool exact, bool shortest = true) {
  const bool single = precision == Precision::kSingle;
  if (single) x = static_cast<double>(static_cast<float>(x));
  if (std::isnan(x)) return " NAN";
  const char sign = std::signbit(x) && x != 0 ? '-' : ' ';
  if (std::isinf(x)) return sign == '-' ? "-INF" : " INF";
  if (x == 0) return " 0";

  const int p = single ? 7 : kMaxShown;
  std::array<char, kMaxShown> d;
  int first_power = 0;
  const double m = std::fabs(x);
  // The shortest digits' count, 0 while they are not known: a single
  // precision number keeps its 7 rounded digits, which compiled code relies
  // on; no other text of 7 digits or fewer reads back as the float's value.
  int n = 0;
  bool rounded = false;  // d holds the p rounded digits
  if (!single && shortest) {
    n = ShortestDigits(m, d.data(), first_power, rounded);
    if (exact) rounded = false;
  }
  if (n == 0) {
    if (!rounded && (exact || (!ScaledRoundedDigits(m, p, d.data(), first_power) &&
                               !FastRoundedDigits(m, p, d.data(), first_power)))) {
      ExactRoundedDigits(m, p, d.data(), first_power);
    }
    if (!single && first_power == 308 && std::string_view(d.data(), d.size()) > kLargestShown) {
      std::copy(kLargestShown.begin(), kLargestShown.end(), d.begin());
    }
    n = p;
    while (n > 1 && d[static_cast<size_t>(n - 1)] == '0') --n;
  }
  const int e = first_power - (n - 1);  // power of ten of the last digit

  // Longest form: sign, point, 15 zeros and 16 digits.
  std::array<char, 40> out;
  char* o = out.data();
  *o++ = sign;
  auto digits = [&](int from, int to) {
    for (int i = from; i < to; ++i) *o++ = d[static_cast<size_t>(i)];
  };
  if (std::abs(e) > p || e + n > p) {
    *o++ = d[0];
    if (n > 1) {
      *o++ = '.';
      digits(1, n);
    }
    *o++ = single ? 'E' : 'D';
    *o++ = first_power < 0 ? '-' : '+';
    const int mag = std::abs(first_power);
    if (mag >= 100) *o++ = static_cast<char>('0' + mag / 100);
    *o++ = static_cast<char>('0' + mag / 10 % 10);
    *o++ = static_cast<char>('0' + mag % 10);
  } else if (e + n <= 0) {
    *o++ = '.';
    for (int i = 0; i < -(e + n); ++i) *o++ = '0';
    digits(0, n);
  } else {
    const int whole = e + n;
    if (n <= whole) {
      digits(0, n);
      for (int i = n; i < whole; ++i) *o++ = '0';
    } else {
      digits(0, whole);
      *o++ = '.';
      digits(whole, n);
    }
  }
  return std::string(out.data(), static_cast<size_t>(o - out.data()));
}

}  // namespace

std::string NumberText(double x, Precision precision) {
  // Whole numbers (truth values first of all) need no rounding: their
  // digits are the text.
  if (precision == Precision::kDouble && std::fabs(x) < 1e15 && x == std::trunc(x)) {
    if (x == 0) return " 0";
    std::array<char, 17> out;
    auto [end, ec] = std::to_chars(out.data() + 1, out.data() + out.size(),
                                   static_cast<int64_t>(std::fabs(x)));
    out[0] = x < 0 ? '-' : ' ';
    return std::string(out.data(), static_cast<size_t>(end - out.data()));
  }
  return Format(x, precision, false);
}

namespace detail {
std::string NumberTextExact(double x, Precision precision) {
  return Format(x, precision, true);
}
std::string RoundedNumberText(double x, Precision precision) {
  return Format(x, precision, true, false);
}
}  // namespace detail

namespace {

// Any number text from position i on (after the blanks and the sign): the
// digits, a point and an exponent, built into one text for the conversion.
[[gnu::noinline]] double ReadNumber(std::string_view text, size_t i, bool negative) {
  const size_t size = text.size();
  std::string mantissa;
  bool point = false;
  bool any_digit = false;
  int whole_digits = 0;   // significant digits before the point
  int leading_zeros = 0;  // zeros after the point before the first significant one
  bool significant = false;
  for (; i < size; ++i) {
    char c = text[i];
    if (IsDigit(c)) {
      any_digit = true;
      if (c != '0') significant = true;
      if (!point && significant) ++whole_digits;
      if (point && !significant) ++leading_zeros;
      mantissa += c;
    } else if (c == '.' && !point) {
      point = true;
      mantissa += c;
    } else {
      break;
    }
  }
  if (!any_digit || !significant) return 0.0;

  long long exponent = 0;
  if (i < size && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    size_t j = i + 1;
    bool exp_negative = false;
    if (j < size && (text[j] == '+' || text[j] == '-')) exp_negative = text[j++] == '-';
    // Saturate: anything this far out is an infinity or zero anyway.
    for (; j < size && IsDigit(text[j]); ++j) {
      if (exponent < 100000000) exponent = exponent * 10 + (text[j] - '0');
    }
    if (exp_negative) exponent = -exponent;
  }

  std::string number = mantissa + "e" + std::to_string(exponent);
  double value = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc::result_out_of_range) {
    long long order = exponent + (whole_digits > 0 ? whole_digits : -leading_zeros);
    value = order > 0 ? HUGE_VAL : 0.0;
  } else if (ec != std::errc()) {
    value = 0.0;
  }
  if (value == 0) return 0.0;
  return negative ? -value : value;
}

}  // namespace

double TextToNumber(std::string_view text) {
  size_t i = 0;
  const size_t size = text.size();
  while (i < size && text[i] == ' ') ++i;
  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Whole numbers of up to 15 digits are exact doubles: no text to build.
  size_t j = i;
  int64_t whole = 0;
  while (j < size && j - i < 16 && IsDigit(text[j])) whole = whole * 10 + (text[j++] - '0');
  const bool more = j < size && (IsDigit(text[j]) || text[j] == '.' || text[j] == 'E' ||
                                 text[j] == 'e' || text[j] == 'D' || text[j] == 'd');
  if (j > i && j - i <= 15 && !more) {
    if (whole == 0) return 0.0;
    return negative ? -static_cast<double>(whole) : static_cast<double>(whole);
  }
  return ReadNumber(text, i, negative);
}

bool LooksNumeric(std::string_view text) {
  if (text.empty()) return true;
  char c = text[0];
  return c == ' ' || c == '-' || IsDigit(c);
}

bool IsNumberSyntax(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  std::string_view a = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (TextToNumber(a) == 0 && a[0] != '0') return false;

  // Positions are 1-based; 0 means "not seen yet".
  size_t exponent_at = 0;
  size_t point_at = 0;
  for (size_t i = 1; i <= a.size(); ++i) {
    char c = a[i - 1];
    if (IsDigit(c)) continue;
    if (c == '+' || c == '-') {
      if (i != 1 && i != exponent_at + 1) return false;
    } else if (c == '.') {
      if (point_at != 0) return false;
      point_at = i;
    } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      if (exponent_at != 0) return false;
      exponent_at = i;
      point_at = i;  // no point after the exponent letter
    } else {
      return false;
    }
  }
  return true;
}

bool NumberOverflows(std::string_view text) {
  // Only as NumberText writes them: "inf" is also a word an answer may be.
  const std::string_view a = text.substr(0, text.find_last_not_of(' ') + 1);
  if (a == " INF" || a == "-INF" || a == " NAN") return true;
  // Without an exponent, fewer than 309 digits stay below 10^308.
  if (a.size() < 309 && a.find_first_of("EeDd") == std::string_view::npos) return false;
  return !std::isfinite(TextToNumber(text));
}

bool CheckNumber(UiLayer& p, std::string_view text) {
  if (!IsNumberSyntax(text)) {
    if (!text.empty()) ShowMessage(p, 2, "");
    return false;
  }
  if (NumberOverflows(text)) {
    ShowMessage(p, kNumberTooLarge, "");
    return false;
  }
  return true;
}

double Floor(double x) {
  return std::fabs(x) <= kSingle1E38 ? std::floor(x) : x;
}

double RoundToDecimals(double x, double n) {
  // Written so that a not-a-number n also leaves x alone.
  if (x == 0 || !(n >= 0 && n <= 12) || std::fabs(x) > kSingle1E12) return x;
  static constexpr std::array<double, 13> kPowers = {1e0, 1e1, 1e2, 1e3,  1e4,  1e5, 1e6,
                                                     1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
  const double s = std::signbit(x) ? -kPowers[static_cast<size_t>(Floor(n))]
                                   : kPowers[static_cast<size_t>(Floor(n))];
  return Floor(x * s + 0.5) / s;
}

}  // namespace sag
