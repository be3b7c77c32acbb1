// The desktop's bell on a real X server: a beep that no handler takes is a bell the server rings.
#include "platform/gui/Beep.h"
#include "platform/gui/WinUser.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace qz {
namespace {

// The parent: this test program's child under an X server of its own.
TEST(BellE2E, ABeepWithoutHandlerRingsTheServersBell) {
  if (!std::getenv("QZ_BELL_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  ExpectChildPassesUnderXvfb(QZ_WITH_XVFB, "QZ_BELL_E2E_CHILD=1", "BellE2E.Child");
}

// The server's XKB bell events that reach `display`: waits up to `firstMs` for the first, then until 200 ms pass
// without another.
int BellsHeard(Display* display, int xkbEvent, int firstMs) {
  int bells = 0;
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  while (XPending(display) > 0 || poll(&connection, 1, bells ? 200 : firstMs) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == xkbEvent && reinterpret_cast<XkbAnyEvent*>(&event)->xkb_type == XkbBellNotify) ++bells;
  }
  return bells;
}

// The child: a client of its own listens for the server's bell events while the program beeps.
TEST(BellE2E, Child) {
  if (!std::getenv("QZ_BELL_E2E_CHILD")) GTEST_SKIP() << "started by ABeepWithoutHandlerRingsTheServersBell";
  Display* listener = XOpenDisplay(nullptr);
  ASSERT_NE(listener, nullptr);
  int opcode = 0, xkbEvent = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  ASSERT_TRUE(XkbQueryExtension(listener, &opcode, &xkbEvent, &error, &major, &minor));
  XkbSelectEvents(listener, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSync(listener, 0);
  InitGui();
  MessageBeepHandler = nullptr;
  EXPECT_EQ(BellsHeard(listener, xkbEvent, 200), 0);
  MessageBeep(0);
  EXPECT_EQ(BellsHeard(listener, xkbEvent, 2000), 1);
  XCloseDisplay(listener);
}

}  // namespace
}  // namespace qz
