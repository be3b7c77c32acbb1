/*
 * Reads and writes blob columns through a copy in memory. Opening a stream fetches the cache for
 * the field and record buffer and loads the column from the cursor unless it is already held;
 * reading, seeking and writing then touch that memory alone. Writing sets a flag, and the engine
 * receives the bytes when Store finds it set. In a dataset state without a record buffer the
 * stream has no cache, so it reads nothing and refuses to write.
 */
#include "data/isam/IsamBlob.h"

#include "platform/ice/Ice.h"

namespace qz {

namespace {

[[noreturn]] void Refuse(const AnsiString& message) { throw EISAMDatabaseError(nullptr, message, ISAM_CLASS_ERROR); }

bool HasRecordBuffer(TDataSetState state) {
  return state == dsBrowse || state == dsEdit || state == dsInsert || state == dsCalcFields || state == dsNewValue;
}

}  // namespace

void TIsamBlobCache::Reset() {
  Clear();
  // No real cursor should equal this value, so the next Load cannot mistake the emptied cache for
  // a hit.
  cursor_ = static_cast<ICEHANDLE>(-1);
  recno_ = 0;
  written_ = false;
  column_ = 0;
}

void TIsamBlobCache::Load(TIsamDataSet* dataSet, ICEHANDLE cursor, UNSIGNED16 column, bool force, UNSIGNED32 recno) {
  // A hit only rewinds, which also preserves bytes written but not yet stored.
  if (!force && cursor == cursor_ && recno == recno_ && column == column_) {
    SetPosition(0);
    return;
  }
  Clear();
  cursor_ = cursor;
  recno_ = recno;
  column_ = column;
  written_ = false;
  if (recno == 0) return;
  try {
    Fill(dataSet);
  } catch (const EISAMDatabaseError& e) {
    // Forgets the record first, so that a failed load is not taken for a hit next time. A missing
    // record just leaves the cache empty; other errors go on to the caller.
    recno_ = 0;
    if (e.ACEErrorCode != ICE_NO_CURRENT_RECORD && e.ACEErrorCode != ICE_RECORD_NOT_FOUND) throw;
  }
}

void TIsamBlobCache::Fill(TIsamDataSet* dataSet) {
  UNSIGNED32 current = 0;
  CheckAceResult(dataSet, IsamGetRecordNum(cursor_, ICE_IGNOREFILTERS, &current));
  // Moves the cursor only when it stands on another record, and does not move it back; the
  // stream's constructor reports the change to the dataset.
  if (current != recno_) CheckAceResult(dataSet, IsamGotoRecord(cursor_, recno_));
  UNSIGNED16 type = 0, memoType = 0;
  CheckAceResult(dataSet, IsamGetFieldType(cursor_, column_, &type));
  // A memo counts as text only if the engine confirms it; when the query fails, it is read as
  // binary.
  const bool binary = type == ICE_BINARY || type == ICE_IMAGE ||
                      (type == ICE_MEMO && (IsamGetMemoDataType(cursor_, column_, &memoType) != ICE_SUCCESS || memoType != ICE_MEMO));
  UNSIGNED32 length = 0;
  const UNSIGNED32 result = binary ? IsamGetBinaryLength(cursor_, column_, &length) : IsamGetMemoLength(cursor_, column_, &length);
  if (result == ICE_NO_CURRENT_RECORD) {
    recno_ = 0;
    return;
  }
  CheckAceResult(dataSet, result);
  // Leaves room for the terminating zero of a text. A memo of 5 characters gets 6 bytes, and if
  // the engine reports 5 written, the size is cut back to 5 below.
  if (!binary) ++length;
  TMemoryStream::SetSize(length);
  UNSIGNED32 written = length;
  CheckAceResult(dataSet, IsamGetField(cursor_, column_, static_cast<char*>(Memory()), &written));
  if (written != length) TMemoryStream::SetSize(written);
}

Integer TIsamBlobCache::Write(const void* buffer, Integer count) {
  written_ = true;
  return TMemoryStream::Write(buffer, count);
}

void TIsamBlobCache::Empty() {
  Clear();
  written_ = true;
}

void TIsamBlobCache::Store(TIsamDataSet* dataSet) {
  if (!written_) return;
  // Writes to the record the cursor stands on, without moving it there first. The flag is cleared
  // only afterwards, so if the check throws, the value still counts as written.
  CheckAceResult(dataSet, IsamSetField(cursor_, column_, static_cast<const char*>(Memory()), static_cast<UNSIGNED32>(Size())));
  written_ = false;
}

// --- TIsamBlobStream ---------------------------------------------------------------------------------

TIsamBlobStream::TIsamBlobStream(TField* field, TBlobStreamMode mode) : field_(field), mode_(mode) {
  auto* dataSet = static_cast<TIsamDataSet*>(field->DataSet());
  const TDataSetState state = dataSet->State();
  const TRecordBuffer buffer = HasRecordBuffer(state) ? dataSet->StateBuffer() : nullptr;
  if (!buffer) return;
  const TACEFieldDef& def = *dataSet->aceDefs_.Items(field->FieldNo() - 1);
  if (def.AceType < ICE_MEMO || def.AceType > ICE_VARCHAR) Refuse("Invalid blob open on non-blob field.");
  cache_ = dataSet->BlobCache(buffer, def);
  const bool editing = state == dsEdit || state == dsInsert;
  // Opening for reading and writing during an edit loads the column anew, except when the cache
  // holds unposted writes, which a reload would discard.
  cache_->Load(dataSet, dataSet->cursor_, def.FieldNumber, editing && mode == bmReadWrite && !cache_->Written(),
               dataSet->BookmarkRecno(buffer));
  dataSet->CursorPosChanged();
  if (mode == bmWrite) {
    // Comes after Load, which ties the cache to this record. Even if nothing is written
    // afterwards, the empty value counts as a change and will be stored.
    cache_->Empty();
    modified_ = true;
  }
}

// Announces the change once, when the stream closes, however many writes there were.
TIsamBlobStream::~TIsamBlobStream() {
  if (!modified_) return;
  if (auto* blob = dynamic_cast<TBlobField*>(field_)) blob->SetModified(true);
  field_->DataSet()->DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field_));
}

Integer TIsamBlobStream::Read(void* buffer, Integer count) { return cache_ ? cache_->Read(buffer, count) : 0; }

Int64 TIsamBlobStream::Seek(Int64 offset, TSeekOrigin origin) { return cache_ ? cache_->Seek(offset, origin) : 0; }

Integer TIsamBlobStream::Write(const void* buffer, Integer count) {
  if (mode_ == bmRead) Refuse("Error modifying read only blob.");
  if (!cache_) Refuse("Cannot write to blob in current state.");
  modified_ = true;
  return cache_->Write(buffer, count);
}

}  // namespace qz
