/*
 * Checks how a message number and its text become screen output: trimming, argument and prefix,
 * and the row, colours and pending error that follow from the number. Apart from the TrimField
 * test, each test builds a Harness, fills or loads message slots where the text matters, calls the
 * function and reads back rows and program state. That state outlasts a call, so table cases get a
 * fresh Harness each, while tests with several calls on one check what is carried over. Fatal
 * messages leave by throwing ProgramExit.
 */
#include "ui/messages.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "harness.h"
#include "ui/error_handler.h"
#include "ui/message_tables.h"
#include "ui/screen.h"

namespace sag {
namespace {

using test::Harness;
using test::SetMessage;

TEST(TrimField, RemovesTheTrailingBlanksOnly) {
  // Fields of every length up to a value record's and past it, of blanks,
  // letters, zero bytes and other bytes, against the plain search.
  std::mt19937 random{20240615};
  for (int i = 0; i < 200000; ++i) {
    std::string field(random() % 41, ' ');
    for (char& c : field) {
      const unsigned k = random() % 4;
      // A quarter of the bytes are blanks and at least a quarter are zero, so many fields end in
      // runs of blanks or in a zero byte, which must not be trimmed. The fixed seed repeats the
      // same fields on each run.
      c = k == 0 ? ' ' : k == 1 ? 'a' : k == 2 ? '\0' : static_cast<char>(random() % 256);
    }
    const size_t last = field.find_last_not_of(' ');
    ASSERT_EQ(TrimField(field), last == std::string::npos ? "" : field.substr(0, last + 1))
        << '"' << field << '"';
  }
}

TEST(MessageText, TrimsAndTurnsUnderscoresIntoBlanks) {
  Harness h;
  Program& p = h.program();
  SetMessage(p, 7, "__two blanks_kept__");
  // The trim sees underscores, not blanks, at the end, so both kept blanks survive there as well
  // as at the start.
  EXPECT_EQ(MessageText(p, 7), "  two blanks kept  ");
  SetMessage(p, 8, "");
  EXPECT_EQ(MessageText(p, 8), "");
  // Numbers on either side of the range 1 to 300 give an empty text instead of reading outside the
  // table.
  EXPECT_EQ(MessageText(p, 0), "");
  EXPECT_EQ(MessageText(p, 301), "");
}

TEST(ShowMessage, ArgumentAndPrefix) {
  struct Case {
    int n;
    const char* text;
    const char* arg;
    const char* shown;
  } cases[] = {
      {26, "No object ** here", "box  ", "No object BOX here"},
      {26, "No object ** here", "", "No object  here"},
      {26, "** and **", "a", "A and **"},
      {5, "Bad token", "", "Error: Bad token"},
      {22, "Plain", "", "Plain"},
      {1, "Error", "", "Error"},
  };
  for (const Case& c : cases) {
    Harness h;
    Program& p = h.program();
    SetMessage(p, 1, "Error");
    SetMessage(p, c.n, c.text);
    // The argument is trimmed and put in upper case, so "box  " shows as BOX. An empty one still
    // removes the marker but leaves the blanks on both sides. Message 5 gets message 1 as its
    // prefix; 22 and message 1 itself do not.
    ShowMessage(p, c.n, c.arg);
    EXPECT_EQ(h.Row(25), c.shown) << c.n << " " << c.text;
  }
}

TEST(ShowMessage, ClassesChooseRowAndColours) {
  struct Case {
    int n;
    const char* arg;
    int row;
    uint8_t attr;
    int pending;
  } cases[] = {
      {30, "", 25, MakeAttr(7, 4), 30},   {60, "", 25, MakeAttr(7, 4), 60},
      {169, "", 25, MakeAttr(7, 4), 169}, {163, "", 25, MakeAttr(0, 7), 0},
      {120, "", 25, MakeAttr(0, 2), 0},   {66, "", 25, MakeAttr(0, 2), 0},
      {45, "", 25, MakeAttr(7, 4), 45},   {45, "GOAL LINE", 2, MakeAttr(0, 2), 45},
      {54, "", 2, MakeAttr(0, 2), 54},
  };
  for (const Case& c : cases) {
    Harness h;
    Program& p = h.program();
    // Message 45 appears twice because its argument decides the place: without one it goes to row
    // 25, with one to row 2 in other colours. It is pending in both cases.
    ShowMessage(p, c.n, c.arg);
    EXPECT_EQ(h.Attr(c.row, 1), c.attr) << c.n;
    EXPECT_EQ(p.shell.pending_error, c.pending) << c.n;
    EXPECT_EQ(p.screen.current, kWorkArea) << c.n;
  }
}

TEST(ShowMessage, EvaluationErrorsInTheWorkArea) {
  Harness h;
  Program& p = h.program();
  SetMessage(p, 113, "Evaluation error");
  SetMessage(p, 72, "_in:_");
  SetMessage(p, 73, "_(no line)");
  SetMessage(p, 46, "Overflow");
  ShowMessage(p, 46, "x = y * 2");
  // The line is built from messages 113, 46 and 72 and the expression. Message 72 is "_in:_"
  // because its outer blanks must survive the trim. Without an expression, message 73 is the tail
  // and 113 is not used.
  EXPECT_EQ(h.Row(2), "Evaluation error: Overflow in: x = y * 2");
  EXPECT_EQ(p.console().CursorRow(), 3);
  ShowMessage(p, 46, "");
  EXPECT_EQ(h.Row(25), "Overflow (no line)");
  // The message line keeps green on black from then on.
  EXPECT_EQ(p.screen.regions[kMessageLine].fg, 2);
}

TEST(ShowMessage, FirstPendingErrorWins) {
  Harness h;
  Program& p = h.program();
  ShowMessage(p, 30, "A");
  ShowMessage(p, 27, "B");
  // The second message does not replace the number: the error that came first is the one kept.
  EXPECT_EQ(p.shell.pending_error, 30);
}

TEST(ShowMessage, KeyWaitOf114) {
  Harness h;
  Program& p = h.program();
  // The key is queued before the call because message 114 waits for one; the key read is left in
  // last_key.
  h.Keys("k");
  ShowMessage(p, 114, "");
  EXPECT_EQ(p.keys.last_key, "k");
}

TEST(ShowMessage, ReadingASourceFileListsNumberedLines) {
  Harness h;
  Program& p = h.program();
  SetMessage(p, 101, "Line");
  SetMessage(p, 130, "Not an error");
  p.kb.work_mode = kReadingSource;
  p.shell.source_line = 12;
  // Another region is selected first, so that the check of the current region below proves that
  // ShowMessage switched to the work area.
  SelectRegion(p, kMessageLine);
  ShowMessage(p, 130, "");
  ShowMessage(p, 26, "x");
  EXPECT_EQ(h.Row(2), "Line 12 : Not an error");
  EXPECT_EQ(h.Row(3), "Line 12 : M26");
  EXPECT_EQ(h.Row(25), "");
  // Both lines count, message 130 as well as 26: in this mode the number of the message makes no
  // difference to the count.
  EXPECT_EQ(p.shell.error_count, 2);
  EXPECT_EQ(p.screen.current, kWorkArea);
  // A full page never pauses the log: the prompt would be one more log line.
  p.screen.lines_since_pause = 40;
  ShowMessage(p, 26, "y");
  EXPECT_EQ(h.backend().KeysRead(), 0);
  EXPECT_EQ(p.shell.error_count, 3);
}

TEST(ShowMessage, FatalStopEndsTheRun) {
  Harness h;
  Program& p = h.program();
  SetMessage(p, 161, "Bad command line");
  try {
    ShowMessage(p, 161, "");
    FAIL() << "no stop";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, "Bad command line");
  }
}

// Only memory model 3 takes /S= /R= /T= /SWAP=: the others' usage line
// offers no option, in either language's message file.
TEST(ShowMessage, UsageLineOffersOnlyTheModelsOptions) {
  for (const char* file : {SAGRINO_BINARY_DIR "/SAGRINO", SAGRINO_BINARY_DIR "/it/SAGRINO"}) {
    for (const int model : {1, 2, 3}) {
      SCOPED_TRACE(std::string(file) + ", model " + std::to_string(model));
      Harness h;
      Program& p = h.program();
      p.platform.files.SetProgramPath(file);
      // The skip ends the whole test, so the models and files still to come in the loops are not
      // tried either.
      if (!LoadMessageFile(p)) GTEST_SKIP() << "no " << file << ".MSG";
      p.shell.memory_model = model;
      // The full text is fetched before the call, since ShowMessage leaves by an exception and the
      // handler needs it for comparison.
      const std::string full = MessageText(p, 161);
      try {
        ShowMessage(p, 161, "");
        FAIL() << "no stop";
      } catch (const ProgramExit& e) {
        if (model == 3) {
          EXPECT_EQ(e.message, full);
          for (const char* option : {"[/S=", "[/R=", "[/T=", "[/SWAP="})
            EXPECT_NE(e.message.find(option), std::string::npos) << option;
        } else {
          EXPECT_EQ(e.message.find('/'), std::string::npos) << e.message;
          // What is left is the line up to the options, and the file.
          EXPECT_EQ(e.message, full.substr(0, full.find("[/")) + "[file]");
        }
      }
    }
  }
}

TEST(ErrorHandler, ErrorNumbersBecomeMessages) {
  struct Case {
    int error;
    int message;
  } cases[] = {{53, 30}, {76, 33}, {61, 29}, {62, 28}, {70, 42}, {57, 27},
               {64, 31}, {67, 32}, {71, 37}, {27, 36}, {55, 34}, {11, 52}};
  for (const Case& c : cases) {
    Harness h;
    Program& p = h.program();
    SetMessage(p, c.message, "msg **");
    p.shell.current_file = "kb.kbs";
    RaiseError(p, c.error);
    // The pending number is the error's own, not the message's: error 53 shows message 30 but
    // leaves 53 pending.
    EXPECT_EQ(p.shell.pending_error, c.error);
    if (c.message != 52) {
      EXPECT_EQ(h.Row(25).substr(0, 3), "msg") << c.error;
    }
  }
  Harness h;
  RaiseError(h.program(), 0);
  // Error 0 is recorded as 1, because a pending number of 0 stands for no error.
  EXPECT_EQ(h.program().shell.pending_error, 1);
  RaiseError(h.program(), 9);
  EXPECT_EQ(h.Row(25), "");
}

TEST(ErrorHandler, ExhaustedResourcesStopWithSlot18) {
  Harness h;
  Program& p = h.program();
  SetMessage(p, 18, "Out of memory");
  // Error 7 does not return to the caller: its text goes to row 2, without the "Error" prefix, and
  // the run ends by exception.
  EXPECT_THROW(RaiseError(p, 7), ProgramExit);
  EXPECT_EQ(h.Row(2), "Out of memory");
}

}  // namespace
}  // namespace sag
