/*
 * Presents a view of an existing named mapping as a stream of fixed size. The constructor opens
 * the mapping and then the view, Read and Write copy between the view and the caller's buffer at
 * position_, and Release undoes both steps for the constructor, Close, Resize and the destructor.
 * Once released, view_ is null and Read and Write return 0.
 */
#include "module/exchange/MemoryMappedFiles.h"

#include "platform/os/FileMapping.h"
#include "platform/os/Handles.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/LastError.h"

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

enum ReleaseStep { NoFailure, FlushFailed, UnmapFailed, CloseFailed };

}  // namespace

TMemoryMappedFileStream::TMemoryMappedFileStream(const AnsiString& mappingName, Integer size, Word mode)
    : mappingName_(mappingName) {
  // The checks below look at the error code even when a handle came back, so a code left over from
  // an earlier call would make a good open fail.
  SetLastError(ERROR_SUCCESS);
  // Only the two lowest bits choose the access, so sharing flags in the mode have no effect here.
  switch (mode & 3) {
    case fmOpenRead: mappingAccess_ = FILE_MAP_READ; break;
    case fmOpenWrite: mappingAccess_ = FILE_MAP_WRITE; break;
    default: mappingAccess_ = FILE_MAP_ALL_ACCESS;
  }
  writable_ = mappingAccess_ != FILE_MAP_READ;
  if (mode == MappedStreamCreateMode || mode == fmCreate)
    throw EFCreateError("Use \"Create\" constructor with fmCreate mode");
  size_ = capacity_ = size;
  mapping_ = OpenFileMapping(mappingAccess_, FALSE, mappingName_.c_str());
  if (DWORD error = GetLastError(); !mapping_ || error != ERROR_SUCCESS) {
    if (mapping_) CloseHandle(mapping_);
    throw EFOpenError(Format("Error opening file mapping object %s\r\nCode %d", {mappingName_, Int64{error}}));
  }
  view_ = MapViewOfFile(mapping_, mappingAccess_, 0, 0, static_cast<SIZE_T>(static_cast<DWORD>(size)));
  if (DWORD error = GetLastError(); !view_ || error != ERROR_SUCCESS) {
    int step;
    // A throwing constructor runs no destructor, so the mapping is released by hand; the error
    // code was read before, as these calls may change it.
    Release(step);
    throw EFOpenError(Format("Error mapping file %s\r\nCode %d", {mappingName_, Int64{error}}));
  }
}

TMemoryMappedFileStream::~TMemoryMappedFileStream() {
  int step;
  Release(step);
}

// Carries on after a failing step so that the handle is still closed, but keeps the first
// failure's step and code. The members are nulled, which makes a second call, such as the
// destructor's after Close, do nothing.
DWORD TMemoryMappedFileStream::Release(int& failedStep) {
  failedStep = NoFailure;
  DWORD error = 0;
  auto fail = [&](int step) {
    if (failedStep != NoFailure) return;
    failedStep = step;
    error = GetLastError();
  };
  if (view_) {
    if (!FlushViewOfFile(view_, 0)) fail(FlushFailed);
    if (!UnmapViewOfFile(view_)) fail(UnmapFailed);
    view_ = nullptr;
  }
  if (mapping_) {
    if (!CloseHandle(mapping_)) fail(CloseFailed);
    mapping_ = nullptr;
  }
  return error;
}

void TMemoryMappedFileStream::Close() {
  int step;
  DWORD error = Release(step);
  switch (step) {
    case FlushFailed: throw EStreamError(Format("Error flushing\r\nCode %d", {Int64{error}}));
    case UnmapFailed: throw EStreamError(Format("Error unmapping view\r\nCode %d", {Int64{error}}));
    case CloseFailed: throw EStreamError(Format("Error closing map %s\r\nCode %d", {mappingName_, Int64{error}}));
    default: break;
  }
}

void TMemoryMappedFileStream::Flush() {
  if (view_) FlushViewOfFile(view_, 0);
}

void TMemoryMappedFileStream::Resize() {
  int step;
  Release(step);
  throw EFOpenError(Format("Cannot change size of an open mapping object %s", {mappingName_}));
}

Integer TMemoryMappedFileStream::Read(void* buffer, Integer count) {
  // Seek accepts positions outside the stream; they are caught here. With size 1000 and position
  // 990, a request for 50 bytes copies 10 and returns 10.
  if (!view_ || position_ < 0 || count < 0 || position_ >= size_) return 0;
  auto n = static_cast<Integer>(std::min<Int64>(count, size_ - position_));
  std::memcpy(buffer, static_cast<const Byte*>(view_) + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

Integer TMemoryMappedFileStream::Write(const void* buffer, Integer count) {
  if (!view_ || !writable_ || position_ < 0 || count < 0 || position_ + count <= 0) return 0;
  Int64 end = position_ + count;
  // In an area of 1000000 bytes, 10 bytes written at 999995 would end at 1000005: Resize throws
  // before a byte is copied.
  if (end > size_) {
    if (end > capacity_) Resize();
    size_ = static_cast<Integer>(end);
  }
  std::memcpy(static_cast<Byte*>(view_) + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  return count;
}

Int64 TMemoryMappedFileStream::Seek(Int64 offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning: position_ = offset; break;
    case soCurrent: position_ += offset; break;
    case soEnd: position_ = size_ + offset; break;
  }
  return position_;
}

// Size 0 leaves the mapping open but sets the capacity to 0 as well, so the stream cannot grow
// again afterwards.
void TMemoryMappedFileStream::SetSize(Int64 newSize) {
  if (newSize == 0) {
    Flush();
    size_ = capacity_ = 0;
    return;
  }
  if (newSize < size_ || newSize > capacity_) Resize();
  size_ = static_cast<Integer>(newSize);
}

}  // namespace qz
