// Streams: TStream, THandleStream, TFileStream, TCustomMemoryStream, TMemoryStream, TStringStream.
#pragma once

#include "platform/classes/Objects.h"
#include "platform/rtl/FileIO.h"

#include <string_view>

namespace qz {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };
using enum TSeekOrigin;

class TStream : public TObject {
  QZ_CLASS(TStream, TObject)

 public:
  // Bytes transferred (0 at the end or on a failure).
  virtual Integer Read(void* buffer, Integer count) = 0;
  virtual Integer Write(const void* buffer, Integer count) = 0;
  // The new position.
  virtual Int64 Seek(Int64 offset, TSeekOrigin origin) = 0;
  Integer Seek(Integer offset, Word origin);  // soFromBeginning, soFromCurrent, soFromEnd

  // EReadError "Stream-Read-Fehler" unless count bytes were read; EWriteError likewise.
  void ReadBuffer(void* buffer, Integer count);
  void WriteBuffer(const void* buffer, Integer count);
  // Copies count bytes from source's position; 0 copies the whole source from its start.
  Int64 CopyFrom(TStream* source, Int64 count);

  Int64 Position() { return Seek(Int64{0}, soCurrent); }
  void SetPosition(Int64 pos) { Seek(pos, soBeginning); }
  virtual Int64 Size();
  virtual void SetSize(Int64 newSize) {}
};

// A stream over a file handle; the handle is not closed by this class.
class THandleStream : public TStream {
  QZ_CLASS(THandleStream, TStream)

 public:
  explicit THandleStream(Integer handle) : handle_(handle) {}
  using TStream::Seek;
  Integer Handle() const { return handle_; }
  Integer Read(void* buffer, Integer count) override;
  Integer Write(const void* buffer, Integer count) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  // EStreamError (with the system's error) when the size cannot be set.
  void SetSize(Int64 newSize) override;

 protected:
  Integer handle_;
};

// A file opened with fmCreate (create or empty) or fmOpen* | fmShare*; EFCreateError
// "Datei %s kann nicht erstellt werden. %s" or EFOpenError "Datei %s kann nicht geöffnet werden. %s".
class TFileStream : public THandleStream {
  QZ_CLASS(TFileStream, THandleStream)

 public:
  TFileStream(std::string_view fileName, Cardinal mode);
  ~TFileStream() override;
  const AnsiString& FileName() const { return fileName_; }

 private:
  AnsiString fileName_;
};

// A stream over a block of memory that a descendant provides (SetPointer).
class TCustomMemoryStream : public TStream {
  QZ_CLASS(TCustomMemoryStream, TStream)

 public:
  using TStream::Seek;
  Integer Read(void* buffer, Integer count) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  Int64 Size() override { return size_; }
  void* Memory() const { return memory_; }
  void SaveToStream(TStream* stream);
  void SaveToFile(std::string_view fileName);

 protected:
  void SetPointer(void* memory, Int64 size) {
    memory_ = memory;
    size_ = size;
  }
  Int64 position_ = 0;

 private:
  void* memory_ = nullptr;
  Int64 size_ = 0;
};

// A growing stream in memory. Capacity changes go through the virtual Realloc, which a descendant may
// override to change the requested capacity (growth policy) before calling the inherited one. A
// descendant that allocates its own blocks must release them (Clear) in its own destructor.
class TMemoryStream : public TCustomMemoryStream {
  QZ_CLASS(TMemoryStream, TCustomMemoryStream)

 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;

  Integer Write(const void* buffer, Integer count) override;
  void SetSize(Int64 newSize) override;
  void Clear();
  void LoadFromStream(TStream* stream);
  void LoadFromFile(std::string_view fileName);
  Int64 Capacity() const { return capacity_; }
  void SetCapacity(Int64 newCapacity);

 protected:
  // The block for newCapacity bytes (rounded up to 8 KiB steps unless it equals the size); nullptr for 0.
  // EStreamError "Expandieren des Speicher-Stream wegen Speichermangel nicht möglich" when memory runs out.
  virtual void* Realloc(Int64& newCapacity);

 private:
  Int64 capacity_ = 0;
};

// A memory stream with the contents of a text.
class TStringStream : public TMemoryStream {
  QZ_CLASS(TStringStream, TMemoryStream)

 public:
  explicit TStringStream(std::string_view data = {});
  AnsiString DataString();
  // count bytes from the position (fewer at the end).
  AnsiString ReadString(Integer count);
  void WriteString(std::string_view s) { Write(s.data(), static_cast<Integer>(s.size())); }
};

}  // namespace qz
