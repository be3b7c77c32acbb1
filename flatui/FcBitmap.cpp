/*
 * Holds a picture as a 24-bit DIB section that is reached in two ways: as bytes in blue, green,
 * red order through rows_, and as a GDI bitmap through dc_ and canvas_. NewImage drops the old
 * picture with FreeImage and hands a fresh section to AttachImage; loading, copying and resizing
 * go through it. Draw picks a plain copy, a smooth or plain stretch, or TransparentDraw, which
 * combines the picture with the one-bit mask from MaskBitmap. The effects rewrite the pixels and
 * then call Changed.
 */
#include "flatui/FcBitmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace qz {

namespace {

Byte IntToByte(int v) { return static_cast<Byte>(std::clamp(v, 0, 255)); }
int TrimInt(int v, int low, int high) { return std::clamp(v, low, high); }
int RoundInt(double v) { return static_cast<int>(std::nearbyint(v)); }

// Blue sits in the lowest byte and red in the third, and the top byte is 0; a colour compared with
// the result needs the same layout.
TPackedColor PixelAt(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }
void SetPixel(std::uint8_t* p, TPackedColor c) {
  p[0] = c & 0xFF;
  p[1] = (c >> 8) & 0xFF;
  p[2] = (c >> 16) & 0xFF;
}

using ChannelTable = std::array<Byte, 256>;

// A 24-bit top-down DIB section of the size, and its bits.
HBITMAP MakeSection(int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biBitCount = 24;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

}  // namespace

TPackedColor ColorToPacked(TColor color) {
  // ColorToRGB resolves system colours first; then red and blue change places, so pure red
  // 0x0000FF becomes 0xFF0000.
  COLORREF c = ColorToRGB(color);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

TfcBitmap::TfcBitmap() : canvas_(new TCanvas) {}

TfcBitmap::~TfcBitmap() { FreeImage(); }

void TfcBitmap::FreeImage() {
  // The canvas lets go of the DC first, and the old bitmap is selected back because GDI does not
  // delete a bitmap that is still selected into a DC. Changed is not called here; callers that
  // need it do so themselves.
  canvas_->SetHandle(nullptr);
  if (dc_) {
    SelectObject(dc_, oldBitmap_);
    DeleteDC(dc_);
  }
  if (section_) DeleteObject(section_);
  dc_ = nullptr;
  section_ = nullptr;
  bits_ = nullptr;
  rows_.clear();
  mask_.reset();
  width_ = height_ = stride_ = 0;
}

void TfcBitmap::AttachImage(HBITMAP section, void* bits, int width, int height) {
  section_ = section;
  bits_ = static_cast<std::uint8_t*>(bits);
  width_ = width;
  height_ = height;
  // DIB rows are padded to four bytes: 5 pixels need 15 bytes and take 16.
  stride_ = (width * 3 + 3) & ~3;
  rows_.resize(height);
  for (int y = 0; y < height; ++y) rows_[y] = bits_ + static_cast<std::size_t>(y) * stride_;
  dc_ = CreateCompatibleDC(nullptr);
  oldBitmap_ = SelectObject(dc_, section_);
  canvas_->SetHandle(dc_);
  Changed();
}

void TfcBitmap::NewImage(int width, int height) {
  FreeImage();
  // The old picture is already gone here, so a size of zero or less, or a failed section, leaves
  // an empty image.
  if (width <= 0 || height <= 0) return;
  void* bits = nullptr;
  HBITMAP section = MakeSection(width, height, &bits);
  if (!section) return;
  std::memset(bits, 0xFF, static_cast<std::size_t>((width * 3 + 3) & ~3) * height);
  AttachImage(section, bits, width, height);
}

void TfcBitmap::SetSize(int width, int height) {
  if (width != width_ || height != height_) NewImage(width, height);
}

void TfcBitmap::StretchTo(int width, int height) {
  if (width == width_ && height == height_) return;
  TfcBitmap copy;
  // NewImage frees the pixels, so they are copied first. Only pixels go into copy, not the
  // transparency or stretching settings.
  CopyPixelsTo(copy);
  NewImage(width, height);
  if (!Empty() && !copy.Empty()) canvas_->StretchDraw(Rect(0, 0, width, height), &copy);
}

void TfcBitmap::CopyPixelsTo(TfcBitmap& dest) const {
  dest.NewImage(width_, height_);
  if (!Empty()) std::memcpy(dest.bits_, bits_, static_cast<std::size_t>(stride_) * height_);
}

// ---- loading and saving --------------------------------------------------------------------------------

void TfcBitmap::LoadFromBits(const std::uint8_t* bits, std::size_t size, int width, int height) {
  // The bytes must have this class's own layout, padded rows from the top down. Too few leave the
  // rest white, and surplus ones are ignored.
  NewImage(width, height);
  if (!Empty()) std::memcpy(bits_, bits, std::min(size, static_cast<std::size_t>(stride_) * height_));
}

void TfcBitmap::LoadFromBitmap(TBitmap* bitmap) {
  PixelBuffer pixels = bitmap->ToPixels();
  NewImage(pixels.width, pixels.height);
  PixelFormat = bitmap->PixelFormat();
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) SetPixel(Pixel(x, y), pixels.at(x, y) & 0xFFFFFF);
}

void TfcBitmap::LoadFromGraphic(TGraphic* graphic) {
  TOwned<TBitmap> bitmap(new TBitmap);
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(graphic->Width(), graphic->Height());
  bitmap->Canvas()->Draw(0, 0, graphic);
  LoadFromBitmap(bitmap.get());
}

void TfcBitmap::SaveToBitmap(TBitmap* bitmap) {
  bitmap->SetPixelFormat(PixelFormat);
  bitmap->SetSize(width_, height_);
  if (Empty()) return;
  // Makes Draw copy every pixel even when the picture is transparent. Without the flag Draw would
  // go to TransparentDraw, which itself calls SaveToBitmap.
  drawingToBitmap_ = true;
  try {
    Draw(bitmap->Canvas(), Rect(0, 0, width_, height_));
  } catch (...) {
    drawingToBitmap_ = false;
    throw;
  }
  drawingToBitmap_ = false;
}

void TfcBitmap::LoadFromStream(TStream* stream) {
  TOwned<TBitmap> bitmap(new TBitmap);
  bitmap->LoadFromStream(stream);
  LoadFromBitmap(bitmap.get());
}

void TfcBitmap::SaveToStream(TStream* stream) {
  TOwned<TBitmap> bitmap(new TBitmap);
  SaveToBitmap(bitmap.get());
  bitmap->SaveToStream(stream);
}

PixelBuffer TfcBitmap::ToPixels() {
  PixelBuffer pixels(width_, height_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) pixels.at(x, y) = 0xFF000000 | PixelAt(Pixel(x, y));
  return pixels;
}

void TfcBitmap::Assign(TPersistent* source) {
  auto* bitmap = dynamic_cast<TBitmap*>(source);
  if (!source || (bitmap && bitmap->Empty())) {
    FreeImage();
    Changed();
  } else if (bitmap) {
    PixelFormat = bitmap->PixelFormat();
    LoadFromBitmap(bitmap);
    SetTransparent(bitmap->Transparent());
  } else if (auto* graphic = dynamic_cast<TGraphic*>(source); graphic && !dynamic_cast<TfcBitmap*>(source)) {
    LoadFromGraphic(graphic);
  } else {
    // Another TfcBitmap comes this way, so that its AssignTo can copy the settings along with the
    // pixels.
    TGraphic::Assign(source);
  }
}

void TfcBitmap::AssignTo(TPersistent* dest) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
    SaveToBitmap(bitmap);
    bitmap->SetTransparent(Transparent());
    if (transparentColor_ != clNone) bitmap->SetTransparentColor(transparentColor_);
  } else if (auto* fc = dynamic_cast<TfcBitmap*>(dest)) {
    if (Empty()) {
      fc->FreeImage();
    } else {
      CopyPixelsTo(*fc);
      fc->SetTransparent(Transparent());
      fc->SmoothStretching = SmoothStretching;
      fc->transparentColor_ = transparentColor_;
      fc->PixelFormat = PixelFormat;
    }
    fc->Changed();
  } else {
    TGraphic::AssignTo(dest);
  }
}

// Copies the pixels aside and frees the GDI objects, so the image is empty until RestoreBackup. An
// empty image gives an empty backup, which RestoreBackup ignores.
void TfcBitmap::Backup() {
  backup_.assign(bits_, bits_ + static_cast<std::size_t>(stride_) * height_);
  backupWidth_ = width_;
  backupHeight_ = height_;
  FreeImage();
}

void TfcBitmap::RestoreBackup() {
  if (backup_.empty()) return;
  LoadFromBits(backup_.data(), backup_.size(), backupWidth_, backupHeight_);
  FreeBackup();
}

void TfcBitmap::FreeBackup() {
  backup_.clear();
  backup_.shrink_to_fit();
  backupWidth_ = backupHeight_ = 0;
}

// ---- drawing ---------------------------------------------------------------------------------------------

void TfcBitmap::Draw(TCanvas* canvas, const TRect& rect) {
  if (Empty()) return;
  if (RectWidth(rect) == width_ && RectHeight(rect) == height_) {
    if (Transparent() && !drawingToBitmap_)
      TransparentDraw(canvas, rect);
    else
      BitBlt(canvas->Handle(), rect.left, rect.top, width_, height_, dc_, 0, 0, SRCCOPY);
  } else if (SmoothStretching) {
    SmoothStretchDraw(canvas, rect);
  } else {
    StretchDraw(canvas, rect);
  }
}

void TfcBitmap::StretchDraw(TCanvas* canvas, const TRect& rect) {
  if (Empty()) return;
  if (Transparent()) {
    // The mask method works pixel for pixel, so the picture is first scaled into temp. With no
    // transparent colour set, temp takes its own top-left pixel as the key.
    TfcBitmap temp;
    temp.NewImage(RectWidth(rect), RectHeight(rect));
    if (temp.Empty()) return;
    StretchBlt(temp.dc_, 0, 0, temp.width_, temp.height_, dc_, 0, 0, width_, height_, SRCCOPY);
    temp.transparentColor_ = transparentColor_;
    temp.TransparentDraw(canvas, rect);
    return;
  }
  // Drops surplus rows and columns when shrinking; the default mode would combine them and darken
  // the picture.
  SetStretchBltMode(canvas->Handle(), COLORONCOLOR);
  StretchBlt(canvas->Handle(), rect.left, rect.top, RectWidth(rect), RectHeight(rect), dc_, 0, 0, width_, height_,
             SRCCOPY);
}

// Bilinear stretch in fixed point, with 32768 standing for 1. Neither picture may be empty, and
// the target size is a divisor.
void TfcBitmap::SmoothStretchInto(TfcBitmap& dest) const {
  const int dw = dest.width_, dh = dest.height_;
  if (dw == width_ && dh == height_) {
    std::memcpy(dest.bits_, bits_, static_cast<std::size_t>(stride_) * height_);
    return;
  }
  // From 3 columns to 4 the step is 2 * 32768 / 4 = 16384, so target column 1 lies halfway between
  // source columns 0 and 1.
  const int xstep = ((width_ - 1) * 32768) / dw;
  const int ystep = ((height_ - 1) * 32768) / dh;
  const int lastColumn = width_ - 1;
  for (int y = 0; y < dh; ++y) {
    const int sy = y * ystep;
    const std::uint8_t* row0 = rows_[sy >> 15];
    const std::uint8_t* row1 = rows_[std::min((sy >> 15) + 1, height_ - 1)];
    const int fy = sy & 0x7FFF, gy = 32768 - fy;
    std::uint8_t* out = dest.rows_[y];
    int sx = 0;
    for (int x = 0; x < dw; ++x, sx += xstep) {
      const int fx = sx & 0x7FFF, i = sx >> 15;
      // The four weights gy - t, t, fy - v and v add up to 32768, so an even area keeps its value
      // and no result passes 255.
      const int t = (fx * gy) >> 15, v = (fx * fy) >> 15;
      const std::uint8_t* a = row0 + i * 3;
      const std::uint8_t* b = row0 + std::min(i + 1, lastColumn) * 3;
      const std::uint8_t* c = row1 + i * 3;
      const std::uint8_t* d = row1 + std::min(i + 1, lastColumn) * 3;
      for (int ch = 0; ch < 3; ++ch)
        out[x * 3 + ch] = static_cast<std::uint8_t>((a[ch] * (gy - t) + b[ch] * t + c[ch] * (fy - v) + d[ch] * v) >> 15);
    }
  }
}

void TfcBitmap::SmoothStretchDraw(TCanvas* canvas, const TRect& rect) {
  if (Empty() || RectWidth(rect) <= 0 || RectHeight(rect) <= 0) return;
  TfcBitmap temp;
  temp.NewImage(RectWidth(rect), RectHeight(rect));
  if (temp.Empty()) return;
  SmoothStretchInto(temp);
  temp.transparentColor_ = transparentColor_;
  if (Transparent())
    temp.TransparentDraw(canvas, rect);
  else
    BitBlt(canvas->Handle(), rect.left, rect.top, temp.width_, temp.height_, temp.dc_, 0, 0, SRCCOPY);
}

void TfcBitmap::TileDraw(TCanvas* canvas, const TRect& rect) {
  if (Empty()) return;
  for (int y = 0; y < rect.bottom; y += height_)
    for (int x = 0; x < rect.right; x += width_) Draw(canvas, Bounds(x - rect.left, y - rect.top, width_, height_));
}

TBitmap* TfcBitmap::MaskBitmap() {
  if (!mask_) {
    TfcBitmap copy;
    CopyPixelsTo(copy);
    // Mask overwrites pixels, so it works on a copy. Without a set colour the top-left pixel is
    // the key; key pixels turn black, the rest white.
    copy.Mask(transparentColor_ != clNone ? ColorToPacked(transparentColor_) : PixelAt(Pixel(0, 0)));
    mask_.reset(new TBitmap);
    copy.SaveToBitmap(mask_.get());
    mask_->SetPixelFormat(pf1bit);
  }
  return mask_.get();
}

void TfcBitmap::TransparentDraw(TCanvas* canvas, const TRect& rect) {
  if (Empty()) return;
  const int w = RectWidth(rect), h = RectHeight(rect);
  TOwned<TBitmap> picture(new TBitmap);
  drawingToBitmap_ = true;
  SaveToBitmap(picture.get());
  drawingToBitmap_ = false;
  TOwned<TBitmap> work(new TBitmap);
  work->SetPixelFormat(pf24bit);
  work->SetSize(w, h);
  HDC workDC = work->Canvas()->Handle();
  BitBlt(workDC, 0, 0, w, h, canvas->Handle(), rect.left, rect.top, SRCCOPY);
  // A one-bit source takes these colours on a colour DC: mask bits of 1 become white and 0 black.
  SetBkColor(workDC, RGB(255, 255, 255));
  SetTextColor(workDC, RGB(0, 0, 0));
  constexpr DWORD kDestAndNotSource = 0x00220326;
  // XOR, mask, XOR again. With background 0x0F and picture 0xF0 the first step gives 0xFF. Where
  // the mask is white this becomes 0 and then 0xF0, the picture; where it is black, 0xFF stays and
  // turns back into 0x0F, the background.
  BitBlt(workDC, 0, 0, w, h, picture->Canvas()->Handle(), 0, 0, SRCINVERT);
  BitBlt(workDC, 0, 0, w, h, MaskBitmap()->Canvas()->Handle(), 0, 0, kDestAndNotSource);
  BitBlt(workDC, 0, 0, w, h, picture->Canvas()->Handle(), 0, 0, SRCINVERT);
  BitBlt(canvas->Handle(), rect.left, rect.top, w, h, workDC, 0, 0, SRCCOPY);
}

// ---- effects ---------------------------------------------------------------------------------------------

void TfcBitmap::MapChannels(const Byte* blue, const Byte* green, const Byte* red) {
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* p = rows_[y];
    for (int x = 0; x < width_; ++x, p += 3) {
      p[0] = blue[p[0]];
      p[1] = green[p[1]];
      p[2] = red[p[2]];
    }
  }
  Changed();
}

void TfcBitmap::Grayscale() {
  ChannelTable third;
  // The thirds are cut before adding, so the sum is at most 3 * 85 = 255 and fits a byte; 200, 100
  // and 50 give 66 + 33 + 16 = 115.
  for (int i = 0; i < 256; ++i) third[i] = static_cast<Byte>(i / 3);
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* p = rows_[y];
    for (int x = 0; x < width_; ++x, p += 3) p[0] = p[1] = p[2] = third[p[0]] + third[p[1]] + third[p[2]];
  }
  Changed();
}

void TfcBitmap::Invert() {
  ChannelTable table;
  for (int i = 0; i < 256; ++i) table[i] = static_cast<Byte>(255 - i);
  MapChannels(table.data());
}

// amount counts in 256ths of the way to white, or to black when negative: 100 becomes 177 for 128
// and 50 for -128.
void TfcBitmap::Lightness(int amount) {
  ChannelTable table;
  for (int c = 0; c < 256; ++c)
    table[c] = IntToByte(amount > 0 ? c + ((amount * (255 - c)) >> 8) : c - ((c * std::abs(amount)) >> 8));
  MapChannels(table.data());
}

void TfcBitmap::Contrast(int amount) {
  ChannelTable table;
  for (int c = 0; c < 256; ++c) {
    // The distance from 128 is widened, or narrowed for a negative amount: with 128, 200 becomes
    // 236 and 50 becomes 11.
    int d = (std::abs(128 - c) * amount) / 256;
    table[c] = IntToByte(c < 127 ? c - d : c + d);
  }
  MapChannels(table.data());
}

void TfcBitmap::Saturation(int amount) {
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* p = rows_[y];
    for (int x = 0; x < width_; ++x, p += 3) {
      // The grey is fixed before the channels change. An amount of 256 leaves the colour as it is
      // and 0 gives plain grey; with 128, grey 100 and a channel of 210 give 100 + 105 - 50 = 155.
      const int grey = p[0] / 3 + p[1] / 3 + p[2] / 3;
      for (int ch = 0; ch < 3; ++ch) p[ch] = IntToByte(grey + ((amount * p[ch]) >> 8) - ((amount * grey) >> 8));
    }
  }
  Changed();
}

void TfcBitmap::AddColor(int r, int g, int b) {
  ChannelTable blue, green, red;
  for (int c = 0; c < 256; ++c) {
    blue[c] = IntToByte(c + b);
    green[c] = IntToByte(c + g);
    red[c] = IntToByte(c + r);
  }
  MapChannels(blue.data(), green.data(), red.data());
}

void TfcBitmap::ShiftColor(int r, int g, int b) {
  const bool keyed = transparentColor_ != clNone;
  const TPackedColor key = keyed ? ColorToPacked(transparentColor_) : 0;
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* p = rows_[y];
    for (int x = 0; x < width_; ++x, p += 3) {
      // Key pixels keep their colour, or they would no longer match the transparent colour.
      if (keyed && PixelAt(p) == key) continue;
      // 192 is the neutral setting: 212 adds 20, 172 takes 20 away.
      p[0] = IntToByte(p[0] + b - 192);
      p[1] = IntToByte(p[1] + g - 192);
      p[2] = IntToByte(p[2] + r - 192);
    }
  }
  Changed();
}

void TfcBitmap::Mask(TPackedColor color) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) SetPixel(Pixel(x, y), PixelAt(Pixel(x, y)) == color ? 0 : 0xFFFFFF);
  Changed();
}

void TfcBitmap::ReplaceColor(TPackedColor newColor, TPackedColor oldColor) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (PixelAt(Pixel(x, y)) == oldColor) SetPixel(Pixel(x, y), newColor);
  Changed();
}

// Averages the four diagonal neighbours at distance a; beyond an edge the edge pixel counts. It
// works in place, so later pixels read some values that are already blurred.
void TfcBitmap::Blur(int a) {
  const int w = width_ - 1, h = height_ - 1;
  for (int y = 0; y <= h; ++y)
    for (int x = 0; x <= w; ++x) {
      const std::uint8_t* q[4] = {Pixel(TrimInt(x + a, 0, w), TrimInt(y + a, 0, h)),
                                  Pixel(TrimInt(x + a, 0, w), TrimInt(y - a, 0, h)),
                                  Pixel(TrimInt(x - a, 0, w), TrimInt(y + a, 0, h)),
                                  Pixel(TrimInt(x - a, 0, w), TrimInt(y - a, 0, h))};
      std::uint8_t* p = Pixel(x, y);
      for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<std::uint8_t>((q[0][ch] + q[1][ch] + q[2][ch] + q[3][ch]) >> 2);
    }
  Changed();
}

void TfcBitmap::SoftBlur(int steps) {
  for (int n = steps; n >= 1; --n) Blur(n);
}

void TfcBitmap::Sharpen(int a) {
  const int w = width_ - 1, h = height_ - 1;
  for (int y = 0; y <= h; ++y)
    for (int x = 0; x <= w; ++x) {
      static constexpr int kAround[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
      int sum[3] = {0, 0, 0};
      for (const auto& d : kAround) {
        const std::uint8_t* q = Pixel(TrimInt(x + d[0] * a, 0, w), TrimInt(y + d[1] * a, 0, h));
        for (int ch = 0; ch < 3; ++ch) sum[ch] += q[ch];
      }
      std::uint8_t* p = Pixel(x, y);
      // Twice the pixel less the mean of its eight neighbours: an even area stays as it is, and
      // 100 among eighties becomes (25600 - 10240) / 128 = 120.
      for (int ch = 0; ch < 3; ++ch) p[ch] = IntToByte((256 * p[ch] - 16 * sum[ch]) / 128);
    }
  Changed();
}

void TfcBitmap::Emboss() {
  if (Empty()) return;
  // The last two rows use one pixel as it was before the effect (clamped into a one-column picture).
  std::uint8_t last[3];
  std::memcpy(last, Pixel(std::min(1, width_ - 1), height_ - 1), 3);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      // The neighbour to the right and below has not been rewritten yet in this scan, so no copy
      // of the picture is needed.
      const std::uint8_t* d = y < height_ - 2 ? Pixel(std::min(x + 1, width_ - 1), y + 1) : last;
      std::uint8_t* p = Pixel(x, y);
      for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<std::uint8_t>((p[ch] + 255 - d[ch]) >> 1);
    }
  Changed();
}

void TfcBitmap::Flip(bool horizontal) {
  if (horizontal) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_ / 2; ++x) std::swap_ranges(Pixel(x, y), Pixel(x, y) + 3, Pixel(width_ - 1 - x, y));
  } else {
    for (int y = 0; y < height_ / 2; ++y) std::swap_ranges(rows_[y], rows_[y] + width_ * 3, rows_[height_ - 1 - y]);
  }
  Changed();
}

void TfcBitmap::Rotate(TPoint centre, double angle) {
  if (Empty()) return;
  // A negative coordinate stands for the middle of the picture.
  if (centre.x < 0) centre.x = width_ / 2;
  if (centre.y < 0) centre.y = height_ / 2;
  TfcBitmap source;
  CopyPixelsTo(source);
  // Read before the loop overwrites that corner; it fills the places whose source lies outside.
  const TPackedColor fill = PixelAt(Pixel(0, 0));
  const double t = -angle * std::numbers::pi / 180, cs = std::cos(t), sn = std::sin(t);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      // Each target pixel looks up its source, so no holes appear. Doubled offsets plus 1 address
      // pixel centres: turning a width of 4 by 180 degrees about 2, x = 0 has xd = -3, which turns
      // into 3 and gives sx = 2 + 1 = 3.
      const int xd = 2 * (x - centre.x) + 1, yd = 2 * (y - centre.y) + 1;
      const int sx = centre.x + (RoundInt(xd * cs - yd * sn) - 1) / 2;
      const int sy = centre.y + (RoundInt(xd * sn + yd * cs) - 1) / 2;
      SetPixel(Pixel(x, y), sx >= 0 && sx < width_ && sy >= 0 && sy < height_ ? PixelAt(source.Pixel(sx, sy)) : fill);
    }
  Changed();
}

void TfcBitmap::Spray(int amount, std::mt19937& random) {
  auto draw = [&random](int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(random); };
  const int w = width_ - 1, h = height_ - 1;
  for (int y = 0; y <= h; ++y)
    for (int x = 0; x <= w; ++x) {
      const int c = draw(amount);
      // The shift runs from 1 - c to c, so from -2 to 3 for c = 3; the edges hold the result
      // inside.
      const int sx = TrimInt(x + c - draw(2 * c), 0, w);
      const int sy = TrimInt(y + c - draw(2 * c), 0, h);
      // The source can be the pixel itself, an overlap that memcpy does not allow.
      std::memmove(Pixel(x, y), Pixel(sx, sy), 3);
    }
  Changed();
}

void TfcBitmap::Wave(bool wrap, int amplitude, int rowPeriod, int columnPeriod) {
  if (rowPeriod == 0 || columnPeriod == 0 || Empty()) return;
  TfcBitmap source;
  CopyPixelsTo(source);
  // Without wrap, places that find no source stay white.
  std::memset(bits_, 0xFF, static_cast<std::size_t>(stride_) * height_);
  const int w = width_, h = height_;
  for (int x = 0; x < w; ++x) {
    int s = RoundInt(amplitude * std::sin(static_cast<double>(x) / columnPeriod));
    // Brings s into 0 to h - 1: with h = 10, -3 becomes 6 and 12 becomes 12 % 9 = 3. A height of 1
    // is kept away from the modulo by zero.
    if (wrap) {
      if (s < 0)
        s = h - ((-s) % h) - 1;
      else if (s >= h)
        s = h > 1 ? s % (h - 1) : 0;
    }
    for (int y = 0; y < h; ++y) {
      int sy = s + y;
      int sx = x + RoundInt(amplitude * std::sin(static_cast<double>(y) / rowPeriod));
      if (wrap) {
        sy %= h;
        if (sx < 0)
          sx = w - ((-sx) % w) - 1;
        else if (sx >= w)
          sx %= w;
      } else {
        // sy grows with y, so nothing further down can match; a negative sy can still come into
        // range, hence the continue below.
        if (sy >= h) break;
        if (sy < 0 || sx < 0 || sx >= w) continue;
      }
      std::memcpy(Pixel(x, y), source.Pixel(sx, sy), 3);
    }
  }
  Changed();
}

}  // namespace qz
