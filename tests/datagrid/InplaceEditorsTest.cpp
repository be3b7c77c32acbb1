// The data grid's in-place editors on a shown grid: which editor a cell gets, how keys travel between an
// editor and the grid, the combo's search, the second line, and the external look-up editor.
#include "datagrid/DataGrid.h"

#include "platform/classes/Streams.h"
#include "platform/controls/FormImage.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/gui/Beep.h"
#include "platform/rtl/Cp1252.h"
#include "tests/datagrid/DataGridOnForm.h"
#include "tests/datagrid/PopupRecorder.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace qz {
namespace {

// Positions in the caption list SetUp passes, so Marker is 0 and Summe 7; a column added here has
// to be added there at the same place. Some expected texts hold the bare numbers, such as "A-1
// Artikel 1 5", where 5 is Artikel.
enum Cols { Marker, Text, Preis, Menge, Einheit, Artikel, Fest, Summe };

// Puts a grid with one column per kind of editor on a shown form, since focus, keys and painting
// are tested for real. Tests open a cell with Edit, send keys, then read the editor and the cell.
class InplaceEditors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitGui(); }
  // Two tests call this again inside their loops to start from a fresh form and grid. Controls and
  // handlers that belong to the former ones have to be set up anew after such a call.
  void SetUp() override {
    grid_ = NewDataGridOnForm(form_, 760, 300,
                              {"TColumn-1", "Text", "Preis", "Menge", "Einheit", "Artikel", "Fest", "Summe"});
    grid_->Columns().GetItem(Marker)->SetWidth(10);
    // With the mask, a price is completed to two decimals: "12,5" opens as "12,50". Summe, a
    // number column without one, opens "248,00" as "248" and gets the decimals back on closing.
    TColumn* preis = grid_->Columns().GetItem(Preis);
    preis->SetFormat(cfNumber);
    preis->SetEditMask("0.00");
    grid_->Columns().GetItem(Menge)->SetFormat(cfNumber);
    grid_->Columns().GetItem(Menge)->SetNumericKind(deInteger);
    // The search test depends on the order of these items: "s" has to meet Std before Stk, and "c"
    // has to meet psch before Sack, which holds a c too.
    TColumn* einheit = grid_->Columns().GetItem(Einheit);
    einheit->SetFormat(cfcombo);
    for (const char* item : {"Std", "Stk", "psch", "Sack"}) einheit->PickList()->Add(item);
    grid_->Columns().GetItem(Artikel)->SetFormat(cfdblocate);
    grid_->Columns().GetItem(Fest)->SetReadOnly(true);
    grid_->Columns().GetItem(Summe)->SetFormat(cfNumber);  // currency without an edit mask
    // Row 0 is the title row, which leaves 1 to 3 for data.
    grid_->SetRowCount(4);
    grid_->SetUseSecondLine(true);
    grid_->LeftStartSecond = 1;
    grid_->RightEndSecond = 7;
    // The form has to be visible before the grid can take the focus; the messages this raises are
    // handled before a test begins.
    form_->Show();
    grid_->SetFocus();
    Application->ProcessMessages();
  }
  // Makes (col, row) current with its editor open.
  void Edit(int col, int row) {
    grid_->SetCurrentCell(false, col, row, true, true);
    grid_->ShowEditor();
    // Lets messages still queued by the move and the opening run, so that a test sees the editor
    // in its final state.
    Application->ProcessMessages();
  }
  // Null when no editor is open or when it is no text editor, such as a button the hook supplied;
  // callers that use the result directly have opened a text cell before.
  auto* CurrentEdit() { return dynamic_cast<TCustomEdit*>(grid_->Editor()); }
  // Presses vk while the modifier is held. The modifier is released before the messages are
  // pumped, and without that release the keys typed next would count as combined with it.
  void ShiftKey(UINT modifier, UINT vk) {
    SimulateKey(nullptr, modifier, true);
    PressKey(vk);
    SimulateKey(nullptr, modifier, false);
    Application->ProcessMessages();
  }
  // The form is owned here and the grid is a plain pointer into it, renewed by every SetUp.
  TOwned<TForm> form_;
  TDataGrid* grid_ = nullptr;
};

// One row is reused for all cases. The marker in column 0 can override what the column says: "t"
// turns a price into plain red text that keeps "abc", and "a" makes the read-only column writable
// and grey.
TEST_F(InplaceEditors, EachCellGetsItsEditorHintTextAndLook) {
  struct Case {
    const char* marker;
    int col;
    const char* cell;
    TClass editor;
    const char* hint;
    const char* text;
    // The colour values have blue in the high byte and red in the low one, so 0x0000FF is red and
    // 0xFF0000 blue.
    TColor color;
    bool readOnly;
    const char* after;  // the cell once the editor closed: numbers completed, zero empty
  };
  const TColor plain = TColor(clWindowText);
  const Case cases[] = {
      {"", Text, "Fliesen", TI_InplaceChoiceEdit::StaticClass(), "Beliebige Daten", "Fliesen", plain, false, "Fliesen"},
      {"", Preis, "12,5", TI_InplaceFloatEdit::StaticClass(), "Numerische Daten", "12,50", plain, false, "12,50"},
      {"", Preis, "abc", TI_InplaceFloatEdit::StaticClass(), "Numerische Daten", "0,00", plain, false, ""},
      {"d", Preis, "3", TI_InplaceFloatEdit::StaticClass(), "Numerische Daten", "3,00", plain, false, "3,00"},
      {"", Summe, "248,00", TI_InplaceFloatEdit::StaticClass(), "Numerische Daten", "248", plain, false, "248,00"},
      {"", Menge, "7", TI_InplaceFloatEdit::StaticClass(), "Numerische Daten", "7", plain, false, "7"},
      {"", Einheit, "Std", TI_InplaceComboEdit::StaticClass(), "F2", "Std", plain, false, "Std"},
      {"", Artikel, "A-1", TI_InplaceGridEdit::StaticClass(), "F2 F3", "A-1", plain, false, "A-1"},
      {"", Fest, "x", TI_InplaceChoiceEdit::StaticClass(), "Beliebige Daten", "x", plain, true, "x"},
      {"t", Preis, "abc", TI_InplaceChoiceEdit::StaticClass(), "Beliebige Daten", "abc", TColor(0x0000FF), false, "abc"},
      {"a", Fest, "x", TI_InplaceChoiceEdit::StaticClass(), "Beliebige Daten", "x", TColor(0x808080), false, "x"},
      {"\x81", Menge, "5", TI_InplaceChoiceEdit::StaticClass(), "Beliebige Daten", "5", TColor(0xFF0000), false, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.marker) + " " + std::to_string(c.col) + " " + c.cell);
    // Written in every case, also when empty, because the marker belongs to the row and would
    // otherwise carry over from the case before.
    grid_->SetCells(Marker, 1, c.marker);
    grid_->SetCells(c.col, 1, c.cell);
    Edit(c.col, 1);
    // The cast holds for all the editor classes in the table, as they share this base; ClassType
    // then tells them apart.
    auto* edit = dynamic_cast<TI_CustomChoiceEdit*>(grid_->Editor());
    ASSERT_TRUE(edit && grid_->EditorShown());
    EXPECT_EQ(edit->ClassType(), c.editor);
    EXPECT_EQ(edit->Hint(), c.hint);
    // A read-only cell still gets its hint text, but the hint is not shown.
    EXPECT_EQ(edit->ShowHint(), !c.readOnly);
    EXPECT_EQ(edit->Text(), c.text);
    EXPECT_EQ(edit->Font()->Color(), c.color);
    EXPECT_EQ(edit->ReadOnly(), c.readOnly);
    EXPECT_EQ(edit->Color(), TColor(0xD5D5D5));
    EXPECT_TRUE(edit->Visible());
    // The editor covers the first line of the row, not the room a second line may take below it.
    EXPECT_EQ(edit->Height(), grid_->DefaultRowHeight());
    // Completion happens on closing, so the cell is read after this. The price "abc" opens as
    // "0,00", and that zero is stored as an empty cell.
    grid_->HideEditor();
    EXPECT_EQ(grid_->GetCells(c.col, 1), c.after);
  }
  // The grid's own read-only state wins over a writable column: Text now behaves as Fest did
  // above.
  grid_->SetGridReadOnly(true);
  Edit(Text, 2);
  EXPECT_TRUE(CurrentEdit()->ReadOnly());
  EXPECT_FALSE(CurrentEdit()->ShowHint());
}

// The editor-choice hook may supply any control: it keeps its emptied hint and takes what its class has of the
// column's font, the read-only state, the grey and, for the choice family, the choice-editor hook.
TEST_F(InplaceEditors, AnEditorTheHookSuppliesTakesTheCellsSettingsItsClassHas) {
  // Created without a parent; the grid takes a supplied editor in as its child when it opens the
  // cell.
  TEdit* plain = new TEdit(form_.get());
  TI_ChoiceEdit* choice = new TI_ChoiceEdit(form_.get());
  TButton* button = new TButton(form_.get());
  TWinControl* supplied = nullptr;
  // Setting done tells the grid that the choice is made. The hook refers to the variable supplied,
  // so the loop changes the editor without setting the hook again.
  grid_->EditorChoiceHook = [&](TDataGrid*, int, bool& done, TWinControl*& editor, TColumn*, int) {
    editor = supplied;
    done = true;
  };
  std::vector<TWinControl*> hooked;
  grid_->ChoiceEditorHook = [&](TWinControl* editor, TColumn*, int, int) { hooked.push_back(editor); };
  for (int col : {Text, Fest}) grid_->Columns().GetItem(col)->Font()->SetName("Courier New");
  struct Case {
    TWinControl* editor;
    int col;
    bool readOnly;
    bool choiceHook;
  };
  // TEdit has a read-only state but is no choice editor, TI_ChoiceEdit has both sides, and the
  // button has neither, so its read-only column leaves no trace on it.
  const Case cases[] = {
      {plain, Fest, true, false}, {plain, Text, false, false}, {choice, Fest, true, true},
      {choice, Text, false, true}, {button, Fest, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.editor->ClassName().c_str()) + " " + std::to_string(c.col));
    supplied = c.editor;
    // The hint and CanEmpty start with values the grid has to change, so that a setting left
    // untouched shows up.
    c.editor->SetHint("eigener Hinweis");
    choice->SetCanEmpty(false);
    hooked.clear();
    grid_->SetCells(c.col, 1, "x");
    Edit(c.col, 1);
    ASSERT_EQ(grid_->Editor(), c.editor);
    EXPECT_EQ(c.editor->Text(), "x");
    EXPECT_EQ(c.editor->Hint(), "");
    EXPECT_EQ(c.editor->Font()->Name(), "Courier New");
    EXPECT_EQ(c.editor->Color(), TColor(0xD5D5D5));
    auto* edit = dynamic_cast<TCustomEdit*>(c.editor);
    // For the button the cast gives null and the expression false, which is what its case expects.
    EXPECT_EQ(edit && edit->ReadOnly(), c.readOnly);
    EXPECT_EQ(hooked, c.choiceHook ? std::vector<TWinControl*>{c.editor} : std::vector<TWinControl*>{});
    // CanEmpty was set to false on the choice editor in every round, even when another control is
    // supplied. It becomes true just when that editor is the one opened.
    EXPECT_EQ(choice->CanEmpty(), c.editor == choice);
    grid_->HideEditor();
  }
}

// Every keystroke writes the cell and raises OnAfterCellInput; closing raises OnAfterCellEdit once.
TEST_F(InplaceEditors, TypingWritesThroughAndClosingReportsTheEditOnce) {
  int inputs = 0, edits = 0;
  bool lastEqual = false;
  AnsiString field;
  grid_->OnAfterCellInput = [&](TObject*) { ++inputs; };
  grid_->OnAfterCellEdit = [&](TObject*, int col, int, const AnsiString& name, bool equal) {
    // Reports with a negative column are not counted; the long text of a row, for one, is
    // addressed as column -2.
    if (col < 0) return;
    ++edits;
    lastEqual = equal;
    field = name;
  };
  Edit(Text, 1);
  EXPECT_EQ(inputs, 0);  // opening writes nothing
  // Counts from the open editor on, whatever moving to the cell has reported.
  edits = 0;
  TypeText("ab");
  EXPECT_EQ(grid_->GetCells(Text, 1), "ab");
  // Two characters make two inputs, while the end of the edit is still to come.
  EXPECT_EQ(inputs, 2);
  EXPECT_EQ(edits, 0);
  PressKey(VK_RETURN);  // Enter walks on to the next column
  EXPECT_EQ(grid_->Col(), Preis);
  EXPECT_EQ(edits, 1);
  // The flag comes as true even though typing has just changed the cell.
  EXPECT_TRUE(lastEqual);
  EXPECT_EQ(field, "Text");

  TypeText("24");
  // The comma is the decimal sign and is sent as a key together with its character. While typing,
  // the cell holds the raw "24,5"; the mask is applied when the cell is left.
  PressKey(VK_OEM_COMMA, ",");
  TypeText("5");
  EXPECT_EQ(grid_->GetCells(Preis, 1), "24,5");
  PressKey(VK_RETURN);
  EXPECT_EQ(grid_->Col(), Menge);
  EXPECT_EQ(grid_->GetCells(Preis, 1), "24,50");  // completed when it was left
}

// A number cell whose changed text is no number it shows ("1E5", "-") is refused before it is stored, the
// same way on every exit, a move within the grid as the focus leaving it: a beep, the cell keeps its value,
// and the end of the edit is reported with that value.
TEST_F(InplaceEditors, ANumberCellRefusesAnUnreadableTextOnEveryExit) {
  int beeps = 0;
  // The handler is global and refers to the local counter, which is why it is taken away at the
  // end of the test.
  MessageBeepHandler = [&](UINT) { ++beeps; };
  const struct {
    const char* name;
    // Receives the outside control, which the exit by Down ignores.
    std::function<void(TEdit*)> leave;
  } exits[] = {
      {"Down", [](TEdit*) { PressKey(VK_DOWN); }},
      {"the focus leaving the grid", [](TEdit* other) { other->SetFocus(); }},
  };
  for (const char* typed : {"1E5", "-"}) {
    for (const auto& e : exits) {
      SCOPED_TRACE(AnsiString(typed) + " " + e.name);
      // Two texts and two exits make four rounds, each on a fresh grid, so no round starts with an
      // edit another one has refused.
      SetUp();
      auto* other = new TEdit(form_.get());
      other->SetBounds(0, 280, 60, 20);
      // Without a parent the control would have no window to take the focus with.
      other->SetParent(form_.get());
      grid_->SetCells(Summe, 1, "248,00");
      AnsiString reported = "(none)";
      // Reads the cell at the moment of the report, which shows that the old value already stands
      // then. Other cells are left out, as a move can report them as well.
      grid_->OnAfterCellEdit = [&](TObject*, int col, int row, const AnsiString&, bool) {
        if (col == Summe && row == 1) reported = grid_->GetCells(Summe, 1);
      };
      Edit(Summe, 1);
      // The editor shows "248", and selecting it makes the typed text replace it instead of adding
      // to it.
      CurrentEdit()->SelectAll();
      TypeText(typed);
      // The editor itself accepts these characters; the refusal belongs to leaving the cell.
      ASSERT_EQ(CurrentEdit()->Text(), typed);
      // Reset right before the exit, so that the one beep expected below comes from leaving and
      // not from typing.
      beeps = 0;
      e.leave(other);
      Application->ProcessMessages();
      EXPECT_EQ(grid_->GetCells(Summe, 1), "248,00");
      EXPECT_EQ(reported, "248,00");  // the end of the edit is reported with the value kept
      EXPECT_EQ(beeps, 1);
    }
  }
  MessageBeepHandler = nullptr;
}

TEST_F(InplaceEditors, ArrowsMoveTheCaretInsideAndTheCellAtTheEnds) {
  grid_->SetCells(Text, 1, "abc");
  Edit(Text, 1);
  auto* edit = CurrentEdit();
  // Starts between "a" and "b" with nothing selected: one Left reaches position 0 and stays in the
  // cell, since the caret still had room to move.
  edit->SetSelStart(1);
  edit->SetSelLength(0);
  PressKey(VK_LEFT);
  EXPECT_EQ(grid_->Col(), Text);
  EXPECT_EQ(edit->SelStart(), 0);
  PressKey(VK_RIGHT);
  EXPECT_EQ(grid_->Col(), Text);
  edit->SetSelStart(3);
  ShiftKey(VK_CONTROL, VK_HOME);  // the caret to the start, the editor stays
  EXPECT_EQ(grid_->Col(), Text);
  EXPECT_EQ(edit->SelStart(), 0);
  ShiftKey(VK_CONTROL, VK_END);
  EXPECT_EQ(edit->SelStart(), 3);
  PressKey(VK_RIGHT);  // at the right end: the next cell
  EXPECT_EQ(grid_->Col(), Preis);
  PressKey(VK_LEFT);  // its text is selected whole: at the left end
  EXPECT_EQ(grid_->Col(), Text);
  // Up and down have no use in a one-line editor, so the key moves the current cell from row 1 to
  // row 2 wherever the caret is.
  PressKey(VK_DOWN);
  EXPECT_EQ(grid_->Row(), 2);

  // Ctrl+Insert and Ctrl+Delete in an editor are the grid's row operations.
  grid_->DataGridOptions = {dgoAppendRow, dgoInsertRow, dgoDeleteRow};
  grid_->SetCells(Text, 2, "zwei");
  Edit(Text, 2);
  // The new row takes the current place, row 2, and pushes "zwei" down to 3. The current row is
  // then the empty one, so the deletion below removes it and "zwei" returns to 2.
  ShiftKey(VK_CONTROL, VK_INSERT);
  EXPECT_EQ(grid_->RowCount(), 5);
  EXPECT_EQ(grid_->GetCells(Text, 3), "zwei");
  ShiftKey(VK_CONTROL, VK_DELETE);
  EXPECT_EQ(grid_->RowCount(), 4);
  EXPECT_EQ(grid_->GetCells(Text, 2), "zwei");
}

// The steps build on each other: every search starts from the item the one before has left, and
// its result is written to the cell straight away.
TEST_F(InplaceEditors, PickOnlyComboSearchesByFirstLetterThenByContentsElseOpens) {
  int inputs = 0;
  grid_->OnAfterCellInput = [&](TObject*) { ++inputs; };
  Edit(Einheit, 1);
  auto* combo = grid_->InplaceComboEdit();
  ASSERT_EQ(grid_->Editor(), combo);
  // The column still has its button here; without it, further down, the same combo takes free
  // text.
  EXPECT_TRUE(combo->PickOnly);
  struct Step {
    UINT vk;
    const char* ch;
    const char* text;
    bool open;
  };
  const Step steps[] = {
      {'S', "s", "Std", false},   // the first item from the top beginning with it
      {'S', "s", "Stk", false},   // and the next one
      {'C', "c", "psch", false},  // none begins with it: the first holding it
      {'X', "x", "psch", true},   // none holds it: the list opens
  };
  // The second "s" finds Stk because the search goes on behind the current Std. The failed "x"
  // keeps psch in both the editor and the cell.
  for (const Step& s : steps) {
    combo->SetFocus();  // the drop-down list, once open and closed, leaves the focus with nobody here
    PressKey(s.vk, s.ch);
    EXPECT_EQ(combo->Text(), s.text) << s.ch;
    EXPECT_EQ(combo->IsPopupOpen(), s.open) << s.ch;
    EXPECT_EQ(grid_->GetCells(Einheit, 1), s.text) << s.ch;
  }
  // Closes the list the last step opened. BackSpace and Delete then have no effect on a pick-only
  // text and raise no input either.
  PressKey(VK_ESCAPE);
  const int before = inputs;
  PressKey(VK_BACK);
  PressKey(VK_DELETE);
  EXPECT_EQ(combo->Text(), "psch");
  EXPECT_EQ(inputs, before);

  // An item taken from the list is written at once.
  combo->SetFocus();
  // Opens the list by message. Psch is current, so one Down reaches Sack and Enter takes it.
  combo->Perform(WM_EDITPOPUP, 1, 0);
  ASSERT_TRUE(combo->IsPopupOpen());
  PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  EXPECT_FALSE(combo->IsPopupOpen());
  EXPECT_EQ(grid_->GetCells(Einheit, 1), "Sack");
  EXPECT_GT(inputs, before);

  // Free text: each character once.
  grid_->Columns().GetItem(Einheit)->SetButtonExists(false);
  // Opened again on another row after the change, so that the editor is set up from the column's
  // new state.
  Edit(Einheit, 2);
  TypeText("qm");
  EXPECT_EQ(combo->Text(), "qm");
  EXPECT_EQ(grid_->GetCells(Einheit, 2), "qm");
}

// The row's height follows the second line: it grows when the memo opens and shrinks on leaving if
// the text is empty, but stays when there is text.
TEST_F(InplaceEditors, F8OpensTheSecondLineAndEscReturnsToTheCell) {
  grid_->SetCells(Text, 1, "abc");
  Edit(Preis, 1);
  PressKey(VK_F8);
  // The same memo is reached through the grid and through Editor(), so comparing the two pointers
  // shows which editor is active.
  auto* memo = grid_->InplaceSecondEdit();
  ASSERT_EQ(grid_->Editor(), memo);
  EXPECT_TRUE(grid_->SecondActive());
  EXPECT_GT(grid_->GetRowHeights(1), grid_->DefaultRowHeight());
  EXPECT_EQ(memo->Hint(), "F8, F2/F4 bearbeiten");
  EXPECT_EQ(memo->Top(), grid_->SecondLineTextRect(1, true).top);
  PressKey(VK_ESCAPE);  // empty: back to the cell, the row shrinks
  EXPECT_FALSE(grid_->SecondActive());
  EXPECT_EQ(grid_->Col(), Preis);
  EXPECT_EQ(grid_->GetRowHeights(1), grid_->DefaultRowHeight());
  // The price column's own editor is open again, not just the cell current.
  EXPECT_EQ(grid_->Editor(), grid_->InplaceFloatEdit());

  PressKey(VK_F8);
  TypeText("lang");
  PressKey(VK_RETURN);  // a new line in the long text
  TypeText("x");
  // The memo writes through like the other editors: the text is already in the cell, with Enter
  // stored as "\r\n", before Escape closes it.
  EXPECT_EQ(grid_->GetCells(-2, 1), "lang\r\nx");
  PressKey(VK_ESCAPE);  // with text: the row keeps its height
  EXPECT_GT(grid_->GetRowHeights(1), grid_->DefaultRowHeight());
  EXPECT_EQ(grid_->GetCells(-2, 1), "lang\r\nx");

  // F4 hands the row's data to the long-text view.
  TCustomL2Data* opened = nullptr;
  grid_->OnLongTextClick = [&](TCustomL2Data* data) { opened = data; };
  PressKey(VK_F4);
  // The view gets the very object the row holds, not a copy.
  EXPECT_EQ(opened, grid_->GetLongTextObject(1)->RowData());
  PressKey(VK_ESCAPE);

  // With the second line switched off F8 is without effect, and the cell's choice editor stays
  // open.
  grid_->SetUseSecondLine(false);
  Edit(Text, 2);
  PressKey(VK_F8);
  EXPECT_FALSE(grid_->SecondActive());
  EXPECT_EQ(grid_->Editor(), grid_->InplaceChoiceEdit());
}

TEST_F(InplaceEditors, AnOpenEditorFollowsItsCellWhenRowsScrollOrGrow) {
  // Enough rows for the grid to scroll; the default four would not move.
  grid_->SetRowCount(40);
  Edit(Preis, 3);
  TWinControl* editor = grid_->Editor();
  // Computed anew on every call, since the cell's place changes with each scroll. The height is
  // cut to one default row because the editor covers just the first line of a taller row.
  auto cellRect = [&] {
    TRect r = grid_->CellRect(Preis, 3);
    r.bottom = std::min(r.bottom, r.top + grid_->DefaultRowHeight());
    return r;
  };
  ShiftKey(VK_CONTROL, VK_DOWN);  // scrolls, the current cell stays
  ASSERT_EQ(grid_->TopRow(), 2);
  EXPECT_EQ(grid_->Row(), 3);
  EXPECT_EQ(editor->BoundsRect(), cellRect());
  // Scrolling has not redirected the keys: the digit lands in row 3, the editor's own cell.
  TypeText("7");
  EXPECT_EQ(grid_->GetCells(Preis, 3), "7");
  ShiftKey(VK_CONTROL, VK_UP);
  EXPECT_EQ(editor->BoundsRect(), cellRect());

  grid_->SetTopRow(10);  // scrolled out: hidden, the grid keeps the focus
  EXPECT_FALSE(editor->Visible());
  EXPECT_TRUE(grid_->Focused());
  grid_->SetTopRow(1);
  EXPECT_TRUE(editor->Visible());
  EXPECT_TRUE(editor->Focused());
  EXPECT_EQ(editor->BoundsRect(), cellRect());
  grid_->SetTopRow(10);  // typing brings it back with its cell
  // The text is "7,00" by now, and the 8 goes in behind the 7, which gives "78,00".
  TypeText("8");
  EXPECT_TRUE(editor->Visible());
  EXPECT_EQ(editor->BoundsRect(), cellRect());
  EXPECT_EQ(grid_->GetCells(Preis, 3), "78,00");  // the editor took the focus back with its caret behind the 7

  grid_->SetRowHeights(2, 60);  // a row above grows
  EXPECT_EQ(editor->BoundsRect(), cellRect());

  grid_->HideEditor();  // a closed editor stays closed
  // Both a height change and a scroll are tried, the two events that moved or showed the open
  // editor above.
  grid_->SetRowHeights(2, 30);
  grid_->SetTopRow(2);
  EXPECT_FALSE(editor->Visible());
  EXPECT_FALSE(grid_->EditorShown());
}

// The stored text ends in a line break the memo does not show. If closing wrote the memo's text
// back without a change by the user, "lang\r\n" would shrink to "lang".
TEST_F(InplaceEditors, OpeningAndLeavingTheMemoKeepsTheStoredLongText) {
  grid_->SetCells(-2, 1, "lang\r\n");
  Edit(Text, 1);
  PressKey(VK_F8);
  ASSERT_EQ(grid_->Editor(), grid_->InplaceSecondEdit());
  EXPECT_EQ(grid_->InplaceSecondEdit()->Text(), "lang");
  PressKey(VK_ESCAPE);
  EXPECT_EQ(grid_->LongText(1), "lang\r\n");
}

// Loading replaces the rows under an open memo, so the grid has to drop the memo and its
// second-line state; otherwise F2 would lead back to a long text of the old data.
TEST_F(InplaceEditors, AReloadWhileTheMemoIsOpenOpensTheCellEditorNext) {
  Edit(Text, 1);
  PressKey(VK_F8);
  ASSERT_EQ(grid_->Editor(), grid_->InplaceSecondEdit());
  // Defines the single field Text and brings one row with the value "neu".
  TStringStream text("\"@@DATADEF START@@\"\r\n\"Text\"\r\n\"@@DATADEF END@@\"\r\n\"Text\",\r\n\"neu\",\r\n");
  grid_->LoadFromStream(text, {}, {});
  EXPECT_FALSE(grid_->SecondActive());
  EXPECT_EQ(grid_->Editor(), nullptr);
  PressKey(VK_F2);
  EXPECT_EQ(grid_->Editor(), grid_->InplaceChoiceEdit());
  EXPECT_EQ(CurrentEdit()->Text(), "neu");
}

// A right click into the choice, grid or float editor offers the cell's menu (the column's, else the
// grid's) only with EditorPopups or Ctrl held; the combo and the memo keep the platform's way.
TEST_F(InplaceEditors, TheEditorsOfferTheCellsMenuOnlyWithEditorPopupsOrCtrl) {
  // Text and Preis get a menu of their own. Artikel and Einheit have none and fall back to the
  // grid's.
  TPopupRecorder menus(grid_, {Text, Preis});
  struct Case {
    int col;
    bool editorPopups, ctrl;
    std::vector<AnsiString> menus;
  };
  const Case cases[] = {
      {Text, false, false, {}},          {Text, false, true, {"column"}},   {Text, true, false, {"column"}},
      {Preis, false, false, {}},         {Preis, false, true, {"column"}},  {Artikel, false, false, {}},
      {Artikel, true, false, {"grid"}},  {Einheit, false, false, {"grid"}},
  };
  for (const Case& c : cases) {
    Edit(c.col, 1);
    // Set after the editor is open, which shows that the option is read at the click and not at
    // the opening.
    grid_->EditorPopups = c.editorPopups;
    menus.Shown.clear();
    // Ctrl has to be down during the click itself, and is released before the next case can be
    // affected.
    if (c.ctrl) SimulateKey(nullptr, VK_CONTROL, true);
    RightClickAt(grid_->Editor()->Handle(), Point(5, 5));
    if (c.ctrl) SimulateKey(nullptr, VK_CONTROL, false);
    Application->ProcessMessages();
    EXPECT_EQ(menus.Shown, c.menus) << c.col << " " << c.editorPopups << " " << c.ctrl;
  }
  grid_->EditorPopups = false;
  Edit(Text, 1);
  PressKey(VK_F8);  // the memo
  menus.Shown.clear();
  RightClickAt(grid_->Editor()->Handle(), Point(5, 5));
  // The memo offers the grid's menu even though the column Text has its own, and does so with
  // EditorPopups off.
  EXPECT_EQ(menus.Shown, std::vector<AnsiString>{"grid"});
}

// Claims to have data whatever the row holds, so that the memo's painting goes to the row data
// handler.
class TFullRowData : public TCustomL2Data {
 public:
  using TCustomL2Data::TCustomL2Data;
  bool HasData() override { return true; }
};

// Notes the left edge of the rectangle it is asked to paint, directly in the test's log.
class TLoggingHandler : public TRowDataHandler {
 public:
  explicit TLoggingHandler(std::vector<std::string>& log) : log_(log) {}
  void PaintWindow(HDC, const TRect& rect) override { log_.push_back("window " + std::to_string(rect.left)); }

 private:
  std::vector<std::string>& log_;
};

// Each extension point set, driven, and called with the arguments its callers fix; nothing in the system
// sets them.
TEST_F(InplaceEditors, ExtensionPointsAreCalledWithTheirArguments) {
  // The cases refer to log, plain and the grid by reference or through the fixture, so although
  // the table is built once, they work on the objects the loop creates for each round.
  std::vector<std::string> log;
  TEdit* plain = nullptr;
  struct Case {
    const char* what;
    std::function<void()> setAndDrive;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"long text dialog",
       [&] {
         grid_->DialogOwner = form_.get();
         grid_->LongTextDialogClass = [&](TObject* owner, T_StringGrid* grid, int row, TLongTextObject2* text,
                                          bool readOnly, int flags) {
           // A wrong argument leaves a "?" in the log instead of stopping the test. The expected
           // "00" is the read-only state, false, followed by the flags, 0.
           log.push_back(std::string(owner == form_.get() && grid == grid_ ? "owner grid " : "?") +
                         std::to_string(row) + (text == grid->GetLongTextObject(row) ? " text " : " ? ") +
                         std::to_string(readOnly) + std::to_string(flags));
           return new TObject;
         };
         Edit(Text, 2);
         // Takes the focus away first, so that "focused" in the log proves that opening the long
         // text gave it back to the grid or its editor.
         plain->SetFocus();
         grid_->OpenLongText(nullptr);
         Application->ProcessMessages();
         if (grid_->Focused() || grid_->Editor()->Focused()) log.push_back("focused");
       },
       {"owner grid 2 text 00", "focused"}},
      {"editor double click",
       [&] {
         grid_->OnEditorDblClick = [&](TWinControl* editor) {
           log.push_back(editor == grid_->InplaceChoiceEdit() ? "choice" : "?");
         };
         Edit(Text, 1);
         grid_->Editor()->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 3));
       },
       {"choice"}},
      {"F2 in the memo",
       [&] {
         grid_->OnSecondLineF2 = [&](TWinControl* memo) {
           log.push_back(memo == grid_->InplaceSecondEdit() ? "memo" : "?");
         };
         Edit(Text, 1);
         PressKey(VK_F8);
         PressKey(VK_F2);
       },
       {"memo"}},
      {"memo paint with row data",
       [&] {
         // Set before the memo opens, so that the row's data is created with this class.
         grid_->RowDataClass = [](T_StringGrid* grid) { return new TFullRowData(grid); };
         grid_->RowDataHandler.reset(new TLoggingHandler(log));
         Edit(Text, 3);
         PressKey(VK_F8);
         grid_->InplaceSecondEdit()->Repaint();
         // How often the memo paints is not fixed, so the first entry alone is compared. An empty
         // log stays empty and fails the comparison.
         log.resize(std::min<std::size_t>(log.size(), 1));
       },
       {"window 0"}},
      {"editor choice hook",
       [&] {
         grid_->EditorChoiceHook = [&](TDataGrid* grid, int col, bool& done, TWinControl*& editor, TColumn* column,
                                       int row) {
           log.push_back(column->FieldName() + " " + std::to_string(col) + " " + std::to_string(row));
           editor = plain;
           done = grid == grid_;
         };
         Edit(Text, 1);
         // The control began as a child of the form, so finding the grid as its parent shows that
         // the grid has taken it over.
         if (grid_->Editor() == plain && plain->Parent() == grid_) log.push_back("plain");
       },
       {"Text 1 1", "plain"}},
      {"choice editor hook",
       [&] {
         grid_->ChoiceEditorHook = [&](TWinControl* editor, TColumn* column, int row, int col) {
           log.push_back((editor == grid_->InplaceFloatEdit() ? "float " : "? ") + column->FieldName() + " " +
                         std::to_string(row) + " " + std::to_string(col));
         };
         Edit(Preis, 2);
       },
       {"float Preis 2 2"}},
      {"external editor pre-hook",
       [&] {
         // Logs a word that is missing from the expected list: with doContinue set to false, the
         // request must not get this far.
         grid_->OnExternalDBGridEditor = [&](const AnsiString&, const AnsiString&, int, int, TPoint,
                                             const TAppendRecord2&, TComponent*) { log.push_back("external"); };
         grid_->ExternalEditorPreHook = [&](const AnsiString& text, const AnsiString& field, bool& doContinue, TPoint,
                                            int row, int col) {
           log.push_back(text + " " + field + " " + std::to_string(row) + " " + std::to_string(col));
           doContinue = false;
         };
         grid_->SetCells(Artikel, 1, "A-1");
         Edit(Artikel, 1);
         PressKey(VK_F2);
       },
       {"A-1 Artikel 1 5"}},
      {"message hook",
       [&] {
         grid_->MessageHook = [&](TDataGrid*, TWinControl* editor, TMessage& m) {
           // The hook sees the grid's other messages as well, so everything but the one sent below
           // is passed over.
           if (m.Msg == WM_USER + 7) log.push_back(editor == grid_->InplaceChoiceEdit() ? "message" : "?");
         };
         Edit(Text, 1);
         grid_->Perform(WM_USER + 7, 0, 0);
       },
       {"message"}},
      {"title text and row header hooks",
       [&] {
         grid_->Columns().GetItem(Text)->Title()->SetCaption("Titel");
         grid_->TitleTextHook = [&](int col, TColumn*, const AnsiString& text, AnsiString& result) {
           // The hook gets the caption as its text and may replace it through result.
           if (col == Text) log.push_back("title " + text);
           result = "X";
         };
         grid_->RowHeaderHook = [&](TDataGrid*, int row, const TRect& rect) {
           // Column 0 carries the row headers. The title row is not among the expected calls,
           // which start at row 1.
           if (rect == grid_->CellRect(0, row)) log.push_back("header " + std::to_string(row));
         };
         RenderControl(grid_);
       },
       {"title Titel", "header 1", "header 2", "header 3"}},
  };
  for (const Case& c : cases) {
    // A new grid per case, so that no hook from an earlier case is still set.
    SetUp();
    plain = new TEdit(form_.get());
    plain->SetParent(form_.get());
    // Emptied after SetUp, so that nothing logged by the former grid while it is replaced counts
    // for this case.
    log.clear();
    c.setAndDrive();
    EXPECT_EQ(log, c.expected) << c.what;
  }
}

TEST_F(InplaceEditors, TheLookUpButtonPostsTheExternalEditorRequest) {
  int calls = 0;
  AnsiString text, fieldName;
  int col = -1, row = -1;
  TPoint point{};
  // The handler copies its arguments out, so they can be checked after the key has been handled.
  grid_->OnExternalDBGridEditor = [&](const AnsiString& t, const AnsiString& f, int c, int r, TPoint p,
                                      const TAppendRecord2&, TComponent*) {
    ++calls;
    text = t, fieldName = f, col = c, row = r, point = p;
  };
  grid_->SetCells(Artikel, 2, "A-7");
  Edit(Artikel, 2);
  PressKey(VK_F2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(text, "A-7");
  EXPECT_EQ(fieldName, "Artikel");
  EXPECT_EQ(col, Artikel);
  EXPECT_EQ(row, 2);
  const TRect cell = grid_->CellRect(Artikel, 2);
  // The point handed over is the lower left corner of the cell in screen coordinates, where a
  // look-up window can open right below it.
  EXPECT_EQ(point, grid_->ClientToScreen(TPoint{cell.left, cell.bottom}));

  grid_->SetGridReadOnly(true);  // the button does nothing then
  // Opened again so that the editor takes over the read-only state.
  Edit(Artikel, 2);
  PressKey(VK_F2);
  // A request still waiting in the queue would be delivered here, so the unchanged count shows
  // that none was posted.
  Application->ProcessMessages();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace qz
