// Attaching the input of one thread to another's.
#pragma once

#include "platform/gui/WinUser.h"

namespace qz {

// All input runs on the one GUI thread, so its input is shared already: attaching or detaching it
// succeeds; any other thread has no input to attach.
BOOL AttachThreadInput(DWORD idAttach, DWORD idAttachTo, BOOL attach);

}  // namespace qz
