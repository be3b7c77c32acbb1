#include "platform/os/FileMapping.h"
#include "platform/os/Handles.h"
#include "platform/rtl/LastError.h"
#include "tests/platform_os/OsTestSupport.h"

#include <cstring>
#include <sys/stat.h>

namespace qz {
namespace {

constexpr DWORD AreaSize = 1000000;

class SharedMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { name_ = "Local\\QzTest/" + std::to_string(getpid()) + "-" + test_info_name(); }
  static std::string test_info_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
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
  auto* area = static_cast<Byte*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(area, nullptr);
  for (DWORD i = 0; i < AreaSize; ++i) area[i] = static_cast<Byte>(i % 251);

  struct stat st;
  ASSERT_EQ(stat(ShmFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, AreaSize);

  std::string name = name_;
  pid_t child = test::Fork([name] {
    SetLastError(ERROR_SUCCESS);
    HANDLE opened = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    if (!opened || GetLastError() != ERROR_SUCCESS) return 1;
    auto* view = static_cast<Byte*>(MapViewOfFile(opened, FILE_MAP_WRITE, 0, 0, AreaSize));
    if (!view) return 2;
    for (DWORD i = 0; i < AreaSize; ++i)
      if (view[i] != static_cast<Byte>(i % 251)) return 3;
    std::memcpy(view, "answer", 6);
    if (!FlushViewOfFile(view, 0) || !UnmapViewOfFile(view) || !CloseHandle(opened)) return 4;
    return 0;
  });
  EXPECT_EQ(test::Join(child), 0);
  EXPECT_EQ(std::memcmp(area, "answer", 6), 0);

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
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 1001), nullptr);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 65536, 0), nullptr);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 100, 10), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MAPPED_ALIGNMENT);
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 1000);
  EXPECT_NE(view, nullptr);
  EXPECT_FALSE(UnmapViewOfFile(static_cast<Byte*>(view) + 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));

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
  for (const char* bad : {".", "..", tooLong.c_str()}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, bad), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 10, bad), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  }
  EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, name_.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MapViewOfFile(reinterpret_cast<HANDLE>(0x4321), FILE_MAP_READ, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SharedMemoryTest, ObjectLeftByACrashedProcessCountsAsMissing) {
  std::string name = name_;
  pid_t child = test::Fork([name] {
    return CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, name.c_str()) ? 0 : 1;
  });  // exits without closing: nothing holds the object any more
  ASSERT_EQ(test::Join(child), 0);
  EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, FALSE, name_.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE fresh = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 200, name_.c_str());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  void* view = MapViewOfFile(fresh, FILE_MAP_READ, 0, 0, 200);
  EXPECT_NE(view, nullptr);
  UnmapViewOfFile(view);
  CloseHandle(fresh);
}

}  // namespace
}  // namespace qz
