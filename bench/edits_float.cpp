// The float edit's text round trip beside {fmt} with strtod: SetFloatValue then GetFloatValue of an amount.
#include "edits/IFloatEdit.h"
#include "platform/rtl/FormatSettings.h"
#include "SideBySide.h"

#include <fmt/format.h>

#include <cstdlib>

namespace {

using namespace qz;

const double kValues[] = {1234.5, 0.1, 98765432.125, 0.42, 17, -3.14159265358979};

void BM_FloatEdit_RoundTrip(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitGui();
  DecimalSeparator = ',';
  TI_FloatEdit edit(nullptr);  // no window: the text is kept by the control
  edit.DataType()->SetKind(deCurrency);
  edit.DataType()->SetPrecision(20);
  edit.DataType()->SetDigits(2);
  std::size_t i = 0;
  for (auto _ : state) {
    edit.SetFloatValue(kValues[i++ % 6]);
    benchmark::DoNotOptimize(edit.GetFloatValue());
  }
}
BENCHMARK(BM_FloatEdit_RoundTrip);

void BM_Fmt_Strtod(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = fmt::format("{:.2f}", kValues[i++ % 6]);
    benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
  }
}
BENCHMARK(BM_Fmt_Strtod);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_FloatEdit_RoundTrip", "BM_Fmt_Strtod"})
