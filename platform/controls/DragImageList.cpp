/*
 * Shows an image in a window of its own that follows the pointer during a drag. SetDragImage picks
 * image and hot spot, BeginDrag creates the window, DragMove shifts it and EndDrag destroys it.
 */
#include "platform/controls/DragImageList.h"

#include "platform/controls/Controls.h"

namespace qz {

// The image on the screen: a top-level window under the pointer that every click passes through.
class TDragImageWindow : public TCustomControl {
  QZ_CLASS(TDragImageWindow, TCustomControl)

 public:
  TDragImageWindow(TDragImageList* images, int index) : TCustomControl(nullptr), images_(images), index_(index) {}

 protected:
  void CreateParams(TCreateParams& p) override {
    TCustomControl::CreateParams(p);
    p.Style = WS_POPUP;
    p.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT;
    p.WndParent = nullptr;
  }
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_NCHITTEST) {
      // Hit tests pass on to the window below, so the image under the pointer does not hide the
      // drop target.
      m.Result = HTTRANSPARENT;
      return;
    }
    TCustomControl::Dispatch(m);
  }
  void Paint() override { images_->Draw(Canvas(), 0, 0, index_); }

 private:
  TDragImageList* images_;
  int index_;
};

TDragImageList::TDragImageList(TComponent* owner) : TImageList(owner) {}

// Defined here, where TDragImageWindow is a complete type that TOwned can delete.
TDragImageList::~TDragImageList() = default;

bool TDragImageList::SetDragImage(int index, int hotSpotX, int hotSpotY) {
  if (index < 0 || index >= Count()) return false;
  dragIndex_ = index;
  hotSpot_ = TPoint{hotSpotX, hotSpotY};
  return true;
}

bool TDragImageList::BeginDrag(int x, int y) {
  // The index is checked again, as images may have gone since SetDragImage.
  if (Count() == 0 || dragIndex_ >= Count()) return false;
  dragging_ = true;
  position_ = TPoint{x, y};
  window_.reset(new TDragImageWindow(this, dragIndex_));
  PlaceWindow();
  return true;
}

bool TDragImageList::DragMove(int x, int y) {
  if (!dragging_) return false;
  position_ = TPoint{x, y};
  PlaceWindow();
  return true;
}

bool TDragImageList::EndDrag() {
  bool was = dragging_;
  dragging_ = false;
  window_.reset();
  return was;
}

// Asking does not create a handle.
HWND TDragImageList::DragWindow() const { return window_ && window_->HandleAllocated() ? window_->Handle() : nullptr; }

void TDragImageList::PlaceWindow() {
  // With the pointer at (200, 150) and hot spot (8, 4) the window starts at (192, 146).
  SetWindowPos(window_->Handle(), HWND_TOPMOST, position_.x - hotSpot_.x, position_.y - hotSpot_.y, Width(), Height(),
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  // Paints at once instead of waiting for the message loop.
  UpdateWindow(window_->Handle());
}

}  // namespace qz
