// The editor shows the smart popup button at the caret's item and drops it with the next change.
#include "EditFixture.h"

#include "richtext/view/control/RFRFData.h"

namespace qz::test {
namespace {

class EditorSmartPopup : public EditFixture {};

TEST_F(EditorSmartPopup, ShownAtTheCaretsItemAndGoneAfterAChange) {
  FillWords();
  Data()->SetCaretAt(1, 2, false);  // inside "two"
  ed_->ShowSmartPopup();
  TRFSmartPopupButton* button = Data()->SmartPopupButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->RFData(), Data());
  EXPECT_EQ(button->Item(), Data()->GetItem(1));
  const TRFDrawLineInfo* d = Data()->DrawItems()->GetItems(Data()->FindDrawItemOfItem(1));
  EXPECT_EQ(button->Left(), d->Left + d->Width);  // below the right end of the item
  EXPECT_EQ(button->Top(), d->Top + d->Height);
  ed_->InsertText("x");
  EXPECT_EQ(Data()->SmartPopupButton(), nullptr);
}

}  // namespace
}  // namespace qz::test
