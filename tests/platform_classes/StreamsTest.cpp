/*
 * Covers the stream classes: capacity growth in memory, exact and short reads, copying, and files
 * with their share modes. Memory tests observe growth through Capacity or by overriding Realloc.
 * File tests work in a fresh directory for each test, and check that opening a file respects the
 * handles already held, in the same process and in another.
 */
#include "platform/classes/Streams.h"

#include "platform/rtl/LastError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qz {
namespace {

// Gives each test a directory of its own and removes it with its contents afterwards, even if the
// test failed.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qz-classes-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST(MemoryStreams, GrowInEightKibStepsAndKeepData) {
  TMemoryStream s;
  EXPECT_EQ(s.Capacity(), 0);
  s.WriteBuffer("abc", 3);
  EXPECT_EQ(s.Capacity(), 8192);
  std::string block(8190, 'x');
  s.WriteBuffer(block.data(), static_cast<Integer>(block.size()));
  EXPECT_EQ(s.Size(), 8193);
  // 3 + 8190 = 8193 is one byte more than 8192 holds, so the capacity goes to 16384.
  EXPECT_EQ(s.Capacity(), 16384);
  EXPECT_EQ(std::string(static_cast<char*>(s.Memory()), 3), "abc");
  s.SetSize(10);  // rounded: the request differs from the old size
  EXPECT_EQ(s.Capacity(), 8192);
  // The position was 8193 and is pulled back to the new end.
  EXPECT_EQ(s.Position(), 10);
  s.SetSize(10);  // the size itself is kept exactly
  EXPECT_EQ(s.Capacity(), 10);
  s.Seek(-2, soFromEnd);
  char two[2];
  // The seek went to 8, so 2 bytes remain. Read returns what it got and does not raise, and at the
  // end it returns 0.
  EXPECT_EQ(s.Read(two, 5), 2);
  EXPECT_EQ(s.Read(two, 1), 0);
  s.SetPosition(20);  // writing beyond the end fills the gap
  s.WriteBuffer("z", 1);
  EXPECT_EQ(s.Size(), 21);
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Memory(), nullptr);
}

// A descendant's growth policy: the requested capacity plus half the current one.
class TGrowingStream : public TMemoryStream {
 public:
  std::vector<Int64> Requests;

 protected:
  // The capacity is passed by reference: the override raises the request, the base rounds it
  // further, and the caller sees the result. Requests records the value before that rounding.
  void* Realloc(Int64& newCapacity) override {
    if (newCapacity > Capacity()) newCapacity += Capacity() / 2;
    Requests.push_back(newCapacity);
    return TMemoryStream::Realloc(newCapacity);
  }
};

TEST(MemoryStreams, ReallocOverrideDecidesTheCapacity) {
  TGrowingStream s;
  s.SetCapacity(20000);
  // The old capacity is 0, so nothing is added; 20000 is rounded up to 3 * 8192 = 24576.
  EXPECT_EQ(s.Capacity(), 24576);
  std::string block(30000, 'y');
  s.WriteBuffer(block.data(), static_cast<Integer>(block.size()));
  EXPECT_EQ(s.Requests.back(), 42288);  // 30000 + 24576 / 2, then rounded up by the base
  // 42288 needs six blocks of 8192, which is 49152.
  EXPECT_EQ(s.Capacity(), 49152);
}

// Written in small pieces, the stream grows by half again each time: 4 MB take about 16 enlargements (8 KiB
// times 1.5 to the 16th), not the 489 of steps of 8 KiB.
TEST(MemoryStreams, GrowGeometricallyWhenWrittenInPieces) {
  struct TCounting : TMemoryStream {
    int Grown = 0;
    void* Realloc(Int64& newCapacity) override {
      if (newCapacity > Capacity()) ++Grown;
      return TMemoryStream::Realloc(newCapacity);
    }
  } s;
  const std::string piece(100, 'z');
  for (int i = 0; i < 40000; ++i) s.WriteBuffer(piece.data(), static_cast<Integer>(piece.size()));
  EXPECT_EQ(s.Size(), 4000000);
  EXPECT_LE(s.Grown, 20);
  // The last of the 40000 pieces starts at 39999 * 100 = 3999900. Its contents show that the data
  // survived the enlargements.
  EXPECT_EQ(std::string(static_cast<char*>(s.Memory()) + 3999900, 100), piece);
}

TEST(Streams, ReadBufferShortReadAndCopyFrom) {
  TStringStream src("hello world");
  char buf[32];
  src.SetPosition(6);
  try {
    // From position 6 only 5 of the 11 bytes remain. ReadBuffer demands the full count and raises,
    // where Read would return less.
    src.ReadBuffer(buf, 10);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream-Read-Fehler");
  }
  TMemoryStream dst;
  EXPECT_EQ(dst.CopyFrom(&src, 0), 11);  // 0: the whole stream from its start
  src.SetPosition(6);
  EXPECT_EQ(dst.CopyFrom(&src, 5), 5);
  EXPECT_EQ(std::string(static_cast<char*>(dst.Memory()), 16), "hello worldworld");
  // The copy before this one left the source at its end, so even one byte more is too many.
  EXPECT_THROW(dst.CopyFrom(&src, 1), EReadError);
  TStringStream text;
  text.WriteString("abc");
  text.SetPosition(1);
  EXPECT_EQ(text.ReadString(5), "bc");
  EXPECT_EQ(text.DataString(), "abc");
}

TEST_F(TempDir, FileStreamCreatesOpensAndReportsErrors) {
  std::string name = Path("data.bin");
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer("0123456789", 10);
    // Cuts the file to 0123, so the AB appended in the next block makes 6 bytes.
    f.SetSize(4);
    EXPECT_EQ(f.Size(), 4);
  }
  {
    TFileStream f(name, fmOpenReadWrite);
    f.Seek(0, soFromEnd);
    f.WriteBuffer("AB", 2);
    EXPECT_EQ(f.Size(), 6);
  }
  {
    TFileStream f(name, fmOpenRead);
    char buf[6];
    f.ReadBuffer(buf, 6);
    EXPECT_EQ(std::string(buf, 6), "0123AB");
    EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
  }
  try {
    TFileStream f(Path("missing.bin"), fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    // rfind with position 0 tests for a prefix only; the text after it is left open.
    EXPECT_EQ(e.Message().rfind("Datei " + Path("missing.bin") + " kann nicht ge\xF6" "ffnet werden. ", 0), 0u);
  }
  EXPECT_THROW(TFileStream(Path("no/such/dir.bin"), fmCreate), EFCreateError);
}

TEST_F(TempDir, ShareModesBetweenHandles) {
  std::string name = Path("shared.bin");
  // Creates the file and closes it at once, so that no handle from the setup affects the cases.
  FileClose(FileCreate(name, fmShareDenyNone));
  struct Case {
    Cardinal first, second;
    bool secondOpens;
  };
  // The second open succeeds only if each side's access is allowed by the other's share mode. In
  // the third row the first handle denies writing and the second wants to write, so it fails. In
  // the sixth the first denies reading but the second only writes, so it opens. fmShareCompat
  // shuts out the second reader here.
  std::vector<Case> cases = {
      {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareDenyNone, false},
      {fmOpenReadWrite | fmShareDenyNone, fmOpenRead | fmShareDenyWrite, false},  // the second denies a writer
      {fmOpenReadWrite | fmShareDenyNone, fmOpenWrite | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyRead, fmOpenWrite | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyRead, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead | fmShareCompat, fmOpenRead | fmShareDenyNone, false},
  };
  for (auto& c : cases) {
    Integer h1 = FileOpen(name, c.first);
    ASSERT_GE(h1, 0);
    Integer h2 = FileOpen(name, c.second);
    EXPECT_EQ(h2 >= 0, c.secondOpens) << std::hex << c.first << " " << c.second;
    if (h2 < 0) {
      // Read directly after the failed open, before the FileClose calls could change the error
      // code.
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    FileClose(h2);
    FileClose(h1);
  }
  // Creating a file in exclusive use fails and leaves its contents.
  Integer h = FileOpen(name, fmOpenReadWrite | fmShareExclusive);
  FileWrite(h, "keep", 4);
  // Creation would normally empty the file. The refusal has to come before that, which the size of
  // 4 below confirms.
  EXPECT_THROW(TFileStream(name, fmCreate), EFCreateError);
  FileClose(h);
  TFileStream f(name, fmOpenRead);
  EXPECT_EQ(f.Size(), 4);
}

TEST_F(TempDir, ShareModesHoldBetweenProcesses) {
  std::string name = Path("proc.bin");
  // Stays open across the fork, so the parent still holds the file exclusively while the child
  // tries to open it.
  TFileStream held(name, fmCreate | fmShareExclusive);
  pid_t child = fork();
  // The child reports through its exit code, 0 when the open was refused. _exit skips destructors
  // and exit handlers, which belong to the parent's test run.
  if (child == 0) _exit(FileOpen(name, fmOpenRead | fmShareDenyNone) < 0 ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace qz
