// The grid's small edit boxes outside the cell editors: the edit and combo box over a CONTROL field of an
// HTML cell, and the borderless box that edits a fixed cell.
#pragma once

#include "platform/controls/StdCtrls.h"

namespace qz {

class TExtStringGrid;

// Enter ends the CONTROL edit as leaving the box does.
class TControlEdit : public TEdit {
  QZ_CLASS(TControlEdit, TEdit)

 public:
  explicit TControlEdit(TExtStringGrid* grid);

 protected:
  void KeyPress(char& key) override;
};

class TControlCombo : public TComboBox {
  QZ_CLASS(TControlCombo, TComboBox)

 public:
  explicit TControlCombo(TExtStringGrid* grid);

 protected:
  void KeyPress(char& key) override;
};

// Leaving it writes its text into its cell and hides it.
class TGridTransEdit : public TCustomEdit {
  QZ_CLASS(TGridTransEdit, TCustomEdit)

 public:
  explicit TGridTransEdit(TExtStringGrid* grid);
  void SetCell(int col, int row);
  int EditCol() const { return col_; }
  int EditRow() const { return row_; }

 protected:
  void DoExit() override;

 private:
  TExtStringGrid* grid_;
  int col_ = -1, row_ = -1;
};

}  // namespace qz
