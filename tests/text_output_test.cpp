/*
 * Checks how object texts with "^" codes are expanded and put on the screen. ValueDisplayText
 * turns one stored value into words, ExpandText fills a text in for a given object, certainty and
 * value, and ShowObjectText does so for each value the object has and prints the results. The
 * display tests load a small knowledge base, store values silently and then compare the screen
 * lines and the cursor column.
 */
#include "expr/text_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/inference.h"
#include "engine_fixture.h"

namespace sag {
namespace {

using test::EngineFixture;
using test::SetMessage;
using Lines = std::vector<std::string>;

class TextOutputTest : public EngineFixture {
 protected:
  // The text that an empty value is shown as.
  TextOutputTest() { SetMessage(p, 109, "error"); }

  void LoadPumps() {
    Load(
        "DEFINE pump_2\n  TEST 1\n"
        "DEFINE valve\nDESCRIPTION the ^@ valve\n  TEST 1\n"
        "DEFINE colour\n  VALUE 1\n");
  }
};

TEST_F(TextOutputTest, ValueDisplayText) {
  // The flag turns 0 and 1 into no and yes; .5 stays a number even with it. Words are trimmed and
  // put in capitals.
  const struct {
    const char* value;
    bool logical;
    const char* shown;
  } cases[] = {
      {" 0", true, "no"},   {" 1", true, "yes"},    {" 0", false, "0"},
      {" 1", false, "1"},   {"?", true, "unknown"}, {"??", false, "undetermined"},
      {"", false, "error"}, {" .5", true, ".5"},    {"-2.5", false, "-2.5"},
      {" 12", false, "12"}, {"red", false, "RED"},  {" big red ", true, "BIG RED"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValueDisplayText(p, c.value, c.logical), c.shown)
        << "'" << c.value << "' " << c.logical;
  }
}

TEST_F(TextOutputTest, EscapeCodes) {
  LoadPumps();
  const int pump = Obj("pump_2");
  const int valve = Obj("valve");
  const int colour = Obj("colour");
  p.kb.value_type[static_cast<size_t>(pump)] = 1;
  p.kb.value_type[static_cast<size_t>(valve)] = -1;  // the user's, still logical
  // With this type a 1 is shown as "1" and not as "yes".
  p.kb.value_type[static_cast<size_t>(colour)] = 3;
  // The value feeds "^?" alone; "^#", the lone "^" and the two word codes go by the certainty.
  // "^>" keeps its word for a high certainty and "^<" for a low one, where .5 is no longer low.
  // The lone "^" is replaced after "^?", so a value "a^b" at .5 ends as "A50%B".
  const struct {
    int object;
    const char* certainty;
    const char* value;
    const char* text;
    const char* expanded;
  } cases[] = {
      {pump, " 1", " 1", "^* is ^@", "PUMP_2 is PUMP 2"},
      {pump, " 1", " 1", "^*^*", "PUMP_2PUMP_2"},
      // A description holding "^@" goes in once; its "^" is then a percentage.
      {valve, " 1", " 1", "^@!", "the 100%@ valve!"},
      {pump, " 1", " 1", "^? ^# ^ ^<not_so ^>very_high!", "yes 1 100% very high!"},
      {valve, " 0", " 0", "^? ^# ^ ^<not_so ^>very_high!", "no 0 0% not so "},
      // The word runs from after the code past any blanks to the next blank.
      {pump, " 1", " 1", "a^> big deal", "a big deal"},
      {pump, " 0", " 0", "a^> big deal", "adeal"},
      {pump, " 0", " 0", "a^< big deal", "a big deal"},
      {pump, " .5", " .5", "^<x", ""},
      // Cut, not rounded, to two decimals.
      {pump, " .756", " .756", "^", "75.6%"},
      {pump, " .12345", " .12345", "(^)", "(12.34%)"},
      {pump, " .999999", " .999999", "^", "99.99%"},
      {pump, " .5", " .5", "^^", "50%50%"},
      {pump, " .29", " .29", "^", "29%"},  // 2899.99... hundredths in binary
      {pump, " .005", " .005", "^", ".5%"},
      {pump, " .00009", " .00009", "^", "0%"},
      {pump, "-.25", "-.25", "^", "-25%"},
      {pump, " 2", " 2", "^", "200%"},
      {pump, " 1D+20", " 1D+20", "^", "1D+22%"},
      // No value.
      {pump, "??", "??", "^? ^# ^ ^>hidden ^<shown", "undetermined ?? 0% shown"},
      // A text whose certainty is itself: 0 for the words and the percentage.
      {colour, "red", "red", "^? ^# ^ ^>x ^<y", "RED red 0% y"},
      {colour, " 1", " 1", "^?", "1"},  // not a logical object
      // Later passes see what earlier ones put in.
      {colour, " .5", "a^b", "^?", "A50%B"},
      {pump, " 1", " 1", "plain text", "plain text"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExpandText(p, c.object, c.certainty, c.value, c.text), c.expanded)
        << c.text << " with " << c.certainty;
  }
}

TEST_F(TextOutputTest, ShownOncePerDistinctExpansion) {
  LoadPumps();
  const int colour = Obj("colour");
  StoreValue(p, colour, "red", kStoreSilently);
  StoreValue(p, colour, "blue", kStoreSilently);
  // Each value is expanded by itself, and a result already shown is left out: "No codes" reads the
  // same for red and blue and appears once.
  const struct {
    const char* text;
    Lines shown;
  } cases[] = {
      {"Colour ^?", {"Colour RED", "Colour BLUE"}},
      {"No codes", {"No codes"}},
      {"^* ^>x ^<maybe", {"COLOUR maybe"}},  // both certainties count as 0
      {"^#", {"RED", "BLUE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ClearScreen();
    ShowObjectText(p, colour, c.text);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(p.console().CursorCol(), 1);
  }
}

TEST_F(TextOutputTest, AValueNamingAnObjectTakesThatObjectsCertainty) {
  Load("DEFINE colour\n  VALUE 1\nDEFINE red\n  TEST 1\n");
  // The value "red" is also the name of an object, so the percentage, "^#" and "^>" go by that
  // object's .8, while "^?" still shows the word.
  StoreValue(p, Obj("red"), ".8", kStoreSilently);
  StoreValue(p, Obj("colour"), "red", kStoreSilently);
  ShowObjectText(p, Obj("colour"), "^?: ^ ^# ^>likely");
  EXPECT_EQ(Shown(), (Lines{"RED: 80% .8 likely"}));
}

TEST_F(TextOutputTest, WithoutAValueTheTextShowsOnceUndetermined) {
  LoadPumps();
  ShowObjectText(p, Obj("pump_2"), "^* is ^? (^#, ^)");
  EXPECT_EQ(Shown(), (Lines{"PUMP_2 is undetermined (??, 0%)"}));
}

TEST_F(TextOutputTest, ASemicolonLeavesTheLineOpen) {
  LoadPumps();
  const int colour = Obj("colour");
  StoreValue(p, colour, "red", kStoreSilently);
  ShowObjectText(p, colour, "It is ^?;");
  // "It is RED" fills nine columns and the semicolon itself is not printed, so the cursor waits in
  // column 10.
  EXPECT_EQ(p.console().CursorCol(), 10);
  ShowObjectText(p, colour, ", I think.");
  EXPECT_EQ(Shown(), (Lines{"It is RED, I think."}));
  EXPECT_EQ(p.console().CursorCol(), 1);
  // Several values on one open line.
  ClearScreen();
  // Now colour has two values; the second expansion continues the line the first left open.
  StoreValue(p, colour, "blue", kStoreSilently);
  ShowObjectText(p, colour, " ^?;");
  EXPECT_EQ(Shown(), (Lines{" RED BLUE"}));
}

}  // namespace
}  // namespace sag
