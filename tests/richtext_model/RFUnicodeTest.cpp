/*
 * Checks conversions between code pages, UTF-16 and UTF-8, together with charset tables, line
 * breaks and HTML output. Raw Unicode is UTF-16 in little-endian bytes inside an 8-bit string, so
 * one character unit takes two bytes and an odd length is an error. Code page results are compared
 * with iconv as an independent source and then converted back. Other tests fix what happens with
 * characters that do not fit, cut sequences and short buffers.
 */
#include "richtext/model/RFUnicode.h"


#include <gtest/gtest.h>
#include <iconv.h>

namespace qz {
namespace {

AnsiString Raw(std::u16string_view s) { return RFWideStringToRawUnicode(s); }

std::string IconvConvert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  // Four bytes for each input byte, plus a reserve, are enough for the encodings used here.
  std::string out(in.size() * 4 + 8, '\0');
  char* ip = const_cast<char*>(in.data());
  char* op = out.data();
  std::size_t il = in.size(), ol = out.size();
  // The call moves both pointers on and lowers both counts, so ol is then the unused space, which
  // is cut off below.
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

TEST(RFUnicode, ItemTextByCharacter) {
  AnsiString u = Raw(u"abcd");
  EXPECT_EQ(RFItemTextLength(u, rfioUnicode), 4);
  EXPECT_EQ(RFItemTextLength("abc", 0), 3);
  // Positions and lengths count characters from 1, not bytes.
  EXPECT_EQ(RFCopyItemText(u, 2, 2, rfioUnicode), Raw(u"bc"));
  RFDeleteItemText(u, 2, 1, rfioUnicode);
  EXPECT_EQ(u, Raw(u"acd"));
  RFInsertItemText(Raw(u"XY"), u, 2, rfioUnicode);
  EXPECT_EQ(u, Raw(u"aXYcd"));
  EXPECT_TRUE(RFItemCharIsSpace(Raw(u"a b"), 2, rfioUnicode));
  // Both bytes of U+2020 equal a space, so a test by single bytes would answer wrongly here.
  EXPECT_FALSE(RFItemCharIsSpace(Raw(u"a\u2020b"), 2, rfioUnicode));
  EXPECT_TRUE(RFItemCharIsSpace("a b", 2, 0));
}

TEST(RFUnicode, CodePageRoundTripsAgainstIconv) {
  struct Case {
    unsigned cp;
    const char* iconvName;
    std::string bytes;
  };
  const Case cases[] = {
      {1252, "CP1252", "Gr\xFC\xDF" "e \x80"},
      {1251, "CP1251", "\xC6\xE8\xE7\xED\xFC"},
      {1253, "CP1253", "\xC1\xE2\xE3"},
      {932, "CP932", "\x82\xA0\x93\xFA\x96\x7B"},
      {936, "CP936", "\xD6\xD0\xCE\xC4"},
      {949, "CP949", "\xC7\xD1\xB1\xDB"},
      {950, "CP950", "\xA4\xA4\xA4\xE5"},
      {850, "CP850", "\x81\x84"},
  };
  for (const Case& c : cases) {
    AnsiString raw = RFAnsiToRawUnicode(c.cp, c.bytes);
    EXPECT_EQ(raw, IconvConvert("UTF-16LE", c.iconvName, c.bytes)) << c.cp;
    // The way back has to give the very same bytes, including the two-byte characters of the East
    // Asian code pages.
    EXPECT_EQ(RFRawUnicodeToAnsi(c.cp, raw), c.bytes) << c.cp;
    EXPECT_EQ(RFAnsiToUtf8(c.cp, c.bytes), IconvConvert("UTF-8", c.iconvName, c.bytes)) << c.cp;
  }
}

TEST(RFUnicode, CodePageFallbacks) {
  // an unknown code page converts with the ANSI code page
  EXPECT_EQ(RFAnsiToRawUnicode(12345, "\xE4"), Raw(u"\u00E4"));
  EXPECT_EQ(RFRawUnicodeToAnsi(12345, Raw(u"\u00E4")), "\xE4");
  // characters the code page lacks become "?" each
  EXPECT_EQ(RFRawUnicodeToAnsi(1252, Raw(u"a\u4E00b")), "a?b");
  // A surrogate pair is one character and gives one "?", not two.
  EXPECT_EQ(RFRawUnicodeToAnsi(1252, Raw(u"\U0001F600")), "?");
  // a composed pair is joined, a lone mark dropped
  EXPECT_EQ(RFRawUnicodeToAnsi(1252, Raw(u"a\u0308x\u0301")), "\xE4x");
  // a cut multi-byte sequence gives "?"
  EXPECT_EQ(RFAnsiToRawUnicode(932, "a\x82"), Raw(u"a?"));
  // A try block is used instead of EXPECT_THROW because the message is checked as well.
  // ADD_FAILURE catches the case that nothing is thrown.
  try {
    RFRawUnicodeToAnsi(1252, "abc");
    ADD_FAILURE();
  } catch (const ERichFlowError& e) {
    EXPECT_EQ(e.Message(), "Can't perform Unicode operation");
  }
  EXPECT_THROW(RFRawUnicodeToWideString("a"), ERichFlowError);
  EXPECT_EQ(RFTextToItemText("ab", false, 1251), "ab");
  EXPECT_FALSE(RFUnicodeFitsCodePage(1252, Raw(u"a")));
}

TEST(RFUnicode, Utf8) {
  // One malformed sequence makes the whole result empty; no part of the text is kept.
  EXPECT_EQ(RFUtf8ToWideString("\xC3\x28"), u"");
  EXPECT_EQ(RFUtf8ToWideString("\xE2\x82\xAC"), u"\u20AC");
  EXPECT_EQ(RFUtf8ToWideString("\xE2\x82"), u"");  // cut
  EXPECT_EQ(RFWideStringToUtf8(u"\u00E4"), "\xC3\xA4");
  // four-byte sequences and surrogate pairs
  EXPECT_EQ(RFWideStringToUtf8(u"x\U0001F600"), "x\xF0\x9F\x98\x80");
  EXPECT_EQ(RFUtf8ToWideString("\xF0\x9F\x98\x80y"), u"\U0001F600y");
  // the old three-byte form of a surrogate pair still reads
  EXPECT_EQ(RFUtf8ToWideString("\xED\xA0\xBD\xED\xB8\x80"), u"\U0001F600");
  // a lone surrogate stays a three-byte sequence
  EXPECT_EQ(RFWideStringToUtf8(std::u16string(1, char16_t(0xD800))), "\xED\xA0\x80");
  // a short destination keeps its terminating zero
  char16_t buf[3];
  // The result counts the terminating zero: two characters and the zero fill the three places.
  EXPECT_EQ(RFUtf8ToUnicodeBuffer(buf, 3, "abcd", 4), 3);
  EXPECT_EQ(buf[2], 0);
  // Without a buffer the call returns the room needed, three characters and the zero.
  EXPECT_EQ(RFUtf8ToUnicodeBuffer(nullptr, 0, "abc", 3), 4);
  EXPECT_EQ(RFUtf8ToUnicodeBuffer(buf, 3, nullptr, 3), 0);
  char out[4];
  // The euro sign takes three bytes. With the "a" and the zero that makes five, one too many for
  // the buffer, so it is left out whole instead of being cut.
  EXPECT_EQ(RFUnicodeToUtf8Buffer(out, 4, u"a\u20AC", 2), 2);  // the euro sign does not fit
  EXPECT_STREQ(out, "a");
}

TEST(RFUnicode, ByteOrderMarks) {
  // A mark read as 0xFFFE shows swapped bytes. The pointer moves past it and the rest is swapped
  // in place, so 0x4100 becomes 0x0041, "A".
  std::u16string s = {0xFFFE, 0x4100, 0x4200};
  char16_t* p = s.data();
  RFSkipByteOrderMark(p, 3);
  EXPECT_EQ(p, s.data() + 1);
  EXPECT_EQ(p[0], u'A');
  EXPECT_EQ(p[1], u'B');
  std::u16string t = {0xFEFF, 0x4100};
  p = t.data();
  RFSkipByteOrderMark(p, 2);
  // A mark in the right order is skipped as well, but the text behind it is not swapped.
  EXPECT_EQ(p[0], 0x4100);
  p = t.data();
  // With a length of zero nothing may be read, so the mark is not noticed and the pointer stays.
  RFSkipByteOrderMark(p, 0);
  EXPECT_EQ(p, t.data());
  EXPECT_EQ(RFFindWideChar(t.data(), 0x4100, 2), t.data() + 1);
  EXPECT_EQ(RFFindWideChar(t.data(), 0x4100, 0), nullptr);
}

TEST(RFUnicode, Charsets) {
  struct Case {
    Byte charset;
    unsigned cp;
    Word lang;
  };
  // A code page of 0 means that the charset names none, as with the default charset 1 and the
  // unknown 99.
  for (const Case& c : {Case{0, 1252, 0}, Case{1, 0, 0}, Case{2, 0, 1024}, Case{128, 932, 1041},
                        Case{177, 1255, 1037}, Case{178, 1256, 0}, Case{77, 10000, 1024},
                        Case{254, 437, 1024}, Case{255, 850, 1024}, Case{99, 0, 1024}}) {
    EXPECT_EQ(RFCharsetToCodePage(c.charset), c.cp) << int(c.charset);
    EXPECT_EQ(RFCharsetToLanguage(c.charset), c.lang) << int(c.charset);
  }
  // A bare primary language gets the default sublanguage, which adds 0x0400.
  EXPECT_EQ(RFLanguageToLCID(0x07), 0x0407u);
  EXPECT_EQ(RFGetKeyboardCodePage(), 1252u);
  EXPECT_EQ(RFGetKeyboardLanguage(), 0x0407);
  // A character that is no hex digit counts as 0, so a caller cannot tell it from a real zero.
  EXPECT_EQ(RFHexDigitValue('g'), 0);
}

TEST(RFUnicode, LineBreaks) {
  std::u16string t = u"abc def";
  // The result points to the last character that stays on the line, here the space, and null means
  // that no break is allowed.
  EXPECT_EQ(RFFindLineBreak(t.c_str(), 6, false), t.c_str() + 3);
  std::u16string p = u"(abc";
  EXPECT_EQ(RFFindLineBreak(p.c_str(), 3, false), nullptr);
  std::u16string id = u"\u4E00\u4E01";
  EXPECT_EQ(RFFindLineBreak(id.c_str(), 1, false), id.c_str());
  std::u16string num = u"1,5";
  EXPECT_EQ(RFFindLineBreak(num.c_str(), 2, false), nullptr);
  std::u16string sp = u"ab  cd";
  // The break comes after the whole run of spaces, so the next line does not start with one.
  EXPECT_EQ(RFFindLineBreak(sp.c_str(), 4, false), sp.c_str() + 3);
  std::u16string lead = u" b";
  EXPECT_EQ(RFFindLineBreak(lead.c_str(), 1, true), nullptr);
  struct Cls {
    char16_t c;
    TRFLineBreakClass cls;
  };
  for (const Cls& c : {Cls{u'$', rflbGL}, Cls{u'(', rflbOP}, Cls{u' ', rflbAL}, Cls{0x200B, rflbZW},
                       Cls{0x0301, rflbCM}, Cls{0x2014, rflbB2}, Cls{0x4E00, rflbID}, Cls{u'%', rflbPO}})
    EXPECT_EQ(RFGetLineBreakClass(c.c), c.cls) << int(c.c);
}

TEST(RFUnicode, Html) {
  // Ordinary and non-breaking spaces alternate in a run, as HTML would merge ordinary neighbours.
  // A space at the very start is non-breaking at once.
  EXPECT_EQ(RFRawUnicodeToHtml(Raw(u"a  b"), false), "a &nbsp;b");
  EXPECT_EQ(RFRawUnicodeToHtml(Raw(u" a"), false), "&nbsp;a");
  EXPECT_EQ(RFRawUnicodeToHtml(Raw(u"\u20AC<"), false), "&#8364;&lt;");
  // The surrogate pair is joined first: U+1F600 is 128512, written as one reference.
  EXPECT_EQ(RFRawUnicodeToHtml(Raw(u"\U0001F600"), false), "&#128512;");
  EXPECT_EQ(RFRawUnicodeToHtml(Raw(u"<b>"), true), "<b>");
  EXPECT_EQ(RFRawUnicodeToHtmlUtf8(Raw(u" a   b\u00E4&"), false), "&nbsp;a &nbsp; b\xC3\xA4&amp;");
  EXPECT_EQ(RFRawUnicodeToHtmlUtf8(Raw(u"a "), false), "a&nbsp;");
  EXPECT_EQ(RFRawUnicodeToHtmlUtf8(Raw(u"<\u00E4>"), true), "<\xC3\xA4>");
  // The flag carries over from call to call whether the last character was a space, so the same
  // input gives a different result the second time.
  bool state = false;
  EXPECT_EQ(RFCharToHtml(' ', state, false, false), " ");
  EXPECT_EQ(RFCharToHtml(' ', state, false, false), "&nbsp;");
  EXPECT_EQ(RFSpecialCharToHtml(0xA0), "&nbsp;");
}

}  // namespace
}  // namespace qz
