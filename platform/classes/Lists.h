// Pointer lists: TList, TObjectList (owns its objects) and TThreadList (locked).
#pragma once

#include "platform/classes/Objects.h"

#include <functional>
#include <mutex>
#include <vector>

namespace qz {

using Pointer = void*;

enum TListNotification { lnAdded, lnExtracted, lnDeleted };
enum TDuplicates { dupIgnore, dupAccept, dupError };

using TListSortCompare = std::function<int(Pointer item1, Pointer item2)>;

// The class library's quick sort over indexes l..r (not stable); exchange is called for every i <= j pair.
void QuickSortIndexes(int l, int r, const std::function<int(int, int)>& compare,
                      const std::function<void(int, int)>& exchange);

// Errors raise EListError "Der Index der Liste überschreitet das Maximum (%d)" and its neighbours.
class TList : public TObject {
  QZ_CLASS(TList, TObject)

 public:
  TList() = default;
  ~TList() override;

  int Add(Pointer item);
  void Insert(int index, Pointer item);
  void Delete(int index);
  int Remove(Pointer item);  // index it had, or -1
  Pointer Extract(Pointer item);  // the item, or nullptr when not in the list
  int IndexOf(Pointer item) const;
  void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);
  void Pack();  // removes nullptr entries
  virtual void Clear();
  void Sort(const TListSortCompare& compare);
  void Assign(const TList& source);
  TList* Expand();
  Pointer First() const { return Get(0); }
  Pointer Last() const { return Get(Count() - 1); }

  Pointer Get(int index) const;
  void Put(int index, Pointer item);
  Pointer operator[](int index) const { return Get(index); }
  int Count() const { return static_cast<int>(items_.size()); }
  void SetCount(int newCount);
  int Capacity() const { return capacity_; }
  void SetCapacity(int newCapacity);
  const std::vector<Pointer>& List() const { return items_; }

 protected:
  virtual void Notify(Pointer item, TListNotification action) {}
  virtual void Grow();
  [[noreturn]] static void Error(const AnsiString& message, int data);

 private:
  std::vector<Pointer> items_;
  int capacity_ = 0;
};

// A list of objects that frees them when they are deleted (OwnsObjects, on by default).
class TObjectList : public TList {
  QZ_CLASS(TObjectList, TList)

 public:
  explicit TObjectList(bool ownsObjects = true) : ownsObjects_(ownsObjects) {}
  ~TObjectList() override;

  int Add(TObject* object) { return TList::Add(object); }
  void Insert(int index, TObject* object) { TList::Insert(index, object); }
  int Remove(TObject* object) { return TList::Remove(object); }
  TObject* Extract(TObject* object) { return static_cast<TObject*>(TList::Extract(object)); }
  int IndexOf(TObject* object) const { return TList::IndexOf(object); }
  TObject* Items(int index) const { return static_cast<TObject*>(Get(index)); }
  void SetItems(int index, TObject* object);
  TObject* operator[](int index) const { return Items(index); }
  TObject* First() const { return Items(0); }
  TObject* Last() const { return Items(Count() - 1); }
  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool owns) { ownsObjects_ = owns; }

 protected:
  void Notify(Pointer item, TListNotification action) override;

 private:
  bool ownsObjects_;
};

// A list shared between threads: LockList/UnlockList bracket every other use.
class TThreadList : public TObject {
  QZ_CLASS(TThreadList, TObject)

 public:
  TThreadList() = default;
  void Add(Pointer item);  // follows Duplicates (dupIgnore by default; dupError raises)
  void Remove(Pointer item);
  void Clear();
  TList* LockList();
  void UnlockList();
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }

 private:
  std::recursive_mutex lock_;
  TList list_;
  TDuplicates duplicates_ = dupIgnore;
};

}  // namespace qz
