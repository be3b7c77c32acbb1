/*
 * Turns scroll bar messages, navigation keys and wheel notches into a position in a document
 * larger than the window, and moves the window contents and child controls to match. Keys are sent
 * on as scroll messages, so they share one path with the bars; the wheel goes straight to the
 * vertical setter. The owner first reports the document size through UpdateScrollBars, which
 * stores the range and page that the setters later clamp against. Vertical positions, pages and
 * sizes count steps of vSmallStep_ pixels and horizontal ones count pixels, so vSmallStep_ must
 * not be zero. The rest keeps the cell edited in place, the theme handle and the palette in step
 * with the window.
 */
#include "richtext/view/control/RFScroll.h"

#include "platform/os/GlobalMemory.h"
#include "richtext/view/control/RFThemes.h"
#include "richtext/view/format/CRFFData.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qz {

TRFScrollBarRoutines RFScrollBars;

void RFInitScrollBarRoutines() {
  RFScrollBars.ShowScrollBar = ShowScrollBar;
  RFScrollBars.GetScrollInfo = GetScrollInfo;
  RFScrollBars.GetScrollPos = GetScrollPos;
  RFScrollBars.SetScrollPos = SetScrollPos;
  RFScrollBars.SetScrollInfo = SetScrollInfo;
  RFScrollBars.EnableScrollBar = EnableScrollBar;
}

namespace {

constexpr Integer kTopLimit = 10000;

// Takes the range as 0..max inclusive, so the last position the bar can reach is max - page + 1. A
// page covering the whole range leaves nothing to scroll, and Windows then hides the bar unless
// extraMask holds SIF_DISABLENOSCROLL.
void SetBar(HWND hwnd, int bar, UINT extraMask, Integer max, Integer page, Integer pos) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS | extraMask;
  si.nMin = 0;
  si.nMax = max;
  // nPage is unsigned, so a negative page would turn into a huge one.
  si.nPage = static_cast<UINT>(std::max<Integer>(page, 0));
  si.nPos = pos;
  si.nTrackPos = pos;
  RFScrollBars.SetScrollInfo(hwnd, bar, &si, TRUE);
}

// Writes the position and answers the one the bar kept.
Integer SetBarPos(HWND hwnd, int bar, Integer pos) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_POS;
  si.nPos = pos;
  RFScrollBars.SetScrollInfo(hwnd, bar, &si, TRUE);
  si.fMask = SIF_POS;
  RFScrollBars.GetScrollInfo(hwnd, bar, &si);
  return si.nPos;
}

}  // namespace

TRFScroller::TRFScroller(TComponent* owner) : TCustomControl(owner) {
  // One pointer stands for the whole table: code that installs its own routines before the first
  // scroller exists has to fill in the others too, since they are called without a test.
  if (!RFScrollBars.SetScrollInfo) RFInitScrollBarRoutines();
  SetTabStop(true);
}

TRFScroller::~TRFScroller() { FreePalette(); }

// Each field is cleared after its release, so this can run again, and UpdatePaletteInfo can tell
// from palette_ that a new palette is needed. logPalette_ points into logPaletteMemory_ and has no
// release of its own.
void TRFScroller::FreePalette() {
  if (palette_) DeleteObject(palette_);
  palette_ = nullptr;
  if (logPaletteMemory_) GlobalFree(logPaletteMemory_);
  logPaletteMemory_ = nullptr;
  logPalette_ = nullptr;
}

void TRFScroller::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // A single border is a client edge with the 3-D look, else a plain border.
  if (borderStyle_ == bsSingle) {
    if (Ctl3D()) params.ExStyle |= WS_EX_CLIENTEDGE;
    else params.Style |= WS_BORDER;
  }
  if (biDiMode_ == rfbdRightToLeft) params.ExStyle |= WS_EX_LEFTSCROLLBAR;
  params.Style |= WS_CLIPCHILDREN | WS_HSCROLL | WS_VSCROLL;
  // Cleared with each window creation, so whoever wants the disabled bar kept has to set this
  // again after the window is recreated.
  KeepVScrollBar = false;
}

void TRFScroller::CreateWnd() {
  TCustomControl::CreateWnd();
  // The step must be known before the bars are set up below, because the page is the client height
  // divided by it. A step set before the window existed is replaced here.
  vSmallStep_ = GetDefaultVSmallStep();
  ResetScrollPositions();
  OpenTheme();
  UpdateScrollBarsForClientArea();
}

void TRFScroller::DestroyWnd() {
  TCustomControl::DestroyWnd();
  CloseTheme();
}

void TRFScroller::ResetScrollPositions() {
  vPos_ = 0;
  hPos_ = 0;
}

// Reports a document exactly as large as the client area, so that nothing can be scrolled yet.
// With 300 pixels of height and steps of 10, the size is 30, the range 0..29 and the page 30.
void TRFScroller::UpdateScrollBarsForClientArea() {
  UpdateScrollBars(ClientWidth(), ClientHeight() / vSmallStep_, true, true);
}

void TRFScroller::UpdateScrollBars(Integer xs, Integer ys, bool updateHorizontal, bool allowDisabledBar) {
  // Showing or hiding a bar changes the client area, and the resizing that follows can lead back
  // here; the flag stops that nested call. It stays set until the function is left, so a call made
  // from an OnResize handler does nothing either.
  if (updatingBars_ || !HandleAllocated()) return;
  updatingBars_ = true;
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{updatingBars_};
  HWND hwnd = Handle();
  if (ComponentState().Contains(csDesigning)) {
    SetBar(hwnd, SB_HORZ, 0, 0, 0, 0);
    SetBar(hwnd, SB_VERT, 0, 0, 0, 0);
    return;
  }
  if (updateHorizontal) {
    xSize_ = xs;
    hScrollPage_ = ClientWidth();
    // The bar's range includes both ends. For 1000 pixels in a client area 400 wide the maximum is
    // 999 and the last position 999 - 400 + 1 = 600, the same as xs - ClientWidth() below.
    hScrollMax_ = xs - 1;
    if (hScrollVisible_) {
      // The outer maximum matters when the document is narrower than the window: the difference is
      // negative then, and the position becomes 0.
      hPos_ = std::max(0, std::min(hPos_, xs - ClientWidth()));
      SetBar(hwnd, SB_HORZ, 0, hScrollMax_, ClientWidth(), hPos_);
    } else {
      // A page of 2 over the range 0..1 leaves nothing to scroll, so Windows takes the bar away.
      // The true range and page stay in the fields, where SetHPos finds them.
      SetBar(hwnd, SB_HORZ, 0, 1, 2, 0);
    }
  }
  ySize_ = ys;
  // Read only after the horizontal bar is set, since that bar's coming or going changes the client
  // height. The division drops a partly visible last step.
  vScrollPage_ = ClientHeight() / vSmallStep_;
  vScrollMax_ = ys - 1;
  vPos_ = std::max(0, std::min(vPos_, ys - vScrollPage_));
  if (vScrollVisible_)
    SetBar(hwnd, SB_VERT, allowDisabledBar && KeepVScrollBar ? UINT(SIF_DISABLENOSCROLL) : 0, vScrollMax_, vScrollPage_,
           vPos_);
  else
    SetBar(hwnd, SB_VERT, 0, 1, 2, 0);
  if (OnResize) OnResize(this);
}

// Stores the clamped position, then moves the contents by the difference. If clamping leads back
// to the old position, nothing moves and OnVScrolled is not raised.
void TRFScroller::SetVPos(Integer pos, bool redraw) {
  if (!HandleAllocated()) return;
  const Integer old = vPos_;
  vPos_ = pos;
  if (vScrollVisible_)
    vPos_ = SetBarPos(Handle(), SB_VERT, pos);
  else
    vPos_ = std::max(0, std::min(pos, vScrollMax_ - vScrollPage_ + 1));
  if (vPos_ == old) return;
  BeforeScrolling();
  // Contents move against the position: going from step 5 to step 8 with steps of 10 pixels gives
  // -30, which is upwards.
  const Integer dy = (old - vPos_) * vSmallStep_;
  if (!redraw) {
    // The children follow even without redrawing, or they would part from the text; painting the
    // window is left to the caller.
    ScrollChildControls(0, dy);
  } else if (FullRedraw) {
    ScrollChildControls(0, dy);
    Refresh();
  } else {
    TRect client = ClientRect();
    // Shifts the pixels already drawn and invalidates only the strip uncovered. Child windows are
    // not moved by this call, as SW_SCROLLCHILDREN is not given, so ScrollChildControls has to
    // follow with the same distance.
    ScrollWindowEx(Handle(), 0, dy, nullptr, &client, nullptr, nullptr, SW_INVALIDATE);
    ScrollChildControls(0, dy);
    Update();
  }
  VScrolled();
}

void TRFScroller::SetHPos(Integer pos) {
  if (!HandleAllocated()) return;
  const Integer old = hPos_;
  hPos_ = pos;
  if (hScrollVisible_)
    hPos_ = SetBarPos(Handle(), SB_HORZ, pos);
  else
    hPos_ = std::max(0, std::min(pos, hScrollMax_ - hScrollPage_ + 1));
  if (hPos_ == old) return;
  BeforeScrolling();
  const Integer dx = old - hPos_;
  if (FullRedraw) {
    ScrollChildControls(dx, 0);
    Refresh();
  } else {
    TRect client = ClientRect();
    ScrollWindowEx(Handle(), dx, 0, nullptr, &client, nullptr, nullptr, SW_INVALIDATE);
    ScrollChildControls(dx, 0);
    Update();
  }
  HScrolled();
}

// Vertical moves go through Tag, which keeps the unclamped top. A control at 9990 moved by 50 has
// Tag 10040 and Top 10000; moving it back by 50 gives 9990 again, where adding to Top would have
// lost 40 pixels. Horizontal moves change Left directly.
void TRFScroller::ScrollChildControls(Integer dx, Integer dy) {
  if (dx == 0 && dy == 0) return;
  DisableAlign();
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (dy != 0) {
      c->SetTag(c->Tag() + dy);
      PlaceControlByTag(c);
    }
    if (dx != 0) c->SetBounds(c->Left() + dx, c->Top(), c->Width(), c->Height());
  }
  // Leaving the lock must not realign the children just placed.
  TControlState state = ControlState();
  SetControlState(state.Exclude(csAlignmentNeeded));
  EnableAlign();
}

Integer TRFScroller::GetControlTagTop(TControl* control) {
  return static_cast<Integer>(std::clamp<std::intptr_t>(control->Tag(), -kTopLimit, kTopLimit));
}

void TRFScroller::PlaceControlByTag(TControl* control) { control->SetTop(GetControlTagTop(control)); }

void TRFScroller::SetControlFocus(TWinControl* control) {
  TCustomForm* form = GetParentForm(control);
  if (control->CanFocus() && form) form->SetActiveControl(control);
}

// Setting the same cell again keeps its editor and selection and only stores the table. For
// another cell, or none, the open editor goes first, then the old cell is released, and only then
// is the new one stored.
void TRFScroller::SetInplaceEditedCell(TCustomRFFormattedData* cell, TCustomRFItemInfo* table) {
  if (cell != InplaceEditedCell) {
    DestroyInplaceEditor();
    ReleaseInplaceEditedCell(InplaceEditedCell);
  }
  InplaceEditedCell = cell;
  InplaceEditedTable = table;
}

// The table is told last, when both fields are already empty, so it finds no edited cell here and
// a further release of the same cell returns at once.
void TRFScroller::ReleaseInplaceEditedCell(TCustomRFFormattedData* cell) {
  if (!cell || cell != InplaceEditedCell) return;
  if (!ComponentState().Contains(csDestroying)) cell->Deselect(false);
  InplaceEditedCell = nullptr;
  if (TCustomRFItemInfo* table = std::exchange(InplaceEditedTable, nullptr)) table->InplaceCellReleased();
}

void TRFScroller::DestroyInplaceEditor() {
  // the editor's destructor takes itself out of InplaceEditor
  delete InplaceEditor;
}

void TRFScroller::OpenInplaceEditor(TRFScroller* editor) {
  InplaceEditor = editor;
  editor->SetTag(editor->Top());  // it scrolls like an inserted control from where it was placed
  ++editorsOpened_;
}

void TRFScroller::VScrolled() {
  if (OnVScrolled) OnVScrolled(this);
}

void TRFScroller::HScrolled() {
  if (OnHScrolled) OnHScrolled(this);
}

void TRFScroller::SetVScrollVisible(bool value) {
  vScrollVisible_ = value;
  if (!HandleAllocated()) return;
  if (ComponentState().Contains(csLoading)) {
    UpdateScrollBars(xSize_, ySize_, true, true);
    return;
  }
  UpdateScrollBars(xSize_, ySize_, true, false);
  // The first update ran without a disabled bar being allowed; this second one allows it, and the
  // bar is then shown explicitly so that it is present even when the document fits.
  if (value && KeepVScrollBar) {
    UpdateScrollBars(xSize_, ySize_, true, true);
    RFScrollBars.ShowScrollBar(Handle(), SB_VERT, TRUE);
  }
}

void TRFScroller::SetHScrollVisible(bool value) {
  hScrollVisible_ = value;
  // Needs no handle test, as UpdateScrollBars returns by itself when there is no window.
  UpdateScrollBars(xSize_, ySize_, true, true);
}

void TRFScroller::SetBorderStyle(TBorderStyle value) {
  if (value == borderStyle_) return;
  borderStyle_ = value;
  // The border is part of the window styles chosen in CreateParams, so an existing window must be
  // created anew. Without a window, the stored value simply waits for the first creation.
  if (HandleAllocated()) RecreateWnd();
}

void TRFScroller::SetBiDiMode(TRFBiDiMode value) {
  if (value == biDiMode_) return;
  biDiMode_ = value;
  if (HandleAllocated()) RecreateWnd();
}

void TRFScroller::RefreshFrame() {
  // Moves and resizes nothing: SWP_FRAMECHANGED makes Windows work out the non-client area again,
  // and the call below then repaints it.
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE);
}

void TRFScroller::SetUseXPThemes(bool value) {
  if (value == useXPThemes_) return;
  useXPThemes_ = value;
  if (!HandleAllocated()) return;
  CloseTheme();
  OpenTheme();
  RefreshFrame();
}

void TRFScroller::SetDoInPaletteMode(TRFPaletteAction value) {
  if (value == doInPaletteMode_) return;
  doInPaletteMode_ = value;
  UpdatePaletteInfo();
}

// Overwrites the handle without closing it, so CloseTheme has to run first if one is open. The
// handle stays null when themes are switched off, inactive or unavailable, and WMNCPaint then
// leaves the border to the standard painting.
void TRFScroller::OpenTheme() {
  themeHandle_ = nullptr;
  if (useXPThemes_ && RFThemes.IsAppThemed && RFThemes.IsAppThemed() && RFThemes.IsThemeActive &&
      RFThemes.IsThemeActive() && RFThemes.OpenThemeData)
    themeHandle_ = RFThemes.OpenThemeData(Handle(), u"Edit");
}

void TRFScroller::CloseTheme() {
  if (themeHandle_ && RFThemes.CloseThemeData) RFThemes.CloseThemeData(themeHandle_);
  themeHandle_ = nullptr;
}

LOGPALETTE* TRFScroller::CreateLogPalette() {
  // LOGPALETTE already contains one entry, so 215 more make the 216 of a 6 x 6 x 6 colour cube.
  const SIZE_T bytes = sizeof(LOGPALETTE) + 215 * sizeof(PALETTEENTRY);
  logPaletteMemory_ = GlobalAlloc(GPTR, bytes);
  auto* p = static_cast<LOGPALETTE*>(GlobalLock(logPaletteMemory_));
  p->palVersion = 0x300;
  p->palNumEntries = 216;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      for (int k = 0; k < 6; ++k)
        p->palPalEntry[36 * i + 6 * j + k] = PALETTEENTRY{static_cast<Byte>(51 * k), static_cast<Byte>(51 * j),
                                                          static_cast<Byte>(51 * i), 0};
  return p;
}

void TRFScroller::UpdatePaletteInfo() {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  const bool paletteDevice = GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE;
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  if (ComponentState().Contains(csDesigning) || doInPaletteMode_ == rfpaDoNothing || !paletteDevice) {
    FreePalette();
    return;
  }
  // A palette made earlier is kept, so switching between two modes that both need one does not
  // build it again.
  if (!palette_) {
    logPalette_ = CreateLogPalette();
    palette_ = CreatePalette(logPalette_);
  }
}

void TRFScroller::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_HSCROLL: return WMScroll(m, false);
    case WM_VSCROLL: return WMScroll(m, true);
    case WM_NCPAINT: return WMNCPaint(m);
    case WM_THEMECHANGED:
      DefaultHandler(m);
      // A handle opened under the previous theme must not be used for drawing any more, so it is
      // replaced before the frame is repainted.
      CloseTheme();
      OpenTheme();
      RefreshFrame();
      m.Result = 1;
      return;
    case CM_CTL3DCHANGED:
      // CreateParams picks the client edge or the plain border by Ctl3D, so only a bordered window
      // has to be recreated.
      if (borderStyle_ == bsSingle && HandleAllocated()) RecreateWnd();
      break;
  }
  TCustomControl::Dispatch(m);
}

// Works out a target that may lie outside the document, such as a line above the top or the full
// size for SB_BOTTOM; SetVPos and SetHPos bring it into range.
void TRFScroller::WMScroll(TMessage& m, bool vertical) {
  m.Result = 0;
  const int code = LOWORD(m.WParam);
  const Integer thumb = static_cast<std::int16_t>(HIWORD(m.WParam));
  // Down in steps, across in pixels; the left/right codes equal the up/down ones.
  const Integer now = vertical ? vPos_ : hPos_;
  const Integer line = vertical ? LineSteps : LineSteps * vSmallStep_;
  const Integer page = vertical ? ClientHeight() / vSmallStep_ : ClientWidth();
  Integer pos;
  switch (code) {
    case SB_LINEUP: pos = now - line; break;
    case SB_LINEDOWN: pos = now + line; break;
    case SB_PAGEUP: pos = now - page; break;
    case SB_PAGEDOWN: pos = now + page; break;
    case SB_THUMBPOSITION: pos = thumb; break;
    case SB_THUMBTRACK:
      // Without Tracking the contents stay put during the drag and jump once, at the
      // SB_THUMBPOSITION sent on release.
      if (!Tracking) return;
      pos = thumb;
      break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = vertical ? ySize_ : xSize_; break;
    default: return;
  }
  if (vertical)
    SetVScrollPos(pos);
  else
    SetHPos(pos);
}

void TRFScroller::WMNCPaint(TMessage& m) {
  if (!themeHandle_ || borderStyle_ != bsSingle) {
    TCustomControl::Dispatch(m);
    return;
  }
  DefaultHandler(m);
  HWND hwnd = Handle();
  HDC dc = GetWindowDC(hwnd);
  struct Release {
    HWND w;
    HDC d;
    ~Release() { ReleaseDC(w, d); }
  } release{hwnd, dc};
  // Client area plus scroll bars is what must not be painted over. With a 300 x 200 client, a
  // 2-pixel border and a 17-pixel bar at the right, r is (0, 0, 317, 200) and the window, in
  // client coordinates, (-2, -2, 319, 202). Subtracting the window's corner excludes (2, 2, 319,
  // 202), and the theme fills only the border of the 321 x 204 window.
  TRect r = ClientRect();
  const LONG style = GetWindowLong(hwnd, GWL_STYLE);
  if (style & WS_VSCROLL) {
    if (GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR)
      r.left -= GetSystemMetrics(SM_CXVSCROLL);
    else
      r.right += GetSystemMetrics(SM_CXVSCROLL);
  }
  if (style & WS_HSCROLL) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  TRect w;
  GetWindowRect(hwnd, &w);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&w), 2);
  ExcludeClipRect(dc, r.left - w.left, r.top - w.top, r.right - w.left, r.bottom - w.top);
  w = TRect{0, 0, RectWidth(w), RectHeight(w)};
  if (RFThemes.DrawThemeBackground) RFThemes.DrawThemeBackground(themeHandle_, dc, 0, 0, &w, nullptr);
  m.Result = 0;
}

void TRFScroller::KeyDown(Word& key, TShiftState shift) {
  // Runs first because key is passed by reference: a handler that changes it decides what is
  // scrolled below.
  TCustomControl::KeyDown(key, shift);
  if (!KeyboardScroll) return;
  UINT msg = WM_VSCROLL;
  int code;
  switch (key) {
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_END: code = SB_BOTTOM; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_UP: code = SB_LINEUP; break;
    case VK_DOWN: code = SB_LINEDOWN; break;
    case VK_LEFT:
      msg = WM_HSCROLL;
      code = SB_LINELEFT;
      break;
    case VK_RIGHT:
      msg = WM_HSCROLL;
      code = SB_LINERIGHT;
      break;
    default: return;
  }
  Perform(msg, code, 0);
}

Integer TRFScroller::WheelSteps(Integer wheelStep, int lines, Integer pageSteps) {
  if (lines < 0) return pageSteps;
  return static_cast<Integer>(std::nearbyint(wheelStep * lines / 3.0));  // halves to even
}

// Answers false only when the wheel is switched off, by WheelStep or by the system setting. At the
// end of the document it still answers true, though the position stays the same.
bool TRFScroller::Wheel(bool down) {
  if (WheelStep == 0) return false;
  UINT lines = 3;
  if (!SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) lines = 3;
  if (lines == 0) return false;
  const Integer steps = WheelSteps(WheelStep, static_cast<int>(lines), ClientHeight() / vSmallStep_);
  SetVScrollPos(down ? vPos_ + steps : vPos_ - steps);
  return true;
}

bool TRFScroller::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
  // The inherited answer is dropped, so the scroller scrolls even if the inherited handling
  // reported the notch as dealt with.
  TCustomControl::DoMouseWheelDown(shift, mousePos);
  return Wheel(true);
}

bool TRFScroller::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
  TCustomControl::DoMouseWheelUp(shift, mousePos);
  return Wheel(false);
}

// The defaults given here repeat the initial values of the fields in the class, so the two have to
// be changed together.
void TRFScroller::Publish(TPublisher<TRFScroller>& p) {
  p.Enum("BorderStyle", &TRFScroller::BorderStyle, &TRFScroller::SetBorderStyle).Default(bsNone);
  p.Bool("Tracking", &TRFScroller::Tracking, &TRFScroller::Tracking).Default(true);
  p.Bool("VScrollVisible", &TRFScroller::VScrollVisible, &TRFScroller::SetVScrollVisible).Default(true);
  p.Bool("HScrollVisible", &TRFScroller::HScrollVisible, &TRFScroller::SetHScrollVisible).Default(true);
  p.Enum("DoInPaletteMode", &TRFScroller::DoInPaletteMode, &TRFScroller::SetDoInPaletteMode);
  p.Bool("UseXPThemes", &TRFScroller::UseXPThemes, &TRFScroller::SetUseXPThemes).Default(true);
  p.Enum("BiDiMode", &TRFScroller::BiDiMode, &TRFScroller::SetBiDiMode).Default(rfbdUnspecified);
  p.Integer("WheelStep", &TRFScroller::WheelStep, &TRFScroller::WheelStep).Default(2);
  p.Event("OnVScrolled", &TRFScroller::OnVScrolled, &TRFScroller::OnVScrolled);
  p.Event("OnHScrolled", &TRFScroller::OnHScrolled, &TRFScroller::OnHScrolled);
}

}  // namespace qz
