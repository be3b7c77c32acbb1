// A lost X connection on a real X server: the session ends, once, without touching the display, and then the
// process ends with 1.
#include "platform/gui/QtBridge.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysTime.h"
#include "tests/platform_gui/WmTestSupport.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "tests/platform_gui/XProbe.h"  // after gtest: Xlib defines None

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace qz {
namespace {

using namespace wmtest;

constexpr char kTitle[] = "display-loss-probe";

// The parent: this test program's child under an X server of its own. Its X connection killed by another client
// while its loop waits, it ends with 1, after its window answered the session's end once and a message of another
// thread sent during that answer was handled; also with the toolkit's log switched off. Ended by SIGTERM, its
// connection killed while that end runs (a log-out), the end finishes all the same and the loop ends.
TEST(DisplayLossE2E, TheSessionEndsOnceBeforeTheProcessEnds) {
  if (!std::getenv("QZ_DISPLAY_LOSS_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb")) GTEST_SKIP() << "Xvfb or xdotool missing";  // the text the e2e label skips by
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  struct Case {
    const char* environment;
    int exitCode;
    bool loopEnds;
  } cases[] = {{"QZ_DISPLAY_LOSS_CHILD=kill", 1, false},
               {"QZ_DISPLAY_LOSS_CHILD=kill QT_LOGGING_RULES='*=false'", 1, false},
               {"QZ_DISPLAY_LOSS_CHILD=signal", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    const std::string log = ::testing::TempDir() + "display_loss_e2e_" + std::to_string(getpid()) + ".log";
    const int rc = RunUnderXvfb(QZ_WITH_XVFB, std::string("export QT_QPA_PLATFORM=xcb ") + c.environment + "; '" + self +
                                                  "' --gtest_filter=DisplayLossE2E.Child > '" + log + "' 2>&1");
    const std::string text = FileText(log);
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == c.exitCode) << rc << "\n" << text;
    const std::string answered = "session end asked, other thread answered\n";
    const std::size_t first = text.find(answered);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(answered, first + 1), std::string::npos) << text;
    EXPECT_EQ(text.find("loop ended") != std::string::npos, c.loopEnds) << text;
    std::remove(log.c_str());
  }
}

Display* killer = nullptr;  // another client of the X server
::Window probe = 0;

// Kills our X connection and waits until it is seen broken.
void KillOurConnection() {
  XKillClient(killer, probe);
  XSync(killer, False);
  for (const DWORD start = GetTickCount(); !gui::XConnectionBroken() && GetTickCount() - start < 5000;) Sleep(5);
}

// The child: a shown window that answers the session's end after another thread's message reached it, meanwhile
// setting its caption over and over (a module form's close query does so) and hiding a second window (a box that
// closes). Its connection is killed while the loop waits ("kill"), or SIGTERM ends the session and the connection
// is killed when the window is asked ("signal").
TEST(DisplayLossE2E, Child) {
  const char* mode = std::getenv("QZ_DISPLAY_LOSS_CHILD");
  if (!mode) GTEST_SKIP() << "started by the test above";
  static const bool bySignal = std::string(mode) == "signal";
  InitGui();
  RegisterTestClass("DisplayLossWindow");
  TestHandler() = [](HWND h, UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
    if (msg == WM_APP) {
      handled = true;
      return 7;
    }
    const HWND box = FindWindow("DisplayLossWindow", "box");
    if (msg != WM_QUERYENDSESSION || h == box) return 0;
    handled = true;
    if (bySignal) KillOurConnection();
    ShowWindow(box, SW_HIDE);
    std::atomic<LRESULT> answer{0};
    std::thread other([&] { answer = SendMessage(h, WM_APP, 0, 0); });
    MSG m;
    for (const DWORD start = GetTickCount(); !answer && GetTickCount() - start < 5000;) {
      SetWindowText(h, "ShutDown..");
      PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
      MsgWaitForInput(10);
    }
    if (!answer) std::_Exit(2);  // the other thread still waits
    other.join();
    if (answer == 7) std::fputs("session end asked, other thread answered\n", stderr);
    return TRUE;
  };
  HWND window = CreateWindowEx(0, "DisplayLossWindow", kTitle, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(CreateWindowEx(0, "DisplayLossWindow", "box", WS_POPUP | WS_VISIBLE, 60, 0, 50, 50, nullptr, nullptr,
                           nullptr, nullptr),
            nullptr);
  killer = XOpenDisplay(nullptr);
  ASSERT_NE(killer, nullptr);
  MSG m;
  for (const DWORD start = GetTickCount(); !(probe = ProbeWindow(killer, kTitle)) && GetTickCount() - start < 5000;) {
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    MsgWaitForInput(10);
  }
  ASSERT_NE(probe, 0u);
  if (bySignal) kill(getpid(), SIGTERM);
  else KillOurConnection();
  while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
  std::fputs("loop ended\n", stderr);
}

}  // namespace
}  // namespace qz
