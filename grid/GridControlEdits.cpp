// The CONTROL boxes end their edit on Enter; the fixed-cell box stores its text when it is left.
#include "grid/GridControlEdits.h"

#include "grid/ExtStringGrid.h"

namespace qz {

namespace {

// Enter runs the box's exit notification, which ends the CONTROL edit.
void EndOnEnter(TWinControl* box, char key) {
  if (key == '\r' && box->OnExit) box->OnExit(box);
}

}  // namespace

TControlEdit::TControlEdit(TExtStringGrid* grid) : TEdit(grid) {}

void TControlEdit::KeyPress(char& key) {
  TEdit::KeyPress(key);
  EndOnEnter(this, key);
}

TControlCombo::TControlCombo(TExtStringGrid* grid) : TComboBox(grid) {}

void TControlCombo::KeyPress(char& key) {
  TComboBox::KeyPress(key);
  EndOnEnter(this, key);
}

TGridTransEdit::TGridTransEdit(TExtStringGrid* grid) : TCustomEdit(grid), grid_(grid) {
  SetBorderStyle(bsNone);
  SetVisible(false);
  SetParent(grid);
}

void TGridTransEdit::SetCell(int col, int row) {
  col_ = col;
  row_ = row;
}

void TGridTransEdit::DoExit() {
  TCustomEdit::DoExit();
  if (col_ >= 0 && row_ >= 0 && col_ < grid_->ColCount() && row_ < grid_->RowCount())
    grid_->SetCells(col_, row_, Text());
  Hide();
}

}  // namespace qz
