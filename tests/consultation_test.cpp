/*
 * Drives consultations, value entry, the goal list and the consultation menu with queued keys on a
 * headless screen. The tests load a small knowledge base from source text, run an action through
 * the harness, and compare the screen lines, the trail of stored values in storing order, and the
 * engine state left behind. A run that returns false still waited for a key when the queue was
 * empty, which is how open menus and refused entries are recognised. The later fixture runs the
 * whole program on the compiled demo with its real message file.
 */
#include "engine/consultation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "engine/goal_stack.h"
#include "engine/inference.h"
#include "engine_fixture.h"
#include "kb/objects.h"
#include "kb/source_file.h"
#include "platform/keys.h"
#include "ui/message_tables.h"
#include "ui/messages.h"

namespace sag {
namespace {

using test::EngineFixture;
using test::EnvVar;
using test::Harness;
using test::SetMessage;
using Lines = std::vector<std::string>;

// Consultations with the user at the keyboard, in short readable texts.
class ConsultationTest : public EngineFixture {
 protected:
  // Routes questions to p.questions, so answers come from the queued keys and appear on the
  // screen. In the texts an underscore shows as a space and ** takes a name or number: message 35
  // becomes "A has no definition". In the menu entries the part after the comma is the hint shown
  // in row 25.
  ConsultationTest() {
    p.engine.asker = &p.questions;
    test::LoadConsultationTexts(p);
    const std::pair<int, const char*> texts[] = {
        {35, "** has no definition"},
        {52, "Division by zero"},
        {72, "_in_"},
        {124, "How"},
        {125, "_has no concluded value:"},
        {126, "_was concluded:"},
        {132, "No conclusion."},
        {134, "Back at the save point."},
        {135, "Back; save points left: **"},
        {139, "Value for"},
        {140, "All forgotten."},
        {141, "Consult"},
        {147, "No goals."},
        {152, "Note:_"},
        {201, "Forget,forget values"},
        {202, "Infer,infer"},
        {203, "Consult,consult an object"},
        {204, "Answers,list the answers"},
        {205, "How,how"},
        {206, "Value,give a value"},
        {207, "Load,load values"},
        {208, "Goals,the goal list"},
        {209, "Results,list the conclusions"},
        {210, "Save,save values"},
        {211, "Object,o"},
        {212, "From,f"},
        {213, "Mark,m"},
        {214, "Results,r"},
        {215, "All,a"},
    };
    for (const auto& [n, text] : texts) SetMessage(p, n, text);
  }

  // Consults `goal` as the prompt does; false when the keys ran out first.
  bool Consult(std::string_view goal, std::string_view keys, bool restart = true) {
    h.Keys(keys);
    return h.Run([&] { RunConsultation(p, goal, restart); });
  }

  // The keys name the object first and then answer its question. The result is false when
  // GiveValue still waits at the end of the keys, as it does after a refused answer.
  bool Give(std::string_view keys) {
    h.Keys(keys);
    std::string last;
    return h.Run([&] { GiveValue(p, last); });
  }
};

// All three conditions must hold, so aim needs three answers to become yes, while the first no
// settles it and leaves the later ones unasked.
constexpr std::string_view kThreeAnswers = "DEFINE aim\n  a\n  b\n  c\n";

TEST_F(ConsultationTest, WithoutSavePointsOneRunShowsTheGoalAsStored) {
  Load(kThreeAnswers);
  ASSERT_TRUE(Consult("aim", "y{Enter}y{Enter}y{Enter}"));
  EXPECT_EQ(Shown(), (Lines{"All forgotten.", "> Is it true that A? yes",
                            "> Is it true that B? yes", "> Is it true that C? yes", "AIM = yes"}));
  // The trail lists records in the order they were stored: the answers as they came, then the
  // conclusion drawn from them.
  EXPECT_EQ(Trail(), "a= 1 b= 1 c= 1 aim= 1");
  EXPECT_EQ(p.kb.goal_object, Obj("aim"));
  EXPECT_EQ(p.kb.work_mode, kConsulting);
  EXPECT_EQ(p.engine.save_point_count, 0);
  // No key left over means that exactly the expected questions were asked.
  EXPECT_FALSE(h.backend().KeysLeft());
}

// Two save points made in the first run: back to the second, then to the
// first, then the consultation ends.
TEST_F(ConsultationTest, TwoSavePointsGiveTwoReturns) {
  Load(kThreeAnswers);
  // Save point 1 is made at the question for b, so it holds a alone; save point 2 is made at the
  // question for c and holds a and b. The newest is returned to first, which is why the fourth
  // answer goes to c and the fifth to b.
  ASSERT_TRUE(Consult("aim",
                      "y{Enter}"
                      "{F3}sy{Enter}"  // save point 1 after a
                      "{F3}sy{Enter}"  // save point 2 after b
                      "n{Enter}"       // second run: c again
                      "n{Enter}")      // third run: b again, which settles it
  );
  // The line starting with "Save points:" appears once a second save point exists and again on the
  // return to it. It names B, the answer given after save point 1. After the last return it is
  // gone.
  EXPECT_EQ(Shown(), (Lines{
                         "All forgotten.",
                         "> Is it true that A? yes",
                         "Save point 1 set.",
                         "> Is it true that B? yes",
                         "Save point 2 set.",
                         "Save points: B = yes",
                         "> Is it true that C? yes",
                         "AIM = yes",
                         "Back; save points left: 1",
                         "Save points: B = yes",
                         "> Is it true that C? no",
                         "AIM = no",
                         "Back at the save point.",
                         "> Is it true that B? no",
                         "AIM = no",
                     }));
  // The trail holds the third run alone: the answers for c from the two earlier runs were dropped,
  // and b = no settled aim before c was asked again.
  EXPECT_EQ(Trail(), "a= 1 b= 0 aim= 0") << h.Screen();
  // Each return uses up its save point: 2, then 1, then 0.
  EXPECT_EQ(p.engine.save_point_count, 0);
  EXPECT_EQ(p.shell.pending_error, 0);
  EXPECT_FALSE(h.backend().KeysLeft());
}

TEST_F(ConsultationTest, StopEndsAtOnceBackReturnsToTheLastSavePoint) {
  Load(kThreeAnswers);
  // A save point exists at the question for b, yet q at the question for c does not return to it.
  ASSERT_TRUE(Consult("aim", "y{Enter}{F3}sy{Enter}{F3}q"));
  EXPECT_EQ(Shown().back(), "Stopped: at your request");
  // The answers given before the stop remain; aim was not concluded, so it has no record.
  EXPECT_EQ(Trail(), "a= 1 b= 1");
  // The stop leaves no pending error behind that would end the next action as well.
  EXPECT_EQ(p.shell.pending_error, 0);
  EXPECT_EQ(p.engine.last_asked, 0);

  Load(kThreeAnswers);
  // The save point was made before b was answered, so going back from c drops b = yes and asks b
  // again.
  ASSERT_TRUE(Consult("aim",
                      "y{Enter}{F3}sy{Enter}{F3}b"
                      "n{Enter}"));
  const Lines shown = Shown();
  // The iterator arithmetic below needs at least three lines, so the test ends here if there are
  // fewer.
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(Lines(shown.end() - 3, shown.end()),
            (Lines{"Back at the save point.", "> Is it true that B? no", "AIM = no"}));
  EXPECT_EQ(Trail(), "a= 1 b= 0 aim= 0");
}

TEST_F(ConsultationTest, AnErrorEndsTheRunAndStillReturnsToASavePoint) {
  // n is a plain object without a definition, so it is asked when the TEST line needs it, after a.
  Load("DEFINE aim\n  a\n  TEST 1/n>0\n");
  // 0 divides by zero; after the return 2 is asked again and concludes.
  ASSERT_TRUE(Consult("aim", "y{Enter}{F3}s0{Enter}2{Enter}"));
  // n = 0 from the failed run is gone with the return. With 2 the test is 1/2 > 0, which holds.
  EXPECT_EQ(Trail(), "a= 1 n= 2 aim= 1");
  EXPECT_EQ(p.shell.pending_error, 0);

  Load("DEFINE aim\n  a\n  TEST 1/n>0\n");
  // Without a save point the error simply ends the consultation, and the answer that caused it
  // stays in the trail.
  ASSERT_TRUE(Consult("aim", "y{Enter}0{Enter}"));
  EXPECT_EQ(Trail(), "a= 1 n= 0");
  // Message 72 joins the error text to the item in which it happened.
  EXPECT_EQ(Shown().back(), "Stopped: Division by zero in DEFINE AIM");
  EXPECT_EQ(p.shell.pending_error, 0);
}

TEST_F(ConsultationTest, WhatAConsultationForgetsBeforeItStarts) {
  Load(kThreeAnswers);
  // a is mentioned in aim but has no DEFINE of its own. The refusal needs no key, so the run
  // finishes with an empty queue.
  EXPECT_TRUE(Consult("a", ""));
  EXPECT_EQ(h.Row(25), "A has no definition");

  // Without restart the values given beforehand are used, not forgotten.
  Load(kThreeAnswers);
  ASSERT_TRUE(Give("a{Enter}1{Enter}"));
  // Clears what GiveValue showed, so that the first line read below belongs to the consultation.
  ClearScreen();
  ASSERT_TRUE(Consult("aim", "y{Enter}y{Enter}", false));
  EXPECT_EQ(Trail(), "a= 1 b= 1 c= 1 aim= 1");
  // The first line is already the question for b: nothing was forgotten, and a was not asked
  // again.
  EXPECT_EQ(Shown().front(), "> Is it true that B? yes");

  // A goal that already has a value starts from nothing.
  ClearScreen();
  // restart is false here too, but aim still holds its value from the run above, so all values are
  // forgotten and a is asked once more.
  ASSERT_TRUE(Consult("aim", "n{Enter}", false));
  EXPECT_EQ(Shown(), (Lines{"All forgotten.", "> Is it true that A? no", "AIM = no"}));
  EXPECT_EQ(Trail(), "a= 0 aim= 0");
}

TEST_F(ConsultationTest, UndeterminedGoalSaysSoOrShowsItsValueText) {
  Load("DEFINE aim\n  a\n");
  Set(8, " 1");  // Esc skips a question
  // The skipped question leaves a undetermined, and with it aim. Without a DISPLAY item the
  // consultation ends with message 132.
  ASSERT_TRUE(Consult("aim", "{Esc}")) << h.Screen();
  EXPECT_EQ(Shown().back(), "No conclusion.");

  Load("DEFINE aim\n  a\nDISPLAY aim\nTEXT The aim is reached.\n");
  Set(8, " 1");
  ASSERT_TRUE(Consult("aim", "{Esc}"));
  // With a DISPLAY item for aim, the undetermined value is shown like any other in place of
  // message 132.
  EXPECT_EQ(Shown().back(), "AIM = undetermined");
}

TEST_F(ConsultationTest, GiveValueReplacesTheOneValueInPlace) {
  Load(kThreeAnswers);
  ASSERT_TRUE(Consult("aim", "y{Enter}y{Enter}y{Enter}"));
  ClearScreen();
  ASSERT_TRUE(Give("b{Enter}n{Enter}"));
  // The record keeps its place; what was concluded from it stays.
  EXPECT_EQ(Trail(), "a= 1 b= 0 c= 1 aim= 1");
  // A negative type marks a value given by the user, in contrast to one that was concluded.
  EXPECT_EQ(p.kb.value_type[static_cast<size_t>(Obj("b"))], -1);
  EXPECT_EQ(Shown(), (Lines{"> Is it true that B? no"}));
  EXPECT_EQ(p.engine.goal_level, -1);

  // A stop from the options menu leaves the value as it was.
  ASSERT_TRUE(Give("b{Enter}{F3}q"));
  // The question was already open when q was pressed, so this shows that the old value is not
  // removed before a new one is accepted.
  EXPECT_EQ(Trail(), "a= 1 b= 0 c= 1 aim= 1");
  EXPECT_EQ(p.kb.value_type[static_cast<size_t>(Obj("b"))], -1);

  // A number is written as every store writes it.
  Load("DEFINE aim\n  TEST n>3\n");
  ASSERT_TRUE(Consult("aim", "5{Enter}"));
  ASSERT_TRUE(Give("n{Enter}7.50{Enter}"));
  // 7.50 is stored without its trailing zero. aim keeps its record from the consultation, since
  // giving a value does not withdraw conclusions.
  EXPECT_EQ(Trail(), "n= 7.5 aim= 1");

  // One too large is refused (message 46) and the question stays open.
  EXPECT_FALSE(Give("n{Enter}1e400{Enter}"));
  // 1e400 lies beyond the range of a double, about 1.8e308. Give returned false because the
  // question was still waiting for another answer.
  EXPECT_EQ(h.Row(25).substr(0, 3), "M46");
  EXPECT_EQ(Trail(), "n= 7.5 aim= 1");
}

TEST_F(ConsultationTest, GiveValueStoresANewValueAndConcludesWithoutAsking) {
  Load(kThreeAnswers);
  // No consultation has run, so the goal is set by hand; aim is then concluded from the stored
  // values alone.
  p.kb.goal_object = Obj("aim");
  ASSERT_TRUE(Give("a{Enter}1{Enter}"));
  ASSERT_TRUE(Give("c{Enter}y{Enter}")) << h.Screen();
  // With b missing aim cannot be settled, and b is not asked for either.
  EXPECT_EQ(Trail(), "a= 1 c= 1");
  ASSERT_TRUE(Give("b{Enter}y{Enter}"));
  // Storing b completes the three conditions, so aim is concluded within the same call.
  EXPECT_EQ(Trail(), "a= 1 c= 1 b= 1 aim= 1");
  EXPECT_EQ(Shown().back(), "AIM = yes");
  EXPECT_EQ(p.engine.asking, 0);

  // Nothing given: nothing happens.
  ClearScreen();
  ASSERT_TRUE(Give("{Esc}"));
  EXPECT_EQ(Shown(), Lines{});
}

TEST_F(ConsultationTest, GiveValueShowsADefinitionFirstAndKeepsSeveralValues) {
  Load("DEFINE aim\n  a\n  b\n");
  ASSERT_TRUE(Consult("aim", "y{Enter}y{Enter}"));
  ClearScreen();
  // For a concluded object GiveValue shows how the value came about. When that object is the goal
  // it ends there, so the name is the only input needed.
  ASSERT_TRUE(Give("aim{Enter}")) << h.Screen();
  // The goal itself is never asked.
  const Lines shown = Shown();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], "Note: AIM was concluded:");
  // "DEFINE aim" has 10 characters and 29 spaces follow, so the value starts in column 40; the
  // line for a, with 3 + 36 characters, lines up with it.
  EXPECT_EQ(shown[1], "DEFINE aim" + std::string(29, ' ') + "[yes]");
  EXPECT_EQ(shown[2], "  a" + std::string(36, ' ') + "[yes]");
  EXPECT_EQ(Trail(), "a= 1 b= 1 aim= 1");

  // A question for several answers adds to the values.
  Load("QUESTION w\nCHOICES x,y\nASK MANY Which?\n");
  Set(8, " 1");
  // The first Enter after the name picks x, and Esc ends the picking.
  ASSERT_TRUE(Give("w{Enter}{Enter}{Esc}"));
  EXPECT_EQ(Trail(), "w=x");
  ASSERT_TRUE(Give("w{Enter}{Right}{Enter}{Esc}"));
  // The earlier w=x stays and w=y is added behind it, whereas a question with a single answer
  // replaces the value in place.
  EXPECT_EQ(Trail(), "w=x w=y");
}

// Goal lists on the screen: where they start, and their spacing.
TEST_F(ConsultationTest, GoalListIsCentredWhenShort) {
  struct Case {
    int goals;
    int first_row;
    int step;
  };
  // Up to 8 goals the first row is 11 minus their number, which centres the double-spaced list on
  // row 10: 3 goals take rows 8, 10 and 12. The list does not start above row 3, so 9 goals run
  // from 3 to 19. The cases with 12 and 20 goals use single spacing, and 20 goals end in row 22.
  const Case cases[] = {{1, 10, 2}, {3, 8, 2}, {8, 3, 2}, {9, 3, 2}, {12, 3, 1}, {20, 3, 1}};
  for (const Case& c : cases) {
    std::string source;
    for (int g = 1; g <= c.goals; ++g) {
      const std::string n = std::to_string(g);
      source += "DEFINE g" + n + "\nTITLE Goal " + n + "\n  x\n";
    }
    // This definition has a DESCRIPTION but no TITLE and must not be listed; the count of shown
    // lines below would be one too high if it were.
    source += "DEFINE not_a_goal\nDESCRIPTION d\n  x\n";
    Load(source);
    // Read while the list waits for a key.
    EXPECT_FALSE(h.Run([&] { ChooseGoal(p); }));
    for (int g = 1; g <= c.goals; ++g) {
      // With 3 goals the third is expected in row 8 + 2 * 2 = 12, under the letter C.
      const int row = c.first_row + (g - 1) * c.step;
      const std::string letter(1, static_cast<char>('A' + g - 1));
      EXPECT_EQ(h.Row(row), "   " + letter + " - Goal " + std::to_string(g))
          << c.goals << " goals, goal " << g;
    }
    EXPECT_EQ(static_cast<int>(Shown().size()), c.goals) << c.goals << " goals";
    // The first goal is selected.
    EXPECT_EQ(h.Attr(c.first_row, 8), MakeAttr(0, 2)) << c.goals << " goals";
    // The letter and dash take columns 4 to 6 and the title starts in column 8, so the highlight
    // begins with the title and not with the space before it.
    EXPECT_EQ(h.Attr(c.first_row, 7), MakeAttr(2, 0)) << c.goals << " goals";
    EXPECT_FALSE(h.console().CursorVisible());

    h.Keys("{Esc}");
    // Starting from -1 shows that the 0 for "no goal" was really returned by ChooseGoal.
    int chosen = -1;
    ASSERT_TRUE(h.Run([&] { chosen = ChooseGoal(p); }));
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(Shown(), Lines{}) << "cleared on the way out";
    EXPECT_TRUE(h.console().CursorVisible());
  }
}

TEST_F(ConsultationTest, GoalListKeys) {
  Load("DEFINE one\nTITLE First\n  x\nDEFINE two\nTITLE Second\n  y\n");
  struct Case {
    const char* keys;
    const char* chosen;  // "" for none
  };
  // A letter chooses at once, in either case, while letters beyond the list are ignored. The
  // arrows wrap around: Down twice from the first of two goals is the first again, and Up from the
  // first is the last. A space moves on like Down.
  const Case cases[] = {
      {"{Enter}", "one"},
      {"b", "two"},
      {"B", "two"},
      {"cx{Enter}", "one"},
      {"{Down}{Enter}", "two"},
      {"{Down}{Down}{Enter}", "one"},
      {"{Up}{Enter}", "two"},
      {"{Left}{Enter}", "two"},
      {" {Enter}", "two"},
      {"{End}{Home}{Enter}", "one"},
      {"{End}{Enter}", "two"},
      {"{Right}{Esc}", ""},
  };
  for (const Case& c : cases) {
    h.Keys(c.keys);
    int chosen = -1;
    ASSERT_TRUE(h.Run([&] { chosen = ChooseGoal(p); })) << c.keys;
    // After Esc the choice is no object, whose stored name is empty.
    EXPECT_EQ(StoredName(p.kb, chosen), c.chosen) << c.keys;
    EXPECT_FALSE(h.backend().KeysLeft()) << c.keys;
    EXPECT_TRUE(h.console().CursorVisible()) << c.keys;
    EXPECT_EQ(Shown(), Lines{}) << c.keys;
  }
  // The title read last is shown in the normal colours again.
  h.Keys("{Down}");
  EXPECT_FALSE(h.Run([&] { ChooseGoal(p); }));
  // Two goals start in row 11 - 2 = 9 and the second is in row 11, so after Down the highlight
  // must have moved from row 9 to row 11.
  EXPECT_EQ(h.Attr(9, 8), MakeAttr(2, 0));
  EXPECT_EQ(h.Attr(11, 8), MakeAttr(0, 2));

  // A definition without a TITLE is not a goal. The list is then empty, and ChooseGoal returns
  // with a message, without waiting for a key.
  Load("DEFINE one\n  x\n");
  int chosen = -1;
  ASSERT_TRUE(h.Run([&] { chosen = ChooseGoal(p); }));
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(Shown(), Lines{"No goals."});
}

class ConsultationMenuTest : public ConsultationTest {
 protected:
  // The menu comes back after a command and returns on Esc. Tests that read it while it is open
  // leave out the Esc and expect false.
  bool Menu(std::string_view keys) {
    h.Keys(keys);
    return h.Run([&] { ConsultationMenu(p); });
  }
};

TEST_F(ConsultationMenuTest, OpensOnTheEntryChosenLast) {
  Load(kThreeAnswers);
  EXPECT_FALSE(Menu(""));
  // Without any key the hint in row 25 tells which entry is selected.
  EXPECT_EQ(h.Row(25), "list the answers");
  EXPECT_EQ(p.kb.work_mode, kConsulting);
  EXPECT_EQ(p.keys.help_context, 10);

  ClearScreen();  // the menu above never returned
  // The r entry runs and the menu opens again on it, so the hint in row 25 is now that of the
  // results.
  EXPECT_FALSE(Menu("r"));
  EXPECT_EQ(h.Row(25), "list the conclusions");
  EXPECT_EQ(Shown(), (Lines{"No conclusions."}));
}

TEST_F(ConsultationMenuTest, EntriesAfterAConsultation) {
  struct Case {
    const char* keys;
    Lines shown;
    const char* trail;
  };
  const std::string rule = "DEFINE aim" + std::string(29, ' ') + "[yes]";
  // In the h case Enter accepts the offered name, the goal. Forgetting the single object b leaves
  // "-" in its place, so the records after it do not move, and aim stays although it was concluded
  // from b.
  const Case cases[] = {
      {"a", {"Answers:", "A = yes", "B = yes"}, "a= 1 b= 1 aim= 1"},
      {"r", {"Conclusions:", "AIM = yes"}, "a= 1 b= 1 aim= 1"},
      {"h{Enter}", {"AIM was concluded:", rule}, "a= 1 b= 1 aim= 1"},
      {"fa", {"All forgotten."}, ""},
      {"fob{Enter}", {}, "a= 1 - aim= 1"},
  };
  for (const Case& c : cases) {
    Load("DEFINE aim\n  a\n  b\n");
    ASSERT_TRUE(Consult("aim", "y{Enter}y{Enter}"));
    ClearScreen();
    ASSERT_TRUE(Menu(std::string(c.keys) + "{Esc}")) << c.keys;
    const Lines shown = Shown();
    // Compares just as many leading lines as the case lists; the minimum keeps the range inside a
    // shorter screen. A case with no lines checks its trail alone.
    EXPECT_EQ(Lines(shown.begin(), shown.begin() + std::min(shown.size(), c.shown.size())), c.shown)
        << c.keys;
    EXPECT_EQ(Trail(), c.trail) << c.keys;
  }
}

TEST_F(ConsultationMenuTest, ConsultOffersTheGoalAndKeepsEarlierValues) {
  Load(kThreeAnswers);
  // The goal set here is the name the consult entry offers in row 24.
  p.kb.goal_object = Obj("aim");
  EXPECT_FALSE(Menu("c"));
  EXPECT_EQ(h.Row(24), "Consult AIM");
  EXPECT_EQ(p.keys.help_context, 38);

  Load(kThreeAnswers);
  // v gives a = 1, then c consults aim. Two answers are enough, for b and c, because this entry
  // does not forget the value given before.
  ASSERT_TRUE(Menu("va{Enter}1{Enter}caim{Enter}y{Enter}y{Enter}{Esc}"));
  EXPECT_EQ(Trail(), "a= 1 b= 1 c= 1 aim= 1");
  EXPECT_EQ(p.engine.asking, 0);

  // An object without a definition is refused by the name entry.
  Load(kThreeAnswers);
  // The menu still waits in the name entry after the refusal, hence false.
  EXPECT_FALSE(Menu("ca{Enter}"));
  EXPECT_EQ(h.Row(25), "A has no definition");
}

TEST_F(ConsultationMenuTest, GoalListStartsAConsultationFromNothing) {
  Load("DEFINE aim\nTITLE The aim\n  a\n");
  // After a = 1 is given, g opens the goal list and a picks its first goal. That run forgets a
  // first, so y has to answer a again.
  ASSERT_TRUE(Menu("va{Enter}1{Enter}gay{Enter}{Esc}"));
  EXPECT_EQ(Shown(), (Lines{"All forgotten.", "> Is it true that A? yes", "AIM = yes"}));
  EXPECT_EQ(Trail(), "a= 1 aim= 1");
}

TEST_F(ConsultationMenuTest, FailedValuesFileWaitsForAKey) {
  Load(kThreeAnswers);
  // The directory does not exist, so saving fails and the message is held until a key is pressed.
  EXPECT_FALSE(Menu("sNODIR\\X.VAL{Enter}"));
  EXPECT_EQ(h.Row(24), "Press a key");

  // A file that saves is no failure: back to the menu at once.
  Load(kThreeAnswers);
  EXPECT_FALSE(Menu("sX.VAL{Enter}"));
  // The hint for the save entry shows that the menu is open again with no key spent in between.
  EXPECT_EQ(h.Row(25), "save values");
  EXPECT_EQ(p.kb.values_file, "X.VAL");
}

// The demo as the program runs it: the real message file, the compiled
// demo named on the command line, the keys from the prompt on.
class DemoTest : public ::testing::Test {
 protected:
  DemoTest() : dir_(test::TempDir()), h(dir_) {}
  // The error_code form of remove_all reports failure without throwing, which a destructor must
  // not do.
  ~DemoTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // A skip in SetUp also leaves out the test body, so these tests need no check of their own for
  // the compiled demo.
  void SetUp() override {
    const std::string kbs = SAGRINO_BINARY_DIR "/DEMO.KBS";
    if (!std::filesystem::exists(kbs)) GTEST_SKIP() << "no " << kbs;
    std::filesystem::copy_file(kbs, dir_ + "/DEMO.KBS");
    h.program().platform.files.SetProgramPath(SAGRINO_BINARY_DIR "/SAGRINO");
  }

  // Runs the program until the keys run out.
  void Play(std::string_view keys) {
    h.Keys(keys);
    RunProgram(h.program(), "DEMO");
  }

  // Returns the full screen with its blank lines and the fixed rows at top and bottom, so a
  // comparison also fixes where each line stands.
  Lines Rows() {
    Lines out;
    for (int r = 1; r <= 25; ++r) out.push_back(h.Row(r));
    return out;
  }

  // Must be declared before h: members are initialised in the order of declaration, and h is built
  // from this path.
  std::string dir_;
  Harness h;
};

// Answers that lead through the demo to its conclusion.
constexpr std::string_view kDemoAnswers =
    "{Enter}"       // window: south
    "y{Enter}"      // often away
    "3{Enter}"      // years
    "n{Enter}"      // no pets
    "{Enter}{Esc}"  // wishes: flowers, no more
    "y{Enter}";     // humid room

TEST_F(DemoTest, ConsultationFromThePromptToItsConclusion) {
  Play("plant{Enter}" + std::string(kDemoAnswers));
  // The candidates reach 90% for the cactus, 95% for the orchid and 60% for the spider plant, so
  // the orchid is the conclusion in row 20.
  const Lines want = {
      "DEMO.KBS                                               F1 Help  F3 Menu",
      "Every value has been forgotten.",
      "",
      "» Which way does the window nearest to the spot face? south",
      "the light at the spot: BRIGHT",
      "» Are you often away from home for a week or longer? Yes",
      "the plant must cope with dry spells: Yes",
      "a cactus: true to 90%",
      "» For how many years have you kept houseplants? 3",
      "Your plant skill: SOME_PRACTICE.",
      "a snake plant: No",
      "» Do cats or dogs share your home? No",
      "» What should the plant offer?  Pick one after another; Esc ends. flowers",
      "a golden pothos: No",
      "» Will the plant stand in a bathroom or a kitchen? Yes",
      "a Boston fern: No",
      "a peace lily: No",
      "a moth orchid: true to 95%",
      "a spider plant: true to 60%",
      "the houseplant for you: ORCHID (it fits you 95%).",
      "",
      "",
      "",
      "",
      "F1 Help   F2 Calculate   F3 Menu   F4 Object list   F5 Record a macro",
  };
  EXPECT_EQ(Rows(), want);
  const Program& p = h.program();
  EXPECT_EQ(ObjectName(p.kb, p.kb.goal_object), "PLANT");
  // Back at the prompt, on the line after the conclusion.
  EXPECT_EQ(p.kb.work_mode, kIdle);
  EXPECT_EQ(p.console().CursorRow(), 22);
}

TEST_F(DemoTest, AnswersAndConclusionsFromTheMenuAfterwards) {
  // {F3}c opens the consultation menu from the prompt and a lists the answers, which then start in
  // row 2 with nothing of the consultation above them.
  Play("plant{Enter}" + std::string(kDemoAnswers) + "{Ctrl-Z}{F3}ca{Esc}");
  EXPECT_EQ(h.Row(2), "Your answers:");
  EXPECT_EQ(h.Row(3), "the window nearest to the spot: SOUTH");
  EXPECT_EQ(h.Row(25), "F1 Help   F2 Calculate   F3 Menu   F4 Object list   F5 Record a macro");
}

// A command from the question options menu: the question is still there
// afterwards and takes the next answer.
TEST_F(DemoTest, CommandFromAQuestionThenTheConsultationGoesOn) {
  // COMSPEC names the command interpreter. A script of known behaviour takes its place, so the
  // test does not depend on the machine's own shell.
  const std::string script = dir_ + "/shell.sh";
  std::ofstream(script) << "#!/bin/sh\necho shell here\n";
  // The script must be executable to be started as a program.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  EnvVar comspec("COMSPEC", script);
  struct Case {
    const char* command;  // typed over the offered COMMAND.COM; "" keeps it
    const char* wait;     // the key that answers the wait for a key
  };
  const Case cases[] = {{"", ""}, {"echo hi{Enter}", "x"}};
  for (const Case& c : cases) {
    Harness run(dir_);
    run.program().platform.files.SetProgramPath(SAGRINO_BINARY_DIR "/SAGRINO");
    // Answers the first question with the offered choice, then opens the options menu at the
    // second and chooses the command entry.
    run.Keys("plant{Enter}{Enter}{F3}c");
    run.Keys(*c.command != '\0' ? c.command : "{Enter}");
    // Only the typed command is followed by a wait for a key; for the kept one this adds nothing
    // to the queue.
    run.Keys(c.wait);
    run.Keys("y{Enter}");
    RunProgram(run.program(), "DEMO");
    const Program& p = run.program();
    const auto& v = p.kb.trail[3].value;
    EXPECT_EQ(TrimField(std::string_view(v.data(), v.size())), " 1") << c.command;
    // The same rows as in the demo played without interruption, so the screen came back as it was
    // before the command.
    EXPECT_EQ(run.Row(6), "» Are you often away from home for a week or longer? Yes") << c.command;
    EXPECT_EQ(run.Row(7), "the plant must cope with dry spells: Yes") << c.command;
  }
}

// The Italian example reads without messages with the Italian message file.
TEST(ItalianExample, ReadsWithoutMessages) {
  const std::string msg = SAGRINO_BINARY_DIR "/it/SAGRINO.MSG";
  if (!std::filesystem::exists(msg)) GTEST_SKIP() << "no " << msg;
  Harness h(SAGRINO_SOURCE_DIR "/examples");
  Program& p = h.program();
  p.platform.files.SetProgramPath(SAGRINO_BINARY_DIR "/it/SAGRINO");
  // The messages come first because ClearKnowledgeBase is given p.msg and reading the source
  // depends on the language's keywords.
  ASSERT_TRUE(LoadMessageFile(p));
  BuildLookupStrings(p);
  p.kb.Allocate(p.kb.cap);
  ClearKnowledgeBase(p.kb, p.msg);
  std::vector<std::string> messages;
  // Collects the messages of the reading, so that an empty list proves no line was refused.
  p.shell.message_sink = &messages;
  ReadNewSourceFile(p, "ITALIANO.SAG");
  EXPECT_EQ(messages, std::vector<std::string>{}) << h.Screen();
  EXPECT_EQ(p.kb.source_file, "ITALIANO.SAG") << h.Screen();
  // The range shows that the example was really read without tying the test to its exact number of
  // objects.
  EXPECT_GE(p.kb.object_count, 15);
  EXPECT_LE(p.kb.object_count, 30);
}

}  // namespace
}  // namespace sag
