/*
 * Implements a dataset whose rows live in memory, each as a fixed-size data block plus a list of
 * blob strings, held by a provider object that also keeps the current position. The dataset
 * computes the layout of a record buffer; the provider copies rows into such buffers on reading
 * and back on posting, so field access works on the buffer and not on the stored row. The layout
 * has to be computed before buffers or rows are created, and closing drops the rows. A binary
 * stream format saves and loads through begin, data and end steps. The last part packs a copy of
 * one record into a size-limited drag block.
 */
#include "data/virtual/UVirtualDataset.h"

#include "foundation/FastSearch.h"
#include "foundation/UCompatibleReaderWriter.h"
#include "foundation/UStreamStorage.h"
#include "foundation/Ustrutils.h"
#include "platform/classes/StringLists.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/TryFinally.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace qz {

namespace {

// Eight bytes of TBookmarkData and one byte for the bookmark flag, which sits at index
// kBookmarkSize.
constexpr int kBookmarkAreaSize = 9;
constexpr int kBookmarkSize = 8;

// Must stay kBookmarkSize bytes long, because the bookmark methods copy that many bytes between a
// buffer and the caller's memory.
struct TBookmarkData {
  Integer Identity;
  Integer Position;
};

// Bytes of a value in the data area; -1 for types the dataset does not store in the record.
int ValueSize(TFieldType type, int size) {
  // An ADT field has no bytes of its own, but the result 0 still gives it a null flag in
  // ComputeLayout; its children get slots of their own.
  if (type == ftADT) return 0;
  // The range test relies on the order of the TFieldType enumerators.
  if (type < ftString || type > ftLargeint || type == ftCursor || IsBlobType(type)) return -1;
  return NativeDataSize(type, size);
}

// Blob types up to ftTypedBinary are held as strings beside the record.
bool IsStoredBlob(TFieldType type) { return IsBlobType(type) && type <= ftTypedBinary; }

// Size 0 will do here, since only the sign of the result counts.
bool IsSupportedType(TFieldType type) { return ValueSize(type, 0) >= 0 || IsStoredBlob(type); }

// Copies the bytes out instead of casting the pointer, because a bookmark may lie at an unaligned
// address.
Integer PositionOf(const void* bookmark) {
  TBookmarkData data;
  std::memcpy(&data, bookmark, sizeof data);
  return data.Position;
}

}  // namespace

// TRecordData

TRecordData::TRecordData(TVirtualDataSet* dataSet, int creationMode)
    : dataSet_(dataSet),
      identity_(static_cast<Cardinal>(NewGuidHash())),
      data_(dataSet->DataSize()),
      creationMode_(creationMode) {}

// TCustomDataProvider

TCustomDataProvider::TCustomDataProvider(TVirtualDataSet* dataSet) : TComponent(dataSet), dataSet_(dataSet) {}

// The rows are plain pointers in the list and belong to the provider, so they are deleted here.
TCustomDataProvider::~TCustomDataProvider() { ClearRecords(); }

// Leaves the position at -1, before the first row, so the next gmNext step reaches row 0.
void TCustomDataProvider::ClearRecords() {
  for (int i = 0; i < records_.Count(); ++i) delete Record(i);
  records_.Clear();
  position_ = -1;
}

// The count follows from the rows alone; writing it raises.
void TCustomDataProvider::SetRecordCount(int) { throw Exception("TCustomPacketProvider can'not SetRecordCount"); }

// Turns the zero-based position into a record number from 1 to the count. With 3 rows, position -1
// gives 1, position 1 gives 2, and position 3, past the end, gives 3. An empty list or any
// exception gives -1.
int TCustomDataProvider::GetRecNo() {
  try {
    dataSet_->UpdateCursor();
    int count = records_.Count();
    if (count == 0) return -1;
    int recNo = position_ == -1 ? 1 : position_ + 1;
    return recNo > count ? recNo - 1 : recNo;
  } catch (...) {
    return -1;
  }
}

// A number outside 1 to the count is ignored without an error and leaves the cursor where it was.
void TCustomDataProvider::SetRecNo(int value) {
  if (value < 1 || value > records_.Count()) return;
  position_ = value - 1;
  dataSet_->Resync({});
}

// Raises for a position outside the list, whereas InternalGotoBookmark silently stays put. The
// identity in the bookmark is not compared.
void TCustomDataProvider::GotoBookmarkPos(const void* bookmark) {
  Integer position = PositionOf(bookmark);
  if (!ValidIndex(position)) throw EBookMarkOutOfList("Bookmark out of List");
  position_ = position;
}

// The list takes over the row only once Insert has succeeded; if Insert throws, the row is deleted
// here so that it does not leak.
TRecordData* TCustomDataProvider::NewRecord(int index, int creationMode) {
  auto* record = static_cast<TRecordData*>(nullptr);
  record = new TRecordData(dataSet_, creationMode);
  try {
    records_.Insert(index, record);
  } catch (...) {
    delete record;
    throw;
  }
  return record;
}

// Sets the position to the new row before writing. With 3 rows, appending puts the row at index 3;
// inserting at position 1 puts it at index 1 and moves the old row 1 to 2. The creation mode is 1
// for appended rows and 2 for inserted ones.
void TCustomDataProvider::AddRecord(TRecordBuffer buffer, bool append) {
  if (append) {
    position_ = records_.Count();
    NewRecord(position_, 1);
  } else {
    // In an empty dataset the position is still -1, and the first row goes to index 0.
    if (position_ < 0) position_ = 0;
    NewRecord(std::min(position_, records_.Count()), 2);
  }
  WriteRecord(buffer, position_);
}

// Moves the position as the mode asks and then fills the buffer from that row: data, bookmark,
// blobs and calculated fields.
TGetResult TCustomDataProvider::GetRecord(TRecordBuffer buffer, TGetMode mode) {
  int count = records_.Count();
  switch (mode) {
    case gmCurrent:
      if (!ValidIndex(position_)) return resync_.Contains(rmExact) ? grOK : grBOF;
      break;
    case gmNext:
      // At the last row the position stays where it is, so repeated calls keep returning grEOF
      // without running past the end.
      if (position_ >= count - 1) return grEOF;
      ++position_;
      break;
    case gmPrior:
      if (position_ <= 0) {
        // Steps in front of the first row, so that a following gmNext returns row 0 and does not
        // skip it.
        position_ = -1;
        return grBOF;
      }
      --position_;
      break;
  }
  if (!ValidIndex(position_)) return grOK;
  TRecordData* record = Record(position_);
  // A row that does not pass the check is reported to the caller before any byte of the buffer has
  // been touched.
  TGetResult result = CheckRecord(record);
  if (result != grOK) return result;
  if (!record->Data().empty()) std::memcpy(buffer, record->Data().data(), record->Data().size());
  // The bookmark records the row's index at the time of reading; going to it later uses that
  // index.
  TBookmarkData bookmark{static_cast<Integer>(record->Identity()), position_};
  Byte* area = dataSet_->BookmarkArea(buffer);
  std::memcpy(area, &bookmark, sizeof bookmark);
  area[kBookmarkSize] = bfCurrent;
  // The strings are assigned one by one, since they are live objects in the buffer and cannot be
  // copied as raw bytes.
  for (int i = 0; i < static_cast<int>(record->Blobs().size()); ++i) dataSet_->BlobOf(buffer, i) = record->Blobs()[i];
  // Comes last, because calculated fields may draw on the data and blobs just placed in the
  // buffer.
  dataSet_->FetchCalcFields(buffer);
  return grOK;
}

// Copies the buffer back into the row at index, which must already exist; for a new row AddRecord
// creates it first.
void TCustomDataProvider::WriteRecord(TRecordBuffer buffer, int index) {
  TDataSetState state = dataSet_->State();
  if (state == dsFilter) DatabaseError(SNotEditing, dataSet_);
  TRecordData* record = Record(index);
  // SaveData in the binary format writes rows with status 1 or 2, so the status set here decides
  // whether a row is saved. In other states the status is left alone.
  if (state == dsEdit) record->SetUpdateStatus(1);
  else if (state == dsInsert) record->SetUpdateStatus(2);
  if (!record->Data().empty()) std::memcpy(record->Data().data(), buffer, record->Data().size());
  auto& blobs = record->Blobs();
  // A row starts without blob strings; this brings the list to the number of blob fields in the
  // present layout.
  blobs.resize(dataSet_->BlobCount());
  for (int i = 0; i < static_cast<int>(blobs.size()); ++i) blobs[i] = dataSet_->BlobOf(buffer, i);
}

// An edit overwrites the current row. Otherwise a position at or past the count appends and a
// smaller one inserts: with 3 rows, position 3 appends and position 1 inserts before row 1.
void TCustomDataProvider::PostRecord() {
  TRecordBuffer buffer = dataSet_->ActiveBuffer();
  if (dataSet_->State() == dsEdit) return WriteRecord(buffer, position_);
  bool append = position_ >= records_.Count();
  AddRecord(buffer, append);
}

void TCustomDataProvider::DeleteCurrent() {
  if (!ValidIndex(position_)) return;
  delete Record(position_);
  records_.Delete(position_);
  // After the last row is deleted the position moves back by one: with 3 rows and position 2 it
  // becomes 1. Deleting the only row leaves -1.
  if (position_ >= records_.Count()) --position_;
}

// Reads from the stored row and not from a buffer. A position before or after the rows is moved to
// the nearest row, and an unknown blob gives an empty string.
AnsiString TCustomDataProvider::ReadBlob(TField* field) const {
  if (records_.Count() == 0) return {};
  int index = std::clamp(position_, 0, records_.Count() - 1);
  int blob = dataSet_->BlobIndex(field);
  const auto& blobs = Record(index)->Blobs();
  return blob >= 0 && blob < static_cast<int>(blobs.size()) ? blobs[blob] : AnsiString();
}

// During an edit the buffer gets the stored string back, which discards the change; during an
// insert there is no stored value, so the string is emptied.
void TCustomDataProvider::ReloadBlob(TField* field) {
  TRecordBuffer buffer = nullptr;
  int blob = dataSet_->BlobIndex(field);
  if (blob < 0 || !dataSet_->GetActiveRecBuf(buffer)) return;
  dataSet_->BlobOf(buffer, blob) = dataSet_->State() == dsEdit ? ReadBlob(field) : AnsiString();
}

// TMemBlobStream: a stream over the blob string of one field.

namespace {

// Works either directly on the string in a record buffer, when cached_ is set, or on a private
// copy of the stored string, which cannot be written. In the cached case text_ points into the
// buffer, so the stream must not outlive that buffer.
class TMemBlobStream : public TStream {
 public:
  TMemBlobStream(TField* field, TBlobStreamMode mode) : field_(field), mode_(mode) {
    dataSet_ = dynamic_cast<TVirtualDataSet*>(field->DataSet());
    if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {field->DisplayName()});
    int blob = dataSet_->BlobIndex(field);
    if (blob < 0) DatabaseErrorFmt(SNotABlobField, {field->DisplayName()}, dataSet_);
    TRecordBuffer buffer = nullptr;
    // Without a record buffer the stream stays uncached with an empty copy: reads return 0 bytes
    // and writes are refused.
    if (!dataSet_->GetActiveRecBuf(buffer)) return;
    auto* blobField = dynamic_cast<TBlobField*>(field);
    // The first writing access to a blob checks that the field may be changed and the dataset is
    // in edit or insert state; a field already marked modified does not go through the checks
    // again.
    if (!(blobField && blobField->Modified()) && mode != bmRead) {
      if (field->ReadOnly() && !dataSet_->Loading()) DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()}, dataSet_);
      if (dataSet_->State() != dsEdit && dataSet_->State() != dsInsert) DatabaseError(SNotEditing, dataSet_);
      cached_ = true;
    } else {
      // Buffers other than the active one, such as the temporary buffer during a search, are
      // served from the provider's current row.
      cached_ = buffer == dataSet_->ActiveBuffer();
    }
    if (cached_) text_ = &dataSet_->BlobOf(buffer, blob);
    else copy_ = dataSet_->Provider()->ReadBlob(field);
    // bmWrite replaces the whole value, so old text must not remain behind a shorter new one.
    if (mode == bmWrite && cached_) text_->clear();
  }

  // The change is announced once, when the stream is freed, and not on every Write. Exceptions are
  // handed to the dataset because none may leave a destructor.
  ~TMemBlobStream() override {
    if (!modified_) return;
    try {
      if (auto* blobField = dynamic_cast<TBlobField*>(field_)) blobField->SetModified(true);
      dataSet_->NotifyFieldChange(field_);
    } catch (...) {
      dataSet_->HandleException();
    }
  }

  // Returns fewer bytes than asked for near the end: with 10 bytes of text, position 8 and count 5
  // it returns 2. A position past the end gives 0.
  Integer Read(void* buffer, Integer count) override {
    const AnsiString& text = Text();
    Int64 left = static_cast<Int64>(text.size()) - position_;
    Integer n = static_cast<Integer>(std::clamp<Int64>(left, 0, count));
    if (n > 0) std::memcpy(buffer, text.data() + position_, n);
    position_ += n;
    return n;
  }

  // Grows the string when needed but does not shorten it: 10 bytes of text, position 8 and count 5
  // make it 13 bytes long. A refused write returns 0 and does not raise.
  Integer Write(const void* buffer, Integer count) override {
    if (!cached_ || mode_ == bmRead || count <= 0) return 0;
    if (static_cast<Int64>(text_->size()) < position_ + count) text_->resize(static_cast<std::size_t>(position_ + count));
    std::memcpy(text_->data() + position_, buffer, count);
    position_ += count;
    modified_ = true;
    return count;
  }

  // The position is not limited to the text. Read returns nothing past the end, and Write extends
  // the string up to that point.
  Int64 Seek(Int64 offset, TSeekOrigin origin) override {
    switch (origin) {
      case soBeginning: position_ = offset; break;
      case soCurrent: position_ += offset; break;
      case soEnd: position_ = static_cast<Int64>(Text().size()) + offset; break;
    }
    return position_;
  }

 private:
  const AnsiString& Text() const { return cached_ ? *text_ : copy_; }

  TVirtualDataSet* dataSet_ = nullptr;
  TField* field_;
  TBlobStreamMode mode_;
  AnsiString* text_ = nullptr;
  AnsiString copy_;
  Int64 position_ = 0;
  bool cached_ = false;
  bool modified_ = false;
};

}  // namespace

// TVirtualDataSet

void TVirtualDataSet::Publish(TPublisher<TVirtualDataSet>& p) {
  p.Bool("ObjectView", &TDataSet::ObjectView, &TDataSet::SetObjectView).Default(false);
  p.Object("FieldDefs", &TVirtualDataSet::FieldDefs);
  // Writing it raises, so a stored form could never be read back: never stored.
  p.Integer("RecordCount", &TVirtualDataSet::RecordCount, &TVirtualDataSet::SetRecordCount).Stored(false);
}

// The provider names this dataset as its owner component, so no delete for it appears in the
// destructor.
TVirtualDataSet::TVirtualDataSet(TComponent* owner) : TDataSet(owner), provider_(nullptr) {
  provider_ = CreateProvider();
}

// Close has to run here, while the overrides of this class still apply; from the base destructor
// InternalClose could no longer be reached.
TVirtualDataSet::~TVirtualDataSet() {
  Destroying();
  Close();
}

TCustomDataProvider* TVirtualDataSet::CreateProvider() { return new TDataProvider(this); }

// The table is indexed by field number minus 1. Fields without a field number, such as calculated
// ones, and fields that are not stored blobs give -1.
int TVirtualDataSet::BlobIndex(const TField* field) const {
  int no = field->FieldNo();
  return no >= 1 && no <= static_cast<int>(blobIndex_.size()) ? blobIndex_[no - 1] : -1;
}

// The index must lie below blobCount_ and is not checked; the strings stand side by side from
// blobOffset_ on.
AnsiString& TVirtualDataSet::BlobOf(TRecordBuffer buffer, int blobIndex) const {
  return reinterpret_cast<AnsiString*>(buffer + blobOffset_)[blobIndex];
}

// Lays a record buffer out as data slots, calculated fields, bookmark area and blob strings.
// Buffers and rows are sized from these results, so existing ones do not fit after the layout
// changes. Field numbers of the definitions must start at 1.
void TVirtualDataSet::ComputeLayout() {
  // The flattened definition list: children after their parent, each slot found by field number.
  std::vector<TFieldDef*> flat;
  auto flatten = [&flat](TFieldDefs* defs, auto& self) -> void {
    for (int i = 0; i < defs->Count(); ++i) {
      flat.push_back(defs->Items(i));
      if (defs->Items(i)->HasChildDefs()) self(defs->Items(i)->ChildDefs(), self);
    }
  };
  // The lambda gets itself as a parameter, since a lambda held in an auto variable cannot name
  // itself.
  flatten(FieldDefs(), flatten);
  int slots = 0;
  for (TFieldDef* def : flat) slots = std::max(slots, def->FieldNo());
  offsets_.assign(slots, 0);
  blobIndex_.assign(slots, -1);
  blobCount_ = 0;
  int offset = 0;
  for (TFieldDef* def : flat) {
    int slot = def->FieldNo() - 1;
    offsets_[slot] = offset;
    int size = ValueSize(def->DataType(), def->Size());
    // One byte in front of each value is its null flag: a value of 4 bytes at offset 0 takes 5,
    // and the next slot starts at 5. Values are therefore unaligned and are read with memcpy.
    if (size >= 0) offset += 1 + size;
    else if (IsStoredBlob(def->DataType())) blobIndex_[slot] = blobCount_++;
  }
  dataSize_ = offset;
  bookmarkOffset_ = dataSize_ + CalcFieldsSize();
  int end = bookmarkOffset_ + kBookmarkAreaSize;
  // Rounds up to the alignment of the string objects. With 10 bytes of data, no calculated fields
  // and an alignment of 8, the bookmark area ends at 19 and the strings start at 24.
  blobOffset_ = (end + alignof(AnsiString) - 1) / alignof(AnsiString) * alignof(AnsiString);
  bufferSize_ = blobOffset_ + blobCount_ * static_cast<int>(sizeof(AnsiString));
}

// The buffer is raw zeroed memory, so the strings are constructed in place; FreeRecordBuffer must
// destroy them before the memory is released.
TRecordBuffer TVirtualDataSet::AllocRecordBuffer() {
  auto* buffer = new Byte[bufferSize_]();
  for (int i = 0; i < blobCount_; ++i) new (buffer + blobOffset_ + i * sizeof(AnsiString)) AnsiString();
  return buffer;
}

void TVirtualDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  for (int i = 0; i < blobCount_; ++i) BlobOf(buffer, i).~AnsiString();
  delete[] buffer;
  buffer = nullptr;
}

// Zeroes only up to the end of the bookmark area, since overwriting the string objects behind it
// would corrupt them; those are cleared as strings. Zeroed null flags make the fields NULL.
void TVirtualDataSet::InternalInitRecord(TRecordBuffer buffer) {
  std::memset(buffer, 0, bookmarkOffset_ + kBookmarkAreaSize);
  for (int i = 0; i < blobCount_; ++i) BlobOf(buffer, i).clear();
}

void TVirtualDataSet::InitRecord(TRecordBuffer buffer) {
  TDataSet::InitRecord(buffer);
  // -2 is no row index, so the bookmark of a row not yet posted points at nothing.
  TBookmarkData bookmark{-2, -2};
  std::memcpy(BookmarkArea(buffer), &bookmark, sizeof bookmark);
  BookmarkArea(buffer)[kBookmarkSize] = bfInserted;
}

void TVirtualDataSet::ClearCalcFields(TRecordBuffer buffer) { std::memset(buffer + dataSize_, 0, CalcFieldsSize()); }

// With fields already present the definitions are rebuilt from them, so both describe the same
// columns. A mere information query skips this.
void TVirtualDataSet::OpenCursor(bool infoQuery) {
  if (!infoQuery) {
    if (FieldCount() > 0) FieldDefs()->Clear();
    PrepareFieldDefs();
  }
  cursorOpen_ = true;
  TDataSet::OpenCursor(infoQuery);
}

// Unsupported data fields raise here by name, before definitions are built from them. Existing
// definitions are used as they stand.
void TVirtualDataSet::PrepareFieldDefs() {
  if (FieldDefs()->Count() == 0) {
    for (int i = 0; i < FieldCount(); ++i) {
      TField* field = Fields()->Fields(i);
      if (field->FieldKind() == fkData && !IsSupportedType(field->DataType()))
        DatabaseErrorFmt(SUnknownFieldType, {field->DisplayName()}, this);
    }
    InitFieldDefsFromFields();
  }
  ComputeLayout();
}

void TVirtualDataSet::InternalOpen() {
  SetBookmarkSize(kBookmarkSize);
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // The layout is computed again now that the fields are created and bound, because it includes
  // the size of the calculated fields.
  ComputeLayout();
  provider_->ToFirst();
}

// The rows go with the cursor: a dataset that is closed and opened again starts empty.
void TVirtualDataSet::InternalClose() {
  provider_->ClearRecords();
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  cursorOpen_ = false;
}

TGetResult TVirtualDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  return provider_->GetRecord(buffer, mode);
}

// The base step runs first, so an exception from it keeps the row from being stored.
void TVirtualDataSet::InternalPost() {
  TDataSet::InternalPost();
  provider_->PostRecord();
}

// The provider's GetRecord takes no resync mode, so the mode is lent to it for the duration of the
// call and cleared even when the call throws.
void TVirtualDataSet::Resync(TResyncMode mode) {
  provider_->SetResyncMode(mode);
  TryFinally([&] { TDataSet::Resync(mode); }, [&] { provider_->SetResyncMode({}); });
}

// Bookmarks

TBookmarkFlag TVirtualDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(BookmarkArea(buffer)[kBookmarkSize]);
}

void TVirtualDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
  BookmarkArea(buffer)[kBookmarkSize] = static_cast<Byte>(value);
}

void TVirtualDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  std::memcpy(data, BookmarkArea(buffer), kBookmarkSize);
}

void TVirtualDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(BookmarkArea(buffer), data, kBookmarkSize);
}

void TVirtualDataSet::InternalGotoBookmark(void* bookmark) {
  Integer position = PositionOf(bookmark);
  if (provider_->ValidIndex(position)) provider_->SetPosition(position);
}

bool TVirtualDataSet::BookmarkValid(TBookmark bookmark) {
  return cursorOpen_ && bookmark && provider_->ValidIndex(PositionOf(bookmark));
}

// Orders bookmarks by row position. A null bookmark sorts before any other, and two null ones are
// equal.
int TVirtualDataSet::CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2) {
  if (!bookmark1 || !bookmark2) return bookmark1 ? 1 : (bookmark2 ? -1 : 0);
  Integer a = PositionOf(bookmark1), b = PositionOf(bookmark2);
  return (a > b) - (a < b);
}

// Field data

bool TVirtualDataSet::GetActiveRecBuf(TRecordBuffer& buffer) const {
  switch (State()) {
    case dsBrowse: buffer = IsEmpty() ? nullptr : ActiveBuffer(); break;
    case dsEdit:
    case dsInsert: buffer = ActiveBuffer(); break;
    case dsCalcFields: buffer = CalcBuffer(); break;
    case dsFilter: buffer = TempBuffer(); break;
    default: buffer = nullptr;
  }
  return buffer != nullptr;
}

// Fields with a field number use the offset table; the others lie in the calculated area behind
// the data. In both cases the slot begins with the null flag.
Byte* TVirtualDataSet::FieldSlot(TRecordBuffer buffer, const TField* field) const {
  return field->FieldNo() > 0 ? buffer + offsets_[field->FieldNo() - 1] : buffer + dataSize_ + field->Offset();
}

// Returns whether the field has a value; buffer may be null when only that is asked.
bool TVirtualDataSet::GetFieldData(TField* field, void* buffer) {
  TRecordBuffer record = nullptr;
  if (!GetActiveRecBuf(record)) return false;
  if (field->FieldNo() < 1) {
    TDataSetState state = State();
    if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields) return false;
    const Byte* slot = FieldSlot(record, field);
    if (buffer) std::memcpy(buffer, slot + 1, field->DataSize());
    return slot[0] != 0;
  }
  int blob = BlobIndex(field);
  // Blob contents are not handed out here but through CreateBlobStream; without a buffer the call
  // tells whether the blob is non-empty.
  if (blob >= 0) return !buffer && !BlobOf(record, blob).empty();
  const Byte* slot = FieldSlot(record, field);
  bool result = slot[0] != 0;
  TFieldType type = field->DataType();
  // A string whose first character is the terminator counts as NULL, so an empty string and NULL
  // read the same.
  if (result && (type == ftString || type == ftFixedChar)) result = slot[1] != 0;
  if (result && type == ftWideString) {
    // A wide string slot starts with its length in bytes, and a length of 0 counts as NULL.
    Integer bytes;
    std::memcpy(&bytes, slot + 1, sizeof bytes);
    result = bytes > 0;
  }
  if (buffer) std::memcpy(buffer, slot + 1, field->DataSize());
  return result;
}

void TVirtualDataSet::SetFieldData(TField* field, const void* buffer) {
  TDataSetState state = State();
  bool writable = state == dsEdit || state == dsInsert || state == dsSetKey || state == dsCalcFields ||
                  state == dsFilter || state == dsNewValue || state == dsInternalCalc;
  if (!writable) DatabaseError(SNotEditing, this);
  TRecordBuffer record = nullptr;
  // States such as dsSetKey and dsNewValue are writable but have no buffer of their own in
  // GetActiveRecBuf, so they fall back to the active one.
  if (!GetActiveRecBuf(record)) record = ActiveBuffer();
  Byte* slot = FieldSlot(record, field);
  if (field->FieldNo() < 1) {
    slot[0] = buffer ? 1 : 0;
    if (buffer) std::memcpy(slot + 1, buffer, field->DataSize());
  } else {
    if (state == dsCalcFields || state == dsFilter) DatabaseError(SNotEditing, this);
    if (field->ReadOnly() && !loading_ && state != dsSetKey && state != dsFilter)
      DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()}, this);
    // Validation comes before the slot is touched, so a rejected value leaves the old one in
    // place.
    field->Validate(buffer);
    if (field->FieldKind() != fkInternalCalc) {
      slot[0] = buffer ? 1 : 0;
      if (buffer) std::memcpy(slot + 1, buffer, field->DataSize());
      else std::memset(slot + 1, 0, field->DataSize());
    }
  }
  // No notice while calculating or filtering, as these states change fields as part of reading a
  // row and not as a user edit.
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue) NotifyFieldChange(field);
}

void TVirtualDataSet::NotifyFieldChange(TField* field) {
  DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

TStream* TVirtualDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  return new TMemBlobStream(field, mode);
}

// Posting in place leaves out the usual Append and Post cycle, so it is allowed only when nobody
// observes the row steps and all fields are plain data fields.
bool TVirtualDataSet::CanPostInPlace() const {
  if (!RowStepsUnobserved()) return false;
  for (int i = 0; i < FieldCount(); ++i)
    if (Fields()->Fields(i)->FieldKind() != fkData) return false;
  return true;
}

// Stores the active buffer as a new last row and resets the same buffer for the next one, without
// leaving the insert state. The caller calls Append once before the first row and Cancel after the
// last.
void TVirtualDataSet::PostInPlace() {
  TRecordBuffer buffer = ActiveBuffer();
  // Calls the base version on purpose: the override here would also store the row through
  // PostRecord, and AddRecord would then add it twice.
  TDataSet::InternalPost();
  provider_->AddRecord(buffer, true);
  FreeFieldBuffers();
  InitRecord(buffer);
  SetBookmarkFlag(buffer, bfEOF);
}

// Structure and records

namespace {

// Copies of the definitions (name, type, size, not required) with their children; unsupported
// types are dropped at every level.
void CopyDefinitions(TFieldDefs* from, TFieldDefs* to) {
  for (int i = 0; i < from->Count(); ++i) {
    TFieldDef* def = from->Items(i);
    TFieldDef* copy = to->Add(def->Name(), def->DataType(), def->Size(), false);
    if (def->HasChildDefs()) CopyDefinitions(def->ChildDefs(), copy->ChildDefs());
  }
  // Runs backwards because deleting a definition takes it out of the list and shifts those behind
  // it.
  for (int i = to->Count() - 1; i >= 0; --i)
    if (!IsSupportedType(to->Items(i)->DataType())) delete to->Items(i);
}

}  // namespace

// Needs a closed dataset. With a null source the existing definitions are kept and only the fields
// are created anew.
void TVirtualDataSet::CopyStructureFrom(TDataSet* source) {
  CheckInactive();
  DestroyFields();
  if (source) {
    FieldDefs()->Clear();
    CopyDefinitions(source->FieldDefs(), FieldDefs());
  }
  CreateFields();
}

// Replaces structure and contents with a single row holding the source's current record. Unlike
// CopyStructureFrom, it needs a source that is not null.
void TVirtualDataSet::CopyRecordFrom(TDataSet* source) {
  EmptyDataSet();
  Close();
  FieldDefs()->Clear();
  CopyStructureFrom(source);
  Open();
  // Lets read-only fields be filled; SetFieldData and the blob stream skip their read-only check
  // while it is set.
  loading_ = true;
  TryFinally(
      [&] {
        Append();
        // Paired by name: unsupported types were dropped and the source may hold calculated fields.
        for (int i = 0; i < FieldCount(); ++i) {
          TField* field = Fields()->Fields(i);
          if (TField* from = source->FindField(field->FieldName())) field->SetAsVariant(from->AsVariant());
        }
        Post();
      },
      [&] { loading_ = false; });
}

void TVirtualDataSet::EmptyDataSet() {
  if (!Active()) return;
  // Settles a pending edit or insert before the rows it refers to disappear.
  CheckBrowseMode();
  provider_->ClearRecords();
  ClearBuffers();
  DataEvent(deDataSetChange, 0);
}

// EndSave runs even when BeginSave or SaveData throws, so that the controls are enabled again and
// the writer is freed.
void TVirtualDataSet::SaveToStream(TStream* stream, TCustomStreamFormat* format) {
  CheckActive();
  format->SetTargetStream(stream);
  TryFinally(
      [&] {
        format->BeginSave(this);
        format->SaveData(this);
      },
      [&] { format->EndSave(this); });
}

int TVirtualDataSet::LoadFromStream(TStream* stream, TCustomStreamFormat* format) {
  stream->SetPosition(0);
  format->SetTargetStream(stream);
  int count = 0;
  // A failed start ends the load too, so the controls come back.
  TryFinally(
      [&] {
        format->BeginLoad(this);
        count = format->LoadData(this);
      },
      [&] { format->EndLoad(this); });
  return count;
}

// One line per top-level definition, holding name, type number and size, each in quotes; child
// definitions are not listed.
AnsiString StructureText(TDataSet* dataSet) {
  TStringList lines;
  TFieldDefs* defs = dataSet->FieldDefs();
  for (int i = 0; i < defs->Count(); ++i) {
    TFieldDef* def = defs->Items(i);
    lines.Add(Format("\"%s\",\"%d\",\"%d\"", {def->Name(), static_cast<int>(def->DataType()),
                                              static_cast<int>(static_cast<Word>(def->Size()))}));
  }
  return lines.Text();
}

void TVirtualDataSet::SaveStructure(TStream* stream) {
  AnsiString text = StructureText(this);
  stream->WriteBuffer(text.data(), static_cast<Integer>(text.size()));
  // Rewinds the stream so that the caller can read the text at once.
  stream->SetPosition(0);
}

// Locate

bool TVirtualDataSet::FieldMatches(TField* field, const AnsiString& value, TLocateOptions options) const {
  bool ignoreCase = options.Contains(loCaseInsensitive);
  bool partial = options.Contains(loPartialKey);
  auto sameText = [&](const AnsiString& a, const AnsiString& b) {
    return ignoreCase ? AnsiCompareText(a, b) == 0 : AnsiCompareStr(a, b) == 0;
  };
  switch (field->DataType()) {
    case ftString:
    case ftBlob:
    case ftMemo:
    case ftFixedChar:
    case ftWideString: {
      AnsiString text = field->AsString();
      if (!partial) return sameText(text, value);
      // An empty text or an empty search value does not count as a partial match.
      return !text.empty() && !value.empty() && FastSearchText(value, text, false, true, 1) > 0;
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBytes:
    case ftAutoInc:
    case ftLargeint: {
      AnsiString text = field->AsString();
      // A partial match on a number compares its leading digits: value 12 finds 123, because the
      // text is cut to 2 characters first.
      if (partial) text = text.substr(0, value.size());
      return sameText(text, value);
    }
    case ftBoolean: {
      bool wanted = false;
      // An empty value looks for false.
      if (!value.empty()) wanted = StrToBool(value);
      return field->AsBoolean() == wanted;
    }
    case ftFloat:
    case ftCurrency: {
      double number = 0;
      if (!TryStrToFloat(value, number)) number = 0;
      return field->AsFloat() == number;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
      TDateTime wanted;
      bool ok = field->DataType() == ftDate   ? TryStrToDate(value, wanted)
                : field->DataType() == ftTime ? TryStrToTime(value, wanted)
                                              : TryStrToDateTime(value, wanted);
      // Text that does not parse as the field's kind of date or time matches no row.
      return ok && field->AsDateTime() == wanted;
    }
    default: return false;
  }
}

// Each value must be found in at least one of the fields, and values are not tied to fields by
// position: the values x and y match a row with y in the first field and x in the second. An empty
// value list falls back to the whole text.
bool TVirtualDataSet::RecordMatches(const std::vector<TField*>& fields, const TStringList& values,
                                    const AnsiString& whole, TLocateOptions options) const {
  auto anyField = [&](const AnsiString& value) {
    return std::any_of(fields.begin(), fields.end(), [&](TField* f) { return FieldMatches(f, value, options); });
  };
  if (values.Count() == 0) return anyField(whole);
  for (int i = 0; i < values.Count(); ++i)
    if (!anyField(values[i])) return false;
  return true;
}

// Searches from the first row, whatever the current one is. The field list may be an asterisk for
// all fields, and the key values are split at commas, so Smith,London gives two values.
bool TVirtualDataSet::Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
  DoBeforeScroll();
  CheckBrowseMode();
  if (Bof() && Eof()) return false;
  std::vector<TField*> fields;
  if (keyFields == "*") {
    for (int i = 0; i < FieldCount(); ++i) fields.push_back(Fields()->Fields(i));
  } else {
    fields = GetFieldList(keyFields);
  }
  int found = -1;
  DisableControls();
  TryFinally(
      [&] {
        AnsiString whole = VarToStr(keyValues);
        TStringList values;
        values.SetCommaText(whole);
        found = FindMatch(fields, values, whole, options);
      },
      [&] { EnableControls(); });
  SetFound(found >= 0);
  if (found >= 0) {
    provider_->SetPosition(found);
    // The search moved only the provider; the resync brings the dataset's buffers to the found
    // row.
    Resync({rmExact, rmCenter});
  }
  DoAfterScroll();
  if (found < 0) return false;
  // The dataset changed: its after-scroll handling runs once more.
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
  return true;
}

// Returns the index of the first matching row, or -1, and leaves the provider's position as it
// was.
int TVirtualDataSet::FindMatch(const std::vector<TField*>& fields, const TStringList& values, const AnsiString& whole,
                               TLocateOptions options) {
  int remembered = provider_->GetPosition();
  int found = -1;
  // In this state GetActiveRecBuf yields the temporary buffer, so the fields read the row being
  // tested while the active buffer stays untouched.
  TDataSetState saved = SetTempState(dsFilter);
  TryFinally(
      [&] {
        for (int i = 0; i < provider_->GetRecordCount() && found < 0; ++i) {
          // The position has to follow the scan, because blob fields read their text from the
          // provider's current row.
          provider_->SetPosition(i);
          if (provider_->GetRecord(TempBuffer(), gmCurrent) == grOK && RecordMatches(fields, values, whole, options))
            found = i;
        }
      },
      [&] {
        provider_->SetPosition(remembered);
        RestoreState(saved);
      });
  return found;
}

// TBinaryStreamFormat

TBinaryStreamFormat::TBinaryStreamFormat(TComponent* owner) : TCustomStreamFormat(owner) {
  bufferSize_ = kMinBufferSize;
}

TBinaryStreamFormat::~TBinaryStreamFormat() {
  delete writer_;
  delete reader_;
}

// Discards what the target stream held before. The writer created here lives until EndSave.
void TBinaryStreamFormat::BeginSave(TVirtualDataSet* dataSet) {
  dataSet->DisableControls();
  workStream_ = targetStream_;
  workStream_->SetSize(0);
  workStream_->SetPosition(0);
  writer_ = new TXWriter(workStream_, bufferSize_);
  writer_->WriteSignature();
}

// Writes a null flag first and a value only when there is one; ReadField must read the same
// sequence.
void TBinaryStreamFormat::WriteField(TField* field) {
  bool isNull = field->IsNull();
  writer_->WriteBoolean(isNull);
  if (isNull) return;
  switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: writer_->WriteInteger(field->AsInteger()); break;
    case ftBoolean: writer_->WriteBoolean(field->AsBoolean()); break;
    case ftFloat:
    case ftLargeint: writer_->WriteFloat(field->AsFloat()); break;
    case ftDate:
    case ftTime:
    case ftDateTime: writer_->WriteFloat(field->AsDateTime()); break;
    case ftCurrency:
    case ftBCD: writer_->WriteFloat(field->AsCurrency().ToDouble()); break;
    case ftADT: writer_->WriteString(field->Text()); break;
    default: writer_->WriteString(field->AsString()); break;
  }
}

// The data form a list of rows, each itself a list with an integer followed by the fields in field
// order. ReadValues expects that order, so the loading dataset needs matching fields.
void TBinaryStreamFormat::SaveData(TVirtualDataSet* dataSet) {
  writer_->WriteListBegin();
  dataSet->First();
  TCustomDataProvider* provider = dataSet->Provider();
  for (int i = 0; i < provider->GetRecordCount(); ++i) {
    int status = provider->Record(i)->UpdateStatus();
    if (status != 1 && status != 2) continue;
    writer_->WriteListBegin();
    // ReadValues reads this number and drops it, but it must be there to keep the two sides in
    // step.
    writer_->WriteInteger(0);
    for (int f = 0; f < dataSet->FieldCount(); ++f) WriteField(dataSet->Fields()->Fields(f));
    writer_->WriteListEnd();
    dataSet->Next();
  }
  writer_->WriteListEnd();
}

// The writer is freed and the controls come back even if flushing fails. The writer may be null
// when BeginSave did not get that far.
void TBinaryStreamFormat::EndSave(TVirtualDataSet* dataSet) {
  TryFinally(
      [&] {
        if (writer_) writer_->FlushBuffer();
      },
      [&] {
        delete writer_;
        writer_ = nullptr;
        dataSet->EnableControls();
      });
}

void TBinaryStreamFormat::BeginLoad(TVirtualDataSet* dataSet) {
  dataSet->DisableControls();
  workStream_ = targetStream_;
  workStream_->SetPosition(0);
  loadSize_ = workStream_->Size();
  reader_ = new TXReader(workStream_, bufferSize_);
  // An empty stream has no signature to read; LoadData then returns 0 without touching the reader.
  if (loadSize_ > 0) reader_->ReadSignature();
}

void TBinaryStreamFormat::ReadField(TField* field) {
  if (reader_->ReadBoolean()) {
    field->Clear();
    return;
  }
  switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: field->SetAsInteger(reader_->ReadInteger()); break;
    case ftBoolean: field->SetAsBoolean(reader_->ReadBoolean()); break;
    case ftFloat:
    case ftLargeint: field->SetAsFloat(static_cast<double>(reader_->ReadFloat())); break;
    case ftCurrency:
    case ftBCD: field->SetAsCurrency(Currency(static_cast<double>(reader_->ReadFloat()))); break;
    // The null flag decides: a value 0 is midnight of 30 December 1899, not NULL.
    case ftDate:
    case ftTime:
    case ftDateTime: field->SetAsDateTime(static_cast<TDateTime>(reader_->ReadFloat())); break;
    case ftWideString: field->SetAsVariant(Variant(reader_->ReadWideString())); break;
    default: field->SetAsString(reader_->ReadString()); break;
  }
}

void TBinaryStreamFormat::ReadValues(TVirtualDataSet* dataSet) {
  reader_->ReadListBegin();
  while (!reader_->EndOfList()) {
    reader_->ReadInteger();
    for (int f = 0; f < dataSet->FieldCount(); ++f) ReadField(dataSet->Fields()->Fields(f));
  }
  reader_->ReadListEnd();
}

int TBinaryStreamFormat::LoadData(TVirtualDataSet* dataSet) {
  if (loadSize_ == 0) return 0;
  // Reserves room by estimate to avoid repeated growth: 10000 bytes at 100 per record give 100
  // rows plus 2 spare ones. It sets no limit on the rows loaded.
  int recordSize = dataSet->DataSize();
  if (recordSize > 0) {
    Int64 n = loadSize_ / recordSize;
    TFastList& records = dataSet->Provider()->Records();
    Int64 wanted = records.Count() + n + n / 50;
    if (wanted > records.Capacity()) records.SetCapacity(static_cast<int>(wanted));
  }
  int count = 0;
  dataSet->SetLoading(true);
  TryFinally(
      [&] {
        // Unobserved, the records share one insert buffer; otherwise each is appended and posted.
        bool inPlace = dataSet->CanPostInPlace();
        reader_->ReadListBegin();
        // Opens the one insert that the whole run shares; PostInPlace clears its buffer after each
        // row.
        if (inPlace) dataSet->Append();
        while (!reader_->EndOfList()) {
          ++count;
          try {
            if (!inPlace) dataSet->Append();
            ReadValues(dataSet);
            if (inPlace) dataSet->PostInPlace();
            else dataSet->Post();
          } catch (...) {
            // The half-read record is not kept.
            dataSet->Cancel();
            throw;
          }
        }
        // After the last row an empty insert is still open, and Cancel drops it without storing a
        // row.
        if (inPlace) dataSet->Cancel();
        reader_->ReadListEnd();
      },
      [&] { dataSet->SetLoading(false); });
  return count;
}

void TBinaryStreamFormat::RestorePosition(TVirtualDataSet* dataSet) { dataSet->First(); }

// First runs again once the controls are enabled, so that they see the cursor move to the first
// row.
void TBinaryStreamFormat::EndLoad(TVirtualDataSet* dataSet) {
  delete reader_;
  reader_ = nullptr;
  TryFinally([&] { RestorePosition(dataSet); }, [&] { dataSet->EnableControls(); });
  dataSet->First();
}

// The drag payload

namespace {

// The length of the leading storage entries that fit into limit bytes.
Int64 WholeEntriesWithin(const Byte* data, Int64 size, Int64 limit) {
  Int64 end = 0;
  for (Int64 at = 0; at + 4 <= size;) {
    std::int32_t nameBytes;
    std::memcpy(&nameBytes, data + at, 4);
    Int64 sizeAt = at + 4 + nameBytes;
    if (nameBytes < 0 || sizeAt + 8 > size) break;
    Int64 dataBytes;
    std::memcpy(&dataBytes, data + sizeAt, 8);
    Int64 next = sizeAt + 8 + dataBytes;
    if (dataBytes < 0 || next > size || next > limit) break;
    end = at = next;
  }
  return end;
}

}  // namespace

// The block must have room for kDragPayloadMax bytes from kDragPayloadOffset on.
void BuildDatasetDragPayload(TDataSet* dataSet, Byte* block, AnsiString& classTag) {
  classTag = "TVirtualDataset";
  TOwned<TStreamStorage> storage(new TStreamStorage());
  TOwned<TMemoryStream> stream(new TMemoryStream());
  TOwned<TBinaryStreamFormat> format(new TBinaryStreamFormat(nullptr));
  TOwned<TVirtualDataSet> virtualSet(new TVirtualDataSet(nullptr));
  // The copy is posted from the insert state and so carries status 2, which makes SaveData write
  // it.
  virtualSet->CopyRecordFrom(dataSet);
  virtualSet->SaveToStream(stream.get(), format.get());
  stream->SetPosition(0);
  storage->AddStream(u"Content", stream.get());
  stream->Clear();
  virtualSet->SaveStructure(stream.get());
  storage->AddStream(u"Struct", stream.get());
  TMemoryStream& whole = storage->Stream();
  const auto* bytes = static_cast<const Byte*>(whole.Memory());
  // The content entry comes first, so when space is short the structure entry is the one left out;
  // if the content alone is too long, nothing is copied.
  Int64 length = WholeEntriesWithin(bytes, whole.Size(), kDragPayloadMax);
  std::memcpy(block + kDragPayloadOffset, bytes, static_cast<std::size_t>(length));
}

}  // namespace qz
