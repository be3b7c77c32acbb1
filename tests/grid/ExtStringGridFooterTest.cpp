// The floating footer: its strip and footer row, the custom template, and what the strip paints.
#include "tests/grid/GridTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz::gridtest {
namespace {

class FooterTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    grid_->SetParent(form_.get());
    grid_->SetRow(1);  // Fliesen, 100,00
  }
  // Pixels clearly darker than the footer's light backgrounds: text.
  static int Dark(const PixelBuffer& img, const TRect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const std::uint32_t c = img.at(x, y);
        n += ((c >> 16) & 0xFF) < 100 && ((c >> 8) & 0xFF) < 100 && (c & 0xFF) < 100;
      }
    return n;
  }
  // The strip's rectangle of a column (no fixed columns, not scrolled).
  TRect Column(int col) {
    TRect r = grid_->CellRect(col, 1);
    return TRect{r.left + 2, 2, r.right - 2, grid_->FooterPanel()->Height() - 2};
  }
};

TEST_F(FooterTest, ShowingTheFooterGivesItAStripAndOneFooterRow) {
  TFloatingFooter* footer = grid_->FloatingFooter();
  footer->SetVisible(true);
  EXPECT_EQ(grid_->FixedFooters(), 1);
  EXPECT_TRUE(grid_->FooterRowFlag());
  EXPECT_TRUE(grid_->FooterPanel()->Visible());
  EXPECT_EQ(grid_->FooterPanel()->Height(), 21);  // the row height less one
  grid_->SetDefaultRowHeight(30);
  EXPECT_EQ(footer->Height, 30);
  EXPECT_EQ(grid_->FooterPanel()->Height(), 30);
  footer->SetFooterStyle(fsColumnPreview);
  EXPECT_FALSE(grid_->FooterRowFlag());
  EXPECT_EQ(grid_->FixedFooters(), 1);
  footer->SetVisible(false);
  EXPECT_EQ(grid_->FixedFooters(), 0);
  EXPECT_EQ(grid_->FooterPanel()->Height(), 0);
  EXPECT_FALSE(grid_->FooterPanel()->Visible());
}

// Rows go while the strip is hidden; it shows again after, and the current row stays above the footer row.
TEST_F(FooterTest, RemovingRowsHidesTheStripMeanwhile) {
  grid_->FloatingFooter()->SetVisible(true);
  std::vector<bool> shown;
  grid_->OnCellsChanged = [&](TObject*, TRect) { shown.push_back(grid_->FooterPanel()->Visible()); };
  grid_->SetRow(3);
  grid_->RemoveRows(3, 1);
  grid_->RemoveRowsKeepHeights(1, 1);
  EXPECT_EQ(shown, (std::vector<bool>{false, false}));
  EXPECT_TRUE(grid_->FooterPanel()->Visible());
  EXPECT_EQ(grid_->RowCount(), 3);
  EXPECT_EQ(grid_->Row(), 1);
}

TEST_F(FooterTest, TheTemplateTakesTheCurrentRowsCells) {
  struct Case {
    const char* text;
    const char* filled;
  };
  for (const Case& c : {Case{"Summe: <#1> EUR", "Summe: 100,00 EUR"}, Case{"<B><#0></B>", "<B>Fliesen</B>"},
                        Case{"a<#x>b", "ab"}, Case{"ohne", "ohne"}, Case{"<#9>!", "!"}, Case{"<#-1>", ""},
                        Case{"<#1><#0", "100,00<#0"}, Case{"", ""}})
    EXPECT_EQ(grid_->FillTemplate(c.text), c.filled) << c.text;
}

TEST_F(FooterTest, TheFixedLastRowStripDrawsTheLastRowsCellsOnTheFooterColour) {
  grid_->SetRowCount(6);
  grid_->SetCells(1, 5, "180,00");
  grid_->FloatingFooter()->Color = clYellow;
  grid_->FloatingFooter()->SetVisible(true);
  PixelBuffer img = RenderControl(grid_->FooterPanel());
  EXPECT_GT(Dark(img, Column(1)), 10);
  EXPECT_EQ(Dark(img, Column(2)), 0);
  // Right of the last column the grid's own colour.
  EXPECT_EQ(img.at(img.width - 2, 5) & 0xFFFFFF, 0xFFFFFFu);
  // The grid itself leaves its last row empty for the strip.
  PixelBuffer gridImg = RenderControl(grid_);
  TRect last = grid_->CellRect(1, 5);
  EXPECT_EQ(Dark(gridImg, TRect{last.left + 2, last.top + 2, last.right - 2, last.bottom - 2}), 0);
}

// The strip is a window of its own: a value written into the last row reaches its pixels on the next paint,
// also where the grid repaints nothing under the strip (its rows end above it).
TEST_F(FooterTest, AValueWrittenIntoTheLastRowReachesTheStripOnScreen) {
  grid_->SetRowCount(6);
  grid_->FloatingFooter()->SetVisible(true);
  form_->Show();
  Application->ProcessMessages();
  TFooterPanel* strip = grid_->FooterPanel();
  ASSERT_LT(grid_->CellRect(1, 5).bottom, strip->Top());
  const auto onScreen = [&] {
    HDC dc = GetDC(strip->Handle());
    int n = 0;
    const TRect r = Column(1);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        n += GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
      }
    ReleaseDC(strip->Handle(), dc);
    return n;
  };
  EXPECT_EQ(onScreen(), 0);
  grid_->SetCells(1, 5, "180,00");
  Application->ProcessMessages();
  EXPECT_GT(onScreen(), 10);
}

TEST_F(FooterTest, PreviewsShowTheCurrentRowInAFrame) {
  TFloatingFooter* footer = grid_->FloatingFooter();
  footer->Color = clYellow;
  footer->Column = 1;  // not the current cell, which has its own look
  footer->SetFooterStyle(fsColumnPreview);
  footer->SetVisible(true);
  PixelBuffer img = RenderControl(grid_->FooterPanel());
  EXPECT_EQ(img.at(0, 0) & 0xFFFFFF, 0xFFFFFFu);  // the frame's light edge
  EXPECT_GT(Dark(img, TRect{2, 2, img.width - 2, img.height - 2}), 10);  // "100,00"
  footer->SetFooterStyle(fsCustomPreview);
  footer->CustomTemplate = "<B>Preis</B> <#1>";
  img = RenderControl(grid_->FooterPanel());
  EXPECT_GT(Dark(img, TRect{2, 2, 100, img.height - 2}), 10);
  EXPECT_EQ(img.at(250, 5) & 0xFFFFFF, 0xFFFF00u);  // the footer colour past the text (RGB)
}

// Rows of 22 pixels below a header of 20 in a client 218 high; the strip covers the bottom 21 pixels.
// Row 9 (196..218) lies under it, row 8 (174..196) does not.
TEST_F(FooterTest, AMoveUnderTheFooterScrollsOneRowAndTheFootersOwnRowIsRefused) {
  grid_->SetRowCount(12);
  ShowFocused();
  struct Case {
    TFooterStyle style;
    int target, row, topRow;
  };
  for (const Case& c : {Case{fsFixedLastRow, 8, 8, 1}, Case{fsFixedLastRow, 9, 9, 2}, Case{fsFixedLastRow, 11, 1, 1},
                        Case{fsColumnPreview, 9, 9, 2}, Case{fsCustomPreview, 8, 8, 1}}) {
    grid_->SetRow(1);
    grid_->SetTopRow(1);
    grid_->FloatingFooter()->SetFooterStyle(c.style);
    grid_->FloatingFooter()->SetVisible(true);
    grid_->SetRow(c.target);
    EXPECT_EQ(grid_->Row(), c.row) << c.style << " " << c.target;
    EXPECT_EQ(grid_->TopRow(), c.topRow) << c.style << " " << c.target;
  }
  // Without the footer nothing scrolls before the row is hidden.
  grid_->FloatingFooter()->SetVisible(false);
  grid_->SetRow(1);
  grid_->SetTopRow(1);
  grid_->SetRow(9);
  EXPECT_EQ(grid_->TopRow(), 1);
}

TEST_F(FooterTest, APreviewRepaintsWhenTheCurrentCellMoves) {
  for (TFooterStyle style : {fsColumnPreview, fsFixedLastRow}) {
    grid_->FloatingFooter()->SetFooterStyle(style);
    grid_->FloatingFooter()->SetVisible(true);
    form_->Show();
    grid_->FooterPanel()->Update();
    RECT dirty;
    ASSERT_FALSE(GetUpdateRect(grid_->FooterPanel()->Handle(), &dirty, FALSE));
    grid_->SetRow(grid_->Row() == 1 ? 2 : 1);
    EXPECT_EQ(GetUpdateRect(grid_->FooterPanel()->Handle(), &dirty, FALSE) != 0, style == fsColumnPreview) << style;
  }
}

}  // namespace
}  // namespace qz::gridtest
