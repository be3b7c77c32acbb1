// The keyboard layout queries over a built-in German (QWERTZ) layout with its scan codes.
#pragma once

#include "platform/gui/WinTypes.h"

namespace qz {

using HKL = void*;

// The German layout (0x04070407) for every thread.
HKL GetKeyboardLayout(DWORD threadId);
// Low byte: the virtual key that types the Windows-1252 character; high byte: 1 Shift, 2 Ctrl, 4 Alt.
// -1 when no key types it.
short VkKeyScanEx(char ch, HKL layout);
// MAPVK_VK_TO_VSC: the scan code of a virtual key; MAPVK_VSC_TO_VK: the key of a scan code; 0 when none.
UINT MapVirtualKeyEx(UINT code, UINT mapType, HKL layout);

}  // namespace qz
