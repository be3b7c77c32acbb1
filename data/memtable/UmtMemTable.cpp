/*
 * Implements a dataset whose rows lie in a TmtCommon store in memory, shared by one owning table
 * and the tables attached to it. Each table has its own indexes, cursor, filter state and key
 * records. Reading moves position_ along currentIndex_, asks FilterRecord about the row and copies
 * it into a record buffer that carries its index position and bookmark. Posting checks the unique
 * indexes, lets the indexes of the tables on the store follow, then moves the buffer into the
 * stored row. Opening lays out records and builds indexes before data is loaded; closing saves
 * before rows go. Transactions and the delta handler work on the chain of Older versions kept when
 * versioning is on.
 */
#include "data/memtable/UmtMemTable.h"

#include "platform/rtl/TryFinally.h"

#include "data/memtable/UmtCompare.h"
#include "data/memtable/UmtStreamFormat.h"
#include "platform/db/DBConsts.h"
#include "platform/classes/Filers.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace qz {

namespace {

// Slot and Unique come first because a record buffer's bookmark slot holds just these 8 bytes.
// Identity is not kept in the buffer; it is taken from the store when a bookmark is handed out.
struct TBookmarkData {
  Integer Slot;
  Integer Unique;
  Integer Identity;
};
// GetBookmarkData copies sizeof bytes to the caller and InternalOpen announces the same size, so
// the struct must have no padding: three 4-byte integers.
static_assert(sizeof(TBookmarkData) == 12);

}  // namespace

namespace {

// An event member of the base class as a member of the published class.
template <class V>
V TmtMemTable::* Member(V TmtCustomMemTable::* member) {
  // The return type brings about the implicit conversion from a pointer to a base member to a
  // pointer to a derived member, so Publish hands over pointers typed on TmtMemTable.
  return member;
}

}  // namespace

// Registers properties and events under their text names. An entry given no setter, such as
// FieldDefs or Version, can be read but not assigned through the publisher.
void TmtMemTable::Publish(TPublisher<TmtMemTable>& p) {
  p.Bool("DesignActivation", &TmtMemTable::DesignActivation, &TmtMemTable::SetDesignActivation).Default(true);
  p.Object("FieldDefs", &TmtMemTable::FieldDefs);
  p.Object("IndexDefs", &TmtMemTable::IndexDefs, &TmtMemTable::SetIndexDefs);
  p.Int64("AutoIncMinValue", &TmtMemTable::AutoIncMinValue, &TmtMemTable::SetAutoIncMinValue).Default(0);
  p.Integer("LanguageID", &TmtMemTable::LanguageID, &TmtMemTable::SetLanguageID).Default(0);
  p.Integer("SubLanguageID", &TmtMemTable::SubLanguageID, &TmtMemTable::SetSubLanguageID).Default(1);
  p.Integer("SortID", &TmtMemTable::SortID, &TmtMemTable::SetSortID).Default(0);
  p.Bool("RangeIgnoreNullKeyValues", &TmtMemTable::RangeIgnoreNullKeyValues, &TmtMemTable::SetRangeIgnoreNullKeyValues)
      .Default(true);
  p.String("SortFields", &TmtMemTable::SortFields, &TmtMemTable::SetSortFields);
  p.Set("SortOptions", &TmtMemTable::SortOptions, &TmtMemTable::SetSortOptions).Default(TmtMemTableCompareOptions{});
  p.Bool("LoadedCompletely", &TmtMemTable::LoadedCompletely, &TmtMemTable::SetLoadedCompletely).Default(false);
  p.Bool("SavedCompletely", &TmtMemTable::SavedCompletely, &TmtMemTable::SetSavedCompletely).Default(false);
  p.Object("CommaTextFormat", &TmtMemTable::CommaTextFormat, &TmtMemTable::SetCommaTextFormat);
  p.Object("AllDataFormat", &TmtMemTable::AllDataFormat, &TmtMemTable::SetAllDataFormat);
  p.String("Version", &TmtMemTable::Version);
  p.Bool("EnableIndexes", &TmtMemTable::EnableIndexes, &TmtMemTable::SetEnableIndexes).Default(true);
  p.Bool("AutoAddIndexes", &TmtMemTable::AutoAddIndexes, &TmtMemTable::SetAutoAddIndexes).Default(false);
  p.Bool("AutoReposition", &TmtMemTable::AutoReposition, &TmtMemTable::SetAutoReposition).Default(false);
  p.Bool("RecalcOnIndex", &TmtMemTable::RecalcOnIndex, &TmtMemTable::SetRecalcOnIndex).Default(false);
  p.Bool("RecalcOnFetch", &TmtMemTable::RecalcOnFetch, &TmtMemTable::SetRecalcOnFetch).Default(true);
  p.Bool("ReadOnly", &TmtMemTable::ReadOnly, &TmtMemTable::SetReadOnly).Default(false);
  p.Bool("Standalone", &TmtMemTable::Standalone, &TmtMemTable::SetStandalone).Default(false);
  p.Bool("EnableVersioning", &TmtMemTable::EnableVersioning, &TmtMemTable::SetEnableVersioning).Default(false);
  // In the default mode KeepVersion keeps one older version of a row, however often it is edited.
  // BeginTransaction refuses this mode and asks for mtvmAllSinceCheckPoint.
  p.Enum("VersioningMode", &TmtMemTable::VersioningMode, &TmtMemTable::SetVersioningMode)
      .Default(mtvm1SinceCheckPoint);
  p.Enum("Performance", &TmtMemTable::Performance, &TmtMemTable::SetPerformance).Default(mtpfFast);
  p.Integer("AttachMaxCount", &TmtMemTable::AttachMaxCount, &TmtMemTable::SetAttachMaxCount).Default(1);
  p.Integer("LocaleID", &TmtMemTable::LocaleID, &TmtMemTable::SetLocaleID).Default(1024);
  // CopyRecords applies a limit only when it is above 0, so the default -1 and a plain 0 both load
  // all rows.
  p.Integer("LoadLimit", &TmtMemTable::LoadLimit, &TmtMemTable::SetLoadLimit).Default(-1);
  p.Integer("SaveLimit", &TmtMemTable::SaveLimit, &TmtMemTable::SetSaveLimit).Default(-1);
  p.Set("ProgressFlags", &TmtMemTable::ProgressFlags, &TmtMemTable::SetProgressFlags)
      .Default(TmtProgressCodes{mtpcLoad, mtpcSave, mtpcCopy});
  p.String("IndexFieldNames", &TmtMemTable::IndexFieldNames, &TmtMemTable::SetIndexFieldNames);
  p.String("IndexName", &TmtMemTable::IndexName, &TmtMemTable::SetIndexName);
  p.Object("DefaultFormat", &TmtMemTable::DefaultFormat, &TmtMemTable::SetDefaultFormat);
  p.Bool("Persistent", &TmtMemTable::Persistent, &TmtMemTable::SetPersistent).Default(false);
  p.String("PersistentFile", &TmtMemTable::PersistentFile, &TmtMemTable::SetPersistentFile);
  p.Object("PersistentFormat", &TmtMemTable::PersistentFormat, &TmtMemTable::SetPersistentFormat);
  p.Bool("PersistentBackup", &TmtMemTable::PersistentBackup, &TmtMemTable::SetPersistentBackup).Default(false);
  p.String("PersistentBackupExt", &TmtMemTable::PersistentBackupExt, &TmtMemTable::SetPersistentBackupExt);
  p.Bool("StoreDataOnForm", &TmtMemTable::StoreDataOnForm, &TmtMemTable::SetStoreDataOnForm).Default(false);
  p.Object("FormFormat", &TmtMemTable::FormFormat, &TmtMemTable::SetFormFormat);
  p.Object("AttachedTo", &TmtMemTable::AttachedTo, &TmtMemTable::SetAttachedTo);
  p.Bool("AttachedAutoRefresh", &TmtMemTable::AttachedAutoRefresh, &TmtMemTable::SetAttachedAutoRefresh).Default(true);
  p.Object("DeltaHandler", &TmtMemTable::DeltaHandler, &TmtMemTable::SetDeltaHandler);
  p.Object("MasterSource", &TmtMemTable::MasterSource, &TmtMemTable::SetMasterSource);
  p.String("MasterFields", &TmtMemTable::MasterFields, &TmtMemTable::SetMasterFields);
  p.String("DetailFields", &TmtMemTable::DetailFields, &TmtMemTable::SetDetailFields);
  p.Event("OnProgress", Member(&TmtMemTable::OnProgress));
  p.Event("OnLoadRecord", Member(&TmtMemTable::OnLoadRecord));
  p.Event("OnSaveRecord", Member(&TmtMemTable::OnSaveRecord));
  p.Event("OnLoadField", Member(&TmtMemTable::OnLoadField));
  p.Event("OnSaveField", Member(&TmtMemTable::OnSaveField));
  p.Event("OnSetupField", Member(&TmtMemTable::OnSetupField));
  p.Event("OnSave", Member(&TmtMemTable::OnSave));
  p.Event("OnLoad", Member(&TmtMemTable::OnLoad));
  p.Event("OnCompareFields", Member(&TmtMemTable::OnCompareFields));
  p.Event("OnFilterIndex", Member(&TmtMemTable::OnFilterIndex));
  p.Event("OnSetupFieldProperties", Member(&TmtMemTable::OnSetupFieldProperties));
  p.Event("OnCompressField", Member(&TmtMemTable::OnCompressField));
  p.Event("OnDecompressField", Member(&TmtMemTable::OnDecompressField));
  p.Event("OnCompressBlobStream", Member(&TmtMemTable::OnCompressBlobStream));
  p.Event("OnDecompressBlobStream", Member(&TmtMemTable::OnDecompressBlobStream));
}

TmtCustomMemTable::TmtCustomMemTable(TComponent* owner)
    : TDataSet(owner), indexDefs_(new TIndexDefs(this)) {
  // A table starts as the owner of a store of its own. This comes before the master link is made,
  // since the link's events end up in code that uses the store and currentIndex_.
  TakeNewStore();
  masterLink_ = std::make_unique<TmtMasterDataLink>(this);
  masterLink_->OnMasterChange = TNotifyEvent(this, &TmtCustomMemTable::MasterChanged);
  masterLink_->OnMasterDisable = TNotifyEvent(this, &TmtCustomMemTable::MasterDisabled);
}

// The order matters. Close still needs the store, the indexes, the master link and the persistent
// format, so it runs before any of them goes. Setting the format links to null withdraws the free
// notifications that would otherwise point at a dead table.
TmtCustomMemTable::~TmtCustomMemTable() {
  Destroying();
  Close();
  masterLink_.reset();
  SetDefaultFormat(nullptr);
  SetPersistentFormat(nullptr);
  SetFormFormat(nullptr);
  SetCommaTextFormat(nullptr);
  SetAllDataFormat(nullptr);
  SetDeltaHandler(nullptr);
  // An attached table just leaves the owner's store. An owner first makes the tables attached to
  // it take stores of their own, as they would otherwise keep a pointer to freed memory.
  if (attachedTo_) store_->DetachTable(this);
  else ReleaseOwnStore();
  indexes_.reset();
  delete indexDefs_;
}

// The table does not own a format. It asks the component to be told of its end, so that
// Notification can null the link, and takes the request back from the format it leaves. Null as
// value just drops the link.
void TmtCustomMemTable::SetFormatLink(TmtCustomStreamFormat*& link, TmtCustomStreamFormat* value) {
  if (link) link->RemoveFreeNotification(this);
  link = value;
  if (value) value->FreeNotification(this);
}

void TmtCustomMemTable::SetDefaultFormat(TmtCustomStreamFormat* value) { SetFormatLink(defaultFormat_, value); }
void TmtCustomMemTable::SetPersistentFormat(TmtCustomStreamFormat* value) { SetFormatLink(persistentFormat_, value); }
void TmtCustomMemTable::SetFormFormat(TmtCustomStreamFormat* value) { SetFormatLink(formFormat_, value); }
void TmtCustomMemTable::SetCommaTextFormat(TmtCustomStreamFormat* value) { SetFormatLink(commaTextFormat_, value); }
void TmtCustomMemTable::SetAllDataFormat(TmtCustomStreamFormat* value) { SetFormatLink(allDataFormat_, value); }

// The links are tested one by one without else, because the same format may stand in several of
// them. attachedTo_ needs no case here: an owner that goes away cuts its attached tables loose in
// ReleaseOwnStore.
void TmtCustomMemTable::Notification(TComponent* component, TOperation operation) {
  TDataSet::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == defaultFormat_) defaultFormat_ = nullptr;
  if (component == persistentFormat_) persistentFormat_ = nullptr;
  if (component == formFormat_) formFormat_ = nullptr;
  if (component == commaTextFormat_) commaTextFormat_ = nullptr;
  if (component == allDataFormat_) allDataFormat_ = nullptr;
  if (component == deltaHandler_) deltaHandler_ = nullptr;
}

// Record buffers

TRecordBuffer TmtCustomMemTable::AllocRecordBuffer() { return AsBuffer(store_->NewRecord()); }

void TmtCustomMemTable::FreeRecordBuffer(TRecordBuffer& buffer) {
  store_->FreeRecord(AsRecord(buffer), true, false);
  buffer = nullptr;
}

void TmtCustomMemTable::InternalInitRecord(TRecordBuffer buffer) {
  // Long values hang on the record by pointer, so they are freed before the record is set up anew;
  // the other way round the pointers could be lost. GetRecord keeps the same order.
  store_->FreeLongValues(AsRecord(buffer));
  store_->InitRecord(AsRecord(buffer));
}

void TmtCustomMemTable::ClearCalcFields(TRecordBuffer buffer) {
  // The calculated fields lie in one block that starts at CalcStart and takes CalcFieldsSize
  // bytes, so a single memset clears them without touching the data fields.
  std::memset(AsRecord(buffer)->Data() + store_->CalcStart(), 0, CalcFieldsSize());
}

// A record has one bookmark slot for each entry in the store's table list, and storeEntry_ picks
// this table's: entry 2 begins 2 * mtBookmarkSlotSize bytes after BookmarkStart. Bytes 0 to 7 of a
// slot hold Slot and Unique, byte 8 the bookmark flag.
Byte* TmtCustomMemTable::BookmarkSlot(TmtRecord* record) const {
  return record->Data() + store_->BookmarkStart() + storeEntry_ * mtBookmarkSlotSize;
}

TBookmarkFlag TmtCustomMemTable::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(BookmarkSlot(AsRecord(buffer))[8]);
}

void TmtCustomMemTable::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
  BookmarkSlot(AsRecord(buffer))[8] = static_cast<Byte>(value);
}

// Builds the full 12-byte bookmark from the 8 bytes in the buffer and the store's identity, so
// that RowOfBookmark can later refuse a bookmark that belongs to another store.
void TmtCustomMemTable::GetBookmarkData(TRecordBuffer buffer, void* data) {
  TBookmarkData bookmark{};
  std::memcpy(&bookmark, BookmarkSlot(AsRecord(buffer)), 8);
  bookmark.Identity = store_->Identity();
  std::memcpy(data, &bookmark, sizeof bookmark);
}

void TmtCustomMemTable::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  // The identity in the last 4 bytes of data is dropped, as the buffer has no place for it and
  // GetBookmarkData adds it again.
  std::memcpy(BookmarkSlot(AsRecord(buffer)), data, 8);
}

// Gives null for a null bookmark, one of another store, a negative or empty slot, or a slot that
// holds a different row by now. The last case is caught by UniqueNo: a bookmark for row 17 in slot
// 4 no longer counts once slot 4 holds row 23.
TmtRecord* TmtCustomMemTable::RowOfBookmark(const void* bookmark) const {
  if (!bookmark) return nullptr;
  TBookmarkData data;
  std::memcpy(&data, bookmark, sizeof data);
  if (data.Identity != store_->Identity()) return nullptr;
  TmtRecord* row = data.Slot >= 0 ? store_->Row(data.Slot) : nullptr;
  return row && row->UniqueNo == data.Unique ? row : nullptr;
}

bool TmtCustomMemTable::BookmarkValid(TBookmark bookmark) {
  TmtCommon::TLock lock(store_);
  return cursorOpen_ && RowOfBookmark(bookmark) != nullptr;
}

// Returns -1, 0 or 1 in the order of the current index. The result 0 also stands for a bookmark
// without a row, so 0 alone does not prove that both mean the same record.
int TmtCustomMemTable::CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2) {
  TmtCommon::TLock lock(store_);
  TmtRecord* a = RowOfBookmark(bookmark1);
  TmtRecord* b = RowOfBookmark(bookmark2);
  if (!a || !b) return 0;
  int result = 0;
  if (currentIndex_->IsRowOrder()) {
    // Row order is slot order. The difference of two comparisons gives the sign without the
    // overflow a subtraction could have.
    result = (a->SlotNo > b->SlotNo) - (a->SlotNo < b->SlotNo);
  } else {
    // Rows with equal keys are told apart by their index position and, when that is the same too,
    // such as -1 for both, by slot number. Two different rows thus do not compare as equal.
    result = CompareForIndex(*store_, indexFields_, a, b, false, true);
    if (!result) result = (a->IndexPos > b->IndexPos) - (a->IndexPos < b->IndexPos);
    if (!result) result = (a->SlotNo > b->SlotNo) - (a->SlotNo < b->SlotNo);
  }
  return (result > 0) - (result < 0);
}

// Null raises an error, but a bookmark whose row is gone or is not in the current index leaves
// position_ where it was, without a message.
void TmtCustomMemTable::InternalGotoBookmark(void* bookmark) {
  if (!bookmark) throw EMemTableError(Format(kmtBookmarkNotFound, {-200}));
  TmtCommon::TLock lock(store_);
  TmtRecord* row = RowOfBookmark(bookmark);
  int position = -1;
  if (row && currentIndex_->FindRow(row, position, true)) position_ = position;
}

void TmtCustomMemTable::InternalSetToRecord(TRecordBuffer buffer) {
  TmtRecord* record = AsRecord(buffer);
  // GetRecord notes the index position in the buffer, which saves a search. Only a buffer without
  // one goes through its bookmark.
  if (record->IndexPos >= 0) {
    position_ = record->IndexPos;
    return;
  }
  TBookmarkData bookmark{};
  std::memcpy(&bookmark, BookmarkSlot(record), 8);
  // The identity is filled in from the own store, because RowOfBookmark checks it and the buffer's
  // slot does not carry it.
  bookmark.Identity = store_->Identity();
  InternalGotoBookmark(&bookmark);
}

// Opening and closing

void TmtCustomMemTable::InternalInitFieldDefs() {
  // Definitions are derived only from persistent fields. With default fields, or no fields at all,
  // the FieldDefs set beforehand stay as they are.
  if (!DefaultFields() && FieldCount() > 0) InitFieldDefsFromFields();
}

void TmtCustomMemTable::FindCounterField() {
  counterField_ = nullptr;
  // The first ftAutoInc field becomes the counter and the loop ends there; a second one gets no
  // number from the table.
  for (int i = 0; i < FieldCount() && !counterField_; ++i)
    if (Fields()->Fields(i)->DataType() == ftAutoInc) counterField_ = Fields()->Fields(i);
}

// Brings the table from definitions to an open cursor. An attached table opens its owner first and
// takes over its field definitions. Fields must exist and be bound before the layout is computed,
// and the layout must stand before indexes are built. The cursor ends up before the first row, in
// row order.
void TmtCustomMemTable::InternalOpen() {
  if (attachedTo_) {
    attachedTo_->Open();
    FieldDefs()->Assign(attachedTo_->FieldDefs());
  }
  TmtCommon::TLock lock(store_);
  if (!attachedTo_) InternalInitFieldDefs();
  if (FieldDefs()->Count() == 0) throw EMemTableError(kmtAtLeastOneField);
  if (DefaultFields()) CreateFields();
  SetBookmarkSize(sizeof(TBookmarkData));
  BindFields(true);
  FindCounterField();
  // Only the owner lays out the records. An attached table uses the layout that its owner made
  // when it was opened, at the latest by the call above.
  if (!attachedTo_) store_->ComputeLayout();
  cursorOpen_ = true;
  position_ = -1;
  pendingPosition_ = -1;
  // Index definitions name fields by text, so they can be turned into indexes only now that the
  // fields are there. DoAfterOpen brings the indexes up to date with the rows.
  RebuildIndexesFromDefs();
  currentIndex_ = indexes_->RowOrderIndex();
  indexFields_.Clear();
}

void TmtCustomMemTable::Loaded() {
  // Without design activation the stored Active is not acted on.
  if (designActivation_) TDataSet::Loaded();
  else TComponent::Loaded();
}

// Must be paired with EndStoreUpdate, as the store stays locked in between. The flag is set after
// the lock is taken and cleared before it is given up, so it changes only under the lock.
void TmtCustomMemTable::BeginStoreUpdate() {
  store_->LockStore();
  storeUpdating_ = true;
}

void TmtCustomMemTable::EndStoreUpdate() {
  storeUpdating_ = false;
  store_->UnlockStore();
}

void TmtCustomMemTable::DoAfterOpen() {
  // Should loading data further down open the table again, the nested call returns here at once
  // and the outer call finishes the work.
  if (inAfterOpen_) return;
  inAfterOpen_ = true;
  TryFinally(
      [this] {
        // A table attached to a store in use finds rows already there, so the indexes are marked
        // stale and filled from the store before one of them is selected.
        indexes_->MarkAllOutOfDate();
        indexes_->UpdateAllIndexes();
        // IndexFieldNames goes before IndexName when both are set. A text that matches no index
        // leaves the row order in force, since SelectIndexByText then changes nothing.
        if (!indexFieldNames_.empty()) SelectIndexByText(indexFieldNames_, true);
        else if (!indexName_.empty()) SelectIndexByText(indexName_, false);
        UpdateFilterState();
        LoadPersistent();
        LoadFormData();
        if (autoMoveFields_) MoveFieldsToOwner();
        // The base class comes last, so that a handler of the open event sees the selected index,
        // the filter state and the loaded rows.
        TDataSet::DoAfterOpen();
      },
      [this] { inAfterOpen_ = false; });
}

// A pending edit or insert is dropped, not posted. Saving has to happen here, because
// InternalClose empties the store.
void TmtCustomMemTable::DoBeforeClose() {
  if (State() == dsEdit || State() == dsInsert) Cancel();
  SavePersistent();
  TDataSet::DoBeforeClose();
}

void TmtCustomMemTable::InternalClose() {
  // Closing the owner empties the store and closes every table on it.
  if (!attachedTo_) store_->CloseAllBut(this);
  TmtCommon::TLock lock(store_);
  // The index lists hold plain row pointers, so they are emptied before the owner frees the rows
  // they point to.
  for (int i = 0; i < indexes_->Count(); ++i) indexes_->Items(i)->ClearIndex();
  if (!attachedTo_) store_->ClearRows();
  position_ = -1;
  DropIndexes();
  currentIndex_ = indexes_->RowOrderIndex();
  indexFields_.Clear();
  detailFieldList_.Clear();
  // The master and range key records are allocated by the store but belong to this table, so they
  // are given back here. A range therefore does not outlive a close and has to be set again.
  FreeFilterRecords();
  cursorOpen_ = false;
  BindFields(false);
  // Undoes CreateFields of InternalOpen; persistent fields stay with the table.
  if (DefaultFields()) DestroyFields();
}

// Field access

TmtRecord* TmtCustomMemTable::FieldAccessRecord() const {
  // An override goes before the state. Lookup, FilterIndexAccepts and the delta handler use it to
  // read fields of a row that is in no buffer.
  if (overrideRecord_) return overrideRecord_;
  switch (State()) {
    // In an empty table the active buffer holds no record, so null is returned and GetFieldData
    // reports the field as NULL.
    case dsBrowse: return IsEmpty() ? nullptr : AsRecord(ActiveBuffer());
    case dsEdit:
    case dsInsert:
    case dsNewValue:
    case dsCurValue:
    case dsBlockRead: return AsRecord(ActiveBuffer());
    case dsCalcFields: return AsRecord(CalcBuffer());
    case dsFilter: return filterRecord_;
    case dsOldValue: {
      TmtRecord* buffer = AsRecord(ActiveBuffer());
      // The old values come from the store, as the buffer already holds the edits. The Older chain
      // is followed to its end: after two versioned edits A to B to C, the result is A. Without
      // older versions it is the stored row, the state before the edit under way.
      TmtRecord* row = buffer && buffer->SlotNo >= 0 ? store_->Row(buffer->SlotNo) : nullptr;
      // A record that is not yet stored has no earlier state, so it serves as its own old value.
      if (!row) return buffer;
      while (row->Older) row = row->Older;
      return row;
    }
    default: return nullptr;
  }
}

// Returns false for NULL or when no record is accessible. With a null buffer it only tells whether
// the field has a value and copies nothing.
bool TmtCustomMemTable::GetFieldData(TField* field, void* buffer) {
  TmtCommon::TLock lock(store_);
  TmtRecord* record = cursorOpen_ ? FieldAccessRecord() : nullptr;
  if (!record) return false;
  // A field's slot begins with a flag byte, mtNull or mtSet. A short field has its value right
  // after it; a long field's slot holds a pointer to a heap block instead.
  const Byte* slot = store_->FieldSlot(record, field);
  if (slot[0] == mtNull) return false;
  if (!buffer) return true;
  int fieldNo = field->FieldNo();
  if (store_->IsLongField(fieldNo)) {
    // Blob contents do not go through this buffer; they are read through CreateBlobStream. True
    // only says that there is a value.
    if (mtIsBlobType(field->DataType())) return true;
    const Byte* value = store_->LongValue(record, fieldNo, true);
    if (!value) return false;
    std::vector<Byte> plain;
    if (store_->DecompressValue(field, value, plain)) {
      std::memcpy(buffer, plain.data(), field->DataSize());
      return true;
    }
    // The smaller of the stored length and the field's size is copied, so a long stored value
    // cannot run past the caller's buffer.
    std::size_t size = std::min<std::size_t>(mtLongValueSize(value), field->DataSize());
    std::memcpy(buffer, mtLongValueData(value), size);
    return true;
  }
  std::memcpy(buffer, slot + 1, field->DataSize());
  return true;
}

// Writes one field of the record that FieldAccessRecord gives for the state; a null buffer sets
// NULL. Outside the writable states it raises an error, while a closed cursor or missing record is
// passed over silently.
void TmtCustomMemTable::SetFieldData(TField* field, const void* buffer) {
  TmtCommon::TLock lock(store_);
  if (!cursorOpen_) return;
  TDataSetState state = State();
  bool writable = state == dsEdit || state == dsInsert || state == dsSetKey || state == dsCalcFields ||
                  state == dsFilter || state == dsNewValue || state == dsInternalCalc;
  if (!writable) DatabaseError(kmtNotInEditMode, this);
  // Loading may fill read-only fields, and so may setting a key or computing calculated fields,
  // since none of these is an edit by the user.
  if (!loading_ && (readOnly_ || field->ReadOnly()) && state != dsSetKey && state != dsCalcFields)
    DatabaseErrorFmt(kmtFieldReadOnly, {field->DisplayName()}, this);
  TmtRecord* record = FieldAccessRecord();
  if (!record) return;
  TFieldKind kind = field->FieldKind();
  // Validation comes before the slot is touched, so a refused value raises its exception with the
  // record still unchanged.
  if (kind == fkData || kind == fkCalculated || kind == fkInternalCalc) field->Validate(buffer);
  Byte* slot = store_->FieldSlot(record, field);
  int fieldNo = field->FieldNo();
  if (store_->IsLongField(fieldNo)) {
    if (buffer) {
      store_->SetLongValue(record, field, buffer, static_cast<Cardinal>(field->DataSize()));
    } else {
      // The block is freed and the pointer cleared at once, so that a later release of the record
      // does not free it again.
      mtFreeLongValue(mtLongPtr(slot));
      mtSetLongPtr(slot, nullptr);
      slot[0] = mtNull;
    }
  } else {
    slot[0] = buffer ? mtSet : mtNull;
    // The flag already tells value from NULL. For NULL the value bytes are zeroed as well, so that
    // no remains of the old value stay in the record.
    if (buffer) std::memcpy(slot + 1, buffer, field->DataSize());
    else std::memset(slot + 1, 0, field->DataSize());
  }
  store_->MarkChanged(fieldNo);
  // In these three states the value is computed or only tried out, so no field change is reported.
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

// Navigation

void TmtCustomMemTable::InternalFirst() {
  // With an index ordered by the detail key the cursor goes just before the master's first row, so
  // that NextVisible lands on it at once: a first row at position 40 gives 39. Otherwise -1 stands
  // before the whole index.
  position_ = OrderedDetailKey() ? FirstDetailPosition() - 1 : -1;
}

// Moves to the next accepted row and returns true with position_ on it. At the end position_ is
// Count, one past the last row, from where PriorVisible can walk back. forceFilter is passed on to
// FilterRecord.
bool TmtCustomMemTable::NextVisible(bool forceFilter) {
  int count = currentIndex_->Count();
  const TmtFieldList* ordered = OrderedDetailKey();
  while (position_ < count - 1) {
    ++position_;
    TmtRecord* row = currentIndex_->Row(position_);
    // Past the master's rows nothing can match.
    if (ordered && CompareRecords(*store_, *ordered, MasterKeyCount(), mtcmIndex, false, false, masterValues_, row) < 0)
      break;
    if (FilterRecord(row, forceFilter)) return true;
  }
  // Leaving the loop at the end of the master's rows ends here too, so the cursor goes past the
  // whole index and not just past the group. A walk back then tests the later rows one by one.
  position_ = count;
  return false;
}

bool TmtCustomMemTable::PriorVisible(bool forceFilter) {
  // Deletions may have shortened the index since position_ was set, so the start is first brought
  // back to at most Count.
  if (position_ > currentIndex_->Count()) position_ = currentIndex_->Count();
  while (position_ > 0) {
    --position_;
    if (FilterRecord(currentIndex_->Row(position_), forceFilter)) return true;
  }
  position_ = -1;
  return false;
}

// Moves as mode asks and fills buffer from the row reached. The cursor change remains even when
// the call reports the end or the beginning, since NextVisible and PriorVisible then leave
// position_ outside the rows.
TGetResult TmtCustomMemTable::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  TmtCommon::TLock lock(store_);
  int count = currentIndex_->Count();
  switch (mode) {
    case gmNext:
      if (!NextVisible(false)) return grEOF;
      break;
    case gmPrior:
      if (!PriorVisible(false)) return grBOF;
      break;
    case gmCurrent:
      if (position_ < 0 || position_ >= count) return grError;
      // The row under the cursor may have changed or lost its master since it was read, so it is
      // tested again.
      if (filtering_ && !FilterRecord(currentIndex_->Row(position_), false)) return grError;
      break;
  }
  TmtRecord* target = AsRecord(buffer);
  TmtRecord* row = currentIndex_->Row(position_);
  // The buffer is used over and over, so the long values of its last record are freed before the
  // new row is copied over their pointers.
  store_->FreeLongValues(target);
  store_->InitRecord(target);
  store_->CopyRecord(row, target);
  // Lets InternalSetToRecord and GetRecNo work without searching the index.
  target->IndexPos = position_;
  // Bit 0 marks records held by the store; AddNewRow, InternalPost and KeepVersion set it. The
  // buffer is a mere copy, so the bit is taken off.
  target->Flags &= static_cast<Byte>(~1);
  TBookmarkData bookmark{row->SlotNo, row->UniqueNo, 0};
  Byte* slot = BookmarkSlot(target);
  std::memcpy(slot, &bookmark, 8);
  slot[8] = bfCurrent;
  // Comes last, because calculated fields read the data fields just copied.
  if (recalcOnFetch_) GetCalcFields(buffer);
  return grOK;
}

int TmtCustomMemTable::GetRecordCount() {
  CheckActive();
  TmtCommon::TLock lock(store_);
  // Without a filter the count is that of the index. With one, FilterRecord runs for every row of
  // the index, event handler included, so the cost grows with the table.
  if (!filtering_) return currentIndex_->Count();
  int count = 0;
  for (int i = 0; i < currentIndex_->Count(); ++i)
    if (FilterRecord(currentIndex_->Row(i), false)) ++count;
  return count;
}

// Gives the 1-based position in the current index, not the number among the visible rows: if a
// filter shows only positions 2 and 5, the results are 3 and 6. An empty or closed table gives -1.
int TmtCustomMemTable::GetRecNo() {
  if (!Active() || IsEmpty()) return -1;
  TmtRecord* buffer = AsRecord(ActiveBuffer());
  return buffer && buffer->IndexPos >= 0 ? buffer->IndexPos + 1 : -1;
}

void TmtCustomMemTable::SetRecNoValue(int value) {
  int current = GetRecNo();
  // The present number and numbers outside 1 to Count are ignored without an error. In a closed
  // table Count is 0, so nothing happens.
  if (value == current || value < 1 || value > currentIndex_->Count()) return;
  if (filtering_) {
    MoveBy(value - current);
    return;
  }
  CheckBrowseMode();
  DoBeforeScroll();
  position_ = value - 1;
  Resync({rmCenter});
  DoAfterScroll();
}

bool TmtCustomMemTable::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  // The search moves position_ directly, so the base class is told that its own idea of the cursor
  // position no longer holds.
  CursorPosChanged();
  // A restart begins just outside the rows, at -1 or at Count, since NextVisible and PriorVisible
  // step before they look.
  if (restart) position_ = goForward ? -1 : currentIndex_->Count();
  // The filter is forced, so OnFilterRecord decides even while Filtered is off.
  bool found = goForward ? NextVisible(true) : PriorVisible(true);
  if (found) {
    Resync({rmExact, rmCenter});
    SetFound(true);
    DoAfterScroll();
  }
  return found;
}

void TmtCustomMemTable::SetBlockReadSizeValue(int value) {
  // Two values have a special meaning: 0 ends block reading and reads the buffers anew at the same
  // place, and -1 ends it and moves on to the next record. All others go to the base class.
  if (value > 0 || value < -1) {
    TDataSet::SetBlockReadSizeValue(value);
    return;
  }
  TDataSet::SetBlockReadSizeValue(0);
  if (!Active()) return;
  if (value == -1) Next();
  else Resync({});
}

TUpdateStatus TmtCustomMemTable::UpdateStatus() const {
  // The status was copied into the buffer along with the row. Without a record the base class
  // answers.
  TmtRecord* record = Active() && !IsEmpty() ? AsRecord(ActiveBuffer()) : nullptr;
  return record ? static_cast<TUpdateStatus>(record->UpdateStatus) : TDataSet::UpdateStatus();
}

// Filter

void TmtCustomMemTable::UpdateFilterState() {
  TmtCommon::TLock lock(store_);
  // Caches whether FilterRecord has anything to test, so that plain tables skip it. Code that
  // changes one of the four conditions must call this method again. Deleted rows count because
  // versioning leaves them in their slots, from where they must not show.
  filtering_ = store_->DeletedCount() > 0 || (Filtered() && OnFilterRecord().Assigned()) ||
               MasterDetailApplies() || rangeActive_;
}

void TmtCustomMemTable::DoFilterRecord(bool& accept) {
  if (OnFilterRecord()) OnFilterRecord()(this, accept);
}

bool TmtCustomMemTable::RowInRange(const TmtRecord* row) const {
  // An equal comparison passes at both ends, so the range includes them: with 10 to 20 on one
  // ascending number field, rows 10 and 20 are in, 9 fails the first test and 21 the second.
  return CompareRecords(*store_, indexFields_, 0, mtcmAbove, false, rangeIgnoreNullKeyValues_, rangeStart_, row) <= 0 &&
         CompareRecords(*store_, indexFields_, 0, mtcmBelow, false, rangeIgnoreNullKeyValues_, rangeEnd_, row) >= 0;
}

// Only as many fields are compared as both sides have: two master fields and three detail fields
// give 2, and the third detail field plays no part.
int TmtCustomMemTable::MasterKeyCount() const {
  return std::min(static_cast<int>(masterLink_->Fields().size()), DetailKeyList().Count());
}

bool TmtCustomMemTable::RowMatchesMaster(const TmtRecord* row) const {
  return CompareRecords(*store_, DetailKeyList(), MasterKeyCount(), mtcmIndex, false, false, masterValues_, row) == 0;
}

// Tells whether the rows of one master lie side by side in the current index. If so, it returns
// the index fields, and the cursor can jump to the group and stop behind it. Null means that rows
// have to be tested one by one. A stale index does not qualify, as its order cannot be relied on.
const TmtFieldList* TmtCustomMemTable::OrderedDetailKey() const {
  if (!MasterDetailApplies() || !masterValues_ || currentIndex_->IsRowOrder() || !currentIndex_->UpToDate())
    return nullptr;
  int n = MasterKeyCount();
  if (n == 0 || n > indexFields_.Count()) return nullptr;
  // The detail fields must be the leading index fields, in the same order and with the same
  // options. With no detail fields set, the index fields are the detail key themselves and there
  // is nothing to compare.
  for (int i = 0; i < n && detailFieldList_.Count() > 0; ++i)
    if (detailFieldList_[i].Field != indexFields_[i].Field || detailFieldList_[i].Options != indexFields_[i].Options)
      return nullptr;
  return &indexFields_;
}

// The index position of the master's first row (or where it would be).
int TmtCustomMemTable::FirstDetailPosition() {
  int n = MasterKeyCount();
  TmtFieldList key;
  for (int i = 0; i < n; ++i) key.Add(indexFields_[i]);
  bool found = false;
  int position = 0;
  // The filter is left out of the search because NextVisible applies it to the rows afterwards.
  // found is not needed: without a match position is where the master's rows would be, which is
  // just as good a start.
  currentIndex_->FindKey(key, masterValues_, found, position, false, false);
  // The search may hit any one of several equal rows, so it goes back to the first. For the keys
  // 3, 5, 5, 5, 7 a hit at position 2 ends at 1.
  while (position > 0 &&
         CompareRecords(*store_, key, n, mtcmIndex, false, false, masterValues_, currentIndex_->Row(position - 1)) == 0)
    --position;
  return position;
}

// Decides whether a row is visible: first deletion, then range, then master, and the user's
// handler last, as far as the row got that far. force runs the handler even with the filter off. A
// deleted row is refused in any case.
bool TmtCustomMemTable::FilterRecord(TmtRecord* row, bool force) {
  if (!force && !filtering_) return true;
  if (row->UpdateStatus == usDeleted) return false;
  bool accept = true;
  // In the state dsFilter field access reads from filterRecord_, so the handler sees the tested
  // row and not the active one. State and record are saved because a handler may itself cause rows
  // to be filtered.
  TDataSetState saved = SetTempState(dsFilter);
  TmtRecord* previous = filterRecord_;
  filterRecord_ = row;
  TryFinally(
      [&] {
        // Calculated fields may be part of the range or master key, so they are computed before
        // the comparisons.
        if (recalcOnIndex_) RecalcRow(row);
        if (rangeActive_) accept = RowInRange(row);
        if (accept && MasterDetailApplies() && masterValues_) accept = RowMatchesMaster(row);
        if (accept && (force || Filtered())) DoFilterRecord(accept);
      },
      [&] {
        filterRecord_ = previous;
        RestoreState(saved);
      });
  return accept;
}

// The state is worked out first, because Refresh already reads through the filter. The buffers are
// cleared since their records may no longer pass it.
void TmtCustomMemTable::RefilterFromFirst() {
  UpdateFilterState();
  ClearBuffers();
  Refresh();
  First();
}

void TmtCustomMemTable::SetFilteredValue(bool value) {
  if (value == Filtered()) return;
  TDataSet::SetFilteredValue(value);
  if (Active()) RefilterFromFirst();
}

void TmtCustomMemTable::SetFilterText(const AnsiString& value) {
  TDataSet::SetFilterText(value);
  if (!Active()) return;
  // With the filter off the visible rows do not change, so the cursor stays where it is.
  if (Filtered()) RefilterFromFirst();
  else UpdateFilterState();
}

void TmtCustomMemTable::SetOnFilterRecordValue(const TFilterRecordEvent& value) {
  TDataSet::SetOnFilterRecordValue(value);
  UpdateFilterState();
}

// Copying between datasets

void TmtCustomMemTable::CopyStructure(TDataSet* source, Word flags) {
  // Null leaves out no table, so this one is closed along with the others on the store. That
  // happens even if source turns out to be null.
  store_->CloseAllBut(nullptr);
  if (!source) return;
  // An inactive source only has its definitions read; it is not opened for this.
  if (!source->Active()) source->InitFieldDefs();
  if (source->FieldDefs()->Count() > mtMaxFields) throw EMemTableError(kmtTooManyFieldDefs);
  FieldDefs()->Assign(source->FieldDefs());
  // Runs backwards because deleting a definition takes it out of the collection and moves up those
  // behind it.
  for (int i = FieldDefs()->Count() - 1; i >= 0; --i) {
    TFieldDef* def = FieldDefs()->Items(i);
    if (!mtIsSupportedType(def->DataType()) || ((flags & mtcfSourceFieldsOnly) && !source->FindField(def->Name())))
      delete def;
  }
  DestroyFields();
  // Field objects are made here only when the source has persistent fields. Otherwise InternalOpen
  // creates default fields from the definitions.
  if (!source->DefaultFields())
    for (int i = 0; i < FieldDefs()->Count(); ++i) FieldDefs()->Items(i)->CreateField(this);
  for (int i = 0; i < source->FieldCount(); ++i) {
    TField* field = source->Fields()->Fields(i);
    // Lookup and calculated fields are copied field by field and only on request, separately from
    // the definitions taken over above.
    bool wanted = (field->FieldKind() == fkLookup && (flags & mtcfLookupFields)) ||
                  (field->FieldKind() == fkCalculated && (flags & mtcfCalculatedFields));
    if (!wanted) continue;
    TField* clone = CloneField(field);
    // The target may have fewer fields than the source, so the index is capped: a source field at
    // index 7 goes to 4 in a table of five fields.
    if (clone && (flags & mtcfFieldPositions)) clone->SetIndex(std::min(field->Index(), FieldCount() - 1));
  }
  if (flags & mtcfProperties) CopyAllFieldProperties(source, this);
  ResetCounter();
}

// Makes a field of the same class for this table. Null, or a type the table cannot store, gives
// null, so callers must test the result.
TField* TmtCustomMemTable::CloneField(TField* source) {
  if (!source || !mtIsSupportedType(source->DataType())) return nullptr;
  // The new field belongs to the table's owner, such as the form, or to the table itself when it
  // has none.
  auto* field = static_cast<TField*>(source->ClassType()->Create(Owner() ? Owner() : this));
  field->SetSize(source->Size());
  field->SetFieldKind(source->FieldKind());
  field->SetFieldName(source->FieldName());
  field->SetKeyFields(source->KeyFields());
  field->SetLookupDataSet(source->LookupDataSet());
  field->SetLookupResultField(source->LookupResultField());
  field->SetLookupKeyFields(source->LookupKeyFields());
  auto* bcd = dynamic_cast<TBCDField*>(field);
  // The clone was created from the source's own class, so if the clone is a TBCDField the source
  // is one as well and the cast holds.
  if (bcd) bcd->SetPrecision(static_cast<TBCDField*>(source)->Precision());
  // The field joins the table last, when its name, kind and lookup settings are complete.
  field->SetDataSet(this);
  return field;
}

namespace {

// Casts both fields to one field class when both are of it.
template <class F>
bool Both(TField* source, TField* target, F*& s, F*& t) {
  s = dynamic_cast<F*>(source);
  t = dynamic_cast<F*>(target);
  return s && t;
}

// The blocks do not exclude one another, as field classes build on each other: a float field
// passes through the numeric block for its formats and through the float block for its limits.
void CopyClassProperties(TField* source, TField* target) {
  TNumericField *ns, *nt;
  if (Both(source, target, ns, nt)) {
    nt->SetDisplayFormat(ns->DisplayFormat());
    nt->SetEditFormat(ns->EditFormat());
  }
  TIntegerField *is, *it;
  if (Both(source, target, is, it)) {
    it->SetMinValue(is->MinValue());
    it->SetMaxValue(is->MaxValue());
  }
  TDateTimeField *ds, *dt;
  if (Both(source, target, ds, dt)) dt->SetDisplayFormat(ds->DisplayFormat());
  TBooleanField *bs, *bt;
  if (Both(source, target, bs, bt)) bt->SetDisplayValues(bs->DisplayValues());
  TStringField *ss, *st;
  if (Both(source, target, ss, st)) st->SetTransliterate(ss->Transliterate());
  TFloatField *fs, *ft;
  if (Both(source, target, fs, ft)) {
    ft->SetMinValue(fs->MinValue());
    ft->SetMaxValue(fs->MaxValue());
    ft->SetPrecision(fs->Precision());
    ft->SetCurrency(fs->Currency());
  }
  TBCDField *cs, *ct;
  if (Both(source, target, cs, ct)) ct->SetCurrency(cs->Currency());
  TBlobField *ls, *lt;
  if (Both(source, target, ls, lt)) lt->SetBlobType(ls->BlobType());
}

}  // namespace

void TmtCustomMemTable::CopyFieldProperties(TField* source, TField* target) {
  // A null source is allowed, so CopyAllFieldProperties can pass on the result of FindField
  // unchecked; a target field without a counterpart keeps its settings.
  if (!source || !target || source == target) return;
  target->SetEditMask(source->EditMask());
  target->SetDisplayWidth(source->DisplayWidth());
  target->SetDisplayLabel(source->DisplayLabel());
  target->SetRequired(source->Required());
  target->SetReadOnly(source->ReadOnly());
  target->SetVisible(source->Visible());
  target->SetDefaultExpression(source->DefaultExpression());
  target->SetAlignment(source->Alignment());
  CopyClassProperties(source, target);
  // The handler runs after all properties are copied, so it has the last word on them.
  if (OnSetupFieldProperties) OnSetupFieldProperties(this, target);
}

void TmtCustomMemTable::CopyAllFieldProperties(TDataSet* source, TDataSet* target) {
  for (int i = 0; i < target->FieldCount(); ++i) {
    TField* field = target->Fields()->Fields(i);
    CopyFieldProperties(source->FindField(field->FieldName()), field);
  }
}

// Pairs fields by name, target first and source second. Target fields the source lacks are left
// out without an error.
TmtCustomMemTable::TFieldPairs TmtCustomMemTable::FieldMap(TDataSet* source, TDataSet* target) const {
  TFieldPairs map;
  bool targetHasRows = !target->IsEmpty();
  for (int i = 0; i < target->FieldCount(); ++i) {
    TField* field = target->Fields()->Fields(i);
    if (field->FieldKind() == fkLookup || field->FieldKind() == fkAggregate) continue;
    if (!mtIsSupportedType(field->DataType())) continue;
    // In a target that has rows the source's counter values could clash with numbers already
    // given, so the target's own numbering applies. An empty target takes the values over.
    if (field->DataType() == ftAutoInc && targetHasRows) continue;
    if (TField* from = source->FindField(field->FieldName())) map.emplace_back(field, from);
  }
  return map;
}

void TmtCustomMemTable::CopyRecord(TDataSet* source, TDataSet* target,
                                   const TFieldPairs& map, bool ignoreErrors) {
  for (auto [to, from] : map) {
    // The try is inside the loop: when errors are ignored, a field that fails keeps its state and
    // the rest of the record is still copied.
    try {
      if (source == this && OnSaveField) OnSaveField(this, from->FieldNo(), from);
      // Fields of the same class exchange variants. Different classes go through text, which the
      // target field then converts to its own type.
      if (from->IsNull()) to->Clear();
      else if (from->ClassType() == to->ClassType()) to->SetAsVariant(from->AsVariant());
      else to->SetAsString(from->AsString());
      if (target == this && OnLoadField) OnLoadField(this, to->FieldNo(), to);
    } catch (const std::exception&) {
      if (!ignoreErrors) throw;
    }
  }
}

// Copies from the source's current record to its end and returns how many rows the target took.
// Callers must have positioned the source. Rows turned down by a handler, or failing with
// ignoreErrors, do not count.
int TmtCustomMemTable::CopyRecords(TDataSet* source, TDataSet* target, bool ignoreErrors, int limit) {
  if (!source || !target || source == target) return 0;
  auto map = FieldMap(source, target);
  Progress(0, mtpcCopy);
  int total = 0;
  // The source is asked for its record count only when someone listens, as counting can be slow or
  // fail. If no count is to be had, one report of 50 percent replaces the running ones.
  if (OnProgress) {
    try {
      total = source->RecordCount();
    } catch (const std::exception&) {
      total = 0;
    }
    if (total <= 0) Progress(50, mtpcCopy);
  }
  // Writing reports through SavedCompletely, loading through LoadedCompletely.
  bool& completely = source == this ? savedCompletely_ : loadedCompletely_;
  // Assumed until the limit cuts the copy short, which is the one place that can change it.
  completely = true;
  int count = 0;
  if (CanCopyRows(source, target, map, limit))
    count = CopyRows(static_cast<TmtCustomMemTable*>(source), static_cast<TmtCustomMemTable*>(target), map,
                     ignoreErrors, total);
  else for (int seen = 1; !source->Eof(); ++seen) {
    // Reports every hundredth record: 200 of 1000 gives 20. The product is formed in 64 bits
    // because 30 million records times 100 no longer fit into 32.
    if (seen % 100 == 0 && total > 0) Progress(static_cast<int>(Int64{seen} * 100 / total), mtpcCopy);
    bool accept = true;
    if (source == this && OnSaveRecord) OnSaveRecord(this, accept);
    if (accept) {
      target->Append();
      try {
        CopyRecord(source, target, map, ignoreErrors);
        bool keep = true;
        if (target == this && OnLoadRecord) OnLoadRecord(this, keep);
        if (keep) {
          target->Post();
          ++count;
        } else {
          target->Cancel();
        }
      } catch (const std::exception&) {
        // Takes the target out of its insert state before the next record is tried or the
        // exception goes on.
        target->Cancel();
        if (!ignoreErrors) throw;
      }
    }
    source->Next();
    // Tested after Next, so Eof tells whether the limit happened to take everything: a limit of 10
    // is complete for 10 source rows and incomplete for 11.
    if (limit > 0 && count >= limit) {
      completely = source->Eof();
      break;
    }
  }
  Progress(100, mtpcCopy);
  return count;
}

namespace {

// A target field that takes a value as it is: no checks, handlers, defaults or computation.
bool TakesValuesPlainly(const TField* field) {
  return field->FieldKind() == fkData && !field->Required() && !field->ReadOnly() && !field->OnValidate &&
         !field->OnChange && field->DefaultExpression().empty();
}

// These flags decide how a value is kept in a row. CanCopyRows demands that they match, and
// CopiedRow relies on it.
constexpr Byte kStorageFlags = mtffLong | mtffCompressed;

// A new row of the store out holding the mapped values of row of the store in (same types and storage).
TmtRecord* CopiedRow(const TmtCommon& in, TmtCommon& out, const TmtRecord* row,
                     const std::vector<std::pair<TField*, TField*>>& map) {
  TmtRecord* copy = out.NewRecord();
  for (auto [to, from] : map) {
    // A short value is copied together with its flag byte, so NULL comes along by itself; a 4-byte
    // integer means 5 bytes. A long value is handed to SetLongValue, and a missing one leaves the
    // slot as NewRecord made it.
    if (!in.IsLongField(from->FieldNo()))
      std::memcpy(out.FieldSlot(copy, to), row->Data() + in.FieldOffset(from->FieldNo()),
                  1 + NativeDataSize(to->DataType(), to->Size()));
    else if (const Byte* value = in.LongValue(row, from->FieldNo(), false))
      out.SetLongValue(copy, to, mtLongValueData(value), mtLongValueSize(value));
  }
  return copy;
}

}  // namespace

// Tells whether rows can go from store to store without Append and Post and still give the same
// result. Anything that would notice the single steps rules it out: handlers, compression events,
// filters, a counter field or an index order in the target.
bool TmtCustomMemTable::CanCopyRows(TDataSet* source, TDataSet* target, const TFieldPairs& map, int limit) const {
  auto* from = dynamic_cast<TmtCustomMemTable*>(source);
  auto* to = dynamic_cast<TmtCustomMemTable*>(target);
  if (limit > 0 || !from || !to || from->store_ == to->store_ || OnSaveRecord || OnSaveField || OnLoadRecord ||
      OnLoadField || from->store_->Owner()->CompressionEventsAssigned() ||
      to->store_->Owner()->CompressionEventsAssigned())
    return false;
  if (!from->RowStepsUnobserved() || !to->RowStepsUnobserved() || from->filtering_ || to->filtering_ || to->readOnly_ ||
      to->counterField_ || to->currentIndex_ != to->indexes_->RowOrderIndex() || to->MasterDetailApplies())
    return false;
  // The target must be alone on its store. Entries of tables that have left are null and are not
  // counted.
  int tables = 0;
  for (TmtCustomMemTable* table : to->store_->Tables()) tables += table != nullptr;
  if (tables != 1) return false;
  // All target fields are checked, not just the mapped ones, because Post would also look at a
  // required field or a default that the source does not supply.
  for (int i = 0; i < to->FieldCount(); ++i)
    if (!TakesValuesPlainly(to->Fields()->Fields(i))) return false;
  for (auto [t, f] : map) {
    // CopiedRow copies bytes without converting them, so type, size and storage must be the same
    // on both sides.
    if (f->FieldKind() != fkData || f->DataType() != t->DataType() || f->Size() != t->Size() ||
        (from->store_->FieldFlags(f->FieldNo()) & kStorageFlags) != (to->store_->FieldFlags(t->FieldNo()) & kStorageFlags))
      return false;
  }
  return true;
}

int TmtCustomMemTable::CopyRows(TmtCustomMemTable* from, TmtCustomMemTable* to, const TFieldPairs& map,
                                bool ignoreErrors, int total) {
  // At the end there is no current record whose index position could serve as the start.
  if (from->Eof()) return 0;
  int count = 0;
  {
    // Both stores stay locked for the whole copy. The locks end with this block, before the two
    // datasets move their cursors below.
    TmtCommon::TLock lockIn(from->store_);
    TmtCommon::TLock lockOut(to->store_);
    int first = AsRecord(from->ActiveBuffer())->IndexPos;
    for (int pos = first; pos < from->currentIndex_->Count(); ++pos) {
      int seen = pos - first + 1;
      if (seen % 100 == 0 && total > 0) Progress(static_cast<int>(Int64{seen} * 100 / total), mtpcCopy);
      TmtRecord* copy = CopiedRow(*from->store_, *to->store_, from->currentIndex_->Row(pos), map);
      try {
        // The row is checked before it enters the store. A duplicate key leaves it ownerless, so
        // it is freed here; after AddNewRow it belongs to the store. Null means there is no stored
        // row to exempt from the check.
        to->indexes_->CheckUnique(copy, nullptr);
      } catch (const std::exception&) {
        to->store_->FreeRecord(copy);
        if (!ignoreErrors) throw;
        continue;
      }
      to->AddNewRow(copy, -1);
      ++count;
    }
  }
  // Where Append, Post and Next would have left them.
  from->Last();
  // Last stops on the last record; only the step beyond it sets Eof.
  from->Next();
  if (count > 0) to->Last();
  return count;
}

// Replaces or extends this table's rows by those of source. Both datasets are put into a plain
// state for the copy, and the second part puts filter, master link, index flag, position and
// controls back, even after an exception.
void TmtCustomMemTable::FillFromDataSet(TDataSet* source, Word flags) {
  if (!source || source == this) return;
  // Appending keeps the present rows, whereas a new structure needs the table closed and empty, so
  // the two exclude each other.
  if ((flags & mtcfAppend) && (flags & (mtcfStructure | mtcfProperties))) throw EMemTableError(kmtAppendAndStructure);
  bool wasLoading = loading_;
  loading_ = true;
  if (OnLoad) OnLoad(this, 0, nullptr);
  if (flags & mtcfStructure) Close();
  else if (!(flags & mtcfAppend)) ClearAllRows();
  bool wasFiltered = Filtered();
  TDataSource* master = MasterSource();
  bool indexesOn = enableIndexes_;
  // Switched off so that indexes need not follow row by row; they are loaded in one go after the
  // copy. mtcfKeepIndexes leaves them on.
  if (!(flags & mtcfKeepIndexes)) enableIndexes_ = false;
  DisableControls();
  source->DisableControls();
  bool sourceWasActive = source->Active();
  TBookmarkStr bookmark;
  TryFinally(
      [&] {
        if (!sourceWasActive) source->Open();
        // A source may be unable to give a bookmark. The copy goes ahead all the same, but the
        // source's position is then not restored.
        try {
          bookmark = source->Bookmark();
        } catch (const std::exception&) {
        }
        // A filter or master link could hide rows or put master values into new ones while
        // loading, so both are taken off.
        SetFiltered(false);
        SetMasterSource(nullptr);
        if (flags & mtcfStructure) CopyStructure(source, flags);
        Open();
        if (!(flags & mtcfAppend) && (flags & mtcfProperties)) CopyAllFieldProperties(source, this);
        if (!source->Bof()) source->First();
        loadedCount_ = CopyRecords(source, this, flags & mtcfIgnoreErrors, loadLimit_);
        First();
        // Set back before the reload and not left to the cleanup, which runs only after it. The
        // cleanup repeats it for the case that the copy fails.
        enableIndexes_ = indexesOn;
        store_->ReloadAllIndexes();
      },
      [&] {
        enableIndexes_ = indexesOn;
        // A failure to find the old position is swallowed, as it would otherwise skip the
        // remaining cleanup, such as EnableControls.
        try {
          if (!bookmark.empty() && source->Active()) source->SetBookmark(bookmark);
        } catch (const std::exception&) {
        }
        if (!sourceWasActive) source->Close();
        SetFiltered(wasFiltered);
        SetMasterSource(master);
        source->EnableControls();
        EnableControls();
        loading_ = wasLoading;
      });
}

// The common frame of WriteToDataSet and MergeIntoDataSet. copy runs with both datasets open in
// browse state and this table on its first record, and returns the number that becomes
// savedCount_.
void TmtCustomMemTable::WriteInto(TDataSet* target, const std::function<int()>& copy) {
  if (OnSave) OnSave(this, 0, nullptr);
  DisableControls();
  target->DisableControls();
  bool targetWasActive = target->Active();
  TryFinally(
      [&] {
        if (!targetWasActive) target->Open();
        target->CheckBrowseMode();
        Open();
        CheckBrowseMode();
        First();
        savedCount_ = copy();
      },
      [&] {
        // Open may have been what failed, hence the test before the target is moved.
        if (target->Active()) target->First();
        if (!targetWasActive) target->Close();
        target->EnableControls();
        EnableControls();
      });
}

void TmtCustomMemTable::WriteToDataSet(TDataSet* target, Word flags) {
  if (!target || target == this) return;
  WriteInto(target, [&] { return CopyRecords(this, target, flags & mtcfIgnoreErrors, saveLimit_); });
}

void TmtCustomMemTable::MergeIntoDataSet(TDataSet* target, const AnsiString& keyFields, Word flags) {
  CheckBrowseMode();
  if (!target || target == this) return;
  // The 0 means no limit; saveLimit_ is not applied to a merge.
  WriteInto(target, [&] { return UpdateRecordsByKey(target, keyFields, flags, 0); });
}

// For each record the target is searched by key, then edited when found or appended when not, as
// far as flags allow; otherwise the record is passed over. Returns the number of records posted.
int TmtCustomMemTable::UpdateRecordsByKey(TDataSet* target, const AnsiString& keyFields, Word flags, int limit) {
  Progress(0, mtpcUpdate);
  TmtFieldList keys;
  mtBuildFieldList(this, keyFields, keys);
  AnsiString names;
  // The names are put together again from the parsed list, which strips the options: "A;B:DC"
  // becomes "A;B", the plain form that Locate of any dataset takes.
  for (int i = 0; i < keys.Count(); ++i) names += (i ? ";" : "") + keys[i].Field->FieldName();
  auto map = FieldMap(this, target);
  int total = RecordCount();
  int count = 0;
  int seen = 0;
  for (First(); !Eof(); Next()) {
    if (++seen % 100 == 0 && total > 0) Progress(static_cast<int>(Int64{seen} * 100 / total), mtpcUpdate);
    bool accept = true;
    if (OnSaveRecord) OnSaveRecord(this, accept);
    if (!accept) continue;
    // Locate wants a single value for one field and an array for several.
    Variant key = keys.Count() == 1 ? keys[0].Field->AsVariant() : FieldValues(names);
    bool found = target->Locate(names, key, {});
    if (found && (flags & mtmfUpdate)) target->Edit();
    else if (!found && (flags & mtmfAppend)) target->Append();
    else continue;
    for (auto [to, from] : map) {
      if (from->IsNull()) to->Clear();
      else to->SetAsString(from->AsString());
    }
    bool keep = true;
    if (OnLoadRecord) OnLoadRecord(this, keep);
    if (!keep) {
      target->Cancel();
      continue;
    }
    target->Post();
    // count is raised before the limit is looked at, so it is right without a limit too.
    if (++count >= limit && limit > 0) break;
  }
  Progress(100, mtpcUpdate);
  return count;
}

// Persistence and form data

void TmtCustomMemTable::SavePersistent() {
  // Saving once is enough until LoadPersistent clears savedSinceLoad_. The flag also blocks saving
  // after a failed load, so that a file that could not be read is not replaced.
  if (!Active() || savedSinceLoad_ || !persistent_ || persistentFile_.empty() || !persistentFormat_) return;
  // The temporary file lies in the folder of the real one, so the later rename does not have to
  // cross drives. For data.mem it is data.$$$.
  AnsiString temp = ChangeFileExt(persistentFile_, ".$$$");
  try {
    SaveToFile(temp, persistentFormat_);
  } catch (...) {
    DeleteFile(temp);
    throw;
  }
  if (persistentBackup_ && FileExists(persistentFile_)) {
    // The extension may be given with or without its dot; "bak" and ".bak" both give ".bak". The
    // backup is a copy, so the original stays in place until the new file replaces it.
    AnsiString ext = persistentBackupExt_.starts_with(".") ? persistentBackupExt_ : "." + persistentBackupExt_;
    CopyFile(persistentFile_, ChangeFileExt(persistentFile_, ext), false);
  }
  // The new file takes the old one's place in one step: a failure leaves the old file.
  std::error_code error;
  std::filesystem::rename(AnsiToUtf8(temp), AnsiToUtf8(persistentFile_), error);
  if (error) {
    DeleteFile(temp);
    throw EFCreateError(Format("Datei %s kann nicht erstellt werden", {persistentFile_}));
  }
  savedSinceLoad_ = true;
}

// Without a file there is nothing to do and no error, as on the very first run.
void TmtCustomMemTable::LoadPersistent() {
  if (!persistent_ || persistentFile_.empty() || !FileExists(persistentFile_)) return;
  // Off while loading, so that closing or opening the table on the way neither saves the
  // half-loaded rows nor starts another load. It is switched on again on both ways out.
  persistent_ = false;
  try {
    LoadFromFile(persistentFile_, persistentFormat_);
    First();
  } catch (...) {
    persistent_ = true;
    // What could not be read is not written over at the close.
    savedSinceLoad_ = true;
    throw;
  }
  persistent_ = true;
  savedSinceLoad_ = false;
}

// Hands the fields over to the table's owner at run time, named after table and field: Table1 and
// ID give Table1ID. Fields whose name is taken there stay where they are.
void TmtCustomMemTable::MoveFieldsToOwner() {
  TComponent* owner = Owner();
  if (ComponentState().Contains(csDesigning) || ComponentCount() == 0 || !owner || owner->ComponentCount() == 0)
    return;
  for (int i = FieldCount() - 1; i >= 0; --i) {
    TField* field = Fields()->Fields(i);
    AnsiString name = Name() + field->FieldName();
    // A field name that makes no identifier (blanks, umlauts) cannot name a component: the field stays.
    if (!IsValidIdent(name) || owner->FindComponent(name)) continue;
    if (field->Owner()) field->Owner()->RemoveComponent(field);
    owner->InsertComponent(field);
    // Names must be unique among the components of one owner, so the name is set once the field
    // has its new owner, where FindComponent found it free.
    field->SetName(name);
  }
}

void TmtCustomMemTable::DefineProperties(TFiler* filer) {
  TDataSet::DefineProperties(filer);
  filer->DefineProperty(
      "Data",
      [this](TReader* reader) {
        TBytes bytes = reader->ReadBinary();
        // The bytes are only kept here. They can be loaded once the table is open and its format
        // is known, which LoadFormData does from DoAfterOpen.
        formData_ = std::make_unique<TMemoryStream>();
        if (!bytes.empty()) formData_->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
      },
      [this](TWriter* writer) {
        TMemoryStream stream;
        SaveToStream(&stream, formFormat_);
        const auto* p = static_cast<const Byte*>(stream.Memory());
        writer->WriteBinary(TBytes(p, p + stream.Size()));
      },
      storeDataOnForm_ && Active() && formFormat_);
}

void TmtCustomMemTable::LoadFormData() {
  // Moving the stream out empties formData_, so the data is loaded at the first opening only. If
  // storing on the form is off, it is simply dropped.
  std::unique_ptr<TMemoryStream> data = std::move(formData_);
  if (data && storeDataOnForm_ && formFormat_) LoadFromStream(data.get(), formFormat_);
}

// Attached tables

void TmtCustomMemTable::TakeNewStore() {
  // Makes the table the owner of a new, empty store. The table must be closed and have let go of
  // its former store, since store_, storeEntry_ and the indexes are all replaced.
  ownStore_ = std::make_unique<TmtCommon>(this);
  store_ = ownStore_.get();
  storeEntry_ = store_->AttachTable(this);
  indexes_ = std::make_unique<TmtIndexes>(this);
  // The old indexes are gone with the line before, so the pointer must be set anew at once.
  currentIndex_ = indexes_->RowOrderIndex();
}

// Does nothing for an attached table. Afterwards store_ is null, so the caller must supply another
// store right away or be in its destructor.
void TmtCustomMemTable::ReleaseOwnStore() {
  if (!ownStore_) return;
  // Works on a copy of the list, because the tables called here close and change stores, which may
  // alter the original during the loop.
  for (TmtCustomMemTable* table : std::vector<TmtCustomMemTable*>(store_->Tables()))
    if (table && table != this) table->StoreReleased();
  ownStore_.reset();
  store_ = nullptr;
}

// Called by the owner just before its store goes. Close must come first, while the old store still
// exists. There is no DetachTable, as the list of tables disappears with the store.
void TmtCustomMemTable::StoreReleased() {
  Close();
  attachedTo_ = nullptr;
  TakeNewStore();
}

// Moves the table onto another table's store, or back to one of its own for null. It closes the
// table and leaves it closed.
void TmtCustomMemTable::SetAttachedTo(TmtCustomMemTable* value) {
  if (value == attachedTo_) return;
  if (value == this) throw EMemTableError(kmtAttachToSelf);
  Close();
  if (attachedTo_) {
    store_->DetachTable(this);
    attachedTo_ = nullptr;
    TakeNewStore();
  }
  if (!value) return;
  // Sharing has one level only: tables attach to an owner, not to an attached table. After this
  // error the table stands on its own store, as a former attachment has already been dropped.
  if (value->attachedTo_) throw EMemTableError(kmtAttachToAttachment);
  // Tables that were attached to this one do not move along; they get stores of their own.
  ReleaseOwnStore();
  store_ = value->store_;
  try {
    storeEntry_ = store_->AttachTable(this);
  } catch (...) {
    // AttachTable can refuse. The table then goes back to a store of its own, since store_ already
    // points at the other one's.
    TakeNewStore();
    throw;
  }
  attachedTo_ = value;
  // Indexes are tied to the rows of one store, so the switch needs new ones.
  indexes_ = std::make_unique<TmtIndexes>(this);
  currentIndex_ = indexes_->RowOrderIndex();
  FieldDefs()->Assign(value->FieldDefs());
  CloneMissingFields(value);
}

// Not under the store's lock: a lock taken before the switch would not be left after it.
void TmtCustomMemTable::SetStandalone(bool value) {
  if (value == store_->Standalone()) return;
  if (Active()) throw EMemTableError(kmtTableMustBeClosed);
  if (attachedTo_) throw EMemTableError(kmtTableIsAttached);
  store_->SetStandalone(value);
}

void TmtCustomMemTable::CloneMissingFields(TmtCustomMemTable* other) {
  for (int i = 0; i < other->FieldCount(); ++i) {
    TField* field = other->Fields()->Fields(i);
    // A field that already exists under the name is kept with its own settings, even if they
    // differ.
    if (FindField(field->FieldName())) continue;
    TField* clone = CloneField(field);
    if (clone) CopyFieldProperties(field, clone);
  }
}

void TmtCustomMemTable::ReflectOnOtherTables(int kind, const TmtRecord* record, TmtRecord* stored) {
  // Each table has its own indexes over the common rows, so every open one must follow the change.
  // The position is -1 because a place in this table's index means nothing in theirs. Null entries
  // belong to tables that have left.
  for (TmtCustomMemTable* table : store_->Tables())
    if (table && table != this && table->IsCursorOpen())
      table->Indexes()->ReflectChange(static_cast<TmtChangeKind>(kind), record, stored, -1);
}

// Goes to the record on which another table on the same rows stands. It returns silently if that
// is no memory table, is closed or is empty, but raises an error if the row is missing here or
// hidden by the filter.
void TmtCustomMemTable::GotoCurrentOf(TDataSet* dataSet) {
  auto* other = dynamic_cast<TmtCustomMemTable*>(dataSet);
  if (!other || !other->Active() || other->IsEmpty()) return;
  CheckBrowseMode();
  TmtCommon::TLock lock(store_);
  int found = -1;
  TmtRecord* row = nullptr;
  // Searches by slot number, which tables on one store have in common, while their index positions
  // may differ.
  if (currentIndex_->FindSlot(AsRecord(other->ActiveBuffer())->SlotNo, found)) row = currentIndex_->Row(found);
  if (!row || !FilterRecord(row, false)) throw Exception(kmtRecordNotFound);
  DoBeforeScroll();
  position_ = found;
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

// Versions and transactions

void TmtCustomMemTable::KeepVersion(TmtRecord* target, const TmtRecord* stored) {
  // Hangs a copy of stored, as it is now, onto target as its older version, so it must be called
  // before the values change. On an edit target is the buffer that InternalPost then moves into
  // the row; on a delete both are the same row.
  if (!store_->EnableVersioning()) return;
  // In this mode only the state before the first change is of interest. Later changes keep the
  // version that is already there.
  if (store_->VersioningMode() == mtvm1SinceCheckPoint && stored->Older) return;
  TmtRecord* copy = store_->DuplicateRecord(stored, true);
  copy->Flags |= 1;
  target->Older = copy;
}

void TmtCustomMemTable::BeginTransaction() {
  if (!Active()) return;
  // A rollback goes back version by version, so all versions must be kept, not just the first.
  if (!store_->EnableVersioning() || store_->VersioningMode() != mtvmAllSinceCheckPoint)
    throw EMemTableError(kmtTransactionNeedsVersioning);
  store_->SetTransactionLevel(store_->TransactionLevel() + 1);
}

void TmtCustomMemTable::CommitTransaction() {
  if (!Active() || store_->TransactionLevel() <= 0) return;
  {
    TmtCommon::TLock lock(store_);
    Integer level = store_->TransactionLevel();
    // Rows changed in this transaction pass to the one around it: when level 2 is committed, rows
    // marked 2 are marked 1.
    for (int slot = 0; slot < store_->RowCount(); ++slot)
      if (TmtRecord* row = store_->Row(slot); row && row->TransLevel == level) row->TransLevel = level - 1;
    store_->SetTransactionLevel(level - 1);
    for (TmtCustomMemTable* table : store_->Tables())
      if (table && table->IsCursorOpen()) table->UpdateIndexes();
  }
  // Stands outside the block so that the lock is released before the dataset reads its records
  // again.
  Refresh();
}

// Undoes the changes of one slot made at level; false when the slot is freed.
bool TmtCustomMemTable::RollBackRow(int slot, Integer level) {
  TmtRecord* row = store_->Row(slot);
  // Each round takes off one version made at this level: with A from level 0 and B and C from
  // level 1, C and then B are freed and A is back in the slot.
  while (row && row->TransLevel == level) {
    // The row did not exist before the transaction, so undoing means removing it altogether.
    if (row->UpdateStatus == usInserted) {
      store_->DeleteRow(row);
      return false;
    }
    if (row->UpdateStatus == usUnmodified || !row->Older) break;
    TmtRecord* older = row->Older;
    // CountDeleted was raised when the row was deleted and has to follow, since UpdateFilterState
    // reads the count.
    if (row->UpdateStatus == usDeleted) store_->CountDeleted(-1);
    // The chain is cut first, so that freeing the newer version does not touch the older one that
    // takes its place.
    row->Older = nullptr;
    store_->FreeRecord(row, true, false);
    store_->ReplaceRow(slot, older);
    row = older;
  }
  return true;
}

void TmtCustomMemTable::RollbackTransaction() {
  if (!Active() || store_->TransactionLevel() <= 0) return;
  {
    TmtCommon::TLock lock(store_);
    if (State() == dsEdit || State() == dsInsert) Cancel();
    Integer level = store_->TransactionLevel();
    // Worked out afresh: the store counts as modified if any remaining row still differs from its
    // unmodified state. RollBackRow also returns true for an empty slot, hence the second look at
    // the row.
    bool modified = false;
    for (int slot = 0; slot < store_->RowCount(); ++slot)
      if (RollBackRow(slot, level) && store_->Row(slot) && store_->Row(slot)->UpdateStatus != usUnmodified)
        modified = true;
    store_->SetModified(modified);
    store_->SetTransactionLevel(level - 1);
    // The number of deleted rows may have dropped to 0. The indexes are loaded anew because
    // ReplaceRow has put other row records into the slots.
    UpdateFilterState();
    store_->ReloadAllIndexes();
  }
  ClearBuffers();
  First();
}

// The delta handler

void TmtCustomMemTable::SetDeltaHandler(TmtCustomDeltaHandler* value) {
  // Table and handler refer to each other one to one, and both ends change here. The early return
  // also ends the mutual calls when a link is undone.
  if (value == deltaHandler_) return;
  if (deltaHandler_) {
    deltaHandler_->SetTableLink(nullptr);
    deltaHandler_->RemoveFreeNotification(this);
  }
  deltaHandler_ = value;
  if (!value) return;
  // The former table must let go before the new link is set, because its call sets the handler's
  // table to null.
  if (value->Table() && value->Table() != this) value->Table()->SetDeltaHandler(nullptr);
  value->SetTableLink(this);
  value->FreeNotification(this);
}

TmtCustomDeltaHandler::~TmtCustomDeltaHandler() {
  if (table_) table_->SetDeltaHandler(nullptr);
}

void TmtCustomDeltaHandler::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == table_) table_ = nullptr;
}

// Gives the field's value in the current row or in its oldest version, by making that row the
// table's override record while it is read. The former override is put back even if reading fails.
// OnGetValue may replace the value.
Variant TmtCustomDeltaHandler::Value(TField* field, bool oldest) {
  TmtRecord* row = oldest ? oldest_ : row_;
  TmtRecord* previous = table_->CurrentRecordOverride();
  table_->SetCurrentRecordOverride(row);
  Variant value;
  TryFinally([&] { value = field->AsVariant(); }, [&] { table_->SetCurrentRecordOverride(previous); });
  if (OnGetValue) OnGetValue(this, field, value);
  return value;
}

void TmtCustomDeltaHandler::RunStep(int& state) {
  bool retry = true;
  while (retry) {
    // Cleared before each round, so a step runs again only when its method asks. It may change
    // state as well: an insert that finds the record already there can set usModified and retry,
    // and ModifyRecord is called next.
    retry = false;
    switch (state) {
      case usUnmodified: UnchangedRecord(retry, state); break;
      case usModified: ModifyRecord(retry, state); break;
      case usInserted: InsertRecord(retry, state); break;
      case usDeleted: DeleteRecord(retry, state); break;
      default: break;
    }
  }
}

void TmtCustomDeltaHandler::ResolveRow(TmtRecord* row) {
  TmtRecord* oldest = row;
  while (oldest->Older) oldest = oldest->Older;
  int state = row->UpdateStatus;
  // Several changes are folded into one. A row that was inserted and then edited is still an
  // insert for the target. One that was inserted and deleted again was never seen there, so it
  // counts as unchanged.
  if (oldest->UpdateStatus == usInserted) state = row->UpdateStatus == usDeleted ? usUnmodified : usInserted;
  row_ = row;
  oldest_ = oldest;
  BeforeRecord();
  RunStep(state);
  AfterRecord();
}

// Walks the slots in order and passes each row to the step that fits its change. Deleted rows take
// part, since versioning leaves them in their slots.
void TmtCustomDeltaHandler::Resolve() {
  if (!table_) throw EMemTableError(kmtDeltaHandlerUnassigned);
  TmtCustomMemTable* table = table_;
  bool autoRefresh = table->AttachedAutoRefresh();
  // Rows may be changed while they are resolved, so the other tables are refreshed once at the
  // end, after the store is unlocked.
  table->SetAttachedAutoRefresh(false);
  TmtCommon* store = table->Store();
  store->LockStore();
  TryFinally(
      [&] {
        for (int slot = 0; slot < store->RowCount(); ++slot)
          if (TmtRecord* row = store->Row(slot)) ResolveRow(row);
      },
      [&] {
        row_ = oldest_ = nullptr;
        store->UnlockStore();
        table->SetAttachedAutoRefresh(autoRefresh);
        if (autoRefresh) store->RefreshBrowsingBut(nullptr);
      });
}

// Master/detail

void TmtMasterDataLink::RecordChanged(TField* field) {
  if (!OnMasterChange) return;
  TDataSetState state = DataSource()->State();
  if (state == dsSetKey) return;
  if (state == dsEdit) {
    // While the master is being edited, only a change in one of the linking fields concerns the
    // detail rows. A change without a particular field is ignored.
    if (field && std::find(Fields().begin(), Fields().end(), field) != Fields().end()) OnMasterChange(this);
    return;
  }
  TMasterDataLink::RecordChanged(field);
}

void TmtCustomMemTable::SetMasterSource(TDataSource* value) {
  // A table that were its own master, directly or through others, would set off its own changes
  // without end.
  if (value && IsLinkedTo(value)) DatabaseError(kmtSelfReferencing, this);
  masterLink_->SetDataSource(value);
}

void TmtCustomMemTable::SetMasterFields(const AnsiString& value) { masterLink_->SetFieldNames(value); }

void TmtCustomMemTable::SetDetailFields(const AnsiString& value) {
  detailFields_ = value;
  if (Active()) BuildDetailFieldList();
}

void TmtCustomMemTable::BuildDetailFieldList() {
  detailFieldList_.Clear();
  if (!detailFields_.empty()) mtBuildFieldList(this, detailFields_, detailFieldList_);
}

const TmtFieldList& TmtCustomMemTable::DetailKeyList() const {
  // Without detail fields the fields of the current index take their place, so switching the index
  // then changes which fields are compared with the master.
  return detailFieldList_.Count() > 0 ? detailFieldList_ : indexFields_;
}

bool TmtCustomMemTable::MasterDetailApplies() const {
  // A master source alone does not restrict the rows; there must be master fields and at least one
  // detail or index field to compare them with.
  return masterDetailActive_ && MasterSource() && !MasterFields().empty() && DetailKeyList().Count() > 0;
}

void TmtCustomMemTable::SetMasterDetailActive(bool value) {
  masterDetailActive_ = value;
  UpdateFilterState();
}

void TmtCustomMemTable::MasterChanged(TObject*) {
  UpdateFilterState();
  const auto& masterFields = masterLink_->Fields();
  const TmtFieldList& detail = DetailKeyList();
  if (!masterFields.empty() && detail.Count() > 0) {
    // The key record is made on the first change and reused until FreeFilterRecords releases it.
    // FilterRecord and FirstDetailPosition compare rows with it.
    if (!masterValues_) masterValues_ = NewKeyRecord();
    int count = std::min(static_cast<int>(masterFields.size()), detail.Count());
    for (int i = 0; i < count; ++i) SetRecordFieldValue(masterValues_, detail[i].Field, masterFields[i]->AsVariant());
  }
  // A pending edit is finished before the cursor moves to the first row of the new master.
  CheckBrowseMode();
  First();
}

void TmtCustomMemTable::MasterDisabled(TObject*) {
  UpdateFilterState();
  First();
}

// Range

void TmtCustomMemTable::SetRange(const Variant& startValues, const Variant& endValues) {
  CheckBrowseMode();
  // The range is compared on the fields of the current index, so it cannot be set in row order.
  if (indexFields_.Count() == 0) throw EMemTableError(kmtAtLeastOneField);
  FreeRecordOf(rangeStart_);
  FreeRecordOf(rangeEnd_);
  rangeStart_ = NewKeyRecord();
  rangeEnd_ = NewKeyRecord();
  SetKeyRecordFields(rangeStart_, indexFields_, startValues);
  SetKeyRecordFields(rangeEnd_, indexFields_, endValues);
  // Switched on only when both ends are filled. RefilterFromFirst then takes it into filtering_
  // and starts at the first row in range.
  rangeActive_ = true;
  RefilterFromFirst();
}

void TmtCustomMemTable::CancelRange() {
  SetRangeActive(false);
  if (Active()) RefilterFromFirst();
}

void TmtCustomMemTable::SetRangeActive(bool value) {
  // Can be switched on only while both ends exist. CancelRange leaves them in place, so the same
  // range can be activated again until the table is closed.
  rangeActive_ = value && rangeStart_ && rangeEnd_;
  UpdateFilterState();
}

// The record comes from the store but does not become one of its rows. The caller owns it and
// gives it back with FreeRecordOf.
TmtRecord* TmtCustomMemTable::NewKeyRecord() {
  TmtRecord* record = store_->NewRecord();
  store_->InitRecord(record);
  return record;
}

void TmtCustomMemTable::FreeRecordOf(TmtRecord*& record) {
  if (record) store_->FreeRecord(record, true, false);
  record = nullptr;
}

void TmtCustomMemTable::FreeFilterRecords() {
  FreeRecordOf(masterValues_);
  FreeRecordOf(rangeStart_);
  FreeRecordOf(rangeEnd_);
  rangeActive_ = false;
}

void TmtCustomMemTable::RecalcRow(TmtRecord* row) {
  // The results are written into the row itself, so it may be a stored row as well as a buffer.
  if (CalcFieldsSize() > 0) CalculateFields(AsBuffer(row));
}

bool TmtCustomMemTable::FilterIndexAccepts(TmtIndex* index, TmtRecord* row) {
  if (!OnFilterIndex) return true;
  bool accept = true;
  TmtRecord* previous = overrideRecord_;
  // Lets the handler read the row under test through the table's fields, although no buffer holds
  // it.
  overrideRecord_ = row;
  TryFinally([&] { OnFilterIndex(this, index, accept); }, [&] { overrideRecord_ = previous; });
  return accept;
}

void TmtCustomMemTable::DoSetupField(int fieldNo, Byte& flags) {
  if (!OnSetupField) return;
  if (TField* field = FieldByNumber(fieldNo)) OnSetupField(this, field, flags);
}

void TmtCustomMemTable::Progress(int percentage, TmtProgressCode code) {
  // Reports not named in progressFlags_ are dropped. With the published default of load, save and
  // copy, those for mtpcUpdate and mtpcEmpty are not sent.
  if (OnProgress && progressFlags_.Contains(code)) OnProgress(this, percentage, code);
}

// Indexes

void TmtCustomMemTable::SetIndexDefs(TIndexDefs* value) { indexDefs_->Assign(value); }

// Empty text selects the row order. A text that matches no index changes nothing and raises no
// error.
void TmtCustomMemTable::SelectIndexByText(const AnsiString& text, bool byFieldNames) {
  if (text.empty()) return SwitchToIndex(nullptr);
  TmtIndex* index = byFieldNames ? indexes_->IndexByFieldNames(text) : indexes_->IndexByName(text);
  if (index) SwitchToIndex(index);
}

void TmtCustomMemTable::SetIndexFieldNames(const AnsiString& value) {
  // A closed table only notes the wish, and DoAfterOpen carries it out. In an open one
  // SwitchToIndex sets both name properties to match the index chosen.
  if (!Active()) {
    indexFieldNames_ = value;
    return;
  }
  SelectIndexByText(value, true);
}

void TmtCustomMemTable::SetIndexName(const AnsiString& value) {
  if (!Active()) {
    indexName_ = value;
    return;
  }
  SelectIndexByText(value, false);
}

void TmtCustomMemTable::AddIndex(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                                 TmtUpdateStatusSet statuses) {
  // The definition must be entered first, because UpdateIndexes throws out indexes that have no
  // definition.
  indexDefs_->Add(name, fields, options);
  indexDefs_->SetUpdated(true);
  try {
    auto* index = new TmtIndex(this, name, fields, mtIndexOptionsToCompareOptions(options), statuses, true);
    indexes_->AddToCollection(index);
    UpdateIndexes();
  } catch (...) {
    // Building the index can fail, for instance on duplicate keys. With its definition gone, the
    // second UpdateIndexes removes the half-made index too.
    RemoveIndexDef(name);
    UpdateIndexes();
    throw;
  }
}

void TmtCustomMemTable::RemoveIndexDef(const AnsiString& name) {
  // Counts down, as deleting a definition shortens the list.
  for (int i = indexDefs_->Count() - 1; i >= 0; --i)
    if (indexDefs_->Items(i)->Name() == name) delete indexDefs_->Items(i);
}

// Makes index the current one, null meaning the row order, and keeps the active record if it is in
// the new index and visible; otherwise it goes to the first row.
void TmtCustomMemTable::SwitchToIndex(TmtIndex* index) {
  if (!index) index = indexes_->RowOrderIndex();
  if (index == currentIndex_) return;
  TmtRecord* active = nullptr;
  if (Active()) {
    CheckBrowseMode();
    if (!IsEmpty()) active = AsRecord(ActiveBuffer());
  }
  // Noted by slot, which stays the same in all indexes, while positions differ from one to the
  // next.
  int slot = active ? active->SlotNo : -1;
  try {
    if (!index->UpToDate()) index->UpdateIndex();
    currentIndex_ = index;
    indexFieldNames_ = index->IsRowOrder() ? AnsiString() : index->FieldNames();
    indexName_ = index->IsRowOrder() ? AnsiString() : index->Name();
    indexFields_ = index->Fields();
    if (!Active()) return;
    // The new index may hold fewer rows than the old one, so the position is brought into its
    // range; an empty index gives -1.
    position_ = std::min(position_, index->Count() - 1);
    int found = -1;
    if (slot < 0 || !index->FindSlot(slot, found) || !FilterRecord(index->Row(found), false)) {
      First();
      return;
    }
    position_ = found;
    Resync({rmExact, rmCenter});
  } catch (...) {
    // A table caught between two indexes has no valid cursor, so it is closed and the error passed
    // on.
    SetState(dsInactive);
    CloseCursor();
    throw;
  }
}

// Brings the indexes in line with the definitions in three passes: remove what has no definition,
// create what is missing, update what is stale.
void TmtCustomMemTable::UpdateIndexes() {
  bool refresh = false;
  // Stops at 1 because entry 0 is the row-order index, which must stay. Going down keeps the
  // indexes still to be visited in their places. Automatic indexes have no definition and are
  // spared by their name.
  for (int i = indexes_->Count() - 1; i >= 1; --i) {
    TmtIndex* index = indexes_->Items(i);
    if (indexDefs_->IndexOf(index->Name()) >= 0 || index->Name().starts_with(mtAutoIndexPrefix)) continue;
    if (index == currentIndex_) indexFieldNames_.clear();
    indexes_->RemoveFromCollection(index);
  }
  for (int i = 0; i < indexDefs_->Count(); ++i) {
    TIndexDef* def = indexDefs_->Items(i);
    if (indexes_->IndexByName(def->Name())) continue;
    indexes_->AddToCollection(
        new TmtIndex(this, def->Name(), def->Fields(), mtIndexOptionsToCompareOptions(def->Options()), mtusDefault, true));
  }
  for (int i = 0; i < indexes_->Count(); ++i) {
    TmtIndex* index = indexes_->Items(i);
    if (index->UpToDate()) continue;
    index->UpdateIndex();
    refresh = refresh || index == currentIndex_;
  }
  // Needed only if the current order was rebuilt, and done only in browse state so that a pending
  // edit is not disturbed.
  if (refresh && Active() && State() == dsBrowse) Refresh();
}

void TmtCustomMemTable::DropIndexes() {
  while (indexes_->Count() > 1) indexes_->RemoveFromCollection(indexes_->Items(indexes_->Count() - 1));
  // The row-order index is emptied but kept, so that currentIndex_ has something to point to even
  // in a closed table.
  indexes_->RowOrderIndex()->ClearIndex();
  currentIndex_ = indexes_->RowOrderIndex();
}

void TmtCustomMemTable::RebuildIndexesFromDefs() {
  DropIndexes();
  for (int i = 0; i < indexDefs_->Count(); ++i) {
    TIndexDef* def = indexDefs_->Items(i);
    if (def->Fields().empty() || def->Name().empty()) throw EMemTableError(kmtMissingIndexName);
    indexes_->AddToCollection(
        new TmtIndex(this, def->Name(), def->Fields(), mtIndexOptionsToCompareOptions(def->Options()), mtusDefault, true));
  }
}

// Changing rows

void TmtCustomMemTable::DoBeforeInsert() {
  // Must be read before the insert begins, while the active buffer is still the current record.
  // InternalPost passes it on as the place for the new row.
  recNoBeforeInsert_ = GetRecNo();
  TDataSet::DoBeforeInsert();
}

// Later steps override earlier ones: master values, then default expressions, then the base class
// with the user's handler, and last the counter.
void TmtCustomMemTable::DoOnNewRecord() {
  const auto& masterFields = masterLink_->Fields();
  if (masterLink_->Active() && !masterFields.empty()) {
    const TmtFieldList& detail = DetailKeyList();
    int count = std::min(static_cast<int>(masterFields.size()), detail.Count());
    for (int i = 0; i < count; ++i) detail[i].Field->SetAsVariant(masterFields[i]->AsVariant());
  }
  for (int i = 0; i < FieldCount(); ++i) {
    TField* field = Fields()->Fields(i);
    // The text of the expression is assigned as the value itself; it is not computed.
    if (field->DataType() != ftLargeint && !field->DefaultExpression().empty())
      field->SetAsVariant(field->DefaultExpression());
  }
  TDataSet::DoOnNewRecord();
  // This is only a proposal, as the store's maximum is raised in DoBeforePost. With a maximum of 7
  // the field shows 8, and if the insert is cancelled the next one shows 8 again.
  if (counterField_ && !keepCounterValues_) counterField_->SetAsInteger(static_cast<Integer>(store_->AutoIncMax() + 1));
}

void TmtCustomMemTable::DoBeforePost() {
  TDataSet::DoBeforePost();
  // A number entered by hand also moves the counter: posting 20 with a maximum of 7 makes the next
  // number 21. Smaller numbers leave it alone.
  if (counterField_ && !counterField_->IsNull() && counterField_->AsInteger() > store_->AutoIncMax())
    store_->SetAutoIncMax(counterField_->AsInteger());
}

void TmtCustomMemTable::ResetCounter() {
  FindCounterField();
  store_->ResetAutoInc();
}

void TmtCustomMemTable::AddStoredRow(TmtRecord* buffer, int position) {
  // The buffer's own long values move into the new row.
  TmtRecord* row = store_->NewRecord();
  store_->MoveRecordInto(buffer, row);
  // The buffer may bring along the index position of a record read earlier, which is not that of
  // the new row.
  row->IndexPos = -1;
  AddNewRow(row, position);
}

// Takes over a row that is not yet stored. The callers run CheckUnique beforehand, as nothing here
// looks for duplicates. The row enters the store first, so that it has its slot when the indexes
// take it in.
void TmtCustomMemTable::AddNewRow(TmtRecord* row, int position) {
  store_->AddRow(row);
  row->TransLevel = store_->TransactionLevel();
  row->Flags |= 1;
  ReflectOnOtherTables(mtckInsert, row, row);
  // Cleared just before the own indexes are updated, so that a value found afterwards comes from
  // this very change and gives the row's place in the current index.
  pendingPosition_ = -1;
  indexes_->ReflectChange(mtckInsert, row, row, position);
  if (pendingPosition_ >= 0) position_ = pendingPosition_;
  store_->MarkModified();
}

// Stores the active buffer, over the row under the cursor in dsEdit and as a new row otherwise.
// The unique check comes first, so a duplicate key leaves store and indexes as they were.
void TmtCustomMemTable::InternalPost() {
  TDataSet::InternalPost();
  TmtCommon::TLock lock(store_);
  TmtRecord* buffer = AsRecord(ActiveBuffer());
  if (State() == dsEdit) {
    TmtRecord* stored = currentIndex_->Row(position_);
    if (!stored) DatabaseError(SRecordNotFound, this);
    indexes_->CheckUnique(buffer, stored);
    if (Modified()) {
      buffer->UpdateStatus = usModified;
      store_->MarkModified();
    }
    // The indexes follow while stored still has its old values, by which they can find it. After
    // MoveRecordInto the old key would be lost.
    ReflectOnOtherTables(mtckEdit, buffer, stored);
    pendingPosition_ = -1;
    indexes_->ReflectChange(mtckEdit, buffer, stored, position_);
    // The move overwrites the row's header too, so its index position is kept aside and put back,
    // unless the update has found a new one.
    int indexPos = stored->IndexPos;
    // Copies the old values, so it has to come before the move.
    if (Modified()) KeepVersion(buffer, stored);
    store_->MoveRecordInto(buffer, stored);
    if (pendingPosition_ >= 0) stored->IndexPos = pendingPosition_;
    else stored->IndexPos = indexPos;
    stored->Flags |= 1;
    stored->TransLevel = store_->TransactionLevel();
  } else {
    indexes_->CheckUnique(buffer, nullptr);
    // A record begun at the end of the table is appended, which -1 stands for; otherwise it goes
    // where the cursor was when the insert began.
    AddStoredRow(buffer, GetBookmarkFlag(ActiveBuffer()) == bfEOF ? -1 : recNoBeforeInsert_);
  }
  store_->ClearChangedMarks();
}

void TmtCustomMemTable::InternalAddRecord(TRecordBuffer buffer, bool append) {
  TmtCommon::TLock lock(store_);
  indexes_->CheckUnique(AsRecord(buffer), nullptr);
  AddStoredRow(AsRecord(buffer), append ? -1 : recNoBeforeInsert_);
}

// The row leaves the indexes first, while they can still find it. With versioning it stays in its
// slot as usDeleted, for a rollback or the delta handler; without it the row is freed.
void TmtCustomMemTable::InternalDelete() {
  TmtCommon::TLock lock(store_);
  TmtRecord* row = currentIndex_->Row(position_);
  if (!row) DatabaseError(SRecordNotFound, this);
  ReflectOnOtherTables(mtckDelete, row, row);
  indexes_->ReflectChange(mtckDelete, row, row, position_);
  if (store_->EnableVersioning()) {
    // The version must show the row before the deletion, so it is copied before status and level
    // are changed.
    KeepVersion(row, row);
    row->UpdateStatus = usDeleted;
    row->TransLevel = store_->TransactionLevel();
    store_->CountDeleted(1);
    // The first deleted row in the store turns filtering_ on, even if no filter is set.
    UpdateFilterState();
  } else {
    store_->DeleteRow(row);
  }
  store_->MarkModified();
}

void TmtCustomMemTable::InternalCancel() {
  TDataSet::InternalCancel();
  store_->ClearChangedMarks();
}

void TmtCustomMemTable::DoAfterPost() {
  // The new key may have moved the row elsewhere in the index. With autoReposition_ the cursor
  // follows it there.
  if (autoReposition_ && pendingPosition_ >= 0) {
    position_ = pendingPosition_;
    pendingPosition_ = -1;
    Resync({});
  }
  // Tables on the same store may show the changed row, so they read again; this one is already up
  // to date.
  if (attachedAutoRefresh_) store_->RefreshBrowsingBut(this);
  TDataSet::DoAfterPost();
}

void TmtCustomMemTable::DoAfterDelete() {
  pendingPosition_ = -1;
  if (attachedAutoRefresh_) store_->RefreshBrowsingBut(this);
  TDataSet::DoAfterDelete();
}

// Empties the table in one go, without a delete event for each row. A pending edit is finished
// first in an open table.
void TmtCustomMemTable::ClearAllRows() {
  Progress(0, mtpcEmpty);
  DisableControls();
  TryFinally(
      [this] {
        TmtCommon::TLock lock(store_);
        if (Active()) {
          CheckBrowseMode();
          ClearBuffers();
          DataEvent(deDataSetChange, 0);
        }
        // The index lists point at the rows that ClearRows frees, so they are emptied before.
        for (int i = 0; i < indexes_->Count(); ++i) indexes_->Items(i)->ClearIndex();
        position_ = -1;
        pendingPosition_ = -1;
        store_->ClearRows();
      },
      [this] { EnableControls(); });
  Progress(100, mtpcEmpty);
}

// Searching

void TmtCustomMemTable::SetRecordFieldValue(TmtRecord* record, TField* field, const Variant& value) {
  // Writes value into a record in the field's own storage form, past the field object: no
  // validation, no events and no regard to the state. It fills master, range and search keys,
  // which belong to no buffer. Null and empty variants become NULL.
  TmtCommon::TLock lock(store_);
  Byte* slot = store_->FieldSlot(record, field);
  bool isLong = store_->IsLongField(field->FieldNo());
  if (value.IsNull() || value.IsEmpty()) {
    slot[0] = mtNull;
    if (isLong) {
      mtFreeLongValue(mtLongPtr(slot));
      mtSetLongPtr(slot, nullptr);
    } else {
      std::memset(slot + 1, 0, field->DataSize());
    }
    return;
  }
  // Small values are built on the stack; long texts and wide strings get a heap block.
  std::array<Byte, 256> small{};
  std::vector<Byte> large;
  Byte* data = small.data();
  // A field whose data takes 300 bytes gets a block of 300, one of 40 stays on the stack. Both
  // start out as zeros, so a short text is followed by zeros.
  if (field->DataSize() > static_cast<int>(small.size())) {
    large.assign(static_cast<std::size_t>(field->DataSize()), 0);
    data = large.data();
  }
  auto put = [data](auto v) { std::memcpy(data, &v, sizeof v); };
  auto stamp = [&value] {
    // A date given as text is parsed first, so keys can be passed as strings too.
    if (value.VarType() == varString || value.VarType() == varOleStr) return DateTimeToTimeStamp(StrToDateTime(VarToStr(value)));
    return DateTimeToTimeStamp(value.AsDateTime());
  };
  switch (field->DataType()) {
    case ftString:
    case ftFixedChar: {
      AnsiString text = VarToStr(value);
      // Text longer than the field is cut to its size, so such a key compares like the longest
      // value the field could hold.
      std::memcpy(data, text.data(), std::min<std::size_t>(text.size(), field->Size()));
      break;
    }
    // Both types take the low 16 bits, so the word 40000 is written as -25536 with the same bit
    // pattern.
    case ftSmallint:
    case ftWord: put(static_cast<std::int16_t>(value.AsInteger())); break;
    case ftInteger:
    case ftAutoInc: put(value.AsInteger()); break;
    // True is stored as -1, that is with all 16 bits set.
    case ftBoolean: put(static_cast<std::int16_t>(value.AsBoolean() ? -1 : 0)); break;
    case ftFloat:
    case ftCurrency: put(value.AsDouble()); break;
    // A time stamp has two parts: a day number for dates, and the milliseconds since midnight for
    // times, so 06:00 is 21600000. A date with time is stored as one count of milliseconds.
    case ftDate: put(stamp().Date); break;
    case ftTime: put(stamp().Time); break;
    case ftDateTime: put(TimeStampToMSecs(stamp())); break;
    case ftLargeint: put(static_cast<Int64>(std::trunc(value.AsDouble()))); break;
    case ftWideString: {
      WideString text = VarToWideStr(value);
      std::size_t chars = std::min<std::size_t>(text.size(), field->Size());
      // A wide string is stored as its length in bytes, 4 bytes long, followed by 2 bytes for each
      // character: "ab" has the length 4.
      Integer bytes = static_cast<Integer>(chars * 2);
      std::memcpy(data, &bytes, 4);
      std::memcpy(data + 4, text.data(), chars * 2);
      break;
    }
    default: break;
  }
  slot[0] = mtSet;
  if (isLong) store_->SetLongValue(record, field, data, static_cast<Cardinal>(field->DataSize()));
  else std::memcpy(slot + 1, data, field->DataSize());
  store_->MarkChanged(field->FieldNo());
}

// Spreads the values over the key fields in order, starting at the array's lower bound. A single
// value that is no array fits exactly one field.
void TmtCustomMemTable::SetKeyRecordFields(TmtRecord* record, const TmtFieldList& fields, const Variant& values) {
  if (fields.Count() == 0) throw EMemTableError(kmtAtLeastOneField);
  if (VarIsArray(values)) {
    int low = VarArrayLowBound(values, 1);
    for (int i = 0; i < fields.Count(); ++i) SetRecordFieldValue(record, fields[i].Field, values.GetElement(low + i));
    return;
  }
  if (fields.Count() != 1) throw EMemTableError(kmtMoreFieldsThanValues);
  SetRecordFieldValue(record, fields[0].Field, values);
}

// The search behind Locate and Lookup: returns the position in the current index, or -1. Rows
// hidden by the filter are not found.
int TmtCustomMemTable::FindRowPosition(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
  if (VarArrayDimCount(keyValues) > 1) throw EMemTableError(kmtValuesDimension);
  CheckBrowseMode();
  CursorPosChanged();
  TmtFieldList fields;
  mtBuildFieldList(this, keyFields, fields);
  fields.LocateOptions = static_cast<Byte>(options.Mask());
  // Turns the options of Locate into compare options and adds them to all key fields, so they hold
  // for this search only.
  TmtifoOptions extra = 0;
  if (options.Contains(loCaseInsensitive)) extra |= mtifoCaseInsensitive;
  if (options.Contains(loPartialKey)) extra |= mtifoPartial;
  fields.SetOptions(extra);
  TmtRecord* key = store_->NewRecord();
  int position = -1;
  // The key record is freed even when a value cannot be converted to its field's type.
  TryFinally(
      [&] {
        SetKeyRecordFields(key, fields, keyValues);
        position = indexes_->SearchIndexes(fields, key, autoAddIndexes_, true);
      },
      [&] { store_->FreeRecord(key, true, false); });
  return position;
}

bool TmtCustomMemTable::Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
  DoBeforeScroll();
  // A failed search returns before position_ is touched, so the table stays on its record.
  int position = FindRowPosition(keyFields, keyValues, options);
  SetFound(position >= 0);
  if (position < 0) return false;
  position_ = position;
  Resync({rmExact, rmCenter});
  DoAfterScroll();
  return true;
}

Variant TmtCustomMemTable::Lookup(const AnsiString& keyFields, const Variant& keyValues,
                                  const AnsiString& resultFields) {
  Variant result = Null();
  int position = FindRowPosition(keyFields, keyValues, {});
  SetFound(position >= 0);
  if (position < 0) return result;
  TmtRecord* row = currentIndex_->Row(position);
  TmtRecord* previous = overrideRecord_;
  // The fields read straight from the row found, so the cursor and the active buffer stay as they
  // are. Without a match the result is Null.
  overrideRecord_ = row;
  TryFinally(
      [&] {
        RecalcRow(row);
        result = FieldValues(resultFields);
      },
      [&] { overrideRecord_ = previous; });
  return result;
}

// Blobs

TStream* TmtCustomMemTable::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  return new TmtBlobStream(this, field, mode);
}

void TmtCustomMemTable::CloseBlob(TField* field) {
  // In dsEdit with a row under the cursor nothing happens. Otherwise the value in the record that
  // is accessible in this state is freed and the field becomes NULL there.
  if (!Active() || (State() == dsEdit && position_ >= 0)) return;
  TmtCommon::TLock lock(store_);
  TmtRecord* record = FieldAccessRecord();
  if (!record || !store_->IsLongField(field->FieldNo())) return;
  Byte* slot = store_->FieldSlot(record, field);
  mtFreeLongValue(mtLongPtr(slot));
  mtSetLongPtr(slot, nullptr);
  slot[0] = mtNull;
}

// Fixes the record once, at creation, and works on a copy of the value in memory. Without an
// accessible record or a long field the stream stays empty; with no record nothing is written back
// either.
TmtBlobStream::TmtBlobStream(TmtCustomMemTable* table, TField* field, TBlobStreamMode mode)
    : table_(table), field_(field), record_(nullptr), mode_(mode) {
  TmtCommon* store = table->Store();
  TmtCommon::TLock lock(store);
  if (mode != bmRead) {
    if (field->ReadOnly() && !table->IsLoading()) DatabaseErrorFmt(kmtFieldReadOnly, {field->DisplayName()}, table);
    if (table->State() != dsEdit && table->State() != dsInsert) DatabaseError(kmtNotInEditMode, table);
  }
  record_ = table->cursorOpen_ ? table->FieldAccessRecord() : nullptr;
  if (!record_ || !store->IsLongField(field->FieldNo())) return;
  Byte* slot = store->FieldSlot(record_, field);
  // Writing replaces the whole value, so the old one goes at once. modified_ is set already here,
  // so that a stream closed without a single write leaves the field NULL.
  if (mode == bmWrite) {
    mtFreeLongValue(mtLongPtr(slot));
    mtSetLongPtr(slot, nullptr);
    slot[0] = mtNull;
    modified_ = true;
    return;
  }
  if (const Byte* value = store->LongValue(record_, field->FieldNo(), false)) {
    // The handlers of the store's owner are used whichever table asks, since all tables on the
    // store read the same packed bytes.
    TmtCustomMemTable* owner = store->Owner();
    if (owner->OnDecompressBlobStream) {
      TmtEventBytes plain = mtRunCompressEvent(owner->OnDecompressBlobStream, owner, field, mtLongValueData(value),
                                               mtLongValueSize(value));
      SetSize(plain.Size);
      if (plain.Size) std::memcpy(Memory(), plain.Data.get(), plain.Size);
    } else {
      SetSize(mtLongValueSize(value));
      std::memcpy(Memory(), mtLongValueData(value), mtLongValueSize(value));
    }
  }
  SetPosition(0);
}

Integer TmtBlobStream::Write(const void* buffer, Integer count) {
  // Only noted here; the value reaches the record when the stream is destroyed.
  if (mode_ != bmRead) modified_ = true;
  return TMemoryStream::Write(buffer, count);
}

namespace {

// Replaces the record's own long value by value (nil or empty: NULL) and reports the change.
void StoreLongValue(TmtCustomMemTable* table, TmtRecord* record, TField* field, Byte* value) {
  // Takes over value: it ends up in the record or is freed. The old block is freed first, so value
  // must not be the block the record holds now.
  TmtCommon* store = table->Store();
  TmtCommon::TLock lock(store);
  Byte* slot = store->FieldSlot(record, field);
  mtFreeLongValue(mtLongPtr(slot));
  // An empty value and NULL are kept as the same thing, so an empty block is not stored.
  if (value && mtLongValueSize(value) == 0) {
    mtFreeLongValue(value);
    value = nullptr;
  }
  mtSetLongPtr(slot, value);
  slot[0] = value ? mtSet : mtNull;
  store->MarkChanged(field->FieldNo());
  if (auto* blob = dynamic_cast<TBlobField*>(field)) blob->SetModified(true);
  table->DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

}  // namespace

void TmtBlobStream::StoreValue() {
  Byte* value = nullptr;
  TmtCustomMemTable* owner = table_->Store()->Owner();
  // A stream of size 0 leaves value null, which StoreLongValue writes as NULL. The handler for
  // packing is asked only when there is something to pack.
  auto size = static_cast<Cardinal>(Size());
  if (size > 0 && owner->OnCompressBlobStream) {
    TmtEventBytes packed = mtRunCompressEvent(owner->OnCompressBlobStream, owner, field_, Memory(), size);
    value = mtNewLongValue(packed.Data.get(), packed.Size);
  } else if (size > 0) {
    value = mtNewLongValue(Memory(), size);
  }
  StoreLongValue(table_, record_, field_, value);
}

// Gives direct sight of the stored bytes without a copy. It refuses when the value is transformed
// on the way out, as the raw bytes would then not be the field's contents. The view points into
// the record and outlives the lock, so it must be used before the value or the record changes.
bool TmtCustomMemTable::LongFieldBytes(TField* field, std::string_view& bytes) {
  TmtCommon::TLock lock(store_);
  TmtRecord* record = cursorOpen_ ? FieldAccessRecord() : nullptr;
  if (!record || !store_->IsLongField(field->FieldNo()) || store_->TransformsLongValue(field)) return false;
  const Byte* value = store_->LongValue(record, field->FieldNo(), false);
  if (!value) return false;
  bytes = {reinterpret_cast<const char*>(mtLongValueData(value)), mtLongValueSize(value)};
  return true;
}

void TmtCustomMemTable::AdoptLongValue(TField* field, Byte* value) {
  TmtRecord* record = cursorOpen_ ? FieldAccessRecord() : nullptr;
  if (!record || !store_->IsLongField(field->FieldNo()) || (State() != dsEdit && State() != dsInsert)) {
    // The block belongs to this method from the call on, so it is freed before the error is raised
    // and the caller must not free it again.
    mtFreeLongValue(value);
    DatabaseError(kmtNotInEditMode, this);
  }
  StoreLongValue(this, record, field, value);
}

// Here the written value goes into the record, so a stream must be destroyed before the record is
// posted. An exception must not leave a destructor, so it goes to the application's handler.
TmtBlobStream::~TmtBlobStream() {
  if (modified_ && record_ && table_->Store()->IsLongField(field_->FieldNo())) {
    try {
      StoreValue();
    } catch (...) {
      table_->InternalHandleException();
    }
  }
}

// Streams

void TmtCustomMemTable::SaveToStream(TStream* stream, TmtCustomStreamFormat* format) {
  CheckActive();
  // The number tells the handler where the data goes: 1 for a stream, 3 for a file and 0 for
  // another dataset. The loading methods pass the same numbers.
  if (OnSave) OnSave(this, 1, stream);
  SaveViaFormat(stream, format);
}

void TmtCustomMemTable::LoadFromStream(TStream* stream, TmtCustomStreamFormat* format) {
  if (OnLoad) OnLoad(this, 1, stream);
  LoadViaFormat(stream, format);
}

void TmtCustomMemTable::SaveToFile(const AnsiString& fileName, TmtCustomStreamFormat* format) {
  CheckActive();
  // The format writes into memory first, so an error while saving leaves the file on disk
  // untouched.
  TMemoryStream content;
  if (OnSave) OnSave(this, 3, &content);
  SaveViaFormat(&content, format);
  content.SaveToFile(fileName);  // replaces the file only once written whole
}

void TmtCustomMemTable::LoadFromFile(const AnsiString& fileName, TmtCustomStreamFormat* format) {
  // Others may read the file during the load but not write to it.
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  if (OnLoad) OnLoad(this, 3, &file);
  LoadViaFormat(&file, format);
}

void TmtCustomMemTable::SaveViaFormat(TStream* stream, TmtCustomStreamFormat* format) {
  // A format must be passed in; DefaultFormat does not step in for a missing one.
  if (!format) throw EMemTableError(kmtNoFormat);
  format->Save(this, stream);
}

void TmtCustomMemTable::LoadViaFormat(TStream* stream, TmtCustomStreamFormat* format) {
  if (!format) throw EMemTableError(kmtNoFormat);
  format->Load(this, stream);
  // Loading may have created new fields, so they are handed to the owner as they are after
  // opening.
  if (autoMoveFields_) MoveFieldsToOwner();
}

}  // namespace qz
