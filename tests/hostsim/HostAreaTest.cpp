/*
 * Creates real shared memory areas of both kinds and looks at them from outside, as files under
 * /dev/shm. The tests check size, access rights and content while an area lives, and that its name
 * is gone after destruction or after a constructor that failed.
 */
#include "module/exchange/MemoryMappedFiles.h"
#include "platform/os/Handles.h"
#include "platform/rtl/StrUtils.h"
#include "tools/hostsim/HostArea.h"
#include "tools/hostsim/HostExchange.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace qz {
namespace {

// The process id keeps test runs that go on at the same time from taking each other's names.
AnsiString AreaName(const char* kind) {
  return AnsiString("QzHostAreaTest-") + kind + "-" + IntToStr(static_cast<long long>(GetCurrentProcessId()));
}

TEST(HostArea, BothKindsHoldTheTextThenZerosAndAreGoneAfterwards) {
  for (TAreaKind kind : {TAreaKind::Project, TAreaKind::Foreign}) {
    const AnsiString name = AreaName(kind == TAreaKind::Foreign ? "foreign" : "project");
    const std::filesystem::path object = "/dev/shm/" + name;
    {
      THostArea area(name, "\"Ident\",\"ValueA\",\"ValueB\",\r\n", kind);
      struct stat info {};
      ASSERT_EQ(stat(object.c_str(), &info), 0) << object;
      EXPECT_EQ(info.st_mode & 0777, 0600u);
      EXPECT_EQ(info.st_size, ExchangeAreaSize);
      const AnsiString bytes = area.Bytes();
      ASSERT_EQ(bytes.size(), static_cast<std::size_t>(ExchangeAreaSize));
      EXPECT_TRUE(bytes.starts_with("\"Ident\",\"ValueA\",\"ValueB\",\r\n"));
      EXPECT_EQ(bytes.find_first_not_of('\0', 29), AnsiString::npos);
      // The second constructor fails on the name in use, and the first area has to survive that
      // until its own block ends.
      EXPECT_THROW(THostArea(name, "", kind), EOSError);  // the name is taken
    }
    EXPECT_FALSE(std::filesystem::exists(object)) << object;
  }
}

TEST(HostArea, ATextLongerThanTheAreaIsRefusedAndLeavesNothing) {
  for (TAreaKind kind : {TAreaKind::Project, TAreaKind::Foreign}) {
    const AnsiString name = AreaName("long");
    try {
      // One byte over the limit is the smallest text that must be refused. Without an exception
      // the next line records the failure and the loop goes on.
      THostArea area(name, AnsiString(ExchangeAreaSize + 1, 'x'), kind);
      ADD_FAILURE();
    } catch (const EExchangeAreaError& e) {
      EXPECT_EQ(e.Message(), "Auftragsdaten sind zu umfangreich");
    }
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + name));
  }
}

}  // namespace
}  // namespace qz
