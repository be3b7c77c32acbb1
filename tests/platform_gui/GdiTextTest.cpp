/*
 * Checks that measuring and drawing text agree with each other. The tests run on the GdiText
 * fixture, whose canvas has an 11-pixel Tahoma font selected, and mostly state what they expect
 * through Width and the metrics in tm_ instead of fixed glyph sizes. Where the look matters, they
 * compare the pixels of two drawings made in different ways, or the box around the ink. A test
 * that selects another font on the shared canvas puts font_ back before deleting its own, because
 * a selected font cannot be deleted.
 */
#include "platform/gui/Gdi.h"
#include "platform/rtl/Cp1252.h"
#include "tests/platform_gui/GdiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qz {
namespace {

using test::GdiCanvas;

constexpr COLORREF kWhite = RGB(255, 255, 255);

// A canvas with Tahoma -11 selected.
class GdiText : public ::testing::Test {
 protected:
  // The negative height asks for characters 11 pixels high without internal leading; the cell in
  // tm_ is higher than that.
  GdiText() : canvas_(200, 60) {
    font_ = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    old_ = SelectObject(canvas_.dc(), font_);
    GetTextMetrics(canvas_.dc(), &tm_);
  }
  // The font has to leave the context before it is deleted. The canvas is still alive here, since
  // members are destroyed after this body.
  ~GdiText() override {
    SelectObject(canvas_.dc(), old_);
    DeleteObject(font_);
  }
  HDC dc() const { return canvas_.dc(); }
  // Measures with the font and character spacing selected at the moment, so values taken before
  // and after such a change cannot be compared.
  int Width(const char* text) const {
    SIZE size{};
    GetTextExtentPoint32(dc(), text, static_cast<int>(std::strlen(text)), &size);
    return size.cx;
  }

  GdiCanvas canvas_;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
  TEXTMETRIC tm_;
};

TEST_F(GdiText, TahomaMetricsArePlausible) {
  EXPECT_NEAR(tm_.tmHeight, 13, 1);
  EXPECT_EQ(tm_.tmHeight, tm_.tmAscent + tm_.tmDescent);
  // Cell height less internal leading gives back the 11 that the fixture asked for.
  EXPECT_EQ(tm_.tmHeight - tm_.tmInternalLeading, 11);
  EXPECT_GE(tm_.tmAveCharWidth, 4);
  EXPECT_LE(tm_.tmAveCharWidth, 7);
  EXPECT_EQ(tm_.tmWeight, FW_NORMAL);
  char face[32];
  GetTextFace(dc(), sizeof face, face);
  EXPECT_STREQ(face, "Tahoma");

  // A positive height is the cell height.
  HFONT cell = CreateFont(20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(dc(), cell);
  TEXTMETRIC big;
  GetTextMetrics(dc(), &big);
  EXPECT_NEAR(big.tmHeight, 20, 1);
  EXPECT_EQ(big.tmWeight, FW_BOLD);
  SelectObject(dc(), font_);
  DeleteObject(cell);
}

TEST_F(GdiText, ExtentsAddUpCharacterWidths) {
  const char* text = "Preis 12,50";
  int widths[256];
  ASSERT_TRUE(GetCharWidth32(dc(), 0, 255, widths));
  int sum = 0;
  // The cast matters where char is signed: a byte above 0x7F would otherwise index before the
  // array.
  for (const char* p = text; *p; ++p) sum += widths[static_cast<unsigned char>(*p)];
  EXPECT_EQ(Width(text), sum);
  EXPECT_GT(sum, 30);

  int fit = -1, extents[11];
  SIZE size;
  // The limit is exactly the width of the first five characters, so five fit. The extents are
  // running totals: entry 4 covers "Preis" and entry 10 the whole text, past the limit.
  ASSERT_TRUE(GetTextExtentExPoint(dc(), text, 11, Width("Preis"), &fit, extents, &size));
  EXPECT_EQ(fit, 5);
  EXPECT_EQ(extents[4], Width("Preis"));
  EXPECT_EQ(extents[10], sum);
  EXPECT_EQ(size.cy, tm_.tmHeight);

  SetTextCharacterExtra(dc(), 2);
  EXPECT_EQ(Width("abc"), Width("a") + Width("b") + Width("c"));
  // The extra 2 pixels are added after each character, which makes 4 for two of them.
  EXPECT_EQ(Width("ab") - 4, widths['a'] + widths['b']);
}

TEST_F(GdiText, CalcRectSingleAndMultiLine) {
  RECT r{10, 5, 10, 5};
  // DT_CALCRECT draws nothing: it keeps the top left corner, moves right and bottom to the end of
  // the text and returns the height.
  EXPECT_EQ(DrawText(dc(), "Hallo Welt", -1, &r, DT_CALCRECT | DT_SINGLELINE), tm_.tmHeight);
  EXPECT_EQ(r, (RECT{10, 5, 10 + Width("Hallo Welt"), 5 + tm_.tmHeight}));
  RECT reversed{8, 0, 0, 5};  // the right side is where the text ends, whatever it was before
  DrawText(dc(), "Gruppe", -1, &reversed, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(reversed, (RECT{8, 0, 8 + Width("Gruppe"), tm_.tmHeight}));

  RECT m{0, 0, 0, 0};
  EXPECT_EQ(DrawText(dc(), "eins\r\nzwei drei\nvier", -1, &m, DT_CALCRECT), 3 * tm_.tmHeight);
  // Both "\r\n" and "\n" end a line, and the widest of the three lines sets the right side.
  EXPECT_EQ(m.right, Width("zwei drei"));

  RECT empty{0, 0, 50, 0};
  // Empty text still counts as one line high, but its right side falls back from 50 to the left
  // edge.
  EXPECT_EQ(DrawText(dc(), "", 0, &empty, DT_CALCRECT), tm_.tmHeight);
  EXPECT_EQ(empty.right, 0);
}

TEST_F(GdiText, WordBreakWrapsAtBlanks) {
  const int room = Width("aaa bbb") + 2;
  RECT r{0, 0, room, 0};
  EXPECT_EQ(DrawText(dc(), "aaa bbb ccc ddd", -1, &r, DT_CALCRECT | DT_WORDBREAK), 2 * tm_.tmHeight);
  // The blank at which the line breaks is not part of the measured width.
  EXPECT_EQ(r.right, Width("aaa bbb"));

  // A word longer than the line stays whole, or is broken in edit-control mode.
  RECT w{0, 0, Width("abc"), 0};
  EXPECT_EQ(DrawText(dc(), "abcdefghij", -1, &w, DT_CALCRECT | DT_WORDBREAK), tm_.tmHeight);
  EXPECT_EQ(w.right, Width("abcdefghij"));
  RECT e{0, 0, Width("abc"), 0};
  // With room for about three letters a line, ten letters need at least three lines.
  EXPECT_GE(DrawText(dc(), "abcdefghij", -1, &e, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL), 3 * tm_.tmHeight);
}

// Wrapped lines as drawn: each case's text, in a box `fitting` plus `slack` pixels wide and `rows` lines high
// (0: as high as the canvas), shows `lines` as they look drawn one by one, clipped to the box; the height
// returned counts them all.
TEST_F(GdiText, WrappedLinesBreakWhereTheyAlwaysDid) {
  // The box width is given as a text that fits it, so a case does not depend on the exact pixel
  // widths of the font.
  struct Case {
    std::string text;
    const char* fitting;
    int slack;
    UINT flags;
    int rows;
    std::vector<std::string> lines;
  };
  // The two flag sets differ in what happens to a word wider than the box: `wrap` keeps it whole,
  // `edit` cuts it between letters.
  const UINT wrap = DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;
  const UINT edit = wrap | DT_EDITCONTROL;
  std::string unbroken, spaced;
  // This gives one word of 2100 letters, and 300 words of seven letters each followed by a blank.
  for (int i = 0; i < 300; ++i) {
    unbroken += "abcdefg";
    spaced += "abcdefg ";
  }
  // In the first case 24 letters meet room for 7 and give 7 + 7 + 7 + 3. Further down, blanks at a
  // break vanish, an empty line is kept, a final newline adds no line, and a box one pixel wide
  // still takes one letter a line. With DT_END_ELLIPSIS a word that is too long is shortened
  // instead of cut. In `edit` mode a line that no longer fits the height is neither drawn nor
  // counted, while `wrap` counts all 300.
  const std::vector<Case> cases = {
      {"abcdefgabcdefgabcdefgabc", "abcdefg", 1, edit, 0, {"abcdefg", "abcdefg", "abcdefg", "abc"}},
      {"Rohr abcdefgabcdefgab Muffe", "abcdefg", 1, edit, 0, {"Rohr", "abcdefg", "abcdefg", "ab", "Muffe"}},
      {"Rohr abcdefgabcdefgab Muffe", "abcdefg", 1, wrap, 0, {"Rohr", "abcdefgabcdefgab", "Muffe"}},
      {"\tabcdefgabcdefg x\tyz", "abcdefg", 20, edit, 0, {"\ta", "bcdefgabcd", "efg x", "\ty", "z"}},
      {"eins\r\n\r\nabcdefgabcdefgab\nzwei drei  \n", "abcdefg", 1, edit, 0,
       {"eins", "", "abcdefg", "abcdefg", "ab", "zwei", "drei"}},
      {"ab   cd   ef gh", "ab c", 0, edit, 0, {"ab", "cd", "ef", "gh"}},
      {"abc", "", 1, edit, 0, {"a", "b", "c"}},
      {"Rohr abcdefgabcdefgab Muffe", "abcdefg", 1, edit | DT_END_ELLIPSIS, 0, {"Rohr", "abcde...", "Muffe"}},
      {"Rohr Muffe Bogen Flansch", "Rohr Muffe", 0, edit | DT_END_ELLIPSIS, 2, {"Rohr Muffe", "Bogen..."}},
      {unbroken, "abcdefg", 1, edit, 3, {"abcdefg", "abcdefg", "abcdefg"}},
      {unbroken, "abcdefg", 1, edit | DT_END_ELLIPSIS, 2, {"abcde..."}},
      {spaced, "abcdefg", 1, edit | DT_END_ELLIPSIS, 2, {"abcdefg", "abcde..."}},
      {spaced, "abcdefg", 1, wrap, 3, std::vector<std::string>(300, "abcdefg")},  // clipped, all counted
  };
  constexpr int kSide = 200;
  test::GdiCanvas drawn(kSide, kSide), expected(kSide, kSide);
  // Copies the whole bitmap at once, 4 bytes a pixel, which spares 40,000 GetPixel calls for each
  // comparison.
  const auto pixels = [](const test::GdiCanvas& canvas) {
    std::vector<char> bits(kSide * kSide * 4);
    EXPECT_EQ(GetBitmapBits(canvas.bitmap(), static_cast<LONG>(bits.size()), bits.data()), kSide * kSide * 4);
    return bits;
  };
  // Both canvases need the same font and mode for their pixels to match. They are destroyed at the
  // end of the test, before the fixture deletes the font.
  for (HDC dc : {drawn.dc(), expected.dc()}) {
    SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const int room = Width(c.fitting) + c.slack;
    // The 2 extra pixels let one more line start inside the box, which shows whether it is left
    // out or drawn clipped.
    const int height = c.rows ? c.rows * tm_.tmHeight + 2 : kSide;
    const int linesHeight = static_cast<int>(c.lines.size()) * tm_.tmHeight;
    expected.Clear(kWhite);
    int widest = 0;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const std::string& line = c.lines[i];
      const int top = static_cast<int>(i) * tm_.tmHeight;
      // The bottom is cut at the box, so a line that starts in the spare pixels is expected only
      // in part.
      RECT one{0, top, room, std::min(top + tm_.tmHeight, height)};
      if (top < height) DrawText(expected.dc(), line.c_str(), -1, &one, DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS);
      RECT size{0, 0, 0, 0};
      // Lines below the box are measured as well, because the calculated rectangle has to be as
      // wide as the widest line of all.
      DrawText(expected.dc(), line.c_str(), -1, &size, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS);
      widest = std::max<int>(widest, size.right);
    }
    // The wide text has to wrap exactly as the ANSI text does.
    for (const bool wide : {false, true}) {
      drawn.Clear(kWhite);
      RECT box{0, 0, room, height};
      EXPECT_EQ(wide ? DrawTextW(drawn.dc(), AnsiToWide(c.text).c_str(), -1, &box, c.flags)
                     : DrawText(drawn.dc(), c.text.c_str(), -1, &box, c.flags),
                linesHeight);
      // Comparing inside EXPECT_TRUE keeps a failure from printing 160,000 bytes.
      EXPECT_TRUE(pixels(drawn) == pixels(expected)) << (wide ? "DrawTextW" : "DrawText");
    }
    if (c.rows) continue;  // measuring lays out every line
    RECT calc{0, 0, room, 0};
    EXPECT_EQ(DrawText(drawn.dc(), c.text.c_str(), -1, &calc, c.flags | DT_CALCRECT), linesHeight);
    EXPECT_EQ(calc, (RECT{0, 0, widest, linesHeight}));
  }
  // Measuring a long unbroken word counts every line cut from it.
  RECT calc{0, 0, Width("abcdefg") + 1, 0};
  // The rectangle starts with no height at all, yet each of the 300 pieces counts, since measuring
  // does not stop at the bottom.
  EXPECT_EQ(DrawText(dc(), unbroken.c_str(), -1, &calc, edit | DT_CALCRECT), 300 * tm_.tmHeight);
  EXPECT_EQ(calc.right, Width("abcdefg"));
}

TEST_F(GdiText, EllipsesShortenToTheRectangle) {
  // DT_MODIFYSTRING writes the shortened text back, so this has to be a writable array with room
  // to spare.
  char text[64] = "Ein sehr langer Text ohne Ende";
  const int room = Width("Ein sehr");
  RECT r{0, 0, room, 20};
  ASSERT_GT(DrawTextEx(dc(), text, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING, nullptr), 0);
  const std::string shown = text;
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  EXPECT_LE(Width(text), room);
  // Searching backwards from position 0 tests for a prefix: what stands before the dots must be
  // the unchanged start of the text.
  EXPECT_EQ(std::string("Ein sehr langer").rfind(shown.substr(0, shown.size() - 3), 0), 0u);

  char path[64] = "C:\\Programme\\Kasse\\Daten\\beleg.txt";
  const int pathRoom = Width("C:\\Pro...\\beleg.txt");
  RECT p{0, 0, pathRoom, 20};
  DrawTextEx(dc(), path, -1, &p, DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_MODIFYSTRING, nullptr);
  const std::string shortened = path;
  EXPECT_NE(shortened.find("..."), std::string::npos);
  // The dots go into the middle of the path; the last ten characters, the backslash and the name
  // behind it, stay whole.
  EXPECT_EQ(shortened.substr(shortened.size() - 10), "\\beleg.txt");
  EXPECT_LE(Width(path), pathRoom);

  // Without DT_MODIFYSTRING the caller's text stays as it is.
  char kept[32] = "Noch ein langer Text";
  DrawTextEx(dc(), kept, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS, nullptr);
  EXPECT_STREQ(kept, "Noch ein langer Text");
}

TEST_F(GdiText, PrefixUnderlinesTheMarkedCharacter) {
  RECT calc{0, 0, 0, 0};
  DrawText(dc(), "&Datei", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  // The ampersand only marks the next letter and takes no width, unless DT_NOPREFIX is given. A
  // doubled one shows as a single ampersand.
  EXPECT_EQ(calc.right, Width("Datei"));
  RECT raw{0, 0, 0, 0};
  DrawText(dc(), "&Datei", -1, &raw, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(raw.right, Width("&Datei"));
  RECT amp{0, 0, 0, 0};
  DrawText(dc(), "A&&B", -1, &amp, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(amp.right, Width("A&B"));

  // The baseline lies tmAscent rows below the top of the cell, and the underline is expected one
  // row further down.
  const int underlineY = tm_.tmAscent + 1;
  RECT r{0, 0, 100, 20};
  SetBkMode(dc(), TRANSPARENT);
  DrawText(dc(), "&Datei", -1, &r, DT_SINGLELINE);
  const int dWidth = Width("D");
  int under = 0;
  for (int x = 0; x < dWidth; ++x) under += canvas_.At(x, underlineY) == RGB(0, 0, 0);
  // The line has to run under the full width of the D without a gap.
  EXPECT_EQ(under, dWidth);
  // This column is under the e, which is not marked and so has no line.
  EXPECT_NE(canvas_.At(Width("Dat") + 1, underlineY), RGB(0, 0, 0));

  canvas_.Clear(kWhite);
  // DT_HIDEPREFIX still drops the ampersand but leaves out the line, so the row is no longer black
  // all the way across.
  DrawText(dc(), "&Datei", -1, &r, DT_SINGLELINE | DT_HIDEPREFIX);
  under = 0;
  for (int x = 0; x < dWidth; ++x) under += canvas_.At(x, underlineY) == RGB(0, 0, 0);
  EXPECT_LT(under, dWidth);
}

TEST_F(GdiText, AlignmentAndVerticalCentre) {
  RECT r{0, 0, 200, 60};
  // With DT_VCENTER the result runs from the top of the rectangle to the bottom of the text, not
  // just over the text. At a line height of 13 that is (60 - 13) / 2 + 13 = 36.
  EXPECT_EQ(DrawText(dc(), "Mitte", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER),
            (60 - tm_.tmHeight) / 2 + tm_.tmHeight);
  RECT ink = canvas_.InkBox();
  const int w = Width("Mitte");
  // The first glyph need not start exactly at its origin, so 2 pixels of play are allowed.
  EXPECT_NEAR(ink.left, (200 - w) / 2, 2);
  EXPECT_GE(ink.top, (60 - tm_.tmHeight) / 2);
  EXPECT_LE(ink.bottom, (60 + tm_.tmHeight) / 2 + 1);

  canvas_.Clear(kWhite);
  DrawText(dc(), "Rechts", -1, &r, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
  ink = canvas_.InkBox();
  EXPECT_GE(ink.left, 200 - Width("Rechts"));
  EXPECT_LE(ink.right, 200);
  EXPECT_GE(ink.top, 60 - tm_.tmHeight);
}

TEST_F(GdiText, TextOutDrawsInsideItsBoxWithOpaqueBackground) {
  SetBkColor(dc(), RGB(255, 255, 0));
  SetBkMode(dc(), OPAQUE);
  TextOut(dc(), 10, 10, "Summe", 5);
  const RECT ink = canvas_.InkBox();
  // Opaque mode fills the whole cell behind the text, so the ink box is exactly the measured width
  // by the line height.
  EXPECT_EQ(ink, (RECT{10, 10, 10 + Width("Summe"), 10 + tm_.tmHeight}));
  EXPECT_GT(canvas_.Count(RGB(255, 255, 0)), 0);

  canvas_.Clear(kWhite);
  SetBkMode(dc(), TRANSPARENT);
  // The point given to TextOut is now the right end of the baseline, so the text lies left of x =
  // 100, at most tmAscent above y = 30 and tmDescent below it.
  SetTextAlign(dc(), TA_RIGHT | TA_BASELINE);
  TextOut(dc(), 100, 30, "Summe", 5);
  const RECT right = canvas_.InkBox();
  EXPECT_LE(right.right, 100);
  EXPECT_GE(right.left, 100 - Width("Summe"));
  EXPECT_LE(right.bottom, 30 + tm_.tmDescent);
  EXPECT_GE(right.top, 30 - tm_.tmAscent);
  // The background colour is still yellow, but transparent mode does not use it.
  EXPECT_EQ(canvas_.Count(RGB(255, 255, 0)), 0);

  SetTextAlign(dc(), TA_LEFT | TA_TOP);
  RECT clip{0, 40, 20, 50};
  // ETO_OPAQUE fills the rectangle although the mode is transparent, and ETO_CLIPPED keeps the
  // longer text inside it. Pixel (19, 49) is the last one within, as 20 and 50 are excluded.
  ExtTextOut(dc(), 0, 40, ETO_OPAQUE | ETO_CLIPPED, &clip, "abcdefgh", 8, nullptr);
  EXPECT_EQ(canvas_.At(19, 49), RGB(255, 255, 0));
  EXPECT_EQ(canvas_.InkBox().bottom, 50);
}

TEST_F(GdiText, WideAndAnsiTextsMatch) {
  RECT a{0, 0, 0, 0}, w{0, 0, 0, 0};
  const AnsiString ansi = "Größe 5 €"_a;
  DrawText(dc(), ansi.c_str(), -1, &a, DT_CALCRECT | DT_SINGLELINE);
  DrawTextW(dc(), u"Größe 5 €", -1, &w, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(a, w);
  SIZE size;
  GetTextExtentPoint32W(dc(), u"€", 1, &size);
  // Byte 0x80 is the euro sign in code page 1252, so both calls measure the same character.
  EXPECT_EQ(size.cx, Width("\x80"));
  EXPECT_GT(size.cx, 2);
}

// The pixels of one character drawn alone, at the canvas's top left corner.
std::vector<COLORREF> Drawn(test::GdiCanvas& canvas, char16_t c) {
  canvas.Clear(kWhite);
  ExtTextOutW(canvas.dc(), 2, 2, 0, nullptr, &c, 1, nullptr);
  std::vector<COLORREF> pixels;
  // A corner of 20 by 20 pixels has room for one character of this size drawn at (2, 2).
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) pixels.push_back(canvas.At(x, y));
  return pixels;
}

// Tahoma has no Greek (but pi): a Greek letter is drawn from a face that has it, as the toolkit draws text, never as
// the box of a missing character, which would look the same for every such letter. Its width is that face's.
TEST_F(GdiText, CharactersTheFontLacksComeFromAFaceThatHasThem) {
  const std::vector<COLORREF> psi = Drawn(canvas_, u'\u03C8'), chi = Drawn(canvas_, u'\u03C7');
  const std::vector<COLORREF> alpha = Drawn(canvas_, u'\u03B1'), pi = Drawn(canvas_, u'\u03C0');
  EXPECT_NE(psi, chi);
  EXPECT_NE(chi, alpha);
  EXPECT_NE(alpha, pi);
  for (const auto* drawn : {&psi, &chi, &alpha})
    EXPECT_GT(std::count_if(drawn->begin(), drawn->end(), [](COLORREF c) { return c != kWhite; }), 3);
  SIZE psiSize{}, cyrillic{};
  GetTextExtentPoint32W(dc(), u"\u03C8", 1, &psiSize);
  GetTextExtentPoint32W(dc(), u"\u0436", 1, &cyrillic);  // Tahoma's own
  EXPECT_GT(psiSize.cx, 3);
  EXPECT_GT(cyrillic.cx, 3);
}

// ANSI text is read in the code page of the selected font's character set, as Windows reads it: text kept in a
// Cyrillic style shows its Cyrillic letters, measured, placed and drawn (TextOut and DrawText) the same as its
// Unicode form.
TEST_F(GdiText, AnsiTextReadsInTheCodePageOfTheFontsCharacterSet) {
  // The same byte stands for different letters depending on the set: 0xC6 is U+0416 in set 204 but
  // U+00C6 in the ANSI and default sets.
  const struct {
    Byte charset;
    const char* bytes;
    const char16_t* text;
  } cases[] = {{204, "\xC6\xC6", u"\u0416\u0416"},
               {161, "\xD9\xE1", u"\u03A9\u03B1"},
               {177, "\xF9\xEC", u"\u05E9\u05DC"},
               {178, "\xC7\xE1", u"\u0627\u0644"},
               {ANSI_CHARSET, "\xC6\x80", u"\u00C6\u20AC"},
               {DEFAULT_CHARSET, "\xC6", u"\u00C6"}};
  // Runs `draw` on a fresh canvas with a font of the given character set. The measured numbers go
  // in front of the pixels, so comparing two results covers both.
  auto drawn = [](Byte charset, auto draw) {
    test::GdiCanvas c(60, 40);
    HFONT f = CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, charset, 0, 0, 0, 0, "DejaVu Sans");
    HGDIOBJ old = SelectObject(c.dc(), f);
    SetBkMode(c.dc(), TRANSPARENT);
    std::vector<int> measures;
    draw(c.dc(), measures);
    std::vector<COLORREF> pixels(measures.begin(), measures.end());
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) pixels.push_back(c.At(x, y));
    SelectObject(c.dc(), old);
    DeleteObject(f);
    return pixels;
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(std::strlen(c.bytes));
    RECT box{2, 20, 60, 40};
    // Both passes write their character widths here. The first value is copied into the measures
    // before the second pass overwrites it.
    int dx[2] = {};
    GCP_RESULTSA placed;
    placed.lpDx = dx;
    const auto ansi = drawn(c.charset, [&](HDC dc, std::vector<int>& measures) {
      TextOut(dc, 2, 2, c.bytes, n);
      // The box starts at row 20, below the text drawn by TextOut, so one canvas holds both
      // outputs.
      DrawText(dc, c.bytes, n, &box, DT_SINGLELINE | DT_NOPREFIX);
      SIZE size{};
      GetTextExtentPoint32(dc, c.bytes, n, &size);
      // The low word of the placement result is the width and the high word the height, so the
      // mask keeps the width.
      measures = {size.cx, static_cast<int>(GetCharacterPlacementA(dc, c.bytes, n, 0, &placed, 0) & 0xFFFF), dx[0]};
    });
    const auto wide = drawn(c.charset, [&](HDC dc, std::vector<int>& measures) {
      // Each byte stands for one UTF-16 unit in these cases, so the byte count serves as the
      // length here too.
      TextOutW(dc, 2, 2, c.text, n);
      DrawTextW(dc, c.text, n, &box, DT_SINGLELINE | DT_NOPREFIX);
      SIZE size{};
      GetTextExtentPoint32W(dc, c.text, n, &size);
      measures = {size.cx, static_cast<int>(GetCharacterPlacementW(dc, c.text, n, 0, &placed, 0) & 0xFFFF), dx[0]};
    });
    EXPECT_TRUE(ansi == wide) << int{c.charset};
  }
}

// Arabic is joined as its writer shows it: a word draws as its letters' contextual forms (the presentation
// forms Unicode gives them, in logical order), right to left, and is measured as wide as it is drawn; its
// letters drawn one by one are the isolated forms and look otherwise.
TEST_F(GdiText, ArabicIsDrawnInItsContextualForms) {
  auto drawn = [](auto draw) {
    test::GdiCanvas c(80, 30);
    HFONT f = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
    HGDIOBJ old = SelectObject(c.dc(), f);
    SetBkMode(c.dc(), TRANSPARENT);
    draw(c.dc());
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 80; ++x) pixels.push_back(c.At(x, y));
    SelectObject(c.dc(), old);
    DeleteObject(f);
    return pixels;
  };
  const std::u16string word = u"\u0628\u064A\u062A";  // beh yeh teh
  SIZE size{};
  const auto joined = drawn([&](HDC dc) {
    TextOutW(dc, 4, 2, word.data(), 3);
    GetTextExtentPoint32W(dc, word.data(), 3, &size);
  });
  // These are the initial form of beh, the medial form of yeh and the final form of teh, the
  // shapes the letters take inside this word.
  const auto forms = drawn([&](HDC dc) { TextOutW(dc, 4, 2, u"\uFE91\uFEF4\uFE96", 3); });
  const auto isolated = drawn([&](HDC dc) {
    int x = 4;
    // Arabic starts on the right, so the last letter is placed first at the left and x moves on by
    // each letter's own width.
    for (int i = 2; i >= 0; --i) {
      SIZE one{};
      GetTextExtentPoint32W(dc, &word[static_cast<std::size_t>(i)], 1, &one);
      TextOutW(dc, x, 2, &word[static_cast<std::size_t>(i)], 1);
      x += one.cx;
    }
  });
  EXPECT_TRUE(joined == forms);
  EXPECT_FALSE(joined == isolated);
  int right = 0;
  // The pixels are stored in rows of 80, so the index modulo 80 is the column.
  for (std::size_t i = 0; i < joined.size(); ++i)
    if (joined[i] != RGB(255, 255, 255)) right = std::max(right, static_cast<int>(i % 80));
  EXPECT_LE(right, 4 + size.cx);  // the ink ends within the measured width, short by the last glyph's bearing
  EXPECT_GE(right, 4 + size.cx - 4);
}

TEST_F(GdiText, RotatedFontRunsUpwards) {
  // Angles are in tenths of a degree: 900 turns the text a quarter circle anticlockwise, so it
  // climbs from its starting point.
  HFONT up = CreateFont(-11, 0, 900, 900, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
  SelectObject(dc(), up);
  SetBkMode(dc(), TRANSPARENT);
  TextOut(dc(), 20, 55, "Langer Text", 11);
  const RECT ink = canvas_.InkBox();
  EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));
  // The text starts at y = 55 and runs up, so no ink may lie below row 55; the bottom of the box
  // is exclusive.
  EXPECT_LE(ink.bottom, 56);
  SelectObject(dc(), font_);
  DeleteObject(up);
}


TEST_F(GdiText, SymbolFaceUsesTheSymbolTableAndBoldStandsOut) {
  HFONT symbol = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, 0, 0, 0, 0, "Symbol");
  HFONT plain = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
  SIZE bullet, middleDot, alpha, a;
  // The expected widths come from Unicode characters in the plain face, measured before the symbol
  // font is selected.
  SelectObject(dc(), plain);
  GetTextExtentPoint32W(dc(), u"\u2022", 1, &bullet);
  GetTextExtentPoint32W(dc(), u"\u00B7", 1, &middleDot);
  GetTextExtentPoint32W(dc(), u"\u03B1", 1, &alpha);
  GetTextExtentPoint32(dc(), "a", 1, &a);
  // If the bullet and the middle dot were equally wide, the check below could not tell them apart.
  ASSERT_NE(bullet.cx, middleDot.cx);
  SelectObject(dc(), symbol);
  SIZE shown;
  GetTextExtentPoint32(dc(), "\xB7", 1, &shown);
  EXPECT_EQ(shown.cx, bullet.cx);  // 0xB7 is the bullet, not a middle dot
  GetTextExtentPoint32(dc(), "a", 1, &shown);
  // In the symbol table the letter a stands for alpha.
  EXPECT_EQ(shown.cx, alpha.cx);
  SelectObject(dc(), font_);
  DeleteObject(symbol);
  DeleteObject(plain);

  // Tahoma's stand-in has no bold outlines: bold text still puts more ink on the page.
  auto ink = [&](int weight) {
    test::GdiCanvas c(100, 20);
    HFONT f = CreateFont(-11, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ old = SelectObject(c.dc(), f);
    SetBkMode(c.dc(), TRANSPARENT);
    TextOut(c.dc(), 1, 1, "l", 1);
    const RECT box = c.InkBox();
    SelectObject(c.dc(), old);
    DeleteObject(f);
    return box.right - box.left;
  };
  EXPECT_GT(ink(FW_BOLD), ink(FW_NORMAL));
}

}  // namespace
}  // namespace qz
