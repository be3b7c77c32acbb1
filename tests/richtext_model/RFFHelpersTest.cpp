/*
 * Exercises the small routines that turn values into pieces of a record line and back: line ends,
 * hexadecimal, numbers and tokens, tags, escaped names, components and style references. The
 * readers take a cursor into the line and move it past what they consumed, so several calls in a
 * row can work through one line. Most checks pair a writer's exact output with a reader's result,
 * including what is left in the output argument after a failure.
 */
#include "richtext/model/RFFHelpers.h"

#include "richtext/model/RFStyle.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

AnsiString Bytes(TStringStream& s) { return s.DataString(); }

TEST(RFFHelpers, Lines) {
  TStringStream s;
  RFWriteLine(&s, "");
  EXPECT_EQ(Bytes(s), "\r\n");
  TStringStream u;
  // A raw Unicode line cannot end in the two bytes CR LF, so it is closed by U+2029, stored as 29
  // 20. In hexadecimal form the ordinary line end returns.
  RFWriteTextLine(&u, std::string("a\0", 2), true, false);
  EXPECT_EQ(Bytes(u), std::string("a\0\x29\x20", 4));
  TStringStream h;
  RFWriteTextLine(&h, "\x01\xAB", true, true);
  EXPECT_EQ(Bytes(h), "01AB\r\n");
  TStringStream src("abc"), dst;
  RFCopyStreamWithSize(&src, &dst);
  // The length goes first as four bytes, lowest first: 3 for "abc".
  EXPECT_EQ(Bytes(dst), std::string("\x03\0\0\0abc", 7));
}

TEST(RFFHelpers, Hex) {
  TMemoryStream ms;
  ms.WriteBuffer("xy", 2);
  // An odd number of digits is refused before the stream is touched, so "xy" is still there; a
  // successful call replaces it.
  EXPECT_FALSE(RFHexToStream("abc", &ms));
  EXPECT_EQ(ms.Size(), 2);
  EXPECT_FALSE(RFHexToStream("0G", &ms));
  EXPECT_TRUE(RFHexToStream("ff00", &ms));
  ASSERT_EQ(ms.Size(), 2);
  EXPECT_EQ(static_cast<unsigned char*>(ms.Memory())[0], 0xFF);
  EXPECT_EQ(static_cast<unsigned char*>(ms.Memory())[1], 0x00);
  AnsiString text, bytes;
  RFStringToHex("\xFF\x01", text);
  EXPECT_EQ(text, "FF01");
  EXPECT_FALSE(RFHexToString("414", bytes));
  EXPECT_EQ(bytes, "");
  EXPECT_FALSE(RFHexToString("41ZZ", bytes));
  EXPECT_TRUE(RFHexToString("4142", bytes));
  EXPECT_EQ(bytes, "AB");
  WideString w;
  RFWideToHex(u"\u20ACa", text);
  // Here the digits give each character's value, high part first: 20AC. The item texts in RFF
  // records are hexadecimal bytes instead, low byte first.
  EXPECT_EQ(text, "20AC0061");
  EXPECT_TRUE(RFHexToWide(text, w));
  EXPECT_EQ(w, u"\u20ACa");
  EXPECT_FALSE(RFHexToWide("123", w));
  EXPECT_TRUE(w.empty());
  // The second group, 0X42, has the shape of a prefixed number that a lenient parser would accept;
  // only plain digits count.
  EXPECT_FALSE(RFHexToWide("00410X42", w));
}

TEST(RFFHelpers, Tokenizer) {
  const char* line = "-12 x";
  Integer n = 0;
  // Success moves the cursor behind the number and the space after it; for "x" the cursor stays
  // put. A lone minus counts as a number with the value 0.
  EXPECT_TRUE(RFGetNumber(line, n));
  EXPECT_EQ(n, -12);
  EXPECT_STREQ(line, "x");
  const char* bad = "12x";
  EXPECT_FALSE(RFGetNumber(bad, n));
  const char* word = "x";
  EXPECT_FALSE(RFGetNumber(word, n));
  EXPECT_STREQ(word, "x");
  const char* minus = "- 5";
  EXPECT_TRUE(RFGetNumber(minus, n));
  EXPECT_EQ(n, 0);
  const char* toks = "ab cd";
  AnsiString t;
  EXPECT_TRUE(RFGetToken(toks, t));
  EXPECT_EQ(t, "ab");
  EXPECT_TRUE(RFGetToken(toks, t));
  EXPECT_FALSE(RFGetToken(toks, t));
  const char* q = "\"a \"\"b\"\" c\" 7";
  // A doubled quote inside stands for one quote and does not end the string.
  EXPECT_TRUE(RFGetQuotedString(q, t));
  EXPECT_EQ(t, "a \"b\" c");
  EXPECT_STREQ(q, "7");
}

TEST(RFFHelpers, Tags) {
  struct Case {
    const char* line;
    bool strings, quoted, ok;
    TRFTag tag;
    const char* rest;
  };
  const Case cases[] = {
      {"17 x", false, true, true, {17, {}}, "x"},
      {"abc x", false, true, false, {}, ""},
      {"\"a b\" x", true, true, true, {0, "a b"}, "x"},
      {"\"\" x", true, true, true, {0, ""}, "x"},
      {"0 x", true, true, true, {}, "x"},          // an unquoted 0 is no tag
      {"\"a\" x", true, false, true, {0, "\"a\""}, "x"},  // quotes not allowed: a token
      {"a\x01" "b x", true, true, true, {0, "a\rb"}, "x"},
  };
  for (const Case& c : cases) {
    const char* cursor = c.line;
    // Starts with leftover values so that a field the reader fails to reset makes the comparison
    // fail.
    TRFTag tag{-5, "stale"};
    EXPECT_EQ(RFReadTag(cursor, c.strings, c.quoted, false, tag), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_TRUE(RFTagsEqual(tag, c.tag, c.strings)) << c.line;
    EXPECT_STREQ(cursor, c.rest);
  }
  AnsiString text;
  RFFTagToText(false, TRFTag{-3, {}}, text);
  EXPECT_EQ(text, "-3");
  RFFTagToText(true, TRFTag{}, text);
  EXPECT_EQ(text, "0");
  // An empty text is written like no tag at all, so it comes back from a file as no tag, although
  // the reader accepts a quoted empty string and RFTagsEqual tells the two apart.
  RFFTagToText(true, TRFTag{0, ""}, text);
  EXPECT_EQ(text, "0");
  RFFTagToText(true, TRFTag{0, "say \"hi\"\r\n"}, text);
  EXPECT_EQ(text, "\"say \"\"hi\"\"\x01\x02\"");
  EXPECT_TRUE(RFTagsEqual(TRFTag{1, {}}, TRFTag{1, "x"}, false));
  EXPECT_FALSE(RFTagsEqual(TRFTag{0, {}}, TRFTag{0, ""}, true));
  EXPECT_FALSE(RFTagsEqual(TRFTag{0, "a"}, TRFTag{0, "A"}, true));
  const TRFTag copy = RFDuplicateItemTag(TRFTag{4, "t"}, true);
  EXPECT_EQ(copy.Text, "t");
  EXPECT_EQ(RFDuplicateItemTag(TRFTag{4, "t"}, false).Text, std::nullopt);
}

TEST(RFFHelpers, Escaping) {
  AnsiString e, u;
  // Carriage return and line feed become bytes 1 and 2, which keeps a name on one line.
  RFFEscape("a\r\nb", e);
  EXPECT_EQ(e, "a\x01\x02" "b");
  RFFUnescape(e, u);
  EXPECT_EQ(u, "a\r\nb");
  RFFUnescapeEx("\xC3\xA4\x01", true, u);
  EXPECT_EQ(u, "\xE4\r");
  // C3 must be followed by a continuation byte, which the bracket is not; malformed UTF-8 yields
  // an empty result.
  RFFUnescapeEx("\xC3(", true, u);
  EXPECT_EQ(u, "");
  RFFEscape(std::string("st\0a\0rt", 7), e);  // a zero byte would end the line the name is written on
  EXPECT_EQ(e, "start");
}

TEST(RFFHelpers, ComponentsAndStyleReferences) {
  // A component is read back by the class name in its data, so the class has to be registered
  // first.
  RegisterClass(TRFStyle::StaticClass());
  TRFStyle style(nullptr);
  style.SetName("Sheet");
  style.DefTabWidth = 60;
  AnsiString hex;
  RFSaveComponentToHex(&style, hex);
  EXPECT_EQ(hex.substr(0, 8), "54504630");  // "TPF0"
  TComponent* read = nullptr;
  // The component is created by the call and belongs to the caller, who frees it.
  ASSERT_TRUE(RFLoadComponentFromHex(hex, read, "TRFStyle", nullptr));
  EXPECT_EQ(static_cast<TRFStyle*>(read)->DefTabWidth, 60);
  read->Free();
  TComponent* bad = nullptr;
  // 40 digits are 20 bytes, too few for the whole component; the pointer stays null, so there is
  // nothing to free.
  EXPECT_FALSE(RFLoadComponentFromHex(hex.substr(0, 40), bad, "TRFStyle", nullptr));
  EXPECT_EQ(bad, nullptr);
  EXPECT_FALSE(RFLoadComponentFromHex(hex, bad, "TRFIntegerList", nullptr));  // not a component class
  EXPECT_EQ(bad, nullptr);
  TStringStream block;
  RFWriteComponentToStream(&block, &style);
  Integer size = 0;
  block.SetPosition(0);
  block.ReadBuffer(&size, 4);
  // The size in front does not count its own four bytes.
  EXPECT_EQ(size, static_cast<Integer>(block.Size()) - 4);
  const char* ref = "\"Heading\" 7";
  int number = -1;
  bool byName = false;
  EXPECT_TRUE(RFReadTextStyleRef(&style, ref, number, byName, false));
  EXPECT_EQ(number, 1);
  EXPECT_TRUE(byName);
  EXPECT_TRUE(RFReadTextStyleRef(&style, ref, number, byName, false));
  EXPECT_EQ(number, 7);
  EXPECT_FALSE(byName);
  const char* missing = "\"Nope\"";
  // An unknown name is still a valid reference: it resolves to style 0.
  EXPECT_TRUE(RFReadParaStyleRef(&style, missing, number, byName, false));
  EXPECT_EQ(number, 0);
  AnsiString text;
  RFFTextStyleToText(&style, true, 1, text);
  EXPECT_EQ(text, "\"Heading\"");
  // An index that has no style is written as a number even when names are asked for.
  RFFTextStyleToText(&style, true, 0x7FFFFFFF, text);
  EXPECT_EQ(text, "2147483647");
  RFFParaStyleToText(&style, false, 1, text);
  EXPECT_EQ(text, "1");
}

}  // namespace
}  // namespace qz
