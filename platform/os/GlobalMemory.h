// Global memory blocks (HGLOBAL), used to carry data across threads and for the clipboard. A handle is never
// the memory itself, also for GMEM_FIXED: GlobalLock gives the address. Unknown handles fail, never crash.
#pragma once

#include "platform/os/WinTypes.h"

namespace qz {

using HGLOBAL = void*;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_MODIFY = 0x0080;
inline constexpr UINT GMEM_DDESHARE = 0x2000;
inline constexpr UINT GMEM_SHARE = 0x2000;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags);
// Null when it was freed, else the handle with ERROR_INVALID_HANDLE.
HGLOBAL GlobalFree(HGLOBAL memory);
LPVOID GlobalLock(HGLOBAL memory);
// True while locks remain; false with ERROR_SUCCESS when the last one went, ERROR_NOT_LOCKED when none was.
BOOL GlobalUnlock(HGLOBAL memory);
SIZE_T GlobalSize(HGLOBAL memory);

}  // namespace qz
