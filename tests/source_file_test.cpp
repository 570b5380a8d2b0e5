/*
 * Gives the source-file reader small texts and checks what becomes of them: code cells and object
 * names, rows on the simulated screen, and error fields. A text is written to a scratch directory,
 * read into the program the fixture holds, and the result is looked up in that program. Reading
 * adds to the knowledge base already there, so the loops that read good text start a fresh program
 * or clear the base between cases. Later tests go the other way: they write a knowledge base as
 * source text and read it into a second program to compare the two.
 */
#include "kb/source_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "editor/item_store.h"
#include "english_tables.h"
#include "harness.h"
#include "kb/compiled_file.h"
#include "kb/items.h"
#include "kb/objects.h"
#include "kb/tables.h"

namespace sag {
namespace {

namespace fs = std::filesystem;
using test::Crlf;
using test::Harness;

// The helpers reach the program through h_, so they follow along when a case loop replaces it with
// a fresh one; a reference to the program kept from before that would dangle. The scratch
// directory stays the same, so files written for an earlier case are still there.
class SourceFileTest : public ::testing::Test {
 protected:
  void SetUp() override { h_ = NewProgram(); }

  std::unique_ptr<Harness> NewProgram() {
    auto h = test::NewKbProgram(dir_);
    Program& p = h->program();
    // Listed() finds messages by this word at the start of a row, so the two must be changed
    // together.
    test::SetMessage(p, 101, "Line");
    test::SetMessage(p, 159, "Read without errors");
    // The number that replaces ** brings its own blank: with 1, "Errors:**" is expected to show as
    // "Errors: 1".
    test::SetMessage(p, 160, "Errors:**");
    test::SetMessage(p, 299, "Kept:**");
    return h;
  }

  Program& p() { return h_->program(); }
  Kb& kb() { return p().kb; }

  std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }
  void Write(const std::string& rel, const std::string& bytes) const {
    test::WriteFile(Path(rel), bytes);
  }
  std::string Content(const std::string& rel) const { return test::ReadFile(Path(rel)); }

  // Reads `bytes` as a source file into the current knowledge base. False
  // when the reading waited for a key.
  bool Read(const std::string& bytes, Harness* h = nullptr) {
    Harness& on = h == nullptr ? *h_ : *h;
    // The file is T.SAG on disk but asked for as t.sag, and the tests expect T.SAG as the recorded
    // name, so each reading also relies on the change of case.
    Write("T.SAG", bytes);
    // Cleared first, so that an error left by an earlier call is not taken for one of this
    // reading.
    on.program().shell.pending_error = 0;
    return on.Run([&] { ReadSourceFile(on.program(), "t.sag"); });
  }

  // Rows of the work area that list a message.
  std::vector<std::string> Listed() const {
    // Looks at what is still on the screen: a message that has scrolled off the top is missed, and
    // an echoed source line that itself began with "Line" would be counted.
    std::vector<std::string> out;
    for (int r = 2; r <= 23; ++r) {
      const std::string row = h_->Row(r);
      if (row.rfind("Line", 0) == 0) out.push_back(row);
    }
    return out;
  }
  // Compares the whole row, not a part of it: "c" is not found in "DEFINE c" or in an indented "
  // c".
  bool Shows(const std::string& row) const {
    for (int r = 2; r <= 23; ++r)
      if (h_->Row(r) == row) return true;
    return false;
  }

  // Cells count from 1. An item takes one cell for its header, one for each further line and a
  // closing END, so "DEFINE a" with one line under it fills cells 1 to 3 and the next header is
  // cell 4.
  const CodeCell& Cell(int c) { return kb().cells[static_cast<size_t>(c)]; }
  std::string Name(int record) { return StoredName(kb(), record); }

  // The order of these three matters: dir_ is initialized from scratch_, and h_, declared last, is
  // destroyed first, while the directory it was given still exists.
  test::ScratchDir scratch_{"sag"};
  std::string dir_ = scratch_.path();
  std::unique_ptr<Harness> h_;
};

TEST_F(SourceFileTest, CommentsAndBlankLinesLeaveNoTrace) {
  ASSERT_TRUE(Read(Crlf({"' a comment", "", "QUESTION Pump", "  TEXT t", "  ASK ONE On?"})));
  EXPECT_TRUE(Listed().empty());
  // QUESTION, TEXT, ASK ONE and the closing END; the comment and the blank line take no cell.
  EXPECT_EQ(kb().cell_count, 4);
  EXPECT_EQ(Cell(1).code, QUESTION);
  EXPECT_EQ(Cell(2).code, TEXT);
  EXPECT_EQ(Cell(2).indent, 2);
  EXPECT_EQ(Cell(4).code, END);
  EXPECT_EQ(kb().source_file, "T.SAG");
  EXPECT_EQ(kb().work_mode, kReadingSource);
  EXPECT_TRUE(Shows("' a comment"));  // every line is echoed
  EXPECT_TRUE(Shows("Read without errors"));
}

TEST_F(SourceFileTest, TabsExpandToColumnsOfFour) {
  // Tabs go to columns 1, 5, 9 and so on. In " \tc" the blank fills column 1 and the tab only the
  // rest up to column 5, so the indent is 4, not 5. In "TEXT ab\te" the b is in column 7, so the
  // tab is one blank wide.
  ASSERT_TRUE(Read(Crlf({"DEFINE a", "\tb", " \tc", "\t\td", "DISPLAY a", "TEXT ab\te"})));
  ASSERT_EQ(kb().cell_count, 8);
  EXPECT_EQ(Cell(2).indent, 4);
  EXPECT_EQ(Cell(3).indent, 4);
  EXPECT_EQ(Cell(4).indent, 8);
  EXPECT_EQ(FetchText(kb(), Cell(7).operand), "ab e");  // the tab reaches column 9
}

TEST_F(SourceFileTest, KeywordsInAnyCaseOperandsKeepTheirCase) {
  ASSERT_TRUE(
      Read(Crlf({"question Pump", "aSk OnE Is The PUMP on?", "DEFINE x", "TESTED", "Not  Pump"})));
  ASSERT_EQ(kb().cell_count, 7);
  EXPECT_EQ(Name(Cell(1).operand), "pump");
  EXPECT_EQ(Cell(2).code, ASK_ONE);
  EXPECT_EQ(FetchText(kb(), Cell(2).operand), "Is The PUMP on?");
  // A keyword's text run on into a letter is no keyword.
  EXPECT_EQ(Cell(5).code, AND_OBJECT);
  EXPECT_EQ(Name(Cell(5).operand), "tested");
  // Blanks around a name are no part of it: both lines name the pump.
  EXPECT_EQ(Cell(6).code, AND_NOT_OBJECT);
  EXPECT_EQ(Cell(6).operand, Cell(1).operand);
}

TEST_F(SourceFileTest, LineEndsOfEveryKind) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The last text is split into two literals because the D of DEFINE is a hex digit and would
  // otherwise become part of the \x1a escape. What follows the mark repeats an item and holds a
  // control character, and yet no message may be listed.
  const Case cases[] = {
      {"CR LF", "DEFINE a\r\nb\r\n"},
      {"LF only", "DEFINE a\nb\n"},
      {"no line end at the end", "DEFINE a\r\nb"},
      {"end-of-file mark",
       "DEFINE a\r\nb\r\n\x1a"
       "DEFINE a\r\nbroken \x01\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the second case would add "DEFINE a" to a base that already has it, and the
    // repeated item would be listed as a fault.
    ClearKnowledgeBase(p());
    ASSERT_TRUE(Read(c.bytes));
    EXPECT_TRUE(Listed().empty());
    ASSERT_EQ(kb().cell_count, 3);
    EXPECT_EQ(Name(Cell(2).operand), "b");
  }
}

// The tables, file names and modified flag: what a failed addition keeps.
struct KbState {
  std::string bytes, kb_file, source_file;
  int modified;
  bool operator==(const KbState&) const = default;
};
// Comparing the serialized bytes covers the tables without naming them; the file names and the
// modified flag are compared as fields of their own.
KbState StateOf(const Program& p) {
  return {KnowledgeBaseBytes(p), p.kb.kb_file, p.kb.source_file, p.kb.modified};
}

TEST_F(SourceFileTest, FailedAddLeavesTheKnowledgeBaseAsItWas) {
  std::vector<std::string> full;  // the third item needs more objects than are left
  for (int item = 0; item < 3; ++item) {
    full.push_back("DEFINE g" + std::to_string(item));
    for (int i = 0; i < 40; ++i) full.push_back("o" + std::to_string(item * 40 + i));
  }
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::string listed;  // the fault, on its own line
    std::string shown;   // the faulty line, shown again under it
  } cases[] = {
      {"first item", {"DEFINE a", "  WEIGHT 1.8", "DEFINE b", "c"}, "Line 2 : M1: M16", "  WEIGHT 1.8"},
      {"last item", {"DEFINE a", "b", "DISPLAY a", "TEXT t", "EXIT now"}, "Line 5 : M1: M9",
       "EXIT now"},
      {"full table", full, "Line 123 : M25", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    h_ = NewProgram();
    // Leaves both a definition and a question to be kept, so that the comparison below has more
    // than an empty base to look at.
    ASSERT_TRUE(Read(Crlf({"DEFINE kept", "VALUE 1", "QUESTION asked", "ASK ONE Asked?"})));
    kb().kb_file = "KEPT.KBS";
    // A known value, so that a failed addition which marked the base as modified would show in the
    // comparison.
    kb().modified = 0;
    const KbState before = StateOf(p());
    ASSERT_TRUE(Read(Crlf(c.lines)));
    const std::vector<std::string> listed = Listed();
    // One row for the fault and one for the closing count.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], c.listed);
    // Compared from the first colon on, which leaves open at which line the reading ended.
    EXPECT_EQ(listed[1].substr(listed[1].find(':')), ": Kept: 1");
    if (!c.shown.empty()) {
      // Looks for the row of the message; the next row must then repeat the faulty line. When the
      // message is not found, the search ends at row 23 and the comparison below is made with row
      // 24.
      int row = 2;
      while (row < 23 && h_->Row(row) != c.listed) ++row;
      EXPECT_EQ(h_->Row(row + 1), c.shown);
    }
    EXPECT_EQ(StateOf(p()), before);
    EXPECT_NE(FindObject(kb(), "asked"), 0);
    // In the second case the item "a" was complete and correct before the fault in a later item;
    // it must be gone too, since a file is added as a whole or not at all.
    EXPECT_EQ(FindObject(kb(), "a"), 0);
    EXPECT_EQ(p().shell.error_count, 0);
  }
}

struct ListedCase {
  const char* what;
  std::vector<std::string> lines;
  std::string listed;  // the first message, as listed: on the line it is about
  // Such a case clashes only with the "kept" item read beforehand. Reading anew drops that item
  // first, so there would be no fault to list.
  bool adding = false;  // a fault only when added to the knowledge base
};

TEST_F(SourceFileTest, AnyListedMessageNamesItsLine) {
  const ListedCase cases[] = {
      {"body line before the first header", {"x", "DEFINE a", "b"}, "Line 1 : M1: M17"},
      {"END IF without IF", {"DEFINE a", "VALUE 1", "END IF"}, "Line 3 : M1: M15"},
      {"name line inside a block",
       {"DEFINE a", "IF 1", "b", "END IF", "DEFINE c", "d"},
       "Line 3 : M1: M19"},
      {"keyword of another item kind", {"DISPLAY a", "ASK WITH b"}, "Line 2 : M1: M20"},
      {"incomplete item: where it ends", {"DEFINE a", "TEXT t", "DEFINE b", "c"}, "Line 3 : M23"},
      {"the same item twice: its header", {"DEFINE a", "b", "DEFINE a", "c"}, "Line 3 : M24"},
      {"an item that was in memory before", {"DEFINE kept", "VALUE 2"}, "Line 1 : M24", true},
      {"expression that does not compile", {"DEFINE a", "TEST b >1"}, "Line 2 : M1: M11"},
      {"line of 80 characters", {"DEFINE a", "b", std::string(80, 'c'), "d"}, "Line 3 : M59"},
      {"line of a megabyte", {"DEFINE a", "b", std::string(1 << 20, '\t'), "d"}, "Line 3 : M59"},
      {"item of more lines than the buffer holds",
       [] {
         std::vector<std::string> lines = {"DEFINE a"};
         for (int i = 0; i < 50; ++i) lines.push_back("b");
         lines.push_back("c");
         return lines;
       }(),
       "Line 51 : M58"},
      // The editor's checks of each line.
      {"weight out of range", {"DEFINE a", "WEIGHT 1.8", "b"}, "Line 2 : M1: M16"},
      {"a help file name", {"DISPLAY a", "HELP *?,3"}, "Line 2 : M31"},
      {"text after EXIT", {"DISPLAY a", "EXIT now"}, "Line 2 : M1: M9"},
      {"text after ELSE", {"DISPLAY a", "IF 1", "ELSE x", "END IF"}, "Line 3 : M1: M9"},
      {"an object named like a setting", {"DEFINE goal", "VALUE 1"}, "Line 1 : M1: M3"},
      {"the same, blanks around it", {"DEFINE a", "NOT  goal"}, "Line 2 : M1: M3"},
      {"an assignment to no name", {"DEFINE a", "VALUE 1", "LET 1x=3"}, "Line 3 : M1: M8"},
      {"a misspelt header", {"DEFIN coffee", "TEST light=1"}, "Line 1 : M1: M17"},
  };
  // Each case is tried by adding to the base and by reading anew. The fault listed is the same;
  // what is left afterwards differs, as the checks at the end of the loop show.
  for (const bool adding : {true, false}) {
    for (const ListedCase& c : cases) {
      if (c.adding && !adding) continue;
      SCOPED_TRACE(std::string(c.what) + (adding ? ", added" : ", read"));
      h_ = NewProgram();
      ASSERT_TRUE(Read(Crlf({"DEFINE kept", "VALUE 1"})));
      ASSERT_EQ(kb().cell_count, 3);
      kb().kb_file = "KEPT.KBS";
      if (adding) {
        ASSERT_TRUE(Read(Crlf(c.lines)));
      } else {
        Write("NEW.SAG", Crlf(c.lines));
        p().shell.pending_error = 0;
        ASSERT_TRUE(h_->Run([&] { ReadNewSourceFile(p(), "new.sag"); }));
      }
      const std::vector<std::string> listed = Listed();
      ASSERT_EQ(listed.size(), 2u);
      EXPECT_EQ(listed[0], c.listed);
      EXPECT_EQ(listed[1].substr(listed[1].find(':')), adding ? ": Kept: 1" : ": Errors: 1");
      // Reading anew may empty the knowledge base; adding keeps it.
      EXPECT_EQ(kb().cell_count, adding ? 3 : 0);
      // A failed reading anew leaves no file names behind, since the base they belonged to was
      // already dropped; a failed addition leaves both names alone.
      EXPECT_EQ(kb().kb_file, adding ? "KEPT.KBS" : "");
      EXPECT_EQ(kb().source_file, adding ? "T.SAG" : "");
      EXPECT_EQ(p().shell.error_count, 0);
    }
  }
}

TEST_F(SourceFileTest, ReadingStopsAtTheLineAfterTheError) {
  ASSERT_TRUE(Read(Crlf({"DEFINE a", "VALUE 1", "END IF", "DEFINE b", "c", "d"})));
  EXPECT_EQ(Listed().front(), "Line 3 : M1: M15");
  EXPECT_EQ(p().shell.source_line, 5);
  EXPECT_TRUE(Shows("DEFINE b"));  // the line that ended the item
  EXPECT_FALSE(Shows("c"));
}

TEST_F(SourceFileTest, LineOf79CharactersIsAccepted) {
  // With an indent of 4 the name fills the line to exactly 79 characters; the y added below makes
  // it 4 + 75 + 1 = 80.
  const std::string name(79 - 4, 'x');
  ASSERT_TRUE(Read(Crlf({"DEFINE a", "    " + name})));
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(kb().cell_count, 3);
  // A tab that widens a line to 80 characters is too much.
  ASSERT_TRUE(Read(Crlf({"DEFINE a", "\t" + name + "y"})));
  EXPECT_EQ(Listed().front(), "Line 2 : M59");
}

// A keyword counts as one character: what another language's longer
// keyword widened reads back, a line too long even so does not.
TEST_F(SourceFileTest, KeywordsDoNotCountAgainstTheLineLimit) {
  // "TEXT " and 75 characters take 80 columns but count as 1 + 1 + 75 = 77. DESCRIPTION with 78
  // characters counts as 1 + 1 + 78 = 80 and is refused; with 77 it comes to 79 and is read. An
  // object line has no keyword to shorten it.
  const struct {
    const char* what;
    std::string line;
    bool read;
  } cases[] = {
      {"80 columns with a keyword", "TEXT " + std::string(75, 'x'), true},
      // One column for an 11-letter keyword leaves 79 - 2 for its text.
      {"90 columns, a long keyword", "DESCRIPTION " + std::string(78, 'x'), false},
      {"89 columns, a long keyword", "DESCRIPTION " + std::string(77, 'x'), true},
      {"80 columns of an object line", std::string(80, 'x'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    h_ = NewProgram();
    ASSERT_TRUE(Read(Crlf({"DISPLAY a", c.line})));
    EXPECT_EQ(Listed().empty(), c.read) << h_->Screen();
  }
}

// Messages name what the line begins with as written, and the line read
// as code page 437 or UTF-8 is the same.
TEST_F(SourceFileTest, MessagesNameWhatWasWritten) {
  const struct {
    const char* what;
    std::string bytes;
    std::string listed;  // "" for none
  } cases[] = {
      {"a misspelt header", Crlf({"DEFIN coffee", "  TEST light=1"}),
       "Line 1 : M1: DEFIN is out of place here"},
      {"an object line in a question", Crlf({"QUESTION a", "  pump"}),
       "Line 2 : M1: PUMP is not allowed in this item"},
      {"a byte-order mark is skipped", "\xEF\xBB\xBF" + Crlf({"DEFINE coffee", "  hot"}), ""},
      {"UTF-8 text", Crlf({"DISPLAY coffee", "TEXT caff\xC3\xA8"}), ""},
      {"code page 437 text", Crlf({"DISPLAY coffee", "TEXT caff\x8A"}), ""},
      {"no code page 437 form", Crlf({"DISPLAY coffee", "TEXT 5 \xE2\x82\xAC", "TEXT t"}),
       "Line 2 : M298"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    h_ = NewProgram();
    // Set again in each round, because the new program starts without them. The word put in place
    // of ** appears in capitals, so "pump" gives PUMP.
    test::SetMessage(p(), 17, "** is out of place here");
    test::SetMessage(p(), 20, "** is not allowed in this item");
    ASSERT_TRUE(Read(c.bytes));
    const std::vector<std::string> listed = Listed();
    if (c.listed.empty()) {
      EXPECT_TRUE(listed.empty()) << h_->Screen();
    } else {
      ASSERT_FALSE(listed.empty());
      EXPECT_EQ(listed[0], c.listed);
    }
  }
  // Both encodings give the same text.
  h_ = NewProgram();
  ASSERT_TRUE(Read(Crlf({"DISPLAY coffee", "TEXT caff\xC3\xA8"})));
  const std::string utf8 = FetchText(kb(), Cell(2).operand);
  h_ = NewProgram();
  ASSERT_TRUE(Read(Crlf({"DISPLAY coffee", "TEXT caff\x8A"})));
  EXPECT_EQ(FetchText(kb(), Cell(2).operand), utf8);
  // Text is held in code page 437, one byte for this letter; the two UTF-8 bytes C3 A8 become 8A
  // on reading and are restored on writing. The euro sign in the case above has no such byte,
  // hence its message.
  EXPECT_EQ(utf8, "caff\x8A");
  // Written back as UTF-8.
  p().shell.pending_error = 0;
  WriteSourceFile(p(), "out.sag");
  EXPECT_EQ(Content("out.sag"), Crlf({"DISPLAY coffee", "TEXT caff\xC3\xA8", ""}));
}

TEST_F(SourceFileTest, ItemOfExactlyTheBufferStores) {
  std::vector<std::string> lines = {"DEFINE a"};
  // Starts at 1 because the header already takes one line of the buffer. The closing END is a cell
  // but not a line, which gives one cell more than item_lines.
  for (int i = 1; i < kb().cap.item_lines; ++i) lines.push_back("b");
  ASSERT_TRUE(Read(Crlf(lines)));
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(kb().cell_count, kb().cap.item_lines + 1);
}

TEST_F(SourceFileTest, FullObjectTableStopsAtOnce) {
  std::vector<std::string> lines;
  int n = 0;
  for (int item = 0; item < 3; ++item) {
    lines.push_back("DEFINE g" + std::to_string(item));
    for (int i = 0; i < 40; ++i) lines.push_back("o" + std::to_string(n++));
  }
  lines.push_back("DEFINE last");  // ends the third item, which does not fit
  const int header_line = static_cast<int>(lines.size());
  lines.push_back("never read");
  ASSERT_TRUE(Read(Crlf(lines)));
  EXPECT_EQ(Listed().front(), "Line " + std::to_string(header_line) + " : M25");
  EXPECT_EQ(p().shell.source_line, header_line);
  EXPECT_FALSE(Shows("DEFINE last"));
  // The first two items did fit, but their names are taken back as well.
  EXPECT_EQ(kb().object_count, 0);
}

TEST_F(SourceFileTest, FilesThatCannotBeOpenedChangeNothing) {
  ASSERT_TRUE(Read(Crlf({"DEFINE kept", "VALUE 1"})));
  // The reading above left kReadingSource, so without this a failed opening that changed the mode
  // could not be told from one that did not.
  kb().work_mode = kIdle;
  ASSERT_EQ(mkdir(Path("D.SAG").c_str(), 0755), 0);
  struct Case {
    const char* name;
    int error;
    const char* message;
  };
  // A missing file and a directory under the file's name fail in different ways, with their own
  // error number and message; neither may touch the items already read.
  const Case cases[] = {{"missing.sag", 53, "M30"}, {"d.sag", 75, "M33"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p().shell.pending_error = 0;
    ReadSourceFile(p(), c.name);
    EXPECT_EQ(p().shell.pending_error, c.error);
    EXPECT_EQ(h_->Row(25), c.message);
    EXPECT_EQ(kb().work_mode, kIdle);
    EXPECT_EQ(kb().cell_count, 3);
    EXPECT_EQ(kb().source_file, "T.SAG");
  }
}

// The 62 lines are far more than the 22 rows of the work area, so the echo has to scroll. A reader
// that paused after a full screen would wait for a key, and Read would return false.
TEST_F(SourceFileTest, LongFilesReadWithoutPausing) {
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i) lines.push_back("' comment " + std::to_string(i));
  lines.push_back("DEFINE a");
  lines.push_back("b");
  ASSERT_TRUE(Read(Crlf(lines)));  // no key is ever asked for
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(kb().source_file, "T.SAG");
}

TEST_F(SourceFileTest, NewReadingDropsTheKnowledgeBaseFirst) {
  ASSERT_TRUE(Read(Crlf({"DEFINE old", "VALUE 1"})));
  kb().kb_file = "OLD.KBS";
  // The same item name as before: if the old base were still there, this would be refused as a
  // repeated item instead of replacing the value 1 by 2.
  Write("NEW.SAG", Crlf({"DEFINE old", "VALUE 2"}));
  p().shell.pending_error = 0;
  ReadNewSourceFile(p(), "new.sag");
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(kb().cell_count, 3);
  EXPECT_EQ(FetchText(kb(), Cell(2).operand), "2");
  EXPECT_EQ(kb().kb_file, "");
  EXPECT_EQ(kb().source_file, "NEW.SAG");
}

TEST_F(SourceFileTest, WrittenFormRendersEveryCell) {
  ASSERT_TRUE(
      Read(Crlf({"DEFINE Level", "  IF pump", "    VALUE 2", "  END IF", "QUESTION pump",
                 "CHOICES on,off", "ASK ONE Pump?", "DEFINE pick", "SELECT FIRST a", "  b"})));
  kb().kb_file = "C:\\KB\\PLANT.KBS";
  // An END cell is written as an empty line, so items are separated by one and the text ends with
  // one. The name "Level" comes back as "level", since names are stored without their case.
  const std::string expected =
      Crlf({"DEFINE level", "  IF pump", "    VALUE 2", "  END IF", "", "QUESTION pump",
            "CHOICES on,off", "ASK ONE Pump?", "", "DEFINE pick", "SELECT FIRST a", "  b", ""});
  EXPECT_EQ(SourceText(p()), expected);
  // The word DEFINE is the same for both, but the code of the header cell depends on the body:
  // VALUE makes it a value definition, SELECT a selection.
  EXPECT_EQ(Cell(1).code, VALUE_DEFINITION);
  EXPECT_EQ(Cell(10).code, SELECTION);

  p().shell.pending_error = 0;
  WriteSourceFile(p(), "plant.sag");
  EXPECT_EQ(p().shell.pending_error, 0);
  EXPECT_EQ(Content("plant.sag"), expected);  // the name as typed
  EXPECT_EQ(kb().kb_file, "C:\\KB\\PLANT.KBS");
  // Writing a copy as source renames nothing: the base still belongs to the files it came from.
  EXPECT_EQ(kb().source_file, "T.SAG");

  // A directory in the way: reported, nothing replaced.
  ASSERT_EQ(mkdir(Path("BUSY.SAG").c_str(), 0755), 0);
  WriteSourceFile(p(), "busy.sag");
  EXPECT_EQ(p().shell.pending_error, 75);
  EXPECT_TRUE(fs::is_directory(Path("BUSY.SAG")));
}

TEST(SourceFileNames, DefaultNameTakesTheKnowledgeBaseFile) {
  Harness h;
  Program& p = h.program();
  // Only the extension of the last part is replaced; the dots of "..\\KB" belong to the directory
  // and stay as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"PLANT.KBS", "PLANT.SAG"},
      {"C:\\KB\\PLANT.KBS", "C:\\KB\\PLANT.SAG"},
      {"PLANT", "PLANT.SAG"},
      {"..\\KB\\PLANT.KBS", "..\\KB\\PLANT.SAG"},
  };
  for (const auto& [kb_file, expected] : cases) {
    p.kb.kb_file = kb_file;
    EXPECT_EQ(DefaultSourceName(p), expected) << kb_file;
  }
}

// The cells of two knowledge bases agree line by line, object lines by name.
void ExpectSameCells(const Program& a, const Program& b) {
  ASSERT_EQ(a.kb.cell_count, b.kb.cell_count);
  for (int c = 1; c <= a.kb.cell_count; ++c) {
    SCOPED_TRACE("cell " + std::to_string(c));
    const CodeCell& x = a.kb.cells[static_cast<size_t>(c)];
    const CodeCell& y = b.kb.cells[static_cast<size_t>(c)];
    EXPECT_EQ(x.indent, y.indent);
    EXPECT_EQ(x.code, y.code);
    if (OperandIsObject(x.code)) {
      EXPECT_EQ(StoredName(a.kb, x.operand), StoredName(b.kb, y.operand));
    } else {
      EXPECT_EQ(FetchText(a.kb, x.operand), FetchText(b.kb, y.operand));
    }
    EXPECT_EQ(RenderCell(a, c), RenderCell(b, c));
  }
  // Sets, because the order of the object records does not matter here.
  std::set<std::string> names_a;
  std::set<std::string> names_b;
  for (int r = 1; r <= a.kb.object_count; ++r) names_a.insert(StoredName(a.kb, r));
  for (int r = 1; r <= b.kb.object_count; ++r) names_b.insert(StoredName(b.kb, r));
  EXPECT_EQ(names_a, names_b);
}

TEST_F(SourceFileTest, WrittenFileReadsBackTheSame) {
  ASSERT_TRUE(Read(Crlf({
      "' every kind of line",
      "DEFINE Alarm",
      "TITLE The alarm",
      "WEIGHT 0.5",
      "  pump",
      "  NOT valve",
      "  TEST Level>3",
      "OR NOT TEST level<1",
      "OR valve",
      "  LET decimals=2",
      "  LET Count=count+1",
      "  DEFAULT 0",
      "  FORGET ALL",
      "  FORGET pump",
      "QUESTION pump",
      "DESCRIPTION the pump",
      "CHOICES on,off",
      "ASK MANY Which?",
      "VALIDATE answer<>'off",
      "TEXT    four blanks",
      "TEXT",
      "DISPLAY alarm",
      "IF KNOWN(alarm)",
      "  TEXT ^?",
      "ELSE",
      "  PAUSE",
      "END IF",
      "KEYS |13",
      "HELP pumps,2",
      "EXIT",
      "DEFINE pick",
      "FILTER candidate>1",
      "SELECT MINIMUM a",
      "  b",
  })));
  ASSERT_TRUE(Listed().empty());
  p().shell.pending_error = 0;
  WriteSourceFile(p(), "out.sag");
  ASSERT_EQ(p().shell.pending_error, 0);

  // A second, empty program, so that nothing in the result can come from the base that was
  // written.
  auto back = NewProgram();
  back->program().shell.pending_error = 0;
  ASSERT_TRUE(back->Run([&] { ReadSourceFile(back->program(), "out.sag"); }));
  // A failed reading leaves source_file unchanged, so this name shows that the file was accepted
  // before the cells are compared.
  ASSERT_EQ(back->program().kb.source_file, "OUT.SAG");
  ExpectSameCells(p(), back->program());
  // Writing the reread base once more must give the same bytes, so repeated saving and reading
  // does not slowly alter a file.
  EXPECT_EQ(SourceText(back->program()), Content("out.sag"));
}

TEST_F(SourceFileTest, DemoReadsWithoutMessagesAndRoundTrips) {
  std::ifstream demo(std::string(SAGRINO_SOURCE_DIR) + "/examples/DEMO.SAG", std::ios::binary);
  ASSERT_TRUE(demo.good());
  const std::string text{std::istreambuf_iterator<char>(demo), std::istreambuf_iterator<char>()};
  ASSERT_TRUE(Read(text));
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(kb().source_file, "T.SAG");
  EXPECT_GE(kb().object_count, 20);
  EXPECT_LE(kb().object_count, 40);
  // Every item kind is there.
  std::set<int> kinds;
  // Walks from header to header; NextItem gives 0 after the last one. The code of a header cell is
  // the kind of its item.
  for (int c = 1; c != 0; c = NextItem(kb(), c)) kinds.insert(Cell(c).code);
  EXPECT_EQ(kinds, (std::set<int>{1, 2, 3, 4, 5, 6}));

  Write("OUT.SAG", SourceText(p()));
  auto back = NewProgram();
  back->program().shell.pending_error = 0;
  ASSERT_TRUE(back->Run([&] { ReadSourceFile(back->program(), "out.sag"); }));
  ASSERT_EQ(back->program().kb.source_file, "OUT.SAG");
  ExpectSameCells(p(), back->program());
}

}  // namespace
}  // namespace sag
