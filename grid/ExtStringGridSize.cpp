// Sizing of the advanced grid: auto-sizing rows and columns to their content within limits, zoom, line
// counts, text measuring, rotated text, rich text in and out of cells, cell property reads, and the
// controls placed in cells following the scroll position.
#include "grid/ExtStringGrid.h"

#include "grid/ExtUtil.h"
#include "grid/GridEditors.h"
#include "htmlmarkup/HTMLMarkup.h"
#include "platform/gui/Gdi.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qz {

namespace {

// Rounds halves away from zero, then drops the sign (-7.5 gives 8), so sine and cosine projections
// count as plain lengths in whichever quadrant the angle lies.
int RoundAbs(double v) { return std::abs(static_cast<int>(std::lround(v))); }

// Graphics beside which the cell text is drawn (or that draw the text themselves).
bool MeasuresText(const TCellGraphic* g) {
  // A cell without a graphic is measured by its text. For the four types below, CellContentSize
  // leaves the text size at 0, so only the graphic's size counts.
  if (!g) return true;
  switch (g->CellType) {
    case ctRadio: case ctProgress: case ctDataCheckBox: case ctVirtCheckBox: return false;
    default: return true;
  }
}

}  // namespace

void TExtStringGrid::ApplySizeLimits(int& value, bool column) const {
  value = column ? LimitValue(value, MinColWidth, MaxColWidth) : LimitValue(value, MinRowHeight, MaxRowHeight);
}

// Leaves the canvas font set up for one cell, which MeasureCellText then relies on. The order
// matters: the base font comes first, GetCellColor may then alter it through the pointer, and the
// zoom is added last so that it applies to whatever size was chosen. The brush is only there to
// satisfy the call.
void TExtStringGrid::SetMeasuringFont(int col, int row) {
  TFont* font = Canvas()->Font();
  font->Assign(IsFixedNow(col, row) ? fixedFont_.get() : Font());
  TBrush brush;
  GetCellColor(RealColIndex(col), row, TGridDrawState{}, &brush, font);
  font->SetSize(font->Size() + zoomLevel_);
}

// ---- measuring -------------------------------------------------------------------------------------------

int TExtStringGrid::CountCellLines(int col, int row) { return LineCount(Cells(col, row), Multilinecells); }

// Walks the displayed columns and converts each to its real index, because CountCellLines reads
// the stored text. The result is at least 1, even for a row of empty cells.
int TExtStringGrid::MaxLinesInRow(int row) {
  int lines = 1;
  if (!Multilinecells) return lines;
  for (int col = 0; col < ColCount(); ++col) lines = std::max(lines, CountCellLines(RealColIndex(col), row));
  return lines;
}

// Measures text without margins in the font now on the canvas, so SetMeasuringFont must run first.
// Rich text, HTML, wrapped text and plain lines each have their own way of measuring. The column
// comes in as a displayed index: widths are looked up with it, text and graphics with the real
// index.
void TExtStringGrid::MeasureCellText(int col, int row, bool wrap, int& width, int& height) {
  const int realCol = RealColIndex(col);
  AnsiString text = CellDisplayText(realCol, row, true);
  HDC dc = Canvas()->Handle();
  if (TextKind(text, EnableHTML) == 2) {
    const TPoint extent = RTFTextExtent(text);
    width = extent.x;
    height = extent.y;
  } else if (IsHTMLText(text)) {
    // The lower bound of 1 keeps a very narrow column apart from the 0 passed when nothing wraps:
    // a column 3 wide would otherwise give -1.
    const TPoint extent = HTMLTextExtent(Canvas(), text, wrap ? std::max(ColWidths(col) - 4, 1) : 0);
    width = extent.x;
    height = extent.y;
  } else if (wrap) {
    // While the cell is being edited, a trailing line break gets a letter after it, so that the
    // new, still empty line counts in the height and the row can grow for it.
    if (editInProgress_ && col == Col() && row == Row() && text.ends_with('\n')) text += 'w';
    // The larger margin is used on both sides: with margins 2 and 3 the inset is 5, and a column
    // 64 wide wraps its text at 54.
    const int inset = std::max(TextMargin.x, TextMargin.y) + 2;
    RECT r{0, 0, std::max(ColWidths(col) - 2 * inset, 1), 0};
    // DT_CALCRECT draws nothing and writes the measured size back into r. DT_NOPREFIX has an
    // ampersand measured as an ordinary character.
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r,
             DT_CALCRECT | DT_EDITCONTROL | DT_NOPREFIX | DT_WORDBREAK);
    width = RectWidth(r);
    height = RectHeight(r);
  } else {
    width = 0;
    int lines = 0;
    AnsiString rest = text;
    // Cuts the text at each carriage return, taking a following line feed with it: "ab\r\ncd"
    // gives two lines. The body runs at least once, so empty text still counts as one line, while
    // a break at the very end adds none. Without Multilinecells only the part before the first
    // carriage return is measured.
    do {
      AnsiString line = rest;
      const std::size_t cr = rest.find('\r');
      if (cr == AnsiString::npos || !Multilinecells) {
        if (cr != AnsiString::npos) line.erase(cr);
        rest.clear();
      } else {
        line.erase(cr);
        rest.erase(0, cr + (cr + 1 < rest.size() && rest[cr + 1] == '\n' ? 2 : 1));
      }
      width = std::max(width, line.empty() ? 0 : Canvas()->TextWidth(line));
      ++lines;
    } while (!rest.empty());
    height = Canvas()->TextHeight("gh") * lines;
  }
  int angle = 0;
  if (GetRotated(realCol, row, angle)) {
    const double a = angle * std::numbers::pi / 180;
    // Copies are needed because width is overwritten before height is worked out from both.
    const int w = width, h = height;
    width = std::abs(RoundAbs(std::sin(a) * h) - RoundAbs(std::cos(a) * w)) + 12;
    height = std::abs(RoundAbs(std::cos(a) * h) - RoundAbs(std::sin(a) * w)) + 12;
  }
}

// Gives the size of the text alone, with the margin on both sides and no graphic. CellContentSize
// leaves the margins to its callers instead.
void TExtStringGrid::GetCellTextSize(int col, int row, int& width, int& height, bool wrap) {
  SetMeasuringFont(col, row);
  MeasureCellText(col, row, wrap, width, height);
  width += 2 * TextMargin.x;
  height += 2 * TextMargin.y;
}

// ---- auto-sizing ---------------------------------------------------------------------------------------

TPoint TExtStringGrid::CellContentSize(int col, int row, bool wrap) {
  const int realCol = RealColIndex(col);
  // Must come before MeasureCellText, which uses the canvas font as it finds it.
  SetMeasuringFont(col, row);
  int gw = 0, gh = 0, tw = 0, th = 0;
  GetCellGraphicSize(realCol, row, gw, gh);
  TCellGraphic* g = GetCellGraphic(realCol, row);
  if (MeasuresText(g)) MeasureCellText(col, row, wrap, tw, th);
  // a graphic filling the cell takes its room less the lines and margins, whatever the text
  TPoint size{gw + tw, gh + th};
  // These are the amounts AutoSizeCol adds back. With a grid line of 1 and a margin of 2, a
  // graphic 50 wide gives 44 here and a column of 50 again there, before any limits.
  if (g && g->CellHAlign == haFull) size.x = gw - 2 * GridLineWidth() - TextMargin.x - 2;
  if (g && g->CellVAlign == vaFull) size.y = gh - 2 * GridLineWidth() - TextMargin.y - 2;
  // The handler runs last, so it sees the finished size and can replace it. It receives the
  // displayed column, not the real one.
  CustomCellSize(Canvas(), col, row, size, false);
  return size;
}

void TExtStringGrid::CustomCellSize(TCanvas* canvas, int col, int row, TPoint& size, bool printing) {
  if (OnCustomCellSize) OnCustomCellSize(this, canvas, col, row, size, printing);
}

// Takes a displayed column and ignores an index out of range. Cells that span further columns are
// left out, since their content need not fit into this one.
void TExtStringGrid::AutoSizeCol(int col, bool onlyGrow) {
  if (col < 0 || col >= ColCount()) return;
  const int realCol = RealColIndex(col);
  int largest = 0;
  for (int row = 0; row < RowCount(); ++row)
    if (CellSpan(realCol, row).x == 0) largest = std::max(largest, CellContentSize(col, row, false).x);
  int width = 2 * GridLineWidth() + largest + TextMargin.x + 2;
  // Tested before UpdateColumnSize, so its handler is not called when the column would not grow.
  if (onlyGrow && width <= ColWidths(col)) return;
  // The handler may change the width, and the limits are applied afterwards, so its answer is held
  // to them as well.
  UpdateColumnSize(col, width);
  ApplySizeLimits(width, true);
  SetColWidths(col, width);
}

void TExtStringGrid::AutoSizeRow(int row, bool onlyGrow) {
  if (row < 0 || row >= RowCount()) return;
  // Must be read before the height changes, since it is compared with the state afterwards to
  // detect that this call made the rows overflow the view.
  const bool allFitted = VisibleRowCount() + FixedRows() >= RowCount();
  int largest = 0;
  for (int col = 0; col < ColCount(); ++col) {
    const int realCol = RealColIndex(col);
    // Only base cells that do not span further rows count, so a tall merged cell does not stretch
    // a single row.
    if (CellSpan(realCol, row).y == 0 && IsBaseCell(realCol, row))
      largest = std::max(largest, CellContentSize(col, row, wordWrap_).y);
  }
  int height = 2 * GridLineWidth() + largest + TextMargin.y;
  if (onlyGrow && height <= RowHeights(row)) return;
  ApplySizeLimits(height, false);
  SetRowHeights(row, height);
  // When growth during typing has just made the rows stop fitting, the editor is shown again and
  // the caret put behind the last character, so that typing goes on at the end of the text.
  if (allFitted && editInProgress_ && sizeWhileTyping_->Height && VisibleRowCount() + FixedRows() < RowCount() &&
      InplaceEditor()) {
    ShowEditor();
    InplaceEditor()->SetSelStart(static_cast<int>(InplaceEditor()->Text().size()));
  }
}

// The extra is added after AutoSizeCol has applied the limits, so they are applied a second time;
// with a maximum of 100, a column at 95 plus 10 ends at 100.
void TExtStringGrid::AutoSizeColumns(bool includeFixed, int extra) {
  for (int col = includeFixed ? 0 : FixedCols(); col < ColCount(); ++col) {
    AutoSizeCol(col);
    if (extra == 0) continue;
    int width = ColWidths(col) + extra;
    ApplySizeLimits(width, true);
    SetColWidths(col, width);
  }
}

// Works from a line count without reading any cell, in the grid's own font. Each line gets an
// eighth of its height as spacing, in whole pixels: 3 lines of 16 with an extra of 4 give 4 + 3 *
// 18 = 58.
void TExtStringGrid::SizeRowByLines(int row, int lines, int extra) {
  if (row < 0 || row >= RowCount()) return;
  Canvas()->Font()->Assign(Font());
  const int h = Canvas()->TextHeight("gh");
  int height = extra + lines * (h + h / 8);
  ApplySizeLimits(height, false);
  SetRowHeights(row, height);
}

// The level stays within -10 to 10, and a step that would leave that range is refused whole, not
// shortened: at level 8 a delta of 3 does nothing. The same delta is added in pixels to column
// widths and row heights, and SetMeasuringFont adds the level to the font size. A column or row
// that would shrink to 0 or less keeps its size.
void TExtStringGrid::Zoom(int delta) {
  if (zoomLevel_ + delta < -10 || zoomLevel_ + delta > 10) return;
  zoomLevel_ += delta;
  BeginUpdate();
  for (int col = 0; col < ColCount(); ++col)
    if (ColWidths(col) + delta > 0) SetColWidths(col, ColWidths(col) + delta);
  for (int row = 0; row < RowCount(); ++row)
    if (RowHeights(row) + delta > 0) SetRowHeights(row, RowHeights(row) + delta);
  EndUpdate();
}

void TExtStringGrid::SetIntegralHeight(bool v) {
  integralHeight_ = v;
  // Passing the current bounds through SetBounds applies the rounding at once. Turning the option
  // off leaves the height as it is.
  SetBounds(Left(), Top(), Width(), Height());
}

// With IntegralHeight the height becomes whole rows less 1 pixel, and less the scroll bar's height where no
// horizontal scroll bar takes it; a height that already is so stays.
void TExtStringGrid::SetBounds(int left, int top, int width, int height) {
  const int rowHeight = DefaultRowHeight();
  // No rounding happens during an update or while loading, and a row height of 0 must be kept out
  // of the modulo below.
  if (integralHeight_ && updateCount_ == 0 && rowHeight > 0 && !ComponentState().Contains(csLoading)) {
    const bool scrollBar = VisibleColCount() + FixedCols() < ColCount();
    const int spare = scrollBar ? 1 : GetSystemMetrics(SM_CYHSCROLL) + 1;
    // With rows of 20 and a height of 110, a grid with a scroll bar gets 110 - 10 - 1 = 99.
    // Without one, and with a system scroll bar height of 17, spare is 18 and the result is 110 +
    // 20 - 10 - 18 = 102, which is 120 less 18.
    if ((height + spare) % rowHeight != 0)
      height += (scrollBar ? 0 : rowHeight) - height % rowHeight - spare;
  }
  TBaseGrid::SetBounds(left, top, width, height);
  if (Parent() && Parent()->HandleAllocated()) DrawLookBorder();
}

// ---- rotated text ----------------------------------------------------------------------------------------

TCellGraphic* TExtStringGrid::AddRotated(int col, int row, int angle, const AnsiString& text) {
  TCellGraphic* g = CreateCellGraphic(col, row);
  g->CellType = ctRotated;
  g->CellAngle = angle;
  SetCells(col, row, text);
  return g;
}

// Leaves angle untouched when the cell has no rotated graphic, so the caller must set it
// beforehand or check the result.
bool TExtStringGrid::GetRotated(int col, int row, int& angle) const {
  TCellGraphic* g = GraphicOfType(col, row, ctRotated);
  if (g) angle = g->CellAngle;
  return g;
}

// Turns the cell rectangle into the point where TextOut must start, changing only left and top.
// That point is the top left corner of the unrotated text, which lands on a different side of the
// turned text's box in each quadrant. The box is e + c wide and b + h high.
void TExtStringGrid::RotatedTextOrigin(TCanvas* canvas, TRect& rect, int angle, TAlignment hAlign,
                                       TVAlignment vAlign, const AnsiString& text) {
  const SIZE extent = canvas->TextExtent(text);
  const double a = angle * std::numbers::pi / 180;
  const int e = RoundAbs(std::cos(a) * extent.cx), c = RoundAbs(std::sin(a) * extent.cy);
  const int b = RoundAbs(std::sin(a) * extent.cx), h = RoundAbs(std::cos(a) * extent.cy);
  const int left = rect.left + 2, top = rect.top + 2, right = rect.right - 2, bottom = rect.bottom - 2;
  // Half of what the text is too tall by, and negative when there is room to spare, so subtracting
  // it moves the origin down. For a text 40 long at 90 degrees between 2 and 102, it is -30 and
  // the centred origin is 2 + 40 + 30 = 72, with the text running up to 32.
  const int w = right - left, over = (top + h + b - bottom) / 2;
  // The upper bound belongs to the lower quadrant: 90 is still the first, 91 the second.
  const int q = angle <= 90 ? 1 : angle <= 180 ? 2 : angle <= 270 ? 3 : 4;
  struct TOrigin {
    int Left[3];  // left-aligned, right-aligned, centred
    int Top[3];   // top, centre, bottom
  };
  const TOrigin origins[4] = {
      {{left, right - e - c, left + (w - c - e) / 2}, {top + b, top + b - over, bottom - h}},
      {{left + e, right - c, right - (right + c - left - e) / 2}, {top + h + b, top + h + b - over, bottom}},
      {{left + c + e, right, right - (w - c - e) / 2}, {top + h, top + h - over, bottom - b}},
      {{left + c, right - e, left + (right + c - left - e) / 2}, {top, top - over, bottom - h - b}},
  };
  const int hi = hAlign == taLeftJustify ? 0 : hAlign == taRightJustify ? 1 : 2;
  const int vi = vAlign == vtaTop ? 0 : vAlign == vtaCenter ? 1 : 2;
  rect.left = origins[q - 1].Left[hi];
  rect.top = origins[q - 1].Top[vi];
}

void TExtStringGrid::DrawRotatedText(TCanvas* canvas, int col, int row, TRect rect, TCellGraphic* graphic) {
  const AnsiString text = CellDisplayText(col, row);
  TAlignment hAlign = taLeftJustify;
  TVAlignment vAlign = vtaTop;
  GetCellAlignment(col, row, hAlign, vAlign);
  // A copy is used because rect is still needed whole for the clipping below.
  TRect origin = rect;
  RotatedTextOrigin(canvas, origin, graphic->CellAngle, hAlign, vAlign, text);
  HDC dc = canvas->Handle();
  LOGFONT log{};
  GetObject(canvas->Font()->Handle(), sizeof log, &log);
  // GDI takes font angles in tenths of a degree, so 90 becomes 900.
  log.lfEscapement = log.lfOrientation = graphic->CellAngle * 10;
  HFONT rotated = CreateFontIndirect(&log);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2);
  SelectObject(dc, rotated);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, origin.left, origin.top, text.c_str(), static_cast<int>(text.size()));
  // Restoring brings back the old font, clipping and background mode together. It must precede
  // DeleteObject, because a font should not be deleted while it is still selected into a device
  // context.
  RestoreDC(dc, saved);
  DeleteObject(rotated);
}

// ---- rich text, editors, cell properties ---------------------------------------------------------------

namespace {

void LoadRichText(const AnsiString& text, TCustomRichEdit* richEdit) {
  if (text.empty()) {
    richEdit->Clear();
    return;
  }
  TMemoryStream stream;
  stream.Write(text.data(), static_cast<Integer>(text.size()));
  // Writing leaves the position at the end of the stream; without going back to the start there
  // would be nothing left to load.
  stream.Seek(0, soBeginning);
  richEdit->Lines()->LoadFromStream(&stream);
}

}  // namespace

void TExtStringGrid::LoadCellIntoRichEdit(int col, int row, TCustomRichEdit* richEdit) {
  LoadRichText(Cells(col, row), richEdit);
}

TExtRichEdit* TExtStringGrid::ConversionEditWith(const AnsiString& rtf) {
  TExtRichEdit* edit = ConversionEdit();
  LoadRichText(rtf, edit);
  return edit;
}

// The size the conversion edit asks for; (0, 0) when it cannot take the text (or the grid has no window).
TPoint TExtStringGrid::RTFTextExtent(const AnsiString& text) {
  try {
    TExtRichEdit* edit = ConversionEditWith(text);
    // Cleared first so that the size of an earlier text cannot be returned. SendMessage returns
    // only after the message has been handled, so the fields can be read right after it.
    edit->ReqWidth = edit->ReqHeight = 0;
    SendMessage(edit->Handle(), EM_REQUESTRESIZE, 0, 0);
    return Point(edit->ReqWidth, edit->ReqHeight);
  } catch (const Exception&) {
    return Point(0, 0);
  }
}

AnsiString TExtStringGrid::RichEditToText(TCustomRichEdit* richEdit) {
  // An empty control gives an empty string, not the formatting that saving it could still produce.
  if (richEdit->Text().empty()) return AnsiString();
  TMemoryStream stream;
  richEdit->Lines()->SaveToStream(&stream);
  // The length is passed explicitly because the stream's memory has no terminating zero.
  return AnsiString(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

// The handler edits a copy, and without a handler the value comes back unchanged.
AnsiString TExtStringGrid::EllipsisClick(const AnsiString& value) {
  AnsiString s = value;
  if (OnEllipsClick) OnEllipsClick(this, RealCol(), Row(), s);
  return s;
}

AnsiString TExtStringGrid::CellPlainText(int col, int row) { return MarkupToPlainText(Cells(col, row)); }

// A cell may have no properties at all. This method and the property reads after it then return a
// neutral default, here null, so callers must check.
TControl* TExtStringGrid::CellControl(int col, int row) const {
  TCellProperties* props = GetCellPropertiesRaw(col, row);
  return props ? props->Control : nullptr;
}

TColor TExtStringGrid::CellBrushColor(int col, int row) const {
  TCellProperties* props = GetCellPropertiesRaw(col, row);
  return props ? props->BrushColor() : clNone;
}

bool TExtStringGrid::IsCellReadOnly(int col, int row) const {
  TCellProperties* props = GetCellPropertiesRaw(col, row);
  return props && props->ReadOnly;
}

TAlignment TExtStringGrid::CellAlignment(int col, int row) const {
  TCellProperties* props = GetCellPropertiesRaw(col, row);
  return props ? props->Alignment : taLeftJustify;
}

// ---- controls in cells -----------------------------------------------------------------------------------

TGridRect TExtStringGrid::VisibleCells() {
  // The range starts behind the fixed cells and reaches one past the visible count, leaving room
  // for a partly shown column or row: LeftCol 2 with 3 visible columns gives 2 to 5, capped at the
  // last index.
  return TGridRect{LeftCol(), TopRow(), std::min(ColCount() - 1, LeftCol() + VisibleColCount()),
                   std::min(RowCount() - 1, TopRow() + VisibleRowCount())};
}

// Expects the result of VisibleCells from before the scroll. The first pass shrinks the controls
// that left the view to size 0, the second fits those in view to their cells. Going from rows 1 to
// 5 to rows 3 to 7, rows 1 and 2 are shrunk and 3 to 7 are placed.
void TExtStringGrid::PlaceCellControls(const TGridRect& before) {
  const TGridRect now = VisibleCells();
  auto place = [&](const TGridRect& area, bool shown) {
    for (int row = area.Top; row <= area.Bottom; ++row)
      for (int col = area.Left; col <= area.Right; ++col) {
        TControl* control = CellControl(RealColIndex(col), row);
        if (!control || PointInGridRect(col, row, now) != shown) continue;
        const TRect r = CellRect(col, row);
        if (shown) control->SetBounds(r.left, r.top, RectWidth(r), RectHeight(r));
        else control->SetBounds(r.left, r.top, 0, 0);
      }
  };
  place(before, false);
  place(now, true);
}

// A width change stretches first; the end of the user's sizing scales the other columns with
// AllColumnSize, raises OnEndColumnSize and lets UpdateColumnSize correct the width.
void TExtStringGrid::ColWidthsChanged() {
  RestretchColumn();
  if (ComponentState().Contains(csDesigning)) CloseSizingHint();
  TBaseGrid::ColWidthsChanged();
  if (!userSizing_ || GridState() != gsColSizing) return;
  // Cleared before any width is set below, so that a nested call caused by those changes stops at
  // the test above and does not end the sizing twice.
  userSizing_ = false;
  const int col = sizingIndex_;
  if (mouseActions_->AllColumnSize) ScaleOtherSizes(true, col);
  if (OnEndColumnSize) OnEndColumnSize(this, col);
  int width = ColWidths(col);
  UpdateColumnSize(col, width);
  if (width != ColWidths(col)) SetColWidths(col, width);
  SizingEnded();
}

void TExtStringGrid::RowHeightsChanged() {
  if (ComponentState().Contains(csDesigning)) CloseSizingHint();
  TBaseGrid::RowHeightsChanged();
  if (!userSizing_ || GridState() != gsRowSizing) return;
  // Cleared first for the same reason as in ColWidthsChanged, as ScaleOtherSizes sets row heights.
  userSizing_ = false;
  if (mouseActions_->AllRowSize) ScaleOtherSizes(false, sizingIndex_);
  if (OnEndRowSize) OnEndRowSize(this, sizingIndex_);
  SizingEnded();
}

void TExtStringGrid::UpdateColumnSize(int col, int& width) {
  if (OnUpdateColumnSize) OnUpdateColumnSize(this, col, width);
}

// Every other non-fixed column (row) keeps its share: nearest(size x new / before); a size of 0 before
// scales nothing.
void TExtStringGrid::ScaleOtherSizes(bool columns, int sized) {
  if (sizeBeforeSizing_ <= 0) return;
  // The sized column already has its new width here: from 100 to 150 the factor is 1.5, and a
  // neighbour of 40 becomes 60.
  const double factor = (columns ? ColWidths(sized) : RowHeights(sized)) / static_cast<double>(sizeBeforeSizing_);
  const int first = columns ? FixedCols() : FixedRows(), count = columns ? ColCount() : RowCount();
  for (int i = first; i < count; ++i) {
    if (i == sized) continue;
    if (columns) SetColWidths(i, static_cast<int>(std::lrint(ColWidths(i) * factor)));
    else SetRowHeights(i, static_cast<int>(std::lrint(RowHeights(i) * factor)));
  }
}

// After a sizing: no column or row is sized any more, a check-box cell leaves editor mode, the footer repaints.
void TExtStringGrid::SizingEnded() {
  // Comes after the scaling and the end events, which still need the index.
  sizingIndex_ = -1;
  if (HasCheckBox(RealCol(), Row())) SetEditorMode(false);
  footerPanel_->Invalidate();
}

}  // namespace qz
