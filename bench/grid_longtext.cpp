// Repainting a grid whose one cell in view (100 x 40 px, wrapped as the grid wraps by default) holds a long
// text: 256,000 characters without blanks beside the same length in words, and each beside the repaint of
// 1,000 characters; prints the ratios. A paint lays out only the lines the cell shows.
#include "OffscreenGrid.h"
#include "SideBySide.h"
#include "grid/ExtStringGrid.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace qz;

constexpr int kCellWidth = 100, kCellHeight = 40;

// Letters and digits without a blank, or words of seven characters and a blank.
AnsiString LongText(int length, bool blanks) {
  static const std::string unbroken = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", words = "Artikel ";
  const std::string& unit = blanks ? words : unbroken;
  AnsiString text;
  for (int i = 0; i < length; ++i) text += unit[static_cast<std::size_t>(i) % unit.size()];
  return text;
}

void Repaint(benchmark::State& state, int length, bool blanks) {
  auto f = bench::MakeOffscreenGrid<TExtStringGrid>(1, 1);
  f.grid->SetFixedCols(0);
  f.grid->SetFixedRows(0);
  f.grid->SetScrollBars(ssNone);
  f.grid->SetBorderStyle(bsNone);
  f.grid->SetDefaultColWidth(kCellWidth);
  f.grid->SetDefaultRowHeight(kCellHeight);
  f.grid->SetBounds(0, 0, kCellWidth, kCellHeight);
  f.grid->SetCells(0, 0, LongText(length, blanks));
  f.grid->SetParent(f.form.get());
  TBitmap bitmap;
  bitmap.SetSize(kCellWidth, kCellHeight);
  for (auto _ : state) {
    f.grid->PaintTo(bitmap.Canvas(), 0, 0);
    benchmark::DoNotOptimize(bitmap.Canvas()->Pixels(kCellWidth / 2, kCellHeight / 2));
  }
}

void BM_Repaint_Unbroken256k(benchmark::State& state) { Repaint(state, 256000, false); }
void BM_Repaint_Words256k(benchmark::State& state) { Repaint(state, 256000, true); }
void BM_Repaint_Unbroken1k(benchmark::State& state) { Repaint(state, 1000, false); }
void BM_Repaint_Words1k(benchmark::State& state) { Repaint(state, 1000, true); }
BENCHMARK(BM_Repaint_Unbroken256k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Repaint_Words256k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Repaint_Unbroken1k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Repaint_Words1k)->Unit(benchmark::kMicrosecond);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_Repaint_Unbroken256k", "BM_Repaint_Words256k", "", true},
                           {"BM_Repaint_Unbroken256k", "BM_Repaint_Unbroken1k", "", true},
                           {"BM_Repaint_Words256k", "BM_Repaint_Words1k", "", true})
