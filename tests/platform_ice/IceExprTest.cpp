// The expression language over one record: values, comparisons with and without exactness, functions,
// key bytes that sort as the values, and the refusals of malformed text.
#include "platform/ice/IceErrors.h"
#include "platform/ice/IceExpr.h"
#include "platform/rtl/Cp1252.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// Tests the expression language: text is parsed against this field list into an IceExpr, which
// then answers as a condition through IsTrue or as index key bytes through KeyBytes. Field values
// come from a callback that gets the position in this list, so Sample and the list must keep the
// same order. The last number of each entry is the field's offset, the sum of the lengths before
// it: 10 for CITY, 10 + 8 = 18 for PRICE. Faults in the text surface when the expression is built,
// bad argument values when it is evaluated.
const std::vector<IceField> kFields = {
    {"NAME", ICE_STRING, 10, 0, 0},  {"CITY", ICE_CISTRING, 8, 0, 10}, {"PRICE", ICE_NUMERIC, 8, 2, 18},
    {"DAY", ICE_DATE, 4, 0, 26},     {"OK", ICE_LOGICAL, 1, 0, 30},    {"NOTE", ICE_MEMO, 4, 0, 31},
    {"AT", ICE_TIME, 4, 0, 35},      {"STAMP", ICE_TIMESTAMP, 8, 0, 39}, {"PIC", ICE_BINARY, 4, 0, 47},
};

// NAME "Müller", CITY "Köln", PRICE 12.5, DAY 1 January 2000, OK true, NOTE "Bad und Küche", AT 10:30,
// STAMP 1 January 2000 10:30.
IceValue Sample(std::size_t i) {
  switch (i) {
    case 0: return std::string("Müller"_a);
    case 1: return std::string("Köln"_a);
    case 2: return 12.5;
    // Dates are Julian day numbers; 2451545 is 1 January 2000.
    case 3: return Int64(2451545);
    case 4: return Int64(1);
    case 5: return std::string("Bad und Küche"_a);
    // Times are milliseconds since midnight: 10.5 hours * 3600000 = 37800000. The timestamp below
    // is the day times 86400000 plus this.
    case 6: return Int64(37800000);
    case 7: return Int64(2451545) * 86400000 + 37800000;
    default: return {};
  }
}

IceValue Nothing(std::size_t) { return {}; }

// Exactness is given at evaluation, not at parsing; a text that cannot be parsed throws out of
// this helper.
bool Holds(const char* text, bool exact = false, IceValue (*record)(std::size_t) = Sample) {
  return IceExpr(text, kFields).IsTrue(record, exact);
}

TEST(IceExprTest, ConditionsOverARecord) {
  struct Case {
    const char* text;
    bool inexact, exact;
  };
  // With exactness off, = holds when the right side begins the left one, and <> is its opposite:
  // NAME <> 'Mü' is false then and true with exactness on. The == operator compares the whole text
  // in both modes. CHR(252) is ü, so that row is a prefix test too.
  const Case cases[] = {
      {"NAME = 'Mü'", true, false},  // exactness off: a prefix test
      {"NAME = \"Müller\"", true, true},  // trailing blanks of the field do not count
      {"NAME == 'Mü'", false, false},
      {"NAME <> 'Mü'", false, true},
      {"NAME # 'X' .AND. PRICE > 12", true, true},
      {"PRICE = 12,5", true, true},  // the decimal comma of field texts
      {"PRICE >= 12.5 and PRICE < 13", true, true},
      {"PRICE < 12 OR .NOT. OK", false, false},
      {"!OK", false, false},
      {"OK = .TRUE. .AND. .T.", true, true},
      {"CITY = 'KÖLN'", true, true},  // case-insensitive field
      {"UPPER(NAME) = 'MÜLLER'", true, true},
      {"DAY = CTOD('01.01.2000') AND DAY < CTOD('2000-01-02')", true, true},
      {"AT = CTOT('10:30:00')", true, true},
      {"STAMP = CTOTS('01/01/2000 10:30')", true, true},
      {"NAME = 'M' + CHR(252)", true, false},
      {"CONTAINS(NOTE, 'KÜCHE')", true, true},
      {"'und' $ NOTE", true, true},
      {"EMPTY(NAME) OR EMPTY(PRICE)", false, false},
      {"(PRICE + 1) = 13.5", true, true},
      {"DAY + 1 > DAY", true, true},
  };
  for (const Case& c : cases) {
    // The literals are UTF-8, while the engine reads one byte per character; unconverted, ü would
    // be two bytes and match nothing.
    EXPECT_EQ(Holds(Utf8ToAnsi(c.text).c_str(), false), c.inexact) << c.text;
    EXPECT_EQ(Holds(Utf8ToAnsi(c.text).c_str(), true), c.exact) << c.text;
  }
}

TEST(IceExprTest, EmptyFieldsReadAsTheEmptyValueOfTheirType) {
  EXPECT_TRUE(Holds("EMPTY(NAME) AND EMPTY(PRICE) AND EMPTY(DAY) AND EMPTY(NOTE) AND EMPTY(OK)", false, Nothing));
  EXPECT_TRUE(Holds("NAME = '' AND PRICE = 0 AND !OK", false, Nothing));
  // An empty date comes before every real one.
  EXPECT_TRUE(Holds("DAY < CTOD('01.01.1900')", false, Nothing));
  EXPECT_TRUE(Holds("DAY = CTOD('31.02.2000')", false, Nothing));  // no such date: the empty date
}

TEST(IceExprTest, MalformedTextIsABadExpression) {
  // 200 levels are refused, whether of brackets or of negations; the next test shows 199 brackets
  // and 198 negations passing.
  const std::string tooDeep[] = {std::string(200, '(') + "OK" + std::string(200, ')'), std::string(200, '!') + "OK"};
  for (const char* text : {"", "NAME =", "NAME = 'open", "(PRICE > 1", "NOSUCH = 1", "NAME = 1", "PRICE + 'x'",
                           "OK < .F.", "FOO(NAME)", "UPPER(PRICE)", "CONTAINS(NAME)", "PIC = 'x'",
                           "NAME = 'a' extra", "PRICE > 1 AND", ".MAYBE.", tooDeep[0].c_str(), tooDeep[1].c_str()}) {
    try {
      // Building it is enough to fail: unknown names, wrong types and leftover text are all found
      // before any record is read.
      IceExpr expr(text, kFields);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const EIceFailure& e) {
      EXPECT_EQ(e.Code, ICE_BAD_EXPRESSION) << text;
    }
  }
  try {
    // This text is valid, since a key may be a number; only its use as a condition is refused.
    IceExpr("PRICE + 1", kFields).IsTrue(Sample, false);
    ADD_FAILURE() << "a number taken as a condition";
  } catch (const EIceFailure& e) {
    EXPECT_EQ(e.Code, ICE_BAD_EXPRESSION);
  }
}

TEST(IceExprTest, NestingUpToItsLimitParses) {
  EXPECT_TRUE(Holds((std::string(199, '(') + "OK" + std::string(199, ')')).c_str()));
  EXPECT_TRUE(Holds((std::string(198, '!') + "OK").c_str()));  // an even count
}

TEST(IceExprTest, OutOfRangeArgumentsAreBadArguments) {
  // These parse, and fail once evaluated. CHR takes 0 to 255, and PRICE + 300 is 312.5, which is
  // known only with a record at hand.
  for (const char* text : {"NAME = CHR(9999999965)", "NAME = CHR(256)", "NAME = CHR(PRICE + 300)",
                           "DAY + 99999999999999999999 > DAY", "DAY + 3652060 > DAY"}) {
    try {
      IceExpr(text, kFields).IsTrue(Sample, false);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const EIceFailure& e) {
      EXPECT_EQ(e.Code, ICE_INVALID_ARGUMENT) << text;
    }
  }
  // The largest values still accepted, one below those refused above.
  EXPECT_TRUE(Holds("CHR(0) < CHR(255) AND DAY + 3652059 > DAY"));
}

TEST(IceExprTest, KeyBytesSortAsTheValues) {
  // Constants need no record, so the empty one serves; a field then yields the key of its empty
  // value.
  const auto key = [](const char* text) { return IceExpr(text, kFields).KeyBytes(Nothing); };
  EXPECT_LT(key("-2"), key("-1"));
  EXPECT_LT(key("-1"), key("0"));
  EXPECT_LT(key("0"), key("0.5"));
  EXPECT_LT(key("0.5"), key("1000"));
  // Both zeros need the same bytes, or a seek for one would miss the other.
  EXPECT_EQ(key("0"), key("-0"));
  EXPECT_LT(key("CTOD('31.12.1999')"), key("CTOD('01.01.2000')"));
  EXPECT_EQ(key("DAY"), "        ");  // an empty date sorts first
  EXPECT_LT(key("CTOT('09:59')"), key("CTOT('10:00')"));
  // Text keys are filled with blanks to the field's length, 10 for NAME and 8 for CITY.
  EXPECT_EQ(key("NAME"), std::string(10, ' '));
  EXPECT_EQ(IceExpr("CITY", kFields).KeyBytes(Sample), "KÖLN    "_a);  // folded
  EXPECT_EQ(key(".F."), "F");
}

}  // namespace
}  // namespace qz
