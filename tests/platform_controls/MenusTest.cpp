// Menus: item lists, radio groups, short cuts and their texts, items read from a description, and the pop-up
// menu's modal loop driven by the keyboard and by the mouse.
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/FormReader.h"
#include "platform/controls/Menus.h"
#include "tests/platform_controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qz::ctltest {
namespace {

// Checks menu items on their own first, then a pop-up menu's modal loop. Popup returns only once
// the menu has closed, so a test prepares its input before the call: keys are queued with Keys,
// and steps that need the open menu are run from a timer by DuringPopup. In the fixture OnPopup
// and the items' OnClick append to log_, whose order tells what happened. The later tests tie a
// menu to a control, where a right click or a short cut reaches it, and read one from a
// description.
TEST(MenuItems, ListOperationsAndErrors) {
  TOwned<TPopupMenu> menu(new TPopupMenu(nullptr));
  auto* a = new TMenuItem(menu.get());
  auto* b = new TMenuItem(menu.get());
  auto* c = new TMenuItem(menu.get());
  a->SetCaption("&Datei");
  b->SetCaption("Be&arbeiten");
  c->SetCaption("&Hilfe");
  menu->Items()->Add(a);
  menu->Items()->Add(c);
  menu->Items()->Insert(1, b);
  EXPECT_EQ(menu->Items()->Count(), 3);
  EXPECT_EQ(menu->Items()->Items(1), b);
  EXPECT_EQ(b->MenuIndex(), 1);
  // Find ignores both the hot key mark and the case: the caption is "Be&arbeiten".
  EXPECT_EQ(menu->Items()->Find("bearbeiten"), b);
  EXPECT_EQ(menu->Items()->Find("Ansicht"), nullptr);
  EXPECT_EQ(b->GetParentMenu(), menu.get());
  // b already has a parent, and an item can be in one list only.
  EXPECT_THROW(menu->Items()->Add(b), EMenuError);
  // The list holds three items, so 9 is out of range. The item made for this call has menu as its
  // owner although it never enters the list.
  EXPECT_THROW(menu->Items()->Insert(9, new TMenuItem(menu.get())), EMenuError);
  menu->Items()->Delete(0);  // taken out, not freed
  EXPECT_EQ(a->Parent(), nullptr);
  // With a taken out the list is b, c, so c has moved from 2 to 1.
  EXPECT_EQ(menu->Items()->IndexOf(c), 1);
  a->Add(new TMenuItem(menu.get()));
  a->Free();  // frees its sub-item too
  c->SetMenuIndex(0);
  EXPECT_EQ(menu->Items()->Items(0), c);
  menu->Items()->Clear();
  EXPECT_EQ(menu->Items()->Count(), 0);
}

TEST(MenuItems, RadioItemsOfAGroupExcludeEachOtherAndAutoCheckToggles) {
  TOwned<TPopupMenu> menu(new TPopupMenu(nullptr));
  std::vector<TMenuItem*> items;
  for (int i = 0; i < 3; ++i) {
    items.push_back(new TMenuItem(menu.get()));
    items.back()->SetRadioItem(true);
    // Items 0 and 1 form group 1, item 2 is alone in group 2.
    items.back()->SetGroupIndex(i < 2 ? 1 : 2);
    menu->Items()->Add(items.back());
  }
  items[0]->SetChecked(true);
  items[2]->SetChecked(true);
  // Checking item 1 clears item 0 of the same group, which was checked first.
  items[1]->SetChecked(true);
  EXPECT_FALSE(items[0]->Checked());
  EXPECT_TRUE(items[1]->Checked());
  EXPECT_TRUE(items[2]->Checked());  // another group
  // With AutoCheck the click itself changes the check mark, and it does so under the group's rule:
  // item 0 comes on and item 1 goes off.
  items[0]->SetAutoCheck(true);
  items[0]->Click();
  EXPECT_TRUE(items[0]->Checked());
  EXPECT_FALSE(items[1]->Checked());
}

TEST(MenuItems, ShortCutTexts) {
  struct Case {
    TShortCut shortCut;
    const char* text;
  } cases[] = {{ShortCut('S', {ssCtrl}), "Strg+S"},
               {ShortCut(VK_F3, {ssShift}), "Umsch+F3"},
               {ShortCut(VK_DELETE, {ssAlt, ssCtrl}), "Strg+Alt+Entf"},
               {ShortCut(VK_RETURN, {}), "Eingabe"}};
  // Each case is converted both ways. The modifiers' order in the text is fixed: {ssAlt, ssCtrl}
  // still gives "Strg+Alt+".
  for (const Case& c : cases) {
    EXPECT_EQ(ShortCutToText(c.shortCut), c.text);
    EXPECT_EQ(TextToShortCut(c.text), c.shortCut) << c.text;
  }
  // An unknown key name gives 0, not an exception.
  EXPECT_EQ(TextToShortCut("Strg+Unbekannt"), 0);
  EXPECT_EQ(ShortCut('S', {ssCtrl}), 'S' | scCtrl);
  // A single & marks the hot key and is dropped, a doubled one stands for a literal &. That is why
  // "A && B" has no hot key below.
  EXPECT_EQ(StripHotkey("&Datei && Ordner"), "Datei & Ordner");
  EXPECT_EQ(GetHotkey("Be&arbeiten"), 'a');
  EXPECT_EQ(GetHotkey("A && B"), 0);
}

// ---- the pop-up menu ------------------------------------------------------------------------------------------

class PopupMenuTest : public ControlsTest {
 protected:
  // The list is Öffnen, separator, Speichern, Weitere (with Tief below it), Beenden; the key
  // sequences in the tests count on this order.
  void SetUp() override {
    ControlsTest::SetUp();
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(100, 100, 300, 200);
    panel_ = new TTestPanel(form_.get());
    panel_->SetParent(form_.get());
    panel_->SetBounds(10, 10, 100, 50);
    menu_ = new TPopupMenu(form_.get());
    menu_->OnPopup = [this](TObject*) { log_.push_back("popup"); };
    open_ = Add(menu_->Items(), "Ö&ffnen");
    Add(menu_->Items(), "-");
    save_ = Add(menu_->Items(), "&Speichern");
    sub_ = Add(menu_->Items(), "&Weitere");
    deep_ = Add(sub_, "&Tief");
    quit_ = Add(menu_->Items(), "&Beenden");
    form_->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    form_.reset();
    ControlsTest::TearDown();
  }
  // parent may be the menu's root item or any other item, which thereby gets a sub-menu. Clicks
  // are logged without the hot key mark, so "&Tief" appears as "Tief".
  TMenuItem* Add(TMenuItem* parent, const char* caption) {
    auto* item = new TMenuItem(form_.get());
    item->SetCaption(caption);
    item->OnClick = [this](TObject* sender) { log_.push_back(StripHotkey(static_cast<TMenuItem*>(sender)->Caption())); };
    parent->Add(item);
    return item;
  }
  // Called before Popup, the keys wait in the queue until the menu's loop reads them; called from
  // a DuringPopup step, they reach the loop already running.
  void Keys(std::initializer_list<UINT> keys) {
    for (UINT vk : keys) {
      SimulateKey(form_->Handle(), vk, true);
      SimulateKey(form_->Handle(), vk, false);
    }
  }
  // Runs the steps from a timer while the menu's loop runs.
  void DuringPopup(std::vector<std::function<void()>> steps) {
    // Replacing the timer also drops the steps of an earlier call.
    timer_.reset(new TTimer(nullptr));
    timer_->SetInterval(5);
    // The timer's handler captures by value and cannot change its copies, so the position is kept
    // behind a shared pointer.
    auto next = std::make_shared<std::size_t>(0);
    timer_->SetOnTimer([this, steps, next](TObject*) {
      // One step per tick, and none before the menu is open. The position advances before the step
      // runs, so a tick arriving inside a step would not repeat it.
      if (*next < steps.size() && PopupMenuActive()) steps[(*next)++]();
    });
  }
  void MouseOn(TMenuItem* item, MouseAction action) {
    // The item's own list must be open, since its window is the target. ASSERT_NE leaves only this
    // helper, not the calling test.
    HWND w = PopupMenuWindow(item->Parent());
    ASSERT_NE(w, nullptr);
    TRect r = PopupItemRect(item);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    // PopupItemRect is in screen coordinates, so the window's client origin is subtracted from the
    // middle of the item.
    SimulateMouse(w, Point((r.left + r.right) / 2 - origin.x, (r.top + r.bottom) / 2 - origin.y), action,
                  MouseButton::Left);
  }

  TOwned<TForm> form_;
  TTestPanel* panel_ = nullptr;
  TPopupMenu* menu_ = nullptr;
  TMenuItem *open_, *save_, *sub_, *deep_, *quit_;
  std::vector<AnsiString> log_;
  TOwned<TTimer> timer_;
};

TEST_F(PopupMenuTest, KeyboardChoosesSkippingSeparatorsAndClicksAfterClosing) {
  // The first Down selects Öffnen, the second passes over the separator to Speichern.
  Keys({VK_DOWN, VK_DOWN, VK_RETURN});
  menu_->Popup(150, 150);
  EXPECT_EQ(log_, (std::vector<AnsiString>{"popup", "Speichern"}));
  EXPECT_FALSE(PopupMenuActive());
  EXPECT_EQ(menu_->PopupPoint(), Point(150, 150));
}

TEST_F(PopupMenuTest, SubmenuOpensWithRightAndHotkeysChoose) {
  // Up with nothing selected starts at the last item, Beenden, and the next one reaches Weitere.
  // Right opens its sub-menu with Tief selected, so Return chooses that.
  Keys({VK_UP, VK_UP, VK_RIGHT, VK_RETURN});
  menu_->Popup(150, 150);
  EXPECT_EQ(log_, (std::vector<AnsiString>{"popup", "Tief"}));
  log_.clear();
  // The hot key chooses at once, without Return.
  SimulateKey(form_->Handle(), 'B', true, "b");
  SimulateKey(form_->Handle(), 'B', false);
  menu_->Popup(150, 150);
  EXPECT_EQ(log_, (std::vector<AnsiString>{"popup", "Beenden"}));
}

TEST_F(PopupMenuTest, EscapeClosesTheSubmenuThenTheMenuAndDisabledItemsAreNotChosen) {
  save_->SetEnabled(false);
  // The two Escapes at the end are both needed, one for the sub-menu and one for the menu. Had
  // Return clicked the disabled item, "Speichern" would follow "popup" in the log.
  Keys({VK_DOWN, VK_DOWN, VK_RETURN, VK_DOWN, VK_RIGHT, VK_ESCAPE, VK_ESCAPE});
  menu_->Popup(150, 150);
  EXPECT_EQ(log_, std::vector<AnsiString>{"popup"});
  EXPECT_FALSE(PopupMenuActive());
}

TEST_F(PopupMenuTest, MouseHoverOpensTheSubmenuAndReleaseOnAnItemChoosesIt) {
  // Hovering and clicking are separate steps because deep_'s window exists only after the hover
  // over sub_ has opened it.
  DuringPopup({[this] { MouseOn(sub_, MouseAction::Move); },
               [this] { MouseOn(deep_, MouseAction::Move); },
               [this] {
                 MouseOn(deep_, MouseAction::Down);
                 MouseOn(deep_, MouseAction::Up);
               }});
  menu_->Popup(150, 150);
  EXPECT_EQ(log_, (std::vector<AnsiString>{"popup", "Tief"}));
}

TEST_F(PopupMenuTest, ClickOutsideCancels) {
  DuringPopup({[this] {
    // The point is relative to the menu's own window and lies above and to the left of it.
    SimulateMouse(PopupMenuWindow(menu_->Items()), Point(-50, -50), MouseAction::Down, MouseButton::Left);
  }});
  menu_->Popup(150, 150);
  EXPECT_EQ(log_, std::vector<AnsiString>{"popup"});
}

TEST_F(PopupMenuTest, OwnerDrawMeasuresAndDrawsThroughTheItemEvents) {
  menu_->SetOwnerDraw(true);
  int drawn = 0;
  open_->OnMeasureItem = [](TObject*, TCanvas*, int& w, int& h) { h = 40; };
  open_->OnAdvancedDrawItem = [&](TObject*, TCanvas* c, TRect r, TOwnerDrawState) {
    ++drawn;
    c->FillRect(r);
  };
  int height = 0;
  DuringPopup({[&] {
                 // The item's rectangle is read while the menu is open, and UpdateWindow forces
                 // the painting, so the draw event has come before the next step closes the menu.
                 height = RectHeight(PopupItemRect(open_));
                 UpdateWindow(PopupMenuWindow(menu_->Items()));
               },
               [this] { Keys({VK_ESCAPE}); }});
  menu_->Popup(150, 150);
  EXPECT_EQ(height, 40);
  EXPECT_GT(drawn, 0);
}

TEST_F(PopupMenuTest, RightClickOnAControlOpensItsMenuWithAutoPopup) {
  SetPopupMenuOf(panel_, menu_);
  // Set up before the click, as the menu opens inside ProcessMessages and that call returns only
  // when Escape has closed it.
  DuringPopup({[this] { Keys({VK_ESCAPE}); }});
  SimulateMouse(panel_->Handle(), Point(20, 20), MouseAction::Down, MouseButton::Right);
  SimulateMouse(panel_->Handle(), Point(20, 20), MouseAction::Up, MouseButton::Right);
  Application->ProcessMessages();
  EXPECT_EQ(log_, std::vector<AnsiString>{"popup"});
  EXPECT_EQ(menu_->PopupComponent(), panel_);
  // The menu stays linked to the panel; only the opening by right click is switched off, so the
  // log keeps its single entry.
  menu_->SetAutoPopup(false);
  SimulateMouse(panel_->Handle(), Point(20, 20), MouseAction::Down, MouseButton::Right);
  SimulateMouse(panel_->Handle(), Point(20, 20), MouseAction::Up, MouseButton::Right);
  Application->ProcessMessages();
  EXPECT_EQ(log_.size(), 1u);
}

// A control that answers its right click itself (a nonzero result) opens no menu of its own.
class THandlingBox : public TTestPanel {
 public:
  using TTestPanel::TTestPanel;

 protected:
  void Dispatch(TMessage& m) override {
    TTestPanel::Dispatch(m);
    // Set after the inherited handling, so that nothing there can overwrite the answer.
    if (m.Msg == WM_RBUTTONUP) m.Result = 1;
  }
};

TEST_F(PopupMenuTest, ARightClickAnsweredByTheControlOpensNoMenu) {
  auto* box = new THandlingBox(form_.get());
  box->SetParent(panel_);
  SetPopupMenuOf(box, menu_);
  SimulateMouse(box->Handle(), Point(20, 20), MouseAction::Down, MouseButton::Right);
  SimulateMouse(box->Handle(), Point(20, 20), MouseAction::Up, MouseButton::Right);
  Application->ProcessMessages();
  EXPECT_TRUE(log_.empty());
}

TEST_F(PopupMenuTest, ShortCutOfTheFocusedControlsMenuClicksTheItem) {
  auto* box = new TKeyBox(form_.get());
  box->SetParent(panel_);
  // The menu hangs on the parent panel, not on the focused box, so the short cut has to be found
  // by way of the parent. It is never opened, hence no "popup" in the log.
  SetPopupMenuOf(panel_, menu_);
  save_->SetShortCut(ShortCut('S', {ssCtrl}));
  box->SetFocus();
  SimulateKey(box->Handle(), VK_CONTROL, true);
  SimulateKey(box->Handle(), 'S', true);
  SimulateKey(box->Handle(), 'S', false);
  SimulateKey(box->Handle(), VK_CONTROL, false);
  Application->ProcessMessages();
  EXPECT_EQ(log_, std::vector<AnsiString>{"Speichern"});
  // The Control key itself may have reached the box, but the S that served as short cut must not
  // be the last key seen there.
  EXPECT_TRUE(box->KeysDown.empty() || box->KeysDown.back() != 'S');
}

TEST_F(PopupMenuTest, MenuFreedWithItsControlsForgetsTheLink) {
  SetPopupMenuOf(panel_, menu_);
  EXPECT_EQ(PopupMenuOf(panel_), menu_);
  // The panel outlives the menu here, so its link must be cleared by the menu's going, not by its
  // own.
  menu_->Free();
  menu_ = nullptr;
  EXPECT_EQ(PopupMenuOf(panel_), nullptr);
}

TEST_F(PopupMenuTest, ItemsNestedInADescription) {
  const char* text = R"(object MenuForm: TForm
  object PopupMenu1: TPopupMenu
    AutoPopup = False
    object Eintrag1: TMenuItem
      Caption = '&Eins'
      ShortCut = 16467
    end
    object Eintrag2: TMenuItem
      Caption = 'Zwei'
      object Eintrag3: TMenuItem
        Caption = 'Drei'
        Checked = True
      end
    end
  end
end
)";
  TOwned<TForm> f(TForm::CreateNew(nullptr));
  TFormReader reader(f.get());
  reader.Read(text);
  reader.Finish();
  auto* menu = static_cast<TPopupMenu*>(f->FindComponent("PopupMenu1"));
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->AutoPopup());
  ASSERT_EQ(menu->Items()->Count(), 2);
  // 16467 is 16384 for Ctrl plus 83, the code of 'S'.
  EXPECT_EQ(menu->Items()->Items(0)->ShortCut(), 'S' | scCtrl);
  ASSERT_EQ(menu->Items()->Items(1)->Count(), 1);
  EXPECT_TRUE(menu->Items()->Items(1)->Items(0)->Checked());
  EXPECT_EQ(menu->Items()->Items(1)->Items(0)->GetParentComponent(), menu->Items()->Items(1));
  // An item at the top level names the menu as its parent component, not the root item that holds
  // the list; a nested one names the item above it.
  EXPECT_EQ(menu->Items()->Items(0)->GetParentComponent(), menu);
}

}  // namespace
}  // namespace qz::ctltest
