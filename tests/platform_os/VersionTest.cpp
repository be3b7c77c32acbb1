// The system version the Parts test for, and the version of a system library.
#include "platform/os/Version.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(VersionTest, ReportsNt51AndTheCommonControlsVersionOnly) {
  OSVERSIONINFO info;
  ASSERT_TRUE(GetVersionEx(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  info.dwOSVersionInfoSize = 4;
  EXPECT_FALSE(GetVersionEx(&info));
  EXPECT_FALSE(GetVersionEx(nullptr));
  EXPECT_EQ(GetFileVersion("comctl32.dll"), (5 << 16) | 82);
  EXPECT_EQ(GetFileVersion("C:\\WINDOWS\\system32\\COMCTL32.DLL"), (5 << 16) | 82);
  EXPECT_GT(GetFileVersion("comctl32.dll"), 262213);  // date pickers available
  EXPECT_EQ(GetFileVersion("uxtheme.dll"), -1);
  EXPECT_EQ(GetFileVersion(""), -1);
}

}  // namespace
}  // namespace qz
