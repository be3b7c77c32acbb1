// The "BUTTON", "SCROLLBAR" and "STATIC" window classes in the classic look.
#include "platform/controls/Controls.h"
#include "platform/controls/StdCtrlWindows.h"
#include "platform/controls/StdCtrlsInternal.h"

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

using stdctl::StyleOf;

// Each window class has its own key, which the window procedures at the end hand to EngineProc
// together with the engine type.
constexpr const char* kButtonState = "QzButtonState";
constexpr const char* kScrollBarState = "QzScrollBarState";
constexpr const char* kStaticState = "QzStaticState";
// Side of the square check or radio mark in pixels; it follows neither the font nor the client
// height.
constexpr int kCheckSize = 13;
constexpr UINT kStnClicked = 0;

// Fills the client area with the brush the parent gives for the colour message (system colour otherwise).
void PaintBackground(HWND hwnd, HDC dc, UINT colorMsg, int sysColor) {
  // The defaults go into the DC before the parent is asked, so a parent that handles the colour
  // message can replace them. PaintCheck reads the resulting text colour back.
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  SetBkColor(dc, GetSysColor(sysColor));
  auto brush = reinterpret_cast<HBRUSH>(NotifyParent(hwnd, colorMsg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  // System colour brushes belong to the system and the other brush to the parent, so neither is
  // deleted after the fill.
  if (!brush) brush = GetSysColorBrush(sysColor);
  RECT r;
  GetClientRect(hwnd, &r);
  FillRect(dc, &r, brush);
}

// ---- button -----------------------------------------------------------------------------------------------

class ButtonEngine {
 public:
  explicit ButtonEngine(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  DWORD Type() const { return StyleOf(hwnd_) & BS_TYPEMASK; }
  // BS_PUSHLIKE makes a check box or radio button look like a push button, while Click still goes
  // by the type and changes its check state.
  bool IsPush() const { return Type() == BS_PUSHBUTTON || Type() == BS_DEFPUSHBUTTON || (StyleOf(hwnd_) & BS_PUSHLIKE); }
  bool IsRadio() const { return Type() == BS_RADIOBUTTON || Type() == BS_AUTORADIOBUTTON; }
  void SetPushed(bool v);
  void Click();
  void Paint(HDC dc);
  void PaintPush(HDC dc, const AnsiString& text);
  void PaintCheck(HDC dc, const AnsiString& text);
  void PaintGroup(HDC dc, const AnsiString& text);
  void PaintOwner(HDC dc);

  HWND hwnd_;
  // Borrowed from the sender of WM_SETFONT and not deleted here; while it is null, text is drawn
  // in DEFAULT_GUI_FONT.
  HFONT font_ = nullptr;
  UINT checked_ = BST_UNCHECKED;
  // The pressed look. It goes false during a mouse press when the pointer leaves the button, and a
  // release clicks only while it is true.
  bool pushed_ = false;
  bool focused_ = false;
  // True from button down until button up or loss of the capture; spaceDown_ is the counterpart
  // for a press with the space bar.
  bool tracking_ = false;
  bool spaceDown_ = false;
};

void ButtonEngine::SetPushed(bool v) {
  // Mouse moves call this continually during a press, so an unchanged state must not cause a
  // repaint.
  if (pushed_ == v) return;
  pushed_ = v;
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// The check state changes before the parent hears BN_CLICKED, so its handler already reads the new
// value. Types without "AUTO" only notify; their check mark changes when someone sends
// BM_SETCHECK.
void ButtonEngine::Click() {
  switch (Type()) {
    case BS_AUTOCHECKBOX: checked_ = checked_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    // Cycles unchecked 0, checked 1, indeterminate 2 and back: (2 + 1) % 3 = 0.
    case BS_AUTO3STATE: checked_ = (checked_ + 1) % 3; break;
    case BS_AUTORADIOBUTTON: {
      checked_ = BST_CHECKED;
      // The other automatic radio buttons of the parent go off.
      HWND parent = GetParent(hwnd_);
      for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        if (h == hwnd_ || (StyleOf(h) & BS_TYPEMASK) != BS_AUTORADIOBUTTON) continue;
        // The low style bits mean something else in other window classes, so the sibling's dialog
        // code confirms that it is a radio button. BM_SETCHECK sends no BN_CLICKED, so switching
        // the others off does not set off further clicks.
        if (SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessage(h, BM_SETCHECK, BST_UNCHECKED, 0);
      }
      break;
    }
  }
  InvalidateRect(hwnd_, nullptr, TRUE);
  NotifyCommand(hwnd_, BN_CLICKED);
}

void ButtonEngine::Paint(HDC dc) {
  HGDIOBJ oldFont = SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  AnsiString text = GetWindowTextString(hwnd_);
  // Owner-drawn buttons and group boxes are tested before IsPush, which looks at BS_PUSHLIKE as
  // well as at the type.
  if (Type() == BS_OWNERDRAW) PaintOwner(dc);
  else if (Type() == BS_GROUPBOX) PaintGroup(dc, text);
  else if (IsPush()) PaintPush(dc, text);
  else PaintCheck(dc, text);
  // The DC must not keep font_ selected, since GDI cannot properly delete a font that is still in
  // use by a DC.
  SelectObject(dc, oldFont);
}

void ButtonEngine::PaintPush(HDC dc, const AnsiString& text) {
  PaintBackground(hwnd_, dc, WM_CTLCOLORBTN, COLOR_BTNFACE);
  RECT r;
  GetClientRect(hwnd_, &r);
  bool enabled = IsWindowEnabled(hwnd_);
  // A push-like check box or radio button stays down for as long as it is checked, not just during
  // the press.
  bool down = pushed_ || (checked_ == BST_CHECKED && (StyleOf(hwnd_) & BS_PUSHLIKE));
  if (Type() == BS_DEFPUSHBUTTON) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    // The dark frame of the default button takes the outermost pixel, and everything below is laid
    // out in the rectangle that remains.
    stdctl::Inflate(r, -1, -1);
  }
  // A pressed default button gets a flat shadow border instead of the sunken edge, inside the dark
  // frame.
  if (down && Type() == BS_DEFPUSHBUTTON) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
  } else {
    RECT edge = r;
    DrawFrameControl(dc, &edge, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0u) | (enabled ? 0u : DFCS_INACTIVE));
  }
  RECT textRect = r;
  if (down) stdctl::Offset(textRect, 1, 1);
  if (enabled) {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawText(dc, text.c_str(), -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  } else {
    // Disabled text looks engraved: a light copy one pixel down and right, then the
    // shadow-coloured text over it. The order matters, as the second drawing must cover the first.
    RECT hi = textRect;
    stdctl::Offset(hi, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawText(dc, text.c_str(), -1, &hi, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    DrawText(dc, text.c_str(), -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  if (focused_) {
    RECT f = r;
    stdctl::Inflate(f, -3, -3);
    DrawFocusRect(dc, &f);
  }
}

void ButtonEngine::PaintCheck(HDC dc, const AnsiString& text) {
  PaintBackground(hwnd_, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
  // Taken right after PaintBackground, which has let the parent choose the colour; it is used
  // again for the enabled text.
  COLORREF textColor = GetTextColor(dc);
  RECT r;
  GetClientRect(hwnd_, &r);
  bool enabled = IsWindowEnabled(hwnd_);
  bool leftText = (StyleOf(hwnd_) & BS_LEFTTEXT) != 0;
  // Centres the mark vertically: in a client area 17 pixels high, top is (17 - 13) / 2 = 2 and the
  // mark ends at 15.
  int top = (r.bottom - r.top - kCheckSize) / 2;
  RECT box{leftText ? r.right - kCheckSize : r.left, top, 0, top + kCheckSize};
  box.right = box.left + kCheckSize;
  UINT state = IsRadio() ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
  if (checked_ == BST_CHECKED) state |= DFCS_CHECKED;
  // Indeterminate needs both flags, the three-state shape and the check mark in it.
  if (checked_ == BST_INDETERMINATE) state |= DFCS_BUTTON3STATE | DFCS_CHECKED;
  if (pushed_) state |= DFCS_PUSHED;
  if (!enabled) state |= DFCS_INACTIVE;
  DrawFrameControl(dc, &box, DFC_BUTTON, state);
  RECT textRect = r;
  // Keeps 4 pixels between mark and text. With the mark on the left it covers 0 to 13 and the text
  // starts at 17; with BS_LEFTTEXT in a width of 100 the mark starts at 87 and the text ends at
  // 83.
  if (leftText) textRect.right = box.left - 4;
  else textRect.left = box.right + 4;
  SetTextColor(dc, enabled ? textColor : GetSysColor(COLOR_GRAYTEXT));
  UINT flags = DT_VCENTER | DT_SINGLELINE | (leftText ? DT_RIGHT : DT_LEFT);
  DrawText(dc, text.c_str(), -1, &textRect, flags);
  if (focused_ && !text.empty()) {
    RECT f = textRect;
    // DT_CALCRECT draws nothing and shrinks f to the size of the text. The measured box is then
    // centred by hand to match DT_VCENTER: a text 13 high in a client area of 17 gives top 1 and
    // bottom 16, one pixel of room on either side.
    DrawText(dc, text.c_str(), -1, &f, flags | DT_CALCRECT);
    int h = f.bottom - f.top;
    f.top = (r.bottom - r.top - h) / 2 - 1;
    f.bottom = f.top + h + 2;
    // Right-aligned text ends at textRect.right, so the measured box is moved until its right edge
    // lies there too.
    if (leftText) stdctl::Offset(f, textRect.right - f.right, 0);
    stdctl::Inflate(f, 1, 0);
    DrawFocusRect(dc, &f);
  }
}

void ButtonEngine::PaintGroup(HDC dc, const AnsiString& text) {
  PaintBackground(hwnd_, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
  RECT r;
  GetClientRect(hwnd_, &r);
  int h = stdctl::FontHeight(font_);
  RECT frame = r;
  // The upper line of the frame runs through the middle of the caption: a font height of 13 puts
  // it at 6.
  frame.top += h / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (text.empty()) return;
  RECT t{8, 0, r.right - 8, h};
  DrawText(dc, text.c_str(), -1, &t, DT_CALCRECT | DT_SINGLELINE);
  // Clears the piece of frame line behind the caption, with 2 pixels to spare on each side. A
  // caption 40 wide is drawn from 8 to 48 and the gap reaches from 6 to 50. This must come after
  // DrawEdge and before the text.
  RECT back{t.left - 2, t.top, t.right + 2, t.bottom};
  auto brush = reinterpret_cast<HBRUSH>(NotifyParent(hwnd_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd_)));
  FillRect(dc, &back, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
  if (!IsWindowEnabled(hwnd_)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawText(dc, text.c_str(), -1, &t, DT_SINGLELINE);
}

// Leaves the drawing to the parent. The structure lives on the stack, so the parent has to use it
// before the WM_DRAWITEM call returns.
void ButtonEngine::PaintOwner(HDC dc) {
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = static_cast<UINT>(GetWindowLongPtr(hwnd_, GWLP_ID));
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = (pushed_ ? ODS_SELECTED : 0u) | (focused_ ? ODS_FOCUS : 0u) | (IsWindowEnabled(hwnd_) ? 0u : ODS_DISABLED);
  dis.hwndItem = hwnd_;
  dis.hDC = dc;
  GetClientRect(hwnd_, &dis.rcItem);
  NotifyParent(hwnd_, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

LRESULT ButtonEngine::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wParam);
      // The low word of lParam is the sender's wish for an immediate redraw.
      if (LOWORD(lParam)) InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    case WM_SETTEXT: {
      // DefWindowProc stores the text, which Paint later fetches from the window, so it has to run
      // before the repaint.
      LRESULT r = DefWindowProc(hwnd_, msg, wParam, lParam);
      InvalidateRect(hwnd_, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE: InvalidateRect(hwnd_, nullptr, TRUE); return 0;
    // Claims the erase as done, because each paint method fills or delegates the whole background
    // itself; erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return PaintMessage(hwnd_, wParam, [this](HDC dc) { Paint(dc); });
    case WM_SETFOCUS:
      focused_ = true;
      InvalidateRect(hwnd_, nullptr, TRUE);
      if (StyleOf(hwnd_) & BS_NOTIFY) NotifyCommand(hwnd_, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused_ = false;
      spaceDown_ = false;
      // Losing the focus cancels a press with the space bar. A mouse press goes on, as it depends
      // on the capture and not on the focus.
      if (!tracking_) SetPushed(false);
      InvalidateRect(hwnd_, nullptr, TRUE);
      if (StyleOf(hwnd_) & BS_NOTIFY) NotifyCommand(hwnd_, BN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      if (Type() == BS_GROUPBOX) return DLGC_STATIC;
      // Asked before IsPush so that a push-like radio button still reports DLGC_RADIOBUTTON, the
      // flag Click looks for in its siblings.
      if (IsRadio()) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (Type() == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (IsPush()) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return DLGC_BUTTON;
    case WM_KEYDOWN:
      // Key repeat sends further WM_KEYDOWN messages while the bar is held; spaceDown_ lets only
      // the first one through.
      if (wParam == VK_SPACE && !spaceDown_) {
        spaceDown_ = true;
        SetPushed(true);
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && spaceDown_) {
        spaceDown_ = false;
        bool wasPushed = pushed_;
        SetPushed(false);
        // Clicks last, when the button is already up. If the focus left in between, spaceDown_ is
        // false and the release does nothing.
        if (wasPushed) Click();
      }
      return 0;
    case WM_CHAR: return 0;
    // A double click counts as another press, so the second of two quick clicks is not lost.
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
      if (Type() == BS_GROUPBOX) return 0;
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      tracking_ = true;
      SetCapture(hwnd_);
      SetPushed(true);
      return 0;
    case WM_MOUSEMOVE:
      if (tracking_) {
        RECT r;
        GetClientRect(hwnd_, &r);
        // With the capture held, moves outside the window arrive too, with coordinates that may be
        // negative. The button pops up outside and goes down again on return.
        SetPushed(stdctl::Contains(r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
      }
      return 0;
    case WM_LBUTTONUP:
      if (tracking_) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this window; the
        // handler below then finds nothing to cancel.
        tracking_ = false;
        bool wasPushed = pushed_;
        SetPushed(false);
        if (GetCapture() == hwnd_) ReleaseCapture();
        if (wasPushed) Click();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture during the press: the press ends without a click.
      if (tracking_) {
        tracking_ = false;
        SetPushed(false);
      }
      return 0;
    case BM_GETCHECK: return checked_;
    case BM_SETCHECK:
      // Plain push buttons have no check state. For the others, values above 2 are cut down to
      // indeterminate.
      if (IsPush() && !(StyleOf(hwnd_) & BS_PUSHLIKE)) return 0;
      checked_ = std::min<UINT>(static_cast<UINT>(wParam), BST_INDETERMINATE);
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    // The check state fills the two low bits and the flags lie above them: checked and focused
    // gives 1 | 8 = 9.
    case BM_GETSTATE: return checked_ | (pushed_ ? BST_PUSHED : 0u) | (focused_ ? BST_FOCUS : 0u);
    case BM_SETSTATE: SetPushed(wParam != 0); return 0;
    case BM_CLICK: Click(); return 0;
    case BM_SETSTYLE: {
      // Only the type bits are replaced, so flags such as BS_NOTIFY survive when a dialog moves
      // the default button.
      DWORD style = (StyleOf(hwnd_) & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
      SetWindowLong(hwnd_, GWL_STYLE, static_cast<LONG>(style));
      if (LOWORD(lParam)) InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    }
  }
  return DefWindowProc(hwnd_, msg, wParam, lParam);
}

// ---- scroll bar -------------------------------------------------------------------------------------------

class ScrollBarEngine {
 public:
  explicit ScrollBarEngine(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  enum class Part { None, Back, PageBack, Thumb, PageForward, Forward };
  bool Vertical() const { return (StyleOf(hwnd_) & SBS_VERT) != 0; }
  int Length() const;
  int Arrow() const;
  void ThumbExtent(int& start, int& size) const;
  Part HitTest(int along) const;
  void Send(int code, int pos = 0);
  // The last position at which a full page still fits. For 0 to 100 with a page of 10 it is 100 -
  // 9 = 91, where the page shows 91 to 100. The outer max keeps the result from falling below
  // min_, which std::clamp in SetPos relies on.
  int MaxPos() const { return std::max(min_, max_ - std::max(0, static_cast<int>(page_) - 1)); }
  void SetPos(int pos);
  void Paint(HDC dc);
  RECT PartRect(int start, int end) const;

  HWND hwnd_;
  // The position changes only through messages from outside. Clicks, keys and drags merely notify
  // the parent, which has to answer with SBM_SETPOS or SBM_SETSCROLLINFO for the bar to move.
  int min_ = 0, max_ = 100, pos_ = 0;
  UINT page_ = 0;
  Part tracking_ = Part::None;
  // trackPos_ is the position shown during a thumb drag, kept apart from pos_ until the parent
  // accepts it.
  int trackPos_ = 0, grabOffset_ = 0;
};

int ScrollBarEngine::Length() const {
  RECT r;
  GetClientRect(hwnd_, &r);
  return Vertical() ? r.bottom - r.top : r.right - r.left;
}

int ScrollBarEngine::Arrow() const {
  RECT r;
  GetClientRect(hwnd_, &r);
  int thickness = Vertical() ? r.right - r.left : r.bottom - r.top;
  // Arrow buttons are square until the bar gets too short: 16 thick and 20 long gives two arrows
  // of 10 and no track.
  return std::min(thickness, Length() / 2);
}

void ScrollBarEngine::ThumbExtent(int& start, int& size) const {
  int track = Length() - 2 * Arrow();
  int range = max_ - min_ + 1;
  // The thumb takes the share of the track that the page has in the range, but at least 8 pixels.
  // A bar 200 long and 16 thick has a track of 168, so a page of 10 in 0 to 100 gives 168 * 10 /
  // 101 = 16. Without a page it is as long as an arrow. The products use long long because large
  // ranges would overflow int.
  size = page_ ? std::max(8, static_cast<int>(static_cast<long long>(track) * static_cast<int>(page_) / std::max(1, range))) : std::max(8, Arrow());
  // On a very short track the minimum size must give way, or the thumb would cover an arrow.
  size = std::min(size, track);
  int span = MaxPos() - min_;
  int pos = tracking_ == Part::Thumb ? trackPos_ : pos_;
  // Spreads the positions over the track that the thumb leaves free. In the example above the last
  // position, 91, gives 16 + 152 = 168, and the thumb ends at 184 where the arrow begins. A span
  // of 0 pins it to the start.
  start = Arrow() + (span > 0 ? static_cast<int>(static_cast<long long>(track - size) * (pos - min_) / span) : 0);
}

ScrollBarEngine::Part ScrollBarEngine::HitTest(int along) const {
  int start = 0, size = 0;
  ThumbExtent(start, size);
  // The arrows come first, so they win where no track is left; what lies neither before nor behind
  // the thumb is the thumb.
  if (along < Arrow()) return Part::Back;
  if (along >= Length() - Arrow()) return Part::Forward;
  if (along < start) return Part::PageBack;
  if (along >= start + size) return Part::PageForward;
  return Part::Thumb;
}

void ScrollBarEngine::Send(int code, int pos) {
  // The position has only the 16 bits of the high word. While SB_THUMBTRACK is being sent, the
  // parent can read the full value with SBM_GETSCROLLINFO and SIF_TRACKPOS.
  NotifyParent(hwnd_, Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(hwnd_));
}

void ScrollBarEngine::SetPos(int pos) {
  pos_ = std::clamp(pos, min_, MaxPos());
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// start and end run along the bar; across it the part takes the full thickness.
RECT ScrollBarEngine::PartRect(int start, int end) const {
  RECT r;
  GetClientRect(hwnd_, &r);
  if (Vertical()) {
    r.top = start;
    r.bottom = end;
  } else {
    r.left = start;
    r.right = end;
  }
  return r;
}

void ScrollBarEngine::Paint(HDC dc) {
  PaintBackground(hwnd_, dc, WM_CTLCOLORSCROLLBAR, COLOR_SCROLLBAR);
  // A range without any extent is shown like a disabled bar, with grey arrows and no thumb.
  bool enabled = IsWindowEnabled(hwnd_) && max_ > min_;
  UINT inactive = enabled ? 0u : DFCS_INACTIVE;
  RECT back = PartRect(0, Arrow()), forward = PartRect(Length() - Arrow(), Length());
  DrawFrameControl(dc, &back, DFC_SCROLL, (Vertical() ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | inactive |
                                              (tracking_ == Part::Back ? DFCS_PUSHED : 0u));
  DrawFrameControl(dc, &forward, DFC_SCROLL, (Vertical() ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | inactive |
                                                 (tracking_ == Part::Forward ? DFCS_PUSHED : 0u));
  if (!enabled) return;
  int start = 0, size = 0;
  ThumbExtent(start, size);
  RECT thumb = PartRect(start, start + size);
  FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
}

LRESULT ScrollBarEngine::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return PaintMessage(hwnd_, wParam, [this](HDC dc) { Paint(dc); });
    case WM_ENABLE: InvalidateRect(hwnd_, nullptr, TRUE); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: {
      int along = Vertical() ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
      tracking_ = HitTest(along);
      SetCapture(hwnd_);
      switch (tracking_) {
        // The SB_LINE and SB_PAGE codes have the same values as their left and right counterparts,
        // so one set serves both directions.
        case Part::Back: Send(SB_LINEUP); break;
        case Part::Forward: Send(SB_LINEDOWN); break;
        case Part::PageBack: Send(SB_PAGEUP); break;
        case Part::PageForward: Send(SB_PAGEDOWN); break;
        case Part::Thumb: {
          int start = 0, size = 0;
          ThumbExtent(start, size);
          grabOffset_ = along - start;
          trackPos_ = pos_;
          break;
        }
        case Part::None: break;
      }
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (tracking_ == Part::Thumb) {
        int along = Vertical() ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
        int start = 0, size = 0;
        ThumbExtent(start, size);
        // Here track is only the free part that the thumb can travel, the same distance
        // ThumbExtent uses for its start.
        int track = Length() - 2 * Arrow() - size;
        int span = MaxPos() - min_;
        // The reverse of the calculation in ThumbExtent. With an arrow of 16, a free track of 152,
        // a span of 91 and grabOffset_ 4, the pointer at 96 gives 76 * 91 / 152 = 45. A thumb that
        // fills the track leaves only min_.
        int pos = track > 0 ? min_ + static_cast<int>(static_cast<long long>(along - grabOffset_ - Arrow()) * span / track) : min_;
        trackPos_ = std::clamp(pos, min_, MaxPos());
        Send(SB_THUMBTRACK, trackPos_);
        InvalidateRect(hwnd_, nullptr, TRUE);
      }
      return 0;
    case WM_LBUTTONUP: case WM_CAPTURECHANGED:
      if (tracking_ != Part::None) {
        Part was = tracking_;
        // Reset before ReleaseCapture, whose WM_CAPTURECHANGED comes back into this case;
        // otherwise the parent would get the end of the scroll twice.
        tracking_ = Part::None;
        if (msg == WM_LBUTTONUP && GetCapture() == hwnd_) ReleaseCapture();
        // Losing the capture during a drag also reports the last position rather than dropping it.
        // From here on the thumb is drawn at pos_ again.
        if (was == Part::Thumb) Send(SB_THUMBPOSITION, trackPos_);
        Send(SB_ENDSCROLL);
        InvalidateRect(hwnd_, nullptr, TRUE);
      }
      return 0;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_LEFT: case VK_UP: Send(SB_LINEUP); break;
        case VK_RIGHT: case VK_DOWN: Send(SB_LINEDOWN); break;
        case VK_PRIOR: Send(SB_PAGEUP); break;
        case VK_NEXT: Send(SB_PAGEDOWN); break;
        case VK_HOME: Send(SB_TOP); break;
        case VK_END: Send(SB_BOTTOM); break;
        // Other keys leave without SB_ENDSCROLL, as no scrolling took place.
        default: return 0;
      }
      Send(SB_ENDSCROLL);
      return 0;
    case SBM_SETPOS: {
      int old = pos_;
      SetPos(static_cast<int>(static_cast<std::intptr_t>(wParam)));
      return old;
    }
    case SBM_GETPOS: return pos_;
    case SBM_SETRANGE: case SBM_SETRANGEREDRAW: {
      int old = pos_;
      min_ = static_cast<int>(static_cast<std::intptr_t>(wParam));
      max_ = static_cast<int>(lParam);
      // Clamps the old position into the new range: 80 becomes 50 when the range shrinks to 0 to
      // 50 without a page.
      SetPos(pos_);
      return old;
    }
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<int*>(wParam) = min_;
      if (lParam) *reinterpret_cast<int*>(lParam) = max_;
      return 0;
    case SBM_SETSCROLLINFO: {
      const auto* si = reinterpret_cast<const SCROLLINFO*>(lParam);
      if (!si) return pos_;
      if (si->fMask & SIF_RANGE) {
        min_ = si->nMin;
        max_ = si->nMax;
      }
      if (si->fMask & SIF_PAGE) page_ = si->nPage;
      // Range and page have to be stored first, because SetPos clamps against them. Without
      // SIF_POS the old position is still clamped again.
      SetPos(si->fMask & SIF_POS ? si->nPos : pos_);
      return pos_;
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
      if (!si) return FALSE;
      if (si->fMask & SIF_RANGE) {
        si->nMin = min_;
        si->nMax = max_;
      }
      if (si->fMask & SIF_PAGE) si->nPage = page_;
      if (si->fMask & SIF_POS) si->nPos = pos_;
      // Outside a drag there is no tracked position, so the current one stands in for it.
      if (si->fMask & SIF_TRACKPOS) si->nTrackPos = tracking_ == Part::Thumb ? trackPos_ : pos_;
      return TRUE;
    }
  }
  return DefWindowProc(hwnd_, msg, wParam, lParam);
}

// ---- static -----------------------------------------------------------------------------------------------

class StaticEngine {
 public:
  explicit StaticEngine(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  void Paint(HDC dc);
  HWND hwnd_;
  HFONT font_ = nullptr;
};

void StaticEngine::Paint(HDC dc) {
  PaintBackground(hwnd_, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
  DWORD style = StyleOf(hwnd_);
  RECT r;
  GetClientRect(hwnd_, &r);
  HGDIOBJ oldFont = SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  // Comes after PaintBackground, which sets the text colour and would undo the grey.
  if (!IsWindowEnabled(hwnd_)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  UINT flags = DT_WORDBREAK | DT_EXPANDTABS;
  // The two low style bits hold the alignment; left needs no flag, as DT_LEFT is zero.
  if ((style & 0x3) == SS_CENTER) flags |= DT_CENTER;
  if ((style & 0x3) == SS_RIGHT) flags |= DT_RIGHT;
  if (style & SS_NOPREFIX) flags |= DT_NOPREFIX;
  // DT_VCENTER works only together with DT_SINGLELINE, so a vertically centred text gives up its
  // word wrap.
  if (style & SS_CENTERIMAGE) flags = (flags & ~static_cast<UINT>(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
  AnsiString text = GetWindowTextString(hwnd_);
  DrawText(dc, text.c_str(), -1, &r, flags);
  SelectObject(dc, oldFont);
}

LRESULT StaticEngine::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(hwnd_, msg, wParam, lParam);
      InvalidateRect(hwnd_, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE: InvalidateRect(hwnd_, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return PaintMessage(hwnd_, wParam, [this](HDC dc) { Paint(dc); });
    case WM_NCHITTEST:
      // Without SS_NOTIFY the mouse passes through to the window of the same thread beneath, so a
      // label does not swallow clicks meant for what lies under it.
      return (StyleOf(hwnd_) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
      if (StyleOf(hwnd_) & SS_NOTIFY) NotifyCommand(hwnd_, kStnClicked);
      return 0;
  }
  return DefWindowProc(hwnd_, msg, wParam, lParam);
}

}  // namespace

LRESULT stdctl::ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return EngineProc<ButtonEngine>(kButtonState, hwnd, msg, wParam, lParam);
}

LRESULT stdctl::ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return EngineProc<ScrollBarEngine>(kScrollBarState, hwnd, msg, wParam, lParam);
}

LRESULT stdctl::StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return EngineProc<StaticEngine>(kStaticState, hwnd, msg, wParam, lParam);
}

}  // namespace qz
