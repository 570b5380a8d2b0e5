// Shortcuts the engine takes through runs it can tell the outcome of must
// give what the runs give: values, questions, displays, value types and
// undetermined marks. The fixture runs a consultation with and without
// them; the generators make knowledge bases of the shapes they work on.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/chain_walk.h"
#include "engine/goal_stack.h"
#include "engine/inference.h"
#include "engine_fixture.h"

namespace sag::test {

struct Outcome {
  std::string value;
  int error = 0;
  std::string trail;
  std::vector<std::string> asked;
  std::vector<std::string> shown;
  std::vector<int16_t> types;
  std::vector<int16_t> marks;
  int walked = 0;
  int rewalked = 0;
  int runs_taken = 0;
  int repeated = 0;
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << "value \"" << o.value << "\" error " << o.error << "\ntrail " << o.trail << "\nasked";
  for (const auto& a : o.asked) out << ' ' << a;
  out << "\nshown:\n";
  for (const auto& s : o.shown) out << "  " << s << '\n';
  return out;
}

// Objects o1..on: asked (no definition), logical definitions whose first
// line mostly names a later object (sometimes an earlier one: circular),
// a few values that are no truth values, a selection naming objects. The
// goal names objects spread over the chains.
inline std::string RandomKnowledgeBase(std::mt19937& gen, int n, std::vector<std::string>& asked) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  auto name = [](int i) { return "o" + std::to_string(i); };
  std::ostringstream s;
  s << "DEFINE g\n";
  const int goal_lines = pick(1, 10);
  for (int l = 0; l < goal_lines; ++l) s << (l > 0 && pick(0, 4) == 0 ? "OR " : "  ") << name(pick(1, n)) << '\n';
  for (int i = 1; i <= n; ++i) {
    const int kind = pick(0, 19);
    if (kind < 3) {
      asked.push_back(name(i));
      continue;
    }
    s << "DEFINE " << name(i) << '\n';
    if (kind == 3) {
      s << "  VALUE " << (pick(0, 1) == 0 ? "0.5" : "2") << '\n';
      continue;
    }
    if (kind == 4) {
      s << "SELECT FIRST " << name(pick(1, n)) << "\n  " << name(pick(1, n)) << '\n';
      continue;
    }
    // A later object mostly, so chains run down the records.
    const int first = pick(0, 9) == 0 ? pick(1, n) : std::min(n, i + pick(1, 2));
    switch (pick(0, 7)) {
      case 0:
        s << "  NOT " << name(first) << '\n';
        break;
      case 1:
        s << "  TEST " << name(first) << ">0.4\n";
        break;
      default:
        s << "  " << name(first) << '\n';
        break;
    }
    const int more = pick(0, 3) == 0 ? pick(1, 2) : 0;
    for (int l = 0; l < more; ++l) {
      switch (pick(0, 3)) {
        case 0:
          s << "  " << name(pick(1, n)) << '\n';
          break;
        case 1:
          s << "  NOT " << name(pick(1, n)) << '\n';
          break;
        case 2:
          s << "OR " << name(pick(1, n)) << '\n';
          break;
        default:
          s << "  TEST " << name(pick(1, n)) << ">0.4\n";
          break;
      }
    }
  }
  return s.str();
}

// Chains l1..ln (l1 and q1..q5 asked) with a goal naming links spread
// over them, as a goal over a long chain does; a few links have a second
// line or a negated first one.
inline std::string RandomChains(std::mt19937& gen, int n, std::vector<std::string>& asked) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  auto link = [](int i) { return "l" + std::to_string(i); };
  std::ostringstream s;
  s << "DEFINE g\n";
  const int step = pick(2, 7);
  for (int i = step; i <= n; i += step)
    s << (i > step && pick(0, 9) == 0 ? "OR " : "  ") << link(i) << '\n';
  if (step > n || pick(0, 1) == 0) s << "  " << link(pick(1, n)) << '\n';
  for (int i = 2; i <= n; ++i) {
    s << "DEFINE " << link(i) << '\n' << (pick(0, 15) == 0 ? "  NOT " : "  ") << link(i - 1) << '\n';
    switch (pick(0, 11)) {
      case 0:
        s << "  q" << pick(1, 5) << '\n';
        break;
      case 1:
        s << "OR q" << pick(1, 5) << '\n';
        break;
      case 2:
        s << "  TEST q" << pick(1, 5) << ">0.3\n";
        break;
      default:
        break;
    }
  }
  asked.push_back("l1");
  for (int q = 1; q <= 5; ++q) asked.push_back("q" + std::to_string(q));
  return s.str();
}

// A diagnosis: the goal takes the first group that concludes (value lines)
// or combines groups (logical lines); each group selects among candidates
// (mostly the first that holds); a candidate combines questions q1..qm,
// sometimes a shared finding f1..f3 (a definition of questions too), an
// earlier candidate, or a test. A selection may also name r1 or r2, asked
// for the name of a candidate or question.
inline std::string RandomDiagnosis(std::mt19937& gen, int n, std::vector<std::string>& asked) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  const int m = std::max(3, n / 2 + pick(-1, 2));
  const int groups = pick(1, 4);
  auto q = [&] { return "q" + std::to_string(pick(1, m)); };
  std::ostringstream s;
  s << "DEFINE g\n";
  const bool values = pick(0, 2) != 0;
  for (int k = 1; k <= groups; ++k)
    s << (values ? "  VALUE grp" : (k > 1 && pick(0, 1) == 0 ? "OR grp" : "  grp")) << k << '\n';
  for (int k = 1; k <= groups; ++k) {
    s << "DEFINE grp" << k << '\n';
    static const char* const kModes[] = {"SELECT FIRST ", "SELECT FIRST ", "SELECT FIRST ",
                                         "SELECT MAXIMUM ", "SELECT KNOWN "};
    const char* mode = values ? kModes[pick(0, 4)] : "  ";
    const int size = pick(1, 6);
    for (int i = 0; i < size; ++i) {
      s << (i == 0 ? mode : values ? "  " : (pick(0, 2) == 0 ? "OR " : "  "));
      // A selection may name an object whose value names another.
      if (values && pick(0, 5) == 0) {
        s << "r" << pick(1, 2) << '\n';
      } else {
        s << "c" << pick(1, n) << '\n';
      }
    }
  }
  for (int i = 1; i <= n; ++i) {
    s << "DEFINE c" << i << '\n';
    const int lines = pick(1, 4);
    for (int l = 0; l < lines; ++l) {
      const char* lead = l > 0 && pick(0, 5) == 0 ? "OR " : pick(0, 6) == 0 ? "  NOT " : "  ";
      switch (pick(0, 11)) {
        case 0:
          s << lead << "f" << pick(1, 3) << '\n';
          break;
        case 1:
          if (i > 1) {
            s << lead << "c" << pick(1, i - 1) << '\n';
            break;
          }
          [[fallthrough]];
        case 2:
          if (pick(0, 2) == 0) {
            s << "  TEST " << q() << ">0.4\n";
            break;
          }
          [[fallthrough]];
        default:
          s << lead << q() << '\n';
          break;
      }
    }
  }
  for (int f = 1; f <= 3; ++f) s << "DEFINE f" << f << "\n  " << q() << "\nOR " << q() << '\n';
  for (int i = 1; i <= m; ++i) asked.push_back("q" + std::to_string(i));
  asked.push_back("r1");
  asked.push_back("r2");
  return s.str();
}

// The shortcuts a run may take; each must give what the run without it gives.
struct Shortcuts {
  bool walk = true;      // chains cut after their first line walked in one pass
  bool keep = true;      // the asking pass keeping the first pass's undetermined lines
  bool repeat = true;    // quiet runs repeated while what they read holds
  bool lone = true;      // code that is one object evaluated without the interpreter
  bool valued = true;    // conjunctions and selections over objects holding plain truth
  bool runs = true;      // the kept walks of a run of lines taken again in one step
};

class ShortcutFixture : public EngineFixture {
 protected:
  // One of the 8 ways to set 6 (forward chaining), 5 (the logic) and 9
  // (the display mode).
  void UseSettings(int k) {
    Set(6, k & 1 ? " 1" : " 0");
    Set(5, k & 2 ? " 1" : " 0");
    Set(9, k & 4 ? " 1" : " 0");
  }

  Outcome Run(Shortcuts s, const std::map<std::string, std::vector<std::string>>& answers) {
    TruncateTrail(p, 0);
    ClearScreen();
    user.answers.clear();
    user.asked.clear();
    for (const auto& [name, list] : answers)
      for (const auto& a : list) user.answers[name].push_back(a);
    p.engine.walk_chains = s.walk;
    p.engine.keep_first_pass = s.keep;
    p.engine.repeat_quiet_runs = s.repeat;
    p.eval.lone_references = s.lone;
    p.engine.valued_conjunctions = s.valued;
    p.engine.chain.take_runs = s.runs;
    p.engine.chain.walked = 0;
    p.engine.chain.rewalked = 0;
    p.engine.chain.runs_taken = 0;
    p.engine.quiet.repeated = 0;
    Outcome o;
    try {
      o.value = Consult("g");
    } catch (const ProgramExit& x) {
      o.value = "stopped: " + x.message;
    }
    o.error = p.shell.pending_error;
    o.trail = Trail();
    o.asked = user.asked;
    o.shown = Shown();
    const size_t n = static_cast<size_t>(p.kb.object_count) + 1;
    o.types.assign(p.kb.value_type.begin(), p.kb.value_type.begin() + static_cast<std::ptrdiff_t>(n));
    // A walk's marks count as the objects' own (a stop leaves them the walk's).
    for (size_t i = 0; i < n; ++i) o.marks.push_back(UndeterminedMark(p, static_cast<int>(i)) ? -1 : 0);
    o.walked = p.engine.chain.walked;
    o.rewalked = p.engine.chain.rewalked;
    o.runs_taken = p.engine.chain.runs_taken;
    o.repeated = p.engine.quiet.repeated;
    p.engine.walk_chains = true;
    p.engine.keep_first_pass = true;
    p.engine.repeat_quiet_runs = true;
    p.eval.lone_references = true;
    p.engine.valued_conjunctions = true;
    p.engine.chain.take_runs = true;
    return o;
  }

  void ExpectSame(const Outcome& short_way, const Outcome& long_way, const std::string& what) {
    EXPECT_EQ(short_way.value, long_way.value) << what;
    EXPECT_EQ(short_way.error, long_way.error) << what;
    EXPECT_EQ(short_way.trail, long_way.trail) << what;
    EXPECT_EQ(short_way.asked, long_way.asked) << what;
    EXPECT_EQ(short_way.shown, long_way.shown) << what;
    EXPECT_EQ(short_way.types, long_way.types) << what;
    EXPECT_EQ(short_way.marks, long_way.marks)
        << what << "\nshort way:\n" << short_way << "long way:\n" << long_way;
  }
};

}  // namespace sag::test
