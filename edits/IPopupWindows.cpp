/*
 * Places and shows popup windows that belong to an edit without taking the activation from its
 * form. PopupPosition turns a placement kind and the owner's position into a screen point,
 * PlacePopup moves and shows the window there, and the popup window and the list box both go
 * through it with the bounds stored by their SetBounds. The clip popup adds a non-client frame:
 * its extents shape the client area, HitTest stores the zone under the mouse, and the cursor and
 * press messages act on that zone. A press on the caption or the size grip enters DragPopup, which
 * runs its own message loop until the button is released or the drag is given up.
 */
#include "edits/IPopupWindows.h"

#include "edits/IEditTools.h"
#include "platform/controls/Forms.h"
#include "platform/gui/Rectangles.h"
#include "platform/gui/WinUser.h"

#include <cstdlib>

namespace qz {

// True while DragPopup runs its message loop.
bool PopupMoving = false;

namespace {

constexpr int kCaptionHeight = 14;
constexpr int kGripHeight = 17;

// Popups are top-level tool windows over everything, owned by their parent control's window (which gets
// their notifications); the control keeps its parent control. The desktop activates a shown window unless it
// is marked as one that takes no activation.
void PopupParams(TCreateParams& params) {
  // WS_CHILD and WS_POPUP exclude each other, so the child bit has to go first.
  params.Style = (params.Style & ~static_cast<DWORD>(WS_CHILD)) | WS_POPUP;
  // This replaces the inherited extended styles instead of adding to them.
  params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  // The system may save the screen under the popup, so hiding it needs less repainting below.
  params.WindowClass.style |= CS_SAVEBITS;
}

// The owner's outer size less its client size, halved: its border on one side.
TPoint HalfBorder(TControl* owner) {
  // An owner 100 wide with a client width of 96 has a border of 2.
  return TPoint{(owner->Width() - owner->ClientWidth()) / 2, (owner->Height() - owner->ClientHeight()) / 2};
}

void Frame(HDC dc, RECT r, COLORREF color) {
  HBRUSH b = CreateSolidBrush(color);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

void SmallCaption(HDC dc, const RECT& r, const AnsiString& text) {
  TCanvas c;
  c.SetHandle(dc);
  IEditTools::DrawGradient(&c, clActiveCaption, clGradientActiveCaption, 64, r, true);
  c.Font()->SetStyle(TFontStyles{fsBold});
  // A negative height asks for the character height: a bar of 13 rows gives -10.
  c.Font()->SetHeight(-(r.bottom - r.top - 3));
  c.Font()->SetColor(clCaptionText);
  SetBkMode(dc, TRANSPARENT);
  RECT t{r.left + 2, r.top, r.right - 2, r.bottom};
  DrawText(c.Handle(), text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  // The DC is the caller's; it is taken out before the local canvas is destroyed.
  c.SetHandle(nullptr);
}

}  // namespace

namespace {

TPoint UnownedPosition(TPoint p, int w, int h, bool fit, TEditFamily family) {
  if (!fit) return p;
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  if (family == efI) {
    if (p.y + h > cy) p.y = cy - h;
    return p;
  }
  if (p.y < 0) p.y = 0;
  if (p.y + h > cy) p.y = cy - h;
  if (p.x < 0) p.x = 0;
  if (p.x + w > cx) p.x = cx - w;
  return p;
}

}  // namespace

// Gives the popup's top left corner in screen coordinates. Kind 0 takes the bounds as they stand,
// even with fit set; 1 and 2 go below the owner, aligned left or right; 3 reads the corner as an
// offset in the owner's client area; other kinds go to its right. The result stays -1 unless
// FitToDesktop runs.
TPoint PopupPosition(int kind, const TRect& bounds, TControl* owner, bool fit, const TRect& desktop, int& result,
                     TEditFamily family) {
  const int w = RectWidth(bounds), h = RectHeight(bounds);
  TPoint p{bounds.left, bounds.top};
  result = -1;
  if (!owner) return UnownedPosition(p, w, h, fit, family);
  if (kind == 0) return p;
  const TPoint border = HalfBorder(owner);
  TPoint margin{0, 0};
  switch (kind) {
    case 1:
    case 2:
      // Client coordinates start inside the border, so it is added to reach the outer edge. For an
      // owner 100 wide with a border of 2, kind 1 starts at -2, and kind 2 ends at 98 once the
      // popup's width is taken off.
      p = owner->ClientToScreen(
          TPoint{kind == 1 ? -border.x : owner->ClientWidth() + border.x, owner->ClientHeight() + border.y});
      if (kind == 2) p.x -= w;
      // The margin marks the owner's top edge, measured from the desktop's bottom. With the
      // desktop ending at 1080, an owner 21 high and the popup at 1000, it is 101, and 1080 - 101
      // = 979 is where the owner begins.
      margin.y = desktop.bottom + owner->Height() - p.y;
      break;
    case 3:
      p = owner->ClientToScreen(p);
      break;
    default:
      p = owner->ClientToScreen(TPoint{owner->ClientWidth(), -border.y});
      // The same for the other direction: the desktop's right edge less this margin is the owner's
      // outer left edge.
      margin.x = desktop.right + owner->ClientWidth() + border.x - p.x;
  }
  if (fit) result = FitToDesktop(p, w, h, margin, desktop);
  return p;
}

int PlacePopup(HWND handle, int kind, const TRect& bounds, TControl* owner, bool fit, TEditFamily family) {
  int result;
  const TPoint p = PopupPosition(kind, bounds, owner, fit, Screen->DesktopRect(), result, family);
  // The size is left alone here; the width and height in bounds serve the calculation of the
  // position.
  SetWindowPos(handle, nullptr, p.x, p.y, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
  // The first call keeps the window's place in the stacking order, so a second one raises it.
  SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return result;
}

// ---- TI_PopupWindow ------------------------------------------------------------------------------------------

TI_PopupWindow::TI_PopupWindow(TComponent* owner, TEditFamily family)
    : TCustomControl(owner), family_(family), ownerControl_(dynamic_cast<TControl*>(owner)) {
  SetVisible(false);
  SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls, csOpaque, csNoDesignVisible, csReplicatable});
  Canvas()->Brush()->SetStyle(bsClear);
}

void TI_PopupWindow::SetBounds(int left, int top, int width, int height) {
  TCustomControl::SetBounds(left, top, width, height);
  // Place reads this rectangle on each show: the corner for kinds 0 and 3 or without an owner, the
  // size for the fit and for kind 2.
  bounds_ = TRect{left, top, left + width, top + height};
}

void TI_PopupWindow::SetPlacementKind(Byte kind) {
  if (kind == placementKind_) return;
  placementKind_ = kind;
  // PopupShow shows the window through SetWindowPos and leaves Visible as it is, so the window
  // itself is asked whether it is on screen.
  if (HandleAllocated() && IsWindowVisible(Handle())) PopupShow();
}

int TI_PopupWindow::Place() { return PlacePopup(Handle(), placementKind_, bounds_, ownerControl_, fit_, family_); }

// The EC family swallows a failure while placing: it counts as no placement result.
void TI_PopupWindow::PopupShow() {
  int result = -1;
  if (family_ == efI) {
    result = Place();
  } else {
    try {
      result = Place();
    } catch (const std::exception&) {
      result = -1;
    }
  }
  // A result of -1 leaves the previous placement result standing.
  if (result != -1) SetPlacementResult(result);
}

void TI_PopupWindow::PopupHide() {
  // Without a window there is nothing to hide, and asking for the handle would create one.
  if (HandleAllocated())
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
}

void TI_PopupWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  PopupParams(params);
}

void TI_PopupWindow::CreateWnd() {
  TCustomControl::CreateWnd();
  DefWindowProc(Handle(), WM_SETFOCUS, 0, 0);  // paints as focused
}

void TI_PopupWindow::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_MOUSEACTIVATE:
      TCustomControl::Dispatch(m);
      // Set after the inherited handling so that it prevails: the click is still delivered, but
      // the form stays active.
      m.Result = MA_NOACTIVATE;
      SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return;
    case WM_NCPAINT:
      return;  // descendants paint their own frames
    case CM_SHOWINGCHANGED:
      // Making the popup visible goes through Place, which positions it and shows it without
      // activation; hiding is left to the base class.
      if (Visible()) Place();
      else TCustomControl::Dispatch(m);
      return;
    default:
      TCustomControl::Dispatch(m);
  }
}

// ---- TI_PopupListBox ---------------------------------------------------------------------------------------

TI_PopupListBox::TI_PopupListBox(TComponent* owner, TEditFamily family)
    : TCustomListBox(owner), family_(family), ownerControl_(dynamic_cast<TControl*>(owner)) {
  SetVisible(false);
  SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls, csNoDesignVisible, csReplicatable});
  Canvas()->Brush()->SetStyle(bsClear);
  // The inherited border is switched off because PaintBorder draws this class's own one in the
  // non-client area.
  TCustomListBox::SetBorderStyle(bsNone);
  SetStyle(lbOwnerDrawVariable);
  UpdateItemHeight();
}

void TI_PopupListBox::SetBounds(int left, int top, int width, int height) {
  TCustomListBox::SetBounds(left, top, width, height);
  bounds_ = TRect{left, top, left + width, top + height};
}

void TI_PopupListBox::SetListPlacement(Byte kind) {
  if (kind == placementKind_) return;
  placementKind_ = kind;
  if (HandleAllocated() && IsWindowVisible(Handle())) ShowList();
}

void TI_PopupListBox::SetBorderStyle(Byte style) {
  if (style == borderStyle_) return;
  borderStyle_ = style;
  // Styles 0, 1 and 2 are as wide in pixels as their number; a higher style takes no room.
  borderWidth_ = style > 2 ? 0 : style;
  // The room for the border is taken in WM_NCCALCSIZE, so the window is created again to apply it.
  if (HandleAllocated()) RecreateWnd();
}

void TI_PopupListBox::ShowList() {
  // The height must be settled before placing, as the fit to the desktop depends on it.
  SizeToRows();
  PlacePopup(Handle(), placementKind_, bounds_, ownerControl_, fit_, family_);
}

void TI_PopupListBox::UpdateItemHeight() {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // The old font goes back before the DC is released, since a font still selected could not be
  // deleted later.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // A font 13 high gives rows of 16; DrawItem starts the text one pixel below the row's top.
  SetItemHeight(tm.tmHeight + 3);
}

void TI_PopupListBox::SizeToRows() {
  // An empty list still shows one row. With 20 items, a limit of 8, rows of 16 and a border of 1,
  // the height is 8 * 16 + 2 = 130.
  const int rows = std::max(1, std::min(Count(), rowLimit_));
  int height = rows * ItemHeight() + 2 * borderWidth_;
  // The EC family also caps the list at half the primary screen's height, which may cut a row.
  if (family_ == efEC) height = std::min(height, GetSystemMetrics(SM_CYSCREEN) / 2);
  SetBounds(bounds_.left, bounds_.top, RectWidth(bounds_), height);
}

void TI_PopupListBox::CreateParams(TCreateParams& params) {
  TCustomListBox::CreateParams(params);
  PopupParams(params);
}

void TI_PopupListBox::CreateWnd() {
  TCustomListBox::CreateWnd();
  if (Parent()) DefWindowProc(Handle(), WM_SETFOCUS, 0, 0);
}

void TI_PopupListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  TCanvas* c = Canvas();
  c->Font()->Assign(Font());
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  if (state.Contains(odSelected)) {
    c->Brush()->SetColor(clHighlight);
    c->Font()->SetColor(clHighlightText);
  }
  // A negative index stands for no item, so just the background is filled.
  if (index < 0) return c->FillRect(rect);
  // The handler finds font and brush already set for the item's state, but has to fill the
  // background itself.
  if (OnDrawItem) return OnDrawItem(this, index, rect, state);
  c->FillRect(rect);
  SetBkMode(c->Handle(), TRANSPARENT);
  c->TextOut(rect.left + 2, rect.top + 1, Items()->Strings(index));
}

bool TI_PopupListBox::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  if (TCustomListBox::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  // One notch of 120 moves the list by one row, and rolling towards the user moves it down. A
  // smaller delta divides to 0 and moves nothing.
  const int top = TopIndex() - wheelDelta / 120;
  // The last full page is the limit: with 20 items and 8 rows the top index goes no higher than
  // 12.
  if (top >= 0 && Count() >= top + rowLimit_) SetTopIndex(top);
  return true;
}

void TI_PopupListBox::PaintBorder() {
  if (borderWidth_ == 0) return;
  HDC dc = GetWindowDC(Handle());
  RECT r{0, 0, Width(), Height()};
  if (borderStyle_ == 1) {
    Frame(dc, r, RGB(0, 0, 0));
  } else {
    // BF_ADJUST shrinks the rectangle by the outer edge, so the second edge lies inside the first
    // and both fill the two pixels of the border.
    DrawEdge(dc, &r, BDR_RAISEDOUTER, BF_RECT | BF_ADJUST);
    DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  }
  ReleaseDC(Handle(), dc);
}

void TI_PopupListBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The list never takes the focus from its edit: a press only selects and tracks.
      const int item = ItemAtPos(TPoint{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)}, true);
      // A press below the last row hits no item and leaves the selection alone.
      if (item >= 0) SetItemIndex(item);
      // With the capture, the release arrives here even when the mouse has left the list.
      SetCapture(Handle());
      return;
    }
    case WM_LBUTTONUP:
      if (GetCapture() == Handle()) ReleaseCapture();
      return TCustomListBox::Dispatch(m);
    case WM_MOUSEMOVE: {
      TCustomListBox::Dispatch(m);
      const int item = ItemAtPos(TPoint{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)}, true);
      // The selection follows the mouse; an unchanged item is skipped to save repainting at each
      // move.
      if (item >= 0 && item != ItemIndex()) SetItemIndex(item);
      return;
    }
    case WM_NCCALCSIZE:
      TCustomListBox::Dispatch(m);
      // LParam points to a RECT or to a structure that begins with one, so the cast holds for both
      // forms of the message.
      InflateRect(reinterpret_cast<RECT*>(m.LParam), -borderWidth_, -borderWidth_);
      return;
    case WM_NCPAINT:
      TCustomListBox::Dispatch(m);
      return PaintBorder();
    default:
      TCustomListBox::Dispatch(m);
  }
}

// ---- TI_ClipPopup ---------------------------------------------------------------------------------------------

TI_ClipPopup::TI_ClipPopup(TComponent* owner) : TI_PopupWindow(owner), buttons_(new TI_EditButtons(this)) {
  buttons_->SetDefaultColor(clBtnFace);
}

void TI_ClipPopup::SetOptions(Byte options) {
  options_ = options;
  // The extents must be renewed before the window is created again, because its WM_NCCALCSIZE
  // reads them.
  UpdateNonClientExtents();
  if (HandleAllocated()) RecreateWnd();
}

void TI_ClipPopup::SetBorderStyle(Byte style) {
  if (style == borderStyle_) return;
  borderStyle_ = style;
  borderWidth_ = style > 2 ? 0 : style;
  UpdateNonClientExtents();
  if (HandleAllocated()) RecreateWnd();
}

void TI_ClipPopup::UpdateNonClientExtents() {
  extents_ = TRect{};
  // Border style 2 alone makes room for the bars; with both options set, 14 rows go at the top and
  // 17 at the bottom.
  if (borderStyle_ != 2) return;
  if (options_ & poCaptionBar) extents_.top = kCaptionHeight;
  if (options_ & poSizeGrip) extents_.bottom = kGripHeight;
}

void TI_ClipPopup::PopupShow() {
  // Button states left from the last show are cleared before the popup appears.
  buttons_->ResetAll();
  // The capture brings mouse messages here even from outside the popup.
  SetCapture(Handle());
  TI_PopupWindow::PopupShow();
}

void TI_ClipPopup::CreateWnd() {
  TI_PopupWindow::CreateWnd();
  if (Parent()) buttons_->Hook();
}

void TI_ClipPopup::DrawBorder() {
  if (!HandleAllocated() || borderStyle_ == 0) return;
  HDC dc = GetWindowDC(Handle());
  RECT r{0, 0, Width(), Height()};
  if (borderStyle_ == 1) {
    Frame(dc, r, RGB(0, 0, 0));
  } else {
    DrawEdge(dc, &r, BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_TOPLEFT);
    // The edges are drawn one inside the other; after two steps inwards r is the area within the
    // frame, where the caption and the grip belong.
    InflateRect(&r, -1, -1);
    DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    InflateRect(&r, -1, -1);
    DrawCaptionBar(dc, r);
    DrawSizeGrip(dc, r);
  }
  ReleaseDC(Handle(), dc);
}

void TI_ClipPopup::DrawCaptionBar(HDC dc, RECT r) {
  if (!(options_ & poCaptionBar)) return;
  r.bottom = r.top + kCaptionHeight;
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  // The last row keeps the button face colour and separates the caption from the contents.
  r.bottom -= 1;
  SmallCaption(dc, r, Text());
}

void TI_ClipPopup::DrawSizeGrip(HDC dc, RECT r) {
  if (!(options_ & poSizeGrip)) return;
  r.top = r.bottom - kGripHeight;
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  TBitmap grip;
  grip.LoadFromResourceName(HInstance, "I_BTNSIZE");
  const RECT at{r.right - 2 - grip.Width(), r.bottom - 2 - grip.Height(), r.right - 2, r.bottom - 2};
  TBitmap* g = &grip;
  // The bitmap's top left pixel supplies the transparent colour, so that corner must show
  // background.
  DrawTransparentBitmap(dc, g, at, false, static_cast<TColor>(GetPixel(g->Canvas()->Handle(), 0, 0)));
}

// Returns the hit code for the system and stores the zone for the messages that follow. The areas
// overlap and a later test overrides an earlier one: the corner wins over the grip strip, the
// client area over both, and a button over everything. HTBORDER keeps the system from starting a
// move of its own.
LRESULT TI_ClipPopup::HitTest(TPoint screen, LRESULT inherited) {
  RECT w;
  GetWindowRect(Handle(), &w);
  InflateRect(&w, -borderWidth_, -borderWidth_);
  const TRect r = w;
  LRESULT answer = inherited;
  hotZone_ = pzElsewhere;
  if ((options_ & poCaptionBar) && PtInRect(TRect{r.left, r.top, r.right, r.top + kCaptionHeight}, screen)) {
    hotZone_ = pzCaption;
    answer = HTBORDER;
  }
  if (options_ & poSizeGrip) {
    if (PtInRect(TRect{r.left, r.bottom - 13, r.right, r.bottom}, screen)) {
      hotZone_ = pzGripStrip;
      answer = HTBORDER;
    }
    if (PtInRect(TRect{r.right - 14, r.bottom - 13, r.right, r.bottom}, screen)) {
      hotZone_ = pzSizeGrip;
      answer = HTSIZE;
    }
  }
  const TRect client{r.left + extents_.left, r.top + extents_.top, r.right - extents_.right,
                     r.bottom - extents_.bottom};
  if (PtInRect(client, screen)) {
    hotZone_ = pzClient;
    answer = inherited;
  }
  for (int i = 0; i < buttons_->Count(); ++i) {
    TI_EditButton* b = buttons_->Items(i);
    const TPoint p = buttons_->CursorPoint(b, screen);
    if (b->Contains(p.x, p.y)) {
      hotZone_ = pzButton;
      answer = HTBORDER;
    }
  }
  return answer;
}

void TI_ClipPopup::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_NCCALCSIZE: {
      // The width is worked out again here: any border takes two pixels on each side, which
      // HitTest then also leaves out.
      borderWidth_ = borderStyle_ == 0 ? 0 : 2;
      auto* r = reinterpret_cast<RECT*>(m.LParam);
      InflateRect(r, -borderWidth_, -borderWidth_);
      r->top += extents_.top;
      r->bottom -= extents_.bottom;
      return;
    }
    case WM_NCPAINT:
      return DrawBorder();
    case WM_PAINT:
      UpdateContents();
      // The contents are updated before painting, and the border is drawn last, over whatever the
      // painting left at the edge.
      TI_PopupWindow::Dispatch(m);
      return DrawBorder();
    case WM_SIZE:
      TI_PopupWindow::Dispatch(m);
      return UpdateContents();
    case WM_NCHITTEST:
      TI_PopupWindow::Dispatch(m);
      m.Result = HitTest(TPoint{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)}, m.Result);
      return;
    case WM_SETCURSOR:
      // WM_NCHITTEST precedes this message, so hotZone_ already fits the mouse position.
      if (hotZone_ == pzClient) return TI_PopupWindow::Dispatch(m);
      qz::SetCursor(LoadCursor(nullptr, MAKEINTRESOURCE(hotZone_ == pzSizeGrip ? IDC_SIZENWSE : IDC_ARROW)));
      // A result of 1 stops further processing, which would set another cursor.
      m.Result = 1;
      return;
    case WM_NCLBUTTONDOWN:
      TI_PopupWindow::Dispatch(m);
      if (hotZone_ == pzSizeGrip || hotZone_ == pzCaption)
        DragPopup(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam), 1, hotZone_ == pzSizeGrip ? 0 : 1);
      return;
    case WM_POPUPSETPLACEMENT:
      return SetPlacementKind(static_cast<Byte>(m.WParam & 0xFF));
    case WM_ACTIVATE: {
      TI_PopupWindow::Dispatch(m);
      TCustomForm* form = GetParentForm(this);
      if (!form || !form->HandleAllocated()) return;
      // The form's title bar takes the popup's activation state, so it still looks active when the
      // popup has been activated.
      form->Perform(WM_NCACTIVATE, LOWORD(m.WParam) != WA_INACTIVE, 0);
      if (reinterpret_cast<HWND>(m.LParam) != form->Handle()) SetActiveWindow(form->Handle());
      return;
    }
    default:
      TI_PopupWindow::Dispatch(m);
  }
}

void TI_ClipPopup::KeyDown(Word& key, TShiftState shift) {
  TI_PopupWindow::KeyDown(key, shift);
  if (!(options_ & poCaptionBar) || !shift.Contains(ssCtrl)) return;
  static constexpr struct {
    Word key;
    int dx, dy;
  } moves[] = {{VK_LEFT, -10, 0}, {VK_UP, 0, -10}, {VK_RIGHT, 10, 0}, {VK_DOWN, 0, 10}};
  RECT r;
  // The popup is a top-level window, so its bounds are screen coordinates and the window rectangle
  // can be shifted directly.
  GetWindowRect(Handle(), &r);
  for (const auto& mv : moves)
    if (key == mv.key) SetBounds(r.left + mv.dx, r.top + mv.dy, Width(), Height());
}

// Drags a frame in place of the window and applies the result at the end. Releasing the left
// button accepts it; Escape, another left press or a lost capture leaves the bounds as they were.
void TI_ClipPopup::DragPopup(int x, int y, int step, int mode) {
  // The step is a divisor below and must not be 0.
  step = std::max(step, 1);
  // Waiting paints are carried out before the screen is locked, so the frames are drawn over
  // finished windows.
  for (MSG msg; PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE);) {
    if (msg.message == WM_QUIT) {
      // PeekMessage returns WM_QUIT whatever the filter; it is posted again so that the outer loop
      // ends too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    DispatchMessage(&msg);
  }
  HWND parentWindow = Parent() && Parent()->HandleAllocated() ? Parent()->Handle() : nullptr;
  LockWindowUpdate(parentWindow);
  // This flag allows drawing although the window is locked against updates.
  HDC dc = GetDCEx(GetDesktopWindow(), nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE);
  PopupMoving = true;
  SetCapture(Handle());
  RECT w;
  GetWindowRect(Handle(), &w);
  TRect r = w;
  DrawDragFrames(dc, nullptr, &r, 2);
  TPoint last{x, y};
  int accumulator = 0;
  bool apply = false;
  for (bool done = false; !done && GetCapture() == Handle();) {
    MSG msg;
    const int got = GetMessage(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // 0 means WM_QUIT, which is handed on to the outer loop; a negative value is an error and
      // just ends the drag.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_KEYUP:
        done = msg.wParam == VK_ESCAPE;
        break;
      case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
      case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
      case WM_CHAR: case WM_SYSKEYDOWN: case WM_SYSKEYUP:
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        done = true;
        break;
      case WM_LBUTTONUP:
        done = apply = true;
        break;
      case WM_MOUSEMOVE: {
        POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
        // Mouse moves come in client coordinates of the window that received them, while the frame
        // is kept in screen coordinates.
        qz::ClientToScreen(msg.hwnd, &p);
        TRect next = r;
        const int dx = p.x - last.x, dy = p.y - last.y;
        last = TPoint{p.x, p.y};
        if (mode == 1) {
          next = TRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        } else {
          next.right += dx;
          accumulator += dy;
          // The height changes in whole steps once half a step has been gathered. With a step of
          // 10, a movement of 7 gives (7 + 5) / 10 = 1 step, so the bottom moves by 10.
          if (2 * std::abs(accumulator) >= step) {
            const int steps = std::max(1, (std::abs(accumulator) + step / 2) / step);
            next.bottom += (accumulator < 0 ? -steps : steps) * step;
            accumulator = 0;
            // The cursor is put on the rounded edge and last.y with it, so the next movement is
            // counted from there.
            SetCursorPos(p.x, next.bottom);
            last.y = next.bottom;
          }
        }
        if (next != r) {
          DrawDragFrames(dc, &r, &next, 2);
          r = next;
        }
        break;
      }
      default:
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
  }
  if (GetCapture() == Handle()) ReleaseCapture();
  // The last frame is removed while the DC is still held and the lock still on; after that both
  // are given back.
  DrawDragFrames(dc, &r, nullptr, 2);
  ReleaseDC(GetDesktopWindow(), dc);
  LockWindowUpdate(nullptr);
  PopupMoving = false;
  if (!apply) return;
  // Kind 0 makes later shows use the stored bounds; any other kind would place the popup by its
  // owner again.
  Perform(WM_POPUPSETPLACEMENT, 0, 0);
  // Resizing can pull an edge past the opposite one: left 100 and right 80 become 80 and 100, so
  // the width stays positive.
  const TRect n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
  SetBounds(n.left, n.top, RectWidth(n), RectHeight(n));
}

}  // namespace qz
