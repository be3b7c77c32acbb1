// The in-memory table beside SQLite's in-memory database: appending 1,000,000 rows of
// (integer, string 20, float), indexing the string field, 100,000 searches on it, sorting by the float.
#include "bench/SideBySide.h"
#include "data/memtable/UmtMemTable.h"
#include "platform/rtl/StrUtils.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <random>

using namespace qz;

namespace {

// Puts the same million generated rows into TmtMemTable and into SQLite and times one operation on
// each. Rows are computed from their number by NameOf and AmountOf, so both sides, and the search
// keys, agree without a stored data set. Filling is what the append pair measures; the index and
// sort pairs refill with the clock stopped in each iteration, and the search pair fills once
// before its loop. The append pair also reports memory per row.
constexpr int kRows = 1000000;
constexpr int kSearches = 100000;

AnsiString NameOf(int i) {
  char text[24];
  // One letter, 8 digits, an x and 10 digits make exactly the 20 characters of the Name field: 1
  // gives N00000001x2654435761. The leading number keeps names unique and ascending with i; the
  // product wraps modulo 2^32, so it fits in 10 digits.
  std::snprintf(text, sizeof text, "N%08dx%010u", i, static_cast<unsigned>(i) * 2654435761u);
  return text;
}

// The unsigned product may wrap, which is well defined. The remainder is at most 1,000,002, so
// amounts run from 0 to about 142,857.43, and 1 gives 40503 / 7, about 5786.14. Neighbouring rows
// get distant values, which leaves the sort real work to do.
double AmountOf(int i) { return static_cast<double>((static_cast<unsigned>(i) * 40503u) % 1000003u) / 7.0; }

// Allocated memory, blocks that malloc maps of its own included.
std::size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Frees the table at the end of scope, for a benchmark that keeps one table over all iterations;
// the others free theirs by hand with the clock stopped.
struct OwnedTable {
  TmtMemTable* table = new TmtMemTable(nullptr);
  ~OwnedTable() { table->Free(); }
};

void FillTable(TmtMemTable* table) {
  table->FieldDefs()->Add("Id", ftInteger);
  table->FieldDefs()->Add("Name", ftString, 20);
  table->FieldDefs()->Add("Amount", ftFloat);
  table->Open();
  TField* id = table->FieldByName("Id");
  TField* name = table->FieldByName("Name");
  TField* amount = table->FieldByName("Amount");
  for (int i = 0; i < kRows; ++i) {
    table->Append();
    id->SetAsInteger(i);
    name->SetAsString(NameOf(i));
    amount->SetAsFloat(AmountOf(i));
    table->Post();
  }
}

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", error);
    sqlite3_free(error);
  }
}

sqlite3* FillSqlite() {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  Exec(db, "CREATE TABLE t (id INTEGER, name TEXT, amount REAL)");
  // One transaction around all inserts; otherwise each INSERT would be a transaction of its own.
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?)", -1, &insert, nullptr);
  for (int i = 0; i < kRows; ++i) {
    AnsiString name = NameOf(i);
    sqlite3_bind_int(insert, 1, i);
    // The name dies at the end of each pass while the binding lasts until the next one, so SQLite
    // has to take a copy.
    sqlite3_bind_text(insert, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 3, AmountOf(i));
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  return db;
}

void BM_MemTable_Append(benchmark::State& state) {
  for (auto _ : state) {
    // Taken before the table exists, so the growth up to the reading below is the table's own
    // share.
    std::size_t before = HeapInUse();
    auto* table = new TmtMemTable(nullptr);
    FillTable(table);
    // Rows and row lists of a large table lie in huge pages outside the heap.
    std::size_t rows = table->Store()->BytesMapped();
    for (int i = 0; i < table->Indexes()->Count(); ++i) rows += table->Indexes()->Items(i)->BytesMapped();
    // Heap growth plus mapped memory over the row count: 64,000,000 bytes in total would show as
    // 64.
    state.counters["bytes_per_row"] = static_cast<double>(HeapInUse() - before + rows) / kRows;
    state.PauseTiming();
    // Freed in each pass, so that one table's memory does not add to the next one's.
    table->Free();
    state.ResumeTiming();
  }
}

void BM_Sqlite_Append(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t before = HeapInUse();
    sqlite3* db = FillSqlite();
    state.counters["bytes_per_row"] = static_cast<double>(HeapInUse() - before) / kRows;
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

void BM_MemTable_IndexString(benchmark::State& state) {
  for (auto _ : state) {
    // The table is rebuilt in each pass, since creating the index can be timed only on a table
    // that does not have it yet.
    state.PauseTiming();
    auto* table = new TmtMemTable(nullptr);
    FillTable(table);
    state.ResumeTiming();
    table->AddIndex("ByName", "Name", {});
    state.PauseTiming();
    table->Free();
    state.ResumeTiming();
  }
}

void BM_Sqlite_IndexString(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = FillSqlite();
    state.ResumeTiming();
    Exec(db, "CREATE INDEX by_name ON t(name)");
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

void BM_MemTable_Locate(benchmark::State& state) {
  OwnedTable t;
  FillTable(t.table);
  t.table->AddIndex("ByName", "Name", {});
  // Built and selected before the loop, so the time holds the searches alone.
  t.table->SetIndexName("ByName");
  // The same seed as in the SQLite benchmark, so both look for the same keys in the same order. A
  // row may be drawn more than once; each draw counts as a search, so the total must still reach
  // kSearches.
  std::mt19937 random(5);
  std::vector<AnsiString> keys;
  for (int i = 0; i < kSearches; ++i) keys.push_back(NameOf(static_cast<int>(random() % kRows)));
  for (auto _ : state) {
    int found = 0;
    for (const AnsiString& key : keys) found += t.table->Locate("Name", key, {});
    if (found != kSearches) state.SkipWithError("not found");
  }
}

void BM_Sqlite_Locate(benchmark::State& state) {
  sqlite3* db = FillSqlite();
  Exec(db, "CREATE INDEX by_name ON t(name)");
  sqlite3_stmt* select = nullptr;
  // The index holds just the name, so fetching id and amount makes SQLite go on to the table row,
  // as a located record would give all its fields.
  sqlite3_prepare_v2(db, "SELECT id, name, amount FROM t WHERE name = ? LIMIT 1", -1, &select, nullptr);
  std::mt19937 random(5);
  std::vector<AnsiString> keys;
  for (int i = 0; i < kSearches; ++i) keys.push_back(NameOf(static_cast<int>(random() % kRows)));
  for (auto _ : state) {
    int found = 0;
    for (const AnsiString& key : keys) {
      // No copy is needed: keys stays unchanged while the statement runs.
      sqlite3_bind_text(select, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (sqlite3_step(select) == SQLITE_ROW) ++found;
      sqlite3_reset(select);
    }
    if (found != kSearches) state.SkipWithError("not found");
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
}

void BM_MemTable_SortFloat(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto* table = new TmtMemTable(nullptr);
    FillTable(table);
    state.ResumeTiming();
    table->AddIndex("ByAmount", "Amount", {});
    table->SetIndexName("ByAmount");
    // Moving to the first row and reading it puts a use of the new order inside the time, besides
    // the index build.
    table->First();
    benchmark::DoNotOptimize(table->FieldByName("Amount")->AsFloat());
    state.PauseTiming();
    table->Free();
    state.ResumeTiming();
  }
}

void BM_Sqlite_SortFloat(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = FillSqlite();
    state.ResumeTiming();
    sqlite3_stmt* select = nullptr;
    // The whole sorted result, as the sorted index gives it.
    sqlite3_prepare_v2(db, "SELECT amount FROM t ORDER BY amount", -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_double(select, 0));
    // Has to precede sqlite3_close, and is part of the time.
    sqlite3_finalize(select);
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

}  // namespace

// Two passes are enough, as each one handles a million rows; a fixed number also stops the library
// from adding trial runs.
BENCHMARK(BM_MemTable_Append)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Sqlite_Append)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MemTable_IndexString)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Sqlite_IndexString)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MemTable_Locate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite_Locate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemTable_SortFloat)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Sqlite_SortFloat)->Unit(benchmark::kMillisecond)->Iterations(2);

// The second pair compares the bytes_per_row counter instead of the time, so that name must be
// spelled as in the two append benchmarks.
QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_MemTable_Append", "BM_Sqlite_Append", "", true},
                           {"BM_MemTable_Append", "BM_Sqlite_Append", "bytes_per_row"},
                           {"BM_MemTable_IndexString", "BM_Sqlite_IndexString", "", true},
                           {"BM_MemTable_Locate", "BM_Sqlite_Locate", "", true},
                           {"BM_MemTable_SortFloat", "BM_Sqlite_SortFloat", "", true})
