// Window regions: shaped windows paint and take the mouse only inside their region.
#include "platform/gui/Gdi.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/LastError.h"
#include "tests/platform_gui/WmTestSupport.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

using namespace wmtest;

// Checks that a window region limits painting, device contexts, hit tests and mouse messages. Each
// test starts with a popup at screen (100,50) and a 40x40 child at (20,20) inside it; PaintRed
// colours the child, while the popup shows its class background. The tests set a region, then read
// pixels through the popup or ask which window lies at a point. Log and TestHandler are shared by
// all tests, so SetUp resets them.
constexpr COLORREF kRed = RGB(255, 0, 0);

// Leaves `handled` false for all but the window with ID 7, so RecordingProc passes the parent's
// WM_PAINT on to the default procedure.
LRESULT PaintRed(HWND h, UINT msg, WPARAM, LPARAM, bool& handled) {
  if (msg != WM_PAINT || GetWindowLongPtr(h, GWLP_ID) != 7) return 0;
  static HBRUSH red = CreateSolidBrush(kRed);
  handled = true;
  return PaintMessage(h, 0, [h](HDC dc) {
    RECT r;
    GetClientRect(h, &r);
    FillRect(dc, &r, red);
  });
}

class WindowRegionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    WNDCLASS wc;
    wc.lpfnWndProc = RecordingProc;
    // A system colour index plus one stands for a brush here, so the popup's background equals
    // GetSysColor(COLOR_WINDOW), which the tests compare with.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "RgnTestWindow";
    RegisterClass(wc);
    Log().clear();
    TestHandler() = PaintRed;
    top = CreateWindowEx(0, "RgnTestWindow", "", WS_POPUP | WS_VISIBLE, 100, 50, 200, 100, nullptr, nullptr,
                         nullptr, nullptr);
    child = CreateWindowEx(0, "RgnTestWindow", "", WS_CHILD | WS_VISIBLE, 20, 20, 40, 40, top, nullptr, nullptr,
                           nullptr);
    SetWindowLongPtr(child, GWLP_ID, 7);
  }
  void TearDown() override {
    DestroyWindow(top);
    TestHandler() = nullptr;
  }
  // Pumps first, so that waiting WM_PAINT messages are drawn before the pixel is read. The
  // coordinates count from the popup's corner: (21,21) is (1,1) in the child.
  COLORREF PixelOfTop(int x, int y) {
    Pump();
    HDC dc = GetDC(top);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(top, dc);
    return c;
  }
  HWND top = nullptr;
  HWND child = nullptr;
};

TEST_F(WindowRegionTest, PaintingStaysInsideTheRegion) {
  EXPECT_EQ(PixelOfTop(21, 21), kRed);
  // The circle has its centre at (20,20) and radius 20. Child point (1,1) lies about 27 away,
  // outside; popup point (40,40) is the centre.
  ASSERT_EQ(SetWindowRgn(child, CreateEllipticRgn(0, 0, 40, 40), TRUE), 1);
  EXPECT_EQ(PixelOfTop(21, 21), GetSysColor(COLOR_WINDOW));  // the corner shows the parent again
  EXPECT_EQ(PixelOfTop(40, 40), kRed);
  // A device context of the child is clipped as well.
  HDC dc = GetDC(child);
  RECT all{0, 0, 40, 40};
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FillRect(dc, &all, black);
  ReleaseDC(child, dc);
  EXPECT_EQ(PixelOfTop(21, 21), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(PixelOfTop(40, 40), RGB(0, 0, 0));

  // GetWindowRgn fills an existing region, so an empty one is made to receive the copy.
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(child, copy), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(copy, 20, 20));
  EXPECT_FALSE(PtInRegion(copy, 1, 1));
  EXPECT_EQ(SetWindowRgn(child, nullptr, TRUE), 1);
  EXPECT_EQ(GetWindowRgn(child, copy), RGN_ERROR);
  EXPECT_EQ(PixelOfTop(21, 21), kRed);
  DeleteObject(copy);
}

TEST_F(WindowRegionTest, TheWindowOwnsTheRegionAndBadHandlesFail) {
  HRGN r = CreateRectRgn(0, 0, 10, 10);
  ASSERT_EQ(SetWindowRgn(child, r, FALSE), 1);
  EXPECT_EQ(GetObjectType(r), 0u);  // the handle is the window's now and no longer valid
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(child, copy), SIMPLEREGION);
  EXPECT_EQ(GetWindowRgn(child, nullptr), RGN_ERROR);
  EXPECT_EQ(SetWindowRgn(reinterpret_cast<HWND>(0x7FFE), nullptr, TRUE), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(SetWindowRgn(child, copy, TRUE), 1);
  EXPECT_EQ(SetWindowRgn(child, copy, TRUE), 0);  // already taken
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(WindowRegionTest, HitTestsSkipWhatLiesOutsideTheRegion) {
  SetWindowRgn(child, CreateEllipticRgn(0, 0, 40, 40), FALSE);
  const struct {
    POINT client;  // in the top-level window
    // Popup (58,22) is child (38,2), about 25 from the centre and outside; (40,21) is child
    // (20,1), 19 away and inside.
    bool inChild;
  } cases[] = {{{21, 21}, false}, {{40, 40}, true}, {{58, 22}, false}, {{40, 21}, true}};
  for (const auto& c : cases) {
    HWND expected = c.inChild ? child : top;
    EXPECT_EQ(ChildWindowFromPoint(top, c.client), expected) << c.client.x << "," << c.client.y;
    EXPECT_EQ(WindowFromPoint(POINT{100 + c.client.x, 50 + c.client.y}), expected);
    Log().clear();
    SimulateMouse(top, c.client, MouseAction::Down);
    SimulateMouse(top, c.client, MouseAction::Up);
    Pump();
    EXPECT_EQ(Of(WM_LBUTTONDOWN, expected).size(), 1u) << c.client.x << "," << c.client.y;
  }
}

TEST_F(WindowRegionTest, AShapedTopLevelWindowLetsThePointerThroughToTheWindowBeneath) {
  HWND popup = CreateWindowEx(WS_EX_TOPMOST, "RgnTestWindow", "", WS_POPUP | WS_VISIBLE, 100, 50, 60, 60, nullptr,
                              nullptr, nullptr, nullptr);
  // Region coordinates count from the popup's own corner: screen (105,55) is (5,5), outside, and
  // (140,90) is (40,40), inside.
  SetWindowRgn(popup, CreateRectRgn(30, 30, 60, 60), TRUE);
  EXPECT_EQ(WindowFromPoint(POINT{105, 55}), top);
  EXPECT_EQ(WindowFromPoint(POINT{140, 90}), popup);
  DestroyWindow(popup);
}

}  // namespace
}  // namespace qz
