// The abstract accessor of one ISAM table that the part-list table implements.
#pragma once

#include "data/isam/IsamTable.h"

namespace qz {

class TSimpleIsamTable : public TPersistent {
  QZ_CLASS(TSimpleIsamTable, TPersistent)

 public:
  TSimpleIsamTable() = default;
  // Makes the table's files in the folder unless the table exists; false when that fails.
  virtual bool CreateTable(const AnsiString& folder, TIsamServerTypes serverTypes) = 0;
  virtual TIsamTable* GetTable() = 0;
  // Opens the table in the connection's folder, with create set making it first when it is missing.
  virtual void OpenTable(TIsamConnection* connection, bool create) = 0;
  virtual AnsiString GetTableInfo() = 0;
  virtual void CloseTable() = 0;
};

}  // namespace qz
