/*
 * Implements a timer and a set of simple visual controls. The setters here store a value and then
 * trigger what depends on it: a repaint, a realignment of children, a new window or a restarted
 * timer. Drawing is left to the Paint methods, which work from the current size and fields.
 * Frame3D shrinks the rectangle it is given, so that the panel can nest its frames. The image and
 * the shape own their picture, pen and brush and hear of changes through OnChange, which their
 * destructors disconnect. The splitter carries a drag from MouseDown to MouseUp in control_,
 * downAt_ and startSize_.
 */
#include "platform/controls/ExtCtrls.h"

#include "platform/controls/ControlsConsts.h"
#include "platform/rtl/Cp1252.h"

#include <algorithm>

namespace qz {

namespace {

// Timer ids are counted per window, and every TTimer has a window of its own, so one fixed id does
// not clash between timers.
constexpr UINT_PTR kTimerId = 1;
const AnsiString SImageCanvasNeedsBitmap = "Ein Bild kann nur geändert werden, wenn es ein Bitmap enthält"_a;

}  // namespace

// A new control of this unit belongs in this list, because form descriptions name their classes as
// text and need them registered.
void RegisterExtControls() {
  RegisterClasses({TTimer::StaticClass(), TPanel::StaticClass(), TImage::StaticClass(), TShape::StaticClass(),
                   TBevel::StaticClass(), TPaintBox::StaticClass(), TSplitter::StaticClass()});
}

// ---- timer ------------------------------------------------------------------------------------------------

TTimer::TTimer(TComponent* owner) : TComponent(owner) { window_ = AllocateHWnd(TWndMethod(this, &TTimer::WndProc)); }

// With enabled_ cleared, UpdateTimer can only stop the timer and not start it again. This has to
// happen while the window still exists, because the timer is tied to it.
TTimer::~TTimer() {
  enabled_ = false;
  UpdateTimer();
  DeallocateHWnd(window_);
}

// Stops the running timer first and starts a new one only with a non-zero interval, enabled_ set
// and a handler assigned. A call therefore also restarts the current interval from zero. When
// SetTimer fails the exception leaves the new property value stored, with no timer running.
void TTimer::UpdateTimer() {
  KillTimer(window_, kTimerId);
  if (interval_ != 0 && enabled_ && onTimer_ && !SetTimer(window_, kTimerId, interval_, nullptr))
    throw EOutOfResources(SOutOfResources);
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  UpdateTimer();
}

void TTimer::SetInterval(Cardinal interval) {
  if (interval == interval_) return;
  interval_ = interval;
  UpdateTimer();
}

// There is no test for an unchanged handler, so assigning the same one again restarts the
// interval. An empty event stops the timer.
void TTimer::SetOnTimer(TNotifyEvent event) {
  onTimer_ = std::move(event);
  UpdateTimer();
}

// Receives the messages of the timer's own window, so ticks arrive only while the thread that
// created it dispatches messages.
void TTimer::WndProc(TMessage& m) {
  if (m.Msg == WM_TIMER) {
    try {
      Timer();
    } catch (...) {
      // An exception must not unwind through the system's window procedure call, so a failing
      // OnTimer handler is reported here and the timer keeps running.
      HandleControlException();
    }
    return;
  }
  m.Result = DefWindowProc(window_, m.Msg, m.WParam, m.LParam);
}

void TTimer::Timer() {
  if (onTimer_) onTimer_(this);
}

void TTimer::Publish(TPublisher<TTimer>& p) {
  // The defaults repeat the initial values of the fields in the class (true and 1000); the two
  // have to be changed together.
  p.Bool("Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(true);
  p.Property("Interval", &TTimer::Interval, &TTimer::SetInterval).Default(1000);
  p.Event("OnTimer", &TTimer::OnTimer, &TTimer::SetOnTimer);
}

// ---- frames -------------------------------------------------------------------------------------------------

void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width) {
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(psSolid);
  // The lines below run through the last pixel inside the rectangle, while right and bottom lie
  // one past it. They are moved in by one for the loop and back out afterwards. A 10 x 10
  // rectangle at 0, 0 with width 1 is drawn along 0 and 9 and comes back as 1, 1, 9, 9. With width
  // 0 nothing is drawn and the rectangle is unchanged.
  --rect.bottom;
  --rect.right;
  for (int i = 0; i < width; ++i) {
    canvas->Pen()->SetColor(topColor);
    TPoint top[] = {{rect.left, rect.bottom}, {rect.left, rect.top}, {rect.right, rect.top}};
    canvas->Polyline(top);
    canvas->Pen()->SetColor(bottomColor);
    // A polyline leaves out its end point, so the last point lies one pixel beyond the left edge
    // to get the bottom left corner painted. The top right corner, left out by the first polyline,
    // is the start of this one and takes bottomColor.
    TPoint bottom[] = {{rect.right, rect.top}, {rect.right, rect.bottom}, {rect.left - 1, rect.bottom}};
    canvas->Polyline(bottom);
    rect = Rect(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1);
  }
  ++rect.bottom;
  ++rect.right;
}

namespace {

// Any cut other than bvLowered gets the raised colours, bvSpace included. Callers test for bvNone
// themselves.
void BevelColors(TBevelCut cut, TColor& top, TColor& bottom) {
  top = cut == bvLowered ? clBtnShadow : clBtnHighlight;
  bottom = cut == bvLowered ? clBtnHighlight : clBtnShadow;
}

}  // namespace

// ---- panel ----------------------------------------------------------------------------------------------------

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  // csOpaque tells the parent that it need not paint behind the panel, which relies on Paint
  // filling the whole client area.
  controlStyle_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks,
                   csReplicatable};
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
}

// For values that AdjustClientRect uses: the space left for aligned children changes, so they are
// laid out again before the repaint. Alignment and background do not move children and just
// invalidate.
void TCustomPanel::Changed() {
  Realign();
  Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut v) {
  if (v == bevelInner_) return;
  bevelInner_ = v;
  Changed();
}

void TCustomPanel::SetBevelOuter(TBevelCut v) {
  if (v == bevelOuter_) return;
  bevelOuter_ = v;
  Changed();
}

// A width below 1 is ignored without an error, and the old value stays. To remove a bevel set its
// cut to bvNone.
void TCustomPanel::SetBevelWidth(TBevelWidth v) {
  if (v == bevelWidth_ || v < 1) return;
  bevelWidth_ = v;
  Changed();
}

void TCustomPanel::SetBorderWidth(TBorderWidth v) {
  if (v == borderWidth_ || v < 0) return;
  borderWidth_ = v;
  Changed();
}

void TCustomPanel::SetBorderStyle(TBorderStyle v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  // The border is a window style that CreateParams sets, so it takes a new window to show the
  // change.
  RecreateWnd();
}

void TCustomPanel::SetParentBackground(bool v) {
  if (v == parentBackground_) return;
  parentBackground_ = v;
  Invalidate();
}

// The redraw styles are cleared first, so that fullRepaint_ alone decides on them whatever the
// base class has set. The flag is read when the window is created, so a later change counts from
// the next creation on.
void TCustomPanel::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  if (borderStyle_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
  params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
  if (fullRepaint_) params.WindowClass.style |= CS_HREDRAW | CS_VREDRAW;
}

// Has to match the frames that Paint draws, or aligned children would cover them or leave a gap.
// With a border of 2, both bevels set and a bevel width of 1 the inset is 2 + 1 + 1 = 4 on each
// side.
void TCustomPanel::AdjustClientRect(TRect& rect) {
  int inset = borderWidth_ + (bevelOuter_ != bvNone ? bevelWidth_ : 0) + (bevelInner_ != bvNone ? bevelWidth_ : 0);
  rect = Rect(rect.left + inset, rect.top + inset, rect.right - inset, rect.bottom - inset);
}

void TCustomPanel::PaintBackground(HDC) {}  // Paint covers the whole client area

// Works from the outside in: outer bevel, border, inner bevel, then the fill and the caption, with
// r shrinking at every Frame3D. A new 185 x 41 panel has an outer bevel of 1 and no border, which
// leaves 183 x 39 to fill.
void TCustomPanel::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  TColor top, bottom;
  if (bevelOuter_ != bvNone) {
    BevelColors(bevelOuter_, top, bottom);
    Frame3D(c, r, top, bottom, bevelWidth_);
  }
  // The parent's background means its plain colour here; the border between the bevels gets the
  // same colour as the inside.
  TColor fill = parentBackground_ && Parent() ? Parent()->Color() : Color();
  Frame3D(c, r, fill, fill, borderWidth_);
  if (bevelInner_ != bvNone) {
    BevelColors(bevelInner_, top, bottom);
    Frame3D(c, r, top, bottom, bevelWidth_);
  }
  c->Brush()->SetColor(fill);
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  DrawCaption(r);
}

void TCustomPanel::DrawCaption(TRect rect) {
  AnsiString text = Caption();
  if (text.empty()) return;
  TCanvas* c = Canvas();
  // A clear brush lets the text stand on the fill already painted, without a box behind the
  // letters.
  c->Brush()->SetStyle(bsClear);
  c->Font()->Assign(Font());
  UINT flags = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS |
               (alignment_ == taLeftJustify ? DT_LEFT : alignment_ == taRightJustify ? DT_RIGHT : DT_CENTER);
  // Must follow the Assign above, which would overwrite the grey. The canvas font is changed, not
  // the panel's Font property.
  if (!Enabled()) c->Font()->SetColor(clGrayText);
  DrawText(c->Handle(), text.c_str(), -1, &rect, flags);
}

// ---- image --------------------------------------------------------------------------------------------------

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(new TPicture) {
  controlStyle_.Include(csReplicatable);
  picture_->OnChange = TNotifyEvent(this, &TImage::PictureChanged);
  SetBounds(0, 0, 105, 105);
}

// Disconnects the picture first, so that no change notice reaches the image while its members are
// being destroyed.
TImage::~TImage() { picture_->OnChange = nullptr; }

void TImage::SetStretch(bool v) {
  if (v == stretch_) return;
  stretch_ = v;
  Invalidate();
}

void TImage::SetCenter(bool v) {
  if (v == center_) return;
  center_ = v;
  Invalidate();
}

void TImage::SetTransparent(bool v) {
  if (v == transparent_) return;
  transparent_ = v;
  // The flag belongs to the graphic as well, so it goes through PictureChanged, which passes it on
  // and repaints.
  PictureChanged(this);
}

void TImage::SetProportional(bool v) {
  if (v == proportional_) return;
  proportional_ = v;
  Invalidate();
}

void TImage::SetAutoSize(bool v) {
  if (v == autoSize_) return;
  autoSize_ = v;
  PictureChanged(this);
}

// Brings the control in line with its picture after a new picture or a change of AutoSize or
// Transparent. An empty or absent graphic leaves the size alone and just causes a repaint.
void TImage::PictureChanged(TObject*) {
  TGraphic* g = picture_->Graphic();
  if (g && !g->Empty()) {
    if (autoSize_) SetBounds(Left(), Top(), g->Width(), g->Height());
    // A bitmap receives the flag only when it is on, so an image with Transparent off does not
    // overwrite the bitmap's own setting. Other graphics take the flag either way.
    if (!dynamic_cast<TBitmap*>(g) || transparent_) g->SetTransparent(transparent_);
  }
  Invalidate();
}

// Hides the canvas of the base class: drawing here changes the picture and lasts, while Paint uses
// TGraphicControl::Canvas to draw on the screen. A picture holding another kind of graphic raises
// EInvalidOperation.
TCanvas* TImage::Canvas() {
  if (!picture_->Graphic()) {
    TBitmap* b = picture_->Bitmap();
    b->SetSize(Width(), Height());
  }
  auto* bitmap = dynamic_cast<TBitmap*>(picture_->Graphic());
  if (!bitmap) throw EInvalidOperation(SImageCanvasNeedsBitmap);
  return bitmap->Canvas();
}

// Without stretching, the picture keeps its size. Proportional alone only shrinks a picture that
// is too large, and Stretch without Proportional fills the control. A 200 x 100 picture in a 100 x
// 100 control with both set becomes 100 x 50, and with Center it starts at y = 25.
TRect TImage::DestRect() {
  int w = picture_->Width(), h = picture_->Height();
  int cw = Width(), ch = Height();
  if (stretch_ || (proportional_ && (w > cw || h > ch))) {
    if (proportional_ && w > 0 && h > 0) {
      double aspect = static_cast<double>(w) / h;
      if (w > h) {
        w = cw;
        h = static_cast<int>(cw / aspect);
        // Fitting the longer side may still leave the other too long, in which case the fit is
        // done again from that side. A 200 x 100 picture in a 100 x 40 control first gives 100 x
        // 50, then 80 x 40.
        if (h > ch) {
          h = ch;
          w = static_cast<int>(ch * aspect);
        }
      } else {
        h = ch;
        w = static_cast<int>(ch * aspect);
        if (w > cw) {
          w = cw;
          h = static_cast<int>(cw / aspect);
        }
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  TRect r = Rect(0, 0, w, h);
  // The offset turns negative for a picture larger than the control, which then shows its middle:
  // 200 wide in 100 starts at -50.
  if (center_) r = Bounds((cw - w) / 2, (ch - h) / 2, w, h);
  return r;
}

void TImage::Paint() {
  TGraphic* g = picture_->Graphic();
  if (g && !g->Empty()) TGraphicControl::Canvas()->StretchDraw(DestRect(), g);
}

void TImage::Publish(TPublisher<TImage>& p) {
  PublishMouseEvents(p);
  PublishPopupMenu(p);
  p.Bool("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize).Default(false);
  p.Bool("Center", &TImage::Center, &TImage::SetCenter).Default(false);
  p.Object("Picture", &TImage::Picture, &TImage::SetPicture);
  p.Bool("Proportional", &TImage::Proportional, &TImage::SetProportional).Default(false);
  p.Bool("Stretch", &TImage::Stretch, &TImage::SetStretch).Default(false);
  p.Bool("Transparent", &TImage::Transparent, &TImage::SetTransparent).Default(false);
}

// ---- shape ----------------------------------------------------------------------------------------------------

TShape::TShape(TComponent* owner) : TGraphicControl(owner), pen_(new TPen), brush_(new TBrush) {
  controlStyle_.Include(csReplicatable);
  SetBounds(0, 0, 65, 65);
  pen_->OnChange = TNotifyEvent(this, &TShape::StyleChanged);
  brush_->OnChange = TNotifyEvent(this, &TShape::StyleChanged);
}

TShape::~TShape() {
  pen_->OnChange = nullptr;
  brush_->OnChange = nullptr;
}

void TShape::SetShape(TShapeType v) {
  if (v == shape_) return;
  shape_ = v;
  Invalidate();
}

// A pen is centred on the outline, so the shape is moved in by half the pen width to keep thick
// lines inside the control. At 65 x 65 a pen of 4 gives x = 2 and w = 62, so the outline runs from
// 2 to 64.
void TShape::Paint() {
  TCanvas* c = Canvas();
  c->SetPen(pen_.get());
  c->SetBrush(brush_.get());
  int pw = pen_->Width();
  int x = pw / 2, y = x, w = Width() - pw + 1, h = Height() - pw + 1;
  // A pen of width 0 still draws one pixel, so the sizes are reduced to those of a pen of width 1.
  if (pw == 0) {
    --w;
    --h;
  }
  int s = std::min(w, h);
  // The square forms use the shorter side and centre it. In a 100 x 60 control with a pen of 1 the
  // square is 60 wide and starts at x = 20.
  if (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle) {
    x += (w - s) / 2;
    y += (h - s) / 2;
    w = h = s;
  }
  switch (shape_) {
    case stRectangle: case stSquare: c->Rectangle(x, y, x + w, y + h); break;
    case stRoundRect: case stRoundSquare: c->RoundRect(x, y, x + w, y + h, s / 4, s / 4); break;
    case stEllipse: case stCircle: c->Ellipse(x, y, x + w, y + h); break;
  }
}

void TShape::Publish(TPublisher<TShape>& p) {
  PublishMouseEvents(p);
  p.Object("Brush", &TShape::Brush, &TShape::SetBrush);
  p.Object("Pen", &TShape::Pen, &TShape::SetPen);
  p.Enum("Shape", &TShape::Shape, &TShape::SetShape).Default(stRectangle);
}

// ---- bevel ----------------------------------------------------------------------------------------------------

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
  controlStyle_.Include(csReplicatable);
  SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape v) {
  if (v == shape_) return;
  shape_ = v;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle v) {
  if (v == style_) return;
  style_ = v;
  Invalidate();
}

// Lowered puts the shadow colour first, on the upper left lines, and raised swaps the two. The
// line shapes are two pixels thick, one per colour, at their edge of the control; bsSpacer just
// takes up room.
void TBevel::Paint() {
  TCanvas* c = Canvas();
  TColor first = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
  TColor second = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
  int w = Width(), h = Height();
  c->Pen()->SetWidth(1);
  auto line = [&](TColor color, int x1, int y1, int x2, int y2) {
    c->Pen()->SetColor(color);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
  };
  // Here right and bottom are pixels that get drawn, hence the w - 1 and h - 1 of the caller. The
  // second polyline leaves out the bottom left corner, which the first has painted as its starting
  // point.
  auto box = [&](TColor topLeft, TColor bottomRight, const TRect& r) {
    c->Pen()->SetColor(topLeft);
    TPoint a[] = {{r.left, r.bottom}, {r.left, r.top}, {r.right, r.top}};
    c->Polyline(a);
    c->Pen()->SetColor(bottomRight);
    TPoint b[] = {{r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    c->Polyline(b);
  };
  switch (shape_) {
    case bsBox: box(first, second, Rect(0, 0, w - 1, h - 1)); break;
    case bsFrame:
      box(second, first, Rect(1, 1, w - 1, h - 1));
      box(first, first, Rect(0, 0, w - 2, h - 2));
      break;
    case bsTopLine: line(first, 0, 0, w, 0), line(second, 0, 1, w, 1); break;
    case bsBottomLine: line(first, 0, h - 2, w, h - 2), line(second, 0, h - 1, w, h - 1); break;
    case bsLeftLine: line(first, 0, 0, 0, h), line(second, 1, 0, 1, h); break;
    case bsRightLine: line(first, w - 2, 0, w - 2, h), line(second, w - 1, 0, w - 1, h); break;
    case bsSpacer: break;
  }
}

void TBevel::Publish(TPublisher<TBevel>& p) {
  p.Enum("Shape", &TBevel::Shape, &TBevel::SetShape).Default(bsBox);
  p.Enum("Style", &TBevel::Style, &TBevel::SetStyle).Default(bsLowered);
}

// ---- paint box ------------------------------------------------------------------------------------------------

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) {
  controlStyle_.Include(csReplicatable);
  SetBounds(0, 0, 105, 105);
}

// Draws nothing itself, but sets the control's font and colour before each OnPaint, so a handler
// does not start with what an earlier one left on the canvas.
void TPaintBox::Paint() {
  Canvas()->Font()->Assign(Font());
  Canvas()->Brush()->SetColor(Color());
  if (OnPaint) OnPaint(this);
}

void TPaintBox::Publish(TPublisher<TPaintBox>& p) {
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishPopupMenu(p);
  p.Event("OnPaint", &TPaintBox::OnPaint);
}


// ---- splitter -------------------------------------------------------------------------------------------------

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
  SetAlign(alLeft);
  SetBounds(0, 0, 3, 100);
  SetCursor(crHSplit);
}

void TSplitter::SetBeveled(bool v) {
  beveled_ = v;
  Invalidate();
}

// The edges must meet exactly: for alLeft a control at 0 with a width of 120 matches a splitter at
// 120. The first match in the parent's order wins; without a parent or a match the result is null
// and no drag begins.
TControl* TSplitter::FindControl() {
  if (!Parent()) return nullptr;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    TControl* c = Parent()->Controls(i);
    if (c == this || !c->Visible() || c->Align() != Align()) continue;
    const bool touches = (Align() == alLeft && c->Left() + c->Width() == Left()) ||
                         (Align() == alRight && c->Left() == Left() + Width()) ||
                         (Align() == alTop && c->Top() + c->Height() == Top()) ||
                         (Align() == alBottom && c->Top() == Top() + Height());
    if (touches) return c;
  }
  return nullptr;
}

void TSplitter::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  if (beveled_) Frame3D(c, r, clBtnHighlight, clBtnShadow, 1);
}

// Left and top neighbours grow as the mouse moves right or down, the others shrink. Grabbed at x =
// 1 with a size of 120, a mouse at x = 31 gives 150 for alLeft and 90 for alRight. Results below
// minSize_ are raised to it.
int TSplitter::NewSize(int x, int y) {
  const int delta = Horizontal() ? x - downAt_.x : y - downAt_.y;
  const bool grows = Align() == alLeft || Align() == alTop;
  return std::max(minSize_, startSize_ + (grows ? delta : -delta));
}

void TSplitter::ApplySize(int size) {
  if (Horizontal()) control_->SetWidth(size);
  else control_->SetHeight(size);
}

// The neighbour is looked up anew for each drag, so layout changes in between do no harm. A
// control_ that is not null is the sign of a drag in progress for MouseMove and MouseUp.
void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  control_ = FindControl();
  if (!control_) return;
  downAt_ = Point(x, y);
  startSize_ = Horizontal() ? control_->Width() : control_->Height();
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!control_ || resizeStyle_ != rsUpdate) return;
  // The splitter moves with the control, so the point grabbed stays under the mouse: measure from the new size.
  startSize_ = NewSize(x, y);
  // Grabbed at x = 1 with a size of 120, a move to x = 11 gives 130. The splitter then shifts by
  // 10, the same mouse position reads x = 1 again, and the difference is back to 0.
  ApplySize(startSize_);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (control_) {
    if (resizeStyle_ != rsUpdate) ApplySize(NewSize(x, y));
    // Cleared after ApplySize, which needs it, and before OnMoved, so that the drag is over when
    // the handler runs. OnMoved also comes after a click that changed no size.
    control_ = nullptr;
    if (OnMoved) OnMoved(this);
  }
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TSplitter::Publish(TPublisher<TSplitter>& p) {
  p.Integer("Color", &TControl::Color, &TControl::SetColor).Stored(&TSplitter::IsColorStored);
  p.Bool("ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(true);
  p.Bool("Beveled", &TSplitter::Beveled, &TSplitter::SetBeveled).Default(false);
  p.Integer("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize).Default(30);
  p.Enum("ResizeStyle", &TSplitter::ResizeStyle, &TSplitter::SetResizeStyle).Default(rsPattern);
  p.Event("OnMoved", &TSplitter::OnMoved);
}

}  // namespace qz
