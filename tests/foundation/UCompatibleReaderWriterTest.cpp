/*
 * Pins the tagged value format of TXWriter and TXReader, their error texts, and the UTF-8
 * conversions. Written collects a writer's output through a tiny buffer and Hex makes it
 * comparable as text; the reader tests then run over such output or over handmade bytes. A value
 * is a kind byte followed by its data, low byte first, and the read methods accept several kinds
 * where these convert. Both classes buffer, so the stream's position matches the values consumed
 * only once the reader is gone.
 */
#include "foundation/UCompatibleReaderWriter.h"

#include "platform/rtl/Cp1252.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

using namespace std::string_literals;

std::string Hex(const std::string& data) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  // Taken as unsigned char so that bytes from 0x80 up do not turn into negative indexes.
  for (unsigned char b : data) {
    if (!s.empty()) s += ' ';
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// The writer's destructor delivers the remaining bytes, so the inner block must end before
// DataString is read. A buffer of 4 bytes makes most values cross its edge.
template <class F>
std::string Written(F write) {
  TStringStream s;
  {
    TXWriter w(&s, 4);
    write(w);
  }
  return s.DataString();
}

// Integers take the smallest signed width: 127 fits a byte, 128 needs a word, and 32768 needs four
// bytes. Text beyond ASCII is stored as UTF-8 with its length in bytes, so "é" has length 2. The
// float is the 80-bit format, with the mantissa before the exponent.
TEST(XWriter, GoldenBytes) {
  struct Case {
    std::function<void(TXWriter&)> write;
    const char* bytes;
  } cases[] = {
      {[](TXWriter& w) { w.WriteInteger(127); }, "02 7F"},
      {[](TXWriter& w) { w.WriteInteger(128); }, "03 80 00"},
      {[](TXWriter& w) { w.WriteInteger(-129); }, "03 7F FF"},
      {[](TXWriter& w) { w.WriteInteger(32768); }, "04 00 80 00 00"},
      {[](TXWriter& w) { w.WriteString("abc"); }, "06 03 61 62 63"},
      {[](TXWriter& w) { w.WriteString("é"_a); }, "14 02 00 00 00 C3 A9"},
      {[](TXWriter& w) { w.WriteFloat(1.0L); }, "05 00 00 00 00 00 00 00 80 FF 3F"},
      {[](TXWriter& w) { w.WriteBoolean(true); w.WriteBoolean(false); }, "09 08"},
      {[](TXWriter& w) { w.WriteSignature(); w.WriteListBegin(); w.WriteListEnd(); }, "54 50 46 30 01 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(Written(c.write)), c.bytes);
  std::string longString = Written([](TXWriter& w) { w.WriteString(AnsiString(300, 'x')); });
  EXPECT_EQ(Hex(longString.substr(0, 5)), "0C 2C 01 00 00");
  EXPECT_EQ(longString.size(), 305u);
}

TEST(XReader, ReadsAcrossKindsAndStopsTheStreamAfterTheLastValue) {
  std::string data = Written([](TXWriter& w) {
    w.WriteString("Grüße"_a);
    w.WriteString("abc");
    w.WriteInteger(-70000);
    w.WriteFloat(2.5L);
    for (int i = 0; i < 1000; ++i) w.WriteInteger(i);
  });
  TStringStream s(data);
  {
    TXReader r(&s, 64);
    EXPECT_EQ(r.ReadString(), "Grüße"_a);
    EXPECT_EQ(r.ReadWideString(), u"abc");
    // ReadFloat also accepts a value stored as an integer.
    EXPECT_EQ(r.ReadFloat(), -70000.0L);
    EXPECT_EQ(r.ReadFloat(), 2.5L);
  }
  // Each text has 5 bytes of kind and length or 2 for short ASCII: 5 + 7 UTF-8 bytes, then 2 + 3,
  // 1 + 4 for the integer and 1 + 10 for the float. The integers buffered ahead are given back.
  EXPECT_EQ(s.Position(), 12 + 5 + 5 + 11);
}

TEST(XReader, ErrorsCarryTheirTexts) {
  auto error = [](const std::string& data, const std::function<void(TXReader&)>& read) {
    TStringStream s(data);
    TXReader r(&s, 16);
    try {
      read(r);
    } catch (const EReadError& e) {
      return e.Message();
    }
    return AnsiString("no error");
  };
  EXPECT_EQ(error("\x02\x05", [](TXReader& r) { r.ReadBoolean(); }),
            "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadBoolean Stream.Size=2 At 2");
  EXPECT_EQ(error("\x09", [](TXReader& r) { r.ReadInteger(); }),
            "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadInteger ReadValue invalid Stream.Size=1 At 1");
  EXPECT_EQ(error("\x02\x05", [](TXReader& r) { r.ReadString(); }),
            "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadString ReadValue invalid Stream.Size=2 At 2");
  EXPECT_EQ(error("\x09", [](TXReader& r) { r.ReadWideString(); }),
            "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadWideString ReadValue invalid Stream.Size=1 At 1");
  EXPECT_EQ(error("TPF1", [](TXReader& r) { r.ReadSignature(); }), "TXReader.EReadError: SInvalidImage At 4");
  // Truncation and lengths past the end.
  EXPECT_EQ(error("\x04\x01\x02"s, [](TXReader& r) { r.SkipValue(); }), "SReadError");
  // These lengths exceed the data, and some are negative when taken as signed. The literals are
  // split because a hex escape would swallow a following "a" or "b", and the s suffix keeps
  // embedded zeros.
  for (std::string bad : {"\x06\x05" "ab"s, "\x0C\xFF\xFF\xFF\xFF" "ab"s, "\x14\x00\x00\x00\x80"s,
                          "\x12\x10\x00\x00\x00" "a"s, ""s}) {
    EXPECT_EQ(error(bad, [](TXReader& r) { r.ReadString(); }), "SReadError") << Hex(bad);
    EXPECT_EQ(error(bad, [](TXReader& r) { r.SkipValue(); }), "SReadError") << Hex(bad);
  }
  EXPECT_NE(error("\x15", [](TXReader& r) { r.SkipValue(); }), "no error");
}

TEST(XReader, CheckValueSkipsTheWrongValueBeforeRaising) {
  std::string data = "\x04\x01\x02\x03\x04\x02\x07"s;
  TStringStream s(data);
  TXReader r(&s, 16);
  try {
    r.CheckValue(vaList);
    FAIL();
  } catch (const EReadError& e) {
    // The position in the text is the end of the buffered data, not the reader's place, which is 5
    // after the skipped value; the next read therefore yields 7.
    EXPECT_EQ(e.Message(), "TXReader.EReadError: SInvalidPropertyValue: TXReader.CheckValue ValueType: 1 Stream.Size=7 At 7");
  }
  EXPECT_EQ(r.ReadInteger(), 7);
}

TEST(XReader, PrefixHasFlagsAndChildPosition) {
  // The high half F marks a prefix and the low half holds the flags. Flag 2 announces a position
  // stored as an integer value, here 5. The byte 07 is no prefix, so it gives flags 0 and remains
  // for ReadValue.
  TStringStream s("\xF2\x02\x05\xF1\x07"s);
  TXReader r(&s, 16);
  Byte flags = 9;
  Integer pos = 0;
  r.ReadPrefix(flags, pos);
  EXPECT_EQ(flags, 2);
  EXPECT_EQ(pos, 5);
  r.ReadPrefix(flags, pos);
  EXPECT_EQ(flags, 1);
  r.ReadPrefix(flags, pos);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(r.ReadValue(), vaIdent);
}

TEST(Utf8, EncodeAndDecode) {
  // A malformed or cut-off sequence empties the whole result, not just the character concerned.
  EXPECT_EQ(Utf8Decode("\xC3\x28"), u"");
  EXPECT_EQ(Utf8Decode("\xE2\x82"), u"");  // cut off
  EXPECT_EQ(Utf8Decode("a\xE2\x82\xAC\xC3\xA9"), u"a\u20AC\u00E9");
  EXPECT_EQ(Utf8Encode(u"a\u20AC\u00E9"), "a\xE2\x82\xAC\xC3\xA9");
  EXPECT_EQ(Utf8Encode(u""), "");
  char16_t buf[3];
  // Size and result both include the closing 0, so room for 3 holds two characters.
  EXPECT_EQ(Utf8ToUnicode(buf, 3, "abcd", 4), 3);
  EXPECT_EQ(std::u16string(buf), u"ab");
  EXPECT_EQ(Utf8ToUnicode(nullptr, 0, "a\xC3\xA9", 3), 3);
  char out[4];
  EXPECT_EQ(UnicodeToUtf8(out, 4, u"a\u20AC", 2), 2);  // the euro sign does not fit beside the 0
  EXPECT_EQ(std::string(out), "a");
  // Without a buffer the needed size is returned: 1 byte for a, 3 for the euro sign and 1 for the
  // 0.
  EXPECT_EQ(UnicodeToUtf8(nullptr, 0, u"a\u20AC", 2), 5);
}

}  // namespace
}  // namespace qz
