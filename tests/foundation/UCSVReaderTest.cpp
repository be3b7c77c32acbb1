/*
 * Pins how TCSVReader cuts a stream into records and fields, and how the CSV helpers escape and
 * quote a single field. ReadAll is the usual loop: First loads a record, GetField reads it, and
 * Next loads the following one until Eof. Eof can already be true while the last record is still
 * loaded, so this loop returns only records that are followed by a line break. The other tests
 * call the reader step by step to show that state.
 */
#include "foundation/UCSVReader.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz {
namespace {

using Records = std::vector<std::vector<AnsiString>>;

// Every record of the usual reading loop: First, then use the fields and Next while not Eof.
Records ReadAll(const std::string& data, char delimiter = ',') {
  TStringStream stream(data);
  TCSVReader reader(stream, delimiter);
  Records records;
  for (reader.First(); !reader.Eof(); reader.Next()) {
    std::vector<AnsiString> fields;
    for (int i = 0; i < reader.FieldCount(); ++i) fields.push_back(reader.GetField(i));
    records.push_back(fields);
  }
  return records;
}

// An empty line is a record without fields, whereas a pair of quotes is a record with one empty
// field. The unbalanced quote takes in the line break as well, so Eof comes with that record and
// the loop returns nothing.
TEST(CSVReader, CutsRecordsAndFields) {
  struct Case {
    std::string data;
    Records expected;
  } cases[] = {
      {"a,,\"b,c\"\r\n", {{"a", "", "b,c"}}},
      {"\"\"\r\n", {{""}}},
      {"\"say \"\"hi\"\"\",x\r\n", {{"say \"hi\"", "x"}}},
      {"\"line\r\nbreak\",2\r\n", {{"line\r\nbreak", "2"}}},
      {"1,2\r\n\r\n3\r\n", {{"1", "2"}, {}, {"3"}}},
      {"a\nb,c\r\n", {{"a\nb", "c"}}},       // a bare LF is no record separator
      {"a\rXb\r\n", {{"a"}, {"b"}}},         // a bare CR swallows the next character
      {"\"open,end\r\n", {}},                // an unbalanced quote runs to the end of the data
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAll(c.data), c.expected) << c.data;
}

TEST(CSVReader, EofComesWithTheLastRecordOnlyWithoutFinalLineBreak) {
  TStringStream withBreak("a\r\nb\r\n");
  TCSVReader r1(withBreak, ',');
  r1.First();
  r1.Next();
  EXPECT_EQ(r1.GetField(0), "b");
  // The line break after b has been read, but the end is reported only by the next call, which
  // leaves a record without fields.
  EXPECT_FALSE(r1.Eof());
  r1.Next();
  EXPECT_TRUE(r1.Eof());
  EXPECT_EQ(r1.FieldCount(), 0);
  EXPECT_THROW(r1.Next(), Exception);

  TStringStream withoutBreak("a\r\nb");
  TCSVReader r2(withoutBreak, ',');
  r2.First();
  r2.Next();
  EXPECT_EQ(r2.GetField(0), "b");
  // Without a final break, Eof is true while b can still be read, and a further Next raises.
  EXPECT_TRUE(r2.Eof());
  try {
    r2.Next();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Try to read past eof");
  }
}

TEST(CSVReader, ReadsFromTheStreamPositionAndRestartsWithFirst) {
  TStringStream stream("skip;x;y\r\n");
  // Position 5 lies just behind "skip;". First must return there and not to 0, where field 1 would
  // be "x" instead of "y".
  stream.SetPosition(5);
  TCSVReader reader(stream, ';');
  reader.First();
  EXPECT_EQ(reader.FieldCount(), 2);
  EXPECT_EQ(reader.GetField(0), "x");
  reader.Next();
  reader.First();
  EXPECT_EQ(reader.GetField(1), "y");
}

TEST(CSVReader, NulDelimiterMeansTheListSeparator) {
  // ListSeparator is global, so it is put back for the other tests; EXPECT_EQ does not leave the
  // function on a failure, so the restore is still reached.
  char saved = ListSeparator;
  ListSeparator = '|';
  EXPECT_EQ(ReadAll("a|b\r\n", '\0'), (Records{{"a", "b"}}));
  ListSeparator = saved;
}

TEST(CSVReader, ManyFieldsAndFieldsOutsideTheRecord) {
  std::string line;
  for (int i = 0; i < 150; ++i) line += (i ? "," : "") + std::to_string(i);
  TStringStream stream(line + "\r\nshort\r\n");
  TCSVReader reader(stream, ',');
  reader.First();
  ASSERT_EQ(reader.FieldCount(), 150);
  EXPECT_EQ(reader.GetField(149), "149");
  reader.Next();
  EXPECT_EQ(reader.FieldCount(), 1);
  // Index 1 held "1" in the record before, so a leftover would show here.
  EXPECT_EQ(reader.GetField(1), "");    // past the field count: empty, not the previous record's field
  EXPECT_EQ(reader.GetField(-1), "");
}

TEST(CSVReader, EmptyData) {
  TStringStream stream("");
  TCSVReader reader(stream, ',');
  reader.First();
  EXPECT_TRUE(reader.Eof());
  EXPECT_EQ(reader.FieldCount(), 0);
}

TEST(CSVField, EscapeAndUnescape) {
  // The NUL is added separately because a plain literal would end at it when converted to a
  // string.
  const std::string text = std::string("50% a\r\nb") + '\0' + "c";
  const std::string escaped = EscapeCSVField(text);
  // Percent becomes %%, CR %c, LF %n and NUL %0. Decoding must take pairs from the left: the end
  // "%0c" is a NUL followed by the letter c, not a CR.
  EXPECT_EQ(escaped, "50%% a%c%nb%0c");
  EXPECT_EQ(UnescapeCSVField(escaped), text);
  EXPECT_EQ(EscapeCSVField("plain"), "plain");
  // A single percent sign at the end has no partner and is dropped.
  EXPECT_EQ(UnescapeCSVField("end%"), "end");
}

TEST(CSVField, Quote) {
  EXPECT_EQ(QuoteCSVField("12\"x", true), "\"12\"\"x\"");
  EXPECT_EQ(QuoteCSVField("12\"x", false), "12\"x");
  // A quoted field reads back as the text.
  EXPECT_EQ(ReadAll(QuoteCSVField("a,\"b\"", true) + "\r\n"), (Records{{"a,\"b\""}}));
}

}  // namespace
}  // namespace qz
