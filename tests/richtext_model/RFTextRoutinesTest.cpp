/*
 * Feeds the helper functions for numbering, colours, HTML, CSS, RTF and resolution with small
 * inputs and compares exact results. Most calls are independent, but two tests change global
 * settings, the URL hook and the resolution override, and set them back before they end. Several
 * expected strings depend on Windows-1252 as the code page of 8-bit text. Tags are tested in
 * pairs, since a closing call must undo what the opening call wrote for the same font and base.
 */
#include "richtext/model/RFTextRoutines.h"

#include "richtext/model/RFTextStyles.h"
#include "richtext/model/RFUnicode.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(RFTextRoutines, StringsAndCounters) {
  // The first argument picks the form: 1 writes an HTML title, 2 a field switch, 3 the bare text
  // with a closing quote. In the title an inner double quote becomes a single one, because it
  // would end the attribute.
  EXPECT_EQ(RFMakeHintAttribute(1, "a\"b"), "title=\"a'b\"");
  EXPECT_EQ(RFMakeHintAttribute(2, "x"), "\\o \"x\"");
  EXPECT_EQ(RFMakeHintAttribute(3, "x\""), "x\"");
  EXPECT_EQ(RFIntToRoman(1994), "MCMXCIV");
  // Above 3999 the M is simply repeated, and zero, which has no Roman form, gives "?".
  EXPECT_EQ(RFIntToRoman(4000), "MMMM");
  EXPECT_EQ(RFIntToRoman(0), "?");
  struct Alpha {
    Integer n;
    const char* text;
  };
  // The letters count without a zero digit: 27 is 1 * 26 + 1, "AA"; 52 is 1 * 26 + 26, "AZ"; 702
  // is 26 * 26 + 26, "ZZ", so 703 needs a third letter.
  for (const Alpha& a : {Alpha{1, "A"}, Alpha{26, "Z"}, Alpha{27, "AA"}, Alpha{52, "AZ"}, Alpha{702, "ZZ"},
                         Alpha{703, "AAA"}, Alpha{0, ""}})
    EXPECT_EQ(RFIntToAlpha(a.n), a.text) << a.n;
  // The expected sizes are two thirds of the input, rounded to the nearest: 10 gives 6.67 and so
  // 7, while 5 gives 3.33 and so 3.
  for (auto [size, reduced] : {std::pair{1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {10, 7}, {12, 8}})
    EXPECT_EQ(RFReducedFontSize(size), reduced) << size;
  for (auto [pt, html] : {std::pair{8, 1}, {9, 2}, {12, 3}, {14, 4}, {18, 5}, {24, 6}, {25, 7}})
    EXPECT_EQ(RFFontSizeToHtmlSize(pt), html) << pt;
  // 22 and 23 lie on either side of the step from one pixel to two.
  EXPECT_EQ(RFUnderlineWidth(22), 1);
  EXPECT_EQ(RFUnderlineWidth(23), 2);
  EXPECT_EQ(RFUnderlineWidth(38), 3);
  AnsiString s = "a";
  // Appending an empty string adds no space either, so the next call leaves just one between the
  // words.
  RFAppendSpaced(s, "");
  RFAppendSpaced(s, "b");
  EXPECT_EQ(s, "a b");
  AnsiString r = "xaxa";
  // The search goes on behind the inserted text. Looking at it again would find the "a" in "aa"
  // without end.
  RFReplaceAllForward(r, "a", "aa");
  EXPECT_EQ(r, "xaaxaa");
  RFReplaceAll(r, "aa", "b");
  EXPECT_EQ(r, "xbxb");
  EXPECT_EQ(RFReplaceTabsWithSpaces("a\tb", 2), "a  b");
  EXPECT_EQ(RFReplaceTabsWithSpacesW(RFWideStringToRawUnicode(u"\t"), 2), RFWideStringToRawUnicode(u"  "));
  // Positions count from 1, which leaves 0 free for "not found" and for a null string.
  EXPECT_EQ(RFCharPos("abc", 'c', 3), 3);
  EXPECT_EQ(RFCharPos(nullptr, 'c', 3), 0);
}

TEST(RFTextRoutines, HtmlAndCss) {
  // A TColor keeps red in its lowest byte, so 0x0000FF is red and its bytes are written in reverse
  // order.
  EXPECT_EQ(RFColorToHtml(0x0000FF), "#ff0000");
  EXPECT_EQ(RFColorToHtml(clWindowText), "#000000");
  EXPECT_EQ(RFColorToHtml(clNone), "");
  EXPECT_EQ(RFColorToHtml(0x0000FF, true), "\"#ff0000\"");
  EXPECT_EQ(RFColorToCss(clNone), "transparent");
  EXPECT_EQ(RFHtmlBoolAttr("noshade", rfsoXHTML), "noshade=\"noshade\"");
  EXPECT_EQ(RFHtmlBoolAttr("noshade", 0), "noshade");
  EXPECT_EQ(RFStrToHtmlAttr("\"x\"", rfsoXHTML), "\"x\"");
  EXPECT_EQ(RFIntToHtmlAttr(3, rfsoXHTML), "\"3\"");
  EXPECT_EQ(RFTextToHtml("a&b", false), "a&amp;b");
  // HTML merges runs of spaces, so the run keeps its width through non-breaking ones; the last
  // stays ordinary and still lets the line wrap.
  EXPECT_EQ(RFTextToHtml("a    b<", false), "a&nbsp;&nbsp;&nbsp; b&lt;");
  EXPECT_EQ(RFTextToHtml("<b>", true), "<b>");
  // Bytes are read as Symbol codes: "a" is alpha and 0xC5 the circled plus. 0x01 and 0x80 are
  // dropped, and the apostrophe becomes "?".
  EXPECT_EQ(RFSymbolTextToHtml("a\x01\x80\xC5'"), "&alpha;&oplus;?");
  // Symbol characters sit at U+F000 plus their code, so U+F061 is code 0x61, alpha.
  EXPECT_EQ(RFSymbolRawUnicodeToHtml(RFWideStringToRawUnicode(u"\uF061\uF0A5")), "&alpha;&infin;");
  // Raw Unicode holds two bytes for each unit, so three bytes cannot be valid and raise an error.
  EXPECT_THROW(RFSymbolRawUnicodeToHtml("abc"), ERichFlowError);
  EXPECT_EQ(RFCharsetToHtmlCharset(204), "Windows-1251");
  EXPECT_EQ(RFCharsetToHtmlCharset(1), "");
  EXPECT_EQ(RFCharsetToHtmlCharset(255), "ibm850");
  EXPECT_EQ(RFCharsetToHtmlCharset(77), "macintosh");
  // Escapes have six hex digits, so a following letter cannot be taken for part of the number.
  // Byte 0x80 is the euro sign in Windows-1252, hence 20ac.
  EXPECT_EQ(RFCSSEscapedText("Sch\xF6n \x80"), "Sch\\0000f6n \\0020ac");
  EXPECT_EQ(RFDecodePercentEscapes("a%41", false), "aA");
  // Escaped control characters are decoded only if the last argument is true.
  EXPECT_EQ(RFDecodePercentEscapes("a%0D", false), "a%0D");
  EXPECT_EQ(RFDecodePercentEscapes("a%0d", true), "a\r");
  // the UTF-8 escapes of a character Windows-1252 lacks stay; those of one it has, and lone bytes, are bytes
  EXPECT_EQ(RFDecodePercentEscapes("%D0%96%F0%9F%98%80%E4%C3%A4%D0", false), "%D0%96%F0%9F%98%80\xE4\xC3\xA4\xD0");
  EXPECT_EQ(RFPercentEscapedText(u"\u00FC\u0416\U0001F600?"), "\xFC%D0%96%F0%9F%98%80?");
  // and back: the escapes of one character Windows-1252 lacks are that character, any other escape stays
  for (const std::u16string text : {u"\u00FC\u0416\U0001F600?", u"%41%C3%A4%D0 \u20AC\u540D"})
    EXPECT_EQ(RFPercentEscapedToWide(RFPercentEscapedText(text)), text);
  // The first pair is a Cyrillic letter, which Windows-1252 lacks, so it is decoded. The second is
  // an a-umlaut, which it has, so that escape stays as typed.
  EXPECT_EQ(RFPercentEscapedToWide("%D0%96%C3%A4%D0"), u"\u0416%C3%A4%D0");
  EXPECT_FALSE(RFLooksLikeUrl("www."));
  EXPECT_TRUE(RFLooksLikeUrl("WWW.X"));
  EXPECT_TRUE(RFLooksLikeEmail("a@b.c"));
  EXPECT_FALSE(RFLooksLikeEmail("a.b@c"));
  // The hook is global. It is cleared below so that later tests do not run into it.
  RFIsCustomURLHook = [](std::string_view w) { return w == "intern"; };
  EXPECT_TRUE(RFLooksLikeUrl("intern"));
  RFIsCustomURLHook = nullptr;
}

TEST(RFTextRoutines, FontTags) {
  TCustomRFFontInfo s(nullptr);
  s.Size = 12;
  s.Style = {fsBold};
  s.Color = clRed;
  TRFHTMLBaseFont b{"arial", 10, clWindowText, {fsItalic}};
  // The base is italic and the font is not, so the opening tag ends the italics and the closing
  // tag starts them again. No face is written, because names are compared without regard to case.
  EXPECT_EQ(RFFontTagOpen(s, b, true, 0), "<font size=3 color=\"#ff0000\"></i><b>");
  EXPECT_EQ(RFFontTagClose(s, b, true), "</b><i></font>");
  // With false the base is ignored: size, colour and face are written in full.
  EXPECT_EQ(RFFontTagOpen(s, b, false, rfsoXHTML), "<font size=\"3\" color=\"#ff0000\" face=\"Arial\"><b>");
  EXPECT_EQ(RFFontTagClose(s, b, false), "</b></font>");
  TRFHTMLBaseFont same{"Arial", 12, clRed, {fsBold}};
  // Everything else equals the base, so the negative shift alone leaves a subscript tag and no
  // font tag.
  s.VShift = -5;
  EXPECT_EQ(RFFontTagOpen(s, same, true, 0), "<sub>");
  EXPECT_EQ(RFFontTagClose(s, same, true), "</sub>");
  TFont f;
  f.SetName("Symbol");
  f.SetSize(8);
  f.SetStyle({fsBold, fsUnderline});
  f.SetColor(clBlue);
  // A web page cannot rely on the Symbol encoding, so Unicode faces stand in for that font.
  EXPECT_EQ(RFMarkerFontToCss(&f, true),
            "font-weight: bold; font-size: 8pt; font-family: 'Arial Unicode MS', 'Lucida Sans Unicode', 'Arial'; "
            "text-decoration: underline; color: #0000ff;");
  EXPECT_EQ(RFMarkerFontTagOpen(&f, b, false, 0), "<font size=1 color=\"#0000ff\"></i><b><u>");
  EXPECT_EQ(RFMarkerFontTagClose(&f, b, false), "</u></b><i></font>");
}

TEST(RFTextRoutines, Rtf) {
  AnsiString s = "a\xE4\x95\xA0";
  RFEscapeRTFCharacters(s, true);
  EXPECT_EQ(s, "a\\'e4\\bullet \\~");
  EXPECT_EQ(RFMakeRTFStringPlain("{\\}\xE4"), "\\{\\\\\\}\\'e4");
  // The backslash is doubled once for the field and once more for RTF, so one becomes four. The
  // brace is escaped once.
  EXPECT_EQ(RFMakeRTFFieldString("c:\\x{"), "c:\\\\\\\\x\\{");
  // RTF code keeps its groups; control characters and, without specials, every byte above 127 are codes
  EXPECT_EQ(RFMakeRTFString("{\\b}\x01\xE4", true, true), "{\\b}\\'01\\'e4");
  EXPECT_EQ(RFMakeRTFString("x\x95\tz", false, false), "x\\'95\\'09z");
  AnsiString code;
  RFWideStringToRTF(u"\t{\u00E4", 1252, true, code, false, false);
  EXPECT_EQ(code, "\\'09{\\u228 ");
  // letters and digits of every script stay, a pair beyond the BMP too; everything else becomes "_"
  EXPECT_EQ(RFMakeRTFIdentifier(u"a b-\u00E4\u0416\u540D\u0661\U00020000\U0001F600.1"),
            u"a_b_\u00E4\u0416\u540D\u0661\U00020000__1");
  struct Case {
    std::u16string text;
    unsigned cp;
    bool duplicate;
    const char* rtf;
  };
  const Case cases[] = {
      {u"\u0416", 1251, true, "\\u1046 \\'c6"},
      {u"\u4E00", 1252, true, "\\u19968 ?"},
      {u"\u0416", 1251, false, "\\u1046 "},
      {u"\uFEFF", 1252, false, "\\u65279 "},
      {u"a\u2014{", 1252, true, "a\\emdash \\{"},
      {u"\u4E00", 932, true, "\\uc2\\u19968 \\'88\\'ea\\uc1"},
  };
  for (const Case& c : cases) {
    AnsiString out;
    RFWideStringToRTF(c.text, c.cp, false, out, false, c.duplicate);
    EXPECT_EQ(out, c.rtf);
  }
  TStringStream st;
  RFWriteRawUnicodeRTF(&st, RFWideStringToRawUnicode(u"a\\b"), 1252, true, false, false, false);
  EXPECT_EQ(st.DataString(), "a\\\\\\\\b");
}

TEST(RFTextRoutines, ColoursAndResolution) {
  // Only pure white stays white; a shade one step darker already becomes black.
  EXPECT_EQ(RFTextColorForColorMode(0xFEFEFE, rfcmBlackAndWhite), 0);
  EXPECT_EQ(RFTextColorForColorMode(0xFFFFFF, rfcmBlackAndWhite), 0xFFFFFF);
  EXPECT_EQ(RFTextColorForColorMode(clNone, rfcmGrayScale), clNone);
  EXPECT_EQ(RFTextColorForColorMode(clBtnFace, rfcmPrinterColor), 0xC0C0C0);
  // Red weighs about 0.3 in the brightness: 0.299 * 255 is 76, or 0x4C.
  EXPECT_EQ(RFTextColorForColorMode(0x0000FF, rfcmGrayScale), 0x4C4C4C);
  EXPECT_EQ(RFBackColorForColorMode(0x123456, rfcmBlackOnWhite), 0xFFFFFF);
  EXPECT_EQ(RFColorLuminance(clWhite), 255);
  // Screen resolution comes first, then the device's, with different values across and down so
  // that swapped axes would show.
  TRFScreenDeviceRes res{96, 96, 600, 300};
  EXPECT_EQ(RFScreenToDeviceX(96, res), 600);
  EXPECT_EQ(RFScreenToDeviceY(96, res), 300);
  EXPECT_EQ(RFDeviceToScreenX(600, res), 96);
  TRect r{600, 300, 1200, 600};
  // Converts in place: 1200 * 96 / 600 and 600 * 96 / 300 both give 192.
  RFDeviceToScreenRect(r, res);
  EXPECT_TRUE(RFAreRectsEqual(r, TRect{96, 96, 192, 192}));
  EXPECT_TRUE(RFPointInBounds(0, 0, 0, 0, 1, 1));
  // The right and bottom edges lie outside, so a width of 1 covers x = 0 alone.
  EXPECT_FALSE(RFPointInBounds(1, 0, 0, 0, 1, 1));
  RFPixelsPerInchOverride = 120;
  EXPECT_EQ(RFGetScreenLogPixelsY(), 120);
  RFPixelsPerInchOverride = 0;
}

}  // namespace
}  // namespace qz
