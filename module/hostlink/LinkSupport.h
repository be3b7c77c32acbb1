// Stand-ins the host link needs from layers that do not offer them yet: the timed message pump and the
// plain message box. Both are replaced once the foundation and the controls provide them.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

// Processes the calling thread's window messages and synchronised calls until ms milliseconds have passed
// since the call. A quit message ends the pump early and stays queued for the message loop.
void PumpLinkMessages(DWORD ms);

using TPlainMessageProc = void (*)(const AnsiString& text);
// Shows a plain message (Windows-1252 text) to the user; until the controls exist, it goes to stderr.
void ShowPlainMessage(const AnsiString& text);
// Replaces the way plain messages are shown (nullptr restores the default); returns the former one.
TPlainMessageProc SetPlainMessageProc(TPlainMessageProc proc);

}  // namespace qz
