// A table inside a viewer's document: its line, size and place, the width recalculation after a change,
// words found and selected in its cells, copying from an activated cell, and Tab through controls in cells.
#include "TableFixture.h"

#include "platform/controls/Clipbrd.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/gui/WinUser.h"
#include "richtext/model/RFControlItems.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFParaStyles.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/tables/table/RFTable.h"
#include "richtext/view/control/RFLinear.h"
#include "richtext/view/control/RFRFData.h"
#include "richtext/view/control/RichFlow.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz::test {
namespace {

class TTableViewer : public TCustomRichFlow {
 public:
  using TCustomRichFlow::TCustomRichFlow;
  using TCustomRichFlow::MouseDown;
  using TCustomRichFlow::MouseUp;
};

// "before", a 2 x 2 table whose cells hold "alpha beta", "c1", "r1", "r1c1", "after", in Courier New.
class TableInDocument : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RFRegisterItemClasses();
    RFTableStartup();
  }
  TableInDocument() : style_(nullptr) {
    TFontInfo* font = style_.TextStyles()->GetItem(0);
    font->FontName = "Courier New";
    font->Size = 10;
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(0, 0, 500, 400);
    rf_ = new TTableViewer(form_.get());
    rf_->SetParent(form_.get());
    rf_->SetBounds(0, 0, 400, 300);
    rf_->SetStyle(&style_);
    form_->Show();
    Application->ProcessMessages();
    rf_->AddTextNL("before", 0, 0, 0);
    table_ = new TRFTableItemInfo(2, 2, Data());
    const char* texts[] = {"alpha beta", "c1", "r1", "r1c1"};
    for (int i = 0; i < 4; ++i) {
      TRFTableCellData* cell = table_->Cells(i / 2, i % 2);
      cell->Clear();
      cell->AddRawText(texts[i], 0, 0);
    }
    Data()->AddItem("", table_);
    rf_->AddTextNL("after", 0, 0, 0);
    rf_->Format();
  }
  ~TableInDocument() override {
    form_.reset();
    Application->ProcessMessages();
  }

  TRichFlowRFData* Data() const { return rf_->RFData(); }
  const TRFDrawLineInfo* DrawItemOf(int itemNo) const {
    return Data()->DrawItems()->GetItems(Data()->FindDrawItemOfItem(itemNo));
  }
  // The middle of character offs (1-based) of a cell's first line, in the viewer's client coordinates.
  TPoint CellCharPos(TRFTableCellData* cell, int offs) {
    Integer x0, y0;
    cell->GetOrigin(x0, y0);
    const TRFDrawLineInfo* d = cell->DrawItems()->GetItems(0);
    const int advance = d->Width / int(cell->GetItem(d->ItemNo)->ItemText.size());
    return TPoint(x0 + d->Left + advance * (offs - 1) + advance / 2 - Data()->GetHOffs(),
                  y0 + d->Top + d->Height / 2 - Data()->GetVOffs());
  }
  // A click and a double click at a point, the pointer placed there first, as a user's hand gives them.
  void DoubleClickAt(TPoint at) {
    const TPoint screen = rf_->ClientToScreen(at);
    SetCursorPos(screen.x, screen.y);
    rf_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    rf_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    rf_->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    rf_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  }

  TRFStyle style_;
  std::unique_ptr<TForm> form_;
  TTableViewer* rf_ = nullptr;
  TRFTableItemInfo* table_ = nullptr;
};

struct PlaceCase {
  const char* Name;
  TRFAlignment Alignment;
  Integer LeftIndent, RightIndent;
  TRFHTMLLength BestWidth;
};

// The table stands on a line of its own between the paragraph's indents, by the paragraph's alignment,
// the text before it above and the text after it below; its draw item has the layout's size.
TEST_F(TableInDocument, TableTakesALineOfItsOwn) {
  const PlaceCase cases[] = {
      {"free columns fill the line", rfaLeft, 0, 0, 0},
      {"between the indents", rfaLeft, 20, 30, 0},
      {"a narrow table on the right", rfaRight, 0, 0, 100},
      {"centred between the indents, the odd pixel on the right", rfaCenter, 10, 0, 101},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TParaInfo* para = style_.ParaStyles()->Add();
    para->Alignment = c.Alignment;
    para->LeftIndent = c.LeftIndent;
    para->RightIndent = c.RightIndent;
    table_->ParaNo = style_.ParaStyles()->Count() - 1;
    table_->BestWidth = c.BestWidth;
    table_->RequestWidthRecalc();
    rf_->Format();
    const Integer line = Data()->TextWidth() - c.LeftIndent - c.RightIndent;
    const Integer width = c.BestWidth ? c.BestWidth : line;
    const Integer shift = c.Alignment == rfaRight ? line - width : c.Alignment == rfaCenter ? (line - width) / 2 : 0;
    const TRFDrawLineInfo* d = DrawItemOf(1);
    EXPECT_EQ(d->Left, Data()->GetLeftMargin() + c.LeftIndent + shift);
    EXPECT_EQ(d->Width, width);
    EXPECT_EQ(d->Width, table_->FormattingInfo->TableWidth);
    EXPECT_EQ(d->Height, table_->FormattingInfo->TableHeight);
    EXPECT_TRUE(d->FromNewLine);
    const TRFDrawLineInfo* before = DrawItemOf(0);
    const TRFDrawLineInfo* after = DrawItemOf(2);
    EXPECT_EQ(d->Top, before->Top + before->Height);
    EXPECT_EQ(after->Top, d->Top + d->Height);
    EXPECT_GE(Data()->DocumentHeight(), after->Top + after->Height);
  }
  // The rows' tops are the table's part tops; past the last row its height.
  EXPECT_EQ(table_->GetSoftPageBreakY(1), table_->FormattingInfo->RowStarts[1]);
  EXPECT_EQ(table_->GetSoftPageBreakY(2), table_->FormattingInfo->TableHeight);
}

// A wider window widens a table of free columns. Reformatting the table's paragraph keeps the column widths
// it has until a change asks for new ones, which the next layout works out and consumes.
TEST_F(TableInDocument, WidthFollowsTheWindowAndChangesAskForARecalc) {
  const Integer narrow = DrawItemOf(1)->Width;
  rf_->SetBounds(0, 0, 480, 300);
  rf_->Format();
  EXPECT_EQ(DrawItemOf(1)->Width, narrow + 80);

  const int drawIndex = Data()->FindDrawItemOfItem(1);
  const Integer before = table_->FormattingInfo->ColWidths[0];
  ASSERT_NE(before, 100);
  table_->Cells(0, 0)->BestWidth = 100;
  Data()->FormatParas(drawIndex, drawIndex, false, 0);
  EXPECT_EQ(table_->FormattingInfo->ColWidths[0], before);
  table_->RequestWidthRecalc();
  Data()->FormatParas(drawIndex, drawIndex, false, 0);
  EXPECT_EQ(table_->FormattingInfo->ColWidths[0], 100);
  EXPECT_FALSE(table_->StateFlags.Contains(rftsNeedsWidthRecalc));
  EXPECT_EQ(DrawItemOf(1)->Width, narrow + 80);
  EXPECT_EQ(DrawItemOf(2)->Top, DrawItemOf(1)->Top + DrawItemOf(1)->Height);
}

// A cell's content lies at the table's place plus the cell's rectangle and padding; a point there finds
// the cell's word; a double click selects it in the cell, which becomes the one edited in place, and
// copying copies it. A click outside the table releases the cell.
TEST_F(TableInDocument, WordsInCellsAreFoundSelectedAndCopied) {
  TRFTableCellData* cell = table_->Cells(0, 0);
  const TRFDrawLineInfo* d = DrawItemOf(1);
  Integer x0, y0;
  cell->GetOrigin(x0, y0);
  EXPECT_EQ(x0, d->Left + cell->Left + table_->CellHPadding);
  EXPECT_EQ(y0, d->Top + cell->Top + table_->CellVPadding + cell->GetExtraVOffs());
  EXPECT_EQ(table_->GetSubDocAt(cell->Left, cell->Top), cell);
  EXPECT_EQ(table_->GetSubDocAt(table_->Cells(0, 1)->Left, cell->Top), table_->Cells(0, 1));
  EXPECT_EQ(table_->GetSubDocAt(cell->Left + cell->Width, cell->Top), nullptr);  // the spacing between cells
  EXPECT_EQ(table_->GetSubDocAt(0, 0), nullptr);  // the border spacing

  const TPoint beta = CellCharPos(cell, 8);
  AnsiString word;
  int itemNo, offs;
  Integer styleNo;
  TCustomRFFormattedData* found = nullptr;
  ASSERT_TRUE(Data()->GetWordAt(beta.x, beta.y, true, word, itemNo, offs, styleNo, &found));
  EXPECT_EQ(word, "beta");
  EXPECT_EQ(found, cell);
  EXPECT_EQ(offs, 8);

  DoubleClickAt(beta);
  EXPECT_EQ(Data()->GetInplaceEditedData(), cell);
  EXPECT_EQ(Data()->GetInplaceEditedItem(), table_);
  EXPECT_EQ(std::pair(table_->ActiveRow, table_->ActiveCol), std::pair(0, 0));
  EXPECT_EQ(cell->GetSelectedText(false), "beta");
  Clipboard()->SetAsText("old");
  rf_->Perform(WM_COPY, 0, 0);
  EXPECT_EQ(Clipboard()->AsText(), "beta");

  const TRFDrawLineInfo* after = DrawItemOf(2);
  ClickAt(rf_->Handle(), TPoint(after->Left + 2, after->Top + 2 - Data()->GetVOffs()));
  EXPECT_EQ(Data()->GetInplaceEditedData(), nullptr);
  EXPECT_FALSE(cell->SelectionExists(false));
  EXPECT_EQ(std::pair(table_->ActiveRow, table_->ActiveCol), std::pair(-1, -1)) << "the table is told";

  // A selection of the whole document copies the cells' text with it.
  rf_->SelectAll();
  rf_->Perform(WM_COPY, 0, 0);
  const AnsiString all = Clipboard()->AsText();
  EXPECT_NE(all.find("before"), AnsiString::npos);
  EXPECT_NE(all.find("alpha beta"), AnsiString::npos);
  EXPECT_NE(all.find("r1c1"), AnsiString::npos);
  EXPECT_NE(all.find("after"), AnsiString::npos);
}

// In a table nested in a cell, a word double-clicked is the selection that Ctrl+C copies: the outer cell stands
// for the nested cell edited in place, and a click outside lets both go.
TEST_F(TableInDocument, TextSelectedInANestedCellIsCopied) {
  TRFTableCellData* outerCell = table_->Cells(1, 1);
  TRFTableItemInfo* inner = NestTableInCell(table_, 1, 1);
  inner->Cells(0, 1)->Clear();
  inner->Cells(0, 1)->AddRawText("gamma delta", 0, 0);
  rf_->Format();
  TRFTableCellData* innerCell = inner->Cells(0, 1);
  const TPoint delta = CellCharPos(innerCell, 8);
  DoubleClickAt(delta);
  ASSERT_EQ(innerCell->GetSelectedText(false), "delta");
  EXPECT_EQ(Data()->GetInplaceEditedData(), outerCell);
  EXPECT_EQ(outerCell->GetInplaceEditedData(), innerCell);
  EXPECT_EQ(outerCell->GetInplaceEditedItem(), inner);
  Clipboard()->SetAsText("old");
  PressKeys(rf_->Handle(), 'C', {VK_CONTROL});
  EXPECT_EQ(Clipboard()->AsText(), "delta");

  const TRFDrawLineInfo* after = DrawItemOf(2);
  ClickAt(rf_->Handle(), TPoint(after->Left + 2, after->Top + 2 - Data()->GetVOffs()));
  EXPECT_EQ(Data()->GetInplaceEditedData(), nullptr);
  EXPECT_EQ(outerCell->GetInplaceEditedData(), nullptr);
  EXPECT_FALSE(innerCell->SelectionExists(false));
}

// A right click reports the word under the mouse, in the document or in a cell, with its style and the point
// on the screen; an empty word where there is none.
TEST_F(TableInDocument, RightClickReportsTheWordAndTheScreenPoint) {
  const int bold = style_.TextStyles()->Count();
  style_.TextStyles()->Add()->Style = {fsBold};
  TRFTableCellData* c1 = table_->Cells(0, 1);
  c1->Clear();
  c1->AddRawText("c1", bold, 0);
  rf_->Format();
  struct Click {
    AnsiString word;
    Integer styleNo, x, y;
  };
  std::vector<Click> clicks;
  rf_->OnRFRightClick = [&](TCustomRichFlow* sender, const AnsiString& word, Integer styleNo, Integer x, Integer y) {
    EXPECT_EQ(sender, rf_);
    clicks.push_back({word, styleNo, x, y});
  };
  const TRFDrawLineInfo* before = DrawItemOf(0);
  struct Case {
    const char* name;
    TPoint at;
    AnsiString word;
    Integer styleNo;
  } cases[] = {
      {"the document", TPoint(before->Left + 3, before->Top + before->Height / 2 - Data()->GetVOffs()), "before", 0},
      {"a cell", CellCharPos(table_->Cells(0, 0), 8), "beta", 0},
      {"a cell in another style", CellCharPos(c1, 1), "c1", bold},
      {"no word", TPoint(390, 290), "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clicks.clear();
    rf_->Perform(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(c.at.x, c.at.y));
    rf_->Perform(WM_RBUTTONUP, 0, MAKELPARAM(c.at.x, c.at.y));
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].word, c.word);
    EXPECT_EQ(clicks[0].styleNo, c.styleNo);
    const TPoint screen = rf_->ClientToScreen(c.at);
    EXPECT_EQ(std::pair(clicks[0].x, clicks[0].y), std::pair(screen.x, screen.y));
  }
  EXPECT_TRUE(Data()->IsRFRightClickAssigned());
  EXPECT_TRUE(table_->Cells(0, 0)->IsRFRightClickAssigned());
  rf_->OnRFRightClick = nullptr;
  EXPECT_FALSE(table_->Cells(0, 0)->IsRFRightClickAssigned());
}

// Scrolled, a cell's words are found where they show: its offsets follow the viewer's.
TEST_F(TableInDocument, ScrolledCellsAreHitWhereTheyShow) {
  for (int i = 0; i < 40; ++i) rf_->AddTextNL("more", 0, 0, 0);
  rf_->Format();
  rf_->SetVPos(2, true);
  ASSERT_GT(Data()->GetVOffs(), 0);
  TRFTableCellData* cell = table_->Cells(1, 1);
  Integer x0, y0;
  cell->GetOrigin(x0, y0);
  EXPECT_EQ(cell->GetVOffs(), Data()->GetVOffs() - y0);
  EXPECT_EQ(cell->GetHOffs(), Data()->GetHOffs() - x0);
  const TPoint p = CellCharPos(cell, 2);
  AnsiString word;
  int itemNo, offs;
  Integer styleNo;
  TCustomRFFormattedData* found = nullptr;
  ASSERT_TRUE(Data()->GetWordAt(p.x, p.y, true, word, itemNo, offs, styleNo, &found));
  EXPECT_EQ(word, "r1c1");
  EXPECT_EQ(found, cell);
}

// The cells' hyperlinks join the document's list in reading order, numbered on from the links before the
// table; a click on one in a cell jumps with the document's first number added.
TEST_F(TableInDocument, HyperlinksInCellsAreNumberedWithTheDocumentsAndJump) {
  TFontInfo* link = style_.TextStyles()->Add();
  link->FontName = "Courier New";
  link->Size = 10;
  link->Jump = true;
  const Integer linkStyle = style_.TextStyles()->Count() - 1;
  Data()->GetItem(0)->StyleNo = linkStyle;  // "before"
  table_->Cells(1, 1)->AddTextTag("site", linkStyle, {}, -1);
  Data()->AddTextTag("here", linkStyle, {}, -1);  // after "after"
  rf_->Format();
  rf_->SetFirstJumpNo(7);
  std::vector<Integer> jumps;
  rf_->OnJump = [&](TObject*, Integer id) { jumps.push_back(id); };

  TRFList* list = Data()->Jumps();
  ASSERT_EQ(list->Count(), 3);
  auto* inCell = static_cast<TRFJumpInfo*>(list->Get(1));
  TRFTableCellData* cell = table_->Cells(1, 1);
  EXPECT_EQ(inCell->RFData, cell);
  EXPECT_EQ(inCell->ID, 1);
  EXPECT_EQ(static_cast<TRFJumpInfo*>(list->Get(2))->ID, 2);
  EXPECT_EQ(cell->GetItem(1)->LinkNo, 1);
  Integer x0, y0;
  cell->GetOrigin(x0, y0);
  const TRFDrawLineInfo* d = cell->DrawItems()->GetItems(1);
  EXPECT_EQ(std::pair(inCell->Left, inCell->Top), std::pair(x0 + d->Left, y0 + d->Top));

  const Integer x = inCell->Left + 2 - Data()->GetHOffs(), y = inCell->Top + 2 - Data()->GetVOffs();
  rf_->MouseDown(mbLeft, TShiftState{ssLeft}, x, y);
  rf_->MouseUp(mbLeft, TShiftState{}, x, y);
  EXPECT_EQ(jumps, std::vector<Integer>{8});
}

// The viewer hands the mouse to the table under it: over the outer borders the row and column selection
// cursors show and a press selects that row or column; an inner border offers no resizing in a viewer;
// a link in a cell keeps its cursor.
TEST_F(TableInDocument, TheViewersMouseReachesTheTable) {
  const TRFDrawLineInfo* d = DrawItemOf(1);
  auto client = [&](Integer tx, Integer ty) {
    return POINT{d->Left + tx - Data()->GetHOffs(), d->Top + ty - Data()->GetVOffs()};
  };
  auto selected = [&] {
    std::string cells;
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) cells += table_->IsCellSelected(r, c) ? 'x' : '.';
    return cells;
  };
  const TRFTableItemFormattingInfo* f = table_->FormattingInfo.get();
  struct Case {
    const char* Name;
    Integer X, Y;
    TCursor Cursor;
    const char* Selected;  // row by row after a click
  };
  const Case cases[] = {
      {"left border, second row", 1, f->RowStarts[1] + 3, crRFSelectRow, "..xx"},
      {"top border, second column", f->ColStarts[1] + 3, 1, crRFSelectCol, ".x.x"},
      {"inner column border", f->ColStarts[1] - 1, f->RowStarts[0] + 3, crArrow, "...."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    table_->ClearCellSelection();
    const POINT p = client(c.X, c.Y);
    SimulateMouse(rf_->Handle(), p, MouseAction::Move, MouseButton::None);
    Application->ProcessMessages();
    EXPECT_EQ(rf_->Cursor(), c.Cursor);
    SimulateMouse(rf_->Handle(), p, MouseAction::Down);
    SimulateMouse(rf_->Handle(), p, MouseAction::Up);
    Application->ProcessMessages();
    EXPECT_EQ(selected(), c.Selected);
  }

  TFontInfo* link = style_.TextStyles()->Add();
  link->FontName = "Courier New";
  link->Jump = true;
  table_->Cells(1, 1)->Clear();
  table_->Cells(1, 1)->AddTextTag("site", style_.TextStyles()->Count() - 1, {}, -1);
  rf_->Format();
  auto* jump = static_cast<TRFJumpInfo*>(Data()->Jumps()->Get(0));
  SimulateMouse(rf_->Handle(), POINT{jump->Left + 2 - Data()->GetHOffs(), jump->Top + 2 - Data()->GetVOffs()},
                MouseAction::Move, MouseButton::None);
  Application->ProcessMessages();
  EXPECT_EQ(rf_->Cursor(), crJump);
}

// A row selected by its outer border after a word was selected in a cell is the selection: the cell stops
// being the viewer's edited cell (also when it lies in that row), so Ctrl+C copies the row and SelectionExists
// answers true. A cell's deselection, re-entered through the viewer's release, lets the cell go once.
TEST_F(TableInDocument, ARowSelectedAfterAClickInACellIsCopied) {
  const TRFDrawLineInfo* d = DrawItemOf(1);
  const TRFTableItemFormattingInfo* f = table_->FormattingInfo.get();
  const TPoint rowBorder(d->Left + 1 - Data()->GetHOffs(), d->Top + f->RowStarts[1] + 3 - Data()->GetVOffs());
  for (TRFTableCellData* clicked : {table_->Cells(0, 0), table_->Cells(1, 0)}) {
    SCOPED_TRACE(clicked == table_->Cells(0, 0) ? "a cell of another row" : "a cell of the row");
    DoubleClickAt(CellCharPos(clicked, 2));
    ASSERT_EQ(Data()->GetInplaceEditedData(), clicked);
    ASSERT_TRUE(rf_->SelectionExists());
    ClickAt(rf_->Handle(), rowBorder);
    ASSERT_TRUE(table_->IsCellSelected(1, 0) && table_->IsCellSelected(1, 1));
    EXPECT_NE(Data()->GetInplaceEditedData(), clicked);
    EXPECT_TRUE(rf_->SelectionExists());
    Clipboard()->SetAsText("old");
    PressKeys(rf_->Handle(), 'C', {VK_CONTROL});
    const AnsiString copied = Clipboard()->AsText();
    EXPECT_NE(copied.find("r1c1"), AnsiString::npos) << copied;
    EXPECT_EQ(copied.find("alpha"), AnsiString::npos) << copied;
    const TRFDrawLineInfo* after = DrawItemOf(2);
    ClickAt(rf_->Handle(), TPoint(after->Left + 2, after->Top + 2 - Data()->GetVOffs()));  // lets the cells go
  }

  TRFTableCellData* cell = table_->Cells(0, 1);
  DoubleClickAt(CellCharPos(cell, 1));
  ASSERT_EQ(Data()->GetInplaceEditedData(), cell);
  cell->Deselect(true);
  EXPECT_EQ(Data()->GetInplaceEditedData(), nullptr);
  EXPECT_EQ(std::pair(table_->ActiveRow, table_->ActiveCol), std::pair(-1, -1)) << "the table is told";
  EXPECT_FALSE(cell->State[dsDeselecting]);
  EXPECT_FALSE(Data()->State[dsReleasingCell]);
}

// EM_SETSEL over a word of a cell makes the cell the viewer's edited one with the word selected.
TEST_F(TableInDocument, LinearSelectionsReachIntoCells) {
  ASSERT_EQ(RFGetLinearText(rf_, 14, 4), "beta");
  rf_->Perform(EM_SETSEL, 14, 18);
  EXPECT_EQ(Data()->GetInplaceEditedData(), table_->Cells(0, 0));
  EXPECT_EQ(rf_->GetSelText(), "beta");
  DWORD start = 0, end = 0;
  rf_->Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(std::pair(start, end), std::pair(DWORD{14}, DWORD{18}));
}

// A drag from cell (0, 0) over cell (1, 1) in the viewer selects the four cells and no text, and copying
// gives the cells; the table holds the mouse until the release, also one outside it, and lets go of it
// then, so a drag over text selects text. A drag inside a cell selects the cell's text.
TEST_F(TableInDocument, DraggingOverCellsSelectsCellsNotText) {
  auto selected = [&] {
    std::string cells;
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) cells += table_->IsCellSelected(r, c) ? 'x' : '.';
    return cells;
  };
  auto client = [&](int itemNo, Integer dx) {
    const TRFDrawLineInfo* d = DrawItemOf(itemNo);
    return POINT{d->Left + dx - Data()->GetHOffs(), d->Top + d->Height / 2 - Data()->GetVOffs()};
  };
  const POINT cell00 = CellCharPos(table_->Cells(0, 0), 2), cell11 = CellCharPos(table_->Cells(1, 1), 2);
  const struct Case {
    const char* Name;
    POINT Release;
  } cases[] = {{"released in cell (1, 1)", cell11}, {"released on the line below the table", client(2, 2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    table_->ClearCellSelection();
    // one move at a time: queued moves would be merged
    for (const auto& [p, action] : {std::pair{cell00, MouseAction::Down}, std::pair{cell11, MouseAction::Move},
                                    std::pair{c.Release, MouseAction::Move}, std::pair{c.Release, MouseAction::Up}}) {
      SimulateMouse(rf_->Handle(), p, action);
      Application->ProcessMessages();
    }
    EXPECT_EQ(selected(), "xxxx");
    int top = -1, left = -1, cols = 0, rows = 0;
    EXPECT_TRUE(table_->GetSelectionBounds(false, top, left, cols, rows));
    EXPECT_EQ((std::vector<int>{top, left, cols, rows}), (std::vector<int>{0, 0, 2, 2}));
    int startNo, startOffs, endNo, endOffs;
    Data()->GetDrawItemSelectionBounds(startNo, startOffs, endNo, endOffs);
    EXPECT_TRUE(startNo < 0 || (startNo == endNo && startOffs == endOffs)) << "text selected in the document";
    // The cells are the document's selection: the start cell keeps no text selection of its own.
    EXPECT_EQ(Data()->GetPartialSelectedItem(), table_);
    EXPECT_EQ(Data()->GetInplaceEditedData(), nullptr);
    EXPECT_FALSE(table_->Cells(0, 0)->SelectionExists(false));
    Clipboard()->SetAsText("old");
    rf_->Perform(WM_COPY, 0, 0);
    EXPECT_EQ(Clipboard()->AsText(), "alpha beta\r\nc1\r\nr1\r\nr1c1\r\n");

    const Integer width = DrawItemOf(0)->Width;
    SimulateMouse(rf_->Handle(), client(0, 1), MouseAction::Down);
    SimulateMouse(rf_->Handle(), client(0, width - 1), MouseAction::Move);
    SimulateMouse(rf_->Handle(), client(0, width - 1), MouseAction::Up);
    Application->ProcessMessages();
    EXPECT_TRUE(Data()->SelectionExists(false));
  }
  // A drag inside one cell selects its text, which copying gives.
  TRFTableCellData* cell = table_->Cells(0, 0);
  for (const auto& [p, action] : {std::pair{cell00, MouseAction::Down}, std::pair{CellCharPos(cell, 8), MouseAction::Move},
                                  std::pair{CellCharPos(cell, 8), MouseAction::Up}}) {
    SimulateMouse(rf_->Handle(), p, action);
    Application->ProcessMessages();
  }
  EXPECT_EQ(selected(), "....");
  const AnsiString text = cell->GetSelectedText(false);
  EXPECT_GT(text.size(), 4u);
  EXPECT_NE(AnsiString("alpha beta").find(text), AnsiString::npos);
  rf_->Perform(WM_COPY, 0, 0);
  EXPECT_EQ(Clipboard()->AsText(), text);
}

// Tab reaches the controls inside cells (0, 1) and (1, 0) in reading order, then leaves the viewer for
// the form's next control; Shift+Tab comes back to the last one.
TEST_F(TableInDocument, TabWalksTheControlsInCells) {
  auto* first = new TEdit(form_.get());
  auto* second = new TEdit(form_.get());
  table_->Cells(0, 1)->AddItem("", TRFControlItemInfo::CreateWithControl(first, 0));
  table_->Cells(1, 0)->AddItem("", TRFControlItemInfo::CreateWithControl(second, 0));
  auto* outside = new TEdit(form_.get());
  outside->SetParent(form_.get());
  outside->SetBounds(0, 320, 60, 20);
  rf_->Format();
  first->SetVisible(true);  // the table shows the controls of its cells where it paints them
  second->SetVisible(true);
  TRichFlowRFData* data = Data();

  data->State[dsSkipFocusNavigation] = true;
  rf_->SetFocus();
  ASSERT_TRUE(rf_->Focused());
  rf_->Perform(WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(data->FocusedItemNo(), 1);
  EXPECT_EQ(data->FocusedRFData, table_->Cells(0, 1));
  EXPECT_EQ(data->FocusedInnerItemNo, 1);
  EXPECT_TRUE(first->Focused());
  EXPECT_EQ(std::pair(table_->FocusedRow, table_->FocusedCol), std::pair(0, 1));

  data->TabNavigate(false, first);
  EXPECT_EQ(data->FocusedRFData, table_->Cells(1, 0));
  EXPECT_TRUE(second->Focused());

  data->TabNavigate(false, second);  // nothing after it: the form's next control
  EXPECT_TRUE(outside->Focused());
  EXPECT_EQ(data->FocusedItemNo(), -1);
  EXPECT_EQ(std::pair(table_->FocusedRow, table_->FocusedCol), std::pair(-1, -1));

  data->TabNavigate(true, outside);  // backwards from outside: the last control in the table
  EXPECT_EQ(data->FocusedRFData, table_->Cells(1, 0));
  EXPECT_TRUE(second->Focused());
}

// Focus that came to a control in a cell by other means than Tab (a click): the viewer taking the focus
// from it goes on from that cell, forwards and backwards.
TEST_F(TableInDocument, TabFromAControlInACellGoesOnFromThatCell) {
  auto* first = new TEdit(form_.get());
  auto* second = new TEdit(form_.get());
  table_->Cells(0, 1)->AddItem("", TRFControlItemInfo::CreateWithControl(first, 0));
  table_->Cells(1, 0)->AddItem("", TRFControlItemInfo::CreateWithControl(second, 0));
  rf_->Format();
  first->SetVisible(true);
  second->SetVisible(true);
  TRichFlowRFData* data = Data();
  ASSERT_EQ(data->FocusedItemNo(), -1);

  first->SetFocus();
  ASSERT_TRUE(first->Focused());
  rf_->SetFocus();  // the viewer takes the focus from the first control, as Tab hands it on
  EXPECT_TRUE(second->Focused());
  EXPECT_EQ(data->FocusedRFData, table_->Cells(1, 0));

  table_->ClearFocus();
  data->SetFocusedItem(-1, nullptr, -1);
  data->TabNavigate(true, second);
  EXPECT_TRUE(first->Focused());
  EXPECT_EQ(data->FocusedRFData, table_->Cells(0, 1));
}

}  // namespace
}  // namespace qz::test
