// Random keys through the whole program on the demo: every run must end by
// running out of keys or by an orderly stop, and leave only sound files.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "engine_fixture.h"
#include "harness.h"
#include "kb/compiled_file.h"
#include "kb/source_file.h"
#include "kb/values_file.h"
#include "platform/keys.h"
#include "ui/messages.h"

namespace sag {
namespace {

using test::Harness;

// Keys that open windows, menus and editors; plain text; words the demo knows.
struct KeyMix {
  std::vector<std::string> keys;
  std::vector<double> weights;

  void Add(double weight, std::vector<std::string> group) {
    const double each = weight / static_cast<double>(group.size());
    for (auto& k : group) {
      keys.push_back(std::move(k));
      weights.push_back(each);
    }
  }
};

KeyMix MakeKeyMix() {
  KeyMix m;
  auto one = [](std::string k) { return std::vector<std::string>{std::move(k)}; };
  std::vector<std::string> letters, digits, ctrl, fkeys, words;
  for (char c = 'a'; c <= 'z'; ++c) letters.emplace_back(1, c);
  for (char c = 'A'; c <= 'Z'; c += 5) letters.emplace_back(1, c);
  for (char c = '0'; c <= '9'; ++c) digits.emplace_back(1, c);
  for (const char* s : {".", "=", "'", "(", ")", "+", "-", "*", "<", ">", ",", "^", "?", "_"})
    digits.emplace_back(s);
  for (char c = 'A'; c <= 'Z'; ++c)
    if (c != 'H' && c != 'I' && c != 'M') ctrl.emplace_back(1, static_cast<char>(c - '@'));
  for (int n = 1; n <= 10; ++n) fkeys.push_back(FunctionKey(n));
  fkeys.push_back(key::ShiftF1);
  fkeys.push_back(key::AltF1);
  for (const char* w : {"plant",
                        "cactus",
                        "light",
                        "window",
                        "skill",
                        "years",
                        "pets",
                        "wishes",
                        "fern",
                        "orchid",
                        "humid_room",
                        "away_often",
                        "spider_plant",
                        "y",
                        "n",
                        "yes",
                        "no",
                        "south",
                        "x",
                        "demo",
                        "'bright",
                        "light='bright",
                        "IF ",
                        "TEXT ",
                        "DEFINE ",
                        "QUESTION "})
    words.emplace_back(w);
  m.Add(18, letters);
  m.Add(6, digits);
  m.Add(5, one(" "));
  m.Add(14, one(key::Enter));
  m.Add(7, one(key::Esc));
  m.Add(4, one(key::F3));
  m.Add(5, fkeys);
  m.Add(7, {key::Up, key::Down, key::Left, key::Right});
  m.Add(3, {key::Home, key::End, key::PgUp, key::PgDn, key::CtrlHome, key::CtrlEnd, key::CtrlPgUp,
            key::CtrlPgDn, key::CtrlLeft, key::CtrlRight});
  m.Add(2, {key::Ins, key::Del});
  m.Add(2, one(key::Backspace));
  m.Add(1, one(key::Tab));
  m.Add(3, ctrl);
  m.Add(8, words);
  // Whole menu paths, so that random runs reach the deeper entries often.
  std::vector<std::string> paths;
  for (char top : std::string("oefc"))
    for (char entry : std::string("iafdplcnuveqsrwxgmho")) paths.push_back(key::F3 + top + entry);
  m.Add(8, paths);
  // Item lines for the editor and the name prompts.
  std::vector<std::string> lines;
  for (const char* l : {"TEXT the ^ is here",
                        "  light='bright",
                        "IF years>1",
                        "ELSE",
                        "END IF",
                        "VALUE 'x",
                        "VALUE years*2",
                        "ASK CHOICE",
                        "WEIGHT 0.5",
                        "OR pets",
                        "  NOT forgetful",
                        "SELECT MAXIMUM cactus",
                        "TEST light<>'shade",
                        "DEFAULT 'fern",
                        "DEFINE new_one",
                        "SHOW plant",
                        "FORGET pets",
                        "COMMAND ls",
                        "HELP 3",
                        "TEXT ^@ ^? ^1",
                        "sqrt(-years)",
                        "99999999999999999999999",
                        "log(-1)",
                        "1e308*1e308"})
    lines.push_back(std::string(l) + key::Enter);
  m.Add(5, lines);
  return m;
}

struct Script {
  std::string keys;      // raw key strings, one after another
  std::string readable;  // the same in the key-script notation
  int count = 0;
};

Script MakeScript(unsigned seed, int length) {
  static const KeyMix mix = MakeKeyMix();
  std::mt19937 gen(seed);
  std::discrete_distribution<size_t> pick(mix.weights.begin(), mix.weights.end());
  Script s;
  for (int i = 0; i < length; ++i) s.keys += mix.keys[pick(gen)];
  for (size_t i = 0; i < s.keys.size(); i += s.keys[i] == '\0' ? 2 : 1) ++s.count;
  s.readable = KeyScriptText(s.keys);
  return s;
}

// Names the program is given come from typed text: none may leave the
// test's directory.
bool StaysInDirectory(const Script& s) {
  return s.keys.find_first_of("/\\:") == std::string::npos;
}

// Aborts the whole test binary, naming the seed, when one run does not end.
class Watchdog {
 public:
  Watchdog(unsigned seed, std::chrono::seconds limit) : seed_(seed) {
    thread_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
        std::fprintf(stderr, "monkey run with seed %u did not end\n", seed_);
        std::fflush(stderr);
        std::abort();
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    thread_.join();
  }

 private:
  unsigned seed_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

struct Outcome {
  bool ran_out = false;
  int status = 0;
  std::string exit_message;
  std::string error;  // what went wrong, "" when the run was sound
};

// A program with the real message file and empty tables, in `dir`.
struct FreshProgram {
  explicit FreshProgram(const std::string& dir) : h(dir), p(h.program()) {
    p.platform.files.SetProgramPath(SAGRINO_BINARY_DIR "/SAGRINO");
    loaded = LoadMessageFile(p);
    BuildLookupStrings(p);
    p.kb.Allocate(p.kb.cap);
    ClearKnowledgeBase(p.kb, p.msg);
    p.shell.pending_error = 0;
    p.shell.message_sink = &messages;
  }
  Harness h;
  Program& p;
  bool loaded = false;
  std::vector<std::string> messages;
};

// Every compiled, source and values file the run left must read back
// without a message: a compiled file loads, a source file reads, a values
// file loads beside the demo.
std::string CheckFilesLeft(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    if (ext != ".KBS" && ext != ".SAG" && ext != ".VAL") continue;
    FreshProgram f(dir);
    if (!f.loaded) return "no message file";
    if (ext == ".KBS") LoadKnowledgeBase(f.p, name);
    if (ext == ".SAG") ReadNewSourceFile(f.p, name);
    if (ext == ".VAL") {
      LoadKnowledgeBase(f.p, "DEMO.KBS");
      if (f.p.shell.pending_error != 0) continue;  // the run replaced the demo
      LoadValuesFile(f.p, name);
    }
    if (f.p.shell.pending_error != 0 || !f.messages.empty())
      return name + " left behind does not read back: error " +
             std::to_string(f.p.shell.pending_error) +
             (f.messages.empty() ? "" : ", " + f.messages.front());
  }
  return "";
}

Outcome RunMonkey(const std::string& dir, const Script& script) {
  Outcome out;
  Harness h(dir);
  Program& p = h.program();
  p.platform.files.SetProgramPath(SAGRINO_BINARY_DIR "/SAGRINO");
  h.backend().AddKeys(script.keys);
  try {
    out.status = RunProgram(p, "DEMO");
  } catch (const std::exception& e) {
    out.error = std::string("exception: ") + e.what();
    return out;
  }
  out.ran_out = !h.backend().KeysLeft();
  out.exit_message = p.shell.exit_message;
  if (h.backend().KeysRead() > script.count) out.error = "more keys read than typed";
  if (!out.ran_out && out.status == 0 && !out.exit_message.empty())
    out.error = "stopped with status 0 and a message";
  if (!out.ran_out && out.status != 0 && out.exit_message.empty())
    out.error = "stopped with status " + std::to_string(out.status) + " and no message";
  const Console& c = p.console();
  if (c.CursorRow() < 1 || c.CursorRow() > kScreenRows || c.CursorCol() < 1 ||
      c.CursorCol() > kScreenCols)
    out.error = "cursor off the screen";
  return out;
}

// First seed and count; SAGRINO_MONKEY_SEEDS=first:count and SAGRINO_MONKEY_KEYS=n
// run more and longer scripts locally.
std::pair<unsigned, unsigned> SeedRange() {
  if (const char* env = std::getenv("SAGRINO_MONKEY_SEEDS")) {
    unsigned first = 0, count = 0;
    if (std::sscanf(env, "%u:%u", &first, &count) == 2) return {first, count};
  }
  return {1, 120};
}

int ScriptLength() {
  const char* env = std::getenv("SAGRINO_MONKEY_KEYS");
  return env != nullptr ? std::atoi(env) : 400;
}

TEST(Monkey, RandomKeysOnTheDemoEndInOrder) {
  // SAGRINO_MONKEY_KBS=file puts another compiled knowledge base in the demo's place.
  const char* other = std::getenv("SAGRINO_MONKEY_KBS");
  const std::string kbs = other != nullptr ? other : SAGRINO_BINARY_DIR "/DEMO.KBS";
  if (!std::filesystem::exists(kbs)) GTEST_SKIP() << "no " << kbs;
  test::EnvVar comspec("COMSPEC", std::string("/bin/true"));
  const std::string dir = test::TempDir();
  const auto [first, count] = SeedRange();
  int orderly_stops = 0;
  for (unsigned seed = first; seed < first + count; ++seed) {
    const Script script = MakeScript(seed, ScriptLength());
    if (!StaysInDirectory(script)) continue;
    // A failing script must replay from its printed form.
    EXPECT_EQ(ParseKeyScript(script.readable), script.keys) << "seed " << seed;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(kbs, dir + "/DEMO.KBS");
    std::filesystem::copy_file(SAGRINO_SOURCE_DIR "/examples/DEMO.SAG", dir + "/DEMO.SAG");
    Outcome out;
    {
      Watchdog watchdog(seed, std::chrono::seconds(30));
      out = RunMonkey(dir, script);
      if (out.error.empty()) out.error = CheckFilesLeft(dir);
    }
    EXPECT_EQ(out.error, "") << "seed " << seed << ": " << script.readable;
    if (!out.ran_out) ++orderly_stops;
  }
  RecordProperty("orderly_stops", orderly_stops);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace sag
