/*
 * Checks how field classes convert values between text, native types and the bytes of the record
 * buffer. Most tests call OneField, write through one As-method, and read back through another or
 * straight from the posted row. Table-driven cases cover text that is accepted and text that is
 * refused. The expected texts use a decimal comma, day.month.year dates and German messages, so
 * they depend on those settings. The remaining tests cover timestamps, a published property and
 * the agreement of two sources for the data size.
 */
#include "ArrayDataSet.h"
#include "platform/classes/Properties.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qz::test {
namespace {

// A dataset with one field "F" and one record in edit mode.
TOwned<TArrayDataSet> OneField(TFieldType type, int size = 0) {
  // The definition has to exist before Open, which creates the field from it. The record is
  // appended but not posted: the field is null and writable, and callers that read the rows must
  // post first.
  TOwned<TArrayDataSet> ds(new TArrayDataSet(nullptr));
  ds->FieldDefs()->Add("F", type, size);
  ds->Open();
  ds->Append();
  return ds;
}

struct TextCase {
  TFieldType type;
  // Length limit for text and bytes, number of decimals for ftBCD, otherwise 0.
  int size;
  // UTF-8, as in the source text; the test converts it to the ANSI code page the fields work with.
  const char* input;
  const char* asString;
};

class FieldTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FieldTextTest, TextRoundTrip) {
  const TextCase& c = GetParam();
  auto ds = OneField(c.type, c.size);
  TField* f = ds->FieldByName("F");
  f->SetAsString(Utf8ToAnsi(c.input));
  // Posting before the comparison sends the value through the stored row.
  ds->Post();
  EXPECT_EQ(Utf8ToAnsi(c.asString), f->AsString());
  EXPECT_FALSE(f->IsNull());
}

// 9007199254740993 is 2^53 + 1, which a double cannot hold, so it shows that large integers take
// no detour through floating point. Text that is too long is cut without an error: "abcdefg"
// becomes "abcde" at size 5. "t" is enough for True, and the value reads back in full.
INSTANTIATE_TEST_SUITE_P(Types, FieldTextTest,
                         ::testing::Values(TextCase{ftInteger, 0, " -42", "-42"},
                                           TextCase{ftSmallint, 0, "32767", "32767"},
                                           TextCase{ftWord, 0, "65535", "65535"},
                                           TextCase{ftAutoInc, 0, "7", "7"},
                                           TextCase{ftLargeint, 0, "9007199254740993", "9007199254740993"},
                                           TextCase{ftFloat, 0, "1,5", "1,5"},
                                           TextCase{ftCurrency, 0, "12,34", "12,34"},
                                           TextCase{ftBCD, 4, "12,3456", "12,3456"},
                                           TextCase{ftBoolean, 0, "t", "True"},
                                           TextCase{ftBoolean, 0, "FALSE", "False"},
                                           TextCase{ftString, 5, "abcdefg", "abcde"},
                                           TextCase{ftWideString, 4, "äöüß€", "äöüß"},
                                           TextCase{ftDate, 0, "24.12.2023", "24.12.2023"},
                                           TextCase{ftTime, 0, "13:45:10", "13:45:10"},
                                           TextCase{ftDateTime, 0, "24.12.2023 13:45:10", "24.12.2023 13:45:10"},
                                           TextCase{ftVarBytes, 4, "abcdef", "abcd"},
                                           TextCase{ftBlob, 0, "x", "x"}));

struct ErrorCase {
  TFieldType type;
  const char* input;
  const char* message;  // UTF-8
};

class FieldErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(FieldErrorTest, BadTextRaisesAndKeepsTheValue) {
  const ErrorCase& c = GetParam();
  auto ds = OneField(c.type);
  TField* f = ds->FieldByName("F");
  try {
    f->SetAsString(c.input);
    // Reached only if the assignment was accepted.
    FAIL() << "nothing raised";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(Utf8ToAnsi(c.message), e.Message());
  }
  // The field was null before the attempt, so null here means that nothing was written.
  EXPECT_TRUE(f->IsNull());
}

// Text that is no number and a number out of range give different messages; the second names the
// limits of the type, so 40000 fails for ftSmallint although it is a valid integer.
INSTANTIATE_TEST_SUITE_P(
    Types, FieldErrorTest,
    ::testing::Values(ErrorCase{ftInteger, "abc", "'abc' ist kein gültiger Integerwert für Feld 'F'"},
                      ErrorCase{ftInteger, "99999999999", "99999999999 ist kein gültiger Wert für Feld 'F'. "
                                                          "Der erlaubte Bereich ist -2147483648 bis 2147483647"},
                      ErrorCase{ftSmallint, "40000",
                                "40000 ist kein gültiger Wert für Feld 'F'. Der erlaubte Bereich ist -32768 bis 32767"},
                      ErrorCase{ftWord, "-1",
                                "-1 ist kein gültiger Wert für Feld 'F'. Der erlaubte Bereich ist 0 bis 65535"},
                      ErrorCase{ftFloat, "1x", "'1x' ist kein gültiger Gleitkommawert für Feld 'F'"},
                      ErrorCase{ftBoolean, "vielleicht", "'vielleicht' ist kein gültiger boolescher Wert für Feld 'F'"}));

TEST(FieldConversion, BetweenTypes) {
  auto ds = OneField(ftString, 20);
  TField* s = ds->FieldByName("F");
  // The string field stores "12" as text and parses it on each numeric read.
  s->SetAsInteger(12);
  EXPECT_EQ(12, s->AsInteger());
  EXPECT_EQ(12.0, s->AsFloat());
  s->SetAsString("yes");
  EXPECT_TRUE(s->AsBoolean());
  s->SetAsString("abc");
  // Reading unusable text as a number raises the conversion error, whereas assigning such text to
  // a numeric field raises EDatabaseError.
  EXPECT_THROW(s->AsInteger(), EConvertError);
  EXPECT_EQ(varString, s->AsVariant().VarType());
  s->Clear();
  EXPECT_TRUE(s->AsVariant().IsNull());

  auto dsFloat = OneField(ftFloat);
  TField* f = dsFloat->FieldByName("F");
  f->SetAsFloat(2.5);
  EXPECT_EQ(2, f->AsInteger());  // halves to even
  // A string in a variant is parsed like typed text, so the comma is the decimal separator.
  f->SetAsVariant(Variant("3,75"));
  EXPECT_EQ(3.75, f->AsFloat());
  // The format pattern uses a point for the decimal position; the output still has a comma.
  static_cast<TNumericField*>(f)->SetDisplayFormat("0.00");
  EXPECT_EQ("3,75", f->DisplayText());
  EXPECT_THROW(f->AsDateTime(), EDatabaseError);  // no date access on floats
  f->SetAsVariant(Null());
  EXPECT_TRUE(f->IsNull());
  EXPECT_EQ("", f->DisplayText());

  auto dsDate = OneField(ftDate);
  EXPECT_THROW(dsDate->FieldByName("F")->SetAsString("31.02.2023"), EConvertError);

  auto dsBool = OneField(ftBoolean);
  auto* b = static_cast<TBooleanField*>(dsBool->FieldByName("F"));
  // The text for true comes first. Input may be shortened and ignores case, so "n" matches "Nein".
  b->SetDisplayValues("Ja;Nein");
  b->SetAsString("n");
  EXPECT_FALSE(b->AsBoolean());
  EXPECT_EQ("Nein", b->AsString());
  b->SetAsBoolean(true);
  EXPECT_EQ("Ja", b->DisplayText());
}

TEST(FieldConversion, OnGetTextAndOnValidate) {
  auto ds = OneField(ftInteger);
  TField* f = ds->FieldByName("F");
  // One handler serves both DisplayText and Text, told apart by the flag. It reads AsInteger
  // because asking for the text again would call the handler again.
  f->OnGetText = [](TField* sender, AnsiString& text, bool displayText) {
    text = (displayText ? "#" : "") + IntToStr(sender->AsInteger());
  };
  // Runs while the new value is visible through the field but not yet stored. Raising rejects it,
  // so the 5 survives the attempt to set -1.
  f->OnValidate = [](TField* sender) {
    if (sender->AsInteger() < 0) DatabaseError("negativ");
  };
  f->SetAsInteger(5);
  EXPECT_EQ("#5", f->DisplayText());
  EXPECT_EQ("5", f->Text());
  EXPECT_THROW(f->SetAsInteger(-1), EDatabaseError);
  EXPECT_EQ(5, f->AsInteger());
}

// The record-buffer forms the record stores read.
TEST(FieldLayout, NativeRecordForms) {
  // The type of the sample decides how many bytes are copied and how they are read. Byte 0 is the
  // field's flag, so the value starts at byte 1.
  auto read = [](const TArrayDataSet* ds, auto sample) {
    std::memcpy(&sample, ds->Rows()[0].Data.data() + 1, sizeof sample);
    return sample;
  };
  auto date = OneField(ftDate);
  date->FieldByName("F")->SetAsDateTime(EncodeDate(1900, 1, 1));
  date->Post();
  // Dates are stored as a day count. Day 0 of TDateTime is 693594 here, and 1 January 1900 is day
  // 2, which gives 693596.
  EXPECT_EQ(693596, read(date.get(), Integer{}));

  auto time = OneField(ftTime);
  time->FieldByName("F")->SetAsDateTime(EncodeTime(12, 0, 0, 1));
  time->Post();
  // Times are milliseconds since midnight: 12 hours are 43200000, plus the one millisecond.
  EXPECT_EQ(43200001, read(time.get(), Integer{}));

  auto stamp = OneField(ftDateTime);
  stamp->FieldByName("F")->SetAsDateTime(0.5);
  stamp->Post();
  // A date with time is one double in milliseconds: the day count times 86400000, plus half a day
  // for 0.5.
  EXPECT_EQ(693594.0 * 86400000 + 43200000, read(stamp.get(), double{}));
  EXPECT_EQ(0.5, stamp->FieldByName("F")->AsDateTime());

  auto flag = OneField(ftBoolean);
  flag->FieldByName("F")->SetAsBoolean(true);
  flag->Post();
  // True is a 16-bit value with all bits set, not 1.
  EXPECT_EQ(-1, read(flag.get(), std::int16_t{}));

  auto text = OneField(ftString, 3);
  text->FieldByName("F")->SetAsString("ab");
  text->Post();
  // Flag, "ab", terminator and one unused byte make five; the last zero compared is the literal's
  // own. The literal is split because "\x01ab" would be read as one longer hex escape.
  EXPECT_EQ(0, std::memcmp(text->Rows()[0].Data.data(), "\x01" "ab\0", 5));

  auto money = OneField(ftCurrency);
  money->FieldByName("F")->SetAsCurrency(Currency(12.34));
  money->Post();
  EXPECT_EQ(12.34, read(money.get(), double{}));
}

TEST(FieldLayout, NegativeDatesKeepTheirTime) {
  // In a negative value the fraction still counts forward from midnight: -1.5 is noon of day -1,
  // not of day -2. The tolerance of 1e-8 days is about 0.86 ms, enough for rounding to whole
  // milliseconds.
  for (double value : {-1.5, -700.125, 0.0, 36526.75, 2.0 / 3}) {
    TTimeStamp stamp = DateTimeToTimeStamp(value);
    EXPECT_NEAR(value, TimeStampToDateTime(stamp), 1e-8) << value;
    EXPECT_NEAR(value, TimeStampToDateTime(MSecsToTimeStamp(TimeStampToMSecs(stamp))), 1e-8) << value;
  }
}

}  // namespace
}  // namespace qz::test

namespace qz::test {
namespace {

TEST(StringField, TransliterateIsAPublishedSettingOnByDefault) {
  TStringField field(nullptr);
  EXPECT_TRUE(field.Transliterate());
  // Set by property name and read by the getter, which shows that the published name leads to the
  // same setting.
  SetPropValue(&field, "Transliterate", Variant(false));
  EXPECT_FALSE(field.Transliterate());
  EXPECT_EQ(GetPropValue(&field, "Transliterate", false).AsBoolean(), false);
}

}  // namespace
}  // namespace qz::test

namespace qz::test {
namespace {

TEST(NativeDataSize, EqualsEveryFieldClassDataSize) {
  for (TFieldType type : {ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
                          ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftFixedChar, ftWideString, ftLargeint}) {
    TOwned<TField> field(static_cast<TField*>(DefaultFieldClass(type)->Create(nullptr)));
    // Only these types take a length. ftBCD gets its decimals and the rest 0, and the comparison
    // uses the size the field reports, so both sides start from the same number.
    bool sized = type == ftString || type == ftFixedChar || type == ftBytes || type == ftVarBytes || type == ftWideString;
    field->SetSize(sized ? 12 : type == ftBCD ? 4 : 0);
    EXPECT_EQ(NativeDataSize(type, field->Size()), field->DataSize()) << static_cast<int>(type);
  }
  // Memo values live outside the record buffer and take no room in it.
  EXPECT_EQ(NativeDataSize(ftMemo, 0), 0);
}

}  // namespace
}  // namespace qz::test
