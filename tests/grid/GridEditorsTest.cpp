// The grid's control editors on the statement grid's percent column: which kinds show which control, the
// ending keys (store and commit first, refused values stay, Esc restores), the spin's page keys and its
// click events, the ellipsis button and the value-with-unit split.
#include "grid/GridEditors.h"
#include "tests/grid/GridTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

namespace qz::gridtest {
namespace {

class GridEditorsTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    grid_->OnGetEditorType = [this](TObject*, int, int, TEditorType& editor) { editor = kind_; };
    grid_->SetCells(2, 2, "42");
  }
  // Opens the editor of the percent cell in row 2 by a click (dx apart from the last one, which would
  // otherwise make a double click).
  void Open(TEditorType kind, int dx = 0) {
    kind_ = kind;
    ShowFocused();
    TRect r = grid_->CellRect(2, 2);
    Click(r.left + 10 + dx, (r.top + r.bottom) / 2);
    Application->ProcessMessages();
  }
  TEditorType kind_ = edNormal;
};

TEST_F(GridEditorsTest, ControlKindsShowTheirControlOverTheCell) {
  struct TCase {
    TEditorType kind;
    TClass cls;
  } cases[] = {
      {edSpinEdit, TGridSpin::StaticClass()},
      {edEditBtn, TGridEditBtn::StaticClass()},
      {edFloatEditBtn, TGridEditBtn::StaticClass()},
      {edUnitEditBtn, TGridUnitEditBtn::StaticClass()},
  };
  int dx = 0;
  for (const TCase& c : cases) {
    Open(c.kind, dx += 12);
    TWinControl* editor = nullptr;
    if (c.cls == TGridSpin::StaticClass()) editor = grid_->SpinEditor();
    else if (c.cls == TGridEditBtn::StaticClass()) editor = grid_->EditBtnEditor();
    else editor = grid_->UnitEditor();
    EXPECT_TRUE(editor->Visible()) << c.kind;
    EXPECT_TRUE(editor->Focused()) << c.kind;
    EXPECT_FALSE(grid_->InplaceEditor() && grid_->InplaceEditor()->IsShown()) << c.kind;
    const TRect cell = grid_->CellRect(2, 2);
    EXPECT_EQ(Point(editor->Left(), editor->Top()), Point(cell.left, cell.top)) << c.kind;
    Key(VK_ESCAPE);
    EXPECT_FALSE(editor->Visible()) << c.kind;
    EXPECT_FALSE(grid_->EditInProgress()) << c.kind;
    EXPECT_EQ(grid_->Cells(2, 2), "42") << c.kind;
  }
}

TEST_F(GridEditorsTest, SpinStoresOnEnterStepsByPageKeysAndReportsClicks) {
  std::vector<std::pair<int, bool>> clicks;
  grid_->OnSpinClick = [&](TObject*, int, int, int value, bool up) { clicks.emplace_back(value, up); };
  grid_->SetCells(2, 2, "99");
  Open(edSpinEdit);
  TGridSpin* spin = grid_->SpinEditor();
  EXPECT_EQ(spin->Value(), 99);
  Key(VK_PRIOR);
  EXPECT_EQ(spin->Value(), 100);
  Key(VK_PRIOR);  // MaxValue 100 holds
  EXPECT_EQ(spin->Value(), 100);
  Key(VK_DOWN);
  EXPECT_EQ(spin->Value(), 99);
  EXPECT_EQ(clicks, (std::vector<std::pair<int, bool>>{{100, true}, {100, true}, {99, false}}));
  const int done = form_->EditingDone;
  Key(VK_RETURN, "\r");
  EXPECT_EQ(grid_->Cells(2, 2), "99");
  EXPECT_FALSE(spin->Visible());
  EXPECT_GE(form_->EditingDone - done, 1);
  EXPECT_EQ(grid_->Col(), 3);  // the Enter advance went on
}

// The float spin reads the cell through the grid's number-text reader ("." is the thousands separator
// here, so "12.5" reads 125, kept to the range); a text that is no number opens at MinValue, not
// MinFloatValue. Left unchanged by Enter or by a click on another cell, the cell keeps its text; a
// changed value is written in the float format, and Esc drops the change.
TEST_F(GridEditorsTest, AFloatSpinOpensAtTheCellsNumberAndLeavesAnUnchangedCellAlone) {
  TGridSpin* spin = grid_->SpinEditor();
  spin->MinFloatValue = -10;
  struct TCase {
    AnsiString text;
    double opens;
  } cases[] = {{"12,50 \x80", 12.5}, {"12.5", 100}, {"abc", 0}};
  int dx = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    for (bool byClick : {false, true}) {
      grid_->SetCells(2, 2, c.text);
      Open(edFloatSpinEdit, dx += 12);
      ASSERT_TRUE(spin->Visible());
      EXPECT_DOUBLE_EQ(spin->FloatValue(), c.opens);
      if (byClick) ClickCell(1, 4);  // a cell that takes no editor
      else Key(VK_RETURN, "\r");
      EXPECT_FALSE(spin->Visible());
      EXPECT_EQ(grid_->Cells(2, 2), c.text);
    }
  }
  Open(edFloatSpinEdit, dx += 12);
  Key(VK_END);  // MaxFloatValue
  Key(VK_ESCAPE);
  EXPECT_EQ(grid_->Cells(2, 2), "abc");
  Open(edFloatSpinEdit, dx += 12);
  Key(VK_END);
  Key(VK_RETURN, "\r");
  EXPECT_EQ(grid_->Cells(2, 2), Format(grid_->FloatFormat, {100.0}));
}

// RTF cells are measured through a hidden rich edit of the grid that hit tests pass through.
TEST_F(GridEditorsTest, TheRtfConversionEditIsTransparentToHitTests) {
  ShowFocused();
  grid_->SetCells(0, 1, "{\\rtf1\\ansi Fliesen}");
  grid_->AutoSizeCol(0);
  TExtRichEdit* conversion = nullptr;
  for (int i = 0; i < grid_->ControlCount(); ++i)
    if (auto* edit = dynamic_cast<TExtRichEdit*>(grid_->Controls(i)); edit && edit != grid_->RichEditor())
      conversion = edit;
  ASSERT_TRUE(conversion);
  EXPECT_TRUE(GetWindowLong(conversion->Handle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
}

TEST_F(GridEditorsTest, ARefusedValueKeepsTheEditorOpenOnTheStoredText) {
  grid_->OnCellValidate = [](TObject*, int, int, AnsiString& v, bool& valid) { valid = v != "7"; };
  Open(edEditBtn);
  TGridEditBtn* edit = grid_->EditBtnEditor();
  edit->SelectAll();
  Type("7");
  Key(VK_RETURN, "\r");
  EXPECT_TRUE(edit->Visible());
  EXPECT_EQ(edit->Text(), "42");
  EXPECT_EQ(grid_->Cells(2, 2), "42");
  edit->SelectAll();
  Type("8");
  Key(VK_DOWN);
  EXPECT_FALSE(edit->Visible());
  EXPECT_EQ(grid_->Cells(2, 2), "8");
  EXPECT_EQ(grid_->Row(), 3);
}

TEST_F(GridEditorsTest, EditButtonAsksTheEllipsisRequestAndFiltersNumbers) {
  grid_->OnEllipsClick = [](TObject*, int, int, AnsiString& s) { s = "<" + s + ">"; };
  Open(edNumericEditBtn);
  TGridEditBtn* edit = grid_->EditBtnEditor();
  edit->SetSelStart(2);
  Type("x5");
  EXPECT_EQ(edit->Text(), "425");
  Key(VK_F4);
  EXPECT_EQ(edit->Text(), "<425>");
  EXPECT_EQ(edit->SelLength(), 5);
}

TEST_F(GridEditorsTest, UnitEditorSplitsValueAndUnitAndStoresThemJoined) {
  grid_->SetCells(2, 2, "12,5 m2");
  Open(edUnitEditBtn);
  TGridUnitEditBtn* unit = grid_->UnitEditor();
  EXPECT_EQ(unit->Text(), "12,52");  // a digit after unit letters belongs to the value
  EXPECT_EQ(unit->UnitID, " m");
  unit->SetCellText("3 kg");
  unit->UnitID = "kg";
  Key(VK_TAB);
  EXPECT_EQ(grid_->Cells(2, 2), "3kg");
}

// Ctrl+Enter ends the spin, unit and combo editors as Enter does, and the editor opens on the next cell; the
// edit with button takes Ctrl with its keys and stays. The line feed that the key types is no character of a
// value: the cell then edited keeps its text through the Enter that stores it.
TEST_F(GridEditorsTest, CtrlEnterTypesNoLineBreakIntoACell) {
  grid_->RemoveCellGraphic(3, 2);
  const struct {
    TEditorType kind;
    int col;  // where the editor is after Ctrl+Enter
  } cases[] = {{edSpinEdit, 3}, {edUnitEditBtn, 3}, {edComboEdit, 3}, {edEditBtn, 2}};
  int dx = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    grid_->SetCells(3, 2, "7");
    grid_->SetCol(2);
    Open(c.kind, dx += 12);
    ASSERT_TRUE(grid_->EditInProgress());
    PressKeys(nullptr, VK_RETURN, {VK_CONTROL}, "\r");
    EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(c.col, 2));
    EXPECT_TRUE(grid_->EditInProgress());
    Key(VK_RETURN, "\r");
    EXPECT_EQ(grid_->Cells(c.col, 2), c.col == 3 ? "7" : "42");
    if (grid_->EditInProgress()) grid_->EndCellEdit();
  }
}

// The ending keys of the combo, check box, date picker and button: which close the editor, and where the
// current cell (starting at 2, 2) then is; keys that do not end leave the editor open on the same cell.
TEST_F(GridEditorsTest, EndingKeysPerEditorKind) {
  struct TCase {
    TEditorType kind;
    bool dropped;
    UINT key;
    bool ends;
    int col, row;
  } cases[] = {
      {edComboEdit, false, VK_UP, true, 2, 1},
      {edComboEdit, false, VK_PRIOR, true, 2, 2},
      {edComboEdit, false, VK_ESCAPE, true, 2, 2},
      {edComboEdit, false, VK_LEFT, false, 2, 2},  // stays in the edit
      {edComboList, false, VK_RIGHT, true, 3, 2},
      {edComboList, false, VK_UP, false, 2, 2},  // moves within the list
      {edComboList, false, VK_PRIOR, false, 2, 2},
      {edComboEdit, true, VK_LEFT, true, 1, 2},
      {edComboEdit, true, VK_DOWN, false, 2, 2},
      {edCheckBox, false, VK_DOWN, true, 2, 3},
      {edCheckBox, false, VK_LEFT, true, 2, 2},
      {edCheckBox, false, VK_END, true, 2, 2},
      {edCheckBox, false, VK_HOME, false, 2, 2},
      {edDateEdit, false, VK_PRIOR, true, 2, 2},
      {edDateEdit, false, VK_ESCAPE, true, 2, 2},
      {edDateEdit, false, VK_UP, false, 2, 2},
      {edTimeEdit, false, VK_END, true, 2, 2},
      {edButton, false, VK_ESCAPE, true, 2, 2},
      {edButton, false, VK_RIGHT, true, 3, 2},  // on release
      {edButton, false, VK_HOME, false, 2, 2},
  };
  int dx = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " key " << c.key << (c.dropped ? " dropped" : ""));
    grid_->SetCol(2);
    grid_->SetRow(2);
    if (c.kind == edComboEdit || c.kind == edComboList) {
      grid_->ComboEditor()->Items()->Clear();
      grid_->ComboEditor()->Items()->Add("41");
      grid_->ComboEditor()->Items()->Add("42");
      grid_->ComboEditor()->Items()->Add("43");
    }
    Open(c.kind, dx = (dx + 12) % 48);
    ASSERT_TRUE(grid_->EditInProgress());
    if (c.dropped) grid_->ComboEditor()->SetDroppedDown(true);
    Key(c.key);
    EXPECT_EQ(!grid_->EditInProgress(), c.ends);
    EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(c.col, c.row));
    if (grid_->EditInProgress()) grid_->EndCellEdit();
    EXPECT_EQ(grid_->Cells(2, 2).empty(), false);
  }
}

TEST_F(GridEditorsTest, ComboCommitsItsTextAndRestoresOnEscape) {
  grid_->OnCellValidate = [](TObject*, int, int, AnsiString& v, bool& valid) { valid = v != "7"; };
  Open(edComboEdit);
  TGridCombo* combo = grid_->ComboEditor();
  EXPECT_EQ(combo->Text(), "42");
  combo->SetText("7");
  Key(VK_RETURN, "\r");
  EXPECT_TRUE(grid_->EditInProgress());  // refused: open on the stored text
  EXPECT_EQ(combo->Text(), "42");
  combo->SetText("8");
  Key(VK_DOWN);
  EXPECT_FALSE(combo->Visible());
  EXPECT_EQ(grid_->Cells(2, 2), "8");
  EXPECT_EQ(grid_->Row(), 3);
}

// With CaretPositioning the click that opens the combo or the text editor puts the caret before the
// character under the pointer, nothing selected, and the request is served; without it the combo selects
// its whole text.
TEST_F(GridEditorsTest, TheOpeningClickPlacesTheCaretAtThePointer) {
  struct TCase {
    TEditorType kind;
    bool positioning;
    int dx, selStart, selLength;
  } cases[] = {
      {edComboEdit, true, -6, 0, 0}, {edComboEdit, true, 0, 1, 0}, {edComboEdit, true, 50, 2, 0},
      {edComboEdit, false, 8, 0, 2}, {edNormal, true, 0, 1, 0},     {edNormal, true, 50, 2, 0},
  };
  for (const TCase& c : cases) {
    grid_->MouseActions()->CaretPositioning = c.positioning;
    Open(c.kind, c.dx);
    TInplaceEdit* text = grid_->InplaceEditor();
    TGridCombo* combo = grid_->ComboEditor();
    const bool isCombo = c.kind == edComboEdit;
    ASSERT_TRUE(isCombo ? combo->Visible() : text && text->IsShown()) << c.kind << " " << c.dx;
    EXPECT_EQ(isCombo ? combo->SelStart() : text->SelStart(), c.selStart) << c.kind << " " << c.dx;
    EXPECT_EQ(isCombo ? combo->SelLength() : text->SelLength(), c.selLength) << c.kind << " " << c.dx;
    EXPECT_FALSE(grid_->CaretPending());
    Key(VK_ESCAPE);
  }
}

// Completion takes the text before the caret, the combo's items first, then the grid's LookupItems.
TEST_F(GridEditorsTest, ComboCompletesTypedTextFromItemsThenLookupItems) {
  struct TCase {
    bool caseSensitive;
    const char* typed;
    const char* text;
    int selStart, selLength, itemIndex, completed;
  } cases[] = {
      {false, "ba", "banana", 2, 4, 1, 1},    // typed letters stay as typed
      {false, "CH", "CHerry", 2, 4, -1, 0},   // from LookupItems: no item index
      {true, "ba", "ba", 2, 0, -1, -1},       // case-sensitive: "Banana" does not start with "ba"
      {true, "Ba", "Banana", 2, 4, 1, 1},
      {false, "x", "x", 1, 0, -1, -1},
  };
  grid_->Lookup = true;
  grid_->LookupItems()->SetText("Cherry\r\nBandit");
  int dx = 0;
  for (const TCase& c : cases) {
    grid_->LookupCaseSensitive = c.caseSensitive;
    Open(edComboEdit, dx += 12);
    TGridCombo* combo = grid_->ComboEditor();
    combo->Items()->SetText("Apple\r\nBanana");
    combo->SetItemIndex(-1);
    combo->SetText("");
    Type(c.typed);
    EXPECT_EQ(combo->Text(), c.text) << c.typed;
    EXPECT_EQ(combo->SelStart(), c.selStart) << c.typed;
    EXPECT_EQ(combo->SelLength(), c.selLength) << c.typed;
    EXPECT_EQ(combo->ItemIndex(), c.itemIndex) << c.typed;
    if (c.completed >= 0) {
      EXPECT_EQ(combo->CompletedIndex(), c.completed) << c.typed;
    }
    Key(VK_ESCAPE);
  }
  // Backspace switches completion off until the next other key.
  Open(edComboEdit, dx += 12);
  TGridCombo* combo = grid_->ComboEditor();
  combo->SetText("");
  Type("ap");
  EXPECT_EQ(combo->Text(), "apple");
  Key(VK_BACK);
  EXPECT_EQ(combo->Text(), "ap");
}

TEST_F(GridEditorsTest, ComboWheelStepsItemsAndReportsChanges) {
  std::vector<std::pair<int, AnsiString>> changes;
  std::vector<TObject*> objects;
  grid_->OnComboChange = [&](TObject*, int, int, int index, AnsiString text) { changes.emplace_back(index, text); };
  grid_->OnComboObjectChange = [&](TObject*, int, int, int, AnsiString, TObject* o) { objects.push_back(o); };
  Open(edComboList);
  TGridCombo* combo = grid_->ComboEditor();
  TObject tag;
  combo->Items()->SetText("a\r\nb");
  combo->Items()->SetObjects(1, &tag);
  combo->SetItemIndex(0);
  changes.clear();
  const auto wheel = [&](short delta) { SendMessage(combo->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, delta), 0); };
  wheel(-120);  // towards the user: the next item
  wheel(-120);  // none beyond the last
  wheel(120);
  wheel(120);   // none before the first
  EXPECT_EQ(changes, (std::vector<std::pair<int, AnsiString>>{{1, "b"}, {1, "b"}, {0, "a"}, {0, "a"}}));
  EXPECT_EQ(objects, (std::vector<TObject*>{&tag, &tag, nullptr, nullptr}));
  EXPECT_EQ(grid_->Row(), 2);  // the grid's row stays
  changes.clear();
  Key(VK_ESCAPE);
  Open(edComboEdit, 12);
  Type("z");  // an edit change reaches the grid as index -1 with the text
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), (std::pair<int, AnsiString>{-1, "z"}));
}

// With more items than the list shows, items wider than the combo less 25 widen it to their width + 25;
// otherwise items wider than the combo less 5 widen it to their width + 8.
TEST_F(GridEditorsTest, ComboDropWidthFollowsItsWidestItem) {
  grid_->Navigation()->AutoComboDropSize = true;
  struct TCase {
    int items, extraPixels, added;  // the widest item is the combo's width + extraPixels; 0: not widened
  } cases[] = {{10, 30, 25}, {10, -24, 25}, {10, -26, 0}, {3, 30, 8}, {3, -4, 8}, {3, -6, 0}};
  int dx = 0;
  for (const TCase& c : cases) {
    Open(edComboList, dx += 12);
    TGridCombo* combo = grid_->ComboEditor();
    const AnsiString wide = "A rather wide item";
    const int itemWidth = grid_->Canvas()->TextWidth(wide), width = itemWidth - c.extraPixels;
    combo->SetWidth(width);
    combo->Items()->Clear();
    for (int i = 0; i < c.items; ++i) combo->Items()->Add(i == 1 ? wide : "a");
    combo->FitDropWidth();
    const auto dropped = static_cast<int>(SendMessage(combo->Handle(), CB_GETDROPPEDWIDTH, 0, 0));
    EXPECT_EQ(dropped, c.added ? itemWidth + c.added : width)
        << c.items << " " << c.extraPixels;
    Key(VK_ESCAPE);
  }
}

// The rich editor stores RTF and reports its selection changes; Up and Down leave it for the next row
// unless the grid wraps words; the focus going back to the grid ends the edit.
TEST_F(GridEditorsTest, RichEditorStoresRtfAndHandsArrowsToTheGrid) {
  int selectionChanges = 0;
  grid_->OnRichEditSelectionChange = [&](TObject* sender) {
    EXPECT_EQ(sender, grid_);
    ++selectionChanges;
  };
  Open(edRichEdit);
  TExtRichEdit* rich = grid_->RichEditor();
  ASSERT_TRUE(rich->Visible());
  EXPECT_TRUE(rich->Focused());
  EXPECT_EQ(rich->Text(), "42");
  EXPECT_EQ(rich->SelLength(), 2);
  const int before = selectionChanges;
  Type("xy");
  EXPECT_GT(selectionChanges, before);
  Key(VK_DOWN);
  EXPECT_FALSE(rich->Visible());
  EXPECT_EQ(grid_->Row(), 3);
  const AnsiString stored = grid_->Cells(2, 2);
  EXPECT_EQ(stored.substr(0, 6), "{\\rtf1");
  EXPECT_NE(stored.find("xy"), AnsiString::npos);

  grid_->SetWordWrap(true);
  Open(edRichEdit, 12);
  EXPECT_EQ(rich->Text(), "xy");  // read back from the stored RTF
  Type("a");
  Key(VK_DOWN);
  EXPECT_TRUE(rich->Visible());  // stays in the text
  grid_->SetFocus();
  Application->ProcessMessages();
  EXPECT_FALSE(rich->Visible());
  EXPECT_FALSE(grid_->EditInProgress());
  EXPECT_NE(grid_->Cells(2, 2).find("a"), AnsiString::npos);
  EXPECT_EQ(grid_->Cells(2, 2).find("xy"), AnsiString::npos);
}

TEST_F(GridEditorsTest, RichEditorGrowsItsRowWhileTypingButNotPastTheGrid) {
  std::vector<int> sized;
  grid_->OnEndRowSize = [&](TObject*, int row) { sized.push_back(row); };
  grid_->SizeWhileTyping()->Height = true;
  grid_->SetWordWrap(true);
  Open(edRichEdit);
  TExtRichEdit* rich = grid_->RichEditor();
  const int before = grid_->RowHeights(2);
  Type("a");
  EXPECT_EQ(grid_->RowHeights(2), before);  // one line fits
  for (int i = 0; i < 3; ++i) Key(VK_RETURN, "\r");
  const int grown = grid_->RowHeights(2);
  EXPECT_GT(grown, before);
  EXPECT_EQ(rich->Height(), grown - 1);
  ASSERT_FALSE(sized.empty());
  EXPECT_EQ(sized.back(), 2);
  for (int i = 0; i < 60; ++i) Key(VK_RETURN, "\r");
  EXPECT_LT(grid_->CellRect(2, 2).top + grid_->RowHeights(2), grid_->Height() + 5);
}

// A custom editor: an edit of the link's own, over the cell or on a popup form.
class TTestLink : public TEditLink {
 public:
  using TEditLink::TEditLink;
  void CreateEditor(TWinControl* parent) override {
    if (!edit) edit = new TEdit(this);
    edit->SetParent(parent);
  }
  TWinControl* GetEditControl() override { return edit; }
  AnsiString GetEditorValue() override { return edit->Text(); }
  void SetEditorValue(const AnsiString& value) override { edit->SetText(value); }
  void SetCellProps(TColor color, TFont*) override { edit->SetColor(color); }
  TEdit* edit = nullptr;
};

TEST_F(GridEditorsTest, CustomEditorEditsInPlaceAndStoresOnEnter) {
  TTestLink link(nullptr);
  grid_->EditLink = &link;
  TEditLink* asked = nullptr;
  grid_->OnGetEditorProp = [&](TObject*, int col, int row, TEditLink* l) {
    asked = l;
    EXPECT_EQ(Point(col, row), Point(2, 2));
  };
  Open(edCustom);
  ASSERT_TRUE(link.edit);
  EXPECT_EQ(asked, &link);
  EXPECT_TRUE(link.edit->Visible());
  EXPECT_TRUE(link.edit->Focused());
  EXPECT_EQ(link.edit->Parent(), grid_);
  EXPECT_EQ(link.edit->Left(), grid_->CellRect(2, 2).left);
  EXPECT_EQ(link.edit->Text(), "42");
  link.edit->SelectAll();
  Type("17");
  Key(VK_RETURN, "\r");
  EXPECT_EQ(grid_->Cells(2, 2), "17");
  EXPECT_FALSE(grid_->EditInProgress());
  EXPECT_FALSE(link.edit->Visible());
  EXPECT_TRUE(grid_->Focused());

  Open(edCustom, 12);
  link.edit->SelectAll();
  Type("99");
  Key(VK_ESCAPE);  // the cell's text goes back first
  EXPECT_EQ(grid_->Cells(2, 2), "17");
  EXPECT_FALSE(grid_->EditInProgress());
  grid_->EditLink = nullptr;
}

TEST_F(GridEditorsTest, CustomEditorOnAPopupFormAtTheCell) {
  TTestLink link(nullptr);
  link.EditStyle = esPopup;
  link.PopupHeight = 60;
  link.PopupCellWidth = true;
  grid_->EditLink = &link;
  Open(edCustom);
  ASSERT_TRUE(link.edit);
  auto* popup = ObjectAs<TForm>(link.edit->Parent());
  ASSERT_TRUE(popup);
  const TRect cell = grid_->CellRect(2, 2);
  EXPECT_EQ(Point(popup->Left(), popup->Top()), grid_->ClientToScreen(Point(cell.left, cell.top)));
  EXPECT_EQ(popup->Width(), cell.right - cell.left - 1);
  EXPECT_EQ(link.edit->Height(), 60);
  link.edit->SelectAll();
  Type("5");
  Key(VK_RETURN, "\r");
  EXPECT_EQ(grid_->Cells(2, 2), "5");
  EXPECT_FALSE(grid_->EditInProgress());
  Application->ProcessMessages();  // the popup is released

  // Losing the activation writes the value; with WriteOnDeactivate the popup stays open.
  for (bool write : {false, true}) {
    link.WriteOnDeactivate = write;
    Open(edCustom, write ? 24 : 12);
    link.edit->SelectAll();
    Type(write ? "7" : "6");
    SetActiveWindow(form_->Handle());
    Application->ProcessMessages();
    EXPECT_EQ(grid_->Cells(2, 2), write ? "7" : "6");
    EXPECT_EQ(grid_->EditInProgress(), write);
  }
  grid_->EndCellEdit();
  Application->ProcessMessages();
  grid_->EditLink = nullptr;
}

TEST_F(GridEditorsTest, ButtonAsksTheEllipsisRequestOnSpaceAndStoresNothing) {
  grid_->OnEllipsClick = [](TObject*, int, int, AnsiString& s) { s += "!"; };
  Open(edButton);
  TGridButton* button = grid_->ButtonEditor();
  EXPECT_EQ(button->Caption(), "42");
  Key(VK_SPACE, " ");
  EXPECT_EQ(button->Caption(), "42!");
  Key(VK_ESCAPE);
  EXPECT_FALSE(button->Visible());
  EXPECT_EQ(grid_->Cells(2, 2), "42");
}

TEST_F(GridEditorsTest, DatePickerReadsTheCellAndStoresItsDate) {
  grid_->SetCells(2, 2, DateToStr(EncodeDate(2024, 2, 15)));
  Open(edDateEdit);
  TGridDatePicker* picker = grid_->DatePickerEditor();
  EXPECT_EQ(picker->Date(), EncodeDate(2024, 2, 15));
  picker->SetDate(EncodeDate(2024, 3, 1));
  Key(VK_RETURN, "\r");
  EXPECT_FALSE(picker->Visible());
  EXPECT_EQ(grid_->Cells(2, 2), DateToStr(EncodeDate(2024, 3, 1)));
  grid_->SetCells(2, 2, "no date");
  Open(edDateEdit, 24);
  EXPECT_NEAR(picker->DateTime(), Now(), 1.0 / 24);
  Key(VK_ESCAPE);
}

// The picker's sunken edge is painted over in the window colour, two pixels wide.
TEST_F(GridEditorsTest, DatePickerHidesItsEdgeInTheWindowColour) {
  if (!DatePickersAvailable()) return;
  Open(edDateEdit);
  TGridDatePicker* picker = grid_->DatePickerEditor();
  picker->Repaint();
  Application->ProcessMessages();
  const int w = picker->Width(), h = picker->Height();
  HDC dc = GetWindowDC(picker->Handle());
  for (const TPoint p : {Point(0, 0), Point(1, 1), Point(w - 1, h / 2), Point(w - 2, h / 2), Point(w / 2, h - 2)})
    EXPECT_EQ(GetPixel(dc, p.x, p.y), ColorToRGB(clWindow)) << p.x << "," << p.y;
  ReleaseDC(picker->Handle(), dc);
  Key(VK_ESCAPE);
}

TEST_F(GridEditorsTest, AListComboTakesComboDefaultIndexForATextNotAmongItsItems) {
  struct TCase {
    const char* text;
    int defaultIndex;
    int index;
  } cases[] = {
      {"zz", -1, 0}, {"zz", 2, 2}, {"zz", 3, -1}, {"zz", 7, -1}, {"zz", -5, -1}, {"b", 2, 1},
  };
  int changes = 0;
  grid_->OnComboChange = [&](TObject*, int, int, int, const AnsiString&) { ++changes; };
  TGridCombo* combo = grid_->ComboEditor();
  combo->Items()->SetText("a\r\nb\r\nc");
  int dx = 0;
  for (const TCase& c : cases) {
    grid_->SetCells(2, 2, c.text);
    grid_->ComboDefaultIndex = c.defaultIndex;
    changes = 0;
    Open(edComboList, dx += 12);
    EXPECT_EQ(combo->ItemIndex(), c.index) << c.text << " " << c.defaultIndex;
    if (c.index < 0) {
      EXPECT_EQ(changes, 0) << c.defaultIndex;  // no item: nothing raised
    }
    Key(VK_ESCAPE);
  }
}

TEST_F(GridEditorsTest, DirectDropsOpenTheListAndTheCalendar) {
  TGridCombo* combo = grid_->ComboEditor();
  combo->Items()->SetText("41\r\n42");
  Open(edComboList);
  EXPECT_FALSE(combo->DroppedDown());
  Key(VK_ESCAPE);
  grid_->MouseActions()->DirectComboDrop = true;
  Open(edComboEdit, 12);
  EXPECT_TRUE(combo->DroppedDown());
  combo->SetDroppedDown(false);
  Key(VK_ESCAPE);
  if (!DatePickersAvailable()) return;
  grid_->MouseActions()->DirectDateDrop = true;
  grid_->SetCells(2, 2, "");
  Open(edDateEdit, 24);
  EXPECT_TRUE(grid_->DatePickerEditor()->DroppedDown());
  grid_->DatePickerEditor()->CloseUp(false);
  Key(VK_ESCAPE);
}

// The editors take the cell's colour as drawn, cover a merged block and limit text to MaxEditLength.
TEST_F(GridEditorsTest, EditorsTakeTheCellsColourAndCoverAMergedBlock) {
  grid_->OnGetCellColor = [](TObject*, int row, int col, TGridDrawState, TBrush* brush, TFont*) {
    if (col == 2 && row == 2) brush->SetColor(clYellow);
  };
  grid_->SetShowSelection(false);  // else the current cell has the selection colour
  grid_->MergeCells(2, 2, 1, 2);  // two columns, two rows
  grid_->SetMaxEditLength(6);
  const TRect block = grid_->MergedCellRect(2, 2);
  const TRect expected{block.left, block.top, block.right - 1, block.bottom - 1};
  const auto bounds = [](TControl* c) { return TRect{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()}; };
  int dx = 0;
  for (TEditorType kind : {edSpinEdit, edEditBtn, edUnitEditBtn, edComboList}) {
    Open(kind, dx += 12);
    TWinControl* editor = grid_->ComboEditor();
    if (kind == edSpinEdit) editor = grid_->SpinEditor();
    if (kind == edEditBtn) editor = grid_->EditBtnEditor();
    if (kind == edUnitEditBtn) editor = grid_->UnitEditor();
    EXPECT_EQ(editor->Color(), clYellow) << kind;
    if (kind != edComboList) {
      EXPECT_EQ(bounds(editor), expected) << kind;
    }
    Key(VK_ESCAPE);
  }
  EXPECT_EQ(grid_->EditBtnEditor()->MaxLength(), 6);
  EXPECT_EQ(grid_->UnitEditor()->MaxLength(), 6);
  Open(edNormal, dx += 12);
  TInplaceEdit* text = grid_->InplaceEditor();
  ASSERT_TRUE(text && text->IsShown());
  EXPECT_EQ(text->Color(), clYellow);
  EXPECT_EQ(bounds(text), expected);
}

// A descendant hears of every value a control editor stores, by its real column.
class TStoringGrid : public TExtStringGrid {
 public:
  using TExtStringGrid::TExtStringGrid;
  std::vector<AnsiString> Stored;
  void StoreEditValue(int realCol, int row, const AnsiString& text) override {
    Stored.push_back(IntToStr(realCol) + "," + IntToStr(row) + " " + text);
    TExtStringGrid::StoreEditValue(realCol, row, text);
  }
};

TEST_F(GridEditorsTest, ADescendantHooksTheStoreOfTheControlEditors) {
  auto* g = new TStoringGrid(form_.get());
  g->SetParent(form_.get());
  g->SetBounds(0, 0, 300, 150);
  g->SetOptions(g->Options() + TGridOptions{goEditing});
  g->MouseActions()->DirectEdit = true;
  g->OnGetEditorType = [this](TObject*, int, int, TEditorType& editor) { editor = kind_; };
  g->BringToFront();
  form_->Show();
  g->SetFocus();
  struct TCase {
    TEditorType kind;
    const char* typed;
    const char* stored;
  } cases[] = {{edSpinEdit, "", "2,1 8"}, {edEditBtn, "9", "2,1 79"}};
  int dx = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.kind);
    kind_ = c.kind;
    g->Stored.clear();
    g->SetCells(2, 1, "7");
    const TRect r = g->CellRect(2, 1);
    ClickAt(g->Handle(), Point(r.right - 10 - (dx += 5), (r.top + r.bottom) / 2));
    Application->ProcessMessages();
    ASSERT_TRUE(g->EditInProgress());
    if (c.kind == edSpinEdit) Key(VK_UP);
    else g->EditBtnEditor()->SetSelStart(1);
    Type(c.typed);
    Key(VK_RETURN, "\r");
    EXPECT_EQ(g->Stored, std::vector<AnsiString>{c.stored});
    EXPECT_EQ(g->Cells(2, 1), AnsiString(c.stored).substr(4));
  }
}

}  // namespace
}  // namespace qz::gridtest
