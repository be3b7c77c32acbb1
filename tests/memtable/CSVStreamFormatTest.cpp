/*
 * Pins down the CSV text a memory table is saved as and loaded from: the coding helpers first,
 * then the exact bytes saved, what loading tolerates, the definition section and the format's
 * options. Most tests go through ExchangeTable, a table with its own format: Add puts in a row,
 * Save returns the text and Load reads one. Tests on typed columns use MakeNumberTable with a
 * local format, whose sfDef is emptied so that the text holds no definition section.
 */
#include "MemTableFixture.h"

#include "platform/db/DBConsts.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FormatSettings.h"

#include <random>

namespace qz::test {
namespace {

const AnsiString kHeader = "\"Ident\",\"ValueA\",\"ValueB\",\r\n";

TEST(CSVCodings, SixBitGoldenAndRoundTrip) {
  // Six bits are taken at a time, lowest first, and 32 is added: the bytes 0x61 0x62 0x63 give 33,
  // 9, 54 and 24, which become A ) V 8.
  EXPECT_EQ(Encode6Bit("abc"), "A)V8");
  EXPECT_EQ(Encode6Bit(AnsiString("\x01\x02\x03", 3)), "!(P ");
  EXPECT_EQ(Encode6Bit("\xFF"), "_#");
  EXPECT_EQ(Encode6Bit(""), "");
  EXPECT_EQ(Decode6Bit("A)V8"), "abc");
  EXPECT_EQ(Decode6Bit("_#"), "\xFF");
  std::mt19937 random(7);
  for (std::size_t n = 0; n < 40; ++n) {
    AnsiString bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    AnsiString text = Encode6Bit(bytes);
    // This is 4n/3 rounded up: 1, 2 and 3 bytes give 2, 3 and 4 characters, so the length alone
    // tells the decoder how many bytes to return.
    ASSERT_EQ(text.size(), (4 * n + 2) / 3);
    for (unsigned char c : text) ASSERT_TRUE(c >= 32 && c <= 95);
    ASSERT_EQ(Decode6Bit(text), bytes);
  }
}

TEST(CSVCodings, EscapeAndQuote) {
  // The length 7 is passed because the text holds a zero byte, where a plain C string would end.
  EXPECT_EQ(CSVEscapeValue(AnsiString("a\r\nb%\0z", 7), '%'), "a%c%nb%%%0z");
  EXPECT_EQ(CSVUnescapeValue("a%c%nb%%%0z", '%'), AnsiString("a\r\nb%\0z", 7));
  EXPECT_EQ(CSVEscapeValue("plain", '%'), "plain");
  EXPECT_EQ(CSVUnescapeValue("abc%", '%'), "abc");  // a final escape is dropped
  EXPECT_EQ(CSVEscapeValue("x#y", '#'), "x##y");
  EXPECT_EQ(CSVQuoteValue("12\"x", '"'), "\"12\"\"x\"");
  EXPECT_EQ(CSVQuoteValue("12\"x", '\0'), "12\"x");
  // Unquoting stops at the first quote that is not doubled and drops the rest. Text that does not
  // open with a quote gives an empty result.
  EXPECT_EQ(CSVUnquoteValue("\"a\"\"b\"rest", '"'), "a\"b");
  EXPECT_EQ(CSVUnquoteValue("abc", '"'), "");
}

TEST(CSVFormat, SavesTheExchangeTableByteForByte) {
  ExchangeTable t;
  AnsiString write = "WRITE", abc = "abc";
  t.Add("ACTION", nullptr, &write);
  t.Add("DATA", &abc, nullptr);
  // NULL is written as nothing between two delimiters. ValueA is a blob and goes through the
  // six-bit coding, while ValueB stays readable text.
  EXPECT_EQ(t.Save(), kHeader + "\"ACTION\",,\"WRITE\",\r\n\"DATA\",\"A)V8\",,\r\n");
}

TEST(CSVFormat, LoadsTheExchangeTableAndStopsAtTheZeroPadding) {
  ExchangeTable t;
  AnsiString text = kHeader + "\"ACTION\",,\"WRITE\",\r\n\"DATA\",\"A)V8\",,\r\n";
  // The first zero byte ends the text, so the padding must neither add a third record nor run into
  // the last cell.
  text.append(5000, '\0');
  t.Load(text);
  ASSERT_EQ(t.table->RecordCount(), 2);
  t.table->First();
  EXPECT_EQ(t.table->FieldByName("Ident")->AsString(), "ACTION");
  EXPECT_TRUE(t.table->FieldByName("ValueA")->IsNull());
  EXPECT_EQ(t.table->FieldByName("ValueB")->AsString(), "WRITE");
  t.table->Next();
  EXPECT_EQ(t.table->FieldByName("ValueA")->AsString(), "abc");
  EXPECT_TRUE(t.table->FieldByName("ValueB")->IsNull());
  // Saved again, the bytes are the same as the text without the padding.
  EXPECT_EQ(t.Save(), text.substr(0, text.find('\0')));
}

TEST(CSVFormat, SpecialValuesRoundTrip) {
  ExchangeTable t;
  // The bytes 2, 2, 2 encode to 34, 40, 64 and 32, and 34 is the quote character. A coded blob
  // therefore needs its quotes doubled just as text does.
  AnsiString crlf = "a\r\nb %", quoted = "say \"hi\"", blob = "\x02\x02\x02";  // six-bit text with quotes
  t.Add("K1", &blob, &crlf);
  t.Add("K2", nullptr, &quoted);
  AnsiString saved = t.Save();
  EXPECT_NE(saved.find("\"a%c%nb %%\""), AnsiString::npos);
  EXPECT_NE(saved.find("\"say \"\"hi\"\"\""), AnsiString::npos);
  ASSERT_NE(Encode6Bit(blob).find('"'), AnsiString::npos);
  ExchangeTable back;
  back.Load(saved);
  back.table->First();
  EXPECT_EQ(back.table->FieldByName("ValueA")->AsString(), blob);
  EXPECT_EQ(back.table->FieldByName("ValueB")->AsString(), crlf);
  back.table->Next();
  EXPECT_EQ(back.table->FieldByName("ValueB")->AsString(), quoted);
}

// One text and the number of records it must give. The name becomes part of the test's name, so it
// has to be unique and made of letters, digits and underscores.
struct LoadCase {
  const char* name;
  std::string text;
  int rows;
};

class CSVLoadCases : public ::testing::TestWithParam<LoadCase> {};

TEST_P(CSVLoadCases, LoadsTheRowsTheTextHolds) {
  ExchangeTable t;
  t.Load(GetParam().text);
  EXPECT_EQ(t.table->RecordCount(), GetParam().rows);
}

// Line ends in a row count as one break, so blank lines add no record, and the last line counts
// without a line end. Short rows, surplus cells, lost quotes and blob characters outside 32 to 95
// still give a record instead of an error.
INSTANTIATE_TEST_SUITE_P(
    Texts, CSVLoadCases,
    ::testing::Values(LoadCase{"empty", "", 0}, LoadCase{"only_nuls", std::string(300, '\0'), 0},
                      LoadCase{"header_only", "\"Ident\",\"ValueA\",\"ValueB\",", 0},
                      LoadCase{"last_line_without_crlf", kHeader + "\"A\",,\"1\",\r\n\"B\",,\"2\"", 2},
                      LoadCase{"mixed_line_ends", kHeader + "\"A\",,\"1\"\n\n\r\r\"B\",,\"2\"\r\n\r\n", 2},
                      LoadCase{"missing_quote", kHeader + "\"A,,\"1\r\n\"B\",,\"2\"\r\n", 2},
                      LoadCase{"short_row", kHeader + "\"A\"\r\n", 1},
                      LoadCase{"long_row", kHeader + "\"A\",,\"1\",\"extra\",\"more\"\r\n", 1},
                      LoadCase{"no_end", kHeader + "\"A\",,\"unterminated", 1},
                      LoadCase{"broken_blob", kHeader + "\"A\",\"\x01\xFF~~\",\"1\"\r\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CSVFormat, CellRules) {
  ExchangeTable t;
  // A line end closes a cell even inside an open quote; values can still hold line ends because
  // those are saved as %c and %n. So the unclosed third row does not swallow the fourth.
  t.Load(kHeader + "\"A\",,\"\",\r\n\"B\",,,\r\n\"ab\"\"c,,\r\nplain,,x%\r\n");
  t.table->First();
  EXPECT_FALSE(t.table->FieldByName("ValueB")->IsNull());  // "" is an empty text
  EXPECT_EQ(t.table->FieldByName("ValueB")->AsString(), "");
  t.table->Next();
  EXPECT_TRUE(t.table->FieldByName("ValueB")->IsNull());  // an empty cell is NULL
  t.table->Next();
  EXPECT_EQ(t.table->FieldByName("Ident")->AsString(), "ab\"");  // unclosed quote keeps what was complete
  t.table->Next();
  EXPECT_EQ(t.table->FieldByName("Ident")->AsString(), "plain");
  EXPECT_EQ(t.table->FieldByName("ValueB")->AsString(), "x");  // a final escape is dropped
}

TEST(CSVFormat, HeaderColumnsMatchByNameInAnyOrder) {
  ExchangeTable t;
  // Names match without regard to case, the unknown column is skipped, and ValueA, which the
  // header lacks, stays NULL.
  t.Load("\"valueb\",\"Unknown\",\"IDENT\",\r\n\"v\",\"skipped\",\"k\",\r\n");
  t.table->First();
  EXPECT_EQ(t.table->FieldByName("Ident")->AsString(), "k");
  EXPECT_EQ(t.table->FieldByName("ValueB")->AsString(), "v");
  EXPECT_TRUE(t.table->FieldByName("ValueA")->IsNull());
}

TEST(CSVFormat, StreamStartingWithALineEndLoadsTheHeaderAsARecord) {
  ExchangeTable t;
  // The empty first line is taken as the header, so the real header becomes the first of two
  // records. Blank lines further down are passed over, this one is not.
  t.Load("\r\n" + kHeader + "\"A\",,\"1\",\r\n");
  ASSERT_EQ(t.table->RecordCount(), 2);
  t.table->First();
  EXPECT_EQ(t.table->FieldByName("Ident")->AsString(), "Ident");
}

TEST(CSVFormat, CommentLines) {
  ExchangeTable t;
  AnsiString text = kHeader + "#\"A\",,\"1\",\r\n\"B\",,\"2\",\r\n";
  t.Load(text);
  EXPECT_EQ(t.table->RecordCount(), 2);
  // Clears the two rows of the first load, where the # line still counted as data, so that the
  // next count belongs to the second load alone.
  t.table->EmptyTable();
  t.format->CommentChar = '#';
  t.Load(text);
  EXPECT_EQ(t.table->RecordCount(), 1);
}

TEST(CSVFormat, ValueLongerThanItsFieldIsCut) {
  ExchangeTable t;
  t.Load(kHeader + "\"" + AnsiString(300, 'x') + "\",,,\r\n");
  t.table->First();
  EXPECT_EQ(t.table->FieldByName("Ident")->AsString(), AnsiString(200, 'x'));
}

TEST(CSVFormat, WrongValueForATypedFieldRaisesAndLeavesNoRow) {
  Owned<TmtMemTable> table = MakeNumberTable();
  TmtCSVStreamFormat format(nullptr);
  format.sfDef = {};
  TStringStream good("\"Id\",\"Name\",\"Amount\",\r\n\"1\",\"a\",\"1.5\",\r\n");
  table->LoadFromStream(&good, &format);
  table->First();
  EXPECT_DOUBLE_EQ(table->FieldByName("Amount")->AsFloat(), 1.5);  // neutral formats
  // Amount is the last column, so the failure comes when the record is already begun. That record
  // must go, while the row of the earlier load stays.
  TStringStream bad("\"Id\",\"Name\",\"Amount\",\r\n\"2\",\"b\",\"abc\",\r\n");
  EXPECT_THROW(table->LoadFromStream(&bad, &format), EDatabaseError);
  EXPECT_EQ(table->RecordCount(), 1);
  EXPECT_TRUE(table->EnableIndexes());
  EXPECT_EQ(table->State(), dsBrowse);
}

TEST(CSVFormat, NeutralFormatsDoNotTouchTheProcessFormats) {
  Owned<TmtMemTable> table = MakeNumberTable();
  AddNumberRow(table.get(), 1, "a", 2.25);
  TmtCSVStreamFormat format(nullptr);
  format.sfDef = {};
  // With a point as the process separator both texts below would be alike and the test would prove
  // nothing.
  ASSERT_EQ(DecimalSeparator, ',');
  char seen = 0;
  // Samples the process-wide separator in the middle of the save: it must still be a comma while
  // 2.25 is written with a point.
  table->OnSaveField = [&seen](TDataSet*, int, TField*) { seen = DecimalSeparator; };
  TStringStream stream;
  table->SaveToStream(&stream, &format);
  EXPECT_EQ(seen, ',');
  EXPECT_EQ(stream.DataString(), "\"Id\",\"Name\",\"Amount\",\r\n\"1\",\"a\",\"2.25\",\r\n");
  format.sfLocalFormat = {sfSaveLocalFormat};
  table->SaveToStream(&stream, &format);
  EXPECT_EQ(stream.DataString(), "\"Id\",\"Name\",\"Amount\",\r\n\"1\",\"a\",\"2,25\",\r\n");
}

TEST(CSVFormat, DefinitionSectionGoldenAndRoundTrip) {
  ExchangeTable t;
  t.format->sfDef = {sfSaveDef, sfLoadDef};
  t.table->FieldByName("Ident")->SetDisplayWidth(50);
  AnsiString one = "1";
  t.Add("K", nullptr, &one);
  AnsiString saved = t.Save();
  EXPECT_TRUE(saved.starts_with("\"@@FILE VERSION@@\",\"251\"\r\n\"@@TABLEDEF START@@\"\r\n\"Ident=String,"));
  // A definition line is one quoted cell, so the quotes inside it are doubled. The 200 is the
  // field's size and the 50 the display width set above.
  EXPECT_NE(saved.find("\"Ident=String,200,\"\"Ident\"\",\"\"\"\",50,Data,\"\"\"\"\"\r\n"), AnsiString::npos);
  EXPECT_NE(saved.find("\"@@TABLEDEF END@@\"\r\n" + kHeader + "\"K\",,\"1\",\r\n"), AnsiString::npos);

  // This table starts closed and without fields. The load alone has to create the three fields,
  // open the table and fill it.
  Owned<TmtMemTable> other(new TmtMemTable(nullptr));
  TmtCSVStreamFormat format(nullptr);
  TStringStream stream(saved);
  other->LoadFromStream(&stream, &format);
  ASSERT_TRUE(other->Active());
  EXPECT_EQ(other->FieldCount(), 3);
  EXPECT_EQ(other->FieldByName("ValueA")->DataType(), ftBlob);
  other->First();
  EXPECT_EQ(other->FieldByName("ValueB")->AsString(), "1");
}

TEST(CSVFormat, DefinitionLineRules) {
  Owned<TmtMemTable> table(new TmtMemTable(nullptr));
  TmtCSVStreamFormat format(nullptr);
  TStringStream stream(
      "\"@@TABLEDEF START@@\"\r\n\"Name=String,10,\"\"Label,RO\"\",\"\"\"\",10,Data,\"\"\"\"\"\r\n"
      "\"@@TABLEDEF END@@\"\r\n\"Label,RO\",\r\n\"x\",\r\n");
  table->LoadFromStream(&stream, &format);
  EXPECT_TRUE(table->FieldByName("Name")->ReadOnly());
  table->First();
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "x");

  TStringStream unknown("\"@@TABLEDEF START@@\"\r\n\"X=Nonsense,0,\"\"X\"\",\"\"\"\",10,Data,\"\"\"\"\"\r\n");
  // FAIL records a failure and returns without throwing, so the catch block cannot hide a missing
  // exception.
  try {
    table->LoadFromStream(&unknown, &format);
    FAIL();
  } catch (const EMemTableError& e) {
    EXPECT_EQ(e.Message(), "Unknown field type (Nonsense) in CSV file. (X=Nonsense,0,\"X\",\"\",10,Data,\"\")");
  }
}

TEST(CSVFormat, DeltasAreRefused) {
  ExchangeTable t;
  t.format->sfDeltas = {sfSaveDeltas};
  try {
    t.Save();
    FAIL();
  } catch (const EMemTableError& e) {
    EXPECT_EQ(e.Message(), "Saving deltas is supported only in binary format.");
  }
  EXPECT_EQ(t.table->State(), dsBrowse);
}

TEST(CSVFormat, ExchangeTableRoundTrip) {
  ExchangeTable t;
  std::vector<std::pair<AnsiString, AnsiString>> values;
  // Every value but one holds a line break and a percent sign, which need escaping. Row 10 is an
  // empty text and row 20 is NULL, and the two must stay different after loading.
  for (int i = 0; i < 70; ++i) {
    AnsiString value = "Wert " + IntToStr(i) + " Größe äöü €"_a + "\r\n100 %";
    if (i == 10) value.clear();
    values.emplace_back("KEY" + IntToStr(i), value);
  }
  AnsiString blob(900 * 1024, '\0');
  std::mt19937 random(3);
  for (char& c : blob) c = static_cast<char>(random());
  for (int i = 0; i < 70; ++i) {
    if (i == 20) t.Add(values[i].first, nullptr, nullptr);
    else t.Add(values[i].first, i == 5 ? &blob : nullptr, &values[i].second);
  }
  AnsiString saved = t.Save();
  // Six-bit coding makes the blob's cell a third longer; the text is followed by zero padding.
  AnsiString area = saved + AnsiString(4096, '\0');

  ExchangeTable back;
  back.Load(area);
  ASSERT_EQ(back.table->RecordCount(), 70);
  int i = 0;
  for (back.table->First(); !back.table->Eof(); back.table->Next(), ++i) {
    EXPECT_EQ(back.table->FieldByName("Ident")->AsString(), values[i].first);
    TField* b = back.table->FieldByName("ValueB");
    if (i == 20) {
      EXPECT_TRUE(b->IsNull());
    } else {
      EXPECT_FALSE(b->IsNull());
      EXPECT_EQ(b->AsString(), values[i].second);
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing 900 KiB of bytes.
    if (i == 5) EXPECT_TRUE(back.table->FieldByName("ValueA")->AsString() == blob);
    else EXPECT_TRUE(back.table->FieldByName("ValueA")->IsNull());
  }
  // Moves the cursor into the middle of the table. The save below must still write every record
  // from the first one on.
  ASSERT_TRUE(back.table->Locate("Ident", "KEY42", {}));
  EXPECT_EQ(back.table->FieldByName("ValueB")->AsString(), values[42].second);
  EXPECT_EQ(back.Save(), saved);
}

TEST(CSVFormat, FormatAssignCopiesTheDocumentedProperties) {
  TmtCSVStreamFormat a(nullptr), b(nullptr);
  a.CSVQuote = '\'';
  a.SetCSVFieldDelimiter(';');
  a.SetCSVFieldDelimiter('\0');  // ignored
  a.EscapeChar = '#';
  a.sfLocalFormat = {sfSaveLocalFormat};
  a.sfDef = {};
  b.Assign(&a);
  EXPECT_EQ(b.CSVQuote, '\'');
  EXPECT_EQ(b.CSVFieldDelimiter(), ';');
  // EscapeChar is not among the copied properties: b keeps its own % although a was set to #.
  EXPECT_EQ(b.EscapeChar, '%');
  EXPECT_TRUE(b.sfLocalFormat.Contains(sfSaveLocalFormat));
  EXPECT_TRUE(b.sfDef.Empty());
  EXPECT_EQ(b.Version(), "3.10");
}

TEST(CSVFormat, SaveLimitAndFilteredSave) {
  Owned<TmtMemTable> table = MakeNumberTable();
  for (int i = 1; i <= 5; ++i) AddNumberRow(table.get(), i, "n", i);
  // Odd Ids pass, so 1, 3 and 5 of the five rows remain visible.
  table->SetOnFilterRecord([](TDataSet* ds, bool& accept) { accept = ds->FieldByName("Id")->AsInteger() % 2; });
  table->SetFiltered(true);
  ASSERT_EQ(table->RecordCount(), 3);
  TmtCSVStreamFormat format(nullptr);
  format.sfDef = {};
  format.sfNoHeader = {sfSaveNoHeader};
  format.sfQuoteOnlyStrings = {sfSaveQuoteOnlyStrings};
  TStringStream stream;
  table->SaveToStream(&stream, &format);
  AnsiString all = stream.DataString();
  // Without a header the line feeds count the records. As sfFiltered stands by default, the save
  // writes the hidden rows too, and the filter must be on again afterwards.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 5);
  EXPECT_TRUE(table->Filtered());
  format.sfFiltered = {};
  table->SetSaveLimit(2);
  // The save replaces what the stream held before. The limit stops it after Ids 1 and 3, and since
  // 5 is left out, SavedCompletely is false.
  table->SaveToStream(&stream, &format);
  EXPECT_EQ(stream.DataString(), "1,\"n\",1,\r\n3,\"n\",3,\r\n");
  EXPECT_FALSE(table->SavedCompletely());
}

}  // namespace
}  // namespace qz::test
