// What layout and the editor ask of the table: cell, row and column measures, colours, neighbour cells,
// linear positions through the cells.
#include "TableFixture.h"

#include "richtext/view/control/RFLinear.h"

namespace qz::test {
namespace {

using TableServices = TableFixture;

// Every position of the linear text is turned into a document, item and offset and back again. The
// text has 12 letters and 5 breaks, so positions 0 to 17 are tried, the last one being the end
// after "end".
TEST_F(TableServices, LinearPositionsGoThroughTheCellsAndBack) {
  TRFTableItemInfo* table = InsertTable(1, 2);
  SetText(table->Rows->Cell(0, 0), "ab");
  SetText(table->Rows->Cell(0, 1), "c");
  Data()->AddRawText("end", 0, 0);
  ed_->Format();
  const AnsiString text = RFGetLinearText(ed_, 0, -1);
  EXPECT_EQ("before\r\rab\rc\r\rend", text);
  EXPECT_EQ(static_cast<int>(text.size()), RFGetLinearTextLength(ed_));
  for (int linear = 0; linear <= static_cast<int>(text.size()); ++linear) {
    int position = linear, offset = 0, itemNo = 0;
    TCustomRFData* data = nullptr;
    // position goes in by reference, so it gets a copy and linear stays intact for the comparison.
    // data names the document the position fell into, the root or a cell's; the way back needs it,
    // as item numbers start at 0 in each of them.
    ASSERT_TRUE(RFLinearToItemPosition(Data(), position, offset, itemNo, data)) << linear;
    int back = 0;
    ASSERT_TRUE(RFGetLinearPosition(Data(), data, back, offset, itemNo)) << linear;
    EXPECT_EQ(linear, back) << linear << " -> " << (data == Data() ? "root " : "cell ") << itemNo << ":" << offset;
  }
}

TEST_F(TableServices, ColumnMeasuresCountUnspannedCellsAndSpansWhereTheyEnd) {
  TRFTableItemInfo table(3, 3, nullptr);
  table.Cells(0, 0)->BestWidth = 50;
  table.Cells(1, 0)->BestWidth = 80;
  table.Cells(0, 1)->BestWidth = 40;
  table.Cells(1, 1)->BestWidth = -25;
  table.Cells(2, 1)->BestWidth = -10;
  // The merged cell covers columns 1 and 2 of the last row. Its width is set after the merge,
  // replacing the -10 it had alone.
  table.MergeCells(2, 1, 2, 1, false);
  table.Cells(2, 1)->BestWidth = -60;
  // Column 0 takes the larger of 50 and 80. In column 1 the 25 % beats the 40 pixels, giving 50 of
  // 200 and no pixel width. Column 2 counts as a percentage column because the span of 60 % ends
  // there, but the span lends it no width of its own.
  const struct {
    int col;
    Integer pixels, percentOf200;
    bool percent;
  } cases[] = {{0, 80, 0, false}, {1, 0, 50, true}, {2, 0, 0, true}};
  for (const auto& k : cases) {
    EXPECT_EQ(table.Rows->GetPixelColWidth(k.col), k.pixels) << k.col;
    EXPECT_EQ(table.Rows->GetPercentColWidth(k.col, 200), k.percentOf200) << k.col;
    EXPECT_EQ(table.Rows->IsPercentCol(k.col), k.percent) << k.col;
  }
}

TEST_F(TableServices, RowMeasures) {
  TRFTableItemInfo table(3, 2, nullptr);
  table.Cells(0, 0)->BestHeight = 30;
  table.Cells(0, 1)->BestHeight = 20;
  // The merged cell fills rows 1 and 2. Its height of 90 is not charged to row 1, whose best
  // height stays 0, and row 2, in which no cell starts, still measures 10.
  table.MergeCells(1, 0, 2, 2, true);
  table.Cells(1, 0)->BestHeight = 90;
  EXPECT_EQ(table.Rows->GetRow(0)->GetBestHeight(), 30);
  EXPECT_EQ(table.Rows->GetRow(1)->GetBestHeight(), 0);
  EXPECT_EQ(table.Rows->GetRow(0)->GetContentHeight(true), 30);
  EXPECT_EQ(table.Rows->GetRow(2)->GetContentHeight(true), 10);
  EXPECT_FALSE(table.Rows->GetRow(1)->HasCellEndingWithin(1, 2, 1));
  EXPECT_FALSE(table.Rows->GetRow(1)->HasCellEndingWithin(1, 0, 2));
  EXPECT_TRUE(table.Rows->GetRow(1)->HasCellEndingWithin(1, 0, 3));
}

TEST_F(TableServices, CellMeasuresInADocument) {
  TRFTableItemInfo* table = InsertTable(1, 2);
  TRFTableCellData* empty = table->Cells(0, 0);
  TRFTableCellData* text = table->Cells(0, 1);
  style_.ParaStyles()->GetItem(0)->LeftIndent = 7;
  style_.ParaStyles()->GetItem(0)->FirstIndent = 3;
  // An empty cell is as wide as its paragraph's indents, 7 + 3 = 10. For a device of 192 dpi
  // against 96 this doubles to 20.
  EXPECT_EQ(empty->GetMinWidth(nullptr), 10);
  TRFScreenDeviceRes res{96, 96, 192, 192};
  EXPECT_EQ(empty->GetMinWidth(&res), 20);
  SetText(text, "word");
  text->Width = 200;
  text->Format(false, true, 0, 0, false, nullptr);
  EXPECT_GT(text->GetMinWidth(nullptr), 10);
  const Integer h = text->DocumentHeight();
  ASSERT_GT(h, 0);
  table->CellVPadding = 2;
  // The free height is h + 40 less the padding of 2 above and below and the text's own h, which
  // leaves 36: all of it shifts bottom-aligned text, half of it centred text.
  text->Height = h + 40;
  const struct {
    TRFCellVAlign align;
    Integer shift;
  } cases[] = {{rfcTop, 0}, {rfcMiddle, 18}, {rfcBottom, 36}, {rfcVDefault, 0}};
  for (const auto& k : cases) {
    text->VAlign = k.align;
    EXPECT_EQ(text->GetExtraVOffs(), k.shift) << k.align;
  }
  // The height asked for counts only where it exceeds the text: h + 5 wins, 3 loses to h. With
  // true the text is left out and the 3 comes back.
  text->BestHeight = h + 5;
  EXPECT_EQ(text->GetContentHeight(false), h + 5);
  text->BestHeight = 3;
  EXPECT_EQ(text->GetContentHeight(false), h);
  EXPECT_EQ(text->GetContentHeight(true), 3);
}

// The nearest colour that is set wins: cell, then table, then paragraph background, then document.
// The steps add them from the far end, so each new one must override the one before. Transparent
// means that only the document's colour is left.
TEST_F(TableServices, CellColourFallsBackToTableParagraphAndDocument) {
  TRFTableItemInfo* table = InsertTable(1, 1);
  TRFTableCellData* cell = table->Cells(0, 0);
  table->Color = clNone;
  EXPECT_EQ(table->GetCellColor(cell), Data()->GetColor());
  EXPECT_TRUE(table->IsCellTransparent(cell));
  style_.ParaStyles()->GetItem(0)->Background()->Color = clYellow;
  EXPECT_EQ(table->GetCellColor(cell), clYellow);
  EXPECT_FALSE(table->IsCellTransparent(cell));
  table->Color = clLime;
  EXPECT_EQ(table->GetCellColor(cell), clLime);
  cell->Color = clRed;
  EXPECT_EQ(table->GetCellColor(cell), clRed);
  cell->Color = clNone;
  EXPECT_EQ(table->GetCellRTFColor(cell), clLime);
}

TEST_F(TableServices, NeighbourCells) {
  TRFTableItemInfo* table = InsertTable(3, 3);
  table->MergeCells(1, 1, 2, 2, false);
  // Directions 0 to 3 go left, up, right and down. Cells are reported by the top left slot of
  // their merge, and a covered start slot such as (2, 2) acts as its merged cell. Left from column
  // 0 wraps to the end of the row above. The order of the cases matters: direction 6 from (2, 0)
  // finds the rest of the row covered and appends row 3, which the later cases use.
  const struct {
    int row, col, direction;
    bool found;
    int toRow, toCol;
  } cases[] = {
      {1, 1, 0, true, 1, 0}, {1, 0, 2, true, 1, 1}, {0, 2, 3, true, 1, 1}, {1, 1, 1, true, 0, 1},
      {1, 1, 2, false, 0, 0}, {1, 0, 0, true, 0, 2}, {0, 0, 7, false, 0, 0}, {2, 0, 6, true, 3, 0},
      {2, 2, 3, true, 3, 1}, {0, 0, 0, false, 0, 0}, {2, 0, 3, true, 3, 0}, {3, 2, 2, false, 0, 0},
  };
  for (const auto& k : cases) {
    int row = k.row, col = k.col;
    EXPECT_EQ(table->GetNeighbourCell(row, col, k.direction, true, true), k.found)
        << k.row << "," << k.col << " " << k.direction;
    if (k.found) {
      EXPECT_EQ(std::make_pair(row, col), std::make_pair(k.toRow, k.toCol)) << k.row << "," << k.col;
    }
  }
  EXPECT_EQ(table->RowCount(), 4);  // the step after the last cell appended a row
  ed_->Undo();
  EXPECT_EQ(table->RowCount(), 3);
  int row = 2, col = 0;
  // With the fourth argument false no row is appended, so the same step finds nothing.
  EXPECT_FALSE(table->GetNeighbourCell(row, col, 6, false, true));
}

TEST_F(TableServices, HeadingRowsAndPageBreaks) {
  TRFTableItemInfo table(4, 2, nullptr);
  EXPECT_FALSE(table.HeadingRowsAreSeparate());
  table.HeadingRowCount = 1;
  EXPECT_TRUE(table.HeadingRowsAreSeparate());
  // The cell now covers rows 0 and 1 and crosses the end of the single heading row. A count of 9
  // exceeds the four rows, so no cell can cross it.
  table.MergeCells(0, 0, 1, 2, false);
  EXPECT_FALSE(table.HeadingRowsAreSeparate());
  table.HeadingRowCount = 9;
  EXPECT_TRUE(table.HeadingRowsAreSeparate());
  table.HeadingRowCount = 1;
  table.Rows->GetRow(3)->PageBreakBefore = true;
  EXPECT_TRUE(table.HasPageBreakInRows());
  EXPECT_FALSE(table.HasPageBreakInRows(0, 2));
  // Slot (1, 0) is covered by the merged cell, so the active cell moves to that cell's origin (0,
  // 0). Row 4 does not exist and resets both to -1.
  table.ActiveRow = 1;
  table.ActiveCol = 0;
  table.ValidateActiveCell();
  EXPECT_EQ(std::make_pair(table.ActiveRow, table.ActiveCol), std::make_pair(0, 0));
  table.ActiveRow = 4;
  table.ValidateActiveCell();
  EXPECT_EQ(std::make_pair(table.ActiveRow, table.ActiveCol), std::make_pair(-1, -1));
  EXPECT_EQ(table.ScaleX(50), 50);
  TRFScreenDeviceRes res{96, 96, 600, 300};
  table.PrintRes = &res;
  EXPECT_EQ(table.ScaleX(96), 600);
  EXPECT_EQ(table.ScaleY(96), 300);
}

}  // namespace
}  // namespace qz::test
