// Whole consultations on generated knowledge bases at the large model's
// capacities (500 objects, 1000 cells): a deep chain, a wide conjunction, a
// value spread forward to many dependants, a selection over many
// candidates. Every run starts from an empty trail and answers every
// question from a table; the time is per consultation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/program.h"
#include "editor/item_store.h"
#include "engine/forgetting.h"
#include "engine/goal_stack.h"
#include "engine/inference.h"
#include "engine/question_asker.h"
#include "english_tables.h"
#include "kb/objects.h"
#include "platform/headless_backend.h"
#include "ui/message_tables.h"
#include "ui/numbers.h"
#include "ui/screen.h"

namespace sag {
namespace {

// The question path's frame, answering from a table by object record.
class TableAsker : public QuestionAsker {
 public:
  std::string AskValue(EngineLayer& p, int object, bool store) override {
    EngineState& e = p.engine;
    if (e.asking == 0 || object == p.kb.goal_object || object == e.last_asked) return "??";
    if (PushGoal(p, -object)) return {};
    e.asking = 0;
    const size_t i = static_cast<size_t>(object);
    const std::string& answer = i < answers.size() && !answers[i].empty() ? answers[i] : one;
    int16_t& type = p.kb.value_type[i];
    type = static_cast<int16_t>(-std::abs(type == 0 ? 2 : type));
    std::string result = store ? StoreValue(p, object, answer, 0) : answer;
    e.asking = -1;
    e.last_asked = object;
    PopGoal(p);
    return result;
  }

  std::vector<std::string> answers;  // by object record; "" answers "1"
  std::string one = "1";
};

struct Bench {
  Bench() : platform(backend), p(platform) {
    p.kb.Allocate(CapacitiesForModel(3));
    LoadEnglishTables(p);
    ClearKnowledgeBase(p);
    SetUpScreen(p);
    SelectRegion(p, kWorkArea);
    InstallEngine(p);
    p.engine.asker = &asker;
    p.kb.work_mode = kConsulting;
  }

  // Stores one item given as its lines; aborts the benchmark when the
  // knowledge base refuses it.
  void Item(const std::vector<std::string>& lines, benchmark::State& state) {
    auto& buffer = p.kb.item_lines;
    std::fill(buffer.begin(), buffer.end(), std::string());
    for (size_t i = 0; i < lines.size(); ++i) buffer[i + 1] = lines[i];
    int error_line = 0;
    if (!CheckAndStoreItem(p, error_line)) state.SkipWithError("item refused");
  }

  int Obj(const std::string& name) { return FindObject(p.kb, name); }

  void Settings(int forward) {
    SetSettingValue(p.msg, 6, forward ? " 1" : " 0");
    SetSettingValue(p.msg, 9, " 0");  // only the goal is shown
  }

  // One consultation from an empty trail.
  void Consult(int goal, benchmark::State& state) {
    TruncateTrail(p, 0);
    p.screen.lines_since_pause = 0;
    p.kb.goal_object = goal;
    StartRun(p);
    benchmark::DoNotOptimize(DetermineValue(p, goal));
    if (p.shell.pending_error != 0) state.SkipWithError("consultation failed");
  }

  HeadlessBackend backend;
  Platform platform;
  Program p;
  TableAsker asker;
};

std::string Name(const char* stem, int i) {
  return stem + std::to_string(i);
}

// o1 needs o2 needs ... on, which is asked. Each level of the chain costs
// two goal levels while the open goals are re-tried, so the chain stays
// within half the goal stack.
void BM_DeepChain(benchmark::State& state) {
  Bench b;
  const int n = static_cast<int>(state.range(0));
  for (int i = 1; i < n; ++i) b.Item({Name("DEFINE o", i), "  " + Name("o", i + 1)}, state);
  b.Item({Name("DEFINE o", n), "  leaf"}, state);
  b.Settings(0);
  const int goal = b.Obj("o1");
  for (auto _ : state) b.Consult(goal, state);
  state.SetComplexityN(n);
}
BENCHMARK(BM_DeepChain)->Arg(6)->Arg(12)->Arg(24)->Complexity();

// One conjunction of n asked conditions.
void BM_WideConjunction(benchmark::State& state) {
  Bench b;
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> lines{"DEFINE g"};
  for (int i = 1; i <= n; ++i) lines.push_back("  " + Name("c", i));
  b.Item(lines, state);
  b.Settings(0);
  const int goal = b.Obj("g");
  for (auto _ : state) b.Consult(goal, state);
  state.SetComplexityN(n);
}
BENCHMARK(BM_WideConjunction)->Arg(25)->Arg(50)->Arg(100)->Arg(199)->Complexity();

// The answer for a is chained forward to n definitions that use it, half
// of them inside an expression; the goal still needs k after a.
void BM_ForwardChaining(benchmark::State& state) {
  Bench b;
  const int n = static_cast<int>(state.range(0));
  b.Item({"DEFINE g", "  a", "  k"}, state);
  for (int i = 1; i <= n; ++i) {
    b.Item({Name("DEFINE d", i), i % 2 ? "  a" : "  TEST a>0"}, state);
  }
  b.Settings(1);
  const int goal = b.Obj("g");
  const int last = b.Obj(Name("d", n));
  for (auto _ : state) {
    b.Consult(goal, state);
    if (b.p.kb.value_head[static_cast<size_t>(last)] <= 0) state.SkipWithError("not chained");
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ForwardChaining)->Arg(40)->Arg(80)->Arg(160)->Arg(300)->Complexity();

// The maximum of n asked candidates.
void BM_SelectMaximum(benchmark::State& state) {
  Bench b;
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> lines{"DEFINE g", "  SELECT MAXIMUM s1"};
  for (int i = 2; i <= n; ++i) lines.push_back("  " + Name("s", i));
  b.Item(lines, state);
  b.Settings(0);
  b.asker.answers.assign(static_cast<size_t>(b.p.kb.object_count) + 1, std::string());
  for (int i = 1; i <= n; ++i) {
    b.asker.answers[static_cast<size_t>(b.Obj(Name("s", i)))] = NumberText((i * 37) % 101);
  }
  const int goal = b.Obj("g");
  for (auto _ : state) b.Consult(goal, state);
  state.SetComplexityN(n);
}
BENCHMARK(BM_SelectMaximum)->Arg(25)->Arg(50)->Arg(100)->Arg(199)->Complexity();

}  // namespace
}  // namespace sag
