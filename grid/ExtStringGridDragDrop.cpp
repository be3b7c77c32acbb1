// The grid in OLE drag and drop: its drop target (text, RTF, files and columns dropped on cells), the text
// of a cell drag, the drop-position arrows, and the start of a drag from the grid.
#include "grid/ExtStringGrid.h"
#include "grid/ExtStringGridClipboard.h"
#include "grid/GridDragDrop.h"
#include "platform/gui/DropFileList.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

namespace {

// The limit holds per axis and is inclusive: a press moved 3 pixels right and 3 down is still a
// press, while 4 on either axis starts the drag.
constexpr int kDragThreshold = 3;

// The drop target registered for a grid's window: every hook is the grid's.
class TGridDropTarget : public TESGDropTarget {
 public:
  explicit TGridDropTarget(TExtStringGrid* grid) : grid_(grid) {
    // The three settings are read once, when the target is made. RegisterDropTarget makes a new
    // target for each registration.
    AcceptText = grid->DragDropSettings()->OleAcceptText;
    AcceptFiles = grid->DragDropSettings()->OleAcceptFiles;
    AcceptCols = grid->DragDropSettings()->OleColumnDragDrop;
  }

 protected:
  // The hooks get screen coordinates, but the grid's drop methods look up the cell with
  // MouseCoord, which needs client coordinates.
  TPoint Client(TPoint screen) const { return grid_->ScreenToClient(screen); }
  void DropText(TPoint point, const AnsiString& text) override { grid_->OleDropText(Client(point), text); }
  void DropCol(TPoint point, int column) override { grid_->OleDropColumn(Client(point), column); }
  void DropRTF(TPoint point, const AnsiString& rtf) override { grid_->OleDropRTF(Client(point), rtf); }
  void DropFiles(TPoint point, const std::vector<WideString>& files) override { grid_->OleDropFiles(Client(point), files); }
  void DragMouseMove(TPoint point, bool& allow, int formats) override {
    grid_->OleDragOver(Client(point), allow, formats);
  }
  // A drag can leave the grid without a drop, so the arrows have to go here as well.
  void DragMouseLeave() override { grid_->HideDropIndicators(); }

 private:
  TExtStringGrid* grid_;
};

// The grid's drag source: remembers the last copy or move effect, keeps the column button at the mouse.
class TGridDropSource : public TESGDropSource {
 public:
  explicit TGridDropSource(TWinControl* button) : button_(button) {}
  DWORD LastEffect = DROPEFFECT_NONE;

 protected:
  void CurrentEffect(DWORD effect) override {
    if (effect == DROPEFFECT_COPY || effect == DROPEFFECT_MOVE) LastEffect = effect;
  }
  void QueryDrag() override {
    // A text drag has no button: StartOleDrag passes nullptr for it.
    if (!button_ || !button_->Visible()) return;
    POINT p{};
    GetCursorPos(&p);
    // The bottom left corner of the button sits at the mouse: with the mouse at y 200 and a height
    // of 20 its top is at 180. These are screen coordinates, as in StartOleDrag.
    button_->SetBounds(p.x, p.y - button_->Height(), button_->Width(), button_->Height());
  }

 private:
  TWinControl* button_;
};

}  // namespace

// ---- settings ------------------------------------------------------------------------------------------

void TDragDropSettings::SetOleDropTarget(bool v) {
  oleDropTarget_ = v;
  // The value is stored in any case, but a grid in the form designer registers nothing.
  if (grid_ && !grid_->ComponentState().Contains(csDesigning)) grid_->RegisterDropTarget(v);
}

void TDragDropSettings::SetOleDropRTF(bool v) {
  oleDropRTF_ = v;
  RtfDropEnabled = v;
}

// Repeated calls with the same value do nothing, as dropTargetRegistered_ follows the real state.
// After a failed registration it stays false, so the next call tries again.
void TExtStringGrid::RegisterDropTarget(bool on) {
  if (!HandleAllocated()) return;  // CreateWnd registers it
  if (on && !dropTargetRegistered_) {
    auto* target = new TGridDropTarget(this);
    dropTargetRegistered_ = RegisterDragDrop(Handle(), target) == S_OK;
    // OLE holds its own reference after a successful registration, so the one from `new` is given
    // up here. RevokeDragDrop then releases the last one; after a failure the target ends right
    // here.
    target->Release();
  } else if (!on && dropTargetRegistered_) {
    RevokeDragDrop(Handle());
    dropTargetRegistered_ = false;
  }
}

// ---- the drag text -------------------------------------------------------------------------------------

AnsiString TExtStringGrid::GetDragText() {
  TGridRect s = Selection();
  const bool rows = Options().Contains(goRowSelect);
  // Whole rows take in the fixed columns too, hence column 0 and not FixedCols().
  if (rows && dragDropSettings_->OleEntireRows) {
    s.Left = 0;
    s.Right = ColCount() - 1;
  }
  const bool disjunct = mouseActions_->DisjunctRowSelect();
  // Rows selected one by one need not be adjacent, so the loop walks all rows below the fixed ones
  // and RowSelect filters them.
  if (disjunct) {
    s.Top = FixedRows();
    s.Bottom = RowCount() - 1;
  }
  AnsiString text;
  for (int row = s.Top; row <= s.Bottom; ++row) {
    if (disjunct && !RowSelect(RealRowIndex(row))) continue;
    if (!text.empty()) text += "\r\n";
    for (int col = s.Left; col <= s.Right; ++col) {
      // The selection counts columns as displayed, Cells wants the real index. Without the
      // translation moved or hidden columns would give the wrong text.
      AnsiString cell = Cells(RealColIndex(col), row);
      if (cell.find("{\\") != AnsiString::npos) cell = RtfPlainText(cell);
      // Quoting keeps a TAB or line break inside a cell from reading as a separator: the cells `a`
      // and `b<TAB>c` become `a<TAB>"b<TAB>c"`, which is still two fields.
      text += (col > s.Left ? "\t" : "") + QuoteCellText(cell);
    }
  }
  return text;
}

// ---- drops ---------------------------------------------------------------------------------------------

void TExtStringGrid::OleDropText(TPoint point, const AnsiString& text) {
  TGridCoord cell = MouseCoord(point.x, point.y);
  bool allow = true;
  int fields = 0, lines = 0;
  TextDimensions(text, fields, lines);
  const bool rows = Options().Contains(goRowSelect);
  // With row selection the text starts at the left edge of the row, whatever column the mouse is
  // over.
  if (rows) cell.X = dragDropSettings_->OleEntireRows ? 0 : FixedCols();
  if (OnOleDrop) OnOleDrop(this, cell.Y, cell.X, text, allow);
  // OnOleDropped gets this rectangle of -1 when the drop was refused or hit no cell.
  TGridRect dropped{-1, -1, -1, -1};
  if (allow && cell.X >= 0 && cell.Y >= 0) {
    // StartOleDrag removes the rows in dragSource_ once the drag is over, and rows inserted above
    // push them down. Source rows 5 to 6 with two lines dropped at row 3 become rows 7 to 8. With
    // no drag from this grid Top is -1 and the test fails.
    if (dragSource_.Top >= cell.Y && dragDropSettings_->OleRemoveRows) {
      dragSource_.Top += lines;
      dragSource_.Bottom += lines;
    }
    // With the kept fixed row as the only row, a drop on it goes to row 1, matching the marker
    // OleDragOver shows.
    if (cell.Y == 0 && FixedRowAlways && RowCount() == 1) cell.Y = 1;
    if (dragDropSettings_->OleInsertRows) {
      // Read before the insertion, which may scroll the grid. A scrolled grid ends one row further
      // down (10 becomes 11), an unscrolled one stays, and neither passes the last row.
      const int top = TopRow();
      InsertRows(cell.Y, lines);
      SetTopRow(std::min(top > FixedRows() ? top + 1 : top, RowCount() - 1));
    }
    PasteTextAt(cell.X, cell.Y, text);
    dropped.Left = std::max(cell.X, FixedCols());
    dropped.Top = cell.Y;
    dropped.Bottom = std::min(cell.Y + lines, RowCount() - 1);
    dropped.Right = std::min(dropped.Left + fields - (rows ? FixedCols() : 1), ColCount() - 1);
    SetSelection(dropped);
    // The pasted cells, both ends included: 2 fields and 3 lines at column 4, row 5 give columns 4
    // to 5 and rows 5 to 7. StartOleDrag spares them when it clears the source of a move.
    lastDrop_ = TGridRect{cell.X, cell.Y, cell.X + fields - 1, cell.Y + lines - 1};
  }
  HideDropIndicators();
  if (OnOleDropped) OnOleDropped(this, dropped);
}

void TExtStringGrid::OleDropRTF(TPoint point, const AnsiString& rtf) {
  const TGridCoord cell = MouseCoord(point.x, point.y);
  bool allow = true;
  if (OnOleDrop) OnOleDrop(this, cell.Y, cell.X, rtf, allow);
  // The RTF goes whole into the one cell under the mouse; it is not split into fields and lines.
  if (allow && cell.X >= 0 && cell.Y >= 0) SetCells(RealColIndex(cell.X), cell.Y, rtf);
  HideDropIndicators();
}

// One file only: a ".CSV" name loads as CSV, an ".XLS" name as a workbook. A name without a name inside is
// refused (DroppedFileName), so that no other file is opened.
void TExtStringGrid::OleDropFiles(TPoint point, const std::vector<WideString>& files) {
  AnsiString name;
  if (files.size() != 1 || !DroppedFileName(files[0], name)) return HideDropIndicators();
  const TGridCoord cell = MouseCoord(point.x, point.y);
  const AnsiString upper = UpperCase(name);
  bool allow = true;
  // Two handlers can refuse the file through the same `allow`: this one hears of any single file
  // with its cell, OnOleDrop only of a CSV or XLS file and with -1 for the cell.
  if (OnOleDropFile) OnOleDropFile(this, cell.Y, cell.X, name, allow);
  const bool csv = upper.find(".CSV") != AnsiString::npos, xls = upper.find(".XLS") != AnsiString::npos;
  if (allow && (csv || xls)) {
    if (OnOleDrop) OnOleDrop(this, -1, -1, name, allow);
    if (allow && csv) LoadFromCSV(name);
    else if (allow) ImportXLS(name);
  }
  HideDropIndicators();
}

void TExtStringGrid::OleDropColumn(TPoint point, int column) {
  const TGridCoord cell = MouseCoord(point.x, point.y);
  // The grid moves no column here; it clears its marks and leaves the drop to OnOleDropCol.
  HideDropIndicators();
  if (OnOleDropCol) OnOleDropCol(this, cell.Y, cell.X, column);
}

void TExtStringGrid::OleDragOver(TPoint point, bool& allow, int formats) {
  const TGridCoord cell = MouseCoord(point.x, point.y);
  allow = cell.X >= 0 && cell.Y >= 0;
  const bool column = formats & dfColumn;
  if (!column && allow) {
    // A text or file drag scrolls by one row per call: up over row 0, down over the first row
    // below the visible ones. With TopRow 10 and 5 visible rows that is row 15.
    if (cell.Y == 0 && TopRow() > FixedRows()) SetTopRow(TopRow() - 1);
    else if (cell.Y == TopRow() + VisibleRowCount() && cell.Y < RowCount()) SetTopRow(TopRow() + 1);
  }
  // Cells take text below the fixed rows, or on row 0 when only the kept fixed row exists. A
  // column is accepted on the header, right of the fixed columns.
  if (!column) allow = allow && (cell.Y >= FixedRows() || (RowCount() == 1 && FixedRowAlways));
  else allow = allow && cell.Y < FixedRows() && cell.X >= FixedCols();
  // The handler has the last word and can also allow what the tests above refused.
  if (OnOleDragOver) OnOleDragOver(this, cell.Y, cell.X, allow);
  if (!allow) return HideDropIndicators();
  if (column) return ShowDropArrows(0, cell.X, cell.Y);
  const int row = cell.Y == 0 && FixedRowAlways ? 1 : cell.Y;
  ShowDropArrows(2, dragDropSettings_->OleEntireRows ? FixedCols() : cell.X, row);
}

// ---- indicators ----------------------------------------------------------------------------------------

// Kind 0: the down arrow above the column's top-left corner and the up arrow at its bottom; kind 2: the
// row marker left of the cell.
void TExtStringGrid::ShowDropArrows(int kind, int col, int row) {
  // The windows are made on first use and in this order, so that the index in dropArrows_ equals
  // the kind.
  if (dropArrows_.empty())
    for (int k : {0, 1, 2}) dropArrows_.push_back(new TGridArrowWindow(this, k));
  HideDropIndicators();
  const TRect r = CellRect(col, row);
  const auto place = [this](TWinControl* arrow, int x, int y) {
    const TPoint at = ClientToScreen(Point(x, y));
    arrow->SetBounds(at.x, at.y, arrow->Width(), arrow->Height());
    arrow->Show();
  };
  if (kind == 0) {
    // The arrows straddle the column's left edge. A header with left 100, top 0 and bottom 20 puts
    // them at (95, -17) and (95, 20), before the change to screen coordinates.
    place(dropArrows_[1], r.left - 5, r.top - 8 - 9);
    place(dropArrows_[0], r.left - 5, r.bottom);
  } else {
    // Centred on the row's height: a cell with left 100, top 40 and bottom 60 puts the marker at
    // (90, 45).
    place(dropArrows_[2], r.left - 10, r.top + (r.bottom - r.top) / 2 - 5);
  }
}

void TExtStringGrid::HideDropIndicators() {
  for (TWinControl* arrow : dropArrows_) arrow->Hide();
  if (dragButton_) dragButton_->Hide();
}

// ---- the drag source -----------------------------------------------------------------------------------

bool TExtStringGrid::PendOleDrag(const TGridCoord& cell, int x, int y) {
  if (!dragDropSettings_->OleDropSource) return false;
  const TGridRect s = Selection();
  const bool selected = cell.X >= s.Left && cell.X <= s.Right && cell.Y >= s.Top && cell.Y <= s.Bottom;
  const bool drags = selected ? SelectionDragPress(cell, x)
                               : cell.Y < FixedRows() && dragDropSettings_->OleColumnDragDrop && !NearSizingBorder(x, y, cell);
  if (!drags) return false;
  // Nothing is dragged yet. MouseDown returns on true without the base grid's press, so the
  // selection survives until StartOleDrag either drags it or makes up for that press.
  dragPending_ = true;
  dragPress_ = cell;
  dragPressPoint_ = Point(x, y);
  return true;
}

// A press inside the selection drags it unless the grid edits, selects whole columns or all cells, or the
// press is near a column border that sizes.
bool TExtStringGrid::SelectionDragPress(const TGridCoord& cell, int x) {
  if (Options().Contains(goEditing) || mouseActions_->ColSelect || mouseActions_->AllSelect) return false;
  return !NearColumnBorder(x, cell);
}

// A press that moved more than 3 pixels drags the pressed column's header (with OleColumnDragDrop) or the
// selection's text.
void TExtStringGrid::StartOleDrag(int x, int y) {
  if (std::abs(x - dragPressPoint_.x) <= kDragThreshold && std::abs(y - dragPressPoint_.y) <= kDragThreshold) return;
  // Cleared before anything else, so that one press starts at most one drag, also when the handler
  // refuses it.
  dragPending_ = false;
  const TGridCoord cell = dragPress_;
  bool allow = true;
  if (OnOleDrag) OnOleDrag(this, cell.Y, cell.X, Cells(RealColIndex(cell.X), cell.Y), allow);
  if (!allow) {  // the press selects a range instead
    // MouseDown left out the base press for the pending drag; it is made up here at the point of
    // the press, not at the present mouse position.
    if (GridState() == gsNormal) BaseMouseDown(mbLeft, TShiftState{ssLeft}, dragPressPoint_.x, dragPressPoint_.y);
    return;
  }
  if (OnOleDragStart) OnOleDragStart(this, cell.Y, cell.X);
  DWORD effect = DROPEFFECT_NONE;
  if (cell.Y < FixedRows() && dragDropSettings_->OleColumnDragDrop) {
    if (!dragButton_) dragButton_ = new TPopupButton(this);
    dragButton_->SetCaption(Cells(RealColIndex(cell.X), 0));
    const TPoint at = ClientToScreen(Point(x, y));
    dragButton_->SetBounds(at.x, at.y - RowHeights(0), ColWidths(cell.X), RowHeights(0));
    dragButton_->Show();
    auto* source = new TGridDropSource(dragButton_);
    const HRESULT result = source->DragColumn(cell.X, DROPEFFECT_COPY | DROPEFFECT_MOVE, effect);
    if (result != DRAGDROP_S_CANCEL && OnOleDragStop) OnOleDragStop(this, static_cast<int>(effect));
    source->Release();
    HideDropIndicators();
    return;
  }
  // Both are set before the drag, because a drop into this same grid runs OleDropText while
  // DragText is still working: it shifts dragSource_ and fills lastDrop_. A drop elsewhere leaves
  // lastDrop_ at -1, which matches no cell.
  dragSource_ = Selection();
  lastDrop_ = TGridRect{-1, -1, -1, -1};
  auto* source = new TGridDropSource(nullptr);
  const HRESULT result = source->DragText(GetDragText(), Cells(RealColIndex(cell.X), cell.Y),
                                          DROPEFFECT_COPY | DROPEFFECT_MOVE, effect);
  source->Release();
  // Copied with the shift a drop may have made, then reset, so that a later drop from another
  // window shifts nothing.
  const TGridRect moved = dragSource_;
  dragSource_ = TGridRect{-1, -1, -1, -1};
  if (result == DRAGDROP_S_CANCEL) return;
  if (effect == DROPEFFECT_MOVE) {
    if (dragDropSettings_->OleRemoveRows && Options().Contains(goRowSelect)) {
      if (mouseActions_->DisjunctRowSelect()) RemoveSelectedRows();
      else RemoveRows(moved.Top, moved.Bottom - moved.Top + 1);
    } else if (!dragDropSettings_->OleCopyAlways) {
      // cells a drop into this grid has just filled stay
      const TGridRect landed = lastDrop_;
      // Cells in columns 2 to 3 and rows 5 to 6, dropped at column 3, row 6, are emptied except
      // (3, 6), which already holds the dropped text.
      for (int row = moved.Top; row <= moved.Bottom; ++row)
        for (int col = moved.Left; col <= moved.Right; ++col)
          if (!(col >= landed.Left && col <= landed.Right && row >= landed.Top && row <= landed.Bottom))
            SetCells(RealColIndex(col), row, AnsiString());
    }
  }
  if (OnOleDragStop) OnOleDragStop(this, static_cast<int>(effect));
}

}  // namespace qz
