// What the toolkit leaves to its X connection: the desktop's bell, the news that another program destroyed one
// of our toolkit windows or that the window manager framed one anew, the frame as the server has it, and the
// connection's loss.
// Without an X connection (off screen) none of it does anything.
#include "platform/gui/QtBridge.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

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

xcb_atom_t FrameExtentsAtom(xcb_connection_t* connection) {
  static xcb_atom_t atom = [connection] {
    static const char name[] = "_NET_FRAME_EXTENTS";
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return a;
  }();
  return atom;
}

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&free)>;

template <typename Reply>
ReplyPtr<Reply> Take(Reply* reply) {
  return ReplyPtr<Reply>(reply, &free);
}

// The frame extents the window manager published on the window (left, right, top, bottom), when it did.
std::optional<QMargins> PublishedFrame(xcb_connection_t* c, xcb_window_t id) {
  auto reply = Take(xcb_get_property_reply(
      c, xcb_get_property(c, 0, id, FrameExtentsAtom(c), XCB_ATOM_CARDINAL, 0, 4), nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) return std::nullopt;
  const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
}

// The window's ancestor just below the root (the window manager's frame); the window itself when it has none.
std::optional<xcb_window_t> TopAncestor(xcb_connection_t* c, xcb_window_t id) {
  for (xcb_window_t w = id;;) {
    auto tree = Take(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!tree) return std::nullopt;
    if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) return w;
    w = tree->parent;
  }
}

// The frame around the window: where its client area lies in its top ancestor, border included.
std::optional<QMargins> AncestorFrame(xcb_connection_t* c, xcb_window_t id) {
  const std::optional<xcb_window_t> frame = TopAncestor(c, id);
  if (!frame) return std::nullopt;
  if (*frame == id) return QMargins();
  auto offset = Take(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, *frame, 0, 0), nullptr));
  auto outer = Take(xcb_get_geometry_reply(c, xcb_get_geometry(c, *frame), nullptr));
  auto inner = Take(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
  if (!offset || !outer || !inner) return std::nullopt;
  const int b = outer->border_width, left = offset->dst_x + b, top = offset->dst_y + b;
  return QMargins(left, top, outer->width + 2 * b - left - inner->width, outer->height + 2 * b - top - inner->height);
}

// The server's DestroyNotify of a toolkit window a window still holds: another program destroyed it (a window
// lets go of its toolkit window before the toolkit destroys it). One sent by a client (the top bit set) is not
// believed. A ReparentNotify, or new frame extents, of a toolkit window: the window manager framed it anew.
class ToolkitWindowFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<xcb_generic_event_t*>(message);
    switch (event->response_type) {
      case XCB_DESTROY_NOTIFY:
        if (Window* w = TopLevelOfXWindow(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window))
          ToolkitWindowGone(w);
        break;
      case XCB_REPARENT_NOTIFY:
        Reframed(reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window);
        break;
      case XCB_PROPERTY_NOTIFY: {
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (p->atom == FrameExtentsAtom(XConnection())) Reframed(p->window);
        break;
      }
    }
    return false;
  }

 private:
  static void Reframed(xcb_window_t id) {
    if (Window* w = TopLevelOfXWindow(id)) ToolkitGeometryChanged(w);
  }
};

QtMessageHandler toolkitMessages = nullptr;

// The toolkit reports a broken X connection on the GUI thread, then ends the process: the session ends first.
void WatchConnection(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (toolkitMessages) toolkitMessages(type, context, text);
  if (!OnGuiThread()) return;
  xcb_connection_t* connection = XConnection();
  if (connection && xcb_connection_has_error(connection)) DisplayLost();
}

}  // namespace

std::optional<QMargins> XDesktopFrame(const Window* root) {
  xcb_connection_t* connection = XConnection();
  if (!connection || !root->qt || !root->qt->handle()) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(root->qt->winId());
  if (std::optional<QMargins> published = PublishedFrame(connection, id)) return published;
  return AncestorFrame(connection, id);
}

void RingXBell() {
  xcb_connection_t* connection = XConnection();
  if (!connection) return;
  xcb_bell(connection, 0);  // the server's base volume
  xcb_flush(connection);
}

void WatchToolkitWindows() {
  if (!XConnection()) return;
  qGuiApp->installNativeEventFilter(new ToolkitWindowFilter);
  toolkitMessages = qInstallMessageHandler(&WatchConnection);
  WatchXlibConnection();
}

}  // namespace qz::gui
