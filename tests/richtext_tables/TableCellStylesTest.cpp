// Styles applied to the cells of a table through the editor: to the selected cells, and to every cell of a
// table inside the editor's selection; undo and redo give back the document's bytes.
#include "tests/richtext_tables/TableFixture.h"

#include "platform/gui/WinUser.h"
#include "richtext/model/RFParaStyles.h"
#include "richtext/model/RFUnicode.h"
#include "tests/support/SimulatedInput.h"

#include <vector>

namespace qz::test {
namespace {

class TableCellStyles : public TableFixture {
 protected:
  // Of item 0 of each cell, row by row, "b" for the bold style: "0 b | 0 0".
  std::string Styles(TRFTableItemInfo* table) const {
    std::string text;
    for (int r = 0; r < table->RowCount(); ++r) {
      if (r) text += "| ";
      for (int c = 0; c < table->ColCount(); ++c)
        text += table->Cells(r, c)->GetItem(0)->StyleNo == Bold ? "b " : std::to_string(table->Cells(r, c)->GetItem(0)->StyleNo) + " ";
    }
    return text;
  }
  TRFTableItemInfo* FilledTable() {
    TRFTableItemInfo* table = InsertTable(2, 2);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) SetText(table->Cells(r, c), "cell" + RFIntToStr(r) + RFIntToStr(c));
    table->RequestWidthRecalc();
    ed_->Format();
    return table;
  }
};

TEST_F(TableCellStyles, TextStyleOnSelectedCellsUndoesAndRedoesToTheSameBytes) {
  TRFTableItemInfo* table = FilledTable();
  const std::string before = RFF();
  table->SelectCells(0, 1, 1, 0);
  EXPECT_EQ(Data()->GetPartialSelectedItem(), table);
  ed_->ApplyTextStyle(Bold);
  EXPECT_EQ(Styles(table), "0 b | 0 b ");
  EXPECT_EQ(Data()->ItemCount(), 2) << "the document's own items are left alone";
  EXPECT_EQ(Data()->GetItem(0)->StyleNo, 0);
  const std::string bold = RFF();
  ASSERT_EQ(ed_->UndoAction(), rfutModifyItem);
  ed_->Undo();
  EXPECT_EQ(RFF(), before);
  ed_->Redo();
  EXPECT_EQ(RFF(), bold);
  ed_->Undo();
  EXPECT_EQ(RFF(), before);
}

// A style conversion over selected cells runs in the table's hidden editor, a child of the root editor:
// the handler sees the root editor as Sender, for every cell.
TEST_F(TableCellStyles, AConversionOverSelectedCellsHasTheRootEditorAsSender) {
  TRFTableItemInfo* table = FilledTable();
  std::vector<TCustomRichFlowEdit*> senders;
  ed_->OnStyleConversion = [&](TCustomRichFlowEdit* sender, Integer, Integer, bool, Integer& newNo) {
    senders.push_back(sender);
    newNo = Bold;
  };
  table->SelectCells(0, 0, 1, 1);
  ed_->ApplyStyleConversion(7);
  EXPECT_EQ(Styles(table), "b b | b b ");
  ASSERT_GE(senders.size(), 4u);
  for (TCustomRichFlowEdit* sender : senders) EXPECT_EQ(sender, ed_);
  ed_->OnStyleConversion = nullptr;
}

TEST_F(TableCellStyles, CellsRefusedByOnCellEditingKeepTheirStyles) {
  TRFTableItemInfo* table = FilledTable();
  table->OnCellEditing = [](TRFTableItemInfo*, int row, int col, bool, bool& allow) { allow = !(row == 1 && col == 0); };
  table->SelectCells(0, 0, 1, 1);
  ed_->ApplyTextStyle(Bold);
  EXPECT_EQ(Styles(table), "b b | 0 b ");
}

TEST_F(TableCellStyles, ParagraphStyleOverTheWholeDocumentReachesEveryCell) {
  const Integer centred = style_.ParaStyles()->Count();
  style_.ParaStyles()->Add()->Alignment = rfaCenter;
  TRFTableItemInfo* table = FilledTable();
  const std::string before = RFF();
  ed_->SelectAll();
  ed_->ApplyParaStyle(centred);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(table->Cells(r, c)->GetItem(0)->ParaNo, centred) << r << c;
  EXPECT_EQ(Data()->GetItem(0)->ParaNo, centred);
  const std::string after = RFF();
  ed_->Undo();
  EXPECT_EQ(RFF(), before);
  ed_->Redo();
  EXPECT_EQ(RFF(), after);
}

TEST_F(TableCellStyles, TextStyleOverASelectionHoldingTheTableReachesItsCells) {
  TRFTableItemInfo* table = FilledTable();
  Data()->AddRawText("after", 0, 0);
  ed_->Format();
  const std::string before = RFF();
  ed_->SelectAll();
  ed_->ApplyTextStyle(Bold);
  EXPECT_EQ(Styles(table), "b b | b b ");
  ed_->Undo();
  EXPECT_EQ(RFF(), before);
}

TEST_F(TableCellStyles, NothingWithoutEditingOptionOrSelection) {
  TRFTableItemInfo* table = FilledTable();
  EXPECT_FALSE(table->ApplyStyleToCells(Bold, true, 1)) << "no cells selected";
  table->Options.Exclude(rftoEditing);
  table->SelectCells(0, 0, 0, 0);
  EXPECT_FALSE(table->ApplyStyleToCells(Bold, true, 1));
  EXPECT_EQ(Styles(table), "0 0 | 0 0 ");
}

// A document whose style 0 is Unicode: what is typed and inserted (the way of a paste or a drop of text) into
// the cells of a new table, and of a row added to it, is held as in the body, and the save reads back.
TEST_F(TableCellStyles, NewCellsOfAUnicodeStyleZeroTakeTextAsTheBodyDoes) {
  style_.TextStyles()->GetItem(0)->Unicode = true;
  TRFTableItemInfo* table = InsertTable(1, 2, "");
  table->InsertRows(1, 1, 0, false);
  ed_->Format();
  const WideString typed = u"ab\u03A9\u00DF";  // "ab" typed, the rest inserted
  auto enter = [&] {
    for (char c : std::string("ab")) PressKeys(ed_->InnermostEditor()->Handle(), VkKeyScanEx(c, nullptr) & 0xFF, {}, AnsiString(1, c));
    ed_->InsertTextW(RFWideStringToRawUnicode(typed.substr(2)));
  };
  ed_->SetFocus();
  Data()->SetCaretAt(0, 1, false);
  enter();
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row ? "a cell of the added row" : "a cell of the new table");
    table->CreateInplaceEditor(-1, row, 1, false, false, true, false, true);
    ASSERT_NE(ed_->InplaceEdit(), nullptr);
    ed_->InplaceEdit()->SetFocus();
    enter();
    table->DestroyInplaceEditor(true);
    TRFTableCellData* cell = table->Cells(row, 1);
    ASSERT_EQ(cell->ItemCount(), 1);
    EXPECT_TRUE(cell->GetItem(0)->IsUnicode());
    EXPECT_EQ(cell->ItemTextToWide(cell->GetItem(0)->ItemText, true, 0), typed);
  }
  WideString body;
  for (int i = 0; i < Data()->ItemCount(); ++i)
    if (const TCustomRFItemInfo* item = Data()->GetItem(i); item->StyleNo >= 0)
      body += Data()->ItemTextToWide(item->ItemText, item->IsUnicode(), item->StyleNo);
  EXPECT_EQ(body, typed);
  TRFMemoryStream saved;
  ASSERT_TRUE(Data()->SaveRFFToStream(&saved, nullptr));
  saved.SetPosition(0);
  ASSERT_TRUE(Data()->LoadRFFFromStream(&saved, nullptr));
  ed_->Format();
  EXPECT_EQ(RFF(), std::string(static_cast<const char*>(saved.Memory()), static_cast<std::size_t>(saved.Size())));
}

// A cell holding a text the writer cannot write back fails the save of the whole document.
TEST_F(TableCellStyles, ACellTheWriterRefusesFailsTheSave) {
  TRFTableItemInfo* table = InsertTable(1, 2);
  SetText(table->Cells(0, 1), AnsiString("a\0b", 3));
  TRFMemoryStream saved;
  EXPECT_FALSE(Data()->SaveRFFToStream(&saved, nullptr));
}

}  // namespace
}  // namespace qz::test
