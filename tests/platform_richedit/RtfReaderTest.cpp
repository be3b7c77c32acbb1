/*
 * Checks the RTF reader and writer without a window. Strings, fixture files and a failing source
 * go through ReadRtf, and the tests then look at the characters and formats of the resulting
 * RichText. Expected texts are mostly written as UTF-8 and turned into the document's UTF-16 units
 * by U, and formats are looked up at the position where Find meets a piece of text. The writer
 * tests search the written RTF for certain sequences and read it back to compare documents, so
 * they depend on the reader being right.
 */
#include "platform/richedit/Rtf.h"

#include "RichEditTestSupport.h"

#include "platform/gui/Gdi.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstring>

namespace qz {
namespace {

using retest::Find;
using retest::Fixture;
using retest::U;

// The formats for text whose RTF names none. Sizes are in twips, so 160 is 8 points, which differs
// from the 240 that \plain sets.
CharFormat Defaults() {
  CharFormat f;
  f.face = "Tahoma";
  f.size = 160;
  f.effects = CFE_AUTOCOLOR;
  return f;
}

// Drops the failure flag of the result; the test of a failing source calls ReadRtf itself.
RichText Read(std::string_view rtf) { return ReadRtf(rtf, Defaults()).text; }

// ---- documents written by the word processor on this machine ------------------------------------------

TEST(RtfWordProcessor, FormattedDocumentKeepsItsFormatting) {
  RichText t = Read(Fixture("writer_formatting.rtf"));
  ASSERT_EQ(t.ParagraphCount(), 6) << "the closing \\par ends the last paragraph, it opens none";
  // The first paragraph starts at 0, so its end serves as its length, and the closing \r is left
  // out.
  EXPECT_EQ(t.Chars().substr(0, static_cast<std::size_t>(t.ParagraphEnd(0))),
            U("Der Lohnanteil beträgt [§ 35a Summe Netto] €, und kursiv unterstrichen rot."));

  const CharFormat& placeholder = t.CharFormatAt(Find(t, "[§ 35a"));
  EXPECT_EQ(placeholder.face, "Tahoma");
  EXPECT_EQ(placeholder.size, 200);
  EXPECT_TRUE(placeholder.effects & CFE_BOLD);
  EXPECT_FALSE(t.CharFormatAt(Find(t, "Der")).effects & CFE_BOLD);
  EXPECT_TRUE(t.CharFormatAt(Find(t, "kursiv")).effects & CFE_ITALIC);
  EXPECT_TRUE(t.CharFormatAt(Find(t, "unterstrichen")).effects & CFE_UNDERLINE);
  const CharFormat& red = t.CharFormatAt(Find(t, "rot."));
  // An explicit colour must clear the automatic one, or the red stored next to it would not count.
  EXPECT_FALSE(red.effects & CFE_AUTOCOLOR);
  EXPECT_EQ(red.color, RGB(255, 0, 0));

  EXPECT_EQ(t.ParagraphFormat(1).alignment, PFA_CENTER);
  EXPECT_EQ(t.CharFormatAt(Find(t, "Zentriert")).size, 280);
  EXPECT_EQ(t.CharFormatAt(Find(t, "Zentriert")).face, "Arial");
  EXPECT_EQ(t.ParagraphFormat(2).alignment, PFA_RIGHT);
  EXPECT_GE(Find(t, "Rechts Ωmega – Grüße"), 0) << "\\u with its fallback skipped";
  EXPECT_EQ(t.ParagraphFormat(3).leftIndent, 1440);
  // Relative to the left indent: the first line starts at 1440 - 720 = 720 twips.
  EXPECT_EQ(t.ParagraphFormat(3).firstIndent, -720);
  EXPECT_GE(Find(t, "Eingerückt\tmit Tab"), 0);
  for (int p : {4, 5}) EXPECT_EQ(t.ParagraphFormat(p).numbering, PFN_BULLET) << p;
  EXPECT_EQ(t.ParagraphFormat(4).tabs, std::vector<int>{709});
  // Only the paragraph end may stand between the two items; a bullet or tab that had been read as
  // text would make the search fail.
  EXPECT_GE(Find(t, "Erster Punkt\rZweiter Punkt"), 0) << "the bullet text is not part of the document";
}

TEST(RtfWordProcessor, PlainDocumentKeepsSpecialCharactersAndEmptyParagraphs) {
  RichText t = Read(Fixture("writer_plain.rtf"));
  // The empty paragraph shows as two \r in a row, and the last paragraph has none behind it.
  EXPECT_EQ(t.Chars(), U("Erste Zeile mit Umlauten: äöü ÄÖÜ ß\rZweite Zeile { Klammern } und \\ Backslash\r\r"
                         "Nach einer Leerzeile: € 100,00"));
}

TEST(RtfWordProcessor, SaveAndLoadAgainKeepsEverything) {
  for (const char* name : {"writer_formatting.rtf", "writer_plain.rtf"}) {
    SCOPED_TRACE(name);
    RichText first = Read(Fixture(name));
    std::string saved = WriteRtf(first, 0, first.Length());
    RichText second = Read(saved);
    retest::ExpectSameDocument(first, second);
    // ExpectSameDocument sees only what a document holds; comparing the two outputs also catches a
    // writer whose text changes from one save to the next.
    EXPECT_EQ(WriteRtf(second, 0, second.Length()), saved) << "writing is stable";
  }
}

// ---- what the reader accepts ----------------------------------------------------------------------------

TEST(RtfReader, ReadsTheConstructsOfOtherWriters) {
  struct Case {
    const char* rtf;
    const char* text;  // UTF-8
  } cases[] = {
      {"{\\rtf1 a\\par b}", "a\rb"},
      {"{\\rtf1 a\\par}", "a"},
      {"{\\rtf1 a\\par\\par}", "a\r"},
      {"{\\rtf1 a\\line b\\tab c}", "a\vb\tc"},
      {"{\\rtf1 caf\\'e9 \\'80}", "café €"},
      {"{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 \\'cf\\'f0\\'e8}", "При"},
      {"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset238 Arial;}}\\f0 \\'9a}", "š"},
      {"{\\rtf1 \\u8364?x}", "€x"},
      {"{\\rtf1\\uc2 \\u8364\\'80\\'80x}", "€x"},
      {"{\\rtf1\\uc0 \\u-10179\\u-8694 !}", "😊!"},
      {"{\\rtf1 {\\*\\unknown hidden {nested}}shown}", "shown"},
      {"{\\rtf1 a{\\pict\\pngblip 89504e47}b}", "ab"},
      {"{\\rtf1 a{\\*\\shppict{\\pict x}}{\\nonshppict{\\pict y}}b}", "ab"},
      {"{\\rtf1 a\\bin3 {}}b}", "ab"},
      {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}", "link"},
      {"{\\rtf1 {\\object{\\*\\objdata 0102}{\\result shown}}}", "shown"},
      {"{\\rtf1 {\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}body}", "body"},
      {"{\\rtf1 x\\~y\\_z\\-w}", "x\u00a0y-zw"},
      {"{\\rtf1 \\{\\}\\\\}", "{}\\"},
      {"{\\rtf1 a\r\nb\\\r\nc}", "ab\rc"},
      {"{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}", "—–•‘’“”"},
      {"{\\rtf1 {\\pntext\\f1\\'B7\\tab}text}", "text"},
      {"{\\rtf1 {\\v hidden}visible}", "visible"},
      {"plain text\r\nline two", "plain text\rline two"},
      {"  {\\rtf1 leading blanks}", "leading blanks"},
  };
  // Raw line ends inside RTF are dropped, but a backslash in front of one makes a paragraph end.
  // Input that does not start with an RTF header is taken as plain text, where the line end does
  // count.
  for (const Case& c : cases) EXPECT_EQ(Read(c.rtf).Chars(), U(c.text)) << c.rtf;
}

TEST(RtfReader, FormattingFollowsGroupsAndResets) {
  // The text read is "nbbitpxyuvs". The first colour entry is empty, so \cf1 means the blue one.
  RichText t = Read("{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
                    "{\\colortbl ;\\red0\\green0\\blue255;}"
                    "\\f0\\fs20 n{\\b b{\\i bi}}\\f1\\fs30\\cf1 t\\plain p\\b x\\b0 y\\ul u\\ulnone v\\strike s\\strike0}");
  struct Case {
    const char* at;
    const char* face;
    int size;
    // Compared as a whole, so an effect that leaks out of its group shows up too. "t" expects 0
    // because \cf1 removes the automatic colour, and \plain brings it back for "p".
    DWORD effects;
  } cases[] = {
      {"n", "Arial", 200, CFE_AUTOCOLOR},
      {"bi", "Arial", 200, CFE_AUTOCOLOR | CFE_BOLD | CFE_ITALIC},
      {"b", "Arial", 200, CFE_AUTOCOLOR | CFE_BOLD},
      {"t", "Times New Roman", 300, 0},
      {"p", "Arial", 240, CFE_AUTOCOLOR},
      {"x", "Arial", 240, CFE_AUTOCOLOR | CFE_BOLD},
      {"y", "Arial", 240, CFE_AUTOCOLOR},
      {"u", "Arial", 240, CFE_AUTOCOLOR | CFE_UNDERLINE},
      {"v", "Arial", 240, CFE_AUTOCOLOR},
      {"s", "Arial", 240, CFE_AUTOCOLOR | CFE_STRIKEOUT},
  };
  for (const Case& c : cases) {
    // Find returns the first match: "b" is found at 1, the plain bold letter, and "bi" at 2,
    // inside the italic group.
    const CharFormat& f = t.CharFormatAt(Find(t, c.at));
    EXPECT_EQ(f.face, c.face) << c.at;
    EXPECT_EQ(f.size, c.size) << c.at;
    EXPECT_EQ(f.effects, c.effects) << c.at;
  }
  EXPECT_EQ(t.CharFormatAt(Find(t, "t")).color, RGB(0, 0, 255));
}

TEST(RtfReader, ParagraphPropertiesLastUntilPard) {
  // \par carries the properties on to the next paragraph, and \pard clears them. The tabs are
  // given in descending order and must come out sorted.
  RichText t = Read("{\\rtf1\\qc\\li720\\ri360\\fi-360\\tx1000\\tx500 a\\par b\\par\\pard\\qj c\\par\\qr d}");
  ASSERT_EQ(t.ParagraphCount(), 4);
  for (int p : {0, 1}) {
    const ParaFormat& f = t.ParagraphFormat(p);
    EXPECT_EQ(f.alignment, PFA_CENTER);
    EXPECT_EQ(f.leftIndent, 720);
    EXPECT_EQ(f.rightIndent, 360);
    EXPECT_EQ(f.firstIndent, -360);
    EXPECT_EQ(f.tabs, (std::vector<int>{500, 1000}));
  }
  // A default format with only the alignment changed: comparing whole formats shows that \pard
  // also cleared the indents and tabs.
  ParaFormat justified;
  justified.alignment = PFA_JUSTIFY;
  EXPECT_EQ(t.ParagraphFormat(2), justified);
  EXPECT_EQ(t.ParagraphFormat(3).alignment, PFA_RIGHT);
}

// ---- broken input --------------------------------------------------------------------------------------

TEST(RtfReader, BrokenInputGivesWhatCanBeRead) {
  struct Case {
    // A std::string and not a literal, because some inputs are put together from long runs of
    // braces or letters. Nesting of this depth must not exhaust the stack.
    std::string rtf;
    const char* text;
  } cases[] = {
      {"{\\rtf1 {\\b bold", "bold"},
      {"{\\rtf1 abc\\'4", "abc"},
      {"{\\rtf1 abc\\", "abc"},
      {"{\\rtf1 a}}}}} after", "a"},
      {"{\\rtf1 a\\fs99999999999999999999 b\\li-99999999999999 c}", "abc"},
      {"{\\rtf1 a\\u99999999999999?b}", "a\ue100b"},
      {"{\\rtf1 a\\bin999999999999 xyz", "a"},
      {"{\\rtf1 a\\uc99999 \\u65 bcdefghijklmnopq}", "aAlmnopq"},
      {"{\\rtf1 a\\'zz b}", "az b"},
      {"{\\rtf1 {\\fonttbl{\\f0 Arial", ""},
      {"{\\rtf1 {\\*", ""},
      {"{\\rtf1 x" + std::string(200000, '{') + "deep" + std::string(200000, '}') + "y}", "xdeepy"},
      {"{\\rtf1 x" + std::string(500000, '{') + "open", "xopen"},
      {"{\\rtf1 \\" + std::string(100000, 'a') + "1 x}", "x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Read(c.rtf).Chars(), U(c.text)) << c.rtf.substr(0, 60);
  RichText huge = Read("{\\rtf1\\fs99999999999999999999 b}");
  // The number does not fit an int, so the reader must limit it and not let it overflow.
  EXPECT_LE(huge.CharFormatAt(0).size, 32760);
}

TEST(RtfReader, FailingSourceKeepsWhatWasRead) {
  std::string rtf = "{\\rtf1 first part\\par second part}";
  std::size_t pos = 0;
  // Returns the number of bytes delivered, or -1 for a failure. The 18 bytes end with the
  // backslash of \par, so the reader is left with half a control word, which must not show up in
  // the text.
  ByteSource source = [&](char* buffer, long size) -> long {
    if (pos >= 18) return -1;
    long n = std::min<long>(size, 18 - static_cast<long>(pos));
    std::memcpy(buffer, rtf.data() + pos, static_cast<std::size_t>(n));
    pos += static_cast<std::size_t>(n);
    return n;
  };
  ReadResult r = ReadRtf(source, Defaults());
  // The failure is reported beside the text and does not discard what came before it.
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.text.Chars(), u"first part");
}

// ---- writer ---------------------------------------------------------------------------------------------

TEST(RtfWriter, WritesWhatOtherProgramsRead) {
  RichText t = Read("{\\rtf1{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs26 a{\\b b}\\'80\\u937?\\{\\}\\\\}");
  std::string rtf = WriteRtf(t, 0, t.Length());
  // rfind with position 0 can match only at the very start, so this tests the prefix.
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0", 0), 0u) << rtf;
  EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\'80"), std::string::npos) << "bytes of Windows-1252 as \\'xx";
  EXPECT_NE(rtf.find("\\u937?"), std::string::npos) << "other characters as \\uN with a fallback";
  EXPECT_NE(rtf.find("\\{\\}\\\\"), std::string::npos);
  for (char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "7-bit output";
  // Reading the output back shows that the escapes for braces and backslash are undone and that
  // the formats survive.
  retest::ExpectSameDocument(t, Read(rtf));
}

// A font of the default character set (the form's font) has its characters written as Windows-1252 bytes: the
// font table names that set, which other programs would read in a code page of their own.
TEST(RtfWriter, AFontOfTheDefaultSetIsNamedForTheBytesWritten) {
  RichText t = Read("{\\rtf1{\\fonttbl{\\f0\\fcharset1 Tahoma;}}\\f0 Gr\\'fc\\'dfe \\u321?}");
  std::string rtf = WriteRtf(t, 0, t.Length());
  EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("Gr\\'fc\\'dfe \\u321?"), std::string::npos) << rtf;
}

// The UTF-8 text of a document: Qt's encoder is the oracle; half a pair of units gives U+FFFD.
TEST(RtfWriter, Utf8TextHoldsEveryCharacter) {
  RichText t = Read("{\\rtf1 Gr\\'fc\\'df \\u321?\\u1046?\\u20013?\\u-10179?\\u-8704?\\par \\'80 \\u-10179?x}");
  // An ASSERT, because the range used at the end relies on these positions: the emoji is 8 and 9,
  // the paragraph end 10.
  ASSERT_EQ(t.Chars(), u"Gr\u00FC\u00DF \u0141\u0416\u4E2D\U0001F600\r\u20AC \xD83Dx");
  // The lone half is left out of what Qt encodes, and its three bytes EF BF BD are spelled out
  // instead. The paragraph end becomes CR LF.
  EXPECT_EQ(WriteUtf8Text(t, 0, t.Length()), QString::fromStdU16String(u"Gr\u00FC\u00DF \u0141\u0416\u4E2D\U0001F600\r\n\u20AC ")
                                                     .toUtf8()
                                                     .toStdString() +
                                                 "\xEF\xBF\xBDx");
  // Both units of the pair give one sequence of four bytes.
  EXPECT_EQ(WriteUtf8Text(t, 8, 10), "\xF0\x9F\x98\x80");
}

TEST(RtfWriter, SelectionRoundTripsIncludingAParagraphEnd) {
  RichText t = Read("{\\rtf1\\qc one\\par\\pard two\\par three}");
  // The paragraph ends stand at 3 and 7. The ranges take a paragraph with its end, the same
  // without it, a piece across the change from centred to default, and the rest up to 13. The
  // first is the delicate one: the reader opens no paragraph for a closing \par, yet the slice's
  // own end has to come back.
  for (auto [from, to] : {std::pair{0, 4}, std::pair{0, 3}, std::pair{2, 6}, std::pair{4, 13}}) {
    RichText slice = t.Slice(from, to);
    retest::ExpectSameDocument(slice, Read(WriteRtf(t, from, to)));
  }
  EXPECT_EQ(WritePlainText(t, 0, t.Length()), "one\r\ntwo\r\nthree");
}

}  // namespace
}  // namespace qz
