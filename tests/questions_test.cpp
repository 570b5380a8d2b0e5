#include "engine/questions.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "engine/goal_stack.h"
#include "engine/inference.h"
#include "engine_fixture.h"
#include "ui/message_tables.h"

namespace sag {
namespace {

using test::EngineFixture;
using test::SetMessage;
using Lines = std::vector<std::string>;

// Questions put to the user at the keyboard (the program's own asker), with
// short readable texts for what the screens show.
class QuestionsTest : public EngineFixture {
 protected:
  QuestionsTest() {
    p.engine.asker = &p.questions;
    test::LoadConsultationTexts(p);
    const std::pair<int, const char*> texts[] = {
        {1, "Input error"},
        {40, "No save point"},
        {46, "A number too large"},
        {73, "_in the expression"},
        {41, "Ten save points"},
        {62, "Answer yes, no or 0..1"},
        {63, "Type a number"},
        {64, "Type a word"},
        {65, "An answer is needed"},
        {105, "No"},
        {106, "Yes"},
        {107, "Unknown"},
        {108, "Undetermined"},
        {115, "False"},
        {116, "True"},
        {118, "No answers."},
        {121, "Explain object"},
        {122, "No explanation for_"},
        {127, "_has no value."},
        {128, "_has a value."},
        {129, "** is needed to find_"},
        {131, ", defined as:"},
        {133, "_is the goal."},
    };
    for (const auto& [n, text] : texts) SetMessage(p, n, text);
  }

  int Type(std::string_view name) { return p.kb.value_type[static_cast<size_t>(Obj(name))]; }

  // Consults `goal` with the keys; false when the keys ran out first.
  bool Run(std::string_view goal, std::string_view keys, std::string* value = nullptr) {
    h.Keys(keys);
    std::string v;
    const bool done = h.Run([&] { v = Consult(goal); });
    if (value != nullptr) *value = v;
    return done;
  }

  std::string MessageLine() { return h.Row(25); }
};

TEST_F(QuestionsTest, StandardLogicalQuestionTakesAnyWordOrItsStart) {
  Load("DEFINE aim\n  wet\n");
  const struct {
    const char* keys;
    const char* stored;
    const char* shown;
  } cases[] = {
      {"y", " 1", "Yes"}, {"yes", " 1", "Yes"}, {"YE", " 1", "Yes"},  {"t", " 1", "True"},
      {"n", " 0", "No"},  {"No", " 0", "No"},   {"f", " 0", "False"}, {"FALSE", " 0", "False"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    TruncateTrail(p, 0);
    ClearScreen();
    ASSERT_TRUE(Run("aim", std::string(c.keys) + "{Enter}"));
    EXPECT_EQ(Values("wet"), Lines{c.stored});
    EXPECT_EQ(Type("wet"), -1);
    EXPECT_EQ(h.Row(2), std::string("> Is it true that WET? ") + c.shown);
    EXPECT_EQ(TrimField(SettingValue(p.msg, 13)), c.stored);
  }
}

// Answer words with accents (code page 437) match answers typed without them.
TEST_F(QuestionsTest, AnswerWordsMatchWithoutTheirAccents) {
  Load("DEFINE aim\n  wet\n");
  SetMessage(p, 106, "S\x8D");     // Sì
  SetMessage(p, 115, "Fals\x82");  // Falsé, so that an accented answer is tried too
  const struct {
    const char* keys;
    const char* stored;
  } cases[] = {{"si", " 1"},    {"sì", " 1"},    {"SI", " 1"},    {"s", " 1"},
               {"false", " 0"}, {"falsé", " 0"}, {"falsè", " 0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    TruncateTrail(p, 0);
    ClearScreen();
    ASSERT_TRUE(Run("aim", std::string(c.keys) + "{Enter}"));
    EXPECT_EQ(Values("wet"), Lines{c.stored});
  }
}

// Knowledge bases that type the asked object by how they use it.
constexpr const char* kLogical = "DEFINE aim\n  wet\n";
constexpr const char* kNumeric = "DEFINE aim\nVALUE price*2\n";
constexpr const char* kText = "DEFINE aim\n  TEST colour='red\n";
constexpr const char* kUntyped = "DEFINE aim\nVALUE thing\n";

TEST_F(QuestionsTest, AnswersAreCheckedAndStoredByValueType) {
  const struct {
    const char* kb;
    const char* object;
    const char* settings78;  // setting 7, setting 8
    const char* keys;
    Lines stored;
    int type;
    const char* row2;
  } cases[] = {
      {kLogical, "wet", "10", "0.3{Enter}", {" .3"}, -1, "> Is it true that WET? 0.3"},
      {kLogical, "wet", "10", "1{Enter}", {" 1"}, -1, "> Is it true that WET? 1"},
      {kNumeric, "price", "00", "12{Enter}", {" 12"}, -2, "> What is the value of PRICE? 12"},
      {kNumeric, "price", "00", "40%{Enter}", {" .4"}, -2, "> What is the value of PRICE?  .4"},
      {kNumeric,
       "price",
       "00",
       "1E23{Enter}",
       {" 1D+23"},
       -2,
       "> What is the value of PRICE? 1E23"},
      {kNumeric,
       "price",
       "00",
       "1E308%{Enter}",
       {" 1D+306"},
       -2,
       "> What is the value of PRICE?  1D+306"},
      {kNumeric,
       "price",
       "00",
       "-2.50{Enter}",
       {"-2.5"},
       -2,
       "> What is the value of PRICE? -2.50"},
      {kText, "colour", "00", "Red{Enter}", {"red"}, -3, "> What is COLOUR? Red"},
      // A leading blank would make the word read as the number 0.
      {kText, "colour", "00", " blue{Enter}", {"blue"}, -3, "> What is COLOUR? blue"},
      {kUntyped, "thing", "00", "blue{Enter}", {"blue"}, -3, "> What is the value of THING? blue"},
      {kUntyped, "thing", "00", "12{Enter}", {" 12"}, -2, "> What is the value of THING? 12"},
      {kLogical, "wet", "01", "?{Enter}", {"?"}, -1, "> Is it true that WET? Unknown"},
      {kLogical, "wet", "01", "{Esc}", {}, -1, "> Is it true that WET? Undetermined"},
      {kNumeric, "price", "01", "??{Enter}", {}, -2, "> What is the value of PRICE? Undetermined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.object) + " " + c.keys);
    Load(c.kb);
    Set(7, c.settings78[0] == '1' ? " 1" : " 0");
    Set(8, c.settings78[1] == '1' ? " 1" : " 0");
    ASSERT_TRUE(Run("aim", c.keys)) << h.Screen();
    EXPECT_EQ(Values(c.object), c.stored);
    EXPECT_EQ(Type(c.object), c.type);
    EXPECT_EQ(h.Row(2), c.row2);
    // Nothing stored leaves the object marked undetermined.
    EXPECT_EQ(p.kb.undetermined[static_cast<size_t>(Obj(c.object))], c.stored.empty() ? -1 : 0);
  }
}

// A refused answer shows its message and keeps the question open: the keys
// run out while it waits for a better one.
TEST_F(QuestionsTest, RefusedAnswersShowTheirMessage) {
  const struct {
    const char* kb;
    const char* settings78;
    const char* keys;
    const char* message;
  } cases[] = {
      {kLogical, "00", "maybe{Enter}", "Answer yes or no"},
      {kLogical, "00", "0.3{Enter}", "Answer yes or no"},
      {kLogical, "10", "1.5{Enter}", "Answer yes, no or 0..1"},
      {kLogical, "00", "yess{Enter}", "Answer yes or no"},
      {kNumeric, "00", "abc{Enter}", "Type a number"},
      {kNumeric, "00", "{Ctrl-Y}{Enter}", "Type a number"},
      {kText, "00", "12x{Enter}", "Type a word"},
      {kText, "00", "red wine{Enter}", "Type a word"},
      {kUntyped, "00", "-x{Enter}", "Input error"},
      {kLogical, "00", "?{Enter}", "An answer is needed"},
      {kLogical, "00", "{Esc}", "An answer is needed"},
      // Too large for any question: stored it would read as 0.
      {kNumeric, "00", "1e400{Enter}", "A number too large in the expression"},
      {kNumeric, "00", "-1D309{Enter}", "A number too large in the expression"},
      {kNumeric, "00", "1e400%{Enter}", "A number too large in the expression"},
      {kUntyped, "00", "1E999{Enter}", "A number too large in the expression"},
      {kLogical, "10", "1e400{Enter}", "A number too large in the expression"},
      {kText, "00", "1e400{Enter}", "A number too large in the expression"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Load(c.kb);
    Set(7, c.settings78[0] == '1' ? " 1" : " 0");
    Set(8, c.settings78[1] == '1' ? " 1" : " 0");
    EXPECT_FALSE(Run("aim", c.keys));
    EXPECT_EQ(MessageLine(), c.message);
    EXPECT_EQ(p.kb.value_count, 0);
  }
}

TEST_F(QuestionsTest, UntypedEmptyAnswerIsIgnoredSilently) {
  Load(kUntyped);
  ASSERT_TRUE(Run("aim", "{Enter}{Enter}7{Enter}"));
  EXPECT_EQ(Values("thing"), Lines{" 7"});
}

TEST_F(QuestionsTest, CtrlZShowsTheQuestionAgainOnAClearScreen) {
  Load(kLogical);
  PrintText(p, "earlier output", 1);
  ASSERT_TRUE(Run("aim", "y{Ctrl-Z}{Enter}"));
  EXPECT_EQ(h.Row(2), "> Is it true that WET? Yes");
  EXPECT_EQ(Values("wet"), Lines{" 1"});
  for (int r = 3; r <= 23; ++r) EXPECT_EQ(h.Row(r).find("earlier"), std::string::npos) << r;
}

TEST_F(QuestionsTest, TheGoalAndTheLastAskedAreNeverAsked) {
  Load("DEFINE aim\n  TEST 1\nQUESTION other\nASK ONE Other?\n");
  StartRun(p);
  p.kb.goal_object = Obj("aim");
  EXPECT_EQ(AskValue(p, Obj("aim"), true), "??");
  p.engine.last_asked = Obj("other");
  EXPECT_EQ(AskValue(p, Obj("other"), true), "??");
  p.engine.last_asked = 0;
  p.engine.asking = 0;
  EXPECT_EQ(AskValue(p, Obj("other"), true), "??");
  EXPECT_EQ(h.Row(2), "");
  EXPECT_EQ(p.engine.goal_level, 0);
}

constexpr const char* kColours =
    "DEFINE aim\nVALUE colours\n"
    "QUESTION colours\nCHOICES red,green,blue\nASK MANY Which colours?\n";

TEST_F(QuestionsTest, AskManyCollectsChoicesAndOffersEachOnce) {
  Load(kColours);
  Set(8, " 1");
  // The first offer has the don't-know entry; green is picked.
  EXPECT_FALSE(Run("aim", "{Right}{Enter}"));
  EXPECT_EQ(h.Row(2), "> Which colours? green");
  EXPECT_EQ(h.Row(3), "> Which colours? red");
  EXPECT_EQ(h.Row(5), "red                 blue");
  EXPECT_EQ(h.Row(6), "");

  Load(kColours);
  Set(8, " 1");
  ASSERT_TRUE(Run("aim", "{Right}{Enter}{Enter}{Esc}"));
  EXPECT_EQ(Values("colours"), (Lines{"green", "red"}));
  EXPECT_EQ(Type("colours"), -3);
}

TEST_F(QuestionsTest, AskManyEndsWhenEveryChoiceIsUsed) {
  Load("DEFINE aim\nVALUE pair\nQUESTION pair\nCHOICES x,y\nASK MANY Which?\n");
  ASSERT_TRUE(Run("aim", "{Enter}{Enter}"));
  EXPECT_EQ(Values("pair"), (Lines{"x", "y"}));
}

TEST_F(QuestionsTest, AskManyWithoutChoices) {
  constexpr const char* kb = "DEFINE aim\nVALUE pets\nQUESTION pets\nASK MANY Which pets?\n";
  // Esc ends the answers when setting 8 allows it.
  Load(kb);
  Set(8, " 1");
  ASSERT_TRUE(Run("aim", "cat{Enter}dog{Enter}{Esc}"));
  EXPECT_EQ(Values("pets"), (Lines{"cat", "dog"}));
  // Only the first question echoes a non-value: the later ones vanish.
  EXPECT_EQ(h.Row(2), "> Which pets? cat");
  EXPECT_EQ(h.Row(3), "> Which pets? dog");

  // Without it "?" and Esc are refused; only the options menu ends it.
  Load(kb);
  std::string v = "not run";
  ASSERT_TRUE(Run("aim", "cat{Enter}?{Enter}{Esc}{F3}q", &v));
  EXPECT_EQ(v, "");
  EXPECT_EQ(p.shell.pending_error, -1);
  EXPECT_EQ(Shown(), (Lines{"> Which pets? cat", "Stopped: at your request"}));
  EXPECT_EQ(Values("pets"), Lines{});
  EXPECT_EQ(p.engine.goal_level, 0);
}

constexpr const char* kYears =
    "DEFINE aim\nVALUE years+1\n"
    "QUESTION years\nASK ONE How many years?\nVALIDATE answer>=0&answer<100\n"
    "TEXT From 0 to 99, please.\n";

TEST_F(QuestionsTest, ValidateRejectsRunsTheRestAndAsksAgain) {
  Load(kYears);
  ASSERT_TRUE(Run("aim", "150{Enter}5{Enter}"));
  EXPECT_EQ(Values("years"), Lines{" 5"});
  EXPECT_EQ(Shown(), (Lines{"> How many years? 150", "From 0 to 99, please.", "> How many years? 5",
                            "AIM = 6"}));
}

TEST_F(QuestionsTest, AskManyStoresOnlyAcceptedAnswers) {
  Load(
      "DEFINE aim\nVALUE small+0\n"
      "QUESTION small\nASK MANY Small numbers?\nVALIDATE answer<10\nTEXT Below 10.\n");
  Set(8, " 1");
  ASSERT_TRUE(Run("aim", "3{Enter}4{Enter}50{Enter}{Esc}"));
  EXPECT_EQ(Values("small"), (Lines{" 3", " 4"}));
}

TEST_F(QuestionsTest, DontKnowEntryOfASingleChoice) {
  constexpr const char* kb =
      "DEFINE aim\nVALUE size\nQUESTION size\nCHOICES small,large\nASK ONE Size?\n";
  Load(kb);
  Set(8, " 1");
  // The last entry stands for "?", though it shows its text.
  ASSERT_TRUE(Run("aim", "{End}{Enter}"));
  EXPECT_EQ(Values("size"), Lines{"?"});
  EXPECT_EQ(h.Row(2), "> Size? Unknown");

  // Asked again after a rejected answer, it is offered once.
  Load(std::string(kb) + "VALIDATE 0\nTEXT Not that.\n");
  Set(8, " 1");
  EXPECT_FALSE(Run("aim", "{Enter}"));
  EXPECT_EQ(Shown(), (Lines{"> Size? small", "Not that.", "> Size? small",
                            "small               large               Unknown"}));
}

TEST_F(QuestionsTest, WhyClimbsTheGoalStackOneLevelAtATime) {
  Load("DEFINE aim\n  a\n  b\nDEFINE b\n  c\n");
  EXPECT_FALSE(Run("aim", "y{Enter}{F3}w"));
  EXPECT_EQ(Shown(), (Lines{"> Is it true that A? Yes", "C is needed to find B, defined as:",
                            "DEFINE b", "  c", "> Is it true that C?"}));

  Load("DEFINE aim\n  a\n  b\nDEFINE b\n  c\n");
  EXPECT_FALSE(Run("aim", "y{Enter}{F3}w{F3}w{F3}w"));
  const Lines shown = Shown();
  ASSERT_EQ(shown.size(), 10u);
  EXPECT_EQ(shown[4], "B is needed to find AIM, defined as:");
  EXPECT_EQ(shown[5], "DEFINE aim");
  // The line's value in brackets from column 40.
  EXPECT_EQ(shown[6], "  a" + std::string(36, ' ') + "[Yes]");
  EXPECT_EQ(shown[7], "  b");
  EXPECT_EQ(shown[8], "AIM is the goal.");
  // At the goal a further why has nothing to add.
  EXPECT_EQ(shown[9], "> Is it true that C?");
}

TEST_F(QuestionsTest, SavePointsFromTheOptionsMenu) {
  Load("DEFINE aim\n  a\n  b\n");
  // Without save points, back says so and waits for a key.
  EXPECT_FALSE(Run("aim", "y{Enter}{F3}b"));
  EXPECT_EQ(MessageLine(), "No save point");
  EXPECT_EQ(h.Row(24), "Press a key");

  Load("DEFINE aim\n  a\n  b\n");
  // A second save point with nothing new since the first is not made.
  EXPECT_FALSE(Run("aim", "y{Enter}{F3}s{F3}s"));
  EXPECT_EQ(p.engine.save_point_count, 1);
  EXPECT_EQ(p.engine.save_points[1], 1);
  EXPECT_EQ(Shown(),
            (Lines{"> Is it true that A? Yes", "Save point 1 set.", "> Is it true that B?"}));

  // Back with a save point asks the consultation to return to it.
  Load("DEFINE aim\n  a\n  b\n");
  std::string v = "not run";
  ASSERT_TRUE(Run("aim", "y{Enter}{F3}s{F3}b", &v));
  EXPECT_EQ(v, "");
  EXPECT_EQ(p.shell.pending_error, -2);
  EXPECT_EQ(Trail(), "a= 1");
}

TEST_F(QuestionsTest, ListsAndMarkFromTheOptionsMenu) {
  Load("DEFINE aim\n  a\n  b\n");
  EXPECT_FALSE(Run("aim", "y{Enter}{F3}m{F3}a{F3}r"));
  EXPECT_EQ(p.engine.user_mark, 1);
  EXPECT_EQ(Shown(), (Lines{"> Is it true that A? Yes", "Answers:", "A = Yes", "No conclusions.",
                            "> Is it true that B?"}));
}

TEST_F(QuestionsTest, ExplainAndHowFromTheOptionsMenu) {
  constexpr const char* kb = "DEFINE aim\n  wet\n  rain\nEXPLANATION wet\nTEXT Wet means rain.\n";
  // The object asked is offered for the explanation.
  Load(kb);
  EXPECT_FALSE(Run("aim", "{F3}e{Enter}"));
  EXPECT_EQ(Shown(), (Lines{"Wet means rain.", "> Is it true that WET?"}));

  Load(kb);
  EXPECT_FALSE(Run("aim", "{F3}erain{Enter}"));
  EXPECT_EQ(Shown(), (Lines{"No explanation for RAIN", "> Is it true that WET?"}));

  // Esc in the name entry still clears, and the question comes back.
  Load(kb);
  EXPECT_FALSE(Run("aim", "{F3}e{Esc}"));
  EXPECT_EQ(Shown(), (Lines{"> Is it true that WET?"}));

  Load("DEFINE aim\n  a\n  b\n");
  EXPECT_FALSE(Run("aim", "y{Enter}{F3}h{Enter}"));
  EXPECT_EQ(Shown(), (Lines{"> Is it true that A? Yes", "A has a value.", "> Is it true that B?"}));
}

TEST_F(QuestionsTest, SettingChoicesFromTheOptionsMenu) {
  Load(kLogical);
  p.kb.modified = 0;
  // The display mode menu opens on the current mode (1); one to the right.
  ASSERT_TRUE(Run("aim", "{F3}v{Right}{Enter}{F3}p{Right}{Enter}y{Enter}"));
  EXPECT_EQ(TrimField(SettingValue(p.msg, 9)), " 2");
  EXPECT_EQ(TrimField(SettingValue(p.msg, 4)), " 1");
  // Nothing was printed in between: the question went on in place.
  EXPECT_EQ(h.Row(2), "> Is it true that WET? Yes");
  // A consultation's choice does not count as a change of the knowledge base.
  EXPECT_EQ(p.kb.modified, 0);
}

// A value given by hand asks its single question at goal level 0: there is
// nothing above it for "why" to name.
TEST_F(QuestionsTest, WhyHasNothingToSayAtLevelZero) {
  Load("DEFINE aim\n  wet\n");
  const int wet = Obj("wet");
  p.kb.value_type[static_cast<size_t>(wet)] = 1;
  auto ask = [&](std::string_view keys, std::string* answer) {
    StartRun(p);
    p.engine.goal_level = -1;
    h.Keys(keys);
    return h.Run([&] { *answer = AskValue(p, wet, true); });
  };
  std::string answer;
  EXPECT_FALSE(ask("", &answer));
  EXPECT_EQ(MessageLine(), "F3 Menu");
  EXPECT_EQ(p.keys.help_context, 49);
  ClearScreen();
  ASSERT_TRUE(ask("{F3}w{F3}c{Esc}y{Enter}", &answer));
  EXPECT_EQ(answer, " 1");
  EXPECT_EQ(Shown(), (Lines{"> Is it true that WET? Yes"}));
  EXPECT_EQ(p.engine.goal_level, -1);
}

}  // namespace
}  // namespace sag
