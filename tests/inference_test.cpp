#include "engine/inference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_layer.h"
#include "engine/forgetting.h"
#include "engine/goal_stack.h"
#include "engine_fixture.h"
#include "expr/evaluator.h"

namespace sag {
namespace {

using test::EngineFixture;
using test::SetMessage;
using Lines = std::vector<std::string>;

class InferenceTest : public EngineFixture {
 protected:
  // A chain o1 <- o2 <- ... <- on of logical definitions ending in a test
  // that needs nothing.
  static std::string Chain(int n) {
    std::string s;
    for (int i = 1; i < n; ++i)
      s += "DEFINE o" + std::to_string(i) + "\n  o" + std::to_string(i + 1) + "\n";
    return s + "DEFINE o" + std::to_string(n) + "\n  TEST 1\n";
  }

  bool NoRunningMarks() {
    for (int o = 1; o <= p.kb.object_count; ++o)
      if (p.kb.value_head[static_cast<size_t>(o)] < 0) return false;
    return true;
  }
};

TEST_F(InferenceTest, LogicalDefinitionAsksWhatItNeedsAndShowsTheGoal) {
  Load("DEFINE a\n  b\n  c\n");
  user.Answer("b", {"1"});
  user.Answer("c", {"0.5"});
  EXPECT_EQ(Consult("a"), " .5");
  EXPECT_EQ(Trail(), "b= 1 c= .5 a= .5");
  EXPECT_EQ(user.asked, (Lines{"b", "c"}));
  // Answers are the user's; the conclusion is the definition's.
  EXPECT_EQ(p.kb.value_type[static_cast<size_t>(Obj("b"))], -1);
  EXPECT_EQ(p.kb.value_type[static_cast<size_t>(Obj("a"))], 1);
  EXPECT_EQ(Shown(), (Lines{"A = .5"}));
  EXPECT_EQ(p.engine.goal_level, 0);
  EXPECT_TRUE(NoRunningMarks());
}

TEST_F(InferenceTest, StoredTextsAreNormalised) {
  Load("DEFINE x\n  TEST 1\n");
  const struct {
    const char* given;
    const char* stored;
  } cases[] = {
      {"5", " 5"},   {"5.0", " 5"}, {"-2.50", "-2.5"}, {"0.25", " .25"}, {"RED", "red"},
      {"?", "?"},    {"1", " 1"},   {"0", " 0"},       {" 1", " 1"},     {"01", " 1"},
      {"1.", " 1"},  {"10", " 10"}, {"00", " 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    ForgetObject(p, Obj("x"), 0);
    EXPECT_EQ(StoreValue(p, Obj("x"), c.given, kStoreSilently), c.stored);
    EXPECT_EQ(Values("x"), (Lines{c.stored}));
  }
}

TEST_F(InferenceTest, NumbersTooLargeAreNeverStored) {
  Load("DEFINE x\n  TEST 1\n");
  // " INF" and the like are what stores wrote for them before.
  for (const char* given : {"1e400", "-1D999", " INF", "-INF", " NAN"}) {
    SCOPED_TRACE(given);
    p.shell.pending_error = 0;
    EXPECT_EQ(StoreValue(p, Obj("x"), given, kStoreSilently), "");
    EXPECT_EQ(p.shell.pending_error, 46);
    EXPECT_EQ(Values("x"), Lines{});
  }
  // A word is no number, whatever it spells.
  p.shell.pending_error = 0;
  EXPECT_EQ(StoreValue(p, Obj("x"), "INF", kStoreSilently), "inf");
  ForgetObject(p, Obj("x"), 0);
  EXPECT_EQ(StoreValue(p, Obj("x"), "1E23", kStoreSilently), " 1D+23");
}

TEST_F(InferenceTest, StoringTheFirstValueAgainDoesNothing) {
  Load("DEFINE x\n  TEST 1\nDEFINE y\n  VALUE x\n");
  Set(6, " 1");
  const int x = Obj("x");
  EXPECT_EQ(StoreValue(p, x, "Red", 1), "red");
  ForgetObject(p, Obj("y"), 0);  // what the store chained forward
  ClearScreen();
  EXPECT_EQ(StoreValue(p, x, "RED", 1), "red");
  EXPECT_EQ(Trail(), "x=red");
  EXPECT_EQ(Shown(), Lines{});
  // A different text is a further value; the first one still answers.
  EXPECT_EQ(StoreValue(p, x, "blue", kStoreSilently), "blue");
  EXPECT_EQ(Values("x"), (Lines{"red", "blue"}));
  EXPECT_EQ(DetermineValue(p, x), "red");
}

TEST_F(InferenceTest, StopRequestsStillStoreErrorsDoNot) {
  Load("DEFINE x\n  TEST 1\nDEFINE y\n  TEST 1\n");
  p.shell.pending_error = -1;
  EXPECT_EQ(StoreValue(p, Obj("x"), "1", kStoreSilently), " 1");
  EXPECT_EQ(DetermineValue(p, Obj("x")), "??");  // nothing is determined meanwhile
  p.shell.pending_error = 43;
  EXPECT_EQ(StoreValue(p, Obj("y"), "1", kStoreSilently), "1");
  EXPECT_EQ(Trail(), "x= 1");
}

TEST_F(InferenceTest, ValueTypesFollowTheFirstUse) {
  Load("DEFINE x\n  TEST 1\n");
  const int x = Obj("x");
  auto& type = p.kb.value_type[static_cast<size_t>(x)];
  const struct {
    int before, given, after;
  } cases[] = {{0, 3, 3}, {2, 1, 1}, {2, -1, -1}, {2, 3, 2}, {3, 1, 3}, {1, 2, 1}, {-2, 1, -2}};
  for (const auto& c : cases) {
    type = static_cast<int16_t>(c.before);
    SetValueType(p, x, c.given);
    EXPECT_EQ(type, c.after) << c.before << " " << c.given;
  }
  type = 0;
  StoreValue(p, x, "12", kStoreSilently);
  EXPECT_EQ(type, 2);
  ForgetObject(p, x, 0);
  StoreValue(p, x, "red", kStoreSilently);
  EXPECT_EQ(type, 3);
}

TEST_F(InferenceTest, UnknownResultTakesTheDefault) {
  const struct {
    const char* source;
    Lines values;
  } cases[] = {
      {"DEFINE x\n  DEFAULT 7\n  VALUE u\n", {" 7"}},
      // w has no answer: undetermined with questions allowed stores "?".
      {"DEFINE x\n  DEFAULT w\n  VALUE u\n", {"?"}},
      // A DEFAULT that fails stores nothing: its message stands.
      {"DEFINE x\n  DEFAULT 1/0\n  VALUE u\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Load(c.source);
    user.Answer("u", {"?"});
    Consult("x");
    EXPECT_EQ(Values("x"), c.values);
    EXPECT_EQ(p.shell.pending_error != 0, c.values.empty());
  }
}

TEST_F(InferenceTest, UndeterminedDefaultWithoutQuestionsStoresNothing) {
  Load("DEFINE y\n  DEFAULT w\n  VALUE u\nDEFINE u\n  VALUE 1\n");
  const int y = Obj("y");
  p.kb.default_link[static_cast<size_t>(y)] =
      p.kb.cells[static_cast<size_t>(p.kb.objects[static_cast<size_t>(y)].definition + 1)].operand;
  p.engine.asking = 0;
  EXPECT_EQ(StoreValue(p, y, "?", 1), "??");
  EXPECT_EQ(Trail(), "");
  EXPECT_EQ(p.kb.undetermined[static_cast<size_t>(y)], 0);
}

TEST_F(InferenceTest, UndeterminedIsRememberedUntilAValueIsStored) {
  Load("DEFINE g\n  a\nDEFINE h\n  TEST 1\n");
  const int a = Obj("a");
  StartRun(p);
  EXPECT_EQ(StoreValue(p, a, "??", 1), "??");
  EXPECT_EQ(Trail(), "");
  EXPECT_EQ(p.kb.undetermined[static_cast<size_t>(a)], -1);
  p.engine.asking = 0;
  user.Answer("a", {"1"});
  EXPECT_EQ(DetermineValue(p, a), "??");
  // With questions allowed it is asked after all.
  p.engine.asking = -1;
  EXPECT_EQ(DetermineValue(p, a), " 1");
  EXPECT_EQ(user.asked, Lines{"a"});
  // Any store clears every mark.
  StoreValue(p, Obj("g"), "??", 1);
  StoreValue(p, Obj("h"), "1", kStoreSilently);
  EXPECT_EQ(p.kb.undetermined[static_cast<size_t>(Obj("g"))], -1);
  StoreValue(p, Obj("h"), "0", 1);
  EXPECT_EQ(p.kb.undetermined[static_cast<size_t>(Obj("g"))], 0);
  // Marks on the highest record and below it go with the next store.
  ASSERT_GT(Obj("h"), Obj("g"));
  StoreValue(p, Obj("h"), "??", 1);
  StoreValue(p, Obj("g"), "??", 1);
  StoreValue(p, a, "0", 1);
  EXPECT_EQ(p.kb.undetermined[static_cast<size_t>(Obj("h"))], 0);
  EXPECT_EQ(p.kb.undetermined[static_cast<size_t>(Obj("g"))], 0);
}

TEST_F(InferenceTest, CircularDefinitionIsReportedWhileQuestionsAreAllowed) {
  Load("DEFINE a\n  b\nDEFINE b\n  NOT a\n");
  SetMessage(p, 49, "circular: **");
  EXPECT_EQ(Consult("a"), "");
  EXPECT_EQ(p.shell.pending_error, 49);
  EXPECT_NE(h.Screen().find("circular: A"), std::string::npos) << h.Screen();
  EXPECT_EQ(Trail(), "");
  EXPECT_EQ(p.engine.goal_level, 0);
  EXPECT_TRUE(NoRunningMarks());
}

TEST_F(InferenceTest, CircularDefinitionIsQuietlyUndeterminedWithoutQuestions) {
  Load("DEFINE a\n  b\nDEFINE b\n  NOT a\nDEFINE k\n  TEST 1\n");
  StoreValue(p, Obj("k"), "1", kStoreSilently);
  p.engine.asking = 0;
  EXPECT_EQ(DetermineValue(p, Obj("a")), "??");
  EXPECT_EQ(p.shell.pending_error, 0);
  EXPECT_EQ(Trail(), "k= 1");
  EXPECT_TRUE(NoRunningMarks());
}

TEST_F(InferenceTest, InferValueNeedsADefinitionAndSomethingToGoOn) {
  Load("DEFINE x\n  TEST 1\nDEFINE k\n  TEST 1\n");
  p.engine.asking = 0;
  // Without questions and with an empty trail the definition is not run.
  EXPECT_EQ(InferValue(p, Obj("x")), "??");
  EXPECT_EQ(Trail(), "");
  StoreValue(p, Obj("k"), "1", kStoreSilently);
  EXPECT_EQ(InferValue(p, Obj("x")), " 1");
  EXPECT_EQ(Trail(), "k= 1 x= 1");
}

TEST_F(InferenceTest, ObjectWithoutDefinitionIsNotInferred) {
  Load("DEFINE g\n  a\n");
  StartRun(p);
  user.Answer("a", {"1"});
  EXPECT_EQ(InferValue(p, Obj("a")), "??");
  EXPECT_EQ(user.asked, Lines{});
}

TEST_F(InferenceTest, GoalStackLimitStopsADeepChain) {
  // 21 nested definitions: the 21st does not fit a stack of 20.
  p.kb.Allocate(CapacitiesForModel(1));
  ASSERT_EQ(p.kb.cap.goals, 20);
  Load(Chain(22));
  SetMessage(p, 51, "too deep: **");
  EXPECT_EQ(Consult("o1"), "");
  EXPECT_EQ(p.shell.pending_error, 51);
  EXPECT_NE(h.Screen().find("too deep: DEFINE O21"), std::string::npos) << h.Screen();
  EXPECT_EQ(Trail(), "");
  EXPECT_EQ(p.engine.goal_level, 0);
  EXPECT_TRUE(NoRunningMarks());
}

TEST_F(InferenceTest, QuestionThatDoesNotFitTheGoalStackNamesItsObject) {
  p.kb.Allocate(CapacitiesForModel(1));
  ASSERT_EQ(p.kb.cap.goals, 20);
  std::string kb;
  for (int i = 1; i < 20; ++i)
    kb += "DEFINE o" + std::to_string(i) + "\n  o" + std::to_string(i + 1) + "\n";
  Load(kb + "DEFINE o20\n  leaf\n");
  SetMessage(p, 51, "too deep: **");
  SetMessage(p, 57, "asking_");
  user.Answer("leaf", {"1"});
  EXPECT_EQ(Consult("o1"), "");
  EXPECT_EQ(p.shell.pending_error, 51);
  EXPECT_NE(h.Screen().find("too deep: ASKING LEAF"), std::string::npos) << h.Screen();
  EXPECT_EQ(user.asked, Lines{});
  EXPECT_EQ(p.engine.goal_level, 0);
}

TEST_F(InferenceTest, ChainWithinTheLimitConcludes) {
  Load(Chain(10));
  Set(9, " 0");
  EXPECT_EQ(Consult("o1"), " 1");
  EXPECT_EQ(p.shell.pending_error, 0);
  EXPECT_EQ(p.kb.value_count, 10);
}

TEST_F(InferenceTest, GoalStackLimitOfTheLargeModel) {
  p.kb.Allocate(CapacitiesForModel(3));
  ASSERT_EQ(p.kb.cap.goals, 50);
  Load(Chain(120));
  Set(9, " 0");
  EXPECT_EQ(Consult("o1"), "");
  EXPECT_EQ(p.shell.pending_error, 51);
  EXPECT_NE(h.Screen().find("DEFINE O51"), std::string::npos) << h.Screen();
  EXPECT_EQ(p.engine.goal_level, 0);
  EXPECT_TRUE(NoRunningMarks());
  // Half as deep, with every open goal re-tried: well within the stack.
  Load(Chain(25));
  Set(9, " 0");
  EXPECT_EQ(Consult("o1"), " 1");
  EXPECT_EQ(p.kb.value_count, 25);
}

TEST_F(InferenceTest, NativeStackGuardStopsBeforeTheStackRunsOut) {
  Load(Chain(5));
  // As if the stack were almost used up already.
  p.engine.stack_reserve = StackRemaining();
  EXPECT_EQ(Consult("o1"), "");
  EXPECT_EQ(p.shell.pending_error, 51);
  EXPECT_EQ(p.engine.goal_level, 0);
  EXPECT_TRUE(NoRunningMarks());
  EXPECT_LT(StackRemaining(), SIZE_MAX);
}

TEST_F(InferenceTest, ForwardChainingInfersEveryUserOfTheValue) {
  Load(
      "DEFINE g\n  a\n  k\n"
      "DEFINE x\n  a\n"
      "DEFINE y\n  VALUE a+1\n"
      "DEFINE v\n  a\n  q\n"
      "DEFINE w\n  q\n");
  Set(6, " 1");
  user.Answer("a", {"1"});
  user.Answer("k", {"1"});
  user.Answer("q", {"1"});
  EXPECT_EQ(Consult("g"), " 1");
  EXPECT_EQ(Trail(), "a= 1 x= 1 y= 2 k= 1 g= 1");
  // Inferred without questions: q is needed by v but never asked.
  EXPECT_EQ(user.asked, (Lines{"a", "k"}));
  EXPECT_EQ(Values("v"), Lines{});
  EXPECT_EQ(Values("w"), Lines{});
}

TEST_F(InferenceTest, ForwardChainingGoesOnAfterTheGoalIsSettled) {
  // The goal is the first user of a: once it is settled the chaining still
  // reaches x, which is no part of the goal's determination.
  Load("DEFINE g\n  a\nDEFINE x\n  a\n  TEST 1\n");
  Set(6, " 1");
  user.Answer("a", {"1"});
  EXPECT_EQ(Consult("g"), " 1");
  EXPECT_EQ(Trail(), "a= 1 g= 1 x= 1");
}

TEST_F(InferenceTest, ForwardCascadeRunsEachDefinitionOnce) {
  // Sixteen steps deep from the answer: each step one goal level.
  std::string kb = "DEFINE g\n  a\n  k\nDEFINE x1\n  a\n";
  for (int i = 2; i <= 16; ++i)
    kb += "DEFINE x" + std::to_string(i) + "\n  x" + std::to_string(i - 1) + "\n";
  Load(kb);
  Set(6, " 1");
  Set(9, " 0");
  user.Answer("a", {"1"});
  user.Answer("k", {"1"});
  EXPECT_EQ(Consult("g"), " 1");
  EXPECT_EQ(p.shell.pending_error, 0);
  EXPECT_EQ(Values("x16"), Lines{" 1"});
}

TEST_F(InferenceTest, WithoutForwardChainingTheOpenGoalsAreRetriedInnermostFirst) {
  Load("DEFINE g\n  m\nDEFINE m\n  a\nDEFINE x\n  a\n");
  user.Answer("a", {"1"});
  EXPECT_EQ(Consult("g"), " 1");
  EXPECT_EQ(Trail(), "a= 1 m= 1 g= 1");
  EXPECT_EQ(p.kb.value_head[static_cast<size_t>(Obj("x"))], 0);
}

// A re-try without questions goes on after the lines whose objects had
// values at its last run; a line whose object got a value since is read
// again, and what the kept lines gave (false conjunctions, the best
// candidate so far) still counts.
TEST_F(InferenceTest, ReTriedGoalsGoOnAfterTheLinesAlreadyDecided) {
  struct Case {
    const char* source;
    std::vector<std::pair<std::string, std::string>> answers;
    const char* goal;
    const char* value;
    const char* trail;
  };
  const Case cases[] = {
      {"DEFINE g\n  a\n  m\n  c\nDEFINE m\n  b\n",
       {{"a", "1"}, {"b", "1"}, {"c", "1"}},
       "g",
       " 1",
       "a= 1 b= 1 m= 1 c= 1 g= 1"},
      {"DEFINE g\n  a\nOR b\n  c\n",
       {{"a", "0"}, {"b", "1"}, {"c", "0"}},
       "g",
       " 0",
       "a= 0 b= 1 c= 0 g= 0"},
      {"DEFINE g\n  a\n  NOT b\nOR c\n",
       {{"a", "0"}, {"c", "1"}},
       "g",
       " 1",
       "a= 0 c= 1 g= 1"},
      {"DEFINE best\nSELECT MAXIMUM c1\n  c2\n  c3\n",
       {{"c1", "3"}, {"c2", "9"}, {"c3", "5"}},
       "best",
       "c2",
       "c1= 3 c2= 9 c3= 5 best=c2"},
      // Value lines: those that gave "?" from an object with it are passed
      // over, one whose object got a value since gives it.
      {"DEFINE g\n  VALUE a\n  VALUE m\n  VALUE c\nDEFINE m\n  VALUE b\n",
       {{"a", "?"}, {"b", "?"}, {"c", "5"}},
       "g",
       " 5",
       "a=? b=? m=? c= 5 g= 5"},
      {"DEFINE g\n  VALUE a\n  VALUE a+1\n  VALUE c\n",
       {{"a", "?"}, {"c", "2"}},
       "g",
       " 2",
       "a=? c= 2 g= 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Load(c.source);
    user.answers.clear();
    user.asked.clear();
    std::vector<std::string> order;
    for (const auto& [name, answer] : c.answers) {
      user.Answer(name, {answer});
      order.push_back(name);
    }
    EXPECT_EQ(Consult(c.goal), c.value);
    EXPECT_EQ(Trail(), c.trail);
    EXPECT_EQ(user.asked, order);
    EXPECT_TRUE(NoRunningMarks());
  }
}

// A candidate whose no is known already: the re-try after its first
// answer finds it false, so its second question is never asked.
TEST_F(InferenceTest, ReTryAfterAnAnswerConcludesFromANoGivenBefore) {
  Load("DEFINE diag\nSELECT FIRST c1\n  c2\nDEFINE c1\n  q3\nDEFINE c2\n  q1\n  q2\n  q3\n");
  user.Answer("q3", {"0"});
  user.Answer("q1", {"1"});
  user.Answer("q2", {"1"});
  EXPECT_EQ(Consult("diag"), "?");
  EXPECT_EQ(user.asked, (Lines{"q3", "q1"}));
  EXPECT_EQ(Trail(), "q3= 0 c1= 0 q1= 1 c2= 0 diag=?");
}

TEST_F(InferenceTest, DisplayModes) {
  const struct {
    const char* mode;
    Lines lines;
  } cases[] = {
      {" 0", {"G = yes"}},
      {" 1", {"M = yes", "G = yes"}},
      {" 2",
       // The answer to a (asked at level 3) re-tries the open goals one
       // after the other, each one level above the question.
       {" ask 1 DEFINE g", "  ask 2 DEFINE m", "    quiet 4 DEFINE m", "M = yes",
        "    done 4 DEFINE m", "    quiet 4 DEFINE g", "G = yes", "    done 4 DEFINE g",
        "  done 2 DEFINE m", " done 1 DEFINE g"}},
  };
  SetMessage(p, 165, "quiet_**_");
  SetMessage(p, 166, "ask_**_");
  SetMessage(p, 167, "done_**_");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Load("DEFINE g\n  m\nDEFINE m\n  a\n");
    Set(9, c.mode);
    user.Answer("a", {"1"});
    Consult("g");
    EXPECT_EQ(Shown(), c.lines);
  }
}

TEST_F(InferenceTest, GoalShowsTheValueTextsItsValuesName) {
  Load(
      "DEFINE pick\n  SELECT FIRST red\n  blue\n"
      "DEFINE red\n  VALUE 0\nDEFINE blue\n  VALUE 1\n"
      "DISPLAY blue\n  TEXT Blue it is\n");
  Set(9, " 0");
  EXPECT_EQ(Consult("pick"), "blue");
  EXPECT_EQ(Shown(), (Lines{"PICK = BLUE", "Blue it is"}));
}

TEST_F(InferenceTest, FullTrailIsCompactedBeforeMessage44) {
  Capacities c = CapacitiesForModel(1);
  c.values = 3;
  p.kb.Allocate(c);
  Load("DEFINE k\n  TEST 1\n");
  SetMessage(p, 44, "full: **");
  for (const char* name : {"a", "b", "c", "d", "e"}) ReferenceObject(p, name);
  for (const char* name : {"a", "b", "c"}) StoreValue(p, Obj(name), "1", kStoreSilently);
  ForgetObject(p, Obj("b"), 0);
  EXPECT_EQ(StoreValue(p, Obj("d"), "1", kStoreSilently), " 1");
  EXPECT_EQ(Trail(), "a= 1 c= 1 d= 1");
  EXPECT_EQ(p.kb.value_head[static_cast<size_t>(Obj("c"))], 2);
  EXPECT_EQ(StoreValue(p, Obj("e"), "1", kStoreSilently), "");
  EXPECT_EQ(p.shell.pending_error, 44);
  EXPECT_NE(h.Screen().find("full: E"), std::string::npos);
  EXPECT_EQ(Trail(), "a= 1 c= 1 d= 1");
}

TEST_F(InferenceTest, ValueFromAnotherDefinitionSettlesTheEnclosingGoal) {
  Load("DEFINE g\n  h\n  k\nDEFINE h\n  LET g=1\n  TEST 1\n");
  user.Answer("k", {"1"});
  EXPECT_EQ(Consult("g"), " 1");
  EXPECT_EQ(Values("g"), Lines{" 1"});
  // h stopped as soon as g was settled; k was never needed.
  EXPECT_EQ(Values("h"), Lines{});
  EXPECT_EQ(user.asked, Lines{});
}

TEST_F(InferenceTest, PropagatePendingValuesChainsFromEachNewValueOnce) {
  SetMessage(p, 123, "nothing new");
  SetMessage(p, 148, "no values");
  Load("DEFINE x\n  a\nDEFINE y\n  x\n");
  EXPECT_FALSE(PropagatePendingValues(p, 1));
  p.engine.asking = -1;
  EXPECT_FALSE(PropagatePendingValues(p, 1));
  EXPECT_EQ(Shown(), Lines{"no values"});
  p.engine.asking = 0;
  StoreValue(p, Obj("a"), "1", kStoreSilently);
  EXPECT_TRUE(PropagatePendingValues(p, 0));
  EXPECT_EQ(Trail(), "a= 1 x= 1 y= 1");
  EXPECT_EQ(p.engine.propagation_mark, 3);
  // Setting 9 is back as it was.
  EXPECT_EQ(SettingValue(p.msg, 9), " 1");
  ClearScreen();
  p.engine.asking = -1;
  EXPECT_FALSE(PropagatePendingValues(p, 1));
  EXPECT_EQ(Shown(), Lines{"nothing new"});
}

TEST_F(InferenceTest, DisplayNames) {
  Load("DEFINE pump_2\n  DESCRIPTION the main pump\n  TEST 1\nDEFINE valve_1\n  pump_2\n");
  EXPECT_EQ(DisplayName(p, Obj("pump_2")), "the main pump");
  EXPECT_EQ(DisplayName(p, Obj("valve_1")), "VALVE 1");
}

TEST_F(InferenceTest, TruthValueCheck) {
  Load("DEFINE x\n  TEST 1\n");
  for (const char* ok : {" 0", " 1", " .5"}) EXPECT_TRUE(CheckTruthValue(p, ok)) << ok;
  for (const char* bad : {" 1.5", "-1", "red"}) {
    p.shell.pending_error = 0;
    EXPECT_FALSE(CheckTruthValue(p, bad)) << bad;
    EXPECT_EQ(p.shell.pending_error, 43) << bad;
  }
  p.shell.pending_error = 0;
  EXPECT_FALSE(CheckTruthValue(p, "?"));
  EXPECT_EQ(p.shell.pending_error, 43);
}

}  // namespace
}  // namespace sag
