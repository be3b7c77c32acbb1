/*
 * Supplies three GUI routines to the foundation's routine variables, so that code without
 * knowledge of windows can pump messages or report an error.
 */
#include "foundation/ui/MessagePumps.h"

#include "foundation/UFileUtils.h"
#include "foundation/Ustrutils.h"
#include "platform/controls/Forms.h"
#include "platform/gui/Messages.h"
#include "platform/gui/WinUser.h"

namespace qz {

// The loop ends only once the windows have validated their update regions, because removing
// WM_PAINT from the queue does not do that.
void PumpPaintMessages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessage(&msg);
}

bool DispatchPendingMessages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // PeekMessage has already removed the quit message; posting it again keeps its exit code for
      // the outer loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return true;
}

void ShowSystemErrorBox(const AnsiString& text) {
  Application->MessageBox(text, Application->Title(), MB_OK | MB_ICONERROR);
}

void InstallMessagePumps() {
  PumpPaintMessagesProc = &PumpPaintMessages;
  DispatchMessagesProc = &DispatchPendingMessages;
  SystemErrorMessageProc = &ShowSystemErrorBox;
}

void RemoveMessagePumps() {
  PumpPaintMessagesProc = nullptr;
  DispatchMessagesProc = nullptr;
  SystemErrorMessageProc = nullptr;
}

}  // namespace qz
