// Helpers shared by the standard window classes.
#pragma once

#include "platform/gui/Gdi.h"
#include "platform/gui/WinUser.h"

namespace qz::stdctl {

// A memory device context with a font selected, for measuring text.
class MeasureDC {
 public:
  explicit MeasureDC(HFONT font) : dc_(CreateCompatibleDC(nullptr)) {
    old_ = SelectObject(dc_, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  }
  ~MeasureDC() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  MeasureDC(const MeasureDC&) = delete;
  MeasureDC& operator=(const MeasureDC&) = delete;
  operator HDC() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The clipboard's text (CF_TEXT), empty when there is none; and putting a text there.
AnsiString ClipboardText(HWND owner);
void SetClipboardText(HWND owner, const AnsiString& text);

inline void Inflate(RECT& r, int dx, int dy) {
  r.left -= dx;
  r.top -= dy;
  r.right += dx;
  r.bottom += dy;
}
inline void Offset(RECT& r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}
inline bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The window's style bits.
inline DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

// The height of a text line in the font.
int FontHeight(HFONT font);

// The window procedures of the classes (without registering them).
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A per-window engine object kept in a window property; made at WM_NCCREATE, freed at WM_NCDESTROY.
template <class Engine>
LRESULT EngineProc(const char* prop, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* e = static_cast<Engine*>(GetProp(hwnd, prop));
  if (!e) {
    if (msg == WM_NCCREATE) SetProp(hwnd, prop, new Engine(hwnd));
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  if (msg == WM_NCDESTROY) {
    RemoveProp(hwnd, prop);
    delete e;
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  return e->Handle(msg, wParam, lParam);
}

}  // namespace qz::stdctl
