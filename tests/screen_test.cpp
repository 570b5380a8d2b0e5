/*
 * Checks the text screen layer from small string helpers up to regions, scrolling, page pauses and
 * printer echo. Most tests build a Harness, print through its Program, and then compare screen
 * rows, cell colours, the cursor and the number of keys read. Echo tests also compare SAGRINO.PRN,
 * the file that receives the printed lines. State lives in the Program (current region, lines
 * since the last pause, settings), so tests that need other conditions set these fields first or
 * use a second Harness.
 */
#include "ui/screen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "harness.h"
#include "platform/console.h"
#include "platform/text.h"

namespace sag {
namespace {

// The table fixes the accepted form: an optional single letter and colon, directories without a
// dot, then a name with at most one dot. An empty extension passes ("KB."), an empty name does not
// (".KB", "C:").
TEST(ValidFileName, Cases) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {{"C:\\DATA\\KB.KBS", true}, {"Z:KB", true},   {"KB.", true},     {"KB", true},
               {"A.B.C", false},           {".KB", false},   {"C:\\", false},   {"DIR.X\\KB", false},
               {"A\\\\B", false},          {"AB:C", false},  {"K*B", false},    {"", false},
               {"A B", false},             {"A+B", false},   {"1:X", false},    {"C:", false},
               {"C:.KB", false},           {"\\.KB", false}, {"A\"B", false}};
  for (const Case& c : cases) EXPECT_EQ(ValidFileName(c.name), c.valid) << c.name;
  // The length limit is tested on both sides: 64 characters pass, 65 fail. A name with no dot may
  // use all 64.
  EXPECT_FALSE(ValidFileName(std::string(65, 'A')));
  EXPECT_TRUE(ValidFileName(std::string(64, 'A')));
}

TEST(ScreenHelpers, LastNonEmptyAndReplaceChar) {
  std::vector<std::string> lines = {"spare", "a", "", "b", "", ""};
  // Element 0 is a spare slot, so the result is an index counted from 1: elements 4 and 5 are
  // empty, which leaves 3. When elements 1 and 2 are both empty, the result is 0.
  EXPECT_EQ(LastNonEmpty(lines, 5), 3);
  EXPECT_EQ(LastNonEmpty({"x", "", ""}, 2), 0);
  std::string t = "a_b_c";
  ReplaceChar(t, "_", " ");
  EXPECT_EQ(t, "a b c");
  // An empty search string or an empty replacement must leave the text as it is; characters are
  // exchanged, not removed.
  ReplaceChar(t, "", "x");
  ReplaceChar(t, " ", "");
  EXPECT_EQ(t, "a b c");
  // A number that is not negative has a blank where the minus sign would stand, and both kinds end
  // in a blank.
  EXPECT_EQ(IntegerText(12), " 12 ");
  EXPECT_EQ(IntegerText(-3), "-3 ");
}

}  // namespace
}  // namespace sag

namespace sag {
namespace {

using test::Harness;

// googletest builds a new fixture for each test, so each starts with its own Harness and the
// cursor at row 2, column 1. The last argument of PrintText is the number of line ends to print
// after the text.
class PrintTextTest : public ::testing::Test {
 protected:
  Program& p() { return h.program(); }
  Harness h;
};

TEST_F(PrintTextTest, LongTextWithoutBreaksSplitsAt79) {
  std::string text(100, 'x');
  PrintText(p(), text, 0);
  EXPECT_EQ(h.Row(2), std::string(79, 'x'));
  EXPECT_EQ(h.Row(3), std::string(21, 'x'));
  EXPECT_EQ(p().console().CursorCol(), 22);
}

TEST_F(PrintTextTest, BreaksAfterTheLastBlankThatFits) {
  // Columns 71 to 80 leave ten places. "alpha beta" would fill them, but its following blank would
  // need column 81, so the break comes after "alpha " at column 76.
  p().console().Locate(2, 71);
  PrintText(p(), "alpha beta gamma", 1);
  EXPECT_EQ(h.Row(2).substr(70), "alpha");
  // The blank stays at the end of the first row.
  EXPECT_EQ(p().console().At(2, 76).ch, ' ');
  EXPECT_EQ(h.Row(3), "beta gamma");
  EXPECT_EQ(p().console().CursorRow(), 4);
}

TEST_F(PrintTextTest, ShortTextWithoutBreakStartsANewRow) {
  // Only five columns are left for eight characters without a break, so the whole text moves down
  // and row 2 stays empty.
  p().console().Locate(2, 76);
  PrintText(p(), "abcdefgh", 0);
  EXPECT_EQ(h.Row(2), "");
  EXPECT_EQ(h.Row(3), "abcdefgh");
}

TEST_F(PrintTextTest, OtherBreakCharacters) {
  // Looping over a std::string leaves out the terminating null that a loop over the literal would
  // include.
  for (char c : std::string(";:)!?]%")) {
    Harness local;
    local.console().Locate(2, 75);
    PrintText(local.program(), std::string("ab") + c + "cdefg", 0);
    EXPECT_EQ(local.Row(2).substr(74), std::string("ab") + c) << c;
    EXPECT_EQ(local.Row(3), "cdefg") << c;
  }
}

TEST_F(PrintTextTest, TextFillingTheRowEndsWithOneLineEnd) {
  // Exactly 80 characters fit the row unsplit, and the wrap at its end must not add to the line
  // end asked for: the cursor stops on row 3, not 4.
  PrintText(p(), std::string(80, 'y'), 1);
  EXPECT_EQ(h.Row(2), std::string(80, 'y'));
  EXPECT_EQ(h.Row(3), "");
  EXPECT_EQ(p().console().CursorRow(), 3);
}

TEST_F(PrintTextTest, WorkAreaScrollsAtItsBottom) {
  for (int i = 1; i <= 21; ++i) PrintText(p(), "line " + std::to_string(i), 1);
  p().screen.lines_since_pause = 0;
  PrintText(p(), "line 22", 1);
  PrintText(p(), "line 23", 1);
  EXPECT_EQ(h.Row(2), "line 3");
  EXPECT_EQ(h.Row(22), "line 23");
  EXPECT_EQ(h.Row(23), "");
  EXPECT_EQ(h.Row(24), "");  // the input line is not touched
}

// Scrolling turns the viewport's rows round: every row keeps its text
// through many scrolls and viewports, and the rows outside stay put.
TEST(ConsoleScroll, ViewportsOverManyScrolls) {
  Console con;
  auto fill = [&](int row, char ch) {
    con.Locate(row, 1);
    con.Print(std::string(80, ch));
  };
  for (int r = 1; r <= kScreenRows; ++r) fill(r, static_cast<char>('A' + r - 1));
  con.SetViewport(3, 10);
  con.SetColours(14, 1);
  con.Locate(10, 1);
  for (int i = 0; i < 30; ++i) {
    con.NewLine();
    con.Print(std::to_string(i));
  }
  EXPECT_EQ(con.RowText(2), std::string(80, 'B'));
  EXPECT_EQ(con.RowText(11), std::string(80, 'K'));
  // The last of the 30 numbers, 29, is on row 10 and the seven before it are above, hence 19 + r.
  for (int r = 3; r <= 10; ++r) EXPECT_EQ(Trim(con.RowText(r)), std::to_string(19 + r)) << r;
  // Column 80 was never printed on after the scroll, so its colours show that a row scrolled in
  // takes the current ones.
  EXPECT_EQ(con.At(10, 80).attr, MakeAttr(14, 1));
  // A wider viewport over rows scrolled before.
  con.SetViewport(1, 12);
  // One scroll of rows 1 to 12 moves each up by one: B from row 2 to 1, "22" from row 3 to 2, L
  // from row 12 to 11.
  con.Locate(12, 1);
  con.NewLine();
  EXPECT_EQ(con.RowText(1), std::string(80, 'B'));
  EXPECT_EQ(Trim(con.RowText(2)), "22");
  EXPECT_EQ(con.RowText(11), std::string(80, 'L'));
  EXPECT_EQ(Trim(con.RowText(12)), "");
  EXPECT_EQ(con.RowText(13), std::string(80, 'M'));
  con.ClearViewport();
  for (int r = 1; r <= 12; ++r) EXPECT_EQ(Trim(con.RowText(r)), "") << r;
  EXPECT_EQ(con.RowText(25), std::string(80, 'Y'));
}

// Page pause: 22 lines, then message 114 waits for a key.
struct PauseCase {
  // Script for Keys(), in which braces enclose a named key.
  const char* key;
  int lines_after_first_pause;  // PrintText calls up to the one that pauses again
};

TEST_F(PrintTextTest, PagePauseAfterEnterAndAfterAnotherKey) {
  for (PauseCase c : {PauseCase{"{Enter}", 1}, PauseCase{"x", 21}}) {
    Harness local;
    test::SetMessage(local.program(), 114, "Press a key");
    local.Keys(c.key);
    // Spare keys for the second pause; reading one of them is what ends the counting loop below.
    local.Keys("zzz");
    Program& pr = local.program();
    // With 21 lines counted, the next line is the 22nd and pauses. Enter then lets a single line
    // through before the next pause, another key 21. The bound of 40 ends the loop if no pause
    // comes.
    pr.screen.lines_since_pause = 21;
    PrintText(pr, "a", 1);
    EXPECT_EQ(local.backend().KeysRead(), 1) << c.key;
    EXPECT_EQ(local.Row(25), "") << "message line cleared after the pause";
    int printed = 0;
    while (local.backend().KeysRead() == 1 && printed < 40) {
      PrintText(pr, "b", 1);
      ++printed;
    }
    EXPECT_EQ(printed, c.lines_after_first_pause) << c.key;
  }
}

TEST_F(PrintTextTest, NoPauseWhileEchoingToThePrinter) {
  const test::ScratchDir dir("prn");
  {
    Harness local(dir.path());
    SetSettingValue(local.program().msg, 4, " 1");
    // The count is well past 22, so only the echo, switched on by setting 4, can be what prevents
    // the pause.
    local.program().screen.lines_since_pause = 30;
    PrintText(local.program(), "to paper", 2);
    EXPECT_EQ(local.backend().KeysRead(), 0);
    EXPECT_EQ(local.Row(2), "to paper");
  }
  EXPECT_EQ(test::ReadFile(dir.path() + "/SAGRINO.PRN"), "to paper\r\n\r\n");
}

// The printer gets each line once: text printed again over itself is not
// sent twice, and what paper cannot take back starts a line of its own.
TEST(PrinterEcho, EachLineOnce) {
  struct Case {
    const char* what;
    std::function<void(Program&)> run;
    const char* paper;
  } cases[] = {
      {"a prompt shown again with its answer",
       [](Program& p) {
         // The repeated prompt matches what was sent at the same columns, so only "Yes" is added
         // to the line.
         PrintText(p, "Is it wet? ", 0);
         p.console().Locate(2, 1);
         PrintText(p, "Is it wet? ", 0);
         PrintHighlighted(p, "Yes", 0);
         PrintText(p, "", 1);
       },
       "Is it wet? Yes\r\n"},
      {"a line left open, then another row",
       [](Program& p) {
         PrintText(p, "open", 0);
         p.console().Locate(5, 1);
         PrintText(p, "below", 1);
       },
       "open\r\nbelow\r\n"},
      {"changed text over a line sent",
       [](Program& p) {
         // X at column 3 differs from the "r" already sent, so "first" is ended and X gets its own
         // line, with two blanks to keep its column.
         PrintText(p, "first", 0);
         p.console().Locate(2, 3);
         PrintText(p, "X", 1);
       },
       "first\r\n  X\r\n"},
      {"a column past the text, trailing blanks held back",
       [](Program& p) {
         // The b belongs in column 8, so six blanks follow the a. Blanks with nothing after them
         // are dropped, and the last call gives an empty line.
         PrintText(p, "a   ", 0);
         p.console().Locate(2, 8);
         PrintText(p, "b  ", 1);
         PrintText(p, "   ", 1);
       },
       "a      b\r\n\r\n"},
      {"the input line is no part of the transcript",
       [](Program& p) {
         PrintText(p, "work", 0);
         SelectRegion(p, kInputLine);
         PrintText(p, "Press a key", 0);
         SelectRegion(p, kWorkArea);
         PrintText(p, " more", 1);
       },
       "work more\r\n"},
  };
  for (const Case& c : cases) {
    const test::ScratchDir dir("prn");
    {
      Harness h(dir.path());
      SetSettingValue(h.program().msg, 4, " 1");
      c.run(h.program());
    }
    EXPECT_EQ(test::ReadFile(dir.path() + "/SAGRINO.PRN"), c.paper) << c.what;
  }
}

TEST_F(PrintTextTest, PrinterFaultsSwitchEchoOff) {
  // A device error ends the echo and forgets the error.
  SetSettingValue(p().msg, 4, " 1");
  p().platform.printer.SimulateError(57);
  p().shell.pending_error = 57;
  PrintText(p(), "x", 0);
  EXPECT_EQ(SettingValue(p().msg, 4), " 0");
  EXPECT_EQ(p().shell.pending_error, 0);

  // Out of paper waits: a blank retries, Esc gives up.
  Harness h2;
  SetSettingValue(h2.program().msg, 4, " 1");
  h2.program().platform.printer.SimulateError(27);
  // Three keys are read: q is passed over, the blank retries and meets the fault again, and Esc
  // ends the echo.
  h2.Keys("q {Esc}");
  PrintText(h2.program(), "y", 0);
  EXPECT_EQ(h2.backend().KeysRead(), 3);
  EXPECT_EQ(SettingValue(h2.program().msg, 4), " 0");
}

TEST_F(PrintTextTest, TitleBarWithAndWithoutFileName) {
  // Underscores in the message are shown as blanks. With a file name, 8 + 46 characters come
  // before "Main menu", which therefore starts at column 55 instead of 56.
  test::SetMessage(p(), 111, std::string(55, '_') + "Main menu");
  ShowTitleBar(p(), 0);
  EXPECT_EQ(h.Row(1), std::string(55, ' ') + "Main menu");
  EXPECT_EQ(h.Attr(1, 1), MakeAttr(0, 7));
  p().kb.kb_file = "DEMO.KBS";
  ShowTitleBar(p(), 0);
  EXPECT_EQ(h.Row(1), "DEMO.KBS" + std::string(46, ' ') + "Main menu");
  EXPECT_EQ(p().screen.current, kWorkArea);
}

TEST_F(PrintTextTest, RegionsKeepTheirCursorAndColours) {
  PrintText(p(), "work", 0);
  SelectRegion(p(), kMessageLine);
  // Colours set here belong to the message line alone; returning to the work area restores its own
  // colours and its cursor after "work".
  SetColours(p(), 7, 4);
  p().console().Print("msg");
  SelectRegion(p(), kWorkArea);
  EXPECT_EQ(p().console().CursorRow(), 2);
  EXPECT_EQ(p().console().CursorCol(), 5);
  EXPECT_EQ(p().console().Attr(), MakeAttr(2, 0));
  EXPECT_EQ(h.Attr(25, 1), MakeAttr(7, 4));
  PrintInverse(p(), "inv", 0);
  EXPECT_EQ(h.Attr(2, 5), MakeAttr(0, 2));
  EXPECT_EQ(p().console().Attr(), MakeAttr(2, 0));
}

TEST_F(PrintTextTest, ClearToEndOfLineKeepsOrSetsColours) {
  p().console().Print("abcdef");
  p().console().Locate(2, 3);
  // 255 stands for no colour change. Clearing starts at the cursor's own column, so "ab" remains,
  // and the cursor does not move.
  p().console().ClearToEndOfLine(255);
  EXPECT_EQ(h.Row(2), "ab");
  EXPECT_EQ(h.Attr(2, 4), MakeAttr(2, 0));
  p().console().ClearToEndOfLine(MakeAttr(7, 4));
  EXPECT_EQ(h.Attr(2, 80), MakeAttr(7, 4));
  EXPECT_EQ(p().console().CursorCol(), 3);
}

}  // namespace
}  // namespace sag
