// The table rows of the RTF output and the document writer's paragraphs around tables.
#include "TableFixture.h"

#include "richtext/model/RFParaStyles.h"
#include "richtext/model/RFTextRoutines.h"

#include <functional>

namespace qz::test {
namespace {

// Builds tables in doc_, saves the document and looks for exact stretches of control words in the
// text. Rows drops everything before the first table row, and Has and Count search the rest. The
// screen density is fixed for the life of each test, because the expected numbers are pixel sizes
// turned into twips.
class TableRTF : public TableFixture {
 protected:
  TableRTF() : doc_(&style_) { RFPixelsPerInchOverride = 96; }  // 15 twips per pixel
  // The override outlives the fixture object, so it is set back to 0 or later tests would run with
  // this density.
  ~TableRTF() override { RFPixelsPerInchOverride = 0; }
  // Takes a cell as well as the document, so the same helper builds nested tables. The pointer
  // returned is for setting up the table after it has been added.
  TRFTableItemInfo* AddTable(TCustomRFData& doc, int rows, int cols) {
    auto* table = new TRFTableItemInfo(rows, cols, nullptr);
    doc.AddItem("", table);
    return table;
  }
  std::string Rtf() {
    TStringStream out;
    EXPECT_TRUE(doc_.SaveRTFToStream(&out, clNone));
    return out.DataString();
  }
  // The output from the first table row on.
  std::string Rows() {
    const std::string rtf = Rtf();
    // The brace directly before \trowd belongs to rows of an outer table. A nested row has
    // \*\nesttableprops in between and is not matched.
    const std::size_t at = rtf.find("{\\trowd");
    // Without a table row the whole output is returned, so a failing test can print it.
    return at == std::string::npos ? rtf : rtf.substr(at);
  }
  static bool Has(const std::string& rtf, const std::string& part) { return rtf.find(part) != std::string::npos; }
  // Counts plain text matches, so a word that begins with part counts too. Counting \cellx finds
  // the cell definitions and leaves out the \cell that ends a cell's content.
  static int Count(const std::string& rtf, const std::string& part) {
    int n = 0;
    for (std::size_t at = rtf.find(part); at != std::string::npos; at = rtf.find(part, at + 1)) ++n;
    return n;
  }
  TRFDocument doc_;
};

// Pins a whole default row, where other tests look for parts. Padding is 1 pixel, or 15 twips, and
// the spacing of 2 pixels is written as half on each side, 15 again. \trgaph is padding plus half
// the spacing: 30.
TEST_F(TableRTF, DefaultRowWordByWord) {
  AddTable(doc_, 1, 2);
  // An empty cell still writes its paragraph settings and the \cell that ends it.
  const std::string cell = "{\r\n\\pard\\fi0\\li0\\ql\\ri0\\sb0\\sa0\\intbl\\itap1 \\plain \\f0\\fs20 \\cell}";
  const std::string definition = "\\clftsWidth1\\richflowcbw0\\richflowcbh0\\clcbpat17";
  EXPECT_EQ(Rows(),
            "{\\trowd\\trgaph30\\trleft0\\itap1\\trpaddl15\\trpaddt15\\trpaddr15\\trpaddb15\\trpaddfl3\\trpaddft3"
            "\\trpaddfr3\\trpaddfb3\\trspdl15\\trspdr15\\trspdfl3\\trspdfr3\\trspdt15\\trspdft3\\trspdb15\\trspdfb3"
            "\\trftsWidth1\\lastrow\\richflowtbw0" +
                definition + "\\cellx4470" + definition + "\\cellx8955\\pard\\intbl\\itap1{" + cell + cell +
                "}\\pard\\intbl\\itap1\\row}\\par}");
}

TEST_F(TableRTF, RowAndCellWords) {
  // The count before adding is the index the new centred style gets.
  const Integer centred = style_.ParaStyles()->Count();
  style_.ParaStyles()->Add()->Alignment = rfaCenter;
  struct Case {
    const char* name;
    std::function<void(TRFTableItemInfo*)> set;
    std::vector<std::string> present, absent;
  };
  // Percentages are written in fiftieths, so -50 gives 2500 and -25 gives 1250. Pixels are
  // multiplied by 15: a table of 300 with a 2 pixel border on both sides is 304 pixels, or 4560
  // twips, and a height of 20 gives 300. Padding 4 with spacing 6 makes \trgaph 4 + 3 = 7 pixels,
  // or 105. The richflow words repeat the best sizes as they were set, in pixels or negative
  // percent, whatever the standard words say.
  const std::vector<Case> cases = {
      {"percent width", [](TRFTableItemInfo* t) { t->BestWidth = -50; },
       {"\\trwWidth2500\\trftsWidth2", "\\richflowtbw-50"}, {"\\trautofit1"}},
      {"pixel width with borders", [](TRFTableItemInfo* t) { t->BestWidth = 300; t->BorderWidth = 2; },
       {"\\trwWidth4560\\trftsWidth3", "\\richflowtbw300"}, {}},
      {"autofit", [](TRFTableItemInfo* t) { t->Options.Include(rftoRTFAllowAutofit); },
       {"\\trftsWidth1\\trautofit1"}, {}},
      {"rows kept whole", [](TRFTableItemInfo* t) { t->PrintOptions.Exclude(rftoRowsSplit); },
       {"\\trkeep\\trkeepfollow"}, {}},
      {"heading row and height",
       [](TRFTableItemInfo* t) { t->HeadingRowCount = 1; t->Cells(0, 1)->BestHeight = 20; },
       {"\\itap1\\trhdr\\trrh300\\trpaddl15"}, {}},
      {"centred", [centred](TRFTableItemInfo* t) { t->ParaNo = centred; }, {"{\\trowd\\trqc\\trgaph30"}, {}},
      {"paddings and spacing",
       [](TRFTableItemInfo* t) { t->CellHPadding = 4; t->CellVPadding = 2; t->CellHSpacing = 6; t->BorderVSpacing = 0; },
       {"\\trgaph105", "\\trpaddl60\\trpaddt30\\trpaddr60\\trpaddb30", "\\trspdl45\\trspdr45",
        "\\trspdt0\\trspdft3\\trspdb0\\trspdfb3"}, {}},
      {"cell pixel width only with the option",
       [](TRFTableItemInfo* t) { t->Cells(0, 0)->BestWidth = 40; },
       {"\\clwWidth0\\richflowcbw40\\richflowcbh0"}, {"\\clwWidth600"}},
      {"cell pixel width saved",
       [](TRFTableItemInfo* t) { t->Cells(0, 0)->BestWidth = 40; t->Options.Include(rftoRTFSaveCellPixelBestWidth); },
       {"\\clwWidth600\\clftsWidth3\\richflowcbw40"}, {}},
      {"cell percent width and alignment",
       [](TRFTableItemInfo* t) { t->Cells(0, 0)->BestWidth = -25; t->Cells(0, 1)->VAlign = rfcBottom; },
       {"\\clwWidth1250\\clftsWidth2\\richflowcbw-25", "\\clvertalb\\cellx"}, {"\\clvertalc"}},
      {"coloured row borders",
       [](TRFTableItemInfo* t) {
         t->BorderWidth = 1;
         // A raised frame takes two colours, so the left side is expected with another colour
         // number than the right and bottom sides.
         t->BorderStyle = rftbRaisedColor;
         t->BorderColor = clRed;
         t->BorderLightColor = clYellow;
         // A hidden side is left out altogether, with no word for it at all.
         t->VisibleBorders->Top = false;
       },
       {"\\richflowtbw0\\trbrdrl\\brdrs\\brdrw15\\brdrcf7\\trbrdrr\\brdrs\\brdrw15\\brdrcf6"
        "\\trbrdrb\\brdrs\\brdrw15\\brdrcf6\\clftsWidth1"}, {"\\trbrdrt"}},
      {"inset cell borders and cell colour",
       [](TRFTableItemInfo* t) {
         t->CellBorderWidth = 1;
         // Without a table colour the first cell gets no shading word, so its \cellx follows the
         // last border directly. The second cell still writes the colour of its own set below.
         t->Color = clNone;
         t->Cells(0, 0)->VisibleBorders->Left = false;
         t->Cells(0, 1)->Color = clBlue;
       },
       {"\\richflowcbh0\\clbrdrt\\brdrinset\\brdrw15\\clbrdrr\\brdrinset\\brdrw15\\clbrdrb\\brdrinset\\brdrw15"
        "\\cellx",
        "\\clbrdrb\\brdrinset\\brdrw15\\clcbpat2\\cellx"}, {"\\clcbpat17"}},
  };
  for (const Case& c : cases) {
    // Rows starts at the first table in the document, so the table of the case before must be
    // gone.
    doc_.Clear();
    c.set(AddTable(doc_, 1, 2));
    const std::string rtf = Rows();
    for (const std::string& part : c.present) EXPECT_TRUE(Has(rtf, part)) << c.name << ": " << part << "\n" << rtf;
    for (const std::string& part : c.absent) EXPECT_FALSE(Has(rtf, part)) << c.name << ": " << part;
  }
}

TEST_F(TableRTF, MergedCellsWriteOneDefinition) {
  TRFTableItemInfo* table = AddTable(doc_, 3, 3);
  // Two columns by two rows, so the third column and the third row stay unmerged.
  table->MergeCells(0, 0, 2, 2, false);
  SetText(table->Cells(0, 0), "big");
  const std::string rtf = Rows();
  std::vector<std::string> rows;
  // Cuts the output at each outer row's start. The last piece has no row after it and runs to the
  // end, which also ends the loop.
  for (std::size_t at = 0, next = 0; at != std::string::npos; at = next) {
    next = rtf.find("{\\trowd", at + 1);
    rows.push_back(rtf.substr(at, next == std::string::npos ? next : next - at));
  }
  ASSERT_EQ(rows.size(), 3U);
  // The merged cell takes one definition for its two columns, and the third column has the other.
  // The same holds for the second row, which only continues the merge.
  EXPECT_EQ(Count(rows[0], "\\cellx"), 2);
  EXPECT_EQ(Count(rows[1], "\\cellx"), 2);
  EXPECT_EQ(Count(rows[2], "\\cellx"), 3);
  EXPECT_TRUE(Has(rows[0], "\\richflowtbw0\\clvmgf\\clftsWidth1"));
  // The continuing row marks the cell with \clvmrg and leaves out the width words that the first
  // row wrote.
  EXPECT_TRUE(Has(rows[1], "\\richflowtbw0\\clvmrg\\clcbpat17\\cellx"));
  // the merged cell ends at the second column's right edge in both rows, as the second cell does below
  const auto edge = [](const std::string& row, int n) {
    std::size_t at = 0;
    // Each find lands on the next \cellx, and 6 is the length of that word, so at ends up on the
    // first digit of definition n, counted from zero. The number runs to the next backslash.
    for (int i = 0; i <= n; ++i) at = row.find("\\cellx", at) + 6;
    return row.substr(at, row.find('\\', at) - at);
  };
  EXPECT_EQ(edge(rows[0], 0), edge(rows[2], 1));
  EXPECT_EQ(edge(rows[1], 0), edge(rows[2], 1));
  EXPECT_EQ(edge(rows[1], 1), edge(rows[2], 2));
  EXPECT_TRUE(Has(rows[0], "big\\cell}"));
  // The covered cell still ends with a bare \cell, since a row needs as many cells as it has
  // definitions.
  EXPECT_TRUE(Has(rows[1], "\\pard\\intbl\\itap1{{\\cell}{"));
  EXPECT_EQ(Count(rtf, "\\lastrow"), 1);
  EXPECT_TRUE(Has(rows[2], "\\lastrow"));
}

TEST_F(TableRTF, NestedTableWritesNestWords) {
  TRFTableItemInfo* outer = AddTable(doc_, 1, 1);
  TRFTableCellData* cell = outer->Cells(0, 0);
  // The cell is emptied first, so the text above is its first paragraph and the nested table
  // follows it.
  cell->Clear();
  cell->AddRawText("above", 0, 0);
  TRFTableItemInfo* inner = AddTable(*cell, 1, 1);
  SetText(inner->Cells(0, 0), "deep");
  const std::string rtf = Rows();
  EXPECT_TRUE(Has(rtf, "\\intbl\\itap1 \\plain \\f0\\fs20 above\r\n\\par {\\*\\nesttableprops\\trowd\\trgaph30"
                       "\\trleft0\\itap2\\trpaddl15"))
      << rtf;
  // On level 2 the cell ends with \nestcell and the row with \nestrow. The outer \cell comes
  // straight after the nested row, with no paragraph mark between them.
  EXPECT_TRUE(Has(rtf, "\\pard\\intbl\\itap2{{\r\n\\pard\\fi0\\li0\\ql\\ri0\\sb0\\sa0\\itap2 \\plain \\f0\\fs20 deep"
                       "\\nestcell}}\\pard\\intbl\\itap2\\nestrow}\\cell}}\\pard\\intbl\\itap1\\row}"))
      << rtf;
  // The one \lastrow belongs to the outer table; the nested row does not write it, though it is
  // the last of its table.
  EXPECT_EQ(Count(rtf, "\\lastrow"), 1);
}

// A link in a cell (of a nested table too) gets its target from the document's handler, which sees the cell
// and the link's item there.
TEST_F(TableRTF, HyperlinksInCellsAskTheDocumentWithTheCell) {
  TFontInfo* link = style_.TextStyles()->Add();
  // Text in a style with Jump set is written as a hyperlink, and for such items the handler is
  // asked.
  link->Jump = true;
  const Integer linkStyle = style_.TextStyles()->Count() - 1;
  TRFTableCellData* cell = AddTable(doc_, 1, 1)->Cells(0, 0);
  // Emptying the cell makes the item numbers start at 0 with the text added next, so the link is
  // item 1. The nested cell is cleared for the same reason, and its link is item 0.
  cell->Clear();
  cell->AddRawText("see ", 0, 0);
  // The -1 in place of a paragraph style keeps this text in the same paragraph as the one before
  // it.
  cell->AddRawText("here", linkStyle, -1);
  TRFTableCellData* deep = AddTable(*cell, 1, 1)->Cells(0, 0);
  deep->Clear();
  deep->AddRawText("deep", linkStyle, 0);
  std::vector<std::pair<TCustomRFData*, int>> asked;
  doc_.OnWriteHyperlink = [&](TCustomRFData* rfData, int itemNo, int format, AnsiString& target, AnsiString&) {
    asked.emplace_back(rfData, itemNo);
    // The target is made of the item's text and the format number, so finding here/2 in the output
    // shows that the right item was asked about and that the answer was used.
    target = rfData->GetItem(itemNo)->ItemText + "/" + std::to_string(format);
  };
  const std::string rtf = Rows();
  // One question for each link, outer cell first. The pointers must be the cells themselves, as
  // the item numbers mean nothing in the document.
  EXPECT_EQ(asked, (std::vector<std::pair<TCustomRFData*, int>>{{cell, 1}, {deep, 0}}));
  EXPECT_TRUE(Has(rtf, "HYPERLINK \"here/2\"")) << rtf;
  EXPECT_TRUE(Has(rtf, "HYPERLINK \"deep/2\"")) << rtf;
}

// Two tables in a row stay apart by a paragraph mark when the second begins a page; no paragraph mark follows
// a table's last row.
TEST_F(TableRTF, ParagraphsAroundTables) {
  doc_.AddRawText("before", 0, 0);
  AddTable(doc_, 1, 1);
  // Only the middle one of the three tables begins a page, so the output has one gap with a break
  // and one without.
  AddTable(doc_, 1, 1)->SetNewPageBefore(true);
  AddTable(doc_, 1, 1);
  doc_.AddRawText("after", 0, 0);
  const std::string rtf = Rtf();
  EXPECT_TRUE(Has(rtf, "before\r\n\\par {\\trowd")) << rtf;
  // The page break needs a paragraph to stand in, hence the \par between these two tables.
  EXPECT_TRUE(Has(rtf, "\\row}\r\n\\page \\par {\\trowd"));
  // Without a break the next table follows at once. The \lastrow in the row before keeps them
  // apart when read.
  EXPECT_TRUE(Has(rtf, "\\row}\r\n{\\trowd"));
  EXPECT_TRUE(Has(rtf, "\\row}\r\n\\plain \\f0\\fs20 after\\par}"));
}

// A layout made before the grid changed is made again for the cell edges.
TEST_F(TableRTF, EdgesFollowTheCurrentGrid) {
  TRFTableItemInfo* table = AddTable(doc_, 1, 2);
  // Saving here lays out the table with two columns, the layout that the inserted column then
  // makes out of date.
  EXPECT_EQ(Count(Rows(), "\\cellx"), 2);
  table->InsertCols(2, 1, -1);
  const std::string rtf = Rows();
  EXPECT_EQ(Count(rtf, "\\cellx"), 3);
  // The right edge is the one the default two-column row has: three columns now share the same
  // table width.
  EXPECT_TRUE(Has(rtf, "\\cellx8955\\pard\\intbl")) << rtf;
}

TEST_F(TableRTF, ColoursAreCollectedInOrder) {
  TRFTableItemInfo* table = AddTable(doc_, 1, 2);
  table->Color = clNone;
  table->BorderStyle = rftbRaisedColor;
  // Every colour set in this test is different, so a value's place in the list tells which
  // property it came from.
  table->BorderColor = 0x111111;
  table->BorderLightColor = 0x222222;
  table->CellBorderStyle = rftbColor;
  table->CellBorderColor = 0x333333;
  table->VRuleWidth = 1;
  // The rule has a width, so its colour is collected; the horizontal rule gets a colour but no
  // width.
  table->VRuleColor = 0x444444;
  table->HRuleColor = 0x555555;  // no rule
  table->Cells(0, 0)->Color = 0x666666;
  table->Cells(0, 1)->BorderLightColor = 0x777777;
  TRFTableItemInfo* inner = AddTable(*table->Cells(0, 1), 1, 1);
  inner->Color = 0x888888;
  inner->CellBorderColor = 0x999999;  // lowered cells use system colours
  TRFColorList colors;
  table->FillRTFTables(&colors);
  std::vector<TColor> got;
  for (int i = 0; i < colors.Count(); ++i) got.push_back(colors.Get(i));
  // The frame comes first, then the cell borders, the rule and the cells in order, with a nested
  // table after the colours of the cell that holds it. 0x555555 and 0x999999 must be missing, as
  // nothing is drawn with them.
  EXPECT_EQ(got, (std::vector<TColor>{0x111111, 0x222222, 0x333333, 0x444444, 0x666666, 0x777777, 0x888888,
                                       clBtnHighlight, clBtnShadow, clBtnFace}));
}

// A document with merged and nested tables, fixed column widths, borders and colours against the checked-in
// RTF (QZ_UPDATE_GOLDEN=1 writes it anew).
TEST_F(TableRTF, GoldenFile) {
  doc_.AddRawText("Tables", Bold, 0);
  TRFTableItemInfo* table = AddTable(doc_, 3, 3);
  // The columns get 80, 100 and 120 pixels from the middle row, set before the merges so that each
  // column still has a cell of its own there.
  for (int c = 0; c < 3; ++c) table->Cells(1, c)->BestWidth = 80 + 20 * c;  // every column fixed
  // The same 120 as the middle row gives this column, so the two rows agree.
  table->Cells(0, 2)->BestWidth = 120;
  table->MergeCells(0, 0, 2, 1, false);
  table->MergeCells(1, 2, 1, 2, false);
  SetText(table->Cells(0, 0), "wide");
  SetText(table->Cells(1, 2), "tall");
  table->Cells(1, 0)->AddRawText("second", Bold, 0);
  table->HeadingRowCount = 1;
  table->BorderWidth = 1;
  table->BorderStyle = rftbColor;
  table->BorderColor = clNavy;
  table->CellBorderWidth = 1;
  table->Cells(2, 1)->Color = clSilver;
  table->Cells(2, 0)->VAlign = rfcMiddle;
  // This cell has a colour of its own, so the nested table is written inside a shaded cell.
  TRFTableCellData* holder = table->Cells(2, 1);
  holder->Clear();
  holder->AddRawText("inner:", 0, 0);
  TRFTableItemInfo* inner = AddTable(*holder, 2, 2);
  for (int c = 0; c < 2; ++c) inner->Cells(0, c)->BestWidth = 30;
  // One column wide and two rows high, so the nested rows go through the vertical merge words too.
  inner->MergeCells(0, 0, 1, 2, false);
  SetText(inner->Cells(0, 1), "x");
  AddTable(doc_, 1, 1)->SetNewPageBefore(true);
  doc_.AddRawText("after", 0, 0);
  // The whole output is compared, header included, so a change in the font or colour table shows
  // as well as one in the rows. The fixed density keeps the twips the same on every screen.
  CompareWithGolden("tables.rtf", Rtf());
}

}  // namespace
}  // namespace qz::test
