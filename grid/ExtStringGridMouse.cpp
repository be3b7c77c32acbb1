// The grid under a moving mouse: hover zones and their cursors, the sizing of fixed columns, anchors, the
// sizing hints and the permission to size.
#include "grid/ExtStringGrid.h"
#include "grid/ExtUtil.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

namespace {

constexpr int kResizerSize = 4, kFixedBorderReach = 2, kSizingProbe = 6, kSizingHintWidth = 200;

}  // namespace

bool TExtStringGrid::IsCellSelected(int col, int row) {
  if (col < FixedCols() || row < FixedRows()) return false;
  if (mouseActions_->DisjunctRowSelect()) return RowSelect(RealRowIndex(row));
  if (mouseActions_->DisjunctColSelect()) return ColSelect(col);
  const TGridRect s = Selection();
  return col >= s.Left && col <= s.Right && row >= s.Top && row <= s.Bottom;
}

void TExtStringGrid::InvalidateSelection(const TGridRect& r) {
  if (!HandleAllocated()) return;
  const TRect first = CellRect(r.Left, r.Top), last = CellRect(r.Right, r.Bottom);
  RECT area{std::min(first.left, last.left), std::min(first.top, last.top), std::max(first.right, last.right),
            std::max(first.bottom, last.bottom)};
  InvalidateRect(Handle(), &area, FALSE);
}

void TExtStringGrid::MouseMove(TShiftState shift, int x, int y) {
  const TGridCoord cell = MouseCoord(x, y);
  const TGridRect selection = Selection();
  if (shift.Contains(ssLeft) && mouseActions_->RangeSelectAndEdit) SetOptions(Options() - TGridOptions{goEditing});
  // A fixed column's right border within reach offers its sizing.
  sizingFixedCol_ = -1;
  if (cell.X >= 0 && cell.Y >= 0 && !ComponentState().Contains(csDesigning)) {
    int border = 0;
    for (int col = 0; col < FixedCols(); ++col) {
      border += ColWidths(col) + 1;
      if (std::abs(x - border) <= kFixedBorderReach) sizingFixedCol_ = col;
    }
  }
  hoverZone_ = cell.X >= 0 && cell.Y >= 0 ? HoverZoneAt(x, y, cell) : 0;
  if (dragPending_ && shift.Contains(ssLeft) && cell.X >= 0 && cell.Y >= 0 && hoverZone_ != 5 &&
      GridState() != gsColSizing && dragDropSettings_->OleDropSource)
    return StartOleDrag(x, y);
  HoverAnchor(x, y, cell);
  if (SelectionRectangle && GridState() == gsSelecting && !(Selection() == selection)) {
    InvalidateSelection(selection);
    InvalidateSelection(Selection());
  }
  if (HintShowSizing || ComponentState().Contains(csDesigning)) ShowSizingHint(x, y);
  TBaseGrid::MouseMove(shift, x, y);
}

int TExtStringGrid::HoverZoneAt(int x, int y, const TGridCoord& cell) {
  if (SelectionResizer && SelectionRectangle) {
    const TGridRect s = Selection();
    const TRect r = CellRect(s.Right, s.Bottom);
    if (x >= r.right - kResizerSize && x < r.right && y >= r.bottom - kResizerSize && y < r.bottom) return 5;
  }
  const bool fixedRow = cell.Y < FixedRows(), fixedCol = cell.X < FixedCols();
  if (fixedRow && fixedCol) return mouseActions_->AllSelect ? 3 : 0;
  if (NearSizingBorder(x, y, cell)) return 0;
  if (fixedRow && mouseActions_->ColSelect) return 1;
  if (fixedCol && mouseActions_->RowSelect && !(cell.X == 0 && HasNodes() && x < CellRect(0, cell.Y).left + 16)) return 2;
  return 0;
}

// Within reach of a border where a press would size a column or row instead.
bool TExtStringGrid::NearSizingBorder(int x, int y, const TGridCoord& cell) {
  const TRect r = CellRect(cell.X, cell.Y);
  if (cell.Y < FixedRows() && Options().Contains(goColSizing) && (x - r.left < 4 || r.right - x < 4)) return true;
  return cell.X < FixedCols() && Options().Contains(goRowSizing) && (y - r.top <= 3 || r.bottom - y <= 3);
}

// Over a link the hand cursor; entering and leaving anchors are reported.
void TExtStringGrid::HoverAnchor(int x, int y, const TGridCoord& cell) {
  AnsiString anchor;
  if (cell.X >= 0 && cell.Y >= 0 && cell.X < ColCount() && cell.Y < RowCount()) {
    const AnsiString text = Cells(RealColIndex(cell.X), cell.Y);
    TMarkupParams p;
    if (IsHTMLText(text)) {
      if (HTMLCellHitTest(cell.X, cell.Y, x, y, p)) anchor = p.AnchorUnderPoint;
    } else if (URLShow && IsURL(text)) {
      anchor = text;
    }
  }
  if (!anchor.empty()) {
    if (Cursor() != crHandPoint) SetCursor(crHandPoint);
    linkCursor_ = true;
  } else if (linkCursor_ && hoverZone_ == 0) {
    SetCursor(crDefault);
    linkCursor_ = false;
  }
  const bool sameCell = cell.X == anchorCell_.X && cell.Y == anchorCell_.Y;
  if (!hoveredAnchor_.empty() && (anchor.empty() || !sameCell)) {
    if (OnAnchorExit) OnAnchorExit(this, anchorCell_.Y, anchorCell_.X, AnsiString());
    hoveredAnchor_.clear();
  }
  if (!anchor.empty() && (anchor != hoveredAnchor_ || !sameCell)) {
    if (OnAnchorEnter) OnAnchorEnter(this, cell.Y, cell.X, anchor);
    hoveredAnchor_ = anchor;
    anchorCell_ = cell;
  }
}

// While a column or row is sized, a hint at its cell tells the width or height it would get.
void TExtStringGrid::ShowSizingHint(int x, int y) {
  const bool columns = GridState() == gsColSizing, rows = GridState() == gsRowSizing;
  if (!columns && !rows) {
    if (sizingHintShown_) hintWindow_->ReleaseHandle();
    sizingHintShown_ = false;
    return;
  }
  const TRect cell = CellRect(columns ? sizingIndex_ : 0, rows ? sizingIndex_ : 0);
  // the press offset is the pointer's distance from the line: x - offset is where the line goes
  const int size = columns ? x + sizingOfs_ - cell.left : y + sizingOfs_ - cell.top;
  const AnsiString hint = AnsiString(columns ? "cw=<b>" : "rh=<b>") + IntToStr(size) + "</b>";
  const TRect extent = hintWindow_->CalcHintRect(kSizingHintWidth, hint, nullptr);
  const TPoint at = ClientToScreen(Point(cell.left, cell.top));
  const TRect r{at.x, at.y, at.x + extent.right, at.y + extent.bottom};
  hintWindow_->SetColor(HintColor);
  hintWindow_->ActivateHint(r, hint);
  sizingHintShown_ = true;
}

// A press that would size a column or row asks the grid's owner first.
void TExtStringGrid::CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos, int& sizingOfs,
                                     TGridDrawInfo& fixedInfo) {
  TBaseGrid::CalcSizingState(x, y, state, index, sizingPos, sizingOfs, fixedInfo);
  bool allow = true;
  if (state == gsColSizing && OnColumnSize) {
    const TGridCoord probe = MouseCoord(x - kSizingProbe, y);
    if (probe.X >= 0 && probe.Y >= 0 && probe.Y < FixedRows()) OnColumnSize(this, probe.X, allow);
  } else if (state == gsRowSizing && OnRowSize) {
    const TGridCoord probe = MouseCoord(x, y - kSizingProbe);
    if (probe.X >= 0 && probe.Y >= 0 && probe.X < FixedCols()) OnRowSize(this, probe.Y, allow);
  }
  if (!allow) state = gsNormal;
  sizingIndex_ = index;
  sizingOfs_ = sizingOfs;
}

}  // namespace qz
