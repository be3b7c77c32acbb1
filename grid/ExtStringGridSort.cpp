// Sorting rows by a column, by a list of columns and within node groups; putting rows back; the header click.
#include "grid/ExtStringGrid.h"
#include "htmlmarkup/HTMLMarkup.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysTime.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace qz {

namespace {

// Orders the grid's rows and runs the header click that starts it. A release on the sort row
// passes from MouseUp to HeaderClickSort, which sorts by one column, by the index list or within
// node groups, or puts the rows back. The three sorts run inside RunSort, which adds scratch rows,
// notes the current row and restores the grid even after an exception. The quicksorts compare rows
// through CompareCells against a pivot copied to a scratch row, and exchange them through
// SwapRows. SwapRows also permutes rowOrigins_, the record UnsortRows later sorts by to restore
// the earlier order.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int Sign(int v) { return (v > 0) - (v < 0); }

// The plain number conversion: optional sign, digits with a point, an exponent; nothing else.
bool PlainNumber(const AnsiString& s, Extended& value) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Counts digits on both sides of the point, so "5." and ".5" pass while "-" and "." fail.
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    if (e == s.size() || !IsDigit(s[e])) return false;
    while (e < s.size() && IsDigit(s[e])) ++e;
    i = e;
  }
  if (i != s.size()) return false;
  // strtold alone would also take leading blanks, hexadecimal and "inf", hence the check of the
  // whole text first. An exponent too large for the type gives infinity, which counts as no
  // number.
  value = std::strtold(s.c_str(), nullptr);
  return std::isfinite(value);
}

// What a text that is no number counts: its leading digits, those after a point appended as decimals.
Extended LeadingDigits(const AnsiString& s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // For "3.25kg" value becomes 3, then 3.2 with scale 0.1, then 3.25 with scale 0.01, and the "k"
  // ends the loop.
  Extended value = 0, scale = 1;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (s[i] == '.' && !point) {
      point = true;
    } else if (IsDigit(s[i])) {
      if (point) {
        scale /= 10;
        value += (s[i] - '0') * scale;
      } else {
        value = value * 10 + (s[i] - '0');
      }
    } else {
      break;
    }
  }
  return value;
}

// Removes the first occurrence wherever it stands, not just at the start or end of the text.
void RemoveFirst(AnsiString& s, const AnsiString& part) {
  if (part.empty()) return;
  std::size_t at = s.find(part);
  if (at != AnsiString::npos) s.erase(at, part.size());
}

// Thousand separators must go before the decimal separator becomes a point. With '.' for thousands
// and ',' for decimals, "1.234,5" turns into "1234,5" and then "1234.5"; the other order would
// erase the decimal point as well.
AnsiString NumericText(AnsiString s, const AnsiString& prefix, const AnsiString& suffix, bool noThousands) {
  RemoveFirst(s, prefix);
  RemoveFirst(s, suffix);
  if (noThousands) std::erase(s, ThousandSeparator);
  if (DecimalSeparator != '.') {
    std::size_t at = s.find(DecimalSeparator);
    if (at != AnsiString::npos) s[at] = '.';
  }
  return s;
}

// An empty text counts as 0. Two texts that are both no numbers compare equal; if just one is, its
// leading digits stand in, so "12 pcs" against "9" compares 12 with 9 and gives 1.
int CompareNumeric(const AnsiString& t1, const AnsiString& t2, const AnsiString& prefix, const AnsiString& suffix,
                   bool noThousands) {
  const AnsiString s1 = NumericText(t1, prefix, suffix, noThousands), s2 = NumericText(t2, prefix, suffix, noThousands);
  Extended v1 = 0, v2 = 0;
  const bool ok1 = PlainNumber(s1, v1) || s1.empty(), ok2 = PlainNumber(s2, v2) || s2.empty();
  if (!ok1 && !ok2) return 0;
  if (!ok1) v1 = LeadingDigits(s1);
  if (!ok2) v2 = LeadingDigits(s2);
  return v1 > v2 ? 1 : v1 != v2 ? -1 : 0;
}

// Empty or unreadable text yields 0, so such cells tie with one another and come before later
// dates in ascending order.
TDateTime DateOf(const AnsiString& s, int style) {
  if (s.empty()) return 0;
  try {
    if (style == 6) return DateFromDMY(s);
    if (style == 7) return DateFromMDY(s);
  } catch (const EConvertError&) {
    return 0;
  }
  TDateTime value = 0;
  return TryStrToDateTime(s, value) ? value : 0;
}

int CompareBytes(const AnsiString& a, const AnsiString& b) { return Sign(a.compare(b)); }

// Style 0 as the first row's cell decides it.
int AutomaticStyle(bool checkBox, const AnsiString& s) {
  if (checkBox) return 15;
  if (NumberKind(s) <= 1) return 2;
  std::size_t at = s.find('/');
  // Takes "5/12" or "05/12" as a date: the slash must be the second or third character, with a
  // digit on both sides. "a/b" falls through to byte comparison.
  if ((at == 1 || at == 2) && at + 1 < s.size() && IsDigit(s[at - 1]) && IsDigit(s[at + 1])) return 3;
  return 1;
}

}  // namespace

void TExtStringGrid::GetFormat(int col, int& style, AnsiString& prefix, AnsiString& suffix) {
  if (OnGetFormat) OnGetFormat(this, col, style, prefix, suffix);
}

int TExtStringGrid::ImageNumber(int col, int row) const {
  const TCellGraphic* graphic = GetCellGraphic(col, row);
  return graphic && (graphic->CellType == ctImageList || graphic->CellType == ctDataImage) ? graphic->CellIndex : -1;
}

// The quicksort scans test for exactly 1 or -1, so library comparisons go through Sign, and the
// handlers of styles 8 and 12 must answer -1, 0 or 1 themselves. GetFormat runs for each pair
// compared and may replace the starting style.
int TExtStringGrid::CompareCells(int col, int row1, int row2) {
  int style = sortSettings_->AutoFormat ? 0 : 1;
  AnsiString prefix, suffix;
  GetFormat(col, style, prefix, suffix);
  const AnsiString s1 = Cells(col, row1), s2 = Cells(col, row2);
  // The style is chosen again for each pair, from row1 alone, which may be the pivot row.
  if (style == 0) style = AutomaticStyle(HasCheckBox(col, row1), s1);
  int res = 1;
  switch (style) {
    case 1: case 5: res = CompareBytes(s1, s2); break;
    case 2: case 9: res = CompareNumeric(s1, s2, prefix, suffix, style == 9); break;
    case 3: case 6: case 7: {
      const TDateTime d1 = DateOf(s1, style), d2 = DateOf(s2, style);
      res = d1 > d2 ? 1 : d1 < d2 ? -1 : 0;
      break;
    }
    case 4: res = CompareBytes(UpperCase(s1), UpperCase(s2)); break;
    case 8: res = 0; if (OnCustomCompare) OnCustomCompare(this, s1, s2, res); break;
    case 10: res = Sign(AnsiCompareStr(s1, s2)); break;
    case 11: res = Sign(AnsiCompareText(s1, s2)); break;
    case 12: res = 0; if (OnRawCompare) OnRawCompare(this, col, row1, row2, res); break;
    case 13: res = CompareBytes(MarkupToPlainText(s1), MarkupToPlainText(s2)); break;
    case 14: {
      const int i1 = ImageNumber(col, row1), i2 = ImageNumber(col, row2);
      res = i2 < i1 ? 1 : i1 == i2 ? 0 : -1;
      break;
    }
    case 15: {
      bool b1 = false, b2 = false;
      GetCheckBoxState(col, row1, b1);
      GetCheckBoxState(col, row2, b2);
      res = b1 == b2 ? 0 : b1 ? 1 : -1;
      break;
    }
    default: break;
  }
  // A single blank overrides the result of the style. QuickSort reads results against the
  // direction, so the sign is flipped for descending: with blLast a blank s1 gives -1, which
  // QuickSort then takes as "comes later", and blanks still end up last.
  if (sortSettings_->IgnoreBlanks && s1.empty() != s2.empty()) {
    int blankSide = sortSettings_->BlankPos == blLast ? 1 : -1;
    if (sortSettings_->Direction == sdDescending) blankSide = -blankSide;
    res = s1.empty() ? blankSide : -blankSide;
  }
  return res;
}

// With Full set, a tie is settled by the columns to the right, up to the last one. While RunSort
// is active ColCount() includes the hidden columns, so they can break ties too.
int TExtStringGrid::CompareRows(int col, int row1, int row2) {
  int res = CompareCells(col, row1, row2);
  while (res == 0 && sortSettings_->Full && col <= ColCount() - 2) res = CompareCells(++col, row1, row2);
  return res;
}

// An index entry holds the column in its low 31 bits and marks descending order with the sign bit:
// 0x80000003 is column 3, descending. Negating the result there lets QuickSortIndexed test for 1
// whatever the direction. Without Full the first entry alone decides.
int TExtStringGrid::CompareRowsIndexed(int depth, int row1, int row2) {
  const int entry = sortIndex_.Items(depth);
  const int res = CompareCells(entry & 0x7FFFFFFF, row1, row2);
  if (res != 0 || !sortSettings_->Full) return entry < 0 ? -res : res;
  return depth + 1 < sortIndex_.Count() ? CompareRowsIndexed(depth + 1, row1, row2) : 0;
}

// The partition may swap the middle row away, so its cells are copied to a row that stays put. The
// objects are copied as well because check boxes and images are compared through the cell, not its
// text.
void TExtStringGrid::CopyToPivot(int row) {
  for (int col = 0; col < ColCount(); ++col) {
    SetRawCells(col, pivotRow_, OnGetDisplText ? Cells(col, row) : RawCells(col, row));
    SetObjects(col, pivotRow_, Objects(col, row));
  }
}

// Partitions around the copied middle row; lo and hi are inclusive. Multiplying nothing by the
// direction, it compares results with dir instead, so descending order uses the same scans. Rows
// equal to the pivot stop both scans, and the bounds on i and j keep them inside the range.
void TExtStringGrid::QuickSort(int col, int lo, int hi) {
  const int dir = sortSettings_->Direction == sdAscending ? 1 : -1;
  CopyToPivot((lo + hi) / 2);
  int i = lo, j = hi;
  do {
    while (CompareRows(col, pivotRow_, i) == dir && i < hi) ++i;
    while (CompareRows(col, j, pivotRow_) == dir && lo < j) --j;
    if (i <= j) {
      // Rows that compare equal stay where they are, which saves needless exchanges; the sort as a
      // whole is still not stable.
      if (i != j && CompareRows(col, i, j) != 0) SwapRows(i, j);
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) QuickSort(col, lo, j);
  if (i < hi) QuickSort(col, i, hi);
}

void TExtStringGrid::QuickSortIndexed(int lo, int hi) {
  CopyToPivot((lo + hi) / 2);
  int i = lo, j = hi;
  do {
    while (CompareRowsIndexed(0, pivotRow_, i) == 1 && i < hi) ++i;
    while (CompareRowsIndexed(0, j, pivotRow_) == 1 && lo < j) --j;
    if (i <= j) {
      if (i < j) SwapRows(i, j);
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) QuickSortIndexed(lo, j);
  if (i < hi) QuickSortIndexed(i, hi);
}

// Whatever belongs to a row has to move here, since the sorts and UnsortRows both exchange rows
// through this method. rowOrigins_ moves first, so it stays in step in single column mode too.
void TExtStringGrid::SwapRows(int row1, int row2) {
  EndEditForChange();  // also the single column's swap, which writes its cells one by one
  const auto origins = static_cast<int>(rowOrigins_.size());
  if (row1 >= 0 && row2 >= 0 && row1 < origins && row2 < origins)
    std::swap(rowOrigins_[static_cast<std::size_t>(row1)], rowOrigins_[static_cast<std::size_t>(row2)]);
  // Just the sort column's text and object change places. Heights, selection marks and trackedRow_
  // stay, because the rows themselves do not move.
  if (sortSettings_->SingleColumn) {
    const int col = sortSettings_->Column;
    const AnsiString text = RawCells(col, row1);
    TObject* object = Objects(col, row1);
    SetRawCells(col, row1, RawCells(col, row2));
    SetObjects(col, row1, Objects(col, row2));
    SetRawCells(col, row2, text);
    SetObjects(col, row2, object);
    return;
  }
  TCellRow first = TakeRowCells(row1);
  PutRowCells(row1, TakeRowCells(row2));
  PutRowCells(row2, std::move(first));
  const int h1 = RowHeights(row1), h2 = RowHeights(row2);
  if (h1 != h2) {
    SetRowHeights(row1, h2);
    SetRowHeights(row2, h1);
  }
  if (mouseActions_->DisjunctRowSelect() && navigation_->MoveRowOnSort) {
    const bool mark1 = RowSelect(row1);
    SetRowSelect(row1, RowSelect(row2));
    SetRowSelect(row2, mark1);
  }
  // trackedRow_ follows the row that was current when the sort began, so RunSort can find it again
  // afterwards.
  if (trackedRow_ == row1) {
    trackedRow_ = row2;
  } else if (trackedRow_ == row2) {
    trackedRow_ = row1;
  }
}

// Declares the present order to be the original one: entry i tells where the row now at i stood,
// so it starts as i.
void TExtStringGrid::ResetRowOrigins() {
  rowOrigins_.resize(static_cast<std::size_t>(RowCount()));
  for (std::size_t i = 0; i < rowOrigins_.size(); ++i) rowOrigins_[i] = static_cast<int>(i);
}

// The sort callback gets the last normal row, read before the scratch rows are added. followAlways
// makes the current cell follow its row even without MoveRowOnSort.
void TExtStringGrid::RunSort(bool keepIndex, bool followAlways, const std::function<void(int lastRow)>& sort) {
  if (rowOrigins_.size() != static_cast<std::size_t>(RowCount())) ResetRowOrigins();
  if (!keepIndex) sortIndex_.Clear();
  // Swaps move whole rows, fixed cells included. Column 0 is therefore saved here and written back
  // by undo, so that row headers keep their places.
  const bool keepFirstColumn = sortSettings_->NormalCellsOnly && FixedCols() > 0;
  const int oldCount = RowCount(), oldRow = Row(), lastRow = LastNormalRow();
  const int oldColCount = ColCount(), lastWidth = ColWidths(oldColCount - 1);
  std::vector<TStringGrid::TCell> firstColumn;
  if (keepFirstColumn)
    for (int row = 0; row < oldCount; ++row) firstColumn.push_back({RawCells(0, row), Objects(0, row)});
  BeginUpdate();
  // Three scratch rows (the second-to-last holds the pivot); hidden data widens the rows it moves with.
  TBaseGrid::SetRowCount(oldCount + 3);
  SetDisplTextRowLimit(oldCount);
  if (hiddenColumnCount_ > 0) TBaseGrid::SetColCount(oldColCount + hiddenColumnCount_);
  pivotRow_ = oldCount + 1;
  trackedRow_ = oldRow;
  // Runs on success and on failure. The scratch rows are emptied of objects first, since the pivot
  // row shares its pointers with a real row, and the last column's width is set again after the
  // hidden columns are taken off.
  auto undo = [&] {
    for (int row = oldCount; row < oldCount + 3; ++row)
      for (int col = 0; col < ColCount(); ++col) SetObjects(col, row, nullptr);
    if (ColCount() != oldColCount) {
      TBaseGrid::SetColCount(oldColCount);
      SetColWidths(oldColCount - 1, lastWidth);
    }
    TBaseGrid::SetRowCount(oldCount);
    SetDisplTextRowLimit(oldCount);
    for (int row = 0; row < static_cast<int>(firstColumn.size()); ++row) {
      SetRawCells(0, row, firstColumn[static_cast<std::size_t>(row)].Text);
      SetObjects(0, row, firstColumn[static_cast<std::size_t>(row)].Object);
    }
    pivotRow_ = -1;
    EndUpdate();
  };
  try {
    // With fewer than two normal rows there is nothing to order.
    if (lastRow > FixedRows()) sort(lastRow);
  } catch (...) {
    undo();
    throw;
  }
  const int target = followAlways || navigation_->MoveRowOnSort ? trackedRow_ : oldRow;
  // The scratch rows must be gone before SetRow, and target is read first, while trackedRow_ still
  // describes the finished sort.
  undo();
  if (target == Row() || target < 0 || target >= RowCount()) return;
  if (followAlways) {
    SetRow(target);
    return;
  }
  const bool editing = editInProgress_;
  // The flag is down just for the SetRow call and gets its former value back afterwards.
  editInProgress_ = false;
  SetRow(target);
  editInProgress_ = editing;
}

void TExtStringGrid::SortColumn() {
  RunSort(false, false, [this](int lastRow) { QuickSort(sortSettings_->Column, FixedRows(), lastRow); });
}

void TExtStringGrid::SortIndexed() {
  if (sortIndex_.Count() == 0) throw EExtGridError("No indexes specified for indexed sort");
  RunSort(true, false, [this](int lastRow) { QuickSortIndexed(FixedRows(), lastRow); });
}

void TExtStringGrid::SortGroups() {
  RunSort(true, true, [this](int lastRow) {
    for (int row = FixedRows(); row <= lastRow; ++row) {
      if (!IsNode(row) || IsNodeContracted(row) || NodeSpan(row) <= 2) continue;
      // NodeSpan counts the node itself: a node at row 5 with span 4 sorts rows 6 to 8. The node
      // row lies outside the range, and a span of 2 has a single child, hence the test above.
      QuickSort(sortSettings_->Column, row + 1, std::min(row + NodeSpan(row) - 1, lastRow));
    }
  });
}

void TExtStringGrid::UnsortRows() {
  if (rowOrigins_.size() != static_cast<std::size_t>(RowCount())) {
    ResetRowOrigins();  // the rows changed since the sort: nothing to put back
    return;
  }
  // SwapRows changes rowOrigins_ while this runs, so the partition works on its own copy and swaps
  // it in parallel. Origins {0, 3, 1, 2} with one fixed row become {0, 1, 3, 2} and then {0, 1, 2,
  // 3}.
  std::vector<int> work = rowOrigins_;
  std::function<void(int, int)> sortRange = [&](int lo, int hi) {
    const int pivot = work[static_cast<std::size_t>((lo + hi) / 2)];
    int i = lo, j = hi;
    do {
      while (work[static_cast<std::size_t>(i)] < pivot) ++i;
      while (work[static_cast<std::size_t>(j)] > pivot) --j;
      if (i <= j) {
        if (i != j) {
          SwapRows(i, j);
          std::swap(work[static_cast<std::size_t>(i)], work[static_cast<std::size_t>(j)]);
        }
        ++i;
        --j;
      }
    } while (i <= j);
    if (lo < j) sortRange(lo, j);
    if (i < hi) sortRange(i, hi);
  };
  BeginUpdate();
  try {
    if (FixedRows() < RowCount() - 1) sortRange(FixedRows(), RowCount() - 1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TExtStringGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (std::exchange(pressRefused_, false)) return;  // the release of a refused press does nothing
  const bool releaseIgnored = std::exchange(releaseIgnored_, false);
  // The proportional bars follow the sizes the base grid's release has settled.
  const auto refreshBars = [this] {
    UpdateProportionalVert();
    UpdateProportionalHorz();
  };
  if (button == mbLeft && (EndFixedColSizing(x) || ReleaseCellControl(MouseCoord(x, y), x, y))) {
    TBaseGrid::MouseUp(button, shift, x, y);
    refreshBars();
    return;
  }
  if (button == mbLeft && headerPressed_) {  // a pressed fixed cell is drawn raised again
    headerPressed_ = false;
    RECT r = headerPressRect_;
    InvalidateRect(Handle(), &r, FALSE);
  }
  // Taken before the base grid handles the release, so that SelectionChangedSince has the earlier
  // selection to compare with.
  const TGridRect selection = Selection();
  if (dragPending_ && button == mbLeft) {  // a press on the selection that did not drag clicks its cell
    dragPending_ = false;
    if (dragPress_.X >= FixedCols() && dragPress_.Y >= FixedRows()) FocusCell(dragPress_.X, dragPress_.Y, true);
  }
  // The press is used up here, before the early returns below, so a later release cannot sort on
  // its account.
  const TGridCoord press = sortPress_;
  sortPress_ = {-1, -1};
  if (button == mbLeft) {
    EndMove();
    hoverZone_ = 0;
    CloseSizingHint();
    if (CancelSizingOutside(x, y)) return refreshBars();
  }
  TBaseGrid::MouseUp(button, shift, x, y);
  if (button == mbLeft) refreshBars();
  SelectionChangedSince(selection);
  if (button == mbLeft) EndSelectionResize();
  if (button == mbLeft) DisjunctRelease(shift, x, y);
  if (button == mbLeft) ReleaseControlButton();
  // A release that ended a move or a resize goes no further, or dragging a header border would
  // also sort.
  if (button != mbLeft || moveEnded_ || sized_) return;
  const TGridCoord cell = MouseCoord(x, y);
  if (cell.X < 0 || cell.Y < 0 || (cell.X < FixedCols() && !sortSettings_->FixedCols)) return;
  RaiseMouseUpEvents(cell);
  const int sortRow = sortSettings_->Row();
  // Press and release must both lie on the sort row; the column sorted is the one under the
  // release.
  if (releaseIgnored || press.Y != sortRow || cell.Y != sortRow) return;
  if (FixedRows() == 0 || !sortSettings_->Show || RowCount() <= 2) return;
  bool doSort = true;
  if (OnCanSort) OnCanSort(this, RealColIndex(cell.X), doSort);
  if (doSort) {
    HeaderClickSort(RealColIndex(cell.X), shift);
  } else {
    RepaintCell(cell.X, cell.Y);
  }
}

// Gives up if the open editor cannot be closed. Merged columns are split before rows move and
// merged again at the end.
void TExtStringGrid::HeaderClickSort(int col, TShiftState shift) {
  TSortSettings& s = *sortSettings_;
  if (!EndCellEdit()) return;
  if (rowOrigins_.size() != static_cast<std::size_t>(RowCount())) ResetRowOrigins();
  if (s.AutoColumnMerge)
    for (int c = 0; c < ColCount(); ++c) UnmergeColumn(c);
  const DWORD start = GetTickCount();
  if (s.IndexShow) {
    // Shift extends the list, a plain click replaces it. With columns 2 and 4 listed, clicking 4
    // leaves 4 alone, clicking it again toggles it, and Shift with 2 then appends 2.
    if (shift.Contains(ssShift) ? sortIndex_.FindIndex(col) < 0 : !(sortIndex_.Count() == 1 && sortIndex_.FindIndex(col) == 0)) {
      if (!shift.Contains(ssShift)) sortIndex_.Clear();
      sortIndex_.AddIndex(col, true);
    } else {
      sortIndex_.ToggleIndex(col);
    }
    SortIndexed();
  } else {
    bool restore = false;
    if (col == s.Column) {
      // Tested before the direction flips. Starting from ascending with UndoSort on, the first
      // click sorts ascending, the second descending, and the third restores the rows and sets
      // Column to -1, so the next click starts afresh. In a grid with nodes the groups are sorted
      // instead.
      restore = s.Direction != s.InitSortDirection && s.UndoSort;
      s.Direction = s.Direction == sdAscending ? sdDescending : sdAscending;
    } else {
      s.Direction = s.InitSortDirection;
      s.Column = col;
    }
    const bool keepScroll = navigation_->KeepHorizScroll && Options().Contains(goRowSelect);
    const int leftCol = LeftCol();
    if (keepScroll) BeginUpdate();
    try {
      if (HasNodes()) {
        SortGroups();
      } else if (restore) {
        UnsortRows();
        s.Column = -1;
      } else {
        SortColumn();
      }
    } catch (...) {
      if (keepScroll) EndUpdate();
      throw;
    }
    if (keepScroll) {
      SetLeftCol(leftCol);
      EndUpdate();
    }
  }
  // Unsigned subtraction stays right when the tick counter wraps round during the sort.
  sortDuration_ = GetTickCount() - start;
  if (s.AutoColumnMerge)
    for (int i = 0; i < mergedColumns_.Count(); ++i) MergeColumn(mergedColumns_.Items(i), i == 0);
  if (OnClickSort) OnClickSort(this, s.Column);
}

}  // namespace qz
