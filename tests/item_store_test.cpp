/*
 * Runs CheckAndStoreItem and DeleteItem on a small knowledge base and reads the tables back, for
 * the most part without feeding any keys. Source lines go into kb().item_lines from element 1 on,
 * while element 0 holds the header as it stood before the edit. The store then either turns the
 * lines into cells, texts, object records and links, or returns false with a message number in
 * pending_error and the line at fault. Failure tests take the raw bytes of the tables before and
 * after and compare them. Cells, objects and text slots count from 1, and 0 means none, so cell c
 * is element c - 1 of Rendered().
 */
#include "editor/item_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "english_tables.h"
#include "harness.h"
#include "kb/items.h"
#include "kb/objects.h"
#include "kb/opcodes.h"
#include "kb/tables.h"

namespace sag {
namespace {

using test::Harness;
using Lines = std::vector<std::string>;

// Every byte of the tables a store may touch, and the counts, so that a
// failing store can be shown to leave them exactly as they were.
template <class T>
std::string RawBytes(const std::vector<T>& v) {
  std::string s(v.size() * sizeof(T), '\0');
  // T must be trivially copyable, since its bytes are copied as they lie. An empty vector may give
  // a null data pointer, which memcpy must not get even for zero bytes.
  if (!v.empty()) std::memcpy(s.data(), v.data(), s.size());
  return s;
}
// The slashes keep neighbouring counts apart: 1 and 12 would otherwise read the same as 11 and 2.
// The modified flag is part of the state, so a refused store must not mark the knowledge base as
// changed. The line buffer and pending_error are left out, because a refused store may alter them.
std::string TableState(const Kb& kb) {
  return RawBytes(kb.objects) + RawBytes(kb.name_index) + RawBytes(kb.cells) +
         RawBytes(kb.text_pool) + std::to_string(kb.object_count) + "/" +
         std::to_string(kb.cell_count) + "/" + std::to_string(kb.top_text_slot) + "/" +
         std::to_string(kb.modified);
}

// Gives each test freshly allocated tables with no items in them, and short accessors that take
// names or cell numbers in place of raw indexes.
class ItemStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kb().Allocate(CapacitiesForModel(1));  // model 1, whatever the build's model
    LoadEnglishTables(p());
    ClearKnowledgeBase(p());
  }

  Program& p() { return h_.program(); }
  Kb& kb() { return p().kb; }

  // Empties the whole buffer first, element 0 included, so that no line of an earlier, longer item
  // trails behind the new one. There is no bounds check: the lines must fit the buffer with one
  // element to spare for the header before the edit.
  void SetLines(const Lines& lines) {
    auto& buffer = kb().item_lines;
    std::fill(buffer.begin(), buffer.end(), std::string());
    for (size_t i = 0; i < lines.size(); ++i) buffer[i + 1] = lines[i];
  }
  // Stores as the editor does after an edit that kept the header line.
  bool Store(const Lines& lines, int* error_line = nullptr) {
    SetLines(lines);
    kb().item_lines[0] = lines.empty() ? "" : lines[0];
    // Cleared so that a message number read after the call comes from this store and not from an
    // earlier one.
    p().shell.pending_error = 0;
    int e = 0;
    const bool ok = CheckAndStoreItem(p(), e);
    if (error_line != nullptr) *error_line = e;
    return ok;
  }

  int Obj(const std::string& name) { return FindObject(kb(), name); }
  // Gives -1 for a name with no record, so that a missing object can be told from one whose count
  // has dropped to 0. Records outlive their last reference, as the tests of deletion show.
  int Refs(const std::string& name) {
    const int r = Obj(name);
    return r == 0 ? -1 : kb().objects[static_cast<size_t>(r)].references;
  }
  // The name must exist: for an unknown one FindObject gives 0 and this would return element 0,
  // which belongs to no object.
  const ObjectRecord& Rec(const std::string& name) {
    return kb().objects[static_cast<size_t>(Obj(name))];
  }
  const CodeCell& Cell(int c) { return kb().cells[static_cast<size_t>(c)]; }
  // One string for each cell in storage order. An END cell renders as an empty string, which is
  // why the expected lists have "" after each item.
  std::vector<std::string> Rendered() {
    std::vector<std::string> out;
    for (int c = 1; c <= kb().cell_count; ++c) out.push_back(RenderCell(p(), c));
    return out;
  }

  Harness h_;
};

// Lines to be refused, with the expected message number and the line it is reported on, counted
// from 1.
struct CheckCase {
  Lines lines;
  int message;
  int error_line;
};

TEST_F(ItemStoreTest, CheckRefusesWithTheRuleMessageAndLine) {
  Lines deep = {"DEFINE a", "VALUE 1"};
  for (int i = 0; i < kMaxBlockDepth + 1; ++i) deep.push_back("IF 1");
  const CheckCase cases[] = {
      {{"x"}, 17, 1},
      {{"DEFINE a", "DEFINE b"}, 17, 2},
      {{"DEFINE a", "TEXT t"}, 23, 3},
      {{"DEFINE a", "VALUE 1", "WEIGHT 0.5"}, 20, 3},
      {{"DEFINE a", "WEIGHT 0.5", "WEIGHT 0.5"}, 17, 3},
      {{"DEFINE a", "x", "WEIGHT 0.5"}, 17, 3},
      {{"DEFINE a", "VALUE 1", "IF 1", "ELSE", "ELSE IF 1", "END IF"}, 15, 5},
      {{"DEFINE a", "VALUE 1", "IF 1", "ELSE", "ELSE", "END IF"}, 15, 5},
      {{"DEFINE a", "VALUE 1", "END IF"}, 15, 3},
      {{"DEFINE a", "VALUE 1", "ELSE"}, 15, 3},
      {{"DEFINE a", "VALUE 1", "IF 1"}, 23, 4},
      {{"DEFINE a", "IF 1", "x", "END IF"}, 19, 3},
      {{"DEFINE a", "OR x"}, 20, 2},
      {{"DEFINE a", "VALUE 1", "OR TEST 1"}, 20, 3},
      {{"DEFINE a", "x", "IF 1", "OR y", "END IF"}, 19, 4},
      {{"DEFINE a", "SELECT FIRST b", "SELECT ALL c"}, 17, 3},
      {{"DEFINE a", "VALUE 1", "SELECT FIRST b"}, 20, 3},
      {{"DEFINE a", "IF 1", "SELECT FIRST b", "END IF"}, 19, 3},
      {{"DEFINE a", "SELECT FIRST b", "NOT c"}, 20, 3},
      {{"DEFINE a", "SELECT FIRST b", "IF 1", "c", "END IF"}, 19, 4},
      {{"DEFINE a", "SELECT FIRST b", "FILTER 1"}, 17, 3},
      {{"DEFINE a", "FILTER 1", "FILTER 1"}, 17, 3},
      {{"DEFINE a", "x", "FILTER 1"}, 20, 3},
      {{"DEFINE a", "x", "TITLE t"}, 17, 3},
      {{"QUESTION a", "TITLE t", "ASK ONE q"}, 20, 2},
      {{"EXPLANATION a", "DESCRIPTION d"}, 20, 2},
      {{"DISPLAY a", "ASK ONE q"}, 20, 2},
      {{"QUESTION a", "ASK ONE q", "ASK MANY r"}, 17, 3},
      {{"QUESTION a", "IF 1", "ASK ONE q", "END IF"}, 19, 3},
      {{"QUESTION a", "VALIDATE 1", "ASK ONE q"}, 17, 2},
      {{"QUESTION a", "ASK ONE q", "IF 1", "VALIDATE 1", "END IF"}, 19, 4},
      {{"DISPLAY a", "VALIDATE 1"}, 20, 2},
      {{"DEFINE a", "CHOICES r", "VALUE 1"}, 20, 2},
      {{"QUESTION a", "ASK ONE q", "CHOICES r,g"}, 17, 3},
      {{"QUESTION a", "TEXT t"}, 23, 3},
      {{"DEFINE a", "x", "EXIT"}, 20, 3},
      {{"QUESTION a", "HELP f", "ASK ONE q"}, 20, 2},
      {{"EXPLANATION a", "LET b=1"}, 20, 2},
      {{"DISPLAY a", "ASK WITH b"}, 20, 2},
      {{"DISPLAY a", "FORGET b"}, 20, 2},
      {{"DEFINE a", "VALUE 1", "LET b"}, 1, 3},
      {{"DEFINE a", "VALUE 1", "LET =1"}, 8, 3},
      {{"DEFINE"}, 8, 1},
      {{"DEFINE a", "NOT"}, 8, 2},
      // A note beside a name, a name that is no name.
      {{"DEFINE a", "soil_dry    the soil must be dry"}, 8, 2},
      {{"DEFINE a", "OR 2b"}, 8, 2},
      {{"QUESTION my plant", "ASK ONE q"}, 8, 1},
      {{"' only a comment", ""}, 23, 1},
      {{}, 23, 1},
      {{"' comment", "", "x", "DEFINE a"}, 17, 3},
      // Every line is checked on its own before the item as a whole, as the
      // editor checks each line when it is left.
      {{"DEFINE a", "x", "TITLE t", "OR 2b"}, 8, 4},
      {{"DEFINE a", "VALUE 1", "END IF", "WEIGHT 1.8"}, 16, 4},
      {deep, 19, 2 + kMaxBlockDepth + 1},
  };
  // The tables are not cleared between the cases. As each store must be refused, the counts have
  // to stay at 0 from the first case to the last.
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    int error_line = 0;
    EXPECT_FALSE(Store(c.lines, &error_line));
    EXPECT_EQ(p().shell.pending_error, c.message);
    EXPECT_EQ(error_line, c.error_line);
    EXPECT_EQ(kb().cell_count, 0);
    EXPECT_EQ(kb().object_count, 0);
  }
}

TEST_F(ItemStoreTest, IncompleteItemPointsPastTheLastLineWithinTheBuffer) {
  // TEXT does not decide the kind of a definition, so the item stays incomplete however many are
  // added. With the buffer full, one line past the end would be capacity + 1, and the reported
  // line is held at the capacity instead.
  Lines lines = {"DEFINE a"};
  while (static_cast<int>(lines.size()) < kb().cap.item_lines) lines.push_back("TEXT t");
  int error_line = 0;
  EXPECT_FALSE(Store(lines, &error_line));
  EXPECT_EQ(p().shell.pending_error, 23);
  EXPECT_EQ(error_line, kb().cap.item_lines);
}

// An item to be accepted, with the code its header cell must get.
struct KindCase {
  Lines lines;
  int kind;
};

TEST_F(ItemStoreTest, EveryItemKindStoresWithItsHeaderAndLink) {
  // Nests exactly kMaxBlockDepth blocks, the deepest that is accepted; the refusal test above goes
  // one further.
  Lines deep = {"DEFINE a"};
  for (int i = 0; i < kMaxBlockDepth; ++i) deep.push_back("IF 1");
  deep.push_back("VALUE 1");
  for (int i = 0; i < kMaxBlockDepth; ++i) deep.push_back("END IF");
  const KindCase cases[] = {
      {{"DEFINE a", "x"}, LOGICAL},
      {{"DEFINE a", "WEIGHT 0.5", "x", "OR NOT y"}, LOGICAL},
      {{"DEFINE a", "TITLE t", "TEST 1", "OR TEST 0"}, LOGICAL},
      {{"DEFINE a", "TEXT t", "VALUE 1"}, VALUE_DEFINITION},
      {{"DEFINE a", "IF 1", "VALUE 1", "ELSE IF 0", "VALUE 2", "ELSE", "VALUE 3", "END IF"},
       VALUE_DEFINITION},
      {deep, VALUE_DEFINITION},
      {{"DEFINE a", "SELECT MAXIMUM b", "c", "d"}, SELECTION},
      {{"DEFINE a", "FILTER 1", "SELECT ALL b", "c"}, SELECTION},
      {{"QUESTION a", "CHOICES r,g", "ASK MANY which?", "VALIDATE 1", "TEXT no"}, QUESTION},
      {{"DISPLAY a", "TEXT ^?", "HELP file", "EXIT"}, VALUE_TEXT},
      {{"EXPLANATION a", "TEXT why", "SHOW b"}, EXPLANATION},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    // Cleared for each case so that the item starts at cell 1, which the link check below relies
    // on.
    ClearKnowledgeBase(p());
    ASSERT_TRUE(Store(c.lines));
    EXPECT_EQ(Cell(1).code, c.kind);
    EXPECT_EQ(ItemLink(Rec("a"), c.kind), 1);
    // One cell a line plus the END cell. This holds because no case has a blank or comment line,
    // as those take no cell.
    EXPECT_EQ(kb().cell_count, static_cast<int>(c.lines.size()) + 1);
    EXPECT_EQ(Cell(kb().cell_count).code, END);
    EXPECT_EQ(kb().modified, -1);
  }
}

TEST_F(ItemStoreTest, LogicalDefinitionCellsAndReferences) {
  // Five lines give four cells: the comment and the blank line are dropped, and END is added. Both
  // spellings of pump lead to one object, which gets two references, while alarm has one from its
  // own header.
  ASSERT_TRUE(Store({"DEFINE Alarm", "  ' why", "  Pump", "", "  pump"}));
  ASSERT_EQ(kb().cell_count, 4);
  const int alarm = Obj("alarm");
  const int pump = Obj("pump");
  EXPECT_EQ(Cell(1).code, LOGICAL);
  EXPECT_EQ(Cell(1).operand, alarm);
  EXPECT_EQ(Cell(2).code, AND_OBJECT);
  EXPECT_EQ(Cell(2).indent, 2);
  EXPECT_EQ(Cell(2).operand, pump);
  EXPECT_EQ(Cell(3).operand, pump);
  EXPECT_EQ(Cell(4).code, END);
  EXPECT_EQ(Cell(4).operand, 0);
  EXPECT_EQ(Refs("alarm"), 1);
  EXPECT_EQ(Refs("pump"), 2);
  EXPECT_EQ(Rec("alarm").definition, 1);
  EXPECT_EQ(Rendered(), (Lines{"DEFINE alarm", "  pump", "  pump", ""}));
}

TEST_F(ItemStoreTest, ExpressionLinesHoldSourceAndCode) {
  ASSERT_TRUE(Store({"DEFINE a", "VALUE Level*2", "LET decimals=3", "LET b=level+1"}));
  // An expression line takes two neighbouring text slots, the source in the cell's operand and the
  // compiled code in the next one.
  const int slot = Cell(2).operand;
  EXPECT_EQ(FetchText(kb(), slot), "Level*2");
  const std::string code = FetchText(kb(), slot + 1);
  ASSERT_FALSE(code.empty());
  EXPECT_EQ(static_cast<uint8_t>(code[0]), op::kObject);
  EXPECT_EQ(static_cast<uint8_t>(code.back()), op::kEnd);
  EXPECT_EQ(Cell(1).code, VALUE_DEFINITION);
  // The whole assignment is the source; only what follows "=" is compiled.
  EXPECT_EQ(FetchText(kb(), Cell(4).operand), "b=level+1");
  // decimals is a setting, so assigning to it creates no object. level counts twice, once in VALUE
  // and once to the right of "=" in the last line.
  EXPECT_EQ(Obj("decimals"), 0);
  EXPECT_EQ(Refs("b"), 1);
  EXPECT_EQ(Refs("level"), 2);
}

TEST_F(ItemStoreTest, DescriptionIsLinkedAndUnlinked) {
  ASSERT_TRUE(Store({"QUESTION a", "DESCRIPTION the a", "ASK ONE Is it?"}));
  EXPECT_EQ(Rec("a").description, 2);
  ASSERT_TRUE(DeleteItem(p(), 1));
  EXPECT_EQ(Rec("a").description, 0);
  EXPECT_EQ(Rec("a").question, 0);
  EXPECT_EQ(Refs("a"), 0);
  EXPECT_EQ(kb().cell_count, 0);
  // Covers the texts as well as the links: a slot with a length above 0 would still be taken after
  // its item is gone.
  for (int s = 1; s <= kb().cap.texts; ++s) EXPECT_EQ(kb().Slot(s).length, 0) << s;
}

// Starts from three stored items, so that replacing or deleting one shows what happens to the
// cells and links of those behind it.
class ReplaceTest : public ItemStoreTest {
 protected:
  // A (cells 1..4), B (5..8), C (9..11).
  void SetUp() override {
    // Must come first, as it allocates the tables that the stores below fill.
    ItemStoreTest::SetUp();
    ASSERT_TRUE(Store({"DEFINE a", "x", "y"}));
    ASSERT_TRUE(Store({"QUESTION b", "DESCRIPTION bee", "ASK ONE q"}));
    ASSERT_TRUE(Store({"DISPLAY c", "TEXT t"}));
    ASSERT_EQ(kb().cell_count, 11);
  }
};

TEST_F(ReplaceTest, LongerItemMovesTheTailAndItsLinks) {
  // Five lines and END take 6 cells where the old item had 4, so what follows moves up by 2: b
  // from 5 to 7, its description from 6 to 8, c from 9 to 11. x and y stay at one reference
  // because the old item's references are given back.
  ASSERT_TRUE(Store({"DEFINE a", "x", "z", "TEST w>1", "OR y"}));
  EXPECT_EQ(kb().cell_count, 13);
  EXPECT_EQ(Rec("a").definition, 1);
  EXPECT_EQ(Rec("b").question, 7);
  EXPECT_EQ(Rec("b").description, 8);
  EXPECT_EQ(Rec("c").value_text, 11);
  EXPECT_EQ(Refs("x"), 1);
  EXPECT_EQ(Refs("y"), 1);
  EXPECT_EQ(Refs("z"), 1);
  EXPECT_EQ(Refs("w"), 1);
  EXPECT_EQ(Rendered(), (Lines{"DEFINE a", "x", "z", "TEST w>1", "OR y", "", "QUESTION b",
                               "DESCRIPTION bee", "ASK ONE q", "", "DISPLAY c", "TEXT t", ""}));
}

TEST_F(ReplaceTest, ShorterItemClosesTheGap) {
  // The question shrinks from 4 cells to 3, so c moves from 9 to 8 and the total from 11 to 10.
  // The new item has no DESCRIPTION, so that link must return to 0, and the cell left over at the
  // end is cleared.
  ASSERT_TRUE(Store({"QUESTION b", "ASK MANY q"}));
  EXPECT_EQ(kb().cell_count, 10);
  EXPECT_EQ(Rec("b").question, 5);
  EXPECT_EQ(Rec("b").description, 0);
  EXPECT_EQ(Rec("c").value_text, 8);
  for (int c = 11; c <= kb().cap.cells; ++c) EXPECT_EQ(Cell(c).code, 0) << c;
}

TEST_F(ReplaceTest, DeletingLeavesNoGapAndReleasesEverything) {
  // Takes out cells 1 to 4, so the links behind them drop by 4: b from 5 to 1, c from 9 to 5.
  ASSERT_TRUE(DeleteItem(p(), 1));
  EXPECT_EQ(kb().cell_count, 7);
  EXPECT_EQ(Rec("b").question, 1);
  EXPECT_EQ(Rec("b").description, 2);
  EXPECT_EQ(Rec("c").value_text, 5);
  EXPECT_EQ(Rec("a").definition, 0);
  EXPECT_EQ(Refs("a"), 0);
  EXPECT_EQ(Refs("x"), 0);
  EXPECT_EQ(Refs("y"), 0);
  for (int c = 8; c <= 11; ++c) EXPECT_EQ(Cell(c).code, 0) << c;
  EXPECT_FALSE(DeleteItem(p(), 2));  // not a header cell
}

TEST_F(ReplaceTest, ReadingASourceFileRefusesASecondItemOfAKind) {
  // In this mode a second definition of the same object is an error, message 24, whereas the
  // editor's store would replace the first.
  kb().work_mode = kReadingSource;
  const std::string before = TableState(kb());
  EXPECT_FALSE(Store({"DEFINE a", "z"}));
  EXPECT_EQ(p().shell.pending_error, 24);
  EXPECT_EQ(TableState(kb()), before);
}

TEST_F(ReplaceTest, ChangedHeaderAsksBeforeReplacingAnotherObjectsItem) {
  test::SetMessage(p(), 223, "Keep,keep that item");
  test::SetMessage(p(), 224, "Replace,replace it");
  // Imitates a header edited from "DEFINE other" to "DEFINE a", an object that already has a
  // definition. SetLines blanks element 0, so the old header has to be set after it.
  auto edit_into_a = [&] {
    SetLines({"DEFINE a", "z"});
    kb().item_lines[0] = "DEFINE other";  // the header before the edit
    int e = 0;
    return CheckAndStoreItem(p(), e);
  };
  const std::string before = TableState(kb());
  h_.Keys("{Esc}");
  // Starts as true so that the false expected below can only come from the call.
  bool stored = true;
  ASSERT_TRUE(h_.Run([&] { stored = edit_into_a(); }));
  EXPECT_FALSE(stored);
  EXPECT_EQ(TableState(kb()), before);

  h_.Keys("{Enter}");  // entry 1: keep
  ASSERT_TRUE(h_.Run([&] { stored = edit_into_a(); }));
  EXPECT_FALSE(stored);
  EXPECT_EQ(TableState(kb()), before);

  // Picks Replace by its letter. Only now does the old item go: y loses its reference and z gains
  // one.
  h_.Keys("r");
  ASSERT_TRUE(h_.Run([&] { stored = edit_into_a(); }));
  EXPECT_TRUE(stored);
  EXPECT_EQ(Rendered()[1], "z");
  EXPECT_EQ(Refs("z"), 1);
  EXPECT_EQ(Refs("y"), 0);
}

TEST_F(ItemStoreTest, AssignmentToASettingTakesAndGivesBackNoReference) {
  // An object that merely shares a setting's name (from a knowledge base of
  // another language) keeps its count.
  ASSERT_NE(ReferenceObject(p(), "decimals"), 0);
  ASSERT_TRUE(Store({"DEFINE b", "VALUE 1", "LET decimals=2", "LET c=d"}));
  EXPECT_EQ(Refs("decimals"), 1);
  EXPECT_EQ(Refs("c"), 1);
  EXPECT_EQ(Refs("d"), 1);
  // c and d give back the references they took. decimals took none here, so its count must stay at
  // the 1 it had before; releasing it as well would leave it at 0.
  ASSERT_TRUE(DeleteItem(p(), Rec("b").definition));
  EXPECT_EQ(Refs("decimals"), 1);
  EXPECT_EQ(Refs("c"), 0);
  EXPECT_EQ(Refs("d"), 0);
}

TEST_F(ItemStoreTest, RemovingObjectStatementsFreesNoTextSlot) {
  ASSERT_TRUE(Store({"DISPLAY a", "TEXT keep me"}));
  const int text_slot = Cell(2).operand;
  // Object records 1 and 2 are operands here, numbers that are also slots.
  ASSERT_TRUE(Store({"DEFINE b", "VALUE 1", "FORGET a", "FORGET FROM b", "FORGET ALL"}));
  // The operand of a FORGET cell is an object number, while that of a TEXT cell is a slot number.
  // Removal has to choose by the cell's code, or it would free the text of another item.
  ASSERT_TRUE(DeleteItem(p(), Rec("b").definition));
  EXPECT_EQ(FetchText(kb(), text_slot), "keep me");
  EXPECT_EQ(Refs("a"), 1);
}

TEST_F(ItemStoreTest, RemovalWalksWholeInstructionsOfTheCode) {
  ASSERT_TRUE(Store({"DEFINE a", "VALUE 1"}));  // a is record 1
  ASSERT_EQ(Obj("a"), 1);
  // The single-precision literal's bytes read "(", 1, 0: a reference to
  // record 1 for a scan that does not step over operands.
  ASSERT_TRUE(Store({"DEFINE b", "TEST c+8388904+1.23456789>'xy", "OR TEST c=d"}));
  const std::string code = FetchText(kb(), Cell(Rec("b").definition + 1).operand + 1);
  // Makes sure the misleading bytes really are in the code, as the test proves nothing without
  // them. 8388904 is 2 to the power 23 plus 296, or 128 in hex, so the low bytes of the single are
  // 28 01 00 in hex. The length 3 is given because the last byte is zero and would otherwise end
  // the string.
  ASSERT_NE(code.find(std::string("(\x01\x00", 3), 3), std::string::npos);
  EXPECT_EQ(Refs("c"), 2);
  ASSERT_TRUE(DeleteItem(p(), Rec("b").definition));
  // A scan that took those bytes for a reference would have lowered this count to 0.
  EXPECT_EQ(Refs("a"), 1);
  EXPECT_EQ(Refs("c"), 0);
  EXPECT_EQ(Refs("d"), 0);
}

// Fills the object table with referenced objects until `free_records` are
// left.
void FillObjects(Program& p, int free_records) {
  // The names must all be new, since a known name only raises a count and adds no record.
  for (int i = 0; p.kb.object_count < p.kb.cap.objects - free_records; ++i)
    ASSERT_NE(ReferenceObject(p, "filler" + std::to_string(i)), 0);
}
// Stores lines as the editor does; the test fails when they are refused.
void StoreLines(Program& p, const Lines& lines) {
  auto& buffer = p.kb.item_lines;
  std::fill(buffer.begin(), buffer.end(), std::string());
  for (size_t i = 0; i < lines.size(); ++i) buffer[i + 1] = lines[i];
  // An unchanged header, so that storing a second item for the same object replaces the first
  // without a menu.
  buffer[0] = lines.empty() ? "" : lines[0];
  int e = 0;
  ASSERT_TRUE(CheckAndStoreItem(p, e)) << lines[0];
}

// Fills text slots until `free_slots` are left.
void FillTexts(Program& p, int free_slots) {
  int used = 0;
  // A slot is in use when its length is above 0, so texts stored earlier count towards the fill.
  for (int s = 1; s <= p.kb.cap.texts; ++s) used += p.kb.Slot(s).length > 0;
  for (; used < p.kb.cap.texts - free_slots; ++used) ASSERT_NE(AllocateText(p, "t", ""), 0);
}

TEST_F(ItemStoreTest, FailingStoreLeavesTheTablesByteIdentical) {
  struct Case {
    const char* what;
    std::function<void(Program&)> prepare;
    Lines lines;
    int message;
  };
  const Case cases[] = {
      {"object table runs out at the second new name",
       [](Program& p) { FillObjects(p, 1); },
       {"DEFINE a", "b"},
       25},
      {"object table runs out inside an expression",
       [](Program& p) { FillObjects(p, 2); },
       {"DEFINE a", "TEST b>c"},
       25},
      {"text slots run out at the second text",
       [](Program& p) { FillTexts(p, 1); },
       {"DISPLAY a", "TEXT one", "TEXT two"},
       25},
      {"no slot pair for the code after objects were created",
       [](Program& p) { FillTexts(p, 1); },
       {"DEFINE a", "TEST new_one>new_two"},
       25},
      {"no cells for the item",
       [](Program& p) {
         // An item here takes 3 cells: header, x and END. The loop ends with at most 2 cells free,
         // and the item under test needs 4.
         for (int i = 0; p.kb.cell_count < p.kb.cap.cells - 2; ++i) {
           auto& lines = p.kb.item_lines;
           std::fill(lines.begin(), lines.end(), std::string());
           lines[1] = "DEFINE f" + std::to_string(i);
           lines[2] = "x";
           int e = 0;
           ASSERT_TRUE(CheckAndStoreItem(p, e));
         }
       },
       {"DEFINE a", "b", "c"},
       25},
      {"an expression that does not compile", [](Program&) {}, {"DEFINE a", "x", "TEST y> 1"}, 11},
      {"an existing object's reference is taken back",
       [](Program& p) { StoreLines(p, {"DEFINE x", "y"}); },
       {"DEFINE a", "x", "TEST y> 1"},
       11},
      {"a freed record is taken again and its name moved in the index",
       [](Program& p) {
         StoreLines(p, {"DEFINE m", "old", "TEST zz>1"});
         // Replaces the item just stored, which leaves old with no references but its record still
         // in place. The new name b can then take that record over, and the failing store has to
         // give it back under its old name and index position.
         StoreLines(p, {"DEFINE m", "zz"});  // old has no reference left
       },
       {"DEFINE b", "TEST y> 1"},
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearKnowledgeBase(p());
    // Set to 0 so that a refused store which sets -1 is noticed, at least where the preparation
    // itself stores no item.
    kb().modified = 0;
    c.prepare(p());
    // Taken after the preparation, as the filled tables are the state that has to survive.
    const std::string before = TableState(kb());
    int error_line = 0;
    EXPECT_FALSE(Store(c.lines, &error_line));
    EXPECT_EQ(p().shell.pending_error, c.message);
    // The cases are built so that the last line is the one that cannot be stored; the lines before
    // it have already taken something that must be undone.
    EXPECT_EQ(error_line, static_cast<int>(c.lines.size()));
    EXPECT_EQ(TableState(kb()), before);
  }
}

TEST_F(ReplaceTest, FailedReplacementKeepsTheOldItem) {
  // The new item needs 4 texts. Even with the 2 slots of the old question added to the free one
  // there are only 3, so the store must fail whether or not it reuses them.
  FillTexts(p(), 1);
  const std::string before = TableState(kb());
  EXPECT_FALSE(Store({"QUESTION b", "DESCRIPTION one", "TEXT two", "ASK ONE three", "TEXT four"}));
  EXPECT_EQ(p().shell.pending_error, 25);
  EXPECT_EQ(TableState(kb()), before);
  // Element 5 is cell 6, the description line of b, whose header is cell 5.
  EXPECT_EQ(Rendered()[5], "DESCRIPTION bee");
}

}  // namespace
}  // namespace sag
