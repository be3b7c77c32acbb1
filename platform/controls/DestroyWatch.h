// Learns which objects are destroyed while it lives: a message handed on to several receivers skips those
// that an earlier receiver freed, and a handler learns whether its own control survived.
#pragma once

#include "platform/classes/DestroyNotice.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace qz {

class TDestroyWatch : private TDestroyNotice {
 public:
  TDestroyWatch() { AddDestroyNotice(this); }
  ~TDestroyWatch() { RemoveDestroyNotice(this); }
  TDestroyWatch(const TDestroyWatch&) = delete;
  TDestroyWatch& operator=(const TDestroyWatch&) = delete;

  bool Destroyed(const TObject* object) const {
    std::lock_guard lock(lock_);
    return std::find(gone_.begin(), gone_.end(), object) != gone_.end();
  }

 private:
  void ObjectDestroyed(const TObject* object) override {
    std::lock_guard lock(lock_);
    gone_.push_back(object);
  }

  mutable std::mutex lock_;
  std::vector<const TObject*> gone_;
};

}  // namespace qz
