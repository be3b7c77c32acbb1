// Kernel objects behind HANDLE values and the process-wide handle table (used inside platform/os).
#pragma once

#include "platform/os/WinTypes.h"

#include <atomic>
#include <memory>
#include <vector>

namespace qz::kernel {

class IoSource;

// One descriptor a waiter watches; when it fires, the source (if any) completes its pending operation.
struct PollEntry {
  int fd;
  short events;
  std::shared_ptr<IoSource> source;
  int kind;
};

// Something that completes pending operations when its descriptor is ready (overlapped pipe I/O).
class IoSource {
 public:
  virtual ~IoSource() = default;
  virtual void AddPollEntry(int kind, std::vector<PollEntry>& out) = 0;
  // Tries to complete the pending operation of that kind without blocking.
  virtual void Drive(int kind) = 0;
};

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  virtual bool Waitable() const { return false; }
  // Descriptors whose readiness may change the object's state.
  virtual void AddPollEntries(std::vector<PollEntry>& out) {}
  // True when the object's state cannot be watched by a descriptor and must be polled.
  virtual bool NeedsPolling() const { return false; }
  // Takes the signal (auto-reset events, mutexes); states that stay signalled just answer.
  virtual bool TryAcquire() { return false; }
  // Whether the object is signalled, without taking the signal.
  virtual bool IsSignaled() { return false; }
  // Gives back a signal taken by TryAcquire (a wait-all that could not take every object).
  virtual void Unacquire() {}
  // Brackets a waiter's sleep on the object's descriptors; BeginSleep answers false when it is signalled.
  virtual bool BeginSleep() { return true; }
  virtual void EndSleep() {}
  // Called when the last handle to the object is closed.
  virtual void LastHandleClosed() {}

  std::atomic<int> handleCount{0};
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

void SetInvalidHandleError();

// The object of a handle as the given kind, or null with ERROR_INVALID_HANDLE set.
template <class T>
std::shared_ptr<T> Lookup(HANDLE handle) {
  auto object = std::dynamic_pointer_cast<T>(LookupHandle(handle));
  if (!object) SetInvalidHandleError();
  return object;
}

}  // namespace qz::kernel
