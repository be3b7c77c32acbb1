// Helpers of the window manager tests: a recording window class and a message pump.
#pragma once

#include "platform/gui/WinUser.h"
#include "platform/rtl/SysTime.h"

#include <functional>

#include <vector>

namespace qz::wmtest {

struct Recorded {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Messages of interest reach the log; every message then goes to the default procedure unless a test
// handler answered it.
inline std::vector<Recorded>& Log() {
  static std::vector<Recorded> log;
  return log;
}

using Handler = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, bool& handled);
inline Handler& TestHandler() {
  static Handler h = nullptr;
  return h;
}

inline bool Interesting(UINT msg) {
  switch (msg) {
    case WM_CREATE: case WM_NCCREATE: case WM_DESTROY: case WM_NCDESTROY: case WM_PAINT: case WM_KEYDOWN:
    case WM_KEYUP: case WM_CHAR: case WM_SYSKEYDOWN: case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_MOUSEWHEEL: case WM_MOUSELEAVE: case WM_NCLBUTTONDOWN:
    case WM_VSCROLL: case WM_HSCROLL: case WM_TIMER: case WM_SETFOCUS: case WM_KILLFOCUS: case WM_SIZE:
    case WM_CAPTURECHANGED: case WM_MOUSEHOVER: case WM_UNICHAR:
    case WM_IME_STARTCOMPOSITION: case WM_IME_COMPOSITION: case WM_IME_ENDCOMPOSITION:
      return true;
  }
  return msg >= WM_USER && msg < WM_APP;
}

inline LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Interesting(msg)) Log().push_back(Recorded{hwnd, msg, wParam, lParam});
  if (Handler h = TestHandler()) {
    bool handled = false;
    LRESULT r = h(hwnd, msg, wParam, lParam, handled);
    if (handled) return r;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

inline void RegisterTestClass(const char* name, UINT style = CS_DBLCLKS) {
  WNDCLASS wc;
  wc.style = style;
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = name;
  RegisterClass(wc);
}

inline std::vector<Recorded> Of(UINT msg, HWND hwnd = nullptr) {
  std::vector<Recorded> r;
  for (const Recorded& m : Log()) {
    if (m.msg == msg && (!hwnd || m.hwnd == hwnd)) r.push_back(m);
  }
  return r;
}

// Dispatches everything waiting, WM_PAINT included.
inline void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

// Pumps until `done` holds, waiting for input between rounds, for at most `ms`; then whether it holds.
inline bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  for (const DWORD start = GetTickCount(); GetTickCount() - start < ms; MsgWaitForInput(10)) {
    Pump();
    if (done()) return true;
  }
  return done();
}

}  // namespace qz::wmtest
