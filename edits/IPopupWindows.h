// Popups of the edits: top-most tool windows that never take the activation, placed next to their owner and
// kept on the desktop; the drop-down list; the popup with a caption bar that moves it and a size grip.
#pragma once

#include "edits/IEditButtons.h"
#include "platform/controls/StdCtrls.h"

namespace qz {

// True while the user moves or sizes a clip popup (the choice edits keep their popup open on focus loss).
extern bool PopupMoving;

// The two edit families share the popups' code; the EC family places and sizes them a little differently.
enum TEditFamily : Byte { efI, efEC };

// Placement kinds: 0 at the bounds (screen), 1 below the owner left-aligned, 2 below right-aligned, 3 at a
// point of the owner's client area, 4 to the owner's right. The position, and the fit result (-1 when not
// fitted; else bit 1 moved up, bit 2 moved left) for the desktop given. Without an owner a fitted popup stays
// above the primary screen's bottom; in the EC family inside all its edges.
TPoint PopupPosition(int kind, const TRect& bounds, TControl* owner, bool fit, const TRect& desktop, int& result,
                     TEditFamily family = efI);
// Places the window by PopupPosition on the real desktop and shows it without activation, on top.
int PlacePopup(HWND handle, int kind, const TRect& bounds, TControl* owner, bool fit, TEditFamily family = efI);

class TI_PopupWindow : public TCustomControl {
  QZ_CLASS(TI_PopupWindow, TCustomControl)

 public:
  explicit TI_PopupWindow(TComponent* owner, TEditFamily family = efI);

  TEditFamily Family() const { return family_; }
  TControl* OwnerControl() const { return ownerControl_; }
  const TRect& PopupBounds() const { return bounds_; }
  bool Fit() const { return fit_; }
  void SetFit(bool v) { fit_ = v; }
  Byte PlacementKind() const { return placementKind_; }
  void SetPlacementKind(Byte kind);
  int PlacementResult() const { return placementResult_; }

  void SetBounds(int left, int top, int width, int height) override;
  virtual void SetPlacementResult(int value) { placementResult_ = value; }
  virtual void PopupShow();
  virtual void PopupHide();

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& m) override;

 private:
  int Place();
  TEditFamily family_;
  TControl* ownerControl_;
  TRect bounds_{};
  bool fit_ = true;
  Byte placementKind_ = 0;
  int placementResult_ = 0;
};

class TI_PopupListBox : public TCustomListBox {
  QZ_CLASS(TI_PopupListBox, TCustomListBox)

 public:
  explicit TI_PopupListBox(TComponent* owner, TEditFamily family = efI);

  TEditFamily Family() const { return family_; }
  TControl* OwnerControl() const { return ownerControl_; }
  const TRect& PopupBounds() const { return bounds_; }
  Byte ListPlacement() const { return placementKind_; }
  void SetListPlacement(Byte kind);
  // 0 none, 1 a black line, 2 a raised double edge.
  Byte PopupBorderStyle() const { return borderStyle_; }
  void SetBorderStyle(Byte style);
  int BorderWidth() const { return borderWidth_; }
  int RowLimit() const { return rowLimit_; }
  void SetRowLimit(int rows) { rowLimit_ = rows; }

  void SetBounds(int left, int top, int width, int height) override;
  void ShowList();
  void UpdateItemHeight();
  // Rows × row height + the borders; in the EC family at most half the screen high.
  void SizeToRows();

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& m) override;
  void DrawItem(int index, TRect rect, TOwnerDrawState state) override;
  bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;

 private:
  void PaintBorder();
  TEditFamily family_;
  TControl* ownerControl_;
  TRect bounds_{};
  bool fit_ = true;
  Byte placementKind_ = 0;
  Byte borderStyle_ = 0;
  int borderWidth_ = 0;
  int rowLimit_ = 8;
};

// Hot zones of the clip popup.
enum : Byte { pzSizeGrip, pzCaption, pzElsewhere, pzClient, pzButton, pzGripStrip };
// Options of the clip popup.
enum : Byte { poCaptionBar = 1, poSizeGrip = 2 };

class TI_ClipPopup : public TI_PopupWindow {
  QZ_CLASS(TI_ClipPopup, TI_PopupWindow)

 public:
  explicit TI_ClipPopup(TComponent* owner);

  TI_EditButtons* Buttons() const { return buttons_.get(); }
  Byte HotZone() const { return hotZone_; }
  Byte Options() const { return options_; }
  void SetOptions(Byte options);
  Byte PopupBorderStyle() const { return borderStyle_; }
  void SetBorderStyle(Byte style);
  int BorderWidth() const { return borderWidth_; }
  const TRect& Extents() const { return extents_; }

  void PopupShow() override;
  // The modal move (mode 1) or size (mode 0) loop from the screen point (x, y); the bottom edge follows in
  // whole steps.
  void DragPopup(int x, int y, int step, int mode);

 protected:
  void CreateWnd() override;
  void Dispatch(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  virtual void DrawBorder();
  virtual void DrawCaptionBar(HDC dc, RECT r);
  virtual void DrawSizeGrip(HDC dc, RECT r);
  virtual void UpdateNonClientExtents();
  virtual void UpdateContents() {}

 private:
  LRESULT HitTest(TPoint screen, LRESULT inherited);
  TOwned<TI_EditButtons> buttons_;
  Byte hotZone_ = pzElsewhere;
  Byte options_ = 0;
  Byte borderStyle_ = 0;
  int borderWidth_ = 0;
  TRect extents_{};
};

}  // namespace qz
