// The grid model: shape, options, current cell, structural changes, geometry and scrolling.
#include "datagrid/_sgrids.h"

#include "platform/classes/Filers.h"
#include "platform/rtl/Cp1252.h"

#include <algorithm>

namespace qz {

namespace {

// Marked as not returning, so a check can stand on one line with the code after it relying on the
// index.
[[noreturn]] void IndexOutOfRange() { RaiseGridError("Gitterindex außerhalb des zulässigen Bereichs"_a); }
constexpr int MaxRowHeight = 300;
// The scroll bar has this fixed range however many rows there are. UpdateScrollBarPos converts
// rows to it and ScrollStep converts back.
constexpr int ScrollRange = 127;

// Where a cell lands when the cell at from is moved to to.
int MoveAdjust(int pos, int from, int to) {
  // Moving 1 to 3 sends 1 to 3, 2 to 1 and 3 to 2, while 4 stays. Moving 3 to 1 sends 3 to 1, 1 to
  // 2 and 2 to 3. A position of -1, meaning no cell, is not changed.
  if (pos == from) return to;
  if (from < to && pos > from && pos <= to) return pos - 1;
  if (from > to && pos < from && pos >= to) return pos + 1;
  return pos;
}

}  // namespace

// ---- axis geometry -----------------------------------------------------------------------------------

int TGridAxis::CellAt(int pos) const {
  // Positions before FixedEnd are searched among the fixed cells, the rest from the first scrolled
  // cell on. With FixedEnd 65, FirstCell 3 and steps of 65, position 100 is cell 3, because 130 is
  // the first sum above it. Behind the last cell the answer is -1.
  const bool fixed = pos < FixedEnd;
  int sum = fixed ? 0 : FixedEnd;
  for (int c = fixed ? 0 : FirstCell; c < (fixed ? FixedCount : CellCount); ++c) {
    sum += Step(c);
    if (sum > pos) return c;
  }
  return -1;
}

// For a scrollable cell 0 means "not on screen": it is scrolled away or starts beyond the
// available extent. AxisBlock depends on this. Without fixed cells the first visible cell also has
// position 0.
int TGridAxis::LinePos(int c) const {
  if (c < FixedCount) {
    int sum = 0;
    for (int i = 0; i < c; ++i) sum += Step(i);
    return sum;
  }
  int sum = c >= FirstCell ? FixedEnd : 0;
  for (int i = FirstCell; i < c; ++i) {
    sum += Step(i);
    if (sum > AvailableExtent) return 0;
  }
  return sum;
}

// Walks back from the cell as long as the cells still fit between the fixed part and the end. With
// an extent of 200, line width 1, FixedEnd 25 and cells of 24, cell 9 gives 3: seven cells of 25
// fill the remaining 175. The line behind the last cell may fall outside, hence the added
// LineWidth.
int TGridAxis::MaxFirstCell(int cell) const {
  int line = AvailableExtent + LineWidth;
  int result = cell;
  for (int i = cell; i >= FixedCount; --i) {
    const int extent = Extent(i);
    // Hidden cells take no room and cannot become the first cell here.
    if (extent <= 0) continue;
    line -= extent + LineWidth;
    if (line < FixedEnd) {
      // The cell asked for is hidden and nothing has fitted yet: the nearest visible cell before
      // it is used, even though it does not fit completely.
      if (result == cell && Extent(cell) <= 0) result = i;
      break;
    }
    result = i;
  }
  return std::max(result, FixedCount);
}

// ---- construction ------------------------------------------------------------------------------------

T_CustomGrid::T_CustomGrid(TComponent* owner)
    : TCustomControl(owner),
      secondFont_(new TFont),
      secondEdit_(new TI_InplaceSecondEdit(this)),
      choiceEdit_(new TI_InplaceChoiceEdit(this)),
      floatEdit_(new TI_InplaceFloatEdit(this)),
      gridEdit_(new TI_InplaceGridEdit(this)),
      comboEdit_(new TI_InplaceComboEdit(this)) {
  SetDoubleBuffered(true);
  SetControlStyle({csCaptureMouse, csOpaque, csDoubleClicks, csClickEvents});
  SetColor(clWindow);
  SetParentColor(false);
  SetTabStop(true);
  SetBounds(Left(), Top(), colCount_ * defaultColWidth_, rowCount_ * defaultRowHeight_);
  ResetPositions();
  // Set last: until then no editor is shown and OnUserHeigth is not called, so neither meets a
  // half-built grid.
  constructed_ = true;
}

// The owned editors are destroyed after this. With the pointer cleared, Notification no longer
// matches any of them.
T_CustomGrid::~T_CustomGrid() { editor_ = nullptr; }

void T_CustomGrid::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style |= WS_TABSTOP | WS_VSCROLL;
  // Replaces the class style as a whole, keeping double clicks only. The border is taken out and
  // then put back either as a client edge or as a plain line, so the two do not add up.
  params.WindowClass.style = CS_DBLCLKS;
  params.Style &= ~WS_BORDER;
  if (borderStyle_ != bsSingle) return;
  if (Ctl3D()) params.ExStyle |= WS_EX_CLIENTEDGE;
  else params.Style |= WS_BORDER;
}

void T_CustomGrid::SetBorderStyle(TBorderStyle value) {
  if (value == borderStyle_) return;
  borderStyle_ = value;
  // Border styles are applied when the window is created, so a change needs a new one.
  RecreateWnd();
}

void T_CustomGrid::CMCtl3DChanged(TMessage& m) {
  TCustomControl::CMCtl3DChanged(m);
  RecreateWnd();
}

void T_CustomGrid::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_VSCROLL:  // the editor goes along with its cell (TopLeftChanged), its text and selection kept
      HandleScrollRequest(SB_VERT, LOWORD(message.WParam), static_cast<short>(HIWORD(message.WParam)));
      return;
    case WM_HSCROLL:
      HandleScrollRequest(SB_HORZ, LOWORD(message.WParam), static_cast<short>(HIWORD(message.WParam)));
      return;
    case WM_COMMAND:
      // The grid looks at the notice first, then it still takes the inherited path, unlike the
      // scroll messages above.
      EditorCommand(message);
      break;
    case WM_SETCURSOR:
      if (LOWORD(message.LParam) == HTCLIENT && SetSizingCursor()) {
        message.Result = 1;
        return;
      }
      break;
    case WM_CANCELMODE:
    case CM_CANCELMODE:
      CancelSizing();
      if (message.Msg == CM_CANCELMODE && moveState_ != 0) EndMove(true);
      break;
    default:
      break;
  }
  TCustomControl::WndProc(message);
  if (message.Msg == WM_MOUSEHOVER) ShowRowDataHoverHint(this);
  // Evaluated after the inherited handling, when the new size or visibility is already in force.
  if (message.Msg == WM_SIZE || (message.Msg == CM_SHOWINGCHANGED && Showing())) UpdateScrollBarRange();
}

// ---- shape -------------------------------------------------------------------------------------------

void T_CustomGrid::SetColCount(int value) {
  SetCounts(std::max(value, 0), rowCount_);
  if (options_.Contains(goRowSelect)) {
    // With row selection the anchor sits in the last column, so it has to move when that column
    // changes.
    anchor_.Col = colCount_ - 1;
    Invalidate();
  }
}

void T_CustomGrid::SetRowCount(int value) {
  SetCounts(colCount_, std::max(value, 0));
  if (constructed_ && OnUserHeigth) OnUserHeigth(this);
}

void T_CustomGrid::SetFixedCols(int value) {
  if (value < 0) IndexOutOfRange();
  // At least one scrollable column must remain, so with five columns the limit is 4. The column
  // count therefore has to be set before the fixed count.
  if (value >= colCount_) RaiseGridError("Die Anzahl fester Spalten muß kleiner sein als die Spaltenanzahl"_a);
  // The kept number is the wish and the other the number in force; FitFixedCounts may lower the
  // latter for a while and raise it again.
  fixedCols_ = keptFixedCols_ = value;
  ResetPositions();
  Invalidate();
}

void T_CustomGrid::SetFixedRows(int value) {
  if (value < 0) IndexOutOfRange();
  if (value >= rowCount_) RaiseGridError("Die Anzahl fester Zeilen muß kleiner sein als die Zeilenanzahl"_a);
  fixedRows_ = keptFixedRows_ = value;
  ResetPositions();
  Invalidate();
}

void T_CustomGrid::SetDefaultColWidth(int value) {
  defaultColWidth_ = value;
  // An empty list means that all columns have the default width, so individual widths are lost
  // here and have to be set after this.
  colWidths_.clear();
  ColWidthsChanged();
  Invalidate();
}

void T_CustomGrid::SetDefaultRowHeight(int value) {
  defaultRowHeight_ = value;
  // Drops the individual heights, including those raised for a second line. The default is also
  // the lowest height SetRowHeights accepts.
  rowHeights_.clear();
  RowHeightsChanged();
  Invalidate();
}

void T_CustomGrid::SetGridLineWidth(int value) {
  if (value == gridLineWidth_) return;
  gridLineWidth_ = value;
  Invalidate();
}

void T_CustomGrid::SetFixedColor(TColor value) {
  if (value == fixedColor_) return;
  fixedColor_ = value;
  Invalidate();
}

int T_CustomGrid::GetColWidths(int index) const {
  // An index outside the list, including any index while the list is empty, gives the default and
  // not an error.
  return index >= 0 && index < static_cast<int>(colWidths_.size()) ? colWidths_[index] : defaultColWidth_;
}

int T_CustomGrid::GetRowHeights(int index) const {
  return index >= 0 && index < static_cast<int>(rowHeights_.size()) ? rowHeights_[index] : defaultRowHeight_;
}

void T_CustomGrid::SetColWidths(int index, int width) {
  if (index < 0 || index >= colCount_) IndexOutOfRange();
  // The list is created with the first individual width, all other columns starting at the
  // default.
  if (colWidths_.empty()) SetExtentCount(colWidths_, colCount_, defaultColWidth_);
  if (colWidths_[index] == width) return;
  Invalidate();
  colWidths_[index] = width;
  ColWidthsChanged();
}

void T_CustomGrid::SetRowHeights(int index, int height) {
  // The default height is the lower limit and takes precedence over MaxRowHeight. With a default
  // of 24, 10 becomes 24 and 500 becomes 300.
  height = std::max(std::min(height, MaxRowHeight), defaultRowHeight_);
  if (index < 0 || index >= rowCount_) IndexOutOfRange();
  if (rowHeights_.empty()) SetExtentCount(rowHeights_, rowCount_, defaultRowHeight_);
  if (rowHeights_[index] == height) return;
  Invalidate();
  rowHeights_[index] = height;
  // Reached only for a real change. It places a shown editor again, so callers have to have the
  // second-line flag right before they change a height.
  RowHeightsChanged();
}

void T_CustomGrid::ConstrainedResize(int& minWidth, int&, int&, int&) {
  int width = 0;
  for (int col = 0; col < colCount_; ++col) width += col <= fixedCols_ ? GetColWidths(col) : -1;
  minWidth = width;
}

bool T_CustomGrid::GetTabStopFlag(int index) const {
  // A column without an entry is a tab stop; only a stored 0 makes Tab pass over it.
  return index < 0 || index >= static_cast<int>(tabStops_.size()) || tabStops_[index] != 0;
}

void T_CustomGrid::SetTabStopFlag(int index, bool value) {
  if (index < 0 || index >= colCount_) IndexOutOfRange();
  if (tabStops_.empty()) SetExtentCount(tabStops_, colCount_, 1);
  tabStops_[index] = value ? 1 : 0;
}

void T_CustomGrid::SetCounts(int newCols, int newRows) {
  const int oldCols = colCount_;
  const int oldRows = rowCount_;
  try {
    ApplyCounts(newCols, newRows);
  } catch (...) {
    ApplyCounts(oldCols, oldRows);
    Invalidate();
    throw;
  }
  CountsChanged(oldCols, oldRows);
}

void T_CustomGrid::ApplyCounts(int newCols, int newRows) {
  // The extents first: a count the arrays cannot take is refused before anything changed.
  if (!colWidths_.empty()) SetExtentCount(colWidths_, newCols, defaultColWidth_);
  if (!tabStops_.empty()) SetExtentCount(tabStops_, newCols, 1);
  if (!rowHeights_.empty()) SetExtentCount(rowHeights_, newRows, defaultRowHeight_);
  colCount_ = newCols;
  rowCount_ = newRows;
  FitFixedCounts();
  // Brings the current cell back inside: with row 4 current and three rows left it becomes row 2.
  // If no row or column is left the index is -1, which SetCurrentCell would refuse, so it is then
  // assigned directly.
  TGridPosition clamped = current_;
  clamped.Col = std::min(clamped.Col, colCount_ - 1);
  clamped.Row = std::min(clamped.Row, rowCount_ - 1);
  if (clamped != current_) {
    if (clamped.Col >= 0 && clamped.Row >= 0) SetCurrentCell(clamped.Second, clamped.Col, clamped.Row, true, true);
    else current_ = anchor_ = clamped;
  }
  Invalidate();
  UpdateScrollBarRange();
}

void T_CustomGrid::FitFixedCounts() {
  auto fit = [](int& kept, int& fixed, int count, int& first) {
    // The wish is cut to one less than the count, but not below 1 for a tiny grid. With a wish of
    // 1, a count of 0 gives 0 fixed and a later count of 5 gives 1 again. A wish of 3 at a count
    // of 2 becomes 1 and stays 1.
    kept = std::min(kept, std::max(count, 2) - 1);
    const int old = fixed;
    fixed = std::min(kept, count);
    // A changed fixed count leaves nothing scrolled away.
    if (fixed != old) first = fixed;
  };
  fit(keptFixedCols_, fixedCols_, colCount_, topLeft_.Col);
  fit(keptFixedRows_, fixedRows_, rowCount_, topLeft_.Row);
}

void T_CustomGrid::ResetPositions() {
  // The first scrollable cell becomes both the top left and the current one. It is assigned
  // directly, so neither SelectCell nor the row hooks are asked.
  topLeft_ = {fixedCols_, fixedRows_, false};
  current_ = topLeft_;
  MoveAnchorToCurrent();
}

void T_CustomGrid::MoveAnchorToCurrent() {
  anchor_ = current_;
  // Current cell and anchor are the corners of the selection; with the anchor in the last column
  // it covers the whole row.
  if (options_.Contains(goRowSelect)) anchor_.Col = colCount_ - 1;
}

// ---- options -----------------------------------------------------------------------------------------

void T_CustomGrid::SetOptions(TGridOptions value) {
  if (value == options_) return;
  // Row selection wins over a permanently shown editor, whichever of the two the caller wanted.
  if (value.Contains(goRowSelect)) value.Exclude(goAlwaysShowEditor);
  options_ = value;
  // A shown editor is left as it is; the options decide only about one that is not shown.
  if (!editorShown_) {
    if (options_.Contains(goAlwaysShowEditor)) ShowEditor();
    else HideEditor();
  }
  if (options_.Contains(goRowSelect) && current_.Col >= 0 && current_.Row >= 0)
    SetCurrentCell(false, current_.Col, current_.Row, true, false);
  Invalidate();
}

void T_CustomGrid::SetGridReadOnly(bool value) {
  gridReadOnly_ = value;
  if (value) {
    // Closed before the options change, so the text typed so far is still committed.
    HideEditor();
    options_ -= TGridOptions{goColMoving, goRowMoving, goColSizing, goRowSizing};
    return;
  }
  // Unlocking does not restore the options from before the lock: goRowMoving is added each time,
  // the other three only with UnlockAddsColOptions.
  if (UnlockAddsColOptions) options_ += TGridOptions{goColMoving, goColSizing, goRowSizing};
  options_.Include(goRowMoving);
}

// ---- current cell ------------------------------------------------------------------------------------

void T_CustomGrid::SetCol(int value) {
  // An unchanged column does nothing, not even Click. A change always goes to the first line of
  // the cell.
  if (value != current_.Col) GoToCell(false, value, current_.Row, true);
}

void T_CustomGrid::SetRow(int value) {
  if (value != current_.Row) GoToCell(false, current_.Col, value, true);
}

TGridRect T_CustomGrid::GetSelection() const {
  return GridRect({current_.Col, current_.Row}, {anchor_.Col, anchor_.Row});
}

void T_CustomGrid::GoToCell(bool second, int col, int row, bool moveAnchor) {
  // The editor is shown and Click called even if the cell was refused; both then apply to the cell
  // that stayed current.
  SetCurrentCell(second, col, row, moveAnchor, true);
  ShowEditor();
  Click();
}

void T_CustomGrid::SetCurrentCell(bool second, int col, int row, bool moveAnchor, bool show) {
  const int oldRow = current_.Row;
  // The hook is asked for every change of cell, with equal rows if only the column moves. A
  // refusal ends everything here, before the index check and without RowChanged.
  if (RowChanging && !RowChanging(this, oldRow, row)) return;
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) IndexOutOfRange();
  if (SelectCell(second, col, row)) {
    // The old selection is needed for repainting and must be read before current_ and the anchor
    // move.
    const TGridRect oldSelection = GetSelection();
    const TGridPosition oldCurrent = current_;
    current_ = {col, row, second};
    // The current cell has already changed, but the commit goes by editorCell_, so the text still
    // reaches the cell it was typed in.
    HideEditor();
    if (moveAnchor) MoveAnchorToCurrent();
    // Comes after the anchor, which has gone to the last column by then; the two together span the
    // row.
    if (options_.Contains(goRowSelect)) current_.Col = fixedCols_;
    if (show) ScrollIntoView(current_.Col, current_.Row);
    // Follows the scrolling, since the cells are converted to screen areas with the new first
    // cell.
    InvalidateSelectionChange(oldSelection);
    InvalidateCell(oldCurrent.Second, oldCurrent.Col, oldCurrent.Row);
    InvalidateCell(current_.Second, current_.Col, current_.Row);
  }
  // Also called if SelectCell refused, then with the same row twice.
  if (RowChanged) RowChanged(this, oldRow, current_.Row);
}

// ---- structure ---------------------------------------------------------------------------------------

void T_CustomGrid::ShiftLines(int index, int amount, bool rows) {
  if (amount == 0) return;
  const int oldCols = colCount_;
  const int oldRows = rowCount_;
  int& count = rows ? rowCount_ : colCount_;
  const int newCount = count + amount;
  // Deleting more than there is behind the index is refused before anything is changed: with six
  // rows, removing four from row 3 on would leave 2, which is less than 3.
  if (newCount < index) RaiseGridError("Zu viele Zeilen oder Spalten gelöscht"_a);
  if (rows) {
    if (!rowHeights_.empty()) ResizeExtents(rowHeights_, index, amount, defaultRowHeight_);
  } else {
    if (!colWidths_.empty()) ResizeExtents(colWidths_, index, amount, defaultColWidth_);
    if (!tabStops_.empty()) ResizeExtents(tabStops_, index, amount, 1);
  }
  count = newCount;
  TGridPosition moved = current_;
  int& pos = rows ? moved.Row : moved.Col;
  // Deleting two rows at 3 sends 3 and 4 to 3, 5 also to 3, and 6 to 4. Inserting two at 3 sends 3
  // to 5. Positions before the index stay.
  if (pos >= index) pos = amount < 0 && pos < index - amount ? index : pos + amount;
  pos = std::min(pos, newCount - 1);
  Invalidate();
  // Told before the current cell is moved, so at this point current_ still has its old value,
  // which may lie beyond the new count.
  CountsChanged(oldCols, oldRows);
  if (moved != current_ && moved.Col >= 0 && moved.Row >= 0)
    SetCurrentCell(moved.Second, moved.Col, moved.Row, true, true);
}

void T_CustomGrid::MoveColumn(int from, int to) {
  if (from == to) return;
  if (!colWidths_.empty()) MoveExtent(colWidths_, from, to);
  if (!tabStops_.empty()) MoveExtent(tabStops_, from, to);
  // Current cell, anchor and the editor's cell all follow their column. The last of them matters
  // for the commit to come, which would otherwise write to a neighbour.
  current_.Col = MoveAdjust(current_.Col, from, to);
  anchor_.Col = MoveAdjust(anchor_.Col, from, to);
  editorCell_.Col = MoveAdjust(editorCell_.Col, from, to);
  InvalidateGridRect({std::min(from, to), 0, std::max(from, to), VisibleRowCount()});
  // Announced before ShowEditor closes the editor: its text is committed under the new index, so a
  // descendant must have its columns in the new order by then.
  ColumnMoved(from, to);
  if (!colWidths_.empty()) ColWidthsChanged();
  ShowEditor();
}

void T_CustomGrid::MoveRow(int from, int to) {
  if (from == to) return;
  if (!rowHeights_.empty()) MoveExtent(rowHeights_, from, to);
  current_.Row = MoveAdjust(current_.Row, from, to);
  anchor_.Row = MoveAdjust(anchor_.Row, from, to);
  editorCell_.Row = MoveAdjust(editorCell_.Row, from, to);
  RowMoved(from, to);
  if (!rowHeights_.empty()) RowHeightsChanged();
  // After the move the cell is selected anew, which runs the row hooks, scrolls the row into view
  // and closes the editor. ShowEditor then opens it in the new place.
  if (current_.Col >= 0 && current_.Row >= 0) SetCurrentCell(secondActive_, current_.Col, current_.Row, true, true);
  ShowEditor();
  if (HandleAllocated() && CanFocus()) SetFocus();
}

void T_CustomGrid::DeleteColumn(int col) {
  // Moved to the end first, so that its width and tab stop go with it and shrinking cuts off just
  // this column. Deleting column 1 of five moves it to 4 and reduces the count to four.
  MoveColumn(col, colCount_ - 1);
  SetColCount(colCount_ - 1);
}

void T_CustomGrid::DeleteRow(int row) {
  // The same way as for a column, with the row hooks of MoveRow and OnUserHeigth of SetRowCount as
  // side effects.
  MoveRow(row, rowCount_ - 1);
  SetRowCount(rowCount_ - 1);
}

// ---- second line -------------------------------------------------------------------------------------

void T_CustomGrid::SetSecondLine(bool value) {
  if (value == secondLine_) return;
  secondLine_ = value;
  // Row 0 is left out. With a default of 24 the others become 48 or 24 again, so heights set
  // individually for them are replaced.
  for (int r = 1; r < rowCount_; ++r) SetRowHeights(r, defaultRowHeight_ * (value ? 2 : 1));
}

TRect T_CustomGrid::SecondLineTextRect(int row, bool withScrollBar) {
  const TRect line = CellRect(0, row);
  // Lies below the first line, from LeftStartSecond to RightEndSecond and one pixel wider on both
  // sides. With the row's top at 100, its bottom at 148 and a default of 24 it reaches from 125 to
  // 148.
  TRect r{CellRect(LeftStartSecond, row).left - 1, line.top + defaultRowHeight_ + 1,
          CellRect(RightEndSecond, row).right + 1, line.bottom};
  if (withScrollBar) r.right += GetSystemMetrics(SM_CXVSCROLL);
  return r;
}

std::array<TRect, 3> T_CustomGrid::SecondLineBandRects(int row) {
  const TRect line = CellRect(0, row);
  const int top = line.top + defaultRowHeight_;
  // The pieces left of the text, the text itself, and right of it. They share edges and overlap a
  // little, which does no harm because they are used for invalidating.
  return {TRect{CellRect(1, row).left, top, CellRect(LeftStartSecond, row).right, line.bottom},
          SecondLineTextRect(row, true),
          TRect{CellRect(RightEndSecond, row).right, top, CellRect(colCount_ - 1, row).right, line.bottom}};
}

// ---- geometry ----------------------------------------------------------------------------------------

TGridAxis T_CustomGrid::AxisFor(bool cols, int extent) const {
  TGridAxis a;
  // Either of the two options gives the lines of the whole axis their width, so fixed and scrolled
  // cells are measured alike.
  const bool lines = cols ? options_.Contains(goFixedVertLine) || options_.Contains(goVertLine)
                          : options_.Contains(goFixedHorzLine) || options_.Contains(goHorzLine);
  a.LineWidth = lines ? gridLineWidth_ : 0;
  a.FixedCount = cols ? fixedCols_ : fixedRows_;
  a.FirstCell = cols ? topLeft_.Col : topLeft_.Row;
  a.CellCount = cols ? colCount_ : rowCount_;
  // Asks the grid for each extent when needed and holds its pointer, so an axis must not outlive
  // the grid and reflects later changes of size.
  a.Extent = [this, cols](int i) { return cols ? GetColWidths(i) : GetRowHeights(i); };
  for (int c = 0; c < a.FixedCount; ++c) a.FixedEnd += a.Step(c);
  a.AvailableExtent = extent;
  a.VisibleEnd = a.LastFullEnd = a.FixedEnd;
  // The starting value stands even if the first cell does not fit, so the number of visible cells
  // is never less than 1.
  a.LastFullCell = a.FirstCell;
  for (int c = a.FirstCell; c < a.CellCount; ++c) {
    a.VisibleEnd += a.Step(c);
    // The line behind a cell may fall outside. With 200 available, line width 1, FixedEnd 25 and
    // steps of 25, seven cells end at 200 and count as full; the eighth would end at 225, so
    // VisibleEnd is cut to 200.
    if (a.VisibleEnd > a.AvailableExtent + a.LineWidth) {
      a.VisibleEnd = a.AvailableExtent;
      break;
    }
    a.LastFullCell = c;
    a.LastFullEnd = a.VisibleEnd;
  }
  return a;
}

TGridGeometry T_CustomGrid::CalcGeometryFor(int width, int height) const {
  return {AxisFor(true, width), AxisFor(false, height)};
}

TGridGeometry T_CustomGrid::CalcGeometry() { return CalcGeometryFor(ClientWidth(), ClientHeight()); }

bool T_CustomGrid::AxisBlock(const TGridAxis& a, int lo, int hi, int& start, int& end) const {
  // A block that begins among the scrolled-away cells is shortened to the first visible one; if it
  // also ends there, nothing of it can be seen.
  if (a.FixedCount <= lo && lo < a.FirstCell) {
    if (hi < a.FirstCell) return false;
    lo = a.FirstCell;
  }
  // One partly visible cell behind the last full one may still belong to the block, unless its
  // position 0 says that it is off screen too.
  if (hi > a.LastFullCell) {
    hi = a.LastFullCell;
    if (hi < a.CellCount - 1) ++hi;
    if (a.LinePos(hi) == 0) --hi;
  }
  start = a.LinePos(lo);
  const int hiPos = a.LinePos(hi);
  // An end that is not on screen leaves only the first cell: with one fixed column and FirstCell
  // 3, the block 0 to 2 covers just column 0.
  end = std::min(hiPos == 0 ? start + a.Extent(lo) : hiPos + a.Extent(hi), a.AvailableExtent);
  return true;
}

TRect T_CustomGrid::CellBlockToScreen(const TGridRect& r, bool includeLine) {
  const TGridGeometry g = CalcGeometry();
  if (r.Left > r.Right || r.Top > r.Bottom) return {};
  // Only the cell directly behind the last full one can be partly visible; anything further gives
  // an empty rectangle. PlaceEditor reads that as a cell scrolled out of view.
  if (r.Left > g.Cols.LastFullCell + 1 || r.Top > g.Rows.LastFullCell + 1) return {};
  TRect screen;
  if (!AxisBlock(g.Cols, r.Left, r.Right, screen.left, screen.right)) return {};
  if (!AxisBlock(g.Rows, r.Top, r.Bottom, screen.top, screen.bottom)) return {};
  if (includeLine) {
    screen.right += g.Cols.LineWidth;
    screen.bottom += g.Rows.LineWidth;
  }
  return screen;
}

TRect T_CustomGrid::CellRect(int col, int row) { return CellBlockToScreen({col, row, col, row}, false); }

TRect T_CustomGrid::CellRangeRect(int left, int top, int right, int bottom) {
  return CellBlockToScreen({left, top, right, bottom}, false);
}

TGridCoord T_CustomGrid::CellAtPoint(int x, int y) {
  const TGridGeometry g = CalcGeometry();
  TGridCoord cell{g.Cols.CellAt(x), g.Rows.CellAt(y)};
  // A point counts only if it hits both a column and a row, so callers can test either of the two
  // for -1.
  if (cell.X == -1 || cell.Y == -1) cell = {-1, -1};
  return cell;
}

int T_CustomGrid::VisibleColCount() {
  const TGridGeometry g = CalcGeometry();
  return g.Cols.LastFullCell - topLeft_.Col + 1;
}

int T_CustomGrid::VisibleRowCount() {
  const TGridGeometry g = CalcGeometry();
  return g.Rows.LastFullCell - topLeft_.Row + 1;
}

TGridCoord T_CustomGrid::MaxTopLeft() {
  const TGridGeometry g = CalcGeometry();
  // The first cells with which the last column and the last row are just fully in view; scrolling
  // further would only show empty space.
  return {g.Cols.MaxFirstCell(colCount_ - 1), g.Rows.MaxFirstCell(rowCount_ - 1)};
}

// ---- scrolling ---------------------------------------------------------------------------------------

void T_CustomGrid::ScrollIntoView(int col, int row) {
  if (!HandleAllocated()) return;
  const TGridGeometry g = CalcGeometry();
  auto firstFor = [](const TGridAxis& a, int cell) {
    // A cell before the view becomes the first one. A cell behind it moves the view just far
    // enough to show it completely, and a visible cell moves nothing.
    if (cell < a.FirstCell) return cell;
    return cell > a.LastFullCell ? a.MaxFirstCell(cell) : a.FirstCell;
  };
  const TGridPosition wanted{firstFor(g.Cols, col), firstFor(g.Rows, row), false};
  if (wanted.Col == topLeft_.Col && wanted.Row == topLeft_.Row) return;
  // Outstanding painting is finished while the old first cell still applies, before the positions
  // on screen change.
  Update();
  const TGridCoord old{topLeft_.Col, topLeft_.Row};
  topLeft_ = wanted;
  FirstCellMoved(old);
}

void T_CustomGrid::SetFirstCell(int col, int row) {
  if (col == topLeft_.Col && row == topLeft_.Row) return;
  Update();
  const TGridCoord old{topLeft_.Col, topLeft_.Row};
  topLeft_.Col = col;
  topLeft_.Row = row;
  FirstCellMoved(old);
}

void T_CustomGrid::FirstCellMoved(TGridCoord) {
  UpdateScrollBarPos();
  InvalidateGrid();
  // Comes last, as it places a shown editor by the new positions.
  TopLeftChanged();
}

void T_CustomGrid::UpdateScrollBarRange() {
  // Changing the range can show or hide the bar, which resizes the client area and leads back here
  // through WM_SIZE. The flag stops that round.
  if (!HandleAllocated() || !Showing() || updatingScrollRange_) return;
  updatingScrollRange_ = true;
  try {
    int minPos = 0, maxPos = 0;
    GetScrollRange(Handle(), SB_VERT, &minPos, &maxPos);
    // Adds the width of a visible bar, so the geometry is computed as if there were none.
    const int width = ClientWidth() + (maxPos > minPos ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    const TGridCoord old{topLeft_.Col, topLeft_.Row};
    const int maxTop = CalcGeometryFor(width, ClientHeight()).Rows.MaxFirstCell(rowCount_ - 1);
    // A range of 0 to 0 makes the platform hide the bar, which is the case when all rows fit.
    if (Canvas()->LockCount() < 2) SetScrollRange(Handle(), SB_VERT, 0, fixedRows_ < maxTop ? ScrollRange : 0, TRUE);
    // After rows were removed or the window grew, the view may start too far down; it is pulled
    // back so that the last row ends the page.
    if (old.Y > maxTop) {
      Update();
      topLeft_.Row = maxTop;
    }
    UpdateScrollBarPos();
    if (topLeft_.Col != old.X || topLeft_.Row != old.Y) FirstCellMoved(old);
  } catch (...) {
    // Has to be reset on an error too, or the range would never be updated again.
    updatingScrollRange_ = false;
    throw;
  }
  updatingScrollRange_ = false;
}

void T_CustomGrid::UpdateScrollBarPos() {
  if (!HandleAllocated()) return;
  const int span = MaxTopLeft().Y - fixedRows_;
  // With one fixed row, a last possible first row of 21 and row 11 on top, this is 10 of 20 steps,
  // or 64 of 127. Without anything to scroll the span is not positive and the division is avoided.
  const int pos = span > 0 ? MulDiv(topLeft_.Row - fixedRows_, ScrollRange, span) : 0;
  if (GetScrollPos(Handle(), SB_VERT) != pos) SetScrollPos(Handle(), SB_VERT, pos, TRUE);
}

int T_CustomGrid::ScrollStep(const TGridAxis& a, int code, int pos, int min, int max) const {
  int cell = a.FirstCell;
  for (;;) {
    const int before = cell;
    switch (code) {
      case SB_LINEUP: --cell; break;
      case SB_LINEDOWN: ++cell; break;
      // Goes back as far as the present first cell can still be seen at the end: if it is 20 and
      // MaxFirstCell gives 14, the step is 6. Paging down by last minus first full cell likewise
      // keeps one cell in sight.
      case SB_PAGEUP: cell -= std::max(1, a.FirstCell - a.MaxFirstCell(a.FirstCell)); break;
      case SB_PAGEDOWN: cell += std::max(1, a.LastFullCell - a.FirstCell); break;
      case SB_THUMBTRACK:
        // Without goThumbTracking the cell stays until the thumb is released, when
        // SB_THUMBPOSITION arrives.
        if (!options_.Contains(goThumbTracking)) break;
        [[fallthrough]];
      // The inverse of UpdateScrollBarPos: thumb position 64 between rows 1 and 21 gives 1 plus
      // 10, which is row 11.
      case SB_THUMBPOSITION: cell = min + MulDiv(pos, max - min, ScrollRange); break;
      case SB_TOP: cell = min; break;
      case SB_BOTTOM: cell = max; break;
      default: break;
    }
    // Hidden lines are stepped over.
    if (cell <= min || cell >= max || cell == before || a.Extent(cell) > 0) break;
  }
  // The inner max keeps the range valid when all cells fit and max does not exceed min.
  return std::clamp(cell, min, std::max(min, max));
}

void T_CustomGrid::HandleScrollRequest(int bar, int code, int pos) {
  if (HandleAllocated() && Visible() && TabStop() && CanFocus()) SetFocus();
  const TGridGeometry g = CalcGeometry();
  // A single column cannot be scrolled by cells, so its content is shifted by pixels instead.
  if (bar == SB_HORZ && colCount_ == 1) return ScrollPixels(g, code, pos);
  const TGridCoord maxTop = MaxTopLeft();
  if (bar == SB_VERT) SetFirstCell(topLeft_.Col, ScrollStep(g.Rows, code, pos, fixedRows_, maxTop.Y));
  else SetFirstCell(ScrollStep(g.Cols, code, pos, fixedCols_, maxTop.X), topLeft_.Row);
}

// One column: the offset moves by the width of "0", by a page, to the thumb, or to an end.
void T_CustomGrid::ScrollPixels(const TGridGeometry& g, int code, int pos) {
  const int space = ClientWidth() - g.Cols.FixedEnd;
  // The part of column 0 that does not fit: 300 wide in a space of 200 allows an offset of 100. If
  // the only column is fixed, there is no offset.
  const int maxOffset = fixedCols_ > 0 ? 0 : std::max(0, GetColWidths(0) - space);
  int offset = colOffset_;
  // The canvas may still carry another font, such as the second line's, and the step is the width
  // of a character in the grid's own.
  Canvas()->Font()->Assign(Font());
  switch (code) {
    case SB_LINELEFT: offset -= Canvas()->TextWidth("0"); break;
    case SB_LINERIGHT: offset += Canvas()->TextWidth("0"); break;
    case SB_PAGELEFT: offset -= space; break;
    case SB_PAGERIGHT: offset += space; break;
    case SB_THUMBPOSITION: offset = pos; break;
    case SB_THUMBTRACK:
      if (options_.Contains(goThumbTracking)) offset = pos;
      break;
    case SB_LEFT: offset = 0; break;
    case SB_RIGHT: offset = maxOffset; break;
    default: break;
  }
  offset = std::clamp(offset, 0, maxOffset);
  if (offset == colOffset_) return;
  colOffset_ = offset;
  InvalidateGrid();
  Update();
  UpdateScrollBarPos();
}

// ---- invalidation ------------------------------------------------------------------------------------

void T_CustomGrid::InvalidateScreen(const TRect& rect, bool erase) {
  if (HandleAllocated()) InvalidateRect(Handle(), &rect, erase);
}

void T_CustomGrid::InvalidateGridRect(const TGridRect& rect) {
  // Includes the grid line, so that a change of the cell does not leave its old line behind.
  if (HandleAllocated()) InvalidateScreen(CellBlockToScreen(rect, true), false);
}

void T_CustomGrid::InvalidateCell(bool second, int col, int row) {
  if (!HandleAllocated()) return;
  if (!second) return InvalidateGridRect({col, row, col, row});
  // The second line runs across the columns, so all three bands are repainted, with their
  // background erased, whichever column was asked for.
  for (const TRect& r : SecondLineBandRects(row)) InvalidateScreen(r, true);
}

void T_CustomGrid::InvalidateCol(int col) { InvalidateGridRect({col, 0, col, VisibleRowCount() + 1}); }

void T_CustomGrid::InvalidateRow(int row) { InvalidateGridRect({0, row, VisibleColCount() + 1, row}); }

void T_CustomGrid::InvalidateSelectionChange(const TGridRect& oldSelection) {
  if (!HandleAllocated()) return;
  // Repaints only what entered or left the selection. Both rectangles use the present scroll
  // position.
  for (const TRect& r : XorRects(CellBlockToScreen(oldSelection, true), CellBlockToScreen(GetSelection(), true)))
    InvalidateScreen(r, false);
}

// ---- notifications -----------------------------------------------------------------------------------

void T_CustomGrid::ColWidthsChanged() {
  UpdateScrollBarRange();
  // Closes and chooses the editor anew, committing its text on the way, whereas a change of row
  // height only moves it.
  ShowEditor();
}

void T_CustomGrid::RowHeightsChanged() {
  // The handler runs before the scroll range is computed, so heights it changes are included. Such
  // a change leads back here once more.
  if (constructed_ && OnUserHeigth) OnUserHeigth(this);
  UpdateScrollBarRange();
  // Only a shown editor: one the grid has closed would not write its typing back.
  if (editorShown_) PlaceEditor(CellRect(current_.Col, current_.Row), true);
}

void T_CustomGrid::TopLeftChanged() {
  if (editorShown_) PlaceEditor(CellRect(current_.Col, current_.Row), false);
}

void T_CustomGrid::AfterCellEdit(int col, int row, const AnsiString& fieldName, bool equal) {
  if (OnAfterCellEdit) OnAfterCellEdit(this, col, row, fieldName, equal);
}

void T_CustomGrid::AfterCellWrite(int col, int row, const AnsiString& fieldName) {
  // Silent while the grid is being destroyed or WriteHooksOff is set, so a handler cannot count on
  // seeing each write.
  if (ComponentState().Contains(csDestroying) || WriteHooksOff) return;
  if (OnAfterCellWrite) OnAfterCellWrite(this, col, row, fieldName);
}

// ---- stored form -------------------------------------------------------------------------------------

void T_CustomGrid::DefineProperties(TFiler* filer) {
  TCustomControl::DefineProperties(filer);
  if (!storeExtents_) return;
  // The widths, like the heights below, are offered for storing only if the list exists, that is,
  // once one was set individually.
  filer->DefineProperty(
      "ColWidths", [this](TReader* r) { ReadExtents(r, true); }, [this](TWriter* w) { WriteExtents(w, true); },
      !colWidths_.empty());
  filer->DefineProperty(
      "RowHeights", [this](TReader* r) { ReadExtents(r, false); }, [this](TWriter* w) { WriteExtents(w, false); },
      !rowHeights_.empty());
}

void T_CustomGrid::ReadExtents(TReader* reader, bool cols) {
  // The first ColCount (RowCount) values count; a shorter list leaves the rest as it is.
  reader->ReadListBegin();
  for (int i = 0; !reader->EndOfList(); ++i) {
    // Read even if the grid has fewer columns or rows, because the list has to be consumed up to
    // its end.
    const int value = reader->ReadInteger();
    if (i < (cols ? colCount_ : rowCount_)) cols ? SetColWidths(i, value) : SetRowHeights(i, value);
  }
  reader->ReadListEnd();
}

void T_CustomGrid::WriteExtents(TWriter* writer, bool cols) {
  writer->WriteListBegin();
  // Writes one value for each present column or row, so defaults in between are stored as numbers
  // as well.
  for (int i = 0; i < (cols ? colCount_ : rowCount_); ++i) writer->WriteInteger(cols ? GetColWidths(i) : GetRowHeights(i));
  writer->WriteListEnd();
}

// ---- draw grid ---------------------------------------------------------------------------------------

void T_DrawGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
}

bool T_DrawGrid::SelectCell(bool, int col, int row) {
  // Without a handler every cell may be selected; a handler has to refuse explicitly.
  bool canSelect = true;
  if (OnSelectCell) OnSelectCell(this, col, row, canSelect);
  return canSelect;
}

AnsiString T_DrawGrid::GetEditText(bool, int col, int row) {
  AnsiString text;
  if (OnGetEditText) OnGetEditText(this, col, row, text);
  return text;
}

bool T_DrawGrid::SetEditText(bool, int col, int row, const AnsiString& text) {
  if (OnSetEditText) OnSetEditText(this, col, row, text);
  // Always reports the text as equal, so OnAfterCellEdit of a plain draw grid cannot tell whether
  // something was changed.
  return true;
}

AnsiString T_DrawGrid::GetEditMask(int col, int row) {
  AnsiString mask;
  if (OnGetEditMask) OnGetEditMask(this, col, row, mask);
  return mask;
}

void T_DrawGrid::RowMoved(int from, int to) {
  if (OnRowMoved) OnRowMoved(this, from, to);
}

void T_DrawGrid::ColumnMoved(int from, int to) {
  if (OnColumnMoved) OnColumnMoved(this, from, to);
}

void T_DrawGrid::TopLeftChanged() {
  // The editor is already in its new place when the event runs.
  T_CustomGrid::TopLeftChanged();
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

// ---- stored form -------------------------------------------------------------------------------------

void T_CustomGrid::Publish(TPublisher<T_CustomGrid>& p) {
  // The default matches the constructor, which turns the tab stop on.
  p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  p.Bool("SecondLine", &T_CustomGrid::SecondLine, &T_CustomGrid::SetSecondLine).Default(false);
  p.Bool("UseSecondLine", &T_CustomGrid::UseSecondLine, &T_CustomGrid::SetUseSecondLine).Default(false);
  p.Object("SecondFont", &T_CustomGrid::SecondFont, &T_CustomGrid::SetSecondFont);
  p.Bool("SecondReadOnly", &T_CustomGrid::SecondReadOnly, &T_CustomGrid::SetSecondReadOnly).Default(false);
  p.Integer("LeftStartSecond", &T_CustomGrid::LeftStartSecond, &T_CustomGrid::LeftStartSecond).Default(0);
  p.Integer("RightEndSecond", &T_CustomGrid::RightEndSecond, &T_CustomGrid::RightEndSecond).Default(0);
  p.Event("OnUserHeigth", &T_CustomGrid::OnUserHeigth);
  p.Event("OnAfterCellEdit", &T_CustomGrid::OnAfterCellEdit);
  p.Event("OnAfterCellWrite", &T_CustomGrid::OnAfterCellWrite);
  p.Event("OnAfterCellInput", &T_CustomGrid::OnAfterCellInput);
}

// ColCount and RowCount come before the fixed counts they bound.
void T_DrawGrid::Publish(TPublisher<T_DrawGrid>& p) {
  p.Enum("BorderStyle", &T_CustomGrid::BorderStyle, &T_CustomGrid::SetBorderStyle).Default(bsSingle);
  p.Integer("ColCount", &T_CustomGrid::ColCount, &T_CustomGrid::SetColCount).Default(5);
  p.Integer("RowCount", &T_CustomGrid::RowCount, &T_CustomGrid::SetRowCount).Default(5);
  p.Integer("DefaultColWidth", &T_CustomGrid::DefaultColWidth, &T_CustomGrid::SetDefaultColWidth).Default(64);
  p.Integer("DefaultRowHeight", &T_CustomGrid::DefaultRowHeight, &T_CustomGrid::SetDefaultRowHeight).Default(24);
  p.Bool("DefaultDrawing", &T_CustomGrid::DefaultDrawing, &T_CustomGrid::SetDefaultDrawing).Default(true);
  p.Integer("FixedColor", &T_CustomGrid::FixedColor, &T_CustomGrid::SetFixedColor).Default(clBtnFace);
  p.Integer("FixedCols", &T_CustomGrid::FixedCols, &T_CustomGrid::SetFixedCols).Default(1);
  p.Integer("FixedRows", &T_CustomGrid::FixedRows, &T_CustomGrid::SetFixedRows).Default(1);
  p.Integer("GridLineWidth", &T_CustomGrid::GridLineWidth, &T_CustomGrid::SetGridLineWidth).Default(1);
  p.Set("Options", &T_CustomGrid::Options, &T_CustomGrid::SetOptions).Default(DefaultOptions);
  TControl::PublishColorAndFont(p);
  TWinControl::PublishCtl3D(p);
  TControl::PublishDragCursor(p);
  TControl::PublishDragKindAndMode(p);
  PublishPopupMenu(p);
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
  TControl::PublishMouseEvents(p);
  TControl::PublishDragEvents(p);
  TWinControl::PublishKeyEvents(p);
  p.Event("OnMouseWheelDown", &TControl::OnMouseWheelDown, &TControl::OnMouseWheelDown);
  p.Event("OnMouseWheelUp", &TControl::OnMouseWheelUp, &TControl::OnMouseWheelUp);
  p.Event("OnColumnMoved", &T_DrawGrid::OnColumnMoved);
  p.Event("OnDrawCell", &T_DrawGrid::OnDrawCell);
  p.Event("OnGetEditMask", &T_DrawGrid::OnGetEditMask);
  p.Event("OnGetEditText", &T_DrawGrid::OnGetEditText);
  p.Event("OnRowMoved", &T_DrawGrid::OnRowMoved);
  p.Event("OnSelectCell", &T_DrawGrid::OnSelectCell);
  p.Event("OnSetEditText", &T_DrawGrid::OnSetEditText);
  p.Event("OnTopLeftChanged", &T_DrawGrid::OnTopLeftChanged);
}

}  // namespace qz
