#include "foundation/ui/SizeGrip.h"

#include "platform/controls/Forms.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Messages.h"
#include "platform/gui/WinUser.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

class TPaintableGrip : public TSizeGrip {
  QZ_CLASS(TPaintableGrip, TSizeGrip)

 public:
  using TSizeGrip::PaintGrip;
  using TSizeGrip::TSizeGrip;
};

class SizeGripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(100, 100, 300, 200);
    form_->HandleNeeded();
  }
  // The grip's paint into a white 15 x 15 square at the origin.
  std::vector<COLORREF> Painted(TSizeGripStyle style) {
    HDC dc = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 15, 15);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 15; ++x) SetPixel(dc, x, y, White);
    TPaintableGrip grip(form_.get());
    grip.SetStyle(style);
    grip.PaintGrip(dc, TRect{0, 0, 15, 15});
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 15; ++x) pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return pixels;
  }
  COLORREF Middle() const {
    COLORREF bg = ColorToRGB(form_->Color()), sh = Shadow();
    return RGB((GetRValue(bg) + GetRValue(sh)) / 2, (GetGValue(bg) + GetGValue(sh)) / 2, (GetBValue(bg) + GetBValue(sh)) / 2);
  }
  static COLORREF Shadow() { return GetSysColor(COLOR_BTNSHADOW); }
  static COLORREF Light() { return GetSysColor(COLOR_BTNHIGHLIGHT); }
  LRESULT HitTest(int clientX, int clientY) {
    POINT p{clientX, clientY};
    ClientToScreen(form_->Handle(), &p);
    return form_->Perform(WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  }
  static constexpr COLORREF White = RGB(255, 255, 255);
  TOwned<TForm> form_;
};

TEST_F(SizeGripTest, ClassicStyleDrawsThreeDiagonalTriplets) {
  ASSERT_NE(Shadow(), Light());
  std::vector<COLORREF> pixels = Painted(sgsClassic);
  // Along each anti-diagonal x + y: shadow, middle, highlight, then a gap, three times from the corner.
  auto expected = [&](int sum) {
    switch (sum) {
      case 27: case 23: case 19: return Shadow();
      case 26: case 22: case 18: return Middle();
      case 25: case 21: case 17: return Light();
      default: return White;
    }
  };
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x) EXPECT_EQ(pixels[y * 15 + x], expected(x + y)) << x << "," << y;
}

TEST_F(SizeGripTest, XPStyleDrawsSixDots) {
  std::vector<COLORREF> pixels = Painted(sgsWinXP);
  std::vector<COLORREF> expected(15 * 15, White);
  for (POINT d : {POINT{11, 3}, POINT{7, 7}, POINT{11, 7}, POINT{3, 11}, POINT{7, 11}, POINT{11, 11}}) {
    const COLORREF dot[3][3] = {{Shadow(), Shadow(), White}, {Shadow(), Middle(), Light()}, {White, Light(), Light()}};
    for (int dy = 0; dy < 3; ++dy)
      for (int dx = 0; dx < 3; ++dx)
        if (dot[dy][dx] != White) expected[(d.y + dy) * 15 + d.x + dx] = dot[dy][dx];
  }
  EXPECT_EQ(pixels, expected);
}

TEST_F(SizeGripTest, HitTestAnswersTheSizingCorner) {
  auto* grip = new TSizeGripXP(form_.get());
  ASSERT_TRUE(grip->Hooked());
  EXPECT_EQ(grip->TargetControl(), form_.get());
  EXPECT_EQ(grip->Style(), sgsWinXP);
  const int w = form_->ClientWidth(), h = form_->ClientHeight();
  struct Case {
    int x, y;
    bool grip;
  } cases[] = {{w - 1, h - 1, true}, {w - 15, h - 15, true}, {w - 16, h - 1, false}, {w - 1, h - 16, false}, {10, 10, false}};
  for (const Case& c : cases) {
    LRESULT r = HitTest(c.x, c.y);
    if (c.grip) EXPECT_EQ(r, HTBOTTOMRIGHT) << c.x << "," << c.y;
    else EXPECT_NE(r, HTBOTTOMRIGHT) << c.x << "," << c.y;
  }
  form_->SetWindowState(wsMaximized);
  EXPECT_NE(HitTest(form_->ClientWidth() - 1, form_->ClientHeight() - 1), HTBOTTOMRIGHT);
}

// Dragged far up and left, the grip shrinks the shown form to the minimum tracking size of a captioned window
// and no further; dragged back, the form grows again.
TEST_F(SizeGripTest, DraggingStopsAtTheMinimumTrackSize) {
  new TSizeGripXP(form_.get());
  form_->Show();
  const int minWidth = GetSystemMetrics(SM_CXMINTRACK), minHeight = GetSystemMetrics(SM_CYMINTRACK);
  const struct {
    int dx, dy, width, height;
  } drags[] = {{-1000, -1000, minWidth, minHeight}, {40, 30, minWidth + 40, minHeight + 30}};
  POINT to{};
  // The drag's move and release come once the sizing loop holds the mouse: a message posted as the press
  // arrives is taken inside that loop.
  const TWndMethod old = form_->WindowProc;
  form_->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_NCLBUTTONDOWN) PostMessage(form_->Handle(), WM_APP, 0, 0);
    if (m.Msg != WM_APP) return old(m);
    SimulateMouse(form_->Handle(), to, MouseAction::Move);
    SimulateMouse(form_->Handle(), to, MouseAction::Up);
  };
  for (const auto& d : drags) {
    const POINT from{form_->ClientWidth() - 3, form_->ClientHeight() - 3};
    to = POINT{from.x + d.dx, from.y + d.dy};
    SimulateMouse(form_->Handle(), from, MouseAction::Down);
    Application->ProcessMessages();
    EXPECT_EQ(form_->Width(), d.width) << d.dx;
    EXPECT_EQ(form_->Height(), d.height) << d.dx;
  }
  form_->WindowProc = old;
}

// A size by the grip, or a move by a part answering the caption, whose button was pressed and released outside
// the form before the press was handled (a busy machine) ends at once: the form keeps its bounds and nothing
// holds the mouse, so the form cannot follow the pointer with no button held.
TEST_F(SizeGripTest, ATrackWhoseButtonIsAlreadyUpEndsAtOnce) {
  new TSizeGripXP(form_.get());
  form_->Show();
  bool caption = false;
  HWND held = reinterpret_cast<HWND>(-1);  // the mouse's capture once the press was handled
  const TWndMethod old = form_->WindowProc;
  form_->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_NCHITTEST) {
      old(m);
      if (caption && m.Result == HTCLIENT) m.Result = HTCAPTION;
      return;
    }
    if (m.Msg != WM_APP) return old(m);
    held = GetCapture();
    ReleaseCapture();  // ends a track still running
  };
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "size");
    caption = move;
    const TRect bounds = form_->BoundsRect();
    const POINT from = move ? POINT{20, 20} : POINT{form_->ClientWidth() - 3, form_->ClientHeight() - 3};
    SimulateMouse(form_->Handle(), from, MouseAction::Down);
    SimulateMouse(form_->Handle(), POINT{form_->Width() + 200, form_->Height() + 200}, MouseAction::Up);
    PostMessage(form_->Handle(), WM_APP, 0, 0);
    Application->ProcessMessages();
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(form_->BoundsRect(), bounds);
  }
  form_->WindowProc = old;
}

TEST_F(SizeGripTest, RightToLeftTargetHasTheGripBottomLeft) {
  form_->SetBiDiMode(bdRightToLeft);
  auto* grip = new TSizeGrip(form_.get());
  const int h = form_->ClientHeight();
  EXPECT_EQ(grip->GripRect().left, 0);
  EXPECT_EQ(grip->GripRect().right, 15);
  EXPECT_EQ(grip->GripRect().top, h - 15);
  EXPECT_EQ(HitTest(0, h - 1), HTBOTTOMLEFT);
  EXPECT_NE(HitTest(form_->ClientWidth() - 1, h - 1), HTBOTTOMLEFT);
}

TEST_F(SizeGripTest, DisablingOrFreeingRestoresTheWindowProcedure) {
  TWndMethod original = form_->WindowProc;
  auto* grip = new TSizeGrip(form_.get());
  EXPECT_FALSE(form_->WindowProc.SameMethod(original));
  grip->SetEnabled(false);
  EXPECT_TRUE(form_->WindowProc.SameMethod(original));
  EXPECT_FALSE(grip->Hooked());
  grip->SetEnabled(true);
  grip->Free();
  EXPECT_TRUE(form_->WindowProc.SameMethod(original));

  // The target freed first: the grip forgets it.
  TComponent holder(nullptr);
  auto* orphan = new TSizeGrip(&holder);
  EXPECT_EQ(orphan->TargetControl(), nullptr);
  orphan->SetTargetControl(form_.get());
  EXPECT_TRUE(orphan->Hooked());
  form_.reset();
  EXPECT_EQ(orphan->TargetControl(), nullptr);
  EXPECT_FALSE(orphan->Hooked());
}

}  // namespace
}  // namespace qz
