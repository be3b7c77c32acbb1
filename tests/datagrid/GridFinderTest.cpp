// The finder form: shown in front at its position, closed by frame clicks into other windows of the
// application (injected as non-client presses) and by another window's activation, left open otherwise.
#include "datagrid/FCustomGridFinder.h"

#include "platform/gui/WinUser.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// Another window of the application: a caption band at the top, a scroll bar band at the right, a size
// grip in the bottom-right corner; it counts the frame presses that reach it.
class TFramedForm : public TForm {
 public:
  TFramedForm() : TForm(nullptr, true) {}
  int FramePresses = 0;

 protected:
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_NCHITTEST) {
      const TPoint p = ScreenToClient(TPoint{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)});
      m.Result = HTCLIENT;
      if (p.y < 20) m.Result = HTCAPTION;
      else if (p.x > ClientWidth() - 16 && p.y > ClientHeight() - 16) m.Result = HTSIZE;
      else if (p.x > ClientWidth() - 16) m.Result = HTVSCROLL;
      return;
    }
    if (m.Msg == WM_NCLBUTTONDOWN || m.Msg == WM_NCRBUTTONDOWN) {
      ++FramePresses;
      return;  // no move or size loop in the test
    }
    TForm::WndProc(m);
  }
};

class GridFinder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitGui(); }
  GridFinder() { other_->AfterConstruction(); }
  void SetUp() override {
    other_->SetBorderStyle(bsNone);
    other_->SetBounds(50, 50, 300, 200);
    other_->Show();
    finder_.reset();  // one finder at a time
    finder_.reset(new TFCustomGridFinder(nullptr, true));
    finder_->SetBorderStyle(bsNone);
    finder_->AfterConstruction();
    finder_->ShowLeft = 400;
    finder_->ShowTop = 120;
    finder_->ShowText = "Eins\r\nZwei";
    finder_->Show();
    Application->ProcessMessages();
  }
  void Press(TPoint p, MouseButton button = MouseButton::Left) {
    MouseAt(other_->Handle(), p, MouseAction::Down, button);
    MouseAt(other_->Handle(), p, MouseAction::Up, button);
  }
  bool FinderOpen() { return finder_->Visible() && OpenFinderWindow == finder_->Handle(); }
  TOwned<TFramedForm> other_{new TFramedForm};
  TOwned<TFCustomGridFinder> finder_;
};

TEST_F(GridFinder, ShowsItsLinesInFrontAtItsPosition) {
  EXPECT_EQ(finder_->Caption(), "Suchen, Selektieren:");
  EXPECT_EQ(finder_->FinderLines->Count(), 2);
  EXPECT_EQ(finder_->Left(), 400);
  EXPECT_EQ(finder_->Top(), 120);
  EXPECT_EQ(GetForegroundWindow(), finder_->Handle());
  EXPECT_NE(FinderMouseHook, nullptr);
  EXPECT_EQ(finder_->ResultKey, '\0');
  finder_.reset();
  EXPECT_EQ(FinderMouseHook, nullptr);
  EXPECT_EQ(OpenFinderWindow, nullptr);
}

TEST_F(GridFinder, FrameClicksIntoOtherWindowsCloseItAndGoNowhere) {
  struct Case {
    const char* what;
    TPoint at;
    MouseButton button;
    bool closes;
  } cases[] = {
      {"client area", {100, 100}, MouseButton::Left, false},
      {"scroll bar", {292, 100}, MouseButton::Left, false},
      {"size grip", {292, 192}, MouseButton::Left, false},
      {"title bar, right button", {100, 10}, MouseButton::Right, true},
      {"title bar", {100, 10}, MouseButton::Left, true},
  };
  for (const Case& c : cases) {
    SetUp();
    other_->FramePresses = 0;
    Press(c.at, c.button);
    EXPECT_EQ(!FinderOpen(), c.closes) << c.what;
    EXPECT_EQ(other_->FramePresses, c.at.y < 20 || c.at.x < 292 ? 0 : 1) << c.what;
    if (!c.closes) continue;
    EXPECT_EQ(other_->FramePresses, 0) << c.what;  // swallowed
    EXPECT_EQ(finder_->ResultKey, 27) << c.what;
    // Once the finder is closed, frame clicks pass again.
    Press(TPoint{c.at.x + 50, c.at.y}, c.button);
    EXPECT_EQ(other_->FramePresses, 1) << c.what;
  }
}

TEST_F(GridFinder, AnotherWindowsActivationClosesItAsATitleBarClickWould) {
  SetActiveWindow(other_->Handle());  // what the window manager does for a title-bar click
  Application->ProcessMessages();
  EXPECT_FALSE(FinderOpen());
  EXPECT_EQ(finder_->ResultKey, 27);
}

TEST_F(GridFinder, ClosingWithoutOkGivesEsc) {
  finder_->SetModalResult(mrOk);
  finder_->Close();
  EXPECT_EQ(finder_->ResultKey, '\0');
  finder_->Show();  // shown again: a hidden form takes no second close
  finder_->SetModalResult(mrNone);
  finder_->Close();
  EXPECT_EQ(finder_->ResultKey, 27);
}

}  // namespace
}  // namespace qz
