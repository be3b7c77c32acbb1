// The edits beside their floors: the float edit's text round trip (SetFloatValue, GetFloatValue) beside {fmt}
// with strtod; DecodeWeek beside strftime's ISO week "%G %V".
#include "edits/IFloatEdit.h"
#include "edits/WeekDefs.h"
#include "platform/rtl/FormatSettings.h"
#include "SideBySide.h"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>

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

// A day of each week of two years, from 1 January 2025.
constexpr int kFirstDay = 45658;

void BM_DecodeWeek(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    int year, week, day;
    DecodeWeek(year, week, day, kFirstDay + (i++ % 104) * 7 + 3, 0x41);
    benchmark::DoNotOptimize(year + week + day);
  }
}
BENCHMARK(BM_DecodeWeek);

void BM_Strftime_IsoWeek(benchmark::State& state) {
  std::tm days[104];
  for (int w = 0; w < 104; ++w) {
    days[w] = std::tm{};
    days[w].tm_year = 125;
    days[w].tm_mday = 1 + w * 7 + 3;
    days[w].tm_isdst = -1;
    std::mktime(&days[w]);  // weekday and day of the year, outside the timed loop
  }
  int i = 0;
  for (auto _ : state) {
    char text[16];
    benchmark::DoNotOptimize(std::strftime(text, sizeof text, "%G %V", &days[i++ % 104]));
  }
}
BENCHMARK(BM_Strftime_IsoWeek);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_FloatEdit_RoundTrip", "BM_Fmt_Strtod"}, {"BM_DecodeWeek", "BM_Strftime_IsoWeek"})
