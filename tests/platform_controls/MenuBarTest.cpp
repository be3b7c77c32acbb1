// The form's menu bar: it takes its row from the client area, its items open their sub-items by click, by
// Alt with the hot key and by F10, and a chosen item is clicked.
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Menus.h"
#include "tests/platform_controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace qz::ctltest {
namespace {

class MenuBarTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(100, 100, 300, 200);
    box_ = new TKeyBox(form_.get());
    box_->SetParent(form_.get());
    box_->SetBounds(10, 10, 100, 50);
    form_->Show();
    Application->ProcessMessages();
    clientWithoutMenu_ = form_->ClientHeight();
    menu_ = new TMainMenu(form_.get());
    file_ = Add(menu_->Items(), "&Datei");
    open_ = Add(file_, "Ö&ffnen");
    save_ = Add(file_, "&Speichern");
    edit_ = Add(menu_->Items(), "&Bearbeiten");
    copy_ = Add(edit_, "&Kopieren");
    help_ = Add(menu_->Items(), "&Hilfe");  // no sub-items: chosen directly
    form_->SetMenu(menu_);
    box_->SetFocus();
    Application->ProcessMessages();
  }
  void TearDown() override {
    timer_.reset();
    form_.reset();
    ControlsTest::TearDown();
  }
  TMenuItem* Add(TMenuItem* parent, const char* caption) {
    auto* item = new TMenuItem(form_.get());
    item->SetCaption(caption);
    item->OnClick = [this](TObject* sender) { log_.push_back(StripHotkey(static_cast<TMenuItem*>(sender)->Caption())); };
    parent->Add(item);
    return item;
  }
  // Runs the steps from a timer while the bar is tracked.
  void DuringMenu(std::vector<std::function<void()>> steps) {
    timer_.reset(new TTimer(nullptr));
    timer_->SetInterval(5);
    auto next = std::make_shared<std::size_t>(0);
    timer_->SetOnTimer([this, steps, next](TObject*) {
      if (*next < steps.size() && PopupMenuActive()) steps[(*next)++]();
    });
  }
  // A mouse action at the middle of a screen rectangle (sent through the form's window).
  void MouseAt(TRect screen, MouseAction action) {
    TPoint p = form_->ScreenToClient(Point((screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2));
    SimulateMouse(form_->Handle(), p, action, MouseButton::Left);
  }
  void Key(UINT vk, bool down, const AnsiString& text = AnsiString()) { SimulateKey(box_->Handle(), vk, down, text); }
  void Press(UINT vk) {
    Key(vk, true);
    Key(vk, false);
  }

  TOwned<TForm> form_;
  TKeyBox* box_ = nullptr;
  TMainMenu* menu_ = nullptr;
  TMenuItem *file_, *open_, *save_, *edit_, *copy_, *help_;
  std::vector<AnsiString> log_;
  TOwned<TTimer> timer_;
  int clientWithoutMenu_ = 0;
};

TEST_F(MenuBarTest, TheBarTakesItsRowAboveTheClientAreaAndIsPainted) {
  EXPECT_EQ(form_->ClientHeight(), clientWithoutMenu_ - GetSystemMetrics(SM_CYMENU));
  TRect file = MenuBarItemRect(form_.get(), file_);
  TRect edit = MenuBarItemRect(form_.get(), edit_);
  TPoint origin = form_->ClientOrigin();
  EXPECT_EQ(file.bottom, origin.y);
  EXPECT_EQ(file.top, origin.y - GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(file.left, origin.x);
  EXPECT_EQ(edit.left, file.right);
  EXPECT_EQ(MenuBarItemAt(form_.get(), Point(edit.left + 2, edit.top + 2)), edit_);
  EXPECT_EQ(MenuBarItemAt(form_.get(), Point(file.left + 2, origin.y + 2)), nullptr);  // the client area
  // Text was drawn on the bar: not every pixel of the item has the menu colour.
  TRect wr;
  GetWindowRect(form_->Handle(), &wr);
  HDC dc = GetWindowDC(form_->Handle());
  int other = 0;
  for (int y = file.top; y < file.bottom; ++y)
    for (int x = file.left; x < file.right; ++x)
      other += GetPixel(dc, x - wr.left, y - wr.top) != ColorToRGB(clMenu);
  ReleaseDC(form_->Handle(), dc);
  EXPECT_GT(other, 10);
  form_->SetMenu(nullptr);  // the row goes back to the client area
  EXPECT_EQ(form_->ClientHeight(), clientWithoutMenu_);
}

TEST_F(MenuBarTest, ClickOnAnItemOpensItsSubItemsAndClickingOneFiresOnClick) {
  HWND filePopup = nullptr;
  DuringMenu({[&] {
                filePopup = PopupMenuWindow(file_);
                MouseAt(MenuBarItemRect(form_.get(), edit_), MouseAction::Move);  // slides over to the next item
              },
              [&] {
                EXPECT_EQ(PopupMenuWindow(file_), nullptr);
                MouseAt(PopupItemRect(copy_), MouseAction::Move);
                MouseAt(PopupItemRect(copy_), MouseAction::Down);
                MouseAt(PopupItemRect(copy_), MouseAction::Up);
              }});
  MouseAt(MenuBarItemRect(form_.get(), file_), MouseAction::Down);
  MouseAt(MenuBarItemRect(form_.get(), file_), MouseAction::Up);
  ASSERT_TRUE(PumpUntil([&] { return !log_.empty(); }));
  EXPECT_NE(filePopup, nullptr);
  EXPECT_EQ(log_, std::vector<AnsiString>{"Kopieren"});
  EXPECT_FALSE(PopupMenuActive());
}

TEST_F(MenuBarTest, ClickOnAnItemWithoutSubItemsChoosesItAndASecondClickCloses) {
  MouseAt(MenuBarItemRect(form_.get(), help_), MouseAction::Down);
  MouseAt(MenuBarItemRect(form_.get(), help_), MouseAction::Up);
  ASSERT_TRUE(PumpUntil([&] { return !log_.empty(); }));
  EXPECT_EQ(log_, std::vector<AnsiString>{"Hilfe"});
  bool opened = false;
  DuringMenu({[&] {
    opened = PopupMenuWindow(file_) != nullptr;
    MouseAt(MenuBarItemRect(form_.get(), file_), MouseAction::Down);  // the open item again: closes
    MouseAt(MenuBarItemRect(form_.get(), file_), MouseAction::Up);
  }});
  MouseAt(MenuBarItemRect(form_.get(), file_), MouseAction::Down);
  MouseAt(MenuBarItemRect(form_.get(), file_), MouseAction::Up);
  EXPECT_TRUE(PumpUntil([&] { return opened && !PopupMenuActive(); }));
  EXPECT_TRUE(opened);
  EXPECT_EQ(log_.size(), 1u);
}

TEST_F(MenuBarTest, AltWithTheHotKeyOpensTheItemAndKeysChoose) {
  // Alt+B opens "Bearbeiten" with its first item selected; Enter chooses it.
  DuringMenu({[&] {
    EXPECT_NE(PopupMenuWindow(edit_), nullptr);
    Press(VK_RETURN);
  }});
  Key(VK_MENU, true);
  Key('B', true, "b");
  Key('B', false);
  Key(VK_MENU, false);
  ASSERT_TRUE(PumpUntil([&] { return !log_.empty(); }));
  EXPECT_EQ(log_, std::vector<AnsiString>{"Kopieren"});
  EXPECT_TRUE(box_->Typed.empty());  // neither the hot key nor the Enter reach the control
}

TEST_F(MenuBarTest, AltAloneAndF10SelectTheBarAndArrowsAndHotKeysMoveOn) {
  // Alt released alone: "Datei" is selected; Right moves to "Bearbeiten", Left back, Down opens "Datei" and
  // the sub-item's hot key chooses.
  DuringMenu({[&] {
    EXPECT_EQ(PopupMenuWindow(file_), nullptr);
    for (UINT vk : {VK_RIGHT, VK_LEFT, VK_DOWN}) Press(vk);
    Key('S', true, "s");
    Key('S', false);
  }});
  Key(VK_MENU, true);
  Key(VK_MENU, false);
  ASSERT_TRUE(PumpUntil([&] { return !log_.empty(); }));
  EXPECT_EQ(log_, std::vector<AnsiString>{"Speichern"});
  // F10, then Right at an item without sub-items goes to the next bar item; Escape twice leaves.
  log_.clear();
  DuringMenu({[&] {
    Press(VK_DOWN);
    Press(VK_RIGHT);
  },
              [&] {
                EXPECT_NE(PopupMenuWindow(edit_), nullptr);
                Press(VK_ESCAPE);
                Press(VK_ESCAPE);
              }});
  Press(VK_F10);
  EXPECT_TRUE(PumpUntil([&] { return !PopupMenuActive() && GetCapture() == nullptr; }));
  Application->ProcessMessages();
  EXPECT_TRUE(log_.empty());
  EXPECT_FALSE(PopupMenuActive());
}

}  // namespace
}  // namespace qz::ctltest
