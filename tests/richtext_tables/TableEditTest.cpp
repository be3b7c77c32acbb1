// Inserting, deleting and merging rows, columns and cells, and undoing and redoing it.
#include "TableFixture.h"

#include "platform/classes/Threads.h"
#include "platform/controls/Graphics.h"
#include "richtext/view/edit/RFThread.h"
#include "tests/support/SimulatedInput.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qz::test {
namespace {

using TableEdit = TableFixture;

// A table out of any document whose cells hold "rc" texts.
std::unique_ptr<TRFTableItemInfo> Lettered(int rows, int cols) {
  // The null argument leaves the table without a document, so its changes are made in place with
  // no editor to record an undo step.
  auto table = std::make_unique<TRFTableItemInfo>(rows, cols, nullptr);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) TableFixture::SetText(table->Cells(r, c), RFIntToStr(r) + RFIntToStr(c));
  return table;
}

// MergeCells takes the row and column of the corner, then the columns and the rows to span, while
// the grid text gives rows before columns: MergeCells(0, 0, 1, 2) joins 00 and 10 into a cell of
// 2x1. Two rows inserted at index 1 fall inside that span and stretch it to 4x1. A source row of
// -1 gives plain empty cells; a source row of 2 repeats that row's spans without its text.
TEST_F(TableEdit, RowAndColumnOperationsAroundSpanningCells) {
  // Deleting part of a span shrinks the cell while its first row or column stays, and leaves an
  // empty cell where that goes: once 1020 loses row 1, its rest is a (1x1) without text. A count
  // past the end is cut, so DeleteRows(1, 9) takes two rows. A row or column in which no cell
  // starts any more goes too: without columns 1 and 2, row 1 has only the lower half of 0010, so
  // two rows remain of three.
  const struct {
    const char* name;
    std::function<void(TRFTableItemInfo&)> prepare, change;
    const char* grid;
  } cases[] = {
      {"insert rows inside a row span", [](auto& t) { t.MergeCells(0, 0, 1, 2, false); },
       [](auto& t) { t.InsertRows(1, 2, -1); },
       "0010(4x1) 01(1x1) 02(1x1) | - (1x1) (1x1) | - (1x1) (1x1) | - 11(1x1) 12(1x1) | 20(1x1) 21(1x1) 22(1x1)"},
      {"insert rows copying a spanning cell", [](auto& t) { t.MergeCells(2, 0, 2, 1, false); },
       [](auto& t) { t.InsertRows(1, 1, 2); },
       "00(1x1) 01(1x1) 02(1x1) | (1x2) - (1x1) | 10(1x1) 11(1x1) 12(1x1) | 2021(1x2) - 22(1x1)"},
      {"insert columns inside a column span", [](auto& t) { t.MergeCells(1, 0, 2, 1, false); },
       [](auto& t) { t.InsertCols(1, 1, -1); },
       "00(1x1) (1x1) 01(1x1) 02(1x1) | 1011(1x3) - - 12(1x1) | 20(1x1) (1x1) 21(1x1) 22(1x1)"},
      {"delete a row inside a row span", [](auto& t) { t.MergeCells(0, 0, 1, 3, false); },
       [](auto& t) { t.DeleteRows(1, 1, false); }, "001020(2x1) 01(1x1) 02(1x1) | - 21(1x1) 22(1x1)"},
      {"delete rows that a span starts in", [](auto& t) { t.MergeCells(1, 0, 1, 2, false); },
       [](auto& t) { t.DeleteRows(0, 2, false); }, "(1x1) 21(1x1) 22(1x1)"},
      {"delete rows to the end", [](auto&) {}, [](auto& t) { t.DeleteRows(1, 9, false); },
       "00(1x1) 01(1x1) 02(1x1)"},
      {"delete the column that rows start in", [](auto& t) { t.MergeCells(0, 0, 1, 2, true); },
       [](auto& t) { t.DeleteCols(1, 2, false); }, "0010(1x1) | 20(1x1)"},
      {"delete the rows that a column starts in", [](auto& t) { t.MergeCells(0, 1, 2, 1, true); },
       [](auto& t) { t.DeleteRows(1, 2, false); }, "00(1x1) 0102(1x1)"},
      {"delete a column a span starts in", [](auto& t) { t.MergeCells(0, 1, 2, 1, false); },
       [](auto& t) { t.DeleteCols(1, 1, false); }, "00(1x1) (1x1) | 10(1x1) 12(1x1) | 20(1x1) 22(1x1)"},
  };
  for (const auto& k : cases) {
    // A new 3 x 3 table for each case, since the indexes and expected texts count from the
    // untouched grid.
    auto table = Lettered(3, 3);
    k.prepare(*table);
    k.change(*table);
    EXPECT_EQ(Grid(table.get()), k.grid) << k.name;
    EXPECT_EQ(Invariants(table.get()), "") << k.name;
  }
}

// The copied row repeats the source's span as well as its colour and hint, so the slot beside the
// copy is null. The source spans a single row, so its best height of 30 arrives whole. The content
// stays behind.
TEST_F(TableEdit, CopiedRowTakesTheSourcesAttributesAndDividedHeight) {
  auto table = Lettered(2, 2);
  table->MergeCells(1, 0, 2, 1, false);
  TRFTableCellData* source = table->Cells(1, 0);
  source->Color = clRed;
  source->BestHeight = 30;
  source->Hint = "h";
  table->InsertRows(2, 1, 1);
  TRFTableCellData* copy = table->Cells(2, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ColsSpanned, 2);
  EXPECT_EQ(table->Cells(2, 1), nullptr);
  EXPECT_EQ(copy->Color, clRed);
  EXPECT_EQ(copy->Hint, "h");
  EXPECT_EQ(copy->BestHeight, 30);
  EXPECT_FALSE(copy->HasData(true));
}

// The last argument of MergeCells says whether a rectangle may leave a row or column in which no
// cell starts. With false such a call changes nothing; with true the whole table becomes one cell,
// and Invariants reports exactly that for row 1 and column 1. Texts join row by row: 00, then 11,
// which the earlier merge had moved up to row 0, then 10.
TEST_F(TableEdit, MergingMovesContentAndChecksTheRectangle) {
  auto table = Lettered(2, 2);
  // The cell keeps one empty text item, which adds nothing to a merge: joined with the cell below
  // it gives 11 alone.
  table->Cells(0, 1)->Clear();
  table->Cells(0, 1)->AddRawText("", 0, 0);
  table->MergeCells(0, 0, 2, 2, false);  // column 1 and row 1 would start no cell
  EXPECT_EQ(Grid(table.get()), "00(1x1) (1x1) | 10(1x1) 11(1x1)");
  table->MergeCells(0, 0, 1, 1, false);
  table->MergeCells(0, 1, 1, 2, false);  // column 0 keeps a cell in each row
  EXPECT_EQ(Grid(table.get()), "00(1x1) 11(2x1) | 10(1x1) -");
  table->MergeCells(0, 0, 2, 2, true);
  EXPECT_EQ(Grid(table.get()), "001110(2x2) - | - -");
  EXPECT_EQ(Invariants(table.get()), "row 1 starts no cell; column 1 starts no cell; ");
}

// Widths side by side add up when they have the same sign: 100 and 50 give 150, which the 80 below
// does not raise, and -30 and -5 give -35, which outdoes the -20 below. Where signs are mixed the
// negative width wins, as -20 does over 100 and 50. The table is 3 x 3 so that row 2 and column 2
// still start cells and the merge is accepted.
TEST_F(TableEdit, MergedBestWidth) {
  const struct {
    Integer w00, w01, w10;
    Integer merged;
  } cases[] = {{100, 50, 80, 150}, {100, 50, -20, -20}, {-10, 50, -20, -20}, {-30, -5, -20, -35}, {0, 0, 0, 0}};
  for (const auto& k : cases) {
    TRFTableItemInfo table(3, 3, nullptr);
    table.Cells(0, 0)->BestWidth = k.w00;
    table.Cells(0, 1)->BestWidth = k.w01;
    table.Cells(1, 0)->BestWidth = k.w10;
    table.MergeCells(0, 0, 2, 2, false);
    EXPECT_EQ(table.Cells(0, 0)->BestWidth, k.merged) << k.w00 << " " << k.w01 << " " << k.w10;
  }
}

TEST_F(TableEdit, UndoOfMergeGivesTheCellsBackAndRedoTakesThemAgain) {
  TRFTableItemInfo* table = InsertTable(3, 3);
  SetText(table->Cells(0, 0), "a");
  SetText(table->Cells(1, 1), "d");
  table->Cells(0, 0)->BestWidth = 40;
  table->Cells(0, 1)->BestWidth = 60;
  // The addresses are kept because undo has to put the same cell objects back, not equal copies.
  // The cells merged away therefore stay alive while the undo list can return them, and the last
  // undo shows that this holds after a redo too.
  TRFTableCellData *b = table->Cells(0, 1), *c = table->Cells(1, 0), *d = table->Cells(1, 1);
  const std::string before = RFF();
  table->MergeCells(0, 0, 2, 2, false);
  EXPECT_EQ(Grid(table), "ad(2x2) - (1x1) | - - (1x1) | (1x1) (1x1) (1x1)");
  EXPECT_EQ(table->Cells(0, 0)->BestWidth, 100);
  const std::string merged = RFF();
  ed_->Undo();
  EXPECT_EQ(Grid(table), "a(1x1) (1x1) (1x1) | (1x1) d(1x1) (1x1) | (1x1) (1x1) (1x1)");
  EXPECT_EQ(table->Cells(0, 1), b);
  EXPECT_EQ(table->Cells(1, 0), c);
  EXPECT_EQ(table->Cells(1, 1), d);
  EXPECT_EQ(table->Cells(0, 0)->BestWidth, 40);
  EXPECT_EQ(RFF(), before);
  ed_->Redo();
  EXPECT_EQ(RFF(), merged);
  ed_->Undo();
  EXPECT_EQ(table->Cells(1, 1), d);
}

TEST_F(TableEdit, UndoOfDeletedRowsJoinsTheSplitAndRestoresSpans) {
  TRFTableItemInfo* table = InsertTable(4, 2);
  table->Options.Exclude(rftoEditing);  // the grid alone: no cell editor opens after deleting
  table->MergeCells(0, 0, 1, 3, false);
  // Column 0 now has a cell over rows 0 to 2 and column 1 one over rows 1 to 3, so no cell starts
  // in row 2. That is why this merge has to pass true.
  table->MergeCells(1, 1, 1, 3, true);
  table->Cells(1, 1)->BestHeight = 90;
  const std::string before = RFF();
  // Row 1 lies inside the first span and is the top of the second. The first shrinks from three
  // rows to two; the second is split, and its lower part starts in the row that moves up, with two
  // thirds of the height, 60 of 90. Undo has to join the parts again and not just put a row back.
  table->DeleteRows(1, 1, true);
  EXPECT_EQ(Grid(table), "(2x1) (1x1) | - (2x1) | (1x1) -");
  EXPECT_EQ(table->Cells(1, 1)->BestHeight, 60);
  EXPECT_EQ(Invariants(table), "");
  ed_->Undo();
  EXPECT_EQ(Grid(table), "(3x1) (1x1) | - (3x1) | - - | (1x1) -");
  EXPECT_EQ(table->Cells(1, 1)->BestHeight, 90);
  EXPECT_EQ(RFF(), before);
}

// Each setter is a step of its own, undone in reverse order: the borders, then the width, then the
// hint. The single redo afterwards brings back the oldest change, the hint.
TEST_F(TableEdit, UndoOfCellPropertiesRestoresOldValues) {
  TRFTableItemInfo* table = InsertTable(1, 2);
  table->SetCellHint("new", 0, 1);
  table->SetCellBestWidth(-25, 0, 0);
  table->SetCellVisibleBorders(-1, false, true, true, false, 0, 0);
  ed_->Undo();
  EXPECT_TRUE(table->Cells(0, 0)->VisibleBorders->IsAll(true));
  ed_->Undo();
  EXPECT_EQ(table->Cells(0, 0)->BestWidth, 0);
  ed_->Undo();
  EXPECT_EQ(table->Cells(0, 1)->Hint, "");
  ed_->Redo();
  EXPECT_EQ(table->Cells(0, 1)->Hint, "new");
}

// Assigning the table's published properties in an editor is undoable, one step each (CellPadding sets both
// paddings, two steps); out of any document they are stored.
TEST_F(TableEdit, TablePropertiesAssignedInAnEditorAreUndoable) {
  TRFTableItemInfo* table = InsertTable(1, 2);
  const struct {
    const char* Name;
    Variant Value;
    int Steps;
  } cases[] = {{"BorderWidth", Variant(3), 1},        {"Color", Variant(Integer(clRed)), 1},
               {"BorderStyle", Variant(2), 1},        {"VOutermostRule", Variant(true), 1},
               {"BackgroundStyle", Variant(2), 1},    {"CellPadding", Variant(4), 2},
               {"HeadingRowCount", Variant(1), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Emptying the list first makes its count the number of steps of this one property.
    ed_->ClearUndo();
    const std::string before = RFF();
    SetPropValue(table, c.Name, c.Value);
    const std::string after = RFF();
    // A value equal to the current one would let the undo and redo checks below pass without
    // proving anything.
    EXPECT_NE(after, before);
    EXPECT_EQ(Data()->UndoList->Count(), c.Steps);
    for (int i = 0; i < c.Steps; ++i) ed_->Undo();
    EXPECT_EQ(RFF(), before);
    for (int i = 0; i < c.Steps; ++i) ed_->Redo();
    EXPECT_EQ(RFF(), after);
  }
  // The picture: its own record takes the old picture.
  ed_->ClearUndo();
  TBitmap picture;
  picture.SetSize(3, 2);
  table->SetBackgroundImage(&picture);
  ASSERT_TRUE(table->GetImage());
  ed_->Undo();
  EXPECT_FALSE(table->GetImage());
  ed_->Redo();
  EXPECT_TRUE(table->GetImage());

  std::unique_ptr<TRFTableItemInfo> loose = Lettered(1, 1);
  SetPropValue(loose.get(), "BorderWidth", Variant(5));
  EXPECT_EQ(loose->BorderWidth, 5);
}

// With a limit of 0 no record takes over the removed cells. The merge gives a 2x2 cell at the
// corner, deleting column 1 narrows it to 2x1, and deleting row 2 leaves the two rows it covers.
TEST_F(TableEdit, WithoutUndoRemovedCellsAreFreedAtOnce) {
  ed_->SetUndoLimit(0);
  TRFTableItemInfo* table = InsertTable(3, 3);
  table->MergeCells(0, 0, 2, 2, false);
  table->DeleteCols(1, 1, false);
  table->DeleteRows(2, 1, false);
  EXPECT_EQ(Data()->UndoList->Count(), 0);
  EXPECT_EQ(Grid(table), "(2x1) (1x1) | - (1x1)");
}

// Merging ends the cell selection: the merged cell is not left selected.
TEST_F(TableEdit, MergingClearsTheCellSelection) {
  TRFTableItemInfo* table = InsertTable(2, 2);
  // The last two arguments are offsets from the starting cell, not counts: 0 and 1 select the two
  // cells of row 0.
  table->SelectCells(0, 0, 0, 1);
  ASSERT_EQ(Data()->GetPartialSelectedItem(), table);
  table->MergeCells(0, 0, 2, 1, false);
  ASSERT_EQ(Grid(table), "(1x2) - | (1x1) (1x1)");
  int top = 0, left = 0, cols = 0, rows = 0;
  EXPECT_FALSE(table->GetSelectionBounds(false, top, left, cols, rows));
  EXPECT_FALSE(table->Cells(0, 0)->State[dsWholeSelected]);
  EXPECT_NE(Data()->GetPartialSelectedItem(), table);
}

class DeletedCells : public TableFixture {
 protected:
  // Both handlers have to go before the base part is taken down: the editor's writes to
  // destroyed_, which no longer exists by then, and the application's may refer to a local
  // variable of a test that has ended. This also covers a test that an ASSERT ended early.
  ~DeletedCells() override {
    ed_->OnItemAction = nullptr;
    Application->OnException = nullptr;
  }
  // A new document with a 3 x 2 table of "rc" texts, the grid alone (no cell editor opens after deleting),
  // under the undo limit; the texts reported destroyed from then on are recorded, sorted, by a handler that
  // raises when asked to.
  void StartOver(int undoLimit, bool raise) {
    ed_->Clear();
    // The table is built without a limit whatever the case before had set, and gets the limit of
    // this case only when it is filled. The handler comes last, so that clearing the old document
    // and changing the limit are not recorded.
    ed_->SetUndoLimit(-1);
    table_ = InsertTable(3, 2);
    table_->Options.Exclude(rftoEditing);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 2; ++c) SetText(table_->Cells(r, c), RFIntToStr(r) + RFIntToStr(c));
    ed_->SetUndoLimit(undoLimit);
    destroyed_.clear();
    ed_->OnItemAction = [this, raise](TCustomRichFlow*, TRFItemAction action, TCustomRFItemInfo* item,
                                      AnsiString& text, TCustomRFData*) {
      // Only text items that hold text count; tables, with their negative style number, and empty
      // items are passed over.
      if (action != rfiaDestroying || item->StyleNo < 0 || text.empty()) return;
      destroyed_.emplace_back(text);
      // Sorted, so that the cases do not depend on the order in which the cells are freed. The
      // text is recorded before the raise, so an item whose handler fails is still counted.
      std::sort(destroyed_.begin(), destroyed_.end());
      if (raise) throw Exception("the handler failed");
    };
  }

  TRFTableItemInfo* table_ = nullptr;
  std::vector<std::string> destroyed_;
};

// Items of cells that deleted rows, columns or the whole table take away reach OnItemAction as destroyed (those
// of a table in such a cell too): at once without undo, or when the undo list drops the deletion.
TEST_F(DeletedCells, TheirItemsAreReportedDestroyed) {
  using Texts = std::vector<std::string>;
  const Texts all{"00", "01", "10", "11", "20", "21"};
  const struct {
    const char* Name;
    int UndoLimit;
    std::function<void()> Delete;
    Texts Destroyed;
  } cases[] = {
      {"rows without undo", 0, [this] { table_->DeleteRows(1, 1, false); }, {"10", "11"}},
      {"columns without undo", 0, [this] { table_->DeleteCols(0, 1, false); }, {"00", "10", "20"}},
      {"a row holding a table without undo", 0,
       [this] {
         TRFTableItemInfo* inner = NestTableInCell(table_, 1, 0);
         SetText(inner->Cells(0, 0), "n0");
         SetText(inner->Cells(0, 1), "n1");
         // Drops what nesting the table itself reported. The text 10 is not expected below, as the
         // cell no longer holds it when the row is deleted.
         destroyed_.clear();
         table_->DeleteRows(1, 1, false);
       },
       {"11", "n0", "n1"}},
      {"the table without undo", 0,
       [this] {
         // Item 0 is the text "before" and item 1 the table; offsets 0 and 1 are the places before
         // and after it. The selection thus holds the table alone, and "before" is not among the
         // destroyed texts.
         Data()->SetSelectionBounds(1, 0, 1, 1);
         PressKeys(ed_->Handle(), VK_DELETE);
       },
       all},
      {"the document cleared", -1, [this] { ed_->Clear(); }, {"00", "01", "10", "11", "20", "21", "before"}},
      {"rows the undo list drops", 1,
       [this] {
         // With room for one step the deletion is kept and owns its cells. The hint is the next
         // step and pushes the deletion out, which is when the cells are freed and reported.
         table_->DeleteRows(1, 1, false);
         ASSERT_TRUE(destroyed_.empty()) << "kept for undo";
         table_->SetCellHint("a later step", 0, 0);
       },
       {"10", "11"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    StartOver(c.UndoLimit, false);
    c.Delete();
    EXPECT_EQ(destroyed_, c.Destroyed);
    ed_->OnItemAction = nullptr;
  }
}

// A handler that raises while deleted cells are freed stops nothing: each item is reported and freed, the
// application hears each error, and the rest of the table stays as it was.
TEST_F(DeletedCells, AHandlerThatRaisesWhileTheyAreFreed) {
  int errors = 0;
  Application->OnException = [&errors](TObject*, const Exception& e) {
    EXPECT_EQ(e.Message(), "the handler failed");
    ++errors;
  };
  const struct {
    const char* Name;
    int UndoLimit;
    std::function<void()> Delete;
    std::vector<std::string> Destroyed;
    const char* Grid;
  } cases[] = {
      {"rows freed at once", 0, [this] { table_->DeleteRows(0, 2, false); }, {"00", "01", "10", "11"},
       "20(1x1) 21(1x1)"},
      {"rows freed with the undo list", -1,
       [this] {
         table_->DeleteRows(0, 2, false);
         // Until here the undo list owns the deleted cells, so the errors arise while the list is
         // emptied and not during the deletion.
         ed_->ClearUndo();
       },
       {"00", "01", "10", "11"}, "20(1x1) 21(1x1)"},
      {"columns freed with the undo list", -1,
       [this] {
         table_->DeleteCols(1, 1, false);
         ed_->ClearUndo();
       },
       {"01", "11", "21"}, "00(1x1) | 10(1x1) | 20(1x1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    StartOver(c.UndoLimit, true);
    errors = 0;
    // The error of one item must reach neither the caller nor the loop that frees the others: four
    // texts destroyed mean four errors heard by the application.
    EXPECT_NO_THROW(c.Delete());
    // Taken off before the next StartOver, whose Clear would otherwise call a handler that raises.
    ed_->OnItemAction = nullptr;
    EXPECT_EQ(destroyed_, c.Destroyed);
    EXPECT_EQ(errors, static_cast<int>(c.Destroyed.size()));
    EXPECT_EQ(Grid(table_), c.Grid);
    EXPECT_EQ(Invariants(table_), "");
  }
}

TEST_F(TableEdit, ClearingSelectedCellsKeepsTheirLooksAndUndoesToTheSameCells) {
  TRFTableItemInfo* table = InsertTable(2, 3);
  table->MergeCells(0, 1, 2, 1, false);
  // Slot (0, 2) is covered by the merged cell and null, so it cannot take text; (1, 1) is simply
  // left empty.
  for (auto [r, c] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 2}})
    SetText(table->Cells(r, c), RFIntToStr(r) + RFIntToStr(c));
  TRFTableCellData* merged = table->Cells(0, 1);
  merged->Color = clYellow;
  merged->BestWidth = 40;
  // Refuses the last cell only when the change is automatic, as clearing a selection is.
  table->OnCellEditing = [](TRFTableItemInfo*, int row, int col, bool automatic, bool& allow) {
    allow = !(automatic && row == 1 && col == 2);
  };
  const std::string before = RFF();
  table->SelectCells(0, 0, 1, 2);
  table->ClearSelectedCells();
  EXPECT_EQ(Grid(table), "(1x1) (1x2) - | (1x1) (1x1) 12(1x1)") << "the refused cell keeps its text";
  // Clearing puts a new cell in the old one's place and leaves the old one to the undo list. Its
  // colour, width and span therefore have to be copied, and undo can return the very same object.
  TRFTableCellData* fresh = table->Cells(0, 1);
  EXPECT_NE(fresh, merged);
  EXPECT_EQ(fresh->Color, clYellow);
  EXPECT_EQ(fresh->BestWidth, 40);
  const std::string cleared = RFF();
  ed_->Undo();
  EXPECT_EQ(RFF(), before);
  EXPECT_EQ(table->Cells(0, 1), merged) << "the same cell back";
  ed_->Redo();
  EXPECT_EQ(RFF(), cleared);
  EXPECT_EQ(Invariants(table), "");
}

// Every structure and cell attribute change sends live spelling back to the table: the thread, standing after
// checking everything, goes on from the table's place when it goes on.
TEST_F(TableEdit, StructureChangesSendSpellingBackToTheTable) {
  RFThreadStartup();
  struct Speller : TObject {
    void Check(TCustomRichFlow*, const AnsiString&, Integer, bool& misspelled) { misspelled = false; }
  } speller;
  TRFTableItemInfo* table = InsertTable(2, 2);
  Data()->AddRawText("after", 0, 0);
  ed_->Format();
  Data()->SetCaretAt(0, 0, false);  // before the table
  ed_->OnSpellingCheck = TRFSpellingCheckEvent(&speller, &Speller::Check);
  ed_->StartLiveSpelling();
  auto* thread = dynamic_cast<TRFWordEnumThread*>(ed_->SpellingThread());
  ASSERT_NE(thread, nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The thread needs the main thread to handle its messages and synchronized calls, so the wait
  // pumps both. It has to be at rest before the cases run, or its own progress could change the
  // pending place they check. The 20 seconds keep a stuck thread from hanging the test.
  while (!(thread->Suspended() && thread->State == 0 && !thread->Delayed) && std::chrono::steady_clock::now() < until) {
    Application->ProcessMessages();
    CheckSynchronize(5);
  }
  ASSERT_TRUE(thread->Suspended());
  TBitmap picture;
  picture.SetSize(4, 4);
  // The cases share one table and their order matters: the row and column inserted at index 2 are
  // deleted again, so the cell changes find a 2 x 2 grid. The merge comes last because it makes
  // slot (0, 1) null.
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"InsertRows", [&] { table->InsertRows(2, 1, -1, false); }},
      {"InsertCols", [&] { table->InsertCols(2, 1, -1, false); }},
      {"DeleteRows", [&] { table->DeleteRows(2, 1, false); }},
      {"DeleteCols", [&] { table->DeleteCols(2, 1, false); }},
      {"SetCellBestWidth", [&] { table->SetCellBestWidth(40, 0, 0); }},
      {"SetCellHint", [&] { table->SetCellHint("h", 0, 1); }},
      {"SetCellVisibleBorders", [&] { table->SetCellVisibleBorders(-1, false, true, true, true, 1, 0); }},
      {"SetCellBackgroundImage", [&] { table->SetCellBackgroundImage(&picture, 1, 1); }},
      {"AssignCellAttributes", [&] { table->AssignCellAttributes(-1, 1, 1, table->Cells(0, 0), true, 1, 1); }},
      {"MergeCells", [&] { table->MergeCells(0, 0, 2, 1, false); }},
  };
  for (const auto& c : cases) {
    // Cleared so that the place left by the case before cannot pass for this one's. The table is
    // item 1, after the text, and checking resumes at its start.
    thread->PendingData = nullptr;
    c.change();
    EXPECT_EQ(thread->PendingData, Data()) << c.name;
    EXPECT_EQ(thread->PendingItemNo, 1) << c.name;
    EXPECT_EQ(thread->PendingOffset, 0) << c.name;
  }
}

// Random structure changes keep the grid sound; undoing each gives back the document's bytes before it
// and redoing them gives back the bytes after.
TEST_F(TableEdit, RandomChangesUndoToTheSameBytes) {
  for (unsigned seed : {1u, 2u, 3u}) {
    ed_->Clear();
    TRFTableItemInfo* table = InsertTable(4, 4);
    table->Options.Exclude(rftoEditing);  // the grid alone: no cell editor opens after deleting
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) SetText(table->Cells(r, c), RFIntToStr(r) + RFIntToStr(c));
    std::mt19937 random(seed);
    // A number from 0 to n - 1, or 0 when there is no choice. The fixed seeds make a failing run
    // repeatable.
    auto pick = [&](int n) { return n <= 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<std::string> states{RFF()};
    for (int step = 0; step < 40; ++step) {
      const int rows = table->RowCount(), cols = table->ColCount();
      const int groups = Data()->UndoList->Count();
      switch (pick(8)) {
        // The position may be one past the last row, which appends, and the source runs from -1,
        // for plain cells, to the last row.
        case 0: table->InsertRows(pick(rows + 1), 1 + pick(2), pick(rows + 1) - 1); break;
        case 1: table->InsertCols(pick(cols + 1), 1 + pick(2), pick(cols + 1) - 1); break;
        case 2:
          // The first row deleted is at least 1, so row 0 is never picked and the table is not
          // emptied. The count may reach past the end and is then cut.
          if (rows > 2) table->DeleteRows(1 + pick(rows - 1), 1 + pick(2), pick(2) == 0);
          break;
        case 3:
          if (cols > 2) table->DeleteCols(1 + pick(cols - 1), 1 + pick(2), pick(2) == 0);
          break;
        case 4: {
          int r = pick(rows), c = pick(cols), mr = 0, mc = 0;
          // The slot picked may be covered by a span and null; this finds the cell that covers it.
          // The merge may still be refused, which the check after the switch allows for.
          table->Rows->GetMainCell(r, c, mr, mc);
          table->MergeCells(mr, mc, 1 + pick(3), 1 + pick(3), false);
          break;
        }
        case 5: {
          int r = pick(rows), c = pick(cols), mr = 0, mc = 0;
          table->Rows->GetMainCell(r, c, mr, mc);
          table->SetCellBestWidth(pick(3) == 0 ? -10 * (1 + pick(5)) : 20 * pick(5), mr, mc);
          break;
        }
        case 6:
          table->SelectCells(pick(rows), pick(cols), 0, 0);
          // Turns a picked end row into an offset, which may be negative: from row 3 to row 1 it
          // is -2. Selections thus run in all directions.
          table->SelRowOffs = pick(rows) - table->SelStartRow;
          table->SelColOffs = pick(cols) - table->SelStartCol;
          table->ClearSelectedCells();
          table->ClearCellSelection();
          break;
        default: {
          int r = pick(rows), c = pick(cols), mr = 0, mc = 0;
          table->Rows->GetMainCell(r, c, mr, mc);
          if (pick(2)) table->SetCellHint("h" + RFIntToStr(step), mr, mc);
          else table->SetCellBestHeight(10 * pick(4), mr, mc);
        }
      }
      ASSERT_EQ(Invariants(table), "") << "seed " << seed << " step " << step << ": " << Grid(table);
      // A state is stored only for a step that added an undo record, so states[i] is the document
      // after i undoable steps and one Undo leads from it to states[i - 1]. A step without a
      // record must have changed nothing.
      if (Data()->UndoList->Count() > groups) states.push_back(RFF());
      else EXPECT_EQ(RFF(), states.back()) << "a change without undo, seed " << seed << " step " << step;
    }
    // Guards against a run in which most changes were refused and little was left to undo.
    ASSERT_GT(states.size(), 20u);
    for (std::size_t i = states.size() - 1; i > 0; --i) {
      ed_->Undo();
      ASSERT_EQ(RFF(), states[i - 1]) << "undo to state " << i - 1 << " of seed " << seed;
      ASSERT_EQ(Invariants(table), "");
    }
    for (std::size_t i = 1; i < states.size(); ++i) {
      ed_->Redo();
      ASSERT_EQ(RFF(), states[i]) << "redo to state " << i << " of seed " << seed;
    }
  }
}

}  // namespace
}  // namespace qz::test
