// What the toolkit leaves to its X connection: the desktop's bell, and the news that another program
// destroyed one of our toolkit windows. Without an X connection (off screen) neither does anything.
#include "platform/gui/QtBridge.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>

namespace qz::gui {

namespace {

xcb_connection_t* XConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// The top-level window whose toolkit window is the X window `id`, or null.
Window* TopLevelOfXWindow(xcb_window_t id) {
  for (HWND h : S().topLevels) {
    Window* w = Find(h);
    if (w && w->qt && w->qt->handle() && w->qt->winId() == id) return w;
  }
  return nullptr;
}

// The server's DestroyNotify of a toolkit window a window still holds: another program destroyed it (a window
// lets go of its toolkit window before the toolkit destroys it). One sent by a client (the top bit set) is not
// believed.
class DestroyedWindowFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    if (static_cast<xcb_generic_event_t*>(message)->response_type != XCB_DESTROY_NOTIFY) return false;
    if (Window* w = TopLevelOfXWindow(static_cast<xcb_destroy_notify_event_t*>(message)->window)) ToolkitWindowGone(w);
    return false;
  }
};

}  // namespace

void RingXBell() {
  xcb_connection_t* connection = XConnection();
  if (!connection) return;
  xcb_bell(connection, 0);  // the server's base volume
  xcb_flush(connection);
}

void WatchToolkitWindows() {
  if (XConnection()) qGuiApp->installNativeEventFilter(new DestroyedWindowFilter);
}

}  // namespace qz::gui
