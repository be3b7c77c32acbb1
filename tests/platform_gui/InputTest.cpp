// Keyboard and mouse input through the injection path: routing, codes, capture, focus, scroll bars.
#include "platform/gui/WinUser.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/SysTime.h"
#include "tests/platform_gui/WmTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace qz {
namespace {

using namespace wmtest;

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    RegisterTestClass("InputTestWindow");
    TestHandler() = nullptr;
    top = CreateWindowEx(0, "InputTestWindow", "", WS_POPUP | WS_VISIBLE, 200, 100, 300, 200, nullptr, nullptr,
                         nullptr, nullptr);
    left = CreateWindowEx(0, "InputTestWindow", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, top, nullptr, nullptr,
                          nullptr);
    right = CreateWindowEx(WS_EX_CLIENTEDGE, "InputTestWindow", "", WS_CHILD | WS_VISIBLE, 150, 10, 100, 100, top,
                           nullptr, nullptr, nullptr);
    Pump();
    Log().clear();
  }
  void TearDown() override { DestroyWindow(top); }
  HWND top = nullptr, left = nullptr, right = nullptr;
};

TEST_F(InputTest, KeysReachTheFocusWindowWithWindowsCodes) {
  SetFocus(right);
  EXPECT_EQ(GetFocus(), right);
  EXPECT_EQ(GetActiveWindow(), top);
  SimulateKey(nullptr, VK_F3, true);
  SimulateKey(nullptr, VK_F3, false);
  SimulateKey(nullptr, VK_ESCAPE, true);
  Pump();
  auto downs = Of(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].hwnd, right);
  EXPECT_EQ(downs[0].wParam, 114u);
  EXPECT_EQ((downs[0].lParam >> 16) & 0xFF, 0x3D);  // the scan code of F3
  EXPECT_EQ(downs[1].wParam, 27u);
  auto ups = Of(WM_KEYUP);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_TRUE(ups[0].lParam & KF_UP_BIT);
  EXPECT_TRUE(ups[0].lParam & KF_REPEAT_BIT);
  EXPECT_TRUE(GetKeyState(VK_ESCAPE) < 0);
  // Extended keys: the cursor block is extended, the same key on the keypad is not.
  Log().clear();
  SimulateKey(nullptr, VK_LEFT, true);
  SimulateKey(nullptr, VK_NUMPAD4, true);
  SimulateKey(nullptr, VK_RETURN, true);
  Pump();
  downs = Of(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 3u);
  EXPECT_TRUE(downs[0].lParam & KF_EXTENDED_BIT);
  EXPECT_EQ((downs[0].lParam >> 16) & 0xFF, 0x4B);
  EXPECT_FALSE(downs[1].lParam & KF_EXTENDED_BIT);
  EXPECT_EQ((downs[1].lParam >> 16) & 0xFF, 0x4B);
  EXPECT_FALSE(downs[2].lParam & KF_EXTENDED_BIT);
}

TEST_F(InputTest, AKeyReleasedForAWindowThatIsDestroyedFirstIsUpAfterwards) {
  SetFocus(right);
  SimulateKey(nullptr, VK_CONTROL, true);
  Pump();
  ASSERT_TRUE(GetKeyState(VK_CONTROL) < 0);
  SimulateKey(nullptr, VK_CONTROL, false);  // queued for the focus window
  DestroyWindow(right);
  right = nullptr;
  Pump();
  EXPECT_FALSE(GetKeyState(VK_CONTROL) < 0);
  EXPECT_FALSE(GetKeyState(VK_LCONTROL) < 0);
}

TEST_F(InputTest, TranslateMessageMakesCharacters) {
  SimulateKey(left, 'A', true);
  SimulateKey(left, 'A', false);
  SimulateKey(left, VK_SHIFT, true);
  SimulateKey(left, 'B', true);
  SimulateKey(left, VK_SHIFT, false);
  SimulateKey(left, 'C', true, "\xE4");  // the text the keyboard layout typed (Windows-1252)
  SimulateKey(left, VK_DELETE, true);
  Pump();
  auto chars = Of(WM_CHAR, left);
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>('a'));
  EXPECT_EQ(chars[1].wParam, static_cast<WPARAM>('B'));
  EXPECT_EQ(chars[2].wParam, 0xE4u);
  // The character comes straight after its key down, before the key up already queued.
  std::vector<UINT> order;
  for (auto& m : Log()) {
    if (m.msg == WM_KEYDOWN || m.msg == WM_KEYUP || m.msg == WM_CHAR) order.push_back(m.msg);
  }
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(order[1], static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(order[2], static_cast<UINT>(WM_KEYUP));
}

// A message posted while input waits is taken before that input, as a grid posts the character that opens its
// editor while the next keys are queued: seeded bursts of keys queued before the loop runs, each character
// posting a message, which must come before the key's release, with the key still down.
TEST_F(InputTest, AMessagePostedWhileInputWaitsIsTakenBeforeThatInput) {
  static std::vector<bool> downWhenTaken;
  TestHandler() = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, bool&) -> LRESULT {
    if (msg == WM_CHAR) {
      MSG next;  // a look at the queued keys takes none and keeps their order
      EXPECT_TRUE(PeekMessage(&next, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
      EXPECT_EQ(next.message, static_cast<UINT>(WM_KEYUP));
      PostMessage(hwnd, WM_USER, wParam, 0);
    }
    if (msg == WM_USER) downWhenTaken.push_back(GetKeyState(static_cast<int>(wParam)) < 0);
    return 0;
  };
  std::mt19937 random(97);
  for (int burst = 0; burst < 40; ++burst) {
    Log().clear();
    downWhenTaken.clear();
    std::vector<std::pair<UINT, WPARAM>> expected;
    for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
      const char c = static_cast<char>('0' + random() % 10);
      SimulateKey(left, static_cast<Byte>(c), true, AnsiString(1, c));
      SimulateKey(left, static_cast<Byte>(c), false);
      for (UINT m : {UINT{WM_KEYDOWN}, UINT{WM_CHAR}, UINT{WM_USER}, UINT{WM_KEYUP}}) expected.emplace_back(m, c);
    }
    Pump();
    std::vector<std::pair<UINT, WPARAM>> order;
    for (const Recorded& m : Log())
      if (m.hwnd == left && m.msg != WM_SETFOCUS && m.msg != WM_KILLFOCUS) order.emplace_back(m.msg, m.wParam);
    EXPECT_EQ(order, expected) << "burst " << burst;
    EXPECT_EQ(downWhenTaken, std::vector<bool>(expected.size() / 4, true)) << "burst " << burst;
  }
  TestHandler() = nullptr;
}

// Ctrl+Enter types a line feed and Ctrl+M a CR, also where the toolkit reports a CR for both keys.
TEST_F(InputTest, CtrlEnterTypesALineFeedAndCtrlMACarriageReturn) {
  const struct Case {
    UINT vk;
    AnsiString text;
    WPARAM typed;
  } cases[] = {{VK_RETURN, "", '\n'}, {VK_RETURN, "\r", '\n'}, {'M', "", '\r'}, {'M', "\r", '\r'}};
  SimulateKey(left, VK_CONTROL, true);
  for (const Case& c : cases) {
    SimulateKey(left, c.vk, true, c.text);
    SimulateKey(left, c.vk, false);
  }
  SimulateKey(left, VK_CONTROL, false);
  Pump();
  const auto chars = Of(WM_CHAR, left);
  ASSERT_EQ(chars.size(), std::size(cases));
  for (std::size_t i = 0; i < chars.size(); ++i) EXPECT_EQ(chars[i].wParam, cases[i].typed) << i;
}

TEST_F(InputTest, MouseGoesToTheChildUnderThePointInClientCoordinates) {
  SimulateMouse(top, POINT{20, 30}, MouseAction::Move);
  SimulateMouse(top, POINT{160, 20}, MouseAction::Down);
  SimulateMouse(top, POINT{160, 20}, MouseAction::Up);
  SimulateMouse(top, POINT{5, 5}, MouseAction::Down, MouseButton::Right);
  Pump();
  auto moves = Of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].hwnd, left);
  EXPECT_EQ(moves[0].lParam, MAKELPARAM(10, 20));
  auto downs = Of(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].hwnd, right);
  EXPECT_EQ(downs[0].lParam, MAKELPARAM(8, 8));  // 2 pixels of client edge
  EXPECT_EQ(downs[0].wParam, MK_LBUTTON);
  EXPECT_EQ(Of(WM_LBUTTONUP, right).size(), 1u);
  EXPECT_EQ(Of(WM_RBUTTONDOWN, top).size(), 1u);
}

TEST_F(InputTest, CaptureRoutesTheMouseToTheCaptureWindow) {
  SetCapture(left);
  EXPECT_EQ(GetCapture(), left);
  SimulateMouse(top, POINT{200, 50}, MouseAction::Move);        // over the right window
  SimulateMouse(top, POINT{-50, -20}, MouseAction::Down);     // outside the top-level window
  Pump();
  auto moves = Of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].hwnd, left);
  EXPECT_EQ(moves[0].lParam, MAKELPARAM(190, 40));
  auto downs = Of(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), -60);
  EXPECT_EQ(GET_Y_LPARAM(downs[0].lParam), -30);
  ReleaseCapture();
  EXPECT_EQ(Of(WM_CAPTURECHANGED, left).size(), 1u);
  SimulateMouse(top, POINT{200, 50}, MouseAction::Move);
  Pump();
  EXPECT_EQ(Of(WM_MOUSEMOVE).back().hwnd, right);
}

// The drag rectangle is SM_CXDRAG x SM_CYDRAG around the press; a release first leaves the release queued.
TEST_F(InputTest, DragDetectWaitsForThePointerToLeaveTheDragRectangle) {
  const int cx = GetSystemMetrics(SM_CXDRAG);
  POINT at{50, 50};
  ClientToScreen(left, &at);
  const struct {
    std::vector<POINT> moves;  // client points of `left`
    bool release;
    BOOL dragged;
  } cases[] = {
      {{{50 + cx / 2 - 1, 50}, {50 + cx, 50}}, false, TRUE},
      {{{50 - cx, 50}}, false, TRUE},
      {{{51, 51}}, true, FALSE},
  };
  for (const auto& c : cases) {
    for (POINT p : c.moves) SimulateMouse(left, p, MouseAction::Move);
    if (c.release) SimulateMouse(left, POINT{51, 51}, MouseAction::Up);
    Log().clear();
    EXPECT_EQ(DragDetect(left, at), c.dragged) << c.moves.size();
    EXPECT_EQ(GetCapture(), nullptr);
    Pump();
    EXPECT_EQ(Of(WM_LBUTTONUP).size(), c.release ? 1u : 0u) << "the release stays for the window";
  }
}

TEST_F(InputTest, DoubleClicksNeedTheClassStyle) {
  WNDCLASS wc;
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "NoDoubleClicks";
  RegisterClass(wc);
  HWND plain = CreateWindowEx(0, "NoDoubleClicks", "", WS_CHILD | WS_VISIBLE, 0, 150, 50, 40, top, nullptr,
                              nullptr, nullptr);
  for (HWND h : {left, plain}) {
    for (int i = 0; i < 2; ++i) {
      SimulateMouse(h, POINT{3, 3}, MouseAction::Down);
      SimulateMouse(h, POINT{3, 3}, MouseAction::Up);
    }
  }
  Pump();
  EXPECT_EQ(Of(WM_LBUTTONDOWN, left).size(), 1u);
  EXPECT_EQ(Of(WM_LBUTTONDBLCLK, left).size(), 1u);
  EXPECT_EQ(Of(WM_LBUTTONDOWN, plain).size(), 2u);
  EXPECT_TRUE(Of(WM_LBUTTONDBLCLK, plain).empty());
}

TEST_F(InputTest, WheelGoesToTheFocusWindowAndLeaveIsReported) {
  SetFocus(left);
  SimulateMouse(top, POINT{200, 50}, MouseAction::Wheel, MouseButton::None, -120);
  SimulateMouse(top, POINT{20, 20}, MouseAction::Move);
  Pump();
  auto wheels = Of(WM_MOUSEWHEEL);
  ASSERT_EQ(wheels.size(), 2u);  // the default procedure hands it on to the parent
  EXPECT_EQ(wheels[0].hwnd, left);
  EXPECT_EQ(wheels[1].hwnd, top);
  EXPECT_EQ(static_cast<short>(HIWORD(wheels[0].wParam)), -120);
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = left;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  SimulateMouse(top, POINT{25, 25}, MouseAction::Move);
  Pump();
  EXPECT_TRUE(Of(WM_MOUSELEAVE).empty());
  SimulateMouse(top, POINT{200, 50}, MouseAction::Move);
  Pump();
  ASSERT_EQ(Of(WM_MOUSELEAVE).size(), 1u);
  EXPECT_EQ(Of(WM_MOUSELEAVE)[0].hwnd, left);
}

// Pumps for about ms milliseconds, so that timers come due.
void PumpFor(int ms) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  while (GetTickCount() < end) {
    Pump();
    Sleep(5);
  }
}

TEST_F(InputTest, HoverIsReportedOnceWhenThePointerRests) {
  SimulateMouse(left, POINT{30, 40}, MouseAction::Move);
  Pump();
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_HOVER;
  tme.hwndTrack = left;
  tme.dwHoverTime = 30;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  TRACKMOUSEEVENT query;
  query.dwFlags = TME_QUERY;
  ASSERT_TRUE(TrackMouseEvent(&query));
  EXPECT_EQ(query.dwFlags, static_cast<DWORD>(TME_HOVER));
  PumpFor(150);
  auto hovers = Of(WM_MOUSEHOVER);
  ASSERT_EQ(hovers.size(), 1u);  // once, then tracking ends
  EXPECT_EQ(hovers[0].hwnd, left);
  EXPECT_EQ(hovers[0].lParam, MAKELPARAM(30, 40));

  // Leaving the window before the time is up, or cancelling, reports nothing.
  Log().clear();
  ASSERT_TRUE(TrackMouseEvent(&tme));
  SimulateMouse(top, POINT{200, 50}, MouseAction::Move);
  PumpFor(100);
  SimulateMouse(left, POINT{30, 40}, MouseAction::Move);
  tme.dwFlags = TME_HOVER;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  tme.dwFlags = TME_HOVER | TME_CANCEL;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  PumpFor(100);
  EXPECT_TRUE(Of(WM_MOUSEHOVER).empty());
}

TEST_F(InputTest, FocusChangesAreReported) {
  SetFocus(left);
  Log().clear();
  EXPECT_EQ(SetFocus(right), left);
  auto kill = Of(WM_KILLFOCUS);
  auto set = Of(WM_SETFOCUS);
  ASSERT_EQ(kill.size(), 1u);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(kill[0].hwnd, left);
  EXPECT_EQ(kill[0].wParam, reinterpret_cast<WPARAM>(right));
  EXPECT_EQ(set[0].wParam, reinterpret_cast<WPARAM>(left));
  EnableWindow(right, FALSE);  // a disabled window loses the focus and takes no mouse input
  EXPECT_EQ(GetFocus(), nullptr);
  SimulateMouse(top, POINT{160, 20}, MouseAction::Down);
  Pump();
  ASSERT_EQ(Of(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Of(WM_LBUTTONDOWN)[0].hwnd, top);
}

TEST_F(InputTest, HitTestAnswerDecidesTheMessage) {
  // As a size grip does: the corner of the client area answers as the bottom-right sizing border.
  TestHandler() = [](HWND h, UINT msg, WPARAM, LPARAM l, bool& handled) -> LRESULT {
    if (msg != WM_NCHITTEST) return 0;
    POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    ScreenToClient(h, &p);
    RECT r;
    GetClientRect(h, &r);
    if (p.x < r.right - 15 || p.y < r.bottom - 15) return 0;
    handled = true;
    return HTBOTTOMRIGHT;
  };
  SimulateMouse(left, POINT{95, 95}, MouseAction::Down);
  SimulateMouse(left, POINT{50, 50}, MouseAction::Down);
  Pump();
  auto nc = Of(WM_NCLBUTTONDOWN);
  ASSERT_EQ(nc.size(), 1u);
  EXPECT_EQ(nc[0].wParam, static_cast<WPARAM>(HTBOTTOMRIGHT));
  EXPECT_EQ(Of(WM_LBUTTONDOWN).size(), 1u);
}

TEST_F(InputTest, ClicksOnTheScrollBarScroll) {
  HWND view = CreateWindowEx(0, "InputTestWindow", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10, 120, 100, 60, top,
                             nullptr, nullptr, nullptr);
  SetScrollRange(view, SB_VERT, 0, 50, TRUE);
  Log().clear();
  // The down arrow is the bottom square of the bar at the right edge.
  SimulateMouse(view, POINT{100 - 17 + 8, 60 - 5}, MouseAction::Down);
  SimulateMouse(view, POINT{100 - 17 + 8, 60 - 5}, MouseAction::Up);
  Pump();
  auto scrolls = Of(WM_VSCROLL, view);
  ASSERT_GE(scrolls.size(), 2u);
  EXPECT_EQ(LOWORD(scrolls.front().wParam), SB_LINEDOWN);
  EXPECT_EQ(LOWORD(scrolls.back().wParam), SB_ENDSCROLL);
  EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

using namespace wmtest;

// Without a window manager (offscreen) the move and size loop is our own: a child answering a bottom
// sizing corner sizes its top-level window, a top-level caption moves it.
TEST_F(InputTest, OwnSizeLoopFollowsTheMouseFromAGripChild) {
  TestHandler() = [](HWND hwnd, UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
    if (msg != WM_NCHITTEST) return 0;
    HWND parent = GetParent(hwnd);
    if (!parent) return 0;
    handled = true;
    LONG_PTR style = GetWindowLongPtr(hwnd, GWL_EXSTYLE);
    return (style & WS_EX_CLIENTEDGE) ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
  };
  RECT before;
  GetWindowRect(top, &before);
  SimulateMouse(left, POINT{50, 50}, MouseAction::Down);
  SimulateMouse(left, POINT{70, 60}, MouseAction::Move);
  SimulateMouse(left, POINT{90, 75}, MouseAction::Move);
  SimulateMouse(left, POINT{90, 75}, MouseAction::Up);
  Pump();
  RECT after;
  GetWindowRect(top, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right + 40);
  EXPECT_EQ(after.bottom, before.bottom + 25);
  EXPECT_EQ(GetCapture(), nullptr);
  // The bottom-left corner keeps the right edge.
  SimulateMouse(right, POINT{50, 50}, MouseAction::Down);
  SimulateMouse(right, POINT{40, 60}, MouseAction::Up);
  Pump();
  RECT third;
  GetWindowRect(top, &third);
  EXPECT_EQ(third.left, after.left - 10);
  EXPECT_EQ(third.right, after.right);
  EXPECT_EQ(third.bottom, after.bottom + 10);
}

TEST_F(InputTest, CharactersOutsideWindows1252ReachWindowsThatTakeUnicharAsUnichar) {
  // left answers the probe, right leaves it to the default procedure.
  TestHandler() = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, bool& handled) -> LRESULT {
    if (msg != WM_UNICHAR || GetParent(hwnd) == nullptr) return 0;
    handled = true;
    return wParam == UNICODE_NOCHAR && GetWindowLongPtr(hwnd, GWLP_ID) == 7;
  };
  SetWindowLongPtr(left, GWLP_ID, 7);
  const WideString typed = u"\u00E9\u20AC\u4E2D\U0001F600";
  for (HWND target : {left, right}) {
    Log().clear();
    SimulateKey(target, 'A', true, typed);
    Pump();
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const Recorded& m : Log())
      if ((m.msg == WM_CHAR || (m.msg == WM_UNICHAR && m.wParam != UNICODE_NOCHAR)) && m.hwnd == target)
        got.emplace_back(m.msg, m.wParam);
    const std::vector<std::pair<UINT, WPARAM>> expected =
        target == left ? std::vector<std::pair<UINT, WPARAM>>{{WM_CHAR, 0xE9}, {WM_CHAR, 0x80}, {WM_UNICHAR, 0x4E2D},
                                                               {WM_UNICHAR, 0x1F600}}
                       : std::vector<std::pair<UINT, WPARAM>>{{WM_CHAR, 0xE9}, {WM_CHAR, 0x80}, {WM_CHAR, '?'},
                                                               {WM_CHAR, '?'}};
    EXPECT_EQ(expected, got) << (target == left ? "left" : "right");
    char16_t units[8];
    EXPECT_EQ(5, ToUnicode('A', 0, nullptr, units, 8, 0));
    EXPECT_EQ(typed, WideString(units, 5));
    EXPECT_EQ(2, ToUnicode('A', 0, nullptr, units, 2, 0));
  }
  SimulateKey(left, 'B', true, "b");
  Pump();
  char16_t unit = 0;
  EXPECT_EQ(1, ToUnicode('B', 0, nullptr, &unit, 1, 0));
  EXPECT_EQ(u'b', unit);
}

// A key on a spare key code has no virtual key of its own: its text still arrives, as WM_UNICHAR where the window
// takes it, else as WM_CHAR, between the key's press and release (VK_PACKET), and the key is up afterwards.
TEST_F(InputTest, TextOfAKeyWithoutAVirtualKeyArrivesAsCharacters) {
  TestHandler() = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, bool& handled) -> LRESULT {
    if (msg != WM_UNICHAR || GetParent(hwnd) == nullptr) return 0;
    handled = true;
    return wParam == UNICODE_NOCHAR && GetWindowLongPtr(hwnd, GWLP_ID) == 7;
  };
  SetWindowLongPtr(left, GWLP_ID, 7);
  using Got = std::pair<UINT, WPARAM>;
  for (HWND target : {left, right}) {
    Log().clear();
    for (const char16_t* typed : {u"\u0416", u"\U0001F600", u"\u20AC"}) {
      SimulateSpareKey(target, typed, true);
      SimulateSpareKey(target, typed, false);
    }
    Pump();
    std::vector<Got> got;
    for (const Recorded& m : Log())
      if (m.hwnd == target && (m.msg == WM_KEYDOWN || m.msg == WM_KEYUP || m.msg == WM_CHAR ||
                               (m.msg == WM_UNICHAR && m.wParam != UNICODE_NOCHAR)))
        got.emplace_back(m.msg, m.wParam);
    const bool unichar = target == left;
    const Got down{WM_KEYDOWN, VK_PACKET}, up{WM_KEYUP, VK_PACKET};
    const std::vector<Got> expected{down, unichar ? Got{WM_UNICHAR, 0x416} : Got{WM_CHAR, '?'}, up,
                                    down, unichar ? Got{WM_UNICHAR, 0x1F600} : Got{WM_CHAR, '?'}, up,
                                    down, Got{WM_CHAR, 0x80}, up};
    EXPECT_EQ(expected, got) << (unichar ? "left" : "right");
    EXPECT_FALSE(GetKeyState(VK_PACKET) < 0);
  }
  TestHandler() = nullptr;
}

}  // namespace
}  // namespace qz
