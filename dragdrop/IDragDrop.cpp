#include "dragdrop/IDragDrop.h"

namespace qz {

TIDragDrop::TIDragDrop(TComponent* ownerForm) : TComponent(ownerForm) {}

AnsiString TIDragDrop::GetDragText(TControl* source) const {
  return onGetDragText_ ? onGetDragText_(source) : AnsiString();
}

bool TIDragDrop::TargetDrop(TControl* target, const AnsiString& text) {
  if (!onDropText_) return false;
  onDropText_(target, text);
  return true;
}

bool TIDragDrop::StartDragWithBlock(TControl* control, const void* block, TPoint point) { return false; }

bool DetectDragStart(HWND window, TPoint point) { return false; }

}  // namespace qz
