// The document of a control: the formatted document with a focused item among its items and the inserted
// controls, its background and the buffered painting of the control.
#pragma once

#include "richtext/view/format/CRFFData.h"

namespace qz {

class TRFBackground;

enum TRFTabNavigationType { rftnNone, rftnTab, rftnCtrlTab };
QZ_ENUM_INFO(TRFTabNavigationType, "rftnNone", "rftnTab", "rftnCtrlTab")

class TRFControlData : public TCustomRFFormattedData {
  QZ_CLASS(TRFControlData, TCustomRFFormattedData)

 public:
  TRFControlData() = default;

  // The document (this one or a nested one) holding the focused item, and that item; none: nullptr, -1.
  TCustomRFData* FocusedRFData = nullptr;
  Integer FocusedInnerItemNo = -1;
  TRFTabNavigationType TabNavigation = rftnTab;

  virtual TRFBackground* GetBackground() = 0;
  // The vertical offset of a document shorter than the window.
  virtual Integer GetVAlignOffset() { return 0; }

  void ClearTemporal() override;
  // Paints the background of the document area under rect (canvas coordinates, the canvas being one of
  // rect's size when it is not the control's).
  void DrawBackground(TCanvas* canvas, const TRect& rect);
  // Paints the clip rectangle of the control's canvas through an off-screen bitmap; an exception while
  // painting shows "Error:" and its message in red instead.
  virtual void PaintBuffered();
};

}  // namespace qz
