// TCriticalSection: a recursive lock (a thread may enter it again while it holds it).
#pragma once

#include "platform/classes/Objects.h"

#include <mutex>

namespace qz {

class TCriticalSection : public TObject {
  QZ_CLASS(TCriticalSection, TObject)

 public:
  TCriticalSection() = default;
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  void Acquire() { mutex_.lock(); }
  void Release() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }
  // For std::lock_guard / std::scoped_lock.
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool try_lock() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace qz
