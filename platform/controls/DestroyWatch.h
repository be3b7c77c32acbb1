// Learns which objects are destroyed while it lives: a message handed on to several receivers skips those
// that an earlier receiver freed, and a handler learns whether its own control survived.
#pragma once

#include "platform/classes/DestroyNotice.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace qz {

class TDestroyWatch : private TDestroyNotice {
 public:
  TDestroyWatch() { AddDestroyNotice(this); }
  // Learns of these objects only (a watch held over a long loop, such as a drag).
  explicit TDestroyWatch(std::initializer_list<const TObject*> only) : only_(only) { AddDestroyNotice(this); }
  ~TDestroyWatch() { RemoveDestroyNotice(this); }
  TDestroyWatch(const TDestroyWatch&) = delete;
  TDestroyWatch& operator=(const TDestroyWatch&) = delete;

  bool Destroyed(const TObject* object) const {
    std::lock_guard lock(lock_);
    return std::find(gone_.begin(), gone_.end(), object) != gone_.end();
  }

 private:
  void ObjectDestroyed(const TObject* object) override {
    if (!only_.empty() && std::find(only_.begin(), only_.end(), object) == only_.end()) return;
    std::lock_guard lock(lock_);
    gone_.push_back(object);
  }

  const std::vector<const TObject*> only_;
  mutable std::mutex lock_;
  std::vector<const TObject*> gone_;
};

}  // namespace qz
