// The sound of MessageBeep: a handler set (tests, other front ends) takes every beep; without one the beep
// rings the desktop's bell (a bell request on the toolkit's X connection), which DesktopBell stands for.
#pragma once

#include "platform/os/WinTypes.h"

#include <functional>

namespace qz {

extern std::function<void(UINT type)> MessageBeepHandler;
// The desktop's bell; a seam that tests replace to hear it without a sound device.
extern void (*DesktopBell)();

}  // namespace qz
