/*
 * Scrolls by moving the child controls themselves, so a child's Left and Top are content
 * coordinates less the bar positions. Window scroll messages go through Dispatch to ScrollMessage
 * and SetPosition, which clamps the position and has ScrollBy shift the children. Layout changes
 * take the other path: UpdateScrollBars derives the ranges from the children while autoScroll_ is
 * on, then has each bar update its window scroll bar and clamp its position again. Since that can
 * move children and so report new bounds, updating_ keeps the two paths from calling each other
 * endlessly.
 */
#include "platform/controls/ScrollBox.h"

#include <algorithm>

namespace qz {

void RegisterScrollBox() { RegisterClasses({TScrollBox::StaticClass()}); }

// ---- control scroll bar -----------------------------------------------------------------------------------

void TControlScrollBar::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TControlScrollBar*>(source);
  if (!s) return TPersistent::Assign(source);
  increment_ = s->increment_;
  tracking_ = s->tracking_;
  visible_ = s->visible_;
  range_ = s->range_;
  SetPosition(s->position_);
  Update();
}

int TControlScrollBar::ClientSize() const {
  TRect r = control_->ClientRect();
  return kind_ == sbHorizontal ? RectWidth(r) : RectHeight(r);
}

int TControlScrollBar::MaxPosition() const { return std::max(0, range_ - ClientSize()); }

bool TControlScrollBar::IsScrollBarVisible() const { return visible_ && range_ > ClientSize(); }

// Clears autoScroll_ first, since the next CalcAutoRange would otherwise overwrite the given
// range.
void TControlScrollBar::SetRange(int v) {
  control_->autoScroll_ = false;
  range_ = std::max(0, v);
  Update();
}

void TControlScrollBar::SetVisible(bool v) {
  visible_ = v;
  Update();
}

// With range 500 and client size 200, a request for 400 is clamped to 300; coming from 0, delta is
// -300 and the children move up or left by 300. Works without a window too, where just the
// children move.
void TControlScrollBar::SetPosition(int v) {
  v = std::clamp(v, 0, MaxPosition());
  if (v == position_) return;
  int delta = position_ - v;
  // Stored before the children move, because AdjustClientRect and CalcAutoRange combine position_
  // with the children's places.
  position_ = v;
  if (kind_ == sbHorizontal) control_->ScrollBy(delta, 0);
  else control_->ScrollBy(0, delta);
  if (control_->HandleAllocated()) SetScrollPos(control_->Handle(), kind_ == sbHorizontal ? SB_HORZ : SB_VERT, position_, TRUE);
}

// Does nothing before the window exists; CreateWnd calls UpdateScrollBars to catch up.
void TControlScrollBar::Update() {
  if (!control_->HandleAllocated()) return;
  HWND h = control_->Handle();
  int bar = kind_ == sbHorizontal ? SB_HORZ : SB_VERT;
  bool show = IsScrollBarVisible();
  ShowScrollBar(h, bar, show);
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  // The system's range includes nMax, and the thumb stops at nMax - nPage + 1. Range 500 and
  // client size 200 give 499 - 200 + 1 = 300, equal to MaxPosition.
  si.nMax = show ? range_ - 1 : 0;
  si.nPage = show ? static_cast<UINT>(ClientSize()) : 0;
  si.nPos = show ? position_ : 0;
  SetScrollInfo(h, bar, &si, TRUE);
  // At position 300 of range 500, a client area growing from 200 to 350 lowers the maximum to 150,
  // so the contents move back by 150. An unchanged position returns at once.
  SetPosition(position_);  // the client area may have grown
}

void TControlScrollBar::ScrollMessage(int code) {
  int bar = kind_ == sbHorizontal ? SB_HORZ : SB_VERT;
  // A page keeps a tenth of the view as overlap: client size 200 scrolls by 180. The minimum of 1
  // keeps paging alive in a tiny client area.
  int page = std::max(1, ClientSize() * 9 / 10);
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  // Asks the system for the thumb position, as the scroll message itself carries just 16 bits of
  // it.
  si.fMask = SIF_TRACKPOS;
  switch (code) {
    case SB_LINEUP: SetPosition(position_ - increment_); break;
    case SB_LINEDOWN: SetPosition(position_ + increment_); break;
    case SB_PAGEUP: SetPosition(position_ - page); break;
    case SB_PAGEDOWN: SetPosition(position_ + page); break;
    case SB_TOP: SetPosition(0); break;
    case SB_BOTTOM: SetPosition(MaxPosition()); break;
    case SB_THUMBTRACK:
      if (tracking_ && GetScrollInfo(control_->Handle(), bar, &si)) SetPosition(si.nTrackPos);
      break;
    case SB_THUMBPOSITION:
      if (GetScrollInfo(control_->Handle(), bar, &si)) SetPosition(si.nTrackPos);
      break;
  }
}

void TControlScrollBar::Publish(TPublisher<TControlScrollBar>& p) {
  p.Integer("Increment", &TControlScrollBar::Increment, &TControlScrollBar::SetIncrement).Default(8);
  p.Integer("Position", &TControlScrollBar::Position, &TControlScrollBar::SetPosition).Default(0);
  p.Integer("Range", &TControlScrollBar::Range, &TControlScrollBar::SetRange).Default(0);
  p.Bool("Tracking", &TControlScrollBar::Tracking, &TControlScrollBar::SetTracking).Default(false);
  p.Bool("Visible", &TControlScrollBar::Visible, &TControlScrollBar::SetVisible).Default(true);
}

// ---- scrolling control ----------------------------------------------------------------------------------------

TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner), horz_(new TControlScrollBar(this, sbHorizontal)), vert_(new TControlScrollBar(this, sbVertical)) {}

TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::SetAutoScroll(bool v) {
  if (v == autoScroll_) return;
  autoScroll_ = v;
  UpdateScrollBars();
}

// Adding the position turns a child's scrolled place back into content coordinates: Left -100,
// width 300 and position 100 give a right edge of 300, the same as unscrolled. Hidden children do
// not count, and without visible children both ranges become 0.
void TScrollingWinControl::CalcAutoRange() {
  int right = 0, bottom = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible()) continue;
    TAlign a = c->Align();
    // Controls aligned along a side take the whole length of that side and do not widen the range there.
    if (a == alNone || a == alLeft || a == alRight) right = std::max(right, c->Left() + c->Width() + horz_->position_);
    if (a == alNone || a == alTop || a == alBottom) bottom = std::max(bottom, c->Top() + c->Height() + vert_->position_);
  }
  // Written directly because SetRange would switch autoScroll_ off.
  horz_->range_ = right;
  vert_->range_ = bottom;
}

// Returns during loading, destruction, suspended alignment or a run already under way. With
// autoScroll_ off the ranges stay as they are and only the bars are refreshed.
void TScrollingWinControl::UpdateScrollBars() {
  if (updating_ || AlignDisabled() || ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying))
    return;
  updating_ = true;
  try {
    // Showing one bar narrows the client area and may call for the other: two rounds settle it.
    for (int round = 0; round < 2; ++round) {
      if (autoScroll_) CalcAutoRange();
      horz_->Update();
      vert_->Update();
    }
  } catch (...) {
    // The flag must be cleared on failure too, or later updates would all return early.
    updating_ = false;
    throw;
  }
  updating_ = false;
}

// Alignment is held off and updating_ set so that moving one child does not recompute ranges while
// others are still at their old places. The former flag value is restored because UpdateScrollBars
// may itself be the caller.
void TScrollingWinControl::ScrollBy(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  DisableAlign();
  bool wasUpdating = updating_;
  updating_ = true;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
  }
  updating_ = wasUpdating;
  EnableAlign();
  Invalidate();
}

void TScrollingWinControl::ScrollInView(TControl* control) {
  if (!control || !ContainsControl(control) || control == this) return;
  TPoint p = control->ClientToParent(Point(0, 0), this);
  TRect r = ClientRect();
  auto bring = [](TControlScrollBar* bar, int start, int size, int clientSize) {
    // With client size 200, a child at 150 of size 100 scrolls by min(150, 50) = 50. One of size
    // 300 scrolls by min(150, 250) = 150, which puts its start at the edge instead of beyond it.
    if (start < 0) bar->SetPosition(bar->Position() + start);
    else if (start + size > clientSize) bar->SetPosition(bar->Position() + std::min(start, start + size - clientSize));
  };
  bring(horz_.get(), p.x, control->Width(), RectWidth(r));
  bring(vert_.get(), p.y, control->Height(), RectHeight(r));
}

// Aligned children are laid out over the whole contents, not just the visible part: position 50,
// range 500 and client width 200 give a rectangle from -50, 500 wide.
void TScrollingWinControl::AdjustClientRect(TRect& rect) {
  rect = Bounds(-horz_->position_, -vert_->position_, std::max(horz_->range_, RectWidth(rect)),
                std::max(vert_->range_, RectHeight(rect)));
}

void TScrollingWinControl::AlignControls(TControl* control, TRect& rect) {
  TWinControl::AlignControls(control, rect);
  UpdateScrollBars();
}

void TScrollingWinControl::ControlBoundsChanged(TControl*) { UpdateScrollBars(); }

void TScrollingWinControl::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateScrollBars();
}

void TScrollingWinControl::WMSize(TMessage& m) {
  TWinControl::WMSize(m);
  UpdateScrollBars();
}

void TScrollingWinControl::Dispatch(TMessage& m) {
  // The window's own scroll bars (a child scroll bar control names itself in lParam).
  if ((m.Msg == WM_HSCROLL || m.Msg == WM_VSCROLL) && m.LParam == 0) {
    (m.Msg == WM_HSCROLL ? horz_ : vert_)->ScrollMessage(LOWORD(m.WParam));
    m.Result = 0;
    return;
  }
  TWinControl::Dispatch(m);
}

// ---- scroll box ------------------------------------------------------------------------------------------------

TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner) {
  controlStyle_ = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  SetBounds(0, 0, 185, 41);
}

void TScrollBox::SetBorderStyle(TBorderStyle v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  // The border is a window style set in CreateParams, so an existing window has to be created
  // anew.
  if (HandleAllocated()) RecreateWnd();
}

void TScrollBox::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  if (borderStyle_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TScrollBox::Publish(TPublisher<TScrollBox>& p) {
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishKeyEvents(p);
  PublishPopupMenu(p);
  p.Bool("AutoScroll", &TScrollingWinControl::AutoScroll, &TScrollingWinControl::SetAutoScroll).Default(true);
  p.Enum("BorderStyle", &TScrollBox::BorderStyle, &TScrollBox::SetBorderStyle).Default(bsSingle);
  p.Object("HorzScrollBar", &TScrollingWinControl::HorzScrollBar, &TScrollingWinControl::SetHorzScrollBar);
  p.Object("VertScrollBar", &TScrollingWinControl::VertScrollBar, &TScrollingWinControl::SetVertScrollBar);
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
  p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(false);
}

}  // namespace qz
