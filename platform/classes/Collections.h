// Collections: TCollection of TCollectionItem (items made from the collection's item class), TOwnedCollection.
#pragma once

#include "platform/classes/Components.h"

#include <vector>

namespace qz {

class TCollection;

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
  QZ_CLASS(TCollectionItem, TPersistent)

 public:
  using TCreateArg = TCollection;  // creation by class reference passes the collection

  // Joins the collection at its end (nullptr: no collection). TCollection::Add creates its items
  // without a collection and adds them once they are complete.
  explicit TCollectionItem(TCollection* collection);
  ~TCollectionItem() override;

  TCollection* Collection() const { return collection_; }
  virtual void SetCollection(TCollection* collection);
  int ID() const { return id_; }
  int Index() const;
  virtual void SetIndex(int index);
  AnsiString DisplayName() { return GetDisplayName(); }
  virtual void SetDisplayName(const AnsiString& name) { Changed(false); }

  TPersistent* GetOwner() override;
  AnsiString GetNamePath() override;  // "Owner.Prop[2]"

 protected:
  virtual AnsiString GetDisplayName() { return ClassName(); }
  // Tells the collection (Update) unless it is updating: allItems passes no item.
  void Changed(bool allItems);

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

class TCollection : public TPersistent {
  QZ_CLASS(TCollection, TPersistent)

 public:
  explicit TCollection(TClass itemClass);
  ~TCollection() override;

  TCollectionItem* Add();
  TCollectionItem* Insert(int index);
  void Delete(int index);
  void Clear();
  virtual void BeginUpdate() { ++updateCount_; }
  virtual void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* Items(int index) const;
  void SetItems(int index, TCollectionItem* value) { Items(index)->Assign(value); }
  TCollectionItem* operator[](int index) const { return Items(index); }
  TCollectionItem* FindItemID(int id) const;
  TClass ItemClass() const { return itemClass_; }

  // Copies the items of another collection (Add and Assign per item).
  void Assign(TPersistent* source) override;
  AnsiString GetNamePath() override;
  // The name of the owner's published property that holds this collection ("" when none).
  AnsiString PropName();

 protected:
  // Called after changes: item is the changed item, or nullptr when all may have changed.
  virtual void Update(TCollectionItem* item) {}
  virtual void Notify(TCollectionItem* item, TCollectionNotification action) {}
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);

  TClass itemClass_;
  std::vector<TCollectionItem*> items_;
  int updateCount_ = 0;
  int nextID_ = 0;
};

// A collection whose owner (for name paths and streaming) is given at creation.
class TOwnedCollection : public TCollection {
  QZ_CLASS(TOwnedCollection, TCollection)

 public:
  TOwnedCollection(TPersistent* owner, TClass itemClass) : TCollection(itemClass), owner_(owner) {}
  TPersistent* GetOwner() override { return owner_; }

 private:
  TPersistent* owner_;
};

}  // namespace qz
