/*
 * Derives tick counts and the performance counter from one monotonic nanosecond clock, which
 * changes to the wall clock do not set back, and sleeps on the calling thread.
 */
#include "platform/rtl/SysTime.h"

#include <sched.h>
#include <time.h>

namespace qz {

namespace {
std::uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}
}  // namespace

std::uint64_t GetTickCount64() { return MonotonicNs() / 1000000u; }
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal can end nanosleep early; it then stores the remaining time in ts, and the loop sleeps
  // for that.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

bool QueryPerformanceCounter(Int64& count) {
  count = static_cast<Int64>(MonotonicNs());
  return true;
}

bool QueryPerformanceFrequency(Int64& frequency) {
  // Must match the nanosecond unit of QueryPerformanceCounter.
  frequency = 1000000000;
  return true;
}

}  // namespace qz
