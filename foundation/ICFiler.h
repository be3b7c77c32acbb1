// Buffered reader and writer of the containers' tagged binary form: every value starts with a one-byte
// tag saying what follows and in how many bytes (numbers little-endian).
#pragma once

#include "platform/classes/Streams.h"

#include <memory>

namespace qz {

class TICFiler {
 public:
  // The stream is not owned.
  TICFiler(TStream* stream, Integer bufferSize);
  TICFiler(const TICFiler&) = delete;
  TICFiler& operator=(const TICFiler&) = delete;

 protected:
  TStream* stream_;
  std::unique_ptr<Byte[]> buffer_;
  Integer bufferSize_;
  Integer position_ = 0;
  Integer fill_ = 0;  // reader: valid bytes; writer: highest position written since the last flush
};

class TICReader : public TICFiler {
 public:
  using TICFiler::TICFiler;
  // Puts back the bytes buffered but not consumed, so that the stream stands after the last byte read.
  ~TICReader();
  // Refills from the stream when the buffer is used up; EReadError "Stream-Read-Fehler" at its end.
  void ReadBuffer(void* address, Integer length);
};

class TICWriter : public TICFiler {
 public:
  using TICFiler::TICFiler;
  // Flushes what is left; a failure here is swallowed, so savers flush explicitly first.
  ~TICWriter();
  void WriteBuffer(const void* address, Integer length);
  // Writes the buffered bytes to the stream (EWriteError when not all are written).
  void FlushBuffer();
};

// Tags of the binary form.
enum : Byte {
  ictNegative1 = 1, ictSmall1 = 2, ictFull1 = 3,
  ictNegative2 = 4, ictSmall2 = 5, ictFull2 = 6,
  ictNegative3 = 7, ictSmall3 = 8, ictFull3 = 9,
  ictNegative4 = 10, ictSmall4 = 11, ictFull4 = 12,
  ictEmptyString = 29, ictString1 = 30, ictString2 = 31, ictString3 = 32, ictString4 = 33,
  ictNullString = 34,
};

// A tag outside the accepted set raises EReadError "Invalid Element Type".
class TICBinaryReader : public TICReader {
 public:
  explicit TICBinaryReader(TStream* stream, Integer bufferSize = 4096) : TICReader(stream, bufferSize) {}
  Byte ReadTag();
  AnsiString ReadString();
  Cardinal ReadCardinal();
  Integer ReadInteger();

 private:
  DWORD ReadBytes(Integer count, DWORD start);
};

class TICBinaryWriter : public TICWriter {
 public:
  explicit TICBinaryWriter(TStream* stream, Integer bufferSize = 4096) : TICWriter(stream, bufferSize) {}
  void WriteTag(Byte tag);
  void WriteString(std::string_view s);
  void WriteCardinal(Cardinal value);
  void WriteInteger(Integer value);

 private:
  void WriteBytes(DWORD value, Integer count);
};

}  // namespace qz
