#include "expr/text_output.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "expr/expr_layer.h"
#include "kb/objects.h"
#include "platform/text.h"
#include "ui/messages.h"
#include "ui/numbers.h"
#include "ui/screen.h"

namespace sag {
namespace {

// Replaces every occurrence of `code`, searching on after each insertion.
template <class F>
void ReplaceAll(std::string& text, std::string_view code, F&& replacement) {
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(code, from);
    if (at == std::string::npos) return;
    from = replacement(text, at);
  }
}

// "^<" and "^>": the word after the code shows (underscores as blanks) or
// disappears with the blank after it. Returns where the search goes on.
size_t ReplaceWord(std::string& text, size_t at, bool show) {
  const size_t start = at + 2;
  size_t end = start;
  while (end < text.size() && text[end] == ' ') ++end;
  while (end < text.size() && text[end] != ' ') ++end;
  std::string word = text.substr(start, end - start);
  if (show) {
    std::replace(word.begin(), word.end(), '_', ' ');
    text.replace(at, end - at, word);
    return at + word.size();
  }
  text.erase(at, std::min(end + 1, text.size()) - at);
  return at;
}

// The certainty in per cent, cut to two decimals. Hundredths are counted as
// a whole number and written out digit by digit: .756 is 75.6, where the
// quotient by 100 would read back as 75.59999999999999, and .29 (2899.99...
// hundredths in binary) is 29.
std::string PercentText(double certainty) {
  const double scaled = certainty * 10000;
  const double nearest = std::round(scaled);
  const bool noise = std::abs(scaled - nearest) <= 1e-9 * std::max(1.0, std::abs(nearest));
  const double hundredths = noise ? nearest : std::floor(scaled);
  if (!(std::abs(hundredths) < 1e15)) return Trim(NumberText(hundredths / 100));
  const auto n = static_cast<long long>(hundredths);
  std::string digits = std::to_string(n < 0 ? -n : n);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  std::string text = digits.substr(0, digits.size() - 2);
  std::string fraction = digits.substr(digits.size() - 2);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  if (!fraction.empty()) {
    if (text == "0") text.clear();  // as numbers are written: .5, not 0.5
    text += "." + fraction;
  }
  return n < 0 ? "-" + text : text;
}

}  // namespace

std::string ValueDisplayText(const ExprLayer& p, std::string_view value, bool logical) {
  if (value == " 0") return logical ? MessageText(p, 105) : "0";
  if (value == " 1") return logical ? MessageText(p, 106) : "1";
  if (value == "?") return MessageText(p, 107);
  if (value == "??") return MessageText(p, 108);
  if (value.empty()) return MessageText(p, 109);
  return UpperText(Trim(value));
}

namespace {

// ExpandText with the certainty found only where the text asks for it:
// `certainty()` gives it.
template <class Certainty>
std::string Expand(ExprLayer& p, int object, Certainty&& certainty, std::string_view value,
                   std::string_view text) {
  std::string out(text);
  // Each replacement is made only where its code occurs: most texts have
  // one or two, and this runs for every value shown.
  auto plain = [&](std::string_view code, auto&& make) {
    if (out.find(code) == std::string::npos) return;
    const std::string with = make();
    ReplaceAll(out, code, [&](std::string& t, size_t at) {
      t.replace(at, code.size(), with);
      return at + with.size();
    });
  };
  plain("^*", [&] { return ObjectName(p.kb, object); });
  plain("^@", [&] { return p.expr_services->DisplayName(object); });
  plain("^?", [&] {
    const int type =
        object > 0 && object <= p.kb.cap.objects ? p.kb.value_type[static_cast<size_t>(object)] : 0;
    return ValueDisplayText(p, value, type == 1 || type == -1);
  });
  if (out.find('^') == std::string::npos) return out;
  const std::string c = certainty();
  const bool is_zero = TextToNumber(c) == 0;
  ReplaceAll(out, "^<", [&](std::string& t, size_t at) { return ReplaceWord(t, at, is_zero); });
  ReplaceAll(out, "^>", [&](std::string& t, size_t at) { return ReplaceWord(t, at, !is_zero); });
  plain("^#", [&] { return Trim(c); });
  plain("^", [&] { return PercentText(TextToNumber(c)) + "%"; });
  return out;
}

}  // namespace

std::string ExpandText(ExprLayer& p, int object, std::string_view certainty, std::string_view value,
                       std::string_view text) {
  return Expand(
      p, object, [&] { return std::string(certainty); }, value, text);
}

void ShowObjectText(ExprLayer& p, int object, std::string_view text) {
  int nl = 1;
  if (!text.empty() && text.back() == ';') {
    text.remove_suffix(1);
    nl = 0;
  }
  Kb& kb = p.kb;
  const int head =
      object > 0 && object <= kb.cap.objects ? kb.value_head[static_cast<size_t>(object)] : 0;
  if (head <= 0) {
    PrintText(p, ExpandText(p, object, "??", "??", text), nl);
    return;
  }
  std::string previous;
  bool first = true;
  int at = head;
  for (int n = 0; at > 0 && at <= kb.cap.values && n < kb.cap.values; ++n) {
    const ValueRecord& rec = kb.trail[static_cast<size_t>(at)];
    const int next = rec.link;
    std::string_view v(rec.value.data(), rec.value.size());
    v = v.substr(0, v.find_last_not_of(' ') + 1);
    const std::string value = UpperText(v);
    // Reading the value a name leads to determines nothing: it is left
    // unread where no code shows it.
    std::string e = Expand(
        p, object, [&] { return p.expr_services->Dereference(value); }, value, text);
    if (first || e != previous) PrintText(p, e, nl);
    first = false;
    previous = std::move(e);
    at = next;
  }
}

}  // namespace sag
