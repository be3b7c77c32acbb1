// The windowed control framework: child notifications handed back as CN_*, window teardown while the
// control is still mapped, focus across a recreated window, hint, colour and font changes reaching existing
// children, the PopupMenu link, the wheel's notch events, the limits of a resize, an exit that keeps the focus,
// the form's focus changes heard by every control, and a control's drag.
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Grids.h"
#include "platform/controls/Menus.h"
#include "platform/controls/RichEdit.h"
#include "tests/platform_controls/StdCtrlsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace qz::ctltest {
namespace {

class WinControlTest : public StdCtrlsTest {
 protected:
  // Records the CN_* messages a control gets and answers them with `answer`.
  void RecordNotifications(TWinControl* c, LRESULT answer = 0) {
    TWndMethod old = c->WindowProc;
    c->WindowProc = [this, old, answer](TMessage& m) {
      if (m.Msg >= CN_BASE && m.Msg < CN_BASE + 0x400) {
        reflected_.push_back(m.Msg);
        m.Result = answer;
        return;
      }
      old(m);
    };
  }
  std::vector<UINT> reflected_;
};

// ---- notifications ------------------------------------------------------------------------------------------

TEST_F(WinControlTest, ChildNotificationsComeBackToTheChildAsCnMessages) {
  auto* child = Add<TTestPanel>(10, 10, 50, 50);
  RecordNotifications(child, 77);
  HWND h = child->Handle();
  auto id = static_cast<UINT>(GetWindowLongPtr(h, GWLP_ID));
  ASSERT_NE(id, 0u);
  NMHDR nm{h, id, 1};
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_LISTBOX;
  dis.hwndItem = h;
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ODT_LISTBOX;
  mis.CtlID = id;
  DELETEITEMSTRUCT del;
  del.hwndItem = h;
  COMPAREITEMSTRUCT cmp;
  cmp.hwndItem = h;
  auto handle = reinterpret_cast<LPARAM>(h);
  const std::vector<std::pair<UINT, LPARAM>> cases = {
      {WM_COMMAND, handle},
      {WM_NOTIFY, reinterpret_cast<LPARAM>(&nm)},
      {WM_DRAWITEM, reinterpret_cast<LPARAM>(&dis)},
      {WM_MEASUREITEM, reinterpret_cast<LPARAM>(&mis)},
      {WM_DELETEITEM, reinterpret_cast<LPARAM>(&del)},
      {WM_COMPAREITEM, reinterpret_cast<LPARAM>(&cmp)},
      {WM_CTLCOLOREDIT, handle},
      {WM_CTLCOLORSTATIC, handle},
      {WM_HSCROLL, handle},
      {WM_VSCROLL, handle},
  };
  for (auto [msg, lParam] : cases) {
    reflected_.clear();
    EXPECT_EQ(SendMessage(form_->Handle(), msg, 0, lParam), 77) << msg;
    EXPECT_EQ(reflected_, std::vector<UINT>{CN_BASE + msg}) << msg;
  }
  // A form's own scroll bars (no window in lParam) and another child's id reach no child.
  reflected_.clear();
  SendMessage(form_->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
  mis.CtlID = id + 1000;
  SendMessage(form_->Handle(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
  EXPECT_TRUE(reflected_.empty());
}

TEST_F(WinControlTest, ButtonClickReachesTheButtonUnderAFormAndTheForeignParentOtherwise) {
  // Under a form that handles nothing itself, the button hears its own click.
  auto* button = Add<TButton>(10, 10, 75, 25);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  SendMessage(button->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);
  RecordNotifications(button);
  SendMessage(button->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(reflected_, std::vector<UINT>{CN_COMMAND});
  reflected_.clear();
  clicks = 0;

  // Under a window of no control, the window gets WM_COMMAND and the button nothing.
  static std::vector<std::pair<WPARAM, LPARAM>> commands;
  commands.clear();
  WNDCLASS wc;
  wc.lpszClassName = "QzTestForeignParent";
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg == WM_COMMAND) commands.emplace_back(wParam, lParam);
    return DefWindowProc(hwnd, msg, wParam, lParam);
  };
  RegisterClass(wc);
  HWND foreign = CreateWindowEx(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, HInstance, nullptr);
  ASSERT_NE(foreign, nullptr);
  {
    TButton alone(nullptr);
    alone.SetParentWindow(foreign);
    RecordNotifications(&alone);
    alone.OnClick = [&](TObject*) { ++clicks; };
    SendMessage(alone.Handle(), BM_CLICK, 0, 0);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(HIWORD(commands[0].first), BN_CLICKED);
    EXPECT_EQ(commands[0].second, reinterpret_cast<LPARAM>(alone.Handle()));
    EXPECT_TRUE(reflected_.empty());
  }
  DestroyWindow(foreign);
  UnregisterClass(wc.lpszClassName, HInstance);
  EXPECT_EQ(clicks, 0);
}

TEST_F(WinControlTest, RichEditNotificationsReachItsEventsThroughTheParent) {
  auto* edit = Add<TRichEdit>(10, 10, 200, 80);
  int changes = 0, selections = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  edit->OnSelectionChange = [&](TObject*) { ++selections; };
  edit->SetText("Hallo");
  EXPECT_GE(changes, 1);
  edit->SetSelStart(2);
  EXPECT_GE(selections, 1);
}

// ---- teardown ---------------------------------------------------------------------------------------------------

std::map<HWND, int>& NcDestroys() {
  static std::map<HWND, int> counts;
  return counts;
}

LRESULT RecordingClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCDESTROY) ++NcDestroys()[hwnd];
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A control over a window class of its own, as the standard controls subclass theirs.
class TSubclassingControl : public TWinControl {
 public:
  explicit TSubclassingControl(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 40, 20); }

 protected:
  void CreateParams(TCreateParams& p) override {
    TWinControl::CreateParams(p);
    defWndProc_ = &RecordingClassProc;
  }
};

TEST_F(WinControlTest, SubclassedWindowClassSeesItsLastMessageWhenTheControlGoes) {
  NcDestroys().clear();
  auto* child = new TSubclassingControl(form_.get());
  child->SetParent(form_.get());
  HWND freedAlone = child->Handle();
  delete child;

  auto* grandChild = new TSubclassingControl(form_.get());
  auto* panel = Add<TTestPanel>(0, 0, 100, 100);
  grandChild->SetParent(panel);
  HWND withForm = grandChild->Handle();

  HWND parentWindow = form_->Handle();
  auto* floating = new TSubclassingControl(nullptr);
  floating->SetParentWindow(parentWindow);
  HWND withParentWindow = floating->Handle();
  floating->Free();

  form_.reset();  // frees the panel and its child with the form
  for (HWND h : {freedAlone, withForm, withParentWindow}) {
    EXPECT_EQ(NcDestroys()[h], 1);
    EXPECT_EQ(TWinControl::FromHandle(h), nullptr);
    EXPECT_FALSE(IsWindow(h));
  }
}

TEST_F(WinControlTest, ControlBeingFreedTakesNoPartInItsWindowsLastMessages) {
  auto* edit = Add<TEdit>(10, 10, 100, 21);
  int exits = 0;
  edit->OnExit = [&](TObject*) { ++exits; };
  std::vector<UINT> seen;
  edit->WindowProc = [&seen, old = edit->WindowProc](TMessage& m) {
    seen.push_back(m.Msg);
    old(m);
  };
  edit->SetFocus();
  ASSERT_EQ(GetFocus(), edit->Handle());
  seen.clear();
  edit->Free();
  // The window's destruction went past the control's WindowProc (whose captures are gone by then).
  EXPECT_TRUE(std::find(seen.begin(), seen.end(), static_cast<UINT>(WM_NCDESTROY)) == seen.end());
  EXPECT_EQ(exits, 0);
}

// ---- focus --------------------------------------------------------------------------------------------------------

TEST_F(WinControlTest, FocusedControlKeepsTheFocusWhenItsWindowIsRecreated) {
  auto* first = Add<TEdit>(10, 10, 100, 21);
  auto* second = Add<TEdit>(10, 40, 100, 21);
  second->SetFocus();
  HWND old = second->Handle();
  second->SetBorderStyle(bsNone);  // recreates the window
  ASSERT_NE(second->Handle(), old);
  EXPECT_EQ(GetFocus(), second->Handle());
  EXPECT_EQ(form_->ActiveControl(), second);
  // An unfocused control's new window takes no focus.
  first->SetCharCase(ecUpperCase);
  EXPECT_EQ(GetFocus(), second->Handle());
}

TEST_F(WinControlTest, SetFocusFocusesTheActiveControlAfterAForeignWindowTookTheFocus) {
  auto* edit = Add<TEdit>(10, 10, 100, 21);
  edit->SetFocus();
  ASSERT_EQ(form_->ActiveControl(), edit);
  HWND foreign = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 60, 100, 21, form_->Handle(), nullptr,
                                HInstance, nullptr);
  ::qz::SetFocus(foreign);
  ASSERT_EQ(GetFocus(), foreign);
  ASSERT_EQ(form_->ActiveControl(), edit);
  edit->SetFocus();
  EXPECT_EQ(GetFocus(), edit->Handle());
  DestroyWindow(foreign);
}

// ---- parent properties ---------------------------------------------------------------------------------------------

TEST_F(WinControlTest, ParentChangesReachExistingChildrenThatFollowTheirParent) {
  auto* panel = Add<TTestPanel>(0, 0, 200, 100);
  panel->SetParentColor(true);
  auto* follower = new TTestLabel(form_.get());
  follower->SetParent(panel);
  auto* own = new TTestLabel(form_.get());
  own->SetParent(panel);
  own->SetShowHint(false);
  own->SetColor(clRed);
  own->Font()->SetSize(20);

  form_->SetShowHint(true);
  EXPECT_TRUE(panel->ShowHint());
  EXPECT_TRUE(follower->ShowHint());
  EXPECT_TRUE(follower->ParentShowHint());
  EXPECT_FALSE(own->ShowHint());
  form_->SetShowHint(false);
  EXPECT_FALSE(follower->ShowHint());

  form_->SetColor(clYellow);
  EXPECT_EQ(follower->Color(), clYellow);
  EXPECT_EQ(own->Color(), clRed);
  form_->Font()->SetSize(14);
  EXPECT_EQ(follower->Font()->Size(), 14);
  EXPECT_TRUE(follower->ParentFont());
  EXPECT_EQ(own->Font()->Size(), 20);
}

// ---- pop-up menu and wheel -----------------------------------------------------------------------------------------

TEST_F(WinControlTest, PopupMenuIsAPublishedLinkThatForgetsAFreedMenu) {
  auto* edit = Add<TEdit>(10, 10, 100, 21);
  for (TClass cls : {TEdit::StaticClass(), TMemo::StaticClass(), TListBox::StaticClass(), TComboBox::StaticClass(),
                     TButton::StaticClass(), TCheckBox::StaticClass(), TRadioButton::StaticClass(),
                     TLabel::StaticClass(), TPanel::StaticClass(), TPageControl::StaticClass(),
                     TStringGrid::StaticClass(), TDrawGrid::StaticClass(), TRichEdit::StaticClass(),
                     TForm::StaticClass()}) {
    const TPropInfo* info = GetPropInfo(cls, "PopupMenu");
    ASSERT_NE(info, nullptr) << cls->Name;
    EXPECT_EQ(info->PropClass, TPopupMenu::StaticClass()) << cls->Name;
  }
  auto* menu = new TPopupMenu(nullptr);
  SetObjectProp(edit, "PopupMenu", menu);
  EXPECT_EQ(edit->PopupMenu(), menu);
  auto* other = new TTimer(form_.get());
  EXPECT_THROW(SetObjectProp(edit, "PopupMenu", other), EPropertyError);
  EXPECT_THROW(edit->SetPopupMenuComponent(other), EInvalidCast);
  EXPECT_EQ(edit->PopupMenu(), menu);
  menu->Free();
  EXPECT_EQ(edit->PopupMenu(), nullptr);
}

TEST_F(WinControlTest, WheelNotchesRaiseWheelDownAndUp) {
  auto* panel = Add<TTestPanel>(0, 0, 100, 100);
  std::vector<char> notches;
  panel->OnMouseWheelDown = [&](TObject*, TShiftState, TPoint, bool& handled) {
    notches.push_back('d');
    handled = true;
  };
  panel->OnMouseWheelUp = [&](TObject*, TShiftState, TPoint, bool& handled) {
    notches.push_back('u');
    handled = true;
  };
  EXPECT_EQ(panel->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, -2 * WHEEL_DELTA), 0), 1);
  panel->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), 0);  // half a notch: nothing yet
  panel->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), 0);
  EXPECT_EQ(notches, (std::vector<char>{'d', 'd', 'u'}));
}

// A control that asks for at least `least` pixels of width and lets no height above 50.
class TLeastWidthPanel : public TTestPanel {
 public:
  using TTestPanel::TTestPanel;
  int least = 0;

 protected:
  void ConstrainedResize(int& minWidth, int&, int&, int& maxHeight) override {
    minWidth = std::max(minWidth, least);
    maxHeight = 50;
  }
};

TEST_F(WinControlTest, ConstrainedResizeSetsTheLimitsOfEveryResize) {
  auto* panel = Add<TLeastWidthPanel>(0, 0, 100, 40);
  panel->least = 80;
  panel->Constraints()->SetMinWidth(60);
  panel->Constraints()->SetMaxWidth(200);
  struct Case {
    int width, height, wantWidth, wantHeight;
  };
  for (Case c : {Case{10, 10, 80, 10}, Case{300, 90, 200, 50}, Case{120, 30, 120, 30}}) {
    panel->SetBounds(0, 0, c.width, c.height);
    EXPECT_EQ(panel->Width(), c.wantWidth) << c.width;
    EXPECT_EQ(panel->Height(), c.wantHeight) << c.height;
  }
  panel->least = 0;
  panel->Constraints()->SetMinWidth(150);  // the constraints change: the control follows at once
  EXPECT_EQ(panel->Width(), 150);
}

// ---- focus ------------------------------------------------------------------------------------------------

TEST_F(WinControlTest, AControlThatKeepsTheFocusInItsExitIsNotLeft) {
  // Both refuse to be left: their exit takes the focus back.
  std::vector<std::pair<char, UINT>> seen;
  auto refuse = [&](TEdit* edit, char name) {
    TWndMethod old = edit->WindowProc;
    edit->WindowProc = [&seen, edit, name, old](TMessage& m) {
      if (m.Msg == CM_ENTER || m.Msg == CM_EXIT) seen.emplace_back(name, m.Msg);
      if (m.Msg == CM_EXIT) return edit->SetFocus();
      old(m);
    };
  };
  auto* a = Add<TEdit>(10, 10, 100, 21);
  auto* b = Add<TEdit>(10, 40, 100, 21);
  a->SetFocus();
  Application->ProcessMessages();
  refuse(a, 'a');
  refuse(b, 'b');
  b->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(a->Focused());
  EXPECT_EQ(form_->ActiveControl(), a);
  EXPECT_EQ(Screen->ActiveControl(), a);
  EXPECT_EQ(seen, (std::vector<std::pair<char, UINT>>{{'a', CM_EXIT}}));  // b was never entered, nor left
}

TEST_F(WinControlTest, AnExitThatMovesTheFocusOnEntersTheThirdControlOnce) {
  auto* a = Add<TEdit>(10, 10, 100, 21);
  auto* b = Add<TEdit>(10, 40, 100, 21);
  auto* c = Add<TEdit>(10, 70, 100, 21);
  a->SetFocus();
  Application->ProcessMessages();
  std::vector<std::pair<char, UINT>> seen;
  for (auto [edit, name] : {std::pair{a, 'a'}, std::pair{b, 'b'}, std::pair{c, 'c'}}) {
    TWndMethod old = edit->WindowProc;
    edit->WindowProc = [&seen, c, name, old](TMessage& m) {
      if (m.Msg == CM_ENTER || m.Msg == CM_EXIT) seen.emplace_back(name, m.Msg);
      old(m);
      if (m.Msg == CM_EXIT && name == 'a') c->SetFocus();
    };
  }
  b->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(c->Focused());
  EXPECT_EQ(form_->ActiveControl(), c);
  EXPECT_EQ(seen, (std::vector<std::pair<char, UINT>>{{'a', CM_EXIT}, {'c', CM_ENTER}}));
}

// A control inside a panel hears each change of the form's focused control; hiding or disabling the focused
// control tells the form taking the focus, or none when the form is not active.
TEST_F(WinControlTest, EveryControlHearsTheFormsFocusChanges) {
  auto* panel = Add<TTestPanel>(0, 0, 200, 100);
  auto* inner = new TEdit(form_.get());
  inner->SetParent(panel);
  inner->SetBounds(10, 10, 100, 21);
  auto* outer = Add<TEdit>(10, 150, 100, 21);
  std::vector<TControl*> heard;
  TWndMethod old = inner->WindowProc;
  inner->WindowProc = [&heard, old](TMessage& m) {
    if (m.Msg == CM_FOCUSCHANGED) heard.push_back(reinterpret_cast<TControl*>(m.LParam));
    old(m);
  };
  TOwned<TForm> other;
  struct Case {
    const char* what;
    std::function<void(bool)> show;
    bool activateOther;
    TControl* last;
  };
  const Case cases[] = {
      {"hidden", [&](bool on) { outer->SetVisible(on); }, false, form_.get()},
      {"disabled", [&](bool on) { outer->SetEnabled(on); }, false, form_.get()},
      {"hidden on an inactive form", [&](bool on) { outer->SetVisible(on); }, true, nullptr},
  };
  for (const Case& c : cases) {
    heard.clear();
    Click(inner->Handle(), POINT{5, 5});
    Click(outer->Handle(), POINT{5, 5});
    if (c.activateOther) {
      other.reset(TForm::CreateNew(nullptr));
      other->Show();
      Application->ProcessMessages();
      ASSERT_FALSE(form_->Active());
    }
    c.show(false);
    Application->ProcessMessages();
    EXPECT_EQ(heard, (std::vector<TControl*>{inner, outer, c.last})) << c.what;
    c.show(true);
  }
}

// ---- keys ---------------------------------------------------------------------------------------------------

// A dialog with key preview, opened from an edit's key-down, hears the next press of the same key, queued before
// the loop ran: a new key event, not the first one handed on. Each key twice, the second closing the dialog.
TEST_F(WinControlTest, ADialogOpenedWhileAKeyIsHandledHearsTheNextPressOfThatKey) {
  const struct Key {
    UINT vk;
    AnsiString text;
  } keys[] = {{VK_RETURN, "\r"}, {VK_F3, ""}, {VK_ESCAPE, "\x1b"}, {VK_SPACE, " "}, {'A', "a"}};
  auto* edit = Add<TEdit>(10, 10, 100, 21);
  for (const Key& k : keys) {
    edit->SetFocus();
    Application->ProcessMessages();
    int opened = 0, heard = 0;
    TModalResult result = mrNone;
    edit->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
      if (key != k.vk || opened++) return;
      TOwned<TForm> dialog(TForm::CreateNew(nullptr));
      dialog->SetKeyPreview(true);
      auto* field = new TEdit(dialog.get());
      field->SetParent(dialog.get());
      dialog->OnShow = [&](TObject*) { dialog->SetActiveControl(field); };
      dialog->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        if (key != k.vk) return;
        ++heard;
        dialog->SetModalResult(mrOk);
      };
      TTimer deadline(nullptr);  // a dialog that never hears the key ends after a while
      deadline.SetInterval(1500);
      deadline.SetOnTimer([&](TObject*) { dialog->SetModalResult(mrAbort); });
      deadline.SetEnabled(true);
      result = dialog->ShowModal();
    };
    for (int press = 0; press < 2; ++press) {
      SimulateKey(nullptr, k.vk, true, k.text);
      SimulateKey(nullptr, k.vk, false);
    }
    Application->ProcessMessages();
    EXPECT_EQ(opened, 1) << k.vk;
    EXPECT_EQ(heard, 1) << k.vk;
    EXPECT_EQ(result, mrOk) << k.vk;
  }
  edit->OnKeyDown = nullptr;
}

// ---- dragging ----------------------------------------------------------------------------------------------

TEST_F(WinControlTest, DragHoldsTheMouseUntilTheLeftButtonIsReleased) {
  auto* panel = Add<TTestPanel>(0, 0, 100, 100);
  auto* other = Add<TTestPanel>(150, 0, 100, 100);
  auto* label = Add<TTestLabel>(10, 150, 80, 20);
  int released = 0;
  other->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++released; };

  panel->BeginDrag(true);
  EXPECT_TRUE(panel->Dragging());
  EXPECT_EQ(GetCapture(), panel->Handle());
  // A release over another control ends the drag and reaches nobody.
  SimulateMouse(other->Handle(), POINT{10, 10}, MouseAction::Up);
  Application->ProcessMessages();
  EXPECT_FALSE(panel->Dragging());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(released, 0);

  // One control at a time: a second drag ends the first; a graphic control drags through its parent.
  panel->BeginDrag(true);
  label->BeginDrag(true);
  EXPECT_FALSE(panel->Dragging());
  EXPECT_TRUE(label->Dragging());
  EXPECT_EQ(GetCapture(), form_->Handle());
  label->EndDrag(false);
  EXPECT_FALSE(label->Dragging());
  EXPECT_EQ(GetCapture(), nullptr);

  // A freed control is forgotten: the next drag does not end it.
  other->BeginDrag(true);
  delete other;
  panel->BeginDrag(true);
  EXPECT_TRUE(panel->Dragging());
  panel->EndDrag(false);
}

}  // namespace
}  // namespace qz::ctltest
