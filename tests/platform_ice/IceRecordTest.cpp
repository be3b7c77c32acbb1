// The raw record of every column type: layout, empty encodings of both table families, round trips.
#include "platform/ice/IceErrors.h"
#include "platform/ice/IceRecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qz {
namespace {

// Checks the raw bytes of column values. ParseFieldText turns a field text into fields with
// offsets and lengths, EncodeRaw writes a value into a record buffer, and DecodeRaw reads it back.
// A parameterised test runs one row per column and table type and compares the bytes as hex text;
// the plain tests after it cover offsets, refused texts, bytes without a value and dates. The
// table type goes into each of the three calls because one column can have different bytes in an
// IDT and a CDX table.
std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string r;
  for (unsigned char c : bytes) {
    r += digits[c >> 4];
    r += digits[c & 15];
  }
  return r;
}

struct RawCase {
  const char* fieldText;
  UNSIGNED16 tableType;
  const char* emptyHex;  // the empty encoding
  IceValue value;
  const char* valueHex;
};

class RawLayout : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawLayout, EncodesEmptyAndValueAndReadsThemBack) {
  const RawCase& c = GetParam();
  const auto fields = ParseFieldText(c.fieldText, c.tableType);
  ASSERT_EQ(fields.size(), 1u);
  const IceField& f = fields[0];
  // Filled with 0x55 so that a byte EncodeRaw leaves untouched shows up in the hex.
  std::string raw(f.Length, '\x55');
  EncodeRaw(f, c.tableType, IceValue(), raw.data());
  EXPECT_EQ(Hex(raw), c.emptyHex);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(DecodeRaw(f, c.tableType, raw.data())));
  EncodeRaw(f, c.tableType, c.value, raw.data());
  EXPECT_EQ(Hex(raw), c.valueHex);
  // Padding does not come back: "ab" in a Char of 4 is stored as 61622020 and must decode to "ab"
  // again.
  EXPECT_EQ(DecodeRaw(f, c.tableType, raw.data()), c.value);
}

// Binary values are stored low byte first: day 2451545 is 0x256859, so 59682500. A TimeStamp value
// is days * 86400000 + milliseconds, stored as two 32-bit halves, here the day and 1000
// (e8030000). CompactDate puts the high byte first: 0fa021 is 2000 * 512 + 1 * 32 + 1 for
// 2000-01-01.
INSTANTIATE_TEST_SUITE_P(
    Types, RawLayout,
    ::testing::Values(
        RawCase{"L,Logical", ICE_IDT, "20", Int64(1), "54"},
        RawCase{"L,Logical", ICE_CDX, "20", Int64(0), "46"},
        RawCase{"N,Num,6,2", ICE_CDX, "202020202020", 12.5, "2031322e3530"},
        RawCase{"N,Num,4,0", ICE_IDT, "00000000", -12.0, "202d3132"},
        RawCase{"D,Date", ICE_IDT, "00000000", Int64(2451545), "59682500"},
        RawCase{"D,Date", ICE_CDX, "2020202020202020", Int64(2451545), "3230303030313031"},
        RawCase{"C,Char,4", ICE_IDT, "00000000", std::string("ab"), "61622020"},
        RawCase{"C,Char,4", ICE_CDX, "20202020", std::string("ab"), "61622020"},
        RawCase{"C,CIChar,3", ICE_IDT, "000000", std::string("\xe4x"), "e47820"},
        RawCase{"K,CompactDate", ICE_IDT, "000000", Int64(2451545), "0fa021"},
        RawCase{"F,Double,2", ICE_IDT, "2000000000000080", 1.5, "000000000000f83f"},
        RawCase{"Y,CurDouble,4", ICE_IDT, "2000000000000080", -2.0, "00000000000000c0"},
        RawCase{"I,Integer", ICE_IDT, "00000080", Int64(258), "02010000"},
        RawCase{"S,ShortInt", ICE_IDT, "0080", Int64(-2), "feff"},
        RawCase{"T,Time", ICE_IDT, "ffffffff", Int64(3600000), "80ee3600"},
        RawCase{"Z,TimeStamp", ICE_IDT, "00000000ffffffff", Int64(2451545) * 86400000 + 1000,
                "59682500e8030000"},
        RawCase{"A,AutoInc", ICE_IDT, "ffffffff", Int64(7), "07000000"},
        RawCase{"R,Raw,3", ICE_IDT, "000000", std::string("\x01\x00\x02", 3), "010002"}));

// Each offset is the sum of the lengths before it: 10, then 10 + 4, then 14 + 8. The closing
// semicolon adds no fifth field.
TEST(RawRecord, FieldTextLaysOutFieldsInOrder) {
  const auto fields = ParseFieldText("Name,Char,10;Count,Integer;Price,Double,2;Ok,Logical;", ICE_IDT);
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[1].Offset, 10u);
  EXPECT_EQ(fields[2].Offset, 14u);
  EXPECT_EQ(fields[3].Offset, 22u);
  EXPECT_EQ(fields[2].Decimals, 2);
}

// Field names are compared without case, so "A" and "a" collide. A known type can still be refused
// for a table type, as Time is for CDX.
TEST(RawRecord, RefusesBadFieldTexts) {
  struct {
    const char* text;
    UNSIGNED16 tableType;
    ICERESULT code;
  } cases[] = {
      {"", ICE_IDT, ICE_INVALID_ARGUMENT},
      {"A,Char", ICE_IDT, ICE_INVALID_ARGUMENT},
      {"A,Char,x", ICE_IDT, ICE_INVALID_ARGUMENT},
      {"A,Widget", ICE_IDT, ICE_INVALID_FIELD},
      {"A,Time", ICE_CDX, ICE_INVALID_FIELD},
      {"A,AutoInc", ICE_NTX, ICE_INVALID_FIELD},
      {"A,Char,3;a,Integer", ICE_IDT, ICE_INVALID_ARGUMENT},
  };
  for (const auto& c : cases) {
    try {
      ParseFieldText(c.text, c.tableType);
      ADD_FAILURE() << c.text;
    } catch (const EIceFailure& e) {
      EXPECT_EQ(e.Code, c.code) << c.text;
    }
  }
}

// An empty value becomes zero bytes here, which read back as a real value, so empty and 0 cannot
// be told apart.
TEST(RawRecord, DbfNumbersHaveNoEmptyForm) {
  for (const char* text : {"F,Double,2", "I,Integer", "S,ShortInt"}) {
    const auto f = ParseFieldText(text, ICE_CDX);
    std::string raw(f[0].Length, '\x55');
    EncodeRaw(f[0], ICE_CDX, IceValue(), raw.data());
    EXPECT_EQ(raw, std::string(f[0].Length, '\0')) << text;
    const IceValue v = DecodeRaw(f[0], ICE_CDX, raw.data());
    EXPECT_FALSE(std::holds_alternative<std::monostate>(v)) << text;
  }
}

TEST(RawRecord, BytesThatHoldNoValueAreRefused) {
  const auto n = ParseFieldText("N,Num,4,0", ICE_CDX);
  EXPECT_THROW(DecodeRaw(n[0], ICE_CDX, "12x4"), EIceFailure);
  const auto d = ParseFieldText("D,Date", ICE_CDX);
  EXPECT_THROW(DecodeRaw(d[0], ICE_CDX, "20231341"), EIceFailure);
  // milliseconds outside a day
  const auto t = ParseFieldText("T,Time;S,TimeStamp", ICE_IDT);
  EXPECT_THROW(DecodeRaw(t[0], ICE_IDT, "\x00\x5c\x26\x05"), EIceFailure);  // 86400000
  // A whole record of 12 bytes: four for T, then S with day 1 and milliseconds -2. The value -1
  // would be the empty time.
  EXPECT_THROW(DecodeRaw(t[1], ICE_IDT, "\x00\x00\x00\x00\x01\x00\x00\x00\xfe\xff\xff\xff"), EIceFailure);
}

// 123.4 needs five characters and the field has four; the encoder fills it with stars and does not
// throw.
TEST(RawRecord, NumericTooWideForTheFieldIsStars) {
  const auto n = ParseFieldText("N,Num,4,1", ICE_CDX);
  std::string raw(4, ' ');
  EncodeRaw(n[0], ICE_CDX, 123.4, raw.data());
  EXPECT_EQ(raw, "****");
}

// Day 0 stands for "no date" both ways: an impossible day or a text of the wrong length gives 0,
// and 0 gives an empty text.
TEST(RawRecord, JulianDaysAndDateTexts) {
  EXPECT_EQ(JulianFromDateText("00010101"), 1721426);
  EXPECT_EQ(JulianFromDateText("20000101"), 2451545);
  EXPECT_EQ(JulianFromDateText("20000230"), 0);
  EXPECT_EQ(JulianFromDateText("2000011"), 0);
  EXPECT_EQ(DateTextFromJulian(2451545), "20000101");
  EXPECT_EQ(DateTextFromJulian(0), "");
}

}  // namespace
}  // namespace qz
