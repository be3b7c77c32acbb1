/*
 * Covers string helpers for text in Windows-1252: case mapping, comparison, searching, replacing,
 * quoting and conversion to and from integers and booleans. The functions come in two kinds, one
 * folding ASCII letters only and one that also knows accented letters, and several tests set them
 * side by side. Positions count from 1. The largest test checks a short collation key against the
 * full locale comparison over many text pairs.
 */
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace qz {

TEST(RtlStrUtils, AnsiCaseMappingCoversWindows1252Letters) {
  // ß has no capital in Windows-1252 and ÷ is no letter, so both stay as they are.
  EXPECT_EQ(AnsiUpperCase("äöü ß šœžÿ àé ÷ straße"_a), "ÄÖÜ ß ŠŒŽŸ ÀÉ ÷ STRAßE"_a);
  EXPECT_EQ(AnsiLowerCase("ÄÖÜ ŠŒŽŸ × ABC"_a), "äöü šœžÿ × abc"_a);
  EXPECT_EQ(UpperCase("äbc"_a), "äBC"_a);  // ASCII only
  EXPECT_EQ(LowerCase("ÄBC"_a), "Äbc"_a);
}

TEST(RtlStrUtils, Comparisons) {
  EXPECT_TRUE(SameText("Abc", "aBC"));
  EXPECT_FALSE(SameText("ä"_a, "Ä"_a));
  EXPECT_TRUE(AnsiSameText("Ärger"_a, "äRGER"_a));
  EXPECT_LT(CompareStr("A", "a"), 0);
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
  EXPECT_EQ(AnsiCompareText("Müller"_a, "MÜLLER"_a), 0);
  EXPECT_NE(AnsiCompareStr("Müller"_a, "MÜLLER"_a), 0);
  // Locale order: accented letters sort with their base letters, not after "z".
  std::vector<AnsiString> words = {"Zebra", "Äpfel"_a, "apfel", "Apfel", "Bär"_a, "Straße"_a, "Strasse", "2x"};
  // Sorting also shows how ties break: lower case comes before upper case, and "Strasse" before
  // "Straße".
  std::sort(words.begin(), words.end(), [](const AnsiString& a, const AnsiString& b) { return AnsiCompareStr(a, b) < 0; });
  const std::vector<AnsiString> expected = {"2x", "apfel", "Apfel", "Äpfel"_a, "Bär"_a, "Strasse", "Straße"_a, "Zebra"};
  EXPECT_EQ(words, expected);
}

// Wherever two prefixes differ they order the texts as the whole comparison does: random texts over
// letters, accents, expansions, digits, symbols and case, many sharing a long beginning.
TEST(RtlStrUtils, CollationPrefixOrdersAsTheLocaleComparison) {
  const AnsiString alphabet = "aAbBzZ09-' .äÄöéßÆæœŒþÞ×÷\x01"_a;
  // The fixed seed makes a failing pair come back on the next run.
  std::mt19937 random(7);
  auto text = [&] {
    // About half the texts share an opening of 19 characters, longer than the 16 that the last
    // check below shows to be too many for the prefix to tell apart.
    AnsiString s = random() % 2 ? "Gemeinsamer Anfang " : "";
    for (std::size_t n = random() % 24; n > 0; --n) s += alphabet[random() % alphabet.size()];
    return s;
  };
  std::vector<AnsiString> texts = {"", "a", "A", "ss", "ß"_a, "ae", "æ"_a, "abcdefghijklmnop", "abcdefghijklmnoq"};
  for (int i = 0; i < 400; ++i) texts.push_back(text());
  int decided = 0;
  for (const AnsiString& a : texts) {
    for (const AnsiString& b : texts) {
      const TCollationPrefix pa = AnsiCollationPrefix(a), pb = AnsiCollationPrefix(b);
      // Equal prefixes decide nothing, so a caller has to fall back to the full comparison.
      if (pa == pb) continue;
      ++decided;
      const int order = pa < pb ? -1 : 1;
      // Comparison results may be of any size, so they are reduced to -1, 0 or 1 first. Both the
      // case-sensitive and the case-blind order must agree with the prefix, so it must not
      // separate texts that differ only in case.
      ASSERT_EQ((AnsiCompareStr(a, b) > 0) - (AnsiCompareStr(a, b) < 0), order) << a << " / " << b;
      ASSERT_EQ((AnsiCompareText(a, b) > 0) - (AnsiCompareText(a, b) < 0), order) << a << " / " << b;
    }
  }
  // 409 texts give 167281 ordered pairs. The threshold stops the test from passing with prefixes
  // that are nearly always equal.
  EXPECT_GT(decided, 100000);
  EXPECT_EQ(AnsiCollationPrefix("Straße"_a), AnsiCollationPrefix("STRASSE"));
  EXPECT_EQ(AnsiCollationPrefix("abcdefghijklmnopX"), AnsiCollationPrefix("abcdefghijklmnopY"));
}

TEST(RtlStrUtils, TrimAndPositions) {
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  // Control characters such as \x01 are trimmed like blanks.
  EXPECT_EQ(TrimRight("  a \x01"), "  a");
  EXPECT_EQ(Pos("b", "abcb"), 2);
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(PosEx("b", "abcb", 3), 4);
  // A start beyond the end finds nothing and returns 0, the same as no match.
  EXPECT_EQ(PosEx("b", "abcb", 9), 0);
  EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
  // A start of 0 is treated as 1 and the count stays whole, so two characters come back. A count
  // beyond the end is cut, as the next line shows.
  EXPECT_EQ(Copy("abcdef", 0, 2), "ab");
  EXPECT_EQ(Copy("abcdef", 5, 100), "ef");
  EXPECT_EQ(Copy("abc", 4, 1), "");
  AnsiString s = "abcdef";
  Delete(s, 2, 2);
  EXPECT_EQ(s, "adef");
  Insert("XY", s, 2);
  EXPECT_EQ(s, "aXYdef");
  // A position past the end appends the text.
  Insert("!", s, 100);
  EXPECT_EQ(s, "aXYdef!");
  EXPECT_EQ(LastDelimiter("/.", "a/b.c/d"), 6);
  EXPECT_TRUE(IsDelimiter(",;", "a;b", 2));
  EXPECT_EQ(StringOfChar('-', 3), "---");
}

TEST(RtlStrUtils, StringReplaceAndQuoting) {
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", rfReplaceAll), "aXb-c");
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", rfReplaceAll | rfIgnoreCase), "a-b-c");
  // Without rfReplaceAll only the first match is replaced.
  EXPECT_EQ(StringReplace("xxx", "x", "yy", 0), "yyxx");
  EXPECT_EQ(StringReplace("Öl öl"_a, "öl"_a, "Fett", rfReplaceAll | rfIgnoreCase), "Fett Fett");
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(AnsiQuotedStr("a\"b", '"'), "\"a\"\"b\"");
  EXPECT_EQ(AnsiDequotedStr("'it''s'", '\''), "it's");
  // Text that does not start with the quote comes back unchanged.
  EXPECT_EQ(AnsiDequotedStr("plain", '\''), "plain");
  // Extraction moves the view past the closing quote, so src holds the unread rest, and the
  // doubled quote inside becomes one.
  std::string_view src = "'a''b' rest";
  EXPECT_EQ(AnsiExtractQuotedStr(src, '\''), "a'b");
  EXPECT_EQ(src, " rest");
}

TEST(RtlStrUtils, IntegerConversions) {
  // $, x and 0x introduce hex in either case. Hex may fill all 32 bits, so $FFFFFFFF is -1, while
  // decimal 2147483648 is out of range. Leading blanks are accepted, but a trailing one makes the
  // text invalid.
  const struct {
    const char* text;
    bool ok;
    Integer value;
  } cases[] = {
      {"123", true, 123},        {"  -45", true, -45},       {"+7", true, 7},
      {"$FF", true, 255},        {"0x1a", true, 26},         {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},  {"12 ", false, 0},          {"", false, 0},
      {"1.5", false, 0},         {"$", false, 0},            {"$1FFFFFFFF", false, 0},
      {"x41", true, 65},         {"X2c", true, 44},          {"0X10", true, 16},
      {"x", false, 0},           {"0x", false, 0},
  };
  for (const auto& c : cases) {
    Integer v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    // The value is compared only after success, so the test sets no rule for what a failed call
    // leaves in v.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  Int64 big;
  EXPECT_TRUE(TryStrToInt64("-9223372036854775808", big));
  EXPECT_EQ(big, INT64_MIN);
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
  EXPECT_EQ(StrToIntDef("x", 5), 5);
  try {
    StrToInt("1a");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1a' ist kein gültiger Integerwert"_a);
  }
  EXPECT_EQ(IntToStr(-12), "-12");
  EXPECT_EQ(IntToStr(Int64{1} << 40), "1099511627776");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The digit count is a minimum: -1 keeps all eight digits of its 32 bits, and the Int64 overload
  // keeps sixteen.
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(Int64{-1}, 2), "FFFFFFFFFFFFFFFF");
}

TEST(RtlStrUtils, Booleans) {
  // Without the second argument true is written as the number -1; passing true there selects
  // words.
  EXPECT_EQ(BoolToStr(true), "-1");
  EXPECT_EQ(BoolToStr(false, true), "False");
  EXPECT_TRUE(StrToBool("true"));
  EXPECT_TRUE(StrToBool("1"));
  EXPECT_FALSE(StrToBool("0"));
  EXPECT_FALSE(StrToBoolDef("vielleicht", false));
  EXPECT_THROW(StrToBool("ja"), EConvertError);
}

}  // namespace qz
