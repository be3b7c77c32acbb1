/*
 * Decides whether a button press becomes a drag by capturing the mouse and reading the queue
 * itself. DetectDragStart brings the press to screen coordinates, then takes messages from
 * NextMessage until one settles the matter. The button must already be down and the capture must
 * succeed, or the answer is false at once. Once watching has begun, the capture is given back on
 * every way out if the window still holds it.
 */
#include "dragdrop/DragDetect.h"

#include "platform/gui/Rectangles.h"
#include "platform/rtl/SysTime.h"

#include <thread>

namespace qz {

namespace {

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool PeekButton(MSG& msg) {
  return PeekMessage(&msg, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_NOREMOVE);
}

enum class Wait { Message, NoCapture, HoldTimeOut };

// The next message to look at: a waiting button message (left in the queue), else a key or mouse move
// taken from the queue.
Wait NextMessage(HWND window, MSG& msg) {
  // Starts anew with each call, so every key or move taken restarts the hold time.
  const DWORD start = GetTickCount();
  for (;;) {
    if (PeekButton(msg)) return Wait::Message;
    if (PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE) ||
        PeekMessage(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE))
      return Wait::Message;
    if (GetCapture() != window) return Wait::NoCapture;
    DWORD waited = GetTickCount() - start;
    if (waited >= DragHoldTime) return Wait::HoldTimeOut;
    // Other messages wake the wait too; they are left for the caller's loop.
    if (MsgWaitForInput(DragHoldTime - waited) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

bool DetectDragStart(HWND window, POINT point) {
  RECT windowRect{}, clientRect{};
  GetWindowRect(window, &windowRect);
  GetClientRect(window, &clientRect);
  if (!Inside(windowRect, point) && Inside(clientRect, point) && !ClientToScreen(window, &point)) return false;
  if (GetKeyState(VK_LBUTTON) >= 0 && GetKeyState(VK_RBUTTON) >= 0) return false;
  RECT dragRect{point.x, point.y, point.x, point.y};
  InflateRect(&dragRect, GetSystemMetrics(SM_CXDRAG), GetSystemMetrics(SM_CYDRAG));
  const DWORD start = GetTickCount();
  SetCapture(window);
  if (GetCapture() != window) return false;
  bool result = false;
  try {
    MSG msg;
    while (!result && !PeekButton(msg)) {
      Wait w = NextMessage(window, msg);
      if (w == Wait::HoldTimeOut) {
        result = DragStartOnHold;
        break;
      }
      if (w == Wait::NoCapture || GetCapture() != window) break;
      if (msg.message == WM_QUIT) {
        // PeekMessage returns WM_QUIT whatever range is asked for; taken here, it would be lost to
        // the caller's loop.
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (msg.message == WM_CANCELMODE || (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)) break;
      // The times are unsigned. A move stamped 5 ms before start gives 0xFFFFFFFB, which passes
      // the delay test, so the upper bound is needed to reject it.
      if (msg.message == WM_MOUSEMOVE)
        result = !Inside(dragRect, msg.pt) && msg.time - start >= DragMoveDelay && msg.time - start < 0x80000000u;
    }
  } catch (...) {
    if (GetCapture() == window) ReleaseCapture();
    throw;
  }
  if (GetCapture() == window) ReleaseCapture();
  return result;
}

}  // namespace qz
