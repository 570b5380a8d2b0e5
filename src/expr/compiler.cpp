/*
 * Turns an infix expression into postfix code in one pass from left to right. Run alternates
 * between Operand, which emits literals, settings and object references or pushes a prefix,
 * bracket or function, and Operator, which first emits the waiting operators that bind at least as
 * tightly and then pushes the new one. Both work on the same source text, 1-based position, output
 * and operator stack, whose entries count down the arguments still expected. A failure shows a
 * message and gives back an empty code with the position of the token. The free functions supply
 * the token scanning and name lookups.
 */
#include "expr/compiler.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "expr/expr_layer.h"
#include "kb/objects.h"
#include "kb/opcodes.h"
#include "ui/messages.h"
#include "ui/numbers.h"

namespace sag {
namespace {

constexpr size_t kOperatorNameWidth = 10;
constexpr size_t kSettingNameWidth = 32;
constexpr int16_t kOuterPrecedence = 255;
// Input errors naming what is wrong.
constexpr int kMessageOutOfPlace = 17;
constexpr int kMessageMissingAtEnd = 21;

// Changes the letters A to Z alone and ignores the locale, so bytes from 128 up pass through
// unchanged.
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string UpperText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

std::string LowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// "." + the name cut or padded to `width` + "." searched in a ".name.name."
// list; only a match on a field boundary counts, so a stray "." inside a
// stored name cannot shift the answer onto a neighbouring record.
int FindInNameList(const std::string& list, std::string_view name, size_t width) {
  std::string key = ".";
  key += PadField(name, width);
  key += '.';
  // Neighbouring fields share a ".", so the step is one more than the width. With width 10 a match
  // at offset 22 is record 22 / 11 + 1 = 3.
  const size_t stride = width + 1;
  for (size_t at = 0; at + key.size() <= list.size(); at += stride)
    if (list.compare(at, key.size(), key) == 0) return static_cast<int>(at / stride) + 1;
  return 0;
}

// Low byte first, negative numbers in two's complement: -2 becomes FE FF. ReadInt16 in the
// evaluator relies on this order.
void EmitInt16(std::string& out, int value) {
  const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

template <class T>
void EmitLittleEndian(std::string& out, T bits) {
  for (size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

void EmitNumber(std::string& out, double x) {
  // The bound is strict on both sides, so -32768 goes on to the wider forms although 16 bits could
  // hold it.
  if (Floor(x) == x && std::fabs(x) < 32768) {
    out += static_cast<char>(op::kInt16);
    EmitInt16(out, static_cast<int>(x));
    return;
  }
  // Single precision only where the text opcode 43 pushes reads back as the
  // literal itself: 0.1 (" .1") still takes 5 bytes, 123456789 (" 1.234568E+08")
  // does not.
  const double scaled = x * 1e7;
  // The size test comes first and keeps the cast to float in range. The scaled test lets through
  // numbers of at most seven decimals.
  if (std::fabs(x) < kSingle1E38 && Floor(scaled) == scaled &&
      TextToNumber(NumberText(x, kSinglePrecision)) == x) {
    out += static_cast<char>(op::kSingle);
    EmitLittleEndian(out, std::bit_cast<uint32_t>(static_cast<float>(x)));
    return;
  }
  out += static_cast<char>(op::kDouble);
  EmitLittleEndian(out, std::bit_cast<uint64_t>(x));
}

// Holds a copy of the table record, so counting its arguments down leaves the shared operator
// table unchanged.
struct StackEntry {
  OperatorRecord op;
  int record = 0;  // operator table record; 0 for the outer level
};

class Compiler {
 public:
  Compiler(ExprLayer& p, std::string_view source, bool create, std::string_view outer_name)
      : p_(p), create_(create) {
    source_ = UpperText(TrimField(source));
    // Entry 0 stands for the whole expression: it has one argument, and a precedence at which the
    // pop loop stops. Its name is what message 12 shows when a comma lies outside every bracket.
    StackEntry& outer = stack_[0];
    const std::string name = PadField(outer_name, kOperatorNameWidth);
    std::copy(name.begin(), name.end(), outer.op.name.begin());
    outer.op.code = 0;
    outer.op.precedence = kOuterPrecedence;
    outer.op.arguments = 1;
  }

  // The code, or "" with `error_position` set.
  std::string Run(int& error_position) {
    // The ends are already trimmed, so a blank found here lies inside the expression. For "A B"
    // the position is 2, counted in the trimmed text.
    if (const size_t blank = source_.find(' '); blank != std::string::npos) {
      ShowMessage(p_, 11, "");
      error_position = static_cast<int>(blank) + 1;
      return "";
    }
    for (;;) {
      // Fail reports this position, the start of the token, however far the scan has moved by
      // then.
      start_ = position_;
      const Step step = operand_expected_ ? Operand() : Operator();
      if (step == Step::kFailed) {
        error_position = error_position_;
        return "";
      }
      if (step == Step::kDone) return out_;
    }
  }

 private:
  enum class Step { kNext, kFailed, kDone };

  bool AtEnd() const { return position_ > static_cast<int>(source_.size()); }
  // The character at 1-based position i; '\0' outside the text (callers
  // test AtEnd first wherever a stored '\0' byte could matter).
  char At(int i) const {
    return i >= 1 && i <= static_cast<int>(source_.size()) ? source_[static_cast<size_t>(i - 1)]
                                                           : '\0';
  }
  StackEntry& Top() { return stack_[static_cast<size_t>(top_)]; }

  Step Fail(int message, std::string_view argument) {
    ShowMessage(p_, message, argument);
    return Failed(start_);
  }
  // Used directly where the message has already been shown; Fail is for cases that still need one.
  Step Failed(int position) {
    error_position_ = position;
    return Step::kFailed;
  }

  Step Push(int record) {
    // A fixed stack: deeper nesting than it holds is refused as an
    // expression too large to compile.
    if (top_ >= kOperatorStackDepth) return Fail(10, "");
    // The array has one entry more than the depth, because index 0 is the outer level and pushes
    // use 1 to 40.
    ++top_;
    Top().op = p_.msg.operators[static_cast<size_t>(record)];
    Top().record = record;
    return Step::kNext;
  }

  // Literals and names clear operand_expected_. Prefix minus, brackets and functions leave it set,
  // since an operand still has to follow them.
  Step Operand() {
    const char c = At(position_);
    // The message says what is wrong, not only that something is.
    if (AtEnd()) return Fail(kMessageMissingAtEnd, "");
    if ((c >= '0' && c <= '9') || c == '.' || c == '+') return NumberLiteral();
    if (c >= 'A' && c <= 'Z') return Name();
    switch (c) {
      case '-':
        ++position_;
        return Push(kNegateRecord);
      case '\'':
        return StringLiteral();
      case '(':
        ++position_;
        return Push(kBracketRecord);
      case ',':
        // A comma where an operand should stand means a left-out argument, compiled as unknown. In
        // "F(,3)" with a two-argument F this takes the count from 2 to 1, and the closing bracket
        // takes it to 0.
        out_ += static_cast<char>(op::kUnknown);
        ++position_;
        --Top().op.arguments;
        return Step::kNext;
      default:
        return Fail(kMessageOutOfPlace, std::string(1, c));
    }
  }

  Step NumberLiteral() {
    const char c = At(position_);
    if (c == '.' || c == '+' || c == '-') ++position_;
    ScanToken(source_, kOperatorChars, position_);
    const char next = At(position_);
    const char before = At(position_ - 1);
    // An exponent sign is itself an operator character and ends the first scan. For "1.5E+3" that
    // scan stops before "+"; the second one skips the sign and takes "3".
    if ((next == '+' || next == '-') && (before == 'E' || before == 'D'))
      ScanToken(source_, kOperatorChars, position_);
    const std::string literal =
        source_.substr(static_cast<size_t>(start_ - 1), static_cast<size_t>(position_ - start_));
    if (!CheckNumber(p_, literal)) return Failed(start_);
    EmitNumber(out_, TextToNumber(literal));
    operand_expected_ = false;
    return Step::kNext;
  }

  Step Name() {
    const std::string token = ScanToken(source_, kOperatorChars, position_);
    // The bracket decides: a name directly before "(" is looked up as a function, even if a
    // setting or object has the same name.
    if (!AtEnd() && At(position_) == '(') {
      const int r = FindFunction(p_, token);
      if (r == 0) return Failed(start_);
      // The function's stack entry stands for its opening bracket too, so no separate bracket
      // entry is pushed.
      ++position_;
      return Push(r);
    }
    operand_expected_ = false;
    // Settings are tried before objects. CheckNewName refuses setting names, so it must come after
    // this.
    if (const int n = SettingNumber(p_, token); n > 0) {
      out_ += static_cast<char>(op::kSetting);
      EmitInt16(out_, n);
      return Step::kNext;
    }
    if (!CheckNewName(p_, token)) return Failed(start_);
    int record = 0;
    if (create_) {
      // A full object table has shown message 25; a reference to record 0
      // must not end up in stored code.
      record = ReferenceObject(p_, token);
      if (record == 0) return Failed(start_);
    } else {
      // Record 0 for an unknown name is accepted here; the evaluator counts object 0 as in range.
      record = FindObject(p_.kb, token);
    }
    out_ += static_cast<char>(op::kObject);
    EmitInt16(out_, record);
    return Step::kNext;
  }

  Step StringLiteral() {
    ++position_;
    // A text has no closing quote and ends at the next operator character or the end of the
    // source.
    const std::string token = ScanToken(source_, kOperatorChars, position_);
    if (!CheckNewName(p_, token)) return Failed(start_);
    out_ += static_cast<char>(op::kString);
    // One length byte, then the text in lower case, because the source was raised to upper case as
    // a whole: 'Red is stored as 3 and "red".
    out_ += static_cast<char>(token.size() & 0xFF);
    out_ += LowerText(token);
    operand_expected_ = false;
    return Step::kNext;
  }

  Step Operator() {
    static constexpr std::string_view kOperatorStop = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789-(.'";
    std::string token;
    // ")" is taken alone, since the scan below would join it with an operator that follows, as in
    // ")*".
    if (!AtEnd() && At(position_) == ')') {
      token = ")";
      ++position_;
    } else if (!AtEnd() && At(position_) == '-') {
      // "-" is in the stop set so that "<-" splits into "<" and a prefix minus. The scan would
      // therefore skip a minus standing here, so it is read by hand.
      token = "-";
      ++position_;
    } else if (!AtEnd() && kOperatorStop.find(At(position_)) != std::string_view::npos) {
      // Only a closing bracket leaves the next character unread; a name,
      // number or bracket right after it would otherwise be skipped over
      // and silently dropped from the code.
      return Fail(kMessageOutOfPlace, std::string(1, At(position_)));
    } else {
      token = ScanToken(source_, kOperatorStop, position_);
    }

    int record = 0;
    // Precedence 0 for ")", "," and the end empties the stack down to the nearest entry of
    // precedence 255.
    int precedence = 0;
    if (token != ")" && token != "," && !token.empty()) {
      record = FindOperator(p_, token);
      if (record == 0) return Failed(start_);
      precedence = p_.msg.operators[static_cast<size_t>(record)].precedence;
    }
    // Equal precedence also pops, so "A-B-C" gives A B - C - and groups to the left. Bracket and
    // function records must carry 255 in the table, or they would be popped here before
    // CloseBracket sees them.
    while (top_ > 0 && Top().op.precedence >= precedence &&
           Top().op.precedence != kOuterPrecedence) {
      out_ += static_cast<char>(Top().op.code & 0xFF);
      --top_;
    }

    if (token == ")") return CloseBracket();
    if (token == ",") {
      // After the pops above, the top is the innermost open function or bracket, or the outer
      // level, and the comma uses up one of its arguments.
      --Top().op.arguments;
      operand_expected_ = true;
      return Step::kNext;
    }
    if (token.empty()) return End();
    operand_expected_ = true;
    return Push(record);
  }

  Step CloseBracket() {
    StackEntry& e = Top();
    // The last argument has no comma behind it, so closing counts it. Two arguments go 2, 1 at the
    // comma, 0 here; a count other than 0 means too many or too few.
    --e.op.arguments;
    if (top_ > 0 && e.record == kBracketRecord) {
      if (e.op.arguments != 0) return Fail(12, "(");
      --top_;
      return Step::kNext;
    }
    if (top_ > 0 && e.op.code >= op::kFirstFunction && e.op.code <= op::kLastFunction) {
      if (e.op.arguments != 0)
        return Fail(12, TrimField(std::string_view(e.op.name.data(), e.op.name.size())));
      // The arguments are already in the output, so the function's code follows them as postfix
      // order needs.
      out_ += static_cast<char>(e.op.code);
      --top_;
      return Step::kNext;
    }
    return Fail(14, "");
  }

  Step End() {
    // A leftover entry is a bracket or function that was never closed.
    if (top_ != 0) return Fail(14, "");
    const StackEntry& outer = stack_[0];
    if (outer.op.arguments < 1)
      return Fail(12, TrimField(std::string_view(outer.op.name.data(), outer.op.name.size())));
    out_ += static_cast<char>(op::kEnd);
    // The limit includes the end byte. No single token is to blame, so the position is 1.
    if (out_.size() > static_cast<size_t>(op::kMaxCodeLength)) {
      ShowMessage(p_, 10, "");
      out_.clear();
      return Failed(1);
    }
    return Step::kDone;
  }

  ExprLayer& p_;
  const bool create_;
  std::string source_;
  std::string out_;
  std::array<StackEntry, kOperatorStackDepth + 1> stack_{};
  int top_ = 0;
  int position_ = 1;
  int start_ = 1;
  int error_position_ = 0;
  // Starts true, so an empty source reaches Operand and fails with message 21.
  bool operand_expected_ = true;
};

}  // namespace

std::string ScanToken(std::string_view text, std::string_view stop, int& position) {
  auto in_stop = [&](size_t i) { return stop.find(text[i]) != std::string_view::npos; };
  // A position below 1 is treated as the start of the text.
  size_t i = position < 1 ? 0 : static_cast<size_t>(position - 1);
  while (i < text.size() && in_stop(i)) ++i;
  // Keeps substr in range when the position lies past the end; the token is then empty and the
  // position stays as it was. In "A+B" from position 2, "+" skipped gives "B" and position 4.
  const size_t start = std::min(i, text.size());
  while (i < text.size() && !in_stop(i)) ++i;
  position = static_cast<int>(i) + 1;
  return std::string(text.substr(start, i - start));
}

// Blanks around the name are accepted and blanks inside are not. A digit or underscore may follow
// the first letter but not replace it.
bool IsValidName(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const size_t last = text.find_last_not_of(' ');
  std::string_view name = text.substr(first, last - first + 1);
  const char c0 = Upper(name[0]);
  if (c0 < 'A' || c0 > 'Z') return false;
  for (char c : name.substr(1))
    if (kIdentifierChars.find(Upper(c)) == std::string_view::npos) return false;
  return true;
}

bool CheckNewName(ExprLayer& p, std::string_view text) {
  // Tested before the form of the name, so a setting gets message 3 rather than message 8.
  if (SettingNumber(p, text) > 0) {
    ShowMessage(p, 3, text);
    return false;
  }
  if (!IsValidName(text)) {
    ShowMessage(p, 8, "");
    return false;
  }
  return true;
}

int SettingNumber(const ExprLayer& p, std::string_view name) {
  return FindInNameList(p.msg.setting_names, LowerText(name), kSettingNameWidth);
}

int FindFunction(ExprLayer& p, std::string_view name) {
  const std::string upper = UpperText(name);
  const int r = FindInNameList(p.msg.operator_names, upper, kOperatorNameWidth);
  // The name list covers the whole operator table, so a match outside the function range counts as
  // not found.
  if (r >= kFirstFunctionRecord && r <= kLastFunctionRecord) return r;
  ShowMessage(p, 13, upper);
  return 0;
}

int FindOperator(ExprLayer& p, std::string_view token) {
  const int r = FindInNameList(p.msg.operator_names, UpperText(token), kOperatorNameWidth);
  // Function, prefix minus and bracket records share the list and are refused here.
  if (r >= kFirstOperatorRecord && r <= kLastOperatorRecord) return r;
  ShowMessage(p, kMessageOutOfPlace, token);
  return 0;
}

std::string CompileExpression(ExprLayer& p, std::string_view source, bool create, int& error_position,
                              std::string_view outer_name) {
  Compiler compiler(p, source, create, outer_name);
  return compiler.Run(error_position);
}

}  // namespace sag
