// Cell drawing of the advanced grid: colours and fonts, bands, fixed-cell looks, text, graphics.
#include "grid/ExtStringGrid.h"

#include "grid/ExtUtil.h"
#include "grid/GridEditors.h"
#include "htmlmarkup/HTMLMarkup.h"
#include "platform/controls/Resources.h"
#include "platform/gui/Gdi.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <map>

// The check box, radio, node and filter bitmaps (grid/res).
QZ_BINARY_RESOURCE(ESGCHK01)
QZ_BINARY_RESOURCE(ESGCHK02)
QZ_BINARY_RESOURCE(ESGCHK03)
QZ_BINARY_RESOURCE(ESGCHK04)
QZ_BINARY_RESOURCE(ESGCHK05)
QZ_BINARY_RESOURCE(ESGCHK06)
QZ_BINARY_RESOURCE(ESGCHK07)
QZ_BINARY_RESOURCE(ESGCHK08)
QZ_BINARY_RESOURCE(ESGRAD01)
QZ_BINARY_RESOURCE(ESGRAD02)
QZ_BINARY_RESOURCE(ESGRAD03)
QZ_BINARY_RESOURCE(ESGRAD04)
QZ_BINARY_RESOURCE(ESGRAD05)
QZ_BINARY_RESOURCE(ESGRAD06)
QZ_BINARY_RESOURCE(ESGRAD07)
QZ_BINARY_RESOURCE(ESGRAD08)
QZ_BINARY_RESOURCE(ESGLEAFCLOSE)
QZ_BINARY_RESOURCE(ESGLEAFOPEN)
QZ_BINARY_RESOURCE(ESGFILT)
QZ_BINARY_RESOURCE(XPNODEC)
QZ_BINARY_RESOURCE(XPNODEO)

namespace qz {

// The grid's bitmaps, loaded once by name.
TBitmap* TExtStringGrid::ResourceBitmap(const char* name) {
  // Shared by all grids and kept until the program ends. The map owns the bitmaps, so callers must
  // not free the pointer they get.
  static std::map<std::string, TOwned<TBitmap>> cache;
  // The key is the text and not the pointer, so a name built in a temporary string finds its
  // bitmap again.
  auto it = cache.find(name);
  if (it == cache.end()) {
    TOwned<TBitmap> bitmap(new TBitmap());
    bitmap->LoadFromResourceName(HInstance, name);
    bitmap->SetTransparent(true);
    // Stored after loading and setting transparency, so a load that throws leaves no half-made
    // entry behind.
    it = cache.emplace(name, std::move(bitmap)).first;
  }
  return it->second.get();
}

namespace {

// The system's check box or radio button (kind DFCS_BUTTONCHECK or DFCS_BUTTONRADIO) in box.
void DrawSystemButton(TCanvas* canvas, RECT box, UINT kind, bool flat, bool on, bool enabled) {
  // The kind and the state flags share one word, which is why they can be joined with OR before
  // the single DrawFrameControl call.
  UINT state = kind;
  if (on) state |= DFCS_CHECKED;
  if (flat) state |= DFCS_FLAT;
  if (!enabled) state |= DFCS_INACTIVE;
  DrawFrameControl(canvas->Handle(), &box, DFC_BUTTON, state);
}

// The name of one of four compiled-in bitmaps numbered from first: on, off, on disabled, off disabled.
std::string StateBitmapName(const char* prefix, int first, bool on, bool enabled) {
  // With first 5, an unticked and disabled box gives 5 + 1 + 2 = 8, hence ESGCHK08 for the prefix
  // ESGCHK. The two series in use start at 1 and 5, so numbers run from 01 to 08.
  const int number = first + (on ? 0 : 1) + (enabled ? 0 : 2);
  return prefix + std::string(number < 10 ? "0" : "") + std::to_string(number);
}

}  // namespace

// What DrawCellContent finds out about one cell and hands to its drawing helpers. TextWidth is the
// one value filled late: DrawCellText sets it and GraphicPlace reads it, so the text has to be
// drawn before the graphic.
struct TExtStringGrid::TDrawStyle {
  TAlignment HAlign = taLeftJustify;
  TVAlignment VAlign = vtaTop;
  TCellGraphic* Graphic = nullptr;
  TCellHAlign GraphicHAlign = haLeft;
  TCellVAlign GraphicVAlign = vaTop;
  int GraphicWidth = 0;
  int GraphicHeight = 0;
  int TextWidth = 0;  // the drawn text's width + 4 beside a graphic, 0 without text
  bool DrawText = true;
  bool Fixed = false;
  bool Selected = false;
  bool FilterButton = false;  // a header cell's filter button takes the right 16 pixels
  TColor Background = clNone;
};

void TExtStringGrid::Paint() {
  visibleBefore_ = VisibleCells();
  Canvas()->Pen()->SetStyle(psSolid);
  TBaseGrid::Paint();
  if (textEditing_) {
    TRect r = CellRect(Col(), Row());
    // One of the two line options is enough. Without lines the frame takes the grid's own colour
    // and so blends in with the cells around the edited one.
    const bool lines = GridLineWidth() >= 1 && Options() * TGridOptions{goHorzLine, goVertLine} != TGridOptions{};
    Canvas()->Pen()->SetColor(lines ? GridLineColor() : Color());
    // A clear brush leaves the inside of the edited cell as it is; the solid style is put back
    // below for later fills.
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->Rectangle(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
    Canvas()->Brush()->SetStyle(bsSolid);
  }
  Canvas()->Pen()->SetColor(clBlack);
}

void TExtStringGrid::IsFixedCell(int col, int row, bool& isFixed) {
  // A true that comes in stays true. The two Always options cover a grid shrunk to its headers:
  // with one fixed row at load and RowCount() now 1, row 0 still counts as fixed even if
  // FixedRows() has dropped to 0.
  isFixed = isFixed || (FixedRowAlways && row <= fixedRowsAtLoad_ && RowCount() == fixedRowsAtLoad_) ||
            (FixedColAlways && col == 0 && ColCount() == 1) || col < FixedCols() || row < FixedRows();
  // Asked just for cells that are not fixed yet, so a handler can add fixed cells but cannot
  // release one.
  if (!isFixed && OnIsFixedCell) OnIsFixedCell(this, row, col, isFixed);
}

bool TExtStringGrid::IsFixedCellAt(int col, int row) {
  // Footers and right columns are judged by the base cell of a merged area, so its cells agree on
  // them. The plain test below uses the cell's own position.
  TPoint base = BaseCell(col, row);
  if (base.y >= RowCount() - fixedFooters_) return true;
  // Compared as real indexes against the full column count, so hidden columns do not shift the
  // fixed right ones.
  if (RealColIndex(base.x) >= AllColCount() - fixedRightCols_) return true;
  bool fixed = false;
  IsFixedCell(col, row, fixed);
  return fixed;
}

bool TExtStringGrid::IsFixedNow(int col, int row) { return IsFixedCellAt(col, row) || col < FixedCols() || row < FixedRows(); }

// Lays a cell's own settings over what brush and font already hold. clNone, an empty style, size 0
// and an empty name mean not set, so a cell cannot ask for a plain style over a bold base font
// this way. A given colorTo is overwritten even with clNone.
void TExtStringGrid::ApplyCellProperties(int col, int row, TBrush* brush, TFont* font, TColor* colorTo) {
  TCellProperties* props = GetCellPropertiesRaw(col, row);
  if (!props) return;
  if (props->BrushColor() != clNone) brush->SetColor(props->BrushColor());
  if (props->FontColor != clNone) font->SetColor(props->FontColor);
  if (!props->FontStyle.Empty()) font->SetStyle(props->FontStyle);
  if (props->FontSize != 0) font->SetSize(props->FontSize);
  if (!props->FontName.empty()) font->SetName(props->FontName);
  if (colorTo) *colorTo = props->BrushColorTo();
}

void TExtStringGrid::GetCellColor(int col, int row, TGridDrawState state, TBrush* brush, TFont* font) {
  // Marks the header cells of the current column and row. col is a real index here, hence
  // RealCol(), while row is a display index.
  if (activeCellShow_ && ((col == 0 && row == Row() && FixedCols() > 0) || (row == 0 && col == RealCol() && FixedRows() > 0))) {
    font->Assign(activeCellFont_.get());
    brush->SetColor(activeCellColor_);
  }
  // The order sets the rank: the active header look first, the cell's properties over it, and the
  // event last, so the handler has the final word.
  ApplyCellProperties(col, row, brush, font, nullptr);
  if (OnGetCellColor) OnGetCellColor(this, row, col, state, brush, font);
}

void TExtStringGrid::GetCellDrawAttributes(int col, int row, TGridDrawState& state, TBrush* brush, TColor& colorTo,
                                           TFont* font) {
  // Worked out on scratch objects: the canvas's brush and font change only when the cell's differ.
  drawFont_->Assign(font);
  // Works on the scratch brush, which starts from clNone inside, so nothing of the previous cell's
  // colour carries over.
  CellDrawAttributes(col, row, state, drawBrush_.get(), colorTo, drawFont_.get());
  brush->SetColor(drawBrush_->Color());
  brush->SetStyle(drawBrush_->Style());
  font->Assign(drawFont_.get());
}

// Builds the look in layers, later ones winning: base font, cell properties, band or grid colour,
// fixed colours, then GetCellColor and last the selection. state is changed too, so that the
// caller's later drawing knows whether the cell is fixed or selected.
void TExtStringGrid::CellDrawAttributes(int col, int row, TGridDrawState& state, TBrush* brush, TColor& colorTo,
                                        TFont* font) {
  const int realCol = RealColIndex(col);
  const bool normal = col >= FixedCols() && row >= FixedRows();
  font->Assign(normal ? Font() : fixedFont_.get());
  // clNone serves as the mark for no colour yet; if it is still there after the properties, the
  // cell has no brush of its own and takes the band or grid colour.
  brush->SetColor(clNone);
  colorTo = clNone;
  ApplyCellProperties(realCol, row, brush, font, &colorTo);
  if (brush->Color() == clNone) {
    brush->SetColor(Color());
    if (bands_->Active() && col >= FixedCols() && col < AllColCount() - fixedRightCols_ && row >= FixedRows() &&
        row < RowCount() - fixedFooters_)
      brush->SetColor(bands_->RowColor(row - FixedRows(), Color()));
  }
  if (IsFixedNow(col, row)) {
    brush->SetColor(FixedColor());
    font->SetColor(fixedFont_->Color());
    state += TGridDrawState{gdFixed};
  }
  // Applies the cell's properties a second time, which lets a fixed cell's own colours win over
  // FixedColor() set just above.
  GetCellColor(realCol, row, state, brush, font);
  // Fixed cells keep their colours inside a selection. With the selection not shown, gdSelected
  // also stays as it came in.
  if (!showSelection_ || state.Contains(gdFixed)) return;
  if (CellDrawnSelected(col, row, state)) {
    // A clNone selection colour falls back to the system highlight, whereas a clNone text colour
    // keeps the cell's own font colour.
    brush->SetColor(selectionColor_ == clNone ? clHighlight : selectionColor_);
    if (selectionTextColor_ != clNone) font->SetColor(selectionTextColor_);
    state += TGridDrawState{gdSelected};
  } else {
    // The flag may have come in set for a cell inside the rectangle that a disjunct mode does not
    // mark, so it is taken out again.
    state -= TGridDrawState{gdSelected};
  }
}

// Disjunct row and column selections show their flags (and a plain mouse range while it is dragged); the
// disjunct cell list adds to the selection rectangle.
bool TExtStringGrid::CellDrawnSelected(int col, int row, TGridDrawState state) {
  const bool rows = mouseActions_->DisjunctRowSelect(), cols = mouseActions_->DisjunctColSelect();
  if (rows || cols) {
    // During a drag the flags may not be set yet, so the incoming state decides.
    if (mouseSelecting_ && state.Contains(gdSelected)) return true;
    return (rows && RowSelect(RealRowIndex(row))) || (cols && ColSelect(col));
  }
  // Column and row share one number: column 3 in row 2 is 3 + 2 * 65536 = 131075. Whatever fills
  // selectedCells_ has to pack in the same way, and a column must stay below 65536.
  if (mouseActions_->DisjunctCellSelect() && selectedCells_.IndexOf(col | (row << 16)) >= 0) return true;
  return PointInGridRect(col, row, Selection()) && !selectionHidden_;
}

// Starts from left and the grid's vertical alignment; number alignment, cell properties and the
// event follow, each able to replace the horizontal result of the one before.
void TExtStringGrid::GetCellAlignment(int col, int row, TAlignment& hAlign, TVAlignment& vAlign) {
  vAlign = vAlignment_;
  hAlign = taLeftJustify;
  if (AutoNumAlign) {
    AnsiString text = Cells(col, row);
    // Replaced before the number test, so that a formula is aligned by its result and not by its
    // leading equals sign.
    if (text.starts_with('=')) GetFormulaText(col, row, text);
    if (NumberKind(text) < 2) hAlign = taRightJustify;
  }
  if (TCellProperties* props = GetCellPropertiesRaw(col, row)) hAlign = props->Alignment;
  GetCellAlignmentEvent(col, row, hAlign, vAlign);
}

void TExtStringGrid::GetCellAlignmentEvent(int col, int row, TAlignment& hAlign, TVAlignment& vAlign) {
  if (OnGetAlignment) OnGetAlignment(this, row, col, hAlign, vAlign);
}

void TExtStringGrid::GetFloatFormattedText(int col, int row, AnsiString& s) {
  s = Cells(col, row);
  // Kind 2 is left as typed, which keeps Floats from being asked about such text.
  if (!OnGetFloatFormat || NumberKind(s) == 2) return;
  bool isFloat = true;
  AnsiString format = FloatFormat;
  // This event gets the column before the row, the other way round from OnGetAlignment or
  // OnGetCellColor. The handler may change the format or clear isFloat to keep the raw text.
  OnGetFloatFormat(this, col, row, isFloat, format);
  if (isFloat) s = Format(format, {static_cast<double>(Floats(col, row))});
}

// Here a formula stands for itself and comes back as the raw cell text.
void TExtStringGrid::GetFormulaText(int col, int row, AnsiString& s) { s = Cells(col, row); }

// The answer steers two places: DrawCellContent draws the button, and DrawCellText keeps its text
// clear of it.
bool TExtStringGrid::HasFilterButton(int col) { return false; }

bool TExtStringGrid::IsPasswordCell(int col, int row) {
  bool password = false;
  IsPasswordCellEvent(col, row, password);
  return password;
}

void TExtStringGrid::IsPasswordCellEvent(int col, int row, bool& isPassword) {
  if (OnIsPasswordCell) OnIsPasswordCell(this, row, col, isPassword);
}

// Paints one cell in layers: background, text, selection frame, borders, fixed look, tree lines,
// graphic, then the events and the focus rectangle. Later layers cover earlier ones, so moving a
// step changes what stays visible. col is a display index for positions, realCol the index for
// stored cell data.
void TExtStringGrid::DrawCellContent(TCanvas* canvas, int col, int row, TRect rect, TGridDrawState state) {
  const int realCol = RealColIndex(col);
  TGridDrawState attrState = state;  // brush and font are on the canvas as the base drawing set them
  TDrawStyle style;
  style.Fixed = attrState.Contains(gdFixed);
  GetCellAlignment(realCol, row, style.HAlign, style.VAlign);
  style.Selected = attrState.Contains(gdSelected);
  style.Background = canvas->Brush()->Color();
  style.Graphic = GetGraphicLayout(realCol, row, style.GraphicVAlign, style.GraphicHAlign, style.DrawText,
                                   style.GraphicHeight, style.GraphicWidth);
  TRect content = rect;  // right of the row indicator
  // The indicator returns the width it took, or 0, and the content moves right by that much.
  content.left += DrawRowIndicator(canvas, col, row, rect);
  if (style.Fixed && (look_ == glREZ || look_ == glXP) && !flat_)
    DrawGradient(canvas, FixedGradientFrom, FixedGradientTo, 10, content, false);
  TRect textRect = content;
  TEditorType editor = edNormal;
  // The editor type is asked for just when buttons are shown permanently; otherwise it stays
  // edNormal and no room is reserved.
  if (!style.Fixed && controlLook_->DropDownAlwaysVisible()) GetEditorType(realCol, row, editor);
  if (editor == edComboEdit || editor == edComboList) {
    DrawComboButton(canvas, Handle(), rect, ThemesAvailable && ThemesInUse());
    textRect.right -= 16;
  }
  // A focused cell counts as not drawn selected unless goDrawFocusSelected is set, so the
  // background picture may show in it.
  const bool drawnSelected = style.Selected && showSelection_ &&
                             (!state.Contains(gdFocused) || Options().Contains(goDrawFocusSelected));
  DrawBackGround(canvas, col, row, textRect, style, drawnSelected);
  // Set before the text is drawn, because DrawCellText reads it to shorten its area.
  style.FilterButton = row == 0 && HasFilterButton(realCol);
  if (style.FilterButton) DrawFilterButton(canvas, textRect);
  if (style.DrawText) DrawCellText(canvas, col, row, textRect, attrState, style);
  DrawSelectionFrame(canvas, col, row, rect);
  DrawCellBorders(canvas, realCol, row, TRect{content.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1});
  TRect frame{rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
  if (style.Fixed && !flat_) DrawFixedCellLook(canvas, frame);
  if (style.Fixed && flat_ && look_ == glSoft) DrawFlatFixedLines(canvas, frame);
  // Fixed right columns get their lines here as well; the last condition leaves out cells that the
  // glSoft line above has already served.
  if (flat_ && look_ != glClassic && fixedRightCols_ > 0 && realCol >= AllColCount() - fixedRightCols_ &&
      !(style.Fixed && look_ == glSoft))
    DrawFlatFixedLines(canvas, frame);
  if (col == 0 && row >= FixedRows() && HasNodes() && cellNode_->ShowTree()) DrawTreeLines(canvas, row, rect);
  // Has to follow DrawCellText, which measures the text that a graphic before or after it is
  // placed by.
  if (style.Graphic) DrawCellGraphic(canvas, realCol, row, rect, style);
  if (OnDrawCell) {
    TRect inner{rect.left + 1, rect.top + 1, rect.right - GridLineWidth(), rect.bottom - GridLineWidth()};
    DrawInClientFrame(canvas, inner, [&](const TRect& r) { OnDrawCell(this, col, row, r, state); });
  }
  if (OnCustomCellDraw) OnCustomCellDraw(this, canvas, col, row, state, rect, false);
  // A merged area shows one focus state, judged by its base cell.
  TPoint base = BaseCell(col, row);
  if (!HideFocusRect && base.x == Col() && base.y == Row() && Focused() && !Options().Contains(goRowSelect) && !style.Fixed) {
    // Thicker grid lines push the rectangle outwards: width 1 gives 0 and width 3 gives 2 pixels
    // on the left and top, one less on the right and bottom.
    const int grow = GridLineWidth() - 1;
    canvas->Brush()->SetStyle(bsSolid);
    canvas->DrawFocusRect(TRect{frame.left - grow, frame.top - grow, frame.right + grow - 1, frame.bottom + grow - 1});
  }
}

void TExtStringGrid::DrawFilterButton(TCanvas* canvas, const TRect& rect) {
  const TRect button{rect.right - 16, rect.top, rect.right, rect.bottom};
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(FixedColor());
  canvas->FillRect(button);
  // The picture is centred for a height of 16: in a row 22 high it starts 3 pixels down.
  canvas->Draw(button.left, rect.top + (RectHeight(rect) - 16) / 2, ResourceBitmap("ESGFILT"));
}

int TExtStringGrid::DrawRowIndicator(TCanvas* canvas, int col, int row, const TRect& rect) {
  TBitmap* indicator = rowIndicator_.get();
  // 0 tells the caller that no room was taken: another column or row, no fixed column, or no
  // picture set.
  if (col != 0 || row != Row() || FixedCols() == 0 || indicator->Empty()) return 0;
  const int w = indicator->Width(), h = indicator->Height();
  // The brush colour is put back after the fill, since later steps still draw with the cell's
  // background colour.
  const TColor brush = canvas->Brush()->Color();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(FixedColor());
  canvas->FillRect(TRect{rect.left, rect.top, rect.left + w, rect.bottom});
  canvas->Brush()->SetColor(brush);
  const int top = rect.top + (RectHeight(rect) - h) / 2;
  DrawTransparentBitmap(canvas, indicator, FixedColor(), TRect{rect.left, top, rect.left + w, top + h});
  return w;
}

// Only cells without a brush of their own that are not drawn selected show it, by BackGround.Cells:
// fixed at its client position, or tiled on from the first column and row it covers.
void TExtStringGrid::DrawBackGround(TCanvas* canvas, int col, int row, const TRect& rect, const TDrawStyle& style,
                                    bool drawnSelected) {
  TBitmap* picture = backGround_->Bitmap();
  const int w = picture->Width(), h = picture->Height();
  const TBackgroundCells cells = backGround_->Cells();
  // An empty picture must leave here: the tile offsets below divide by its size, and the tile
  // loops step by it.
  if (w <= 0 || h <= 0 || drawnSelected || (cells == bcNormal && style.Fixed) || (cells == bcFixed && !style.Fixed))
    return;
  // Read under the real column, while the tile offsets below add up display columns.
  if (TCellProperties* props = GetCellPropertiesRaw(RealColIndex(col), row); props && props->BrushColor() != clNone)
    return;
  TPoint origin = Point(backGround_->Left(), backGround_->Top());
  if (backGround_->Display() == bdTile) {
    const bool all = cells == bcAll;
    int x = 0, y = 0;
    for (int c = all ? 0 : FixedCols(); c < col; ++c) x += ColWidths(c);
    for (int r = all ? 0 : FixedRows(); r < row; ++r) y += RowHeights(r);
    // Shifts the first tile so that neighbouring cells join up. With 128 pixels of columns before
    // this one and a picture 50 wide, 128 % 50 = 28, so the tile starts 28 pixels left of the
    // cell. Since the widths are summed from a fixed column, the pattern moves along with the
    // cells.
    origin = Point(rect.left - x % w, rect.top - y % h);
  }
  const int state = SaveDC(canvas->Handle());
  // The picture may start before the cell and run past its end, so drawing is clipped to the cell;
  // RestoreDC below lifts the clip again.
  IntersectClipRect(canvas->Handle(), rect.left, rect.top, rect.right, rect.bottom);
  if (backGround_->Display() == bdFixed) {
    canvas->Draw(origin.x, origin.y, picture);
  } else {
    for (int y = origin.y; y < rect.bottom; y += h)
      for (int x = origin.x; x < rect.right; x += w) canvas->Draw(x, y, picture);
  }
  RestoreDC(canvas->Handle(), state);
}

TGridRect TExtStringGrid::FixedPictureCells() {
  TBitmap* picture = backGround_->Bitmap();
  // Four times -1 stands for no cells, both for a tiled picture and for an empty one.
  if (backGround_->Display() != bdFixed || picture->Empty()) return TGridRect{-1, -1, -1, -1};
  const auto cellAt = [this](int x, int y) {
    // Corners outside the client area are pulled to its edge, so a picture hanging over still
    // gives a range of cells. The inner max keeps the upper bound at 0 or more in a window without
    // size, as std::clamp needs bounds in order.
    return MouseCoord(std::clamp(x, 0, std::max(0, ClientWidth() - 1)), std::clamp(y, 0, std::max(0, ClientHeight() - 1)));
  };
  const TGridCoord from = cellAt(backGround_->Left(), backGround_->Top());
  const TGridCoord to = cellAt(backGround_->Left() + picture->Width(), backGround_->Top() + picture->Height());
  return TGridRect{from.X, from.Y, to.X, to.Y};
}

void TExtStringGrid::GetCellBorder(int col, int row, TPen* pen, TCellBorders& borders) {
  if (OnGetCellBorder) OnGetCellBorder(this, row, col, pen, borders);
}

// The borders the events ask for, each with its pen, inside the cell whatever the pens' widths.
void TExtStringGrid::DrawCellBorders(TCanvas* canvas, int col, int row, TRect rect) {
  // Without either handler nothing is set up, which spares four pens for each cell painted.
  if (!OnGetCellBorder && !OnGetCellBorderProp) return;
  TOwned<TPen> pen(new TPen);
  pen->Assign(canvas->Pen());
  TCellBorders borders;
  GetCellBorder(col, row, pen.get(), borders);
  // Four separate copies, so the second event can change one side's pen without touching the
  // others.
  TOwned<TPen> pens[4];  // left, top, right, bottom
  for (TOwned<TPen>& p : pens) {
    p.reset(new TPen);
    p->Assign(pen.get());
  }
  if (OnGetCellBorderProp) OnGetCellBorderProp(this, row, col, pens[0].get(), pens[1].get(), pens[2].get(), pens[3].get());
  // OnGetCellBorderProp shapes the pens but chooses no sides; those come from GetCellBorder, and
  // without them nothing is drawn.
  if (borders.Empty()) return;
  const TRect cell = rect;
  // Widths 0, 1 and 2 give an inset of 1, width 3 gives 2. A wide pen is centred on its line, so
  // about half of it lies on either side.
  const int inset = (std::max(pen->Width(), 1) + 1) / 2;  // a pen of width 0 draws one pixel
  if (Options().Contains(goVertLine)) rect = TRect{rect.left + inset, rect.top, rect.right - inset, rect.bottom};
  if (Options().Contains(goHorzLine)) rect = TRect{rect.left, rect.top + inset, rect.right, rect.bottom - inset};
  TOwned<TPen> saved(new TPen);
  saved->Assign(canvas->Pen());
  const int state = SaveDC(canvas->Handle());
  // Clipped to the rectangle passed in, not to the inset one, so a side pen wider than the shared
  // one is cut at the cell.
  IntersectClipRect(canvas->Handle(), cell.left, cell.top, cell.right, cell.bottom);
  const auto line = [canvas](TPen* p, int x1, int y1, int x2, int y2) {
    canvas->Pen()->Assign(p);
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
  };
  if (borders.Contains(cbLeft)) line(pens[0].get(), rect.left - 1, rect.top, rect.left - 1, rect.bottom);
  if (borders.Contains(cbRight)) line(pens[2].get(), rect.right - 1, rect.top, rect.right - 1, rect.bottom);
  if (borders.Contains(cbTop)) line(pens[1].get(), rect.left, rect.top, rect.right, rect.top);
  if (borders.Contains(cbBottom)) line(pens[3].get(), rect.left, rect.bottom - 1, rect.right, rect.bottom - 1);
  RestoreDC(canvas->Handle(), state);
  // RestoreDC resets the device context, but the canvas's pen object still holds the last border's
  // settings and is put back separately.
  canvas->Pen()->Assign(saved.get());
}

// The selection rectangle's outer edges on the cells at its borders, the resizer square in its last cell.
void TExtStringGrid::DrawSelectionFrame(TCanvas* canvas, int col, int row, const TRect& rect) {
  const TGridRect s = Selection();
  // The corners of the selection are not special: a cell at two borders draws both of its edges,
  // and an inner cell passes all four tests below without a line.
  if (!SelectionRectangle || selectionHidden_ || !PointInGridRect(col, row, s)) return;
  TPen* pen = canvas->Pen();
  pen->SetColor(SelectionRectangleColor);
  pen->SetWidth(2);
  const int left = rect.left - GridLineWidth() + 1, top = rect.top - GridLineWidth() + 1;
  const auto line = [canvas](int x1, int y1, int x2, int y2) {
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
  };
  if (col == s.Left) line(left, rect.top, left, rect.bottom);
  if (col == s.Right) line(rect.right - 1, rect.top, rect.right - 1, rect.bottom);
  if (row == s.Top) line(rect.left, top, rect.right, top);
  if (row == s.Bottom) line(rect.left, rect.bottom - 1, rect.right, rect.bottom - 1);
  // Back to 1, since some later steps, such as the tree node boxes, draw without setting a width.
  pen->SetWidth(1);
  if (!SelectionResizer || col != s.Right || row != s.Bottom) return;
  const TColor brush = canvas->Brush()->Color();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(SelectionRectangleColor);
  canvas->FillRect(TRect{rect.right - 4, rect.bottom - 4, rect.right, rect.bottom});
  // The background colour returns to the brush, as this runs in the middle of the cell's drawing.
  canvas->Brush()->SetColor(brush);
}

void TExtStringGrid::DrawFixedCellLook(TCanvas* canvas, TRect r) {
  canvas->Pen()->SetWidth(1);
  if (look_ == glClassic) {
    // Left and top are drawn first, right and bottom in a second call, and the black line then
    // covers the outer right and bottom edge.
    DrawEdge(canvas->Handle(), &r, BDR_RAISEDINNER, BF_LEFT | BF_TOP);
    DrawEdge(canvas->Handle(), &r, BDR_RAISEDINNER, BF_RIGHT | BF_BOTTOM);
    canvas->Pen()->SetColor(clBlack);
    canvas->MoveTo(r.right - 1, r.top);
    canvas->LineTo(r.right - 1, r.bottom - 1);
    canvas->LineTo(r.left - 1, r.bottom - 1);
    return;
  }
  // Looks other than these three get no extra lines here.
  if (look_ != glREZ && look_ != glXP && look_ != glSoft) return;
  r = TRect{r.left - 1, r.top - 1, r.right + 1, r.bottom};
  const TColor shadow = DarkenColor(FixedColor());
  if (look_ == glSoft && Options().Contains(goFixedVertLine)) {
    // A dark line with a white one right beside it reads as a groove between two header cells.
    canvas->Pen()->SetColor(shadow);
    canvas->MoveTo(r.right - 2, r.top);
    canvas->LineTo(r.right - 2, r.bottom - 1);
    canvas->Pen()->SetColor(clWhite);
    canvas->MoveTo(r.right - 1, r.top);
    canvas->LineTo(r.right - 1, r.bottom - 1);
  }
  // The horizontal line option matters to glSoft alone; glREZ and glXP go on in either case.
  if (look_ == glSoft && !Options().Contains(goFixedHorzLine)) return;
  canvas->Pen()->SetColor(shadow);
  canvas->MoveTo(r.left, r.bottom - 1);
  canvas->LineTo(r.right - 1, r.bottom - 1);
  canvas->Pen()->SetColor(clWhite);
  // White along the top and then down the left side makes the cell look raised against the shadow
  // at the bottom.
  canvas->MoveTo(r.right, r.top + 1);
  canvas->LineTo(r.left + 1, r.top + 1);
  canvas->LineTo(r.left + 1, r.bottom - 1);
}

void TExtStringGrid::DrawFlatFixedLines(TCanvas* canvas, const TRect& r) {
  canvas->Pen()->SetColor(clBlack);
  canvas->Pen()->SetWidth(1);
  const auto line = [canvas](int x1, int y1, int x2, int y2) {
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
  };
  // Horizontal and vertical lines follow their own options, so a header can have one kind without
  // the other. The lines lie one pixel outside r, which the caller has already made larger than
  // the cell.
  if (Options().Contains(goFixedHorzLine)) {
    line(r.left - 1, r.top - 1, r.right + 1, r.top - 1);
    line(r.left - 1, r.bottom + 1, r.right + 1, r.bottom + 1);
  }
  if (Options().Contains(goFixedVertLine)) {
    line(r.left - 1, r.top - 1, r.left - 1, r.bottom + 1);
    line(r.right + 1, r.top - 1, r.right + 1, r.bottom + 1);
  }
}

// Turns the stored text into the shown one: number format, formula, markup, password mask, then
// the link's scheme. The drawing and the hit test pass keepMarkup, as they need the tags; without
// it HTML and RTF come back as plain text.
AnsiString TExtStringGrid::CellDisplayText(int realCol, int row, bool keepMarkup) {
  AnsiString text;
  GetFloatFormattedText(realCol, row, text);
  // The kind is worked out once, on the formatted text: 1 is markup, 2 is RTF and 3 a formula. A
  // formula's result is therefore not searched for markup here.
  const int kind = TextKind(text, EnableHTML);
  if (kind == 3) GetFormulaText(realCol, row, text);
  if (kind == 1 && !keepMarkup) text = MarkupToPlainText(text);
  if (kind == 2 && !keepMarkup) text = RtfPlainText(text);
  // Masked before the link test, so that the test sees the mask and not the stored text.
  if (IsPasswordCell(realCol, row)) FillChars(text, PasswordChar);
  if (URLShow && IsURL(text) && !URLFull) StripURLScheme(text);
  return text;
}

// ---- RTF cells -----------------------------------------------------------------------------------------

// The conversion edit formats the whole text into the rectangle less the text margin, at the canvas's
// resolution; a selected cell's text takes the selection text colour unless SelectionRTFKeep.
void TExtStringGrid::DrawRTFText(TCanvas* canvas, const AnsiString& text, const TRect& rect, bool selected) {
  HDC dc = canvas->Handle();
  try {
    // Inside the try, so a failure while the text is loaded ends in the handler below as well.
    TExtRichEdit* edit = ConversionEditWith(text);
    // The selection colour is applied in MM_TEXT mode alone; a context with another mapping keeps
    // the colours of the text.
    if (selected && !SelectionRTFKeep && selectionTextColor_ != clNone && GetMapMode(dc) == MM_TEXT) {
      CHARFORMATA format;
      format.dwMask = CFM_COLOR;
      format.crTextColor = ColorToRGB(selectionTextColor_);
      SendMessage(edit->Handle(), EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
    }
    const int dpiX = std::max(1, GetDeviceCaps(dc, LOGPIXELSX)), dpiY = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
    // The margin is meant for 96 dots per inch: 2 pixels become 4 at 192. The horizontal margin is
    // used on all four sides.
    const int margin = TextMargin.x * dpiX / 96;
    // A rich edit formats in twips, 1440 to the inch: 10 pixels at 96 dots per inch give 150.
    auto twips = [](int pixels, int dpi) { return static_cast<LONG>(pixels * 1440 / dpi); };
    FORMATRANGE range;
    range.hdc = range.hdcTarget = dc;
    range.rc = RECT{twips(rect.left + margin, dpiX), twips(rect.top + margin, dpiY), twips(rect.right - margin, dpiX),
                    twips(rect.bottom - margin, dpiY)};
    range.rcPage = range.rc;
    // From the first character to the end; what does not fit into the rectangle is not drawn.
    range.chrg = CHARRANGE{0, -1};
    SendMessage(edit->Handle(), EM_FORMATRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    // The call with a null range frees what the edit cached for the first one, so the next cell's
    // text does not meet old measurements.
    SendMessage(edit->Handle(), EM_FORMATRANGE, FALSE, LPARAM{0});
  } catch (const Exception&) {  // a text the edit cannot take shows empty: nothing may leave a paint
  }
}

// ---- HTML cells ----------------------------------------------------------------------------------------

bool TExtStringGrid::RenderCellMarkup(TCanvas* canvas, const AnsiString& text, TMarkupParams& p) {
  p.Profile = TMarkupProfile::Grid;
  p.Images = gridImages_;
  p.PictureContainer = pictureContainer_;
  p.PictureCache = &pictureCache_;
  p.ShadowColor = static_cast<TColor>(0x808080);
  p.HoverColor = p.HoverFontColor = clNone;
  return RenderMarkup(canvas, text, p);
}

void TExtStringGrid::DrawHTMLText(TCanvas* canvas, const AnsiString& text, const TRect& rect, TColor linkColor) {
  TMarkupParams p;
  p.Bounds = rect;
  // Blinking text is left out in one phase; with EnableBlink off it is shown whatever the phase.
  p.BlinkVisible = !(EnableBlink && blinkPhase_);
  p.URLColor = linkColor;
  p.WrapWords = wordWrap_;
  SetBkMode(canvas->Handle(), TRANSPARENT);
  RenderCellMarkup(canvas, text, p);
}

TPoint TExtStringGrid::HTMLTextExtent(TCanvas* canvas, const AnsiString& text, int width) {
  TMarkupParams p;
  // Width 0 measures the text unwrapped in a practically endless area, a positive width wraps it
  // there. MeasureOnly keeps the canvas unpainted.
  p.Bounds = TRect{0, 0, width > 0 ? width : 65535, 65535};
  p.WrapWords = width > 0;
  p.MeasureOnly = true;
  RenderCellMarkup(canvas, text, p);
  return Point(p.ExtentX + 2, p.ExtentY + 2);
}

bool TExtStringGrid::HTMLCellHitTest(int col, int row, int x, int y, TMarkupParams& p) {
  // Positions outside the grid are turned away before an index is converted.
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return false;
  const int realCol = RealColIndex(col);
  const AnsiString text = CellDisplayText(realCol, row, true);
  if (!IsHTMLText(text)) return false;
  // The renderer finds its target by measuring, so the font has to be the one the cell is drawn
  // with, not the one the canvas happens to hold.
  SetMeasuringFont(col, row);
  TRect r = CellRect(col, row);
  // Text beside a check box starts further right, so the test area moves by the box's size. If the
  // text area in DrawCellText changes, this has to follow, or links would answer beside their
  // drawn place.
  const int dx = TextMargin.x + 1 + (HasCheckBox(realCol, row) ? controlLook_->CheckSize() : 0);
  p.Bounds = TRect{r.left + dx, r.top + TextMargin.y + 1, r.right + dx, r.bottom + TextMargin.y + 1};
  p.PointX = x;
  p.PointY = y;
  p.HitTestOnly = true;
  p.URLColor = URLColor;
  p.WrapWords = wordWrap_;
  return RenderCellMarkup(Canvas(), text, p);
}

void TExtStringGrid::DrawCellText(TCanvas* canvas, int col, int row, TRect rect, TGridDrawState state,
                                  TDrawStyle& style) {
  AnsiString text = CellDisplayText(RealColIndex(col), row, true);
  // The margin is taken off at the left, top and right; the bottom stays at the cell's edge.
  TRect r{rect.left + TextMargin.x, rect.top + TextMargin.y, rect.right - TextMargin.x, rect.bottom};
  // Makes room for a graphic on the side where it stands. Left-aligned text moves right by the
  // graphic's width, text followed by a graphic ends earlier, and right-aligned text gives up room
  // at its left. Centred text keeps the full area.
  if (style.Graphic && style.HAlign == taLeftJustify &&
      (style.Graphic->CellHAlign == haBeforeText || style.Graphic->CellHAlign == haLeft))
    r.left += style.GraphicWidth;
  else if (style.Graphic && style.Graphic->CellHAlign == haAfterText && style.HAlign != taCenter)
    r.right -= style.GraphicWidth;
  else if (style.Graphic && style.HAlign == taRightJustify && style.Graphic->CellHAlign == haBeforeText)
    r.left += style.GraphicWidth;
  const bool indicator = SortIndicatorDue(col, row);
  const int indicatorY = style.VAlign == vtaTop      ? rect.top + 8
                         : style.VAlign == vtaBottom ? rect.bottom - 8
                                                     : (rect.top + rect.bottom) / 2;
  if (TextKind(text, EnableHTML) == 2) {
    // RTF gets the whole rectangle and returns at once, so it makes no room for a graphic and
    // shows no sort mark.
    DrawRTFText(canvas, text, rect, state.Contains(gdSelected));
    return;
  }
  if (IsHTMLText(text)) {
    // Measured just when a graphic needs it; GraphicPlace reads it after the text is drawn.
    if (style.Graphic) style.TextWidth = HTMLTextExtent(canvas, text, 0).x + 2;
    if (style.FilterButton) r.right -= 18;
    if (indicator) r.right -= 10;
    const bool selected = state.Contains(gdSelected) && showSelection_ && selectionTextColor_ != clNone;
    const auto draw = [&](const TRect& area) { DrawHTMLText(canvas, text, area, selected ? selectionTextColor_ : URLColor); };
    DrawInClientFrame(canvas, r, draw);  // the markup runs left to right at the mirrored place
    // r.right has already given up 10 pixels, so adding 5 puts the mark in the middle of that gap.
    if (indicator) DrawSortIndicator(canvas, RealColIndex(col), indicatorY, r.right + 5);
    return;
  }
  if (style.FilterButton) r.right -= 16;
  if (indicator && style.HAlign == taCenter) r.left += 10;
  if (indicator && style.HAlign == taLeftJustify) r.right -= 14;
  else if (indicator) r.left += 14;
  UINT flags = DT_NOPREFIX | DT_EXPANDTABS;
  const bool oneLine = LineCount(text, Multilinecells) == 1;
  if (oneLine && !wordWrap_) {
    flags |= DT_SINGLELINE;
    if (EnhTextSize) flags |= DT_END_ELLIPSIS;
    std::size_t cr = text.find('\r');
    // DT_SINGLELINE does not break at a carriage return, so the text is cut there to keep what
    // follows off the first line.
    if (cr != AnsiString::npos) text.erase(cr);
  } else if (wordWrap_) {
    flags |= DT_WORDBREAK | DT_EDITCONTROL;
  }
  // An empty text leaves the width at 0, by which GraphicPlace tells that there is no text to
  // stand beside.
  if (style.Graphic && !text.empty()) style.TextWidth = canvas->TextWidth(text) + 4;
  flags |= style.HAlign == taRightJustify ? DT_RIGHT : style.HAlign == taCenter ? DT_CENTER : DT_LEFT;
  flags |= style.VAlign == vtaCenter ? DT_VCENTER : style.VAlign == vtaBottom ? DT_BOTTOM : DT_TOP;
  // A link is underlined in the link colour (a selected one in the selection text colour).
  const bool link = URLShow && IsURL(Cells(RealColIndex(col), row));
  const TFontStyles fontStyle = canvas->Font()->Style();
  if (link) {
    canvas->Font()->SetStyle(fontStyle + TFontStyles{fsUnderline});
    const bool selected = state.Contains(gdSelected) && showSelection_ && selectionTextColor_ != clNone;
    canvas->Font()->SetColor(selected ? selectionTextColor_ : URLColor);
  }
  SetBkMode(canvas->Handle(), TRANSPARENT);
  flags = DrawTextBiDiModeFlags(flags);
  DrawText(canvas->Handle(), text.c_str(), static_cast<int>(text.size()), &r, flags);
  // The underline goes away again before the text is measured for the error line and the sort
  // mark.
  if (link) canvas->Font()->SetStyle(fontStyle);
  int errorLength = 0, errorFrom = 0;
  GetErrorRange(RealColIndex(col), row, errorLength, errorFrom);
  // The error line is worked out for one line of text, so cells with several lines go without it.
  if (errorLength > 0 && oneLine) DrawTextErrorLine(canvas, text, r, style, errorFrom, errorLength);
  if (!indicator) return;
  const int width = canvas->TextWidth(text);
  int x = rect.left + 8;
  const int number = sortSettings_->IndexShow ? 10 : 0;  // the place's box left of the mark
  // Left-aligned: 7 pixels behind the text, at least 10 from the cell's left edge and at most in
  // the middle of the 14 pixels freed at the right. With r.left 2, a text 40 wide and no number, x
  // is 49.
  if (style.HAlign == taLeftJustify) x = std::min(std::max(r.left + width + 7 + number, rect.left + 10), r.right + 7);
  else if (style.HAlign == taRightJustify) x = std::max(r.right - width - 7, r.left - 7);
  DrawSortIndicator(canvas, RealColIndex(col), indicatorY, x);
}

// The error range underlined where the cell draws the characters: by the text's alignment in the area.
void TExtStringGrid::DrawTextErrorLine(TCanvas* canvas, const AnsiString& text, const TRect& area,
                                       const TDrawStyle& style, int from, int length) {
  const SIZE extent = canvas->TextExtent(text);
  // Repeats by hand the place that the DrawText flags gave the text: centred in an area 100 wide,
  // a text of 40 starts 30 pixels in. Both have to follow the same alignment, or the line would
  // miss its characters.
  int left = area.left, top = area.top;
  if (style.HAlign == taRightJustify) left = area.right - extent.cx;
  else if (style.HAlign == taCenter) left = area.left + (RectWidth(area) - extent.cx) / 2;
  if (style.VAlign == vtaBottom) top = area.bottom - extent.cy;
  else if (style.VAlign == vtaCenter) top = area.top + (RectHeight(area) - extent.cy) / 2;
  // The line runs 2 pixels above the bottom of the text's height, so it stays within the text
  // rectangle.
  DrawErrorLine(canvas, text, TRect{left, top, left + extent.cx, top + extent.cy}, extent.cy - 2, from, length);
}

bool TExtStringGrid::SortIndicatorDue(int col, int row) {
  const TSortSettings& s = *sortSettings_;
  // The mark belongs to row 0, and a grid with two rows or fewer shows none.
  if (row != 0 || !s.Show || FixedRows() == 0 || RowCount() <= 2) return false;
  if (col < FixedCols() && !s.FixedCols) return false;
  const int real = RealColIndex(col);
  // An indexed sort marks each column in its list, a simple sort its single column. Both keep real
  // indexes, so the mark stays with its column when columns are hidden.
  return s.IndexShow ? sortIndex_.FindIndex(real) >= 0 : real == s.Column;
}

// An indexed sort writes the column's place in 6 points on IndexColor left of the direction mark. The mark
// is the pair of glyphs (the index glyphs for an indexed sort) when both are set, else an 8-pixel triangle, pointing up for ascending, engraved
// in $808080 and white.
void TExtStringGrid::DrawSortIndicator(TCanvas* canvas, int col, int y, int x) {
  const TSortSettings& s = *sortSettings_;
  bool descending = s.Direction == sdDescending;
  if (s.IndexShow) {
    const int at = sortIndex_.FindIndex(col);
    if (at < 0) return;
    // The sign of the stored entry carries the direction for an indexed sort; negative means
    // descending, and s.Direction is not used then.
    descending = sortIndex_.Items(at) < 0;
    // The list counts from 0, the shown place from 1.
    const AnsiString number = IntToStr(at + 1);
    TFont saved;
    // The font is saved whole, since size, style and colour all change for the small number.
    saved.Assign(canvas->Font());
    canvas->Font()->SetSize(6);
    canvas->Font()->SetStyle(TFontStyles{});
    canvas->Font()->SetColor(clBlack);
    const int w = canvas->TextWidth(number), h = canvas->TextHeight(number);
    // The box ends 5 pixels left of the mark's centre, just clear of a triangle reaching 4 pixels:
    // x 50 and a number 5 wide give 39 to 45.
    const TRect box{x - 6 - w, y - h / 2, x - 5, y - h / 2 + h};
    const TColor brush = canvas->Brush()->Color();
    const TBrushStyle brushStyle = canvas->Brush()->Style();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(s.IndexColor);
    canvas->FillRect(box);
    SetBkMode(canvas->Handle(), TRANSPARENT);
    canvas->TextOut(box.left, box.top, number);
    canvas->Brush()->SetColor(brush);
    canvas->Brush()->SetStyle(brushStyle);
    canvas->Font()->Assign(&saved);
  }
  TBitmap* up = s.IndexShow ? s.IndexUpGlyph() : s.UpGlyph();
  TBitmap* down = s.IndexShow ? s.IndexDownGlyph() : s.DownGlyph();
  TBitmap* glyph = descending ? down : up;
  // Both glyphs are required even though one is drawn, so that the two directions do not mix a
  // picture with a triangle.
  if (!up->Empty() && !down->Empty()) {
    canvas->Draw(x - glyph->Width() / 2, y - glyph->Height() / 2, glyph);
    return;
  }
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(psSolid);
  const TColor shadow = static_cast<TColor>(0x808080);
  // The triangle reaches 4 pixels from the centre on each side. The pen changes colour on the way
  // round and LineTo goes on from the last point, so the order of the strokes decides which edges
  // are grey and which white.
  if (descending) {
    canvas->Pen()->SetColor(shadow);
    canvas->MoveTo(x + 4, y - 4);
    canvas->LineTo(x - 4, y - 4);
    canvas->LineTo(x, y + 4);
    canvas->Pen()->SetColor(clWhite);
    canvas->LineTo(x + 4, y - 4);
  } else {
    canvas->Pen()->SetColor(shadow);
    canvas->MoveTo(x, y - 4);
    canvas->LineTo(x - 4, y + 4);
    canvas->Pen()->SetColor(clWhite);
    canvas->LineTo(x + 4, y + 4);
    canvas->LineTo(x, y - 4);
  }
}

void TExtStringGrid::DrawCheck(TCanvas* canvas, const TRect& rect, bool ticked, bool enabled) {
  const int size = controlLook_->CheckSize();
  switch (controlLook_->ControlStyle()) {
    case csClassic:
    case csFlat: {
      // Centred in the given place, whereas the styles below draw from its top left corner.
      RECT box{rect.left + (RectWidth(rect) - size) / 2, rect.top + (RectHeight(rect) - size) / 2, 0, 0};
      box.right = box.left + size;
      box.bottom = box.top + size;
      DrawSystemButton(canvas, box, DFCS_BUTTONCHECK, controlLook_->ControlStyle() == csFlat, ticked, enabled);
      break;
    }
    case csWinXP:
    case csREZ: {
      // The two bitmap styles share one naming scheme: csREZ uses numbers 1 to 4, csWinXP 5 to 8.
      const int first = controlLook_->ControlStyle() == csWinXP ? 5 : 1;
      canvas->Draw(rect.left, rect.top, ResourceBitmap(StateBitmapName("ESGCHK", first, ticked, enabled).c_str()));
      break;
    }
    case csBorland: {
      TRect r{rect.left, rect.top, rect.left + size, rect.top + size};
      canvas->Brush()->SetColor(enabled ? clBtnFace : clBtnShadow);
      canvas->Pen()->SetColor(clBtnFace);
      canvas->Rectangle(r);
      // Light on the left and top, then shadow on the right and bottom. LineTo continues from the
      // last point, so the four edges are drawn without lifting the pen.
      canvas->Pen()->SetColor(clBtnHighlight);
      canvas->MoveTo(r.left, r.bottom - 1);
      canvas->LineTo(r.left, r.top);
      canvas->LineTo(r.right - 1, r.top);
      canvas->Pen()->SetColor(clBtnShadow);
      canvas->LineTo(r.right - 1, r.bottom - 1);
      canvas->LineTo(r.left, r.bottom - 1);
      if (ticked) {
        canvas->Pen()->SetColor(enabled ? controlLook_->Color() : static_cast<TColor>(0x808080));
        const int mid = r.top + size / 2;
        // Two strokes one pixel apart make the tick thicker. In a box of size 13 at 0, 0 the first
        // runs from 2, 6 over 4, 10 to 10, 2 and the second one pixel further right.
        for (int dx : {2, 3}) {
          canvas->MoveTo(r.left + dx, mid);
          canvas->LineTo(r.left + dx + 2, r.bottom - 3);
          canvas->LineTo(r.right - 3 + dx - 2, r.top + 2);
        }
      }
      break;
    }
    case csGlyph: {
      TBitmap* glyph = ticked ? controlLook_->CheckedGlyph() : controlLook_->UnCheckedGlyph();
      // A style without its glyph set leaves the place empty instead of falling back to another
      // look.
      if (!glyph->Empty()) canvas->Draw(rect.left, rect.top, glyph);
      break;
    }
    case csTheme: break;  // without a visual style there is nothing to draw
  }
}

// Works out where a graphic lies from the alignment and the text width that DrawCellText left in
// style. If the text has not been drawn yet, TextWidth is 0 and the graphic is placed as if there
// were none.
TRect TExtStringGrid::GraphicPlace(const TRect& rect, const TDrawStyle& style) {
  int w = style.GraphicWidth, h = style.GraphicHeight;
  const int t = style.DrawText ? style.TextWidth : 0;
  const bool textRight = style.DrawText && style.HAlign == taRightJustify;
  int x = rect.left + 1;
  switch (style.GraphicHAlign) {
    case haLeft: break;
    // A graphic wider than the cell is not centred, so its left part stays visible.
    case haCenter: if (w <= RectWidth(rect)) x = rect.left + (RectWidth(rect) - w) / 2; break;
    case haBeforeText:
      // The graphic stands just before text at the right: in a cell from 0 to 100, text of 40 and
      // a graphic of 16 give 44. It does not go left of the cell's first pixel.
      if (style.DrawText && t > 0 && style.HAlign != taLeftJustify) x = std::max(rect.right - t - w, rect.left + 1);
      break;
    // At the right edge for right-aligned text, where DrawCellText has left the room free;
    // otherwise right behind the text's width.
    case haAfterText: x = textRight ? rect.right - w - 1 : rect.left + t; break;
    case haRight: x = rect.right - w - 1; break;
    case haFull:
      x = rect.left;
      // haFull and vaFull replace the graphic's size as well as its place, which matters to types
      // that scale to the rectangle.
      w = RectWidth(rect);
      break;
  }
  int y = rect.top + 1;
  switch (style.GraphicVAlign) {
    case vaTop: case vaAboveText: break;
    case vaBottom: y = rect.bottom - h - 1; break;
    case vaCenter: if (h <= RectHeight(rect)) y = rect.top + (RectHeight(rect) - h) / 2; break;
    case vaUnderText: y = rect.bottom - h; break;
    case vaFull:
      y = rect.top;
      h = RectHeight(rect);
      break;
  }
  return TRect{x, y, x + w, y + h};
}

void TExtStringGrid::DrawGridImage(TCanvas* canvas, int x, int y, int index) {
  // Indexes can come from cell text, so one outside the list, or a grid without a list, draws
  // nothing.
  if (gridImages_ && index >= 0 && index < gridImages_->Count()) gridImages_->Draw(canvas, x, y, index);
}

// Draws whatever stands in the cell besides its text. col is a real index here. CellIndex,
// CellBoolean and CellAngle mean something different from type to type, so they must be read under
// the right CellType.
void TExtStringGrid::DrawCellGraphic(TCanvas* canvas, int col, int row, TRect rect, const TDrawStyle& style) {
  TCellGraphic* graphic = style.Graphic;
  const int w = style.GraphicWidth, h = style.GraphicHeight;
  const TRect place = GraphicPlace(rect, style);
  const auto cellInt = [&](int& value) {  // a cell text that is no integer draws nothing
    try {
      value = Ints(col, row);
      return true;
    } catch (const Exception&) {
      return false;
    }
  };
  int value = 0;
  switch (graphic->CellType) {
    case ctCheckBox: case ctDataCheckBox: case ctVirtCheckBox: {
      const bool data = graphic->CellType != ctCheckBox;
      const AnsiString text = Cells(col, row);
      // The text width counts for ctCheckBox alone; the other two types place the box as if the
      // cell were empty.
      const bool measure = !data && !text.empty() && style.HAlign != taLeftJustify;
      const int textWidth = !measure            ? 0
                            : IsHTMLText(text) ? HTMLTextExtent(canvas, text, 0).x
                                               : canvas->TextWidth(text) + 4;
      int x = rect.left + 1;
      // Right-aligned, the box stands before the text but not outside the cell: a cell from 0 to
      // 100 with text of 40 and a box of 15 puts it at 44.
      if (style.HAlign == taRightJustify) x = std::max(rect.left + 1, rect.right - textWidth - w - 1);
      else if (style.HAlign == taCenter) x = rect.left + (RectWidth(rect) - textWidth - w) / 2;
      bool canEdit = true;
      // A cell that cannot be edited shows its box in the disabled look.
      CanEditCell(col, row, canEdit);
      bool ticked = false;
      GetCheckBoxState(col, row, ticked);
      DrawCheck(canvas, TRect{x, place.top, x + w, place.top + h}, ticked, canEdit);
      break;
    }
    case ctRadio: DrawRadioGroup(canvas, rect, graphic, col, row, style.Selected); break;
    case ctNode:
      // Header nodes in the fixed rows are not indented, so just the rows below are moved back.
      if (row >= FixedRows()) rect.left -= NodeIndent(row);  // the glyph sits left of the indented text
      DrawNode(canvas, row, rect, graphic);
      break;
    case ctRotated: DrawRotatedText(canvas, col, row, rect, graphic); break;
    case ctComment: {
      if (CommentColor == clNone) break;
      canvas->Brush()->SetColor(CommentColor);
      canvas->Pen()->SetColor(CommentColor);
      const TPoint triangle[] = {Point(rect.right - 7, rect.top + 1), Point(rect.right - 2, rect.top + 1),
                                 Point(rect.right - 2, rect.top + 6)};
      canvas->Polygon(triangle);
      break;
    }
    case ctBitmap:
      // A bitmap marked transparent is drawn against the cell's background colour; one that is not
      // falls through to the plain drawing, as does a graphic of another class.
      if (auto* bitmap = dynamic_cast<TBitmap*>(graphic->Reference); bitmap && graphic->CellTransparent)
        DrawTransparentBitmap(canvas, bitmap, style.Background, place);
      else if (auto* picture = dynamic_cast<TGraphic*>(graphic->Reference))
        canvas->Draw(place.left, place.top, picture);
      break;
    case ctIcon:
      if (auto* icon = dynamic_cast<TGraphic*>(graphic->IconReference)) canvas->Draw(place.left, place.top, icon);
      break;
    case ctImageList: DrawGridImage(canvas, place.left, place.top, graphic->CellIndex); break;
    case ctDataImage:
      // CellIndex is an offset here: cell text 3 with CellIndex 10 shows image 13.
      if (cellInt(value)) DrawGridImage(canvas, place.left, place.top, value + graphic->CellIndex);
      break;
    case ctImages:
      if (TCellImageIndexes* indexes = GetImageIndexes(col, row); indexes && gridImages_)
        for (int i = 0; i < indexes->Count(); ++i)
          DrawGridImage(canvas, place.left + (graphic->CellBoolean ? i * gridImages_->Width() : 0),
                        place.top + (graphic->CellBoolean ? 0 : i * gridImages_->Height()), indexes->Items(i));
      break;
    case ctPicture:
      if (auto* picture = dynamic_cast<TGraphic*>(graphic->Reference)) {
        // For this type an angle other than 0 means stretched to the place, not turned.
        if (graphic->CellAngle != 0) canvas->StretchDraw(place, picture);
        else canvas->Draw(place.left, place.top, picture);
      }
      break;
    case ctFilePicture:
      try {  // a file that has gone draws nothing: nothing may leave a paint
        if (auto* file = dynamic_cast<TFilePicture*>(graphic->Reference)) file->Draw(canvas, place);
      } catch (const Exception&) {
      }
      break;
    case ctProgress: {
      if (!cellInt(value)) break;
      // With CellBoolean the text colours lie in CellIndex and CellAngle. Otherwise each is the
      // inverse of its bar colour, so 0xFF0000 gives 0x00FFFF; ColorToRGB comes first, since a
      // system colour is no plain colour value to invert.
      const TColor ink = graphic->CellBoolean ? static_cast<TColor>(graphic->CellIndex)
                                              : static_cast<TColor>(ColorToRGB(graphic->ProgressColor) ^ 0xFFFFFF);
      const TColor backInk = graphic->CellBoolean
                                 ? static_cast<TColor>(graphic->CellAngle)
                                 : static_cast<TColor>(ColorToRGB(graphic->ProgressBackColor) ^ 0xFFFFFF);
      DrawProgressBar(canvas, rect, graphic->ProgressColor, ink, graphic->ProgressBackColor, backInk, value,
                      controlLook_->ProgressMarginX(), controlLook_->ProgressMarginY());
      break;
    }
    case ctProgressPie:
      // The pie has a fixed size of 20 by 20 pixels, and CellAngle holds the value it shows.
      DrawProgressPie(canvas, TRect{place.left, place.top, place.left + 20, place.top + 20}, graphic->ProgressColor,
                      graphic->CellAngle);
      break;
    case ctButton: case ctBitButton: DrawButtonGraphic(canvas, rect, place, graphic); break;
    default: break;
  }
}

// A push button (flat with FlatButton, pushed with CellBoolean): a bit button's glyph first, then the
// caption centred with an ellipsis. Its offset in the cell goes into CellValue (x low, y high 16 bits).
void TExtStringGrid::DrawButtonGraphic(TCanvas* canvas, const TRect& rect, const TRect& place, TCellGraphic* graphic) {
  if (RectWidth(place) <= 0 || RectHeight(place) <= 0) return;
  const unsigned dx = static_cast<unsigned>(place.left - rect.left) & 0xFFFF;
  const unsigned dy = static_cast<unsigned>(place.top - rect.top) & 0xFFFF;
  // 3 pixels right and 2 down give 3 + 2 * 65536 = 131075. The masks keep a negative offset from
  // spilling into the other half, and the number fits a double without loss.
  graphic->CellValue = static_cast<double>(dx | (dy << 16));
  RECT frame{place.left, place.top, place.right, place.bottom};
  UINT state = DFCS_BUTTONPUSH;
  if (controlLook_->FlatButton()) state |= DFCS_FLAT;
  if (graphic->CellBoolean) state |= DFCS_PUSHED;
  DrawFrameControl(canvas->Handle(), &frame, DFC_BUTTON, state);
  // A pushed button has one pixel less inside.
  const int shrink = graphic->CellBoolean ? 3 : 2;
  RECT inner{place.left + shrink, place.top + shrink, place.right - shrink, place.bottom - shrink};
  auto* glyph = dynamic_cast<TBitmap*>(graphic->Reference);
  if (graphic->CellType == ctBitButton && glyph && !glyph->Empty()) {
    const int top = inner.top + (inner.bottom - inner.top - glyph->Height()) / 2;
    DrawTransparentBitmap(canvas, glyph, clBtnFace, TRect{inner.left, top, inner.left + glyph->Width(), top + glyph->Height()});
    // The caption is centred in what remains right of the glyph, not in the whole button.
    inner.left += glyph->Width() + 2;
  }
  canvas->Brush()->SetColor(clBtnFace);
  canvas->Font()->SetColor(clBtnText);
  SetBkMode(canvas->Handle(), TRANSPARENT);
  DrawText(canvas->Handle(), graphic->CellText.c_str(), static_cast<int>(graphic->CellText.size()), &inner,
           DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// The choices of a radio cell, one under another or side by side, in the grid's control style; a selected
// cell writes them in SelectionTextColor.
void TExtStringGrid::DrawRadioGroup(TCanvas* canvas, const TRect& rect, const TCellGraphic* graphic, int col, int row,
                                    bool selected) {
  auto* choices = dynamic_cast<TStrings*>(graphic->Reference);
  // A graphic without a string list has no choices, so the cell stays without buttons.
  if (!choices) return;
  bool canEdit = true;
  CanEditCell(col, row, canEdit);
  const AnsiString text = Cells(col, row);
  const TControlLookStyle look = controlLook_->ControlStyle();
  const bool system = look == csClassic || look == csFlat;
  // The bitmap styles count on 16 pixels; a flat system button gets 2 more than RadioSize().
  const int size = system ? controlLook_->RadioSize() + (look == csFlat ? 2 : 0) : 16;
  // At least 16 for the bitmap styles, or the buttons of a small font would overlap.
  const int lineHeight = system ? canvas->TextHeight("gh") : std::max(16, canvas->TextHeight("gh"));
  if (selected && selectionTextColor_ != clNone) canvas->Font()->SetColor(selectionTextColor_);
  SetBkMode(canvas->Handle(), TRANSPARENT);
  const bool sideBySide = graphic->CellBoolean;
  int x = rect.left + 2;
  for (int i = 0; i < choices->Count(); ++i) {
    const AnsiString choice = choices->Strings(i);
    // With CellIndex at -1 the cell's text picks the choice, so equal choices would be shown
    // selected together; otherwise the number decides and the text is ignored.
    const bool on = graphic->CellIndex == -1 ? choice == text : i == graphic->CellIndex;
    // Stacked choices step by the line height: at height 16 the third one starts 34 pixels down.
    const int y = sideBySide ? rect.top + (RectHeight(rect) - size) / 2 : rect.top + i * lineHeight + 2;
    // A stacked choice without text has its button centred in the cell.
    const int left = sideBySide || !choice.empty() ? x : rect.left + (RectWidth(rect) - size) / 2;
    DrawRadio(canvas, TRect{left, y, left + size, y + size}, on, canEdit);
    canvas->TextOut(left + size + (sideBySide ? 0 : system ? 4 : 2), sideBySide && !system ? y - 2 : y, choice);
    // The next choice follows directly behind this one's text, so a gap has to come from the
    // choice texts themselves.
    if (sideBySide) x += size + canvas->TextWidth(choice);
  }
}

void TExtStringGrid::DrawRadio(TCanvas* canvas, const TRect& rect, bool selected, bool enabled) {
  switch (controlLook_->ControlStyle()) {
    case csClassic:
    case csFlat: {
      DrawSystemButton(canvas, RECT{rect.left, rect.top, rect.right, rect.bottom}, DFCS_BUTTONRADIO,
                       controlLook_->ControlStyle() == csFlat, selected, enabled);
      break;
    }
    case csWinXP:
    case csREZ: {
      const int first = controlLook_->ControlStyle() == csWinXP ? 5 : 1;
      canvas->Draw(rect.left, rect.top, ResourceBitmap(StateBitmapName("ESGRAD", first, selected, enabled).c_str()));
      break;
    }
    case csGlyph: {
      TBitmap* glyph = selected ? controlLook_->RadioOnGlyph() : controlLook_->RadioOffGlyph();
      if (!glyph->Empty()) canvas->Draw(rect.left, rect.top, glyph);
      break;
    }
    case csBorland: {
      const int l = rect.left, t = rect.top;
      const TColor grey = static_cast<TColor>(0x808080);
      // Drawn from the top left corner for a place of 16 pixels; its points lie between 2 and 14
      // and do not scale with rect.
      const TPoint diamond[] = {Point(l + 2, t + 8), Point(l + 8, t + 2), Point(l + 14, t + 8), Point(l + 8, t + 14)};
      canvas->Brush()->SetColor(clBtnFace);
      canvas->Pen()->SetColor(clBtnFace);
      canvas->Polygon(diamond);
      // Selecting swaps grey and white, which turns the raised diamond into a sunken one. The
      // second pair of edges goes on from where the first ends.
      canvas->Pen()->SetColor(selected ? grey : clWhite);  // the upper left edges
      canvas->MoveTo(l + 8, t + 14);
      canvas->LineTo(l + 2, t + 8);
      canvas->LineTo(l + 8, t + 2);
      canvas->Pen()->SetColor(selected ? clWhite : grey);
      canvas->LineTo(l + 14, t + 8);
      canvas->LineTo(l + 8, t + 14);
      if (selected) {
        // The mark is a smaller diamond around the same centre at 8, 8, in the control look's
        // colour for enabled and disabled buttons alike.
        const TPoint inner[] = {Point(l + 6, t + 8), Point(l + 8, t + 6), Point(l + 10, t + 8), Point(l + 8, t + 10)};
        canvas->Brush()->SetColor(controlLook_->Color());
        canvas->Pen()->SetColor(controlLook_->Color());
        canvas->Polygon(inner);
      }
      break;
    }
    case csTheme: break;  // without a visual style there is nothing to draw
  }
}

}  // namespace qz
