// Canvases, fonts, colours, bitmaps, pictures and image lists.
#include "platform/controls/ImgList.h"
#include "platform/rtl/Files.h"
#include "tests/platform_controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <tuple>

namespace qz::ctltest {
namespace {

// Draws through the platform's canvas, font, bitmap, picture and image-list classes onto
// off-screen bitmaps, then checks the results by reading pixels, metrics or object handles back.
// Nothing is shown on screen: a test sizes a bitmap, sets the pen, brush or font of its canvas,
// draws, and compares single pixels or counts of ink. Expected colours are mostly compared as
// plain RGB values, because a colour constant may stand for a system colour. The remaining tests
// cover value conversion, copying through Assign, ownership of palettes, streams and files, and
// the lifetime of change links.
class GraphicsTest : public ControlsTest {
 protected:
  // Joins the two parts without a separator, so it relies on TempDir ending in one.
  AnsiString TempFile(const char* name) { return AnsiString(::testing::TempDir()) + name; }
};

TEST_F(GraphicsTest, ColoursResolveSystemColoursAndIdentifiers) {
  // The high bit marks a system colour and the low byte is its index, here 0x0F for COLOR_BTNFACE.
  // ColorToRGB has to look such a value up, while clRed already holds its colour with red in the
  // lowest byte.
  EXPECT_EQ(static_cast<std::uint32_t>(clBtnFace), 0x8000000Fu);
  EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
  EXPECT_EQ(clNone, 0x1FFFFFFF);
  EXPECT_EQ(StringToColor("clBtnFace"), clBtnFace);
  EXPECT_EQ(StringToColor("$00FF8000"), 0x00FF8000);
  EXPECT_EQ(ColorToString(clNavy), "clNavy");
  EXPECT_EQ(ColorToString(0x123456), "$00123456");
  EXPECT_THROW(StringToColor("clNoSuchColour"), EConvertError);
  Integer v = 0;
  EXPECT_TRUE(IdentToInteger("DEFAULT_CHARSET", v));
  EXPECT_EQ(v, DEFAULT_CHARSET);
}

TEST_F(GraphicsTest, FontSizeAndHeightConvertAt96PixelsPerInch) {
  // Height is the negated size * 96 / 72, rounded: 8 gives 10.67 and so -11, 10 gives 13.33 and so
  // -13. The way back rounds too: 13 * 72 / 96 = 9.75 becomes 10.
  for (auto [size, height] : {std::pair{8, -11}, std::pair{9, -12}, std::pair{10, -13}, std::pair{12, -16}}) {
    TFont f;
    f.SetSize(size);
    EXPECT_EQ(f.Height(), height) << size;
    f.SetHeight(height);
    EXPECT_EQ(f.Size(), size) << height;
  }
  TFont a, b;
  int changes = 0;
  // The handler sits on the target only, so the edits to a are not counted. Assign changes both
  // name and style but must report them as a single change.
  b.OnChange = [&](TObject*) { ++changes; };
  a.SetName("Arial");
  a.SetStyle({fsBold, fsItalic});
  b.Assign(&a);
  EXPECT_TRUE(b.Equals(a));
  EXPECT_EQ(changes, 1);
}

TEST_F(GraphicsTest, FontWidthStretchesTheFace) {
  TBitmap b;
  b.SetSize(10, 10);
  TFont* font = b.Canvas()->Font();
  font->SetName("DejaVu Sans");
  font->SetHeight(-20);
  TEXTMETRIC tm{};
  GetTextMetrics(b.Canvas()->Handle(), &tm);
  // The natural width has to be measured before SetWidth changes the same font. The later
  // comparison allows 3 pixels, since halving the average width and scaling eight glyphs both
  // round to whole pixels.
  const int natural = b.Canvas()->TextWidth("abcdefgh");
  font->SetWidth(tm.tmAveCharWidth / 2);
  EXPECT_NEAR(b.Canvas()->TextWidth("abcdefgh"), natural / 2, 3);
  TFont copy;
  copy.Assign(font);
  EXPECT_EQ(copy.Width(), tm.tmAveCharWidth / 2);
  EXPECT_TRUE(copy.Equals(*font));
}

// A font with an orientation of 90 degrees writes upwards, through TextOut and DrawText alike: the ink is
// taller than wide and stays above the starting point.
TEST_F(GraphicsTest, FontOrientationRotatesTheText) {
  for (bool drawText : {false, true}) {
    TBitmap b;
    b.SetSize(80, 80);
    TCanvas* c = b.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 80, 80));
    c->Font()->SetName("DejaVu Sans");
    c->Font()->SetHeight(-12);
    c->Font()->SetOrientation(900);
    if (drawText) {
      RECT r{20, 56, 80, 70};
      // DT_NOCLIP is needed because the rotated text climbs out of the rectangle, whose top edge
      // is the starting point y = 56.
      DrawText(c->Handle(), "HHHHH", -1, &r, DT_SINGLELINE | DT_NOCLIP);
    } else {
      c->TextOut(20, 56, "HHHHH");
    }
    // The bounds start inverted, so a bitmap without ink keeps right = -1 below left = 80 and the
    // ASSERT_GE fails before the proportions are compared.
    int left = 80, right = -1, top = 80, bottom = -1;
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 80; ++x) {
        if (c->Pixels(x, y) == clWhite) continue;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    ASSERT_GE(right, left) << drawText;
    EXPECT_GT(bottom - top, 2 * (right - left)) << drawText;
    EXPECT_LE(bottom, 70) << drawText;
  }
  TFont font, copy;
  font.SetOrientation(900);
  copy.Assign(&font);
  EXPECT_EQ(copy.Orientation(), 900);
  EXPECT_TRUE(copy.Equals(font));
}

// A non-antialiased font draws only the text colour and the background: no blended edge pixels.
TEST_F(GraphicsTest, FontQualityNonAntialiasedDrawsWithoutSmoothing) {
  auto inkColours = [](TFontQuality quality) {
    TBitmap b;
    b.SetSize(60, 30);
    TCanvas* c = b.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 60, 30));
    c->Font()->SetName("DejaVu Sans");
    c->Font()->SetHeight(-16);
    c->Font()->SetColor(clBlack);
    c->Font()->SetQuality(quality);
    c->TextOut(2, 2, "Wort");
    int blended = 0, black = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 60; ++x) {
        const TColor p = c->Pixels(x, y);
        black += p == clBlack;
        // Counts whatever is neither pure text colour nor pure background, which is what smoothing
        // leaves along the edges of the glyphs.
        blended += p != clBlack && p != clWhite;
      }
    return std::pair{black, blended};
  };
  auto [sharpInk, sharpBlend] = inkColours(fqNonAntialiased);
  auto [smoothInk, smoothBlend] = inkColours(fqDefault);
  EXPECT_GT(sharpInk, 20);
  EXPECT_EQ(sharpBlend, 0);
  EXPECT_GT(smoothBlend, 0);  // the probe would see smoothing
  (void)smoothInk;
  TFont font, copy;
  font.SetQuality(fqNonAntialiased);
  copy.Assign(&font);
  EXPECT_EQ(copy.Quality(), fqNonAntialiased);
  EXPECT_TRUE(copy.Equals(font));
  EXPECT_FALSE(copy.Equals(TFont()));
}

TEST_F(GraphicsTest, BitmapsOwnTheirPaletteOthersKeepNone) {
  LOGPALETTE empty, lp;
  EXPECT_EQ(CreatePalette(&empty), nullptr);
  lp.palNumEntries = 1;
  lp.palPalEntry[0] = {10, 20, 30, 0};
  HPALETTE first = CreatePalette(&lp);
  PALETTEENTRY e{};
  ASSERT_EQ(GetPaletteEntries(first, 0, 1, &e), 1u);
  EXPECT_EQ(e.peGreen, 20);
  // The palette has one entry, so reading from index 1 copies nothing and returns 0.
  EXPECT_EQ(GetPaletteEntries(first, 1, 1, &e), 0u);
  {
    TBitmap b;
    b.SetPalette(first);
    EXPECT_EQ(b.Palette(), first);
    // SetPalette takes the handle over, so the new palette needs no DeleteObject here and the old
    // handle in first is dead after this call.
    b.SetPalette(CreatePalette(&lp));
    EXPECT_EQ(GetObjectType(first), 0u);  // the replaced palette is deleted
    // Keeps the handle of the palette now in use, to show after the block that the bitmap's
    // destructor deleted it.
    first = b.Palette();
  }
  EXPECT_EQ(GetObjectType(first), 0u);
  TPngImage png;
  HPALETTE given = CreatePalette(&lp);
  // A PNG image neither keeps nor deletes the handle it is given, so the palette still belongs to
  // the test, which frees it at the end.
  png.SetPalette(given);
  EXPECT_EQ(png.Palette(), nullptr);
  EXPECT_EQ(GetObjectType(given), static_cast<DWORD>(OBJ_PAL));
  DeleteObject(given);
}

TEST_F(GraphicsTest, CanvasDrawsWithItsPenBrushAndFont) {
  TBitmap bmp;
  bmp.SetSize(60, 40);
  TCanvas* c = bmp.Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(Rect(0, 0, 60, 40));
  c->Pen()->SetColor(clRed);
  c->Brush()->SetColor(clLime);
  c->Rectangle(10, 10, 30, 30);
  EXPECT_EQ(static_cast<COLORREF>(c->Pixels(10, 10)), ColorToRGB(clRed));   // the frame
  EXPECT_EQ(static_cast<COLORREF>(c->Pixels(20, 20)), ColorToRGB(clLime));  // the inside
  EXPECT_EQ(static_cast<COLORREF>(c->Pixels(30, 30)), ColorToRGB(clWhite)); // right and bottom excluded
  c->MoveTo(0, 35);
  c->LineTo(50, 35);
  // LineTo moves the pen position to its end point, where a following LineTo would start.
  EXPECT_EQ(c->PenPos().x, 50);
  EXPECT_EQ(static_cast<COLORREF>(c->Pixels(25, 35)), ColorToRGB(clRed));
  c->SetPixels(55, 5, clBlue);
  EXPECT_EQ(static_cast<COLORREF>(c->Pixels(55, 5)), ColorToRGB(clBlue));

  TBitmap text;
  text.SetSize(100, 30);
  text.Canvas()->Font()->SetHeight(-16);
  SIZE extent = text.Canvas()->TextExtent("Wgj");
  EXPECT_GT(extent.cx, 10);
  EXPECT_GE(extent.cy, 16);
  EXPECT_EQ(text.Canvas()->TextWidth("WW"), 2 * text.Canvas()->TextWidth("W"));
  text.Canvas()->TextOut(2, 2, "Wgj");
  PixelBuffer p = text.ToPixels();
  // The bitmap was never filled, so this check and the next rely on a new bitmap being white. The
  // ink must lie inside the measured extent, and the strip from 2 pixels beyond it must stay
  // empty.
  EXPECT_GT(CountOther(p, Bounds(2, 2, extent.cx, extent.cy), 0xFFFFFF), 10);
  EXPECT_EQ(CountOther(p, Rect(2 + extent.cx + 2, 0, 100, 30), 0xFFFFFF), 0);
}

TEST_F(GraphicsTest, ScanLinesOfA24BitBitmapAreItsPixels) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(5, 3);
  auto* row = static_cast<Byte*>(bmp.ScanLine(2));
  // Each pixel takes three bytes in the order blue, green, red, so pixel 4 starts at byte 12.
  row[3 * 4 + 0] = 0x10;  // blue
  row[3 * 4 + 1] = 0x20;  // green
  row[3 * 4 + 2] = 0x30;  // red
  EXPECT_EQ(static_cast<COLORREF>(bmp.Canvas()->Pixels(4, 2)), RGB(0x30, 0x20, 0x10));
  bmp.Canvas()->SetPixels(0, 0, clRed);
  EXPECT_EQ(static_cast<Byte*>(bmp.ScanLine(0))[2], 0xFF);
  // Three rows have the indexes 0 to 2, so 3 is the first invalid one.
  EXPECT_THROW(bmp.ScanLine(3), EInvalidGraphicOperation);
}

TEST_F(GraphicsTest, BitmapsRoundTripThroughBmpStreamsInTheirDepth) {
  // Only black and white are used, as even the 1-bit format can hold both. The width of 9 gives
  // rows that need padding in the file: 27 bytes become 28 at 24 bits.
  for (TPixelFormat format : {pf1bit, pf8bit, pf24bit, pf32bit}) {
    TBitmap bmp;
    bmp.SetPixelFormat(format);
    bmp.SetSize(9, 4);
    bmp.Canvas()->Brush()->SetColor(clBlack);
    bmp.Canvas()->FillRect(Rect(0, 0, 4, 4));
    TMemoryStream stream;
    bmp.SaveToStream(&stream);
    // Saving leaves the position at the end, so loading has to start from a rewound stream.
    stream.SetPosition(0);
    TBitmap copy;
    copy.LoadFromStream(&stream);
    EXPECT_EQ(copy.PixelFormat(), format);
    EXPECT_EQ(copy.Width(), 9);
    EXPECT_EQ(copy.Height(), 4);
    EXPECT_EQ(static_cast<COLORREF>(copy.Canvas()->Pixels(1, 1)), 0u) << format;
    EXPECT_EQ(static_cast<COLORREF>(copy.Canvas()->Pixels(8, 3)), 0xFFFFFFu) << format;
  }
  TMemoryStream junk;
  // The signature is right, but six bytes are too few for a bitmap file header.
  junk.WriteBuffer("BMjunk", 6);
  junk.SetPosition(0);
  TBitmap bad;
  EXPECT_THROW(bad.LoadFromStream(&junk), EInvalidGraphic);
}

TEST_F(GraphicsTest, PicturesLoadTheirFormatByExtension) {
  TBitmap src;
  src.SetSize(16, 16);
  src.Canvas()->Brush()->SetColor(clRed);
  src.Canvas()->FillRect(Rect(0, 0, 8, 8));
  for (const char* ext : {"png", "bmp", "jpg"}) {
    AnsiString file = TempFile((AnsiString("picture.") + ext).c_str());
    TOwned<TGraphic> g(static_cast<TGraphic*>(TPicture::GraphicClassOfExtension(ext)->Create()));
    g->Assign(&src);
    g->SaveToFile(file);
    TPicture pic;
    pic.LoadFromFile(file);
    ASSERT_NE(pic.Graphic(), nullptr);
    EXPECT_EQ(pic.Graphic()->ClassType(), TPicture::GraphicClassOfExtension(ext)) << ext;
    EXPECT_EQ(pic.Width(), 16);
    TBitmap drawn;
    drawn.SetSize(16, 16);
    drawn.Canvas()->Draw(0, 0, pic.Graphic());
    // The colours are tested against limits instead of exact values because JPEG is lossy. Pixel
    // (2, 2) lies inside the red square and (13, 13) in the untouched white area, where blue is
    // high.
    COLORREF red = static_cast<COLORREF>(drawn.Canvas()->Pixels(2, 2));
    EXPECT_GT(GetBValue(static_cast<COLORREF>(drawn.Canvas()->Pixels(13, 13))), 200) << ext;
    EXPECT_GT(GetRValue(red), 200) << ext;
    EXPECT_LT(GetGValue(red), 60) << ext;
    std::remove(file.c_str());
  }
  TPicture pic;
  try {
    pic.LoadFromFile(TempFile("picture.xyz"));
    // Reached only when loading an unknown extension raises nothing.
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(e.Message().find(".xyz"), AnsiString::npos);
  }
}

TEST_F(GraphicsTest, TransparentBitmapsAndMaskedImagesLeaveTheirKeyColourOut) {
  TBitmap glyph;
  glyph.SetSize(32, 16);  // two images of 16 x 16
  glyph.Canvas()->Brush()->SetColor(clFuchsia);
  glyph.Canvas()->FillRect(Rect(0, 0, 32, 16));
  glyph.Canvas()->Brush()->SetColor(clBlue);
  glyph.Canvas()->FillRect(Rect(4, 4, 8, 8));
  glyph.Canvas()->FillRect(Rect(16, 0, 32, 2));

  TImageList list(nullptr);
  // AddMasked returns the index of the first image added. The 32-pixel strip is cut into two
  // images because the list's default width is 16.
  EXPECT_EQ(list.AddMasked(&glyph, clFuchsia), 0);
  EXPECT_EQ(list.Count(), 2);
  TBitmap target;
  target.SetSize(16, 16);
  target.Canvas()->Brush()->SetColor(clWhite);
  target.Canvas()->FillRect(Rect(0, 0, 16, 16));
  list.Draw(target.Canvas(), 0, 0, 0);
  EXPECT_EQ(static_cast<COLORREF>(target.Canvas()->Pixels(5, 5)), ColorToRGB(clBlue));
  EXPECT_EQ(static_cast<COLORREF>(target.Canvas()->Pixels(0, 0)), ColorToRGB(clWhite));
  EXPECT_THROW(list.Draw(target.Canvas(), 0, 0, 2), EInvalidOperation);
  // Blended half with red: the image's pixels mix, the masked ones stay; clNone blends nothing.
  list.DrawBlended(target.Canvas(), 0, 0, 0, clRed);
  // Blue (0, 0, 255) and red (255, 0, 0) in equal parts give 255 / 2 = 127 in both channels.
  EXPECT_EQ(static_cast<COLORREF>(target.Canvas()->Pixels(5, 5)), RGB(127, 0, 127));
  EXPECT_EQ(static_cast<COLORREF>(target.Canvas()->Pixels(0, 0)), ColorToRGB(clWhite));
  list.DrawBlended(target.Canvas(), 0, 0, 0, clNone);
  EXPECT_EQ(static_cast<COLORREF>(target.Canvas()->Pixels(5, 5)), ColorToRGB(clBlue));
  TBitmap wrong;
  // A width of 20 is not a multiple of the image width 16, so the strip cannot be divided into
  // images.
  wrong.SetSize(20, 16);
  EXPECT_THROW(list.Add(&wrong, nullptr), EInvalidOperation);

  glyph.SetTransparent(true);  // the bottom-left pixel's colour is left out
  target.Canvas()->FillRect(Rect(0, 0, 16, 16));
  // The glyph's pixel (0, 15) is fuchsia, so that colour is skipped and the white fill shows
  // through. The second half of the 32-pixel glyph falls outside the target.
  target.Canvas()->Draw(0, 0, &glyph);
  EXPECT_EQ(static_cast<COLORREF>(target.Canvas()->Pixels(0, 15)), ColorToRGB(clWhite));
  EXPECT_EQ(static_cast<COLORREF>(target.Canvas()->Pixels(5, 5)), ColorToRGB(clBlue));
}

// Several links hear every change besides OnChange; a freed link and a freed list leave nothing dangling.
TEST_F(GraphicsTest, ImageListChangeLinks) {
  int heardA = 0, heardB = 0, onChange = 0;
  TChangeLink a, b;
  a.OnChange = [&](TObject*) { ++heardA; };
  b.OnChange = [&](TObject*) { ++heardB; };
  {
    TImageList list(nullptr);
    list.OnChange = [&](TObject*) { ++onChange; };
    list.RegisterChanges(&a);
    list.RegisterChanges(&a);  // once only
    {
      TChangeLink gone;
      // This link is destroyed before the next change, so it must take itself out of the list, or
      // Clear would call into a dead object.
      list.RegisterChanges(&gone);
    }
    list.RegisterChanges(&b);
    // The list holds no images, yet Clear still notifies. Link a is heard once although it was
    // registered twice.
    list.Clear();
    EXPECT_EQ(heardA, 1);
    EXPECT_EQ(heardB, 1);
    EXPECT_EQ(onChange, 1);
    list.UnRegisterChanges(&b);
    list.SetWidth(8);  // empties the list: a change
    EXPECT_EQ(heardA, 2);
    EXPECT_EQ(heardB, 1);
    EXPECT_EQ(a.Sender(), &list);
    TImageList other(nullptr);
    other.RegisterChanges(&b);
    // A link belongs to one list at a time: registering it here removes it from the first list,
    // whose next Clear therefore leaves heardA at 2.
    other.RegisterChanges(&a);  // moves over
    list.Clear();
    EXPECT_EQ(heardA, 2);
    other.Clear();
    EXPECT_EQ(heardA, 3);
  }
  // Both lists are gone by now while the links live on, so each list must have reset the sender of
  // its links when it was destroyed.
  EXPECT_EQ(a.Sender(), nullptr);
  EXPECT_EQ(b.Sender(), nullptr);
}

}  // namespace
}  // namespace qz::ctltest
