// The scroll bars of a window's non-client area: information, drawing and tracking with the mouse.
#include "platform/gui/QtBridge.h"
#include "platform/rtl/LastError.h"

#include <algorithm>

namespace qz {

using namespace gui;

namespace {

// Repeats a line or page command while the button is held. TrackScrollBar handles this timer's
// messages itself and does not dispatch them.
constexpr UINT_PTR kRepeatTimer = 0xFFFE;

ScrollBar& BarOf(Window* w, int bar) { return bar == SB_VERT ? w->vbar : w->hbar; }
DWORD StyleOf(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// The highest reachable position, at which the last page is fully shown: range 0..99 with page 10
// gives 99 - 9 = 90. Pages 0 and 1 both give 99.
int MaxPos(const ScrollBar& sb) { return sb.max - std::max(sb.page - 1, 0); }

// The parts of a bar along its axis.
struct Layout {
  QRect rect;   // window coordinates
  int length = 0;
  int arrow = 0;
  int thumbStart = 0;  // along the axis, from the bar's start
  int thumbLength = 0; // 0: no thumb
  bool vertical = true;
};

// A range that fits on one page leaves nothing to scroll: 0..9 with page 10 has a highest position
// of 0 and counts as disabled.
bool BarEnabled(const Window* w, const ScrollBar& sb) {
  return w->Enabled() && MaxPos(sb) > sb.min && sb.disabledArrows != ESB_DISABLE_BOTH;
}

Layout LayoutOf(const Window* w, int bar) {
  Layout l;
  l.vertical = bar == SB_VERT;
  l.rect = ToQ(ScrollBarRect(w, bar));
  const ScrollBar& sb = bar == SB_VERT ? w->vbar : w->hbar;
  l.length = l.vertical ? l.rect.height() : l.rect.width();
  int thickness = l.vertical ? l.rect.width() : l.rect.height();
  // Arrows are square unless the bar is too short, when they share its length: 20 long and 16
  // thick gives two arrows of 10 and no track.
  l.arrow = std::min(thickness, l.length / 2);
  int track = l.length - 2 * l.arrow;
  if (!BarEnabled(w, sb) || track <= 0) return l;
  int range = sb.max - sb.min + 1;
  // The thumb shows the page's share of the range but is at least 8 long. On a track of 100 with
  // range 0..99, page 10 gives 10 and page 5 gives 8. Without a page it is a square.
  int thumb = sb.page ? std::max(track * sb.page / range, 8) : thickness;
  if (thumb > track) return l;
  int span = MaxPos(sb) - sb.min;
  l.thumbLength = thumb;
  // With arrows of 16, track 100, thumb 10 and positions 0..90, position 45 puts the thumb at 16 +
  // 90 * 45 / 90 = 61.
  l.thumbStart = l.arrow + (span > 0 ? (track - thumb) * (sb.pos - sb.min) / span : 0);
  return l;
}

int PartAt(const Layout& l, int along) {
  if (along < l.arrow) return PartLineUp;
  if (along >= l.length - l.arrow) return PartLineDown;
  // Without a thumb there is no page up or page down side, so the space between the arrows does
  // nothing.
  if (!l.thumbLength) return PartNone;
  if (along < l.thumbStart) return PartPageUp;
  if (along >= l.thumbStart + l.thumbLength) return PartPageDown;
  return PartThumb;
}

void RedrawBars(Window* w) {
  w->ncPaint = true;
  InvalidateWindowRegion(w, QRect());
}

// Does nothing when the style already matches, which avoids a needless frame change. Callers that
// still need the window afterwards look it up again by handle.
void ShowBar(Window* w, int bar, bool show) {
  DWORD flag = StyleOf(bar);
  if (((w->style & flag) != 0) == show) return;
  if (show) w->style |= flag;
  else w->style &= ~flag;
  SetPos(w, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Built on first use and kept. The bitmap has one bit per pixel, so DrawBar sets the text and
// background colours before filling with it.
HBRUSH TrackBrush() {
  static HBRUSH brush = [] {
    static const Word bits[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
    HBRUSH b = CreatePatternBrush(pattern);
    DeleteObject(pattern);
    return b;
  }();
  return brush;
}

void DrawBar(Window* w, HDC dc, int bar) {
  Layout l = LayoutOf(w, bar);
  if (l.rect.isEmpty()) return;
  const ScrollBar& sb = BarOf(w, bar);
  bool enabled = BarEnabled(w, sb);
  // Turns a span along the axis into a window rectangle for either direction. The + 1 is there
  // because QRect's right and bottom are inclusive and RECT's are not.
  auto along = [&](int start, int len) {
    return l.vertical ? RECT{l.rect.left(), l.rect.top() + start, l.rect.right() + 1, l.rect.top() + start + len}
                      : RECT{l.rect.left() + start, l.rect.top(), l.rect.left() + start + len, l.rect.bottom() + 1};
  };
  UINT inactive = enabled ? 0u : static_cast<UINT>(DFCS_INACTIVE);
  RECT up = along(0, l.arrow);
  RECT down = along(l.length - l.arrow, l.arrow);
  DrawFrameControl(dc, &up, DFC_SCROLL, (l.vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) |
                                            (sb.disabledArrows & ESB_DISABLE_LTUP ? DFCS_INACTIVE : inactive) |
                                            (sb.pressedPart == PartLineUp ? DFCS_PUSHED | DFCS_FLAT : 0));
  DrawFrameControl(dc, &down, DFC_SCROLL, (l.vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) |
                                              (sb.disabledArrows & ESB_DISABLE_RTDN ? DFCS_INACTIVE : inactive) |
                                              (sb.pressedPart == PartLineDown ? DFCS_PUSHED | DFCS_FLAT : 0));
  int trackEnd = l.length - l.arrow;
  // With no thumb both ends fall on the track's end, so the first fill covers the whole track and
  // the second is empty.
  int thumbStart = l.thumbLength ? l.thumbStart : trackEnd;
  int thumbEnd = l.thumbLength ? l.thumbStart + l.thumbLength : trackEnd;
  COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_3DFACE));
  COLORREF oldBk = SetBkColor(dc, GetSysColor(COLOR_3DHILIGHT));
  RECT before = along(l.arrow, thumbStart - l.arrow);
  RECT after = along(thumbEnd, trackEnd - thumbEnd);
  FillRect(dc, &before, sb.pressedPart == PartPageUp ? GetSysColorBrush(COLOR_3DDKSHADOW) : TrackBrush());
  FillRect(dc, &after, sb.pressedPart == PartPageDown ? GetSysColorBrush(COLOR_3DDKSHADOW) : TrackBrush());
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
  if (l.thumbLength) {
    RECT thumb = along(l.thumbStart, l.thumbLength);
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  }
}

}  // namespace

namespace gui {

// Bars lie just outside the client rectangle. A bar whose style is missing gets an empty
// rectangle, which is how hit testing and drawing skip it.
RECT ScrollBarRect(const Window* w, int bar) {
  const RECT& c = w->client;
  int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  if (bar == SB_VERT && (w->style & WS_VSCROLL)) {
    if (w->exStyle & WS_EX_LEFTSCROLLBAR) return RECT{c.left - cx, c.top, c.left, c.bottom};
    return RECT{c.right, c.top, c.right + cx, c.bottom};
  }
  if (bar == SB_HORZ && (w->style & WS_HSCROLL)) return RECT{c.left, c.bottom, c.right, c.bottom + cy};
  return RECT{};
}

LRESULT ScrollHitTest(const Window* w, POINT p) {
  if (ToQ(ScrollBarRect(w, SB_VERT)).contains(p.x, p.y)) return HTVSCROLL;
  if (ToQ(ScrollBarRect(w, SB_HORZ)).contains(p.x, p.y)) return HTHSCROLL;
  return HTNOWHERE;
}

void DrawScrollBars(Window* w, HDC dc) {
  DrawBar(w, dc, SB_VERT);
  DrawBar(w, dc, SB_HORZ);
  if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL)) {
    // Neither bar covers the corner where the two meet, so it is filled separately.
    RECT v = ScrollBarRect(w, SB_VERT), h = ScrollBarRect(w, SB_HORZ);
    RECT box{v.left, h.top, v.right, h.bottom};
    FillRect(dc, &box, GetSysColorBrush(COLOR_3DFACE));
  }
}

// Runs its own message loop and returns only when the drag or press is over: on button release,
// Escape, loss of capture, a quit message or the window's end. The commands it sends can destroy
// the window, so after the first one it is reached again through its handle, not through w or sb.
void TrackScrollBar(Window* w, int bar, POINT screenPoint) {
  HWND h = w->handle;
  Layout l = LayoutOf(w, bar);
  POINT o = WindowScreenOrigin(w);
  auto alongOf = [&](POINT windowPoint) {
    return l.vertical ? windowPoint.y - l.rect.top() : windowPoint.x - l.rect.left();
  };
  int part = PartAt(l, alongOf(POINT{screenPoint.x - o.x, screenPoint.y - o.y}));
  ScrollBar& sb = BarOf(w, bar);
  if (part == PartNone || !BarEnabled(w, sb)) return;
  if ((part == PartLineUp && (sb.disabledArrows & ESB_DISABLE_LTUP)) ||
      (part == PartLineDown && (sb.disabledArrows & ESB_DISABLE_RTDN))) {
    return;
  }
  UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  // A thumb press also falls through to SB_PAGEDOWN, but the first command and the repeat timer
  // are started only for the other parts.
  WPARAM code = part == PartLineUp ? SB_LINEUP : part == PartLineDown ? SB_LINEDOWN
              : part == PartPageUp ? SB_PAGEUP : SB_PAGEDOWN;
  // Remembers where inside the thumb it was gripped, so that it does not jump to the mouse on the
  // first move.
  int grab = alongOf(POINT{screenPoint.x - o.x, screenPoint.y - o.y}) - l.thumbStart;
  auto command = [&](WPARAM c, int pos) {
    if (Window* x = Find(h)) Send(x, msg, MAKEWPARAM(static_cast<int>(c), pos), 0);
  };
  sb.pressedPart = part;
  sb.trackPos = sb.pos;
  RedrawBars(w);
  SetCapture(h);
  // Arrows and page areas act at once, wait 400 ms, then repeat every 50 ms.
  if (part != PartThumb) {
    command(code, 0);
    SetTimer(h, kRepeatTimer, 400, nullptr);
  }
  MSG m;
  while (Find(h) && GetCapture() == h) {
    if (!GetMessage(&m, nullptr, 0, 0)) {
      // Posts the quit again so that the outer message loop sees it too; the clean-up after this
      // loop still runs.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (m.hwnd == h && (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP)) break;
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) break;
    if (m.hwnd == h && m.message == WM_MOUSEMOVE) {
      if (part != PartThumb) continue;
      Window* x = Find(h);
      // Measured afresh on each move, because the handler of an earlier command may have changed
      // the range, the page or the size.
      Layout now = LayoutOf(x, bar);
      int track = now.length - 2 * now.arrow - now.thumbLength;
      // Mouse messages carry client coordinates while the layout is in window coordinates, hence
      // the added client offset.
      POINT wp{GET_X_LPARAM(m.lParam) + x->client.left, GET_Y_LPARAM(m.lParam) + x->client.top};
      ScrollBar& s = BarOf(x, bar);
      int offset = alongOf(wp) - grab - now.arrow;
      // Scales the thumb's offset to a position, rounding to the nearest: 20 positions over 90
      // free pixels at offset 4 give (80 + 45) / 90 = 1, where plain division gives 0. The product
      // is 64 bits wide so that large ranges do not overflow.
      int pos = track > 0 ? s.min + static_cast<int>((static_cast<long long>(offset) * (MaxPos(s) - s.min) + track / 2) / track) : s.min;
      pos = std::clamp(pos, s.min, MaxPos(s));
      if (pos != s.trackPos) {
        s.trackPos = pos;
        // The message has room for only 16 bits of the position; the full value can be read
        // through SIF_TRACKPOS. The stored pos does not change here, so the thumb moves only once
        // the window sets it.
        command(SB_THUMBTRACK, pos);
      }
      continue;
    }
    if (m.hwnd == h && m.message == WM_TIMER && m.wParam == kRepeatTimer) {
      // Setting the same timer again replaces the first long delay with the short one.
      SetTimer(h, kRepeatTimer, 50, nullptr);
      command(code, 0);
      continue;
    }
    // Other mouse and key input is dropped during tracking, while messages such as paints are
    // still dispatched so that windows keep redrawing.
    if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) || (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST)) {
      continue;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  if (!Find(h)) return;
  KillTimer(h, kRepeatTimer);
  // Sent while pressedPart is still PartThumb, so the handler can read the final track position
  // with GetScrollInfo.
  if (part == PartThumb) command(SB_THUMBPOSITION, BarOf(Find(h), bar).trackPos);
  command(SB_ENDSCROLL, 0);
  // The handlers may have moved the capture elsewhere, and then it is left alone.
  if (GetCapture() == h) ReleaseCapture();
  if (Window* x = Find(h)) {
    BarOf(x, bar).pressedPart = PartNone;
    RedrawBars(x);
  }
}

}  // namespace gui

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  if (bar == SB_CTL) return static_cast<int>(SendMessage(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  Window* w = Get(hwnd);
  if (!w) return 0;
  if (!info || (bar != SB_HORZ && bar != SB_VERT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ScrollBar& sb = BarOf(w, bar);
  if (info->fMask & SIF_RANGE) {
    sb.min = info->nMin;
    sb.max = std::max(info->nMin, info->nMax);
  }
  if (info->fMask & SIF_PAGE) sb.page = static_cast<int>(std::min<UINT>(info->nPage, 0x7FFFFFFF));
  if (info->fMask & SIF_POS) sb.pos = info->nPos;
  // The limits are applied after all fields are stored, and the page before the position, because
  // MaxPos depends on the page. A new page of 10 on 0..99 thus pulls an old position of 95 back to
  // 90.
  int range = sb.max - sb.min + 1;
  sb.page = std::clamp(sb.page, 0, range);
  sb.pos = std::clamp(sb.pos, sb.min, std::max(sb.min, MaxPos(sb)));
  sb.used = true;
  // Saved now because ShowBar below may outlast the window, and the result is still needed then.
  int pos = sb.pos;
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
    bool needed = sb.max > sb.min && sb.page < range;
    // With SIF_DISABLENOSCROLL an unneeded bar is disabled instead of hidden. A change of position
    // alone never shows, hides or disables a bar.
    if ((info->fMask & SIF_DISABLENOSCROLL) && !needed) {
      sb.disabledArrows = ESB_DISABLE_BOTH;
    } else {
      if (info->fMask & SIF_DISABLENOSCROLL) sb.disabledArrows = ESB_ENABLE_BOTH;
      ShowBar(w, bar, needed);
    }
  }
  if (redraw && (w = Find(hwnd))) RedrawBars(w);
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  if (bar == SB_CTL) return SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) != 0;
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  if (!info || (bar != SB_HORZ && bar != SB_VERT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ScrollBar& sb = BarOf(w, bar);
  // A hidden bar can still be queried once SetScrollInfo has set it up; the call fails only if the
  // style is missing too.
  if (!sb.used && !(w->style & StyleOf(bar))) {
    SetLastError(ERROR_NO_SCROLLBARS);
    return FALSE;
  }
  if (info->fMask & SIF_RANGE) {
    info->nMin = sb.min;
    info->nMax = sb.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = static_cast<UINT>(sb.page);
  if (info->fMask & SIF_POS) info->nPos = sb.pos;
  // Outside a thumb drag the track position is simply the current one.
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = sb.pressedPart == PartThumb ? sb.trackPos : sb.pos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  if (bar == SB_CTL) return static_cast<int>(SendMessage(hwnd, SBM_SETPOS, pos, redraw));
  Window* w = Get(hwnd);
  if (!w) return 0;
  // Read before the update, since SetScrollInfo returns the new position and this call returns the
  // previous one.
  int old = BarOf(w, bar == SB_VERT ? SB_VERT : SB_HORZ).pos;
  SCROLLINFO si;
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  if (bar == SB_CTL) return static_cast<int>(SendMessage(hwnd, SBM_GETPOS, 0, 0));
  SCROLLINFO si;
  si.fMask = SIF_POS;
  // A failure also reads as 0; GetScrollInfo tells the two apart.
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  if (bar == SB_CTL) {
    SendMessage(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, minPos, maxPos);
    return TRUE;
  }
  if (!Get(hwnd)) return FALSE;
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  si.nMin = minPos;
  si.nMax = maxPos;
  // Page and position are kept but clamped to the new range, and the bar may appear or vanish as a
  // result.
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
  if (bar == SB_CTL) {
    SendMessage(hwnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(minPos), reinterpret_cast<LPARAM>(maxPos));
    return TRUE;
  }
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
  if (minPos) *minPos = si.nMin;
  if (maxPos) *maxPos = si.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (bar == SB_CTL) return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  if (bar == SB_VERT || bar == SB_BOTH) ShowBar(w, SB_VERT, show);
  if ((w = Find(hwnd)) && (bar == SB_HORZ || bar == SB_BOTH)) ShowBar(w, SB_HORZ, show);
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (bar == SB_CTL) return SendMessage(hwnd, SBM_ENABLE_ARROWS, arrows, 0) != 0;
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  // Disabling both arrows also removes the thumb through BarEnabled, whereas disabling one greys
  // that arrow and leaves the rest working.
  if (bar == SB_VERT || bar == SB_BOTH) w->vbar.disabledArrows = arrows;
  if (bar == SB_HORZ || bar == SB_BOTH) w->hbar.disabledArrows = arrows;
  RedrawBars(w);
  return TRUE;
}

}  // namespace qz
