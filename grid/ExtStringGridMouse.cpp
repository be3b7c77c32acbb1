// The grid under a moving mouse: hover zones and their cursors, the sizing of fixed columns, anchors, the
// sizing hints and the permission to size.
#include "grid/ExtStringGrid.h"
#include "grid/ExtUtil.h"
#include "grid/GridControlEdits.h"
#include "grid/GridDragDrop.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cstdint>
#include <utility>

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

// The base grid's press; a selection it changed is reported.
void TExtStringGrid::BaseMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  const TGridRect before = Selection();
  TBaseGrid::MouseDown(button, shift, x, y);
  SelectionChangedSince(before);
}

void TExtStringGrid::SelectionChangedSince(const TGridRect& before) {
  const TGridRect s = Selection();
  if (!(s == before)) SelectionChanged(s.Left, s.Top, s.Right, s.Bottom);
}

void TExtStringGrid::SelectionChanged(int left, int top, int right, int bottom) {
  if (OnSelectionChanged) OnSelectionChanged(this, left, top, right, bottom);
}

// A plain press starts a new disjunct row or column selection; a Ctrl-press adds to it or, on a flagged row or
// column, takes that one out.
void TExtStringGrid::DisjunctPress(const TGridCoord& cell, TShiftState shift) {
  const bool rows = mouseActions_->DisjunctRowSelect() && cell.Y >= FixedRows();
  const bool cols = mouseActions_->DisjunctColSelect() && cell.X >= FixedCols();
  disjunctPress_ = rows || cols;
  if (!disjunctPress_) return;
  const bool ctrl = shift.Contains(ssCtrl);
  mouseSelecting_ = !ctrl;
  disjunctCell_ = cell;
  disjunctUnflag_ = ctrl && ((rows && RowSelect(RealRowIndex(cell.Y))) || (cols && ColSelect(cell.X)));
  if (ctrl) return;
  if (rows) ClearRowSelect();
  if (cols) ClearColSelect();
}

void TExtStringGrid::DisjunctRelease(TShiftState shift, int x, int y) {
  const TGridCoord cell = MouseCoord(x, y);
  if (mouseActions_->DisjunctCellSelect() && cell.X >= FixedCols() && cell.Y >= FixedRows() &&
      !IsFixedCellAt(cell.X, cell.Y))
    DisjunctCellRelease(shift, cell);
  mouseSelecting_ = false;
  if (!disjunctPress_) return;
  disjunctPress_ = false;
  const bool rows = mouseActions_->DisjunctRowSelect(), cols = mouseActions_->DisjunctColSelect();
  if (disjunctUnflag_) {
    if (rows) SetRowSelect(RealRowIndex(disjunctCell_.Y), false);
    if (cols) SetColSelect(disjunctCell_.X, false);
    return;
  }
  const TGridRect s = Selection();
  if (rows)
    for (int row = std::max(s.Top, FixedRows()); row <= s.Bottom; ++row) SetRowSelect(RealRowIndex(row), true);
  if (cols)
    for (int col = std::max(s.Left, FixedCols()); col <= s.Right; ++col) SetColSelect(col, true);
}

// Ctrl adds or removes the cell; otherwise the cell and the rest of the selected range become the list.
void TExtStringGrid::DisjunctCellRelease(TShiftState shift, const TGridCoord& cell) {
  const TPoint base = BaseCell(cell.X, cell.Y);
  const int packed = base.x | (base.y << 16);
  if (shift.Contains(ssCtrl)) {
    const int at = selectedCells_.IndexOf(packed);
    if (at >= 0) selectedCells_.Delete(at);
    else selectedCells_.Add(packed);
  } else {
    for (int i = 0; i < selectedCells_.Count(); ++i)
      RepaintCell(selectedCells_.Items(i) & 0xFFFF, selectedCells_.Items(i) >> 16);
    selectedCells_.Clear();
    selectedCells_.Add(packed);
    const TGridRect s = Selection();
    for (int row = s.Top; row <= s.Bottom; ++row)
      for (int col = s.Left; col <= s.Right; ++col)
        if ((col | (row << 16)) != packed) selectedCells_.Add(col | (row << 16));
  }
  RepaintCell(base.x, base.y);
}

// The selection rectangle moved away from before: both areas repaint.
void TExtStringGrid::RepaintSelectionFrame(const TGridRect& before) {
  if (!SelectionRectangle || Selection() == before) return;
  InvalidateSelection(before);
  InvalidateSelection(Selection());
}

void TExtStringGrid::PressSelectionResizer(TShiftState shift, int x, int y) {
  const TGridRect s = Selection();
  resizeOrigin_ = s;
  CopySelectionToClipboard();
  selectionResizing_ = true;
  if (!Options().Contains(goEditing)) TBaseGrid::MouseDown(mbLeft, shift, x, y);
  // The selection comes back with its top-left cell current, so that its bottom-right corner, where the
  // resizer sits, follows the pointer.
  SetSelection(TGridRect{s.Right, s.Bottom, s.Left, s.Top});
  TBaseGrid::MouseMove(shift, x, y);
  DragSelectionResizer(x, y);
}

// Without the base grid's selecting state (an editing grid) the far corner is moved here.
void TExtStringGrid::DragSelectionResizer(int x, int y) {
  if (!selectionResizing_ || GridState() == gsSelecting) return;
  const TGridCoord cell = MouseCoord(x, y);
  if (cell.X < FixedCols() || cell.Y < FixedRows()) return;
  const TGridRect before = Selection();
  MoveAnchor(cell);
  RepaintSelectionFrame(before);
}

void TExtStringGrid::EndSelectionResize() {
  if (!std::exchange(selectionResizing_, false)) return;
  if (OnSelectionResize) OnSelectionResize(this, resizeOrigin_, Selection());
  PasteSelectionFromClipboard();
}

void TExtStringGrid::MouseMove(TShiftState shift, int x, int y) {
  const TGridCoord cell = MouseCoord(x, y);
  const TGridRect selection = Selection();
  if (shift.Contains(ssLeft) && mouseActions_->RangeSelectAndEdit) SetOptions(Options() - TGridOptions{goEditing});
  if (shift.Contains(ssLeft) && headerDrag_ != 0) DragHeaderRange(cell);
  if (fixedColSizing_ >= 0) {
    DrawFixedSizingLine();
    fixedSizingLine_ = x;
    DrawFixedSizingLine();
  }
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
  if (shift.Contains(ssLeft)) DragSelectionResizer(x, y);
  if (GridState() == gsSelecting) RepaintSelectionFrame(selection);
  if (HintShowSizing || ComponentState().Contains(csDesigning)) ShowSizingHint(x, y);
  const bool designing = ComponentState().Contains(csDesigning);
  if (!designing && (GridState() == gsColSizing || GridState() == gsRowSizing)) sized_ = true;
  const bool moving = GridState() == gsColMoving || GridState() == gsRowMoving;
  if (moving && !designing && !AllowMove()) {
    Perform(WM_CANCELMODE, 0, 0);
    return EndMove();
  }
  if (moving && EnhRowColMove && sizingFixedCol_ < 0 && (x != pressPoint_.x || y != pressPoint_.y))
    ShowMove(x, y, cell);
  TBaseGrid::MouseMove(shift, x, y);
  if (moving && EnhRowColMove) Repaint();
  SelectionChangedSince(selection);
}

// A left press on a header with a selecting hover zone selects its column, row or all cells; a press in a
// header row or fixed column names what a move would carry.
void TExtStringGrid::PressHeader(const TGridCoord& cell, int x, int y) {
  headerDrag_ = 0;
  if (Options().Contains(goRangeSelect)) {
    const int last = ColCount() - 1, bottom = RowCount() - 1;
    if (hoverZone_ == 3 && mouseActions_->AllSelect) SetSelection(TGridRect{FixedCols(), FixedRows(), last, bottom});
    if (hoverZone_ == 2 && mouseActions_->RowSelect) {
      SetSelection(TGridRect{FixedCols(), cell.Y, last, cell.Y});
      headerDrag_ = 2;
    }
    if (hoverZone_ == 1 && mouseActions_->ColSelect) {
      SetSelection(TGridRect{cell.X, FixedRows(), cell.X, bottom});
      headerDrag_ = 1;
    }
  }
  headerPress_ = cell;
  const bool fixedRow = cell.Y < FixedRows(), fixedCol = cell.X < FixedCols();
  moveSource_ = fixedRow && !fixedCol ? cell.X : fixedCol && !fixedRow ? cell.Y : -1;
  const TRect r = CellRect(cell.X, cell.Y);
  pressPoint_ = Point(x, y);
  pressOffset_ = Point(x - r.left, y - r.top);
}

// Dragging from a pressed header spans the selection from the pressed column or row to the one under the pointer.
void TExtStringGrid::DragHeaderRange(const TGridCoord& cell) {
  if (cell.X < 0 || cell.Y < 0) return;
  if (headerDrag_ == 2) {
    const int row = std::max(cell.Y, FixedRows());
    SetSelection(TGridRect{FixedCols(), std::min(row, headerPress_.Y), ColCount() - 1, std::max(row, headerPress_.Y)});
  } else {
    const int col = std::max(cell.X, FixedCols());
    SetSelection(TGridRect{std::min(col, headerPress_.X), FixedRows(), std::max(col, headerPress_.X), RowCount() - 1});
  }
}

// The owner may refuse a column or row move while it runs.
bool TExtStringGrid::AllowMove() {
  bool allow = true;
  if (GridState() == gsColMoving && OnColumnMove) OnColumnMove(this, moveSource_, allow);
  if (GridState() == gsRowMoving && OnRowMove) OnRowMove(this, moveSource_, allow);
  return allow;
}

// The moved header floats under the pointer; arrows mark where it would land.
void TExtStringGrid::ShowMove(int x, int y, const TGridCoord& cell) {
  const bool columns = GridState() == gsColMoving;
  if (!dragButton_) dragButton_ = new TPopupButton(this);
  const int width = columns ? ColWidths(moveSource_) : ColWidths(0);
  const int height = columns ? RowHeights(0) : RowHeights(moveSource_);
  dragButton_->SetCaption(columns ? Cells(RealColIndex(moveSource_), 0) : Cells(RealColIndex(0), moveSource_));
  const TPoint at = ClientToScreen(Point(x - pressOffset_.x, y - pressOffset_.y));
  dragButton_->SetBounds(at.x, at.y, width, height);
  dragButton_->Show();
  PlaceMoveArrows(cell);
  Screen->SetCursor(crDrag);
}

void TExtStringGrid::PlaceMoveArrows(const TGridCoord& cell) {
  if (moveArrows_.empty())
    for (int k : {0, 1, 2, 3}) moveArrows_.push_back(new TGridArrowWindow(this, k));
  for (TWinControl* arrow : moveArrows_) arrow->Hide();
  const bool columns = GridState() == gsColMoving;
  const int index = columns ? cell.X : cell.Y;
  const int first = columns ? LeftCol() : TopRow(), visible = columns ? VisibleColCount() : VisibleRowCount();
  if (index < (columns ? FixedCols() : FixedRows()) || index < first || index > first + visible) return;
  const auto place = [this](TWinControl* arrow, int x, int y) {
    const TPoint at = ClientToScreen(Point(x, y));
    arrow->SetBounds(at.x, at.y, arrow->Width(), arrow->Height());
    arrow->Show();
  };
  const TRect r = CellRect(columns ? index : 0, columns ? 0 : index);
  const int half = moveArrows_[0]->Width() / 2;
  if (columns) {
    const int edge = index < moveSource_ ? r.left : r.right;
    place(moveArrows_[1], edge - half, r.top - moveArrows_[1]->Height());
    place(moveArrows_[0], edge - half, r.bottom);
  } else {
    const int edge = index < moveSource_ ? r.top : r.bottom;
    place(moveArrows_[2], r.left - moveArrows_[2]->Width(), edge - half);
    place(moveArrows_[3], r.right, edge - half);
  }
}

// A refused or finished move hides its button and arrows and gives back the cursor.
void TExtStringGrid::EndMove() {
  headerDrag_ = 0;
  for (TWinControl* arrow : moveArrows_) arrow->Hide();
  if (dragButton_) dragButton_->Hide();
  if (Screen->Cursor() == crDrag) Screen->SetCursor(crDefault);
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
  if (cell.Y < FixedRows() && NearColumnBorder(x, cell)) return true;
  const TRect r = CellRect(cell.X, cell.Y);
  return cell.X < FixedCols() && Options().Contains(goRowSizing) && (y - r.top <= 3 || r.bottom - y <= 3);
}

// Less than 4 pixels from the cell's left or right border while columns size.
bool TExtStringGrid::NearColumnBorder(int x, const TGridCoord& cell) {
  const TRect r = CellRect(cell.X, cell.Y);
  return Options().Contains(goColSizing) && (x - r.left < 4 || r.right - x < 4);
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
    if (!linkCursor_) savedCursor_ = Cursor();
    if (Cursor() != crHandPoint) SetOwnCursor(crHandPoint);
    linkCursor_ = true;
  } else if (linkCursor_ && hoverZone_ == 0) {
    SetOwnCursor(savedCursor_);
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

void TExtStringGrid::SetOwnCursor(TCursor cursor) {
  ownCursorChange_ = true;
  SetCursor(cursor);
  ownCursorChange_ = false;
}

// While a column or row is sized, a hint at its cell tells the width or height it would get; a fixed
// column's hint tells the pointer's x.
void TExtStringGrid::ShowSizingHint(int x, int y) {
  const bool fixedCol = fixedColSizing_ >= 0;
  const bool columns = fixedCol || GridState() == gsColSizing, rows = !fixedCol && GridState() == gsRowSizing;
  if (!columns && !rows) return CloseSizingHint();
  const TRect cell = CellRect(fixedCol ? fixedColSizing_ : columns ? sizingIndex_ : 0, rows ? sizingIndex_ : 0);
  // the press offset is the pointer's distance from the line: x - offset is where the line goes
  const int size = fixedCol ? x : columns ? x + sizingOfs_ - cell.left : y + sizingOfs_ - cell.top;
  const AnsiString hint = AnsiString(columns ? "cw=<b>" : "rh=<b>") + IntToStr(size) + "</b>";
  const TRect extent = hintWindow_->CalcHintRect(kSizingHintWidth, hint, nullptr);
  const TPoint at = ClientToScreen(Point(cell.left, cell.top));
  const TRect r{at.x, at.y, at.x + extent.right, at.y + extent.bottom};
  hintWindow_->SetColor(HintColor);
  hintWindow_->ActivateHint(r, hint);
  sizingHintShown_ = true;
}

void TExtStringGrid::CloseSizingHint() {
  if (sizingHintShown_) hintWindow_->ReleaseHandle();
  sizingHintShown_ = false;
}

// A column sizing released beyond the grid's width, or a row sizing beyond its height, changes nothing.
bool TExtStringGrid::CancelSizingOutside(int x, int y) {
  const bool outside = (GridState() == gsColSizing && x > Width()) || (GridState() == gsRowSizing && y > Height());
  if (!outside) return false;
  Perform(WM_CANCELMODE, 0, 0);
  userSizing_ = false;
  return true;
}

// A press that would size a column or row asks the grid's owner first.
void TExtStringGrid::CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos, int& sizingOfs,
                                     TGridDrawInfo& fixedInfo) {
  TBaseGrid::CalcSizingState(x, y, state, index, sizingPos, sizingOfs, fixedInfo);
  bool allow = true;
  if (state == gsColSizing && OnColumnSize) {
    const TGridCoord probe = MouseCoord(UseRightToLeftAlignment() ? x + kSizingProbe : x - kSizingProbe, y);
    if (probe.X >= 0 && probe.Y >= 0 && probe.Y < FixedRows()) OnColumnSize(this, probe.X, allow);
  } else if (state == gsRowSizing && OnRowSize) {
    const TGridCoord probe = MouseCoord(x, y - kSizingProbe);
    if (probe.X >= 0 && probe.Y >= 0 && probe.X < FixedCols()) OnRowSize(this, probe.Y, allow);
  }
  if (!allow) state = gsNormal;
  sizingIndex_ = index;
  sizingOfs_ = sizingOfs;
  userSizing_ = state == gsColSizing || state == gsRowSizing;
  if (userSizing_) sizeBeforeSizing_ = state == gsColSizing ? ColWidths(index) : RowHeights(index);
}

}  // namespace qz

namespace qz {

// ---- cell controls -------------------------------------------------------------------------------------

void TExtStringGrid::SetCheckBoxStateAt(int displayCol, int row, bool state) {
  TCellGraphic* g = GetCellGraphic(RealColIndex(displayCol), row);
  if (!g) return;
  g->CellBoolean = state;
  RepaintCell(displayCol, row);
}

TStrings* TExtStringGrid::GetRadioItems(int col, int row) const {
  const TPoint base = BaseCell(col, row);
  TCellGraphic* g = GraphicOfType(base.x, base.y, ctRadio);
  return g ? dynamic_cast<TStrings*>(g->Reference) : nullptr;
}

bool TExtStringGrid::HasRadio(int col, int row) const {
  const TPoint base = BaseCell(col, row);
  return GetCellType(base.x, base.y) == ctRadio;
}

bool TExtStringGrid::IsButton(int col, int row) const {
  const TPoint base = BaseCell(col, row);
  const TCellType type = GetCellType(base.x, base.y);
  return type == ctButton || type == ctBitButton;
}

bool TExtStringGrid::GetButtonRect(int displayCol, int row, TRect& rect) {
  TCellGraphic* g = GetCellGraphic(RealColIndex(displayCol), row);
  if (!g || (g->CellType != ctButton && g->CellType != ctBitButton)) return false;
  const TRect cell = CellRect(displayCol, row);
  const auto offset = static_cast<unsigned>(static_cast<std::int64_t>(g->CellValue));
  const auto size = static_cast<unsigned>(g->CellIndex);
  rect.left = cell.left + static_cast<int>(offset & 0xFFFF);
  rect.top = cell.top + static_cast<int>(offset >> 16);
  rect.right = rect.left + static_cast<int>(size & 0xFFFF);
  rect.bottom = rect.top + static_cast<int>(size >> 16);
  if (g->CellVAlign == vaFull) {
    rect.top = cell.top;
    rect.bottom = cell.bottom;
  }
  if (g->CellHAlign == haFull) {
    rect.left = cell.left;
    rect.right = cell.right;
  }
  return true;
}

// Items lie side by side (text width + radio size each) or stacked (max(radio size, line height) each); the
// offset must lie strictly inside an item's span.
void TExtStringGrid::ClickRadioItem(int displayCol, int row, int yOffset, int xOffset) {
  const TPoint base = BaseCell(RealColIndex(displayCol), row);
  TCellGraphic* g = GraphicOfType(base.x, base.y, ctRadio);
  TStrings* items = GetRadioItems(base.x, base.y);
  if (!g || !items) return;
  SetMeasuringFont(displayCol, row);
  FocusCell(displayCol, row, true);
  const int size = controlLook_->ControlStyle() >= csWinXP ? 16 : controlLook_->RadioSize();
  const bool sideBySide = g->CellBoolean;
  const int offset = sideBySide ? xOffset : yOffset, itemHeight = std::max(size, Canvas()->TextHeight("gh"));
  for (int i = 0, end = 0; i < items->Count(); ++i) {
    const int start = end;
    end += sideBySide ? Canvas()->TextWidth(items->Strings(i)) + size : itemHeight;
    if (offset <= start || offset >= end) continue;
    if (g->CellIndex >= 0) g->CellIndex = i;
    SetCells(base.x, base.y, g->CellIndex < 0 ? items->Strings(i) : Cells(base.x, base.y));
    if (OnRadioClick) OnRadioClick(this, displayCol, row, i);
    return;
  }
}

// A radio item under the press of an editable radio cell is chosen; true when the cell is a radio cell.
bool TExtStringGrid::PressRadioCell(const TGridCoord& cell, int x, int y) {
  const int realCol = RealColIndex(cell.X);
  if (!HasRadio(realCol, cell.Y) || !CanEditCellAt(realCol, cell.Y)) return false;
  const TRect r = CellRect(cell.X, cell.Y);
  EndCellEdit();
  ClickRadioItem(cell.X, cell.Y, y - r.top, x - r.left);
  return true;
}

// A button cell becomes current and, pressed on its button, holds it down until the release.
bool TExtStringGrid::PressButtonCell(const TGridCoord& cell, int x, int y) {
  if (!IsButton(RealColIndex(cell.X), cell.Y)) return false;
  EndCellEdit();
  FocusCell(cell.X, cell.Y, true);
  TRect button{};
  if (GetButtonRect(cell.X, cell.Y, button) && PtInRect(button, Point(x, y))) {
    pressedButtonCell_ = Point(cell.X, cell.Y);
    RepaintCell(cell.X, cell.Y);
    SetMouseCapture(true);
  }
  if (OnClickCell) OnClickCell(this, cell.Y, cell.X);
  return true;
}

// A held button cell clicks at the release; a release on a button ends there.
bool TExtStringGrid::ReleaseCellControl(const TGridCoord& cell, int x, int y) {
  if (pressedButtonCell_.x >= 0) {
    const TPoint pressed = pressedButtonCell_;
    pressedButtonCell_ = Point(-1, -1);
    RepaintCell(pressed.x, pressed.y);
    if (OnButtonClick) OnButtonClick(this, pressed.x, pressed.y);
    SetMouseCapture(false);
    return true;
  }
  TRect button{};
  return cell.X >= 0 && cell.Y >= 0 && GetButtonRect(cell.X, cell.Y, button) && PtInRect(button, Point(x, y));
}

void TExtStringGrid::RaiseMouseUpEvents(const TGridCoord& cell) {
  const int realCol = RealColIndex(cell.X);
  bool state = false;
  int index = -1;
  if (OnCheckBoxMouseUp && HasCheckBox(realCol, cell.Y) && GetCheckBoxState(realCol, cell.Y, state))
    OnCheckBoxMouseUp(this, cell.X, cell.Y, state);
  if (OnRadioMouseUp && GetRadioIndex(realCol, cell.Y, index)) OnRadioMouseUp(this, cell.X, cell.Y, index);
}

// ---- double and right clicks, fixed cells --------------------------------------------------------------

// Near a column border in a fixed row the column left of the border fits its contents.
bool TExtStringGrid::DblClickColumnBorder(const TGridCoord& cell, int x) {
  if (cell.Y < 0 || cell.Y >= FixedRows() || !Options().Contains(goColSizing)) return false;
  const TRect r = CellRect(cell.X, cell.Y);
  const int col = x - r.left < 4 && cell.X - 1 >= FixedCols() ? cell.X - 1
                  : r.right - x < 4 && cell.X >= FixedCols() ? cell.X
                                                              : -1;
  if (col < 0) return false;
  bool allow = true;
  if (OnColumnSize) OnColumnSize(this, col, allow);
  if (allow) {
    AutoSizeCol(col);
    if (OnEndColumnSize) OnEndColumnSize(this, col);
  }
  releaseIgnored_ = true;
  return true;
}

void TExtStringGrid::DoubleClick(TShiftState shift, int x, int y) {
  TGridCoord cell = MouseCoord(x, y);
  if (cell.X < 0) cell = TGridCoord{ColCount() - 1, 0};
  if (DblClickColumnBorder(cell, x)) return;
  TBaseGrid::MouseDown(mbLeft, shift, x, y);
  if (cell.Y < 0) return;
  if (OnDblClickCell) OnDblClickCell(this, cell.Y, cell.X);
  if (mouseActions_->RangeSelectAndEdit && CanEditCellAt(RealColIndex(cell.X), cell.Y)) {
    SetOptions(Options() + TGridOptions{goEditing});
    Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  }
  OpenFixedCellEditor(cell, fceDblClick);
}

void TExtStringGrid::RightPress(int x, int y) {
  const TGridCoord cell = MouseCoord(x, y);
  if (cell.X < 0 || cell.Y < 0) return;
  if (OnRightClickCell) OnRightClickCell(this, cell.Y, cell.X);
  if (URLShow && URLEdit && IsURL(Cells(RealColIndex(cell.X), cell.Y)) && cell.X >= FixedCols() &&
      cell.Y >= FixedRows()) {
    FocusCell(cell.X, cell.Y, true);
    ShowEditor();
  }
  OpenFixedCellEditor(cell, fceLeftClick);
}

void TExtStringGrid::OpenFixedCellEditor(const TGridCoord& cell, TGridFixedCellEdit how) {
  if (cell.X < 0 || cell.Y < 0) return;
  const bool fixedRow = cell.Y < FixedRows(), fixedCol = cell.X < FixedCols();
  if ((fixedRow && mouseActions_->FixedRowsEdit == how) || (fixedCol && mouseActions_->FixedColsEdit == how))
    EditFixedCell(cell.X, cell.Y);
}

void TExtStringGrid::EditFixedCell(int displayCol, int row) {
  MakeControlBoxes();
  const TRect r = CellRect(displayCol, row);
  transEdit_->SetBounds(r.left + 1, r.top + 1, RectWidth(r) - 2, RectHeight(r) - 2);
  transEdit_->SetText(Cells(RealColIndex(displayCol), row));
  transEdit_->SetCell(RealColIndex(displayCol), row);
  transEdit_->Show();
  if (transEdit_->CanFocus()) transEdit_->SetFocus();
}

// With FixedAsButtons a pressed fixed cell looks sunken until the release.
void TExtStringGrid::PressFixedCell(const TGridCoord& cell) {
  if (!FixedAsButtons || !Options().Contains(goFixedVertLine) || !Options().Contains(goFixedHorzLine)) return;
  headerPressRect_ = CellRect(cell.X, cell.Y);
  headerPressed_ = true;
  RECT r = headerPressRect_;
  HDC dc = GetDC(Handle());
  DrawEdge(dc, &r, BDR_SUNKENINNER, BF_RECT);
  ReleaseDC(Handle(), dc);
}

// After the base grid's press: a range started on the partly visible last row or column ends at once with
// NoAutoRangeScroll; KeepHorizScroll keeps the first column of a row selection.
void TExtStringGrid::AfterBasePress(bool partlyVisible, int leftCol) {
  if (GridState() == gsSelecting && mouseActions_->NoAutoRangeScroll && partlyVisible) Perform(WM_CANCELMODE, 0, 0);
  if (navigation_->KeepHorizScroll && Options().Contains(goRowSelect) && LeftCol() != leftCol) SetLeftCol(leftCol);
}

// ---- fixed-column sizing -------------------------------------------------------------------------------

void TExtStringGrid::StartFixedColSizing(int x) {
  EndCellEdit();
  fixedColSizing_ = sizingFixedCol_;
  fixedSizingLine_ = x;
  DrawFixedSizingLine();
}

void TExtStringGrid::DrawFixedSizingLine() {
  if (!HandleAllocated()) return;
  HDC dc = GetDC(Handle());
  PatBlt(dc, fixedSizingLine_, 0, 1, ClientHeight(), DSTINVERT);
  ReleaseDC(Handle(), dc);
}

// The column gets the pointer's x minus the widths before it, never less than nothing.
bool TExtStringGrid::EndFixedColSizing(int x) {
  if (fixedColSizing_ < 0) return false;
  DrawFixedSizingLine();
  int before = 0;
  for (int col = 0; col < fixedColSizing_; ++col) before += ColWidths(col);
  SetColWidths(fixedColSizing_, std::max(0, x - before));
  fixedColSizing_ = -1;
  sized_ = true;
  CloseSizingHint();
  return true;
}

}  // namespace qz
