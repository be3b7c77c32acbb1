#include "datagrid/_sgrids.h"

#include "platform/rtl/Format.h"

#include <algorithm>

namespace qz {

T_StringGrid::T_StringGrid(TComponent* owner) : TComponent(owner) {}

void T_StringGrid::SetRowCount(int value) {
  rowCount_ = std::max(value, 0);
  if (static_cast<int>(rows_.size()) > rowCount_) rows_.resize(rowCount_);
}

void T_StringGrid::SetColCount(int value) {
  colCount_ = std::max(value, 0);
  for (TRow& row : rows_) {
    if (static_cast<int>(row.Cells.size()) > colCount_) row.Cells.resize(colCount_);
  }
}

AnsiString T_StringGrid::GetCells(int col, int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || col == -1) return {};
  const TRow& r = rows_[row];
  if (col == -2) return r.LongText;
  if (col < 0 || col >= static_cast<int>(r.Cells.size())) return {};
  return r.Cells[col];
}

void T_StringGrid::CheckCell(int col, int row) const {
  if (row < 0 || row >= rowCount_ || col < -2 || col >= colCount_)
    throw ERangeError(Format("Grid cell (%d, %d) out of range", {col, row}));
}

void T_StringGrid::SetCells(int col, int row, const AnsiString& text) {
  if (col == -1) return;
  CheckCell(col, row);
  if (row >= static_cast<int>(rows_.size())) rows_.resize(row + 1);
  TRow& r = rows_[row];
  if (col == -2) {
    r.LongText = text;
    return;
  }
  if (col >= static_cast<int>(r.Cells.size())) r.Cells.resize(col + 1);
  r.Cells[col] = text;
}

void T_StringGrid::ClearRow(int row) {
  if (row >= 0 && row < static_cast<int>(rows_.size())) rows_[row] = TRow{};
}

}  // namespace qz
