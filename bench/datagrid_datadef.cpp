// A 2,000-line order through the data grid: loading its DATADEF text and storing it again, beside a
// memcpy of the same bytes.
#include "bench/SideBySide.h"
#include "datagrid/DataGrid.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/StrUtils.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace qz;

namespace {

// Fills a grid with an order, saves it as text, and times loading that text into a new grid and
// saving a loaded grid to memory. Text() builds the order on its first call and keeps it, so both
// grid benchmarks and the memcpy that serves as their floor work on the same bytes.
constexpr int kLines = 2000;
const char* const kFields[] = {"TColumn-1", "Pos", "ID_Artikel", "Bezeichnung1", "Stueck", "Einheit", "EPreis",
                               "Rabatt", "SummeBetrag", "MwSt", "benutzer", "intern", "Kategorie", "Lohn",
                               "Material", "Geraet"};

TDataGrid* NewGrid() {
  TDataGrid* grid = TDataGrid::CreateOffScreen();
  grid->SetColCount(0);
  for (const char* field : kFields) grid->Columns().Add()->SetFieldName(field);
  grid->SetRowCount(1);
  return grid;
}

AnsiString OrderText() {
  TOwned<TDataGrid> grid(NewGrid());
  // One row more than there are lines, because the loop below starts at row 1 and leaves row 0
  // alone.
  grid->SetRowCount(kLines + 1);
  for (int r = 1; r <= kLines; ++r) {
    // Row 2, column 3 gets "Wert 65". The factor 31 keeps the numbers distinct between rows as
    // long as a row fills no more than 31 cells.
    for (int c = 1; c < grid->ColCount(); ++c) grid->SetCells(c, r, "Wert " + IntToStr(r * 31 + c));
    grid->SetCells(-2, r, "Langtext der Position " + IntToStr(r) + "\r\nzweite Zeile");
  }
  TStringStream stream;
  grid->SaveToStream(stream, 0, 0);
  return stream.DataString();
}

const AnsiString& Text() {
  static const AnsiString text = OrderText();
  return text;
}

void BM_GridLoad(benchmark::State& state) {
  for (auto _ : state) {
    // A new grid for every iteration, so creating its columns and destroying it count towards the
    // load time.
    TOwned<TDataGrid> grid(NewGrid());
    TStringStream stream(Text());
    grid->LoadFromStream(stream, "", "");
    benchmark::DoNotOptimize(grid->RowCount());
  }
}

void BM_GridStore(benchmark::State& state) {
  TOwned<TDataGrid> grid(NewGrid());
  TStringStream in(Text());
  grid->LoadFromStream(in, "", "");
  for (auto _ : state) {
    // The stream starts empty each time, so its growth is part of what is measured; the grid
    // itself was loaded before the loop.
    TMemoryStream out;
    grid->SaveToStream(out, 0, 0);
    benchmark::DoNotOptimize(out.Memory());
  }
}

void BM_MemcpySameBytes(benchmark::State& state) {
  const AnsiString& text = Text();
  AnsiString copy(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    // Makes the compiler treat the copied bytes as read, so that it can't drop the memcpy.
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_GridLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_GridLoad", "BM_MemcpySameBytes", "", true},
                           {"BM_GridStore", "BM_MemcpySameBytes", "", true})
