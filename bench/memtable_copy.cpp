// The in-memory table's copies, master/detail and rollback beside SQLite's in-memory databases:
// 100,000 rows of (integer, integer, string 20) copied table to table; a detail table following 1,000
// moves of its master over 100,000 rows; 100,000 changes rolled back.
#include "bench/SideBySide.h"
#include "data/memtable/UmtMemTable.h"
#include "platform/db/DataLinks.h"
#include "platform/rtl/StrUtils.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

using namespace qz;

namespace {

// Runs three workloads on TmtMemTable and on an in-memory SQLite connection that holds the same
// rows. Table::Fill and FilledSqlite both give row i the master i % 1000 and the name "Name"
// followed by i, so each master has 100 detail rows. Filling and restoring are kept out of the
// time, which leaves the copy, the walk over the masters and the rollback. Each iteration ends
// with the data as the next one expects it.
constexpr int kRows = 100000;
constexpr int kMasters = 1000;

// Owns its memory table and releases it with Free. The constructor defines the fields without
// opening the table, so a user must call Open, or Fill, which opens it, before touching rows.
struct Table {
  TmtMemTable* t = new TmtMemTable(nullptr);
  Table() {
    t->FieldDefs()->Add("Id", ftInteger);
    t->FieldDefs()->Add("Master", ftInteger);
    t->FieldDefs()->Add("Name", ftString, 20);
  }
  ~Table() { t->Free(); }
  void Fill() {
    t->Open();
    // Looked up once for the whole loop: a field object addresses the current record, so the same
    // three serve each appended row.
    TField* id = t->FieldByName("Id");
    TField* master = t->FieldByName("Master");
    TField* name = t->FieldByName("Name");
    for (int i = 0; i < kRows; ++i) {
      t->Append();
      id->SetAsInteger(i);
      master->SetAsInteger(i % kMasters);
      name->SetAsString("Name" + IntToStr(i));
      t->Post();
    }
  }
};

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  // A failed statement is printed and the run goes on. SQLite allocates the message, so it has to
  // be released with sqlite3_free.
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", error);
    sqlite3_free(error);
  }
}

// Two in-memory databases of one connection: "main" filled, "copy" with the same empty table.
sqlite3* FilledSqlite() {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  Exec(db, "ATTACH ':memory:' AS copy");
  Exec(db, "CREATE TABLE main.t (id INTEGER, master INTEGER, name TEXT)");
  Exec(db, "CREATE TABLE copy.t (id INTEGER, master INTEGER, name TEXT)");
  // Counts from 0 to 99,999, which makes 100,000 rows. The limits stand as literals inside the
  // SQL, so a change of kRows or kMasters has to be repeated here.
  Exec(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
           "INSERT INTO main.t SELECT i, i % 1000, 'Name' || i FROM n");
  return db;
}

void BM_MemTableCopy(benchmark::State& state) {
  Table source;
  source.Fill();
  Table target;
  target.t->Open();
  for (auto _ : state) {
    source.t->First();
    benchmark::DoNotOptimize(target.t->CopyRecords(source.t, target.t, false, 0));
    // Emptied outside the time, as the floor's DELETE is.
    state.PauseTiming();
    target.t->ClearAllRows();
    state.ResumeTiming();
  }
}

void BM_SqliteInsertSelect(benchmark::State& state) {
  sqlite3* db = FilledSqlite();
  for (auto _ : state) {
    Exec(db, "BEGIN");
    Exec(db, "INSERT INTO copy.t SELECT * FROM main.t");
    Exec(db, "COMMIT");
    state.PauseTiming();
    Exec(db, "DELETE FROM copy.t");
    state.ResumeTiming();
  }
  sqlite3_close(db);
}

void BM_MemTableDetailMoves(benchmark::State& state) {
  Table masters;
  masters.t->Open();
  // Ids 0 to 999 match the values that Fill puts into the details' Master field; the other two
  // columns are just filler.
  for (int i = 0; i < kMasters; ++i) masters.t->AppendRecord({Variant(i), Variant(0), Variant("m")});
  Table details;
  details.Fill();
  details.t->AddIndex("ByMaster", "Master", {});
  // The active index on Master is matched with the master's Id: with the master on Id 5, the
  // detail table shows rows 5, 105, 205 and so on.
  details.t->SetIndexName("ByMaster");
  TDataSource source(nullptr);
  source.SetDataSet(masters.t);
  details.t->SetMasterSource(&source);
  details.t->SetMasterFields("Id");
  Int64 seen = 0;
  for (auto _ : state) {
    for (masters.t->First(); !masters.t->Eof(); masters.t->Next()) seen += details.t->FieldByName("Id")->AsInteger();
  }
  benchmark::DoNotOptimize(seen);
  // The counter is multiplied by the iterations, divided by the time and then inverted, which
  // gives seconds per move: 50 iterations in one second are 50,000 moves, or 20 µs each.
  state.counters["move"] = benchmark::Counter(kMasters, benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void BM_SqliteIndexedSelect(benchmark::State& state) {
  sqlite3* db = FilledSqlite();
  Exec(db, "CREATE INDEX main.by_master ON t (master)");
  sqlite3_stmt* select = nullptr;
  // The lowest id of master m is m itself, so one pass adds 0 + 1 + ... + 999 = 499,500. Here id
  // is an ordinary column and not the rowid, so SQLite has to look through the master's 100 rows
  // to find the lowest.
  sqlite3_prepare_v2(db, "SELECT id FROM main.t WHERE master = ? ORDER BY id LIMIT 1", -1, &select, nullptr);
  Int64 seen = 0;
  for (auto _ : state) {
    for (int m = 0; m < kMasters; ++m) {
      sqlite3_bind_int(select, 1, m);
      if (sqlite3_step(select) == SQLITE_ROW) seen += sqlite3_column_int(select, 0);
      sqlite3_reset(select);
    }
  }
  benchmark::DoNotOptimize(seen);
  sqlite3_finalize(select);
  sqlite3_close(db);
  state.counters["move"] = benchmark::Counter(kMasters, benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void BM_MemTableRollback(benchmark::State& state) {
  Table table;
  table.Fill();
  // Switched on after Fill, so the 100,000 appends are made without versioning.
  table.t->SetEnableVersioning(true);
  table.t->SetVersioningMode(mtvmAllSinceCheckPoint);
  TField* name = table.t->FieldByName("Name");
  for (auto _ : state) {
    state.PauseTiming();
    table.t->BeginTransaction();
    // Editing during the walk is sound because no index covers Name, so a changed row keeps its
    // place.
    for (table.t->First(); !table.t->Eof(); table.t->Next()) {
      table.t->Edit();
      name->SetAsString("changed");
      table.t->Post();
    }
    state.ResumeTiming();
    table.t->RollbackTransaction();
  }
}

void BM_SqliteRollback(benchmark::State& state) {
  sqlite3* db = FilledSqlite();
  for (auto _ : state) {
    state.PauseTiming();
    Exec(db, "BEGIN");
    Exec(db, "UPDATE main.t SET name = 'changed'");
    state.ResumeTiming();
    Exec(db, "ROLLBACK");
  }
  sqlite3_close(db);
}

}  // namespace

BENCHMARK(BM_MemTableCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteInsertSelect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemTableDetailMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteIndexedSelect)->Unit(benchmark::kMillisecond);
// The changes made with the clock stopped do not count towards the library's minimum time, so
// without a fixed count it would repeat them many times over.
BENCHMARK(BM_MemTableRollback)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteRollback)->Unit(benchmark::kMillisecond)->Iterations(3);

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_MemTableCopy", "BM_SqliteInsertSelect", "", true},
                           {"BM_MemTableDetailMoves", "BM_SqliteIndexedSelect", "", true},
                           {"BM_MemTableRollback", "BM_SqliteRollback", "", true})
