#include "kb/listings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "editor/editor_menu.h"
#include "english_tables.h"
#include "harness.h"
#include "kb/objects.h"
#include "kb/source_file.h"
#include "kb/tables.h"
#include "ui/message_tables.h"

namespace sag {
namespace {

namespace fs = std::filesystem;
using test::Harness;
using Lines = std::vector<std::string>;

// Listings reached the way the user reaches them: editor menu entry View
// (screen) or Print (screen and printer), then the kind of listing.
class ListingsTest : public test::KbProgramTest {
 protected:
  ListingsTest() : KbProgramTest("listings") {}
  void SetUp() override {
    KbProgramTest::SetUp();
    test::LoadEditorMenuTexts(p());
  }

  void Load(const Lines& source) { test::LoadSourceLines(h(), dir_, source); }

  bool Menu(const std::string& keys) {
    h().Keys(keys);
    return h().Run([&] { EditorMenu(p()); });
  }

  // Work-area rows up to the last non-empty one.
  Lines Shown() {
    Lines rows;
    for (int r = 2; r <= 23; ++r) rows.push_back(h().Row(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  std::string Printed() const { return test::ReadFile(dir_ + "/SAGRINO.PRN"); }
};

// zeta is stored first, alpha comes first in name order.
const Lines kTwoObjects = {"DEFINE zeta",     "  VALUE 1",         "QUESTION zeta",
                           "  ASK ONE Zeta?", "EXPLANATION alpha", "  TEXT about alpha",
                           "DISPLAY zeta",    "  TEXT zeta shown"};

TEST_F(ListingsTest, EachKindInItsOrder) {
  struct Case {
    const char* key;
    Lines shown;
  };
  const Case cases[] = {
      {"D", {"DEFINE zeta", "  VALUE 1", ""}},
      {"Q", {"QUESTION zeta", "  ASK ONE Zeta?", ""}},
      {"V", {"DISPLAY zeta", "  TEXT zeta shown", ""}},
      {"E", {"EXPLANATION alpha", "  TEXT about alpha", ""}},
      {"A",
       {"DEFINE zeta", "  VALUE 1", "", "QUESTION zeta", "  ASK ONE Zeta?", "", "EXPLANATION alpha",
        "  TEXT about alpha", "", "DISPLAY zeta", "  TEXT zeta shown", ""}},
      {"O",
       {"EXPLANATION alpha", "  TEXT about alpha", "", "DEFINE zeta", "  VALUE 1", "",
        "QUESTION zeta", "  ASK ONE Zeta?", "", "DISPLAY zeta", "  TEXT zeta shown", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SetUp();
    Load(kTwoObjects);
    ASSERT_TRUE(Menu(std::string("V") + c.key + "{Esc}"));
    Lines expected = c.shown;
    expected.pop_back();  // the empty line after the last item shows as nothing
    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(Printed(), "");
    TearDown();
  }
  SetUp();
}

TEST_F(ListingsTest, OneItemInStorageOrderIsListedOnce) {
  Load({"DEFINE a", "  VALUE 2"});
  ASSERT_TRUE(Menu("VA{Esc}"));
  EXPECT_EQ(Shown(), (Lines{"DEFINE a", "  VALUE 2"}));
}

TEST_F(ListingsTest, EmptyKnowledgeBaseOffersNoListing) {
  // The listings menu does not open, so "A" chooses nothing there: it is an
  // editor menu key without an entry, and Esc then leaves.
  ASSERT_TRUE(Menu("VA{Esc}"));
  EXPECT_EQ(Shown(), Lines{});
}

// Ten definitions of two lines each: the page pause comes at the 22nd line,
// the first line of the eighth item.
Lines TenDefinitions() {
  Lines source;
  for (int i = 1; i <= 10; ++i) {
    source.push_back("DEFINE o" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    source.push_back("  VALUE " + std::to_string(i));
  }
  return source;
}

TEST_F(ListingsTest, EscAtThePagePauseStopsAfterTheItem) {
  struct Case {
    const char* pause_key;
    const char* last_row;
  };
  // Enter advances one line and pauses again at the next.
  const Case cases[] = {{"{Esc}", "  VALUE 8"},
                        {" ", "  VALUE 10"},
                        {"{Enter}{Esc}", "  VALUE 8"},
                        {"{Enter} ", "  VALUE 10"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pause_key);
    SetUp();
    Load(TenDefinitions());
    ASSERT_TRUE(Menu(std::string("VD") + c.pause_key + "{Esc}"));
    const Lines shown = Shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), c.last_row) << h().Screen();
    TearDown();
  }
  SetUp();
}

TEST_F(ListingsTest, PrintEntryEchoesToThePrinterWithoutPauses) {
  Load(TenDefinitions());
  // No pause takes the Esc: it leaves the editor menu.
  ASSERT_TRUE(Menu("PD{Esc}"));
  std::string expected;
  for (int i = 1; i <= 10; ++i)
    expected += "DEFINE o" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\r\n  VALUE " +
                std::to_string(i) + "\r\n\r\n";
  EXPECT_EQ(Printed(), expected);
  EXPECT_EQ(SettingValue(p().msg, 4), " 0");
}

TEST_F(ListingsTest, SettingFourGetsItsOldValueBack) {
  Load(kTwoObjects);
  SetSettingValue(p().msg, 4, " 1");
  // The screen listing does not echo although echo was on.
  ASSERT_TRUE(Menu("VD{Esc}"));
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(SettingValue(p().msg, 4), " 1");
  SetSettingValue(p().msg, 4, " 0");
  ASSERT_TRUE(Menu("PD{Esc}"));
  EXPECT_EQ(Printed(), "DEFINE zeta\r\n  VALUE 1\r\n\r\n");
  EXPECT_EQ(SettingValue(p().msg, 4), " 0");
}

}  // namespace
}  // namespace sag
