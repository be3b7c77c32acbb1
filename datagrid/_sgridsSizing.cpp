// Column and row sizing with the mouse, and fitting the columns to the client width.
#include "datagrid/_sgrids.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qz {

namespace {

// In pixels. FitColumns pins a column here once scaling would make it narrower, and EndSizing
// measures the columns behind against the same limit.
constexpr int MinFitWidth = 15;

// Working copy of a column during one fit. Scalable columns share the free room; Touched marks a
// width that must be written back although the column no longer scales.
struct TFitColumn {
  int Width;
  bool Scalable;
  bool Touched;
};

// The width col takes up: never below the fitting minimum (or its own width when that is less), so that it
// is neither hidden nor negative when even the minimum widths do not fit.
int TakenUpWidth(int width, int delta) { return std::max(width + delta, std::min(width, MinFitWidth)); }

}  // namespace

// ---- hit test and sizing line ------------------------------------------------------------------------

int T_CustomGrid::HitSizingLine(int x, int y, int& index, int& pos, int& ofs) {
  index = -1;
  TGridOptions options = options_;
  // In the designer both kinds of sizing are on, whatever the options say.
  if (ComponentState().Contains(csDesigning)) options += TGridOptions{goRowSizing, goColSizing};
  const bool colSizing = options.Contains(goColSizing);
  const bool rowSizing = options.Contains(goRowSizing);
  if (!colSizing && !rowSizing) return 0;
  const TGridGeometry g = CalcGeometry();
  // Looks for a cell boundary near p along one axis. With a line width of 1 the zone is 7 and back
  // is 3, so a boundary at 100 is hit from 97 to 104. For p = 98 ofs becomes 2, which TrackSizing
  // adds again so that the line does not jump to the pointer.
  auto hit = [&](const TGridAxis& a, int p) {
    const int zone = std::max(7, a.LineWidth);
    const int back = a.LineWidth < 7 ? (7 - a.LineWidth) / 2 : 0;
    int boundary = a.FixedEnd;
    for (int c = a.FirstCell; c < a.CellCount; ++c) {
      boundary += a.Extent(c);
      if (boundary > a.VisibleEnd) break;
      if (p >= boundary - back && p <= boundary - back + zone) {
        pos = boundary;
        ofs = boundary - p;
        index = c;
        return true;
      }
      boundary += a.LineWidth;
    }
    // No boundary was near. When the cells reach the edge of the available room, its last pixels
    // still grab the cell behind LastFullCell, whose own boundary may lie out of sight.
    if (a.VisibleEnd != a.AvailableExtent || p < a.AvailableExtent - back || p > a.AvailableExtent) return false;
    pos = a.AvailableExtent;
    ofs = pos - p;
    index = a.LastFullCell + 1;
    return true;
  };
  // Columns are grabbed only inside the fixed rows, and rows only inside the fixed columns. The
  // result becomes gridState_: 2 sizes a column, 1 a row, 0 nothing.
  if (x >= g.Cols.FixedEnd && colSizing) return y < g.Rows.FixedEnd && hit(g.Cols, x) ? 2 : 0;
  if (y >= g.Rows.FixedEnd && rowSizing && x < g.Cols.FixedEnd) return hit(g.Rows, y) ? 1 : 0;
  return 0;
}

// Drawn with an XOR pen, so a second call at the same sizingPos_ erases the line. Calls therefore
// come in pairs, with sizingPos_ and gridState_ unchanged between them. The pen belongs to the
// grid's canvas and gets its old settings back.
void T_CustomGrid::DrawSizingLine() {
  if (!HandleAllocated()) return;
  const TGridGeometry g = CalcGeometry();
  TPen* pen = Canvas()->Pen();
  const TPenStyle style = pen->Style();
  const TPenMode mode = pen->Mode();
  const int width = pen->Width();
  const TColor color = pen->Color();
  pen->SetStyle(psDot);
  pen->SetMode(pmXor);
  pen->SetWidth(1);
  pen->SetColor(TColor(0x800000));
  if (gridState_ == 1) {
    Canvas()->MoveTo(0, sizingPos_);
    Canvas()->LineTo(g.Cols.VisibleEnd, sizingPos_);
  } else {
    Canvas()->MoveTo(sizingPos_, 0);
    Canvas()->LineTo(sizingPos_, g.Rows.VisibleEnd);
  }
  pen->SetStyle(style);
  pen->SetMode(mode);
  pen->SetWidth(width);
  pen->SetColor(color);
}

bool T_CustomGrid::StartSizing(int x, int y) {
  gridState_ = HitSizingLine(x, y, sizingIndex_, sizingPos_, sizingOfs_);
  if (gridState_ == 0) return false;
  DrawSizingLine();
  return true;
}

void T_CustomGrid::TrackSizing(int x, int y) {
  // Erases the line at its old place, which has to happen before sizingPos_ changes.
  DrawSizingLine();
  sizingPos_ = (gridState_ == 1 ? y : x) + sizingOfs_;
  DrawSizingLine();
}

// Takes the line away and applies the new size. False means only that a widening was refused; a
// size that is too small or an index out of range changes nothing and still gives true.
bool T_CustomGrid::EndSizing(int x) {
  DrawSizingLine();
  const bool cols = gridState_ == 2;
  const TGridGeometry g = CalcGeometry();
  const TGridAxis& a = cols ? g.Cols : g.Rows;
  int start = a.FixedEnd;
  // Finds where the sized cell begins. With FixedEnd 21 and two cells of step 65 before it, start
  // is 151, so a line dropped at 200 gives a size of 49.
  for (int c = a.FirstCell; c < sizingIndex_; ++c) start += a.Step(c);
  const int size = sizingPos_ - start;
  if (size <= 1 || sizingIndex_ < 0 || sizingIndex_ >= (cols ? colCount_ : rowCount_)) return true;
  if (!cols) {
    SetRowHeights(sizingIndex_, size);
    return true;
  }
  if (x > mouseDownX_ && sizingIndex_ < colCount_ - 1) {
    // Widening is refused when the columns behind would average under the fitting minimum.
    double sum = 0;
    for (int c = sizingIndex_ + 1; c < colCount_; ++c) sum += GetColWidths(c);
    // Three columns of 20, 10 and 12 average 14 and refuse the widening; with 20, 12 and 12 the
    // average of 14.67 rounds to 15 and it goes ahead.
    if (std::lrint(sum / (colCount_ - sizingIndex_ - 1)) < MinFitWidth) return false;
  }
  SetColWidths(sizingIndex_, size);
  // The columns right of the dragged one take up the difference.
  FitColumnsToWidth(sizingIndex_, true);
  return true;
}

void T_CustomGrid::CancelSizing() {
  if (gridState_ != 0) DrawSizingLine();
  gridState_ = 0;
}

// During a drag the running state picks the cursor, so it stays the same when the pointer leaves
// the boundary. Otherwise the hit test decides.
bool T_CustomGrid::SetSizingCursor() {
  POINT p{};
  GetCursorPos(&p);
  const TPoint client = ScreenToClient(TPoint{p.x, p.y});
  int index = 0, pos = 0, ofs = 0;
  const int state = gridState_ != 0 ? gridState_ : HitSizingLine(client.x, client.y, index, pos, ofs);
  if (state == 0) return false;
  ::qz::SetCursor(CursorHandleOf(state == 1 ? crVSplit : crHSplit));
  return true;
}

// ---- fitting -----------------------------------------------------------------------------------------

void T_CustomGrid::FitColumnsToWidth(int col, bool after) {
  HideEditor();
  if (Fitting || ComponentState().Contains(csLoading)) return;
  // Keeps a nested call, for instance one set off by a width change, from starting a second fit.
  // It is cleared on an exception too, or no later fit would run.
  Fitting = true;
  try {
    FitColumns(col, after);
  } catch (...) {
    Fitting = false;
    throw;
  }
  Fitting = false;
  ColWidthsChanged();
}

void T_CustomGrid::FitColumns(int col, bool after) {
  std::vector<TFitColumn> cols(static_cast<std::size_t>(colCount_));
  for (int i = 0; i < colCount_; ++i) {
    const int width = GetColWidths(i);
    // after picks the side of col that gives or takes room; col itself does not scale. With col =
    // -1 and after set, all columns past fixedCols_ scale except those of width -1.
    cols[i] = {width, ((i > col && after) || (i < col && !after)) && i > fixedCols_ && width != -1, false};
  }
  const int lineWidth = CalcGeometry().Cols.LineWidth;
  int minPos = 0, maxPos = 0;
  const bool barShown = HandleAllocated() && GetScrollRange(Handle(), SB_VERT, &minPos, &maxPos) && maxPos > minPos;
  // The client width already excludes a visible scroll bar. While there is none its width is kept
  // free, so the columns still fit when it appears.
  const int room = ClientWidth() - (barShown ? 0 : GetSystemMetrics(SM_CXVSCROLL));
  auto available = [&] {
    int a = room;
    for (const TFitColumn& c : cols) a -= (c.Scalable ? 0 : c.Width) + lineWidth;
    return a;
  };
  auto scalableTotal = [&] {
    int total = 0;
    for (const TFitColumn& c : cols) total += c.Scalable ? c.Width : 0;
    return total;
  };
  const bool hasCol = col >= 0 && col < colCount_;
  if (available() < 0 && hasCol) {
    // Even the fixed part does not fit: the others get the minimum, col what remains.
    int rest = room;
    for (int i = 0; i < colCount_; ++i) {
      if (cols[i].Scalable) cols[i].Width = MinFitWidth;
      if (i != col) rest -= cols[i].Width;
      rest -= lineWidth;
    }
    // Room 100, line width 1, col at 120 and two scalable columns: available is -23, rest is 100 -
    // 3 - 30 = 67, and col becomes 67.
    cols[col] = {TakenUpWidth(cols[col].Width, rest - cols[col].Width), false, true};
  } else {
    int target = available();
    int total = scalableTotal();
    // Each pass scales all scalable columns or pins one at the minimum and starts over with the
    // rest. A total of 0 means that none are left to scale.
    while (total != 0 && total != target) {
      if (std::abs(total - target) == 1) {
        // The pixel goes to the last scalable column, so that the columns fill the width exactly.
        auto last = std::find_if(cols.rbegin(), cols.rend(), [](const TFitColumn& c) { return c.Scalable; });
        last->Width += target - total;
        total = target;
        break;
      }
      // Each column takes its share of what is still left, so rounding errors do not add up. Three
      // columns of 30 brought to 100 become 33, 34 and 33.
      int remainingTarget = target;
      int remainingTotal = total;
      for (TFitColumn& c : cols) {
        if (!c.Scalable) continue;
        const int width = MulDiv(c.Width, remainingTarget, remainingTotal);
        if (width < MinFitWidth) {
          // The pinned column now counts as fixed width in available(), so the next pass spreads
          // less room over fewer columns. Touched gets it written back at the end.
          c = {MinFitWidth, false, true};
          break;
        }
        remainingTarget -= width;
        remainingTotal -= c.Width;
        c.Width = width;
      }
      target = available();
      total = scalableTotal();
    }
    // Reached when no scalable column is left but the room does not come out even; col then takes
    // the difference.
    if (total != target && hasCol) {
      cols[col].Width = TakenUpWidth(cols[col].Width, target - total);
      cols[col].Touched = true;
    }
  }
  for (int i = 0; i < colCount_; ++i)
    if (cols[i].Scalable || cols[i].Touched) SetColWidths(i, cols[i].Width);
}

}  // namespace qz
