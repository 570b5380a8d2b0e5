// Chains of definitions cut after their first line under a settled goal are
// walked in one pass, and an asking pass keeps what the first pass found
// undetermined while nothing was left behind; made the long way they must
// give the same: values, questions, displays, value types and undetermined
// marks. Random knowledge bases compare the two, and a few fixed ones pin
// the cases the short ways must decline.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "shortcut_comparison.h"

namespace sag {
namespace {

using test::Outcome;
using test::Shortcuts;

constexpr Shortcuts kAll{};
constexpr Shortcuts kNone{false, false, false, false, false, false};
// Every other shortcut taken.
constexpr Shortcuts kLineByLine{true, true, true, true, false};
constexpr Shortcuts kWalkByWalk{true, true, true, true, true, false};

class ChainWalkTest : public test::ShortcutFixture {};

TEST_F(ChainWalkTest, RandomKnowledgeBasesGiveWhatRunByRunGives) {
  static const char* const kAnswers[] = {"1", "0", "0.5", "?", "0.8"};
  int used = 0, rewalked = 0, in_runs = 0, runs = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 gen(seed);
    const int n = std::uniform_int_distribution<int>(4, 40)(gen);
    std::vector<std::string> asked;
    const std::string kb = seed % 2 == 0 ? test::RandomKnowledgeBase(gen, n, asked) : test::RandomChains(gen, n, asked);
    std::map<std::string, std::vector<std::string>> answers;
    // Chains have every question answered: a chain over an object that
    // stays undetermined with questions allowed runs each definition twice
    // at every level (the asking pass), which a deep chain cannot afford.
    const bool chains = seed % 2 == 1;
    for (const auto& a : asked)
      if (chains || gen() % 6 != 0) answers[a] = {kAnswers[gen() % 5]};
    Load(kb);
    if (HasFailure()) return;
    for (int setting = 0; setting < 8; ++setting) {
      UseSettings(setting);
      const Outcome walked = Run(kAll, answers);
      const Outcome stepped = Run(kNone, answers);
      ++runs;
      if (walked.walked > 0) ++used;
      if (walked.rewalked > 0) ++rewalked;
      if (walked.runs_taken > 0) ++in_runs;
      const std::string what =
          "seed " + std::to_string(seed) + " settings " + std::to_string(setting) + "\n" + kb;
      ExpectSame(walked, stepped, what);
      ExpectSame(walked, Run(kWalkByWalk, answers), what + "\nwalk by walk");
      if (HasFailure()) return;
    }
  }
  // The comparison means something only where the single pass was taken.
  EXPECT_GT(used, runs / 25) << used << " of " << runs;
  EXPECT_GT(rewalked, runs / 50) << rewalked << " of " << runs;
  EXPECT_GT(in_runs, runs / 100) << in_runs << " of " << runs;
}

// Goals naming links of long chains, with what may change some walks of a
// run of lines between the run's retakes and leave the others: a link that
// assigns another, names a later one or asks a question; a goal line out of
// order. The run taken in one step must give what its walks give one by
// one.
TEST_F(ChainWalkTest, RunsOfLinesGiveWhatTheirWalksGive) {
  static const char* const kAnswers[] = {"1", "0", "0.5", "?"};
  // Found by the random ones below, then cut down. Taken in one step
  // without a look at where the later lines' walks end (here values that
  // assignments gave, and a circle of links), the first differs; without a
  // look at the room above the re-try (a goal stack of 10), the second.
  auto goal = [](std::initializer_list<int> lines) {
    std::string kb = "DEFINE g\n";
    for (int l : lines) kb += "  l" + std::to_string(l) + "\n";
    return kb;
  };
  // Links naming the one before, and those naming another object.
  auto links = [](std::initializer_list<int> plain, const std::string& others) {
    std::string kb;
    for (int i : plain)
      kb += "DEFINE l" + std::to_string(i) + "\n  l" + std::to_string(i - 1) + "\n";
    return kb + others;
  };
  const struct {
    const char* what;
    std::string kb;
    int goals;
    std::map<std::string, std::vector<std::string>> answers;
  } found[] = {
      {"an end outside the run",
       goal({4, 10, 12, 16, 22, 24, 26, 28}) +
           links({2, 3, 7, 8, 9, 10, 12, 16, 22, 23, 24, 25, 26, 28},
                 "DEFINE l4\n  l3\n  LET l6=1\nDEFINE l11\n  l10\n  LET l16=1\n"
                 "DEFINE l15\n  l14\nDEFINE l21\n  l23\nDEFINE l27\n  l15\n"),
       0,
       {{"l1", {"1"}}}},
      {"a walk too long for a later re-try",
       goal({2, 4, 11, 14, 22, 24, 36, 28}) +
           links({2, 3, 9, 10, 11, 13, 14, 23, 24, 26, 27, 28},
                 "DEFINE l4\n  q3\nDEFINE l8\n  l3\nDEFINE l22\n  q4\nDEFINE l25\n  l13\n"
                 "DEFINE l36\n  l8\n"),
       10,
       {{"l1", {"1"}}, {"q1", {"0.5"}}, {"q2", {"1"}}, {"q3", {"1"}}}},
  };
  for (const auto& c : found) {
    Load(c.kb);
    if (HasFailure()) return;
    const int goals = p.kb.cap.goals;
    if (c.goals != 0) p.kb.cap.goals = c.goals;
    UseSettings(0);
    ExpectSame(Run(kAll, c.answers), Run(kWalkByWalk, c.answers), c.what);
    p.kb.cap.goals = goals;
  }
  int in_runs = 0, runs = 0;
  for (unsigned seed = 1; seed <= 1000; ++seed) {
    std::mt19937 gen(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    // Now and then walks longer than the goal stack has room for above
    // some re-tries; no more links than the code lines hold, some four each.
    const int n =
        std::min(pick(0, 7) == 0 ? pick(40, 75) : pick(10, 45), (p.kb.cap.cells - 20) / 4);
    std::string kb = "DEFINE g\n";
    const int step = pick(2, 6);
    for (int i = step; i <= n; i += step)
      kb += "  l" + std::to_string(pick(0, 5) == 0 ? pick(1, n) : i) + "\n";
    for (int i = 2; i <= n; ++i) {
      // Mostly the link before; sometimes one further down (chains that
      // join) or a question (q4 is never answered).
      const int first = pick(0, 11);
      kb += "DEFINE l" + std::to_string(i) + "\n  " +
            (first == 0   ? "q" + std::to_string(pick(1, 4))
             : first == 1 ? "l" + std::to_string(pick(1, i - 1))
                          : "l" + std::to_string(i - 1)) +
            "\n";
      switch (pick(0, 15)) {
        case 0:
          kb += "  LET l" + std::to_string(pick(1, n)) + "=" + std::to_string(pick(0, 1)) + "\n";
          break;
        case 1:
          if (i < n) kb += "  l" + std::to_string(pick(i + 1, n)) + "\n";
          break;
        case 2:
          kb += "  q" + std::to_string(pick(1, 4)) + "\n";
          break;
        default:
          break;
      }
    }
    std::map<std::string, std::vector<std::string>> answers;
    answers["l1"] = {pick(0, 3) == 0 ? "0" : "1"};
    for (int q = 1; q <= 3; ++q) answers["q" + std::to_string(q)] = {kAnswers[pick(0, 3)]};
    Load(kb);
    if (HasFailure()) return;
    // A small goal stack: some walks no more fit above a later re-try.
    const int goals = p.kb.cap.goals;
    if (pick(0, 3) == 0) p.kb.cap.goals = pick(8, std::min(30, goals));
    for (int setting : {0, 2, 4, 6}) {
      UseSettings(setting);
      const Outcome taken = Run(kAll, answers);
      ++runs;
      if (taken.runs_taken > 0) ++in_runs;
      ExpectSame(
          taken, Run(kWalkByWalk, answers),
          "seed " + std::to_string(seed) + " settings " + std::to_string(setting) + "\n" + kb);
      if (HasFailure()) return;
    }
    p.kb.cap.goals = goals;
  }
  EXPECT_GT(in_runs, runs / 20) << in_runs << " of " << runs;
}

// The cases the single pass must leave to the runs: a last object whose
// value a truth value check refuses (message 43), a chain deeper than the
// goal stack holds (message 51), a circular chain, a definition that is
// not cut. Each also under the benchmark's shape: a goal naming every
// fifth link, the first link asked.
TEST_F(ChainWalkTest, ChainsTheSinglePassDeclinesGiveTheSame) {
  // l1 is asked unless `last` defines it; link `odd` has `line` for its
  // first line instead of naming the link before.
  auto chain = [](int n, const std::string& last, int odd = 0, const std::string& line = "") {
    std::string s = "DEFINE g\n";
    for (int i = 5; i <= n; i += 5) s += "  l" + std::to_string(i) + "\n";
    for (int i = 2; i <= n; ++i) {
      s += "DEFINE l" + std::to_string(i) + "\n";
      s += i == odd ? line + "\n" : "  l" + std::to_string(i - 1) + "\n";
    }
    return s + last;
  };
  const int deep = p.kb.cap.goals + 10;
  const struct {
    const char* what;
    std::string kb;
    std::vector<std::string> l1;
  } cases[] = {
      {"asked first link", chain(40, ""), {"1"}},
      {"first link false", chain(40, ""), {"0"}},
      {"first link unknown", chain(40, ""), {"?"}},
      {"first link no truth value", chain(40, ""), {"7"}},
      {"first link a value definition", chain(40, "DEFINE l1\n  VALUE 2\n"), {}},
      {"first link a text", chain(40, "DEFINE l1\nSELECT FIRST l2\n  l3\n"), {}},
      {"first link circular", chain(40, "DEFINE l1\n  l40\n"), {}},
      {"chain deeper than the goal stack", chain(deep, ""), {"1"}},
      {"a link with an expression first", chain(40, "", 23, "  TEST l22>0.5"), {"1"}},
      {"a link negated", chain(40, "", 17, "  NOT l16"), {"1"}},
      {"a link naming a later one", chain(40, "", 12, "  l30"), {"1"}},
      // Each link's asking pass would determine the one below again.
      {"first link unanswered", chain(16, ""), {}},
      {"first link unanswered, a link with a question", chain(16, "", 9, "  l8\n  q1"), {}},
  };
  // Chains that end at a value known before the walk: a truth value whose
  // type turns logical, a number no truth value is, a text.
  auto ending = [](const std::string& first, const std::string& last) {
    std::string s = "DEFINE g\n  " + first + "\n  a\n  l10\nDEFINE a\n  q\n";
    for (int i = 2; i <= 10; ++i)
      s += "DEFINE l" + std::to_string(i) + "\n  l" + std::to_string(i - 1) + "\n";
    return s + last;
  };
  const struct {
    const char* what;
    std::string kb;
  } endings[] = {
      {"a number that is a truth value", ending("TEST l1>0", "DEFINE l1\n  VALUE 0.5\n")},
      {"a number that is none", ending("TEST l1>0", "DEFINE l1\n  VALUE 2\n")},
      {"a text", ending("TEST l1='u", "DEFINE l1\nSELECT FIRST u\n  v\nDEFINE u\n  TEST 1\nDEFINE v\n  TEST 1\n")},
  };
  for (const auto& c : endings) {
    Load(c.kb);
    if (HasFailure()) return;
    Set(6, " 0");
    Set(9, " 0");
    ExpectSame(Run(kAll, {{"q", {"1"}}}), Run(kNone, {{"q", {"1"}}}), c.what);
  }
  for (const auto& c : cases) {
    Load(c.kb);
    if (HasFailure()) return;
    for (const char* forward : {" 0", " 1"}) {
      Set(6, forward);
      Set(9, " 0");
      std::map<std::string, std::vector<std::string>> answers;
      if (!c.l1.empty()) answers["l1"] = c.l1;
      const Outcome walked = Run(kAll, answers);
      ExpectSame(walked, Run(kNone, answers), std::string(c.what) + ", setting 6" + forward);
      // Chained forward, no goal is re-tried to walk under.
      if (&c == &cases[0] && forward == std::string_view(" 0")) {
        EXPECT_GT(walked.walked, 0) << "the chain was not walked in one pass";
        // The goal's later links, walked again after each stretch stored.
        EXPECT_GT(walked.rewalked, 0) << "the goal's walks were not taken again line by line";
        EXPECT_GT(walked.runs_taken, 0) << "the goal's later lines were not taken in one step";
        ExpectSame(walked, Run(kWalkByWalk, answers), "walk by walk");
      }
    }
  }
}

// Conjunctions whose objects hold plain truth (or are questions not yet
// asked) are decided without their lines, such candidates of a selection
// taken or passed over, and such runs that give "??" not made at all; each
// case is one the lines decide otherwise than "all of them true", or a
// state the check after a line sees.
TEST_F(ChainWalkTest, PlainTruthGivesWhatTheLinesGive) {
  // A goal further out gets its value while c is running; c's re-try then
  // finds its lines decided, and gives "??" for that goal all the same.
  auto settled = [](const std::string& c_lines) {
    return "DEFINE g\n  g2\nOR g3\nDEFINE g2\n  c11\n  c5\nDEFINE g3\n  c11\n  c\nOR c11\n"
           "DEFINE c5\n  q4\nDEFINE c\n" +
           c_lines + "DEFINE c11\n  q5\nDEFINE f\n  q5\nOR q3\n";
  };
  const std::map<std::string, std::vector<std::string>> settled_answers = {
      {"q1", {"0"}}, {"q3", {"0.8"}}, {"q4", {"0"}}, {"q5", {"1"}}};
  const struct {
    const char* what;
    std::string kb;
    std::map<std::string, std::vector<std::string>> answers;
  } cases[] = {
      {"a number used as a truth value turns logical",
       "DEFINE g\n  TEST x>0\n  h\nDEFINE h\n  x\nDEFINE x\n  VALUE y\n",
       {{"y", {"1"}}}},
      {"a line negated", "DEFINE g\n  h\nDEFINE h\n  q\n  NOT r\n", {{"q", {"1"}}, {"r", {"0"}}}},
      {"a false line before an expression",
       "DEFINE g\n  h\nDEFINE h\n  q\n  r\n  TEST s>1\n",
       {{"q", {"1"}}, {"r", {"0"}}, {"s", {"2"}}}},
      {"a false line before an alternative",
       "DEFINE g\n  h\nDEFINE h\n  q\n  r\nOR s\n",
       {{"q", {"1"}}, {"r", {"0"}}, {"s", {"1"}}}},
      {"a truth value that is not plain",
       "DEFINE g\n  h\nDEFINE h\n  q\n  r\n",
       {{"q", {"1"}}, {"r", {"0.8"}}}},
      {"a goal further out settled", settled("  q1\n  f\n"), settled_answers},
      // The re-try after q2's answer runs c2 before q3 is asked.
      {"a question not yet asked before a false line",
       "DEFINE g\nSELECT FIRST c1\n  c2\nDEFINE c1\n  q1\n  q2\nDEFINE c2\n  q3\n  q2\n",
       {{"q1", {"1"}}, {"q2", {"0"}}, {"q3", {"1"}}}},
      {"a false line before a question not yet asked",
       "DEFINE g\nSELECT FIRST c1\n  c2\nDEFINE c1\n  q1\n  q2\nDEFINE c2\n  q2\n  q3\n",
       {{"q1", {"1"}}, {"q2", {"0"}}, {"q3", {"1"}}}},
      // q1's answer, while c1 asks, re-tries g: c2 concludes there, and
      // nothing on the stack has a value yet.
      {"a later group's candidate concluded in a re-try",
       "DEFINE g\n  VALUE grp1\n  VALUE grp2\nDEFINE grp1\nSELECT FIRST c1\nDEFINE grp2\n"
       "SELECT FIRST c2\n  c3\nDEFINE c1\n  q1\n  q2\nDEFINE c2\n  NOT q1\n  q3\n"
       "DEFINE c3\n  q1\n  q3\n",
       {{"q1", {"1"}}, {"q2", {"0"}}, {"q3", {"1"}}}},
      // qa's answer settles g (x is false) while v is open: v's next re-try
      // stops after its first line.
      {"a goal further out settled while a value definition is open",
       "DEFINE g\n  v\n  x\nDEFINE v\n  VALUE s1\n  VALUE s2\nDEFINE s1\nSELECT FIRST c1\n"
       "  c2\nDEFINE s2\nSELECT FIRST c3\nDEFINE c1\n  qa\n  qb\nDEFINE c2\n  qc\n"
       "DEFINE c3\n  qd\nDEFINE x\n  NOT qa\n",
       {{"qa", {"1"}}, {"qb", {"1"}}, {"qc", {"0"}}, {"qd", {"1"}}}},
      {"a question not yet asked, negated, before a true line",
       "DEFINE g\nSELECT FIRST c1\n  c2\nDEFINE c1\n  q1\n  q2\nDEFINE c2\n  NOT q3\n  q1\n",
       {{"q1", {"1"}}, {"q2", {"0"}}, {"q3", {"0"}}}},
      {"a selection's first true candidate",
       "DEFINE g\n  TEST a+b>=0\n  TEST s='b\nDEFINE s\nSELECT FIRST a\n  b\n",
       {{"a", {"0"}}, {"b", {"1"}}}},
      {"a selection's filter",
       "DEFINE g\n  TEST a+b>=0\n  TEST s='b\nDEFINE s\n  FILTER candidate=0\n"
       "SELECT FIRST a\n  b\n",
       {{"a", {"1"}}, {"b", {"0"}}}},
      {"a selection of the least, asking for the later candidates",
       "DEFINE g\n  TEST a>=0\n  TEST s='a\nDEFINE s\nSELECT MINIMUM a\n  c\n",
       {{"a", {"1"}}, {"c", {"1"}}}},
  };
  for (const auto& c : cases) {
    Load(c.kb);
    if (HasFailure()) return;
    for (int setting = 0; setting < 8; ++setting) {
      UseSettings(setting);
      ExpectSame(Run(kAll, c.answers), Run(kLineByLine, c.answers),
                 std::string(c.what) + ", settings " + std::to_string(setting));
    }
  }
}

}  // namespace
}  // namespace sag

namespace sag {
namespace {

// The asking pass keeps an undetermined line only while nothing was left
// behind since: here a question put after it (e, answered with Esc) frees
// d, asked last before, to be asked again, and c then has a value.
TEST_F(ChainWalkTest, AskingPassDeterminesAgainAfterAQuestion) {
  Load("DEFINE g\n  d\nOR p\nDEFINE p\n  c\nOR e\nDEFINE c\n  d\n");
  Set(6, " 0");
  Set(9, " 0");
  const std::map<std::string, std::vector<std::string>> answers = {{"d", {"??", "1"}},
                                                                   {"e", {"??"}}};
  const Outcome kept = Run(kAll, answers);
  ExpectSame(kept, Run(kNone, answers), "d asked again");
  EXPECT_EQ(kept.asked, (std::vector<std::string>{"d", "e", "d"}));
  EXPECT_EQ(kept.value, " 1");
}

}  // namespace
}  // namespace sag
