/*
 * Grants input attachment only when both ids name the GUI thread.
 */
#include "platform/gui/ThreadInput.h"

namespace qz {

BOOL AttachThreadInput(DWORD idAttach, DWORD idAttachTo, BOOL) {
  return idAttach == GuiThreadId() && idAttachTo == GuiThreadId() ? TRUE : FALSE;
}

}  // namespace qz
