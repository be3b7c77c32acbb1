// A global named mutex that exists while the program runs, for other processes to see.
#pragma once

#include "platform/os/WinTypes.h"

namespace qz {

inline constexpr const char* ProcessMutexName = "Global\\{32DC5FAA-DE26-4864-A132-2A5A8AB1A37F}";

// Creates the mutex (open to every user, not owned, inheritable handle); a failure leaves a null handle.
void CreateProcessMutex();
void CloseProcessMutex();
HANDLE ProcessMutex();

}  // namespace qz
