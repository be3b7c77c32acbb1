/*
 * Pins exact results of the model's basic helpers: stream growth and seeking, integer and colour
 * lists, binary search, colour similarity, and number and substring conversion. Each test builds
 * its own objects; only the float test touches shared state, the process-wide DecimalSeparator,
 * which it puts back. Many expected values are edge cases that callers could notice if they
 * changed.
 */
#include "richtext/model/RFCommon.h"

#include "platform/rtl/FormatSettings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qz {
namespace {

TEST(RFMemoryStream, GrowsInQuarterMegabyteSteps) {
  TRFMemoryStream s;
  char b = 'x';
  EXPECT_EQ(s.Write(&b, 1), 1);
  EXPECT_EQ(s.Size(), 1);
  EXPECT_EQ(s.Capacity(), 262144);
  // One byte more than a step: 262145 rounds up to 2 * 262144 = 524288.
  std::string big(262145, 'a');
  TRFMemoryStream t;
  t.Write(big.data(), static_cast<Integer>(big.size()));
  EXPECT_EQ(t.Capacity(), 524288);
}

TEST(RFMemoryStream, SetSizeTrimsAndMovesPosition) {
  TRFMemoryStream s;
  std::string data(20, 'a');
  s.Write(data.data(), 20);
  // The position may stand past the end, but SetSize(10) pulls it back to 10 and cuts the capacity
  // to exactly 10, not to a whole step.
  s.Seek(100, 0);
  s.SetSize(10);
  EXPECT_EQ(s.Size(), 10);
  EXPECT_EQ(s.PositionI(), 10);
  s.SetSize(10);
  EXPECT_EQ(s.Capacity(), 10);
}

TEST(RFMemoryStream, SeekIsNotClampedAndGapIsZeroed) {
  TRFMemoryStream s;
  s.Write("0123456789", 10);
  s.SetSize(10);  // block trimmed: a later growth must not show stale bytes
  // Origin 2 counts from the end: 10 + 5 = 15. Writing 2 bytes there makes the size 17 and leaves
  // bytes 10 to 14 as the gap.
  EXPECT_EQ(s.Seek(5, 2), 15);
  char buf[4];
  EXPECT_EQ(s.Read(buf, 4), 0);
  EXPECT_EQ(s.Write("xy", 2), 2);
  EXPECT_EQ(s.Size(), 17);
  const char* m = static_cast<const char*>(s.Memory());
  EXPECT_EQ(std::string(m + 10, 5), std::string(5, '\0'));
  EXPECT_EQ(std::string(m + 15, 2), "xy");
  EXPECT_EQ(s.Seek(3, 3), 17);  // unknown origin
  // 17 - 20 = -3 is kept as the position, and nothing is read or written there.
  EXPECT_EQ(s.Seek(-20, 1), -3);
  EXPECT_EQ(s.Read(buf, 1), 0);
  EXPECT_EQ(s.Write("a", 1), 0);
  s.Seek(0, 0);
  EXPECT_EQ(s.Write("a", -1), 0);
}

TEST(RFIntegerList, UniqueAndColours) {
  TRFIntegerList l;
  for (int v : {1, 2, 7, 3, 4, 7}) l.Add(v);
  // The first 7 stands at index 2, so that index is returned and nothing is added.
  EXPECT_EQ(l.AddUnique(7), 2);
  EXPECT_EQ(l.Count(), 6);
  TRFColorList c;
  c.AddUniqueColor(clNone);
  c.AddUniqueColor(clRed);
  c.AddUniqueColor(clRed);
  EXPECT_EQ(c.Count(), 1);
  std::unique_ptr<TRFIntegerList> f(TRFIntegerList::CreateFilled(3, 9));
  EXPECT_EQ(f->Count(), 3);
  EXPECT_EQ(f->Get(2), 9);
  std::unique_ptr<TRFIntegerList> copy(TRFIntegerList::CreateCopy(l));
  copy->SortAscending();
  EXPECT_EQ(copy->Get(0), 1);
  EXPECT_EQ(copy->Get(5), 7);
  EXPECT_THROW(l.Get(6), EListError);
}

TEST(RFList, BinarySearch) {
  TRFIntegerList l;
  int calls = 0;
  auto cmp = [&](Pointer e, Pointer k) {
    ++calls;
    return static_cast<int>(reinterpret_cast<std::intptr_t>(e) - reinterpret_cast<std::intptr_t>(k));
  };
  EXPECT_EQ(RFListBinarySearch(l, reinterpret_cast<Pointer>(3), cmp), -1);
  EXPECT_EQ(calls, 0);
  for (int v : {1, 3, 5, 7, 9}) l.Add(v);
  EXPECT_EQ(RFListBinarySearch(l, reinterpret_cast<Pointer>(7), cmp), 3);
  EXPECT_EQ(RFListBinarySearch(l, reinterpret_cast<Pointer>(4), cmp), -1);
}

TEST(RFSimilarity, Table) {
  struct Case {
    TColor a, b;
    Integer d, bw, expected;
  };
  for (const Case& c : {Case{clNone, clNone, 3333, 3000, 12999}, Case{clBlack, clNone, 3333, 3000, 0},
                        Case{clBlack, clWhite, 255, 10, -765}, Case{clWhite, clWhite, 3333, 3000, 3000}})
    EXPECT_EQ(ColorSimilarity(c.a, c.b, c.d, c.bw), c.expected) << c.a << " " << c.b;
  struct Comp {
    Integer a, b, w, expected;
  };
  // The values fit w - w * |a - b| / a, a zero a dividing as 1 and halves rounding to even: for 4,
  // 7, 2 it is 2 - round(1.5) = 0. In the last row 2147483647 * 2 wraps to -2 in 32 bits, giving
  // 4.
  for (const Comp& c : {Comp{0, 0, 1000, 1000}, Comp{0, 1, 1000, 0}, Comp{0, 3, 1000, -2000},
                        Comp{10, 15, 1000, 500}, Comp{10, 5, 1000, 500}, Comp{4, 5, 2, 2}, Comp{4, 7, 2, 0},
                        Comp{0, -2147483647, 2, 4}})
    EXPECT_EQ(ColorComponentSimilarity(c.a, c.b, c.w), c.expected) << c.a << " " << c.b;
}

TEST(RFConversions, NumbersAndPos) {
  EXPECT_EQ(RFIntToHex(255, 4), "00FF");
  // A width of 40 is not padded to at all.
  EXPECT_EQ(RFIntToHex(255, 40), "FF");
  EXPECT_EQ(RFIntToHex(-1, 0), "FFFFFFFF");
  EXPECT_EQ(RFIntToStr(-5), "-5");
  EXPECT_EQ(RFStrToIntDef("x", 7), 7);
  EXPECT_EQ(RFPos("", "abc"), 0);
  EXPECT_EQ(RFPos("c", "abc"), 3);
  EXPECT_EQ(RFPos("bc", "abcbc"), 2);
  // The search ends at the NUL, so the x behind it is not found; a needle starting with NUL counts
  // as empty.
  EXPECT_EQ(RFPos("x", std::string_view("ab\0x", 4)), 0);
  EXPECT_EQ(RFPos(std::string_view("\0", 1), "abc"), 0);
}

TEST(RFConversions, FloatsUseProcessSeparator) {
  // EXPECT checks carry on after a failure, so the separator is still restored for later tests.
  char old = DecimalSeparator;
  DecimalSeparator = ',';
  EXPECT_EQ(RFFloatToStr(0.1L), "0,1");
  EXPECT_EQ(RFFloatToStr(1.0L / 3), "0,333333333333333");
  try {
    RFStrToFloat("1.5");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1.5' ist kein g\xFCltiger Gleitkommawert");
  }
  DecimalSeparator = old;
}

}  // namespace
}  // namespace qz
