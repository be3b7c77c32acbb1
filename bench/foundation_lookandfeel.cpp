// The look-and-feel pass over the statement form (rules parsed and applied by class and by name) beside
// creating the form from its description without the pass; goal: the pass costs under 10 % of creating.
#include "SideBySide.h"
#include "foundation/ui/FormHook.h"
#include "foundation/ui/ULookAndFeel.h"
#include "module/forms/UFunction1.h"

#include <cstdlib>

namespace {

using namespace qz;

void Setup() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitGui();
  RegisterModuleForms();
  ClearFormHook();
}

void BM_StatementForm_Create(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    TOwned<TFFunction1> form(CreateForm<TFFunction1>(nullptr));
    benchmark::DoNotOptimize(form.get());
  }
}
BENCHMARK(BM_StatementForm_Create)->Unit(benchmark::kMicrosecond);

void BM_LookAndFeel_Pass(benchmark::State& state) {
  Setup();
  TOwned<TFFunction1> form(CreateForm<TFFunction1>(nullptr));
  for (auto _ : state) ApplyLookAndFeel(form.get());
}
BENCHMARK(BM_LookAndFeel_Pass)->Unit(benchmark::kMicrosecond);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_LookAndFeel_Pass", "BM_StatementForm_Create", "", true})
