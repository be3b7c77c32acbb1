// Popups: placement on given desktops, no activation, the drop-down list's rows, the clip popup's zones and
// its move and size loop.
#include "edits/IPopupWindows.h"
#include "edits/IEditTools.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Format.h"
#include "tests/edits/EditsTestSupport.h"

namespace qz::edittest {
namespace {

class PopupWindowsTest : public PopupOwnerTest {
 protected:
  TRect OwnerOnScreen() {
    RECT r;
    GetWindowRect(owner_->Handle(), &r);
    return r;
  }
};

TEST_F(PopupWindowsTest, PlacementByKindOnTheDesktop) {
  const TRect o = OwnerOnScreen();
  const int w = 80, h = 50;
  const TRect big{-1000, -1000, 5000, 5000};
  // A desktop ending just below the owner, and one ending at the owner's right edge.
  const TRect low{-1000, -1000, 5000, o.bottom + 10};
  const TRect narrow{-1000, -1000, o.left + 50, 5000};
  const TPoint client = owner_->ClientToScreen(TPoint{0, 0});
  const struct {
    int kind;
    TRect desktop;
    TPoint expected;
    int result;
  } cases[] = {
      {1, big, {o.left, o.bottom}, 0},
      {1, low, {o.left, o.top - h}, 1},         // no room below: above the owner
      {1, narrow, {o.left + 50 - w, o.bottom}, 2},  // shifted left to end at the edge
      {2, big, {o.right - w, o.bottom}, 0},
      {3, big, {client.x + 5, client.y + 7}, 0},
      {4, big, {client.x + owner_->ClientWidth(), o.top}, 0},
      {0, low, {5, 7}, -1},  // absolute, never fitted
  };
  for (const auto& c : cases) {
    int result = 99;
    const TPoint p = PopupPosition(c.kind, TRect{5, 7, 5 + w, 7 + h}, owner_, true, c.desktop, result);
    EXPECT_EQ(p.x, c.expected.x) << c.kind;
    EXPECT_EQ(p.y, c.expected.y) << c.kind;
    EXPECT_EQ(result, c.result) << c.kind;
  }
  // To the right without room: to the left of the owner.
  int result = 0;
  const TPoint left = PopupPosition(4, TRect{0, 0, w, h}, owner_, true, narrow, result);
  EXPECT_EQ(left.x + w, client.x - (owner_->Width() - owner_->ClientWidth()) / 2);
  EXPECT_EQ(result, 2);
}

TEST_F(PopupWindowsTest, AClickIntoAPopupKeepsFocusAndActivation) {
  owner_->SetFocus();
  Application->ProcessMessages();
  auto* popup = new TI_ClipPopup(owner_);
  popup->SetParent(owner_);
  popup->SetBounds(0, 0, 60, 40);
  popup->SetPlacementKind(1);
  popup->PopupShow();
  ReleaseCapture();
  Application->ProcessMessages();
  EXPECT_EQ(GetActiveWindow(), form_->Handle()) << "after show";
  EXPECT_TRUE(owner_->Focused()) << "after show";
  EXPECT_TRUE(IsWindowVisible(popup->Handle()));
  EXPECT_TRUE(GetWindowLong(popup->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  SimulateMouse(popup->Handle(), POINT{10, 10}, MouseAction::Down);
  SimulateMouse(popup->Handle(), POINT{10, 10}, MouseAction::Up);
  Application->ProcessMessages();
  EXPECT_TRUE(owner_->Focused());
  EXPECT_EQ(GetActiveWindow(), form_->Handle());
  popup->PopupHide();
  EXPECT_FALSE(IsWindowVisible(popup->Handle()));
}

TEST_F(PopupWindowsTest, DropDownListRowsFollowTheItems) {
  auto* list = new TI_PopupListBox(owner_);
  list->SetParent(owner_);
  list->SetBounds(0, 0, 100, 10);
  list->SetBorderStyle(2);
  const int rowHeight = list->ItemHeight();
  const struct {
    int items, rows;
  } cases[] = {{0, 1}, {3, 3}, {20, 8}};
  for (const auto& c : cases) {
    list->Items()->Clear();
    for (int i = 0; i < c.items; ++i) list->Items()->Add(Format("item %d", {i}));
    list->SetListPlacement(1);
    list->ShowList();
    EXPECT_EQ(list->Height(), c.rows * rowHeight + 4) << c.items;
  }
  // The selection follows the pointer; the wheel stops at the last page.
  SimulateMouse(list->Handle(), POINT{10, rowHeight * 2 + 2}, MouseAction::Move);
  Application->ProcessMessages();
  EXPECT_EQ(list->ItemIndex(), 2);
  auto wheel = [&](int notches) { list->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(-120 * notches)), 0); };
  list->SetTopIndex(0);
  wheel(1);
  EXPECT_EQ(list->TopIndex(), 1);
  wheel(-2);  // not above the first item
  EXPECT_EQ(list->TopIndex(), 1);
  wheel(-1);
  EXPECT_EQ(list->TopIndex(), 0);
  list->SetRowLimit(25);  // a page longer than the items: no scrolling past the last page
  wheel(1);
  EXPECT_EQ(list->TopIndex(), 0);
}

class ClipPopupTest : public PopupWindowsTest {
 protected:
  void SetUp() override {
    PopupWindowsTest::SetUp();
    popup_ = new TI_ClipPopup(owner_);
    popup_->SetParent(owner_);
    popup_->SetBorderStyle(2);
    popup_->SetOptions(poCaptionBar | poSizeGrip);
    popup_->SetBounds(0, 0, 120, 90);
    popup_->SetPlacementKind(1);
    popup_->PopupShow();
    ReleaseCapture();
    GetWindowRect(popup_->Handle(), &start_);
    const TRect o = OwnerOnScreen();
    EXPECT_EQ(start_.left, o.left);  // below the owner on the real desktop
    EXPECT_EQ(start_.top, o.bottom);
  }
  LRESULT Hit(int x, int y) { return popup_->Perform(WM_NCHITTEST, 0, MAKELPARAM(start_.left + x, start_.top + y)); }
  void Post(UINT msg, int x, int y, WPARAM w = 0) {
    PostMessage(popup_->Handle(), msg, w, MAKELPARAM(x, y));
  }
  TI_ClipPopup* popup_ = nullptr;
  RECT start_{};
};

TEST_F(ClipPopupTest, ZonesOfCaptionGripAndClient) {
  EXPECT_EQ(popup_->Extents().top, 14);
  EXPECT_EQ(popup_->Extents().bottom, 17);
  RECT client;
  GetClientRect(popup_->Handle(), &client);
  EXPECT_EQ(client.bottom, 90 - 4 - 14 - 17);
  const struct {
    int x, y;
    LRESULT answer;
    Byte zone;
  } cases[] = {
      {50, 5, HTBORDER, pzCaption}, {50, 85, HTBORDER, pzGripStrip}, {113, 85, HTSIZE, pzSizeGrip},
      {50, 40, HTCLIENT, pzClient},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hit(c.x, c.y), c.answer) << c.x << "," << c.y;
    EXPECT_EQ(popup_->HotZone(), c.zone) << c.x << "," << c.y;
  }
  // Ctrl+arrows move a popup with a caption bar by 10 pixels.
  SimulateKey(popup_->Handle(), VK_CONTROL, true);
  Application->ProcessMessages();
  popup_->Perform(WM_KEYDOWN, VK_RIGHT, 0);
  SimulateKey(popup_->Handle(), VK_CONTROL, false);
  RECT moved;
  GetWindowRect(popup_->Handle(), &moved);
  EXPECT_EQ(moved.left, start_.left + 10);
}

TEST_F(ClipPopupTest, DraggingMovesOnReleaseAndEscLeavesItWhereItWas) {
  // Moves of the pointer in the popup's client coordinates, then the release.
  Post(WM_MOUSEMOVE, 30, 20);
  Post(WM_MOUSEMOVE, 40, 35);
  Post(WM_LBUTTONUP, 40, 35);
  const TPoint grab = popup_->ClientToScreen(TPoint{10, 5});
  popup_->DragPopup(grab.x, grab.y, 1, 1);
  RECT r;
  GetWindowRect(popup_->Handle(), &r);
  EXPECT_EQ(r.left, start_.left + 30);
  EXPECT_EQ(r.top, start_.top + 30);
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_EQ(popup_->PlacementKind(), 0);  // absolute from now on
  EXPECT_FALSE(PopupMoving);

  Post(WM_MOUSEMOVE, 90, 90);
  Post(WM_KEYDOWN, 0, 0, VK_ESCAPE);
  popup_->DragPopup(grab.x, grab.y, 1, 1);
  RECT same;
  GetWindowRect(popup_->Handle(), &same);
  EXPECT_EQ(same.left, r.left);
}

TEST_F(ClipPopupTest, SizingWithTheGripFollowsThePointerInWholeSteps) {
  // The grip sits at the bottom edge, where the pointer is put after each vertical step.
  POINT edge{start_.right, start_.bottom};
  ScreenToClient(popup_->Handle(), &edge);
  const TPoint grab{start_.right, start_.bottom};
  Post(WM_MOUSEMOVE, edge.x + 10, edge.y + 3);
  Post(WM_MOUSEMOVE, edge.x + 15, edge.y + 10);
  Post(WM_LBUTTONUP, edge.x + 15, edge.y + 10);
  popup_->DragPopup(grab.x, grab.y, 1, 0);  // the grip's step of 1 must not fail
  RECT r;
  GetWindowRect(popup_->Handle(), &r);
  EXPECT_EQ(r.right - r.left, 120 + 15);
  EXPECT_EQ(r.bottom - r.top, 90 + 10);

  GetWindowRect(popup_->Handle(), &start_);
  edge = POINT{start_.right, start_.bottom};
  ScreenToClient(popup_->Handle(), &edge);
  Post(WM_MOUSEMOVE, edge.x, edge.y + 2);  // under half a step of 10: no change
  Post(WM_MOUSEMOVE, edge.x, edge.y + 7);  // 7 in all: one step
  Post(WM_LBUTTONUP, edge.x, edge.y + 7);
  popup_->DragPopup(start_.right, start_.bottom, 10, 0);
  GetWindowRect(popup_->Handle(), &r);
  EXPECT_EQ(r.bottom - r.top, (start_.bottom - start_.top) + 10);
}

}  // namespace
}  // namespace qz::edittest
