// Drawing of the data grid: four passes of cells, the cells by column and row marker, the second lines.
#include "datagrid/DataGrid.h"

#include "grid/ExtUtil.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

namespace {

// Paints the grid cell by cell and draws the images shown while a row or column is dragged. Paint
// splits the area into four passes; PaintPass walks rows and columns and sends the cells inside
// the clip area to DrawCell, which settles font, colours and text before PaintCell draws them.
// Below the fixed rows it then asks DrawCell for the pseudo-column -2, the second line, and
// PaintSecondLine may change the row's height while the pass is running. The canvas's font and
// brush carry state from one step to the next, so the order of steps matters. Drag images go
// through one bitmap shared by all grids, which must be acquired first.
constexpr TColor OddRowColor = TColor(0xEAFBFD);
constexpr TColor TextFrameColor = TColor(0xF3F1F2);
constexpr TColor TitleFrameColor = TColor(0x808080);
constexpr TColor SymbolColor = TColor(0x800000);
constexpr TColor GradientTop = TColor(0xFFFFFF);
constexpr TColor GradientBottom = TColor(0xC0C0C0);
constexpr int GradientBands = 20;
constexpr int MaxSecondChars = 500;
constexpr int ClipWidth = 20;
constexpr int ClipHeight = 8;
constexpr TColor ClipColor = TColor(0x606060);
constexpr UINT DataFlags = DT_END_ELLIPSIS | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK;
constexpr UINT TitleFlags = DT_END_ELLIPSIS | DT_EDITCONTROL | DT_NOPREFIX | DT_WORDBREAK;
// No DT_END_ELLIPSIS here: a second line that is too long is marked by the clip box instead.
// DT_NOPREFIX keeps an ampersand as a plain character.
constexpr UINT SecondFlags = DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK;

// The length is passed, so the text needs no terminator. With DT_CALCRECT nothing is drawn and
// rect comes back with the needed size.
int DrawTextIn(TCanvas* canvas, const AnsiString& text, TRect& rect, UINT flags) {
  return DrawText(canvas->Handle(), text.data(), static_cast<int>(text.size()), &rect, flags);
}

TRect Grown(TRect r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

void FrameIn(TCanvas* canvas, const TRect& r, TColor color) {
  canvas->Brush()->SetColor(color);
  canvas->FrameRect(r);
}

// The symbol of a row marker: the letter drawn in column 0.
const char* MarkerLetter(char marker) {
  switch (marker) {
    case 'd': return "D";
    case '*': return "S";
    case 't': return "Z";
    case '-': return "-";
    case 'a': return "A";
    default: return "";
  }
}

}  // namespace

// The paper clip of a second line too long for its row: 20 x 8 pixels, the box's frame showing around it.
TOwned<TBitmap> TDataGrid::MakeClipPicture() {
  TOwned<TBitmap> clip(new TBitmap);
  clip->SetWidth(ClipWidth);
  clip->SetHeight(ClipHeight);
  TCanvas* c = clip->Canvas();
  c->Brush()->SetColor(clFuchsia);
  c->FillRect({0, 0, ClipWidth, ClipHeight});
  clip->SetTransparentMode(tmFixed);
  clip->SetTransparentColor(clFuchsia);
  clip->SetTransparent(true);
  c->Pen()->SetColor(ClipColor);
  const TPoint wire[] = {{17, 5}, {4, 5}, {2, 4}, {4, 2}, {18, 2}, {19, 4}, {17, 7}, {1, 7}};
  c->Polyline(wire);
  return clip;
}

// ---- passes ------------------------------------------------------------------------------------------

void TDataGrid::Paint() {
  if (paintSuppressed_) return;
  const TGridGeometry g = CalcGeometry();
  const TColor fixed = FixedColor();
  PaintPass(g, 0, 0, 0, 0, g.Cols.FixedEnd, g.Rows.FixedEnd, {gdFixed}, fixed);
  // The first scrolled column begins left of the fixed edge by the part already scrolled out: an
  // edge at 40 and an offset of 15 give 25.
  const int scrolledStart = g.Cols.FixedEnd - ColOffset();
  PaintPass(g, LeftCol(), 0, scrolledStart, 0, g.Cols.VisibleEnd, g.Rows.FixedEnd, {gdFixed}, fixed);
  PaintPass(g, 0, TopRow(), 0, g.Rows.FixedEnd, g.Cols.FixedEnd, g.Rows.VisibleEnd, {gdFixed}, fixed);
  PaintPass(g, LeftCol(), TopRow(), scrolledStart, g.Rows.FixedEnd, g.Cols.VisibleEnd, g.Rows.VisibleEnd, {},
            Color());
  if (Options().Contains(goRowSelect) && DefaultDrawing() && Focused() &&
      !ComponentState().Contains(csDesigning))
    Canvas()->DrawFocusRect(CellBlockToScreen(GetSelection(), false));
  Canvas()->Brush()->SetColor(Color());
  if (g.Cols.VisibleEnd < g.Cols.AvailableExtent)
    Canvas()->FillRect({g.Cols.VisibleEnd, 0, g.Cols.AvailableExtent, g.Rows.VisibleEnd});
  if (g.Rows.VisibleEnd < g.Rows.AvailableExtent)
    Canvas()->FillRect({0, g.Rows.VisibleEnd, g.Cols.AvailableExtent, g.Rows.AvailableExtent});
}

void TDataGrid::PaintPass(const TGridGeometry& g, int firstCol, int firstRow, int x0, int y0, int xLimit, int yLimit,
                          TGridDrawState state, TColor color) {
  // An empty state marks the pass over the scrolled data cells; the other three passes come with
  // gdFixed.
  const bool scrollable = state.Empty();
  const TRect clip = Canvas()->ClipRect();
  const TGridRect selection = GetSelection();
  // The step reads the row's height after the body, when the second line may have changed it, so
  // the next row starts below the new height.
  for (int row = firstRow, y = y0; y < yLimit && row < RowCount(); y += GetRowHeights(row) + g.Rows.LineWidth, ++row) {
    if (!(scrollable && updating_)) {
      for (int col = firstCol, x = x0; x < xLimit && col < ColCount(); x += GetColWidths(col) + g.Cols.LineWidth, ++col) {
        const TRect cell{x, y, x + GetColWidths(col), y + GetRowHeights(row)};
        if (cell.right <= cell.left || cell.right < clip.left || cell.left > clip.right || cell.bottom < clip.top ||
            cell.top > clip.bottom)
          continue;
        TGridDrawState cellState = state;
        const bool selected = PointInGridRect(col, row, selection);
        if (selected) cellState.Include(gdSelected);
        if (DefaultDrawing()) {
          Canvas()->Font()->Assign(Font());
          Canvas()->Brush()->SetColor(selected ? clHighlight : color);
          if (selected) Canvas()->Font()->SetColor(clHighlightText);
          Canvas()->FillRect({cell.left, cell.top, cell.right, std::min(cell.bottom, cell.top + DefaultRowHeight())});
        }
        DrawCell(col, row, cell, cellState);
        if (DefaultDrawing() && !scrollable && Ctl3D()) DrawFixedEdges(g, cell);
        if (col == 0 && row >= FixedRows() && RowHeaderHook) RowHeaderHook(this, row, cell);
      }
    }
    // Comes after the cells of the row, because PaintCell fills the full cell height and would
    // paint over the text.
    if (UseSecondLine() && !SecondLineOff && row >= FixedRows())
      DrawCell(-2, row, SecondLineTextRect(row, false), {});
  }
}

// Raised inner edges: right and left with the fixed vertical lines, bottom and top with the horizontal ones.
void TDataGrid::DrawFixedEdges(const TGridGeometry& g, const TRect& cell) {
  const UINT far = (Options().Contains(goFixedVertLine) ? BF_RIGHT : 0u) | (Options().Contains(goFixedHorzLine) ? BF_BOTTOM : 0u);
  const UINT near = (Options().Contains(goFixedVertLine) ? BF_LEFT : 0u) | (Options().Contains(goFixedHorzLine) ? BF_TOP : 0u);
  if ((far | near) == 0) return;
  RECT r = cell;
  // At least one direction is set here, so at most one is missing. The rectangle grows by the line
  // width across the missing one, so that the edges run on over the gap to the next cell.
  if (!(far & BF_RIGHT)) r.right += g.Cols.LineWidth;
  else if (!(far & BF_BOTTOM)) r.bottom += g.Rows.LineWidth;
  DrawEdge(Canvas()->Handle(), &r, BDR_RAISEDINNER, far);
  DrawEdge(Canvas()->Handle(), &r, BDR_RAISEDINNER, near);
}

// ---- cells -------------------------------------------------------------------------------------------

AnsiString TDataGrid::DisplayText(const TColumn& column, int row, const AnsiString& text) const {
  const AnsiString& mask = column.DisplayMask();
  // Blank cells stay blank and do not turn into a formatted zero.
  if (mask.empty() || Trim(text).empty()) return text;
  const AnsiString marker = GetRowMarker(row);
  bool format = marker.empty() || marker == "d" || marker == "*";
  // For a t row format is still false at this point; only the handler can turn it on.
  if (marker == "t" && OnForceFormatThisCell) OnForceFormatThisCell(column.Index(), row, format);
  if (!format) return text;
  switch (column.Format()) {
    case cfNumber:
    // Text that is no number is shown as the mask's form of 0, whereas an unreadable date below
    // keeps its own text.
    case cfcombo: {
      Extended value = 0;
      if (!TryStrToFloat(text, value)) value = 0;
      return FormatFloat(mask, value);
    }
    case cfDate: {
      TDateTime value = 0;
      return TryStrToDateTime(text, value) ? FormatDateTime(mask, value) : text;
    }
    default: return text;
  }
}

void TDataGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  AnsiString text = GetCells(col, row);
  // The second line is text without a background, laid over cells that are already filled; the
  // brush is solid again before the handler runs.
  if (col == -2) {
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->Font()->Assign(SecondFont());
    PaintSecondLine(row, text, rect);
    Canvas()->Brush()->SetStyle(bsSolid);
    if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
    return;
  }
  TAlignment alignment = taLeftJustify;
  if (TColumn* column = ColumnAt(col)) {
    const AnsiString marker = GetRowMarker(row);
    alignment = column->Alignment();
    const bool rowSelected = Options().Contains(goRowSelect) && state.Contains(gdSelected);
    // Saved before the column's font overwrites it: with default drawing, a selected cell has the
    // highlight text colour from PaintPass here.
    const TColor passColor = Canvas()->Font()->Color();
    Canvas()->Font()->Assign(column->Font());
    if (marker == "t" || marker == "-") Canvas()->Font()->SetStyle(titleStyle_);
    if (marker == "\x81") Canvas()->Font()->SetStyle({fsBold});
    if (marker == "t") Canvas()->Font()->SetColor(TColor(0x0000FF));
    if (marker == "a") Canvas()->Font()->SetColor(TColor(0x808080));
    if (marker == "\x81") Canvas()->Font()->SetColor(TColor(0xFF0000));
    // With goRowSelect a selected cell keeps the highlight font colour and brush, even over a
    // marker's colour. Otherwise the row's stripe replaces the brush: row 3 gets OddRowColor, row
    // 4 the column's colour.
    if (rowSelected) Canvas()->Font()->SetColor(passColor);
    else Canvas()->Brush()->SetColor(row % 2 == 1 ? OddRowColor : column->Color());
    text = DisplayText(*column, row, text);
    if (row < FixedRows()) {
      if (!column->Title()->Caption().empty()) text = column->Title()->Caption();
      if (TitleTextHook) {
        AnsiString result = text;
        TitleTextHook(col, column, text, result);
        text = result;
      }
      alignment = column->Title()->Alignment();
      Canvas()->Font()->Assign(column->Title()->Font());
    }
  }
  // Has to follow the column's part, which may have set a stripe or column colour for these cells
  // too.
  if (col < FixedCols() || row < FixedRows()) Canvas()->Brush()->SetColor(FixedColor());
  PaintCell(col, row, alignment, text, rect);
  if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
}

void TDataGrid::PaintCell(int col, int row, TAlignment alignment, const AnsiString& text, const TRect& c) {
  TCanvas* canvas = Canvas();
  TRect textArea{c.left + 2, c.top + 2, c.right, c.top + 2 + DefaultRowHeight()};
  // Reaches one pixel beyond the cell on each side, into the gap between cells: a cell from 10 to
  // 50 is filled from 9 to 51.
  const TRect back = Grown(c, 1);
  if (row < FixedRows()) DrawGradient(canvas, GradientTop, GradientBottom, GradientBands, back, false);
  else canvas->FillRect(back);
  if (row < FixedRows()) {
    canvas->Brush()->SetStyle(bsClear);
    textArea.right -= 2;
    const UINT align = alignment == taRightJustify ? DT_RIGHT : alignment == taCenter ? DT_CENTER : DT_LEFT;
    DrawTextIn(canvas, text, textArea, TitleFlags | align);
    canvas->Brush()->SetStyle(bsSolid);
    FrameIn(canvas, Grown(c, 2), TitleFrameColor);
    return;
  }
  // The text of column 0 serves as flags for the whole row: its first character is the marker, and
  // a p or g in third place asks for a red or green line along the top.
  const AnsiString flags = GetCells(0, row);
  if (col == 0) return PaintMarker(flags, c, back);
  const UINT align = alignment == taLeftJustify ? DT_LEFT : DT_RIGHT;
  DrawTextIn(canvas, text, textArea, DataFlags | align);
  TRect line = back;
  if (!text.empty()) {
    // Only the first line's height gets a frame, even if a second line makes the row taller.
    line = {back.left, back.top, back.right - 1, std::min(back.bottom, back.top + DefaultRowHeight())};
    FrameIn(canvas, line, TextFrameColor);
  }
  if (flags.size() < 3 || (flags[2] != 'p' && flags[2] != 'g')) return;
  const bool red = flags[2] == 'p';
  canvas->Pen()->SetColor(TColor(red ? 0x0000FF : 0x008000));
  canvas->Pen()->SetWidth(1);
  // Needs a right edge within 25 pixels of the grid's width: at width 400 an edge of 380 passes,
  // 375 does not. The line then stops 4 pixels short and leaves the corner to the triangle.
  const bool triangle = red && c.right > Width() - 25;
  canvas->MoveTo(line.left, line.top);
  canvas->LineTo(triangle ? line.right - 4 : line.right, line.top);
  if (!triangle) return;
  canvas->Brush()->SetColor(clWindow);
  const TPoint triangleCorners[] = {{c.right - 4, c.top - 1}, {c.right, c.top + 3}, {c.right - 4, c.top + 3}};
  canvas->Polygon(triangleCorners);
}

// The flags may be shorter than four characters, so each position is read only after a length
// check. The j fill comes after the h fill, so yellow covers green when both are set.
void TDataGrid::PaintMarker(const AnsiString& flags, const TRect& c, const TRect& back) {
  TCanvas* canvas = Canvas();
  DrawGradient(canvas, GradientTop, GradientBottom, GradientBands, back, false);
  if (flags.empty()) return;
  const TRect symbol{back.left + 3, back.top + 3, back.right - 3, std::min(back.bottom, back.top + DefaultRowHeight()) - 3};
  canvas->Font()->SetName("Tahoma");
  // 8 points at 96 pixels per inch; otherwise one less than the column's font but at least 8, so
  // 10 gives 9. The next test takes off one more, once, if a W does not fit.
  int size = Screen && Screen->PixelsPerInch() != 96 ? std::max(8, ColumnAt(0)->Font()->Size() - 1) : 8;
  canvas->Font()->SetSize(size);
  if (canvas->TextWidth("W") > GetColWidths(0) - 3) canvas->Font()->SetSize(--size);
  canvas->Font()->SetColor(SymbolColor);
  if (flags.size() > 1 && flags[1] == 'h') {
    canvas->Brush()->SetColor(TColor(0x00FF00));
    canvas->FillRect(symbol);
  }
  if (flags.size() > 3 && flags[3] == 'j') {
    canvas->Brush()->SetColor(TColor(0x00FFFF));
    canvas->FillRect(symbol);
  }
  if (flags.size() > 2 && (flags[2] == 'p' || flags[2] == 'g')) {
    canvas->Pen()->SetColor(TColor(flags[2] == 'p' ? 0x0000FF : 0x008000));
    canvas->MoveTo(c.left + 1, c.top - 1);
    canvas->LineTo(c.right, c.top - 1);
  }
  canvas->Brush()->SetStyle(bsClear);
  if (flags[0] == '\x81') {
    canvas->Pen()->SetColor(SymbolColor);
    const TPoint bracket[] = {{symbol.right + 2, symbol.bottom - 2},
                              {symbol.left + 1, symbol.bottom - 2},
                              {symbol.left + 1, symbol.top + 3},
                              {symbol.right + 2, symbol.top + 3}};
    canvas->Polyline(bracket);
  } else {
    if (flags[0] == '-') canvas->Font()->SetSize(size + 4);
    canvas->TextOut(symbol.left, symbol.top, MarkerLetter(flags[0]));
  }
  canvas->Brush()->SetStyle(bsSolid);
}

// ---- second lines ------------------------------------------------------------------------------------

void TDataGrid::PaintSecondLine(int row, const AnsiString& text, TRect band) {
  if (row < 1) return;
  TCanvas* canvas = Canvas();
  // A row-data handler paints the band's start and sets the least height and the text's indent.
  int indent = 0, minimum = 0;
  // With row data but no text, the row gets the handler's height plus the default one; with both,
  // the handler's height is the lower limit for the row.
  if (RowDataHandler && GetLongTextObject(row)->RowData()->HasData()) {
    RowDataHandler->PaintCell(canvas, band);
    if (text.empty()) return SetRowHeights(row, RowDataHandler->Height() + DefaultRowHeight());
    indent = RowDataHandler->Indent();
    minimum = RowDataHandler->Height();
  }
  if (text.empty()) return;
  const int rightEdge = band.right;
  band.right -= 2;
  TRect measure{band.left + 2 + indent, band.top + 2, band.right - 2, band.bottom - 2};
  const AnsiString shown = text.substr(0, MaxSecondChars);
  TRect needed = measure;
  DrawTextIn(canvas, shown, needed, SecondFlags | DT_CALCRECT);
  const int h = RectHeight(needed);
  const int r = GetRowHeights(row);
  const int m = maxSecondHeight_;
  const int d = DefaultRowHeight();
  // Here h is the text's height, r the row's, m the limit and d the default. With d 20, h 60, r 20
  // and m 200 the row is set to 80 and nothing is drawn. At a paint with r 80 the second test
  // holds, the row goes to 90 and the text is drawn; from then on it stays at 90. With h 190 both
  // tests fail, as 210 already exceeds 200, and the clipped form follows.
  if (r + 10 < h && m >= d + h) return SetRowHeights(row, std::max(minimum, d + h));
  if (r + 10 >= h && m >= d + 10 + h) {
    SetRowHeights(row, std::max(minimum, d + 10 + h));
    measure.right = rightEdge - 4;
    DrawTextIn(canvas, shown, measure, SecondFlags | DT_NOCLIP);
    return;
  }
  // Too long for the row: drawn clipped, with the clip box.
  SetRowHeights(row, std::max(minimum, m));
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(band);
  TRect clipped{band.left + 2 + indent, band.top + 2, band.right - 2, band.bottom - 2};
  DrawTextIn(canvas, shown, clipped, SecondFlags);
  // The height is read again because the call above may have changed it.
  const int boxBottom = band.top + GetRowHeights(row) - 20;
  FrameIn(canvas, {band.left, boxBottom - ClipHeight, band.left + ClipWidth, boxBottom}, SymbolColor);
  if (clipPicture_) canvas->Draw(band.left, boxBottom - ClipHeight, clipPicture_.get());
}

// ---- drag images -------------------------------------------------------------------------------------

namespace {

// One bitmap for all grids, alive while Users is above 0. Each acquire needs exactly one release,
// since the last release frees the bitmap.
struct TSharedDragBitmap {
  std::unique_ptr<TBitmap> Bitmap;
  int Users = 0;
};

TSharedDragBitmap& SharedDragBitmap() {
  static TSharedDragBitmap shared;
  return shared;
}

}  // namespace

void TDataGrid::AcquireDragBitmap() {
  TSharedDragBitmap& shared = SharedDragBitmap();
  if (shared.Users++ == 0) shared.Bitmap = std::make_unique<TBitmap>();
}

void TDataGrid::ReleaseDragBitmap() {
  TSharedDragBitmap& shared = SharedDragBitmap();
  if (--shared.Users == 0) shared.Bitmap.reset();
}

void TDataGrid::DrawRowDragImage(TCanvas* canvas, int row, int flag, const TRect& rect) {
  AnsiString text;
  const int pos = ColumnIndexByFieldName("Pos.");
  if (pos >= 0 && !GetCells(pos, row).empty()) text = "Pos." + GetCells(pos, row) + " ";
  const int name = ColumnIndexByFieldName("Bezeichnung1");
  if (name >= 0) text += GetCells(name, row);
  text = Trim(text);
  // Runs before the test for empty text, so a text still empty after the hook gets the default.
  if (RowDragTextHook) RowDragTextHook(this, text, row);
  if (text.empty()) text = "Verschieben..";
  TFont font;
  font.Assign(Font());
  font.SetStyle({});
  DrawDragText(canvas, "    " + text, rect, flag, &font, clBlack, false);
}

void TDataGrid::DrawColDragImage(TCanvas* canvas, int col, int flag, const TRect& rect, int) {
  if (RectWidth(rect) == 0) return;
  TColumn* column = ColumnAt(col);
  if (!column) return Canvas()->FillRect(rect);
  const TColumnTitle* title = column->Title();
  DrawDragText(canvas, title->Caption(), rect, flag, title->Font(), TColor(ColorToRGB(title->Font()->Color())),
               title->Alignment() != taLeftJustify);
}

void TDataGrid::DrawDragText(TCanvas* canvas, const AnsiString& text, const TRect& rect, int flag, TFont* font,
                             TColor textColor, bool right) {
  if (RectWidth(rect) == 0) return;
  // Null until AcquireDragBitmap has run, so drawing must lie between acquire and release.
  TBitmap* bitmap = SharedDragBitmap().Bitmap.get();
  bitmap->SetWidth(RectWidth(rect));
  bitmap->SetHeight(RectHeight(rect));
  TCanvas* c = bitmap->Canvas();
  c->Font()->Assign(font);
  c->Font()->SetColor(textColor);
  c->Brush()->SetColor(FixedColor());
  // The bitmap is reused and may hold the last image, so its whole area is wiped before the text
  // is drawn.
  c->FillRect(TRect{0, 0, bitmap->Width(), bitmap->Height()});
  // With flag 1 the text sits one pixel further right and down.
  TRect area{flag == 1 ? 3 : 2, flag == 1 ? 1 : 0, bitmap->Width(), bitmap->Height()};
  if (area.right > area.left && area.bottom > area.top) {
    SetTextColor(c->Handle(), ColorToRGB(textColor));
    DrawTextIn(c, text, area, TitleFlags | (right ? DT_RIGHT : DT_LEFT));
  }
  canvas->Draw(rect.left, rect.top, bitmap);
}

}  // namespace qz
