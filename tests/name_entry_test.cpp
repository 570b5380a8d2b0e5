/*
 * Scripted keystrokes drive the name prompt, its pick list and the extension helpers, and the
 * checks compare the returned answer, the screen rows and the colours. A test queues its keys
 * first and then runs the code under the harness, whose run reports failure when the keys are used
 * up while the code still waits. That failure is used on purpose: it freezes the screen at the
 * moment of waiting, so a refusal or a hint can be read from row 25 and the field from row 24.
 * Table-driven tests rebuild the program and its directory for each case, because objects, files
 * and screen contents would otherwise carry over.
 */
#include "kb/name_entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "english_tables.h"
#include "harness.h"
#include "kb/items.h"
#include "kb/objects.h"
#include "kb/pick_list.h"
#include "kb/tables.h"
#include "platform/byte_io.h"
#include "platform/keys.h"
#include "ui/line_editor.h"
#include "ui/message_tables.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

namespace fs = std::filesystem;
using test::Harness;

// Appends v through PutInt32, so a test file can begin with a signature in the byte form the
// program's own byte_io code writes.
std::string Signature(int32_t v) {
  std::string s;
  PutInt32(s, v);
  return s;
}

// Owns one scratch directory and one harness per case. References taken from p() or h() last only
// until the next Fresh, which destroys the harness behind them.
class NameEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory has to exist before the harness is built on it. Its path is kept in dir_
    // because Write needs it later.
    dir_ = scratch_.emplace("name").path();
    h_ = std::make_unique<Harness>(dir_);
    LoadEnglishTables(p());
  }
  void TearDown() override {
    // The harness goes before the directory it was built on. Both resets do nothing on an empty
    // holder, so the order of calls Fresh makes cannot upset the TearDown that gtest runs at the
    // end.
    h_.reset();
    scratch_.reset();
  }

  // A new program and directory, for the next case of a table.
  void Fresh() {
    TearDown();
    SetUp();
  }
  Program& p() { return h_->program(); }
  Harness& h() { return *h_; }
  void Write(const std::string& name, const std::string& bytes) const {
    test::WriteFile(dir_ + "/" + name, bytes);
  }

  // pump (has a value), alarm (has a definition), valve: in name order
  // alarm, pump, valve.
  void AddObjects() {
    const int pump = ReferenceObject(p(), "pump");
    const int alarm = ReferenceObject(p(), "alarm");
    ReferenceObject(p(), "valve");
    // The 1 only has to be non-zero here: it makes pump count as an object with a value, and the
    // next line does the same for alarm's definition. No value or definition is built behind
    // either index, so these objects suit name checks, not a consultation.
    p().kb.value_head[static_cast<size_t>(pump)] = 1;
    p().kb.objects[static_cast<size_t>(alarm)].definition = 1;
  }

  // Each case on a fresh program with the objects of AddObjects.
  struct ListCase {
    const char* what;
    int mode;
    const char* keys;
    const char* result;
  };
  void ExpectListCases(std::span<const ListCase> cases) {
    for (const ListCase& c : cases) {
      Fresh();
      AddObjects();
      // Ask gives an optional, and nullopt equals no string. A case whose keys run out too early
      // therefore fails here, even when the expected answer is empty.
      EXPECT_EQ(Ask("*", c.mode, c.keys), c.result) << c.what;
    }
  }

  // The answer, or nullopt when the keys ran out first (the entry was still
  // waiting, so a refusal's message is on the screen).
  std::optional<std::string> Ask(std::string_view kind, int mode, const char* keys,
                                 const char* default_text = "") {
    // The keys are queued before the run, since the entry reads them while it is running. An empty
    // string makes it wait at once.
    h().Keys(keys);
    std::string got;
    // A false result means the entry never returned, so got holds nothing of use. The nullopt
    // keeps that apart from an empty answer, which is what Esc gives.
    if (!h().Run([&] { got = NameEntry(p(), "M96", default_text, kind, mode); }))
      return std::nullopt;
    return got;
  }

  std::optional<test::ScratchDir> scratch_;
  std::string dir_;
  std::unique_ptr<Harness> h_;
};

// One row of a table. message_line counts only when result is nullopt, because an accepted entry
// has already cleared its rows.
struct Case {
  const char* what;
  std::string_view kind;
  int mode;
  const char* keys;
  std::optional<std::string> result;  // nullopt: refused, still asking
  const char* message_line = "";      // row 25 then
};

// Accepted names come back as typed, while refusals quote them in capitals: gate against the text
// "no **" gives "no GATE". A silent refusal leaves the hint M68 on row 25 instead of an error. In
// "ab{Up}{PgDn}{End}c" the End key turns the proposal back into text being edited, so c is
// appended; without End, c replaces ab.
TEST_F(NameEntryTest, ObjectNamesByMode) {
  const Case cases[] = {
      {"any name, as typed", "*", kAnyName, "NewThing{Enter}", "NewThing"},
      {"malformed", "*", kAnyName, "9lives{Enter}", std::nullopt, "M1: M8"},
      {"setting name", "*", kAnyName, "decimals{Enter}", std::nullopt, "M1: M3"},
      {"existing", "*", kExistingObject, "PUMP{Enter}", "PUMP"},
      {"not existing", "*", kExistingObject, "gate{Enter}", std::nullopt, "no GATE"},
      {"new", "*", kNewObject, "gate{Enter}", "gate"},
      {"new but exists: silent", "*", kNewObject, "pump{Enter}", std::nullopt, "M68"},
      {"with a value", "*", kObjectWithValue, "pump{Enter}", "pump"},
      {"without a value", "*", kObjectWithValue, "alarm{Enter}", std::nullopt, "M39 ALARM"},
      {"with a definition", "*", kObjectWithDefinition, "alarm{Enter}", "alarm"},
      {"without a definition", "*", kObjectWithDefinition, "pump{Enter}", std::nullopt, "M35 PUMP"},
      {"refused, then retyped", "*", kExistingObject, "gate{Enter}valve{Enter}", "valve"},
      {"empty answer", "*", kExistingObject, "{Enter}", ""},
      {"Esc", "*", kAnyName, "abc{Esc}", ""},
      {"Ctrl-Y empties", "*", kAnyName, "abc{Ctrl-Y}{Enter}", ""},
      // After another ending key the text is a proposal again.
      {"other ending keys go on", "*", kAnyName, "ab{Up}{PgDn}{End}c{Enter}", "abc"},
      {"then typing replaces it", "*", kAnyName, "ab{Up}c{Enter}", "c"},
  };
  for (const Case& c : cases) {
    Fresh();
    AddObjects();
    // Messages 26, 35 and 39 get texts with ** in them so that row 25 shows which name was put in.
    // Without this they would appear as their bare numbers, as M26 does in a later test.
    test::SetMessage(p(), 26, "no **");
    test::SetMessage(p(), 35, "M35 **");
    test::SetMessage(p(), 39, "M39 **");
    EXPECT_EQ(Ask(c.kind, c.mode, c.keys), c.result) << c.what;
    if (!c.result) {
      EXPECT_EQ(h().Row(25), c.message_line) << c.what;
    }
  }
}

TEST_F(NameEntryTest, NumbersFromZeroToTwelve) {
  const Case cases[] = {
      {"12", "#", 0, "12{Enter}", "12"},
      {"0", "#", 0, "0{Enter}", "0"},
      {"a fraction inside", "#", 0, "2.5{Enter}", "2.5"},
      {"13 silently", "#", 0, "13{Enter}", std::nullopt, "M70"},
      {"-1 silently", "#", 0, "-1{Enter}", std::nullopt, "M70"},
      {"not a number", "#", 0, "x{Enter}", std::nullopt, "M1: M2"},
      {"the default", "#", 0, "{Enter}", "7"},
  };
  for (const Case& c : cases) {
    Fresh();
    h().Keys(c.keys);
    std::string got;
    // Runs the entry directly, with its own title and the default " 7 ". The blanks around the 7
    // show that a default is trimmed before it is returned: Enter alone answers "7".
    const bool done = h().Run([&] { got = NameEntry(p(), "M137", " 7 ", c.kind, c.mode); });
    EXPECT_EQ(done ? std::optional<std::string>(got) : std::nullopt, c.result) << c.what;
    if (!done) {
      EXPECT_EQ(h().Row(25), c.message_line) << c.what;
    }
  }
}

// An existing file is judged by the number at its start, not by its extension: vals.val asked for
// as KBS is refused with M38. For an overwrite the proposed choice is the refusal, so a second
// Enter gives an empty answer and Right is needed to allow it.
TEST_F(NameEntryTest, FileNamesByMode) {
  const Case cases[] = {
      {"extension added", "SAG", kAnyFile, "demo{Enter}", "demo.SAG"},
      {"a dot keeps the name", "KBS", kAnyFile, "demo.x{Enter}", "demo.x"},
      {"source not opened", "SAG", kExistingFile, "missing{Enter}", std::nullopt, "M30"},
      {"source contents not looked at", "SAG", kExistingFile, "notes{Enter}", "notes.SAG"},
      {"compiled file", "KBS", kExistingFile, "good{Enter}", "good.KBS"},
      {"values file as compiled", "KBS", kExistingFile, "vals.val{Enter}", std::nullopt, "M38"},
      {"values file", "VAL", kExistingFile, "vals{Enter}", "vals.VAL"},
      {"compiled file as values", "VAL", kExistingFile, "good.kbs{Enter}", std::nullopt, "M38"},
      {"too short: left to the loader", "KBS", kExistingFile, "short{Enter}", "short.KBS"},
      {"new file", "KBS", kNewFile, "fresh{Enter}", "fresh.KBS"},
      {"existing, overwrite refused", "KBS", kNewFile, "good{Enter}{Enter}", ""},
      {"existing, overwrite allowed", "KBS", kNewFile, "good{Enter}{Right}{Enter}", "good.KBS"},
      {"free text", "", 0, "dir /w{Enter}", "dir /w"},
  };
  for (const Case& c : cases) {
    Fresh();
    // The names on disk are in capitals while the keys are in small letters, so the cases also
    // cover finding a file whatever its case. The answer keeps the typed letters: notes gives
    // notes.SAG.
    Write("NOTES.SAG", "anything");
    Write("GOOD.KBS", Signature(12345678) + "1.02");
    Write("VALS.VAL", Signature(12345679));
    // Two bytes cannot hold the four-byte signature, so there is nothing to compare and the entry
    // accepts the name.
    Write("SHORT.KBS", "Na");
    EXPECT_EQ(Ask(c.kind, c.mode, c.keys), c.result) << c.what;
    if (!c.result) {
      EXPECT_EQ(h().Row(25), c.message_line) << c.what;
    } else if (c.mode == kExistingFile) {
      // Looking into a file during the check must not leave an error pending after the name has
      // been accepted.
      EXPECT_EQ(p().shell.pending_error, 0) << c.what;
    }
  }
}

TEST_F(NameEntryTest, HintsPerKind) {
  const struct {
    std::string_view kind;
    bool objects;
    const char* hint;
  } cases[] = {
      {"*", true, "M68"},    {"*", false, ""}, {"#", false, "M70"},
      {"SAG", false, "M69"}, {"", false, ""},
  };
  for (const auto& c : cases) {
    Fresh();
    if (c.objects) AddObjects();
    // No Enter is sent, so the entry is still waiting and its hint is still on row 25. The object
    // hint depends on there being objects to list.
    EXPECT_EQ(Ask(c.kind, kAnyName, "ab"), std::nullopt);
    EXPECT_EQ(h().Row(25), c.hint) << c.kind;
  }
}

TEST_F(NameEntryTest, LayoutAndWhatItLeavesBehind) {
  Program& prog = p();
  SelectRegion(prog, kWorkArea);
  EXPECT_EQ(Ask("SAG", kAnyFile, "x", "  old  "), std::nullopt);
  // Title in normal colours, the field after one blank in plain colours;
  // the typed letter replaced the trimmed default.
  EXPECT_EQ(h().Row(24), "M96 x");
  EXPECT_EQ(h().Attr(24, 1), MakeAttr(2, 0));
  EXPECT_EQ(h().Attr(24, 5), MakeAttr(7, 0));
  // The title takes columns 1 to 3 and a blank column 4, so the field starts at column 5 and the
  // cursor stands at 6 after one letter.
  EXPECT_EQ(h().console().CursorCol(), 6);

  Fresh();
  // Fresh has replaced the harness, so prog now refers to a destroyed program and p() has to be
  // called again.
  SelectRegion(p(), kWorkArea);
  EXPECT_EQ(Ask("SAG", kAnyFile, "{Enter}", "old"), "old.SAG");
  EXPECT_EQ(h().Row(24), "");
  EXPECT_EQ(h().Row(25), "");
  // The entry works on other rows but must hand back the region that was selected before it.
  EXPECT_EQ(p().screen.current, kWorkArea);
}

TEST_F(NameEntryTest, RefusedAnswerStaysForEditing) {
  // The message waits for a key, which then goes to the field: an editing
  // key works on the refused text.
  AddObjects();
  EXPECT_EQ(Ask("*", kExistingObject, "gate{Enter}"), std::nullopt);
  EXPECT_EQ(h().Row(24), "M96 gate");
  EXPECT_EQ(h().Row(25), "M26");
  Fresh();
  AddObjects();
  // Backspace turns the refused gatx into gat, and Home with three Del empties the field before
  // pump is typed. If the key that ends the message were swallowed, one letter would be left over.
  EXPECT_EQ(Ask("*", kExistingObject, "gatx{Enter}{Backspace}{Home}{Del}{Del}{Del}pump{Enter}"),
            "pump");
  Fresh();
  AddObjects();
  EXPECT_EQ(Ask("*", kExistingObject, "valv{Enter}{End}e{Enter}"), "valve");
}

// A refused file name that its extension makes longer than the field is
// shown cut at the field's room: the cursor waits for the next key on the
// screen, not past column 80 (found by fuzzing).
TEST_F(NameEntryTest, RefusedLongFileNameKeepsTheCursorOnTheScreen) {
  const std::string name(76, '9');
  EXPECT_EQ(Ask("SAG", kExistingFile, (name + "{Enter}").c_str()), std::nullopt);
  EXPECT_LE(p().console().CursorCol(), kScreenCols);
  // Title and blank fill four columns and 75 characters reach column 79, which leaves column 80
  // for the cursor.
  EXPECT_EQ(h().Row(24), "M96 " + name.substr(0, 75));
}

TEST_F(NameEntryTest, DownOpensTheObjectListAndEnterAccepts) {
  // The list is in name order (alarm, pump, valve), so one Right reaches pump. In the second case
  // pump is highlighted when g arrives, yet only g ends up in the field.
  const ListCase cases[] = {
      {"Down, then Enter on the entry picked", kExistingObject, "{Down}{Right}{Enter}", "pump"},
      {"a letter closes the list and starts the field", kAnyName, "{F4}{Right}g{Enter}", "g"},
      {"Esc in the list ends the whole entry", kAnyName, "{Down}{Esc}", ""},
  };
  ExpectListCases(cases);
}

TEST_F(NameEntryTest, PickModeOpensTheListAtOnce) {
  // No Down or F4 comes first: the same Right keys would only move the cursor in the field if the
  // list were not already open.
  const ListCase cases[] = {
      {"Enter on the entry picked", kPickObject, "{Right}{Right}{Enter}", "valve"},
      {"Esc ends the entry", kPickObject, "{Esc}", ""},
  };
  ExpectListCases(cases);
}

TEST_F(NameEntryTest, NothingToListLeavesTheFieldAlone) {
  // No objects, no files, a number, free text: Down and F4 change nothing
  // and the entry goes on with the field (it must not reopen for ever).
  const struct {
    std::string_view kind;
    const char* keys;
    const char* result;
  } cases[] = {
      {"*", "ab{Down}{F4}{End}c{Enter}", "abc"},
      {"SAG", "ab{Down}{F4}{End}c{Enter}", "abc.SAG"},
      {"#", "1{Down}{F4}{End}2{Enter}", "12"},
      {"", "ab{Down}{F4}{End}c{Enter}", "abc"},
  };
  for (const auto& c : cases) {
    Fresh();
    Write("NOEXT", "x");  // what a list of "*." would show
    EXPECT_EQ(Ask(c.kind, 0, c.keys), c.result) << c.kind;
    // All keys being used up shows that Enter ended the entry, with no earlier key doing so.
    EXPECT_EQ(h().backend().KeysLeft(), false) << c.kind;
  }
}

TEST_F(NameEntryTest, F4InTheLineEditorTypesThePickedName) {
  AddObjects();
  SelectRegion(p(), kWorkArea);
  LocateInRegion(p(), 3, 1);
  std::string text = "go ";
  // Cursor positions count from 1, so 4 is just past the three characters of "go ".
  int cursor = 4;
  h().Keys("{F4}{Right}{Enter}x{Enter}");
  ASSERT_TRUE(h().Run([&] { EditLine(p(), text, cursor, kEditCommand); }));
  // The pick arrives without the blanks that pad a list entry, otherwise x would not follow pump
  // directly.
  EXPECT_EQ(text, "go pumpx");
  EXPECT_EQ(h().Row(4), "go pumpx");
  EXPECT_EQ(h().Row(24), "");
  // Without objects F4 does nothing.
  Fresh();
  text = "go";
  cursor = 3;
  h().Keys("{F4}{Enter}");
  ASSERT_TRUE(h().Run([&] { EditLine(p(), text, cursor, kEditCommand); }));
  EXPECT_EQ(text, "go");
}

TEST_F(NameEntryTest, PickedFileAccepted) {
  Write("ONE.KBS", Signature(12345678));
  // The list goes by extension alone and the signature is looked at only on choosing. A picked
  // name thus passes through the same check as a typed one.
  Write("TWO.KBS", Signature(12345679));  // listed, refused when chosen
  EXPECT_EQ(Ask("KBS", kExistingFile, "{Down}{Enter}"), "ONE.KBS");
  Fresh();
  Write("ONE.KBS", Signature(12345678));
  Write("TWO.KBS", Signature(12345679));
  EXPECT_EQ(Ask("KBS", kExistingFile, "{Down}{Right}{Enter}"), std::nullopt);
  EXPECT_EQ(h().Row(25), "M38");
}

// AddExtension leaves a name alone once it has a dot, even a final one. ChangeExtension cuts at
// the first dot of the file's own name, so a.b.c becomes a.VAL.
TEST(Extensions, AddAndChange) {
  EXPECT_EQ(AddExtension("demo", "KBS"), "demo.KBS");
  EXPECT_EQ(AddExtension("demo.sag", "KBS"), "demo.sag");
  EXPECT_EQ(AddExtension("a.", "KBS"), "a.");
  EXPECT_EQ(ChangeExtension("demo", "SAG"), "demo.SAG");
  EXPECT_EQ(ChangeExtension("DIR\\DEMO.KBS", "SAG"), "DIR\\DEMO.SAG");
  EXPECT_EQ(ChangeExtension("a.b.c", "VAL"), "a.VAL");
  EXPECT_EQ(ChangeExtension("a.", "VAL"), "a.VAL");
  // Only the file's own name has an extension.
  EXPECT_EQ(AddExtension("./demo", "KBS"), "./demo.KBS");
  EXPECT_EQ(AddExtension("sub.dir/x", "KBS"), "sub.dir/x.KBS");
  EXPECT_EQ(AddExtension("C:.\\x", "KBS"), "C:.\\x.KBS");
  EXPECT_EQ(ChangeExtension("../kb/plant.kbs", "VAL"), "../kb/plant.VAL");
  EXPECT_EQ(ChangeExtension("sub.dir/x", "SAG"), "sub.dir/x.SAG");
}

// The list picker itself.
class ListPickerTest : public NameEntryTest {
 protected:
  // Objects o1 .. on (names sort as written: o01, o02, ...).
  void AddNumberedObjects(int n) {
    for (int i = 1; i <= n; ++i) {
      char name[16];
      // Two digits with a leading zero keep name order equal to number order up to 99; without it
      // o10 would sort before o2.
      std::snprintf(name, sizeof name, "o%02d", i);
      ReferenceObject(p(), name);
    }
  }
  void AddFiles(int n) {
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%03d.SAG", i);
      Write(name, "");
    }
  }
  // Runs the picker; nullopt while it still waits (the screen then shows it).
  std::optional<std::string> Pick(std::string_view kind, const char* keys) {
    h().Keys(keys);
    // This value survives when the picker returns without opening, which is how the test for empty
    // lists recognises that case.
    std::string answer = "typed";
    // The 5 is the field's column on row 24, right after a three-letter title and a blank.
    if (!h().Run([&] { ListPicker(p(), answer, 5, kind); })) return std::nullopt;
    return answer;
  }
  uint8_t Inverse() const { return MakeAttr(0, 2); }
  uint8_t Normal() const { return MakeAttr(2, 0); }
};

TEST_F(ListPickerTest, NineObjectsInThreeRows) {
  AddNumberedObjects(9);
  EXPECT_EQ(Pick("*", ""), std::nullopt);
  // Four entries to a row, 20 columns apart, give columns 1, 21, 41 and 61, with the first grid
  // row on screen row 2.
  EXPECT_EQ(h().Row(2), "o01                 o02                 o03                 o04");
  EXPECT_EQ(h().Row(3), "o05                 o06                 o07                 o08");
  EXPECT_EQ(h().Row(4), "o09");
  EXPECT_EQ(h().Row(5), "");
  EXPECT_EQ(h().Attr(2, 1), Inverse());
  EXPECT_EQ(h().Attr(2, 4), Normal());  // only the name is highlighted
  EXPECT_EQ(h().Attr(2, 21), Normal());
  // The field shows the current entry.
  EXPECT_EQ(h().Row(24), "    o01");
  EXPECT_EQ(h().Row(25), "");

  // Moves that would leave the list stay put: from o03 two Downs reach o07 and stop, as there is
  // no o11. PgDn and PgUp go to the last or first entry instead. F2 and Ins are ignored, while a
  // letter closes the list with the current entry as the answer.
  const struct {
    const char* keys;
    const char* answer;
  } moves[] = {
      {"{Down}{Down}{Down}{Enter}", "o09"},
      {"{Right}{Right}{Down}{Down}{Enter}", "o07"},
      {"{Down}{Down}{Up}{Enter}", "o05"},
      {"{Up}{Left}{Enter}", "o01"},
      {"{End}{Right}{Enter}", "o09"},
      {"{End}{Home}{Enter}", "o01"},
      {"{Ctrl-D}{Ctrl-X}{Ctrl-S}{Enter}", "o05"},
      {"{Ctrl-X}{Ctrl-E}{Enter}", "o01"},
      {"{PgDn}{Enter}", "o09"},
      {"{End}{PgUp}{Enter}", "o01"},
      {"{Right}{F2}{Ins}{Enter}", "o02"},
      {"{Right}{Esc}", ""},
      {"{Right}{Right}x", "o03"},
  };
  for (const auto& m : moves) {
    Fresh();
    AddNumberedObjects(9);
    const std::optional<std::string> got = Pick("*", m.keys);
    ASSERT_TRUE(got.has_value()) << m.keys;
    // Entries are padded with blanks, so the name ends at the first one. For the empty answer
    // after Esc, find gives npos and substr(0, npos) is still empty.
    EXPECT_EQ(got->substr(0, got->find(' ')), m.answer) << m.keys;
    if (!got->empty()) {
      EXPECT_EQ(got->size(), 32u) << m.keys;  // a whole pick-list entry
    }
  }
}

TEST_F(ListPickerTest, LetterIsTheLastKey) {
  AddNumberedObjects(2);
  // The picker returns the current entry even when a letter closes it. The caller has to look at
  // last_key to tell this from Enter and to pass the letter on to the field.
  EXPECT_EQ(Pick("*", "{Right}q"), "o02" + std::string(29, ' '));
  EXPECT_EQ(p().keys.last_key, "q");
}

TEST_F(ListPickerTest, ScreenComesBackAndTheFieldIsCleared) {
  AddNumberedObjects(5);
  PrintText(p(), "work text", 1);
  SelectRegion(p(), kInputLine);
  p().console().Print("M96 typed");
  ShowMessage(p(), 150, "");
  const std::string before = h().Screen();
  EXPECT_EQ(Pick("*", "{Enter}"), "o01" + std::string(29, ' '));
  std::string want = before;
  // Row 24 from the field column on is blank again.
  const size_t row24 = 23 * 81;
  // A screen row is 80 characters and a line end, hence 81 for each of the 23 rows above. Offset 4
  // is column 5, and 76 blanks run from there to column 80, so the title M96 stays while "typed"
  // goes.
  want.replace(row24 + 4, 76, std::string(76, ' '));
  EXPECT_EQ(h().Screen(), want);
  EXPECT_EQ(h().Row(25), "M150");
  EXPECT_EQ(p().screen.current, kInputLine);
}

TEST_F(ListPickerTest, DescriptionOnTheMessageLine) {
  for (const char* keys : {"", "{Right}"}) {
    Fresh();
    AddNumberedObjects(2);
    Kb& kb = p().kb;
    const int o1 = FindObject(kb, "o01");
    // Builds by hand the cells of an explanation for o1: its head, a description text and the end
    // mark. The object's description field then holds 2, the index of the DESCRIPTION cell.
    kb.cells[1] = {0, EXPLANATION, static_cast<int16_t>(o1)};
    kb.cells[2] = {2, DESCRIPTION, static_cast<int16_t>(AllocateText(p(), "first one", ""))};
    kb.cells[3] = {0, END, 0};
    kb.cell_count = 3;
    kb.objects[static_cast<size_t>(o1)].description = 2;
    EXPECT_EQ(Pick("*", keys), std::nullopt);
    // Moving on to an object without one empties the line again.
    EXPECT_EQ(h().Row(25), *keys ? "" : "  DESCRIPTION first one") << keys;
  }
}

TEST_F(ListPickerTest, FilesShowTheHintAndAtMostAHundred) {
  AddFiles(105);
  Write("OTHER.KBS", "");
  EXPECT_EQ(FillFileList(p(), "SAG"), 100);
  // The list counts from 1, so entry 100 is F099. It has to be read before the next FillFileList
  // call, which fills the same list again.
  EXPECT_EQ(TrimField(p().kb.pick_list[100]), "F099.SAG");
  EXPECT_EQ(FillFileList(p(), "KBS"), 1);
  EXPECT_EQ(FillFileList(p(), "VAL"), 0);

  Fresh();
  AddFiles(105);
  EXPECT_EQ(Pick("SAG", ""), std::nullopt);
  EXPECT_EQ(h().Row(25), "M67");
  EXPECT_EQ(h().Row(2).substr(0, 28), "F000.SAG            F001.SAG");
  // Rows 2 to 23 show 22 grid rows; the last of them starts at 21 * 4 = 84.
  EXPECT_EQ(h().Row(23).substr(0, 8), "F084.SAG");
  EXPECT_EQ(h().Attr(2, 1), Inverse());
}

TEST_F(ListPickerTest, ScrollingKeepsTheCurrentEntryInView) {
  // 100 files: 25 grid rows in a window of 22, so the last first row is 4.
  const struct {
    // For End, entry 100 lies in the 25th grid row; with 22 in view the top one is the 4th, whose
    // first file is F012. The 21 Downs just reach row 23 without scrolling, and the 22nd moves the
    // view by one row to F004. Stepping Right from column 61 or Left from column 1 goes on to the
    // neighbouring row and scrolls in the same way.
    const char* keys;
    const char* top_row;  // first entry on row 2
    int row, col;         // where the highlight is
  } cases[] = {
      {"{End}", "F012.SAG", 23, 61},
      {"{End}{PgUp}", "F000.SAG", 4, 61},  // entry 100 - 88 = 12
      {"{End}{Home}", "F000.SAG", 2, 1},
      {"{PgDn}", "F012.SAG", 21, 1},  // entry 89; the view stops at the last first row
      {"{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}"
       "{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}",
       "F000.SAG", 23, 1},
      {"{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}"
       "{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}",
       "F004.SAG", 23, 1},
      {"{End}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}"
       "{Up}{Up}",
       "F008.SAG", 2, 61},
      {"{Left}{Up}", "F000.SAG", 2, 1},
      // Right from the last column of the bottom row, Left from the first
      // column of the top row.
      {"{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}"
       "{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Right}{Right}{Right}{Right}",
       "F004.SAG", 23, 1},
      {"{End}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}"
       "{Up}{Left}{Left}{Left}{Left}",
       "F008.SAG", 2, 61},
  };
  for (const auto& c : cases) {
    Fresh();
    AddFiles(100);
    EXPECT_EQ(Pick("SAG", c.keys), std::nullopt);
    EXPECT_EQ(h().Row(2).substr(0, 8), c.top_row) << c.keys;
    EXPECT_EQ(h().Attr(c.row, c.col), Inverse()) << c.keys;
  }
}

TEST_F(ListPickerTest, EmptyListNeverOpens) {
  const std::string before = h().Screen();
  // A picker that opened would wait for a key, find none and give nullopt, so "typed" proves it
  // returned at once with the answer untouched.
  EXPECT_EQ(Pick("*", ""), "typed");
  EXPECT_EQ(Pick("SAG", ""), "typed");
  EXPECT_EQ(Pick("#", ""), "typed");
  EXPECT_EQ(h().Screen(), before);
  EXPECT_EQ(h().backend().KeysRead(), 0);
}

}  // namespace
}  // namespace sag
