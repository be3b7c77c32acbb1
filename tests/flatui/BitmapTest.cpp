#include "flatui/FcBitmap.h"
#include "flatui/FlatUtilitys.h"
#include "tests/flatui/FlatTestSupport.h"

namespace qz::flattest {
namespace {

class FcBitmapTest : public GuiTest {
 protected:
  // A picture whose pixels are given as packed colours, row by row.
  static void Fill(TfcBitmap& b, int w, int h, std::initializer_list<TPackedColor> pixels) {
    b.NewImage(w, h);
    auto it = pixels.begin();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x, ++it) {
        std::uint8_t* p = b.ScanLine(y) + x * 3;
        p[0] = *it & 0xFF;
        p[1] = (*it >> 8) & 0xFF;
        p[2] = (*it >> 16) & 0xFF;
      }
  }
  static TPackedColor At(const TfcBitmap& b, int x, int y) {
    const std::uint8_t* p = b.ScanLine(y) + x * 3;
    return p[0] | (p[1] << 8) | (p[2] << 16);
  }
};

TEST_F(FcBitmapTest, ImageManagement) {
  TfcBitmap b;
  EXPECT_TRUE(b.Empty());
  b.SetSize(5, 2);
  EXPECT_EQ(b.Stride(), 16);  // 15 bytes and 1 padding byte
  EXPECT_EQ(At(b, 4, 1), 0xFFFFFFu);
  b.ScanLine(0)[0] = 7;
  b.SetSize(5, 2);
  EXPECT_EQ(b.ScanLine(0)[0], 7);  // same size keeps the picture
  b.SetSize(6, 2);
  EXPECT_EQ(b.ScanLine(0)[0], 255);
  b.SetSize(0, 4);
  EXPECT_TRUE(b.Empty());
  b.Backup();  // empty: nothing kept, nothing lost
  Fill(b, 2, 1, {0x112233, 0x445566});
  b.Backup();
  EXPECT_TRUE(b.Empty());
  b.RestoreBackup();
  EXPECT_EQ(At(b, 1, 0), 0x445566u);
}

TEST_F(FcBitmapTest, TableEffects) {
  struct Case {
    const char* name;
    void (*effect)(TfcBitmap&);
    TPackedColor in, out;
  } cases[] = {
      {"grey white", [](TfcBitmap& b) { b.Grayscale(); }, 0xFFFFFF, 0xFFFFFF},
      {"grey 2", [](TfcBitmap& b) { b.Grayscale(); }, 0x020202, 0x000000},
      {"grey mixed", [](TfcBitmap& b) { b.Grayscale(); }, 0x0A1428, 0x161616},  // 13 + 6 + 3 = 22
      {"lightness black", [](TfcBitmap& b) { b.Lightness(90); }, 0x000000, 0x595959},  // 89
      {"darken", [](TfcBitmap& b) { b.Lightness(-128); }, 0xC8C8C8, 0x646464},
      {"invert", [](TfcBitmap& b) { b.Invert(); }, 0x00FF10, 0xFF00EF},
      {"contrast", [](TfcBitmap& b) { b.Contrast(256); }, 0x1478C8, 0x0070FF},  // 20-108<0, 120-8, 200+72
      {"saturation 0", [](TfcBitmap& b) { b.Saturation(0); }, 0x1E3C5A, 0x3C3C3C},
      {"saturation 256", [](TfcBitmap& b) { b.Saturation(256); }, 0x1E3C5A, 0x1E3C5A},
      {"add", [](TfcBitmap& b) { b.AddColor(10, -20, 300); }, 0xF00A10, 0xFA00FF},
      {"shift", [](TfcBitmap& b) { b.ShiftColor(192, 200, 100); }, 0x101010, 0x101800},
  };
  for (const Case& c : cases) {
    TfcBitmap b;
    Fill(b, 1, 1, {c.in});
    c.effect(b);
    EXPECT_EQ(At(b, 0, 0), c.out) << c.name;
  }
}

TEST_F(FcBitmapTest, GeometryEffects) {
  TfcBitmap b;
  Fill(b, 1, 4, {1, 2, 3, 4});
  b.Flip(false);
  EXPECT_EQ(At(b, 0, 0), 4u);
  EXPECT_EQ(At(b, 0, 3), 1u);
  Fill(b, 3, 1, {1, 2, 3});
  b.Flip(true);
  EXPECT_EQ(At(b, 0, 0), 3u);
  // A quarter turn about the middle of a 3 x 3 picture.
  Fill(b, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  b.Rotate(Point(-1, -1), 90);
  EXPECT_EQ(At(b, 0, 0), 4u);
  EXPECT_EQ(At(b, 1, 2), 3u);
  EXPECT_EQ(At(b, 2, 1), 1u);  // outside the source: the top-left colour
  // A zero period changes nothing.
  Fill(b, 2, 2, {1, 2, 3, 4});
  b.Wave(false, 5, 0, 3);
  b.Wave(true, 5, 3, 0);
  EXPECT_EQ(At(b, 1, 1), 4u);
  // Amplitude 0 with wrap keeps the picture; a shifted column leaves white past the bottom without wrap.
  b.Wave(true, 0, 1, 1);
  EXPECT_EQ(At(b, 1, 0), 2u);
  Fill(b, 1, 3, {1, 2, 3});
  b.Wave(false, 1, 1000000, 1);  // column 0 starts at round(sin 0) = 0: unchanged
  EXPECT_EQ(At(b, 0, 2), 3u);
  Fill(b, 2, 3, {1, 2, 3, 4, 5, 6});
  b.Wave(false, 2, 1000000, 1);  // column 1 starts at round(2 sin 1) = 2: one row, then white
  EXPECT_EQ(At(b, 1, 0), 6u);
  EXPECT_EQ(At(b, 1, 1), 0xFFFFFFu);
}

TEST_F(FcBitmapTest, NeighbourEffectsStayInsideSmallPictures) {
  // One pixel and one column: every neighbour is clamped into the picture.
  TfcBitmap b;
  Fill(b, 1, 1, {0x404040});
  b.Emboss();
  EXPECT_EQ(At(b, 0, 0), 0x7F7F7Fu);  // (64 + 255 - 64) >> 1
  Fill(b, 1, 3, {0x000000, 0x101010, 0x202020});
  b.Emboss();
  EXPECT_EQ(At(b, 0, 0), 0x777777u);  // (0 + 255 - 16) >> 1
  EXPECT_EQ(At(b, 0, 2), 0x7F7F7Fu);  // last rows use (0, H - 1) as it was: (32 + 255 - 32) >> 1
  Fill(b, 1, 1, {0x808080});
  b.Blur(3);
  b.Sharpen(2);
  EXPECT_EQ(At(b, 0, 0), 0x808080u);  // 256c - 16 * 8c = 128c over 128
  Fill(b, 2, 1, {0x000000, 0xFFFFFF});
  b.Sharpen(1);
  EXPECT_EQ(At(b, 0, 0), 0u);
  std::mt19937 random(7);
  Fill(b, 1, 1, {0x123456});
  b.Spray(5, random);
  EXPECT_EQ(At(b, 0, 0), 0x123456u);
  b.Spray(0, random);
  b.SoftBlur(2);
  TfcBitmap empty;
  empty.Emboss();
  empty.Wave(true, 3, 1, 1);
  empty.Rotate(Point(0, 0), 45);
  EXPECT_TRUE(empty.Empty());
}

TEST_F(FcBitmapTest, SmoothStretchMatchesFixedPointFormula) {
  TfcBitmap src;
  Fill(src, 3, 2, {0x000000, 0x808080, 0xFFFFFF, 0x102030, 0x405060, 0x708090});
  TfcBitmap dst;
  dst.NewImage(5, 3);
  src.SmoothStretchInto(dst);
  const int xstep = (2 * 32768) / 5, ystep = (1 * 32768) / 3;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const int sy = y * ystep, sx = x * xstep, fy = sy & 0x7FFF, gy = 32768 - fy, fx = sx & 0x7FFF;
      const int i = sx >> 15, r0 = sy >> 15, r1 = std::min(r0 + 1, 1);
      const int t = (fx * gy) >> 15, v = (fx * fy) >> 15;
      for (int ch = 0; ch < 3; ++ch) {
        auto c = [&](int col, int row) { return src.ScanLine(row)[col * 3 + ch]; };
        const int want = (c(i, r0) * (gy - t) + c(i + 1, r0) * t + c(i, r1) * (fy - v) + c(i + 1, r1) * v) >> 15;
        ASSERT_EQ(dst.ScanLine(y)[x * 3 + ch], want) << x << "," << y;
      }
    }
  // A one-column source reads no column beyond it.
  Fill(src, 1, 1, {0x336699});
  dst.NewImage(4, 4);
  src.SmoothStretchInto(dst);
  EXPECT_EQ(At(dst, 3, 3), 0x336699u);
}

TEST_F(FcBitmapTest, BitmapRoundTripAndTransparentDraw) {
  TOwned<TBitmap> platform(new TBitmap);
  platform->SetPixelFormat(pf24bit);
  platform->SetSize(2, 1);
  platform->Canvas()->SetPixels(0, 0, clRed);
  platform->Canvas()->SetPixels(1, 0, clLime);
  TfcBitmap b;
  b.Assign(platform.get());
  EXPECT_EQ(At(b, 0, 0), 0xFF0000u);  // packed: red in the high byte
  EXPECT_EQ(At(b, 1, 0), 0x00FF00u);
  // Red is the key colour: drawn over blue, only the green pixel shows.
  TOwned<TBitmap> target(new TBitmap);
  target->SetPixelFormat(pf24bit);
  target->SetSize(2, 1);
  target->Canvas()->Brush()->SetColor(clBlue);
  target->Canvas()->FillRect(Rect(0, 0, 2, 1));
  b.SetTransparent(true);
  b.Draw(target->Canvas(), Rect(0, 0, 2, 1));
  EXPECT_EQ(target->Canvas()->Pixels(0, 0), clBlue);
  EXPECT_EQ(target->Canvas()->Pixels(1, 0), clLime);
  // The disabled glyph: grey, then lightened by 90.
  TOwned<TBitmap> grey = CreateDisabledGlyph(platform.get());
  EXPECT_EQ(grey->Canvas()->Pixels(0, 0), 0x909090);  // red greys to 85, lightened: 85 + (90 * 170 >> 8)
}

}  // namespace
}  // namespace qz::flattest
