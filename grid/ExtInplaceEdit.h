// The advanced grid's text editor over the current cell: commits on Enter, Up, Down and on leaving the
// grid, restores on Esc, and filters typed characters by the cell's editor type.
#pragma once

#include "grid/BaseGrid.h"
#include "platform/controls/Grids.h"

#include <cstdint>

namespace qz {

class TExtStringGrid;

// Pasted text for an editor type: numeric kinds take only integer text, edFloat also decimal text (false
// refuses it); edMixedCase, edLowerCase and edUpperCase convert it.
bool AcceptPastedText(TEditorType type, AnsiString& text);

// The character filter of the text kinds (edNumeric, edPositiveNumeric, edFloat beep where they refuse;
// edCapital, edUpperCase and edLowerCase change the case); false drops the character.
bool AcceptEditorChar(TEditorType type, const AnsiString& text, int selStart, const AnsiString& selText, char& ch);

class TExtInplaceEdit : public TInplaceEdit {
  QZ_CLASS(TExtInplaceEdit, TInplaceEdit)

 public:
  explicit TExtInplaceEdit(TComponent* owner);
  std::int16_t LengthLimit = 0;  // 0: no limit
  bool VAlign() const { return vAlign_; }
  void SetVAlign(bool v);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  void UpdateContents() override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void BoundsChanged() override;
  void WndProc(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyUp(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;

 private:
  TExtStringGrid* ExtGrid() const;
  // The editor shows what the cell holds (wide text in the Windows code page).
  void ShowCellText();
  // The same, selected as the navigation settings say.
  void Reload();
  // False: the key ends here.
  bool PreKeyDown(Word key);
  // The commit of Enter, Ctrl+Enter, Up and Down; false when refused: the cell's text is back and the key
  // (with enter, also its character) ends.
  bool CommitKey(bool enter);
  void KillFocus(TMessage& m);
  // The caret on gaining the focus; none moves when the focus comes back to an edit in progress (the grid
  // held it after a click on its scroll bar), whose selection is the user's.
  void SetFocusCaret();
  // A text of LengthLimit characters without selection takes only Backspace, Esc, and Enter with
  // AdvanceOnEnter.
  bool WithinLengthLimit(char ch);
  // Enter types a line break: LineFeedOnEnter in a kind that takes any letter.
  bool TakesLineBreaks();
  bool HasRoomForLineBreak();
  // Clipboard messages: the grid's clipboard events may refuse them; a paste obeys LengthLimit and the type.
  void ClipboardCopyOrCut(TMessage& m, bool cut);
  void Paste();
  // The whole text in mixed case, the caret one behind the old selection start.
  void ApplyMixedCase(int selStart);
  // With Lookup: the text before the caret completed from LookupItems, the completed part selected.
  void Complete();
  // Ctrl+Enter with SizeWhileTyping.Height and Multilinecells: the row grows to the lines typed.
  void SizeRowToLines();
  // After a key: the column and (with WordWrap) the row sized as SizeWhileTyping asks, to the typed text.
  void SizeToTypedText();
  // Left or Right at the text's edge with CursorWalkEditor: on to the neighbouring cell; false when the
  // key stays in the editor.
  bool WalkToNeighbour(bool forward);
  int LineOf(int charIndex);

  bool vAlign_ = false;
  bool wordWrap_ = false;
  bool typedForward_ = true;
  bool dropEnter_ = false;
  bool keepSelection_ = false;  // the focus went to the grid with the edit in progress
};

}  // namespace qz
