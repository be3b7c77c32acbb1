/*
 * Checks the binary component format from single values up to whole forms. The first tests cover
 * the ten-byte float encoding, the next compare the writer's output byte by byte, and the reader
 * tests load such data back, including damaged streams. A writer or reader works through a buffer
 * on a stream and often sits in a scope of its own, because the stream's contents or position are
 * checked once it is gone. Loading a form without a given instance needs its classes registered
 * first.
 */
#include "platform/classes/Filers.h"

#include "TestClasses.h"
#include "platform/classes/Consts.h"
#include "platform/rtl/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qz {
namespace {

using namespace std::string_literals;

using test::TTestForm;
using test::TTestWidget;

// Two digits per byte, high half first, with a space between bytes and none at the end, to match
// the expected texts below.
std::string Hex(const void* data, std::size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    auto b = static_cast<const Byte*>(data)[i];
    if (i) s += ' ';
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Takes the whole stream from its start, whatever the current position is.
std::string StreamHex(TMemoryStream& s) { return Hex(s.Memory(), static_cast<std::size_t>(s.Size())); }

// A form that writes the components it owns as its children.
class TStreamForm : public TTestForm {
  QZ_CLASS(TStreamForm, TTestForm)

 public:
  using TTestForm::TTestForm;
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override {
    for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
  }
};

TEST(Extended80, EncodesTheX87Layout) {
  // Eight mantissa bytes come first, low byte first and with the leading 1 stored, then exponent
  // and sign. -2.5 is -1.25 * 2^1: the mantissa starts with A0, the exponent is 3FFF + 1 = 4000,
  // and the sign bit makes it C000, stored as 00 C0. The 0.1 that comes from a double keeps the
  // double's shorter mantissa, hence D0 in place of CD CC.
  struct Case {
    long double value;
    const char* bytes;
  } cases[] = {
      {0.0L, "00 00 00 00 00 00 00 00 00 00"},
      {1.0L, "00 00 00 00 00 00 00 80 FF 3F"},
      {-2.5L, "00 00 00 00 00 00 00 A0 00 C0"},
      {0.1L, "CD CC CC CC CC CC CC CC FB 3F"},
      {static_cast<long double>(0.1), "00 D0 CC CC CC CC CC CC FB 3F"},
      {static_cast<long double>(std::numeric_limits<double>::min()), "00 00 00 00 00 00 00 80 01 3C"},
      {static_cast<long double>(std::numeric_limits<double>::denorm_min()), "00 00 00 00 00 00 00 80 CD 3B"},
      {0x1p13000L, "00 00 00 00 00 00 00 80 C7 72"},
      {std::numeric_limits<long double>::infinity(), "00 00 00 00 00 00 00 80 FF 7F"},
      {std::numeric_limits<long double>::denorm_min(), "01 00 00 00 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    TExtended80 b = EncodeExtended(c.value);
    EXPECT_EQ(Hex(b.data(), 10), c.bytes) << static_cast<double>(c.value);
    EXPECT_EQ(DecodeExtended(b), c.value) << c.bytes;
  }
  // NaN is not equal to itself and -0.0 equals 0.0, so these two need their own checks instead of
  // a table row.
  EXPECT_TRUE(std::isnan(DecodeExtended(EncodeExtended(std::numeric_limits<long double>::quiet_NaN()))));
  EXPECT_TRUE(std::signbit(DecodeExtended(EncodeExtended(-0.0L))));
}

TEST(Extended80, RoundTripsEveryMantissaBit) {
  // 123456789012345678 needs more than the 53 bits of a double, and -7.25e-4940 lies below the
  // smallest normal extended value.
  for (long double v : {3.141592653589793238L, -1.0e-300L, 123456789012345678.0L, 1.0L / 3, -7.25e-4940L})
    EXPECT_EQ(DecodeExtended(EncodeExtended(v)), v);
}

TEST(Writer, ValuesHaveTheirTagsAndLittleEndianPayloads) {
  TMemoryStream s;
  {
    TWriter w(&s, 8);  // small buffer: values cross flushes
    // Integers take the smallest size that holds them: 127 fits one byte (tag 02), 128 and -129
    // two (03), 32768 four (04) and 2^40 eight (13).
    w.WriteInteger(127);
    w.WriteInteger(128);
    w.WriteInteger(-129);
    w.WriteInteger(32768);
    w.WriteInteger(Int64{1} << 40);
    w.WriteBoolean(false);
    w.WriteString("abc");
    w.WriteIdent("alClient");
    // Words such as true and nil become a single tag byte, 09 and 0D, without a length or text.
    w.WriteIdent("true");
    w.WriteIdent("nil");
    w.WriteWideString(u"\u20AC");
  }
  // The wide string's length counts characters, not bytes: 1, followed by the two bytes AC 20.
  EXPECT_EQ(StreamHex(s),
            "02 7F 03 80 00 03 7F FF 04 00 80 00 00 13 00 00 00 00 00 01 00 00 08 06 03 61 62 63 "
            "07 08 61 6C 43 6C 69 65 6E 74 09 0D 12 01 00 00 00 AC 20");
  TMemoryStream l;
  {
    TWriter w(&l, 64);
    // 300 characters do not fit the one-byte length of tag 06, so tag 0C with a four-byte length
    // is used: 1 + 4 + 300 = 305 bytes.
    w.WriteString(AnsiString(300, 'x'));
  }
  EXPECT_EQ(Hex(l.Memory(), 5), "0C 2C 01 00 00");
  EXPECT_EQ(l.Size(), 305);
  TMemoryStream b;
  {
    TWriter w(&b, 8);
    w.WriteBinary({});  // an empty block: no memory behind it
  }
  EXPECT_EQ(StreamHex(b), "0A 00 00 00 00");
}

// Keeps its payload under a dotted name of its own, with no published object on the path.
class TDottedData : public TComponent {
  QZ_CLASS(TDottedData, TComponent)

 public:
  using TComponent::TComponent;
  AnsiString Payload;
  void DefineProperties(TFiler* filer) override {
    filer->DefineProperty(
        "Blob.Data", [this](TReader* r) { Payload = r->ReadString(); },
        [this](TWriter* w) { w->WriteString(Payload); }, !Payload.empty());
  }
};

// A dot otherwise leads through a published object, as in Font.Name. Nothing called Blob is
// published here, so the whole name has to reach the handler from DefineProperties.
TEST(Reader, FindsADottedNameTheObjectDefinesItself) {
  TDottedData source(nullptr);
  source.Payload = "xy";
  TMemoryStream s;
  WriteComponentToStream(&s, &source);
  EXPECT_NE(StreamHex(s).find("09 42 6C 6F 62 2E 44 61 74 61 06 02 78 79"), std::string::npos);  // Blob.Data = 'xy'
  s.SetPosition(0);
  TDottedData target(nullptr);
  ReadComponentFromStream(&s, &target);
  EXPECT_EQ(target.Payload, "xy");
}

TEST(Writer, ComponentHasSignatureClassNamePropertiesAndChildren) {
  TStreamForm form(nullptr);
  form.SetName("F");
  auto* w = new TTestWidget(&form);
  w->SetName("W");
  w->SetWidth(300);
  TMemoryStream s;
  WriteComponentToStream(&s, &form);
  // Font.Name is written (strings without default), the defaults are not.
  EXPECT_EQ(StreamHex(s),
            "54 50 46 30 0B 54 53 74 72 65 61 6D 46 6F 72 6D 01 46 00 "  // TPF0 "TStreamForm" "F" (no properties)
            "0B 54 54 65 73 74 57 69 64 67 65 74 01 57 "                  // "TTestWidget" "W"
            "05 57 69 64 74 68 03 2C 01 "                                  // Width = 300
            "09 46 6F 6E 74 2E 4E 61 6D 65 06 06 54 61 68 6F 6D 61 "        // Font.Name = 'Tahoma'
            "05 41 63 63 65 6C 06 01 41 "                                  // Accel = 'A'
            "05 52 61 74 69 6F 05 00 00 00 00 00 00 00 80 FE 3F "          // Ratio = 0.5
            "00 00 00");
}

TEST(Reader, ComponentRoundTripRestoresPropertiesReferencesAndEvents) {
  // The reader creates objects from the class names in the stream, so both classes must be known
  // before reading.
  RegisterClasses({TStreamForm::StaticClass(), TTestWidget::StaticClass()});
  TStreamForm form(nullptr);
  form.SetName("Form1");
  auto* a = new TTestWidget(&form);
  a->SetName("A");
  auto* b = new TTestWidget(&form);
  b->SetName("B");
  // A comes before B in the stream, so this reference names a component that does not exist yet
  // when A is read. B's reference back to A covers the other direction.
  a->Buddy = b;
  a->Shape = test::stTriangle;
  a->Borders = test::TBorderSides{test::bsRight};
  a->Visible = false;
  a->Ratio = -1.0 / 3;
  a->Big = Int64{1} << 50;
  a->Hint = u"Größe";
  a->Value = Variant(AnsiString("v"));
  a->Font()->Size = 12;
  SetMethodProp(a, "OnClick", &form, "WidgetClick");
  b->Buddy = a;

  TMemoryStream s;
  WriteComponentToStream(&s, &form);
  s.SetPosition(0);
  // With no instance given, the reader creates the form itself, and TOwned frees it at the end of
  // the test.
  TOwned<TComponent> copy(ReadComponentFromStream(&s, nullptr));
  ASSERT_TRUE(copy->InheritsFrom(TStreamForm::StaticClass()));
  EXPECT_EQ(copy->Name(), "Form1");
  EXPECT_EQ(s.Position(), s.Size());
  auto* ca = static_cast<TTestWidget*>(copy->FindComponent("A"));
  auto* cb = static_cast<TTestWidget*>(copy->FindComponent("B"));
  ASSERT_TRUE(ca && cb);
  EXPECT_EQ(ca->Buddy, cb);
  EXPECT_EQ(cb->Buddy, ca);
  EXPECT_EQ(ca->Shape, test::stTriangle);
  EXPECT_EQ(ca->Borders, test::TBorderSides{test::bsRight});
  EXPECT_FALSE(ca->Visible);
  // Exact equality holds because a double passes through the wider stream format without losing
  // bits.
  EXPECT_EQ(ca->Ratio, -1.0 / 3);
  EXPECT_EQ(ca->Big, Int64{1} << 50);
  EXPECT_EQ(ca->Hint, u"Größe");
  EXPECT_EQ(ca->Value.AsString(), "v");
  EXPECT_EQ(ca->Font()->Size, 12);
  EXPECT_EQ(GetMethodPropName(ca, *GetPropInfo(ca, "OnClick")), "WidgetClick");
  // Calling the event shows that it is bound to the copied form: the click is counted there.
  ca->OnClick(ca);
  EXPECT_EQ(static_cast<TStreamForm*>(copy.get())->Clicks, 1);
  EXPECT_FALSE(ca->ComponentState().Contains(csLoading));
}

TEST(Reader, BadStreamsRaise) {
  RegisterClasses({TStreamForm::StaticClass(), TTestWidget::StaticClass()});
  TStreamForm form(nullptr);
  form.SetName("F");
  (new TTestWidget(&form))->SetName("W");
  TMemoryStream good;
  WriteComponentToStream(&good, &form);
  // A valid image as a string, so that each case below can damage one spot and leave the rest
  // intact.
  std::string bytes(static_cast<char*>(good.Memory()), static_cast<std::size_t>(good.Size()));
  auto read = [](const std::string& data) {
    TStringStream s(data);
    TOwned<TComponent> c(ReadComponentFromStream(&s, nullptr));
  };
  auto message = [&](const std::string& data) {
    try {
      read(data);
    } catch (const Exception& e) {
      return e.Message();
    }
    // A read that succeeds gives this text, so a missing exception shows up as a failed
    // comparison.
    return AnsiString("no error");
  };
  EXPECT_EQ(message(bytes.substr(0, bytes.size() - 1)), SReadError);
  EXPECT_EQ(message("TPF1" + bytes.substr(4)), SInvalidImage);
  std::string unknownClass = bytes;
  // The replacement also has 11 characters, so the length byte in front of it stays correct.
  unknownClass.replace(unknownClass.find("TTestWidget"), 11, "TNoSuchThng");
  EXPECT_THROW(read(unknownClass), EClassNotFound);
  std::string unknownProp = bytes;
  unknownProp.replace(unknownProp.find("Accel"), 5, "Accex");
  EXPECT_EQ(message(unknownProp), Format(SUnknownProperty, {"Accex"}));
  std::string hugeString = bytes;
  // Turns the short string into a long one that claims 0x7FFFFFFF bytes, far more than the stream
  // holds.
  hugeString.replace(hugeString.find("\x06\x06Tahoma"), 2, "\x0C\xFF\xFF\xFF\x7F");
  EXPECT_EQ(message(hugeString), SReadError);
}

TEST(Reader, SkipsNestedValuesWithoutRecursionAndLeavesTheStreamAfterTheLastValue) {
  // 200000 lists, each inside the one before, followed by as many end marks. One call level per
  // list could exhaust the stack.
  std::string nested(200000, '\x01');
  nested += std::string(200000, '\x00');
  // The s suffix applies to the whole joined literal, so its zero bytes are kept as data instead
  // of ending the text.
  std::string data = nested +
                     "\x0E"                          // collection
                     "\x02\x05\x01\x01" "a\x06\x01x" "\x00"  // item with order 5 and a = 'x'
                     "\x00"                          // end of collection
                     "\x0B\x01" "a\x00"              // set [a]
                     "\x02\x2A"s + std::string(5000, '\x09');
  TStringStream s(data);
  {
    TReader r(&s, 1024);
    // The three calls skip the nested lists, the collection and the set, which leaves the integer
    // 42 as the next value.
    r.SkipValue();
    r.SkipValue();
    r.SkipValue();
    EXPECT_EQ(r.ReadInteger(), 42);
  }
  // The reader fetches up to 1024 bytes ahead. When it is destroyed it gives back what it did not
  // use, so the position is right before the 5000 filler bytes.
  EXPECT_EQ(s.Position(), static_cast<Int64>(data.size() - 5000));
  TStringStream bad(std::string("\x15", 1));
  TReader r(&bad, 16);
  EXPECT_THROW(r.SkipValue(), EReadError);
}

TEST(Reader, ReadsValuesAcrossTagsAsTheirKinds) {
  TMemoryStream s;
  {
    TWriter w(&s, 16);
    w.WriteInteger(7);
    w.WriteFloat(2.5L);
    w.WriteString("abc");
    w.WriteWideString(u"\u20AC");
    w.WriteInteger(Int64{-1} << 40);
    w.WriteInteger(3);
  }
  s.SetPosition(0);
  TReader r(&s, 16);
  // An integer is accepted where a float is asked for, and below a narrow string where a wide one
  // is.
  EXPECT_EQ(r.ReadFloat(), 7.0L);
  EXPECT_EQ(r.ReadFloat(), 2.5L);
  EXPECT_EQ(r.ReadWideString(), u"abc");
  // The euro sign is converted to the ANSI code page, where it is the single byte 80 in
  // Windows-1252.
  EXPECT_EQ(r.ReadString(), "\x80");
  EXPECT_EQ(r.ReadInt64(), Int64{-1} << 40);
  EXPECT_THROW(r.CheckValue(vaList), EReadError);  // skips the integer
  EXPECT_THROW(r.ReadValue(), EReadError);         // nothing left
}

}  // namespace
}  // namespace qz
