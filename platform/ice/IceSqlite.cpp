/*
 * Opens database files and runs plain or prepared SQL on them, passing the SQLite errors it checks
 * to SqlFail, which does not return. OpenSqlite hands the connection to a unique_ptr whose deleter
 * closes it. SqlStatement compiles its text when constructed and finalizes it when destroyed. In
 * between, callers bind values, read columns while Step answers true, and call Reset before
 * running the statement again.
 */
#include "platform/ice/IceSqlite.h"

#include "platform/ice/IceErrors.h"
#include "platform/rtl/Cp1252.h"

#include <sqlite3.h>
#include <unistd.h>

namespace qz {

namespace {

// Another process holds the file: wait in short steps (SQLite's own handler backs off to 100 ms sleeps,
// which starve a writer among several), at most 10 seconds.
int WaitForFile(void*, int tries) {
  constexpr int kStepMicros = 200;
  // 10,000,000 / 200 gives 50,000 tries. After them the 0 makes SQLite give up with SQLITE_BUSY,
  // which SqlFail reports as ICE_TABLE_IN_USE.
  constexpr int kMaxTries = 10'000'000 / kStepMicros;
  if (tries >= kMaxTries) return 0;
  usleep(kStepMicros);
  return 1;
}

}  // namespace

void SqliteCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

void SqlFail(sqlite3* db, int rc) {
  const AnsiString text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  // The low byte is the primary code, so an extended one such as 266 (SQLITE_IOERR_READ) falls
  // under 10, SQLITE_IOERR. The cases have no break and rely on IceFail not returning.
  switch (rc & 0xFF) {
    case SQLITE_CANTOPEN: IceFail(ICE_FILE_NOT_FOUND, text);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: IceFail(ICE_NOT_A_TABLE, text);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: IceFail(ICE_TABLE_IN_USE, text);
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_PERM: IceFail(ICE_WRITE_FAILED, text);
    case SQLITE_NOMEM: throw std::bad_alloc();
    default: IceFail(ICE_SQL_ERROR, text);
  }
}

SqliteDb OpenSqlite(std::string_view path, bool create) {
  sqlite3* raw = nullptr;
  // NOMUTEX leaves the connection without a lock of its own, so two threads must not use it at
  // once.
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(AnsiToUtf8(path).c_str(), &raw, flags, nullptr);
  // SQLite usually gives a handle even when opening fails. Owning it before the check closes it on
  // that path too.
  SqliteDb db(raw);
  if (rc != SQLITE_OK) SqlFail(nullptr, rc);
  sqlite3_extended_result_codes(raw, 0);
  sqlite3_busy_handler(raw, WaitForFile, nullptr);
  return db;
}

void SqlExec(sqlite3* db, std::string_view sql) {
  // sqlite3_exec needs a terminating zero, which a string_view need not have, hence the copy.
  const int rc = sqlite3_exec(db, AnsiString(sql).c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) SqlFail(db, rc);
}

AnsiString QuoteIdent(std::string_view name) {
  AnsiString r = "\"";
  for (char c : name) {
    // a"b becomes "a""b".
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

SqlStatement::SqlStatement(sqlite3* db, std::string_view sql) : db_(db) {
  // Without a tail pointer only the first statement in the text is compiled. On an error stmt_
  // stays null, so nothing is left to finalize.
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) SqlFail(db, rc);
}

SqlStatement::~SqlStatement() { sqlite3_finalize(stmt_); }

void SqlStatement::Bind(int index, const IceValue& value, bool asBlob) {
  int rc = SQLITE_OK;
  // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so the value may go
  // away before Step.
  if (auto* i = std::get_if<Int64>(&value))
    rc = sqlite3_bind_int64(stmt_, index, *i);
  else if (auto* d = std::get_if<double>(&value))
    rc = sqlite3_bind_double(stmt_, index, *d);
  else if (auto* s = std::get_if<std::string>(&value))
    rc = asBlob ? sqlite3_bind_blob64(stmt_, index, s->data(), s->size(), SQLITE_TRANSIENT)
                : sqlite3_bind_text64(stmt_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  else
    rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) SqlFail(db_, rc);
}

bool SqlStatement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3_reset(stmt_);
  SqlFail(db_, rc);
}

void SqlStatement::Reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the bound values; clearing them makes unbound parameters null in the next
  // run.
  sqlite3_clear_bindings(stmt_);
}

IceValue SqliteColumn(sqlite3_stmt* stmt, int index) {
  switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER: return Int64(sqlite3_column_int64(stmt, index));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, index);
    case SQLITE_NULL: return {};
    default: {
      // Fetch the pointer before the length, since the fetch may convert the value. A zero-length
      // blob gives a null pointer, hence the "".
      const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, index));
      return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)));
    }
  }
}

IceValue SqlStatement::Column(int index) const { return SqliteColumn(stmt_, index); }

// A null column reads as 0 here; ColumnIsNull tells the two apart.
Int64 SqlStatement::ColumnInt(int index) const { return sqlite3_column_int64(stmt_, index); }

bool SqlStatement::ColumnIsNull(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

}  // namespace qz
