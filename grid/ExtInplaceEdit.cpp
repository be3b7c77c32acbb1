/*
 * Runs the text editing inside the grid's current cell by stepping into the message flow of the
 * platform's in-place edit control. Key-downs first pass a stage that commits or restores the
 * text; characters then pass the length limit, the line break rule and the filter for the editor
 * type before the control receives them. Key-up completes the text from the lookup list and
 * resizes the column or row. Values reach the cell through the grid's CommitEditText, and where it
 * refuses, the editor goes back to the cell's text. Three flags carry state from one message to a
 * later one: dropEnter_, typedForward_ and keepSelection_.
 */
#include "grid/ExtInplaceEdit.h"

#include "grid/ExtStringGrid.h"
#include "platform/controls/Clipbrd.h"
#include "platform/gui/Gdi.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TryFinally.h"

#include <algorithm>
#include <utility>

namespace qz {

TExtInplaceEdit::TExtInplaceEdit(TComponent* owner) : TInplaceEdit(owner) {}

// The cast is unchecked, so this editor must belong to a TExtStringGrid. A null grid stays null,
// which CreateParams and CreateWnd test for because a window can be created without one.
TExtStringGrid* TExtInplaceEdit::ExtGrid() const { return static_cast<TExtStringGrid*>(Grid()); }

// The flag turns into the ES_RIGHT style in CreateParams, which runs when the window is created.
// An existing window has to be recreated to show the change; without a handle the next creation
// picks it up.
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
  // The grid's setting replaces the editor's own at each window creation, so that the editor
  // breaks lines as the cells do.
  if (grid) wordWrap_ = grid->WordWrap();
  if (vAlign_) params.Style |= ES_RIGHT;
  if (grid && grid->EditorType() == edPassword) {
    params.Style |= ES_PASSWORD;
    // Windows supports the password style on single-line edit controls only, so the multiline
    // style has to go.
    params.Style &= ~static_cast<DWORD>(ES_MULTILINE);
  }
  // A multiline edit control wraps at its right edge only if it does not scroll horizontally by
  // itself.
  if (wordWrap_) params.Style &= ~static_cast<DWORD>(ES_AUTOHSCROLL);
  // Without this style Enter in a multiline control inside a dialog would go to the default
  // button.
  params.Style |= ES_WANTRETURN;
  typedForward_ = true;
}

void TExtInplaceEdit::CreateWnd() {
  TInplaceEdit::CreateWnd();
  TExtStringGrid* grid = ExtGrid();
  if (!grid) return;
  // Sent after the base call because it needs the window handle. The Byte cast keeps a character
  // above 127 from being sign-extended.
  if (grid->EditorType() == edPassword) SendMessage(Handle(), EM_SETPASSWORDCHAR, static_cast<Byte>(grid->PasswordChar), 0);
  // Fills in only an unset limit; a value given to the editor beforehand wins over the grid's.
  if (LengthLimit == 0) LengthLimit = static_cast<std::int16_t>(grid->MaxEditLength() & 0xFFFF);
}

void TExtInplaceEdit::UpdateContents() {
  // The editor is about to show other contents, so a selection remembered from the earlier edit
  // has no meaning any more.
  keepSelection_ = false;
  TInplaceEdit::UpdateContents();
  SetColor(ExtGrid()->CurrentCellLook(Font()));
}

// Over the whole merged cell (mirrored right to left), one pixel short of its grid lines.
void TExtInplaceEdit::BoundsChanged() {
  // The base places the editor first and this placement then overrides it. A cell from 100 to 180
  // across and 20 to 40 down gives a width of 79 and a height of 19, and a text area from (2, 2)
  // to (77, 19).
  TInplaceEdit::BoundsChanged();
  TExtStringGrid* grid = ExtGrid();
  const TRect r = grid->MirrorRect(grid->MergedCellRect(grid->RealCol(), grid->Row()));
  const int w = r.right - r.left - 1, h = r.bottom - r.top - 1;
  SetWindowPos(Handle(), nullptr, r.left, r.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  TRect format = Rect(2, 2, w - 2, h);
  // Sets the inner margins without a repaint. Single-line edit controls ignore this message, so it
  // has no effect on password cells.
  SendMessage(Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&format));
}

void TExtInplaceEdit::ShowCellText() {
  keepSelection_ = false;
  SetText(TExtStringGrid::EditorTextOf(ExtGrid()->CurrentCellText()));
}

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

// Runs ahead of the normal key handling. True lets the key go on, even after a commit, so that the
// grid can still move; false swallows it.
bool TExtInplaceEdit::PreKeyDown(Word key) {
  TExtStringGrid* grid = ExtGrid();
  const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
  const bool lineFeed = grid->Navigation()->LineFeedOnEnter;
  switch (key) {
    // Goes back to the text the grid kept in startText_, not to whatever the cell holds now. The
    // key still travels on.
    case VK_ESCAPE: SetText(TExtStringGrid::EditorTextOf(grid->startText_)); return true;
    case VK_TAB:
      if (grid->Options().Contains(goTabs) && !grid->CommitEditText(Text())) Reload();
      return true;
    case VK_RETURN:
      if (ctrl && grid->CtrlEnterEndsCell(shift)) {  // as plain Enter does without LineFeedOnEnter
        // The Enter made up here goes straight to the inherited KeyPress, past this class's own,
        // which would commit a second time. CommitKey gets false because no Enter character is to
        // be dropped later.
        if (CommitKey(false)) {
          char enter = '\r';
          TInplaceEdit::KeyPress(enter);
        }
        return false;
      }
      // An Enter that may become a line break passes without a commit. For number kinds under
      // LineFeedOnEnter the commit then happens in KeyPress.
      return lineFeed || ctrl || CommitKey(true);
    case VK_UP:
    case VK_DOWN: return ctrl || shift || CommitKey(false);
    default: return true;
  }
}

bool TExtInplaceEdit::CommitKey(bool enter) {
  if (!ExtGrid()->CommitEditText(Text())) {
    Reload();
    Invalidate();
    // Windows still delivers the character message of a refused Enter after its key-down. The flag
    // makes KeyPress discard it; Up and Down have no such character.
    dropEnter_ = enter;
    return false;
  }
  ShowCellText();
  return true;
}

void TExtInplaceEdit::KillFocus(TMessage& m) {
  TExtStringGrid* grid = ExtGrid();
  grid->ClearPendingEditKey();
  // The lookup test keeps a text that is already listed from being added twice.
  if (grid->LookupHistory && grid->LookupItems()->IndexOf(Text()) < 0) grid->LookupItems()->Add(Text());
  TInplaceEdit::WndProc(m);
  // For this message WParam is the window receiving the focus, or null if there is none. The grid
  // itself as the target does not end the edit; another window, or a grid without a handle, does.
  HWND to = reinterpret_cast<HWND>(m.WParam);
  if (!grid->HandleAllocated() || to != grid->Handle()) {
    grid->CommitEditText(Text());  // a refused text gives way to the old value, with the commit's bell
    ShowCellText();
    grid->EndCellEdit();
    grid->textEditing_ = false;
    grid->editInProgress_ = false;
    grid->SelectCell(grid->Col(), grid->Row());
  }
  // The branch above cleared textEditing_, so leaving the grid ends up here too. The selection is
  // kept only when the grid took the focus with an edit still pending.
  if (!grid->textEditing_) ShowCellText();  // a pending text (the grid scrolled the cell away) is kept
  else keepSelection_ = true;
  grid->DoEditingDone();
}

// A masked entry may start on its first character; without EditSelectAll the caret goes behind the text;
// a click may have asked for the caret at the pointer.
void TExtInplaceEdit::SetFocusCaret() {
  // Reads and clears the flag in one step, so it spares the selection for just one return of the
  // focus.
  if (std::exchange(keepSelection_, false)) return;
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
  // Comes last so that a requested caret position overrides the one set above.
  grid->PlaceEditCaret(Handle());
}

static bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// Judges one character against the text before it is inserted. The character is passed by
// reference because the case-changing kinds rewrite it, and the caller must use the new value.
bool AcceptEditorChar(TEditorType type, const AnsiString& text, int selStart, const AnsiString& selText, char& ch) {
  // Ctrl+C, Ctrl+V and Ctrl+X pass too: the paste filters what they bring.
  const bool control = ch == '\b' || ch == '\t' || ch == '\r' || ch == '\x1b' || ch == 3 || ch == 22 || ch == 24;
  switch (type) {
    case edNumeric:
      if (control || IsDigitChar(ch)) return true;
      // Takes a minus only in front and only once: with the caret at 0, "12" may become "-12",
      // while "-12" refuses another.
      if (ch == '-' && text.find('-') == AnsiString::npos && selStart == 0) return true;
      MessageBeep(0);
      return false;
    case edPositiveNumeric:
      if (control || IsDigitChar(ch)) return true;
      MessageBeep(0);
      return false;
    case edFloat: {
      if (control || IsDigitChar(ch)) return true;
      // Dropped without a beep. This test precedes the decimal separator, so it decides if both
      // are the same character.
      if (ch == ThousandSeparator) return false;
      // A second separator passes only if the selection about to be replaced holds the first: in
      // "1.5" with ".5" selected and a point as separator, typing a point gives "1.".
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
    // The cast to Byte is needed because toupper and tolower are undefined for negative char
    // values other than EOF.
    case edUpperCase: ch = static_cast<char>(std::toupper(static_cast<Byte>(ch))); return true;
    case edLowerCase: ch = static_cast<char>(std::tolower(static_cast<Byte>(ch))); return true;
    default: return true;
  }
}

bool AcceptPastedText(TEditorType type, AnsiString& text) {
  switch (type) {
    case edNumeric: case edPositiveNumeric: return NumberKind(text) == 0;
    case edFloat: return NumberKind(text) <= 1;
    case edMixedCase: text = MixedCase(text); return true;
    case edLowerCase: text = AnsiLowerCase(text); return true;
    case edUpperCase: text = AnsiUpperCase(text); return true;
    default: return true;
  }
}

// With a limit of 5 and "hello" in the editor, a further letter is dropped; with one character
// selected it passes, as it replaces that one.
bool TExtInplaceEdit::WithinLengthLimit(char ch) {
  return LengthLimit <= 0 || static_cast<int>(Text().size()) != LengthLimit || SelLength() > 0 || ch == '\b' ||
         ch == '\x1b' || (ch == '\r' && ExtGrid()->Navigation()->AdvanceOnEnter);
}

bool TExtInplaceEdit::TakesLineBreaks() {
  TExtStringGrid* grid = ExtGrid();
  switch (grid->EditorType()) {
    case edNormal: case edCapital: case edMixedCase: case edLowerCase: case edUpperCase:
      return grid->Navigation()->LineFeedOnEnter;
    default: return false;
  }
}

// A line break goes whole or not at all: a half one would leave a lone CR in the cell.
bool TExtInplaceEdit::HasRoomForLineBreak() {
  // The smaller of the control's limit and LengthLimit counts, and selected characters are free
  // again because the break replaces them. With limit 10 and 9 characters the room is 1, so the
  // break is refused; with one of them selected it is 10 - 8 = 2 and fits.
  const int limit = static_cast<int>(SendMessage(Handle(), EM_GETLIMITTEXT, 0, 0));
  const int room = std::min(limit, LengthLimit > 0 ? static_cast<int>(LengthLimit) : limit) -
                   (static_cast<int>(Text().size()) - SelLength());
  return room >= 2;
}

void TExtInplaceEdit::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_KEYDOWN:
      if (!PreKeyDown(static_cast<Word>(m.WParam))) return;
      break;
    case WM_KILLFOCUS: KillFocus(m); return;
    case WM_SETFOCUS:
      // The base handles the focus first, so the caret and selection set afterwards are the ones
      // that remain.
      TInplaceEdit::WndProc(m);
      SetFocusCaret();
      return;
    case WM_CHAR: {
      char ch = static_cast<char>(m.WParam);
      // Replaced before the limit and the filter run, so both judge the character that will really
      // be inserted.
      if (ch == '.' && (m.LParam & 0x400000) && ExtGrid()->ExcelStyleDecimalSeparator) ch = DecimalSeparator;
      if (!WithinLengthLimit(ch)) return;
      // Ctrl+Enter's line feed; where that key ends the cell it did so at its key-down (the editor may be open
      // on the next cell by now) and types nothing.
      if (ch == '\n' && (ExtGrid()->CtrlEnterEndsCell(false) || !HasRoomForLineBreak())) return;
      // Goes directly to the control's default handling, because KeyPress would take this Enter as
      // a commit.
      if (ch == '\r' && TakesLineBreaks()) {  // no key-press step
        if (HasRoomForLineBreak()) DefaultHandler(m);
        return;
      }
      if (!AcceptEditorChar(ExtGrid()->EditorType(), Text(), SelStart(), SelText(), ch)) return;
      // Puts back the character as the filter left it, so that a changed case reaches the control.
      m.WParam = static_cast<Byte>(ch);
      // Read before the insertion moves the caret; ApplyMixedCase needs the old position to place
      // the caret one behind it. Characters below 32, such as Backspace, skip that step.
      const int selStart = SelStart();
      TInplaceEdit::WndProc(m);
      if (ExtGrid()->EditorType() == edMixedCase && static_cast<Byte>(ch) >= 32) ApplyMixedCase(selStart);
      return;
    }
    case WM_COPY: return ClipboardCopyOrCut(m, false);
    case WM_CUT: return ClipboardCopyOrCut(m, true);
    case WM_PASTE:
      // Paste writes the text itself instead of using the control's own paste, so the permission
      // to edit has to be asked here.
      if (EditCanModify()) Paste();
      return;
    case WM_LBUTTONDBLCLK: {
      TInplaceEdit::WndProc(m);
      TExtStringGrid* grid = ExtGrid();
      // This event takes the row before the column, the reverse of OnClipboardBeforePasteCell.
      if (grid->OnDblClickCell) grid->OnDblClickCell(grid, grid->Row(), grid->Col());
      return;
    }
    default: break;
  }
  TInplaceEdit::WndProc(m);
}

void TExtInplaceEdit::ApplyMixedCase(int selStart) {
  SetText(MixedCase(Text()));
  // Replacing the text loses the caret position, so it is set again: a letter typed at position 2
  // leaves the caret at 3.
  SetSelStart(selStart + 1);
  SetSelLength(0);
}

void TExtInplaceEdit::ClipboardCopyOrCut(TMessage& m, bool cut) {
  TExtStringGrid* grid = ExtGrid();
  bool allow = true;
  // Copy and cut pick their own event. Without a handler allow stays true and the control does the
  // work.
  if (TClipboardEvent& event = cut ? grid->OnClipboardCut : grid->OnClipboardCopy) event(this, allow);
  if (allow) TInplaceEdit::WndProc(m);
}

void TExtInplaceEdit::Paste() {
  TExtStringGrid* grid = ExtGrid();
  TClipboard* clipboard = Clipboard();
  if (!clipboard->HasFormat(CF_TEXT)) return;
  AnsiString pasted = clipboard->AsText();
  bool allow = true;
  if (grid->OnClipboardBeforePasteCell) grid->OnClipboardBeforePasteCell(this, grid->Col(), grid->Row(), pasted, allow);
  const auto tooLong = [this](const AnsiString& t) { return LengthLimit > 0 && static_cast<int>(t.size()) > LengthLimit; };
  // Tested after the event, since the handler may have changed the text.
  if (!allow || tooLong(pasted)) return;
  const AnsiString text = Text();
  const auto start = static_cast<std::size_t>(SelStart()), length = static_cast<std::size_t>(SelLength());
  // Builds the text as it would stand after the paste. With limit 5, "abcd" with "bc" selected and
  // "xyz" pasted gives "axyzd", which fits; without the selection it would be 7 characters and be
  // refused.
  AnsiString result = text.substr(0, start) + pasted + text.substr(start + length);
  if (tooLong(result)) return;
  if (grid->OnClipboardPaste) grid->OnClipboardPaste(this, allow);
  if (!allow) return;
  // The type check sees the whole result, not just the pasted part: "3.4" is a number, but pasted
  // behind "1.2" it makes "1.23.4".
  if (AcceptPastedText(grid->EditorType(), result)) SetText(result);
  // A replaced selection selects the pasted text; else the caret goes behind it.
  SetSelStart(static_cast<int>(length ? start : start + pasted.size()));
  SetSelLength(length ? static_cast<int>(pasted.size()) : 0);
}

void TExtInplaceEdit::Complete() {
  TExtStringGrid* grid = ExtGrid();
  TStrings* items = grid->LookupItems();
  // typedForward_ is false after Backspace or Delete; completing then would bring back what the
  // user just removed. An existing selection also stops it, which keeps a finished completion from
  // being repeated at the next key-up.
  if (!typedForward_ || SelLength() > 0 || !grid->Lookup || items->Count() == 0) return;
  const AnsiString typed = Text().substr(0, static_cast<std::size_t>(SelStart()));
  const int hit = FindLookupItem(items, typed, grid->LookupCaseSensitive);
  if (hit < 0) return;
  // Keeps the typed letters as they are and takes only the rest from the list: "ber" with the item
  // "Berlin" becomes "berlin" if case is ignored. At most 255 characters are added.
  const AnsiString text = typed + items->Strings(hit).substr(typed.size(), 255);
  SetText(text);
  // Selects the added part, here "lin", so that the next typed letter overwrites it.
  SendMessage(Handle(), EM_SETSEL, typed.size(), static_cast<LPARAM>(text.size()));
}

// Lines count from 0, and lines made by wrapping count as well as typed breaks.
int TExtInplaceEdit::LineOf(int charIndex) {
  return static_cast<int>(SendMessage(Handle(), EM_LINEFROMCHAR, static_cast<WPARAM>(charIndex), 0));
}

void TExtInplaceEdit::SizeRowToLines() {
  TExtStringGrid* grid = ExtGrid();
  if (!grid->SizeWhileTyping()->Height || !grid->Multilinecells) return;
  const int row = grid->Row();
  // Called at the key-down, before the line feed is in the text, so a break is added for the
  // count. The space gives the new last line some content.
  const int lines = LineCount(Text() + "\r\n ", true);
  if (lines < grid->MaxLinesInRow(row)) grid->AutoSizeRow(row);
  else grid->SizeRowByLines(row, lines, 2 * grid->TextMargin.y);
  if (grid->OnEndRowSize) grid->OnEndRowSize(grid, row);
}

bool TExtInplaceEdit::WalkToNeighbour(bool forward) {
  TExtStringGrid* grid = ExtGrid();
  const int length = static_cast<int>(Text().size());
  // The caret must stand at the edge it is moving towards, with nothing selected; otherwise the
  // arrow belongs to the text.
  if (!grid->Navigation()->CursorWalkEditor || SelLength() > 0 || SelStart() != (forward ? length : 0)) return false;
  const int col = grid->Col(), row = grid->Row(), next = forward ? col + 1 : col - 1;
  // With 6 columns and 1 fixed on the right, column 3 still has a neighbour (3 < 4) but column 4
  // does not.
  const bool inside = forward ? col < grid->ColCount() - grid->FixedRightCols() - 1 : col > grid->FixedCols();
  // The text is committed first: a refused value keeps the user in the cell.
  if (!grid->CommitEditText(Text())) {
    Reload();
    return true;
  }
  // Testing inside first keeps a column beyond the edge from being looked up. Check boxes and
  // radio buttons are not edited as text, so the edit ends and the cell just gets the focus.
  if (inside && grid->HasCheckOrRadio(grid->RealColIndex(next), row)) {
    grid->EndCellEdit();
    grid->FocusCell(next, row, true);
    return true;
  }
  TNavigation* navigation = grid->Navigation();
  const TAdvanceDirection direction = navigation->AdvanceDirection;
  // Left and Right must move sideways whatever direction Enter is set to advance in. The old
  // direction is restored on both ways out, including an exception.
  navigation->AdvanceDirection = adLeftRight;
  try {
    grid->AdvanceEdit(col, row, forward, true, true);
  } catch (...) {
    navigation->AdvanceDirection = direction;
    throw;
  }
  navigation->AdvanceDirection = direction;
  return true;
}

void TExtInplaceEdit::KeyDown(Word& key, TShiftState shift) {
  switch (key) {
    case VK_BACK: case VK_DELETE: typedForward_ = false; break;
    case VK_LEFT: case VK_RIGHT:
      if (shift.Empty() && WalkToNeighbour(key == VK_RIGHT)) {
        // The key is used up, and the editor may already stand on another cell, so the inherited
        // handling must not see it.
        key = 0;
        return;
      }
      typedForward_ = true;
      break;
    case VK_UP:  // off the first line the caret moves within the text
      if (LineOf(SelStart()) >= 1) return;
      typedForward_ = true;
      break;
    case VK_DOWN:
      if (LineOf(SelStart()) < LineOf(static_cast<int>(Text().size()))) return;
      typedForward_ = true;
      break;
    case VK_RETURN:
      typedForward_ = true;
      if (shift.Contains(ssCtrl)) SizeRowToLines();
      break;
    default: typedForward_ = true;
  }
  TInplaceEdit::KeyDown(key, shift);
}

void TExtInplaceEdit::KeyUp(Word& key, TShiftState shift) {
  // These keys only move the caret, so there is nothing to complete or to measure.
  if (key == VK_LEFT || key == VK_RIGHT) return;
  TInplaceEdit::KeyUp(key, shift);
  // Completion comes first so that the sizing measures the completed text.
  Complete();
  SizeToTypedText();
}

void TExtInplaceEdit::SizeToTypedText() {
  TExtStringGrid* grid = ExtGrid();
  const bool width = grid->SizeWhileTyping()->Width;
  const bool height = grid->SizeWhileTyping()->Height && grid->WordWrap();
  if (!width && !height) return;
  // The grid sizes from its cells, so the typed text stands in the current cell meanwhile.
  const int col = grid->RealCol(), row = grid->Row();
  const AnsiString held = grid->RawCells(col, row);
  grid->SetRawCellsUnderEditor(col, row, Text());
  // The cell gets its held value back even if sizing throws; otherwise uncommitted text would stay
  // in the grid.
  TryFinally(
      [&] {
        if (width) grid->AutoSizeCol(grid->Col());
        if (height) grid->AutoSizeRow(row);
      },
      [&] { grid->SetRawCellsUnderEditor(col, row, held); });
  // Raised after the restore, so a handler reading the cell finds its real value and not the typed
  // text.
  if (height && grid->OnEndRowSize) grid->OnEndRowSize(grid, row);
}

void TExtInplaceEdit::KeyPress(char& key) {
  TExtStringGrid* grid = ExtGrid();
  if (key == '\r') {  // with LineFeedOnEnter only the kinds without line breaks get here
    // The flag is tested first, so an Enter already refused at key-down is not committed, and
    // refused, a second time. Clearing it here lets the next Enter work normally.
    if (dropEnter_ || !grid->CommitEditText(Text())) {
      dropEnter_ = false;
      ShowCellText();
      key = 0;
      return;
    }
  }
  TInplaceEdit::KeyPress(key);
  // A completely filled masked entry moves on by itself.
  if (grid->Navigation()->AdvanceAuto && IsMasked() && Text().find(' ') == AnsiString::npos &&
      SelStart() == static_cast<int>(Text().size())) {
    // A blank stands for a mask position not yet filled, so a text without one, with the caret at
    // its end, counts as complete. The Enter goes to the grid, as the value itself was not
    // committed here.
    char enter = '\r';
    grid->KeyPress(enter);
  }
}

}  // namespace qz
