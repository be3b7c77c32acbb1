/*
 * Checks that bitmap memory, drawing calls and the image codecs agree on where a pixel lies and
 * what colour it has. The early tests describe a bitmap with Header, let the GDI create or convert
 * it, and compare raw bytes with what is drawn or read through a device context. The codec tests
 * encode a PixelBuffer, decode it again and compare the pixels, then damage encoded images and
 * expect the readers to refuse them. The last test ties both sides together by turning a
 * PixelBuffer into a bitmap and back.
 */
#include "platform/gui/Gdi.h"
#include "platform/gui/ImageCodecs.h"
#include "tests/platform_gui/GdiTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qz {
namespace {

using test::GdiCanvas;

// A BITMAPINFO with room for a 256-entry colour table.
struct InfoBuffer {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
  // The cast relies on the header coming first with the colour table right behind it, as in
  // BITMAPINFO.
  BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// Fields not set here stay zero, so biCompression is BI_RGB and a biSizeImage found later was
// filled in by the call under test. A negative height asks for rows stored from the top down.
InfoBuffer Header(int width, int height, int bits) {
  InfoBuffer info{};
  info.header.biSize = 40;
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<Word>(bits);
  return info;
}

TEST(GdiBitmap, DibSectionBitsAreBgrBottomUp) {
  InfoBuffer info = Header(3, 2, 24);
  void* raw = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &raw, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(raw, nullptr);
  auto* bits = static_cast<Byte*>(raw);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  SetPixel(dc, 0, 0, RGB(10, 20, 30));  // top-left: the last row in memory
  SetPixel(dc, 2, 1, RGB(40, 50, 60));  // bottom-right: the first row
  const int stride = 12;                // 9 bytes rounded up to 4
  // A 24-bit pixel is stored blue, green, red, so RGB(10, 20, 30) reads back as 30, 20, 10.
  EXPECT_EQ(bits[stride + 0], 30);
  EXPECT_EQ(bits[stride + 1], 20);
  EXPECT_EQ(bits[stride + 2], 10);
  EXPECT_EQ(bits[6], 60);
  EXPECT_EQ(bits[8], 40);

  // Writing the bits is seen by the next drawing call.
  bits[3] = 0xFF;  // blue of pixel (1, 1)
  // Row 1 is the bottom row and so the first in memory; its pixel 1 starts at byte 1 * 3 = 3, with
  // green and red still zero.
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 255));

  DIBSECTION ds;
  ASSERT_EQ(GetObject(dib, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmBits, raw);
  EXPECT_EQ(ds.dsBm.bmWidthBytes, stride);
  EXPECT_EQ(ds.dsBmih.biHeight, 2);
  EXPECT_FALSE(DeleteObject(dib));  // still selected
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(dib));
  DeleteDC(dc);
}

TEST(GdiBitmap, TopDown32BitDibAndDrawing) {
  InfoBuffer info = Header(4, -2, 32);
  void* raw = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &raw, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  RECT r{1, 0, 3, 1};
  HBRUSH brush = CreateSolidBrush(RGB(0x11, 0x22, 0x33));
  FillRect(dc, &r, brush);
  const auto* px = static_cast<const DWORD*>(raw);
  EXPECT_EQ(px[0] & 0xFFFFFF, 0u);
  // A COLORREF keeps red in its lowest byte, but a 32-bit DIB pixel has red in bits 16 to 23. The
  // mask drops the fourth byte, which carries no colour.
  EXPECT_EQ(px[1] & 0xFFFFFF, 0x112233u);
  EXPECT_EQ(px[2] & 0xFFFFFF, 0x112233u);
  EXPECT_EQ(px[5] & 0xFFFFFF, 0u);
  SelectObject(dc, old);
  DeleteObject(brush);
  DeleteObject(dib);
  DeleteDC(dc);
}

TEST(GdiBitmap, GetAndSetDIBitsRoundTrip) {
  GdiCanvas c(5, 3);
  SetPixel(c.dc(), 0, 0, RGB(1, 2, 3));
  SetPixel(c.dc(), 4, 2, RGB(200, 100, 50));
  for (int bits : {24, 32}) {
    InfoBuffer info = Header(5, 3, bits);
    // Rows are padded to 32 bits: at 24 bits, (5 * 24 + 31) / 32 = 4 units make 16 bytes a row,
    // and at 32 bits a row takes 20.
    std::vector<Byte> rows(static_cast<std::size_t>(((5 * bits + 31) / 32) * 4) * 3);
    ASSERT_EQ(GetDIBits(c.dc(), c.bitmap(), 0, 3, rows.data(), info.get(), DIB_RGB_COLORS), 3) << bits;
    EXPECT_EQ(info.header.biSizeImage, rows.size());
    // The source holds no pixel of this colour, so one that SetDIBits missed would show.
    GdiCanvas copy(5, 3, RGB(9, 9, 9));
    ASSERT_EQ(SetDIBits(copy.dc(), copy.bitmap(), 0, 3, rows.data(), info.get(), DIB_RGB_COLORS), 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(copy.At(x, y), c.At(x, y)) << bits << " " << x << "," << y;
  }
  // With a zero bit count the header is filled in.
  InfoBuffer query = Header(0, 0, 0);
  EXPECT_NE(GetDIBits(c.dc(), c.bitmap(), 0, 0, nullptr, query.get(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(query.header.biWidth, 5);
  EXPECT_EQ(query.header.biHeight, 3);
}

TEST(GdiBitmap, MonochromeBitmapFromWordAlignedRows) {
  // The leftmost pixel is the top bit of a row: 0x80 sets pixel 0 of the first row and 0x40 sets
  // pixel 1 of the second. Set bits read as white.
  const Byte rows[] = {0x80, 0x00, 0x40, 0x00};  // 2 rows of 3 pixels, 2 bytes each
  HBITMAP mono = CreateBitmap(3, 2, 1, 1, rows);
  ASSERT_NE(mono, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mono);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
  Byte back[4] = {};
  EXPECT_EQ(GetBitmapBits(mono, sizeof back, back), 4);
  EXPECT_EQ(back[0], 0x80);
  EXPECT_EQ(back[2], 0x40);
  SelectObject(dc, old);
  DeleteObject(mono);
  DeleteDC(dc);
}

// Red follows x, green follows y and blue both, so swapped channels or rows show up. Pixel (2, 1)
// without alpha is 0xFF3C321E. Keep x at 8 or less and y at 5 or less, or a product exceeds 255
// and spills into the next channel.
PixelBuffer Sample(int w, int h, bool alpha) {
  PixelBuffer p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t a = alpha ? static_cast<std::uint32_t>((x * 40) & 0xFF) : 0xFF;
      p.at(x, y) = (a << 24) | (static_cast<std::uint32_t>(x * 30) << 16) | (static_cast<std::uint32_t>(y * 50) << 8) |
                   static_cast<std::uint32_t>((x + y) * 10);
    }
  p.hasAlpha = alpha;
  return p;
}

TEST(GdiBitmap, BmpRoundTripsAtEveryDepth) {
  const PixelBuffer colour = Sample(7, 5, false);
  for (int bits : {24, 32}) {
    const TBytes file = WriteBmp(colour, bits);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file[0], 'B');
    PixelBuffer back;
    int depth = 0;
    ASSERT_TRUE(ReadBmp(file.data(), file.size(), back, &depth)) << bits;
    EXPECT_EQ(depth, bits);
    EXPECT_EQ(back.pixels, colour.pixels) << bits;
  }
  // Lower depths keep colours of their default tables exactly.
  PixelBuffer vga(9, 3);
  const std::uint32_t table[] = {0xFF000000, 0xFFFFFFFF, 0xFF800000, 0xFF00FF00, 0xFF0000FF, 0xFFC0C0C0};
  // The row width of 9 is no multiple of 6, so the second row starts at table[3] instead of
  // repeating the first.
  for (int i = 0; i < 27; ++i) vga.pixels[i] = table[i % 6];
  for (int bits : {4, 8}) {
    const TBytes file = WriteBmp(vga, bits);
    PixelBuffer back;
    ASSERT_TRUE(ReadBmp(file.data(), file.size(), back)) << bits;
    EXPECT_EQ(back.pixels, vga.pixels) << bits;
  }
  PixelBuffer bw(10, 2);
  for (int i = 0; i < 20; ++i) bw.pixels[i] = i % 3 ? 0xFFFFFFFF : 0xFF000000;
  const TBytes mono = WriteBmp(bw, 1);
  PixelBuffer back;
  ASSERT_TRUE(ReadBmp(mono.data(), mono.size(), back));
  EXPECT_EQ(back.pixels, bw.pixels);
  // File header, info header, two colour entries of 4 bytes, and two rows of 10 bits padded to 4
  // bytes make 70.
  EXPECT_EQ(mono.size(), 14u + 40u + 8u + 2u * 4u);
}

TEST(GdiBitmap, PngAndJpegRoundTrips) {
  const PixelBuffer alpha = Sample(6, 4, true);
  const TBytes png = WritePng(alpha);
  ASSERT_FALSE(png.empty());
  PixelBuffer back;
  ASSERT_TRUE(ReadPng(png.data(), png.size(), back));
  EXPECT_TRUE(back.hasAlpha);
  // Column 0 has alpha 0, so this also requires the colour of fully transparent pixels to survive.
  EXPECT_EQ(back.pixels, alpha.pixels);

  const PixelBuffer opaque = Sample(6, 4, false);
  const TBytes png2 = WritePng(opaque);
  ASSERT_TRUE(ReadPng(png2.data(), png2.size(), back));
  // The flag is still true from the first read, so ReadPng has to clear it.
  EXPECT_FALSE(back.hasAlpha);
  EXPECT_EQ(back.pixels, opaque.pixels);

  PixelBuffer flat(16, 16, 0xFF4080C0);
  const TBytes jpeg = WriteJpeg(flat, 95);
  ASSERT_FALSE(jpeg.empty());
  ASSERT_TRUE(ReadJpeg(jpeg.data(), jpeg.size(), back));
  ASSERT_EQ(back.width, 16);
  // JPEG is lossy, so each colour channel may be off by 3.
  for (int shift : {0, 8, 16}) EXPECT_NEAR((back.at(8, 8) >> shift) & 0xFF, (flat.at(8, 8) >> shift) & 0xFF, 3);
}

TEST(GdiBitmap, MalformedFilesAreRejected) {
  const TBytes bmp = WriteBmp(Sample(4, 4, false), 24);
  const TBytes png = WritePng(Sample(4, 4, false));
  const TBytes jpeg = WriteJpeg(Sample(4, 4, false));
  PixelBuffer out;
  // Four 24-bit pixels fill 12 bytes without padding, so the missing byte belongs to a pixel.
  EXPECT_FALSE(ReadBmp(bmp.data(), bmp.size() - 1, out));
  EXPECT_FALSE(ReadPng(png.data(), png.size() / 2, out));
  EXPECT_FALSE(ReadJpeg(jpeg.data(), 20, out));
  EXPECT_FALSE(ReadBmp(nullptr, 0, out));

  struct Patch {
    std::size_t at;
    std::uint32_t value;
  };
  const Patch patches[] = {
      {18, 0x7FFFFFFF},  // width
      {22, 0x80000000},  // height
      {14, 200000},      // header size
      {28, 7},           // bit count
      {30, 1},           // run-length compression
      {10, 0xFFFFFFF0},  // offset of the rows
      {46, 0xFFFFFFFF},  // colours used (with 8 bits below)
  };
  for (const Patch& p : patches) {
    TBytes bad = bmp;
    // At 8 bits a colour table is needed, which makes the count of colours matter.
    if (p.at == 46) bad[28] = 8;
    // The bit count has 16 bits; four bytes would run into the compression field at 30.
    std::memcpy(bad.data() + p.at, &p.value, p.at == 28 || p.at == 30 ? 2 : 4);
    EXPECT_FALSE(ReadBmp(bad.data(), bad.size(), out)) << p.at;
  }
}

TEST(GdiBitmap, PixelsToBitmapAndBack) {
  const PixelBuffer image = Sample(5, 4, false);
  HBITMAP bitmap = CreateBitmapFromPixels(image);
  ASSERT_NE(bitmap, nullptr);
  BITMAP bm;
  GetObject(bitmap, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 5);
  EXPECT_EQ(bm.bmHeight, 4);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  PixelBuffer back;
  ASSERT_TRUE(GetBitmapPixels(bitmap, back));
  EXPECT_EQ(back.pixels, image.pixels);
  DeleteObject(bitmap);
  EXPECT_FALSE(GetBitmapPixels(bitmap, back));
}

}  // namespace
}  // namespace qz
