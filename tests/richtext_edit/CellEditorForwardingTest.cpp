// The editor's editing operations go to a table cell's editor while it is open: the content lands in the
// cell, the outer document keeps its items, and the cell gets it when the editor closes.
#include "EditFixture.h"

#include "platform/controls/Clipbrd.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/tables/table/RFTInplace.h"
#include "richtext/tables/table/RFTable.h"
#include "tests/support/SimulatedInput.h"

#include <functional>

namespace qz::test {
namespace {

class CellEditorForwardingTest : public EditFixture {
 protected:
  static void SetUpTestSuite() {
    EditFixture::SetUpTestSuite();
    RFTableStartup();
  }
  // "before" and a 1 x 2 table whose second cell holds "cell", edited in place with the caret at its end.
  void OpenCellEditor() {
    Data()->AddRawText("before", 0, 0);
    table_ = new TRFTableItemInfo(1, 2, Data());
    Data()->AddItem("", table_);
    table_->Cells(0, 1)->Clear();
    table_->Cells(0, 1)->AddRawText("cell", 0, 0);
    ed_->Format();
    table_->CreateInplaceEditor(-1, 0, 1, false, false, true, false, true);
    Application->ProcessMessages();
    ASSERT_TRUE(table_->CellEditor);
    ASSERT_EQ(ed_->InplaceEdit(), table_->CellEditor);
  }
  static std::string Texts(TCustomRFData* data) {
    std::string s;
    for (int i = 0; i < data->ItemCount(); ++i)
      s += data->GetItem(i)->StyleNo == rfsTab ? std::string("<tab>")
           : data->GetItem(i)->StyleNo == rfsPicture ? std::string("<picture>")
                                                      : std::string(data->GetItem(i)->ItemText);
    return s;
  }
  TRFTableItemInfo* table_ = nullptr;
};

TEST_F(CellEditorForwardingTest, InsertionsOnTheOuterEditorLandInTheOpenCell) {
  struct Case {
    const char* name;
    std::function<void(TRichFlowEdit*)> operation;
    const char* cellTexts;
  } cases[] = {
      {"text", [](TRichFlowEdit* ed) { ed->InsertText("xy", false); }, "cellxy"},
      {"typed text", [](TRichFlowEdit* ed) { ed->InsertText("xy"); }, "cellxy"},
      {"a tagged string", [](TRichFlowEdit* ed) { ed->InsertStringTag("xy", {}); }, "cellxy"},
      {"a tab", [](TRichFlowEdit* ed) { ed->InsertTab(); }, "cell<tab>"},
      {"a picture",
       [](TRichFlowEdit* ed) {
         auto* bitmap = new TBitmap;
         bitmap->SetSize(8, 8);
         ed->InsertPicture("", bitmap, 0);
       },
       "cell<picture>"},
      {"pasted text",
       [](TRichFlowEdit* ed) {
         const char text[] = "xy";
         Clipboard()->Open();
         Clipboard()->Clear();
         Clipboard()->SetBuffer(CF_TEXT, text, sizeof text);
         Clipboard()->Close();
         ed->Paste();
       },
       "cellxy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data()->Clear();
    OpenCellEditor();
    const int outerItems = Data()->ItemCount();
    TRFTableInplaceEdit* cellEditor = table_->CellEditor;
    c.operation(ed_);
    EXPECT_EQ(c.cellTexts, Texts(cellEditor->EditData()));
    EXPECT_EQ(outerItems, Data()->ItemCount());
    EXPECT_NE(rfutNone, cellEditor->UndoAction());  // the cell editor recorded it
    table_->DestroyInplaceEditor(true);
    Application->ProcessMessages();
    EXPECT_EQ(c.cellTexts, Texts(table_->Cells(0, 1)));
  }
}

// The selection of the open cell is what the outer editor deletes and styles.
TEST_F(CellEditorForwardingTest, DeletingAndStylingTheSelectionWorkInTheOpenCell) {
  OpenCellEditor();
  TRFEditRFData* cell = table_->CellEditor->EditData();
  cell->SetSelectionBounds(0, 1, 0, 3);
  ed_->ApplyTextStyle(Bold);
  ASSERT_EQ(2, cell->ItemCount());
  EXPECT_EQ(Bold, cell->GetItem(0)->StyleNo);
  EXPECT_EQ("ce", std::string(cell->GetItem(0)->ItemText));
  cell->SetSelectionBounds(1, 1, 1, 3);
  ed_->DeleteSelection();
  EXPECT_EQ("ce", Texts(cell));
  EXPECT_EQ("before", std::string(Data()->GetItem(0)->ItemText));
}

// The cell editor takes the root editor's handlers: Ctrl+V in the cell asks the root's OnPaste, and a
// refusal keeps the clipboard's text out of the cell.
TEST_F(CellEditorForwardingTest, CtrlVInTheOpenCellRunsTheRootsOnPaste) {
  int asked = 0;
  ed_->OnPaste = [&](TCustomRichFlowEdit*, bool& doDefault) {
    ++asked;
    doDefault = false;
  };
  OpenCellEditor();
  const char text[] = "xy";
  Clipboard()->Open();
  Clipboard()->Clear();
  Clipboard()->SetBuffer(CF_TEXT, text, sizeof text);
  Clipboard()->Close();
  TRFTableInplaceEdit* cellEditor = table_->CellEditor;
  cellEditor->SetFocus();
  Application->ProcessMessages();
  PressKeys(cellEditor->Handle(), 'V', {VK_CONTROL});
  EXPECT_EQ(1, asked);
  EXPECT_EQ("cell", Texts(cellEditor->EditData()));
}

// While dragged-over cells are selected a caret request places no caret (the rectangle stays as it was
// left); a click in the text before ends the cell selection and brings the caret back there.
TEST_F(CellEditorForwardingTest, TheCaretStaysHiddenWhileCellsAreSelected) {
  Data()->AddRawText("before", 0, 0);
  table_ = new TRFTableItemInfo(1, 2, Data());
  table_->BestWidth = 300;
  Data()->AddItem("", table_);
  ed_->Format();
  ed_->SetFocus();
  Application->ProcessMessages();
  const TRFDrawLineInfo* d = Data()->DrawItems()->GetItems(Data()->FindDrawItemOfItem(1));
  const Integer y = d->Top + d->Height / 2;
  MouseAt(ed_->Handle(), TPoint(d->Left + d->Width / 4, y), MouseAction::Down);
  MouseAt(ed_->Handle(), TPoint(d->Left + d->Width * 3 / 4, y), MouseAction::Move);
  MouseAt(ed_->Handle(), TPoint(d->Left + d->Width * 3 / 4, y), MouseAction::Up);
  ASSERT_EQ(table_, Data()->GetPartialSelectedItem());
  const TRect left = Rect(-7, -7, -6, -6);
  Data()->CaretRect = left;
  Data()->ChangeCaret(false, true, false, false);
  EXPECT_EQ(left, Data()->CaretRect);
  const TRFDrawLineInfo* text = Data()->DrawItems()->GetItems(0);
  ClickAt(ed_->Handle(), TPoint(text->Left + text->Width - 1, text->Top + text->Height / 2));
  EXPECT_EQ(nullptr, Data()->GetPartialSelectedItem());
  EXPECT_NE(left, Data()->CaretRect);
  EXPECT_GT(Data()->CaretHeight, 0);
}

}  // namespace
}  // namespace qz::test
