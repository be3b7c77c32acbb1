/*
 * Implements event objects and waits on one or several kernel handles. A wait first tries to take
 * the signals; if it can't, it sleeps in poll on the descriptors the objects offer, drives the I/O
 * that became ready and tries again. An event's state is the flag set_, while its eventfd only
 * wakes sleepers, and lock_ keeps the two in step. BeginSleep and EndSleep must bracket the poll,
 * because Set rings the eventfd only when it sees a sleeper.
 */
#include "platform/os/Event.h"

#include "platform/os/EventObject.h"
#include "platform/os/NamedObjects.h"
#include "platform/rtl/LastError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace qz {

namespace kernel {

// The eventfd starts empty even for an event that is set at first, because BeginSleep checks the
// flag and keeps waiters from polling then.
EventObject::EventObject(bool manualReset, bool initialState)
    : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), manualReset_(manualReset), set_(initialState), rung_(false) {}

EventObject::~EventObject() {
  if (fd_ >= 0) close(fd_);
}

void EventObject::AddPollEntries(std::vector<PollEntry>& out) {
  out.push_back({fd_, POLLIN, nullptr, 0});
  // Live sources are collected under the lock but asked after it is released, so a source may call
  // back into this event without deadlocking on lock_.
  std::vector<std::pair<std::shared_ptr<IoSource>, int>> live;
  {
    std::lock_guard guard(lock_);
    for (auto& [weak, kind] : sources_)
      if (auto source = weak.lock()) live.emplace_back(std::move(source), kind);
  }
  for (auto& [source, kind] : live) source->AddPollEntry(kind, out);
}

bool EventObject::TryAcquire() {
  // A manual-reset event isn't consumed, so reading the flag is enough. For an auto-reset one,
  // test and clear share the lock, so that one Set lets only one waiter through.
  if (manualReset_) return set_.load();
  std::lock_guard guard(lock_);
  if (!set_.load()) return false;
  Clear();
  return true;
}

bool EventObject::IsSignaled() { return set_.load(); }

void EventObject::Set() {
  std::lock_guard guard(lock_);
  if (set_.load()) return;
  // The flag is stored before sleepers_ is read, while BeginSleep counts itself before reading the
  // flag. So either the sleeper sees the flag or this call sees the sleeper and rings; turning
  // round either order could lose a wake-up.
  set_.store(true);
  if (sleepers_.load() > 0 && !rung_) {
    eventfd_write(fd_, 1);
    rung_ = true;
  }
}

bool EventObject::BeginSleep() {
  ++sleepers_;
  if (!set_.load()) return true;
  // The count is taken back here, so a caller that got false must not call EndSleep.
  --sleepers_;
  return false;
}

void EventObject::Reset() {
  if (!set_.load()) return;
  std::lock_guard guard(lock_);
  if (set_.load()) Clear();
}

void EventObject::Clear() {
  set_.store(false);
  if (!rung_) return;
  eventfd_t value;
  // Without draining the count, the descriptor would stay readable and later waits on the cleared
  // event would wake at once, over and over.
  eventfd_read(fd_, &value);
  rung_ = false;
}

void EventObject::AddSource(const std::shared_ptr<IoSource>& source, int kind) {
  std::lock_guard guard(lock_);
  sources_.emplace_back(source, kind);
}

void EventObject::RemoveSource(const IoSource* source, int kind) {
  std::lock_guard guard(lock_);
  std::erase_if(sources_, [&](auto& entry) {
    auto live = entry.first.lock();
    // Entries whose source is gone are dropped along the way.
    return !live || (live.get() == source && entry.second == kind);
  });
}

}  // namespace kernel

namespace {

using kernel::KernelObject;
using kernel::PollEntry;
using Clock = std::chrono::steady_clock;

constexpr int PollingIntervalMs = 1;

struct WaitSet {
  std::vector<std::shared_ptr<KernelObject>> objects;

  // Index of the first object whose signal could be taken, or -1.
  int AcquireAny() {
    for (std::size_t i = 0; i < objects.size(); ++i)
      if (objects[i]->TryAcquire()) return static_cast<int>(i);
    return -1;
  }

  bool AcquireAll() {
    // Looking before taking avoids consuming some signals while others are missing. Another thread
    // may still win one in between: if the third of three can't be taken, the second and then the
    // first are given back.
    if (!std::all_of(objects.begin(), objects.end(), [](auto& o) { return o->IsSignaled(); })) return false;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (!objects[i]->TryAcquire()) {
        while (i-- > 0) objects[i]->Unacquire();
        return false;
      }
    }
    return true;
  }

  // Sleeps until a watched descriptor fires or the time-out ends; completes the operations that became ready.
  void Sleep(int timeoutMs, bool waitAll) {
    std::vector<PollEntry> entries;
    std::vector<KernelObject*> sleeping;
    bool polling = false, ready = false;
    for (auto& object : objects) {
      // A signaled object would make BeginSleep answer false and turn the wait into a busy loop.
      if (waitAll && object->IsSignaled()) continue;  // only the missing ones can end the wait
      if (!object->BeginSleep()) {
        ready = true;
        break;
      }
      sleeping.push_back(object.get());
      object->AddPollEntries(entries);
      polling |= object->NeedsPolling();
    }
    if (!ready) Poll(entries, polling, timeoutMs);
    // Only objects whose BeginSleep answered true are listed, so each count is taken back once,
    // also when the poll was skipped.
    for (auto* object : sleeping) object->EndSleep();
  }

  static void Poll(std::vector<PollEntry>& entries, bool polling, int timeoutMs) {
    // Some objects can't announce themselves through a descriptor, so the sleep is cut to 1 ms and
    // the caller's loop looks again. A time-out of 0 stays 0.
    if ((polling || entries.empty()) && (timeoutMs < 0 || timeoutMs > PollingIntervalMs)) timeoutMs = PollingIntervalMs;
    std::vector<pollfd> fds;
    fds.reserve(entries.size());
    for (auto& e : entries) fds.push_back({e.fd, e.events, 0});
    // A time-out or an interrupting signal needs no handling here, since the caller tries to
    // acquire again and works out the time left.
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
    for (std::size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents && entries[i].source) entries[i].source->Drive(entries[i].kind);
  }
};

int RemainingMs(DWORD milliseconds, Clock::time_point start) {
  if (milliseconds == INFINITE) return -1;
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // With a time-out of 250 ms and 100 ms gone, 150 remain. An overrun gives 0, since poll takes a
  // negative value as no limit.
  return static_cast<int>(std::max<long long>(0, static_cast<long long>(milliseconds) - elapsed));
}

}  // namespace

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  return kernel::CreateNamedObject<kernel::EventObject>(name, [&] { return std::make_shared<kernel::EventObject>(manualReset, initialState); });
}

BOOL SetEvent(HANDLE event) {
  auto object = kernel::Lookup<kernel::EventObject>(event);
  if (!object) return FALSE;
  object->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = kernel::Lookup<kernel::EventObject>(event);
  if (!object) return FALSE;
  object->Reset();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  WaitSet set;
  for (DWORD i = 0; i < count; ++i) {
    auto object = kernel::LookupHandle(handles[i]);
    if (!object || !object->Waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // The shared pointers keep the objects alive for the whole wait, even if another thread closes
    // a handle.
    set.objects.push_back(std::move(object));
  }
  auto start = Clock::now();
  bool lastRound = false;
  for (;;) {
    if (waitAll) {
      if (set.AcquireAll()) return WAIT_OBJECT_0;
    } else if (int index = set.AcquireAny(); index >= 0) {
      return WAIT_OBJECT_0 + static_cast<DWORD>(index);
    }
    if (lastRound) return WAIT_TIMEOUT;
    int remaining = RemainingMs(milliseconds, start);
    // With a time-out of 0 the first try fails, Sleep(0) drives ready I/O, and a second try
    // follows before WAIT_TIMEOUT.
    lastRound = remaining == 0;  // a zero time-out still completes what is ready
    set.Sleep(remaining, waitAll);
  }
}

}  // namespace qz
