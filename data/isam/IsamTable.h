// The ISAM table component: one table file, or a table of a data dictionary.
#pragma once

#include "data/isam/IsamDataSet.h"

namespace qz {

class TIsamTable : public TIsamDataSet {
  QZ_CLASS(TIsamTable, TIsamDataSet)

 public:
  explicit TIsamTable(TComponent* owner) : TIsamDataSet(owner) {}

  void SetTableName(const AnsiString& value);
  // DatabasePath + "\" + TableName, with the type's extension when the name has none.
  AnsiString TableFilePath();
  bool Exists();
  // Creates the table file from FieldDefs (or the persistent fields) with the orders of IndexDefs.
  void CreateTable();

 protected:
  ICEHANDLE OpenCursorHandle() override;

 private:
  ICEHANDLE ConnectionHandle(AnsiString& name);
  AnsiString FieldText() const;
  void CreateOrder(ICEHANDLE table, UNSIGNED16 tableType, TIndexDef* def, bool dictionary);
};

}  // namespace qz
