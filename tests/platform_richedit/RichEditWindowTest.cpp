// The rich edit window through its messages, as a parent window and the controls above use it.
#include "RichEditTestSupport.h"

#include "platform/gui/Gdi.h"
#include "platform/gui/WinUser.h"
#include "platform/richedit/RichEditMessages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

#include <vector>

namespace qz {
namespace {

using retest::InStream;
using retest::OutStream;

// A copy of what the tests look at, because the structure behind lParam belongs to the sender. The
// selection is filled in for EN_SELCHANGE and the rectangle for EN_REQUESTRESIZE; otherwise they
// keep their defaults.
struct Notification {
  UINT code;
  CHARRANGE sel;
  RECT rc;
};

// Shared by the window procedure, which is a free function without access to the fixture, and the
// tests. The list outlives a single test, so SetUp has to empty it.
std::vector<Notification>& Notes() {
  static std::vector<Notification> notes;
  return notes;
}

// Records both ways in which a control reports to its parent: WM_NOTIFY with a structure, and
// WM_COMMAND with the code in the high word of wParam. Both end up in Notes() in the order of
// arrival.
LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    auto* h = reinterpret_cast<NMHDR*>(lParam);
    Notification n{h->code, {}, {}};
    if (h->code == EN_SELCHANGE) n.sel = reinterpret_cast<SELCHANGE*>(lParam)->chrg;
    if (h->code == EN_REQUESTRESIZE) n.rc = reinterpret_cast<REQRESIZE*>(lParam)->rc;
    Notes().push_back(n);
    return 0;
  }
  if (msg == WM_COMMAND) Notes().push_back(Notification{HIWORD(wParam), {}, {}});
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Gives each test a fresh multiline rich edit inside a popup parent that records notifications.
// The helpers talk to the control through window messages, so the tests see what a caller of the
// control sees.
class RichEditWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    // Both window classes must be registered before the CreateWindowEx calls below name them.
    RegisterRichEditClass();
    WNDCLASS wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = "RichEditTestParent";
    RegisterClass(wc);
    parent_ = CreateWindowEx(0, "RichEditTestParent", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    edit_ = CreateWindowEx(0, RICHEDIT_CLASS, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL, 0, 0, 300, 200,
                           parent_, nullptr, nullptr, nullptr);
    // Comes last, so that neither an earlier test nor the creation of the windows leaves entries
    // behind that a test could take for its own.
    Notes().clear();
  }
  // Destroying the parent destroys its child window as well, so edit_ needs no call of its own.
  void TearDown() override { DestroyWindow(parent_); }

  LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessage(edit_, msg, w, l); }
  // Takes messages whose lParam is a pointer, string literals included; plain numbers go to the
  // overload above.
  template <class T>
  LRESULT Send(UINT msg, WPARAM w, T* p) {
    return SendMessage(edit_, msg, w, reinterpret_cast<LPARAM>(p));
  }
  // Without SFF_SELECTION the stream replaces the whole content. The stream may live on the stack
  // because SendMessage returns only when the message has been handled. Errors are not reported
  // here; a test that cares about dwError streams by itself.
  void LoadRtf(const std::string& rtf) {
    InStream in{rtf};
    EDITSTREAM es = in.Stream();
    Send(EM_STREAMIN, SF_RTF, &es);
  }
  // Positions count a paragraph end as one character; the pair 0, -1 selects the whole text.
  void SetSel(int a, int b) {
    CHARRANGE r{a, b};
    Send(EM_EXSETSEL, 0, &r);
  }
  std::string SelText() {
    CHARRANGE r;
    Send(EM_EXGETSEL, 0, &r);
    // One byte per position plus one for the closing zero that EM_GETSELTEXT writes. The returned
    // count then cuts the string to its real length: 3..8 needs 6 bytes and leaves 5.
    std::string s(static_cast<std::size_t>(r.cpMax - r.cpMin) + 1, '\0');
    s.resize(static_cast<std::size_t>(Send(EM_GETSELTEXT, 0, s.data())));
    return s;
  }
  std::string Text() { return GetWindowTextString(edit_); }
  // Selects the one character at cp to ask for its format, and leaves it selected. A test that
  // needs another selection afterwards has to set it again.
  CHARFORMATA FormatAt(int cp) {
    SetSel(cp, cp + 1);
    CHARFORMATA cf;
    Send(EM_GETCHARFORMAT, SCF_SELECTION, &cf);
    return cf;
  }
  // Without SFF_SELECTION the whole document is written, whatever is selected. The flags also
  // choose the format, so SF_TEXT gives plain text through the same path.
  std::string SaveRtf(DWORD flags = SF_RTF) {
    OutStream out;
    EDITSTREAM es = out.Stream();
    Send(EM_STREAMOUT, flags, &es);
    return out.data;
  }
  // Returns the start of the match or -1. The end of the match, which the message leaves in
  // chrgText, is dropped here.
  LONG Find(const char* what, DWORD flags, LONG from = 0, LONG to = -1) {
    FINDTEXTEXA ft;
    ft.chrg = CHARRANGE{from, to};
    ft.lpstrText = what;
    return static_cast<LONG>(Send(EM_FINDTEXTEX, flags, &ft));
  }

  HWND parent_ = nullptr;
  HWND edit_ = nullptr;
};

TEST_F(RichEditWindow, PositionsCountAParagraphEndAsOneCharacter) {
  SetWindowText(edit_, "ab\r\ncd\r\nef");
  EXPECT_EQ(Text(), "ab\r\ncd\r\nef");
  // The window text spells each of the two paragraph ends as CR LF and has 10 characters, while
  // the positions used below run only to 8.
  EXPECT_EQ(Send(WM_GETTEXTLENGTH), 10);
  // In positions, c is 3, d is 4, the second paragraph end is 5, and e and f are 6 and 7.
  SetSel(3, 8);
  EXPECT_EQ(SelText(), "cd\ref");
  TEXTRANGEA tr;
  char buffer[8];
  tr.chrg = CHARRANGE{1, 4};
  tr.lpstrText = buffer;
  // The result counts the three characters without the closing zero, for which the buffer must
  // have room too.
  EXPECT_EQ(Send(EM_GETTEXTRANGE, 0, &tr), 3);
  EXPECT_STREQ(buffer, "b\rc");
  // Position 2 is the first paragraph end itself. Replacing it removes the break, so "cd" joins
  // the Y of the inserted text.
  SetSel(2, 3);
  Send(EM_REPLACESEL, TRUE, "X\r\nY");
  EXPECT_EQ(Text(), "abX\r\nYcd\r\nef");
  CHARRANGE sel;
  Send(EM_EXGETSEL, 0, &sel);
  // The four inserted bytes become three positions, since CR LF counts once: 2 + 3 = 5.
  EXPECT_EQ(sel.cpMin, 5) << "the caret stands behind the inserted text";
  EXPECT_EQ(sel.cpMax, 5);
}

TEST_F(RichEditWindow, FindTextWholeWordAndMatchCase) {
  SetWindowText(edit_, "Summe [Summe total Netto] und summe; [Summe total Netto]x Summen");
  // The second bracketed text starts at 37 and is followed directly by an x, yet it passes as a
  // whole word: the bracket at its end is no word character, so no word runs on. "Summen" at 58,
  // in contrast, is refused for "Summe" as a whole word and found without that flag. The last row
  // lacks FR_DOWN and searches backwards from 63, past "Summen" to the word at 38.
  struct Case {
    const char* what;
    DWORD flags;
    LONG from;
    LONG expected;
  } cases[] = {
      {"[Summe total Netto]", FR_DOWN | FR_WHOLEWORD | FR_MATCHCASE, 0, 6},
      {"[Summe total Netto]", FR_DOWN | FR_WHOLEWORD | FR_MATCHCASE, 7, 37},
      {"[summe total netto]", FR_DOWN | FR_WHOLEWORD | FR_MATCHCASE, 0, -1},
      {"[summe total netto]", FR_DOWN | FR_WHOLEWORD, 0, 6},
      {"summe", FR_DOWN | FR_MATCHCASE, 0, 30},
      {"Summe", FR_DOWN | FR_WHOLEWORD | FR_MATCHCASE, 1, 7},
      {"Summe", FR_DOWN | FR_WHOLEWORD | FR_MATCHCASE, 39, -1},
      {"Summe", FR_DOWN | FR_MATCHCASE, 39, 58},
      {"Summe", FR_WHOLEWORD | FR_MATCHCASE, 63, 38},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.what, c.flags, c.from), c.expected) << c.what << " from " << c.from;
  // Sent directly instead of through Find, because the test wants the range of the match: "und"
  // covers 26 to 29, the end exclusive.
  FINDTEXTEXA ft;
  ft.chrg = CHARRANGE{0, -1};
  ft.lpstrText = "und";
  Send(EM_FINDTEXTEX, FR_DOWN, &ft);
  EXPECT_EQ(ft.chrgText.cpMin, 26);
  EXPECT_EQ(ft.chrgText.cpMax, 29);
}

TEST_F(RichEditWindow, StreamInOverTheSelectionKeepsTheSurroundingFormatting) {
  LoadRtf("{\\rtf1{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs26 Vorher {\\b [Originaltext]} nachher\\par\\qc Zweiter}");
  // "Vorher " fills the positions 0 to 6, and the bracketed text has 14 characters.
  SetSel(7, 21);
  ASSERT_EQ(SelText(), "[Originaltext]");
  InStream in{"{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\\i Fu\\'df 1\\par Fu\\'df 2\\par}"};
  // The 65 bytes need ten calls at this size, so control words are split between calls and the
  // reader must carry its state across them.
  in.chunk = 7;  // the callback hands out a few bytes at a time
  EDITSTREAM es = in.Stream();
  EXPECT_GT(Send(EM_STREAMIN, SF_RTF | SFF_SELECTION, &es), 0);
  EXPECT_EQ(es.dwError, 0u);
  EXPECT_GT(in.calls, 5);
  // The closing \par of the inserted RTF opens no paragraph of its own, so " nachher" follows
  // directly on the second inserted line.
  EXPECT_EQ(Text(), "Vorher Fu\xDF 1\r\nFu\xDF 2 nachher\r\nZweiter");
  // The inserted text has 11 positions and covers 7 to 17, so 20 lies in "nachher". Each call
  // moves the selection.
  CHARFORMATA before = FormatAt(0), inserted = FormatAt(7), after = FormatAt(20);
  EXPECT_STREQ(before.szFaceName, "Tahoma");
  // \fs26 counts half points: 13 points are 260 twips.
  EXPECT_EQ(before.yHeight, 260);
  EXPECT_STREQ(inserted.szFaceName, "Arial");
  EXPECT_TRUE(inserted.dwEffects & CFE_ITALIC);
  EXPECT_STREQ(after.szFaceName, "Tahoma");
  EXPECT_FALSE(after.dwEffects & CFE_ITALIC);
  PARAFORMAT pf;
  // The text in front of the second paragraph is now 26 positions long and its end takes one more,
  // so "Zweiter" starts at 27.
  SetSel(28, 28);
  Send(EM_GETPARAFORMAT, 0, &pf);
  EXPECT_EQ(pf.wAlignment, PFA_CENTER) << "the following paragraph keeps its format";
  // A single undo must take back the removal of the old text and the insertion together, with the
  // bold format of the old text restored.
  EXPECT_TRUE(Send(EM_UNDO));
  EXPECT_EQ(Text(), "Vorher [Originaltext] nachher\r\nZweiter");
  EXPECT_TRUE(FormatAt(8).dwEffects & CFE_BOLD);
}

TEST_F(RichEditWindow, FailingStreamStopsAndKeepsWhatWasRead) {
  InStream in{"{\\rtf1 first part\\par second part}"};
  in.chunk = 4;
  // The RTF header with its blank takes 7 of the 16 bytes, which leaves the nine characters "first
  // par".
  in.failAfter = 16;
  EDITSTREAM es = in.Stream();
  Send(EM_STREAMIN, SF_RTF, &es);
  // The control hands on the callback's own return value as the error of the stream.
  EXPECT_EQ(es.dwError, 0x80004005u);
  EXPECT_EQ(Text(), "first par");
  int calls = in.calls;
  // Four calls deliver four bytes each, and the fifth reports the failure.
  EXPECT_EQ(calls, 5) << "no call after the failure";
}

TEST_F(RichEditWindow, StreamOutRtfAndTextOfAllOrTheSelection) {
  LoadRtf("{\\rtf1{\\fonttbl{\\f0 Tahoma;}}\\f0 eins {\\b zwei}\\par drei \\u937?}");
  std::string all = SaveRtf();
  EXPECT_NE(all.find("\\b zwei\\b0"), std::string::npos) << all;
  // "zwei" covers 5 to 8; the paragraph end at 9 stays outside the selection.
  SetSel(5, 9);
  std::string part = SaveRtf(SF_RTF | SFF_SELECTION);
  EXPECT_EQ(part.find("eins"), std::string::npos);
  EXPECT_NE(part.find("zwei"), std::string::npos);
  SetSel(0, -1);
  // Text output is 8-bit: the omega becomes a question mark, and the paragraph end is written as
  // CR LF.
  EXPECT_EQ(SaveRtf(SF_TEXT | SFF_SELECTION), "eins zwei\r\ndrei ?");
  // What was saved loads back the same.
  SetWindowText(edit_, "");
  LoadRtf(all);
  // Comparing the saved strings covers formats as well as characters, as far as the writer puts
  // them out.
  EXPECT_EQ(SaveRtf(), all);
}

TEST_F(RichEditWindow, TypingDeletingAndMultiLevelUndo) {
  SetFocus(edit_);
  for (char c : std::string("Hallo")) Send(WM_CHAR, static_cast<unsigned char>(c));
  Send(WM_CHAR, '\r');
  for (char c : std::string("Welt")) Send(WM_CHAR, static_cast<unsigned char>(c));
  EXPECT_EQ(Text(), "Hallo\r\nWelt");
  // Backspace starts an undo step of its own instead of joining the typing before it.
  Send(WM_CHAR, 8);
  EXPECT_EQ(Text(), "Hallo\r\nWel");
  SetSel(0, 5);
  // With a selection, Delete removes just that; the paragraph end behind "Hallo" stays.
  Send(WM_KEYDOWN, VK_DELETE);
  EXPECT_EQ(Text(), "\r\nWel");
  EXPECT_TRUE(Send(EM_CANUNDO));
  // The steps come back in reverse: the deletion, the Backspace, then the typing, whose Return did
  // not split it into two steps.
  Send(EM_UNDO);
  EXPECT_EQ(Text(), "Hallo\r\nWel");
  Send(EM_UNDO);
  EXPECT_EQ(Text(), "Hallo\r\nWelt");
  Send(EM_UNDO);
  EXPECT_EQ(Text(), "") << "the typed text is one step";
  EXPECT_FALSE(Send(EM_CANUNDO));
  // One redo brings back the typing step alone, not the Backspace that followed it.
  Send(EM_REDO);
  EXPECT_EQ(Text(), "Hallo\r\nWelt");
  EXPECT_TRUE(Send(EM_GETMODIFY));
  Send(EM_SETREADONLY, TRUE);
  Send(WM_CHAR, 'x');
  EXPECT_EQ(Text(), "Hallo\r\nWelt") << "read-only refuses typing";
}

TEST_F(RichEditWindow, FormattingTheSelectionAndTheInsertionPoint) {
  SetWindowText(edit_, "abc def");
  SetSel(4, 7);
  CHARFORMATA cf;
  // dwMask names the fields that count: the face and the size of the selected text stay as they
  // are, because their bits are missing.
  cf.dwMask = CFM_BOLD | CFM_COLOR;
  cf.dwEffects = CFE_BOLD;
  cf.crTextColor = RGB(0, 128, 0);
  Send(EM_SETCHARFORMAT, SCF_SELECTION, &cf);
  // Covers "c " in the plain part and "de" in the bold part, so bold differs within the selection
  // while the face is the same throughout.
  SetSel(2, 6);
  CHARFORMATA mixed;
  Send(EM_GETCHARFORMAT, SCF_SELECTION, &mixed);
  EXPECT_FALSE(mixed.dwMask & CFM_BOLD) << "bold is not consistent over the selection";
  EXPECT_TRUE(mixed.dwMask & CFM_FACE);
  // A format set at an empty selection applies to what is typed there.
  SetSel(3, 3);
  CHARFORMATA italic;
  italic.dwMask = CFM_ITALIC;
  italic.dwEffects = CFE_ITALIC;
  Send(EM_SETCHARFORMAT, SCF_SELECTION, &italic);
  // The waiting italic format goes to the typed character, which lands at position 3; its
  // neighbour at 2 must not pick it up.
  Send(WM_CHAR, 'X');
  EXPECT_EQ(Text(), "abcX def");
  EXPECT_TRUE(FormatAt(3).dwEffects & CFE_ITALIC);
  EXPECT_FALSE(FormatAt(2).dwEffects & CFE_ITALIC);
  // Paragraph formats in the PARAFORMAT way: the first line absolute, the others relative to it.
  PARAFORMAT pf;
  pf.dwMask = PFM_ALIGNMENT | PFM_STARTINDENT | PFM_OFFSET | PFM_NUMBERING | PFM_TABSTOPS;
  pf.wAlignment = PFA_RIGHT;
  pf.dxStartIndent = 360;
  pf.dxOffset = 360;
  pf.wNumbering = PFN_BULLET;
  pf.cTabCount = 2;
  pf.rgxTabs[0] = 720;
  pf.rgxTabs[1] = 1440;
  // The document has one paragraph, so it does not matter that FormatAt left another selection
  // behind.
  Send(EM_SETPARAFORMAT, 0, &pf);
  PARAFORMAT got;
  Send(EM_GETPARAFORMAT, 0, &got);
  EXPECT_EQ(got.wAlignment, PFA_RIGHT);
  EXPECT_EQ(got.dxStartIndent, 360);
  EXPECT_EQ(got.dxOffset, 360);
  EXPECT_EQ(got.wNumbering, PFN_BULLET);
  EXPECT_EQ(got.cTabCount, 2);
  std::string rtf = SaveRtf();
  // RTF counts the other way round: the left indent is 360 + 360 = 720, and the first line is
  // given relative to it as 360 - 720 = -360.
  EXPECT_NE(rtf.find("\\qr\\li720\\fi-360\\tx720\\tx1440"), std::string::npos) << rtf;
}

TEST_F(RichEditWindow, NotificationsFollowTheEventMask) {
  SetWindowText(edit_, "one two");
  SetSel(1, 2);
  EXPECT_TRUE(Notes().empty()) << "no notifications without an event mask";
  // The mask is set only after the first selection change, so both states are covered: silence
  // without it, messages with it.
  Send(EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE | ENM_REQUESTRESIZE);
  SetSel(2, 5);
  ASSERT_FALSE(Notes().empty());
  EXPECT_EQ(Notes().back().code, EN_SELCHANGE);
  EXPECT_EQ(Notes().back().sel.cpMin, 2);
  EXPECT_EQ(Notes().back().sel.cpMax, 5);
  // Emptied so that the EN_SELCHANGE looked for next can come only from the replacement.
  Notes().clear();
  Send(EM_REPLACESEL, TRUE, "1\r\n2\r\n3");
  // Asks whether a code occurs at all; the order and number of the notifications are left open.
  auto has = [](UINT code) {
    return std::any_of(Notes().begin(), Notes().end(), [&](const Notification& n) { return n.code == code; });
  };
  EXPECT_TRUE(has(EN_CHANGE));
  EXPECT_TRUE(has(EN_SELCHANGE));
  EXPECT_TRUE(has(EN_REQUESTRESIZE)) << "the content grew by two lines";
  Notes().clear();
  // Asks for the size without a change of the content. Exactly one notification must answer, with
  // a rectangle high enough for the three lines.
  Send(EM_REQUESTRESIZE);
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_GT(Notes()[0].rc.bottom - Notes()[0].rc.top, 30);
}

TEST_F(RichEditWindow, FormatRangeDrawsOntoAnyDeviceAndReportsTheNextCharacter) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
  SetWindowText(edit_, text.c_str());
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(300, 200, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, 300, 200};
  // A white ground lets the pixel counts below treat any other colour as something drawn.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  FORMATRANGE fr;
  fr.hdc = fr.hdcTarget = dc;
  // The rectangle is in twips, 1440 to the inch: at 96 dpi, 100 pixels are 1500 twips.
  fr.rc = RECT{0, 0, 300 * 1440 / dpi, 100 * 1440 / dpi};
  fr.rcPage = fr.rc;
  fr.chrg = CHARRANGE{0, -1};
  // With FALSE the control only measures. The result is the position of the first character that
  // no longer fits, which is where the next page starts.
  LRESULT measured = Send(EM_FORMATRANGE, FALSE, &fr);
  EXPECT_GT(measured, 0);
  EXPECT_LT(measured, Send(WM_GETTEXTLENGTH)) << "a page of 100 pixels holds part of 40 lines";
  EXPECT_LE(fr.rc.bottom, 100 * 1440 / dpi);
  int dark = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) dark += GetPixel(dc, x, y) != RGB(255, 255, 255);
  EXPECT_EQ(dark, 0) << "a measuring call draws nothing";
  // The control may change the rectangle to the height it used, so it is set afresh before each
  // call.
  fr.rc = RECT{0, 0, 300 * 1440 / dpi, 100 * 1440 / dpi};
  EXPECT_EQ(Send(EM_FORMATRANGE, TRUE, &fr), measured);
  // Non-white pixels are counted by half of the bitmap. White ones go into dark, which has been
  // checked already and is not read again; the conditional needs some counter for them.
  int above = 0, below = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) (GetPixel(dc, x, y) != RGB(255, 255, 255) ? (y < 100 ? above : below) : dark)++;
  EXPECT_GT(above, 50);
  EXPECT_EQ(below, 0) << "nothing is drawn outside the rectangle";
  // Page by page the whole text is formatted.
  CHARRANGE everything{0, -1};
  // Selecting 0, -1 and reading the selection back turns -1 into the real end of the text in
  // positions. WM_GETTEXTLENGTH would not serve, as it counts CR LF as two.
  Send(EM_EXSETSEL, 0, &everything);
  Send(EM_EXGETSEL, 0, &everything);
  LONG next = 0;
  int pages = 0;
  // The page limit is a second guard besides the check for progress below: a control that returned
  // the same position again would otherwise loop for ever.
  while (next < everything.cpMax && pages < 100) {
    fr.rc = RECT{0, 0, 300 * 1440 / dpi, 100 * 1440 / dpi};
    fr.chrg = CHARRANGE{next, -1};
    LONG n = static_cast<LONG>(Send(EM_FORMATRANGE, FALSE, &fr));
    ASSERT_GT(n, next);
    next = n;
    ++pages;
  }
  EXPECT_EQ(next, everything.cpMax);
  EXPECT_GT(pages, 2);
  // A null range draws nothing; it tells the control to free what it kept between the formatting
  // calls.
  Send(EM_FORMATRANGE, 0, LPARAM{0});
  // The old bitmap goes back into the device context first, because a bitmap that is still
  // selected must not be deleted.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

TEST_F(RichEditWindow, PaintsTextAndTheSelectionWhereTheLayoutPutsIt) {
  SetWindowText(edit_, "Erste Zeile\r\nZweite Zeile");
  SetFocus(edit_);
  SetSel(0, 5);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(300, 200, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  // Counts the pixels that have exactly this colour, which finds the filled background of the
  // selection.
  auto count = [&](COLORREF c) {
    int n = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) n += GetPixel(dc, x, y) == c;
    return n;
  };
  // A device context in wParam makes the window paint into the bitmap instead of onto the screen.
  Send(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  int highlighted = count(GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_GT(highlighted, 20);
  POINT second;
  // Here wParam points to the result and lParam is the position. The first paragraph has 11
  // characters and its end takes one, so 12 is the Z of the second.
  Send(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&second), 12);
  EXPECT_GT(second.y, 5) << "the second paragraph is on the next line";
  // One pixel to the right and two down, so that the point lies inside the character and not on
  // its edge.
  POINT hit{second.x + 1, second.y + 2};
  EXPECT_EQ(Send(EM_CHARFROMPOS, 0, &hit), 12);
  SetFocus(parent_);
  // Paints over the same bitmap, so a count of zero also shows that the earlier highlight was
  // painted over.
  Send(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  EXPECT_EQ(count(GetSysColor(COLOR_HIGHLIGHT)), 0) << "the selection is hidden without the focus";
  Send(EM_HIDESELECTION, FALSE, TRUE);
  Send(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  EXPECT_GT(count(GetSysColor(COLOR_HIGHLIGHT)), 20) << "unless hiding the selection is switched off";
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

TEST_F(RichEditWindow, WordWrapAndLines) {
  std::string words;
  for (int i = 0; i < 30; ++i) words += "Wort ";
  SetWindowText(edit_, (words + "\r\nkurz").c_str());
  LRESULT wrapped = Send(EM_GETLINECOUNT);
  EXPECT_GT(wrapped, 3) << "long paragraphs wrap at the window's width";
  // A line width of 1 instead of 0 switches off wrapping at the window's width.
  Send(EM_SETTARGETDEVICE, 0, 1);
  EXPECT_EQ(Send(EM_GETLINECOUNT), 2) << "without word wrap every paragraph is one line";
  // The 30 words of five characters fill the positions 0 to 149, the paragraph end is 150, and
  // "kurz" starts at 151.
  EXPECT_EQ(Send(EM_LINEINDEX, 1), 151);
  // EM_LINELENGTH takes a character position, not a line number, unlike EM_LINEINDEX above.
  EXPECT_EQ(Send(EM_LINELENGTH, 151), 4);
  EXPECT_EQ(Send(EM_LINEFROMCHAR, 152), 1);
}

// ---- the clipboard keys --------------------------------------------------------------------------------

// Another program's text on the desktop clipboard: plain text, with RTF when given.
void OfferAsAnotherProgram(const char* utf8, const char* rtf = nullptr) {
  // The clipboard takes ownership of the object in setMimeData, so it is not deleted here.
  auto* mime = new QMimeData;
  mime->setText(QString::fromUtf8(utf8));
  if (rtf) mime->setData("text/rtf", rtf);
  QGuiApplication::clipboard()->setMimeData(mime);
}

// The clipboard as another program reads it: text/plain (UTF-8) and text/rtf.
std::string DesktopText() { return QGuiApplication::clipboard()->mimeData()->data("text/plain").toStdString(); }
std::string DesktopRtf() { return QGuiApplication::clipboard()->mimeData()->data("text/rtf").toStdString(); }

// Adds key presses that travel the whole way through the message loop, where the base class sends
// messages straight to the control.
class RichEditKeys : public RichEditWindow {
 protected:
  // The key pressed with its modifier through the input queue, as the user presses it.
  void Chord(UINT modifier, UINT vk) {
    // The modifier goes down first and up last, so it is held during both events of the other key.
    SimulateKey(edit_, modifier, true);
    SimulateKey(edit_, vk, true);
    SimulateKey(edit_, vk, false);
    SimulateKey(edit_, modifier, false);
    Pump();
  }
  void Press(UINT vk) {
    SimulateKey(edit_, vk, true);
    SimulateKey(edit_, vk, false);
    Pump();
  }
  // TranslateMessage puts the character message of a key into the queue, and the same loop fetches
  // it, so one call handles a key press completely. No window filter is given, so messages for
  // other windows of the thread are dispatched too.
  void Pump() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  // Text() is 8-bit and would show a question mark for omega or an emoji. Saving as RTF and
  // reading it back keeps the UTF-16 units, at the price of relying on the writer and the reader
  // as well.
  std::u16string Chars() { return ReadRtf(SaveRtf(), CharFormat()).text.Chars(); }
};

// The six clipboard keys x an empty and a real selection: copy and cut put the selection out as Unicode text
// and RTF, paste takes another program's text, each change is one undo step; nothing happens without a
// selection to copy.
TEST_F(RichEditKeys, TheClipboardKeysCopyCutAndPasteUnicodeText) {
  enum TAction { Copy, Cut, Paste };
  struct Key {
    const char* name;
    UINT modifier, vk;
    TAction action;
  } keys[] = {{"Ctrl+C", VK_CONTROL, 'C', Copy},     {"Ctrl+Insert", VK_CONTROL, VK_INSERT, Copy},
              {"Ctrl+X", VK_CONTROL, 'X', Cut},      {"Shift+Delete", VK_SHIFT, VK_DELETE, Cut},
              {"Ctrl+V", VK_CONTROL, 'V', Paste},    {"Shift+Insert", VK_SHIFT, VK_INSERT, Paste}};
  const std::u16string original = u"Hallo \u03A9 Welt \U0001F600", theirs = u"Fremd \u0416";
  for (const Key& key : keys) {
    // In UTF-16 units, 6..8 is the omega with its blank, 13..15 the two halves of the emoji, and
    // 5..5 a bare caret.
    for (CHARRANGE sel : {CHARRANGE{6, 8}, CHARRANGE{13, 15}, CHARRANGE{5, 5}}) {
      SCOPED_TRACE(std::string(key.name) + " on " + std::to_string(sel.cpMin) + ".." + std::to_string(sel.cpMax));
      LoadRtf("{\\rtf1 Hallo \\u937? Welt \\u-10179?\\u-8704?\\par}");
      ASSERT_EQ(Chars(), original);
      // Set again in each round, so that a key that puts nothing out is recognised by this text
      // still being there.
      OfferAsAnotherProgram("Fremd Ж");
      SetFocus(edit_);
      SetSel(sel.cpMin, sel.cpMax);
      Chord(key.modifier, key.vk);
      const std::u16string selected = original.substr(static_cast<std::size_t>(sel.cpMin),
                                                      static_cast<std::size_t>(sel.cpMax - sel.cpMin));
      const bool putOut = key.action != Paste && !selected.empty();
      // After a paste, or without a selection, the other program's text must still be on the
      // clipboard.
      EXPECT_EQ(QString::fromStdString(DesktopText()).toStdU16String(), putOut ? selected : theirs);
      if (putOut) {
        EXPECT_EQ(ReadRtf(DesktopRtf(), CharFormat()).text.Chars(), selected) << DesktopRtf();
      }
      std::u16string expected = original;
      if (key.action == Cut) expected.erase(static_cast<std::size_t>(sel.cpMin), selected.size());
      if (key.action == Paste) expected.replace(static_cast<std::size_t>(sel.cpMin), selected.size(), theirs);
      EXPECT_EQ(Chars(), expected);
      // Undo is tried only where the key changed the text; elsewhere it would not be testing that
      // key.
      if (expected != original) {
        Send(EM_UNDO);
        EXPECT_EQ(Chars(), original) << "one undo step";
      }
    }
  }
}

// A paste takes another program's RTF before its plain text, with its formatting; a read-only window pastes
// and cuts nothing but copies.
TEST_F(RichEditKeys, PasteTakesRtfFirstAndReadOnlyOnlyCopies) {
  LoadRtf("{\\rtf1 ab\\par}");
  OfferAsAnotherProgram("plain", "{\\rtf1 {\\b Fett}\\u937?\\par}");
  SetFocus(edit_);
  SetSel(1, 1);
  Chord(VK_CONTROL, 'V');
  // The bold word covers 1 to 4 and the omega 5. The closing \par of the pasted RTF adds no break
  // in front of the b.
  EXPECT_EQ(Chars(), u"aFett\u03A9b");
  EXPECT_TRUE(FormatAt(2).dwEffects & CFE_BOLD);
  EXPECT_FALSE(FormatAt(5).dwEffects & CFE_BOLD);
  Send(EM_SETREADONLY, TRUE);
  SetSel(0, 2);
  Chord(VK_CONTROL, 'X');
  Chord(VK_SHIFT, VK_INSERT);
  EXPECT_EQ(Chars(), u"aFett\u03A9b");
  // The refused cut must leave the clipboard alone as well as the text.
  EXPECT_EQ(DesktopText(), "plain");
  // Copies "aF", for which the refused cut and paste must have kept the selection 0..2.
  Chord(VK_CONTROL, VK_INSERT);
  EXPECT_EQ(DesktopText(), "aF") << "read-only copies";
}

// Keys whose text lies outside Windows-1252 reach the window as WM_UNICHAR (it answers the probe) and are
// typed as they are; a character outside the BMP is one character to the caret keys, Backspace and Delete. The
// RTF holds what Windows-1252 lacks as \u words with a "?" for readers without Unicode, the rest as before.
TEST_F(RichEditKeys, TypesEveryCharacterAndKeepsAPairWhole) {
  SetFocus(edit_);
  EXPECT_EQ(Send(WM_UNICHAR, UNICODE_NOCHAR), TRUE);
  for (const char16_t* typed : {u"a", u"\u0416", u"\U0001F600", u"\u20AC", u"\u4E2D", u"b"}) {
    SimulateKey(edit_, 'A', true, WideString(typed));
    SimulateKey(edit_, 'A', false);
  }
  Pump();
  // Both values must be dropped without a trace: the text checked next has neither half a pair nor
  // a replacement character.
  Send(WM_UNICHAR, 0xD83D);    // half a pair
  Send(WM_UNICHAR, 0x110000);  // no code point
  EXPECT_EQ(Chars(), u"a\u0416\U0001F600\u20AC\u4E2Db");
  const std::string rtf = SaveRtf();
  EXPECT_NE(rtf.find("a\\u1046?\\u-10179?\\u-8704?\\'80\\u20013?b"), std::string::npos) << rtf;
  EXPECT_EQ(Text(), "a???\x80?b") << "the 8-bit text: \"?\" for each unit Windows-1252 lacks, positions kept";

  // The pair fills the positions 2 and 3. The first two rows cross it in one step of two units,
  // and the other two move by one unit beside it.
  const struct {
    UINT vk;
    int from;
    CHARRANGE after;
  } moves[] = {{VK_LEFT, 4, {2, 2}}, {VK_RIGHT, 2, {4, 4}}, {VK_LEFT, 2, {1, 1}}, {VK_RIGHT, 4, {5, 5}}};
  for (const auto& m : moves) {
    SetSel(m.from, m.from);
    Press(m.vk);
    CHARRANGE r;
    Send(EM_EXGETSEL, 0, &r);
    EXPECT_EQ(r.cpMin, m.after.cpMin) << "key " << m.vk << " from " << m.from;
  }
  SetSel(3, 3);  // inside the pair: the caret goes in front of it
  CHARRANGE r;
  Send(EM_EXGETSEL, 0, &r);
  EXPECT_EQ(r.cpMin, 2);
  // The caret stands behind the pair, and one Backspace has to remove both units.
  SetSel(4, 4);
  Send(WM_CHAR, 8);
  EXPECT_EQ(Chars(), u"a\u0416\u20AC\u4E2Db");
  Send(EM_UNDO);
  EXPECT_EQ(Chars(), u"a\u0416\U0001F600\u20AC\u4E2Db");
  SetSel(2, 2);
  Send(WM_KEYDOWN, VK_DELETE);
  EXPECT_EQ(Chars(), u"a\u0416\u20AC\u4E2Db");
}

// A cut while another window holds the clipboard open puts nothing out and keeps the selection.
TEST_F(RichEditKeys, ACutThatTheClipboardRefusesKeepsTheText) {
  LoadRtf("{\\rtf1 Hallo Welt\\par}");
  OfferAsAnotherProgram("theirs");
  SetFocus(edit_);
  SetSel(0, 5);
  // The parent holds the clipboard open, so both the key and the WM_CUT message meet a clipboard
  // that cannot be opened.
  ASSERT_TRUE(OpenClipboard(parent_));
  Chord(VK_CONTROL, 'X');
  Send(WM_CUT);
  CloseClipboard();
  EXPECT_EQ(Chars(), u"Hallo Welt");
  EXPECT_EQ(DesktopText(), "theirs");
  // No SetSel comes first: this cut succeeds only if the refused ones left 0..5 selected.
  Chord(VK_CONTROL, 'X');
  EXPECT_EQ(Chars(), u" Welt") << "the clipboard free again";
  EXPECT_EQ(DesktopText(), "Hallo");
}

}  // namespace
}  // namespace qz
