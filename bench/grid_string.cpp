// The advanced grid beside a plain loop doing the same work, in one binary; prints our time over the
// loop's for each pair: repainting the visible part of a 20 x 10,000 grid with bands and ticks against
// FillRect/DrawText of the same cells, 100,000 cell writes and reads of cells with properties against a
// vector of strings, the filter "*ab*" over 100,000 rows against a substring loop, and clearing 1,000
// texts with properties from a grid sized 256 x 65,536 around them against the grid that just holds them.
#include "OffscreenGrid.h"
#include "SideBySide.h"
#include "grid/ExtStringGrid.h"
#include "platform/controls/Forms.h"
#include "platform/gui/Gdi.h"
#include "platform/rtl/StrUtils.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace qz;

using bench::kHeight;
using bench::kWidth;
using GridForm = bench::TGridForm<TExtStringGrid>;

GridForm MakeGrid(int cols, int rows) { return bench::MakeOffscreenGrid<TExtStringGrid>(cols, rows); }

// The text puts the row first although the parameters put the column first: CellText(3, 5000)
// gives "Zelle 5000:3". Both sides of the paint and cell access pairs build their texts here, so
// they handle the same strings.
AnsiString CellText(int col, int row) { return "Zelle " + IntToStr(row) + ":" + IntToStr(col); }

// ---- painting ------------------------------------------------------------------------------------------

void BM_Paint_Grid(benchmark::State& state) {
  GridForm f = MakeGrid(20, 10000);
  f.grid->Bands()->SetActive(true);
  for (int r = 1; r < 10000; ++r) {
    for (int c = 0; c < 20; ++c) f.grid->SetCells(c, r, CellText(c, r));
    f.grid->AddCheckBox(3, r, r % 2 == 0, false);
  }
  f.grid->SetParent(f.form.get());
  // The loop adds the same 5000 to its row numbers, so both sides draw texts with row numbers of
  // four digits.
  f.grid->SetTopRow(5000);
  TBitmap bitmap;
  bitmap.SetSize(kWidth, kHeight);
  for (auto _ : state) {
    f.grid->PaintTo(bitmap.Canvas(), 0, 0);
    benchmark::DoNotOptimize(bitmap.Canvas()->Pixels(kWidth - 1, kHeight - 1));
  }
}
BENCHMARK(BM_Paint_Grid)->Unit(benchmark::kMillisecond);

void BM_Paint_Loop(benchmark::State& state) {
  GridForm f = MakeGrid(20, 10000);  // the same geometry
  f.grid->SetParent(f.form.get());
  f.grid->SetTopRow(5000);
  TBitmap bitmap;
  bitmap.SetSize(kWidth, kHeight);
  TCanvas* canvas = bitmap.Canvas();
  canvas->Font()->SetName("Tahoma");
  // The grid only supplies the counts here, read once before timing starts; it gets no texts, and
  // the timed loop draws straight to the bitmap.
  const int cols = f.grid->VisibleColCount() + 1, rows = f.grid->VisibleRowCount() + 2;
  for (auto _ : state) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        // Cells repeat every 65 x 22 pixels but fill only 64 x 21, which leaves a one pixel gap
        // for the grid lines. Column 1, row 2 covers x 65 to 128 and y 44 to 64; the next column
        // starts at 130.
        TRect cell{c * 65, r * 22, c * 65 + 64, r * 22 + 21};
        canvas->Brush()->SetColor(r % 2 ? clInfoBk : clWindow);
        canvas->FillRect(cell);
        // The text is formatted inside the timed loop, so its cost counts towards the loop's time,
        // while the grid paints texts stored beforehand.
        AnsiString text = CellText(c, r + 5000);
        DrawText(canvas->Handle(), text.c_str(), static_cast<int>(text.size()), &cell, DT_SINGLELINE | DT_VCENTER);
      }
    benchmark::DoNotOptimize(canvas->Pixels(kWidth - 1, kHeight - 1));
  }
}
BENCHMARK(BM_Paint_Loop)->Unit(benchmark::kMillisecond);

// ---- cell access ---------------------------------------------------------------------------------------

constexpr int kCells = 100000;

void BM_Cells_Grid(benchmark::State& state) {
  GridForm f = MakeGrid(10, kCells / 10);
  // Touching the properties of every cell before timing makes the timed writes and reads work on
  // cells that already have them.
  for (int r = 0; r < kCells / 10; ++r)
    for (int c = 0; c < 10; ++c) f.grid->CellProperties(c, r)->Alignment = taRightJustify;
  std::vector<AnsiString> texts;
  for (int i = 0; i < kCells; ++i) texts.push_back(CellText(i % 10, i / 10));
  for (auto _ : state) {
    // Index i runs along a row first: with 10 columns, i = 12345 is column 5 of row 1234, the cell
    // for which texts[i] was built.
    for (int i = 0; i < kCells; ++i) f.grid->SetCells(i % 10, i / 10, texts[static_cast<std::size_t>(i)]);
    std::size_t total = 0;
    for (int i = 0; i < kCells; ++i) total += f.grid->Cells(i % 10, i / 10).size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_Cells_Grid)->Unit(benchmark::kMillisecond);

void BM_Cells_Loop(benchmark::State& state) {
  std::vector<AnsiString> texts, cells(kCells);
  for (int i = 0; i < kCells; ++i) texts.push_back(CellText(i % 10, i / 10));
  for (auto _ : state) {
    for (int i = 0; i < kCells; ++i) cells[static_cast<std::size_t>(i)] = texts[static_cast<std::size_t>(i)];
    std::size_t total = 0;
    for (int i = 0; i < kCells; ++i) {
      // The copy makes the loop pay for a whole string on each read; taking the size in place
      // would measure almost nothing.
      AnsiString copy = cells[static_cast<std::size_t>(i)];
      total += copy.size();
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_Cells_Loop)->Unit(benchmark::kMillisecond);

// ---- filter --------------------------------------------------------------------------------------------

constexpr int kRows = 100000;

// Every third row contains "ab": row 3 is "Xabx 3", row 4 is "Artikel 4". Of rows 1 to 100,000,
// 33,333 match and 66,667 fail, so both outcomes are exercised.
AnsiString FilterText(int row) { return row % 3 ? "Artikel " + IntToStr(row) : "Xabx " + IntToStr(row); }

void BM_Filter_Grid(benchmark::State& state) {
  GridForm f = MakeGrid(2, kRows + 1);
  for (int r = 1; r <= kRows; ++r) f.grid->SetCells(0, r, FilterText(r));
  TFilterData* filter = f.grid->Filter()->Add();
  filter->Condition = "*ab*";
  for (auto _ : state) {
    f.grid->ApplyFilter();
    benchmark::DoNotOptimize(f.grid->RowCount());
    // The rows are shown again outside the measured time, so that each pass filters the full set
    // and not the rows left by the pass before.
    state.PauseTiming();
    f.grid->UnHideAllRows();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Filter_Grid)->Unit(benchmark::kMillisecond);

void BM_Filter_Loop(benchmark::State& state) {
  std::vector<AnsiString> rows;
  for (int r = 1; r <= kRows; ++r) rows.push_back(FilterText(r));
  for (auto _ : state) {
    // A new vector in each pass keeps its growth to 66,667 entries in the measured time. The
    // entries count from 0, so r stands for the text of row r + 1.
    std::vector<int> failing;
    for (int r = 0; r < kRows; ++r)
      if (rows[static_cast<std::size_t>(r)].find("ab") == AnsiString::npos) failing.push_back(r);
    benchmark::DoNotOptimize(failing.data());
  }
}
BENCHMARK(BM_Filter_Loop)->Unit(benchmark::kMillisecond);

// ---- clearing ------------------------------------------------------------------------------------------

// ClearAll of 1,000 texts with properties in the first 10 columns and 100 rows of a grid of the given size.
void ClearCells(benchmark::State& state, int cols, int rows) {
  GridForm f = MakeGrid(cols, rows);
  for (auto _ : state) {
    // ClearAll removes what it is measured on, so the texts and properties are put back before
    // each pass with the clock stopped.
    state.PauseTiming();
    for (int r = 0; r < 100; ++r)
      for (int c = 0; c < 10; ++c) {
        f.grid->SetCells(c, r, CellText(c, r));
        f.grid->CellProperties(c, r)->SetBrushColor(clYellow);
      }
    state.ResumeTiming();
    f.grid->ClearAll();
  }
}

// The grid has 16,777,216 cells but only 1,000 are filled, so any cost that follows the grid's
// size instead of its contents shows in the ratio to the fitting grid.
void BM_Clear_SizedGrid(benchmark::State& state) { ClearCells(state, 256, 65536); }
BENCHMARK(BM_Clear_SizedGrid)->Unit(benchmark::kMillisecond);

void BM_Clear_FittingGrid(benchmark::State& state) { ClearCells(state, 10, 100); }
BENCHMARK(BM_Clear_FittingGrid)->Unit(benchmark::kMillisecond);

}  // namespace

// The names are plain strings that have to match the registered functions; the compiler does not
// notice when a benchmark is renamed only in one place.
QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_Paint_Grid", "BM_Paint_Loop"}, {"BM_Cells_Grid", "BM_Cells_Loop"},
                           {"BM_Filter_Grid", "BM_Filter_Loop"}, {"BM_Clear_SizedGrid", "BM_Clear_FittingGrid"})
