// Painting a string grid of 100 columns and 10,000 rows: only the visible cells are drawn, so the time
// depends on the window, not on the grid. Off screen into a bitmap, at the top and scrolled to the middle.
#include "OffscreenGrid.h"
#include "platform/controls/Grids.h"
#include "platform/rtl/StrUtils.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace qz;

using bench::kHeight;
using bench::kWidth;
using GridForm = bench::TGridForm<TStringGrid>;

GridForm MakeGrid() {
  GridForm f = bench::MakeOffscreenGrid<TStringGrid>(100, 10000);
  for (int r = 0; r < f.grid->RowCount(); ++r) {
    for (int c = 0; c < f.grid->ColCount(); ++c) {
      AnsiString text = IntToStr(r);
      text.append(1, ':').append(IntToStr(c));
      f.grid->SetCells(c, r, text);
    }
  }
  f.grid->SetParent(f.form.get());
  f.grid->SetSelection(TGridRect{3, 3, 8, 12});
  return f;
}

void PaintVisible(benchmark::State& state, int topRow, int leftCol) {
  GridForm f = MakeGrid();
  f.grid->SetTopRow(topRow);
  f.grid->SetLeftCol(leftCol);
  TBitmap bitmap;
  bitmap.SetPixelFormat(pfDevice);
  bitmap.SetSize(kWidth, kHeight);
  for (auto _ : state) {
    f.grid->PaintTo(bitmap.Canvas(), 0, 0);
    benchmark::DoNotOptimize(bitmap.Canvas()->Pixels(kWidth - 1, kHeight - 1));
  }
  state.counters["cells"] = (f.grid->VisibleColCount() + 2) * (f.grid->VisibleRowCount() + 2);
}

void BM_PaintGridTop(benchmark::State& state) { PaintVisible(state, 1, 1); }
BENCHMARK(BM_PaintGridTop)->Unit(benchmark::kMillisecond);

void BM_PaintGridMiddle(benchmark::State& state) { PaintVisible(state, 5000, 50); }
BENCHMARK(BM_PaintGridMiddle)->Unit(benchmark::kMillisecond);

}  // namespace
