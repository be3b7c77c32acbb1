// The popups of both edit families side by side: what they share and each row
// where the EC family differs.
#include <chrono>
#include <thread>

#include "edits/ECPopupWindow.h"
#include "edits/IEditTools.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "tests/edits/EditsTestSupport.h"

namespace qz::edittest {
namespace {

// A parent whose screen position cannot be taken once armed.
class TFailingOwner : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  // Throws only while armed, so the popup can be built, parented and given its handle normally
  // before the failure is switched on.
  TPoint ClientOrigin() override {
    if (armed) throw Exception("no origin");
    return TCustomControl::ClientOrigin();
  }
  bool armed = false;
};

class ECPopupWindowTest : public PopupOwnerTest {
 protected:
  // Builds a list with the form's test owner as both owner and parent. The height of 10 is only a
  // start value: ShowList sets the height that the test reads.
  TI_PopupListBox* List(TEditFamily family) {
    auto* list = family == efEC ? new TECPopupListBox(owner_) : new TI_PopupListBox(owner_);
    list->SetParent(owner_);
    list->SetBounds(0, 0, 100, 10);
    return list;
  }
  // The owner is a parameter because one test needs a balloon without any. No parent is set here,
  // so the caller must set one before showing it.
  TI_MessageWindow* Balloon(TEditFamily family, TComponent* owner) {
    return family == efEC ? new TECMessageWindow(owner) : new TI_MessageWindow(owner);
  }
};

TEST_F(ECPopupWindowTest, AnUnownedPopupStaysOnScreenOnAllSidesOnlyInTheEcFamily) {
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  const int w = 80, h = 50;
  const TRect desktop{0, 0, cx, cy};
  const struct {
    TPoint at, i, ec;
  } cases[] = {
      {{-30, -20}, {-30, -20}, {0, 0}},
      {{cx - 10, cy - 10}, {cx - 10, cy - h}, {cx - w, cy - h}},
      {{100, 100}, {100, 100}, {100, 100}},
  };
  for (const auto& c : cases) {
    const TRect bounds{c.at.x, c.at.y, c.at.x + w, c.at.y + h};
    int result = 0;
    EXPECT_EQ(PopupPosition(0, bounds, nullptr, true, desktop, result, efI), c.i) << c.at.x;
    // The variable starts at 0, so -1 proves that the call wrote it: without an owner there is no
    // placement to report.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(PopupPosition(0, bounds, nullptr, true, desktop, result, efEC), c.ec) << c.at.x;
    EXPECT_EQ(PopupPosition(0, bounds, nullptr, false, desktop, result, efEC), c.at) << "not fitted";
  }
}

TEST_F(ECPopupWindowTest, AFailureWhilePlacingIsSwallowedOnlyByTheEcPopup) {
  auto* parent = Add<TFailingOwner>(10, 60, 100, 40);
  for (TEditFamily family : {efI, efEC}) {
    TI_PopupWindow* popup = family == efEC ? new TECPopupWindow(parent) : new TI_PopupWindow(parent);
    popup->SetParent(parent);
    popup->SetBounds(0, 0, 60, 40);
    popup->SetPlacementKind(1);
    popup->HandleNeeded();
    // A marker that no successful show here leaves behind: still reading 3 means placing never
    // finished, 0 means it did.
    popup->SetPlacementResult(3);
    // Armed only after HandleNeeded, so that an exception can come from nothing but PopupShow.
    parent->armed = true;
    if (family == efI) {
      EXPECT_THROW(popup->PopupShow(), Exception);
    } else {
      EXPECT_NO_THROW(popup->PopupShow());
      EXPECT_EQ(popup->PlacementResult(), 3) << "no placement result";
    }
    // The same popup is shown again with a working parent, which proves that the failed attempt
    // left it usable in both families.
    parent->armed = false;
    popup->PopupShow();
    EXPECT_EQ(popup->PlacementResult(), 0) << int(family);
    delete popup;
  }
}

TEST_F(ECPopupWindowTest, TheEcListIsAtMostHalfTheScreenHigh) {
  const int half = GetSystemMetrics(SM_CYSCREEN) / 2;
  for (TEditFamily family : {efI, efEC}) {
    TI_PopupListBox* list = List(family);
    list->SetBorderStyle(2);
    for (int i = 0; i < 100; ++i) list->Items()->Add(Format("item %d", {i}));
    list->SetRowLimit(5);
    list->ShowList();
    // The height is the rows plus 4 pixels: with rows of 13 pixels, five of them make 69. This is
    // far below the limit, so the families agree.
    EXPECT_EQ(list->Height(), 5 * list->ItemHeight() + 4) << "a short list alike";
    list->SetRowLimit(100);
    list->ShowList();
    const int rows = 100 * list->ItemHeight() + 4;
    // Guards the check below: if 100 rows fitted into half the screen, both families would give
    // the same height. On a screen 1080 high, half is 540, while 100 rows of 13 pixels need 1304.
    ASSERT_GT(rows, half);
    EXPECT_EQ(list->Height(), family == efEC ? half : rows) << int(family);
  }
}

TEST_F(ECPopupWindowTest, EachFamilyHasItsOwnBalloonHookAndPicture) {
  // Indexed by the family value, as is the ink array further down, so efI and efEC must stay 0 and
  // 1.
  TI_MessageWindow* shown[2] = {};
  for (TEditFamily family : {efI, efEC}) {
    TBalloonFamily& state = BalloonsOf(family);
    TI_MessageWindow* balloon = Balloon(family, owner_);
    balloon->SetParent(owner_);
    balloon->SetBalloonKind(1);
    state.Balloon = balloon;
    state.Edit = owner_;
    InstallErrorHook(state);
    shown[family] = balloon;
  }
  EXPECT_NE(IBalloons.Hook, ECBalloons.Hook);
  EXPECT_EQ(CurrentBalloon, shown[efI]);
  // Drawn apart: the two invalid-value pictures differ.
  TBitmap* a = shown[efI]->Picture();
  TBitmap* b = shown[efEC]->Picture();
  ASSERT_FALSE(b->Empty());
  bool differ = false;
  // Both loops stop at the first differing pixel, since one is enough.
  for (int y = 0; y < b->Height() && !differ; ++y)
    for (int x = 0; x < b->Width() && !differ; ++x)
      differ = GetPixel(a->Canvas()->Handle(), x, y) != GetPixel(b->Canvas()->Handle(), x, y);
  EXPECT_TRUE(differ);
  // Freeing the EC balloon clears the EC state alone.
  delete shown[efEC];
  // Nothing but the delete above resets the state, so the balloon's destruction must clear its own
  // entry and remove its hook.
  EXPECT_EQ(ECBalloons.Balloon, nullptr);
  EXPECT_FALSE(ErrorHookInstalled(ECBalloons));
  EXPECT_EQ(CurrentBalloon, shown[efI]);
  EXPECT_TRUE(ErrorHookInstalled(IBalloons));
  delete shown[efI];
  EXPECT_EQ(CurrentBalloon, nullptr);
  EXPECT_FALSE(ErrorHookInstalled());
}

// The I balloon paints at 8 points whatever its font; the EC balloon in the
// font it was given.
TEST_F(ECPopupWindowTest, TheEcBalloonPaintsInItsOwnFontSize) {
  int ink[2] = {};
  for (TEditFamily family : {efI, efEC}) {
    TI_MessageWindow* balloon = Balloon(family, owner_);
    balloon->SetParent(owner_);
    balloon->Font()->SetSize(20);
    balloon->SetText("WWWWWW");
    balloon->SetPlacementKind(3);
    balloon->PopupShow();
    Application->ProcessMessages();
    TBitmap shot;
    shot.SetPixelFormat(pf24bit);
    shot.SetSize(balloon->Width(), balloon->Height());
    balloon->PaintTo(shot.Canvas(), 0, 0);
    // The background colour is sampled in the middle of the third row below the top edge, above
    // the text. Every inner pixel of another colour counts as ink.
    const COLORREF face = GetPixel(shot.Canvas()->Handle(), balloon->Width() / 2, 3);
    // The margin of 4 pixels keeps the balloon's frame out of the count.
    for (int y = 4; y < balloon->Height() - 4; ++y)
      for (int x = 4; x < balloon->Width() - 4; ++x) ink[family] += GetPixel(shot.Canvas()->Handle(), x, y) != face;
    delete balloon;
  }
  EXPECT_GT(ink[efI], 0);
  // 20 points against 8 is 2.5 times the size in each direction, so a factor of 2 leaves room for
  // rounding and font differences.
  EXPECT_GT(ink[efEC], 2 * ink[efI]);
}

TEST_F(ECPopupWindowTest, AnUnownedBalloonHidesItselfWhenItsTimeIsUp) {
  for (TEditFamily family : {efI, efEC}) {
    TI_MessageWindow* balloon = Balloon(family, nullptr);
    balloon->SetParent(form_.get());
    balloon->SetText("Hinweis");
    balloon->PopupShow();
    ASSERT_TRUE(IsWindowVisible(balloon->Handle()));
    balloon->StartHideTimer(10);
    // Waits in steps of 5 ms, at least 250 ms in all, and leaves as soon as the window is hidden.
    // Sleeping alone would not do, because pending messages are handled only in ProcessMessages.
    for (int i = 0; i < 50 && IsWindowVisible(balloon->Handle()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Application->ProcessMessages();
    }
    EXPECT_FALSE(IsWindowVisible(balloon->Handle())) << int(family);
    // There is no owner to free this balloon, so the test does it.
    delete balloon;
  }
}

}  // namespace
}  // namespace qz::edittest
