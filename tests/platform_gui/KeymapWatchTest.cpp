// Characters typed on a spare key code by an auto-type tool on a real X server, while the program is busy: the tool
// binds each character to the key code for the moment of its key only, and the program reads the keys after every
// binding was taken back.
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
#include <utility>
#include <vector>

namespace qz {
namespace {

using namespace wmtest;

constexpr char kTitle[] = "keymap-watch-probe";

TEST(KeymapWatchE2E, CharactersBoundForTheMomentOfTheirKeyArriveAfterTheBindingIsGone) {
  if (!std::getenv("QZ_KEYMAP_WATCH_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  ExpectChildPassesUnderXvfb(QZ_WITH_XVFB, "QZ_KEYMAP_WATCH_CHILD=1", "KeymapWatchE2E.Child");
}

// The child: a window that takes WM_UNICHAR; xdotool types "aЖ😀€b" into it (the three in the middle have no key
// on the US layout) and ends before the window reads a key. Every character arrives, in its order, each once.
TEST(KeymapWatchE2E, Child) {
  if (!std::getenv("QZ_KEYMAP_WATCH_CHILD")) GTEST_SKIP() << "started by the test above";
  InitGui();
  RegisterTestClass("KeymapWatchWindow");
  TestHandler() = [](HWND, UINT msg, WPARAM wParam, LPARAM, bool& handled) -> LRESULT {
    handled = msg == WM_UNICHAR && wParam == UNICODE_NOCHAR;
    return handled;
  };
  HWND window = CreateWindowEx(0, "KeymapWatchWindow", kTitle, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  SetFocus(window);
  const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  ASSERT_NE(display, nullptr);
  ::Window probe = 0;
  ASSERT_TRUE(PumpUntil([&] { return (probe = ProbeWindow(display.get(), kTitle)) != 0; }, 5000));
  const std::string focus = "xdotool windowfocus --sync " + std::to_string(probe);
  ASSERT_EQ(std::system(focus.c_str()), 0);
  Pump();
  Log().clear();
  ASSERT_EQ(std::system("setxkbmap us && xdotool type --delay 60 'a\xD0\x96\xF0\x9F\x98\x80\xE2\x82\xAC" "b'"), 0);
  using Got = std::pair<UINT, WPARAM>;
  const std::vector<Got> expected{{WM_CHAR, 'a'}, {WM_UNICHAR, 0x416}, {WM_UNICHAR, 0x1F600}, {WM_CHAR, 0x80},
                                  {WM_CHAR, 'b'}};
  std::vector<Got> got;
  PumpUntil([&] {
    got.clear();
    for (const Recorded& r : Log())
      if (r.msg == WM_CHAR || (r.msg == WM_UNICHAR && r.wParam != UNICODE_NOCHAR)) got.emplace_back(r.msg, r.wParam);
    return got.size() >= expected.size();
  }, 5000);
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(GetKeyState(VK_PACKET) < 0);
}

}  // namespace
}  // namespace qz
