// Where each key lands while a percent cell is edited, on a plain grid without a check and on the statement
// form's grid with its check: in no edit, in an edit whose editor has the focus, in one whose grid took the
// focus by a click on the scroll bar's arrow, and in one scrolled out of view by a click on the bar's track;
// with the grid's clipboard keys, row removal and row insertion off and on; on the plain grid also with the
// options that change what keys mean (EditSelectAll off, DisjunctRowSelect, LineFeedOnEnter, the form's
// KeyPreview) one at a time and all together. After each key the cell, the editor, the clipboard, the row
// count, the row marks, the form's key preview and the bells show where it landed. A key the open edit's
// editor acts on does there what it does with the editor focused, and the view follows the edit; keys that
// arrive together keep their order.
#include "grid/ExtStringGrid.h"
#include "platform/controls/Clipbrd.h"
#include "platform/rtl/StrUtils.h"
#include "tests/grid/GridTestSupport.h"
#include "tests/module/StatementFormFixture.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

namespace qz {
namespace {

constexpr int kRows = 31, kPercentCol = 2, kEditedRow = 2;

enum class TState { NoEdit, EditorFocused, GridFocused, ScrolledAway };
const char* const kStateNames[] = {"no edit", "editor focused", "grid focused after the arrow", "scrolled away"};

// What the user can tell after a key.
struct TSeen {
  int rows = 0;
  AnsiString row2;  // article and percent of the grid's row 2
  AnsiString clipboard;
  int bells = 0;
  bool editing = false;  // the editor holds the current cell
  AnsiString text;       // the editor's text and selection while editing
  int selStart = 0, selLength = 0;
  TPoint current;
  bool editorFocused = false, editorShown = false;
  int marks = 0;      // rows of the disjunct row selection
  int previewed = 0;  // key-downs (no modifier keys) and characters the form's key preview heard
  bool operator==(const TSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TSeen& s) {
  out << "rows " << s.rows << ", row 2 \"" << s.row2 << "\", clipboard \"" << s.clipboard << "\", bells " << s.bells
      << ", current (" << s.current.x << "," << s.current.y << "), marks " << s.marks << ", previewed "
      << s.previewed;
  if (s.editing)
    out << ", editing \"" << s.text << "\" [" << s.selStart << "+" << s.selLength << "]"
        << (s.editorFocused ? " focused" : "") << (s.editorShown ? " shown" : " hidden");
  return out;
}

// The grid's options a component user may turn on.
struct TOptions {
  bool selectAllOff = false;  // Navigation.EditSelectAll off
  bool disjunct = false;      // MouseActions.DisjunctRowSelect
  bool lineFeed = false;      // Navigation.LineFeedOnEnter
  bool preview = false;       // the form's KeyPreview
  bool operator==(const TOptions&) const = default;
};
const TOptions kOptionSets[] = {{true, false, false, false}, {false, true, false, false}, {false, false, true, false},
                                {false, false, false, true}, {true, true, true, true}};

struct TContext {
  TState state;
  bool module;  // the statement form's grid and check, else a plain grid
  bool on;      // AllowClipboardShortCuts, AllowDeleteRow and AllowInsertRow
  TOptions options = {};
};

class GridEditKeys : public StatementFormWriting {
 protected:
  static void SetUpTestSuite() {
    StatementFormWriting::SetUpTestSuite();
    RegisterClass(gridtest::TGridTestForm::StaticClass());
    RegisterFormResource(gridtest::kStatementGrid);
  }
  void TearDown() override {
    plain_.reset();
    StatementFormWriting::TearDown();
  }

  // A fresh grid of 30 lines, line 2 at 10 %, in the state given; an open edit holds "450" with its last
  // character selected.
  void Start(const TContext& c) {
    plain_.reset();
    TCustomForm* form = nullptr;
    if (c.module) {
      DeleteFile(form_->Store()->FileName());
      form_.reset(CreateForm<TFFunction1>(nullptr));
      grid_ = form_->ADV;
      form = form_.get();
    } else {
      plain_.reset(CreateForm<gridtest::TGridTestForm>(nullptr));
      grid_ = plain_->ADV;
      grid_->SetScrollBars(ssVertical);
      form = plain_.get();
    }
    grid_->SetRowCount(kRows);
    for (int row = 1; row < kRows; ++row) grid_->SetCells(0, row, "Artikel " + IntToStr(row));
    grid_->SetCells(kPercentCol, kEditedRow, "10");
    grid_->Navigation()->AllowClipboardShortCuts = grid_->Navigation()->AllowDeleteRow =
        grid_->Navigation()->AllowInsertRow = c.on;
    grid_->Navigation()->EditSelectAll = !c.options.selectAllOff;
    grid_->Navigation()->LineFeedOnEnter = c.options.lineFeed;
    grid_->MouseActions()->SetDisjunctRowSelect(c.options.disjunct);
    if (c.options.preview) {
      form->SetKeyPreview(true);
      form->OnKeyDown = [this](TObject*, Word& key, TShiftState) {
        if (key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU) ++previewed_;
      };
      form->OnKeyPress = [this](TObject*, char&) { ++previewed_; };
    }
    form->Show();
    grid_->SetFocus();
    Application->ProcessMessages();
    Clipboard()->SetAsText("7");
    if (c.state == TState::NoEdit) {
      grid_->SetCol(kPercentCol);
      grid_->SetRow(kEditedRow);
    } else {
      const TRect r = grid_->CellRect(kPercentCol, kEditedRow);
      ClickAt(grid_->Handle(), Point(r.left + 10, r.top + 5));
      if (c.options.selectAllOff) PressKeys(nullptr, 'A', {VK_CONTROL});  // the caret stood behind the "10"
      TypeKeys(nullptr, "450");
      PressKeys(nullptr, VK_LEFT, {VK_SHIFT});
    }
    if (c.state == TState::GridFocused) BarClick(5);
    if (c.state == TState::ScrolledAway) BarClick(40);
    beeps_ = previewed_ = 0;
    const TSeen s = See();
    ASSERT_EQ(s.editing, c.state != TState::NoEdit);
    ASSERT_EQ(s.editorFocused, c.state == TState::EditorFocused);
    ASSERT_EQ(s.editorShown, c.state == TState::EditorFocused || c.state == TState::GridFocused);
  }
  // A click on the vertical bar this far above the grid's bottom: the arrow or the track below the thumb.
  void BarClick(int fromBottom) {
    const TPoint at(grid_->Width() - 9, grid_->Height() - fromBottom);
    SimulateMouse(grid_->Handle(), at, MouseAction::Down);
    SimulateMouse(grid_->Handle(), at, MouseAction::Up);
    Application->ProcessMessages();
  }

  TSeen See() {
    TSeen s;
    s.rows = grid_->RowCount();
    s.row2 = grid_->Cells(0, 2) + "|" + grid_->Cells(kPercentCol, 2);
    s.clipboard = Clipboard()->AsText();
    s.bells = beeps_;
    s.previewed = previewed_;
    for (int row = 1; row < grid_->RowCount(); ++row) s.marks += grid_->RowSelect(row) ? 1 : 0;
    s.editing = grid_->EditOpen();
    s.current = Point(grid_->Col(), grid_->Row());
    TInplaceEdit* editor = grid_->InplaceEditor();
    if (s.editing) {
      s.text = editor->Text();
      s.selStart = editor->SelStart();
      s.selLength = editor->SelLength();
      s.editorShown = editor->IsShown();
      s.editorFocused = GetFocus() == editor->Handle();
    }
    return s;
  }

  // Every key in every state with the settings off and on, with the options given.
  void RunTable(bool module, const TOptions& options = {});
  // Keys sent together, the message loop running after the last: true when they left what the same keys
  // leave with the editor focused.
  void Queue(std::initializer_list<std::pair<UINT, std::initializer_list<UINT>>> keys);

  TExtStringGrid* grid_ = nullptr;
  int previewed_ = 0;
  TOwned<gridtest::TGridTestForm> plain_;
};

// A key: its virtual key, the modifiers held, and what it leaves from the seen start of its state.
struct TKey {
  const char* name;
  UINT vk;
  std::initializer_list<UINT> modifiers;
  std::function<void(TSeen&, const TContext&)> expect;
  bool editKey = true;  // the open edit's: with the grid focused it does what it does in the editor
  bool enterInModule = false;  // on the statement form's grid it leaves what Enter leaves
};

// The edit open with "450", the "0" selected.
void Typed(TSeen& s, const AnsiString& text, int caret) {
  s.text = text;
  s.selStart = caret;
  s.selLength = 0;
}
// A cut of the selected "0" from the edit, or of the cell by the grid's clipboard keys.
void Cut(TSeen& s, const TContext& c) {
  if (c.state != TState::NoEdit) Typed(s, "45", 2), s.clipboard = "0";
  else if (c.on) s.clipboard = "10", s.row2 = "Artikel 2|";
}
void Copy(TSeen& s, const TContext& c) {
  if (c.state != TState::NoEdit) s.clipboard = "0";
  else if (c.on) s.clipboard = "10";
}
void Paste(TSeen& s, const TContext& c) {  // the pasted text selected in place of the selection
  if (c.state != TState::NoEdit) s.text = "457";
  else if (c.on) s.row2 = "Artikel 2|7";
}
// A new edit opened by a character on the cell; the module's editor drops what is no percent character.
void Opened(TSeen& s, const AnsiString& text) {
  s.editing = s.editorFocused = s.editorShown = true;
  Typed(s, text, static_cast<int>(text.size()));
}
// The module's check refuses "450" with one bell; the editor stays on the old text, in view and focused.
void Refused(TSeen& s) {
  ++s.bells;
  s.text = "10";
  s.selStart = 0, s.selLength = 2;
  s.editorShown = s.editorFocused = true;
}
void Ended(TSeen& s) {
  s.editing = s.editorFocused = s.editorShown = false;
  s.text = {}, s.selStart = s.selLength = 0;
}
// Ctrl+Enter types a line break, which the module's percent editor does not take; with LineFeedOnEnter it
// ends the cell as Enter does without.
void CtrlEnter(TSeen& s, const TContext& c) {
  if (c.state == TState::NoEdit || c.module) return;
  if (!c.options.lineFeed) return Typed(s, "45\r\n", 4);
  s.row2 = "Artikel 2|450";
  s.current = Point(kPercentCol + 1, kEditedRow);
  Opened(s, "");
}
// An edit ended by the grid's move: the plain grid stores the text, the module's check refuses it.
void Moved(TSeen& s, const TContext& c, TPoint to) {
  if (c.state != TState::NoEdit && c.module) return Refused(s);
  if (c.state != TState::NoEdit) s.row2 = "Artikel 2|450", Ended(s);
  s.current = to;
}

const TKey kKeys[] = {
    {"9", '9', {},
     [](TSeen& s, const TContext& c) { c.state == TState::NoEdit ? Opened(s, "9") : Typed(s, "459", 3); }},
    {"BackSpace", VK_BACK, {},
     [](TSeen& s, const TContext& c) { c.state == TState::NoEdit ? Opened(s, "") : Typed(s, "45", 2); }},
    {"Ctrl+BackSpace", VK_BACK, {VK_CONTROL},  // the edit control's character for it, no percent character
     [](TSeen& s, const TContext& c) {
       if (c.module) {
         ++s.bells;
         if (c.state == TState::NoEdit) Opened(s, "10"), s.selStart = 0, s.selLength = 2;
       } else {
         c.state == TState::NoEdit ? Opened(s, "\x7f") : Typed(s, "45\x7f", 3);
       }
     }},
    {"Delete", VK_DELETE, {},
     [](TSeen& s, const TContext& c) {
       if (c.state != TState::NoEdit) Typed(s, "45", 2);
       else if (c.on) s.rows = kRows - 1, s.row2 = "Artikel 3|";
     }},
    {"Ctrl+Shift+Delete", VK_DELETE, {VK_CONTROL, VK_SHIFT}, Cut},
    {"Shift+Delete", VK_DELETE, {VK_SHIFT}, Cut},
    {"Ctrl+X", 'X', {VK_CONTROL}, Cut},
    {"Ctrl+C", 'C', {VK_CONTROL}, Copy},
    {"Ctrl+Insert", VK_INSERT, {VK_CONTROL}, Copy},
    {"Ctrl+V", 'V', {VK_CONTROL}, Paste},
    {"Shift+Insert", VK_INSERT, {VK_SHIFT}, Paste},
    {"Ctrl+A", 'A', {VK_CONTROL},
     [](TSeen& s, const TContext& c) {
       if (c.state != TState::NoEdit) s.selStart = 0, s.selLength = 3;
     }},
    {"Ctrl+Z", 'Z', {VK_CONTROL},  // the edit's undo: the last typing step goes
     [](TSeen& s, const TContext& c) {
       if (c.state != TState::NoEdit) Typed(s, "45", 2);
     }},
    {"Ctrl+J", 'J', {VK_CONTROL},  // a line break, which the module's percent editor does not take
     [](TSeen& s, const TContext& c) {
       if (c.state != TState::NoEdit && !c.module && !c.options.lineFeed) Typed(s, "45\r\n", 4);
     }},
    {"Ctrl+Enter", VK_RETURN, {VK_CONTROL}, CtrlEnter, true, true},
    {"Ctrl+Shift+Enter", VK_RETURN, {VK_CONTROL, VK_SHIFT}, CtrlEnter},
    {"Space", VK_SPACE, {},  // no percent character; with DisjunctRowSelect it marks no row while editing
     [](TSeen& s, const TContext& c) {
       if (c.module) {
         ++s.bells;
         if (c.state == TState::NoEdit) Opened(s, "10"), s.selStart = 0, s.selLength = 2;
       } else {
         c.state == TState::NoEdit ? Opened(s, " ") : Typed(s, "45 ", 3);
       }
     }},
    {"Alt+Delete", VK_DELETE, {VK_MENU}, [](TSeen&, const TContext&) {}},  // Alt is no part of Delete's meaning
    {"Alt+Shift+Delete", VK_DELETE, {VK_MENU, VK_SHIFT},
     [](TSeen& s, const TContext& c) {
       if (c.state == TState::NoEdit) Cut(s, c);
     }},
    {"Alt+BackSpace", VK_BACK, {VK_MENU}, [](TSeen& s, const TContext&) { ++s.bells; }},  // no menu has it
    {"Shift+Home", VK_HOME, {VK_SHIFT},
     [](TSeen& s, const TContext& c) {
       if (c.state == TState::EditorFocused) s.selStart = 0, s.selLength = 3;
       else Moved(s, c, Point(0, kEditedRow));
     },
     false},
    {"Shift+Left", VK_LEFT, {VK_SHIFT},
     [](TSeen& s, const TContext& c) {
       if (c.state == TState::EditorFocused) s.selStart = 1, s.selLength = 2;
       else Moved(s, c, Point(kPercentCol - 1, kEditedRow));
     },
     false},
    {"Insert", VK_INSERT, {},  // a new row before the current one, the edit ended by the commit
     [](TSeen& s, const TContext& c) {
       if (!c.on) return;
       if (c.state != TState::NoEdit && c.module) return Refused(s);
       s.rows = kRows + 1;
       s.row2 = "|";
       Ended(s);
     },
     false},
    {"Ctrl+Delete", VK_DELETE, {VK_CONTROL},  // the current row removed, from an open edit too, after the commit
     [](TSeen& s, const TContext& c) {
       if (!c.on) return;
       if (c.state != TState::NoEdit && c.module) return Refused(s);
       s.rows = kRows - 1;
       s.row2 = "Artikel 3|";
       s.marks = 0;  // the marked row went
       Ended(s);
     },
     false},
};

// The messages the form's key preview hears for a key: its key-down, and the character it types. With
// LineFeedOnEnter the editor ends the cell at Ctrl+Enter's key-down before its preview (the grid's hears
// it) and drops the line feed unheard.
int Heard(const TKey& key, const TContext& c) {
  const TOptions& options = c.options;
  const bool alt = std::find(key.modifiers.begin(), key.modifiers.end(), VK_MENU) != key.modifiers.end();
  if (options.lineFeed && key.vk == VK_RETURN) return c.state == TState::EditorFocused ? 0 : 1;
  if (options.lineFeed && key.vk == 'J') return 1;
  const bool typing = key.vk == '9' || key.vk == VK_SPACE || (key.vk >= 'A' && key.vk <= 'Z') ||
                      (key.vk == VK_BACK && !alt) || (key.vk == VK_RETURN && !alt);
  return typing ? 2 : 1;
}

void GridEditKeys::RunTable(bool module, const TOptions& options) {
  for (bool on : {false, true}) {
    for (TState state : {TState::NoEdit, TState::EditorFocused, TState::GridFocused, TState::ScrolledAway}) {
      if (state == TState::NoEdit && !(options == TOptions{})) continue;
      const TContext c{state, module, on, options};
      for (const TKey& key : kKeys) {
        SCOPED_TRACE(AnsiString(on ? "keys on, " : "keys off, ") + kStateNames[static_cast<int>(state)] + ": " +
                     key.name);
        TSeen expected;
        Start(c);
        if (HasFatalFailure()) return;
        if (module && key.enterInModule) {
          PressKeys(nullptr, VK_RETURN, {}, "\r");
          expected = See();
          Start(c);
        } else if (expected = See(); state != TState::NoEdit && (key.editKey || state == TState::EditorFocused)) {
          // What the key does in the editor, which holds the focus and shows the cell afterwards.
          expected.editorFocused = expected.editorShown = true;
          key.expect(expected, TContext{TState::EditorFocused, module, on, options});
        } else {
          key.expect(expected, c);
        }
        expected.previewed = options.preview ? Heard(key, c) : 0;
        PressKeys(nullptr, key.vk, key.modifiers);
        EXPECT_EQ(See(), expected);
      }
    }
  }
}

void GridEditKeys::Queue(std::initializer_list<std::pair<UINT, std::initializer_list<UINT>>> keys) {
  for (const auto& [vk, modifiers] : keys)
    QueueKeys(nullptr, vk, modifiers, vk >= '0' && vk <= '9' ? AnsiString(1, static_cast<char>(vk)) : AnsiString());
  Application->ProcessMessages();
}

TEST_F(GridEditKeys, OnAPlainGridEachKeyLandsWhereItBelongs) { RunTable(false); }

TEST_F(GridEditKeys, OnTheStatementFormsGridEachKeyLandsWhereItBelongs) { RunTable(true); }

TEST_F(GridEditKeys, WithTheGridsOptionsEachKeyLandsWhereItBelongs) {
  for (const TOptions& o : kOptionSets) {
    SCOPED_TRACE(AnsiString("EditSelectAll ") + (o.selectAllOff ? "off" : "on") + ", DisjunctRowSelect " +
                 (o.disjunct ? "on" : "off") + ", LineFeedOnEnter " + (o.lineFeed ? "on" : "off") + ", KeyPreview " +
                 (o.preview ? "on" : "off"));
    RunTable(false, o);
  }
}

// Keys typed faster than the program reads them reach the open edit in the order they were pressed.
TEST_F(GridEditKeys, KeysThatArriveTogetherKeepTheirOrder) {
  struct TSequence {
    const char* name;
    std::function<void()> send;
    std::function<void(TSeen&)> expect;
  };
  const TSequence sequences[] = {
      {"5, Enter", [this] { Queue({{'5', {}}, {VK_RETURN, {}}}); },
       [](TSeen& s) { s.row2 = "Artikel 2|455", s.current = Point(kPercentCol + 1, kEditedRow), Opened(s, ""); }},
      {"9, Shift+Insert", [this] { Queue({{'9', {}}, {VK_INSERT, {VK_SHIFT}}}); },
       [](TSeen& s) { Typed(s, "4597", 4); }},
      {"BackSpace, 9, Delete, Ctrl+A", [this] { Queue({{VK_BACK, {}}, {'9', {}}, {VK_DELETE, {}}, {'A', {VK_CONTROL}}}); },
       [](TSeen& s) { s.text = "459", s.selStart = 0, s.selLength = 3; }},
  };
  for (TState state : {TState::EditorFocused, TState::GridFocused, TState::ScrolledAway}) {
    for (const TSequence& sequence : sequences) {
      SCOPED_TRACE(AnsiString(kStateNames[static_cast<int>(state)]) + ": " + sequence.name);
      Start(TContext{state, false, true});
      if (HasFatalFailure()) return;
      TSeen expected = See();
      expected.editorFocused = expected.editorShown = true;
      sequence.expect(expected);
      sequence.send();
      EXPECT_EQ(See(), expected);
    }
  }
}

// A character that opens the editor on a cell with no edit open and a key that ends the edit, in one burst: they
// leave what the same keys leave one at a time (the character in its cell), on a plain grid and on the statement
// form (where Esc closes the form and F3 and Alt+\xDC take the statement over).
TEST_F(GridEditKeys, ACharacterThatOpensTheEditorAndTheKeyThatEndsItLeaveWhatTheyLeaveOneAtATime) {
  const struct TEnd {
    const char* name;
    UINT vk;
    UINT modifier = 0;
    AnsiString text{};
  } ends[] = {{"Enter", VK_RETURN, 0, "\r"}, {"Tab", VK_TAB}, {"Shift+Tab", VK_TAB, VK_SHIFT}, {"Up", VK_UP},
              {"Down", VK_DOWN}, {"Left", VK_LEFT}, {"Right", VK_RIGHT}, {"F3", VK_F3},
              {"Alt+\xDC", static_cast<UINT>(VkKeyScanEx('\xDC', nullptr) & 0xFF), VK_MENU, "\xDC"},
              {"Esc", VK_ESCAPE, 0, "\x1b"}};
  for (bool module : {false, true})
    for (const TEnd& end : ends) {
      SCOPED_TRACE(AnsiString(module ? "statement form: " : "plain grid: ") + end.name);
      std::pair<TSeen, bool> seen[2];  // one at a time, together; whether the form stays open
      for (bool together : {false, true}) {
        Start(TContext{TState::NoEdit, module, false});
        if (HasFatalFailure()) return;
        QueueKeys(nullptr, '5', {}, "5");
        if (!together) Application->ProcessMessages();
        end.modifier ? QueueKeys(nullptr, end.vk, {end.modifier}, end.text) : QueueKeys(nullptr, end.vk, {}, end.text);
        Application->ProcessMessages();
        seen[together] = {See(), module ? form_->Visible() : plain_->Visible()};
      }
      const TSeen& s = seen[0].first;
      if (end.vk != VK_ESCAPE) {
        EXPECT_TRUE(s.row2 == "Artikel 2|5" || (s.editing && s.text == "5")) << s;
      }
      EXPECT_EQ(seen[1].first, seen[0].first);
      EXPECT_EQ(seen[1].second, seen[0].second) << "the form open";
    }
}

}  // namespace
}  // namespace qz
