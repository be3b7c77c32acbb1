// The in-memory table: a dataset of the platform's framework whose rows live in a record store,
// ordered by indexes and moved to and from streams by stream formats.
#pragma once

#include "data/memtable/UmtCommon.h"
#include "data/memtable/UmtIndex.h"
#include "platform/classes/Streams.h"
#include "platform/db/DataLinks.h"
#include "platform/db/DataSet.h"

#include <functional>
#include <memory>

namespace qz {

class TmtCustomStreamFormat;
class TmtBlobStream;
class TmtCustomDeltaHandler;

using TmtProgressEvent = TMethodEvent<void(TDataSet* DataSet, int Percentage, TmtProgressCode Code)>;
using TmtAcceptEvent = TMethodEvent<void(TDataSet* DataSet, bool& Accept)>;
using TmtFieldEvent = TMethodEvent<void(TDataSet* DataSet, int FieldNo, TField* Field)>;
using TmtSetupFieldEvent = TMethodEvent<void(TDataSet* DataSet, TField* Field, Byte& FieldFlags)>;
using TmtFieldPropertiesEvent = TMethodEvent<void(TDataSet* DataSet, TField* Field)>;
using TmtStorageEvent = TMethodEvent<void(TDataSet* DataSet, int StorageType, TStream* Stream)>;
using TmtCompareFieldsEvent =
    TMethodEvent<void(TDataSet* DataSet, TField* AFld, const void* KeyField, const void* AField, TFieldType FieldType,
                      TmtifoOptions Options, bool& FullCompare, int& Result)>;

// The master link of a detail table: in the master's edit state only changes of the link's fields are
// passed on, in its set-key state none.
class TmtMasterDataLink : public TMasterDataLink {
  QZ_CLASS(TmtMasterDataLink, TMasterDataLink)

 public:
  using TMasterDataLink::TMasterDataLink;

 protected:
  void RecordChanged(TField* field) override;
};

class TmtCustomMemTable : public TDataSet {
  QZ_CLASS(TmtCustomMemTable, TDataSet)

 public:
  explicit TmtCustomMemTable(TComponent* owner);
  ~TmtCustomMemTable() override;

  AnsiString Version() const { return "5.60"; }
  TmtCommon* Store() const { return store_; }

  // Indexes.
  TmtIndexes* Indexes() const { return indexes_.get(); }
  TmtIndex* CurrentIndex() const { return currentIndex_; }
  TIndexDefs* IndexDefs() const { return indexDefs_; }
  void SetIndexDefs(TIndexDefs* value);
  const AnsiString& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const AnsiString& value);
  const AnsiString& IndexName() const { return indexName_; }
  void SetIndexName(const AnsiString& value);
  void AddIndex(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                TmtUpdateStatusSet statuses = mtusDefault);
  void RemoveIndexDef(const AnsiString& name);
  void SwitchToIndex(TmtIndex* index);
  void UpdateIndexes();
  void DropIndexes();
  void RebuildIndexesFromDefs();
  const TmtFieldList& IndexFieldList() const { return indexFields_; }

  // Settings.
  bool EnableIndexes() const { return enableIndexes_; }
  void SetEnableIndexes(bool value) { enableIndexes_ = value; }
  bool AutoAddIndexes() const { return autoAddIndexes_; }
  void SetAutoAddIndexes(bool value) { autoAddIndexes_ = value; }
  bool AutoReposition() const { return autoReposition_; }
  void SetAutoReposition(bool value) { autoReposition_ = value; }
  bool RecalcOnIndex() const { return recalcOnIndex_; }
  void SetRecalcOnIndex(bool value) { recalcOnIndex_ = value; }
  bool RecalcOnFetch() const { return recalcOnFetch_; }
  void SetRecalcOnFetch(bool value) { recalcOnFetch_ = value; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  TmtPerformance Performance() const { return store_->Performance(); }
  void SetPerformance(TmtPerformance value) { store_->SetPerformance(value); }
  bool Standalone() const { return store_->Standalone(); }
  void SetStandalone(bool value);
  int AttachMaxCount() const { return store_->AttachMaxCount(); }
  void SetAttachMaxCount(int value) { store_->SetAttachMaxCount(value); }
  bool EnableVersioning() const { return store_->EnableVersioning(); }
  void SetEnableVersioning(bool value) { store_->SetEnableVersioning(value); }
  TmtVersioningMode VersioningMode() const { return store_->VersioningMode(); }
  void SetVersioningMode(TmtVersioningMode value) { store_->SetVersioningMode(value); }
  Integer LocaleID() const { return store_->LocaleID(); }
  void SetLocaleID(Integer value) { store_->SetLocaleID(value); }
  Integer LanguageID() const { return store_->LanguageID(); }
  void SetLanguageID(Integer value) { store_->SetLanguageID(value); }
  Integer SubLanguageID() const { return store_->SubLanguageID(); }
  void SetSubLanguageID(Integer value) { store_->SetSubLanguageID(value); }
  Integer SortID() const { return store_->SortID(); }
  void SetSortID(Integer value) { store_->SetSortID(value); }
  Int64 AutoIncMinValue() const { return store_->AutoIncMin(); }
  void SetAutoIncMinValue(Int64 value) { store_->SetAutoIncMin(value); }
  TmtProgressCodes ProgressFlags() const { return progressFlags_; }
  void SetProgressFlags(TmtProgressCodes value) { progressFlags_ = value; }
  int LoadLimit() const { return loadLimit_; }
  void SetLoadLimit(int value) { loadLimit_ = value; }
  bool LoadedCompletely() const { return loadedCompletely_; }
  void SetLoadedCompletely(bool value) { loadedCompletely_ = value; }
  int SaveLimit() const { return saveLimit_; }
  void SetSaveLimit(int value) { saveLimit_ = value; }
  bool SavedCompletely() const { return savedCompletely_; }
  void SetSavedCompletely(bool value) { savedCompletely_ = value; }
  TmtCustomStreamFormat* DefaultFormat() const { return defaultFormat_; }
  void SetDefaultFormat(TmtCustomStreamFormat* value);
  // Stored only; cleared when the format is freed.
  TmtCustomStreamFormat* CommaTextFormat() const { return commaTextFormat_; }
  void SetCommaTextFormat(TmtCustomStreamFormat* value);
  TmtCustomStreamFormat* AllDataFormat() const { return allDataFormat_; }
  void SetAllDataFormat(TmtCustomStreamFormat* value);
  // When false, a stored Active = true is ignored while the form is read.
  bool DesignActivation() const { return designActivation_; }
  void SetDesignActivation(bool value) { designActivation_ = value; }
  // Stored only; nothing sorts by them.
  const AnsiString& SortFields() const { return sortFields_; }
  void SetSortFields(const AnsiString& value) { sortFields_ = value; }
  TmtMemTableCompareOptions SortOptions() const { return sortOptions_; }
  void SetSortOptions(TmtMemTableCompareOptions value) { sortOptions_ = value; }
  // Take the store's lock and raise the updating flag, and the reverse.
  virtual void BeginStoreUpdate();
  virtual void EndStoreUpdate();
  bool StoreUpdating() const { return storeUpdating_; }

  // Copying between datasets (flags: mtcf*, mtmf*).
  void CopyStructure(TDataSet* source, Word flags);
  void DeleteFields() { DestroyFields(); }
  void CopyFieldProperties(TField* source, TField* target);
  void CopyAllFieldProperties(TDataSet* source, TDataSet* target);
  // A field of the source field's class with its settings, bound to this table; nil for unsupported types.
  TField* CloneField(TField* source);
  virtual int CopyRecords(TDataSet* source, TDataSet* target, bool ignoreErrors, int limit);
  virtual void FillFromDataSet(TDataSet* source, Word flags);
  virtual void WriteToDataSet(TDataSet* target, Word flags);
  virtual void MergeIntoDataSet(TDataSet* target, const AnsiString& keyFields, Word flags);
  int UpdateRecordsByKey(TDataSet* target, const AnsiString& keyFields, Word flags, int limit);
  int LoadedCount() const { return loadedCount_; }
  int SavedCount() const { return savedCount_; }

  // Persistence and form data.
  bool Persistent() const { return persistent_; }
  void SetPersistent(bool value) { persistent_ = value; }
  const AnsiString& PersistentFile() const { return persistentFile_; }
  void SetPersistentFile(const AnsiString& value) { persistentFile_ = value; }
  TmtCustomStreamFormat* PersistentFormat() const { return persistentFormat_; }
  void SetPersistentFormat(TmtCustomStreamFormat* value);
  bool PersistentBackup() const { return persistentBackup_; }
  void SetPersistentBackup(bool value) { persistentBackup_ = value; }
  const AnsiString& PersistentBackupExt() const { return persistentBackupExt_; }
  void SetPersistentBackupExt(const AnsiString& value) { persistentBackupExt_ = value; }
  bool StoreDataOnForm() const { return storeDataOnForm_; }
  void SetStoreDataOnForm(bool value) { storeDataOnForm_ = value; }
  TmtCustomStreamFormat* FormFormat() const { return formFormat_; }
  void SetFormFormat(TmtCustomStreamFormat* value);
  void SavePersistent();
  void LoadPersistent();
  // After every open and load the fields become components of the table's owner, named table name
  // + field name (off unless set in code).
  bool AutoMoveFields() const { return autoMoveFields_; }
  void SetAutoMoveFields(bool value) { autoMoveFields_ = value; }
  void MoveFieldsToOwner();
  void DefineProperties(TFiler* filer) override;

  // Attached tables, versions, transactions.
  TmtCustomMemTable* AttachedTo() const { return attachedTo_; }
  void SetAttachedTo(TmtCustomMemTable* value);
  bool AttachedAutoRefresh() const { return attachedAutoRefresh_; }
  void SetAttachedAutoRefresh(bool value) { attachedAutoRefresh_ = value; }
  virtual void BeginTransaction();
  virtual void CommitTransaction();
  virtual void RollbackTransaction();
  Integer TransactionLevel() const { return store_->TransactionLevel(); }
  // Moves to the row that another table on the same store has as its current row.
  void GotoCurrentOf(TDataSet* dataSet);
  TmtCustomDeltaHandler* DeltaHandler() const { return deltaHandler_; }
  void SetDeltaHandler(TmtCustomDeltaHandler* value);
  // The store is being freed under this attached table: it gets a store of its own.
  void StoreReleased();

  // Master/detail and range.
  TDataSource* MasterSource() const { return masterLink_->DataSource(); }
  void SetMasterSource(TDataSource* value);
  const AnsiString& MasterFields() const { return masterLink_->FieldNames(); }
  void SetMasterFields(const AnsiString& value);
  const AnsiString& DetailFields() const { return detailFields_; }
  void SetDetailFields(const AnsiString& value);
  TmtMasterDataLink* MasterLink() const { return masterLink_.get(); }
  TDataSource* GetDataSource() const override { return MasterSource(); }
  // Switched off while a save that ignores master/detail runs.
  bool MasterDetailActive() const { return masterDetailActive_; }
  void SetMasterDetailActive(bool value);
  // Shows only rows between the start and end values over the current index's fields.
  void SetRange(const Variant& startValues, const Variant& endValues);
  void CancelRange();
  bool RangeActive() const { return rangeActive_; }
  void SetRangeActive(bool value);
  bool RangeIgnoreNullKeyValues() const { return rangeIgnoreNullKeyValues_; }
  void SetRangeIgnoreNullKeyValues(bool value) { rangeIgnoreNullKeyValues_ = value; }

  // Rows.
  void ClearAllRows();
  void EmptyTable() { ClearAllRows(); }
  int FindRowPosition(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options);
  void SetKeyRecordFields(TmtRecord* record, const TmtFieldList& fields, const Variant& values);
  void SetRecordFieldValue(TmtRecord* record, TField* field, const Variant& value);

  // Streams (through DefaultFormat, or the given format).
  void SaveToStream(TStream* stream) { SaveToStream(stream, defaultFormat_); }
  void SaveToStream(TStream* stream, TmtCustomStreamFormat* format);
  void LoadFromStream(TStream* stream) { LoadFromStream(stream, defaultFormat_); }
  void LoadFromStream(TStream* stream, TmtCustomStreamFormat* format);
  void SaveToFile(const AnsiString& fileName, TmtCustomStreamFormat* format);
  void LoadFromFile(const AnsiString& fileName, TmtCustomStreamFormat* format);
  virtual void SaveViaFormat(TStream* stream, TmtCustomStreamFormat* format);
  virtual void LoadViaFormat(TStream* stream, TmtCustomStreamFormat* format);

  // Framework operations.
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  TStream* CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  void CloseBlob(TField* field) override;
  bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) override;
  Variant Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields) override;
  bool BookmarkValid(TBookmark bookmark) override;
  int CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2) override;
  bool IsSequenced() const override { return !Filtered(); }
  TUpdateStatus UpdateStatus() const override;
  bool FindRecord(bool restart, bool goForward) override;
  bool GetIsIndexField(const TField* field) const override { return indexFields_.IndexOf(field) >= 0; }

  // Used by the indexes and the stream formats.
  int CursorPosition() const { return position_; }
  void SetCursorPosition(int value) { position_ = value; }
  void SetPendingPosition(int value) { pendingPosition_ = value; }
  bool IsFiltering() const { return filtering_; }
  bool FilterRecord(TmtRecord* row, bool force);
  virtual void UpdateFilterState();
  virtual void Progress(int percentage, TmtProgressCode code);
  // The record fields read while it is set (saving, index filters).
  void SetCurrentRecordOverride(TmtRecord* record) { overrideRecord_ = record; }
  TmtRecord* CurrentRecordOverride() const { return overrideRecord_; }
  void RecalcRow(TmtRecord* row);
  bool IsLoading() const { return loading_; }
  void SetLoading(bool value) { loading_ = value; }
  void SetKeepCounterValues(bool value) { keepCounterValues_ = value; }
  void ResetCounter();
  void FindCounterField();
  bool FilterIndexAccepts(TmtIndex* index, TmtRecord* row);
  // The stored bytes of a long field of the record fields read (false when it is NULL, not long or its
  // bytes go through a compression event).
  bool LongFieldBytes(TField* field, std::string_view& bytes);
  // Gives the record fields write a new long value (a length-prefixed buffer, nil or empty for NULL),
  // as a written blob stream does.
  void AdoptLongValue(TField* field, Byte* value);
  void DoSetupField(int fieldNo, Byte& flags);
  void ClearRecordBuffers() { ClearBuffers(); }
  bool IsCursorOpen() const override { return cursorOpen_; }

  TmtProgressEvent OnProgress;
  TmtAcceptEvent OnLoadRecord, OnSaveRecord;
  TmtFieldEvent OnLoadField, OnSaveField;
  TmtSetupFieldEvent OnSetupField;
  TmtFieldPropertiesEvent OnSetupFieldProperties;
  TmtStorageEvent OnSave, OnLoad;
  TmtCompareFieldsEvent OnCompareFields;
  TmtFilterIndexEvent OnFilterIndex;
  // Compression of long values, taken from the table that owns the store: fields marked compressed (not
  // blobs) when set and read, blobs when a blob stream is read or its written bytes stored.
  TmtCompressEvent OnCompressField, OnDecompressField;
  TmtCompressEvent OnCompressBlobStream, OnDecompressBlobStream;

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  int GetRecordSize() const override { return store_->RecordSize(); }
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
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override { position_ = currentIndex_->Count(); }
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalDelete() override;
  void InternalPost() override;
  void InternalCancel() override;
  int GetRecNo() override;
  void SetRecNoValue(int value) override;
  int GetRecordCount() override;
  bool GetCanModify() const override { return !readOnly_; }
  void SetFilteredValue(bool value) override;
  void SetOnFilterRecordValue(const TFilterRecordEvent& value) override;
  void SetFilterText(const AnsiString& value) override;
  void SetBlockReadSizeValue(int value) override;
  void Loaded() override;
  void DoAfterOpen() override;
  void DoBeforeClose() override;
  void DoBeforeInsert() override;
  void DoOnNewRecord() override;
  void DoBeforePost() override;
  void DoAfterPost() override;
  void DoAfterDelete() override;
  void Notification(TComponent* component, TOperation operation) override;

  bool NextVisible(bool forceFilter);
  bool PriorVisible(bool forceFilter);
  virtual void DoFilterRecord(bool& accept);
  virtual void MasterChanged(TObject* sender);
  virtual void MasterDisabled(TObject* sender);

 private:
  friend class TmtBlobStream;
  TmtRecord* FieldAccessRecord() const;
  Byte* BookmarkSlot(TmtRecord* record) const;
  TmtRecord* RowOfBookmark(const void* bookmark) const;
  void AddStoredRow(TmtRecord* buffer, int position);
  void SelectIndexByText(const AnsiString& text, bool byFieldNames);
  void RefilterFromFirst();
  bool MasterDetailApplies() const;
  const TmtFieldList& DetailKeyList() const;
  void BuildDetailFieldList();
  bool RowInRange(const TmtRecord* row) const;
  bool RowMatchesMaster(const TmtRecord* row) const;
  int MasterKeyCount() const;
  // The current index's fields when the index keeps the detail rows of one master together (the detail
  // key leads it with the same options); nil otherwise.
  const TmtFieldList* OrderedDetailKey() const;
  int FirstDetailPosition();
  void FreeFilterRecords();
  void SetFormatLink(TmtCustomStreamFormat*& link, TmtCustomStreamFormat* value);
  using TFieldPairs = std::vector<std::pair<TField*, TField*>>;  // target field, source field
  void CopyRecord(TDataSet* source, TDataSet* target, const TFieldPairs& map, bool ignoreErrors);
  TFieldPairs FieldMap(TDataSet* source, TDataSet* target) const;
  // Rows go from store to store when the steps of Append, Post and Next would show nothing: two
  // in-memory tables without row handlers, hidden rows, checked or computed target fields, counters or
  // other tables on the target's store, and every mapped field of the same type, size and storage.
  bool CanCopyRows(TDataSet* source, TDataSet* target, const TFieldPairs& map, int limit) const;
  int CopyRows(TmtCustomMemTable* from, TmtCustomMemTable* to, const TFieldPairs& map, bool ignoreErrors,
               int total);
  // Adds a new row (not a record buffer) to the store and the indexes.
  void AddNewRow(TmtRecord* row, int position);
  void LoadFormData();
  // Opens target and this table for writing into target, runs copy, and puts both back.
  void WriteInto(TDataSet* target, const std::function<int()>& copy);
  void TakeNewStore();
  void ReleaseOwnStore();
  void CloneMissingFields(TmtCustomMemTable* other);
  void ReflectOnOtherTables(int kind, const TmtRecord* record, TmtRecord* stored);
  void KeepVersion(TmtRecord* target, const TmtRecord* stored);
  bool RollBackRow(int slot, Integer level);
  TmtRecord* NewKeyRecord();
  void FreeRecordOf(TmtRecord*& record);
  bool CompressionEventsAssigned() const {
    return OnCompressField || OnDecompressField || OnCompressBlobStream || OnDecompressBlobStream;
  }

  std::unique_ptr<TmtCommon> ownStore_;  // nil while attached
  TmtCommon* store_;
  int storeEntry_ = 0;
  TmtCustomMemTable* attachedTo_ = nullptr;
  bool attachedAutoRefresh_ = true;
  TmtCustomDeltaHandler* deltaHandler_ = nullptr;

  int loadedCount_ = 0;
  int savedCount_ = 0;
  bool persistent_ = false;
  AnsiString persistentFile_;
  TmtCustomStreamFormat* persistentFormat_ = nullptr;
  bool persistentBackup_ = false;
  AnsiString persistentBackupExt_ = "bak";
  bool savedSinceLoad_ = false;
  bool storeDataOnForm_ = false;
  bool autoMoveFields_ = false;
  TmtCustomStreamFormat* formFormat_ = nullptr;
  std::unique_ptr<TMemoryStream> formData_;
  std::unique_ptr<TmtIndexes> indexes_;
  TmtIndex* currentIndex_ = nullptr;
  TIndexDefs* indexDefs_;
  AnsiString indexFieldNames_;
  AnsiString indexName_;
  TmtFieldList indexFields_;
  TmtCustomStreamFormat* defaultFormat_ = nullptr;
  TmtCustomStreamFormat* commaTextFormat_ = nullptr;
  TmtCustomStreamFormat* allDataFormat_ = nullptr;
  bool designActivation_ = true;
  AnsiString sortFields_;
  TmtMemTableCompareOptions sortOptions_;
  bool storeUpdating_ = false;

  std::unique_ptr<TmtMasterDataLink> masterLink_;
  AnsiString detailFields_;
  TmtFieldList detailFieldList_;
  TmtRecord* masterValues_ = nullptr;
  bool masterDetailActive_ = true;
  bool rangeActive_ = false;
  bool rangeIgnoreNullKeyValues_ = true;
  TmtRecord* rangeStart_ = nullptr;
  TmtRecord* rangeEnd_ = nullptr;

  int position_ = -1;
  int pendingPosition_ = -1;
  int recNoBeforeInsert_ = -1;
  bool cursorOpen_ = false;
  bool filtering_ = false;
  bool loading_ = false;
  bool keepCounterValues_ = false;
  bool inAfterOpen_ = false;
  TmtRecord* overrideRecord_ = nullptr;
  TmtRecord* filterRecord_ = nullptr;
  TField* counterField_ = nullptr;

  bool enableIndexes_ = true;
  bool autoAddIndexes_ = false;
  bool autoReposition_ = false;
  bool recalcOnIndex_ = false;
  bool recalcOnFetch_ = true;
  bool readOnly_ = false;
  TmtProgressCodes progressFlags_{mtpcLoad, mtpcSave, mtpcCopy};
  int loadLimit_ = -1;
  bool loadedCompletely_ = false;
  int saveLimit_ = -1;
  bool savedCompletely_ = false;
};

// Walks the changes of a table's store: per row one of the steps below, by its state (0 unchanged,
// 1 modified, 2 inserted, 3 deleted); a step may set retry or change the state.
class TmtCustomDeltaHandler : public TComponent {
  QZ_CLASS(TmtCustomDeltaHandler, TComponent)

 public:
  using TmtDeltaHandlerGetValue =
      TMethodEvent<void(TmtCustomDeltaHandler* ADeltaHandler, TField* AField, Variant& AValue)>;

  explicit TmtCustomDeltaHandler(TComponent* owner) : TComponent(owner) {}
  ~TmtCustomDeltaHandler() override;

  TmtCustomMemTable* Table() const { return table_; }
  void SetTableLink(TmtCustomMemTable* table) { table_ = table; }
  TmtRecord* Row() const { return row_; }
  TmtRecord* OldestRow() const { return oldest_; }
  // The field's value in the row being handled (or in its oldest version), through OnGetValue.
  Variant Value(TField* field, bool oldest = false);

  virtual void BeforeRecord() {}
  virtual void InsertRecord(bool& retry, int& state) {}
  virtual void DeleteRecord(bool& retry, int& state) {}
  virtual void ModifyRecord(bool& retry, int& state) {}
  virtual void UnchangedRecord(bool& retry, int& state) {}
  virtual void AfterRecord() {}
  virtual void Resolve();

  TmtDeltaHandlerGetValue OnGetValue;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void ResolveRow(TmtRecord* row);
  void RunStep(int& state);

  TmtCustomMemTable* table_ = nullptr;
  TmtRecord* row_ = nullptr;
  TmtRecord* oldest_ = nullptr;
};

// The published in-memory table.
class TmtMemTable : public TmtCustomMemTable {
  QZ_CLASS(TmtMemTable, TmtCustomMemTable)

 public:
  explicit TmtMemTable(TComponent* owner) : TmtCustomMemTable(owner) {}
  static void Publish(TPublisher<TmtMemTable>& p);
};

// A blob value of one record as a memory stream; freeing a written stream stores its bytes.
class TmtBlobStream : public TMemoryStream {
  QZ_CLASS(TmtBlobStream, TMemoryStream)

 public:
  TmtBlobStream(TmtCustomMemTable* table, TField* field, TBlobStreamMode mode);
  ~TmtBlobStream() override;
  using TMemoryStream::Seek;
  Integer Write(const void* buffer, Integer count) override;

 private:
  void StoreValue();

  TmtCustomMemTable* table_;
  TField* field_;
  TmtRecord* record_;
  TBlobStreamMode mode_;
  bool modified_ = false;
};

}  // namespace qz
