// The string grid: a text and an object per cell, rows as long as their last written cell, and the rows and
// columns as string lists.
#include "platform/controls/GridsInternal.h"

#include <utility>

namespace qz {

using namespace grids;

// ---- TStringGridStrings ----------------------------------------------------------------------------------------

int TStringGridStrings::GetCount() const { return isColumn_ ? grid_->RowCount() : grid_->ColCount(); }
// The list holds no texts of its own: reading and writing go straight to the grid's cells, so a
// row list and a column list that cross show the same cell.
AnsiString TStringGridStrings::Get(int index) const { return grid_->Cells(Col(index), Row(index)); }
void TStringGridStrings::Put(int index, const AnsiString& s) { grid_->SetCells(Col(index), Row(index), s); }
TObject* TStringGridStrings::GetObject(int index) const { return grid_->Objects(Col(index), Row(index)); }
void TStringGridStrings::PutObject(int index, TObject* object) { grid_->SetObjects(Col(index), Row(index), object); }
// The update state belongs to the grid, so an update begun on one list holds back the repainting
// of cells written through the others too.
void TStringGridStrings::SetUpdateState(bool updating) { grid_->SetUpdateState(updating); }

// Returns the index of the cell that was filled, or -1 when none is empty. Only the text decides:
// with "a", "" and "c" the line goes to index 1, and an object already stored there is replaced.
int TStringGridStrings::AddObject(const AnsiString& s, TObject* object) {
  // The first empty cell takes the line (an empty line as a blank, so that it counts as taken).
  for (int i = 0; i < Count(); ++i) {
    if (!Get(i).empty()) continue;
    Put(i, s.empty() ? AnsiString(" ") : s);
    PutObject(i, object);
    return i;
  }
  return -1;
}

// The number of entries is the grid's column or row count, which a list cannot change, so
// inserting and deleting always throw.
void TStringGridStrings::Insert(int, const AnsiString&) { InvalidOp(SInvalidStringGridOp); }
void TStringGridStrings::Delete(int) { InvalidOp(SInvalidStringGridOp); }

// Empties the cells but leaves their number as it is, since Count comes from the grid.
void TStringGridStrings::Clear() {
  BeginUpdate();
  try {
    for (int i = 0; i < Count(); ++i) {
      Put(i, AnsiString());
      PutObject(i, nullptr);
    }
  } catch (...) {
    // The update must be ended on failure too, or the grid would go on suppressing the repainting
    // of its cells.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStringGridStrings::Assign(TPersistent* source) {
  auto* strings = dynamic_cast<TStrings*>(source);
  if (!strings) return TStrings::Assign(source);
  BeginUpdate();
  try {
    // Only the common length is copied. Three strings assigned to a row of five cells leave the
    // last two cells as they were, and surplus strings are ignored.
    for (int i = 0, n = std::min(strings->Count(), Count()); i < n; ++i) {
      Put(i, strings->Strings(i));
      PutObject(i, strings->Objects(i));
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---- TStringGrid ----------------------------------------------------------------------------------------------

TStringGrid::TStringGrid(TComponent* owner) : TDrawGrid(owner) {}
TStringGrid::~TStringGrid() = default;

// The reading form never grows the storage; it gives null for a cell that is outside the grid or
// was not stored yet.
const TStringGrid::TCell* TStringGrid::CellAt(int col, int row) const {
  if (col < 0 || row < 0 || col >= ColCount() || row >= static_cast<int>(data_.size())) return nullptr;
  const TCellRow& cells = data_[row];
  return col < static_cast<int>(cells.size()) ? &cells[col] : nullptr;
}

TStringGrid::TCell* TStringGrid::CellAt(int col, int row, bool create) {
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) {
    if (create) InvalidOp(SIndexOutOfRange);
    return nullptr;
  }
  // Storage grows just far enough for the cell: with two stored rows, column 3 of row 4 makes
  // data_ five rows long and gives row 4 four cells, while rows 2 and 3 stay empty. The returned
  // pointer must not be kept, as a later resize of the row can move its cells.
  if (row >= static_cast<int>(data_.size())) data_.resize(row + 1);
  TCellRow& cells = data_[row];
  if (col >= static_cast<int>(cells.size())) cells.resize(col + 1);
  return &cells[col];
}

AnsiString TStringGrid::Cells(int col, int row) const {
  const TCell* cell = CellAt(col, row);
  return cell ? cell->Text : AnsiString();
}

void TStringGrid::SetCells(int col, int row, const AnsiString& value) {
  // With create set, CellAt either throws or returns a cell, so the result needs no null check.
  CellAt(col, row, true)->Text = value;
  CellChanged(col, row);
}

TObject* TStringGrid::Objects(int col, int row) const {
  const TCell* cell = CellAt(col, row);
  return cell ? cell->Object : nullptr;
}

void TStringGrid::SetObjects(int col, int row, TObject* value) {
  CellAt(col, row, true)->Object = value;
  CellChanged(col, row);
}

// Replaces the cells of row to with those of row from and leaves from empty; the rows between do
// not shift, unlike in RowMoved.
void TStringGrid::MoveRowCells(int from, int to) {
  if (std::min(from, to) < 0 || std::max(from, to) >= RowCount()) InvalidOp(SIndexOutOfRange);
  // Without this return the clear below would empty a row that is moved onto itself.
  if (from == to) return;
  EndEditForChange();
  if (std::max(from, to) >= static_cast<int>(data_.size())) data_.resize(std::max(from, to) + 1);
  data_[to] = std::move(data_[from]);
  data_[from].clear();
}

// Hands the row's texts and objects to the caller and leaves the row empty. A row beyond the
// stored ones gives an empty result.
TStringGrid::TCellRow TStringGrid::TakeRowCells(int row) {
  if (row < 0 || row >= RowCount()) InvalidOp(SIndexOutOfRange);
  EndEditForChange();
  if (row >= static_cast<int>(data_.size())) return {};
  return std::exchange(data_[row], {});
}

void TStringGrid::PutRowCells(int row, TCellRow cells) {
  if (row < 0 || row >= RowCount()) InvalidOp(SIndexOutOfRange);
  EndEditForChange();
  if (row >= static_cast<int>(data_.size())) data_.resize(row + 1);
  data_[row] = std::move(cells);
}

void TStringGrid::CellChanged(int col, int row) {
  // During an update nothing is invalidated here; SetUpdateState repaints the whole grid once at
  // its end.
  if (!updating_) InvalidateCell(col, row);
  // A cell written while the editor shows it is loaded again (not when the editor itself writes it).
  if (editUpdate_ == 0 && col == inplaceCol_ && row == inplaceRow_) InvalidateEditor();
}

void TStringGrid::WriteEditedCell(int col, int row, const AnsiString& value) {
  CellAt(col, row, true)->Text = value;
  // The raised counter keeps CellChanged from loading the editor again with the text that was just
  // written.
  ++editUpdate_;
  CellChanged(col, row);
  --editUpdate_;
}

void TStringGrid::SetUpdateState(bool updating) {
  // Editing ends before the flag is set, so a cell changed by that is still invalidated on its
  // own.
  if (updating) EndEditForChange();
  updating_ = updating;
  if (!updating) Invalidate();
}

// Creates the list for a row or column on first use and keeps it in lists, so later calls with the
// same index return the same object. The grid owns it and callers must not free it.
TStringGridStrings* TStringGrid::Lines(std::vector<TOwned<TStringGridStrings>>& lists, int index, bool isColumn) {
  if (index < 0 || index >= (isColumn ? ColCount() : RowCount())) InvalidOp(SIndexOutOfRange);
  if (index >= static_cast<int>(lists.size())) lists.resize(index + 1);
  if (!lists[index]) lists[index].reset(new TStringGridStrings(this, index, isColumn));
  return lists[index].get();
}

TStrings* TStringGrid::Rows(int row) { return Lines(rowLists_, row, false); }
TStrings* TStringGrid::Cols(int col) { return Lines(colLists_, col, true); }

AnsiString TStringGrid::GetEditText(int col, int row) { return Cells(col, row); }

void TStringGrid::SetEditText(int col, int row, const AnsiString& value) {
  ++editUpdate_;
  try {
    // An unchanged text is not written, which avoids creating a cell for an empty text and
    // repainting for nothing. The inherited method is still told the value below.
    if (value != Cells(col, row)) SetCells(col, row, value);
  } catch (...) {
    --editUpdate_;
    throw;
  }
  --editUpdate_;
  TDrawGrid::SetEditText(col, row, value);
}

void TStringGrid::ColumnMoved(int fromIndex, int toIndex) {
  // Rows too short to reach either column have nothing to move. A row that reaches only one of
  // them is lengthened by MoveItem: moving column 1 to 5 in a row of three cells makes it six
  // cells long first.
  for (TCellRow& cells : data_)
    if (static_cast<int>(cells.size()) > std::min(fromIndex, toIndex)) MoveItem(cells, fromIndex, toIndex);
  Invalidate();
  TDrawGrid::ColumnMoved(fromIndex, toIndex);
}

void TStringGrid::RowMoved(int fromIndex, int toIndex) {
  if (static_cast<int>(data_.size()) > std::min(fromIndex, toIndex)) MoveItem(data_, fromIndex, toIndex);
  Invalidate();
  TDrawGrid::RowMoved(fromIndex, toIndex);
}

void TStringGrid::SizeChanged(int oldColCount, int oldRowCount) {
  // Cells that left the grid are dropped: they do not come back when it grows again.
  for (int row = ColCount() < oldColCount ? 0 : RowCount(); row < static_cast<int>(data_.size()); ++row) {
    const TCellRow& cells = data_[row];
    // Remaining rows lose only the cells from ColCount on, removed rows all of theirs. Going from
    // 5 by 5 to 3 columns and 4 rows, rows 0 to 3 report columns 3 and 4 and row 4 reports all its
    // cells.
    for (int col = row < RowCount() ? ColCount() : 0; col < static_cast<int>(cells.size()); ++col)
      if (cells[col].Object) CellObjectDropped(cells[col].Object);
  }
  // The cells may go only now, after their objects have been handed to CellObjectDropped.
  if (static_cast<int>(data_.size()) > RowCount()) data_.resize(RowCount());
  for (TCellRow& cells : data_)
    if (static_cast<int>(cells.size()) > ColCount()) cells.resize(ColCount());
  TDrawGrid::SizeChanged(oldColCount, oldRowCount);
}

}  // namespace qz
