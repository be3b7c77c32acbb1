// The toolkit's Xlib display: a broken connection met by an Xlib call ends the session before the process; its
// name, for other connections to the same display.
#include "platform/gui/QtBridge.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace qz::gui {

namespace {

// Xlib then ends the process with 1: the call that met the break cannot go on.
int ConnectionBroke(Display*) {
  if (OnGuiThread()) DisplayLost();
  return 0;
}

}  // namespace

void WatchXlibConnection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->display()) return;
  XSetIOErrorHandler(&ConnectionBroke);
}

std::string ToolkitDisplayName() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 && x11->display() ? DisplayString(x11->display()) : std::string();
}

}  // namespace qz::gui
