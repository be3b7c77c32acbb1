// A window manager without published frame extents, played by another client of a real X server: a frame read
// while it has sized the client but not yet its frame changes nothing the window keeps.
#include "platform/gui/WinUser.h"
#include "tests/platform_gui/WmTestSupport.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <X11/Xlib.h>
#include "tests/platform_gui/XProbe.h"  // after gtest: Xlib defines None

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace qz {
namespace {

using namespace wmtest;

constexpr char kTitle[] = "desktop-frame-probe";

TEST(DesktopFrameE2E, AFrameReadBetweenTheWindowManagersTwoSizingsIsNoNews) {
  if (!std::getenv("QZ_DESKTOP_FRAME_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  ExpectChildPassesUnderXvfb(QZ_WITH_XVFB, "QZ_DESKTOP_FRAME_CHILD=1", "DesktopFrameE2E.Child");
}

SIZE SizeOf(Display* display, ::Window w) {
  ::Window root;
  int x, y;
  unsigned width = 0, height = 0, border, depth;
  XGetGeometry(display, w, &root, &x, &y, &width, &height, &border, &depth);
  return SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
}

// ICCCM's notice of a frame's move to its client: the client's place on the screen and its size.
void SendMoveNotice(Display* display, ::Window client, int x, int y, SIZE size) {
  XEvent e{};
  e.xconfigure.type = ConfigureNotify;
  e.xconfigure.event = e.xconfigure.window = client;
  e.xconfigure.x = x;
  e.xconfigure.y = y;
  e.xconfigure.width = size.cx;
  e.xconfigure.height = size.cy;
  XSendEvent(display, client, False, StructureNotifyMask, &e);
}

// The window manager's part: a client's request to be sized sizes the client and its frame at once (the server
// grabbed); its place in the frame stays.
void ServeRequests(Display* wm, ::Window frame) {
  while (XPending(wm) > 0) {
    XEvent e;
    XNextEvent(wm, &e);
    if (e.type != ConfigureRequest || !(e.xconfigurerequest.value_mask & (CWWidth | CWHeight))) continue;
    XGrabServer(wm);
    XResizeWindow(wm, frame, e.xconfigurerequest.width + 4, e.xconfigurerequest.height + 23);
    XResizeWindow(wm, e.xconfigurerequest.window, e.xconfigurerequest.width, e.xconfigurerequest.height);
    XUngrabServer(wm);
    XSync(wm, False);
  }
}

// The child: the window framed by a frame 2 wide at the sides and the bottom and 21 at the top; then the frame
// moved (with the move's notice to the client, which the window reads late) and the client sized 200 x 100
// larger before the frame follows: the window ends at the new size in the same frame, and asks for no other.
TEST(DesktopFrameE2E, Child) {
  if (!std::getenv("QZ_DESKTOP_FRAME_CHILD")) GTEST_SKIP() << "started by the test above";
  InitGui();
  RegisterTestClass("DesktopFrameWindow");
  HWND window = CreateWindowEx(0, "DesktopFrameWindow", kTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  Display* wm = display.get();
  ASSERT_NE(wm, nullptr);
  ::Window client = 0;
  ASSERT_TRUE(PumpUntil([&] { return (client = ProbeWindow(wm, kTitle)) != 0; }, 5000));
  const auto outer = [window] {
    RECT r;
    GetWindowRect(window, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  };
  const auto framedAt = [&](SIZE size) {
    return [&outer, size] { return outer().cx == size.cx + 4 && outer().cy == size.cy + 23; };
  };
  // Framed, the window keeps its size: its client gives way, asking the window manager.
  SIZE was = SizeOf(wm, client);
  const ::Window frame = XCreateSimpleWindow(wm, DefaultRootWindow(wm), 50, 50, was.cx + 4, was.cy + 23, 0, 0, 0);
  XSelectInput(wm, frame, SubstructureRedirectMask);
  XReparentWindow(wm, client, frame, 2, 21);
  XMapWindow(wm, frame);
  XSync(wm, False);
  const auto settled = [&] {
    ServeRequests(wm, frame);
    return framedAt(was = SizeOf(wm, client))();
  };
  ASSERT_TRUE(PumpUntil(settled, 5000)) << outer().cx << " x " << outer().cy;
  PumpUntil([&] { return !settled(); }, 300);
  ASSERT_TRUE(settled());

  const SIZE larger{was.cx + 200, was.cy + 100};
  XMoveWindow(wm, frame, 60, 70);
  SendMoveNotice(wm, client, 62, 91, was);
  XResizeWindow(wm, client, larger.cx, larger.cy);
  XSync(wm, False);
  EXPECT_TRUE(PumpUntil([&] { return ServeRequests(wm, frame), framedAt(larger)(); }, 3000))
      << outer().cx << " x " << outer().cy;
  XResizeWindow(wm, frame, larger.cx + 4, larger.cy + 23);
  SendMoveNotice(wm, client, 62, 91, larger);
  XSync(wm, False);
  PumpUntil([&] { return ServeRequests(wm, frame), false; }, 500);
  EXPECT_TRUE(framedAt(larger)()) << outer().cx << " x " << outer().cy;
  const SIZE now = SizeOf(wm, client);
  EXPECT_EQ(now.cx, larger.cx);
  EXPECT_EQ(now.cy, larger.cy);
}

}  // namespace
}  // namespace qz
