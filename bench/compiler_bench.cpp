// Compile speed of typical definition-line expressions.
#include <benchmark/benchmark.h>

#include <string>

#include "app/program.h"
#include "english_tables.h"
#include "expr/compiler.h"
#include "kb/objects.h"
#include "platform/headless_backend.h"

namespace sag {
namespace {

struct Bench {
  Bench() : platform(backend), p(platform) {
    p.kb.Allocate(CapacitiesForModel(1));
    LoadEnglishTables(p);
    // A knowledge base of some size, so that name lookups search.
    for (int i = 0; i < 60; ++i) ReferenceObject(p, "object" + std::to_string(i));
    for (const char* name : {"price", "quantity", "cost"}) ReferenceObject(p, name);
  }
  HeadlessBackend backend;
  Platform platform;
  Program p;
};

// 40 characters: names, a function call, literals of two sizes.
constexpr const char* kTypical = "(PRICE+2)*QUANTITY/3>1.5&MAX(COST,4)>=10";

void BM_CompileTypical(benchmark::State& state) {
  Bench b;
  int error = 0;
  for (auto _ : state) {
    std::string code = CompileExpression(b.p, kTypical, false, error, "TEST");
    benchmark::DoNotOptimize(code);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 40);
}
BENCHMARK(BM_CompileTypical);

// Storing an item references every name it mentions.
void BM_CompileTypicalCreating(benchmark::State& state) {
  Bench b;
  int error = 0;
  for (auto _ : state) {
    std::string code = CompileExpression(b.p, kTypical, true, error, "TEST");
    benchmark::DoNotOptimize(code);
    // Keep the reference counts far from the 16-bit limit.
    for (const char* name : {"price", "quantity", "cost"})
      b.p.kb.objects[static_cast<size_t>(FindObject(b.p.kb, name))].references = 1;
  }
}
BENCHMARK(BM_CompileTypicalCreating);

}  // namespace
}  // namespace sag
