#include "app/choice_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine_fixture.h"
#include "kb/pick_list.h"
#include "platform/console.h"
#include "ui/message_tables.h"

namespace sag {
namespace {

using test::SetMessage;

class ChoiceListTest : public test::EngineFixture {
 protected:
  ChoiceListTest() {
    for (int n = 1; n <= 9; ++n) p.kb.pick_list[static_cast<size_t>(n)] = "a" + std::to_string(n);
    SetMessage(p, 108, "Undetermined");
    SetMessage(p, 54, "at your request");
    SetMessage(p, 113, "Stopped");
    SetMessage(p, 257, "Quit,q");
  }

  // The choice list over entries 1..count at the cursor; false when the
  // keys ran out first.
  bool Choose(std::string_view keys, int multi = 0, int count = 9) {
    h.Keys(keys);
    index = multi;
    return h.Run([&] { answer = ChoiceList(p, count, "> Pick one", index); });
  }

  std::string answer = "not run";
  int index = -1;
};

TEST_F(ChoiceListTest, EntriesInFourColumnsUnderThePrompt) {
  p.kb.pick_list[6] = "a_rather_long_entry_name";
  EXPECT_FALSE(Choose(""));
  EXPECT_EQ(p.keys.help_context, 110);
  EXPECT_EQ(h.Row(2), "> Pick one a1");
  EXPECT_EQ(h.Row(3), "");
  EXPECT_EQ(h.Row(4), "a1                  a2                  a3                  a4");
  // Only the first 20 characters show, so a long entry meets the next.
  EXPECT_EQ(h.Row(5), "a5                  a_rather_long_entry_a7                  a8");
  EXPECT_EQ(h.Row(6), "a9");
  EXPECT_EQ(h.Row(7), "");
  // The current entry in inverse colours, the others normal; the entry at
  // the prompt in colour 7.
  EXPECT_EQ(h.Attr(4, 1), MakeAttr(0, 2));
  EXPECT_EQ(h.Attr(4, 2), MakeAttr(0, 2));
  EXPECT_EQ(h.Attr(4, 3), MakeAttr(2, 0));
  EXPECT_EQ(h.Attr(4, 21), MakeAttr(2, 0));
  EXPECT_EQ(h.Attr(2, 12), MakeAttr(7, 0));
  EXPECT_EQ(h.Attr(2, 1), MakeAttr(2, 0));
}

TEST_F(ChoiceListTest, KeysMoveThroughTheGrid) {
  const struct {
    const char* keys;
    int chosen;
  } cases[] = {
      {"{Enter}", 1},
      {"{Down}{Enter}", 5},
      {"{Down}{Down}{Enter}", 9},
      {"{Right}{Right}{Down}{Down}{Enter}", 7},  // no entry below 7
      {"{Ctrl-D}{Ctrl-X}{Enter}", 6},
      {"{End}{Enter}", 9},
      {"{End}{Right}{Enter}", 9},
      {"{End}{Up}{Enter}", 5},
      {"{Ctrl-E}{Enter}", 1},
      {"{End}{Ctrl-E}{Ctrl-S}{Enter}", 4},
      {"{End}{Home}{Enter}", 1},
      {"{Left}{Enter}", 1},
      {"x{Tab}{Right}{Enter}", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ClearScreen();
    ASSERT_TRUE(Choose(c.keys));
    EXPECT_EQ(index, c.chosen);
    EXPECT_EQ(answer, "a" + std::to_string(c.chosen));
    // The answer stays beside the prompt; the grid is gone.
    EXPECT_EQ(h.Row(2), "> Pick one a" + std::to_string(c.chosen));
    for (int r = 3; r <= 7; ++r) EXPECT_EQ(h.Row(r), "") << r;
    EXPECT_EQ(p.console().CursorRow(), 3);
  }
}

TEST_F(ChoiceListTest, EscAndTheLastEntryBySetting8AndAnswerCount) {
  const struct {
    int multi;
    const char* setting8;
    const char* keys;
    const char* answer;
    int index;
    const char* row2;
  } cases[] = {
      // One answer, no unknowns: Esc does nothing.
      {0, " 0", "{Esc}{Right}{Enter}", "a2", 2, "> Pick one a2"},
      {0, " 1", "{Right}{Esc}", "??", 0, "> Pick one Undetermined"},
      // The last entry of a single answer is the don't-know entry.
      {0, " 1", "{End}{Enter}", "?", 9, "> Pick one a9"},
      {0, " 0", "{End}{Enter}", "a9", 9, "> Pick one a9"},
      // Several answers: Esc ends them and takes the prompt away.
      {1, " 0", "{Esc}", "??", 0, ""},
      {1, " 1", "{End}{Enter}", "a9", 9, "> Pick one a9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ClearScreen();
    Set(8, c.setting8);
    ASSERT_TRUE(Choose(c.keys, c.multi));
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(h.Row(2), c.row2);
    EXPECT_EQ(h.Row(4), "");
  }
}

TEST_F(ChoiceListTest, ALongListScrollsThePromptUp) {
  LocateInRegion(p, 20, 1);  // screen row 21: the grid does not fit below
  ASSERT_TRUE(Choose("{Down}{Enter}"));
  EXPECT_EQ(answer, "a5");
  EXPECT_EQ(h.Row(18), "> Pick one a5");
  for (int r = 19; r <= 23; ++r) EXPECT_EQ(h.Row(r), "") << r;
}

TEST_F(ChoiceListTest, CtrlZDrawsTheListAgainOnAClearScreen) {
  PrintText(p, "earlier output", 1);
  ASSERT_TRUE(Choose("{Right}{Ctrl-Z}{Right}{Enter}"));
  EXPECT_EQ(h.Row(2), "> Pick one a2");
  EXPECT_EQ(index, 2);
}

TEST_F(ChoiceListTest, StopFromTheOptionsMenuEndsTheList) {
  ASSERT_TRUE(Choose("{Right}{F3}q"));
  EXPECT_EQ(answer, "");
  EXPECT_EQ(index, 0);
  EXPECT_EQ(p.shell.pending_error, -1);
  EXPECT_EQ(h.Row(2), "Stopped: at your request");
}

TEST_F(ChoiceListTest, NothingToChooseWaitsForEscOrTheMenu) {
  Set(8, " 1");
  ASSERT_TRUE(Choose("{Enter}{Esc}", 0, 0));
  EXPECT_EQ(answer, "??");
  EXPECT_EQ(index, 0);
}

// The printer gets the prompt once: the list's own lines, then the answer
// where the screen shows it, not the prompt a second time.
class ChoiceListPrinterTest : public ChoiceListTest, public testing::WithParamInterface<int> {};

TEST_P(ChoiceListPrinterTest, PromptOnPaperOnce) {
  const struct {
    const char* keys;
    const char* answer;
  } cases[] = {{"{Right}{Right}{Enter}", "a3"}, {"{Esc}", "Undetermined"}};
  const auto& c = cases[GetParam()];
  SetSettingValue(p.msg, 4, " 1");
  SetSettingValue(p.msg, 8, " 1");
  p.console().Locate(2, 1);
  EXPECT_TRUE(Choose(c.keys));
  SetSettingValue(p.msg, 4, " 0");
  std::ifstream prn(dir_ + "/SAGRINO.PRN", std::ios::binary);
  const std::string paper((std::istreambuf_iterator<char>(prn)), std::istreambuf_iterator<char>());
  const std::string expected =
      "> Pick one\r\n\r\na1                  a2                  a3                  a4\r\n"
      "a5                  a6                  a7                  a8\r\na9\r\n           " +
      std::string(c.answer) + "\r\n";
  EXPECT_EQ(paper.substr(0, expected.size()), expected);
  EXPECT_EQ(paper.find("Pick one", 3), std::string::npos) << paper;
}

INSTANTIATE_TEST_SUITE_P(AnswerAndDontKnow, ChoiceListPrinterTest, testing::Values(0, 1));

}  // namespace
}  // namespace sag
