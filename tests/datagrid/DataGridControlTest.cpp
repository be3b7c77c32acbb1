// The data grid as a control: columns and the widths file, the long text store, the update bracket, row
// operations, keys on a shown grid, and the write-through of an in-place editor.
#include "datagrid/DataGrid.h"

#include "platform/classes/Streams.h"
#include "platform/controls/FormImage.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"
#include "tests/datagrid/DataGridOnForm.h"
#include "tests/datagrid/PopupRecorder.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qz {
namespace {

// Builds a grid without a window. The column count is set to 0 first, so the grid has just the
// named columns, in that order. rows counts the title row 0 as well: 3 means two data rows.
TOwned<TDataGrid> GridWith(std::initializer_list<const char*> fields, int rows) {
  TOwned<TDataGrid> grid(TDataGrid::CreateOffScreen());
  grid->SetColCount(0);
  for (const char* f : fields) grid->Columns().Add()->SetFieldName(f);
  grid->SetRowCount(rows);
  return grid;
}

// Shows a row as one comparable text: each cell followed by a bar, then the long text, which is
// read as column -2. Cells d, a1 and an empty one with the long text l1 give "d|a1||l1".
AnsiString RowText(TDataGrid& grid, int row) {
  AnsiString text;
  for (int c = 0; c < grid.ColCount(); ++c) text += grid.GetCells(c, row) + "|";
  return text + grid.GetCells(-2, row);
}

// Loads the same lines twice: with onlyVisible a hidden column is left alone, without it the
// column takes the width from the file. Saving then writes a line for each column, also for column
// 0, which loading skips.
TEST(DataGridColumns, WidthsFileRules) {
  auto grid = GridWith({"Pos", "Text", "Preis", "Versteckt", "Menge"}, 2);
  grid->Columns().GetItem(3)->SetWidth(-1);
  TStringStream stream(
      "Pos=200\r\n"        // column 0 is skipped
      "Text=abc\r\n"       // no number: 20
      "Text=300\r\n"       // the first line of a name counts
      "preis=5\r\n"        // below 10: 10
      "Versteckt=80\r\n"   // hidden stays hidden with onlyVisible
      "Fehlt=90\r\n"       // no such column
      "ohne Gleich\r\n"
      "Menge=-7\r\n");     // negative: 10
  grid->Columns().LoadWidths(stream, true);
  // 64 is the width column 0 had before the load. Text keeps the 20 of its first line although 300
  // follows, and preis matches Preis whatever its case.
  const int expected[] = {64, 20, 10, -1, 10};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(grid->Columns().GetItem(c)->Width(), expected[c]) << c;
  // The load leaves the stream at its start, which the second load below depends on.
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_FALSE(grid->IsUpdating());
  grid->Columns().LoadWidths(stream, false);
  EXPECT_EQ(grid->Columns().GetItem(3)->Width(), 80);

  TStringStream saved;
  grid->Columns().SaveWidths(saved);
  EXPECT_EQ(saved.DataString(), "Pos=64\r\nText=20\r\nPreis=10\r\nVersteckt=80\r\nMenge=10\r\n");
}

TEST(DataGridColumns, PropertiesAndTheirDefaults) {
  auto grid = GridWith({"A", "B"}, 2);
  TColumn* column = grid->Columns().GetItem(1);
  EXPECT_TRUE(column->LimitToList());
  EXPECT_EQ(column->NumericKind(), deCurrency);
  EXPECT_EQ(column->NumericDigits(), 2);
  EXPECT_TRUE(column->ButtonExists());
  EXPECT_EQ(column->Alignment(), taLeftJustify);
  EXPECT_FALSE(column->ReadOnly());  // the grid edits
  column->SetDisplayMask("#,##0.00");
  column->SetFormat(cfNumber);
  EXPECT_EQ(column->DisplayMask(), "");
  TColumn copy(nullptr);
  copy.Assign(column);
  EXPECT_EQ(copy.Format(), cfNumber);
  EXPECT_EQ(copy.FieldName(), "B");
}

// Column and title fonts are the grid's until they are changed; Assign and RestoreDefaults follow that.
TEST(DataGridColumns, FontsFollowTheGridUntilTheyAreChanged) {
  // act runs between two changes of the grid's font, Courier New before and Verdana after. A font
  // that follows the grid therefore ends as Verdana, and one with its own name keeps that name.
  struct Case {
    const char* what;
    std::function<void(TDataGrid& grid, TColumn& a, TColumn& b)> act;
    const char* cellFont;
    const char* titleFont;
  };
  const Case cases[] = {
      {"untouched", [](TDataGrid&, TColumn&, TColumn&) {}, "Verdana", "Verdana"},
      {"column font", [](TDataGrid&, TColumn& a, TColumn&) { a.Font()->SetName("Arial"); }, "Arial", "Verdana"},
      {"title font", [](TDataGrid&, TColumn& a, TColumn&) { a.Title()->Font()->SetName("Arial"); }, "Verdana", "Arial"},
      {"GlobalFontName", [](TDataGrid& g, TColumn&, TColumn&) { g.SetGlobalFontName("Tahoma"); }, "Tahoma", "Tahoma"},
      {"assigned from a changed font",
       [](TDataGrid&, TColumn& a, TColumn& b) {
         b.Font()->SetName("Arial");
         b.Title()->Font()->SetName("Arial");
         a.Assign(&b);
       },
       "Arial", "Arial"},
      {"assigned from an unchanged font",
       [](TDataGrid&, TColumn& a, TColumn& b) {
         a.Font()->SetName("Arial");
         a.Title()->Font()->SetName("Arial");
         // Assigning from a column that follows the grid takes over the following as well: the
         // Arial set above is dropped.
         a.Assign(&b);
       },
       "Verdana", "Verdana"},
      {"defaults restored",
       [](TDataGrid&, TColumn& a, TColumn&) {
         a.Font()->SetName("Arial");
         a.Title()->Font()->SetName("Arial");
         // Restoring the column resets its title as well; the next case restores the title alone
         // and the cells stay Arial.
         a.RestoreDefaults();
       },
       "Verdana", "Verdana"},
      {"title defaults restored",
       [](TDataGrid&, TColumn& a, TColumn&) {
         a.Font()->SetName("Arial");
         a.Title()->Font()->SetName("Arial");
         a.Title()->RestoreDefaults();
       },
       "Arial", "Verdana"},
  };
  for (const Case& c : cases) {
    auto grid = GridWith({"A", "B"}, 2);
    grid->Font()->SetName("Courier New");
    c.act(*grid, *grid->Columns().GetItem(0), *grid->Columns().GetItem(1));
    // This second change tells a following font from a changed one. After GlobalFontName the fonts
    // do not follow it and stay Tahoma.
    grid->Font()->SetName("Verdana");
    EXPECT_EQ(grid->Columns().GetItem(0)->Font()->Name(), c.cellFont) << c.what;
    EXPECT_EQ(grid->Columns().GetItem(0)->Title()->Font()->Name(), c.titleFont) << c.what;
  }
}

// A title knows which properties were assigned. Assign passes on those alone, and RestoreDefaults
// forgets them, so both read as defaults again.
TEST(DataGridColumns, TitlesCopyAndForgetOnlyWhatWasAssigned) {
  auto grid = GridWith({"A", "B"}, 2);
  TColumnTitle* a = grid->Columns().GetItem(0)->Title();
  TColumnTitle* b = grid->Columns().GetItem(1)->Title();
  a->SetCaption("Alt");
  a->SetAlignment(taCenter);
  b->SetCaption("Preis");
  a->Assign(b);
  EXPECT_EQ(a->Caption(), "Preis");
  EXPECT_EQ(a->Alignment(), taCenter);  // b's was never assigned
  a->RestoreDefaults();
  EXPECT_EQ(a->Caption(), "");
  EXPECT_EQ(a->Alignment(), taLeftJustify);
}

TEST(DataGridStore, LongTextsForeignObjectsAndTheSecondLineSwitch) {
  auto grid = GridWith({"A", "B"}, 3);
  grid->SetCells(-2, 1, "kept\r\n");  // kept even with the second line off, byte for byte
  EXPECT_EQ(grid->LongText(1), "kept\r\n");
  EXPECT_EQ(grid->GetRowHeights(1), 17);
  grid->SetUseSecondLine(true);
  // The height is raised first so that the return to 17 can be seen when the long text is emptied.
  grid->SetRowHeights(1, 40);
  grid->SetCells(-2, 1, "");
  EXPECT_EQ(grid->GetRowHeights(1), 17);

  // The long text of a row is kept in the object slot of column 0. With another kind of object
  // there, reading gives an empty text, while writing or asking for the long text object fails.
  TObject foreign;
  grid->SetObjects(0, 2, &foreign);
  EXPECT_EQ(grid->GetCells(-2, 2), "");
  EXPECT_THROW(grid->SetCells(-2, 2, "x"), EInvalidCast);
  EXPECT_THROW(grid->GetLongTextObject(2), EInvalidCast);
  // foreign is a local and dies before the grid, so the slot is cleared; GetLongTextObject below
  // needs it free as well.
  grid->SetObjects(0, 2, nullptr);

  // The first call creates the object and the second has to return the same one; a row without
  // data reports none.
  TLongTextObject2* longText = grid->GetLongTextObject(2);
  EXPECT_EQ(grid->GetLongTextObject(2), longText);
  EXPECT_FALSE(longText->RowData()->HasData());
  // Cells beyond the counts are stored; a negative row or a column below -2 is the cell store's index error.
  grid->SetCells(2, 1, "x");
  grid->SetCells(0, 3, "y");
  EXPECT_EQ(grid->GetCells(2, 1), "x");
  EXPECT_EQ(grid->GetCells(0, 3), "y");
  EXPECT_THROW(grid->SetCells(1, -1, "x"), EListError);
  EXPECT_THROW(grid->SetCells(-2, -1, "x"), EListError);
  EXPECT_THROW(grid->SetCells(-3, 1, "x"), EListError);
  EXPECT_THROW(grid->GetCells(-3, 1), EListError);
}

// Pairs what is stored with what column -2 reads: one final CR LF goes, while a second one or a
// lone CR or LF stays. LongText gives the stored bytes unchanged.
TEST(DataGridStore, ColumnMinusTwoDropsExactlyOneTrailingCrLf) {
  struct Case {
    const char* stored;
    const char* read;
  };
  const Case cases[] = {{"A\r\nB\r\n", "A\r\nB"}, {"A\r\n\r\n", "A\r\n"}, {"A\n", "A\n"},
                        {"A\r", "A\r"},           {"\r\n", ""},           {"", ""}};
  auto grid = GridWith({"A"}, 2);
  for (const Case& c : cases) {
    grid->SetCells(-2, 1, c.stored);
    EXPECT_EQ(grid->GetCells(-2, 1), c.read) << c.stored;
    EXPECT_EQ(grid->LongText(1), c.stored);
  }
}

TEST(DataGridStore, ViewsAndShrinkingDropTheirCells) {
  auto grid = GridWith({"A", "B", "C"}, 4);
  grid->SetCells(1, 2, "x");
  grid->SetCells(-2, 2, "lang");
  // Add on a row view fills its first empty cell and returns the column: 0 first, then 2 because
  // column 1 holds "x", then -1 as the row is full.
  EXPECT_EQ(grid->GetRows(2)->Add("y"), 0);
  EXPECT_EQ(grid->GetRows(2)->Add("z"), 2);
  EXPECT_EQ(grid->GetRows(2)->Add("voll"), -1);
  EXPECT_THROW(grid->GetRows(2)->Insert(0, "x"), EInvalidGridOperation);
  const int longTexts = grid->LongTextCount();
  grid->GetRows(2)->Clear();
  EXPECT_EQ(RowText(*grid, 2), "|||");
  EXPECT_EQ(grid->LongTextCount(), longTexts - 1);

  // The cell lies in the last column and the last row. Shrinking and growing again must not bring
  // its text back.
  grid->SetCells(2, 3, "weg");
  grid->SetColCount(2);
  grid->SetColCount(3);
  grid->SetRowCount(3);
  grid->SetRowCount(4);
  EXPECT_EQ(grid->GetCells(2, 3), "");
}

// BeginUpdate nests the canvas lock, yet a single EndUpdate releases both locks and ends the
// update. A cell written inside the bracket is not reported, not even afterwards.
TEST(DataGridUpdate, TheBracketIsNotCountedAndKeepsNotificationsQuiet) {
  auto grid = GridWith({"M", "A"}, 3);
  int writes = 0;
  grid->OnAfterCellWrite = [&](TObject*, int, int, const AnsiString& field) {
    ++writes;
    EXPECT_EQ(field, "A");
  };
  grid->BeginUpdate();
  grid->BeginUpdate();
  EXPECT_EQ(grid->Canvas()->LockCount(), 2);
  grid->SetCells(1, 1, "x");
  EXPECT_EQ(writes, 0);
  grid->EndUpdate(false);
  EXPECT_EQ(grid->Canvas()->LockCount(), 0);
  EXPECT_FALSE(grid->IsUpdating());
  grid->SetCells(1, 1, "y");
  grid->SetCells(0, 1, "t");  // the marker column tells nobody
  EXPECT_EQ(writes, 1);

  // The value is kept within 50..100, so 30 becomes 50 and 500 becomes 100.
  grid->SetMaxSecondHeight(30);
  EXPECT_EQ(grid->MaxSecondHeight(), 50);
  grid->SetMaxSecondHeight(500);
  EXPECT_EQ(grid->MaxSecondHeight(), 100);
  // A negative minimum becomes 0, and a minimum above the present 3 rows raises the row count at
  // once.
  grid->SetRowCountMin(-3);
  EXPECT_EQ(grid->RowCountMin(), 0);
  grid->SetRowCountMin(6);
  EXPECT_EQ(grid->RowCount(), 6);
}

// An order without lines or with a single column loads; there is no current cell to move to.
TEST(DataGridUpdate, TinyGridsLoadAndClear) {
  for (int cols : {0, 1}) {
    auto grid = GridWith({}, 1);
    for (int c = 0; c < cols; ++c) grid->Columns().Add()->SetFieldName("A");
    TStringStream text("\"@@DATADEF START@@\"\r\n\"A\"\r\n\"@@DATADEF END@@\"\r\n\"A\",\r\n");
    grid->LoadFromStream(text, "", "");
    // The title row counts, so 1 means no data row; ClearRows then leaves one empty data row,
    // which makes 2.
    EXPECT_EQ(grid->RowCount(), 1) << cols;
    grid->ClearRows();
    EXPECT_EQ(grid->RowCount(), 2) << cols;
  }
}

// Follows one grid through insert, delete and append, so each step depends on the rows and the
// current cell left by the one before.
TEST(DataGridRows, InsertDeleteAndAppend) {
  auto grid = GridWith({"M", "A", "B"}, 4);
  for (int r = 1; r < 4; ++r) {
    grid->SetCells(0, r, "d");
    grid->SetCells(1, r, "a" + IntToStr(r));
    grid->SetCells(-2, r, "l" + IntToStr(r));
  }
  grid->SetCurrentCell(false, 2, 2, true, false);
  grid->DataGridOptions = {dgoInsertRow};
  grid->InsertRow(2, false);  // needs the append option as well
  EXPECT_EQ(grid->RowCount(), 4);

  grid->DataGridOptions = {dgoAppendRow, dgoInsertRow, dgoDeleteRow};
  int inserts = 0;
  grid->AfterInsert = [&](TObject*) { ++inserts; };
  grid->InsertRow(2, false);
  ASSERT_EQ(grid->RowCount(), 5);
  EXPECT_EQ(RowText(*grid, 1), "d|a1||l1");
  EXPECT_EQ(RowText(*grid, 2), "|||");
  EXPECT_EQ(RowText(*grid, 3), "d|a2||l2");
  EXPECT_EQ(RowText(*grid, 4), "d|a3||l3");
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(grid->Col(), 2);

  grid->DeleteRow(1, false);  // the first data row: the current row stays there
  EXPECT_EQ(grid->RowCount(), 4);
  EXPECT_EQ(RowText(*grid, 1), "|||");
  EXPECT_EQ(grid->Row(), 1);
  // The data rows are now an empty one, a2 and a3; deleting the last moves the current row to 3 -
  // 1 = 2.
  grid->DeleteRow(3, false);  // any other: one up
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->Row(), 2);

  grid->SetRowCountMin(3);
  grid->DeleteRow(2, false);  // kept by RowCountMin: emptied, marker and all but column 0
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(RowText(*grid, 2), "d|||");

  grid->AppendRow();
  EXPECT_EQ(grid->RowCount(), 4);
  EXPECT_EQ(inserts, 2);
}

// A shown form with a focused grid of a title row and two data rows. Column 0 is the narrow
// marker, 1 and 4 can be edited, 2 is hidden and 3 is read-only; the tests below count on these
// positions. grid_ is a plain pointer and does not own the grid.
class DataGridOnForm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitGui(); }
  void SetUp() override {
    grid_ = NewDataGridOnForm(form_, 600, 300, {"TColumn-1", "Text", "Intern", "Preis", "Menge"});
    grid_->SetRowCount(3);
    grid_->Columns().GetItem(0)->SetWidth(10);
    grid_->Columns().GetItem(2)->SetWidth(-1);
    grid_->Columns().GetItem(3)->SetReadOnly(true);
    form_->Show();
    grid_->SetFocus();
    Application->ProcessMessages();
  }
  // Holds Ctrl down around the key and then lets the queued messages run, so the result can be
  // checked right after the call.
  void CtrlKey(UINT vk) {
    SimulateKey(nullptr, VK_CONTROL, true);
    PressKey(vk);
    SimulateKey(nullptr, VK_CONTROL, false);
    Application->ProcessMessages();
  }
  TOwned<TForm> form_;
  TDataGrid* grid_ = nullptr;
};

TEST_F(DataGridOnForm, EnterSkipsNarrowHiddenAndReadOnlyColumnsAndAppendsAtTheEnd) {
  ASSERT_TRUE(grid_->Focused() || grid_->Editor()->Focused());
  grid_->SetCurrentCell(false, 1, 1, true, false);
  PressKey(VK_RETURN);
  EXPECT_EQ(grid_->Col(), 4);  // past the hidden and the read-only column
  grid_->SetCells(0, 1, "a");  // special rows stop in read-only columns
  grid_->SetCurrentCell(false, 1, 1, true, false);
  PressKey(VK_RETURN);
  EXPECT_EQ(grid_->Col(), 3);

  // From the last cell of the last row, Down without the append option adds nothing; Enter with it
  // adds row 3 and goes there.
  grid_->SetCurrentCell(false, 4, 2, true, false);
  PressKey(VK_DOWN);
  EXPECT_EQ(grid_->RowCount(), 3);  // no append without the option
  grid_->DataGridOptions = {dgoAppendRow, dgoInsertRow, dgoDeleteRow};
  PressKey(VK_RETURN);
  EXPECT_EQ(grid_->RowCount(), 4);
  EXPECT_EQ(grid_->Row(), 3);
  PressKey(VK_END);
  EXPECT_EQ(grid_->Col(), 4);
  // Left skips the read-only column 3 and the hidden column 2, as Enter does on the way right.
  PressKey(VK_LEFT);
  EXPECT_EQ(grid_->Col(), 1);

  // The text marks the row: Ctrl+Insert puts an empty row at 3 and moves this one to 4,
  // Ctrl+Delete takes the empty row out and brings it back to 3.
  grid_->SetCells(1, 3, "drei");
  CtrlKey(VK_INSERT);
  EXPECT_EQ(grid_->RowCount(), 5);
  EXPECT_EQ(grid_->GetCells(1, 4), "drei");
  EXPECT_EQ(grid_->GetCells(1, 3), "");
  CtrlKey(VK_DELETE);
  EXPECT_EQ(grid_->RowCount(), 4);
  EXPECT_EQ(grid_->GetCells(1, 3), "drei");

  // With the grid read-only, Enter on the last cell goes back to the first cell of row 1 instead
  // of appending, although the append option is still set.
  grid_->SetGridReadOnly(true);
  grid_->SetCurrentCell(false, 4, 3, true, false);
  PressKey(VK_RETURN);
  EXPECT_EQ(grid_->Col(), 1);
  EXPECT_EQ(grid_->Row(), 1);
}

// Turns a colour with blue in the high byte into an opaque image pixel with red there: 0xEAFBFD
// becomes 0xFFFDFBEA.
std::uint32_t Rgb(std::uint32_t bgr) { return 0xFF000000 | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); }

// Pixel spot checks: odd rows on their colour, the marker symbol's fill, the second line's clip box, the
// title gradient; an open update bracket draws no data cells.
TEST_F(DataGridOnForm, DrawingByMarkersRowsAndSecondLines) {
  grid_->SetRowCount(5);
  grid_->SetCells(0, 1, "t-pj");  // marker t, third p (red line), fourth j (yellow symbol)
  grid_->SetCells(1, 2, "Text");
  grid_->SetUseSecondLine(true);
  grid_->LeftStartSecond = 1;
  grid_->RightEndSecond = 4;
  // Far more text than fits, so the row is cut off at the greatest height, 50, and shows the clip
  // box.
  grid_->SetCells(-2, 3, AnsiString(2000, 'x'));
  grid_->SetMaxSecondHeight(50);
  RenderControl(grid_);  // the first paint sizes the rows to their second lines
  const PixelBuffer image = RenderControl(grid_);
  const TRect odd = grid_->CellRect(4, 1);
  const TRect even = grid_->CellRect(4, 2);
  EXPECT_EQ(image.at(odd.left + 5, odd.top + 8), Rgb(0xEAFBFD));
  EXPECT_EQ(image.at(even.left + 5, even.top + 8), Rgb(0xFFFFFF));
  const TRect marker = grid_->CellRect(0, 1);
  EXPECT_EQ(image.at(marker.left + 4, marker.bottom - 6), Rgb(0x00FFFF));
  EXPECT_EQ(image.at(odd.left + 3, odd.top - 1), Rgb(0x0000FF));  // the row's red line
  EXPECT_EQ(grid_->GetRowHeights(3), 50);
  const TRect band = grid_->SecondLineTextRect(3, false);
  EXPECT_EQ(image.at(band.left, band.top + 50 - 20 - 8), Rgb(0x800000));  // the clip box
  EXPECT_EQ(image.at(band.left + 8, band.top + 50 - 20 - 8 + 5), Rgb(0x606060));  // the paper clip in it
  const TRect title = grid_->CellRect(1, 0);
  EXPECT_NE(image.at(title.left + 3, title.top), image.at(title.left + 3, title.bottom - 1));  // gradient

  // Inside the bracket the data cell must not have its row colour, while the title pixel equals
  // the one painted before.
  grid_->BeginUpdate();
  const PixelBuffer bracketed = RenderControl(grid_);
  grid_->EndUpdate(false);
  EXPECT_NE(bracketed.at(odd.left + 5, odd.top + 8), Rgb(0xEAFBFD));
  EXPECT_EQ(bracketed.at(title.left + 3, title.top), image.at(title.left + 3, title.top));  // titles still drawn
}

// Fixed cells get raised inner edges; a focused row selection its focus rectangle.
TEST_F(DataGridOnForm, FixedCellsAreRaisedAndAFocusedRowSelectionIsFramed) {
  const TRect title = grid_->CellRect(1, 0);
  const int mid = (title.top + title.bottom) / 2;
  PixelBuffer image = RenderControl(grid_);
  EXPECT_EQ(image.at(title.left, mid), Rgb(ColorToRGB(clBtnHighlight)));
  EXPECT_EQ(image.at(title.right - 1, mid), Rgb(ColorToRGB(clBtnShadow)));

  grid_->SetOptions(grid_->Options() + T_CustomGrid::TGridOptions{T_CustomGrid::goRowSelect});
  grid_->SetCurrentCell(false, 1, 2, true, true);
  ASSERT_TRUE(grid_->Focused());
  const TRect row = grid_->CellRangeRect(1, 2, 4, 2);
  int framed = 0;
  image = RenderControl(grid_);
  auto* other = new TEdit(form_.get());
  other->SetParent(form_.get());
  other->SetFocus();
  Application->ProcessMessages();
  const PixelBuffer unfocused = RenderControl(grid_);
  // The two images differ in the focus, so a changed pixel on the row's top edge belongs to the
  // frame. The rectangle is dotted, hence the test asks for a quarter of the width and not the
  // whole of it.
  for (int x = row.left; x < row.right; ++x) framed += image.at(x, row.top) != unfocused.at(x, row.top);
  EXPECT_GT(framed, (row.right - row.left) / 4);
}

class TFullRowData : public TCustomL2Data {
 public:
  using TCustomL2Data::TCustomL2Data;
  bool HasData() override { return true; }
};

// Paints the start of a second line blue and asks for 60 pixels and an indent of 30.
class TBandHandler : public TRowDataHandler {
 public:
  // The 30 pixels match Indent(), so the blue fills just the part the text is kept out of.
  void PaintCell(TCanvas* canvas, const TRect& rect) override {
    canvas->Brush()->SetColor(TColor(0xFF0000));
    canvas->FillRect({rect.left, rect.top, rect.left + 30, rect.bottom});
  }
  int Height() override { return 60; }
  int Indent() override { return 30; }
};

TEST_F(DataGridOnForm, ARowDataHandlerPaintsTheSecondLineBandAndSetsItsLeastHeight) {
  grid_->SetUseSecondLine(true);
  grid_->LeftStartSecond = 1;
  grid_->RightEndSecond = 4;
  grid_->RowDataClass = [](T_StringGrid* grid) { return new TFullRowData(grid); };
  grid_->RowDataHandler.reset(new TBandHandler);
  grid_->SetCells(-2, 2, "kurz");
  RenderControl(grid_);  // each paint sizes the rows it reaches
  RenderControl(grid_);
  EXPECT_EQ(grid_->GetRowHeights(1), 60 + 17);  // no text: the handler's height below the first line
  EXPECT_EQ(grid_->GetRowHeights(2), 60);       // a short text: at least the handler's height
  const PixelBuffer image = RenderControl(grid_);
  const TRect band = grid_->SecondLineTextRect(2, false);
  EXPECT_EQ(image.at(band.left + 10, band.top + 5), Rgb(0xFF0000));
}

// Cells, titles and editors take the grid's font (here its colour) until a column's font is changed.
TEST_F(DataGridOnForm, TheGridsFontReachesCellsTitlesAndEditors) {
  // Counts clearly red pixels. The limits leave room for smoothed letter edges, and the test asks
  // for more than 10 and not for an exact number, as that depends on how the font is drawn.
  auto reddish = [](const PixelBuffer& image, const TRect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const std::uint32_t p = image.at(x, y);
        n += ((p >> 16) & 0xFF) > 160 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90;
      }
    }
    return n;
  };
  grid_->SetCells(1, 2, "WWWW");
  grid_->Columns().GetItem(4)->Title()->SetCaption("MMMM");
  grid_->SetCells(4, 2, "WWWW");
  // Column 4 gets its own colour before the grid turns red, so its cells stay black while its
  // title, whose font is unchanged, turns red.
  grid_->Columns().GetItem(4)->Font()->SetColor(clBlack);
  grid_->Font()->SetColor(TColor(0x0000FF));
  const PixelBuffer image = RenderControl(grid_);
  EXPECT_GT(reddish(image, grid_->CellRect(1, 2)), 10);
  EXPECT_GT(reddish(image, grid_->CellRect(4, 0)), 10);
  EXPECT_EQ(reddish(image, grid_->CellRect(4, 2)), 0);
  grid_->SetCurrentCell(false, 1, 1, true, true);
  grid_->ShowEditor();
  ASSERT_TRUE(grid_->EditorShown());
  EXPECT_EQ(grid_->Editor()->Font()->Color(), TColor(0x0000FF));
}

// An assigned alignment, colour or read-only flag set again to the same value leaves the screen alone.
TEST_F(DataGridOnForm, ColumnSettersRepaintOnlyForAChangedValue) {
  // Each property is set, painted, set to the same value and then to the other one. GetUpdateRect
  // tells whether the window has an area waiting to be painted.
  TColumn* column = grid_->Columns().GetItem(4);
  struct Case {
    const char* what;
    std::function<void(bool other)> set;
  };
  const Case cases[] = {
      {"Alignment", [&](bool other) { column->SetAlignment(other ? taCenter : taRightJustify); }},
      {"Color", [&](bool other) { column->SetColor(TColor(other ? 0x00FF00 : 0x0000FF)); }},
      {"ReadOnly", [&](bool other) { column->SetReadOnly(other); }},
  };
  auto dirty = [&] {
    RECT r;
    return GetUpdateRect(grid_->Handle(), &r, FALSE) != FALSE;
  };
  for (const Case& c : cases) {
    c.set(false);
    // Paints what the first set has invalidated; otherwise the check after the second set would
    // see that old area.
    Application->ProcessMessages();
    ASSERT_FALSE(dirty()) << c.what;
    c.set(false);
    EXPECT_FALSE(dirty()) << c.what;
    c.set(true);
    EXPECT_TRUE(dirty()) << c.what;
  }
}

TEST_F(DataGridOnForm, LeavingTheGridClosesTheEditorAlsoWhenItIsAlwaysShown) {
  auto* other = new TEdit(form_.get());
  other->SetParent(form_.get());
  grid_->SetOptions(grid_->Options() + T_CustomGrid::TGridOptions{T_CustomGrid::goAlwaysShowEditor});
  grid_->SetCurrentCell(false, 1, 1, true, true);
  grid_->ShowEditor();
  grid_->Editor()->SetFocus();  // moving into its own editor is no leaving
  Application->ProcessMessages();
  ASSERT_TRUE(grid_->EditorShown());
  other->SetFocus();
  Application->ProcessMessages();
  EXPECT_FALSE(grid_->EditorShown());
}

// Clicks between cells and Enter move the focus between the grid and its editor: neither enters nor leaves.
TEST_F(DataGridOnForm, OnEnterAndOnExitFollowTheFocusIntoAndOutOfTheGridWithItsEditor) {
  // Lowered from 300 so the edit at y 250 is not covered and can be clicked.
  grid_->SetHeight(200);
  auto* other = new TEdit(form_.get());
  other->SetBounds(0, 250, 100, 20);
  other->SetParent(form_.get());
  int enters = 0, exits = 0;
  // Set while the grid has the focus already, so the counts start at 0 and the first enter comes
  // after the first exit.
  grid_->OnEnter = [&](TObject*) { ++enters; };
  grid_->OnExit = [&](TObject*) { ++exits; };
  auto clickCell = [&](int col, int row) {
    const TRect r = grid_->CellRect(col, row);
    ClickAt(grid_->Handle(), Point(r.left + 5, r.top + 5));
  };
  clickCell(1, 1);
  ASSERT_TRUE(grid_->EditorShown());
  ASSERT_TRUE(grid_->Editor()->Focused());
  clickCell(4, 2);
  clickCell(1, 2);
  PressKey(VK_RETURN);
  clickCell(4, 1);
  EXPECT_EQ(grid_->Col(), 4);
  EXPECT_EQ(enters, 0);
  EXPECT_EQ(exits, 0);
  ClickAt(other->Handle(), Point(5, 5));
  EXPECT_TRUE(other->Focused());
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(grid_->EditorShown());
  clickCell(1, 1);
  EXPECT_EQ(enters, 1);
  // Focus goes from the editor to the grid and from there to the edit: no second enter, one more
  // exit.
  grid_->SetFocus();  // from the editor into the grid itself
  Application->ProcessMessages();
  other->SetFocus();
  Application->ProcessMessages();
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(exits, 2);
}

// At least columns 0 .. FixedCols wide (a hidden one counts -1), less one for every later column.
TEST_F(DataGridOnForm, TheGridKeepsItsLeastWidthOnEverySetBounds) {
  struct Case {
    const char* what;
    std::function<void()> change;
    int width;
  };
  // The cases build on each other, so the widened column is still 200 in the last one. First case:
  // marker 10 plus column 64, less 3 for columns 2 to 4, is 71. With two fixed columns the hidden
  // one counts -1 and two columns follow: 10 + 200 - 1 - 2 = 207.
  const Case cases[] = {
      {"marker and first column", [] {}, 10 + 64 - 3},
      {"a wider first column", [&] { grid_->Columns().GetItem(1)->SetWidth(200); }, 10 + 200 - 3},
      {"a hidden fixed column", [&] { grid_->SetFixedCols(2); }, 10 + 200 - 1 - 2},
  };
  for (const Case& c : cases) {
    c.change();
    grid_->SetBounds(0, 0, 20, 100);
    EXPECT_EQ(grid_->Width(), c.width) << c.what;
    grid_->SetBounds(0, 0, 500, 100);
    EXPECT_EQ(grid_->Width(), 500) << c.what;
  }
}

TEST_F(DataGridOnForm, ARightClickShowsTheColumnsOwnMenuElseTheGrids) {
  // Gives column 1 a menu of its own; column 4 has none and falls back to the grid's.
  TPopupRecorder menus(grid_, {1});
  auto rightClick = [&](int col) {  // row 2: the current cell's editor covers row 1
    const TRect r = grid_->CellRect(col, 2);
    RightClickAt(grid_->Handle(), Point(r.left + 5, r.top + 5));
  };
  rightClick(1);
  EXPECT_EQ(menus.Shown, std::vector<AnsiString>{"column"});
  EXPECT_EQ(menus.Column->PopupComponent(), grid_);
  rightClick(4);
  EXPECT_EQ(menus.Shown, (std::vector<AnsiString>{"column", "grid"}));
  // A column must let go of a menu that is freed, or the next right click would use a dead
  // pointer.
  delete menus.Column;
  EXPECT_EQ(grid_->Columns().GetItem(1)->PopupMenu(), nullptr);
  rightClick(1);
  EXPECT_EQ(menus.Shown.back(), "grid");
}

// A string grid whose editor is a plain edit: every change writes the cell at once.
class TEditingGrid : public T_StringGrid {
 public:
  explicit TEditingGrid(TComponent* owner) : T_StringGrid(owner), edit_(new TEdit(this)) {}

 protected:
  // Hands out the same edit for each cell, filled with the current cell's text. The grid is made
  // its parent so that it appears inside the grid.
  void ChooseEditor(bool&, TWinControl*& editor, bool& show) override {
    edit_->SetParent(this);
    edit_->SetText(GetEditText(false, Col(), Row()));
    editor = edit_;
    show = true;
  }

 private:
  TEdit* edit_;
};

TEST_F(DataGridOnForm, EveryChangeInTheEditorIsWrittenThrough) {
  auto* grid = new TEditingGrid(form_.get());
  grid->SetBounds(0, 0, 400, 200);
  grid->SetParent(form_.get());
  grid->SetOptions(grid->Options() + T_CustomGrid::TGridOptions{T_CustomGrid::goEditing});
  int inputs = 0, writes = 0, edits = 0;
  bool lastEqual = false;
  grid->OnAfterCellInput = [&](TObject*) { ++inputs; };
  grid->OnAfterCellWrite = [&](TObject*, int, int, const AnsiString&) { ++writes; };
  grid->OnAfterCellEdit = [&](TObject*, int col, int, const AnsiString&, bool equal) {
    if (col < 0) return;
    ++edits;
    lastEqual = equal;
  };
  grid->SetFocus();
  Application->ProcessMessages();
  ASSERT_TRUE(grid->EditorShown());
  // Two keys give two inputs and two writes at once, but no edit, which is reported when the
  // editor closes.
  TypeText("ab");
  EXPECT_EQ(grid->GetCells(1, 1), "ab");
  EXPECT_EQ(inputs, 2);
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(edits, 0);
  grid->HideEditor();
  EXPECT_EQ(edits, 1);
  EXPECT_TRUE(lastEqual);
  grid->SetCells(1, 1, "neu");  // written from outside: the editor shows the new text
  EXPECT_EQ(grid->Editor()->Text(), "neu");
}

// OnEnter and OnExit alternate: a click on another edit leaves the grid, a click on a cell enters it.
class DataGridFocus : public DataGridOnForm {
 protected:
  void SetUp() override {
    DataGridOnForm::SetUp();
    grid_->SetHeight(200);
    other_ = new TEdit(form_.get());
    other_->SetBounds(0, 250, 100, 20);
    other_->SetParent(form_.get());
  }
  // The edit is clicked before the handlers are set, so the focus is outside and the record starts
  // with an enter.
  void Record(T_CustomGrid* grid) {
    ClickAt(other_->Handle(), Point(5, 5));
    grid->OnEnter = [this](TObject*) { seen_ += "enter "; };
    grid->OnExit = [this](TObject*) { seen_ += "exit "; };
  }
  static void ClickCell(T_CustomGrid* grid, int col, int row) {
    const TRect r = grid->CellRect(col, row);
    ClickAt(grid->Handle(), Point(r.left + 5, r.top + 5));
  }
  void ClickOther() { ClickAt(other_->Handle(), Point(5, 5)); }
  TEdit* other_ = nullptr;
  std::string seen_;
};

TEST_F(DataGridFocus, HidingOrDisablingTheGridWithTheFocusInsideLeavesIt) {
  struct Case {
    const char* what;
    std::function<void(bool)> show;
    bool inEditor;
  };
  const Case cases[] = {
      {"hidden from its editor", [&](bool on) { grid_->SetVisible(on); }, true},
      {"hidden from itself", [&](bool on) { grid_->SetVisible(on); }, false},
      {"disabled from its editor", [&](bool on) { grid_->SetEnabled(on); }, true},
      {"disabled from itself", [&](bool on) { grid_->SetEnabled(on); }, false},
  };
  Record(grid_);
  for (const Case& c : cases) {
    seen_.clear();
    ClickCell(grid_, 1, 1);
    ASSERT_TRUE(grid_->Editor() && grid_->Editor()->Focused()) << c.what;
    if (!c.inEditor) grid_->SetFocus();
    c.show(false);
    Application->ProcessMessages();
    EXPECT_EQ(seen_, "enter exit ") << c.what;
    c.show(true);
    // A second round after the grid is back shows that hiding or disabling left no stale state:
    // enter and exit come once more.
    ClickCell(grid_, 1, 2);
    ClickOther();
    EXPECT_EQ(seen_, "enter exit enter exit ") << c.what;
  }

  // On a form that is not active the hide itself tells the grid: a raising OnExit reaches the application's
  // handler, not the code that hid the grid.
  AnsiString reported;
  Application->OnException = [&](TObject*, const Exception& e) { reported = e.Message(); };
  grid_->OnExit = [](TObject*) { throw Exception("kaputt"); };
  ClickCell(grid_, 1, 1);
  // The second form takes the activation away, so the grid is hidden on a form that is not active.
  TOwned<TForm> active(TForm::CreateNew(nullptr));
  active->Show();
  Application->ProcessMessages();
  ASSERT_FALSE(form_->Active());
  EXPECT_NO_THROW(grid_->SetVisible(false));
  // The handler refers to the local reported, so it is taken off before the test ends.
  Application->OnException = nullptr;
  EXPECT_EQ(reported, "kaputt");
}

TEST_F(DataGridFocus, LeavingFromAnEditorAHookOrADerivedGridSuppliesLeavesTheGrid) {
  auto* hooked = new TEdit(form_.get());
  grid_->EditorChoiceHook = [&](TDataGrid*, int, bool& done, TWinControl*& editor, TColumn*, int) {
    editor = hooked;
    done = true;
  };
  auto* derived = new TEditingGrid(form_.get());
  derived->SetBounds(0, 0, 400, 200);
  derived->SetParent(form_.get());
  derived->SetOptions(derived->Options() + T_CustomGrid::TGridOptions{T_CustomGrid::goEditing});
  derived->SetVisible(false);
  for (T_CustomGrid* grid : {static_cast<T_CustomGrid*>(grid_), static_cast<T_CustomGrid*>(derived)}) {
    // Both grids cover the same place, so one of them is hidden while the other is clicked.
    grid_->SetVisible(grid == grid_);
    derived->SetVisible(grid == derived);
    Record(grid);
    seen_.clear();
    ClickCell(grid, 1, 1);
    ASSERT_TRUE(grid->Editor() && grid->Editor()->Focused()) << grid->ClassName();
    ASSERT_TRUE(grid->Editor() == hooked || grid == derived);
    ClickOther();
    ClickCell(grid, 1, 2);
    ClickOther();
    EXPECT_EQ(seen_, "enter exit enter exit ") << grid->ClassName();
  }
}

// A hook's editor freed by its owner, with the focus in it or elsewhere: the grid forgets it and leaves once.
TEST_F(DataGridFocus, AHooksEditorFreedByItsOwnerIsForgotten) {
  for (const bool focused : {true, false}) {
    auto* hooked = new TEdit(form_.get());
    grid_->EditorChoiceHook = [&](TDataGrid*, int, bool& done, TWinControl*& editor, TColumn*, int) {
      editor = hooked;
      done = true;
    };
    Record(grid_);
    seen_.clear();
    ClickCell(grid_, 1, 1);
    ASSERT_EQ(grid_->Editor(), hooked);
    // In one round the exit comes from this click, in the other from freeing the focused editor;
    // the record must be the same.
    if (!focused) ClickOther();
    delete hooked;
    Application->ProcessMessages();
    EXPECT_EQ(grid_->Editor(), nullptr) << focused;
    EXPECT_EQ(seen_, "enter exit ") << focused;
    // The hook refers to the freed edit, so it goes before the next click asks for an editor.
    grid_->EditorChoiceHook = nullptr;
    ClickCell(grid_, 1, 2);
    EXPECT_EQ(grid_->Row(), 2) << focused;
    ClickOther();
  }
}

// Tab from the grid's editor (no goTabs) to an edit: the grid is left and its editor closed before the edit is
// entered; an OnExit that takes the focus back leaves the edit unentered, and the grid is left again later.
TEST_F(DataGridFocus, TabOutLeavesTheGridBeforeTheNextControlIsEntered) {
  // Without goTabs the Tab key leaves the grid; with it the key would move between cells.
  ASSERT_FALSE(grid_->Options().Contains(T_CustomGrid::goTabs));
  Record(grid_);
  bool refuse = false;
  // Replaces the handler set by Record; with refuse set it pulls the focus back while the grid is
  // being left.
  grid_->OnExit = [&](TObject*) {
    seen_ += "exit ";
    if (refuse) grid_->SetFocus();
  };
  grid_->OnAfterCellEdit = [this](TObject*, int, int, const AnsiString&, bool) { seen_ += "closed "; };
  other_->OnEnter = [this](TObject*) { seen_ += "edit "; };
  auto typeAndTab = [&](int row, const AnsiString& typed) {
    ClickCell(grid_, 1, row);
    ASSERT_TRUE(grid_->Editor() && grid_->Editor()->Focused()) << row;
    // Cleared after the click, so the record holds just what the typing and the Tab cause.
    seen_.clear();
    TypeText(typed);
    PressKey(VK_TAB);
    EXPECT_EQ(grid_->GetCells(1, row), typed);
  };
  typeAndTab(1, "AB");
  EXPECT_EQ(seen_, "exit closed edit ");
  EXPECT_TRUE(other_->Focused());

  refuse = true;
  typeAndTab(2, "C");
  EXPECT_EQ(seen_.rfind("exit closed ", 0), 0u) << seen_;  // reopened by the focus, closed by the exit
  EXPECT_EQ(seen_.find("edit"), std::string::npos) << seen_;
  EXPECT_TRUE(grid_->Focused());
  EXPECT_EQ(form_->ActiveControl(), grid_);

  refuse = false;
  seen_.clear();
  PressKey(VK_TAB);
  // No "closed" this time, since the focus was in the grid itself and no editor had to be closed.
  EXPECT_EQ(seen_, "exit edit ");
  EXPECT_TRUE(other_->Focused());
}

}  // namespace
}  // namespace qz
