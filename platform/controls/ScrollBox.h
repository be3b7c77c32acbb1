// Scrolling containers: the window scroll bars of a control (TControlScrollBar), TScrollingWinControl and
// TScrollBox.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"  // TScrollBarKind

namespace qz {

// Registers TScrollBox for form descriptions (RegisterControlClasses does it for the whole layer).
void RegisterScrollBox();

class TScrollingWinControl;

// One window scroll bar of a scrolling control: Range is the extent of the contents along the bar, Position
// the scrolled distance (0 .. Range - client size). The bar shows while Visible and the range exceeds the
// client area.
class TControlScrollBar : public TPersistent {
  QZ_CLASS(TControlScrollBar, TPersistent)

 public:
  TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind) : control_(control), kind_(kind) {}
  void Assign(TPersistent* source) override;

  TScrollBarKind Kind() const { return kind_; }
  int Range() const { return range_; }
  // Setting the range by hand switches the control's AutoScroll off.
  void SetRange(int v);
  int Position() const { return position_; }
  // Scrolls the contents (clamped to the range).
  void SetPosition(int v);
  int Increment() const { return increment_; }
  void SetIncrement(int v) { increment_ = std::max(1, v); }
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  // The thumb scrolls the contents while it is dragged (else only where it is let go).
  bool Tracking() const { return tracking_; }
  void SetTracking(bool v) { tracking_ = v; }
  // The bar shows (Visible, and the range is larger than the client area).
  bool IsScrollBarVisible() const;
  // The largest position.
  int MaxPosition() const;

  static void Publish(TPublisher<TControlScrollBar>& p);

 private:
  friend class TScrollingWinControl;
  int ClientSize() const;
  void ScrollMessage(int code);
  // Passes range, page and position to the window scroll bar.
  void Update();

  TScrollingWinControl* control_;
  TScrollBarKind kind_;
  int range_ = 0;
  int position_ = 0;
  int increment_ = 8;
  bool visible_ = true;
  bool tracking_ = false;
};

class TScrollingWinControl : public TWinControl {
  QZ_CLASS(TScrollingWinControl, TWinControl)

 public:
  explicit TScrollingWinControl(TComponent* owner);
  ~TScrollingWinControl() override;

  TControlScrollBar* HorzScrollBar() const { return horz_.get(); }
  void SetHorzScrollBar(TControlScrollBar* v) { horz_->Assign(v); }
  TControlScrollBar* VertScrollBar() const { return vert_.get(); }
  void SetVertScrollBar(TControlScrollBar* v) { vert_->Assign(v); }
  // The ranges follow the extent of the child controls.
  bool AutoScroll() const { return autoScroll_; }
  void SetAutoScroll(bool v);
  // Scrolls so that the child control (also a deeper one) is wholly visible where it fits.
  void ScrollInView(TControl* control);
  // Moves every child control by (dx, dy) and the window contents with them.
  void ScrollBy(int dx, int dy);

  void Dispatch(TMessage& m) override;

 protected:
  friend class TControlScrollBar;
  void CreateWnd() override;
  void AdjustClientRect(TRect& rect) override;
  void AlignControls(TControl* control, TRect& rect) override;
  void ControlBoundsChanged(TControl* control) override;
  void WMSize(TMessage& m) override;
  // Recomputes the ranges from the children (AutoScroll) and updates both bars.
  void UpdateScrollBars();

 private:
  void CalcAutoRange();

  TOwned<TControlScrollBar> horz_;
  TOwned<TControlScrollBar> vert_;
  bool autoScroll_ = true;
  bool updating_ = false;
};

class TScrollBox : public TScrollingWinControl {
  QZ_CLASS(TScrollBox, TScrollingWinControl)

 public:
  explicit TScrollBox(TComponent* owner);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle v);

  static void Publish(TPublisher<TScrollBox>& p);

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  TBorderStyle borderStyle_ = bsSingle;
};

}  // namespace qz
