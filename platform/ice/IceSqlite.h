// Thin owners of SQLite's connection and statement objects; SQLite failures become engine failures.
#pragma once

#include "platform/ice/IceRecord.h"

#include <memory>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace qz {

struct SqliteCloser {
  void operator()(sqlite3* db) const;
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;

// Opens (creating when asked) a database file; the path is Windows-1252.
SqliteDb OpenSqlite(std::string_view path, bool create);
// Runs statements without results; fails with the code for SQLite's error.
void SqlExec(sqlite3* db, std::string_view sql);
// Fails with the engine's code for the connection's last SQLite error.
[[noreturn]] void SqlFail(sqlite3* db, int rc);

// A result column's value: whole number, floating-point number, bytes (text and blobs) or empty.
IceValue SqliteColumn(sqlite3_stmt* stmt, int index);

// "name" with inner double quotes doubled.
AnsiString QuoteIdent(std::string_view name);

class SqlStatement {
 public:
  SqlStatement(sqlite3* db, std::string_view sql);
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  void Bind(int index, const IceValue& value, bool asBlob = false);
  bool Step();  // true while a row is there
  void Reset();
  IceValue Column(int index) const;
  Int64 ColumnInt(int index) const;
  bool ColumnIsNull(int index) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace qz
