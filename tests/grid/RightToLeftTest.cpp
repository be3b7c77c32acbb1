// The statement grid laid out right to left: clicks reach the mirrored cells, the text is drawn at the
// mirrored place and the editors open over the mirrored cell.
#include "tests/grid/GridTestSupport.h"

#include "grid/GridEditors.h"

#include <gtest/gtest.h>

namespace qz::gridtest {
namespace {

// Columns 292, 76, 111 and 64 wide from the right edge of the 574-pixel grid: column 3 lies at 31..95,
// column 2 at 95..206, column 1 at 206..282, column 0 at 282..574. Rows: 20, then 22 each.
class RightToLeftTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    grid_->SetBiDiMode(bdRightToLeft);
    grid_->OnGetEditorType = [this](TObject*, int, int, TEditorType& editor) { editor = kind_; };
  }
  TEditorType kind_ = edNormal;
};

TEST_F(RightToLeftTest, AClickOnTheLeftmostCellSelectsTheLastColumn) {
  ShowFocused();
  EXPECT_EQ(grid_->CellRect(3, 2), Rect(31, 42, 95, 64));
  EXPECT_EQ(grid_->CellRect(0, 2), Rect(282, 42, 574, 64));
  Click(40, 50);
  EXPECT_EQ(grid_->Col(), 3);
  EXPECT_EQ(grid_->Row(), 2);
  Click(560, 72);
  EXPECT_EQ(grid_->Col(), 0);
  EXPECT_EQ(grid_->Row(), 3);
  Click(10, 50);  // left of the last column: no cell
  EXPECT_EQ(grid_->Col(), 0);
}

TEST_F(RightToLeftTest, LeftAndRightWalkTheWayTheColumnsRunAlsoPastAMergedBlock) {
  grid_->MergeCells(1, 2, 2, 1);
  ShowFocused();
  Click(250, 53);  // the block of columns 1 and 2
  EXPECT_EQ(grid_->Col(), 1);
  Key(VK_LEFT);
  EXPECT_EQ(grid_->Col(), 3);
  Key(VK_RIGHT);
  EXPECT_EQ(grid_->Col(), 1);
  Key(VK_RIGHT);
  EXPECT_EQ(grid_->Col(), 0);
}

TEST_F(RightToLeftTest, TextIsDrawnAtTheMirroredPlace) {
  grid_->SetParent(form_.get());
  grid_->SetRow(4);  // keep the selection off the probed row
  const auto rowText = [&](const PixelBuffer& img, int from, int to) {
    const std::uint32_t background = img.at(400, 50) & 0xFFFFFF;
    int other = 0;
    for (int x = from; x < to; ++x)
      for (int y = 44; y < 62; ++y) other += (img.at(x, y) & 0xFFFFFF) != background;
    return other;
  };
  TRect drawn{};  // OnDrawCell gets the cell's client rectangle
  grid_->OnDrawCell = [&](TObject*, int c, int r, TRect rect, TGridDrawState) {
    if (c == 3 && r == 2) drawn = rect;
  };
  // "Silikon" in row 2, left aligned: right to left it starts at the cell's right edge.
  PixelBuffer img = RenderControl(grid_);
  const TRect mirrored = drawn;
  EXPECT_GT(rowText(img, 520, 572), 20);
  EXPECT_EQ(rowText(img, 284, 500), 0);
  // The price "10,00" of column 1 likewise at the right of 206..282; the header's markup is drawn too.
  EXPECT_GT(rowText(img, 240, 280), 10);
  EXPECT_EQ(rowText(img, 208, 220), 0);
  int header = 0;  // against the header's vertical gradient at the cell's far end
  for (int x = 284; x < 360; ++x)
    for (int y = 2; y < 18; ++y) header += (img.at(x, y) & 0xFFFFFF) != (img.at(560, y) & 0xFFFFFF);
  EXPECT_GT(header, 20);

  grid_->SetBiDiMode(bdLeftToRight);
  img = RenderControl(grid_);
  EXPECT_GT(rowText(img, 2, 60), 20);
  EXPECT_EQ(rowText(img, 80, 290), 0);
  EXPECT_GT(RectWidth(drawn), 50);
  EXPECT_EQ(mirrored, Rect(574 - drawn.right, drawn.top, 574 - drawn.left, drawn.bottom));
}

TEST_F(RightToLeftTest, EditorsOpenOverTheMirroredCell) {
  ShowFocused();
  Click(150, 31);  // the percent cell of row 1
  Application->ProcessMessages();
  EXPECT_EQ(grid_->Col(), 2);
  TInplaceEdit* editor = grid_->InplaceEditor();
  ASSERT_TRUE(editor && editor->IsShown());
  EXPECT_EQ(editor->BoundsRect(), Rect(95, 20, 205, 41));
  Key(VK_ESCAPE);

  kind_ = edSpinEdit;
  grid_->SetCells(2, 2, "42");
  Click(120, 53);
  Application->ProcessMessages();
  TGridSpin* spin = grid_->SpinEditor();
  EXPECT_TRUE(spin->Visible());
  EXPECT_EQ(Point(spin->Left(), spin->Top()), Point(95, 42));
  EXPECT_EQ(spin->Width(), 110);
}

}  // namespace
}  // namespace qz::gridtest
