// The grid helpers: filter conditions, number and text kinds, dates, wide text, limits.
#include "grid/ExtUtil.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// Checks the grid's free helper functions by calling them with literal inputs and comparing the
// exact results. Tests with many similar inputs walk a table and print the failing input; the
// others call the helpers one after another, and where a helper changes its argument the next
// check reads that same variable. Only the number test touches global state: it sets both
// separators before its first call.
TEST(ExtUtil, FilterConditionsCombineLeftToRightWithoutPrecedence) {
  // "a|b&c" with "a" shows the order: (a|b)&c is false, while & binding first would make it true.
  struct Case {
    const char* expression;
    const char* value;
    bool caseSensitive;
    bool matches;
  } cases[] = {
      {">10", "9.5", false, false}, {">10", "10.5", false, true}, {"<5|>10", "12", false, true},
      {"a*&*z", "abz", false, true}, {"!a*", "abc", false, false}, {"?b", "ab", false, true},
      {"", "", false, true},         {"", "x", false, false},      {"abc", "ABC", false, true},
      {"abc", "ABC", true, false},   {">=5", "5", false, false},   {"a|b&c", "a", false, false},
      {"a | b", "b", false, true},   {"*ab*", "xxabyy", true, true}, {"**a", "ba", true, true},
      {"\"x\"", "x", true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchFilter(c.expression, c.value, c.caseSensitive), c.matches) << c.expression << " / " << c.value;
}

TEST(ExtUtil, MixedCaseCapitalisesWordsMcAndTrailingRomanNumerals) {
  // The \xFC literal is split because a hex escape swallows following hex digits, here B and E.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"mcdonald john iii", "McDonald John III"},
      {"MCDONALD", "McDonald"},
      {"smith jr. mcdonald", "Smith Jr. McDonald"},
      {"o'neil,anna-lena", "O'Neil,Anna-Lena"},
      {"henry ii", "Henry II"},
      {"ian smith", "Ian Smith"},
      {".net  x", ".Net  X"},
      {"\xC4RGER \xFC" "BER", "\xC4rger \xFC" "ber"},  // letters beyond A..Z stay as they are
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MixedCase(c.in), c.out) << c.in;
}

TEST(ExtUtil, TextRoutines) {
  // 9 is no position in "abc", so it reveals whether a call wrote to p.
  int p = 9;
  EXPECT_EQ(PosInUpper("BC", "abc"), 2);
  EXPECT_EQ(PosInUpper("bc", "abc"), 0);  // the sought text is compared as given
  EXPECT_EQ(CharPos('c', "abc"), 3);
  EXPECT_EQ(CharPosVar('x', "abc", p), 0);
  EXPECT_EQ(p, 9);  // untouched when not found
  EXPECT_EQ(CharPosVar('b', "abc", p), 2);
  EXPECT_EQ(p, 2);
  // Unlike CharPosVar, VarPos overwrites p with 0 on a miss.
  EXPECT_EQ(VarPos("zz", "abc", p), 0);
  EXPECT_EQ(p, 0);
  // The order of the text decides, not that of the set: c comes before x in "abcx".
  EXPECT_EQ(FirstCharInSet("xc", "abcx"), 'c');
  EXPECT_EQ(FirstCharInSet("xy", "abc"), '\0');
  EXPECT_EQ(LowerChar('Q'), 'q');
  EXPECT_EQ(LowerChar('\xC4'), '\xC4');
  EXPECT_EQ(RemoveCR("a\r\nb\r"), "a\nb");
  AnsiString s = "a\nb";
  LfToCrLf(s);
  EXPECT_EQ(s, "a\r\nb");
  s = "a~b";
  TildeToCrLf(s);
  EXPECT_EQ(s, "a\r\nb");
  s = "a\r\nb";
  QuoteMultiline(s);
  EXPECT_EQ(s, "\"a\nb\"");
  // A doubled quote leaves one; the lone quote vanishes and the c behind it is kept.
  EXPECT_EQ(UnquoteText('"', "a\"\"b\"c"), "a\"bc");
  EXPECT_EQ(UnquoteText('"', "plain"), "plain");
  AnsiString line;
  s = "one\r\ntwo\rthree";
  TakeLine(s, true, line);
  EXPECT_EQ(line, "one");
  EXPECT_EQ(s, "two\rthree");
  // With false the rest is discarded: "three" is gone afterwards.
  TakeLine(s, false, line);
  EXPECT_EQ(line, "two");
  EXPECT_EQ(s, "");
  s = "last";
  TakeLine(s, true, line);
  EXPECT_EQ(line, "last");
  EXPECT_EQ(s, "");
  s = "https://example.org";
  StripURLScheme(s);
  EXPECT_EQ(s, "example.org");
  s = "mailto:a@b.de";
  StripURLScheme(s);
  EXPECT_EQ(s, "a@b.de");
}

TEST(ExtUtil, QuotedEndsAndRowColumnReferences) {
  // The texts start behind the opening quote, and ends count from 1. In a""b","c" the pair at 2
  // and 3 is skipped and 5 closes, giving a count of 3.
  struct Case {
    const char* s;
    int end, count;
  } cases[] = {
      {"ab\",x", 3, 1}, {"a\"\"b\",\"c\"", 5, 3}, {"ab\"", 3, 1}, {"a\"\"", 3, 1}, {"abc", 0, 0}, {"", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuotedEnd('"', c.s), c.end) << c.s;
    EXPECT_EQ(QuotedCount('"', c.s), c.count) << c.s;
  }
  TPoint cell{};
  EXPECT_TRUE(ParseRowColRef("r12c3", cell));
  // The column is x and the row is y, the reverse of the written order.
  EXPECT_EQ(cell, Point(3, 12));
  for (const char* bad : {"R1C", "RC12", "R1X2", "X1C2", "R-1C2", "R1C2C3", "R12345678901C1"})
    EXPECT_FALSE(ParseRowColRef(bad, cell)) << bad;
}

TEST(ExtUtil, NumberAndTextKinds) {
  ThousandSeparator = '.';
  DecimalSeparator = ',';
  EXPECT_EQ(NumberKind("1.234,5"), 1);
  EXPECT_EQ(NumberKind("1.2.3"), 2);
  EXPECT_EQ(NumberKind(".5"), 2);
  EXPECT_EQ(NumberKind("--1"), 2);
  EXPECT_EQ(NumberKind(""), 2);
  EXPECT_EQ(NumberKind("-12"), 0);
  // Parentheses mean minus; the thousands separator and the currency sign (\x80) go, and the
  // decimal comma becomes a point.
  EXPECT_EQ(NumberText("(1.234,50 \x80)"), "-1234.50");
  EXPECT_EQ(NumberText("-5"), "-5");
  EXPECT_EQ(NumberText("abc"), "");
  EXPECT_EQ(TextKind("=1+2", false), 3);
  EXPECT_EQ(TextKind("<B>x</B>", false), 0);
  EXPECT_EQ(TextKind("<B>x</B>", true), 1);
  EXPECT_EQ(TextKind("{\\rtf1}", true), 2);
  EXPECT_EQ(TextKind("|\\ab", true), 5);
  EXPECT_EQ(TextKind("", true), 0);
}

TEST(ExtUtil, TwoDigitYearsOnlyGetACentury) {
  EXPECT_EQ(DateFromDMY("24.12.03"), EncodeDate(2003, 12, 24));
  EXPECT_EQ(DateFromDMY("24.12.99"), EncodeDate(1999, 12, 24));
  EXPECT_EQ(DateFromDMY("24.12.1999"), EncodeDate(1999, 12, 24));  // not 3899
  EXPECT_EQ(DateFromMDY("12/24/2025"), EncodeDate(2025, 12, 24));
  // Text of the wrong shape gives 0, whereas well-formed numbers that name no day raise.
  EXPECT_EQ(DateFromDMY("24122003"), 0);
  EXPECT_EQ(DateFromDMY("x.12.03"), 0);
  EXPECT_THROW(DateFromDMY("31.04.03"), EConvertError);
}

TEST(ExtUtil, StepDateMovesOneFieldOrByTheDelta) {
  const TDateTime jan31 = EncodeDate(2024, 1, 31);
  EXPECT_EQ(StepDate(0, 0, 3, jan31, 0), jan31 + 3);
  EXPECT_EQ(StepDate(1, 0, 0, jan31, 0), EncodeDate(2025, 1, 31));
  EXPECT_EQ(StepDate(0, -1, 0, jan31, 0), EncodeDate(2023, 12, 31));
  EXPECT_EQ(StepDate(0, 1, 0, EncodeDate(2024, 12, 15), 0), EncodeDate(2025, 1, 15));
  EXPECT_THROW(StepDate(0, 1, 0, jan31, 0), EConvertError);  // 31 February
  // Year and month both step, so neither is applied and the last argument, 7 days, is added
  // instead.
  EXPECT_EQ(StepDate(1, 1, 0, jan31, 7), jan31 + 7);
}

TEST(ExtUtil, WideTextRoundTripsAndLimits) {
  const WideString w = u"\u20ACa\u4E2D";
  EXPECT_EQ(DecodeWideText(EncodeWideText(w)), w);
  // The length is explicit because the text holds a zero byte. After the two-character prefix, \0
  // and a form one character, high byte first.
  EXPECT_EQ(DecodeWideText(std::string_view("|\\\0ab", 5)), u"a");  // an odd last byte is dropped
  EXPECT_EQ(DecodeWideText("\x80"), u"\u20AC");
  // Equal limits switch limiting off, as does an upper limit of 0 below, where 25 stays 25.
  EXPECT_EQ(LimitValue(5, 10, 10), 5);
  EXPECT_EQ(LimitValue(5, 10, 20), 10);
  EXPECT_EQ(LimitValue(25, 0, 20), 20);
  EXPECT_EQ(LimitValue(25, 10, 0), 25);
  EXPECT_EQ(UnescapeNewlines("a\\nb"), "a\rb");
  AnsiString oem = "Gr\x81\xE1" "e";
  OemToAnsiText(oem);
  EXPECT_EQ(oem, "Gr\xFC\xDF" "e");
  // The flag decides whether a lone CR starts a new line.
  EXPECT_EQ(LineCount("a\rb", true), 2);
  EXPECT_EQ(LineCount("a\rb", false), 1);
}

}  // namespace
}  // namespace qz
