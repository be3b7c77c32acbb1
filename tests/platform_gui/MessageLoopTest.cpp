// The message queue: posting from threads, re-entrant sending, timers in nested loops, quitting, hooks.
#include "platform/classes/Threads.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/SysTime.h"
#include "tests/platform_gui/WmTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace qz {
namespace {

using namespace wmtest;

// The runner may be a background job, which ignores the hang-up and the interrupt: this program runs as one
// started in the foreground, before the platform looks at what it inherited.
[[maybe_unused]] const bool foreground = [] {
  signal(SIGHUP, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  return true;
}();

class MessageLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    RegisterTestClass("LoopTestWindow");
    hwnd = CreateWindowEx(0, "LoopTestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    Log().clear();
    TestHandler() = nullptr;
  }
  void TearDown() override { DestroyWindow(hwnd); }
  HWND hwnd = nullptr;
};

TEST_F(MessageLoopTest, PostedFromAnotherThreadArriveInOrderAndQuitEndsTheLoop) {
  constexpr int kCount = 5000;
  std::thread poster([&] {
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE(PostMessage(hwnd, WM_USER, i, 0));
  });
  MSG m;
  int received = 0;
  while (received < kCount && GetMessage(&m, nullptr, 0, 0) > 0) {
    DispatchMessage(&m);
    if (m.message == WM_USER) ++received;
  }
  poster.join();
  auto got = Of(WM_USER);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(got[i].wParam, static_cast<WPARAM>(i));

  PostMessage(hwnd, WM_USER + 1, 0, 0);
  PostQuitMessage(7);
  ASSERT_GT(GetMessage(&m, nullptr, 0, 0), 0);  // posted messages come before the quit
  EXPECT_EQ(m.message, WM_USER + 1u);
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
}

TEST_F(MessageLoopTest, SendMessageInsideAHandlerReenters) {
  static int depth = 0, maxDepth = 0;
  TestHandler() = [](HWND h, UINT msg, WPARAM w, LPARAM, bool& handled) -> LRESULT {
    if (msg != WM_USER) return 0;
    handled = true;
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    LRESULT r = w == 0 ? 1 : w + SendMessage(h, WM_USER, w - 1, 0);
    --depth;
    return r;
  };
  EXPECT_EQ(SendMessage(hwnd, WM_USER, 4, 0), 4 + 3 + 2 + 1 + 1);
  EXPECT_EQ(maxDepth, 5);
  EXPECT_EQ(depth, 0);
}

TEST_F(MessageLoopTest, SendMessageFromAnotherThreadRunsOnTheGuiThread) {
  static DWORD handlerThread = 0;
  TestHandler() = [](HWND, UINT msg, WPARAM w, LPARAM, bool& handled) -> LRESULT {
    if (msg != WM_USER + 5) return 0;
    handled = true;
    handlerThread = CurrentThreadId();
    return static_cast<LRESULT>(w * 2);
  };
  std::atomic<LRESULT> result{0};
  std::thread sender([&] {
    result = SendMessage(hwnd, WM_USER + 5, 21, 0);
    PostMessage(hwnd, WM_USER + 6, 0, 0);
  });
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    DispatchMessage(&m);
    if (m.message == WM_USER + 6) break;
  }
  sender.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(handlerThread, GuiThreadId());
}

TEST_F(MessageLoopTest, TimerKeepsFiringInANestedLoop) {
  static int ticks = 0;
  static bool timedOut = false;
  TestHandler() = [](HWND h, UINT msg, WPARAM w, LPARAM, bool& handled) -> LRESULT {
    if (msg == WM_TIMER && w == 2) timedOut = true;
    if (msg == WM_TIMER && w == 1) ++ticks;
    if (msg != WM_USER) return 0;
    handled = true;
    // A modal loop, as a dialog runs it, inside the handling of a posted message.
    MSG m;
    while (ticks < 5 && !timedOut && GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
    return 0;
  };
  SetTimer(hwnd, 1, 20, nullptr);
  SetTimer(hwnd, 2, 20000, nullptr);  // the generous bound
  PostMessage(hwnd, WM_USER, 0, 0);
  MSG m;
  ASSERT_GT(GetMessage(&m, nullptr, 0, 0), 0);
  DispatchMessage(&m);
  EXPECT_FALSE(timedOut);
  EXPECT_GE(ticks, 5);
  EXPECT_TRUE(KillTimer(hwnd, 1));
  EXPECT_FALSE(KillTimer(hwnd, 1));
}

TEST_F(MessageLoopTest, ThreadTimerCallsItsProcedure) {
  static int calls = 0;
  UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
  ASSERT_NE(id, 0u);
  MSG m;
  while (calls < 3 && GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
  EXPECT_GE(calls, 3);
  EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(MessageLoopTest, PeekMessageFiltersAndKeepsWithNoRemove) {
  PostMessage(hwnd, WM_USER + 1, 1, 0);
  PostMessage(hwnd, WM_USER + 2, 2, 0);
  PostThreadMessage(GuiThreadId(), WM_USER + 3, 3, 0);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 2u);
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));  // thread messages only
  EXPECT_EQ(m.message, WM_USER + 3u);
  EXPECT_EQ(m.hwnd, nullptr);
  ASSERT_TRUE(PeekMessage(&m, hwnd, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  EXPECT_FALSE(PostThreadMessage(GuiThreadId() + 1, WM_USER, 0, 0));
}

TEST_F(MessageLoopTest, SynchronizedCallsRunInTheLoop) {
  std::atomic<bool> ran{false};
  std::thread worker([&] {
    TThread::Synchronize(nullptr, [&] { ran = true; });
    PostMessage(hwnd, WM_USER + 9, 0, 0);
  });
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_USER + 9) break;
  }
  worker.join();
  EXPECT_TRUE(ran);
}

TEST_F(MessageLoopTest, HooksSeeMessagesAndChain) {
  static HHOOK first = nullptr, second = nullptr;
  static std::vector<int> calls;
  first = SetWindowsHookEx(WH_GETMESSAGE, [](int code, WPARAM w, LPARAM l) -> LRESULT {
    calls.push_back(1);
    return CallNextHookEx(first, code, w, l);
  }, nullptr, GuiThreadId());
  second = SetWindowsHookEx(WH_GETMESSAGE, [](int code, WPARAM w, LPARAM l) -> LRESULT {
    auto* m = reinterpret_cast<MSG*>(l);
    if (m->message == WM_USER) m->wParam = 99;  // a hook may change the message
    calls.push_back(2);
    return CallNextHookEx(second, code, w, l);
  }, nullptr, 0);
  ASSERT_NE(first, nullptr);
  PostMessage(hwnd, WM_USER, 1, 0);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, hwnd, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 99u);
  EXPECT_EQ(calls, (std::vector<int>{2, 1}));
  EXPECT_TRUE(UnhookWindowsHookEx(first));
  EXPECT_FALSE(UnhookWindowsHookEx(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HOOK_HANDLE);
  EXPECT_TRUE(UnhookWindowsHookEx(second));
}

TEST_F(MessageLoopTest, QueryEndSessionReachesEveryTopLevelWindow) {
  static int queried = 0, ended = 0;
  TestHandler() = [](HWND, UINT msg, WPARAM w, LPARAM, bool&) -> LRESULT {
    if (msg == WM_QUERYENDSESSION) ++queried;
    if (msg == WM_ENDSESSION && w) ++ended;
    return 0;
  };
  HWND second = CreateWindowEx(WS_EX_TOOLWINDOW, "LoopTestWindow", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               nullptr, nullptr);
  EXPECT_TRUE(EndSession(true));
  EXPECT_EQ(queried, 2);
  EXPECT_EQ(ended, 2);
  DestroyWindow(second);
}

// SIGTERM, SIGHUP and SIGINT end the session from the loop: the shown windows are asked first, then the hidden
// ones (here above them), and the loop ends once all agreed; a refusal keeps it running.
TEST_F(MessageLoopTest, SigtermEndsTheSessionAndTheLoopOnceEveryWindowAgrees) {
  static std::vector<HWND> asked;
  static bool refuse = false;
  TestHandler() = [](HWND h, UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
    if (msg != WM_QUERYENDSESSION) return 0;
    asked.push_back(h);
    handled = true;
    return !refuse;
  };
  HWND shown = CreateWindowEx(0, "LoopTestWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    for (bool refused : {false, true}) {
      SCOPED_TRACE(testing::Message() << strsignal(signal) << (refused ? ", refused" : ", agreed"));
      refuse = refused;
      asked.clear();
      kill(getpid(), signal);
      MSG m;
      bool quit = false;
      const DWORD start = GetTickCount();
      for (;;) {
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
          if (m.message == WM_QUIT) quit = true;
          else DispatchMessage(&m);
        }
        if (!asked.empty() || GetTickCount() - start > 5000) break;
        MsgWaitForInput(10);
      }
      const std::vector<HWND> expected = refused ? std::vector<HWND>{shown} : std::vector<HWND>{shown, hwnd};
      EXPECT_EQ(asked, expected);
      EXPECT_EQ(quit, !refused);
    }
  }
  DestroyWindow(shown);
}

// Two ending signals back to back (a log-out, Ctrl+C pressed twice): the second comes while the first one's end
// lets the loop run (as a close query does until its commands went out) and is served by that end: the window is
// asked once and the loop ends once.
TEST_F(MessageLoopTest, AnEndingSignalDuringTheSessionsEndIsServedByIt) {
  static HWND asker = nullptr;
  static int asked = 0;
  asker = hwnd;
  asked = 0;
  TestHandler() = [](HWND h, UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
    if (msg != WM_QUERYENDSESSION || h != asker) return 0;
    handled = true;
    if (++asked == 1) {
      kill(getpid(), SIGTERM);
      MSG m;
      for (int i = 0; i < 3; ++i) PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
    }
    return TRUE;
  };
  kill(getpid(), SIGHUP);
  MSG m;
  int quits = 0;
  while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
  ++quits;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) quits += m.message == WM_QUIT;
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(quits, 1);
}

// An ending signal that comes once the program was told to quit, and after its loop took the quit (while it frees
// its windows, which may still look at the queue), is served by the program's own end: no window is asked. A loop
// that waits for input again serves it.
TEST_F(MessageLoopTest, AnEndingSignalWhileTheProgramEndsIsServedByThatEnd) {
  static int asked = 0;
  asked = 0;
  TestHandler() = [](HWND, UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
    if (msg != WM_QUERYENDSESSION) return 0;
    handled = true;
    ++asked;
    return TRUE;
  };
  MSG m;
  PostQuitMessage(0);
  kill(getpid(), SIGTERM);
  for (int i = 0; i < 3; ++i) PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), FALSE);
  kill(getpid(), SIGHUP);
  PostMessage(hwnd, WM_USER, 0, 0);
  for (int i = 0; i < 3; ++i) PeekMessage(&m, hwnd, 0, 0, PM_REMOVE);
  EXPECT_EQ(asked, 0);
  while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
  EXPECT_GE(asked, 1);
}

}  // namespace
}  // namespace qz
