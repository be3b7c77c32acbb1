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

 protected:
  ICEHANDLE OpenCursorHandle() override;

 private:
  ICEHANDLE ConnectionHandle(AnsiString& name);
};

}  // namespace qz
