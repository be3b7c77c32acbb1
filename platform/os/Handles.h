// Kernel handles: one process-wide table, thread-safe. Handle values are never reused.
#pragma once

#include "platform/os/WinTypes.h"

namespace qz {

BOOL CloseHandle(HANDLE handle);
// A second handle to the object of `source` in this process.
BOOL DuplicateHandle(HANDLE source, HANDLE* target);
DWORD GetCurrentProcessId();

}  // namespace qz
