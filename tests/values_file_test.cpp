/*
 * Checks how the values known after a consultation are written to a values file and read back, for
 * good files as well as cut, hand-made, overfull and unwritable ones. Small builders compose
 * header and entry bytes, so a test can compare a saved file byte by byte or make up its own. The
 * fixture offers a selection whose consultation fills the trail; tests then save, forget and load,
 * and compare trail text, value types, goal, remembered file name and pending error. Apart from
 * the text, the raw links of the trail are walked after loads, so that a damaged chain is noticed.
 */
#include "kb/values_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/forgetting.h"
#include "engine/inference.h"
#include "engine_fixture.h"
#include "kb/objects.h"
#include "platform/byte_io.h"
#include "platform/files.h"
#include "ui/message_tables.h"

namespace sag {
namespace {

namespace fs = std::filesystem;
using test::EngineFixture;
using test::SetMessage;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

// g gets two values (a and c): a multi-valued selection over three objects.
constexpr const char* kSelection =
    "DEFINE g\n  SELECT ALL a\n  b\n  c\n"
    "DEFINE a\n  VALUE 1\nDEFINE b\n  VALUE 0\nDEFINE c\n  VALUE 2\n";

// The two bytes that close an entry. Taking an int lets the tables below hold plain literals, from
// -32768 to 32767, without a cast at each use.
std::string Int16(int v) {
  std::string s;
  PutInt16(s, static_cast<int16_t>(v));
  return s;
}

// 4 bytes of signature, 4 characters and a goal field of 32 make the 40 bytes before the first
// entry. The s suffix is needed because the signature ends in a zero byte, at which a plain C
// string would stop.
std::string Header(std::string_view goal) {
  return "\x4f\x61\xbc\x00"s + "1.02" + PadField(goal, 32);
}
// 32 bytes of name, 32 of value and 2 of type: 66 bytes, the step by which the tests move from
// entry to entry.
std::string Entry(std::string_view name, std::string_view value, int type) {
  return PadField(name, 32) + PadField(value, 32) + Int16(type);
}

class ValuesFileTest : public EngineFixture {
 protected:
  ValuesFileTest() {
    // Loads print these two messages; the ** is replaced by the file name, so tests can expect
    // "Values read from RUN.VAL." on the screen.
    SetMessage(p, 140, "All forgotten");
    SetMessage(p, 151, "Values read from **.");
  }

  std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }
  void Write(const std::string& rel, const std::string& bytes) const {
    test::WriteFile(Path(rel), bytes);
  }
  std::string Content(const std::string& rel) const { return test::ReadFile(Path(rel)); }
  // The values files in the directory (the knowledge base's source is there too).
  std::vector<std::string> Entries() const { return test::FileNames(dir_, ".VAL"); }

  // The selection knowledge base after its consultation: five values, two
  // of them g's; the trail is remembered in selection_trail_.
  void Consulted() {
    // A failed ASSERT leaves just this helper, so selection_trail_ is set only when the count and
    // g's two values were as expected.
    Load(kSelection);
    Consult("g");
    ASSERT_EQ(p.kb.value_count, 5);
    ASSERT_EQ(Values("g"), (Lines{"a", "c"}));
    selection_trail_ = Trail();
  }

  // The records as "name=value", in trail order.
  Lines Records() const {
    Lines out;
    // Records are numbered from 1, because 0 serves as the end of a chain.
    for (int r = 1; r <= p.kb.value_count; ++r) {
      const ValueRecord& rec = p.kb.trail[static_cast<size_t>(r)];
      // The value is a field of fixed width, so the view takes its full size and the padding is
      // trimmed afterwards.
      out.push_back(StoredName(p.kb, rec.object) + "=" +
                    TrimField(std::string_view(rec.value.data(), rec.value.size())));
    }
    return out;
  }

  // The trail text right after Consulted(), against which later loads, and loads that must change
  // nothing, are compared.
  std::string selection_trail_;

  // A copy indexed by object number, which stays as it was while the trail is truncated and loaded
  // again.
  std::vector<int16_t> Types() const { return {p.kb.value_type.begin(), p.kb.value_type.end()}; }

  // Every value head leads along a chain of the object's own records; each
  // record up to the value count is on exactly one chain; nothing above it.
  ::testing::AssertionResult TrailSound() const {
    const Kb& kb = p.kb;
    if (kb.value_count < 0 || kb.value_count > kb.cap.values)
      return ::testing::AssertionFailure() << "value count " << kb.value_count;
    // One element more than there are records, so that record numbers index it directly and
    // element 0 stays unused.
    std::vector<int> reached(static_cast<size_t>(kb.value_count) + 1, 0);
    for (int o = 1; o <= kb.object_count; ++o) {
      int at = kb.value_head[static_cast<size_t>(o)];
      // A negative head counts as an object whose determination was begun and not ended; none may
      // remain once a load or consultation has returned.
      if (at < 0) return ::testing::AssertionFailure() << "object " << o << " left running";
      for (int steps = 0; at != 0; ++steps) {
        // The step limit ends the walk if links form a ring: a sound chain cannot have more
        // records than the whole trail.
        if (at < 1 || at > kb.value_count || steps > kb.value_count)
          return ::testing::AssertionFailure() << "chain of " << o << " leaves the trail at " << at;
        if (kb.trail[static_cast<size_t>(at)].object != o)
          return ::testing::AssertionFailure() << "record " << at << " is not " << o << "'s";
        ++reached[static_cast<size_t>(at)];
        at = kb.trail[static_cast<size_t>(at)].link;
      }
    }
    // Zero visits mean a record that no object leads to, two or more a shared one. A hole left by
    // forgetting also has zero visits, so a trail must be compacted before this check.
    for (int r = 1; r <= kb.value_count; ++r)
      if (reached[static_cast<size_t>(r)] != 1)
        return ::testing::AssertionFailure() << "record " << r << " on " << reached[r] << " chains";
    for (int r = kb.value_count + 1; r <= kb.cap.values; ++r)
      if (kb.trail[static_cast<size_t>(r)].object != 0)
        return ::testing::AssertionFailure() << "record " << r << " above the count";
    return ::testing::AssertionSuccess();
  }
};

TEST_F(ValuesFileTest, ThreeValuesMakeTwoHundredThirtyEightBytes) {
  Load("DEFINE a\n  b\n  c\n");
  user.Answer("b", {"1"});
  user.Answer("c", {"0.5"});
  ASSERT_EQ(Consult("a"), " .5");
  ASSERT_EQ(Trail(), "b= 1 c= .5 a= .5");
  WriteValuesFile(p, "three.val");
  ASSERT_EQ(p.shell.pending_error, 0);
  EXPECT_EQ(p.kb.values_file, "THREE.VAL");

  const std::string b = Content("three.val");
  // 40 bytes of header and 3 entries of 66 bytes give 238.
  ASSERT_EQ(b.size(), 238u);
  // Agreement with the builder alone would not notice a layout changed in both places, so the
  // fields are also checked one by one below.
  EXPECT_EQ(b, ValuesFileBytes(p));
  EXPECT_EQ(b.substr(0, 8),
            "\x4f\x61\xbc\x00"
            "1.02"s);
  EXPECT_EQ(b.substr(8, 32), PadField("A", 32));  // goal in upper case
  const struct {
    const char* name;
    const char* value;
  } entries[] = {{"B", " 1"}, {"C", " .5"}, {"A", " .5"}};
  for (size_t i = 0; i < std::size(entries); ++i) {
    // Entry 2 starts at 40 + 2 * 66 = 172; its value follows at 204 and its type at 236, the last
    // two bytes of the file.
    const size_t at = 40 + i * 66;
    EXPECT_EQ(b.substr(at, 32), PadField(entries[i].name, 32)) << i;
    EXPECT_EQ(b.substr(at + 32, 32), PadField(entries[i].value, 32)) << i;
    EXPECT_EQ(GetInt16(b, at + 64), p.kb.value_type[static_cast<size_t>(Obj(entries[i].name))]);
  }
  EXPECT_EQ(GetInt16(b, 40 + 64), -1);  // b was the user's answer
  // The third entry, a, was worked out from b and c rather than answered, and carries type 1.
  EXPECT_EQ(GetInt16(b, 40 + 2 * 66 + 64), 1);
}

TEST_F(ValuesFileTest, RoundTripKeepsEveryValueInTrailOrder) {
  Consulted();
  const std::vector<int16_t> types = Types();
  const int goal = p.kb.goal_object;
  WriteValuesFile(p, "run.val");
  ASSERT_EQ(p.shell.pending_error, 0);
  // One entry is written for each value, not for each object, so g takes two of the five.
  EXPECT_EQ(Content("run.val").size(), 40u + 5 * 66);

  // Another state: nothing known, another goal, something on the screen.
  TruncateTrail(p, 0);
  // Each thing the load should bring back is first set to something else; otherwise a load that
  // did nothing could pass.
  p.kb.goal_object = Obj("a");
  p.kb.values_file.clear();
  ClearScreen();
  PrintText(p, "old output", 1);

  // Blanks around and inside the name are dropped: the file read is run.val, and the name
  // remembered is RUN.VAL.
  LoadValuesFile(p, " r un.val ");
  EXPECT_EQ(p.shell.pending_error, 0);
  EXPECT_EQ(Trail(), selection_trail_);
  EXPECT_EQ(Values("g"), (Lines{"a", "c"}));
  EXPECT_EQ(Types(), types);
  EXPECT_EQ(p.kb.goal_object, goal);
  EXPECT_EQ(p.kb.values_file, "RUN.VAL");
  EXPECT_TRUE(TrailSound());
  // "old output" is gone, so the load clears the work area before printing its own two lines.
  EXPECT_EQ(Shown(), (Lines{"All forgotten", "Values read from RUN.VAL."}));
  // Loading stores silently and spreads nothing: every value is still
  // waiting to be chained forward from.
  EXPECT_EQ(p.engine.propagation_mark, 0);
  // With two values stored for g, the first in trail order is the one returned.
  EXPECT_EQ(DetermineValue(p, Obj("g")), "a");
}

TEST_F(ValuesFileTest, NamesTheKnowledgeBaseLacksAreSkipped) {
  Consulted();
  WriteValuesFile(p, "run.val");
  // The same names but b, and nothing called g: the goal stays as it was.
  Load("DEFINE a\n  VALUE 1\nDEFINE c\n  VALUE 2\nDEFINE other\n  a\n");
  p.kb.goal_object = Obj("other");
  LoadValuesFile(p, "run.val");
  EXPECT_EQ(p.shell.pending_error, 0);
  // Of the five entries saved, b's one and g's two have no object here; the other two keep their
  // order.
  EXPECT_EQ(Trail(), "a= 1 c= 2");
  EXPECT_EQ(p.kb.goal_object, Obj("other"));
  EXPECT_TRUE(TrailSound());
}

// Each case starts with an empty trail and b as goal, so an untouched goal shows as b. Texts
// change on the way in: "5.0" becomes " 5" and "Red" becomes "red". Repeats are compared with the
// object's first value alone, which is why a, c, a, c leaves a, c, c.
TEST_F(ValuesFileTest, HandMadeFiles) {
  Load(kSelection);
  const struct {
    const char* what;
    std::string goal;
    std::string entries;
    const char* trail;
    const char* goal_after;  // "" = unchanged (b)
  } cases[] = {
      {"goal and names in any case", "g", Entry("A", " 1", 1) + Entry("c", " 2", 1), "a= 1 c= 2",
       "g"},
      {"no goal", "", Entry("a", " 1", 1), "a= 1", ""},
      {"unknown goal", "nothing", "", "", ""},
      {"texts are normalised as stores normalise them", "",
       Entry("a", "5.0", 2) + Entry("g", "Red", 3), "a= 5 g=red", ""},
      {"the first value is not stored twice", "",
       Entry("g", "a", 3) + Entry("g", "c", 3) + Entry("g", "a", 3) + Entry("g", "c", 3),
       "g=a g=c g=c", ""},
      {"blank and undetermined entries store nothing", "",
       Entry("a", "", 1) + Entry("b", "??", 1) + Entry("c", " 2", 1), "c= 2", ""},
      {"an entry without a name", "", Entry("", " 1", 1) + Entry("a", " 1", 1), "a= 1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TruncateTrail(p, 0);
    p.kb.goal_object = Obj("b");
    Write("HAND.VAL", Header(c.goal) + c.entries);
    ClearScreen();  // no page pause after many loads
    LoadValuesFile(p, "hand.val");
    EXPECT_EQ(p.shell.pending_error, 0);
    EXPECT_EQ(Trail(), c.trail);
    EXPECT_EQ(p.kb.goal_object, Obj(*c.goal_after ? c.goal_after : "b"));
    EXPECT_TRUE(TrailSound());
    // Objects that received nothing keep no value type.
    for (int o = 1; o <= p.kb.object_count; ++o) {
      // A head of 0 means no value. A type left behind there would describe a value that does not
      // exist.
      if (p.kb.value_head[static_cast<size_t>(o)] == 0) {
        EXPECT_EQ(p.kb.value_type[static_cast<size_t>(o)], 0) << StoredName(p.kb, o);
      }
    }
  }
}

// The type in the entry is kept for -3, -1, 1 and 3. For 0, and for numbers beyond 3 in either
// direction, the stored " 1" gets type 2 instead. The cases need no truncation between them, since
// a load forgets the earlier values first.
TEST_F(ValuesFileTest, ValueTypesAsWrittenOrDerived) {
  Load(kSelection);
  const struct {
    int written;
    int loaded;
  } cases[] = {
      {-3, -3},
      {-1, -1},
      {0, 2},
      {1, 1},
      {3, 3},
      // No consultation writes these: the store derives the type.
      {4, 2},
      {-4, 2},
      {32767, 2},
      {-32768, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    Write("TYPE.VAL", Header("") + Entry("a", " 1", c.written));
    ClearScreen();
    LoadValuesFile(p, "type.val");
    EXPECT_EQ(p.shell.pending_error, 0);
    EXPECT_EQ(p.kb.value_type[static_cast<size_t>(Obj("a"))], c.loaded);
  }
}

// A "?" saved for an object whose DEFAULT gave nothing must come back as
// "?", not be lost to the DEFAULT line evaluated again without questions.
TEST_F(ValuesFileTest, UnknownValuesComeBackDespiteADefault) {
  Load("DEFINE x\n  DEFAULT w\n  VALUE u\n");
  user.Answer("u", {"?"});
  Consult("x");
  ASSERT_EQ(Trail(), "u=? x=?");
  const int x = Obj("x");
  const int16_t default_link = p.kb.default_link[static_cast<size_t>(x)];
  // Without a DEFAULT line linked to x, the load would have nothing to get past and the test would
  // prove nothing.
  ASSERT_NE(default_link, 0);
  WriteValuesFile(p, "unknown.val");
  p.engine.asking = 0;
  LoadValuesFile(p, "unknown.val");
  EXPECT_EQ(p.shell.pending_error, 0);
  EXPECT_EQ(Trail(), "u=? x=?");
  // The link must be the same after the load, or later consultations of x would no longer find its
  // DEFAULT line.
  EXPECT_EQ(p.kb.default_link[static_cast<size_t>(x)], default_link);
}

TEST_F(ValuesFileTest, SavingLeavesOutHoles) {
  Consulted();
  // Forgetting b empties its record but does not move the later ones, so the count stays at 5
  // while four values remain to be saved.
  ForgetObject(p, Obj("b"), 0);
  ASSERT_EQ(p.kb.value_count, 5);  // one hole
  WriteValuesFile(p, "holes.val");
  const std::string b = Content("holes.val");
  ASSERT_EQ(b.size(), 40u + 4 * 66);
  // Steps over the name fields; a field starting with "B" and a blank would be the entry of the
  // forgotten object.
  for (size_t at = 40; at < b.size(); at += 66) EXPECT_NE(b.substr(at, 2), "B ");
  // Nothing to save still writes the header.
  TruncateTrail(p, 0);
  // Goal 0 stands for no goal and is written as the same field an empty name gives.
  p.kb.goal_object = 0;
  WriteValuesFile(p, "none.val");
  EXPECT_EQ(Content("none.val"), Header(""));
}

// Failures before the values are forgotten leave them as they were.
TEST_F(ValuesFileTest, UnreadableFilesLeaveTheValues) {
  Consulted();
  WriteValuesFile(p, "good.val");
  const std::string good = Content("good.val");
  fs::create_directory(Path("FOLDER.VAL"));
  // Each failure has two numbers: the pending error left for the caller and the message on row 25.
  // The long name has 65 characters, one over the limit, and 39 bytes is one short of a full
  // header.
  const struct {
    const char* what;
    std::string name;
    std::string bytes;  // written to CUT.VAL
    int pending;
    int message;
  } cases[] = {
      {"missing", "NONE.VAL", "", 53, 30},
      {"a directory", "FOLDER.VAL", "", 75, 33},
      {"a name too long", std::string(65, 'A'), "", 64, 31},
      {"empty", "CUT.VAL", "", 62, 28},
      {"cut in the signature", "CUT.VAL", good.substr(0, 3), 62, 28},
      {"cut in the goal name", "CUT.VAL", good.substr(0, 39), 62, 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Writing the other names would create the file that has to be missing, or fail on the
    // directory.
    if (c.name == "CUT.VAL") Write(c.name, c.bytes);
    p.kb.values_file = "OLD.VAL";
    ClearScreen();
    LoadValuesFile(p, c.name);
    EXPECT_EQ(p.shell.pending_error, c.pending);
    // The message numbers have two digits, so three characters identify the message whatever text
    // follows it.
    EXPECT_EQ(h.Row(25).substr(0, 3), "M" + std::to_string(c.message));
    EXPECT_EQ(Trail(), selection_trail_);
    EXPECT_EQ(p.kb.values_file, "OLD.VAL");
    // Neither "All forgotten" nor the loaded message may appear, since nothing was forgotten or
    // loaded.
    EXPECT_TRUE(Shown().empty());
  }
}

// Signature and version text both differ from what is written today, yet this function loads the
// entry. The check for a values file belongs to the prompt, which answers such a file with message
// 38.
TEST_F(ValuesFileTest, FileOfAnotherKindLoadsAsFarAsItsBytesGo) {
  Load(kSelection);
  Write("OTHER.VAL",
        "\x4e\x61\xbc\x00"
        "0.99"s +
            PadField("G", 32) + Entry("C", " 2", 1));
  LoadValuesFile(p, "other.val");
  EXPECT_EQ(p.shell.pending_error, 0);
  EXPECT_EQ(Trail(), "c= 2");
  EXPECT_EQ(p.kb.goal_object, Obj("g"));
}

// Cut anywhere: inside the header nothing changes; past it the whole
// entries before the cut are loaded, the cut is reported, and the trail is
// sound for whatever runs next.
TEST_F(ValuesFileTest, FileCutAtEveryByte) {
  Consulted();
  WriteValuesFile(p, "full.val");
  const std::string good = Content("full.val");
  const std::vector<int16_t> types = Types();
  const Lines trail = Records();
  for (size_t n = 0; n <= good.size(); ++n) {
    SCOPED_TRACE(n);
    TruncateTrail(p, 0);
    // The trail is filled again before each load, so a cut inside the header can be seen to keep
    // the values and a later cut to replace them.
    Consult("g");
    ASSERT_EQ(Records(), trail);
    p.kb.values_file = "OLD.VAL";
    Write("CUT.VAL", good.substr(0, n));
    ClearScreen();
    LoadValuesFile(p, "cut.val");
    if (n < kValuesHeaderBytes) {
      ASSERT_EQ(p.shell.pending_error, 62);
      ASSERT_EQ(Trail(), selection_trail_);
      continue;
    }
    // With n = 110, 70 bytes follow the header: one whole entry and 4 bytes over. One value is
    // then loaded, error 62 is pending and the old file name stays.
    const size_t whole = (n - kValuesHeaderBytes) / kValueEntryBytes;
    const bool complete = (n - kValuesHeaderBytes) % kValueEntryBytes == 0;
    std::string expected;
    for (size_t i = 0; i < whole; ++i) expected += (i ? " " : "") + trail[i];
    ASSERT_EQ(Trail(), expected);
    ASSERT_TRUE(TrailSound());
    ASSERT_EQ(p.shell.pending_error, complete ? 0 : 62);
    ASSERT_EQ(p.kb.values_file, complete ? "CUT.VAL" : "OLD.VAL");
    if (n == good.size()) {
      EXPECT_EQ(Types(), types);
    }
    // Later code works on what was loaded.
    p.shell.pending_error = 0;
    p.engine.asking = 0;
    for (int o = 1; o <= p.kb.object_count; ++o) DetermineValue(p, o);
    ASSERT_TRUE(TrailSound());
    // Forgetting g can leave holes, which TrailSound would report as records on no chain, so the
    // trail is compacted first.
    ForgetObject(p, Obj("g"), 0);
    CompactTrail(p);
    ASSERT_TRUE(TrailSound());
  }
}

TEST_F(ValuesFileTest, MoreValuesThanTheTrailHolds) {
  Load(kSelection);
  std::string bytes = Header("");
  // The loop includes its limit and so makes one entry more than the trail holds. Each entry has a
  // number of its own, so none is dropped as a repeat of the object's first value.
  for (int i = 0; i <= p.kb.cap.values; ++i)
    bytes += Entry(i % 2 ? "a" : "g", std::to_string(i), 2);
  Write("MANY.VAL", bytes);
  p.kb.values_file = "OLD.VAL";
  LoadValuesFile(p, "many.val");
  // The values that fitted stay, but the load counts as failed, so the file does not become the
  // current one.
  EXPECT_EQ(p.shell.pending_error, 44);
  EXPECT_EQ(p.kb.value_count, p.kb.cap.values);
  EXPECT_EQ(p.kb.values_file, "OLD.VAL");
  EXPECT_TRUE(TrailSound());
}

TEST_F(ValuesFileTest, NumberTooLargeStopsTheLoadWithMessage46) {
  Load(kSelection);
  // " INF" as a file from before such answers were refused may hold.
  for (const char* text : {" INF", "-INF", " NAN", "1E400", "-1D999"}) {
    SCOPED_TRACE(text);
    TruncateTrail(p, 0);
    // The previous round leaves 46 pending; without the reset, a load that reported nothing would
    // still pass.
    p.shell.pending_error = 0;
    // The bad number stands between two good entries: a before it is kept, g after it is not
    // reached.
    Write("BIG.VAL", Header("") + Entry("a", " 1", 1) + Entry("c", text, 2) + Entry("g", "red", 3));
    p.kb.values_file = "OLD.VAL";
    ClearScreen();
    LoadValuesFile(p, "big.val");
    EXPECT_EQ(p.shell.pending_error, 46);
    EXPECT_EQ(Trail(), "a= 1");
    EXPECT_EQ(p.kb.value_type[static_cast<size_t>(Obj("c"))], 0);
    EXPECT_EQ(p.kb.values_file, "OLD.VAL");
    EXPECT_TRUE(TrailSound());
  }
}

// A current values file is offered first. Otherwise the knowledge base's name is cut at its first
// dot, so A.B.KBS gives A.VAL, and ".VAL" is added; with neither name, nothing is offered.
TEST_F(ValuesFileTest, DefaultNameForBothPrompts) {
  const struct {
    std::string values_file, kb_file, expected;
  } cases[] = {
      {"RUN.VAL", "A.KBS", "RUN.VAL"},
      {"", "DIR\\A.KBS", "DIR\\A.VAL"},
      {"", "A.B.KBS", "A.VAL"},
      {"", "NOEXT", "NOEXT.VAL"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    p.kb.values_file = c.values_file;
    p.kb.kb_file = c.kb_file;
    EXPECT_EQ(DefaultValuesFileName(p), c.expected) << c.values_file << "|" << c.kb_file;
  }
}

TEST_F(ValuesFileTest, SaveAndLoadThroughTheirPrompts) {
  Consulted();
  p.kb.kb_file = "PLANT.KBS";
  // The save offers the knowledge base's name; the help context is its own.
  EXPECT_FALSE(h.Run([&] { SaveValuesFile(p); }));
  EXPECT_EQ(h.Row(24), "M149 PLANT.VAL");
  EXPECT_EQ(p.keys.help_context, 43);
  h.Keys("{Enter}");
  ASSERT_TRUE(h.Run([&] { SaveValuesFile(p); }));
  EXPECT_EQ(p.shell.pending_error, 0);
  EXPECT_EQ(Entries(), Lines{"PLANT.VAL"});
  EXPECT_EQ(p.kb.values_file, "PLANT.VAL");
  EXPECT_NE(h.Screen().find("M300"), std::string::npos);  // the file has been written

  // A name without "." gets ".VAL"; Esc writes nothing.
  h.Keys("{Ctrl-Y}second{Enter}");
  ASSERT_TRUE(h.Run([&] { SaveValuesFile(p); }));
  // The file on disk keeps the case typed, while the remembered name is in upper case.
  EXPECT_EQ(Content("second.VAL"), Content("PLANT.VAL"));
  h.Keys("{Ctrl-Y}third{Esc}");
  ASSERT_TRUE(h.Run([&] { SaveValuesFile(p); }));
  EXPECT_EQ(Entries(), (Lines{"PLANT.VAL", "second.VAL"}));
  EXPECT_EQ(p.kb.values_file, "SECOND.VAL");

  // The load offers the current values file and wants a values file.
  TruncateTrail(p, 0);
  Write("NOTVALS.VAL",
        "\x4e\x61\xbc\x00"
        "1.02"s);
  h.Keys("{Ctrl-Y}notvals{Enter}");
  EXPECT_FALSE(h.Run([&] { AskAndLoadValuesFile(p); }));
  EXPECT_EQ(h.Row(24), "M150 notvals.VAL");
  // The signature's first byte is 4e instead of 4f. The prompt notices this before anything is
  // forgotten and stays open for another name.
  EXPECT_EQ(h.Row(25), "M38");
  EXPECT_EQ(p.keys.help_context, 41);
  EXPECT_EQ(Trail(), "");
  h.Keys("{Esc}");
  ASSERT_TRUE(h.Run([&] { AskAndLoadValuesFile(p); }));
  EXPECT_EQ(Trail(), "");
  // Enter accepts the offered SECOND.VAL, which finds second.VAL because names are matched without
  // regard to case.
  h.Keys("{Enter}");
  ASSERT_TRUE(h.Run([&] { AskAndLoadValuesFile(p); }));
  EXPECT_EQ(p.shell.pending_error, 0);
  EXPECT_EQ(Trail(), selection_trail_);
  EXPECT_EQ(p.screen.current, kWorkArea);
  EXPECT_EQ(Shown(), (Lines{"All forgotten", "Values read from SECOND.VAL."}));
}

// A failed write keeps the previous file and the current values file.
TEST_F(ValuesFileTest, FailedWritesKeepTheOldFile) {
  Consulted();
  Write("KEEP.VAL", "previous contents");
  fs::create_directory(Path("FOLDER.VAL"));
  const struct {
    const char* what;
    std::string name;
    int simulated;
    int pending;
  } cases[] = {
      {"disk full", "KEEP.VAL", dos_error::kDiskFull, 61},
      {"device error", "KEEP.VAL", dos_error::kDeviceIo, 57},
      {"a directory as target", "FOLDER.VAL", 0, 75},
      {"bad name", std::string(65, 'A'), 0, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    p.kb.values_file = "OLD.VAL";
    p.platform.files.SimulateWriteError(c.simulated);
    WriteValuesFile(p, c.name);
    // Switched off at once, so that the error cannot reach the next case or the successful write
    // at the end.
    p.platform.files.SimulateWriteError(0);
    EXPECT_EQ(p.shell.pending_error, c.pending);
    EXPECT_EQ(p.kb.values_file, "OLD.VAL");
    EXPECT_EQ(Content("KEEP.VAL"), "previous contents");
    // A failed write must not leave a partial values file beside the old one.
    EXPECT_EQ(Entries(), (Lines{"FOLDER.VAL", "KEEP.VAL"}));
  }
  // The lower-case name replaces KEEP.VAL itself rather than making a second file.
  WriteValuesFile(p, "keep.val");
  EXPECT_EQ(p.shell.pending_error, 0);
  EXPECT_EQ(Content("KEEP.VAL"), ValuesFileBytes(p));
}

}  // namespace
}  // namespace sag
