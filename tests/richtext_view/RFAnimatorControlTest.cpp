// Animated pictures in the viewer: frames of a strip, the shared timer's intervals (the 100/250 ms
// example), the list limit, items out of view, a picture narrower than a frame, and the control's timer 2.
#include "richtext/view/control/RFAnimator.h"
#include "richtext/view/control/RFControlStartup.h"

#include "platform/classes/Streams.h"
#include "platform/controls/Forms.h"
#include "platform/gui/WinUser.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/view/control/RFRFData.h"
#include "richtext/view/control/RichFlow.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

class TCountingAnimator : public TRFBitmapAnimator {
 public:
  using TRFBitmapAnimator::TRFBitmapAnimator;
  int resets = 0, draws = 0;
  void ResetBackground() override { ++resets; }
  void Draw(Integer x, Integer y, TCanvas* canvas, bool animating) override {
    ++draws;
    TRFBitmapAnimator::Draw(x, y, canvas, animating);
  }
};

// A strip of frames of 20 x 20; frame i is filled with colours[i].
TRFGraphicItemInfo* Strip(int frames, Integer interval, int stripWidth = -1) {
  static const TColor colours[] = {clRed, clLime, clBlue, clYellow, clAqua};
  auto* b = new TBitmap;
  b->SetSize(stripWidth < 0 ? 20 * frames : stripWidth, 20);
  for (int i = 0; i < frames; ++i) {
    b->Canvas()->Brush()->SetColor(colours[i % 5]);
    b->Canvas()->FillRect(Bounds(20 * i, 0, 20, 20));
  }
  TRFGraphicItemInfo* item = TRFGraphicItemInfo::CreateWithPicture(b, 0);
  item->ImageWidth = item->ImageHeight = 20;
  item->Interval = interval;
  return item;
}

class RFAnimatorControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RFRegisterItemClasses();
  }
  // Pictures get their animators from the factory only where a test installs it.
  RFAnimatorControlTest() : style_(nullptr), factory_(RFAnimatorFactory) {
    RFAnimatorFactory = nullptr;
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(0, 0, 300, 200);
    rf_ = new TCustomRichFlow(form_.get());
    rf_->SetParent(form_.get());
    rf_->SetBounds(0, 0, 200, 100);
    rf_->SetStyle(&style_);
    form_->Show();
    Application->ProcessMessages();
  }
  ~RFAnimatorControlTest() override {
    form_.reset();
    Application->ProcessMessages();
    RFAnimatorFactory = factory_;
  }
  TRFGraphicItemInfo* AddPicture(TRFGraphicItemInfo* item) {
    rf_->RFData()->AddItem("", item);
    return item;
  }

  TRFStyle style_;
  TRFAnimatorFactory factory_;
  TOwned<TForm> form_;
  TCustomRichFlow* rf_ = nullptr;
};

TEST_F(RFAnimatorControlTest, FramesOfAStripAndTheirInterval) {
  TOwned<TRFGraphicItemInfo> item(Strip(5, 15));
  TRFBitmapAnimator a(rf_->RFData(), item.get());
  EXPECT_EQ(a.GetFrameCount(), 5);
  a.Reset();
  EXPECT_EQ(a.Interval, 150);
  a.FrameIndex = 4;
  a.NextFrame();
  EXPECT_EQ(a.FrameIndex, 0);
  EXPECT_TRUE(a.ExportsFrame());
  // The third frame lands at the given place; export shows the first and keeps the current frame.
  TBitmap canvas;
  canvas.SetSize(40, 40);
  a.FrameIndex = 2;
  a.Draw(10, 10, canvas.Canvas(), true);
  EXPECT_EQ(canvas.Canvas()->Pixels(15, 15), clBlue);
  a.DrawForExport(canvas.Canvas());
  EXPECT_EQ(canvas.Canvas()->Pixels(5, 5), clRed);
  EXPECT_EQ(a.FrameIndex, 2);
}

// An animated picture is written to RTF as the frame its animator exports, unscaled; a picture item that
// takes over another's animator makes it follow the new item.
TEST_F(RFAnimatorControlTest, RTFWritesTheExportedFrameAndTheAnimatorMovesWithItsItem) {
  TOwned<TRFGraphicItemInfo> first(Strip(3, 10));
  TOwned<TRFGraphicItemInfo> second(Strip(3, 10));
  auto rtf = [this](TRFGraphicItemInfo* item) {
    TStringStream st;
    item->SaveRTF(&st, rf_->RFData(), nullptr, 0, 15);
    return st.DataString();
  };
  EXPECT_NE(rtf(first.get()).find(
                "\\picscalex33\\picscaley100\\dibitmap0\\wbmwidthbytes240\\picw60\\pich20\\picwgoal900\\pichgoal300 "),
            AnsiString::npos);
  auto* animator = new TRFBitmapAnimator(rf_->RFData(), first.get());
  first->Animator = animator;
  animator->FrameIndex = 1;
  const AnsiString framed = rtf(first.get());
  EXPECT_EQ(framed.find("\\picscale"), AnsiString::npos);
  const std::size_t head = framed.find("\\dibitmap0\\wbmwidthbytes80\\picw20\\pich20\\picwgoal300\\pichgoal300 ");
  ASSERT_NE(head, AnsiString::npos);
  EXPECT_EQ(animator->FrameIndex, 1);
  // The rows after the 40-byte header hold frame 0 (red: blue, green, red, alpha bytes).
  const std::size_t data = framed.find(' ', head) + 1 + 2 * 40;
  EXPECT_EQ(framed.substr(data, 8), "0000FFFF");

  second->TakeAnimator(first.get(), nullptr);
  EXPECT_EQ(second->Animator, animator);
  EXPECT_EQ(first->Animator, nullptr);
  EXPECT_EQ(animator->Item, second.get());
  // An item that has an animator keeps its own; a source that is no picture gives nothing.
  auto* own = new TRFBitmapAnimator(rf_->RFData(), first.get());
  first->Animator = own;
  first->TakeAnimator(second.get(), nullptr);
  EXPECT_EQ(first->Animator, own);
  EXPECT_EQ(second->Animator, animator);
  TOwned<TRFGraphicItemInfo> third(Strip(3, 10));
  TRFTextItemInfo text;
  third->TakeAnimator(&text, nullptr);
  EXPECT_EQ(third->Animator, nullptr);
}

TEST_F(RFAnimatorControlTest, PicturesWithoutFramesGetNoAnimator) {
  struct Case {
    int frames;
    Integer interval;
    bool animated;
  } cases[] = {{5, 10, true}, {1, 10, false}, {5, 0, false}};
  for (Case c : cases) {
    TOwned<TRFGraphicItemInfo> item(Strip(c.frames, c.interval));
    TCustomRFAnimator* animator = nullptr;
    RFMakeBitmapAnimator(item.get(), rf_->RFData(), animator);
    EXPECT_EQ(animator != nullptr, c.animated) << c.frames << " " << c.interval;
    delete animator;  // leaves the list
  }
  EXPECT_EQ(rf_->RFData()->AnimatorList()->Count(), 0);
  EXPECT_FALSE(rf_->RFData()->AnimatorList()->Active);
}

TEST_F(RFAnimatorControlTest, TwoIntervalsShareTheTimer) {
  TOwned<TRFGraphicItemInfo> fast(Strip(3, 10)), slow(Strip(3, 25));
  TRFAnimatorList list;
  TRFAnimator* a = new TCountingAnimator(rf_->RFData(), fast.get());
  TRFAnimator* b = new TCountingAnimator(rf_->RFData(), slow.get());
  list.Add(a);
  list.Add(b);
  ASSERT_EQ(list.ShortestInterval, 100);
  // The ticks come at 100, 200, 250 and 300 ms; after 200 the timer waits 50 ms, after 300 again 100.
  Integer now = 0;
  std::vector<Integer> ticks, waits;
  for (int i = 0; i < 4; ++i) {
    now += list.ShortestInterval;
    list.ChangeFrames();
    ticks.push_back(now);
    waits.push_back(list.ShortestInterval);
  }
  EXPECT_EQ(ticks, (std::vector<Integer>{100, 200, 250, 300}));
  EXPECT_EQ(waits, (std::vector<Integer>{100, 50, 50, 100}));
  EXPECT_EQ(a->FrameIndex, 0);  // three changes of three frames
  EXPECT_EQ(b->FrameIndex, 1);
  // Not in the document, so not in view: the background is reset instead of a frame drawn.
  EXPECT_EQ(static_cast<TCountingAnimator*>(a)->resets, 3);
  EXPECT_EQ(static_cast<TCountingAnimator*>(a)->draws, 0);
  list.FreeAnimators();
}

TEST_F(RFAnimatorControlTest, FullListFreesTheNewcomer) {
  TOwned<TRFGraphicItemInfo> item(Strip(2, 10));
  TRFAnimatorList list;
  for (int i = 0; i < TRFAnimatorList::MaxCount; ++i) {
    TRFAnimator* a = new TRFBitmapAnimator(rf_->RFData(), item.get());
    list.Add(a);
  }
  TRFAnimator* extra = new TRFBitmapAnimator(rf_->RFData(), item.get());
  list.Add(extra);
  EXPECT_EQ(extra, nullptr);
  EXPECT_EQ(list.Count(), TRFAnimatorList::MaxCount);
  list.FreeAnimators();
}

TEST_F(RFAnimatorControlTest, VisibleItemsDrawInPlaceAndNarrowPicturesStayStill) {
  TRFGraphicItemInfo* item = AddPicture(Strip(3, 10));
  for (int i = 0; i < 30; ++i) rf_->AddTextNL("line", 0, 0, 0);
  rf_->Format();
  auto* a = new TCountingAnimator(rf_->RFData(), item);
  TRFAnimator* added = a;
  rf_->RFData()->InsertAnimator(added);
  TRFAnimatorList* list = rf_->RFData()->AnimatorList();
  list->ChangeFrames();
  EXPECT_EQ(a->draws, 1);
  rf_->SetVScrollPos(20);  // 200 pixels down: out of view
  list->ChangeFrames();
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(a->resets, 1);
  // A picture narrower than one frame is drawn as it is.
  TOwned<TRFGraphicItemInfo> narrow(Strip(1, 10, 10));
  TRFBitmapAnimator still(rf_->RFData(), narrow.get());
  TBitmap canvas;
  canvas.SetSize(30, 30);
  still.Draw(0, 0, canvas.Canvas(), true);
  EXPECT_EQ(canvas.Canvas()->Pixels(5, 5), clRed);
  narrow->ImageWidth = 0;
  EXPECT_EQ(still.GetFrameCount(), 1);  // its own size: one frame
  rf_->Clear();
  delete a;
}

TEST_F(RFAnimatorControlTest, ControlTimerRearmsAndStops) {
  TRFGraphicItemInfo* fastItem = AddPicture(Strip(3, 10));
  TRFGraphicItemInfo* slowItem = AddPicture(Strip(3, 25));
  rf_->Format();
  TCustomRFAnimator* a = nullptr;
  TCustomRFAnimator* b = nullptr;
  rf_->StartAnimation();
  RFMakeBitmapAnimator(fastItem, rf_->RFData(), a);
  RFMakeBitmapAnimator(slowItem, rf_->RFData(), b);
  TRFAnimatorList* list = rf_->RFData()->AnimatorList();
  ASSERT_EQ(list->Count(), 2);
  EXPECT_TRUE(list->Active);
  EXPECT_EQ(list->TimerInterval, 100);
  std::vector<Integer> armed;
  for (int i = 0; i < 4; ++i) {
    rf_->Perform(WM_TIMER, 2, 0);
    armed.push_back(list->TimerInterval);
  }
  EXPECT_EQ(armed, (std::vector<Integer>{100, 50, 50, 100}));
  rf_->StopAnimation();
  EXPECT_FALSE(list->Active);
  // Disabling animation frees every animator.
  rf_->SetAnimationMode(rfaniDisabled);
  EXPECT_EQ(rf_->RFData()->AnimatorList(), nullptr);
  EXPECT_FALSE(rf_->RFData()->AllowAnimation());
}

TEST_F(RFAnimatorControlTest, PicturesOwnTheAnimatorsThatTheStartUpFactoryMakes) {
  RichTextControlStartup();
  TRFGraphicItemInfo* strip = AddPicture(Strip(3, 10));
  TRFGraphicItemInfo* single = AddPicture(Strip(1, 10));
  rf_->Format();
  ASSERT_NE(strip->Animator, nullptr);
  EXPECT_TRUE(strip->QueryBool(8));
  EXPECT_EQ(single->Animator, nullptr);
  auto* animator = static_cast<TRFAnimator*>(strip->Animator);
  ASSERT_EQ(rf_->RFData()->AnimatorList()->Count(), 1);
  // Each tick of timer 2 shows the next frame, also in the item's own painting.
  for (TColor shown : {clLime, clBlue, clRed}) {
    rf_->Perform(WM_TIMER, 2, 0);
    TBitmap canvas;
    canvas.SetSize(40, 40);
    strip->Paint(0, 0, nullptr, &style_, 0, canvas.Canvas());
    EXPECT_EQ(canvas.Canvas()->Pixels(strip->Spacing + 5, strip->Spacing + 5), shown) << animator->FrameIndex;
  }
  // Disabling animation frees the animator and leaves the item without one.
  rf_->SetAnimationMode(rfaniDisabled);
  EXPECT_EQ(strip->Animator, nullptr);
  EXPECT_FALSE(strip->QueryBool(8));
}

}  // namespace
}  // namespace qz
