// TExtStringGrid: the floating footer strip below the cells and its custom template.
#include "grid/ExtStringGrid.h"

#include "htmlmarkup/HTMLMarkup.h"
#include "platform/gui/Gdi.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

// Draws a strip docked at the grid's bottom in one of three looks: the last row, one column of the
// current row, or a markup template filled from the current row. The panel holds no content of its
// own, so its Paint hands canvas and area to the grid's PaintFooter, which picks the look.
// FloatingFooterChanged carries the settings over to the panel and to the grid's footer row flag,
// which ScrollAboveFooter reads later. Cells are painted by the grid's own DrawCell, its canvas
// borrowed for the panel's.
TFooterPanel::TFooterPanel(TExtStringGrid* grid) : TCustomPanel(nullptr), grid_(grid) {
  SetAlign(alBottom);
  SetHeight(0);
  SetBorderWidth(0);
  SetBevelOuter(bvNone);
  SetVisible(false);
}

void TFooterPanel::CreateWnd() {
  TCustomPanel::CreateWnd();
  const TFloatingFooter* footer = grid_->FloatingFooter();
  SetHeight(footer->Visible() ? footer->Height : 0);
}

void TFooterPanel::Paint() { grid_->PaintFooter(Canvas(), ClientRect()); }

void TExtStringGrid::FloatingFooterChanged() {
  const bool visible = floatingFooter_->Visible();
  SetFooterRowFlag(visible && floatingFooter_->FooterStyle() == fsFixedLastRow);
  footerPanel_->SetHeight(visible ? floatingFooter_->Height - 1 : 0);
  footerPanel_->SetVisible(visible);
  SetFixedFooters(visible ? 1 : 0);
  footerPanel_->Invalidate();
}

// A target under the visible footer scrolls one row into view; the footer's own row is never current
// (false). The previews show the current row, so they repaint.
bool TExtStringGrid::ScrollAboveFooter(int col, int row) {
  if (!floatingFooter_->Visible()) return true;
  if (FooterRowFlag() && row == RowCount() - 1) return false;
  if (!FooterRowFlag()) footerPanel_->Invalidate();
  // With a client height of 200 and a footer height of 22 the limit is 180: a cell ending at 181
  // scrolls by one row, one ending at 180 does not.
  if (CellRect(col, row).bottom > ClientHeight() - floatingFooter_->Height + 2) SetTopRow(TopRow() + 1);
  return true;
}

// Consumes its own copy of the text from the front, so a "<#" inside an inserted cell text is not
// expanded again. With "7" in column 2 of the current row, "Sum <#2>!" gives "Sum 7!".
AnsiString TExtStringGrid::FillTemplate(AnsiString text) {
  AnsiString result;
  for (std::size_t at = text.find("<#"); at != AnsiString::npos; at = text.find("<#")) {
    const std::size_t close = text.find('>', at + 2);
    if (close == AnsiString::npos) break;  // an unclosed placeholder stays as it is
    result += text.substr(0, at);
    int col = 0;
    // A placeholder with no valid column number adds nothing, yet is still cut from the text.
    if (TryStrToInt(std::string_view(text).substr(at + 2, close - at - 2), col) && col >= 0 && col < AllColCount())
      result += Cells(col, Row());
    text.erase(0, close + 1);
  }
  return result + text;
}

int TExtStringGrid::FooterContentWidth() {
  int width = 0;
  for (int col = 0; col < ColCount(); ++col)
    if (col < FixedCols() || col >= LeftCol()) width += ColWidths(col) + GridLineWidth();
  return width;
}

void TExtStringGrid::DrawCellOnto(TCanvas* canvas, int col, int row, const TRect& rect, TGridDrawState state) {
  TCanvas* own = Canvas();
  // The handle is read only if one exists; otherwise null is put back afterwards.
  const HDC previous = own->HandleAllocated() ? own->Handle() : nullptr;
  own->SetHandle(canvas->Handle());
  drawingElsewhere_ = true;
  try {
    DrawCell(col, row, rect, state);
  } catch (...) {
    // Both restores must come before the rethrow, or the grid would go on painting into the
    // footer's device context.
    drawingElsewhere_ = false;
    own->SetHandle(previous);
    throw;
  }
  drawingElsewhere_ = false;
  own->SetHandle(previous);
}

void TExtStringGrid::PaintFooter(TCanvas* canvas, const TRect& client) {
  const TRect content{client.left, client.top, std::min(client.left + FooterContentWidth(), client.right),
                      client.bottom};
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(client);
  canvas->Brush()->SetColor(floatingFooter_->Color);
  canvas->FillRect(content);
  if (floatingFooter_->FooterStyle() == fsFixedLastRow) {
    // Fixed columns, then the scrolled ones (from column 0 when there is no fixed column).
    const int firstScrolled = FixedCols() > 0 ? LeftCol() : 0;
    int x = content.left;
    for (int col = 0; col < ColCount(); ++col) {
      // With one fixed column and LeftCol 3, columns 1 and 2 are scrolled out and take no space.
      if (col >= FixedCols() && col < firstScrolled) continue;
      const TRect cell{x, content.top, x + ColWidths(col) + GridLineWidth(), content.bottom};
      if (cell.left >= client.right) break;
      DrawCellOnto(canvas, col, RowCount() - 1, cell, TGridDrawState{gdFixed});
      x = cell.right;
    }
    return;
  }
  TRect frame = content;
  // Frame3D also shrinks the rectangle by the border's width, so what follows is drawn inside the
  // border.
  Frame3D(canvas, frame, clWhite, static_cast<TColor>(0x808080), 1);
  if (floatingFooter_->FooterStyle() == fsColumnPreview) {
    DrawCellOnto(canvas, floatingFooter_->Column, Row(), frame, TGridDrawState{});
    return;
  }
  TMarkupParams p;
  p.Bounds = TRect{frame.left + 2, frame.top + 2, frame.right - 2, frame.bottom};
  p.URLColor = URLColor;
  p.WrapWords = !EnhTextSize;
  canvas->Font()->Assign(Font());
  SetBkMode(canvas->Handle(), TRANSPARENT);
  RenderCellMarkup(canvas, FillTemplate(floatingFooter_->CustomTemplate), p);
}

}  // namespace qz
