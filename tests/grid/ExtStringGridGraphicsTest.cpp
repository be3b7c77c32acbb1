// Cell graphics on an image: every kind drawn, their placement in the cell, the radio styles, and the
// sizes the grid reports for them.
#include "tests/grid/GridTestSupport.h"

#include "platform/rtl/Files.h"

#include <gtest/gtest.h>

#include <functional>

namespace qz::gridtest {
namespace {

// The top byte is masked off, so comparisons look at red, green and blue only.
std::uint32_t Rgb(const PixelBuffer& p, int x, int y) { return p.at(x, y) & 0xFFFFFF; }
// ColorToRGB first resolves system colours such as clBtnFace. A COLORREF holds red in its low
// byte, so the channels are swapped to the order of the image: clRed, 0x0000FF, becomes 0xFF0000.
std::uint32_t Rgb(TColor c) {
  COLORREF v = ColorToRGB(c);
  return (GetRValue(v) << 16) | (GetGValue(v) << 8) | GetBValue(v);
}

// The caller owns the result. The tests hold it in a TOwned or hand it to a graphic with
// CellCreated set.
TBitmap* Solid(int w, int h, TColor color) {
  auto* bitmap = new TBitmap();
  bitmap->SetSize(w, h);
  bitmap->Canvas()->Brush()->SetColor(color);
  bitmap->Canvas()->FillRect(TRect{0, 0, w, h});
  return bitmap;
}

// Where a colour lies in a rectangle of the image.
struct TSpot {
  // Left and Top start beyond the coordinates of these images and Right and Bottom below them, so
  // the first hit replaces all four. With no hit Right stays -1, which the progress test uses to
  // recognise an empty spot.
  int Count = 0, Left = 1 << 20, Top = 1 << 20, Right = -1, Bottom = -1;
};
// Matches the exact colour. Right and Bottom are exclusive as in TRect: a 10 by 10 square at (1,
// 1) gives Left 1, Right 11 and Count 100.
TSpot Find(const PixelBuffer& img, const TRect& r, std::uint32_t rgb) {
  TSpot s;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (Rgb(img, x, y) == rgb) {
        ++s.Count;
        s.Left = std::min(s.Left, x);
        s.Top = std::min(s.Top, y);
        s.Right = std::max(s.Right, x + 1);
        s.Bottom = std::max(s.Bottom, y + 1);
      }
  return s;
}

// Text ink is smoothed: a colour's pixels are those close to it.
TSpot FindNear(const PixelBuffer& img, const TRect& r, std::uint32_t rgb) {
  TSpot s;
  auto near = [rgb](std::uint32_t c) {
    // Each channel may be off by up to 0x50. For 0xFF0000, 0xFF4040 is still near, while 0xFF6060
    // is not.
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > 0x50) return false;
    return true;
  };
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (near(Rgb(img, x, y))) {
        ++s.Count;
        s.Left = std::min(s.Left, x);
        s.Right = std::max(s.Right, x + 1);
      }
  // Top and Bottom keep their starting values here, so callers may use only Count, Left and Right.
  return s;
}

class GridGraphicsTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    grid_->SetParent(form_.get());
    // Row 4 becomes the current one so that the cell under test, column 0 of row 1, is drawn
    // without the selection's colours.
    grid_->SetRow(4);
    grid_->SetRowHeights(1, 40);
    grid_->SetCells(0, 1, "");
    images_.reset(new TImageList(nullptr));
    images_->SetWidth(10);
    images_->SetHeight(10);
    for (TColor c : {clRed, clLime, clBlue}) {
      // The bitmap is freed at the end of each pass, so the list has to hold the pixels itself.
      // The indexes become 0 red, 1 lime, 2 blue.
      TOwned<TBitmap> image(Solid(10, 10, c));
      images_->Add(image.get(), nullptr);
    }
    grid_->SetGridImages(images_.get());
  }
  void TearDown() override {
    // images_ is destroyed before the members of the base class, so the grid has to let go of the
    // list first.
    grid_->SetGridImages(nullptr);
    GridTest::TearDown();
  }
  TCellGraphic* Graphic(TCellType type) {
    // Several tests call this again without removing the former graphic and expect the new one to
    // take its place.
    TCellGraphic* g = grid_->CreateCellGraphic(0, 1);
    g->CellType = type;
    return g;
  }
  // The drawing area of cell (0, 1): the cell less its grid lines.
  TRect Content() {
    const TRect r = grid_->CellRect(0, 1);
    return TRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  // Each call renders the grid anew, so it shows the changes made since the last one. Tests that
  // compare two colours of one image render once and use Find.
  TSpot Spot(std::uint32_t rgb) { return Find(RenderControl(grid_), Content(), rgb); }

  TOwned<TImageList> images_;
};

TEST_F(GridGraphicsTest, EveryGraphicKindIsDrawn) {
  struct Case {
    const char* name;
    std::function<void(TCellGraphic*)> setUp;
    TCellType type;
    std::uint32_t rgb;
    int count;  // pixels of the colour; -1: more than 40
  };
  const Case cases[] = {
      {"icon", [](TCellGraphic* g) {
         auto* icon = new TIcon();
         TOwned<TBitmap> red(Solid(10, 10, clRed));
         icon->Assign(red.get());
         g->IconReference = icon;
         g->CellCreated = true;
       }, ctIcon, 0xFF0000, 100},
      {"image list", [](TCellGraphic* g) { g->CellIndex = 1; }, ctImageList, 0x00FF00, 100},
      {"data image", [this](TCellGraphic* g) {
         // The image drawn is CellIndex plus the number in the cell's text: 1 + 1 = 2, the blue
         // one.
         g->CellIndex = 1;
         grid_->SetCells(0, 1, "1");
       }, ctDataImage, 0x0000FF, 100},
      {"data image past the list", [this](TCellGraphic* g) {
         // 2 + 1 = 3 is one past the last of the three images, so nothing may be drawn.
         g->CellIndex = 2;
         grid_->SetCells(0, 1, "1");
       }, ctDataImage, 0x0000FF, 0},
      {"data image without a number", [this](TCellGraphic*) { grid_->SetCells(0, 1, "x"); }, ctDataImage, 0xFF0000, 0},
      {"image index outside", [](TCellGraphic* g) { g->CellIndex = 7; }, ctImageList, 0xFF0000, 0},
      {"file picture", [](TCellGraphic* g) {
         auto* file = new TFilePicture();
         file->SetFilename(QZ_GRID_DATA "/picture.bmp");
         g->Reference = file;
         g->CellCreated = true;
       }, ctFilePicture, 0xFF0000, 48},
      {"pie", [](TCellGraphic* g) {
         // The number of pixels in a pie depends on how its edge is drawn, so the case asks only
         // for more than 40.
         g->ProgressColor = clRed;
         g->CellAngle = 50;
       }, ctProgressPie, 0xFF0000, -1},
      {"progress", [this](TCellGraphic* g) {
         g->ProgressColor = clRed;
         grid_->SetCells(0, 1, "50");
       }, ctProgress, 0xFF0000, -1},
      {"transparent bitmap", [](TCellGraphic* g) {
         // The fuchsia ground, which includes the corners, must vanish completely. The opaque case
         // below draws the same ground and expects its 100 pixels.
         TBitmap* bitmap = Solid(10, 10, clFuchsia);
         bitmap->Canvas()->Brush()->SetColor(clRed);
         bitmap->Canvas()->FillRect(TRect{3, 3, 7, 7});
         g->Reference = bitmap;
         g->CellCreated = g->CellTransparent = true;
       }, ctBitmap, 0xFF00FF, 0},
      {"opaque bitmap", [](TCellGraphic* g) {
         g->Reference = Solid(10, 10, clFuchsia);
         g->CellCreated = true;
       }, ctBitmap, 0xFF00FF, 100},
      {"button of size 0", [](TCellGraphic* g) { g->CellText = "OK"; }, ctButton, Rgb(clBtnFace), 0},
  };
  // The cases share one cell. Each ends by removing its graphic and clearing the text, or a number
  // left by a data image would shift the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp(Graphic(c.type));
    TSpot spot;
    ASSERT_NO_THROW(spot = Spot(c.rgb));
    if (c.count < 0) EXPECT_GT(spot.Count, 40);
    else EXPECT_EQ(spot.Count, c.count);
    grid_->RemoveCellGraphic(0, 1);
    grid_->SetCells(0, 1, "");
  }
}

TEST_F(GridGraphicsTest, SeveralImagesRunAcrossOrDown) {
  for (bool across : {true, false}) {
    TCellGraphic* g = Graphic(ctImages);
    auto* indexes = new TCellImageIndexes(0, 1);
    // Indexes 0 and 2 leave out lime, so the distance of 10 between red and blue shows that images
    // follow each other without a gap for the index skipped.
    indexes->Add(0);
    indexes->Add(2);
    g->Reference = indexes;
    g->CellBoolean = across;
    PixelBuffer img = RenderControl(grid_);
    const TSpot red = Find(img, Content(), 0xFF0000), blue = Find(img, Content(), 0x0000FF);
    SCOPED_TRACE(across);
    EXPECT_EQ(red.Count, 100);
    EXPECT_EQ(blue.Count, 100);
    EXPECT_EQ(blue.Left - red.Left, across ? 10 : 0);
    EXPECT_EQ(blue.Top - red.Top, across ? 0 : 10);
    int w = 0, h = 0;
    grid_->GetCellGraphicSize(0, 1, w, h);
    EXPECT_EQ(w, across ? 20 : 10);
    EXPECT_EQ(h, across ? 10 : 20);
  }
}

TEST_F(GridGraphicsTest, ProgressFillsItsShareAndStaysInItsCell) {
  TCellGraphic* g = Graphic(ctProgress);
  g->ProgressColor = clRed;
  g->ProgressBackColor = clWhite;
  const TRect c = Content();
  // The bar is as wide as the content less one margin on each side, and the shares below are taken
  // from this width.
  const int inner = RectWidth(c) - 2 * grid_->ControlLook()->ProgressMarginX();
  struct Case {
    const char* text;
    int share;  // percent of the bar in red
  } cases[] = {{"0", 0}, {"50", 50}, {"100", 100}, {"150", 100}, {"-20", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    grid_->SetCells(0, 1, k.text);
    PixelBuffer img = RenderControl(grid_);
    const TSpot red = Find(img, c, 0xFF0000);
    // Values outside 0 to 100 are clamped: "150" fills the bar and "-20" leaves it empty. Two
    // pixels of tolerance cover rounding and the edges of the bar.
    EXPECT_NEAR(red.Right < 0 ? 0 : red.Right - red.Left, inner * k.share / 100, 2);
    // The cell to the right keeps its band.
    EXPECT_EQ(Find(img, grid_->CellRect(1, 1), 0xFF0000).Count, 0);
  }
  // Text colours of its own: CellIndex over the bar, CellAngle over the rest.
  grid_->SetCells(0, 1, "50");
  // At 50 percent the bar ends within the text, so both text colours must appear in one image.
  g->CellBoolean = true;
  g->CellIndex = clLime;
  g->CellAngle = clBlue;
  PixelBuffer img = RenderControl(grid_);
  EXPECT_GT(FindNear(img, c, 0x00FF00).Count, 5);
  EXPECT_GT(FindNear(img, c, 0x0000FF).Count, 5);
}

TEST_F(GridGraphicsTest, ButtonsShowUpOrDownWithTheirCaptionAndGlyph) {
  TCellGraphic* g = Graphic(ctButton);
  // The size is packed into CellIndex, the width in the low 16 bits and the height above them: 60
  // by 24 is 0x18003C.
  g->CellIndex = 60 | (24 << 16);
  g->CellText = "Los";
  g->CellHAlign = haRight;
  const TRect c = Content();
  PixelBuffer up = RenderControl(grid_);
  const TSpot face = Find(up, c, Rgb(clBtnFace));
  // At least half of the 1440 pixels must have the face colour; the frame and the caption take
  // their part of the rest.
  EXPECT_GT(face.Count, 60 * 24 / 2);
  EXPECT_EQ(face.Right, c.right - 3);  // inside its frame, at the right
  // The offset in the cell is packed into CellValue.
  const int offset = static_cast<int>(g->CellValue);
  // The button is 60 wide and keeps one pixel free at the right. In a content 100 wide it starts
  // at 39 and ends at 99.
  EXPECT_EQ(offset & 0xFFFF, RectWidth(c) - 61);
  EXPECT_EQ(offset >> 16, 1);
  // CellBoolean shows the button pressed. Only the number of changed pixels is checked, not where
  // they lie.
  g->CellBoolean = true;
  PixelBuffer down = RenderControl(grid_);
  int differ = 0;
  for (int y = c.top; y < c.bottom; ++y)
    for (int x = c.left; x < c.right; ++x) differ += Rgb(up, x, y) != Rgb(down, x, y);
  EXPECT_GT(differ, 20);
  // A bit button draws its glyph (its corner colour left out) before the caption.
  g->CellType = ctBitButton;
  g->CellBoolean = false;
  TBitmap* glyph = Solid(8, 8, clRed);
  // One corner pixel gets another colour. It must not be drawn, which leaves 64 - 1 = 63 red
  // pixels.
  glyph->Canvas()->SetPixels(0, 0, clFuchsia);
  g->Reference = glyph;
  g->CellCreated = true;
  PixelBuffer bit = RenderControl(grid_);
  const TSpot red = Find(bit, c, 0xFF0000);
  EXPECT_EQ(red.Count, 63);
  EXPECT_EQ(Find(bit, c, 0xFF00FF).Count, 0);
  // The glyph has to lie within the 60 pixels of the button, not at the left of the cell.
  EXPECT_GT(red.Left, c.right - 60);
}

TEST_F(GridGraphicsTest, GraphicsArePlacedByTheirAlignment) {
  const TRect c = Content();
  const int cw = RectWidth(c), ch = RectHeight(c);
  struct Case {
    TCellHAlign h;
    TCellVAlign v;
    // Left, right, top and bottom keep one pixel from the edge: a bitmap 10 wide at the right
    // starts at cw - 11. The text is empty here, so haAfterText starts at 0, and the full
    // alignments leave no margin.
    int x, y;  // from the content's corner
  } cases[] = {
      {haLeft, vaTop, 1, 1},
      {haCenter, vaCenter, (cw - 10) / 2, (ch - 10) / 2},
      {haRight, vaBottom, cw - 11, ch - 11},
      {haBeforeText, vaUnderText, 1, ch - 10},
      {haAfterText, vaAboveText, 0, 1},
      {haFull, vaFull, 0, 0},
  };
  for (const Case& k : cases) {
    TCellGraphic* g = Graphic(ctBitmap);
    g->Reference = Solid(10, 10, clRed);
    g->CellCreated = true;
    g->CellHAlign = k.h;
    g->CellVAlign = k.v;
    const TSpot red = Spot(0xFF0000);
    SCOPED_TRACE(testing::Message() << k.h << " " << k.v);
    EXPECT_EQ(red.Count, 100);
    EXPECT_EQ(red.Left - c.left, k.x);
    EXPECT_EQ(red.Top - c.top, k.y);
  }
  // Beside a text: before a right-aligned text, after a left-aligned one.
  grid_->SetCells(0, 1, "Text");
  for (TAlignment align : {taRightJustify, taLeftJustify}) {
    grid_->OnGetAlignment = [align](TObject*, int, int, TAlignment& h, TVAlignment&) { h = align; };
    // The graphic goes to the side where the aligned text leaves room: before a right-aligned
    // text, after a left-aligned one.
    Graphic(ctBitmap)->CellHAlign = align == taRightJustify ? haBeforeText : haAfterText;
    TCellGraphic* g = grid_->GetCellGraphic(0, 1);
    g->Reference = Solid(10, 10, clRed);
    g->CellCreated = true;
    PixelBuffer img = RenderControl(grid_);
    const TSpot red = Find(img, c, 0xFF0000), ink = FindNear(img, c, 0x000000);
    SCOPED_TRACE(align);
    // This has to stop the test, since the starting values of an empty spot would satisfy the
    // comparisons of position below.
    ASSERT_GT(ink.Count, 10);
    if (align == taRightJustify) EXPECT_LE(red.Right, ink.Left);
    else EXPECT_GE(red.Left, ink.Right);
    // Together with the check above, the gap between text and graphic is 0 to 7 pixels.
    EXPECT_LT(std::abs(align == taRightJustify ? ink.Left - red.Right : red.Left - ink.Right), 8);
  }
}

TEST_F(GridGraphicsTest, RadioChoicesAreDrawnInEveryStyle) {
  TStringList choices;
  choices.Add("A");
  choices.Add("B");
  TCellGraphic* g = grid_->AddRadio(0, 1, false, &choices);
  // The second choice, "B", is the selected one, so the two strips compared below show one button
  // of each state.
  g->CellIndex = 1;
  TOwned<TBitmap> on(Solid(16, 16, clLime)), off(Solid(16, 16, clBlue));
  grid_->ControlLook()->SetRadioOnGlyph(on.get());
  grid_->ControlLook()->SetRadioOffGlyph(off.get());
  const TRect c = Content();
  // The choices stand below each other, each as high as the 16 pixels of the glyphs or the text,
  // whichever is more.
  const int line = std::max(16, grid_->Canvas()->TextHeight("gh"));
  // The button strip of each choice: how many pixels differ from the cell's band.
  struct Case {
    TControlLookStyle style;
    bool drawn;
  } cases[] = {{csWinXP, true}, {csREZ, true}, {csBorland, true}, {csClassic, true},
               {csFlat, true},  {csGlyph, true}, {csTheme, false}};
  for (const Case& k : cases) {
    grid_->ControlLook()->SetControlStyle(k.style);
    PixelBuffer img = RenderControl(grid_);
    // The background is sampled near the lower right corner, away from the buttons and their
    // texts.
    const std::uint32_t band = Rgb(img, c.right - 2, c.bottom - 2);
    SCOPED_TRACE(k.style);
    std::vector<std::uint32_t> strips[2];
    int marked[2] = {0, 0};
    // Each strip is a square of 10 by 10 pixels, 2 in from the left and from the top of its line.
    // With lines of 16 the second starts 18 below the content's top.
    for (int i = 0; i < 2; ++i)
      for (int y = c.top + i * line + 2; y < c.top + i * line + 2 + 10; ++y)
        for (int x = c.left + 2; x < c.left + 12; ++x) {
          strips[i].push_back(Rgb(img, x, y));
          marked[i] += Rgb(img, x, y) != band;
        }
    // csTheme is expected to draw no buttons here, so its strips stay plain and equal. The other
    // styles must mark more than 10 of the 100 pixels.
    EXPECT_EQ(marked[0] > 10, k.drawn);
    EXPECT_EQ(strips[0] != strips[1], k.drawn);  // selected and not selected differ
    if (k.style == csGlyph) {
      // Each glyph has 16 * 16 = 256 pixels and is drawn once, lime for the selected choice and
      // blue for the other.
      EXPECT_EQ(Find(img, c, 0x00FF00).Count, 256);
      EXPECT_EQ(Find(img, c, 0x0000FF).Count, 256);
    }
  }
  // A selected cell writes its choices in the selection text colour.
  grid_->ControlLook()->SetControlStyle(csWinXP);
  grid_->SetSelectionTextColor(clRed);
  grid_->SetRow(1);
  grid_->SetCol(0);
  EXPECT_GT(FindNear(RenderControl(grid_), c, 0xFF0000).Count, 5);
}

TEST_F(GridGraphicsTest, GraphicSizesFollowTheirKindAndText) {
  TCellGraphic* g = Graphic(ctBitmap);
  g->Reference = Solid(12, 9, clRed);
  g->CellCreated = true;
  // Starting at -1 tells a size that was written, even 0, from one left untouched.
  int w = -1, h = -1;
  grid_->GetCellGraphicSize(0, 1, w, h);
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 9);
  grid_->SetCells(0, 1, "Text");  // beside text only before or after it
  grid_->GetCellGraphicSize(0, 1, w, h);
  EXPECT_EQ(w, 0);
  grid_->GetCellGraphicPrintSize(0, 1, w, h, 2.0, 100, 40);  // printed, always
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 9);
  g->CellHAlign = haAfterText;
  grid_->GetCellGraphicSize(0, 1, w, h);
  EXPECT_EQ(w, 12);
  g->CellVAlign = vaFull;
  grid_->GetCellGraphicSize(0, 1, w, h);
  // The full height is that of the row, 40 from SetUp, not the 38 left between the grid lines.
  EXPECT_EQ(h, 40);

  g = Graphic(ctPicture);  // a picture prints at its size divided by the scale
  g->Reference = Solid(40, 20, clRed);
  g->CellCreated = true;
  grid_->GetCellGraphicPrintSize(0, 1, w, h, 2.0, 100, 40);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 10);

  g = Graphic(ctImageList);
  // The text has to go first: with its default alignment the graphic would report width 0 beside a
  // text, whatever the image list holds.
  grid_->SetCells(0, 1, "");
  grid_->GetCellGraphicSize(0, 1, w, h);
  EXPECT_EQ(w, 10);
  grid_->SetGridImages(nullptr);
  grid_->GetCellGraphicSize(0, 1, w, h);
  EXPECT_EQ(w, 0);

  // The layout: a data image draws no text; the error range of any graphic.
  Graphic(ctDataImage)->CellErrFrom = 3;
  grid_->GetCellGraphic(0, 1)->CellErrLen = 2;
  // The layout values start at something other than the expected ones, so the checks show that the
  // call wrote them.
  TCellVAlign va = vaFull;
  TCellHAlign ha = haFull;
  bool drawText = true;
  EXPECT_EQ(grid_->GetGraphicLayout(0, 1, va, ha, drawText, h, w), grid_->GetCellGraphic(0, 1));
  EXPECT_FALSE(drawText);
  EXPECT_EQ(va, vaTop);
  int length = 0, from = 0;
  grid_->GetErrorRange(0, 1, length, from);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(from, 3);
  grid_->RemoveCellGraphic(0, 1);
  EXPECT_EQ(grid_->GetGraphicLayout(0, 1, va, ha, drawText, h, w), nullptr);
  // The call before left drawText false, so this also shows that it is set again for a cell
  // without a graphic.
  EXPECT_TRUE(drawText);
  grid_->GetErrorRange(0, 1, length, from);
  EXPECT_EQ(length + from, 0);
}

// The picture of a bitmap or icon cell, the index of an image-list cell, -1 for the others.
TEST_F(GridGraphicsTest, TheImageReferenceOfEachKind) {
  TOwned<TBitmap> bitmap(Solid(4, 4, clRed));
  struct TCase {
    TCellType type;
    bool picture;
    int index;
  } cases[] = {{ctBitmap, true, -1}, {ctIcon, true, -1}, {ctImageList, false, 7}, {ctDataImage, false, -1},
               {ctProgress, false, -1}};
  for (const TCase& c : cases) {
    TCellGraphic* g = Graphic(c.type);
    // Both references are filled for each kind, so it is the type alone that decides whether a
    // picture is returned.
    g->Reference = g->IconReference = bitmap.get();
    // 7 lies past the three images and is returned as it stands: the lookup does not check the
    // index against the list.
    g->CellIndex = 7;
    const TExtStringGrid::TImageRef ref = grid_->GetImageRef(0, 1);
    EXPECT_EQ(ref.Picture != nullptr, c.picture) << c.type;
    EXPECT_EQ(ref.Index, c.index) << c.type;
    // The bitmap belongs to the test and CellCreated is not set, so the graphic must not keep a
    // pointer to it.
    g->Reference = g->IconReference = nullptr;
  }
  grid_->RemoveCellGraphic(0, 1);
  EXPECT_EQ(grid_->GetImageRef(0, 1).Index, -1);
  EXPECT_EQ(grid_->GetImageRef(0, 1).Picture, nullptr);
}

TEST_F(GridGraphicsTest, AFilePictureKnowsItsSizeAndDrawsFromItsFile) {
  TFilePicture picture;
  picture.SetFilename(QZ_GRID_DATA "/picture.bmp");
  EXPECT_EQ(picture.Width(), 12);
  EXPECT_EQ(picture.Height(), 8);
  TFilePicture copy;
  copy.Assign(&picture);
  EXPECT_EQ(copy.Filename(), picture.Filename());
  EXPECT_EQ(copy.Width(), 12);
  // A missing or non-picture file raises the picture's error and keeps the former name.
  EXPECT_ANY_THROW(picture.SetFilename(QZ_GRID_DATA "/gone.bmp"));
  EXPECT_ANY_THROW(picture.SetFilename(QZ_GRID_DATA "/make-workbook.py"));
  // Two failed calls have left the size of the first file in place as well.
  EXPECT_EQ(picture.Width(), 12);
  picture.SetFilename("");
  EXPECT_EQ(picture.Width(), 0);

  // Sized in its cell; a cell whose file has gone draws nothing and raises nothing.
  const AnsiString path = GetTempDir() + "qz-file-picture.bmp";
  TOwned<TBitmap> source(Solid(12, 8, clRed));
  source->SaveToFile(path);
  TCellGraphic* g = Graphic(ctFilePicture);
  auto* file = new TFilePicture();
  file->SetFilename(path);
  g->Reference = file;
  g->CellCreated = true;
  int w = 0, h = 0;
  grid_->GetCellGraphicSize(0, 1, w, h);
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 8);
  // The whole picture is red: 12 * 8 = 96 pixels.
  EXPECT_EQ(Spot(0xFF0000).Count, 96);
  DeleteFile(path);
  TSpot gone;
  EXPECT_NO_THROW(gone = Spot(0xFF0000));
  // The same graphic drew 96 pixels before, so the picture is read from its file when it is drawn
  // and not kept from the first time.
  EXPECT_EQ(gone.Count, 0);
}

}  // namespace
}  // namespace qz::gridtest
