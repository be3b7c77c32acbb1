// A keystroke through the edit-mask engine (insertion with the match of the whole text and the literals
// that follow) beside PCRE2's partial match of the same pattern on the same text.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "bench/SideBySide.h"
#include "edits/EditMask.h"

#include <pcre2.h>

namespace {

using namespace qz;

// A date: two digits, ".", two digits, ".", four digits; the text typed so far and the next key.
constexpr const char* kMask = "00!.00!.0000";
constexpr const char* kPattern = R"(^\d\d\.\d\d\.\d{4}$)";
constexpr const char* kTyped = "12.03.20";
constexpr const char* kKey = "2";

void BM_Keystroke_EditMask(benchmark::State& state) {
  TEditMask mask;
  CompileEditMask(kMask, mask);
  for (auto _ : state) {
    AnsiString text = kTyped;
    int selStart = 8, selEnd = 8;
    benchmark::DoNotOptimize(MaskInsertText(text, kKey, mask, selStart, selEnd));
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_Keystroke_EditMask);

void BM_Keystroke_Pcre2Partial(benchmark::State& state) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED, 0, &error, &offset,
                                   nullptr);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  for (auto _ : state) {
    std::string text = kTyped;
    text.insert(8, kKey);
    benchmark::DoNotOptimize(pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                         PCRE2_PARTIAL_SOFT, data, nullptr));
  }
  pcre2_match_data_free(data);
  pcre2_code_free(code);
}
BENCHMARK(BM_Keystroke_Pcre2Partial);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_Keystroke_EditMask", "BM_Keystroke_Pcre2Partial", "", true})
