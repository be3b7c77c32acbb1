// The grid's model: counts, extents, options, geometry, scrolling, the current cell and the selection, moving
// columns and rows, invalidation, and the registration for form descriptions.
#include "platform/controls/FormReader.h"
#include "platform/controls/GridsInternal.h"

#include <limits>

namespace qz {

using namespace grids;

// The corners may come in any order: (3, 1) and (1, 4) give Left 1, Top 1, Right 3, Bottom 4.
TGridRect GridRect(TGridCoord a, TGridCoord b) {
  return TGridRect{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

// Right and Bottom belong to the rectangle here, unlike in a pixel rectangle, so a single cell has
// Left == Right and Top == Bottom.
bool PointInGridRect(int col, int row, const TGridRect& r) {
  return col >= r.Left && col <= r.Right && row >= r.Top && row <= r.Bottom;
}

namespace grids {

int LinePos(const TGridAxisDrawInfo& a, int line) {
  int pos = 0, i = 0;
  if (line >= a.FixedCellCount) {
    if (line < a.FirstGridCell) return -1;
    pos = a.FixedBoundary;
    i = a.FirstGridCell;
  }
  for (; i < line; ++i) {
    pos += a.Step(i);
    if (pos >= a.GridExtent) return -1;
  }
  return pos;
}

}  // namespace grids

namespace {

// Fills in the visible part of an axis whose fixed part is known.
void CalcAxis(TGridAxisDrawInfo& a) {
  // Needs the fixed part and GridExtent to be set already. GridBoundary ends up where the visible
  // cells end, a cut-off one included; FullVisBoundary ends with the last cell shown whole.
  a.GridBoundary = a.FixedBoundary;
  a.FullVisBoundary = a.FixedBoundary;
  // Starting at the first cell means that a cell wider than the whole area still counts as
  // visible, so page sizes and visible counts do not drop below one.
  a.LastFullVisibleCell = a.FirstGridCell;
  for (int i = a.FirstGridCell; i < a.GridCellCount; ++i) {
    a.GridBoundary += a.Step(i);
    // A cell still counts as whole when just its trailing grid line is cut off. With fixed
    // boundary 65, steps of 65, a line of 1 and extent 194, the second scrolling cell ends at 195
    // and passes, since 195 is not greater than 194 + 1.
    if (a.GridBoundary > a.GridExtent + a.EffectiveLineWidth) {
      a.GridBoundary = a.GridExtent;
      break;
    }
    a.LastFullVisibleCell = i;
    a.FullVisBoundary = a.GridBoundary;
  }
  a.GridBoundary = std::min(a.GridBoundary, a.GridExtent);
}

// The smallest first cell from which the given cell is still shown whole.
int MaxFirstCell(const TGridAxisDrawInfo& a, int cell) {
  int result = cell;
  int line = a.GridExtent + a.EffectiveLineWidth;
  for (int i = cell; i >= a.FixedCellCount; --i) {
    line -= a.Step(i);
    if (line < a.FixedBoundary) break;
    result = i;
  }
  return result;
}

// The cell at a position of an axis, or -1.
int CoordOf(const TGridAxisDrawInfo& a, int pos) {
  // Positions past the fixed boundary are counted from the first visible cell, so scrolled-away
  // cells are never hit. A position exactly on a cell's end belongs to the next cell, and one
  // behind the last cell gives -1.
  if (pos < 0) return -1;
  int line = 0, i = 0;
  if (pos >= a.FixedBoundary) {
    line = a.FixedBoundary;
    i = a.FirstGridCell;
  }
  for (; i < a.GridCellCount && line <= a.GridExtent; ++i) {
    line += a.Step(i);
    if (pos < line) return i;
  }
  return -1;
}

// The screen span of cells lo..hi of an axis; false when none of them is on screen.
bool AxisSpan(const TGridAxisDrawInfo& a, int lo, int hi, bool includeLine, int& start, int& end) {
  // Accepts lo and hi in either order. A hi past the last cell is cut back, while a lo outside the
  // axis fails, so the -1 of an invalid cell gives no span.
  if (lo > hi) std::swap(lo, hi);
  if (lo < 0 || lo >= a.GridCellCount) return false;
  hi = std::min(hi, a.GridCellCount - 1);
  // A range that starts among the scrolled-away cells is shortened to its visible rest, or has no
  // span when it ends there too.
  if (lo >= a.FixedCellCount && lo < a.FirstGridCell) {
    if (hi < a.FirstGridCell) return false;
    lo = a.FirstGridCell;
  }
  start = LinePos(a, lo);
  if (start < 0) return false;
  int pos = start;
  end = start;
  for (int i = lo; i <= hi; ++i) {
    // The first visible cell begins exactly at the fixed boundary, so pos needs no correction when
    // the index jumps.
    if (i == a.FixedCellCount && i < a.FirstGridCell) {
      i = a.FirstGridCell;  // the scrolled-away cells lie between the fixed ones and the first visible one
      if (i > hi) break;
    }
    // The end leaves out the grid line unless it is asked for: painting wants the bare cell,
    // invalidation the line as well. A negative extent counts as zero.
    end = pos + std::max(0, a.GetExtent(i)) + (includeLine ? a.EffectiveLineWidth : 0);
    pos += a.Step(i);
    if (pos >= a.GridExtent) break;
  }
  end = std::min(end, a.GridExtent + (includeLine ? a.EffectiveLineWidth : 0));
  // Hidden cells of zero extent give an empty span, which counts as not on screen.
  return end > start;
}

// Values beyond the current count are ignored and columns without a value keep their extent, so
// the count has to be set before the list is read.
void ReadExtents(TObject* object, const TDescriptionValue& value, bool columns) {
  auto* grid = static_cast<TCustomGrid*>(object);
  int count = columns ? grid->ColCount() : grid->RowCount();
  for (int i = 0; i < count && i < static_cast<int>(value.List.size()); ++i) {
    int extent = static_cast<int>(value.List[i].Integer);
    if (columns) grid->SetColWidths(i, extent);
    else grid->SetRowHeights(i, extent);
  }
}

}  // namespace

// Callers may ask for the registration repeatedly; the flag makes later calls do nothing.
void RegisterGrids() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterClasses({TDrawGrid::StaticClass(), TStringGrid::StaticClass(), TInplaceEdit::StaticClass()});
  // The extents are a list with one value per column or row, which the single-value setters in
  // Publish cannot take, so ReadExtents applies them one by one.
  RegisterDefinedProperty(TCustomGrid::StaticClass(), "ColWidths",
                          [](TObject* o, const TDescriptionValue& v) { ReadExtents(o, v, true); });
  RegisterDefinedProperty(TCustomGrid::StaticClass(), "RowHeights",
                          [](TObject* o, const TDescriptionValue& v) { ReadExtents(o, v, false); });
}

// ---- construction and properties -----------------------------------------------------------------------------

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks});
  SetColor(clWindow);
  SetTabStop(true);
  // The starting size is the default cells side by side, without room for grid lines.
  SetBounds(Left(), Top(), colCount_ * defaultColWidth_, rowCount_ * defaultRowHeight_);
  ResetPositions();
}

// The local owner deletes the editor at the end of the scope, when inplaceEdit_ is already null,
// so grid code that runs during the deletion finds no editor.
TCustomGrid::~TCustomGrid() {
  TOwned<TInplaceEdit> editor(inplaceEdit_);
  inplaceEdit_ = nullptr;
}

// Puts the first visible and the current cell on the first cell that is not fixed, without asking
// SelectCell. In row-select mode the anchor goes to the last column, so that anchor and current
// cell span the whole row.
void TCustomGrid::ResetPositions() {
  topLeft_ = TGridCoord{fixedCols_, fixedRows_};
  current_ = topLeft_;
  anchor_ = current_;
  if (options_.Contains(goRowSelect)) anchor_.X = colCount_ - 1;
}

// The border is a window style that CreateParams hands over at creation, so an existing window has
// to be made anew.
void TCustomGrid::SetBorderStyle(TBorderStyle v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  if (HandleAllocated()) RecreateWnd();
}

// CreateParams turns the choice into window styles, hence the new window here too.
void TCustomGrid::SetScrollBars(TScrollStyle v) {
  if (v == scrollBars_) return;
  scrollBars_ = v;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomGrid::SetColCount(int v) {
  if (v == colCount_) return;
  v = std::max(v, 1);
  // At least one column must stay scrollable, and SetFixedCols checks against the old count, so
  // the fixed columns shrink first. Going from 5 columns with 2 fixed to 2 columns leaves 1 fixed.
  if (v <= fixedCols_) SetFixedCols(v - 1);
  ChangeSize(v, rowCount_);
  // In row-select mode the anchor marks the end of the row and has to follow the new last column.
  if (options_.Contains(goRowSelect)) {
    anchor_.X = colCount_ - 1;
    Invalidate();
  }
}

void TCustomGrid::SetRowCount(int v) {
  if (v == rowCount_) return;
  v = std::max(v, 1);
  if (v <= fixedRows_) SetFixedRows(v - 1);
  ChangeSize(colCount_, v);
}

// The value is checked before anything changes. The edit then ends while the old layout still
// holds, and both the scroll position and the current cell go back to the first cell that is not
// fixed, because the old ones might now lie in the fixed part.
void TCustomGrid::SetFixedCols(int v) {
  if (v == fixedCols_) return;
  if (v < 0) InvalidOp(SIndexOutOfRange);
  if (v >= colCount_) InvalidOp(SFixedColTooBig);
  EndEditForChange();
  fixedCols_ = v;
  ResetPositions();
  InvalidateGrid();
  UpdateScrollRange();
  UpdateEdit();
}

void TCustomGrid::SetFixedRows(int v) {
  if (v == fixedRows_) return;
  if (v < 0) InvalidOp(SIndexOutOfRange);
  if (v >= rowCount_) InvalidOp(SFixedRowTooBig);
  EndEditForChange();
  fixedRows_ = v;
  ResetPositions();
  InvalidateGrid();
  UpdateScrollRange();
  UpdateEdit();
}

void TCustomGrid::SetFixedColor(TColor v) {
  if (v == fixedColor_) return;
  fixedColor_ = v;
  InvalidateGrid();
}

// Clearing the list drops all individual widths, even when the value equals the old default.
// Widths set per column therefore have to be applied after this one.
void TCustomGrid::SetDefaultColWidth(int v) {
  colWidths_.clear();
  defaultColWidth_ = v;
  ColWidthsChanged();
  InvalidateGrid();
}

void TCustomGrid::SetDefaultRowHeight(int v) {
  rowHeights_.clear();
  defaultRowHeight_ = v;
  RowHeightsChanged();
  InvalidateGrid();
}

void TCustomGrid::SetDefaultDrawing(bool v) {
  if (v == defaultDrawing_) return;
  defaultDrawing_ = v;
  InvalidateGrid();
}

void TCustomGrid::SetGridLineWidth(int v) {
  if (v == gridLineWidth_) return;
  gridLineWidth_ = v;
  InvalidateGrid();
  UpdateScrollRange();
  UpdateEdit();
}

void TCustomGrid::SetOptions(TGridOptions v) {
  if (v == options_) return;
  // A row selection and a permanently shown cell editor exclude each other; row selection wins.
  // The set is changed before it is stored, so options_ never holds both through this setter.
  if (v.Contains(goRowSelect)) v.Exclude(goAlwaysShowEditor);
  options_ = v;
  if (!editorMode_) {
    if (v.Contains(goAlwaysShowEditor)) ShowEditor();
    else HideEditor();
  }
  // Moves to the same cell again, now under the new options, so that MoveCurrent stretches the
  // selection over the row. The bounds test avoids its index error, and nothing is scrolled.
  if (v.Contains(goRowSelect) && Col() < colCount_ && Row() < rowCount_) MoveCurrent(Col(), Row(), true, false);
  InvalidateGrid();
  UpdateScrollRange();  // the line options change the geometry
}

// The list stays empty until a column gets a width of its own; until then, and for an index
// outside the list, the default applies instead of an error.
int TCustomGrid::ColWidths(int index) const {
  return index >= 0 && index < static_cast<int>(colWidths_.size()) ? colWidths_[index] : defaultColWidth_;
}

int TCustomGrid::RowHeights(int index) const {
  return index >= 0 && index < static_cast<int>(rowHeights_.size()) ? rowHeights_[index] : defaultRowHeight_;
}

// The first individual width fills the list for all columns; from then on ApplySize keeps its
// length equal to the column count.
void TCustomGrid::SetColWidths(int index, int value) {
  if (index < 0 || index >= colCount_) InvalidOp(SIndexOutOfRange);
  if (colWidths_.empty()) colWidths_.assign(colCount_, defaultColWidth_);
  if (value == colWidths_[index]) return;
  colWidths_[index] = value;
  InvalidateGrid();
  ColWidthsChanged();
}

void TCustomGrid::SetRowHeights(int index, int value) {
  if (index < 0 || index >= rowCount_) InvalidOp(SIndexOutOfRange);
  if (rowHeights_.empty()) rowHeights_.assign(rowCount_, defaultRowHeight_);
  if (value == rowHeights_[index]) return;
  rowHeights_[index] = value;
  InvalidateGrid();
  RowHeightsChanged();
}

// Widths decide how far the grid can scroll and where the editor sits, so both are brought up to
// date.
void TCustomGrid::ColWidthsChanged() {
  UpdateScrollRange();
  UpdateEdit();
}

void TCustomGrid::RowHeightsChanged() {
  UpdateScrollRange();
  UpdateEdit();
}

// ---- size changes ---------------------------------------------------------------------------------------------

void TCustomGrid::ChangeSize(int newColCount, int newRowCount) {
  // The edit has to end while its cell still exists.
  EndEditForChange();
  int oldCols = colCount_, oldRows = rowCount_;
  // The layout before the change is kept to find out how much of the window must be repainted.
  // Without a window there is nothing to compare or repaint.
  TGridDrawInfo oldInfo;
  if (HandleAllocated()) CalcDrawInfo(oldInfo);
  colCount_ = newColCount;
  rowCount_ = newRowCount;
  // ApplySize clamps positions between the fixed count and the last index, which needs fixed to be
  // below the count.
  if (fixedCols_ >= colCount_) fixedCols_ = colCount_ - 1;
  if (fixedRows_ >= rowCount_) fixedRows_ = rowCount_ - 1;
  // Runs once for the new counts and again for the old ones if the first run throws, so it works
  // from the members and not from the parameters.
  auto apply = [&] {
    ApplySize();
    if (HandleAllocated()) {
      if (LeftCol() != oldInfo.Horz.FirstGridCell || TopRow() != oldInfo.Vert.FirstGridCell) {
        InvalidateGrid();
      } else {
        // Only what lies from the first changed column or row on is repainted.
        TGridDrawInfo info;
        CalcDrawInfo(info);
        // Cells before the smaller of the two last whole cells look the same in both layouts.
        // Cutting 5 visible rows to 3 gives min(4, 2) = 2, so painting starts at row 2. A LinePos
        // of -1 becomes 0 and repaints everything.
        int col = std::min(oldInfo.Horz.LastFullVisibleCell, info.Horz.LastFullVisibleCell);
        int row = std::min(oldInfo.Vert.LastFullVisibleCell, info.Vert.LastFullVisibleCell);
        int x = std::max(0, LinePos(info.Horz, col)), y = std::max(0, LinePos(info.Vert, row));
        // The column strip depends on the reading direction and is mirrored; the row strip covers
        // the full width and needs no mirroring.
        TRect cols = MirrorRect(Rect(x, 0, Width(), Height())), rows = Rect(0, y, Width(), Height());
        ::qz::InvalidateRect(Handle(), &cols, FALSE);
        ::qz::InvalidateRect(Handle(), &rows, FALSE);
      }
    }
    UpdateScrollRange();
    // Descendants hear of the change after the layout is done. An exception from here also leads
    // to the rollback below.
    SizeChanged(oldCols, oldRows);
  };
  try {
    apply();
  } catch (...) {
    // Puts the old counts back and lays the grid out again before the exception goes on to the
    // caller.
    colCount_ = oldCols;
    rowCount_ = oldRows;
    apply();
    InvalidateGrid();
    throw;
  }
}

void TCustomGrid::ApplySize() {
  // An empty list means that no individual extents exist and stays empty; otherwise new columns
  // get the default and removed ones lose their width.
  if (!colWidths_.empty()) colWidths_.resize(colCount_, defaultColWidth_);
  if (!rowHeights_.empty()) rowHeights_.resize(rowCount_, defaultRowHeight_);
  topLeft_.X = std::clamp(topLeft_.X, fixedCols_, colCount_ - 1);
  topLeft_.Y = std::clamp(topLeft_.Y, fixedRows_, rowCount_ - 1);
  TGridCoord coord = current_;
  coord.X = std::clamp(coord.X, fixedCols_, colCount_ - 1);
  coord.Y = std::clamp(coord.Y, fixedRows_, rowCount_ - 1);
  // The current cell moves just when it falls outside the new bounds: row 9 in a grid cut to 5
  // rows becomes row 4.
  if (coord != current_) MoveCurrent(coord.X, coord.Y, true, true);
  // A selection of several cells shrinks to the current cell, since its other corner may be gone.
  // In row-select mode MoveAnchor stretches it over the row again.
  if (anchor_ != coord) MoveAnchor(coord);
}

// ---- geometry -------------------------------------------------------------------------------------------------

void TCustomGrid::CalcFixedInfo(TGridDrawInfo& info) {
  // The info keeps a pointer to the grid's own extent list, and first cell and counts are copies,
  // so it has to be calculated anew after a change to extents, counts or scroll position.
  // GridExtent is left to the caller.
  auto fixedPart = [](TGridAxisDrawInfo& a, int lineWidth, int fixed, int first, int count,
                      const std::vector<int>& extents, int defaultExtent) {
    a.EffectiveLineWidth = lineWidth;
    a.FixedCellCount = fixed;
    a.FirstGridCell = first;
    a.GridCellCount = count;
    a.Extents = &extents;
    a.DefaultExtent = defaultExtent;
    a.FixedBoundary = 0;
    for (int i = 0; i < fixed; ++i) a.FixedBoundary += a.Step(i);
  };
  // One width serves the whole axis: if either the fixed or the scrolling part has lines, both
  // parts leave room for them. Vertical lines take up horizontal space and so belong to the
  // horizontal axis.
  int vertLines = options_ * TGridOptions{goFixedVertLine, goVertLine} == TGridOptions{} ? 0 : gridLineWidth_;
  int horzLines = options_ * TGridOptions{goFixedHorzLine, goHorzLine} == TGridOptions{} ? 0 : gridLineWidth_;
  fixedPart(info.Horz, vertLines, fixedCols_, topLeft_.X, colCount_, colWidths_, defaultColWidth_);
  fixedPart(info.Vert, horzLines, fixedRows_, topLeft_.Y, rowCount_, rowHeights_, defaultRowHeight_);
}

void TCustomGrid::CalcDrawInfo(TGridDrawInfo& info) { CalcDrawInfoXY(info, ClientWidth(), ClientHeight()); }

// Taking the size as a parameter lets UpdateScrollRange calculate with a client area that the
// window does not have yet.
void TCustomGrid::CalcDrawInfoXY(TGridDrawInfo& info, int width, int height) {
  CalcFixedInfo(info);
  info.Horz.GridExtent = width;
  info.Vert.GridExtent = height;
  CalcAxis(info.Horz);
  CalcAxis(info.Vert);
}

// For the last cell of the grid this is the furthest useful scroll position, beyond which there
// would be empty space behind the cells.
TGridCoord TCustomGrid::CalcMaxTopLeft(TGridCoord coord, const TGridDrawInfo& info) {
  return TGridCoord{MaxFirstCell(info.Horz, coord.X), MaxFirstCell(info.Vert, coord.Y)};
}

// The layout runs from left to right, so a window x is mirrored first; y is the same in both
// directions.
TGridCoord TCustomGrid::CalcCoordFromPoint(int x, int y, const TGridDrawInfo& info) {
  return TGridCoord{CoordOf(info.Horz, MirrorX(x)), CoordOf(info.Vert, y)};
}

// Mirrors a pixel, so in a client width of 200 x = 0 becomes 199. Applying it twice gives x again.
int TCustomGrid::MirrorX(int x) { return UseRightToLeftAlignment() ? ClientWidth() - 1 - x : x; }

TRect TCustomGrid::MirrorRect(const TRect& r) {
  if (!UseRightToLeftAlignment()) return r;
  // Edges are mirrored without the -1 of MirrorX because the right edge lies outside the
  // rectangle: 0..64 in a width of 200 becomes 136..200. Left and right swap roles, which keeps
  // the width positive.
  return TRect{ClientWidth() - r.right, r.top, ClientWidth() - r.left, r.bottom};
}

TRect TCustomGrid::GridRectToScreenRect(const TGridRect& r, bool includeLine) {
  const TRect s = LayoutRect(r, includeLine);
  // An empty rectangle stays at zero; mirroring would move it to the right edge of the window.
  return s.right > s.left ? MirrorRect(s) : s;
}

TRect TCustomGrid::LayoutRect(const TGridRect& r, bool includeLine) {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  TRect s{};
  // A range that is off screen on one axis is not visible at all, so the result is then wholly
  // empty and not half filled in.
  if (!AxisSpan(info.Horz, r.Left, r.Right, includeLine, s.left, s.right) ||
      !AxisSpan(info.Vert, r.Top, r.Bottom, includeLine, s.top, s.bottom)) {
    return TRect{};
  }
  return s;
}

TRect TCustomGrid::BoxRect(int left, int top, int right, int bottom) {
  return GridRectToScreenRect(TGridRect{left, top, right, bottom}, false);
}

TRect TCustomGrid::CellRect(int col, int row) { return BoxRect(col, row, col, row); }

TGridCoord TCustomGrid::MouseCoord(int x, int y) {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  TGridCoord c = CalcCoordFromPoint(x, y, info);
  // A point beside the columns or below the rows hits no cell, so both parts become -1 and callers
  // need to test just one.
  if (c.X < 0) c.Y = -1;
  else if (c.Y < 0) c.X = -1;
  return c;
}

void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) {
  TGridCoord c = MouseCoord(x, y);
  col = c.X;
  row = c.Y;
}

// Counts the scrolling columns that are shown whole, without the fixed ones. The result is at
// least 1, even when the first column is wider than the window.
int TCustomGrid::VisibleColCount() {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return info.Horz.LastFullVisibleCell - LeftCol() + 1;
}

int TCustomGrid::VisibleRowCount() {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return info.Vert.LastFullVisibleCell - TopRow() + 1;
}

// ---- invalidation ---------------------------------------------------------------------------------------------

void TCustomGrid::InvalidateGridRect(const TGridRect& rect) {
  if (!HandleAllocated()) return;
  // The trailing grid lines are included, as they are painted with the cells. Cells off screen
  // give an empty rectangle and cause no painting.
  TRect r = GridRectToScreenRect(rect, true);
  if (RectWidth(r) > 0 && RectHeight(r) > 0) ::qz::InvalidateRect(Handle(), &r, FALSE);
}

void TCustomGrid::InvalidateCell(int col, int row) { InvalidateGridRect(TGridRect{col, row, col, row}); }
void TCustomGrid::InvalidateCol(int col) { InvalidateGridRect(TGridRect{col, 0, col, rowCount_ - 1}); }
void TCustomGrid::InvalidateRow(int row) { InvalidateGridRect(TGridRect{0, row, colCount_ - 1, row}); }

// ---- the current cell, the selection and the first visible cell ------------------------------------------------

void TCustomGrid::SetCol(int v) {
  if (v != Col()) FocusCell(v, Row(), true);
}

void TCustomGrid::SetRow(int v) {
  if (v != Row()) FocusCell(Col(), v, true);
}

// Sets both corners directly: SelectCell is not asked, nothing is scrolled into view, and the
// current cell becomes the bottom right corner.
void TCustomGrid::SetSelection(const TGridRect& v) {
  TGridRect old = Selection();
  anchor_ = v.TopLeft();
  current_ = v.BottomRight();
  SelectionMoved(old);
}

void TCustomGrid::SetLeftCol(int v) {
  v = std::clamp(v, fixedCols_, colCount_ - 1);
  if (v != topLeft_.X) MoveTopLeft(v, topLeft_.Y);
}

void TCustomGrid::SetTopRow(int v) {
  v = std::clamp(v, fixedRows_, rowCount_ - 1);
  if (v != topLeft_.Y) MoveTopLeft(topLeft_.X, v);
}

// Checks the index and asks SelectCell before any state changes, so a refused move leaves the grid
// as it was.
void TCustomGrid::MoveCurrent(int col, int row, bool moveAnchor, bool show) {
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) InvalidOp(SIndexOutOfRange);
  if (!SelectCell(col, row)) return;
  TGridRect oldSel = Selection();
  TGridCoord oldCurrent = current_;
  current_ = TGridCoord{col, row};
  if (!options_.Contains(goAlwaysShowEditor)) HideEditor();
  // Without range selection the anchor always follows the current cell, whatever the caller asked
  // for.
  if (moveAnchor || !options_.Contains(goRangeSelect)) {
    anchor_ = current_;
    if (options_.Contains(goRowSelect)) anchor_.X = colCount_ - 1;
  }
  // A row selection runs from the first scrolling column to the last one. With 5 columns and 1
  // fixed, a move to column 3 sets current column 1 and anchor column 4.
  if (options_.Contains(goRowSelect)) current_.X = fixedCols_;
  // Scrolling comes before the invalidation, because the rectangles below are worked out from the
  // new scroll position.
  if (show) ClampInView(current_);
  SelectionMoved(oldSel);
  // In row-select mode a move within the row leaves the selection equal and SelectionMoved
  // repaints nothing, so the old and new cell are invalidated separately.
  InvalidateCell(oldCurrent.X, oldCurrent.Y);
  InvalidateCell(col, row);
}

// The full form of a move: MoveCurrent changes the state, then the editor follows and Click tells
// the handlers. Click also runs when SelectCell has refused the move.
void TCustomGrid::MoveColRow(int col, int row, bool moveAnchor, bool show) {
  MoveCurrent(col, row, moveAnchor, show);
  UpdateEdit();
  Click();
}

void TCustomGrid::FocusCell(int col, int row, bool moveAnchor) { MoveColRow(col, row, moveAnchor, true); }

void TCustomGrid::MoveAnchor(TGridCoord newAnchor) {
  // Without range selection the anchor cannot leave the current cell, so the cell itself moves.
  if (!options_.Contains(goRangeSelect)) return MoveCurrent(newAnchor.X, newAnchor.Y, true, true);
  TGridRect oldSel = Selection();
  anchor_ = newAnchor;
  if (options_.Contains(goRowSelect)) anchor_.X = colCount_ - 1;
  // Uses the requested cell and not the stretched anchor; otherwise extending a row selection
  // would scroll to the last column.
  ClampInView(newAnchor);
  SelectionMoved(oldSel);
}

void TCustomGrid::SelectionMoved(const TGridRect& oldSel) {
  if (!HandleAllocated()) return;
  TGridRect sel = Selection();
  if (sel == oldSel) return;
  InvalidateGridRect(oldSel);
  InvalidateGridRect(sel);
}

// Scrolls as little as possible: a cell before the first visible one becomes the first, and one
// behind the last whole cell is brought in at the far end. With four equal cells 1 to 4 in view,
// cell 6 makes 3 the first cell.
void TCustomGrid::ClampInView(TGridCoord coord) {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  TGridCoord old = topLeft_;
  TGridCoord max = CalcMaxTopLeft(coord, info);
  auto clampAxis = [](int cell, int fixed, int first, int lastFull, int maxFirst, int& result) {
    if (cell < fixed) return;  // fixed cells are always shown
    if (cell < first) result = cell;
    else if (cell > lastFull) result = maxFirst;
  };
  clampAxis(coord.X, fixedCols_, topLeft_.X, info.Horz.LastFullVisibleCell, max.X, topLeft_.X);
  clampAxis(coord.Y, fixedRows_, topLeft_.Y, info.Vert.LastFullVisibleCell, max.Y, topLeft_.Y);
  if (topLeft_ != old) TopLeftMoved(old);
}

void TCustomGrid::MoveTopLeft(int left, int top) {
  if (left == topLeft_.X && top == topLeft_.Y) return;
  TGridCoord old = topLeft_;
  topLeft_ = TGridCoord{left, top};
  TopLeftMoved(old);
}

// Expects topLeft_ to hold the new position already; the old one serves to work out how far the
// pixels have to travel.
void TCustomGrid::TopLeftMoved(TGridCoord old) {
  UpdateScrollPos();
  if (HandleAllocated()) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // Pixels between the old and the new first cell; kTooFar when more than the scrolling area.
    constexpr int kTooFar = std::numeric_limits<int>::min();
    auto distance = [](const TGridAxisDrawInfo& a, int from, int to) {
      int lo = std::min(from, to), hi = std::max(from, to), amount = 0;
      for (int i = lo; i < hi; ++i) {
        amount += a.Step(i);
        if (amount > a.GridBoundary - a.FixedBoundary) return kTooFar;
      }
      // Moving forward shifts the picture back, hence the minus: from first cell 1 to 3 with steps
      // of 65 gives -130.
      return from < to ? -amount : amount;
    };
    int dx = distance(info.Horz, old.X, topLeft_.X), dy = distance(info.Vert, old.Y, topLeft_.Y);
    // A shown editor would be copied along with the cells: repaint instead.
    bool editorShown = inplaceEdit_ && inplaceEdit_->IsShown();
    if (dx == kTooFar || dy == kTooFar || editorShown) InvalidateGrid();
    else ScrollData(dx, dy);
  }
  TopLeftChanged();
}

void TCustomGrid::ScrollData(int dx, int dy) {
  if (!HandleAllocated() || (dx == 0 && dy == 0)) return;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const int fx = info.Horz.FixedBoundary, fy = info.Vert.FixedBoundary;
  const int w = info.Horz.GridExtent, h = info.Vert.GridExtent;
  // Uncovered strips are invalidated in any case; their background is erased too when the default
  // drawing is off.
  UINT flags = SW_INVALIDATE | (defaultDrawing_ ? 0u : static_cast<UINT>(SW_ERASE));
  // The area is also the clip rectangle, so scrolled pixels cannot spill into the fixed cells. In
  // a right-to-left layout both the area and the horizontal direction are reversed.
  auto scroll = [&](TRect area, int sx, int sy) {
    area = MirrorRect(area);
    if (UseRightToLeftAlignment()) sx = -sx;
    if (RectWidth(area) > 0 && RectHeight(area) > 0)
      ScrollWindowEx(Handle(), sx, sy, &area, &area, nullptr, nullptr, flags);
  };
  if (dy == 0) {
    scroll(Rect(fx, 0, w, h), dx, 0);
  } else if (dx == 0) {
    scroll(Rect(0, fy, w, h), 0, dy);
  } else {
    // Fixed rows follow sideways movement alone, fixed columns up and down movement alone, and the
    // remaining area both. The corner where they cross stays still, so it is in none of the three
    // areas.
    scroll(Rect(fx, 0, w, fy), dx, 0);
    scroll(Rect(0, fy, fx, h), 0, dy);
    scroll(Rect(fx, fy, w, h), dx, dy);
  }
  if (options_.Contains(goRowSelect)) InvalidateGridRect(Selection());
}

void TCustomGrid::TopLeftChanged() {
  // The editor has to stay on its cell when the cells move under it.
  if (editorMode_ && inplaceEdit_) inplaceEdit_->UpdateLoc(CellRect(Col(), Row()));
}

// ---- scroll bars ----------------------------------------------------------------------------------------------

bool TCustomGrid::IsScrollBarShown(int bar) {
  // Asks the window and not scrollBars_, because a bar that was requested is hidden while its
  // range is empty.
  return (GetWindowLong(Handle(), GWL_STYLE) & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

namespace {

// The code of the same request on a bar that runs the other way.
int MirroredScrollCode(int code) {
  // Thumb codes stay as they are, since ModifyScrollBar mirrors their position instead.
  switch (code) {
    case SB_LINEUP: return SB_LINEDOWN;
    case SB_LINEDOWN: return SB_LINEUP;
    case SB_PAGEUP: return SB_PAGEDOWN;
    case SB_PAGEDOWN: return SB_PAGEUP;
    case SB_TOP: return SB_BOTTOM;
    case SB_BOTTOM: return SB_TOP;
    default: return code;
  }
}

}  // namespace

void TCustomGrid::UpdateScrollRange() {
  // Showing or hiding a bar resizes the client area, and WMSize calls this method again; the flag
  // ends that recursion.
  if (scrollBars_ == ssNone || !HandleAllocated() || updatingScrollRange_) return;
  bool horz = scrollBars_ == ssHorizontal || scrollBars_ == ssBoth;
  bool vert = scrollBars_ == ssVertical || scrollBars_ == ssBoth;
  // The extents without the bars first: showing or hiding a bar changes the client area.
  int width = ClientWidth(), height = ClientHeight();
  if (IsScrollBarShown(SB_HORZ)) height += GetSystemMetrics(SM_CYHSCROLL);
  if (IsScrollBarShown(SB_VERT)) width += GetSystemMetrics(SM_CXVSCROLL);
  TGridCoord old = topLeft_;
  updatingScrollRange_ = true;
  auto setRange = [&](bool horizontal, int w, int h) {
    TGridDrawInfo info;
    CalcDrawInfoXY(info, w, h);
    // The last cell decides how far the first one may go. If that is no further than the fixed
    // part, everything fits and the range becomes 0, which hides the bar.
    TGridCoord max = CalcMaxTopLeft(TGridCoord{colCount_ - 1, rowCount_ - 1}, info);
    int fixed = horizontal ? fixedCols_ : fixedRows_;
    int maxFirst = horizontal ? max.X : max.Y;
    SetScrollRange(Handle(), horizontal ? SB_HORZ : SB_VERT, 0, fixed < maxFirst ? kScrollMax : 0, TRUE);
    int& first = horizontal ? topLeft_.X : topLeft_.Y;
    // When the window grows or cells shrink, the first cell moves back so that no empty space is
    // left behind the last cell.
    if (first > maxFirst) first = maxFirst;
  };
  try {
    // The bars depend on each other, so the order counts. The vertical range uses the height left
    // after the horizontal bar has been shown or hidden, and the horizontal one is calculated
    // again if the vertical bar then took some width.
    if (horz) setRange(true, width, height);
    if (vert) setRange(false, width, ClientHeight());
    if (horz && ClientWidth() != width) setRange(true, ClientWidth(), ClientHeight());
  } catch (...) {
    // Without this reset, one exception would block all later updates.
    updatingScrollRange_ = false;
    throw;
  }
  updatingScrollRange_ = false;
  UpdateScrollPos();
  // The notification waits until both ranges are settled, so that it comes once and with the final
  // position.
  if (topLeft_ != old) TopLeftMoved(old);
}

void TCustomGrid::UpdateScrollPos() {
  if (!HandleAllocated() || scrollBars_ == ssNone) return;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  TGridCoord max = CalcMaxTopLeft(TGridCoord{colCount_ - 1, rowCount_ - 1}, info);
  auto setPos = [&](int bar, int first, int fixed, int maxFirst) {
    // With nothing to scroll the bar has no meaningful position, and the division below would have
    // a zero denominator.
    if (maxFirst <= fixed) return;
    // Maps the first cell onto 0..kScrollMax: with fixed 1 and maxFirst 5, first cell 3 lands in
    // the middle. The clamp is needed because SetLeftCol and SetTopRow allow cells beyond
    // maxFirst.
    int pos = std::clamp(MulDiv(first - fixed, kScrollMax, maxFirst - fixed), 0, kScrollMax);
    if (bar == SB_HORZ && UseRightToLeftAlignment()) pos = kScrollMax - pos;
    // Setting the position just when it differs saves needless repainting of the bar.
    if (GetScrollPos(Handle(), bar) != pos) SetScrollPos(Handle(), bar, pos, TRUE);
  };
  if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) setPos(SB_HORZ, topLeft_.X, fixedCols_, max.X);
  if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) setPos(SB_VERT, topLeft_.Y, fixedRows_, max.Y);
}

void TCustomGrid::ModifyScrollBar(int scrollBar, int scrollCode, int pos) {
  if (Visible() && CanFocus() && TabStop() && !ComponentState().Contains(csDesigning)) SetFocus();
  TGridDrawInfo info;
  CalcDrawInfo(info);
  bool horz = scrollBar == SB_HORZ;
  const TGridAxisDrawInfo& axis = horz ? info.Horz : info.Vert;
  TGridCoord maxTopLeft = CalcMaxTopLeft(TGridCoord{colCount_ - 1, rowCount_ - 1}, info);
  int fixed = axis.FixedCellCount, max = horz ? maxTopLeft.X : maxTopLeft.Y;
  int current = horz ? topLeft_.X : topLeft_.Y, next = current;
  if (horz && UseRightToLeftAlignment()) {  // the bar's left end shows the last columns
    pos = kScrollMax - pos;
    scrollCode = MirroredScrollCode(scrollCode);
  }
  // The reverse of the mapping in UpdateScrollPos: with fixed 1 and max 5, a thumb in the middle
  // gives cell 3.
  auto fromThumb = [&] { return fixed + MulDiv(pos, max - fixed, kScrollMax); };
  switch (scrollCode) {
    case SB_LINEUP: next = current - 1; break;
    case SB_LINEDOWN: next = current + 1; break;
    case SB_PAGEUP: {
      // Pages back so that the present first cell becomes the last one shown whole. With four
      // equal cells to a page and first cell 7, back is 4 and so is next. The minimum of 1 gets
      // past a cell that fills the window.
      TGridCoord back = CalcMaxTopLeft(topLeft_, info);
      next = current - std::max(1, current - (horz ? back.X : back.Y));
      break;
    }
    // The last whole cell becomes the first one, so a page overlaps the previous one by a cell: 4
    // to 7 in view moves on to 7.
    case SB_PAGEDOWN: next = current + std::max(1, axis.LastFullVisibleCell - current); break;
    case SB_THUMBPOSITION: next = fromThumb(); break;
    // Without goThumbTracking next stays at current, and the grid moves when the thumb is
    // released.
    case SB_THUMBTRACK:
      if (options_.Contains(goThumbTracking)) next = fromThumb();
      break;
    case SB_TOP: next = fixed; break;
    case SB_BOTTOM: next = max; break;
    // Other codes, such as the end of scrolling, change nothing.
    default: return;
  }
  next = std::clamp(next, fixed, std::max(fixed, max));
  if (next != current) {
    if (horz) MoveTopLeft(next, topLeft_.Y);
    else MoveTopLeft(topLeft_.X, next);
  } else if (scrollCode == SB_THUMBPOSITION) {
    UpdateScrollPos();  // the thumb goes back to where the first cell is
  }
}

// ---- moving and deleting columns and rows ----------------------------------------------------------------------

void TCustomGrid::MoveColumn(int fromIndex, int toIndex) {
  if (fromIndex == toIndex) return;
  if (std::min(fromIndex, toIndex) < 0 || std::max(fromIndex, toIndex) >= colCount_) InvalidOp(SIndexOutOfRange);
  EndEditForChange();
  if (!colWidths_.empty()) MoveItem(colWidths_, fromIndex, toIndex);
  MoveAdjust(current_.X, fromIndex, toIndex);
  MoveAdjust(anchor_.X, fromIndex, toIndex);
  MoveAdjust(inplaceCol_, fromIndex, toIndex);
  // Columns outside the two indices keep their contents and place in the order, so the range
  // between them is all that is invalidated here.
  InvalidateGridRect(TGridRect{std::min(fromIndex, toIndex), 0, std::max(fromIndex, toIndex), rowCount_ - 1});
  // The hook for descendants, called when the grid's own indices are already in the new order.
  ColumnMoved(fromIndex, toIndex);
  // With equal widths the order has no effect on the geometry, so the scroll range can stay.
  if (!colWidths_.empty()) ColWidthsChanged();
  UpdateEdit();
}

void TCustomGrid::MoveRow(int fromIndex, int toIndex) {
  if (fromIndex == toIndex) return;
  if (std::min(fromIndex, toIndex) < 0 || std::max(fromIndex, toIndex) >= rowCount_) InvalidOp(SIndexOutOfRange);
  EndEditForChange();
  if (!rowHeights_.empty()) MoveItem(rowHeights_, fromIndex, toIndex);
  MoveAdjust(current_.Y, fromIndex, toIndex);
  MoveAdjust(anchor_.Y, fromIndex, toIndex);
  MoveAdjust(inplaceRow_, fromIndex, toIndex);
  // The row counterpart: the rows between both indices are repainted over the full width.
  InvalidateGridRect(TGridRect{0, std::min(fromIndex, toIndex), colCount_ - 1, std::max(fromIndex, toIndex)});
  RowMoved(fromIndex, toIndex);
  if (!rowHeights_.empty()) RowHeightsChanged();
  UpdateEdit();
}

// Moves the column to the end and cuts it off there, so the others close up in order and
// ColumnMoved is called on the way. The only column of a grid stays, because SetColCount does not
// go below 1.
void TCustomGrid::DeleteColumn(int col) {
  MoveColumn(col, colCount_ - 1);
  SetColCount(colCount_ - 1);
}

void TCustomGrid::DeleteRow(int row) {
  MoveRow(row, rowCount_ - 1);
  SetRowCount(rowCount_ - 1);
}

// ---- window ---------------------------------------------------------------------------------------------------

void TCustomGrid::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style |= WS_TABSTOP;
  if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) params.Style |= WS_VSCROLL;
  if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) params.Style |= WS_HSCROLL;
  // Assigned and not added, so class styles set by the base class are dropped.
  params.WindowClass.style = CS_DBLCLKS;
  if (borderStyle_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomGrid::CreateWnd() {
  TCustomControl::CreateWnd();
  // Earlier calls returned at once for want of a window, so the range is set up here for the first
  // time.
  UpdateScrollRange();
}

void TCustomGrid::WMSize(TMessage& m) {
  TCustomControl::WMSize(m);
  UpdateScrollRange();
}

void TCustomGrid::CMShowingChanged(TMessage& m) {
  TCustomControl::CMShowingChanged(m);
  if (Showing()) UpdateScrollRange();
}

void TCustomGrid::CMFontChanged(TMessage& m) {
  // The editor does not outlive a font change unnoticed: it gets the grid's font before the base
  // class handles the message.
  if (inplaceEdit_) inplaceEdit_->SetFont(Font());
  TCustomControl::CMFontChanged(m);
}

void TCustomGrid::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_HSCROLL: return WMScroll(m, SB_HORZ);
    case WM_VSCROLL: return WMScroll(m, SB_VERT);
    case WM_TIMER: return WMTimer(m);
    case WM_CANCELMODE: return WMCancelMode(m);
  }
  TCustomControl::Dispatch(m);
}

void TCustomGrid::WMScroll(TMessage& m, int bar) {
  // The low word is the request and the high word the thumb position. It is read as a signed
  // 16-bit number, so positions above 32767 cannot arrive here.
  ModifyScrollBar(bar, LOWORD(m.WParam), static_cast<std::int16_t>(HIWORD(m.WParam)));
  m.Result = 0;
}

// ---- TCustomDrawGrid, TDrawGrid ---------------------------------------------------------------------------------

void TCustomDrawGrid::DrawCell(int col, int row, TRect rect, TGridDrawState state) {
  if (OnDrawCell) DrawInClientFrame(Canvas(), rect, [&](const TRect& r) { OnDrawCell(this, col, row, r, state); });
}

// Without a handler each cell may be selected. A handler that clears canSelect makes MoveCurrent
// leave the current cell where it is.
bool TCustomDrawGrid::SelectCell(int col, int row) {
  bool canSelect = true;
  if (OnSelectCell) OnSelectCell(this, col, row, canSelect);
  return canSelect;
}

AnsiString TCustomDrawGrid::GetEditMask(int col, int row) {
  AnsiString value;
  if (OnGetEditMask) OnGetEditMask(this, col, row, value);
  return value;
}

AnsiString TCustomDrawGrid::GetEditText(int col, int row) {
  AnsiString value;
  if (OnGetEditText) OnGetEditText(this, col, row, value);
  return value;
}

void TCustomDrawGrid::SetEditText(int col, int row, const AnsiString& value) {
  if (OnSetEditText) OnSetEditText(this, col, row, value);
}

// Called from MoveColumn, so the handler already sees widths and current cell in the new order.
void TCustomDrawGrid::ColumnMoved(int fromIndex, int toIndex) {
  if (OnColumnMoved) OnColumnMoved(this, fromIndex, toIndex);
}

void TCustomDrawGrid::RowMoved(int fromIndex, int toIndex) {
  if (OnRowMoved) OnRowMoved(this, fromIndex, toIndex);
}

void TCustomDrawGrid::TopLeftChanged() {
  // The base class places the editor first, so a handler finds it on its cell.
  TCustomGrid::TopLeftChanged();
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TDrawGrid::Publish(TPublisher<TDrawGrid>& p) {
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishPopupMenu(p);
  PublishKeyEvents(p);
  p.Enum("BorderStyle", &TCustomGrid::BorderStyle, &TCustomGrid::SetBorderStyle).Default(bsSingle);
  p.Integer("ColCount", &TCustomGrid::ColCount, &TCustomGrid::SetColCount).Default(5);
  // SetDefaultColWidth discards the individual widths, so it has to be applied before a ColWidths
  // list.
  p.Integer("DefaultColWidth", &TCustomGrid::DefaultColWidth, &TCustomGrid::SetDefaultColWidth).Default(64);
  p.Integer("DefaultRowHeight", &TCustomGrid::DefaultRowHeight, &TCustomGrid::SetDefaultRowHeight).Default(24);
  p.Bool("DefaultDrawing", &TCustomGrid::DefaultDrawing, &TCustomGrid::SetDefaultDrawing).Default(true);
  p.Integer("FixedColor", &TCustomGrid::FixedColor, &TCustomGrid::SetFixedColor).Default(clBtnFace);
  // SetFixedCols rejects a value that is not below the current count. A form with 6 fixed columns
  // of 10 needs ColCount set first, as the default count is 5; the same holds for rows.
  p.Integer("FixedCols", &TCustomGrid::FixedCols, &TCustomGrid::SetFixedCols).Default(1);
  p.Integer("RowCount", &TCustomGrid::RowCount, &TCustomGrid::SetRowCount).Default(5);
  p.Integer("FixedRows", &TCustomGrid::FixedRows, &TCustomGrid::SetFixedRows).Default(1);
  p.Integer("GridLineWidth", &TCustomGrid::GridLineWidth, &TCustomGrid::SetGridLineWidth).Default(1);
  p.Set("Options", &TCustomGrid::Options, &TCustomGrid::SetOptions)
      .Default(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect});
  p.Enum("ScrollBars", &TCustomGrid::ScrollBars, &TCustomGrid::SetScrollBars).Default(ssBoth);
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
  p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  p.Event("OnColumnMoved", &TCustomDrawGrid::OnColumnMoved, &TCustomDrawGrid::OnColumnMoved);
  p.Event("OnDrawCell", &TCustomDrawGrid::OnDrawCell, &TCustomDrawGrid::OnDrawCell);
  p.Event("OnGetEditMask", &TCustomDrawGrid::OnGetEditMask, &TCustomDrawGrid::OnGetEditMask);
  p.Event("OnGetEditText", &TCustomDrawGrid::OnGetEditText, &TCustomDrawGrid::OnGetEditText);
  p.Event("OnMouseWheelDown", &TCustomGrid::OnMouseWheelDown, &TCustomGrid::OnMouseWheelDown);
  p.Event("OnMouseWheelUp", &TCustomGrid::OnMouseWheelUp, &TCustomGrid::OnMouseWheelUp);
  p.Event("OnRowMoved", &TCustomDrawGrid::OnRowMoved, &TCustomDrawGrid::OnRowMoved);
  p.Event("OnSelectCell", &TCustomDrawGrid::OnSelectCell, &TCustomDrawGrid::OnSelectCell);
  p.Event("OnSetEditText", &TCustomDrawGrid::OnSetEditText, &TCustomDrawGrid::OnSetEditText);
  p.Event("OnTopLeftChanged", &TCustomDrawGrid::OnTopLeftChanged, &TCustomDrawGrid::OnTopLeftChanged);
}

}  // namespace qz
