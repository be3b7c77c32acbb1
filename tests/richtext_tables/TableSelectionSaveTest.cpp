// Selected cells saved as the document's selection: the RFF of the selected rectangle (a merged cell starting
// outside it cut to it), the text of the selected cells, and both copied from the editor.
#include "tests/richtext_tables/TableFixture.h"

#include "platform/controls/Clipbrd.h"
#include "platform/gui/WinUser.h"

namespace qz::test {
namespace {

class TableSelectionSave : public TableFixture {
 protected:
  // A 3 x 3 table with the cell texts "rc"; (0,1) spans rows 0-1.
  TRFTableItemInfo* MergedTable() {
    TRFTableItemInfo* table = InsertTable(3, 3);
    table->MergeCells(0, 1, 1, 2, false);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        if (table->Cells(r, c)) SetText(table->Cells(r, c), RFIntToStr(r) + RFIntToStr(c));
    table->TextColSeparator = "|";
    table->RequestWidthRecalc();
    ed_->Format();
    return table;
  }
  // The selection as RFF read into a document of its own; its table.
  TRFTableItemInfo* ReadSelection(TRFDocument& doc) {
    TRFMemoryStream stream;
    EXPECT_TRUE(Data()->SaveRFFToStream(&stream, true, nullptr, nullptr, clNone));
    stream.SetPosition(0);
    EXPECT_TRUE(doc.LoadRFFFromStream(&stream, nullptr));
    EXPECT_EQ(doc.ItemCount(), 1);
    return doc.ItemCount() == 1 ? dynamic_cast<TRFTableItemInfo*>(doc.GetItem(0)) : nullptr;
  }
};

TEST_F(TableSelectionSave, RFFHoldsTheSelectedRectangleWithCellsCutToIt) {
  TRFTableItemInfo* table = MergedTable();
  table->SelectCells(2, 1, -1, 1);  // corners (2,1) and (1,2): rows 1-2, columns 1-2
  TRFDocument doc(&style_);
  TRFTableItemInfo* part = ReadSelection(doc);
  ASSERT_TRUE(part);
  EXPECT_EQ(Grid(part), "01(1x1) 12(1x1) | 21(1x1) 22(1x1)") << "the merged cell from above, one row of it";
  EXPECT_EQ(Invariants(part), "");
  EXPECT_EQ(part->TextColSeparator, "|");
}

TEST_F(TableSelectionSave, CellsOfTheRectangleOutsideTheSelectionKeepNoContent) {
  TRFTableItemInfo* table = MergedTable();
  table->SelectCells(1, 2, 1, 0);
  TRFTableStreamSaveInfo part{1, 1, 2, 2, true};  // the rectangle of the test above, column 1 not selected
  table->SaveInfo = &part;
  TRFMemoryStream stream;
  table->SaveRFF(&stream, Data(), 1, 0, false);
  table->SaveInfo = nullptr;
  stream.SetPosition(0);
  TRFDocument doc(&style_);
  // The record alone, after a document header.
  TRFMemoryStream record;
  record.WriteBuffer("-8 1 3\r\n", 8);
  record.CopyFrom(&stream, stream.Size());
  record.SetPosition(0);
  ASSERT_TRUE(doc.LoadRFFFromStream(&record, nullptr));
  auto* read = dynamic_cast<TRFTableItemInfo*>(doc.GetItem(0));
  ASSERT_TRUE(read);
  EXPECT_EQ(Grid(read), "(1x1) 12(1x1) | (1x1) 22(1x1)");
}

TEST_F(TableSelectionSave, TextOfTheSelectedCellsRowByRow) {
  TRFTableItemInfo* table = MergedTable();
  table->SelectCells(0, 0, 2, 1);  // columns 0-1 of every row
  EXPECT_EQ(Data()->GetSelectedText(false), "00|01\r\n10\r\n20|21\r\n") << "the covered slot (1,1) writes nothing";
  table->ClearCellSelection();
  EXPECT_EQ(Data()->GetPartialSelectedItem(), nullptr);
  EXPECT_EQ(Data()->GetSelectedText(false), "");
}

TEST_F(TableSelectionSave, EditorCopiesTheSelectedCells) {
  TRFTableItemInfo* table = MergedTable();
  table->SelectCells(2, 2, 0, 0);
  Clipboard()->SetAsText("old");
  ASSERT_TRUE(ed_->CopyDef());
  EXPECT_EQ(Clipboard()->AsText(), "22\r\n");
  EXPECT_TRUE(Clipboard()->HasFormat(RegisterClipboardFormat("RichFlow Format")));
}

}  // namespace
}  // namespace qz::test
