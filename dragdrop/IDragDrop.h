// The drag-and-drop binding of a form, for now without OLE: it keeps its handlers, hands text drops to
// them and starts no system drag.
#pragma once

#include "platform/controls/Controls.h"

#include <functional>

namespace qz {

inline constexpr int DragDataBlockSize = 64177;

using TDropTextHandler = std::function<void(TControl* target, const AnsiString& text)>;
using TGetDragTextHandler = std::function<AnsiString(TControl* source)>;

class TIDragDrop : public TComponent {
  QZ_CLASS(TIDragDrop, TComponent)

 public:
  explicit TIDragDrop(TComponent* ownerForm);

  void SetOnDropText(TDropTextHandler handler) { onDropText_ = std::move(handler); }
  const TDropTextHandler& GetOnDropText() const { return onDropText_; }
  void SetOnGetDragText(TGetDragTextHandler handler) { onGetDragText_ = std::move(handler); }
  const TGetDragTextHandler& GetOnGetDragText() const { return onGetDragText_; }

  // The drag text from the get-drag-text handler (empty without one).
  AnsiString GetDragText(TControl* source) const;
  // Hands dropped text to the drop-text handler; false without one.
  bool TargetDrop(TControl* target, const AnsiString& text);
  // A drag from the control with the private data block; false: no drag ran.
  bool StartDragWithBlock(TControl* control, const void* block, TPoint point);

 private:
  TDropTextHandler onDropText_;
  TGetDragTextHandler onGetDragText_;
};

// True when the mouse left the drag rectangle with the button held (never, until OLE drags exist).
bool DetectDragStart(HWND window, TPoint point);

}  // namespace qz
