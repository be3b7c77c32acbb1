// The ISAM engine beside SQLite's C API running the engine's own statements on the same disk: appends
// of six columns in one transaction (savepoint, insert, update of the written columns, release), and a
// plain INSERT per row for comparison. Prints the ratio engine / SQLite.
#include "SideBySide.h"
#include "platform/ice/Ice.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kRows = 100000;
const char* kFields = "NAME,Char,20;CODE,Char,10;COUNT,Integer;PRICE,Double,2;DAY,Date;OK,Logical";

std::string Folder() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qzbench-ice-XXXXXX").string();
    return std::string(mkdtemp(pattern.data())) + "/";
  }();
  return dir;
}

void EngineAppends(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string name = Folder() + "E" + std::to_string(state.iterations());
    qz::ICEHANDLE conn = 0, t = 0;
    qz::IsamConnect(Folder().c_str(), &conn);
    qz::IsamCreateTable71(conn, name.c_str(), nullptr, qz::ICE_IDT, 1, 1, 1, 0, kFields, 0, &t);
    state.ResumeTiming();
    qz::IsamBeginTransaction(conn);
    for (int i = 0; i < kRows; ++i) {
      qz::IsamAppendRecord(t);
      qz::IsamSetField(t, 1, "Kupferrohr 15 mm", 16);
      qz::IsamSetField(t, 2, "CU-15", 5);
      qz::IsamSetField(t, 3, "12", 2);
      qz::IsamSetField(t, 4, "4.95", 4);
      qz::IsamSetField(t, 5, "20240131", 8);
      qz::IsamSetField(t, 6, "T", 1);
      qz::IsamWriteRecord(t);
    }
    qz::IsamCommitTransaction(conn);
    state.PauseTiming();
    qz::IsamCloseTable(t);
    qz::IsamDisconnect(conn);
    std::filesystem::remove(name + ".idt");
    std::filesystem::remove(name + ".idt.lck");
    state.ResumeTiming();
  }
}

sqlite3* OpenPeer(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open((file + ".main").c_str(), &db);
  sqlite3_exec(db, ("ATTACH DATABASE '" + file + "' AS t1").c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "CREATE TABLE t1.ice_rows(rowid INTEGER PRIMARY KEY AUTOINCREMENT, deleted INTEGER NOT NULL DEFAULT 0,"
               " NAME TEXT, CODE TEXT, COUNT INTEGER, PRICE REAL, DAY INTEGER, OK INTEGER)",
               nullptr, nullptr, nullptr);
  return db;
}

void SqliteAppends(benchmark::State& state, bool likeTheEngine) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string file = Folder() + "S" + std::to_string(state.iterations()) + (likeTheEngine ? "e" : "p");
    sqlite3* db = OpenPeer(file);
    sqlite3_stmt *insert = nullptr, *update = nullptr, *plain = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t1.ice_rows DEFAULT VALUES", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "UPDATE t1.ice_rows SET NAME=?, CODE=?, COUNT=?, PRICE=?, DAY=?, OK=? WHERE rowid=?", -1,
                       &update, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO t1.ice_rows(NAME, CODE, COUNT, PRICE, DAY, OK) VALUES (?,?,?,?,?,?)", -1,
                       &plain, nullptr);
    state.ResumeTiming();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRows; ++i) {
      sqlite3_stmt* s = plain;
      if (likeTheEngine) {
        sqlite3_exec(db, "SAVEPOINT a", nullptr, nullptr, nullptr);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        s = update;
        sqlite3_bind_int64(update, 7, sqlite3_last_insert_rowid(db));
      }
      sqlite3_bind_text(s, 1, "Kupferrohr 15 mm", 16, SQLITE_STATIC);
      sqlite3_bind_text(s, 2, "CU-15", 5, SQLITE_STATIC);
      sqlite3_bind_int(s, 3, 12);
      sqlite3_bind_double(s, 4, 4.95);
      sqlite3_bind_int(s, 5, 2460341);
      sqlite3_bind_int(s, 6, 1);
      sqlite3_step(s);
      sqlite3_reset(s);
      if (likeTheEngine) sqlite3_exec(db, "RELEASE a", nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_finalize(plain);
    sqlite3_close(db);
    std::filesystem::remove(file);
    std::filesystem::remove(file + ".main");
    state.ResumeTiming();
  }
}

BENCHMARK(EngineAppends)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(SqliteAppends, engine_statements, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(SqliteAppends, plain_insert, false)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"EngineAppends", "SqliteAppends/engine_statements", "", true},
                           {"SqliteAppends/plain_insert", "SqliteAppends/engine_statements"})
