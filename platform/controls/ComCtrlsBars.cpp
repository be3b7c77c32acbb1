// The tab control, the status bar, the track bar, the progress bar and the month calendar's colours.
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"

#include <algorithm>

namespace qz {

namespace {

constexpr int kTabPadding = 6;  // text to tab edge
// Thumb length runs along the channel and breadth across it. The odd length gives the thumb a
// centre pixel, with kThumbLength / 2 = 5 pixels on either side of it.
constexpr int kThumbLength = 11, kThumbBreadth = 20, kTickLength = 4;

// Draws one line of text, centred vertically in r, with the caller's format choosing the
// horizontal alignment. DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX makes
// an ampersand print as itself. The brush is left at bsClear on return, which is why each Paint
// here starts by setting bsSolid before it fills.
void DrawTextIn(TCanvas* c, TRect r, const AnsiString& text, UINT format) {
  c->Brush()->SetStyle(bsClear);
  DrawText(c->Handle(), text.c_str(), -1, &r, format | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

UINT AlignmentFormat(TAlignment a) { return a == taCenter ? DT_CENTER : a == taRightJustify ? DT_RIGHT : DT_LEFT; }

}  // namespace

// ---- month calendar colours -------------------------------------------------------------------------------------

void TMonthCalColors::Assign(TPersistent* source) {
  // A source of another type, or a null one, fails the cast and is left to the base class to
  // handle.
  auto* other = dynamic_cast<TMonthCalColors*>(source);
  if (!other) return TPersistent::Assign(source);
  // The array is copied directly instead of through Set, so the owner is invalidated once and not
  // once per changed colour.
  std::copy(std::begin(other->colors_), std::end(other->colors_), colors_);
  if (owner_) owner_->Invalidate();
}

// Changes one entry and repaints the owner only when the value differs. The index is used
// unchecked, so it must lie within colors_. The object may exist without an owner, in which case
// the colour is just stored.
void TMonthCalColors::Set(int i, TColor v) {
  if (colors_[i] == v) return;
  colors_[i] = v;
  if (owner_) owner_->Invalidate();
}

void TMonthCalColors::Publish(TPublisher<TMonthCalColors>& p) {
  using C = TMonthCalColors;
  p.Integer("BackColor", &C::BackColor, &C::SetBackColor).Default(clWindow);
  p.Integer("TextColor", &C::TextColor, &C::SetTextColor).Default(clWindowText);
  p.Integer("TitleBackColor", &C::TitleBackColor, &C::SetTitleBackColor).Default(clBtnFace);
  p.Integer("TitleTextColor", &C::TitleTextColor, &C::SetTitleTextColor).Default(clBtnText);
  p.Integer("MonthBackColor", &C::MonthBackColor, &C::SetMonthBackColor).Default(clWindow);
  p.Integer("TrailingTextColor", &C::TrailingTextColor, &C::SetTrailingTextColor).Default(clGrayText);
}

// ---- tab control ------------------------------------------------------------------------------------------------

TTabControl::TTabControl(TComponent* owner) : TCustomControl(owner), tabs_(new TStringList) {
  controlStyle_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
  // Every edit to the list must come back through TabsChanged, which keeps tabIndex_ within the
  // list and the layout in step with it.
  tabs_->OnChange = TNotifyEvent(this, &TTabControl::TabsChanged);
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
}

TTabControl::~TTabControl() = default;

// Brings the selection back into range after the list changes. With three tabs and index 2,
// removing one gives index 1; emptying the list gives -1; the first tab added to an empty list
// becomes selected. OnChange is not fired for any of these.
void TTabControl::TabsChanged(TObject*) {
  if (tabIndex_ >= tabs_->Count()) tabIndex_ = tabs_->Count() - 1;
  if (tabIndex_ < 0 && tabs_->Count() > 0) tabIndex_ = 0;
  // The strip's thickness can depend on the tab texts and drops to nothing without tabs, so child
  // controls must be laid out again.
  Realign();
  Invalidate();
}

// Selects a tab from code without firing OnChanging or OnChange; ChangeByUser is the path that
// raises them. -1 means no selection, and an index outside the list is ignored, not clamped.
void TTabControl::SetTabIndex(int v) {
  if (v < -1 || v >= tabs_->Count() || v == tabIndex_) return;
  tabIndex_ = v;
  Invalidate();
}

int TTabControl::TabHeight() {
  // Measuring uses the canvas font, so the control's font has to be put there first. Thickness and
  // TabRect do the same because they can be called outside Paint.
  Canvas()->Font()->Assign(Font());
  return Canvas()->TextHeight("Ag") + 6;
}

// Size of the tab strip measured away from the control's edge. Text stays horizontal on side tabs,
// so there the widest caption decides it; along the top or bottom it is one text line plus margin.
// With no tabs at the side it returns 0.
int TTabControl::Thickness() {
  if (tabPosition_ == tpTop || tabPosition_ == tpBottom) return TabHeight();
  Canvas()->Font()->Assign(Font());
  int widest = 0;
  for (int i = 0; i < tabs_->Count(); ++i) widest = std::max(widest, Canvas()->TextWidth(tabs_->Strings(i)) + 2 * kTabPadding);
  return widest;
}

// Works out a tab's rectangle as if the strip ran along the top, adding up the lengths of the tabs
// before it, then lets PlaceTab turn that to the actual side. In tsTabs style with tabs 40 and 50
// long, tab 0 spans 2 to 42 and tab 1 spans 42 to 92. The index must be valid, since its caption
// is measured.
TRect TTabControl::TabRect(int index) {
  Canvas()->Font()->Assign(Font());
  const bool across = tabPosition_ == tpLeft || tabPosition_ == tpRight;
  const int gap = style_ == tsTabs ? 0 : kTabButtonGap;
  // Length is taken along the strip: side tabs are stacked, so each takes one text height, while
  // top and bottom tabs take their caption's width plus padding.
  auto length = [&](int i) { return across ? TabHeight() : Canvas()->TextWidth(tabs_->Strings(i)) + 2 * kTabPadding; };
  int x = 2;
  for (int i = 0; i < index; ++i) x += length(i) + gap;
  return PlaceTab(Rect(x, 2, x + length(index), 2 + Thickness()), tabPosition_, ClientRect());
}

// Returns -1 when the point is on no tab, including the gaps between button-style tabs. PtInRect
// leaves out the right and bottom edges, so tabs that touch never both match.
int TTabControl::IndexOfTabAt(int x, int y) {
  for (int i = 0; i < tabs_->Count(); ++i)
    if (PtInRect(TabRect(i), Point(x, y))) return i;
  return -1;
}

// Shrinks the area given to child controls by the strip and, in tsTabs style, by a 4 pixel border.
// With a thickness of 19 in that style, depth is 21 and children start 25 pixels from the tab
// edge. The strip takes no space when there are no tabs.
void TTabControl::AdjustClientRect(TRect& rect) {
  const SIZE space = TabSpace(tabPosition_, rect);
  const int inset = style_ == tsTabs ? 4 : 0;
  const int depth = tabs_->Count() ? Thickness() + 2 + (style_ == tsTabs ? 0 : kTabButtonGap) : 0;
  const TRect r = PlaceTab(Rect(inset, depth + inset, space.cx - inset, space.cy - inset), tabPosition_, rect);
  // PlaceTab's result is treated as relative to the corner of rect, so that corner is added back.
  rect = Rect(rect.left + r.left, rect.top + r.top, rect.left + r.right, rect.top + r.bottom);
}

void TTabControl::SetTabPosition(TTabPosition v) {
  tabPosition_ = v;
  Realign();
  Invalidate();
}

void TTabControl::SetStyle(TTabStyle v) {
  style_ = v;
  Realign();
  Invalidate();
}

void TTabControl::Paint() {
  TCanvas* c = Canvas();
  TRect all = ClientRect();
  c->Brush()->SetStyle(bsSolid);
  // The area around the tabs takes the parent's colour so that the strip blends into it; only the
  // page and the tabs use the control's own colour.
  c->Brush()->SetColor(Parent() ? Parent()->Color() : Color());
  c->FillRect(all);
  const SIZE space = TabSpace(tabPosition_, all);
  // Tabs end at 2 + Thickness() and the page begins at Thickness() + 1, so they overlap by one
  // pixel. Drawing the tabs after the page lets them cover its edge there.
  TRect page = PlaceTab(Rect(0, tabs_->Count() ? Thickness() + 1 : 0, space.cx, space.cy), tabPosition_, all);
  c->Brush()->SetColor(Color());
  c->FillRect(page);
  if (style_ == tsTabs) DrawEdge(c->Handle(), &page, EDGE_RAISED, BF_RECT);
  c->Font()->Assign(Font());
  for (int i = 0; i < tabs_->Count(); ++i) {
    TRect r = TabRect(i);
    // Only the drawn rectangle changes for the selected tab; hit testing still uses the plain
    // TabRect.
    if (i == tabIndex_ && style_ == tsTabs) r = RaisedTab(r, tabPosition_);
    c->Brush()->SetColor(Color());
    DrawTabFace(c, r, tabPosition_, style_, i == tabIndex_, 0);
    DrawTextIn(c, r, tabs_->Strings(i), DT_CENTER);
    if (i == tabIndex_ && Focused()) c->DrawFocusRect(Rect(r.left + 3, r.top + 3, r.right - 3, r.bottom - 2));
  }
}

// Common path for mouse and keyboard selection. OnChanging runs first, while the old index is
// still current, and can veto by clearing allow; OnChange runs after the index is set. A miss (-1)
// or a click on the current tab raises no event.
void TTabControl::ChangeByUser(int index) {
  if (index < 0 || index == tabIndex_) return;
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return;
  SetTabIndex(index);
  if (OnChange) OnChange(this);
}

void TTabControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  int index = IndexOfTabAt(x, y);
  // Focus is taken only when a tab was hit, so clicking the page area leaves it where it was.
  if (index >= 0 && CanFocus()) SetFocus();
  ChangeByUser(index);
}

void TTabControl::KeyDown(Word& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  // The selection stops at the first and last tab instead of wrapping round.
  if (key == VK_LEFT && tabIndex_ > 0) ChangeByUser(tabIndex_ - 1);
  if (key == VK_RIGHT && tabIndex_ + 1 < tabs_->Count()) ChangeByUser(tabIndex_ + 1);
}

void TTabControl::Publish(TPublisher<TTabControl>& p) {
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishKeyEvents(p);
  PublishPopupMenu(p);
  p.Enum("Style", &TTabControl::Style, &TTabControl::SetStyle).Default(tsTabs);
  p.Integer("TabIndex", &TTabControl::TabIndex, &TTabControl::SetTabIndex).Default(-1);
  p.Enum("TabPosition", &TTabControl::TabPosition, &TTabControl::SetTabPosition).Default(tpTop);
  p.Object("Tabs", &TTabControl::Tabs, &TTabControl::SetTabs);
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
  p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  p.Event("OnChange", &TTabControl::OnChange);
  p.Event("OnChanging", &TTabControl::OnChanging);
}

// ---- status bar -------------------------------------------------------------------------------------------------

void TStatusPanel::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TStatusPanel*>(source);
  if (!other) return TCollectionItem::Assign(source);
  // Fields are copied directly so that a whole assignment reports one change instead of five.
  text_ = other->text_;
  width_ = other->width_;
  alignment_ = other->alignment_;
  bevel_ = other->bevel_;
  style_ = other->style_;
  Changed(false);
}

void TStatusPanel::SetText(const AnsiString& v) {
  text_ = v;
  Changed(false);
}

void TStatusPanel::SetWidth(int v) {
  width_ = v;
  // Width passes true because it also moves the panels that follow, whereas the other properties
  // affect only their own panel.
  Changed(true);
}

void TStatusPanel::SetAlignment(TAlignment v) {
  alignment_ = v;
  Changed(false);
}

void TStatusPanel::SetBevel(TStatusPanelBevel v) {
  bevel_ = v;
  Changed(false);
}

void TStatusPanel::SetStyle(TStatusPanelStyle v) {
  style_ = v;
  Changed(false);
}

void TStatusPanel::Publish(TPublisher<TStatusPanel>& p) {
  p.Enum("Alignment", &TStatusPanel::Alignment, &TStatusPanel::SetAlignment).Default(taLeftJustify);
  p.Enum("Bevel", &TStatusPanel::Bevel, &TStatusPanel::SetBevel).Default(pbLowered);
  p.Enum("Style", &TStatusPanel::Style, &TStatusPanel::SetStyle).Default(psText);
  p.String("Text", &TStatusPanel::Text, &TStatusPanel::SetText);
  p.Integer("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth);
}

TStatusPanels::TStatusPanels(TStatusBar* bar) : TOwnedCollection(bar, TStatusPanel::StaticClass()), bar_(bar) {}

// Ignores which item changed and repaints the whole bar, so a new width also redraws the panels
// after it. bar_ is used without a null check, so the collection needs a live bar.
void TStatusPanels::Update(TCollectionItem*) { bar_->Invalidate(); }

TStatusBar::TStatusBar(TComponent* owner) : TCustomControl(owner), panels_(new TStatusPanels(this)) {
  controlStyle_ = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
  SetColor(clBtnFace);
  SetBounds(0, 0, 200, 19);
  SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetSimplePanel(bool v) {
  simplePanel_ = v;
  Invalidate();
}

void TStatusBar::SetSimpleText(const AnsiString& v) {
  simpleText_ = v;
  Invalidate();
}

void TStatusBar::SetSizeGrip(bool v) {
  sizeGrip_ = v;
  Invalidate();
}

// Panels are laid end to end from the left, and the last one ignores its Width and stretches to
// the right edge. With widths 50 and 60, the first spans 0 to 48, leaving a 2 pixel gap, and the
// second runs from 50 to the edge. If earlier panels already pass the edge, std::max makes the
// last one empty, not negative.
TRect TStatusBar::PanelRect(int index) {
  TRect all = ClientRect();
  int x = 0;
  for (int i = 0; i < index; ++i) x += panels_->Items(i)->Width();
  const bool last = index == panels_->Count() - 1;
  return Rect(x, 2, last ? std::max(x, all.right) : x + panels_->Items(index)->Width() - 2, all.bottom);
}

void TStatusBar::Paint() {
  TCanvas* c = Canvas();
  TRect all = ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(all);
  c->Font()->Assign(Font());
  if (simplePanel_) {
    DrawTextIn(c, Rect(2, 2, all.right, all.bottom), simpleText_, DT_LEFT);
  } else {
    for (int i = 0; i < panels_->Count(); ++i) {
      TStatusPanel* panel = panels_->Items(i);
      TRect r = PanelRect(i);
      if (panel->Bevel() != pbNone)
        DrawEdge(c->Handle(), &r, panel->Bevel() == pbLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
      // DrawEdge without BF_ADJUST leaves r as it was, so the room for the bevel is taken off here
      // by hand.
      TRect text = Rect(r.left + 3, r.top + 1, r.right - 3, r.bottom - 1);
      if (panel->Style() == psOwnerDraw) {
        // An owner-drawn panel has its background and bevel already painted; the handler gets the
        // inner rectangle, and without a handler the panel stays blank.
        if (OnDrawPanel) OnDrawPanel(this, panel, text);
      } else {
        DrawTextIn(c, text, panel->Text(), AlignmentFormat(panel->Alignment()));
      }
    }
  }
  // Drawn last so that it lies on top of whatever the last panel or the simple text put in that
  // corner.
  if (sizeGrip_) {
    TRect grip = Rect(all.right - 14, all.bottom - 14, all.right, all.bottom);
    DrawFrameControl(c->Handle(), &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  }
}

void TStatusBar::Publish(TPublisher<TStatusBar>& p) {
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishPopupMenu(p);
  p.Object("Panels", &TStatusBar::Panels, &TStatusBar::SetPanels);
  p.Bool("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel).Default(false);
  p.String("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText);
  p.Bool("SizeGrip", &TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip).Default(true);
  p.Event("OnDrawPanel", &TStatusBar::OnDrawPanel);
}

// ---- track bar --------------------------------------------------------------------------------------------------

TTrackBar::TTrackBar(TComponent* owner) : TCustomControl(owner) {
  controlStyle_ = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
  SetBounds(0, 0, 150, 45);
  SetTabStop(true);
}

// Raising the minimum above the maximum drags the maximum along, which keeps min_ <= max_ as
// std::clamp requires. From 0 to 10, SetMin(20) makes both ends 20 and moves the position to 20.
void TTrackBar::SetMin(int v) {
  min_ = v;
  if (max_ < min_) max_ = min_;
  SetPosition(position_);
  // SetPosition returns early when the value is unchanged, yet a new range still moves the thumb
  // and ticks, so the repaint is asked for separately.
  Invalidate();
}

void TTrackBar::SetMax(int v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  SetPosition(position_);
  Invalidate();
}

// The single place where the position changes, for code, mouse and keys alike. Out-of-range values
// are clamped, and OnChange fires only on a real change, after position_ is updated, so a handler
// reads the new value.
void TTrackBar::SetPosition(int v) {
  v = std::clamp(v, min_, max_);
  if (v == position_) return;
  position_ = v;
  Invalidate();
  if (OnChange) OnChange(this);
}

void TTrackBar::SetFrequency(int v) {
  frequency_ = v;
  Invalidate();
}

void TTrackBar::SetOrientation(TTrackBarOrientation v) {
  // Needed because a repeated call with the same value would otherwise swap width and height
  // again.
  if (v == orientation_) return;
  orientation_ = v;
  // Turning the bar swaps its width and height. This is skipped during loading so that the bounds
  // being read in are not swapped.
  if (!ComponentState().Contains(csLoading)) SetBounds(Left(), Top(), Height(), Width());
  Invalidate();
}

void TTrackBar::SetTickMarks(TTickMark v) {
  tickMarks_ = v;
  Invalidate();
}

void TTrackBar::SetTickStyle(TTickStyle v) {
  tickStyle_ = v;
  Invalidate();
}

TRect TTrackBar::ChannelRect() {
  TRect all = ClientRect();
  // Half the thumb plus 4 pixels, 9 in all, so the thumb stays inside the control at both ends of
  // the channel.
  const int inset = kThumbLength / 2 + 4;
  if (Vertical()) {
    int x = (all.right - 4) / 2;
    return Rect(x, inset, x + 4, all.bottom - inset);
  }
  int y = (all.bottom - 4) / 2;
  return Rect(inset, y, all.right - inset, y + 4);
}

// Centres the thumb on the channel at the point matching the position. With a channel from 9 to
// 141 and a range of 0 to 10, position 5 gives x = 9 + 132 * 5 / 10 = 75 and a thumb from 70 to
// 81. A vertical bar grows downwards.
TRect TTrackBar::ThumbRect() {
  TRect ch = ChannelRect();
  // An empty range would divide by zero; a span of 1 puts the thumb at the channel's start
  // instead.
  const int span = max_ > min_ ? max_ - min_ : 1;
  if (Vertical()) {
    int y = ch.top + (RectHeight(ch) * (position_ - min_)) / span;
    int cx = (ch.left + ch.right) / 2;
    return Rect(cx - kThumbBreadth / 2, y - kThumbLength / 2, cx + kThumbBreadth / 2, y + kThumbLength / 2 + 1);
  }
  int x = ch.left + (RectWidth(ch) * (position_ - min_)) / span;
  int cy = (ch.top + ch.bottom) / 2;
  return Rect(x - kThumbLength / 2, cy - kThumbBreadth / 2, x + kThumbLength / 2 + 1, cy + kThumbBreadth / 2);
}

// The inverse of ThumbRect, rounding to the nearest position by adding half the length before
// dividing. With a 132 pixel channel and a range of 0 to 10, offset 60 gives (600 + 66) / 132 = 5.
// Points beyond the ends clamp to the limits.
int TTrackBar::PositionAt(int x, int y) {
  TRect ch = ChannelRect();
  const int length = Vertical() ? RectHeight(ch) : RectWidth(ch);
  const int offset = Vertical() ? y - ch.top : x - ch.left;
  // A control too small to have a channel would otherwise divide by zero or by a negative length.
  if (length <= 0) return min_;
  const int span = max_ - min_;
  return std::clamp(min_ + (offset * span + length / 2) / length, min_, max_);
}

void TTrackBar::Paint() {
  TCanvas* c = Canvas();
  TRect all = ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(all);
  TRect ch = ChannelRect();
  DrawEdge(c->Handle(), &ch, EDGE_SUNKEN, BF_RECT);
  // A frequency of zero or less must be kept out, since the loop below would never advance.
  if (tickStyle_ == tsAuto && frequency_ > 0) {
    c->Pen()->SetColor(clWindowText);
    // Ticks use only the thumb's edges across the channel, which do not depend on the position, so
    // they stay put as the thumb moves.
    TRect thumb = ThumbRect();
    const int span = max_ > min_ ? max_ - min_ : 1;
    for (int v = min_; v <= max_; v += frequency_) {
      if (Vertical()) {
        int y = ch.top + (RectHeight(ch) * (v - min_)) / span;
        // Any setting other than tmTopLeft draws this side and any other than tmBottomRight draws
        // the opposite one, so a third value gets ticks on both.
        if (tickMarks_ != tmTopLeft) c->MoveTo(thumb.right + 2, y), c->LineTo(thumb.right + 2 + kTickLength, y);
        if (tickMarks_ != tmBottomRight) c->MoveTo(thumb.left - 3, y), c->LineTo(thumb.left - 3 - kTickLength, y);
      } else {
        int x = ch.left + (RectWidth(ch) * (v - min_)) / span;
        if (tickMarks_ != tmTopLeft) c->MoveTo(x, thumb.bottom + 2), c->LineTo(x, thumb.bottom + 2 + kTickLength);
        if (tickMarks_ != tmBottomRight) c->MoveTo(x, thumb.top - 3), c->LineTo(x, thumb.top - 3 - kTickLength);
      }
    }
  }
  TRect thumb = ThumbRect();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(thumb);
  DrawEdge(c->Handle(), &thumb, EDGE_RAISED, BF_RECT);
  if (Focused()) c->DrawFocusRect(all);
}

void TTrackBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  if (CanFocus()) SetFocus();
  if (PtInRect(ThumbRect(), Point(x, y))) {
    dragging_ = true;
    return;
  }
  const int target = PositionAt(x, y);
  // A click beside the thumb moves by at most one page towards it and never past it. With position
  // 2 and page size 2, a click at 7 goes to 4, and a click at 3 goes to 3.
  SetPosition(target < position_ ? std::max(target, position_ - pageSize_) : std::min(target, position_ + pageSize_));
}

void TTrackBar::MouseMove(TShiftState shift, int x, int y) {
  TCustomControl::MouseMove(shift, x, y);
  // The position follows the pointer itself, not the spot where the thumb was gripped, so the
  // thumb centres on the pointer as soon as it moves.
  if (dragging_) SetPosition(PositionAt(x, y));
}

void TTrackBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // Cleared before the base call so that code run from there already sees the drag as finished.
  dragging_ = false;
  TCustomControl::MouseUp(button, shift, x, y);
}

void TTrackBar::KeyDown(Word& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  switch (key) {
    case VK_LEFT: case VK_UP: SetPosition(position_ - lineSize_); break;
    case VK_RIGHT: case VK_DOWN: SetPosition(position_ + lineSize_); break;
    case VK_PRIOR: SetPosition(position_ - pageSize_); break;
    case VK_NEXT: SetPosition(position_ + pageSize_); break;
    case VK_HOME: SetPosition(min_); break;
    case VK_END: SetPosition(max_); break;
    // Keys not handled here return with key intact; handled ones are set to 0 below to mark them
    // as used, even if the position was already at its limit.
    default: return;
  }
  key = 0;
}

void TTrackBar::Publish(TPublisher<TTrackBar>& p) {
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishKeyEvents(p);
  p.Integer("Frequency", &TTrackBar::Frequency, &TTrackBar::SetFrequency).Default(1);
  p.Integer("LineSize", &TTrackBar::LineSize, &TTrackBar::SetLineSize).Default(1);
  p.Integer("Max", &TTrackBar::Max, &TTrackBar::SetMax).Default(10);
  p.Integer("Min", &TTrackBar::Min, &TTrackBar::SetMin).Default(0);
  p.Enum("Orientation", &TTrackBar::Orientation, &TTrackBar::SetOrientation).Default(trHorizontal);
  p.Integer("PageSize", &TTrackBar::PageSize, &TTrackBar::SetPageSize).Default(2);
  p.Integer("Position", &TTrackBar::Position, &TTrackBar::SetPosition).Default(0);
  p.Enum("TickMarks", &TTrackBar::TickMarks, &TTrackBar::SetTickMarks).Default(tmBottomRight);
  p.Enum("TickStyle", &TTrackBar::TickStyle, &TTrackBar::SetTickStyle).Default(tsAuto);
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
  p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  p.Event("OnChange", &TTrackBar::OnChange);
}

// ---- progress bar -----------------------------------------------------------------------------------------------

TProgressBar::TProgressBar(TComponent* owner) : TCustomControl(owner) {
  controlStyle_ = {csCaptureMouse, csClickEvents, csOpaque};
  SetBounds(0, 0, 150, 16);
}

void TProgressBar::SetMin(int v) {
  min_ = v;
  if (max_ < min_) max_ = min_;
  // Clamped only after both limits are in order, because std::clamp needs min_ <= max_.
  position_ = std::clamp(position_, min_, max_);
  Invalidate();
}

void TProgressBar::SetMax(int v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  position_ = std::clamp(position_, min_, max_);
  Invalidate();
}

void TProgressBar::SetPosition(int v) {
  v = std::clamp(v, min_, max_);
  if (v == position_) return;
  position_ = v;
  Invalidate();
}

void TProgressBar::SetSmooth(bool v) {
  smooth_ = v;
  Invalidate();
}

void TProgressBar::SetOrientation(TProgressBarOrientation v) {
  orientation_ = v;
  Invalidate();
}

// Stepping past the maximum wraps to the start, counting both ends as positions. From 95 in a
// range of 0 to 100, a step of 10 gives 105 and then 0 + (105 - 100 - 1) % 101 = 4. Landing
// exactly on the maximum stays there, and going below the minimum is clamped by SetPosition.
void TProgressBar::StepBy(int delta) {
  int v = position_ + delta;
  if (v > max_) v = min_ + (v - max_ - 1) % (max_ - min_ + 1);
  SetPosition(v);
}

// Filled part inside a 2 pixel border, growing from the left or, when vertical, from the bottom.
// At 150 by 16 with position 50 of 0 to 100, the inner width is 146, so the bar runs from 2 to 2 +
// 73 = 75. Multiplying before dividing keeps the fraction from being lost.
TRect TProgressBar::BarRect() {
  TRect inner = ClientRect();
  inner = Rect(inner.left + 2, inner.top + 2, inner.right - 2, inner.bottom - 2);
  const int span = max_ > min_ ? max_ - min_ : 1;
  if (orientation_ == TProgressBarOrientation::pbVertical)
    return Rect(inner.left, inner.bottom - RectHeight(inner) * (position_ - min_) / span, inner.right, inner.bottom);
  return Rect(inner.left, inner.top, inner.left + RectWidth(inner) * (position_ - min_) / span, inner.bottom);
}

void TProgressBar::Paint() {
  TCanvas* c = Canvas();
  TRect all = ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(all);
  DrawEdge(c->Handle(), &all, BDR_SUNKENOUTER, BF_RECT);
  TRect bar = BarRect();
  c->Brush()->SetColor(clHighlight);
  if (smooth_) return c->FillRect(bar);
  // Blocks two thirds of the bar's breadth long, two pixels apart.
  const bool vertical = orientation_ == TProgressBarOrientation::pbVertical;
  // The minimum of 2 keeps the step positive, so the loops below end even when the control is too
  // thin to have an inside.
  const int block = std::max(2, (vertical ? RectWidth(bar) : RectHeight(bar)) * 2 / 3);
  if (vertical) {
    for (int y = bar.bottom; y > bar.top; y -= block + 2) c->FillRect(Rect(bar.left, std::max(bar.top, y - block), bar.right, y));
  } else {
    // With a breadth of 12, blocks are 8 long and start every 10 pixels. The last one is cut at
    // the bar's end, so a bar from 2 to 75 finishes with a piece from 72 to 75.
    for (int x = bar.left; x < bar.right; x += block + 2) c->FillRect(Rect(x, bar.top, std::min(bar.right, x + block), bar.bottom));
  }
}

void TProgressBar::Publish(TPublisher<TProgressBar>& p) {
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  p.Integer("Max", &TProgressBar::Max, &TProgressBar::SetMax).Default(100);
  p.Integer("Min", &TProgressBar::Min, &TProgressBar::SetMin).Default(0);
  p.Enum("Orientation", &TProgressBar::Orientation, &TProgressBar::SetOrientation)
      .Default(TProgressBarOrientation::pbHorizontal);
  p.Integer("Position", &TProgressBar::Position, &TProgressBar::SetPosition).Default(0);
  p.Bool("Smooth", &TProgressBar::Smooth, &TProgressBar::SetSmooth).Default(false);
  p.Integer("Step", &TProgressBar::Step, &TProgressBar::SetStep).Default(10);
}

}  // namespace qz
