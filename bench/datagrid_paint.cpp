// Painting a 1024 x 768 data grid of 1,000 order lines off screen beside the bare FillRect/DrawText calls
// of the same visible cells, in one binary.
#include "OffscreenGrid.h"
#include "SideBySide.h"
#include "datagrid/DataGrid.h"
#include "platform/gui/Gdi.h"
#include "platform/rtl/StrUtils.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qz;

using bench::kHeight;
using bench::kWidth;
using GridForm = bench::TGridForm<TDataGrid>;

// Times a grid painting itself against plain fill and text calls for the same cell rectangles,
// both into a bitmap of the form's size. MakeGrid gives both benchmarks the same columns and rows,
// and both scroll to row 500, so CellRect in the bare loop yields the geometry the grid paints
// with. Only the first benchmark stores cell texts; the bare one composes them while drawing.
constexpr int kRows = 1000;
const char* const kFields[] = {"TColumn-1", "Pos.", "Bezeichnung1", "Stueck", "Einheit", "EPreis", "Rabatt",
                               "SummeBetrag"};
constexpr int kCols = sizeof kFields / sizeof *kFields;

AnsiString CellText(int col, int row) { return "Wert " + IntToStr(row) + ":" + IntToStr(col); }

GridForm MakeGrid() {
  GridForm f = bench::MakeOffscreenGrid<TDataGrid>(0, kRows + 1);
  for (const char* field : kFields) f.grid->Columns().Add()->SetFieldName(field);
  // Column 0 keeps its default width; the other seven take 840 of the 1024 pixels.
  for (int c = 1; c < kCols; ++c) f.grid->Columns().GetItem(c)->SetWidth(120);
  f.grid->SetRowCount(kRows + 1);
  f.grid->SetParent(f.form.get());
  return f;
}

void BM_Paint_DataGrid(benchmark::State& state) {
  GridForm f = MakeGrid();
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c < kCols; ++c) f.grid->SetCells(c, r, CellText(c, r));
    // Every tenth line, 100 of the 1,000, also has a text in column 0; the others leave that cell
    // unset.
    if (r % 10 == 0) f.grid->SetCells(0, r, "t");
  }
  f.grid->SetTopRow(500);
  TBitmap bitmap;
  bitmap.SetSize(kWidth, kHeight);
  for (auto _ : state) {
    f.grid->PaintTo(bitmap.Canvas(), 0, 0);
    benchmark::DoNotOptimize(bitmap.Canvas()->Pixels(kWidth - 1, kHeight - 1));
  }
}
BENCHMARK(BM_Paint_DataGrid)->Unit(benchmark::kMillisecond);

void BM_Paint_Bare(benchmark::State& state) {
  GridForm f = MakeGrid();  // the same geometry
  f.grid->SetTopRow(500);
  TBitmap bitmap;
  bitmap.SetSize(kWidth, kHeight);
  TCanvas* canvas = bitmap.Canvas();
  canvas->Font()->Assign(f.grid->Font());
  // Index 0 stands for grid row 0 and index 1 for row 500, so the two extra rows carry the loop
  // through row 500 + VisibleRowCount().
  const int rows = f.grid->VisibleRowCount() + 2;
  const UINT flags = DT_END_ELLIPSIS | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK;
  for (auto _ : state) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < kCols; ++c) {
        // The offset 499 maps r = 1 to the top row 500; it has to change together with the
        // SetTopRow call above.
        TRect cell = f.grid->CellRect(c, r == 0 ? 0 : r + 499);
        canvas->Brush()->SetColor(r % 2 ? TColor(0xEAFBFD) : clWindow);
        canvas->FillRect(cell);
        // Built inside the timed loop, so the bare side pays for composing its strings as well as
        // for drawing them.
        AnsiString text = CellText(c, r + 499);
        DrawText(canvas->Handle(), text.c_str(), static_cast<int>(text.size()), &cell, flags);
      }
    benchmark::DoNotOptimize(canvas->Pixels(kWidth - 1, kHeight - 1));
  }
}
BENCHMARK(BM_Paint_Bare)->Unit(benchmark::kMillisecond);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_Paint_DataGrid", "BM_Paint_Bare"})
