/*
 * Splits a typed statement line into indent, keyword code and operand, checks it, and puts its
 * letters into standard case. Both the check and the case change start from the same split, so
 * they agree on what the keyword is. The check picks its test by keyword code and, on failure,
 * gives the column to point at, counted from 1 in the whole line including the indent. Keyword
 * texts come from the message table, not from this code.
 */
#include "expr/statement_line.h"

#include "expr/compiler.h"
#include "expr/expr_layer.h"
#include "kb/tables.h"
#include "ui/messages.h"
#include "ui/numbers.h"
#include "ui/screen.h"

namespace sag {
namespace {

constexpr int kLastSearchedKeyword = 55;  // 56 closes items and is never typed

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

std::string TrimBoth(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

std::string KeywordText(const ExprLayer& p, int code) {
  return TrimField(p.msg.Keyword(code));
}

bool IsNameOperand(int k) {
  return (k >= 1 && k <= 6) || (k >= 11 && k <= 22) || k == 44 || k == 45;
}
bool IsRangedExpression(int k) {
  return (k >= 7 && k <= 10) || k == 26;
}
bool IsPlainExpression(int k) {
  return (k >= 23 && k <= 25) || (k >= 27 && k <= 30);
}
bool TakesNoOperand(int k) {
  return (k >= 41 && k <= 43) || k == 46 || (k >= 48 && k <= 50);
}

bool CheckChoices(ExprLayer& p, std::string_view c, int operand_at, int& error_position) {
  // The added commas make a leading, trailing or sole empty choice show up as ",," too.
  const std::string wrapped = "," + std::string(c) + ",";
  if (const size_t empty = wrapped.find(",,"); empty != std::string::npos) {
    ShowMessage(p, 7, "");
    // Points at the second comma of the pair: in "a,,b" the pair is at index 2 of the wrapped
    // text, which gives operand_at + 2. An empty operand gives operand_at itself.
    error_position = static_cast<int>(empty) + 1 + operand_at - 1;
    return false;
  }
  int position = 1;
  while (position <= static_cast<int>(c.size())) {
    // Point at the name itself, not at the comma before it.
    const int name_at = position == 1 ? 1 : position + 1;
    const std::string name = ScanToken(c, ",", position);
    if (!CheckNewName(p, name)) {
      error_position = name_at + operand_at - 1;
      return false;
    }
  }
  return true;
}

bool CheckAssignment(ExprLayer& p, std::string_view c, std::string_view keyword, int operand_at,
                     int& error_position) {
  int equals_at = 1;
  const std::string name = ScanToken(c, "=", equals_at);
  // A name equal to the whole operand means there was no "=".
  if (name.empty() || name == c) {
    ShowMessage(p, 1, "");
    error_position = operand_at;
    return false;
  }
  // A name that SettingNumber knows is accepted without the new-name check.
  if (SettingNumber(p, name) == 0 && !CheckNewName(p, name)) {
    error_position = operand_at;
    return false;
  }
  int compile_error = 0;
  // The whole operand is compiled, name and "=" included. The position the compiler reports is not
  // passed on; the error column comes from where the scan for "=" stopped.
  if (CompileExpression(p, c, false, compile_error, keyword).empty()) {
    error_position = equals_at + operand_at;
    return false;
  }
  return true;
}

}  // namespace

SplitResult SplitLine(const ExprLayer& p, std::string_view line) {
  // A blank line and a line opening with a quote both get kBlankLine and indent 0; for the latter
  // the operand holds the text from the quote on.
  SplitResult r;
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos || line[first] == '\'') {
    r.code = kBlankLine;
    if (first != std::string_view::npos) r.operand = std::string(line.substr(first));
    return r;
  }
  r.indent = static_cast<int>(first);
  const std::string t = TrimField(line.substr(first));
  std::string u = t;
  for (char& ch : u) ch = Upper(ch);
  // Keywords are tried in code order and the first match wins. The comparison uses the upper-case
  // copy, while the operand is cut from t and keeps its case.
  for (int k = 1; k <= kLastSearchedKeyword; ++k) {
    // Every line read is tried against every keyword: most differ in their
    // first character (a keyword that starts with a blank can never match).
    std::string_view w = p.msg.Keyword(k);
    if (w.empty() || w[0] != u[0]) continue;
    while (!w.empty() && w.back() == ' ') w.remove_suffix(1);
    if (u.compare(0, w.size(), w) != 0) continue;
    if (u.size() == w.size()) {
      r.code = k;
      return r;
    }
    // The keyword must end at a blank, or a longer word that merely begins with it would be split.
    // Such a line goes on to the other keywords and may end up as a name.
    if (u[w.size()] == ' ') {
      r.code = k;
      r.operand = t.substr(w.size() + 1);
      return r;
    }
  }
  // A line without a keyword is a name as a whole.
  r.code = AND_OBJECT;
  r.operand = t;
  return r;
}

bool CheckLine(ExprLayer& p, std::string_view line, int line_number, int& error_position) {
  const auto& buffer = p.kb.item_lines;
  // A line equal to the one stored at this index is accepted without further checks. A negative
  // line_number skips this shortcut.
  if (line_number >= 0 && static_cast<size_t>(line_number) < buffer.size() &&
      buffer[static_cast<size_t>(line_number)] == line)
    return true;

  const SplitResult s = SplitLine(p, line);
  const int k = s.code;
  const std::string& c = s.operand;
  const std::string keyword = KeywordText(p, k);
  // Column of the operand: with indent 2 and a four-letter keyword, the keyword fills columns 3 to
  // 6, a blank is at 7 and the operand starts at 8.
  const int operand_at = static_cast<int>(keyword.size()) + s.indent + 2;

  auto fail_at = [&](int position) {
    error_position = position;
    return false;
  };
  auto compiles = [&]() {
    int compile_error = 0;
    if (!CompileExpression(p, c, false, compile_error, keyword).empty()) return true;
    // Position 1 within the operand is column operand_at, hence the minus one.
    error_position = compile_error + operand_at - 1;
    return false;
  };

  if (k == kBlankLine) return true;
  // fail_at always returns false, so it sets the column and gives the result at once. There is no
  // keyword here, so the name starts right after the indent.
  if (k == AND_OBJECT) return CheckNewName(p, c) || fail_at(s.indent + 1);
  if (IsNameOperand(k)) return CheckNewName(p, c) || fail_at(operand_at);
  if (IsRangedExpression(k)) {
    if (!compiles()) return false;
    // Only a plain number can be tested against 0 to 1 now: "1.5" is refused, but "0.5+1" is not
    // number syntax and passes once it compiles.
    if (IsNumberSyntax(c)) {
      const double x = TextToNumber(c);
      if (!(x >= 0 && x <= 1)) {
        ShowMessage(p, 16, keyword);
        return fail_at(operand_at);
      }
    }
    return true;
  }
  if (IsPlainExpression(k)) return compiles();
  if (k == CHOICES) return CheckChoices(p, c, operand_at, error_position);
  if (k == ASSIGN) return CheckAssignment(p, c, keyword, operand_at, error_position);
  if (k == DESCRIPTION || k == HELP) {
    if (c.empty()) {
      ShowMessage(p, 5, keyword);
      return fail_at(operand_at);
    }
    if (k == HELP) {
      // The file name ends at the first comma, or at the end of the operand if there is none.
      const std::string file = TrimBoth(std::string_view(c).substr(0, c.find(',')));
      if (!ValidFileName(file)) {
        ShowMessage(p, 31, file);
        return fail_at(operand_at);
      }
    }
    return true;
  }
  if (TakesNoOperand(k) && !c.empty()) {
    ShowMessage(p, 9, keyword);
    return fail_at(operand_at);
  }
  // Codes that none of the tests above picks out are accepted as they are.
  return true;
}

std::string NormaliseLineCase(const ExprLayer& p, std::string_view line) {
  const SplitResult s = SplitLine(p, line);
  const int k = s.code;
  // Lines holding only a quote text give an empty string as well.
  if (k == kBlankLine) return "";
  std::string text;
  if (k == AND_OBJECT) {
    text = LowerText(s.operand);
  } else {
    const std::string w = KeywordText(p, k);
    // Names, HELP operands and expressions are lowered; other operands keep the case they were
    // typed in.
    const bool expression = (k >= 7 && k <= 10) || (k >= 23 && k <= 30) || k == ASSIGN;
    if (IsNameOperand(k) || k == HELP || expression) {
      text = w + " " + LowerText(s.operand);
    } else {
      text = w + " " + s.operand;
    }
    if (expression) {
      // Raises the word directly before each "(" again after the lowering: "min(a)" becomes
      // "MIN(a)". A blank before the "(" stops the walk at once, so grouping brackets change
      // nothing.
      for (size_t i = text.find('('); i != std::string::npos; i = text.find('(', i + 1)) {
        for (size_t j = i; j > 0; --j) {
          const char up = Upper(text[j - 1]);
          if (kIdentifierChars.find(up) == std::string_view::npos) break;
          text[j - 1] = up;
        }
      }
    }
    if (text.size() > line.size()) text.resize(line.size());
  }
  return std::string(static_cast<size_t>(s.indent), ' ') + TrimField(text);
}

}  // namespace sag
