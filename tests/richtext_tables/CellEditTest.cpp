// Editing a cell in place through the window manager: a click opens the cell editor over the cell, typing
// goes into it and the row grows with it, Tab and caret exits move between cells or out of the table,
// closing hands the content back and the editor's undo to the outer editor as one record, a second click
// counts as a double click, drags over the editor reach the outer editor's handlers, the editor frees
// itself on its posted message, and live spelling leaves an editor's document before it goes.
#include "TableFixture.h"

#include "platform/classes/Threads.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/gui/Beep.h"
#include "platform/gui/KeyboardLayout.h"
#include "platform/gui/Messages.h"
#include "platform/gui/WinUser.h"
#include "richtext/model/RFControlItems.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/tables/table/RFTInplace.h"
#include "richtext/view/control/RFLinear.h"
#include "richtext/view/edit/RFThread.h"
#include "tests/support/SimulatedInput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qz::test {
namespace {

class CellEdit : public TableFixture {
 protected:
  // A 2 x 2 table whose first cell holds "alpha beta".
  void SetUp() override {
    table_ = InsertTable(2, 2);
    SetText(table_->Cells(0, 0), "alpha beta");
    table_->RequestWidthRecalc();
    ed_->Format();
    ed_->SetFocus();
    Application->ProcessMessages();
  }
  // A point of the cell's content in the outer editor's client area (dx from the content's left).
  POINT CellPoint(int row, int col, Integer dx = 3) {
    Integer x = 0, y = 0;
    EXPECT_TRUE(Data()->GetItemCoords(1, x, y));
    const TRFTableCellData* cell = table_->Cells(row, col);
    return POINT{x - Data()->GetHOffs() + cell->Left + table_->CellHPadding + dx,
                 y - Data()->GetVOffs() + cell->Top + table_->CellVPadding + 4};
  }
  // The release goes where the press left the mouse (a cell editor it opened holds it), as the window
  // system routes it.
  void Click(POINT p) { ClickAt(ed_->Handle(), p); }
  void Press(UINT vk, std::initializer_list<UINT> modifiers = {}, const AnsiString& text = {}) {
    PressKeys(GetFocus(), vk, modifiers, text);
  }
  void Type(const char* text) { TypeKeys(GetFocus(), text); }
  // Replaces the cell's content by a table of one row and two columns; the table is laid out again.
  TRFTableItemInfo* NestTableInCell(int row, int col) {
    TRFTableItemInfo* inner = test::NestTableInCell(table_, row, col);
    ed_->Format();
    return inner;
  }
  void DragFromFirstToLastCell() {
    for (const auto& [p, action] : {std::pair{CellPoint(0, 0, 1), MouseAction::Down},
                                    std::pair{CellPoint(1, 1), MouseAction::Move},
                                    std::pair{CellPoint(1, 1, 4), MouseAction::Move},
                                    std::pair{CellPoint(1, 1, 4), MouseAction::Up}}) {
      SimulateMouse(ed_->Handle(), p, action);
      Application->ProcessMessages();
    }
  }
  TRFTableInplaceEdit* Editor() const { return table_->CellEditor; }
  static AnsiString CellText(TRFTableCellData* cell) {
    AnsiString text;
    for (int i = 0; i < cell->ItemCount(); ++i) text += cell->GetItem(i)->ItemText;
    return text;
  }

  TRFTableItemInfo* table_ = nullptr;
};

TEST_F(CellEdit, ClickTypeTabCloseAndUndoRestoreTheDocument) {
  const std::string before = RFF();
  Click(CellPoint(0, 1));
  ASSERT_TRUE(Editor());
  EXPECT_EQ(std::pair(Editor()->Row, Editor()->Col), std::pair(0, 1));
  EXPECT_EQ(GetFocus(), Editor()->Handle());
  EXPECT_EQ(ed_->InplaceEditor, Editor());
  const TRFTableCellData* cell = table_->Cells(0, 1);
  EXPECT_EQ(Editor()->Width(), cell->Width) << "laid over the cell";

  // Typing goes into the editor; text that wraps makes the row taller at once.
  Type("xy");
  EXPECT_EQ(RFGetLinearText(Editor(), 0, -1), "xy");
  EXPECT_EQ(table_->Cells(0, 1)->ItemCount(), 0) << "the cell's items live in the editor";
  const Integer rowHeight = table_->FormattingInfo->RowHeights[0];
  for (int i = 0; i < 12; ++i) Type(" word");
  EXPECT_GT(table_->FormattingInfo->RowHeights[0], rowHeight);
  EXPECT_EQ(Editor()->Height(), table_->Cells(0, 1)->Height) << "the editor follows its cell";

  // Tab: the next cell; the content goes back and the editor's undo becomes one outer record.
  Press(VK_TAB);
  ASSERT_TRUE(Editor());
  EXPECT_EQ(std::pair(Editor()->Row, Editor()->Col), std::pair(1, 0));
  EXPECT_EQ(CellText(table_->Cells(0, 1)).substr(0, 7), "xy word");
  ASSERT_EQ(Data()->UndoList->Count(), 1);
  TRFUndoInfos* group = Data()->UndoList->GetGroup(0);
  ASSERT_EQ(group->Count(), 1);
  EXPECT_TRUE(dynamic_cast<TRFUndoCellModify*>(group->GetInfo(0)));
  Type("q");
  // Shift+Tab goes back, Ctrl+Tab types a tab.
  Press(VK_TAB, {VK_SHIFT});
  ASSERT_TRUE(Editor());
  EXPECT_EQ(std::pair(Editor()->Row, Editor()->Col), std::pair(0, 1));
  EXPECT_EQ(CellText(table_->Cells(1, 0)), "q");
  table_->DestroyInplaceEditor(true);
  const std::string edited = RFF();
  EXPECT_NE(edited, before);

  // Undo through the outer editor: each record reopens its cell editor, which undoes there; what the cell
  // editors cannot undo falls back to the outer editor.
  for (int guard = 0; guard < 100 && (ed_->UndoAction() != rfutNone || (Editor() && Editor()->UndoAction())); ++guard) {
    ed_->Undo();
    Application->ProcessMessages();
  }
  table_->DestroyInplaceEditor(true);
  EXPECT_EQ(RFF(), before);
  for (int guard = 0; guard < 100 && (ed_->RedoAction() != rfutNone || (Editor() && Editor()->RedoAction())); ++guard) {
    ed_->Redo();
    Application->ProcessMessages();
  }
  table_->DestroyInplaceEditor(true);
  EXPECT_EQ(RFF(), edited);
}

TEST_F(CellEdit, CtrlZWithNothingInTheCellFallsToTheOuterEditor) {
  ed_->ClearUndo();
  Data()->SetCaretAt(0, 7, false);
  ed_->InsertText("!");
  const std::string typed = RFF();
  Click(CellPoint(1, 1));
  ASSERT_TRUE(Editor());
  Press('Z', {VK_CONTROL});
  EXPECT_FALSE(Editor()) << "the cell editor goes first";
  EXPECT_NE(RFF(), typed);
  EXPECT_EQ(Data()->GetItem(0)->ItemText, "before");
}

TEST_F(CellEdit, AGroupOfTheOuterEditorTakesTheOpenEditorsGroupsFirst) {
  auto* bitmap = new TBitmap;
  bitmap->SetSize(20, 10);
  TRFGraphicItemInfo* picture = TRFGraphicItemInfo::CreateWithPicture(bitmap, 0);
  picture->Spacing = 0;
  Data()->AddItem("", picture);
  ed_->Format();
  ed_->ClearUndo();
  Click(CellPoint(0, 0));
  ASSERT_TRUE(Editor());
  Type("x");
  Data()->ResizeItem(Data()->ItemCount() - 1, 40, 30);
  ASSERT_TRUE(Editor()) << "the outer change leaves the editor open";
  EXPECT_EQ(Editor()->UndoAction(), rfutNone);
  ASSERT_EQ(Data()->UndoList->Count(), 2);
  EXPECT_TRUE(dynamic_cast<TRFUndoCellModify*>(Data()->UndoList->GetGroup(0)->GetInfo(0)));
  // Undo takes the later resize back first, then the typing.
  ed_->Undo();
  Application->ProcessMessages();
  EXPECT_EQ(std::pair(picture->GetImageWidth(nullptr), picture->GetImageHeight(nullptr)), std::pair(20, 10));
  EXPECT_EQ(RFGetLinearText(ed_, 0, -1).substr(0, 19), "before\r\rxalpha beta");
  ed_->Undo();
  Application->ProcessMessages();
  EXPECT_EQ(RFGetLinearText(ed_, 0, -1).substr(0, 18), "before\r\ralpha beta");
}

TEST_F(CellEdit, CaretExitsMoveBetweenCellsAndOutOfTheTable) {
  Click(CellPoint(1, 1));
  ASSERT_TRUE(Editor());
  Press(VK_LEFT);  // the empty cell's caret cannot move: the cell to the left, caret at its end
  ASSERT_TRUE(Editor());
  EXPECT_EQ(std::pair(Editor()->Row, Editor()->Col), std::pair(1, 0));
  Press(VK_UP);
  ASSERT_TRUE(Editor());
  EXPECT_EQ(std::pair(Editor()->Row, Editor()->Col), std::pair(0, 0));
  EXPECT_EQ(Editor()->GetOffsetInCurItem(), 11) << "entered from below: the caret at the end";
  Press(VK_RIGHT);
  EXPECT_EQ(std::pair(Editor()->Row, Editor()->Col), std::pair(0, 1));
  EXPECT_EQ(Editor()->GetOffsetInCurItem(), 1) << "entered from the left: the caret at the start";
  // Past the last column of the last row: the outer caret after the table.
  Press(VK_DOWN);
  Press(VK_RIGHT);
  EXPECT_FALSE(Editor());
  EXPECT_EQ(GetFocus(), ed_->Handle());
  EXPECT_EQ(std::pair(ed_->GetCurItemNo(), ed_->GetOffsetInCurItem()), std::pair(1, 1));
  // Tab in the last cell appends a row.
  Click(CellPoint(1, 1));
  Press(VK_TAB);
  ASSERT_TRUE(Editor());
  EXPECT_EQ(table_->RowCount(), 3);
  EXPECT_EQ(std::pair(Editor()->Row, Editor()->Col), std::pair(2, 0));
  EXPECT_EQ(Invariants(table_), "");
}

// A cell editor opened and the document scrolled before anything lays it out again: the editor moves with its
// cell (over the cell's place, not over the text above the table).
TEST_F(CellEdit, AnEditorJustOpenedScrollsWithItsCell) {
  for (int i = 0; i < 40; ++i) Data()->AddRawText("line", 0, 0);
  ed_->Format();
  Click(CellPoint(1, 1));
  ASSERT_TRUE(Editor());
  const int top = Editor()->Top();
  const Integer voffs = Data()->GetVOffs();
  ed_->SetVPos(ed_->VPos() + 2, true);
  Application->ProcessMessages();
  ASSERT_GT(Data()->GetVOffs(), voffs);
  EXPECT_EQ(Editor()->Top(), top - (Data()->GetVOffs() - voffs));
}

// A paste over a selection is an undo step even where it puts back the text it replaces: Ctrl+Z takes the
// paste back first, then the typing.
TEST_F(CellEdit, PastingTheSameTextOverItsSelectionIsAnUndoStep) {
  Click(CellPoint(0, 1));
  ASSERT_TRUE(Editor());
  Type("a");
  Press(VK_LEFT, {VK_SHIFT});
  Press('C', {VK_CONTROL});
  Press('V', {VK_CONTROL});
  ASSERT_EQ(RFGetLinearText(Editor(), 0, -1), "a");
  Press('Z', {VK_CONTROL});
  ASSERT_TRUE(Editor());
  EXPECT_EQ(RFGetLinearText(Editor(), 0, -1), "a");
  Press('Z', {VK_CONTROL});
  ASSERT_TRUE(Editor());
  EXPECT_EQ(RFGetLinearText(Editor(), 0, -1), "");
}

TEST_F(CellEdit, ASecondClickOnTheNewEditorIsADoubleClick) {
  const POINT p = CellPoint(0, 0, 10);
  Click(p);
  ASSERT_TRUE(Editor());
  SimulateMouse(ed_->Handle(), p, MouseAction::Down);  // hits the cell editor now
  SimulateMouse(ed_->Handle(), p, MouseAction::Up);
  Application->ProcessMessages();
  ASSERT_TRUE(Editor());
  EXPECT_EQ(Editor()->GetSelText(), "alpha");
  // Later clicks are single clicks again.
  std::this_thread::sleep_for(std::chrono::milliseconds(GetDoubleClickTime() + 50));
  Click(p);
  EXPECT_EQ(Editor()->GetSelText(), "");
}

TEST_F(CellEdit, PressesInTheEditorReachTheOuterControlAsDeferredEvents) {
  std::vector<std::pair<TCustomRichFlow*, POINT>> presses;
  ed_->OnRFMouseDown = [&](TCustomRichFlow* sender, TMouseButton, TShiftState, Integer, Integer x, Integer y) {
    presses.push_back({sender, POINT{x, y}});
  };
  const POINT p = CellPoint(1, 0);
  Click(p);
  ASSERT_TRUE(Editor());
  ASSERT_EQ(presses.size(), 1u) << "the cell editor's press, once";
  EXPECT_EQ(presses[0].first, ed_);
  EXPECT_EQ(presses[0].second.x, p.x) << "in the outer control's coordinates";
  EXPECT_EQ(presses[0].second.y, p.y);
}

TEST_F(CellEdit, DragsOverTheEditorReachTheOuterControlsHandlersAtTheShiftedPoint) {
  auto* source = new TPanel(form_.get());
  source->SetParent(form_.get());
  source->SetBounds(410, 10, 60, 40);
  source->SetName("Source");
  TObject* endTarget = source;
  source->OnEndDrag = [&](TObject*, TObject* target, int, int) { endTarget = target; };
  std::vector<std::string> seen;
  auto record = [&](TObject* sender, TObject* src, const char* what, int x, int y) {
    seen.push_back(std::string(sender == ed_ && src == source ? "" : "? ") + what + " " + std::to_string(x) + "," +
                   std::to_string(y));
  };
  ed_->OnDragOver = [&](TObject* sender, TObject* src, int x, int y, TDragState state, bool& accept) {
    record(sender, src, state == dsDragEnter ? "enter" : state == dsDragMove ? "move" : "leave", x, y);
  };
  ed_->OnDragDrop = [&](TObject* sender, TObject* src, int x, int y) { record(sender, src, "drop", x, y); };
  Click(CellPoint(1, 0));
  ASSERT_TRUE(Editor());
  const POINT p{4, 3};
  const std::string at = std::to_string(p.x + Editor()->Left()) + "," + std::to_string(p.y + Editor()->Top());

  MouseAt(source->Handle(), {5, 5}, MouseAction::Move);
  source->BeginDrag(true);
  MouseAt(Editor()->Handle(), p, MouseAction::Move);
  MouseAt(Editor()->Handle(), p, MouseAction::Up);
  EXPECT_EQ(seen, (std::vector<std::string>{"enter " + at, "move " + at, "leave " + at, "drop " + at}));
  EXPECT_EQ(endTarget, Editor()) << "the drop went to the cell editor";

  // Without the outer control's handler the editor refuses, as the outer control would.
  ed_->OnDragOver = nullptr;
  MouseAt(source->Handle(), {5, 5}, MouseAction::Move);
  source->BeginDrag(true);
  MouseAt(Editor()->Handle(), p, MouseAction::Move);
  MouseAt(Editor()->Handle(), p, MouseAction::Up);
  EXPECT_EQ(endTarget, nullptr);
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(CellEdit, TheEditorFreesItselfOnItsPostedMessage) {
  Click(CellPoint(0, 0, 10));
  ASSERT_TRUE(Editor());
  const std::string open = RFF();
  PostMessage(Editor()->Handle(), WM_RFDESTROYCELLEDITOR, 0, 0);
  Application->ProcessMessages();
  EXPECT_FALSE(Editor());
  EXPECT_FALSE(ed_->InplaceEditor);
  EXPECT_EQ(CellText(table_->Cells(0, 0)), "alpha beta");
  EXPECT_EQ(GetFocus(), ed_->Handle());
  // Messages posted to a freed editor find no window; the table and the form go with an editor open.
  std::this_thread::sleep_for(std::chrono::milliseconds(GetDoubleClickTime() + 50));  // no double click
  Click(CellPoint(0, 0, 10));
  ASSERT_TRUE(Editor());
  HWND gone = Editor()->Handle();
  PostMessage(gone, WM_RFDESTROYCELLEDITOR, 0, 0);
  PostMessage(gone, WM_RFCELLMOVE, 6, 0);
  Application->ProcessMessages();
  EXPECT_FALSE(Editor());
  Click(CellPoint(1, 0));
  ASSERT_TRUE(Editor());
}

TEST_F(CellEdit, DraggingABorderClosesTheEditorAndReopensItWithItsCaret) {
  for (const auto& [column, outside] : {std::pair(true, false), std::pair(false, false), std::pair(true, true),
                                        std::pair(false, true)}) {
    SCOPED_TRACE(std::string(column ? "column border" : "row border") + (outside ? ", released outside" : ""));
    const int row = column ? 0 : 1;  // an empty cell right of (below) the border
    SetText(table_->Cells(row, 1), "");
    ed_->Format();
    Click(CellPoint(row, 1));
    ASSERT_TRUE(Editor());
    Type("xy");
    Press(VK_LEFT);
    // The border right of (below) the first column (row), dragged on with the button held, released inside
    // the table or beside it (below the table for a column border, right of it for a row border).
    Integer x = 0, y = 0;
    ASSERT_TRUE(Data()->GetItemCoords(1, x, y));
    const TRFTableItemFormattingInfo* info = table_->FormattingInfo.get();
    const Integer left = x - Data()->GetHOffs(), top = y - Data()->GetVOffs();
    const Integer colBorder = info->ColStarts[1] - (2 * table_->CellBorderWidth + table_->CellHSpacing + 1) / 2;
    const Integer rowBorder = info->RowStarts[1] - (2 * table_->CellBorderWidth + table_->CellVSpacing + 1) / 2;
    const Integer size = column ? info->ColWidths[0] : info->RowHeights[0], distance = column ? 20 : 10;
    const POINT down = column ? POINT{left + colBorder, top + info->RowStarts[0] + 3}
                              : POINT{left + info->ColStarts[0] + 3, top + rowBorder};
    const auto moved = [&](Integer d) { return column ? POINT{down.x + d, down.y} : POINT{down.x, down.y + d}; };
    const POINT release = !outside ? moved(distance)
                          : column ? POINT{moved(distance).x, top + info->TableHeight + 15}
                                   : POINT{left + info->TableWidth + 15, moved(distance).y};
    SimulateMouse(ed_->Handle(), down, MouseAction::Down);
    Application->ProcessMessages();
    EXPECT_FALSE(Editor()) << "closed while the border is dragged";
    EXPECT_EQ(CellText(table_->Cells(row, 1)), "xy");
    for (Integer d : {3, 6, distance}) SimulateMouse(ed_->Handle(), moved(d), MouseAction::Move);
    SimulateMouse(ed_->Handle(), release, MouseAction::Move);
    SimulateMouse(ed_->Handle(), release, MouseAction::Up);
    Application->ProcessMessages();
    EXPECT_EQ(column ? info->ColWidths[0] : info->RowHeights[0], size + distance);
    ASSERT_TRUE(Editor()) << "reopened after the drop";
    EXPECT_EQ(std::pair(Editor()->Row, Editor()->Col), std::pair(row, 1));
    EXPECT_EQ(GetFocus(), Editor()->Handle());
    const TRFTableCellData* cell = table_->Cells(row, 1);
    EXPECT_EQ(std::pair(Editor()->Left(), Editor()->Top()), std::pair(left + cell->Left, top + cell->Top))
        << "laid over the moved cell";
    EXPECT_EQ(std::pair(Editor()->Width(), Editor()->Height()), std::pair(cell->Width, cell->Height));
    Type("z");
    EXPECT_EQ(RFGetLinearText(Editor(), 0, -1), "xzy")
        << "typed at the caret kept over the resize";
    table_->DestroyInplaceEditor(true);
  }
}

// A drag from one cell to another selects the cells: the cell editor opened by the press goes, the table is
// the document's partially selected item and copying gives the cells, not the start cell's text.
TEST_F(CellEdit, DraggingOverCellsInTheEditorCopiesTheCells) {
  const char* texts[] = {"a0", "b0", "a1", "b1"};
  for (int i = 0; i < 4; ++i) SetText(table_->Cells(i / 2, i % 2), texts[i]);
  table_->RequestWidthRecalc();
  ed_->Format();
  DragFromFirstToLastCell();
  EXPECT_FALSE(Editor()) << "the start cell's editor frees itself";
  EXPECT_EQ(Data()->GetPartialSelectedItem(), table_);
  EXPECT_TRUE(table_->IsCellSelected(0, 0) && table_->IsCellSelected(1, 1));
  Clipboard()->SetAsText("old");
  ASSERT_TRUE(ed_->CopyDef());
  EXPECT_EQ(Clipboard()->AsText(), "a0\r\nb0\r\na1\r\nb1\r\n");
}

// Item hints over a cell: the cell's Hint for items without a hint of their own, the item's own first; the
// cell editor answers the same for its items.
TEST_F(CellEdit, CellItemsShowTheCellHint) {
  ed_->Options = ed_->Options | rfoShowItemHints;
  table_->Cells(0, 0)->Hint = "cell hint";
  SimulateMouse(ed_->Handle(), CellPoint(0, 0), MouseAction::Move);
  Application->ProcessMessages();
  EXPECT_EQ(ed_->Hint(), "cell hint");
  table_->Cells(0, 0)->GetItem(0)->SetExtraStrProperty(rfespHint, "own");
  SimulateMouse(ed_->Handle(), CellPoint(0, 0, 5), MouseAction::Move);
  Application->ProcessMessages();
  EXPECT_EQ(ed_->Hint(), "own");
  SimulateMouse(ed_->Handle(), CellPoint(1, 0), MouseAction::Move);
  Application->ProcessMessages();
  EXPECT_EQ(ed_->Hint(), "");
  Click(CellPoint(0, 0));
  ASSERT_TRUE(Editor());
  AnsiString hint;
  Editor()->RFData()->GetItemHint(Editor()->RFData(), 0, {}, hint);
  EXPECT_EQ(hint, "own");
  Editor()->RFData()->GetItem(0)->SetExtraStrProperty(rfespHint, "");
  Editor()->RFData()->GetItemHint(Editor()->RFData(), 0, {}, hint);
  EXPECT_EQ(hint, "cell hint");
}

// The cell editor paints what the cell shows: the cell's tiled picture, or in a transparent cell the table's
// picture; an empty picture leaves the colour.
TEST_F(CellEdit, TheEditorShowsTheCellsAndTheTablesPictures) {
  const auto picture = [](TColor color) {
    auto* bitmap = new TBitmap;
    bitmap->SetSize(6, 6);
    bitmap->Canvas()->Brush()->SetColor(color);
    bitmap->Canvas()->FillRect(Rect(0, 0, 6, 6));
    return TOwned<TBitmap>(bitmap);
  };
  const auto editorCentre = [this](int row, int col) {
    Click(CellPoint(row, col));
    EXPECT_TRUE(Editor());
    if (!Editor()) return TColor(clNone);
    TBitmap shot;
    shot.SetSize(Editor()->Width(), Editor()->Height());
    Editor()->InplaceData()->DrawBackground(shot.Canvas(), Rect(0, 0, Editor()->Width(), Editor()->Height()));
    const TColor color = shot.Canvas()->Pixels(Editor()->Width() - 2, Editor()->Height() - 2);
    table_->DestroyInplaceEditor(true);
    return color;
  };
  TRFTableCellData* pictured = table_->Cells(1, 1);
  pictured->SetImage(picture(clRed).get());
  pictured->SetStyle(rfbsTiled);
  EXPECT_EQ(editorCentre(1, 1), clRed) << "the cell's picture";
  table_->Color = clNone;
  table_->SetImage(picture(clBlue).get());
  table_->SetStyle(rfbsTiled);
  EXPECT_EQ(editorCentre(0, 1), clBlue) << "the table's picture under a transparent cell";
  EXPECT_EQ(editorCentre(1, 1), clRed) << "the cell's picture over the table's";
  table_->Cells(0, 1)->Color = clLime;
  EXPECT_EQ(editorCentre(0, 1), clLime) << "a cell colour of its own";
}

// A middle-aligned cell's editor begins below the cell's top, yet what the cell shows stays where it was
// before the cell was opened: its own picture with or without a colour, in a transparent cell the table's.
TEST_F(CellEdit, AMiddleCellShowsItsPicturesInPlaceWhileItIsEdited) {
  TBitmap stripes;  // a colour of its own on every row: any shift shows
  stripes.SetSize(4, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 4; ++x) stripes.Canvas()->SetPixels(x, y, static_cast<TColor>(RGB(y, 255 - y, 128)));
  SetText(table_->Cells(1, 0), "a");
  table_->Cells(1, 0)->AddTextWithBreaks("b\rc\rd\re", 0, 0, 0, {});
  TRFTableCellData* cell = table_->Cells(1, 1);
  cell->VAlign = rfcMiddle;
  table_->RequestWidthRecalc();
  ed_->Format();
  const auto column = [this, cell] {
    TBitmap shot;
    shot.SetSize(ed_->Width(), ed_->Height());
    ed_->PaintTo(shot.Canvas(), 0, 0);
    Integer x = 0, y = 0;
    EXPECT_TRUE(Data()->GetItemCoords(1, x, y));
    std::vector<TColor> pixels;
    for (int row = 0; row < ed_->Height(); ++row)
      pixels.push_back(shot.Canvas()->Pixels(x - Data()->GetHOffs() + cell->Left + cell->Width - 4, row));
    return pixels;
  };
  struct Case {
    const char* name;
    std::function<void()> setUp;
  } cases[] = {
      {"the cell's picture", [&] { cell->SetImage(&stripes); }},
      {"the cell's picture over its colour", [&] { cell->Color = clLime; }},
      {"the table's picture under a transparent cell",
       [&] {
         cell->SetImage(nullptr);
         cell->Color = clNone;
         table_->Color = clNone;
         table_->SetImage(&stripes);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    cell->SetStyle(rfbsTiled);
    table_->SetStyle(rfbsTiled);
    ed_->Invalidate();
    Application->ProcessMessages();
    const std::vector<TColor> before = column();
    Click(CellPoint(1, 1));
    ASSERT_TRUE(Editor());
    ASSERT_GT(cell->GetExtraVOffs(), 0);
    Application->ProcessMessages();
    EXPECT_EQ(column(), before);
    table_->DestroyInplaceEditor(true);
  }
}

// A control in a cell reports to the editor's OnControlAction, with the cell's item number.
TEST_F(CellEdit, ControlsInCellsReachOnControlAction) {
  auto* button = TRFControlItemInfo::CreateWithControl(new TButton(nullptr), 0);
  button->Control->SetBounds(0, 0, 20, 10);
  button->ParaNo = -1;
  table_->Cells(1, 1)->AddItem("", button);
  table_->RequestWidthRecalc();
  ed_->Format();
  std::vector<std::pair<Integer, TControl*>> actions;
  ed_->OnControlAction = [&actions](TCustomRichFlow*, Integer action, Integer itemNo, TControl*& control) {
    if (itemNo == 1) actions.emplace_back(action, control);
  };
  Data()->SetRFFOptions(Data()->GetRFFOptions() | rffoSaveControlsBody);
  RFF();
  const std::vector<std::pair<Integer, TControl*>> expected{{5, button->Control.get()}, {6, button->Control.get()}};
  EXPECT_EQ(actions, expected);
}

// Tab in the last cell when no row may be added, and Shift+Tab in the first: a beep, the editor stays.
TEST_F(CellEdit, TabPastTheGridBeepsAndStays) {
  struct Case {
    const char* Name;
    bool ReadOnly, TabAddsRow, Shift;
    int Row, Col;
  };
  const Case cases[] = {{"read-only editor", true, true, false, 1, 1},
                        {"rows not added by Tab", false, false, false, 1, 1},
                        {"Shift+Tab in the first cell", false, true, true, 0, 0}};
  int beeps = 0;
  style_.UseSound = true;
  MessageBeepHandler = [&beeps](UINT) { ++beeps; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ed_->SetReadOnly(c.ReadOnly);
    TableTabAddsRow = c.TabAddsRow;
    Click(CellPoint(c.Row, c.Col));
    ASSERT_TRUE(Editor());
    beeps = 0;
    Press(VK_TAB, c.Shift ? std::initializer_list<UINT>{VK_SHIFT} : std::initializer_list<UINT>{});
    Application->ProcessMessages();
    ASSERT_TRUE(Editor());
    EXPECT_EQ(std::pair(Editor()->Row, Editor()->Col), std::pair(c.Row, c.Col));
    EXPECT_EQ(table_->RowCount(), 2);
    EXPECT_GE(beeps, 1);
    table_->DestroyInplaceEditor(true);
  }
  MessageBeepHandler = nullptr;
  TableTabAddsRow = true;
  ed_->SetReadOnly(false);
}

// An edited cell is measured from its editor as it was before: with a resolution (the document's minimal-width
// queries) and without (the layout), a cell with words and an empty cell alike.
TEST_F(CellEdit, AnOpenEditorLeavesTheTablesMinimalWidth) {
  const auto widths = [this] {
    return std::pair(Data()->CalculateMinItemWidth(1), table_->CalcMinWidth(nullptr, nullptr, true));
  };
  const auto before = widths();
  for (const auto& [row, col] : {std::pair{0, 0}, std::pair{1, 1}}) {
    Click(CellPoint(row, col));
    ASSERT_TRUE(Editor());
    EXPECT_EQ(widths(), before) << "cell " << row << col;
  }
  table_->DestroyInplaceEditor(true);
}

// A line typed into a paragraph that does not wrap widens the table past the document: the whole document is
// formatted again, so its width and the scroll range take the table in.
TEST_F(CellEdit, AnUnbreakableLineTypedIntoACellWidensTheDocument) {
  const int noWrap = style_.ParaStyles()->Count();
  style_.ParaStyles()->Add()->Options = TRFParaOptions{rfpaoNoWrap};
  table_->Cells(0, 1)->GetItem(0)->ParaNo = noWrap;
  table_->RequestWidthRecalc();
  ed_->Format();
  const Integer width = Data()->DocumentWidth();
  Click(CellPoint(0, 1));
  ASSERT_TRUE(Editor());
  Type("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
  const Integer tableWidth = table_->FormattingInfo->TableWidth;
  ASSERT_GT(tableWidth, width);
  EXPECT_GE(Data()->DocumentWidth(), tableWidth);
  EXPECT_GE(ed_->HScrollMax(), tableWidth);
  table_->DestroyInplaceEditor(true);
}

// A reformatting pass (after the style sheet changed) reformats an open cell editor whose width stayed:
// its content takes the new paragraph spacing at once and the row follows it.
TEST_F(CellEdit, ReformattingTheDocumentReformatsTheOpenEditor) {
  Click(CellPoint(0, 0));
  ASSERT_TRUE(Editor());
  const Integer width = Editor()->Width(), height = Editor()->EditData()->DocumentHeight();
  const Integer row = table_->FormattingInfo->RowHeights[0];
  style_.ParaStyles()->GetItem(0)->SpaceBefore = 30;
  ed_->Reformat();
  ASSERT_TRUE(Editor());
  EXPECT_EQ(Editor()->Width(), width);
  EXPECT_GT(Editor()->EditData()->DocumentHeight(), height);
  EXPECT_GT(table_->FormattingInfo->RowHeights[0], row);
}

// A table removed (undo off) while its column border is dragged: the document lets go of it first, so the
// moves and the release that follow never reach the freed table.
TEST_F(CellEdit, ATableRemovedDuringABorderDragIsNotCalledAgain) {
  Integer x = 0, y = 0;
  ASSERT_TRUE(Data()->GetItemCoords(1, x, y));
  const TRFTableItemFormattingInfo* info = table_->FormattingInfo.get();
  const POINT down{x - Data()->GetHOffs() + info->ColStarts[1] -
                       (2 * table_->CellBorderWidth + table_->CellHSpacing + 1) / 2,
                   y - Data()->GetVOffs() + info->RowStarts[0] + 3};
  SimulateMouse(ed_->Handle(), down, MouseAction::Down);
  SimulateMouse(ed_->Handle(), POINT{down.x + 5, down.y}, MouseAction::Move);
  Application->ProcessMessages();
  ed_->SetUndoLimit(0);
  Data()->DeleteItems(1, 1);
  table_ = nullptr;
  EXPECT_EQ(Data()->LastMouseItem(), nullptr);
  ed_->Format();
  for (int d : {8, 12}) SimulateMouse(ed_->Handle(), POINT{down.x + d, down.y}, MouseAction::Move);
  SimulateMouse(ed_->Handle(), POINT{down.x + 12, down.y}, MouseAction::Up);
  Application->ProcessMessages();
  EXPECT_EQ(Data()->ItemCount(), 1);
}

// Drags from the first to the last cell: the four cells are selected, no editor stays open.
class SelectedCells : public CellEdit {
 protected:
  void SetUp() override {
    CellEdit::SetUp();
    const char* texts[] = {"a0", "b0", "a1", "b1 b1 b1 b1 b1 b1 b1 b1 b1 b1 b1 b1 b1 b1 b1 b1 b1 b1 b1 b1"};
    for (int i = 0; i < 4; ++i) SetText(table_->Cells(i / 2, i % 2), texts[i]);
    table_->RequestWidthRecalc();
    ed_->Format();
    ed_->ClearUndo();
    style_.UseSound = true;
    MessageBeepHandler = [this](UINT) { ++beeps_; };
  }
  void TearDown() override { MessageBeepHandler = nullptr; }
  void SelectCells() {
    std::this_thread::sleep_for(std::chrono::milliseconds(GetDoubleClickTime() + 50));  // no double click
    DragFromFirstToLastCell();
    ASSERT_FALSE(Editor());
    ASSERT_TRUE(table_->IsCellSelected(0, 0) && table_->IsCellSelected(1, 1));
  }
  int beeps_ = 0;
};

// The deleting keys, Cut and WM_CLEAR empty the selected cells: the grid stays, the tall row shrinks at once,
// Cut puts the texts on the clipboard, and one Undo brings the cells back.
TEST_F(SelectedCells, DeletingEmptiesTheCellsAsOneUndoGroup) {
  struct Case {
    const char* Name;
    UINT Key;  // 0: WM_CLEAR
    std::initializer_list<UINT> Modifiers;
    bool Cuts;
  };
  const Case cases[] = {{"Backspace", VK_BACK, {}, false},
                        {"Delete", VK_DELETE, {}, false},
                        {"Shift+Delete", VK_DELETE, {VK_SHIFT}, true},
                        {"Ctrl+X", 'X', {VK_CONTROL}, true},
                        {"WM_CLEAR", 0, {}, false}};
  const std::string before = RFF();
  const Integer tallRow = table_->FormattingInfo->RowHeights[1];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SelectCells();
    Clipboard()->SetAsText("old");
    if (c.Key) Press(c.Key, c.Modifiers);
    else SendMessage(ed_->Handle(), WM_CLEAR, 0, 0);
    Application->ProcessMessages();
    EXPECT_EQ(Grid(table_), "(1x1) (1x1) | (1x1) (1x1)");
    EXPECT_EQ(Data()->ItemCount(), 2) << "the table stays";
    EXPECT_LT(table_->FormattingInfo->RowHeights[1], tallRow) << "the row shrinks at once";
    EXPECT_EQ(Clipboard()->AsText().substr(0, 8), c.Cuts ? "a0\r\nb0\r\n" : "old");
    EXPECT_EQ(beeps_, 0);
    EXPECT_EQ(Data()->UndoList->Count(), 1);
    ed_->Undo();
    Application->ProcessMessages();
    EXPECT_EQ(RFF(), before);
    ed_->ClearUndo();
  }
}

// Items of cells reach OnItemAction through the table's document, and those of cells an undo record keeps
// through that record's document: emptying selected cells moves their texts to the undo list, clearing the
// undo frees them.
TEST_F(SelectedCells, ItemsOfCellsReachOnItemAction) {
  std::vector<std::pair<TRFItemAction, std::string>> actions;
  ed_->OnItemAction = [&](TCustomRichFlow* sender, TRFItemAction action, TCustomRFItemInfo* item, AnsiString&,
                          TCustomRFData* rfData) {
    EXPECT_EQ(sender, ed_);
    if (rfData == Data()) actions.emplace_back(action, std::string(item->ItemText));
  };
  SelectCells();
  Press(VK_DELETE);
  ASSERT_EQ(Grid(table_), "(1x1) (1x1) | (1x1) (1x1)");
  using A = std::pair<TRFItemAction, std::string>;
  EXPECT_NE(std::find(actions.begin(), actions.end(), A{rfiaMovingToUndoList, "a0"}), actions.end());
  EXPECT_NE(std::find(actions.begin(), actions.end(), A{rfiaMovingToUndoList, "b0"}), actions.end());
  actions.clear();
  ed_->ClearUndo();
  EXPECT_NE(std::find(actions.begin(), actions.end(), A{rfiaDestroying, "a0"}), actions.end());
  EXPECT_NE(std::find(actions.begin(), actions.end(), A{rfiaDestroying, "b0"}), actions.end());
  ed_->OnItemAction = nullptr;
}

// Typing, pasting and Enter over selected cells beep; so does deleting protected content, a read-only editor
// and a table without rftoEditing. Nothing changes.
TEST_F(SelectedCells, OtherChangesAndRefusedDeletionsBeep) {
  Clipboard()->SetAsText("pasted");
  struct Case {
    const char* Name;
    std::function<void()> Prepare, Act;
  };
  const Case cases[] = {
      {"typed character", [] {}, [this] { Type("q"); }},
      {"Ctrl+V", [] {}, [this] { Press('V', {VK_CONTROL}); }},
      {"Enter", [] {}, [this] { Press(VK_RETURN); }},
      {"protected text",
       [this] {
         table_->Cells(1, 1)->GetItem(0)->StyleNo = Bold;
         style_.TextStyles()->GetItem(Bold)->Protection = {rfprDeleteProtect};
       },
       [this] { Press(VK_DELETE); }},
      {"read-only", [this] { ed_->SetReadOnly(true); }, [this] { Press(VK_BACK); }},
      {"no rftoEditing", [this] { table_->Options.Exclude(rftoEditing); }, [this] { Press('X', {VK_CONTROL}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Prepare();
    const std::string prepared = RFF();
    SelectCells();
    beeps_ = 0;
    c.Act();
    Application->ProcessMessages();
    EXPECT_GE(beeps_, 1);
    EXPECT_EQ(RFF(), prepared);
    EXPECT_EQ(Data()->ItemCount(), 2);
    ed_->SetReadOnly(false);
  }
}

struct StructureCase {
  const char* Name;
  int EditRow, EditCol;  // -1: no cell edited
  bool Rows;             // rows, else columns
  int Index, Count;
  int Row, Col;          // where the editor opens again
};

// Deleting rows or columns ends editing and opens the editor again: on the edited cell moved over the
// deleted lines, or on the first cell of the first deleted line, kept inside the grid; the caret at the start.
TEST_F(CellEdit, DeletingLinesReopensTheEditor) {
  const StructureCase cases[] = {
      {"edited row below the deleted one", 2, 1, true, 0, 1, 1, 1},
      {"edited row deleted", 1, 1, true, 1, 1, 1, 1},
      {"no editor, the last rows deleted", -1, -1, true, 1, 2, 0, 0},
      {"edited column right of the deleted one", 1, 2, false, 0, 1, 1, 1},
      {"no editor, the last column deleted", -1, -1, false, 2, 1, 0, 1},
  };
  for (const StructureCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ed_->SetFocus();
    Data()->Clear();
    table_ = InsertTable(3, 3);
    ed_->Format();
    if (c.EditRow >= 0) {
      Click(CellPoint(c.EditRow, c.EditCol));
      ASSERT_TRUE(Editor());
      Type("xy");
    }
    if (c.Rows) table_->DeleteRows(c.Index, c.Count, false);
    else table_->DeleteCols(c.Index, c.Count, false);
    ed_->Format();
    ASSERT_TRUE(Editor());
    EXPECT_EQ(std::pair(Editor()->Row, Editor()->Col), std::pair(c.Row, c.Col));
    EXPECT_EQ(std::pair(Editor()->GetCurItemNo(), Editor()->GetOffsetInCurItem()), std::pair(0, 1));
    EXPECT_EQ(Invariants(table_), "");
    table_->DestroyInplaceEditor(true);
  }
  // Without rftoEditing no editor opens.
  table_->Options.Exclude(rftoEditing);
  table_->DeleteRows(0, 1, false);
  EXPECT_FALSE(Editor());
}

// Inserting rows or columns ends editing (the typed text stays in its cell, which moves) and selects the
// new lines when asked; undo through the outer editor restores the document.
TEST_F(CellEdit, InsertingLinesEndsEditingAndSelectsThem) {
  const std::string before = RFF();
  Click(CellPoint(1, 1));
  ASSERT_TRUE(Editor());
  Type("xy");
  table_->InsertRows(0, 1, -1, true);
  EXPECT_FALSE(Editor());
  EXPECT_EQ(CellText(table_->Cells(2, 1)), "xy");
  EXPECT_EQ(Data()->GetPartialSelectedItem(), table_);
  EXPECT_TRUE(table_->IsCellSelected(0, 0) && table_->IsCellSelected(0, 1));
  EXPECT_FALSE(table_->IsCellSelected(1, 0));
  table_->InsertCols(2, 1, -1, false);
  EXPECT_FALSE(table_->StateFlags.Contains(rftsCellsSelected)) << "the selection goes";
  EXPECT_EQ(Invariants(table_), "");
  ed_->Format();
  for (int guard = 0; guard < 100 && (ed_->UndoAction() != rfutNone || (Editor() && Editor()->UndoAction())); ++guard) {
    ed_->Undo();
    Application->ProcessMessages();
  }
  table_->DestroyInplaceEditor(true);
  EXPECT_EQ(RFF(), before);
}

// The caret moving into the table from the text around it edits the cell it arrives at.
TEST_F(CellEdit, TheCaretArrivingAtTheTableEditsACell) {
  Data()->AddRawText("after", 0, 0);
  ed_->Format();
  const int after = Data()->ItemCount() - 1;
  const struct {
    const char* Name;
    int Item, Offs;  // item -1: "after"
    UINT Key;
    int Row, Col, CaretOffs;
  } cases[] = {
      {"right, before the table", 1, 0, VK_RIGHT, 0, 0, 1},
      {"left, after the table", 1, 1, VK_LEFT, 1, 1, 1},
      {"down from the text above", 0, 3, VK_DOWN, 0, 0, 1},
      {"up from the text below", -1, 3, VK_UP, 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    table_->DestroyInplaceEditor(true);
    ed_->SetFocus();
    Data()->SetCaretAt(c.Item < 0 ? after : c.Item, c.Offs, false);
    Press(c.Key);
    ASSERT_TRUE(Editor());
    EXPECT_EQ(std::pair(Editor()->Row, Editor()->Col), std::pair(c.Row, c.Col));
    EXPECT_EQ(Editor()->GetOffsetInCurItem(), c.CaretOffs);
    EXPECT_EQ(GetFocus(), Editor()->Handle());
  }
  // Without rftoEditing the caret steps over the table.
  table_->DestroyInplaceEditor(true);
  table_->Options.Exclude(rftoEditing);
  ed_->SetFocus();
  Data()->SetCaretAt(1, 0, false);
  Press(VK_RIGHT);
  EXPECT_FALSE(Editor());
  EXPECT_EQ(std::pair(ed_->GetCurItemNo(), ed_->GetOffsetInCurItem()), std::pair(1, 1));
}

// Shift with an arrow moves the far corner of the selected cells, inside the grid; from a cell editor it
// leaves into a cell selection.
TEST_F(CellEdit, ShiftWithArrowsMovesTheSelectedCorner) {
  auto corner = [&] { return std::pair(table_->SelRowOffs, table_->SelColOffs); };
  Click(CellPoint(0, 0));
  ASSERT_TRUE(Editor());
  Press(VK_END);
  Press(VK_RIGHT, {VK_SHIFT});
  EXPECT_FALSE(Editor());
  EXPECT_EQ(Data()->GetPartialSelectedItem(), table_);
  EXPECT_EQ(corner(), std::pair(0, 1));
  ASSERT_EQ(GetFocus(), ed_->Handle());
  Press(VK_RIGHT, {VK_SHIFT});
  EXPECT_EQ(corner(), std::pair(0, 1)) << "the last column";
  Press(VK_DOWN, {VK_SHIFT});
  EXPECT_EQ(corner(), std::pair(1, 1));
  EXPECT_TRUE(table_->IsCellSelected(1, 1));
  Press(VK_UP, {VK_SHIFT});
  Press(VK_LEFT, {VK_SHIFT});
  EXPECT_FALSE(table_->StateFlags.Contains(rftsCellsSelected)) << "back at the start cell";
}

// While cells are selected the editor draws no caret of its own, also when it draws its caret itself.
TEST_F(CellEdit, NoSelfDrawnCaretWhileCellsAreSelected) {
  int drawn = 0;
  ed_->OnDrawCustomCaret = [&](TCustomRichFlowEdit*, TCanvas*, const TRect&) { ++drawn; };
  ed_->CustomCaretInterval = 1000;
  Click(CellPoint(0, 0));
  Press(VK_END);
  Press(VK_RIGHT, {VK_SHIFT});
  ASSERT_EQ(Data()->GetPartialSelectedItem(), table_);
  ASSERT_EQ(GetFocus(), ed_->Handle());
  drawn = 0;
  Press(VK_DOWN, {VK_SHIFT});
  ASSERT_TRUE(table_->IsCellSelected(1, 1));
  EXPECT_EQ(drawn, 0);
  ed_->OnDrawCustomCaret = nullptr;
}

// Activating a cell in an editor opens its editor; the document releasing the edited cell leaves no cell
// active.
TEST_F(CellEdit, ActivatingACellEditsItAndReleasingItEndsTheActiveCell) {
  table_->ActivateCell(1, 0);
  ASSERT_TRUE(Editor());
  EXPECT_EQ(std::pair(Editor()->Row, Editor()->Col), std::pair(1, 0));
  EXPECT_EQ(std::pair(table_->ActiveRow, table_->ActiveCol), std::pair(1, 0));
  table_->DestroyInplaceEditor(true);
  EXPECT_EQ(std::pair(table_->ActiveRow, table_->ActiveCol), std::pair(-1, -1));
  // Clearing the cell selection ends editing as well: the typed text goes back into the cell.
  Click(CellPoint(0, 1));
  ASSERT_TRUE(Editor());
  Type("z");
  table_->ClearCellSelection();
  EXPECT_FALSE(Editor());
  EXPECT_EQ(CellText(table_->Cells(0, 1)), "z");
  EXPECT_EQ(std::pair(table_->ActiveRow, table_->ActiveCol), std::pair(-1, -1));
}

// In a read-only editor the edited cell's hyperlinks are numbered by its editor in their place among the
// document's: the next cell's link keeps its number.
TEST_F(CellEdit, TheEditedCellsHyperlinksKeepTheirPlaceInTheNumbering) {
  TFontInfo* link = style_.TextStyles()->Add();
  link->FontName = "Courier New";
  link->Jump = true;
  const Integer linkStyle = style_.TextStyles()->Count() - 1;
  table_->Cells(0, 0)->AddTextTag("site", linkStyle, {}, -1);
  table_->Cells(1, 1)->AddTextTag("far", linkStyle, {}, -1);
  table_->RequestWidthRecalc();
  ed_->Format();
  ed_->SetReadOnly(true);
  Click(CellPoint(0, 0));
  ASSERT_TRUE(Editor());
  Data()->EnableJumps(true);
  EXPECT_EQ(Editor()->EditData()->FirstJumpNo, 0);
  EXPECT_EQ(Editor()->EditData()->JumpCount(), 1);
  EXPECT_EQ(table_->Cells(1, 1)->GetItem(1)->LinkNo, 1);
}

// With Ctrl held in a cell editor the outer editor's hyperlinks become active, the cell's numbered in their
// place among the document's (the number a click on the cell's link reports); letting Ctrl go ends the mode
// in both.
TEST_F(CellEdit, CtrlInTheCellActivatesTheDocumentsHyperlinks) {
  TFontInfo* link = style_.TextStyles()->Add();
  link->FontName = "Courier New";
  link->Jump = true;
  const Integer linkStyle = style_.TextStyles()->Count() - 1;
  Data()->GetItem(0)->StyleNo = linkStyle;  // "before"
  table_->Cells(0, 0)->AddTextTag("site", linkStyle, {}, -1);
  table_->RequestWidthRecalc();
  ed_->Format();
  Click(CellPoint(0, 0));
  ASSERT_TRUE(Editor());
  TRFEditRFData* cell = Editor()->EditData();
  SimulateKey(Editor()->Handle(), VK_CONTROL, true);
  Application->ProcessMessages();
  EXPECT_TRUE(Data()->GetDocumentFlags() & dfUseJumps);
  EXPECT_TRUE(cell->GetDocumentFlags() & dfUseJumps);
  EXPECT_EQ(Data()->JumpCount(), 2);
  EXPECT_EQ(cell->FirstJumpNo + cell->GetItem(1)->LinkNo, 1);
  SimulateKey(Editor()->Handle(), VK_CONTROL, false);
  Application->ProcessMessages();
  ASSERT_TRUE(Editor());
  EXPECT_FALSE(Data()->GetDocumentFlags() & dfUseJumps);
  EXPECT_FALSE(cell->GetDocumentFlags() & dfUseJumps);
}

// The editor's document stands where its cell does in the outer document: a word at a point of the outer
// control is found in the open editor, and the editor's document names the cell's place in the table.
TEST_F(CellEdit, TheEditorsDocumentAnswersForItsCellsPlace) {
  Click(CellPoint(0, 0));
  ASSERT_TRUE(Editor());
  const POINT p = CellPoint(0, 0, 60);
  AnsiString word;
  int itemNo, offs;
  Integer styleNo;
  TCustomRFFormattedData* found = nullptr;
  ASSERT_TRUE(Data()->GetWordAt(p.x, p.y, true, word, itemNo, offs, styleNo, &found));
  EXPECT_EQ(word, "beta");
  EXPECT_EQ(found, Editor()->EditData());
  TRFSubDocLocation* location = nullptr;
  Editor()->EditData()->GetParentInfo(itemNo, location);
  EXPECT_EQ(itemNo, 1);
  auto* place = dynamic_cast<TRFTableStoreSubRFData*>(location);
  ASSERT_TRUE(place);
  EXPECT_EQ(std::pair(place->Row, place->Col), std::pair(0, 0));
}

// After the outer control with a fixed background picture (FullRedraw) scrolls, a transparent cell editor
// paints again (the background behind it moved); one over a cell with a colour does not.
TEST_F(CellEdit, OnlyATransparentEditorRepaintsAfterTheOuterControlScrolls) {
  TBitmap picture;
  picture.SetSize(16, 16);
  ed_->SetBackgroundBitmap(&picture);
  ed_->SetBackgroundStyle(bsCentered);
  ASSERT_TRUE(ed_->FullRedraw);
  table_->Color = clNone;
  int editorPaints = 0;
  ed_->OnPaint = [&](TCustomRichFlow* sender, TCanvas*, bool) { editorPaints += sender == Editor(); };
  for (const bool transparent : {true, false}) {
    SCOPED_TRACE(transparent ? "transparent cell" : "coloured cell");
    table_->Cells(0, 1)->Color = transparent ? clNone : clLime;
    Click(CellPoint(0, 1));
    ASSERT_TRUE(Editor());
    EXPECT_EQ(Editor()->Transparent, transparent);
    Application->ProcessMessages();
    editorPaints = 0;
    ed_->RefreshInplaceChain(false);  // what a scroll of the outer control ends with
    Application->ProcessMessages();
    EXPECT_EQ(editorPaints > 0, transparent);
    table_->DestroyInplaceEditor(true);
  }
}

// A press on the document outside the table closes the cell editor and gives the outer editor the caret there.
TEST_F(CellEdit, APressOutsideTheTableClosesTheEditor) {
  Click(CellPoint(0, 1));
  ASSERT_TRUE(Editor());
  Type("x");
  Integer bx = 0, by = 0;
  ASSERT_TRUE(Data()->GetItemCoords(0, bx, by));
  Click(POINT{bx - Data()->GetHOffs() + 4, by - Data()->GetVOffs() + 4});  // on "before"
  EXPECT_FALSE(Editor());
  EXPECT_EQ(CellText(table_->Cells(0, 1)), "x");
  EXPECT_EQ(Data()->GetCurItemNo(), 0);
  EXPECT_EQ(GetFocus(), ed_->Handle());
}

// A table in a cell: its cells are edited in place inside the cell's editor; typing and Tab there, and
// closing the outer cell's editor, leave the text in the inner cells. The inner editor shows the colour the outer table gives the cell.
TEST_F(CellEdit, ATableInACellIsEditedInPlace) {
  table_->Color = clYellow;
  TRFTableItemInfo* inner = NestTableInCell(1, 1);
  inner->Color = clNone;
  const auto innerPoint = [&](int col) {
    Integer x0, y0;
    inner->Cells(0, col)->GetOriginEx(x0, y0);
    return POINT{x0 - Data()->GetHOffs() + 2, y0 - Data()->GetVOffs() + 3};
  };
  Click(innerPoint(0));  // one click opens the outer cell's editor and, in it, the inner cell's
  ASSERT_TRUE(inner->CellEditor);
  EXPECT_EQ(ed_->InnermostEditor(), inner->CellEditor);
  EXPECT_EQ(inner->CellEditor->Color(), clYellow);
  Type("q");
  Press(VK_TAB);
  ASSERT_TRUE(inner->CellEditor);
  EXPECT_EQ(inner->CellEditor->Col, 1);
  Type("r");
  table_->DestroyInplaceEditor(true);
  EXPECT_FALSE(table_->CellEditor);
  EXPECT_FALSE(inner->CellEditor);
  EXPECT_EQ(CellText(inner->Cells(0, 0)), "q");
  EXPECT_EQ(CellText(inner->Cells(0, 1)), "r");
}

// One click into another cell while a cell is edited moves the editing there: the typed text lands in that cell,
// in a flat table and in a table nested in a cell (another inner cell, then a cell of the outer table).
TEST_F(CellEdit, OneClickIntoAnotherCellEditsThatCell) {
  Click(CellPoint(0, 1));
  Type("x");
  Click(CellPoint(1, 0));
  ASSERT_TRUE(Editor());
  EXPECT_EQ(std::pair(Editor()->Row, Editor()->Col), std::pair(1, 0));
  Type("Q");
  table_->DestroyInplaceEditor(true);
  EXPECT_EQ(CellText(table_->Cells(0, 1)), "x");
  EXPECT_EQ(CellText(table_->Cells(1, 0)), "Q");
  EXPECT_EQ(Data()->ItemCount(), 2) << "nothing typed after the table";

  TRFTableItemInfo* inner = NestTableInCell(1, 1);
  // in the outer editor's client area; while the outer cell is edited the inner table lies in its editor
  const auto innerPoint = [&](int col) {
    Integer x0, y0;
    inner->Cells(0, col)->GetOriginEx(x0, y0);
    if (Editor()) return POINT{x0 + Editor()->Left() + 2, y0 + Editor()->Top() + 3};
    return POINT{x0 - Data()->GetHOffs() + 2, y0 - Data()->GetVOffs() + 3};
  };
  Click(innerPoint(0));
  Type("q");
  Click(innerPoint(1));
  ASSERT_TRUE(inner->CellEditor);
  EXPECT_EQ(inner->CellEditor->Col, 1);
  Type("r");
  Click(CellPoint(0, 0, 2));
  ASSERT_TRUE(Editor());
  EXPECT_EQ(std::pair(Editor()->Row, Editor()->Col), std::pair(0, 0));
  EXPECT_FALSE(inner->CellEditor);
  EXPECT_EQ(GetFocus(), Editor()->Handle());
  Type("s");  // the click put the caret before "alpha"
  table_->DestroyInplaceEditor(true);
  EXPECT_EQ(CellText(inner->Cells(0, 0)), "q");
  EXPECT_EQ(CellText(inner->Cells(0, 1)), "r");
  EXPECT_EQ(CellText(table_->Cells(0, 0)), "salpha beta");
}

// Events raised in an open cell editor reach a handler shared by the root editor with the root editor as Sender.
TEST_F(CellEdit, EventsOfTheCellEditorHaveTheRootEditorAsSender) {
  std::vector<TObject*> selects, itemActions, caretMeasures, caretDraws;
  ed_->OnSelect = [&](TObject* sender) { selects.push_back(sender); };
  ed_->OnItemAction = [&](TCustomRichFlow* sender, TRFItemAction, TCustomRFItemInfo*, AnsiString&, TCustomRFData*) {
    itemActions.push_back(sender);
  };
  ed_->CustomCaretInterval = 1000;
  ed_->OnMeasureCustomCaret = [&](TCustomRichFlowEdit* sender, TRect&) { caretMeasures.push_back(sender); };
  ed_->OnDrawCustomCaret = [&](TCustomRichFlowEdit* sender, TCanvas*, const TRect&) { caretDraws.push_back(sender); };
  Click(CellPoint(0, 0));
  ASSERT_TRUE(Editor());
  selects.clear();
  Press(VK_RIGHT, {VK_SHIFT});
  Press(VK_END);
  Press(VK_RETURN);  // a new paragraph item in the cell editor
  ASSERT_TRUE(Editor());
  ASSERT_FALSE(selects.empty());
  ASSERT_FALSE(itemActions.empty());
  ASSERT_FALSE(caretMeasures.empty());
  ASSERT_FALSE(caretDraws.empty());
  for (const auto* senders : {&selects, &itemActions, &caretMeasures, &caretDraws})
    for (TObject* sender : *senders) EXPECT_EQ(sender, ed_);
  table_->DestroyInplaceEditor(true);  // the handlers die with the test
  ed_->OnSelect = nullptr;
  ed_->OnItemAction = nullptr;
  ed_->OnMeasureCustomCaret = nullptr;
  ed_->OnDrawCustomCaret = nullptr;
}

// A right click on a word in a cell raises OnRFRightClick once with that word, the root editor as Sender and
// the point on the screen, whether the press opens the cell editor or lands in the open one.
TEST_F(CellEdit, ARightClickOnAWordInACellRaisesOnRFRightClick) {
  struct Click {
    TCustomRichFlow* Sender;
    std::string Word;
    Integer X, Y;
  };
  std::vector<Click> clicks;
  ed_->OnRFRightClick = [&](TCustomRichFlow* sender, const AnsiString& word, Integer, Integer x, Integer y) {
    clicks.push_back({sender, std::string(word), x, y});
  };
  const POINT p = CellPoint(0, 0, 10);
  for (const char* when : {"the press opens the editor", "the editor is open"}) {
    SCOPED_TRACE(when);
    clicks.clear();
    SimulateMouse(ed_->Handle(), p, MouseAction::Down, MouseButton::Right);
    SimulateMouse(ed_->Handle(), p, MouseAction::Up, MouseButton::Right);
    Application->ProcessMessages();
    ASSERT_TRUE(Editor());
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].Sender, ed_);
    EXPECT_EQ(clicks[0].Word, "alpha");
    const TPoint screen = ed_->ClientToScreen(Point(p.x, p.y));
    EXPECT_EQ(std::pair(clicks[0].X, clicks[0].Y), std::pair(screen.x, screen.y));
  }
  table_->DestroyInplaceEditor(true);
  ed_->OnRFRightClick = nullptr;
}

// While a cell is edited the outer editor's current item is the table (offset 1), its current item object the
// one at the cell editor's caret, and ClearUndo empties the cell editor's lists as well as its own.
TEST_F(CellEdit, TheCurrentItemAndClearUndoFollowTheOpenCellEditor) {
  Click(CellPoint(0, 0));
  ASSERT_TRUE(Editor());
  Type("x");
  EXPECT_EQ(std::pair(ed_->GetCurItemNo(), ed_->GetOffsetInCurItem()), std::pair(1, 1));
  ASSERT_TRUE(ed_->GetCurrentItem());
  EXPECT_NE(std::string(ed_->GetCurrentItem()->ItemText).find("alpha"), std::string::npos);
  ASSERT_NE(Editor()->UndoAction(), rfutNone);
  ed_->ClearUndo();
  EXPECT_EQ(Editor()->UndoAction(), rfutNone);
  EXPECT_EQ(Editor()->EditData()->RedoList->Count(), 0);
  EXPECT_EQ(ed_->UndoAction(), rfutNone);
}

// The editor of a middle-aligned cell in a tall row keeps the content centred as it grows: its top is the
// cell's top plus half of what its document leaves of the cell's height. It reads in the control's direction.
TEST_F(CellEdit, TheEditorOfAMiddleCellStaysCentredAndTakesTheControlsDirection) {
  ed_->SetBiDiMode(rfbdRightToLeft);
  table_->Cells(1, 0)->Clear();
  table_->Cells(1, 0)->AddTextWithBreaks("a\rb\rc\rd\re", 0, 0, 0, {});
  TRFTableCellData* cell = table_->Cells(1, 1);
  cell->VAlign = rfcMiddle;
  table_->RequestWidthRecalc();
  ed_->Format();
  Click(CellPoint(1, 1));
  ASSERT_TRUE(Editor());
  EXPECT_EQ(Editor()->BiDiMode(), rfbdRightToLeft);
  const auto offset = [&] {
    Integer x = 0, y = 0;
    EXPECT_TRUE(Data()->GetItemCoords(1, x, y));
    return Editor()->Top() - (y - Data()->GetVOffs() + cell->Top);
  };
  const Integer before = offset();
  EXPECT_EQ(before, (cell->Height - Editor()->EditData()->DocumentHeight()) / 2);
  EXPECT_GT(before, 0);
  Type("x");
  Press(VK_RETURN);
  Type("y");
  ASSERT_TRUE(Editor());
  EXPECT_LT(offset(), before) << "a line more: the editor begins higher";
  EXPECT_EQ(offset(), (cell->Height - Editor()->EditData()->DocumentHeight()) / 2);
  EXPECT_EQ(offset(), cell->GetExtraVOffs());
}

// In a read-only editor a click still opens the cell's editor, with the hyperlinks active; typing there
// beeps and changes nothing.
TEST_F(CellEdit, AReadOnlyEditorsCellOpensButTakesNoTyping) {
  style_.UseSound = true;
  int beeps = 0;
  MessageBeepHandler = [&](UINT) { ++beeps; };
  ed_->SetReadOnly(true);
  const std::string before = RFF();
  Click(CellPoint(0, 1));
  ASSERT_TRUE(Editor());
  EXPECT_TRUE(Data()->GetDocumentFlags() & dfUseJumps);
  Type("x");
  EXPECT_GT(beeps, 0);
  table_->DestroyInplaceEditor(true);
  EXPECT_EQ(RFF(), before);
  MessageBeepHandler = nullptr;
}

TEST_F(CellEdit, SavingWhileACellIsEditedKeepsTheCellsText) {
  Click(CellPoint(0, 0, 10));
  ASSERT_TRUE(Editor());
  Press(VK_END);
  Type("x");
  // the cell's items are in its editor: RFF and HTML take them from there
  EXPECT_NE(RFF().find("alpha betax"), std::string::npos);
  TRFMemoryStream html;
  ASSERT_TRUE(Data()->SaveHTMLToStream(&html, "", "t", {}, clNone, 0, 0, 0, 0, ""));
  const std::string text(static_cast<const char*>(html.Memory()), static_cast<std::size_t>(html.Size()));
  EXPECT_NE(text.find("alpha betax"), std::string::npos) << text;
  ASSERT_TRUE(Editor()) << "saving leaves the editor open";
}

// Going back from a plain cell to the bold text before the table reports the bold style, though the outer
// editor's own current style never changed: the released cell marks the document.
TEST_F(CellEdit, LeavingACellReportsTheCurrentStyleAgain) {
  Data()->GetItem(0)->StyleNo = Bold;
  ed_->Format();
  std::vector<Integer> reported;
  ed_->OnCurTextStyleChanged = [&](TObject*) { reported.push_back(ed_->InnermostEditor()->CurTextStyleNo()); };
  const TRFDrawLineInfo* before = Data()->DrawItems()->GetItems(0);
  const auto inBefore = [&](Integer dx) {
    return POINT{before->Left + dx - Data()->GetHOffs(), before->Top + 2 - Data()->GetVOffs()};
  };
  Click(inBefore(2));
  ASSERT_EQ(ed_->CurTextStyleNo(), Bold);
  Click(CellPoint(0, 1));
  ASSERT_TRUE(Editor());
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), 0);
  Click(inBefore(12));
  EXPECT_FALSE(Editor());
  EXPECT_EQ(reported.back(), Bold);
}

// While a cell is edited the outer editor's selection is the cell editor's: it answers, copies, cuts (one
// record on the outer undo list once the editor closes) and saves it, and so does the Sender of OnSelect.
TEST_F(CellEdit, TheOuterEditorActsOnTheOpenCellsSelection) {
  std::vector<std::string> seen;
  TGraphic* seenImage = nullptr;
  ed_->OnSelect = [&](TObject* sender) {
    auto* control = dynamic_cast<TCustomRichFlow*>(sender);
    if (!control || !control->SelectionExists()) return;
    seen.push_back(std::string(control == ed_ ? "" : "? ") + std::string(control->GetSelText()));
    seenImage = control->GetSelectedImage();
  };
  const auto saved = [&](auto save) {
    TMemoryStream stream;
    EXPECT_TRUE(save(&stream));
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  };
  const POINT p = CellPoint(0, 0, 10);
  Click(p);
  Click(p);  // a double click on "alpha"
  ASSERT_TRUE(Editor());
  ASSERT_EQ(Editor()->GetSelText(), "alpha");
  EXPECT_TRUE(ed_->SelectionExists());
  EXPECT_EQ(ed_->GetSelText(), "alpha");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "alpha");
  EXPECT_EQ(saved([&](TStream* s) { return ed_->SaveTextToStream("", s, 80, true, false); }), "alpha");
  const std::string rtf = saved([&](TStream* s) { return ed_->SaveRTFToStream(s, true); });
  EXPECT_NE(rtf.find("alpha"), std::string::npos);
  EXPECT_EQ(rtf.find("beta"), std::string::npos);
  const std::string rff = saved([&](TStream* s) { return ed_->SaveRFFToStream(s, true); });
  EXPECT_NE(rff.find("alpha"), std::string::npos);
  EXPECT_EQ(rff.find("before"), std::string::npos);

  Clipboard()->SetAsText("old");
  EXPECT_TRUE(ed_->CopyDef());
  EXPECT_EQ(Clipboard()->AsText(), "alpha");
  Clipboard()->SetAsText("old");
  ed_->Cut();
  EXPECT_EQ(Clipboard()->AsText(), "alpha");
  EXPECT_EQ(RFGetLinearText(Editor(), 0, -1), " beta");
  table_->DestroyInplaceEditor(true);
  EXPECT_EQ(CellText(table_->Cells(0, 0)), " beta");
  EXPECT_EQ(Data()->UndoList->Count(), 1);

  // A picture selected alone in the cell is the outer editor's selected picture.
  Click(CellPoint(1, 1));
  ASSERT_TRUE(Editor());
  auto* bitmap = new TBitmap;
  bitmap->SetSize(8, 8);
  ASSERT_TRUE(ed_->InsertPicture("", bitmap, 0));
  TRFEditRFData* cell = Editor()->EditData();
  const int picture = cell->GetCurItemNo();
  ASSERT_EQ(cell->GetItemStyle(picture), rfsPicture);
  Editor()->SetSelectionBounds(picture, 0, picture, 1);
  EXPECT_EQ(ed_->GetSelectedImage(), bitmap);
  EXPECT_EQ(seenImage, bitmap);
}

// The edit-control messages reach into cells: EM_SETSEL over a word of a cell opens the cell's editor with the
// word selected and EM_GETSEL answers it; ranges with ends in two cells, past the end or before the start
// change nothing, a reversed one selects backwards.
TEST_F(CellEdit, LinearSelectionsOpenTheCellAndAnswerFromIt) {
  const auto msg = [&](UINT m, WPARAM w, LPARAM l) { return static_cast<TControl*>(ed_)->Perform(m, w, l); };
  const auto sel = [&] {
    DWORD start = 99, end = 99;
    msg(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return std::pair(start, end);
  };
  ASSERT_EQ(RFGetLinearText(ed_, 14, 4), "beta");  // "before", "\r\r", "alpha ", "beta"
  msg(EM_SETSEL, 14, 18);
  ASSERT_TRUE(Editor());
  EXPECT_EQ(std::pair(Editor()->Row, Editor()->Col), std::pair(0, 0));
  EXPECT_EQ(Editor()->GetSelText(), "beta");
  EXPECT_EQ(ed_->GetSelText(), "beta");
  EXPECT_EQ(sel(), std::pair(DWORD{14}, DWORD{18}));
  struct Case {
    const char* name;
    WPARAM start;
    LPARAM end;
  } unchanged[] = {{"ends in two cells", 10, 19}, {"past the end", 14, 99}, {"before the start", WPARAM(-5), 3}};
  for (const Case& c : unchanged) {
    SCOPED_TRACE(c.name);
    msg(EM_SETSEL, c.start, c.end);
    ASSERT_TRUE(Editor());
    EXPECT_EQ(Editor()->GetSelText(), "beta");
    EXPECT_EQ(sel(), std::pair(DWORD{14}, DWORD{18}));
  }
  msg(EM_SETSEL, 13, 8);
  ASSERT_TRUE(Editor());
  EXPECT_EQ(Editor()->GetSelText(), "alpha");
  int start = 0, length = 0;
  RFGetLinearSelection(ed_, start, length);
  EXPECT_EQ(std::pair(start, length), std::pair(13, -5));
  msg(EM_SETSEL, 1, 3);  // back in the outer document: the editor closes
  EXPECT_FALSE(Editor());
  EXPECT_EQ(ed_->GetSelText(), "ef");
}

// Answers every word as right; with Hold set, holds the thread at the first "alpha" until a stop is asked of
// it (or a few seconds pass).
struct HoldingSpeller : TObject {
  bool Hold = false;
  std::atomic<bool> holding = false, heldUntilStopped = false;
  std::vector<std::string> asked;  // read by the test only while the thread stands still
  void Check(TCustomRichFlow* sender, const AnsiString& word, Integer, bool& misspelled) {
    misspelled = false;
    asked.push_back(word);
    if (word != "alpha" || !Hold || holding) return;
    auto* thread = static_cast<TRFWordEnumThread*>(sender->SpellingThread());
    holding = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (thread->State == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    heldUntilStopped = thread->State != 0;
  }
};

// Live spelling of the outer editor while the first cell is edited; it stops before the speller goes.
class CellEditSpelling : public CellEdit {
 protected:
  ~CellEditSpelling() override { ed_->StopLiveSpelling(); }
  TRFWordEnumThread* StartInFirstCell() {
    RFThreadStartup();
    Click(CellPoint(0, 0));
    EXPECT_TRUE(Editor());
    ed_->OnSpellingCheck = TRFSpellingCheckEvent(&speller_, &HoldingSpeller::Check);
    ed_->StartLiveSpelling();
    return dynamic_cast<TRFWordEnumThread*>(ed_->SpellingThread());
  }
  // Serves the thread and the window messages until done answers true (at most 20 s).
  static bool WaitUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) {
      Application->ProcessMessages();
      CheckSynchronize(5);
    }
    return done();
  }
  static bool Idle(TRFWordEnumThread* thread) {
    return WaitUntil([thread] { return thread->Suspended() && thread->State == 0 && !thread->Delayed; });
  }
  HoldingSpeller speller_;
};

// Tab while live spelling checks the open cell: the thread stands still while that editor's document goes,
// leaves it and goes on from the start of the document.
TEST_F(CellEditSpelling, TabHoldsLiveSpellingAndTakesItOutOfTheClosedEditor) {
  speller_.Hold = true;
  TRFWordEnumThread* thread = StartInFirstCell();
  ASSERT_TRUE(thread);
  ASSERT_TRUE(WaitUntil([&] { return speller_.holding.load(); })) << "the thread checks the open cell";
  Press(VK_TAB);
  ASSERT_TRUE(Editor());
  EXPECT_EQ(Editor()->Col, 1);
  EXPECT_TRUE(speller_.heldUntilStopped) << "stopped before the editor went";
  ASSERT_TRUE(Idle(thread));
  EXPECT_EQ(thread->CurData, Data()) << "the walk ends in the outer document";
  EXPECT_NE(std::find(speller_.asked.begin(), speller_.asked.end(), "beta"), speller_.asked.end())
      << "the rest of the closed cell is checked in the cell";
}

// A row deleted under the open cell while the walk stands in that cell's editor (the thread stands, as the
// change stopped it): the walk leaves the freed document before the thread goes on.
TEST_F(CellEditSpelling, DeletingTheEditedRowTakesLiveSpellingOutOfTheEditor) {
  TRFWordEnumThread* thread = StartInFirstCell();
  ASSERT_TRUE(thread);
  ASSERT_TRUE(Idle(thread));
  thread->CurData = Editor()->EditData();
  thread->ItemNo = 0;
  table_->DeleteRows(0, 1, false);  // the editor closes (another opens in the row left)
  EXPECT_EQ(table_->RowCount(), 1);
  ASSERT_TRUE(Idle(thread));
  EXPECT_EQ(thread->CurData, Data());
}

}  // namespace
}  // namespace qz::test
