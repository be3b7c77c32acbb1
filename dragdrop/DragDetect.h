// Whether a press on a window starts a drag: the mouse is captured and the queue watched until the pointer
// leaves a small rectangle around the press, the button rests long enough, or the gesture is cancelled.
#pragma once

#include "platform/gui/WinUser.h"

namespace qz {

inline constexpr DWORD DragMoveDelay = 200;  // ms before a move outside the rectangle counts
inline constexpr DWORD DragHoldTime = 500;   // ms without input that start the drag
inline constexpr bool DragStartOnHold = true;

// The point is taken as a screen point when it lies in the window's screen rectangle, else as a client
// point when it lies in the client rectangle. True: a drag starts now. Button messages, Escape, a lost
// capture and a quit request (posted again) end detection with false; keys and moves seen are consumed.
bool DetectDragStart(HWND window, POINT point);

}  // namespace qz
