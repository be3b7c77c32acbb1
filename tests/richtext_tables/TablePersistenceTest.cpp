// The table's RFF record with its "TPF0" stream, reading it back, refusing broken records, and plain text.
#include "TableFixture.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/Files.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFHTMLExport.h"

#include <cstdlib>
#include <functional>

namespace qz::test {
namespace {

using namespace std::string_literals;

// Saves documents to byte strings and loads them into fresh documents. The tests compare the bytes
// with hand-built records, or save the loaded document again and expect the same bytes.
class TablePersistence : public TableFixture {
 protected:
  TablePersistence() : doc_(&style_) {}

  // A document of a paragraph "before" and the table.
  TRFTableItemInfo* AddTable(TRFDocument& doc, int rows, int cols) {
    // The paragraph comes first, so the table is item 1 in the tests, and after a refused table
    // there is still something to find.
    doc.AddRawText("before", 0, 0);
    auto* table = new TRFTableItemInfo(rows, cols, nullptr);
    // The document takes over the table; the returned pointer is for further changes and must not
    // be deleted.
    doc.AddItem("", table);
    return table;
  }
  static std::string Save(TRFDocument& doc) {
    TRFMemoryStream stream;
    EXPECT_TRUE(doc.SaveRFFToStream(&stream, nullptr));
    // Copies by size and not up to a zero, since the binary form contains zero bytes.
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  }
  bool Load(TRFDocument& doc, const std::string& bytes) {
    TRFMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    // Writing leaves the position at the end, so without going back the reader would find nothing.
    stream.SetPosition(0);
    return doc.LoadRFFFromStream(&stream, nullptr);
  }
  // The table's component stream as the hex record line of the text form.
  static std::string Record(const std::string& stream, const char* header = "-60 3 0 0 0 0 ") {
    AnsiString hex;
    // Two hex digits stand for each byte, so a stream of 112 bytes becomes a line of 224
    // characters.
    RFStringToHex(stream, hex);
    return std::string(header) + "\r\n\r\n1\r\n" + hex + "\r\n";
  }

  TRFDocument doc_;
};

// The stream of a table of default properties whose cells hold nothing but their empty paragraph.
std::string DefaultStream(int rows, int cols) {
  // Names are stored after a length byte: 0x0A is 10, the length of TRFTableSW. The s suffix keeps
  // the zero bytes inside the literals, which a plain C string would cut off.
  std::string s = "TPF0\x0ATRFTableSW\x00"s;
  for (const char* name : {"T.TextRowSeparator", "T.TextColSeparator"})
    s += std::string(1, '\x12') + name + std::string("\x06\x02\r\n", 4);
  // The literal is split after \x01 because C is a hex digit and would otherwise become part of
  // the escape. Rows and columns take a single signed byte here, so this helper suits sizes up to
  // 127.
  s += std::string("\x01" "C\x02", 3) + char(rows) + '\x02' + char(cols) + '\x01';
  // One entry of ten bytes per cell: the two spans of 1, the object name TD after its length, and
  // three zero bytes. BrokenStreamsAreRefused relies on this size.
  for (int i = 0; i < rows * cols; ++i) s += "\x02\x01\x02\x01\x02TD\x00\x00\x00"s;
  return s + "\x00\x00\x00"s;
}

TEST_F(TablePersistence, DefaultTableWritesItsCellsAndNothingElse) {
  AddTable(doc_, 2, 2);
  const std::string text = Save(doc_);
  EXPECT_NE(text.find(Record(DefaultStream(2, 2))), std::string::npos) << text;
  doc_.RFFOptions |= rffoSaveBinary;
  const std::string stream = DefaultStream(2, 2);
  const auto size = static_cast<std::int32_t>(stream.size());
  std::string block("-60 3 0 0 2 0 \r\n\r\n1\r\n");
  // The binary form puts the length as four raw bytes before the stream instead of writing hex:
  // for 2 x 2 cells 16 + 46 + 7 + 40 + 3 = 112.
  block.append(reinterpret_cast<const char*>(&size), 4).append(stream);
  EXPECT_NE(Save(doc_).find(block), std::string::npos);

  TRFDocument back(&style_);
  ASSERT_TRUE(Load(back, text));
  ASSERT_EQ(back.ItemCount(), 2);
  auto* table = dynamic_cast<TRFTableItemInfo*>(back.GetItem(1));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Grid(table), "(1x1) (1x1) | (1x1) (1x1)");
  // The empty paragraph that a cell holds by default does not count as data, also after loading.
  EXPECT_FALSE(table->Cells(1, 1)->HasData(true));
}

TEST_F(TablePersistence, MergedCellsWriteOneEntryAndMergeAgain) {
  TRFTableItemInfo* table = AddTable(doc_, 3, 3);
  table->MergeCells(0, 0, 2, 2, false);
  SetText(table->Cells(0, 0), "merged");
  SetText(table->Cells(2, 2), "last");
  table->Cells(0, 2)->VAlign = rfcBottom;
  table->Cells(0, 2)->VisibleBorders->Left = false;
  table->Cells(2, 0)->Color = clRed;
  table->Cells(2, 1)->Color = 0x123456;
  table->Rows->GetRow(1)->VAlign = rfcMiddle;
  table->Rows->GetRow(2)->PageBreakBefore = true;
  // Equal paddings are expected as the single property T.CellPadding.
  table->CellHPadding = table->CellVPadding = 4;
  table->BorderStyle = rftbColor;
  for (TRFFOptions binary : {TRFFOptions(0), rffoSaveBinary}) {
    // Clears the flag before setting it, so the first round writes text and the second binary.
    doc_.RFFOptions = (doc_.RFFOptions & ~rffoSaveBinary) | binary;
    const std::string saved = Save(doc_);
    // Each part is a length byte, the name and the value. Row properties carry one value per row:
    // RowVAlign has 0, 1, 0 for a change in row 1. The colour 0x123456 is stored with its low byte
    // first, as 56 34 12 00, while clRed is stored by name.
    for (const std::string& part : {"\x08" "C.VAlign\x07\x09rfcBottom"s, "\x15" "C.VisibleBorders.Left\x08"s,
                                    "\x07" "C.Color\x07\x05" "clRed"s, "\x0D" "T.CellPadding\x02\x04"s,
                                    "\x0D" "T.BorderStyle\x07\x09rftbColor"s,
                             "\x09RowVAlign\x01\x02\x00\x02\x01\x02\x00\x00"s,
                             "\x12RowPageBreakBefore\x01\x08\x08\x09\x00"s, "\x07" "C.Color\x04\x56\x34\x12\x00"s})
      if (binary) {
        EXPECT_NE(saved.find(part), std::string::npos) << part;
      }
    TRFDocument back(&style_);
    // The second save must use the same form, or the byte comparison at the end could not hold.
    back.RFFOptions = doc_.RFFOptions;
    ASSERT_TRUE(Load(back, saved));
    auto* read = dynamic_cast<TRFTableItemInfo*>(back.GetItem(1));
    ASSERT_NE(read, nullptr);
    // A dash marks a position covered by a merged cell. The merged cell writes one entry, and
    // loading has to restore its three covered positions.
    EXPECT_EQ(Grid(read), "merged(2x2) - (1x1) | - - (1x1) | (1x1) (1x1) last(1x1)");
    EXPECT_EQ(read->Cells(2, 1)->Color, 0x123456);
    EXPECT_EQ(read->Rows->GetRow(1)->VAlign, rfcMiddle);
    EXPECT_TRUE(read->Rows->GetRow(2)->PageBreakBefore);
    EXPECT_EQ(Save(back), saved);
  }
}

TEST_F(TablePersistence, FileNameIsAnExtraLine) {
  TRFTableItemInfo* table = AddTable(doc_, 1, 1);
  table->BackgroundImageFileName = "back.png";
  const std::string saved = Save(doc_);
  // The second number of the header rises from 3 to 4, because the file name adds a line before
  // the stream.
  EXPECT_NE(saved.find("-60 4 0 0 0 0 \r\n\r\nfilename=back.png\r\n1\r\n"), std::string::npos);
  TRFDocument back(&style_);
  ASSERT_TRUE(Load(back, saved));
  EXPECT_EQ(static_cast<TRFTableItemInfo*>(back.GetItem(1))->BackgroundImageFileName, "back.png");
}

TEST_F(TablePersistence, PicturesAndNestedTablesTravel) {
  TRFTableItemInfo* table = AddTable(doc_, 1, 2);
  TBitmap picture;
  picture.SetSize(3, 2);
  table->Cells(0, 0)->SetImage(&picture);
  table->Cells(0, 0)->SetStyle(rfbsTiled);
  table->SetImage(&picture);
  auto* inner = new TRFTableItemInfo(2, 1, nullptr);
  TRFTableCellData* holder = table->Cells(0, 1);
  // Removes the cell's empty paragraph first, so that the inner table becomes item 0, where it is
  // looked for after loading.
  holder->Clear();
  holder->AddItem("", inner);
  SetText(inner->Cells(1, 0), "inner");
  const std::string saved = Save(doc_);
  TRFDocument back(&style_);
  ASSERT_TRUE(Load(back, saved));
  auto* read = static_cast<TRFTableItemInfo*>(back.GetItem(1));
  ASSERT_TRUE(read->Cells(0, 0)->GetImage());
  EXPECT_EQ(read->Cells(0, 0)->GetStyle(), rfbsTiled);
  EXPECT_EQ(read->Cells(0, 0)->GetImage()->Width(), 3);
  ASSERT_TRUE(read->GetImage());
  auto* readInner = dynamic_cast<TRFTableItemInfo*>(read->Cells(0, 1)->GetItem(0));
  ASSERT_NE(readInner, nullptr);
  EXPECT_EQ(Grid(readInner), "(1x1) | inner(1x1)");
  // Saving again covers what the checks above do not look at, such as the pixels of the pictures.
  EXPECT_EQ(Save(back), saved);
}

// Broken records: the read answers false, the paragraph before the table stays, the table is not inserted.
TEST_F(TablePersistence, BrokenStreamsAreRefused) {
  const std::string good = DefaultStream(2, 2);
  // Changes the first match only. If the text is not found, std::string::replace throws, so a case
  // whose pattern no longer fits cannot pass unnoticed.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // The last three bytes of the good stream; cases that change the end of the stream insert before
  // them or put them back.
  const std::string tail = "\x00\x00\x00"s;
  // Each case breaks one thing. The oversized table claims 4096 x 4096 cells, over 16 million,
  // with four entries behind it. Too few entries cuts 13 bytes, one entry of 10 and the 3 closing
  // ones, and puts the closing ones back. The cell data announces 0x50 = 80 bytes inside a block
  // of 4.
  const struct {
    const char* name;
    std::string stream;
  } cases[] = {
      {"negative rows", replaced("\x01" "C\x02\x02"s, "\x01" "C\x02\xFE"s)},
      {"more cells than the stream holds", replaced("C\x02\x02\x02\x02"s, "C\x04\x00\x10\x00\x00\x04\x00\x10\x00\x00"s)},
      {"too few entries", good.substr(0, good.size() - 13) + tail},
      {"too many entries", good.substr(0, good.size() - 3) + "\x02\x01\x02\x01\x02TD\x00\x00\x00"s + tail},
      {"unknown property", replaced("T.TextColSeparator", "T.TextColSeparatoR!")},
      {"another object than TD", replaced("TD", "TX")},
      {"picture class that is no graphic",
       replaced(tail, "\x0FT.BackgroundImg\x0A\x0E\x00\x00\x00\x0A\x00\x00\x00TRFTableSW"s + tail)},
      {"picture class that is not registered",
       replaced(tail, "\x0FT.BackgroundImg\x0A\x0B\x00\x00\x00\x07\x00\x00\x00TNoSuch"s + tail)},
      {"cell data longer than its block",
       replaced("TD\x00\x00"s, "TD\x00\x06" "C.Data\x0A\x04\x00\x00\x00\x50\x00\x00\x00\x00"s)},
  };
  for (const auto& k : cases) {
    TRFDocument source(&style_);
    source.AddRawText("before", 0, 0);
    // The record follows a correctly saved paragraph, so the reader has already added an item when
    // it reaches the broken table.
    std::string bytes = Save(source) + Record(k.stream);
    TRFDocument back(&style_);
    EXPECT_FALSE(Load(back, bytes)) << k.name;
    // Fatal, because the next line reads item 0.
    ASSERT_EQ(back.ItemCount(), 1) << k.name;
    EXPECT_EQ(back.GetItem(0)->ItemText, "before") << k.name;
  }
  TRFDocument source(&style_);
  source.AddRawText("before", 0, 0);
  TRFDocument back(&style_);
  // The same construction with the good stream has to load; otherwise the refusals above could
  // come from the way the record is put together.
  EXPECT_TRUE(Load(back, Save(source) + Record(good))) << "the unbroken stream";
}

TEST_F(TablePersistence, NestingIsBounded) {
  auto nested = [&](int depth) {
    TRFDocument doc(&style_);
    TRFTableItemInfo* table = AddTable(doc, 1, 1);
    // Starts at 1 because the outer table is the first level: a depth of 16 means 15 inner tables,
    // each the sole item of the cell around it.
    for (int i = 1; i < depth; ++i) {
      auto* inner = new TRFTableItemInfo(1, 1, nullptr);
      TRFTableCellData* cell = table->Cells(0, 0);
      cell->Clear();
      cell->AddItem("", inner);
      table = inner;
    }
    doc.RFFOptions |= rffoSaveBinary;  // the text form doubles with every level
    TRFDocument back(&style_);
    return Load(back, Save(doc));
  };
  // Sixteen levels must load and eighteen must be refused; the test leaves seventeen open.
  EXPECT_TRUE(nested(16));
  EXPECT_FALSE(nested(18));
}

TEST_F(TablePersistence, PlainTextUsesTheSeparators) {
  TRFTableItemInfo* table = AddTable(doc_, 2, 2);
  table->TextColSeparator = "|";
  const char* texts[] = {"a", "b", "c", "d"};
  // Fills row by row: index 2 goes to row 1, column 0.
  for (int i = 0; i < 4; ++i) SetText(table->Cells(i / 2, i % 2), texts[i]);
  EXPECT_EQ(table->AsText(0, &doc_, false), "a|b\r\nc|d\r\n");
  table->MergeCells(0, 0, 2, 1, false);
  // The merged cell keeps both texts as two paragraphs. The separator for the covered column is
  // still written after them, so row 0 has as many separators as row 1.
  EXPECT_EQ(table->AsText(0, &doc_, false), "a\r\nb|\r\nc|d\r\n");
}

// A document with merged and nested tables and properties against the checked-in RFF in both forms and
// HTML in both flavours (QZ_UPDATE_GOLDEN=1 writes them anew); reading each RFF back writes the same bytes.
TEST_F(TablePersistence, GoldenFiles) {
  TRFTableItemInfo* table = AddTable(doc_, 3, 3);
  table->MergeCells(0, 0, 2, 2, false);
  SetText(table->Cells(0, 0), "Merged");
  table->Cells(0, 0)->AddRawText("second", Bold, 0);
  table->Cells(2, 0)->BestWidth = -30;
  table->Cells(2, 1)->Hint = "hint";
  table->Cells(1, 2)->VisibleBorders->Bottom = false;
  table->BestWidth = 400;
  table->Color = clNone;
  table->HeadingRowCount = 1;
  table->Options.Include(rftoHideGridLines);
  // Differs from the default CR LF, so the golden files also cover a changed separator.
  table->TextRowSeparator = "|";
  auto* inner = new TRFTableItemInfo(2, 2, nullptr);
  inner->MergeCells(0, 0, 1, 2, false);
  SetText(inner->Cells(0, 1), "inner");
  TRFTableCellData* holder = table->Cells(2, 2);
  holder->Clear();
  holder->AddRawText("above", 0, 0);
  holder->AddItem("", inner);
  doc_.AddRawText("after", 0, 0);
  for (const char* name : {"tables.rff", "tables-binary.rff"}) {
    // "tables" has six characters, so index 6 is a dot in the first name and a dash in the second.
    // The flag is not cleared again, so the text file has to come first.
    if (name[6] == '-') doc_.RFFOptions |= rffoSaveBinary;
    const std::string saved = Save(doc_);
    CompareWithGolden(name, saved);
    TRFDocument back(&style_);
    // Gives the loaded document the same form, so that saving it again can match byte for byte.
    back.RFFOptions = doc_.RFFOptions;
    ASSERT_TRUE(Load(back, saved));
    EXPECT_EQ(Save(back), saved) << name;
  }
  TStringStream html, css;
  ASSERT_TRUE(doc_.SaveHTMLToStream(&html, "", "tables", 0, clNone, 0, 0, 0, 0));
  CompareWithGolden("tables.html", html.DataString());
  TColor current = clNone;
  ASSERT_TRUE(doc_.SaveHTMLToStreamEx(&css, "", "tables", "", "", "", "", rfsoXHTML, clNone, current, 0, 0, 0, 0));
  CompareWithGolden("tables-css.html", css.DataString());
}

}  // namespace
}  // namespace qz::test
