// Linked into the targets that measure text, which starts the GUI: without a display it runs off-screen.
#include "platform/gui/WinUser.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qz::InitGui();
  return 0;
}
