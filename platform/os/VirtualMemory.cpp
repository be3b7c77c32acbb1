/*
 * Provides page allocation in the Windows manner over anonymous mmap. VirtualAlloc enters each new
 * block with its size in a shared map guarded by blocksLock, and VirtualFree looks the size up
 * there, so it accepts only the exact start address of a live block.
 */
#include "platform/os/VirtualMemory.h"

#include "platform/rtl/LastError.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace qz {

namespace {

constexpr SIZE_T kLargePage = SIZE_T{2} << 20;

// munmap needs the size that VirtualFree is not given.
std::mutex blocksLock;
// Never deleted, so the map stays usable while static objects are destroyed at exit. Callers hold
// blocksLock.
std::unordered_map<void*, SIZE_T>& Blocks() {
  static auto* blocks = new std::unordered_map<void*, SIZE_T>;
  return *blocks;
}

// Maps twice the size and trims it to an aligned block.
void* MapAligned(SIZE_T bytes, SIZE_T alignment) {
  void* area = mmap(nullptr, bytes + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(area);
  // Rounds up; alignment must be a power of two. With 2 MB, a start of 0x300000 becomes 0x400000,
  // and 1 MB is trimmed at each end.
  std::uintptr_t aligned = (start + alignment - 1) & ~(alignment - 1);
  if (aligned > start) munmap(area, aligned - start);
  if (SIZE_T tail = start + alignment - aligned) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

SIZE_T GetLargePageMinimum() { return kLargePage; }

LPVOID VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD allocationType, DWORD protect) {
  const bool large = allocationType & MEM_LARGE_PAGES;
  if (address || bytes == 0 || !(allocationType & MEM_COMMIT) || protect != PAGE_READWRITE ||
      (large && bytes % kLargePage != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* block = large ? MapAligned(bytes, kLargePage)
                      : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (!block || block == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Only advice: if it fails, the block still works with ordinary pages.
  if (large) madvise(block, bytes, MADV_HUGEPAGE);
  std::lock_guard guard(blocksLock);
  Blocks()[block] = bytes;
  return block;
}

BOOL VirtualFree(LPVOID address, SIZE_T bytes, DWORD freeType) {
  if (freeType != MEM_RELEASE || bytes != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SIZE_T size;
  {
    std::lock_guard guard(blocksLock);
    auto found = Blocks().find(address);
    if (found == Blocks().end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    size = found->second;
    // Erased before munmap: once unmapped, the address may be given to another VirtualAlloc, whose
    // new entry must not be lost.
    Blocks().erase(found);
  }
  munmap(address, size);
  return TRUE;
}

}  // namespace qz
