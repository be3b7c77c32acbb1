// A stream over a named file mapping that another process created. It never creates a mapping and never
// changes the size of the one it opened; the view is never longer than the mapping's object.
#pragma once

#include "platform/classes/Streams.h"
#include "platform/os/WinTypes.h"

namespace qz {

// Size of the exchange area the host creates and names in command 6066.
inline constexpr Integer ExchangeAreaSize = 1000000;

// The class library's create mode, which this stream refuses.
inline constexpr Word MappedStreamCreateMode = 65535;

class TMemoryMappedFileStream : public TStream {
  QZ_CLASS(TMemoryMappedFileStream, TStream)

 public:
  // Opens the mapping and a view of `size` bytes; mode 2 read and write, 1 write, 0 read. EFCreateError for
  // the create mode; EFOpenError when the mapping is missing or shorter than `size`.
  TMemoryMappedFileStream(const AnsiString& mappingName, Integer size, Word mode);
  // Releases view and mapping; failures are only raised by Close.
  ~TMemoryMappedFileStream() override;

  using TStream::Seek;
  Integer Read(void* buffer, Integer count) override;
  // Writing past the size needs a larger mapping: the stream closes and raises EFOpenError.
  Integer Write(const void* buffer, Integer count) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  Int64 Size() override { return size_; }
  // 0 flushes the view and empties the stream; the current size is kept; any other size closes the stream
  // and raises EFOpenError.
  void SetSize(Int64 newSize) override;
  // Writes the view back.
  virtual void Flush();
  // Flushes, unmaps and closes; EStreamError with the system's error code for a failing step.
  void Close();

  const AnsiString& MappingName() const { return mappingName_; }
  const AnsiString& FileName() const { return fileName_; }
  void* Memory() const { return view_; }

 private:
  [[noreturn]] void Resize();
  // Releases view and mapping; the system's error code of the first failing step, or 0.
  DWORD Release(int& failedStep);

  AnsiString mappingName_;
  AnsiString fileName_;
  HANDLE mapping_ = nullptr;
  void* view_ = nullptr;
  Integer size_ = 0;
  Integer capacity_ = 0;
  Int64 position_ = 0;
  bool writable_ = false;
  DWORD mappingAccess_ = 0;
};

}  // namespace qz
