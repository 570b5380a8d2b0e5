// Evaluation speed of hand-assembled code for typical definition lines.
#include <benchmark/benchmark.h>

#include <bit>
#include <memory>
#include <string>

#include "app/program.h"
#include "assembled_code.h"
#include "expr/evaluator.h"
#include "kb/opcodes.h"
#include "platform/headless_backend.h"

namespace sag {
namespace {

using namespace test::code;

// The count is raised before it is used, so the first record goes to trail index 1. The new record
// becomes the object's head, and the text must fit the value field, whose remainder stays blank.
void SetValue(Program& p, int object, std::string_view text) {
  const int r = ++p.kb.value_count;
  ValueRecord& rec = p.kb.trail[static_cast<size_t>(r)];
  rec.object = static_cast<int16_t>(object);
  rec.value.fill(' ');
  std::copy(text.begin(), text.end(), rec.value.begin());
  p.kb.value_head[static_cast<size_t>(object)] = static_cast<int16_t>(r);
}

struct Bench {
  Bench() : platform(backend), p(platform) {
    p.kb.Allocate(CapacitiesForModel(1));
    // Every setting gets " 0" first; the two that differ must be set after this loop or it would
    // overwrite them.
    for (int n = 1; n <= kSettingCount; ++n) SetSettingValue(p.msg, n, " 0");
    SetSettingValue(p.msg, 3, " 7");
    SetSettingValue(p.msg, 5, " 1");
    SetValue(p, 1, " 12");
    SetValue(p, 2, " .75");
    SetValue(p, 3, "red");
  }
  // Members are constructed in declaration order: platform takes the backend and p takes the
  // platform, so this order must stay.
  HeadlessBackend backend;
  Platform platform;
  Program p;
};

// (a + 2) * b / 3 > 1.5 & MAX(a, 4) - 1 >= 10  (11 instructions before the end)
void BM_NumericExpression(benchmark::State& state) {
  Bench b;
  // Operands precede their operator. With a = 12 and b = .75, (12 + 2) * .75 / 3 = 3.5 exceeds
  // 1.5, and MAX(12, 4) - 1 = 11 reaches 10, so both comparisons hold.
  const std::string code = Obj(1) + I(2) + O(op::kAdd) + Obj(2) + O(op::kMultiply) + I(3) +
                           O(op::kDivide) + F(1.5f) + O(op::kGreater) + Obj(1) + I(4) +
                           O(op::kMax) + I(1) + O(op::kSubtract) + I(10) + O(op::kGreaterEqual) +
                           O(op::kBitAnd) + B(op::kEnd);
  for (auto _ : state) benchmark::DoNotOptimize(EvaluateCode(b.p, code, 0));
}
BENCHMARK(BM_NumericExpression);

// colour = 'red | a < 10 | KNOWN(b)  (10 instructions before the end)
void BM_TextExpression(benchmark::State& state) {
  Bench b;
  // Object 3 holds "red", so the first comparison holds, while 12 < 10 does not.
  const std::string code = Obj(3) + S("red") + O(op::kEqual) + Obj(1) + I(10) + O(op::kLess) +
                           O(op::kBitOr) + Obj(2) + O(op::kKnown) + O(op::kBitOr) + B(op::kEnd);
  for (auto _ : state) benchmark::DoNotOptimize(EvaluateCode(b.p, code, 0));
}
BENCHMARK(BM_TextExpression);

// 2 + 3 * 4 from a text slot, as an expression line runs it.
void BM_SlotExpression(benchmark::State& state) {
  Bench b;
  // Multiply comes before add, giving 2 + 12 = 14. Storing happens once, outside the timed loop.
  StoreText(b.p.kb, 2, I(2) + I(3) + I(4) + O(op::kMultiply) + O(op::kAdd) + B(op::kEnd));
  for (auto _ : state) benchmark::DoNotOptimize(Evaluate(b.p, 1, 0));
}
BENCHMARK(BM_SlotExpression);

}  // namespace
}  // namespace sag
