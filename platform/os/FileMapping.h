// Named shared memory. Mapping NAME is the POSIX shared-memory object "/" + NAME with every "/" and "\"
// replaced by "_", mode 0600.
// Other programs create and remove such objects with plain shm_open/shm_unlink and take no lock: an object
// that exists opens, whoever created it. Lifetime of the objects the project creates, as on Windows: the
// object lives while any handle or view of any project process holds it. Every holder keeps a shared lock on
// the object; the last one to let go (it can take the lock exclusively) removes the name. Objects made by
// other programs are never removed; nor is one left behind by a crashed process, which nothing tells apart
// from those.
#pragma once

#include "platform/os/Security.h"
#include "platform/os/WinTypes.h"

namespace qz {

inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD PAGE_WRITECOPY = 0x08;
inline constexpr DWORD SEC_COMMIT = 0x08000000;

inline constexpr DWORD FILE_MAP_COPY = 0x0001;
inline constexpr DWORD FILE_MAP_WRITE = 0x0002;
inline constexpr DWORD FILE_MAP_READ = 0x0004;
inline constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

// Only memory mappings (file = INVALID_HANDLE_VALUE). An existing name gives its object, unchanged in size,
// with ERROR_ALREADY_EXISTS. Null on failure.
HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximumSizeHigh,
                         DWORD maximumSizeLow, LPCSTR name);
// Null with ERROR_FILE_NOT_FOUND when no object of that name exists.
HANDLE OpenFileMapping(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
// A view longer than the object's real size fails with ERROR_ACCESS_DENIED; 0 bytes maps up to the end.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID baseAddress);
BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T bytes);

}  // namespace qz
