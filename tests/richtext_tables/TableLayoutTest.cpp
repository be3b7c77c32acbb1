// Table width and column widths from content minimums, BestWidth values, spans and the available width.
#include "TableFixture.h"

#include <vector>

namespace qz::test {
namespace {

// One cell a width case sets up; cells it does not list keep what InsertTable gave them. BestWidth
// is pixels when positive, a percentage when negative and no wish when 0, so 50 asks for 50 pixels
// and -10 for 10 percent.
struct CellSpec {
  int Row, Col;
  Integer MinWidth;  // through the left indent of the cell's empty paragraph
  TRFHTMLLength BestWidth;
};
// Columns come before rows, in the order MergeCells takes them: {0, 0, 2, 1} joins two columns of
// row 0, not two rows.
struct MergeSpec {
  int Row, Col, Cols, Rows;
};
// One table, how it is formatted, and the widths expected. TableBestWidth follows the sign rule of
// the cells' BestWidth; Available is the width passed to FormatTable. ColWidths are content
// widths, without paddings and spacing, which is why they sum to less than TableWidth.
struct WidthCase {
  const char* Name;
  int Rows, Cols;
  std::vector<MergeSpec> Merges;
  std::vector<CellSpec> Cells;
  TRFHTMLLength TableBestWidth;
  Integer Available;
  Integer TableWidth;
  std::vector<Integer> ColWidths;
  // The default lets the cases leave this out; only the one that ignores content sets it.
  bool IgnoreContent = false;
};

class TableLayout : public TableFixture {
 protected:
  // Appends a new paragraph style on each call and returns its index, so cells with different
  // minimums never share an indent.
  Integer IndentPara(Integer indent) {
    TParaInfo* para = style_.ParaStyles()->Add();
    para->LeftIndent = indent;
    return style_.ParaStyles()->Count() - 1;
  }
  // Copies the widths into a vector, so that a whole row compares with an expected list in one
  // check and a failure prints all the values.
  static std::vector<Integer> ColWidths(const TRFTableItemFormattingInfo& info) {
    std::vector<Integer> widths;
    for (int i = 0; i < info.ColWidths.Count(); ++i) widths.push_back(info.ColWidths[i]);
    return widths;
  }
};

// Defaults: cell padding 1, cell spacing 2, border spacing 2, no borders; so n columns have an overhead of
// 2 (n - 1) + 4 besides their widths and paddings of 2 each.
TEST_F(TableLayout, ColumnWidths) {
  // Two cases by numbers. Three free columns in 100: less 8 of spacing and 6 of paddings leaves
  // 86, which is 28, 29, 29. The spanned minimum of 100: the cell also covers the spacing of 2 and
  // the two inner paddings between its columns, so these need 96 together; the second is already
  // at 50, the first grows from 10 to 46, and 96 + 10 gives the table's 106.
  const std::vector<WidthCase> cases = {
      {"all columns fixed: the sum of the columns, whatever the width", 1, 2, {}, {{0, 0, 60, 50}, {0, 1, 0, 80}},
       0, 500, 6 + 4 + 140, {60, 80}},
      {"free columns share the spare width, remainders to the right", 1, 3, {}, {}, 0, 100, 100, {28, 29, 29}},
      {"percent of the available width", 1, 1, {}, {}, -50, 601, 300, {294}},
      {"a percentage below the minimum keeps the minimum and counts as percent", 1, 2, {}, {{0, 0, 80, -10}},
       0, 200, 200, {80, 110}},
      {"percentages over 100 shared in proportion", 1, 3, {}, {{0, 0, 0, -70}, {0, 1, 0, -60}}, 0, 400, 400,
       {208, 178, 0}},
      {"pixel widths in proportion when the table is narrower", 1, 2, {}, {{0, 0, 0, 100}, {0, 1, 0, 300}}, 200,
       0, 200, {48, 142}},
      {"a spanned minimum widens its columns towards equal widths", 2, 2, {{0, 0, 2, 1}},
       {{0, 0, 100, 0}, {1, 0, 10, 0}, {1, 1, 50, 0}}, 0, 0, 106, {46, 50}},
      {"narrower than the minimum: the minimum", 1, 2, {}, {{0, 0, 80, 0}, {0, 1, 90, 0}}, 0, 100, 180, {80, 90}},
      {"ignoring content: only BestWidth values and the spare width", 1, 2, {}, {{0, 0, 80, 0}, {0, 1, 90, 30}}, 0,
       100, 100, {60, 30}, true},
      {"a spanned percent cell and a free column", 2, 3, {{0, 0, 2, 1}}, {{0, 0, 0, -60}}, 0, 200, 200,
       {55, 54, 77}},
      {"a spanned percent cell counts in the column where it ends", 2, 3, {{0, 0, 2, 1}},
       {{0, 0, 0, -60}, {1, 2, 0, -20}}, 0, 200, 200, {55, 55, 76}},
      // Fixed by the spanned pixel cell, percent by cells too narrow to have a share: the rest has nowhere
      // to go, and sharing ends instead of going round for ever.
      {"no column to take the rest of the spare width", 2, 2, {{0, 0, 2, 1}},
       {{0, 0, 0, 100}, {1, 0, 0, -1}, {1, 1, 0, -1}}, 0, 250, 250, {48, 48}},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRFTableItemInfo* table = InsertTable(c.Rows, c.Cols);
    // Merging comes before the cells are filled, because a covered slot has no cell of its own and
    // Cells returns null for it.
    for (const MergeSpec& m : c.Merges) table->MergeCells(m.Row, m.Col, m.Cols, m.Rows, false);
    for (const CellSpec& s : c.Cells) {
      TRFTableCellData* cell = table->Cells(s.Row, s.Col);
      cell->ResetContent(0, IndentPara(s.MinWidth));
      cell->BestWidth = s.BestWidth;
    }
    table->BestWidth = c.TableBestWidth;
    if (c.IgnoreContent) table->Options.Include(rftoIgnoreContentWidth);
    TRFTableItemFormattingInfo info;
    // The true forces a layout even if the width is the same as before, as
    // SameWidthSkipsUnlessForced shows.
    table->FormatTable(c.Available, &info, nullptr, true, false);
    EXPECT_EQ(info.TableWidth, c.TableWidth);
    EXPECT_EQ(ColWidths(info), c.ColWidths);
    Integer sum = 0;
    for (Integer w : c.ColWidths) sum += w;
    // Not an equality, since columns may be left with nowhere to grow: in the last case they take
    // 48 + 48 + 6 + 4 = 106 of a table 250 wide.
    EXPECT_LE(sum + table->GetHorzOverhead() + 2 * c.Cols, info.TableWidth) << "columns fit the table";
  }
}

// A percentage on a spanning cell belongs to the last column it covers: the cell over columns 0
// and 1 marks column 1 only. One cell with a percentage is enough to mark a column, as the -5 in
// row 1 does for column 2.
TEST_F(TableLayout, PercentColumnIsWhereTheSpanEnds) {
  TRFTableItemInfo* table = InsertTable(2, 3);
  table->MergeCells(0, 0, 2, 1, false);
  table->Cells(0, 0)->BestWidth = -60;
  EXPECT_FALSE(table->Rows->IsPercentCol(0));
  EXPECT_TRUE(table->Rows->IsPercentCol(1));
  EXPECT_FALSE(table->Rows->IsPercentCol(2));
  table->Cells(1, 2)->BestWidth = -5;
  EXPECT_TRUE(table->Rows->IsPercentCol(2));
}

// FormatTable remembers the width it was last given and does not notice a changed BestWidth by
// itself, so a caller that changes one must force the layout or the old columns stay. At 100, 90
// is left for the columns: 45 each at first, then all of it for the column asking for 100 percent.
TEST_F(TableLayout, SameWidthSkipsUnlessForced) {
  TRFTableItemInfo* table = InsertTable(1, 2);
  TRFTableItemFormattingInfo info;
  table->FormatTable(100, &info, nullptr, false, false);
  EXPECT_EQ(ColWidths(info), (std::vector<Integer>{45, 45}));
  table->Cells(0, 0)->BestWidth = -100;
  table->FormatTable(100, &info, nullptr, false, false);
  EXPECT_EQ(ColWidths(info), (std::vector<Integer>{45, 45})) << "same width, nothing changes";
  table->FormatTable(100, &info, nullptr, true, false);
  EXPECT_EQ(ColWidths(info), (std::vector<Integer>{90, 0}));
}

TEST_F(TableLayout, EmptyTableAndMinimalWidth) {
  TRFTableItemInfo table(1, 2, nullptr);
  table.BorderWidth = 1;
  // Borders 1 + 1, border spacing 2 + 2 and one cell spacing of 2 make the 8; the 4 are the
  // paddings of two columns.
  EXPECT_EQ(table.CalcMinWidth(nullptr, nullptr, false), 8 + 4) << "cells outside a document have no minimum";
  table.BestWidth = 300;
  EXPECT_EQ(table.GetMinWidth(nullptr, nullptr, nullptr), 300);
  TRFScreenDeviceRes res{96, 96, 192, 192};
  // Going from 96 to 192 dots per inch doubles the BestWidth of 300 pixels.
  EXPECT_EQ(table.CalcMinWidth(&res, nullptr, true), 600);
  EXPECT_EQ(table.PrintRes, nullptr) << "the resolution is given back";
  // Without rows only the frame remains, in both directions: borders 1 + 1 and border spacing 2 +
  // 2 make 6.
  table.Rows->Clear();
  TRFTableItemFormattingInfo info;
  table.FormatTable(500, &info, nullptr, true, false);
  EXPECT_EQ(info.TableWidth, 6);
  EXPECT_EQ(info.TableHeight, 6);
}

}  // namespace
}  // namespace qz::test

namespace qz::test {
namespace {

// One table and the row heights expected. SpanningBestHeight goes to cell (0, 0) even if nothing
// is merged; 0 asks for nothing.
struct HeightCase {
  const char* Name;
  int Rows, Cols;
  std::vector<MergeSpec> Merges;
  Integer SpanningBestHeight;  // of the cell at (0, 0)
  std::vector<Integer> RowHeights;
  Integer TableHeight;
};

// Cells without items, so only BestHeight values and spans make rows higher than 10. Defaults: cell
// padding 1, cell spacing 2, border spacing 2: n rows have 2 (n + 2) + 2 (n - 1) besides their heights.
TEST_F(TableLayout, RowHeights) {
  // Three rows of 10 with two gaps of 4 give the spanning cell 38, so 138 needs 100 more: 43 + 44
  // + 43 = 130. In the last case row 2 holds only the end of the first span and a cell reaching
  // into row 3, so it gets the whole 100 and becomes 110.
  const std::vector<HeightCase> cases = {
      {"empty rows are 10 high", 2, 2, {}, 0, {10, 10}, 10 + 20},
      {"a cell over three rows needing 100 more grows them in proportion", 3, 2, {{0, 0, 1, 3}}, 138,
       {43, 44, 43}, 14 + 130},
      {"a row whose cells all reach beyond the span takes it all", 4, 2, {{0, 0, 1, 3}, {2, 1, 1, 2}}, 138,
       {10, 10, 110, 10}, 18 + 140},
  };
  for (const HeightCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRFTableItemInfo* table = InsertTable(c.Rows, c.Cols);
    for (const MergeSpec& m : c.Merges) table->MergeCells(m.Row, m.Col, m.Cols, m.Rows, false);
    // Clearing removes the empty paragraph too, whose line height would otherwise depend on the
    // font. Covered slots give null and are passed over.
    for (int r = 0; r < c.Rows; ++r)
      for (int col = 0; col < c.Cols; ++col)
        if (TRFTableCellData* cell = table->Rows->Cell(r, col)) cell->Clear();
    table->Cells(0, 0)->BestHeight = c.SpanningBestHeight;
    TRFTableItemFormattingInfo info;
    table->FormatTable(200, &info, nullptr, true, false);
    std::vector<Integer> heights;
    for (int r = 0; r < info.RowHeights.Count(); ++r) heights.push_back(info.RowHeights[r]);
    EXPECT_EQ(heights, c.RowHeights);
    EXPECT_EQ(info.TableHeight, c.TableHeight);
    // Rows follow each other with the spacing and paddings between them; the spanning cell covers its rows.
    EXPECT_EQ(info.RowStarts[0], 2);
    // The 4 is the lower padding of one row, the spacing, and the upper padding of the next: 1 + 2
    // + 1.
    for (int r = 1; r < c.Rows; ++r) EXPECT_EQ(info.RowStarts[r] - info.RowStarts[r - 1], heights[r - 1] + 4);
    const TRFTableCellData* first = table->Cells(0, 0);
    const int last = first->RowsSpanned - 1;
    EXPECT_EQ(first->Top, 2);
    // The cell's Height includes its paddings. For the three-row case the rows start at 2, 49 and
    // 97, so the cell ends at 97 + 43 + 2 = 142 and is 140 high, the 138 asked for plus 2.
    EXPECT_EQ(first->Top + first->Height, info.RowStarts[last] + heights[last] + 2);
    EXPECT_EQ(info.TableHeight, info.RowStarts[c.Rows - 1] + heights[c.Rows - 1] + 2 + 2);
  }
}

TEST_F(TableLayout, IgnoringContentHeight) {
  TRFTableItemInfo* table = InsertTable(1, 2);
  TRFTableCellData* tall = table->Cells(0, 0);
  SetText(tall, "1");
  for (const char* line : {"2", "3", "4", "5", "6"}) tall->AddRawText(line, 0, 0);
  tall->BestHeight = 40;
  TRFTableItemFormattingInfo info;
  table->FormatTable(200, &info, nullptr, true, false);
  // Guards the test itself: if the six lines were not higher than BestHeight, the row would be 40
  // with or without the option.
  ASSERT_GT(tall->DocumentHeight(), 40);
  EXPECT_EQ(info.RowHeights[0], tall->DocumentHeight());
  table->Options.Include(rftoIgnoreContentHeight);
  table->FormatTable(200, &info, nullptr, true, false);
  EXPECT_EQ(info.RowHeights[0], 40);
  // The row height is without paddings, the cell's Height with them, hence 40 + 2.
  EXPECT_EQ(tall->Height, 42);
}

// Scaling the spacing to a coarser resolution leaves a remainder that cannot be split evenly among
// the gaps; the rightmost gap takes it. The merged second row then checks that a spanning cell
// ends exactly where the last cell of the row above does.
TEST_F(TableLayout, ColumnsPlaceTheSpacingRemaindersRight) {
  TRFTableItemInfo* table = InsertTable(2, 5);
  table->MergeCells(1, 0, 5, 1, false);
  TRFScreenDeviceRes res{96, 96, 58, 58};  // 5 x 4 pixels of spacing become 12
  table->PrintRes = &res;
  TRFTableItemFormattingInfo info;
  table->FormatTable(600, &info, nullptr, true, false);
  // The resolution is a local of this test while the table stays in the document, so the pointer
  // must not remain. The second FormatTable then lays the cells out without it, and the checks
  // below compare them with those column starts.
  table->PrintRes = nullptr;
  std::vector<Integer> gaps;
  // Measured from the end of one column's content width to the next column's start, so a gap holds
  // paddings as well as spacing.
  for (int c = 1; c < 5; ++c) gaps.push_back(info.ColStarts[c] - info.ColStarts[c - 1] - info.ColWidths[c - 1]);
  EXPECT_EQ(gaps, (std::vector<Integer>{2, 2, 2, 3}));
  table->FormatTable(600, &info, nullptr, true, false);
  const TRFTableCellData* wide = table->Cells(1, 0);
  EXPECT_EQ(wide->Left, info.ColStarts[0]);
  EXPECT_EQ(wide->Left + wide->Width, info.ColStarts[4] + info.ColWidths[4] + 2) << "to the last cell's edge";
  EXPECT_EQ(table->Cells(0, 4)->Width, info.ColWidths[4] + 2);
}

}  // namespace
}  // namespace qz::test
