// Runs without questions that gave "??" are repeated while every object
// they read still has the head it had; repeated, they must leave what the
// runs leave: values, questions, displays, value types and undetermined
// marks. Random diagnoses (selections over conjunctions of questions, as
// re-tries run them after every store) compare the two ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "editor/item_store.h"
#include "shortcut_comparison.h"

namespace sag {
namespace {

using test::Outcome;
using test::Shortcuts;

constexpr Shortcuts kRepeat{};
// Every run made line by line, and every expression through the interpreter.
constexpr Shortcuts kRun{true, true, false, false, false};

class QuietRunsTest : public test::ShortcutFixture {
 protected:
  // Both ways under each of the 8 settings; the runs repeated.
  int Compare(const std::string& kb, const std::map<std::string, std::vector<std::string>>& answers,
              const std::string& what) {
    Load(kb);
    if (HasFailure()) return 0;
    int repeated = 0;
    for (int setting = 0; setting < 8; ++setting) {
      UseSettings(setting);
      const Outcome short_way = Run(kRepeat, answers);
      const Outcome long_way = Run(kRun, answers);
      EXPECT_EQ(long_way.repeated, 0);
      repeated += short_way.repeated;
      ExpectSame(short_way, long_way, what + " settings " + std::to_string(setting) + "\n" + kb);
      if (HasFailure()) break;
    }
    return repeated;
  }
};

TEST_F(QuietRunsTest, RandomDiagnosesGiveWhatEveryRunGives) {
  static const char* const kAnswers[] = {"1", "0", "0.5", "?", "0.8", "1", "0"};
  int used = 0;
  constexpr unsigned kSeeds = 400;
  // At most five code lines a candidate, and what the rest takes: the
  // smallest memory model holds it.
  const int most = std::clamp((p.kb.cap.cells - 50) / 5, 3, 30);
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    std::mt19937 gen(seed);
    const int n = std::uniform_int_distribution<int>(3, most)(gen);
    std::vector<std::string> asked;
    const std::string kb = test::RandomDiagnosis(gen, n, asked);
    std::map<std::string, std::vector<std::string>> answers;
    // Some questions go unanswered: their objects stay undetermined.
    for (const auto& a : asked) {
      if (gen() % 8 == 0) continue;
      if (a[0] == 'r') {
        answers[a] = {(gen() % 2 == 0 ? "c" : "q") + std::to_string(1 + gen() % 4)};
      } else {
        answers[a] = {kAnswers[gen() % 7]};
      }
    }
    if (Compare(kb, answers, "seed " + std::to_string(seed)) > 0) ++used;
    if (HasFailure()) return;
  }
  // The comparison means something only where runs were repeated.
  EXPECT_GT(used, static_cast<int>(kSeeds) / 4) << used << " of " << kSeeds;
}

// The benchmark's shape, small: the goal takes the first of three groups
// that selects a candidate, each candidate needing three answers; every
// store re-tries the later groups, whose first candidates read questions
// not yet asked.
TEST_F(QuietRunsTest, LaterGroupsOfADiagnosisAreRepeated) {
  std::string kb = "DEFINE g\n  VALUE grp1\n  VALUE grp2\n  VALUE grp3\n";
  for (int k = 1; k <= 3; ++k) {
    kb += "DEFINE grp" + std::to_string(k) + "\n";
    for (int i = 1; i <= 4; ++i)
      kb += (i == 1 ? "SELECT FIRST c" : "  c") + std::to_string((k - 1) * 4 + i) + "\n";
  }
  std::map<std::string, std::vector<std::string>> answers;
  for (int i = 1; i <= 12; ++i) {
    const int a = i, b = i + 12, c = i + 24;
    kb += "DEFINE c" + std::to_string(i) + "\n  q" + std::to_string(a) + "\n  q" +
          std::to_string(b) + "\n  q" + std::to_string(c) + "\n";
    answers["q" + std::to_string(a)] = {"1"};
    answers["q" + std::to_string(b)] = {"1"};
    answers["q" + std::to_string(c)] = {i == 11 ? "1" : "0"};
  }
  EXPECT_GT(Compare(kb, answers, "diagnosis"), 0);
  Set(6, " 0");
  EXPECT_EQ(Run(kRepeat, answers).value, "c11");
}

// The benchmark's own shape, small: n candidates in groups of `size`, every
// candidate but the last with two yes answers and then a no, its questions
// shared with candidates of other groups.
std::string SharedQuestionsDiagnosis(int n, int size,
                                     std::map<std::string, std::vector<std::string>>& answers) {
  const int m = std::max(n / 2, 5);
  std::vector<int> yes, no;
  for (int q = 1; q <= m; ++q) {
    (q % 3 == 0 ? no : yes).push_back(q);
    answers["q" + std::to_string(q)] = {q % 3 == 0 ? "0" : "1"};
  }
  const int groups = (n + size - 1) / size;
  std::string kb = "DEFINE g\n";
  for (int k = 1; k <= groups; ++k) kb += "  VALUE grp" + std::to_string(k) + "\n";
  for (int k = 1; k <= groups; ++k) {
    kb += "DEFINE grp" + std::to_string(k) + "\n";
    for (int i = (k - 1) * size + 1; i <= std::min(n, k * size); ++i)
      kb += (i == (k - 1) * size + 1 ? "SELECT FIRST c" : "  c") + std::to_string(i) + "\n";
  }
  const auto ny = static_cast<int>(yes.size());
  for (int i = 1; i <= n; ++i) {
    int a = yes[0], b = yes[1], c = yes[2];
    if (i < n) {
      a = yes[static_cast<size_t>(i % ny)];
      b = yes[static_cast<size_t>((i * 7 + 3) % ny)];
      if (b == a) b = yes[static_cast<size_t>((i % ny + 1) % ny)];
      c = no[static_cast<size_t>(i % static_cast<int>(no.size()))];
    }
    kb += "DEFINE c" + std::to_string(i);
    for (const int q : {a, b, c}) kb += "\n  q" + std::to_string(q);
    kb += "\n";
  }
  return kb;
}

// An answer given for one group's candidate changes what a later group's
// first candidate reads: its selection, kept from the last store, must be
// decided again.
TEST_F(QuietRunsTest, LaterGroupsSharingQuestionsAreDecidedAgain) {
  // Few enough values that the display modes show them all without a pause.
  for (const auto& [n, size] : {std::pair{12, 4}, {12, 3}, {15, 5}}) {
    std::map<std::string, std::vector<std::string>> answers;
    const std::string kb = SharedQuestionsDiagnosis(n, size, answers);
    EXPECT_GT(Compare(kb, answers, "diagnosis of " + std::to_string(n)), 0);
    if (HasFailure()) return;
    Set(6, " 0");
    EXPECT_EQ(Run(kRepeat, answers).value, "c" + std::to_string(n));
  }
}

// Close to the goal stack's capacity a decision whose runs would pass it
// is left to the engine, which stops where the runs stop (message 51):
// the later groups a value decision cuts short included.
TEST_F(QuietRunsTest, DiagnosesAtTheGoalStacksCapacityGiveTheSame) {
  std::map<std::string, std::vector<std::string>> answers;
  Load(SharedQuestionsDiagnosis(12, 4, answers));
  if (HasFailure()) return;
  const int goals = p.kb.cap.goals;
  for (int capacity = 3; capacity <= 9; ++capacity) {
    p.kb.cap.goals = capacity;
    for (const int setting : {0, 2, 4}) {
      UseSettings(setting);
      ExpectSame(Run(kRepeat, answers), Run(kRun, answers),
                 "capacity " + std::to_string(capacity) + " settings " + std::to_string(setting));
    }
  }
  p.kb.cap.goals = goals;
}

// Runs the repetition must leave to the engine: a candidate whose value
// names another object (followed to values that may come later), a line
// that is an expression or a statement, a definition nested in itself, a
// selection that ends its re-try while open without its running mark (a
// run of it then sees its own entry below, and stops no earlier for a
// goal above).
TEST_F(QuietRunsTest, RunsThatReadMoreThanObjectsGiveTheSame) {
  const struct {
    const char* what;
    const char* kb;
    std::map<std::string, std::vector<std::string>> answers;
  } cases[] = {
      {"a candidate naming an object",
       "DEFINE g\n  VALUE s\n  VALUE t\nDEFINE s\nSELECT FIRST n\n  c\nDEFINE n\nSELECT FIRST u\n"
       "DEFINE u\n  a\nDEFINE t\nSELECT FIRST d\nDEFINE c\n  a\n  b\nDEFINE d\n  b\n  e\n",
       {{"a", {"1"}}, {"b", {"1"}}, {"e", {"0"}}}},
      {"an expression line",
       "DEFINE g\n  VALUE s\n  VALUE t\nDEFINE s\nSELECT FIRST c\nDEFINE t\nSELECT FIRST d\n"
       "DEFINE c\n  a\n  TEST b>0.5\nDEFINE d\n  b\n  e\n",
       {{"a", {"1"}}, {"b", {"0.8"}}, {"e", {"1"}}}},
      {"nested in itself",
       "DEFINE g\n  VALUE s\n  VALUE t\nDEFINE s\nSELECT FIRST c\nDEFINE t\nSELECT FIRST d\n"
       "DEFINE c\n  a\n  d\nDEFINE d\n  b\n  c\n  e\n",
       {{"a", {"1"}}, {"b", {"1"}}, {"e", {"1"}}}},
      {"a selection re-tried to its end",
       "DEFINE g\n  VALUE s\n  VALUE t\nDEFINE s\nSELECT KNOWN c\n  d\n  e\n  c\n"
       "DEFINE t\nSELECT FIRST f\n  r\nDEFINE c\n  q2\nDEFINE d\n  q5\nDEFINE e\n  q1\n"
       "DEFINE f\n  q2\n",
       {{"q2", {"0"}}, {"q5", {"0"}}, {"r", {"q3"}}}},
  };
  for (const auto& c : cases) Compare(c.kb, c.answers, c.what);
}

// q0's answer leaves c2 to c6 false for the selection's re-try to store.
// Where the trail has no room for them all, it fills on the way (message
// 44), and what is left then must be what the runs leave.
TEST_F(QuietRunsTest, CandidatesStoredWhereTheTrailFills) {
  std::string kb = "DEFINE g\n  VALUE grp\nDEFINE grp\nSELECT FIRST c1\n";
  for (int i = 2; i <= 7; ++i) kb += "  c" + std::to_string(i) + "\n";
  for (int i = 1; i <= 6; ++i)
    kb += "DEFINE c" + std::to_string(i) + "\n  NOT q0\n  q" + std::to_string(i) + "\n";
  kb += "DEFINE c7\n  q7\n";
  const std::map<std::string, std::vector<std::string>> answers = {{"q0", {"1"}}, {"q7", {"1"}}};
  Load(kb);
  if (HasFailure()) return;
  const int values = p.kb.cap.values;
  for (int room = 3; room <= 10; ++room) {
    p.kb.cap.values = room;
    UseSettings(0);
    const Outcome short_way = Run(kRepeat, answers);
    EXPECT_GT(short_way.repeated, 0);
    ExpectSame(short_way, Run(kRun, answers), "room for " + std::to_string(room));
  }
  p.kb.cap.values = values;
}

// The decisions read a definition's lines from the cells once for each
// state of the definitions. Stored again between consultations, c2 must be
// decided by its new lines: q0's "no" made it false, and now lets it hold.
TEST_F(QuietRunsTest, ADefinitionStoredAgainIsDecidedByItsNewLines) {
  Load(
      "DEFINE g\n  VALUE grp\nDEFINE grp\nSELECT FIRST c1\n  c2\n  c3\n"
      "DEFINE c1\n  q0\n  q1\nDEFINE c2\n  q0\n  q2\nDEFINE c3\n  q3\n");
  if (HasFailure()) return;
  const std::map<std::string, std::vector<std::string>> answers = {
      {"q0", {"0"}}, {"q1", {"1"}}, {"q2", {"1"}}, {"q3", {"1"}}};
  UseSettings(0);
  const Outcome before = Run(kRepeat, answers);
  ExpectSame(before, Run(kRun, answers), "as read");
  EXPECT_EQ(before.value, "c3");

  auto& lines = p.kb.item_lines;
  std::fill(lines.begin(), lines.end(), std::string());
  const std::vector<std::string> item = {"DEFINE c2", "  NOT q0", "  q2"};
  for (size_t i = 0; i < item.size(); ++i) lines[i + 1] = item[i];
  lines[0] = item[0];
  int error_line = 0;
  ASSERT_TRUE(CheckAndStoreItem(p, error_line));
  p.kb.work_mode = kConsulting;

  const Outcome after = Run(kRepeat, answers);
  ExpectSame(after, Run(kRun, answers), "c2 stored again");
  EXPECT_EQ(after.value, "c2");
}

}  // namespace
}  // namespace sag
