// Tables read from RTF: the grid from the rows' cell edges, merges, nesting, table-wide properties, our own
// output read back and a word processor's tables.
#include "TableFixture.h"

#include "platform/classes/Streams.h"
#include "richtext/model/RFLabelItems.h"
#include "richtext/model/RFTextRoutines.h"
#include "richtext/tables/rtf/RFRTF.h"

#include <cmath>
#include <functional>

namespace qz::test {
namespace {

// Each test hands a piece of RTF to the reader, then compares the document it produces with a
// short text drawing or looks at single table properties. Read supplies the RTF around the piece,
// Items draws the result with nested tables included, and Tables picks out the tables whose
// properties are checked. The documents of one test share the base fixture's style_, while the
// document and the reader options are replaced by local ones where a case must start afresh.
class TableRTFImport : public TableFixture {
 protected:
  // The base class is constructed before the members, so style_ exists by the time doc_ takes its
  // address.
  TableRTFImport() : doc_(&style_) {}
  // Reads the RTF body into the document.
  bool Read(const std::string& body, TRFDocument& doc, TRFRTFReaderProperties* props = nullptr) {
    // The opening group, the font table and the closing brace are supplied here, so a body holds
    // just paragraphs and rows. It may still bring groups of its own, as the colour table in
    // TableProperties does.
    TStringStream in("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}" + body + "}");
    // Reading starts behind the items already in the document.
    // SequenceFieldsInCellsNumberWithTheDocuments needs this, as it puts a field in front before
    // it reads.
    int index = doc.ItemCount();
    // Without options of its own a caller gets props_. Any result other than rtf_err_OK counts as
    // a failed reading.
    return (props ? props : &props_)->InsertFromStream(&in, &doc, index) == rtf_err_OK;
  }
  // Lists the tables standing directly in doc, in item order. A table inside a cell is an item of
  // that cell and is not listed.
  static std::vector<TRFTableItemInfo*> Tables(TCustomRFData& doc) {
    std::vector<TRFTableItemInfo*> tables;
    for (int i = 0; i < doc.ItemCount(); ++i)
      if (doc.GetItem(i)->StyleNo == rfsTable) tables.push_back(static_cast<TRFTableItemInfo*>(doc.GetItem(i)));
    return tables;
  }
  // The document's items: text, or a table as "[cells]" with its cells' items and spans ('-' a covered slot).
  static std::string Items(TCustomRFData& doc) {
    std::string out;
    for (int i = 0; i < doc.ItemCount(); ++i) {
      // A slash marks an item that begins a paragraph, a plus one that continues it; the first
      // item gets neither. Two paragraphs a and b give a/b.
      if (i) out += doc.GetItem(i)->GetContinuesPara() ? "+" : "/";
      if (doc.GetItem(i)->StyleNo != rfsTable) {
        out += doc.GetItem(i)->ItemText;
        continue;
      }
      auto* table = static_cast<TRFTableItemInfo*>(doc.GetItem(i));
      out += "[";
      for (int r = 0; r < table->RowCount(); ++r)
        for (int c = 0; c < table->ColCount(); ++c) {
          // Cells are parted by a space and rows by a bar, so a 2 by 2 grid is drawn as [a b | c
          // d], each cell followed by its span.
          out += c ? " " : r ? " | " : "";
          // The cell is null where a merged cell covers the slot. The merged cell itself is drawn
          // once, at its top left slot, with rows before columns: (1x2) is one row high and two
          // columns wide.
          TRFTableCellData* cell = table->Rows->Cell(r, c);
          // A cell is a document of its own, so the same function draws its items and any table
          // nested in them. A cell without text leaves nothing but its span, as in (1x1).
          out += cell ? Items(*cell) + "(" + std::to_string(cell->RowsSpanned) + "x" +
                            std::to_string(cell->ColsSpanned) + ")"
                      : "-";
        }
      out += "]";
    }
    return out;
  }
  // Default reader options, used by Read when no others are passed.
  TRFRTFReaderProperties props_;
  TRFDocument doc_;
};

// A row of two cells with right edges at 1000 and 2000 twips. It is a pointer, not a literal, so
// the cases wrap it in std::string before joining text to it.
const char* const Row2 = "\\trowd\\cellx1000\\cellx2000";

// A reading that breaks off inside a nested table answers the error; the tables it left open go, inner ones
// first, with nothing reported to a cell already freed.
TEST_F(TableRTFImport, AReadingBrokenOffInANestedTableFreesTheOpenTables) {
  // The letters zz are not the hex digits that \' must be followed by, so reading stops while the
  // outer cell and the level 2 table are both still open.
  EXPECT_FALSE(Read("\\trowd\\cellx1000\\intbl a\\itap2 inner\\'zz", doc_));
}

TEST_F(TableRTFImport, GridsFromCellEdges) {
  struct Case {
    const char* name;
    std::string rtf;
    std::string items;
  };
  // The edges of all rows together make the columns. With 1000, 1002 and 2000 there are three, so
  // b, from 1000 to 2000, spans the last two and c, from 0 to 1002, the first two; edges 1 twip
  // apart count as one. Missing cells are filled with empty ones, in front or behind. In the last
  // case the unfinished row makes no table row: its ended cell turns into the paragraphs c and
  // more after the table.
  const std::vector<Case> cases = {
      {"one table", std::string("\\pard before\\par") + Row2 + "\\intbl a\\cell b\\cell\\row" + Row2 +
                        "\\intbl c\\cell d\\cell\\row\\pard after\\par",
       "before/[a(1x1) b(1x1) | c(1x1) d(1x1)]/after"},
      {"edges 1 twip apart share a column", std::string(Row2) + "\\intbl a\\cell b\\cell\\row"
                                                                "\\trowd\\cellx1001\\cellx2000\\intbl c\\cell d\\cell\\row",
       "[a(1x1) b(1x1) | c(1x1) d(1x1)]"},
      {"edges 2 twips apart add a column", std::string(Row2) + "\\intbl a\\cell b\\cell\\row"
                                                               "\\trowd\\cellx1002\\cellx2000\\intbl c\\cell d\\cell\\row",
       "[a(1x1) b(1x2) - | c(1x2) - d(1x1)]"},
      {"vertical merge", "\\trowd\\clvmgf\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row"
                         "\\trowd\\clvmrg\\cellx1000\\cellx2000\\intbl \\cell d\\cell\\row",
       "[a(2x1) b(1x1) | - d(1x1)]"},
      {"horizontal merge", "\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000\\intbl a\\cell \\cell c\\cell\\row"
                           "\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl d\\cell e\\cell f\\cell\\row",
       "[a(1x2) - c(1x1) | d(1x1) e(1x1) f(1x1)]"},
      {"a column covered in every row joins the one before", "\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\intbl a\\cell \\cell\\row",
       "[a(1x1)]"},
      {"row starting further right", std::string(Row2) + "\\intbl a\\cell b\\cell\\row"
                                                         "\\trowd\\trleft1000\\cellx2000\\intbl c\\cell\\row",
       "[a(1x1) b(1x1) | (1x1) c(1x1)]"},
      {"a cell after the last row begins another table",
       std::string(Row2) + "\\lastrow\\intbl a\\cell b\\cell\\row" + Row2 + "\\intbl c\\cell d\\cell\\row",
       "[a(1x1) b(1x1)]/[c(1x1) d(1x1)]"},
      {"nested table", std::string(Row2) + "\\intbl a\\cell\\pard\\itap2 x\\nestcell y\\nestcell"
                                           "{\\*\\nesttableprops\\trowd\\cellx500\\cellx900\\nestrow}"
                                           "{\\nonesttables\\par}\\pard\\intbl\\itap1 \\cell\\row",
       "[a(1x1) [x(1x1) y(1x1)](1x1)]"},
      {"cells defined but not ended", "\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl a\\cell\\row",
       "[a(1x1) (1x1) (1x1)]"},
      {"a document ending inside a row", std::string(Row2) + "\\intbl a\\cell b\\cell\\row" + Row2 +
                                             "\\intbl c\\par more\\cell d",
       "[a(1x1) b(1x1)]/c/more"},
  };
  for (const Case& c : cases) {
    // A new document for each case keeps the tables of earlier cases out of the drawing.
    TRFDocument doc(&style_);
    EXPECT_TRUE(Read(c.rtf, doc)) << c.name;
    EXPECT_EQ(Items(doc), c.items) << c.name;
    // Invariants answers an empty string for a sound table, so a failure prints what is wrong with
    // it.
    for (TRFTableItemInfo* table : Tables(doc)) EXPECT_EQ(Invariants(table), "") << c.name;
  }
  // Picks the first cell of the second row, which in the case read below is the empty one put in
  // front of c.
  const auto row = [](const TRFTableItemInfo* t) { return t->Rows->Cell(1, 0); };
  TRFDocument doc(&style_);
  // The index counts from zero, so a case inserted before this one moves it. The assertion stops
  // the test before the next line takes the first table of an empty list.
  ASSERT_TRUE(Read(cases[6].rtf, doc));  // the row starting further right
  const TRFBooleanRect& sides = *row(Tables(doc)[0])->VisibleBorders;
  EXPECT_FALSE(sides.Left || sides.Top || sides.Right || sides.Bottom) << "the cell in front has no borders";
}

TEST_F(TableRTFImport, TableProperties) {
  // Expected pixel sizes are worked out from the screen's own resolution, so the checks do not
  // depend on one density. An inch has 1440 twips.
  const Integer ppi = RFGetScreenLogPixelsY();
  struct Case {
    const char* name;
    std::function<void(TRFRTFReaderProperties&)> options;
    std::string row;
    std::function<void(TRFTableItemInfo*)> check;
  };
  // Width type 2 counts in fiftieths of a percent, so 5000 is 100 percent, and a negative
  // BestWidth holds a percentage: -100.
  const std::vector<Case> cases = {
      {"percent width", [](TRFRTFReaderProperties&) {}, "\\trowd\\trwWidth5000\\trftsWidth2\\cellx1000",
       [](TRFTableItemInfo* t) { EXPECT_EQ(t->BestWidth, -100); }},
      {"single padding", [](TRFRTFReaderProperties& p) { p.UseSingleCellPadding = true; },
       "\\trowd\\trpaddl108\\trpaddt108\\trpaddr108\\trpaddb108\\trpaddfl3\\trpaddft3\\trpaddfr3\\trpaddfb3\\cellx1000",
       [ppi](TRFTableItemInfo* t) {
         // At 96 pixels per inch, 108 twips are 7.2 pixels, rounded to 7.
         EXPECT_EQ(t->CellHPadding, std::lrint(108.0 * ppi / 1440));
         EXPECT_EQ(t->CellVPadding, t->CellHPadding);
       }},
      {"heading row, alignment, hidden grid", [](TRFRTFReaderProperties& p) {
         // The row below has no border words, which is what lets this option hide the grid lines.
         p.AutoHideTableGridLines = true;
         // A centred table needs a centred paragraph style. This mode lets the reader add one, and
         // the check finds it through the table's ParaNo.
         p.ParaStyleMode = rfrsAddIfNeeded;
       },
       "\\trowd\\trhdr\\trqc\\cellx1000",
       [this](TRFTableItemInfo* t) {
         EXPECT_EQ(t->HeadingRowCount, 1);
         EXPECT_EQ(style_.ParaStyles()->GetItem(t->ParaNo)->Alignment, rfaCenter);
         EXPECT_TRUE(t->Options.Contains(rftoHideGridLines));
       }},
      {"cell widths, colours, alignment", [](TRFRTFReaderProperties&) {},
       "{\\colortbl;\\red255\\green0\\blue0;}\\trowd\\clcbpat1\\clvertalb\\clwWidth1440\\clftsWidth3\\cellx1440",
       [ppi](TRFTableItemInfo* t) {
         TRFTableCellData* cell = t->Cells(0, 0);
         // The colour table begins with an empty entry for number 0, so \clcbpat1 means the red
         // one.
         EXPECT_EQ(cell->Color, clRed);
         EXPECT_EQ(cell->VAlign, rfcBottom);
         // The 1440 twips are one inch, or ppi pixels, and take in the cell's left and right
         // padding. BestWidth leaves the padding out, so it is subtracted twice.
         EXPECT_EQ(cell->BestWidth, ppi - 2 * t->CellHPadding);
       }},
      {"borders", [](TRFRTFReaderProperties&) {},
       "\\trowd\\trbrdrl\\brdrs\\brdrw30\\trbrdrr\\brdrs\\brdrw30\\clbrdrl\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15"
       "\\cellx1000",
       [](TRFTableItemInfo* t) {
         // At 96 pixels per inch a pixel is 15 twips, so \brdrw30 gives 2 pixels for the table and
         // \brdrw15 gives 1 for the cell.
         EXPECT_EQ(t->BorderWidth, 2);
         EXPECT_EQ(t->CellBorderWidth, 1);
         const TRFBooleanRect& sides = *t->Cells(0, 0)->VisibleBorders;
         // Only the sides that have a border word in the cell's definition become visible, here
         // left and bottom.
         EXPECT_TRUE(sides.Left && sides.Bottom && !sides.Top && !sides.Right);
       }},
  };
  for (const Case& c : cases) {
    // Options set by one case must not reach the next, so each case has its own set.
    TRFRTFReaderProperties props;
    c.options(props);
    TRFDocument doc(&style_);
    ASSERT_TRUE(Read(c.row + "\\intbl a\\cell\\row", doc, &props)) << c.name;
    // The check takes the first table, so the test must stop here if there is none.
    ASSERT_EQ(Tables(doc).size(), 1U) << c.name;
    c.check(Tables(doc)[0]);
  }
}

// A page break still waiting at the end of a cell of an earlier row goes to what follows the table.
TEST_F(TableRTFImport, PageBreakLeftInAnEarlierRowGoesAfterTheTable) {
  ASSERT_TRUE(Read(std::string(Row2) + "\\intbl a\\page\\cell b\\cell\\row" + Row2 +
                       "\\intbl c\\cell d\\cell\\row\\pard after\\par",
                   doc_));
  EXPECT_EQ(Items(doc_), "[a(1x1) b(1x1) | c(1x1) d(1x1)]/after");
  // Item 0 is the table and item 1 the paragraph after it. The break comes after the text of cell
  // a, with nothing left in that cell to carry it.
  EXPECT_FALSE(doc_.GetItem(0)->GetNewPageBefore());
  EXPECT_TRUE(doc_.GetItem(1)->GetNewPageBefore());
}

// Our own output read back gives the same document.
TEST_F(TableRTFImport, OwnOutputReadsBack) {
  doc_.AddRawText("before", 0, 0);
  auto* table = new TRFTableItemInfo(3, 3, nullptr);
  doc_.AddItem("", table);
  const char* texts[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
  // The letters fill the grid row by row: i = 5 gives row 1, column 2, the letter f.
  for (int i = 0; i < 9; ++i) SetText(table->Cells(i / 3, i % 3), texts[i]);
  // The arguments are row, column, columns and rows, the reverse of the span order in the drawing.
  // This merge joins a and b into a/b(1x2), the next one f and i into f/i(2x1), each keeping both
  // texts as paragraphs.
  table->MergeCells(0, 0, 2, 1, false);
  table->MergeCells(1, 2, 1, 2, false);
  table->Cells(0, 2)->BestWidth = 60;
  table->Cells(1, 0)->Color = clYellow;
  table->Cells(2, 1)->VAlign = rfcBottom;
  table->BestWidth = -80;
  table->HeadingRowCount = 1;
  table->CellHPadding = 3;
  table->CellVSpacing = 4;
  auto* inner = new TRFTableItemInfo(1, 2, nullptr);
  SetText(inner->Cells(0, 0), "x");
  SetText(inner->Cells(0, 1), "y");
  // The nested table goes behind the text g already in the cell, which the drawing shows as
  // g/[x(1x1) y(1x1)].
  table->Cells(2, 0)->AddItem("", inner);
  doc_.AddRawText("after", 0, 0);
  TStringStream rtf;
  ASSERT_TRUE(doc_.SaveRTFToStream(&rtf, clNone));
  TRFDocument back(&style_);
  int index = 0;
  // Saving leaves the stream at its end, so it must be rewound or the reader would find nothing.
  rtf.SetPosition(0);
  ASSERT_EQ(props_.InsertFromStream(&rtf, &back, index), rtf_err_OK);
  // The written-out drawing fixes what the merges must give. Comparing with doc_ alone would also
  // pass if both documents were wrong in the same way.
  EXPECT_EQ(Items(back), "before/[a/b(1x2) - c(1x1) | d(1x1) e(1x1) f/i(2x1) | g/[x(1x1) y(1x1)](1x1) h(1x1) -]/after");
  EXPECT_EQ(Items(back), Items(doc_));
  std::vector<TRFTableItemInfo*> tables = Tables(back);
  ASSERT_EQ(tables.size(), 1U);
  TRFTableItemInfo* read = tables[0];
  EXPECT_EQ(read->BestWidth, -80);
  EXPECT_EQ(read->HeadingRowCount, 1);
  EXPECT_EQ(read->CellHPadding, 3);
  // The vertical padding and the horizontal spacing were not set above; they must come back as
  // their defaults beside the changed values of the other direction.
  EXPECT_EQ(read->CellVPadding, 1);
  EXPECT_EQ(read->CellVSpacing, 4);
  EXPECT_EQ(read->CellHSpacing, 2);
  EXPECT_EQ(read->Cells(0, 2)->BestWidth, 60);
  EXPECT_EQ(read->Cells(1, 0)->Color, clYellow);
  EXPECT_EQ(read->Cells(2, 1)->VAlign, rfcBottom);
}

// The word processor's tables: a plain grid, cells merged by their edges and by \\clvmgf, a nested table.
TEST_F(TableRTFImport, WordProcessorTables) {
  struct Case {
    const char* file;
    std::string items;
  };
  const std::vector<Case> cases = {
      {"/writer_scripts.rtf", "[A1(1x1) B1(1x1) | A2(1x1) B2(1x1)]/After the table."},
      {"/writer_tables.rtf", "Before the tables./[Wide(1x2) - Tall(2x1) | A2(1x1) B2(1x1) -]/Between the tables./"
                             "[Out(1x1) [In1(1x1) In2(1x1)](1x1)]/After the tables."},
  };
  for (const Case& c : cases) {
    TRFDocument doc(&style_);
    TFileStream file(AnsiString(QZ_RTF_FIXTURES) + c.file, fmOpenRead);
    int index = 0;
    ASSERT_EQ(props_.InsertFromStream(&file, &doc, index), rtf_err_OK) << c.file;
    const std::string items = Items(doc);
    // The expected text is searched for within the drawing, so the file may hold more before and
    // after it.
    EXPECT_NE(items.find(c.items), std::string::npos) << c.file << ": " << items;
    for (TRFTableItemInfo* table : Tables(doc)) EXPECT_EQ(Invariants(table), "") << c.file;
  }
}

// Sequence fields read into a cell, and into a cell of a table nested in it, are numbered with the
// document's, in reading order.
TEST_F(TableRTFImport, SequenceFieldsInCellsNumberWithTheDocuments) {
  // This field stands in front of all that is read and takes number 1, so the fields read must go
  // on from 2.
  doc_.AddItem("", TRFSeqItemInfo::CreateSeq(&doc_, "n", rfseqDecimal, 0, 1, false));
  // The stored result 9 is wrong on purpose: the counters must come from the fields' order, not
  // from the text in the file.
  const std::string seq = "{\\field{\\*\\fldinst SEQ n}{\\fldrslt 9}}";
  ASSERT_TRUE(Read(seq + "\\par \\trowd\\cellx1000\\intbl " + seq + "\\par\\itap2 " + seq +
                       "\\nestcell{\\*\\nesttableprops\\trowd\\cellx500\\nestrow}{\\nonesttables\\par}"
                       "\\pard\\intbl\\itap1 \\cell\\row\\pard " + seq + "\\par ",
                   doc_));
  std::vector<Integer> counters;
  // A std::function, since the lambda calls itself for each cell. Visiting a table's cells at the
  // table's place among the items gives reading order, and slots covered by a merge are skipped.
  std::function<void(TCustomRFData&)> collect = [&](TCustomRFData& doc) {
    for (int i = 0; i < doc.ItemCount(); ++i) {
      if (auto* field = dynamic_cast<TRFSeqItemInfo*>(doc.GetItem(i))) counters.push_back(field->Counter);
      if (auto* table = dynamic_cast<TRFTableItemInfo*>(doc.GetItem(i)))
        for (int r = 0; r < table->RowCount(); ++r)
          for (int c = 0; c < table->ColCount(); ++c)
            if (TRFTableCellData* cell = table->Rows->Cell(r, c)) collect(*cell);
    }
  };
  collect(doc_);
  // In order: the field added by hand, the paragraph before the table, the outer cell, the nested
  // cell and the paragraph after the table.
  EXPECT_EQ(counters, (std::vector<Integer>{1, 2, 3, 4, 5})) << Items(doc_);
}

}  // namespace
}  // namespace qz::test
