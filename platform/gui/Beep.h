// The sound of MessageBeep: no sound device is assumed, so a beep is heard only through the handler (tests,
// other front ends).
#pragma once

#include "platform/os/WinTypes.h"

#include <functional>

namespace qz {

extern std::function<void(UINT type)> MessageBeepHandler;

}  // namespace qz
