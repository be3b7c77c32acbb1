// Sizing of the advanced grid: auto-sizing within limits, zoom, line counts, text measuring, rotated text
// placement and drawing, rich text in and out of cells, controls in cells following the scroll.
#include "tests/grid/GridTestSupport.h"

#include "platform/controls/StdCtrls.h"
#include "platform/rtl/Format.h"

#include <cmath>
#include <tuple>
#include <vector>

namespace qz::gridtest {
namespace {

using ExtStringGridSizeTest = GridTest;

TEST_F(ExtStringGridSizeTest, AutoSizeColumnFitsTheWidestTextWithinTheLimits) {
  // An empty column: 2 x line width + margin + 2, but at least the minimum of 10 set at loading.
  grid_->SetCells(2, 0, "");
  grid_->AutoSizeCol(2);
  EXPECT_EQ(grid_->MinColWidth, 10);
  EXPECT_EQ(grid_->ColWidths(2), 10);
  grid_->MinColWidth = 0;
  grid_->AutoSizeCol(2);
  EXPECT_EQ(grid_->ColWidths(2), 2 * 1 + grid_->TextMargin.x + 2);

  // The widest article decides; a cell covered by a merge across columns does not count.
  grid_->SetCells(0, 4, "Anfahrt und Entsorgung des Bauschutts");
  grid_->AutoSizeCol(0);
  grid_->Canvas()->Font()->Assign(grid_->Font());
  const int wide = grid_->Canvas()->TextWidth("Anfahrt und Entsorgung des Bauschutts");
  EXPECT_EQ(grid_->ColWidths(0), 2 + wide + grid_->TextMargin.x + 2);
  grid_->MergeCells(0, 4, 2, 1);
  grid_->AutoSizeCol(0);
  EXPECT_LT(grid_->ColWidths(0), wide);

  // Only grow keeps a wider column; the event and the maximum have their say.
  grid_->SetColWidths(1, 200);
  grid_->AutoSizeCol(1, true);
  EXPECT_EQ(grid_->ColWidths(1), 200);
  int asked = -1;
  struct THandler : TObject {
    int* asked;
    void Update(TObject*, int col, int& width) {
      *asked = col;
      width += 500;
    }
  } handler;
  handler.asked = &asked;
  grid_->OnUpdateColumnSize = TUpdateColumnSizeEvent(&handler, &THandler::Update);
  grid_->MaxColWidth = 300;
  grid_->AutoSizeCol(1);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(grid_->ColWidths(1), 300);
}

TEST_F(ExtStringGridSizeTest, AutoSizeRowCountsLinesAndTheCheckBox) {
  grid_->Multilinecells = true;
  grid_->SetCells(0, 2, "eins\r\nzwei\r\ndrei");
  EXPECT_EQ(grid_->CountCellLines(0, 2), 3);
  EXPECT_EQ(grid_->MaxLinesInRow(2), 3);
  EXPECT_EQ(grid_->MaxLinesInRow(1), 1);
  grid_->AutoSizeRow(2);
  grid_->Canvas()->Font()->Assign(grid_->Font());
  const int line = grid_->Canvas()->TextHeight("gh");
  EXPECT_EQ(grid_->RowHeights(2), 2 + 3 * line + grid_->TextMargin.y);
  // The check box counts above the text; a row without it stays at the minimum, the default row height.
  grid_->AutoSizeRow(1);
  EXPECT_EQ(grid_->RowHeights(1), 2 + 15 + line + grid_->TextMargin.y);
  grid_->RemoveCellGraphic(3, 1);
  grid_->AutoSizeRow(1);
  EXPECT_EQ(grid_->RowHeights(1), 22);
  grid_->Multilinecells = false;
  EXPECT_EQ(grid_->MaxLinesInRow(2), 1);

  grid_->MinRowHeight = 0;
  grid_->SizeRowByLines(3, 2, 4);
  EXPECT_EQ(grid_->RowHeights(3), 4 + 2 * (line + line / 8));
}

// An owner-drawn cell gives its own size: OnCustomCellSize sees the measured one and may change it, for
// columns and rows alike.
TEST_F(ExtStringGridSizeTest, OwnerSizedCellsDecideTheirRoom) {
  grid_->SetCells(0, 2, "Silikon");
  grid_->Canvas()->Font()->Assign(grid_->Font());
  const int measured = grid_->Canvas()->TextWidth("Silikon");
  std::vector<std::tuple<int, int, int>> seen;
  grid_->OnCustomCellSize = [&](TObject*, TCanvas* canvas, int col, int row, TPoint& size, bool printing) {
    EXPECT_NE(canvas, nullptr);
    EXPECT_FALSE(printing);
    seen.emplace_back(col, row, size.x);
    if (row == 2) size = Point(250, 60);
  };
  grid_->AutoSizeCol(0);
  EXPECT_EQ(grid_->ColWidths(0), 2 + 250 + grid_->TextMargin.x + 2);
  ASSERT_EQ(seen.size(), 5u);  // every row of the column
  EXPECT_EQ(seen[2], std::make_tuple(0, 2, measured));
  grid_->AutoSizeRow(2);
  EXPECT_EQ(grid_->RowHeights(2), 2 + 60 + grid_->TextMargin.y);
}

TEST_F(ExtStringGridSizeTest, ZoomStopsAtTenAndKeepsSizesPositive) {
  grid_->SetColWidths(1, 1);
  const int row = grid_->RowHeights(1);
  grid_->Zoom(-1);
  EXPECT_EQ(grid_->ZoomLevel(), -1);
  EXPECT_EQ(grid_->ColWidths(1), 1);  // 0 would not be positive
  EXPECT_EQ(grid_->RowHeights(1), row - 1);
  for (int i = 0; i < 12; ++i) grid_->Zoom(1);
  EXPECT_EQ(grid_->ZoomLevel(), 10);
  EXPECT_EQ(grid_->RowHeights(1), row + 10);
  EXPECT_EQ(grid_->ColWidths(1), 12);
  grid_->Zoom(-21);
  EXPECT_EQ(grid_->ZoomLevel(), 10);
  grid_->Zoom(-20);
  EXPECT_EQ(grid_->ZoomLevel(), -10);
  // The zoom enlarges the measuring font.
  int small = 0, big = 0, h = 0;
  grid_->GetCellTextSize(0, 1, small, h, false);
  grid_->Zoom(20);
  grid_->GetCellTextSize(0, 1, big, h, false);
  EXPECT_GT(big, small);
}

TEST_F(ExtStringGridSizeTest, HTMLCellsAreMeasuredAsTheMarkupRendersThem) {
  TCanvas* canvas = grid_->Canvas();
  canvas->Font()->Assign(grid_->Font());
  const int plain = canvas->TextWidth("Fliesen und Kleber");
  canvas->Font()->SetStyle(TFontStyles{fsBold});
  const int bold = canvas->TextWidth("Fliesen und Kleber");
  ASSERT_GT(bold, plain);
  const int mx = grid_->TextMargin.x, my = grid_->TextMargin.y;
  struct Case {
    const char* text;
    bool html;
    int width;  // of the text itself
  };
  for (const Case& c : {Case{"<B>Fliesen und Kleber</B>", true, bold + 2},
                        Case{"Fliesen und Kleber", true, plain}, Case{"<B>Fliesen und Kleber</B>", false, -1}}) {
    grid_->EnableHTML = c.html;
    grid_->SetCells(0, 2, c.text);
    int w = 0, h = 0;
    grid_->GetCellTextSize(0, 2, w, h, false);
    canvas->Font()->Assign(grid_->Font());
    const int expected = c.width >= 0 ? c.width : canvas->TextWidth(c.text);
    EXPECT_EQ(w, expected + 2 * mx) << c.text << " " << c.html;
    EXPECT_GE(h, canvas->TextHeight("gh") + 2 * my) << c.text;
  }
  // Wrapped at the column width, the markup takes more lines; not wrapped, one.
  grid_->EnableHTML = true;
  grid_->SetCells(0, 2, "<B>Fliesen und Kleber</B>");
  grid_->SetColWidths(0, bold / 2);
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  grid_->GetCellTextSize(0, 2, w1, h1, false);
  grid_->GetCellTextSize(0, 2, w2, h2, true);
  EXPECT_GE(h2, 2 * (h1 - 2 - 2 * my));
  EXPECT_LT(w2, w1);

  // Auto-sizing fits the bold header and the widest HTML article.
  grid_->SetCells(0, 3, "<B>Anfahrt und Entsorgung</B> <I>des Bauschutts</I>");
  grid_->AutoSizeCol(0);
  int w = 0, h = 0;
  grid_->GetCellTextSize(0, 3, w, h, false);
  EXPECT_EQ(grid_->ColWidths(0), 2 + (w - 2 * mx) + mx + 2);
  canvas->Font()->Assign(grid_->Font());
  EXPECT_GT(w - 2 * mx, canvas->TextWidth("Anfahrt und Entsorgung des Bauschutts"));
}

TEST_F(ExtStringGridSizeTest, RotatedTextOriginByQuadrantAndAlignment) {
  TCanvas* canvas = grid_->Canvas();
  canvas->Font()->Assign(grid_->Font());
  const SIZE ext = canvas->TextExtent("Text");
  const TRect cell{0, 0, 100, 80};
  struct TCase {
    int angle;
    TAlignment h;
    TVAlignment v;
    int left, top;
  };
  // 0 degrees: e = cx, c = 0, b = 0, h = cy.
  const TCase cases[] = {
      {0, taLeftJustify, vtaTop, 2, 2},
      {0, taRightJustify, vtaBottom, 98 - ext.cx, 78 - ext.cy},
      {0, taCenter, vtaCenter, 2 + (96 - ext.cx) / 2, 2 - (2 + ext.cy - 78) / 2},
      // 90 degrees: e = 0, c = cy, b = cx, h = 0.
      {90, taLeftJustify, vtaTop, 2, 2 + ext.cx},
      {90, taRightJustify, vtaBottom, 98 - ext.cy, 78},
      // 180 degrees: e = cx, c = 0, b = 0, h = cy.
      {180, taLeftJustify, vtaTop, 2 + ext.cx, 2 + ext.cy},
      // 270 degrees: e = 0, c = cy, b = cx, h = 0.
      {270, taRightJustify, vtaTop, 98, 2},
      {270, taLeftJustify, vtaBottom, 2 + ext.cy, 78 - ext.cx},
      {300, taLeftJustify, vtaTop, 2 + static_cast<int>(std::lround(std::sin(300 * M_PI / 180) * -ext.cy)), 2},
  };
  for (const TCase& c : cases) {
    TRect r = cell;
    grid_->RotatedTextOrigin(canvas, r, c.angle, c.h, c.v, "Text");
    EXPECT_EQ(r.left, c.left) << c.angle << " " << c.h << " " << c.v;
    EXPECT_EQ(r.top, c.top) << c.angle << " " << c.h << " " << c.v;
  }
}

TEST_F(ExtStringGridSizeTest, RotatedCellsMeasureTurnedAndDrawTheirText) {
  grid_->AddRotated(0, 2, 90, "Hochkant");
  int angle = 0;
  ASSERT_TRUE(grid_->GetRotated(0, 2, angle));
  EXPECT_EQ(angle, 90);
  EXPECT_FALSE(grid_->GetRotated(0, 1, angle));
  int w = 0, h = 0;
  grid_->GetCellTextSize(0, 2, w, h, false);
  grid_->Canvas()->Font()->Assign(grid_->Font());
  const SIZE ext = grid_->Canvas()->TextExtent("Hochkant");
  EXPECT_EQ(w, ext.cy + 12 + 2 * grid_->TextMargin.x);
  EXPECT_EQ(h, ext.cx + 12 + 2 * grid_->TextMargin.y);

  // Drawn upward from the bottom: ink in a tall, narrow area of the cell.
  grid_->SetRowHeights(2, 80);
  grid_->SetParent(form_.get());
  PixelBuffer image = RenderControl(grid_);
  const TRect cell = grid_->CellRect(0, 2);
  int top = cell.bottom, bottom = cell.top, left = cell.right, right = cell.left;
  for (int y = cell.top + 2; y < cell.bottom - 2; ++y)
    for (int x = cell.left + 2; x < cell.right - 2; ++x)
      if ((image.at(x, y) & 0xFF) < 100 && ((image.at(x, y) >> 8) & 0xFF) < 100) {
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
      }
  ASSERT_LT(top, bottom) << "no rotated text drawn";
  EXPECT_GT(bottom - top, 2 * (right - left));
}

TEST_F(ExtStringGridSizeTest, RichTextGoesIntoAnEditorAndBack) {
  TOwned<TRichEdit> edit(new TRichEdit(nullptr));
  edit->SetParent(form_.get());
  grid_->SetCells(0, 1, "{\\rtf1\\ansi Fliesen {\\b fett}\\par}");
  grid_->LoadCellIntoRichEdit(0, 1, edit.get());
  EXPECT_EQ(edit->Text(), "Fliesen fett");
  const AnsiString back = grid_->RichEditToText(edit.get());
  EXPECT_TRUE(back.starts_with("{\\rtf"));
  EXPECT_NE(back.find("fett"), AnsiString::npos);
  grid_->SetCells(0, 2, "");
  grid_->LoadCellIntoRichEdit(0, 2, edit.get());
  EXPECT_EQ(edit->Text(), "");
  EXPECT_EQ(grid_->RichEditToText(edit.get()), "");
}

TEST_F(ExtStringGridSizeTest, CellReadsAndTheEllipsisEvent) {
  grid_->SetCells(0, 1, "<B>Fliesen</B> und <I>Kleber</I>");
  EXPECT_EQ(grid_->CellPlainText(0, 1), "Fliesen und Kleber");
  EXPECT_EQ(grid_->CellBrushColor(0, 2), clNone);
  EXPECT_FALSE(grid_->IsCellReadOnly(0, 2));
  EXPECT_EQ(grid_->CellAlignment(0, 2), taLeftJustify);
  EXPECT_EQ(grid_->CellControl(0, 2), nullptr);
  TCellProperties* props = grid_->CellProperties(0, 2);
  props->SetBrushColor(clRed);
  props->ReadOnly = true;
  props->Alignment = taRightJustify;
  EXPECT_EQ(grid_->CellBrushColor(0, 2), clRed);
  EXPECT_TRUE(grid_->IsCellReadOnly(0, 2));
  EXPECT_EQ(grid_->CellAlignment(0, 2), taRightJustify);

  EXPECT_EQ(grid_->EllipsisClick("a"), "a");
  struct THandler : TObject {
    void Ellips(TObject*, int col, int row, AnsiString& s) { s += Format("@%d,%d", {col, row}); }
  } handler;
  grid_->OnEllipsClick = TEllipsClickEvent(&handler, &THandler::Ellips);
  grid_->SetCol(2);
  grid_->SetRow(3);
  EXPECT_EQ(grid_->EllipsisClick("a"), "a@2,3");
}

TEST_F(ExtStringGridSizeTest, ControlsInCellsFollowTheScroll) {
  grid_->SetRowCount(40);
  TOwned<TEdit> edit(new TEdit(nullptr));
  edit->SetParent(grid_);
  grid_->CellProperties(1, 2)->Control = edit.get();
  form_->Show();
  Application->ProcessMessages();
  grid_->SetTopRow(20);
  EXPECT_EQ(edit->Width(), 0);
  EXPECT_EQ(edit->Height(), 0);
  grid_->SetTopRow(1);
  const TRect r = grid_->CellRect(1, 2);
  EXPECT_EQ(edit->Left(), r.left);
  EXPECT_EQ(edit->Top(), r.top);
  EXPECT_EQ(edit->Width(), RectWidth(r));
  grid_->CellProperties(1, 2)->Control = nullptr;
}

// A border drag with AllColumnSize scales the other columns to nearest (half to even) and ends once.
TEST_F(ExtStringGridSizeTest, SizingAColumnScalesTheOthersAndEndsOnce) {
  ShowFocused();
  grid_->MouseActions()->AllColumnSize = true;
  std::vector<int> ended, updated;
  grid_->OnEndColumnSize = [&](TObject*, int col) { ended.push_back(col); };
  grid_->OnUpdateColumnSize = [&](TObject*, int col, int& width) {
    updated.push_back(col);
    width = 120;
  };
  const int border = grid_->CellRect(1, 0).right;
  MouseAt(grid_->Handle(), Point(border - 1, 10), MouseAction::Down);
  MouseAt(grid_->Handle(), Point(border + 37, 10), MouseAction::Move);
  MouseAt(grid_->Handle(), Point(border + 37, 10), MouseAction::Up);  // 76 -> 114: x 1.5
  EXPECT_EQ(ended, std::vector<int>{1});
  EXPECT_EQ(updated, std::vector<int>{1});
  EXPECT_EQ(grid_->ColWidths(1), 120);  // the width the event asked for
  EXPECT_EQ(grid_->ColWidths(0), 438);
  EXPECT_EQ(grid_->ColWidths(2), 166);  // 166.5
  EXPECT_EQ(grid_->ColWidths(3), 96);
  grid_->SetColWidths(2, 50);  // not a user's sizing: nothing scales, nothing is raised
  EXPECT_EQ(grid_->ColWidths(0), 438);
  EXPECT_EQ(ended.size(), 1u);
}

TEST_F(ExtStringGridSizeTest, TheStretchColumnFollowsTheGridsWidth) {
  grid_->SetParent(form_.get());
  grid_->ColumnSize()->SetStretch(true);
  const auto sum = [&] {
    int s = 0;
    for (int c = 0; c < 4; ++c) s += grid_->ColWidths(c);
    return s;
  };
  for (int width : {700, 500}) {
    grid_->SetWidth(width);
    EXPECT_EQ(sum(), grid_->ClientWidth() - 1) << width;
  }
  grid_->SetColWidths(0, 100);  // a narrower column widens the stretched one
  EXPECT_EQ(sum(), grid_->ClientWidth() - 1);
  grid_->ColumnSize()->StretchColumn = 2;
  grid_->SetColCount(2);  // the stretch column is gone: widths change without complaint
  grid_->SetWidth(600);
  EXPECT_EQ(grid_->ColCount(), 2);
}

TEST_F(ExtStringGridSizeTest, IntegralHeightFitsWholeRows) {
  grid_->SetHeight(100);
  grid_->SetIntegralHeight(true);
  EXPECT_EQ(grid_->Height(), 100 + 22 - 100 % 22 - GetSystemMetrics(SM_CYHSCROLL) - 1);
  grid_->SetIntegralHeight(false);
}

// A horizontal scroll bar that comes or goes with the column count fits the height anew; a fitted height
// stays through further writes (an import adds its columns one at a time).
TEST_F(ExtStringGridSizeTest, IntegralHeightFollowsTheColumnCount) {
  const int bar = GetSystemMetrics(SM_CYHSCROLL);
  grid_->SetHeight(100);
  grid_->SetIntegralHeight(true);
  const int plain = 100 + 22 - 100 % 22 - bar - 1;
  ASSERT_EQ(grid_->Height(), plain);
  const int scrolled = plain - plain % 22 - 1;  // the 4 columns fill 543 of 574 pixels; 2 more need the bar
  struct Case {
    int cols, height;
  };
  for (const Case& c : {Case{6, scrolled}, Case{7, scrolled}, Case{8, scrolled}, Case{4, scrolled - bar},
                        Case{4, scrolled - bar}}) {
    grid_->SetColCount(c.cols);
    EXPECT_EQ(grid_->Height(), c.height) << c.cols;
    grid_->SetBounds(grid_->Left(), grid_->Top(), grid_->Width(), grid_->Height());
    EXPECT_EQ(grid_->Height(), c.height) << c.cols;
  }
  grid_->SetIntegralHeight(false);
}

}  // namespace
}  // namespace qz::gridtest
