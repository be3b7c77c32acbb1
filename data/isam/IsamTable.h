// The ISAM table component: one table file, or a table of a data dictionary.
#pragma once

#include "data/isam/IsamDataSet.h"

namespace qz {

enum TIndexCollationMismatchOptions { icmError, icmIgnore, icmReindex };
QZ_ENUM_INFO(TIndexCollationMismatchOptions, "icmError", "icmIgnore", "icmReindex")

class TIsamTable : public TIsamDataSet {
  QZ_CLASS(TIsamTable, TIsamDataSet)

 public:
  explicit TIsamTable(TComponent* owner) : TIsamDataSet(owner) {}
  static void Publish(TPublisher<TIsamTable>& p);

  void SetTableName(const AnsiString& value);
  TIndexCollationMismatchOptions IndexCollationMismatch() const { return collationMismatch_; }
  // Only while closed.
  void SetIndexCollationMismatch(TIndexCollationMismatchOptions value);
  // Given to an encrypted table when it opens.
  AnsiString EncryptionPassword;
  // Whether the form description keeps FieldDefs and IndexDefs.
  bool StoreDefs = false;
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
  bool DefsStored() const { return StoreDefs; }
  ICEHANDLE ConnectionHandle(AnsiString& name);
  void EnableEncryption(ICEHANDLE table);
  AnsiString FieldText() const;
  void CreateOrder(ICEHANDLE table, UNSIGNED16 tableType, TIndexDef* def, bool dictionary);

  AnsiString defaultIndex_;
  TIndexCollationMismatchOptions collationMismatch_ = icmError;
};

// Seeks the active index order of a table by a text key (soft: the next key when none begins with it);
// answers whether the key was found.
bool SeekTableByKey(TIsamTable* table, const AnsiString& key, bool soft);

}  // namespace qz
