// The document of a control: the formatted document with a focused item among its items and the inserted
// controls, its background and the buffered painting of the control.
#pragma once

#include "richtext/view/format/CRFFData.h"

namespace qz {

class TRFBackground;

enum TRFTabNavigationType { rftnNone, rftnTab, rftnCtrlTab };

// A click (or a focus from no window) gave the control the focus: the next focus navigation is skipped.
constexpr int dsSkipFocusNavigation = 19;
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
  Integer GetVAlignOffset() override { return 0; }

  void ClearTemporal() override;
  // The focused item of this document and the item (of this or a nested document) inside it that has the
  // focus; the one focused before is told it lost it.
  void SetFocusedItem(int itemNo, TCustomRFData* innerData, Integer innerItemNo);
  void SetFocusedItem(int itemNo) override { SetFocusedItem(itemNo, this, itemNo); }
  bool FocusesItems() override { return true; }
  // The focused item loses the focus with the selection.
  void Deselect(bool makeEvent) override;
  // Dotted rectangles around the pieces of the focused item when it asks for them; drawn twice they are gone.
  void DrawFocusRects(TCanvas* canvas);
  // Moves the focus to the next (backward: previous) hyperlink or inserted control; past the last one the
  // focus goes on to the next control of the form. fromControl: the control that had the focus, the
  // document's own control for the Tab key.
  void TabNavigate(bool backward, TWinControl* fromControl);
  // Return on the focused item: a hyperlink jumps.
  void ExecuteFocusedItem();
  // Paints the background of the document area under rect (canvas coordinates, the canvas being one of
  // rect's size when it is not the control's).
  virtual void DrawBackground(TCanvas* canvas, const TRect& rect);
  // Paints the clip rectangle of the control's canvas through an off-screen bitmap; an exception while
  // painting shows "Error:" and its message in red instead.
  virtual void PaintBuffered();

 private:
  int FindControlItemNo(TControl* control);
  // In the tab order of the control's form, the next control after (before) it that lies outside it and
  // takes the focus; the list wraps round.
  TWinControl* NextControlOutside(TWinControl* control, bool backward);
  void PaintFailure(TCanvas* canvas, const AnsiString& failure);
  void ClearInnerFocus();
};

}  // namespace qz
