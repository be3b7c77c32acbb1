// Height-balanced binary tree of item objects.
#pragma once

#include "platform/classes/Components.h"

namespace qz {

// One item of a TBinTree; descendants supply the ordering and the copying of their contents.
class TBinTreeItem : public TObject {
  QZ_CLASS(TBinTreeItem, TObject)

 public:
  // Positive when this item sorts after other, negative before, 0 equal.
  virtual signed char Compare(TBinTreeItem* other) = 0;
  // Copies this item's contents into other.
  virtual void CopyTo(TBinTreeItem* other) = 0;

  TBinTreeItem* Greater = nullptr;
  TBinTreeItem* Lesser = nullptr;
  signed char Balance = 0;  // 1: the lesser side one level taller, -1: the greater side
  Integer Extra = 0;        // travels with the item's contents
};

class TBinTree : public TPersistent {
  QZ_CLASS(TBinTree, TPersistent)

 public:
  TBinTree() = default;
  ~TBinTree() override;

  // Takes ownership of item and returns true; when an equal item exists, Founded is set to it, item is
  // not taken and the result is false.
  bool Add(TBinTreeItem* item);
  // Removes and frees the node equal to item (item being the left-hand operand of Compare).
  bool Delete(TBinTreeItem* item);

  TBinTreeItem* Root() const { return root_; }
  TBinTreeItem* Founded() const { return founded_; }
  Integer Count() const { return count_; }

  static void Publish(TPublisher<TBinTree>& p);

 private:
  TBinTreeItem* root_ = nullptr;
  TBinTreeItem* founded_ = nullptr;
  Integer count_ = 0;
};

}  // namespace qz
