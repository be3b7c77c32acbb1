/*
 * Joins the foreground thread's input for the length of one SetForegroundWindow call, because
 * Windows otherwise tends to refuse a thread without the foreground.
 */
#include "foundation/ui/ForceForeground.h"

namespace qz {

bool ForceForegroundWindow(HWND window) {
  const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  const DWORD ownThread = GuiThreadId();
  const bool attached = foregroundThread != 0 && AttachThreadInput(foregroundThread, ownThread, TRUE);
  const bool result = SetForegroundWindow(window) != FALSE;
  if (attached) AttachThreadInput(foregroundThread, ownThread, FALSE);
  return result;
}

}  // namespace qz
