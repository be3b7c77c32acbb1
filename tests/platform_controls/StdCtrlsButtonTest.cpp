// Buttons, check boxes, radio buttons, the scroll bar, labels, and standard controls read from a description.
#include "platform/controls/FormReader.h"
#include "tests/platform_controls/StdCtrlsTestSupport.h"

#include <gtest/gtest.h>

namespace qz::ctltest {
namespace {

// Drives buttons, check boxes, radio buttons and a scroll bar with simulated clicks, keys and
// window messages, then compares the controls' properties, their events and the answers of their
// windows. The controls sit on the form that the base fixture holds in form_. Press names no
// window, so a test gives a control the focus, by a click or by SetFocus, before it sends keys.
// The last test builds its controls from a text description instead and checks that the described
// properties reach the windows.
class StdCtrlsButtonTest : public StdCtrlsTest {};

TEST_F(StdCtrlsButtonTest, CheckBoxTogglesByClickAndSpaceAndCyclesThroughGrayed) {
  auto* cb = Add<TCheckBox>(10, 10, 120, 17);
  cb->SetCaption("&Aktiv");
  int clicks = 0;
  cb->OnClick = [&](TObject*) { ++clicks; };
  PixelBuffer before = RenderControl(cb);
  Click(cb->Handle(), POINT{5, 8});
  EXPECT_TRUE(cb->Checked());
  EXPECT_EQ(SendMessage(cb->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(clicks, 1);
  EXPECT_NE(RenderControl(cb).pixels, before.pixels);  // the tick shows

  // The click above also moved the focus here, which the Space presses below depend on.
  ASSERT_EQ(GetFocus(), cb->Handle());
  Press(VK_SPACE, " ");
  EXPECT_EQ(cb->State(), cbUnchecked);
  EXPECT_EQ(clicks, 2);

  // With grayed allowed the cycle runs unchecked, grayed, checked, so two presses from unchecked
  // end at checked.
  cb->SetAllowGrayed(true);
  Press(VK_SPACE, " ");
  EXPECT_EQ(cb->State(), cbGrayed);
  EXPECT_EQ(SendMessage(cb->Handle(), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  Press(VK_SPACE, " ");
  EXPECT_EQ(cb->State(), cbChecked);
  cb->SetChecked(false);  // set in code: the class library raises OnClick as well
  // One mouse click, three Space presses and one change in code make five.
  EXPECT_EQ(clicks, 5);

  // A click that leaves the box before the button comes up does nothing.
  SimulateMouse(cb->Handle(), POINT{5, 8}, MouseAction::Down);
  // x = 300 lies past the box's width of 120, so the button comes up outside it.
  SimulateMouse(cb->Handle(), POINT{300, 8}, MouseAction::Move);
  SimulateMouse(cb->Handle(), POINT{300, 8}, MouseAction::Up);
  Application->ProcessMessages();
  EXPECT_FALSE(cb->Checked());
}

TEST_F(StdCtrlsButtonTest, RadioButtonsOfAParentExcludeEachOther) {
  auto* a = Add<TRadioButton>(10, 10, 100, 17);
  auto* b = Add<TRadioButton>(10, 30, 100, 17);
  a->SetChecked(true);
  Click(b->Handle(), POINT{5, 8});
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(a->Checked());
  EXPECT_EQ(SendMessage(a->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // BM_CLICK needs neither mouse nor focus, yet it must run the same exclusion: b is cleared
  // although only a was addressed.
  SendMessage(a->Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(a->Checked());
  EXPECT_FALSE(b->Checked());
}

TEST_F(StdCtrlsButtonTest, EnterPressesTheDefaultButtonAndEscTheCancelButton) {
  auto* edit = Add<TEdit>(10, 10, 100, 21);
  auto* ok = Add<TButton>(10, 40, 75, 25);
  auto* cancel = Add<TButton>(100, 40, 75, 25);
  auto* other = Add<TButton>(190, 40, 75, 25);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  std::vector<AnsiString> pressed;
  ok->OnClick = [&](TObject*) { pressed.push_back("ok"); };
  cancel->OnClick = [&](TObject*) { pressed.push_back("cancel"); };
  other->OnClick = [&](TObject*) { pressed.push_back("other"); };
  EXPECT_EQ(SendMessage(ok->Handle(), WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);

  // The edit holds the focus, so no button takes Enter for itself and it goes to the default
  // button.
  edit->SetFocus();
  Application->ProcessMessages();
  Press(VK_RETURN, "\r");
  EXPECT_EQ(pressed, (std::vector<AnsiString>{"ok"}));
  EXPECT_EQ(form_->ModalResult(), mrOk);
  // Cleared so that the Esc step starts without the mrOk left by Enter.
  form_->SetModalResult(mrNone);
  Press(VK_ESCAPE, "\x1b");
  EXPECT_EQ(form_->ModalResult(), mrCancel);
  // A focused button takes Enter itself.
  other->SetFocus();
  Application->ProcessMessages();
  Press(VK_RETURN, "\r");
  EXPECT_EQ(pressed, (std::vector<AnsiString>{"ok", "cancel", "other"}));
  // Space clicks the focused button, the mouse any.
  Press(VK_SPACE, " ");
  Click(cancel->Handle(), POINT{10, 10});
  // ok, cancel and other from the keys above, then other by Space and cancel by the mouse.
  EXPECT_EQ(pressed.size(), 5u);
  EXPECT_EQ(pressed.back(), "cancel");
}

TEST_F(StdCtrlsButtonTest, ScrollBarScrollsByArrowsAndKeysWithinItsRange) {
  auto* sb = Add<TScrollBar>(10, 10, 200, 17);
  // Position 5 in the range 0 to 20. The small step keeps its default, which the arrow click shows
  // to be 1.
  sb->SetParams(5, 0, 20);
  sb->SetLargeChange(5);
  std::vector<TScrollCode> codes;
  int changes = 0;
  sb->OnScroll = [&](TObject*, TScrollCode code, int&) { codes.push_back(code); };
  sb->OnChange = [&](TObject*) { ++changes; };
  Click(sb->Handle(), POINT{195, 8});  // the right arrow
  EXPECT_EQ(sb->Position(), 6);
  EXPECT_EQ(SendMessage(sb->Handle(), SBM_GETPOS, 0, 0), 6);
  sb->SetFocus();
  Press(VK_NEXT);
  EXPECT_EQ(sb->Position(), 11);
  Press(VK_END);
  EXPECT_EQ(sb->Position(), 20);
  Press(VK_RIGHT);
  EXPECT_EQ(sb->Position(), 20);
  // A click or key reports its own code and then scEndScroll. The last VK_RIGHT does so too,
  // although the position already stands at 20.
  EXPECT_EQ(codes, (std::vector<TScrollCode>{scLineDown, scEndScroll, scPageDown, scEndScroll, scBottom, scEndScroll,
                                             scLineDown, scEndScroll}));
  // 5 to 6, 6 to 11 and 11 to 20. The press at the end of the range moves nothing and raises no
  // OnChange.
  EXPECT_EQ(changes, 3);
  // A maximum of -1 would lie below the minimum of 0.
  EXPECT_THROW(sb->SetMax(-1), EInvalidOperation);
}

TEST_F(StdCtrlsButtonTest, DescriptionBuildsStandardControlsAndLabelsSizeThemselves) {
  TFormReader reader(form_.get());
  // Label1 names Edit1 before Edit1 is described, so the link can be made only once the later
  // object exists; it is checked after Finish.
  reader.Read(R"(object Form1: TForm
  object Label1: TLabel
    Left = 8
    Top = 8
    Caption = '&Name:'
    FocusControl = Edit1
  end
  object Edit1: TEdit
    Left = 60
    Top = 8
    Width = 100
    MaxLength = 5
    Text = 'abc'
  end
  object List1: TListBox
    Left = 8
    Top = 40
    Items.Strings = (
      'x'
      'y')
  end
  object Combo1: TComboBox
    Left = 150
    Top = 40
    Style = csDropDownList
    Items.Strings = (
      'rot'
      'gruen')
    ItemIndex = 1
  end
  object Check1: TCheckBox
    Left = 8
    Top = 150
    Caption = 'Ja'
    State = cbChecked
  end
  object Memo1: TMemo
    Left = 150
    Top = 80
    Lines.Strings = (
      'eins'
      'zwei')
    ScrollBars = ssVertical
  end
end
)");
  reader.Finish();
  auto* label = static_cast<TLabel*>(form_->FindComponent("Label1"));
  auto* edit = static_cast<TEdit*>(form_->FindComponent("Edit1"));
  ASSERT_TRUE(label && edit);
  EXPECT_EQ(label->FocusControl(), edit);
  EXPECT_GT(label->Width(), 10);  // sized to its caption
  EXPECT_LT(label->Width(), 60);
  EXPECT_EQ(edit->Text(), "abc");
  EXPECT_EQ(SendMessage(edit->Handle(), EM_GETLIMITTEXT, 0, 0), 5);
  EXPECT_EQ(static_cast<TListBox*>(form_->FindComponent("List1"))->Items()->Count(), 2);
  auto* combo = static_cast<TComboBox*>(form_->FindComponent("Combo1"));
  // ItemIndex counts from 0, so 1 is the second string.
  EXPECT_EQ(combo->Text(), "gruen");
  EXPECT_TRUE(static_cast<TCheckBox*>(form_->FindComponent("Check1"))->Checked());
  auto* memo = static_cast<TMemo*>(form_->FindComponent("Memo1"));
  // The lines are joined by CR LF, with none after the last.
  EXPECT_EQ(memo->Text(), "eins\r\nzwei");
  EXPECT_TRUE(GetWindowLong(memo->Handle(), GWL_STYLE) & WS_VSCROLL);

  // The label's accelerator focuses its control.
  form_->Perform(CM_DIALOGCHAR, 'N', 0);
  EXPECT_EQ(GetFocus(), edit->Handle());
  label->SetCaption("Ein viel l\xE4ngerer Text");
  EXPECT_GT(label->Width(), 100);
}

}  // namespace
}  // namespace qz::ctltest
