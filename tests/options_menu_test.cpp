#include "app/options_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/startup.h"
#include "english_tables.h"
#include "harness.h"
#include "kb/objects.h"
#include "kb/tables.h"
#include "platform/keys.h"
#include "ui/message_tables.h"

namespace sag {
namespace {

using test::Harness;

class OptionsMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = std::make_unique<Harness>();
    Program& p = h_->program();
    p.kb.Allocate(CapacitiesForModel(1));
    LoadEnglishTables(p);
    ClearKnowledgeBase(p);
    p.kb.modified = 0;
    // Every item with a hot key of its own.
    const std::vector<std::string> items = {"Info,the settings",  "Angles,radians or degrees",
                                            "Flag,the flag",      "Decimals,decimals",
                                            "Printer,echo",       "Logic,minmax or product",
                                            "Chaining,propagate", "Numbers,fractions",
                                            "Unknowns,? answers", "View,display mode"};
    for (size_t i = 0; i < items.size(); ++i) Set(175 + static_cast<int>(i), items[i]);
    const std::vector<std::string> choices = {
        "Radians,r", "Degrees,d", "No,flag off", "Yes,flag on",   "No,no echo", "Yes,echo",
        "Product,p", "Minmax,m",  "Retry,r",     "Forward,f",     "No,words",   "Yes,0..1",
        "No,must",   "Yes,may",   "Goal,g",      "Conclusions,c", "Trace,t"};
    for (size_t i = 0; i < choices.size(); ++i) Set(227 + static_cast<int>(i), choices[i]);
    const std::vector<std::string> labels = {
        "Settings and room", "Angles",     "Flag",    "Decimals", "Printer echo",
        "Minmax logic",      "Chaining",   "Numbers", "Unknowns", "Values shown",
        "Objects",           "Code lines", "Texts"};
    for (size_t i = 0; i < labels.size(); ++i) Set(76 + static_cast<int>(i), labels[i]);
    Set(90, "Off");
    Set(91, "On");
    Set(93, "free");
    Set(137, "Decimals (0 to 12)");
    Set(2, "not a number");
    Set(171, "Options,");
  }

  void Set(int n, const std::string& text) { test::SetMessage(p(), n, text); }
  Program& p() { return h_->program(); }
  Harness& h() { return *h_; }
  void Fresh() { SetUp(); }

  // Runs the options menu on `script`; false when the keys ran out inside it.
  bool RunMenu(const std::string& script) {
    h().Keys(script);
    return h().Run([&] { OptionsMenu(p()); });
  }

  // The name highlighted on the menu bar (black on white).
  std::string Highlighted() const {
    std::string name;
    for (int c = 1; c <= kScreenCols; ++c)
      if (h_->Attr(24, c) == 0x70) name += h_->Row(24)[static_cast<size_t>(c - 1)];
    return name;
  }

  std::string Setting(int n) { return SettingValue(p().msg, n); }

 private:
  std::unique_ptr<Harness> h_;
};

struct ChoiceCase {
  const char* hot_key;
  int setting;
  int help_context;
  const char* opens_on;  // the name of the setting's start value
  const char* changed;   // the value after one step to the right
};

// Each row through its hot key: the menu it opens, where that menu opens,
// and the value one Right further on.
TEST_F(OptionsMenuTest, EachSettingItemOpensItsChoiceMenu) {
  const ChoiceCase cases[] = {
      {"A", 1, 12, "Radians", " 1"}, {"F", 2, 13, "Yes", " 0"},         {"P", 4, 15, "No", " 1"},
      {"L", 5, 16, "Minmax", " 0"},  {"C", 6, 17, "Retry", " 1"},       {"N", 7, 18, "No", " 1"},
      {"U", 8, 19, "No", " 1"},      {"V", 9, 20, "Conclusions", " 2"},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.hot_key);
    Fresh();
    EXPECT_FALSE(RunMenu(c.hot_key));
    EXPECT_EQ(p().keys.help_context, c.help_context);
    EXPECT_EQ(Highlighted(), c.opens_on);

    Fresh();
    const std::vector<std::string> before = [&] {
      std::vector<std::string> v;
      for (int n = 1; n <= 9; ++n) v.push_back(Setting(n));
      return v;
    }();
    EXPECT_TRUE(RunMenu(std::string(c.hot_key) + "{Right}{Enter}{Esc}"));
    for (int n = 1; n <= 9; ++n)
      EXPECT_EQ(Setting(n), n == c.setting ? c.changed : before[static_cast<size_t>(n - 1)])
          << "setting " << n;
    EXPECT_EQ(p().kb.modified, -1);
  }
}

TEST_F(OptionsMenuTest, SameValueOrEscChangesNothing) {
  // Radians and Conclusions are the values held already.
  for (const char* script : {"A{Enter}{Esc}", "A{Right}{Esc}{Esc}", "VC{Esc}", "VT{Esc}"}) {
    SCOPED_TRACE(script);
    Fresh();
    if (script[1] == 'T') SetSettingValue(p().msg, 9, " 2");
    std::vector<std::string> before;
    for (int n = 1; n <= 9; ++n) before.push_back(Setting(n));
    EXPECT_TRUE(RunMenu(script));
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(Setting(n), before[static_cast<size_t>(n - 1)]);
    EXPECT_EQ(p().kb.modified, 0);
  }
}

TEST_F(OptionsMenuTest, StoredFormDiffersOnlyInLayoutIsRewritten) {
  // "1" from a file is not the number text " 1": choosing it stores the
  // proper form and counts as a change.
  SetSettingValue(p().msg, 1, "1");
  EXPECT_TRUE(RunMenu("A{Enter}{Esc}"));
  EXPECT_EQ(Setting(1), " 1");
  EXPECT_EQ(p().kb.modified, -1);
}

TEST_F(OptionsMenuTest, DuringAConsultationTheModifiedFlagStays) {
  p().kb.work_mode = kConsulting;
  h().Keys("{Right}{Enter}");
  EXPECT_EQ(SettingChoice(p(), 4, 231, 2, 15), 2);
  EXPECT_EQ(Setting(4), " 1");
  EXPECT_EQ(p().kb.modified, 0);

  p().kb.work_mode = kIdle;
  h().Keys("{Right}{Enter}");
  EXPECT_EQ(SettingChoice(p(), 4, 231, 2, 15), 1);
  EXPECT_EQ(Setting(4), " 0");
  EXPECT_EQ(p().kb.modified, -1);
}

TEST_F(OptionsMenuTest, ReopensOnTheItemChosenLast) {
  struct Case {
    const char* script;
    const char* highlighted;
  };
  const Case cases[] = {
      {"", "Info"},
      {"L{Enter}", "Logic"},           // same value kept
      {"V{Esc}", "View"},              // the choice abandoned
      {"D{Esc}", "Decimals"},          // the number entry abandoned
      {"I", "Info"},                   // after the information screen
      {"{Left}{Enter}{Esc}", "View"},  // chosen with the arrows
      {"U{Esc}{Right}{Right}{Enter}", "Info"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Fresh();
    EXPECT_FALSE(RunMenu(c.script));
    EXPECT_EQ(p().keys.help_context, 7);
    EXPECT_EQ(Highlighted(), c.highlighted);
  }
}

TEST_F(OptionsMenuTest, ValueOutsideTheChoicesWrapsTheHighlight) {
  struct Case {
    int setting;
    const char* value;
    const char* hot_key;
    const char* highlighted;
  };
  const Case cases[] = {
      {9, " 4", "V", "Conclusions"}, {9, " 6", "V", "Goal"},         {1, " 3", "A", "Degrees"},
      {9, " 1.6", "V", "Trace"},     {9, "-1", "V", "Trace"},        {9, " INF", "V", "Goal"},
      {9, " NAN", "V", "Goal"},      {1, " 1D+300", "A", "Radians"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Fresh();
    SetSettingValue(p().msg, c.setting, c.value);
    EXPECT_FALSE(RunMenu(c.hot_key));
    EXPECT_EQ(Highlighted(), c.highlighted);
    EXPECT_TRUE(p().keys.queue.empty());
  }
}

TEST_F(OptionsMenuTest, DecimalsEntry) {
  struct Case {
    const char* keys;  // typed into the entry, after D
    const char* stored;
    int modified;
  };
  const Case cases[] = {
      {"8.7{Enter}", " 8", -1},
      {"12{Enter}", " 12", -1},
      {"0{Enter}", " 0", -1},
      {"1e1{Enter}", " 10", -1},
      {"{Enter}", " 7", 0},     // the default offered, unchanged
      {"7.9{Enter}", " 7", 0},  // the same integer part
      {"{Esc}", " 7", 0},
      {"{Ctrl-Y}{Enter}", " 7", 0},
      {"13{Enter}{Esc}", " 7", 0},  // refused silently, then abandoned
      {"-1{Enter}{Esc}", " 7", 0},
      {"x{Enter}{Esc}", " 7", 0},
      {"13{Enter}{Ctrl-Y}5{Enter}", " 5", -1},  // asked again after a refusal
      {"1E400{Enter}{Esc}", " 7", 0},           // too large: message 46
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Fresh();
    EXPECT_TRUE(RunMenu(std::string("D") + c.keys + "{Esc}"));
    EXPECT_EQ(Setting(3), c.stored);
    EXPECT_EQ(p().kb.modified, c.modified);
  }
}

TEST_F(OptionsMenuTest, DecimalsEntryRefusesANumberTooLargeWithMessage46) {
  Fresh();
  EXPECT_FALSE(RunMenu("D1E400{Enter}"));
  EXPECT_EQ(p().shell.pending_error, 46);
  EXPECT_EQ(Setting(3), " 7");
}

TEST_F(OptionsMenuTest, DecimalsEntryOffersTheStoredValue) {
  SetSettingValue(p().msg, 3, " 12");
  EXPECT_FALSE(RunMenu("D"));
  EXPECT_EQ(h().Row(24), "Decimals (0 to 12) 12");
}

TEST_F(OptionsMenuTest, InformationScreen) {
  Program& pr = p();
  for (const char* name : {"pump", "alarm", "valve"}) ASSERT_NE(ReferenceObject(pr, name), 0);
  ASSERT_NE(AllocateText(pr, "a*2", "code"), 0);
  pr.kb.cell_count = 12;
  SetSettingValue(pr.msg, 1, " 1");
  SetSettingValue(pr.msg, 2, " 0");
  SetSettingValue(pr.msg, 3, " 12");
  SetSettingValue(pr.msg, 6, " 5");  // none of the choices: shown as it stands
  SetSettingValue(pr.msg, 8, " 2");
  SetSettingValue(pr.msg, 9, " 2");
  EXPECT_FALSE(RunMenu("I"));

  auto line = [](const std::string& label, const std::string& value, int column) {
    std::string s = std::string(9, ' ') + label;
    s.resize(static_cast<size_t>(column - 1), ' ');
    return s + value;
  };
  // Screen rows: the work area starts on row 2.
  EXPECT_EQ(h().Row(3), std::string(19, ' ') + "Settings and room");
  EXPECT_EQ(h().Row(4), std::string(19, ' ') + std::string(17, '-'));
  EXPECT_EQ(h().Row(5), "");
  const std::vector<std::string> expected = {
      line("Angles", "Degrees", 40),
      line("Flag", "Off", 40),
      line("Decimals", " 12", 39),
      line("Printer echo", "Off", 40),
      line("Minmax logic", "On", 40),
      line("Chaining", " 5", 39),
      line("Numbers", "Off", 40),
      line("Unknowns", "On", 40),
      line("Values shown", "Trace", 40),
      line("Objects", " 100 / 97 free", 39),
      line("Code lines", " 150 / 138 free", 39),
      line("Texts", " 150 / 148 free", 39),
  };
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(h().Row(6 + static_cast<int>(i)), expected[i]) << "row " << 6 + i;
  EXPECT_EQ(h().Row(18), "");
  EXPECT_EQ(h().Attr(6, 10), 0x02);  // labels in the normal colours
  EXPECT_EQ(h().Attr(6, 40), 0x07);  // values plain
  EXPECT_EQ(Highlighted(), "Info");
  EXPECT_EQ(p().kb.modified, 0);
}

TEST_F(OptionsMenuTest, InformationScreenClearsWhatWasThere) {
  SelectRegion(p(), kWorkArea);
  PrintText(p(), std::string(80, '#'), 1);
  Set(78, std::string(78, 'L'));  // too long for its row: cut at the edge
  EXPECT_FALSE(RunMenu("I"));
  EXPECT_EQ(h().Row(2), "");
  EXPECT_EQ(h().Row(7), std::string(9, ' ') + std::string(71, 'L'));
  EXPECT_EQ(h().Row(8).substr(0, 16), std::string(9, ' ') + "Decimal");
}

// Keys of a macro were recorded with the menu already on the item chosen
// last, so they must be read after the blanks that put it there.
TEST_F(OptionsMenuTest, MacroReplaysAsRecorded) {
  const std::optional<std::string> macro =
      ParseKeyScript("D8{Enter}{Right}{Right}{Enter}{Right}{Enter}");
  ASSERT_TRUE(macro.has_value());
  StoreText(p().kb, -1, *macro);
  EXPECT_TRUE(RunMenu("{F6}{Esc}"));
  EXPECT_EQ(Setting(3), " 8");
  EXPECT_EQ(Setting(5), " 0");
  EXPECT_EQ(Setting(1), " 0");
  EXPECT_EQ(Setting(4), " 0");
}

TEST_F(OptionsMenuTest, TopMenuOpensIt) {
  h().Keys("O");
  EXPECT_FALSE(h().Run([&] { TopMenu(p()); }));
  EXPECT_EQ(p().keys.help_context, 7);
  EXPECT_EQ(Highlighted(), "Info");
}

}  // namespace
}  // namespace sag
