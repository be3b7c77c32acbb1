// A typed date made a date value: the date edit's normalisation and the run-time library's text-to-date
// conversion beside glibc's strptime with "%d.%m.%Y" on the same texts.
#include "edits/IEditTools.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "SideBySide.h"

#include <ctime>

namespace {

using namespace qz;

const char* const kTexts[] = {"01.02.2024", "31.12.1999", "29.02.2024", "15.07.2031", "09.11.1989",
                              "24.12.2000", "01.01.0001", "30.06.2099"};

void BM_NormalizeDateText_ToDate(benchmark::State& state) {
  DateSeparator = '.';
  AnsiString normal;
  TDateTime value = 0;
  for (auto _ : state) {
    for (const char* text : kTexts) {
      bool ok = NormalizeDateText(text, normal, dkDate) && TryStrToDateTime(normal, value);
      benchmark::DoNotOptimize(ok);
      benchmark::DoNotOptimize(value);
    }
  }
}
BENCHMARK(BM_NormalizeDateText_ToDate);

void BM_Strptime(benchmark::State& state) {
  std::tm tm{};
  for (auto _ : state) {
    for (const char* text : kTexts) {
      const char* end = strptime(text, "%d.%m.%Y", &tm);
      benchmark::DoNotOptimize(end);
      benchmark::DoNotOptimize(tm);
    }
  }
}
BENCHMARK(BM_Strptime);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_NormalizeDateText_ToDate", "BM_Strptime", "", true})
