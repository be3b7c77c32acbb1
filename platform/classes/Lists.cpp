/*
 * Stores untyped pointers in a vector and calls the virtual Notify for non-null items added or
 * deleted, which is how an owning list comes to free its objects. capacity_ is counted apart from
 * the vector and decides when Grow runs. Bad indexes, counts and capacities raise EListError
 * through Error. The thread list wraps a plain list in a recursive mutex, held during Add, Remove
 * and Clear, or from LockList to UnlockList.
 */
#include "platform/classes/Lists.h"

#include "platform/classes/Consts.h"
#include "platform/rtl/Format.h"

#include <algorithm>
#include <limits>

namespace qz {

namespace {
constexpr int MaxListSize = std::numeric_limits<int>::max() / 16;
}

void QuickSortIndexes(int l, int r, const std::function<int(int, int)>& compare,
                      const std::function<void(int, int)>& exchange) {
  int i;
  do {
    i = l;
    int j = r;
    int p = (l + r) >> 1;
    do {
      while (compare(i, p) < 0) ++i;
      while (compare(j, p) > 0) --j;
      if (i <= j) {
        exchange(i, j);
        // p is an index, so when the exchange moves the middle item p must follow it. With 2, 3, 1
        // the middle item 3 is at p = 1; exchanging 1 and 2 gives 2, 1, 3 and p becomes 2. Later
        // comparisons would otherwise use another item.
        if (p == i) p = j;
        else if (p == j) p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) QuickSortIndexes(l, j, compare, exchange);
    l = i;
  } while (i < r);
}

// TList

TList::~TList() { Clear(); }

void TList::Error(const AnsiString& message, int data) { throw EListError(Format(message, {data})); }

int TList::Add(Pointer item) {
  int index = Count();
  if (index == capacity_) Grow();
  items_.push_back(item);
  if (item) Notify(item, lnAdded);
  return index;
}

void TList::Insert(int index, Pointer item) {
  if (index < 0 || index > Count()) Error(SListIndexError, index);
  if (Count() == capacity_) Grow();
  items_.insert(items_.begin() + index, item);
  if (item) Notify(item, lnAdded);
}

void TList::Delete(int index) {
  Pointer item = Get(index);
  // The entry goes before Notify runs, so the hook already sees the list without it.
  items_.erase(items_.begin() + index);
  if (item) Notify(item, lnDeleted);
}

int TList::Remove(Pointer item) {
  int index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

Pointer TList::Extract(Pointer item) {
  int index = IndexOf(item);
  if (index < 0) return nullptr;
  items_.erase(items_.begin() + index);
  // lnExtracted rather than lnDeleted leaves the object alive in an owning list; it then belongs
  // to the caller.
  Notify(item, lnExtracted);
  return item;
}

int TList::IndexOf(Pointer item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TList::Exchange(int index1, int index2) {
  if (index1 < 0 || index1 >= Count()) Error(SListIndexError, index1);
  if (index2 < 0 || index2 >= Count()) Error(SListIndexError, index2);
  std::swap(items_[index1], items_[index2]);
}

void TList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  if (newIndex < 0 || newIndex >= Count()) Error(SListIndexError, newIndex);
  Pointer item = Get(curIndex);
  items_.erase(items_.begin() + curIndex);
  // newIndex counts after the removal: moving 0 to 2 in A, B, C gives B, C, A.
  items_.insert(items_.begin() + newIndex, item);
}

void TList::Pack() { std::erase(items_, nullptr); }

void TList::Clear() {
  // The count has to reach 0 first, as SetCapacity rejects a capacity below it.
  SetCount(0);
  SetCapacity(0);
}

void TList::Sort(const TListSortCompare& compare) {
  if (Count() < 2) return;
  QuickSortIndexes(
      0, Count() - 1, [&](int a, int b) { return compare(items_[a], items_[b]); },
      [&](int a, int b) { std::swap(items_[a], items_[b]); });
}

void TList::Assign(const TList& source) {
  Clear();
  SetCapacity(source.Capacity());
  for (Pointer p : source.items_) Add(p);
}

TList* TList::Expand() {
  if (Count() == capacity_) Grow();
  return this;
}

Pointer TList::Get(int index) const {
  if (index < 0 || index >= Count()) Error(SListIndexError, index);
  return items_[index];
}

void TList::Put(int index, Pointer item) {
  if (index < 0 || index >= Count()) Error(SListIndexError, index);
  Pointer old = items_[index];
  // Storing the same pointer again must do nothing, or an owning list would free the object it
  // keeps.
  if (old == item) return;
  items_[index] = item;
  if (old) Notify(old, lnDeleted);
  if (item) Notify(item, lnAdded);
}

void TList::SetCount(int newCount) {
  if (newCount < 0 || newCount > MaxListSize) Error(SListCountError, newCount);
  if (newCount > capacity_) SetCapacity(newCount);
  if (newCount > Count()) items_.resize(newCount, nullptr);
  else
    for (int i = Count() - 1; i >= newCount; --i) Delete(i);
}

void TList::SetCapacity(int newCapacity) {
  if (newCapacity < Count() || newCapacity > MaxListSize) Error(SListCapacityError, newCapacity);
  capacity_ = newCapacity;
  items_.reserve(newCapacity);
  if (newCapacity == 0) items_.shrink_to_fit();
}

void TList::Grow() {
  // From 0 the capacity runs 4, 8, 12, 28, 44, 60, 76, and from there grows by a quarter, 76 to
  // 95.
  int delta = capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4;
  SetCapacity(capacity_ + delta);
}

// TObjectList

TObjectList::~TObjectList() { Clear(); }

void TObjectList::SetItems(int index, TObject* object) { Put(index, object); }

// TObjectList's destructor must call Clear itself: once ~TList runs, this override is no longer
// reached.
void TObjectList::Notify(Pointer item, TListNotification action) {
  if (ownsObjects_ && action == lnDeleted) static_cast<TObject*>(item)->Free();
}

// TThreadList

void TThreadList::Add(Pointer item) {
  std::lock_guard guard(lock_);
  if (duplicates_ == dupAccept || list_.IndexOf(item) < 0) list_.Add(item);
  else if (duplicates_ == dupError) throw EListError(Format(SDuplicateItem, {reinterpret_cast<std::intptr_t>(item)}));
}

void TThreadList::Remove(Pointer item) {
  std::lock_guard guard(lock_);
  list_.Remove(item);
}

void TThreadList::Clear() {
  std::lock_guard guard(lock_);
  list_.Clear();
}

TList* TThreadList::LockList() {
  // The lock is recursive, so the thread holding it may still call Add or Remove; UnlockList must
  // come from that same thread.
  lock_.lock();
  return &list_;
}

void TThreadList::UnlockList() { lock_.unlock(); }

}  // namespace qz
