// The GUI side of the foundation's waits and messages: the paint pump of StartProgram, the message pump of
// PumpMessagesFor and the message box of a system error, installed into their routine variables.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

// Dispatches the calling thread's pending paint messages, and nothing else.
void PumpPaintMessages();
// Fetches, translates and dispatches the calling thread's pending messages; a quit message is posted again
// for the message loop and ends the pass with false.
bool DispatchPendingMessages();
// The application's message box with the text, as an error.
void ShowSystemErrorBox(const AnsiString& text);

// Sets (and clears) PumpPaintMessagesProc, DispatchMessagesProc and SystemErrorMessageProc.
void InstallMessagePumps();
void RemoveMessagePumps();

}  // namespace qz
