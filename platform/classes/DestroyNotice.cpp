/*
 * Keeps a process-wide list of listeners and passes them the address of each destroyed object. The
 * list is guarded by a mutex, with an atomic count beside it so that destruction takes no lock
 * while nobody listens.
 */
#include "platform/classes/DestroyNotice.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace qz {

namespace {

struct TNoticeList {
  std::mutex Lock;
  std::vector<TDestroyNotice*> Notices;
  std::atomic<int> Count{0};
};

TNoticeList& Notices() {
  static TNoticeList* list = new TNoticeList;  // outlives every static object
  return *list;
}

}  // namespace

void AddDestroyNotice(TDestroyNotice* notice) {
  TNoticeList& list = Notices();
  std::lock_guard lock(list.Lock);
  list.Notices.push_back(notice);
  list.Count.store(static_cast<int>(list.Notices.size()));
}

void RemoveDestroyNotice(TDestroyNotice* notice) {
  TNoticeList& list = Notices();
  std::lock_guard lock(list.Lock);
  std::erase(list.Notices, notice);
  list.Count.store(static_cast<int>(list.Notices.size()));
}

void NotifyObjectDestroyed(const TObject* object) {
  TNoticeList& list = Notices();
  if (list.Count.load(std::memory_order_acquire) == 0) return;
  // Held during the calls and not recursive: a listener must not add or remove notices or destroy
  // a TObject from ObjectDestroyed, or the thread blocks on itself.
  std::lock_guard lock(list.Lock);
  for (TDestroyNotice* notice : list.Notices) notice->ObjectDestroyed(object);
}

}  // namespace qz
