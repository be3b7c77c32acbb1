// The string grid's cell store: a text per cell and, per row, the long text shown as the row's second
// line (column -2). Not yet a control: the store and the operations that read and write it.
#pragma once

#include "platform/classes/Components.h"
#include "platform/rtl/Types.h"

#include <vector>

namespace qz {

class T_StringGrid : public TComponent {
  QZ_CLASS(T_StringGrid, TComponent)

 public:
  explicit T_StringGrid(TComponent* owner);

  int RowCount() const { return rowCount_; }
  // Rows beyond the new count lose their cells and long texts.
  virtual void SetRowCount(int value);
  int ColCount() const { return colCount_; }
  // Columns beyond the new count lose their cells.
  virtual void SetColCount(int value);
  int FixedRows() const { return fixedRows_; }

  // Column -1 reads as empty text, column -2 is the row's long text; a missing row or cell reads empty.
  AnsiString GetCells(int col, int row) const;
  // Column -1 ignores the write; column -2 stores the row's long text exactly as given.
  // ERangeError for a negative row, a column below -2 or a cell outside the grid.
  virtual void SetCells(int col, int row, const AnsiString& text);
  // Empties every cell and the long text of the row.
  void ClearRow(int row);

  // Shows the long text as a second line of each row; the long text is kept either way.
  bool UseSecondLine() const { return useSecondLine_; }
  void SetUseSecondLine(bool value) { useSecondLine_ = value; }

  // The two texts a load hands on to the row data (kept only).
  AnsiString LoadText1, LoadText2;

 private:
  struct TRow {
    std::vector<AnsiString> Cells;
    AnsiString LongText;
  };
  void CheckCell(int col, int row) const;

  std::vector<TRow> rows_;
  int rowCount_ = 5;
  int colCount_ = 5;
  int fixedRows_ = 1;
  bool useSecondLine_ = false;
};

}  // namespace qz
