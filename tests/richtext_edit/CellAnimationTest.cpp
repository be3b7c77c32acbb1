// An animated picture in a table cell joins the control's animation and shows its frames where the cell
// shows it, also far below the cell's own height from the top of the window.
#include "EditFixture.h"

#include "platform/gui/Messages.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/tables/table/RFTable.h"
#include "richtext/view/control/RFAnimator.h"
#include "richtext/view/control/RFControlStartup.h"

namespace qz::test {
namespace {

class CellAnimation : public EditFixture {
 protected:
  static void SetUpTestSuite() {
    EditFixture::SetUpTestSuite();
    RFTableStartup();
    RichTextControlStartup();
  }
};

// Two frames of 20 x 20: red, then lime.
TRFGraphicItemInfo* TwoFrames() {
  auto* b = new TBitmap;
  b->SetSize(40, 20);
  b->Canvas()->Brush()->SetColor(clRed);
  b->Canvas()->FillRect(Bounds(0, 0, 20, 20));
  b->Canvas()->Brush()->SetColor(clLime);
  b->Canvas()->FillRect(Bounds(20, 0, 20, 20));
  TRFGraphicItemInfo* item = TRFGraphicItemInfo::CreateWithPicture(b, 0);
  item->ImageWidth = item->ImageHeight = 20;
  item->Interval = 10;
  return item;
}

TEST_F(CellAnimation, APictureInACellChangesFrameInPlace) {
  for (int i = 0; i < 6; ++i) Data()->AddRawText("line", 0, 0);
  auto* table = new TRFTableItemInfo(1, 2, Data());
  table->BestWidth = 300;
  TRFTableCellData* cell = table->Cells(0, 1);
  cell->Clear();
  TRFGraphicItemInfo* picture = TwoFrames();
  cell->AddItem("", picture);
  Data()->AddItem("", table);
  for (int i = 0; i < 40; ++i) Data()->AddRawText("after", 0, 0);
  ed_->Format();
  ed_->StartAnimation();
  ed_->Update();
  ASSERT_NE(nullptr, picture->Animator);
  TRFAnimatorList* list = Data()->AnimatorList();
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(1, list->Count());
  auto* animator = static_cast<TRFAnimator*>(picture->Animator);
  // The frame's place lies in the table's second column, below the lines before the table.
  Integer x = 0, y = 0;
  ASSERT_TRUE(animator->GetPlace(x, y));
  const TRFDrawLineInfo* d = Data()->DrawItems()->GetItems(Data()->FindDrawItemOfItem(6));
  EXPECT_GT(x, d->Left + d->Width / 4);
  EXPECT_GE(y, d->Top);
  EXPECT_LT(y, d->Top + d->Height);
  static_cast<TControl*>(ed_)->Perform(WM_TIMER, 2, 0);
  EXPECT_EQ(1, animator->FrameIndex);
  TBitmap shown;
  shown.SetSize(1, 1);
  const Integer px = x + picture->Spacing + 5, py = y + picture->Spacing + 5;
  shown.Canvas()->CopyRect(Rect(0, 0, 1, 1), ed_->Canvas(), Rect(px, py, px + 1, py + 1));
  EXPECT_EQ(clLime, shown.Canvas()->Pixels(0, 0));
  // Scrolled out of view the picture has no place.
  ed_->ScrollTo(Data()->DocumentHeight());
  EXPECT_FALSE(animator->GetPlace(x, y));
}

}  // namespace
}  // namespace qz::test
