/*
 * Checks how values, explanations and rules of a knowledge base are shown. The first group drives
 * ShowValue: it picks a message template by value and type, or runs the object's DISPLAY or
 * EXPLANATION item. The second group builds on it with ShowRule, How and ListValues, which print
 * definitions with bracketed results and lists of answers and conclusions. Tests load a base,
 * store values or run a consultation, clear the screen and compare its lines; several also check
 * that engine state such as asking, the goal level or a setting is as it was before.
 */
#include "engine/value_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/explanations.h"
#include "engine/goal_stack.h"
#include "engine/inference.h"
#include "engine_fixture.h"
#include "expr/text_output.h"

namespace sag {
namespace {

using test::EngineFixture;
using test::SetMessage;
using Lines = std::vector<std::string>;

class ValueDisplayTest : public EngineFixture {
 protected:
  // The first letter of the output tells which template was used: N for numbers of a numeric
  // object, D for a degree of truth, T for the rest, including objects without a value.
  ValueDisplayTest() {
    SetMessage(p, 102, "T ^@: ^?");
    SetMessage(p, 103, "N ^@ = ^?");
    SetMessage(p, 104, "D ^@: true to ^");
  }

  // Returns a reference, so that tests can assign the type as well as read it.
  int16_t& Type(std::string_view name) { return p.kb.value_type[static_cast<size_t>(Obj(name))]; }
};

TEST_F(ValueDisplayTest, TemplateByValueAndValueType) {
  Load("DEFINE g\n  x\n");
  const struct {
    const char* value;
    int type;
    const char* shown;
  } cases[] = {
      {"12", 2, "N X = 12"},         {"12", -2, "N X = 12"},  // the user's numbers too
      {".7", 2, "N X = .7"},         {".7", 1, "D X: true to 70%"}, {".7", -1, "D X: true to 70%"},
      {"5", 3, "D X: true to 500%"},  // any number but 0 and 1
      {"1", 1, "T X: yes"},          {"0", 1, "T X: no"},           {"1", 3, "T X: 1"},
      {"red", 3, "T X: RED"},        {"?", 1, "T X: unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // An object can hold several values, so those of the round before must be removed or they
    // would be shown too.
    TruncateTrail(p, 0);
    StoreValue(p, Obj("x"), c.value, kStoreSilently);
    Type("x") = static_cast<int16_t>(c.type);
    // x has no DISPLAY item, so both styles end up at the same template.
    for (const int style : {kPlainValue, kValueText}) {
      ClearScreen();
      ShowValue(p, Obj("x"), style);
      EXPECT_EQ(Shown(), Lines{c.shown});
    }
  }
  // Without any value: the text template, undetermined.
  TruncateTrail(p, 0);
  ClearScreen();
  ShowValue(p, Obj("x"), kValueText);
  EXPECT_EQ(Shown(), Lines{"T X: undetermined"});
}

TEST_F(ValueDisplayTest, EveryValueOfAMultiValuedObject) {
  Load("DEFINE g\n  x\n");
  StoreValue(p, Obj("x"), "red", kStoreSilently);
  StoreValue(p, Obj("x"), "blue", kStoreSilently);
  // Each value gets its own line from the template, in the order they were stored.
  ShowValue(p, Obj("x"), kValueText);
  EXPECT_EQ(Shown(), (Lines{"T X: RED", "T X: BLUE"}));
}

TEST_F(ValueDisplayTest, ValueTextItemRunsItsStatements) {
  Load(
      "DEFINE g\n  x\n  y\n"
      "DISPLAY x\nTEXT The ^* is ^?.\nIF x='red\n  TEXT Stop!\nELSE\n  TEXT Go.\nEND IF\n"
      "PRINT 'done\n");
  // With red stored the IF branch runs and the ELSE branch is skipped, so "Go." must not appear.
  StoreValue(p, Obj("x"), "red", kStoreSilently);
  ShowValue(p, Obj("x"), kValueText);
  // The line PRINT left open is ended.
  EXPECT_EQ(Shown(), (Lines{"The X is RED.", "Stop!", "done"}));
  EXPECT_EQ(p.console().CursorCol(), 1);
  // Running an item may use the goal stack, but the level has to be back where it began.
  EXPECT_EQ(p.engine.goal_level, 0);
  // Style 0 ignores the item.
  ClearScreen();
  ShowValue(p, Obj("x"), kPlainValue);
  EXPECT_EQ(Shown(), (Lines{"T X: RED"}));
}

TEST_F(ValueDisplayTest, ValueTextWithoutAValueShowsTheTemplateInstead) {
  // Without a value the item runs up to its first TEXT, where the template takes over and the rest
  // is dropped: "before" is printed, "More." is not. If the item asks KNOWN about the object
  // itself, in either letter case and also in an ELSE IF, it runs in full. The object xy is there
  // because its name begins with x and must not be taken for it.
  const struct {
    const char* name;
    const char* item;
    Lines shown;
  } cases[] = {
      {"plain",
       "DISPLAY x\nPRINT 'before\nTEXT The ^* is ^?.\nTEXT More.\n",
       {"beforeT X: undetermined"}},
      // An item that tests the object itself handles the missing value.
      {"tests for a value",
       "DISPLAY x\nIF KNOWN(x)\n  TEXT The ^* is ^?.\nELSE\n  TEXT No value for ^*.\nEND IF\n",
       {"No value for X."}},
      {"tests in an ELSE IF",
       "DISPLAY x\nIF 0\nELSE IF known(X)=0\n  TEXT None: ^?.\nEND IF\n",
       {"None: undetermined."}},
      // A test of another object does not count.
      {"tests another object",
       "DISPLAY x\nIF KNOWN(xy)\nEND IF\nTEXT The ^* is ^?.\n",
       {"T X: undetermined"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Load(std::string("DEFINE g\n  x\n  xy\n") + c.item);
    ShowValue(p, Obj("x"), kValueText);
    EXPECT_EQ(Shown(), c.shown);
  }
}

TEST_F(ValueDisplayTest, ShowingNeverAsks) {
  Load("DEFINE g\n  x\nDISPLAY x\nTEXT X: ^?\n");
  // An answer lies ready, so a question put by mistake would show up in user.asked.
  user.Answer("x", {"1"});
  // A value chosen to be recognised again: showing must leave it as found.
  p.engine.asking = -1;
  ShowValue(p, Obj("x"), kValueText);
  EXPECT_EQ(user.asked, Lines{});
  EXPECT_EQ(p.engine.asking, -1);
  EXPECT_EQ(Shown(), (Lines{"T X: undetermined"}));
  // A definition is run quietly; its value is found and shown.
  Load("DEFINE g\n  x\nDEFINE x\n  TEST 1\n");
  Set(9, " 0");                                  // the store itself shows nothing
  StoreValue(p, Obj("g"), "0", kStoreSilently);  // some value: inference may run
  ShowValue(p, Obj("x"), kValueText);
  EXPECT_EQ(Shown(), (Lines{"T X: yes"}));
  // The value found while showing stays stored.
  EXPECT_EQ(Values("x"), (Lines{" 1"}));
}

TEST_F(ValueDisplayTest, NothingWhileAnErrorIsPending) {
  Load("DEFINE g\n  x\nDISPLAY x\nTEXT X: ^?\nEXPLANATION x\nTEXT Why.\n");
  StoreValue(p, Obj("x"), "1", kStoreSilently);
  // A positive number and both negative ones must hold back output alike. x has a value, a DISPLAY
  // item and an EXPLANATION item, so every style would otherwise have something to print.
  for (const int pending : {43, -1, -2}) {
    p.shell.pending_error = pending;
    for (const int style : {kPlainValue, kValueText, kExplanationText})
      ShowValue(p, Obj("x"), style);
  }
  EXPECT_EQ(Shown(), Lines{});
}

TEST_F(ValueDisplayTest, ExplanationRunsWithOrWithoutAValue) {
  Load("DEFINE g\n  x\nEXPLANATION x\nTEXT ^* is ^? because.\n");
  // Unlike a DISPLAY item, an explanation keeps its own text when the value is missing; the
  // template does not replace it.
  ShowValue(p, Obj("x"), kExplanationText);
  EXPECT_EQ(Shown(), (Lines{"X is undetermined because."}));
}

TEST_F(ValueDisplayTest, AFullGoalStackSkipsTheItem) {
  Load("DEFINE g\n  x\nDISPLAY x\nTEXT X: ^?\n");
  StoreValue(p, Obj("x"), "1", kStoreSilently);
  p.engine.asking = -1;
  // Leaves no free level for running the item.
  p.engine.goal_level = GoalCapacity(p);
  ShowValue(p, Obj("x"), kValueText);
  EXPECT_EQ(p.shell.pending_error, 51);
  // The failed attempt must not change the level or, below, the asking mark.
  EXPECT_EQ(p.engine.goal_level, GoalCapacity(p));
  EXPECT_EQ(p.engine.asking, -1);
  EXPECT_EQ(h.Screen().find("X: yes"), std::string::npos) << h.Screen();
}

class ExplanationsTest : public ValueDisplayTest {
 protected:
  // Numbers 125 to 128 are printed right after an object's name; their leading underscore comes
  // out as the blank between.
  ExplanationsTest() {
    SetMessage(p, 117, "Your answers:");
    SetMessage(p, 118, "You have given no answers yet.");
    SetMessage(p, 119, "Conclusions:");
    SetMessage(p, 120, "Nothing has been concluded yet.");
    SetMessage(p, 124, "How did this object get its value?");
    SetMessage(p, 125, "_has no concluded value; its definition:");
    SetMessage(p, 126, "_was concluded by its definition:");
    SetMessage(p, 127, "_has no value and no definition.");
    SetMessage(p, 128, "_has a value but no definition.");
  }

  // Column (1-based) where the bracket starts on row r; 0 when none.
  int Bracket(int r) {
    const size_t at = h.Row(r).find('[');
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
  }

  // The first alternative of g needs red, not blue and n above 3; unknown_thing is the second. The
  // values of v are sums, so they have to be computed, whereas its DEFAULT is a constant and gets
  // no bracket.
  static constexpr const char* kRules =
      "DEFINE g\nTITLE The goal\nDESCRIPTION the goal\nWEIGHT 0.5\n  red\n  NOT blue\n"
      "  TEST n>3\nOR unknown_thing\nDEFINE v\n  VALUE 0+1\n  VALUE 2+3\nDEFAULT 7\n";
};

TEST_F(ExplanationsTest, RuleLinesWithTheirValues) {
  Load(kRules);
  user.Answer("red", {"1"});
  // The answer makes NOT blue fail, so the consultation leaves this alternative before n. The
  // bracket shows the result of the whole line, hence [no] although blue is true.
  user.Answer("blue", {"1"});
  user.Answer("n", {"5"});
  Consult("g");
  ClearScreen();
  Set(9, " 1");
  ShowRule(p, p.kb.objects[static_cast<size_t>(Obj("g"))].definition);
  // TITLE and DESCRIPTION are not shown; a constant WEIGHT has no bracket,
  // nor has a line with nothing to show: the goal stayed undetermined, and
  // n was never needed.
  EXPECT_EQ(
      Shown(),
      (Lines{"DEFINE g", "WEIGHT 0.5", "  red                                  [yes]",
             "  NOT blue                             [no]", "  TEST n>3", "OR unknown_thing"}));
  // Output starts on row 2, so row 4 is the line of red: DEFINE on 2, WEIGHT on 3.
  EXPECT_EQ(Bracket(4), 40);
  EXPECT_NE(h.Attr(4, 40), h.Attr(4, 1));  // highlighted
  // The column before the bracket keeps the plain attribute, so the highlight begins exactly at
  // the bracket.
  EXPECT_EQ(h.Attr(4, 39), h.Attr(4, 1));
  EXPECT_EQ(p.console().CursorRow(), 9);  // one empty line after the item
  // Setting 9 still reads as it was set before the rule was shown.
  EXPECT_EQ(TrimField(SettingValue(p.msg, 9)), " 1");

  // Computed values of a value definition are numbers, not truth words.
  ClearScreen();
  ShowRule(p, p.kb.objects[static_cast<size_t>(Obj("v"))].definition);
  EXPECT_EQ(Shown(), (Lines{"DEFINE v                               [yes]",
                            "  VALUE 0+1                            [1]",
                            "  VALUE 2+3                            [5]", "DEFAULT 7"}));
}

TEST_F(ExplanationsTest, BracketsAfterLongLinesOrOnALineOfTheirOwn) {
  const std::string name(31, 'a');  // "  NOT " and the name end in column 37
  const std::string same = std::string(29, 'x') + "='" + std::string(29, 'y');
  Load("DEFINE g\n  NOT " + name + "\n  TEST " + same + "\n");  // ends in column 67
  // With 0 stored the NOT line is true; the next store makes both sides of the TEST equal. So both
  // lines have a [yes] to place.
  StoreValue(p, Obj(name), "0", kStoreSilently);
  StoreValue(p, Obj(std::string(29, 'x')), std::string(29, 'y'), kStoreSilently);
  StoreValue(p, Obj("g"), "1", kStoreSilently);
  ShowRule(p, p.kb.objects[static_cast<size_t>(Obj("g"))].definition);
  // Text ending in column 37 gets its bracket directly behind it instead of in column 40. Behind
  // text up to column 67 there is no bracket; it goes to the next line after 40 blanks.
  EXPECT_EQ(Shown(),
            (Lines{"DEFINE g                               [yes]", "  NOT " + name + "[yes]",
                   "  TEST " + same, std::string(40, ' ') + "[yes]"}));
}

TEST_F(ExplanationsTest, ShowingARuleNeverAsks) {
  Load(kRules);
  // With n known the TEST line can be worked out without a question, so it gets a bracket here,
  // unlike after the consultation above.
  StoreValue(p, Obj("n"), "5", kStoreSilently);
  p.engine.asking = -1;
  ShowRule(p, p.kb.objects[static_cast<size_t>(Obj("g"))].definition);
  EXPECT_EQ(user.asked, Lines{});
  EXPECT_EQ(p.engine.asking, -1);
  EXPECT_EQ(h.Row(6), "  TEST n>3                             [yes]");
}

TEST_F(ExplanationsTest, HowExplainsTheNamedObject) {
  Load("DEFINE g\n  a\n  b\nDEFINE b\n  TEST 1\nDEFINE c\n  TEST 0\n");
  // The consultation takes a from the user and concludes b from its definition. c plays no part in
  // g and stays without a value, which gives one object for each kind of note.
  user.Answer("a", {"1"});
  EXPECT_EQ(Consult("g"), " 1");
  const struct {
    const char* keys;
    Lines shown;
  } cases[] = {
      {"{Enter}",
       {"above",
        "B was concluded by its definition:", "DEFINE b                               [yes]",
        "  TEST 1                               [yes]"}},
      {"{Ctrl-Y}a{Enter}", {"above", "A has a value but no definition."}},
      {"{Ctrl-Y}c{Enter}",
       {"above",
        "C has no concluded value; its definition:", "DEFINE c                               [no]",
        "  TEST 0                               [no]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // Showing the rule of c may work out its value, so it is forgotten before each round to keep
    // the note for c the same.
    ForgetObject(p, Obj("c"), 0);
    ClearScreen();
    PrintText(p, "above", 1);
    PrintText(p, "to be cleared", 1);
    // Enter alone accepts the name offered, b; Ctrl-Y empties the field first so that another can
    // be typed.
    h.Keys(c.keys);
    bool explained = false;
    // The last argument is the row from which the screen is cleared: "above" on row 2 stays and
    // the line on row 3 goes.
    ASSERT_TRUE(h.Run([&] { explained = How(p, Obj("b"), 3); }));
    EXPECT_TRUE(explained);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(p.keys.help_context, 39);
  }
  // After a rule one empty line, after a note two.
  EXPECT_EQ(p.console().CursorRow(), 8);
  ClearScreen();
  h.Keys("{Ctrl-Y}x{Enter}{Ctrl-Y}{Enter}");  // no such object: asked again
  // An empty name ends the question without an explanation, so How returns false.
  ASSERT_TRUE(h.Run([&] { EXPECT_FALSE(How(p, Obj("b"), 2)); }));
  EXPECT_EQ(Shown(), Lines{});
}

TEST_F(ExplanationsTest, HowOfAnObjectWithADescriptionUsesIt) {
  Load("DEFINE g\nDESCRIPTION the goal\n  a\n");
  h.Keys("{Enter}");
  ASSERT_TRUE(h.Run([&] { How(p, Obj("g"), 2); }));
  // The description takes the place of the name in the note. Clearing started at row 2, so the
  // note stands there.
  EXPECT_EQ(h.Row(2), "the goal has no concluded value; its definition:");
}

TEST_F(ExplanationsTest, ListsOfAnswersAndConclusions) {
  Load("DEFINE g\n  a\n  b\n  c\nDEFINE b\n  d\n");
  user.Answer("a", {"1"});
  user.Answer("d", {"1"});
  user.Answer("c", {"1"});
  Consult("g");
  // A second value of a is not a second entry; c, given by hand, counts as
  // an answer.
  StoreValue(p, Obj("a"), "red", kStoreSilently);
  // Without a logical type its 1 is listed as "1" and not as "yes".
  Type("c") = 0;
  ClearScreen();
  ListValues(p, ValueList::kAnswers);
  // The list goes by object: RED was stored last but stands with the first entry of a, before d
  // and c. b and g were concluded, so they are left for the other list.
  EXPECT_EQ(Shown(), (Lines{"Your answers:", "T A: yes", "T A: RED", "T D: yes", "T C: 1"}));
  EXPECT_EQ(p.console().CursorRow(), 8);
  ClearScreen();
  ListValues(p, ValueList::kConclusions);
  EXPECT_EQ(Shown(), (Lines{"Conclusions:", "T B: yes", "T G: yes"}));

  // With all stored values gone both lists fall back to their notes, messages 118 and 120.
  TruncateTrail(p, 0);
  for (const auto which : {ValueList::kAnswers, ValueList::kConclusions}) {
    ClearScreen();
    ListValues(p, which);
    EXPECT_EQ(Shown(), Lines{which == ValueList::kAnswers ? "You have given no answers yet."
                                                          : "Nothing has been concluded yet."});
    EXPECT_EQ(p.console().CursorRow(), 4);
  }
}

TEST_F(ExplanationsTest, ListedValuesAreShownThroughTheirValueTexts) {
  Load("DEFINE g\n  a\nDISPLAY a\nTEXT A was ^?\n");
  StoreValue(p, Obj("a"), "1", kStoreSilently);
  // The negative type marks the value as the user's, which puts a among the answers.
  Type("a") = -1;
  Set(9, " 2");
  ListValues(p, ValueList::kAnswers);
  EXPECT_EQ(Shown(), (Lines{"Your answers:", "A was yes"}));
  // Listing runs the item of a, yet setting 9 must read afterwards as it did before.
  EXPECT_EQ(TrimField(SettingValue(p.msg, 9)), " 2");
}

}  // namespace
}  // namespace sag
