// A document dragging its own selection, as the control's OLE drag starts it: the drop source's data object
// and the effects it allows; End finishes the drag after the drop as the control does.
#pragma once

#include "platform/gui/Ole.h"
#include "richtext/view/control/RFRFData.h"

#include <gtest/gtest.h>

namespace qz {

class OwnDrag {
 public:
  explicit OwnDrag(TRichFlowRFData* document) : document_(document) {
    IDropSource* source = nullptr;
    EXPECT_TRUE(document->InitDragging(source, OkEffects));
    if (!source) return;
    document->State[dsDragging] = true;
    source->QueryInterface(IDataObject::IID, reinterpret_cast<void**>(&Data));
  }
  OwnDrag(const OwnDrag&) = delete;
  OwnDrag& operator=(const OwnDrag&) = delete;
  ~OwnDrag() { End(DROPEFFECT_NONE); }
  // The drag ends with the drop's effect (a move deletes the dragged selection).
  void End(DWORD effect) {
    if (!Data) return;
    Data->Release();
    Data = nullptr;
    document_->State[dsDragging] = false;
    document_->DoneDragging(effect == DROPEFFECT_MOVE);
  }

  IDataObject* Data = nullptr;
  DWORD OkEffects = 0;

 private:
  TRichFlowRFData* document_;
};

}  // namespace qz
