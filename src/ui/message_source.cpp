/*
 * Converts the program's messages, keywords, operators and settings between a UTF-8 source text,
 * one entry to a line, and a binary file in code page 437. MessageSource is the form in the
 * middle: parsing a source or reading a file fills it, compiling or dumping writes it out. A
 * source line is split by Fields and stored by ParseEntry, while EntryLines remembers which line
 * gave each entry, so that the checks can tell a missing entry from an empty one and report a line
 * number. The same checks run after parsing and after reading. Compiling checks nothing itself, so
 * its input should come from a parse or read that reported no error.
 */
#include "ui/message_source.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/byte_io.h"
#include "platform/cp437.h"
#include "ui/numbers.h"

namespace sag {
namespace {

// Each pair is the first message number of a menu and its number of entries: {171, 4} covers
// messages 171 to 174. The menu rules in CheckMessages reach only messages listed here, so the
// pairs must agree with the arguments given to ChooseMenu, as {244, 2} does with the overwrite
// question.
constexpr MenuRange kMenus[] = {{171, 4}, {175, 10}, {185, 8}, {193, 8}, {201, 10}, {211, 5},
                                {216, 7}, {223, 2},  {225, 2}, {227, 2}, {229, 2},  {231, 2},
                                {233, 2}, {235, 2},  {237, 2}, {239, 2}, {241, 3},  {244, 2},
                                {246, 3}, {249, 13}, {262, 6}};

// The same 20 characters at which ChooseMenu cuts a name.
constexpr size_t kMenuNameWidth = 20;
// Width of the name in a binary operator record; it is both written and read with it, so a change
// shifts everything that follows in the file.
constexpr size_t kOperatorNameWidth = 10;
constexpr size_t kSettingWidth = 32;
constexpr std::string_view kOperatorCharacters = "+-*/\\^=<>&|@";

// These menus open on their last choice by queued blanks, so a blank there
// must move the highlight, not choose an item.
bool MovedByBlanks(int first) {
  // ChooseMenu looks a key up among the hot keys before it takes a blank as a step to the right,
  // so a blank hot key would win over the movement. The range stands for the eight menus that
  // start at 227, 229 and so on up to 241.
  return first == 175 || first == 185 || first == 201 || (first >= 227 && first <= 241);
}

std::string TrimRight(std::string_view s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string{} : std::string(s.substr(0, end + 1));
}

std::string Num(int n) {
  return std::to_string(n);
}

// Plain range tests, independent of the locale: bytes from 0x80 up are never letters or digits
// here.
bool IsUpperLetter(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsLowerLetter(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The blank-separated fields of one entry line (UTF-8, tabs already blanks).
// The first failure sticks; later reads return empty values.
class Fields {
 public:
  // Only a view is kept, so the line must outlive the object.
  explicit Fields(std::string_view line) : line_(line) {}

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Takes one field, quoted or bare. Finding nothing before the end or a comment is a failure, and
  // `what` names the missing field in the message.
  std::string Next(std::string_view what) {
    if (!ok()) return {};
    SkipBlanks();
    if (AtEnd()) {
      Fail("expected " + std::string(what));
      return {};
    }
    if (line_[pos_] == '"') return Quoted();
    // A bare field ends at a blank or at "##", so AB##note gives AB. A single # is an ordinary
    // character.
    const size_t start = pos_;
    while (pos_ < line_.size() && line_[pos_] != ' ' && !AtComment()) ++pos_;
    return std::string(line_.substr(start, pos_ - start));
  }

  // Returns 0 on failure even when 0 lies outside the range, so callers that use the result as an
  // index must test ok() first.
  int Number(std::string_view what, int low, int high) {
    const std::string t = Next(what);
    if (!ok()) return 0;
    int value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // from_chars stops at the first character it can't use, so comparing the end refuses 12x. A
    // plus sign and a value too large for an int are refused here as well.
    if (ec != std::errc() || end != t.data() + t.size()) {
      Fail(std::string(what) + " must be a whole number, not \"" + t + "\"");
      return 0;
    }
    if (value < low || value > high) {
      Fail(std::string(what) + " must be " + Num(low) + " to " + Num(high) + ", not " + t);
      return 0;
    }
    return value;
  }

  // The rest of the line: a quoted text, or the bare text up to a comment
  // with its trailing blanks removed.
  std::string Rest() {
    if (!ok()) return {};
    SkipBlanks();
    // Unlike in Next, nothing left is no failure: it is how an empty text is given.
    if (AtEnd()) return {};
    if (line_[pos_] == '"') {
      std::string text = Quoted();
      // Only a comment may follow a quoted text. The text is returned even if End fails, so the
      // caller has to look at ok().
      End();
      return text;
    }
    const size_t start = pos_;
    const size_t comment = line_.find("##", pos_);
    pos_ = comment == std::string_view::npos ? line_.size() : comment;
    return TrimRight(line_.substr(start, pos_ - start));
  }

  void End() {
    if (!ok()) return;
    SkipBlanks();
    if (!AtEnd()) Fail("unexpected text at the end: \"" + std::string(line_.substr(pos_)) + "\"");
  }

 private:
  void SkipBlanks() {
    while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
  }
  // compare throws if pos_ is past the end of the line, so pos_ must never exceed its size; at
  // exactly the size the result is false.
  bool AtComment() const { return line_.compare(pos_, 2, "##") == 0; }
  bool AtEnd() const { return pos_ >= line_.size() || AtComment(); }
  void Fail(std::string message) {
    // ok() is judged by error_ being empty, so a message passed here must not be empty.
    if (error_.empty()) error_ = std::move(message);
  }

  // Starts with pos_ on the opening quote and leaves it just after the closing one. Blanks and
  // "##" inside are kept as text.
  std::string Quoted() {
    std::string text;
    ++pos_;
    for (;;) {
      if (pos_ >= line_.size()) {
        Fail("the quoted text has no closing quote");
        return {};
      }
      const char c = line_[pos_++];
      if (c != '"') {
        // A doubled quote stands for one quote, so "a""b" in the source gives a"b. A quote
        // followed by anything else closes the text.
        text += c;
      } else if (pos_ < line_.size() && line_[pos_] == '"') {
        text += '"';
        ++pos_;
      } else {
        break;
      }
    }
    if (pos_ < line_.size() && line_[pos_] != ' ' && !AtComment())
      Fail("a blank must follow the closing quote");
    return text;
  }

  std::string_view line_;
  size_t pos_ = 0;
  std::string error_;
};

// UTF-8 to code page 437; "" or the reason the text has no such form.
std::string ToCp437(std::string_view utf8, std::string& out) {
  out.clear();
  size_t pos = 0;
  while (pos < utf8.size()) {
    const size_t start = pos;
    const char32_t ch = DecodeUtf8(utf8, pos);
    // The decoder reports bad bytes as U+FFFD, but the text may also hold that character itself.
    // Its proper encoding is the three bytes EF BF BD, so any other bytes that give U+FFFD are an
    // encoding error.
    if (ch == 0xFFFD && utf8.substr(start, pos - start) != "\xEF\xBF\xBD")
      return "the line is not valid UTF-8";
    const int byte = UnicodeToCp437(ch);
    if (byte < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
      std::string shown;
      // Control characters are named by their code alone, so that they can't disturb the line the
      // error is printed on.
      if (ch >= 0x20) AppendUtf8(shown, ch);
      return "the character " + (shown.empty() ? std::string() : "\"" + shown + "\" ") + "(" +
             code + ") has no code page 437 form";
    }
    out += static_cast<char>(byte);
  }
  return {};
}

// The entries' source lines, 0 for an entry not given.
struct EntryLines {
  // The arrays have one slot more than the highest number so that entry numbers index them
  // directly. Slot 0 is used only by the keywords, whose codes start at 0. Line numbers start at
  // 1, which keeps 0 free for "not given".
  std::array<int, kMessageCount + 1> messages{};
  std::array<int, kLastKeyword + 1> keywords{};
  std::array<int, kOperatorCount + 1> operators{};
  std::array<int, kSettingCount + 1> settings{};
};

std::string Redefined(std::string_view what, int n, int first_line) {
  return std::string(what) + " " + Num(n) + " is already defined on line " + Num(first_line);
}

// One entry line into `out`; "" or why it is refused.
std::string ParseEntry(std::string_view raw, int line_no, MessageSource& out, EntryLines& lines) {
  // Works on a copy because tabs become blanks, inside quoted texts too. Fields looks into this
  // copy, so it has to stay unchanged from there on.
  std::string line(raw);
  std::replace(line.begin(), line.end(), '\t', ' ');
  const size_t first = line.find_first_not_of(' ');
  // At the start of a line a single # makes a comment; after an entry it takes "##".
  if (first == std::string::npos || line[first] == '#') return {};

  Fields f(line);
  const std::string kind = f.Next("an entry");
  std::string text;
  std::string bad;
  if (kind == "msg") {
    const int n = f.Number("the message number", 1, kMessageCount);
    if (!f.ok()) return f.error();
    if (lines.messages[n]) return Redefined("message", n, lines.messages[n]);
    // Noted before the text is read, so an entry refused further on still counts as given: it is
    // not also reported as missing, and a second line with its number is a redefinition.
    lines.messages[n] = line_no;
    const std::string utf8 = f.Rest();
    if (!f.ok()) return f.error();
    if (!(bad = ToCp437(utf8, text)).empty()) return bad;
    // Done after the conversion, since the replacement is a code page byte and not UTF-8. The two
    // characters shrink to one; a plain "_" is left alone because menus show it as a blank.
    for (size_t at = 0; (at = text.find("\\_", at)) != std::string::npos;)
      text.replace(at, 2, 1, kRealUnderscore);
    out.messages[n] = text;
  } else if (kind == "kw") {
    const int code = f.Number("the keyword code", 0, kLastKeyword);
    if (!f.ok()) return f.error();
    if (lines.keywords[code]) return Redefined("keyword", code, lines.keywords[code]);
    lines.keywords[code] = line_no;
    // No test is needed between this read and the next, because a failure makes the later reads
    // return empty values. The limits are those of the 16-bit field in the binary file, so the
    // cast below loses nothing.
    const int help = f.Number("the help topic", INT16_MIN, INT16_MAX);
    const std::string utf8 = f.Rest();
    if (!f.ok()) return f.error();
    if (!(bad = ToCp437(utf8, text)).empty()) return bad;
    out.keywords[code] = {TrimRight(text), static_cast<int16_t>(help)};
  } else if (kind == "op") {
    const int r = f.Number("the record number", 1, kOperatorCount);
    if (!f.ok()) return f.error();
    if (lines.operators[r]) return Redefined("operator record", r, lines.operators[r]);
    lines.operators[r] = line_no;
    const std::string name = f.Next("the name");
    const int code = f.Number("the code", INT16_MIN, INT16_MAX);
    const int precedence = f.Number("the precedence", INT16_MIN, INT16_MAX);
    const int arguments = f.Number("the argument count", INT16_MIN, INT16_MAX);
    f.End();
    if (!f.ok()) return f.error();
    if (!(bad = ToCp437(name, text)).empty()) return bad;
    out.operators[r] = {TrimRight(text), static_cast<int16_t>(code),
                        static_cast<int16_t>(precedence), static_cast<int16_t>(arguments)};
  } else if (kind == "set") {
    const int s = f.Number("the setting number", 1, kSettingCount);
    if (!f.ok()) return f.error();
    if (lines.settings[s]) return Redefined("setting", s, lines.settings[s]);
    lines.settings[s] = line_no;
    const std::string name = f.Next("the setting name");
    // Rest skips leading blanks, so a value such as " 0", whose blank is part of the number form,
    // has to be quoted in the source.
    const std::string value = f.Rest();
    if (!f.ok()) return f.error();
    std::string value_text;
    if (!(bad = ToCp437(name, text)).empty()) return bad;
    if (!(bad = ToCp437(value, value_text)).empty()) return bad;
    out.settings[s] = {TrimRight(text), TrimRight(value_text)};
  } else {
    // The kind itself can fail to parse, for instance with an unclosed quote; that reason is more
    // useful than "unknown entry".
    if (!f.ok()) return f.error();
    return "unknown entry \"" + kind + "\": an entry starts with msg, kw, op or set";
  }
  return {};
}

// A number in the form the program writes: a blank or "-", digits with at
// most one point, an optional exponent.
bool IsNumberText(std::string_view v) {
  // The first character is the place of the sign: " 12.5", "-.5" and " 1E+10" pass, while "12" is
  // refused for lacking it.
  if (v.empty() || (v[0] != ' ' && v[0] != '-')) return false;
  size_t i = 1;
  int digits = 0;
  while (i < v.size() && IsDigit(v[i])) ++i, ++digits;
  if (i < v.size() && v[i] == '.') {
    ++i;
    while (i < v.size() && IsDigit(v[i])) ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so " 5." and " .5" are numbers but "
  // ." is not.
  if (digits == 0) return false;
  if (i < v.size() && (v[i] == 'D' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    const size_t start = i;
    while (i < v.size() && IsDigit(v[i])) ++i;
    if (i == start) return false;
  }
  // " 1E400" has the form but would be read as an infinity.
  return i == v.size() && !NumberOverflows(v);
}

using Errors = std::vector<SourceError>;

// First the length of each message, then each menu, played through as ChooseMenu would build it.
// Sizes are in code page 437 bytes, one to a character.
void CheckMessages(const MessageSource& s, const EntryLines& lines, int end_line, Errors& e) {
  for (int n = 1; n <= kMessageCount; ++n) {
    const size_t size = s.messages[n].size();
    if (size > kMessageWidth)
      e.push_back({lines.messages[n], "message " + Num(n) + " is " + Num(static_cast<int>(size)) +
                                          " characters long; at most 80 are kept"});
  }
  for (const MenuRange& menu : kMenus) {
    // Must be the same choice of separator as in ChooseMenu, or the columns computed below are not
    // those on the screen.
    const std::string separator = menu.count < 10 ? "  " : " ";
    std::string bar;
    std::string hot_keys;
    // Runs parallel to hot_keys: owners[i] is the message whose hot key is hot_keys[i]. Items
    // skipped by a continue add to neither, nor to the bar.
    std::vector<int> owners;
    for (int n = menu.first; n < menu.first + menu.count; ++n) {
      const std::string item_name = "menu item " + Num(n);
      // A missing item has no line of its own, so it is reported at the end of the source.
      if (!lines.messages[n]) {
        e.push_back({end_line, item_name + " is missing"});
        continue;
      }
      const int line = lines.messages[n];
      // As the menu sees it: 80 characters, trailing blanks gone, "_" a blank.
      std::string form = TrimRight(std::string_view(s.messages[n]).substr(0, kMessageWidth));
      // The order matters: were the real underscores turned into "_" first, the other replacement
      // would make blanks of them too.
      std::replace(form.begin(), form.end(), '_', ' ');
      std::replace(form.begin(), form.end(), kRealUnderscore, '_');
      const size_t comma = form.find(',');
      if (comma == std::string::npos) {
        e.push_back({line, item_name + " has no comma between its name and its description"});
        continue;
      }
      // The position of the comma is the length of the name, with blanks before the comma counted.
      if (comma > kMenuNameWidth) {
        e.push_back({line, "the name of " + item_name + " is " + Num(static_cast<int>(comma)) +
                               " characters long; at most 20 are shown"});
        continue;
      }
      const std::string name = form.substr(0, comma);
      const std::string shown = TrimRight(name);
      if (shown.empty()) {
        e.push_back({line, item_name + " has an empty name"});
        continue;
      }
      // Taken from the name before its trailing blanks are cut, as ChooseMenu does. It makes a
      // difference: "save" gives s, but "save " gives the blank, the first character below Z.
      const char key = MenuHotKey(name);
      // ChooseMenu takes the first match, so a second entry with the same key could not be reached
      // by it.
      if (const size_t twin = hot_keys.find(key); twin != std::string::npos) {
        e.push_back({line, item_name + " has the hot key \"" + Cp437ToUtf8(std::string(1, key)) +
                               "\" of menu item " + Num(owners[twin])});
      } else if (key == ' ' && MovedByBlanks(menu.first)) {
        e.push_back({line, item_name + " has a blank as its hot key, but blanks move through " +
                               "this menu"});
      }
      hot_keys += key;
      owners.push_back(n);
      // The column of the name's last character: after "Load  ", six characters, the name Save
      // ends in column 10. The separator behind it is not counted, so a name may end exactly in
      // column 80.
      const size_t last_column = bar.size() + shown.size();
      if (last_column > static_cast<size_t>(kMessageWidth))
        e.push_back({line, "the name of " + item_name + " would end in column " +
                               Num(static_cast<int>(last_column)) + " of the menu bar"});
      bar += shown + separator;
    }
  }
}

void CheckKeywords(const MessageSource& s, const EntryLines& lines, Errors& e) {
  for (int k = 0; k <= kLastKeyword; ++k) {
    const std::string& w = s.keywords[k].text;
    const int line = lines.keywords[k];
    const std::string name = "keyword " + Num(k);
    // An empty keyword is allowed, and there is nothing in it to check.
    if (!line || w.empty()) continue;
    if (w.size() > static_cast<size_t>(kKeywordWidth)) {
      e.push_back({line, name + " is " + Num(static_cast<int>(w.size())) +
                             " characters long; at most 15 fit"});
    }
    // Lines are upper-cased A to Z only before keywords are matched.
    if (std::any_of(w.begin(), w.end(), [](char c) {
          return IsLowerLetter(c) || static_cast<unsigned char>(c) >= 0x80;
        })) {
      e.push_back({line, name + " must be upper case, with the letters A to Z only"});
    }
    if (k >= 1 && k <= 55 && w[0] == ' ')
      e.push_back({line, name + " starts with a blank and can never be found"});
    if (k >= 1 && k <= 55 && w[0] == '\'')
      e.push_back({line, name + " starts with ' and would be read as a comment"});
  }
  if (lines.keywords[kLastKeyword] && !s.keywords[kLastKeyword].text.empty()) {
    e.push_back({lines.keywords[kLastKeyword],
                 "keyword 56 (the end of an item) must be empty, so that written sources read "
                 "back"});
  }
  // These three share one text, which is also why the search for hidden keywords below skips pairs
  // among them.
  for (int k : {2, 3}) {
    if (lines.keywords[k] && lines.keywords[1] && s.keywords[k].text != s.keywords[1].text)
      e.push_back({lines.keywords[k], "keywords 1, 2 and 3 must have the same text"});
  }
  // A line takes the first keyword of 1..55 that it starts with, followed by
  // a blank or its end.
  for (int k = 2; k <= 55; ++k) {
    // Only a shorter keyword placed earlier does harm: with END before END IF, a line starting END
    // IF is taken as END. With END IF first, both can be found.
    const std::string& later = s.keywords[k].text;
    if (!lines.keywords[k] || later.empty()) continue;
    for (int j = 1; j < k; ++j) {
      const std::string& earlier = s.keywords[j].text;
      if (earlier.empty() || (j <= 3 && k <= 3)) continue;
      if (later == earlier) {
        e.push_back({lines.keywords[k], "keyword " + Num(k) + " can never be found: keyword " +
                                            Num(j) + " has the same text"});
        // One reason is enough, so only the first keyword that hides this one is reported.
        break;
      }
      if (later.starts_with(earlier + " ")) {
        e.push_back({lines.keywords[k], "keyword " + Num(k) + " can never be found: keyword " +
                                            Num(j) + " (\"" + Cp437ToUtf8(earlier) +
                                            "\") comes first and matches its start"});
        break;
      }
    }
  }
}

bool IsFunctionName(std::string_view name) {
  if (name.empty() || !IsUpperLetter(name[0])) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return IsUpperLetter(c) || IsDigit(c) || c == '_'; });
}

// The record number decides the rules: 1 to 16 are operators, 17 to 37 functions, 38 the unary
// minus and 39 the opening bracket. Records that were not given are skipped here; CheckComplete
// reports them.
void CheckOperators(const MessageSource& s, const EntryLines& lines, Errors& e) {
  for (int r = 1; r <= kOperatorCount; ++r) {
    const int line = lines.operators[r];
    if (!line) continue;
    const SourceOperator& o = s.operators[r];
    const std::string what = (r <= 16 ? "operator " : r <= 37 ? "function " : "record ") + Num(r);
    if (o.name.size() > kOperatorNameWidth) {
      e.push_back({line, "the name of " + what + " is " + Num(static_cast<int>(o.name.size())) +
                             " characters long; at most 10 fit"});
    }
    if (r <= 16) {
      if (o.name.empty() || o.name.find_first_not_of(kOperatorCharacters) != std::string::npos)
        e.push_back({line, what + " must be made of the characters + - * / \\ ^ = < > & | @"});
      else if (o.name != "-" && o.name.find('-') != std::string::npos)
        e.push_back({line, what + ": \"-\" is read on its own, so it can only be the whole name"});
      // Operators stay at 0 or above while functions and the bracket must be negative, so the two
      // groups never overlap in precedence.
      if (o.precedence < 0 || o.precedence > 254)
        e.push_back({line, "the precedence of " + what + " must be 0 to 254"});
    } else if (r <= 37) {
      if (!IsFunctionName(o.name))
        e.push_back({line, what + " must be an upper-case name: a letter A to Z, then A to Z, "
                                  "0 to 9 or _"});
      if (o.precedence >= 0)
        e.push_back({line, "the precedence of " + what +
                               " must be negative, below every "
                               "operator's"});
      // The evaluator takes two operands for MIN, MAX, MOD and ROUND (34..37)
      // and one for every other function.
      const int wanted = r >= 34 ? 2 : 1;
      if (o.arguments != wanted)
        e.push_back({line, what + " takes " + Num(wanted) + " argument" + (wanted > 1 ? "s" : "") +
                               ", not " + Num(o.arguments)});
    } else if (r == 38) {
      if (o.code != 38) e.push_back({line, "the code of record 38 (unary minus) must be 38"});
      if (o.precedence < 0 || o.precedence > 254)
        e.push_back({line, "the precedence of record 38 (unary minus) must be 0 to 254"});
    } else {
      if (o.name != "(") e.push_back({line, "the name of record 39 must be \"(\""});
      if (o.code != 39) e.push_back({line, "the code of record 39 must be 39"});
      if (o.precedence >= 0)
        e.push_back({line, "the precedence of record 39 (the bracket) must be negative"});
      if (o.arguments != 1)
        e.push_back({line, "the argument count of record 39 (the bracket) must be 1"});
    }
  }
  // Names are looked up in record order, so a repeated name hides the later record.
  for (int r = 2; r <= 37; ++r) {
    // The comparison stops at 37, so the unary minus in record 38 may share its name with an
    // operator.
    if (!lines.operators[r] || s.operators[r].name.empty()) continue;
    for (int q = 1; q < r; ++q) {
      if (lines.operators[q] && s.operators[q].name == s.operators[r].name) {
        e.push_back({lines.operators[r], "record " + Num(r) + " has the name of record " + Num(q)});
        break;
      }
    }
  }
}

void CheckSettings(const MessageSource& s, const EntryLines& lines, Errors& e) {
  for (int n = 1; n <= kSettingCount; ++n) {
    const int line = lines.settings[n];
    if (!line) continue;
    const SourceSetting& set = s.settings[n];
    const std::string what = "setting " + Num(n);
    if (set.name.size() > kSettingWidth || set.value.size() > kSettingWidth)
      e.push_back({line, "the name and the value of " + what + " may have at most 32 characters"});
    const bool valid = !set.name.empty() && IsLowerLetter(set.name[0]) &&
                       std::all_of(set.name.begin(), set.name.end(), [](char c) {
                         return IsLowerLetter(c) || IsDigit(c) || c == '_';
                       });
    if (!valid)
      e.push_back({line, "the name of " + what +
                             " must be a lower-case name: a letter a to z, "
                             "then a to z, 0 to 9 or _"});
    if (!IsNumberText(set.value))
      e.push_back({line, "the value of " + what +
                             " must be a number as the program writes it, "
                             "for example \" 0\""});
    // Compares with earlier settings only, so a repeated name is reported once, at the later
    // entry.
    for (int q = 1; q < n; ++q) {
      if (lines.settings[q] && s.settings[q].name == set.name) {
        e.push_back({line, what + " has the name of setting " + Num(q)});
        break;
      }
    }
  }
}

// Messages may be left out and stay empty; only those in menus are required, and CheckMessages
// sees to them. Only the parser needs this check, since a binary file read to its end holds each
// record.
void CheckComplete(const EntryLines& lines, int end_line, Errors& e) {
  for (int k = 0; k <= kLastKeyword; ++k)
    if (!lines.keywords[k]) e.push_back({end_line, "keyword " + Num(k) + " is missing"});
  for (int r = 1; r <= kOperatorCount; ++r)
    if (!lines.operators[r]) e.push_back({end_line, "operator record " + Num(r) + " is missing"});
  for (int n = 1; n <= kSettingCount; ++n)
    if (!lines.settings[n]) e.push_back({end_line, "setting " + Num(n) + " is missing"});
}

// Shared by the parser and the file reader, so both accept the same contents.
void CheckEntries(const MessageSource& s, const EntryLines& lines, int end_line, Errors& e) {
  CheckMessages(s, lines, end_line, e);
  CheckKeywords(s, lines, e);
  CheckOperators(s, lines, e);
  CheckSettings(s, lines, e);
}

// A field as a source writes it: bare when it reads back unchanged.
std::string Written(std::string_view cp437, bool rest_of_line) {
  // Quotes are needed where the reader would lose or misread something: an empty field, a leading
  // quote, a "##", outer blanks in a rest of line, or a blank anywhere in a single field. The test
  // for empty comes first because front() and back() need a character. A quote inside, as in a"b,
  // can stay bare.
  const bool quote = cp437.empty() || cp437.front() == '"' ||
                     cp437.find("##") != std::string::npos ||
                     (rest_of_line ? cp437.front() == ' ' || cp437.back() == ' '
                                   : cp437.find(' ') != std::string::npos);
  const std::string utf8 = Cp437ToUtf8(cp437);
  if (!quote) return utf8;
  std::string out = "\"";
  // Going byte by byte is correct in UTF-8, as the bytes of a multi-byte character are all 0x80 or
  // above and can't be mistaken for a quote.
  for (char c : utf8) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// "" or why the text cannot be written (bytes without a glyph of their own).
std::string Unwritable(std::string_view cp437, std::string_view what) {
  for (char c : cp437) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", b);
      return std::string(what) + " holds the byte " + hex + ", which has no text form";
    }
  }
  return {};
}

// Messages write a real underscore as "\_".
std::string WrittenMessage(std::string_view cp437) {
  // The glyph is replaced after quoting, which neither "\" nor "_" affects. Stepping by 2
  // continues the search behind the text just put in.
  std::string written = Written(cp437, true);
  const std::string glyph = Cp437ToUtf8(std::string(1, kRealUnderscore));
  for (size_t at = 0; (at = written.find(glyph, at)) != std::string::npos; at += 2)
    written.replace(at, glyph.size(), "\\_");
  return written;
}

std::string UnwritableMessage(std::string text, int n) {
  // Such a text would come back from the source as one byte instead of two, so it is refused
  // rather than changed.
  if (text.find("\\_") != std::string::npos)
    return "message " + Num(n) + " holds \"\\_\", which a source reads as an underscore";
  // WrittenMessage has a form for this byte, so it is taken out of the copy before the remaining
  // bytes are tested.
  std::erase(text, kRealUnderscore);
  return Unwritable(text, "message " + Num(n));
}

}  // namespace

std::span<const MenuRange> ProgramMenus() {
  // The span points to a constant with static lifetime, so callers may keep it.
  return kMenus;
}

// Must give the same result as HotKey in menu.cpp, or the checks for repeated keys judge other
// keys than the menu uses. It takes the first character below Z, so eXit gives X; blanks and
// digits count too. With no such character the first one is used.
char MenuHotKey(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) < 'Z') return c;
  return name.empty() ? ' ' : name[0];
}

// A bad line does not stop the parse, so one run reports as many errors as it can. `out` is filled
// even then and should be compiled only if the returned list is empty.
std::vector<SourceError> ParseMessageSource(std::string_view utf8, MessageSource& out) {
  out = MessageSource{};
  EntryLines lines;
  Errors errors;
  // A byte order mark would otherwise become part of the first entry's kind.
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  int line_no = 0;
  size_t at = 0;
  while (at < utf8.size()) {
    const size_t nl = utf8.find('\n', at);
    std::string_view raw =
        utf8.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    at = nl == std::string_view::npos ? utf8.size() : nl + 1;
    ++line_no;
    // Accepts lines that end in CR LF; the CR would otherwise end up in the texts.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (std::string why = ParseEntry(raw, line_no, out, lines); !why.empty())
      errors.push_back({line_no, std::move(why)});
  }
  // An empty source has no lines, but its missing entries still need a line number of at least 1.
  const int end_line = std::max(1, line_no);
  CheckComplete(lines, end_line, errors);
  CheckEntries(out, lines, end_line, errors);
  // The checks add errors by kind, not by line. A stable sort keeps errors of one line in the
  // order they were found, parse errors first.
  std::stable_sort(errors.begin(), errors.end(),
                   [](const SourceError& a, const SourceError& b) { return a.line < b.line; });
  return errors;
}

// The file has no header or counts: messages with a length byte, then keywords, operators and
// settings in fixed-width fields. ReadMessageFile relies on exactly this order and these widths,
// so the two must change together.
std::string CompileMessageFile(const MessageSource& s) {
  std::string out;
  for (int n = 1; n <= kMessageCount; ++n) {
    const std::string& text = s.messages[n];
    // The length has to fit in one byte. Messages that passed the checks have at most 80
    // characters and are never cut here.
    const size_t length = std::min<size_t>(text.size(), 255);
    out += static_cast<char>(length);
    out.append(text, 0, length);
  }
  // Keywords are written from slot 0, which is a real code; the other lists start at 1.
  for (const SourceKeyword& k : s.keywords) {
    PutField(out, k.text, kKeywordWidth);
    PutInt16(out, k.help);
  }
  for (int r = 1; r <= kOperatorCount; ++r) {
    const SourceOperator& o = s.operators[r];
    PutField(out, o.name, kOperatorNameWidth);
    PutInt16(out, o.code);
    PutInt16(out, o.precedence);
    PutInt16(out, o.arguments);
  }
  for (int n = 1; n <= kSettingCount; ++n) {
    PutField(out, s.settings[n].name, kSettingWidth);
    PutField(out, s.settings[n].value, kSettingWidth);
  }
  return out;
}

// Returns "" or the first reason for refusal. On a refusal `out` may be partly filled and should
// not be used.
std::string ReadMessageFile(std::string_view bytes, MessageSource& out) {
  out = MessageSource{};
  ByteReader in(bytes);
  std::string_view field;
  for (int n = 1; n <= kMessageCount; ++n) {
    uint8_t length = 0;
    // The order of the two reads matters: the length byte has to be known before the text is
    // taken.
    if (in.ReadByte(length) != 0 || in.Read(length, field) != 0)
      return "the file ends inside message " + Num(n);
    out.messages[n] = std::string(field);
  }
  for (int k = 0; k <= kLastKeyword; ++k) {
    int16_t help = 0;
    if (in.Read(kKeywordWidth, field) != 0 || in.ReadInt16(help) != 0)
      return "the file ends inside keyword " + Num(k);
    out.keywords[k] = {TrimRight(field), help};
  }
  for (int r = 1; r <= kOperatorCount; ++r) {
    SourceOperator& o = out.operators[r];
    if (in.Read(kOperatorNameWidth, field) != 0 || in.ReadInt16(o.code) != 0 ||
        in.ReadInt16(o.precedence) != 0 || in.ReadInt16(o.arguments) != 0)
      return "the file ends inside operator record " + Num(r);
    o.name = TrimRight(field);
  }
  for (int n = 1; n <= kSettingCount; ++n) {
    // A second view, because the name in `field` is still needed when the value has been read.
    std::string_view value;
    if (in.Read(kSettingWidth, field) != 0 || in.Read(kSettingWidth, value) != 0)
      return "the file ends inside setting " + Num(n);
    out.settings[n] = {TrimRight(field), TrimRight(value)};
  }
  // With no counts in the file, leftover bytes are the sign that it was not laid out as expected.
  if (!in.AtEnd()) return Num(static_cast<int>(in.Remaining())) + " bytes follow the last setting";
  // What the source compiler refuses, the reader refuses too, so that every
  // file read dumps as a source that compiles.
  EntryLines all;
  all.messages.fill(1);
  all.keywords.fill(1);
  all.operators.fill(1);
  all.settings.fill(1);
  Errors errors;
  CheckEntries(out, all, 1, errors);
  if (!errors.empty()) return errors.front().message;
  for (int n = 1; n <= kMessageCount; ++n)
    if (auto why = UnwritableMessage(out.messages[n], n); !why.empty()) return why;
  for (int k = 0; k <= kLastKeyword; ++k)
    if (auto why = Unwritable(out.keywords[k].text, "keyword " + Num(k)); !why.empty()) return why;
  for (int r = 1; r <= kOperatorCount; ++r)
    if (auto why = Unwritable(out.operators[r].name, "operator record " + Num(r)); !why.empty())
      return why;
  for (int n = 1; n <= kSettingCount; ++n)
    if (auto why = Unwritable(out.settings[n].name + out.settings[n].value, "setting " + Num(n));
        !why.empty())
      return why;
  return {};
}

// Writes a source that ParseMessageSource accepts, provided `s` has passed the checks. On failure
// `error` holds the reason and the result is empty.
std::string DumpMessageSource(const MessageSource& s, std::string& error) {
  error.clear();
  std::string out = "# SAGRINO message file\n\n";
  for (int n = 1; n <= kMessageCount && error.empty(); ++n) {
    // A message left out of a source parses as empty, so nothing is lost by skipping it. Keywords,
    // operators and settings are written even when empty, because the parser demands each of them.
    if (s.messages[n].empty()) continue;
    error = UnwritableMessage(s.messages[n], n);
    out += "msg " + Num(n) + " " + WrittenMessage(s.messages[n]) + "\n";
  }
  out += "\n";
  for (int k = 0; k <= kLastKeyword && error.empty(); ++k) {
    const SourceKeyword& kw = s.keywords[k];
    error = Unwritable(kw.text, "keyword " + Num(k));
    out += "kw " + Num(k) + " " + Num(kw.help) + " " + Written(kw.text, true) + "\n";
  }
  out += "\n";
  for (int r = 1; r <= kOperatorCount && error.empty(); ++r) {
    const SourceOperator& o = s.operators[r];
    error = Unwritable(o.name, "operator record " + Num(r));
    out += "op " + Num(r) + " " + Written(o.name, false) + " " + Num(o.code) + " " +
           Num(o.precedence) + " " + Num(o.arguments) + "\n";
  }
  out += "\n";
  for (int n = 1; n <= kSettingCount && error.empty(); ++n) {
    const SourceSetting& set = s.settings[n];
    error = Unwritable(set.name + set.value, "setting " + Num(n));
    out += "set " + Num(n) + " " + Written(set.name, false) + " " + Written(set.value, true) + "\n";
  }
  // The loops stop after the entry that failed, but its line has already been added, so the
  // partial text is dropped.
  if (!error.empty()) return {};
  return out;
}

}  // namespace sag
