/*
 * Pins the byte format of TICBinaryWriter and TICBinaryReader and their behaviour at buffer edges
 * and on damaged data. Written runs a writer over a memory stream and returns the bytes, while
 * ExpectReadError feeds fixed bytes to a reader and checks the error text. An element is a tag
 * byte followed by its data, low byte first, and the tag decides the width and which read method
 * accepts it. Both classes buffer in front of a stream handed to them, so the stream must outlive
 * them, and its content or position can be relied on only after a flush or their destruction.
 */
#include "foundation/ICFiler.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>

namespace qz {
namespace {

using Bytes = std::vector<Byte>;

Bytes Written(const std::function<void(TICBinaryWriter&)>& write) {
  TMemoryStream stream;
  {
    TICBinaryWriter writer(&stream);
    write(writer);
    // Flushed explicitly because a failure in the destructor's own flush would go unnoticed and
    // the bytes would just be short.
    writer.FlushBuffer();
  }
  const auto* p = static_cast<const Byte*>(stream.Memory());
  return Bytes(p, p + stream.Size());
}

// Sign and range choose the tag. 127 takes tag 2, but 200 has the top bit of its byte set and
// takes tag 3. -200 no longer fits a signed byte, so it becomes the word 0xFF38, stored as 38 FF
// under tag 4.
TEST(ICBinaryWriter, NumbersTakeTheSmallestTag) {
  const struct {
    Integer value;
    Bytes bytes;
  } ints[] = {
      {0, {0x02, 0x00}},
      {127, {0x02, 0x7F}},
      {200, {0x03, 0xC8}},
      {-1, {0x01, 0xFF}},
      {-128, {0x01, 0x80}},
      {-129, {0x04, 0x7F, 0xFF}},
      {-200, {0x04, 0x38, 0xFF}},
      {65536, {0x08, 0x00, 0x00, 0x01}},
      {0x8000, {0x06, 0x00, 0x80}},
      {0x7FFFFFFF, {0x0B, 0xFF, 0xFF, 0xFF, 0x7F}},
      {-0x7FFFFFFF - 1, {0x0A, 0x00, 0x00, 0x00, 0x80}},
  };
  for (const auto& c : ints) EXPECT_EQ(Written([&](auto& w) { w.WriteInteger(c.value); }), c.bytes) << c.value;

  EXPECT_EQ(Written([](auto& w) { w.WriteCardinal(1); }), (Bytes{0x02, 0x01}));
  EXPECT_EQ(Written([](auto& w) { w.WriteCardinal(0xFFFFFFFFu); }), (Bytes{0x0C, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Three bytes with the top bit set give tag 9, where 65536, also three bytes wide, gives tag 8.
  EXPECT_EQ(Written([](auto& w) { w.WriteCardinal(0x800000); }), (Bytes{0x09, 0x00, 0x00, 0x80}));
}

TEST(ICBinaryWriter, StringsCarryTheirLengthInAsFewBytesAsPossible) {
  EXPECT_EQ(Written([](auto& w) { w.WriteString(""); }), (Bytes{29}));
  EXPECT_EQ(Written([](auto& w) { w.WriteString("ab"); }), (Bytes{30, 2, 'a', 'b'}));
  const Bytes b256 = Written([](auto& w) { w.WriteString(AnsiString(256, 'x')); });
  ASSERT_EQ(b256.size(), 3u + 256u);
  EXPECT_EQ(Bytes(b256.begin(), b256.begin() + 3), (Bytes{31, 0x00, 0x01}));
  const Bytes big = Written([](auto& w) { w.WriteString(AnsiString(70000, 'y')); });
  // 70000 is 0x011170, so the length bytes after tag 32 are 70 11 01.
  EXPECT_EQ(Bytes(big.begin(), big.begin() + 4), (Bytes{32, 0x70, 0x11, 0x01}));
  EXPECT_EQ(big.size(), 4u + 70000u);
}

TEST(ICBinaryReaderWriter, RoundTripAcrossBufferBoundaries) {
  TMemoryStream stream;
  const AnsiString longText(5000, 'z');
  {
    // With 16 bytes of buffer, the long string has to be passed on in pieces, and the reader has
    // to refill in the middle of it.
    TICBinaryWriter writer(&stream, 16);
    for (Integer v : {0, -1, 200, -200, 65536, -70000, 0x7FFFFFFF}) writer.WriteInteger(v);
    writer.WriteCardinal(0xFFFFFFFFu);
    writer.WriteString(longText);
    writer.WriteString("");
    writer.FlushBuffer();
  }
  stream.SetPosition(0);
  TICBinaryReader reader(&stream, 16);
  for (Integer v : {0, -1, 200, -200, 65536, -70000, 0x7FFFFFFF}) EXPECT_EQ(reader.ReadInteger(), v);
  EXPECT_EQ(reader.ReadCardinal(), 0xFFFFFFFFu);
  EXPECT_EQ(reader.ReadString(), longText);
  EXPECT_EQ(reader.ReadString(), "");
}

// Passes only if read throws EReadError with exactly this text. A normal return is recorded as a
// failure, and another exception type escapes to the caller.
void ExpectReadError(const Bytes& bytes, const std::function<void(TICBinaryReader&)>& read, const char* text) {
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<Integer>(bytes.size()));
  stream.SetPosition(0);
  TICBinaryReader reader(&stream);
  try {
    read(reader);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), text);
  }
}

TEST(ICBinaryReader, RejectsTagsOutsideTheAcceptedSet) {
  // ReadInteger refuses tag 12 by its kind, not by its value: 0x04030201 would fit an Integer.
  const Bytes full4{12, 1, 2, 3, 4};
  ExpectReadError(full4, [](auto& r) { r.ReadInteger(); }, "Invalid Element Type");
  {
    TMemoryStream stream;
    stream.Write(full4.data(), 5);
    stream.SetPosition(0);
    TICBinaryReader reader(&stream);
    EXPECT_EQ(reader.ReadCardinal(), 0x04030201u);
  }
  ExpectReadError({1, 0xFF}, [](auto& r) { r.ReadCardinal(); }, "Invalid Element Type");
  ExpectReadError({29}, [](auto& r) { r.ReadInteger(); }, "Invalid Element Type");
  ExpectReadError({2, 5}, [](auto& r) { r.ReadString(); }, "Invalid Element Type");
  ExpectReadError({0}, [](auto& r) { r.ReadCardinal(); }, "Invalid Element Type");
}

TEST(ICBinaryReader, TagsThatReadAsEmptyStrings) {
  TMemoryStream stream;
  const Bytes bytes{34, 29, 3, 0xC8};
  stream.Write(bytes.data(), 4);
  stream.SetPosition(0);
  TICBinaryReader reader(&stream);
  EXPECT_EQ(reader.ReadString(), "");
  EXPECT_EQ(reader.ReadString(), "");
  EXPECT_EQ(reader.ReadInteger(), 200);  // tag 3 is accepted by ReadInteger
}

TEST(ICBinaryReader, EarlyEndAndDamagedLengthRaiseReadError) {
  ExpectReadError({}, [](auto& r) { r.ReadTag(); }, "Stream-Read-Fehler");
  // Tag 4 promises two bytes, but only one follows.
  ExpectReadError({4, 0x38}, [](auto& r) { r.ReadInteger(); }, "Stream-Read-Fehler");
  // A length of 4 GiB - 1 over a stream of three characters.
  ExpectReadError({33, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'}, [](auto& r) { r.ReadString(); },
                  "Stream-Read-Fehler");
}

TEST(ICBinaryReader, DestroyingPutsBackTheUnconsumedBytes) {
  TMemoryStream stream;
  const Bytes bytes{9, 9, 2, 1, 2, 2, 2, 3, 2, 4, 2, 5};
  stream.Write(bytes.data(), static_cast<Integer>(bytes.size()));
  stream.SetPosition(2);
  {
    TICBinaryReader reader(&stream);
    EXPECT_EQ(reader.ReadInteger(), 1);
    Byte tag = reader.ReadTag();
    EXPECT_EQ(tag, 2);
  }
  // The integer takes two bytes and the lone tag one, so the stream must stand at 5, however far
  // the reader had buffered ahead.
  EXPECT_EQ(stream.Position(), 2 + 3);
}

// A stream that accepts a limited number of bytes.
class FullStream : public TMemoryStream {
 public:
  explicit FullStream(Integer room) : room_(room) {}
  // Reports a short count instead of throwing: with room for 3, a write of 8 bytes stores 3 and
  // leaves no room. Raising the error is then up to the writer.
  Integer Write(const void* buffer, Integer count) override {
    const Integer n = std::min(count, room_);
    room_ -= n;
    return TMemoryStream::Write(buffer, n);
  }

 private:
  Integer room_;
};

TEST(ICBinaryWriter, FailedWritesRaiseWhenFlushedExplicitlyAndAreSwallowedOnDestruction) {
  FullStream stream(3);
  {
    TICBinaryWriter writer(&stream);
    // Tag, length byte and six characters make 8 bytes, against room for 3. They fit the writer's
    // buffer, so the error appears only at the flush.
    writer.WriteString("abcdef");
    EXPECT_THROW(writer.FlushBuffer(), EWriteError);
    writer.WriteInteger(1);
  }  // the destructor's flush fails silently
  FullStream tiny(0);
  TICBinaryWriter small(&tiny, 4);
  EXPECT_THROW(small.WriteString("abcdef"), EWriteError);  // the buffer fills up and flushes
}

}  // namespace
}  // namespace qz
