/*
 * Tests named shared memory that is backed by files in /dev/shm, between handles, processes and
 * programs. A mapping is created or opened by name, viewed, unmapped and closed; open handles and
 * mapped views both count as holders. The first fixture covers objects made through the mapping
 * calls, where the last holder removes the name. ForeignAreaTest covers objects made with plain
 * shm_open or left without a holder, which must still be there afterwards. The tests look at the
 * backing file directly to see its size, mode and removal.
 */
#include "platform/os/FileMapping.h"
#include "platform/os/Handles.h"
#include "platform/rtl/LastError.h"
#include "tests/platform_os/OsTestSupport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace qz {
namespace {

// Not a multiple of the 4096-byte page: 244 pages make 999424 bytes, so the area ends inside the
// next page and a size rounded up to pages would show.
constexpr DWORD AreaSize = 1000000;

class SharedMemoryTest : public ::testing::Test {
 protected:
  // Process id and test name keep runs and tests apart. The name holds both kinds of slash on
  // purpose, so the tests built on it also cover the way names are flattened.
  void SetUp() override { name_ = "Local\\QzTest/" + std::to_string(getpid()) + "-" + test_info_name(); }
  static std::string test_info_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
  // Gives the backing file as the tests expect it: \"Local\\QzTest/42-X\" becomes
  // /dev/shm/Local_QzTest_42-X.
  std::string ShmFile() const {
    std::string flat = name_;
    for (char& c : flat)
      if (c == '/' || c == '\\') c = '_';
    return "/dev/shm/" + flat;
  }
  std::string name_;
};

TEST_F(SharedMemoryTest, AreaCreatedByOneProcessIsReadAndWrittenByAnother) {
  HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, AreaSize, name_.c_str());
  ASSERT_NE(mapping, nullptr) << GetLastError();
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // Length 0 maps the object from the offset to its end.
  auto* area = static_cast<Byte*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(area, nullptr);
  // The remainder by 251 does not line up with pages: byte 4096 holds 80 while byte 0 holds 0, so
  // a page mapped in the wrong place is noticed.
  for (DWORD i = 0; i < AreaSize; ++i) area[i] = static_cast<Byte>(i % 251);

  struct stat st;
  ASSERT_EQ(stat(ShmFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, AreaSize);

  std::string name = name_;
  pid_t child = test::Fork([name] {
    // Cleared first, so that an error left from before the fork cannot fail the check after the
    // open.
    SetLastError(ERROR_SUCCESS);
    HANDLE opened = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    if (!opened || GetLastError() != ERROR_SUCCESS) return 1;
    auto* view = static_cast<Byte*>(MapViewOfFile(opened, FILE_MAP_WRITE, 0, 0, AreaSize));
    if (!view) return 2;
    for (DWORD i = 0; i < AreaSize; ++i)
      if (view[i] != static_cast<Byte>(i % 251)) return 3;
    // The parent looks for these six bytes through its own view, which shows that both processes
    // use the same memory.
    std::memcpy(view, "answer", 6);
    if (!FlushViewOfFile(view, 0) || !UnmapViewOfFile(view) || !CloseHandle(opened)) return 4;
    return 0;
  });
  EXPECT_EQ(test::Join(child), 0);
  EXPECT_EQ(std::memcmp(area, "answer", 6), 0);

  // The name exists, so the size of 10 is ignored and the handle refers to the old object. Its
  // last byte, at 999999, still holds 999999 % 251 = 15.
  HANDLE again = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 10, name_.c_str());
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  auto* whole = static_cast<Byte*>(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole[AreaSize - 1], static_cast<Byte>((AreaSize - 1) % 251));
  EXPECT_TRUE(UnmapViewOfFile(whole));
  CloseHandle(again);

  // A view keeps the object after its handle is closed; the last holder removes the name.
  CloseHandle(mapping);
  HANDLE reopened = OpenFileMapping(FILE_MAP_READ, FALSE, name_.c_str());
  EXPECT_NE(reopened, nullptr);
  CloseHandle(reopened);
  // The view is now the last holder, so unmapping it removes the name and the file.
  EXPECT_TRUE(UnmapViewOfFile(area));
  EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, FALSE, name_.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_NE(stat(ShmFile().c_str(), &st), 0);
}

TEST_F(SharedMemoryTest, ViewsNeverReachPastTheObject) {
  HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1000, name_.c_str());
  ASSERT_NE(mapping, nullptr);
  // The reader trusts the size it was told: a longer view fails instead of faulting later.
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, AreaSize), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The limit is the exact size and not the page: byte 1001 would still lie in the mapped page but
  // is refused.
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 1001), nullptr);
  // This offset is aligned but past the end. The next one has room for its 10 bytes, yet 100 is no
  // multiple of the 64 KB granularity, and that gives the alignment error.
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 65536, 0), nullptr);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 100, 10), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MAPPED_ALIGNMENT);
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 1000);
  EXPECT_NE(view, nullptr);
  // A view is released by its start address and by no other address inside it, and a second
  // release fails too.
  EXPECT_FALSE(UnmapViewOfFile(static_cast<Byte*>(view) + 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));

  // The access asked for when opening limits the views made from the handle, even though the
  // object itself is writable.
  HANDLE readOnly = OpenFileMapping(FILE_MAP_READ, FALSE, name_.c_str());
  EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(readOnly);
  CloseHandle(mapping);
}

TEST_F(SharedMemoryTest, MissingAndInvalidNamesGiveErrors) {
  EXPECT_EQ(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name_.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  std::string tooLong(300, 'm');
  // These cannot serve as names of files in a folder: two stand for folders, and 300 characters
  // exceed the 255 that Linux allows.
  for (const char* bad : {".", "..", tooLong.c_str()}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, bad), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 10, bad), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  }
  // With no file behind the mapping there is nothing to take a size from, so zero is refused.
  EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, name_.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MapViewOfFile(reinterpret_cast<HANDLE>(0x4321), FILE_MAP_READ, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The project's clean-up between its own processes: whoever holds such an object last removes it, also when
// its creator is gone.
TEST_F(SharedMemoryTest, LastProjectHolderRemovesAnObjectTheProjectCreated) {
  // Two pipes fix the order: the child reports the creation through the first and then waits on
  // the second until the parent has opened the object. There is thus a holder throughout, unlike
  // in the test of the crashed process further down.
  int created[2], release[2];
  ASSERT_EQ(pipe(created), 0);
  ASSERT_EQ(pipe(release), 0);
  std::string name = name_;
  pid_t child = test::Fork([&] {
    if (!CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, name.c_str())) return 1;
    char byte = 0;
    if (write(created[1], &byte, 1) != 1 || read(release[0], &byte, 1) != 1) return 2;
    return 0;  // ends without closing
  });
  char byte = 0;
  ASSERT_EQ(read(created[0], &byte, 1), 1);
  HANDLE opened = OpenFileMapping(FILE_MAP_READ, FALSE, name_.c_str());
  ASSERT_NE(opened, nullptr);
  ASSERT_EQ(write(release[1], &byte, 1), 1);
  EXPECT_EQ(test::Join(child), 0);
  struct stat st;
  // The creator has ended, but the parent's handle keeps the object until the close below.
  EXPECT_EQ(stat(ShmFile().c_str(), &st), 0);
  CloseHandle(opened);
  EXPECT_NE(stat(ShmFile().c_str(), &st), 0);
  for (int fd : {created[0], created[1], release[0], release[1]}) close(fd);
}

// Another program creates the object with plain shm_open, writes it, closes its descriptor and removes the
// name itself once it has read the answer; it takes no lock of any kind.
class ForeignAreaTest : public SharedMemoryTest {
 protected:
  void CreateForeign(const std::string& shmName, off_t size, mode_t mode) {
    // Stored before the object is made, so that TearDown removes the name also when a later step
    // here fails.
    foreign_ = shmName;
    int fd = shm_open(shmName.c_str(), O_CREAT | O_EXCL | O_RDWR, mode);
    ASSERT_GE(fd, 0) << strerror(errno);
    // The umask may have taken bits from the mode given to shm_open: 0644 under a umask of 077
    // would end as 0600. This sets the mode exactly.
    ASSERT_EQ(fchmod(fd, mode), 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    // Writing to the empty object would make it five bytes long and spoil the case of size zero.
    if (size > 0) {
      ASSERT_EQ(pwrite(fd, "order", 5, 0), 5);
    }
    close(fd);
  }
  void TearDown() override {
    if (!foreign_.empty()) shm_unlink(foreign_.c_str());
  }
  // The stored name starts with a slash, as shm_open wants it, so none is added here.
  std::string ForeignFile() const { return "/dev/shm" + foreign_; }
  std::string foreign_;
};

TEST_F(ForeignAreaTest, OpensWhateverItsSizeModeOrNameAndStays) {
  const std::string base = "/qz-foreign-" + std::to_string(getpid());
  // shmName is what the other program uses, openName what is asked for here. Both slashes turn
  // into underscores, so \"qz-foreign-42/a/b\" must find \"/qz-foreign-42_a_b\".
  struct Case {
    const char* what;
    off_t size;
    mode_t mode;
    std::string shmName, openName;
  } cases[] = {
      {"full size", AreaSize, 0600, base + "-full", base.substr(1) + "-full"},
      {"shorter", 4096, 0600, base + "-short", base.substr(1) + "-short"},
      {"empty", 0, 0600, base + "-empty", base.substr(1) + "-empty"},
      {"mode 0644", AreaSize, 0644, base + "-0644", base.substr(1) + "-0644"},
      {"slash", AreaSize, 0600, base + "_a_b", base.substr(1) + "/a/b"},
      {"backslash", AreaSize, 0600, base + "_c_d", base.substr(1) + "\\c\\d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CreateForeign(c.shmName, c.size, c.mode);
    HANDLE mapping = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, c.openName.c_str());
    ASSERT_NE(mapping, nullptr) << GetLastError();
    auto* area = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, AreaSize));
    if (c.size < static_cast<off_t>(AreaSize)) {
      EXPECT_EQ(area, nullptr);  // never a view past the object's end
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
      // Length 0 accepts the size the object really has: the short one gives its 4096 bytes, while
      // the empty one has nothing to map and fails again.
      area = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    }
    if (c.size == 0) {
      EXPECT_EQ(area, nullptr);
    } else {
      ASSERT_NE(area, nullptr);
      EXPECT_EQ(std::string(area, 5), "order");
      std::memcpy(area, "WRITE", 5);
      EXPECT_TRUE(UnmapViewOfFile(area));
    }
    EXPECT_TRUE(CloseHandle(mapping));

    struct stat st;
    ASSERT_EQ(stat(ForeignFile().c_str(), &st), 0) << "the last project holder removed a foreign object";
    EXPECT_EQ(st.st_size, c.size);
    EXPECT_EQ(st.st_mode & 0777, c.mode);
    // Reads through a new descriptor, so the text must have reached the object itself and not a
    // private copy.
    if (c.size > 0) {
      int fd = shm_open(c.shmName.c_str(), O_RDONLY, 0);
      char text[5] = {};
      EXPECT_EQ(pread(fd, text, 5, 0), 5);
      EXPECT_EQ(std::string(text, 5), "WRITE");
      close(fd);
    }
    shm_unlink(c.shmName.c_str());
    // The name is gone already, so TearDown has nothing to do. If an assertion ends the loop
    // early, foreign_ is still set and TearDown cleans up.
    foreign_.clear();
  }
}

TEST_F(ForeignAreaTest, CreatingAnExistingForeignNameGivesItUnchanged) {
  // Cuts the folder but keeps the slash after it, giving the name that CreateFileMapping will
  // arrive at from name_.
  CreateForeign(ShmFile().substr(std::strlen("/dev/shm")), 300, 0600);
  HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, AreaSize, name_.c_str());
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The size asked for above does not enlarge the object: it keeps its 300 bytes, and a view of
  // AreaSize is refused.
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, AreaSize), nullptr);
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  EXPECT_NE(view, nullptr);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  struct stat st;
  EXPECT_EQ(stat(ForeignFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 300);
}

// Nothing tells an object left by a crashed process from one made by another program: it opens and stays.
TEST_F(ForeignAreaTest, ObjectLeftByACrashedProcessOpensAndStays) {
  std::string name = name_;
  pid_t child = test::Fork([name] {
    return CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, name.c_str()) ? 0 : 1;
  });  // exits without closing: nothing holds the object any more
  ASSERT_EQ(test::Join(child), 0);
  // The object is expected to outlive the test's own handle, so TearDown has to be told to remove
  // it.
  foreign_ = ShmFile().substr(std::strlen("/dev/shm"));
  HANDLE opened = OpenFileMapping(FILE_MAP_READ, FALSE, name_.c_str());
  ASSERT_NE(opened, nullptr);
  void* view = MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 100);
  EXPECT_NE(view, nullptr);
  UnmapViewOfFile(view);
  CloseHandle(opened);
  struct stat st;
  EXPECT_EQ(stat(ShmFile().c_str(), &st), 0);
}

}  // namespace
}  // namespace qz
