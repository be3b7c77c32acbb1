/*
 * Checks two global switches of the controls: ListBoxPrintsClient, which lets a list box answer
 * WM_PRINTCLIENT, and AfterNcPaint, a hook that is handed the control after WM_NCPAINT. Pixels()
 * runs each drawing on a fresh bitmap with the same background, so two ways of painting can be
 * compared as plain vectors. Both switches outlive a test, so TearDown puts them back before the
 * base class cleans up.
 */
#include "platform/controls/ControlSwitches.h"

#include "platform/gui/Gdi.h"
#include "tests/platform_controls/StdCtrlsTestSupport.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

class ControlSwitchesTest : public ctltest::StdCtrlsTest {
 protected:
  void TearDown() override {
    ListBoxPrintsClient = false;
    AfterNcPaint = nullptr;
    StdCtrlsTest::TearDown();
  }
  // The pixels of a 120 x 80 bitmap (grey at first) after draw.
  template <class F>
  static std::vector<COLORREF> Pixels(F draw) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 120, 80);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, 120, 80};
    HBRUSH grey = CreateSolidBrush(RGB(1, 2, 3));
    FillRect(dc, &all, grey);
    DeleteObject(grey);
    draw(dc);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x) pixels.push_back(GetPixel(dc, x, y));
    // A bitmap cannot be deleted properly while a DC holds it, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return pixels;
  }
};

TEST_F(ControlSwitchesTest, ListBoxPrintedThroughPrintClientEqualsItsNormalPaint) {
  auto* box = Add<TListBox>(10, 10, 120, 80);
  box->SetBorderStyle(bsNone);
  for (const char* s : {"Eins", "Zwei", "Drei"}) box->Items()->Add(s);
  box->SetItemIndex(1);
  Application->ProcessMessages();
  auto print = [box](unsigned flags) {
    return Pixels([&](HDC dc) { box->Perform(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), flags); });
  };
  std::vector<COLORREF> untouched = Pixels([](HDC) {});
  EXPECT_EQ(print(PRF_CLIENT | PRF_ERASEBKGND), untouched);  // switched off: not answered
  ListBoxPrintsClient = true;
  std::vector<COLORREF> normal = Pixels([box](HDC dc) { box->PaintTo(dc, 0, 0); });
  // Without this, two blank results would pass as equal below.
  ASSERT_NE(normal, untouched);
  EXPECT_EQ(print(PRF_CLIENT | PRF_ERASEBKGND), normal);
  // The switch is still on here, so only PRF_CHECKVISIBLE keeps the hidden box from drawing.
  box->Hide();
  EXPECT_EQ(print(PRF_CLIENT | PRF_CHECKVISIBLE), untouched);
}

TEST_F(ControlSwitchesTest, AfterNcPaintSeesEveryWindowedControl) {
  auto* box = Add<TListBox>(10, 10, 120, 80);
  // Static, so the lambda needs no capture to reach it.
  static TWinControl* seen = nullptr;
  AfterNcPaint = [](TWinControl* c) { seen = c; };
  box->Perform(WM_NCPAINT, 1, 0);
  EXPECT_EQ(seen, box);
}

}  // namespace
}  // namespace qz
