// The image list a control drags: which image follows the pointer, where, and by which hot spot. While
// dragging, the image shows in a top-level window of its own that takes no input and no activation.
#pragma once

#include "platform/controls/ImgList.h"

namespace qz {

class TDragImageWindow;

class TDragImageList : public TImageList {
  QZ_CLASS(TDragImageList, TImageList)

 public:
  explicit TDragImageList(TComponent* owner);
  ~TDragImageList() override;

  // The image to drag and its hot spot; false for an index outside the list.
  bool SetDragImage(int index, int hotSpotX, int hotSpotY);
  TPoint GetHotSpot() const { return hotSpot_; }
  // Starts dragging with the hot spot at (x, y), screen coordinates; false without images.
  bool BeginDrag(int x, int y);
  bool DragMove(int x, int y);
  bool EndDrag();
  bool Dragging() const { return dragging_; }
  // Where the hot spot stands while dragging (screen coordinates).
  TPoint DragPosition() const { return position_; }
  // The window showing the image while dragging; null otherwise.
  HWND DragWindow() const;

 private:
  void PlaceWindow();
  int dragIndex_ = 0;
  TPoint hotSpot_{};
  TPoint position_{};
  bool dragging_ = false;
  TOwned<TDragImageWindow> window_;
};

}  // namespace qz
