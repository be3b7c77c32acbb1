// Per-call cost of the number formatting and parsing routines.
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Format.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qz;

const double kValues[] = {1234.5, 0.1, 98765432.125, 0.00042, 17, -3.14159265358979};

void BM_FormatFloatAmount(benchmark::State& state) {
  std::size_t i = 0;
  // The index runs round the table; the 6 has to match the number of values in kValues, here and
  // in the next benchmark.
  for (auto _ : state) benchmark::DoNotOptimize(FormatFloat(",#############0.00", kValues[i++ % 6]));
}
BENCHMARK(BM_FormatFloatAmount);

void BM_FloatToStr(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(FloatToStr(kValues[i++ % 6]));
}
BENCHMARK(BM_FloatToStr);

void BM_StrToFloat(benchmark::State& state) {
  // The numbers of kValues with a decimal comma, in the same order: 0.00042 becomes "4,2E-4". They
  // are built before the loop, so constructing the strings is not timed.
  const AnsiString texts[] = {"1234,5", "0,1", "98765432,125", "4,2E-4", "17", "-3,14159265358979"};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(StrToFloat(texts[i++ % 6]));
}
BENCHMARK(BM_StrToFloat);

void BM_FormatDirectives(benchmark::State& state) {
  const AnsiString name = "Artikel";
  for (auto _ : state) benchmark::DoNotOptimize(Format("%s: %d x %.2f", {name, 12, 3.5}));
}
BENCHMARK(BM_FormatDirectives);

}  // namespace
