// A document dragging its own selection, as the control's OLE drag starts it (the outermost document marked
// as dragging): the drop source's data object and the effects it allows; End finishes the drag after the drop
// as the control does.
#pragma once

#include "platform/gui/Ole.h"
#include "richtext/view/control/RFRFData.h"

#include <gtest/gtest.h>

namespace qz {

class OwnDrag {
 public:
  explicit OwnDrag(TRichFlowRFData* document) : document_(document), outermost_(document->GetOutermostDocument()) {
    IDropSource* source = nullptr;
    EXPECT_TRUE(document->InitDragging(source, OkEffects));
    if (!source) return;
    outermost_->State[dsDragging] = true;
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
    outermost_->State[dsDragging] = false;
    if (document_) document_->DoneDragging(effect == DROPEFFECT_MOVE);
  }
  // The document went during the drop (a cell editor the drop closed) and ended its drag as it went.
  void DocumentWent() { document_ = nullptr; }

  IDataObject* Data = nullptr;
  DWORD OkEffects = 0;

 private:
  TRichFlowRFData* document_;
  TCustomRFData* outermost_;
};

}  // namespace qz
