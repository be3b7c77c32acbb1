// Where each key lands while a text cell or a line's second line of the data grid is edited: with the editor
// focused, and after one click on the vertical scroll bar's arrow, track or thumb; with the row operations off
// and on. After each key the cell, the long text, the editor, the clipboard, the line count and the bells show
// where it landed: a key the open editor acts on does there what it does with that editor focused, on the
// editor's own selection, and only the others are the grid's.
#include "datagrid/DataGrid.h"

#include "platform/controls/Clipbrd.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/gui/Beep.h"
#include "tests/datagrid/DataGridOnForm.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace qz {
namespace {

constexpr int kRows = 40, kTextCol = 1, kLine = 3;

enum class TState { EditorFocused, Arrow, Track, Thumb };
const char* const kStateNames[] = {"editor focused", "after the arrow", "after the track", "after the thumb"};

struct TSeen {
  int rows = 0;
  AnsiString cell;  // the edited cell of line 3
  AnsiString clipboard;
  int bells = 0;
  bool editing = false;  // an editor is open on the current cell
  bool second = false;   // it is the memo of the second line
  AnsiString longText;   // line 3's
  AnsiString text;
  int selStart = 0, selLength = 0;
  int row = 0;
  bool operator==(const TSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TSeen& s) {
  out << "rows " << s.rows << ", line 3 \"" << s.cell << "\", clipboard \"" << s.clipboard << "\", bells " << s.bells
      << ", row " << s.row;
  out << ", long text \"" << s.longText << "\"";
  if (s.editing) {
    out << (s.second ? ", the memo" : ", editing") << " \"" << s.text << "\" [" << s.selStart << "+" << s.selLength
        << "]";
  }
  return out;
}

class DataGridEditKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitGui(); }
  void TearDown() override {
    form_.reset();
    MessageBeepHandler = nullptr;
  }

  // A fresh grid of 40 lines with second lines, the editor open on line 3's text cell.
  void OpenLine3(bool rowOperations) {
    grid_ = NewDataGridOnForm(form_, 400, 200, {"TColumn-1", "Text", "Notiz"});
    grid_->Columns().GetItem(0)->SetWidth(10);
    grid_->SetRowCount(kRows);
    grid_->SetUseSecondLine(true);
    grid_->DataGridOptions = rowOperations ? TDataGridOptions{dgoAppendRow, dgoInsertRow, dgoDeleteRow}
                                           : TDataGridOptions{};
    form_->Show();
    grid_->SetFocus();
    Application->ProcessMessages();
    Clipboard()->SetAsText("7");
    grid_->SetCurrentCell(false, kTextCol, kLine, true, true);
    grid_->ShowEditor();
    Application->ProcessMessages();
  }
  // The last character typed selected, then the state's click.
  void SelectLastAndClick(TState state) {
    PressKeys(nullptr, VK_LEFT, {VK_SHIFT});
    const int bar = grid_->Width() - 9, arrow = GetSystemMetrics(SM_CYVSCROLL);
    if (state == TState::Arrow) BarClick(Point(bar, grid_->Height() - arrow / 2));
    if (state == TState::Track) BarClick(Point(bar, grid_->Height() - arrow - 10));
    if (state == TState::Thumb) BarClick(Point(bar, arrow + 4));
    beeps_ = 0;
    MessageBeepHandler = [this](UINT) { ++beeps_; };
    ASSERT_EQ(grid_->Focused(), state != TState::EditorFocused);
  }
  // "xyz" typed into line 3's text cell with the "z" selected, then the state's click.
  void Start(TState state, bool rowOperations) {
    OpenLine3(rowOperations);
    TypeText("xyz");
    SelectLastAndClick(state);
    if (HasFatalFailure()) return;
    ASSERT_EQ(See().cell, "xyz");
  }
  // F8 from line 3's text cell and "ab" typed into its second line with the "b" selected, then the click.
  void StartSecondLine(TState state, bool rowOperations) {
    OpenLine3(rowOperations);
    PressKey(VK_F8);
    TypeText("ab");
    // The paint fits the row to its long text now: a later fit would place the memo anew and give it the focus.
    grid_->Invalidate();
    grid_->Update();
    SelectLastAndClick(state);
    if (HasFatalFailure()) return;
    const TSeen s = See();
    ASSERT_TRUE(s.second);
    ASSERT_EQ(s.longText, "ab");
  }
  void BarClick(TPoint at) {
    SimulateMouse(grid_->Handle(), at, MouseAction::Down);
    SimulateMouse(grid_->Handle(), at, MouseAction::Up);
    Application->ProcessMessages();
  }

  TSeen See() {
    TSeen s;
    s.rows = grid_->RowCount();
    s.cell = grid_->GetCells(kTextCol, kLine);
    s.clipboard = Clipboard()->AsText();
    s.bells = beeps_;
    s.row = grid_->Row();
    auto* editor = dynamic_cast<TCustomEdit*>(grid_->Editor());
    s.editing = grid_->EditorShown() && editor;
    s.second = s.editing && grid_->Editor() == grid_->InplaceSecondEdit();
    s.longText = grid_->GetCells(-2, kLine);
    if (s.editing) {
      s.text = editor->Text();
      s.selStart = editor->SelStart();
      s.selLength = editor->SelLength();
    }
    return s;
  }

  TOwned<TForm> form_;
  TDataGrid* grid_ = nullptr;
  int beeps_ = 0;
};

// A key, the modifiers held, and what it leaves with the editor focused from "xyz" with the "z" selected.
struct TKey {
  const char* name;
  UINT vk;
  std::initializer_list<UINT> modifiers;
  AnsiString text;  // the character it types
  std::function<void(TSeen&, bool rowOperations)> expect;
};

void Typed(TSeen& s, const AnsiString& text, int caret) {
  s.cell = s.text = text;
  s.selStart = caret;
  s.selLength = 0;
}
void Cut(TSeen& s, bool) { Typed(s, "xy", 2), s.clipboard = "z"; }
void Paste(TSeen& s, bool) { Typed(s, "xy7", 3); }

const TKey kKeys[] = {
    {"k", 'K', {}, "k", [](TSeen& s, bool) { Typed(s, "xyk", 3); }},
    {"BackSpace", VK_BACK, {}, "\b", [](TSeen& s, bool) { Typed(s, "xy", 2); }},
    {"Delete", VK_DELETE, {}, {}, [](TSeen& s, bool) { Typed(s, "xy", 2); }},
    {"Ctrl+C", 'C', {VK_CONTROL}, {}, [](TSeen& s, bool) { s.clipboard = "z"; }},
    {"Ctrl+X", 'X', {VK_CONTROL}, {}, Cut},
    {"Shift+Delete", VK_DELETE, {VK_SHIFT}, {}, Cut},
    {"Ctrl+Shift+Delete", VK_DELETE, {VK_CONTROL, VK_SHIFT}, {}, Cut},  // a cut, never the line's removal
    {"Ctrl+V", 'V', {VK_CONTROL}, {}, Paste},
    {"Shift+Insert", VK_INSERT, {VK_SHIFT}, {}, Paste},
    {"Ctrl+Z", 'Z', {VK_CONTROL}, {}, [](TSeen& s, bool) { Typed(s, "xy", 2); }},  // the last typing step goes
    {"Ctrl+A", 'A', {VK_CONTROL}, {}, [](TSeen& s, bool) { s.selStart = 0, s.selLength = 3; }},
    {"Ctrl+Delete", VK_DELETE, {VK_CONTROL}, {},  // the line goes, the editor opens on the line above
     [](TSeen& s, bool on) {
       if (!on) return;
       s.rows = kRows - 1, s.row = kLine - 1, s.cell = {};
       s.text = {}, s.selStart = s.selLength = 0;
     }},
    {"Ctrl+Insert", VK_INSERT, {VK_CONTROL}, {},  // an empty line before the current one, the editor on it
     [](TSeen& s, bool on) {
       if (!on) return;
       s.rows = kRows + 1, s.cell = {};
       s.text = {}, s.selStart = s.selLength = 0;
     }},
    {"Ctrl+Home", VK_HOME, {VK_CONTROL}, {}, [](TSeen& s, bool) { s.selStart = s.selLength = 0; }},
    {"Ctrl+End", VK_END, {VK_CONTROL}, {}, [](TSeen& s, bool) { s.selStart = 3, s.selLength = 0; }},
    {"F8", VK_F8, {}, {},  // the second line opens, empty
     [](TSeen& s, bool) {
       s.second = true;
       s.text = {}, s.selStart = s.selLength = 0;
     }},
};

TEST_F(DataGridEditKeys, EachKeyDoesWhatItDoesWithTheEditorFocusedWhereverTheFocusIs) {
  for (bool on : {false, true}) {
    for (TState state : {TState::EditorFocused, TState::Arrow, TState::Track, TState::Thumb}) {
      for (const TKey& key : kKeys) {
        SCOPED_TRACE(AnsiString(on ? "row operations on, " : "row operations off, ") +
                     kStateNames[static_cast<int>(state)] + ": " + key.name);
        Start(state, on);
        if (HasFatalFailure()) return;
        TSeen expected = See();
        expected.editing = true;
        expected.text = "xyz", expected.selStart = 2, expected.selLength = 1;
        key.expect(expected, on);
        PressKeys(nullptr, key.vk, key.modifiers, key.text);
        EXPECT_EQ(See(), expected);
      }
    }
  }
}

// A key and what it leaves with the memo focused from "ab" with the "b" selected.
void Wrote(TSeen& s, const AnsiString& text, int caret) {
  s.longText = s.text = text;
  s.selStart = caret;
  s.selLength = 0;
}

const TKey kSecondLineKeys[] = {
    {"k", 'K', {}, "k", [](TSeen& s, bool) { Wrote(s, "ak", 2); }},
    {"BackSpace", VK_BACK, {}, "\b", [](TSeen& s, bool) { Wrote(s, "a", 1); }},
    {"Ctrl+Delete", VK_DELETE, {VK_CONTROL}, {}, [](TSeen& s, bool) { Wrote(s, "a", 1); }},  // never the line
    {"Ctrl+Insert", VK_INSERT, {VK_CONTROL}, {}, [](TSeen& s, bool) { s.clipboard = "b"; }},  // a copy, no line
    {"Shift+Insert", VK_INSERT, {VK_SHIFT}, {}, [](TSeen& s, bool) { Wrote(s, "a7", 2); }},
    {"Ctrl+Z", 'Z', {VK_CONTROL}, {}, [](TSeen& s, bool) { Wrote(s, "a", 1); }},
    {"Enter", VK_RETURN, {}, "\r",  // a new line in the text (the long text reads without a last one)
     [](TSeen& s, bool) { Wrote(s, "a\r\n", 3), s.longText = "a"; }},
    {"F8", VK_F8, {}, {},  // back to the text cell, the long text kept
     [](TSeen& s, bool) {
       s.second = false;
       s.text = {}, s.selStart = s.selLength = 0;
     }},
};

TEST_F(DataGridEditKeys, TheSecondLinesKeysAreTheMemosWhereverTheFocusIs) {
  for (bool on : {false, true}) {
    for (TState state : {TState::EditorFocused, TState::Arrow, TState::Track, TState::Thumb}) {
      for (const TKey& key : kSecondLineKeys) {
        SCOPED_TRACE(AnsiString(on ? "row operations on, " : "row operations off, ") +
                     kStateNames[static_cast<int>(state)] + ": " + key.name);
        StartSecondLine(state, on);
        if (HasFatalFailure()) return;
        TSeen expected = See();
        expected.editing = expected.second = true;
        expected.text = "ab", expected.selStart = 1, expected.selLength = 1;
        key.expect(expected, on);
        PressKeys(nullptr, key.vk, key.modifiers, key.text);
        EXPECT_EQ(See(), expected);
      }
    }
  }
}

// The scroll moves the editor with its cell and leaves its text and selection alone.
TEST_F(DataGridEditKeys, AScrollKeepsTheEditorsTextAndSelection) {
  for (TState state : {TState::Arrow, TState::Track, TState::Thumb}) {
    SCOPED_TRACE(kStateNames[static_cast<int>(state)]);
    Start(state, true);
    if (HasFatalFailure()) return;
    const TSeen s = See();
    EXPECT_TRUE(s.editing);
    EXPECT_EQ(s.selStart, 2);
    EXPECT_EQ(s.selLength, 1);
    EXPECT_EQ(s.row, kLine);
  }
}

}  // namespace
}  // namespace qz
