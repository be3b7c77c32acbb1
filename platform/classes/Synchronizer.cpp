/*
 * A mutex guards the counters, and blocked threads sleep on changed_ until writeDepth_, and for
 * writers also readers_, is 0; EndRead and EndWrite wake them to test again.
 */
#include "platform/classes/Synchronizer.h"

namespace qz {

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
  std::unique_lock lock(mutex_);
  // The writer's own read counts as depth; waiting below would block it on itself.
  if (OwnsWrite()) {
    ++writeDepth_;
    return;
  }
  changed_.wait(lock, [this] { return writeDepth_ == 0; });
  ++readers_;
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
  std::lock_guard lock(mutex_);
  if (OwnsWrite()) {
    --writeDepth_;
  } else if (readers_ > 0) {
    --readers_;
  }
  changed_.notify_all();
}

void TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
  std::unique_lock lock(mutex_);
  if (OwnsWrite()) {
    ++writeDepth_;
    return;
  }
  // A thread must end its own read first, or it waits here for itself.
  changed_.wait(lock, [this] { return writeDepth_ == 0 && readers_ == 0; });
  writer_ = std::this_thread::get_id();
  writeDepth_ = 1;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
  std::lock_guard lock(mutex_);
  if (OwnsWrite() && --writeDepth_ == 0) writer_ = {};
  changed_.notify_all();
}

TMultiReadExclusiveWriteSynchronizer* GlobalNameSpace() {
  static TMultiReadExclusiveWriteSynchronizer lock;
  return &lock;
}

}  // namespace qz
