// The editor shows the smart popup button at the caret's item and drops it with the next change, and tells
// where a popup of spelling suggestions for the word at the caret goes.
#include "EditFixture.h"

#include "richtext/model/RFGraphicItems.h"
#include "richtext/tables/table/RFTInplace.h"
#include "richtext/tables/table/RFTable.h"
#include "richtext/view/control/RFRFData.h"
#include "richtext/view/format/RFWordPaint.h"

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

class MisspellingPopup : public EditFixture {
 protected:
  static void SetUpTestSuite() {
    EditFixture::SetUpTestSuite();
    RFTableStartup();
  }
  // Where the caret stands before an item offset of a document, and the bottom of the item's piece, in its
  // editor's client coordinates.
  static TPoint CaretPointBefore(TRichFlowEdit* editor, int itemNo, int offs) {
    TRFEditRFData* data = editor->EditData();
    data->SetCaretAt(itemNo, offs, false);
    const TRFDrawLineInfo* d = data->DrawItems()->GetItems(data->FindDrawItemOfItem(itemNo));
    return TPoint{data->CharEnds->Get(data->CaretPosIndex)->X - data->GetHOffs(),
                  d->Top + d->Height - data->GetVOffs()};
  }
};

TEST_F(MisspellingPopup, BelowTheMisspeltWordAtTheCaret) {
  struct Case {
    const char* name;
    bool paraAfterPicture;  // the text after the picture starts a paragraph of its own
    int caretItem, caretOffs;
    bool found;
  } cases[] = {
      {"inside the word", false, 1, 7, true},
      {"at its first character", false, 1, 5, true},
      {"in a correct word", false, 1, 2, false},
      {"right after it", false, 1, 8, false},
      {"on the picture before it", false, 0, 0, true},
      {"on a picture ending its line", true, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data()->Clear();
    auto* bitmap = new TBitmap;
    bitmap->SetSize(12, 12);
    Data()->AddItem("", TRFGraphicItemInfo::CreateWithPicture(bitmap, 0));
    Data()->AddRawText("one Wrd two", 0, c.paraAfterPicture ? 0 : -1);
    RFAddMisspelling(Data()->GetItem(1), 5, 3);
    if (c.caretItem == 0) RFAddMisspelling(Data()->GetItem(1), 1, 3);  // the picture's neighbour "one"
    ed_->Format();
    const int wordStart = c.caretItem == 0 ? 1 : 5;
    const TPoint expected = CaretPointBefore(ed_, 1, wordStart);
    Data()->SetCaretAt(c.caretItem, c.caretOffs, false);
    ASSERT_EQ(Data()->GetCurItemNo(), c.caretItem);
    TPoint point{-1, -1};
    ASSERT_EQ(ed_->GetMisspellingPopupPoint(point), c.found);
    if (c.found) {
      EXPECT_EQ(point, expected);
    }
  }
}

TEST_F(MisspellingPopup, InAnOpenCellTheOuterEditorsClientPoint) {
  Data()->AddRawText("before", 0, 0);
  auto* table = new TRFTableItemInfo(1, 2, Data());
  Data()->AddItem("", table);
  table->Cells(0, 1)->Clear();
  table->Cells(0, 1)->AddRawText("ok Wrd", 0, 0);
  RFAddMisspelling(table->Cells(0, 1)->GetItem(0), 4, 3);
  ed_->Format();
  table->CreateInplaceEditor(-1, 0, 1, false, false, true, false, true);
  Application->ProcessMessages();
  TRFTableInplaceEdit* cell = table->CellEditor;
  ASSERT_TRUE(cell);
  const TPoint inCell = CaretPointBefore(cell, 0, 4);
  cell->EditData()->SetCaretAt(0, 5, false);
  TPoint point;
  ASSERT_TRUE(ed_->GetMisspellingPopupPoint(point));
  EXPECT_EQ(point, (TPoint{inCell.x + cell->Left(), inCell.y + cell->Top()}));
  cell->EditData()->SetCaretAt(0, 2, false);
  EXPECT_FALSE(ed_->GetMisspellingPopupPoint(point));
}

}  // namespace
}  // namespace qz::test
