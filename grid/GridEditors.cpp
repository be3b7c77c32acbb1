/*
 * Edits grid cells in place with a set of controls: spin box, edits with a button, combo, check
 * box, date picker, button and rich text, plus the base for custom editors. A control is loaded
 * from the cell's text, and its KeyDown decides which keys end the edit. Those keys mostly go
 * through EndWithKey, which may store and commit the value, and PassKey, which hands the key to
 * the grid. The control classes other than the rich text box also end the edit in DoExit. What
 * they share is the grid itself, with its current cell, options and events.
 */
#include "grid/GridEditors.h"

#include "grid/ExtInplaceEdit.h"
#include "grid/ExtStringGrid.h"
#include "grid/ExtUtil.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Rectangles.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/DateTime.h"
#include "platform/os/Version.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

namespace {

// Used in the constructors' initialiser lists, so a control with any other owner fails to
// construct and grid_ needs no null test later.
TExtStringGrid* GridOf(TComponent* owner) {
  auto* grid = ObjectAs<TExtStringGrid>(owner);
  if (!grid) throw EInvalidCast(SInvalidCast);
  return grid;
}

// Enter's characters: the carriage return, and the line feed that Ctrl+Enter types.
bool IsEnterChar(char key) { return key == '\r' || key == '\n'; }

// Hands an ending key on: Tab with goTabs ends the edit and moves by Tab, every other key goes to the grid.
void PassKey(TExtStringGrid* grid, Word& key, TShiftState shift) {
  // The key is copied and cleared first, so the control's own handling sees it as used up while
  // the grid still gets the real one.
  const Word k = key;
  key = 0;
  if (k == VK_TAB && grid->Options().Contains(goTabs)) {
    // The edit ends before TabAdvance, while the cell being left is still the current one.
    grid->EndCellEdit();
    if (grid->CanFocus()) grid->SetFocus();
    grid->TabAdvance(shift.Contains(ssShift));
  } else {
    grid->PassEditorKey(k, shift);
  }
}

// The ending key of a value editor: with commit the text is stored and committed first; a refused value
// goes back into the editor (restore) and keeps the edit open.
template <class TRestore>
void EndWithKey(TExtStringGrid* grid, Word& key, TShiftState shift, bool commit, const AnsiString& value,
                TRestore restore) {
  if (commit) {
    grid->SetCurrentCellText(value);
    // The commit follows the store, so after a refusal restore shows what the cell holds by then.
    // Clearing the key keeps the refused edit from moving to another cell.
    if (!grid->CommitControlValue(value)) {
      restore();
      key = 0;
      return;
    }
  }
  PassKey(grid, key, shift);
}

// The form for editors that are plain edit boxes: restoring means reading the cell's text back,
// with the caret put at the end if placeCaret is set.
void EndWithKey(TExtStringGrid* grid, TCustomEdit* editor, Word& key, TShiftState shift, bool commit,
                const AnsiString& value, bool placeCaret) {
  EndWithKey(grid, key, shift, commit, value, [&] {
    editor->SetText(grid->CurrentCellText());
    if (placeCaret) {
      editor->SetSelStart(static_cast<int>(editor->Text().size()));
      editor->Invalidate();
    }
  });
}

// A result of 1 makes Tab arrive in KeyDown. Without goTabs the message is left alone, and Tab
// moves between the form's controls as usual.
void ClaimTab(TExtStringGrid* grid, TMessage& m) {
  if (m.WParam == VK_TAB && grid->Options().Contains(goTabs)) m.Result = 1;
}

bool IsPageKey(Word key) { return key == VK_PRIOR || key == VK_NEXT; }

}  // namespace

// ---- spin ----------------------------------------------------------------------------------------------

TGridSpin::TGridSpin(TComponent* owner) : TEsgSpinEdit(owner), grid_(GridOf(owner)) {
  MaxValue = 100;
  MinValue = 0;
  Increment = 1;
}

// Turns the cell's text into a value of the kind asked for. Text that cannot be read still gives a
// value: MinValue for a float, the present moment for a date.
void TGridSpin::LoadCell(TEditorType kind, const AnsiString& text) {
  switch (kind) {
    case edFloatSpinEdit: {
      SetSpinType(sptFloat);
      Extended value = 0;
      SetFloatValue(TryNumberTextValue(NumberText(text), value) ? static_cast<double>(value) : MinValue);
      break;
    }
    case edTimeSpinEdit:
      SetSpinType(sptTime);
      SetText(text);
      break;
    case edDateSpinEdit: {
      TDateTime date = 0;
      SetDateValue(!text.empty() && TryStrToDate(text, date) ? date : Now());
      SetSpinType(sptDate);
      break;
    }
    default:
      SetSpinType(sptNormal);
      SetText(text);
      SetValue(Value());
  }
  // Taken after the conversion, so Escape brings back the text as the spin box showed it, which
  // may differ from the cell's own.
  loadedText_ = Text();
}

void TGridSpin::DoExit() {
  // Comes before the inherited call, which raises OnExit, so a handler finds the edit already
  // ended.
  grid_->EndCellEdit();
  TEsgSpinEdit::DoExit();
}

void TGridSpin::CMWantSpecialKey(TMessage& m) {
  TEsgSpinEdit::CMWantSpecialKey(m);
  // After the inherited call, so that its result cannot overwrite the claim.
  ClaimTab(grid_, m);
}

// A step that would pass a limit is not taken at all: with value 99, Increment 5 and MaxValue 100,
// Page Up leaves 99 and does not go to 100.
void TGridSpin::PageStep(Word key) {
  if (SpinType() == sptNormal) {
    const int v = Value();
    if (key == VK_PRIOR && v + Increment <= MaxValue) SetValue(v + Increment);
    if (key == VK_NEXT && v - Increment >= MinValue) SetValue(v - Increment);
    if (key == VK_HOME) SetValue(MinValue);
    if (key == VK_END) SetValue(MaxValue);
  } else if (SpinType() == sptFloat) {
    const double v = FloatValue();
    if (key == VK_PRIOR && v + IncrementFloat <= MaxFloatValue) SetFloatValue(v + IncrementFloat);
    if (key == VK_NEXT && v - IncrementFloat >= MinFloatValue) SetFloatValue(v - IncrementFloat);
    if (key == VK_HOME) SetFloatValue(MinFloatValue);
    if (key == VK_END) SetFloatValue(MaxFloatValue);
  }
  if (grid_->OnSpinClick) grid_->OnSpinClick(grid_, grid_->Col(), grid_->Row(), Value(), key == VK_PRIOR || key == VK_HOME);
}

void TGridSpin::KeyDown(Word& key, TShiftState shift) {
  if (IsPageKey(key) || key == VK_HOME || key == VK_END) PageStep(key);
  switch (key) {
    case VK_TAB: case VK_RETURN: case VK_UP: case VK_DOWN:
      // Changed decides on the commit, so moving off an untouched spin box does not write to the
      // cell.
      return EndWithKey(grid_, this, key, shift, Changed(), Text(), true);
    case VK_ESCAPE:  // the cell's text as loaded: unchanged, so the cell keeps it
      SetText(loadedText_);
      return EndWithKey(grid_, this, key, shift, false, Text(), true);
    default: TEsgSpinEdit::KeyDown(key, shift);
  }
}

void TGridSpin::KeyPress(char& key) {
  // KeyDown has already dealt with these keys; clearing the character keeps the edit box from
  // beeping at it.
  if (key == '\t' || IsEnterChar(key)) key = 0;
  TEsgSpinEdit::KeyPress(key);
}

// Each spin type reports through its own event, with a value of its own type. A missing handler is
// skipped.
void TGridSpin::SpinClicked(bool up) {
  const int col = grid_->Col(), row = grid_->Row();
  switch (SpinType()) {
    case sptNormal: if (grid_->OnSpinClick) grid_->OnSpinClick(grid_, col, row, Value(), up); break;
    case sptFloat: if (grid_->OnFloatSpinClick) grid_->OnFloatSpinClick(grid_, col, row, FloatValue(), up); break;
    case sptDate: if (grid_->OnDateSpinClick) grid_->OnDateSpinClick(grid_, col, row, DateValue(), up); break;
    case sptTime: if (grid_->OnTimeSpinClick) grid_->OnTimeSpinClick(grid_, col, row, TimeValue(), up); break;
  }
}

void TGridSpin::StepUp() {
  // The inherited step comes first, so the event carries the new value.
  TEsgSpinEdit::StepUp();
  SpinClicked(true);
}

void TGridSpin::StepDown() {
  TEsgSpinEdit::StepDown();
  SpinClicked(false);
}

// ---- edit with button ----------------------------------------------------------------------------------

TGridEditBtn::TGridEditBtn(TComponent* owner) : TEsgEditBtn(owner), grid_(GridOf(owner)) {}

void TGridEditBtn::ClickButton() {
  // The grid gets the text being edited, not the one stored in the cell, and its answer replaces
  // that text.
  SetText(grid_->EllipsisClick(Text()));
  SelectAll();
  Invalidate();
}

void TGridEditBtn::DoExit() {
  grid_->EndCellEdit();
  TEsgEditBtn::DoExit();
}

void TGridEditBtn::CMWantSpecialKey(TMessage& m) {
  TEsgEditBtn::CMWantSpecialKey(m);
  ClaimTab(grid_, m);
}

void TGridEditBtn::KeyDown(Word& key, TShiftState shift) {
  // Ctrl combinations stay with the edit, so Ctrl+Enter or Ctrl+Up does not end it here.
  if (shift.Contains(ssCtrl)) return TEsgEditBtn::KeyDown(key, shift);
  switch (key) {
    case VK_TAB: case VK_RETURN: case VK_UP: case VK_DOWN:
      return EndWithKey(grid_, this, key, shift, true, Text(), true);
    case VK_PRIOR: case VK_NEXT:
      // The page keys go to the grid without the text being stored or committed by this call.
      return EndWithKey(grid_, this, key, shift, false, Text(), true);
    case VK_ESCAPE:
      // Done before the key is passed on, so the editor holds the cell's stored text again when
      // the grid sees Escape.
      SetText(grid_->CurrentCellText());
      return EndWithKey(grid_, this, key, shift, false, Text(), true);
    default: TEsgEditBtn::KeyDown(key, shift);
  }
}

void TGridEditBtn::KeyPress(char& key) {
  if (IsEnterChar(key)) {
    key = 0;
    return;
  }
  // Asked from the grid at each key, because the same control serves several editor types.
  const TEditorType type = grid_->EditorType();
  if (type == edNumericEditBtn || type == edFloatEditBtn) {
    // The selection is passed as well as the caret, since the typed character will replace the
    // selected part.
    if (!AcceptEditorChar(type == edNumericEditBtn ? edNumeric : edFloat, Text(), SelStart(), SelText(), key)) key = 0;
  }
  TEsgEditBtn::KeyPress(key);
}

// ---- value with unit -----------------------------------------------------------------------------------

TGridUnitEditBtn::TGridUnitEditBtn(TComponent* owner) : TEsgUnitEditBtn(owner), grid_(GridOf(owner)) {}

// Splits the cell's text into number and unit: "-12.5kg" gives the text "-12.5" and the UnitID
// "kg". UnitID is cleared first because the loop appends to it, and a space before the unit
// becomes part of it.
void TGridUnitEditBtn::SetCellText(const AnsiString& text) {
  AnsiString value;
  UnitID.clear();
  for (char c : text) {
    if ((c >= '0' && c <= '9') || c == ',' || c == '-' || c == '.') value += c;
    else UnitID += c;
  }
  SetText(value);
}

void TGridUnitEditBtn::DoExit() {
  grid_->EndCellEdit();
  TEsgUnitEditBtn::DoExit();
}

void TGridUnitEditBtn::CMWantSpecialKey(TMessage& m) {
  TEsgUnitEditBtn::CMWantSpecialKey(m);
  ClaimTab(grid_, m);
}

void TGridUnitEditBtn::KeyDown(Word& key, TShiftState shift) {
  switch (key) {
    case VK_TAB: case VK_RETURN: case VK_UP: case VK_DOWN:
      return EndWithKey(grid_, this, key, shift, true, Text(), false);
    case VK_PRIOR: case VK_NEXT:
      return EndWithKey(grid_, this, key, shift, false, Text(), false);
    case VK_ESCAPE:
      // Through SetCellText, so that the unit comes back together with the number.
      SetCellText(grid_->CurrentCellText());
      return EndWithKey(grid_, this, key, shift, false, Text(), false);
    default: TEsgUnitEditBtn::KeyDown(key, shift);
  }
}

void TGridUnitEditBtn::KeyPress(char& key) {
  if (IsEnterChar(key)) key = 0;
  TEsgUnitEditBtn::KeyPress(key);
}

// ---- combo ---------------------------------------------------------------------------------------------

TGridCombo::TGridCombo(TComponent* owner) : TESGComboBox(owner), grid_(GridOf(owner)) { SetButtonWidth(16); }

void TGridCombo::SetCellText(const AnsiString& text) {
  SetText(text);
  // In the other styles the text is chosen from the items; text that is not among them gives -1
  // and so no selection.
  if (Style() != csDropDown) SetItemIndex(Items()->IndexOf(text));
}

void TGridCombo::DoEnter() {
  TESGComboBox::DoEnter();
  if (HandleAllocated()) grid_->PlaceEditCaret(EditHandle());
}

void TGridCombo::DoExit() {
  const AnsiString text = Text();
  // Adds what was typed to the list for later edits, leaving out empty text and text already
  // listed.
  if (grid_->LookupHistory && !text.empty() && Items()->IndexOf(text) < 0) Items()->Add(text);
  grid_->EndCellEdit();
  TESGComboBox::DoExit();
}

void TGridCombo::CMWantSpecialKey(TMessage& m) {
  TESGComboBox::CMWantSpecialKey(m);
  ClaimTab(grid_, m);
}

void TGridCombo::KeyDown(Word& key, TShiftState shift) {
  // Complete runs on key up and reads this. Without it, Backspace and Delete would have their
  // removed text filled in again at once.
  completion_ = key != VK_BACK && key != VK_DELETE;
  // While this is true, Up, Down, the page keys and End move within the items and Left and Right
  // end the edit; otherwise it is the other way round.
  const bool list = DroppedDown() || Style() == csDropDownList;
  if (!list && key == VK_DOWN && shift.Contains(ssAlt)) {
    SetDroppedDown(true);
    // Cleared so that the Down which opens the list is not also taken as one that leaves the cell.
    key = 0;
    return;
  }
  const auto restore = [this] {
    // SetCellText and not SetText, so that the selected item goes back along with the text.
    SetCellText(grid_->CurrentCellText());
    SetSelStart(static_cast<int>(Text().size()));
    Invalidate();
  };
  // ending means the key leaves the cell, commit that the text is stored first. Escape, Left,
  // Right, the page keys and End leave without a commit here.
  bool commit = false, ending = false;
  switch (key) {
    case VK_TAB: case VK_RETURN: commit = ending = true; break;
    case VK_ESCAPE: SetCellText(grid_->CurrentCellText()); ending = true; break;
    case VK_LEFT: case VK_RIGHT: ending = list; break;
    case VK_UP: case VK_DOWN: commit = ending = !list; break;
    case VK_PRIOR: case VK_NEXT: case VK_END: ending = !list; break;
  }
  if (!ending) return TESGComboBox::KeyDown(key, shift);
  if (commit) return EndWithKey(grid_, key, shift, true, Text(), restore);
  PassKey(grid_, key, shift);
}

void TGridCombo::KeyPress(char& key) {
  // Must come before the next step, which clears the key.
  if (key == '\r' && OnReturnKey) OnReturnKey(this);
  if (key == '\t' || key == '\r') key = 0;
  TESGComboBox::KeyPress(key);
}

void TGridCombo::KeyUp(Word& key, TShiftState shift) {
  if (key != VK_RETURN) TESGComboBox::KeyUp(key, shift);
  // Done on key up because the typed character is in the text only by then.
  Complete();
}

void TGridCombo::Dispatch(TMessage& m) {
  if (m.Msg != WM_MOUSEWHEEL) return TESGComboBox::Dispatch(m);
  // The cast restores the sign: a delta of -120 arrives as 65416 in the high word. The message is
  // not passed on, or the combo could step a second time.
  Wheel(static_cast<short>(HIWORD(m.WParam)));
  m.Result = 0;
}

// Towards the user the next item, away from the user the previous one.
void TGridCombo::Wheel(short delta) {
  if (delta < 0) {
    // One message moves one item, however large the delta, and stops at either end of the list.
    if (ItemIndex() + 1 < Items()->Count()) SetItemIndex(ItemIndex() + 1);
  } else if (ItemIndex() > 0) {
    SetItemIndex(ItemIndex() - 1);
  }
  const int index = ItemIndex();
  const AnsiString text = index >= 0 ? Items()->Strings(index) : AnsiString();
  const int col = grid_->Col(), row = grid_->Row();
  // Setting the index from code raises no change notification of its own, so the grid's events are
  // called here. They also fire at the end of the list, where the index stays; with no item they
  // get -1, empty text and a null object.
  if (grid_->OnComboChange) grid_->OnComboChange(this, col, row, index, text);
  if (grid_->OnComboObjectChange)
    grid_->OnComboObjectChange(this, col, row, index, text, index >= 0 ? Items()->Objects(index) : nullptr);
}

// Completes the text before the caret from the items, then from the grid's LookupItems, and selects the
// completed part.
void TGridCombo::Complete() {
  if (!completion_ || !grid_->Lookup || !HandleAllocated()) return;
  const bool exact = grid_->LookupCaseSensitive;
  // Only the part before the caret counts as typed; what follows may be left over from an earlier
  // completion.
  const AnsiString typed = Text().substr(0, static_cast<size_t>(std::max(0, SelStart())));
  TStrings* list = Items();
  int hit = FindLookupItem(list, typed, exact);
  if (hit >= 0) {
    SetItemIndex(hit);
  } else {
    // Reached only when the combo's own items have no match. If this list has none either, the
    // text stays as typed.
    list = grid_->LookupItems();
    if ((hit = FindLookupItem(list, typed, exact)) < 0) return;
  }
  // Keeps the letters as the user typed them and takes only the rest from the item: "be" with the
  // item "Berlin" becomes "berlin".
  const AnsiString text = typed + list->Strings(hit).substr(typed.size(), 255);
  SetText(text);
  // For that example positions 2 to 6 are selected, so the next character typed replaces the
  // suggestion.
  SendMessage(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(typed.size(), text.size()));
  // Counts in whichever list gave the match, the combo's items or the grid's LookupItems.
  completedIndex_ = hit;
  completed_ = true;
}

// With more items than the list shows a scroll bar takes room beside the text.
void TGridCombo::FitDropWidth() {
  const bool scrolls = Items()->Count() > DropDownCount();
  // margin is the room an item needs beside its text, extra what is added when the list grows.
  // With a scroll bar and width 100, an item of 90 exceeds 75 and widens the list to 115.
  const int margin = scrolls ? 25 : 5, extra = scrolls ? 25 : 8;
  int width = Width();
  TCanvas* canvas = grid_->Canvas();
  for (int i = 0; i < Items()->Count(); ++i) {
    const int w = canvas->TextWidth(Items()->Strings(i));
    if (w > width - margin) width = w + extra;
  }
  if (HandleAllocated()) SendMessage(Handle(), CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}

// ---- check box -----------------------------------------------------------------------------------------

TGridCheckBox::TGridCheckBox(TComponent* owner) : TCheckBox(owner), grid_(GridOf(owner)) {}

void TGridCheckBox::DoExit() {
  grid_->EndCellEdit();
  TCheckBox::DoExit();
}

void TGridCheckBox::CMWantSpecialKey(TMessage& m) {
  TCheckBox::CMWantSpecialKey(m);
  // Without this claim the arrow keys would move the focus to another control and not reach
  // KeyDown.
  if (m.WParam == VK_LEFT || m.WParam == VK_UP || m.WParam == VK_RIGHT || m.WParam == VK_DOWN) m.Result = 1;
}

void TGridCheckBox::KeyDown(Word& key, TShiftState shift) {
  switch (key) {
    case VK_ESCAPE:
      SetCaption(grid_->CurrentCellText());
      [[fallthrough]];
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_LEFT: case VK_RIGHT: {
      key = 0;
      // These keys only close the edit and are not sent to the grid, so they do not move the cell;
      // Enter, Up and Down below are passed on.
      grid_->EndCellEdit();
      if (grid_->CanFocus()) grid_->SetFocus();
      return;
    }
    case VK_RETURN: case VK_UP: case VK_DOWN: {
      const Word k = key;
      key = 0;
      return grid_->PassEditorKey(k, shift);
    }
    default: TCheckBox::KeyDown(key, shift);
  }
}

// ---- date and time picker ------------------------------------------------------------------------------

TGridDatePicker::TGridDatePicker(TComponent* owner) : TDateTimePicker(owner), grid_(GridOf(owner)) {}

void TGridDatePicker::SetCellText(const AnsiString& text) {
  TDateTime value = 0;
  // Kind decides whether the text is read as a time or a date. Empty or unreadable text shows the
  // present moment, not a blank.
  const bool read = Kind() == dtkTime ? TryStrToTime(text, value) : TryStrToDate(text, value);
  SetDateTime(read ? value : Now());
}

void TGridDatePicker::DoExit() {
  grid_->EndCellEdit();
  TDateTimePicker::DoExit();
}

void TGridDatePicker::CMWantSpecialKey(TMessage& m) {
  TDateTimePicker::CMWantSpecialKey(m);
  ClaimTab(grid_, m);
}

void TGridDatePicker::KeyDown(Word& key, TShiftState shift) {
  if (key == VK_ESCAPE) SetCellText(grid_->CurrentCellText());
  // Tab leaves the cell even while the calendar is open; the keys below do so only when it is
  // closed, as an open calendar needs them itself.
  if (key == VK_TAB && grid_->Options().Contains(goTabs)) return PassKey(grid_, key, shift);
  switch (key) {
    case VK_TAB: case VK_RETURN: case VK_ESCAPE: case VK_PRIOR: case VK_NEXT: case VK_END:
      if (!DroppedDown()) return PassKey(grid_, key, shift);
      break;
  }
  TDateTimePicker::KeyDown(key, shift);
}

void TGridDatePicker::Dispatch(TMessage& m) {
  // The inherited painting comes first, so that the two frames below cover the border it draws.
  TDateTimePicker::Dispatch(m);
  if (m.Msg != WM_NCPAINT || !HandleAllocated()) return;
  HDC dc = GetWindowDC(Handle());
  RECT r{0, 0, Width(), Height()};
  // A system brush, which must not be deleted; the window DC, by contrast, has to be released.
  HBRUSH brush = GetSysColorBrush(COLOR_WINDOW);
  FrameRect(dc, &r, brush);
  InflateRect(&r, -1, -1);
  FrameRect(dc, &r, brush);
  ReleaseDC(Handle(), dc);
}

// ---- button --------------------------------------------------------------------------------------------

TGridButton::TGridButton(TComponent* owner) : TButton(owner), grid_(GridOf(owner)) {}

void TGridButton::DoExit() {
  grid_->EndCellEdit();
  TButton::DoExit();
}

void TGridButton::Leave() {
  grid_->EndCellEdit();
  if (grid_->CanFocus()) grid_->SetFocus();
}

void TGridButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // The caption is the value being edited: the grid gets it and its answer becomes the new
  // caption.
  if (button == mbLeft) SetCaption(grid_->EllipsisClick(Caption()));
  TButton::MouseUp(button, shift, x, y);
}

void TGridButton::KeyDown(Word& key, TShiftState shift) {
  if (key != VK_ESCAPE) return TButton::KeyDown(key, shift);
  key = 0;
  // The edit is closed before the text is restored, and the grid gets Escape last, when the button
  // no longer edits the cell.
  Leave();
  grid_->RestoreEditText();
  SendMessage(grid_->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
}

void TGridButton::KeyUp(Word& key, TShiftState shift) {
  switch (key) {
    case VK_SPACE:
      SetCaption(grid_->EllipsisClick(Caption()));
      Invalidate();
      key = 0;
      return;
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: {
      const Word k = key;
      key = 0;
      // The grid gets the key press while the button is still up, then the edit ends, then the
      // release follows, so the grid sees a complete pair.
      SendMessage(grid_->Handle(), WM_KEYDOWN, k, 0);
      Leave();
      SendMessage(grid_->Handle(), WM_KEYUP, k, 0);
      return;
    }
    default: TButton::KeyUp(key, shift);
  }
}

// ---- rich text ------------------------------------------------------------------------------------------

TExtRichEdit::TExtRichEdit(TComponent* owner) : TCustomRichEdit(owner), grid_(GridOf(owner)) {}

void TExtRichEdit::Publish(TPublisher<TExtRichEdit>& p) {
  p.Integer("ReqWidth", &TExtRichEdit::ReqWidth, &TExtRichEdit::ReqWidth);
  p.Integer("ReqHeight", &TExtRichEdit::ReqHeight, &TExtRichEdit::ReqHeight);
}

void TExtRichEdit::Dispatch(TMessage& m) {
  // WParam is the window that gains the focus. The edit ends only when that is the grid, so a
  // click on a toolbar or a dialog leaves it open. HandleAllocated is asked first because Handle
  // would create the window.
  if (m.Msg == WM_KILLFOCUS && grid_->HandleAllocated() && reinterpret_cast<HWND>(m.WParam) == grid_->Handle())
    grid_->EndCellEdit();
  TCustomRichEdit::Dispatch(m);
}

void TExtRichEdit::KeyDown(Word& key, TShiftState shift) {
  TCustomRichEdit::KeyDown(key, shift);
  // Up and Down belong to the text when a cell can have several lines; with single-line cells they
  // are passed to the grid.
  if ((key != VK_UP && key != VK_DOWN) || grid_->WordWrap() || grid_->Multilinecells) return;
  const Word k = key;
  key = 0;
  grid_->PassEditorKey(k, shift);
}

void TExtRichEdit::RequestSize(const TRect& rect) {
  // A box that is not the grid's current editor only measures: its needed size is left in ReqWidth
  // and ReqHeight. The current editor makes its row grow, if SizeWhileTyping allows it and
  // growLocked_ is off.
  if (grid_->RichEditor() != this) {
    ReqWidth = rect.right - rect.left;
    ReqHeight = rect.bottom - rect.top;
  } else if (grid_->SizeWhileTyping()->Height && !growLocked_) {
    GrowRow(rect.bottom - rect.top);
  }
  TCustomRichEdit::RequestSize(rect);
}

void TExtRichEdit::GrowRow(int height) {
  const int row = grid_->Row();
  // The row only grows, and not if its bottom would reach the grid's height. A request of 34 in a
  // row of 20 sets the editor to 38 and the row to 39, so the same request then changes nothing
  // more.
  if (grid_->RowHeights(row) >= height || grid_->CellRect(grid_->Col(), row).top + height >= grid_->Height()) return;
  SetHeight(height + 4);
  grid_->SetRowHeights(row, height + 5);
  if (grid_->OnEndRowSize) grid_->OnEndRowSize(grid_, row);
}

// ---- custom editors -----------------------------------------------------------------------------------

void TEditLink::SetCell(TExtStringGrid* grid, int col, int row) {
  // The controls above take their grid from their owner; a link is told its grid and cell here,
  // and grid_ is not set by any other code in this unit.
  grid_ = grid;
  col_ = col;
  row_ = row;
}

void TEditLink::Publish(TPublisher<TEditLink>& p) {
  using L = TEditLink;
  p.Enum("EditStyle", &L::EditStyle, &L::EditStyle).Default(esInplace);
  p.Integer("PopupWidth", &L::PopupWidth, &L::PopupWidth).Default(100);
  p.Integer("PopupHeight", &L::PopupHeight, &L::PopupHeight).Default(100);
  p.Bool("PopupCellWidth", &L::PopupCellWidth, &L::PopupCellWidth).Default(false);
  p.Bool("WriteOnDeactivate", &L::WriteOnDeactivate, &L::WriteOnDeactivate).Default(false);
}

// ---- the unit's routines -------------------------------------------------------------------------------

bool DatePickersAvailable() {
  // The file's version is read at the first call and kept, so later calls cost nothing.
  static const bool available = GetFileVersion("comctl32.dll") > 262213;
  return available;
}

}  // namespace qz
