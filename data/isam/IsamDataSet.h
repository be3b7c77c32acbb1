// The common base of the ISAM datasets: one engine cursor behind the dataset framework, its record
// buffers, navigation, bookmarks, and the conversion between raw records and field values.
#pragma once

#include "data/isam/IsamConnection.h"
#include "platform/classes/Collections.h"
#include "platform/classes/StringLists.h"
#include "platform/db/DataLinks.h"
#include "platform/db/DataSet.h"

#include <functional>

#include <memory>
#include <vector>

namespace qz {

// One engine column.
class TACEFieldDef : public TCollectionItem {
  QZ_CLASS(TACEFieldDef, TCollectionItem)

 public:
  explicit TACEFieldDef(TCollection* collection) : TCollectionItem(collection) {}

  AnsiString Name;
  UNSIGNED16 FieldNumber = 0;
  UNSIGNED32 Offset = 0;
  UNSIGNED32 Length = 0;
  UNSIGNED16 AceType = 0;
  UNSIGNED16 Decimals = 0;
  bool Changed = false;
  UNSIGNED16 Permissions = 0;  // 2 update, 4 insert
  int BlobSlot = -1;           // the blob cache's place in a record buffer (types 5 to 8)
};

class TACEFieldDefs : public TCollection {
  QZ_CLASS(TACEFieldDefs, TCollection)

 public:
  TACEFieldDefs() : TCollection(TACEFieldDef::StaticClass()) {}
  TACEFieldDef* Items(int index) const { return static_cast<TACEFieldDef*>(TCollection::Items(index)); }
  TACEFieldDef* AddDef() { return static_cast<TACEFieldDef*>(TCollection::Add()); }
  // By name ignoring case, -1 when absent.
  int IndexOf(std::string_view name) const;
};

// The field type of an engine column; raises for a type it does not know.
TFieldType IsamFieldType(UNSIGNED16 aceType, UNSIGNED32 length, UNSIGNED16 decimals);

// Whether a column of the raw record holds no value, by the table family's conventions.
bool IsamColumnEmpty(const TACEFieldDef& def, const Byte* raw, bool idt);

// The column's value in the framework's native form; false when there is none (an empty column, or a
// numeric text that does not convert).
bool IsamReadColumn(const TACEFieldDef& def, const Byte* raw, TFieldType fieldType, void* value);

// Writes a value in the framework's native form (nullptr: empty) into the raw record; raises for a
// number the column cannot hold.
void IsamWriteColumn(const TACEFieldDef& def, Byte* raw, TFieldType fieldType, const void* value, bool idt);

// A filter text prepared for the engine: a text literal ending in "*" loses it and turns exact matching
// off (a prefix test); a literal of only "*" and the text inside CONTAINS( ) stay as they are.
AnsiString IsamFilterText(std::string_view filter, bool& exact);

class TIsamBlobCache;
class TIsamDataSet;

// The extra index files of a dataset, opened while it is active.
class TIsamIndexFiles : public TStringList {
  QZ_CLASS(TIsamIndexFiles, TStringList)

 public:
  explicit TIsamIndexFiles(TIsamDataSet* dataSet);
  int AddObject(const AnsiString& s, TObject* object) override;
  void Insert(int index, const AnsiString& s) override;
  void Delete(int index) override;
  void Clear() override;
  void OpenFile(const AnsiString& name);
  void CloseFile(const AnsiString& name);

 private:

  TIsamDataSet* dataSet_;
};

enum TIsamCharType { ANSI, OEM };
QZ_ENUM_INFO(TIsamCharType, "ANSI", "OEM")
enum TIsamLockType { Proprietary, Compatible };
QZ_ENUM_INFO(TIsamLockType, "Proprietary", "Compatible")
enum TIsamRecordLockingMode { lmPessimistic, lmOptimistic };
QZ_ENUM_INFO(TIsamRecordLockingMode, "lmPessimistic", "lmOptimistic")
enum TIsamAOFType { atDynamic, atKeySet, atFixed };
QZ_ENUM_INFO(TIsamAOFType, "atDynamic", "atKeySet", "atFixed")
enum TIsamFilterOptions { IGNORE_WHEN_COUNTING, RESPECT_WHEN_COUNTING };
QZ_ENUM_INFO(TIsamFilterOptions, "IGNORE_WHEN_COUNTING", "RESPECT_WHEN_COUNTING")
enum TIsamScopeOptions { IGNORE_SCOPES_WHEN_COUNTING, RESPECT_SCOPES_WHEN_COUNTING };
QZ_ENUM_INFO(TIsamScopeOptions, "IGNORE_SCOPES_WHEN_COUNTING", "RESPECT_SCOPES_WHEN_COUNTING")
enum TIsamRecordCache { rcNone, rcStandard, rcAggressive };
QZ_ENUM_INFO(TIsamRecordCache, "rcNone", "rcStandard", "rcAggressive")
enum TIsamSequencedLevel { slStandard, slExact };
QZ_ENUM_INFO(TIsamSequencedLevel, "slStandard", "slExact")

class TIsamTableOptions : public TPersistent {
  QZ_CLASS(TIsamTableOptions, TPersistent)

 public:
  explicit TIsamTableOptions(TIsamDataSet* dataSet) : dataSet_(dataSet) {}
  static void Publish(TPublisher<TIsamTableOptions>& p);

  // These three are refused while the dataset is open.
  TIsamLockType IsamLockType() const { return lockType_; }
  void SetIsamLockType(TIsamLockType value);
  TIsamCharType IsamCharType() const { return charType_; }
  void SetIsamCharType(TIsamCharType value);
  bool IsamRightsCheck() const { return rightsCheck_; }
  void SetIsamRightsCheck(bool value);
  // Handed to an open cursor at once.
  TIsamRecordCache IsamRecordCache() const { return recordCache_; }
  void SetIsamRecordCache(TIsamRecordCache value);
  // A change on an open, filtered dataset sets the filter again and goes to the first record.
  bool IsamOptimizedFilters() const { return optimizedFilters_; }
  void SetIsamOptimizedFilters(bool value);

  TIsamFilterOptions IsamFilterOptions = IGNORE_WHEN_COUNTING;
  TIsamScopeOptions IsamScopeOptions = IGNORE_SCOPES_WHEN_COUNTING;
  bool IsamFreshRecordCount = false;
  bool IsamAOFResolveImmediate = false;
  TIsamAOFType IsamAOFType = atDynamic;
  bool IsamAutoKeyFieldCount = false;
  UNSIGNED32 IsamIndexPageSize = 0;
  bool IsamCalcFieldsBeforeFilter = false;
  TIsamRecordLockingMode IsamRecordLockingMode = lmPessimistic;

 private:
  friend class TIsamDataSet;
  void CheckInactive() const;

  TIsamDataSet* dataSet_;
  TIsamLockType lockType_ = Proprietary;
  TIsamCharType charType_ = ANSI;
  bool rightsCheck_ = true;
  TIsamRecordCache recordCache_ = rcStandard;
  bool optimizedFilters_ = true;
};

class TIsamDataSet : public TDataSet, public TIsamConnectionClient, public TIsamErrorSource {
  QZ_CLASS(TIsamDataSet, TDataSet)

 public:
  explicit TIsamDataSet(TComponent* owner);
  ~TIsamDataSet() override;
  static void Publish(TPublisher<TIsamDataSet>& p);

  AnsiString DatabaseName() const override { return databaseName_; }
  void SetDatabaseName(const AnsiString& value) override;
  TIsamConnection* IsamConnection() const override { return connection_; }
  void SetIsamConnection(TIsamConnection* value);
  // The folder of the data (see DatabaseName and IsamConnection).
  AnsiString DatabasePath();
  TIsamTableTypes TableType() const { return tableType_; }
  void SetTableType(TIsamTableTypes value) override;
  const AnsiString& TableName() const { return tableName_; }
  TIsamTableOptions& IsamTableOptions() { return options_; }
  ICEHANDLE CursorHandle() const { return cursor_; }
  const TACEFieldDefs& ACEFieldDefs() const { return aceDefs_; }

  // Both only while closed.
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool Sequenced = false;
  TIsamSequencedLevel SequencedLevel = slStandard;
  bool IsSequenced() const override { return Sequenced; }
  // Kept in the form description only.
  AnsiString InfoExpression;
  AnsiString InfoStructure;
  // Whether the form description keeps Active.
  bool StoreActive = true;
  // "7.1 (ICE major.minor[letter])" as the engine reports its version.
  AnsiString Version() const;
  // Not supported: these raise.
  TUpdateStatus UpdateStatus() const override;
  virtual int BatchMove(TDataSet* source, int mode);
  virtual void RenameTable(const AnsiString& newName);

  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  void InitFieldDefs() override;
  TStream* CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  TIndexDefs* IndexDefs() const { return indexDefs_.get(); }
  void SetIndexDefs(TIndexDefs* value) { indexDefs_->Assign(value); }

  // Indexes, scopes, ranges, filters and searching.
  const AnsiString& IndexName() const { return indexName_; }
  void SetIndexName(const AnsiString& value);
  const AnsiString& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const AnsiString& value);
  TIsamIndexFiles* IndexFiles() const { return indexFiles_.get(); }
  // The engine's index order the dataset walks (the cursor when no index is chosen).
  ICEHANDLE IndexHandle() const { return indexHandle_ != kNoHandle ? indexHandle_ : cursor_; }
  void CursorPositionChanged() { CursorPosChanged(); }
  void AddIndex(const AnsiString& name, const AnsiString& fields, TIndexOptions options);
  bool Scoped() const { return scoped_; }
  void SetScoped(bool value);
  const AnsiString& ScopeBegin() const { return scopeBegin_; }
  void SetScopeBegin(const AnsiString& value);
  const AnsiString& ScopeEnd() const { return scopeEnd_; }
  void SetScopeEnd(const AnsiString& value);
  TDataSource* MasterSource() const;
  void SetMasterSource(TDataSource* value);
  const AnsiString& MasterFields() const;
  void SetMasterFields(const AnsiString& value);
  TDataSource* GetDataSource() const override { return MasterSource(); }
  bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) override;
  Variant Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields) override;
  bool GetIsIndexField(const TField* field) const override;
  bool FindRecord(bool restart, bool goForward) override;
  bool BookmarkValid(TBookmark bookmark) override;
  int CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2) override;
  void Post() override;
  void Cancel() override;

  // TIsamConnectionClient
  TComponent* ClientComponent() override { return this; }
  void CloseDataSet() override { Close(); }
  void CancelDataSet() override { Cancel(); }
  void ConnectionLost() override {}
  void ConnectionFreed() override { connection_ = nullptr; }

  // TIsamErrorSource
  AnsiString ErrorDatabaseName() const override { return databaseName_; }
  AnsiString ErrorDatabasePath() const override { return databasePath_; }
  AnsiString ErrorTableName() const override { return tableName_; }

 protected:
  virtual ICEHANDLE OpenCursorHandle() = 0;
  UNSIGNED16 EngineTableType() const { return engineType_; }
  // Sets the table type and the engine type that follows it, without the alias checks.
  void AdoptTableType(TIsamTableTypes value);
  void SetTableNameValue(const AnsiString& value) { tableName_ = value; }
  void CheckInactive() const override;

  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  int GetRecordSize() const override { return static_cast<int>(recordLength_); }
  void InternalInitRecord(TRecordBuffer buffer) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  void InternalGotoBookmark(void* bookmark) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursor_ != kNoHandle; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalDelete() override;
  void InternalRefresh() override;
  void InternalEdit() override;
  void UpdateIndexDefs() override;
  void SetFilteredValue(bool value) override;
  void SetFilterText(const AnsiString& value) override;
  void DoAfterOpen() override;
  virtual void ApplyFilter();
  virtual void ApplyScope();
  // The number of the cursor's record: physical, or with Sequenced its place in the index order.
  virtual std::int32_t CurrentRecordNumber();
  // The record's place in the order by SequencedLevel.
  std::int32_t SequencedNumber(ICEHANDLE order);
  virtual void ClearFilter();
  virtual void ClearScope();
  // The dictionary's default index name (kind 3); empty here.
  virtual AnsiString DefaultIndexName() const { return {}; }
  void SetIndexKind(Byte kind) { indexKind_ = kind; }
  void SetIndexNameValue(const AnsiString& value) { indexName_ = value; }
  TMasterDataLink* MasterLink() const { return masterLink_.get(); }
  void InternalInsert() override;
  void InternalPost() override;
  void InternalCancel() override;
  void DoOnNewRecord() override;
  int GetRecNo() override;
  void SetRecNoValue(int value) override;
  int GetRecordCount() override;
  bool GetCanModify() const override { return canModify_ && !readOnly_; }
  void SetReadOnlyValue(bool value) { readOnly_ = value; }
  void SetCharTypeValue(TIsamCharType value) { options_.charType_ = value; }
  // The engine's last error set to 5054 with the text, raised through the error check.
  [[noreturn]] void RefusePermission(const AnsiString& text);

  static constexpr ICEHANDLE kNoHandle = static_cast<ICEHANDLE>(-1);

 private:
  void Check(UNSIGNED32 result) { CheckAceResult(this, result); }
  bool ActiveStored() const { return StoreActive; }
  void ReadFieldDefs(ICEHANDLE cursor);
  bool RefersToConnection() const;
  // The type an alias (as DatabaseName) or the connection's alias code binds the dataset to.
  bool BoundTableType(TIsamTableTypes& type) const;
  TRecordBuffer StateBuffer() const;
  bool Accepted(TRecordBuffer buffer);
  bool FilterAccepts();
  void ReadIndexPageSize();
  std::int32_t RecordNumber(TRecordBuffer buffer) const;
  Byte& BookmarkFlagByte(TRecordBuffer buffer) const;
  Byte* Bookmark(TRecordBuffer buffer) const { return buffer + bookmarkOffset_; }
  UNSIGNED32 BookmarkRecno(TRecordBuffer buffer) const;
  TIsamBlobCache* BlobCache(TRecordBuffer buffer, const TACEFieldDef& def) const;
  void ResetBlobCaches(TRecordBuffer buffer) const;
  void ReadOemTexts(TRecordBuffer buffer);
  bool Pessimistic() const;
  bool Optimistic() const;
  void SetDefaults(TRecordBuffer buffer);
  void WriteRecord(TRecordBuffer buffer);
  void WriteColumns(TRecordBuffer buffer);
  void StoreBlobs(TRecordBuffer buffer);
  void SetDataField(TField* field, const TACEFieldDef& def, const void* buffer);
  void ReadIndexDefs(ICEHANDLE cursor);
  void SwitchToIndex();
  void ChangeIndex(const std::function<void()>& change);
  struct KeyBuffer {
    bool used = false;
    bool exclusive = false;
    int fieldCount = 0;
    std::vector<Byte> record;
    std::vector<UNSIGNED16> lengths;  // per column, 0xFFFF: not given
    bool operator==(const KeyBuffer& o) const {
      return used == o.used && exclusive == o.exclusive && fieldCount == o.fieldCount && record == o.record;
    }
  };
  enum { kLookupKey, kRangeStart, kRangeEnd, kCurRangeStart, kCurRangeEnd, kSavedKey, kKeyBuffers };
  void ResetKey(KeyBuffer& key);
  AnsiString BuildKey(const KeyBuffer& key);
  void ApplyRange();
  void CancelRange();
  void SetLinkRange();
  void MasterChanged(TObject* sender);
  void MasterDisabled(TObject* sender);
  void EndKeyEditing(bool keep);
  std::vector<AnsiString> Segments(ICEHANDLE index) const;
  bool HasScope(ICEHANDLE index) const;
  bool IndexRestricted(ICEHANDLE index) const;
  bool SearchRecord(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options);
  bool SeekByIndex(ICEHANDLE index, const std::vector<TField*>& fields, const AnsiString& lastSegment, bool partial);
  bool SearchByExpression(const std::vector<TField*>& fields, TLocateOptions options);

  void OptimizedFiltersChanged(bool value);

  friend class TIsamBlobStream;
  friend class TIsamTableOptions;
  friend class TIsamIndexFiles;

  TACEFieldDefs aceDefs_;
  TIsamTableOptions options_{this};
  bool exclusive_ = false;
  bool readOnly_ = false;
  ICEHANDLE cursor_ = kNoHandle;
  UNSIGNED32 recordLength_ = 0;
  UNSIGNED32 infoOffset_ = 0;
  UNSIGNED32 bookmarkOffset_ = 0;
  UNSIGNED32 bufferSize_ = 0;
  UNSIGNED32 blobOffset_ = 0;
  int blobCount_ = 0;
  UNSIGNED32 tableOptions_ = 0;
  bool canModify_ = false;
  std::vector<Byte> editCopy_;
  UNSIGNED32 crc_ = 0;
  std::unique_ptr<TIndexDefs> indexDefs_;
  ICEHANDLE indexHandle_ = kNoHandle;
  Byte indexKind_ = 0;
  AnsiString indexName_;
  AnsiString indexFieldNames_;
  std::unique_ptr<TIsamIndexFiles> indexFiles_;
  bool scoped_ = false;
  AnsiString scopeBegin_;
  AnsiString scopeEnd_;
  std::unique_ptr<TMasterDataLink> masterLink_;
  std::vector<KeyBuffer> keys_;
  KeyBuffer* currentKey_ = nullptr;
  bool idt_ = true;
  AnsiString databaseName_;
  AnsiString aliasPath_;
  AnsiString databasePath_;
  AnsiString tableName_;
  TIsamTableTypes tableType_ = ttIsamIDT;
  UNSIGNED16 engineType_ = ICE_IDT;
  TIsamConnection* connection_ = nullptr;
};

}  // namespace qz
