// Hints: shown after the pause for a control with ShowHint, hidden on leaving it, after the hide pause and on a
// click; OnShowHint and CM_HINTSHOW may change or refuse them; the hint window class can be replaced.
#include "tests/platform_controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

namespace qz::ctltest {
namespace {

// Drives the application's hint handling with simulated mouse input on a small form and checks the
// hint window that results. The fixture shortens the pauses and shows a form with one panel that
// has a hint and one that has none; the tests then move the mouse and pump messages until the hint
// state changes. Pauses, handler and window class belong to the global Application and outlast a
// test, so SetUp sets the pauses anew and TearDown puts the other two back. The application picks
// the window by class, so activations are counted in a static.
class TRecordingHintWindow : public THintWindow {
  QZ_CLASS(TRecordingHintWindow, THintWindow)

 public:
  explicit TRecordingHintWindow(TComponent* owner) : THintWindow(owner) {}
  static inline int Activations = 0;
  void ActivateHint(TRect rect, const AnsiString& hint) override {
    ++Activations;
    THintWindow::ActivateHint(rect, hint);
  }
};

class HintsTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    Application->HintPause = 30;
    Application->HintShortPause = 10;
    // Long enough that a hint does not vanish by itself during a test; the hide test sets its own
    // value.
    Application->HintHidePause = 60000;
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(100, 100, 300, 200);
    withHint_ = new TTestPanel(form_.get());
    withHint_->SetParent(form_.get());
    withHint_->SetBounds(10, 10, 100, 40);
    // The part before the bar is shown in the hint window, the part after it is what
    // Application->Hint() returns.
    withHint_->SetHint("Kurz|Lange Erklärung");
    withHint_->SetShowHint(true);
    plain_ = new TTestPanel(form_.get());
    plain_->SetParent(form_.get());
    plain_->SetBounds(150, 10, 100, 40);
    form_->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    // Comes first, while the control the hint belongs to still exists; form_ is freed further
    // down.
    Application->CancelHint();
    Application->OnShowHint = nullptr;
    Application->SetHintWindowClass(THintWindow::StaticClass());
    form_.reset();
    ControlsTest::TearDown();
  }
  // The message goes to the form's window, so the control's position is added: withHint_ at (10,
  // 10) with the default offset gives (30, 30). This holds only for direct children of the form.
  void MoveTo(TControl* c, int x = 20, int y = 20) {
    SimulateMouse(form_->Handle(), Point(c->Left() + x, c->Top() + y), MouseAction::Move, MouseButton::None);
  }
  bool HintShown() { return Application->HintWindow() && Application->HintWindow()->Active(); }

  TOwned<TForm> form_;
  TTestPanel* withHint_ = nullptr;
  TTestPanel* plain_ = nullptr;
};

TEST_F(HintsTest, ShownAfterThePauseBelowTheCursorAndHiddenOnLeaving) {
  MoveTo(withHint_);
  Application->ProcessMessages();
  EXPECT_FALSE(HintShown());  // the pause has not passed within one round of messages
  EXPECT_EQ(Application->Hint(), "Lange Erklärung");
  ASSERT_TRUE(PumpUntil([&] { return HintShown(); }));
  THintWindow* w = Application->HintWindow();
  EXPECT_EQ(w->Caption(), "Kurz");
  // The same offset that MoveTo uses by default, so this is the simulated cursor's place on the
  // screen.
  TPoint cursor = withHint_->ClientToScreen(Point(20, 20));
  RECT r;
  GetWindowRect(w->Handle(), &r);
  EXPECT_EQ(r.left, cursor.x);
  EXPECT_GT(r.top, cursor.y);
  EXPECT_NE(GetActiveWindow(), w->Handle());  // never activated

  MoveTo(plain_);
  ASSERT_TRUE(PumpUntil([&] { return !HintShown(); }));
  EXPECT_EQ(Application->Hint(), "");
}

TEST_F(HintsTest, HiddenAfterTheHidePauseAndNotShownAgainUntilTheMouseLeaves) {
  Application->HintHidePause = 40;
  MoveTo(withHint_);
  ASSERT_TRUE(PumpUntil([&] { return HintShown(); }));
  ASSERT_TRUE(PumpUntil([&] { return !HintShown(); }));
  // Another point of the same control, so the mouse moves without having left it.
  MoveTo(withHint_, 30, 25);
  // There is no event to wait for when nothing may happen, so a fixed number of rounds gives the
  // show pause time to pass.
  for (int i = 0; i < 20; ++i) {
    Application->ProcessMessages();
    MsgWaitForInput(5);
  }
  EXPECT_FALSE(HintShown());
}

TEST_F(HintsTest, AClickHidesTheHint) {
  MoveTo(withHint_);
  ASSERT_TRUE(PumpUntil([&] { return HintShown(); }));
  // (30, 30) in the form is the spot where MoveTo left the mouse, inside withHint_.
  SimulateMouse(form_->Handle(), Point(30, 30), MouseAction::Down);
  SimulateMouse(form_->Handle(), Point(30, 30), MouseAction::Up);
  Application->ProcessMessages();
  EXPECT_FALSE(HintShown());
}

TEST_F(HintsTest, OnShowHintChangesOrRefusesAndTheWindowClassIsReplaceable) {
  Application->SetHintWindowClass(TRecordingHintWindow::StaticClass());
  Application->OnShowHint = [](AnsiString& text, bool& canShow, THintInfo& info) {
    text = "Anders";
    info.HintColor = clYellow;
  };
  MoveTo(withHint_);
  ASSERT_TRUE(PumpUntil([&] { return HintShown(); }));
  EXPECT_EQ(Application->HintWindow()->ClassType(), TRecordingHintWindow::StaticClass());
  EXPECT_EQ(TRecordingHintWindow::Activations, 1);
  EXPECT_EQ(Application->HintWindow()->Caption(), "Anders");
  EXPECT_EQ(Application->HintWindow()->Color(), clYellow);
  MoveTo(plain_);
  ASSERT_TRUE(PumpUntil([&] { return !HintShown(); }));

  // Set by the handler, so the test knows that the pause has passed and the hint was refused, not
  // merely still pending.
  bool asked = false;
  Application->OnShowHint = [&](AnsiString&, bool& canShow, THintInfo&) {
    asked = true;
    canShow = false;
  };
  MoveTo(withHint_);
  ASSERT_TRUE(PumpUntil([&] { return asked; }));
  EXPECT_FALSE(HintShown());
  EXPECT_THROW(Application->SetHintWindowClass(TTestPanel::StaticClass()), EInvalidCast);
}

TEST_F(HintsTest, ParentsHintAndShowHintServeTheirChildrenAndApplicationShowHintSwitchesHintsOff) {
  form_->SetShowHint(true);
  form_->SetHint("Vom Formular");
  auto* child = new TTestPanel(form_.get());
  child->SetBounds(150, 100, 100, 40);
  child->SetParent(form_.get());  // takes the parent's ShowHint
  EXPECT_TRUE(child->ShowHint());
  // The global switch wins although child's own ShowHint stays true.
  Application->SetShowHint(false);
  MoveTo(child);
  for (int i = 0; i < 20; ++i) {
    Application->ProcessMessages();
    MsgWaitForInput(5);
  }
  EXPECT_FALSE(HintShown());
  Application->SetShowHint(true);
  // The mouse is still over child from the first half; the detour makes the next move enter it
  // anew.
  MoveTo(withHint_);
  MoveTo(child);
  ASSERT_TRUE(PumpUntil([&] { return HintShown(); }));
  EXPECT_EQ(Application->HintWindow()->Caption(), "Vom Formular");  // a control without a hint shows its parent's
}

}  // namespace
}  // namespace qz::ctltest
