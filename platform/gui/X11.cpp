// What the toolkit leaves to its X connection: the desktop's bell. Without an X connection (off screen) it
// does nothing.
#include "platform/gui/QtBridge.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace qz::gui {

namespace {

xcb_connection_t* XConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

void RingXBell() {
  xcb_connection_t* connection = XConnection();
  if (!connection) return;
  xcb_bell(connection, 0);  // the server's base volume
  xcb_flush(connection);
}

}  // namespace qz::gui
