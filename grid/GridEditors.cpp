#include "grid/GridEditors.h"

#include "grid/ExtInplaceEdit.h"
#include "grid/ExtStringGrid.h"
#include "platform/gui/WinUser.h"

namespace qz {

namespace {

TExtStringGrid* GridOf(TComponent* owner) {
  auto* grid = ObjectAs<TExtStringGrid>(owner);
  if (!grid) throw EInvalidCast(SInvalidCast);
  return grid;
}

// The ending key of a value editor: with commit the text is stored and committed first, and a refused value
// goes back into the editor and keeps the edit open; then Tab with goTabs moves by Tab, every other key
// goes to the grid.
void EndWithKey(TExtStringGrid* grid, TCustomEdit* editor, Word& key, TShiftState shift, bool commit,
                const AnsiString& value, bool placeCaret) {
  if (commit) {
    grid->SetCurrentCellText(value);
    if (!grid->CommitControlValue(value)) {
      editor->SetText(grid->CurrentCellText());
      if (placeCaret) {
        editor->SetSelStart(static_cast<int>(editor->Text().size()));
        editor->Invalidate();
      }
      key = 0;
      return;
    }
  }
  const Word k = key;
  key = 0;
  if (k == VK_TAB && grid->Options().Contains(goTabs)) {
    grid->EndCellEdit();
    if (grid->CanFocus()) grid->SetFocus();
    grid->TabAdvance(shift.Contains(ssShift));
  } else {
    grid->PassEditorKey(k, shift);
  }
}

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

void TGridSpin::DoExit() {
  grid_->EndCellEdit();
  TEsgSpinEdit::DoExit();
}

void TGridSpin::CMWantSpecialKey(TMessage& m) {
  TEsgSpinEdit::CMWantSpecialKey(m);
  ClaimTab(grid_, m);
}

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
      return EndWithKey(grid_, this, key, shift, true, Text(), true);
    case VK_ESCAPE:
      SetText(grid_->CurrentCellText());
      return EndWithKey(grid_, this, key, shift, false, Text(), true);
    default: TEsgSpinEdit::KeyDown(key, shift);
  }
}

void TGridSpin::KeyPress(char& key) {
  if (key == '\t' || key == '\r') key = 0;
  TEsgSpinEdit::KeyPress(key);
}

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
  if (shift.Contains(ssCtrl)) return TEsgEditBtn::KeyDown(key, shift);
  switch (key) {
    case VK_TAB: case VK_RETURN: case VK_UP: case VK_DOWN:
      return EndWithKey(grid_, this, key, shift, true, Text(), true);
    case VK_PRIOR: case VK_NEXT:
      return EndWithKey(grid_, this, key, shift, false, Text(), true);
    case VK_ESCAPE:
      SetText(grid_->CurrentCellText());
      return EndWithKey(grid_, this, key, shift, false, Text(), true);
    default: TEsgEditBtn::KeyDown(key, shift);
  }
}

void TGridEditBtn::KeyPress(char& key) {
  if (key == '\r') {
    key = 0;
    return;
  }
  const TEditorType type = grid_->EditorType();
  if (type == edNumericEditBtn || type == edFloatEditBtn) {
    if (!AcceptEditorChar(type == edNumericEditBtn ? edNumeric : edFloat, Text(), SelStart(), SelText(), key)) key = 0;
  }
  TEsgEditBtn::KeyPress(key);
}

// ---- value with unit -----------------------------------------------------------------------------------

TGridUnitEditBtn::TGridUnitEditBtn(TComponent* owner) : TEsgUnitEditBtn(owner), grid_(GridOf(owner)) {}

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
      SetCellText(grid_->CurrentCellText());
      return EndWithKey(grid_, this, key, shift, false, Text(), false);
    default: TEsgUnitEditBtn::KeyDown(key, shift);
  }
}

void TGridUnitEditBtn::KeyPress(char& key) {
  if (key == '\r') key = 0;
  TEsgUnitEditBtn::KeyPress(key);
}

}  // namespace qz
