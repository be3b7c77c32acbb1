// Windows: classes, creation and destruction, subclassing, finding, geometry, invalid handles, painting.
#include "platform/gui/Gdi.h"
#include "platform/gui/ThreadInput.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/LastError.h"
#include "tests/platform_gui/WmTestSupport.h"

#include <QGuiApplication>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

namespace qz {
namespace {

using namespace wmtest;

class WindowManagerTest : public ::testing::Test {
 protected:
  // The class is registered before each test because one of them unregisters it. The message log
  // and the handler are shared between tests, so both are reset.
  void SetUp() override {
    InitGui();
    RegisterTestClass("WmTestWindow");
    Log().clear();
    TestHandler() = nullptr;
  }
  // The position (100, 50) is the base of the screen coordinates expected in the tests below, and
  // one test finds the toolkit window by it.
  HWND Top(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, const char* cls = "WmTestWindow") {
    return CreateWindowEx(0, cls, "Top", style, 100, 50, 400, 300, nullptr, nullptr, nullptr, nullptr);
  }
  // The position counts from the client area of the parent, inside its border or edge.
  HWND Child(HWND parent, int x, int y, int w, int h, DWORD style = 0, DWORD exStyle = 0) {
    return CreateWindowEx(exStyle, "WmTestWindow", "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, nullptr,
                          nullptr, nullptr);
  }
};

// A context taken before its window grows still draws afterwards (into the grown image).
TEST_F(WindowManagerTest, AWindowContextOutlivesAResizeOfItsWindow) {
  HWND top = Top(WS_POPUP | WS_VISIBLE);
  Pump();
  HDC dc = GetDC(top);
  // The window grows from 400 x 300 to 600 x 500 while dc is still held.
  SetWindowPos(top, nullptr, 0, 0, 600, 500, SWP_NOMOVE | SWP_NOZORDER);
  RECT r{0, 0, 10, 10};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &r, red);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));
  ReleaseDC(top, dc);
  DeleteObject(red);
  // Reading through a second context proves that the drawing reached the window's image and not
  // just something private to the first context.
  HDC fresh = GetDC(top);
  EXPECT_EQ(GetPixel(fresh, 5, 5), RGB(255, 0, 0));
  ReleaseDC(top, fresh);
  DestroyWindow(top);
}

// What a context still held draws reaches the toolkit window once the queue is idle, as it reaches the screen
// at once elsewhere; nothing drawn, nothing asked.
TEST_F(WindowManagerTest, DrawingThroughAHeldContextIsShownWhenTheQueueIsIdle) {
  HWND top = Top(WS_POPUP | WS_VISIBLE);
  Pump();
  QWindow* window = nullptr;
  // Finds the toolkit window behind top by the position that Top gives it.
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && w->geometry().topLeft() == QPoint(100, 50)) window = w;
  ASSERT_TRUE(window);
  struct Updates : QObject {
    int count = 0;
    // Returning false lets the events go on to the window, so counting does not change its
    // behaviour.
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::UpdateRequest) ++count;
      return false;
    }
  } updates;
  // The updates the toolkit window gets while the queue is served for a while.
  auto served = [&] {
    updates.count = 0;
    // Twenty rounds with pauses of 5 ms give delayed updates about 100 ms to arrive; a single Pump
    // could miss them.
    for (int i = 0; i < 20; ++i) {
      Pump();
      QThread::msleep(5);
    }
    return updates.count;
  };
  // Serves the updates left over from creating the window before the filter starts to count.
  served();
  window->installEventFilter(&updates);
  HDC dc = GetDC(top);
  // Holding a context alone asks for no update, drawing asks for at least one, and afterwards the
  // window is quiet again although the context is still held.
  EXPECT_EQ(served(), 0);
  PatBlt(dc, 0, 0, 10, 10, BLACKNESS);
  EXPECT_GT(served(), 0);
  EXPECT_EQ(served(), 0);
  window->removeEventFilter(&updates);
  ReleaseDC(top, dc);
  DestroyWindow(top);
}

TEST_F(WindowManagerTest, CreationAndDestructionSendTheirMessagesInOrder) {
  HWND top = Top();
  HWND child = Child(top, 0, 0, 10, 10);
  HWND grandchild = Child(child, 0, 0, 5, 5);
  ASSERT_TRUE(IsWindow(grandchild));
  auto created = Of(WM_NCCREATE);
  ASSERT_EQ(created.size(), 3u);
  EXPECT_EQ(Of(WM_CREATE, top).size(), 1u);
  // Drops the creation messages, so the log holds only what DestroyWindow causes.
  Log().clear();
  EXPECT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> order;
  for (auto& m : Log()) {
    if (m.msg == WM_DESTROY || m.msg == WM_NCDESTROY) order.emplace_back(m.hwnd, m.msg);
  }
  // WM_DESTROY goes down from the parent to the innermost child, and WM_NCDESTROY comes back up. A
  // parent therefore gets its last message after its children have got theirs.
  std::vector<std::pair<HWND, UINT>> expected{{top, WM_DESTROY},          {child, WM_DESTROY},
                                              {grandchild, WM_DESTROY},   {grandchild, WM_NCDESTROY},
                                              {child, WM_NCDESTROY},      {top, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(grandchild));
}

TEST_F(WindowManagerTest, CreateFailsWhenCreationIsRefusedOrTheClassIsUnknown) {
  TestHandler() = [](HWND, UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
    // Only WM_CREATE is marked as handled, so the -1 below is its answer, which refuses the
    // window.
    handled = msg == WM_CREATE;
    return -1;
  };
  EXPECT_EQ(Top(), nullptr);
  // The window already existed when WM_CREATE refused it, so it is taken down again with one
  // WM_NCDESTROY.
  EXPECT_EQ(Of(WM_NCDESTROY).size(), 1u);
  // Without this reset the calls below could fail because of the refusal instead of the unknown
  // class and the missing parent.
  TestHandler() = nullptr;
  EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_EQ(CreateWindowEx(0, "WmTestWindow", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowManagerTest, ClassRegistrationIsByNameIgnoringCase) {
  WNDCLASS wc;
  // Differs from the registered name only in case, and still counts as the same class.
  EXPECT_FALSE(RegisterClass(WNDCLASS{0, RecordingProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, "wmtestwindow"}));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  ASSERT_TRUE(GetClassInfo(nullptr, "WMTESTWINDOW", &wc));
  EXPECT_EQ(wc.lpfnWndProc, &RecordingProc);
  HWND top = Top();
  // A class cannot go while a window of it lives; the same call succeeds below once top is
  // destroyed.
  EXPECT_FALSE(UnregisterClass("WmTestWindow", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  char name[64];
  // The result is the length without the terminating zero, and the name comes back in the spelling
  // of its registration.
  EXPECT_EQ(GetClassName(top, name, sizeof name), 12);
  EXPECT_STREQ(name, "WmTestWindow");
  DestroyWindow(top);
  EXPECT_TRUE(UnregisterClass("WmTestWindow", nullptr));
  EXPECT_FALSE(GetClassInfo(nullptr, "WmTestWindow", &wc));
}

// The replacement procedure is a lambda without captures, as a plain function pointer requires, so
// it reaches the earlier procedure through this variable. The static counter in the test is there
// for the same reason.
LRESULT (*previousProc)(HWND, UINT, WPARAM, LPARAM) = nullptr;

TEST_F(WindowManagerTest, SubclassingReplacesAndChainsTheWindowProcedure) {
  HWND top = Top();
  static int seen = 0;
  WNDPROC sub = [](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg == WM_USER) {
      ++seen;
      // The 10 added here and the 5 from the handler make 15, which shows that both procedures ran
      // and that the result passes back through the chain.
      return 10 + CallWindowProc(previousProc, h, msg, w, l);
    }
    return CallWindowProc(previousProc, h, msg, w, l);
  };
  TestHandler() = [](HWND, UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
    handled = msg == WM_USER;
    return 5;
  };
  // Setting the procedure returns the one it replaces; it is needed for chaining and for putting
  // it back later.
  previousProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sub)));
  EXPECT_EQ(previousProc, &RecordingProc);
  EXPECT_EQ(SendMessage(top, WM_USER, 0, 0), 15);
  EXPECT_EQ(seen, 1);
  SetWindowLongPtr(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
  // With the old procedure restored the plain 5 comes back, and the counter stands still.
  EXPECT_EQ(SendMessage(top, WM_USER, 0, 0), 5);
  EXPECT_EQ(seen, 1);
  // The other window data.
  SetWindowLongPtr(top, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtr(top, GWLP_USERDATA), 1234);
  EXPECT_TRUE(GetWindowLong(top, GWL_STYLE) & WS_VISIBLE);
  DestroyWindow(top);
}

TEST_F(WindowManagerTest, FindWindowByClassNameAndText) {
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "T_TOLVAN_Mainform";
  RegisterClass(wc);
  // A registered class without a window is not enough to be found.
  EXPECT_EQ(FindWindow("T_TOLVAN_Mainform", nullptr), nullptr);
  HWND other = Top();
  HWND host = CreateWindowEx(0, "T_TOLVAN_Mainform", "Host", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HWND child = Child(other, 0, 0, 1, 1);
  SetWindowText(child, "Kind");
  EXPECT_EQ(FindWindow("T_TOLVAN_Mainform", nullptr), host);
  // The class name matches regardless of case; when a text is given as well, both have to fit.
  EXPECT_EQ(FindWindow("t_tolvan_mainform", "Host"), host);
  EXPECT_EQ(FindWindow(nullptr, "Top"), other);
  EXPECT_EQ(FindWindow("T_TOLVAN_Mainform", "Other"), nullptr);
  EXPECT_EQ(FindWindow(nullptr, "Kind"), nullptr);  // top-level windows only
  // With a parent given, the search covers the children of that window.
  EXPECT_EQ(FindWindowEx(other, nullptr, nullptr, "Kind"), child);
  EXPECT_EQ(GetWindowTextString(child), "Kind");
  EXPECT_EQ(GetWindowTextLength(host), 4);
  DestroyWindow(host);
  DestroyWindow(other);
}

TEST_F(WindowManagerTest, RectanglesAndPointMappingOfNestedChildren) {
  HWND top = Top(WS_POPUP | WS_VISIBLE);
  HWND panel = Child(top, 10, 20, 200, 100, 0, WS_EX_CLIENTEDGE);    // 2 pixels of edge
  HWND inner = Child(panel, 5, 6, 50, 40, WS_BORDER | WS_VSCROLL);  // 1 pixel of border, a bar of 17
  RECT r;
  ASSERT_TRUE(GetWindowRect(inner, &r));
  // Offsets count from the parent's client area, so the panel's edge of 2 is added: left 100 + 10
  // + 2 + 5 = 117, top 50 + 20 + 2 + 6 = 78. The size of 50 x 40 includes inner's own border and
  // bar.
  EXPECT_EQ(r, (RECT{100 + 10 + 2 + 5, 50 + 20 + 2 + 6, 100 + 10 + 2 + 5 + 50, 50 + 20 + 2 + 6 + 40}));
  ASSERT_TRUE(GetClientRect(inner, &r));
  // The border takes 1 pixel on each side and the vertical bar 17 of the width: 31 x 38 remain.
  EXPECT_EQ(r, (RECT{0, 0, 50 - 2 - 17, 40 - 2}));
  ASSERT_TRUE(GetClientRect(panel, &r));
  EXPECT_EQ(r, (RECT{0, 0, 196, 96}));
  POINT p{0, 0};
  ClientToScreen(inner, &p);
  // The client origin lies one border pixel inside the window's corner at (117, 78).
  EXPECT_EQ(p, (POINT{118, 79}));
  ScreenToClient(top, &p);
  // The popup has no frame, so its client area starts at (100, 50), and taking that off gives (18,
  // 29).
  EXPECT_EQ(p, (POINT{18, 29}));
  POINT pts[2] = {{0, 0}, {3, 4}};
  MapWindowPoints(inner, panel, pts, 2);
  // Inner's client origin seen from the panel's client area is 5 + 1, 6 + 1. The second point adds
  // its own (3, 4) to that.
  EXPECT_EQ(pts[0], (POINT{6, 7}));
  EXPECT_EQ(pts[1], (POINT{9, 11}));
  EXPECT_EQ(WindowFromPoint(POINT{120, 80}), inner);
  // This function takes screen coordinates. The panel begins at (110, 70), so the point hits only
  // top.
  EXPECT_EQ(WindowFromPoint(POINT{101, 51}), top);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{15, 25}), panel);
  // ChildWindowFromPoint takes client coordinates and returns the parent itself where no child
  // lies.
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{5, 5}), top);
  EXPECT_EQ(GetParent(inner), panel);
  EXPECT_EQ(GetAncestor(inner, GA_ROOT), top);
  EXPECT_TRUE(IsChild(top, inner));
  // Moving the middle window moves its child with it.
  MoveWindow(panel, 30, 20, 200, 100, TRUE);
  GetWindowRect(inner, &r);
  EXPECT_EQ(r.left, 100 + 30 + 2 + 5);
  // WM_SIZE carries the client size, 196 x 96, not the outer 200 x 100, with the width in the low
  // word.
  EXPECT_EQ(Of(WM_SIZE, panel).back().lParam, MAKELPARAM(196, 96));
  DestroyWindow(top);
}

TEST_F(WindowManagerTest, ZOrderOfSiblings) {
  HWND top = Top(WS_POPUP | WS_VISIBLE);
  HWND a = Child(top, 0, 0, 50, 50);
  HWND b = Child(top, 0, 0, 50, 50);
  EXPECT_EQ(GetWindow(top, GW_CHILD), b);  // the newest lies on top
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{5, 5}), b);
  // The two flags make the call ignore the zero position and size, so only the order changes.
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(top, GW_CHILD), b);
  ShowWindow(b, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(b));
  // Screen point (105, 55) is (5, 5) in top, where both children lie. The hidden b is passed over
  // although it is still higher in the order.
  EXPECT_EQ(WindowFromPoint(POINT{105, 55}), a);
  DestroyWindow(top);
}

TEST_F(WindowManagerTest, InvalidHandlesFailWithTheWindowsErrorNumber) {
  HWND dead = Top();
  DestroyWindow(dead);
  RECT r;
  POINT p{};
  char text[8];
  // Each entry is true when its call returns its own failure value, which is FALSE, zero or null
  // depending on the function. The name identifies the entry in a failure message.
  const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"DestroyWindow", [&] { return DestroyWindow(dead) == FALSE; }},
      {"ShowWindow", [&] { return ShowWindow(dead, SW_SHOW) == FALSE; }},
      {"SetWindowPos", [&] { return SetWindowPos(dead, nullptr, 0, 0, 1, 1, 0) == FALSE; }},
      {"GetWindowRect", [&] { return GetWindowRect(dead, &r) == FALSE; }},
      {"GetClientRect", [&] { return GetClientRect(dead, &r) == FALSE; }},
      {"ClientToScreen", [&] { return ClientToScreen(dead, &p) == FALSE; }},
      {"GetWindowLongPtr", [&] { return GetWindowLongPtr(dead, GWL_STYLE) == 0; }},
      {"SetWindowLongPtr", [&] { return SetWindowLongPtr(dead, GWLP_USERDATA, 1) == 0; }},
      {"SendMessage", [&] { return SendMessage(dead, WM_USER, 0, 0) == 0; }},
      {"PostMessage", [&] { return PostMessage(dead, WM_USER, 0, 0) == FALSE; }},
      {"GetWindowText", [&] { return GetWindowText(dead, text, 8) == 0; }},
      {"SetWindowText", [&] { return SetWindowText(dead, "x") == FALSE; }},
      {"InvalidateRect", [&] { return InvalidateRect(dead, nullptr, TRUE) == FALSE; }},
      {"GetDC", [&] { return GetDC(dead) == nullptr; }},
      {"SetTimer", [&] { return SetTimer(dead, 1, 10, nullptr) == 0; }},
      {"SetFocus", [&] { return SetFocus(dead) == nullptr; }},
      {"GetParent", [&] { return GetParent(dead) == nullptr; }},
      {"EnableWindow", [&] { return EnableWindow(dead, FALSE) == FALSE; }},
      {"SetScrollPos", [&] { return SetScrollPos(dead, SB_VERT, 1, TRUE) == 0; }},
      {"CreateWindowEx parent", [&] {
         return CreateWindowEx(0, "WmTestWindow", "", WS_CHILD, 0, 0, 1, 1, dead, nullptr, nullptr, nullptr) == nullptr;
       }},
  };
  for (auto& [name, call] : calls) {
    // Clearing the number first proves that this call set it, and that it is not left over from
    // the previous entry.
    SetLastError(0);
    EXPECT_TRUE(call()) << name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE) << name;
  }
  EXPECT_FALSE(IsWindow(dead));
  EXPECT_FALSE(IsWindow(nullptr));
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(0x12345)));
  MSG m;
  // GetMessage reports an invalid window as -1, which is not FALSE, so a message loop that only
  // tests for nonzero would go on running.
  EXPECT_EQ(GetMessage(&m, dead, 0, 0), -1);
}

TEST_F(WindowManagerTest, InvalidationProducesOneWmPaint) {
  HWND top = Top(WS_POPUP | WS_VISIBLE);
  HWND child = Child(top, 10, 10, 50, 50);
  // Serves the paints caused by creation, so that only the invalidations below are counted.
  Pump();
  Log().clear();
  RECT r{1, 1, 5, 5};
  // Two invalidations before the queue is served join into one pending area and cause a single
  // WM_PAINT.
  InvalidateRect(child, &r, TRUE);
  InvalidateRect(child, nullptr, FALSE);
  Pump();
  EXPECT_EQ(Of(WM_PAINT).size(), 1u);
  EXPECT_EQ(Of(WM_PAINT, child).size(), 1u);
  Log().clear();
  Pump();
  EXPECT_TRUE(Of(WM_PAINT).empty());
  // A parent painting over its child makes the child paint again, after the parent.
  InvalidateRect(top, nullptr, TRUE);
  Pump();
  auto paints = Of(WM_PAINT);
  ASSERT_EQ(paints.size(), 2u);
  EXPECT_EQ(paints[0].hwnd, top);
  EXPECT_EQ(paints[1].hwnd, child);
  // Hidden windows do not paint; validated ones neither.
  Log().clear();
  InvalidateRect(child, nullptr, TRUE);
  // Validating the whole client area before the queue is served withdraws the pending paint.
  ValidateRect(child, nullptr);
  Pump();
  EXPECT_TRUE(Of(WM_PAINT).empty());
  DestroyWindow(top);
}

TEST_F(WindowManagerTest, PaintingDrawsIntoTheWindowImage) {
  // Static because the handler below cannot capture anything.
  static HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  TestHandler() = [](HWND h, UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
    // Only the child with id 7 paints itself red; other windows and messages stay unhandled here.
    // The id is set after creation, which is early enough because the painting is done in Pump.
    if (msg != WM_PAINT || GetWindowLongPtr(h, GWLP_ID) != 7) return 0;
    handled = true;
    PAINTSTRUCT ps;
    // BeginPaint also validates the window. Without it the area would stay invalid and WM_PAINT
    // would keep coming.
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    FillRect(dc, &r, red);
    EndPaint(h, &ps);
    return 0;
  };
  WNDCLASS wc;
  wc.lpfnWndProc = RecordingProc;
  // A system colour is given as a class background by its number plus one, which keeps zero free
  // to mean no brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "WmWhite";
  RegisterClass(wc);
  HWND top = Top(WS_POPUP | WS_VISIBLE, "WmWhite");
  HWND child = Child(top, 10, 10, 20, 20, WS_BORDER);
  SetWindowLongPtr(child, GWLP_ID, 7);
  Pump();
  HDC dc = GetDC(top);
  // (5, 5) is outside the child, which begins at (10, 10), so it shows the class background.
  EXPECT_EQ(GetPixel(dc, 5, 5), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(GetPixel(dc, 15, 15), RGB(255, 0, 0));   // the child's client area
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 0));     // its border
  ReleaseDC(top, dc);
  // Scrolling the child's content moves pixels and leaves the uncovered strip to repaint.
  HDC cdc = GetDC(child);
  // The child is 20 pixels wide with a border of 1 on each side, so 18 is its full client width.
  RECT band{0, 0, 18, 4};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(cdc, &band, blue);
  ReleaseDC(child, cdc);
  RECT updated;
  ScrollWindowEx(child, 0, 5, nullptr, nullptr, nullptr, &updated, SW_INVALIDATE);
  // Moving the content down by 5 uncovers rows 0 to 4. The blue rows 0 to 3 are now 5 to 8, which
  // is why (3, 6) is blue below. The queue is not served in between, so no repaint can interfere.
  EXPECT_EQ(updated, (RECT{0, 0, 18, 5}));
  cdc = GetDC(child);
  EXPECT_EQ(GetPixel(cdc, 3, 6), RGB(0, 0, 255));
  ReleaseDC(child, cdc);
  std::string path = (std::filesystem::temp_directory_path() / "qz_wm_save.png").string();
  EXPECT_TRUE(SaveWindowImage(top, path));
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  std::filesystem::remove(path);
  DeleteObject(blue);
  DestroyWindow(top);
}

TEST_F(WindowManagerTest, ScrollBarInformationIsClampedAndShowsTheBar) {
  HWND top = Top(WS_POPUP | WS_VISIBLE);
  HWND view = Child(top, 0, 0, 100, 100);
  RECT r;
  GetClientRect(view, &r);
  EXPECT_EQ(r.right, 100);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = 99;
  si.nPage = 10;
  si.nPos = 200;
  // The highest position is nMax - nPage + 1 = 99 - 10 + 1 = 90, where the last page ends exactly
  // at the range's end. The requested 200 is cut to that, and the call returns the position really
  // set.
  EXPECT_EQ(SetScrollInfo(view, SB_VERT, &si, TRUE), 90);
  EXPECT_TRUE(GetWindowLong(view, GWL_STYLE) & WS_VSCROLL);
  GetClientRect(view, &r);
  // The bar that has just appeared takes its width from the client area.
  EXPECT_EQ(r.right, 100 - GetSystemMetrics(SM_CXVSCROLL));
  SCROLLINFO out;
  out.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(view, SB_VERT, &out));
  EXPECT_EQ(out.nPos, 90);
  EXPECT_EQ(out.nPage, 10u);
  // Returns the position before the change, here the clamped 90.
  EXPECT_EQ(SetScrollPos(view, SB_VERT, 5, TRUE), 90);
  EXPECT_EQ(GetScrollPos(view, SB_VERT), 5);
  // Only the page changes; the range of 0 to 99 from the first call stays. A page of 100 covers
  // its 100 values.
  si.fMask = SIF_PAGE;
  si.nPage = 100;  // everything fits: the bar goes
  SetScrollInfo(view, SB_VERT, &si, TRUE);
  EXPECT_FALSE(GetWindowLong(view, GWL_STYLE) & WS_VSCROLL);
  // Nothing gave this window a horizontal bar, so the query fails with its own error number.
  EXPECT_FALSE(GetScrollInfo(view, SB_HORZ, &out));
  EXPECT_EQ(GetLastError(), ERROR_NO_SCROLLBARS);
  DestroyWindow(top);
}

TEST_F(WindowManagerTest, MonitorsAndMetrics) {
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
  EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), 17);
  EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
  EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
  // The point lies far outside the screen, so the flag decides between the nearest monitor and
  // null.
  HMONITOR m = MonitorFromPoint(POINT{-100000, -100000}, MONITOR_DEFAULTTONEAREST);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MonitorFromPoint(POINT{-100000, -100000}, MONITOR_DEFAULTTONULL), nullptr);
  MONITORINFO mi;
  ASSERT_TRUE(GetMonitorInfo(m, &mi));
  EXPECT_EQ(mi.dwFlags, MONITORINFOF_PRIMARY);
  // The work area may be smaller than the monitor, but must not reach past its sides.
  EXPECT_GE(mi.rcWork.left, mi.rcMonitor.left);
  EXPECT_LE(mi.rcWork.right, mi.rcMonitor.right);
  RECT work;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work, mi.rcWork);
  NONCLIENTMETRICS ncm;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
  EXPECT_STREQ(ncm.lfMessageFont.lfFaceName, "Tahoma");
  // A negative height is the character height, here 11 pixels.
  EXPECT_EQ(ncm.lfMessageFont.lfHeight, -11);
  int count = 0;
  // TRUE continues with the next monitor; the counter comes in through the LPARAM.
  EnumDisplayMonitors(nullptr, nullptr, [](HMONITOR, HDC, RECT*, LPARAM n) -> BOOL {
    ++*reinterpret_cast<int*>(n);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&count));
  EXPECT_EQ(count, GetSystemMetrics(SM_CMONITORS));
  HWND top = Top();
  EXPECT_EQ(MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST), m);
  DestroyWindow(top);
}

// The one GUI thread shares its input with itself; other threads have none to attach.
TEST_F(WindowManagerTest, OnlyTheGuiThreadAttachesItsInput) {
  // Attaching the GUI thread to itself succeeds, and so does detaching it.
  EXPECT_TRUE(AttachThreadInput(GuiThreadId(), GuiThreadId(), TRUE));
  EXPECT_TRUE(AttachThreadInput(GuiThreadId(), GuiThreadId(), FALSE));
  // An id other than the GUI thread's is refused as the thread to attach.
  EXPECT_FALSE(AttachThreadInput(GuiThreadId() + 1, GuiThreadId(), TRUE));
}

}  // namespace
}  // namespace qz
