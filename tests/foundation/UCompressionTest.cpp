/*
 * Checks the stream compression functions against zlib called directly, so that an error made
 * alike in packing and unpacking cannot hide. Helpers make repeatable input, one kind that packs
 * well and one that does not, and deflate or inflate it through zlib alone. Contents rewinds a
 * stream and leaves it at its end, so the tests look at a stream's position before they read it
 * back. The last test uses a stream with limited room to force a failure in the middle of writing.
 */
#include "foundation/UCompression.h"

#include "platform/classes/Streams.h"
#include "tests/foundation/ScratchFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace qz {
namespace {

// The running number and the changing price keep the text from being one repeated line, while it
// still packs well. The result has exactly size bytes, so its last line may be cut; size 0 skips
// the loop and gives an empty text.
std::string OrderLines(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i)
    text += "POS=" + std::to_string(i) + ";ART=Fliese 30x30 grau;MENGE=12,5;PREIS=" + std::to_string(19 + i % 7) +
            ",90\r\n";
  text.resize(size);
  return text;
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated. Noise like this
// does not shrink when deflated.
std::string RandomBytes(std::size_t size) {
  std::mt19937 random(42);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

// Deflates with zlib itself, in the framing of windowBits (15 zlib, 31 gzip, -15 raw).
std::string ZlibDeflate(const std::string& data, int windowBits) {
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // The bound is asked for after deflateInit2 because it depends on the settings made there. With
  // room for the whole result, one deflate call with Z_FINISH must end the stream.
  std::string out(deflateBound(&zs, data.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string ZlibInflate(const std::string& data) {
  std::string out(16 << 20, '\0');
  // Goes in as the room available, 16 MiB, and comes back as the number of bytes written. Longer
  // data would make uncompress fail.
  uLongf length = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                       reinterpret_cast<const Bytef*>(data.data()), data.size()),
            Z_OK);
  out.resize(length);
  return out;
}

std::string Contents(TStream& stream) {
  std::string data(static_cast<std::size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  if (!data.empty()) stream.ReadBuffer(data.data(), static_cast<Integer>(data.size()));
  return data;
}

TEST(Compression, InflatesZlibGzipAndRawData) {
  const std::string text = OrderLines(200000);
  for (int bits : {15, 31, -15}) {
    TStringStream source(ZlibDeflate(text, bits));
    TMemoryStream target;
    EXPECT_TRUE(DecompressOrCopyStream(source, target)) << bits;
    EXPECT_EQ(target.Position(), 0);
    EXPECT_TRUE(Contents(target) == text) << bits;
  }
}

TEST(Compression, InflatesBetweenFileStreamsInChunks) {
  ScratchFolder folder;
  const std::string text = OrderLines(300000);
  ScratchFolder::Write(folder / "in.z", ZlibDeflate(text, 31) + "TRAILING");
  TFileStream source(folder / "in.z", fmOpenRead);
  TFileStream target(folder / "out.txt", fmCreate);
  EXPECT_TRUE(DecompressOrCopyStream(source, target));
  EXPECT_TRUE(Contents(target) == text);
  // The source stands after the deflate data: the gzip trailer (8 bytes) and the extra text remain.
  EXPECT_EQ(source.Position(), source.Size() - 8 - 8);
}

TEST(Compression, DataThatDoNotInflatePassUnchanged) {
  const std::string text = "POS=1;ART=Fliese;PREIS=19,90\r\n";
  TStringStream source(text);
  TMemoryStream memoryTarget;
  // These 21 old bytes must go: text appended to them would give 51 bytes instead of 30.
  memoryTarget.WriteBuffer("old content that goes", 21);
  EXPECT_FALSE(DecompressOrCopyStream(source, memoryTarget));
  EXPECT_EQ(memoryTarget.Position(), 0);
  EXPECT_TRUE(Contents(memoryTarget) == text);

  ScratchFolder folder;
  TFileStream fileTarget(folder / "copy.txt", fmCreate);
  EXPECT_FALSE(DecompressOrCopyStream(source, fileTarget));
  EXPECT_TRUE(Contents(fileTarget) == text);

  TStringStream empty("");
  TMemoryStream emptyTarget;
  EXPECT_FALSE(DecompressOrCopyStream(empty, emptyTarget));
  EXPECT_EQ(emptyTarget.Size(), 0);
}

TEST(Compression, TruncatedDataPassUnchangedWithoutPartialOutput) {
  std::string packed = ZlibDeflate(OrderLines(100000), 15);
  // The first half is still valid deflate data, so some text can come out before the end turns out
  // to be missing. None of it may stay in the target, which must hold the packed bytes alone.
  packed.resize(packed.size() / 2);
  TStringStream source(packed);
  ScratchFolder folder;
  TFileStream target(folder / "out", fmCreate);
  EXPECT_FALSE(DecompressOrCopyStream(source, target));
  EXPECT_TRUE(Contents(target) == packed);
}

TEST(Compression, DamagedChecksumStillInflates) {
  const std::string text = OrderLines(5000);
  std::string packed = ZlibDeflate(text, 15);
  // The last byte belongs to the four-byte Adler-32 checksum behind the deflate data, and an XOR
  // with a nonzero value always changes it. The source is expected to stop in front of those 4
  // bytes.
  packed.back() ^= 0x5A;
  TStringStream source(packed);
  TMemoryStream target;
  EXPECT_TRUE(DecompressOrCopyStream(source, target));
  EXPECT_TRUE(Contents(target) == text);
  EXPECT_EQ(source.Position(), source.Size() - 4);
}

TEST(Compression, CompressWritesZlibLevelOne) {
  for (const std::string& data : {std::string(), OrderLines(1 << 20), RandomBytes(300000)}) {
    TStringStream source(data);
    source.SetPosition(source.Size());  // the whole source is taken, whatever its position
    TMemoryStream target;
    CompressStream(source, target);
    EXPECT_EQ(target.Position(), 0);
    const std::string packed = Contents(target);
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(static_cast<Byte>(packed[0]), 0x78);
    EXPECT_EQ(static_cast<Byte>(packed[1]), 0x01);  // fastest level
    EXPECT_TRUE(ZlibInflate(packed) == data);

    TMemoryStream back;
    // Contents left target at its end, so this also shows that unpacking takes its source from the
    // start.
    EXPECT_TRUE(DecompressOrCopyStream(target, back));
    EXPECT_TRUE(Contents(back) == data);
  }
}

TEST(Compression, CompressAppendsAtTheTargetPositionThroughBuffers) {
  ScratchFolder folder;
  const std::string text = OrderLines(400000);
  TStringStream source(text);
  TFileStream target(folder / "packed", fmCreate);
  // Compression begins where the target stands and keeps what lies before it, whereas
  // decompression replaces the target's content.
  target.WriteBuffer("HDR", 3);
  CompressStream(source, target);
  const std::string all = Contents(target);
  EXPECT_EQ(all.substr(0, 3), "HDR");
  EXPECT_TRUE(ZlibInflate(all.substr(3)) == text);
}

TEST(Compression, FramingsAndLevelsRoundTrip) {
  const std::string text = OrderLines(70000);
  for (TZStreamType framing : {zsZLib, zsGZip, zsRaw}) {
    for (TZCompressionLevel level : {zcNone, zcFastest, zcDefault, zcMax}) {
      TStringStream source(text);
      TMemoryStream packed;
      CompressStreamEx(source, packed, level, framing);
      EXPECT_EQ(source.Position(), source.Size());
      packed.SetPosition(0);
      TMemoryStream back;
      EXPECT_TRUE(DecompressOrCopyStream(packed, back)) << framing << level;
      EXPECT_TRUE(Contents(back) == text);
    }
  }
}

// A stream that refuses to write past a limit.
class TFullDisk : public TStream {
 public:
  explicit TFullDisk(std::size_t limit) : limit_(limit) {}
  Integer Read(void*, Integer) override { return 0; }
  Integer Write(const void* buffer, Integer count) override {
    // A full disk shows as a short count, not as an exception: with limit 100000, position 99990
    // and count 64, n is 10. The inner min keeps the unsigned subtraction from wrapping once the
    // position is past the limit; n is then 0.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), limit_ - std::min(limit_, position_));
    if (data_.size() < position_ + n) data_.resize(position_ + n);
    data_.replace(position_, n, static_cast<const char*>(buffer), n);
    position_ += n;
    return static_cast<Integer>(n);
  }
  Int64 Seek(Int64 offset, TSeekOrigin origin) override {
    Int64 base = origin == soBeginning ? 0 : origin == soCurrent ? static_cast<Int64>(position_) : Size();
    position_ = static_cast<std::size_t>(base + offset);
    return static_cast<Int64>(position_);
  }
  Int64 Size() override { return static_cast<Int64>(data_.size()); }
  void SetSize(Int64 size) override { data_.resize(static_cast<std::size_t>(size)); }

 private:
  std::size_t limit_;
  std::size_t position_ = 0;
  std::string data_;
};

TEST(Compression, FailedCompressionRaisesAndLeavesNothingHalfWritten) {
  // Noise is needed here: 200000 bytes of it cannot fit into 100000, while order lines would pack
  // small enough to succeed.
  TStringStream source(RandomBytes(200000));
  TFullDisk target(100000);
  target.WriteBuffer("KEEP", 4);
  EXPECT_THROW(CompressStream(source, target), Exception);
  EXPECT_EQ(target.Size(), 4);
  EXPECT_EQ(target.Position(), 0);
}

}  // namespace
}  // namespace qz
