// Base of objects that own a string-keyed collection of records, kept in a string-and-pointer vector.
#pragma once

#include "foundation/ICAnsiStringPointerVector.h"

namespace qz {

class TBaseObject : public TObject {
  QZ_CLASS(TBaseObject, TObject)

 public:
  TBaseObject();
  // Runs Clear while the descendant still exists: free these objects with Free (TOwned).
  void BeforeDestruction() override { Clear(); }

  virtual Integer Count() const { return items_->Count(); }
  // Frees the record that an item's Data refers to.
  virtual void ReleaseItem(void* data) = 0;
  // ReleaseItem for every item from index 0 upward, then empties the vector.
  void Clear();

  TICAnsiStringPointerVector& Items() { return *items_; }
  const TICAnsiStringPointerVector& Items() const { return *items_; }

 private:
  TOwned<TICAnsiStringPointerVector> items_;
};

}  // namespace qz
