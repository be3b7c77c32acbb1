#include "platform/controls/DragImageList.h"

namespace qz {

bool TDragImageList::SetDragImage(int index, int hotSpotX, int hotSpotY) {
  if (index < 0 || index >= Count()) return false;
  dragIndex_ = index;
  hotSpot_ = TPoint{hotSpotX, hotSpotY};
  return true;
}

bool TDragImageList::BeginDrag(int x, int y) {
  if (Count() == 0 || dragIndex_ >= Count()) return false;
  dragging_ = true;
  position_ = TPoint{x, y};
  return true;
}

bool TDragImageList::DragMove(int x, int y) {
  if (!dragging_) return false;
  position_ = TPoint{x, y};
  return true;
}

bool TDragImageList::EndDrag() {
  bool was = dragging_;
  dragging_ = false;
  return was;
}

}  // namespace qz
