#include "datagrid/DataGrid.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz {
namespace {

TOwned<TDataGrid> GridOfWidths(int width, const std::vector<int>& widths) {
  TOwned<TDataGrid> grid(TDataGrid::CreateOffScreen());
  grid->SetColCount(static_cast<int>(widths.size()));
  for (std::size_t i = 0; i < widths.size(); ++i) grid->Columns().GetItem(static_cast<int>(i))->SetWidth(widths[i]);
  grid->SetWidth(width);
  return grid;
}

std::vector<int> WidthsOf(const TDataGrid& grid) {
  std::vector<int> w;
  for (int i = 0; i < grid.Columns().Count(); ++i) w.push_back(grid.Columns().GetItem(i)->Width());
  return w;
}

TEST(DataGridLayout, FitColumnsToWidth) {
  struct Case {
    const char* what;
    int width;
    std::vector<int> widths;
    int col;
    bool after;
    std::vector<int> expected;
  } cases[] = {
      {"all after the fixed column", 400, {15, 100, 60, 60, 60}, -1, true, {15, 100, 95, 95, 95}},
      {"none before no column", 400, {15, 100, 60, 60, 60}, -1, false, {15, 100, 60, 60, 60}},
      {"sized column too wide", 400, {15, 500, 60, 60, 60}, 1, true, {15, 340, 15, 15, 15}},
      {"never below 15", 400, {15, 100, 280, 10, 60}, -1, true, {15, 100, 214, 15, 56}},
      {"hidden column stays hidden", 400, {15, 100, -1, 60, 60}, -1, true, {15, 100, -1, 143, 142}},
      {"one pixel to the last", 400, {15, 100, 100, 100, 84}, -1, true, {15, 100, 100, 100, 85}},
      {"columns before col", 400, {15, 100, 60, 60, 60}, 3, false, {15, 100, 165, 60, 60}},
      {"col takes what the scaled columns cannot", 170, {15, 100, 20, 20, 30}, 4, false, {15, 100, 15, 15, 25}},
      {"no such column", 400, {15, 100, 60}, 7, true, {15, 100, 60}},
  };
  for (const Case& c : cases) {
    TOwned<TDataGrid> grid = GridOfWidths(c.width, c.widths);
    grid->FitColumnsToWidth(c.col, c.after);
    EXPECT_EQ(WidthsOf(*grid), c.expected) << c.what;
  }
}

TEST(DataGridLayout, GridReadOnlySwitchesSizingAndMoving) {
  const TGridOptions layout{goRowSizing, goColSizing, goRowMoving, goColMoving};
  TOwned<TDataGrid> grid(TDataGrid::CreateOffScreen());
  grid->SetOptions(grid->Options() + layout);
  grid->SetGridReadOnly(true);
  EXPECT_TRUE(grid->GridReadOnly());
  EXPECT_TRUE((grid->Options() * layout).Empty());
  EXPECT_TRUE(grid->Options().Contains(goVertLine));
  grid->SetGridReadOnly(false);
  EXPECT_FALSE(grid->GridReadOnly());
  EXPECT_EQ(grid->Options() * layout, TGridOptions{goRowMoving});
  grid->SetGridReadOnly(true);
  grid->UnlockAddsColOptions = true;
  grid->SetGridReadOnly(false);
  EXPECT_EQ(grid->Options() * layout, layout);
}

}  // namespace
}  // namespace qz
