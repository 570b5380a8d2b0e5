// Numbers as text: the one written form of numbers, reading them back, the
// syntax check for numbers the user or a source file supplies, and rounding.
#pragma once

#include <string>
#include <string_view>

namespace sag {

struct UiLayer;

// Single precision is only for number literals stored in compiled code.
enum class Precision { kDouble, kSingle };
inline constexpr Precision kDoublePrecision = Precision::kDouble;
inline constexpr Precision kSinglePrecision = Precision::kSingle;

// Powers of ten as the single-precision constants the arithmetic has always
// compared against (1E12, 1E27, 1E38 rounded to float), exact as doubles.
inline constexpr double kSingle1E12 = 999999995904.0;
inline constexpr double kSingle1E27 = 999999988484154753734934528.0;
inline constexpr double kSingle1E38 = 99999996802856924650656260769173209088.0;

// A sign character (blank or "-") and significant digits in plain,
// leading-point or exponent ("D" double, "E" single) form: " 7", "-.25",
// " 1.5D+20". A double gets the fewest digits, at most 16, that
// TextToNumber reads back as the same double (" .6666667", not
// " .6666666999999999"); where 16 are not enough, and always in single
// precision, the correctly rounded 16 or 7 digits (halves up; the largest
// doubles stay one unit lower, which does not read back as an infinity).
// Infinities and not-a-number, which the arithmetic can produce without an
// error, are written " INF", "-INF" and " NAN"; they are never stored.
std::string NumberText(double x, Precision precision = kDoublePrecision);

namespace detail {
// NumberText always from the full decimal expansion, bypassing the short
// cuts NumberText takes wherever fewer digits decide the rounding; for
// checking them.
std::string NumberTextExact(double x, Precision precision);
// The correctly rounded 16 or 7 digits, also where fewer would read back.
std::string RoundedNumberText(double x, Precision precision = kDoublePrecision);
}  // namespace detail

// Leading blanks, an optional sign, digits with at most one point and an
// optional E/e/D/d exponent; stops at the first character that does not fit.
// 0 when no number is there; overflow gives an infinity.
double TextToNumber(std::string_view text);

// First character a blank, "-" or a digit; the empty text counts too.
bool LooksNumeric(std::string_view text);

// The syntax check for a number typed by the user or read from a source.
bool IsNumberSyntax(std::string_view text);
// A number too large for the arithmetic: a text that reads as an infinity,
// or one of the texts NumberText writes for infinities and not-a-number.
bool NumberOverflows(std::string_view text);
// The message for a number too large, wherever it is given.
inline constexpr int kNumberTooLarge = 46;
// IsNumberSyntax (else message 2 for a non-empty text), and not too large
// (else message 46).
bool CheckNumber(UiLayer& p, std::string_view text);

// The floor toward minus infinity up to the magnitude kSingle1E38; larger
// values (already integral) come back unchanged.
double Floor(double x);

// x rounded to Floor(n) decimals, halves away from zero; x unchanged when it
// is 0, above kSingle1E12 in magnitude, or n lies outside 0..12.
double RoundToDecimals(double x, double n);

}  // namespace sag
