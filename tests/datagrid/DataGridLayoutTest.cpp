/*
 * Checks how the grid shares its width among its columns, which layout options its read-only
 * switch takes and gives back, and how one text scales its fonts. The fitting tests need a grid
 * with a parent form and prepare it through GridOnForm, while the other two work on an off-screen
 * grid. Widths are compared as whole lists, and where the columns have to fill the grid, UsedWidth
 * must also equal the client width.
 */
#include "datagrid/DataGrid.h"

#include "platform/controls/Forms.h"
#include "platform/gui/WinUser.h"

#include "tests/datagrid/GridWidths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qz {
namespace {

// A grid on a form (an off-screen grid does not fit its columns).
struct GridOnForm {
  // The form owns the grid, so the plain pointer stays valid as long as this object lives.
  GridOnForm(int width, const std::vector<int>& widths) {
    InitGui();
    form->SetClientSize(width + 100, 300);
    grid = new TDataGrid(form.get());
    grid->SetParent(form.get());
    grid->SetColCount(static_cast<int>(widths.size()));
    // The grid takes its width while its columns are narrow (it is never narrower than its columns up to
    // the first scrollable one); the widths come after, as if the user had sized the columns.
    for (std::size_t i = 0; i < widths.size(); ++i) grid->Columns().GetItem(static_cast<int>(i))->SetWidth(15);
    grid->SetBounds(0, 0, width, 200);
    for (std::size_t i = 0; i < widths.size(); ++i) grid->Columns().GetItem(static_cast<int>(i))->SetWidth(widths[i]);
  }
  TOwned<TForm> form{TForm::CreateNew(nullptr)};
  TDataGrid* grid = nullptr;
};

// Column widths from left to right; a hidden column appears with its stored -1.
std::vector<int> WidthsOf(const TDataGrid& grid) {
  std::vector<int> w;
  for (int i = 0; i < grid.Columns().Count(); ++i) w.push_back(grid.Columns().GetItem(i)->Width());
  return w;
}

// In the 400 wide cases that end up filled, five shown columns add up to 374 and four to 375. One
// more pixel for each shown column makes 379 both times.
TEST(DataGridLayout, FitColumnsToWidth) {
  struct Case {
    const char* what;
    int width;
    std::vector<int> widths;
    // The column the fit starts from, -1 for none. With -1 and after set, columns 0 and 1 keep
    // their widths and the later ones share the rest in proportion: 374 - 15 - 100 leaves 259,
    // which turns three columns of 60 into 86, 87 and 86.
    int col;
    bool after;
    std::vector<int> expected;
  } cases[] = {
      {"all after the fixed column", 400, {15, 100, 60, 60, 60}, -1, true, {15, 100, 86, 87, 86}},
      {"none before no column", 400, {15, 100, 60, 60, 60}, -1, false, {15, 100, 60, 60, 60}},
      {"sized column too wide", 400, {15, 500, 60, 60, 60}, 1, true, {15, 314, 15, 15, 15}},
      {"never below 15", 400, {15, 100, 280, 10, 60}, -1, true, {15, 100, 189, 15, 55}},
      {"hidden column stays hidden", 400, {15, 100, -1, 60, 60}, -1, true, {15, 100, -1, 130, 130}},
      {"rounding fills the width", 400, {15, 100, 100, 100, 84}, -1, true, {15, 100, 91, 91, 77}},
      {"columns before col", 400, {15, 100, 60, 60, 60}, 3, false, {15, 100, 139, 60, 60}},
      {"no such column", 400, {15, 100, 60}, 7, true, {15, 100, 60}},
      // Where even 15 pixels each do not fit, col keeps 15 instead of vanishing.
      {"col takes what the scaled columns cannot", 170, {15, 100, 20, 20, 30}, 4, false, {15, 100, 15, 15, 15}},
      {"sized column in a narrow grid", 80, {15, 500, 60, 60, 60}, 1, true, {15, 15, 15, 15, 15}},
  };
  for (const Case& c : cases) {
    GridOnForm g(c.width, c.widths);
    g.grid->FitColumnsToWidth(c.col, c.after);
    EXPECT_EQ(WidthsOf(*g.grid), c.expected) << c.what;
    // Only a fit from no column that changed something is measured here. An untouched grid need
    // not be full, and in the narrow cases the minimum widths alone are wider than the grid.
    if (c.expected != c.widths && c.col == -1) {
      EXPECT_EQ(UsedWidth(*g.grid), g.grid->ClientWidth()) << c.what;
    }
  }
}

TEST(DataGridLayout, GridReadOnlySwitchesSizingAndMoving) {
  const T_CustomGrid::TGridOptions layout{T_CustomGrid::goRowSizing, T_CustomGrid::goColSizing, T_CustomGrid::goRowMoving, T_CustomGrid::goColMoving};
  TOwned<TDataGrid> grid(TDataGrid::CreateOffScreen());
  grid->SetOptions(grid->Options() + layout);
  grid->SetGridReadOnly(true);
  EXPECT_TRUE(grid->GridReadOnly());
  // The product of two option sets is their intersection, so this asks that none of the four is
  // left.
  EXPECT_TRUE((grid->Options() * layout).Empty());
  EXPECT_TRUE(grid->Options().Contains(T_CustomGrid::goVertLine));
  grid->SetGridReadOnly(false);
  EXPECT_FALSE(grid->GridReadOnly());
  // Unlocking does not bring back the earlier state: all four options were set before, yet only
  // goRowMoving returns.
  EXPECT_EQ(grid->Options() * layout, T_CustomGrid::TGridOptions{T_CustomGrid::goRowMoving});
  grid->SetGridReadOnly(true);
  grid->UnlockAddsColOptions = true;
  grid->SetGridReadOnly(false);
  // With UnlockAddsColOptions set, the same unlocking yields all four.
  EXPECT_EQ(grid->Options() * layout, layout);
}

TEST(DataGridLayout, AdjustGridScalesFontsAndRowsAndIgnoresBadTexts) {
  TOwned<TDataGrid> grid(TDataGrid::CreateOffScreen());
  grid->SetMaxSecondHeight(50);
  // The base size and a factor: 8 times 2 gives the fonts size 16, and the factor also takes the
  // second height from 50 to 100.
  grid->SetAdjustGrid("8 2");
  for (int c = 0; c < grid->ColCount(); ++c) {
    EXPECT_EQ(grid->Columns().GetItem(c)->Font()->Size(), 16) << c;
    EXPECT_EQ(grid->Columns().GetItem(c)->Title()->Font()->Size(), 16) << c;
  }
  EXPECT_EQ(grid->SecondFont()->Size(), 16);
  EXPECT_EQ(grid->MaxSecondHeight(), 100);
  const int rowAt8 = grid->DefaultRowHeight();
  grid->SetAdjustGrid("20 1");
  EXPECT_GT(grid->DefaultRowHeight(), rowAt8);  // from column 0's font at the base size
  EXPECT_EQ(grid->Columns().GetItem(1)->Font()->Size(), 20);
  // A refused text must not be applied in part. The fonts stand at 20 here, so taking over just
  // the 8 of "8 x" or "8 -1" would show.
  for (const char* bad : {"", "abc 2", "8", "0 2", "8 -1", "8 x", "  "}) {
    grid->SetAdjustGrid(bad);
    EXPECT_EQ(grid->Columns().GetItem(1)->Font()->Size(), 20) << bad;
    EXPECT_EQ(grid->MaxSecondHeight(), 100) << bad;
  }
  grid->SetGlobalFontName("Tahoma");
  EXPECT_EQ(grid->Columns().GetItem(2)->Title()->Font()->Name(), "Tahoma");
  EXPECT_EQ(grid->SecondFont()->Name(), "Tahoma");
}

TEST(DataGridLayout, ClearedColumnsKeepTheFixedColumnOutOfTheFit) {
  GridOnForm g(400, {15, 100, 60});
  // Clearing must not lose the fixed column count. The columns added afterwards are fitted as
  // before, with column 1 keeping its 100.
  g.grid->Columns().Clear();
  for (int w : {15, 100, 60, 60}) g.grid->Columns().Add()->SetWidth(w);
  EXPECT_EQ(g.grid->FixedCols(), 1);
  g.grid->FitColumnsToWidth(-1, true);
  EXPECT_EQ(g.grid->Columns().GetItem(1)->Width(), 100);
  EXPECT_EQ(UsedWidth(*g.grid), g.grid->ClientWidth());
}

}  // namespace
}  // namespace qz
