/*
 * Checks that memory blocks are handed out, refused and released as the Windows calls define it.
 * The tests share no state, and each one releases the block it was given.
 */
#include "platform/os/VirtualMemory.h"

#include "platform/rtl/LastError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace qz {
namespace {

TEST(VirtualMemory, LargePageBlocksAreAlignedZeroedAndReleasedOnce) {
  // Large-page sizes must be multiples of the minimum; two pages fit, while the 4096 bytes in the
  // next test do not.
  const SIZE_T size = 2 * GetLargePageMinimum();
  auto* block = static_cast<unsigned char*>(
      VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE | MEM_LARGE_PAGES, PAGE_READWRITE));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % GetLargePageMinimum(), 0u);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[size - 1], 0);
  std::memset(block, 0x5A, size);  // every byte of the block is ours
  EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(block, 0, MEM_RELEASE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

TEST(VirtualMemory, UnsupportedRequestsFail) {
  EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE), nullptr);  // not a multiple
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
  void* block = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(block, nullptr);
  // MEM_RELEASE gives back the whole block and wants size 0. The refused call leaves the block
  // allocated, so the release below still succeeds.
  EXPECT_FALSE(VirtualFree(block, 4096, MEM_RELEASE));
  EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
}

}  // namespace
}  // namespace qz
