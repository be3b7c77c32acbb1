/*
 * Keeps a rich text document with its selection, undo history, line layout, scroll position and
 * caret, and ties them to one window. Edits pass through Edit, ChangeFormat, Undo, Redo or
 * ResetContent, which change the document, mark the layout stale, adjust the selection where
 * needed and notify the parent last. The layout is rebuilt lazily by EnsureLayout, so code that
 * reads lines or positions calls it first. Positions are UTF-16 indexes into the document; layout
 * coordinates become window coordinates by adding the formatting rectangle's corner and
 * subtracting the scroll position.
 */
#include "platform/richedit/RichEditor.h"

#include "platform/richedit/Rtf.h"

#include "platform/gui/Gdi.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Cp1252.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qz {

namespace {

// The window property that leads from a window handle to its editor object.
constexpr const char* kEditorProp = "QzRichEditor";

// The size is in twips: 160 are 8 points. With automatic colour the text is drawn in the system's
// window text colour.
CharFormat InitialFormat() {
  CharFormat f;
  f.face = "Tahoma";
  f.size = 160;
  f.effects = CFE_AUTOCOLOR;
  return f;
}

// Decides where words end for caret jumps, double-clicks and whole-word search. From 0xC0 up to
// 0x2000 everything counts as a letter except the multiplication and division signs; spaces and
// punctuation of ASCII do not, apart from the underscore.
bool IsWordChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c < 0x2000) || c == 0x0160 || c == 0x0161 || c == 0x0152 ||
         c == 0x0153 || c == 0x017D || c == 0x017E || c == 0x0178;
}

// Lower case for the letters of Windows-1252; other characters come back unchanged and so match
// only themselves. One unit always gives one unit, which lets FindText compare position by
// position. Most pairs lie 0x20 apart (0xC4 gives 0xE4); the four in the switch do not.
char16_t Fold(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 0x20);
  switch (c) {
    case 0x0160: return 0x0161;
    case 0x0152: return 0x0153;
    case 0x017D: return 0x017E;
    case 0x0178: return 0x00FF;
    default: return c;
  }
}

// The high bit tells whether the key is down. Within RichEditor the member of the same name hides
// this function, hence the qz:: in front of its calls there.
bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// Creates the editor at the first message of a window and stores it as a property, so no creation
// call is needed. WM_NCDESTROY is the last message: it removes the property and deletes the
// editor, and it does not create one if none exists. The editor must not be used after that, so
// the message goes straight to DefWindowProc.
LRESULT RichEditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* editor = static_cast<RichEditor*>(GetProp(hwnd, kEditorProp));
  if (!editor) {
    if (msg == WM_NCDESTROY) return DefWindowProc(hwnd, msg, wParam, lParam);
    editor = new RichEditor(hwnd, static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)));
    SetProp(hwnd, kEditorProp, editor);
  }
  if (msg == WM_NCDESTROY) {
    RemoveProp(hwnd, kEditorProp);
    delete editor;
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  return editor->Message(msg, wParam, lParam);
}

}  // namespace

void RegisterRichEditClass() {
  WNDCLASS existing;
  // Registering twice would fail, so repeated calls end here.
  if (GetClassInfo(HInstance, RICHEDIT_CLASS, &existing)) return;
  WNDCLASS wc;
  // Without this style the window would receive no WM_LBUTTONDBLCLK and could not select words.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = RichEditWndProc;
  wc.hCursor = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_IBEAM));
  wc.lpszClassName = RICHEDIT_CLASS;
  RegisterClass(wc);
}

WNDPROC RichEditWindowProc() { return RichEditWndProc; }

// Reads the window style once, so later style changes do not reach these flags. Wrapping is off
// only if the window has both WS_HSCROLL and ES_AUTOHSCROLL. Text is measured on a memory device
// context, which allows a layout outside of painting.
RichEditor::RichEditor(HWND hwnd, DWORD style)
    : hwnd_(hwnd), doc_(InitialFormat()), background_(GetSysColor(COLOR_WINDOW)) {
  readOnly_ = style & ES_READONLY;
  hideSelection_ = !(style & ES_NOHIDESEL);
  multiLine_ = style & ES_MULTILINE;
  hasScrollV_ = style & WS_VSCROLL;
  hasScrollH_ = style & WS_HSCROLL;
  wordWrap_ = !(style & WS_HSCROLL) || !(style & ES_AUTOHSCROLL);
  measureDC_ = CreateCompatibleDC(nullptr);
  fonts_ = std::make_unique<FontCache>(GetDeviceCaps(measureDC_, LOGPIXELSY));
}

RichEditor::~RichEditor() {
  fonts_.reset();
  printFonts_.reset();
  DeleteDC(measureDC_);
}

// ---- selection -------------------------------------------------------------------------------------------

void RichEditor::Select(int anchor, int active, bool keepTyping) {
  // Both ends are brought into the text and moved out of the middle of a surrogate pair, so
  // callers may pass any numbers.
  anchor_ = CharBoundary(std::clamp(anchor, 0, doc_.Length()));
  active_ = CharBoundary(std::clamp(active, 0, doc_.Length()));
  // Moving the selection forgets a format chosen for the next typed text and closes the typing
  // step, so that characters typed elsewhere get an undo step of their own. Edit passes keepTyping
  // while the user types on.
  if (!keepTyping) {
    insertFormat_ = -1;
    if (!undo_.empty()) undo_.back().typing = false;
  }
  InvalidateRect(hwnd_, nullptr, FALSE);
  UpdateCaret();
  NotifySelection();
}

// Gives the format for inserted text. A format chosen at the caret wins; otherwise the character
// before the caret decides, so typing behind a bold word stays bold. At the start of a paragraph
// the character at the caret decides instead, as the one before belongs to another paragraph. With
// a selection it is the first selected character.
int RichEditor::InsertFormat() const {
  if (insertFormat_ >= 0) return insertFormat_;
  int cp = SelMin();
  if (anchor_ == active_ && cp > 0 && doc_.Chars()[static_cast<std::size_t>(cp - 1)] != kParaMark) --cp;
  return doc_.CharFormatIndexAt(cp);
}

// Goes back over what is not a word, then over the word itself: in "foo, bar" position 5 gives 0.
// It does not cross a paragraph mark.
int RichEditor::WordStart(int cp) const {
  const std::u16string& s = doc_.Chars();
  while (cp > 0 && !IsWordChar(s[static_cast<std::size_t>(cp - 1)]) && s[static_cast<std::size_t>(cp - 1)] != kParaMark) --cp;
  while (cp > 0 && IsWordChar(s[static_cast<std::size_t>(cp - 1)])) --cp;
  return cp;
}

// Passes the rest of the word and the spaces behind it, which lands on the next word's start: in
// "ab  cd" position 0 gives 4.
int RichEditor::WordEnd(int cp) const {
  const std::u16string& s = doc_.Chars();
  int n = doc_.Length();
  while (cp < n && IsWordChar(s[static_cast<std::size_t>(cp)])) ++cp;
  while (cp < n && s[static_cast<std::size_t>(cp)] == u' ') ++cp;
  return cp;
}

// A position between the two halves of a surrogate pair moves before the pair; splitting it would
// leave two invalid characters.
int RichEditor::CharBoundary(int cp) const {
  const std::u16string& s = doc_.Chars();
  if (cp > 0 && cp < doc_.Length() && IsHighSurrogate(s[static_cast<std::size_t>(cp - 1)]) &&
      IsLowSurrogate(s[static_cast<std::size_t>(cp)]))
    return cp - 1;
  return cp;
}

// With a pair at 3 and 4, position 5 gives 4 and then, through CharBoundary, 3.
int RichEditor::CharBefore(int cp) const { return cp <= 0 ? 0 : CharBoundary(cp - 1); }

int RichEditor::CharAfter(int cp) const {
  if (cp >= doc_.Length()) return doc_.Length();
  const std::u16string& s = doc_.Chars();
  if (cp + 2 <= doc_.Length() && IsHighSurrogate(s[static_cast<std::size_t>(cp)]) &&
      IsLowSurrogate(s[static_cast<std::size_t>(cp + 1)]))
    return cp + 2;
  return cp + 1;
}

// ---- editing -----------------------------------------------------------------------------------------------

void RichEditor::Edit(int from, int to, const RichText& fragment, bool takeEnd, bool undoable, bool typing) {
  from = std::clamp(from, 0, doc_.Length());
  to = std::clamp(to, from, doc_.Length());
  if (undoable) {
    UndoStep* last = undo_.empty() ? nullptr : &undo_.back();
    // A character typed right behind the last typing step, with nothing replaced, lengthens that
    // step, so one undo takes back the whole run. A step from 5 with length 2 takes a character
    // typed at 7 and has length 3 then.
    if (typing && last && last->typing && from == to && last->from + last->length == from) {
      last->length += fragment.Length();
    } else {
      // Must come before the document changes: the step keeps a copy of what will be replaced and
      // the selection as it was. With an undo limit of 0 the step is dropped again at once.
      undo_.push_back(UndoStep{from, fragment.Length(), doc_.Slice(from, to), anchor_, active_, typing});
      if (static_cast<int>(undo_.size()) > undoLimit_) undo_.erase(undo_.begin());
    }
    redo_.clear();
  } else {
    // Steps recorded before would no longer fit the text.
    undo_.clear();
    // Redo steps hold positions in the text as it was before this edit.
    redo_.clear();
  }
  doc_.Replace(from, to, fragment, takeEnd);
  modified_ = true;
  int caret = from + fragment.Length();
  anchor_ = active_ = caret;
  Invalidate(true);
  // Passing typing on leaves the new step open for the next character and keeps the chosen format;
  // any other edit closes the step.
  Select(caret, caret, typing);
  ScrollCaretIntoView();
  // The parent is told last, as its handler may ask the control for text, selection or lines.
  Changed();
}

void RichEditor::ReplaceSelectionText(std::u16string_view text, bool undoable, bool typing) {
  // The format depends on the present selection, so the fragment is made before Edit replaces it.
  RichText fragment = PlainFragment(text, doc_, InsertFormat());
  Edit(SelMin(), SelMax(), fragment, false, undoable, typing);
}

void RichEditor::DeleteRange(int from, int to) {
  // An empty range leaves no undo step, no modified flag and no notification behind.
  if (from >= to) return;
  Edit(from, to, RichText(doc_.DefaultFormat()), false, true);
}

// Runs a change of formats as one undo step. The step stores the old range with its formats, and
// Undo puts that copy back over the same positions. The change must therefore keep the text's
// length and stay within from and to.
void RichEditor::ChangeFormat(int from, int to, const std::function<void(RichText&)>& change) {
  undo_.push_back(UndoStep{from, to - from, doc_.Slice(from, to), anchor_, active_, false});
  if (static_cast<int>(undo_.size()) > undoLimit_) undo_.erase(undo_.begin());
  redo_.clear();
  change(doc_);
  modified_ = true;
  Invalidate(true);
  Changed();
  NotifySelection();
}

// A step says which range stands in the text now and what stood there before. Undoing swaps the
// two and puts the mirrored step on the redo list. Typing "abc" at 5 leaves a step with length 3
// and nothing removed; Undo cuts 5 to 8 and leaves a redo step with length 0 and "abc" as its
// content.
bool RichEditor::Undo() {
  if (undo_.empty()) return false;
  UndoStep step = std::move(undo_.back());
  undo_.pop_back();
  // Copied before Replace, since Redo needs it.
  RichText current = doc_.Slice(step.from, step.from + step.length);
  doc_.Replace(step.from, step.from + step.length, step.removed, true);
  redo_.push_back(UndoStep{step.from, step.removed.Length(), std::move(current), step.anchor, step.active, false});
  modified_ = true;
  Invalidate(true);
  Select(step.anchor, step.active);
  ScrollCaretIntoView();
  Changed();
  return true;
}

bool RichEditor::Redo() {
  if (redo_.empty()) return false;
  UndoStep step = std::move(redo_.back());
  redo_.pop_back();
  RichText current = doc_.Slice(step.from, step.from + step.length);
  doc_.Replace(step.from, step.from + step.length, step.removed, true);
  // The caret goes behind the restored text, while the stored selection stays in the step for the
  // next Undo.
  int caret = step.from + step.removed.Length();
  undo_.push_back(UndoStep{step.from, step.removed.Length(), std::move(current), step.anchor, step.active, false});
  modified_ = true;
  Invalidate(true);
  Select(caret, caret);
  ScrollCaretIntoView();
  Changed();
  return true;
}

// Replaces the whole content as a fresh start: the old steps would no longer fit the text, and the
// scroll position may lie beyond its end. The modified flag is cleared before Changed, so a
// handler of the parent already sees it off.
void RichEditor::ResetContent(RichText text) {
  doc_.Replace(0, doc_.Length(), text, true);
  undo_.clear();
  redo_.clear();
  modified_ = false;
  hpos_ = vpos_ = 0;
  Invalidate(true);
  Select(0, 0);
  Changed();
}

// Selected characters count as free, as an insertion replaces them: limit 10, length 8 and 3
// selected leave 10 - (8 - 3) = 5. It is 0 when the text is already longer than the limit.
int RichEditor::Room() const { return std::max(0, limit_ - (doc_.Length() - (SelMax() - SelMin()))); }

// ---- streams -------------------------------------------------------------------------------------------

LRESULT RichEditor::StreamIn(DWORD format, EDITSTREAM* es) {
  if (!es || !es->pfnCallback) return 0;
  es->dwError = 0;
  // Adapts the caller's callback to the readers. After a failure further calls return -1, so the
  // callback isn't called again. The reported count is clamped to the buffer's size, since the
  // reader would otherwise run past its end.
  ByteSource source = [es](char* buffer, long size) -> long {
    if (es->dwError) return -1;
    LONG got = 0;
    DWORD error = es->pfnCallback(es->dwCookie, reinterpret_cast<Byte*>(buffer), static_cast<LONG>(size), &got);
    if (error) {
      es->dwError = error;
      got = std::clamp<LONG>(got, 0, static_cast<LONG>(size));
      return got > 0 ? got : -1;  // what came with the failure is kept
    }
    return std::clamp<LONG>(got, 0, static_cast<LONG>(size));
  };
  bool selection = format & SFF_SELECTION;
  // A stream into the selection starts from the format found there, a whole document from the
  // default format.
  ReadResult r = (format & SF_RTF) ? ReadRtf(source, selection ? doc_.CharFormatAt(SelMin()) : doc_.DefaultFormat())
                                   : ReadPlainText(source, doc_, selection ? InsertFormat() : 0);
  // Counted before the text is moved away. The result is in characters of the document, not in
  // bytes read.
  int count = r.text.Length();
  if (selection) {
    // Streaming into the selection can be undone; loading a whole document clears the history.
    Edit(SelMin(), SelMax(), r.text, false, true);
  } else {
    ResetContent(std::move(r.text));
  }
  return count;
}

LRESULT RichEditor::StreamOut(DWORD format, EDITSTREAM* es) {
  if (!es || !es->pfnCallback) return 0;
  es->dwError = 0;
  int from = 0, to = doc_.Length();
  if (format & SFF_SELECTION) {
    from = SelMin();
    to = SelMax();
  }
  std::string data = (format & SF_RTF) ? WriteRtf(doc_, from, to) : WritePlainText(doc_, from, to);
  std::size_t pos = 0;
  while (pos < data.size()) {
    // Offers at most 4096 bytes at a time: 10000 bytes go as 4096, 4096 and 1808 if the callback
    // takes them whole. If it takes fewer, the next call starts at the first byte not taken. An
    // error or a count of 0 ends the loop, and the result is the number of bytes taken.
    LONG cb = static_cast<LONG>(std::min<std::size_t>(data.size() - pos, 4096));
    LONG written = 0;
    DWORD error = es->pfnCallback(es->dwCookie, reinterpret_cast<Byte*>(data.data() + pos), cb, &written);
    if (error) {
      es->dwError = error;
      break;
    }
    if (written <= 0) break;
    pos += static_cast<std::size_t>(std::min(written, cb));
  }
  return static_cast<LRESULT>(pos);
}

// ---- formats -------------------------------------------------------------------------------------------

namespace {

void ToCharFormatA(const CharFormat& f, CHARFORMATA* cf) {
  cf->dwEffects = f.effects;
  cf->yHeight = f.size;
  cf->yOffset = 0;
  cf->crTextColor = f.color;
  cf->bCharSet = f.charset;
  cf->bPitchAndFamily = f.pitchAndFamily;
  std::memset(cf->szFaceName, 0, sizeof cf->szFaceName);
  // Copies at most 31 bytes of the name; the cleared buffer supplies the closing zero.
  std::strncpy(cf->szFaceName, f.face.c_str(), sizeof cf->szFaceName - 1);
}

CharFormat FromCharFormatA(const CHARFORMATA* cf) {
  CharFormat f;
  f.effects = cf->dwEffects;
  // Sizes stay between 1 and 1638 points. A height left at 0 becomes 20 here, which does no harm
  // when the mask lacks CFM_SIZE.
  f.size = std::clamp<LONG>(cf->yHeight, 20, 32760);
  f.color = cf->crTextColor;
  f.charset = cf->bCharSet;
  f.pitchAndFamily = cf->bPitchAndFamily;
  // The name may fill its field without a closing zero, so the length is bounded.
  f.face.assign(cf->szFaceName, strnlen(cf->szFaceName, sizeof cf->szFaceName));
  return f;
}

// The mask of the attributes two formats share.
DWORD SameMask(const CharFormat& a, const CharFormat& b) {
  DWORD mask = CFM_ALL & ~CFM_OFFSET;
  // Exclusive or leaves the effect bits that differ. They can be removed from the mask directly
  // because the CFM_ and CFE_ values of these effects are equal.
  DWORD differ = a.effects ^ b.effects;
  mask &= ~(differ & (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED));
  if ((differ & CFE_AUTOCOLOR) || a.color != b.color) mask &= ~CFM_COLOR;
  if (a.face != b.face) mask &= ~CFM_FACE;
  if (a.size != b.size) mask &= ~CFM_SIZE;
  if (a.charset != b.charset) mask &= ~CFM_CHARSET;
  return mask;
}

}  // namespace

LRESULT RichEditor::GetCharFormat(WPARAM scope, CHARFORMATA* cf) const {
  if (!cf) return 0;
  if (scope == SCF_DEFAULT) {
    ToCharFormatA(doc_.DefaultFormat(), cf);
    cf->dwMask = CFM_ALL & ~CFM_OFFSET;
    return cf->dwMask;
  }
  // Without a selection the answer is the format that typed text would get, including one just
  // chosen.
  const CharFormat& first = anchor_ == active_ ? doc_.Format(InsertFormat()) : doc_.CharFormatAt(SelMin());
  DWORD mask = CFM_ALL & ~CFM_OFFSET;
  if (anchor_ != active_) {
    int pos = 0;
    for (const RichText::Run& r : doc_.Runs()) {
      // A run counts if it overlaps the selection. For a selection from 3 to 6, runs 0 to 4 and 4
      // to 8 are compared and the loop ends at 8. An attribute stays in the mask only if it equals
      // the first format's in each of them.
      if (pos < SelMax() && pos + r.length > SelMin()) mask &= SameMask(first, doc_.Format(r.format));
      pos += r.length;
      if (pos >= SelMax()) break;
    }
  }
  // The values are those of the first format even where the selection is mixed, so callers have to
  // look at the mask.
  ToCharFormatA(first, cf);
  cf->dwMask = mask;
  return mask;
}

LRESULT RichEditor::SetCharFormat(WPARAM scope, const CHARFORMATA* cf) {
  if (!cf) return 0;
  CharFormat f = FromCharFormatA(cf);
  DWORD mask = cf->dwMask;
  if (scope == SCF_DEFAULT) {
    // Merging into a copy keeps the attributes that the mask does not name. No undo step is made
    // for the default format.
    CharFormat d = doc_.DefaultFormat();
    MergeCharFormat(d, mask, f);
    doc_.SetDefaultFormat(d);
    Invalidate(true);
    NotifyResize(false);
    return 1;
  }
  if (scope & SCF_ALL) {
    int n = doc_.Length();
    ChangeFormat(0, n, [&](RichText& d) { d.SetCharFormat(0, n, mask, f, true); });
    return 1;
  }
  if (anchor_ == active_) {
    CharFormat c = doc_.Format(InsertFormat());
    MergeCharFormat(c, mask, f);
    // Without a selection there is nothing to format, so the result is kept for the next insertion
    // until the caret moves. An empty document takes the format itself as well.
    insertFormat_ = doc_.InternFormat(c);
    if (doc_.Length() == 0) doc_.SetCharFormat(0, 0, mask, f, true);
    NotifySelection();
    return 1;
  }
  int a = SelMin(), b = SelMax();
  ChangeFormat(a, b, [&](RichText& d) { d.SetCharFormat(a, b, mask, f, b == d.Length()); });
  return 1;
}

LRESULT RichEditor::GetParaFormat(PARAFORMAT* pf) const {
  if (!pf) return 0;
  int first = doc_.ParagraphOf(SelMin()), last = doc_.ParagraphOf(SelMax());
  const ParaFormat& f = doc_.ParagraphFormat(first);
  DWORD mask = PFM_ALL & ~PFM_OFFSETINDENT;
  for (int p = first + 1; p <= last; ++p) {
    const ParaFormat& g = doc_.ParagraphFormat(p);
    if (g.alignment != f.alignment) mask &= ~PFM_ALIGNMENT;
    if (g.numbering != f.numbering) mask &= ~PFM_NUMBERING;
    // The document keeps the left indent of the further lines and the first line relative to it;
    // PARAFORMAT has the first line absolute and the others relative to it. Left 720 and first
    // -360 become start 360 and offset 360. Each bit whose value differs in some selected
    // paragraph is cleared.
    if (g.leftIndent + g.firstIndent != f.leftIndent + f.firstIndent) mask &= ~PFM_STARTINDENT;
    if (g.firstIndent != f.firstIndent) mask &= ~PFM_OFFSET;
    if (g.rightIndent != f.rightIndent) mask &= ~PFM_RIGHTINDENT;
    if (g.tabs != f.tabs) mask &= ~PFM_TABSTOPS;
  }
  pf->dwMask = mask;
  pf->wNumbering = f.numbering;
  pf->dxStartIndent = f.leftIndent + f.firstIndent;
  pf->dxOffset = -f.firstIndent;
  pf->dxRightIndent = f.rightIndent;
  pf->wAlignment = f.alignment;
  pf->cTabCount = static_cast<short>(std::min<std::size_t>(f.tabs.size(), MAX_TAB_STOPS));
  for (int i = 0; i < pf->cTabCount; ++i) pf->rgxTabs[i] = f.tabs[static_cast<std::size_t>(i)];
  return mask;
}

LRESULT RichEditor::SetParaFormat(const PARAFORMAT* pf) {
  if (!pf) return 0;
  // A copy, so the change below works on values of its own and not on the caller's memory.
  PARAFORMAT p = *pf;
  int first = doc_.ParagraphOf(SelMin()), last = doc_.ParagraphOf(SelMax());
  auto change = [p](ParaFormat& f) {
    int start = f.leftIndent + f.firstIndent;  // PARAFORMAT keeps the first line absolute
    int offset = -f.firstIndent;
    if (p.dwMask & PFM_STARTINDENT) start = p.dxStartIndent;
    // Moves the present start instead of setting it. With left 720 and first -360, a value of 720
    // gives start 1080 and offset 360, thus left 1440 and first still -360.
    if (p.dwMask & PFM_OFFSETINDENT) start += p.dxStartIndent;
    if (p.dwMask & PFM_OFFSET) offset = p.dxOffset;
    f.leftIndent = std::clamp(start + offset, -31680, 31680);
    f.firstIndent = std::clamp(-offset, -31680, 31680);
    if (p.dwMask & PFM_RIGHTINDENT) f.rightIndent = std::clamp<LONG>(p.dxRightIndent, -31680, 31680);
    // Alignments outside the known values are ignored.
    if ((p.dwMask & PFM_ALIGNMENT) && p.wAlignment >= PFA_LEFT && p.wAlignment <= PFA_JUSTIFY) f.alignment = p.wAlignment;
    if (p.dwMask & PFM_NUMBERING) f.numbering = p.wNumbering;
    if (p.dwMask & PFM_TABSTOPS) {
      f.tabs.clear();
      // Keeps positive, rising tab positions and skips the others: 720, 1440, 1440, 300 leaves 720
      // and 1440. The count is clamped to the array's size.
      for (int i = 0; i < std::clamp<int>(p.cTabCount, 0, MAX_TAB_STOPS); ++i)
        if (p.rgxTabs[i] > 0 && (f.tabs.empty() || p.rgxTabs[i] > f.tabs.back())) f.tabs.push_back(p.rgxTabs[i] & 0xFFFFFF);
    }
  };
  int a = doc_.ParagraphStart(first);
  // The undo copy has to cover the paragraphs whole, with the last one's mark; the final paragraph
  // of the text has none, so there the range ends with the text.
  int b = last + 1 < doc_.ParagraphCount() ? doc_.ParagraphEnd(last) + 1 : doc_.Length();
  ChangeFormat(a, b, [&](RichText& d) { d.SetParaFormat(first, last, change); });
  return 1;
}

// ---- find and text -----------------------------------------------------------------------------------------

LRESULT RichEditor::FindText(DWORD flags, CHARRANGE range, const char* what, CHARRANGE* found) const {
  if (!what) return -1;
  std::u16string needle = PlainTextChars(what);
  const std::u16string& s = doc_.Chars();
  int n = doc_.Length(), m = static_cast<int>(needle.size());
  // An empty search text would match everywhere and is reported as not found.
  if (m == 0) return -1;
  bool matchCase = flags & FR_MATCHCASE, whole = flags & FR_WHOLEWORD;
  auto matchesAt = [&](int pos) {
    for (int k = 0; k < m; ++k) {
      char16_t a = s[static_cast<std::size_t>(pos + k)], b = needle[static_cast<std::size_t>(k)];
      if (matchCase ? a != b : Fold(a) != Fold(b)) return false;
    }
    if (!whole) return true;
    // A neighbour matters only if the search text itself has a word character on that side: "cat"
    // is not found within "cats", but "(cat" is found right behind a letter.
    if (pos > 0 && IsWordChar(s[static_cast<std::size_t>(pos - 1)]) && IsWordChar(needle.front())) return false;
    if (pos + m < n && IsWordChar(s[static_cast<std::size_t>(pos + m)]) && IsWordChar(needle.back())) return false;
    return true;
  };
  int lo = std::clamp<LONG>(range.cpMin, 0, n);
  bool down = flags & FR_DOWN;
  // A negative end means the far end in the direction of the search, so the start of the text when
  // searching upwards.
  int hi = range.cpMax < 0 ? (down ? n : 0) : std::clamp<LONG>(range.cpMax, 0, n);
  int result = -1;
  if (down) {
    // The match has to lie wholly before hi, which also keeps matchesAt within the text.
    for (int pos = lo; pos + m <= hi; ++pos)
      if (matchesAt(pos)) {
        result = pos;
        break;
      }
  } else {
    // Upwards, a match ends at or before the starting point: from 10 with three characters the
    // first place tried is 7.
    for (int pos = std::min(lo, n) - m; pos >= hi; --pos)
      if (pos >= 0 && matchesAt(pos)) {
        result = pos;
        break;
      }
  }
  if (found && result >= 0) *found = CHARRANGE{result, result + m};
  return result;
}

// The buffer needs one byte for each character and one for the closing zero. A negative end means
// the end of the text; other positions are clamped before anything is written.
LRESULT RichEditor::CopyText(int from, int to, char* buffer) const {
  if (!buffer) return 0;
  from = std::clamp(from, 0, doc_.Length());
  to = to < 0 ? doc_.Length() : std::clamp(to, from, doc_.Length());
  for (int cp = from; cp < to; ++cp) buffer[cp - from] = UnicodeToCp1252(doc_.Chars()[static_cast<std::size_t>(cp)]);
  buffer[to - from] = 0;
  return to - from;
}

AnsiString RichEditor::WindowText() const { return WritePlainText(doc_, 0, doc_.Length()); }

// ---- layout, painting, scrolling -------------------------------------------------------------------------

void RichEditor::Invalidate(bool relayout) {
  // Only noted here; EnsureLayout does the work when lines are next needed, so several changes in
  // a row can share one layout.
  if (relayout) layoutDirty_ = true;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

RECT RichEditor::FormatRect() const {
  if (rectSet_) return rect_;
  RECT r;
  GetClientRect(hwnd_, &r);
  r.left += 1;
  return r;
}

int RichEditor::WrapWidth() const {
  if (!wordWrap_) return 0;
  RECT r = FormatRect();
  // 0 would tell the layout not to wrap at all, so a window without width still wraps at 1 pixel.
  return std::max(1, static_cast<int>(r.right - r.left));
}

void RichEditor::EnsureLayout() {
  if (!layoutDirty_) return;
  // Cleared before the calls below, because NotifyResize calls EnsureLayout again and would
  // otherwise recurse without end.
  layoutDirty_ = false;
  layout_.Build(doc_, measureDC_, *fonts_, WrapWidth());
  UpdateScrollBars();
  NotifyResize(false);
}

void RichEditor::Paint(HDC dc) {
  EnsureLayout();
  RECT client;
  GetClientRect(hwnd_, &client);
  HBRUSH brush = CreateSolidBrush(sysBackground_ ? GetSysColor(COLOR_WINDOW) : background_);
  // The whole client area is filled on each paint, which is why WM_ERASEBKGND has nothing to do.
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  RECT fr = FormatRect();
  int saved = SaveDC(dc);
  IntersectClipRect(dc, fr.left, fr.top, fr.right, fr.bottom);
  bool showSel = !selectionHidden_ && (focused_ || !hideSelection_);
  PaintColors colors{GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT)};
  // The visible part in layout coordinates; the origin passed below is shifted back by the same
  // amount. With vpos_ 100 and a view of 200 pixels, layout rows 100 to 300 are drawn from the top
  // of the rectangle. An empty range stands for no highlighted selection.
  RECT clip{hpos_, vpos_, hpos_ + (fr.right - fr.left), vpos_ + (fr.bottom - fr.top)};
  layout_.Paint(dc, doc_, *fonts_, POINT{fr.left - hpos_, fr.top - vpos_}, clip, showSel ? SelMin() : 0,
                showSel ? SelMax() : 0, colors);
  RestoreDC(dc, saved);
}

LRESULT RichEditor::FormatRange(bool render, FORMATRANGE* fr) {
  if (!fr) {
    // A call without a range ends the printing and frees the fonts, which are kept from page to
    // page until then.
    printFonts_.reset();
    return 0;
  }
  HDC target = fr->hdcTarget ? fr->hdcTarget : fr->hdc;
  if (!target) return 0;
  int dpiX = std::max(1, GetDeviceCaps(target, LOGPIXELSX));
  int dpiY = std::max(1, GetDeviceCaps(target, LOGPIXELSY));
  if (!printFonts_ || printFonts_->Dpi() != dpiY) printFonts_ = std::make_unique<FontCache>(dpiY);
  // Twips to pixels in 64 bits, as the product can exceed an int. At 600 dpi, 15840 twips (11
  // inches) are 6600 pixels.
  auto px = [](LONG twips, int dpi) { return static_cast<int>(static_cast<long long>(twips) * dpi / 1440); };
  int width = px(fr->rc.right - fr->rc.left, dpiX);
  int height = px(fr->rc.bottom - fr->rc.top, dpiY);
  int from = std::clamp<LONG>(fr->chrg.cpMin, 0, doc_.Length());
  int to = fr->chrg.cpMax < 0 ? doc_.Length() : std::clamp<LONG>(fr->chrg.cpMax, from, doc_.Length());
  TextLayout layout;
  layout.Build(doc_, target, *printFonts_, width, from, height);
  // The lines from `from` on that fit (at least one, so that a caller's loop always goes on).
  int top = -1, used = 0, next = from;
  for (const LayoutLine& line : layout.Lines()) {
    // The layout begins with the paragraph that holds `from`, so lines already printed on the page
    // before are skipped.
    if (line.end <= from) continue;
    if (top < 0) top = line.y;
    if (line.start >= to) break;
    // With 100 pixels of height and lines of 40, the third line would end at 120 and stops the
    // loop; used is then 80 and next the end of the second line.
    if (line.y + line.height - top > height && next > from) break;
    used = line.y + line.height - top;
    next = std::min(line.end, to);
  }
  if (render && fr->hdc && top >= 0) {
    // Subtracting top brings the first printed line to the upper edge of the area.
    POINT origin{px(fr->rc.left, dpiX), px(fr->rc.top, dpiY) - top};
    RECT clip{0, top, width, top + used};
    int saved = SaveDC(fr->hdc);
    IntersectClipRect(fr->hdc, origin.x, origin.y + top, origin.x + std::max(width, layout.Width()), origin.y + top + used);
    PaintColors colors{GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT)};
    layout.Paint(fr->hdc, doc_, *printFonts_, origin, clip, 0, 0, colors, top + used);
    RestoreDC(fr->hdc, saved);
  }
  // Reports the height really used, in twips. The result is the position at which the next page
  // has to start.
  fr->rc.bottom = fr->rc.top + static_cast<LONG>(static_cast<long long>(used) * 1440 / dpiY);
  return next;
}

// Works on the layout as it stands and must not call EnsureLayout, which calls this method.
void RichEditor::UpdateScrollBars() {
  RECT fr = FormatRect();
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  if (hasScrollV_) {
    si.nMin = 0;
    // The maximum is inclusive, and the last scroll position is nMax - nPage + 1: height 500 and
    // page 200 give 499 and 300, the same limit that ScrollTo computes.
    si.nMax = std::max(0, layout_.Height() - 1);
    si.nPage = static_cast<UINT>(std::max<LONG>(0, fr.bottom - fr.top));
    si.nPos = vpos_;
    SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
  }
  if (hasScrollH_) {
    si.nMin = 0;
    si.nMax = std::max(0, layout_.Width() - 1);
    si.nPage = static_cast<UINT>(std::max<LONG>(0, fr.right - fr.left));
    si.nPos = hpos_;
    SetScrollInfo(hwnd_, SB_HORZ, &si, TRUE);
  }
}

void RichEditor::ScrollTo(int h, int v) {
  EnsureLayout();
  RECT fr = FormatRect();
  int maxV = std::max(0, layout_.Height() - static_cast<int>(fr.bottom - fr.top));
  int maxH = std::max(0, layout_.Width() - static_cast<int>(fr.right - fr.left));
  h = std::clamp(h, 0, maxH);
  v = std::clamp(v, 0, maxV);
  // Nothing moved, so repainting and caret work are spared.
  if (h == hpos_ && v == vpos_) return;
  hpos_ = h;
  vpos_ = v;
  UpdateScrollBars();
  Invalidate(false);
  UpdateCaret();
}

void RichEditor::ScrollCaretIntoView() {
  EnsureLayout();
  if (layout_.Empty()) return;
  RECT fr = FormatRect();
  const LayoutLine& line = layout_.Lines()[static_cast<std::size_t>(layout_.LineOf(active_))];
  int x = layout_.XOf(active_);
  int h = hpos_, v = vpos_;
  int viewH = fr.bottom - fr.top, viewW = fr.right - fr.left;
  // Scrolls as little as possible. With a view of 200 pixels at 0, a line at 300 that is 20 high
  // gives 320 - 200 = 120, which puts it at the lower edge.
  if (line.y < v) v = line.y;
  else if (line.y + line.height > v + viewH) v = line.y + line.height - viewH;
  if (x < h) h = x;
  else if (x >= h + viewW) h = x - viewW + 1;
  ScrollTo(h, v);
}

void RichEditor::Scroll(int bar, int code) {
  EnsureLayout();
  RECT fr = FormatRect();
  int line = layout_.Empty() ? 16 : layout_.Lines().front().height;
  int page = bar == SB_VERT ? fr.bottom - fr.top : fr.right - fr.left;
  int pos = bar == SB_VERT ? vpos_ : hpos_;
  SCROLLINFO si;
  si.fMask = SIF_TRACKPOS;
  switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = 0; break;
    // Any value beyond the end will do, as ScrollTo clamps it.
    case SB_BOTTOM: pos = INT_MAX / 2; break;
    case SB_THUMBTRACK: case SB_THUMBPOSITION:
      // The message carries only 16 bits of the thumb position; the scroll bar knows the full one.
      if (GetScrollInfo(hwnd_, bar, &si)) pos = si.nTrackPos;
      break;
    default: return;
  }
  if (bar == SB_VERT) ScrollTo(hpos_, pos);
  else ScrollTo(pos, vpos_);
}

void RichEditor::UpdateCaret() {
  // The caret belongs to the window with the focus, so others leave it alone.
  if (!focused_) return;
  EnsureLayout();
  POINT p = PosFromChar(active_);
  int height = 16;
  if (!layout_.Empty()) height = layout_.Lines()[static_cast<std::size_t>(layout_.LineOf(active_))].height;
  // A caret can't change its size, so a line of another height needs a new one. It starts hidden,
  // which caretVisible_ has to reflect.
  if (height != caretHeight_) {
    if (caretVisible_) HideCaret(hwnd_);
    caretVisible_ = false;
    CreateCaret(hwnd_, nullptr, 1, height);
    caretHeight_ = height;
  }
  SetCaretPos(p.x, p.y);
  bool show = anchor_ == active_;
  // Hiding is counted by the system, so two hides would need two shows. Comparing with
  // caretVisible_ keeps the calls in pairs. The caret is shown only while nothing is selected.
  if (show && !caretVisible_) ShowCaret(hwnd_);
  if (!show && caretVisible_) HideCaret(hwnd_);
  caretVisible_ = show;
}

POINT RichEditor::PosFromChar(int cp) {
  EnsureLayout();
  RECT fr = FormatRect();
  cp = std::clamp(cp, 0, doc_.Length());
  if (layout_.Empty()) return POINT{fr.left - hpos_, fr.top - vpos_};
  const LayoutLine& line = layout_.Lines()[static_cast<std::size_t>(layout_.LineOf(cp))];
  return POINT{fr.left - hpos_ + layout_.XOf(cp), fr.top - vpos_ + line.y};
}

// The reverse of PosFromChar: window coordinates become layout coordinates, and the nearest
// character is taken.
int RichEditor::CharFromPos(POINT p) {
  EnsureLayout();
  RECT fr = FormatRect();
  return layout_.HitTest(p.x - fr.left + hpos_, p.y - fr.top + vpos_);
}

// ---- keyboard and mouse ------------------------------------------------------------------------------------

void RichEditor::MoveCaret(int cp, bool extend) {
  Select(extend ? anchor_ : cp, cp);
  ScrollCaretIntoView();
}

int RichEditor::LineMove(int cp, int lines) {
  EnsureLayout();
  if (layout_.Empty()) return cp;
  // The x of the first vertical move is remembered, so the caret passes through a short line and
  // returns to its old column in a longer one. -1 means that none is remembered.
  if (goalX_ < 0) goalX_ = layout_.XOf(cp);
  int target = std::clamp(layout_.LineOf(cp) + lines, 0, static_cast<int>(layout_.Lines().size()) - 1);
  return layout_.HitTest(goalX_, layout_.Lines()[static_cast<std::size_t>(target)].y);
}

// Ctrl+B, Ctrl+I, Ctrl+U: the selection (or what is typed next) bold, italic, underlined, or no longer where all of
// it is already.
void RichEditor::ToggleEffect(DWORD effect) {
  CHARFORMATA now;
  GetCharFormat(SCF_SELECTION, &now);
  CHARFORMATA toggled;
  toggled.dwMask = effect;  // the CFM_ mask of each of these effects is its CFE_ bit
  toggled.dwEffects = (now.dwMask & effect) && (now.dwEffects & effect) ? 0 : effect;
  // Goes through the window as a message, so a subclass can see this change too.
  SendMessage(hwnd_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&toggled));
}

void RichEditor::KeyDown(UINT vk) {
  bool shift = qz::KeyDown(VK_SHIFT), ctrl = qz::KeyDown(VK_CONTROL);
  chordTaken_ = false;
  int n = doc_.Length();
  // Each key forgets the remembered column; the vertical moves below put it back.
  int keepGoal = goalX_;
  goalX_ = -1;
  switch (vk) {
    case VK_LEFT:
      // With a selection, a plain arrow key only collapses it to the edge on that side.
      if (!shift && anchor_ != active_) return MoveCaret(SelMin(), false);
      return MoveCaret(ctrl ? WordStart(active_) : CharBefore(active_), shift);
    case VK_RIGHT:
      if (!shift && anchor_ != active_) return MoveCaret(SelMax(), false);
      return MoveCaret(ctrl ? WordEnd(active_) : CharAfter(active_), shift);
    case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: {
      goalX_ = keepGoal;
      int lines = vk == VK_UP ? -1 : vk == VK_DOWN ? 1 : 0;
      if (!lines) {
        RECT fr = FormatRect();
        int lh = layout_.Empty() ? 16 : std::max(1, layout_.Lines().front().height);
        // A page is the number of lines that fit, judged by the first line's height: 200 pixels
        // and 16 per line give 12. At least one line is moved.
        lines = std::max(1, static_cast<int>(fr.bottom - fr.top) / lh) * (vk == VK_PRIOR ? -1 : 1);
      }
      int cp = LineMove(active_, lines);
      int goal = goalX_;
      MoveCaret(cp, shift);
      goalX_ = goal;
      return;
    }
    case VK_HOME: case VK_END: {
      if (ctrl) return MoveCaret(vk == VK_HOME ? 0 : n, shift);
      EnsureLayout();
      if (layout_.Empty()) return;
      const LayoutLine& line = layout_.Lines()[static_cast<std::size_t>(layout_.LineOf(active_))];
      // On a line with a hard end, End stops in front of the mark; behind it the caret would stand
      // on the next line.
      return MoveCaret(vk == VK_HOME ? line.start : (line.hardEnd ? line.end - 1 : line.end), shift);
    }
    case VK_DELETE:
      if (shift && !ctrl) return static_cast<void>(SendMessage(hwnd_, WM_CUT, 0, 0));
      if (!CanModify()) return;
      if (anchor_ != active_) return DeleteRange(SelMin(), SelMax());
      return DeleteRange(active_, ctrl ? WordEnd(active_) : CharAfter(active_));
    case VK_INSERT:
      // The clipboard keys send their messages, so that a subclass sees every copy, cut and paste.
      if (ctrl) SendMessage(hwnd_, WM_COPY, 0, 0);
      else if (shift) SendMessage(hwnd_, WM_PASTE, 0, 0);
      return;
    case 'C': case 'X': case 'V':
      if (ctrl) SendMessage(hwnd_, vk == 'C' ? WM_COPY : vk == 'X' ? WM_CUT : WM_PASTE, 0, 0);
      return;
    case 'A':
      if (ctrl) Select(0, n);
      return;
    case 'Z':
      if (ctrl && CanModify()) Undo();
      return;
    case 'Y':
      if (ctrl && CanModify()) Redo();
      return;
    case 'B': case 'I': case 'U':
      // Ctrl with Alt is how AltGr arrives on many keyboards, and that types a character.
      if (!ctrl || qz::KeyDown(VK_MENU)) return;
      chordTaken_ = true;  // its control character (Ctrl+I's tab) types nothing
      if (CanModify()) ToggleEffect(vk == 'B' ? CFE_BOLD : vk == 'I' ? CFE_ITALIC : CFE_UNDERLINE);
      return;
    default: return;
  }
}

void RichEditor::Char(char32_t ch) {
  // The flag is read and reset in one go, so it swallows just the one character that follows the
  // chord.
  if (std::exchange(chordTaken_, false) || !CanModify()) return;
  if (ch == 8) {
    // Backspace with a selection removes only the selection.
    if (anchor_ != active_) return DeleteRange(SelMin(), SelMax());
    if (active_ > 0) DeleteRange(qz::KeyDown(VK_CONTROL) ? WordStart(active_) : CharBefore(active_), active_);
    return;
  }
  if (ch == '\r' || ch == '\n') {
    if (!multiLine_) return;
    // CR and LF both become the document's paragraph mark, which a single-line control does not
    // accept.
    ch = kParaMark;
  } else if ((ch < 0x20 && ch != '\t') || (ch >= 0xD800 && ch < 0xE000) || ch > 0x10FFFF) {
    return;
  }
  std::u16string units;
  if (ch < 0x10000) {
    units += static_cast<char16_t>(ch);
  } else {
    // Code points from 0x10000 on take two units: 0x1F600 less 0x10000 is 0xF600, whose upper bits
    // give 0xD83D and whose lower ten bits give 0xDE00.
    units += static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10));
    units += static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF));
  }
  // Compared in units, so a pair is inserted whole or not at all.
  if (Room() < static_cast<int>(units.size())) {
    Command(EN_MAXTEXT);
    return;
  }
  ReplaceSelectionText(units, true, true);
}

// ---- notifications ----------------------------------------------------------------------------------------

void RichEditor::Command(UINT code) {
  auto id = static_cast<int>(GetWindowLongPtr(hwnd_, GWLP_ID));
  SendNotification(WM_COMMAND, MAKEWPARAM(id, static_cast<int>(code)), reinterpret_cast<LPARAM>(hwnd_));
}

// SendMessage returns only after the parent has handled the message, so structures on the caller's
// stack may be passed. Without a parent the notification is dropped.
void RichEditor::SendNotification(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (HWND parent = GetParent(hwnd_)) SendMessage(parent, msg, wParam, lParam);
}

void RichEditor::Changed() {
  if (eventMask_ & ENM_CHANGE) Command(EN_CHANGE);
  NotifyResize(false);
}

void RichEditor::NotifySelection() {
  CHARRANGE sel{SelMin(), SelMax()};
  if (sel.cpMin == notifiedSel_.cpMin && sel.cpMax == notifiedSel_.cpMax) return;
  // Remembered even if the parent did not ask for the event, so turning the event on later does
  // not report an old selection.
  notifiedSel_ = sel;
  if (!(eventMask_ & ENM_SELCHANGE)) return;
  SELCHANGE sc;
  sc.nmhdr = NMHDR{hwnd_, static_cast<UINT_PTR>(GetWindowLongPtr(hwnd_, GWLP_ID)), EN_SELCHANGE};
  sc.chrg = sel;
  sc.seltyp = sel.cpMin == sel.cpMax ? SEL_EMPTY : SEL_TEXT;
  SendNotification(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&sc));
}

// Tells the parent which rectangle the text would need: its full height and, without wrapping, its
// full width. An unchanged size is sent only when asked for.
void RichEditor::NotifyResize(bool always) {
  if (!(eventMask_ & ENM_REQUESTRESIZE)) return;
  EnsureLayout();
  RECT fr = FormatRect();
  RECT rc = fr;
  rc.bottom = rc.top + layout_.Height();
  if (!wordWrap_) rc.right = rc.left + layout_.Width();
  if (!always && rc == notifiedSize_) return;
  // Stored before sending: if the parent resizes the control in its handler, the nested call finds
  // the same size and stops there.
  notifiedSize_ = rc;
  REQRESIZE rr;
  rr.nmhdr = NMHDR{hwnd_, static_cast<UINT_PTR>(GetWindowLongPtr(hwnd_, GWLP_ID)), EN_REQUESTRESIZE};
  rr.rc = rc;
  SendNotification(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&rr));
}

}  // namespace qz
