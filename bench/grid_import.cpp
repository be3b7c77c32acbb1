// The grid's CSV and spreadsheet import and its sort beside their floors in one binary: LoadFromCSV of
// 100,000 lines of 10 fields against libcsv parsing the same file, ImportXLS of 65,000 rows against
// libfreexl's bare cell loop over the same workbook (written by python3-xlwt), and SortColumn of 100,000
// numeric rows against std::sort of the row texts comparing by the same text-to-number conversion.
#include "OffscreenGrid.h"
#include "SideBySide.h"
#include "grid/ExtStringGrid.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/StrUtils.h"

#include <benchmark/benchmark.h>
#include <csv.h>
#include <freexl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace qz;

using GridForm = bench::TGridForm<TExtStringGrid>;

constexpr int kLines = 100000, kFields = 10;

const std::string& CsvFile() {
  static const std::string path = [] {
    const auto p = std::filesystem::temp_directory_path() / "qz_bench_grid.csv";
    std::ofstream out(p, std::ios::binary);
    for (int r = 0; r < kLines; ++r) {
      for (int c = 0; c < kFields; ++c) out << (c ? ";" : "") << (c == 3 ? "\"Feld; " : "Feld ") << r << ':' << c << (c == 3 ? "\"" : "");
      out << "\r\n";
    }
    return p.string();
  }();
  return path;
}

void BM_CSV_Grid(benchmark::State& state) {
  GridForm f = bench::MakeOffscreenGrid<TExtStringGrid>(1, 2);
  CsvFile();  // the fixture is written outside the timed loop
  for (auto _ : state) {
    f.grid->LoadFromCSV(CsvFile());
    benchmark::DoNotOptimize(f.grid->RowCount());
  }
}
BENCHMARK(BM_CSV_Grid)->Unit(benchmark::kMillisecond);

constexpr int kXlsRows = 65000;

// Text, whole number, decimal number and text in each row.
const std::string& XlsFile() {
  static const std::string path = [] {
    const auto p = std::filesystem::temp_directory_path() / "qz_bench_grid.xls";
    const std::string script =
        "import xlwt\nb = xlwt.Workbook()\ns = b.add_sheet('Daten')\n"
        "for r in range(" + std::to_string(kXlsRows) + "):\n"
        "    s.write(r, 0, 'Artikel %d' % r); s.write(r, 1, r); s.write(r, 2, r / 8.0); s.write(r, 3, 'Feld')\n"
        "b.save('" + p.string() + "')\n";
    const auto scriptPath = std::filesystem::temp_directory_path() / "qz_bench_grid_xls.py";
    std::ofstream(scriptPath) << script;
    if (std::system(("/usr/bin/python3 " + scriptPath.string()).c_str()) != 0) std::fprintf(stderr, "python3-xlwt missing\n");
    return p.string();
  }();
  return path;
}

void BM_XLS_Grid(benchmark::State& state) {
  GridForm f = bench::MakeOffscreenGrid<TExtStringGrid>(1, 2);
  XlsFile();  // python writes the fixture outside the timed loop
  for (auto _ : state) {
    f.grid->ImportXLS(XlsFile());
    benchmark::DoNotOptimize(f.grid->RowCount());
  }
}
BENCHMARK(BM_XLS_Grid)->Unit(benchmark::kMillisecond);

void BM_XLS_Freexl(benchmark::State& state) {
  for (auto _ : state) {
    const void* handle = nullptr;
    if (freexl_open(XlsFile().c_str(), &handle) != FREEXL_OK) return state.SkipWithError("freexl_open");
    freexl_select_active_worksheet(handle, 0);
    unsigned int rows = 0;
    unsigned short cols = 0;
    freexl_worksheet_dimensions(handle, &rows, &cols);
    std::size_t bytes = 0;
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue cell;
        if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) continue;
        if (cell.type == FREEXL_CELL_TEXT || cell.type == FREEXL_CELL_SST_TEXT) bytes += std::strlen(cell.value.text_value);
        else bytes += static_cast<std::size_t>(cell.type);
      }
    }
    freexl_close(handle);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_XLS_Freexl)->Unit(benchmark::kMillisecond);

struct TCsvSink {
  std::vector<std::vector<std::string>> rows{1};
};

void BM_CSV_Libcsv(benchmark::State& state) {
  for (auto _ : state) {
    std::ifstream in(CsvFile(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    csv_parser parser;
    csv_init(&parser, 0);
    csv_set_delim(&parser, ';');
    TCsvSink sink;
    csv_parse(&parser, bytes.data(), bytes.size(),
              [](void* field, size_t size, void* data) {
                static_cast<TCsvSink*>(data)->rows.back().emplace_back(static_cast<char*>(field), size);
              },
              [](int, void* data) { static_cast<TCsvSink*>(data)->rows.emplace_back(); }, &sink);
    csv_fini(&parser, nullptr, nullptr, &sink);
    csv_free(&parser);
    benchmark::DoNotOptimize(sink.rows.size());
  }
}
BENCHMARK(BM_CSV_Libcsv)->Unit(benchmark::kMillisecond);

constexpr int kSortRows = 100000;

AnsiString NumberText(int i) { return IntToStr((i * 7919) % 100003) + ",5"; }

void BM_Sort_Grid(benchmark::State& state) {
  GridForm f = bench::MakeOffscreenGrid<TExtStringGrid>(2, kSortRows + 1);
  f.grid->SortSettings()->Full = false;
  for (auto _ : state) {
    state.PauseTiming();
    for (int r = 1; r <= kSortRows; ++r) f.grid->SetCells(1, r, NumberText(r));
    state.ResumeTiming();
    f.grid->SortSettings()->Column = 1;
    f.grid->SortColumn();
  }
}
BENCHMARK(BM_Sort_Grid)->Unit(benchmark::kMillisecond);

void BM_Sort_StdSort(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<AnsiString>> rows;
    for (int r = 1; r <= kSortRows; ++r) rows.push_back({AnsiString(), NumberText(r)});
    state.ResumeTiming();
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      Extended x = 0, y = 0;
      TryStrToFloat(a[1], x);
      TryStrToFloat(b[1], y);
      return x < y;
    });
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_Sort_StdSort)->Unit(benchmark::kMillisecond);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_CSV_Grid", "BM_CSV_Libcsv"}, {"BM_XLS_Grid", "BM_XLS_Freexl"},
                           {"BM_Sort_Grid", "BM_Sort_StdSort"})
