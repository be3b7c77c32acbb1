/*
 * Implements a page control with its tab sheets, a month calendar and a date/time picker that
 * drops that calendar down, all drawn by the code itself. Tab geometry is worked out as if the
 * strip lay along the top and then turned to the real side, so painting, hit testing and page
 * placement share the same numbers. Page control and sheets keep pointers to each other, which
 * InsertPage and RemovePage maintain. User actions run through ChangeByUser, ChangeDate or Notify,
 * which raise the events, while the plain setters just store and repaint. The picker owns its
 * pop-up from DropDown until CloseUp.
 */
#include "platform/controls/ComCtrls.h"

#include "platform/controls/StdCtrls.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr int kTabPadding = 6;   // text to tab edge
constexpr int kTabRise = 2;      // the selected tab stands out by this much
constexpr int kFrame = 4;        // page frame to page

TRect Inflated(const TRect& r, int dx, int dy) { return Rect(r.left - dx, r.top - dy, r.right + dx, r.bottom + dy); }

// True when the strip runs down a side, where the run of the tabs is vertical.
bool Across(TTabPosition position) { return position == tpLeft || position == tpRight; }

}  // namespace

// ---- tab placement ----------------------------------------------------------------------------------------------

SIZE TabSpace(TTabPosition position, const TRect& client) {
  // Returns the room as the top layout sees it: cx along the strip, cy away from it. A client of
  // 200 by 100 with tabs at the left gives 100 by 200.
  const LONG w = RectWidth(client), h = RectHeight(client);
  return Across(position) ? SIZE{h, w} : SIZE{w, h};
}

// Turns a rectangle of the top layout to the real side. In a client of 200 by 100, (10, 2, 60, 20)
// becomes (10, 80, 60, 98) at the bottom, (2, 10, 20, 60) at the left and (180, 10, 198, 60) at
// the right.
TRect PlaceTab(const TRect& r, TTabPosition position, const TRect& client) {
  const int w = RectWidth(client), h = RectHeight(client);
  switch (position) {
    case tpBottom: return Rect(r.left, h - r.bottom, r.right, h - r.top);
    case tpLeft: return Rect(r.top, r.left, r.bottom, r.right);
    case tpRight: return Rect(w - r.bottom, r.left, w - r.top, r.right);
    default: return r;
  }
}

// The tab grows by kTabRise on three sides and by one pixel towards the page, where it covers the
// frame's edge line.
TRect RaisedTab(const TRect& r, TTabPosition position) {
  switch (position) {
    case tpBottom: return Rect(r.left - kTabRise, r.top - 1, r.right + kTabRise, r.bottom + kTabRise);
    case tpLeft: return Rect(r.left - kTabRise, r.top - kTabRise, r.right + 1, r.bottom + kTabRise);
    case tpRight: return Rect(r.left - 1, r.top - kTabRise, r.right + kTabRise, r.bottom + kTabRise);
    default: return Rect(r.left - kTabRise, r.top - kTabRise, r.right + kTabRise, r.bottom + 1);
  }
}

void DrawTabFace(TCanvas* c, const TRect& r, TTabPosition position, TTabStyle style, bool selected, int extend) {
  c->Brush()->SetStyle(bsSolid);
  // The fill uses the brush colour the caller has set; just the style is forced to solid here.
  c->FillRect(r);
  TRect edge = r;
  if (style != tsTabs) {
    // Of the button styles, tsButtons gives each button an edge, while any other shows one for the
    // selected button alone.
    if (selected || style == tsButtons) DrawEdge(c->Handle(), &edge, selected ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    return;
  }
  // The side facing the page gets no edge. The other lines are lengthened by extend in that
  // direction, so they run on into the page frame.
  UINT sides = BF_LEFT | BF_TOP | BF_RIGHT;
  switch (position) {
    case tpBottom: edge.top -= extend, sides = BF_LEFT | BF_BOTTOM | BF_RIGHT; break;
    case tpLeft: edge.right += extend, sides = BF_LEFT | BF_TOP | BF_BOTTOM; break;
    case tpRight: edge.left -= extend, sides = BF_RIGHT | BF_TOP | BF_BOTTOM; break;
    default: edge.bottom += extend;
  }
  DrawEdge(c->Handle(), &edge, EDGE_RAISED, sides);
}

void RegisterComControls() {
  RegisterClasses({TPageControl::StaticClass(), TTabSheet::StaticClass(), TMonthCalendar::StaticClass(),
                   TDateTimePicker::StaticClass(), TTabControl::StaticClass(), TStatusBar::StaticClass(),
                   TTrackBar::StaticClass(), TProgressBar::StaticClass(), TTreeView::StaticClass(),
                   TListView::StaticClass()});
}

// ---- tab sheet ------------------------------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  controlStyle_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csParentBackground};
  // A sheet starts hidden; the page control shows it in SetActivePage.
  SetVisible(false);
}

TTabSheet::~TTabSheet() {
  // Leaves the page list so that the control keeps no pointer to a dead sheet. pageControl_ is
  // null here when the control was destroyed first.
  if (pageControl_) pageControl_->RemovePage(this);
}

void TTabSheet::SetParent(TWinControl* parent) {
  // A page control as parent goes through SetPageControl, so parent and page list change together.
  // That method calls TWinControl::SetParent directly and so doesn't come back here.
  if (auto* pc = dynamic_cast<TPageControl*>(parent)) return SetPageControl(pc);
  if (pageControl_ && parent != pageControl_) pageControl_->RemovePage(this);
  TWinControl::SetParent(parent);
}

void TTabSheet::SetPageControl(TPageControl* pageControl) {
  if (pageControl == pageControl_) return;
  if (pageControl_) pageControl_->RemovePage(this);
  // The sheet gets its parent before it enters the list, because InsertPage realigns the pages at
  // once.
  TWinControl::SetParent(pageControl);
  if (pageControl) pageControl->InsertPage(this);
}

// The position among all pages, hidden tabs included; -1 without a page control.
int TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  auto& pages = pageControl_->pages_;
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int index) {
  if (pageControl_) pageControl_->MovePage(this, index);
}

// Counts just the pages whose tabs show. With pages A, B and C and B's tab hidden, C has page
// index 2 but tab index 1. A hidden tab gives -1.
int TTabSheet::TabIndex() const {
  if (!pageControl_ || !tabVisible_) return -1;
  auto tabs = pageControl_->VisibleTabs();
  return static_cast<int>(std::find(tabs.begin(), tabs.end(), this) - tabs.begin());
}

void TTabSheet::SetTabVisible(bool v) {
  if (v == tabVisible_) return;
  tabVisible_ = v;
  if (pageControl_) {
    // tabVisible_ is already false here, so FindNextPage passes over this sheet. If no other tab
    // is visible it returns null and the control has no active page.
    if (!v && pageControl_->activePage_ == this)
      pageControl_->SetActivePage(pageControl_->FindNextPage(this, true, true));
    pageControl_->UpdateTabs();
  }
}

void TTabSheet::SetImageIndex(Integer v) {
  if (v == imageIndex_) return;
  imageIndex_ = v;
  if (pageControl_) pageControl_->UpdateTabs();
}

void TTabSheet::CMTextChanged(TMessage& m) {
  TWinControl::CMTextChanged(m);
  if (pageControl_) pageControl_->UpdateTabs();
}

void TTabSheet::CMShowingChanged(TMessage& m) {
  TWinControl::CMShowingChanged(m);
  // An exception from a handler goes to HandleControlException instead of straight up through the
  // page change that sent the message.
  try {
    if (Visible() && OnShow) OnShow(this);
    else if (!Visible() && OnHide) OnHide(this);
  } catch (...) {
    HandleControlException();
  }
}

void TTabSheet::PaintBackground(HDC dc) {
  TRect r = ClientRect();
  HBRUSH b = CreateSolidBrush(ColorToRGB(Color()));
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void TTabSheet::Publish(TPublisher<TTabSheet>& p) {
  PublishCaption(p);
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishKeyEvents(p);
  p.Integer("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex).Default(-1);
  // Not stored, because InsertPage appends: the order in which the sheets are added already gives
  // the index.
  p.Integer("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex).Stored(false);
  p.Bool("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible).Default(true);
  p.Event("OnShow", &TTabSheet::OnShow);
  p.Event("OnHide", &TTabSheet::OnHide);
}

// ---- page control -------------------------------------------------------------------------------------------

TPageControl::TPageControl(TComponent* owner) : TCustomControl(owner) {
  controlStyle_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
  SetColor(clBtnFace);
}

TPageControl::~TPageControl() {
  // The back pointers are cleared first. Sheets destroyed after this point then don't call
  // RemovePage on a control that is already going away.
  for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
  pages_.clear();
  activePage_ = nullptr;
}

// A bad index throws std::out_of_range; a negative one becomes a huge unsigned value and fails the
// same check.
TTabSheet* TPageControl::Pages(int index) const { return pages_.at(static_cast<std::size_t>(index)); }

std::vector<TTabSheet*> TPageControl::VisibleTabs() const {
  std::vector<TTabSheet*> tabs;
  for (TTabSheet* p : pages_)
    if (p->TabVisible()) tabs.push_back(p);
  return tabs;
}

// Appends the page without making it active. Realign gives it its bounds through AlignControls.
void TPageControl::InsertPage(TTabSheet* page) {
  pages_.push_back(page);
  page->pageControl_ = this;
  Realign();
  UpdateTabs();
}

void TPageControl::RemovePage(TTabSheet* page) {
  // The successor is looked up while the page is still in the list, since the search starts from
  // its position. The search can come round to the page itself when no other tab shows, and then
  // there is no successor.
  TTabSheet* next = activePage_ == page ? FindNextPage(page, true, true) : activePage_;
  if (next == page) next = nullptr;
  pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
  page->pageControl_ = nullptr;
  if (activePage_ == page) {
    // Cleared before SetActivePage, which would otherwise treat the removed sheet as the old page
    // and hide it. A control being destroyed picks no new page.
    activePage_ = nullptr;
    if (!ComponentState().Contains(csDestroying)) SetActivePage(next);
  }
  UpdateTabs();
}

void TPageControl::MovePage(TTabSheet* page, int index) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  pages_.erase(it);
  // The index counts after the page was taken out: in A, B, C, moving A to 1 gives B, A, C. Values
  // outside the range move it to the nearest end.
  index = std::clamp(index, 0, static_cast<int>(pages_.size()));
  pages_.insert(pages_.begin() + index, page);
  UpdateTabs();
}

void TPageControl::UpdateTabs() { Invalidate(); }

// Switches without asking OnChanging or raising OnChange. Null leaves no page active, and a sheet
// of another page control is ignored.
void TPageControl::SetActivePage(TTabSheet* page) {
  if (page && page->pageControl_ != this) return;
  if (page == activePage_) return;
  TTabSheet* old = activePage_;
  TCustomForm* form = GetParentForm(this);
  // Must be found out before the old page is hidden, while the form's active control can still be
  // matched to it.
  bool hadFocus = form && old && form->ActiveControl() && old->ContainsControl(form->ActiveControl());
  activePage_ = page;
  if (page) {
    // The new page comes to the front and shows before the old one hides, so the page area isn't
    // bare in between.
    page->BringToFront();
    page->SetVisible(true);
  }
  if (old) old->SetVisible(false);
  // The control that had the focus is now on a hidden page, so the page control takes the focus
  // itself.
  if (hadFocus && CanFocus() && form->Active()) SetFocus();
  Invalidate();
}

void TPageControl::SetActivePageIndex(int index) {
  // An index out of range selects no page.
  SetActivePage(index >= 0 && index < PageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr);
}

void TPageControl::SetTabIndex(int index) {
  // The index counts visible tabs, unlike that of SetActivePageIndex.
  auto tabs = VisibleTabs();
  SetActivePage(index >= 0 && index < static_cast<int>(tabs.size()) ? tabs[static_cast<std::size_t>(index)] : nullptr);
}

void TPageControl::ShowControl(TControl* control) {
  // Bringing a control on a page into view means making its page active first.
  if (auto* page = dynamic_cast<TTabSheet*>(control); page && page->pageControl_ == this) SetActivePage(page);
  TCustomControl::ShowControl(control);
}

// Searches in a circle from the current page. The last of the n steps lands on the current page
// again, so it can be the result when nothing else fits.
TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const {
  int n = PageCount();
  if (n == 0) return nullptr;
  auto it = std::find(pages_.begin(), pages_.end(), current);
  // A null or unknown page starts one step outside the wanted end: with three pages, forward
  // starts at 2 and tries 0 first, backward starts at 0 and tries 2 first.
  int start = it == pages_.end() ? (goForward ? n - 1 : 0) : static_cast<int>(it - pages_.begin());
  int i = start;
  for (int step = 0; step < n; ++step) {
    i = goForward ? (i + 1) % n : (i + n - 1) % n;
    TTabSheet* p = pages_[static_cast<std::size_t>(i)];
    if (!checkTabVisible || p->TabVisible()) return p;
  }
  return nullptr;
}

bool TPageControl::CanChange() {
  // Without a handler the change is allowed; a handler refuses it by clearing the flag.
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TPageControl::Change() {
  if (OnChange) OnChange(this);
}

// The path for mouse, keys and accelerators: ask OnChanging, switch, then raise OnChange. Returns
// true just when the page really changed, so a refusal or the page already active gives false.
bool TPageControl::ChangeByUser(TTabSheet* page) {
  if (!page || page == activePage_) return false;
  if (!CanChange()) return false;
  SetActivePage(page);
  Change();
  return true;
}

void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible) {
  ChangeByUser(FindNextPage(activePage_, goForward, checkTabVisible));
}

int TPageControl::TabHeight() {
  Canvas()->Font()->Assign(Font());
  return Canvas()->TextHeight("Wg") + 6;
}

int TPageControl::TabWidth(TTabSheet* page) {
  Canvas()->Font()->Assign(Font());
  // A caption 40 pixels wide makes a tab of 52; an image 16 wide adds 19 with its gap. DrawTab
  // uses the same padding and gap, so change them together.
  int w = Canvas()->TextWidth(page->Caption()) + 2 * kTabPadding;
  if (images_ && page->ImageIndex() >= 0) w += images_->Width() + 3;
  return w;
}

// Captions stay horizontal on side strips too, so there the widest tab sets the depth. Without
// visible tabs a side strip keeps just kTabRise.
int TPageControl::StripDepth() {
  int thickness = TabHeight();
  if (Across(tabPosition_)) {
    thickness = 0;
    for (TTabSheet* page : VisibleTabs()) thickness = std::max(thickness, TabWidth(page));
  }
  return kTabRise + thickness;
}

TRect TPageControl::TabRect(int tabIndex) {
  auto tabs = VisibleTabs();
  if (tabIndex < 0 || tabIndex >= static_cast<int>(tabs.size())) return Rect(0, 0, 0, 0);
  const int h = TabHeight(), depth = StripDepth(), gap = style_ == tsTabs ? 0 : kTabButtonGap;
  // The first tab starts kTabRise in, which leaves room for the raised tab to grow.
  int x = kTabRise;
  // Tab widths differ, so the position is the sum of those before it. The loop needs no end test,
  // because the index was checked above and is reached.
  for (int i = 0;; ++i) {
    const int w = Across(tabPosition_) ? h : TabWidth(tabs[static_cast<std::size_t>(i)]);
    if (i == tabIndex) return PlaceTab(Rect(x, kTabRise, x + w, depth), tabPosition_, ClientRect());
    x += w + gap;
  }
}

int TPageControl::IndexOfTabAt(int x, int y) {
  int n = static_cast<int>(VisibleTabs().size());
  int active = TabIndex();
  // The raised active tab overlaps its neighbours, so its larger rectangle is tried first; a click
  // on the overlap belongs to it.
  if (active >= 0 && style_ == tsTabs && PtInRect(RaisedTab(TabRect(active), tabPosition_), Point(x, y))) return active;
  for (int i = 0; i < n; ++i)
    if (PtInRect(TabRect(i), Point(x, y))) return i;
  return -1;
}

void TPageControl::AdjustClientRect(TRect& rect) {
  const SIZE space = TabSpace(tabPosition_, rect);
  const int depth = StripDepth(), inset = style_ == tsTabs ? kFrame : 0, gap = style_ == tsTabs ? 0 : kTabButtonGap;
  // With tabs at the top, a client of 300 by 200 and a strip depth of 21, the page area is (4, 25,
  // 296, 196).
  const TRect r = PlaceTab(Rect(inset, depth + gap + inset, space.cx - inset, space.cy - inset), tabPosition_, rect);
  // PlaceTab counts from 0, 0, so the origin of the incoming rectangle is added back.
  rect = Rect(rect.left + r.left, rect.top + r.top, rect.left + r.right, rect.top + r.bottom);
}

void TPageControl::SetTabPosition(TTabPosition v) {
  tabPosition_ = v;
  Realign();
  Invalidate();
}

void TPageControl::SetStyle(TTabStyle v) {
  style_ = v;
  Realign();
  Invalidate();
}

void TPageControl::AlignControls(TControl* control, TRect& rect) {
  TRect display = ClientRect();
  AdjustClientRect(display);
  // Hidden pages get the same bounds as the active one, so a page switch needs no resizing.
  for (TTabSheet* page : pages_) page->SetBounds(display.left, display.top, RectWidth(display), RectHeight(display));
  TCustomControl::AlignControls(control, rect);
}

void TPageControl::DrawTab(TCanvas* c, TTabSheet* page, TRect r, bool selected) {
  HDC dc = c->Handle();
  c->Brush()->SetColor(Color());
  DrawTabFace(c, r, tabPosition_, style_, selected, 2);
  TRect text = Rect(r.left + kTabPadding, r.top, r.right - kTabPadding, r.bottom);
  if (images_ && page->ImageIndex() >= 0) {
    images_->Draw(c, text.left, r.top + (RectHeight(r) - images_->Height()) / 2, page->ImageIndex(), page->Enabled());
    text.left += images_->Width() + 3;
  }
  c->Font()->Assign(Font());
  if (!page->Enabled()) c->Font()->SetColor(clGrayText);
  // A clear brush keeps DrawText from painting a background over the tab face.
  c->Brush()->SetStyle(bsClear);
  AnsiString caption = page->Caption();
  // Without DT_NOPREFIX an ampersand underlines the next letter, the accelerator that Dispatch
  // looks for.
  DrawText(dc, caption.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (selected && Focused()) {
    // Two pixels wider than the text area on both sides, and two lower at top and bottom, to stay
    // inside the tab's edges.
    TRect focus = Inflated(text, 2, -2);
    c->DrawFocusRect(focus);
  }
}

void TPageControl::Paint() {
  TCanvas* c = Canvas();
  const TRect all = ClientRect();
  const SIZE space = TabSpace(tabPosition_, all);
  const TRect frame = PlaceTab(Rect(0, StripDepth(), space.cx, space.cy), tabPosition_, all);
  c->Brush()->SetStyle(bsSolid);
  // The strip behind the tabs takes the parent's colour, so the tabs seem to stand on the parent.
  c->Brush()->SetColor(Parent() ? Parent()->Color() : Color());
  c->FillRect(all);
  c->Brush()->SetColor(Color());
  c->FillRect(frame);
  TRect edge = frame;
  if (style_ == tsTabs) DrawEdge(c->Handle(), &edge, EDGE_RAISED, BF_RECT);
  auto tabs = VisibleTabs();
  int active = TabIndex();
  for (int i = 0; i < static_cast<int>(tabs.size()); ++i)
    if (i != active) DrawTab(c, tabs[static_cast<std::size_t>(i)], TabRect(i), false);
  // The active tab is drawn last, because its raised face must cover parts of its neighbours and
  // of the page frame.
  if (active >= 0) {
    const TRect r = TabRect(active);
    DrawTab(c, tabs[static_cast<std::size_t>(active)], style_ == tsTabs ? RaisedTab(r, tabPosition_) : r, true);
  }
}

void TPageControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    int index = IndexOfTabAt(x, y);
    if (index >= 0) {
      if (CanFocus() && !Focused()) SetFocus();
      // The index counts visible tabs, so the page must come from VisibleTabs and not from pages_.
      // A click on the active tab ends in ChangeByUser without events.
      ChangeByUser(VisibleTabs()[static_cast<std::size_t>(index)]);
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TPageControl::KeyDown(Word& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  // The inherited method sees the key first and may change it; the switch goes by what it left.
  // Zero marks the key as used.
  if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
    SelectNextPage(key == VK_RIGHT || key == VK_DOWN);
    key = 0;
  }
}

void TPageControl::CMDialogKey(TMessage& m) {
  HWND focus = GetFocus();
  // Ctrl+Tab also works while the focus is in any child window of the pages, not just on the tabs.
  bool inside = HandleAllocated() && (focus == Handle() || IsChild(Handle(), focus));
  if (inside && m.WParam == VK_TAB && GetKeyState(VK_CONTROL) < 0) {
    // GetKeyState is negative while a key is down, so a held Shift goes backward.
    SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
    m.Result = 1;
    return;
  }
  TCustomControl::CMDialogKey(m);
}

void TPageControl::CMFontChanged(TMessage& m) {
  TCustomControl::CMFontChanged(m);
  // Tab size depends on the font, so the page area has to be worked out again.
  Realign();
}

void TPageControl::Dispatch(TMessage& m) {
  // The focus rectangle on the selected tab comes and goes with the focus.
  if (m.Msg == WM_SETFOCUS || m.Msg == WM_KILLFOCUS) Invalidate();
  if (m.Msg == CM_DIALOGCHAR && CanFocus()) {
    // A tab's accelerator shows its page as a click on the tab does and focuses the page's first control
    // (the page control itself when the page has none).
    for (TTabSheet* page : VisibleTabs()) {
      if (!page->Enabled() || !IsAccel(static_cast<Word>(m.WParam), page->Caption())) continue;
      // If OnChanging refuses the change, the focus stays where it was, yet the key still counts
      // as handled.
      if (page == activePage_ || ChangeByUser(page)) {
        page->SelectNext(nullptr, true, true);
        // The focus is not inside the page, so SelectNext found nothing to focus there.
        if (!IsChild(page->Handle(), GetFocus())) SetFocus();
      }
      m.Result = 1;
      return;
    }
  }
  TCustomControl::Dispatch(m);
}

void TPageControl::SetImages(TImageList* images) {
  if (images == images_) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = images;
  // Asks to be told when the list is destroyed; Notification then clears the pointer before the
  // next paint could use it.
  if (images_) images_->FreeNotification(this);
  Invalidate();
}

void TPageControl::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation == opRemove && component == images_) images_ = nullptr;
}

void TPageControl::Loaded() {
  TCustomControl::Loaded();
  Realign();
}

void TPageControl::Publish(TPublisher<TPageControl>& p) {
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishPopupMenu(p);
  PublishKeyEvents(p);
  p.Object("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
  p.Object("Images", &TPageControl::Images, &TPageControl::SetImages);
  p.Enum("Style", &TPageControl::Style, &TPageControl::SetStyle).Default(tsTabs);
  // Not stored, because ActivePage already records the selection.
  p.Integer("TabIndex", &TPageControl::TabIndex, &TPageControl::SetTabIndex).Stored(false);
  p.Enum("TabPosition", &TPageControl::TabPosition, &TPageControl::SetTabPosition).Default(tpTop);
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
  p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  p.Event("OnChange", &TPageControl::OnChange);
  p.Event("OnChanging", &TPageControl::OnChanging);
}

// ---- month calendar ---------------------------------------------------------------------------------------------

TMonthCalendar::TMonthCalendar(TComponent* owner)
    : TCustomControl(owner), date_(std::floor(::qz::Date())), calColors_(new TMonthCalColors(this)) {
  controlStyle_ = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
  SetColor(clWindow);
  SetTabStop(true);
  SIZE s = MinimumSize();
  SetBounds(0, 0, s.cx, s.cy);
}

// Worked out from the current font on each call, so Paint and the hit tests agree after a font
// change too.
TMonthCalendar::Layout TMonthCalendar::Measure() {
  Canvas()->Font()->Assign(Font());
  int w = Canvas()->TextWidth("00") + 8, h = Canvas()->TextHeight("0") + 4;
  return Layout{w, h, h + 6, h + 2};
}

SIZE TMonthCalendar::MinimumSize() {
  Layout l = Measure();
  // Seven columns with a margin of 4 on both sides, and six weeks: a month of 31 days that starts
  // on a Sunday fills 6 + 31 = 37 cells, more than five rows hold.
  return SIZE{7 * l.cellW + 8, l.headerH + l.dayNamesH + 6 * l.cellH + 6};
}

void TMonthCalendar::SetDate(TDateTime date) {
  // The calendar keeps whole days; a time of day is cut off before comparing.
  date = std::floor(date);
  if (date == date_) return;
  date_ = date;
  Invalidate();
}

// The path for mouse and keys: the same as SetDate, but a real change raises OnChange.
void TMonthCalendar::ChangeDate(TDateTime date) {
  if (std::floor(date) == date_) return;
  SetDate(date);
  if (OnChange) OnChange(this);
}

TDateTime TMonthCalendar::FirstCell() const {
  Word y, m, d;
  DecodeDate(date_, y, m, d);
  TDateTime first = EncodeDate(y, m, 1);
  // DayOfWeek counts Sunday as 1. For a month starting on a Wednesday, (4 + 5) % 7 = 2, so the
  // grid begins two days earlier, on Monday.
  int weekday = (DayOfWeek(first) + 5) % 7;  // Monday 0
  return first - weekday;
}

TDateTime TMonthCalendar::DayAt(int x, int y) {
  Layout l = Measure();
  int col = (x - 4) / l.cellW, row = (y - l.headerH - l.dayNamesH) / l.cellH;
  // Returns 0 for a point outside the days. The lower bounds are tested on x and y themselves,
  // because integer division rounds towards zero and would put a point just left of the grid into
  // column 0.
  if (x < 4 || y < l.headerH + l.dayNamesH || col > 6 || row > 5) return 0;
  return FirstCell() + row * 7 + col;
}

// The result doubles as the number of months to move: -1, 1, or 0 for no arrow. The areas reach to
// the header's outer edges, a little beyond the drawn arrows.
int TMonthCalendar::ArrowAt(int x, int y) {
  Layout l = Measure();
  if (y >= l.headerH) return 0;
  if (x < l.cellW + 4) return -1;
  if (x >= ClientWidth() - l.cellW - 4) return 1;
  return 0;
}

void TMonthCalendar::Paint() {
  TCanvas* c = Canvas();
  Layout l = Measure();
  TRect all = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(all);
  // Header: month and year between two arrows.
  TRect header = Rect(0, 0, all.right, l.headerH);
  c->Brush()->SetColor(calColors_->TitleBackColor());
  c->FillRect(header);
  Word year, month, day;
  DecodeDate(date_, year, month, day);
  c->Font()->Assign(Font());
  c->Font()->SetStyle({fsBold});
  c->Brush()->SetStyle(bsClear);
  AnsiString title = FormatSettings.LongMonthNames[month - 1] + " " + std::to_string(year);
  DrawText(c->Handle(), title.c_str(), -1, &header, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  TRect left = Rect(4, 3, 4 + l.cellW, l.headerH - 3), right = Rect(all.right - 4 - l.cellW, 3, all.right - 4, l.headerH - 3);
  DrawFrameControl(c->Handle(), &left, DFC_SCROLL, DFCS_SCROLLLEFT);
  DrawFrameControl(c->Handle(), &right, DFC_SCROLL, DFCS_SCROLLRIGHT);
  // Day names, Monday first.
  c->Font()->Assign(Font());
  c->Brush()->SetStyle(bsClear);
  for (int i = 0; i < 7; ++i) {
    TRect r = Bounds(4 + i * l.cellW, l.headerH, l.cellW, l.dayNamesH);
    // The names start with Sunday, so column 0 takes entry 1 (Monday) and column 6 wraps to entry
    // 0.
    AnsiString name = FormatSettings.ShortDayNames[static_cast<std::size_t>((i + 1) % 7)].substr(0, 2);
    DrawText(c->Handle(), name.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  c->Pen()->SetColor(clBtnShadow);
  c->MoveTo(4, l.headerH + l.dayNamesH - 1);
  c->LineTo(4 + 7 * l.cellW, l.headerH + l.dayNamesH - 1);
  // Days; those of the neighbouring months greyed.
  TDateTime first = FirstCell();
  for (int i = 0; i < 42; ++i) {
    TDateTime d = first + i;
    Word cy, cm, cd;
    DecodeDate(d, cy, cm, cd);
    TRect r = Bounds(4 + (i % 7) * l.cellW, l.headerH + l.dayNamesH + (i / 7) * l.cellH, l.cellW, l.cellH);
    bool selected = d == date_;
    if (selected) {
      c->Brush()->SetStyle(bsSolid);
      c->Brush()->SetColor(clHighlight);
      c->FillRect(r);
      if (Focused()) c->DrawFocusRect(r);
    }
    c->Brush()->SetStyle(bsClear);
    // The selected day wins over the month test, so its text stays readable on the highlight.
    c->Font()->SetColor(selected ? clHighlightText : cm == month ? Font()->Color() : calColors_->TrailingTextColor());
    AnsiString text = std::to_string(cd);
    DrawText(c->Handle(), text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

void TMonthCalendar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  if (CanFocus() && !Focused()) SetFocus();
  // An arrow moves the date but doesn't raise OnSelect, so a dropped-down calendar stays open
  // while the user turns the months.
  if (int arrow = ArrowAt(x, y)) return ChangeDate(IncMonth(date_, arrow));
  if (TDateTime d = DayAt(x, y); d != 0) {
    ChangeDate(d);
    // Raised even when the day was already selected, so clicking the current date still closes the
    // picker's pop-up.
    if (OnSelect) OnSelect(this);
  }
}

// The keys move the date and raise OnChange; Enter alone confirms it through OnSelect. Other keys
// pass on unchanged.
void TMonthCalendar::KeyDown(Word& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  switch (key) {
    case VK_LEFT: ChangeDate(date_ - 1); break;
    case VK_RIGHT: ChangeDate(date_ + 1); break;
    case VK_UP: ChangeDate(date_ - 7); break;
    case VK_DOWN: ChangeDate(date_ + 7); break;
    case VK_PRIOR: ChangeDate(IncMonth(date_, -1)); break;
    case VK_NEXT: ChangeDate(IncMonth(date_, 1)); break;
    case VK_RETURN:
      if (OnSelect) OnSelect(this);
      break;
    default: return;
  }
  key = 0;
}

void TMonthCalendar::Publish(TPublisher<TMonthCalendar>& p) {
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishKeyEvents(p);
  p.Object("CalColors", &TMonthCalendar::CalColors, &TMonthCalendar::SetCalColors);
  p.Float("Date", &TMonthCalendar::Date, &TMonthCalendar::SetDate);
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
  p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  p.Event("OnChange", &TMonthCalendar::OnChange);
  p.Event("OnSelect", &TMonthCalendar::OnSelect);
}

// ---- date/time picker -----------------------------------------------------------------------------------------

namespace {

// The pop-up form holding the calendar of a picker.
class TCalendarPopup : public TForm {
 public:
  TCalendarPopup(TDateTimePicker* picker) : TForm(nullptr, true), picker_(picker) {
    AfterConstruction();
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    // Lets the form's KeyDown see Escape before the focused calendar does.
    SetKeyPreview(true);
    Calendar = new TMonthCalendar(this);
    Calendar->SetParent(this);
    Calendar->Font()->Assign(picker->Font());
    SIZE s = Calendar->MinimumSize();
    // The calendar leaves one pixel free all round, where the form's colour shows as a border.
    Calendar->SetBounds(1, 1, s.cx, s.cy);
    SetClientSize(s.cx + 2, s.cy + 2);
    SetColor(clWindowFrame);
    OnDeactivate = [this](TObject*) {
      // Leaving the pop-up for another window cancels it like Escape does.
      if (picker_) picker_->CloseUp(false);
    };
  }
  // After this the form no longer reaches the picker. CloseUp needs it because the form can
  // outlive the picker until its release is carried out.
  void Detach() { picker_ = nullptr; }
  TMonthCalendar* Calendar = nullptr;

 protected:
  void KeyDown(Word& key, TShiftState shift) override {
    if (key == VK_ESCAPE && picker_) {
      key = 0;
      picker_->CloseUp(false);
      return;
    }
    TForm::KeyDown(key, shift);
  }

 private:
  TDateTimePicker* picker_;
};

}  // namespace

TDateTimePicker::TDateTimePicker(TComponent* owner) : TCustomControl(owner), dateTime_(::qz::Now()) {
  controlStyle_ = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque, csFixedHeight};
  SetColor(clWindow);
  SetParentColor(false);
  SetTabStop(true);
  SetBounds(0, 0, 186, 21);
}

TDateTimePicker::~TDateTimePicker() {
  // Takes down an open pop-up, which would otherwise keep a pointer to this picker.
  if (calendarForm_) CloseUp(false);
}

void TDateTimePicker::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.ExStyle |= WS_EX_CLIENTEDGE;
}

// The whole part counts days and the fraction is the time: 45000.75 is 18:00 on day 45000.
TDateTime TDateTimePicker::Date() const { return std::floor(dateTime_); }
TDateTime TDateTimePicker::Time() const { return dateTime_ - std::floor(dateTime_); }

void TDateTimePicker::SetDateTime(TDateTime v) {
  if (v == dateTime_) return;
  dateTime_ = v;
  Invalidate();
}

// Replaces the day and keeps the time: 45100 set on 45000.75 gives 45100.75. SetTime does the
// reverse.
void TDateTimePicker::SetDate(TDateTime v) { SetDateTime(std::floor(v) + Time()); }
void TDateTimePicker::SetTime(TDateTime v) { SetDateTime(Date() + (v - std::floor(v))); }

void TDateTimePicker::SetKind(TDateTimeKind v) {
  if (v == kind_) return;
  kind_ = v;
  // part_ indexes the list from Parts, which differs between dates and times, so the choice starts
  // over.
  part_ = 0;
  Invalidate();
}

void TDateTimePicker::SetDateMode(TDTDateMode v) {
  if (v == dateMode_) return;
  dateMode_ = v;
  Invalidate();
}

void TDateTimePicker::SetDateFormat(TDTDateFormat v) {
  if (v == dateFormat_) return;
  dateFormat_ = v;
  Invalidate();
}

AnsiString TDateTimePicker::GetText() {
  if (kind_ == dtkTime) return FormatDateTime(FormatSettings.LongTimeFormat, dateTime_);
  return FormatDateTime(dateFormat_ == dfShort ? FormatSettings.ShortDateFormat : FormatSettings.LongDateFormat,
                        dateTime_);
}

// Lists the editable parts in the order the text shows them: a short date format of m/d/yyyy gives
// month, day, year. The result has three entries in every case, which keeps part_ within 0 to 2.
std::vector<TDateTimePicker::TPart> TDateTimePicker::Parts() const {
  if (kind_ == dtkTime) return {ptHour, ptMinute, ptSecond};
  std::vector<TPart> parts;
  for (char ch : FormatSettings.ShortDateFormat) {
    // ptHour serves here as the mark for a character that is no date part, such as a separator.
    TPart p = ch == 'd' || ch == 'D' ? ptDay : ch == 'm' || ch == 'M' ? ptMonth : ch == 'y' || ch == 'Y' ? ptYear : ptHour;
    if (p != ptHour && std::find(parts.begin(), parts.end(), p) == parts.end()) parts.push_back(p);
  }
  // A format that lacks day, month or year falls back to the fixed order.
  return parts.size() == 3 ? parts : std::vector<TPart>{ptDay, ptMonth, ptYear};
}

void TDateTimePicker::Change() {
  if (OnChange) OnChange(this);
}

// Sends the control a CN_NOTIFY message, which CNNotify turns into the matching event. The header
// holds a null window when no handle exists yet, so a notification doesn't force one to be made.
void TDateTimePicker::Notify(UINT code) {
  NMHDR header{HandleAllocated() ? Handle() : nullptr, 0, code};
  Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
}

void TDateTimePicker::CNNotify(TMessage& m) {
  auto* header = reinterpret_cast<NMHDR*>(m.LParam);
  m.Result = 0;
  if (!header) return;
  switch (header->code) {
    case DTN_DROPDOWN:
      if (OnDropDown) OnDropDown(this);
      break;
    case DTN_CLOSEUP:
      if (OnCloseUp) OnCloseUp(this);
      break;
    case DTN_DATETIMECHANGE: Change(); break;
  }
}

void TDateTimePicker::Dispatch(TMessage& m) {
  if (m.Msg == CN_NOTIFY) return CNNotify(m);
  if (m.Msg == WM_SETFOCUS) Invalidate();
  TCustomControl::Dispatch(m);
}

void TDateTimePicker::StepPart(int delta) {
  Word y, mo, d, h, mi, s, ms;
  DecodeDateTime(dateTime_, y, mo, d, h, mi, s, ms);
  auto parts = Parts();
  TDateTime t = dateTime_;
  switch (parts[static_cast<std::size_t>(part_)]) {
    case ptDay: {
      int days = DaysInAMonth(y, mo);
      // The day wraps within its month: in a month of 31 days, 31 plus 1 gives 62 % 31 + 1 = 1,
      // and 1 minus 1 gives 31. Adding days keeps the value from going negative before the
      // remainder.
      d = static_cast<Word>((d - 1 + delta + days) % days + 1);
      t = EncodeDate(y, mo, d) + Time();
      break;
    }
    // Month and year steps go through IncMonth and so, unlike days, carry over into the next year.
    case ptMonth: t = IncMonth(dateTime_, delta); break;
    case ptYear: t = IncMonth(dateTime_, 12 * delta); break;
    // Hours, minutes and seconds wrap without carrying: 23 plus 1 is 0 on the same date.
    // Milliseconds are dropped.
    case ptHour: t = Date() + EncodeTime(static_cast<Word>((h + delta + 24) % 24), mi, s, 0); break;
    case ptMinute: t = Date() + EncodeTime(h, static_cast<Word>((mi + delta + 60) % 60), s, 0); break;
    case ptSecond: t = Date() + EncodeTime(h, mi, static_cast<Word>((s + delta + 60) % 60), 0); break;
  }
  if (t == dateTime_) return;
  SetDateTime(t);
  // Sent after the value is stored, so an OnChange handler reads the new one.
  Notify(DTN_DATETIMECHANGE);
}

// A typed digit: two digits make a day, month, hour, minute or second, four a year; then the next part.
void TDateTimePicker::TypeDigit(int digit) {
  auto parts = Parts();
  TPart part = parts[static_cast<std::size_t>(part_)];
  // Each digit extends the number, and each valid value in between is applied at once: for the
  // month, 1 then 2 sets January first and then December.
  typedValue_ = typedValue_ * 10 + digit;
  ++typed_;
  Word y, mo, d, h, mi, s, ms;
  DecodeDateTime(dateTime_, y, mo, d, h, mi, s, ms);
  int v = typedValue_;
  TDateTime t = 0;
  bool ok = false;
  switch (part) {
    // A day beyond the month's end is cut to its last day, so 35 in January sets the 31st. Zero is
    // refused.
    case ptDay: ok = TryEncodeDate(y, mo, static_cast<Word>(std::min<int>(v, DaysInAMonth(y, mo))), t) && v > 0; break;
    // The day shrinks with the month: the 31st becomes the 30th when April is typed. The range
    // test stands first because DaysInAMonth needs a valid month.
    case ptMonth: ok = v >= 1 && v <= 12 && TryEncodeDate(y, static_cast<Word>(v), std::min<Word>(d, DaysInAMonth(y, static_cast<Word>(v))), t); break;
    // Applied just with the fourth digit, since 2, 20 and 202 on the way to 2024 are years nobody
    // meant.
    case ptYear: ok = typed_ == 4 && TryEncodeDate(static_cast<Word>(v), mo, std::min<Word>(d, DaysInAMonth(static_cast<Word>(v), mo)), t); break;
    case ptHour: ok = v < 24 && TryEncodeTime(static_cast<Word>(v), mi, s, 0, t); break;
    case ptMinute: ok = v < 60 && TryEncodeTime(h, static_cast<Word>(v), s, 0, t); break;
    case ptSecond: ok = v < 60 && TryEncodeTime(h, mi, static_cast<Word>(v), 0, t); break;
  }
  if (ok) {
    // t holds just a date or just a time, so the other half is added from the current value. The
    // test relies on the date parts coming before the time parts in TPart.
    SetDateTime(part <= ptYear ? t + Time() : Date() + t);
    Notify(DTN_DATETIMECHANGE);
  }
  // Moves on even when the number was refused: typing 25 as the hour leaves the 2 from its first
  // digit. The last part stays chosen.
  if (typed_ >= (part == ptYear ? 4 : 2)) {
    typed_ = typedValue_ = 0;
    part_ = std::min(part_ + 1, static_cast<int>(parts.size()) - 1);
  }
}

TRect TDateTimePicker::ButtonRect() {
  TRect r = ClientRect();
  int w = GetSystemMetrics(SM_CXVSCROLL);
  return Rect(r.right - w, r.top, r.right, r.bottom);
}

void TDateTimePicker::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetColor(Enabled() ? Color() : clBtnFace);
  c->FillRect(r);
  TRect button = ButtonRect();
  // The same test stands in MouseDown; both must agree, or a click would do something other than
  // the drawn button shows.
  if (kind_ == dtkDate && dateMode_ == dmComboBox) {
    DrawFrameControl(c->Handle(), &button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (DroppedDown() ? DFCS_PUSHED : 0u));
  } else {
    TRect up = Rect(button.left, button.top, button.right, (button.top + button.bottom) / 2);
    TRect down = Rect(button.left, up.bottom, button.right, button.bottom);
    DrawFrameControl(c->Handle(), &up, DFC_SCROLL, DFCS_SCROLLUP);
    DrawFrameControl(c->Handle(), &down, DFC_SCROLL, DFCS_SCROLLDOWN);
  }
  TRect text = Rect(r.left + 2, r.top, button.left - 2, r.bottom);
  c->Font()->Assign(Font());
  if (!Enabled()) c->Font()->SetColor(clGrayText);
  c->Brush()->SetStyle(bsClear);
  AnsiString s = GetText();
  // DT_NOPREFIX shows an ampersand in the format as it is.
  DrawText(c->Handle(), s.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (Focused() && !DroppedDown()) {
    // The chosen part: the n-th run of digits of the text (the long date format shows no parts).
    int run = -1;
    std::size_t begin = 0, end = 0;
    for (std::size_t i = 0; i < s.size();) {
      if (!std::isdigit(static_cast<unsigned char>(s[i]))) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      // In 05.11.2024 with part_ 1, run 0 is 05 and run 1 covers characters 3 and 4, so begin is 3
      // and end is 5. This matches Parts because both follow the order of the short format.
      if (++run == part_) {
        begin = i;
        end = j;
        break;
      }
      i = j;
    }
    if (end > begin && (kind_ == dtkTime || dateFormat_ == dfShort)) {
      // The width of the text before the run gives its left edge; the run is then drawn again over
      // the first drawing in highlight colours.
      int x0 = text.left + c->TextWidth(s.substr(0, begin));
      TRect hl = Rect(x0, text.top + 2, x0 + c->TextWidth(s.substr(begin, end - begin)), text.bottom - 2);
      c->Brush()->SetStyle(bsSolid);
      c->Brush()->SetColor(clHighlight);
      c->Font()->SetColor(clHighlightText);
      c->TextRect(hl, hl.left, text.top + (RectHeight(text) - c->TextHeight("0")) / 2, s.substr(begin, end - begin));
    }
  }
}

void TDateTimePicker::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    if (CanFocus() && !Focused()) SetFocus();
    TRect b = ButtonRect();
    if (PtInRect(b, Point(x, y))) {
      // A click on the button while the calendar is open cancels it.
      if (kind_ == dtkDate && dateMode_ == dmComboBox) DroppedDown() ? CloseUp(false) : DropDown();
      else StepPart(y < (b.top + b.bottom) / 2 ? 1 : -1);
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TDateTimePicker::KeyDown(Word& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  int count = static_cast<int>(Parts().size());
  switch (key) {
    case VK_F4: DropDown(); break;
    case VK_DOWN:
      if (shift.Contains(ssAlt)) DropDown();
      else StepPart(-1);
      break;
    case VK_UP: StepPart(1); break;
    // Adding count first keeps the value from going negative: with three parts, left from 0 gives
    // 2.
    case VK_LEFT: part_ = (part_ + count - 1) % count; break;
    case VK_RIGHT: part_ = (part_ + 1) % count; break;
    default: return;
  }
  // A half-typed number is dropped, so the next digit starts a new one in the part now chosen.
  typed_ = typedValue_ = 0;
  Invalidate();
  key = 0;
}

void TDateTimePicker::KeyPress(char& key) {
  TCustomControl::KeyPress(key);
  if (key >= '0' && key <= '9') {
    TypeDigit(key - '0');
    Invalidate();
    key = 0;
  }
}

void TDateTimePicker::WMKillFocus(TMessage& m) {
  typed_ = typedValue_ = 0;
  Invalidate();
  TCustomControl::WMKillFocus(m);
}

TMonthCalendar* TDateTimePicker::Calendar() const {
  // The cast holds because DropDown is where calendarForm_ gets its form, and that form is a
  // TCalendarPopup.
  return calendarForm_ ? static_cast<TCalendarPopup*>(calendarForm_)->Calendar : nullptr;
}

void TDateTimePicker::DropDown() {
  if (calendarForm_ || kind_ != dtkDate) return;
  auto* popup = new TCalendarPopup(this);
  // Set before the notification and Show, so an OnDropDown handler can reach the calendar and a
  // second DropDown returns at once.
  calendarForm_ = popup;
  // CloseUp puts this value back on cancel and compares with it to tell whether the date changed.
  dateBeforeDrop_ = dateTime_;
  popup->Calendar->SetDate(dateTime_);
  popup->Calendar->OnSelect = TNotifyEvent(this, &TDateTimePicker::CalendarSelect);
  // The pop-up opens at the picker's lower left corner, in screen coordinates.
  TPoint p = ClientToScreen(Point(0, Height()));
  popup->SetBounds(p.x, p.y, popup->Width(), popup->Height());
  Notify(DTN_DROPDOWN);
  popup->Show();
  popup->Calendar->SetFocus();
  Invalidate();
}

void TDateTimePicker::CalendarSelect(TObject*) {
  // Moving through the calendar leaves the picker alone; the day is taken over here, with the time
  // of day kept.
  if (TMonthCalendar* cal = Calendar()) SetDate(cal->Date());
  CloseUp(true);
}

void TDateTimePicker::CloseUp(bool accept) {
  if (!calendarForm_) return;
  auto* popup = static_cast<TCalendarPopup*>(calendarForm_);
  // Cleared before anything else, because hiding the form can deactivate it and call CloseUp
  // again, which must then return at the first test.
  calendarForm_ = nullptr;
  popup->Detach();
  popup->OnDeactivate = nullptr;
  popup->Hide();
  // Release puts off the freeing, since this can run inside one of the pop-up's own handlers, such
  // as its Escape key or a click on a day.
  popup->Release();
  Invalidate();
  bool changed = accept && dateTime_ != dateBeforeDrop_;
  if (!accept) SetDateTime(dateBeforeDrop_);
  Notify(DTN_CLOSEUP);
  // The change is reported after the close-up, and just when an accepted value differs from the
  // one at drop-down.
  if (changed) Notify(DTN_DATETIMECHANGE);
  // A picker being destroyed doesn't take the focus back.
  if (CanFocus() && !ComponentState().Contains(csDestroying)) SetFocus();
}

void TDateTimePicker::Publish(TPublisher<TDateTimePicker>& p) {
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishKeyEvents(p);
  // Date and Time each replace their own half of the value, so they can be read in either order.
  p.Float("Date", &TDateTimePicker::Date, &TDateTimePicker::SetDate);
  p.Enum("DateFormat", &TDateTimePicker::DateFormat, &TDateTimePicker::SetDateFormat).Default(dfShort);
  p.Enum("DateMode", &TDateTimePicker::DateMode, &TDateTimePicker::SetDateMode).Default(dmComboBox);
  p.Enum("Kind", &TDateTimePicker::Kind, &TDateTimePicker::SetKind).Default(dtkDate);
  p.Float("Time", &TDateTimePicker::Time, &TDateTimePicker::SetTime);
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
  p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  p.Event("OnChange", &TDateTimePicker::OnChange);
  p.Event("OnCloseUp", &TDateTimePicker::OnCloseUp);
  p.Event("OnDropDown", &TDateTimePicker::OnDropDown);
}

}  // namespace qz
