/*
 * Exercises a stream over a named shared memory area, with the test playing the host that owns the
 * area. CreateArea makes the area and area_ holds it open, then streams attach to it by name and
 * size. The size is fixed from then on: reads stop at the end, while writes beyond it and real
 * size changes raise. ExpectError compares the exact error texts.
 */
#include "HostLinkTestSupport.h"

#include "module/exchange/MemoryMappedFiles.h"
#include "platform/os/FileMapping.h"

namespace qz {
namespace {

constexpr Integer AreaSize = 1000000;

// The host's side: creates and holds a named area of the given size.
class MappedStreamTest : public test::RuntimeFolderTest {
 protected:
  void SetUp() override {
    RuntimeFolderTest::SetUp();
    // The process id keeps test processes that run at the same time from opening each other's
    // area.
    name_ = "QzExchange" + std::to_string(getpid());
  }
  void TearDown() override {
    // The handle is closed while the runtime folder still exists; the base class removes that
    // folder next.
    if (area_) CloseHandle(area_);
    RuntimeFolderTest::TearDown();
  }
  void CreateArea(DWORD size) {
    // INVALID_HANDLE_VALUE asks for an area with no file of the caller behind it. One handle is
    // kept, so a test calls this once.
    area_ = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name_.c_str());
    ASSERT_NE(area_, nullptr);
  }
  static void ExpectError(const std::function<void()>& action, const AnsiString& message) {
    try {
      action();
      ADD_FAILURE() << "no exception, expected " << message;
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  AnsiString name_;
  HANDLE area_ = nullptr;
};

TEST_F(MappedStreamTest, ReadsTheWholeAreaThenNothing) {
  CreateArea(AreaSize);
  {
    TMemoryMappedFileStream host(name_, AreaSize, fmOpenReadWrite);
    host.WriteBuffer("CSV", 3);
    host.Seek(Int64{AreaSize - 1}, soBeginning);
    host.WriteBuffer("!", 1);
  }
  // The host stream is gone by now, but area_ still holds the area, so its bytes are there for a
  // second stream.
  TMemoryMappedFileStream stream(name_, AreaSize, fmOpenReadWrite);
  std::vector<char> data(AreaSize + 10);
  EXPECT_EQ(stream.Read(data.data(), AreaSize + 10), AreaSize);
  EXPECT_EQ(std::string(data.data(), 3), "CSV");
  EXPECT_EQ(data[AreaSize - 1], '!');
  EXPECT_EQ(stream.Read(data.data(), 10), 0);
  // Seek accepts a position before the start and returns it as it is; it is the read from there
  // that yields nothing.
  EXPECT_EQ(stream.Seek(Int64{-5}, soBeginning), -5);
  EXPECT_EQ(stream.Read(data.data(), 10), 0);
  EXPECT_EQ(stream.Seek(Int64{-2}, soEnd), AreaSize - 2);
  EXPECT_EQ(stream.Read(data.data(), 10), 2);
}

TEST_F(MappedStreamTest, WritingPastTheEndClosesTheStreamAndRaises) {
  CreateArea(AreaSize);
  TMemoryMappedFileStream stream(name_, AreaSize, fmOpenReadWrite);
  // Ten bytes from 999995 would end at 1000005, five past the area. The stream then gives up its
  // view, so later reads return 0 and another Close does no harm.
  stream.Seek(Int64{999995}, soBeginning);
  ExpectError([&] { stream.Write("0123456789", 10); }, "Cannot change size of an open mapping object " + name_);
  EXPECT_EQ(stream.Memory(), nullptr);
  char c;
  stream.Seek(Int64{0}, soBeginning);
  EXPECT_EQ(stream.Read(&c, 1), 0);
  EXPECT_NO_THROW(stream.Close());
}

TEST_F(MappedStreamTest, SizeCanOnlyBeKeptOrEmptied) {
  CreateArea(AreaSize);
  TMemoryMappedFileStream stream(name_, AreaSize, fmOpenReadWrite);
  stream.SetSize(AreaSize);
  EXPECT_EQ(stream.Size(), AreaSize);
  stream.SetSize(0);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_NE(stream.Memory(), nullptr);
  // Emptying keeps the view mapped but is final: even 10 bytes, which the area could hold, are
  // refused afterwards.
  ExpectError([&] { stream.SetSize(10); }, "Cannot change size of an open mapping object " + name_);
}

TEST_F(MappedStreamTest, OpeningFailsForMissingShortOrCreatedAreas) {
  ExpectError([&] { TMemoryMappedFileStream(name_, AreaSize, fmOpenReadWrite); },
              "Error opening file mapping object " + name_ + "\r\nCode 2");
  // The area now exists, so opening it succeeds and the failure moves on to mapping 1000000 bytes
  // of an area of 4096.
  CreateArea(4096);
  ExpectError([&] { TMemoryMappedFileStream(name_, AreaSize, fmOpenReadWrite); },
              "Error mapping file " + name_ + "\r\nCode 5");
  // This mode raises EFCreateError, which ExpectError does not catch, hence the separate try. Name
  // and size are valid here, so the mode alone is at fault.
  try {
    TMemoryMappedFileStream(name_, 4096, 65535);
    ADD_FAILURE();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Use \"Create\" constructor with fmCreate mode");
  }
}

TEST_F(MappedStreamTest, AReadOnlyStreamReadsButDoesNotWrite) {
  CreateArea(4096);
  TMemoryMappedFileStream stream(name_, 4096, fmOpenRead);
  // A new area is filled with zeros, so c turning from 'x' to 0 shows that the read really
  // delivered a byte and that the refused write left no trace.
  char c = 'x';
  EXPECT_EQ(stream.Write(&c, 1), 0);
  EXPECT_EQ(stream.Read(&c, 1), 1);
  EXPECT_EQ(c, 0);
}

}  // namespace
}  // namespace qz
