// SQL statements: SQLite's dialect over the table files a statement names, attached on demand. A result
// set becomes a static cursor: a read-only table file of its own.
#pragma once

#include "platform/ice/IceEngine.h"

#include <map>
#include <string_view>

struct sqlite3_stmt;

namespace qz {

class IceStatement : public IceObject {
 public:
  IceStatement(ICEHANDLE connectionHandle, IceConnection& connection);
  ~IceStatement() override;
  IceStatement(const IceStatement&) = delete;
  IceStatement& operator=(const IceStatement&) = delete;

  ICEHANDLE ConnectionHandle() const { return connectionHandle_; }
  // The type of the tables a statement names without extension.
  UNSIGNED16 TableType = ICE_IDT;
  // The handles of the cursors the statement gave.
  std::vector<ICEHANDLE> Cursors;

  void Prepare(std::string_view sql);
  // Parameters count from 1; by name with or without the leading ":".
  std::size_t ParamIndex(const char* name, UNSIGNED32 number) const;
  void SetParam(std::size_t index, const IceValue& value, bool binary);
  // Runs the prepared statement; answers the file of the static cursor of a result set, else empty.
  AnsiString Execute();
  // Rows the last statement changed; fails (5117) after a query.
  Int64 AffectedRows() const;

 private:
  void Finish();
  [[noreturn]] void Fail(int rc) const;
  AnsiString Rewrite(std::string_view sql);
  // The one procedure SQLite lacks: sp_ModifyTableProperty(table, property, value, option, fail table),
  // which sets a table property in the dictionary.
  void ModifyTableProperty() const;
  AnsiString WriteCursor();
  // Runs a statement that changes rows and brings the orders of the changed records up to date.
  void Change();
  // Keys of the orders of the records a statement changed, by schema.
  void RefreshKeys(const std::map<AnsiString, std::vector<Int64>>& changed);

  ICEHANDLE connectionHandle_;
  IceConnection& connection_;
  sqlite3_stmt* stmt_ = nullptr;
  std::vector<AnsiString> attached_;
  std::vector<AnsiString> cursorFiles_;
  std::optional<Int64> changes_;
  std::optional<std::vector<std::optional<AnsiString>>> procedure_;  // its arguments when the statement calls it
};

}  // namespace qz
