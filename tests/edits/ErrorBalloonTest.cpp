// The error balloon: shown by a refused exit, removed by typing, keys, commands, the application's
// deactivation, its timer or the edit; one per process; its outline and size; hides posted for an earlier
// balloon spare the current one.
#include "edits/IEdit.h"
#include "edits/IEditTools.h"
#include "edits/IMessageWindow.h"
#include "tests/edits/EditsTestSupport.h"

namespace qz::edittest {
namespace {

class ErrorBalloonTest : public EditsTest {
 protected:
  void SetUp() override {
    EditsTest::SetUp();
    InitEditControls();
    form_->Show();
    edit_ = Add<TI_ParentEdit>(8, 8, 120, 21);
    other_ = Add<TEdit>(8, 60, 100, 21);
    edit_->SetCanEmpty(false);
    edit_->OnGetErrorHint = [this](TObject*, int code, AnsiString& hint) {
      if (code == EDIT_ERR_EMPTY) hint = hint_;
    };
  }
  void TearDown() override {
    Application->ProcessMessages();
    EditsTest::TearDown();
    EXPECT_EQ(CurrentBalloon, nullptr);
    EXPECT_FALSE(ErrorHookInstalled());
  }
  // Tries to leave the empty edit.
  void Leave() {
    edit_->SetFocus();
    other_->SetFocus();
    Application->ProcessMessages();
  }
  TI_ParentEdit* edit_ = nullptr;
  TEdit* other_ = nullptr;
  AnsiString hint_ = "Bitte einen Wert eingeben"_a;
};

TEST_F(ErrorBalloonTest, ARefusedExitShowsTheBalloonUnderTheEdit) {
  hint_.clear();
  Leave();  // no hint: the focus stays, silently
  EXPECT_TRUE(edit_->Focused());
  EXPECT_EQ(CurrentBalloon, nullptr);

  hint_ = "Bitte einen Wert eingeben"_a;
  TObject* shownBy = nullptr;
  edit_->OnShowError = [&](TObject* sender) { shownBy = sender; };
  Leave();
  EXPECT_TRUE(edit_->Focused());
  EXPECT_TRUE(edit_->ErrorShown());
  ASSERT_NE(CurrentBalloon, nullptr);
  EXPECT_EQ(shownBy, CurrentBalloon);
  EXPECT_EQ(BalloonEdit, edit_);
  EXPECT_EQ(CurrentBalloon->Text(), hint_);
  EXPECT_TRUE(ErrorHookInstalled());
  EXPECT_TRUE(CurrentBalloon->TimerRunning());
  EXPECT_EQ(CurrentBalloon->DisplayTime(), 2500);
  EXPECT_TRUE(IsWindowVisible(CurrentBalloon->Handle()));
  // At (5, height - 9) of the edit, the arrow at its top-left pointing up.
  RECT r;
  GetWindowRect(CurrentBalloon->Handle(), &r);
  const TPoint at = edit_->ClientToScreen(TPoint{5, edit_->Height() - 9});
  EXPECT_EQ(r.left, at.x);
  EXPECT_EQ(r.top, at.y);
  HRGN shape = CurrentBalloon->CreateShapeRegion();
  EXPECT_TRUE(PtInRegion(shape, 9, 2));
  EXPECT_FALSE(PtInRegion(shape, 30, 2));
  DeleteObject(shape);
  // Without buttons the balloon lets clicks through.
  EXPECT_EQ(CurrentBalloon->Perform(WM_NCHITTEST, 0, MAKELPARAM(r.left + 10, r.top + 12)), HTTRANSPARENT);
}

TEST_F(ErrorBalloonTest, TypingKeysCommandsDeactivationTheTimerOrTheEditRemoveIt) {
  const struct {
    const char* how;
    std::function<void()> act;
  } cases[] = {
      {"typing", [&] { PostMessage(edit_->Handle(), WM_CHAR, 'a', 0); }},
      {"timer", [&] { CurrentBalloon->Perform(WM_TIMER, 1, 0); }},
      {"command", [&] { PostMessage(form_->Handle(), WM_COMMAND, 0, 0); }},
      {"valid exit", [&] {
         edit_->SetText("x");
         other_->SetFocus();
       }},
      {"key without character", [&] {
         SimulateKey(edit_->Handle(), VK_RIGHT, true);
         SimulateKey(edit_->Handle(), VK_RIGHT, false);
       }},
      {"system command", [&] { SendMessage(form_->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'q'); }},
      {"another program activated", [&] {
         Application->Handle();  // the window that hears of it (Application->Initialize makes it)
         SetActiveWindow(nullptr);
       }},
  };
  for (const auto& c : cases) {
    edit_->SetText("");
    Leave();
    ASSERT_NE(CurrentBalloon, nullptr) << c.how;
    c.act();
    Application->ProcessMessages();
    EXPECT_EQ(CurrentBalloon, nullptr) << c.how;
    EXPECT_FALSE(ErrorHookInstalled()) << c.how;
    EXPECT_FALSE(edit_->ErrorShown()) << c.how;
  }
}

TEST_F(ErrorBalloonTest, AStaleHideSparesTheNewerBalloon) {
  Leave();
  ASSERT_NE(CurrentBalloon, nullptr);
  edit_->HideErrorHint();  // posted for this show
  // A new hint re-shows the balloon: its timer's stop posts a hide as well.
  hint_ = "Anderer Hinweis"_a;
  edit_->Perform(WM_EDITERRORHINT, 1, 0);
  ASSERT_NE(CurrentBalloon, nullptr);
  EXPECT_EQ(CurrentBalloon->Text(), hint_);
  Application->ProcessMessages();
  EXPECT_NE(CurrentBalloon, nullptr);  // both hides were meant for the earlier show
  // A hide removed at once by the edit leaves its posted twin without effect on the next balloon.
  edit_->HideErrorHint();
  edit_->Perform(WM_EDITERRORHINT, 0, 0);
  EXPECT_EQ(CurrentBalloon, nullptr);
  edit_->Perform(WM_EDITERRORHINT, 1, 0);
  Application->ProcessMessages();
  EXPECT_NE(CurrentBalloon, nullptr);
  edit_->Perform(WM_EDITERRORHINT, 0, 0);
}

TEST_F(ErrorBalloonTest, SizeFollowsTheTextAndAnEditTakesItsBalloonAlong) {
  Leave();
  ASSERT_NE(CurrentBalloon, nullptr);
  const int oneLine = CurrentBalloon->Height();
  const int plainWidth = CurrentBalloon->Width();
  CurrentBalloon->SetText(hint_ + "\r\n" + hint_);
  EXPECT_GT(CurrentBalloon->Height(), oneLine + 8);
  EXPECT_EQ(CurrentBalloon->Width(), plainWidth);  // as wide as the longest line
  CurrentBalloon->SetText("/b" + hint_);
  EXPECT_GT(CurrentBalloon->Width(), plainWidth);

  delete edit_;
  edit_ = nullptr;
  EXPECT_EQ(CurrentBalloon, nullptr);
  EXPECT_FALSE(ErrorHookInstalled());
}

TEST_F(ErrorBalloonTest, NearTheBottomItOpensAboveWithoutArrow) {
  const TRect desktop = Screen->DesktopRect();
  form_->SetBounds(100, desktop.bottom - 50, 320, 60);
  Application->ProcessMessages();
  Leave();
  ASSERT_NE(CurrentBalloon, nullptr);
  EXPECT_EQ(CurrentBalloon->PlacementResult() & 1, 1);
  RECT r;
  GetWindowRect(CurrentBalloon->Handle(), &r);
  EXPECT_LE(r.bottom, desktop.bottom);
  HRGN shape = CurrentBalloon->CreateShapeRegion();
  EXPECT_TRUE(PtInRegion(shape, 20, 3));  // the body starts at the top
  EXPECT_FALSE(PtInRegion(shape, 20, CurrentBalloon->Height() - 3));
  DeleteObject(shape);
  edit_->Perform(WM_EDITERRORHINT, 0, 0);
}

}  // namespace
}  // namespace qz::edittest
