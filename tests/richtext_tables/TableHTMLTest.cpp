// The table element of the HTML output, plain and with style sheets.
#include "TableFixture.h"

#include "richtext/model/RFHTMLExport.h"

namespace qz::test {
namespace {

// Fills a document of its own with a table, saves it as HTML into a string and looks for exact
// fragments of markup in it. The document shares the base fixture's style but is neither shown in
// the editor nor formatted by these tests.
class TableHTML : public TableFixture {
 protected:
  // The style is a base class member, so it exists before doc_ takes its address and outlives it.
  TableHTML() : doc_(&style_) {}
  TRFTableItemInfo* AddTable(int rows, int cols) {
    auto* table = new TRFTableItemInfo(rows, cols, nullptr);
    doc_.AddItem("", table);
    return table;
  }
  // Each call writes to a new stream, so a test can save the same document again with other
  // options.
  std::string Html(TRFHTMLSaveOptions options, bool css = false) {
    TStringStream out;
    TColor current = clNone;
    EXPECT_TRUE(css ? doc_.SaveHTMLToStreamEx(&out, "", "", "", "", "", "", options, clNone, current, 0, 0, 0, 0)
                    : doc_.SaveHTMLToStream(&out, "", "", options, clNone, 0, 0, 0, 0));
    return out.DataString();
  }
  static bool Has(const std::string& html, const std::string& part) { return html.find(part) != std::string::npos; }
  TRFDocument doc_;
};

TEST_F(TableHTML, DefaultTablePlain) {
  AddTable(1, 2);
  const std::string html = Html(rfsoOnlyBody);
  EXPECT_TRUE(Has(html, "<table border=0 cellpadding=1 cellspacing=2 bgcolor=\"#ffffff\">\r\n<tr valign=top>\r\n"
                        "<td><br>\r\n</td>\r\n<td><br>\r\n</td>\r\n</tr>\r\n</table>\r\n"))
      << html;
  EXPECT_TRUE(Has(Html(rfsoOnlyBody | rfsoXHTML), "<td><br />\r\n</td>"));
}

TEST_F(TableHTML, SpansSizesColoursAndContent) {
  TRFTableItemInfo* table = AddTable(2, 3);
  // The merged cell covers columns 0 and 1 of both rows, which leaves (0, 2) in the first row and
  // (1, 2) in the second.
  table->MergeCells(0, 0, 2, 2, true);
  SetText(table->Cells(0, 0), "wide");
  // A negative width is a percentage, so -40 comes out as 40%, while the table's positive 300 is
  // written as a plain 300.
  table->Cells(0, 0)->BestWidth = -40;
  table->Cells(0, 2)->BestHeight = 30;
  table->Cells(0, 2)->Color = clRed;
  table->Cells(0, 2)->VAlign = rfcBottom;
  table->BestWidth = 300;
  table->BorderWidth = 2;
  table->BorderStyle = rftbColor;
  table->BorderColor = clBlue;
  table->Rows->GetRow(1)->VAlign = rfcVDefault;
  const std::string html = Html(rfsoOnlyBody);
  EXPECT_TRUE(Has(html, "<table width=300 border=2 cellpadding=1 bordercolor=\"#0000ff\" cellspacing=2"));
  EXPECT_TRUE(Has(html, "<td colspan=2 rowspan=2 width=\"40%\">")) << html;
  EXPECT_TRUE(Has(html, "wide"));
  EXPECT_TRUE(Has(html, "<td height=30 valign=bottom bgcolor=\"#ff0000\"><br>"));
  // The second row has one cell left after the merge, and its default alignment leaves the row tag
  // without a valign.
  EXPECT_TRUE(Has(html, "</tr>\r\n<tr>\r\n<td><br>\r\n</td>\r\n</tr>\r\n</table>"));
}

TEST_F(TableHTML, StyleSheetFlavourWritesStyles) {
  TRFTableItemInfo* table = AddTable(1, 2);
  table->CellBorderWidth = 1;
  table->CellBorderStyle = rftbColor;
  table->CellBorderColor = clGreen;
  table->Cells(0, 1)->VisibleBorders->Top = false;
  table->Cells(0, 1)->Color = clYellow;
  table->Cells(0, 1)->BestWidth = 25;
  const std::string html = Html(rfsoOnlyBody | rfsoXHTML, true);
  EXPECT_TRUE(Has(html, "<table border=\"1\" cellpadding=\"1\" cellspacing=\"2\" style=\"border-width: 0px; "
                        "background-color: #ffffff;\">"))
      << html;
  EXPECT_TRUE(Has(html, "<td style=\"border-width : 1px; border-color: #008000; border-style: solid;\"><br />"));
  // The hidden top side has to follow the general border declarations, since in a style sheet the
  // later declaration wins.
  EXPECT_TRUE(Has(html, "<td style=\"border-width : 1px; border-color: #008000; border-style: solid; "
                        "border-top: none; background-color: #ffff00; width: 25;\"><br />"))
      << html;
}

// With own file names the pictures are located relative to the folder the HTML goes to.
TEST_F(TableHTML, OwnPictureFileNamesAreRelativeToTheTarget) {
  TRFTableItemInfo* table = AddTable(1, 1);
  TBitmap picture;
  picture.SetSize(3, 2);
  table->SetImage(&picture);
  table->SetStyle(rfbsTiled);
  table->BackgroundImageFileName = "/site/pics/back.png";
  TRFTableCellData* cell = table->Cells(0, 0);
  cell->SetImage(&picture);
  cell->SetStyle(rfbsTiled);
  cell->BackgroundImageFileName = "/other/cell.png";
  TStringStream out;
  // Saved directly because Html() passes an empty path, and the target folder is what the names
  // are made relative to.
  ASSERT_TRUE(doc_.SaveHTMLToStream(&out, "/site/", "", rfsoOnlyBody | rfsoUseItemImageFileNames, clNone, 0, 0, 0, 0));
  const std::string html = out.DataString();
  // The opening quote matters: without it the absolute "/site/pics/back.png" would match as well.
  EXPECT_TRUE(Has(html, "\"pics/back.png\"")) << html;
  // The cell's picture lies outside /site/, so its name first climbs one folder.
  EXPECT_TRUE(Has(html, "\"../other/cell.png\"")) << html;
}

}  // namespace
}  // namespace qz::test
