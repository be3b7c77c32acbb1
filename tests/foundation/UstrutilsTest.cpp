/*
 * Checks the text, list, number, stream and hash helpers, mostly with tables of inputs and
 * expected results. The rows record the edge rules callers depend on, such as what a zero or
 * negative limit means and which letters count as equal. The number tests depend on the global
 * separators, and the list tests run several steps on one list, so their order matters.
 */
#include "foundation/Ustrutils.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(SplitText, Cases) {
  struct Case {
    const char* separator;
    std::string text;
    // Zero means no limit and a negative value gives no parts. With a limit of 2 the second part
    // keeps the rest unsplit, as in "b<>c".
    int maxCount;
    // When not zero, the result gets exactly this length: 5 pads "a<>b" with three empty parts, 2
    // cuts off the third part of "a<>b<>c".
    int forcedLength;
    TStringArray expected;
  } cases[] = {
      {"<>", "a<>b<>c", 2, 0, {"a", "b<>c"}},
      {"<>", "a<><>b", 0, 0, {"a", "", "b"}},
      {"<>", "a<>", 0, 0, {"a"}},
      {"<>", "a<>", 2, 0, {"a"}},
      {"<>", "a<>b", 0, 5, {"a", "b", "", "", ""}},
      {"<>", "a<>b<>c", 0, 2, {"a", "b"}},
      {"<>", "<>a", 0, 0, {"", "a"}},
      {"", "a<>b", 0, 0, {"a<>b"}},
      {"<>", "", 0, 0, {}},
      {"<>", "a<>b", -1, 0, {}},
      {"<>", "a<>b", 1, 0, {"a<>b"}},
      {",", std::string("a,b\0,c", 6), 0, 0, {"a", "b"}},  // a NUL ends the text
      {"x", "AxbX", 0, 0, {"A", "bX"}},                   // case-sensitive
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplitText(c.separator, c.text, c.maxCount, c.forcedLength), c.expected) << c.text << " " << c.maxCount;
}

TEST(ReplaceAllText, IgnoresCaseByTheCodePagesLetterPairs) {
  struct Case {
    AnsiString text, oldText, newText, expected;
  } cases[] = {
      {"STRASSE", "ss", "x", "STRAxE"},
      {"Straße"_a, "ss", "x", "Straße"_a},  // ß has no other-case form
      {"Ärger und ärger"_a, "ÄRGER"_a, "Freude", "Freude und Freude"},
      {"aaaa", "aa", "b", "bb"},            // left to right, no overlaps
      {"abcABC", "b", "", "acAC"},
      {"abc", "", "x", "abc"},
      {"ab", "abc", "x", "ab"},
      {"", "a", "x", ""},
      {"Summe [NETTO] und [netto]", "[Netto]", "12,50", "Summe 12,50 und 12,50"},
      {"xyz", "Z", "longer text", "xylonger text"},
  };
  // Copied, not referenced, because ReplaceAllText changes its first argument in place.
  for (auto c : cases) {
    ReplaceAllText(c.text, c.oldText, c.newText);
    EXPECT_EQ(c.text, c.expected);
  }
}

TEST(StringListEx, NameValueLines) {
  TStringListEx list;
  list.Add("KEY=1");
  list.Add("other");
  EXPECT_EQ(list.Values("key"), "1");
  EXPECT_EQ(list.IndexOfName("other"), -1);  // a line without separator has no name
  list.SetValues("new", "2");
  EXPECT_EQ(list[2], "new=2");
  // Setting an empty value removes the line, so three lines become two.
  list.SetValues("key", "");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOfName("KEY"), -1);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOfName("NEW"), -1);
  // An index out of range gives an empty text instead of an exception.
  EXPECT_EQ(list.ValueFromIndex(-1), "");

  TStringListEx copy;
  list.SetNameValueSeparator(':');
  copy.Assign(&list);
  EXPECT_EQ(copy.NameValueSeparator(), ':');
}

TEST(StringListEx, CustomSortAnnouncesEveryExchange) {
  TStringListEx list;
  for (const char* s : {"c", "a", "d", "b"}) list.Add(s);
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  list.CustomSort([](TStringList* l, int a, int b) { return CompareStr((*l)[a], (*l)[b]); });
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_GT(changes, 1);

  // A list that keeps itself sorted ignores CustomSort, so even a comparison that asks for
  // exchanges causes no change.
  list.SetSorted(true);
  changes = 0;
  list.CustomSort([](TStringList*, int, int) { return 1; });
  EXPECT_EQ(changes, 0);
}

TEST(NumberParsing, SafeAndAmountTexts) {
  // The texts below are written for a decimal comma and a thousands point. With other settings the
  // results would mean nothing, so the test stops here.
  ASSERT_EQ(DecimalSeparator, ',');
  ASSERT_EQ(ThousandSeparator, '.');
  // The plain conversion does not accept thousands separators and falls back to 0. The amount
  // version drops them first and gets 1234.56.
  EXPECT_EQ(SafeStrToFloat("1.234,56"), 0);
  EXPECT_EQ(AmountTextToFloat("1.234,56"), 1234.56L);
  EXPECT_EQ(SafeStrToFloat(" 12,5 "), 12.5L);
  EXPECT_EQ(SafeStrToFloat("abc"), 0);
  EXPECT_EQ(SafeStrToFloat(""), 0);
  EXPECT_EQ(AmountTextToFloat("-1.000.000,5"), -1000000.5L);
}

TEST(StreamCopy, CopyStreamData) {
  TStringStream source("0123456789");
  TStringStream target("abcdefghijklmnop");
  // Without the last flag this position is ignored: the whole source is copied and both streams
  // end at 0.
  source.SetPosition(4);
  CopyStreamData(source, target, false);
  EXPECT_EQ(target.DataString(), "0123456789klmnop");  // written from 0, length kept
  EXPECT_EQ(target.Position(), 0);
  EXPECT_EQ(source.Position(), 0);

  TStringStream partTarget("");
  // With the flag the copy starts at the current position, so only "789" is taken, and the source
  // is left at its end.
  source.SetPosition(7);
  CopyStreamData(source, partTarget, true);
  EXPECT_EQ(partTarget.DataString(), "789");
  EXPECT_EQ(source.Position(), 10);

  TStringStream empty("");
  TStringStream untouched("x");
  // Moved off the start to show that an empty source still rewinds the target, though it writes
  // nothing.
  untouched.SetPosition(1);
  CopyStreamData(empty, untouched, false);
  EXPECT_EQ(untouched.DataString(), "x");
  EXPECT_EQ(untouched.Position(), 0);
}

TEST(SmallTexts, FlagsPositionsAndBetween) {
  EXPECT_TRUE(IsTextOne("1"));
  for (const char* s : {" 1", "01", "1 ", "", "true"}) EXPECT_FALSE(IsTextOne(s)) << s;
  EXPECT_EQ(ByteToText(0), "0");
  EXPECT_EQ(ByteToText(255), "255");

  // Results count from 1 and 0 means not found. The search starts at the given position, so from 2
  // the match at 1 is passed over and the one at 4 is found.
  EXPECT_EQ(PosFrom("ab", "abxab", 0), 1);
  EXPECT_EQ(PosFrom("ab", "abxab", 2), 4);
  EXPECT_EQ(PosFrom("ab", "abxab", 5), 0);

  EXPECT_EQ(TextBetween("x[a]y[b]", "[", "]"), "a");
  // The closing mark is looked for after the opening one, so an earlier "]" does not count.
  EXPECT_EQ(TextBetween("]x[a", "[", "]"), "");
  EXPECT_EQ(TextBetween("abc", "[", "]"), "");
  EXPECT_EQ(TextBetween("<<>>", "<<", ">>"), "");
}

TEST(GuidNames, TextAndHash) {
  AnsiString text = NewGuidText();
  ASSERT_EQ(text.size(), 36u);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) EXPECT_EQ(text[i], '-');
    else EXPECT_TRUE(std::isdigit(static_cast<Byte>(text[i])) || (text[i] >= 'A' && text[i] <= 'F')) << text;
  }
  EXPECT_NE(NewGuidText(), text);
  EXPECT_EQ(ElfHash(""), 0u);
  EXPECT_EQ(ElfHash("a"), 0x61u);
  // The first character moves up four bits before the second is added: 0x61 * 16 + 0x62 = 0x672.
  EXPECT_EQ(ElfHash("ab"), 0x672u);
  // The top four bits are always cleared.
  EXPECT_LT(ElfHash("A-rather-long-text-that-overflows-the-hash"), 0x10000000u);
  EXPECT_LT(NewGuidHash(), 0x10000000u);
}

}  // namespace
}  // namespace qz
