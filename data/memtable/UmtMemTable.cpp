#include "data/memtable/UmtMemTable.h"

#include "platform/rtl/TryFinally.h"

#include "data/memtable/UmtCompare.h"
#include "data/memtable/UmtStreamFormat.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qz {

namespace {

struct TBookmarkData {
  Integer Slot;
  Integer Unique;
  Integer Identity;
};
static_assert(sizeof(TBookmarkData) == 12);

}  // namespace

namespace {

// An event member of the base class as a member of the published class.
template <class V>
V TmtMemTable::* Member(V TmtCustomMemTable::* member) {
  return member;
}

}  // namespace

void TmtMemTable::Publish(TPublisher<TmtMemTable>& p) {
  p.Bool("EnableIndexes", &TmtMemTable::EnableIndexes, &TmtMemTable::SetEnableIndexes).Default(true);
  p.Bool("AutoAddIndexes", &TmtMemTable::AutoAddIndexes, &TmtMemTable::SetAutoAddIndexes).Default(false);
  p.Bool("AutoReposition", &TmtMemTable::AutoReposition, &TmtMemTable::SetAutoReposition).Default(false);
  p.Bool("RecalcOnIndex", &TmtMemTable::RecalcOnIndex, &TmtMemTable::SetRecalcOnIndex).Default(false);
  p.Bool("RecalcOnFetch", &TmtMemTable::RecalcOnFetch, &TmtMemTable::SetRecalcOnFetch).Default(true);
  p.Bool("ReadOnly", &TmtMemTable::ReadOnly, &TmtMemTable::SetReadOnly).Default(false);
  p.Bool("Standalone", &TmtMemTable::Standalone, &TmtMemTable::SetStandalone).Default(false);
  p.Bool("EnableVersioning", &TmtMemTable::EnableVersioning, &TmtMemTable::SetEnableVersioning).Default(false);
  p.Enum("VersioningMode", &TmtMemTable::VersioningMode, &TmtMemTable::SetVersioningMode)
      .Default(mtvm1SinceCheckPoint);
  p.Enum("Performance", &TmtMemTable::Performance, &TmtMemTable::SetPerformance).Default(mtpfFast);
  p.Integer("AttachMaxCount", &TmtMemTable::AttachMaxCount, &TmtMemTable::SetAttachMaxCount).Default(1);
  p.Integer("LocaleID", &TmtMemTable::LocaleID, &TmtMemTable::SetLocaleID).Default(1024);
  p.Integer("LoadLimit", &TmtMemTable::LoadLimit, &TmtMemTable::SetLoadLimit).Default(-1);
  p.Integer("SaveLimit", &TmtMemTable::SaveLimit, &TmtMemTable::SetSaveLimit).Default(-1);
  p.Set("ProgressFlags", &TmtMemTable::ProgressFlags, &TmtMemTable::SetProgressFlags)
      .Default(TmtProgressCodes{mtpcLoad, mtpcSave, mtpcCopy});
  p.String("IndexFieldNames", &TmtMemTable::IndexFieldNames, &TmtMemTable::SetIndexFieldNames);
  p.String("IndexName", &TmtMemTable::IndexName, &TmtMemTable::SetIndexName);
  p.Object("DefaultFormat", &TmtMemTable::DefaultFormat, &TmtMemTable::SetDefaultFormat);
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
}

TmtCustomMemTable::TmtCustomMemTable(TComponent* owner)
    : TDataSet(owner), store_(std::make_unique<TmtCommon>(this)), indexDefs_(new TIndexDefs(this)) {
  indexes_ = std::make_unique<TmtIndexes>(this);
  currentIndex_ = indexes_->RowOrderIndex();
}

TmtCustomMemTable::~TmtCustomMemTable() {
  Destroying();
  Close();
  SetDefaultFormat(nullptr);
  indexes_.reset();
  store_.reset();
  delete indexDefs_;
}

void TmtCustomMemTable::SetDefaultFormat(TmtCustomStreamFormat* value) {
  if (defaultFormat_) defaultFormat_->RemoveFreeNotification(this);
  defaultFormat_ = value;
  if (value) value->FreeNotification(this);
}

void TmtCustomMemTable::Notification(TComponent* component, TOperation operation) {
  TDataSet::Notification(component, operation);
  if (operation == opRemove && component == defaultFormat_) defaultFormat_ = nullptr;
}

// Record buffers

TRecordBuffer TmtCustomMemTable::AllocRecordBuffer() { return AsBuffer(store_->NewRecord()); }

void TmtCustomMemTable::FreeRecordBuffer(TRecordBuffer& buffer) {
  store_->FreeRecord(AsRecord(buffer), true, false);
  buffer = nullptr;
}

void TmtCustomMemTable::InternalInitRecord(TRecordBuffer buffer) {
  store_->FreeLongValues(AsRecord(buffer));
  store_->InitRecord(AsRecord(buffer));
}

void TmtCustomMemTable::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(AsRecord(buffer)->Data() + store_->CalcStart(), 0, CalcFieldsSize());
}

Byte* TmtCustomMemTable::BookmarkSlot(TmtRecord* record) const { return record->Data() + store_->BookmarkStart(); }

TBookmarkFlag TmtCustomMemTable::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(BookmarkSlot(AsRecord(buffer))[8]);
}

void TmtCustomMemTable::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
  BookmarkSlot(AsRecord(buffer))[8] = static_cast<Byte>(value);
}

void TmtCustomMemTable::GetBookmarkData(TRecordBuffer buffer, void* data) {
  TBookmarkData bookmark{};
  std::memcpy(&bookmark, BookmarkSlot(AsRecord(buffer)), 8);
  bookmark.Identity = store_->Identity();
  std::memcpy(data, &bookmark, sizeof bookmark);
}

void TmtCustomMemTable::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(BookmarkSlot(AsRecord(buffer)), data, 8);
}

TmtRecord* TmtCustomMemTable::RowOfBookmark(const void* bookmark) const {
  if (!bookmark) return nullptr;
  TBookmarkData data;
  std::memcpy(&data, bookmark, sizeof data);
  if (data.Identity != store_->Identity()) return nullptr;
  TmtRecord* row = data.Slot >= 0 ? store_->Row(data.Slot) : nullptr;
  return row && row->UniqueNo == data.Unique ? row : nullptr;
}

bool TmtCustomMemTable::BookmarkValid(TBookmark bookmark) {
  TmtCommon::TLock lock(store_.get());
  return cursorOpen_ && RowOfBookmark(bookmark) != nullptr;
}

int TmtCustomMemTable::CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2) {
  TmtCommon::TLock lock(store_.get());
  TmtRecord* a = RowOfBookmark(bookmark1);
  TmtRecord* b = RowOfBookmark(bookmark2);
  if (!a || !b) return 0;
  int result = 0;
  if (currentIndex_->IsRowOrder()) {
    result = (a->SlotNo > b->SlotNo) - (a->SlotNo < b->SlotNo);
  } else {
    result = CompareForIndex(*store_, indexFields_, a, b, false, true);
    if (!result) result = (a->IndexPos > b->IndexPos) - (a->IndexPos < b->IndexPos);
    if (!result) result = (a->SlotNo > b->SlotNo) - (a->SlotNo < b->SlotNo);
  }
  return (result > 0) - (result < 0);
}

void TmtCustomMemTable::InternalGotoBookmark(void* bookmark) {
  if (!bookmark) throw EMemTableError(Format(kmtBookmarkNotFound, {-200}));
  TmtCommon::TLock lock(store_.get());
  TmtRecord* row = RowOfBookmark(bookmark);
  int position = -1;
  if (row && currentIndex_->FindRow(row, position, true)) position_ = position;
}

void TmtCustomMemTable::InternalSetToRecord(TRecordBuffer buffer) {
  TmtRecord* record = AsRecord(buffer);
  if (record->IndexPos >= 0) {
    position_ = record->IndexPos;
    return;
  }
  TBookmarkData bookmark{};
  std::memcpy(&bookmark, BookmarkSlot(record), 8);
  bookmark.Identity = store_->Identity();
  InternalGotoBookmark(&bookmark);
}

// Opening and closing

void TmtCustomMemTable::InternalInitFieldDefs() {
  if (!DefaultFields() && FieldCount() > 0) InitFieldDefsFromFields();
}

void TmtCustomMemTable::FindCounterField() {
  counterField_ = nullptr;
  for (int i = 0; i < FieldCount() && !counterField_; ++i)
    if (Fields()->Fields(i)->DataType() == ftAutoInc) counterField_ = Fields()->Fields(i);
}

void TmtCustomMemTable::InternalOpen() {
  TmtCommon::TLock lock(store_.get());
  InternalInitFieldDefs();
  if (FieldDefs()->Count() == 0) throw EMemTableError(kmtAtLeastOneField);
  if (DefaultFields()) CreateFields();
  SetBookmarkSize(sizeof(TBookmarkData));
  BindFields(true);
  FindCounterField();
  store_->ComputeLayout();
  cursorOpen_ = true;
  position_ = -1;
  pendingPosition_ = -1;
  RebuildIndexesFromDefs();
  currentIndex_ = indexes_->RowOrderIndex();
  indexFields_.Clear();
}

void TmtCustomMemTable::DoAfterOpen() {
  if (inAfterOpen_) return;
  inAfterOpen_ = true;
  TryFinally(
      [this] {
        indexes_->MarkAllOutOfDate();
        indexes_->UpdateAllIndexes();
        if (!indexFieldNames_.empty()) SelectIndexByText(indexFieldNames_, true);
        else if (!indexName_.empty()) SelectIndexByText(indexName_, false);
        UpdateFilterState();
        TDataSet::DoAfterOpen();
      },
      [this] { inAfterOpen_ = false; });
}

void TmtCustomMemTable::DoBeforeClose() {
  if (State() == dsEdit || State() == dsInsert) Cancel();
  TDataSet::DoBeforeClose();
}

void TmtCustomMemTable::InternalClose() {
  TmtCommon::TLock lock(store_.get());
  for (int i = 0; i < indexes_->Count(); ++i) indexes_->Items(i)->ClearIndex();
  store_->ClearRows();
  position_ = -1;
  DropIndexes();
  currentIndex_ = indexes_->RowOrderIndex();
  indexFields_.Clear();
  cursorOpen_ = false;
  BindFields(false);
  if (DefaultFields()) DestroyFields();
}

// Field access

TmtRecord* TmtCustomMemTable::FieldAccessRecord() const {
  if (overrideRecord_) return overrideRecord_;
  switch (State()) {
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
      TmtRecord* row = buffer && buffer->SlotNo >= 0 ? store_->Row(buffer->SlotNo) : nullptr;
      if (!row) return buffer;
      while (row->Older) row = row->Older;
      return row;
    }
    default: return nullptr;
  }
}

bool TmtCustomMemTable::GetFieldData(TField* field, void* buffer) {
  TmtCommon::TLock lock(store_.get());
  TmtRecord* record = cursorOpen_ ? FieldAccessRecord() : nullptr;
  if (!record) return false;
  const Byte* slot = store_->FieldSlot(record, field);
  if (slot[0] == mtNull) return false;
  if (!buffer) return true;
  int fieldNo = field->FieldNo();
  if (store_->IsLongField(fieldNo)) {
    if (mtIsBlobType(field->DataType())) return true;
    const Byte* value = store_->LongValue(record, fieldNo, true);
    if (!value) return false;
    std::size_t size = std::min<std::size_t>(mtLongValueSize(value), field->DataSize());
    std::memcpy(buffer, mtLongValueData(value), size);
    return true;
  }
  std::memcpy(buffer, slot + 1, field->DataSize());
  return true;
}

void TmtCustomMemTable::SetFieldData(TField* field, const void* buffer) {
  TmtCommon::TLock lock(store_.get());
  if (!cursorOpen_) return;
  TDataSetState state = State();
  bool writable = state == dsEdit || state == dsInsert || state == dsSetKey || state == dsCalcFields ||
                  state == dsFilter || state == dsNewValue || state == dsInternalCalc;
  if (!writable) DatabaseError(kmtNotInEditMode, this);
  if (!loading_ && (readOnly_ || field->ReadOnly()) && state != dsSetKey && state != dsCalcFields)
    DatabaseErrorFmt(kmtFieldReadOnly, {field->DisplayName()}, this);
  TmtRecord* record = FieldAccessRecord();
  if (!record) return;
  TFieldKind kind = field->FieldKind();
  if (kind == fkData || kind == fkCalculated || kind == fkInternalCalc) field->Validate(buffer);
  Byte* slot = store_->FieldSlot(record, field);
  int fieldNo = field->FieldNo();
  if (store_->IsLongField(fieldNo)) {
    if (buffer) {
      store_->SetLongValue(record, field, buffer, static_cast<Cardinal>(field->DataSize()));
    } else {
      mtFreeLongValue(mtLongPtr(slot));
      mtSetLongPtr(slot, nullptr);
      slot[0] = mtNull;
    }
  } else {
    slot[0] = buffer ? mtSet : mtNull;
    if (buffer) std::memcpy(slot + 1, buffer, field->DataSize());
    else std::memset(slot + 1, 0, field->DataSize());
  }
  store_->MarkChanged(fieldNo);
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

// Navigation

bool TmtCustomMemTable::NextVisible(bool forceFilter) {
  int count = currentIndex_->Count();
  while (position_ < count - 1) {
    ++position_;
    if (FilterRecord(currentIndex_->Row(position_), forceFilter)) return true;
  }
  position_ = count;
  return false;
}

bool TmtCustomMemTable::PriorVisible(bool forceFilter) {
  if (position_ > currentIndex_->Count()) position_ = currentIndex_->Count();
  while (position_ > 0) {
    --position_;
    if (FilterRecord(currentIndex_->Row(position_), forceFilter)) return true;
  }
  position_ = -1;
  return false;
}

TGetResult TmtCustomMemTable::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  TmtCommon::TLock lock(store_.get());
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
      if (filtering_ && !FilterRecord(currentIndex_->Row(position_), false)) return grError;
      break;
  }
  TmtRecord* target = AsRecord(buffer);
  TmtRecord* row = currentIndex_->Row(position_);
  store_->FreeLongValues(target);
  store_->InitRecord(target);
  store_->CopyRecord(row, target);
  target->IndexPos = position_;
  target->Flags &= static_cast<Byte>(~1);
  TBookmarkData bookmark{row->SlotNo, row->UniqueNo, 0};
  Byte* slot = BookmarkSlot(target);
  std::memcpy(slot, &bookmark, 8);
  slot[8] = bfCurrent;
  if (recalcOnFetch_) GetCalcFields(buffer);
  return grOK;
}

int TmtCustomMemTable::GetRecordCount() {
  CheckActive();
  TmtCommon::TLock lock(store_.get());
  if (!filtering_) return currentIndex_->Count();
  int count = 0;
  for (int i = 0; i < currentIndex_->Count(); ++i)
    if (FilterRecord(currentIndex_->Row(i), false)) ++count;
  return count;
}

int TmtCustomMemTable::GetRecNo() {
  if (!Active() || IsEmpty()) return -1;
  TmtRecord* buffer = AsRecord(ActiveBuffer());
  return buffer && buffer->IndexPos >= 0 ? buffer->IndexPos + 1 : -1;
}

void TmtCustomMemTable::SetRecNoValue(int value) {
  int current = GetRecNo();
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
  CursorPosChanged();
  if (restart) position_ = goForward ? -1 : currentIndex_->Count();
  bool found = goForward ? NextVisible(true) : PriorVisible(true);
  if (found) {
    Resync({rmExact, rmCenter});
    SetFound(true);
    DoAfterScroll();
  }
  return found;
}

void TmtCustomMemTable::SetBlockReadSizeValue(int value) {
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
  TmtRecord* record = Active() && !IsEmpty() ? AsRecord(ActiveBuffer()) : nullptr;
  return record ? static_cast<TUpdateStatus>(record->UpdateStatus) : TDataSet::UpdateStatus();
}

// Filter

void TmtCustomMemTable::UpdateFilterState() {
  TmtCommon::TLock lock(store_.get());
  filtering_ = Filtered() && OnFilterRecord().Assigned();
}

void TmtCustomMemTable::DoFilterRecord(bool& accept) {
  if (OnFilterRecord()) OnFilterRecord()(this, accept);
}

bool TmtCustomMemTable::FilterRecord(TmtRecord* row, bool force) {
  if (!force && !filtering_) return true;
  bool accept = true;
  TDataSetState saved = SetTempState(dsFilter);
  TmtRecord* previous = filterRecord_;
  filterRecord_ = row;
  TryFinally(
      [&] {
        if (recalcOnIndex_) RecalcRow(row);
        if (force || Filtered()) DoFilterRecord(accept);
      },
      [&] {
        filterRecord_ = previous;
        RestoreState(saved);
      });
  return accept;
}

void TmtCustomMemTable::SetFilteredValue(bool value) {
  if (value == Filtered()) return;
  TDataSet::SetFilteredValue(value);
  if (!Active()) return;
  UpdateFilterState();
  ClearBuffers();
  First();
}

void TmtCustomMemTable::SetOnFilterRecordValue(const TFilterRecordEvent& value) {
  TDataSet::SetOnFilterRecordValue(value);
  UpdateFilterState();
}

void TmtCustomMemTable::RecalcRow(TmtRecord* row) {
  if (CalcFieldsSize() > 0) CalculateFields(AsBuffer(row));
}

bool TmtCustomMemTable::FilterIndexAccepts(TmtIndex* index, TmtRecord* row) {
  if (!OnFilterIndex) return true;
  bool accept = true;
  TmtRecord* previous = overrideRecord_;
  overrideRecord_ = row;
  TryFinally([&] { OnFilterIndex(this, index, accept); }, [&] { overrideRecord_ = previous; });
  return accept;
}

void TmtCustomMemTable::DoSetupField(int fieldNo, Byte& flags) {
  if (!OnSetupField) return;
  if (TField* field = FieldByNumber(fieldNo)) OnSetupField(this, field, flags);
}

void TmtCustomMemTable::Progress(int percentage, TmtProgressCode code) {
  if (OnProgress && progressFlags_.Contains(code)) OnProgress(this, percentage, code);
}

// Indexes

void TmtCustomMemTable::SetIndexDefs(TIndexDefs* value) { indexDefs_->Assign(value); }

void TmtCustomMemTable::SelectIndexByText(const AnsiString& text, bool byFieldNames) {
  if (text.empty()) return SwitchToIndex(nullptr);
  TmtIndex* index = byFieldNames ? indexes_->IndexByFieldNames(text) : indexes_->IndexByName(text);
  if (index) SwitchToIndex(index);
}

void TmtCustomMemTable::SetIndexFieldNames(const AnsiString& value) {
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
  indexDefs_->Add(name, fields, options);
  indexDefs_->SetUpdated(true);
  try {
    auto* index = new TmtIndex(this, name, fields, mtIndexOptionsToCompareOptions(options), statuses, true);
    indexes_->AddToCollection(index);
    UpdateIndexes();
  } catch (...) {
    RemoveIndexDef(name);
    UpdateIndexes();
    throw;
  }
}

void TmtCustomMemTable::RemoveIndexDef(const AnsiString& name) {
  for (int i = indexDefs_->Count() - 1; i >= 0; --i)
    if (indexDefs_->Items(i)->Name() == name) delete indexDefs_->Items(i);
}

void TmtCustomMemTable::SwitchToIndex(TmtIndex* index) {
  if (!index) index = indexes_->RowOrderIndex();
  if (index == currentIndex_) return;
  TmtRecord* active = nullptr;
  if (Active()) {
    CheckBrowseMode();
    if (!IsEmpty()) active = AsRecord(ActiveBuffer());
  }
  int slot = active ? active->SlotNo : -1;
  try {
    if (!index->UpToDate()) index->UpdateIndex();
    currentIndex_ = index;
    indexFieldNames_ = index->IsRowOrder() ? AnsiString() : index->FieldNames();
    indexName_ = index->IsRowOrder() ? AnsiString() : index->Name();
    indexFields_ = index->Fields();
    if (!Active()) return;
    position_ = std::min(position_, index->Count() - 1);
    int found = -1;
    if (slot < 0 || !index->FindSlot(slot, found) || !FilterRecord(index->Row(found), false)) {
      First();
      return;
    }
    position_ = found;
    Resync({rmExact, rmCenter});
  } catch (...) {
    SetState(dsInactive);
    CloseCursor();
    throw;
  }
}

void TmtCustomMemTable::UpdateIndexes() {
  bool refresh = false;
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
  if (refresh && Active() && State() == dsBrowse) Refresh();
}

void TmtCustomMemTable::DropIndexes() {
  while (indexes_->Count() > 1) indexes_->RemoveFromCollection(indexes_->Items(indexes_->Count() - 1));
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
  recNoBeforeInsert_ = GetRecNo();
  TDataSet::DoBeforeInsert();
}

void TmtCustomMemTable::DoOnNewRecord() {
  for (int i = 0; i < FieldCount(); ++i) {
    TField* field = Fields()->Fields(i);
    if (field->DataType() != ftLargeint && !field->DefaultExpression().empty())
      field->SetAsVariant(field->DefaultExpression());
  }
  TDataSet::DoOnNewRecord();
  if (counterField_ && !keepCounterValues_) counterField_->SetAsInteger(static_cast<Integer>(store_->AutoIncMax() + 1));
}

void TmtCustomMemTable::DoBeforePost() {
  TDataSet::DoBeforePost();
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
  row->IndexPos = -1;
  store_->AddRow(row);
  row->TransLevel = store_->TransactionLevel();
  row->Flags |= 1;
  pendingPosition_ = -1;
  indexes_->ReflectChange(mtckInsert, row, row, position);
  if (pendingPosition_ >= 0) position_ = pendingPosition_;
  store_->SetModified(true);
}

void TmtCustomMemTable::InternalPost() {
  TDataSet::InternalPost();
  TmtCommon::TLock lock(store_.get());
  TmtRecord* buffer = AsRecord(ActiveBuffer());
  if (State() == dsEdit) {
    TmtRecord* stored = currentIndex_->Row(position_);
    if (!stored) DatabaseError(SRecordNotFound, this);
    indexes_->CheckUnique(buffer, stored);
    if (Modified()) {
      buffer->UpdateStatus = usModified;
      store_->SetModified(true);
    }
    pendingPosition_ = -1;
    indexes_->ReflectChange(mtckEdit, buffer, stored, position_);
    int indexPos = stored->IndexPos;
    store_->MoveRecordInto(buffer, stored);
    if (pendingPosition_ >= 0) stored->IndexPos = pendingPosition_;
    else stored->IndexPos = indexPos;
    stored->Flags |= 1;
    stored->TransLevel = store_->TransactionLevel();
  } else {
    indexes_->CheckUnique(buffer, nullptr);
    AddStoredRow(buffer, GetBookmarkFlag(ActiveBuffer()) == bfEOF ? -1 : recNoBeforeInsert_);
  }
  store_->ClearChangedMarks();
}

void TmtCustomMemTable::InternalAddRecord(TRecordBuffer buffer, bool append) {
  TmtCommon::TLock lock(store_.get());
  indexes_->CheckUnique(AsRecord(buffer), nullptr);
  AddStoredRow(AsRecord(buffer), append ? -1 : recNoBeforeInsert_);
}

void TmtCustomMemTable::InternalDelete() {
  TmtCommon::TLock lock(store_.get());
  TmtRecord* row = currentIndex_->Row(position_);
  if (!row) DatabaseError(SRecordNotFound, this);
  indexes_->ReflectChange(mtckDelete, row, row, position_);
  store_->DeleteRow(row);
  store_->SetModified(true);
}

void TmtCustomMemTable::InternalCancel() {
  TDataSet::InternalCancel();
  store_->ClearChangedMarks();
}

void TmtCustomMemTable::DoAfterPost() {
  if (autoReposition_ && pendingPosition_ >= 0) {
    position_ = pendingPosition_;
    pendingPosition_ = -1;
    Resync({});
  }
  TDataSet::DoAfterPost();
}

void TmtCustomMemTable::DoAfterDelete() {
  pendingPosition_ = -1;
  TDataSet::DoAfterDelete();
}

void TmtCustomMemTable::ClearAllRows() {
  Progress(0, mtpcEmpty);
  DisableControls();
  TryFinally(
      [this] {
        TmtCommon::TLock lock(store_.get());
        if (Active()) {
          CheckBrowseMode();
          ClearBuffers();
          DataEvent(deDataSetChange, 0);
        }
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
  TmtCommon::TLock lock(store_.get());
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
  if (field->DataSize() > static_cast<int>(small.size())) {
    large.assign(static_cast<std::size_t>(field->DataSize()), 0);
    data = large.data();
  }
  auto put = [data](auto v) { std::memcpy(data, &v, sizeof v); };
  auto stamp = [&value] {
    if (value.VarType() == varString || value.VarType() == varOleStr) return DateTimeToTimeStamp(StrToDateTime(VarToStr(value)));
    return DateTimeToTimeStamp(value.AsDateTime());
  };
  switch (field->DataType()) {
    case ftString:
    case ftFixedChar: {
      AnsiString text = VarToStr(value);
      std::memcpy(data, text.data(), std::min<std::size_t>(text.size(), field->Size()));
      break;
    }
    case ftSmallint:
    case ftWord: put(static_cast<std::int16_t>(value.AsInteger())); break;
    case ftInteger:
    case ftAutoInc: put(value.AsInteger()); break;
    case ftBoolean: put(static_cast<std::int16_t>(value.AsBoolean() ? -1 : 0)); break;
    case ftFloat:
    case ftCurrency: put(value.AsDouble()); break;
    case ftDate: put(stamp().Date); break;
    case ftTime: put(stamp().Time); break;
    case ftDateTime: put(TimeStampToMSecs(stamp())); break;
    case ftLargeint: put(static_cast<Int64>(std::trunc(value.AsDouble()))); break;
    case ftWideString: {
      WideString text = VarToWideStr(value);
      std::size_t chars = std::min<std::size_t>(text.size(), field->Size());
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

int TmtCustomMemTable::FindRowPosition(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
  if (VarArrayDimCount(keyValues) > 1) throw EMemTableError(kmtValuesDimension);
  CheckBrowseMode();
  CursorPosChanged();
  TmtFieldList fields;
  mtBuildFieldList(this, keyFields, fields);
  fields.LocateOptions = static_cast<Byte>(options.Mask());
  TmtifoOptions extra = 0;
  if (options.Contains(loCaseInsensitive)) extra |= mtifoCaseInsensitive;
  if (options.Contains(loPartialKey)) extra |= mtifoPartial;
  fields.SetOptions(extra);
  TmtRecord* key = store_->NewRecord();
  int position = -1;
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
  if (!Active() || (State() == dsEdit && position_ >= 0)) return;
  TmtCommon::TLock lock(store_.get());
  TmtRecord* record = FieldAccessRecord();
  if (!record || !store_->IsLongField(field->FieldNo())) return;
  Byte* slot = store_->FieldSlot(record, field);
  mtFreeLongValue(mtLongPtr(slot));
  mtSetLongPtr(slot, nullptr);
  slot[0] = mtNull;
}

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
  if (mode == bmWrite) {
    mtFreeLongValue(mtLongPtr(slot));
    mtSetLongPtr(slot, nullptr);
    slot[0] = mtNull;
    modified_ = true;
    return;
  }
  if (const Byte* value = store->LongValue(record_, field->FieldNo(), false)) {
    SetSize(mtLongValueSize(value));
    std::memcpy(Memory(), mtLongValueData(value), mtLongValueSize(value));
  }
  SetPosition(0);
}

Integer TmtBlobStream::Write(const void* buffer, Integer count) {
  if (mode_ != bmRead) modified_ = true;
  return TMemoryStream::Write(buffer, count);
}

namespace {

// Replaces the record's own long value by value (nil or empty: NULL) and reports the change.
void StoreLongValue(TmtCustomMemTable* table, TmtRecord* record, TField* field, Byte* value) {
  TmtCommon* store = table->Store();
  TmtCommon::TLock lock(store);
  Byte* slot = store->FieldSlot(record, field);
  mtFreeLongValue(mtLongPtr(slot));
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
  StoreLongValue(table_, record_, field_,
                 Size() > 0 ? mtNewLongValue(Memory(), static_cast<Cardinal>(Size())) : nullptr);
}

bool TmtCustomMemTable::LongFieldBytes(TField* field, std::string_view& bytes) {
  TmtCommon::TLock lock(store_.get());
  TmtRecord* record = cursorOpen_ ? FieldAccessRecord() : nullptr;
  if (!record || !store_->IsLongField(field->FieldNo())) return false;
  const Byte* value = store_->LongValue(record, field->FieldNo(), false);
  if (!value) return false;
  bytes = {reinterpret_cast<const char*>(mtLongValueData(value)), mtLongValueSize(value)};
  return true;
}

void TmtCustomMemTable::AdoptLongValue(TField* field, Byte* value) {
  TmtRecord* record = cursorOpen_ ? FieldAccessRecord() : nullptr;
  if (!record || !store_->IsLongField(field->FieldNo()) || (State() != dsEdit && State() != dsInsert)) {
    mtFreeLongValue(value);
    DatabaseError(kmtNotInEditMode, this);
  }
  StoreLongValue(this, record, field, value);
}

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
  if (OnSave) OnSave(this, 1, stream);
  SaveViaFormat(stream, format);
}

void TmtCustomMemTable::LoadFromStream(TStream* stream, TmtCustomStreamFormat* format) {
  if (OnLoad) OnLoad(this, 1, stream);
  LoadViaFormat(stream, format);
}

void TmtCustomMemTable::SaveToFile(const AnsiString& fileName, TmtCustomStreamFormat* format) {
  CheckActive();
  TFileStream file(fileName, fmCreate);
  if (OnSave) OnSave(this, 3, &file);
  SaveViaFormat(&file, format);
}

void TmtCustomMemTable::LoadFromFile(const AnsiString& fileName, TmtCustomStreamFormat* format) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  if (OnLoad) OnLoad(this, 3, &file);
  LoadViaFormat(&file, format);
}

void TmtCustomMemTable::SaveViaFormat(TStream* stream, TmtCustomStreamFormat* format) {
  if (!format) throw EMemTableError(kmtNoFormat);
  format->Save(this, stream);
}

void TmtCustomMemTable::LoadViaFormat(TStream* stream, TmtCustomStreamFormat* format) {
  if (!format) throw EMemTableError(kmtNoFormat);
  format->Load(this, stream);
}

}  // namespace qz
