/*
 * Turns the reader's table events into table items, collecting rows first and laying them out only
 * when the table ends. A stack holds one frame for each open table, and the cell being read is
 * made the current document so that content lands in it. A row's end stores the buffer with the
 * row's properties and adds to the frame's sums. The table's end merges the edges of all rows into
 * one grid, places the rows from the top and turns the sums into table-wide settings. The table
 * then goes into the document that was current when it started.
 */
#include "richtext/tables/table/RFRTFTableImport.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr TColor AutoColor = static_cast<TColor>(0x80000008);
constexpr int L = 0, T = 1, R = 2, B = 3;  // border and spacing sides

// A side may be absent altogether, and a side with style 0 counts as no border even when it has a
// width or colour.
bool HasStyle(const TRFRTFParaBorder& border, int side) {
  const TRFRTFBorderSide* s = border.ExistingSide(side);
  return s && s->Style != 0;
}

const TRFRTFBorderSide* StyledSide(const TRFRTFParaBorder& border, int side) {
  return HasStyle(border, side) ? border.ExistingSide(side) : nullptr;
}

// The colour of the first of the two sides that has a style; clNone when neither has.
TColor SideColor(const TRFRTFParaBorder& border, int first, int second) {
  if (const TRFRTFBorderSide* s = StyledSide(border, first)) return s->Color;
  if (const TRFRTFBorderSide* s = StyledSide(border, second)) return s->Color;
  return clNone;
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
Integer Round(double value) { return static_cast<Integer>(std::nearbyint(value)); }

TRFTableCellData* CellOf(TRFTableItemInfo* table, int col) { return table->Rows->Cell(0, col); }

}  // namespace

// Looks for the first boundary not below edge - 1. With boundaries 0, 1440 and 2880, both 1439 and
// 1441 give index 1. An edge beyond the last boundary gives the last index, so the list must not
// be empty.
int TTableSubDataInfo::EdgeIndex(Integer edge) const {
  const auto at = std::lower_bound(ColumnEdges.begin(), ColumnEdges.end(), edge - 1);
  return static_cast<int>(std::min(at, ColumnEdges.end() - 1) - ColumnEdges.begin());
}

// Runs after BuildGrid, since it reads the finished cells and the column edges. Sums are in twips
// and scale turns them into the table's units.
void TTableSubDataInfo::Finish(Integer textStyleNo, Integer paraStyleNo, bool singlePadding, bool hideGridLines,
                               bool widthFromColumns, double scale) {
  TRFTableItemInfo& t = *Table;
  if (CellBordersOneColor) t.CellBorderStyle = rftbColor;
  if (t.BorderColor == t.BorderLightColor) t.BorderStyle = rftbColor;
  // A count of 0 gives 0 instead of a division by zero. With a scale of 1/15, a sum of 216 over 2
  // sides is 7.2 and becomes 7.
  auto average = [scale](Integer sum, Integer count) { return count ? Round(scale * sum / count) : 0; };
  if (singlePadding) {
    t.SetCellPadding(average(HPaddingSum + VPaddingSum, HPaddingCount + VPaddingCount));
  } else {
    t.CellHPadding = average(HPaddingSum, HPaddingCount);
    t.CellVPadding = average(VPaddingSum, VPaddingCount);
  }
  for (int r = 0; r < t.RowCount(); ++r)
    for (int c = 0; c < t.ColCount(); ++c)
      if (TRFTableCellData* cell = t.Rows->Cell(r, c)) {
        // The width read includes the padding on both sides, so 100 with a padding of 5 becomes
        // 90. Percentages, which are negative, and widths no larger than the padding stay as they
        // are. The padding must be set before this loop.
        if (!ExactWidths && cell->BestWidth > 2 * t.CellHPadding) cell->BestWidth -= 2 * t.CellHPadding;
        if (cell->ItemCount() == 0) cell->AddRawText("", textStyleNo, paraStyleNo);
      }
  const int rows = t.RowCount();
  if (VSpacingUsed) {
    // The sum covers the gaps between rows, one fewer than the rows. Three rows with 10 above and
    // 10 below each add up to 40, which is 20 for each of the 2 gaps.
    if (rows >= 2) t.CellVSpacing = Round(scale * VSpacingSum / (rows - 1));
    t.BorderVSpacing = Round(scale * (TopSpacing + BottomSpacing));
  } else {
    t.CellVSpacing = t.BorderVSpacing = -1;
  }
  // Each row added its left and right spacing, so dividing by the rows gives the whole distance
  // between two neighbouring cells.
  t.CellHSpacing = HSpacingUsed && rows ? Round(scale * HSpacingSum / rows) : -1;
  t.BorderHSpacing = t.CellHSpacing;
  if (ExactWidths) {
    t.BestWidth = TablePrefWidth;
  } else if (TablePrefWidth > 0) {
    const double borders = BorderCount ? static_cast<double>(BorderWidthSum) / BorderCount : 0;
    t.BestWidth = Round(scale * (TablePrefWidth - borders));
  } else if (TablePrefWidth < 0) {
    // RTF counts percentages in fiftieths and the table wants them negative and whole: -2500
    // becomes -50. They are not scaled.
    t.BestWidth = TablePrefWidth / 50;
  } else if (widthFromColumns && ColumnEdges.size() > 1) {
    t.BestWidth = Round(scale * (ColumnEdges.back() - ColumnEdges.front()));
  }
  // A thin border must not vanish by rounding: with a scale of 1/15, an average of 7 twips rounds
  // to 0 and becomes 1, while an average of 4 or less stays 0.
  auto borderWidth = [&](Integer sum, Integer count) {
    if (!count) return 0;
    const Integer width = average(sum, count);
    return width == 0 && sum > 4 * count ? 1 : width;
  };
  if (CellBorderCount) t.CellBorderWidth = borderWidth(CellBorderWidthSum, CellBorderCount);
  if (BorderCount) t.BorderWidth = borderWidth(BorderWidthSum, BorderCount);
  // With no spacing, a table border as wide as the cell borders would double the outline, so it is
  // dropped and the spacings of -1 become 0. This needs the final widths from the lines above.
  if (!HSpacingUsed && !VSpacingUsed && t.BorderWidth == t.CellBorderWidth)
    t.BorderWidth = t.BorderHSpacing = t.BorderVSpacing = 0;
  if (hideGridLines) t.Options.Include(rftoHideGridLines);
}

// ---- events ----

TRFRTFTableImport::~TRFRTFTableImport() {
  while (!stack_.empty()) stack_.pop_back();
}

// Cell and row ends outside a table are ignored. The flag is written only at a table's end, where
// false means that EndTable refused to close the table.
void TRFRTFTableImport::DoTable(TRFRTFTableEventKind kind, bool& processed) {
  switch (kind) {
    case rtf_te_TableStart: StartTable(NewRowBuffer()); break;
    case rtf_te_CellEnd:
      if (!stack_.empty()) EndCell();
      break;
    case rtf_te_RowEnd:
      if (!stack_.empty()) EndRow();
      break;
    case rtf_te_TableEnd:
    case rtf_te_TableEndAtEnd:
      if (!stack_.empty()) processed = EndTable(kind);
      break;
  }
}

// Content put into the row being read means that something follows the last finished row, which
// EndTable has to know. The whole stack is searched because the cell may belong to a table further
// out.
void TRFRTFTableImport::ItemAdded(TCustomRFData* document) {
  auto* cell = dynamic_cast<TRFTableCellData*>(document);
  if (!cell) return;
  for (auto& t : stack_)
    if (cell->GetTable() == t->RowBuffer.get()) t->RowEnded = false;
}

// The buffer is created for the current document, so CurData must be the document that holds the
// table, not one of its cells, at the time of the call.
TOwned<TRFTableItemInfo> TRFRTFTableImport::NewRowBuffer() {
  TOwned<TRFTableItemInfo> buffer(new TRFTableItemInfo(1, 1, CurData()));
  buffer->ImportNotify(2);
  return buffer;
}

void TRFRTFTableImport::StartTable(TOwned<TRFTableItemInfo> rowBuffer) {
  auto frame = std::make_unique<TTableSubDataInfo>();
  TTableSubDataInfo& t = *frame;
  t.Table.reset(new TRFTableItemInfo(0, 0, CurData()));
  // A page break waiting in the same document is taken over by the table, and EndTable sets it on
  // the finished item.
  if (PageBreakPending() && PageBreakData() == CurData()) {
    t.PageBreakBefore = true;
    PageBreakPending() = false;
  }
  t.Table->ImportNotify(2);
  t.Table->Color = clNone;
  t.Table->BorderStyle = rftbRaisedColor;
  t.Table->CellBorderStyle = rftbLoweredColor;
  t.Table->CellBorderColor = t.Table->BorderColor = t.Table->BorderLightColor = t.Table->CellBorderLightColor =
      AutoColor;
  t.RowBuffer = std::move(rowBuffer);
  // The position outside the table is saved before CurData moves into the first cell; EndTable
  // restores all three values.
  t.ParentData = CurData();
  t.ParentRow = CurRow();
  t.ParentCol = CurCol();
  CurRow() = 0;
  CurCol() = 0;
  TRFTableCellData* cell = CellOf(t.RowBuffer.get(), 0);
  // a row carried over from the table before keeps what its first cell holds
  if (t.RowBuffer->ColCount() == 1 && !cell->HasData(false)) cell->Clear();
  CurData() = cell;
  stack_.push_back(std::move(frame));
}

void TRFRTFTableImport::EndCell() {
  // The row before was marked as the last one, yet another cell ends here, so this cell belongs to
  // a new table. The old one is closed, and the row buffer with the content already read moves to
  // the new one.
  if (Top().LastRowSeen) {
    Top().LastRowSeen = false;
    TOwned<TRFTableItemInfo> carried;
    if (EndTable(rtf_te_TableEnd, &carried)) StartTable(std::move(carried));
  }
  // The frame is fetched only now, because the step above may have replaced the one on top.
  TTableSubDataInfo& t = Top();
  if (CellOf(t.RowBuffer.get(), CurCol())->ItemCount() == 0) AddEmptyParagraph();
  ++CurCol();
  // The buffer keeps one cell more than have ended, ready for the next text: after two cell ends
  // it has three columns.
  if (t.RowBuffer->ColCount() <= CurCol()) t.RowBuffer->Rows->InsertCols(CurCol(), 1, -1, false);
  TRFTableCellData* next = CellOf(t.RowBuffer.get(), CurCol());
  next->Clear();
  CurData() = next;
}

void TRFRTFTableImport::EndRow() {
  TTableSubDataInfo& t = Top();
  // FinishRow moves the row buffer into the stored row, so the frame has none until the new one is
  // made below.
  FinishRow(t);
  t.RowEnded = true;
  ++CurRow();
  CurCol() = 0;
  CurData() = t.ParentData;  // the new buffer's cells belong to the table's document
  t.RowBuffer = NewRowBuffer();
  t.LastRowSeen = t.Rows.back()->Props.IsLastRow;
  TRFTableCellData* cell = CellOf(t.RowBuffer.get(), 0);
  cell->Clear();
  CurData() = cell;
}

void TRFRTFTableImport::FinishRow(TTableSubDataInfo& t) {
  const TRFRTFRowProperties& rp = RowProps();
  const bool first = t.Rows.empty();
  // Heading rows are counted from the top, so the last row marked as a header decides: marks on
  // rows 0 and 1 give 2.
  if (rp.IsHeader) t.Table->HeadingRowCount = static_cast<Integer>(t.Rows.size()) + 1;
  if (first && rp.RowAlignSet) {
    t.RowAlign = rp.RowAlign;
    t.RowAlignSet = true;
  }
  auto spacingGiven = [&rp](int side) { return rp.SpacingGiven[side] && rp.CellSpacingTw[side] >= 0; };
  TRFBooleanRect& visible = *t.Table->VisibleBorders;
  if (spacingGiven(T)) {
    if (first) {
      t.TopSpacing = rp.CellSpacingTw[T];
      visible.Top = HasStyle(rp.RowBorder, T);
      visible.Left = HasStyle(rp.RowBorder, L);
      visible.Right = HasStyle(rp.RowBorder, R);
    } else {
      t.VSpacingSum += rp.CellSpacingTw[T];
    }
  }
  // Each row overwrites this, which leaves the value of the table's last row.
  visible.Bottom = HasStyle(rp.RowBorder, B);
  // Adds the space below the row before, so it must run before BottomSpacing takes this row's
  // value. For the first row it adds 0, and the space below the last row stays out of the sum.
  t.VSpacingSum += t.BottomSpacing;
  for (int side : {L, R})
    if (spacingGiven(side) && rp.CellSpacingTw[side] > 0) t.HSpacingUsed = true;
  for (int side : {T, B})
    if (spacingGiven(side) && rp.CellSpacingTw[side] > 0) t.VSpacingUsed = true;
  if (spacingGiven(B)) t.BottomSpacing = rp.CellSpacingTw[B];
  for (int side : {L, R}) {
    // Without a spacing of its own, a side gets what the cell gap leaves beyond the padding: a gap
    // of 108 with a padding of 100 gives 8.
    if (spacingGiven(side)) t.HSpacingSum += rp.CellSpacingTw[side];
    else if (rp.PaddingGiven[side]) t.HSpacingSum += rp.CellGapTw - rp.CellPaddingTw[side];
  }
  for (int side : {L, T, R, B}) {
    if (const TRFRTFBorderSide* s = StyledSide(rp.RowBorder, side)) {
      t.BorderWidthSum += s->WidthTw;
      ++t.BorderCount;
    }
    const bool horizontal = side == L || side == R;
    // Sides without a padding are counted too and so pull the average down: 100 on the left and
    // none on the right average to 50.
    ++(horizontal ? t.HPaddingCount : t.VPaddingCount);
    if (rp.PaddingGiven[side]) (horizontal ? t.HPaddingSum : t.VPaddingSum) += rp.CellPaddingTw[side];
  }
  // Exact widths win. Otherwise the first width other than 0 fixes the sign, and later rows can
  // only move it further from 0: 6000 replaces 5000, but -2500 after 5000 is ignored.
  if (rp.ExactWidths) {
    t.TablePrefWidth = rp.PreferredWidth;
    t.ExactWidths = true;
  } else if ((rp.PreferredWidth > t.TablePrefWidth && t.TablePrefWidth >= 0) ||
             (rp.PreferredWidth < t.TablePrefWidth && t.TablePrefWidth <= 0)) {
    t.TablePrefWidth = rp.PreferredWidth;
  }
  // Rows without a styled side leave the colours of earlier rows in place; otherwise the later row
  // wins.
  if (const TColor light = SideColor(rp.RowBorder, L, T); light != clNone) t.Table->BorderLightColor = light;
  if (const TColor dark = SideColor(rp.RowBorder, R, B); dark != clNone) t.Table->BorderColor = dark;
  auto row = std::make_unique<TTableSubDataInfo::TRow>();
  row->Props.Assign(rp);
  row->Cells = std::move(t.RowBuffer);
  t.Rows.push_back(std::move(row));
}

// ---- the grid ----

namespace {

// The right edges of a row's cells; cells with content but no definition get an inch each.
std::vector<Integer> CellEdges(const TTableSubDataInfo::TRow& row) {
  std::vector<Integer> edges;
  Integer last = row.Props.RowLeftTw;
  for (const auto& cell : row.Props.Cells) edges.push_back(last = cell->RightEdgeTw);
  // The spare cell that EndCell leaves after the last one gets no edge while it is empty. If the
  // last defined edge is 2880, one cell beyond it ends at 4320.
  for (int c = static_cast<int>(edges.size()); c < row.Cells->ColCount(); ++c)
    if (CellOf(row.Cells.get(), c)->ItemCount() > 0) edges.push_back(last += 1440);
  return edges;
}

}  // namespace

// Rows with the edges 0, 1440, 2880 and 0, 1441, 4320 give the boundaries 0, 1440, 2880, 4320 and
// so three columns: 1441 is within 1 twip of the boundary before it and is dropped.
void TRFRTFTableImport::BuildGrid(TTableSubDataInfo& t) {
  std::vector<Integer> all;
  for (const auto& row : t.Rows) {
    all.push_back(row->Props.RowLeftTw);
    for (Integer edge : CellEdges(*row)) all.push_back(edge);
  }
  std::sort(all.begin(), all.end());
  for (Integer edge : all)
    if (t.ColumnEdges.empty() || edge > t.ColumnEdges.back() + 1) t.ColumnEdges.push_back(edge);
  const int cols = static_cast<int>(t.ColumnEdges.size()) - 1;
  // Without rows, or with all edges on one boundary, the table stays empty and EndTable adds no
  // item for it.
  t.Table->Rows->Reset(cols > 0 ? static_cast<int>(t.Rows.size()) : 0, std::max(cols, 0));
  if (cols <= 0) return;
  // The order matters: a vertically merged cell looks up its main cell in the row above, which
  // must be placed already.
  for (int r = 0; r < static_cast<int>(t.Rows.size()); ++r) PlaceRow(t, r);
  CutEmptyColumns(t);
}

// A column in which no cell starts (all its slots covered from the left) joins the column before it.
void TRFRTFTableImport::CutEmptyColumns(TTableSubDataInfo& t) {
  TRFTableRows& rows = *t.Table->Rows;
  // Going from right to left keeps the indexes of the columns still to be checked valid.
  for (int c = rows.ColCount() - 1; c > 0; --c) {
    bool starts = false;
    for (int r = 0; r < rows.RowCount() && !starts; ++r) starts = rows.Cell(r, c) != nullptr;
    if (starts) continue;
    for (int r = 0; r < rows.RowCount(); ++r) {
      int mr = 0, mc = 0;
      TRFTableCellData* main = rows.GetMainCell(r, c, mr, mc);
      // A main cell that spans several rows is met once for each of them, so it gives up its
      // column only in its own first row.
      if (mr == r) --main->ColsSpanned;
    }
    rows.DeleteSlots(0, c, 1, rows.RowCount());
    // Keeps one boundary more than there are columns; the column before now reaches to the right
    // end of the one removed.
    t.ColumnEdges.erase(t.ColumnEdges.begin() + c);
  }
}

// Walks the row's cells with p as the grid column where the next one starts and e as the boundary
// where it ends. A cell wider than one grid column is merged over the columns from p to e.
void TRFRTFTableImport::PlaceRow(TTableSubDataInfo& t, int r) {
  TRFTableRows& rows = *t.Table->Rows;
  const int cols = rows.ColCount();
  const TTableSubDataInfo::TRow& row = *t.Rows[static_cast<std::size_t>(r)];
  int p = t.EdgeIndex(row.Props.RowLeftTw);
  if (p > 0) {  // the row starts right of the grid's left edge
    ClearCell(t.Table.get(), r, 0);
    rows.MergeCells(r, 0, p, 1, true, false);
  }
  const std::vector<Integer> edges = CellEdges(row);
  const TRFRTFCellProperties blank;
  int previous = -1;  // the column of the row's last cell
  for (int i = 0; i < static_cast<int>(edges.size()); ++i) {
    const TRFRTFCellProperties& c = i < static_cast<int>(row.Props.Cells.size()) ? *row.Props.Cells[i] : blank;
    // a cell defined but never ended has no content
    TRFTableCellData* source = i < row.Cells->ColCount() ? CellOf(row.Cells.get(), i) : nullptr;
    const bool hasData = source && source->HasData(true);
    int mr = r, mc = previous;
    if (p >= cols) {  // no column left: the content goes to the row's last cell
      if (previous >= 0 && hasData) rows.GetMainCell(r, previous, mr, mc)->AppendFrom(source);
      continue;
    }
    // Each cell takes at least one column, even when its right edge equals that of the cell
    // before: starting at column 2 with an edge on boundary 2, it ends at 3.
    const int e = std::max(t.EdgeIndex(edges[static_cast<std::size_t>(i)]), p + 1);
    // The cell continues the one to its left, so that one's main cell is widened up to e and keeps
    // at least the rows it has.
    if (c.HorzMerge == 2 && previous >= 0) {
      TRFTableCellData* main = rows.GetMainCell(r, previous, mr, mc);
      rows.MergeCells(mr, mc, e - mc, std::max(main->RowsSpanned, r - mr + 1), true, false);
    } else if (c.VertMerge == 2 && r > 0) {
      // Extends the main cell above down to this row: one that starts in row 0 spans three rows
      // once row 2 joins it.
      TRFTableCellData* main = rows.GetMainCell(r - 1, p, mr, mc);
      rows.MergeCells(mr, mc, std::max(main->ColsSpanned, e - mc), r - mr + 1, true, false);
    }
    if (TRFTableCellData* cell = rows.Cell(r, p)) {
      SetupCell(t, cell, row.Props, c, p, e);
      rows.MergeCells(r, p, e - p, 1, true, false);
      // Clearing after the merge and before the content arrives leaves the cell with just what its
      // RTF cell held.
      cell->Clear();
      if (source) cell->AppendFrom(source);
      previous = p;
    } else if (hasData) {  // merged into a cell before it: the content goes there
      rows.GetMainCell(r, p, mr, mc)->AppendFrom(source);
    }
    p = e;
  }
  // A row that ends before the grid's right edge leaves slots that show no borders.
  for (int c = p; c < cols; ++c) ClearCell(t.Table.get(), r, c);
}

// a and b are the grid boundaries at the cell's left and right, so the cell covers the columns
// from a up to b - 1.
void TRFRTFTableImport::SetupCell(TTableSubDataInfo& t, TRFTableCellData* cell, const TRFRTFRowProperties& row,
                                  const TRFRTFCellProperties& c, int a, int b) {
  cell->Color = c.BackColor;
  if (row.ExactWidths) cell->BestHeight = c.PreferredHeight;
  else if (row.RowHeightTw > 0) cell->BestHeight = Round(row.RowHeightTw * Scale());
  const TRFRTFParaBorder& border = c.CellBorder;
  for (int side : {L, T, R, B})
    if (const TRFRTFBorderSide* s = StyledSide(border, side)) {
      t.CellBorderWidthSum += s->WidthTw;
      ++t.CellBorderCount;
    }
  cell->VisibleBorders->Left = HasStyle(border, L);
  cell->VisibleBorders->Top = HasStyle(border, T);
  cell->VisibleBorders->Right = HasStyle(border, R);
  cell->VisibleBorders->Bottom = HasStyle(border, B);
  // The sides are swapped against the table border in FinishRow, where left and top give the light
  // colour, because StartTable makes cells lowered and the table raised.
  cell->BorderColor = SideColor(border, L, T);
  cell->BorderLightColor = SideColor(border, R, B);
  if (cell->BorderColor != cell->BorderLightColor && cell->BorderColor != clNone && cell->BorderLightColor != clNone)
    t.CellBordersOneColor = false;
  if (row.ExactWidths) {
    cell->BestWidth = c.PreferredWidth;
  } else {
    if (c.PreferredWidth != 0) t.CellWidthsGiven = true;
    // Until a cell gives a width, the grid decides: boundaries 0 and 1440 at a scale of 1/15 give
    // 96. From the first given width on, the cells' own values count, where -1250 becomes -25
    // percent and 0 stays 0.
    if (!t.CellWidthsGiven)
      cell->BestWidth = Round((t.ColumnEdges[static_cast<std::size_t>(b)] - t.ColumnEdges[static_cast<std::size_t>(a)]) *
                              Scale());
    else
      cell->BestWidth = c.PreferredWidth <= 0 ? c.PreferredWidth / 50 : Round(c.PreferredWidth * Scale());
  }
  static const TRFCellVAlign aligns[] = {rfcTop, rfcBottom, rfcMiddle};
  cell->VAlign = c.VertAlign < 3 ? aligns[c.VertAlign] : rfcTop;
}

// A slot covered by a merged cell has no cell of its own and is left alone.
void TRFRTFTableImport::ClearCell(TRFTableItemInfo* table, int row, int col) {
  TRFTableCellData* cell = table->Rows->Cell(row, col);
  if (!cell) return;
  cell->VisibleBorders->Left = cell->VisibleBorders->Top = cell->VisibleBorders->Right =
      cell->VisibleBorders->Bottom = false;
  cell->ResetContent(DefaultTextNo(), DefaultParaNo(0));
}

// ---- the end ----

bool TRFRTFTableImport::EndTable(TRFRTFTableEventKind kind, TOwned<TRFTableItemInfo>* keepBuffer) {
  TTableSubDataInfo& t = Top();
  // Text after the last row keeps the table open at a plain table end. At the end of the input, or
  // when EndCell takes the buffer over, it closes regardless.
  if (kind == rtf_te_TableEnd && !t.RowEnded && !keepBuffer) return false;
  BuildGrid(t);
  t.Finish(DefaultTextNo(), DefaultParaNo(0), Props.UseSingleCellPadding, Props.AutoHideTableGridLines,
           Props.TableWidthFromColumns, Scale());
  TCustomRFData* parent = t.ParentData;
  // a break waiting for a cell of any row moves out before the rows' cells go with the frame
  if (PageBreakPending() && PageBreakData() != parent) {
    const auto holds = [&](const TRFTableItemInfo* cells) {
      for (int r = 0; cells && r < cells->RowCount(); ++r)
        for (int c = 0; c < cells->ColCount(); ++c)
          if (cells->Rows->Cell(r, c) == PageBreakData()) return true;
      return false;
    };
    if (holds(t.RowBuffer.get()) ||
        std::any_of(t.Rows.begin(), t.Rows.end(), [&](const auto& row) { return holds(row->Cells.get()); }))
      PageBreakData() = parent;
  }
  CurData() = parent;
  CurRow() = t.ParentRow;
  CurCol() = t.ParentCol;
  TRFTableItemInfo* table = t.Table.get();
  table->ParaNo = DefaultParaNo(t.RowAlignSet ? t.RowAlign : 0);
  if (table->RowCount() > 0 && table->ColCount() > 0) {
    // A row whose slots are all covered by cells from above has no cell of its own and is removed.
    // Going upwards keeps the remaining indexes valid.
    for (int r = table->RowCount() - 1; r >= 0; --r) {
      bool own = false;
      for (int c = 0; c < table->ColCount(); ++c) own = own || table->Rows->Cell(r, c);
      if (!own) table->DeleteRows(r, 1, false);
    }
    if (t.PageBreakBefore) table->SetNewPageBefore(true);
    // A break that is still pending belongs to what follows the table, so it is set aside while
    // the table is added.
    const bool pending = std::exchange(PageBreakPending(), false);
    TOwned<TCustomRFItemInfo> item(t.Table.release());
    AddItem(item, "", rtf_pos_NewPara);
    PageBreakPending() = pending;
  }
  if (keepBuffer) *keepBuffer = std::move(t.RowBuffer);
  else if (!t.RowEnded) MoveItemsToParent(CellOf(t.RowBuffer.get(), 0));
  ForgetLastIndexes();
  stack_.pop_back();
  return true;
}

void TRFRTFTableImport::MoveItemsToParent(TRFTableCellData* cell) {
  std::vector<TCustomRFItemInfo*> items;
  for (int i = 0; i < cell->ItemCount(); ++i) items.push_back(cell->GetItem(i));
  cell->Items()->Clear();  // the items leave without being freed
  // The items' checkpoints are deleted below, so the cell must not keep pointers to them.
  cell->FirstCheckpoint = cell->LastCheckpoint = nullptr;
  cell->CheckpointCount = 0;
  MovingCellItems() = true;
  for (TCustomRFItemInfo* raw : items) {
    TOwned<TCustomRFItemInfo> item(raw);
    delete std::exchange(item->Checkpoint, nullptr);
    // Rebuilds from the item's own flags how it followed the one before, so paragraphs and line
    // breaks survive the move.
    const TRFRTFPosition position = item->GetContinuesPara()    ? rtf_pos_ContinuePara
                                    : item->GetLineBreakBefore() ? rtf_pos_NewLine
                                                                 : rtf_pos_NewPara;
    AddItem(item, item->ItemText, position);
  }
  MovingCellItems() = false;
}

// Must run before an RTF document with tables is read; each call of the maker returns a new
// builder that the caller has to own.
void RFRTFTableImportStartup() {
  RFRTFTableBuilderMaker = [](TRFRTFReaderProperties& properties) -> TRFRTFTableBuilder* {
    return new TRFRTFTableImport(properties);
  };
}

}  // namespace qz
