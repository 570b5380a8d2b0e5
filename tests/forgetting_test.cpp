/*
 * Checks how values are taken back out of the trail, the numbered list of records that StoreValue
 * appends to and in which the records of one object are linked together. Forgetting one object
 * leaves holes, truncating cuts the end off, and compaction closes the holes and renumbers what
 * remains. Marks and save points are record numbers too, so the tests follow them through these
 * operations. The later tests reach the same functions through FORGET statements and the menu. In
 * the expected text a hole shows as "-", and a number carries a leading space.
 */
#include "engine/forgetting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/inference.h"
#include "engine/statements.h"
#include "engine_fixture.h"

namespace sag {
namespace {

using test::EngineFixture;
using test::SetMessage;
using Lines = std::vector<std::string>;

// Gives the messages known texts, because the tests compare the screen with them word for word.
// The object's name takes the place of "**", and the "_" at the end of message 146 appears as the
// space before the first name.
class ForgettingTest : public EngineFixture {
 protected:
  ForgettingTest() {
    SetMessage(p, 140, "Every value has been forgotten.");
    SetMessage(p, 145, "The values of ** have been forgotten.");
    SetMessage(p, 146, "Forgotten:_");
  }

  // Objects a..i, each a conclusion of g's definition.
  void LoadLetters() { Load("DEFINE g\n  a\n  b\n  c\n  d\n  e\n  f\n  g2\n  h\n  i\n"); }

  // Stores "name=value" pairs silently, in order.
  void Store(std::initializer_list<std::pair<const char*, const char*>> values) {
    // On an empty trail the nth pair becomes record n, and the record numbers in the tests rely on
    // that.
    for (const auto& [name, value] : values) StoreValue(p, Obj(name), value, kStoreSilently);
  }

  // The number of the object's first record, 0 when it has no value, and negative while its value
  // is being determined.
  int16_t Head(const char* name) { return p.kb.value_head[static_cast<size_t>(Obj(name))]; }
};

TEST_F(ForgettingTest, TruncateKeepsTheFirstRecordsAndCutsLinksPastThem) {
  LoadLetters();
  // Records 1 to 5 are a, b, a, c, b. Cutting after 3 takes the only value of c, so its head and
  // type go back to 0, while b loses just its second value.
  Store({{"a", "1"}, {"b", "red"}, {"a", "2"}, {"c", "3"}, {"b", "blue"}});
  p.engine.propagation_mark = 5;
  p.engine.user_mark = 5;
  p.engine.save_points[1] = 4;
  TruncateTrail(p, 3);
  EXPECT_EQ(Trail(), "a= 1 b=red a= 2");
  EXPECT_EQ(Values("a"), (Lines{" 1", " 2"}));
  EXPECT_EQ(Values("b"), (Lines{"red"}));  // its link to record 5 is gone
  EXPECT_EQ(Head("c"), 0);
  EXPECT_EQ(p.kb.value_type[static_cast<size_t>(Obj("c"))], 0);
  EXPECT_EQ(p.kb.trail[5].object, 0);
  EXPECT_EQ(p.engine.propagation_mark, 3);
  // The marks and save points are the caller's to keep.
  EXPECT_EQ(p.engine.user_mark, 5);
  EXPECT_EQ(p.engine.save_points[1], 4);
  EXPECT_EQ(Shown(), Lines{});
}

TEST_F(ForgettingTest, TruncateToNothingIsSilentUnlessAskedToSaySo) {
  LoadLetters();
  for (const int n : {0, -1}) {
    SCOPED_TRACE(n);
    ClearScreen();
    Store({{"a", "1"}, {"b", "2"}});
    // An object being determined loses its running mark too.
    p.kb.value_head[static_cast<size_t>(Obj("c"))] = -3;
    // Zero and a negative count both empty the trail; the negative one also asks for the message.
    TruncateTrail(p, n);
    EXPECT_EQ(p.kb.value_count, 0);
    EXPECT_EQ(Head("a"), 0);
    EXPECT_EQ(Head("c"), 0);
    EXPECT_EQ(p.kb.value_type[static_cast<size_t>(Obj("a"))], 0);
    EXPECT_EQ(p.kb.trail[1].object, 0);
    EXPECT_EQ(Shown(), n < 0 ? Lines{"Every value has been forgotten."} : Lines{});
    EXPECT_EQ(p.console().CursorRow(), n < 0 ? 4 : 2);
  }
}

TEST_F(ForgettingTest, ForgetObjectLeavesHolesAndShortensOnlyFromTheEnd) {
  LoadLetters();
  // Record 4 is the last and belongs to b, so the trail shrinks to 3, while record 2 stays as a
  // hole because c still stands above it.
  Store({{"a", "1"}, {"b", "x"}, {"c", "3"}, {"b", "y"}});
  ForgetObject(p, Obj("b"), 0);
  EXPECT_EQ(Trail(), "a= 1 - c= 3");  // the last record was b's: the trail ends at c
  EXPECT_EQ(Head("b"), 0);
  EXPECT_EQ(p.kb.value_type[static_cast<size_t>(Obj("b"))], 0);
  ForgetObject(p, Obj("c"), 0);
  EXPECT_EQ(p.kb.value_count, 1);  // the hole below c goes with it
  EXPECT_EQ(Shown(), Lines{});
  // Mode 2 announces the forgotten object; the calls with mode 0 above left the screen empty.
  ForgetObject(p, Obj("a"), 2);
  EXPECT_EQ(p.kb.value_count, 0);
  EXPECT_EQ(Shown(), (Lines{"The values of A have been forgotten."}));
}

TEST_F(ForgettingTest, ForgetObjectResetsThePropagationMarkFromItsFirstValue) {
  LoadLetters();
  const struct {
    int mark;
    const char* forgotten;
    int after;
  } cases[] = {
      {3, "b", 0},  // at or past b's first value: chain everything again
      {2, "b", 0},
      {1, "b", 1},
      {2, "d", 0},  // no value: first is 0, so any mark goes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mark << " " << c.forgotten);
    TruncateTrail(p, 0);
    Store({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    // Set after the truncation and the stores, so that a change seen below comes from ForgetObject
    // alone.
    p.engine.propagation_mark = c.mark;
    ForgetObject(p, Obj(c.forgotten), 0);
    EXPECT_EQ(p.engine.propagation_mark, c.after);
  }
}

TEST_F(ForgettingTest, PropagationMarkNeverStaysAboveAShortenedTrail) {
  // a's value was chained forward, b's was forgotten; forgetting c shortens
  // the trail to a alone, below the mark.
  Load("DEFINE g\n  a\n  b\n  c\nDEFINE y\n  TEST n>0\n");
  Store({{"a", "1"}, {"b", "2"}, {"c", "3"}});
  ForgetObject(p, Obj("b"), 0);
  p.engine.propagation_mark = 2;
  // The first record of c is 3, above the mark of 2, so the mark is not reset to 0. The trail
  // shrinks to 1 all the same, and the mark has to come down with it: the next value becomes
  // record 2 and would otherwise count as already chained.
  ForgetObject(p, Obj("c"), 0);
  EXPECT_EQ(p.kb.value_count, 1);
  EXPECT_LE(p.engine.propagation_mark, p.kb.value_count);
  // So the next value is chained forward from.
  StoreValue(p, Obj("n"), "5", kStoreSilently);
  Set(6, " 1");
  EXPECT_TRUE(PropagatePendingValues(p, 0));
  EXPECT_EQ(Values("y"), (Lines{" 1"}));
}

TEST_F(ForgettingTest, ForgetFromListsTheOwnersOfEveryLaterRecord) {
  LoadLetters();
  Store({{"a", "1"},
         {"b", "1"},
         {"c", "1"},
         {"d", "1"},
         {"e", "1"},
         {"f", "1"},
         {"g2", "1"},
         {"h", "1"},
         {"i", "1"}});
  // Leaves a hole at record 5, so the list below has to step over it and name the owners of 4, 6,
  // 7, 8 and 9.
  ForgetObject(p, Obj("e"), 0);
  ForgetFrom(p, 4, true, 2);
  EXPECT_EQ(Trail(), "a= 1 b= 1 c= 1");
  EXPECT_EQ(Shown(), (Lines{"Forgotten: D, F, G2, H, I"}));
  EXPECT_EQ(p.console().CursorCol(), 1);

  ClearScreen();
  // With the third argument false nothing is listed, even in mode 2.
  ForgetFrom(p, 2, false, 2);
  EXPECT_EQ(Trail(), "a= 1");
  EXPECT_EQ(Shown(), Lines{});
}

// Starting at the last record is a special case: its owner is forgotten as a whole, including
// values that lie before the starting point. Here record 3 belongs to a, so record 1 goes as well
// and b stays.
TEST_F(ForgettingTest, ForgetFromTheLastRecordIsOneObjectsForget) {
  LoadLetters();
  Store({{"a", "x"}, {"b", "1"}, {"a", "y"}});
  for (const int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    ClearScreen();
    TruncateTrail(p, 0);
    Store({{"a", "x"}, {"b", "1"}, {"a", "y"}});
    ForgetFrom(p, 3, true, mode);
    // All of a's values go, b's stays: no list, the object's own note.
    EXPECT_EQ(Trail(), "- b= 1");
    EXPECT_EQ(Shown(), mode == 2 ? Lines{"The values of A have been forgotten."} : Lines{});
  }
}

// Valid starting points run from 1 to the number of records, here 2. Zero, a negative number and 3
// must leave the trail alone; in particular, -1 must not reach TruncateTrail, where it would empty
// everything.
TEST_F(ForgettingTest, ForgetFromOutsideTheTrailDoesNothing) {
  LoadLetters();
  Store({{"a", "1"}, {"b", "1"}});
  for (const int first : {0, -1, 3}) {
    ForgetFrom(p, first, true, 2);
    EXPECT_EQ(Trail(), "a= 1 b= 1") << first;
  }
  EXPECT_EQ(Shown(), Lines{});
}

TEST_F(ForgettingTest, ForgottenNamesWrapBeforeTheLastColumn) {
  const std::string a(30, 'a');
  const std::string b(30, 'b');
  const std::string c(30, 'c');
  Load("DEFINE g\n  " + a + "\n  " + b + "\n  " + c + "\n  z\n");
  // Takes record 1, so that forgetting from record 2 lists exactly the three long names.
  Store({{"z", "1"}});
  for (const auto* name : {a.c_str(), b.c_str(), c.c_str()}) Store({{name, "1"}});
  ForgetFrom(p, 2, true, 2);
  const std::string upper_a(30, 'A');
  const std::string upper_b(30, 'B');
  const std::string upper_c(30, 'C');
  // 11 + 30 + 2 + 30 = 73 columns; the third name would reach column 80.
  EXPECT_EQ(Shown(), (Lines{"Forgotten: " + upper_a + ", " + upper_b + ",", upper_c}));
}

TEST_F(ForgettingTest, ForgetConclusionsTakesOnlyDefinedObjectsNotAnswers) {
  Load("DEFINE g\n  a\n  b\nDEFINE a\n  c\nDEFINE b\n  c\n");
  user.Answer("c", {"1"});
  // Determining g asks for c and concludes a and b on the way, so the trail holds c, a, b, g in
  // that order.
  EXPECT_EQ(Consult("g"), " 1");
  // b was concluded too, but the user has given its value: it stays.
  p.kb.value_type[static_cast<size_t>(Obj("b"))] = -1;
  ClearScreen();
  ForgetConclusions(p, true);
  // The record of g was last and is cut off, while that of a becomes a hole below b. The list
  // names G before A, so it does not follow the order of the trail.
  EXPECT_EQ(Trail(), "c= 1 - b= 1");
  EXPECT_EQ(Shown(), (Lines{"Forgotten: G, A"}));

  ClearScreen();
  ForgetConclusions(p, true);  // nothing left to list
  EXPECT_EQ(Shown(), Lines{});
  EXPECT_EQ(p.console().CursorCol(), 1);
}

TEST_F(ForgettingTest, CompactionMovesRecordsAndEverythingPointingAtThem) {
  LoadLetters();
  Store({{"a", "1"}, {"b", "1"}, {"c", "1"}});
  // Has to come before the marks are set, because forgetting an object may itself reset the
  // propagation mark.
  ForgetObject(p, Obj("b"), 0);
  EngineState& e = p.engine;
  e.user_mark = 3;
  e.rule_mark = 1;
  e.propagation_mark = 3;
  e.save_points[1] = 1;
  e.save_points[2] = 3;
  // Record 3 moves down to 2, so whatever held 3 must now hold 2, and whatever held 1 keeps it.
  // The result is the new number of records.
  EXPECT_EQ(CompactTrail(p), 2);
  EXPECT_EQ(Trail(), "a= 1 c= 1");
  EXPECT_EQ(p.kb.trail[3].object, 0);
  EXPECT_EQ(Head("c"), 2);
  EXPECT_EQ(Head("a"), 1);
  EXPECT_EQ(e.user_mark, 2);
  EXPECT_EQ(e.rule_mark, 1);
  EXPECT_EQ(e.propagation_mark, 2);
  EXPECT_EQ(e.save_points[1], 1);
  EXPECT_EQ(e.save_points[2], 2);
}

TEST_F(ForgettingTest, CompactionKeepsChainsThatSpanHoles) {
  LoadLetters();
  // Forgetting b and d opens holes at 2 and 5, so records 3, 4, 6 and 7 become 2, 3, 4 and 5. The
  // links of a go from 1-3-6 to 1-2-4 and those of c from 4-7 to 3-5; a link left at its old
  // number would lead to another object's value.
  Store({{"a", "x"}, {"b", "1"}, {"a", "y"}, {"c", "1"}, {"d", "1"}, {"a", "z"}, {"c", "2"}});
  ForgetObject(p, Obj("b"), 0);
  ForgetObject(p, Obj("d"), 0);
  EXPECT_EQ(CompactTrail(p), 5);
  EXPECT_EQ(Trail(), "a=x a=y c= 1 a=z c= 2");
  EXPECT_EQ(Values("a"), (Lines{"x", "y", "z"}));
  EXPECT_EQ(Values("c"), (Lines{" 1", " 2"}));
  EXPECT_EQ(CompactTrail(p), 5);  // nothing left to close
  EXPECT_EQ(Trail(), "a=x a=y c= 1 a=z c= 2");
  TruncateTrail(p, 0);
  EXPECT_EQ(CompactTrail(p), 0);
}

TEST_F(ForgettingTest, MarksOnHolesKeepTheValuesBelowThem) {
  // Save point 2 was made after b; b was forgotten and c came later. After
  // compaction the save point still stands before c.
  LoadLetters();
  Store({{"a", "1"}, {"b", "1"}, {"c", "1"}, {"d", "1"}});
  EngineState& e = p.engine;
  e.save_points[1] = 2;
  e.user_mark = 2;
  e.rule_mark = 9;  // past the end: every value is below it
  ForgetObject(p, Obj("b"), 0);
  // A mark becomes the number of surviving records at or below it: 2 lies on the hole and has just
  // a below it, so it becomes 1, and 9 covers all three survivors and becomes 3.
  EXPECT_EQ(CompactTrail(p), 3);
  EXPECT_EQ(e.save_points[1], 1);
  EXPECT_EQ(e.user_mark, 1);
  EXPECT_EQ(e.rule_mark, 3);
  // Going back to the save point must remove c. Had the save point stayed at 2, c would now sit at
  // record 2 and be kept.
  TruncateTrail(p, e.save_points[1]);
  EXPECT_EQ(Trail(), "a= 1");
}

TEST_F(ForgettingTest, AFullTrailIsCompactedBeforeAStore) {
  LoadLetters();
  // A small limit makes the trail full after three values. The hole left by a is then the only
  // room, so storing d has to close it first: b and c move to 1 and 2, and d takes 3.
  p.kb.cap.values = 3;
  Store({{"a", "1"}, {"b", "1"}, {"c", "1"}});
  ForgetObject(p, Obj("a"), 0);
  EXPECT_EQ(StoreValue(p, Obj("d"), "1", kStoreSilently), " 1");
  EXPECT_EQ(Trail(), "b= 1 c= 1 d= 1");
  EXPECT_EQ(Head("b"), 1);
  // Full with no hole: the value is refused with message 44.
  EXPECT_EQ(StoreValue(p, Obj("e"), "1", kStoreSilently), "");
  EXPECT_EQ(p.shell.pending_error, 44);
  EXPECT_EQ(Trail(), "b= 1 c= 1 d= 1");
}

// FORGET SINCE removes the records after the rule mark. With the mark at 2 only the last record
// follows, so the note for a single object appears in place of a list. Mode "1.6" acts like 2, so
// the number is rounded and not cut off. FORGET ALL gives its message even in mode 0.
TEST_F(ForgettingTest, ForgetStatementsListOnlyInDisplayModeTwo) {
  const struct {
    const char* statement;
    const char* mode;
    int rule_mark;
    const char* trail;
    Lines shown;
  } cases[] = {
      {"FORGET SINCE", " 2", 1, "a= 1", {"Forgotten: B, C"}},
      {"FORGET SINCE", " 1", 1, "a= 1", {}},
      {"FORGET SINCE", " 2", 2, "a= 1 b= 1", {"The values of C have been forgotten."}},
      {"FORGET SINCE", "1.6", 2, "a= 1 b= 1", {"The values of C have been forgotten."}},
      {"FORGET SINCE", " 2", 3, "a= 1 b= 1 c= 1", {}},
      {"FORGET FROM b", " 2", 0, "a= 1", {"Forgotten: B, C"}},
      {"FORGET FROM b", " 0", 0, "a= 1", {}},
      {"FORGET b", " 2", 0, "a= 1 - c= 1", {"The values of B have been forgotten."}},
      {"FORGET b", " 1", 0, "a= 1 - c= 1", {}},
      {"FORGET DERIVED", " 2", 0, "a= 1 b= 1", {"Forgotten: C"}},
      {"FORGET DERIVED", " 1", 0, "a= 1 b= 1", {}},
      {"FORGET ALL", " 0", 0, "", {"Every value has been forgotten."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.statement << " in mode " << c.mode);
    Load(std::string("DEFINE g\n  a\n  b\n  c\nDEFINE c\n  TEST 1\nDEFINE s\n  ") + c.statement +
         "\n  TEST 1\n");
    Store({{"a", "1"}, {"b", "1"}, {"c", "1"}});
    // A direct store does not go through the rules, so c is marked as concluded by hand; FORGET
    // DERIVED depends on it.
    p.kb.value_type[static_cast<size_t>(Obj("c"))] = 1;
    p.engine.rule_mark = c.rule_mark;
    Set(9, c.mode);
    // Starts one cell past the definition of s, which is where its FORGET statement stands.
    RunStatement(p, p.kb.objects[static_cast<size_t>(Obj("s"))].definition + 1, Obj("s"));
    EXPECT_EQ(Trail(), c.trail);
    EXPECT_EQ(Shown(), c.shown);
  }
}

// Adds the prompts and entries of the forget menu. The tests pick an entry by its first letter and
// then type an object's name where one is asked for.
class ForgetMenuTest : public ForgettingTest {
 protected:
  ForgetMenuTest() {
    SetMessage(p, 143, "Forget the values of object");
    SetMessage(p, 144, "Forget from object");
    SetMessage(p, 211, "Object,Forget the values of one object");
    SetMessage(p, 212, "From,Forget the value of an object and every later value");
    SetMessage(p, 213, "Mark,Forget every value found since the mark");
    SetMessage(p, 214, "Results,Forget every concluded value");
    SetMessage(p, 215, "All,Forget every value");
  }

  // The menu run on the keys; false when it wanted more keys.
  bool Menu(std::string_view keys) {
    h.Keys(keys);
    return h.Run([&] { ForgetMenu(p); });
  }
};

// In "ob{Enter}" the o picks the entry and b is the name typed at the prompt. A user mark of 2
// forgets from record 3 on, and a mark at the last record leaves nothing to forget. Esc changes
// nothing, whether pressed in the menu or at the name prompt.
TEST_F(ForgetMenuTest, EachEntryForgetsItsPart) {
  Load("DEFINE g\n  a\n  b\n  c\n  d\nDEFINE d\n  TEST 1\n");
  const struct {
    const char* keys;
    int user_mark;
    const char* trail;
    Lines shown;
  } cases[] = {
      {"ob{Enter}", 0, "a= 1 - c= 1 d= 1", {"The values of B have been forgotten."}},
      {"fb{Enter}", 0, "a= 1", {"Forgotten: B, C, D"}},
      // From the object owning the last record: that object alone.
      {"fd{Enter}", 0, "a= 1 b= 1 c= 1", {"The values of D have been forgotten."}},
      {"m", 2, "a= 1 b= 1", {"Forgotten: C, D"}},
      {"m", 4, "a= 1 b= 1 c= 1 d= 1", {}},  // nothing after the mark
      {"r", 0, "a= 1 b= 1 c= 1", {"Forgotten: D"}},
      {"a", 0, "", {"Every value has been forgotten."}},
      {"{Esc}", 0, "a= 1 b= 1 c= 1 d= 1", {}},
      {"o{Esc}", 0, "a= 1 b= 1 c= 1 d= 1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    TruncateTrail(p, 0);
    Store({{"a", "1"}, {"b", "1"}, {"c", "1"}});
    StoreValue(p, Obj("d"), "1", kStoreSilently);
    // Makes d a concluded value, so that the entry for results takes it and leaves a, b and c.
    p.kb.value_type[static_cast<size_t>(Obj("d"))] = 1;
    p.engine.user_mark = c.user_mark;
    // Removes what the previous case and the truncation may have shown, so that the comparison
    // sees this menu run alone.
    ClearScreen();
    ASSERT_TRUE(Menu(c.keys)) << h.Screen();
    EXPECT_EQ(Trail(), c.trail);
    EXPECT_EQ(Shown(), c.shown) << h.Screen();
  }
}

TEST_F(ForgetMenuTest, OffersOnlyObjectsWithValuesAndNothingWithoutValues) {
  Load("DEFINE g\n  a\n  b\n");
  // No values: no menu at all, no key read.
  EXPECT_TRUE(Menu(""));
  EXPECT_EQ(h.Row(25), "");
  StoreValue(p, Obj("a"), "1", kStoreSilently);
  // b has no value: the entry asks again until a fitting name comes.
  ASSERT_TRUE(Menu("ob{Enter}{Ctrl-Y}a{Enter}")) << h.Screen();
  EXPECT_EQ(p.kb.value_count, 0);
}

}  // namespace
}  // namespace sag
