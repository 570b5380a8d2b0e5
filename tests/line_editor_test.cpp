/*
 * Feeds key scripts to EditLine and checks what comes back: the text, the 1-based cursor, the last
 * key read and the screen. Edit queues the keys and then makes the call, so a test that needs
 * another field position moves the console cursor beforehand. The backend's Shown() gives the
 * screen as it stood when a key was awaited, while the harness's Row and Attr serve for the state
 * afterwards. Plain editing lives in the kCases table; room, colours and cursor shape have their
 * own tests. The calculator tests also need the English tables and an object with a value, which
 * PrepareCalculator supplies.
 */
#include "ui/line_editor.h"

#include <gtest/gtest.h>

#include "english_tables.h"
#include "expr/compiler.h"
#include "expr/value_provider.h"
#include "harness.h"
#include "kb/objects.h"
#include "kb/tables.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "ui/screen.h"

namespace sag {
namespace {

using test::Harness;

// EditLine changes the text and cursor in place, so both hold its latest state even when the call
// did not return. Check returned before trusting them as a final result.
struct Outcome {
  bool returned = false;
  std::string text;
  int cursor = 0;
};

// One EditLine call at the harness cursor with the given keys.
Outcome Edit(Harness& h, std::string text, int cursor, int mode, std::string_view keys) {
  h.Keys(keys);
  Outcome out;
  out.returned = h.Run([&] { EditLine(h.program(), text, cursor, mode); });
  out.text = text;
  out.cursor = cursor;
  return out;
}

// Gives the same bytes that last_key holds, so the tables can name keys readably and still compare
// exactly.
std::string Key(std::string_view script) {
  return ParseKeyScript(script).value();
}

// For a string of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
// is erased, as wanted.
std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The text has 16 characters, so cursor 17 in the table is the position just after the end.
constexpr const char* kWords = "alpha beta gamma";  // words at 1, 7 and 12

// One EditLine call and its expected result. Texts are CP437 bytes, and cursors count from 1, with
// length + 1 meaning just after the text.
struct Case {
  const char* name;
  const char* text;
  int cursor;
  int mode;
  const char* keys;
  const char* want_text;
  // Can lie beyond want_text: typing two blanks after "abc" moves the cursor to 6, yet the blanks
  // are cut from the returned text.
  int want_cursor;
  // The last key read, which tells whether a key ended the edit. In "{F3}{Down}" with mode 2,
  // {Down} here proves that F3 was passed over.
  const char* want_key;
};

// Rows are independent, so they can be added or moved freely. A worked one: in kWords position 9
// is the "t" of beta, so Ctrl-T there removes "ta" and the blank after it, leaving "alpha
// begamma". The literals with \x9C and \xF8 are split before the "b" because a hex escape swallows
// every hex digit that follows, and "b" is one.
const Case kCases[] = {
    // Typing.
    {"insert shifts the rest right", "abcd", 3, 0, "X{Enter}", "abXcd", 4, "{Enter}"},
    {"overwrite replaces", "abcd", 3, 0, "{Ins}X{Enter}", "abXd", 4, "{Enter}"},
    {"overwrite past the end appends", "ab", 3, 0, "{Ins}XY{Enter}", "abXY", 5, "{Enter}"},
    {"Ctrl-V twice is insert again", "abcd", 2, 0, "{Ctrl-V}{Ctrl-V}X{Enter}", "aXbcd", 3,
     "{Enter}"},
    {"cursor beyond the text is limited", "abc", 9, 0, "X{Enter}", "abcX", 5, "{Enter}"},
    {"cursor before the text starts at 1", "abc", 0, 0, "X{Enter}", "Xabc", 2, "{Enter}"},
    {"typed trailing blanks are removed", "abc", 4, 0, "  {Enter}", "abc", 6, "{Enter}"},
    {"a line of blanks comes back empty", "", 1, 0, "{Tab}{Enter}", "", 5, "{Enter}"},
    // Cursor movement.
    {"Left stops at 1", "ab", 1, 0, "{Left}{Ctrl-S}X{Enter}", "Xab", 2, "{Enter}"},
    {"Right stops after the end", "ab", 2, 0, "{Right}{Ctrl-D}{Right}X{Enter}", "abX", 4,
     "{Enter}"},
    {"Home and End", "abc", 2, 0, "{Home}X{End}Y{Enter}", "XabcY", 6, "{Enter}"},
    // Tab reaches the next position 4k + 1.
    {"Tab at 1 types four blanks", "", 1, 0, "{Tab}x{Enter}", "    x", 6, "{Enter}"},
    {"Tab at 3 types two blanks", "ab", 3, 0, "{Tab}x{Enter}", "ab  x", 6, "{Enter}"},
    {"Tab in the middle inserts", "abcd", 2, 0, "{Tab}{Enter}", "a   bcd", 5, "{Enter}"},
    // Word left and right.
    {"Ctrl-Left inside a word", kWords, 9, 0, "{Ctrl-Left}{Enter}", kWords, 7, "{Enter}"},
    {"Ctrl-Left from a word start", kWords, 7, 0, "{Ctrl-Left}{Enter}", kWords, 1, "{Enter}"},
    {"Ctrl-A from the end", kWords, 17, 0, "{Ctrl-A}{Enter}", kWords, 12, "{Enter}"},
    {"Ctrl-Left at 1", kWords, 1, 0, "{Ctrl-Left}{Enter}", kWords, 1, "{Enter}"},
    {"Ctrl-Left over delimiters", "ab, cd", 5, 0, "{Ctrl-Left}{Enter}", "ab, cd", 1, "{Enter}"},
    {"Ctrl-Right to the next word", kWords, 2, 0, "{Ctrl-Right}{Enter}", kWords, 7, "{Enter}"},
    {"Ctrl-F from a word start", kWords, 7, 0, "{Ctrl-F}{Enter}", kWords, 12, "{Enter}"},
    {"Ctrl-Right in the last word", kWords, 13, 0, "{Ctrl-Right}{Enter}", kWords, 13, "{Enter}"},
    {"Ctrl-Right at the end", kWords, 17, 0, "{Ctrl-Right}{Enter}", kWords, 17, "{Enter}"},
    {"Ctrl-Right over delimiters", "ab, cd", 1, 0, "{Ctrl-Right}{Enter}", "ab, cd", 5, "{Enter}"},
    {"pound sign delimits",
     "a\x9C"
     "b",
     1, 0, "{Ctrl-Right}{Enter}",
     "a\x9C"
     "b",
     3, "{Enter}"},
    {"degree sign delimits",
     "a\xF8"
     "b",
     1, 0, "{Ctrl-Right}{Enter}",
     "a\xF8"
     "b",
     3, "{Enter}"},
    {"double quote delimits", "a\"b", 1, 0, "{Ctrl-Right}{Enter}", "a\"b", 3, "{Enter}"},
    {"backslash delimits", "a\\b", 1, 0, "{Ctrl-Right}{Enter}", "a\\b", 3, "{Enter}"},
    {"! is part of a word", "a!b", 1, 0, "{Ctrl-Right}{Enter}", "a!b", 1, "{Enter}"},
    // Deleting.
    {"Ctrl-T deletes a word and its blank", kWords, 7, 0, "{Ctrl-T}{Enter}", "alpha gamma", 7,
     "{Enter}"},
    {"Ctrl-T inside a word", kWords, 9, 0, "{Ctrl-T}{Enter}", "alpha begamma", 9, "{Enter}"},
    {"Ctrl-T on the last word", kWords, 12, 0, "{Ctrl-T}{Enter}", "alpha beta", 12, "{Enter}"},
    {"Ctrl-T on a run of blanks", "ab   cd", 3, 0, "{Ctrl-T}{Enter}", "abcd", 3, "{Enter}"},
    {"Ctrl-T at the end", "ab", 3, 0, "{Ctrl-T}{Enter}", "ab", 3, "{Enter}"},
    {"Ctrl-Home", "alpha beta", 7, 0, "{Ctrl-Home}{Enter}", "beta", 1, "{Enter}"},
    {"Ctrl-End", "alpha beta", 6, 0, "{Ctrl-End}{Enter}", "alpha", 6, "{Enter}"},
    {"Ctrl-End at the end", "ab", 3, 0, "{Ctrl-End}{Enter}", "ab", 3, "{Enter}"},
    {"Backspace", "abc", 3, 0, "{Backspace}{Enter}", "ac", 2, "{Enter}"},
    {"Backspace at 1 in mode 0", "abc", 1, 0, "{Backspace}{Enter}", "abc", 1, "{Enter}"},
    {"Backspace at 1 in mode 2", "abc", 1, 2, "{Backspace}{Down}", "abc", 1, "{Down}"},
    {"Backspace at 1 ends mode 1", "abc", 1, 1, "{Backspace}", "abc", 1, "{Backspace}"},
    {"Del", "abc", 2, 0, "{Del}{Enter}", "ac", 2, "{Enter}"},
    {"Ctrl-G at the end", "abc", 4, 0, "{Ctrl-G}{Enter}", "abc", 4, "{Enter}"},
    // Undo goes back to the text as passed in.
    {"Ctrl-U after typing", "abc", 2, 0, "xy{Ctrl-U}{Enter}", "abc", 2, "{Enter}"},
    {"Ctrl-U after deleting", "abcdef", 7, 0, "{Bksp}{Bksp}{Home}{Del}{Ctrl-U}{Enter}", "abcdef", 7,
     "{Enter}"},
    {"Ctrl-U wipes the longer text", "ab", 3, 0, "cdef{Ctrl-U}{Enter}", "ab", 3, "{Enter}"},
    {"Ctrl-U limits the cursor", "abc", 9, 0, "{Ctrl-U}{Enter}", "abc", 4, "{Enter}"},
    // Keys that end editing.
    {"Enter in mode 0 keeps the cursor", "abc", 2, 0, "{Enter}", "abc", 2, "{Enter}"},
    {"Esc in mode 1 keeps the cursor", "abc", 2, 1, "{Esc}", "abc", 2, "{Esc}"},
    {"Enter in mode 2 goes after the text", "abc", 2, 2, "{Enter}", "abc", 4, "{Enter}"},
    {"Esc in mode 2 goes after the text", "abc", 1, 2, "{Esc}", "abc", 4, "{Esc}"},
    {"F3 ends mode 0 after the text", "abc", 2, 0, "{F3}", "abc", 4, "{F3}"},
    {"F3 ends mode 1 after the text", "abc", 2, 1, "{F3}", "abc", 4, "{F3}"},
    {"F3 is ignored in mode 2", "abc", 2, 2, "{F3}{Down}", "abc", 2, "{Down}"},
    {"Ctrl-Y clears in mode 0", "abc", 2, 0, "{Ctrl-Y}", "", 1, "{Ctrl-Y}"},
    {"Ctrl-Y clears in mode 1", "abc", 2, 1, "x{Ctrl-Y}", "", 1, "{Ctrl-Y}"},
    {"Ctrl-Y clears in mode 2", "abc", 2, 2, "{Ctrl-Y}", "", 1, "{Ctrl-Y}"},
    {"Ctrl-Z ends mode 0", "abc", 2, 0, "{Ctrl-Z}", "abc", 2, "{Ctrl-Z}"},
    {"Ctrl-Z is ignored in mode 1", "abc", 2, 1, "{Ctrl-Z}{Enter}", "abc", 2, "{Enter}"},
    {"Ctrl-Z is ignored in mode 2", "abc", 2, 2, "{Ctrl-Z}{Down}", "abc", 2, "{Down}"},
    {"F4 ends mode 2", "abc", 2, 2, "{F4}", "abc", 2, "{F4}"},
    {"F4 without objects, other keys", "abc", 2, 0,
     "{F4}{Ctrl-B}{Ctrl-PgDn}{Shift-F1}{Alt-F2}{Enter}", "abc", 2, "{Enter}"},
    // The default of mode 2.
    {"mode 2: typing replaces the default", "ABC", 1, 2, "x{Enter}", "x", 2, "{Enter}"},
    {"mode 2: a blank replaces it too", "ABC", 4, 2, " x{Enter}", " x", 3, "{Enter}"},
    {"mode 2: Right first keeps it", "ABC", 1, 2, "{Right}x{Down}", "AxBC", 3, "{Down}"},
    {"mode 0 has no default", "ABC", 1, 0, "x{Enter}", "xABC", 2, "{Enter}"},
    // Mode 1 keeps the column when moving through lines.
    {"mode 1: Down first keeps the cursor", "abc", 10, 1, "{Down}", "abc", 10, "{Down}"},
    {"mode 1: Up later keeps the new one", "abc", 10, 1, "{Left}{Up}", "abc", 3, "{Up}"},
};

// No row moves the console cursor, so the field starts at the harness's own position, the first
// column of row 2. That row is compared after conversion from CP437 to UTF-8, without trailing
// blanks.
TEST(EditLine, Cases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new harness for each row keeps unread keys, screen contents and program state from leaking
    // into the next one.
    Harness h;
    Outcome out = Edit(h, c.text, c.cursor, c.mode, c.keys);
    // A failed ASSERT leaves the whole test, so the later rows do not run; the trace above names
    // the row that stopped it.
    ASSERT_TRUE(out.returned);
    EXPECT_EQ(out.text, c.want_text);
    EXPECT_EQ(out.cursor, c.want_cursor);
    EXPECT_EQ(h.program().keys.last_key, Key(c.want_key));
    // The row shows the edited text and nothing left over from before.
    EXPECT_EQ(h.Row(2), Trimmed(Cp437ToUtf8(c.want_text)));
  }
}

// An Enter follows the key under test. In mode 0 the key is ignored and Enter ends the edit; in
// modes 1 and 2 the key itself must end it.
TEST(EditLine, VerticalKeysEndModes1And2Only) {
  for (const char* k :
       {"{Up}", "{Down}", "{PgUp}", "{PgDn}", "{Ctrl-E}", "{Ctrl-X}", "{Ctrl-R}", "{Ctrl-C}"}) {
    for (int mode : {0, 1, 2}) {
      SCOPED_TRACE(std::string(k) + " mode " + std::to_string(mode));
      Harness h;
      Outcome out = Edit(h, "abc", 2, mode, std::string(k) + "{Enter}");
      ASSERT_TRUE(out.returned);
      EXPECT_EQ(h.program().keys.last_key, Key(mode == 0 ? "{Enter}" : k));
      EXPECT_EQ(out.cursor, 2);
      // An Enter still waiting shows that the edit stopped at the vertical key and read nothing
      // more.
      EXPECT_EQ(h.backend().KeysLeft(), mode != 0);
    }
  }
}

// The room is 80 minus the start column, one less than the columns left in the row, so the cursor
// can still stand after a full text. A character that would exceed it is refused and the text
// stays as it was.
TEST(EditLine, FullLineRefusesWithMessage4) {
  struct Full {
    const char* name;
    int start_col;
    int cursor;
    const char* keys;
  } cases[] = {
      {"insert at column 1: room 79", 1, 80, "x{Enter}"},
      {"overwrite is refused as well", 1, 1, "{Ins}x{Enter}"},
      {"field at column 71: room 9", 71, 10, "x{Enter}"},
  };
  for (const Full& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    // Exactly fills the room: 79 characters from column 1, 9 from column 71.
    const std::string full(static_cast<size_t>(80 - c.start_col), 'a');
    h.program().console().Locate(2, c.start_col);
    Outcome out = Edit(h, full, c.cursor, 0, c.keys);
    ASSERT_TRUE(out.returned);
    EXPECT_EQ(out.text, full);
    // The message line as the user saw it when pressing the next key.
    EXPECT_NE(h.backend().Shown().RowText(25).find("M4"), std::string::npos);
    // Nothing may have wrapped into the row below the field.
    EXPECT_EQ(h.Row(3), "");
  }
  // One short of full still takes the character.
  Harness h;
  // With 78 characters and the cursor at 79 there is room for one more, so the 79th is accepted
  // and no message appears.
  Outcome out = Edit(h, std::string(78, 'a'), 79, 0, "x{Enter}");
  EXPECT_EQ(out.text, std::string(78, 'a') + "x");
  EXPECT_EQ(h.backend().Shown().RowText(25).find("M4"), std::string::npos);
}

// A text passed in beyond the room is not shortened: all 85 characters come back although the row
// shows only 80. Both typed letters are refused, the one at the start as well as the one at the
// end.
TEST(EditLine, TextLongerThanTheRowDoesNotGrowOrWrap) {
  Harness h;
  const std::string long_text(85, 'b');
  Outcome out = Edit(h, long_text, 1, 0, "x{End}y{Enter}");
  ASSERT_TRUE(out.returned);
  EXPECT_EQ(out.text, long_text);
  EXPECT_EQ(h.Row(2), std::string(80, 'b'));
  EXPECT_EQ(h.Row(3), "");
}

// The name entry hands back a refused file name with its extension, which
// can be longer than the row: the cursor stays on the screen however it
// moves (found by fuzzing).
TEST(EditLine, CursorStaysOnTheRowOfATextLongerThanTheRow) {
  for (const int mode : {0, 2}) {
    // The empty script has no key to end the edit; it checks where the cursor stands while the
    // first key is awaited. That is why the result of Edit is not looked at here.
    for (const char* keys : {"{End}{Enter}", "{Right}{Right}{Enter}", "{Del}{End}{Enter}", ""}) {
      Harness h;
      // From column 18 the position after 66 characters would be column 18 + 67 - 1 = 84, so the
      // cursor has to be held at 80.
      h.program().console().Locate(24, 18);
      Edit(h, std::string(66, '9'), 67, mode, keys);
      EXPECT_EQ(h.backend().Shown().CursorRow(), 24) << keys;
      EXPECT_EQ(h.backend().Shown().CursorCol(), 80) << keys;
    }
  }
}

TEST(EditLine, FieldStartsAtTheCursorColumn) {
  Harness h;
  h.program().console().Locate(5, 71);
  // Room is 80 - 71 = 9 and "ab" takes two, so the digits 0 to 6 fit while 7, 8 and 9 are refused.
  Outcome out = Edit(h, "ab", 3, 0, "0123456789{Enter}");
  EXPECT_EQ(out.text, "ab0123456");
  EXPECT_EQ(h.Row(5), std::string(70, ' ') + "ab0123456");
}

TEST(EditLine, ModeOneShowsTheScreenColumnOnTheTitleBar) {
  Harness h;
  h.program().console().Locate(2, 5);
  Outcome out = Edit(h, "abc", 2, 1, "{End}{Enter}");
  ASSERT_TRUE(out.returned);
  // Start column 5, cursor position 4: screen column 8.
  EXPECT_EQ(h.Row(1), std::string(74, ' ') + " 8");
  // Column 76 holds the digit 8: the row is 74 blanks, then the number with a blank before it.
  EXPECT_EQ(h.Attr(1, 76), MakeAttr(0, 7));
  EXPECT_EQ(h.Row(2), "    abc");

  Harness wide;
  wide.program().console().Locate(2, 70);
  // Ten letters fill the room of 80 - 70 = 10 and leave the cursor at 11, which is screen column
  // 70 + 11 - 1 = 80, the highest number the title bar has to show here.
  Edit(wide, "", 1, 1, "abcdefghij{Enter}");
  EXPECT_EQ(wide.Row(1), std::string(74, ' ') + " 80");

  // Mode 0 leaves the title row alone.
  Harness plain;
  Edit(plain, "abc", 2, 0, "{End}{Enter}");
  EXPECT_EQ(plain.Row(1), "");
}

TEST(EditLine, ColoursByMode) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    Harness h;
    // Going to the end first matters in mode 2, where typing at once would replace "ab" and leave
    // column 3 empty. Column 1 then checks text that was passed in, column 3 a typed character.
    Edit(h, "ab", 1, mode, "{End}c{Enter}");
    const uint8_t want = mode == 1 ? MakeAttr(2, 0) : MakeAttr(7, 0);
    EXPECT_EQ(h.Attr(2, 1), want);
    EXPECT_EQ(h.Attr(2, 3), want);
  }
}

TEST(EditLine, CursorShapeFollowsOverwrite) {
  Harness h;
  // Successive Keys calls add to one script. The first Ins turns overwrite on, so "a" replaces
  // "x"; the second turns it off before Enter is awaited.
  h.Keys("{Ins}");
  h.Keys("a");  // read while overwrite is on
  h.Keys("{Ins}");
  h.Keys("{Enter}");  // read in insert mode again
  std::string text = "xyz";
  int cursor = 1;
  ASSERT_TRUE(h.Run([&] { EditLine(h.program(), text, cursor, 0); }));
  EXPECT_EQ(text, "ayz");
  EXPECT_EQ(h.backend().Shown().Shape(), CursorShape::Underline);

  Harness block;
  Outcome out = Edit(block, "xyz", 1, 0, "{Ins}{Enter}");
  // Shown() still has the shape from when Enter was awaited, the console has the one left after
  // the call; the two must differ here.
  EXPECT_EQ(block.backend().Shown().Shape(), CursorShape::Block);
  // Overwrite does not outlive the call.
  EXPECT_EQ(block.console().Shape(), CursorShape::Underline);
  EXPECT_EQ(out.text, "xyz");
}

TEST(EditLine, CursorStandsAtTheEditingPosition) {
  Harness h;
  h.program().console().Locate(4, 10);
  Edit(h, "abcdef", 3, 0, "{Right}{Enter}");
  // Shown when Enter was read: start column 10 + position 4 - 1.
  EXPECT_EQ(h.backend().Shown().CursorRow(), 4);
  EXPECT_EQ(h.backend().Shown().CursorCol(), 13);
  EXPECT_TRUE(h.backend().Shown().CursorVisible());

  Harness after;
  after.program().console().Locate(4, 10);
  Edit(after, "abcdef", 3, 2, "{Enter}");
  // Read from the console because the move happens after the last key. Enter in mode 2 puts the
  // cursor behind the six characters, at position 7, which is column 10 + 7 - 1 = 16.
  EXPECT_EQ(after.console().CursorCol(), 16);
}

TEST(EditLine, ResetsLinesSincePause) {
  Harness h;
  // Just a value other than 0, so that the reset can be seen; the edit types nothing and must
  // clear the count all the same.
  h.program().screen.lines_since_pause = 17;
  Edit(h, "", 1, 0, "{Enter}");
  EXPECT_EQ(h.program().screen.lines_since_pause, 0);
}

// Keys the editor types itself go before keys already waiting, such as the
// rest of a macro being played.
TEST(EditLine, TypedKeysGoBeforeWaitingKeys) {
  {
    Harness h;
    // Text slot -1 is what F6 plays back. Tab at position 3 types two blanks, which must come
    // before the waiting "c" and Enter; put behind them they would miss the line, giving "abc".
    StoreText(h.program().kb, -1, Key("ab{Tab}c{Enter}"));
    Outcome out = Edit(h, "", 1, 0, "{F6}");
    ASSERT_TRUE(out.returned);
    EXPECT_EQ(out.text, "ab  c");
  }
  {
    Harness h;
    // These keys wait in the program's own queue, not in the harness script, which stays empty.
    // The "x" clears the default and must still land ahead of the waiting "y" and Enter, so the
    // result is "xy".
    QueueKeys(h.program(), Key("xy{Enter}"));
    Outcome out = Edit(h, "DEFAULT", 1, 2, "");
    ASSERT_TRUE(out.returned);
    EXPECT_EQ(out.text, "xy");
  }
}

// --- F2: the calculator ------------------------------------------------------

// The English tables and one object, price, whose value is 3.
void PrepareCalculator(Program& p) {
  LoadEnglishTables(p);
  const int price = CreateObject(p, "price");
  // The count is raised before it is used as an index, so the first record sits at 1, not 0.
  const int r = ++p.kb.value_count;
  ValueRecord& rec = p.kb.trail[static_cast<size_t>(r)];
  rec.object = static_cast<int16_t>(price);
  // The value is blank-padded with the digit in the second place, the same layout as the " 41"
  // that an engine answers further down.
  rec.value.fill(' ');
  rec.value[1] = '3';
  // Links the object to its record; the record alone would not make 3 the value of price.
  p.kb.value_head[static_cast<size_t>(price)] = static_cast<int16_t>(r);
}

class LineEditorCalculator : public testing::Test {
 protected:
  LineEditorCalculator() : p(h.program()) { PrepareCalculator(p); }
  // Must stay declared before p: members are initialised in declaration order, and p is bound to
  // this harness's program.
  Harness h;
  Program& p;
};

// F2 evaluates what follows the last blank, wherever the cursor is, and puts the result in its
// place. For "X 2+3*4" that is "2+3*4", which gives "X 14" with the cursor at 5, just after the
// text.
TEST_F(LineEditorCalculator, ReplacesTheLastPieceByItsValue) {
  struct Calc {
    const char* name;
    const char* text;
    int cursor;
    const char* want_text;
    int want_cursor;
  } cases[] = {
      {"precedence", "X 2+3*4", 1, "X 14", 5},
      {"rounded to setting 3's decimals", "1/3", 4, ".3333333", 9},
      {"only after the last blank", "VALUE = 2*3", 12, "VALUE = 6", 10},
      {"an object's value", "X price*2", 1, "X 6", 4},
      {"an unknown name is not created and counts as unknown", "NOSUCH", 7, "?", 2},
      {"a text result", "A 'red++'dish", 1, "A reddish", 10},
      {"negative result keeps its sign", "Y 3-10", 1, "Y -7", 5},
      {"nothing for an empty text", "", 1, "", 1},
  };
  for (const Calc& c : cases) {
    SCOPED_TRACE(c.name);
    Harness fresh;
    Program& q = fresh.program();
    PrepareCalculator(q);
    Outcome out = Edit(fresh, c.text, c.cursor, kEditCommand, "{F2}{Enter}");
    ASSERT_TRUE(out.returned);
    EXPECT_EQ(out.text, c.want_text);
    EXPECT_EQ(out.cursor, c.want_cursor);
    EXPECT_EQ(fresh.Row(2), c.want_text);
    EXPECT_EQ(q.shell.pending_error, 0);
    // Only price may exist afterwards; the row with NOSUCH would raise the count if compiling
    // created unknown names.
    EXPECT_EQ(q.kb.object_count, 1);
    EXPECT_EQ(FetchText(q.kb, 0), "");
  }
}

// The text shrinks from 13 characters to 5, so eight columns on the screen have to be blanked.
TEST_F(LineEditorCalculator, ShorterResultWipesTheRestOfTheRow) {
  Outcome out = Edit(h, "SUM 1+1+1+1+1", 1, kEditCommand, "{F2}{Enter}");
  EXPECT_EQ(out.text, "SUM 5");
  EXPECT_EQ(h.Row(2), "SUM 5");
}

TEST_F(LineEditorCalculator, ResultIsCutToTheRoom) {
  // Column 71 leaves room for 9 characters.
  p.console().Locate(2, 71);
  // 2^50 is 1125899906842624; the first nine digits are kept and the rest is dropped without
  // rounding or a message check.
  Outcome out = Edit(h, "2^50", 5, kEditCommand, "{F2}{Enter}");
  EXPECT_EQ(out.text, "112589990");
  EXPECT_EQ(out.cursor, 10);
  EXPECT_EQ(h.Row(2), std::string(70, ' ') + "112589990");
  EXPECT_EQ(h.Row(3), "");
}

// An error while calculating, unlike one found by the compiler, leaves the cursor where it was.
// Slot 0 has to be emptied on this path too.
TEST_F(LineEditorCalculator, FailedCalculationLeavesTheText) {
  Outcome out = Edit(h, "X 10^400", 3, kEditCommand, "{F2}{Enter}");
  ASSERT_TRUE(out.returned);
  EXPECT_EQ(out.text, "X 10^400");
  EXPECT_EQ(out.cursor, 3);
  EXPECT_EQ(h.Row(2), "X 10^400");
  EXPECT_NE(h.backend().Shown().RowText(25).find("M46"), std::string::npos);
  EXPECT_EQ(FetchText(p.kb, 0), "");
}

// The expression starts at position 3 of the line and the literal is its third character, so the
// cursor goes to 5.
TEST_F(LineEditorCalculator, LiteralTooLargeIsMessage46AtTheLiteral) {
  Outcome out = Edit(h, "X 2*1E400", 1, kEditCommand, "{F2}{Enter}");
  ASSERT_TRUE(out.returned);
  EXPECT_EQ(out.text, "X 2*1E400");
  EXPECT_EQ(out.cursor, 5);
  EXPECT_TRUE(h.backend().Shown().RowText(25).starts_with("M46"))
      << h.backend().Shown().RowText(25);
  EXPECT_EQ(FetchText(p.kb, 0), "");
}

TEST_F(LineEditorCalculator, CompileErrorPutsTheCursorAtTheToken) {
  struct Bad {
    const char* text;
    int want_cursor;  // the token the compiler reports, as a line position
  } cases[] = {
      {"X 2+*3", 4},     // "+*" is read as one operator, which does not exist
      {"X 2+3)", 6},     // the stray bracket
      {"AB CD 1+%", 8},  // so is "+%"
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.text);
    Harness fresh;
    PrepareCalculator(fresh.program());
    int reported = 0;
    const std::string_view text = c.text;
    // When there is no blank, rfind gives npos and npos + 1 wraps to 0, which selects the whole
    // text.
    const std::string_view expression = text.substr(text.rfind(' ') + 1);
    ASSERT_EQ(CompileExpression(fresh.program(), expression, false, reported, ""), "");
    // Guards the table itself: the compiler's position counts from the start of the expression, so
    // the length of the part before it is added. For "AB CD 1+%" that is 6 + 2 = 8.
    ASSERT_EQ(static_cast<int>(text.size() - expression.size()) + reported, c.want_cursor);
    // The direct compile above must not leave its error behind for the edit that follows.
    fresh.program().shell.pending_error = 0;

    Outcome out = Edit(fresh, c.text, 1, kEditCommand, "{F2}{Enter}");
    ASSERT_TRUE(out.returned);
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(out.cursor, c.want_cursor);
    // The compiler's message 1, as the user saw it before the next key.
    const std::string shown = fresh.backend().Shown().RowText(25);
    // The character after the 1 is checked so that messages such as M10 or M14 do not pass.
    EXPECT_TRUE(shown.starts_with("M1 ") || shown.starts_with("M1:")) << shown;
  }
}

TEST_F(LineEditorCalculator, CtrlUUndoesTheReplacement) {
  Outcome out = Edit(h, "X 2+3", 3, kEditCommand, "{F2}{Ctrl-U}{Enter}");
  EXPECT_EQ(out.text, "X 2+3");
  EXPECT_EQ(out.cursor, 3);
  EXPECT_EQ(h.Row(2), "X 2+3");
  // Typing after the calculation: the undo copy is the text before F2.
  Harness again;
  PrepareCalculator(again.program());
  // F2 makes "abc 2" and the 9 makes "abc 29"; Ctrl-U must skip both steps and return to the text
  // and cursor of the call.
  out = Edit(again, "abc 6/2", 8, kEditCommand, "{F2}9{Ctrl-U}{Enter}");
  EXPECT_EQ(out.text, "abc 6/2");
  EXPECT_EQ(out.cursor, 8);
}

// An engine that records what the calculation does to it.
class WatchingEngine : public ValueProvider {
 public:
  // Registers itself with the program and unregisters on destruction, so an engine must not
  // outlive its Program. In the test it is a local object and the fixture owns the program.
  explicit WatchingEngine(Program& p) : p_(p) { p.values = this; }
  ~WatchingEngine() override { p_.values = nullptr; }
  // Notes the asking flag and the contents of slot 0 at the very moment a value is requested,
  // since both are put back by the time EditLine returns.
  std::string DetermineValue(int /*object*/) override {
    asking_seen.push_back(asking);
    scratch_seen = FetchText(p_.kb, 0);
    return answer;
  }
  void SetValueType(int, int) override {}
  bool PropagatePendingValues(int) override { return false; }
  std::string CurrentGoalLine() override { return ""; }
  int AskingFlag() override { return asking; }
  void SetAskingFlag(int flag) override { asking = flag; }
  int SavePointCount() override { return 0; }

  // Starts at a value different from the 0 seen during the calculation, so a flag that was not
  // restored shows up.
  int asking = -1;
  std::vector<int> asking_seen;
  std::string scratch_seen;
  std::string answer = "??";

 private:
  Program& p_;
};

TEST_F(LineEditorCalculator, AsksNothingAndShowsUndeterminedAsUnknown) {
  WatchingEngine engine(p);
  Outcome out = Edit(h, "X price+1", 1, kEditCommand, "{F2}{Enter}");
  EXPECT_EQ(out.text, "X ?");
  // One entry means price was requested once, and its value 0 means the flag was already cleared
  // by then.
  EXPECT_EQ(engine.asking_seen, std::vector<int>{0});
  EXPECT_EQ(engine.asking, -1);
  // The code ran from the scratch slot, which is empty again afterwards.
  EXPECT_FALSE(engine.scratch_seen.empty());
  EXPECT_EQ(FetchText(p.kb, 0), "");

  // The same with an engine that finds a value.
  engine.answer = " 41";
  engine.asking_seen.clear();
  out = Edit(h, "X price+1", 1, kEditCommand, "{F2}{Enter}");
  // The engine's 41 is used and not the 3 stored for price, which would give 4.
  EXPECT_EQ(out.text, "X 42");
  EXPECT_EQ(engine.asking_seen, std::vector<int>{0});
  EXPECT_EQ(engine.asking, -1);
}

}  // namespace
}  // namespace sag
