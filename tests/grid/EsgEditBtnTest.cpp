// The edit with button, its unit variant and the flat combo: button geometry and clicks, F4, the editor
// switch, units, the combo's button width range and its colour while disabled.
#include "grid/EsgEditBtn.h"
#include "platform/controls/ControlClasses.h"
#include "platform/controls/Forms.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// Each test gets a fresh form with one edit of 120 by 22 pixels, the numbers the expected button
// rectangles are worked out from. The handler counts clicks and checks that the event names the
// edit as its sender, not the button inside it.
class EsgEditBtnTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RegisterControlClasses();
  }
  void SetUp() override {
    form_.reset(new TForm(nullptr));
    form_->SetBounds(0, 0, 240, 120);
    edit_ = new TEsgEditBtn(form_.get());
    edit_->SetParent(form_.get());
    edit_->SetBounds(10, 10, 120, 22);
    edit_->OnClickBtn = [this](TObject* sender) {
      ++clicks_;
      EXPECT_EQ(sender, edit_);
    };
  }
  // Messages are processed before the check, so queued ones are handled by then. A failed
  // ASSERT_TRUE leaves this helper, not the calling test.
  void ShowFocused(TWinControl* control) {
    form_->Show();
    control->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(control->Focused());
  }
  TOwned<TForm> form_;
  TEsgEditBtn* edit_ = nullptr;
  int clicks_ = 0;
};

TEST_F(EsgEditBtnTest, ButtonSitsInsideTheRightEdgeAndClicksOnce) {
  EXPECT_EQ(edit_->Text(), "0");
  edit_->SetButtonWidth(20);
  // Width 20 gives {95, 0, 115, 17}: the right and bottom edges stay 5 pixels short of the edit's
  // 120 by 22.
  EXPECT_EQ(edit_->Button()->BoundsRect(), (TRect{120 - 20 - 5, 0, 120 - 5, 22 - 5}));
  edit_->SetButtonWidth(10);  // the button control keeps 15
  EXPECT_EQ(edit_->ButtonWidth(), 15);
  EXPECT_EQ(edit_->Button()->Button()->BoundsRect(), (TRect{0, 0, 15, 17}));

  ShowFocused(edit_);
  PressKey(VK_F4);
  Application->ProcessMessages();
  EXPECT_EQ(clicks_, 1);
  // Perform handles the message before it returns, so the queue need not run. Down and up together
  // add one click to the one from F4.
  edit_->Button()->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  edit_->Button()->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(clicks_, 2);
  EXPECT_TRUE(edit_->Focused());
}

TEST_F(EsgEditBtnTest, EditorSwitchGuardsTyping) {
  ShowFocused(edit_);
  // The new edit holds "0"; selecting it lets the typed "12" replace it.
  edit_->SelectAll();
  TypeText("12");
  Application->ProcessMessages();
  EXPECT_EQ(edit_->Text(), "12");
  edit_->EditorEnabled = false;
  TypeText("3");
  Application->ProcessMessages();
  EXPECT_EQ(edit_->Text(), "12");
}

TEST_F(EsgEditBtnTest, UnitsAreChosenByItemAndShownInTheirSpace) {
  auto* unit = new TEsgUnitEditBtn(form_.get());
  unit->SetParent(form_.get());
  unit->SetBounds(10, 40, 150, 22);
  EXPECT_TRUE(unit->RightAlign());
  EXPECT_EQ(unit->UnitSpace(), 20);
  TStringList units;
  units.SetCommaText("m,cm,mm");
  unit->SetUnits(&units);
  unit->SetUnits(nullptr);  // ignored
  ASSERT_EQ(unit->Units()->Count(), 3);
  // Units count from 1: 2 picks "cm", while 4 lies past the three items and changes nothing.
  unit->ChooseUnit(2);
  EXPECT_EQ(unit->UnitID, "cm");
  unit->ChooseUnit(4);
  EXPECT_EQ(unit->UnitID, "cm");
  unit->SetUnitSpace(30);
  // The unit's space ends 3 pixels left of the button and reaches 30 pixels further left.
  const int right = unit->ClientWidth() - unit->ButtonWidth() - 3;
  EXPECT_EQ(unit->UnitRect(), (TRect{right - 30, 2, right, unit->ClientHeight()}));
}

TEST_F(EsgEditBtnTest, ComboTakesButtonWidthsFrom14To32AndItsOwnColourBack) {
  auto* combo = new TESGComboBox(form_.get());
  combo->SetParent(form_.get());
  EXPECT_EQ(combo->ButtonWidth(), GetSystemMetrics(SM_CXVSCROLL) + 4);
  EXPECT_TRUE(combo->Flat());
  struct TCase {
    int width, expected;
  } cases[] = {{14, 14}, {13, 14}, {32, 32}, {33, 32}, {20, 20}};
  for (const TCase& c : cases) {
    combo->SetButtonWidth(c.width);
    EXPECT_EQ(combo->ButtonWidth(), c.expected) << c.width;
  }
  form_->SetColor(clBtnFace);
  // Yellow differs from the form's colour, so the check after enabling shows that the combo's own
  // colour came back.
  combo->SetColor(clYellow);
  combo->SetEnabled(false);
  EXPECT_EQ(combo->Color(), clBtnFace);
  combo->SetEnabled(true);
  EXPECT_EQ(combo->Color(), clYellow);
  EXPECT_FALSE(combo->ParentColor());
}

}  // namespace
}  // namespace qz
