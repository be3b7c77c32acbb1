// The toolkit's Xlib display: a broken connection met by an Xlib call ends the session before the process.
#include "platform/gui/QtBridge.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

#include <cstdlib>

namespace qz::gui {

namespace {

int ConnectionBroke(Display*) {
  if (OnGuiThread()) DisplayLost();
  return 0;
}

// Called once ConnectionBroke returned: within the session's end the Xlib call fails and the end goes on.
void EndAfterBreak(Display*, void*) {
  if (!EndingForLostDisplay()) std::exit(1);
}

}  // namespace

void WatchXlibConnection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return;
  XSetIOErrorHandler(&ConnectionBroke);
  XSetIOErrorExitHandler(display, &EndAfterBreak, nullptr);
}

}  // namespace qz::gui
