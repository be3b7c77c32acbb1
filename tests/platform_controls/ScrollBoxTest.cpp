// The scroll box: ranges from the children's extent, scrolling by the window scroll bars, ScrollInView, and
// the box read from a description.
#include "platform/controls/FormReader.h"
#include "platform/controls/ScrollBox.h"
#include "tests/platform_controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

namespace qz::ctltest {
namespace {

class ScrollBoxTest : public ControlsTest {
 protected:
  // Without a border the client area is the full 200 x 150 less the scroll bars, which the size
  // checks rely on. The box must exist before Panel is called, since Panel uses box_ as the
  // parent. The form is shown and its messages handled before a test reads scroll bars or sends
  // input.
  void SetUp() override {
    ControlsTest::SetUp();
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(100, 100, 400, 300);
    box_ = new TScrollBox(form_.get());
    box_->SetParent(form_.get());
    box_->SetBorderStyle(bsNone);
    box_->SetBounds(10, 10, 200, 150);
    near_ = Panel(10, 10);
    far_ = Panel(400, 500);  // beyond the box both ways
    form_->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    form_.reset();
    ControlsTest::TearDown();
  }
  // The form owns the panel while the box is its parent, so the panel goes away with the form and
  // scrolls with the box.
  TTestPanel* Panel(int x, int y) {
    auto* p = new TTestPanel(form_.get());
    p->SetParent(box_);
    p->SetBounds(x, y, 50, 40);
    return p;
  }

  TOwned<TForm> form_;
  TScrollBox* box_ = nullptr;
  TTestPanel *near_ = nullptr, *far_ = nullptr;
};

TEST_F(ScrollBoxTest, ChildrenBeyondTheBoxGiveRangesAndShowTheBars) {
  // A range reaches to the far edge of the outermost child: 400 + 50 across and 500 + 40 down.
  EXPECT_EQ(box_->HorzScrollBar()->Range(), 450);
  EXPECT_EQ(box_->VertScrollBar()->Range(), 540);
  LONG style = GetWindowLong(box_->Handle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_HSCROLL);
  EXPECT_TRUE(style & WS_VSCROLL);
  TRect client = box_->ClientRect();
  EXPECT_EQ(RectWidth(client), 200 - GetSystemMetrics(SM_CXVSCROLL));
  // The last position is the one where the end of the range meets the edge of the client area, so
  // it is the range less the visible width.
  EXPECT_EQ(box_->HorzScrollBar()->MaxPosition(), 450 - RectWidth(client));
  far_->SetBounds(20, 20, 50, 40);  // everything fits again
  // far_ now ends at 20 + 40 = 60, below near_, which ends at 50.
  EXPECT_EQ(box_->VertScrollBar()->Range(), 60);
  EXPECT_FALSE(GetWindowLong(box_->Handle(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
}

TEST_F(ScrollBoxTest, WindowScrollBarCommandsMoveTheChildrenWithinTheRange) {
  TControlScrollBar* v = box_->VertScrollBar();
  // A line is 8 pixels and a page nine tenths of the client height, rounded down. With a client
  // height of 133 the page is 119, so the positions run 8, 127, 119.
  struct Step {
    int code, position;
  } steps[] = {{SB_LINEDOWN, 8}, {SB_PAGEDOWN, 8 + RectHeight(box_->ClientRect()) * 9 / 10}, {SB_LINEUP, 0}};
  // The line up starts from where the page down ended, so its position can only be filled in from
  // the step before.
  steps[2].position = steps[1].position - 8;
  for (const Step& s : steps) {
    SendMessage(box_->Handle(), WM_VSCROLL, MAKEWPARAM(s.code, 0), 0);
    // Three things must agree after each command: the bar object's position, the child's offset
    // and the thumb of the window's own scroll bar. Top is relative to the visible area, so it
    // falls as the position grows and may be negative.
    EXPECT_EQ(v->Position(), s.position);
    EXPECT_EQ(near_->Top(), 10 - s.position);
    EXPECT_EQ(GetScrollPos(box_->Handle(), SB_VERT), s.position);
  }
  SendMessage(box_->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(v->Position(), v->MaxPosition());
  EXPECT_EQ(far_->Top() + far_->Height(), RectHeight(box_->ClientRect()));
  SendMessage(box_->Handle(), WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(near_->Top(), 10);
  v->SetPosition(100000);  // clamped
  EXPECT_EQ(v->Position(), v->MaxPosition());
  EXPECT_EQ(v->Range(), 540);  // scrolling does not change the range
}

TEST_F(ScrollBoxTest, ClickOnTheScrollBarArrowScrollsByIncrement) {
  box_->HorzScrollBar()->SetIncrement(20);
  TRect client = box_->ClientRect();
  // The right arrow of the horizontal bar, below the client area at its right end.
  SimulateMouse(box_->Handle(), Point(RectWidth(client) - 5, RectHeight(client) + 5), MouseAction::Down);
  SimulateMouse(box_->Handle(), Point(RectWidth(client) - 5, RectHeight(client) + 5), MouseAction::Up);
  // Scrolling begins while messages are handled, so the test pumps them until the position has
  // moved.
  ASSERT_TRUE(PumpUntil([&] { return box_->HorzScrollBar()->Position() > 0; }));
  // Holding the arrow can scroll more than once, so the test waits for the mouse capture to end
  // before it reads the position, and then checks for a multiple of 20 instead of exactly 20.
  PumpUntil([] { return GetCapture() == nullptr; });
  EXPECT_EQ(box_->HorzScrollBar()->Position() % 20, 0);
  EXPECT_EQ(near_->Left(), 10 - box_->HorzScrollBar()->Position());
}

TEST_F(ScrollBoxTest, ScrollInViewBringsAChildIntoTheClientArea) {
  box_->ScrollInView(far_);
  TRect client = box_->ClientRect();
  // The box scrolls only as far as needed: a child beyond the right and bottom ends up touching
  // those edges.
  EXPECT_EQ(far_->Left() + far_->Width(), RectWidth(client));
  EXPECT_EQ(far_->Top() + far_->Height(), RectHeight(client));
  box_->ScrollInView(far_);  // already in view: stays
  EXPECT_EQ(far_->Top() + far_->Height(), RectHeight(client));
  box_->ScrollInView(near_);  // scrolled back until its edges show
  EXPECT_EQ(near_->Left(), 0);
  EXPECT_EQ(near_->Top(), 0);
  // The position of inner is relative to far_, so the box has to add up the offsets through the
  // parents. In the box it spans far_->Top() + 5 to far_->Top() + 15, the two bounds checked
  // below.
  auto* inner = new TTestPanel(form_.get());  // a deeper child
  inner->SetParent(far_);
  inner->SetBounds(5, 5, 10, 10);
  box_->ScrollInView(inner);
  EXPECT_GE(far_->Top() + 5, 0);
  EXPECT_LE(far_->Top() + 15, RectHeight(client));
}

TEST_F(ScrollBoxTest, AutoScrollOffKeepsTheRangeGivenAndDescriptionsNameTheBox) {
  // Setting a range by hand switches AutoScroll off. With it on, moving far_ to 50 would have cut
  // the range to 50 + 40 = 90.
  box_->VertScrollBar()->SetRange(1000);
  EXPECT_FALSE(box_->AutoScroll());
  far_->SetTop(50);
  EXPECT_EQ(box_->VertScrollBar()->Range(), 1000);

  const char* text = R"(object BoxForm: TForm
  object ScrollBox1: TScrollBox
    Left = 8
    Top = 8
    Width = 120
    Height = 80
    BorderStyle = bsNone
    VertScrollBar.Increment = 13
    VertScrollBar.Tracking = True
    object Inner: TTestPanel
      Left = 0
      Top = 200
      Width = 30
      Height = 30
    end
  end
end
)";
  TOwned<TForm> f(TForm::CreateNew(nullptr));
  TFormReader reader(f.get());
  reader.Read(text);
  reader.Finish();
  auto* box = dynamic_cast<TScrollBox*>(f->FindComponent("ScrollBox1"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->BorderStyle(), bsNone);
  EXPECT_EQ(box->VertScrollBar()->Increment(), 13);
  EXPECT_TRUE(box->VertScrollBar()->Tracking());
  // The box read from the text still has AutoScroll on, so its range comes from the child: 200 +
  // 30.
  EXPECT_EQ(box->VertScrollBar()->Range(), 230);
}

}  // namespace
}  // namespace qz::ctltest
