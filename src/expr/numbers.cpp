/*
 * Turns numbers into texts and texts back into numbers, and rounds. Writing starts from an exact
 * decimal expansion cut to 7 or 16 significant digits, and the E or D exponents it writes are
 * understood by the reader. Reading takes whatever number opens the text and gives zero where
 * there is none, so the stricter syntax test exists beside it and calls it first. Nothing is kept
 * between calls.
 */
#include "expr/numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "shell/messages.h"

namespace sag {
namespace {

// Every double's exact decimal expansion fits in this many significant digits,
// so rounding halves up can look at the true digit after the cut.
constexpr int kExactDigits = 768;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The significant digits of m > 0 (finite) rounded halves up to `count`, and
// the power of ten of the first digit.
void RoundedDigits(double m, int count, std::string& digits, int& first_power) {
  // m must be finite and above zero, and count below kExactDigits, because the digit at index
  // count is read to decide the rounding.
  std::array<char, kExactDigits + 16> buf;
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), m,
                                 std::chars_format::scientific, kExactDigits - 1);
  std::string_view s(buf.data(), static_cast<size_t>(end - buf.data()));
  // s is "d.ddd...e+XX"
  size_t e = s.find('e');
  digits.assign(1, s[0]);
  digits.append(s.substr(2, e - 2));
  int power = 0;
  for (size_t i = e + 2; i < s.size(); ++i) power = power * 10 + (s[i] - '0');
  if (s[e + 1] == '-') power = -power;

  // The expansion is exact, so this one digit settles the rounding; no later digit can change it.
  bool up = digits[static_cast<size_t>(count)] >= '5';
  digits.resize(static_cast<size_t>(count));
  if (up) {
    // The carry runs left through nines. With count 2, 9.96 gives "99" and a 6: both nines become
    // 0, a 1 goes in front, the spare last zero is dropped, and "10" with the power raised from 0
    // to 1 stands for 10.
    int i = count - 1;
    while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++digits[static_cast<size_t>(i)];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++power;
    }
  }
  first_power = power;
}

}  // namespace

std::string NumberText(double x, Precision precision) {
  const bool single = precision == Precision::kSingle;
  // Narrowing comes before the special cases, because a tiny double can become zero as a float and
  // must then print as " 0".
  if (single) x = static_cast<double>(static_cast<float>(x));
  if (std::isnan(x)) return " NAN";
  // The first character is a minus or a blank in the place of the sign; negative zero gets the
  // blank.
  std::string out(1, std::signbit(x) && x != 0 ? '-' : ' ');
  if (std::isinf(x)) return out + "INF";
  if (x == 0) return out + "0";

  const int p = single ? 7 : 16;
  std::string d;
  int first_power = 0;
  RoundedDigits(std::fabs(x), p, d, first_power);
  // The first digit is never zero here, so at least one digit stays.
  d.erase(d.find_last_not_of('0') + 1);
  const int n = static_cast<int>(d.size());
  const int e = first_power - (n - 1);  // power of ten of the last digit

  // The place of the last digit decides, not the size alone: .00001 has e = -5 and stays plain,
  // while a 16-digit number of the same size has e = -20 and takes an exponent. As a double, 1e15
  // has e + n = 16 and is written out; 1e16 has 17 and becomes " 1D+16".
  if (std::abs(e) > p || e + n > p) {
    out += d[0];
    if (n > 1) out.append(".").append(d, 1);
    out += single ? 'E' : 'D';
    out += first_power < 0 ? '-' : '+';
    int mag = std::abs(first_power);
    if (mag < 10) out += '0';
    out += std::to_string(mag);
  } else if (e + n <= 0) {
    // No zero stands before the point: .001 has digits "1" and e = -3, so two zeros are filled in
    // and the text is " .001".
    out.append(".").append(static_cast<size_t>(-(e + n)), '0').append(d);
  } else {
    const int whole = e + n;
    if (n <= whole) {
      out.append(d).append(static_cast<size_t>(whole - n), '0');
    } else {
      out.append(d, 0, static_cast<size_t>(whole))
          .append(".")
          .append(d, static_cast<size_t>(whole));
    }
  }
  return out;
}

// Reads the longest number at the start of the text and ignores the rest, so "12abc" gives 12.
// Leading blanks are skipped.
double TextToNumber(std::string_view text) {
  size_t i = 0;
  const size_t size = text.size();
  while (i < size && text[i] == ' ') ++i;
  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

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
      // The limit keeps the exponent below a billion however many digits follow, so it cannot
      // overflow.
      if (exponent < 100000000) exponent = exponent * 10 + (text[j] - '0');
    }
    if (exp_negative) exponent = -exponent;
  }

  // The exponent is always rebuilt with an "e", since from_chars does not know the letter D.
  std::string number = mantissa + "e" + std::to_string(exponent);
  double value = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves value untouched when out of range, so the decimal order tells which side
    // was passed: "1E400" has order 401 and becomes infinity, ".001E-400" has -402 and becomes
    // zero.
    long long order = exponent + (whole_digits > 0 ? whole_digits : -leading_zeros);
    value = order > 0 ? HUGE_VAL : 0.0;
  } else if (ec != std::errc()) {
    value = 0.0;
  }
  // Returns plain zero, so a minus sign never yields negative zero.
  if (value == 0) return 0.0;
  return negative ? -value : value;
}

bool LooksNumeric(std::string_view text) {
  // An empty text counts as numeric. Only the first character is looked at; the blank matches the
  // sign place NumberText writes.
  if (text.empty()) return true;
  char c = text[0];
  return c == ' ' || c == '-' || IsDigit(c);
}

bool IsNumberSyntax(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  std::string_view a = text.substr(first, text.find_last_not_of(' ') - first + 1);
  // Catches texts such as "E5" or a lone "-", which the character loop below would let through.
  if (TextToNumber(a) == 0 && a[0] != '0') return false;

  // Positions are 1-based; 0 means "not seen yet".
  size_t exponent_at = 0;
  size_t point_at = 0;
  for (size_t i = 1; i <= a.size(); ++i) {
    char c = a[i - 1];
    if (IsDigit(c)) continue;
    if (c == '+' || c == '-') {
      // A sign may only open the text or directly follow the exponent letter: in "1E-5" the letter
      // is at 2 and the sign at 3.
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

bool CheckNumber(Program& p, std::string_view text) {
  if (IsNumberSyntax(text)) return true;
  // An empty text fails without a message; one of blanks alone does show it.
  if (!text.empty()) ShowMessage(p, 2, "");
  return false;
}

double Floor(double x) {
  // Not-a-number fails the comparison and is returned as it is.
  return std::fabs(x) <= kSingle1E38 ? std::floor(x) : x;
}

double RoundToDecimals(double x, double n) {
  // Written so that a not-a-number n also leaves x alone.
  if (x == 0 || !(n >= 0 && n <= 12) || std::fabs(x) > kSingle1E12) return x;
  static constexpr std::array<double, 13> kPowers = {1e0, 1e1, 1e2, 1e3,  1e4,  1e5, 1e6,
                                                     1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
  // The power takes the sign of x, so the product is positive and halves round away from zero:
  // -2.5 with n = 0 gives 2.5 + 0.5, floor 3, divided by -1 is -3. A fractional n is cut, so 2.9
  // means two decimals.
  const double s = std::signbit(x) ? -kPowers[static_cast<size_t>(Floor(n))]
                                   : kPowers[static_cast<size_t>(Floor(n))];
  return Floor(x * s + 0.5) / s;
}

}  // namespace sag
