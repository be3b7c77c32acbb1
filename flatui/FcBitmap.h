// A 24-bit picture held as a top-down device-independent section, with in-place pixel effects.
#pragma once

#include "platform/controls/Graphics.h"

#include <cstdint>
#include <random>
#include <vector>

namespace qz {

// A colour packed as a pixel reads from memory: red * 65536 + green * 256 + blue.
using TPackedColor = std::uint32_t;
TPackedColor ColorToPacked(TColor color);

class TfcBitmap : public TGraphic {
  QZ_CLASS(TfcBitmap, TGraphic)

 public:
  TfcBitmap();
  ~TfcBitmap() override;
  void Assign(TPersistent* source) override;

  bool Empty() const override { return !section_; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int width) override { SetSize(width, height_); }
  void SetHeight(int height) override { SetSize(width_, height); }
  // A new size loses the picture (the new one is white); the same size keeps it.
  void SetSize(int width, int height);
  // Resamples the picture to the new size.
  void StretchTo(int width, int height);
  void NewImage(int width, int height);
  void FreeImage();

  // Bytes per row: width * 3 padded to a multiple of 4.
  int Stride() const { return stride_; }
  // The pixels of a row (blue, green, red per pixel); row 0 is the top.
  std::uint8_t* ScanLine(int row) const { return rows_[row]; }
  TCanvas* Canvas() const { return canvas_.get(); }

  TColor TransparentColor() const { return transparentColor_; }
  void SetTransparentColor(TColor color) { transparentColor_ = color; }
  bool SmoothStretching = false;
  TPixelFormat PixelFormat = pf24bit;

  void LoadFromBitmap(TBitmap* bitmap);
  void LoadFromGraphic(TGraphic* graphic);
  // 24-bit rows in this class's layout (top-down, padded), `size` bytes.
  void LoadFromBits(const std::uint8_t* bits, std::size_t size, int width, int height);
  void SaveToBitmap(TBitmap* bitmap);
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  PixelBuffer ToPixels() override;

  // Keeps the pixels in memory and frees the image; RestoreBackup makes it again.
  void Backup();
  void RestoreBackup();
  void FreeBackup();

  void Draw(TCanvas* canvas, const TRect& rect) override;
  void StretchDraw(TCanvas* canvas, const TRect& rect);
  void SmoothStretchDraw(TCanvas* canvas, const TRect& rect);
  void TileDraw(TCanvas* canvas, const TRect& rect);
  // Pixels of the key colour (TransparentColor, else the top-left pixel) leave the canvas unchanged.
  void TransparentDraw(TCanvas* canvas, const TRect& rect);
  // The picture resampled into `dest` (of another size) by bilinear weights in 15-bit fixed point.
  void SmoothStretchInto(TfcBitmap& dest) const;

  // Effects, in place.
  void Grayscale();
  void Invert();
  void Lightness(int amount);
  void Contrast(int amount);
  void Saturation(int amount);
  void AddColor(int r, int g, int b);
  void ShiftColor(int r, int g, int b);
  void Mask(TPackedColor color);
  void ReplaceColor(TPackedColor newColor, TPackedColor oldColor);
  void Blur(int distance);
  void SoftBlur(int steps);
  void Sharpen(int distance);
  void Emboss();
  void Flip(bool horizontal);
  void Rotate(TPoint centre, double angle);
  void Spray(int amount, std::mt19937& random);
  void Wave(bool wrap, int amplitude, int rowPeriod, int columnPeriod);

 protected:
  void AssignTo(TPersistent* dest) override;

 private:
  void AttachImage(HBITMAP section, void* bits, int width, int height);
  void CopyPixelsTo(TfcBitmap& dest) const;
  // Maps every byte of the picture through one table per channel (blue, green, red).
  void MapChannels(const Byte* blue, const Byte* green, const Byte* red);
  void MapChannels(const Byte* table) { MapChannels(table, table, table); }
  TBitmap* MaskBitmap();
  std::uint8_t* Pixel(int x, int y) const { return rows_[y] + x * 3; }

  int width_ = 0, height_ = 0, stride_ = 0;
  HBITMAP section_ = nullptr;
  std::uint8_t* bits_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  TOwned<TCanvas> canvas_;
  std::vector<std::uint8_t*> rows_;
  TColor transparentColor_ = clNone;
  TOwned<TBitmap> mask_;
  std::vector<std::uint8_t> backup_;
  int backupWidth_ = 0, backupHeight_ = 0;
  bool drawingToBitmap_ = false;
};

}  // namespace qz
