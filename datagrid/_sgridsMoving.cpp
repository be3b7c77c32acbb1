// Moving rows and columns with the mouse: a drag image follows the pointer, arrows mark the drop position,
// the grid scrolls by one line per mouse movement past its edge.
#include "datagrid/_sgrids.h"

#include "platform/controls/Forms.h"

namespace qz {

namespace {

constexpr int RowDragImageWidth = 250;
// A pointer at -11 still aims at the line beside it; at -12 the move has no target.
constexpr int BandReach = 11;  // how far left of (above) the grid the pointer may stray

}  // namespace

bool T_CustomGrid::StartColumnDrag(int& origin, int&, TPoint) {
  BeginMove(origin, 2);
  return false;
}

bool T_CustomGrid::StartRowDrag(int& origin, int&, TPoint) {
  BeginMove(origin, 1);
  return false;
}

// A row move starts from a fixed column beside a scrollable row, a column move from a fixed row
// above a scrollable column. The corner where both are fixed starts neither.
bool T_CustomGrid::StartMoveAt(TGridCoord cell) {
  int origin = 0, destination = 0;
  POINT p{};
  GetCursorPos(&p);
  const TPoint mouse{p.x, p.y};
  if (options_.Contains(goRowMoving) && cell.X >= 0 && cell.X < fixedCols_ && cell.Y >= fixedRows_) {
    moveIndex_ = movePos_ = origin = destination = cell.Y;
    SetRow(cell.Y);
    StartRowDrag(origin, destination, mouse);
    return true;
  }
  if (options_.Contains(goColMoving) && cell.Y >= 0 && cell.Y < fixedRows_ && cell.X >= fixedCols_) {
    moveIndex_ = movePos_ = origin = destination = cell.X;
    StartColumnDrag(origin, destination, mouse);
    return true;
  }
  return false;
}

// Kind is 1 for a row and 2 for a column. The image must be built before SetDragImage picks image
// 0. Clearing dropKind_ makes the first movement count as a new target, even over the line being
// dragged.
void T_CustomGrid::BeginMove(int index, int kind) {
  POINT screen{};
  GetCursorPos(&screen);
  const TPoint client = ScreenToClient(TPoint{screen.x, screen.y});
  if (Application) Application->CancelHint();
  BuildDragImage(index, kind);
  const TRect cell = kind == 1 ? CellRect(0, index) : CellRect(index, 0);
  const TPoint hot = kind == 1 ? TPoint{client.x - cell.left, defaultRowHeight_ / 2}
                               : TPoint{client.x - cell.left, client.y - cell.top};
  moveIndex_ = movePos_ = index;
  dropKind_ = 0;
  if (dragImages_ && dragImages_->SetDragImage(0, hot.x, hot.y)) dragImages_->BeginDrag(screen.x, screen.y);
  moveState_ = moveKind_ = static_cast<Byte>(kind);
}

void T_CustomGrid::BuildDragImage(int index, int kind) {
  if (index < 0 || index >= (kind == 1 ? rowCount_ : colCount_)) return;
  Update();
  TBitmap bitmap;
  // A hidden column has width 0, so at least one pixel is kept for the bitmap.
  bitmap.SetWidth(kind == 1 ? RowDragImageWidth : std::max(GetColWidths(index), 1));
  bitmap.SetHeight(kind == 1 ? defaultRowHeight_ : std::max(GetRowHeights(0), 1));
  const TRect rect{0, 0, bitmap.Width(), bitmap.Height()};
  if (kind == 1) DrawRowDragImage(bitmap.Canvas(), index, 0, rect);
  else DrawColDragImage(bitmap.Canvas(), index, 0, rect, 0);
  // The list takes its size from the first bitmap. EndMove discards it, so the next drag gets a
  // list that fits its own image.
  if (!dragImages_) {
    dragImages_.reset(new TDragImageList(nullptr));
    dragImages_->SetWidth(bitmap.Width());
    dragImages_->SetHeight(bitmap.Height());
  }
  dragImages_->Add(&bitmap, nullptr);
}

void T_CustomGrid::TrackMove(int x, int y) {
  const TPoint screen = ClientToScreen(TPoint{x, y});
  if (moveState_ == 1 && Application) Application->CancelHint();
  if (dragImages_) dragImages_->DragMove(screen.x, screen.y);
  TrackMoveAlong(moveState_ == 1, x, y);
}

// Rows (columns across): the pointer left of (above) the grid still aims at the row (column) beside it;
// past the edge of the grid the move scrolls by one line per movement.
void T_CustomGrid::TrackMoveAlong(bool rows, int x, int y) {
  const TGridGeometry g = CalcGeometry();
  const TGridAxis& a = rows ? g.Rows : g.Cols;
  const TGridAxis& o = rows ? g.Cols : g.Rows;
  const int along = rows ? y : x;
  const int across = rows ? x : y;
  const int edge = rows ? a.VisibleEnd : a.VisibleEnd - GetSystemMetrics(SM_CYHSCROLL);
  const TGridCoord hit = CellAtPoint(x, y);
  int index = rows ? hit.Y : hit.X;
  int other = rows ? hit.X : hit.Y;
  // Beside the fixed band the target snaps to a scrollable line: past the edge to the last full
  // one, over the fixed part to the first.
  if (across >= -BandReach && across < o.FixedEnd) {
    if (along > edge) index = a.LastFullCell, other = 0;
    else if (along > 0 && along < a.FixedEnd) index = a.FixedCount, other = 0;
  }
  const bool besideOk = other == 0 || (rows && other == 1);
  if ((index < a.FixedCount && a.FirstCell == a.FixedCount) || !besideOk || across < -BandReach) return DropNowhere();
  const Byte kind = rows ? 1 : 2;
  auto first = [&] { return rows ? topLeft_.Row : topLeft_.Col; };
  // Past the last full line this holds even when the target is unchanged, so each movement scrolls
  // again. With 20 equal rows and row 9 last in full view, the next movement scrolls and targets
  // row 10, until row 19 is reached.
  if (index != movePos_ || dropKind_ != kind || (along >= a.LastFullEnd && movePos_ != a.CellCount - 1)) {
    HideDropArrows();
    if (along < a.FixedEnd && movePos_ > a.FixedCount) {
      ScrollOneLine(rows, false);
      index = first();
    } else if (movePos_ == a.LastFullCell && along >= a.LastFullEnd) {
      if (movePos_ < a.CellCount - 1) ScrollOneLine(rows, true);
      // g was taken before the scroll, so the last full line has to be computed afresh.
      const TGridGeometry now = CalcGeometry();
      index = (rows ? now.Rows : now.Cols).LastFullCell;
    }
  } else if (along >= edge && a.FirstCell > a.FixedCount && a.Extent(index) > a.AvailableExtent - a.FixedEnd) {
    HideDropArrows();
    ScrollOneLine(rows, true);
    index = first();
  } else {
    return;
  }
  dropKind_ = kind;
  // A drop never goes into the fixed rows or columns.
  if (index < a.FixedCount) return DropNowhere();
  movePos_ = index;
  ShowDropArrows(true);
}

// The arrows are hidden first because hiding still uses the old movePos_ and dropKind_. An index
// of -1 makes EndMove skip the move.
void T_CustomGrid::DropNowhere() {
  HideDropArrows();
  movePos_ = -1;
  dropKind_ = 0;
}

void T_CustomGrid::ScrollOneLine(bool rows, bool forward) {
  // The line codes serve both directions, as SB_LINELEFT and SB_LINERIGHT have the same values as
  // SB_LINEUP and SB_LINEDOWN.
  Perform(rows ? WM_VSCROLL : WM_HSCROLL, forward ? SB_LINEDOWN : SB_LINEUP, 0);
  // Repaints at once, so the arrows are drawn over the scrolled grid.
  Update();
}

void T_CustomGrid::EndMove(bool commit) {
  moveState_ = 0;
  if (dragImages_) dragImages_->EndDrag();
  dragImages_.reset();
  // Runs after the image list is gone, so the arrows get a null list, and before movePos_ is
  // cleared, which they still need.
  HideDropArrows();
  const bool dropped = movePos_ != -1 && movePos_ != moveIndex_;
  if (commit) {
    try {
      if (moveKind_ == 1 && dropKind_ == 1 && dropped) MoveRow(moveIndex_, movePos_);
      else if (moveKind_ == 2 && dropKind_ == 2 && dropped) MoveColumn(moveIndex_, movePos_);
    } catch (const Exception&) {
    }
  } else if (moveIndex_ >= 0) {
    InvalidateCell(false, moveIndex_, 0);
  }
  moveIndex_ = movePos_ = -1;
}

void T_CustomGrid::ShowDropArrows(bool dragImageActive) {
  CreateMoveArrows(moveArrows_.Arrows, this);
  moveArrows_.DragImages = dragImages_.get();
  moveArrows_.HideDragImage = dragImageActive;
  moveArrows_.Kind = dropKind_;
  moveArrows_.FromIndex = moveIndex_;
  moveArrows_.ToIndex = movePos_;
  moveArrows_.AfterLast = false;
  moveArrows_.TargetRect = dropKind_ == 1 ? CellRect(0, movePos_) : CellRect(movePos_, 0);
  moveArrows_.Grid = this;
  ShowMoveArrows(moveArrows_);
}

void T_CustomGrid::HideDropArrows() {
  // Hiding goes through the same call as showing, so it must come before the target changes or the
  // grid scrolls.
  if (moveArrows_.Shown) ShowDropArrows(false);
}

}  // namespace qz
