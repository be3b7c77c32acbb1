// What the toolkit leaves to its X connection: the desktop's bell, the news that another program destroyed one
// of our toolkit windows or that the window manager framed one anew, the frame as the server has it, and the
// connection's loss, seen on the connection itself.
// Without an X connection (off screen) none of it does anything.
#include "platform/gui/QtBridge.h"
#include "platform/gui/XDisplay.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

// The frame around the window: where its client area lies in its top ancestor, border included. A window manager
// sizes the frame and the client by two requests, and a read between them is no frame: the client has a size
// other than the one last reported (`reported`), or the frame's right or bottom side is negative or wider than its
// widest other side. Then, as when the server cannot be read, nothing is known.
std::optional<QMargins> AncestorFrame(xcb_connection_t* c, xcb_window_t id, QSize reported) {
  const std::optional<xcb_window_t> frame = TopAncestor(c, id);
  if (!frame) return std::nullopt;
  if (*frame == id) return QMargins();
  auto offset = Take(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, *frame, 0, 0), nullptr));
  auto outer = Take(xcb_get_geometry_reply(c, xcb_get_geometry(c, *frame), nullptr));
  auto inner = Take(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
  if (!offset || !outer || !inner || QSize(inner->width, inner->height) != reported) return std::nullopt;
  const int b = outer->border_width, left = offset->dst_x + b, top = offset->dst_y + b;
  const int right = outer->width + 2 * b - left - inner->width, bottom = outer->height + 2 * b - top - inner->height;
  const int widest = std::max(left, top);
  if (right < 0 || bottom < 0 || right > widest || bottom > widest) return std::nullopt;
  return QMargins(left, top, right, bottom);
}

// The server's DestroyNotify of a toolkit window a window still holds: another program destroyed it (a window
// lets go of its toolkit window before the toolkit destroys it). One sent by a client (the top bit set) is not
// believed. A ReparentNotify, or new frame extents, of a toolkit window: the window manager framed it anew. Each
// key read from the display is told, in the display's order, to the input method's ordering, and one a client
// sent to the keyboard's watch.
class ToolkitWindowFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t kind = event->response_type & 0x7f;  // a sent event's too
    if (kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE) {
      const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(event);
      KeyReadFromDisplay(kind == XCB_KEY_PRESS, k->detail, k->time, k->state);
      if (event->response_type & 0x80) KeySentByClient(kind == XCB_KEY_PRESS, k->detail, k->time);
    }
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

// The connection's socket becomes readable when the server closes its end, as with any news from the server.
// The toolkit reads it on a thread of its own and, finding it closed, ends the process from its event handling
// on the GUI thread; socket notifiers are handled there first, so the session ends before.
void WatchConnectionSocket(xcb_connection_t* connection) {
  auto* notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, qGuiApp);
  QObject::connect(notifier, &QSocketNotifier::activated, [notifier] {
    if (!XConnectionBroken()) return;
    notifier->setEnabled(false);
    DisplayLost();
  });
}

}  // namespace

}  // namespace qz::gui

namespace qz {

bool XServerTakesClients(const std::string& display) {
  // xcb writes the server's reason for turning a client away to stderr: the caller says it in its own words
  fflush(stderr);
  const int kept = dup(STDERR_FILENO);
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0) dup2(nowhere, STDERR_FILENO);
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  const bool taken = !xcb_connection_has_error(c);
  xcb_disconnect(c);
  if (kept >= 0) dup2(kept, STDERR_FILENO);
  for (const int fd : {kept, nowhere})
    if (fd >= 0) close(fd);
  return taken;
}

}  // namespace qz

namespace qz::gui {

bool XConnectionBroken() {
  xcb_connection_t* connection = XConnection();
  if (!connection) return false;
  if (xcb_connection_has_error(connection)) return true;
  char byte;
  const ssize_t n = recv(xcb_get_file_descriptor(connection), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

std::optional<QMargins> XDesktopFrame(const Window* root) {
  xcb_connection_t* connection = XConnection();
  if (!connection || !root->qt || !root->qt->handle()) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(root->qt->winId());
  if (std::optional<QMargins> published = PublishedFrame(connection, id)) return published;
  return AncestorFrame(connection, id, root->qt->geometry().size()).value_or(root->frame);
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
  WatchConnectionSocket(XConnection());
  WatchXlibConnection();
  WatchKeymap();
}

}  // namespace qz::gui
