#include "grid/ExtInplaceEdit.h"

#include "grid/ExtStringGrid.h"
#include "platform/gui/Gdi.h"
#include "platform/rtl/FormatSettings.h"

namespace qz {

TExtInplaceEdit::TExtInplaceEdit(TComponent* owner) : TInplaceEdit(owner) {}

TExtStringGrid* TExtInplaceEdit::ExtGrid() const { return static_cast<TExtStringGrid*>(Grid()); }

void TExtInplaceEdit::SetVAlign(bool v) {
  if (v == vAlign_) return;
  vAlign_ = v;
  if (HandleAllocated()) RecreateWnd();
}

void TExtInplaceEdit::SetWordWrap(bool v) {
  if (v == wordWrap_) return;
  wordWrap_ = v;
  if (HandleAllocated()) RecreateWnd();
}

void TExtInplaceEdit::CreateParams(TCreateParams& params) {
  TInplaceEdit::CreateParams(params);
  TExtStringGrid* grid = ExtGrid();
  if (grid) wordWrap_ = grid->WordWrap();
  if (vAlign_) params.Style |= ES_RIGHT;
  if (grid && grid->EditorType() == edPassword) {
    params.Style |= ES_PASSWORD;
    params.Style &= ~static_cast<DWORD>(ES_MULTILINE);
  }
  if (wordWrap_) params.Style &= ~static_cast<DWORD>(ES_AUTOHSCROLL);
  params.Style |= ES_WANTRETURN;
  typedForward_ = true;
}

void TExtInplaceEdit::CreateWnd() {
  TInplaceEdit::CreateWnd();
  TExtStringGrid* grid = ExtGrid();
  if (!grid) return;
  if (grid->EditorType() == edPassword) SendMessage(Handle(), EM_SETPASSWORDCHAR, static_cast<Byte>(grid->PasswordChar), 0);
  if (LengthLimit == 0) LengthLimit = static_cast<std::int16_t>(grid->MaxEditLength() & 0xFFFF);
}

void TExtInplaceEdit::UpdateContents() {
  TInplaceEdit::UpdateContents();
  TExtStringGrid* grid = ExtGrid();
  TOwned<TBrush> brush(new TBrush());
  TOwned<TFont> font(new TFont());
  TGridDrawState state;
  TColor colorTo = clNone;
  grid->GetCellDrawAttributes(grid->Col(), grid->Row(), state, brush.get(), colorTo, font.get());
  SetColor(brush->Color());
  Font()->Assign(font.get());
}

void TExtInplaceEdit::ShowCellText() { SetText(TExtStringGrid::EditorTextOf(ExtGrid()->CurrentCellText())); }

void TExtInplaceEdit::Reload() {
  TExtStringGrid* grid = ExtGrid();
  ShowCellText();
  if (grid->Navigation()->EditSelectAll) {
    SelectAll();
  } else {
    SetSelStart(static_cast<int>(Text().size()));
    SetSelLength(0);
  }
}

bool TExtInplaceEdit::PreKeyDown(Word key) {
  TExtStringGrid* grid = ExtGrid();
  const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
  switch (key) {
    case VK_ESCAPE: SetText(TExtStringGrid::EditorTextOf(grid->startText_)); return true;
    case VK_TAB:
      if (grid->Options().Contains(goTabs) && !grid->CommitEditText(Text())) Reload();
      return true;
    case VK_RETURN:
      if (grid->Navigation()->LineFeedOnEnter || ctrl) return true;
      [[fallthrough]];
    case VK_UP:
    case VK_DOWN:
      if (key != VK_RETURN && (ctrl || shift)) return true;
      if (!grid->CommitEditText(Text())) {
        Reload();
        Invalidate();
        dropEnter_ = key == VK_RETURN;
        return false;
      }
      ShowCellText();
      return true;
    default: return true;
  }
}

void TExtInplaceEdit::KillFocus(TMessage& m) {
  TExtStringGrid* grid = ExtGrid();
  grid->ClearPendingEditKey();
  TInplaceEdit::WndProc(m);
  HWND to = reinterpret_cast<HWND>(m.WParam);
  if (!grid->HandleAllocated() || to != grid->Handle()) {
    grid->CommitEditText(Text());
    ShowCellText();
    grid->EndCellEdit();
    grid->textEditing_ = false;
    grid->editInProgress_ = false;
    grid->SelectCell(grid->Col(), grid->Row());
  }
  ShowCellText();
  grid->DoEditingDone();
}

// A masked entry may start on its first character; without EditSelectAll the caret goes behind the text;
// a click may have asked for the caret at the pointer.
void TExtInplaceEdit::SetFocusCaret() {
  TExtStringGrid* grid = ExtGrid();
  if (IsMasked() && !grid->CaretPending() && grid->Navigation()->ImproveMaskSel) {
    SetSelStart(0);
    SetSelLength(1);
    return;
  }
  if (!grid->Navigation()->EditSelectAll) {
    SetSelStart(static_cast<int>(Text().size()));
    SetSelLength(0);
  }
  grid->PlaceEditCaret(Handle());
}

static bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

bool AcceptEditorChar(TEditorType type, const AnsiString& text, int selStart, const AnsiString& selText, char& ch) {
  const bool control = ch == '\b' || ch == '\t' || ch == '\r' || ch == '\x1b';
  switch (type) {
    case edNumeric:
      if (control || IsDigitChar(ch)) return true;
      if (ch == '-' && text.find('-') == AnsiString::npos && selStart == 0) return true;
      MessageBeep(0);
      return false;
    case edPositiveNumeric:
      if (control || IsDigitChar(ch)) return true;
      MessageBeep(0);
      return false;
    case edFloat: {
      if (control || IsDigitChar(ch)) return true;
      if (ch == ThousandSeparator) return false;
      if (ch == DecimalSeparator)
        return text.find(DecimalSeparator) == AnsiString::npos || selText.find(DecimalSeparator) != AnsiString::npos;
      if (ch == '-') {
        if ((selStart == 0 && text.find('-') == AnsiString::npos) || selText.find('-') != AnsiString::npos) return true;
        MessageBeep(0);
        return false;
      }
      return ch == ',' || ch == '.';
    }
    case edCapital:
    case edUpperCase: ch = static_cast<char>(std::toupper(static_cast<Byte>(ch))); return true;
    case edLowerCase: ch = static_cast<char>(std::tolower(static_cast<Byte>(ch))); return true;
    default: return true;
  }
}

bool TExtInplaceEdit::AcceptChar(char& ch) {
  TExtStringGrid* grid = ExtGrid();
  const AnsiString text = Text();
  if (LengthLimit > 0 && static_cast<int>(text.size()) == LengthLimit && SelLength() == 0 && ch != '\b' &&
      ch != '\x1b' && !(ch == '\r' && grid->Navigation()->AdvanceOnEnter))
    return false;
  return AcceptEditorChar(grid->EditorType(), text, SelStart(), SelText(), ch);
}

void TExtInplaceEdit::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_KEYDOWN:
      if (!PreKeyDown(static_cast<Word>(m.WParam))) return;
      break;
    case WM_KILLFOCUS: KillFocus(m); return;
    case WM_SETFOCUS:
      TInplaceEdit::WndProc(m);
      SetFocusCaret();
      return;
    case WM_CHAR: {
      char ch = static_cast<char>(m.WParam);
      if (ch == '.' && (m.LParam & 0x400000) && ExtGrid()->ExcelStyleDecimalSeparator) ch = DecimalSeparator;
      if (!AcceptChar(ch)) return;
      m.WParam = static_cast<Byte>(ch);
      break;
    }
    default: break;
  }
  TInplaceEdit::WndProc(m);
}

void TExtInplaceEdit::KeyDown(Word& key, TShiftState shift) {
  typedForward_ = key != VK_BACK && key != VK_DELETE;
  TInplaceEdit::KeyDown(key, shift);
}

void TExtInplaceEdit::KeyPress(char& key) {
  TExtStringGrid* grid = ExtGrid();
  if (key == '\r' && !grid->Navigation()->LineFeedOnEnter) {
    if (dropEnter_ || !grid->CommitEditText(Text())) {
      dropEnter_ = false;
      ShowCellText();
      key = 0;
      return;
    }
  }
  TInplaceEdit::KeyPress(key);
}

}  // namespace qz
