/*
 * Implements a dataset whose rows live in a vector in memory. Rows are copied into record buffers
 * by LoadRow and back by StoreRow, and position_ is the cursor that fetching, editing and deleting
 * share. A buffer holds the stored field slots, then the calculated fields, a bookmark and a flag
 * byte; blob values sit beside it in bufferBlobs_, keyed by the buffer's address. InternalOpen
 * computes this layout, so it has to run before a buffer is allocated.
 */
#include "ArrayDataSet.h"

#include "platform/db/DBConsts.h"

#include <algorithm>
#include <cstring>

namespace qz::test {

namespace {

// Gives each dataset object its own number, which BookmarkValid uses to turn away another
// dataset's bookmarks.
int nextIdentity = 1;

// Holds a row's id, not its index, so a bookmark still finds its row after others are inserted or
// deleted.
struct TBookmarkData {
  Integer Id;
  Integer Identity;
};

}  // namespace

// A memory stream over the blob value of one field in one record buffer; freeing a stream that
// was written stores the bytes in the buffer.
class TArrayBlobStream : public TMemoryStream {
 public:
  // The record is fixed here, from the dataset's state at this moment; a later change of state
  // does not redirect the stream.
  TArrayBlobStream(TArrayDataSet* dataSet, TField* field, TBlobStreamMode mode)
      : dataSet_(dataSet), field_(field), record_(dataSet->RecordBuffer()), mode_(mode) {
    if (mode != bmRead) {
      if (dataSet->State() != dsEdit && dataSet->State() != dsInsert) DatabaseError(SNotEditing, dataSet);
      if (field->ReadOnly()) DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()}, dataSet);
    }
    if (mode == bmWrite) {
      // Counts as modified at once, so freeing the stream without writing anything empties the
      // blob.
      modified_ = true;
    } else if (record_) {
      // Calls the base Write directly, because the override would refuse in bmRead and would mark
      // an unchanged stream as modified in other modes.
      const AnsiString& value = dataSet->bufferBlobs_[record_][field->FieldNo()];
      TMemoryStream::Write(value.data(), static_cast<Integer>(value.size()));
      SetPosition(0);
    }
  }

  ~TArrayBlobStream() override {
    if (!modified_ || !record_) return;
    dataSet_->bufferBlobs_[record_][field_->FieldNo()] =
        AnsiString(static_cast<const char*>(Memory()), static_cast<std::size_t>(Size()));
    static_cast<TBlobField*>(field_)->SetModified(true);
    // An exception leaving a destructor would end the program, so what the event's handlers throw
    // stops here.
    try {
      dataSet_->DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field_));
    } catch (...) {
    }
  }

  Integer Write(const void* buffer, Integer count) override {
    if (mode_ == bmRead) return 0;
    modified_ = true;
    return TMemoryStream::Write(buffer, count);
  }

 private:
  TArrayDataSet* dataSet_;
  TField* field_;
  TRecordBuffer record_;
  TBlobStreamMode mode_;
  bool modified_ = false;
};

TArrayDataSet::TArrayDataSet(TComponent* owner) : TDataSet(owner), identity_(nextIdentity++) {}

TArrayDataSet::~TArrayDataSet() {
  Destroying();
  Close();
}

void TArrayDataSet::InternalOpen() {
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // Indexed by FieldNo - 1, with room for nested definitions too.
  offsets_.assign(FieldDefs()->TreeCount(), 0);
  int offset = 0;
  // The layout follows the definitions (children after their parent), whether a field exists for
  // them or not.
  auto layOut = [&](TFieldDefs* defs, auto& self) -> void {
    for (int i = 0; i < defs->Count(); ++i) {
      TFieldDef* def = defs->Items(i);
      // A temporary field, made only to learn how many bytes this type and size take.
      TOwned<TField> probe(static_cast<TField*>(def->FieldClass()->Create(nullptr)));
      probe->SetSize(def->Size());
      offsets_[def->FieldNo() - 1] = offset;
      // One has-value byte precedes the data: data sizes 4 and 2 give offsets 0 and 5 and a total
      // of 8.
      offset += 1 + probe->DataSize();
      if (def->HasChildDefs()) self(def->ChildDefs(), self);
    }
  };
  layOut(FieldDefs(), layOut);
  dataSize_ = offset;
  bookmarkOffset_ = dataSize_ + CalcFieldsSize();
  recordSize_ = bookmarkOffset_ + static_cast<int>(sizeof(TBookmarkData)) + 1;
  SetBookmarkSize(sizeof(TBookmarkData));
  // Before the first row, so that the first gmNext lands on index 0.
  position_ = -1;
  open_ = true;
}

void TArrayDataSet::InternalClose() {
  // Also sets oldBuffer_ to null, so the next InternalEdit allocates one of the size then in
  // force.
  if (oldBuffer_) FreeRecordBuffer(oldBuffer_);
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  open_ = false;
}

TRecordBuffer TArrayDataSet::AllocRecordBuffer() {
  auto* buffer = new Byte[recordSize_]();
  bufferBlobs_[buffer];
  return buffer;
}

void TArrayDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  // The entry goes before the memory does, since a later buffer may get the same address.
  bufferBlobs_.erase(buffer);
  delete[] buffer;
  buffer = nullptr;
}

// Zero bytes make the slots null, as each starts with its has-value byte; the blobs lie outside
// the buffer and need their own clearing.
void TArrayDataSet::InternalInitRecord(TRecordBuffer buffer) {
  std::memset(buffer, 0, recordSize_);
  bufferBlobs_[buffer].clear();
}

void TArrayDataSet::ClearCalcFields(TRecordBuffer buffer) { std::memset(buffer + dataSize_, 0, CalcFieldsSize()); }

// Leaves the calculated part of the buffer untouched; GetRecord has it filled afterwards.
void TArrayDataSet::LoadRow(const Row& row, TRecordBuffer buffer) {
  std::memcpy(buffer, row.Data.data(), dataSize_);
  bufferBlobs_[buffer] = row.Blobs;
  TBookmarkData bookmark{row.Id, identity_};
  std::memcpy(buffer + bookmarkOffset_, &bookmark, sizeof bookmark);
  SetBookmarkFlag(buffer, bfCurrent);
}

void TArrayDataSet::StoreRow(TRecordBuffer buffer, Row& row) {
  row.Data.assign(buffer, buffer + dataSize_);
  row.Blobs = bufferBlobs_[buffer];
}

bool TArrayDataSet::Accepted(TRecordBuffer buffer) {
  if (!Filtered() || !OnFilterRecord()) return true;
  bool accept = true;
  TDataSetState saved = SetTempState(dsFilter);
  // In dsFilter, RecordBuffer returns this buffer, so the handler reads the row under test and not
  // the active one.
  filterBuffer_ = buffer;
  try {
    OnFilterRecord()(this, accept);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  return accept;
}

// Moves until a row passes the filter. Running off an end parks position_ just outside: with 3
// rows, gmNext at index 2 sets 3 and returns grEOF, and a following gmPrior gives index 2 again.
TGetResult TArrayDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  int count = static_cast<int>(rows_.size());
  for (;;) {
    if (mode == gmNext) {
      if (position_ >= count - 1) {
        position_ = count;
        return grEOF;
      }
      ++position_;
    } else if (mode == gmPrior) {
      if (position_ <= 0) {
        position_ = -1;
        return grBOF;
      }
      --position_;
    } else if (position_ < 0 || position_ >= count) {
      return grError;
    }
    LoadRow(rows_[position_], buffer);
    // Comes before the filter, whose handler may read calculated fields.
    GetCalcFields(buffer);
    if (Accepted(buffer)) return grOK;
    // gmCurrent cannot move on to another row, so a rejected one is an error and not another turn
    // of the loop.
    if (mode == gmCurrent) return grError;
  }
}

TBookmarkFlag TArrayDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[bookmarkOffset_ + sizeof(TBookmarkData)]);
}

void TArrayDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
  buffer[bookmarkOffset_ + sizeof(TBookmarkData)] = static_cast<Byte>(value);
}

void TArrayDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  std::memcpy(data, buffer + bookmarkOffset_, sizeof(TBookmarkData));
}

void TArrayDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(buffer + bookmarkOffset_, data, sizeof(TBookmarkData));
}

int TArrayDataSet::IndexOfId(int id) const {
  auto it = std::find_if(rows_.begin(), rows_.end(), [id](const Row& r) { return r.Id == id; });
  return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

void TArrayDataSet::InternalGotoBookmark(void* bookmark) {
  TBookmarkData data;
  // Copied out because a bookmark inside a byte buffer need not be aligned for the struct.
  std::memcpy(&data, bookmark, sizeof data);
  int index = IndexOfId(data.Id);
  if (index < 0) DatabaseError(SRecordNotFound, this);
  position_ = index;
}

void TArrayDataSet::InternalSetToRecord(TRecordBuffer buffer) { InternalGotoBookmark(buffer + bookmarkOffset_); }

bool TArrayDataSet::BookmarkValid(TBookmark bookmark) {
  if (!bookmark || !open_) return false;
  TBookmarkData data;
  std::memcpy(&data, bookmark, sizeof data);
  return data.Identity == identity_ && IndexOfId(data.Id) >= 0;
}

// Orders by present row position, not by id: if the rows have ids 3, 1, 2, the bookmark of 3 comes
// before that of 1. Null sorts before non-null, and a deleted row counts as index -1, ahead of the
// existing ones.
int TArrayDataSet::CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2) {
  if (!bookmark1 || !bookmark2) return bookmark1 ? 1 : (bookmark2 ? -1 : 0);
  TBookmarkData a, b;
  std::memcpy(&a, bookmark1, sizeof a);
  std::memcpy(&b, bookmark2, sizeof b);
  int ia = IndexOfId(a.Id), ib = IndexOfId(b.Id);
  return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

int TArrayDataSet::GetRecNo() {
  if (!Active() || IsEmpty()) return -1;
  TBookmarkData data;
  std::memcpy(&data, ActiveBuffer() + bookmarkOffset_, sizeof data);
  int index = IndexOfId(data.Id);
  // Record numbers start at 1; -1 means that the buffer's id matches no row.
  return index < 0 ? -1 : index + 1;
}

int TArrayDataSet::GetRecordCount() {
  CheckActive();
  // Counts all rows, including those the filter hides.
  return static_cast<int>(rows_.size());
}

void TArrayDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  Row row;
  row.Id = nextId_++;
  StoreRow(buffer, row);
  // position_ may be parked outside the rows: with 3 rows, -1 inserts at 0 and 3 inserts at the
  // end, while 1 pushes the present row 1 back.
  int index = append ? static_cast<int>(rows_.size()) : std::clamp(position_, 0, static_cast<int>(rows_.size()));
  rows_.insert(rows_.begin() + index, std::move(row));
  position_ = index;
}

// Needs position_ on an existing row; afterwards it is the index of the row that followed, or the
// row count if the last one went.
void TArrayDataSet::InternalDelete() { rows_.erase(rows_.begin() + position_); }

// Keeps the row as it was before the edit, for reads in dsOldValue.
void TArrayDataSet::InternalEdit() {
  if (!oldBuffer_) oldBuffer_ = AllocRecordBuffer();
  LoadRow(rows_[position_], oldBuffer_);
}

void TArrayDataSet::InternalPost() {
  TDataSet::InternalPost();
  // Overwrites the row in place, so its id and the bookmarks to it stay valid.
  if (State() == dsEdit) return StoreRow(ActiveBuffer(), rows_[position_]);
  InternalAddRecord(ActiveBuffer(), GetBookmarkFlag(ActiveBuffer()) == bfEOF);
}

// Chooses the buffer that field access works on in the present state; null makes GetFieldData
// report no value.
TRecordBuffer TArrayDataSet::RecordBuffer() const {
  switch (State()) {
    case dsBrowse:
    case dsBlockRead: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue:
    case dsCurValue: return ActiveBuffer();
    case dsCalcFields: return CalcBuffer();
    case dsFilter: return filterBuffer_;
    case dsOldValue: return oldBuffer_ ? oldBuffer_ : ActiveBuffer();
    default: return nullptr;
  }
}

Byte* TArrayDataSet::Slot(TRecordBuffer record, const TField* field) const {
  // Fields with a positive FieldNo use the computed layout; others lie in the calculated area, at
  // their own offset.
  return field->FieldNo() > 0 ? record + offsets_[field->FieldNo() - 1] : record + dataSize_ + field->Offset();
}

bool TArrayDataSet::GetFieldData(TField* field, void* buffer) {
  TRecordBuffer record = RecordBuffer();
  if (!record) return false;
  // An empty blob counts as null, and its bytes are read through a blob stream, not through
  // buffer.
  if (field->IsBlob()) return !bufferBlobs_[record][field->FieldNo()].empty();
  Byte* slot = Slot(record, field);
  if (!slot[0]) return false;
  // A null buffer only asks whether there is a value.
  if (buffer) std::memcpy(buffer, slot + 1, field->DataSize());
  return true;
}

void TArrayDataSet::SetFieldData(TField* field, const void* buffer) {
  TDataSetState state = State();
  bool writable = state == dsEdit || state == dsInsert || state == dsSetKey || state == dsCalcFields ||
                  state == dsFilter || state == dsNewValue || state == dsInternalCalc;
  if (!writable) DatabaseError(SNotEditing, this);
  if (field->FieldNo() > 0) {
    // Calculation and filter handlers may set calculated fields, but not stored ones.
    if (state == dsCalcFields || state == dsFilter) DatabaseError(SNotEditing, this);
    if (field->ReadOnly()) DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()}, this);
    field->Validate(buffer);
  }
  Byte* slot = Slot(RecordBuffer(), field);
  // A null buffer sets the field to null and zeroes its old bytes.
  slot[0] = buffer ? 1 : 0;
  if (buffer) std::memcpy(slot + 1, buffer, field->DataSize());
  else std::memset(slot + 1, 0, field->DataSize());
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

TStream* TArrayDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  // The caller must free the stream, since written bytes reach the record only then, and must do
  // so while the record buffer still exists.
  return new TArrayBlobStream(this, field, mode);
}

}  // namespace qz::test
