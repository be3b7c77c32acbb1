// Every public call of the grid (its own, the base grid's and the platform string grid's) that moves,
// removes, inserts or reloads rows or columns, made under an open edit: the typed text goes through the commit
// on its own line before anything moves (stored, or refused with one bell and the old value kept), and no
// editor stays open. A second test reads the grids' headers, so that a new such call without a row here fails.
#include "tests/grid/GridTestSupport.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/Cp1252.h"
#include "platform/controls/Clipbrd.h"
#include "platform/gui/Beep.h"
#include "tests/foundation/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace qz::gridtest {
namespace {

// One step of the walk. The test runs prepare with no edit open, then clicks into the percent cell
// of the edited row, types, and runs call while the editor is still up. Both take the grid as an
// argument because SetUp runs again between steps, after the list was built.
struct TCall {
  const char* method;  // the public member the call makes
  const char* how;
  std::function<void(TExtStringGrid*)> prepare, call;
  // Where prepare closes rows up, the number shrinks with them: with Silikon hidden, Anfahrt
  // stands in row 3, and under a contracted node over rows 1 to 3 it stands in row 2.
  int row = 4;                // the edited row after prepare
  bool rewrites = false;      // the call writes percentages itself
  bool refusalStops = false;  // a refused text keeps its edit open and the call does nothing
};

// Percentages 10, 20, 30, 40 on the lines Fliesen, Silikon, Fugenmasse, Anfahrt; "25" or "150" typed into a
// row's percent cell, then the call, then Enter. The check takes whole numbers up to 100.
class RowGuardTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    // Row 0 holds the headers, so the lines start at 1. Four different values make a percentage
    // that lands on the wrong line visible.
    for (int row = 1; row < 5; ++row) grid_->SetCells(2, row, AnsiString(std::to_string(row * 10)));
  }
  // The column whose header holds the word; -1 when none does.
  int HeaderCol(const char* word) {
    // Calls may move, insert or remove columns, so a column is found by its header and not by a
    // fixed index. After MoveColumn(2, 0) the percentages are found in column 0.
    for (int col = 0; col < grid_->ColCount(); ++col)
      if (grid_->Cells(col, 0).find(word) != AnsiString::npos) return col;
    return -1;
  }
  // The percentage of each line, by its article.
  std::map<AnsiString, AnsiString> Percents() {
    // Keyed by article and not by row, so the maps from before and after a call can be compared
    // although the lines have changed places. Rows without an article are skipped, and of two rows
    // with the same article the lower one counts.
    std::map<AnsiString, AnsiString> lines;
    const int article = HeaderCol("Artikel"), percent = HeaderCol("Prozent");
    // A call may take one of the two columns away, as RemoveCols(2, 1) does with the percentages.
    // The map is then empty and the final comparison has nothing to check; the commit itself has
    // been checked by then.
    if (article < 0 || percent < 0) return lines;
    for (int row = 1; row < grid_->RowCount(); ++row)
      if (!grid_->Cells(article, row).empty()) lines[grid_->Cells(article, row)] = grid_->Cells(percent, row);
    return lines;
  }
  // The first line's cell properties go before a call drops or overwrites its objects unreported.
  static void FreeFirstLine(TExtStringGrid* g) { g->FreeCellProperties(0, 1, g->ColCount() - 1, 1); }
  static void Contracted(TExtStringGrid* g) {
    // The node covers rows 1 to 3, itself included. Contracting it hides rows 2 and 3, which
    // brings the fourth line up to row 2.
    g->AddNode(1, 3);
    g->ContractNode(1);
  }
  static void NoSilikon(TExtStringGrid* g) {
    // Adds the condition without switching the filter on, so a step can still open its edit on the
    // unfiltered rows and let the call under test do the filtering.
    TFilterData* f = g->Filter()->Add();
    f->Column = 0;
    f->Condition = "!Silikon";
  }
  static TPoint CellCentre(TExtStringGrid* g, int col, int row) {
    const TRect r = g->CellRect(col, row);
    return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  static void LoadBlock(TExtStringGrid* g, const TGridRect& block, int col, int row) {
    // Copies a block of the grid onto another place in it through a stream. With block {2, 1, 2,
    // 2} and target column 2, row 3, the percentages of rows 1 and 2 land on rows 3 and 4, and so
    // on the edited cell.
    TMemoryStream stream;
    g->SaveCellsToStream(block, &stream);
    // Saving leaves the position behind the written data; without the rewind the load would start
    // at the end.
    stream.SetPosition(0);
    g->LoadCellsFromStream(col, row, &stream);
  }
  std::vector<TCall> Calls();

  ScratchFolder folder_;
  TStringList line_;  // a row or column list for SetRows and SetCols
};

// Builds the steps for both tests: the first runs them, the second reads just their method names.
// The lambdas run after this function has returned, so they capture the CSV path by value and
// reach the line list through the fixture.
std::vector<TCall> RowGuardTest::Calls() {
  auto none = [](TExtStringGrid*) {};
  const AnsiString csv = folder_ / "lines.csv";
  // The header keeps the words Artikel and Prozent, so HeaderCol still works after the load.
  // Semicolons separate the fields because the price has a decimal comma.
  ScratchFolder::Write(csv, "Artikel;Preis;Prozent\nFliese;12,50;5\n");
  // The list belongs to the fixture, so it is emptied first; a second use of this function would
  // otherwise append to it.
  line_.Clear();
  // Four values, one for each column when written as a row. SetRows(1, ...) thus renames the first
  // article to "Neu", which the expected map does not hold, so that line drops out of the final
  // comparison.
  for (const char* s : {"Neu", "1,00", "2", ""}) line_.Add(s);
  // The values after the two lambdas are the edited row, rewrites and refusalStops, in that order.
  // A cast to TCustomGrid makes the call through the platform grid's declaration, where a commit
  // placed just in a non-virtual member of a derived grid would not be reached.
  return {
      {"SetRowCount", "fewer, the edited row dropped", none, [](TExtStringGrid* g) { g->SetRowCount(4); }},
      {"SetRowCount", "more", none, [](TExtStringGrid* g) { g->SetRowCount(7); }},
      {"SetRowCount", "fewer, through the platform grid", none,
       [](TExtStringGrid* g) { static_cast<TCustomGrid*>(g)->SetRowCount(3); }},
      {"SetColCount", "fewer", none, [](TExtStringGrid* g) { g->SetColCount(2); }},
      {"SetColCount", "more", none, [](TExtStringGrid* g) { g->SetColCount(6); }},
      {"SetColCount", "fewer, through the platform grid", none,
       [](TExtStringGrid* g) { static_cast<TCustomGrid*>(g)->SetColCount(3); }},
      {"SetFixedRows", "up", none, [](TExtStringGrid* g) { g->SetFixedRows(2); }},
      {"SetFixedRows", "onto the edited row, through the platform grid", none,
       [](TExtStringGrid* g) { static_cast<TCustomGrid*>(g)->SetFixedRows(4); }},
      {"SetFixedCols", "up", none, [](TExtStringGrid* g) { g->SetFixedCols(1); }},
      {"SetFixedFooters", "onto the edited row", none, [](TExtStringGrid* g) { g->SetFixedFooters(1); }},
      {"SetFixedRightCols", "up", none, [](TExtStringGrid* g) { g->SetFixedRightCols(1); }},
      {"MoveRow", "the edited row up", none, [](TExtStringGrid* g) { g->MoveRow(4, 1); }},
      {"MoveRow", "a row past the edited one", none, [](TExtStringGrid* g) { g->MoveRow(2, 4); }},
      {"MoveColumn", "the edited column first", none, [](TExtStringGrid* g) { g->MoveColumn(2, 0); }},
      {"MoveColumn", "the articles last", none, [](TExtStringGrid* g) { g->MoveColumn(0, 3); }},
      {"DeleteColumn", "the prices", none, [](TExtStringGrid* g) { g->DeleteColumn(1); }},
      {"DeleteRow", "a row above", none, [](TExtStringGrid* g) { g->DeleteRow(2); }},
      {"DeleteRow", "the edited row", none, [](TExtStringGrid* g) { g->DeleteRow(4); }},
      {"SetRows", "the first line", FreeFirstLine, [this](TExtStringGrid* g) { g->SetRows(1, &line_); }},
      {"SetCols", "the prices", none, [this](TExtStringGrid* g) { g->SetCols(1, &line_); }},
      {"MoveRowCells", "the edited row onto the first", FreeFirstLine,
       [](TExtStringGrid* g) { g->MoveRowCells(4, 1); }},
      {"TakeRowCells", "the edited row put onto the first", FreeFirstLine,
       [](TExtStringGrid* g) { g->PutRowCells(1, g->TakeRowCells(4)); }},
      {"PutRowCells", "an empty row onto the first", FreeFirstLine, [](TExtStringGrid* g) { g->PutRowCells(1, {}); }},
      {"SetFilterActive", "on, a line above filtered out", NoSilikon,
       [](TExtStringGrid* g) { g->SetFilterActive(true); }},
      {"SetFilterActive", "off",
       [](TExtStringGrid* g) {
         // The filter has to be on before the edit opens, since the call switches it off. With
         // Silikon filtered out, Anfahrt is edited in row 3.
         NoSilikon(g);
         g->SetFilterActive(true);
       },
       [](TExtStringGrid* g) { g->SetFilterActive(false); }, 3},
      {"ApplyFilter", "a line above filtered out", NoSilikon, [](TExtStringGrid* g) { g->ApplyFilter(); }},
      {"HideRows", "the edited row", none, [](TExtStringGrid* g) { g->HideRows(3, 4); }},
      {"HideRows", "rows above", none, [](TExtStringGrid* g) { g->HideRows(2, 3); }},
      {"HideRowList", "rows above and the edited one", none, [](TExtStringGrid* g) { g->HideRowList({1, 4}); }},
      {"UnHideRows", "a row above", [](TExtStringGrid* g) { g->HideRows(2, 2); },
       [](TExtStringGrid* g) { g->UnHideRows(2, 2); }, 3},
      {"UnHideAllRows", "a row above", [](TExtStringGrid* g) { g->HideRows(2, 2); },
       [](TExtStringGrid* g) { g->UnHideAllRows(); }, 3},
      {"ExpandNode", "the node above", Contracted, [](TExtStringGrid* g) { g->ExpandNode(1); }, 2},
      {"ExpandAll", "the node above", Contracted, [](TExtStringGrid* g) { g->ExpandAll(); }, 2},
      {"RemoveNode", "a contracted node above", Contracted, [](TExtStringGrid* g) { g->RemoveNode(1); }, 2},
      {"ContractNode", "the node above", [](TExtStringGrid* g) { g->AddNode(1, 3); },
       [](TExtStringGrid* g) { g->ContractNode(1); }, 4, false, true},
      {"ContractAll", "the node above", [](TExtStringGrid* g) { g->AddNode(1, 3); },
       [](TExtStringGrid* g) { g->ContractAll(); }},
      {"InsertRows", "above", none, [](TExtStringGrid* g) { g->InsertRows(2, 2); }},
      {"InsertRow", "above", none, [](TExtStringGrid* g) { g->InsertRow(1); }},
      {"AddRow", "at the end", none, [](TExtStringGrid* g) { g->AddRow(); }},
      {"RemoveRows", "above", none, [](TExtStringGrid* g) { g->RemoveRows(1, 2); }},
      {"RemoveRows", "the edited row", none, [](TExtStringGrid* g) { g->RemoveRows(4, 1); }},
      {"RemoveRowsKeepHeights", "above", none, [](TExtStringGrid* g) { g->RemoveRowsKeepHeights(2, 1); }},
      {"RemoveSelectedRows", "the edited row, selected", none, [](TExtStringGrid* g) { g->RemoveSelectedRows(); }},
      {"InsertCols", "before the edited column", none, [](TExtStringGrid* g) { g->InsertCols(1, 1); }},
      {"RemoveCols", "before the edited column", none, [](TExtStringGrid* g) { g->RemoveCols(1, 1); }},
      {"RemoveCols", "the edited column", none, [](TExtStringGrid* g) { g->RemoveCols(2, 1); }},
      {"SortColumn", "by the percentages", [](TExtStringGrid* g) { g->SortSettings()->Column = 2; },
       [](TExtStringGrid* g) { g->SortColumn(); }},
      {"SortIndexed", "by the articles", [](TExtStringGrid* g) { g->SortIndex()->AddIndex(0, true); },
       [](TExtStringGrid* g) { g->SortIndexed(); }},
      {"SortGroups", "under a node, by the percentages",
       [](TExtStringGrid* g) {
         // The node spans rows 1 to 4, so the edited line is inside the group that gets sorted by
         // its percentages.
         g->AddNode(1, 4);
         g->SortSettings()->Column = 2;
       },
       [](TExtStringGrid* g) { g->SortGroups(); }},
      {"UnsortRows", "after a sort by the articles",
       [](TExtStringGrid* g) {
         // Sorted beforehand so that there is an order to undo. Row 4 may now hold another article
         // than Anfahrt, which is why the test reads the line's name after prepare.
         g->SortSettings()->Column = 0;
         g->SortColumn();
       },
       [](TExtStringGrid* g) { g->UnsortRows(); }},
      {"SwapRows", "the edited row and the one above", none, [](TExtStringGrid* g) { g->SwapRows(3, 4); }},
      {"SwapRows", "the edited row and the first", none, [](TExtStringGrid* g) { g->SwapRows(1, 4); }},
      {"SwapRows", "the percentages only",
       [](TExtStringGrid* g) {
         // With a single column set, the swap exchanges the percentages and leaves the articles
         // where they are. A stored 25 on Anfahrt ends up beside Fugenmasse, so the step is marked
         // as rewriting percentages.
         g->SortSettings()->SingleColumn = true;
         g->SortSettings()->Column = 2;
       },
       [](TExtStringGrid* g) { g->SwapRows(3, 4); }, 4, true},
      {"PasteTextAt", "over the edited cell", none, [](TExtStringGrid* g) { g->PasteTextAt(2, 3, "5\r\n7"); }, 4,
       true},
      {"PasteFromClipboard", "over the edited cell", [](TExtStringGrid*) { Clipboard()->SetAsText("5\r\n7"); },
       [](TExtStringGrid* g) { g->PasteFromClipboard(2, 3); }, 4, true},
      {"PasteSelectionFromClipboard", "the edited cell selected",
       [](TExtStringGrid*) { Clipboard()->SetAsText("7"); },
       [](TExtStringGrid* g) { g->PasteSelectionFromClipboard(); }, 4, true},
      {"LoadCellsFromStream", "grid cells over the edited cell", none,
       [](TExtStringGrid* g) { LoadBlock(g, TGridRect{2, 1, 2, 2}, 2, 3); }, 4, true},
      {"LoadCellsFromStream", "the whole grid", none,
       [](TExtStringGrid* g) { LoadBlock(g, TGridRect{0, 0, 3, 4}, 0, 0); }, 4, true},
      {"LoadFromCSV", "", none, [csv](TExtStringGrid* g) { g->LoadFromCSV(csv); }, 4, true},
      {"ImportXLS", "", none, [](TExtStringGrid* g) { g->ImportXLS(QZ_GRID_DATA "/cells.xls"); }, 4, true},
      {"ImportXLSSheet", "the active sheet", none,
       [](TExtStringGrid* g) { g->ImportXLSSheet(QZ_GRID_DATA "/cells.xls", AnsiString()); }, 4, true},
      {"OleDropText", "over the edited cell", none,
       [](TExtStringGrid* g) { g->OleDropText(CellCentre(g, 2, 3), "5\r\n7"); }, 4, true},
      {"OleDropFiles", "a CSV file", none,
       [csv](TExtStringGrid* g) {
         g->OleDropFiles(CellCentre(g, 2, 3), {AnsiToWide(csv)});
       },
       4, true},
  };
}

TEST_F(RowGuardTest, EveryCallThatChangesRowsOrColumnsCommitsTheOpenEditOnItsOwnLineFirst) {
  AnsiString validated, errors;
  int beeps = 0;
  // Counts the bells: a refused text must give exactly one, an accepted text none.
  MessageBeepHandler = [&](UINT) { ++beeps; };
  // Collects exceptions that reach the application while messages are processed; those thrown
  // straight out of the call are caught by EXPECT_NO_THROW below.
  Application->OnException = [&](TObject*, const Exception& e) { errors += e.Message() + ";"; };
  // The list is built once, while the grid is set up anew for each step and text. "25" passes the
  // check and "150" is refused by it.
  for (const TCall& call : Calls())
    for (const AnsiString typed : {"25", "150"}) {
      SCOPED_TRACE(testing::Message() << call.method << " (" << call.how << "), " << typed);
      // A refusal stops just the calls marked for it, here ContractNode. The other calls go on
      // with the old value kept.
      const bool valid = typed == "25", stops = call.refusalStops && !valid;
      // Starts from 10, 20, 30, 40 again, so no step sees what an earlier one moved or removed.
      SetUp();
      ShowFocused();
      // What the commit checks, with the line it stands on then.
      grid_->OnCellValidate = [&](TObject*, int col, int row, AnsiString& value, bool& ok) {
        // Records the article standing in the row at the moment of the commit. Had MoveRow(2, 4)
        // moved the rows first, row 4 would hold Silikon and the record would name it instead of
        // Anfahrt.
        validated += grid_->Cells(HeaderCol("Artikel"), row) + " " + value + ";";
        // Tested before std::stoi, which throws on text that does not begin with a number.
        const bool number = !value.empty() && value.find_first_not_of("0123456789") == AnsiString::npos;
        ok = col == HeaderCol("Prozent") && number && std::stoi(value) <= 100;
      };
      call.prepare(grid_);
      // Read after prepare, which may have shifted or sorted the rows, and before the call, which
      // may move the articles out of column 0.
      const AnsiString line = grid_->Cells(0, call.row);
      // Lines that prepare has hidden are not in this map, so they are left out of the final
      // comparison even when they come back.
      std::map<AnsiString, AnsiString> want = Percents();
      if (valid) want[line] = typed;
      ClickCell(2, call.row);
      ASSERT_TRUE(grid_->InplaceEditor()->IsShown());
      Type(typed);
      // Clears what opening the cell and typing may have recorded, so that the checks below count
      // from the call onwards.
      validated.clear();
      errors.clear();
      beeps = 0;
      EXPECT_NO_THROW(call.call(grid_));
      // Lets posted messages arrive, so that a commit, bell or exception that comes late still
      // counts.
      Application->ProcessMessages();
      // The whole record is compared: a second commit would give "Anfahrt 25;Anfahrt 25;", a
      // commit after the move another article, and a dropped edit an empty string.
      EXPECT_EQ(validated, line + " " + typed + ";");
      EXPECT_EQ(beeps, valid ? 0 : 1);
      EXPECT_EQ(grid_->EditInProgress(), stops);
      EXPECT_EQ(grid_->InplaceEditor()->IsShown(), stops);
      // A stopped call must leave the grid as it was, so the complete maps have to match: Anfahrt
      // still has 40, and the lines under the node are still visible.
      if (stops) {
        EXPECT_EQ(Percents(), want);
        continue;
      }
      // With the editor closed, Enter must not bring the typed text back onto whatever line now
      // stands in that row.
      Key(VK_RETURN);
      Application->ProcessMessages();
      EXPECT_EQ(validated, line + " " + typed + ";");  // nothing left to commit
      EXPECT_EQ(errors, "");
      if (call.rewrites) continue;
      // Brings filtered, contracted and hidden lines back, because Percents reads just the rows
      // the grid currently shows.
      if (grid_->FilterActive()) grid_->SetFilterActive(false);
      grid_->ExpandAll();
      grid_->UnHideAllRows();
      // Compares the lines found on both sides. One the call deleted is not in Percents, and one
      // it added is not in the expected map, so neither counts.
      for (const auto& [article, percent] : Percents())
        if (auto at = want.find(article); at != want.end()) {
          EXPECT_EQ(percent, at->second) << article;
        }
    }
  // Both handlers refer to locals of this test and must be gone before those are.
  MessageBeepHandler = nullptr;
  Application->OnException = nullptr;
}

// The public members of the grids named like a change of rows or columns: each has a row in the walk above,
// or is named here as one that changes none.
TEST_F(RowGuardTest, EveryPublicCallNamedLikeARowOrColumnChangeIsWalked) {
  // Names that match the prefixes below but change no rows or columns. A new entry here exempts a
  // member from the walk, so it needs the same certainty.
  const std::set<std::string> changesNone = {
      "SetFixedColor", "SetFixedRowHeight", "SetFixedColWidth", "SetFixedFont",   // looks
      "SortSettings", "SortIndex", "SortDuration", "Filter", "FilterActive",      // settings and state
      "HideEditor", "HideCellEditor", "HideSelection", "HideSelectionOfNoCells",  // the editor, the selection
      "UnHideSelection", "HideDropIndicators",
      "AddCheckBox", "AddRadio", "AddComment", "AddRotated", "AddNode", "RemoveCellGraphic",  // a cell's graphic
      "LoadColumnSizes", "LoadCellIntoRichEdit", "OleDropRTF", "OleDropColumn",  // widths, one cell, an event
  };
  // Matches by prefix, so that new members such as another Insert or Remove are caught without
  // touching this list.
  auto namesAChange = [](const std::string& name) {
    for (const char* verb : {"Insert", "Remove", "Delete", "Add", "Move", "Swap", "Sort", "Unsort", "Hide",
                             "UnHide", "Expand", "Contract", "Filter", "ApplyFilter", "Load", "Import", "Paste",
                             "OleDrop", "Take", "Put", "SetFixed"})
      if (name.starts_with(verb)) return true;
    // Compared as whole names, since a prefix such as SetCol would also catch SetColWidths.
    for (const char* set : {"SetRowCount", "SetColCount", "SetFilterActive", "SetRows", "SetCols"})
      if (name == set) return true;
    return false;
  };
  const struct {
    const char* header;
    std::set<std::string> classes;
  } headers[] = {
      {"platform/controls/Grids.h", {"TCustomGrid", "TCustomDrawGrid", "TDrawGrid", "TStringGrid"}},
      {"grid/BaseGrid.h", {"TBaseGrid"}},
      {"grid/ExtStringGrid.h", {"TExtStringGrid"}},
  };
  // A member's name: the word before the first "(" of a line indented by two, unless a "=" comes first.
  auto memberName = [](const std::string& l) {
    // From "  void InsertRows(int at, int n);" this takes InsertRows. An equals sign after the
    // bracket, as in a default argument, does no harm; one before it marks an initialised member
    // and gives an empty name, which matches no verb.
    const std::size_t paren = l.find('(');
    // A third space means a deeper indent, such as a continued parameter list or a function body,
    // and is skipped.
    if (!l.starts_with("  ") || l[2] == ' ' || paren == std::string::npos || l.find('=') < paren) return std::string();
    std::size_t end = paren;
    while (end > 0 && l[end - 1] == ' ') --end;
    std::size_t begin = end;
    while (begin > 0 && (std::isalnum(static_cast<unsigned char>(l[begin - 1])) || l[begin - 1] == '_')) --begin;
    return l.substr(begin, end - begin);
  };
  std::set<std::string> declared;
  for (const auto& h : headers) {
    std::ifstream in(std::string(QZ_SOURCE_ROOT "/") + h.header);
    // A header that cannot be opened would otherwise read as one without declarations.
    ASSERT_TRUE(in) << h.header;
    std::string cls;
    bool inPublic = false;
    for (std::string l; std::getline(in, l);) {
      // The brace must be on the same line, which leaves out forward declarations. The name runs
      // from behind "class " to the next space, colon or brace.
      if (l.starts_with("class ") && l.find('{') != std::string::npos) {
        cls = l.substr(6, l.find_first_of(" :{", 6) - 6);
        // Members of a class are private until a label says otherwise.
        inPublic = false;
      } else if (l.starts_with("};")) {
        // Matches at the start of the line, so the indented end of a nested type does not close
        // the class.
        cls.clear();
      } else if (l.starts_with(" public:") || l.starts_with(" protected:") || l.starts_with(" private:")) {
        inPublic = l.starts_with(" public:");
      } else if (inPublic && h.classes.count(cls) && namesAChange(memberName(l))) {
        declared.insert(memberName(l));
      }
    }
  }
  std::set<std::string> walked;
  for (const TCall& call : Calls()) walked.insert(call.method);
  EXPECT_GT(declared.size(), 40u);  // the reading found the declarations
  for (const std::string& name : declared)
    EXPECT_TRUE(walked.count(name) || changesNone.count(name)) << name << " has no row in the walk";
  // The other direction: a step whose method was renamed or is no longer public fails here, so the
  // list cannot keep stale names.
  for (const std::string& name : walked) EXPECT_TRUE(declared.count(name)) << name << " is no public member";
}

}  // namespace
}  // namespace qz::gridtest
