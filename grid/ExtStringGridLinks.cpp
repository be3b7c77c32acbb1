// Following links of cells: URL texts, anchors and the CONTROL tags of HTML cells.
#include "grid/ExtStringGrid.h"
#include "grid/GridControlEdits.h"
#include "platform/os/Shell.h"
#include "platform/rtl/StrUtils.h"

#include <filesystem>
#include <unistd.h>

namespace qz {

namespace {

// An anchor that names an executable file on this machine (directly or as a file URL).
bool NamesExecutable(std::string_view anchor) {
  if (UpperCase(anchor.substr(0, 7)) == "FILE://") anchor.remove_prefix(7);
  std::error_code error;
  const std::filesystem::path path{std::string(anchor)};
  // With the error_code overload a missing path gives false instead of throwing. The regular-file
  // test keeps out directories, whose execute bit only means they can be searched.
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// True means the press landed on a link or control, even if nothing was opened in the end; false
// leaves the press to the caller.
bool TExtStringGrid::LinkPress(int col, int row, int x, int y) {
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return false;
  // Cell contents are read and written by real column, while hit tests, repaints and events take
  // the displayed one.
  const int realCol = RealColIndex(col);
  const AnsiString text = Cells(realCol, row);
  TMarkupParams p;
  AnsiString anchor;
  if (IsHTMLText(text)) {
    if (!HTMLCellHitTest(col, row, x, y, p)) return false;
    anchor = p.AnchorUnderPoint;
  } else if (URLShow && IsURL(text)) {
    anchor = text;
  } else {
    return false;
  }
  bool autoHandle = true;
  if (!p.ControlID.empty()) {
    // ControlEditDone does not reset controlBoxUsed_, so this can also run with no box open; the
    // done event then carries an empty id, type and value.
    if (controlBoxUsed_) ControlEditDone();
    const AnsiString type = UpperCase(p.ControlType);
    if (type == "BUTTON") {
      pressedControlCell_ = Point(col, row);
      controlButtonDown_ = true;
      RepaintCell(col, row);
    } else if (type == "CHECK") {
      // The markup is read only now because ControlEditDone above may have just rewritten this
      // same cell.
      AnsiString markup = RawCells(realCol, row);
      // Any value other than TRUE, an empty one included, toggles to TRUE.
      if (SetControlValue(markup, p.ControlID, UpperCase(p.ControlValue) == "TRUE" ? "FALSE" : "TRUE"))
        SetCells(realCol, row, markup);
    }
    // The value is the one from the hit test: a check box that just went from TRUE to FALSE is
    // still reported as TRUE.
    if (OnControlClick) OnControlClick(this, row, col, p.ControlID, p.ControlType, p.ControlValue);
    if (type == "EDIT" || type == "COMBO") OpenControlBox(col, row, p);
    return true;  // the renderer's anchor of a control is no link
  }
  if (OnAnchorClick) {
    OnAnchorClick(this, row, col, anchor, autoHandle);
  }
  // A handler that clears autoHandle takes over the link, and nothing more happens here.
  if (!autoHandle || anchor.empty()) return true;
  if (UpperCase(anchor).find("CELL://") != AnsiString::npos) {
    FollowCellLink(anchor);
  } else if (!NamesExecutable(anchor)) {
    ShellExecute(nullptr, "open", anchor.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
  return true;
}

bool TExtStringGrid::FollowCellLink(const AnsiString& anchor) {
  TPoint cell{};
  // The length test must come first, since substr(7) throws on a shorter string; the bounds are
  // compared only once the parse has filled cell.
  if (anchor.size() <= 7 || !ParseRowColRef(std::string_view(anchor).substr(7), cell) || cell.y >= RowCount() ||
      cell.x >= ColCount())
    return false;
  SetRow(cell.y);
  SetCol(cell.x);
  ScrollInView(cell.x, cell.y);
  return true;
}

void TExtStringGrid::ScrollInView(int col, int row) {
  if (col < LeftCol() || col >= LeftCol() + VisibleColCount()) {
    // A column out of view is brought to about the middle. With 50 columns, 1 fixed and 10
    // visible, column 30 gives 30 - 5 = 25, while column 48 gives 43, cut to 40. The max keeps the
    // upper limit from falling below FixedCols(), which std::clamp requires.
    const int last = std::max(FixedCols(), ColCount() - VisibleColCount());
    SetLeftCol(std::clamp(col - VisibleColCount() / 2, FixedCols(), last));
  }
  if (row < TopRow() || row >= TopRow() + VisibleRowCount()) {
    const int last = std::max(FixedRows(), RowCount() - VisibleRowCount());
    SetTopRow(std::clamp(row - VisibleRowCount() / 2, FixedRows(), last));
  }
}

// ---- CONTROL edit and combo boxes ----------------------------------------------------------------------

void TExtStringGrid::MakeControlBoxes() {
  // controlEdit_ stands for all three editors, which are created together on first use.
  if (controlEdit_) return;
  controlEdit_ = new TControlEdit(this);
  controlCombo_ = new TControlCombo(this);
  transEdit_ = new TGridTransEdit(this);
  // transEdit_ is left out, so this loop does not tie its exit to ControlEditDone.
  for (TWinControl* box : {static_cast<TWinControl*>(controlEdit_), static_cast<TWinControl*>(controlCombo_)}) {
    box->SetVisible(false);
    box->SetEnabled(false);
    box->SetParent(this);
    box->OnExit = TNotifyEvent(this, &TExtStringGrid::ControlBoxExit);
  }
}

// The box sits inside the field: 3 pixels right, 5 down, 4 pixels narrower (and lower, for the edit).
void TExtStringGrid::OpenControlBox(int col, int row, const TMarkupParams& p) {
  MakeControlBoxes();
  const TRect& c = p.ControlBounds;
  openControlId_ = p.ControlID;
  // A non-empty type also marks a box as open, which ControlBoxExit relies on.
  openControlType_ = UpperCase(p.ControlType);
  openControlCell_ = Point(col, row);
  controlBoxUsed_ = true;
  TWinControl* box = nullptr;
  if (openControlType_ == "EDIT") {
    controlEdit_->SetWidth(0);  // no flash at the old size
    controlEdit_->SetText(p.ControlValue);
    controlEdit_->SetBorderStyle(bsNone);
    controlEdit_->SetBounds(c.left + 3, c.top + 5, RectWidth(c) - 4, RectHeight(c) - 4);
    box = controlEdit_;
  } else {
    bool edit = true;
    int dropCount = 8;
    controlCombo_->Items()->Clear();
    if (OnControlComboList)
      OnControlComboList(this, row, col, p.ControlID, p.ControlType, p.ControlValue, controlCombo_->Items(), edit,
                         dropCount);
    // The handler may have set zero or less; at least one row is kept.
    dropCount = std::max(dropCount, 1);
    controlCombo_->SetStyle(edit ? csDropDown : csDropDownList);
    controlCombo_->SetItemIndex(controlCombo_->Items()->IndexOf(p.ControlValue));
    // An editable box also shows a value that is not in its list.
    if (edit) controlCombo_->SetText(p.ControlValue);
    controlCombo_->SetDropDownCount(dropCount);
    controlCombo_->SetBounds(c.left + 3, c.top + 5, RectWidth(c) - 4, controlCombo_->ItemHeight() * (dropCount + 2));
    box = controlCombo_;
  }
  box->SetEnabled(true);
  box->Show();
  box->BringToFront();
  if (box == controlCombo_) controlCombo_->SetDroppedDown(true);
  if (box->CanFocus()) box->SetFocus();
}

// Ends the open edit: writes the box's text into the cell's markup, hides the box and raises
// OnControlEditDone.
void TExtStringGrid::ControlEditDone() {
  TWinControl* box = openControlType_ == "EDIT" ? static_cast<TWinControl*>(controlEdit_)
                     : openControlType_ == "COMBO" ? static_cast<TWinControl*>(controlCombo_)
                                                   : nullptr;
  const AnsiString value = box ? box->Text() : AnsiString();
  const TPoint cell = openControlCell_;
  if (box) {
    // The grid may have shrunk while the box was open; the value is then not stored, but the box
    // still closes and the event still fires.
    if (cell.x < ColCount() && cell.y < RowCount()) {
      AnsiString markup = RawCells(RealColIndex(cell.x), cell.y);
      if (SetControlValue(markup, openControlId_, value)) SetCells(RealColIndex(cell.x), cell.y, markup);
    }
    // Focus is noted before hiding and returned to the grid only if the box had it, so a control
    // the user moved to keeps it.
    const bool focused = box->Focused();
    if (box == controlCombo_) controlCombo_->SetDroppedDown(false);
    box->Hide();
    box->SetEnabled(false);
    if (focused && CanFocus()) SetFocus();
  }
  const AnsiString id = box ? openControlId_ : AnsiString(), type = box ? openControlType_ : AnsiString();
  // Cleared after the copies are taken and before the event, so a box exit during the handler does
  // not end the same edit twice.
  openControlType_.clear();
  if (OnControlEditDone) OnControlEditDone(this, cell.y, cell.x, id, type, value);
}

TControlEdit* TExtStringGrid::ControlEdit() {
  MakeControlBoxes();
  return controlEdit_;
}

TControlCombo* TExtStringGrid::ControlCombo() {
  MakeControlBoxes();
  return controlCombo_;
}

TGridTransEdit* TExtStringGrid::FixedCellEditor() {
  MakeControlBoxes();
  return transEdit_;
}

// A box left after Enter already ended its edit.
void TExtStringGrid::ControlBoxExit(TObject*) {
  if (!openControlType_.empty()) ControlEditDone();
}

void TExtStringGrid::ReleaseControlButton() {
  // A release with no button held does nothing.
  if (!controlButtonDown_) return;
  controlButtonDown_ = false;
  RepaintCell(pressedControlCell_.x, pressedControlCell_.y);
}

}  // namespace qz
