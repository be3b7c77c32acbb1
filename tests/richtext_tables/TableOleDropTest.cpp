// Dropping data through the editor's drop target into a table cell: the drop caret lies in the cell's
// document, the cell's editor opens and takes the data, a selection moved in from the outer document leaves
// its place, each drop is one undo step, and a table that allows no editing refuses.
#include "TableFixture.h"

#include "platform/gui/Ole.h"
#include "richtext/tables/table/RFTInplace.h"
#include "richtext/view/control/RFClipboardFormats.h"
#include "richtext/view/control/RFLinear.h"
#include "richtext/view/control/RichFlow.h"
#include "tests/dragdrop/FakeDataObject.h"
#include "tests/support/OwnDrag.h"
#include "tests/support/SimulatedInput.h"

#include <optional>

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

  // The cell's insertion is the outer editor's step: it closes the cell's editor first (a posted message).
  ed_->Undo();
  Application->ProcessMessages();
  EXPECT_EQ(Text(), "before\r\r\r\r\rdrop here\r");
  ed_->Redo();
  Application->ProcessMessages();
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
    ed_->DestroyInplaceEditor();  // undoing left the cell's editor open
    Data()->SetSelectionBounds(0, 1, 0, 4);  // "bef"
    OwnDrag drag(Data());
    ASSERT_TRUE(drag.Data);
    EXPECT_EQ(DropAt(drag.Data, InCell(4), c.keyState, drag.OkEffects), c.effect);
    drag.End(c.effect);
    EXPECT_EQ(Text(), c.text);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->EditData()->GetSelectedText(false), "bef");
    // The insertion in the cell and the deletion of a move are one step.
    ed_->Undo();
    Application->ProcessMessages();
    EXPECT_EQ(Text(), before);
    ed_->Redo();
    Application->ProcessMessages();
    EXPECT_EQ(Text(), c.text);
    ed_->Undo();
    Application->ProcessMessages();
    EXPECT_EQ(Text(), before);
  }
}

// An outer editor that takes plain text only: RTF dropped on a cell comes in as its text, whether the cell's
// editor is open or not.
TEST_F(TableOleDrop, ACellTakesTheFormatsTheOuterEditorTakes) {
  ed_->AcceptDragDropFormats = TRFDragDropFormats{rfddText};
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "the cell's editor open" : "the cell closed");
    ed_->DestroyInplaceEditor();
    SetText(table_->Cells(1, 1), "drop here");
    table_->RequestWidthRecalc();
    ed_->Format();
    if (open) table_->CreateInplaceEditor(-1, 1, 1, false, false, false, false, true);
    ASSERT_EQ(Editor() != nullptr, open);
    ddtest::FakeDataObject data;
    const std::string rtf = "{\\rtf1\\ansi {\\b RTF}\\par}";
    data.Offer(CFRichTextFormat, std::string(rtf.c_str(), rtf.size() + 1));
    data.Offer(CF_TEXT, std::string("TXT\0", 4));
    const POINT p = open ? Editor()->ClientToScreen(POINT{2, 4}) : InCell(0);
    HWND window = WindowFromPoint(p);
    while (window && !RegisteredDropTarget(window)) window = GetParent(window);
    ASSERT_TRUE(window);
    EXPECT_EQ(ddtest::DropCopyAt(RegisteredDropTarget(window), &data, p), DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(Text(), "before\r\r\r\r\rTXTdrop here\r");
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
    const AnsiString dropped = "before\r\rabove\r\rdropXY here\r\r\r\rdrop here\r";
    EXPECT_EQ(Text(), dropped);
    // One step, the nested cell's records in it.
    EXPECT_EQ(Data()->UndoList->Count(), 1);
    ed_->Undo();
    Application->ProcessMessages();
    EXPECT_EQ(Text(), before);
    ed_->Redo();
    Application->ProcessMessages();
    EXPECT_EQ(Text(), dropped);
    ed_->Undo();
    Application->ProcessMessages();
    EXPECT_EQ(Text(), before);
    ed_->DestroyInplaceEditor();
    Application->ProcessMessages();
  }
}

// A 3 x 3 table after "Hallo Welt": a text dragged within the body, into a cell, out of a cell or from one
// cell into another is one undo step and one redo step wherever its deletion and its insertion land, and a
// drop whose OnChange raises leaves the document as it was, with undo on or off.
class TableDropUndo : public TableOleDrop {
 protected:
  void SetUp() override {}  // each case builds its document
  void Build() {
    ed_->DestroyInplaceEditor();
    Data()->Clear();
    table_ = InsertTable(3, 3, "Hallo Welt");
    SetText(table_->Cells(0, 0), "Zelle eins");
    SetText(table_->Cells(2, 2), "Zelle neun");
    table_->RequestWidthRecalc();
    ed_->Format();
  }
  // The document's text: the body, cell (0, 0) and cell (2, 2); the other cells are empty.
  static AnsiString Doc(const AnsiString& body, const AnsiString& first, const AnsiString& last) {
    return body + "\r\r" + first + "\r" + AnsiString(7, '\r') + last + "\r";
  }
  // The screen point before character `chars` of the first line of the body or of a cell (ten characters each).
  POINT At(TCustomRFFormattedData* document, int chars) {
    Integer x0 = 0, y0 = 0;
    if (document != Data()) document->GetOrigin(x0, y0);
    const TRFDrawLineInfo* d = document->DrawItems()->GetItems(0);
    return ed_->ClientToScreen(POINT{x0 + d->Left + chars * (d->Width / 10) + 1 - Data()->GetHOffs(),
                                     y0 + d->Top + 2 - Data()->GetVOffs()});
  }
  void Step(bool redo) {
    if (redo) ed_->Redo();
    else ed_->Undo();
    Application->ProcessMessages();
  }
};

TEST_F(TableDropUndo, ADropIsOneStepAndTakenBackWholeWhereverItsHalvesLand) {
  struct Case {
    const char* name;
    bool fromCell, toCell, copy;
    AnsiString after;
  } cases[] = {
      {"body to body, move", false, false, false, Doc("WeltHallo ", "Zelle eins", "Zelle neun")},
      {"body to body, copy", false, false, true, Doc("WeltHallo Welt", "Zelle eins", "Zelle neun")},
      {"body to cell, move", false, true, false, Doc("Hallo ", "Zelle eins", "Zelle Weltneun")},
      {"body to cell, copy", false, true, true, Doc("Hallo Welt", "Zelle eins", "Zelle Weltneun")},
      // A drag out of a cell comes from the cell's editor, one of the control's own: it moves as well.
      {"cell to body, move", true, false, false, Doc("einsHallo Welt", "Zelle ", "Zelle neun")},
      {"cell to body, copy", true, false, true, Doc("einsHallo Welt", "Zelle eins", "Zelle neun")},
      {"cell to cell, move", true, true, false, Doc("Hallo Welt", "Zelle ", "Zelle einsneun")},
      {"cell to cell, copy", true, true, true, Doc("Hallo Welt", "Zelle eins", "Zelle einsneun")},
  };
  const AnsiString before = Doc("Hallo Welt", "Zelle eins", "Zelle neun");
  bool raise = false;
  ed_->OnChange = [&raise](TObject*) {
    if (raise) throw Exception("kaputt");
  };
  enum Run { UndoRedo, RaisingWithUndo, RaisingWithoutUndo };
  for (const Case& c : cases)
    for (Run run : {UndoRedo, RaisingWithUndo, RaisingWithoutUndo}) {
      SCOPED_TRACE(std::string(c.name) + (run == UndoRedo ? "" : run == RaisingWithUndo ? ", OnChange raises"
                                                                                        : ", OnChange raises, no undo"));
      ed_->SetUndoLimit(run == RaisingWithoutUndo ? 0 : -1);
      Build();
      ASSERT_EQ(Text(), before);
      TRFEditRFData* source = Data();
      if (c.fromCell) {
        table_->CreateInplaceEditor(-1, 0, 0, false, false, false, false, true);
        ASSERT_NE(table_->CellEditor, nullptr);
        source = table_->CellEditor->EditData();
      }
      source->SetSelectionBounds(0, 7, 0, 11);  // "Welt", "eins"
      OwnDrag drag(source);
      ASSERT_TRUE(drag.Data);
      const POINT p = c.toCell ? At(table_->Cells(2, 2), 6) : At(Data(), 0);
      const DWORD keys = c.copy ? DWORD(MK_LBUTTON | MK_CONTROL) : DWORD(MK_LBUTTON);
      raise = run != UndoRedo;
      DWORD effect = DROPEFFECT_NONE;
      if (raise) EXPECT_THROW(DropAt(drag.Data, p, keys, drag.OkEffects), Exception);
      else effect = DropAt(drag.Data, p, keys, drag.OkEffects);
      raise = false;
      if (c.fromCell && (!table_->CellEditor || table_->CellEditor->Row != 0)) drag.DocumentWent();
      drag.End(effect);
      if (run != UndoRedo) {
        EXPECT_EQ(Text(), before);
        EXPECT_EQ(ed_->UndoAction(), rfutNone);
        EXPECT_EQ(ed_->InnermostEditor()->UndoAction(), rfutNone);
        continue;
      }
      EXPECT_EQ(effect, DWORD(c.copy ? DROPEFFECT_COPY : DROPEFFECT_MOVE));
      EXPECT_EQ(Text(), c.after);
      Step(false);
      EXPECT_EQ(Text(), before) << "after one undo";
      Step(true);
      EXPECT_EQ(Text(), c.after) << "after one redo";
      Step(false);
      EXPECT_EQ(Text(), before) << "after undoing the redo";
    }
}

// What was done in a cell before a drag out of it stays its own step before the drop's, whether the cell's
// text was typed with its editor closed again or still open, or came from an earlier drop; the drag goes into
// the body or into another cell, and the drop is one undo step and one redo step.
TEST_F(TableDropUndo, WhatWasDoneInTheSourceCellStaysAStepBeforeTheDrop) {
  enum Before { TypedClosed, TypedOpen, DroppedIn };
  struct Case {
    const char* name;
    Before before;
    bool toCell;
    AnsiString cell, after;
  } cases[] = {
      {"typed, editor closed, into the body", TypedClosed, false, "Zelle einsxy",
       Doc("einsHallo Welt", "Zelle xy", "Zelle neun")},
      {"typed, editor open, into the body", TypedOpen, false, "Zelle einsxy",
       Doc("einsHallo Welt", "Zelle xy", "Zelle neun")},
      {"dropped in, into the body", DroppedIn, false, "Zelle einsXY", Doc("einsHallo Welt", "Zelle XY", "Zelle neun")},
      {"typed, editor open, into another cell", TypedOpen, true, "Zelle einsxy",
       Doc("Hallo Welt", "Zelle xy", "Zelle einsneun")},
      {"typed, editor closed, into another cell", TypedClosed, true, "Zelle einsxy",
       Doc("Hallo Welt", "Zelle xy", "Zelle einsneun")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    const AnsiString original = Text();
    if (c.before == DroppedIn) {
      ddtest::FakeDataObject data;
      data.Offer(CF_TEXT, std::string("XY\0", 3));
      EXPECT_EQ(DropAt(&data, At(table_->Cells(0, 0), 10), MK_LBUTTON), DWORD(DROPEFFECT_COPY));
    } else {
      table_->CreateInplaceEditor(-1, 0, 0, false, false, false, false, true);
      ASSERT_NE(Editor(), nullptr);
      Editor()->EditData()->SetCaretAt(0, 11, false);
      TypeKeys(Editor()->Handle(), "xy");
    }
    if (c.before == TypedClosed) {
      MouseAt(ed_->Handle(), ed_->ScreenToClient(At(Data(), 5)), MouseAction::Down);  // a click in the body
      MouseAt(ed_->Handle(), ed_->ScreenToClient(At(Data(), 5)), MouseAction::Up);
      ASSERT_EQ(Editor(), nullptr);
      table_->CreateInplaceEditor(-1, 0, 0, false, false, false, false, true);
    }
    const AnsiString stepped = Doc("Hallo Welt", c.cell, "Zelle neun");
    EXPECT_EQ(Text(), stepped);
    ASSERT_NE(Editor(), nullptr);
    TRFEditRFData* source = Editor()->EditData();
    source->SetSelectionBounds(0, 7, 0, 11);  // "eins"
    OwnDrag drag(source);
    ASSERT_TRUE(drag.Data);
    const DWORD effect = DropAt(drag.Data, c.toCell ? At(table_->Cells(2, 2), 6) : At(Data(), 0), MK_LBUTTON,
                                drag.OkEffects);
    if (!table_->CellEditor || table_->CellEditor->Row != 0) drag.DocumentWent();
    drag.End(effect);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE));
    EXPECT_EQ(Text(), c.after);
    Step(false);
    EXPECT_EQ(Text(), stepped) << "one undo takes back the drop alone";
    const int cellSteps = c.before == DroppedIn ? 1 : 2;  // typing goes back a letter at a time
    for (int i = 0; i < cellSteps; ++i) Step(false);
    EXPECT_EQ(Text(), original) << "the cell's own steps after it";
    EXPECT_EQ(ed_->UndoAction(), rfutNone);
    EXPECT_EQ(ed_->InnermostEditor()->UndoAction(), rfutNone);
    for (int i = 0; i < cellSteps; ++i) Step(true);
    EXPECT_EQ(Text(), stepped) << "redone in order: the cell's steps first";
    Step(true);
    EXPECT_EQ(Text(), c.after) << "then the drop in one redo";
    EXPECT_EQ(ed_->RedoAction(), rfutNone);
    EXPECT_EQ(ed_->InnermostEditor()->RedoAction(), rfutNone);
  }
}

// A drop onto the cell whose editor is open, after typing there: the editor's own drop target takes it at the
// pointer, with the drop caret in the cell while the drag is over it; the drop is one undo step and one redo
// step, the typing before it stays its own. From another program (a copy), and a word of the cell dragged
// within it (a move).
TEST_F(TableDropUndo, ADropOntoTheCellBeingEditedGoesInAtThePointer) {
  struct Case {
    const char* name;
    bool withinCell;
    DWORD effect;
    AnsiString cell;
  } cases[] = {
      {"from another program", false, DROPEFFECT_COPY, "Zelle XYneunxy"},
      {"within the cell", true, DROPEFFECT_MOVE, "neunZelle xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    table_->CreateInplaceEditor(-1, 2, 2, false, false, false, false, true);
    ASSERT_NE(Editor(), nullptr);
    TRFTableInplaceEdit* editor = Editor();
    editor->EditData()->SetCaretAt(0, 11, false);
    TypeKeys(editor->Handle(), "xy");
    const AnsiString typed = Doc("Hallo Welt", "Zelle eins", "Zelle neunxy");
    ASSERT_EQ(Text(), typed);
    // The screen point before character `chars` of the cell's editor.
    const auto inCell = [&](int chars) {
      const TRFDrawLineInfo* d = editor->EditData()->DrawItems()->GetItems(0);
      return editor->ClientToScreen(POINT{d->Left + chars * (d->Width / 12) + 1 - editor->EditData()->GetHOffs(),
                                          d->Top + 2 - editor->EditData()->GetVOffs()});
    };
    IDropTarget* target = RegisteredDropTarget(editor->Handle());
    ASSERT_TRUE(target);
    ddtest::FakeDataObject other;
    other.Offer(CF_TEXT, std::string("XY\0", 3));
    std::optional<OwnDrag> drag;
    IDataObject* data = &other;
    DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    const POINT p = inCell(c.withinCell ? 0 : 6);
    if (c.withinCell) {
      editor->EditData()->SetSelectionBounds(0, 7, 0, 11);  // "neun"
      drag.emplace(editor->EditData());
      ASSERT_TRUE(drag->Data);
      data = drag->Data;
      allowed = drag->OkEffects;
    }
    DWORD effect = allowed;
    target->DragEnter(data, MK_LBUTTON, p, &effect);
    EXPECT_EQ(effect, c.effect) << "entering";
    effect = allowed;
    target->DragOver(MK_LBUTTON, p, &effect);
    EXPECT_EQ(effect, c.effect) << "over the cell";
    const TRFDragDropCaretInfo* caret = Data()->GetDragDropCaretInfo();
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(caret->RFData, editor->EditData()) << "the drop caret in the cell";
    EXPECT_EQ(std::vector<int>({caret->ItemNo, caret->Offs}), std::vector<int>({0, c.withinCell ? 1 : 7}));
    effect = allowed;
    target->Drop(data, MK_LBUTTON, p, &effect);
    if (drag) drag->End(effect);
    EXPECT_EQ(effect, c.effect);
    EXPECT_EQ(Data()->DragDropCaretRefCount(), 0);
    const AnsiString after = Doc("Hallo Welt", "Zelle eins", c.cell);
    EXPECT_EQ(Text(), after);
    ASSERT_EQ(Editor(), editor) << "the cell's editor stays open";
    Step(false);
    EXPECT_EQ(Text(), typed) << "one undo takes back the drop alone";
    Step(true);
    EXPECT_EQ(Text(), after) << "one redo gives it back";
    Step(false);
    Step(false);
    Step(false);
    EXPECT_EQ(Text(), Doc("Hallo Welt", "Zelle eins", "Zelle neun")) << "then the typing, a letter at a time";
  }
}

// Every way in and out of the cell being edited: the dragged text (the body's "Welt", "eins" of the cell being
// edited, or another program's "XY" while that cell's editor is open) dropped inside the selection, elsewhere
// in that cell, into another cell, into the body or on the line between two cells, by a plain drag and a Ctrl
// drag, each through the window under the pointer. A plain drag from this control moves, a Ctrl drag and
// another program's data copy; a drop inside the selection changes nothing and answers no effect; a drop
// between two cells goes where the drop caret stood, at the table's nearer edge; each drop is one undo step
// and one redo step.
TEST_F(TableDropUndo, EveryDragInAndOutOfTheCellBeingEditedMovesOrCopiesAsOneStep) {
  enum Source { Body, EditedCell, OtherProgram };
  enum Target { InsideSelection, SameCell, OtherCell, IntoBody, BetweenCells, BetweenCellsRight };
  struct Case {
    Source source;
    Target target;
    AnsiString moved, copied;  // empty: the drop changes nothing
  };
  const AnsiString before = Doc("Hallo Welt", "Zelle eins", "Zelle neun");
  // Between the cells of the table's left half the drop caret stands at its left edge, before it: the text is a
  // paragraph of its own above the table; in its right half after the table, below it.
  const auto aboveTable = [](const AnsiString& body, const AnsiString& para, const AnsiString& first) {
    return Doc(body + "\r" + para, first, "Zelle neun");
  };
  const auto belowTable = [](const AnsiString& doc, const AnsiString& para) { return doc + "\r" + para; };
  const Case cases[] = {
      {Body, InsideSelection, "", ""},
      {Body, OtherCell, Doc("Hallo ", "Zelle eins", "Zelle Weltneun"),
       Doc("Hallo Welt", "Zelle eins", "Zelle Weltneun")},
      {Body, IntoBody, Doc("WeltHallo ", "Zelle eins", "Zelle neun"),
       Doc("WeltHallo Welt", "Zelle eins", "Zelle neun")},
      {Body, BetweenCells, aboveTable("Hallo ", "Welt", "Zelle eins"),
       aboveTable("Hallo Welt", "Welt", "Zelle eins")},
      {Body, BetweenCellsRight, belowTable(Doc("Hallo ", "Zelle eins", "Zelle neun"), "Welt"),
       belowTable(before, "Welt")},
      {EditedCell, InsideSelection, "", ""},
      {EditedCell, SameCell, Doc("Hallo Welt", "einsZelle ", "Zelle neun"),
       Doc("Hallo Welt", "einsZelle eins", "Zelle neun")},
      {EditedCell, OtherCell, Doc("Hallo Welt", "Zelle ", "Zelle einsneun"),
       Doc("Hallo Welt", "Zelle eins", "Zelle einsneun")},
      {EditedCell, IntoBody, Doc("einsHallo Welt", "Zelle ", "Zelle neun"),
       Doc("einsHallo Welt", "Zelle eins", "Zelle neun")},
      {EditedCell, BetweenCells, aboveTable("Hallo Welt", "eins", "Zelle "),
       aboveTable("Hallo Welt", "eins", "Zelle eins")},
      {EditedCell, BetweenCellsRight, belowTable(Doc("Hallo Welt", "Zelle ", "Zelle neun"), "eins"),
       belowTable(before, "eins")},
      {OtherProgram, SameCell, Doc("Hallo Welt", "XYZelle eins", "Zelle neun"),
       Doc("Hallo Welt", "XYZelle eins", "Zelle neun")},
      {OtherProgram, OtherCell, Doc("Hallo Welt", "Zelle eins", "Zelle XYneun"),
       Doc("Hallo Welt", "Zelle eins", "Zelle XYneun")},
      {OtherProgram, IntoBody, Doc("XYHallo Welt", "Zelle eins", "Zelle neun"),
       Doc("XYHallo Welt", "Zelle eins", "Zelle neun")},
      {OtherProgram, BetweenCells, aboveTable("Hallo Welt", "XY", "Zelle eins"),
       aboveTable("Hallo Welt", "XY", "Zelle eins")},
      {OtherProgram, BetweenCellsRight, belowTable(before, "XY"), belowTable(before, "XY")},
  };
  const char* sourceNames[] = {"the body", "the cell being edited", "another program"};
  const char* targetNames[] = {"inside the selection", "elsewhere in the same cell", "another cell", "the body",
                               "the line between two cells", "the line between two cells right of the middle"};
  for (const Case& c : cases)
    for (bool copy : {false, true}) {
      SCOPED_TRACE(std::string("from ") + sourceNames[c.source] + " to " + targetNames[c.target] +
                   (copy ? ", Ctrl" : ""));
      Build();
      TRFEditRFData* source = Data();
      if (c.source != Body) {
        table_->CreateInplaceEditor(-1, 0, 0, false, false, false, false, true);
        ASSERT_NE(Editor(), nullptr);
        source = Editor()->EditData();
      }
      source->SetSelectionBounds(0, 7, 0, 11);  // "Welt", "eins"
      TRFTableInplaceEdit* editor = Editor();
      // The screen point before character `chars` of the cell being edited.
      const auto inEditor = [&](int chars) {
        const TRFDrawLineInfo* d = editor->EditData()->DrawItems()->GetItems(0);
        return editor->ClientToScreen(POINT{d->Left + chars * (d->Width / 10) + 1 - editor->EditData()->GetHOffs(),
                                            d->Top + 2 - editor->EditData()->GetVOffs()});
      };
      // Halfway between two cells of the middle row.
      const auto betweenCells = [&](int leftCol) {
        for (int i = 0; i < Data()->DrawItems()->Count(); ++i) {
          const TRFDrawLineInfo* d = Data()->DrawItems()->GetItems(i);
          if (d->ItemNo != 1) continue;
          TRFTableCellData *left = table_->Cells(1, leftCol), *right = table_->Cells(1, leftCol + 1);
          return ed_->ClientToScreen(POINT{d->Left + (left->Left + left->Width + right->Left) / 2 - Data()->GetHOffs(),
                                           d->Top + left->Top + left->Height / 2 - Data()->GetVOffs()});
        }
        ADD_FAILURE() << "no table";
        return POINT{};
      };
      POINT p{};
      switch (c.target) {
        case InsideSelection: p = c.source == Body ? At(Data(), 9) : inEditor(9); break;
        case SameCell: p = inEditor(0); break;
        case OtherCell: p = At(table_->Cells(2, 2), 6); break;
        case IntoBody: p = At(Data(), 0); break;
        case BetweenCells: p = betweenCells(0); break;
        case BetweenCellsRight: p = betweenCells(1); break;
      }
      std::optional<OwnDrag> drag;
      ddtest::FakeDataObject other;
      other.Offer(CF_TEXT, std::string("XY\0", 3));
      IDataObject* data = &other;
      DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE;
      if (c.source != OtherProgram) {
        drag.emplace(source);
        ASSERT_TRUE(drag->Data);
        data = drag->Data;
        allowed = drag->OkEffects;
      }
      // The registered window under the point takes the drag, as the drag loop finds it.
      HWND window = WindowFromPoint(p);
      while (window && !RegisteredDropTarget(window)) window = GetParent(window);
      ASSERT_TRUE(window);
      IDropTarget* target = RegisteredDropTarget(window);
      const DWORD keys = copy ? DWORD(MK_LBUTTON | MK_CONTROL) : DWORD(MK_LBUTTON);
      DWORD effect = allowed;
      target->DragEnter(data, keys, p, &effect);
      effect = allowed;
      target->DragOver(keys, p, &effect);
      if (c.target == BetweenCells || c.target == BetweenCellsRight) {
        // The drop caret stands at the table's edge nearer the pointer: before or after the table.
        const TRFDragDropCaretInfo* shown = Data()->GetDragDropCaretInfo();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->RFData, Data());
        EXPECT_EQ(std::vector<int>({shown->ItemNo, shown->Offs}),
                  std::vector<int>({1, c.target == BetweenCellsRight ? 1 : 0}));
      }
      effect = allowed;
      target->Drop(data, keys, p, &effect);
      if (drag) {
        if (c.source == EditedCell && Editor() != editor) drag->DocumentWent();
        drag->End(effect);
      }
      const AnsiString after = copy ? c.copied : c.moved;
      if (after.empty()) {
        EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
        EXPECT_EQ(Text(), before);
        EXPECT_EQ(ed_->UndoAction(), rfutNone);
        EXPECT_EQ(ed_->InnermostEditor()->UndoAction(), rfutNone);
        continue;
      }
      EXPECT_EQ(effect, DWORD(copy || c.source == OtherProgram ? DROPEFFECT_COPY : DROPEFFECT_MOVE));
      EXPECT_EQ(Text(), after);
      ed_->DestroyInplaceEditor();  // the document as saved, the cells' items back in them
      const std::string dropped = RFF();
      Step(false);
      EXPECT_EQ(Text(), before) << "after one undo";
      Step(true);
      EXPECT_EQ(Text(), after) << "after one redo";
      ed_->DestroyInplaceEditor();
      EXPECT_EQ(RFF(), dropped) << "redone exactly";
      Step(false);
      EXPECT_EQ(Text(), before) << "after undoing the redo";
    }
}

// A drag out of a cell's editor through the control's own drag loop: pressed on the selection, moved and
// released over the body or another cell, whose drop moves the text and closes the editor the drag runs in;
// the drag ends without touching the freed editor and the document is no longer dragging.
TEST_F(TableDropUndo, ADragLoopOutOfACellEndsWhenTheDropClosesItsEditor) {
  struct Case {
    const char* name;
    bool toCell;
    AnsiString after;
  } cases[] = {
      {"into the body", false, Doc("einsHallo Welt", "Zelle ", "Zelle neun")},
      {"into another cell", true, Doc("Hallo Welt", "Zelle ", "Zelle einsneun")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    table_->CreateInplaceEditor(-1, 0, 0, false, false, false, false, true);
    TRFTableInplaceEdit* editor = table_->CellEditor;
    ASSERT_NE(editor, nullptr);
    TRFEditRFData* source = editor->EditData();
    source->SetSelectionBounds(0, 7, 0, 11);  // "eins"
    const TRFDrawLineInfo* line = source->DrawItems()->GetItems(0);
    SimulateMouse(editor->Handle(), POINT{line->Left + 8 * (line->Width / 10) + 1, line->Top + 2}, MouseAction::Down);
    Application->ProcessMessages();
    ASSERT_TRUE(Data()->State[dsDragPending]);
    const POINT drop = ed_->ScreenToClient(c.toCell ? At(table_->Cells(2, 2), 6) : At(Data(), 0));
    SimulateMouse(ed_->Handle(), POINT{drop.x + 3, drop.y}, MouseAction::Move);
    SimulateMouse(ed_->Handle(), drop, MouseAction::Move);
    SimulateMouse(ed_->Handle(), drop, MouseAction::Up);
    SendMessage(editor->Handle(), WM_RFSTARTDRAG, 0, 0);  // what the move past the drag distance posts
    Application->ProcessMessages();
    EXPECT_FALSE(Data()->State[dsDragging]);
    EXPECT_TRUE(!table_->CellEditor || table_->CellEditor->Row != 0);
    EXPECT_EQ(Text(), c.after);
  }
}

}  // namespace
}  // namespace qz::test
