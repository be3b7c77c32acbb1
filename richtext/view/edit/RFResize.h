// The eight resize grips around a selected picture or control and a resize drag in progress: where the grips
// are, which one the mouse is over, how the dragged rectangle follows the mouse (at least 2 pixels, symmetric
// with Ctrl, proportional with Shift and always at the corners) and how grips and rectangle are drawn.
// Coordinates are document pixels; the scroll offsets turn window coordinates into them.
#pragma once

#include "platform/controls/Controls.h"
#include "platform/controls/Graphics.h"
#include "richtext/model/RFItemBase.h"
#include "richtext/model/DLines.h"

namespace qz {

class TRFItemResizer : public TObject {
  QZ_CLASS(TRFItemResizer, TObject)

 public:
  TRFItemResizer(TRFDrawLineInfo* drawItem, int drawIndex, TCustomRFItemInfo* item);

  Integer Width = 0, Height = 0;
  TRFDrawLineInfo* DrawItem;
  int DrawIndex;
  int ItemNo;
  bool Dragging = false;
  bool Cancelled = false;
  Byte Grip = 0;
  Integer GrabX = 0, GrabY = 0;
  TRect DragRect;
  TCustomRFItemInfo* Item;
  Byte GripsOutside = 0;

  void DrawHandles(TCanvas* canvas, Integer scrollX, Integer scrollY);
  bool GetGripAt(Integer x, Integer y, Byte& grip, Integer scrollX, Integer scrollY) const;
  static TCursor GetGripCursor(Byte grip);
  static bool IsCornerGrip(Byte grip) { return grip < 4; }
  bool BeginDrag(Integer x, Integer y, Integer scrollX, Integer scrollY);
  void DragTo(TShiftState shift, Integer x, Integer y, Integer scrollX, Integer scrollY);
  void DrawDragRect(TCanvas* canvas, Integer scrollX, Integer scrollY);
  void EndDrag();
  void CancelDrag();

 private:
  // The grip's place on the item's edge, and moved by the placement offset.
  TPoint GripPosition(Byte grip) const;
  TPoint GripOffsetPosition(Byte grip) const;
  void AdjustDragRect(TShiftState shift, bool movedLeft, bool movedTop, bool movedRight, bool movedBottom);
};

}  // namespace qz
