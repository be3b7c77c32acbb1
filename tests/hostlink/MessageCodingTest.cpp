/*
 * Pins down the byte form of internal messages and of the variants inside them. Values go through
 * WriteValue and ReadValue, whole messages through EncodeInternalMessage and
 * DecodeInternalMessage, and the results are compared with bytes built by ByteWriter or with the
 * value that went in. The two levels fail differently: the value functions raise, while the
 * message functions swallow the error, leaving a cut-off body or returning a failure message. The
 * later tests feed damaged bodies to the decoder, and the last one checks how the stream used for
 * writing grows.
 */
#include "HostLinkTestSupport.h"

#include "module/hostlink/UInternalMessage.h"
#include "platform/rtl/Cp1252.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace qz {
namespace {

using test::ByteWriter;
using test::Bytes;

// Takes the stream from its start to its size, wherever its position stands.
Bytes BytesOf(TMemoryStream& stream) {
  const auto* p = static_cast<const Byte*>(stream.Memory());
  return Bytes(p, p + stream.Size());
}

Bytes EncodeValue(const Variant& v) {
  TMemoryStream stream;
  try {
    // An exception is dropped and the bytes written up to it are returned, so a value that cannot
    // be encoded shows up as a shorter result.
    WriteValue(&stream, v);
  } catch (const Exception&) {
  }
  return BytesOf(stream);
}

TInternalMessage Decode(const Bytes& body) {
  TMemoryStream stream;
  if (!body.empty()) stream.WriteBuffer(body.data(), static_cast<Integer>(body.size()));
  // Writing leaves the position at the end; without the rewind the decoder would find nothing to
  // read.
  stream.SetPosition(0);
  return DecodeInternalMessage(&stream);
}

// The message id, the full count of 21 elements and the text in element 19 must all agree. Element
// 20 carries the reason and is left to the caller to check.
bool IsDecodeFailure(const TInternalMessage& m) {
  return m.MsgId == MsgIdDecodeError && m.Payload.size() == 21 && VarToStr(m.Payload[19]) == "Fehler(V2S)";
}

TEST(MessageCoding, EmptyCommandMessageEncodesAsTheDocumentedBytes) {
  TInternalMessage m = NewInternalMessage(TIdentity());
  m.MsgId = 5000;
  TMemoryStream stream;
  EncodeInternalMessage(m, &stream);

  ByteWriter expected;
  // A body starts with one dimension and the bounds 0 and 27, which makes 28 elements: seven fixed
  // fields at 0 to 6 and 21 payload elements at 7 to 27. The first five are written here and the
  // loop adds the 23 empty texts that remain.
  expected.Int(1).Int(0).Int(27).Value(3, "5000").Value(256, ";;;").Value(256, "").Value(256, "").Value(3, "0");
  for (int i = 5; i <= 27; ++i) expected.Value(256, "");
  EXPECT_EQ(BytesOf(stream), expected.bytes);
}

TEST(MessageCoding, ScalarsAndByteArraysHaveTheirFixedForms) {
  EXPECT_EQ(EncodeValue(Null()), ByteWriter().Int(1).bytes);
  EXPECT_EQ(EncodeValue(Variant()), ByteWriter().Int(0).bytes);
  EXPECT_EQ(EncodeValue(AnsiString()), ByteWriter().Int(256).Int(0).bytes);
  // An integer travels as its decimal text behind the type number, with the length of that text in
  // between.
  EXPECT_EQ(EncodeValue(Variant(-7)), ByteWriter().Value(3, "-7").bytes);

  Variant bytes = VarArrayCreate({0, 2}, varByte);
  for (int i = 0; i < 3; ++i) bytes.PutElement(i, Variant(static_cast<unsigned char>(0xA0 + i)));
  // A byte array has its type, one dimension, the lower and upper bound and then the bare bytes,
  // with no type or length for each element.
  EXPECT_EQ(EncodeValue(bytes), ByteWriter().Int(0x2011).Int(1).Int(0).Int(2).Raw("\xA0\xA1\xA2").bytes);
}

TEST(MessageCoding, ValuesSurviveTheRoundTrip) {
  // The lower bound of -1 shows that bounds are carried over and not reset to 0.
  Variant bytes = VarArrayCreate({-1, 1}, varByte);
  bytes.PutElement(0, Variant(static_cast<unsigned char>(0)));
  const std::vector<Variant> values{Variant(123456), Variant("Grüße;<>"_a), Variant(1.0 / 3.0), Variant(true),
                                    Variant(u"wide"), Variant::FromDateTime(45000.5), Null(), bytes};
  for (const Variant& v : values) {
    SCOPED_TRACE(VarTypeAsText(v.VarType()));
    TMemoryStream stream;
    WriteValue(&stream, v);
    stream.SetPosition(0);
    Variant back = ReadValue(&stream);
    // The reader must stop exactly where the writer did, or the next value in a message would be
    // read from the wrong place.
    EXPECT_EQ(stream.Position(), stream.Size());
    if (v.IsArray()) {
      // Arrays are compared by encoded size and lower bound only; their contents are not compared
      // here.
      EXPECT_EQ(EncodeValue(back).size(), EncodeValue(v).size());
      EXPECT_EQ(VarArrayLowBound(back, 1), VarArrayLowBound(v, 1));
    } else if (v.VarType() == varDouble) {
      EXPECT_NEAR(back.AsDouble(), v.AsDouble(), 1e-14);
    } else {
      EXPECT_TRUE(back == v) << VarToStr(back);
    }
  }
}

// A stream that is no memory stream: reads go through Read one call at a time.
class TPlainStream : public TStream {
 public:
  explicit TPlainStream(Bytes bytes) : bytes_(std::move(bytes)) {}
  Integer Read(void* buffer, Integer count) override {
    // At the end of the bytes a read returns fewer than asked for, down to 0, which is how a
    // reader notices a truncated value.
    Integer n = std::min<Integer>(count, static_cast<Integer>(bytes_.size() - position_));
    std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(n));
    position_ += static_cast<std::size_t>(n);
    return n;
  }
  Integer Write(const void*, Integer) override { return 0; }
  Int64 Seek(Int64 offset, TSeekOrigin origin) override {
    Int64 base = origin == soBeginning ? 0 : origin == soCurrent ? static_cast<Int64>(position_) : Size();
    position_ = static_cast<std::size_t>(base + offset);
    return static_cast<Int64>(position_);
  }
  Int64 Size() override { return static_cast<Int64>(bytes_.size()); }

 private:
  Bytes bytes_;
  std::size_t position_ = 0;
};

// Memory streams are read in place: a value read from the middle of one, or from any other stream, is the
// same and leaves the stream right behind it; integer texts of every form convert as the general
// conversion converts them.
TEST(MessageCoding, ValuesReadTheSameFromEveryStream) {
  for (const char* text : {"5000", "-2147483648", "2147483647", "007", "-0", "+5", " 12", "12a", "", "99999999999"}) {
    SCOPED_TRACE(text);
    const Bytes value = ByteWriter().Value(3, text).bytes;
    // Four bytes in front and one behind enclose the value, so a read that ignores the position or
    // runs too far ends somewhere other than at the '!'.
    Bytes framed = ByteWriter().Raw("head").bytes;
    framed.insert(framed.end(), value.begin(), value.end());
    framed.push_back('!');
    TMemoryStream memory;
    memory.WriteBuffer(framed.data(), static_cast<Integer>(framed.size()));
    memory.SetPosition(4);
    TPlainStream plain(value);
    Variant expected;
    try {
      // The general conversion decides what each text should give. If it raises, both streams must
      // raise too, so no list of good and bad texts has to be kept.
      expected = VarAsType(Variant(AnsiString(text)), varInteger);
    } catch (const Exception&) {
      EXPECT_THROW(ReadValue(&memory), Exception);
      EXPECT_THROW(ReadValue(&plain), Exception);
      continue;
    }
    EXPECT_TRUE(ReadValue(&memory) == expected);
    EXPECT_EQ(memory.Position(), memory.Size() - 1);
    EXPECT_TRUE(ReadValue(&plain) == expected);
    EXPECT_EQ(plain.Position(), plain.Size());
  }
}

TEST(MessageCoding, NestedArraysSurviveTheRoundTrip) {
  // Checks the move by itself first, so a Variant that loses its array is not mistaken for a
  // coding error in the nested value below.
  Variant probe = VarArrayOf({Variant(1)});
  Variant moved(std::move(probe));
  ASSERT_TRUE(moved.IsArray()) << "a moved Variant lost its array";
  Variant nested = VarArrayOf({Variant(1), Variant("zwei"), VarArrayOf({Variant(2.5), Null()})});
  TMemoryStream stream;
  WriteValue(&stream, nested);
  stream.SetPosition(0);
  Variant back = ReadValue(&stream);
  // Comparing the encoded bytes covers types, bounds and contents at each depth in one step.
  EXPECT_EQ(EncodeValue(back), EncodeValue(nested));
}

TEST(MessageCoding, TwoDimensionalArraysAreRefusedAndLeaveATruncatedBody) {
  Variant grid = VarArrayCreate({0, 1, 0, 1}, varVariant);
  TMemoryStream stream;
  try {
    WriteValue(&stream, grid);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "WriteVariantArray writes arrays of one dimension only.");
  }
  // The type number is written before the dimensions are checked, so its four bytes stay in the
  // stream after the exception.
  EXPECT_EQ(BytesOf(stream), ByteWriter().Int(0x200C).bytes);

  TInternalMessage m = NewInternalMessage(TIdentity());
  m.Payload = std::vector<Variant>{AnsiString(), grid};
  TMemoryStream body;
  EncodeInternalMessage(m, &body);  // does not raise
  Bytes written = BytesOf(body);
  ASSERT_GE(written.size(), 4u);
  // Encoding stops at the grid, so the body ends with the grid's type number and promises more
  // elements than it holds. That is what makes the receiver see a failure.
  EXPECT_EQ(Bytes(written.end() - 4, written.end()), ByteWriter().Int(0x200C).bytes);
  EXPECT_TRUE(IsDecodeFailure(Decode(written)));
}

TEST(MessageCoding, UnreadableBodiesDecodeAsTheFailureMessage) {
  // A body has no type number of its own; its first integer is the dimension count, here 2.
  TInternalMessage twoDims = Decode(ByteWriter().Int(2).Int(0).Int(0).bytes);
  EXPECT_TRUE(IsDecodeFailure(twoDims));
  EXPECT_EQ(VarToStr(twoDims.Payload[20]), "ReadVariantArray only supports one dimension.");
  EXPECT_EQ(twoDims.Number, 0);
}

TEST(MessageCoding, IdentityPartsKeepTheirSemicolonsAndPartFourStaysBehind) {
  // An empty identity travels as ";;;", which is room for four parts. Part4 is the one not sent,
  // so "lost" comes back empty, while semicolons inside the other parts must not be taken for
  // separators.
  TIdentity id{"a;b", "", "c", "lost", "d;;e"};
  TInternalMessage m = NewInternalMessage(id);
  m.MsgId = 42;
  m.Text2 = "zwei";
  m.Number = -3;
  TMemoryStream stream;
  EncodeInternalMessage(m, &stream);
  TInternalMessage back = Decode(BytesOf(stream));
  EXPECT_EQ(back.MsgId, 42);
  EXPECT_EQ(back.Identity.Part1, "a;b");
  EXPECT_EQ(back.Identity.Part3, "c");
  EXPECT_EQ(back.Identity.Part4, "");
  EXPECT_EQ(back.Identity.Part5, "d;;e");
  EXPECT_EQ(back.Text2, "zwei");
  EXPECT_EQ(back.Number, -3);
  EXPECT_EQ(back.Payload.size(), 21u);
}

TEST(MessageCoding, ShortArraysFillTheMessageAsFarAsTheyGo) {
  // The upper bound 2 gives three elements: message id, identity and first text. The rest keeps
  // its defaults, and the empty element 19 tells this from a decode failure.
  TInternalMessage m = Decode(ByteWriter().Int(1).Int(0).Int(2).Value(3, "77").Value(256, "x;y").Value(256, "t").bytes);
  EXPECT_EQ(m.MsgId, 77);
  EXPECT_EQ(m.Identity.Part2, "y");
  EXPECT_EQ(m.Text1, "t");
  EXPECT_EQ(m.Payload.size(), 21u);
  EXPECT_EQ(VarToStr(m.Payload[19]), "");
}

// Lengths and bounds that promise more than the body holds, and arbitrary bytes, fail cleanly.
TEST(MessageCoding, TruncatedHugeAndGarbageBodiesNeverReadPastTheBuffer) {
  // In order: a huge upper bound, a count of 4294967295 that overflows 32 bits, an upper bound
  // below the lower, a text longer than the body, a negative text length, a byte array longer than
  // the body, and an unknown type.
  const Bytes huge[] = {
      ByteWriter().Int(1).Int(0).Int(0x7FFFFFFF).bytes,
      ByteWriter().Int(1).Int(-0x7FFFFFFF).Int(0x7FFFFFFF).bytes,
      ByteWriter().Int(1).Int(5).Int(2).bytes,
      ByteWriter().Int(1).Int(0).Int(0).Int(256).Int(0x7FFFFFF0).Raw("abc").bytes,
      ByteWriter().Int(1).Int(0).Int(0).Int(256).Int(-4).bytes,
      ByteWriter().Int(1).Int(0).Int(0).Int(0x2011).Int(1).Int(0).Int(0x7FFFFFFE).Raw("ab").bytes,
      ByteWriter().Int(1).Int(0).Int(0).Int(0x12345).Text("1").bytes,
  };
  for (const Bytes& body : huge) EXPECT_TRUE(IsDecodeFailure(Decode(body)));

  ByteWriter nested;
  nested.Int(1).Int(0).Int(0);
  // Each round opens an array whose single element is the next array, 5000 deep. Decoding must
  // return a failure message instead of using up the stack.
  for (int i = 0; i < 5000; ++i) nested.Int(0x200C).Int(1).Int(0).Int(0);
  EXPECT_TRUE(IsDecodeFailure(Decode(nested.bytes)));

  TInternalMessage m = NewInternalMessage(TIdentity());
  m.Payload[3] = "6068<>0<>0<>0<><>C:\\X\\<>1";
  TMemoryStream stream;
  EncodeInternalMessage(m, &stream);
  Bytes valid = BytesOf(stream);
  // Every proper prefix, from no bytes to all but the last, has to fail; the full length is left
  // out because it is valid.
  for (std::size_t n = 0; n < valid.size(); ++n) {
    TInternalMessage part = Decode(Bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n)));
    ASSERT_TRUE(IsDecodeFailure(part)) << n;
  }
  // A fixed seed repeats the same bytes on each run. The results are not checked, since changed
  // bytes may still form a valid message; Decode only has to return.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    Bytes noise = valid;
    for (int k = 0; k < 4; ++k) noise[random() % noise.size()] = static_cast<Byte>(random());
    Decode(noise);
    Bytes junk(random() % 64);
    // About three bytes in four are 0, 1 or 2, which makes small counts and types likely, so more
    // of the junk gets past the first checks.
    for (Byte& b : junk) b = static_cast<Byte>(random() % 4 == 0 ? random() : random() % 3);
    Decode(junk);
  }
}

TEST(MessageCoding, FastStreamGrowsByHalfItsCapacityOrOneMebibyte) {
  struct Case {
    Int64 capacity;
    Int64 expected;  // the 10 bytes beyond plus the growth, rounded to the memory stream's 8 KiB steps
  };
  // 16384 + 10 + 8192 is 24586, rounded up to four steps or 32768. 2097152 + 10 + 1048576 is
  // 3145738, rounded up to 385 steps or 3153920; there half the capacity and one mebibyte are the
  // same.
  for (Case c : {Case{16384, 32768}, Case{2097152, 3153920}}) {
    TFastMemoryStream stream;
    stream.SetCapacity(c.capacity);
    ASSERT_EQ(stream.Capacity(), c.capacity);
    stream.SetPosition(c.capacity);
    stream.WriteBuffer("0123456789", 10);
    EXPECT_EQ(stream.Capacity(), c.expected) << c.capacity;
  }
}

}  // namespace
}  // namespace qz
