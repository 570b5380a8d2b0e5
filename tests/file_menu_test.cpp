#include "app/file_menu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "english_tables.h"
#include "harness.h"
#include "kb/compiled_file.h"
#include "kb/objects.h"
#include "kb/source_file.h"
#include "kb/tables.h"
#include "platform/backend.h"

namespace sag {
namespace {

namespace fs = std::filesystem;
using test::Crlf;
using test::Harness;

const std::string kGoodSource = Crlf({"DEFINE alarm", "  pump", "QUESTION pump", "  ASK ONE On?"});
// Message 15 on line 3, the faulty line (the header on line 4 ends the item).
const std::string kBadSource = Crlf({"DEFINE a", "VALUE 1", "END IF", "DEFINE b", "c"});

class FileMenuTest : public test::KbProgramTest {
 protected:
  FileMenuTest() : KbProgramTest("menu") {}
  void SetUp() override {
    KbProgramTest::SetUp();
    Program& p = h_->program();
    // Entries with hot keys of their own: R W L A N C Q S; the prompts C D S.
    const char* entries[] = {"Read source,", "Write source,", "Load,", "Add source,",
                             "New,",         "Command,",      "Quit,", "Save,"};
    for (int i = 0; i < 8; ++i) test::SetMessage(p, 193 + i, entries[i]);
    test::SetMessage(p, 244, "No,");
    test::SetMessage(p, 245, "Yes,");
    test::SetMessage(p, 246, "Cancel,");
    test::SetMessage(p, 247, "Drop changes,");
    test::SetMessage(p, 248, "Save first,");
    test::SetMessage(p, 101, "Line");
    test::SetMessage(p, 159, "Read without errors");
    test::SetMessage(p, 160, "Errors:**");
  }
  void Write(const std::string& name, const std::string& bytes) const {
    test::WriteFile(dir_ + "/" + name, bytes);
  }
  std::string Content(const std::string& name) const { return test::ReadFile(dir_ + "/" + name); }
  bool Exists(const std::string& name) const { return fs::exists(dir_ + "/" + name); }

  // Runs the menu on the keys; false when they ran out first.
  bool Menu(const std::string& keys) {
    h().Keys(keys);
    return h().Run([&] { FileMenu(p()); });
  }
  // The exit status of a quit; nullopt when the menu returned. A key is
  // left over after the keys, so that a quit tells itself apart from the
  // keys running out.
  std::optional<int> Quit(const std::string& keys) {
    h().Keys(keys + "z");
    try {
      FileMenu(p());
    } catch (const ProgramExit& e) {
      EXPECT_TRUE(h().backend().KeysLeft()) << "keys ran out: " << keys;
      return e.status;
    }
    return std::nullopt;
  }
  // A row of the work area, or one that ends with `row`.
  bool WorkAreaShows(const std::string& row, bool as_end = false) const {
    for (int r = 2; r <= 23; ++r) {
      const std::string got = h_->Row(r);
      if (got == row) return true;
      if (as_end && got.size() > row.size() && got.substr(got.size() - row.size()) == row)
        return true;
    }
    return false;
  }

  // A knowledge base with unsaved changes.
  void Changed() {
    ASSERT_TRUE(Menu("Rgood{Enter}"));
    ASSERT_GT(kb().object_count, 0);
    ASSERT_EQ(kb().modified, -1);
  }
};

TEST_F(FileMenuTest, ReadSourceWithErrorsListsThemAndLeavesNothing) {
  Write("BAD.SAG", kBadSource);
  kb().kb_file = "OLD.KBS";
  ASSERT_TRUE(Menu("Rbad{Enter}"));
  EXPECT_EQ(p().keys.help_context, 27);
  EXPECT_TRUE(WorkAreaShows("DEFINE a"));  // the lines are echoed
  EXPECT_TRUE(WorkAreaShows("Line 3 : M1: M15"));
  EXPECT_TRUE(WorkAreaShows(": Errors: 1", true));
  EXPECT_EQ(kb().object_count, 0);
  EXPECT_EQ(kb().cell_count, 0);
  EXPECT_EQ(kb().kb_file, "");
  EXPECT_EQ(kb().source_file, "");
}

TEST_F(FileMenuTest, ReadSourceThenSaveUnderTheOfferedName) {
  Write("GOOD.SAG", kGoodSource);
  kb().kb_file = "OLD.KBS";
  ASSERT_TRUE(Menu("Rgood{Enter}"));
  EXPECT_TRUE(WorkAreaShows("Read without errors"));
  EXPECT_EQ(kb().source_file, "GOOD.SAG");
  EXPECT_EQ(kb().kb_file, "");  // not the compiled file of what was there before
  EXPECT_NE(FindObject(kb(), "pump"), 0);

  // The save offers the source's name with the compiled extension.
  EXPECT_FALSE(Menu("S"));
  EXPECT_EQ(h().Row(24), "M100 GOOD.KBS");
}

TEST_F(FileMenuTest, SaveWritesTheOfferedNameAndLoadReadsItBack) {
  Write("GOOD.SAG", kGoodSource);
  ASSERT_TRUE(Menu("Rgood{Enter}"));
  ASSERT_TRUE(Menu("S{Enter}"));
  EXPECT_EQ(p().keys.help_context, 34);
  ASSERT_TRUE(Exists("GOOD.KBS"));
  EXPECT_EQ(Content("GOOD.KBS").substr(0, 8), std::string("\x4e\x61\xbc\x00"
                                                          "1.02",
                                                          8));
  EXPECT_EQ(kb().kb_file, "GOOD.KBS");
  EXPECT_EQ(kb().modified, 0);
  const std::string saved = KnowledgeBaseBytes(p());

  // New needs no prompt now: nothing is unsaved.
  ASSERT_TRUE(Menu("N"));
  EXPECT_EQ(kb().object_count, 0);
  EXPECT_EQ(kb().kb_file, "");

  // Load: the name without "." gets ".KBS".
  ASSERT_TRUE(Menu("Lgood{Enter}"));
  EXPECT_EQ(KnowledgeBaseBytes(p()), saved);
  EXPECT_EQ(kb().kb_file, "GOOD.KBS");
}

TEST_F(FileMenuTest, LoadRefusesAValuesFileAndAsksAgain) {
  std::string values;
  values += std::string("\x4f\x61\xbc\x00", 4);
  Write("RUN.VAL", values);
  EXPECT_FALSE(Menu("Lrun.val{Enter}"));  // still asking
  EXPECT_EQ(h().Row(24), "M98 run.val");
  EXPECT_EQ(h().Row(25), "M38");
}

TEST_F(FileMenuTest, UnsavedChangesPromptEachWay) {
  const struct {
    const char* what;
    const char* keys;  // after "N" (new) from the menu
    bool cleared;
    bool saved;
  } cases[] = {
      {"cancel", "C", false, false},
      {"Esc", "{Esc}", false, false},
      {"drop the changes", "D", true, false},
      {"save first", "SNEW.KBS{Enter}", true, true},
      // A save that did not happen must not lose the changes.
      {"save first, then no name", "S{Esc}", false, false},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    Write("GOOD.SAG", kGoodSource);
    Changed();
    const std::string before = KnowledgeBaseBytes(p());
    const std::string keys = std::string("N") + c.keys;
    ASSERT_TRUE(Menu(keys)) << c.what;
    EXPECT_EQ(kb().object_count == 0, c.cleared) << c.what;
    if (!c.cleared) {
      EXPECT_EQ(KnowledgeBaseBytes(p()), before) << c.what;
      EXPECT_EQ(kb().modified, -1) << c.what;
    }
    EXPECT_EQ(Exists("NEW.KBS"), c.saved) << c.what;
    if (c.saved) {
      EXPECT_EQ(Content("NEW.KBS"), before) << c.what;
    }
  }
}

TEST_F(FileMenuTest, PromptGuardsLoadAndAddSourceToo) {
  Write("GOOD.SAG", kGoodSource);
  Write("MORE.SAG", Crlf({"QUESTION valve", "  ASK ONE Open?"}));
  Changed();
  WriteKnowledgeBaseFile(p(), "other.kbs");
  kb().modified = -1;
  const int objects = kb().object_count;
  // Cancelled: nothing read, nothing loaded.
  ASSERT_TRUE(Menu("Amore{Enter}C"));
  EXPECT_EQ(FindObject(kb(), "valve"), 0);
  ASSERT_TRUE(Menu("Lother{Enter}C"));
  EXPECT_EQ(kb().modified, -1);
  // Go on: add source reads into what is there.
  ASSERT_TRUE(Menu("Amore{Enter}D"));
  EXPECT_NE(FindObject(kb(), "valve"), 0);
  EXPECT_NE(FindObject(kb(), "alarm"), 0);
  EXPECT_GT(kb().object_count, objects);
}

TEST_F(FileMenuTest, NoObjectsNoPrompt) {
  kb().modified = -1;
  EXPECT_EQ(UnsavedChangesPrompt(p()), 0);
  EXPECT_EQ(h().backend().KeysRead(), 0);
  // Objects but nothing changed: no prompt either.
  Write("GOOD.SAG", kGoodSource);
  Changed();
  kb().modified = 0;
  const int read = h().backend().KeysRead();
  EXPECT_EQ(UnsavedChangesPrompt(p()), 0);
  EXPECT_EQ(h().backend().KeysRead(), read);
}

TEST_F(FileMenuTest, QuitEndsWithStatusZeroUnlessCancelled) {
  EXPECT_EQ(Quit("Q"), 0);
  Write("GOOD.SAG", kGoodSource);
  Changed();
  EXPECT_EQ(Quit("QC"), std::nullopt);
  EXPECT_EQ(Quit("Q{Esc}"), std::nullopt);
  EXPECT_EQ(Quit("QD"), 0);
}

TEST_F(FileMenuTest, WriteSourceOffersTheCompiledFilesName) {
  Write("GOOD.SAG", kGoodSource);
  Changed();
  WriteKnowledgeBaseFile(p(), "kb.kbs");
  ASSERT_TRUE(Menu("W{Enter}"));
  EXPECT_EQ(Content("KB.SAG"), SourceText(p()));
  EXPECT_EQ(kb().kb_file, "KB.KBS");
  // An existing file is replaced only with consent.
  Write("KB.SAG", "keep");
  ASSERT_TRUE(Menu("W{Enter}N"));
  EXPECT_EQ(Content("KB.SAG"), "keep");
  ASSERT_TRUE(Menu("W{Enter}Y"));
  EXPECT_EQ(Content("KB.SAG"), SourceText(p()));
}

TEST_F(FileMenuTest, EscDoesNothingAndTheTopMenuOpensIt) {
  Write("GOOD.SAG", kGoodSource);
  Changed();
  const std::string before = KnowledgeBaseBytes(p());
  ASSERT_TRUE(Menu("{Esc}"));
  EXPECT_EQ(KnowledgeBaseBytes(p()), before);
  EXPECT_EQ(p().keys.help_context, 26);

  p().keys.help_context = 0;
  h().Keys("{Right}{Right}{Enter}Q");
  std::optional<int> status;
  try {
    TopMenu(p());
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  // Changes are unsaved, so quitting asks: the keys ran out at the prompt.
  EXPECT_TRUE(status.has_value());
  EXPECT_EQ(p().keys.help_context, 33);
  EXPECT_EQ(h().Row(24), "Cancel  Drop changes  Save first");
}

}  // namespace
}  // namespace sag

namespace sag {
namespace {

// Nothing in memory is lost to a file that fails: an addition whose item
// fails, a compiled file the loader refuses.
TEST_F(FileMenuTest, FailedAddOrLoadKeepsWhatWasThere) {
  test::SetMessage(p(), 299, "Kept:**");
  Write("GOOD.SAG", kGoodSource);
  Write("BAD.SAG", kBadSource);
  Write("JUNK.KBS", std::string("\x4e\x61\xbc\x00" "1.02", 8) + "\x01");  // cut in the counts
  Changed();
  const std::string before = KnowledgeBaseBytes(p());
  struct Case {
    const char* what;
    const char* keys;
    const char* message;  // on the message line, or listed in the work area
  } cases[] = {
      {"add a source with a fault", "Abad{Enter}D", "Line 3 : M1: M15"},
      {"load a file cut short", "Ljunk{Enter}D", "M28"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kb().work_mode = kIdle;  // as the main loop leaves it
    ASSERT_TRUE(Menu(c.keys));
    EXPECT_TRUE(WorkAreaShows(c.message) || h().Row(25) == c.message) << h().Screen();
    EXPECT_EQ(KnowledgeBaseBytes(p()), before);
    EXPECT_EQ(kb().source_file, "GOOD.SAG");
    EXPECT_EQ(kb().kb_file, "");
    EXPECT_EQ(kb().modified, -1);
  }
}

TEST_F(FileMenuTest, SavesSayTheFileWasWritten) {
  test::SetMessage(p(), 300, "Written: **");
  Write("GOOD.SAG", kGoodSource);
  Changed();
  kb().work_mode = kIdle;  // as the main loop leaves it
  ASSERT_TRUE(Menu("S{Enter}"));
  EXPECT_TRUE(WorkAreaShows("Written: GOOD.KBS")) << h().Screen();
  ASSERT_TRUE(Menu("Wwritten.sag{Enter}"));
  EXPECT_TRUE(WorkAreaShows("Written: WRITTEN.SAG"));
  // The file keeps the letter case it was given.
  EXPECT_TRUE(Exists("written.sag"));
  EXPECT_FALSE(Exists("WRITTEN.SAG"));
  EXPECT_EQ(Content("written.sag"), SourceText(p()));
}

}  // namespace
}  // namespace sag
