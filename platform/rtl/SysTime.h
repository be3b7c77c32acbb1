// Tick counts, sleeping and the performance counter.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

DWORD GetTickCount();         // milliseconds since an arbitrary start, wrapping at 2^32
std::uint64_t GetTickCount64();
void Sleep(DWORD milliseconds);
bool QueryPerformanceCounter(Int64& count);
bool QueryPerformanceFrequency(Int64& frequency);

}  // namespace qz
