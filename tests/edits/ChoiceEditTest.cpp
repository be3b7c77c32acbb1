// The published choice edits: their stored properties and link, and the hover look while a control drags.
#include "edits/ECChoice.h"
#include "edits/IChoiceEdit.h"
#include "edits/IFloatEdit.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/FormReader.h"
#include "tests/edits/EditsTestSupport.h"

namespace qz::edittest {
namespace {

// Makes edits from stored form text and directly in code, then checks their properties, their link
// to another control and their hover look. SetUp registers the edit classes before a test runs, so
// that the reader can make objects from the class names in the text. The reading tests call Read
// and then Finish before they look components up by name. The drag test sends the mouse messages
// itself and needs no real pointer.
class ChoiceEditTest : public EditsTest {
 protected:
  void SetUp() override {
    EditsTest::SetUp();
    InitEditControls();
    RegisterEditControls();
  }
};

TEST_F(ChoiceEditTest, AStoredChoiceEditReadsItsPublishedPropertiesAndLink) {
  TFormReader reader(form_.get());
  // LinkControl names another component of the same form, so reading it must end in a pointer to
  // the edit Ziel and not in a text.
  reader.Read(R"(object Eingaben: TForm
    object Ziel: TEdit
    end
    object Wahl: TI_ChoiceEdit
      Left = 8
      Top = 8
      Width = 150
      Height = 21
      ButtonChoiceStyle = btsEllipsis
      ButtonStyle = esDropDown
      DrawStyle = fsFlat
      MultiLine = True
      EditMask = '00!.00'
      Text = '12.34'
      LinkControl = Ziel
    end
  end)");
  reader.Finish();
  // The cast gives null both for a missing component and for one of another class, so the one
  // assertion covers both.
  auto* edit = dynamic_cast<TI_ChoiceEdit*>(form_->FindComponent("Wahl"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->ButtonChoiceStyle(), btsEllipsis);
  EXPECT_EQ(edit->ButtonStyle(), esDropDown);
  EXPECT_EQ(edit->DrawStyle(), fsFlat);
  EXPECT_TRUE(edit->MultiLine());
  EXPECT_EQ(edit->EditMask(), "00!.00");
  EXPECT_TRUE(edit->IsMasked());
  EXPECT_EQ(edit->Text(), "12.34");
  // An assertion that ends the test, because the linked control is deleted further down and must
  // be the right one.
  ASSERT_EQ(edit->LinkControl(), form_->FindComponent("Ziel"));
  // The button's glyph is stored only for a button of its own.
  const TPropInfo* glyph = GetPropInfo(edit, "Glyph");
  ASSERT_NE(glyph, nullptr);
  EXPECT_FALSE(glyph->IsStored(edit));
  // The ellipsis style read above does not make the glyph a stored property; setting a button
  // width does.
  edit->SetChoiceButtonWidth(20);
  EXPECT_TRUE(glyph->IsStored(edit));

  // A freed link is forgotten.
  delete edit->LinkControl();
  EXPECT_EQ(edit->LinkControl(), nullptr);
}

TEST_F(ChoiceEditTest, StoredEcDateEditAndComboAreMadeByClassName) {
  TFormReader reader(form_.get());
  // The strings in parentheses become the lines of Items, here two of them. The other values are
  // read as enumeration names, booleans, a number and a quoted text.
  reader.Read(R"(object Eingaben: TForm
    object Datum: TECDateEdit
      Left = 8
      Top = 8
      Width = 120
      Height = 21
      ShowCheckBox = True
      Kind = dkDateTime
      ShowWeekDay = False
      EmptyText = 'Datum'
    end
    object Auswahl: TECComboBox
      Left = 8
      Top = 40
      Width = 120
      Height = 21
      Style = csDropDownList
      ItemHeight = 19
      Items.Strings = (
        'Bern'
        'Basel')
      DataDraggingEnabled = True
    end
  end)");
  reader.Finish();
  auto* date = dynamic_cast<TECDateEdit*>(form_->FindComponent("Datum"));
  ASSERT_NE(date, nullptr);
  EXPECT_TRUE(date->ShowCheckBox());
  EXPECT_EQ(date->Kind(), dkDateTime);
  EXPECT_FALSE(date->ShowWeekDay());
  EXPECT_EQ(date->EmptyText(), "Datum");
  auto* combo = dynamic_cast<TECComboBox*>(form_->FindComponent("Auswahl"));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->Style(), csDropDownList);
  EXPECT_EQ(combo->ItemHeight(), 19);
  EXPECT_EQ(combo->Items()->Count(), 2);
  EXPECT_TRUE(combo->DataDraggingEnabled());
}

TEST_F(ChoiceEditTest, TheFlatLookIgnoresThePointerWhileAControlDrags) {
  // The dragged control is found through the components of a panel of a form of the application.
  TOwned<TForm> other(TForm::CreateNew(Application));
  auto* panel = new TPanel(other.get());
  panel->SetParent(other.get());
  // Owned by the panel and not by the form, so a search through the form's own components alone
  // would miss it.
  auto* dragged = new TEdit(panel);
  dragged->SetParent(panel);
  other->Show();
  // This edit is on the fixture's form while the drag runs on another one: a drag anywhere in the
  // application counts.
  auto* edit = Add<TI_ChoiceEdit>(8, 8, 150, 21);
  edit->SetDrawStyle(fsFlat);

  // True starts the drag at once, without waiting for the pointer to move.
  dragged->BeginDrag(true);
  EXPECT_TRUE(IsAnyControlDragging());
  edit->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_FALSE(edit->Hot());
  // False cancels the drag, so nothing is dropped.
  dragged->EndDrag(false);
  EXPECT_FALSE(IsAnyControlDragging());
  // The same message now sets the look, which shows that only the drag held it back before.
  edit->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_TRUE(edit->Hot());
  // Leaving during a drag keeps the look; afterwards an edit without the focus loses it.
  dragged->BeginDrag(true);
  // The edit is still hot from the step before; that is the state the leave message must not
  // change during the drag.
  edit->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_TRUE(edit->Hot());
  dragged->EndDrag(false);
  // The edit was never given the focus here, so after the drag nothing keeps the look and the same
  // message clears it.
  edit->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(edit->Hot());
}

}  // namespace
}  // namespace qz::edittest
