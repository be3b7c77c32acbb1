// The table's grid, its cells as documents and the derived values.
#include "TableFixture.h"

#include <functional>

namespace qz::test {
namespace {

using TableModel = TableFixture;

// A table built outside a document is complete at once: each cell holds one empty text item, which
// HasData does not count as data. The state flag records that the cells' items still have to be
// attached when the table enters a document.
TEST_F(TableModel, NewTableHasCellsWithOneEmptyParagraph) {
  TRFTableItemInfo table(3, 2, nullptr);
  EXPECT_EQ(table.StyleNo, -60);
  EXPECT_EQ(table.RowCount(), 3);
  EXPECT_EQ(table.ColCount(), 2);
  EXPECT_EQ(Grid(&table), "(1x1) (1x1) | (1x1) (1x1) | (1x1) (1x1)");
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) {
      TRFTableCellData* cell = table.Cells(r, c);
      ASSERT_EQ(cell->ItemCount(), 1);
      EXPECT_EQ(cell->GetItem(0)->StyleNo, 0);
      EXPECT_FALSE(cell->HasData(true));
      EXPECT_FALSE(cell->HasData(false));
    }
  EXPECT_TRUE(table.StateFlags.Contains(rftsNeedsItemsAttach));
}

// The registry creates the table from its style number, -60, the same one a new table reports. The
// item stays owned by the TOwned; the cast pointer only looks into it.
TEST_F(TableModel, RegistryMakesAOneByOneTable) {
  TOwned<TCustomRFItemInfo> item(CreateRichFlowItem(-60, nullptr));
  auto* table = dynamic_cast<TRFTableItemInfo*>(item.get());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Grid(table), "(1x1)");
  EXPECT_FALSE(table->QueryBoolInContext(1, nullptr));
  for (int n : {0, 2, 3, 5, 9, 11, 12}) EXPECT_TRUE(table->QueryBool(n)) << n;
  for (int n : {6, 7, 8, 10}) EXPECT_FALSE(table->QueryBool(n)) << n;
}

// GetMainCell leads from a covered slot to the cell covering it and reports that cell's position
// through its last two arguments. They start at -1 so that the zeros must have been written by the
// call. A slot with its own cell, such as (2, 1), gives that cell.
TEST_F(TableModel, MainCellOfCoveredSlot) {
  TRFTableItemInfo table(3, 3, nullptr);
  table.MergeCells(0, 0, 2, 2, false);
  EXPECT_EQ(table.Cells(1, 1), nullptr);
  int mr = -1, mc = -1;
  EXPECT_EQ(table.Rows->GetMainCell(1, 1, mr, mc), table.Cells(0, 0));
  EXPECT_EQ(mr, 0);
  EXPECT_EQ(mc, 0);
  EXPECT_EQ(table.Rows->GetMainCell(2, 1, mr, mc), table.Cells(2, 1));
}

// A 2 x 2 table is tried one step outside the grid on each side, then with counts that run past
// its end or are zero. A refused call must raise before it changes anything, which the last check
// on the grid confirms.
TEST_F(TableModel, BadIndexesRaise) {
  TRFTableItemInfo table(2, 2, nullptr);
  const struct {
    int row, col;
  } cases[] = {{-1, 0}, {0, -1}, {2, 0}, {0, 2}};
  for (const auto& k : cases) {
    EXPECT_THROW(table.Cells(k.row, k.col), ERichFlowError) << k.row << "," << k.col;
    EXPECT_THROW(table.MergeCells(k.row, k.col, 2, 1, false), ERichFlowError);
    EXPECT_THROW(table.SetCellBestWidth(10, k.row, k.col), ERichFlowError);
    // The source cell (0, 0) is valid, so the exception can only come from the bad target
    // position.
    EXPECT_THROW(table.AssignCellAttributes(-1, k.row, k.col, table.Cells(0, 0), true, 1, 1), ERichFlowError);
  }
  // Caught by hand because the message is checked along with the type; FAIL reports a call that
  // returns normally.
  try {
    table.InsertRows(3, 1, -1);
    FAIL();
  } catch (const ERichFlowError& e) {
    EXPECT_STREQ(e.what(), "Invalid row or column index");
  }
  EXPECT_THROW(table.InsertCols(0, 1, 2), ERichFlowError);
  EXPECT_THROW(table.DeleteRows(0, 3, false), ERichFlowError);
  EXPECT_THROW(table.DeleteCols(2, 1, false), ERichFlowError);
  EXPECT_THROW(table.MergeCells(0, 0, 0, 2, false), ERichFlowError);
  EXPECT_EQ(Invariants(&table), "");
}

// One value stands for two paddings, so reading it averages them, with halves going to the even
// number: 1 and 2 give 1.5 and read 2, 2 and 3 give 2.5 and also read 2, 0 and 1 give 0.5 and read
// 0.
TEST_F(TableModel, CellPaddingReadsTheRoundedAverage) {
  TRFTableItemInfo table;
  const struct {
    int h, v, padding;
  } cases[] = {{1, 2, 2}, {2, 3, 2}, {0, 1, 0}, {4, 4, 4}};
  for (const auto& k : cases) {
    table.CellHPadding = k.h;
    table.CellVPadding = k.v;
    EXPECT_EQ(table.GetCellPadding(), k.padding) << k.h << " " << k.v;
  }
}

// The cell's own alignment wins over the row's, and a default row means the middle. The cell is
// set last because from then on the row's value no longer shows.
TEST_F(TableModel, RealVerticalAlignment) {
  TRFTableItemInfo table;
  TRFTableCellData* cell = table.Cells(0, 0);
  table.Rows->GetRow(0)->VAlign = rfcVDefault;
  EXPECT_EQ(cell->GetRealVAlign(), rfcMiddle);
  table.Rows->GetRow(0)->VAlign = rfcBottom;
  EXPECT_EQ(cell->GetRealVAlign(), rfcBottom);
  cell->VAlign = rfcTop;
  EXPECT_EQ(cell->GetRealVAlign(), rfcTop);
}

// Either a picture or a style other than rfbsColor keeps the background object; once both are
// gone, so is the object. The picture must be copied, since the cell outlives the caller's bitmap
// here.
TEST_F(TableModel, BackgroundObjectLivesOnlyWhileNotEmpty) {
  TRFTableItemInfo table;
  TRFTableCellData* cell = table.Cells(0, 0);
  TBitmap picture;
  picture.SetSize(4, 4);
  cell->SetImage(&picture);
  ASSERT_TRUE(cell->HasBackground());
  EXPECT_NE(cell->GetImage(), &picture);  // a copy
  cell->SetImage(nullptr);
  EXPECT_FALSE(cell->HasBackground());
  cell->SetStyle(rfbsTiled);
  EXPECT_TRUE(cell->HasBackground());
  cell->SetStyle(rfbsColor);
  EXPECT_FALSE(cell->HasBackground());
}

TEST_F(TableModel, CellIsADocumentInsideTheTablesDocument) {
  TRFTableItemInfo* table = InsertTable(2, 2);
  TRFTableCellData* cell = table->Cells(1, 0);
  EXPECT_EQ(cell->GetParentDocument(), Data());
  EXPECT_EQ(cell->GetRootDocument(), Data()->GetRootDocument());
  EXPECT_EQ(cell->GetRFStyle(), &style_);
  // The cell lets its flags be read but not set: the attempt raises, and the value read afterwards
  // is the same.
  EXPECT_EQ(cell->GetDocumentFlags(), 0x0412);
  EXPECT_THROW(cell->SetDocumentFlags(0), ERichFlowError);
  EXPECT_EQ(cell->GetDocumentFlags(), 0x0412);
  EXPECT_TRUE(table->StateFlags.Contains(rftsInDocument));
  EXPECT_TRUE(table->StateFlags.Contains(rftsInEditor));
  // Item 0 is the text InsertTable puts before the table, so the table is item 1, and its cells
  // report that number as their place in the parent.
  EXPECT_EQ(table->GetOwnItemNo(), 1);
  int itemNo = -1;
  TRFSubDocLocation* location = nullptr;
  cell->GetParentInfo(itemNo, location);
  EXPECT_EQ(itemNo, 1);
  // Positions are ordered row by row: (1, 0) comes after (0, 1) although its column is smaller.
  EXPECT_GT(TCustomRFData::CompareDocPositions(cell, 0, table->Cells(0, 1), 0), 0);
  // a cell's size is its place less the paddings
  table->CellHPadding = 4;
  cell->Width = 100;
  // 100 less the padding of 4 on both sides.
  EXPECT_EQ(cell->GetWidth(), 92);
}

// The cell is filled while its table belongs to no document, so its field cannot be counted yet.
// Adding the table attaches the cells' items at the table's place in the text: the field before it
// is 1, the one in the cell becomes 2, and the next one added is 3.
TEST_F(TableModel, FirstAttachNumbersTheCellsSequenceFields) {
  TRFDocument doc(&style_);
  doc.AddItem("", TRFSeqItemInfo::CreateSeq(&doc, "n", rfseqDecimal, 0, 1, false));
  auto* table = new TRFTableItemInfo(1, 2, nullptr);
  TRFTableCellData* cell = table->Cells(0, 1);
  cell->Clear();
  auto* inner = TRFSeqItemInfo::CreateSeq(cell, "n", rfseqDecimal, 0, 1, false);
  cell->AddItem("", inner);
  EXPECT_EQ(inner->Counter, 0);  // out of any document, the cell keeps no sequence list
  doc.AddItem("", table);
  EXPECT_FALSE(table->StateFlags.Contains(rftsNeedsItemsAttach));
  auto* after = TRFSeqItemInfo::CreateSeq(&doc, "n", rfseqDecimal, 0, 1, false);
  doc.AddItem("", after);
  EXPECT_EQ(inner->Counter, 2);
  EXPECT_EQ(after->Counter, 3);
}

// Sequence fields of cells that deleted rows, columns or the whole table take away leave the document's
// numbering: a field added afterwards counts on from those left.
TEST_F(TableModel, FieldsOfDeletedCellsLeaveTheNumbering) {
  // Before the deletion the fields count 1 in the body, 2 in cell (0, 0) and 3 in cell (1, 1).
  // Deleting row 1 or column 1 takes only the last, so the next field is 3; deleting the table,
  // item 1 of the document, takes both, so it is 2.
  const struct {
    const char* Name;
    std::function<void(TRFDocument&, TRFTableItemInfo&)> Delete;
    Integer Next;
  } cases[] = {
      {"a row", [](TRFDocument&, TRFTableItemInfo& t) { t.DeleteRows(1, 1, false); }, 3},
      {"a column", [](TRFDocument&, TRFTableItemInfo& t) { t.DeleteCols(1, 1, false); }, 3},
      {"the table", [](TRFDocument& d, TRFTableItemInfo&) { d.DeleteItems(1, 1); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRFDocument doc(&style_);
    doc.AddItem("", TRFSeqItemInfo::CreateSeq(&doc, "n", rfseqDecimal, 0, 1, false));
    auto* table = new TRFTableItemInfo(2, 2, nullptr);
    // The fields sit on the diagonal so that deleting either the second row or the second column
    // removes exactly one of them.
    for (TRFTableCellData* cell : {table->Cells(0, 0), table->Cells(1, 1)}) {
      cell->Clear();
      cell->AddItem("", TRFSeqItemInfo::CreateSeq(cell, "n", rfseqDecimal, 0, 1, false));
    }
    doc.AddItem("", table);
    c.Delete(doc, *table);
    auto* after = TRFSeqItemInfo::CreateSeq(&doc, "n", rfseqDecimal, 0, 1, false);
    doc.AddItem("", after);
    EXPECT_EQ(after->Counter, c.Next);
  }
}

// The caller keeps the position in state, starting at -1, and null ends the walk. Slot (0, 1) is
// covered by the merged cell, so three documents come out rather than four.
TEST_F(TableModel, SubDocumentsInReadingOrderSkipCoveredSlots) {
  TRFTableItemInfo table(2, 2, nullptr);
  table.MergeCells(0, 0, 2, 1, false);
  std::vector<TCustomRFData*> forward, backward;
  int state = -1;
  for (TCustomRFData* d = table.GetSubDocument(state, true); d; d = table.GetSubDocument(state, true)) forward.push_back(d);
  // state is deliberately carried over: a finished forward walk leaves it where a backward walk
  // can begin.
  for (TCustomRFData* d = table.GetSubDocument(state, false); d; d = table.GetSubDocument(state, false)) backward.push_back(d);
  EXPECT_EQ(forward, (std::vector<TCustomRFData*>{table.Cells(0, 0), table.Cells(1, 0), table.Cells(1, 1)}));
  EXPECT_EQ(backward, (std::vector<TCustomRFData*>{table.Cells(1, 1), table.Cells(1, 0), table.Cells(0, 0)}));
}

}  // namespace
}  // namespace qz::test
