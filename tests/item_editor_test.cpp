#include "editor/item_editor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/file_menu.h"
#include "app/program.h"
#include "app/startup.h"
#include "editor/editor_menu.h"
#include "english_tables.h"
#include "harness.h"
#include "kb/items.h"
#include "kb/objects.h"
#include "kb/source_file.h"
#include "kb/tables.h"

namespace sag {
namespace {

namespace fs = std::filesystem;
using test::Harness;
using Lines = std::vector<std::string>;

// Menu texts with a hot key each, as the message file gives them.
void SetEditorMessages(Program& p) {
  test::LoadEditorMenuTexts(p);
  const char* commands[] = {"Delete,", "Abandon,", "Print,",  "Next,",
                            "Back,",   "Store,",   "Restore,"};
  for (int i = 0; i < 7; ++i) test::SetMessage(p, 216 + i, commands[i]);
  test::SetMessage(p, 223, "Keep,");
  test::SetMessage(p, 224, "Replace,");
  test::SetMessage(p, 225, "Keep,");
  test::SetMessage(p, 226, "Delete,");
  test::SetMessage(p, 92, "Object for the item_");
}

// A program with model 1 capacities, whatever the build's model, reading
// its knowledge bases from source in a directory of its own.
class EditorTest : public test::KbProgramTest {
 protected:
  EditorTest() : KbProgramTest("editor") {}
  void SetUp() override {
    KbProgramTest::SetUp();
    SetEditorMessages(p());
  }

  void Load(const Lines& source) {
    test::LoadSourceLines(h(), dir_, source);
    kb().modified = 0;
  }

  // Every stored cell as its source line, end cells as "END".
  Lines Cells() {
    Lines out;
    for (int c = 1; c <= kb().cell_count; ++c)
      out.push_back(kb().cells[static_cast<size_t>(c)].code == END ? "END" : RenderCell(p(), c));
    return out;
  }
  int Refs(const std::string& name) {
    const int o = FindObject(kb(), name);
    return o == 0 ? -1 : kb().objects[static_cast<size_t>(o)].references;
  }
  std::string Printed() const { return test::ReadFile(dir_ + "/SAGRINO.PRN"); }

  // Runs the editor menu on the keys; true when it was left with Esc.
  bool Menu(const std::string& keys) {
    h().Keys(keys);
    return h().Run([&] { EditorMenu(p()); });
  }
  // Runs the item editor on the given buffer lines as a new item.
  bool Edit(const Lines& lines, const std::string& keys) {
    std::fill(kb().item_lines.begin(), kb().item_lines.end(), std::string());
    for (size_t i = 0; i < lines.size(); ++i) kb().item_lines[i + 1] = lines[i];
    h().Keys(keys);
    return h().Run([&] { ItemEditor(p(), 1, 1, 1, 0); });
  }
};

const Lines kThreeItems = {"DEFINE a",           "  b",       "QUESTION b",
                           "  ASK ONE Is it b?", "DISPLAY a", "  TEXT a is known"};

TEST_F(EditorTest, NewDefinitionOpensOnLineTwoBelowItsHeader) {
  EXPECT_FALSE(Menu("Dalarm{Enter}"));  // the keys run out in the editor
  EXPECT_EQ(h().Row(2), "DEFINE alarm");
  EXPECT_EQ(h().Row(1).substr(65, 7), "      2");  // the line number on the title bar
  EXPECT_EQ(h().console().CursorRow(), 3);
  EXPECT_EQ(p().editor.last_name, "alarm");
}

TEST_F(EditorTest, NewDefinitionIsStoredFromTheCommandMenu) {
  ASSERT_TRUE(Menu("Dalarm{Enter}pump{F3}S{Esc}"));
  EXPECT_EQ(Cells(), (Lines{"DEFINE alarm", "pump", "END"}));
  EXPECT_EQ(Refs("pump"), 1);
  EXPECT_EQ(kb().modified, -1);
  // The name typed last is the next prompt's default.
  ASSERT_TRUE(Menu("Q{Enter}ASK ONE Is it on?{F3}S{Esc}"));
  EXPECT_EQ(kb().objects[static_cast<size_t>(FindObject(kb(), "alarm"))].question, 4);
}

TEST_F(EditorTest, EscInTheNamePromptReturnsToTheMenu) {
  ASSERT_TRUE(Menu("D{Esc}{Esc}"));
  EXPECT_EQ(kb().cell_count, 0);
}

// Where walking the items leads: the header shown in the first row.
TEST_F(EditorTest, WalksTheItemsInStorageOrder) {
  struct Case {
    const char* keys;
    const char* first_row;
  };
  const Case cases[] = {
      {"F", "DEFINE a"},
      {"F{F3}N", "QUESTION b"},
      {"F{F3}N{F3}N", "DISPLAY a"},
      {"F{F3}N{F3}N{F3}N", ""},  // after the last item, a new empty one
      {"L", "DISPLAY a"},
      {"L{F3}B", "QUESTION b"},
      {"L{F3}B{F3}B", "DEFINE a"},
      {"Ea{Enter}{Up}", "EXPLANATION a"},  // a has no explanation: a new one
      {"Ib{Enter}{Up}", "DISPLAY b"},
      {"Ia{Enter}", "DISPLAY a"},
      {"Qb{Enter}", "QUESTION b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    SetUp();
    Load(kThreeItems);
    EXPECT_FALSE(Menu(c.keys));
    EXPECT_EQ(h().Row(2), c.first_row);
    TearDown();
  }
}

TEST_F(EditorTest, NewItemsHeaderIsTheEntryNameAndTheObject) {
  Load(kThreeItems);
  EXPECT_FALSE(Menu("Ea{Enter}"));
  EXPECT_EQ(kb().item_lines[1], "EXPLANATION a");
  EXPECT_EQ(h().console().CursorRow(), 3);
}

TEST_F(EditorTest, BackOnTheFirstItemLeavesTheEditor) {
  Load(kThreeItems);
  ASSERT_TRUE(Menu("F{F3}B{Esc}"));
  EXPECT_EQ(Cells().size(), 9u);
}

TEST_F(EditorTest, LineRefusedByTheCheckKeepsTheCursorAtTheFault) {
  EXPECT_FALSE(Menu("Dx{Enter}VALUE 2*(3{Down}"));
  EXPECT_EQ(h().console().CursorRow(), 3);  // still on line 2
  EXPECT_EQ(h().console().CursorCol(), 11);
  EXPECT_NE(h().Row(25), "");
}

TEST_F(EditorTest, LineMendedAtTheFaultIsAccepted) {
  // Typing goes in at the fault.
  ASSERT_TRUE(Menu("Dx{Enter}VALUE 2*(3{Down})+1{Down}{F3}S{Esc}"));
  EXPECT_EQ(Cells(), (Lines{"DEFINE x", "VALUE 2*(3)+1", "END"}));
}

TEST_F(EditorTest, ItemRefusedByTheStoreKeepsTheEditorOnTheFault) {
  // No line decides the kind of the definition: message 23 one line past it.
  EXPECT_FALSE(Menu("Dx{Enter}TEXT hello{F3}S"));
  EXPECT_EQ(kb().cell_count, 0);
  EXPECT_EQ(h().console().CursorRow(), 4);
  EXPECT_EQ(h().console().CursorCol(), 1);
}

TEST_F(EditorTest, DeletionAsksForConfirmation) {
  struct Case {
    const char* keys;
    bool deleted;
  };
  const Case cases[] = {
      {"F{F3}DK{Esc}{Esc}", false},
      {"F{F3}D{Esc}{Esc}{Esc}", false},
      {"F{F3}DD{Esc}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    SetUp();
    Load(kThreeItems);
    ASSERT_TRUE(Menu(c.keys));
    if (c.deleted) {
      EXPECT_EQ(Cells(), (Lines{"QUESTION b", "  ASK ONE Is it b?", "END", "DISPLAY a",
                                "  TEXT a is known", "END"}));
      EXPECT_EQ(Refs("b"), 1);
      EXPECT_EQ(kb().objects[static_cast<size_t>(FindObject(kb(), "a"))].definition, 0);
    } else {
      EXPECT_EQ(Cells().size(), 9u);
      EXPECT_EQ(Refs("b"), 2);
    }
    TearDown();
  }
}

TEST_F(EditorTest, DeletingANewItemJustLeaves) {
  Load(kThreeItems);
  ASSERT_TRUE(Menu("Dnew{Enter}{F3}D{Esc}"));
  EXPECT_EQ(Cells().size(), 9u);
}

TEST_F(EditorTest, HeaderNamingAnotherObjectsItemAsksKeepOrReplace) {
  const Lines source = {"DEFINE a", "  b", "DEFINE c", "  d"};
  // Line 1 becomes "DEFINE c": c's definition would be replaced.
  const std::string rename = "Da{Enter}{Up}{End}{Backspace}c{Down}{F3}S";
  {
    SCOPED_TRACE("keep");
    Load(source);
    ASSERT_TRUE(Menu(rename + "K{Esc}{Esc}"));
    EXPECT_EQ(Cells(), (Lines{"DEFINE a", "  b", "END", "DEFINE c", "  d", "END"}));
  }
  TearDown();
  SetUp();
  {
    SCOPED_TRACE("replace");
    Load(source);
    ASSERT_TRUE(Menu(rename + "R{Esc}"));
    EXPECT_EQ(Cells(), (Lines{"DEFINE a", "  b", "END", "DEFINE c", "  b", "END"}));
    EXPECT_EQ(Refs("b"), 2);
    EXPECT_EQ(Refs("d"), 0);
  }
}

TEST_F(EditorTest, CaseChangeOfTheHeaderAsksNothing) {
  Load({"DEFINE a", "  b", "DEFINE c", "  d"});
  // Overwrite mode: "DEFINE a" becomes "define A"; no menu takes the Esc.
  ASSERT_TRUE(Menu("F{End}x{Up}{Home}{Ins}define A{Down}{F3}S{Esc}"));
  EXPECT_EQ(Cells(), (Lines{"DEFINE a", "  bx", "END", "DEFINE c", "  d", "END"}));
}

TEST_F(EditorTest, LeavingWithoutStoringKeepsTheStoredItem) {
  for (const char* keys : {"F{End}c{Esc}{Esc}", "F{End}c{Down}{F3}A{Esc}",
                           "F{End}c{Down}{F3}R{F3}S{Esc}", "F{Ctrl-Y}{Esc}{Esc}"}) {
    SCOPED_TRACE(keys);
    SetUp();
    Load(kThreeItems);
    ASSERT_TRUE(Menu(keys));
    EXPECT_EQ(Cells().size(), 9u);
    EXPECT_EQ(RenderCell(p(), 2), "  b");
    EXPECT_EQ(kb().modified, 0);
    TearDown();
  }
}

TEST_F(EditorTest, EditedItemReplacesItsOldSelfAndNextFollowsIt) {
  Load(kThreeItems);
  // Line 2 grows into two lines, then Next stores and opens the question.
  EXPECT_FALSE(Menu("F{End}{Enter}c{F3}N"));
  EXPECT_EQ(h().Row(2), "QUESTION b");
  EXPECT_EQ(Cells(), (Lines{"DEFINE a", "  b", "c", "END", "QUESTION b", "  ASK ONE Is it b?",
                            "END", "DISPLAY a", "  TEXT a is known", "END"}));
  EXPECT_EQ(kb().objects[static_cast<size_t>(FindObject(kb(), "b"))].question, 5);
}

TEST_F(EditorTest, StoredNewItemIsTheOneBackStartsFrom) {
  Load(kThreeItems);
  EXPECT_FALSE(Menu("Dz{Enter}VALUE 1{F3}B"));
  EXPECT_EQ(h().Row(2), "DISPLAY a");
}

TEST_F(EditorTest, PrintsTheItemWithTheLineBeingEdited) {
  Load(kThreeItems);
  ASSERT_TRUE(Menu("F{End}x{F3}P{Esc}{Esc}"));
  EXPECT_EQ(Printed(), "DEFINE a\r\n  bx\r\n");
}

TEST_F(EditorTest, EnterSplitsAndBackspaceJoins) {
  struct Case {
    const char* keys;
    Lines rows;  // rows 2..4
    int row;
    int col;
  };
  const Case cases[] = {
      // The left part stays, normalised; the rest opens the next line.
      {"DEFINE x{Down}AB{Left}{Enter}", {"DEFINE x", "a", "B"}, 4, 1},
      // Line 3 joins the end of line 2, the cursor where line 2 ended.
      {"DEFINE x{Down}a{Down}b{Home}{Backspace}", {"DEFINE x", "ab", ""}, 3, 2},
      // Column 1 of line 1: nothing to join.
      {"{Backspace}x", {"x", "", ""}, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    SetUp();
    EXPECT_FALSE(Edit({}, c.keys));
    EXPECT_EQ((Lines{h().Row(2), h().Row(3), h().Row(4)}), c.rows);
    EXPECT_EQ(h().console().CursorRow(), c.row);
    EXPECT_EQ(h().console().CursorCol(), c.col);
    TearDown();
  }
  SetUp();
}

TEST_F(EditorTest, SplitAndJoinAreStored) {
  for (const auto& [keys, cells] : std::vector<std::pair<std::string, Lines>>{
           {"DEFINE x{Down}ab{Left}{Enter}{F3}S", {"DEFINE x", "a", "b", "END"}},
           {"DEFINE x{Down}a{Down}b{Home}{Backspace}{F3}S", {"DEFINE x", "ab", "END"}}}) {
    SCOPED_TRACE(keys);
    SetUp();
    ASSERT_TRUE(Edit({}, keys));
    EXPECT_EQ(Cells(), cells);
    TearDown();
  }
  SetUp();
}

TEST_F(EditorTest, JoinThatWouldCutTheLineIsRefused) {
  const std::string long_name(60, 'a');
  const std::string other(30, 'b');
  EXPECT_FALSE(Edit({"DEFINE x", long_name, other}, "{Down}{Down}{Backspace}"));
  EXPECT_EQ(kb().item_lines[2], long_name);
  EXPECT_EQ(kb().item_lines[3], other);
  EXPECT_EQ(h().console().CursorRow(), 4);
}

TEST_F(EditorTest, FullBufferRefusesNewLinesAndKeepsItsLastLine) {
  const int capacity = kb().cap.item_lines;
  Lines full;
  for (int i = 1; i <= capacity; ++i) full.push_back("x" + std::to_string(i));
  // Enter would push the last line out; PgDn stops at the last line, Down
  // there has nowhere to go.
  EXPECT_FALSE(Edit(full, "{End}{Enter}{PgDn}{PgDn}{PgDn}{Down}"));
  EXPECT_EQ(kb().item_lines[static_cast<size_t>(capacity)], "x" + std::to_string(capacity));
  EXPECT_EQ(kb().item_lines[1], "x1");
  EXPECT_EQ(h().Row(1).substr(70, 4), " " + std::to_string(capacity) + " ");
}

TEST_F(EditorTest, WindowScrollsByOneOrCentresTheCurrentLine) {
  struct Case {
    std::string keys;
    const char* row2;
    const char* row23;
  };
  std::string downs;
  for (int i = 0; i < 22; ++i) downs += "{Down}";
  const Case cases[] = {
      {downs.substr(0, 21 * 6), "l1", "l22"},  // line 22: still in the window
      {downs, "l2", "l23"},                    // line 23: one line forward
      {downs + "{Up}{PgUp}", "l1", "l22"},     // line 1: one back
      {"{PgDn}", "l2", "l23"},                 // line 23 = top + height: by one
      {"{Down}{PgDn}", "l13", "l34"},          // line 24: centred
      {"{Down}{PgDn}{Up}{Up}{PgUp}", "l1", "l22"},
  };
  Lines lines;
  for (int i = 1; i <= 40; ++i) lines.push_back("l" + std::to_string(i));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    SetUp();
    EXPECT_FALSE(Edit(lines, c.keys));
    EXPECT_EQ(h().Row(2), c.row2);
    EXPECT_EQ(h().Row(23), c.row23);
    TearDown();
  }
  SetUp();
}

TEST_F(EditorTest, WalkingAnEmptyKnowledgeBaseStartsFromTheLastNamedItem) {
  // Since the menu opened: the kind and name used last.
  EXPECT_FALSE(Menu("Efoo{Enter}{Esc}F"));
  EXPECT_EQ(kb().item_lines[1], "EXPLANATION foo");
  // A fresh menu has none: line 1 is a single blank, left as an empty line.
  EXPECT_FALSE(Menu("L"));
  EXPECT_EQ(kb().item_lines[1], "");
  EXPECT_EQ(h().console().CursorRow(), 3);
  // The name itself stays the prompt's default for the whole run.
  ASSERT_TRUE(Menu("D{Enter}VALUE 1{F3}S{Esc}"));
  EXPECT_EQ(Cells(), (Lines{"DEFINE foo", "VALUE 1", "END"}));
}

TEST_F(EditorTest, TopMenuOpensTheEditorAndFileNewForgetsTheName) {
  const char* top[] = {"Options,", "Editor,", "File,", "Consult,"};
  for (int i = 0; i < 4; ++i) test::SetMessage(p(), 171 + i, top[i]);
  const char* file[] = {"Read source,", "Write source,", "Load,", "Add source,",
                        "New,",         "Command,",      "Quit,", "Save,"};
  for (int i = 0; i < 8; ++i) test::SetMessage(p(), 193 + i, file[i]);
  h().Keys("EDalarm{Enter}pump{F3}S{Esc}");
  ASSERT_TRUE(h().Run([&] { TopMenu(p()); }));
  EXPECT_EQ(Cells(), (Lines{"DEFINE alarm", "pump", "END"}));
  EXPECT_EQ(p().editor.last_name, "alarm");
  kb().modified = 0;
  h().Keys("FN");
  ASSERT_TRUE(h().Run([&] { TopMenu(p()); }));
  EXPECT_EQ(kb().cell_count, 0);
  EXPECT_EQ(p().editor.last_name, "");
}

}  // namespace
}  // namespace sag

namespace sag {
namespace {

// One check of each line: what the source reader refuses, the item editor
// refuses as the line is left, with the same message.
TEST_F(EditorTest, ReaderAndEditorRefuseTheSameLinesAlike) {
  test::SetMessage(p(), 101, "Line");
  const struct {
    Lines before;  // the item's lines above the faulty one
    const char* line;
  } cases[] = {
      {{"DEFINE a"}, "WEIGHT 1.8"},
      {{"DISPLAY a"}, "HELP *?,3"},
      {{"DISPLAY a"}, "EXIT now"},
      {{"DISPLAY a", "IF 1"}, "ELSE x"},
      {{"DEFINE a"}, "NOT  goal"},
      {{"DEFINE a", "VALUE 1"}, "LET 1x=3"},
      {{}, "DEFIN coffee"},
      {{"DEFINE a"}, "TEST light=("},
      {{"DEFINE a"}, "soil_dry    the soil must be dry"},
      {{"QUESTION a"}, "CHOICES red,,green"},
      // A misplaced line above is the item's fault, found only when it is
      // stored: the faulty line comes first.
      {{"DEFINE a", "x", "TITLE t"}, "OR 2b"},
      {{"DEFINE a", "VALUE 1", "END IF"}, "WEIGHT 1.8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SetUp();
    test::SetMessage(p(), 101, "Line");
    {
      std::ofstream out(dir_ + "/T.SAG", std::ios::binary);
      for (const std::string& l : c.before) out << l << "\r\n";
      out << c.line << "\r\n";
    }
    ASSERT_TRUE(h().Run([&] { ReadNewSourceFile(p(), "T.SAG"); }));
    std::string listed;
    for (int r = 2; r <= 23 && listed.empty(); ++r)
      if (h().Row(r).rfind("Line", 0) == 0) listed = h().Row(r);
    ASSERT_FALSE(listed.empty()) << h().Screen();
    const std::string read_as = listed.substr(listed.find(": ") + 2);
    const int read_error = p().shell.pending_error;

    ClearKnowledgeBase(p());
    kb().work_mode = kIdle;
    p().shell.pending_error = 0;
    std::string keys;
    for (size_t i = 0; i < c.before.size(); ++i) keys += "{Down}";
    EXPECT_FALSE(Edit(c.before, keys + c.line + "{Down}"));
    EXPECT_EQ(h().Row(25), read_as);
    EXPECT_EQ(p().shell.pending_error, read_error);
    EXPECT_EQ(h().console().CursorRow(), static_cast<int>(c.before.size()) + 2);  // still there
    TearDown();
  }
}

}  // namespace
}  // namespace sag
