// Further controls: the timer, panels, images, shapes, bevels and paint boxes.
#pragma once

#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"

namespace qz {

// Registers the controls of this unit for form descriptions (RegisterControlClasses does it for the whole layer).
void RegisterExtControls();

class TTimer : public TComponent {
  QZ_CLASS(TTimer, TComponent)

 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  Cardinal Interval() const { return interval_; }
  void SetInterval(Cardinal interval);
  const TNotifyEvent& OnTimer() const { return onTimer_; }
  void SetOnTimer(TNotifyEvent event);

  static void Publish(TPublisher<TTimer>& p);

 protected:
  virtual void Timer();

 private:
  void UpdateTimer();
  void WndProc(TMessage& m);

  bool enabled_ = true;
  Cardinal interval_ = 1000;
  TNotifyEvent onTimer_;
  HWND window_ = nullptr;
};

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
QZ_ENUM_INFO(TBevelCut, "bvNone", "bvLowered", "bvRaised", "bvSpace")
using TBevelWidth = Integer;
using TBorderWidth = Integer;

// A rectangle framed in two colours, `width` pixels wide; the rectangle shrinks by the frame.
void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width);

// ---- panel ----------------------------------------------------------------------------------------------

class TCustomPanel : public TCustomControl {
  QZ_CLASS(TCustomPanel, TCustomControl)

 public:
  explicit TCustomPanel(TComponent* owner);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut v);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut v);
  TBevelWidth BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(TBevelWidth v);
  TBorderWidth BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(TBorderWidth v);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle v);
  // The panel shows its parent's background instead of filling with Color.
  bool ParentBackground() const { return parentBackground_; }
  void SetParentBackground(bool v);
  // Resizing repaints the whole panel (else only the uncovered parts).
  bool FullRepaint() const { return fullRepaint_; }
  void SetFullRepaint(bool v) { fullRepaint_ = v; }

  template <class T>
  static void PublishPanel(TPublisher<T>& p) {
    PublishCaption(p);
    PublishColorAndFont(p);
    PublishMouseEvents(p);
    PublishKeyEvents(p);
    PublishPopupMenu(p);
    p.Enum("Alignment", &TCustomPanel::Alignment, &TCustomPanel::SetAlignment).Default(taCenter);
    p.Enum("BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner).Default(bvNone);
    p.Enum("BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter).Default(bvRaised);
    p.Integer("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
    p.Integer("BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth).Default(0);
    p.Enum("BorderStyle", &TCustomPanel::BorderStyle, &TCustomPanel::SetBorderStyle).Default(bsNone);
    p.Bool("FullRepaint", &TCustomPanel::FullRepaint, &TCustomPanel::SetFullRepaint).Default(true);
    p.Bool("ParentBackground", &TCustomPanel::ParentBackground, &TCustomPanel::SetParentBackground).Default(false);
    p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
    p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(false);
  }

 protected:
  void CreateParams(TCreateParams& params) override;
  void AdjustClientRect(TRect& rect) override;
  void Paint() override;
  void PaintBackground(HDC dc) override;
  void CMTextChanged(TMessage& m) override { Invalidate(); }
  // Draws the caption in the rectangle by Alignment (single line, vertically centred).
  void DrawCaption(TRect rect);

 private:
  void Changed();
  TAlignment alignment_ = taCenter;
  TBevelCut bevelInner_ = bvNone;
  TBevelCut bevelOuter_ = bvRaised;
  TBevelWidth bevelWidth_ = 1;
  TBorderWidth borderWidth_ = 0;
  TBorderStyle borderStyle_ = bsNone;
  bool parentBackground_ = false;
  bool fullRepaint_ = true;
};

class TPanel : public TCustomPanel {
  QZ_CLASS(TPanel, TCustomPanel)

 public:
  explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
  static void Publish(TPublisher<TPanel>& p) { PublishPanel(p); }
};

// ---- image ----------------------------------------------------------------------------------------------

class TImage : public TGraphicControl {
  QZ_CLASS(TImage, TGraphicControl)

 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;

  TPicture* Picture() const { return picture_.get(); }
  void SetPicture(TPicture* picture) { picture_->Assign(picture); }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v);
  bool Center() const { return center_; }
  void SetCenter(bool v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  // Stretched pictures keep their aspect ratio (and small ones are enlarged only with Stretch).
  bool Proportional() const { return proportional_; }
  void SetProportional(bool v);
  // The control takes the picture's size.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  // A bitmap picture to draw on (an empty picture becomes a bitmap of the control's size).
  TCanvas* Canvas();
  // Where the picture is drawn in the control.
  TRect DestRect();

  static void Publish(TPublisher<TImage>& p);

 protected:
  void Paint() override;

 private:
  void PictureChanged(TObject* sender);
  TOwned<TPicture> picture_;
  bool stretch_ = false;
  bool center_ = false;
  bool transparent_ = false;
  bool proportional_ = false;
  bool autoSize_ = false;
};

// ---- shape, bevel, paint box ---------------------------------------------------------------------------

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
QZ_ENUM_INFO(TShapeType, "stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle")

class TShape : public TGraphicControl {
  QZ_CLASS(TShape, TGraphicControl)

 public:
  explicit TShape(TComponent* owner);
  ~TShape() override;

  TShapeType Shape() const { return shape_; }
  void SetShape(TShapeType v);
  TPen* Pen() const { return pen_.get(); }
  void SetPen(TPen* pen) { pen_->Assign(pen); }
  TBrush* Brush() const { return brush_.get(); }
  void SetBrush(TBrush* brush) { brush_->Assign(brush); }

  static void Publish(TPublisher<TShape>& p);

 protected:
  void Paint() override;

 private:
  void StyleChanged(TObject*) { Invalidate(); }
  TShapeType shape_ = stRectangle;
  TOwned<TPen> pen_;
  TOwned<TBrush> brush_;
};

enum TBevelStyle { bsLowered, bsRaised };
QZ_ENUM_INFO(TBevelStyle, "bsLowered", "bsRaised")
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
QZ_ENUM_INFO(TBevelShape, "bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer")

class TBevel : public TGraphicControl {
  QZ_CLASS(TBevel, TGraphicControl)

 public:
  explicit TBevel(TComponent* owner);
  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape v);
  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle v);

  static void Publish(TPublisher<TBevel>& p);

 protected:
  void Paint() override;

 private:
  TBevelShape shape_ = bsBox;
  TBevelStyle style_ = bsLowered;
};

class TPaintBox : public TGraphicControl {
  QZ_CLASS(TPaintBox, TGraphicControl)

 public:
  explicit TPaintBox(TComponent* owner);
  TNotifyEvent OnPaint;

  static void Publish(TPublisher<TPaintBox>& p);

 protected:
  void Paint() override;
};


// ---- splitter -------------------------------------------------------------------------------------------------

enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };
QZ_ENUM_INFO(TResizeStyle, "rsNone", "rsLine", "rsUpdate", "rsPattern")

// A bar aligned beside another aligned control; dragging it resizes that control (not below MinSize). With
// rsUpdate the control follows the mouse, with the other styles it takes its size when the button is released.
class TSplitter : public TGraphicControl {
  QZ_CLASS(TSplitter, TGraphicControl)

 public:
  explicit TSplitter(TComponent* owner);

  bool Beveled() const { return beveled_; }
  void SetBeveled(bool v);
  int MinSize() const { return minSize_; }
  void SetMinSize(int v) { minSize_ = v; }
  TResizeStyle ResizeStyle() const { return resizeStyle_; }
  void SetResizeStyle(TResizeStyle v) { resizeStyle_ = v; }
  // The control the splitter resizes: the visible sibling of the same alignment that touches it.
  TControl* FindControl();

  TNotifyEvent OnMoved;

  static void Publish(TPublisher<TSplitter>& p);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  bool Horizontal() const { return Align() == alLeft || Align() == alRight; }
  // The control's size for the mouse at (x, y) in splitter coordinates.
  int NewSize(int x, int y);
  void ApplySize(int size);
  bool beveled_ = false;
  int minSize_ = 30;
  TResizeStyle resizeStyle_ = rsPattern;
  TControl* control_ = nullptr;  // while dragging
  TPoint downAt_{};
  int startSize_ = 0;
};

}  // namespace qz
