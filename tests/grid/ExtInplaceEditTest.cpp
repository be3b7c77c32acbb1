// The grid's text editor driven by window messages off screen: paste and the clipboard events, mixed case,
// completion, walking out at the text's edges, Up and Down in wrapped text, row growth, the automatic
// advance of a filled mask, the double click, the lookup history and Esc.
#include "tests/grid/GridTestSupport.h"

#include "grid/ExtInplaceEdit.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/StdCtrls.h"
#include "platform/gui/Beep.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

namespace qz::gridtest {
namespace {

// What Ctrl+Enter and Ctrl+M bring: nothing given, the layout's character (line feed for Ctrl+Enter, CR for
// Ctrl+M); or the CR that a toolkit reports for both.
const AnsiString kCtrlEnterCharacters[] = {AnsiString(), AnsiString("\r")};

class InplaceEditTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    ShowFocused();
    grid_->OnGetEditorType = [this](TObject*, int col, int, TEditorType& type) {
      if (col == 2) type = type_;
    };
  }
  // Opens the editor on (2, row) holding text; dx keeps a second click from making a double click.
  TExtInplaceEdit* Open(int row, const AnsiString& text, int dx = 10) {
    grid_->SetCells(2, row, text);
    TRect r = grid_->CellRect(2, row);
    Click(r.left + dx, r.top + 5);
    auto* editor = static_cast<TExtInplaceEdit*>(grid_->InplaceEditor());
    EXPECT_TRUE(editor && editor->IsShown());
    return editor;
  }
  void Select(TExtInplaceEdit* editor, int start, int length) {
    editor->SetSelStart(start);
    editor->SetSelLength(length);
  }
  TEditorType type_ = edNormal;
};

TEST_F(InplaceEditTest, APasteObeysTheTypeTheLengthLimitAndTheSelection) {
  const AnsiString dec(1, DecimalSeparator);
  struct Case {
    TEditorType type;
    AnsiString text, pasted;
    int limit, selStart, selLength;
    AnsiString result;
    int resultStart, resultLength;
  } cases[] = {
      {edNumeric, "12", "34", 0, 1, 0, "1342", 3, 0},
      {edNumeric, "12", "3a", 0, 1, 0, "12", -1, -1},  // not integer text: nothing inserted
      {edPositiveNumeric, "5", "x", 0, 1, 0, "5", -1, -1},
      {edFloat, "1", dec + "5", 0, 1, 0, "1" + dec + "5", 3, 0},
      {edFloat, "1", "1e5", 0, 1, 0, "1", -1, -1},
      {edNormal, "abcd", "XY", 6, 1, 2, "aXYd", 1, 2},  // the pasted text replaces the selection, selected
      {edNormal, "abcd", "XY", 5, 4, 0, "abcd", 4, 0},  // six characters would pass the limit of five
      {edNormal, "ab", "long", 3, 0, 2, "ab", 0, 2},    // the pasted text alone passes it
      {edUpperCase, "ab", "cd", 0, 2, 0, "ABCD", 4, 0},
      {edLowerCase, "AB", "Cd", 0, 0, 0, "cdab", 2, 0},
      {edMixedCase, "", "mcdonald john", 0, 0, 0, "McDonald John", 13, 0},
  };
  int row = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " + " + c.pasted);
    type_ = c.type;
    TExtInplaceEdit* editor = Open(row, c.text, row % 2 ? 10 : 30);
    editor->LengthLimit = static_cast<std::int16_t>(c.limit);
    Select(editor, c.selStart, c.selLength);
    Clipboard()->SetAsText(c.pasted);
    SendMessage(editor->Handle(), WM_PASTE, 0, 0);
    EXPECT_EQ(editor->Text(), c.result);
    if (c.resultStart >= 0) {
      EXPECT_EQ(editor->SelStart(), c.resultStart);
      EXPECT_EQ(editor->SelLength(), c.resultLength);
    }
    Key(VK_ESCAPE);
    grid_->SetEditorMode(false);
    row = row % 4 + 1;
  }
}

// The number kinds drop typed letters, but the clipboard keys still reach the edit and its paste.
TEST_F(InplaceEditTest, ClipboardKeysWorkInTheNumberKinds) {
  int row = 1;
  for (TEditorType type : {edNumeric, edPositiveNumeric, edFloat}) {
    type_ = type;
    TExtInplaceEdit* editor = Open(row, "12", row % 2 ? 10 : 30);
    ++row;
    Select(editor, 2, 0);
    Clipboard()->SetAsText("34");
    PressKeys(editor->Handle(), 'V', {VK_CONTROL}, "\x16");
    EXPECT_EQ(editor->Text(), "1234") << type;
    Clipboard()->SetAsText("ab");
    PressKeys(editor->Handle(), 'V', {VK_CONTROL}, "\x16");
    EXPECT_EQ(editor->Text(), "1234") << type;
    Select(editor, 0, 2);
    PressKeys(editor->Handle(), 'X', {VK_CONTROL}, "\x18");
    EXPECT_EQ(editor->Text(), "34") << type;
    EXPECT_EQ(Clipboard()->AsText(), "12") << type;
    Key(VK_ESCAPE);
    grid_->SetEditorMode(false);
  }
}

TEST_F(InplaceEditTest, ClipboardEventsSeeTheEditorAndMayRefuse) {
  TExtInplaceEdit* editor = Open(1, "12");
  std::vector<AnsiString> seen;
  bool allowPaste = true, allowCopy = false;
  grid_->OnClipboardBeforePasteCell = [&](TObject* sender, int col, int row, AnsiString& value, bool& allow) {
    EXPECT_EQ(sender, editor);
    seen.push_back(value + "@" + IntToStr(col) + "," + IntToStr(row));
    allow = value != "no";
    value += "9";
  };
  grid_->OnClipboardPaste = [&](TObject* sender, bool& allow) {
    EXPECT_EQ(sender, editor);
    allow = allowPaste;
  };
  grid_->OnClipboardCopy = grid_->OnClipboardCut = [&](TObject* sender, bool& allow) {
    EXPECT_EQ(sender, editor);
    allow = allowCopy;
  };
  Select(editor, 2, 0);
  Clipboard()->SetAsText("no");
  SendMessage(editor->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(editor->Text(), "12");
  Clipboard()->SetAsText("3");
  SendMessage(editor->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(editor->Text(), "1239");  // the event's changed value is pasted
  EXPECT_EQ(seen, (std::vector<AnsiString>{"no@2,1", "3@2,1"}));
  allowPaste = false;
  SendMessage(editor->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(editor->Text(), "1239");
  Clipboard()->Clear();  // no text on the clipboard: no event, nothing pasted
  allowPaste = true;
  SendMessage(editor->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(editor->Text(), "1239");
  EXPECT_EQ(seen.size(), 3u);

  Clipboard()->SetAsText("old");
  editor->SelectAll();
  SendMessage(editor->Handle(), WM_COPY, 0, 0);
  SendMessage(editor->Handle(), WM_CUT, 0, 0);
  EXPECT_EQ(Clipboard()->AsText(), "old");
  EXPECT_EQ(editor->Text(), "1239");
  allowCopy = true;
  SendMessage(editor->Handle(), WM_COPY, 0, 0);
  EXPECT_EQ(Clipboard()->AsText(), "1239");
  Select(editor, 0, 2);
  SendMessage(editor->Handle(), WM_CUT, 0, 0);
  EXPECT_EQ(Clipboard()->AsText(), "12");
  EXPECT_EQ(editor->Text(), "39");
}

TEST_F(InplaceEditTest, TypingInMixedCaseConvertsTheWholeText) {
  type_ = edMixedCase;
  TExtInplaceEdit* editor = Open(1, "");
  Type("mcdonald");
  Key(VK_SPACE, " ");
  Type("JOHN");
  EXPECT_EQ(editor->Text(), "McDonald John");
  EXPECT_EQ(editor->SelStart(), 13);
  Select(editor, 0, 0);
  Type("x");
  EXPECT_EQ(editor->Text(), "Xmcdonald John");  // "Mc" counts at the start only
  EXPECT_EQ(editor->SelStart(), 1);
}

TEST_F(InplaceEditTest, LookupCompletesTheTypedTextUntilBackspace) {
  grid_->Lookup = true;
  grid_->LookupItems()->Add("Berlin");
  grid_->LookupItems()->Add("Bern");
  TExtInplaceEdit* editor = Open(1, "");
  Type("Ber");
  EXPECT_EQ(editor->Text(), "Berlin");
  EXPECT_EQ(editor->SelStart(), 3);
  EXPECT_EQ(editor->SelLength(), 3);
  Key(VK_BACK, "\b");
  EXPECT_EQ(editor->Text(), "Ber");
  EXPECT_EQ(editor->SelLength(), 0);
  Type("n");
  EXPECT_EQ(editor->Text(), "Bern");
  Key(VK_BACK, "\b");
  Type("l");
  EXPECT_EQ(editor->Text(), "Berlin");  // case-folded: the typed prefix keeps its case
  grid_->LookupCaseSensitive = true;
  grid_->SetEditorMode(false);
  editor = Open(2, "");
  Type("ber");
  EXPECT_EQ(editor->Text(), "ber");
}

TEST_F(InplaceEditTest, CursorWalkLeavesAtTheTextsEdgesAndStopsOnATick) {
  grid_->OnCanEditCell = [](TObject*, int, int col, bool& canEdit) { canEdit = col >= 1; };
  grid_->Navigation()->CursorWalkEditor = true;
  TExtInplaceEdit* editor = Open(1, "");
  Type("7");
  Key(VK_RIGHT);  // the tick to the right: committed, the edit ends there, nothing ticked
  EXPECT_EQ(grid_->Cells(2, 1), "7");
  EXPECT_EQ(grid_->Col(), 3);
  EXPECT_FALSE(editor->IsShown());
  EXPECT_FALSE(Ticked(1));
  editor = Open(2, "5", 30);
  Key(VK_LEFT);  // the caret behind the text: stays in the editor
  EXPECT_EQ(grid_->Col(), 2);
  EXPECT_EQ(editor->SelStart(), 0);
  Key(VK_LEFT);  // at the start: on to the price column with its editor
  EXPECT_EQ(grid_->Col(), 1);
  EXPECT_EQ(grid_->Row(), 2);
  EXPECT_TRUE(editor->IsShown());
  EXPECT_EQ(editor->Text(), "10,00");
  grid_->Navigation()->CursorWalkEditor = false;
  grid_->SetEditorMode(false);
  editor = Open(3, "");
  Key(VK_LEFT);
  EXPECT_EQ(grid_->Col(), 2);
}

TEST_F(InplaceEditTest, UpAndDownStayInWrappedTextOffItsFirstAndLastLine) {
  grid_->SetWordWrap(true);
  grid_->SetRowHeights(2, 60);
  TExtInplaceEdit* editor = Open(2, "alpha beta gamma delta epsilon zeta eta theta");
  ASSERT_GE(SendMessage(editor->Handle(), EM_GETLINECOUNT, 0, 0), 2);
  const int end = static_cast<int>(editor->Text().size());
  Select(editor, end, 0);
  Key(VK_UP);
  EXPECT_EQ(grid_->Row(), 2);
  EXPECT_LT(editor->SelStart(), end);
  Select(editor, 0, 0);
  Key(VK_DOWN);
  EXPECT_EQ(grid_->Row(), 2);
  EXPECT_GT(editor->SelStart(), 0);
  Select(editor, 0, 0);
  Key(VK_UP);
  EXPECT_EQ(grid_->Row(), 1);
  editor = Open(2, grid_->Cells(2, 2), 30);
  Select(editor, end, 0);
  Key(VK_DOWN);
  EXPECT_EQ(grid_->Row(), 3);
}

// Ctrl+Enter types a line break whichever character the key brings (the input layer's line feed, or the
// CR a toolkit reports with Ctrl held), and the row grows to the typed lines.
TEST_F(InplaceEditTest, CtrlEnterGrowsTheRowToTheTypedLines) {
  grid_->SizeWhileTyping()->Height = true;
  std::vector<int> sized;
  grid_->OnEndRowSize = [&](TObject* sender, int row) {
    EXPECT_EQ(sender, grid_);
    sized.push_back(row);
  };
  grid_->Canvas()->Font()->Assign(grid_->Font());
  const int h = grid_->Canvas()->TextHeight("gh");
  int row = 1;
  for (const AnsiString& character : kCtrlEnterCharacters) {
    SCOPED_TRACE(character.empty() ? "line feed" : "CR");
    grid_->Multilinecells = true;
    sized.clear();
    TExtInplaceEdit* editor = Open(row, "", row % 2 ? 10 : 30);
    Type("a");
    PressKeys(editor->Handle(), VK_RETURN, {VK_CONTROL}, character);
    Type("b");
    EXPECT_EQ(editor->Text(), "a\r\nb");
    EXPECT_TRUE(editor->IsShown());
    EXPECT_EQ(grid_->Row(), row);
    EXPECT_EQ(grid_->RowHeights(row), 2 * grid_->TextMargin.y + 2 * (h + h / 8));
    EXPECT_EQ(sized, (std::vector<int>{row}));
    grid_->Multilinecells = false;
    const std::int16_t limit = editor->LengthLimit;
    editor->LengthLimit = 5;  // room for one character: the break goes whole or not at all
    PressKeys(editor->Handle(), VK_RETURN, {VK_CONTROL}, character);
    EXPECT_EQ(editor->Text(), "a\r\nb");
    EXPECT_EQ(sized.size(), 1u);
    editor->LengthLimit = limit;
    Key(VK_ESCAPE);
    grid_->SetEditorMode(false);
    ++row;
  }
}

// Ctrl+M brings the Enter character: the typed value is committed and the walk moves on as after Enter.
TEST_F(InplaceEditTest, CtrlMCommitsAsEnter) {
  std::vector<AnsiString> validated;
  grid_->OnCellValidate = [&](TObject*, int, int, AnsiString& v, bool&) { validated.push_back(v); };
  int row = 1;
  for (const AnsiString& character : kCtrlEnterCharacters) {
    SCOPED_TRACE(character.empty() ? "layout" : "toolkit");
    validated.clear();
    TExtInplaceEdit* editor = Open(row, "", row % 2 ? 10 : 30);
    Type("25");
    PressKeys(editor->Handle(), 'M', {VK_CONTROL}, character);
    EXPECT_EQ(grid_->Cells(2, row), "25");
    EXPECT_EQ(validated, (std::vector<AnsiString>{"25"}));
    EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(3, row));  // AdvanceOnEnter went on
    EXPECT_FALSE(editor->IsShown());
    ++row;
  }
}

// The editor made for a password cell is a one-line edit: Ctrl+Enter types nothing there and ends nothing.
TEST_F(InplaceEditTest, CtrlEnterTypesNothingInAOneLinePasswordEdit) {
  type_ = edPassword;
  int row = 1;
  for (const AnsiString& character : kCtrlEnterCharacters) {
    SCOPED_TRACE(character.empty() ? "line feed" : "CR");
    TExtInplaceEdit* editor = Open(row, "", row % 2 ? 10 : 30);
    Type("a");
    PressKeys(editor->Handle(), VK_RETURN, {VK_CONTROL}, character);
    Type("b");
    EXPECT_EQ(editor->Text(), "ab");
    EXPECT_EQ(grid_->Row(), row);
    Key(VK_ESCAPE);
    grid_->SetEditorMode(false);
    ++row;
  }
}

// With LineFeedOnEnter and AlwaysEdit, Ctrl+Enter ends the cell at its key-down and its character, which
// arrives when the editor is open on the next cell, types nothing there.
TEST_F(InplaceEditTest, CtrlEnterWithLineFeedOnEnterLeavesTheNextCellWithoutABreak) {
  grid_->Navigation()->LineFeedOnEnter = true;
  grid_->Navigation()->AlwaysEdit = true;
  grid_->Navigation()->AdvanceDirection = adTopBottom;
  int row = 1;
  for (const AnsiString& character : kCtrlEnterCharacters) {
    SCOPED_TRACE(character.empty() ? "line feed" : "CR");
    grid_->SetCells(2, row + 1, "x");
    TExtInplaceEdit* editor = Open(row, "", row % 2 ? 10 : 30);
    Type("a");
    PressKeys(editor->Handle(), VK_RETURN, {VK_CONTROL}, character);
    EXPECT_EQ(grid_->Cells(2, row), "a");
    EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(2, row + 1));
    ASSERT_TRUE(editor->IsShown());
    EXPECT_EQ(editor->Text(), "x");
    Key(VK_ESCAPE);
    grid_->SetEditorMode(false);
    row += 2;
  }
}

// With CtrlEnterAsEnter, Ctrl+Enter does what Enter does with the editor focused, with the grid focused over
// the open edit (its text pending, as after a scroll) and without an edit: the same cell texts, current cell,
// editor, bells and OnEditingDone count, a refused text included; its character types nothing.
TEST_F(InplaceEditTest, CtrlEnterAsEnterActsAsEnterFromTheEditorAndFromTheGrid) {
  int beeps = 0;
  MessageBeepHandler = [&](UINT) { ++beeps; };
  struct TOutcome {
    AnsiString cell;
    TPoint at;
    bool shown;
    AnsiString editorText;
    int beeps, done;
    bool operator==(const TOutcome&) const = default;
  };
  enum TFrom { Editor, GridOverEdit, GridAlone };
  auto run = [&](TFrom from, const AnsiString& typed, bool ctrl, const AnsiString& character) {
    TearDown();
    SetUp();
    grid_->CtrlEnterAsEnter = true;
    grid_->OnCellValidate = [](TObject*, int, int, AnsiString& v, bool& valid) { valid = v != "150"; };
    grid_->SetCells(2, 1, "10");
    if (from == GridAlone) {
      ClickCell(0, 1);
      Key(VK_RIGHT);
      Key(VK_RIGHT);
    } else {
      Open(1, "10");
      Type(typed);
      if (from == GridOverEdit) grid_->SetFocus();
    }
    beeps = 0;
    const int done = form_->EditingDone;
    if (ctrl) PressKeys(nullptr, VK_RETURN, {VK_CONTROL}, character);
    else PressKeys(nullptr, VK_RETURN, {}, "\r");
    TInplaceEdit* editor = grid_->InplaceEditor();
    const bool shown = editor && editor->IsShown();
    return TOutcome{grid_->Cells(2, 1), Point(grid_->Col(), grid_->Row()), shown, shown ? editor->Text() : "",
                    beeps, form_->EditingDone - done};
  };
  for (TFrom from : {Editor, GridOverEdit, GridAlone})
    for (const AnsiString typed : {"25", "150"}) {
      if (from == GridAlone && typed == "150") continue;  // nothing typed there
      const TOutcome enter = run(from, typed, false, "\r");
      if (from == Editor) {
        EXPECT_EQ(enter.cell, typed == "25" ? "25" : "10") << typed;
        EXPECT_EQ(enter.beeps, typed == "25" ? 0 : 1) << typed;
      }
      for (const AnsiString& character : kCtrlEnterCharacters) {
        SCOPED_TRACE(AnsiString(from == Editor ? "editor" : from == GridOverEdit ? "grid over the edit" : "grid") +
                     ", " + typed + (character.empty() ? ", line feed" : ", CR"));
        const TOutcome ctrlEnter = run(from, typed, true, character);
        EXPECT_EQ(ctrlEnter.cell, enter.cell);
        EXPECT_EQ(ctrlEnter.at, enter.at);
        EXPECT_EQ(ctrlEnter.shown, enter.shown);
        EXPECT_EQ(ctrlEnter.editorText, enter.editorText);
        EXPECT_EQ(ctrlEnter.beeps, enter.beeps);
        EXPECT_EQ(ctrlEnter.done, enter.done);
      }
    }
  MessageBeepHandler = nullptr;
}

// With LineFeedOnEnter, Enter types a line break in the kinds that take any letter; Ctrl+Enter commits and
// moves on as Enter does without it. A line break that the length limit has no room for is not typed, not
// even half; the number kinds end the cell on Enter.
TEST_F(InplaceEditTest, LineFeedOnEnterBreaksLinesAndCtrlEnterEndsTheCell) {
  grid_->Navigation()->LineFeedOnEnter = true;
  std::vector<AnsiString> validated;
  grid_->OnCellValidate = [&](TObject*, int, int, AnsiString& v, bool&) { validated.push_back(v); };
  TExtInplaceEdit* editor = Open(1, "");
  Type("a");
  Key(VK_RETURN);
  Type("b");
  EXPECT_EQ(editor->Text(), "a\r\nb");
  EXPECT_EQ(grid_->Cells(2, 1), "");
  PressKeys(editor->Handle(), VK_RETURN, {VK_CONTROL});
  EXPECT_EQ(grid_->Cells(2, 1), "a\r\nb");
  EXPECT_EQ(validated, (std::vector<AnsiString>{"a\r\nb"}));
  EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(3, 1));  // AdvanceOnEnter went on

  struct Case {
    int limit;
    AnsiString result;
  } cases[] = {{4, "abc"}, {3, "abc"}, {5, "abc\r\n"}};
  int row = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    editor = Open(row, "abc", row % 2 ? 10 : 30);
    editor->LengthLimit = static_cast<std::int16_t>(c.limit);
    Select(editor, 3, 0);
    Key(VK_RETURN);
    EXPECT_EQ(editor->Text(), c.result);
    EXPECT_TRUE(editor->IsShown());
    Key(VK_ESCAPE);
    grid_->SetEditorMode(false);
    ++row;
  }

  type_ = edNumeric;
  editor = Open(1, "7", 30);
  Type("12");
  Key(VK_RETURN);
  EXPECT_EQ(grid_->Cells(2, 1), "12");
  EXPECT_EQ(grid_->Col(), 3);
}

// After each key the column fits its widest text with SizeWhileTyping.Width; with Height and word wrap
// the row is sized and OnEndRowSize raised. The arrows keep the sizes.
TEST_F(InplaceEditTest, KeysSizeTheColumnAndTheRowWhileTyping) {
  grid_->SetCells(2, 3, "a price text much wider than its column");
  std::vector<int> sized;
  grid_->OnEndRowSize = [&](TObject*, int row) { sized.push_back(row); };
  struct Case {
    bool width, height, wrap;
    bool wider, rowSized;
  };
  int row = 1;
  for (const Case& c : {Case{false, true, false, false, false}, Case{true, false, false, true, false},
                        Case{false, true, true, false, true}}) {
    grid_->SetColWidths(2, 111);
    grid_->SizeWhileTyping()->Width = c.width;
    grid_->SizeWhileTyping()->Height = c.height;
    grid_->SetWordWrap(c.wrap);
    sized.clear();
    TExtInplaceEdit* editor = Open(row, "1", row % 2 ? 10 : 30);
    PressKeys(editor->Handle(), VK_LEFT);
    EXPECT_EQ(grid_->ColWidths(2), 111);
    EXPECT_TRUE(sized.empty());
    Type("2");
    EXPECT_EQ(grid_->ColWidths(2) > 111, c.wider) << c.width;
    EXPECT_EQ(sized, c.rowSized ? std::vector<int>{row} : std::vector<int>{}) << c.height << c.wrap;
    Key(VK_ESCAPE);
    grid_->SetEditorMode(false);
    ++row;
  }
}

// The text being typed counts before the edit ends, and the cell keeps its text until then.
TEST_F(InplaceEditTest, TheTypedTextSizesTheColumnBeforeTheEditEnds) {
  grid_->SetColWidths(2, 40);
  grid_->SizeWhileTyping()->Width = true;
  TExtInplaceEdit* editor = Open(1, "");
  Type("a long text typed into the cell");
  EXPECT_GT(grid_->ColWidths(2), 150);
  EXPECT_EQ(grid_->Cells(2, 1), "");
  EXPECT_EQ(editor->Text(), "a long text typed into the cell");
}

TEST_F(InplaceEditTest, AFilledMaskAdvancesByItselfWithAdvanceAuto) {
  grid_->OnGetEditMask = [](TObject*, int, int, AnsiString& mask) { mask = "99;0;_"; };
  grid_->Navigation()->AdvanceAuto = true;
  Open(1, "");
  Type("1");
  EXPECT_EQ(grid_->Col(), 2);
  Type("2");
  EXPECT_EQ(grid_->Cells(2, 1), "12");
  EXPECT_EQ(grid_->Col(), 3);
  grid_->Navigation()->AdvanceAuto = false;
  Open(2, "", 30);
  Type("34");
  EXPECT_EQ(grid_->Col(), 2);
}

TEST_F(InplaceEditTest, ADoubleClickInTheEditorRaisesOnDblClickCell) {
  std::vector<TPoint> cells;
  grid_->OnDblClickCell = [&](TObject* sender, int row, int col) {
    EXPECT_EQ(sender, grid_);
    cells.push_back(Point(col, row));
  };
  TExtInplaceEdit* editor = Open(3, "15");
  SendMessage(editor->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0], Point(2, 3));
}

TEST_F(InplaceEditTest, LookupHistoryKeepsEachLeftTextOnce) {
  grid_->LookupHistory = true;
  auto* next = new TEdit(form_.get());
  next->SetParent(form_.get());
  next->SetBounds(0, 230, 100, 20);
  for (int i = 0; i < 2; ++i) {
    grid_->SetFocus();
    Open(1 + i, "", 10 + 20 * i);
    Type("Ulm");
    next->SetFocus();
    Application->ProcessMessages();
  }
  EXPECT_EQ(grid_->LookupItems()->Text(), "Ulm\r\n");
}

TEST_F(InplaceEditTest, EscReachesOnKeyPressWithAndWithoutTheEditor) {
  int escapes = 0;
  grid_->OnKeyPress = [&](TObject*, char& key) { escapes += key == '\x1b'; };
  TExtInplaceEdit* editor = Open(1, "15");
  Type("9");
  Key(VK_ESCAPE, "\x1b");
  EXPECT_EQ(editor->Text(), "15");
  EXPECT_EQ(escapes, 1);
  grid_->SetEditorMode(false);
  grid_->SetFocus();
  Key(VK_ESCAPE, "\x1b");
  EXPECT_EQ(escapes, 2);
}

}  // namespace
}  // namespace qz::gridtest
