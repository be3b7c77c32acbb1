// The advanced grid without input: defaults from a stored form, check boxes and other graphics, typed
// access, headers, hidden rows, the filter, the footer row, rows and ranges, the commit, the form chain.
#include "tests/grid/GridTestSupport.h"

#include "grid/ExtUtil.h"
#include "htmlmarkup/MarkupLabel.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include "platform/classes/IniFiles.h"
#include "platform/rtl/FormatSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>

namespace qz::gridtest {
namespace {

using ExtStringGridTest = GridTest;

TEST_F(ExtStringGridTest, TheStoredFormSetsWhatItNamesAndLeavesTheDefaults) {
  EXPECT_EQ(grid_->ColCount(), 4);
  EXPECT_EQ(grid_->FixedCols(), 0);
  EXPECT_EQ(grid_->RowHeights(0), 20);
  EXPECT_EQ(grid_->RowHeights(1), 22);
  // The space after \xA7 belongs to the text and also ends the hex escape, which would otherwise
  // take in the digits 35a.
  EXPECT_EQ(grid_->Cells(3, 0), "<B>\xA7 35a</B> Anhaken");
  EXPECT_TRUE(grid_->Bands()->Active());
  EXPECT_EQ(grid_->Bands()->PrimaryColor(), clInfoBk);
  EXPECT_EQ(grid_->Bands()->TotalLength(), 2);
  EXPECT_EQ(grid_->ControlLook()->ControlStyle(), csWinXP);
  EXPECT_TRUE(grid_->Navigation()->AdvanceOnEnter);
  EXPECT_TRUE(grid_->MouseActions()->DirectEdit);
  EXPECT_EQ(grid_->Look(), glXP);
  EXPECT_EQ(grid_->GridLineColor(), clSilver);
  EXPECT_EQ(grid_->GridLineWidth(), 1);
  EXPECT_FALSE(grid_->DefaultDrawing());
  EXPECT_EQ(grid_->FloatFormat, "%.2f");
  EXPECT_EQ(grid_->CheckTrue, "Y");
  EXPECT_EQ(grid_->FixedFont()->Name(), "Tahoma");
  EXPECT_TRUE(grid_->Options().Contains(goDrawFocusSelected));
  // Fresh settings groups.
  TNavigation n;
  // This object never saw the stored form, so it shows the constructor's own values.
  // AdvanceOnEnter is false here but true on the grid above, where the form set it.
  EXPECT_TRUE(n.EditSelectAll && n.SkipFixedCells && n.CopyHTMLTagsToClipboard && n.AllowClipboardRowGrow &&
              n.AllowClipboardColGrow);
  EXPECT_FALSE(n.AlwaysEdit || n.AdvanceOnEnter || n.AdvanceInsert || n.LineFeedOnEnter || n.CursorWalkEditor);
  TFilterData* f = grid_->Filter()->Add();
  EXPECT_TRUE(f->CaseSensitive);
}

TEST_F(ExtStringGridTest, UnknownStoredValuesAreRefused) {
  TOwned<TGridTestForm> form(new TGridTestForm(nullptr));
  TFormReader reader(form.get());
  for (const char* line : {"ControlLook.ControlStyle = csShiny", "Bands.Colour = clRed", "Look = 7"}) {
    // The offending line is the only property in an otherwise minimal form, so nothing else in the
    // text sets a value: an unknown enumeration name, an unknown property, and a number.
    AnsiString text = AnsiString("object F: TGridTestForm\n object G: TExtStringGrid\n  ") + line + "\n end\nend";
    EXPECT_THROW(reader.Read(text), Exception) << line;
  }
}

// Every property and event of the grid can be named in a stored form; the references find their
// components, the index glyphs load, AutoSize fits the columns to their contents.
TEST_F(ExtStringGridTest, AFormNamingEveryPropertyAndEventLoads) {
  RegisterHTMLControls();
  TBitmap glyph;
  glyph.SetSize(3, 2);
  TMemoryStream stream;
  glyph.SaveToStream(&stream);
  const auto size = static_cast<DWORD>(stream.Size());
  AnsiString hex;
  // A stored glyph begins with its byte count in four bytes, lowest first, before the bitmap data.
  // A size of 300 (0x12C) would be written as 2C010000.
  for (int i = 0; i < 4; ++i) hex += IntToHex(static_cast<int>((size >> (8 * i)) & 0xFF), 2);
  for (Int64 i = 0; i < stream.Size(); ++i) hex += IntToHex(static_cast<const Byte*>(stream.Memory())[i], 2);
  AnsiString text = kEveryPublishedName;
  // Replaces each placeholder, seven characters long, with the glyph data. The loop ends because
  // hex digits cannot form a new placeholder.
  for (std::size_t at; (at = text.find("%GLYPH%")) != AnsiString::npos;) text.replace(at, 7, hex);
  TOwned<TGridTestForm> form(new TGridTestForm(nullptr));
  TFormReader reader(form.get());
  ASSERT_NO_THROW(reader.Read(text));
  // The references to other components are looked at only after this call, as a component may be
  // named before it has been read.
  reader.Finish();
  auto* g = static_cast<TExtStringGrid*>(form->FindComponent("G"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GridImages(), form->FindComponent("Bilder"));
  EXPECT_EQ(g->PictureContainer(), form->FindComponent("Bildbox"));
  EXPECT_EQ(g->CellChecker(), form->FindComponent("Pruefer"));
  // The glyph is 3 wide and 2 high; checking the width of one and the height of the other shows
  // that both properties loaded the picture.
  EXPECT_EQ(g->SortSettings()->IndexUpGlyph()->Width(), 3);
  EXPECT_EQ(g->SortSettings()->IndexDownGlyph()->Height(), 2);
  EXPECT_TRUE(g->AutoSize());
  // The columns were sized to their (empty) contents plus 10 when AutoSize was read.
  EXPECT_LT(g->ColWidths(3), g->DefaultColWidth());
  EXPECT_EQ(g->FixedColWidth(), g->ColWidths(0));
  // The grid must forget a component that is freed before it, or it would keep a dangling pointer.
  delete form->FindComponent("Bilder");
  EXPECT_EQ(g->GridImages(), nullptr);
}

TEST_F(ExtStringGridTest, CheckBoxesKeepTheirStateOrTheCellText) {
  grid_->SetCells(0, 2, "");
  // The third argument is the initial state. With false as the last one, the state is kept with
  // the box and the cell text is left alone.
  grid_->AddCheckBox(0, 2, true, false);
  EXPECT_EQ(grid_->Cells(0, 2), "");  // the text stays empty, the box attached
  bool state = false;
  EXPECT_TRUE(grid_->GetCheckBoxState(0, 2, state));
  EXPECT_TRUE(state);
  // Answers false and leaves the price in the cell, so a caller can tell that there was no box to
  // set.
  EXPECT_FALSE(grid_->SetCheckBoxState(1, 2, true));  // no graphic
  EXPECT_EQ(grid_->Cells(1, 2), "10,00");
  grid_->AddCheckBox(1, 3, false, true);  // a data check box: the text is the state
  grid_->SetCells(1, 3, "y");
  EXPECT_TRUE(grid_->GetCheckBoxState(1, 3, state));
  EXPECT_FALSE(state);  // exact comparison
  // Setting a data check box writes its text: CheckTrue, which the form stores as "Y". The toggle
  // below then turns it into "N".
  EXPECT_TRUE(grid_->SetCheckBoxState(1, 3, true));
  EXPECT_EQ(grid_->Cells(1, 3), "Y");
  EXPECT_TRUE(grid_->ToggleCheckBox(1, 3, false));
  EXPECT_EQ(grid_->Cells(1, 3), "N");
  // Only editable cells toggle when asked so; no event is raised.
  EXPECT_FALSE(grid_->ToggleCheckBox(0, 2, true));
  // The same call succeeds in column 3, whose cells can be edited. The form's click counter stays
  // 0 because toggling from code is not a click.
  EXPECT_TRUE(grid_->ToggleCheckBox(3, 1, true));
  EXPECT_TRUE(Ticked(1));
  EXPECT_EQ(form_->CheckClicks, 0);
  // The second call finds nothing left to remove and says so with false.
  EXPECT_TRUE(grid_->RemoveCellGraphic(3, 1));
  EXPECT_FALSE(grid_->RemoveCellGraphic(3, 1));
  EXPECT_FALSE(grid_->HasCheckBox(3, 1));
}

TEST_F(ExtStringGridTest, RadioGroupsWrapAndComments) {
  TStringList choices;
  choices.Add("rot");
  choices.Add("blau");
  grid_->AddRadio(0, 1, true, &choices);
  grid_->SetCells(0, 1, "blau");
  EXPECT_TRUE(grid_->SelectNextRadio(0, 1, false));
  EXPECT_EQ(grid_->Cells(0, 1), "rot");  // from the last choice to the first
  // A text that is none of the choices counts as a place before the first one, so the next choice
  // is "rot" again.
  grid_->SetCells(0, 1, "gelb");
  EXPECT_TRUE(grid_->SelectNextRadio(0, 1, false));
  EXPECT_EQ(grid_->Cells(0, 1), "rot");
  grid_->AddComment(1, 1, "Hinweis");
  AnsiString text;
  EXPECT_TRUE(grid_->GetComment(1, 1, text));
  EXPECT_EQ(text, "Hinweis");
}

TEST_F(ExtStringGridTest, TypedReadsAndWritesUseTheFormatAndReportBadCells) {
  // The separators are global settings used by the conversions below. With these, "1.234,56" reads
  // as 1234.56.
  ThousandSeparator = '.';
  DecimalSeparator = ',';
  grid_->SetCells(2, 1, "");
  // An empty cell reads as 0 without an error; only a text that is there and is not an integer
  // raises.
  EXPECT_EQ(grid_->Ints(2, 1), 0);
  grid_->SetCells(2, 1, "12a");
  try {
    grid_->Ints(2, 1);
    FAIL();
  } catch (const EExtGridError& e) {
    EXPECT_EQ(e.Message(), "Cell does not contain integer value");
  }
  grid_->SetCells(2, 1, "1.234,56");
  EXPECT_DOUBLE_EQ(static_cast<double>(grid_->Floats(2, 1)), 1234.56);
  // Parentheses mark a negative amount, so "(5,00)" reads as -5.
  grid_->SetCells(2, 1, "(5,00)");
  EXPECT_DOUBLE_EQ(static_cast<double>(grid_->Floats(2, 1)), -5);
  // Floats is more lenient than Ints: a text such as "abc" reads as 0, while "1-2-3" raises. Code
  // that reads a column can therefore not rely on an exception for every wrong text.
  grid_->SetCells(2, 1, "abc");
  EXPECT_EQ(grid_->Floats(2, 1), 0);
  grid_->SetCells(2, 1, "1-2-3");
  try {
    grid_->Floats(2, 1);
    FAIL();
  } catch (const EExtGridError& e) {
    EXPECT_EQ(e.Message(), "Cell does not contain a float value");
  }
  // Written with the form's FloatFormat "%.2f": two decimals, a decimal comma and no thousand
  // separator. The text reads back as the same number.
  grid_->SetFloats(2, 1, 1234.5);
  EXPECT_EQ(grid_->Cells(2, 1), "1234,50");
  EXPECT_DOUBLE_EQ(static_cast<double>(grid_->Floats(2, 1)), 1234.5);
  grid_->SetDates(2, 1, 0);
  EXPECT_EQ(grid_->Cells(2, 1), DateToStr(0));
}

TEST_F(ExtStringGridTest, SelectionFlagsAndHeadersCheckTheirIndexes) {
  struct Case {
    int index;
    bool row;
    const char* error;
  } cases[] = {{-1, true, "Invalid row accessed"}, {5, true, "Invalid row accessed"},
               {-1, false, "Invalid column accessed"}, {4, false, "Invalid column accessed"}};
  // The grid has rows 0 to 4 and columns 0 to 3, so -1 and the count itself are the nearest
  // indexes outside. ADD_FAILURE, unlike FAIL, lets the remaining cases run.
  for (const Case& c : cases) {
    try {
      if (c.row) grid_->RowSelect(c.index);
      else grid_->ColSelect(c.index);
      ADD_FAILURE() << c.index;
    } catch (const EExtGridError& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
  }
  grid_->SetRowSelect(2, true);
  EXPECT_TRUE(grid_->RowSelect(2));
  grid_->ClearRowSelect();
  EXPECT_FALSE(grid_->RowSelect(2));
  TStringList headers;
  // The header holds a backslash and an n as two characters; the grid turns them into a carriage
  // return.
  headers.Add("a\\nb");
  grid_->SetColumnHeaders(&headers);
  EXPECT_EQ(grid_->Cells(0, 0), "a\rb");
  // The list has one entry, so the headers beyond it are emptied rather than kept.
  EXPECT_EQ(grid_->Cells(1, 0), "");
}

TEST_F(ExtStringGridTest, HiddenRowsComeBackWithTextsObjectsAndHeights) {
  grid_->SetRowCount(10);
  for (int r = 5; r < 10; ++r) grid_->SetCells(0, r, "R" + IntToStr(r));
  grid_->SetRowHeights(4, 30);
  // Hides rows 3, 4 and 5, which leaves 10 - 3 = 7. Display row 3 then shows real row 6, and the
  // two index functions translate between these numberings.
  grid_->HideRows(3, 5);
  EXPECT_EQ(grid_->RowCount(), 7);
  EXPECT_EQ(grid_->RealRowIndex(3), 6);
  EXPECT_EQ(grid_->DisplayRowIndex(6), 3);
  EXPECT_TRUE(grid_->IsHiddenRow(4));
  EXPECT_EQ(grid_->Cells(0, 3), "R6");
  // The hidden rows return to their old places with everything they had: the text in row 3, the
  // height of 30 and the check box in row 4.
  grid_->UnHideRows(3, 5);
  EXPECT_EQ(grid_->RowCount(), 10);
  EXPECT_EQ(grid_->Cells(0, 3), "Fugenmasse");
  EXPECT_EQ(grid_->Cells(0, 5), "R5");
  EXPECT_EQ(grid_->RowHeights(4), 30);
  EXPECT_TRUE(grid_->HasCheckBox(3, 4));
  // No column is hidden, so real and display index are the same.
  EXPECT_EQ(grid_->RealColIndex(2), 2);
  EXPECT_EQ(grid_->DisplColIndex(2), 2);
}

TEST_F(ExtStringGridTest, TheFilterHidesFailingRowsAndAFilterThatHidesAllLeavesOneRow) {
  auto* f = grid_->Filter()->Add();
  f->Column = 0;
  // Case is ignored, so "Fliesen" and "Silikon" match, and with the header three rows remain.
  f->Condition = "*i*";
  f->CaseSensitive = false;
  std::vector<int> progress;
  grid_->OnFilterProgress = [&](TObject*, std::int16_t p) { progress.push_back(p); };
  grid_->SetFilterActive(true);
  EXPECT_EQ(grid_->RowCount(), 3);  // Fliesen, Silikon
  EXPECT_EQ(grid_->Cells(0, 2), "Silikon");
  // Each of the four data rows adds 25 percent, and one more 100 reports the end.
  EXPECT_EQ(progress, (std::vector<int>{25, 50, 75, 100, 100}));
  grid_->SetFilterActive(false);
  EXPECT_EQ(grid_->RowCount(), 5);
  EXPECT_EQ(grid_->Cells(0, 3), "Fugenmasse");
  // No text matches. One blank row is kept below the header, so that the fixed row can stay fixed;
  // it is not a data row, and it is gone once the filter ends.
  f->Condition = "zz";
  grid_->SetFilterActive(true);
  EXPECT_EQ(grid_->RowCount(), 2);
  EXPECT_EQ(grid_->FixedRows(), 1);
  EXPECT_EQ(grid_->Cells(0, 1), "");
  grid_->SetFilterActive(false);
  EXPECT_EQ(grid_->RowCount(), 5);
  EXPECT_EQ(grid_->Cells(0, 4), "Anfahrt");
  // A failing foNONE condition decides, whatever follows.
  f->Condition = "x*";
  auto* g = grid_->Filter()->Add();
  g->Condition = "*";
  g->Operation = foOR;
  // Row 1 is "Fliesen" and fails "x*". The second condition accepts any text and is joined with
  // foOR, yet it cannot rescue the row.
  EXPECT_FALSE(grid_->RowMatchesFilter(1));
}

TEST_F(ExtStringGridTest, FilterProgressWithoutDataRowsReportsDone) {
  grid_->SetRowCount(2);
  // Header and footer take up both rows, so there are zero rows to divide by when working out a
  // percentage.
  grid_->SetFixedFooters(1);
  std::vector<int> progress;
  grid_->OnFilterProgress = [&](TObject*, std::int16_t p) { progress.push_back(p); };
  grid_->ApplyFilter();
  EXPECT_EQ(progress, (std::vector<int>{100}));
}

TEST_F(ExtStringGridTest, TheFooterRowSumsCountsAndRefusesText) {
  // Rows 1 to 4 keep the data and the new row 5 serves as the footer, so the functions are set on
  // the cells of row 5.
  grid_->SetRowCount(6);
  grid_->CellProperties(1, 5)->FooterFunction = 1;
  grid_->CellProperties(0, 5)->FooterFunction = 3;
  grid_->CalcFooter(-1);
  EXPECT_EQ(grid_->Cells(1, 5), "");  // no footer shown: nothing computed
  grid_->FloatingFooter()->SetVisible(true);
  EXPECT_TRUE(grid_->FooterRowFlag());
  // -1 calculates all columns, and a column number just that one. Function 1 adds up 100 + 10 + 20
  // + 50 = 180 and function 3 counts 4 rows; the count goes through the float format as well.
  grid_->CalcFooter(-1);
  EXPECT_EQ(grid_->Cells(1, 5), "180,00");
  EXPECT_EQ(grid_->Cells(0, 5), "4,00");
  // The text cannot be read as a number, and the error reaches the caller instead of the row being
  // left out of the sum.
  grid_->SetCells(1, 2, "1-2-3");
  EXPECT_THROW(grid_->CalcFooter(1), EExtGridError);
}

TEST_F(ExtStringGridTest, ColumnAggregatesOverARowRange) {
  // Prices 100, 10, 20, 50 in rows 1 to 4.
  struct Case {
    int from, to;
    Extended sum, avg, min, max;
  };
  // Both ends of the range count: rows 2 to 3 hold 10 and 20, giving the sum 30 and the average
  // 15.
  for (const Case& c : {Case{1, 4, 180, 45, 10, 100}, Case{2, 3, 30, 15, 10, 20}, Case{3, 3, 20, 20, 20, 20}}) {
    EXPECT_EQ(grid_->ColumnSum(1, c.from, c.to), c.sum) << c.from;
    EXPECT_EQ(grid_->ColumnAvg(1, c.from, c.to), c.avg) << c.from;
    EXPECT_EQ(grid_->ColumnMin(1, c.from, c.to), c.min) << c.from;
    EXPECT_EQ(grid_->ColumnMax(1, c.from, c.to), c.max) << c.from;
  }
  EXPECT_EQ(grid_->ColumnSum(1, 4, 1), 0);
  // A range that ends before it begins holds no rows; the average is then 0 and nothing is
  // divided.
  EXPECT_EQ(grid_->ColumnAvg(1, 4, 1), 0);
  EXPECT_EQ(grid_->ColumnSum(2, 1, 4), 0);  // empty cells read as 0
  grid_->SetCells(2, 3, "1-2-3");
  EXPECT_THROW(grid_->ColumnMax(2, 1, 4), EExtGridError);
}

TEST_F(ExtStringGridTest, RowsAndRangesMoveAndClearTheirCells) {
  // Two empty rows go in at row 2, so Silikon moves from row 2 to row 4 and takes its check box
  // along. Removing the same two rows brings it back.
  grid_->InsertRows(2, 2);
  EXPECT_EQ(grid_->RowCount(), 7);
  EXPECT_EQ(grid_->Cells(0, 4), "Silikon");
  EXPECT_TRUE(grid_->HasCheckBox(3, 4));
  EXPECT_FALSE(grid_->HasCheckBox(3, 2));
  grid_->RemoveRows(2, 2);
  EXPECT_EQ(grid_->RowCount(), 5);
  EXPECT_EQ(grid_->Cells(0, 2), "Silikon");
  grid_->RemoveRows(9, 1);  // beyond the grid: nothing
  grid_->RemoveRows(1, -3);
  EXPECT_EQ(grid_->RowCount(), 5);
  // The arguments are left, top, right, bottom, with both ends included: columns 0 to 3 of rows 1
  // and 2. Clearing empties cells but removes no rows, so Fugenmasse stays in row 3.
  grid_->ClearRect(0, 1, 3, 2);
  EXPECT_EQ(grid_->Cells(0, 1), "");
  EXPECT_FALSE(grid_->HasCheckBox(3, 2));
  EXPECT_EQ(grid_->Cells(0, 3), "Fugenmasse");
  // A refused count must leave the grid as it was.
  EXPECT_THROW(grid_->SetRowCount(-1), EExtGridError);
  EXPECT_EQ(grid_->RowCount(), 5);
}

// Each clear empties the texts and frees the cell properties (ticks included) of its range in a grid sized
// far beyond its written cells, keeps every other cell, and reports the range it was given once.
TEST_F(ExtStringGridTest, ClearingEmptiesItsRangeAndReportsItOnce) {
  struct TCase {
    const char* what;
    std::function<void(TExtStringGrid&)> clear;
    TRect reported;
    std::vector<TPoint> cleared, kept;
  } cases[] = {
      {"rows", [](TExtStringGrid& g) { g.ClearRows(2, 2); }, TRect{0, 2, 299, 3},
       {{0, 2}, {3, 2}, {1, 3}, {3, 3}}, {{0, 1}, {3, 1}, {0, 4}, {3, 4}, {299, 19999}}},
      {"columns", [](TExtStringGrid& g) { g.ClearCols(3, 297); }, TRect{3, 0, 299, 19999},
       {{3, 1}, {3, 4}, {299, 19999}}, {{0, 1}, {1, 4}, {2, 19999}}},
      {"a range past the grid", [](TExtStringGrid& g) { g.ClearRect(1, 3, 500, 30000); }, TRect{1, 3, 500, 30000},
       {{1, 3}, {3, 4}, {2, 19999}, {299, 19999}}, {{0, 3}, {3, 2}, {0, 19999}}},
      {"all", [](TExtStringGrid& g) { g.ClearAll(); }, TRect{0, 0, 299, 19999},
       {{0, 0}, {0, 1}, {3, 4}, {299, 19999}}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Builds a new form and grid, because each clear would otherwise meet what the previous case
    // left.
    SetUp();
    grid_->SetColCount(300);
    grid_->SetRowCount(20000);
    // Marks cells in the last row, in the first, a middle and the last column, so that a clear
    // which stops short or goes too far is noticed at the far edges.
    for (int col : {0, 2, 299}) {
      grid_->SetCells(col, 19999, "unten");
      grid_->CellProperties(col, 19999)->SetBrushColor(clRed);
    }
    std::vector<TRect> reported;
    grid_->OnCellsChanged = [&](TObject*, const TRect& r) { reported.push_back(r); };
    c.clear(*grid_);
    // Exactly one report may come, with both ends inclusive: two rows from row 2 on are reported
    // as 2 to 3. The range that reaches past the grid is reported as it was given, not cut to the
    // grid.
    EXPECT_EQ(reported, std::vector<TRect>{c.reported});
    for (const TPoint& p : c.cleared) {
      EXPECT_EQ(grid_->Cells(p.x, p.y), "") << p.x << "," << p.y;
      EXPECT_FALSE(grid_->HasCellProperties(p.x, p.y)) << p.x << "," << p.y;
    }
    for (const TPoint& p : c.kept) {
      // Column 3 has its check boxes in rows 1 to 4. A kept cell there is recognised by its box,
      // as its text may be empty; the other kept cells must still have text.
      const bool tick = p.x == 3 && p.y > 0 && p.y < 5;
      EXPECT_EQ(tick, grid_->HasCheckBox(p.x, p.y)) << p.x << "," << p.y;
      if (!tick) {
        EXPECT_NE(grid_->Cells(p.x, p.y), "") << p.x << "," << p.y;
      }
    }
  }
}

TEST_F(ExtStringGridTest, StretchingAndSortRowCheckTheirArguments) {
  try {
    // The columns are 0 to 3, so 5 names none.
    grid_->StretchColumn(5);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Stretch column index out of range");
  }
  // With one fixed row, row 0 is the only valid sort row. The refused 1 leaves the 0 in place.
  grid_->SortSettings()->SetRow(0);
  try {
    grid_->SortSettings()->SetRow(1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Sort row should be smaller than number of fixed rows");
  }
  EXPECT_EQ(grid_->SortSettings()->Row(), 0);
  grid_->ColumnSize()->SetStretch(true);  // StretchColumn -1: the last column fills the rest
  int sum = 0;
  for (int c = 0; c < 4; ++c) sum += grid_->ColWidths(c);
  // The widths add up to the client width less one pixel.
  EXPECT_EQ(sum, grid_->ClientWidth() - 1);
}

TEST_F(ExtStringGridTest, FixedAlwaysSettingsReadOneFixedRowAndColumn) {
  grid_->SetFixedRows(0);
  EXPECT_EQ(grid_->FixedRows(), 0);
  // The setting acts on reading: the fixed row count was just set to 0 and reads as 1 from now on.
  // FixedColAlways does the same for the columns, which the form left at 0.
  grid_->FixedRowAlways = true;
  EXPECT_EQ(grid_->FixedRows(), 1);
  grid_->FixedColAlways = true;
  grid_->SetColCount(2);
  EXPECT_EQ(grid_->FixedCols(), 1);
}

// A FixedRowAlways grid made in code keeps the fixed rows its code set: after an insert, a RowCount write,
// and rows added to a grid emptied down to its header.
TEST_F(ExtStringGridTest, AFixedRowAlwaysGridMadeInCodeKeepsItsFixedRows) {
  for (int fixed : {1, 2}) {
    SCOPED_TRACE(fixed);
    auto* grid = new TExtStringGrid(form_.get());
    grid->SetParent(form_.get());
    // For 1 the setter is not called, so that case also covers the count a new grid starts with.
    if (fixed != 1) grid->SetFixedRows(fixed);
    grid->FixedRowAlways = true;
    grid->InsertRows(fixed, 1);
    // Asks the base class for the stored count. The grid's own FixedRows reads 1 as soon as
    // FixedRowAlways is set and would hide a lost second fixed row.
    EXPECT_EQ(grid->TBaseGrid::FixedRows(), fixed);
    grid->SetRowCount(10);
    EXPECT_EQ(grid->TBaseGrid::FixedRows(), fixed);
    // Cuts the grid down to its fixed rows before it grows again; a fixed count that had been
    // reduced here would not come back with the new rows.
    grid->SetRowCount(fixed);
    grid->SetRowCount(4);
    EXPECT_EQ(grid->TBaseGrid::FixedRows(), fixed);
  }
}

// ---- the commit --------------------------------------------------------------------------------------

class CommitTest : public GridTest {
 protected:
  // An edit of (2, 1) from its current text, as the editor starts one.
  void StartEdit() {
    grid_->SetCol(2);
    grid_->SetRow(1);
    // Must come before the editor opens: it records the text that the commit later compares with,
    // and so decides whether anything changed.
    grid_->RememberEditCell(2, 1);
    ShowFocused();
    grid_->ShowEditor();
    ASSERT_TRUE(grid_->TextEditing());
  }
};

TEST_F(CommitTest, TheCommitRunsItsStepsInOrderAndSkipsAnUnchangedText) {
  std::vector<AnsiString> steps;
  grid_->OnCellValidate = [&](TObject*, int c, int r, AnsiString& v, bool&) { steps.push_back("validate " + v + " " + IntToStr(c) + IntToStr(r)); };
  // Reads the cell at the moment of the event. The recorded text is still empty, which shows that
  // the event comes before the new value is written.
  grid_->OnCellsChanged = [&](TObject*, TRect) { steps.push_back("changed " + grid_->Cells(2, 1)); };
  StartEdit();
  // The cell is empty, so committing an empty text changes nothing. It succeeds and uses up the
  // edit, which is why a new one is started below.
  EXPECT_TRUE(grid_->CommitEditText(""));
  EXPECT_TRUE(steps.empty());  // the same text: nothing validated
  StartEdit();
  EXPECT_TRUE(grid_->CommitEditText("30"));
  EXPECT_EQ(steps, (std::vector<AnsiString>{"validate 30 21", "changed "}));  // the cell is written last
  EXPECT_EQ(grid_->Cells(2, 1), "30");
  EXPECT_TRUE(grid_->CommitEditText("40"));  // nothing pending
  EXPECT_EQ(grid_->Cells(2, 1), "30");
}

TEST_F(CommitTest, ARefusedValueRestoresOrTakesTheReplacementAndStaysPending) {
  grid_->SetCells(2, 1, "10");
  grid_->OnCellValidate = [](TObject*, int, int, AnsiString& v, bool& valid) {
    // Every value is refused, but for "99" the handler also changes the text, which separates
    // plain refusal from refusal with a replacement.
    valid = false;
    if (v == "99") v = "50";
  };
  StartEdit();
  // The handler left the text alone, so the cell keeps its old "10" and the editor stays open on
  // the same cell.
  EXPECT_FALSE(grid_->CommitEditText("abc"));
  EXPECT_EQ(grid_->Cells(2, 1), "10");
  EXPECT_TRUE(grid_->TextEditing());
  EXPECT_EQ(grid_->Col(), 2);
  // No new edit is started: the refused one is still pending. The replacement "50" is written
  // although the commit reports false.
  EXPECT_FALSE(grid_->CommitEditText("99"));
  EXPECT_EQ(grid_->Cells(2, 1), "50");
  EXPECT_FALSE(grid_->CommitBusy());
}

TEST_F(CommitTest, ACheckerCorrectsBeforeValidationAndAnUndoRecorderRecords) {
  struct TUpper : TExtStringGridCheck {
    using TExtStringGridCheck::TExtStringGridCheck;
    // Adds a visible mark to the value, so the checks below can tell whether a later step got the
    // corrected text or the typed one.
    AnsiString CorrectCell(int, int, const AnsiString& v) override { return v + "%"; }
  } checker(nullptr);
  checker.AutoCorrect = true;
  grid_->SetCellChecker(&checker);
  TExtGridUndoRedo undo(nullptr);
  grid_->SetUndoRedo(&undo);
  AnsiString seen;
  grid_->OnCellValidate = [&](TObject*, int, int, AnsiString& v, bool&) { seen = v; };
  StartEdit();
  EXPECT_TRUE(grid_->CommitEditText("5"));
  // Validation sees "5%", not "5", and the undo item holds the corrected value too, which is what
  // was written to the cell.
  EXPECT_EQ(seen, "5%");
  EXPECT_EQ(grid_->Cells(2, 1), "5%");
  ASSERT_EQ(undo.Items()->Count(), 1);
  EXPECT_EQ(static_cast<TUndoRedoItem*>(undo.Items()->Items(0))->Value, "5%");
  // Both objects are locals of this test, while the grid lives on until the fixture is torn down.
  // They have to be detached before they go out of scope.
  grid_->SetCellChecker(nullptr);
  grid_->SetUndoRedo(nullptr);
}

TEST_F(CommitTest, AHandlerThatRaisesLeavesLaterCommitsWorking) {
  bool raise = true;
  grid_->OnCellValidate = [&](TObject*, int, int, AnsiString&, bool&) {
    if (raise) throw Exception("kaputt");
  };
  StartEdit();
  EXPECT_THROW(grid_->CommitEditText("7"), Exception);
  // The busy flag must be cleared on the way out of an exception as well, or it would still be set
  // when the next commit starts.
  EXPECT_FALSE(grid_->CommitBusy());
  raise = false;
  // The edit is started anew, and with the handler now silent the value goes through to the cell.
  StartEdit();
  EXPECT_TRUE(grid_->CommitEditText("8"));
  EXPECT_EQ(grid_->Cells(2, 1), "8");
}

// ---- the owner form's resize chain -------------------------------------------------------------------

TEST_F(ExtStringGridTest, GridsLeaveTheFormsResizeChainWhereverTheySitInIt) {
  int formCalls = 0;
  // Set before the grids are created, so that they put themselves in front of it and have to pass
  // the call on. Each resize must then reach it exactly once.
  form_->OnResize = [&](TObject*) { ++formCalls; };
  auto* first = new TExtStringGrid(form_.get());
  auto* second = new TExtStringGrid(form_.get());
  form_->OnResize(form_.get());
  EXPECT_EQ(formCalls, 1);
  delete first;  // in the middle of the chain: the second grid now calls the form's handler directly
  form_->OnResize(form_.get());
  EXPECT_EQ(formCalls, 2);
  // With the last grid gone, the form has its own handler back, and the call no longer passes
  // through a grid.
  delete second;
  form_->OnResize(form_.get());
  EXPECT_EQ(formCalls, 3);
  TExtStringGrid orphan(nullptr);  // no form: nothing installed, nothing restored
}

}  // namespace
}  // namespace qz::gridtest

namespace qz::gridtest {
namespace {

TEST_F(ExtStringGridTest, ProportionalThumbsFollowTheColumnWidths) {
  form_->Show();
  auto* grid = new TExtStringGrid(form_.get());
  grid->SetParent(form_.get());
  // Without a border the client area is as wide as the bounds, and without fixed cells the whole
  // of it scrolls. The exact thumb values below depend on both.
  grid->SetBorderStyle(bsNone);
  grid->SetFixedCols(0);
  grid->SetFixedRows(0);
  grid->SetDefaultColWidth(100);
  grid->SetBounds(0, 0, 151, 100);
  // The scroll values are read from the window, so its handle has to exist first.
  grid->HandleNeeded();
  grid->SetScrollProportional(true);
  grid->SetColCount(3);  // F = 1, T = 304, f = 150 / 304
  SCROLLINFO info{};
  info.fMask = SIF_ALL;
  GetScrollInfo(grid->Handle(), SB_HORZ, &info);
  EXPECT_EQ(info.nMax, 252);
  EXPECT_EQ(info.nPage, 126u);
  EXPECT_EQ(info.nPos, 1);
  grid->SetRowCount(2);  // every row fits: no proportional thumb, the platform's bar stays
  SCROLLINFO vert{};
  vert.fMask = SIF_ALL;
  GetScrollInfo(grid->Handle(), SB_VERT, &vert);
  EXPECT_LT(vert.nMax, 128);
  grid->SetBounds(0, 0, 0, 0);  // no room at all: left alone, no division by zero
  // The column count changes while the grid has no size, so the thumb is worked out again under
  // that condition; the last call does so without any columns.
  grid->SetColCount(4);
  grid->SetColCount(0);
}

}  // namespace
}  // namespace qz::gridtest

namespace qz::gridtest {
namespace {

// Rows shown again by the filter's end or by ExpandAll bring the proportional thumb back to what the row
// count gives.
TEST_F(ExtStringGridTest, ProportionalThumbsFollowRowsShownAgain) {
  // Gives the range and the page size and leaves out the position, which is not part of the
  // comparison.
  const auto thumb = [this] {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(grid_->Handle(), SB_VERT, &info);
    return std::pair{info.nMax, info.nPage};
  };
  enum class Hiding { Filter, Nodes };
  for (Hiding hiding : {Hiding::Filter, Hiding::Nodes}) {
    SCOPED_TRACE(static_cast<int>(hiding));
    // Starts from a new grid, so that the nodes are not added to rows the filter has already
    // handled.
    SetUp();
    grid_->SetScrollBars(ssVertical);
    ShowFocused();
    grid_->SetRowCount(61);
    // Odd rows get "a" and even rows "b", 30 of each. The filter then hides the 30 even rows, and
    // so do the nodes, so both ways leave 31 rows and share the checks below.
    for (int row = 1; row < 61; ++row) grid_->SetCells(0, row, row % 2 ? "a" : "b");
    const auto all = thumb();
    ASSERT_GT(all.first, 127);
    if (hiding == Hiding::Filter) {
      TFilterData* f = grid_->Filter()->Add();
      f->Column = 0;
      f->Condition = "a";
      grid_->SetFilterActive(true);
    } else {
      // Each node takes an odd row and the even row after it; contracting them hides the even
      // ones.
      for (int row = 1; row < 61; row += 2) grid_->AddNode(row, 2);
      grid_->ContractAll();
    }
    ASSERT_EQ(grid_->RowCount(), 31);
    // The thumb must have changed while rows were hidden, or the equality at the end would hold
    // even if nothing were updated.
    EXPECT_NE(thumb(), all);
    if (hiding == Hiding::Filter) grid_->SetFilterActive(false);
    else grid_->ExpandAll();
    ASSERT_EQ(grid_->RowCount(), 61);
    EXPECT_EQ(thumb(), all);
  }
}

TEST_F(ExtStringGridTest, DraggingTheThumbHintsTheColumnOrRowItReached) {
  grid_->SetParent(form_.get());
  grid_->SetColCount(10);
  grid_->SetRowCount(50);
  std::vector<int> reached;
  grid_->OnScrollHint = [&](TObject*, int n, AnsiString& hint) {
    reached.push_back(n);
    hint += "!";
  };
  // Sent before ScrollHints is set, so the handler must not be called. The vertical message after
  // the setting is ignored too, since only the horizontal bar was chosen.
  grid_->Perform(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 127), 0);  // no scroll hints
  grid_->ScrollHints = shHorizontal;
  grid_->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 127), 0);  // not for this bar
  EXPECT_TRUE(reached.empty());
  grid_->Perform(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 127), 0);
  // At the end of the bar, the column reached is the leftmost one that still lets the last column
  // show: ten columns less those visible.
  const int last = 10 - grid_->VisibleColCount();
  EXPECT_EQ(reached, (std::vector<int>{last}));
  EXPECT_TRUE(grid_->HintWindow()->Active());
  // The handler gets the finished text and may change it; its "!" therefore stands at the end of
  // the caption.
  EXPECT_EQ(grid_->HintWindow()->Caption(), "Col : " + IntToStr(last) + "!");
  // Letting go of the bar takes the hint away.
  grid_->Perform(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
  EXPECT_FALSE(grid_->HintWindow()->Active());
  grid_->ScrollHints = shBoth;
  grid_->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), 0);
  EXPECT_EQ(reached.back(), 1);  // the first row below the fixed one
  EXPECT_EQ(grid_->HintWindow()->Caption(), "Row : 1!");
}

TEST_F(ExtStringGridTest, TheHTMLHintWindowSizesItsMarkupAndStaysOnTheScreen) {
  auto* hint = dynamic_cast<THTMLHintWindow*>(grid_->HintWindow());
  ASSERT_NE(hint, nullptr);
  // The first argument limits the width. At 1000 the text stays on one line, while the limit of 40
  // further down forces a second one.
  const TRect plain = hint->CalcHintRect(1000, "Summe netto", nullptr);
  const TRect bold = hint->CalcHintRect(1000, "<B>Summe</B> netto", nullptr);
  EXPECT_EQ(plain.left, 0);
  EXPECT_GT(RectWidth(bold), RectWidth(plain));  // the tags take no room, bold text more
  EXPECT_EQ(RectHeight(bold), RectHeight(plain));
  EXPECT_GT(RectHeight(hint->CalcHintRect(40, "Summe netto", nullptr)), RectHeight(plain));  // wrapped
  // The window is 16 pixels wider and 4 higher than the rectangle calculated for the text.
  const int w = RectWidth(plain) + 16, h = RectHeight(plain) + 4;
  const int sw = Screen->Width(), sh = Screen->Height();
  struct Case {
    int left, top, wantLeft, wantTop;
  };
  // A hint that would pass the right or bottom edge is pushed back until it ends 2 pixels inside.
  // The last case ends exactly on both edges and is not moved.
  for (const Case& c : {Case{10, 20, 10, 20}, Case{sw - 5, 20, sw - 2 - w, 20}, Case{10, sh - 3, 10, sh - 2 - h},
                        Case{sw - w, sh - h, sw - w, sh - h}}) {
    // Only the corner of this rectangle counts. Its size of 5 by 5 is ignored, since the window
    // takes its size from the text.
    hint->ActivateHint(TRect{c.left, c.top, c.left + 5, c.top + 5}, "Summe netto");
    EXPECT_TRUE(hint->Active());
    EXPECT_EQ(hint->BoundsRect(), (TRect{c.wantLeft, c.wantTop, c.wantLeft + w, c.wantTop + h})) << c.left << "," << c.top;
  }
  // A flat frame, light at the top and left, dark at the bottom and right, the text inside.
  PixelBuffer img = RenderControl(hint);
  auto rgb = [&](int x, int y) { return img.at(x, y) & 0xFFFFFF; };
  auto colour = [](TColor c) {
    // A COLORREF has red in the lowest byte, whereas the pixels have it above green and blue, so
    // the bytes are put in the pixels' order before comparing.
    const COLORREF v = ColorToRGB(c);
    return static_cast<std::uint32_t>(GetRValue(v) << 16 | GetGValue(v) << 8 | GetBValue(v));
  };
  EXPECT_EQ(rgb(w / 2, 0), colour(cl3DLight));
  EXPECT_EQ(rgb(0, h / 2), colour(cl3DLight));
  EXPECT_EQ(rgb(w / 2, h - 1), colour(cl3DDkShadow));
  EXPECT_EQ(rgb(w - 1, h / 2), colour(cl3DDkShadow));
  // Counts dark pixels inside the frame, leaving out the frame itself, to show that the text was
  // really drawn.
  int ink = 0;
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) ink += (rgb(x, y) & 0xFF) < 0x80;
  EXPECT_GT(ink, 20);
  hint->ReleaseHandle();
}

TEST_F(ExtStringGridTest, CellHintsComeFromCommentsAnchorsAndTexts) {
  grid_->SetParent(form_.get());
  grid_->HintColor = clYellow;
  grid_->AddComment(1, 2, "Preis laut Liste");
  grid_->SetCells(0, 3, "<B>Fugen</B>masse");
  grid_->SetCells(0, 4, "<A HREF=\"cell://r1c1\">Anfahrt</A>");
  grid_->SetCells(1, 1, "100,00 EUR netto ohne Abzug");
  // The hint the grid gives for a point in a cell (dx pixels in from its left, mid-height), and where.
  auto hint = [&](int col, int row, int dx = 12) {
    const TRect r = grid_->CellRect(col, row);
    THintInfo info;
    // This text stands for the grid's own hint. Where a cell offers nothing of its own it comes
    // back unchanged, which is how the checks below recognise that case.
    info.HintStr = "Grid";
    info.CursorPos = Point(r.left + dx, (r.top + r.bottom) / 2);
    EXPECT_EQ(grid_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(info.HintColor, clYellow);
    EXPECT_EQ(info.HintWindowClass, THTMLHintWindow::StaticClass());
    // The cursor rectangle is the cell itself.
    EXPECT_EQ(info.CursorRect, r);
    const TPoint at = grid_->ScreenToClient(info.HintPos);
    return std::tuple<AnsiString, int, int>{info.HintStr, at.x - r.left, at.y - r.top};
  };
  const int h = 22;
  // The height is 22, so this hint begins 28 pixels below the top of the cell, leaving a gap of 6.
  EXPECT_EQ(hint(2, 1), std::make_tuple(AnsiString("Grid"), 0, h + 6));  // the grid's own hint, below the cell
  // A comment is shown beside its cell, level with the top and starting at the right edge.
  EXPECT_EQ(hint(1, 2), std::make_tuple(AnsiString("Preis laut Liste"), grid_->ColWidths(1), 0));
  EXPECT_EQ(std::get<0>(hint(0, 4)), "Grid");  // anchors give hints only with AnchorHint
  // The settings from here on are not taken back, so each check runs with all the earlier ones
  // still on and their order matters.
  grid_->AnchorHint = true;
  EXPECT_EQ(std::get<0>(hint(0, 4)), "cell://r1c1");
  EXPECT_EQ(std::get<0>(hint(0, 4, 200)), "Grid");  // beside the anchor
  grid_->OnAnchorHint = [](TObject*, int, int, AnsiString& anchor) { anchor = "Zeile 1"; };
  EXPECT_EQ(std::get<0>(hint(0, 4)), "Zeile 1");
  grid_->HintShowLargeText = true;
  EXPECT_EQ(std::get<0>(hint(0, 3)), "Grid");  // fits its column
  // The text is wider than its column, so the hint lies exactly over the cell and shows it in
  // full.
  EXPECT_EQ(hint(1, 1), std::make_tuple(AnsiString("100,00 EUR netto ohne Abzug"), 0, 0));
  grid_->HintShowCells = true;
  // The tags are removed as long as HTMLHint is off; with it on, the markup is passed through to
  // the hint.
  EXPECT_EQ(std::get<0>(hint(0, 3)), "Fugenmasse");
  EXPECT_EQ(std::get<0>(hint(0, 0)), "Grid");  // not for the header
  grid_->HTMLHint = true;
  EXPECT_EQ(std::get<0>(hint(0, 3)), "<B>Fugen</B>masse");
  // The event passes the row before the column. It runs last, on the text already chosen, and can
  // add to it.
  grid_->OnGridHint = [](TObject*, int row, int col, AnsiString& s) { s += Format(" (%d,%d)", {col, row}); };
  EXPECT_EQ(std::get<0>(hint(0, 3)), "<B>Fugen</B>masse (0,3)");
}

TEST_F(ExtStringGridTest, ColumnWidthsAreKeptInTheIniFileUnderTheirSection) {
  const AnsiString file = AnsiString(std::filesystem::temp_directory_path().string()) + "/qz-grid-widths.ini";
  // A file left by an interrupted run would give the first grid stored widths.
  std::filesystem::remove(file.c_str());
  auto make = [&] {
    auto* grid = new TExtStringGrid(form_.get());
    grid->SetColCount(3);
    grid->ColumnSize()->Location = clIniFile;
    grid->ColumnSize()->Key = file;
    grid->ColumnSize()->Section = "ADV";
    return grid;
  };
  TExtStringGrid* first = make();
  first->LoadColumnSizes();  // nothing stored: the default widths stay
  EXPECT_EQ(first->ColWidths(1), first->DefaultColWidth());
  first->SetColWidths(1, 111);
  // Turned on only after the width was changed; the destructor below then writes the widths.
  first->ColumnSize()->Save = true;
  delete first;  // saves
  TExtStringGrid* second = make();
  second->LoadColumnSizes();
  // The width of 111 can only have come from the file, as the second grid was made with default
  // widths. Column 0 was not changed and reads back as the default.
  EXPECT_EQ(second->ColWidths(1), 111);
  EXPECT_EQ(second->ColWidths(0), second->DefaultColWidth());
  second->ColumnSize()->Key = "";
  second->SetColWidths(1, 5);
  second->SaveColumnSizes();  // without a key nothing is written
  delete second;
  TMemIniFile check(file);
  // Reads the file without a grid, which fixes the section and the name "Col1" as the stored
  // format. The value is still 111, so the width 5 did not get there.
  EXPECT_EQ(check.ReadInteger("ADV", "Col1", 0), 111);
  std::filesystem::remove(file.c_str());
}

}  // namespace
}  // namespace qz::gridtest
