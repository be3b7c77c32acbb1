/*
 * Runs a dataset's life cycle on top of the Internal steps of its descendants: opening, moving,
 * editing, posting, searching and bookmarks. Records live in buffers_, which has one spare buffer
 * behind the bufferCount_ usable ones; a fetch reads into a spare position and then rotates
 * pointers instead of copying records. activeRecord_ is the row the user sees, currentRecord_ the
 * row on which the descendant's cursor stands, and UpdateCursorPos brings the two together before
 * an operation. Changes are announced through DataEvent, which DisableControls and temporary
 * states hold back. Most operations end in Resync, which rebuilds the window around the cursor.
 */
#include "platform/db/DataSet.h"

#include "platform/rtl/TryFinally.h"

#include "platform/classes/Streams.h"
#include "platform/db/DBConsts.h"
#include "platform/db/DataLinks.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace qz {

namespace {

// Cuts off the "ft" prefix for messages, so ftString becomes "String".
AnsiString FieldTypeName(TFieldType type) { return EnumInfoOf(type).NameOf(type).substr(2); }

}  // namespace

void TDataSet::Publish(TPublisher<TDataSet>& p) {
  p.Bool("Active", &TDataSet::Active, &TDataSet::SetActive).Default(false);
  p.Bool("AutoCalcFields", &TDataSet::autoCalcFields_, &TDataSet::SetAutoCalcFields).Default(true);
  p.String("Filter", &TDataSet::filterText_, &TDataSet::SetFilter);
  p.Bool("Filtered", &TDataSet::filtered_, &TDataSet::SetFiltered).Default(false);
  p.Set("FilterOptions", &TDataSet::filterOptions_, &TDataSet::SetFilterOptions).Default(TFilterOptions{});
  p.Event("BeforeOpen", &TDataSet::BeforeOpen);
  p.Event("AfterOpen", &TDataSet::AfterOpen);
  p.Event("BeforeClose", &TDataSet::BeforeClose);
  p.Event("AfterClose", &TDataSet::AfterClose);
  p.Event("BeforeInsert", &TDataSet::BeforeInsert);
  p.Event("AfterInsert", &TDataSet::AfterInsert);
  p.Event("BeforeEdit", &TDataSet::BeforeEdit);
  p.Event("AfterEdit", &TDataSet::AfterEdit);
  p.Event("BeforePost", &TDataSet::BeforePost);
  p.Event("AfterPost", &TDataSet::AfterPost);
  p.Event("BeforeCancel", &TDataSet::BeforeCancel);
  p.Event("AfterCancel", &TDataSet::AfterCancel);
  p.Event("BeforeDelete", &TDataSet::BeforeDelete);
  p.Event("AfterDelete", &TDataSet::AfterDelete);
  p.Event("BeforeScroll", &TDataSet::BeforeScroll);
  p.Event("AfterScroll", &TDataSet::AfterScroll);
  p.Event("BeforeRefresh", &TDataSet::BeforeRefresh);
  p.Event("AfterRefresh", &TDataSet::AfterRefresh);
  p.Event("OnCalcFields", &TDataSet::OnCalcFields);
  p.Event("OnDeleteError", &TDataSet::OnDeleteError);
  p.Event("OnEditError", &TDataSet::OnEditError);
  p.Event("OnFilterRecord", &TDataSet::OnFilterRecord, &TDataSet::SetOnFilterRecord);
  p.Event("OnNewRecord", &TDataSet::OnNewRecord);
  p.Event("OnPostError", &TDataSet::OnPostError);
}

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), fields_(new TFields(this)), fieldDefs_(new TFieldDefs(this)) {}

// Setting a source's dataset to null removes it from dataSources_ through RemoveDataSource, which
// ends the loop.
TDataSet::~TDataSet() {
  Destroying();
  while (!dataSources_.empty()) dataSources_.back()->SetDataSet(nullptr);
  delete fields_;
  delete fieldDefs_;
}

void TDataSet::BeforeDestruction() {
  TComponent::BeforeDestruction();
  // Closing happens here because the descendant's part of the object still exists. In the
  // destructor its virtual Internal steps could no longer be reached.
  SetActive(false);
}

// Opening and closing

void TDataSet::SetActive(bool value) {
  // During streaming other properties may still be unread, so the wish is only stored and Loaded
  // carries it out.
  if (ComponentState().Contains(csReading)) {
    streamedActive_ = value;
    return;
  }
  if (value == Active()) return;
  if (!value) {
    bool destroying = ComponentState().Contains(csDestroying);
    if (!destroying) DoBeforeClose();
    // The links go inactive before the buffers are freed, so that none of them reads a released
    // record.
    SetState(dsInactive);
    CloseCursor();
    if (!destroying) DoAfterClose();
    return;
  }
  DoBeforeOpen();
  try {
    OpenCursor(false);
  } catch (...) {
    // A failed open is rolled back to closed. A second error from CloseCursor is swallowed so that
    // the caller gets the first one, which explains the failure.
    SetState(dsInactive);
    try {
      CloseCursor();
    } catch (...) {
    }
    throw;
  }
  // Announced only after the cursor is open and the buffers are filled, because links start to
  // read as soon as they become active.
  SetState(dsBrowse);
  DoAfterOpen();
  if (!IsEmpty()) DoAfterScroll();
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (streamedActive_) SetActive(true);
}

void TDataSet::OpenCursor(bool infoQuery) {
  // An info query fills only the field definitions and allocates no record buffers.
  if (infoQuery) InternalInitFieldDefs();
  else DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // Has to be noted before InternalOpen, which may create fields. Afterwards fields made
  // beforehand and default ones could not be told apart.
  defaultFields_ = FieldCount() == 0;
  InternalOpen();
  internalOpenComplete_ = true;
  UpdateBufferCount();
  GetNextRecords();
  // Fetching the first record cleared bof_ in ActivateBuffers, so it is set again.
  bof_ = true;
}

void TDataSet::CloseCursor() {
  blockReadSize_ = 0;
  internalOpenComplete_ = false;
  // Fields and buffers are dealt with while the descendant's cursor still exists; InternalClose
  // comes last.
  FreeFieldBuffers();
  FreeBuffers();
  InternalClose();
}

void TDataSet::CheckActive() const {
  if (state_ == dsInactive) DatabaseError(SDataSetClosed, const_cast<TDataSet*>(this));
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(SDataSetOpen, const_cast<TDataSet*>(this));
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
  } else {
    // A closed dataset is opened just for the definitions, and CloseCursor runs even if that
    // fails.
    TryFinally([this] { OpenCursor(true); }, [this] { CloseCursor(); });
  }
  fieldDefs_->SetUpdated(true);
}

void TDataSet::InitFieldDefsFromFields() {
  CheckInactive();
  fieldDefs_->BeginUpdate();
  TryFinally(
      [this] {
        fieldDefs_->Clear();
        for (int i = 0; i < FieldCount(); ++i) {
          TField* field = fields_->Fields(i);
          // Child fields are skipped because AddFieldDefOf adds them below their parent.
          // Calculated and lookup fields have no column to define.
          if (field->ParentField() || (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc)) continue;
          AddFieldDefOf(field, fieldDefs_);
        }
      },
      [this] { fieldDefs_->EndUpdate(); });
}

void TDataSet::AddFieldDefOf(TField* field, TFieldDefs* defs) {
  TFieldDef* def = defs->AddFieldDef();
  def->SetName(field->FieldName());
  def->SetDataType(field->DataType());
  def->SetSize(field->Size());
  def->SetRequired(field->Required());
  if (field->ReadOnly()) def->SetAttributes(def->Attributes() + TFieldAttributes{faReadonly});
  if (auto* bcd = dynamic_cast<TBCDField*>(field)) def->SetPrecision(bcd->Precision());
  def->SetInternalCalcField(field->FieldKind() == fkInternalCalc);
  if (auto* adt = dynamic_cast<TADTField*>(field))
    for (int i = 0; i < adt->FieldCount(); ++i) AddFieldDefOf(adt->Fields()->Fields(i), def->ChildDefs());
}

// Fields

void TDataSet::SetObjectView(bool value) {
  // CreateFields reads this flag, so it may change only while the dataset is closed.
  CheckInactive();
  objectView_ = value;
}

void TDataSet::CreateFields() {
  for (int i = 0; i < fieldDefs_->Count(); ++i) {
    TFieldDef* def = fieldDefs_->Items(i);
    if (def->DataType() == ftUnknown || def->Attributes().Contains(faHiddenCol)) continue;
    TField* field = def->CreateField(this);
    // Without object view the children of a structured field also appear in the dataset's own flat
    // field list, directly after their parent.
    if (auto* adt = dynamic_cast<TADTField*>(field); adt && !objectView_) ListChildFields(adt);
  }
}

void TDataSet::ListChildFields(TADTField* field) {
  for (int i = 0; i < field->FieldCount(); ++i) {
    TField* child = field->Fields()->Fields(i);
    fields_->Add(child);
    if (auto* adt = dynamic_cast<TADTField*>(child)) ListChildFields(adt);
  }
}

void TDataSet::DestroyFields() { fields_->Clear(); }

void TDataSet::CheckFieldCompatibility(TField* field, TFieldDef* fieldDef) {
  TClass defClass = GetFieldClass(fieldDef->DataType());
  // Types may differ when the class for the definition's type descends from the field's class, so
  // a general field can serve a more special column.
  if (field->DataType() != fieldDef->DataType() && !(defClass && defClass->InheritsFrom(field->ClassType())))
    DatabaseErrorFmt(SFieldTypeMismatch,
                     {field->DisplayName(), FieldTypeName(field->DataType()), FieldTypeName(fieldDef->DataType())},
                     this);
}

void TDataSet::BindFields(bool binding) {
  calcFieldsSize_ = 0;
  internalCalcFields_ = false;
  for (int i = 0; i < FieldCount(); ++i) {
    TField* field = fields_->Fields(i);
    if (binding) {
      if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
        field->SetFieldNo(-1);
        // Calculated and lookup fields are laid out one after another, each taking DataSize plus
        // one byte. Sizes 4 and 8 give offsets 0 and 5 and a calcFieldsSize_ of 14.
        field->SetOffset(calcFieldsSize_);
        calcFieldsSize_ += field->DataSize() + 1;
      } else if (!field->ParentField()) {
        // Child fields are not bound from this loop but by the recursion in BindDataField, which
        // searches the child definitions of their parent.
        BindDataField(field, fieldDefs_);
        if (field->FieldKind() == fkInternalCalc) internalCalcFields_ = true;
      }
    }
    field->Bind(binding);
  }
}

void TDataSet::BindDataField(TField* field, TFieldDefs* defs) {
  TFieldDef* def = defs->Find(field->FieldName());
  CheckFieldCompatibility(field, def);
  field->SetFieldNo(def->FieldNo());
  auto* adt = dynamic_cast<TADTField*>(field);
  if (!adt) return;
  for (int i = 0; i < adt->FieldCount(); ++i) BindDataField(adt->Fields()->Fields(i), def->ChildDefs());
}

void TDataSet::GetFieldNames(TStrings* list) const {
  if (FieldCount() > 0) return fields_->GetFieldNames(list);
  list->BeginUpdate();
  list->Clear();
  for (int i = 0; i < fieldDefs_->Count(); ++i) list->Add(fieldDefs_->Items(i)->Name());
  list->EndUpdate();
}

std::vector<TField*> TDataSet::GetFieldList(const AnsiString& fieldNames) const {
  std::vector<TField*> list;
  // Blanks and empty parts are ignored, so "A; B;" gives the fields A and B.
  for (const AnsiString& name : SplitString(fieldNames, ";")) {
    AnsiString trimmed = Trim(name);
    if (!trimmed.empty()) list.push_back(FieldByName(trimmed));
  }
  return list;
}

Variant TDataSet::FieldValues(const AnsiString& fieldNames) const {
  std::vector<TField*> list = GetFieldList(fieldNames);
  // One name gives the plain value, several names an array in the order of the names.
  // SetFieldValues expects the same shapes.
  if (list.size() == 1) return list[0]->AsVariant();
  std::vector<Variant> values;
  for (TField* field : list) values.push_back(field->AsVariant());
  return VarArrayOf(values);
}

void TDataSet::SetFieldValues(const AnsiString& fieldNames, const Variant& value) {
  std::vector<TField*> list = GetFieldList(fieldNames);
  if (list.size() == 1) return list[0]->SetAsVariant(value);
  for (std::size_t i = 0; i < list.size(); ++i) list[i]->SetAsVariant(value.GetElement(static_cast<int>(i)));
}

// Calculated fields

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  calcBuffer_ = buffer;
  // In dsInternalCalc only the buffer is switched; nothing is calculated and no event is called.
  if (state_ == dsInternalCalc) return;
  // The temporary state also raises disableCount_, so values assigned by OnCalcFields do not reach
  // the controls as events of their own.
  TDataSetState saved = SetTempState(dsCalcFields);
  TryFinally(
      [this, buffer] {
        // Old results are cleared first. Lookup values follow before OnCalcFields, so that a
        // handler can use them.
        ClearCalcFields(buffer);
        for (int i = 0; i < FieldCount(); ++i)
          if (fields_->Fields(i)->FieldKind() == fkLookup) fields_->Fields(i)->CalcLookupValue();
        DoOnCalcFields();
      },
      [this, saved] { RestoreState(saved); });
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (calcFieldsSize_ > 0 || internalCalcFields_) CalculateFields(buffer);
}

void TDataSet::UpdateCalcFields() {
  if (state_ != dsSetKey && autoCalcFields_ && (calcFieldsSize_ > 0 || internalCalcFields_))
    CalculateFields(ActiveBuffer());
}

Variant TDataSet::GetStateFieldValue(TDataSetState state, TField* field) {
  // The field is read while state_ holds the requested state, such as dsOldValue. The real state
  // returns even if reading fails.
  TDataSetState saved = SetTempState(state);
  Variant value;
  TryFinally([&] { value = field->AsVariant(); }, [this, saved] { RestoreState(saved); });
  return value;
}

bool TDataSet::BCDToCurr(const void* bcd, Currency& value) {
  Int64 raw;
  // Copies the raw 64-bit value with memcpy, so the record buffer need not be aligned. CurrToBCD
  // writes the same form.
  std::memcpy(&raw, bcd, sizeof raw);
  value = Currency::FromRaw(raw);
  return true;
}

bool TDataSet::CurrToBCD(Currency value, void* bcd) {
  Int64 raw = value.Raw();
  std::memcpy(bcd, &raw, sizeof raw);
  return true;
}

TStream* TDataSet::CreateBlobStream(TField*, TBlobStreamMode) { return nullptr; }

// States

void TDataSet::SetState(TDataSetState value) {
  if (state_ == value) return;
  state_ = value;
  // Each change of state starts with a clean modified_ flag, so code that needs its value must
  // read it before SetState.
  modified_ = false;
  DataEvent(deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState value) {
  TDataSetState old = state_;
  state_ = value;
  // Must be paired with RestoreState. Unlike EnableControls, that only lowers the count and sends
  // no event.
  ++disableCount_;
  return old;
}

void TDataSet::RestoreState(TDataSetState value) {
  state_ = value;
  --disableCount_;
}

// The buffer window

void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen()) return;
  // The window serves the link with the greatest need and never falls below one record: links with
  // 1, 10 and 5 buffers give 10.
  int count = 1;
  for (TDataSource* source : dataSources_)
    for (TDataLink* link : source->links_) count = std::max(count, link->BufferCount());
  SetBufferCount(count);
}

void TDataSet::SetBufferCount(int value) {
  if (value == bufferCount_ && !buffers_.empty()) return;
  // Shrinking from 10 full buffers to 3 with active record 7 drops 5 records in front and 2
  // behind. The same record is then at index 2, the last of the three.
  if (value < bufferCount_) {
    // Keep the active record: records in front of it leave first.
    while (recordCount_ > value) {
      if (activeRecord_ >= value) {
        MoveBuffer(0, bufferCount_);
        --activeRecord_;
      }
      --recordCount_;
    }
    for (int i = bufferCount_; i > value; --i) {
      FreeRecordBuffer(buffers_.back());
      buffers_.pop_back();
    }
    bufferCount_ = value;
    // The indexes have shifted, so the remembered cursor position no longer fits.
    CursorPosChanged();
    return;
  }
  // Counts up to and including value, which provides the spare buffer: 5 needs 6 buffers, and
  // growing from 5 to 8 adds 3.
  for (int i = buffers_.empty() ? 0 : bufferCount_ + 1; i <= value; ++i) buffers_.push_back(AllocRecordBuffer());
  bufferCount_ = value;
  if (recordCount_ == 0) return;
  GetNextRecords();
  // Records fetched in front push the others to higher indexes, so each link's window start moves
  // by the same number.
  int prior = GetPriorRecords();
  for (TDataSource* source : dataSources_)
    for (TDataLink* link : source->links_) link->firstRecord_ += prior;
}

void TDataSet::FreeBuffers() {
  for (TRecordBuffer& buffer : buffers_) FreeRecordBuffer(buffer);
  buffers_.clear();
  bufferCount_ = 0;
  calcBuffer_ = nullptr;
  ClearBuffers();
}

void TDataSet::ClearBuffers() {
  recordCount_ = 0;
  activeRecord_ = 0;
  // -1 matches no index, so the next SetCurrentRecord has to position the cursor. bof_ and eof_
  // are both true while the window is empty.
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

void TDataSet::ActivateBuffers() {
  // Used when the first record has been read into buffers_[0]. Callers that stand at an end set
  // bof_ or eof_ again afterwards.
  recordCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = false;
  eof_ = false;
}

// Only pointers move, and newIndex counts after the removal: moving 0 to 3 turns A B C D into B C
// D A.
void TDataSet::MoveBuffer(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  TRecordBuffer buffer = buffers_[curIndex];
  buffers_.erase(buffers_.begin() + curIndex);
  buffers_.insert(buffers_.begin() + newIndex, buffer);
}

void TDataSet::SetCurrentRecord(int index) {
  if (currentRecord_ == index) return;
  TRecordBuffer buffer = buffers_[index];
  // A record without a position of its own carries a flag for one end of the data. A row made by
  // Append has bfEOF and sends the cursor to the end.
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(buffer); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
  }
  currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
  // The descendant reads relative to its cursor, so that must stand on the last row of the window
  // before gmNext.
  if (recordCount_ > 0) SetCurrentRecord(recordCount_ - 1);
  // Reads into the buffer behind the valid rows, so a failed fetch leaves the window untouched.
  if (GetRecord(buffers_[recordCount_], gmNext, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  // With room left, counting the new buffer is enough. In a full window A B C with new record N,
  // the rotation gives B C N and A becomes the spare.
  if (recordCount_ == 0) ActivateBuffers();
  else if (recordCount_ < bufferCount_) ++recordCount_;
  else MoveBuffer(0, recordCount_);
  currentRecord_ = recordCount_ - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord(0);
  if (GetRecord(buffers_[recordCount_], gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else {
    // The new record moves to the front. While there is room, the active record slides up by one
    // and its index follows; in a full window the last row becomes the spare.
    MoveBuffer(recordCount_, 0);
    if (recordCount_ < bufferCount_) {
      ++recordCount_;
      ++activeRecord_;
    }
  }
  currentRecord_ = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int count = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord()) ++count;
  return count;
}

int TDataSet::GetPriorRecords() {
  int count = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord()) ++count;
  return count;
}

// Navigation

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  // The cursor jumps away from the present rows, so they are dropped and the window is built anew
  // from the start.
  ClearBuffers();
  TryFinally(
      [this] {
        InternalFirst();
        GetNextRecords();
      },
      [this] {
        // Loading cleared bof_, and this runs on failure as well, so the controls are told about
        // the new window in either case.
        bof_ = true;
        DataEvent(deDataSetChange, 0);
        DoAfterScroll();
      });
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  TryFinally(
      [this] {
        InternalLast();
        // Fills the window backwards from the end, which leaves the last record as the active one.
        GetPriorRecords();
      },
      [this] {
        eof_ = true;
        DataEvent(deDataSetChange, 0);
        DoAfterScroll();
      });
}

void TDataSet::Next() {
  if (blockReadSize_ > 0) BlockReadNext();
  else MoveBy(1);
}

void TDataSet::Prior() { MoveBy(-1); }

void TDataSet::BlockReadNext() {
  // Block reading leaves out the edit check, the scroll events and the notifications that MoveBy
  // performs for each step.
  bof_ = false;
  if (activeRecord_ < recordCount_ - 1) ++activeRecord_;
  else if (GetNextRecord()) activeRecord_ = recordCount_ - 1;
  else eof_ = true;
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int result = 0;
  DoBeforeScroll();
  if (!((distance > 0 && !eof_) || (distance < 0 && !bof_))) return 0;
  bof_ = false;
  eof_ = false;
  int oldRecordCount = recordCount_;
  int scrollDistance = 0;
  TryFinally(
      [&] {
        for (; distance > 0; --distance, ++result) {
          if (activeRecord_ < recordCount_ - 1) {
            ++activeRecord_;
            continue;
          }
          // Noted before the fetch, which changes recordCount_. Only a full window shifts its
          // rows.
          int shift = recordCount_ < bufferCount_ ? 0 : 1;
          if (!GetNextRecord()) {
            eof_ = true;
            break;
          }
          // The total goes to the links as the distance their rows have moved: two fetches at the
          // end of a full window give -2.
          scrollDistance -= shift;
        }
        for (; distance < 0; ++distance, --result) {
          if (activeRecord_ > 0) {
            --activeRecord_;
            continue;
          }
          int shift = recordCount_ < bufferCount_ ? 0 : 1;
          if (!GetPriorRecord()) {
            bof_ = true;
            break;
          }
          scrollDistance += shift;
        }
      },
      [&] {
        // When rows were added the shift alone does not describe the new window, so the links
        // reload it completely.
        if (recordCount_ != oldRecordCount) DataEvent(deDataSetChange, 0);
        else DataEvent(deDataSetScroll, scrollDistance);
        DoAfterScroll();
      });
  // The signed number of steps really made: MoveBy(-5) from the third record of the data returns
  // -2.
  return result;
}

void TDataSet::Resync(TResyncMode mode) {
  TRecordBuffer temp = buffers_[recordCount_];
  if (mode.Contains(rmExact)) {
    // The cursor was moved directly, for example to a bookmark, so the remembered index must not
    // be used. In exact mode a missing record is an error.
    CursorPosChanged();
    if (GetRecord(temp, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
  } else if (GetRecord(temp, gmCurrent, false) != grOK && GetRecord(temp, gmNext, false) != grOK &&
             GetRecord(temp, gmPrior, false) != grOK) {
    // Without rmExact the current, next and prior records are tried in turn. If none can be read,
    // the dataset is empty.
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // The number of rows wanted in front of the active one, taken before ActivateBuffers resets
  // activeRecord_. Centring in 9 buffers gives 4; otherwise the record keeps its row.
  int count = mode.Contains(rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  TryFinally(
      [&] {
        while (count > 0 && GetPriorRecord()) --count;
        // Fills the rows behind the record first and then, if the data ends early, the remaining
        // ones in front.
        GetNextRecords();
        GetPriorRecords();
      },
      [this] { DataEvent(deDataSetChange, 0); });
}

void TDataSet::Refresh() {
  DoBeforeRefresh();
  CheckBrowseMode();
  UpdateCursorPos();
  // The window is rebuilt even when the refresh fails, since its records may be out of date by
  // then.
  TryFinally([this] { InternalRefresh(); }, [this] { Resync({}); });
  DoAfterRefresh();
}

// Editing

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError(SDataSetReadOnly, const_cast<TDataSet*>(this));
}

void TDataSet::CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& errorEvent) {
  // Repeats until the operation succeeds or the handler gives up. Without a handler the action
  // stays daFail and the error goes on; daRetry positions the cursor again and starts over.
  for (;;) {
    try {
      UpdateCursorPos();
      (this->*operation)();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = daFail;
      if (errorEvent) errorEvent(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort("Operation abgebrochen"_a);
    }
  }
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  // An empty dataset has no record to edit, so a new one is inserted.
  if (recordCount_ == 0) return Insert();
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  // Runs before SetState, so a refused edit leaves the dataset browsing.
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // An error in OnNewRecord abandons the new row: the dataset returns to browsing and Resync
    // loads real records again.
    UpdateCursorPos();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    throw;
  }
  // Values set by OnNewRecord are defaults and do not count as input. CheckBrowseMode can
  // therefore cancel a new record that nobody has touched.
  modified_ = false;
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Read before the buffers move, because afterwards the active index belongs to the new record.
  TBookmarkStr oldCurrent = Bookmark();
  // The spare buffer becomes the new row. With A B C, spare S and active record 1 the order is A S
  // B C, and S receives the bookmark of B as its insert position.
  MoveBuffer(recordCount_, activeRecord_);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (recordCount_ == 0) SetBookmarkFlag(buffer, bfBOF);
  else if (!oldCurrent.empty()) SetBookmarkData(buffer, oldCurrent.data());
  if (recordCount_ < bufferCount_) ++recordCount_;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = buffers_[0];
  InitRecord(buffer);
  // Must follow InitRecord, which sets bfInserted, and precede GetPriorRecords, which uses the
  // flag to start from the end of the data.
  SetBookmarkFlag(buffer, bfEOF);
  recordCount_ = 1;
  bof_ = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::UpdateRecord() {
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) DatabaseError(SNotEditing, this);
  // Asks the links to write values still held in their controls into the fields.
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::Post() {
  UpdateRecord();
  // In dsSetKey only the pending control values are taken over; there is no record to store.
  if (state_ != dsEdit && state_ != dsInsert) return;
  // Lets detail datasets finish their edits before this record is posted.
  DataEvent(deCheckBrowseMode, 0);
  DoBeforePost();
  CheckOperation(&TDataSet::InternalPost, OnPostError);
  FreeFieldBuffers();
  // A failed post leaves through the exception before this line, so the record stays in edit mode
  // with its values.
  SetState(dsBrowse);
  Resync({});
  DoAfterPost();
}

void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::CheckRequiredFields() {
  for (int i = 0; i < FieldCount(); ++i) {
    TField* field = fields_->Fields(i);
    // Read-only fields are exempt, as are all kinds other than fkData.
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull()) {
      field->FocusControl();
      DatabaseErrorFmt(SFieldRequired, {field->DisplayName()}, this);
    }
  }
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  // The cursor has to stand on the edited record before the descendant undoes the edit.
  UpdateCursorPos();
  InternalCancel();
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterCancel();
}

void TDataSet::Delete() {
  CheckActive();
  // A new record is not stored yet, so deleting it means cancelling it.
  if (state_ == dsInsert || state_ == dsSetKey) return Cancel();
  if (recordCount_ == 0) DatabaseError(SDataSetEmpty, this);
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  // The deleted record can no longer be read, so Resync settles on the next one, or on the prior
  // one at the end of the data.
  Resync({});
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      // Must come before the test of modified_, because a value still held in a control sets that
      // flag only when it is written to its field.
      UpdateRecord();
      if (modified_) Post();
      else Cancel();
      break;
    case dsSetKey: Post(); break;
    default: break;
  }
}

// True when inserting, posting, cancelling and moving would reach no event handler and no active
// data source. An event added to one of these steps has to be added here too.
bool TDataSet::RowStepsUnobserved() const {
  return state_ == dsBrowse && (dataSources_.empty() || ControlsDisabled()) && !BeforeInsert && !AfterInsert &&
         !OnNewRecord && !BeforePost && !AfterPost && !BeforeScroll && !AfterScroll && !OnCalcFields &&
         !OnPostError && !BeforeCancel && !AfterCancel;
}

// Resets only the modified flags of the blob fields; no memory is released here.
void TDataSet::FreeFieldBuffers() {
  // IsBlob is true exactly for the blob field classes; it spares a dynamic_cast per field and post.
  for (int i = 0; i < FieldCount(); ++i)
    if (TField* field = fields_->Fields(i); field->IsBlob()) static_cast<TBlobField*>(field)->SetModified(false);
}

void TDataSet::SetFields(const std::vector<Variant>& values) {
  if (state_ != dsSetKey) Edit();
  // Controls stay off during the assignments, so they get one update at the end instead of one for
  // each field.
  DisableControls();
  TryFinally(
      [&] {
        // Values belong to fields by position. An empty variant skips its field and keeps the
        // present value, while a null is assigned.
        for (std::size_t i = 0; i < values.size(); ++i)
          if (!values[i].IsEmpty()) fields_->Fields(static_cast<int>(i))->SetAsVariant(values[i]);
      },
      [this] { EnableControls(); });
}

void TDataSet::DoInsertAppendRecord(const std::vector<Variant>& values, bool append) {
  if (append) Append();
  else Insert();
  try {
    SetFields(values);
    DataEvent(deCheckBrowseMode, 0);
    DoBeforePost();
    // InternalAddRecord takes the place of InternalPost here, so the required fields have to be
    // checked explicitly.
    CheckRequiredFields();
    UpdateCursorPos();
    InternalAddRecord(ActiveBuffer(), append);
  } catch (...) {
    // A failure at any step removes the half-filled row before the error goes on.
    Cancel();
    throw;
  }
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterPost();
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) { DoInsertAppendRecord(values, false); }
void TDataSet::AppendRecord(const std::vector<Variant>& values) { DoInsertAppendRecord(values, true); }

void TDataSet::ClearFields() {
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) DatabaseError(SNotEditing, this);
  DataEvent(deCheckBrowseMode, 0);
  FreeFieldBuffers();
  InternalInitRecord(ActiveBuffer());
  // A search key has no calculated values, so these are renewed only for real records.
  if (state_ != dsSetKey) GetCalcFields(ActiveBuffer());
  DataEvent(deRecordChange, 0);
}

// Searching

bool TDataSet::RecordMatches(const std::vector<TField*>& fields, const Variant& keyValues,
                             TLocateOptions options) const {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    TField* field = fields[i];
    // A single field accepts a plain value; otherwise element i belongs to field i.
    Variant key = fields.size() == 1 && !VarIsArray(keyValues) ? keyValues : keyValues.GetElement(static_cast<int>(i));
    // A null or empty key matches only a null field, and a null field matches no other key.
    if (key.IsNull() || key.IsEmpty()) {
      if (!field->IsNull()) return false;
      continue;
    }
    if (field->IsNull()) return false;
    if (IsStringType(field->DataType()) || field->DataType() == ftMemo) {
      AnsiString text = field->AsString();
      AnsiString wanted = VarToStr(key);
      // A partial key compares only the beginning: for the key "Mei" the text "Meier" is cut to
      // "Mei" and matches.
      if (options.Contains(loPartialKey)) text = LeftStr(text, static_cast<int>(wanted.size()));
      bool same = options.Contains(loCaseInsensitive) ? AnsiSameText(text, wanted) : text == wanted;
      if (!same) return false;
    } else if (VarCompareValue(field->AsVariant(), key) != vrEqual) {
      return false;
    }
  }
  return true;
}

bool TDataSet::Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  std::vector<TField*> fields = GetFieldList(keyFields);
  found_ = false;
  if (IsEmpty()) return false;
  TBookmarkStr saved = Bookmark();
  DisableControls();
  TryFinally(
      [&] {
        // Searches record by record from the start. A hit leaves the dataset on that record, a
        // miss returns it to the saved one.
        First();
        while (!eof_ && !RecordMatches(fields, keyValues, options)) Next();
        found_ = !eof_;
        if (!found_) SetBookmark(saved);
      },
      [this] { EnableControls(); });
  return found_;
}

Variant TDataSet::Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields) {
  CheckBrowseMode();
  if (IsEmpty()) return Null();
  TBookmarkStr saved = Bookmark();
  Variant result = Null();
  DisableControls();
  TryFinally(
      [&] {
        // The result is read before SetBookmark, because Locate has left the dataset on the record
        // found.
        if (Locate(keyFields, keyValues, {})) result = FieldValues(resultFields);
        SetBookmark(saved);
      },
      [this] { EnableControls(); });
  return result;
}

// Bookmarks

bool TDataSet::BookmarkAvailable() const {
  // A newly inserted record has no position in the data yet, so the flag test refuses it although
  // the state allows bookmarks.
  return (state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && !IsEmpty() &&
         const_cast<TDataSet*>(this)->GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
  if (!BookmarkAvailable()) return nullptr;
  // The caller owns this memory and returns it through FreeBookmark, which matches the array form
  // of new.
  auto* bookmark = new Byte[bookmarkSize_];
  GetBookmarkData(ActiveBuffer(), bookmark);
  return bookmark;
}

void TDataSet::FreeBookmark(TBookmark bookmark) { delete[] static_cast<Byte*>(bookmark); }

void TDataSet::GotoBookmark(TBookmark bookmark) {
  if (!bookmark) return;
  CheckBrowseMode();
  // Tested after CheckBrowseMode, since a post or cancel made there may affect whether the
  // bookmark is still valid.
  if (!BookmarkValid(bookmark)) DatabaseError(SInvalidBookmark, this);
  DoBeforeScroll();
  InternalGotoBookmark(bookmark);
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

TBookmarkStr TDataSet::Bookmark() {
  if (!BookmarkAvailable()) return {};
  // The bytes are binary and may include zeros, so the length comes from bookmarkSize_ and not
  // from a terminator.
  TBookmarkStr bookmark(static_cast<std::size_t>(bookmarkSize_), '\0');
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::SetBookmark(const TBookmarkStr& value) {
  if (value.empty()) return;
  if (static_cast<int>(value.size()) != bookmarkSize_) DatabaseError(SInvalidBookmark, this);
  // GotoBookmark takes a pointer to writable memory, so it gets a copy rather than the caller's
  // constant string.
  TBookmarkStr copy = value;
  GotoBookmark(copy.data());
}

// Data sources

void TDataSet::AddDataSource(TDataSource* dataSource) {
  dataSources_.push_back(dataSource);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* dataSource) {
  std::erase(dataSources_, dataSource);
  UpdateBufferCount();
}

void TDataSet::GetDetailLinkFields(TList* masterFields, TList* detailFields) {
  // The base class knows no master, so both lists come back empty.
  masterFields->Clear();
  detailFields->Clear();
}

bool TDataSet::IsLinkedTo(TDataSource* dataSource) const {
  // Ends the walk along the masters when they form a ring without this dataset.
  std::set<const TDataSet*> seen;
  for (const TDataSet* ds = dataSource ? dataSource->DataSet() : nullptr; ds && seen.insert(ds).second;) {
    if (ds == this) return true;
    TDataSource* master = ds->GetDataSource();
    ds = master ? master->DataSet() : nullptr;
  }
  return false;
}

void TDataSet::DisableControls() {
  // Only the outermost call records the state; nested calls just count.
  if (disableCount_ == 0) {
    disableState_ = state_;
    enableEvent_ = deDataSetChange;
  }
  ++disableCount_;
}

void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ > 0) return;
  // Changes made meanwhile are reported once. A dataset that went from dsBrowse to dsEdit sends
  // one state event and then one event for the data.
  if (disableState_ != state_) DataEvent(deUpdateState, 0);
  if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(enableEvent_, 0);
}

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info) {
  switch (event) {
    case deFieldChange: {
      auto* field = reinterpret_cast<TField*>(info);
      // Calculated and lookup values are derived, so changing them does not make the record worth
      // posting.
      if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) modified_ = true;
      // Dependent values are renewed first, so OnChange and then the controls see them up to date.
      UpdateCalcFields();
      if (field->OnChange) field->OnChange(field);
      break;
    }
    case dePropertyChange: fieldDefs_->SetUpdated(false); break;
    default: break;
  }
  if (!ControlsDisabled() && state_ != dsBlockRead) {
    // Handlers may attach or detach data sources, so the loop runs over a copy.
    std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* source : sources) source->DataEvent(event, info);
  } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
    // The dataset was closed or changed its layout while controls were off. The fields may differ
    // afterwards, so EnableControls must report a layout change rather than a data change.
    enableEvent_ = deLayoutChange;
  }
}

// Settings descendants refine

void TDataSet::SetFilteredValue(bool value) {
  if (Active()) {
    // A pending edit is finished under the old filter, and the cursor is put on the active record
    // before the setting changes. The next three setters do the same.
    CheckBrowseMode();
    UpdateCursorPos();
  }
  filtered_ = value;
}

void TDataSet::SetFilterText(const AnsiString& value) {
  if (Active()) {
    CheckBrowseMode();
    UpdateCursorPos();
  }
  filterText_ = value;
}

void TDataSet::SetFilterOptionsValue(TFilterOptions value) {
  if (Active()) {
    CheckBrowseMode();
    UpdateCursorPos();
  }
  filterOptions_ = value;
}

void TDataSet::SetOnFilterRecordValue(const TFilterRecordEvent& value) {
  if (Active()) {
    CheckBrowseMode();
    UpdateCursorPos();
  }
  onFilterRecord_ = value;
}

void TDataSet::SetBlockReadSizeValue(int value) {
  if (value > 0) {
    CheckActive();
    // In this state DataEvent passes nothing to the data sources, and a positive blockReadSize_
    // makes Next take the short path.
    SetState(dsBlockRead);
  } else if (state_ == dsBlockRead) {
    SetState(dsBrowse);
  }
  blockReadSize_ = value;
}

void TDataSet::InternalHandleException() {
  if (ApplicationHandleException) ApplicationHandleException(this);
}

// Event steps

void TDataSet::DoBeforeOpen() { if (BeforeOpen) BeforeOpen(this); }
void TDataSet::DoAfterOpen() { if (AfterOpen) AfterOpen(this); }
void TDataSet::DoBeforeClose() { if (BeforeClose) BeforeClose(this); }
void TDataSet::DoAfterClose() { if (AfterClose) AfterClose(this); }
void TDataSet::DoBeforeInsert() { if (BeforeInsert) BeforeInsert(this); }
void TDataSet::DoAfterInsert() { if (AfterInsert) AfterInsert(this); }
void TDataSet::DoBeforeEdit() { if (BeforeEdit) BeforeEdit(this); }
void TDataSet::DoAfterEdit() { if (AfterEdit) AfterEdit(this); }
// An exception from a Before handler stops the operation at that point: raised here, it keeps Post
// from storing anything and the dataset stays in its edit state.
void TDataSet::DoBeforePost() { if (BeforePost) BeforePost(this); }
void TDataSet::DoAfterPost() { if (AfterPost) AfterPost(this); }
void TDataSet::DoBeforeCancel() { if (BeforeCancel) BeforeCancel(this); }
void TDataSet::DoAfterCancel() { if (AfterCancel) AfterCancel(this); }
void TDataSet::DoBeforeDelete() { if (BeforeDelete) BeforeDelete(this); }
void TDataSet::DoAfterDelete() { if (AfterDelete) AfterDelete(this); }
// Called before the buffers are touched, so a handler can refuse a move by raising an exception.
void TDataSet::DoBeforeScroll() { if (BeforeScroll) BeforeScroll(this); }
void TDataSet::DoAfterScroll() { if (AfterScroll) AfterScroll(this); }
void TDataSet::DoBeforeRefresh() { if (BeforeRefresh) BeforeRefresh(this); }
void TDataSet::DoAfterRefresh() { if (AfterRefresh) AfterRefresh(this); }
void TDataSet::DoOnNewRecord() { if (OnNewRecord) OnNewRecord(this); }
// Runs in the temporary state dsCalcFields set by CalculateFields, after the lookup values are
// known.
void TDataSet::DoOnCalcFields() { if (OnCalcFields) OnCalcFields(this); }

}  // namespace qz
