// The messages of the rich edit window.
#include "platform/richedit/RichEditor.h"
#include "platform/richedit/Rtf.h"

#include "platform/gui/Gdi.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Cp1252.h"

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

// Turns the window's messages into calls on the editor's document, selection, undo lists and
// layout. Input messages move the selection or edit, the EM_ messages query or set state through
// integers and caller-owned structures passed in wParam and lParam, and the rest goes to
// DefWindowProc. Changes of text, font or width only mark the layout as stale; a case that reads
// lines must call EnsureLayout first, or it would answer from the lines of the old text. Several
// cases send notifications to the parent before they return, so state has to be consistent by
// then.
constexpr LRESULT kDlgCode = DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_HASSETSEL | DLGC_WANTCHARS;

template <class T>
T* Ptr(LPARAM l) {
  return reinterpret_cast<T*>(l);
}

}  // namespace

LRESULT RichEditor::Message(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // ---- window
    case WM_PAINT: return PaintMessage(hwnd_, wParam, [this](HDC dc) { Paint(dc); });
    case WM_ERASEBKGND: return 1;
    // The caption given at creation takes the WM_SETTEXT path, so RTF is recognised there too.
    // Being the initial content, it leaves the modified flag off.
    case WM_CREATE: {
      auto* cs = Ptr<CREATESTRUCT>(lParam);
      if (cs && cs->lpszName && *cs->lpszName) {
        Message(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(cs->lpszName));
        modified_ = false;
      }
      return 0;
    }
    // Only wrapped lines depend on the width, so without word wrap the old layout stays valid.
    // When a rewrap is due, EnsureLayout sets the scroll bars again from the new height.
    case WM_SIZE:
      Invalidate(wordWrap_);
      UpdateScrollBars();
      return DefWindowProc(hwnd_, msg, wParam, lParam);
    case WM_SETFOCUS:
      // UpdateCaret returns at once while focused_ is false, so the flag is set first. The caret
      // was destroyed when the focus left; height 0 matches no line and thus makes UpdateCaret
      // create a new one. Focus also ends a temporary hiding by EM_HIDESELECTION.
      focused_ = true;
      selectionHidden_ = false;
      caretHeight_ = 0;
      caretVisible_ = false;
      UpdateCaret();
      Invalidate(false);
      Command(EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused_ = false;
      DestroyCaret();
      caretVisible_ = false;
      // The selection may be shown only with the focus, so a repaint is needed although the text
      // is the same.
      Invalidate(false);
      Command(EN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE: return kDlgCode;
    case WM_KEYDOWN: KeyDown(static_cast<UINT>(wParam)); return 0;
    case WM_CHAR: Char(Cp1252ToUnicode(static_cast<unsigned char>(wParam & 0xFF))); return 0;
    // Characters outside Windows-1252 come as code points; the probe asks whether the window takes them.
    case WM_UNICHAR:
      if (wParam == UNICODE_NOCHAR) return TRUE;
      Char(static_cast<char32_t>(wParam));
      return FALSE;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: {
      // Taking the focus comes first, since WM_SETFOCUS runs within this call and creates the
      // caret that Select then places.
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      int cp = CharFromPos(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      goalX_ = -1;
      if (msg == WM_LBUTTONDBLCLK) {
        // WordStart looks at the characters in front of its argument, hence cp + 1: otherwise a
        // double-click on a word's first letter would reach back to the word before. In "ab cd" a
        // click on c (3) gives WordStart(4) = 3 and WordEnd(3) = 5; a click on a selects 0 to 3,
        // the space included.
        Select(WordStart(std::min(cp + 1, doc_.Length())), WordEnd(cp));
        return 0;
      }
      // Shift keeps the old anchor and so extends the selection. The capture keeps mouse moves
      // coming when the drag leaves the window, until WM_LBUTTONUP releases it.
      Select((wParam & MK_SHIFT) ? anchor_ : cp, cp);
      SetCapture(hwnd_);
      selecting_ = true;
      return 0;
    }
    case WM_MOUSEMOVE:
      if (selecting_) {
        Select(anchor_, CharFromPos(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
        ScrollCaretIntoView();
      }
      return 0;
    case WM_LBUTTONUP:
      if (selecting_) {
        selecting_ = false;
        ReleaseCapture();
      }
      return 0;
    case WM_MOUSEWHEEL: {
      int delta = static_cast<short>(HIWORD(wParam));
      int line = layout_.Empty() ? 16 : layout_.Lines().front().height;
      ScrollTo(hpos_, vpos_ - delta * 3 * line / WHEEL_DELTA);
      return 0;
    }
    case WM_VSCROLL: Scroll(SB_VERT, LOWORD(wParam)); return 0;
    case WM_HSCROLL: Scroll(SB_HORZ, LOWORD(wParam)); return 0;
    case WM_SETCURSOR:
      // Only the client area gets the text cursor; borders and scroll bars keep the default ones.
      // TRUE ends the cursor processing.
      if (LOWORD(lParam) != HTCLIENT) return DefWindowProc(hwnd_, msg, wParam, lParam);
      ::qz::SetCursor(LoadCursor(nullptr, MAKEINTRESOURCE(IDC_IBEAM)));
      return TRUE;
    case WM_SETFONT: {
      LOGFONT lf;
      // A null or unreadable font leaves the format as it was.
      if (!wParam || !GetObject(reinterpret_cast<HGDIOBJ>(wParam), sizeof lf, &lf)) return 0;
      font_ = reinterpret_cast<HFONT>(wParam);
      CharFormat f = doc_.DefaultFormat();
      f.face = lf.lfFaceName;
      // The font height is in pixels and negative when it means the character height, so the sign
      // is dropped. At 96 dpi, -11 becomes 11 * 1440 / 96 = 165 twips, or 8.25 points; the least
      // is 20 twips, one point.
      f.size = std::max(20, static_cast<int>(std::abs(lf.lfHeight) * 1440 / std::max(1, fonts_->Dpi())));
      // Only the four style bits are replaced; automatic colour and protection stay as they were
      // in the default format.
      f.effects = (f.effects & ~(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT)) |
                  (lf.lfWeight >= FW_BOLD ? DWORD{CFE_BOLD} : 0u) | (lf.lfItalic ? DWORD{CFE_ITALIC} : 0u) |
                  (lf.lfUnderline ? DWORD{CFE_UNDERLINE} : 0u) | (lf.lfStrikeOut ? DWORD{CFE_STRIKEOUT} : 0u);
      f.charset = lf.lfCharSet;
      f.pitchAndFamily = lf.lfPitchAndFamily;
      doc_.SetDefaultFormat(f);
      Invalidate(true);
      return 0;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    case WM_SETTEXT: {
      // A null pointer counts as empty text. The first five characters decide whether the text is
      // parsed as RTF or taken literally; both ways go through ResetContent, which also drops the
      // undo history.
      std::string_view text = lParam ? Ptr<const char>(lParam) : "";
      if (text.substr(0, 5) == "{\\rtf") ResetContent(ReadRtf(text, doc_.DefaultFormat()).text);
      else ResetContent(PlainFragment(PlainTextChars(text), doc_, 0));
      return 1;
    }
    case WM_GETTEXT: {
      if (!lParam || wParam == 0) return 0;
      AnsiString text = WindowText();
      // One byte of the wParam bytes is kept for the closing zero: a buffer of 5 receives four
      // characters of a longer text, and the result is 4.
      std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
      std::memcpy(Ptr<char>(lParam), text.data(), n);
      Ptr<char>(lParam)[n] = 0;
      return static_cast<LRESULT>(n);
    }
    // A paragraph mark is one character in the document but counts as two here, like CR LF: "ab",
    // a mark and "cd" have length 5 and two paragraphs, which gives 6.
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(doc_.Length() + doc_.ParagraphCount() - 1);
    case WM_CLEAR:
      if (CanModify()) DeleteRange(SelMin(), SelMax());
      return 0;
    case WM_COPY: Copy(); return 0;
    case WM_CUT: Cut(); return 0;
    case WM_PASTE: Paste(); return 0;
    case WM_UNDO: case EM_UNDO: return Undo() ? 1 : 0;
    case EM_REDO: return Redo() ? 1 : 0;
    case EM_CANUNDO: return undo_.empty() ? 0 : 1;
    case EM_CANREDO: return redo_.empty() ? 0 : 1;
    case EM_EMPTYUNDOBUFFER:
      undo_.clear();
      redo_.clear();
      return 0;
    case EM_SETUNDOLIMIT:
      // Lowering the limit drops the oldest steps first; a limit of 0 empties the list and keeps
      // later edits from being recorded.
      undoLimit_ = static_cast<int>(std::min<WPARAM>(wParam, 100000));
      while (static_cast<int>(undo_.size()) > undoLimit_) undo_.erase(undo_.begin());
      return undoLimit_;
    case EM_CANPASTE: return 0;

    // ---- selection
    case EM_GETSEL: {
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(SelMin());
      if (lParam) *Ptr<DWORD>(lParam) = static_cast<DWORD>(SelMax());
      // The packed result has 16 bits for each end, so a selection reaching beyond 65535 returns
      // -1. The two pointers receive the full values either way.
      return SelMax() > 0xFFFF ? -1 : MAKELPARAM(SelMin(), SelMax());
    }
    case EM_SETSEL: {
      auto start = static_cast<LONG>(wParam), end = static_cast<LONG>(lParam);
      // A negative start collapses the selection at its active end. A negative end means the end
      // of the text, so 0 and -1 select everything and 5 and -1 select from 5 on. Select clamps
      // what is too large.
      if (start < 0) Select(active_, active_);
      else if (start == 0 && end < 0) Select(0, doc_.Length());
      else Select(start, end < 0 ? doc_.Length() : end);
      ScrollCaretIntoView();
      return 0;
    }
    case EM_EXGETSEL:
      if (lParam) *Ptr<CHARRANGE>(lParam) = CHARRANGE{SelMin(), SelMax()};
      return 0;
    case EM_EXSETSEL: {
      if (!lParam) return SelMax();
      CHARRANGE r = *Ptr<CHARRANGE>(lParam);
      if (r.cpMin < 0) Select(active_, active_);
      else if (r.cpMin == 0 && r.cpMax < 0) Select(0, doc_.Length());
      else Select(r.cpMin, r.cpMax < 0 ? doc_.Length() : r.cpMax);
      ScrollCaretIntoView();
      // The end is read back after Select has clamped it, so the caller learns the position really
      // reached.
      return SelMax();
    }
    case EM_SELECTIONTYPE: return anchor_ == active_ ? SEL_EMPTY : SEL_TEXT;
    case EM_HIDESELECTION:
      // selectionHidden_ lasts until the next WM_SETFOCUS; with lParam set, the lasting choice
      // hideSelection_ changes too.
      selectionHidden_ = wParam != 0;
      if (lParam) hideSelection_ = wParam != 0;
      Invalidate(false);
      return 0;
    case EM_GETSELTEXT: return CopyText(SelMin(), SelMax(), Ptr<char>(lParam));
    case EM_GETTEXTRANGE: {
      auto* tr = Ptr<TEXTRANGEA>(lParam);
      return tr ? CopyText(tr->chrg.cpMin, tr->chrg.cpMax, tr->lpstrText) : 0;
    }
    case EM_REPLACESEL: {
      std::u16string chars = PlainTextChars(lParam ? Ptr<const char>(lParam) : "");
      // What does not fit under the limit is cut off and reported to the parent, and the rest is
      // still inserted. With wParam 0 the edit can't be undone and Edit clears the history.
      int room = Room();
      if (static_cast<int>(chars.size()) > room) {
        chars.resize(static_cast<std::size_t>(room));
        Command(EN_MAXTEXT);
      }
      ReplaceSelectionText(chars, wParam != 0);
      return 0;
    }
    case EM_FINDTEXT: {
      auto* ft = Ptr<FINDTEXTA>(lParam);
      return ft ? FindText(static_cast<DWORD>(wParam), ft->chrg, ft->lpstrText, nullptr) : -1;
    }
    case EM_FINDTEXTEX: {
      auto* ft = Ptr<FINDTEXTEXA>(lParam);
      if (!ft) return -1;
      // Preset, because FindText writes the found range on success only.
      ft->chrgText = CHARRANGE{-1, -1};
      return FindText(static_cast<DWORD>(wParam), ft->chrg, ft->lpstrText, &ft->chrgText);
    }

    // ---- formats and streams
    case EM_GETCHARFORMAT: return GetCharFormat(wParam, Ptr<CHARFORMATA>(lParam));
    case EM_SETCHARFORMAT: return SetCharFormat(wParam, Ptr<const CHARFORMATA>(lParam));
    case EM_GETPARAFORMAT: return GetParaFormat(Ptr<PARAFORMAT>(lParam));
    case EM_SETPARAFORMAT: return SetParaFormat(Ptr<const PARAFORMAT>(lParam));
    case EM_STREAMIN: return StreamIn(static_cast<DWORD>(wParam), Ptr<EDITSTREAM>(lParam));
    case EM_STREAMOUT: return StreamOut(static_cast<DWORD>(wParam), Ptr<EDITSTREAM>(lParam));
    case EM_FORMATRANGE: return FormatRange(wParam != 0, Ptr<FORMATRANGE>(lParam));
    case EM_SETTARGETDEVICE:
      // Only wParam 0 together with lParam 1 turns wrapping off; any other pair turns it on.
      wordWrap_ = !(wParam == 0 && lParam == 1);
      Invalidate(true);
      return 1;
    case EM_SETEVENTMASK: {
      DWORD old = eventMask_;
      eventMask_ = static_cast<DWORD>(lParam);
      return old;
    }
    case EM_GETEVENTMASK: return eventMask_;
    case EM_REQUESTRESIZE: NotifyResize(true); return 0;
    case EM_SETBKGNDCOLOR: {
      // The colour in effect is returned, which is the system's while sysBackground_ is set.
      COLORREF old = sysBackground_ ? GetSysColor(COLOR_WINDOW) : background_;
      sysBackground_ = wParam != 0;
      background_ = static_cast<COLORREF>(lParam);
      Invalidate(false);
      return old;
    }
    case EM_SETREADONLY: readOnly_ = wParam != 0; return 1;
    case EM_SETOPTIONS: {
      // The option bits are built from the two flags, combined with the argument and split into
      // flags again. ECO_NOHIDESEL is the opposite of hideSelection_. A read-only control that
      // hides its selection has 0x800; ECOOP_OR with 0x100 gives 0x900.
      DWORD options = (readOnly_ ? DWORD{ECO_READONLY} : 0u) | (hideSelection_ ? 0u : DWORD{ECO_NOHIDESEL});
      auto value = static_cast<DWORD>(lParam);
      if (wParam == ECOOP_SET) options = value;
      else if (wParam == ECOOP_OR) options |= value;
      else if (wParam == ECOOP_AND) options &= value;
      else if (wParam == ECOOP_XOR) options ^= value;
      readOnly_ = options & ECO_READONLY;
      hideSelection_ = !(options & ECO_NOHIDESEL);
      Invalidate(false);
      return options;
    }
    case EM_GETOPTIONS: return (readOnly_ ? DWORD{ECO_READONLY} : 0u) | (hideSelection_ ? 0u : DWORD{ECO_NOHIDESEL});
    case EM_GETMODIFY: return modified_ ? 1 : 0;
    case EM_SETMODIFY: modified_ = wParam != 0; return 0;
    case EM_EXLIMITTEXT: case EM_LIMITTEXT: {
      LPARAM value = msg == EM_EXLIMITTEXT ? lParam : static_cast<LPARAM>(wParam);
      // Zero or less stands for a default that differs between the two messages. A limit below the
      // present length removes nothing; Room then just returns 0.
      limit_ = value <= 0 ? (msg == EM_EXLIMITTEXT ? 32767 : 0x7FFFFFF0) : static_cast<int>(std::min<LPARAM>(value, 0x7FFFFFF0));
      return 0;
    }
    case EM_GETLIMITTEXT: return limit_;

    // ---- lines and positions
    case EM_GETLINECOUNT: EnsureLayout(); return std::max<LRESULT>(1, static_cast<LRESULT>(layout_.Lines().size()));
    case EM_LINEINDEX: {
      EnsureLayout();
      auto line = static_cast<LONG>(wParam);
      // A negative line asks for the line of the caret; a line behind the last one gives -1.
      if (line < 0) line = layout_.LineOf(active_);
      if (layout_.Empty()) return line == 0 ? 0 : -1;
      if (line >= static_cast<LONG>(layout_.Lines().size())) return -1;
      return layout_.Lines()[static_cast<std::size_t>(line)].start;
    }
    case EM_LINELENGTH: {
      EnsureLayout();
      if (layout_.Empty()) return 0;
      auto cp = static_cast<LONG>(wParam);
      const LayoutLine& l = layout_.Lines()[static_cast<std::size_t>(layout_.LineOf(cp < 0 ? active_ : cp))];
      // A hard end counts its paragraph mark or line break within the line, and the length leaves
      // it out: a line from 10 to 15 has length 4 with a hard end and 5 when it was wrapped.
      return (l.hardEnd ? l.end - 1 : l.end) - l.start;
    }
    case EM_LINEFROMCHAR: case EM_EXLINEFROMCHAR: {
      EnsureLayout();
      auto cp = static_cast<LONG>(msg == EM_LINEFROMCHAR ? static_cast<LPARAM>(wParam) : lParam);
      return layout_.LineOf(cp < 0 ? active_ : cp);
    }
    case EM_GETLINE: {
      EnsureLayout();
      if (!lParam || wParam >= layout_.Lines().size()) return 0;
      const LayoutLine& l = layout_.Lines()[wParam];
      // The buffer's first word carries its capacity and has to be read before the characters
      // overwrite it. No closing zero is written; the caller goes by the returned count.
      int max = *Ptr<Word>(lParam);
      int end = std::min(l.hardEnd ? l.end - 1 : l.end, l.start + max);
      for (int cp = l.start; cp < end; ++cp) Ptr<char>(lParam)[cp - l.start] = UnicodeToCp1252(doc_.Chars()[static_cast<std::size_t>(cp)]);
      return end - l.start;
    }
    case EM_GETFIRSTVISIBLELINE: EnsureLayout(); return layout_.LineOf(layout_.HitTest(0, vpos_));
    case EM_LINESCROLL: {
      EnsureLayout();
      int line = layout_.Empty() ? 16 : layout_.Lines().front().height;
      // The casts keep the sign, so negative arguments scroll back. The first line's height stands
      // for a line throughout the text.
      ScrollTo(hpos_ + static_cast<int>(static_cast<LONG>(wParam)), vpos_ + static_cast<int>(lParam) * line);
      return 1;
    }
    case EM_SCROLLCARET: ScrollCaretIntoView(); return 0;
    case EM_POSFROMCHAR: {
      if (!wParam) return -1;
      *reinterpret_cast<POINT*>(wParam) = PosFromChar(static_cast<int>(lParam));
      return 0;
    }
    case EM_CHARFROMPOS: return lParam ? CharFromPos(*Ptr<POINT>(lParam)) : -1;
    case EM_GETRECT:
      if (lParam) *Ptr<RECT>(lParam) = FormatRect();
      return 0;
    case EM_SETRECT: case EM_SETRECTNP:
      // A null rectangle returns the formatting area to the client area, as FormatRect computes
      // it.
      rectSet_ = lParam != 0;
      if (lParam) rect_ = *Ptr<RECT>(lParam);
      Invalidate(true);
      return 0;
    default: return DefWindowProc(hwnd_, msg, wParam, lParam);
  }
}

}  // namespace qz
