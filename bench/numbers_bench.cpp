// Number texts are made and read on every evaluation step, every stored value
// and every setting: the cost of one conversion each way.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ui/numbers.h"

namespace sag {
namespace {

// Typical computed results: full 16-digit fractions of moderate size.
std::vector<double> Computed() {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> value(-1000, 1000);
  std::vector<double> v(1024);
  for (double& x : v) x = value(random);
  return v;
}

// Whole numbers and short decimals, as knowledge bases write them.
std::vector<double> Short() {
  std::vector<double> v;
  for (int i = 0; i < 1024; ++i) v.push_back(i % 3 == 0 ? i : (i % 3 == 1 ? i / 4.0 : i / 100.0));
  return v;
}

// Very large and very small magnitudes, in exponent form.
std::vector<double> Extreme() {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> mantissa(1, 10);
  std::uniform_int_distribution<int> power(-300, 300);
  std::vector<double> v(1024);
  for (double& x : v) x = mantissa(random) * std::pow(10.0, power(random));
  return v;
}

void RunNumberText(benchmark::State& state, const std::vector<double>& v, Precision precision) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NumberText(v[i], precision));
    i = (i + 1) % v.size();
  }
}

void BM_NumberTextComputed(benchmark::State& state) {
  RunNumberText(state, Computed(), kDoublePrecision);
}
BENCHMARK(BM_NumberTextComputed);

void BM_NumberTextShort(benchmark::State& state) {
  RunNumberText(state, Short(), kDoublePrecision);
}
BENCHMARK(BM_NumberTextShort);

void BM_NumberTextExtreme(benchmark::State& state) {
  RunNumberText(state, Extreme(), kDoublePrecision);
}
BENCHMARK(BM_NumberTextExtreme);

void BM_NumberTextSingle(benchmark::State& state) {
  RunNumberText(state, Computed(), kSinglePrecision);
}
BENCHMARK(BM_NumberTextSingle);

void RunTextToNumber(benchmark::State& state, const std::vector<double>& v) {
  std::vector<std::string> texts;
  for (double x : v) texts.push_back(NumberText(x));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TextToNumber(texts[i]));
    i = (i + 1) % texts.size();
  }
}

void BM_TextToNumberComputed(benchmark::State& state) {
  RunTextToNumber(state, Computed());
}
BENCHMARK(BM_TextToNumberComputed);

void BM_TextToNumberShort(benchmark::State& state) {
  RunTextToNumber(state, Short());
}
BENCHMARK(BM_TextToNumberShort);

// A setting's value text: the number and the blanks that fill the field.
void BM_TextToNumberSetting(benchmark::State& state) {
  const std::string text = " 7" + std::string(30, ' ');
  for (auto _ : state) benchmark::DoNotOptimize(TextToNumber(text));
}
BENCHMARK(BM_TextToNumberSetting);

}  // namespace
}  // namespace sag
