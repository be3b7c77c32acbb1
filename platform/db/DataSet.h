// TDataSet: the dataset framework. Descendants supply the storage through record buffers, the
// cursor operations (Internal*), GetRecord, bookmarks and field data; the framework keeps the
// buffer window, the states, navigation, editing, calculated fields, events and data sources.
//
// Buffer window: Buffers() holds BufferCount() + 1 record buffers. Entries 0 .. RecordCount() - 1
// hold the fetched records in cursor order, ActiveRecord() indexes the current one; every entry
// from RecordCount() on is free, and TempBuffer() is the first free one (fetches go there).
#pragma once

#include "platform/classes/Lists.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"

#include <vector>

namespace qz {

class TDataSource;
class TDataLink;

using TDataSetNotifyEvent = TMethodEvent<void(TDataSet* DataSet)>;
using TDataSetErrorEvent = TMethodEvent<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = TMethodEvent<void(TDataSet* DataSet, bool& Accept)>;

class TDataSet : public TComponent {
  QZ_CLASS(TDataSet, TComponent)

 public:
  explicit TDataSet(TComponent* owner);
  // The cursor needs the descendant: free datasets with Free() (which closes them first), or close
  // them in the descendant's destructor.
  ~TDataSet() override;
  void BeforeDestruction() override;

  // Opening and closing.
  bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
  virtual void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  virtual void CheckActive() const;
  virtual void CheckInactive() const;
  void Loaded() override;

  // Navigation.
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return activeRecord_ >= recordCount_; }
  int RecNo() { return GetRecNo(); }
  void SetRecNo(int value) { SetRecNoValue(value); }
  int RecordCount() { return GetRecordCount(); }
  virtual bool IsSequenced() const { return true; }
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  virtual bool FindRecord(bool restart, bool goForward) { return false; }
  bool Found() const { return found_; }
  // Refetches the window around the current record; rmExact raises when it is gone, rmCenter
  // puts it in the middle of the window.
  virtual void Resync(TResyncMode mode);
  void Refresh();

  // Editing.
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  void CheckBrowseMode();
  void UpdateRecord();
  bool Modified() const { return modified_; }
  bool CanModify() const { return GetCanModify(); }
  virtual TUpdateStatus UpdateStatus() const { return usUnmodified; }
  // Inserts or appends a record with the values in field order and posts it through InternalAddRecord.
  void InsertRecord(const std::vector<Variant>& values);
  void AppendRecord(const std::vector<Variant>& values);
  // Puts values into the fields of the current record in field order (edit mode is entered first);
  // an unassigned value leaves its field as it is, Null clears it.
  void SetFields(const std::vector<Variant>& values);
  void ClearFields();

  // Searching: the default implementations scan the records from the first.
  virtual bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options);
  virtual Variant Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields);

  // Bookmarks.
  int BookmarkSize() const { return bookmarkSize_; }
  TBookmark GetBookmark();
  void GotoBookmark(TBookmark bookmark);
  void FreeBookmark(TBookmark bookmark);
  TBookmarkStr Bookmark();
  void SetBookmark(const TBookmarkStr& value);
  bool BookmarkAvailable() const;
  virtual bool BookmarkValid(TBookmark bookmark) { return bookmark != nullptr; }
  virtual int CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2) { return 0; }

  // Data sources and controls.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ != 0; }
  // Browsing, and no handler or control would see the single steps of inserting, posting, cancelling
  // and scrolling: a dataset may take a shorter road through many rows.
  bool RowStepsUnobserved() const;
  virtual void DataEvent(TDataEvent event, std::intptr_t info);
  int DataSourceCount() const { return static_cast<int>(dataSources_.size()); }
  TDataSource* DataSources(int index) const { return dataSources_.at(index); }
  // The dataset's own master source, when it has one.
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // The fields of its master-detail link: the master's into the first list, its own into the second;
  // both stay empty for a dataset without a link.
  virtual void GetDetailLinkFields(TList* masterFields, TList* detailFields);
  bool IsLinkedTo(TDataSource* dataSource) const;

  // Fields and definitions.
  TFields* Fields() const { return fields_; }
  int FieldCount() const { return fields_->Count(); }
  TField* FieldByName(std::string_view name) const { return fields_->FieldByName(name); }
  TField* FindField(std::string_view name) const { return fields_->FindField(name); }
  TField* FieldByNumber(int fieldNo) const { return fields_->FieldByNumber(fieldNo); }
  void GetFieldNames(TStrings* list) const;
  // The fields named in a ";"-separated list; raises for a name that is not a field.
  std::vector<TField*> GetFieldList(const AnsiString& fieldNames) const;
  // Values of the named fields: one value, or an array of values for several names.
  Variant FieldValues(const AnsiString& fieldNames) const;
  void SetFieldValues(const AnsiString& fieldNames, const Variant& value);
  TFieldDefs* FieldDefs() const { return fieldDefs_; }
  void SetFieldDefs(TFieldDefs* value) { fieldDefs_->Assign(value); }
  // Brings FieldDefs up to date (on a closed dataset through InternalInitFieldDefs).
  virtual void InitFieldDefs();
  // FieldDefs made from the persistent fields of a closed dataset.
  void InitFieldDefsFromFields();
  bool DefaultFields() const { return defaultFields_; }
  // With ObjectView the children of object fields are reached through their parent only; without
  // it Fields() lists them after their parent as well. Set while the dataset is closed.
  bool ObjectView() const { return objectView_; }
  void SetObjectView(bool value);
  bool AutoCalcFields() const { return autoCalcFields_; }
  void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }
  int CalcFieldsSize() const { return calcFieldsSize_; }
  virtual TClass GetFieldClass(TFieldType type) const { return DefaultFieldClass(type); }

  // Filters: the framework keeps the settings; descendants apply them.
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool value) { SetFilteredValue(value); }
  const AnsiString& Filter() const { return filterText_; }
  void SetFilter(const AnsiString& value) { SetFilterText(value); }
  TFilterOptions FilterOptions() const { return filterOptions_; }
  void SetFilterOptions(TFilterOptions value) { SetFilterOptionsValue(value); }
  const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
  void SetOnFilterRecord(const TFilterRecordEvent& value) { SetOnFilterRecordValue(value); }

  // Block reading: Next moves through the buffers without telling the data sources.
  int BlockReadSize() const { return blockReadSize_; }
  void SetBlockReadSize(int value) { SetBlockReadSizeValue(value); }

  // Blobs. The caller owns the stream; freeing it stores what was written.
  virtual TStream* CreateBlobStream(TField* field, TBlobStreamMode mode);
  virtual void CloseBlob(TField* field) {}

  // Field data of the record the dataset state selects (see the descendant). GetFieldData answers
  // whether the value is not NULL and copies it into buffer when given; SetFieldData(field, nullptr)
  // makes it NULL.
  virtual bool GetFieldData(TField* field, void* buffer) = 0;
  virtual void SetFieldData(TField* field, const void* buffer) = 0;
  // The value of a field in another state (dsOldValue, dsCurValue, dsNewValue).
  virtual Variant GetStateFieldValue(TDataSetState state, TField* field);
  virtual bool GetCurrentRecord(void* buffer) { return false; }
  // BCD record values: the framework's form is the currency's 8 bytes at the front.
  virtual bool BCDToCurr(const void* bcd, Currency& value);
  virtual bool CurrToBCD(Currency value, void* bcd);
  virtual bool GetIsIndexField(const TField* field) const { return false; }
  // The buffer the framework works on for calculated fields (valid in dsCalcFields).
  TRecordBuffer CalcBuffer() const { return calcBuffer_; }
  TRecordBuffer ActiveBuffer() const { return buffers_.empty() ? nullptr : buffers_[activeRecord_]; }
  // The first free buffer: fetches and the filter state use it.
  TRecordBuffer TempBuffer() const { return buffers_.empty() ? nullptr : buffers_[recordCount_]; }

  // Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;
  TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

  static void Publish(TPublisher<TDataSet>& p);

 protected:
  friend class TField;
  friend class TIndexDefs;
  friend class TDataSource;
  friend class TDataLink;

  // Record buffers of the descendant's layout.
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual int GetRecordSize() const { return 0; }
  virtual void InitRecord(TRecordBuffer buffer);
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual void ClearCalcFields(TRecordBuffer buffer) {}
  // Fetches the current, next or prior record into buffer; check asks for an exception on errors.
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;

  // Bookmarks inside record buffers.
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) = 0;
  virtual void GetBookmarkData(TRecordBuffer buffer, void* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
  virtual void InternalGotoBookmark(void* bookmark) = 0;
  void SetBookmarkSize(int size) { bookmarkSize_ = size; }

  // The cursor.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalHandleException();
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  virtual void InternalDelete() = 0;
  // Checks the required fields; descendants call it before they store the record.
  virtual void InternalPost();
  virtual void InternalCancel() {}
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalRefresh() {}
  virtual void OpenCursor(bool infoQuery);
  virtual void CloseCursor();

  // Property accessors descendants refine.
  virtual int GetRecNo() { return -1; }
  virtual void SetRecNoValue(int value) {}
  virtual int GetRecordCount() { return -1; }
  virtual bool GetCanModify() const { return true; }
  virtual void SetFilteredValue(bool value);
  virtual void SetFilterText(const AnsiString& value);
  virtual void SetFilterOptionsValue(TFilterOptions value);
  virtual void SetOnFilterRecordValue(const TFilterRecordEvent& value);
  virtual void SetBlockReadSizeValue(int value);
  virtual void SetBufferCount(int value);
  virtual void UpdateIndexDefs() {}

  // Event steps (each fires its event when assigned).
  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  virtual void DoBeforeInsert();
  virtual void DoAfterInsert();
  virtual void DoBeforeEdit();
  virtual void DoAfterEdit();
  virtual void DoBeforePost();
  virtual void DoAfterPost();
  virtual void DoBeforeCancel();
  virtual void DoAfterCancel();
  virtual void DoBeforeDelete();
  virtual void DoAfterDelete();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoBeforeRefresh();
  virtual void DoAfterRefresh();
  virtual void DoOnNewRecord();
  virtual void DoOnCalcFields();

  // Fields.
  void CreateFields();
  void DestroyFields();
  // Gives every field its definition number (data fields) or calculated-area offset.
  virtual void BindFields(bool binding);
  void CheckFieldCompatibility(TField* field, TFieldDef* fieldDef);
  // Computes calculated and lookup fields into buffer (state dsCalcFields meanwhile).
  virtual void CalculateFields(TRecordBuffer buffer);
  // CalculateFields when the dataset has calculated or lookup fields.
  void GetCalcFields(TRecordBuffer buffer);
  bool InternalCalcFields() const { return internalCalcFields_; }
  // Clears the blob fields' written marks (after a post or cancel).
  void FreeFieldBuffers();

  // The buffer window.
  const std::vector<TRecordBuffer>& Buffers() const { return buffers_; }
  int BufferCount() const { return bufferCount_; }
  int WindowRecordCount() const { return recordCount_; }
  int ActiveRecord() const { return activeRecord_; }
  int CurrentRecord() const { return currentRecord_; }
  void ClearBuffers();
  void ActivateBuffers();
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  // Positions the cursor on the record of buffer index (through its bookmark flag).
  void SetCurrentRecord(int index);
  void UpdateCursorPos();
  void CursorPosChanged() { currentRecord_ = -1; }
  void UpdateBufferCount();
  void SetState(TDataSetState value);
  // Switches the state for a temporary access (calculations, filters, old values) and back.
  TDataSetState SetTempState(TDataSetState value);
  void RestoreState(TDataSetState value);
  void SetFound(bool value) { found_ = value; }
  void CheckCanModify() const;
  void CheckRequiredFields();
  // Runs operation; on EDatabaseError the event may ask to retry or to abort silently.
  void CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& errorEvent);
  // Whether the current record matches the key values (the default Locate).
  bool RecordMatches(const std::vector<TField*>& fields, const Variant& keyValues, TLocateOptions options) const;

 private:
  void AddDataSource(TDataSource* dataSource);
  void RemoveDataSource(TDataSource* dataSource);
  void OpenCursorComplete();
  void DoInternalOpen();
  void FreeBuffers();
  void MoveBuffer(int curIndex, int newIndex);
  void BeginInsertAppend();
  void EndInsertAppend();
  void UpdateCalcFields();
  void BlockReadNext();
  void DoInsertAppendRecord(const std::vector<Variant>& values, bool append);
  void BindDataField(TField* field, TFieldDefs* defs);
  void AddFieldDefOf(TField* field, TFieldDefs* defs);
  void ListChildFields(TADTField* field);

  TFields* fields_;
  TFieldDefs* fieldDefs_;
  std::vector<TDataSource*> dataSources_;
  TDataSetState state_ = dsInactive;
  TDataSetState disableState_ = dsInactive;
  TDataEvent enableEvent_ = deDataSetChange;
  int disableCount_ = 0;
  std::vector<TRecordBuffer> buffers_;
  int bufferCount_ = 0;
  int recordCount_ = 0;
  int activeRecord_ = 0;
  int currentRecord_ = -1;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool found_ = false;
  bool streamedActive_ = false;
  bool defaultFields_ = false;
  bool objectView_ = false;
  bool autoCalcFields_ = true;
  bool internalCalcFields_ = false;
  bool internalOpenComplete_ = false;
  int calcFieldsSize_ = 0;
  TRecordBuffer calcBuffer_ = nullptr;
  int bookmarkSize_ = 0;
  int blockReadSize_ = 0;
  bool filtered_ = false;
  AnsiString filterText_;
  TFilterOptions filterOptions_;
  TFilterRecordEvent onFilterRecord_;
};

}  // namespace qz
