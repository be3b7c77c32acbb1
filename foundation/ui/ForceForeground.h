// Bringing a window to the foreground from a thread that does not own the foreground.
#pragma once

#include "platform/gui/ThreadInput.h"

namespace qz {

// Attaches the foreground window's thread input to this thread, sets the window to the foreground,
// detaches again; SetForegroundWindow's result.
bool ForceForegroundWindow(HWND window);

}  // namespace qz
