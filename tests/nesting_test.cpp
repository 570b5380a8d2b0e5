// How deep consultations nest: as deep as the knowledge base's definitions,
// however many values are stored and however often the open goals are
// re-tried or chained forward to. Sizes follow the build's goal stack.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/goal_stack.h"
#include "engine/inference.h"
#include "engine_fixture.h"
#include "ui/numbers.h"

namespace sag {
namespace {

using test::EngineFixture;
using test::SetMessage;
using Lines = std::vector<std::string>;

std::string Name(const char* stem, int i) {
  return stem + std::to_string(i);
}

// o1 needs o2, ..., on needs nothing: n definitions deep.
std::string Chain(int n) {
  std::string s;
  for (int i = 1; i < n; ++i) s += "DEFINE " + Name("o", i) + "\n  " + Name("o", i + 1) + "\n";
  return s + "DEFINE " + Name("o", n) + "\n  TEST 1\n";
}

// Parts w1..wn, each VALUE i; s adds them up. When one line cannot name
// them all, groups t1, t2, ... add them up first.
std::string Sum(int n) {
  constexpr size_t kRoom = 79 - std::string_view("  VALUE ").size();  // of a source line
  std::string s;
  std::vector<std::string> lines(1);
  for (int i = 1; i <= n; ++i) {
    s += "DEFINE " + Name("w", i) + "\n  VALUE " + std::to_string(i) + "\n";
    const std::string part = Name("w", i);
    if (!lines.back().empty() && lines.back().size() + 1 + part.size() > kRoom) lines.emplace_back();
    lines.back() += (lines.back().empty() ? "" : "+") + part;
  }
  if (lines.size() == 1) return s + "DEFINE s\n  VALUE " + lines[0] + "\n";
  std::string total;
  for (size_t g = 1; g <= lines.size(); ++g) {
    s += "DEFINE " + Name("t", static_cast<int>(g)) + "\n  VALUE " + lines[g - 1] + "\n";
    total += (g == 1 ? "" : "+") + Name("t", static_cast<int>(g));
  }
  return s + "DEFINE s\n  VALUE " + total + "\n";
}

// best is the highest of the candidates c1..cn, each VALUE i.
std::string Select(int n) {
  std::string s = "DEFINE best\n  SELECT MAXIMUM c1\n";
  for (int i = 2; i <= n; ++i) s += "  " + Name("c", i) + "\n";
  for (int i = 1; i <= n; ++i) s += "DEFINE " + Name("c", i) + "\n  VALUE " + std::to_string(i) + "\n";
  return s;
}

// g is the conjunction of c1..cn, each TEST 1.
std::string Conjunction(int n) {
  std::string s = "DEFINE g\n";
  for (int i = 1; i <= n; ++i) s += "  " + Name("c", i) + "\n";
  for (int i = 1; i <= n; ++i) s += "DEFINE " + Name("c", i) + "\n  TEST 1\n";
  return s;
}

class NestingTest : public EngineFixture {
 protected:
  NestingTest() {
    SetMessage(p, 51, "too deep: **");
    SetMessage(p, 165, "quiet_**_");
    SetMessage(p, 166, "ask_**_");
    SetMessage(p, 167, "done_**_");
  }

  // The goal stack of the build: the sizes below depend on it.
  int Room() const { return p.kb.cap.goals; }

  struct Traced {
    std::string value;
    int deepest = 0;                    // highest goal level pushed
    std::map<std::string, int> starts;  // item header line -> pushes
  };

  // A consultation with the goal stack trace echoed to the printer, which
  // keeps every line (and never pauses).
  Traced Run(std::string_view goal) {
    const std::string prn = dir_ + "/SAGRINO.PRN";
    std::streamoff before = 0;
    if (std::ifstream old(prn, std::ios::binary | std::ios::ate); old) before = old.tellg();
    Set(4, " 1");
    Set(9, " 2");
    Traced t;
    t.value = Consult(goal);
    Set(4, " 0");
    std::ifstream in(prn, std::ios::binary);
    in.seekg(before);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string verb;
      int level = 0;
      if (!(words >> verb >> level) || (verb != "ask" && verb != "quiet")) continue;
      std::string header;
      std::getline(words >> std::ws, header);
      if (!header.empty() && header.back() == '\r') header.pop_back();
      t.deepest = std::max(t.deepest, level);
      ++t.starts[header];
    }
    return t;
  }

  bool NoRunningMarks() {
    for (int o = 1; o <= p.kb.object_count; ++o)
      if (p.kb.value_head[static_cast<size_t>(o)] < 0) return false;
    return true;
  }
};

TEST_F(NestingTest, KnowledgeBasesAsDeepAsTheGoalStackConclude) {
  ASSERT_EQ(Room(), CapacitiesForModel(SAGRINO_MEMORY_MODEL).goals);
  const int n = Room() - 1;
  const bool grouped = Sum(n).find("DEFINE t1") != std::string::npos;
  // The deepest level: where the deepest value is stored, one more for the
  // re-try (or forward chaining) it starts, and what that re-try still has
  // to determine further down (for the grouped sum, the next group and its
  // first part).
  const struct {
    const char* what;
    std::string source;
    const char* goal;
    std::string value;
    int deepest;
  } cases[] = {
      {"a chain of definitions", Chain(n), "o1", " 1", n + 1},
      {"a sum of value-defined parts", Sum(n), "s", NumberText(n * (n + 1) / 2.0),
       grouped ? 3 + 1 + 2 : 2 + 1 + 1},
      {"the highest of value-defined candidates", Select(n), "best", Name("c", n), 2 + 1 + 1},
      {"a conjunction of defined conditions", Conjunction(n), "g", " 1", 2 + 1 + 1},
  };
  for (const auto& c : cases) {
    for (const char* chaining : {" 0", " 1"}) {
      SCOPED_TRACE(std::string(c.what) + ", setting 6 =" + chaining);
      Load(c.source);
      Set(6, chaining);
      const Traced t = Run(c.goal);
      EXPECT_EQ(t.value, c.value);
      EXPECT_EQ(p.shell.pending_error, 0) << h.Screen();
      EXPECT_LE(t.deepest, c.deepest);
      EXPECT_EQ(p.engine.goal_level, 0);
      EXPECT_TRUE(NoRunningMarks());
    }
  }
}

TEST_F(NestingTest, ChainLongerThanTheGoalStackStopsWithMessage51) {
  for (const int n : {Room() + 1, 2 * Room()}) {
    for (const char* chaining : {" 0", " 1"}) {
      SCOPED_TRACE(std::to_string(n) + " definitions, setting 6 =" + chaining);
      Load(Chain(n));
      Set(6, chaining);
      Set(9, " 0");
      ClearScreen();
      EXPECT_EQ(Consult("o1"), "");
      EXPECT_EQ(p.shell.pending_error, 51);
      const std::string where = "too deep: DEFINE O" + std::to_string(Room() + 1);
      EXPECT_NE(h.Screen().find(where), std::string::npos) << h.Screen();
      EXPECT_EQ(Trail(), "");
      EXPECT_EQ(p.engine.goal_level, 0);
      EXPECT_TRUE(NoRunningMarks());
    }
  }
}

TEST_F(NestingTest, ReassigningAnObjectStoresTheNewValueOnce) {
  for (const char* chaining : {" 0", " 1"}) {
    SCOPED_TRACE(std::string("setting 6 =") + chaining);
    Load(
        "DEFINE d\n  LET xv=5\n  LET xv=6\n  TEST xv>4\n"
        "QUESTION xv\nASK ONE How much?\n");
    Set(6, chaining);
    EXPECT_EQ(Consult("d"), " 1");
    EXPECT_EQ(p.shell.pending_error, 0) << h.Screen();
    EXPECT_EQ(Trail(), "xv= 5 xv= 6 d= 1");
    EXPECT_EQ(user.asked, Lines{});
  }
}

// Runs without questions under a settled goal end after their first line;
// without the trace they are taken short. Whether traced or not, a
// consultation leaves the same values, questions, value types and marks.
TEST_F(NestingTest, RunsTakenShortLeaveWhatTracedRunsLeave) {
  // l1 is asked; l2 .. l12 each need the one before (or its negation); the
  // goal names every third link, so its re-tries start runs under settled
  // goals.
  auto links = [](const char* negation) {
    std::string s;
    for (int i = 2; i <= 12; ++i)
      s += "DEFINE " + Name("l", i) + "\n  " + negation + Name("l", i - 1) + "\n";
    return s;
  };
  const struct {
    const char* what;
    std::string source;
    const char* answer;  // for l1
  } cases[] = {
      {"a chain", "DEFINE top\n  l3\n  l6\n  l9\n  l12\n" + links(""), "1"},
      {"a chain with a question between", "DEFINE top\n  l3\n  l6\n  q\n  l9\n  l12\n" + links(""),
       "1"},
      {"a chain of negations", "DEFINE top\n  l3\n  l5\n  l7\n  l9\n  l11\n" + links("NOT "), "1"},
      {"a chain from a value that is no truth value", "DEFINE top\n  l3\n  l6\n" + links(""), "5"},
  };
  struct Left {
    std::string value, trail;
    Lines asked;
    int error = 0;
    std::vector<int16_t> types, marks;
  };
  auto run = [&](const std::string& source, const char* answer, bool traced) {
    Load(source);
    Set(6, " 0");
    user.asked.clear();
    user.answers.clear();
    user.Answer("l1", {answer});
    user.Answer("q", {"1"});
    Left l;
    if (traced) {
      l.value = Run("top").value;
    } else {
      Set(9, " 0");
      l.value = Consult("top");
    }
    l.trail = Trail();
    l.asked = user.asked;
    l.error = p.shell.pending_error;
    l.types.assign(p.kb.value_type.begin(), p.kb.value_type.end());
    l.marks.assign(p.kb.undetermined.begin(), p.kb.undetermined.end());
    return l;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Left traced = run(c.source, c.answer, true);
    const Left quick = run(c.source, c.answer, false);
    EXPECT_EQ(quick.value, traced.value);
    EXPECT_EQ(quick.trail, traced.trail);
    EXPECT_EQ(quick.asked, traced.asked);
    EXPECT_EQ(quick.error, traced.error);
    EXPECT_EQ(quick.types, traced.types);
    EXPECT_EQ(quick.marks, traced.marks);
    EXPECT_EQ(p.engine.goal_level, 0);
    EXPECT_TRUE(NoRunningMarks());
  }
}

// From one answer to every candidate of the goal: each candidate is
// determined once, and the nesting does not grow with their number.
TEST_F(NestingTest, ForwardChainingReachesEachDependantOncePerValue) {
  auto source = [](int n) {
    std::string s = "DEFINE best\n  SELECT MAXIMUM d1\n";
    for (int i = 2; i <= n; ++i) s += "  " + Name("d", i) + "\n";
    for (int i = 1; i <= n; ++i) s += "DEFINE " + Name("d", i) + "\n  VALUE a+" + std::to_string(i) + "\n";
    return s;
  };
  std::vector<int> deepest;
  for (const int n : {3, Room() - 1}) {
    SCOPED_TRACE(std::to_string(n) + " candidates");
    Load(source(n));
    user.asked.clear();
    Set(6, " 1");
    user.Answer("a", {"1"});
    const Traced t = Run("best");
    EXPECT_EQ(t.value, Name("d", n));
    EXPECT_EQ(p.shell.pending_error, 0) << h.Screen();
    EXPECT_EQ(user.asked, Lines{"a"});
    // d1 runs for the goal and once more for the answer it asked.
    EXPECT_EQ(t.starts.at("DEFINE d1"), 2);
    for (int i = 2; i <= n; ++i) EXPECT_EQ(t.starts.at("DEFINE " + Name("d", i)), 1) << i;
    deepest.push_back(t.deepest);
  }
  EXPECT_EQ(deepest[0], deepest[1]);
}

// A cascade of forward chaining is as deep as its dependency chain.
TEST_F(NestingTest, ForwardCascadeIsAsDeepAsItsChain) {
  // g at level 1 asks a at level 2; x1 .. xm follow a one level each.
  const int m = Room() - 2;
  std::string kb = "DEFINE g\n  a\n  k\nDEFINE x1\n  a\n";
  for (int i = 2; i <= m; ++i) kb += "DEFINE " + Name("x", i) + "\n  " + Name("x", i - 1) + "\n";
  Load(kb);
  Set(6, " 1");
  user.Answer("a", {"1"});
  user.Answer("k", {"1"});
  const Traced t = Run("g");
  EXPECT_EQ(t.value, " 1");
  EXPECT_EQ(p.shell.pending_error, 0) << h.Screen();
  EXPECT_EQ(Values(Name("x", m)), Lines{" 1"});
  EXPECT_EQ(t.deepest, m + 2);
  for (int i = 1; i <= m; ++i) EXPECT_EQ(t.starts.at("DEFINE " + Name("x", i)), 1) << i;
}

}  // namespace
}  // namespace sag
