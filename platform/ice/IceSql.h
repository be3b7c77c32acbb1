// SQL statements: SQLite's dialect over the table files a statement names, attached on demand. A result
// set becomes a static cursor: a read-only table file of its own.
#pragma once

#include "platform/ice/IceEngine.h"

#include <map>
#include <string_view>

struct sqlite3_stmt;

namespace qz {

// What a query gives: the file of a static cursor, or the table file and the records of a live one.
struct IceQueryResult {
  AnsiString File;
  std::optional<std::vector<Int64>> LiveRows;
};

class IceStatement : public IceObject {
 public:
  IceStatement(ICEHANDLE connectionHandle, IceConnection& connection);
  ~IceStatement() override;
  IceStatement(const IceStatement&) = delete;
  IceStatement& operator=(const IceStatement&) = delete;

  ICEHANDLE ConnectionHandle() const { return connectionHandle_; }
  // The type of the tables a statement names without extension.
  UNSIGNED16 TableType = ICE_IDT;
  // Live cursors are read-only when this is 1.
  UNSIGNED16 ReadOnly = 2;
  // The handles of the cursors the statement gave.
  std::vector<ICEHANDLE> Cursors;

  void Prepare(std::string_view sql);
  // Parameters count from 1; by name with or without the leading ":".
  std::size_t ParamIndex(const char* name, UNSIGNED32 number) const;
  void SetParam(std::size_t index, const IceValue& value, bool binary);
  // Runs the prepared statement; answers the cursor of a result set (no file for other statements).
  IceQueryResult Execute();
  // Rows the last statement changed; fails (5117) after a query.
  Int64 AffectedRows() const;
  // The auto-increment value an insert of this statement gave last (0 for none).
  Int64 LastAutoInc() const { return lastAutoInc_; }

 private:
  void Finish();
  [[noreturn]] void Fail(int rc) const;
  AnsiString Rewrite(std::string_view sql);
  // The statement that finds the records of a live cursor; empty when the query gives a static one.
  AnsiString RewriteLive(std::string_view sql);
  // The one procedure SQLite lacks: sp_ModifyTableProperty(table, property, value, option, fail table),
  // which sets a table property in the dictionary.
  void ModifyTableProperty() const;
  AnsiString WriteCursor();
  std::vector<Int64> LiveRows();
  // Runs a statement that changes rows and brings the orders of the changed records up to date.
  void Change();
  // A changed row: inserted, or updated or deleted (which another handle's record lock refuses).
  struct ChangedRow {
    Int64 Recno;
    bool Inserted;
  };
  // Keys of the orders of the records a statement changed, by schema.
  void RefreshKeys(const std::map<AnsiString, std::vector<ChangedRow>>& changed);

  ICEHANDLE connectionHandle_;
  IceConnection& connection_;
  sqlite3_stmt* stmt_ = nullptr;
  std::vector<AnsiString> attached_;
  std::vector<AnsiString> cursorFiles_;
  AnsiString liveFile_;  // the table of a live cursor
  std::optional<Int64> changes_;
  Int64 lastAutoInc_ = 0;
  std::optional<std::vector<std::optional<AnsiString>>> procedure_;  // its arguments when the statement calls it
};

}  // namespace qz
