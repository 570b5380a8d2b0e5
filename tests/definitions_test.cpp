/*
 * Checks how an object's value is determined from its definition and what the statement lines in
 * an item do. The tests load a small source, script the answers by object name and consult g, then
 * compare the result, the questions in the order asked, and the trail. Other tests plant values or
 * change stored cells directly and run a single statement, to reach states that the source checker
 * or an ordinary consultation would not produce.
 */
#include "engine/definitions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/inference.h"
#include "engine/statements.h"
#include "engine/value_display.h"
#include "engine_fixture.h"
#include "kb/objects.h"
#include "platform/headless_backend.h"
#include "platform/keys.h"

namespace sag {
namespace {

using test::EngineFixture;
using test::SetMessage;
using Lines = std::vector<std::string>;
using Answers = std::map<std::string, Lines>;

struct Case {
  const char* what;
  const char* source;  // defines g
  Answers answers;
  const char* result;
  Lines asked;
};

class DefinitionsTest : public EngineFixture {
 protected:
  // Each case a knowledge base of its own, consulted on g.
  template <size_t N>
  void RunCases(const Case (&cases)[N]) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Load(c.source);
      Script(c.answers);
      // The record of questions and the scripted answers outlive a Load. Both are cleared, because
      // a case may leave answers unused that would otherwise serve the next one.
      user.asked.clear();
      EXPECT_EQ(Consult("g"), c.result);
      EXPECT_EQ(user.asked, c.asked);
      EXPECT_EQ(p.shell.pending_error, 0);
      user.answers.clear();
    }
  }

  // Row r of the screen as it was when the last key was read.
  std::string ShownRow(int r) {
    const std::string all = ScreenText(h.backend().Shown());
    size_t at = 0;
    // Steps over r - 1 line ends, so for r = 1 the row starts at 0.
    for (int i = 1; i < r; ++i) at = all.find('\n', at) + 1;
    std::string row = all.substr(at, all.find('\n', at) - at);
    // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
  }

  void Script(const Answers& answers) {
    for (const auto& [name, list] : answers)
      for (const auto& a : list) user.answers[name].push_back(a);
  }

  // Cell `line` (1 = the line after the header) of the object's definition.
  int DefinitionCell(std::string_view name, int line) {
    // The header is cell 0 of the definition, so the first line below it is 1.
    return p.kb.objects[static_cast<size_t>(Obj(name))].definition + line;
  }

  // Gives objects values without display or spreading; a negative type marks
  // an answer.
  void Give(std::string_view name, std::string_view value, int type) {
    // The type is set after storing, so it holds whatever type StoreValue gave the record.
    const int o = Obj(name);
    StoreValue(p, o, value, kStoreSilently);
    p.kb.value_type[static_cast<size_t>(o)] = static_cast<int16_t>(type);
  }
};

TEST_F(DefinitionsTest, LogicalDefinitions) {
  // A false condition ends its conjunction and a true one ends the whole definition, which is why
  // objects further on are missing from the asked lists. An unknown condition also stops the
  // questions of its conjunction, but a later alternative is still tried. In the last case both
  // alternatives are undetermined, so a is asked a second time and its next answer, 1, decides.
  const Case cases[] = {
      {"a false: b is neither determined nor asked; the alternative decides",
       "DEFINE g\n  a\n  b\n  OR c\n",
       {{"a", {"0"}}, {"c", {"0.7"}}},
       " .7",
       {"a", "c"}},
      {"negated object", "DEFINE g\n  NOT a\n", {{"a", {"0.25"}}}, " .75", {"a"}},
      {"tests", "DEFINE g\n  TEST n>3\n  NOT TEST n>5\n", {{"n", {"4"}}}, " 1", {"n"}},
      {"negated alternative test",
       "DEFINE g\n  a\n  OR NOT TEST n>5\n",
       {{"a", {"0"}}, {"n", {"7"}}},
       " 0",
       {"a", "n"}},
      {"a true alternative ends the definition",
       "DEFINE g\n  a\n  OR b\n  OR c\n",
       {{"a", {"1"}}},
       " 1",
       {"a"}},
      {"weight scales a true result",
       "DEFINE g\n  WEIGHT 0.5\n  a\n",
       {{"a", {"1"}}},
       " .5",
       {"a"}},
      {"unknown weight with a true conjunction",
       "DEFINE g\n  WEIGHT w\n  a\n",
       {{"w", {"?"}}, {"a", {"1"}}},
       "?",
       {"w", "a"}},
      {"weight 0 ends the definition at once", "DEFINE g\n  WEIGHT 0\n  a\n", {}, " 0", {}},
      {"an unknown conjunction asks nothing more",
       "DEFINE g\n  a\n  b\n  OR c\n",
       {{"a", {"?"}}, {"b", {"1"}}, {"c", {"1"}}},
       " 1",
       {"a", "c"}},
      // Suppressing the questions of one conjunction must not hide the
      // unknown of a later one.
      {"an unknown in a later conjunction still counts",
       "DEFINE g\n  a\n  b\n  OR c\n  d\n",
       {{"a", {"?"}}, {"b", {"1"}}, {"c", {"1"}}, {"d", {"?"}}},
       "?",
       {"a", "c", "d"}},
      {"every conjunction undetermined: a second pass asks again",
       "DEFINE g\n  a\n  OR b\n",
       {{"a", {"??", "1"}}, {"b", {"??"}}},
       " 1",
       {"a", "b", "a"}},
  };
  RunCases(cases);
}

TEST_F(DefinitionsTest, BothLogicsOfSetting5) {
  // With setting 5 at 1, AND takes the smaller and OR the larger value: .6 and .8. At 0 they
  // multiply and combine as probabilities: .8 * .6 = .48 and 1 - .2 * .4 = .92.
  const struct {
    const char* logic;
    const char* source;
    const char* result;
  } cases[] = {
      {" 1", "DEFINE g\n  a\n  b\n", " .6"},
      {" 1", "DEFINE g\n  a\n  OR b\n", " .8"},
      {" 0", "DEFINE g\n  a\n  b\n", " .48"},
      {" 0", "DEFINE g\n  a\n  OR b\n", " .92"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.logic) + " " + c.source);
    Load(c.source);
    Set(5, c.logic);
    Script({{"a", {"0.8"}}, {"b", {"0.6"}}});
    EXPECT_EQ(Consult("g"), c.result);
  }
}

TEST_F(DefinitionsTest, EmptyFirstConjunctionIsTrue) {
  // The checker wants a conjunct before the first alternative; a stored
  // item may still begin with one (a note line takes the conjunct's place).
  Load("DEFINE g\n  x\n  OR a\n");
  // Overwrites the line for x, so that nothing stands before OR. A conjunction without conditions
  // counts as true.
  p.kb.cells[static_cast<size_t>(DefinitionCell("g", 1))].code = KEYWORD_51;
  Script({{"a", {"0"}}});
  EXPECT_EQ(Consult("g"), " 1");
  // The true first conjunction already decides, so a is not asked although it has an answer ready.
  EXPECT_EQ(user.asked, Lines{});
}

TEST_F(DefinitionsTest, ConditionThatIsNoTruthValueStopsTheConsultation) {
  // A literal out of range is refused when the line is checked; a
  // computed one shows only when it runs.
  Load("DEFINE g\n  a\n  TEST 3/2\n");
  SetMessage(p, 43, "not a truth value: **");
  Script({{"a", {"1"}}});
  // a is true, so the run goes on to 3/2 = 1.5, which is above 1. The consultation stops, and the
  // empty result means that g received no value.
  EXPECT_EQ(Consult("g"), "");
  EXPECT_EQ(p.shell.pending_error, 43);
  EXPECT_NE(h.Screen().find("not a truth value: DEFINE G"), std::string::npos) << h.Screen();
  EXPECT_EQ(Values("g"), Lines{});
}

TEST_F(DefinitionsTest, ValueDefinitions) {
  const Case cases[] = {
      {"unknown, undetermined, unknown",
       "DEFINE g\n  VALUE a\n  VALUE b\n  VALUE c\n",
       {{"a", {"?"}}, {"b", {"??"}}, {"c", {"?"}}},
       "??",
       {"a", "b", "c"}},
      {"the first value wins",
       "DEFINE g\n  VALUE a\n  VALUE 7\n  VALUE b\n",
       {{"a", {"?"}}},
       " 7",
       {"a"}},
      {"all unknown", "DEFINE g\n  VALUE a\n", {{"a", {"?"}}}, "?", {"a"}},
      {"texts", "DEFINE g\n  VALUE 'Red\n", {}, "red", {}},
  };
  RunCases(cases);
}

TEST_F(DefinitionsTest, Selections) {
  // The candidates are named after their values, so the expected winner can be read from its name.
  const char* kCandidates =
      "DEFINE c3\n  VALUE 3\nDEFINE c9\n  VALUE 9\nDEFINE c5\n  VALUE 5\nDEFINE c0\n  VALUE 0\n";
  auto with = [&](const std::string& g) { return g + kCandidates; };
  // The strings must outlive the cases, which keep just the pointers from c_str. The filter of the
  // second source lets 3 and 5 through and drops 9, so the maximum is c5.
  const std::string s[] = {
      with("DEFINE g\n  SELECT MAXIMUM c3\n  c9\n  c5\n"),
      with("DEFINE g\n  FILTER candidate<6\n  SELECT MAXIMUM c3\n  c9\n  c5\n"),
      with("DEFINE g\n  SELECT MINIMUM c9\n  c3\n  c0\n  c5\n"),
      with("DEFINE g\n  SELECT FIRST c0\n  c5\n  c9\n"),
      "DEFINE g\n  SELECT FIRST a\n  b\n",
      "DEFINE g\n  SELECT KNOWN a\n  b\n",
      "DEFINE g\n  SELECT FIRST a\n  b\n",
  };
  // A selection's value is the name of the winning candidate, not that candidate's value.
  const Case cases[] = {
      {"maximum", s[0].c_str(), {}, "c9", {}},
      {"maximum of those the filter lets through", s[1].c_str(), {}, "c5", {}},
      // 0 does not qualify.
      {"minimum", s[2].c_str(), {}, "c3", {}},
      {"first that qualifies", s[3].c_str(), {}, "c5", {}},
      {"first stops at an unknown", s[4].c_str(), {{"a", {"?"}}, {"b", {"1"}}}, "?", {"a"}},
      {"known passes over it", s[5].c_str(), {{"a", {"?"}}, {"b", {"1"}}}, "b", {"a", "b"}},
      {"nothing qualifies", s[6].c_str(), {{"a", {"0"}}, {"b", {"0"}}}, "?", {"a", "b"}},
  };
  RunCases(cases);
}

TEST_F(DefinitionsTest, SelectAllCollectsEveryQualifyingName) {
  // a and c have values other than 0 and are collected; b = 0 does not qualify.
  Load(
      "DEFINE g\n  SELECT ALL a\n  b\n  c\n"
      "DEFINE a\n  VALUE 1\nDEFINE b\n  VALUE 0\nDEFINE c\n  VALUE 2\n");
  EXPECT_EQ(Consult("g"), "a");
  EXPECT_EQ(Values("g"), (Lines{"a", "c"}));
  // Each candidate's value re-tries the selection, which concludes inside
  // the last of them; the runs it cut short leave nothing behind.
  EXPECT_EQ(Trail(), "a= 1 b= 0 c= 2 g=a g=c");
  // The object answers with its first value.
  EXPECT_EQ(DetermineValue(p, Obj("g")), "a");
}

TEST_F(DefinitionsTest, SelectAllCutShortLeavesNoStrayRecords) {
  // The STOP line stands after two candidates that qualify, so names have been found when the run
  // is cut short.
  Load("DEFINE g\n  SELECT ALL a\n  b\n  STOP halt\n  c\n");
  for (const char* name : {"a", "b", "c"}) Give(name, "1", -2);
  p.engine.propagation_mark = p.kb.value_count;  // no quiet pass first
  EXPECT_EQ(Consult("g"), "");
  EXPECT_EQ(p.shell.pending_error, -1);
  // Neither a nor b was stored as a value of g: names found before the stop do not remain.
  EXPECT_EQ(Trail(), "a= 1 b= 1 c= 1");
  EXPECT_EQ(Values("g"), Lines{});
}

TEST_F(DefinitionsTest, SelectionDereferencesValuesThatNameObjects) {
  // The value of a is the text low, which names an object worth 0.2, and b leads to high, worth
  // 0.9. The comparison is between those numbers, so b wins.
  Load(
      "DEFINE g\n  SELECT MAXIMUM a\n  b\n"
      "DEFINE a\n  VALUE 'low\nDEFINE b\n  VALUE 'high\n"
      "DEFINE low\n  VALUE 0.2\nDEFINE high\n  VALUE 0.9\n");
  // Only values already known are followed: nothing is determined.
  Give("low", "0.2", 2);
  Give("high", "0.9", 2);
  EXPECT_EQ(Consult("g"), "b");
}

TEST_F(DefinitionsTest, ConditionalBlocks) {
  // For x = 2 the inner condition 1=0 fails and its ELSE gives 22. The inner END IF must close the
  // inner block alone, or the outer ELSE would be taken for the wrong IF. A branch that gives a
  // value ends the definition, so 40 is not reached.
  const char* kBlocks =
      "DEFINE g\n"
      "  IF x=1\n"
      "    VALUE 10\n"
      "  ELSE IF x=2\n"
      "    IF 1=0\n"
      "      VALUE 21\n"
      "    ELSE\n"
      "      VALUE 22\n"
      "    END IF\n"
      "  ELSE\n"
      "    VALUE 30\n"
      "  END IF\n"
      "  VALUE 40\n";
  const Case cases[] = {
      {"first branch", kBlocks, {{"x", {"1"}}}, " 10", {"x"}},
      {"nested block in the second branch", kBlocks, {{"x", {"2"}}}, " 22", {"x"}},
      {"last branch", kBlocks, {{"x", {"3"}}}, " 30", {"x"}},
      // A value line would be skipped on a condition nobody could decide.
      {"undecided condition", kBlocks, {{"x", {"??"}}}, "??", {"x"}},
      {"a branch without value lines runs on after END IF",
       "DEFINE g\n  IF x=1\n    TEXT one\n  END IF\n  VALUE 5\n",
       {{"x", {"2"}}},
       " 5",
       {"x"}},
  };
  RunCases(cases);
}

TEST_F(DefinitionsTest, ItemEndingInsideASkippedBlockIsMessage50) {
  // The checker closes every block; a stored item may still run off one.
  Load("DEFINE g\n  IF 0\n    VALUE 1\n  END IF\n");
  // Replaces END IF, so skipping the false block runs into the end of the item.
  p.kb.cells[static_cast<size_t>(DefinitionCell("g", 3))].code = KEYWORD_51;
  EXPECT_EQ(Consult("g"), "");
  EXPECT_EQ(p.shell.pending_error, 50);
  EXPECT_EQ(Values("g"), Lines{});
}

TEST_F(DefinitionsTest, AskWithAnotherObjectsQuestion) {
  Load(
      "DEFINE g\n  VALUE h\n"
      "DEFINE h\n  ASK WITH q\n  VALUE 0\n"
      "QUESTION q\n  ASK ONE Which colour?\n");
  const int h_object = Obj("h");
  int16_t asked_with = 0;
  // The question is lent to h just while it is being asked, so it has to be read from inside
  // AskValue; after the call it is too late.
  struct Spy : test::ScriptedAsker {
    std::string AskValue(EngineLayer& p, int object, bool store) override {
      *seen = p.kb.objects[static_cast<size_t>(object)].question;
      return ScriptedAsker::AskValue(p, object, store);
    }
    // A local struct cannot use the variables of the function around it, so the place for the
    // result is handed over as a pointer.
    int16_t* seen = nullptr;
  } spy;
  spy.seen = &asked_with;
  spy.Answer("h", {"red"});
  p.engine.asker = &spy;
  EXPECT_EQ(Consult("g"), "red");
  EXPECT_EQ(asked_with, p.kb.objects[static_cast<size_t>(Obj("q"))].question);
  // h has no question of its own, and 0 shows that the borrowed one was taken away again.
  EXPECT_EQ(p.kb.objects[static_cast<size_t>(h_object)].question, 0);
  // Stored by the definition: a concluded value, not an answer.
  EXPECT_EQ(Values("h"), Lines{"red"});
  EXPECT_GT(p.kb.value_type[static_cast<size_t>(h_object)], 0);
}

TEST_F(DefinitionsTest, Assignments) {
  // The first two assignments work and the third divides by zero, which ends the run before TEST 1
  // can conclude g.
  Load("DEFINE g\n  LET decimals=2\n  LET x=5\n  LET decimals=1/0\n  TEST 1\n");
  Consult("g");
  EXPECT_EQ(SettingValue(p.msg, 3), " 2");
  EXPECT_EQ(Values("x"), Lines{" 5"});
  // The failed expression reported itself and left the setting alone.
  EXPECT_NE(p.shell.pending_error, 0);
  EXPECT_EQ(Values("g"), Lines{});

  // Clears the error of the run above, so that 47 can only come from Assign, which finds no object
  // or setting of that name.
  p.shell.pending_error = 0;
  const int slot = AllocateText(p, "nobody=1", "");
  Assign(p, slot, 0);
  EXPECT_EQ(p.shell.pending_error, 47);
}

TEST_F(DefinitionsTest, DereferenceFollowsKnownValuesOnly) {
  Load("DEFINE a\n  VALUE b\nDEFINE b\n  VALUE a\nDEFINE c\n  VALUE 7\nDEFINE d\n  VALUE 1\n");
  EXPECT_EQ(Dereference(p, "a"), "a");  // a has no value yet
  Give("a", "c", 3);
  Give("c", "7", 2);
  // a holds c and c holds 7, so the walk ends at the number.
  EXPECT_EQ(Dereference(p, "a"), " 7");
  EXPECT_EQ(Dereference(p, " 3"), " 3");
  // Two values that name each other end the walk.
  Give("d", "b", 3);
  Give("b", "d", 3);
  const std::string end = Dereference(p, "d");
  // d and b name each other; either name is accepted, as the point is that the walk ends at all.
  EXPECT_TRUE(end == "b" || end == "d") << end;
}

TEST_F(DefinitionsTest, StatementsPrintAndShow) {
  Load(
      "DEFINE g\n  PRINT 2+3\n  TEXT  apples\n  SHOW x\n  EXPLAIN x\n  EXPLAIN y\n  TEST 1\n"
      "EXPLANATION x\n  TEXT x is ^?\n"
      "DEFINE y\n  TEST 1\nDEFINE x\n  VALUE 3\n");
  Give("x", "3", 2);
  p.engine.propagation_mark = p.kb.value_count;  // no quiet pass first
  EXPECT_EQ(Consult("g"), " 1");
  // PRINT does not end its line, so the text follows the 5 in the same row. ^? is replaced by the
  // value of x. y has no EXPLANATION item, and its EXPLAIN line shows nothing.
  EXPECT_EQ(Shown(), (Lines{"5 apples", "X = 3", "x is 3", "G = yes"}));
}

TEST_F(DefinitionsTest, EvaluateDeterminesWithoutUsingTheValue) {
  Load("DEFINE g\n  EVALUATE x\n  TEST 1\n");
  Set(9, " 0");
  Script({{"x", {"0"}}});
  EXPECT_EQ(Consult("g"), " 1");
  // x is 0 and would make g false if it counted as a condition; g is still 1.
  EXPECT_EQ(Trail(), "x= 0 g= 1");
}

TEST_F(DefinitionsTest, StatementsAreSkippedWithoutQuestions) {
  // x is not part of g. It is concluded when the answer for a is passed on to other definitions, a
  // run in which no questions are asked.
  Load("DEFINE g\n  a\n  k\nDEFINE x\n  a\n  PRINT 99\n");
  Set(6, " 1");
  Set(9, " 0");
  Script({{"a", {"1"}}, {"k", {"0"}}});
  Consult("g");
  EXPECT_EQ(Values("x"), Lines{" 1"});
  // x was concluded, yet the 99 of its PRINT line does not appear.
  EXPECT_EQ(Shown(), Lines{"G = no"});
}

TEST_F(DefinitionsTest, PauseShowsItsTextAndTakesAKey) {
  Load("DEFINE g\n  PAUSE Look here\n  PAUSE\n  TEST 1\n");
  SetMessage(p, 114, "Press a key");
  // One key for each of the two pauses, given in lower case and expected in upper case in
  // last_key.
  h.Keys("yq");
  RunStatement(p, DefinitionCell("g", 1), Obj("g"));
  // PAUSE clears the row once the key is read, so the text has to be taken from the screen as it
  // was at that moment.
  EXPECT_EQ(ShownRow(25), "Look here");
  EXPECT_EQ(p.keys.last_key, "Y");
  EXPECT_EQ(h.Row(25), "");
  RunStatement(p, DefinitionCell("g", 2), Obj("g"));
  // A PAUSE without a text of its own shows message 114.
  EXPECT_EQ(ShownRow(25), "Press a key");
  EXPECT_EQ(p.keys.last_key, "Q");
}

TEST_F(DefinitionsTest, StopEndsTheConsultation) {
  Load("DEFINE g\n  STOP enough\n  a\n");
  SetMessage(p, 109, "Stopped");
  EXPECT_EQ(Consult("g"), "");
  // A pending error of -1 marks a stop that was asked for, in contrast to the positive numbers of
  // error messages.
  EXPECT_EQ(p.shell.pending_error, -1);
  EXPECT_EQ(Shown(), Lines{"Stopped: enough"});
  EXPECT_EQ(user.asked, Lines{});
}

TEST_F(DefinitionsTest, MarkAndForgetStatements) {
  SetMessage(p, 140, "All forgotten");
  const struct {
    const char* line;
    const char* trail;
    Lines shown;
  } cases[] = {
      {"MARK", "a= 1 h= 1 b= 1", {}},    {"FORGET ALL", "", {"All forgotten"}},
      {"FORGET a", "- h= 1 b= 1", {}},   {"FORGET FROM h", "a= 1", {}},
      {"FORGET SINCE", "a= 1 h= 1", {}}, {"FORGET DERIVED", "a= 1 - b= 1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Load(std::string("DEFINE g\n  ") + c.line + "\n  TEST 1\nDEFINE h\n  TEST 1\n");
    Set(9, " 0");
    // a and b are not mentioned in every one of these sources, so they are made known before they
    // are given values.
    ReferenceObject(p, "a");
    ReferenceObject(p, "b");
    Give("a", "1", -1);
    Give("h", "1", 1);
    p.engine.rule_mark = 2;
    Give("b", "1", -1);
    p.engine.asking = -1;
    RunStatement(p, DefinitionCell("g", 1), Obj("g"));
    EXPECT_EQ(Trail(), c.trail);
    EXPECT_EQ(Shown(), c.shown);
    if (std::string_view(c.line) == "MARK") {
      // MARK moves the mark from 2 to the present end of the trail, three records.
      EXPECT_EQ(p.engine.rule_mark, 3);
    }
  }
}

TEST_F(DefinitionsTest, ForgetListsTheObjectsInDisplayMode2) {
  Load("DEFINE g\n  FORGET FROM a\n  TEST 1\n");
  SetMessage(p, 146, "Forgotten:_");
  // In this mode the names forgotten are listed; with setting 9 at 0, as in the test above, FORGET
  // FROM shows nothing.
  Set(9, " 2");
  for (const char* name : {"a", "b", "c"}) {
    ReferenceObject(p, name);
    Give(name, "1", -1);
  }
  RunStatement(p, DefinitionCell("g", 1), Obj("g"));
  EXPECT_EQ(Shown(), Lines{"Forgotten: A, B, C"});
  EXPECT_EQ(Trail(), "");
}

TEST_F(DefinitionsTest, KeystrokeTranslation) {
  const struct {
    // std::string rather than a C string, because some results contain a zero byte, which would
    // end a C string.
    std::string text, keys;
  } cases[] = {
      {"abc", "abc"},
      {"|27|13", "\x1b\r"},
      {"||59", std::string("\0;", 2)},
      {"a|b", "a|b"},
      {"|", "|"},
      {"||", std::string("\0|", 2)},
      {"|300", "\x2c"},
      {"|1234",
       "\x7b"
       "4"},
      {"x|65y", "xAy"},
  };
  for (const auto& c : cases) EXPECT_EQ(TranslateKeys(c.text), c.keys) << c.text;
}

TEST_F(DefinitionsTest, KeysGoInFrontOfTheKeyQueue) {
  Load("DEFINE g\n  KEYS |27|13\n  KEYS\n  TEST 1\n");
  // A key already waiting shows on which side the new ones are put.
  p.keys.queue = "x";
  RunStatement(p, DefinitionCell("g", 1), Obj("g"));
  EXPECT_EQ(p.keys.queue, std::string(key::Esc) + key::Enter + "x");
  RunStatement(p, DefinitionCell("g", 2), Obj("g"));
  // KEYS without a text empties the queue, the keys from the statement before included.
  EXPECT_EQ(p.keys.queue, "");
}

TEST_F(DefinitionsTest, HelpWaitsForAKeyWhenTheTopicCannotBeShown) {
  Load("DISPLAY x\n  HELP nosuchfile,3\n  TEXT shown\nDEFINE x\n  TEST 1\n");
  h.Keys("k");
  Give("x", "1", 1);
  ShowValue(p, Obj("x"), 1);
  // The one key was taken by the wait after the failed help, so the user can read the message
  // before the display goes on.
  EXPECT_FALSE(h.backend().KeysLeft());
  EXPECT_EQ(p.shell.pending_error, 0);
  // The line after HELP still runs: a missing topic does not end the display.
  EXPECT_EQ(Shown().back(), "shown");
}

TEST_F(DefinitionsTest, LinesThatCannotRunHereAreMessage50) {
  Load("DEFINE g\n  VALUE 1\n");
  // A header reaches the statements only from a broken item.
  RunStatement(p, DefinitionCell("g", 0), Obj("g"));
  EXPECT_EQ(p.shell.pending_error, 50);
}

}  // namespace
}  // namespace sag
