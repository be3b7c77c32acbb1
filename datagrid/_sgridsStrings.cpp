// The string grid: cells and objects in sparse lists, the long text as column -2, row and column views.
#include "datagrid/_sgrids.h"

#include "platform/classes/Consts.h"
#include "platform/rtl/Cp1252.h"

#include <algorithm>

namespace qz {

namespace {

TSPAQuantum QuantumFor(int count, int limit) { return count > limit ? SPALarge : SPASmall; }

// The indexes that hold an item, in order.
std::vector<int> ItemIndexes(const T_StringSparseList& list) {
  // Collected beforehand, because ClearView and CountsChanged empty the items while going through
  // them.
  std::vector<int> indexes;
  list.VisitItems([&](int index, const AnsiString&, TObject*) { return indexes.push_back(index), 0; });
  return indexes;
}

}  // namespace

// ---- row and column views ----------------------------------------------------------------------------

TGridCoord T_StringGridStrings::CellOf(int i) const {
  // The sign of index_ tells the kind of view: n stands for row n - 1, -n for column n - 1, and 0
  // for no cells. Item 5 of view 3 is column 5, row 2; item 5 of view -3 is column 2, row 5.
  if (index_ > 0) return {i, index_ - 1};
  if (index_ < 0) return {-index_ - 1, i};
  return {-1, -1};
}

AnsiString T_StringGridStrings::Get(int index) const {
  const TGridCoord c = CellOf(index);
  return c.X < 0 ? AnsiString() : grid_->GetCells(c.X, c.Y);
}

void T_StringGridStrings::Put(int index, const AnsiString& s) {
  const TGridCoord c = CellOf(index);
  // A view without cells passes column -1 here, which SetCells ignores.
  grid_->SetCells(c.X, c.Y, s);
}

TObject* T_StringGridStrings::GetObject(int index) const {
  const TGridCoord c = CellOf(index);
  return c.X < 0 ? nullptr : grid_->GetObjects(c.X, c.Y);
}

void T_StringGridStrings::PutObject(int index, TObject* object) {
  const TGridCoord c = CellOf(index);
  grid_->SetObjects(c.X, c.Y, object);
}

int T_StringGridStrings::GetCount() const {
  if (index_ > 0) return grid_->ColCount();
  return index_ < 0 ? grid_->RowCount() : 0;
}

// Fills the first empty cell instead of appending, since the number of cells is set by the grid.
// Returns -1 when none is empty. Without an object, the one already in that cell stays.
int T_StringGridStrings::AddObject(const AnsiString& s, TObject* object) {
  for (int i = 0; i < Count(); ++i) {
    if (!Get(i).empty()) continue;
    Put(i, s);
    if (object) PutObject(i, object);
    return i;
  }
  return -1;
}

void T_StringGridStrings::Insert(int, const AnsiString&) {
  RaiseGridError("Es können keine Zeilen des 'Grids' gelöscht oder eingefügt werden"_a);
}

void T_StringGridStrings::Delete(int) {
  RaiseGridError("Es können keine Zeilen des 'Grids' gelöscht oder eingefügt werden"_a);
}

void T_StringGridStrings::Clear() { grid_->ClearView(*this); }

void T_StringGridStrings::Assign(TPersistent* source) {
  auto* strings = dynamic_cast<TStrings*>(source);
  if (!strings) return TStrings::Assign(source);
  // Holds back repainting until EndUpdate, so that the cells lead to one Invalidate. The catch
  // block keeps the calls balanced, or the grid would stay in its updating state.
  BeginUpdate();
  try {
    // The shorter side sets the number copied: surplus source strings are dropped, and surplus
    // cells keep their content.
    for (int i = 0; i < std::min(strings->Count(), Count()); ++i) {
      Put(i, strings->Strings(i));
      PutObject(i, strings->Objects(i));
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void T_StringGridStrings::SetUpdateState(bool updating) { grid_->SetUpdateState(updating); }

// ---- string grid -------------------------------------------------------------------------------------

T_StringGrid::T_StringGrid(TComponent* owner)
    : T_DrawGrid(owner),
      data_(new T_SparseList(QuantumFor(RowCount(), 256))),
      rows_(new T_SparseList(QuantumFor(RowCount(), 256))),
      cols_(new T_SparseList(QuantumFor(ColCount(), 512))) {
  longTexts_.reserve(100);
}

// The sparse lists hold plain pointers, so views and rows are deleted here by hand. The long texts
// are told through BeforeFree and freed first, while the rows that point to them still exist.
T_StringGrid::~T_StringGrid() {
  for (auto& longText : longTexts_) longText->RowData()->BeforeFree();
  longTexts_.clear();
  for (T_SparseList* views : {rows_.get(), cols_.get()}) {
    views->VisitItems([](int, void* view) { return delete static_cast<T_StringGridStrings*>(view), 0; });
  }
  data_->VisitItems([](int, void* row) { return delete static_cast<T_StringSparseList*>(row), 0; });
}

// Column -1 reads as empty and -2 as the long text of the row, less one line break at its end:
// "a\r\n\r\n" gives "a\r\n". Reading a row without a list gives an empty text and creates nothing.
AnsiString T_StringGrid::GetCells(int col, int row) const {
  if (col == -1) return {};
  if (col == -2) {
    AnsiString text = LongText(row);
    if (text.ends_with("\r\n")) text.resize(text.size() - 2);
    return text;
  }
  T_StringSparseList* cells = RowList(row);
  return cells ? cells->Strings(col) : AnsiString();
}

AnsiString T_StringGrid::LongText(int row) const {
  // The long text hangs as an object on cell 0 of its row. An object of another class there reads
  // as no text, while GetLongTextObject throws for it.
  auto* longText = dynamic_cast<TLongTextObject2*>(GetObjects(0, row));
  return longText ? longText->Text() : AnsiString();
}

TObject* T_StringGrid::GetObjects(int col, int row) const {
  T_StringSparseList* cells = RowList(row);
  return cells ? cells->Objects(col) : nullptr;
}

void T_StringGrid::SetCells(int col, int row, const AnsiString& text) {
  if (col == -1) return;
  if (col == -2) {
    TLongTextObject2* longText = GetLongTextObject(row);
    // The text is kept either way; UseSecondLine decides only whether the row shows it.
    longText->SetText(text);
    // Without a second line to show, the row goes back to the default height.
    if (text.empty() || !UseSecondLine()) SetRowHeights(row, DefaultRowHeight());
  } else {
    // A copy, because the hook may replace the text before it is stored.
    AnsiString value = text;
    if (!WriteHooksOff) BeforeCellWrite(col, row, value);
    EnsureRow(row)->SetStrings(col, value);
    EnsureViews(col, row);
    CellChanged(col, row);
  }
  AfterCellWrite(col, row, {});
}

void T_StringGrid::SetObjects(int col, int row, TObject* object) {
  EnsureRow(row)->SetObjects(col, object);
  EnsureViews(col, row);
  CellChanged(col, row);
}

// Gives the row's long text and makes it on first use. longTexts_ owns the object and cell 0 only
// points to it, so both must be cleared together.
TLongTextObject2* T_StringGrid::GetLongTextObject(int row) {
  if (TObject* object = GetObjects(0, row)) {
    auto* longText = dynamic_cast<TLongTextObject2*>(object);
    if (!longText) throw EInvalidCast(SInvalidCast);
    return longText;
  }
  longTexts_.emplace_back(new TLongTextObject2(this, RowDataClass));
  TLongTextObject2* longText = longTexts_.back().get();
  SetObjects(0, row, longText);
  return longText;
}

T_StringSparseList* T_StringGrid::EnsureRow(int row) {
  if (T_StringSparseList* cells = RowList(row)) return cells;
  // Held by the unique_ptr until Put has stored the pointer, so that an exception there does not
  // leak the row. ViewFor does the same.
  auto cells = std::make_unique<T_StringSparseList>(QuantumFor(ColCount(), 512));
  data_->Put(row, cells.get());
  return cells.release();
}

T_StringGridStrings* T_StringGrid::ViewFor(int index, bool isColumn) {
  T_SparseList& views = isColumn ? *cols_ : *rows_;
  if (auto* view = static_cast<T_StringGridStrings*>(views.Get(index))) return view;
  // Shifted by one so that row 0 and column 0 differ: row 0 becomes 1 and column 0 becomes -1.
  // CellOf undoes this.
  auto view = std::make_unique<T_StringGridStrings>(this, isColumn ? -index - 1 : index + 1);
  views.Put(index, view.get());
  return view.release();
}

void T_StringGrid::EnsureViews(int col, int row) {
  ViewFor(col, true);
  ViewFor(row, false);
}

// During an update only a pending repaint is noted, which SetUpdateState carries out at the end.
// The editor is refreshed when its own cell changes, but not while SetEditText writes the editor's
// text back.
void T_StringGrid::CellChanged(int col, int row) {
  if (!IsConstructed()) return;
  if (updating_) repaintPending_ = true;
  else InvalidateCell(false, col, row);
  if (col == Col() && row == Row() && writeBackDepth_ == 0) RefreshEditor();
}

void T_StringGrid::SetUpdateState(bool updating) {
  updating_ = updating;
  if (updating || !repaintPending_) return;
  Invalidate();
  repaintPending_ = false;
}

// Objects that are not in longTexts_, null included, are left alone, so callers may pass whatever
// the cell holds. The cell still points to the freed object afterwards, so the caller must clear
// it or drop the row.
void T_StringGrid::ReleaseLongText(TObject* object) {
  auto found = std::find_if(longTexts_.begin(), longTexts_.end(), [&](const auto& l) { return l.get() == object; });
  if (found == longTexts_.end()) return;
  (*found)->RowData()->BeforeFree();
  longTexts_.erase(found);
}

void T_StringGrid::ClearView(const T_StringGridStrings& view) {
  std::vector<TGridCoord> cells;
  if (view.index_ > 0) {
    if (T_StringSparseList* list = RowList(view.index_ - 1))
      for (int col : ItemIndexes(*list)) cells.push_back({col, view.index_ - 1});
  } else if (view.index_ < 0) {
    for (int row = RowCount() - 1; row >= 0; --row) cells.push_back({-view.index_ - 1, row});
  }
  for (const TGridCoord& c : cells) {
    ReleaseLongText(GetObjects(c.X, c.Y));
    // Asked first because SetObjects would create a list for the row just to store null in it.
    if (RowList(c.Y)) SetObjects(c.X, c.Y, nullptr);
    // Items beyond the column count are emptied directly in the list, without the write hooks and
    // repainting of SetCells.
    if (c.X < ColCount()) SetCells(c.X, c.Y, {});
    else RowList(c.Y)->SetStrings(c.X, {});
  }
}

void T_StringGrid::CountsChanged(int oldCols, int oldRows) {
  T_DrawGrid::CountsChanged(oldCols, oldRows);
  // Cells outside the new counts go, so that a grid grown again starts empty there.
  for (int row = RowCount(); row < oldRows; ++row) {
    T_StringSparseList* cells = RowList(row);
    if (!cells) continue;
    // Only column 0 is looked at, because GetLongTextObject puts long texts nowhere else.
    ReleaseLongText(cells->Objects(0));
    data_->Put(row, nullptr);
    delete cells;
  }
  if (ColCount() >= oldCols) return;
  data_->VisitItems([&](int, void* p) {
    auto* cells = static_cast<T_StringSparseList*>(p);
    // Going from 5 to 3 columns empties columns 3 and 4 in each stored row; the rows themselves
    // stay.
    for (int col : ItemIndexes(*cells)) {
      if (col < ColCount()) continue;
      ReleaseLongText(cells->Objects(col));
      cells->SetObjects(col, nullptr);
      cells->SetStrings(col, {});
    }
    return 0;
  });
}

void T_StringGrid::StoreLoadTexts(const AnsiString& text1, const AnsiString& text2) {
  LoadText1 = text1;
  LoadText2 = text2;
  if (RowDataHandler) RowDataHandler->AfterLoad(this, text1, text2);
}

void T_StringGrid::NotifyAfterSave(int a, int b) {
  if (RowDataHandler) RowDataHandler->AfterSave(this, a, b);
}

AnsiString T_StringGrid::GetEditText(bool second, int col, int row) {
  // second reads the long text, yet the handler still gets the real column. It may replace the
  // text shown in the editor without changing the cell.
  AnsiString text = GetCells(second ? -2 : col, row);
  if (OnGetEditText) OnGetEditText(this, col, row, text);
  return text;
}

// Returns true when the cell already held the text; nothing is written then, but the base class is
// still told. The counter, lowered on an exception too, keeps CellChanged from refreshing the
// editor that is just handing over its text.
bool T_StringGrid::SetEditText(bool second, int col, int row, const AnsiString& text) {
  bool equal = false;
  ++writeBackDepth_;
  try {
    equal = GetCells(second ? -2 : col, row) == text;
    if (!equal) SetCells(second ? -2 : col, row, text);
  } catch (...) {
    --writeBackDepth_;
    throw;
  }
  --writeBackDepth_;
  T_DrawGrid::SetEditText(second, col, row, text);
  return equal;
}

void T_StringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  if (DefaultDrawing()) Canvas()->TextRect(rect, rect.left + 2, rect.top + 2, GetCells(col, row));
  T_DrawGrid::DrawCell(col, row, rect, state);
}

// The items move within each row's list, while RowMoved moves whole rows. The views need no
// change, since they find their cells by index.
void T_StringGrid::ColumnMoved(int from, int to) {
  data_->VisitItems([&](int, void* cells) { return static_cast<T_StringSparseList*>(cells)->Move(from, to), 0; });
  Invalidate();
  T_DrawGrid::ColumnMoved(from, to);
}

void T_StringGrid::RowMoved(int from, int to) {
  data_->Move(from, to);
  Invalidate();
  T_DrawGrid::RowMoved(from, to);
}

}  // namespace qz
