// The event kernel object (used inside platform/os). The state is a flag; an eventfd lets waiters sleep in
// poll beside other descriptors. It is rung only when someone sleeps, so that a thread which completes its
// own I/O and then takes the signal makes no extra system calls.
#pragma once

#include "platform/os/Kernel.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace qz::kernel {

class EventObject : public KernelObject {
 public:
  EventObject(bool manualReset, bool initialState);
  ~EventObject() override;
  bool Waitable() const override { return true; }
  void AddPollEntries(std::vector<PollEntry>& out) override;
  bool TryAcquire() override;
  bool IsSignaled() override;
  void Unacquire() override { Set(); }
  void Set();
  void Reset();
  // Brackets a sleep in poll on this event's descriptor; BeginSleep answers false when the event is set.
  bool BeginSleep() override;
  void EndSleep() override { --sleepers_; }
  // A pending operation that completes through this event; waiters drive it.
  void AddSource(const std::shared_ptr<IoSource>& source, int kind);
  void RemoveSource(const IoSource* source, int kind);

 private:
  void Clear();  // under lock_

  int fd_;
  bool manualReset_;
  std::atomic<bool> set_;
  std::atomic<int> sleepers_{0};
  bool rung_;  // the eventfd holds a count; under lock_
  std::mutex lock_;  // guards set_ changes together with the eventfd, and sources_
  std::vector<std::pair<std::weak_ptr<IoSource>, int>> sources_;
};

}  // namespace qz::kernel
