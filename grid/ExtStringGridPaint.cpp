// Cell drawing of the advanced grid: colours and fonts, bands, fixed-cell looks, text, graphics.
#include "grid/ExtStringGrid.h"

#include "grid/ExtUtil.h"
#include "htmlmarkup/HTMLMarkup.h"
#include "platform/controls/Resources.h"
#include "platform/gui/Gdi.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <map>

// The check box, radio and node bitmaps (grid/res).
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
QZ_BINARY_RESOURCE(XPNODEC)
QZ_BINARY_RESOURCE(XPNODEO)

namespace qz {

// The grid's bitmaps, loaded once by name.
TBitmap* TExtStringGrid::ResourceBitmap(const char* name) {
  static std::map<std::string, TOwned<TBitmap>> cache;
  auto it = cache.find(name);
  if (it == cache.end()) {
    TOwned<TBitmap> bitmap(new TBitmap());
    bitmap->LoadFromResourceName(HInstance, name);
    bitmap->SetTransparent(true);
    it = cache.emplace(name, std::move(bitmap)).first;
  }
  return it->second.get();
}

namespace {

bool IsCheckType(TCellType t) { return t == ctCheckBox || t == ctDataCheckBox || t == ctVirtCheckBox; }

}  // namespace

struct TExtStringGrid::TDrawStyle {
  TAlignment HAlign = taLeftJustify;
  TVAlignment VAlign = vtaTop;
  TCellGraphic* Graphic = nullptr;
  int GraphicWidth = 0;
  int GraphicHeight = 0;
  bool DrawText = true;
  bool Fixed = false;
};

void TExtStringGrid::Paint() {
  visibleBefore_ = VisibleCells();
  Canvas()->Pen()->SetStyle(psSolid);
  TBaseGrid::Paint();
  if (textEditing_) {
    TRect r = CellRect(Col(), Row());
    const bool lines = GridLineWidth() >= 1 && Options() * TGridOptions{goHorzLine, goVertLine} != TGridOptions{};
    Canvas()->Pen()->SetColor(lines ? GridLineColor() : Color());
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->Rectangle(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
    Canvas()->Brush()->SetStyle(bsSolid);
  }
  Canvas()->Pen()->SetColor(clBlack);
}

void TExtStringGrid::IsFixedCell(int col, int row, bool& isFixed) {
  isFixed = isFixed || (FixedRowAlways && row <= fixedRowsAtLoad_ && RowCount() == fixedRowsAtLoad_) ||
            (FixedColAlways && col == 0 && ColCount() == 1) || col < FixedCols() || row < FixedRows();
  if (!isFixed && OnIsFixedCell) OnIsFixedCell(this, row, col, isFixed);
}

bool TExtStringGrid::IsFixedCellAt(int col, int row) {
  TPoint base = BaseCell(col, row);
  if (base.y >= RowCount() - fixedFooters_) return true;
  if (RealColIndex(base.x) >= AllColCount() - fixedRightCols_) return true;
  bool fixed = false;
  IsFixedCell(col, row, fixed);
  return fixed;
}

bool TExtStringGrid::IsFixedNow(int col, int row) { return IsFixedCellAt(col, row) || col < FixedCols() || row < FixedRows(); }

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
  if (activeCellShow_ && ((col == 0 && row == Row() && FixedCols() > 0) || (row == 0 && col == RealCol() && FixedRows() > 0))) {
    font->Assign(activeCellFont_.get());
    brush->SetColor(activeCellColor_);
  }
  ApplyCellProperties(col, row, brush, font, nullptr);
  if (OnGetCellColor) OnGetCellColor(this, row, col, state, brush, font);
}

void TExtStringGrid::GetCellDrawAttributes(int col, int row, TGridDrawState& state, TBrush* brush, TColor& colorTo,
                                           TFont* font) {
  // Worked out on scratch objects: the canvas's brush and font change only when the cell's differ.
  drawFont_->Assign(font);
  CellDrawAttributes(col, row, state, drawBrush_.get(), colorTo, drawFont_.get());
  brush->SetColor(drawBrush_->Color());
  brush->SetStyle(drawBrush_->Style());
  font->Assign(drawFont_.get());
}

void TExtStringGrid::CellDrawAttributes(int col, int row, TGridDrawState& state, TBrush* brush, TColor& colorTo,
                                        TFont* font) {
  const int realCol = RealColIndex(col);
  const bool normal = col >= FixedCols() && row >= FixedRows();
  font->Assign(normal ? Font() : fixedFont_.get());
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
  GetCellColor(realCol, row, state, brush, font);
  if (!showSelection_ || state.Contains(gdFixed)) return;
  if (CellDrawnSelected(col, row, state)) {
    brush->SetColor(selectionColor_ == clNone ? clHighlight : selectionColor_);
    if (selectionTextColor_ != clNone) font->SetColor(selectionTextColor_);
    state += TGridDrawState{gdSelected};
  } else {
    state -= TGridDrawState{gdSelected};
  }
}

// Disjunct row and column selections show their flags (and a plain mouse range while it is dragged); the
// disjunct cell list adds to the selection rectangle.
bool TExtStringGrid::CellDrawnSelected(int col, int row, TGridDrawState state) {
  const bool rows = mouseActions_->DisjunctRowSelect(), cols = mouseActions_->DisjunctColSelect();
  if (rows || cols) {
    if (mouseSelecting_ && state.Contains(gdSelected)) return true;
    return (rows && RowSelect(RealRowIndex(row))) || (cols && ColSelect(col));
  }
  if (mouseActions_->DisjunctCellSelect() && selectedCells_.IndexOf(col | (row << 16)) >= 0) return true;
  return PointInGridRect(col, row, Selection()) && !selectionHidden_;
}

void TExtStringGrid::GetCellAlignment(int col, int row, TAlignment& hAlign, TVAlignment& vAlign) {
  vAlign = vAlignment_;
  hAlign = taLeftJustify;
  if (AutoNumAlign) {
    AnsiString text = Cells(col, row);
    if (NumberKind(text) < 2) hAlign = taRightJustify;
  }
  if (TCellProperties* props = GetCellPropertiesRaw(col, row)) hAlign = props->Alignment;
  if (OnGetAlignment) OnGetAlignment(this, row, col, hAlign, vAlign);
}

void TExtStringGrid::GetFloatFormattedText(int col, int row, AnsiString& s) {
  s = Cells(col, row);
  if (!OnGetFloatFormat || NumberKind(s) == 2) return;
  bool isFloat = true;
  AnsiString format = FloatFormat;
  OnGetFloatFormat(this, col, row, isFloat, format);
  if (isFloat) s = Format(format, {static_cast<double>(Floats(col, row))});
}

bool TExtStringGrid::IsPasswordCell(int col, int row) {
  bool password = false;
  if (OnIsPasswordCell) OnIsPasswordCell(this, row, col, password);
  return password;
}

void TExtStringGrid::DrawCellContent(TCanvas* canvas, int col, int row, TRect rect, TGridDrawState state) {
  const int realCol = RealColIndex(col);
  TGridDrawState attrState = state;  // brush and font are on the canvas as the base drawing set them
  TDrawStyle style;
  style.Fixed = attrState.Contains(gdFixed);
  GetCellAlignment(realCol, row, style.HAlign, style.VAlign);
  style.Graphic = GetCellGraphic(realCol, row);
  if (style.Graphic) {
    GetCellGraphicSize(realCol, row, style.GraphicWidth, style.GraphicHeight);
    TCellType t = style.Graphic->CellType;
    style.DrawText = !(t == ctRotated || t == ctRadio || t == ctProgress || t == ctDataCheckBox || t == ctVirtCheckBox);
  }
  if (style.Fixed && (look_ == glREZ || look_ == glXP) && !flat_)
    DrawGradient(canvas, FixedGradientFrom, FixedGradientTo, 10, rect, false);
  if (style.DrawText) DrawCellText(canvas, col, row, rect, attrState, style);
  DrawSelectionFrame(canvas, col, row, rect);
  TRect frame{rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
  DrawCellBorders(canvas, realCol, row, frame);
  if (style.Fixed && !flat_) DrawFixedCellLook(canvas, frame);
  if (style.Graphic) DrawCellGraphic(canvas, realCol, row, rect, style.Graphic, style.HAlign);
  if (OnDrawCell) {
    TRect inner{rect.left + 1, rect.top + 1, rect.right - GridLineWidth(), rect.bottom - GridLineWidth()};
    OnDrawCell(this, col, row, inner, state);
  }
  if (OnCustomCellDraw) OnCustomCellDraw(this, canvas, col, row, state, rect, false);
  TPoint base = BaseCell(col, row);
  if (!HideFocusRect && base.x == Col() && base.y == Row() && Focused() && !Options().Contains(goRowSelect) && !style.Fixed) {
    const int grow = GridLineWidth() - 1;
    canvas->Brush()->SetStyle(bsSolid);
    canvas->DrawFocusRect(TRect{frame.left - grow, frame.top - grow, frame.right + grow - 1, frame.bottom + grow - 1});
  }
}

void TExtStringGrid::GetCellBorder(int col, int row, TPen* pen, TCellBorders& borders) {
  if (OnGetCellBorder) OnGetCellBorder(this, row, col, pen, borders);
}

// The borders the events ask for, each with its pen, inside the cell whatever the pens' widths.
void TExtStringGrid::DrawCellBorders(TCanvas* canvas, int col, int row, TRect rect) {
  if (!OnGetCellBorder && !OnGetCellBorderProp) return;
  TOwned<TPen> pen(new TPen);
  pen->Assign(canvas->Pen());
  TCellBorders borders;
  GetCellBorder(col, row, pen.get(), borders);
  TOwned<TPen> pens[4];  // left, top, right, bottom
  for (TOwned<TPen>& p : pens) {
    p.reset(new TPen);
    p->Assign(pen.get());
  }
  if (OnGetCellBorderProp) OnGetCellBorderProp(this, row, col, pens[0].get(), pens[1].get(), pens[2].get(), pens[3].get());
  if (borders.Empty()) return;
  const TRect cell = rect;
  const int inset = (std::max(pen->Width(), 1) + 1) / 2;  // a pen of width 0 draws one pixel
  if (Options().Contains(goVertLine)) rect = TRect{rect.left + inset, rect.top, rect.right - inset, rect.bottom};
  if (Options().Contains(goHorzLine)) rect = TRect{rect.left, rect.top + inset, rect.right, rect.bottom - inset};
  TOwned<TPen> saved(new TPen);
  saved->Assign(canvas->Pen());
  const int state = SaveDC(canvas->Handle());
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
  canvas->Pen()->Assign(saved.get());
}

// The selection rectangle's outer edges on the cells at its borders, the resizer square in its last cell.
void TExtStringGrid::DrawSelectionFrame(TCanvas* canvas, int col, int row, const TRect& rect) {
  const TGridRect s = Selection();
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
  pen->SetWidth(1);
  if (!SelectionResizer || col != s.Right || row != s.Bottom) return;
  const TColor brush = canvas->Brush()->Color();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(SelectionRectangleColor);
  canvas->FillRect(TRect{rect.right - 4, rect.bottom - 4, rect.right, rect.bottom});
  canvas->Brush()->SetColor(brush);
}

void TExtStringGrid::DrawFixedCellLook(TCanvas* canvas, TRect r) {
  canvas->Pen()->SetWidth(1);
  if (look_ == glClassic) {
    DrawEdge(canvas->Handle(), &r, BDR_RAISEDINNER, BF_LEFT | BF_TOP);
    DrawEdge(canvas->Handle(), &r, BDR_RAISEDINNER, BF_RIGHT | BF_BOTTOM);
    canvas->Pen()->SetColor(clBlack);
    canvas->MoveTo(r.right - 1, r.top);
    canvas->LineTo(r.right - 1, r.bottom - 1);
    canvas->LineTo(r.left - 1, r.bottom - 1);
    return;
  }
  if (look_ != glREZ && look_ != glXP && look_ != glSoft) return;
  if (look_ == glSoft && !Options().Contains(goFixedHorzLine)) return;
  r = TRect{r.left - 1, r.top - 1, r.right + 1, r.bottom};
  canvas->Pen()->SetColor(DarkenColor(FixedColor()));
  canvas->MoveTo(r.left, r.bottom - 1);
  canvas->LineTo(r.right - 1, r.bottom - 1);
  canvas->Pen()->SetColor(clWhite);
  canvas->MoveTo(r.right, r.top + 1);
  canvas->LineTo(r.left + 1, r.top + 1);
  canvas->LineTo(r.left + 1, r.bottom - 1);
}

AnsiString TExtStringGrid::CellDisplayText(int realCol, int row, bool keepMarkup) {
  AnsiString text;
  GetFloatFormattedText(realCol, row, text);
  const int kind = TextKind(text, EnableHTML);
  if ((kind == 1 && !keepMarkup) || kind == 2) text = MarkupToPlainText(text);
  if (IsPasswordCell(realCol, row)) FillChars(text, PasswordChar);
  if (URLShow && IsURL(text) && !URLFull) {
    std::size_t scheme = text.find("://");
    text.erase(0, scheme != AnsiString::npos ? scheme + 3 : text.find("mailto:") + 7);
  }
  return text;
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
  p.URLColor = linkColor;
  p.WrapWords = wordWrap_;
  SetBkMode(canvas->Handle(), TRANSPARENT);
  RenderCellMarkup(canvas, text, p);
}

TPoint TExtStringGrid::HTMLTextExtent(TCanvas* canvas, const AnsiString& text, int width) {
  TMarkupParams p;
  p.Bounds = TRect{0, 0, width > 0 ? width : 65535, 65535};
  p.WrapWords = width > 0;
  p.MeasureOnly = true;
  RenderCellMarkup(canvas, text, p);
  return Point(p.ExtentX + 2, p.ExtentY + 2);
}

bool TExtStringGrid::HTMLCellHitTest(int col, int row, int x, int y, TMarkupParams& p) {
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return false;
  const int realCol = RealColIndex(col);
  const AnsiString text = CellDisplayText(realCol, row, true);
  if (!IsHTMLText(text)) return false;
  SetMeasuringFont(col, row);
  TRect r = CellRect(col, row);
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
                                  const TDrawStyle& style) {
  AnsiString text = CellDisplayText(RealColIndex(col), row, true);
  TRect r{rect.left + TextMargin.x, rect.top + TextMargin.y, rect.right - TextMargin.x, rect.bottom};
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
  if (IsHTMLText(text)) {
    if (indicator) r.right -= 10;
    const bool selected = state.Contains(gdSelected) && showSelection_ && selectionTextColor_ != clNone;
    DrawHTMLText(canvas, text, r, selected ? selectionTextColor_ : URLColor);
    if (indicator) DrawSortIndicator(canvas, RealColIndex(col), indicatorY, r.right + 5);
    return;
  }
  if (indicator && style.HAlign == taCenter) r.left += 10;
  if (indicator && style.HAlign == taLeftJustify) r.right -= 14;
  else if (indicator) r.left += 14;
  UINT flags = DT_NOPREFIX | DT_EXPANDTABS;
  const bool oneLine = LineCount(text, Multilinecells) == 1;
  if (oneLine && !wordWrap_) {
    flags |= DT_SINGLELINE;
    if (EnhTextSize) flags |= DT_END_ELLIPSIS;
    std::size_t cr = text.find('\r');
    if (cr != AnsiString::npos) text.erase(cr);
  } else if (wordWrap_) {
    flags |= DT_WORDBREAK | DT_EDITCONTROL;
  }
  flags |= style.HAlign == taRightJustify ? DT_RIGHT : style.HAlign == taCenter ? DT_CENTER : DT_LEFT;
  flags |= style.VAlign == vtaCenter ? DT_VCENTER : style.VAlign == vtaBottom ? DT_BOTTOM : DT_TOP;
  SetBkMode(canvas->Handle(), TRANSPARENT);
  DrawText(canvas->Handle(), text.c_str(), static_cast<int>(text.size()), &r, flags);
  if (!indicator) return;
  const int width = canvas->TextWidth(text);
  int x = rect.left + 8;
  const int number = sortSettings_->IndexShow ? 10 : 0;  // the place's box left of the mark
  if (style.HAlign == taLeftJustify) x = std::min(std::max(r.left + width + 7 + number, rect.left + 10), r.right + 7);
  else if (style.HAlign == taRightJustify) x = std::max(r.right - width - 7, r.left - 7);
  DrawSortIndicator(canvas, RealColIndex(col), indicatorY, x);
}

bool TExtStringGrid::SortIndicatorDue(int col, int row) {
  const TSortSettings& s = *sortSettings_;
  if (row != 0 || !s.Show || FixedRows() == 0 || RowCount() <= 2) return false;
  if (col < FixedCols() && !s.FixedCols) return false;
  const int real = RealColIndex(col);
  return s.IndexShow ? sortIndex_.FindIndex(real) >= 0 : real == s.Column;
}

// An indexed sort writes the column's place in 6 points on IndexColor left of the direction mark. The mark
// is the pair of glyphs when both are set, else an 8-pixel triangle, pointing up for ascending, engraved
// in $808080 and white.
void TExtStringGrid::DrawSortIndicator(TCanvas* canvas, int col, int y, int x) {
  const TSortSettings& s = *sortSettings_;
  bool descending = s.Direction == sdDescending;
  if (s.IndexShow) {
    const int at = sortIndex_.FindIndex(col);
    if (at < 0) return;
    descending = sortIndex_.Items(at) < 0;
    const AnsiString number = IntToStr(at + 1);
    TFont saved;
    saved.Assign(canvas->Font());
    canvas->Font()->SetSize(6);
    canvas->Font()->SetStyle(TFontStyles{});
    canvas->Font()->SetColor(clBlack);
    const int w = canvas->TextWidth(number), h = canvas->TextHeight(number);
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
  TBitmap* glyph = descending ? s.DownGlyph() : s.UpGlyph();
  if (!s.UpGlyph()->Empty() && !s.DownGlyph()->Empty()) {
    canvas->Draw(x - glyph->Width() / 2, y - glyph->Height() / 2, glyph);
    return;
  }
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(psSolid);
  const TColor shadow = static_cast<TColor>(0x808080);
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
      RECT box{rect.left + (RectWidth(rect) - size) / 2, rect.top + (RectHeight(rect) - size) / 2, 0, 0};
      box.right = box.left + size;
      box.bottom = box.top + size;
      UINT state = DFCS_BUTTONCHECK;
      if (ticked) state |= DFCS_CHECKED;
      if (controlLook_->ControlStyle() == csFlat) state |= DFCS_FLAT;
      if (!enabled) state |= DFCS_INACTIVE;
      DrawFrameControl(canvas->Handle(), &box, DFC_BUTTON, state);
      break;
    }
    case csWinXP:
      canvas->Draw(rect.left, rect.top,
                   ResourceBitmap(ticked ? (enabled ? "ESGCHK05" : "ESGCHK07") : (enabled ? "ESGCHK06" : "ESGCHK08")));
      break;
    case csREZ:
      canvas->Draw(rect.left, rect.top,
                   ResourceBitmap(ticked ? (enabled ? "ESGCHK01" : "ESGCHK03") : (enabled ? "ESGCHK02" : "ESGCHK04")));
      break;
    case csBorland: {
      TRect r{rect.left, rect.top, rect.left + size, rect.top + size};
      canvas->Brush()->SetColor(enabled ? clBtnFace : clBtnShadow);
      canvas->Pen()->SetColor(clBtnFace);
      canvas->Rectangle(r);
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
      if (!glyph->Empty()) canvas->Draw(rect.left, rect.top, glyph);
      break;
    }
    case csTheme: break;  // without a visual style there is nothing to draw
  }
}

void TExtStringGrid::DrawCellGraphic(TCanvas* canvas, int col, int row, TRect rect, TCellGraphic* graphic,
                                     TAlignment hAlign) {
  int w = 0, h = 0;
  GetCellGraphicSize(col, row, w, h);
  if (IsCheckType(graphic->CellType)) {
    const bool data = graphic->CellType != ctCheckBox;
    const AnsiString text = Cells(col, row);
    const bool measure = !data && !text.empty() && hAlign != taLeftJustify;
    const int textWidth = !measure            ? 0
                          : IsHTMLText(text) ? HTMLTextExtent(canvas, text, 0).x
                                             : canvas->TextWidth(text) + 4;
    int x = rect.left + 1;
    if (hAlign == taRightJustify) x = std::max(rect.left + 1, rect.right - textWidth - w - 1);
    else if (hAlign == taCenter) x = rect.left + (RectWidth(rect) - textWidth - w) / 2;
    int y = graphic->CellVAlign == vaBottom ? rect.bottom - h - 1
            : graphic->CellVAlign == vaCenter && h <= RectHeight(rect) ? rect.top + (RectHeight(rect) - h) / 2
                                                                      : rect.top + 1;
    bool canEdit = true;
    CanEditCell(col, row, canEdit);
    bool ticked = false;
    GetCheckBoxState(col, row, ticked);
    DrawCheck(canvas, TRect{x, y, x + w, y + h}, ticked, canEdit);
  } else if (graphic->CellType == ctRadio) {
    auto* choices = dynamic_cast<TStrings*>(graphic->Reference);
    if (!choices) return;
    bool canEdit = true;
    CanEditCell(col, row, canEdit);
    const AnsiString text = Cells(col, row);
    const int lineHeight = std::max(16, canvas->TextHeight("gh"));
    int x = rect.left + 2;
    SetBkMode(canvas->Handle(), TRANSPARENT);
    for (int i = 0; i < choices->Count(); ++i) {
      const bool selected = graphic->CellIndex == -1 ? choices->Strings(i) == text : i == graphic->CellIndex;
      const int y = graphic->CellBoolean ? rect.top + (RectHeight(rect) - 16) / 2 : rect.top + i * lineHeight + 2;
      const char* name = selected ? (canEdit ? "ESGRAD05" : "ESGRAD07") : (canEdit ? "ESGRAD06" : "ESGRAD08");
      canvas->Draw(x, y, ResourceBitmap(name));
      canvas->TextOut(x + 16, y, choices->Strings(i));
      if (graphic->CellBoolean) x += 16 + canvas->TextWidth(choices->Strings(i)) + 4;
    }
  } else if (graphic->CellType == ctNode) {
    if (row >= FixedRows()) rect.left -= NodeIndent(row);  // the glyph sits left of the indented text
    DrawNode(canvas, row, rect, graphic);
  } else if (graphic->CellType == ctRotated) {
    DrawRotatedText(canvas, col, row, rect, graphic);
  } else if (graphic->CellType == ctComment && CommentColor != clNone) {
    canvas->Brush()->SetColor(CommentColor);
    canvas->Pen()->SetColor(CommentColor);
    const TPoint triangle[] = {Point(rect.right - 7, rect.top + 1), Point(rect.right - 2, rect.top + 1),
                               Point(rect.right - 2, rect.top + 6)};
    canvas->Polygon(triangle);
  } else if (auto* picture = dynamic_cast<TGraphic*>(graphic->Reference);
             picture && (graphic->CellType == ctBitmap || graphic->CellType == ctPicture)) {
    if (graphic->CellType == ctPicture && graphic->CellAngle != 0)
      canvas->StretchDraw(TRect{rect.left + 1, rect.top + 1, rect.left + 1 + w, rect.top + 1 + h}, picture);
    else
      canvas->Draw(rect.left + 1, rect.top + 1, picture);
  }
}

}  // namespace qz
