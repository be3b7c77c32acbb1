/*
 * Moves numbers and strings between a stream and a tagged byte form through one block of memory.
 * The buffered reader and writer share the same fields but use them in opposite ways: the reader
 * consumes from position_ up to fill_, the writer appends at position_ and later sends everything
 * below fill_. The binary classes on top write a tag first, and on reading that tag decides how
 * many bytes to fetch and how to widen them. Stream data reaches the writer's target only on a
 * flush, so the writer must be flushed or destroyed before the stream is used elsewhere.
 */
#include "foundation/ICFiler.h"

#include "platform/classes/Consts.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qz {

namespace {

const char* const kInvalidElementType = "Invalid Element Type";

// Tag of a number whose bit length is bits: the smallest of the 1- to 4-byte forms that holds it.
Byte CardinalTag(int bits) {
  if (bits <= 7) return ictSmall1;
  if (bits == 8) return ictFull1;
  if (bits <= 15) return ictSmall2;
  if (bits == 16) return ictFull2;
  if (bits <= 23) return ictSmall3;
  if (bits == 24) return ictFull3;
  if (bits <= 31) return ictSmall4;
  return ictFull4;
}

// Tags come in threes per byte count, in the order negative, small, full: ictSmall3 is 8, and (8 -
// 1) / 3 + 1 gives 3 bytes.
Integer NumberBytes(Byte tag) { return (tag - 1) / 3 + 1; }

}  // namespace

// bufferSize must be above 0: both copy loops advance by at most the room in the buffer and would
// make no progress without any.
TICFiler::TICFiler(TStream* stream, Integer bufferSize)
    : stream_(stream), buffer_(std::make_unique<Byte[]>(bufferSize)), bufferSize_(bufferSize) {}

TICReader::~TICReader() {
  const Integer unread = fill_ - position_;
  if (unread <= 0) return;
  try {
    stream_->Seek(-Int64{unread}, soCurrent);
  } catch (const Exception&) {  // a destructor must not throw; the stream then stays where it is
  }
}

void TICReader::ReadBuffer(void* address, Integer length) {
  auto* out = static_cast<Byte*>(address);
  while (length > 0) {
    if (position_ >= fill_) {
      fill_ = stream_->Read(buffer_.get(), bufferSize_);
      position_ = 0;
      if (fill_ <= 0) {
        // Keeps fill_ from staying negative; with position_ also 0 the destructor then has nothing
        // to put back.
        fill_ = 0;
        throw EReadError(SReadError);
      }
    }
    const Integer n = std::min(length, fill_ - position_);
    std::memcpy(out, buffer_.get() + position_, n);
    position_ += n;
    out += n;
    length -= n;
  }
}

TICWriter::~TICWriter() {
  try {
    FlushBuffer();
  } catch (const Exception&) {
  }
}

void TICWriter::WriteBuffer(const void* address, Integer length) {
  const auto* in = static_cast<const Byte*>(address);
  while (length > 0) {
    if (position_ >= bufferSize_) FlushBuffer();
    const Integer n = std::min(length, bufferSize_ - position_);
    std::memcpy(buffer_.get() + position_, in, n);
    position_ += n;
    fill_ = std::max(fill_, position_);
    in += n;
    length -= n;
  }
  // A full buffer goes out at once, so between calls position_ stays below bufferSize_.
  if (position_ >= bufferSize_) FlushBuffer();
}

void TICWriter::FlushBuffer() {
  const Integer n = fill_;
  // Both fields are reset before the write: if it throws, the destructor finds nothing left and
  // does not send the same block again.
  position_ = 0;
  fill_ = 0;
  if (n > 0) stream_->WriteBuffer(buffer_.get(), n);
}

Byte TICBinaryReader::ReadTag() {
  Byte tag;
  ReadBuffer(&tag, 1);
  return tag;
}

DWORD TICBinaryReader::ReadBytes(Integer count, DWORD start) {
  Byte bytes[4];
  ReadBuffer(bytes, count);
  DWORD v = start;
  for (Integer i = 0; i < count; ++i) {
    // Replaces only the bytes that were read; the higher ones keep the value from start, which is
    // how a short negative number gets its sign back.
    v &= ~(DWORD{0xFF} << (8 * i));
    v |= DWORD{bytes[i]} << (8 * i);
  }
  return v;
}

AnsiString TICBinaryReader::ReadString() {
  const Byte tag = ReadTag();
  if (tag == ictEmptyString || tag == ictNullString) return {};
  if (tag < ictString1 || tag > ictString4) throw EReadError(kInvalidElementType);
  // The distance from ictEmptyString is the size of the length field: ictString2 is 31, and 31 -
  // 29 gives 2 bytes.
  DWORD remaining = ReadBytes(tag - ictEmptyString, 0);
  // Grows with the bytes actually read, so that a damaged length cannot claim gigabytes up front.
  AnsiString s;
  while (remaining > 0) {
    const DWORD n = std::min<DWORD>(remaining, 65536);
    const std::size_t old = s.size();
    s.resize(old + n);
    ReadBuffer(s.data() + old, static_cast<Integer>(n));
    remaining -= n;
  }
  return s;
}

Cardinal TICBinaryReader::ReadCardinal() {
  const Byte tag = ReadTag();
  // Remainder 1 marks the negative tags 1, 4, 7 and 10, which a Cardinal cannot hold.
  if (tag < ictSmall1 || tag > ictFull4 || tag % 3 == 1) throw EReadError(kInvalidElementType);
  return ReadBytes(NumberBytes(tag), 0);
}

Integer TICBinaryReader::ReadInteger() {
  const Byte tag = ReadTag();
  // ictFull4 is refused because its value has bit 31 set and would not fit a positive Integer.
  if (tag < ictNegative1 || tag > ictSmall4) throw EReadError(kInvalidElementType);
  const DWORD start = tag % 3 == 1 ? 0xFFFFFFFFu : 0;
  return static_cast<Integer>(ReadBytes(NumberBytes(tag), start));
}

void TICBinaryWriter::WriteBytes(DWORD value, Integer count) {
  Byte bytes[4];
  for (Integer i = 0; i < count; ++i) bytes[i] = static_cast<Byte>(value >> (8 * i));
  WriteBuffer(bytes, count);
}

void TICBinaryWriter::WriteTag(Byte tag) { WriteBuffer(&tag, 1); }

void TICBinaryWriter::WriteString(std::string_view s) {
  if (s.empty()) {
    WriteTag(ictEmptyString);
    return;
  }
  const auto length = static_cast<DWORD>(s.size());
  // A string of 300 bytes gets k = 2: tag 31, length bytes 2C 01, then the characters.
  const Integer k = length <= 0xFF ? 1 : length <= 0xFFFF ? 2 : length <= 0xFFFFFF ? 3 : 4;
  WriteTag(static_cast<Byte>(ictEmptyString + k));
  WriteBytes(length, k);
  WriteBuffer(s.data(), static_cast<Integer>(length));
}

void TICBinaryWriter::WriteCardinal(Cardinal value) {
  // 200 needs 8 bits and becomes ictFull1 with one byte; 300 needs 9 and becomes ictSmall2 with
  // two; 0 has width 0 and still takes one byte.
  const Byte tag = CardinalTag(std::bit_width(value));
  WriteTag(tag);
  WriteBytes(value, NumberBytes(tag));
}

void TICBinaryWriter::WriteInteger(Integer value) {
  if (value >= 0) {
    WriteCardinal(static_cast<Cardinal>(value));
    return;
  }
  // The complement counts the bits that differ from the sign, leaving one bit for the sign itself.
  // For -200 it is 199, 8 bits, hence ictNegative2 with bytes 38 FF; -128 gives 127 and fits one
  // byte.
  const int bits = std::bit_width(~static_cast<Cardinal>(value));
  const Byte tag = bits <= 7 ? ictNegative1 : bits <= 15 ? ictNegative2 : bits <= 23 ? ictNegative3 : ictNegative4;
  WriteTag(tag);
  WriteBytes(static_cast<DWORD>(value), NumberBytes(tag));
}

}  // namespace qz
