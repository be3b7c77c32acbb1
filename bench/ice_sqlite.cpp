// The ISAM engine beside SQLite's C API running the engine's own statements on the same disk: appends
// of six columns in one transaction (savepoint, insert, update of the written columns, release), with a
// plain INSERT per row for comparison; a scan in an index order reading every field; seeks on a text key;
// locked updates (and updates of an exclusive table, without locks). Prints the ratios engine / SQLite.
#include "SideBySide.h"
#include "platform/ice/Ice.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Sets ISAM calls against SQLite statements on files in one temporary folder. The append
// benchmarks create a new table in each iteration and delete it with the clock stopped. Scans,
// seeks and updates share one table that OrderedTable builds at its first use: EngineTable opens
// it through the engine, while PeerTable attaches the same file to SQLite and so depends on the
// table names, columns and lock file the engine gives it. Row counts, search keys and record
// numbers are the same on both sides of a pair.
constexpr int kRows = 100000;
// The fields are numbered from 1 in this order, and the Isam field calls below use those numbers:
// 3 is COUNT, 6 is OK. A new or moved field also needs changes in AppendRows, in the SQLite column
// lists and in the loops up to 6.
const char* kFields = "NAME,Char,20;CODE,Char,10;COUNT,Integer;PRICE,Double,2;DAY,Date;OK,Logical";

// The tables of both sides live in one temporary folder, removed when the benchmark ends.
class TScratchFolder {
 public:
  TScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qzbench-ice-XXXXXX").string();
    // mkdtemp fills in the X's inside pattern itself; the slash lets callers append a bare file
    // name.
    path_ = std::string(mkdtemp(pattern.data())) + "/";
  }
  ~TScratchFolder() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

const std::string& Folder() {
  // Made at the first call and kept until static destruction, so the returned reference stays
  // valid through all benchmarks.
  static const TScratchFolder folder;
  return folder.Path();
}

// Appends the rows of the six columns in one transaction; the name of row i comes from name(i).
template <class Name>
void AppendRows(qz::ICEHANDLE conn, qz::ICEHANDLE t, Name&& name) {
  qz::IsamBeginTransaction(conn);
  for (int i = 0; i < kRows; ++i) {
    const std::string text = name(i);
    qz::IsamAppendRecord(t);
    // Values are passed as text with an explicit length, numbers, date and logical included, so
    // the time contains the engine's handling of text input.
    qz::IsamSetField(t, 1, text.c_str(), static_cast<qz::UNSIGNED32>(text.size()));
    qz::IsamSetField(t, 2, "CU-15", 5);
    qz::IsamSetField(t, 3, "12", 2);
    qz::IsamSetField(t, 4, "4.95", 4);
    qz::IsamSetField(t, 5, "20240131", 8);
    qz::IsamSetField(t, 6, "T", 1);
    qz::IsamWriteRecord(t);
  }
  qz::IsamCommitTransaction(conn);
}

std::string KeyName(int i);

void EngineAppends(benchmark::State& state) {
  for (auto _ : state) {
    // Creating, closing and deleting the table stay outside the time; the appends and their commit
    // are inside.
    state.PauseTiming();
    const std::string name = Folder() + "E" + std::to_string(state.iterations());
    qz::ICEHANDLE conn = 0, t = 0;
    qz::IsamConnect(Folder().c_str(), &conn);
    qz::IsamCreateTable71(conn, name.c_str(), nullptr, qz::ICE_IDT, 1, 1, 1, 0, kFields, 0, &t);
    state.ResumeTiming();
    // The row number is ignored: each row gets the same 16-byte name that the SQLite side binds.
    AppendRows(conn, t, [](int) { return std::string("Kupferrohr 15 mm"); });
    state.PauseTiming();
    qz::IsamCloseTable(t);
    qz::IsamDisconnect(conn);
    std::filesystem::remove(name + ".idt");
    std::filesystem::remove(name + ".idt.lck");
    state.ResumeTiming();
  }
}

sqlite3* OpenPeer(const std::string& file) {
  // The main database is only a carrier; the table goes into the second file, attached as t1. The
  // caller owns the connection and must close it.
  sqlite3* db = nullptr;
  sqlite3_open((file + ".main").c_str(), &db);
  sqlite3_exec(db, ("ATTACH DATABASE '" + file + "' AS t1").c_str(), nullptr, nullptr, nullptr);
  // AUTOINCREMENT makes SQLite keep the highest rowid in its sqlite_sequence table, a cost that
  // both append variants pay.
  sqlite3_exec(db,
               "CREATE TABLE t1.ice_rows(rowid INTEGER PRIMARY KEY AUTOINCREMENT, deleted INTEGER NOT NULL DEFAULT 0,"
               " NAME TEXT, CODE TEXT, COUNT INTEGER, PRICE REAL, DAY INTEGER, OK INTEGER)",
               nullptr, nullptr, nullptr);
  return db;
}

void SqliteAppends(benchmark::State& state, bool likeTheEngine) {
  for (auto _ : state) {
    state.PauseTiming();
    // The suffix keeps the files of the two variants apart.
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
      // The engine's way costs four statements a row: open a savepoint, insert a row of defaults,
      // update it, release. The plain way runs one INSERT.
      if (likeTheEngine) {
        sqlite3_exec(db, "SAVEPOINT a", nullptr, nullptr, nullptr);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        s = update;
        // Parameter 7 is the rowid in the UPDATE's WHERE clause. Parameters 1 to 6 mean the same
        // columns in both statements, which is why the binds below serve either one.
        sqlite3_bind_int64(update, 7, sqlite3_last_insert_rowid(db));
      }
      // SQLITE_STATIC makes no copy; that holds here because string literals outlive the
      // statement.
      sqlite3_bind_text(s, 1, "Kupferrohr 15 mm", 16, SQLITE_STATIC);
      sqlite3_bind_text(s, 2, "CU-15", 5, SQLITE_STATIC);
      sqlite3_bind_int(s, 3, 12);
      sqlite3_bind_double(s, 4, 4.95);
      sqlite3_bind_int(s, 5, 2460341);
      sqlite3_bind_int(s, 6, 1);
      sqlite3_step(s);
      sqlite3_reset(s);
      // Releasing the savepoint merges the row into the open transaction; it becomes durable at
      // the COMMIT below.
      if (likeTheEngine) sqlite3_exec(db, "RELEASE a", nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    // Statements go first, since sqlite3_close refuses to close a connection that still has some.
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_finalize(plain);
    sqlite3_close(db);
    std::filesystem::remove(file);
    std::filesystem::remove(file + ".main");
    state.ResumeTiming();
  }
}

// --- one table of 100,000 records with an order on NAME, shared by the scan, seek and update benchmarks ---

constexpr int kUpdates = 10000;

std::string KeyName(int i) {
  char name[24];
  // 7919 shares no factor with 100,000, so i from 0 to 99,999 yields each number once in scattered
  // order: 0 gives 000000, 1 gives 007919, 13 gives 002947. The product is taken as long long
  // because the seeks pass i up to 1,299,987, which would overflow an int.
  std::snprintf(name, sizeof name, "Artikel %06lld", static_cast<long long>(i) * 7919 % kRows);
  return name;
}

const std::string& OrderedTable() {
  // Whichever benchmark asks first pays for the build, in its set-up and outside its timed loop.
  // The name comes back without ".idt"; PeerTable adds the extension.
  static const std::string name = [] {
    const std::string file = Folder() + "ORDERED";
    qz::ICEHANDLE conn = 0, t = 0, index = 0;
    qz::IsamConnect(Folder().c_str(), &conn);
    qz::IsamCreateTable71(conn, file.c_str(), nullptr, qz::ICE_IDT, 1, 1, 1, 0, kFields, 0, &t);
    AppendRows(conn, t, KeyName);
    // Created after the rows are in, so the appends do not have to maintain the order.
    qz::IsamCreateIndex61(t, nullptr, "BYNAME", "NAME", "", nullptr, 0, 512, &index);
    qz::IsamDisconnect(conn);
    return file;
  }();
  return name;
}

struct EngineTable {
  explicit EngineTable(qz::UNSIGNED32 options = 0) {
    qz::IsamConnect(Folder().c_str(), &conn);
    // With options 0 the table is opened shared, with ICE_EXCLUSIVE for this connection alone. The
    // call to OrderedTable also builds the table if nothing has used it yet.
    qz::IsamOpenTable(conn, OrderedTable().c_str(), nullptr, qz::ICE_IDT, 1, 1, 1, options, &table);
    qz::IsamGetIndexHandle(table, "BYNAME", &index);
  }
  ~EngineTable() { qz::IsamDisconnect(conn); }
  qz::ICEHANDLE conn = 0, table = 0, index = 0;
};

// SQLite on the same file with the statements the engine runs.
struct PeerTable {
  PeerTable() {
    sqlite3_open((Folder() + "peer.main").c_str(), &db);
    sqlite3_exec(db, ("ATTACH DATABASE '" + OrderedTable() + ".idt' AS t1").c_str(), nullptr, nullptr, nullptr);
    // Finds the successor of the last pair instead of holding a cursor open. Comparing (key, rec)
    // as a pair lets rec separate equal keys, so duplicates are neither skipped nor repeated.
    sqlite3_prepare_v2(db, "SELECT key, rec FROM t1.ice_key_1 WHERE (key, rec) > (?1, ?2) ORDER BY key, rec LIMIT 1",
                       -1, &next, nullptr);
    sqlite3_prepare_v2(db, "SELECT NAME, CODE, COUNT, PRICE, DAY, OK FROM t1.ice_rows WHERE rowid = ?", -1, &load,
                       nullptr);
    sqlite3_prepare_v2(db, "UPDATE t1.ice_rows SET COUNT = ? WHERE rowid = ?", -1, &update, nullptr);
    lockFd = open((OrderedTable() + ".idt.lck").c_str(), O_RDWR);
  }
  ~PeerTable() {
    close(lockFd);
    sqlite3_finalize(next);
    sqlite3_finalize(load);
    sqlite3_finalize(update);
    sqlite3_close(db);
  }
  // The next key after (key, rec), or false at the end.
  bool Next(std::string& key, sqlite3_int64& rec) {
    // Bound as a blob because SQLite sorts any text before any blob, so a text bound would not
    // compare with blob keys by content. SQLITE_TRANSIENT copies the bytes, since key is
    // overwritten below while the binding remains.
    sqlite3_bind_blob(next, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(next, 2, rec);
    const bool found = sqlite3_step(next) == SQLITE_ROW;
    if (found) {
      // The column pointer is valid only until the statement is stepped or reset, so the key is
      // copied before the reset.
      key.assign(static_cast<const char*>(sqlite3_column_blob(next, 0)), sqlite3_column_bytes(next, 0));
      rec = sqlite3_column_int64(next, 1);
    }
    sqlite3_reset(next);
    return found;
  }
  // Reads every field of a record.
  std::size_t Load(sqlite3_int64 rec) {
    sqlite3_bind_int64(load, 1, rec);
    // Stays 0 when the record does not exist, which SqliteSeeks takes as a miss. Asking for the
    // byte length of a number makes SQLite convert it to text, so numeric columns cost a
    // conversion here as well.
    std::size_t bytes = 0;
    if (sqlite3_step(load) == SQLITE_ROW)
      for (int i = 0; i < 6; ++i) bytes += static_cast<std::size_t>(sqlite3_column_bytes(load, i));
    sqlite3_reset(load);
    return bytes;
  }
  bool Lock(sqlite3_int64 rec, short type) {
    // Locks the single byte at offset rec, so different records do not block each other.
    // F_OFD_SETLK does not wait: it fails at once if another open file holds the byte. It also
    // requires l_pid to be 0, which the zero initialisation provides.
    struct flock f = {};
    f.l_type = type;
    f.l_whence = SEEK_SET;
    f.l_start = rec;
    f.l_len = 1;
    return fcntl(lockFd, F_OFD_SETLK, &f) == 0;
  }
  sqlite3* db = nullptr;
  sqlite3_stmt *next = nullptr, *load = nullptr, *update = nullptr;
  int lockFd = -1;
};

void EngineScan(benchmark::State& state) {
  EngineTable e;
  char buffer[64];
  for (auto _ : state) {
    std::size_t bytes = 0;
    qz::UNSIGNED16 eof = 0;
    for (qz::IsamGotoTop(e.index); qz::IsamAtEOF(e.index, &eof) == qz::ICE_SUCCESS && !eof; qz::IsamSkip(e.index, 1))
      for (qz::UNSIGNED32 f = 1; f <= 6; ++f) {
        // Goes in as the buffer's size and comes back as the field's length, so it must be set
        // again before each call.
        qz::UNSIGNED32 length = sizeof buffer;
        qz::IsamGetField(e.table, f, buffer, &length);
        bytes += length;
      }
    benchmark::DoNotOptimize(bytes);
  }
}

void SqliteScan(benchmark::State& state) {
  PeerTable p;
  for (auto _ : state) {
    std::size_t bytes = 0;
    std::string key;
    // An empty key with the smallest rec lies below any stored pair, so the first Next returns the
    // first entry of the order.
    sqlite3_int64 rec = INT64_MIN;
    while (p.Next(key, rec)) bytes += p.Load(rec);
    benchmark::DoNotOptimize(bytes);
  }
}

void EngineSeeks(benchmark::State& state) {
  EngineTable e;
  for (auto _ : state) {
    int found = 0;
    for (int i = 0; i < kRows; ++i) {
      // 13 shares no factor with 100,000 either, so the loop looks for each key exactly once, in
      // an order different from that of the appends.
      const std::string key = KeyName(i * 13);
      qz::UNSIGNED16 hit = 0;
      qz::IsamSeek(e.index, key.c_str(), static_cast<qz::UNSIGNED16>(key.size()), 2, 1, &hit);
      found += hit;
    }
    if (found != kRows) state.SkipWithError("a key was not found");
  }
}

void SqliteSeeks(benchmark::State& state) {
  PeerTable p;
  for (auto _ : state) {
    int found = 0;
    for (int i = 0; i < kRows; ++i) {
      std::string key = KeyName(i * 13);
      const std::string wanted = key;
      // With the smallest rec, the "greater than" search stops at the first entry whose key is
      // equal to or above the wanted one. Comparing just the leading bytes accepts a stored key
      // that is longer than the search text.
      sqlite3_int64 rec = INT64_MIN;
      if (p.Next(key, rec) && key.compare(0, wanted.size(), wanted) == 0 && p.Load(rec)) ++found;
    }
    if (found != kRows) state.SkipWithError("a key was not found");
  }
}

void EngineUpdates(benchmark::State& state, bool locked) {
  EngineTable e(locked ? 0u : qz::UNSIGNED32(qz::ICE_EXCLUSIVE));
  for (auto _ : state) {
    qz::IsamBeginTransaction(e.conn);
    for (int i = 0; i < kUpdates; ++i) {
      // Record numbers start at 1 and step by 7: 1, 8, 15, up to 69,994 for i = 9,999. The modulo
      // does not wrap at this count, so no record is updated twice in one pass.
      const qz::UNSIGNED32 recno = static_cast<qz::UNSIGNED32>(i * 7 % kRows + 1);
      qz::IsamGotoRecord(e.table, recno);
      if (locked) qz::IsamLockRecord(e.table, recno);
      qz::IsamSetField(e.table, 3, "13", 2);
      qz::IsamWriteRecord(e.table);
      if (locked) qz::IsamUnlockRecord(e.table, recno);
    }
    qz::IsamCommitTransaction(e.conn);
  }
}

void SqliteUpdates(benchmark::State& state, bool locked) {
  PeerTable p;
  for (auto _ : state) {
    sqlite3_exec(p.db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kUpdates; ++i) {
      const sqlite3_int64 recno = i * 7 % kRows + 1;
      // Reads the record first, as the counterpart of the engine's move to it.
      p.Load(recno);
      if (locked) p.Lock(recno, F_WRLCK);
      sqlite3_bind_int(p.update, 1, 13);
      sqlite3_bind_int64(p.update, 2, recno);
      sqlite3_step(p.update);
      sqlite3_reset(p.update);
      if (locked) p.Lock(recno, F_UNLCK);
    }
    sqlite3_exec(p.db, "COMMIT", nullptr, nullptr, nullptr);
  }
}

// A fixed count keeps the library from repeating these long runs while it looks for a suitable
// number of iterations.
BENCHMARK(EngineAppends)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(SqliteAppends, engine_statements, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(SqliteAppends, plain_insert, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EngineScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SqliteScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EngineSeeks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SqliteSeeks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(EngineUpdates, locked, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(SqliteUpdates, locked, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(EngineUpdates, unlocked, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(SqliteUpdates, unlocked, false)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The part after a slash is the case name given to BENCHMARK_CAPTURE. The second pair has SQLite
// on both sides and shows what the engine's statement sequence costs against a plain INSERT.
QZ_BENCH_SIDE_BY_SIDE_MAIN({"EngineAppends", "SqliteAppends/engine_statements", "", true},
                           {"SqliteAppends/plain_insert", "SqliteAppends/engine_statements", ""},
                           {"EngineScan", "SqliteScan", "", true}, {"EngineSeeks", "SqliteSeeks", "", true},
                           {"EngineUpdates/locked", "SqliteUpdates/locked", "", true},
                           {"EngineUpdates/unlocked", "SqliteUpdates/unlocked", "", true})
