// Painting the grid: the lines and the cells of the four areas (fixed corner, fixed row, fixed column and the
// scrolling cells), only as far as they are on screen, and the inverted lines shown while sizing and moving.
#include "platform/controls/GridsInternal.h"

namespace qz {

using namespace grids;

namespace {

// A solid brush that lives for one paint.
class TSolidBrush {
 public:
  // ColorToRGB comes first because a TColor may name a system colour, while CreateSolidBrush takes
  // a plain RGB value.
  explicit TSolidBrush(TColor color) : brush_(CreateSolidBrush(ColorToRGB(color))) {}
  ~TSolidBrush() { DeleteObject(brush_); }
  // Copying is ruled out since the destructor deletes the GDI handle, and two copies would delete
  // the same one.
  TSolidBrush(const TSolidBrush&) = delete;
  TSolidBrush& operator=(const TSolidBrush&) = delete;
  HBRUSH Handle() const { return brush_; }

 private:
  HBRUSH brush_;
};

// Fills the lines after the cells of one axis across an area: vertical lines for columns, horizontal for rows.
void FillLines(HDC dc, const TGridAxisDrawInfo& a, int first, int start, int stop, int crossStart, int crossStop,
               bool vertical, HBRUSH brush) {
  int lw = a.EffectiveLineWidth;
  if (lw <= 0) return;
  int pos = start;
  for (int i = first; i < a.GridCellCount && pos < stop; ++i) {
    // A column or row with step 0 takes no room on screen, so it gets no line either and pos stays
    // where it is.
    if (a.Step(i) == 0) continue;
    // pos moves over the cell first and over its line afterwards. With start 0, two cells of 64
    // pixels and a line width of 1, the lines fill 64 to 65 and 129 to 130.
    pos += a.GetExtent(i);
    TRect line = vertical ? Rect(pos, crossStart, pos + lw, crossStop) : Rect(crossStart, pos, crossStop, pos + lw);
    FillRect(dc, &line, brush);
    pos += lw;
  }
}

}  // namespace

// Fills the gaps between the cells, area by area, with FillLines. A line that is switched off is
// still filled, in the background colour of its area, because PaintCells covers just the cells and
// would leave old pixels in the gaps.
void TCustomGrid::PaintLines(const TGridDrawInfo& info) {
  const TGridAxisDrawInfo &h = info.Horz, &v = info.Vert;
  if (h.EffectiveLineWidth <= 0 && v.EffectiveLineWidth <= 0) return;
  HDC dc = Canvas()->Handle();
  // Silver lines would vanish on a silver grid, so gray takes their place there. Both colours are
  // compared as RGB so that a system colour that looks silver counts too.
  TColor lineColor = ColorToRGB(Color()) == ColorToRGB(clSilver) ? clGray : clSilver;
  TSolidBrush fixedLine(clBlack), fixedFill(fixedColor_), line(lineColor), fill(Color());
  HBRUSH fixedVert = options_.Contains(goFixedVertLine) ? fixedLine.Handle() : fixedFill.Handle();
  HBRUSH fixedHorz = options_.Contains(goFixedHorzLine) ? fixedLine.Handle() : fixedFill.Handle();
  HBRUSH vert = options_.Contains(goVertLine) ? line.Handle() : fill.Handle();
  HBRUSH horz = options_.Contains(goHorzLine) ? line.Handle() : fill.Handle();
  // The four areas: (first column, first row, left, top, right, bottom, vertical brush, horizontal brush).
  struct Area {
    int col, row, left, top, right, bottom;
    HBRUSH vert, horz;
  };
  const Area areas[] = {
      {0, 0, 0, 0, h.FixedBoundary, v.FixedBoundary, fixedVert, fixedHorz},
      {LeftCol(), 0, h.FixedBoundary, 0, h.GridBoundary, v.FixedBoundary, fixedVert, fixedHorz},
      {0, TopRow(), 0, v.FixedBoundary, h.FixedBoundary, v.GridBoundary, fixedVert, fixedHorz},
      {LeftCol(), TopRow(), h.FixedBoundary, v.FixedBoundary, h.GridBoundary, v.GridBoundary, vert, horz},
  };
  for (const Area& a : areas) {
    // An area without width or height, such as the fixed ones when nothing is fixed, has no lines
    // to fill.
    if (a.right <= a.left || a.bottom <= a.top) continue;
    // The vertical lines run through the crossings and the horizontal ones are filled after them,
    // so a crossing ends up in the horizontal brush.
    FillLines(dc, h, a.col, a.left, a.right, a.top, a.bottom, true, a.vert);
    FillLines(dc, v, a.row, a.top, a.bottom, a.left, a.right, false, a.horz);
  }
}

// Walks the cells of one area from first, whose top left corner is at start, and adds each step
// until stop or the last cell is reached. Every cell begins with includeState and gets gdFocused
// and gdSelected added where they apply; color is the background of cells that are not
// highlighted.
void TCustomGrid::PaintCells(const TGridDrawInfo& info, TGridCoord first, TPoint start, TPoint stop, TColor color,
                             TGridDrawState includeState) {
  HDC dc = Canvas()->Handle();
  const bool designing = ComponentState().Contains(csDesigning);
  const bool focused = IsActiveControl();
  const TGridRect sel = Selection();
  UINT frame1 = 0, frame2 = 0;
  if (options_.Contains(goFixedVertLine)) {
    // frame1 collects the right and bottom edges and frame2 the left and top ones, each only for
    // the direction whose fixed lines are on. With both options off the two stay 0 and fixed cells
    // get no raised edge.
    frame1 |= BF_RIGHT;
    frame2 |= BF_LEFT;
  }
  if (options_.Contains(goFixedHorzLine)) {
    frame1 |= BF_BOTTOM;
    frame2 |= BF_TOP;
  }
  // The focused cell is highlighted like the rest of the selection only with one of these two
  // options; otherwise it keeps the plain background and stands out by its focus rectangle.
  const bool highlightFocused = !(options_ * TGridOptions{goDrawFocusSelected, goRowSelect}).Empty();
  // With goRowSelect the single cell gets no focus rectangle, as Paint draws one around the whole
  // selection instead.
  const bool focusRect = !designing && !options_.Contains(goRowSelect) &&
                         !(options_.Contains(goEditing) && options_.Contains(goAlwaysShowEditor));
  TFont* font = Canvas()->Font();
  TRect where;
  where.top = start.y;
  for (int row = first.Y; where.top < stop.y && row < rowCount_; ++row) {
    where.bottom = where.top + std::max(0, RowHeights(row));
    where.left = start.x;
    for (int col = first.X; where.left < stop.x && col < colCount_; ++col) {
      where.right = where.left + std::max(0, ColWidths(col));
      // Cells of zero size and cells outside the clipping region are skipped, so a small update
      // does not call DrawCell for the whole window.
      if (where.right > where.left && where.bottom > where.top && RectVisible(dc, &where)) {
        TGridDrawState state = includeState;
        if (focused && row == current_.Y && col == current_.X) state.Include(gdFocused);
        if (PointInGridRect(col, row, sel)) state.Include(gdSelected);
        // The focused cell is left to the editor while it is shown over it (a cell may refuse the editor).
        const bool underEditor = editorMode_ && inplaceEdit_ && inplaceEdit_->IsShown();
        if (!state.Contains(gdFocused) || !options_.Contains(goEditing) || !underEditor || designing) {
          if (defaultDrawing_ || designing) {
            font->SetColor(Font()->Color());
            font->Assign(Font());
            if (state.Contains(gdSelected) && (!state.Contains(gdFocused) || highlightFocused)) {
              Canvas()->Brush()->SetColor(clHighlight);
              font->SetColor(clHighlightText);
            } else {
              Canvas()->Brush()->SetColor(color);
            }
            Canvas()->FillRect(where);
          }
          // DrawCell is called with default drawing off as well. In that case, outside the
          // designer, neither the background nor the canvas font and brush have been prepared for
          // the cell.
          DrawCell(col, row, where, state);
          if (defaultDrawing_ && state.Contains(gdFixed) && (frame1 | frame2) != 0) {
            TRect edge = where;
            // Where no vertical line is drawn, the edge reaches over the gap so that the raised
            // frames of neighbours meet: a cell from 0 to 64 with line width 1 gets an edge up to
            // 65. The other branch does the same downwards.
            if (!(frame1 & BF_RIGHT)) edge.right += info.Horz.EffectiveLineWidth;
            else if (!(frame1 & BF_BOTTOM)) edge.bottom += info.Vert.EffectiveLineWidth;
            DrawEdge(dc, &edge, BDR_RAISEDINNER, frame1);
            DrawEdge(dc, &edge, BDR_RAISEDINNER, frame2);
          }
          if (defaultDrawing_ && focusRect && state.Contains(gdFocused)) ::qz::DrawFocusRect(dc, &where);
        }
      }
      where.left += info.Horz.Step(col);
    }
    where.top += info.Vert.Step(row);
  }
}

void TCustomGrid::Paint() {
  // The flag holds for the length of this paint and tells DrawInClientFrame and DrawCell that the
  // canvas is mirrored.
  paintingMirrored_ = UseRightToLeftAlignment();
  if (paintingMirrored_) SetCanvasMirrored(true);
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const TGridAxisDrawInfo &h = info.Horz, &v = info.Vert;
  PaintLines(info);
  const TGridDrawState fixed{gdFixed};
  // The areas are painted from corner to scrolling cells, each starting at the boundaries worked
  // out by CalcDrawInfo, so the cells line up with the lines filled before.
  PaintCells(info, TGridCoord{0, 0}, Point(0, 0), Point(h.FixedBoundary, v.FixedBoundary), fixedColor_, fixed);
  PaintCells(info, TGridCoord{LeftCol(), 0}, Point(h.FixedBoundary, 0), Point(h.GridBoundary, v.FixedBoundary),
             fixedColor_, fixed);
  PaintCells(info, TGridCoord{0, TopRow()}, Point(0, v.FixedBoundary), Point(h.FixedBoundary, v.GridBoundary),
             fixedColor_, fixed);
  PaintCells(info, topLeft_, Point(h.FixedBoundary, v.FixedBoundary), Point(h.GridBoundary, v.GridBoundary), Color(),
             {});
  if (!ComponentState().Contains(csDesigning) && options_.Contains(goRowSelect) && defaultDrawing_ && Focused()) {
    TRect r = LayoutRect(Selection(), false);
    if (RectWidth(r) > 0) Canvas()->DrawFocusRect(r);
  }
  // The area beyond the last column and row.
  Canvas()->Brush()->SetColor(Color());
  // The right strip ends at the last row and the bottom strip takes the full width, so together
  // they cover the rest without overlapping.
  if (h.GridBoundary < h.GridExtent) Canvas()->FillRect(Rect(h.GridBoundary, 0, h.GridExtent, v.GridBoundary));
  if (v.GridBoundary < v.GridExtent) Canvas()->FillRect(Rect(0, v.GridBoundary, h.GridExtent, v.GridExtent));
  if (!paintingMirrored_) return;
  paintingMirrored_ = false;
  SetCanvasMirrored(false);
  SetMapMode(Canvas()->Handle(), MM_TEXT);
}

void TCustomGrid::DrawInClientFrame(TCanvas* canvas, const TRect& rect,
                                    const std::function<void(const TRect&)>& draw) {
  // On a canvas that is not mirrored, or is not the grid's own, the rectangle is already right and
  // draw gets it unchanged. Otherwise mirroring is lifted for the call, draw gets the mirrored
  // rectangle, and mirroring is put back for the cells that follow.
  if (!paintingMirrored_ || canvas != Canvas()) return draw(rect);
  SetCanvasMirrored(false);
  draw(MirrorRect(rect));
  SetCanvasMirrored(true);
}

// ---- the lines shown while sizing and moving (inverted, so that a second call removes them) --------------------

void TCustomGrid::DrawSizingLine(const TGridDrawInfo& info) {
  HDC dc = GetDC(Handle());
  if (gridState_ == gsRowSizing) {
    const TRect line = MirrorRect(Rect(0, sizingPos_, info.Horz.GridBoundary, sizingPos_ + 1));
    PatBlt(dc, line.left, line.top, RectWidth(line), 1, DSTINVERT);
  } else {
    PatBlt(dc, MirrorX(sizingPos_), 0, 1, info.Vert.GridBoundary, DSTINVERT);
  }
  ReleaseDC(Handle(), dc);
}

void TCustomGrid::DrawMove() {
  HDC dc = GetDC(Handle());
  if (gridState_ == gsRowMoving) {
    TRect r = CellRect(0, movePos_);
    // The bar marks where the moved row will land: with moveIndex_ 2 and movePos_ 5 it lies below
    // row 5, with movePos_ 1 above row 1.
    int pos = movePos_ > moveIndex_ ? r.bottom : r.top;
    PatBlt(dc, 0, pos - 2, ClientWidth(), 5, DSTINVERT);
  } else {
    TRect r = MirrorRect(CellRect(movePos_, 0));
    int pos = movePos_ > moveIndex_ ? r.right : r.left;
    // The 2 pixels are taken off after mirroring, which keeps the 5 pixel bar centred on the edge
    // in both reading directions.
    PatBlt(dc, MirrorX(pos) - 2, 0, 5, ClientHeight(), DSTINVERT);
  }
  ReleaseDC(Handle(), dc);
}

// ---- TStringGrid ----------------------------------------------------------------------------------------------

void TStringGrid::DrawCell(int col, int row, TRect rect, TGridDrawState state) {
  if (DefaultDrawing()) {
    const TCell* cell = CellAt(col, row);
    // Right to left the text starts 2 pixels from the cell's right edge.
    if (cell && !cell->Text.empty())
      DrawInClientFrame(Canvas(), rect, [&](const TRect& r) {
        // In a cell from 0 to 64 a text 30 pixels wide starts at 32 when mirrored and so ends at
        // 62; left to right it starts at 2.
        const int x = paintingMirrored_ ? r.right - 2 - Canvas()->TextWidth(cell->Text) : r.left + 2;
        Canvas()->TextRect(r, x, r.top + 2, cell->Text);
      });
  }
  TDrawGrid::DrawCell(col, row, rect, state);
}

}  // namespace qz
