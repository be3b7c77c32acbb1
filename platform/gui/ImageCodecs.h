// 32-bit pixel buffers and the BMP, PNG and JPEG file formats, for the picture classes of the controls layer.
#pragma once

#include "platform/gui/Gdi.h"
#include "platform/rtl/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz {

struct PixelBuffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, rows top-down
  bool hasAlpha = false;              // the alpha bytes carry transparency

  PixelBuffer() = default;
  PixelBuffer(int w, int h, std::uint32_t fill = 0xFF000000)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A BMP file (BITMAPFILEHEADER, BITMAPINFOHEADER or a later header; 1, 4, 8, 16, 24 and 32 bits, uncompressed
// or bit fields). `bitCount` receives the file's depth. False for anything malformed.
bool ReadBmp(const Byte* data, std::size_t size, PixelBuffer& out, int* bitCount = nullptr);
// A packed DIB: BITMAPINFOHEADER, colour table and rows (the clipboard's form).
bool ReadDib(const Byte* data, std::size_t size, PixelBuffer& out, int* bitCount = nullptr);
// BMP file of 1, 4, 8, 24 or 32 bits (lower depths use the default colour tables). Empty for bad arguments.
TBytes WriteBmp(const PixelBuffer& image, int bitCount = 24);

bool ReadPng(const Byte* data, std::size_t size, PixelBuffer& out);
TBytes WritePng(const PixelBuffer& image);

bool ReadJpeg(const Byte* data, std::size_t size, PixelBuffer& out);
TBytes WriteJpeg(const PixelBuffer& image, int quality = 90);

// Bitmaps from and to pixel buffers (the alpha bytes travel unchanged).
HBITMAP CreateBitmapFromPixels(const PixelBuffer& image);
bool GetBitmapPixels(HBITMAP bitmap, PixelBuffer& out);

}  // namespace qz
