// The grid's CSV and spreadsheet import and its sort beside their floors in one binary: LoadFromCSV of
// 100,000 lines of 10 fields against libcsv parsing the same file, ImportXLS of 65,000 rows against
// libfreexl's bare cell loop over the same workbook (written by python3-xlwt), repeatedly in this process and
// once in a fresh one each, and SortColumn of 100,000 numeric rows against std::sort of the row texts
// comparing by the same text-to-number conversion. Beside them, costs against the file's own size: files of
// one short field per line from 100,000 to 10,000,000 lines (the time per line, the grid's memory per cell
// against a file of three-field lines), a file whose first quote never closes against the same file without
// it, and a small workbook whose used range reaches IV65536 against the same values in a narrow range.
#include "OffscreenGrid.h"
#include "SideBySide.h"
#include "grid/ExtStringGrid.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/StrUtils.h"

#include <benchmark/benchmark.h>
#include <csv.h>
#include <freexl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>
#include <filesystem>
#include <map>
#include <memory>
#include <fstream>
#include <string>
#include <string_view>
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

// libfreexl's bare cell loop over the workbook; false when it cannot open it.
bool FreexlRead(const std::string& path) {
  const void* handle = nullptr;
  if (freexl_open(path.c_str(), &handle) != FREEXL_OK) return false;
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
  return true;
}

void BM_XLS_Freexl(benchmark::State& state) {
  for (auto _ : state)
    if (!FreexlRead(XlsFile())) return state.SkipWithError("freexl_open");
}
BENCHMARK(BM_XLS_Freexl)->Unit(benchmark::kMillisecond);

// The first read of a fresh process, as a user meets it once per program start: this program runs again as a
// child that reads the workbook once ("--first=grid" or "--first=freexl") and prints the seconds of that read
// alone, real and CPU (its start and the grid's making are not counted). One child per iteration; the CPU
// seconds (page faults included) are the counter "cpu_s", the page faults of the read "faults".
constexpr std::string_view kFirst = "--first=";

long PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int FirstRead(std::string_view what, const std::string& path) {
  GridForm f = bench::MakeOffscreenGrid<TExtStringGrid>(1, 2);
  const auto start = std::chrono::steady_clock::now();
  const double cpu = CpuSeconds();
  const long faults = PageFaults();
  if (what == "grid") f.grid->ImportXLS(path);
  else if (!FreexlRead(path)) return 1;
  std::printf("%.9f %.9f %ld\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              CpuSeconds() - cpu, PageFaults() - faults);
  return 0;
}

void FirstReads(benchmark::State& state, const char* what) {
  static const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = self + " " + std::string(kFirst) + what + " " + XlsFile();  // the fixture before the timing
  double cpuTotal = 0, faultTotal = 0;
  for (auto _ : state) {
    FILE* child = popen(command.c_str(), "r");
    double seconds = -1, cpu = 0, faults = 0;
    if (child && std::fscanf(child, "%lf %lf %lf", &seconds, &cpu, &faults) != 3) seconds = -1;
    if ((child && pclose(child) != 0) || seconds < 0) return state.SkipWithError("the child read failed");
    state.SetIterationTime(seconds);
    cpuTotal += cpu;
    faultTotal += faults;
  }
  state.counters["cpu_s"] = benchmark::Counter(cpuTotal, benchmark::Counter::kAvgIterations);
  state.counters["faults"] = benchmark::Counter(faultTotal, benchmark::Counter::kAvgIterations);
}

void BM_XLS_Grid_First(benchmark::State& state) { FirstReads(state, "grid"); }
BENCHMARK(BM_XLS_Grid_First)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_XLS_Freexl_First(benchmark::State& state) { FirstReads(state, "freexl"); }
BENCHMARK(BM_XLS_Freexl_First)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A text file written once per name: the given number of lines, each made by line (row).
template <class TLine>
const std::string& TextFile(const std::string& name, int lines, TLine line) {
  static std::map<std::string, std::string> paths;
  auto [at, added] = paths.try_emplace(name);
  if (!added) return at->second;
  const auto p = std::filesystem::temp_directory_path() / name;
  std::ofstream out(p, std::ios::binary);
  for (int r = 0; r < lines; ++r) out << line(r);
  return at->second = p.string();
}

const std::string& OneFieldFile(int lines) {
  return TextFile("qz_bench_grid_onefield_" + std::to_string(lines) + ".csv", lines,
                  [](int r) { return std::to_string(r % 100000) + "\r\n"; });
}

constexpr int kThreeFieldLines = 1000000;

const std::string& ThreeFieldFile() {
  return TextFile("qz_bench_grid_threefields.csv", kThreeFieldLines,
                  [](int r) { return "Artikel " + std::to_string(r) + ";" + std::to_string(r % 1000) + ",5;Notiz\r\n"; });
}

// The same file with a quote before its first field that never closes.
const std::string& UnclosedQuoteFile() {
  return TextFile("qz_bench_grid_unclosed.csv", kThreeFieldLines, [](int r) {
    return (r ? "Artikel " : "\"Artikel ") + std::to_string(r) + ";" + std::to_string(r % 1000) + ",5;Notiz\r\n";
  });
}

std::size_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// LoadFromCSV into a fresh grid per iteration (made and freed outside the timing), as a program imports once;
// counters: the seconds per line and the bytes the grid holds per cell afterwards.
void LoadIntoFreshGrid(benchmark::State& state, const std::string& file, int lines, int fields) {
  double bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto f = std::make_unique<GridForm>(bench::MakeOffscreenGrid<TExtStringGrid>(1, 2));
    const std::size_t before = HeapBytes();
    state.ResumeTiming();
    f->grid->LoadFromCSV(file);
    state.PauseTiming();
    bytes = static_cast<double>(HeapBytes() - before);
    if (f->grid->RowCount() != lines) state.SkipWithError("rows lost");
    f.reset();
    state.ResumeTiming();
  }
  state.counters["s_per_line"] = benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_cell"] = bytes / (double(lines) * fields);
}

void BM_CSV_OneField(benchmark::State& state, int lines) { LoadIntoFreshGrid(state, OneFieldFile(lines), lines, 1); }
BENCHMARK_CAPTURE(BM_CSV_OneField, 100k, 100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CSV_OneField, 1M, 1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CSV_OneField, 10M, 10000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CSV_ThreeFields(benchmark::State& state) { LoadIntoFreshGrid(state, ThreeFieldFile(), kThreeFieldLines, 3); }
BENCHMARK(BM_CSV_ThreeFields)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CSV_UnclosedQuote(benchmark::State& state) { LoadIntoFreshGrid(state, UnclosedQuoteFile(), kThreeFieldLines, 3); }
BENCHMARK(BM_CSV_UnclosedQuote)->Unit(benchmark::kMillisecond)->Iterations(3);

// A few values in A1:D5 and one more, at IV65536 or at E6 (python3-xlwt, about 5.5 KB each).
const std::string& RangeWorkbook(bool wide) {
  static std::map<bool, std::string> paths;
  auto [at, added] = paths.try_emplace(wide);
  if (!added) return at->second;
  const auto p = std::filesystem::temp_directory_path() / (wide ? "qz_bench_grid_wide.xls" : "qz_bench_grid_narrow.xls");
  const std::string script =
      "import xlwt\nb = xlwt.Workbook()\ns = b.add_sheet('Daten')\n"
      "for r in range(5):\n"
      "    s.write(r, 0, 'Artikel %d' % r); s.write(r, 1, r); s.write(r, 2, r / 8.0); s.write(r, 3, 'Feld')\n"
      "s.write(" + std::string(wide ? "65535, 255" : "5, 4") + ", 'Ende')\n"
      "b.save('" + p.string() + "')\n";
  const auto scriptPath = std::filesystem::temp_directory_path() / "qz_bench_grid_range.py";
  std::ofstream(scriptPath) << script;
  if (std::system(("/usr/bin/python3 " + scriptPath.string()).c_str()) != 0) std::fprintf(stderr, "python3-xlwt missing\n");
  return at->second = p.string();
}

// ImportXLS into a fresh grid per iteration (made and freed outside the timing), as the fuzzer does.
void ImportIntoFreshGrid(benchmark::State& state, bool wide) {
  const std::string& file = RangeWorkbook(wide);
  for (auto _ : state) {
    state.PauseTiming();
    auto f = std::make_unique<GridForm>(bench::MakeOffscreenGrid<TExtStringGrid>(1, 2));
    state.ResumeTiming();
    f->grid->ImportXLS(file);
    state.PauseTiming();
    if (f->grid->RowCount() != (wide ? 65536 : 6)) state.SkipWithError("rows lost");
    f.reset();
    state.ResumeTiming();
  }
}

void BM_XLS_WideRange(benchmark::State& state) { ImportIntoFreshGrid(state, true); }
BENCHMARK(BM_XLS_WideRange)->Unit(benchmark::kMicrosecond);

void BM_XLS_NarrowRange(benchmark::State& state) { ImportIntoFreshGrid(state, false); }
BENCHMARK(BM_XLS_NarrowRange)->Unit(benchmark::kMicrosecond);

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

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]).starts_with(kFirst))
    return FirstRead(std::string_view(argv[1]).substr(kFirst.size()), argv[2]);
  return qz::bench::RunSideBySide(argc, argv,
                                  {{"BM_CSV_Grid", "BM_CSV_Libcsv"}, {"BM_XLS_Grid", "BM_XLS_Freexl"},
                                   {"BM_XLS_Grid_First", "BM_XLS_Freexl_First"},
                                   {"BM_XLS_Grid_First", "BM_XLS_Freexl_First", "cpu_s"}, {"BM_Sort_Grid", "BM_Sort_StdSort"},
                                   {"BM_CSV_OneField/10M", "BM_CSV_OneField/100k", "s_per_line"},
                                   {"BM_CSV_OneField/10M", "BM_CSV_ThreeFields", "bytes_per_cell"},
                                   {"BM_CSV_UnclosedQuote", "BM_CSV_ThreeFields"}, {"BM_XLS_WideRange", "BM_XLS_NarrowRange"}});
}
