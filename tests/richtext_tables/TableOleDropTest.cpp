// Dropping data through the editor's drop target into a table cell: the drop caret lies in the cell's
// document, the cell's editor opens and takes the data with its own undo, a selection moved in from the
// outer document leaves its place, and a table that allows no editing refuses.
#include "TableFixture.h"

#include "platform/gui/Ole.h"
#include "richtext/tables/table/RFTInplace.h"
#include "richtext/view/control/RFClipboardFormats.h"
#include "richtext/view/control/RFLinear.h"
#include "tests/dragdrop/FakeDataObject.h"
#include "tests/support/OwnDrag.h"

namespace qz::test {
namespace {

class TableOleDrop : public TableFixture {
 protected:
  static void SetUpTestSuite() {
    TableFixture::SetUpTestSuite();
    RFRegisterClipboardFormats();
  }
  // A 2 x 2 table after "before" whose last cell holds "drop here".
  void SetUp() override {
    table_ = InsertTable(2, 2);
    SetText(table_->Cells(1, 1), "drop here");
    table_->RequestWidthRecalc();
    ed_->Format();
  }
  IDropTarget* Target() { return RegisteredDropTarget(ed_->Handle()); }
  // The screen point before character `chars` of the first line of a cell holding "drop here" (the last
  // cell by default).
  POINT InCell(int chars, TRFTableCellData* cell = nullptr) {
    if (!cell) cell = table_->Cells(1, 1);
    Integer x0, y0;
    cell->GetOrigin(x0, y0);
    const TRFDrawLineInfo* d = cell->DrawItems()->GetItems(0);
    return ed_->ClientToScreen(POINT{x0 + d->Left + chars * (d->Width / 9) + 1 - Data()->GetHOffs(),
                                     y0 + d->Top + 2 - Data()->GetVOffs()});
  }
  DWORD DropAt(IDataObject* data, POINT p, DWORD keyState, DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE) {
    DWORD effect = allowed;
    Target()->DragEnter(data, keyState, p, &effect);
    effect = allowed;
    Target()->DragOver(keyState, p, &effect);
    effect = allowed;
    Target()->Drop(data, keyState, p, &effect);
    return effect;
  }
  AnsiString Text() { return RFGetLinearText(ed_, 0, -1); }
  TRFTableInplaceEdit* Editor() const { return table_->CellEditor; }

  TRFTableItemInfo* table_ = nullptr;
};

TEST_F(TableOleDrop, TextGoesIntoTheCellThroughItsEditorAndUndoesThere) {
  ddtest::FakeDataObject data;
  data.Offer(CF_TEXT, std::string("XY\0", 3));
  DWORD effect = DROPEFFECT_COPY;
  ASSERT_TRUE(Target());
  Target()->DragEnter(&data, MK_LBUTTON, InCell(4), &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  const TRFDragDropCaretInfo* caret = Data()->GetDragDropCaretInfo();
  ASSERT_NE(caret, nullptr);
  EXPECT_EQ(caret->RFData, table_->Cells(1, 1));
  EXPECT_EQ(std::vector<int>({caret->ItemNo, caret->Offs}), std::vector<int>({0, 5}));
  effect = DROPEFFECT_COPY;
  Target()->Drop(&data, MK_LBUTTON, InCell(4), &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(Data()->DragDropCaretRefCount(), 0);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(std::vector<int>({Editor()->Row, Editor()->Col}), std::vector<int>({1, 1}));
  EXPECT_EQ(Text(), "before\r\r\r\r\rdropXY here\r");
  EXPECT_EQ(Editor()->EditData()->GetSelectedText(false), "XY");

  ed_->Undo();
  EXPECT_EQ(Text(), "before\r\r\r\r\rdrop here\r");
  ed_->Redo();
  EXPECT_EQ(Text(), "before\r\r\r\r\rdropXY here\r");

  // With the cell editor open, a drop on the outer text goes there, not into the cell.
  const TRFDrawLineInfo* first = Data()->DrawItems()->GetItems(0);
  EXPECT_EQ(DropAt(&data, ed_->ClientToScreen(POINT{first->Left + 1, first->Top + 2}), MK_LBUTTON),
            DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(Text(), "XYbefore\r\r\r\r\rdropXY here\r");
}

TEST_F(TableOleDrop, TheSelectionDraggedIntoACellMovesOrCopiesAsRFF) {
  struct Case {
    const char* name;
    DWORD keyState, effect;
    const char* text;
  } cases[] = {
      {"move", MK_LBUTTON, DROPEFFECT_MOVE, "ore\r\r\r\r\rdropbef here\r"},
      {"Ctrl copies", MK_LBUTTON | MK_CONTROL, DROPEFFECT_COPY, "before\r\r\r\r\rdropbef here\r"},
  };
  const AnsiString before = Text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data()->SetSelectionBounds(0, 1, 0, 4);  // "bef"
    OwnDrag drag(Data());
    ASSERT_TRUE(drag.Data);
    EXPECT_EQ(DropAt(drag.Data, InCell(4), c.keyState, drag.OkEffects), c.effect);
    drag.End(c.effect);
    EXPECT_EQ(Text(), c.text);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->EditData()->GetSelectedText(false), "bef");
    // The insertion is the cell editor's to undo; the deletion of a move the outer editor's after it.
    ed_->Undo();
    Application->ProcessMessages();
    if (c.effect == DROPEFFECT_MOVE) {
      EXPECT_EQ(Text(), "ore\r\r\r\r\rdrop here\r");
      ed_->Undo();
      Application->ProcessMessages();
      EXPECT_EQ(Text(), before);
      ed_->Redo();
      Application->ProcessMessages();
      ed_->Redo();
      Application->ProcessMessages();
      EXPECT_EQ(Text(), c.text);
      ed_->Undo();
      Application->ProcessMessages();
      ed_->Undo();
      Application->ProcessMessages();
    }
    EXPECT_EQ(Text(), before);
  }
}

TEST_F(TableOleDrop, ATableThatAllowsNoEditingRefusesTheDrop) {
  table_->Options.Exclude(rftoEditing);
  ddtest::FakeDataObject data;
  data.Offer(CF_TEXT, std::string("XY\0", 3));
  EXPECT_EQ(DropAt(&data, InCell(4), MK_LBUTTON), DWORD(DROPEFFECT_NONE));
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(Text(), "before\r\r\r\r\rdrop here\r");
  EXPECT_EQ(Data()->DragDropCaretRefCount(), 0);
}

// A table in a cell that is not edited: the outer cell's editor opens first, then the nested table's editor
// inside it, which takes the drop; without editing in the outer table the drop is refused.
TEST_F(TableOleDrop, ANestedTableTakesTheDropThroughTheOuterCellsEditor) {
  for (bool outerEditing : {true, false}) {
    SCOPED_TRACE(outerEditing ? "outer table editable" : "outer table not editable");
    TRFTableCellData* outerCell = table_->Cells(0, 0);
    SetText(outerCell, "above");
    auto* nested = new TRFTableItemInfo(1, 1, outerCell);
    outerCell->AddItem("", nested);
    SetText(nested->Cells(0, 0), "drop here");
    if (!outerEditing) table_->Options.Exclude(rftoEditing);
    table_->RequestWidthRecalc();
    ed_->Format();
    const AnsiString before = Text();
    ddtest::FakeDataObject data;
    data.Offer(CF_TEXT, std::string("XY\0", 3));
    if (!outerEditing) {
      EXPECT_EQ(DropAt(&data, InCell(4, nested->Cells(0, 0)), MK_LBUTTON), DWORD(DROPEFFECT_NONE));
      EXPECT_EQ(Editor(), nullptr);
      EXPECT_EQ(Text(), before);
      continue;
    }
    EXPECT_EQ(DropAt(&data, InCell(4, nested->Cells(0, 0)), MK_LBUTTON), DWORD(DROPEFFECT_COPY));
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(std::vector<int>({Editor()->Row, Editor()->Col}), std::vector<int>({0, 0}));
    ASSERT_NE(nested->CellEditor, nullptr);
    EXPECT_EQ(nested->CellEditor->Parent(), Editor());
    EXPECT_EQ(nested->CellEditor->EditData()->GetSelectedText(false), "XY");
    EXPECT_EQ(Text(), "before\r\rabove\r\rdropXY here\r\r\r\rdrop here\r");
    ed_->Undo();
    Application->ProcessMessages();
    EXPECT_EQ(Text(), before);
    ed_->DestroyInplaceEditor();
    Application->ProcessMessages();
  }
}

}  // namespace
}  // namespace qz::test
