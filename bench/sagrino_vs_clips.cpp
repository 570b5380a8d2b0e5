// sagrino-vs-clips: SAGRINO against the CLIPS rule engine on generated pairs
// of equivalent knowledge bases. For each kind and size N it writes the
// SAGRINO source and the CLIPS constructs, runs 101 consultations of each in
// one process (SAGRINO in this process through the library, answering from
// a script; CLIPS through its batch mode, answers as initial facts), and
// prints the time per consultation, their ratio and the growth exponent.
// Then it reads a large source against CLIPS loading the same rules, and a
// small source at default and at raised capacities.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "engine/forgetting.h"
#include "engine/goal_stack.h"
#include "engine/inference.h"
#include "engine/question_asker.h"
#include "ui/numbers.h"
#include "kb/objects.h"
#include "kb/source_file.h"
#include "kb/tables.h"
#include "ui/message_tables.h"
#include "ui/messages.h"
#include "app/program.h"
#include "platform/backend.h"
#include "platform/headless_backend.h"
#include "ui/screen.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kConsultations = 101;
// Each side's 101 consultations run this many times (--repeats=) and the
// best run counts: the machine is shared, and noise only ever adds time.
int kRepeats = 5;
// The two sides are measured by turns this many times (--rounds=), and each
// side's best counts: a slow spell of the machine then meets both.
int kRounds = 3;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Processor time by default (--clock=wall for elapsed time): on a machine
// shared with other work, what the other work takes is not counted.
bool cpu_clock = true;

// Seconds on the clock in force, for this thread.
double Now() {
  if (cpu_clock) {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  }
  return Seconds(Clock::now().time_since_epoch());
}

std::string Num(int i) {
  return std::to_string(i);
}

// ---- The generated pairs ---------------------------------------------------

struct Pair {
  std::vector<std::string> sag;  // SAGRINO source lines
  std::string clp;               // CLIPS constructs
  std::string goal;              // SAGRINO goal object
  std::string goal_value;        // what each consultation must conclude
  std::map<std::string, std::string> answers;  // scripted answers by object
  bool forward = false;          // setting 6: forward chaining
  int values = 0;                // values each consultation stores; 0: as the first
  std::string clips_goal;        // a CLIPS fact that shows the goal reached
};

// (a) link1 is asked; link i needs link i-1; the goal names every 10th
// link and the last, so the chain is walked in runs of ten.
Pair Chain(int n) {
  Pair r;
  r.goal = "top";  // "goal" names a setting
  r.goal_value = " 1";
  r.answers["link1"] = "1";
  r.values = n + 1;
  r.clips_goal = "goal";
  r.sag.push_back("' A chain of " + Num(n) + " links.");
  r.sag.push_back("DEFINE top");
  std::string goal_rule = "(defrule goal";
  for (int i = 10; i <= n; i += 10) {
    r.sag.push_back("  link" + Num(i));
    goal_rule += " (link" + Num(i) + ")";
  }
  if (n % 10 != 0) {
    r.sag.push_back("  link" + Num(n));
    goal_rule += " (link" + Num(n) + ")";
  }
  goal_rule += " => (assert (goal)))\n";
  r.clp += "(deffacts answers (link1))\n";
  for (int i = 2; i <= n; ++i) {
    r.sag.push_back("DEFINE link" + Num(i));
    r.sag.push_back("  link" + Num(i - 1));
    r.clp += "(defrule link" + Num(i) + " (link" + Num(i - 1) + ") => (assert (link" + Num(i) +
             ")))\n";
  }
  r.clp += goal_rule;
  return r;
}

// (b) The answer for a is chained forward to n dependants, every other one
// through an expression.
Pair Forward(int n) {
  Pair r;
  r.goal = "g";
  r.goal_value = " 1";
  r.answers["a"] = "1";
  r.forward = true;
  r.values = n + 2;
  r.clips_goal = "g";
  r.sag = {"' One answer chained forward to " + Num(n) + " dependants.", "DEFINE g", "  a"};
  r.clp = "(deffacts answers (a 1))\n(defrule g (a 1) => (assert (g)))\n";
  for (int i = 1; i <= n; ++i) {
    const std::string d = "d" + Num(i);
    r.sag.push_back("DEFINE " + d);
    if (i % 2 == 1) {
      r.sag.push_back("  a");
      r.clp += "(defrule " + d + " (a 1) => (assert (" + d + ")))\n";
    } else {
      r.sag.push_back("  TEST a>0");
      r.clp += "(defrule " + d + " (a ?v&:(> ?v 0)) => (assert (" + d + ")))\n";
    }
  }
  return r;
}

// (c) n candidates over n/2 yes/no questions, three each: every candidate
// but the last has two yes answers and then a no; the last one holds. The
// candidates are taken 50 to a group, so no item outgrows its line limit.
Pair Diagnosis(int n) {
  constexpr int kGroup = 50;
  Pair r;
  const int m = std::max(n / 2, 5);
  std::vector<int> yes, no;
  for (int q = 1; q <= m; ++q) (q % 3 == 0 ? no : yes).push_back(q);
  r.goal = "diagnosis";
  r.goal_value = "cand" + Num(n);
  r.clips_goal = "diagnosis";
  for (int q = 1; q <= m; ++q) r.answers["q" + Num(q)] = q % 3 == 0 ? "0" : "1";
  std::string facts = "(deffacts answers";
  for (int q = 1; q <= m; ++q) facts += " (q" + Num(q) + (q % 3 == 0 ? " no)" : " yes)");
  r.clp = facts + ")\n";

  const int groups = (n + kGroup - 1) / kGroup;
  r.sag.push_back("' A diagnosis of " + Num(n) + " candidates.");
  r.sag.push_back("DEFINE diagnosis");
  for (int g = 1; g <= groups; ++g) r.sag.push_back("  VALUE group" + Num(g));
  for (int g = 1; g <= groups; ++g) {
    r.sag.push_back("DEFINE group" + Num(g));
    for (int i = (g - 1) * kGroup + 1; i <= std::min(n, g * kGroup); ++i)
      r.sag.push_back((i == (g - 1) * kGroup + 1 ? "SELECT FIRST cand" : "  cand") + Num(i));
  }
  const int ny = static_cast<int>(yes.size());
  for (int i = 1; i <= n; ++i) {
    int a = 0, b = 0, c = 0;
    if (i < n) {
      a = yes[static_cast<size_t>(i % ny)];
      b = yes[static_cast<size_t>((i * 7 + 3) % ny)];
      if (b == a) b = yes[static_cast<size_t>((i % ny + 1) % ny)];
      c = no[static_cast<size_t>(i % static_cast<int>(no.size()))];
    } else {
      a = yes[0];
      b = yes[1];
      c = yes[2];
    }
    const std::string cand = "cand" + Num(i);
    r.sag.push_back("DEFINE " + cand);
    for (int q : {a, b, c}) r.sag.push_back("  q" + Num(q));
    r.clp += "(defrule " + cand + " (q" + Num(a) + " yes) (q" + Num(b) + " yes) (q" + Num(c) +
             " yes) => (assert (candidate " + cand + ")))\n";
  }
  r.clp += "(defrule diagnosis (candidate ?c) => (assert (diagnosis ?c)) (halt))\n";
  // Which questions are asked is the engine's to find: a candidate whose
  // no is known already is concluded false by the re-try after its first
  // answer, before its second question. Every consultation stores what the
  // first one stored.
  r.values = 0;
  return r;
}

// A large source to read: definitions of three conditions, one in five
// with an expression, each followed by a question or a blank line.
Pair Reading(int items) {
  Pair r;
  r.sag.push_back("' A knowledge base to read: " + Num(items) + " definitions.");
  for (int i = 1; i <= items; ++i) {
    const std::string x = "r" + Num(i);
    const std::string prev = "r" + Num(i - 1);
    const std::string q1 = "q" + Num(i % 97), q2 = "q" + Num((i * 7) % 89);
    r.sag.push_back("DEFINE " + x);
    r.sag.push_back("  " + prev);
    if (i % 5 == 0) {
      r.sag.push_back("  TEST " + q1 + ">0");
      r.clp += "(defrule " + x + " (" + prev + ") (" + q1 + " ?v&:(> ?v 0)) => (assert (" + x +
               ")))\n";
    } else {
      r.sag.push_back("  NOT " + q1);
      r.clp += "(defrule " + x + " (" + prev + ") (not (" + q1 + ")) => (assert (" + x + ")))\n";
    }
    r.sag.push_back("OR " + q2);
    r.clp += "(defrule " + x + "-or (" + q2 + ") => (assert (" + x + ")))\n";
    r.sag.push_back("");
  }
  return r;
}

// Table sizes a knowledge base needs: the large model's, raised as the
// options /S= /R= /T= raise them.
struct Need {
  sag::Capacities cap;
  std::string options;  // the options that would give them, "" none
};

Need CapacitiesFor(const std::vector<std::string>& lines) {
  std::map<std::string, int> names;
  int cells = 0, texts = 0;
  for (const std::string& line : lines) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || line[first] == '\'') continue;
    ++cells;
    if (line.compare(first, 7, "DEFINE ") == 0) ++cells;  // the end cell
    const bool expression =
        line.find("TEST ", first) != std::string::npos || line.find("VALUE ", first) == first;
    if (expression) texts += 2;
    const size_t name = line.find_last_of(' ');
    std::string word = line.substr(name + 1);
    if (const size_t gt = word.find('>'); gt != std::string::npos) word.resize(gt);
    names[word] = 1;
  }
  Need need;
  need.cap = sag::CapacitiesForModel(3);
  const int objects = static_cast<int>(names.size()) + 10;
  if (objects > need.cap.objects) {
    need.cap.objects = objects;
    need.options += " /S=" + Num(objects);
  }
  if (cells + 10 > need.cap.cells) {
    need.cap.cells = cells + 10;
    need.options += " /R=" + Num(cells + 10);
  }
  if (texts + 10 > need.cap.texts) {
    need.cap.texts = std::min(texts + 10, 1500);
    need.options += " /T=" + Num(need.cap.texts);
  }
  return need;
}

// ---- SAGRINO in this process -----------------------------------------------

// The question path's frame around an answer from the script.
class ScriptedAsker : public sag::QuestionAsker {
 public:
  std::string AskValue(sag::EngineLayer& p, int object, bool store) override {
    sag::EngineState& e = p.engine;
    if (e.asking == 0 || object == p.kb.goal_object || object == e.last_asked) return "??";
    const auto i = static_cast<size_t>(object);
    const int question = p.kb.objects[i].question;
    if (sag::PushGoal(p, question != 0 ? question : -object)) return {};
    e.asking = 0;
    std::string answer = i < answers.size() ? answers[i] : std::string();
    if (answer.empty()) {
      ++unscripted;
      answer = "?";
    }
    int16_t& type = p.kb.value_type[i];
    if (type == 0) type = sag::LooksNumeric(answer) ? 2 : 3;
    type = static_cast<int16_t>(-std::abs(type));
    std::string result = store ? sag::StoreValue(p, object, answer, 0) : answer;
    e.asking = -1;
    e.last_asked = object;
    sag::PopGoal(p);
    return result;
  }

  std::vector<std::string> answers;  // by object record
  int unscripted = 0;
};

class Sagrino {
 public:
  Sagrino(const std::string& dir, const std::string& program_stem, const sag::Capacities& cap)
      : platform_(backend_, dir), p_(platform_) {
    p_.platform.files.SetProgramPath(program_stem);
    if (!sag::LoadMessageFile(p_)) {
      std::fprintf(stderr, "sagrino-vs-clips: cannot read the message file %s.MSG\n",
                   program_stem.c_str());
      std::exit(2);
    }
    sag::BuildLookupStrings(p_);
    p_.kb.Allocate(cap);
    sag::ClearKnowledgeBase(p_.kb, p_.msg);
    sag::InstallEngine(p_);
    p_.engine.asker = &asker_;
    sag::SetUpScreen(p_);
    sag::SelectRegion(p_, sag::kWorkArea);
  }

  // Reads the source; false (with the reason) when any message was listed.
  bool Read(const std::string& file, std::string& why) {
    try {
      sag::ReadNewSourceFile(p_, file);
    } catch (const sag::ProgramExit& e) {
      why = "stopped: " + e.message;
      return false;
    }
    if (p_.kb.source_file.empty() || p_.shell.pending_error != 0) {
      why = "the source was refused (message " + Num(p_.shell.pending_error) + ")";
      return false;
    }
    return true;
  }

  void Prepare(const Pair& pair) {
    p_.kb.work_mode = sag::kConsulting;
    sag::SetSettingValue(p_.msg, 6, pair.forward ? " 1" : " 0");
    sag::SetSettingValue(p_.msg, 9, " 0");  // only the goal's value is shown
    asker_.answers.assign(static_cast<size_t>(p_.kb.object_count) + 1, std::string());
    for (const auto& [name, answer] : pair.answers) {
      const int o = sag::FindObject(p_.kb, name);
      if (o > 0) asker_.answers[static_cast<size_t>(o)] = answer;
    }
    goal_ = sag::FindObject(p_.kb, pair.goal);
  }

  // One consultation from an empty trail; "" when it went right, else why.
  std::string Consult(const Pair& pair) {
    sag::TruncateTrail(p_, 0);
    p_.screen.lines_since_pause = 0;
    p_.kb.goal_object = goal_;
    sag::StartRun(p_);
    std::string v;
    try {
      v = sag::DetermineValue(p_, goal_);
    } catch (const sag::ProgramExit& e) {
      return "stopped: " + e.message;
    }
    if (p_.shell.pending_error != 0) {
      return "message " + Num(p_.shell.pending_error) + " (" +
             sag::MessageText(p_, p_.shell.pending_error) + ")";
    }
    if (asker_.unscripted != 0) return "an unscripted question";
    if (v != pair.goal_value) return "the goal is \"" + v + "\", not \"" + pair.goal_value + "\"";
    const int expected = pair.values != 0 ? pair.values : first_count_;
    if (expected != 0 && p_.kb.value_count != expected) {
      return Num(p_.kb.value_count) + " values stored, not " + Num(expected);
    }
    first_count_ = p_.kb.value_count;
    return {};
  }

  sag::Program& program() { return p_; }

  // The trail as "name=value" records, to compare two builds' runs.
  std::string Trail() {
    std::string out;
    const sag::Kb& kb = p_.kb;
    for (int r = 1; r <= kb.value_count; ++r) {
      const sag::ValueRecord& rec = kb.trail[static_cast<size_t>(r)];
      std::string v(rec.value.data(), rec.value.size());
      v.erase(v.find_last_not_of(' ') + 1);
      out += sag::StoredName(kb, rec.object) + "=" + v + "\n";
    }
    return out;
  }

 private:
  sag::HeadlessBackend backend_;
  sag::Platform platform_;
  sag::Program p_;
  ScriptedAsker asker_;
  int goal_ = 0;
  int first_count_ = 0;  // values the first consultation stored
};

// ---- CLIPS through its batch mode ------------------------------------------

struct ProcessResult {
  int status = -1;
  std::string out;
  double seconds = 0;  // elapsed, the process start included
  double cpu = 0;      // processor time of the process, user and system
};

// Runs argv with stdout (and stderr) captured; the wall time includes the
// process start.
ProcessResult Run(const std::vector<std::string>& argv) {
  ProcessResult r;
  int pipefd[2];
  if (pipe(pipefd) != 0) return r;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipefd[0]);
    close(pipefd[1]);
    return r;
  }
  if (pid == 0) {
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipefd[1]);
  char buf[4096];
  for (;;) {
    const ssize_t got = read(pipefd[0], buf, sizeof buf);
    if (got <= 0) break;
    r.out.append(buf, static_cast<size_t>(got));
  }
  close(pipefd[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.seconds = Seconds(Clock::now() - start);
  r.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class Clips {
 public:
  explicit Clips(std::string dir) : dir_(std::move(dir)) {}

  // Finds the binary, installing the package when it is missing.
  bool Available(bool allow_install) {
    if (Exists()) return true;
    if (!allow_install) return false;
    std::printf("CLIPS is not installed: installing the Debian package clips with apt-get.\n");
    std::fflush(stdout);
    // As root directly, else through sudo without a password prompt.
    const std::vector<std::string> as = geteuid() == 0 ? std::vector<std::string>{"env"}
                                                       : std::vector<std::string>{"sudo", "-n", "env"};
    auto apt = [&](std::vector<std::string> args) {
      std::vector<std::string> cmd = as;
      cmd.push_back("DEBIAN_FRONTEND=noninteractive");
      cmd.push_back("apt-get");
      cmd.insert(cmd.end(), args.begin(), args.end());
      return Run(cmd);
    };
    ProcessResult r = apt({"install", "-y", "-qq", "clips"});
    if (r.status != 0) {
      // The package lists may be older than the package.
      apt({"update", "-qq"});
      r = apt({"install", "-y", "-qq", "clips"});
    }
    if (r.status != 0 || !Exists()) {
      std::printf("apt-get could not install clips (status %d): %s\n", r.status,
                  r.out.substr(0, 300).c_str());
      return false;
    }
    std::printf("clips installed.\n");
    return true;
  }

  // The best readings of one pair so far: each round by turns with SAGRINO
  // adds to them. Elapsed time: the best of the runs of 101, from CLIPS's
  // own clock around (reset) (run), so nothing of its start or loading is
  // in it. Processor time: the best batch that loads the rules and runs
  // them less the best batch without the runs (each best on its own, for
  // the best of differences would favour a slow batch without the runs).
  struct Readings {
    double internal = std::numeric_limits<double>::infinity();
    double with = std::numeric_limits<double>::infinity();
    double without = std::numeric_limits<double>::infinity();
    double PerConsultation() const {
      if (!cpu_clock) return internal / kConsultations;
      return std::max(with - without, 0.0) / (kRepeats * kConsultations);
    }
  };

  bool Consultations(const std::string& name, const Pair& pair, Readings& best,
                     std::string& why) {
    const std::string rules = dir_ + "/" + name + ".clp";
    std::ofstream(rules) << pair.clp;
    std::string setup = "(load* \"" + rules + "\")\n";
    setup +=
        "(deffunction sagrino-bench (?n) (bind ?t0 (time))"
        " (loop-for-count (?i ?n) (reset) (run)) (- (time) ?t0))\n";
    std::string batch = setup;
    for (int i = 0; i < kRepeats; ++i)
      batch += "(printout t \"RUN \" (sagrino-bench " + Num(kConsultations) + ") crlf)\n";
    batch += "(printout t \"GOAL \" (length$ (find-all-facts ((?f " + pair.clips_goal +
             ")) TRUE)) crlf)\n(exit)\n";
    for (int i = 0; i < 2; ++i) {
      const ProcessResult r = RunBatch(name + "-run", batch);
      std::istringstream lines(r.out);
      std::string line;
      bool timed = false, reached = false;
      while (std::getline(lines, line)) {
        if (line.rfind("RUN ", 0) == 0) {
          best.internal = std::min(best.internal, std::strtod(line.c_str() + 4, nullptr));
          timed = true;
        } else if (line.rfind("GOAL ", 0) == 0) {
          reached = std::atoi(line.c_str() + 5) > 0;
        }
      }
      if (!timed || !reached) {
        why = !timed ? "no timing from clips: " + r.out.substr(0, 200) : "the goal was not reached";
        return false;
      }
      if (!cpu_clock) continue;
      best.with = std::min(best.with, r.cpu);
      best.without = std::min(best.without, RunBatch(name + "-setup", setup + "(exit)\n").cpu);
    }
    return true;
  }

  // Loading the rules: CLIPS's own clock around (load), and the time (on
  // the clock in force) of a batch that loads them less that of an empty
  // batch.
  struct Load {
    double internal = 0;
    double process = 0;
  };
  std::optional<Load> Loading(const std::string& name, const Pair& pair) {
    const std::string rules = dir_ + "/" + name + ".clp";
    std::ofstream(rules) << pair.clp;
    const std::string timed = "(deffunction sagrino-load () (bind ?t0 (time)) (load* \"" +
                              rules + "\") (- (time) ?t0))\n(printout t \"LOAD \" (sagrino-load) "
                              "crlf)\n(exit)\n";
    Load best{1e9, 1e9};
    double empty = 1e9, full = 1e9;
    for (int i = 0; i < 5; ++i) {
      const ProcessResult t = RunBatch(name + "-timed", timed);
      const size_t at = t.out.find("LOAD ");
      if (at == std::string::npos) return std::nullopt;
      best.internal = std::min(best.internal, std::strtod(t.out.c_str() + at + 5, nullptr));
      const ProcessResult e = RunBatch(name + "-empty", "(exit)\n");
      const ProcessResult f = RunBatch(name + "-load", "(load* \"" + rules + "\")\n(exit)\n");
      empty = std::min(empty, cpu_clock ? e.cpu : e.seconds);
      full = std::min(full, cpu_clock ? f.cpu : f.seconds);
    }
    best.process = std::max(full - empty, 0.0);
    return best;
  }

 private:
  static bool Exists() {
    return Run({"sh", "-c", "command -v clips >/dev/null"}).status == 0;
  }

  ProcessResult RunBatch(const std::string& name, const std::string& batch) {
    const std::string file = dir_ + "/" + name + ".bat.clp";
    std::ofstream(file) << batch;
    return Run({"clips", "-f2", file});
  }

  std::string dir_;
};

// ---- The report ------------------------------------------------------------

// Slope of log t over log N: the growth exponent.
double Exponent(const std::vector<int>& ns, const std::vector<double>& ts) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int k = 0;
  for (size_t i = 0; i < ns.size(); ++i) {
    if (ts[i] <= 0) continue;
    const double x = std::log(ns[i]), y = std::log(ts[i]);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    ++k;
  }
  const double d = k * sxx - sx * sx;
  return k >= 2 && d != 0 ? (k * sxy - sx * sy) / d : 0;
}

struct Options {
  int max_n = 0;  // 0: the largest that fits
  std::vector<int> sizes;  // instead of each kind's own list
  bool clips = true;
  bool install = true;
  bool quick = false;
  int read_lines = 17500;
  bool trail = false;  // print the trail of each kind's first consultation
  std::string only;
  std::string messages;  // program stem whose ".MSG" is the message file
};

void WriteSource(const std::string& file, const std::vector<std::string>& lines) {
  std::ofstream out(file, std::ios::binary);
  for (const std::string& l : lines) out << l << "\r\n";
}

struct Bench {
  Options opt;
  std::string dir;
  std::optional<Clips> clips;

  // Best time of kRepeats runs of 101 consultations; nullopt after a report.
  std::optional<double> SagrinoConsultations(const std::string& name, const Pair& pair,
                                             std::string& options) {
    const std::string file = name + ".SAG";
    WriteSource(dir + "/" + file, pair.sag);
    const Need need = CapacitiesFor(pair.sag);
    options = need.options;
    Sagrino s(dir, opt.messages, need.cap);
    std::string why;
    if (!s.Read(file, why)) {
      std::printf("  SAGRINO cannot read %s: %s\n", file.c_str(), why.c_str());
      return std::nullopt;
    }
    s.Prepare(pair);
    if (opt.trail) {
      const std::string why_first = s.Consult(pair);
      std::printf("  trail of %s%s%s:\n%s", name.c_str(), why_first.empty() ? "" : ", ",
                  why_first.c_str(), s.Trail().c_str());
    }
    double best = 1e9;
    for (int rep = 0; rep < kRepeats; ++rep) {
      const double start = Now();
      for (int i = 0; i < kConsultations; ++i) {
        why = s.Consult(pair);
        if (!why.empty()) {
          std::printf("  SAGRINO consultation %d of %s failed: %s\n", i + 1, name.c_str(),
                      why.c_str());
          return std::nullopt;
        }
      }
      best = std::min(best, Now() - start);
    }
    return best / kConsultations;
  }

  void Scenario(const std::string& title, const std::string& stem, const std::function<Pair(int)>& make,
                std::vector<int> sizes) {
    if (!opt.sizes.empty()) sizes = opt.sizes;
    if (opt.max_n > 0) {
      sizes.erase(std::remove_if(sizes.begin(), sizes.end(), [&](int n) { return n > opt.max_n; }),
                  sizes.end());
    }
    std::printf("\n%s\n", title.c_str());
    std::printf("  %6s  %12s  %12s  %7s  %s\n", "N", "SAGRINO us", "CLIPS us", "ratio", "options");
    std::vector<int> ns, cns;
    std::vector<double> st, ct;
    for (int n : sizes) {
      const Pair pair = make(n);
      const std::string name = stem + Num(n);
      std::string options;
      // SAGRINO's best round, CLIPS's best readings; infinity for none.
      constexpr double kNone = std::numeric_limits<double>::infinity();
      double s_best = kNone, c_best = kNone;
      bool clips_ok = clips.has_value();
      Clips::Readings readings;
      for (int round = 0; round < kRounds; ++round) {
        const std::optional<double> s1 = SagrinoConsultations(name, pair, options);
        if (!s1) {
          s_best = kNone;
          break;
        }
        s_best = std::min(s_best, *s1);
        if (!clips_ok) continue;
        std::string why;
        if (!clips->Consultations(name, pair, readings, why)) {
          std::printf("  CLIPS failed on %s: %s\n", name.c_str(), why.c_str());
          clips_ok = false;
        }
      }
      if (clips_ok) c_best = readings.PerConsultation();
      const bool s_ok = s_best < kNone, c_ok = c_best < kNone;
      char sbuf[32] = "-", cbuf[32] = "-", rbuf[32] = "-";
      if (s_ok) std::snprintf(sbuf, sizeof sbuf, "%.1f", s_best * 1e6);
      if (c_ok) std::snprintf(cbuf, sizeof cbuf, "%.1f", c_best * 1e6);
      if (s_ok && c_ok && c_best > 0) std::snprintf(rbuf, sizeof rbuf, "%.2f", s_best / c_best);
      std::printf("  %6d  %12s  %12s  %7s %s\n", n, sbuf, cbuf, rbuf, options.c_str());
      std::fflush(stdout);
      if (s_ok) {
        ns.push_back(n);
        st.push_back(s_best);
      }
      if (c_ok) {
        cns.push_back(n);
        ct.push_back(c_best);
      }
    }
    std::printf("  growth exponent (least squares of log time over log N): SAGRINO %.2f",
                Exponent(ns, st));
    if (clips) std::printf(", CLIPS %.2f", Exponent(cns, ct));
    std::printf("\n");
  }

  // Best time of `repeats` readings into a fresh program; -1 after a
  // report. `cells` receives the cells stored, to show the reading whole.
  double SagrinoRead(const std::string& file, const sag::Capacities& cap, int repeats,
                     int* cells = nullptr) {
    double best = 1e9;
    for (int i = 0; i < repeats; ++i) {
      Sagrino s(dir, opt.messages, cap);
      std::string why;
      const double start = Now();
      const bool ok = s.Read(file, why);
      const double t = Now() - start;
      if (!ok) {
        std::printf("  SAGRINO cannot read %s: %s\n", file.c_str(), why.c_str());
        return -1;
      }
      if (cells != nullptr) *cells = s.program().kb.cell_count;
      best = std::min(best, t);
    }
    return best;
  }

  void ReadingSource() {
    // Five lines an item.
    const int items = std::max(opt.read_lines / 5, 10);
    const Pair pair = Reading(items);
    const std::string file = "READ.SAG";
    WriteSource(dir + "/" + file, pair.sag);
    const Need need = CapacitiesFor(pair.sag);
    std::printf("\nReading a source of %zu lines (%d definitions; options%s)\n", pair.sag.size(),
                items, need.options.c_str());
    int cells = 0;
    const double s = SagrinoRead(file, need.cap, opt.quick ? 1 : 3, &cells);
    if (s >= 0) std::printf("  SAGRINO reads it in %.1f ms (%d cells)\n", s * 1e3, cells);
    if (clips) {
      if (const auto c = clips->Loading("read", pair)) {
        std::printf("  CLIPS loads the same rules in %.1f ms: the %s of a batch that loads them\n"
                    "  less that of an empty batch (%.1f ms elapsed by its own clock)\n",
                    c->process * 1e3, cpu_clock ? "processor time" : "elapsed time",
                    c->internal * 1e3);
        if (s >= 0 && c->process > 0)
          std::printf("  ratio SAGRINO / CLIPS: %.2f\n", s / c->process);
      } else {
        std::printf("  CLIPS could not load the rules\n");
      }
    }

    // A small source at the large model's capacities, then at the largest
    // the options allow.
    const Pair small = Reading(20);
    WriteSource(dir + "/SMALL.SAG", small.sag);
    sag::Capacities large = sag::CapacitiesForModel(3);
    large.objects = 32767;
    large.cells = 32767;
    large.texts = 1500;
    const double d = SagrinoRead("SMALL.SAG", sag::CapacitiesForModel(3), 5);
    const double l = SagrinoRead("SMALL.SAG", large, 5);
    if (d >= 0 && l >= 0) {
      std::printf("\nReading a small source of %zu lines\n", small.sag.size());
      std::printf("  at the large model's capacities: %.3f ms\n", d * 1e3);
      std::printf("  with /S=32767 /R=32767 /T=1500:  %.3f ms (%.1f times)\n", l * 1e3, l / d);
    }
  }
};

void Usage(FILE* to) {
  std::fputs(
      "Usage: sagrino-vs-clips [--max-n=N] [--only=chain|forward|diagnosis|read]\n"
      "                        [--no-clips] [--no-install] [--quick] [--read-lines=L]\n"
      "                        [--sizes=N,N,...] [--repeats=R] [--rounds=K]\n"
      "                        [--clock=cpu|wall] [--trail]\n"
      "                        [--messages=FILE.MSG]\n"
      "Times SAGRINO against CLIPS (the clips program) on generated pairs of\n"
      "equivalent knowledge bases and on reading a large source.\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  Bench b;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* key) -> std::optional<std::string> {
      const std::string k = key;
      if (a.rfind(k, 0) == 0) return a.substr(k.size());
      return std::nullopt;
    };
    if (a == "--help") {
      Usage(stdout);
      return 0;
    } else if (auto v = value("--max-n=")) {
      b.opt.max_n = std::atoi(v->c_str());
    } else if (auto v2 = value("--only=")) {
      b.opt.only = *v2;
    } else if (auto vs = value("--sizes=")) {
      std::istringstream list(*vs);
      for (std::string item; std::getline(list, item, ',');) b.opt.sizes.push_back(std::atoi(item.c_str()));
    } else if (auto vr = value("--repeats=")) {
      kRepeats = std::max(std::atoi(vr->c_str()), 1);
    } else if (auto vk = value("--rounds=")) {
      kRounds = std::max(std::atoi(vk->c_str()), 1);
    } else if (auto v3 = value("--read-lines=")) {
      b.opt.read_lines = std::atoi(v3->c_str());
    } else if (auto v4 = value("--messages=")) {
      std::string m = *v4;
      const size_t dot = m.find_last_of('.');
      if (dot != std::string::npos && dot > m.find_last_of('/')) m.resize(dot);
      b.opt.messages = m;
    } else if (a == "--no-clips") {
      b.opt.clips = false;
    } else if (a == "--no-install") {
      b.opt.install = false;
    } else if (auto vc = value("--clock=")) {
      if (*vc != "cpu" && *vc != "wall") {
        std::fprintf(stderr, "sagrino-vs-clips: --clock= takes cpu or wall\n");
        return 2;
      }
      cpu_clock = *vc == "cpu";
    } else if (a == "--trail") {
      b.opt.trail = true;
    } else if (a == "--quick") {
      b.opt.quick = true;
    } else {
      std::fprintf(stderr, "sagrino-vs-clips: unknown argument %s\n", a.c_str());
      Usage(stderr);
      return 2;
    }
  }
  if (b.opt.messages.empty()) {
    // SAGRINO.MSG beside this program, as the shipped program finds it.
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    b.opt.messages = (ec ? fs::path(".") : self.parent_path()).string() + "/SAGRINO";
  }
  b.dir = (fs::temp_directory_path() / ("sagrino-vs-clips." + std::to_string(getpid()))).string();
  fs::create_directories(b.dir);

  if (b.opt.clips) {
    Clips c(b.dir);
    if (c.Available(b.opt.install)) {
      b.clips.emplace(b.dir);
    } else {
      std::printf("CLIPS is not available: its columns are left empty.\n");
    }
  }
  std::printf(
      "SAGRINO runs in this process through its library, answering from a script;\n"
      "CLIPS runs as `clips -f2` with the answers as initial facts. Each side runs\n"
      "%d consultations (CLIPS: (reset) (run)) %d times, in %d rounds by turns with\n"
      "the other side; the time is per consultation, each side's best round.\n",
      kConsultations, kRepeats, kRounds);
  if (cpu_clock) {
    std::printf(
        "Times are processor time. SAGRINO: its best run. CLIPS: a batch that loads\n"
        "the rules and runs them all, less the same batch without the runs (its\n"
        "process start and the loading), each the best of two batches a round.\n");
  } else {
    std::printf(
        "Times are elapsed time, the best run of each. CLIPS times come from its own\n"
        "clock (time) around the consultations: its process start and the loading of\n"
        "the rules are not in them.\n");
  }

  const bool all = b.opt.only.empty();
  const std::vector<int> quick = {10, 30, 100, 300};
  auto sizes = [&](std::vector<int> full) { return b.opt.quick ? quick : full; };
  if (all || b.opt.only == "chain")
    b.Scenario("(a) A chain of N links, reached through a goal that names every 10th link",
               "CHAIN", Chain, sizes({10, 20, 50, 100, 200, 500, 999}));
  if (all || b.opt.only == "forward")
    b.Scenario("(b) Forward chaining from one answer to N dependants", "FWD", Forward,
               sizes({10, 20, 50, 100, 200, 500, 998}));
  if (all || b.opt.only == "diagnosis")
    b.Scenario("(c) A diagnosis of N candidates, 3 of N/2 yes/no questions each", "DIAG",
               Diagnosis, sizes({10, 20, 50, 100, 200, 400, 650}));
  if (all || b.opt.only == "read") b.ReadingSource();

  std::error_code ec;
  fs::remove_all(b.dir, ec);
  return 0;
}
