// Ticking the statement's lines one after the other, as the user does it: n lines (100, 1,000 and 5,000),
// prices of every size, a third of them with a percentage; each pass ticks every line (the next one unticks
// them), each tick followed by the form's check-box handler, which brings "Summe" up to date. Beside it the
// floor: the handler as it was before the amounts became exact decimals, every line's price and percentage
// read from the grid and added as floats on each tick, the field set to the float; and the full recount in
// exact decimals (RecalcSum) that the handler did before it kept the sum. Time per line ticked ("per_line");
// linear in n when that stays the same for every n.
#include "SideBySide.h"
#include "edits/IFloatEdit.h"
#include "foundation/Ustrutils.h"
#include "grid/ExtStringGrid.h"
#include "module/forms/UFunction1.h"
#include "module/forms/core/UStatementCalc.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/StrUtils.h"

#include <cstdlib>
#include <vector>

namespace {

using namespace qz;

constexpr int PriceCol = 1, PercentCol = 2, TickCol = 3;

// A price of 1 to 9 digits in the amount format, some grouped.
AnsiString PriceText(int row) {
  long cents = 1;
  for (int digit = 0; digit <= row % 9; ++digit) cents = cents * 10 + (row * 7 + digit * 3) % 10;
  AnsiString whole = IntToStr(static_cast<long long>(cents / 100));
  if (row % 2)
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<std::size_t>(i), 1, '.');
  const long rest = cents % 100;
  return whole + "," + (rest < 10 ? "0" : "") + IntToStr(static_cast<long long>(rest));
}

// The statement form, off screen, with n unticked lines.
TOwned<TFFunction1> StatementForm(int n) {
  static const bool started = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitGui();
    RegisterModuleForms();
    return true;
  }();
  (void)started;
  TOwned<TFFunction1> form(CreateForm<TFFunction1>(nullptr));
  TExtStringGrid* grid = form->ADV;
  grid->SetRowCount(n + 1);
  for (int row = 1; row <= n; ++row) {
    grid->SetCells(PriceCol, row, PriceText(row));
    grid->SetCells(PercentCol, row, row % 3 == 0 ? (row % 2 ? "12,5" : "50") : "");
    grid->AddCheckBox(TickCol, row, false, false);
  }
  form->RecalcSum();
  return form;
}

// The handler before exact decimals: every line read again and added as floats.
void FloatRecalcSum(TFFunction1& form) {
  std::vector<TStatementRow> rows;
  for (int row = 1; row < form.ADV->RowCount(); ++row) {
    bool ticked = false;
    form.ADV->GetCheckBoxState(TickCol, row, ticked);
    rows.push_back({form.ADV->Cells(PriceCol, row), form.ADV->Cells(PercentCol, row), ticked});
  }
  Extended sum = 0;
  for (const TStatementRow& row : rows) {
    if (!row.Ticked) continue;
    const Extended value = AmountTextToFloat(row.Price), share = PercentTextToFloat(row.Percent);
    sum += share > 0 ? value - (value - share * (value / 100)) : value;
  }
  form.SummeFloat->SetFloatValue(static_cast<double>(sum));
}

enum class THandler { Form, FloatSum, Recount };

template <THandler Handler>
void Tick(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TOwned<TFFunction1> form = StatementForm(n);
  auto pass = [&form, n](bool ticked) {
    for (int row = 1; row <= n; ++row) {
      form->ADV->SetCheckBoxState(TickCol, row, ticked);
      if (Handler == THandler::Form) form->ADVCheckBoxClick(form->ADV, TickCol, row, ticked);
      else if (Handler == THandler::FloatSum) FloatRecalcSum(*form);
      else form->RecalcSum();
    }
  };
  pass(true);  // the sum of all lines, as the field shows it: the same for every handler
  state.counters["sum_all"] = static_cast<double>(form->SummeFloat->GetFloatValue());
  bool ticked = false;
  for (auto _ : state) {
    pass(ticked);
    ticked = !ticked;
  }
  state.counters["per_line"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TickLines(benchmark::State& state) { Tick<THandler::Form>(state); }
void BM_TickLinesFloatSum(benchmark::State& state) { Tick<THandler::FloatSum>(state); }
void BM_TickLinesRecount(benchmark::State& state) { Tick<THandler::Recount>(state); }
BENCHMARK(BM_TickLines)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickLinesFloatSum)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickLinesRecount)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_TickLines/100", "BM_TickLinesFloatSum/100", "", true},
                           {"BM_TickLines/1000", "BM_TickLinesFloatSum/1000", "", true},
                           {"BM_TickLines/5000", "BM_TickLinesFloatSum/5000", "", true},
                           {"BM_TickLinesRecount/5000", "BM_TickLinesFloatSum/5000", "", true})
