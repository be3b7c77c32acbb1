// The "EDIT" window class: single- and multi-line text with selection, caret, undo, word wrap and scrolling.
#include "platform/controls/Controls.h"
#include "platform/controls/StdCtrlWindows.h"
#include "platform/controls/StdCtrlsInternal.h"
#include "platform/gui/Gdi.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

namespace qz {

using stdctl::MeasureDC;

namespace {

constexpr const char* kEditState = "QzEditState";
// Still fits an int, so the room left can be computed without overflow.
constexpr int kNoLimit = 0x7FFFFFFE;

// Only blanks, tabs and line breaks separate words; punctuation belongs to the word it touches.
bool IsWordChar(char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; }

// The state and behaviour of one edit window. Handle receives the messages; edits go through
// ReplaceSel, SetText or Undo, which change text_ and then call Changed to renew lines_, scroll to
// the caret and notify the parent. Positions are byte offsets into text_, and a line break in
// multi-line text is stored as "\r\n".
class EditEngine {
 public:
  explicit EditEngine(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  // One line on screen: a paragraph or, when wrapping, a piece of one. The starts rise strictly
  // from line to line, which LineOf needs for its binary search.
  struct Line {
    int start = 0;
    int length = 0;  // without the line break
    int width = 0;
  };
  // The characters [at, at + removed) of the text replaced by `inserted` ones.
  struct Change {
    int at = 0, removed = 0, inserted = 0;
  };
  static Change Difference(const AnsiString& before, const AnsiString& after);

  // Read from the window each time, so style changes made from outside count at once and no copy
  // can go stale.
  DWORD Style() const { return static_cast<DWORD>(GetWindowLong(hwnd_, GWL_STYLE)); }
  bool Multi() const { return (Style() & ES_MULTILINE) != 0; }
  // A memo that can scroll sideways, by style or by scroll bar, keeps its paragraphs on one line.
  bool Wraps() const { return Multi() && !(Style() & (static_cast<DWORD>(ES_AUTOHSCROLL) | WS_HSCROLL)); }
  bool ReadOnly() const { return (Style() & ES_READONLY) != 0; }
  // The anchor stays where a selection began and the caret moves, so either can be the smaller
  // one. Equal values mean that nothing is selected.
  int SelMin() const { return std::min(anchor_, caret_); }
  int SelMax() const { return std::max(anchor_, caret_); }
  int Length() const { return static_cast<int>(text_.size()); }
  AnsiString Shown(int start, int count) const;
  int Width(HDC dc, int start, int count) const;

  AnsiString Convert(AnsiString s) const;
  void SetText(const AnsiString& s);
  void ReplaceSel(AnsiString s, bool canUndo);
  void DeleteChar(bool forward);
  void Undo();
  void Copy();
  void Paste();
  void Changed(std::optional<Change> change = std::nullopt);
  void Notify(UINT code) { NotifyCommand(hwnd_, code); }

  void ResetRect();
  void Layout() { LayOut(0, nullptr); }
  void LayOut(std::size_t first, const Change* change);
  std::optional<int> Break(HDC dc, int start, int end, int avail, int& guess) const;
  void Splice(std::size_t first, std::size_t last, const std::vector<Line>& fresh, int delta);
  void CountWidth(int width);
  int TextWidth();
  int LineOf(int pos) const;
  int LineOffset(HDC dc, const Line& line) const;
  POINT PosToPoint(int pos);
  int PointToPos(POINT p);
  int VisibleLines() const;
  void ScrollToCaret();
  void UpdateScrollBars();
  void UpdateCaret();
  void Select(int anchor, int caret);
  void MoveCaret(int pos, bool extend);
  int WordStart(int pos) const;
  int WordEnd(int pos) const;
  int NextPos(int pos) const;
  int PrevPos(int pos) const;
  void Scroll(int bar, int code);

  void Paint(HDC dc);
  void KeyDown(WPARAM vk);
  void Char(char c);
  LRESULT GetLine(int line, char* buffer) const;

  HWND hwnd_;
  AnsiString text_;
  // Both stay within 0 to Length(); Select clamps them.
  int anchor_ = 0, caret_ = 0;
  bool modified_ = false;
  int limit_ = kNoLimit;
  char password_ = 0;
  // One level of undo: the whole text and selection from before the last undoable edit.
  AnsiString undoText_;
  int undoAnchor_ = 0, undoCaret_ = 0;
  bool canUndo_ = false;
  HFONT font_ = nullptr;
  // Used until WM_SETFONT measures a real font.
  int lineHeight_ = 13;
  RECT rect_{};
  // Set by EM_SETRECT with a rectangle; a new size or font then leaves rect_ alone.
  bool customRect_ = false;
  int leftMargin_ = 1, rightMargin_ = 1;
  int xOffset_ = 0;
  int topLine_ = 0;
  int textWidth_ = 0;  // at least as wide as the widest line, and its width while widest_ > 0
  int widest_ = 1;     // lines as wide as textWidth_
  // Holds at least one line even for empty text, so lines_[LineOf(pos)] exists at any time. The
  // empty line of width 0 agrees with textWidth_ 0 and widest_ 1.
  std::vector<Line> lines_{Line{}};
  bool focused_ = false;
  bool tracking_ = false;
};

AnsiString EditEngine::Shown(int start, int count) const {
  // Measuring and drawing both go through here, so caret positions fit the password characters on
  // screen. Multi-line text is shown in the clear.
  if (password_ && !Multi()) return AnsiString(static_cast<std::size_t>(count), password_);
  return text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count));
}

int EditEngine::Width(HDC dc, int start, int count) const {
  if (count <= 0) return 0;
  AnsiString s = Shown(start, count);
  SIZE size{};
  GetTextExtentPoint32(dc, s.c_str(), count, &size);
  return size.cx;
}

AnsiString EditEngine::Convert(AnsiString s) const {
  DWORD style = Style();
  if (style & ES_UPPERCASE) s = AnsiUpperCase(s);
  else if (style & ES_LOWERCASE) s = AnsiLowerCase(s);
  // A single line ends at the first break: "ab\r\ncd" becomes "ab".
  if (!Multi()) {
    auto end = s.find_first_of("\r\n");
    if (end != AnsiString::npos) s.resize(end);
  } else {
    // Lone line feeds become line breaks.
    AnsiString out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // A line feed that already follows a carriage return is kept as it is: "a\nb\r\nc" becomes
      // "a\r\nb\r\nc".
      if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
      out += s[i];
    }
    s = out;
  }
  return s;
}

void EditEngine::Changed(std::optional<Change> change) {
  if (change) {
    // A line's break can hang on the first character of the line after next; lines from there on are new.
    LayOut(static_cast<std::size_t>(std::max(0, LineOf(std::max(0, change->at - 1)) - 1)), &*change);
  } else {
    Layout();
  }
  // Needs the new lines_, so it follows the layout. The parent is told last, when its handler can
  // query a finished state.
  ScrollToCaret();
  InvalidateRect(hwnd_, nullptr, TRUE);
  Notify(EN_UPDATE);
  Notify(EN_CHANGE);
}

void EditEngine::SetText(const AnsiString& s) {
  // The length limit is not applied here; it holds for ReplaceSel.
  text_ = Convert(s);
  anchor_ = caret_ = 0;
  modified_ = false;
  // The saved text belongs to the content just replaced, so it must not be brought back.
  canUndo_ = false;
  xOffset_ = 0;
  topLine_ = 0;
  Changed();
}

void EditEngine::ReplaceSel(AnsiString s, bool canUndo) {
  s = Convert(std::move(s));
  int start = SelMin(), count = SelMax() - start;
  // The selected characters make room for new ones: with a limit of 10, a length of 9 and 3
  // selected, 4 fit. Text already over the limit gives 0, not a negative number.
  int room = std::max(0, limit_ - (Length() - count));
  bool cut = static_cast<int>(s.size()) > room;
  if (cut) s.resize(static_cast<std::size_t>(room));
  // Nothing to insert and nothing to delete: no change is reported and the undo state survives.
  // The parent still hears when the limit was the reason.
  if (s.empty() && count == 0) {
    if (cut) Notify(EN_MAXTEXT);
    return;
  }
  // Must be saved before text_ and the selection change.
  if (canUndo) {
    undoText_ = text_;
    undoAnchor_ = anchor_;
    undoCaret_ = caret_;
    canUndo_ = true;
  }
  text_.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(count), s);
  anchor_ = caret_ = start + static_cast<int>(s.size());
  modified_ = true;
  Changed(Change{start, count, static_cast<int>(s.size())});
  // Sent after the change, so the parent sees the text with the part that did fit.
  if (cut) Notify(EN_MAXTEXT);
}

void EditEngine::DeleteChar(bool forward) {
  if (SelMin() == SelMax()) {
    // Without a selection, the neighbouring character is selected and then deleted like any
    // selection. A "\r\n" goes as a whole; at the end of the text nothing happens.
    int other = forward ? NextPos(caret_) : PrevPos(caret_);
    if (other == caret_) return;
    anchor_ = other;
  }
  ReplaceSel(AnsiString(), true);
}

void EditEngine::Undo() {
  if (!canUndo_) return;
  // Swapping instead of copying makes a second Undo bring the edit back.
  std::swap(text_, undoText_);
  std::swap(anchor_, undoAnchor_);
  std::swap(caret_, undoCaret_);
  modified_ = true;
  // After the swap undoText_ holds the text that was just on screen, so it is the "before" of this
  // change.
  Changed(Difference(undoText_, text_));
}

// What two texts do not share at their start and end.
EditEngine::Change EditEngine::Difference(const AnsiString& before, const AnsiString& after) {
  // The shared start is found first and the shared end may use just what it left, so the two
  // cannot overlap. "abcd" to "abXd" gives at 2, removed 1, inserted 1; "aa" to "aaa" gives at 2,
  // removed 0, inserted 1.
  const auto shorter = static_cast<std::ptrdiff_t>(std::min(before.size(), after.size()));
  const auto at = std::mismatch(after.begin(), after.begin() + shorter, before.begin()).first - after.begin();
  const auto same =
      std::mismatch(after.rbegin(), after.rbegin() + (shorter - at), before.rbegin()).first - after.rbegin();
  return Change{static_cast<int>(at), static_cast<int>(static_cast<std::ptrdiff_t>(before.size()) - at - same),
                static_cast<int>(static_cast<std::ptrdiff_t>(after.size()) - at - same)};
}

void EditEngine::Copy() {
  // Leaves the clipboard alone when nothing is selected, and does not give out the text of a
  // password field.
  if (SelMin() == SelMax() || (password_ && !Multi())) return;
  stdctl::SetClipboardText(hwnd_, text_.substr(static_cast<std::size_t>(SelMin()), static_cast<std::size_t>(SelMax() - SelMin())));
}

void EditEngine::Paste() {
  if (ReadOnly()) return;
  AnsiString s = stdctl::ClipboardText(hwnd_);
  // An empty clipboard text must not reach ReplaceSel, which would delete the selection.
  if (!s.empty()) ReplaceSel(s, true);
}

// ---- layout -----------------------------------------------------------------------------------------------

void EditEngine::ResetRect() {
  GetClientRect(hwnd_, &rect_);
  rect_.left += leftMargin_;
  // Margins wider than the window give an empty rectangle instead of an inverted one.
  rect_.right = std::max(rect_.left, rect_.right - rightMargin_);
  if (!Multi()) {
    // A single line sits in the middle of the window.
    int h = rect_.bottom - rect_.top;
    // In a window 21 pixels high with lines of 13, the text runs from 4 to 17.
    if (h > lineHeight_) rect_.top += (h - lineHeight_) / 2;
    rect_.bottom = rect_.top + lineHeight_;
  } else {
    rect_.top += 1;
  }
  customRect_ = false;
}

// Lays out the lines from line `first` on. After a change it stops at the first line behind the changed text
// that starts where an old line started, the text after being the same: the old lines from there on stay,
// shifted by the change.
void EditEngine::LayOut(std::size_t first, const Change* change) {
  MeasureDC dc(font_);
  const bool multi = Multi(), wraps = Wraps();
  // At least 1, so that layout can go on in a window without width.
  const int avail = std::max(1, static_cast<int>(rect_.right - rect_.left));
  const int n = Length();
  const int delta = change ? change->inserted - change->removed : 0;
  // INT_MAX makes a full layout run to the end of the text, as no line start can reach it.
  const int behind = change ? change->at + change->inserted : INT_MAX;
  std::vector<Line> fresh;
  std::size_t last = first;  // the old lines from here on may meet the new ones
  // The end of the paragraph is searched for when start has passed the old one. guess is carried
  // from line to line, so similar lines are measured in few steps.
  int start = lines_[first].start, end = -1, guess = 16;
  while (true) {
    // Old and new starts differ by delta behind the change. After inserting 3 characters at 10,
    // behind is 13, and a new line starting at 21 meets the old line that started at 18.
    if (start >= behind) {
      while (last < lines_.size() && lines_[last].start < start - delta) ++last;
      if (last < lines_.size() && lines_[last].start == start - delta) break;
    }
    if (end < start) {
      // Single-line text is one paragraph up to its end.
      auto br = multi ? text_.find("\r\n", static_cast<std::size_t>(start)) : AnsiString::npos;
      end = br == AnsiString::npos ? n : static_cast<int>(br);
    }
    const std::optional<int> brk = wraps && end > start ? Break(dc, start, end, avail, guess) : std::nullopt;
    const int stop = brk ? *brk : end;
    fresh.push_back(Line{start, stop - start, Width(dc, start, stop - start)});
    if (brk) {
      // The next piece belongs to the same paragraph, so end stays valid.
      start = *brk;
    } else if (end < n) {
      // Skips the "\r\n". Text ending in a break gets an empty last line: "ab\r\n" gives the lines
      // (0, 2) and (4, 0), where the caret can stand.
      start = end + 2;
    } else {
      // The end of the text was reached without meeting an old line, so all old ones from first on
      // are replaced.
      last = lines_.size();
      break;
    }
  }
  Splice(first, last, fresh, delta);
  // Deleting text may have removed the line that was on top.
  topLine_ = std::clamp(topLine_, 0, std::max(0, static_cast<int>(lines_.size()) - 1));
  UpdateScrollBars();
}

// Where the line from `start` breaks when the rest of its paragraph, up to `end`, is wider than `avail`: behind
// the last blank among the characters that fit, else behind those characters (at least one), and behind the
// blanks that follow. Characters are measured from the line start only as far as the line can reach: a
// piece of `guess` characters, doubled while all of it fits.
std::optional<int> EditEngine::Break(HDC dc, int start, int end, int avail, int& guess) const {
  int fit = 0;
  for (int count = std::min(guess, end - start);; count = std::min(2 * count, end - start)) {
    GetTextExtentExPoint(dc, text_.data() + start, count, avail, &fit, nullptr, nullptr);
    if (fit < count) break;
    // The whole rest of the paragraph fits, so there is no break.
    if (count == end - start) return std::nullopt;
  }
  // The next line is likely to hold about as many characters, so the first piece is a little
  // longer than that.
  guess = fit + 16;
  // Even when not one character fits, the line takes one; otherwise the start would not advance
  // and the layout loop would not end.
  fit = std::max(1, fit);
  int brk = start + fit;
  // In "foo bar baz" with room for 6 characters the search goes back from "foo ba" to the blank at
  // 3, so the next line starts at 4 with "bar".
  for (int i = start + fit; i > start; --i) {
    if (text_[static_cast<std::size_t>(i - 1)] == ' ') {
      brk = i;
      break;
    }
  }
  while (brk < end && text_[static_cast<std::size_t>(brk)] == ' ') ++brk;
  return brk;
}

// Puts `fresh` in place of the lines [first, last), shifts the lines after by `delta` and counts the lines as
// wide as the widest.
void EditEngine::Splice(std::size_t first, std::size_t last, const std::vector<Line>& fresh, int delta) {
  const auto from = lines_.begin() + static_cast<std::ptrdiff_t>(first);
  // Has to be counted before the lines are erased. widest_ may drop to 0; textWidth_ is then just
  // an upper bound until TextWidth looks at the lines again.
  widest_ -= static_cast<int>(std::count_if(from, lines_.begin() + static_cast<std::ptrdiff_t>(last),
                                            [this](const Line& l) { return l.width == textWidth_; }));
  auto kept = lines_.erase(from, from + static_cast<std::ptrdiff_t>(last - first));
  kept = lines_.insert(kept, fresh.begin(), fresh.end()) + static_cast<std::ptrdiff_t>(fresh.size());
  // The kept lines hold the same characters, so their lengths and widths stay and only the starts
  // move.
  for (; kept != lines_.end(); ++kept) kept->start += delta;
  for (const Line& l : fresh) CountWidth(l.width);
}

void EditEngine::CountWidth(int width) {
  if (width > textWidth_) {
    textWidth_ = width;
    widest_ = 0;
  }
  // A new maximum resets the count above and is then counted here as the first line of that width.
  if (width == textWidth_) ++widest_;
}

// The widest line's width; the lines' widths are looked at again only when the last line that wide went.
int EditEngine::TextWidth() {
  if (widest_ == 0) {
    textWidth_ = 0;
    for (const Line& l : lines_) CountWidth(l.width);
  }
  return textWidth_;
}

int EditEngine::LineOf(int pos) const {
  auto it = std::upper_bound(lines_.begin(), lines_.end(), pos, [](int p, const Line& l) { return p < l.start; });
  return std::max(0, static_cast<int>(it - lines_.begin()) - 1);
}

int EditEngine::LineOffset(HDC dc, const Line& line) const {
  int avail = rect_.right - rect_.left;
  int w = Width(dc, line.start, line.length);
  // A line that fills the area or is wider starts at the left edge whatever the alignment, so its
  // beginning can be reached.
  if (w >= avail) return 0;
  DWORD style = Style();
  if (style & ES_RIGHT) return avail - w;
  if (style & ES_CENTER) return (avail - w) / 2;
  return 0;
}

POINT EditEngine::PosToPoint(int pos) {
  MeasureDC dc(font_);
  int li = LineOf(pos);
  const Line& line = lines_[static_cast<std::size_t>(li)];
  // A position inside the line break is drawn at the end of the visible text.
  int x = rect_.left - xOffset_ + LineOffset(dc, line) + Width(dc, line.start, std::min(pos, line.start + line.length) - line.start);
  int y = rect_.top + (li - topLine_) * lineHeight_;
  return POINT{x, y};
}

int EditEngine::PointToPos(POINT p) {
  MeasureDC dc(font_);
  int li = topLine_ + (p.y - rect_.top) / std::max(1, lineHeight_);
  // The division rounds towards zero, so a point just above the text would count as the top line.
  // Taking the line before instead lets a drag above the window scroll upwards.
  if (p.y < rect_.top) li = topLine_ - 1;
  li = std::clamp(li, 0, static_cast<int>(lines_.size()) - 1);
  const Line& line = lines_[static_cast<std::size_t>(li)];
  int x = p.x - (rect_.left - xOffset_ + LineOffset(dc, line));
  if (line.length == 0 || x <= 0) return line.start;
  std::vector<int> extents(static_cast<std::size_t>(line.length));
  AnsiString s = Shown(line.start, line.length);
  // Fills extents with the distance from the line start to the end of each character, so one call
  // serves the whole line.
  GetTextExtentExPoint(dc, s.c_str(), line.length, INT_MAX, nullptr, extents.data(), nullptr);
  int prev = 0;
  for (int i = 0; i < line.length; ++i) {
    int cur = extents[static_cast<std::size_t>(i)];
    // The nearer side of a character wins. With characters 8 pixels wide, x = 3 is below 4 and
    // gives the place before the first one, x = 5 the place behind it.
    if (x < (prev + cur + 1) / 2) return line.start + i;
    prev = cur;
  }
  // Behind a wrapped line's end the caret stays before the next line's first character.
  int end = line.start + line.length;
  bool softBreak = li + 1 < static_cast<int>(lines_.size()) && lines_[static_cast<std::size_t>(li + 1)].start == end;
  return softBreak ? std::max(line.start, end - 1) : end;
}

int EditEngine::VisibleLines() const { return std::max(1, static_cast<int>(rect_.bottom - rect_.top) / std::max(1, lineHeight_)); }

void EditEngine::ScrollToCaret() {
  int li = LineOf(caret_);
  if (Multi()) {
    // Scrolls just far enough to make the caret's line the first or the last visible one.
    if (li < topLine_) topLine_ = li;
    else if (li >= topLine_ + VisibleLines()) topLine_ = li - VisibleLines() + 1;
  }
  if (!Wraps()) {
    POINT p = PosToPoint(caret_);
    int avail = rect_.right - rect_.left;
    int x = p.x - rect_.left;
    // Scrolls a quarter of the width further than needed, so that not every typed character
    // scrolls again. With 100 pixels and the caret at 105 the offset grows by 31, and the caret
    // lands at 74.
    if (x < 0) xOffset_ = std::max(0, xOffset_ + x - avail / 4);
    else if (x >= avail) xOffset_ += x - avail + 1 + avail / 4;
  } else {
    // Wrapped text has no sideways scrolling, so an offset left from another style must go.
    xOffset_ = 0;
  }
  UpdateScrollBars();
  UpdateCaret();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void EditEngine::UpdateScrollBars() {
  DWORD style = Style();
  SCROLLINFO si;
  // The memo's bars stay (disabled when the text fits).
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  if (style & WS_VSCROLL) {
    // The range includes its maximum, so with the page size set the last reachable position is the
    // line count minus the page, the same bound that Scroll uses.
    si.nMax = static_cast<int>(lines_.size()) - 1;
    si.nPage = static_cast<UINT>(VisibleLines());
    si.nPos = topLine_;
    SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
  }
  if (style & WS_HSCROLL) {
    si.nMax = TextWidth();
    si.nPage = static_cast<UINT>(std::max(1, static_cast<int>(rect_.right - rect_.left)));
    si.nPos = xOffset_;
    SetScrollInfo(hwnd_, SB_HORZ, &si, TRUE);
  }
}

void EditEngine::UpdateCaret() {
  // The system caret is shared, and without the focus it belongs to another window.
  if (!focused_) return;
  POINT p = PosToPoint(caret_);
  SetCaretPos(p.x, p.y);
}

void EditEngine::Select(int anchor, int caret) {
  // Both ends are clamped, so callers can pass positions beyond the text.
  anchor_ = std::clamp(anchor, 0, Length());
  caret_ = std::clamp(caret, 0, Length());
  ScrollToCaret();
}

// Without extend the anchor moves along and the selection collapses.
void EditEngine::MoveCaret(int pos, bool extend) { Select(extend ? anchor_ : pos, pos); }

int EditEngine::NextPos(int pos) const {
  if (pos >= Length()) return pos;
  // Steps over "\r\n" as one character, so the caret does not stop between the two.
  return text_.compare(static_cast<std::size_t>(pos), 2, "\r\n") == 0 ? pos + 2 : pos + 1;
}

int EditEngine::PrevPos(int pos) const {
  if (pos <= 0) return 0;
  return pos >= 2 && text_.compare(static_cast<std::size_t>(pos - 2), 2, "\r\n") == 0 ? pos - 2 : pos - 1;
}

// Goes back over blanks first and then over the word: in "ab  cd" position 4 leads to 0.
int EditEngine::WordStart(int pos) const {
  while (pos > 0 && !IsWordChar(text_[static_cast<std::size_t>(pos - 1)])) --pos;
  while (pos > 0 && IsWordChar(text_[static_cast<std::size_t>(pos - 1)])) --pos;
  return pos;
}

// Goes over the word and then the blanks behind it, to the start of the next word: in "ab  cd"
// position 0 leads to 4.
int EditEngine::WordEnd(int pos) const {
  while (pos < Length() && IsWordChar(text_[static_cast<std::size_t>(pos)])) ++pos;
  while (pos < Length() && !IsWordChar(text_[static_cast<std::size_t>(pos)])) ++pos;
  return pos;
}

void EditEngine::Scroll(int bar, int code) {
  if (bar == SB_VERT) {
    // The last top line that still fills the page, or 0 when all lines fit.
    int page = VisibleLines(), last = std::max(0, static_cast<int>(lines_.size()) - page);
    int top = topLine_;
    switch (code) {
      case SB_LINEUP: --top; break;
      case SB_LINEDOWN: ++top; break;
      case SB_PAGEUP: top -= page; break;
      case SB_PAGEDOWN: top += page; break;
      case SB_TOP: top = 0; break;
      case SB_BOTTOM: top = last; break;
      case SB_THUMBTRACK: case SB_THUMBPOSITION: {
        SCROLLINFO si;
        // The position is asked for because the message itself carries just 16 bits of it.
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(hwnd_, SB_VERT, &si);
        top = si.nTrackPos;
        break;
      }
      default: return;
    }
    topLine_ = std::clamp(top, 0, last);
  } else {
    int avail = rect_.right - rect_.left, step = std::max(1, avail / 8);
    int x = xOffset_;
    switch (code) {
      case SB_LINELEFT: x -= step; break;
      case SB_LINERIGHT: x += step; break;
      case SB_PAGELEFT: x -= avail; break;
      case SB_PAGERIGHT: x += avail; break;
      case SB_THUMBTRACK: case SB_THUMBPOSITION: {
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(hwnd_, SB_HORZ, &si);
        x = si.nTrackPos;
        break;
      }
      default: return;
    }
    // This is the scroll bar's own limit, its maximum less the page plus one. TextWidth may have
    // to look at the lines again if the widest one was removed.
    xOffset_ = std::clamp(x, 0, std::max(0, TextWidth() - avail + 1));
  }
  UpdateScrollBars();
  UpdateCaret();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// ---- painting ---------------------------------------------------------------------------------------------

void EditEngine::Paint(HDC dc) {
  bool enabled = IsWindowEnabled(hwnd_);
  // Read-only and disabled edits ask the parent with the message for static text, as the system's
  // edit does, and get the button face as default background.
  UINT colorMsg = enabled && !ReadOnly() ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC;
  // The defaults are set before the parent is asked, so its handler can replace them in the device
  // context.
  SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(dc, GetSysColor(colorMsg == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE));
  auto brush = reinterpret_cast<HBRUSH>(
      NotifyParent(hwnd_, colorMsg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd_)));
  if (!brush) brush = GetSysColorBrush(colorMsg == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE);
  // Set once more, because the parent may have chosen a colour and a disabled edit stays grey.
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  RECT client;
  GetClientRect(hwnd_, &client);
  FillRect(dc, &client, brush);
  HGDIOBJ oldFont = SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  int saved = SaveDC(dc);
  // Keeps lines that are scrolled sideways or cut off at the bottom out of the margins.
  IntersectClipRect(dc, rect_.left, rect_.top, rect_.right, rect_.bottom);
  bool showSel = focused_ || (Style() & ES_NOHIDESEL);
  int selMin = SelMin(), selMax = SelMax();
  // Read after the parent's answer; the runs behind a selection return to this colour.
  COLORREF text = GetTextColor(dc);
  // One line more than fits, for the one partly visible at the bottom.
  int last = std::min(static_cast<int>(lines_.size()), topLine_ + VisibleLines() + 1);
  for (int li = topLine_; li < last; ++li) {
    const Line& line = lines_[static_cast<std::size_t>(li)];
    int x = rect_.left - xOffset_ + LineOffset(dc, line);
    int y = rect_.top + (li - topLine_) * lineHeight_;
    int end = line.start + line.length;
    // Three runs: before, inside and behind the selection.
    int cuts[4] = {line.start, std::clamp(selMin, line.start, end), std::clamp(selMax, line.start, end), end};
    for (int run = 0; run < 3; ++run) {
      int a = cuts[run], b = cuts[run + 1];
      // A line from 10 to 20 with 5 to 15 selected gives the cuts 10, 10, 15, 20: the first run is
      // empty, the second highlighted, the third plain.
      if (b <= a) continue;
      int w = Width(dc, a, b - a);
      AnsiString s = Shown(a, b - a);
      bool selected = run == 1 && showSel;
      if (selected) {
        RECT r{x, y, x + w, y + lineHeight_};
        FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      }
      TextOut(dc, x, y, s.c_str(), b - a);
      if (selected) SetTextColor(dc, text);
      x += w;
    }
  }
  RestoreDC(dc, saved);
  SelectObject(dc, oldFont);
}

// ---- keyboard ---------------------------------------------------------------------------------------------

void EditEngine::KeyDown(WPARAM vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  int li = LineOf(caret_);
  // The reference stays valid, as moving the caret does not rebuild lines_.
  const Line& line = lines_[static_cast<std::size_t>(li)];
  switch (vk) {
    case VK_LEFT: MoveCaret(ctrl ? WordStart(caret_) : PrevPos(caret_), shift); break;
    case VK_RIGHT: MoveCaret(ctrl ? WordEnd(caret_) : NextPos(caret_), shift); break;
    case VK_HOME: MoveCaret(ctrl ? 0 : line.start, shift); break;
    case VK_END: MoveCaret(ctrl ? Length() : line.start + line.length, shift); break;
    case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: {
      if (!Multi()) break;
      int step = vk == VK_UP ? -1 : vk == VK_DOWN ? 1 : vk == VK_PRIOR ? -VisibleLines() : VisibleLines();
      POINT p = PosToPoint(caret_);
      int target = std::clamp(li + step, 0, static_cast<int>(lines_.size()) - 1);
      // On the first or last line the key does nothing, and a selection stays.
      if (target == li) break;
      p.y += (target - li) * lineHeight_;
      if (vk == VK_PRIOR || vk == VK_NEXT) topLine_ = std::max(0, topLine_ + step);
      int pos = PointToPos(POINT{p.x, std::max(static_cast<int>(rect_.top), p.y)});
      if (target < topLine_ || target >= topLine_ + VisibleLines()) {
        // The target line is off screen: place by line and column.
        const Line& t = lines_[static_cast<std::size_t>(target)];
        pos = std::min(t.start + (caret_ - line.start), t.start + t.length);
      }
      MoveCaret(pos, shift);
      break;
    }
    case VK_DELETE:
      // Sent as a message so that a subclassed window sees the cut; the handler of WM_CUT checks
      // for read-only itself.
      if (shift) SendMessage(hwnd_, WM_CUT, 0, 0);
      else if (!ReadOnly()) DeleteChar(true);
      break;
    case VK_INSERT:
      if (ctrl) SendMessage(hwnd_, WM_COPY, 0, 0);
      else if (shift) SendMessage(hwnd_, WM_PASTE, 0, 0);
      break;
  }
}

void EditEngine::Char(char c) {
  auto uc = static_cast<unsigned char>(c);
  switch (uc) {
    // The clipboard keys send the messages, so that a subclass sees every copy, cut and paste.
    case 0x03: SendMessage(hwnd_, WM_COPY, 0, 0); return;
    case 0x16: SendMessage(hwnd_, WM_PASTE, 0, 0); return;
    case 0x18: SendMessage(hwnd_, WM_CUT, 0, 0); return;
    case 0x1A: if (!ReadOnly()) Undo(); return;
    case 0x01: Select(0, Length()); return;
    case '\b': if (!ReadOnly()) DeleteChar(false); return;
  }
  // Stands behind the control keys, so copying and selecting all still work in a read-only edit.
  if (ReadOnly()) {
    MessageBeep(0);
    return;
  }
  if (c == '\r' || c == '\n') {  // Enter, and Ctrl+Enter's line feed
    if (Multi()) ReplaceSel("\r\n", true);
    return;
  }
  if (c == '\t') {
    if (Multi()) ReplaceSel("\t", true);
    return;
  }
  // Other control characters must not get into the text.
  if (uc < 0x20) return;
  // Checks typed characters; text from the clipboard or a message does not pass here.
  if ((Style() & ES_NUMBER) && (c < '0' || c > '9')) {
    MessageBeep(0);
    return;
  }
  ReplaceSel(AnsiString(1, c), true);
}

LRESULT EditEngine::GetLine(int line, char* buffer) const {
  if (line < 0 || line >= static_cast<int>(lines_.size()) || !buffer) return 0;
  Word size = 0;
  // The caller puts the buffer's size into its first two bytes. It has to be read before the text
  // overwrites it, and by memcpy because the buffer need not be aligned.
  std::memcpy(&size, buffer, sizeof size);
  const Line& l = lines_[static_cast<std::size_t>(line)];
  int n = std::min<int>(size, l.length);
  std::memcpy(buffer, text_.data() + l.start, static_cast<std::size_t>(n));
  // No terminating zero is written; the caller must go by the returned count.
  return n;
}

// ---- messages ---------------------------------------------------------------------------------------------

LRESULT EditEngine::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  auto iw = static_cast<std::intptr_t>(wParam);
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      if (!Multi()) limit_ = kNoLimit;
      if (Style() & ES_PASSWORD) password_ = '*';
      // Layout wraps at the width of rect_, so the rectangle comes first.
      ResetRect();
      // Set directly instead of through SetText, so the parent gets no change notification during
      // creation.
      text_ = Convert(cs && cs->lpszName ? AnsiString(cs->lpszName) : AnsiString());
      Layout();
      return 0;
    }
    case WM_SETTEXT:
      SetText(lParam ? reinterpret_cast<const char*>(lParam) : "");
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      // wParam counts the terminating zero: a buffer of 5 receives up to 4 characters.
      auto n = std::min<std::size_t>(wParam - 1, text_.size());
      std::memcpy(reinterpret_cast<char*>(lParam), text_.data(), n);
      reinterpret_cast<char*>(lParam)[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return Length();
    case WM_SETFONT: {
      font_ = reinterpret_cast<HFONT>(wParam);
      MeasureDC dc(font_);
      TEXTMETRIC tm;
      GetTextMetrics(dc, &tm);
      lineHeight_ = std::max<int>(1, tm.tmHeight);
      // A single line is centred by its height, so the rectangle depends on the new lineHeight_
      // and must be renewed before the layout.
      if (!customRect_) ResetRect();
      Layout();
      ScrollToCaret();
      if (LOWORD(lParam)) InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    case WM_SIZE:
      if (!customRect_) ResetRect();
      Layout();
      ScrollToCaret();
      return 0;
    case WM_STYLECHANGED:
      // The style decides about wrapping, so the lines may break elsewhere now.
      Layout();
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_ENABLE: InvalidateRect(hwnd_, nullptr, TRUE); return 0;
    // Reports the background as erased: Paint fills the whole client area itself, and erasing
    // before it would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return PaintMessage(hwnd_, wParam, [this](HDC dc) { Paint(dc); });
    case WM_SETFOCUS:
      // Must be set first, because UpdateCaret does nothing without the focus.
      focused_ = true;
      CreateCaret(hwnd_, nullptr, 1, lineHeight_);
      UpdateCaret();
      ShowCaret(hwnd_);
      InvalidateRect(hwnd_, nullptr, TRUE);
      Notify(EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused_ = false;
      tracking_ = false;
      DestroyCaret();
      InvalidateRect(hwnd_, nullptr, TRUE);
      Notify(EN_KILLFOCUS);
      return 0;
    // A multi-line edit claims all keys, so that Enter and Tab reach it instead of the dialog.
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (Multi() ? DLGC_WANTALLKEYS : LRESULT{0});
    case WM_KEYDOWN: KeyDown(wParam); return 0;
    case WM_CHAR: Char(static_cast<char>(wParam)); return 0;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: {
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      int pos = PointToPos(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (msg == WM_LBUTTONDBLCLK) {
        // Selects the run of word characters around the click, without the blanks that WordEnd
        // would add.
        int start = pos;
        while (start > 0 && IsWordChar(text_[static_cast<std::size_t>(start - 1)])) --start;
        int end = pos;
        while (end < Length() && IsWordChar(text_[static_cast<std::size_t>(end)])) ++end;
        Select(start, end);
        return 0;
      }
      MoveCaret(pos, (wParam & MK_SHIFT) != 0);
      tracking_ = true;
      // With the capture the drag goes on outside the window, where PointToPos picks the nearest
      // text and the caret pulls the view along.
      SetCapture(hwnd_);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (tracking_) MoveCaret(PointToPos(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}), true);
      return 0;
    case WM_LBUTTONUP:
      if (tracking_) {
        // Cleared before the capture is released, which itself sends WM_CAPTURECHANGED.
        tracking_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED: tracking_ = false; return 0;
    case WM_MOUSEWHEEL:
      if (Multi()) {
        // The high word is signed: 120 scrolls up, 0xFF88 is -120 and scrolls down. Just the sign
        // counts, at three lines a message.
        int delta = static_cast<std::int16_t>(HIWORD(wParam));
        for (int i = 0; i < 3; ++i) Scroll(SB_VERT, delta > 0 ? SB_LINEUP : SB_LINEDOWN);
      }
      return 0;
    case WM_VSCROLL: Scroll(SB_VERT, LOWORD(wParam)); return 0;
    case WM_HSCROLL: Scroll(SB_HORZ, LOWORD(wParam)); return 0;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        ::qz::SetCursor(LoadCursor(nullptr, MAKEINTRESOURCE(IDC_IBEAM)));
        return TRUE;
      }
      return DefWindowProc(hwnd_, msg, wParam, lParam);
    case WM_COPY: Copy(); return 0;
    case WM_CUT:
      if (!ReadOnly()) {
        Copy();
        ReplaceSel(AnsiString(), true);
      }
      return 0;
    case WM_PASTE: Paste(); return 0;
    case WM_CLEAR: if (!ReadOnly()) ReplaceSel(AnsiString(), true); return 0;
    // Undo swaps the two states, so after it the answer is still true and the next call redoes the
    // edit.
    case WM_UNDO: case EM_UNDO: Undo(); return canUndo_;
    case EM_CANUNDO: return canUndo_;
    case EM_EMPTYUNDOBUFFER: canUndo_ = false; undoText_.clear(); return 0;
    case EM_GETSEL: {
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(SelMin());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(SelMax());
      // The result has 16 bits for each end, so larger positions are capped at 65535; the pointers
      // receive the full values.
      return MAKELPARAM(std::min(SelMin(), 0xFFFF), std::min(SelMax(), 0xFFFF));
    }
    case EM_SETSEL: {
      auto start = static_cast<std::intptr_t>(wParam), end = static_cast<std::intptr_t>(lParam);
      // A negative start drops the selection and leaves the caret where it is.
      if (start < 0) {
        Select(caret_, caret_);
        return 0;
      }
      // A negative end means the end of the text, so 0 and -1 select everything.
      if (end < 0) end = Length();
      Select(static_cast<int>(std::min<std::intptr_t>(start, Length())), static_cast<int>(std::min<std::intptr_t>(end, Length())));
      return 0;
    }
    case EM_REPLACESEL: ReplaceSel(lParam ? reinterpret_cast<const char*>(lParam) : "", wParam != 0); return 0;
    case EM_GETRECT: if (lParam) *reinterpret_cast<RECT*>(lParam) = rect_; return 0;
    case EM_SETRECT: case EM_SETRECTNP:
      if (lParam) {
        rect_ = *reinterpret_cast<const RECT*>(lParam);
        customRect_ = true;
      } else {
        // Without a rectangle the default one returns and follows the window's size again.
        ResetRect();
      }
      Layout();
      ScrollToCaret();
      // The steps above marked the window for repainting; this variant takes that back.
      if (msg == EM_SETRECTNP) ValidateRect(hwnd_, nullptr);
      return 0;
    case EM_SETMARGINS: {
      int left = LOWORD(lParam), right = HIWORD(lParam);
      if (LOWORD(lParam) == EC_USEFONTINFO) {
        MeasureDC dc(font_);
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        left = right = std::max<int>(1, tm.tmAveCharWidth / 2);
      }
      if (wParam & EC_LEFTMARGIN) leftMargin_ = left;
      if (wParam & EC_RIGHTMARGIN) rightMargin_ = right;
      // Computes the rectangle from the new margins and also replaces one set by EM_SETRECT.
      ResetRect();
      Layout();
      ScrollToCaret();
      return 0;
    }
    case EM_GETMARGINS: return MAKELPARAM(leftMargin_, rightMargin_);
    case EM_CHARFROMPOS: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT client;
      GetClientRect(hwnd_, &client);
      // Points outside the window have no character, although PointToPos would find the nearest
      // one.
      if (p.x < client.left || p.y < client.top || p.x >= client.right || p.y >= client.bottom) return -1;
      int pos = PointToPos(p);
      return MAKELPARAM(pos, LineOf(pos));
    }
    case EM_POSFROMCHAR: {
      // The position behind the last character is refused too.
      if (iw < 0 || iw >= Length()) return -1;
      POINT p = PosToPoint(static_cast<int>(iw));
      // The casts keep the low 16 bits, so a place scrolled out to the left or above arrives as a
      // negative number when read as signed words.
      return MAKELPARAM(static_cast<Word>(p.x), static_cast<Word>(p.y));
    }
    case EM_LINEFROMCHAR: return LineOf(iw < 0 ? SelMin() : std::min<int>(static_cast<int>(iw), Length()));
    case EM_LINEINDEX: {
      int line = iw < 0 ? LineOf(caret_) : static_cast<int>(iw);
      return line < static_cast<int>(lines_.size()) ? lines_[static_cast<std::size_t>(line)].start : -1;
    }
    case EM_LINELENGTH: {
      // The parameter is a character position, not a line number; a negative one means the caret's
      // line.
      int pos = iw < 0 ? caret_ : std::min<int>(static_cast<int>(iw), Length());
      return lines_[static_cast<std::size_t>(LineOf(pos))].length;
    }
    case EM_GETLINE: return GetLine(static_cast<int>(iw), reinterpret_cast<char*>(lParam));
    case EM_GETLINECOUNT: return static_cast<LRESULT>(lines_.size());
    case EM_GETFIRSTVISIBLELINE: return topLine_;
    case EM_LINESCROLL:
      // Moves by lParam lines and may go on until the last line is on top, further than the scroll
      // bar does.
      topLine_ = std::clamp(topLine_ + static_cast<int>(lParam), 0, static_cast<int>(lines_.size()) - 1);
      UpdateScrollBars();
      UpdateCaret();
      InvalidateRect(hwnd_, nullptr, TRUE);
      return TRUE;
    case EM_SCROLL: Scroll(SB_VERT, static_cast<int>(wParam)); return TRUE;
    case EM_SCROLLCARET: ScrollToCaret(); return TRUE;
    case EM_SETREADONLY: {
      DWORD style = Style();
      // The style bit is the only place where the state is kept; ReadOnly reads it from there.
      SetWindowLong(hwnd_, GWL_STYLE, static_cast<LONG>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
      InvalidateRect(hwnd_, nullptr, TRUE);
      return TRUE;
    }
    // Zero lifts the limit. Text already longer is not cut; it merely takes no further characters.
    case EM_LIMITTEXT: limit_ = wParam == 0 ? kNoLimit : static_cast<int>(std::min<WPARAM>(wParam, kNoLimit)); return 0;
    case EM_GETLIMITTEXT: return limit_;
    case EM_GETMODIFY: return modified_;
    case EM_SETMODIFY: modified_ = wParam != 0; return 0;
    case EM_SETPASSWORDCHAR: {
      password_ = static_cast<char>(wParam);
      DWORD style = Style();
      SetWindowLong(hwnd_, GWL_STYLE, static_cast<LONG>(password_ ? style | ES_PASSWORD : style & ~ES_PASSWORD));
      // The password characters have other widths than the text, so the lines are measured again.
      Layout();
      ScrollToCaret();
      return 0;
    }
    case EM_GETPASSWORDCHAR: return static_cast<unsigned char>(password_);
    case EM_SETTABSTOPS: return TRUE;
  }
  return DefWindowProc(hwnd_, msg, wParam, lParam);
}

}  // namespace

LRESULT stdctl::EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return EngineProc<EditEngine>(kEditState, hwnd, msg, wParam, lParam);
}

}  // namespace qz
