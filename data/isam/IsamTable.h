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
  // The last auto-increment value the engine gave.
  UNSIGNED32 LastAutoIncValue();
  void LookupDefaultIndex() override;
  void GetDetailLinkFields(TList* masterFields, TList* detailFields) override;

 protected:
  ICEHANDLE OpenCursorHandle() override;
  AnsiString DefaultIndexName() const override { return defaultIndex_; }

 private:
  ICEHANDLE ConnectionHandle(AnsiString& name);
  AnsiString FieldText() const;
  void CreateOrder(ICEHANDLE table, UNSIGNED16 tableType, TIndexDef* def, bool dictionary);

  AnsiString defaultIndex_;
};

// Seeks the active index order of a table by a text key (soft: the next key when none begins with it);
// answers whether the key was found.
bool SeekTableByKey(TIsamTable* table, const AnsiString& key, bool soft);

}  // namespace qz
