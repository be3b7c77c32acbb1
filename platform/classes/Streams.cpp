/*
 * Implements byte streams over file handles and over a growing memory block. The base class builds
 * size queries, exact-length transfers and copying from the Read, Write and Seek of its
 * descendants. Read and Write report how much they moved, and ReadBuffer and WriteBuffer turn a
 * short count into an exception. A memory stream tracks size, capacity and position separately:
 * capacity runs ahead of size as data is written, and position may lie outside the data.
 */
#include "platform/classes/Streams.h"

#include "platform/classes/Consts.h"
#include "platform/rtl/FileReplacing.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/LastError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qz {

namespace {

// The reason appended to file stream errors.
AnsiString LastErrorText() { return SysErrorMessage(GetLastError()); }

}  // namespace

// TStream

Integer TStream::Seek(Integer offset, Word origin) {
  // An origin that is neither current nor end is treated as the beginning.
  TSeekOrigin o = origin == soFromCurrent ? soCurrent : origin == soFromEnd ? soEnd : soBeginning;
  return static_cast<Integer>(Seek(Int64{offset}, o));
}

// Measures by seeking to the end, then restores the position, so callers see no movement.
Int64 TStream::Size() {
  Int64 pos = Seek(Int64{0}, soCurrent);
  Int64 size = Seek(Int64{0}, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, Integer count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, Integer count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError(SWriteError);
}

Int64 TStream::CopyFrom(TStream* source, Int64 count) {
  constexpr Int64 MaxBufSize = 0xF000;
  // A count of 0 means the whole source from its start, wherever it was positioned. Size puts the
  // position back to 0 before the copy begins.
  if (count == 0) {
    source->SetPosition(0);
    count = source->Size();
  }
  Int64 result = count;
  std::vector<char> buffer(static_cast<std::size_t>(std::clamp<Int64>(count, 0, MaxBufSize)));
  while (count > 0) {
    // A count of 100000 is copied as 61440 and then 38560 bytes. If a later block fails, the
    // earlier ones have already been written.
    auto n = static_cast<Integer>(std::min<Int64>(count, MaxBufSize));
    source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    count -= n;
  }
  return result;
}

// THandleStream

Integer THandleStream::Read(void* buffer, Integer count) { return std::max(FileRead(handle_, buffer, count), 0); }

// A failure reported as a negative number becomes 0 bytes written, which WriteBuffer then raises
// as EWriteError.
Integer THandleStream::Write(const void* buffer, Integer count) {
  return std::max(FileWrite(handle_, buffer, count), 0);
}

Int64 THandleStream::Seek(Int64 offset, TSeekOrigin origin) {
  return FileSeek(handle_, offset, static_cast<Integer>(origin));
}

// Leaves the position at the new end of the file.
void THandleStream::SetSize(Int64 newSize) {
  Seek(newSize, soBeginning);
  if (!FileTruncate(handle_, newSize)) throw EOSError(LastErrorText(), GetLastError());
}

// TFileStream

namespace {

// Runs while the base class is being initialised. If it throws, the TFileStream destructor does
// not run, so FileClose never sees a failed handle.
Integer OpenFileStream(std::string_view fileName, Cardinal mode) {
  if ((mode & fmCreate) == fmCreate) {
    Integer h = FileCreate(fileName, mode & 0xF0);
    if (h < 0) throw EFCreateError(Format(SFCreateErrorEx, {fileName, LastErrorText()}));
    return h;
  }
  Integer h = FileOpen(fileName, mode);
  if (h < 0) throw EFOpenError(Format(SFOpenErrorEx, {fileName, LastErrorText()}));
  return h;
}

}  // namespace

TFileStream::TFileStream(std::string_view fileName, Cardinal mode)
    : THandleStream(OpenFileStream(fileName, mode)), fileName_(fileName) {}

TFileStream::~TFileStream() { FileClose(handle_); }

// TCustomMemoryStream

Integer TCustomMemoryStream::Read(void* buffer, Integer count) {
  if (position_ < 0 || count < 0) return 0;
  // With size 10, position 8 and count 5 this gives 2; at or past the end it is zero or negative
  // and nothing is read.
  Int64 n = std::min<Int64>(size_ - position_, count);
  if (n <= 0) return 0;
  std::memcpy(buffer, static_cast<char*>(memory_) + position_, static_cast<std::size_t>(n));
  position_ += n;
  return static_cast<Integer>(n);
}

// Does not clamp the result, so Read and Write check for a negative position themselves.
Int64 TCustomMemoryStream::Seek(Int64 offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning: position_ = offset; break;
    case soCurrent: position_ += offset; break;
    case soEnd: position_ = size_ + offset; break;
  }
  return position_;
}

// Writes from the start of the block whatever the position is, and does not move it.
void TCustomMemoryStream::SaveToStream(TStream* stream) {
  if (size_ != 0) stream->WriteBuffer(memory_, static_cast<Integer>(size_));
}

void TCustomMemoryStream::SaveToFile(std::string_view fileName) {
  SaveFileReplacing(fileName, std::string_view(static_cast<const char*>(memory_), static_cast<std::size_t>(size_)));
}

// TMemoryStream

TMemoryStream::~TMemoryStream() { Clear(); }

// Rounds the request up to a multiple of 8 KiB and hands the final figure back through
// newCapacity. With capacity 8192, a request for 8193 grows to 12288 by the half-again rule and is
// rounded to 16384. A request equal to the current size is taken exactly.
void* TMemoryStream::Realloc(Int64& newCapacity) {
  constexpr Int64 MemoryDelta = 0x2000;
  if (newCapacity > 0 && newCapacity != Size()) {
    // Growth by at least half again: a stream written in small pieces is copied a few times, not at every 8 KiB.
    if (newCapacity > capacity_) newCapacity = std::max(newCapacity, capacity_ + capacity_ / 2);
    newCapacity = (newCapacity + (MemoryDelta - 1)) & ~(MemoryDelta - 1);
  }
  void* block = Memory();
  if (newCapacity == capacity_) return block;
  if (newCapacity == 0) {
    std::free(block);
    return nullptr;
  }
  block = std::realloc(block, static_cast<std::size_t>(newCapacity));
  // When realloc fails the old block stays valid, and SetCapacity has not yet changed any field,
  // so the stream keeps its contents.
  if (!block) throw EStreamError(SMemoryStreamError);
  return block;
}

void TMemoryStream::SetCapacity(Int64 newCapacity) {
  void* block = Realloc(newCapacity);
  SetPointer(block, Size());
  capacity_ = newCapacity;
}

void TMemoryStream::SetSize(Int64 newSize) {
  Int64 oldPosition = position_;
  SetCapacity(newSize);
  SetPointer(Memory(), newSize);
  // A position inside the new size is kept; one beyond it moves to the new end.
  if (oldPosition > newSize) Seek(Int64{0}, soEnd);
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  // SetCapacity has freed the block but carried the old size over, so the size must be reset here.
  SetPointer(nullptr, 0);
  position_ = 0;
}

Integer TMemoryStream::Write(const void* buffer, Integer count) {
  if (position_ < 0 || count < 0) return 0;
  Int64 end = position_ + count;
  if (end <= 0) return 0;
  if (end > Size()) {
    // While the block has room only the size grows, with no reallocation.
    if (end > capacity_) SetCapacity(end);
    SetPointer(Memory(), end);
  }
  std::memcpy(static_cast<char*>(Memory()) + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  return count;
}

// Reads the source from its beginning and replaces the contents here; this stream's own position
// is kept if it still fits.
void TMemoryStream::LoadFromStream(TStream* stream) {
  stream->SetPosition(0);
  Int64 count = stream->Size();
  SetSize(count);
  if (count != 0) stream->ReadBuffer(Memory(), static_cast<Integer>(count));
}

void TMemoryStream::LoadFromFile(std::string_view fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

// TStringStream

TStringStream::TStringStream(std::string_view data) {
  WriteString(data);
  // Writing moved the position past the text; reading should start at its first byte.
  position_ = 0;
}

AnsiString TStringStream::DataString() {
  return Size() ? AnsiString(static_cast<const char*>(Memory()), static_cast<std::size_t>(Size())) : AnsiString();
}

AnsiString TStringStream::ReadString(Integer count) {
  AnsiString s(static_cast<std::size_t>(std::max<Integer>(count, 0)), '\0');
  // Cuts the string to what was actually read: with 3 bytes left, a count of 10 returns 3
  // characters. A negative count gives an empty string.
  s.resize(static_cast<std::size_t>(Read(s.data(), static_cast<Integer>(s.size()))));
  return s;
}

}  // namespace qz
