// Handle, message and geometry types of the window manager and the graphics device interface.
#pragma once

#include "platform/os/WinTypes.h"

#include <cstdint>

namespace qz {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using ATOM = Word;
using COLORREF = DWORD;  // 0x00BBGGRR

// These types are only declared here, so handles to different ones cannot be mixed without a cast.
// Pens, brushes, fonts and the other GdiHandle aliases are one type to the compiler, which
// therefore won't catch a mix-up among them.
struct WindowObject;
struct GdiHandle;  // GDI object and device context handles are numbers, never addresses
struct DcHandle;
struct MenuObject;
struct CursorObject;
struct HookObject;

using HWND = WindowObject*;
using HDC = DcHandle*;
using HGDIOBJ = GdiHandle*;
using HPEN = GdiHandle*;
using HBRUSH = GdiHandle*;
using HFONT = GdiHandle*;
using HBITMAP = GdiHandle*;
using HRGN = GdiHandle*;
using HPALETTE = GdiHandle*;
using HMENU = MenuObject*;
using HCURSOR = CursorObject*;
using HICON = CursorObject*;
using HHOOK = HookObject*;
using HMONITOR = void*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
  LONG x = 0;
  LONG y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

// Each channel keeps its low 8 bits, with red lowest: RGB(255, 255, 225) is 0xE1FFFF, and a
// channel of 256 becomes 0.
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

// The result is unsigned: a packed -1 reads as 65535, so coordinates need GET_X_LPARAM and
// GET_Y_LPARAM.
constexpr Word LOWORD(std::uintptr_t v) { return static_cast<Word>(v & 0xFFFF); }
constexpr Word HIWORD(std::uintptr_t v) { return static_cast<Word>((v >> 16) & 0xFFFF); }
// The step through DWORD prevents sign extension into the upper half of a 64-bit LPARAM:
// MAKELPARAM(-1, -1) is 0xFFFFFFFF, not -1.
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<DWORD>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
constexpr WPARAM MAKEWPARAM(int lo, int hi) { return static_cast<WPARAM>(static_cast<DWORD>(MAKELPARAM(lo, hi))); }
// Signed coordinates packed in an LPARAM.
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<std::int16_t>(l & 0xFFFF); }
// The 16-bit cast restores the sign: -5 is packed as 0xFFFB and reads back as -5.
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }

}  // namespace qz
