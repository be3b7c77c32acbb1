/*
 * Draws text, underlines and pictures on a small white bitmap and judges them by their pixels;
 * caret positions, prepared text and font metrics are checked by value. The fixture owns the
 * bitmap and hands out its canvas. Styled text takes three steps in order: apply the font, apply
 * the colours, draw. Font and brush settings on the canvas outlive a drawing, so tests wipe the
 * bitmap and apply a changed style again before the next part. Many limits are ranges, because
 * glyph shapes depend on the face.
 */
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextMeasure.h"
#include "richtext/model/RFTextStyleDraw.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// GoogleTest builds a new fixture object for each test, so neither ink nor font settings pass from
// one test to the next.
class RFTextDraw : public ::testing::Test {
 protected:
  RFTextDraw() {
    bitmap_.SetSize(300, 60);
    Clear();
  }
  void Clear() {
    // The style has to be set again because ApplyStyleColor can leave the brush at bsClear, and a
    // clear brush would leave the old ink in place.
    canvas()->Brush()->SetStyle(bsSolid);
    canvas()->Brush()->SetColor(clWhite);
    canvas()->FillRect(TRect{0, 0, 300, 60});
  }
  TCanvas* canvas() { return bitmap_.Canvas(); }
  // Columns of row y that are not white.
  std::vector<int> Row(int y) {
    std::vector<int> xs;
    for (int x = 0; x < 300; ++x)
      if (canvas()->Pixels(x, y) != clWhite) xs.push_back(x);
    return xs;
  }
  // Counts exact matches only, with bottom exclusive. Blended pixels at the edge of a smoothed
  // glyph are not counted, so text is compared with loose lower bounds and only solid fills with
  // exact numbers.
  int Ink(int top, int bottom, TColor color) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < 300; ++x) n += canvas()->Pixels(x, y) == color;
    return n;
  }
  // A negative height asks for the character height without the internal leading, as is usual for
  // Windows fonts.
  void UseFont(const char* name, int height) {
    canvas()->Font()->SetName(name);
    canvas()->Font()->SetHeight(height);
  }
  TBitmap bitmap_;
};

TEST_F(RFTextDraw, CaretPositions) {
  UseFont("DejaVu Sans Mono", -12);
  const int w = canvas()->TextWidth("a");
  // A caret can stand before each letter and after the last one, so two letters need three slots.
  int pos[3];
  ASSERT_TRUE(RFGetCaretPositions(canvas(), "ab", pos, 2 * w, 0));
  EXPECT_EQ(pos[0], 0);
  EXPECT_EQ(pos[1], w + 1);
  EXPECT_EQ(pos[2], 2 * w + 1);
  EXPECT_EQ(w, 7);  // so the positions are 0, 8 and 15
  // A width three pixels off what the text measures makes the call fail, and the positions are
  // then overwritten with -1 rather than left from the call before.
  EXPECT_FALSE(RFGetCaretPositions(canvas(), "ab", pos, 2 * w + 3, 0));
  EXPECT_EQ(pos[0], -1);
  EXPECT_EQ(pos[2], -1);
  // right to left: the caret before the first letter stands at the right end
  UseFont("DejaVu Sans", -20);
  const AnsiString hebrew = RFWideStringToRawUnicode(u"\u05D0\u05D1\u05D2");
  const AnsiString arabic = RFWideStringToRawUnicode(u"\u0628\u064A\u062A");
  for (const AnsiString& text : {hebrew, arabic}) {
    int p[4];
    // With -1 for the width the call succeeds without a measured value. The assertion stops the
    // test on failure, since p would otherwise be read without valid positions.
    ASSERT_TRUE(RFGetCaretPositions(canvas(), text, p, -1, rfioUnicode));
    EXPECT_GT(p[0], p[1]);
    EXPECT_GT(p[1], p[2]);
    EXPECT_GT(p[2], p[3]);
    EXPECT_EQ(p[3], 0);
  }
  // zero-width characters take no room
  const AnsiString zw = RFWideStringToRawUnicode(u"a\u200Bb");
  EXPECT_EQ(RFItemTextWidth(zw, canvas(), rfioUnicode), RFItemTextWidth(RFWideStringToRawUnicode(u"ab"), canvas(), rfioUnicode));
  int extents[3], fit = 0;
  // The extents are running totals, so equal values for the first two characters mean that the
  // zero-width space added nothing. It still counts as a character that fits, hence a fit of 3.
  RFGetItemTextExtentEx(canvas(), zw, 1000, rfioUnicode, extents, fit);
  EXPECT_EQ(extents[1], extents[0]);
  EXPECT_EQ(fit, 3);
  // The size starts at 5 and fit still holds 3 from above, so the checks tell that empty text
  // resets fit to 0 but leaves the size alone.
  SIZE size{5, 5};
  RFGetTextExtentExPoint(canvas(), "", 0, size, 0, nullptr, fit, 10);
  EXPECT_EQ(fit, 0);
  EXPECT_EQ(size.cx, 5);
}

TEST_F(RFTextDraw, UnderlineKindsByPixels) {
  struct Case {
    TRFUnderlineType type;
    // Ranges instead of exact counts leave room for other dash lengths while still keeping a solid
    // line apart from a broken one.
    int minGaps, maxGaps;  // gaps along the line
  };
  for (const Case& c : {Case{rfutNormal, 0, 0}, Case{rfutDotted, 20, 80}, Case{rfutDashed, 8, 30},
                        Case{rfutLongDashed, 3, 12}, Case{rfutDashDotted, 8, 40}}) {
    Clear();
    // The line runs from x = 10 up to but not including 250 in row 20, so the last column that may
    // carry ink is 249.
    RFDrawUnderline(canvas(), c.type, clBlack, 1, 20, 250, 10);
    std::vector<int> xs = Row(20);
    // front() and back() on an empty vector are undefined, so the test must stop here if nothing
    // was drawn.
    ASSERT_FALSE(xs.empty()) << c.type;
    EXPECT_GE(xs.front(), 10);
    EXPECT_LE(xs.back(), 249);
    int gaps = 0;
    // A gap is a step of more than one column between neighbours: columns 10, 11, 14 hold one gap,
    // between 11 and 14.
    for (std::size_t i = 1; i < xs.size(); ++i) gaps += xs[i] != xs[i - 1] + 1;
    EXPECT_GE(gaps, c.minGaps) << c.type;
    EXPECT_LE(gaps, c.maxGaps) << c.type;
  }
  Clear();
  // The double line straddles the given row: row 20 stays white and the strokes lie at 19 and 21.
  RFDrawUnderline(canvas(), rfutDouble, clBlack, 1, 20, 100, 10);
  EXPECT_TRUE(Row(20).empty());
  EXPECT_FALSE(Row(19).empty());
  EXPECT_FALSE(Row(21).empty());
  Clear();
  // With a width of 2 the thick line has ink as far up as row 18 and as far down as row 21, and
  // row 22 must be free.
  RFDrawUnderline(canvas(), rfutThick, clBlack, 2, 20, 100, 10);
  EXPECT_FALSE(Row(18).empty());
  EXPECT_FALSE(Row(21).empty());
  EXPECT_TRUE(Row(22).empty());
}

TEST_F(RFTextDraw, StyledTextStretchSpacesAndColourModes) {
  TRFStyle style(nullptr);
  TFontInfo* s = style.TextStyles()->Add();
  s->FontName = "DejaVu Sans";
  s->Size = 14;
  s->Style = {fsUnderline};
  s->UnderlineType = rfutDashed;
  s->UnderlineColor = clRed;
  // Taken from the count, so the index is right even if a new TRFStyle already holds styles.
  const int n = style.TextStyles()->Count() - 1;
  style.ApplyStyle(canvas(), n, rfbdUnspecified, false, 0, false);
  style.ApplyStyleColor(canvas(), n, 0, false, rfcmColor);
  style.DrawStyleText("a b", canvas(), 0, 0, n, nullptr, 0, 10, 5, 100, 25, 0, rftdsSpecialCharacters, false, false,
                      rfcmColor, rfbdUnspecified, nullptr);
  EXPECT_GT(Ink(0, 60, clRed), 10);         // the underline in its own colour
  EXPECT_GT(Ink(0, 60, clBlack), 20);       // the letters and the visible space's dot
  EXPECT_TRUE(canvas()->Font()->Style().Contains(fsUnderline));  // given back after drawing
  // stretched to a box of 200: the four letters 50 pixels apart, the last one from x = 160
  Clear();
  s->Style = {};
  // The canvas font still carries the underline of the first part. Changing the style alone does
  // not reach the canvas, so it is applied again.
  style.ApplyStyle(canvas(), n, rfbdUnspecified, false, 0, false);
  style.ApplyStyleColor(canvas(), n, 0, true, rfcmColor);
  style.DrawStyleText("iiii", canvas(), 0, 0, n, nullptr, 0, 10, 5, 200, 25, 0, 0, true, true, rfcmColor,
                      rfbdUnspecified, nullptr);
  // Finds the rightmost column with ink of whatever colour, so that smoothed edges count too.
  int right = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 300; ++x)
      if (canvas()->Pixels(x, y) != clWhite) right = std::max(right, x);
  // The box starts at 10, so the fourth letter starts at 10 + 3 * 50 = 160. Unstretched letters
  // would end far to the left of 158, and a letter pushed against the box's right edge at 210
  // would exceed 175.
  EXPECT_GT(right, 158);
  EXPECT_LT(right, 175);
  // printing in black on white ignores the style's colours
  s->Color = clRed;
  s->BackColor = clBlue;
  style.ApplyStyleColor(canvas(), n, 0, true, rfcmBlackOnWhite);
  EXPECT_EQ(canvas()->Font()->Color(), clBlack);
  // The clear brush shows that the blue background is not painted in this mode.
  EXPECT_EQ(canvas()->Brush()->Style(), bsClear);
  style.ApplyStyleColor(canvas(), n, rftdsSelected, false, rfcmColor);
  style.SelTextColor = clNone;
  // With SelTextColor at clNone, selected text in a focused control keeps the style's own red.
  style.ApplyStyleColor(canvas(), n, rftdsSelected | rftdsControlFocused, false, rfcmColor);
  EXPECT_EQ(canvas()->Font()->Color(), clRed);
}

// Character scaling narrows or widens the face; the underline then is drawn by hand over the whole box.
TEST_F(RFTextDraw, CharacterScaling) {
  TRFStyle style(nullptr);
  TFontInfo* s = style.TextStyles()->Add();
  s->FontName = "DejaVu Sans";
  s->Size = 14;
  s->Style = {fsUnderline};
  const int n = style.TextStyles()->Count() - 1;
  // Besides measuring, this leaves the style and the canvas font at the given scale. The font
  // checks below therefore read the state left by the latest call, and their order matters.
  auto widthAt = [&](int scale) {
    s->CharScale = scale;
    style.ApplyStyle(canvas(), n, rfbdUnspecified, false, 0, false);
    return canvas()->TextWidth("abcdefghij");
  };
  const int natural = widthAt(100);
  // A font width of 0 means the face's natural proportions, so at 100 percent no stretching is
  // asked for.
  EXPECT_EQ(canvas()->Font()->Width(), 0);
  EXPECT_TRUE(canvas()->Font()->Style().Contains(fsUnderline));
  EXPECT_NEAR(widthAt(50), natural / 2, natural / 10);  // the face is stretched, not scaled exactly
  EXPECT_NEAR(widthAt(150), natural * 3 / 2, natural / 10);
  // Reads the font left by widthAt(150): the underline is taken off the font, since it is drawn by
  // hand when the text is scaled.
  EXPECT_FALSE(canvas()->Font()->Style().Contains(fsUnderline));
  EXPECT_EQ(widthAt(100), natural);  // the width does not stay behind
  // The last widthAt call left the scale at 100, so it is set and applied again before drawing.
  s->CharScale = 150;
  style.ApplyStyle(canvas(), n, rfbdUnspecified, false, 0, false);
  style.ApplyStyleColor(canvas(), n, 0, false, rfcmColor);
  style.DrawStyleText("ab", canvas(), 0, 0, n, nullptr, 0, 10, 5, 200, 25, 0, 0, false, false, rfcmColor,
                      rfbdUnspecified, nullptr);
  int longest = 0;
  // The underline's row depends on the metrics of the face, so a band of rows is searched and the
  // one with most ink is taken.
  for (int y = 20; y < 35; ++y) longest = std::max<int>(longest, Row(y).size());
  EXPECT_GE(longest, 199);  // the underline spans the box, far beyond the two letters
}

TEST_F(RFTextDraw, DisplayText) {
  TFontInfo u(nullptr);
  u.Unicode = true;
  u.StyleEx = {rffsAllCaps};
  AnsiString out;
  RFPrepareDisplayText(RFWideStringToRawUnicode(u"a\u2011b\u00AD"), &u, true, out, false, false);
  // The non-breaking hyphen becomes a plain one and the letters become capitals, while the soft
  // hyphen at the end stays.
  EXPECT_EQ(out, RFWideStringToRawUnicode(u"A-B\u00AD"));
  RFPrepareDisplayText(RFWideStringToRawUnicode(u"a\u00ADb"), &u, false, out, false, true);
  // Between two letters, and with the last flag set, the soft hyphen turns into the visible sign
  // U+00AC.
  EXPECT_EQ(out, RFWideStringToRawUnicode(u"A\u00ACB"));
  // Offsets count from 1 and move with the text. Position 4 is the word joiner; one zero-width
  // character is dropped before it, giving 3. Position 2 is the "a", which moves to 1.
  int o1 = 4, o2 = 2;
  RFPrepareDisplayTextEx(RFWideStringToRawUnicode(u"\u200Bab\u2060c"), &u, false, out, o1, o2, true, false);
  EXPECT_EQ(out, RFWideStringToRawUnicode(u"ABC"));
  EXPECT_EQ(o1, 3);
  EXPECT_EQ(o2, 1);
  // With this global switch off the letters keep their case, though the hyphen is still replaced.
  // It must go back to true below, or later tests in the same process would see it.
  RFIsWindowsNT = false;
  RFPrepareDisplayText(RFWideStringToRawUnicode(u"a\u2011"), &u, false, out, false, false);
  EXPECT_EQ(out, RFWideStringToRawUnicode(u"a-"));
  RFIsWindowsNT = true;
  TFontInfo plain(nullptr);
  plain.StyleEx = {rffsAllCaps};
  RFPrepareDisplayText("gr\xFC\xDF", &plain, false, out, false, false);
  // In 8-bit text the umlaut has a capital at 0xDC, but the sharp s has no single-byte capital and
  // stays.
  EXPECT_EQ(out, "GR\xDC\xDF");
}

TEST_F(RFTextDraw, GraphicsAndOutlineMetrics) {
  TBitmap red;
  red.SetSize(4, 3);
  red.Canvas()->Brush()->SetColor(clRed);
  red.Canvas()->FillRect(TRect{0, 0, 4, 3});
  RFDrawGraphic(canvas(), 10, 10, false, &red, nullptr, -1, -1);
  // With -1 for both sizes the picture keeps its own 4 by 3 pixels, which makes 12.
  EXPECT_EQ(Ink(0, 60, clRed), 12);
  Clear();
  TRFScreenDeviceRes res;
  res.ppixDevice = res.ppiyDevice = 192;
  RFDrawGraphic(canvas(), 10, 10, false, &red, &res, -1, -1);
  // A device resolution of 192 doubles both sides, so 8 by 6 gives 48 pixels.
  EXPECT_EQ(Ink(0, 60, clRed), 48);
  Clear();
  TPngImage png;
  png.FromPixels(red.ToPixels());
  RFDrawGraphic(canvas(), 10, 10, false, &png, nullptr, 6, 5);  // not drawn unstretched
  EXPECT_EQ(Ink(0, 60, clRed), 0);
  RFDrawGraphic(canvas(), 10, 10, true, &png, nullptr, 6, 5);
  EXPECT_EQ(Ink(0, 60, clRed), 30);
  TJPEGImage jpeg;
  EXPECT_FALSE(RFGraphicMayBeTransparent(&red));
  red.SetTransparent(true);
  EXPECT_TRUE(RFGraphicMayBeTransparent(&red));
  EXPECT_FALSE(RFGraphicMayBeTransparent(&jpeg));
  EXPECT_TRUE(RFGraphicMayBeTransparent(&png));
  // LOGPALETTE is declared with a single entry at its end. The array behind it gives the second
  // entry its memory, directly after the first.
  struct {
    LOGPALETTE head;
    PALETTEENTRY more[1];
  } lp;
  lp.head.palNumEntries = 2;
  lp.head.palPalEntry[0] = {1, 2, 3, 0};
  lp.more[0] = {4, 5, 6, 0};
  RFApplyPaletteToGraphic(&red, &lp.head);
  PALETTEENTRY kept[2];
  ASSERT_EQ(GetPaletteEntries(red.Palette(), 0, 2, kept), 2u);
  // The 6 comes from the entry stored in more, so both entries were taken over.
  EXPECT_EQ(kept[1].peBlue, 6);
  RFApplyPaletteToGraphic(&jpeg, &lp.head);  // JPEG keeps no palette
  EXPECT_EQ(jpeg.PixelFormat, jf8Bit);
  EXPECT_EQ(jpeg.Palette(), nullptr);
  RFApplyPaletteToGraphic(&red, nullptr);
  // A null palette leaves the existing one in place. Asking for no entries returns the number the
  // palette holds.
  EXPECT_EQ(GetPaletteEntries(red.Palette(), 0, 0, nullptr), 2u);
  UseFont("DejaVu Sans", -20);
  auto metrics = RFGetOutlineTextMetrics(canvas());
  ASSERT_TRUE(metrics);
  EXPECT_GT(metrics->otmsUnderscoreSize, 0);
  EXPECT_GT(metrics->otmptSubscriptSize.y, 0);
}

}  // namespace
}  // namespace qz
