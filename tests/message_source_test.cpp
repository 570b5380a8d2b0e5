/*
 * Checks the text form of the message file against its compiled form. Tests take a shipped source
 * that must parse, change a line or an entry where needed, and look at what the parser, compiler,
 * reader and dumper make of it. One fixture runs the same round-trip, menu and width checks on
 * both shipped languages, and the last test loads a compiled file into a program. Faults come back
 * as values, a list from the parser and a string from the reader and dumper, so a result counts
 * only once its errors have been looked at.
 */
#include "ui/message_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "english_tables.h"
#include "harness.h"
#include "platform/cp437.h"
#include "ui/messages.h"

namespace sag {
namespace {

// Binary mode keeps carriage returns and high bytes as they are stored. A file that cannot be
// opened gives an empty string, not an error, which is why some callers assert that the text is
// not empty.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ShippedPath(const char* name) {
  return std::string(SAGRINO_SOURCE_DIR) + "/messages/" + name;
}

// A newline at the end of the text adds no empty element, so "a\nb\n" gives two lines and element
// i is line i + 1 of the source. The tests below rely on that to predict line numbers.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The last line gets its newline too, so a line pushed onto the list before joining stands alone
// and its number is the size of the list.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// ADD_FAILURE marks the test as failed but does not stop it: the caller goes on with whatever the
// parser has filled in.
MessageSource ParseOrFail(const std::string& text) {
  MessageSource s;
  const auto errors = ParseMessageSource(text, s);
  for (const SourceError& e : errors) ADD_FAILURE() << e.line << ": " << e.message;
  return s;
}

// As MessageText shows a slot.
std::string Shown(std::string text) {
  // The cut comes before the trim, so blanks that end up last because of the cut are removed as
  // well.
  text = text.substr(0, std::min<size_t>(text.size(), kMessageWidth));
  // For a text of blanks only the search gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  // Turning "_" into a blank after the trim is what lets a kept blank at the end survive. It must
  // also come before the next step, or the real underscores put in there would become blanks too.
  std::replace(text.begin(), text.end(), '_', ' ');
  std::replace(text.begin(), text.end(), kRealUnderscore, '_');
  return text;
}

// Each case changes one line of the English source (or adds one at the end)
// and must be refused on that line with a message that names the fault.
TEST(MessageSourceChecks, RefusedOnTheFaultyLine) {
  const std::vector<std::string> english = SplitLines(ReadText(ShippedPath("english.txt")));
  ASSERT_FALSE(english.empty());
  struct Case {
    const char* replaces;  // the line starting with this; "" adds a line at the end
    std::string line;
    const char* says;
  } cases[] = {
      {"", "msg 0 too low", "message number must be 1 to 300"},
      {"", "msg 301 too high", "message number must be 1 to 300"},
      {"", "msg 163 again", "already defined on line"},
      {"", "kw 12 132 OR NOT", "keyword 12 is already defined"},
      {"", "mesg 5 typo", "unknown entry"},
      {"", "msg x5 text", "must be a whole number"},
      {"", "msg 6 \"no end", "no closing quote"},
      {"", "msg 6 \"quoted\"text", "a blank must follow the closing quote"},
      {"", "msg 6 a snowman \xE2\x98\x83", "U+2603"},
      {"", "msg 6 bad \xFF byte", "not valid UTF-8"},
      {"msg 2 ", "msg 2 " + std::string(81, 'x'), "81 characters"},
      {"msg 171 ", "msg 171 Optionsxxxxxxxxxxxxxx,Settings", "at most 20"},
      {"msg 172 ", "msg 172 Editor without a comma", "no comma"},
      {"msg 173 ", "msg 173 ,Read and write", "empty name"},
      {"msg 187 ", "msg 187 Define it,Edit the question", "hot key \"D\" of menu item 185"},
      {"msg 203 ", "msg 203 consult here,Start", "blank as its hot key"},
      {"msg 261 ", "msg 261 Backbackbackbackback,Go back", "would end in column 94"},
      {"kw 56 ", "kw 56 176 END", "keyword 56"},
      {"kw 2 ", "kw 2  122 DEFINE VALUE", "keywords 1, 2 and 3"},
      {"kw 4 ", "kw 4  124 Question", "upper case"},
      {"kw 4 ", "kw 4  124 QUESTIONQUESTIONS", "at most 15"},
      {"kw 4 ", "kw 4  124 \"'QUESTION\"", "comment"},
      {"kw 42 ", "kw 42 162 FORGET ALL DONE", "keyword 42 can never be found: keyword 41"},
      {"kw 13 ", "kw 13 133 OR NOT", "keyword 13 can never be found: keyword 12 has the same text"},
      {"op 1 ", "op 1 plus 1 20 2", "operator 1 must be made of"},
      {"op 16 ", "op 16 +- 16 15 2", "whole name"},
      {"op 6 ", "op 6 ^ 6 255 2", "0 to 254"},
      {"op 17 ", "op 17 int 17 -1 1", "upper-case name"},
      {"op 21 ", "op 21 10LOG 21 -1 1", "upper-case name"},
      {"op 17 ", "op 17 INT 17 0 1", "must be negative"},
      {"op 17 ", "op 17 INT 17 -1 0", "takes 1 argument, not 0"},
      {"op 34 ", "op 34 MIN 34 -1 1", "takes 2 arguments, not 1"},
      {"op 18 ", "op 18 INT 18 -1 1", "record 18 has the name of record 17"},
      {"op 38 ", "op 38 NEG 37 35 1", "record 38"},
      {"op 38 ", "op 38 NEG 38 -1 1", "record 38"},
      {"op 39 ", "op 39 [ 39 -1 1", "record 39"},
      {"op 39 ", "op 39 ( 39 0 1", "record 39"},
      {"op 39 ", "op 39 ( 39 -1 2", "record 39"},
      {"op 1 ", "op 1 + 1 20 2 extra", "unexpected text"},
      {"op 1 ", "op 1 + 1 99999 2", "-32768 to 32767"},
      {"set 1 ", "set 1 Degrees \" 0\"", "lower-case name"},
      {"set 1 ", "set 1 1degrees \" 0\"", "lower-case name"},
      {"set 3 ", "set 3 decimals 7", "must be a number"},
      {"set 3 ", "set 3 decimals \" 1D+400\"", "must be a number"},
      {"set 3 ", "set 3 degrees \" 7\"", "setting 3 has the name of setting 1"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = english;
    int line_no = 0;
    const std::string& replacement = c.line;
    if (*c.replaces == '\0') {
      lines.push_back(replacement);
      line_no = static_cast<int>(lines.size());
    } else {
      // The loop stops at the first line with the prefix, so one line at most is changed. The
      // blank that ends a prefix matters: "msg 2 " does not match the line of message 20.
      for (size_t i = 0; i < lines.size() && !line_no; ++i) {
        if (lines[i].starts_with(c.replaces)) {
          lines[i] = replacement;
          line_no = static_cast<int>(i + 1);
        }
      }
      // Zero means that the English source has no line with this prefix. Without this stop the
      // case would go on to parse the unchanged source.
      ASSERT_NE(line_no, 0) << c.replaces;
    }
    MessageSource s;
    const auto errors = ParseMessageSource(JoinLines(lines), s);
    ASSERT_FALSE(errors.empty()) << replacement;
    // Only the first error is compared. One changed line may upset later checks as well, and
    // further errors are accepted as long as the first names the changed line.
    EXPECT_EQ(errors.front().line, line_no) << replacement << ": " << errors.front().message;
    EXPECT_NE(errors.front().message.find(c.says), std::string::npos)
        << replacement << ": " << errors.front().message;
  }
}

TEST(MessageSourceChecks, MissingEntriesAreReportedAtTheEnd) {
  std::vector<std::string> lines = SplitLines(ReadText(ShippedPath("english.txt")));
  struct Case {
    const char* removed;
    const char* says;
  } cases[] = {
      {"kw 30 ", "keyword 30 is missing"},
      {"op 39 ", "operator record 39 is missing"},
      {"set 19 ", "setting 19 is missing"},
      {"msg 245 ", "menu item 245 is missing"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> changed = lines;
    // The line becomes a comment instead of being erased, so the line count stays the same. A
    // missing entry has no line of its own and is reported on the last line of the source.
    for (std::string& l : changed)
      if (l.starts_with(c.removed)) l = "# gone";
    MessageSource s;
    const auto errors = ParseMessageSource(JoinLines(changed), s);
    // Exactly one error is expected: a gap must not set off complaints about other entries. The
    // assertion is fatal because the next lines index the list.
    ASSERT_EQ(errors.size(), 1u) << c.removed;
    EXPECT_EQ(errors[0].line, static_cast<int>(changed.size()));
    EXPECT_EQ(errors[0].message, c.says);
  }
}

TEST(MessageSourceFormat, TextsQuotesCommentsAndLineEnds) {
  const std::string english = ReadText(ShippedPath("english.txt"));
  struct Case {
    const char* line;
    const char* text;  // message 6, code page 437
  } cases[] = {
      {"msg 6 plain text   ## a comment", "plain text"},
      {"msg 6    spaced   inside  ", "spaced   inside"},
      {"msg 6 \"  kept ## blanks  \"  ## comment", "  kept ## blanks  "},
      {"msg 6 \"say \"\"hi\"\"\"", "say \"hi\""},
      {"msg 6 one \"quote\" inside", "one \"quote\" inside"},
      {"msg 6 #not a comment", "#not a comment"},
      {"msg 6", ""},
      {"msg 6 \"\"", ""},
      {"msg\t6\ttabbed", "tabbed"},
      {"msg 6 Caf\xC3\xA9 \xC2\xBB\xE2\x96\x88", "Caf\x82 \xAF\xDB"},
      {"msg 6 windows line\r", "windows line"},
  };
  for (const Case& c : cases) {
    MessageSource s;
    // The case is appended as a line of its own, which needs the English source to end in a
    // newline. It also needs message 6 to be undefined there, since a second definition of a
    // number is refused.
    const auto errors = ParseMessageSource(english + c.line + "\n", s);
    ASSERT_TRUE(errors.empty()) << c.line << ": " << errors.front().message;
    // The expected text is in code page 437, one byte for each character: the two UTF-8 bytes C3
    // A9 must arrive as the single byte 82.
    EXPECT_EQ(s.messages[6], c.text) << c.line;
  }
  MessageSource with_bom;
  // The three bytes are the UTF-8 byte order mark. It must be skipped without becoming part of the
  // first entry, so the result equals that of the plain source.
  EXPECT_TRUE(ParseMessageSource("\xEF\xBB\xBF" + english, with_bom).empty());
  EXPECT_EQ(with_bom, ParseOrFail(english));
}

// Texts that only quoting can carry survive the dump and read back unchanged.
TEST(MessageSourceFormat, DumpQuotesWhatABareTextWouldLose) {
  MessageSource s = ParseOrFail(ReadText(ShippedPath("english.txt")));
  // Written bare, these texts would come back changed: outer blanks are dropped, a quote at the
  // start opens a quoted text, and a blank followed by ## starts a comment.
  s.messages[6] = "  leading and trailing  ";
  s.messages[21] = "\"starts with a quote";
  s.messages[22] = "holds ## and \"\" quotes";
  s.messages[53] = "\xAF\xDB\x82 \xFF";  // code page 437 only: no ASCII in sight
  // A blank inside an operator name would split it into two fields, so the dump has to quote names
  // as well as messages.
  s.operators[38].name = "N EG";
  std::string error;
  const std::string dumped = DumpMessageSource(s, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(ParseOrFail(dumped), s);
}

// "_" is a kept blank; "\_" writes a real underscore, which survives the
// program's reading, the menu checks and the dump.
TEST(MessageSourceFormat, RealUnderscores) {
  std::vector<std::string> lines = SplitLines(ReadText(ShippedPath("english.txt")));
  lines.push_back("msg 6    _letters or \\_ and \\_\\_");
  // Only a backslash directly before "_" is special. Before other characters, as in "\s" and "\x",
  // it stays in the text as typed.
  lines.push_back("msg 268  back\\slash \\x");
  const MessageSource s = ParseOrFail(JoinLines(lines));
  EXPECT_EQ(Shown(s.messages[6]), " letters or _ and __");
  EXPECT_EQ(Shown(s.messages[268]), "back\\slash \\x");

  // The same slot goes through the program's own MessageText, which ties the Shown helper of this
  // file to what the program really displays.
  test::Harness h;
  test::SetMessage(h.program(), 6, s.messages[6]);
  EXPECT_EQ(MessageText(h.program(), 6), " letters or _ and __");

  std::string error;
  const std::string dumped = DumpMessageSource(s, error);
  ASSERT_EQ(error, "");
  // The dump writes the real underscores back as "\_" and leaves the text unquoted, because its
  // first character is a kept blank and not an ordinary one.
  EXPECT_NE(dumped.find("msg 6 _letters or \\_ and \\_\\_\n"), std::string::npos);
  EXPECT_EQ(ParseOrFail(dumped), s);

  // A backslash before a kept blank would read back as an underscore.
  MessageSource odd = s;
  odd.messages[30] = "a\\_b";
  EXPECT_EQ(DumpMessageSource(odd, error), "");
  EXPECT_NE(error.find("message 30"), std::string::npos) << error;
}

TEST(MessageSourceBinary, CutShortLongerOrUnwritableFilesAreRefused) {
  const MessageSource s = ParseOrFail(ReadText(ShippedPath("english.txt")));
  const std::string bytes = CompileMessageFile(s);
  MessageSource read;
  // An empty string from the reader means success; otherwise it is the text of the first fault.
  EXPECT_EQ(ReadMessageFile(bytes, read), "");
  // Settings are the last part of the file, so one missing byte cuts setting 19. Messages come
  // first, so a file of ten bytes ends among them.
  EXPECT_NE(ReadMessageFile(bytes.substr(0, bytes.size() - 1), read).find("setting 19"),
            std::string::npos);
  EXPECT_NE(ReadMessageFile(bytes.substr(0, 10), read).find("message"), std::string::npos);
  EXPECT_EQ(ReadMessageFile("", read), "the file ends inside message 1");
  EXPECT_EQ(ReadMessageFile(bytes + "xy", read), "2 bytes follow the last setting");

  MessageSource control = s;
  control.messages[30] = "bell\x07";
  std::string error;
  // On failure the dump returns an empty text and sets the error, so no half-written source can be
  // taken for a complete one.
  EXPECT_EQ(DumpMessageSource(control, error), "");
  EXPECT_EQ(error, "message 30 holds the byte 0x07, which has no text form");
}

// A file the reader accepts dumps as a source that compiles: the reader
// refuses what the source compiler refuses, with the same words.
TEST(MessageSourceBinary, RefusesWhatTheSourceCompilerRefuses) {
  const MessageSource english = ParseOrFail(ReadText(ShippedPath("english.txt")));
  const struct Case {
    // A plain function pointer is enough because the lambdas in the table capture nothing; each
    // gets the copy it is to change.
    void (*change)(MessageSource&);
    const char* error;
  } cases[] = {
      {[](MessageSource& s) { s.messages[171] = "Options"; }, "menu item 171 has no comma"},
      {[](MessageSource& s) { s.operators[17].precedence = 3; },
       "the precedence of function 17 must be negative"},
      {[](MessageSource& s) { s.settings[2].name = "Logic"; },
       "the name of setting 2 must be a lower-case name"},
      {[](MessageSource& s) { s.messages[40] = std::string(81, 'x'); }, "at most 80 are kept"},
      {[](MessageSource& s) { s.keywords[5].text = "Ask"; }, "keyword 5 must be upper case"},
      {[](MessageSource& s) { s.messages[30] = "bell\x07"; }, "message 30 holds the byte 0x07"},
  };
  for (const Case& c : cases) {
    MessageSource changed = english;
    c.change(changed);
    MessageSource read;
    // The compiler writes the faulty entry without complaint, so the bytes reach the reader and
    // the refusal has to come from there.
    const std::string why = ReadMessageFile(CompileMessageFile(changed), read);
    EXPECT_NE(why.find(c.error), std::string::npos) << c.error << ": " << why;
    std::string error;
    const std::string dumped = DumpMessageSource(changed, error);
    // A faulty entry takes one of two paths. If no source text can hold it, as with byte 0x07, the
    // dumper must give the reader's words; otherwise the dump succeeds and parsing it must fail
    // with those words.
    if (!error.empty()) {
      EXPECT_EQ(error, why);  // no source holds it
      continue;
    }
    MessageSource parsed;
    const auto errors = ParseMessageSource(dumped, parsed);
    ASSERT_FALSE(errors.empty()) << c.error;
    EXPECT_EQ(errors.front().message, why);
  }
}

struct Shipped {
  const char* file;
};

// SetUp runs before each test, so every test parses the file afresh and none sees another's
// changes. A file that is missing or empty fails fatally there, and the test body is then not run.
class MessageSourceShipped : public testing::TestWithParam<Shipped> {
 protected:
  void SetUp() override {
    text_ = ReadText(ShippedPath(GetParam().file));
    ASSERT_FALSE(text_.empty());
    source_ = ParseOrFail(text_);
  }
  std::string text_;
  MessageSource source_;
};

TEST_P(MessageSourceShipped, CompileDumpCompileGivesTheSameEntriesAndBytes) {
  const std::string bytes = CompileMessageFile(source_);
  MessageSource read;
  ASSERT_EQ(ReadMessageFile(bytes, read), "");
  // First leg: source to bytes and back. The second leg goes from the entries just read to text
  // and back, and compiles again, so a loss in either direction shows up as a difference in
  // entries or bytes.
  EXPECT_EQ(read, source_);

  std::string error;
  const std::string dumped = DumpMessageSource(read, error);
  ASSERT_EQ(error, "");
  const MessageSource again = ParseOrFail(dumped);
  EXPECT_EQ(again, source_);
  EXPECT_EQ(CompileMessageFile(again), bytes);

  size_t text_bytes = 0;
  for (const std::string& m : source_.messages) text_bytes += m.size();
  // Keywords take 57 records of 17 bytes, operators 39 of 16 and settings 19 of 64, with 300 more
  // bytes, one for each message number. That is 969 + 624 + 1216 + 300 = 3109 bytes besides the
  // message texts.
  EXPECT_EQ(bytes.size(), 57u * 17 + 39u * 16 + 19u * 64 + 300 + text_bytes);
}

TEST_P(MessageSourceShipped, DefinesEveryMessageTheProgramUses) {
  std::vector<int> used = {1,   57,  95,  96,  97,  98,  99,  100, 101, 154, 155, 156, 157,
                           158, 159, 160, 161, 162, 163, 165, 166, 167, 169, 170, 290};
  // Both ends are included. Numbers left out of the list, such as 6, 21, 22 and 53, may be empty;
  // the format tests above put their samples there.
  auto add = [&](int from, int to) {
    for (int n = from; n <= to; ++n) used.push_back(n);
  };
  add(2, 5), add(7, 20), add(23, 44), add(46, 52), add(54, 54), add(58, 65), add(67, 73);
  add(76, 88), add(90, 93), add(102, 109), add(111, 137), add(139, 152), add(171, 267);
  // The text is tested as shown, so one of ordinary blanks counts as missing while a single "_"
  // passes as a kept blank.
  for (int n : used) EXPECT_FALSE(Shown(source_.messages[n]).empty()) << "message " << n;
}

TEST_P(MessageSourceShipped, ArgumentsHaveTheirPlace) {
  for (int n :
       {3,  5,  9,  12, 13,  15,  16,  17,  19,  20,  26,  27,  28,  29,  30,  31,  32,  33, 34,
        35, 38, 39, 42, 129, 130, 135, 145, 151, 156, 157, 158, 160, 165, 166, 167, 169, 170}) {
    // "**" is where ShowMessage puts its argument. A translation that drops it would lose the file
    // or object name without any other sign.
    EXPECT_NE(source_.messages[n].find("**"), std::string::npos) << "message " << n;
  }
}

TEST_P(MessageSourceShipped, MenusCanBeDrivenByTheirKeys) {
  for (const MenuRange& menu : ProgramMenus()) {
    // The list starts empty for each menu: a hot key must be unique within its menu but may occur
    // again in another.
    std::string keys;
    for (int n = menu.first; n < menu.first + menu.count; ++n) {
      const std::string text = Shown(source_.messages[n]);
      const std::string name = text.substr(0, text.find(','));
      const char key = MenuHotKey(name);
      // Typed keys are upper-cased before the search.
      EXPECT_TRUE(key >= 'A' && key < 'Z') << "menu item " << n << ": " << name;
      EXPECT_EQ(keys.find(key), std::string::npos) << "menu item " << n << ": " << name;
      keys += key;
    }
  }
}

TEST_P(MessageSourceShipped, TextsFitWhereTheyAreShown) {
  const auto& m = source_.messages;
  // Title bars: a file name replaces columns 1..54; the recording marker
  // (at most 9 characters) and the macro prompt start in column 46.
  for (int n : {111, 112}) {
    const std::string title = Shown(m[n]);
    // Searching back from index 54 finds the last character in columns 1 to 55 that is not a
    // blank, and adding 1 gives its column. It must be 45 or less, as the marker starts in column
    // 46.
    EXPECT_LE(title.find_last_not_of(' ', 54) + 1, 45u) << n;
    EXPECT_GT(title.size(), 56u) << n;
  }
  // Nine characters from column 46 end in column 54, just where the file name ends. The macro
  // prompt has 35, from column 46 to the screen edge at 80.
  EXPECT_LE(Shown(m[154]).size(), 9u);
  EXPECT_LE(Shown(m[155]).size(), 35u);
  // The item editor writes the line number from column 66 and the column from 75.
  EXPECT_LE(Shown(m[112]).size(), 65u);

  // Answers match a word that begins with them, so the four words need
  // four different first letters.
  std::string initials;
  // In English these are No, Yes, False and True, with the initials N, Y, F and T. The test for an
  // empty text must come first, since the first character is read next.
  for (int n : {105, 106, 115, 116}) {
    ASSERT_FALSE(m[n].empty());
    EXPECT_EQ(initials.find(m[n][0]), std::string::npos) << n;
    initials += m[n][0];
  }

  // The editor menu's first four names start new items as header lines.
  const std::pair<int, int> headers[] = {{185, 1}, {186, 6}, {187, 4}, {188, 5}};
  for (auto [item, keyword] : headers) {
    std::string name = Shown(m[item]).substr(0, Shown(m[item]).find(','));
    // Only a to z are raised; code page 437 letters above 0x7F stay as they are, so such a letter
    // in a menu name must already match the keyword.
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(name, source_.keywords[keyword].text) << item;
  }
  // The help number follows from the keyword number: keyword 7 must have 127. A translation may
  // change the keyword's text but not this number.
  for (int k = 0; k <= kLastKeyword; ++k) EXPECT_EQ(source_.keywords[k].help, 120 + k) << k;
}

// The message line has 80 columns: no message may lose its end there, with
// the prefix of messages 2..21 or the tail of an evaluation error (the
// argument marker counted as empty).
TEST_P(MessageSourceShipped, MessagesFitTheMessageLineWithTheirPrefix) {
  const auto& m = source_.messages;
  // Only the first marker is taken out, because ShowMessage replaces only the first; a second "**"
  // is displayed and takes up columns.
  auto without_marker = [](std::string text) {
    if (const size_t at = text.find("**"); at != std::string::npos) text.erase(at, 2);
    return text;
  };
  for (int n = 1; n <= kMessageCount; ++n) {
    std::string line = without_marker(Shown(m[n]));
    if (n >= 2 && n <= 21) line = Shown(m[1]) + ": " + line;
    if (n >= 43 && n <= 53) line += Shown(m[73]);
    // Lengths are counted in code page 437, where one byte is one column. The conversion to UTF-8
    // serves only the failure report.
    EXPECT_LE(line.size(), 80u) << "message " << n << ": " << Cp437ToUtf8(line);
  }
  // Messages 8 and 64 show the underscore a name may hold.
  EXPECT_NE(Shown(m[8]).find("_)"), std::string::npos);
  EXPECT_EQ(Shown(m[64]).back(), '_');
}

INSTANTIATE_TEST_SUITE_P(Files, MessageSourceShipped,
                         testing::Values(Shipped{"english.txt"}, Shipped{"italian.txt"}),
                         [](const auto& info) {
                           // Test names may not contain a dot, so the extension is cut off. Seven
                           // characters fit "english" and "italian"; a file with a shorter name
                           // would keep its dot.
                           return std::string(info.param.file).substr(0, 7);
                         });

TEST(MessageSourceEnglish, HasTheFixedTables) {
  const MessageSource s = ParseOrFail(ReadText(ShippedPath("english.txt")));
  for (int k = 0; k <= kLastKeyword; ++k) EXPECT_EQ(s.keywords[k].text, EnglishKeyword(k)) << k;

  // Records 1 to 16 are the operators with two arguments and 17 to 37 the functions, marked by
  // precedence -1. From 34 on a function takes two arguments. Records 38 and 39 fit neither
  // pattern and are compared whole.
  for (int r = 1; r <= 16; ++r) {
    const SourceOperator& o = s.operators[r];
    EXPECT_EQ(o.name, EnglishOperatorName(r)) << r;
    EXPECT_EQ(o.precedence, EnglishOperatorPrecedence(r)) << r;
    EXPECT_EQ(o.code, r);
    EXPECT_EQ(o.arguments, 2);
  }
  for (int r = 17; r <= 37; ++r) {
    const SourceOperator& o = s.operators[r];
    EXPECT_EQ(o.name, EnglishOperatorName(r)) << r;
    EXPECT_EQ(o.code, r);
    EXPECT_EQ(o.precedence, -1) << r;
    EXPECT_EQ(o.arguments, r >= 34 ? 2 : 1) << r;
  }
  EXPECT_EQ(s.operators[38], (SourceOperator{"NEG", 38, 35, 1}));
  EXPECT_EQ(s.operators[39], (SourceOperator{"(", 39, -1, 1}));

  for (int n = 1; n <= kSettingCount; ++n)
    EXPECT_EQ(s.settings[n], (SourceSetting{std::string(EnglishSettingName(n)),
                                            std::string(EnglishSettingDefault(n))}))
        << n;

  EXPECT_EQ(s.messages[105], "No");
  EXPECT_EQ(s.messages[106], "Yes");
  EXPECT_EQ(s.messages[115], "False");
  EXPECT_EQ(s.messages[116], "True");
}

// The compiled file is what the program reads at start-up.
TEST(MessageSourceLoad, ProgramReadsTheCompiledFile) {
  for (const char* file : {"english.txt", "italian.txt"}) {
    const MessageSource s = ParseOrFail(ReadText(ShippedPath(file)));
    const test::ScratchDir dir("msg");
    test::WriteFile(dir.path() + "/SAGRINO.MSG", CompileMessageFile(s));
    test::Harness h;
    Program& p = h.program();
    // The message file is looked for beside the program, so a program path in the scratch
    // directory makes the load find the file just written.
    p.platform.files.SetProgramPath(dir.path() + "/sagrino");
    ASSERT_TRUE(LoadMessageFile(p)) << file;
    BuildLookupStrings(p);
    EXPECT_EQ(MessageText(p, 163), Shown(s.messages[163])) << file;
    EXPECT_EQ(MessageText(p, 95), "\xAF ") << file;  // UTF-8 became code page 437
    // The program keeps keywords in fields padded with blanks, so the field is trimmed before it
    // is compared with the source text.
    EXPECT_EQ(TrimField(p.msg.Keyword(7)), s.keywords[7].text) << file;
    EXPECT_EQ(p.msg.KeywordHelp(7), 127) << file;
    EXPECT_EQ(SettingValue(p.msg, 3), " 7") << file;
    EXPECT_EQ(SettingName(p.msg, 19), s.settings[19].name) << file;
    EXPECT_EQ(p.msg.operators[39].code, 39) << file;
    EXPECT_EQ(p.msg.operators[21].code, 21) << file;
  }
}

}  // namespace
}  // namespace sag
