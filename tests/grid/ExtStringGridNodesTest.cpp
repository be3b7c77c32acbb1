// Node rows: contracting and expanding the rows they cover, nested nodes, all at once, the node box
// under the mouse and its events.
#include "tests/grid/GridTestSupport.h"

#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

#include <functional>

namespace qz::gridtest {
namespace {

// Rows R1 ... R9 under one fixed row: node R1 covers R1-R3, node R4 the rows up to the next node (R4-R6),
// node R7 covers R7-R8; R9 is a plain row.
class NodeTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    grid_->SetRowCount(10);
    for (int r = 1; r < 10; ++r) grid_->SetCells(0, r, "R" + IntToStr(r));
    grid_->AddNode(1, 3);
    grid_->AddNode(4, 0);
    grid_->AddNode(7, 2);
  }
  // The texts of column 0 below the fixed row.
  AnsiString Shown() {
    AnsiString s;
    for (int r = 1; r < grid_->RowCount(); ++r) s += grid_->Cells(0, r) + " ";
    return s;
  }
};

TEST_F(NodeTest, AContractedNodeHidesItsRowsAndExpandingBringsThemBackWithTheirHeights) {
  EXPECT_TRUE(grid_->HasNodes());
  grid_->SetRowHeights(2, 30);
  grid_->ContractNode(1);
  EXPECT_TRUE(grid_->IsNodeContracted(1));
  EXPECT_EQ(Shown(), "R1 R4 R5 R6 R7 R8 R9 ");
  EXPECT_EQ(grid_->RealRowIndex(2), 4);
  grid_->ContractNode(4);  // span 0: up to the next node row
  EXPECT_EQ(Shown(), "R1 R4 R7 R8 R9 ");
  EXPECT_EQ(grid_->NodeSpan(3), 2);
  grid_->ExpandNode(1);
  EXPECT_EQ(Shown(), "R1 R2 R3 R4 R7 R8 R9 ");
  EXPECT_EQ(grid_->RowHeights(2), 30);
  EXPECT_TRUE(grid_->HasCheckBox(3, 2));
  grid_->ExpandNode(1);  // already expanded: nothing
  grid_->ContractNode(9);  // no node: nothing
  EXPECT_EQ(grid_->RowCount(), 8);
}

TEST_F(NodeTest, ExpandOneContractsTheOtherNodesAndAllAtOnceFollowsTheSpans) {
  grid_->ContractNode(4);
  grid_->CellNode()->ExpandOne = true;
  grid_->ExpandNode(4);
  EXPECT_EQ(Shown(), "R1 R4 R5 R6 R7 R9 ");
  EXPECT_TRUE(grid_->IsNodeContracted(1));
  EXPECT_FALSE(grid_->IsNodeContracted(2));
  grid_->ContractAll();
  EXPECT_EQ(Shown(), "R1 R4 R7 R9 ");
  grid_->ExpandAll();
  EXPECT_EQ(Shown(), "R1 R2 R3 R4 R5 R6 R7 R8 R9 ");
  for (int r : {1, 4, 7}) EXPECT_FALSE(grid_->IsNodeContracted(r)) << r;
}

TEST_F(NodeTest, AnInnerContractedNodeStaysContractedWhenItsOuterNodeOpens) {
  grid_->RemoveNode(4);
  grid_->RemoveNode(7);
  grid_->RemoveNode(1);
  EXPECT_FALSE(grid_->HasNodes());
  grid_->AddNode(1, 5);
  grid_->AddNode(2, 2);
  grid_->CellProperties(0, 2)->NodeLevel = 2;
  grid_->ContractNode(2);
  grid_->ContractNode(1);
  EXPECT_EQ(Shown(), "R1 R6 R7 R8 R9 ");
  grid_->ExpandNode(1);
  EXPECT_EQ(Shown(), "R1 R2 R4 R5 R6 R7 R8 R9 ");
  EXPECT_TRUE(grid_->IsNodeContracted(2));
  grid_->ExpandNode(2);
  EXPECT_EQ(Shown(), "R1 R2 R3 R4 R5 R6 R7 R8 R9 ");
}

// Removing every row leaves the one row that must stay empty: no text, no tick.
TEST_F(NodeTest, RemovedNodeRowsLeaveTheNodeCount) {
  struct Case {
    bool keepHeights;
    int row, count;
    bool nodesLeft;
    const char* shown;
    bool tickInRow1;
  };
  for (const Case& c : {Case{false, 2, 2, true, "R1 R4 R5 R6 R7 R8 R9 ", true}, Case{false, 1, 9, false, " ", false},
                        Case{true, 1, 9, false, " ", false}, Case{true, 1, 4, true, "R5 R6 R7 R8 R9 ", false}}) {
    SetUp();
    if (c.keepHeights) grid_->RemoveRowsKeepHeights(c.row, c.count);
    else grid_->RemoveRows(c.row, c.count);
    EXPECT_EQ(Shown(), c.shown) << c.keepHeights << " " << c.row << " " << c.count;
    EXPECT_EQ(grid_->HasCheckBox(3, 1), c.tickInRow1) << c.keepHeights << " " << c.row << " " << c.count;
    EXPECT_EQ(grid_->HasNodes(), c.nodesLeft) << c.keepHeights << " " << c.row << " " << c.count;
    grid_->AddNode(1, 1);
    grid_->RemoveNode(1);
    EXPECT_EQ(grid_->HasNodes(), c.nodesLeft) << c.keepHeights << " " << c.row << " " << c.count;
  }
}

// Hidden rows keep their places among the shown ones: a removed contracted node takes its rows along, and
// rows inserted or removed before hidden rows move them.
TEST_F(NodeTest, HiddenRowsComeBackInPlaceAfterInsertsAndRemovals) {
  struct Case {
    const char* name;
    int contract;
    std::function<void(TExtStringGrid*)> change;
    const char* expanded;
    bool nodesLeft;
  } cases[] = {
      {"contracted node removed", 1, [](TExtStringGrid* g) { g->RemoveRows(1, 1); }, "R4 R5 R6 R7 R8 R9 ", true},
      {"keeping heights", 4, [](TExtStringGrid* g) { g->RemoveRowsKeepHeights(4, 1); }, "R1 R2 R3 R7 R8 R9 ", true},
      {"all nodes removed", 7, [](TExtStringGrid* g) { g->RemoveRows(1, 7); }, "R9 ", false},
      {"row removed before", 7, [](TExtStringGrid* g) { g->RemoveRows(2, 1); }, "R1 R3 R4 R5 R6 R7 R8 R9 ", true},
      {"rows inserted before", 7, [](TExtStringGrid* g) { g->InsertRows(1, 2); }, "  R1 R2 R3 R4 R5 R6 R7 R8 R9 ", true},
      {"row appended", 7, [](TExtStringGrid* g) { g->InsertRows(g->RowCount(), 1); }, "R1 R2 R3 R4 R5 R6 R7 R8 R9  ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    grid_->ContractNode(c.contract);
    c.change(grid_);
    grid_->ExpandAll();
    EXPECT_EQ(Shown(), c.expanded);
    EXPECT_EQ(grid_->HasNodes(), c.nodesLeft);
  }
}

TEST_F(NodeTest, FilteredRowsComeBackInPlaceAfterInsertsAndRemovals) {
  auto* f = grid_->Filter()->Add();
  f->Column = 0;
  f->Condition = "!R5";
  grid_->SetFilterActive(true);
  grid_->InsertRows(2, 1);
  grid_->SetCells(0, 2, "new");
  grid_->RemoveRows(7, 1);  // R7, after the hidden R5
  grid_->SetFilterActive(false);
  EXPECT_EQ(Shown(), "R1 new R2 R3 R4 R5 R6 R8 R9 ");
}

TEST_F(NodeTest, LevelsPlaceTheNodeBoxAndTheTreeKind) {
  grid_->CellProperties(0, 4)->NodeLevel = 2;
  struct Case {
    int row, x;
    bool inBox;
  };
  for (const Case& c : {Case{1, 0, false}, Case{1, 1, true}, Case{1, 15, true}, Case{1, 16, false},
                        Case{4, 16, false}, Case{4, 17, true}, Case{4, 31, true}, Case{2, 5, false}})
    EXPECT_EQ(grid_->IsInNodeBox(c.row, c.x), c.inBox) << c.row << " " << c.x;
  EXPECT_EQ(grid_->NodeLevel(2), -1);
  EXPECT_EQ(grid_->NodeSpan(2), -1);
  EXPECT_EQ(grid_->TreeKind(1), 0);
  EXPECT_EQ(grid_->TreeKind(3), 2);  // the next row is a node of level 2
  EXPECT_EQ(grid_->TreeKind(9), 1);  // the last row
  EXPECT_EQ(grid_->NodeIndent(4), 2 * grid_->CellNode()->NodeIndent());
  EXPECT_EQ(grid_->NodeIndent(2), 0);
}

TEST_F(NodeTest, AClickInTheNodeBoxAsksRaisesAndToggles) {
  ShowFocused();
  std::vector<AnsiString> events;
  bool allow = true;
  grid_->OnBeforeContractNode = [&](TObject*, int row, int real, bool& a) {
    events.push_back("before contract " + IntToStr(row) + "/" + IntToStr(real));
    a = allow;
  };
  grid_->OnContractNode = [&](TObject*, int row, int real) {
    events.push_back("contract " + IntToStr(row) + "/" + IntToStr(real));
  };
  grid_->OnExpandNode = [&](TObject*, int row, int) { events.push_back("expand " + IntToStr(row)); };
  const int y = (grid_->CellRect(0, 4).top + grid_->CellRect(0, 4).bottom) / 2;
  allow = false;
  Click(2, y);  // the clicks lie apart so that none is a double click
  EXPECT_FALSE(grid_->IsNodeContracted(4));
  allow = true;
  Click(8, y);
  EXPECT_TRUE(grid_->IsNodeContracted(4));
  Click(14, y);
  EXPECT_FALSE(grid_->IsNodeContracted(4));
  EXPECT_EQ(events, (std::vector<AnsiString>{"before contract 4/4", "before contract 4/4", "contract 4/4", "expand 4"}));
  EXPECT_EQ(grid_->Row(), 1);  // MoveRowOnNodeClick is off
}

}  // namespace
}  // namespace qz::gridtest
