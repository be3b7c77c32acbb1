/*
 * Keeps the two-way link between collections and their items. Joining, moving and leaving go
 * through TCollectionItem::SetCollection, which has RemoveItem and InsertItem update the list, the
 * back pointer and the id, then report through Notify and Update. An item's destructor takes the
 * same path, so freeing an item is enough to remove it. While updateCount_ is above zero, Update
 * calls are held back, and the EndUpdate that brings it to zero sends one for all items.
 */
#include "platform/classes/Collections.h"

#include "platform/classes/Consts.h"
#include "platform/rtl/Format.h"

#include <algorithm>

namespace qz {

// TCollectionItem

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

// Leaves the collection with the derived parts already gone, so a Notify override handling
// cnExtracting may use only the base part of the item here.
TCollectionItem::~TCollectionItem() { SetCollection(nullptr); }

void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection_ == collection) return;
  if (collection_) collection_->RemoveItem(this);
  if (collection) collection->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  auto& items = collection_->items_;
  return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

// index is the final position: in A B C D, moving item 0 to 2 erases A and then inserts it, giving
// B C A D. The item count itself is out of range.
void TCollectionItem::SetIndex(int index) {
  int current = Index();
  if (current < 0 || current == index) return;
  auto& items = collection_->items_;
  if (index < 0 || index >= static_cast<int>(items.size())) throw EListError(Format(SListIndexError, {index}));
  items.erase(items.begin() + current);
  items.insert(items.begin() + index, this);
  Changed(true);
}

TPersistent* TCollectionItem::GetOwner() { return collection_; }

AnsiString TCollectionItem::GetNamePath() {
  if (!collection_) return ClassName();
  return Format("%s[%d]", {collection_->GetNamePath(), Index()});
}

void TCollectionItem::Changed(bool allItems) {
  if (collection_ && collection_->updateCount_ == 0) collection_->Update(allItems ? nullptr : this);
}

// TCollection

TCollection::TCollection(TClass itemClass) : itemClass_(itemClass) {}

TCollection::~TCollection() {
  // Clear then counts from 1 to 2 and back to 1, never to 0, so no Update runs during destruction.
  updateCount_ = 1;
  Clear();
}

TCollectionItem* TCollection::Add() {
  auto* item = static_cast<TCollectionItem*>(itemClass_->Create(nullptr));
  try {
    // Joining only after creation lets Notify see a fully built item. If joining fails, Free also
    // takes the item out of the list if it got that far.
    item->SetCollection(this);
  } catch (...) {
    item->Free();
    throw;
  }
  return item;
}

TCollectionItem* TCollection::Insert(int index) {
  // The new item already counts when it is moved, so with three items Insert(3) is valid and
  // leaves it at the end.
  TCollectionItem* item = Add();
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(int index) {
  TCollectionItem* item = Items(index);
  // Sent while the item is still whole and listed; cnExtracting follows from its destructor. Clear
  // frees items without cnDeleting.
  Notify(item, cnDeleting);
  item->Free();
}

void TCollection::Clear() {
  if (items_.empty()) return;
  BeginUpdate();
  try {
    while (!items_.empty()) items_.back()->Free();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::EndUpdate() {
  --updateCount_;
  Changed();
}

void TCollection::Changed() {
  if (updateCount_ == 0) Update(nullptr);
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, {index}));
  return items_[index];
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : items_)
    if (item->id_ == id) return item;
  return nullptr;
}

void TCollection::InsertItem(TCollectionItem* item) {
  // Checked before anything changes, so a refused item leaves this collection as it was.
  if (!item->InheritsFrom(itemClass_)) throw EListError(SInvalidPropertyValue);
  items_.push_back(item);
  item->collection_ = this;
  // Ids are not reused: after adding 0, 1, 2 and deleting 2, the next item gets 3. An item coming
  // from another collection gets a new id too.
  item->id_ = nextID_++;
  Notify(item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
  // Told before the erase, so Index() still gives the item's old position.
  Notify(item, cnExtracting);
  std::erase(items_, item);
  item->collection_ = nullptr;
  Changed();
}

void TCollection::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TCollection*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  BeginUpdate();
  try {
    Clear();
    // Add creates items of this collection's own class, so each must accept the source item in
    // Assign.
    for (TCollectionItem* item : other->items_) Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

AnsiString TCollection::PropName() {
  TPersistent* owner = GetOwner();
  if (!owner) return {};
  for (const TPropInfo* p : GetPropList(owner->ClassType()))
    if (p->Kind == tkClass && p->GetObject(owner) == this) return p->Name;
  return {};
}

AnsiString TCollection::GetNamePath() {
  TPersistent* owner = GetOwner();
  if (!owner) return ClassName();
  AnsiString ownerPath = owner->GetNamePath();
  AnsiString prop = PropName();
  // An owner "Grid1" holding this in "Columns" gives "Grid1.Columns"; an unnamed owner or an
  // unpublished collection falls back to the class name.
  if (ownerPath.empty() || prop.empty()) return ClassName();
  return ownerPath + "." + prop;
}

}  // namespace qz
