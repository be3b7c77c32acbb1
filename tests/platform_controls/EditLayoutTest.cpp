// The edit control's lines: where wrapped, unwrapped and single lines break, where the caret stands and goes,
// and the lines after edits beside a fresh layout of the same text.
#include "tests/platform_controls/StdCtrlsTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace qz::ctltest {
namespace {

enum class Kind { Wrapped, Unwrapped, Single };

class EditLayoutTest : public StdCtrlsTest {
 protected:
  HWND NewEdit(Kind kind) {
    TCustomEdit* edit = nullptr;
    if (kind == Kind::Single) {
      edit = Add<TEdit>(10, 10, 300, 21);
    } else {
      auto* memo = Add<TMemo>(10, 10, 300, 200);
      memo->SetWordWrap(kind == Kind::Wrapped);
      if (kind == Kind::Unwrapped) memo->SetScrollBars(ssHorizontal);
      edit = memo;
    }
    return edit->Handle();
  }

  // The formatting rectangle: `width` pixels wide, 190 high.
  static void SetWidth(HWND h, int width) {
    RECT r{2, 2, 2 + width, 192};
    SendMessage(h, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
  }

  static std::string Text(HWND h) {
    std::string text(static_cast<std::size_t>(SendMessage(h, WM_GETTEXTLENGTH, 0, 0)) + 1, '\0');
    const LRESULT n = SendMessage(h, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(n));
    return text;
  }

  struct Line {
    int start, length;
    bool operator==(const Line&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Line& l) { return out << l.start << '+' << l.length; }
  };

  static std::vector<Line> Lines(HWND h) {
    std::vector<Line> lines;
    const auto count = static_cast<int>(SendMessage(h, EM_GETLINECOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      const auto start = static_cast<int>(SendMessage(h, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
      lines.push_back(Line{start, static_cast<int>(SendMessage(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0))});
    }
    return lines;
  }

  // Width and height of a text in the edit's font.
  static SIZE Extent(HWND h, const std::string& s) {
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(h, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32(dc, s.c_str(), static_cast<int>(s.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    return size;
  }

  static int SelStart(HWND h) {
    DWORD start = 0;
    SendMessage(h, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    return static_cast<int>(start);
  }
};

// Each case's text, in a rectangle as wide as `fitting` plus `slack` pixels, breaks into `lines`; every
// character's caret place stands after the text before it on its line; from the second character, Down
// walks through `walk` until it stops, and End ends the walk.
TEST_F(EditLayoutTest, LinesAndCaretPlacesStayWhereTheyWere) {
  struct Case {
    Kind kind;
    std::string text;
    std::string fitting;
    int slack;
    std::vector<std::string> lines;
    std::vector<int> walk;
  };
  std::string unbroken, words;
  std::vector<int> unbrokenWalk, wordsWalk;
  for (int i = 0; i < 30; ++i) {
    unbroken += "abcdefg";
    words += "abcdefg ";
    if (i > 0) unbrokenWalk.push_back(7 * i + 1);
    if (i > 0 && i < 15) wordsWalk.push_back(16 * i + 1);
  }
  unbrokenWalk.push_back(210);
  wordsWalk.push_back(240);
  const std::vector<Case> cases = {
      {Kind::Wrapped, "abcdefgabcdefgabcdefgabc", "abcdefg", 1, {"abcdefg", "abcdefg", "abcdefg", "abc"},
       {8, 15, 22, 24}},
      {Kind::Wrapped, unbroken, "abcdefg", 1, std::vector<std::string>(30, "abcdefg"), unbrokenWalk},
      // A line breaks behind the last blank among the characters that fit: a word that ends just at the
      // room goes to the next line.
      {Kind::Wrapped, "abc abc abc abc", "abc abc", 1, {"abc ", "abc ", "abc abc"}, {5, 9, 15}},
      {Kind::Wrapped, "abc abc abc abc", "abc abc ", 1, {"abc abc ", "abc abc"}, {9, 15}},
      {Kind::Wrapped, words, "abcdefg abcdefg ", 1, std::vector<std::string>(15, "abcdefg abcdefg "), wordsWalk},
      {Kind::Wrapped, "x abcdefgabcdefgab cd", "abcdefg", 1, {"x ", "abcdefg", "abcdefg", "ab cd"}, {3, 10, 17, 21}},
      {Kind::Wrapped, "eins\r\n\r\nabcdefgabcdefgab\r\nzwei drei  \r\n", "abcdefg", 1,
       {"eins", "", "abcdefg", "abcdefg", "ab", "zwei ", "drei  ", ""}, {6, 8, 15, 22, 26, 31, 39, 39}},
      {Kind::Wrapped, "  abcdefgabc", "abcdefg", 1, {"  ", "abcdefg", "abc"}, {2, 9, 12}},
      {Kind::Wrapped, "abcdefg      ", "abcdefg", 1, {"abcdefg      ", ""}, {13, 13}},
      {Kind::Wrapped, "abc", "", 1, {"a", "b", "c", ""}, {2, 3, 3}},
      {Kind::Wrapped, "\tabc\tabc", "\tabc", 1, {"\tabc", "\tabc"}, {5, 8}},
      {Kind::Wrapped, "", "", 1, {""}, {0}},
      {Kind::Unwrapped, "abc abc abc\r\nx\r\n", "abc", 1, {"abc abc abc", "x", ""}, {14, 16, 16}},
      {Kind::Unwrapped, unbroken, "abcdefg", 1, {unbroken}, {210}},
      {Kind::Single, "abc abc abc abc", "abc", 1, {"abc abc abc abc"}, {15}},
      {Kind::Single, "", "", 1, {""}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " \"" << c.text << "\"");
    HWND h = NewEdit(c.kind);
    SetWidth(h, Extent(h, c.fitting).cx + c.slack);
    SetWindowText(h, c.text.c_str());
    const std::string text = Text(h);
    ASSERT_EQ(text, c.text);
    const std::vector<Line> lines = Lines(h);
    std::vector<std::string> shown;
    for (const Line& l : lines) shown.push_back(text.substr(static_cast<std::size_t>(l.start), l.length));
    EXPECT_EQ(shown, c.lines);

    RECT rect{};
    SendMessage(h, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
    const int height = Extent(h, "x").cy;
    std::size_t row = 0;
    for (int pos = 0; pos < static_cast<int>(text.size()); ++pos) {
      while (row + 1 < lines.size() && lines[row + 1].start <= pos) ++row;
      const Line& l = lines[row];
      const std::string before = text.substr(static_cast<std::size_t>(l.start), std::min(pos - l.start, l.length));
      const auto at = static_cast<DWORD>(SendMessage(h, EM_POSFROMCHAR, static_cast<WPARAM>(pos), 0));
      EXPECT_EQ(static_cast<std::int16_t>(LOWORD(at)), rect.left + Extent(h, before).cx) << pos;
      EXPECT_EQ(static_cast<std::int16_t>(HIWORD(at)), rect.top + static_cast<int>(row) * height) << pos;
      EXPECT_EQ(SendMessage(h, EM_LINEFROMCHAR, static_cast<WPARAM>(pos), 0), static_cast<LRESULT>(row)) << pos;
    }

    SendMessage(h, EM_SETSEL, 1, 1);
    std::vector<int> walk;
    for (int pos = SelStart(h);;) {
      SendMessage(h, WM_KEYDOWN, VK_DOWN, 0);
      if (SelStart(h) == pos) break;
      walk.push_back(pos = SelStart(h));
    }
    SendMessage(h, WM_KEYDOWN, VK_END, 0);
    walk.push_back(SelStart(h));
    EXPECT_EQ(walk, c.walk);

  }
}

// A line's break can hang on the first character of the line after next: a blank typed there, or taken
// away, moves it, and the lines are those of a fresh edit given the same text.
TEST_F(EditLayoutTest, AnEditMovesTheBreakOfTheLineBeforeTheLineBefore) {
  struct Case {
    std::string text, fitting, typed;
    int at, removed;
  };
  const std::vector<Case> cases = {
      {" WWWWWWWWWW", " WWWW ", " ", 5, 0},
      {" WWWWW WWW", " WWWW ", "", 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HWND edit = NewEdit(Kind::Wrapped), fresh = NewEdit(Kind::Wrapped);
    for (HWND h : {edit, fresh}) SetWidth(h, Extent(h, c.fitting).cx);
    SetWindowText(edit, c.text.c_str());
    SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(c.at), c.at + c.removed);
    SendMessage(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(c.typed.c_str()));
    SetWindowText(fresh, Text(edit).c_str());
    EXPECT_EQ(Lines(edit), Lines(fresh));
    EXPECT_EQ(Lines(edit)[0], (Line{0, 6}));  // was a blank alone
  }
}

// After each of a few thousand random edits (typing, Backspace, Delete, cutting, pasting and undoing wide and
// narrow letters, blanks and line breaks at the start, the middle, the end or anywhere), the edit's lines are
// those of a fresh edit given the same text; unwrapped, its horizontal range is its widest line.
TEST_F(EditLayoutTest, LinesAfterEachEditAreThoseOfAFreshLayout) {
  const std::vector<std::string> pieces = {"i",   "W", " ", "   ", "\r\n", "abc def", "WWWWWWWWWWWW", "iii iii ii",
                                           "x\r\n\r\ny  z"};
  const auto range = [](HWND h) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    GetScrollInfo(h, SB_HORZ, &si);
    return si.nMax;
  };
  for (Kind kind : {Kind::Wrapped, Kind::Unwrapped}) {
    SCOPED_TRACE(static_cast<int>(kind));
    HWND edit = NewEdit(kind), fresh = NewEdit(kind);
    const int width = Extent(edit, "WWWWW").cx;
    SetWidth(edit, width);
    SetWidth(fresh, width);
    std::mt19937 random(83);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 1500; ++step) {
      const std::string text = Text(edit);
      const int length = static_cast<int>(text.size());
      // A place between CR and LF moves before them: the keys never stop there.
      const auto place = [&](int pos) { return pos > 0 && text[static_cast<std::size_t>(pos - 1)] == '\r' ? pos - 1 : pos; };
      const int places[] = {0, length / 2, length, pick(length + 1)};
      const int at = place(places[pick(4)]);
      const int to = place(std::min(length, at + pick(6)));
      SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(at), at);
      switch (pick(length > 300 ? 4 : 7)) {
        case 0: SendMessage(edit, WM_CHAR, '\b', 0); break;
        case 1: SendMessage(edit, WM_KEYDOWN, VK_DELETE, 0); break;
        case 2:
          SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(at), to);
          SendMessage(edit, WM_CLEAR, 0, 0);
          break;
        case 3: SendMessage(edit, WM_UNDO, 0, 0); break;
        case 4: SendMessage(edit, WM_CHAR, static_cast<WPARAM>("iW \r"[pick(4)]), 0); break;
        default:
          SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(at), to);
          SendMessage(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pieces[static_cast<std::size_t>(pick(static_cast<int>(pieces.size())))].c_str()));
      }
      SetWindowText(fresh, Text(edit).c_str());
      ASSERT_EQ(Lines(edit), Lines(fresh)) << "step " << step << " \"" << Text(edit) << "\"";
      if (kind == Kind::Wrapped) continue;
      int widest = 0;
      for (const Line& l : Lines(edit)) widest = std::max<int>(widest, Extent(edit, Text(edit).substr(l.start, l.length)).cx);
      ASSERT_EQ(range(edit), widest) << "step " << step;
    }
  }
}

}  // namespace
}  // namespace qz::ctltest
