// The expression evaluator: a postfix interpreter over one shared stack of
// value texts, plus the value operations the engine combines truth values
// with.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace sag {

struct ExprLayer;

// A text held in place: the stack is touched on every step, so its entries
// never allocate. Longer texts are cut to the capacity.
template <size_t N>
class FixedText {
 public:
  static constexpr size_t kCapacity = N;

  FixedText() = default;
  explicit FixedText(std::string_view s) { Assign(s); }
  // Copies only the bytes in use.
  FixedText(const FixedText& o) { Assign(o.view()); }
  FixedText& operator=(const FixedText& o) {
    if (this != &o) Assign(o.view());
    return *this;
  }

  void Assign(std::string_view s) {
    size_ = static_cast<uint16_t>(std::min(s.size(), N));
    if (size_ > 0) std::memmove(data_, s.data(), size_);
  }
  void Append(std::string_view s) {
    const size_t n = std::min(s.size(), N - size_);
    if (n > 0) std::memcpy(data_ + size_, s.data(), n);
    size_ = static_cast<uint16_t>(size_ + n);
  }
  void Clear() { size_ = 0; }

  std::string_view view() const { return {data_, size_}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool operator==(std::string_view s) const { return view() == s; }

 private:
  uint16_t size_ = 0;
  char data_[N];
};

// Room for any string literal code can hold (its length is one byte).
inline constexpr size_t kEntryWidth = 255;
using EntryText = FixedText<kEntryWidth>;

// One stack entry. Every entry stands for a text; a whole number is kept as
// the number until its text is wanted (its text would read back exactly the
// same), and an object reference until the object's value is taken.
struct EvalEntry {
  enum class Kind : uint8_t { kText, kNumber, kReference };
  Kind kind = Kind::kText;
  bool parsed = false;  // kText: `number` holds the text read as a number
  int16_t object = 0;   // kReference
  double number = 0;
  EntryText text;  // kText

  void SetText(std::string_view s) {
    kind = Kind::kText;
    parsed = false;
    text.Assign(s);
  }
};

// The evaluation stack shared by every (nested) evaluation.
struct EvalState {
  static constexpr int kCapacity = 50;
  std::array<EvalEntry, kCapacity + 1> entries{};  // 1..kCapacity
  int top = 0;
  // What an overflowing computation gives; fixed once per program.
  double ceiling = std::exp(20000.0);
  // Off, code that is one object runs through the interpreter too (tests
  // compare the two).
  bool lone_references = true;
};

// Runs the code in text slot expression + 1 (-1: the scratch slot 0). The
// object named by cell `cell`'s operand is watched: once it has a value the
// evaluation stops and returns it (0: nothing watched).
std::string Evaluate(ExprLayer& p, int expression, int cell);
// The same for code held by the caller.
std::string EvaluateCode(ExprLayer& p, std::string_view code, int cell);

// -1 when the text is neither "?" nor "??", else 0. Inline: it is asked
// of nearly every value the engine handles.
inline int IsValue(std::string_view text) {
  const bool unknown =
      !text.empty() && text.size() <= 2 && text[0] == '?' && (text.size() == 1 || text[1] == '?');
  return unknown ? 0 : -1;
}
// Position (from 1) of `s` in the object's value chain, 0 when absent; for
// an object without a real value, -1 when `s` is that "?" or "??".
int HasListedValue(ExprLayer& p, int object, std::string_view s);

double Minimum(double a, double b);
double Maximum(double a, double b);
// Truth-value logic; setting 5 chooses minimum/maximum or product logic.
std::string And(ExprLayer& p, std::string_view a, std::string_view b);
std::string Or(ExprLayer& p, std::string_view a, std::string_view b);
std::string Scale(std::string_view a, std::string_view b);
std::string Not(std::string_view a);

}  // namespace sag
