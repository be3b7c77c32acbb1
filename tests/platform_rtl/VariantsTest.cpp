/*
 * Checks the variant type from several sides: the type code each constructor sets, conversion
 * between types, comparison, copying and arrays. Conversions to and from text follow the process
 * formats, with a decimal comma and day.month.year dates. Empty and Null are kept apart
 * throughout: Empty converts to 0, while Null refuses conversion through its As methods. Arrays
 * carry their element type in the type code and convert values stored into them.
 */
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variants.h"

#include <gtest/gtest.h>

namespace qz {

TEST(RtlVariants, TypeCodesOfConstructedValues) {
  const struct {
    Variant v;
    TVarType type;
  } cases[] = {
      {Variant(), varEmpty},
      {Null(), varNull},
      {Variant(short{1}), varSmallint},
      {Variant(1), varInteger},
      {Variant(1.5f), varSingle},
      {Variant(1.5), varDouble},
      {Variant(Currency(1)), varCurrency},
      {Variant::FromDateTime(1), varDate},
      {Variant(u"w"), varOleStr},
      {Variant(true), varBoolean},
      {Variant(static_cast<signed char>(1)), varShortInt},
      {Variant(Byte{1}), varByte},
      {Variant(Word{1}), varWord},
      {Variant(1u), varLongWord},
      {Variant(Int64{1}), varInt64},
      {Variant("s"), varString},
      {Variant(AnsiString("s")), varString},
      {VarArrayCreate({0, 2}, varByte), varArray | varByte},
  };
  // An array's code is varArray combined with the element type, so code testing for arrays has to
  // mask bits instead of comparing for equality.
  for (const auto& c : cases) EXPECT_EQ(VarType(c.v), c.type) << VarTypeAsText(c.type);
  EXPECT_EQ(varString, 256);
  EXPECT_EQ(varArray, 0x2000);
  EXPECT_EQ(varTypeMask, 0xFFF);
  // Pins the object size, so a new or larger member fails here.
  EXPECT_EQ(sizeof(Variant), 40u);
}

TEST(RtlVariants, ConversionsFollowTheProcessFormats) {
  EXPECT_EQ(VarToStr(Variant(1.5)), "1,5");
  EXPECT_EQ(VarToStr(Null()), "");
  EXPECT_EQ(VarToStr(Variant()), "");
  EXPECT_EQ(VarToStr(Variant(true)), "True");
  EXPECT_EQ(VarToStr(Variant(Currency(2.5))), "2,5");
  EXPECT_EQ(VarToStr(Variant::FromDateTime(EncodeDate(2024, 3, 5))), "05.03.2024");
  EXPECT_EQ(VarToStr(Variant(u"Grüße")), "Grüße"_a);
  EXPECT_EQ(Variant("42").AsInteger(), 42);
  EXPECT_EQ(Variant("2,5").AsInteger(), 2);  // floats round halves to even
  EXPECT_EQ(Variant(3.5).AsInteger(), 4);
  EXPECT_DOUBLE_EQ(Variant("1,25").AsDouble(), 1.25);
  EXPECT_EQ(Variant(true).AsInteger(), -1);
  EXPECT_TRUE(Variant("True").AsBoolean());
  EXPECT_FALSE(Variant(0).AsBoolean());
  // 1,23456 is 12345.6 ten-thousandths, rounded to 12346.
  EXPECT_EQ(Variant("1,23456").AsCurrency(), Currency::FromRaw(12346));
  EXPECT_EQ(Variant("05.03.2024").AsDateTime(), EncodeDate(2024, 3, 5));
  EXPECT_EQ(Variant().AsInteger(), 0);
  EXPECT_EQ(VarAsType(Variant("7"), varByte).VarType(), varByte);
  EXPECT_EQ(VarAsType(Variant(12), varString).AsString(), "12");
  EXPECT_THROW(VarAsType(Variant(300), varByte), EVariantError);
  try {
    Variant("abc").AsDouble();
    FAIL();
  } catch (const EVariantError& e) {
    EXPECT_EQ(e.Message(), "Variante des Typs (String) konnte nicht in Typ (Double) konvertiert werden"_a);
  }
  // VarToStr turns Null into empty text, but the As methods raise, so the two are not
  // interchangeable for values that may be Null.
  EXPECT_THROW(Null().AsString(), EVariantError);
  EXPECT_THROW(Null().AsInteger(), EVariantError);
  // A round trip through text restores the value, as the message coding relies on.
  for (const Variant& v : {Variant(1.5), Variant(Currency(-3.25)), Variant::FromDateTime(45351.5), Variant(true)})
    EXPECT_EQ(VarAsType(Variant(v.AsString()), v.VarType()), v) << v.AsString();
}

TEST(RtlVariants, Comparison) {
  EXPECT_EQ(Variant(1), Variant(1.0));
  EXPECT_EQ(Variant("10"), Variant(10));
  EXPECT_LT(Variant("9"), Variant(10));     // numeric against a number
  EXPECT_LT(Variant("10"), Variant("9"));   // textual between texts
  EXPECT_EQ(Null(), Null());
  EXPECT_LT(Null(), Variant(0));
  // Null equals another Null but not Empty, whereas Empty equals the empty text.
  EXPECT_NE(Null(), Variant());
  EXPECT_EQ(Variant(), Variant(""));
  EXPECT_EQ(Variant(u"abc"), Variant("abc"));
  EXPECT_LT(Variant(false), Variant(true));
  // Both numbers would become the same double, which holds 53 significant bits, so integers must
  // be compared as integers.
  EXPECT_LT(Variant(Int64{1} << 62), Variant((Int64{1} << 62) + 1));
}

TEST(RtlVariants, CopiesAreIndependent) {
  Variant a = VarArrayOf({1, "x", Null()});
  Variant b = a;
  // Writing to b must not show through in a, so the two may not share elements after the write.
  b.PutElement(1, "y");
  EXPECT_EQ(a[1], Variant("x"));
  EXPECT_EQ(b[1], Variant("y"));
  Variant s = "text";
  Variant t = std::move(s);
  // The moved-from s gets a new value before it is read again.
  s = t;
  EXPECT_EQ(s, t);
  s = 5;
  EXPECT_EQ(t.AsString(), "text");
  // Assignments across plain values, strings and arrays, each way.
  const Variant values[] = {Variant(7), Variant(2.5), Null(), Variant("abc"), VarArrayOf({1, 2}), Variant(true)};
  // Runs 36 pairs, including a kind assigned to itself, so the old content has to be released and
  // replaced correctly in each direction.
  for (const Variant& from : values)
    for (const Variant& to : values) {
      Variant v = to;
      v = from;
      EXPECT_EQ(v.VarType(), from.VarType());
      // An array has no text form and VarToStr would raise, so its second element is checked
      // instead.
      if (!(from.VarType() & varArray)) EXPECT_EQ(VarToStr(v), VarToStr(from));
      else EXPECT_EQ(v[1], Variant(2));
    }
}

TEST(RtlVariants, Arrays) {
  Variant v = VarArrayOf({1, "zwei", 3.0});
  EXPECT_EQ(VarType(v), varArray | varVariant);
  EXPECT_EQ(VarArrayDimCount(v), 1);
  EXPECT_EQ(VarArrayLowBound(v, 1), 0);
  EXPECT_EQ(VarArrayHighBound(v, 1), 2);
  EXPECT_EQ(VarType(v[1]), varString);

  // Bounds come in pairs of low and high, here 1 to 3 and -1 to 0. New integer elements start at
  // 0.
  Variant grid = VarArrayCreate({1, 3, -1, 0}, varInteger);
  EXPECT_EQ(VarArrayDimCount(grid), 2);
  EXPECT_EQ(VarArrayLowBound(grid, 2), -1);
  EXPECT_EQ(VarArrayHighBound(grid, 2), 0);
  EXPECT_EQ(grid.GetElement({2, -1}), Variant(0));
  grid.PutElement({3, 0}, "17");
  EXPECT_EQ(VarType(grid.GetElement({3, 0})), varInteger);  // converted to the element type
  EXPECT_EQ(grid.GetElement({3, 0}).AsInteger(), 17);
  EXPECT_THROW(grid.GetElement({4, 0}), EVariantError);
  // The number of indexes has to match the number of dimensions, so one index into a grid raises.
  EXPECT_THROW(grid.GetElement({1}), EVariantError);
  EXPECT_THROW(VarArrayLowBound(grid, 3), EVariantError);
  // A plain value has 0 dimensions, so the condition holds and VarArrayLowBound raises. Any other
  // count would yield 0 without an exception and fail the test.
  EXPECT_THROW(VarArrayDimCount(Variant(1)) == 0 ? VarArrayLowBound(Variant(1), 1) : 0, EVariantError);

  Variant bytes = VarArrayCreate({0, 2}, varByte);
  // The three bytes are written by three routes, element access, the data pointer and a lock, and
  // read back as one text to show that they reach the same storage.
  bytes.PutElement(0, 0x41);
  bytes.ByteData()[1] = 0x42;
  static_cast<Byte*>(VarArrayLock(bytes))[2] = 0x43;
  VarArrayUnlock(bytes);
  EXPECT_EQ(AnsiString(reinterpret_cast<const char*>(bytes.ByteData()), 3), "ABC");
  EXPECT_EQ(VarType(bytes[1]), varByte);
  EXPECT_THROW(bytes.PutElement(0, 256), EVariantError);
  // The second argument is the new high bound, not the size: 4 gives five elements. Old bytes stay
  // and new ones are 0.
  VarArrayRedim(bytes, 4);
  EXPECT_EQ(VarArrayHighBound(bytes, 1), 4);
  EXPECT_EQ(bytes[2], Variant(0x43));
  EXPECT_EQ(bytes[4], Variant(0));

  // A high bound one below the low bound makes an array without elements.
  Variant empty = VarArrayCreate({0, -1}, varVariant);
  EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
  // A lone bound is no pair, so creation raises.
  EXPECT_THROW(VarArrayCreate({0}, varVariant), EVariantError);
  EXPECT_THROW(VarToStr(v), EVariantError);
}

}  // namespace qz
