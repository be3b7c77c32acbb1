/*
 * Creates the item vector and releases the records before the vector drops their pointers.
 */
#include "foundation/UBaseObject.h"

namespace qz {

TBaseObject::TBaseObject() : items_(NewAnsiStringPointerVector()) {}

void TBaseObject::Clear() {
  for (Integer i = 0; i < items_->Count(); ++i) ReleaseItem(items_->Items(i)->Data);
  items_->Clear();
}

}  // namespace qz
