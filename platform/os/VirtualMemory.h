// Reserved and committed pages (VirtualAlloc). MEM_LARGE_PAGES asks for a block on a large-page boundary that
// the kernel backs with huge pages when it can; its size is a multiple of GetLargePageMinimum().
#pragma once

#include "platform/os/WinTypes.h"

namespace qz {

inline constexpr DWORD MEM_COMMIT = 0x1000;
inline constexpr DWORD MEM_RESERVE = 0x2000;
inline constexpr DWORD MEM_RELEASE = 0x8000;
inline constexpr DWORD MEM_LARGE_PAGES = 0x20000000;
inline constexpr DWORD PAGE_READWRITE = 0x04;

SIZE_T GetLargePageMinimum();
// Zero-filled read-write pages; only a new block (no address) of committed read-write pages is supported.
LPVOID VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD allocationType, DWORD protect);
// Releases a whole block (MEM_RELEASE with size 0); anything else fails with ERROR_INVALID_PARAMETER.
BOOL VirtualFree(LPVOID address, SIZE_T bytes, DWORD freeType);

}  // namespace qz
