// The grid's drawing on an image: bands, the header look, tick states, the focus rectangle, merged
// blocks; and the statement grid against its checked-in picture (QZ_UPDATE_IMAGES=1 rewrites it).
#include "tests/grid/GridTestSupport.h"

#include "grid/ExtUtil.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrUtils.h"

#include "tests/support/ReferenceImage.h"

#include <gtest/gtest.h>

#include <array>

namespace qz::gridtest {
namespace {

std::uint32_t Rgb(const PixelBuffer& p, int x, int y) { return p.at(x, y) & 0xFFFFFF; }
std::uint32_t Rgb(TColor c) {
  COLORREF v = ColorToRGB(c);
  return (GetRValue(v) << 16) | (GetGValue(v) << 8) | GetBValue(v);
}

class GridPaintTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    grid_->SetParent(form_.get());
    grid_->SetCells(2, 1, "30");
    grid_->SetCheckBoxState(3, 2, true);
  }
  // The box of a tick: its bitmap's border pixel at the box's top-left corner.
  std::uint32_t BoxBorder(const PixelBuffer& img, int row) {
    TRect r = grid_->CellRect(3, row);
    return Rgb(img, r.left + 3, r.top + 8);  // content inset 1, box at +1, the bitmap's box at +1
  }
};

TEST_F(GridPaintTest, DataRowsAreBandedAndTheHeaderHasItsLook) {
  grid_->SetRow(4);  // keep the selection off the probed rows
  PixelBuffer img = RenderControl(grid_);
  TRect row1 = grid_->CellRect(1, 1), row2 = grid_->CellRect(1, 2), row3 = grid_->CellRect(1, 3);
  EXPECT_EQ(Rgb(img, row1.right - 4, row1.bottom - 4), Rgb(clInfoBk));
  EXPECT_EQ(Rgb(img, row2.right - 4, row2.bottom - 4), Rgb(clWindow));
  EXPECT_EQ(Rgb(img, row3.right - 4, row3.bottom - 4), Rgb(clInfoBk));
  // Grid lines in silver at the right and bottom edge of a data cell.
  EXPECT_EQ(Rgb(img, row1.right - 1, row1.top + 5), Rgb(clSilver));
  EXPECT_EQ(Rgb(img, row1.left + 5, row1.bottom - 1), Rgb(clSilver));
  // Header: white top line, a gradient from white towards clBtnFace, a half-intensity bottom line.
  TRect head = grid_->CellRect(1, 0);
  EXPECT_EQ(Rgb(img, head.left + 10, head.top), 0xFFFFFF);
  EXPECT_NE(Rgb(img, head.right - 3, head.top + 3), Rgb(img, head.right - 3, head.bottom - 4));
  EXPECT_EQ(Rgb(img, head.left + 10, head.bottom - 1), Rgb(DarkenColor(clBtnFace)));
}

TEST_F(GridPaintTest, TicksShowTheirStateAndRefusedRowsAreDrawnDisabled) {
  grid_->SetRow(4);
  PixelBuffer img = RenderControl(grid_);
  TRect unticked = grid_->CellRect(3, 1), ticked = grid_->CellRect(3, 2);
  auto green = [&](const TRect& r) {
    int n = 0;
    for (int y = r.top; y < r.top + 18; ++y)
      for (int x = r.left; x < r.left + 18; ++x) n += Rgb(img, x, y) == 0x21A121;
    return n;
  };
  EXPECT_EQ(green(unticked), 0);
  EXPECT_GT(green(ticked), 5);
  EXPECT_EQ(BoxBorder(img, 1), 0x1C5180);  // enabled: dark blue
  form_->ADV->OnCanEditCell = [](TObject*, int row, int, bool& can) { can = row != 1; };
  img = RenderControl(grid_);
  EXPECT_EQ(BoxBorder(img, 1), 0xCAC8BB);  // refused: grey
  // The magenta corner of the bitmaps never shows.
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) ASSERT_NE(Rgb(img, x, y), 0xFF00FF) << x << "," << y;
}

TEST_F(GridPaintTest, TheFocusedCellGetsAFocusRectangleUnlessHidden) {
  ShowFocused();
  grid_->SetCol(2);
  grid_->SetRow(3);
  PixelBuffer img = RenderControl(grid_);
  TRect r = grid_->CellRect(2, 3);
  auto dotted = [&](const PixelBuffer& p) {
    int changes = 0;
    for (int x = r.left + 2; x < r.right - 4; ++x) changes += Rgb(p, x, r.top) != Rgb(p, x + 1, r.top);
    return changes;
  };
  EXPECT_GT(dotted(img), 10);
  grid_->HideFocusRect = true;
  img = RenderControl(grid_);
  EXPECT_LT(dotted(img), 3);
}

TEST_F(GridPaintTest, AMergedBlockShowsItsTextOnceAcrossItsCells) {
  grid_->SetRow(4);
  grid_->MergeCells(0, 1, 2, 2);
  grid_->SetCells(0, 1, "Zusammen");
  PixelBuffer img = RenderControl(grid_);
  TRect a = grid_->CellRect(0, 1), b = grid_->CellRect(1, 2);
  // No grid line between the merged cells; the block takes the first row's band.
  EXPECT_EQ(Rgb(img, a.right - 1, a.top + 5), Rgb(clInfoBk));
  EXPECT_EQ(Rgb(img, b.left + 10, b.top - 1), Rgb(clInfoBk));
  EXPECT_EQ(Rgb(img, b.right - 1, b.top + 5), Rgb(clSilver));  // its outer edge has one
}

TEST_F(GridPaintTest, MultilineCellsAreDecidedPerGridAndCell) {
  grid_->SetRow(4);
  grid_->SetRowHeights(1, 44);
  grid_->SetCells(0, 1, "Oben\rUnten");
  auto inkBelow = [&](TExtStringGrid* g) {
    PixelBuffer img = RenderControl(g);
    TRect r = g->CellRect(0, 1);
    int n = 0;
    for (int y = r.top + 22; y < r.bottom - 2; ++y)
      for (int x = r.left + 2; x < r.left + 60; ++x) n += (Rgb(img, x, y) & 0xFF) < 0x60;
    return n;
  };
  grid_->Multilinecells = true;
  EXPECT_GT(inkBelow(grid_), 10);  // the second line shows
  auto* other = new TExtStringGrid(form_.get());  // another grid keeps single lines
  other->SetParent(form_.get());
  other->SetBounds(0, 250, 300, 100);
  other->SetWordWrap(false);
  other->SetRowHeights(1, 44);
  other->SetCells(0, 1, "Oben\rUnten");
  EXPECT_EQ(inkBelow(other), 0);
  grid_->Multilinecells = false;
  EXPECT_EQ(inkBelow(grid_), 0);
}

TEST_F(GridPaintTest, HTMLCellsShowTheirMarkupRenderedAndAnswerHitTests) {
  grid_->SetRow(4);
  // Dark ink in the article cell of row 1: how much, and how far right it reaches.
  auto ink = [&](const AnsiString& text, bool html) {
    grid_->EnableHTML = html;
    grid_->SetCells(0, 1, text);
    PixelBuffer img = RenderControl(grid_);
    const TRect r = grid_->CellRect(0, 1);
    int n = 0, right = 0, blue = 0;
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
      for (int x = r.left + 1; x < r.right - 1; ++x) {
        const std::uint32_t c = Rgb(img, x, y);
        if ((c & 0xFF) < 0x80 && ((c >> 16) & 0xFF) < 0x80) ++n, right = std::max(right, x);
        blue += (c & 0xFF) > 0xC0 && ((c >> 16) & 0xFF) < 0x40;
      }
    return std::array<int, 3>{n, right, blue};
  };
  const auto plain = ink("Fliesen", true), bold = ink("<B>Fliesen</B>", true), raw = ink("<B>Fliesen</B>", false);
  EXPECT_GT(bold[0], plain[0] * 11 / 10);
  EXPECT_LT(bold[1], raw[1]);  // the tags do not show
  EXPECT_GT(bold[1], plain[1]);
  EXPECT_EQ(plain[2], 0);
  EXPECT_GT(ink("<A HREF=\"cell://r2c1\">Fliesen</A> weiss", true)[2], 10);  // the link in URLColor

  // The hit test finds the link where it is drawn; a press on it follows the link, not the selection.
  const TRect r = grid_->CellRect(0, 1);
  const int y = (r.top + r.bottom) / 2;
  TMarkupParams p;
  EXPECT_TRUE(grid_->HTMLCellHitTest(0, 1, r.left + 12, y, p));
  EXPECT_EQ(p.AnchorUnderPoint, "cell://r2c1");
  TMarkupParams miss;
  EXPECT_FALSE(grid_->HTMLCellHitTest(0, 1, r.right - 20, y, miss));
  EXPECT_FALSE(grid_->HTMLCellHitTest(1, 1, r.right + 10, y, miss));  // plain cell
  EXPECT_FALSE(grid_->HTMLCellHitTest(9, 1, 0, 0, miss));
  ShowFocused();
  grid_->SetRow(3);
  Click(r.left + 12, y);
  EXPECT_EQ(grid_->Row(), 2);
  EXPECT_EQ(grid_->Col(), 1);
  Click(r.right - 20, y);
  EXPECT_EQ(grid_->Row(), 1);
}

// Pixels of the cell (inside its lines) that pass the test, and the rightmost column they reach.
struct TInk {
  int Count = 0, Left = 1 << 20, Right = 0;
};
template <class Pred>
TInk CellInk(const PixelBuffer& img, const TRect& r, Pred pred) {
  TInk ink;
  for (int y = r.top + 1; y < r.bottom - 1; ++y)
    for (int x = r.left + 1; x < r.right - 1; ++x)
      if (pred(Rgb(img, x, y))) {
        ++ink.Count;
        ink.Left = std::min(ink.Left, x - r.left);
        ink.Right = std::max(ink.Right, x - r.left);
      }
  return ink;
}
bool Dark(std::uint32_t c) { return (c & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && ((c >> 16) & 0xFF) < 0x80; }

// A descendant with a filter button over column 1 that calculates every formula as 4711.
class TFilteringGrid : public TExtStringGrid {
 public:
  using TExtStringGrid::TExtStringGrid;
  bool HasFilterButton(int col) override { return col == 1; }
  void GetFormulaText(int col, int row, AnsiString& s) override { s = "4711"; }
};

// The filter bitmap takes the header's right 16 pixels, and a right-aligned header text ends left of it; a
// formula cell is drawn, aligned by AutoNumAlign and measured as the text the descendant gives. The grid is
// compared with its checked-in picture (QZ_UPDATE_IMAGES=1 rewrites it).
TEST_F(GridPaintTest, ADescendantsFilterButtonAndFormulaTextAreDrawn) {
  auto* g = new TFilteringGrid(form_.get());
  g->SetParent(form_.get());
  g->SetBounds(0, 0, 300, 100);
  g->SetColCount(3);
  g->SetColWidths(1, 100);
  g->SetColWidths(2, 100);
  g->AutoNumAlign = true;
  g->SetCells(1, 2, "=B1*2");
  g->SetCells(2, 2, "4711");
  const auto black = [](std::uint32_t c) { return c == 0; };
  const auto strip = [](const TRect& r) { return TRect{r.right - 18, r.top, r.right, r.bottom}; };
  PixelBuffer img = RenderControl(g);
  EXPECT_EQ(CellInk(img, strip(g->CellRect(1, 0)), black).Count, 36);  // the funnel's outline
  EXPECT_EQ(CellInk(img, strip(g->CellRect(2, 0)), black).Count, 0);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) ASSERT_NE(Rgb(img, x, y), 0xFF00FFu) << x << "," << y;
  const TInk formula = CellInk(img, g->CellRect(1, 2), Dark), number = CellInk(img, g->CellRect(2, 2), Dark);
  EXPECT_GT(formula.Count, 20);
  EXPECT_EQ(formula.Count, number.Count);
  EXPECT_EQ(formula.Left, number.Left);
  EXPECT_GT(formula.Left, 50);  // right-aligned
  int formulaWidth = 0, numberWidth = 0, height = 0;
  g->GetCellTextSize(1, 2, formulaWidth, height, false);
  g->GetCellTextSize(2, 2, numberWidth, height, false);
  EXPECT_EQ(formulaWidth, numberWidth);

  g->OnGetAlignment = [](TObject*, int row, int, TAlignment& h, TVAlignment&) {
    if (row == 0) h = taRightJustify;
  };
  for (int col : {1, 2}) g->SetCells(col, 0, "Preis");
  img = RenderControl(g);
  const TRect filtered = g->CellRect(1, 0), plain = g->CellRect(2, 0);
  const TInk left = CellInk(img, TRect{filtered.left, filtered.top, filtered.right - 17, filtered.bottom}, Dark);
  EXPECT_GT(left.Count, 10);
  EXPECT_EQ(CellInk(img, plain, Dark).Right - left.Right, 16);

  // The picture beside the statement grid's; probes that a wrong reference would fail.
  const AnsiString dir = QZ_GRID_IMAGE;
  PixelBuffer expected;
  if (!MatchesReferenceImage(img, (dir.substr(0, dir.rfind('/') + 1) + "filter-header.png").c_str(), expected,
                             img.width * img.height / 200))
    return;
  EXPECT_EQ(CellInk(expected, strip(filtered), black).Count, 36);
  EXPECT_EQ(CellInk(expected, g->CellRect(1, 2), Dark).Left, number.Left);
}

TEST_F(GridPaintTest, RTFCellsAreFormattedAndMeasuredThroughTheRichEdit) {
  grid_->SetRow(4);
  const auto ink = [&](const AnsiString& text) {
    grid_->SetCells(0, 1, text);
    return CellInk(RenderControl(grid_), grid_->CellRect(0, 1), Dark);
  };
  const TInk plain = ink("{\\rtf1\\ansi Fett normal}"), bold = ink("{\\rtf1\\ansi {\\b Fett} normal}");
  EXPECT_GT(plain.Count, 50);
  EXPECT_GT(bold.Count, plain.Count * 21 / 20);  // the bold word has more ink
  grid_->SetCells(0, 2, "x{\\rtf1\\ansi {\\b Fett} normal}");  // plain: the source shows
  const TInk source = CellInk(RenderControl(grid_), grid_->CellRect(0, 2), Dark);
  EXPECT_LT(bold.Right, source.Right - 40);
  // Measured as the formatted text: as wide as its ink plus the margins, one line high.
  int width = 0, height = 0;
  grid_->GetCellTextSize(0, 1, width, height, false);
  EXPECT_GE(width, bold.Right);
  EXPECT_LE(width, bold.Right + 12);
  EXPECT_GT(height, 12);
  EXPECT_LT(height, 30);

  // Drawn selected: the text takes the selection text colour unless SelectionRTFKeep.
  grid_->SetCells(0, 1, "{\\rtf1\\ansi {\\b Fett} normal}");
  grid_->SetSelectionTextColor(clRed);
  grid_->SetRow(1);
  grid_->SetCol(0);
  const auto red = [&] {
    return CellInk(RenderControl(grid_), grid_->CellRect(0, 1), [](std::uint32_t c) { return c == 0xFF0000; }).Count;
  };
  EXPECT_GT(red(), 30);
  grid_->SelectionRTFKeep = true;
  EXPECT_EQ(red(), 0);
}

TEST_F(GridPaintTest, UnreadableRTFPaintsAndMeasuresWithoutRaising) {
  grid_->SetRow(4);
  for (const char* text : {"{\\", "{\\rtf1 {\\b offen", "{\\}}}\\'zz{\\bin999 x", "{\\rtf1\\ansi\\fonttbl{"}) {
    grid_->SetCells(0, 1, text);
    int width = -1, height = -1;
    EXPECT_NO_THROW(RenderControl(grid_)) << text;
    EXPECT_NO_THROW(grid_->GetCellTextSize(0, 1, width, height, false)) << text;
    EXPECT_GE(width, 0) << text;
    EXPECT_LT(width, 200) << text;
  }
}

TEST_F(GridPaintTest, BlinkingTextShowsInOnePhaseOnly) {
  grid_->SetRow(4);
  grid_->EnableHTML = true;
  grid_->SetCells(0, 1, "<BLINK>Achtung</BLINK> immer");
  const auto ink = [&] { return CellInk(RenderControl(grid_), grid_->CellRect(0, 1), Dark).Count; };
  const int steady = ink();
  grid_->EnableBlink = true;
  EXPECT_EQ(ink(), steady);
  SendMessage(grid_->Handle(), WM_TIMER, TExtStringGrid::kGridTimer, 0);
  const int hidden = ink();
  EXPECT_LT(hidden, steady * 2 / 3);
  EXPECT_GT(hidden, 10);  // "immer" stays
  SendMessage(grid_->Handle(), WM_TIMER, TExtStringGrid::kGridTimer, 0);
  EXPECT_EQ(ink(), steady);
}

TEST_F(GridPaintTest, TheErrorRangeIsUnderlinedUnderItsCharactersInEveryAlignment) {
  grid_->SetRow(4);
  grid_->SetCells(0, 1, "Fehlerwort");
  TCellGraphic* g = grid_->CreateCellGraphic(0, 1);
  g->CellErrFrom = 1;
  g->CellErrLen = 6;
  for (TAlignment align : {taLeftJustify, taRightJustify, taCenter}) {
    grid_->OnGetAlignment = [align](TObject*, int, int, TAlignment& h, TVAlignment&) { h = align; };
    const PixelBuffer img = RenderControl(grid_);
    const TRect r = grid_->CellRect(0, 1);
    const TInk text = CellInk(img, r, Dark);
    const TInk red = CellInk(img, r, [](std::uint32_t c) { return c == 0xFF0000; });
    SCOPED_TRACE(align);
    EXPECT_GT(red.Count, 20);
    EXPECT_NEAR(red.Left, text.Left, 3);
    EXPECT_LT(red.Right, text.Right - 10);  // "Fehler", not the whole word
  }
}

TEST_F(GridPaintTest, ComboCellsShowTheirButtonWhenAlwaysVisible) {
  grid_->SetRow(4);
  grid_->SetCells(1, 1, "");
  grid_->SetCells(2, 1, "");
  grid_->OnGetEditorType = [](TObject*, int col, int, TEditorType& editor) {
    if (col == 1) editor = edComboList;
  };
  const auto marked = [&](int col) {  // pixels off the band in the right 18 pixels of the cell in row 1
    const PixelBuffer img = RenderControl(grid_);
    const TRect r = grid_->CellRect(col, 1);
    return CellInk(img, TRect{r.right - 19, r.top, r.right, r.bottom}, [](std::uint32_t c) { return c != Rgb(clInfoBk); })
        .Count;
  };
  EXPECT_EQ(marked(1), 0);
  grid_->ControlLook()->SetDropDownAlwaysVisible(true);
  EXPECT_GT(marked(1), 40);
  EXPECT_EQ(marked(2), 0);  // a text cell has none
}

TEST_F(GridPaintTest, LinksAreUnderlinedInTheLinkColour) {
  grid_->SetRow(4);
  grid_->SetCells(0, 1, "http://www.example.com");
  // The longest run of blue in one pixel row of the cell: the underline, or only letters.
  const auto underline = [&] {
    const PixelBuffer img = RenderControl(grid_);
    const TRect r = grid_->CellRect(0, 1);
    int longest = 0;
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
      int run = 0;
      for (int x = r.left + 1; x < r.right - 1; ++x) {
        const std::uint32_t c = Rgb(img, x, y);
        run = (c & 0xFF) > 0xC0 && ((c >> 16) & 0xFF) < 0x40 ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    }
    return longest;
  };
  EXPECT_EQ(underline(), 0);
  grid_->URLShow = true;
  EXPECT_GT(underline(), 60);
  grid_->URLColor = clRed;
  EXPECT_EQ(underline(), 0);
}

TEST_F(GridPaintTest, NodeTypesDrawTheirGlyphs) {
  grid_->SetRowCount(6);
  grid_->SetRow(5);
  grid_->AddNode(1, 2);
  grid_->AddNode(3, 2);
  grid_->ContractNode(3);
  // Pixels of a colour in the node strip of a row.
  auto count = [&](const PixelBuffer& img, int row, std::uint32_t colour) {
    const TRect r = grid_->CellRect(0, row);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.left + 20; ++x) n += Rgb(img, x, y) == colour;
    return n;
  };
  struct Case {
    TNodeType type;
    std::uint32_t colour;  // a colour of the glyph's picture
  };
  for (const Case& c : {Case{cnXP, 0x7492B0}, Case{cnLeaf, 0xA07814}}) {
    grid_->CellNode()->SetNodeType(c.type);
    PixelBuffer img = RenderControl(grid_);
    EXPECT_GT(count(img, 1, c.colour), 10) << c.type;
    EXPECT_GT(count(img, 3, c.colour), 10) << c.type;
    EXPECT_EQ(count(img, 1, 0xFF00FF) + count(img, 3, 0xFF00FF), 0) << c.type;
    // Contracted and expanded differ: the XP plus has its bar, the leaf its closed front.
    const TRect a = grid_->CellRect(0, 1), b = grid_->CellRect(0, 3);
    int differ = 0;
    for (int y = 0; y < RectHeight(a); ++y)
      for (int x = 0; x < 20; ++x) differ += Rgb(img, a.left + x, a.top + y) != Rgb(img, b.left + x, b.top + y);
    EXPECT_GT(differ, 2) << c.type;
  }
  // Glyphs of its own for cnGlyph; without both, a plain box.
  TOwned<TBitmap> glyph(new TBitmap());
  glyph->SetSize(12, 12);
  glyph->Canvas()->Brush()->SetColor(clRed);
  glyph->Canvas()->FillRect(TRect{0, 0, 12, 12});
  grid_->CellNode()->SetNodeType(cnGlyph);
  grid_->CellNode()->SetContractGlyph(glyph.get());
  EXPECT_EQ(count(RenderControl(grid_), 3, 0xFF0000), 0);
  grid_->CellNode()->SetExpandGlyph(glyph.get());
  PixelBuffer img = RenderControl(grid_);
  EXPECT_EQ(count(img, 3, 0xFF0000), 144);
  EXPECT_GT(count(img, 1, 0xFF0000), 130);  // the tree line of an expanded node runs across it
}

// A node with two children a level deeper: each row's lines sit half an indent left of its text, the
// branch runs on into a following row of the same level and stops at mid-height in the last one.
TEST_F(GridPaintTest, TreeLinesJoinTheRowsOfANode) {
  grid_->SetRowCount(6);
  grid_->SetRow(5);
  grid_->AddNode(1, 3);
  grid_->AddNode(4, 2);
  for (int row : {2, 3}) grid_->CellProperties(0, row)->NodeLevel = 2;
  const int indent = grid_->CellNode()->NodeIndent();
  constexpr std::uint32_t kTree = 0xC0C0C0;
  auto at = [&](int row) {  // the row's tree line position, its top and its mid-height
    const TRect r = grid_->CellRect(0, row);
    return std::array<int, 3>{r.left + 1 + 2 * indent - indent / 2, r.top + 1, (r.top + r.bottom) / 2};
  };
  PixelBuffer img = RenderControl(grid_);
  for (int row : {2, 3}) {
    SCOPED_TRACE(row);
    const auto [x, top, mid] = at(row);
    EXPECT_EQ(Rgb(img, x + 2, mid), kTree);           // the branch to the text
    EXPECT_EQ(Rgb(img, x, top + 1), kTree);           // down from the top
    EXPECT_EQ(Rgb(img, x - indent, top + 1), kTree);  // the parent's level
  }
  EXPECT_EQ(Rgb(img, at(2)[0], grid_->CellRect(0, 2).bottom - 3), kTree);  // on into the next row
  EXPECT_NE(Rgb(img, at(3)[0], grid_->CellRect(0, 3).bottom - 3), kTree);  // the branch ends
  grid_->CellNode()->SetShowTree(false);
  img = RenderControl(grid_);
  EXPECT_NE(Rgb(img, at(2)[0] + 2, at(2)[2]), kTree);
}

// Pixels of one colour in the header cell of a column, and the widest row they form there.
struct THeaderPixels {
  int Count = 0, WidestRow = 0, Left = 1 << 20;
};
THeaderPixels HeaderPixels(const PixelBuffer& img, const TRect& r, std::uint32_t rgb) {
  THeaderPixels found;
  for (int y = r.top; y < r.bottom - 1; ++y) {
    int row = 0;
    for (int x = r.left; x < r.right - 1; ++x)
      if (Rgb(img, x, y) == rgb) {
        ++row;
        found.Left = std::min(found.Left, x);
      }
    found.Count += row;
    found.WidestRow = std::max(found.WidestRow, row);
  }
  return found;
}

TEST_F(GridPaintTest, TheSortColumnsHeaderShowsItsDirectionBesideTheText) {
  grid_->SetRow(4);
  TSortSettings* sort = grid_->SortSettings();
  sort->Show = true;
  sort->Column = 1;
  grid_->SetCells(1, 0, "Preis");
  // An ascending mark is a slope of grey, a descending one starts with a grey line across its top.
  struct Case {
    TSortDirection direction;
    TAlignment align;
    int minLeft, maxLeft;  // where the mark's grey starts, from the cell's left
  } cases[] = {{sdAscending, taLeftJustify, 30, 60}, {sdDescending, taLeftJustify, 30, 60},
               {sdAscending, taRightJustify, 2, 40}, {sdAscending, taCenter, 2, 6}};
  for (const Case& c : cases) {
    sort->Direction = c.direction;
    grid_->OnGetAlignment = [&c](TObject*, int, int, TAlignment& h, TVAlignment&) { h = c.align; };
    PixelBuffer img = RenderControl(grid_);
    const TRect head = grid_->CellRect(1, 0);
    const THeaderPixels grey = HeaderPixels(img, head, 0x808080);
    SCOPED_TRACE(testing::Message() << c.direction << " " << c.align);
    EXPECT_GE(grey.Count, 6);
    EXPECT_EQ(grey.WidestRow >= 8, c.direction == sdDescending);
    EXPECT_GE(grey.Left - head.left, c.minLeft);
    EXPECT_LE(grey.Left - head.left, c.maxLeft);
    for (int col : {0, 2}) EXPECT_EQ(HeaderPixels(img, grid_->CellRect(col, 0), 0x808080).Count, 0) << col;
  }
  // Not shown while the settings hide it, after the rows were put back, or with two rows.
  grid_->OnGetAlignment = nullptr;
  const auto shown = [&] { return HeaderPixels(RenderControl(grid_), grid_->CellRect(1, 0), 0x808080).Count > 0; };
  sort->Show = false;
  EXPECT_FALSE(shown());
  sort->Show = true;
  sort->Column = -1;
  EXPECT_FALSE(shown());
  sort->Column = 1;
  grid_->SetRowCount(2);
  EXPECT_FALSE(shown());
}

TEST_F(GridPaintTest, AnIndexedSortNumbersItsColumnsOnTheIndexColour) {
  grid_->SetRow(4);
  TSortSettings* sort = grid_->SortSettings();
  sort->Show = sort->IndexShow = true;
  sort->IndexColor = clLime;
  grid_->SortIndex()->AddIndex(2, false);
  grid_->SortIndex()->AddIndex(0, true);
  PixelBuffer img = RenderControl(grid_);  // the headers are markup
  for (int col : {0, 2}) {
    const TRect head = grid_->CellRect(col, 0);
    EXPECT_GT(HeaderPixels(img, head, 0x00FF00).Count, 10) << col;
    EXPECT_EQ(HeaderPixels(img, head, 0x808080).WidestRow >= 8, col == 2) << col;
  }
  for (int col : {1, 3}) EXPECT_EQ(HeaderPixels(img, grid_->CellRect(col, 0), 0x00FF00).Count, 0) << col;
  // With both index glyphs set they stand for the triangles; the plain sort glyphs do not.
  TOwned<TBitmap> up(new TBitmap()), down(new TBitmap());
  up->SetSize(6, 6);
  up->Canvas()->Brush()->SetColor(clRed);
  up->Canvas()->FillRect(TRect{0, 0, 6, 6});
  down->Assign(up.get());
  down->Canvas()->Brush()->SetColor(clFuchsia);
  down->Canvas()->FillRect(TRect{0, 0, 6, 6});
  sort->SetUpGlyph(down.get());
  sort->SetDownGlyph(down.get());
  img = RenderControl(grid_);
  EXPECT_EQ(HeaderPixels(img, grid_->CellRect(2, 0), 0xFF00FF).Count, 0);
  sort->SetIndexUpGlyph(up.get());
  sort->SetIndexDownGlyph(down.get());
  img = RenderControl(grid_);
  EXPECT_EQ(HeaderPixels(img, grid_->CellRect(0, 0), 0xFF0000).Count, 36);  // column 0 ascending: up
  EXPECT_EQ(HeaderPixels(img, grid_->CellRect(2, 0), 0xFF00FF).Count, 36);  // column 2 descending: down
  EXPECT_EQ(HeaderPixels(img, grid_->CellRect(2, 0), 0x808080).Count, 0);   // no triangle
}

// The active-cell look sits on the headers, so moving the current column must repaint both of them.
TEST_F(GridPaintTest, MovingTheCurrentColumnRepaintsBothHeaders) {
  form_->Show();
  grid_->SetRow(2);
  grid_->SetCol(1);
  Application->ProcessMessages();
  grid_->Update();
  RECT dirty{};
  ASSERT_FALSE(GetUpdateRect(grid_->Handle(), &dirty, FALSE));
  grid_->SetCol(2);
  ASSERT_TRUE(GetUpdateRect(grid_->Handle(), &dirty, FALSE));
  const TRect from = grid_->CellRect(1, 0), to = grid_->CellRect(2, 0);
  EXPECT_LE(dirty.top, from.top);
  EXPECT_LE(dirty.left, from.left);
  EXPECT_GE(dirty.right, to.right);
}

// The indicator sits at the left of the current row's fixed cell and the text starts right of it; giving
// one, or moving to another row, repaints the indicator's cells.
TEST_F(GridPaintTest, TheRowIndicatorMarksTheCurrentRowsFixedCell) {
  grid_->SetFixedCols(1);
  grid_->SetRow(2);
  TBitmap arrow;  // 10 x 10 red on a white corner colour
  arrow.SetSize(10, 10);
  arrow.Canvas()->Brush()->SetColor(clRed);
  arrow.Canvas()->FillRect(TRect{0, 0, 10, 10});
  arrow.Canvas()->SetPixels(0, 0, clWhite);
  auto leftmostInk = [&](const PixelBuffer& img, int row) {  // the first column with dark text ink
    const TRect r = grid_->CellRect(0, row);
    for (int x = r.left; x < r.right; ++x)
      for (int y = r.top + 2; y < r.bottom - 2; ++y)
        if (((Rgb(img, x, y) >> 8) & 0xFF) < 0x60 && Rgb(img, x, y) != 0xFF0000) return x - r.left;
    return -1;
  };
  PixelBuffer before = RenderControl(grid_);
  form_->Show();
  Application->ProcessMessages();
  grid_->Update();
  grid_->SetRowIndicator(&arrow);
  RECT dirty{};
  ASSERT_TRUE(GetUpdateRect(grid_->Handle(), &dirty, FALSE));
  const TRect current = grid_->CellRect(0, 2), other = grid_->CellRect(0, 3);
  EXPECT_LE(dirty.top, current.top);
  EXPECT_GE(dirty.bottom, current.bottom);
  PixelBuffer img = RenderControl(grid_);
  const int mid = (current.top + current.bottom) / 2;
  EXPECT_EQ(Rgb(img, current.left + 5, mid), 0xFF0000u);
  EXPECT_EQ(Rgb(img, current.left + 1, current.top + (RectHeight(current) - 10) / 2), Rgb(grid_->FixedColor()));
  EXPECT_NE(Rgb(img, other.left + 5, (other.top + other.bottom) / 2), 0xFF0000u);
  EXPECT_LT(leftmostInk(before, 2), 10);
  EXPECT_GE(leftmostInk(img, 2), 10);
  EXPECT_EQ(leftmostInk(img, 3), leftmostInk(before, 3));
  grid_->Update();
  grid_->SetRow(3);
  ASSERT_TRUE(GetUpdateRect(grid_->Handle(), &dirty, FALSE));
  EXPECT_LE(dirty.top, current.top);
  EXPECT_GE(dirty.bottom, other.bottom);
  EXPECT_LE(dirty.left, current.left);
}

// A stored form names the indicator by its picture data (here a 2 x 1 red bitmap).
TEST_F(GridPaintTest, AStoredRowIndicatorLoads) {
  TOwned<TGridTestForm> form(new TGridTestForm(nullptr));
  TFormReader reader(form.get());
  reader.Read("object F: TGridTestForm\n object G: TExtStringGrid\n  RowIndicator.Data = {\n"
              "3E000000424D3E0000000000000036000000280000000200000001000000010018000000000008000000130B0000130B00"
              "0000000000000000000000FF0000FF0000}\n end\nend");
  auto* grid = static_cast<TExtStringGrid*>(form->FindComponent("G"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->RowIndicator()->Width(), 2);
  EXPECT_EQ(static_cast<COLORREF>(grid->RowIndicator()->Canvas()->Pixels(1, 0)), ColorToRGB(clRed));
}

// A 7 x 5 lime picture with a red top-left pixel, the background of the cells BackGround.Cells names:
// tiles continue across cells, a fixed one stays at its client position; cells with a brush of their own
// or drawn selected keep their colour.
TEST_F(GridPaintTest, TheBackgroundPictureIsTiledOrFixedUnderPlainCells) {
  grid_->SetRow(4);
  TBitmap picture;
  picture.SetSize(7, 5);
  picture.Canvas()->Brush()->SetColor(clLime);
  picture.Canvas()->FillRect(TRect{0, 0, 7, 5});
  picture.Canvas()->SetPixels(0, 0, clRed);
  grid_->BackGround()->SetBitmap(&picture);
  const TRect cell = grid_->CellRect(2, 2), head = grid_->CellRect(2, 0), own = grid_->CellRect(2, 3);
  grid_->CellProperties(2, 3)->SetBrushColor(clYellow);
  // Tiled from column 0 and row 1: 292 + 76 = 368 pixels, 4 past a tile; 22 rows down, 2 past one; the
  // content starts 1 pixel inside the cell.
  PixelBuffer img = RenderControl(grid_);
  EXPECT_EQ(Rgb(img, cell.left + 4, cell.top + 4), 0xFF0000u);
  EXPECT_EQ(Rgb(img, cell.left + 11, cell.top + 9), 0xFF0000u);
  EXPECT_EQ(Rgb(img, cell.left + 5, cell.top + 4), 0x00FF00u);
  EXPECT_NE(Rgb(img, head.left + 4, head.top + 3), 0x00FF00u);  // bcNormal: not on fixed cells
  EXPECT_EQ(Rgb(img, own.left + 4, own.top + 4), Rgb(clYellow));
  grid_->SetRow(2);
  grid_->SetCol(2);  // drawn selected
  EXPECT_NE(Rgb(RenderControl(grid_), cell.left + 4, cell.top + 3), 0x00FF00u);
  grid_->SetRow(4);
  grid_->BackGround()->SetCells(bcFixed);
  img = RenderControl(grid_);
  EXPECT_NE(Rgb(img, cell.left + 4, cell.top + 3), 0x00FF00u);
  EXPECT_EQ(Rgb(img, head.left + 4, head.top + 3), 0x00FF00u);
  grid_->BackGround()->SetCells(bcNormal);
  grid_->BackGround()->SetDisplay(bdFixed);
  grid_->BackGround()->SetLeft(cell.left + 10);
  grid_->BackGround()->SetTop(cell.top + 4);
  img = RenderControl(grid_);
  EXPECT_EQ(Rgb(img, cell.left + 10, cell.top + 4), 0xFF0000u);
  EXPECT_EQ(Rgb(img, cell.left + 16, cell.top + 8), 0x00FF00u);
  EXPECT_NE(Rgb(img, cell.left + 17, cell.top + 8), 0x00FF00u);
  EXPECT_NE(Rgb(img, cell.left + 4, cell.top + 4), 0xFF0000u);
}

// Scrolling moves the pixels, not the fixed picture: the cells under it are drawn again.
TEST_F(GridPaintTest, AScrollRepaintsTheCellsUnderAFixedBackground) {
  auto* grid = new TExtStringGrid(form_.get());  // a plain grid: only the scrolled-in strip repaints
  grid->SetParent(form_.get());
  grid->SetBounds(0, 0, 300, 150);
  grid->SetRowCount(40);
  TBitmap picture;
  picture.SetSize(20, 20);
  grid->BackGround()->SetBitmap(&picture);
  grid->BackGround()->SetDisplay(bdFixed);
  const TRect under = grid->CellRect(1, 3);
  grid->BackGround()->SetLeft(under.left + 5);
  grid->BackGround()->SetTop(under.top + 2);
  grid_->SetVisible(false);
  form_->Show();
  Application->ProcessMessages();
  grid->Update();
  grid->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  RECT dirty{};
  ASSERT_TRUE(GetUpdateRect(grid->Handle(), &dirty, FALSE));
  EXPECT_LE(dirty.top, under.top);
  EXPECT_LE(dirty.left, under.left + 5);
}

// Copy, cut and row removal act on the disjunct flags and cells, so exactly those must look selected.
TEST_F(GridPaintTest, DisjunctSelectionsShowTheirFlaggedRowsColumnsAndCells) {
  struct Case {
    const char* name;
    void (TMouseActions::*set)(bool);
    TGridCoord first, second;
    std::vector<TGridCoord> selected, plain;
  } cases[] = {
      {"rows", &TMouseActions::SetDisjunctRowSelect, {0, 1}, {1, 3}, {{1, 1}, {0, 3}, {1, 3}}, {{1, 2}, {0, 4}}},
      {"columns", &TMouseActions::SetDisjunctColSelect, {0, 1}, {1, 3}, {{0, 2}, {1, 4}, {1, 1}}, {{2, 2}, {3, 4}}},
      {"cells", &TMouseActions::SetDisjunctCellSelect, {0, 1}, {1, 3}, {{0, 1}, {1, 3}}, {{1, 1}, {0, 3}, {1, 2}}},
  };
  form_->Show();
  const auto ctrlClick = [&](TGridCoord c, int dx = 0) {
    SimulateKey(nullptr, VK_CONTROL, true);
    ClickCell(c.X, c.Y, dx);
    SimulateKey(nullptr, VK_CONTROL, false);
    Application->ProcessMessages();
  };
  const auto shows = [&](const PixelBuffer& img, TGridCoord c) {
    const TRect r = grid_->CellRect(c.X, c.Y);
    return Rgb(img, r.right - 6, r.bottom - 6) == Rgb(clHighlight);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (grid_->MouseActions()->*c.set)(true);
    ClickCell(c.first.X, c.first.Y);
    ctrlClick(c.second);
    PixelBuffer img = RenderControl(grid_);
    for (TGridCoord cell : c.selected) EXPECT_TRUE(shows(img, cell)) << cell.X << "," << cell.Y;
    for (TGridCoord cell : c.plain) EXPECT_FALSE(shows(img, cell)) << cell.X << "," << cell.Y;
    ctrlClick(c.second, 15);  // on a selected one takes it out (a cell stays in the selection rectangle); no double click
    img = RenderControl(grid_);
    EXPECT_EQ(shows(img, c.second), c.set == &TMouseActions::SetDisjunctCellSelect);
    EXPECT_TRUE(shows(img, c.first));
    (grid_->MouseActions()->*c.set)(false);
  }
  EXPECT_TRUE(grid_->RowSelect(1));
  EXPECT_FALSE(grid_->RowSelect(3));
  EXPECT_TRUE(grid_->ColSelect(0));
  EXPECT_EQ(grid_->SelectedCells().StrValue(), "65536");  // (0, 1)
}

// Dragging a plain range with the mouse flags its rows; the flags follow the selection on request.
TEST_F(GridPaintTest, SelectionRangesBecomeDisjunctFlags) {
  form_->Show();
  grid_->MouseActions()->SetDisjunctRowSelect(true);
  const TRect from = grid_->CellRect(0, 1), to = grid_->CellRect(0, 3);
  MouseAt(grid_->Handle(), Point(from.left + 20, from.top + 5), MouseAction::Down);
  MouseAt(grid_->Handle(), Point(to.left + 20, to.top + 5), MouseAction::Move);
  MouseAt(grid_->Handle(), Point(to.left + 20, to.top + 5), MouseAction::Up);
  for (int row : {1, 2, 3}) EXPECT_TRUE(grid_->RowSelect(row)) << row;
  EXPECT_FALSE(grid_->RowSelect(4));
  grid_->SetSelection(TGridRect{0, 2, 1, 2});
  grid_->SelectRowsFromSelection(false);  // only the selection's rows change
  EXPECT_TRUE(grid_->RowSelect(1));
  grid_->SelectRowsFromSelection(true);
  EXPECT_FALSE(grid_->RowSelect(1));
  EXPECT_TRUE(grid_->RowSelect(2));
  grid_->SetSelection(TGridRect{1, 1, 2, 2});
  grid_->SelectColsFromSelection(true);
  for (int col : {0, 1, 2, 3}) EXPECT_EQ(grid_->ColSelect(col), col == 1 || col == 2) << col;
}

TEST_F(GridPaintTest, TheSelectionRectangleFramesTheRangeWithTheResizerInItsLastCell) {
  grid_->SelectionRectangle = grid_->SelectionResizer = true;
  grid_->SetSelection(TGridRect{0, 1, 1, 3});
  PixelBuffer img = RenderControl(grid_);
  const TRect first = grid_->CellRect(0, 1), last = grid_->CellRect(1, 3), inner = grid_->CellRect(0, 2);
  const int mid = (inner.top + inner.bottom) / 2;
  EXPECT_EQ(Rgb(img, inner.left + 1, mid), 0u);          // left edge
  EXPECT_EQ(Rgb(img, last.right - 3, mid), 0u);          // right edge, on the middle row
  EXPECT_EQ(Rgb(img, first.left + 40, first.top + 1), 0u);  // top edge
  EXPECT_EQ(Rgb(img, last.left + 20, last.bottom - 3), 0u);  // bottom edge
  EXPECT_NE(Rgb(img, inner.right - 3, mid), 0u);         // no line between the range's columns
  EXPECT_EQ(Rgb(img, last.right - 5, last.bottom - 5), 0u);  // the resizer
  EXPECT_NE(Rgb(img, last.right - 5, last.top + 3), 0u);
  grid_->SelectionRectangle = false;
  img = RenderControl(grid_);
  EXPECT_NE(Rgb(img, inner.left + 1, mid), 0u);
}

// glSoft's header cells get a shadow at their right edge; with Flat, glSoft headers and right fixed
// columns (in any look but glClassic) are lined in black.
TEST_F(GridPaintTest, SoftAndFlatLooksLineTheirFixedCells) {
  grid_->SetRow(4);
  struct Case {
    const char* name;
    TGridLook look;
    bool flat;
    int col, row;
    bool right;  // probe the cell's right edge, else the line left of it
    std::uint32_t ink;
    bool expected;
  };
  const std::uint32_t shadow = Rgb(DarkenColor(grid_->FixedColor()));
  const Case cases[] = {
      {"soft header", glSoft, false, 1, 0, true, shadow, true},
      {"flat soft header", glSoft, true, 2, 0, false, 0, true},
      {"flat right column", glXP, true, 3, 2, false, 0, true},
      {"flat classic right column", glClassic, true, 3, 2, false, 0, false},
      {"raised right column", glXP, false, 3, 2, false, 0, false},
  };
  grid_->SetFixedRightCols(1);
  for (const Case& c : cases) {
    grid_->SetLook(c.look);
    grid_->SetFlat(c.flat);
    const PixelBuffer img = RenderControl(grid_);
    const TRect r = grid_->CellRect(c.col, c.row);
    EXPECT_EQ(Rgb(img, c.right ? r.right - 1 : r.left - 1, r.top + 5) == c.ink, c.expected) << c.name;
  }
}

// The border event picks the edges, the property event their pens; any pen width stays inside the cell.
TEST_F(GridPaintTest, BorderEventsDrawTheChosenEdgesInsideTheCell) {
  grid_->SetRow(4);
  int width = 1;
  grid_->OnGetCellBorder = [&](TObject*, int row, int col, TPen* pen, TCellBorders& borders) {
    if (row != 2 || col != 1) return;
    pen->SetWidth(width);
    pen->SetColor(clRed);
    borders = TCellBorders{cbLeft, cbBottom};
  };
  grid_->OnGetCellBorderProp = [](TObject*, int, int, TPen*, TPen*, TPen*, TPen* bottom) { bottom->SetColor(clLime); };
  const TRect r = grid_->CellRect(1, 2), above = grid_->CellRect(1, 1), right = grid_->CellRect(2, 2);
  const int mid = (r.top + r.bottom) / 2;
  for (int w : {1, 0, 200}) {
    SCOPED_TRACE(w);
    width = w;
    PixelBuffer img = RenderControl(grid_);
    if (w < 2) {
      EXPECT_EQ(Rgb(img, r.left, mid), 0xFF0000u);           // left, in the pen of the border event
      EXPECT_EQ(Rgb(img, r.left + 30, r.bottom - 2), 0x00FF00u);  // bottom, in its own pen
      EXPECT_NE(Rgb(img, r.right - 3, mid), 0xFF0000u);       // no right edge
    }
    EXPECT_EQ(Rgb(img, above.left + 30, above.bottom - 3), Rgb(clInfoBk));  // neighbours untouched
    EXPECT_EQ(Rgb(img, right.left + 1, mid), Rgb(clWindow));
    EXPECT_EQ(Rgb(img, r.left - 3, mid), Rgb(clWindow));
  }
}

// The looks with a border of their own frame the window in $808080 inside a ring of the parent's colour;
// not while an update runs, again when it ends and after a move.
TEST_F(GridPaintTest, TheLooksWithABorderFrameTheWindowOverItsEdge) {
  grid_->SetBorderStyle(bsSingle);
  grid_->SetBounds(10, 10, 300, 150);
  form_->Show();
  Application->ProcessMessages();
  const HWND hwnd = grid_->Handle();
  auto frame = [&] {  // the outer and inner edge pixel at the left and right, mid-height
    HDC dc = GetWindowDC(hwnd);
    const int w = grid_->Width(), y = grid_->Height() / 2;
    std::array<COLORREF, 4> p{GetPixel(dc, 0, y), GetPixel(dc, 1, y), GetPixel(dc, w - 1, y), GetPixel(dc, w - 2, y)};
    ReleaseDC(hwnd, dc);
    return p;
  };
  const COLORREF ring = ColorToRGB(form_->Color()), grey = RGB(0x80, 0x80, 0x80);
  const std::array<COLORREF, 4> framed{ring, grey, ring, grey};
  auto repaintFrame = [&] { grid_->Perform(WM_NCPAINT, 1, 0); };
  repaintFrame();
  EXPECT_EQ(frame(), framed);
  for (TGridLook look : {glSoft, glREZ}) {
    grid_->SetLook(look);
    repaintFrame();
    EXPECT_EQ(frame(), framed) << int(look);
  }
  struct Case { const char* name; TGridLook look; bool flat; };
  for (const Case& c : {Case{"standard", glStandard, false}, Case{"classic", glClassic, false}, Case{"flat", glXP, true}}) {
    grid_->SetLook(c.look);
    grid_->SetFlat(c.flat);
    repaintFrame();
    EXPECT_NE(frame(), framed) << c.name;
  }
  grid_->SetFlat(false);
  grid_->BeginUpdate();
  repaintFrame();
  const auto plain = frame();
  EXPECT_NE(plain, framed);
  grid_->EndUpdate();
  EXPECT_EQ(frame(), framed);
  grid_->SetLook(glStandard);
  repaintFrame();
  grid_->SetLook(glXP);
  grid_->SetBounds(grid_->Left() + 1, grid_->Top(), grid_->Width(), grid_->Height());
  EXPECT_EQ(frame(), framed);
}

TEST_F(GridPaintTest, TheStatementGridMatchesItsPicture) {
  grid_->SetRow(4);
  grid_->SetCol(0);
  PixelBuffer img = RenderControl(grid_);
  PixelBuffer expected;
  if (!MatchesReferenceImage(img, QZ_GRID_IMAGE, expected, img.width * img.height / 200)) return;
  // Probes that a wrong reference would fail: the bands and a tick's box in the reference itself.
  TRect row1 = grid_->CellRect(1, 1);
  EXPECT_EQ(Rgb(expected, row1.right - 4, row1.bottom - 4), Rgb(clInfoBk));
  EXPECT_EQ(BoxBorder(expected, 1), 0x1C5180);
}

}  // namespace
}  // namespace qz::gridtest
