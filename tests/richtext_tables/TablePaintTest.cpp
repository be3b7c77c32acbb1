// The table's painting on a bitmap: dotted grid lines only while the document can be edited, borders and
// rules, selection colours, the hatched cell behind an overflowing cell editor, cell content and clipping.
#include "TableFixture.h"

#include "platform/controls/Graphics.h"
#include "tests/support/ReferenceImage.h"

namespace qz::test {
namespace {

// Resolves system colours such as clBtnFace or clWindow to their real RGB value. Without it a
// comparison with a pixel read from the bitmap would fail for those constants.
TColor Rgb(TColor c) { return static_cast<TColor>(ColorToRGB(c)); }
// 0xRRGGBB as in picture buffers.
std::uint32_t Argb(TColor c) {
  // A COLORREF keeps red in its lowest byte, so the bytes are turned round: clYellow is 0x00FFFF
  // here and comes out as 0xFFFF00.
  const COLORREF v = ColorToRGB(c);
  return (GetRValue(v) << 16) | (GetGValue(v) << 8) | GetBValue(v);
}

class TablePaint : public TableFixture {
 protected:
  // Wide enough for a table laid out 200 wide at x = 10, with white left over on both sides.
  TablePaint() { bitmap_.SetSize(300, 200); }
  // Lays the table out 200 wide and paints it at (10, 10) on white.
  void Paint(TRFTableItemInfo* table, TRFItemDrawStates flags = 0, bool printing = false,
             TRect clip = TRect{0, 0, 300, 200}) {
    TCanvas* canvas = bitmap_.Canvas();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clWhite);
    // Starts each painting from plain white, so a test can paint several times and never counts
    // pixels of an earlier painting.
    canvas->FillRect(TRect{0, 0, 300, 200});
    // Formats anew before painting, because the tests change widths, spacing and borders between
    // two calls and PaintTable takes its positions from FormattingInfo. CellRect is meaningful
    // only after this step.
    table->FormatTable(200, table->FormattingInfo.get(), nullptr, true, false);
    table->PaintTable(10, 10, 0, 0, clip, table->FormattingInfo.get(), rfcmColor, printing, &style_, flags, canvas);
  }
  TColor At(Integer x, Integer y) { return bitmap_.Canvas()->Pixels(x, y); }
  // Pixels of the colour in [x0, x1) x [y0, y1).
  int Count(TColor color, Integer x0, Integer y0, Integer x1, Integer y1) {
    // Compares with the resolved colour, so callers may pass system colours. The right and bottom
    // bounds are left out, which fits the rectangles of CellRect.
    int n = 0;
    for (Integer y = y0; y < y1; ++y)
      for (Integer x = x0; x < x1; ++x) n += At(x, y) == Rgb(color);
    return n;
  }
  // The canvas rectangle of a cell painted at (10, 10).
  static TRect CellRect(TRFTableCellData* cell) {
    // Cell positions are relative to the table; the 10 must stay the same as the origin that Paint
    // passes to PaintTable.
    return TRect{10 + cell->Left, 10 + cell->Top, 10 + cell->Left + cell->Width, 10 + cell->Top + cell->Height};
  }
  int GridPixelsOnLeftEdge(TRFTableCellData* cell) {
    // Looks at a strip one pixel wide along the left side, so the result can be at most the height
    // of the cell.
    const TRect r = CellRect(cell);
    return Count(TableGridColor, r.left, r.top, r.left + 1, r.bottom);
  }
  PixelBuffer Shot() {
    PixelBuffer image;
    // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
    EXPECT_TRUE(GetBitmapPixels(bitmap_.Handle(), image));
    return image;
  }
  int Dark(const TRect& r) { return DarkPixels(Shot(), r.left, r.top, r.right, r.bottom); }
  TBitmap bitmap_;
};

// Paints one table while switching a single condition at a time. Each condition is undone before
// the next, so a missing grid line has just one possible reason.
TEST_F(TablePaint, DottedGridOnlyWhileTheDocumentCanBeEdited) {
  TRFTableItemInfo* table = InsertTable(2, 2);
  TRFTableCellData* cell = table->Cells(1, 1);
  Paint(table);
  const int edge = cell->Height;
  // A dotted line colours roughly every second pixel, so the count must lie between a quarter and
  // three quarters of the height: for a height of 20, more than 5 and fewer than 15.
  EXPECT_GT(GridPixelsOnLeftEdge(cell), edge / 4) << "a grid line around the cell";
  EXPECT_LT(GridPixelsOnLeftEdge(cell), edge * 3 / 4) << "dotted, not solid";
  EXPECT_GT(Count(TableGridColor, 10, 10, 11, 10 + table->FormattingInfo->TableHeight), 0) << "around the table";
  Paint(table, 0, true);
  EXPECT_EQ(GridPixelsOnLeftEdge(cell), 0) << "on paper";
  table->Options.Include(rftoHideGridLines);
  Paint(table);
  EXPECT_EQ(GridPixelsOnLeftEdge(cell), 0) << "hidden";
  // The grid has to be allowed again here, or the read-only check below would pass because of the
  // option.
  table->Options.Exclude(rftoHideGridLines);
  ed_->SetReadOnly(true);
  Paint(table);
  EXPECT_EQ(GridPixelsOnLeftEdge(cell), 0) << "read-only editor";
  // Built directly and not through InsertTable, so it belongs to no editor. It still needs the
  // layout that Paint makes.
  TRFTableItemInfo viewed(2, 2, nullptr);
  Paint(&viewed);
  EXPECT_EQ(GridPixelsOnLeftEdge(viewed.Cells(1, 1)), 0) << "outside an editor";
}

TEST_F(TablePaint, NoGridLineWhereAnOverlappingNeighbourShowsItsBorder) {
  TRFTableItemInfo* table = InsertTable(2, 1);
  // With borders of one pixel and a spacing of -1 the two borders share one line of pixels: 1 - 1
  // + 1 = 1.
  table->CellVSpacing = -1;
  table->CellBorderWidth = 1;
  table->CellBorderStyle = rftbColor;
  table->CellBorderColor = clRed;
  TRFTableCellData* lower = table->Cells(1, 0);
  // The lower cell gives up its top border, but the upper cell still draws its bottom border on
  // the same line, so no grid line may show there.
  lower->VisibleBorders->Top = false;
  // Repaints on each call, since the visible borders change in between, and counts grey in the one
  // line of pixels directly above the lower cell.
  auto greyOnSharedLine = [&] {
    Paint(table);
    const TRect r = CellRect(lower);
    return Count(TableGridColor, r.left, r.top - 1, r.right, r.top);
  };
  EXPECT_EQ(greyOnSharedLine(), 0);
  // Now neither cell draws a border on the shared line, which is when the grid line has to appear.
  table->Cells(0, 0)->VisibleBorders->Bottom = false;
  EXPECT_GT(greyOnSharedLine(), 0) << "nothing covers the edge any more";
}

TEST_F(TablePaint, BordersRulesAndTheBorderHook) {
  TRFTableItemInfo* table = InsertTable(2, 2);
  table->BorderWidth = 2;
  table->BorderStyle = rftbColor;
  table->BorderColor = clBlue;
  table->CellBorderWidth = 1;
  table->CellBorderStyle = rftbColor;
  table->CellBorderColor = clRed;
  table->VRuleWidth = 1;
  table->VRuleColor = clLime;
  Paint(table);
  const Integer w = table->FormattingInfo->TableWidth, h = table->FormattingInfo->TableHeight;
  // The lines y = 10 and y = 11 must be blue over the full width, corners included: a table 200
  // wide gives exactly 400 pixels.
  EXPECT_EQ(Count(clBlue, 10, 10, 10 + w, 12), 2 * w) << "a band of two pixels on top";
  const TRect cell = CellRect(table->Cells(0, 0));
  EXPECT_EQ(At(cell.left - 1, cell.top + 3), Rgb(clRed)) << "the cell border outside its rectangle";
  // Integer division makes the last term 2, so the probe is the column two pixels left of where
  // the second table column starts.
  const Integer ruleX = 10 + table->FormattingInfo->ColStarts[1] - (2 + 2 + 1) / 2;
  EXPECT_GT(Count(clLime, ruleX, 10, ruleX + 1, 10 + h), h / 2) << "the rule between the columns";
  // The hook is called for the table's own border with row and column -1 and for cells with their
  // position. Setting doDefault to false for the first leaves out just that border.
  table->OnDrawBorder = [](TRFTableItemInfo*, TCanvas*, Integer, Integer, Integer, Integer, Integer, TColor, TColor,
                           TColor, TRFTableBorderStyle, bool, TRFBooleanRect*, int row, int col, bool& doDefault) {
    doDefault = row != -1 || col != -1;
  };
  Paint(table);
  // Counts over the whole bitmap, so a blue remnant on any side would be found.
  EXPECT_EQ(Count(clBlue, 0, 0, 300, 200), 0) << "the table's border is left out";
  EXPECT_EQ(At(cell.left - 1, cell.top + 3), Rgb(clRed)) << "the cells keep theirs";
}

// A raised border takes its light edge from clBtnHighlight, which would vanish on a background of
// that same colour; there the edge falls back to clBtnFace. The yellow case checks that other
// backgrounds keep the normal light edge.
TEST_F(TablePaint, RaisedBordersStayVisibleOnAHighlightBackground) {
  TRFTableItemInfo* table = InsertTable(1, 1);
  table->CellBorderWidth = 1;
  table->CellBorderStyle = rftbRaised;
  for (auto [back, light] : {std::pair{clBtnHighlight, clBtnFace}, std::pair{clYellow, clBtnHighlight}}) {
    table->Color = back;
    Paint(table);
    const TRect cell = CellRect(table->Cells(0, 0));
    // Cell borders lie outside the cell rectangle: top - 1 is the line above it, and bottom, being
    // exclusive, is already the first line below. Three pixels from the left keeps clear of the
    // corner.
    EXPECT_EQ(At(cell.left + 3, cell.top - 1), Rgb(light)) << "top edge";
    EXPECT_EQ(At(cell.left + 3, cell.bottom), Rgb(clBtnShadow)) << "bottom edge";
  }
}

TEST_F(TablePaint, SelectedTableAndSelectedCellsTakeTheSelectionColour) {
  TRFTableItemInfo* table = InsertTable(2, 2);
  style_.SelColor = clFuchsia;
  // Samples one pixel at the middle of the cell, two above its bottom. Fuchsia is used for nothing
  // else in this table, so a match means selection.
  auto selected = [&](int row, int col) {
    const TRect r = CellRect(table->Cells(row, col));
    return At((r.left + r.right) / 2, r.bottom - 2) == Rgb(clFuchsia);
  };
  Paint(table, rfidsSelected | rfidsControlFocused);
  EXPECT_TRUE(selected(0, 0) && selected(0, 1) && selected(1, 0) && selected(1, 1));
  // Painting a selected table must not leave the selected state behind in its cells.
  EXPECT_FALSE(table->Cells(0, 0)->State[dsWholeSelected]) << "only while painting";
  // Starts at row 0, column 1 and extends by one row and no columns, which selects the right
  // column. The flag for the whole table is left out of the next painting, so the cells' own
  // selection decides.
  table->SelectCells(0, 1, 1, 0);
  Paint(table, rfidsControlFocused);
  EXPECT_FALSE(selected(0, 0));
  EXPECT_TRUE(selected(0, 1));
  EXPECT_FALSE(selected(1, 0));
  EXPECT_TRUE(selected(1, 1));
}

TEST_F(TablePaint, CellBehindAnOverflowingEditorIsHatched) {
  TRFTableItemInfo* table = InsertTable(1, 2);
  // The hatch lines are expected in the cell border colour, so blue is what the counts below look
  // for.
  table->CellBorderColor = clBlue;
  auto* editor = new TRichFlowEdit(form_.get());
  editor->SetParent(form_.get());
  // Six paragraphs do not fit into a height of 30, which makes the editor overflow. It stands at y
  // = 310 on the form and takes no part in the bitmap.
  editor->SetBounds(0, 310, 100, 30);
  editor->SetStyle(&style_);
  for (const char* line : {"1", "2", "3", "4", "5", "6"}) editor->EditData()->AddRawText(line, 0, 0);
  editor->Format();
  TRFTableCellData* cell = table->Cells(0, 1);
  cell->EditorData = editor->EditData();
  Paint(table);
  const TRect r = CellRect(cell);
  const int area = (r.right - r.left) * (r.bottom - r.top);
  const int blue = Count(clBlue, r.left, r.top, r.right, r.bottom);
  // For a cell of 100 x 20 this asks for more than 100 blue pixels, and the next check for more
  // than 1000 in the window colour: thin lines on a mostly plain ground.
  EXPECT_GT(blue, area / 20) << "diagonal lines";
  EXPECT_GT(Count(clWindow, r.left, r.top, r.right, r.bottom), area / 2) << "on the window colour";
  // Stops three pixels before the hatched cell, so nothing drawn around its edge is counted for
  // the neighbour.
  EXPECT_EQ(Count(clBlue, CellRect(table->Cells(0, 0)).left, r.top, r.left - 3, r.bottom), 0) << "only there";
  // At a height of 300 the same six lines fit, and the hatch has to go.
  editor->SetBounds(0, 310, 100, 300);
  Paint(table);
  EXPECT_EQ(Count(clBlue, r.left, r.top, r.right, r.bottom), 0) << "an editor showing everything";
  // The document belongs to the editor, so the cell lets go of it before the test ends.
  cell->EditorData = nullptr;
}

TEST_F(TablePaint, CellContentAndClippedRows) {
  TRFTableItemInfo* table = InsertTable(3, 2);
  // One column wide and three rows high: the left column becomes a single cell that begins in row
  // 0 and reaches the last row.
  table->MergeCells(0, 0, 1, 3, false);
  SetText(table->Cells(0, 1), "XXXX");
  Paint(table);
  const TRect text = CellRect(table->Cells(0, 1)), empty = CellRect(table->Cells(1, 1));
  EXPECT_GT(Dark(text), 10) << "the cell's text";
  EXPECT_EQ(Dark(empty), 0);
  // Repainting only the last row: the spanning cell from row 0 is painted, the rows above are not.
  table->Cells(0, 0)->Color = clRed;
  table->Cells(0, 1)->Color = clLime;
  // Without a table background, red and lime can come only from the two coloured cells.
  table->Color = clNone;
  const TRect last = CellRect(table->Cells(2, 1));
  // The clip begins ten pixels above the last row. The red cell reaches into it from row 0,
  // whereas the lime cell ends above it and must leave no pixel anywhere.
  Paint(table, 0, false, TRect{0, last.top - 10, 300, 200});
  EXPECT_GT(Count(clRed, 0, last.top, 300, last.bottom), 0);
  EXPECT_EQ(Count(clLime, 0, 0, 300, 200), 0);
  EXPECT_EQ(Dark(text), 0);
  // A layout of three rows does not paint a table of four.
  table->InsertRows(0, 1, -1);
  // Calls PaintTable directly, because Paint would format again and the layout would then match
  // the four rows.
  EXPECT_NO_THROW(table->PaintTable(10, 10, 0, 0, TRect{0, 0, 300, 200}, table->FormattingInfo.get(), rfcmColor,
                                    false, &style_, 0, bitmap_.Canvas()));
}

TEST_F(TablePaint, LooksAsItsReference) {
  TRFTableItemInfo* table = InsertTable(3, 3);
  // Row 0 gets a cell two columns wide; the next call makes one two rows high in the last column.
  table->MergeCells(0, 0, 2, 1, false);
  table->MergeCells(1, 2, 1, 2, false);
  table->BorderWidth = 2;
  table->CellBorderWidth = 1;
  table->HRuleWidth = 1;
  table->HRuleColor = clGreen;
  table->Cells(1, 0)->VisibleBorders->Bottom = false;
  table->Cells(2, 1)->Color = clYellow;
  SetText(table->Cells(0, 0), "Merged over two");
  SetText(table->Cells(1, 2), "Tall");
  SetText(table->Cells(2, 0), "Text");
  table->SelectCells(1, 1, 0, 0);
  Paint(table, rfidsControlFocused);
  PixelBuffer reference;
  // The probes below read the reference, so they are skipped when the comparison does not succeed.
  if (!MatchesReferenceImage(Shot(), QZ_TABLES_GOLDEN "/table-paint.png", reference, 40)) return;
  // Probes that a wrong reference would fail: the selected cell, the yellow one, the dotted bottom edge.
  const TRect selected = CellRect(table->Cells(1, 1)), yellow = CellRect(table->Cells(2, 1));
  // The mask drops the top byte, so only red, green and blue are compared.
  EXPECT_EQ(reference.at(selected.left + 3, selected.bottom - 2) & 0xFFFFFF, Argb(style_.SelColor));
  EXPECT_EQ(reference.at(yellow.left + 3, yellow.bottom - 2) & 0xFFFFFF, Argb(clYellow));
  EXPECT_GT(Dark(CellRect(table->Cells(0, 0))), 20) << "the merged cell's text";
}

}  // namespace
}  // namespace qz::test
