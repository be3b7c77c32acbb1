// The state and behaviour of one rich edit window: document, selection, undo, layout, scrolling, caret,
// notifications. The window procedure of RICHEDIT_CLASS hands every message to its window's editor.
#pragma once

#include "platform/richedit/Layout.h"
#include "platform/richedit/RichEditMessages.h"
#include "platform/richedit/RichText.h"

#include <memory>
#include <vector>

namespace qz {

class RichEditor {
 public:
  RichEditor(HWND hwnd, DWORD style);
  ~RichEditor();
  RichEditor(const RichEditor&) = delete;
  RichEditor& operator=(const RichEditor&) = delete;

  LRESULT Message(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  struct UndoStep {
    int from = 0;
    int length = 0;      // of the text that replaced `removed`
    RichText removed;
    int anchor = 0, active = 0;  // the selection before the step
    bool typing = false;
  };

  // ---- selection
  int SelMin() const { return std::min(anchor_, active_); }
  int SelMax() const { return std::max(anchor_, active_); }
  void Select(int anchor, int active, bool keepTyping = false);
  int InsertFormat() const;
  int WordStart(int cp) const;
  int WordEnd(int cp) const;
  // The character boundaries around cp: a character outside the BMP is one pair of UTF-16 units.
  int CharBefore(int cp) const;
  int CharAfter(int cp) const;
  // cp moved off the middle of a pair.
  int CharBoundary(int cp) const;

  // ---- editing
  // Replaces [from, to) by a fragment and leaves the caret behind it.
  void Edit(int from, int to, const RichText& fragment, bool takeEnd, bool undoable, bool typing = false);
  void ReplaceSelectionText(std::u16string_view text, bool undoable, bool typing = false);
  void DeleteRange(int from, int to);
  void ChangeFormat(int from, int to, const std::function<void(RichText&)>& change);
  bool Undo();
  bool Redo();
  void ResetContent(RichText text);
  bool CanModify() const { return !readOnly_; }
  int Room() const;

  // ---- clipboard
  // Whether the clipboard took the selection.
  bool Copy();
  void Cut();
  void Paste();

  // ---- streams
  LRESULT StreamIn(DWORD format, EDITSTREAM* es);
  LRESULT StreamOut(DWORD format, EDITSTREAM* es);

  // ---- formats
  LRESULT GetCharFormat(WPARAM scope, CHARFORMATA* cf) const;
  LRESULT SetCharFormat(WPARAM scope, const CHARFORMATA* cf);
  LRESULT GetParaFormat(PARAFORMAT* pf) const;
  LRESULT SetParaFormat(const PARAFORMAT* pf);

  // ---- find and text
  LRESULT FindText(DWORD flags, CHARRANGE range, const char* what, CHARRANGE* found) const;
  LRESULT CopyText(int from, int to, char* buffer) const;
  AnsiString WindowText() const;

  // ---- layout, painting, scrolling
  void Invalidate(bool relayout);
  void EnsureLayout();
  RECT FormatRect() const;
  int WrapWidth() const;
  void Paint(HDC dc);
  LRESULT FormatRange(bool render, FORMATRANGE* fr);
  void UpdateScrollBars();
  void ScrollTo(int h, int v);
  void ScrollCaretIntoView();
  void Scroll(int bar, int code);
  void UpdateCaret();
  POINT PosFromChar(int cp);
  int CharFromPos(POINT p);

  // ---- keyboard and mouse
  void KeyDown(UINT vk);
  void ToggleEffect(DWORD effect);
  // A typed character (a code point of any plane; 8 is Backspace).
  void Char(char32_t ch);
  void MoveCaret(int cp, bool extend);
  int LineMove(int cp, int lines);

  // ---- notifications
  void Changed();
  void NotifySelection();
  void NotifyResize(bool always);
  void Command(UINT code);
  void SendNotification(UINT msg, WPARAM wParam, LPARAM lParam);

  HWND hwnd_;
  RichText doc_;
  int anchor_ = 0, active_ = 0;
  int insertFormat_ = -1;   // format for the next typed text at an empty selection
  int goalX_ = -1;           // the x that up and down keep
  std::vector<UndoStep> undo_, redo_;
  int undoLimit_ = 100;
  bool modified_ = false;
  bool readOnly_ = false;
  bool hideSelection_ = true;
  bool selectionHidden_ = false;
  bool multiLine_ = true;
  bool wordWrap_ = true;
  bool focused_ = false;
  bool selecting_ = false;
  bool chordTaken_ = false;  // the key went down as a chord the editor acts on: its character is not typed
  bool hasScrollV_ = false, hasScrollH_ = false;
  DWORD eventMask_ = 0;
  int limit_ = 32767;
  COLORREF background_;
  bool sysBackground_ = true;
  HFONT font_ = nullptr;
  bool rectSet_ = false;
  RECT rect_{};
  int hpos_ = 0, vpos_ = 0;
  HDC measureDC_ = nullptr;
  std::unique_ptr<FontCache> fonts_;
  TextLayout layout_;
  bool layoutDirty_ = true;
  int caretHeight_ = 0;
  bool caretVisible_ = false;
  CHARRANGE notifiedSel_{-1, -1};
  RECT notifiedSize_{-1, -1, -1, -1};
  // FORMATRANGE: the device resolution and the layout of the last call.
  std::unique_ptr<FontCache> printFonts_;
};

}  // namespace qz
