// Named mutexes: a lock file <runtime folder>/mutex/NAME (every "/" and "\" in NAME replaced by "_").
// Every holder of a handle keeps a shared lock on the file, so a name "exists" while any process holds it;
// ownership is an exclusive lock on a second byte. Ownership is recursive per thread, as on Windows.
#pragma once

#include "platform/os/Security.h"
#include "platform/os/WinTypes.h"

namespace qz {

inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

// ERROR_ALREADY_EXISTS when another handle of this or another process holds the name.
HANDLE CreateMutex(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
// Null with ERROR_FILE_NOT_FOUND when nobody holds the name.
HANDLE OpenMutex(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
// ERROR_NOT_OWNER unless the calling thread owns the mutex.
BOOL ReleaseMutex(HANDLE mutex);

}  // namespace qz
