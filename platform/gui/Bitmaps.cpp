// Bitmaps: device-dependent and DIB sections, DIB rows in Windows layout, GetDIBits/SetDIBits/StretchDIBits.
#include "platform/gui/GdiQt.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace qz {

namespace {

// The limit is 268435456 pixels, which a 16384 by 16384 bitmap just meets. At four bytes per pixel
// that is 1 GiB.
constexpr long long kMaxPixels = 1LL << 28;

// Copies the header instead of casting the pointer, because a byte buffer promises no alignment.
BITMAPINFOHEADER ReadHeader(const Byte* info) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, info, sizeof h);
  return h;
}

bool HasMaskFields(const BITMAPINFOHEADER& h) {
  return h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32);
}

struct Masks {
  DWORD r, g, b;
};

// Without mask fields, 16-bit pixels are read as 5-5-5 and other depths as 8 bits per channel.
// With them, the masks start at offset 40 in both layouts: right after a 40-byte header, or as
// fields inside a longer one.
Masks ReadMasks(const BITMAPINFOHEADER& h, const Byte* info) {
  if (!HasMaskFields(h)) {
    if (h.biBitCount == 16) return {0x7C00, 0x03E0, 0x001F};
    return {0xFF0000, 0x00FF00, 0x0000FF};
  }
  DWORD m[3];
  std::memcpy(m, info + 40, sizeof m);
  return {m[0], m[1], m[2]};
}

// The value of a masked field scaled to 0..255.
int Channel(DWORD pixel, DWORD mask) {
  // Tested first because the loop below looks for a set bit and would not find one in a zero mask.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  // The mask moved down is also the largest field value. Pixel 0x4000 with mask 0x7C00 gives shift
  // 10, max 31 and field 16, so the result is 16 * 255 / 31 = 131.
  const DWORD max = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

// The 12 bytes of masks are skipped just for a 40-byte header; a longer header already counts them
// in biSize.
const RGBQUAD* ColorTable(const BITMAPINFOHEADER& h, const Byte* info) {
  return reinterpret_cast<const RGBQUAD*>(info + h.biSize + (HasMaskFields(h) && h.biSize == 40 ? 12 : 0));
}

QRgb FromQuad(const RGBQUAD& q) { return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue); }

// Call this after ValidDibHeader, whose pixel limit excludes the lowest int, a height that cannot
// be negated.
int Rows(const BITMAPINFOHEADER& h) { return h.biHeight < 0 ? -h.biHeight : h.biHeight; }

// Visual row (top-down) of scan line `scan` of a DIB.
int VisualRow(const BITMAPINFOHEADER& h, int scan) { return h.biHeight < 0 ? scan : Rows(h) - 1 - scan; }

}  // namespace

bool ValidDibHeader(const BITMAPINFOHEADER& h) {
  // Widened before the sign change, so the lowest int does not overflow. The product below is then
  // computed in 64 bits too.
  const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
  if (h.biSize < 40 || h.biWidth <= 0 || height == 0 || h.biWidth * height > kMaxPixels) return false;
  // Run-length and other compressed forms are refused because the row loops find pixels at a fixed
  // stride.
  switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24: return h.biCompression == BI_RGB;
    case 16:
    case 32: return h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS;
    default: return false;
  }
}

// For palette depths a biClrUsed of 0 means a full table and larger values are cut to it: at 8
// bits, 0 gives 256, 20 gives 20 and 300 gives 256. Deeper formats need no table, but may carry
// one, counted up to 256.
int DibColorCount(const BITMAPINFOHEADER& h) {
  if (h.biBitCount <= 8) {
    const DWORD full = 1u << h.biBitCount;
    return static_cast<int>(h.biClrUsed ? std::min(h.biClrUsed, full) : full);
  }
  return static_cast<int>(std::min<DWORD>(h.biClrUsed, 256));
}

// Bytes of masks and colours that follow the header. A 4-bit DIB with biClrUsed 0 has 16 * 4 = 64;
// a 16-bit one with masks and no colours has 12.
std::size_t DibTableSize(const BITMAPINFOHEADER& h) {
  return (HasMaskFields(h) && h.biSize == 40 ? 12 : 0) + static_cast<std::size_t>(DibColorCount(h)) * 4;
}

// Depths 1, 4 and 8 give 2, 16 and 256 entries, the same counts as DibColorCount with biClrUsed 0.
// Callers copy whole palettes on the strength of that match.
std::vector<RGBQUAD> DefaultPalette(int bitCount) {
  std::vector<RGBQUAD> colors;
  const auto add = [&](int r, int g, int b) {
    colors.push_back(RGBQUAD{static_cast<Byte>(b), static_cast<Byte>(g), static_cast<Byte>(r), 0});
  };
  if (bitCount == 1) {
    add(0, 0, 0);
    add(255, 255, 255);
    return colors;
  }
  static constexpr int kVga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                      {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                      {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                      {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  for (const auto& c : kVga) add(c[0], c[1], c[2]);
  if (bitCount == 8) {
    // The 16 fixed colours and the 6 * 6 * 6 cube make 232 entries; the last 24 are filled with
    // black so that an 8-bit index has an entry.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) add(r * 51, g * 51, b * 51);
    while (colors.size() < 256) add(0, 0, 0);
  }
  return colors;
}

bool DecodeDib(const Byte* info, const Byte* bits, QImage& out, int start, int lines) {
  const BITMAPINFOHEADER h = ReadHeader(info);
  if (!ValidDibHeader(h) || !bits) return false;
  const int width = h.biWidth, height = Rows(h);
  // An image of the right size and format is reused, so rows outside the decoded range keep their
  // pixels. SetDIBits depends on this for partial updates; a new image starts black instead.
  if (out.size() != QSize(width, height) || out.format() != QImage::Format_RGB32) {
    out = QImage(width, height, QImage::Format_RGB32);
    if (out.isNull()) return false;
    out.fill(Qt::black);
  }
  // A negative count means the rest of the DIB, and a count that is too large is cut to what
  // remains after start.
  if (lines < 0) lines = height - start;
  lines = std::min(lines, height - start);
  const int stride = DibStride(width, h.biBitCount);
  const RGBQUAD* colors = ColorTable(h, info);
  const int colorCount = DibColorCount(h);
  const Masks masks = ReadMasks(h, info);
  const auto color = [&](unsigned index) {
    // A short table is legal, so pixels may hold indexes beyond it. With biClrUsed 20, index 30
    // becomes black instead of reading past the table.
    return index < static_cast<unsigned>(colorCount) ? FromQuad(colors[index]) : qRgb(0, 0, 0);
  };
  for (int i = 0; i < lines; ++i) {
    const Byte* row = bits + static_cast<std::size_t>(i) * stride;
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(VisualRow(h, start + i)));
    for (int x = 0; x < width; ++x) {
      switch (h.biBitCount) {
        // The leftmost pixel is the highest bit. For x = 10 this reads row[1] and shifts it right
        // by 5.
        case 1: line[x] = color((row[x >> 3] >> (7 - (x & 7))) & 1); break;
        // Even columns use the high half of the byte, odd columns the low half.
        case 4: line[x] = color((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF); break;
        case 8: line[x] = color(row[x]); break;
        case 16: {
          const DWORD px = row[2 * x] | (row[2 * x + 1] << 8);
          line[x] = qRgb(Channel(px, masks.r), Channel(px, masks.g), Channel(px, masks.b));
          break;
        }
        case 24: line[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
        case 32: {
          DWORD px;
          std::memcpy(&px, row + 4 * x, 4);
          // Plain 32-bit pixels are taken whole, including the fourth byte. EncodeDib writes them
          // back whole, so a decode and encode round trip keeps that byte.
          line[x] = h.biCompression == BI_BITFIELDS
                        ? qRgb(Channel(px, masks.r), Channel(px, masks.g), Channel(px, masks.b))
                        : px;
          break;
        }
        default: break;
      }
    }
  }
  return true;
}

namespace {

// Maps a colour to the table index with the smallest squared RGB distance and remembers the
// answer, since images repeat colours. It keeps just a pointer to the table, which must outlive
// it.
class NearestColor {
 public:
  NearestColor(const RGBQUAD* colors, int count) : colors_(colors), count_(count) {}
  unsigned operator()(QRgb c) {
    // Drops the alpha byte so that equal colours share one cache entry.
    c &= 0xFFFFFF;
    auto it = cache_.find(c);
    if (it != cache_.end()) return it->second;
    unsigned best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < count_; ++i) {
      const int dr = colors_[i].rgbRed - qRed(c), dg = colors_[i].rgbGreen - qGreen(c),
                db = colors_[i].rgbBlue - qBlue(c);
      const int distance = dr * dr + dg * dg + db * db;
      // The strict comparison gives ties to the lowest index, so black maps to entry 0 of the
      // default palette although later entries are black too.
      if (distance < bestDistance) bestDistance = distance, best = static_cast<unsigned>(i);
    }
    cache_.emplace(c, best);
    return best;
  }

 private:
  const RGBQUAD* colors_;
  int count_;
  std::unordered_map<QRgb, unsigned> cache_;
};

// The reverse of Channel: scales 0..255 to the width of the mask and moves it into place.
DWORD Pack(int value, DWORD mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const DWORD max = mask >> shift;
  // Adding 127 rounds to nearest. For 131 and mask 0x7C00, (131 * 31 + 127) / 255 = 16, the field
  // Channel started from; without rounding it would be 15 and drift darker on round trips.
  return ((static_cast<DWORD>(value) * max + 127) / 255) << shift;
}

}  // namespace

// Writes the image into the DIB layout that info describes, with bits again addressing line start.
// Pixels are read as QRgb, so the image must be 32-bit. An invalid header or null bits leaves the
// buffer untouched.
void EncodeDib(const QImage& image, const Byte* info, Byte* bits, int start, int lines) {
  const BITMAPINFOHEADER h = ReadHeader(info);
  if (!ValidDibHeader(h) || !bits) return;
  // The narrower of both widths is used, while the stride below still follows the DIB; columns the
  // image lacks keep their old bytes.
  const int width = std::min<int>(h.biWidth, image.width());
  const int height = Rows(h);
  if (lines < 0) lines = height - start;
  lines = std::min(lines, height - start);
  const int stride = DibStride(h.biWidth, h.biBitCount);
  NearestColor nearest(ColorTable(h, info), DibColorCount(h));
  const Masks masks = ReadMasks(h, info);
  for (int i = 0; i < lines; ++i) {
    Byte* row = bits + static_cast<std::size_t>(i) * stride;
    const int visual = VisualRow(h, start + i);
    // A DIB taller than the image has rows with no source; they are left as they are.
    if (visual >= image.height()) continue;
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(visual));
    for (int x = 0; x < width; ++x) {
      const QRgb c = line[x];
      switch (h.biBitCount) {
        case 1: {
          const Byte bit = static_cast<Byte>(0x80 >> (x & 7));
          // Changes one bit and keeps its neighbours, which belong to other pixels of the same
          // byte.
          row[x >> 3] = nearest(c) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
          break;
        }
        case 4: {
          const unsigned v = nearest(c);
          row[x >> 1] = (x & 1) ? static_cast<Byte>((row[x >> 1] & 0xF0) | v)
                                : static_cast<Byte>((row[x >> 1] & 0x0F) | (v << 4));
          break;
        }
        case 8: row[x] = static_cast<Byte>(nearest(c)); break;
        case 16: {
          const DWORD px = Pack(qRed(c), masks.r) | Pack(qGreen(c), masks.g) | Pack(qBlue(c), masks.b);
          row[2 * x] = static_cast<Byte>(px);
          row[2 * x + 1] = static_cast<Byte>(px >> 8);
          break;
        }
        case 24:
          row[3 * x] = static_cast<Byte>(qBlue(c));
          row[3 * x + 1] = static_cast<Byte>(qGreen(c));
          row[3 * x + 2] = static_cast<Byte>(qRed(c));
          break;
        case 32: {
          const DWORD px = h.biCompression == BI_BITFIELDS
                               ? Pack(qRed(c), masks.r) | Pack(qGreen(c), masks.g) | Pack(qBlue(c), masks.b)
                               : c;
          std::memcpy(row + 4 * x, &px, 4);
          break;
        }
        default: break;
      }
    }
  }
}

// Refreshes the image from the DIB bytes, which the program can change through its own pointer.
// Needed before the image is read or partly changed; does nothing for other bitmaps.
void BitmapObject::Pull() {
  if (IsDib()) DecodeDib(dibInfo.data(), dibBits.get(), image);
}

// Writes the image back to the DIB bytes after a change, so that the program's pointer shows it
// and a later Pull does not undo it.
void BitmapObject::Push() {
  if (IsDib()) EncodeDib(image, dibInfo.data(), dibBits.get());
}

HBITMAP CreateBitmapFromImage(QImage image, bool mono) {
  if (image.isNull()) return nullptr;
  auto b = std::make_unique<BitmapObject>();
  // The DIB code here casts scan lines to QRgb, so other formats are converted first.
  b->image = image.format() == QImage::Format_RGB32 ? std::move(image) : image.convertToFormat(QImage::Format_RGB32);
  b->mono = mono;
  b->bitsPixel = mono ? 1 : 32;
  return RegisterObject(std::move(b));
}

namespace {

HBITMAP BlankBitmap(int width, int height, bool mono) {
  // The cast makes the product 64-bit before it is compared with the limit.
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxPixels) return nullptr;
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return nullptr;
  image.fill(mono ? Qt::white : Qt::black);
  return CreateBitmapFromImage(std::move(image), mono);
}

HBITMAP OnePixelMono() { return BlankBitmap(1, 1, true); }

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits) {
  const UINT depth = planes * bitCount;
  if (width < 0 || height < 0 || planes > 32 || bitCount > 32) return nullptr;
  // A zero width or height yields a 1 by 1 monochrome bitmap, not a failure.
  if (width == 0 || height == 0) return OnePixelMono();
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return nullptr;
  HBITMAP result = BlankBitmap(width, height, depth == 1);
  auto* bmp = BitmapOf(result);
  if (!bmp) return nullptr;
  // Replaces the 1 or 32 set at creation with the requested depth, which GetBitmapBits uses for
  // its row layout. The image itself stays 32-bit.
  bmp->bitsPixel = static_cast<int>(depth);
  if (bits) {
    // Rows are word-aligned and top-down: repack them as a top-down DIB.
    std::vector<Byte> info(40 + DefaultPalette(static_cast<int>(depth)).size() * 4);
    BITMAPINFOHEADER h;
    h.biWidth = width;
    // A negative height marks the rows as top-down.
    h.biHeight = -height;
    h.biBitCount = static_cast<Word>(depth);
    std::memcpy(info.data(), &h, sizeof h);
    const auto palette = depth <= 8 ? DefaultPalette(static_cast<int>(depth)) : std::vector<RGBQUAD>{};
    if (!palette.empty()) std::memcpy(info.data() + 40, palette.data(), palette.size() * 4);
    // Rounds up to 16 bits: 10 pixels at 1 bit give (10 + 15) / 16 * 2 = 2 bytes, whereas a DIB
    // row takes 4. The rest of the zeroed DIB row is padding.
    const int wordStride = ((width * static_cast<int>(depth) + 15) / 16) * 2;
    const int dibStride = DibStride(width, static_cast<int>(depth));
    std::vector<Byte> rows(static_cast<std::size_t>(dibStride) * height);
    for (int y = 0; y < height; ++y)
      std::memcpy(rows.data() + static_cast<std::size_t>(y) * dibStride,
                  static_cast<const Byte*>(bits) + static_cast<std::size_t>(y) * wordStride, wordStride);
    DecodeDib(info.data(), rows.data(), bmp->image);
  }
  return result;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  auto* d = DcOf(dc);
  if (!d || width < 0 || height < 0) return nullptr;
  if (width == 0 || height == 0) return OnePixelMono();
  // Only a memory DC passes on the monochrome kind of its selected bitmap; other DCs get a colour
  // bitmap.
  auto* current = d->memory ? static_cast<BitmapObject*>(d->state.bitmap.get()) : nullptr;
  const bool mono = current && current->mono;
  HBITMAP result = BlankBitmap(width, height, mono);
  // BlankBitmap makes monochrome bitmaps white, but this call starts them black.
  if (auto* bmp = BitmapOf(result); bmp && mono) bmp->image.fill(Qt::black);
  return result;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset) {
  // Cleared first, so the caller does not keep an old pointer when a later step fails.
  if (bits) *bits = nullptr;
  if (!info || section || offset) return nullptr;
  if (dc && !DcOf(dc)) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Only the 40-byte header is accepted, because masks and colours are copied from offset 40
  // below.
  if (!ValidDibHeader(h) || h.biSize != 40) return nullptr;
  auto b = std::make_unique<BitmapObject>();
  const std::size_t table = DibTableSize(h);
  b->dibInfo.resize(40 + table);
  std::memcpy(b->dibInfo.data(), info, 40);
  if (usage == DIB_PAL_COLORS || h.biBitCount > 8) {
    // Above 8 bits just the masks are copied; the optional colours stay zero, as the pixels do not
    // index them.
    if (HasMaskFields(h)) std::memcpy(b->dibInfo.data() + 40, reinterpret_cast<const Byte*>(info) + 40, 12);
    if (h.biBitCount <= 8) {
      const auto palette = DefaultPalette(h.biBitCount);
      std::memcpy(b->dibInfo.data() + 40, palette.data(), std::min(table, palette.size() * 4));
    }
  } else {
    std::memcpy(b->dibInfo.data() + 40, reinterpret_cast<const Byte*>(info) + 40, table);
  }
  const std::size_t size = static_cast<std::size_t>(DibStride(h.biWidth, h.biBitCount)) * Rows(h);
  // The trailing parentheses zero the bytes, and nothrow turns a failed allocation into a null
  // handle.
  b->dibBits.reset(new (std::nothrow) Byte[size]());
  if (!b->dibBits) return nullptr;
  b->bitsPixel = h.biBitCount;
  b->mono = false;
  // Builds the image from the zeroed bytes; if it could not be allocated it stays null, which is
  // tested next.
  b->Pull();
  if (b->image.isNull()) return nullptr;
  // The address must be taken before b is moved away. The bytes belong to the bitmap object, so
  // the pointer lasts no longer than that object.
  if (bits) *bits = b->dibBits.get();
  return RegisterObject(std::move(b));
}

namespace {

// The header and table of a BITMAPINFO as one buffer (colours made from the default palette for DIB_PAL_COLORS).
std::vector<Byte> InfoBuffer(const BITMAPINFO* info, UINT usage) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  std::vector<Byte> buffer(40 + DibTableSize(h));
  std::memcpy(buffer.data(), info, 40);
  // The depth is tested as well because at 16 and 32 bits the bytes after the header can be masks,
  // which a palette must not replace.
  if (usage == DIB_PAL_COLORS && h.biBitCount <= 8) {
    const auto palette = DefaultPalette(h.biBitCount);
    std::memcpy(buffer.data() + 40, palette.data(), std::min(buffer.size() - 40, palette.size() * 4));
  } else {
    std::memcpy(buffer.data() + 40, reinterpret_cast<const Byte*>(info) + 40, buffer.size() - 40);
  }
  return buffer;
}

}  // namespace

// Works in three ways: a zero biBitCount asks for the format alone, null bits fills in header and
// colours, and otherwise scan lines are copied too. The first two return the bitmap height, the
// last the number of lines. The caller's header is changed in place.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  auto* bmp = BitmapOf(bitmap);
  if (!DcOf(dc) || !bmp || !info || info->bmiHeader.biSize < 40) return 0;
  // Picks up what the program wrote directly into the section's bytes.
  if (bmp->IsDib()) bmp->Pull();
  BITMAPINFOHEADER& h = info->bmiHeader;
  const int width = bmp->image.width(), height = bmp->image.height();
  if (h.biBitCount == 0) {
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<Word>(bmp->bitsPixel == 1 ? 1 : 32);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(DibStride(width, h.biBitCount) * height);
    return height;
  }
  h.biWidth = width;
  // The size comes from the bitmap, but the caller's sign is kept because it selects top-down or
  // bottom-up rows.
  h.biHeight = h.biHeight < 0 ? -height : height;
  h.biPlanes = 1;
  if (!ValidDibHeader(h)) return 0;
  h.biSizeImage = static_cast<DWORD>(DibStride(width, h.biBitCount) * height);
  if (h.biBitCount <= 8) {
    // The colour table is the default one of the depth (monochrome bitmaps: black and white).
    const auto palette = DefaultPalette(h.biBitCount);
    // Zero means a full table, which matches the number of palette entries copied below.
    h.biClrUsed = 0;
    if (usage == DIB_RGB_COLORS) std::memcpy(info->bmiColors, palette.data(), palette.size() * 4);
  } else if (HasMaskFields(h)) {
    const DWORD masks[3] = {h.biBitCount == 16 ? 0x7C00u : 0xFF0000u, h.biBitCount == 16 ? 0x03E0u : 0xFF00u,
                            h.biBitCount == 16 ? 0x001Fu : 0xFFu};
    std::memcpy(info->bmiColors, masks, sizeof masks);
  }
  if (!bits) return height;
  if (start >= static_cast<UINT>(height)) return 0;
  // With height 10, start 8 and 5 lines requested, 2 are copied.
  const int count = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(height) - start));
  // The buffer is built after the header and masks are filled in, so the encoder sees the final
  // values. The temporary lives until the call returns.
  EncodeDib(bmp->image, InfoBuffer(info, DIB_RGB_COLORS).data(), static_cast<Byte*>(bits), static_cast<int>(start),
            count);
  return count;
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  auto* bmp = BitmapOf(bitmap);
  if ((dc && !DcOf(dc)) || !bmp || !info || !bits || !ValidDibHeader(info->bmiHeader)) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (start >= static_cast<UINT>(Rows(h))) return 0;
  const int count = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(Rows(h)) - start));
  // Push below rewrites the whole section, so direct writes to rows outside this range would be
  // lost without this step.
  if (bmp->IsDib()) bmp->Pull();
  QImage decoded;
  // Starting from the current pixels keeps the rows outside the given range, since DecodeDib
  // reuses an image of equal size.
  if (h.biWidth == bmp->image.width() && Rows(h) == bmp->image.height()) decoded = bmp->image;
  if (!DecodeDib(InfoBuffer(info, usage).data(), static_cast<const Byte*>(bits), decoded, static_cast<int>(start),
                 count))
    return 0;
  // Reduces the result to pure black and white, which a monochrome bitmap is meant to hold.
  if (bmp->mono) {
    for (int y = 0; y < decoded.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(decoded.scanLine(y));
      for (int x = 0; x < decoded.width(); ++x)
        line[x] = IsLightColor(FromQRgb(line[x])) ? 0xFFFFFFFF : 0xFF000000;
    }
  }
  if (decoded.size() == bmp->image.size()) {
    bmp->image = decoded;
  } else {
    QPainter p(&bmp->image);
    // Source mode replaces the pixels instead of blending them by alpha.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, decoded);
  }
  if (bmp->IsDib()) bmp->Push();
  return count;
}

// The header sets the size of the new bitmap, while info describes the layout of the bits. Without
// CBM_INIT, bits or info, the bitmap stays black.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  if (!header || (dc && !DcOf(dc))) return nullptr;
  const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  HBITMAP result = BlankBitmap(header->biWidth, height, false);
  if (result && (init & CBM_INIT) && bits && info && SetDIBits(dc, result, 0, height, bits, info, usage) == 0) {
    // The bitmap is already registered, so it has to be deleted when its pixels cannot be set.
    DeleteObject(result);
    return nullptr;
  }
  return result;
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  if (!DcOf(dc) || !bits || !info || !ValidDibHeader(info->bmiHeader)) return 0;
  QImage image;
  if (!DecodeDib(InfoBuffer(info, usage).data(), static_cast<const Byte*>(bits), image)) return 0;
  // Bottom-up DIBs count the source rectangle from their lower-left corner.
  const int top = info->bmiHeader.biHeight > 0 ? image.height() - ySrc - srcHeight : ySrc;
  // With 100 bottom-up rows, ySrc 10 and srcHeight 20, top is 100 - 10 - 20 = 70, so the rectangle
  // covers image rows 70 to 89.
  const QRect srcRect(xSrc, top, srcWidth, srcHeight);
  if (!BltImage(dc, x, y, width, height, image, srcRect, false, 0, rop)) return 0;
  // A negative source height is allowed, and the result is its size without the sign.
  return std::abs(srcHeight);
}

// Reports a default SIZE whatever the bitmap's pixel size; a bad handle or null size fails.
BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size) {
  auto* bmp = BitmapOf(bitmap);
  if (!bmp || !size) return FALSE;
  *size = SIZE{};
  return TRUE;
}

// Copies up to size bytes of top-down, word-aligned rows, the layout CreateBitmap takes, and
// returns the number copied.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits) {
  auto* bmp = BitmapOf(bitmap);
  if (!bmp || size < 0) return 0;
  if (bmp->IsDib()) bmp->Pull();
  const int width = bmp->image.width(), height = bmp->image.height(), depth = bmp->bitsPixel;
  const int wordStride = ((width * depth + 15) / 16) * 2;
  const LONG total = wordStride * height;
  // Null bits asks for the buffer size needed, whatever size says.
  if (!bits) return total;
  BITMAPINFOHEADER h;
  h.biWidth = width;
  h.biHeight = -height;
  h.biBitCount = static_cast<Word>(depth);
  std::vector<Byte> info(40 + 256 * 4);
  std::memcpy(info.data(), &h, sizeof h);
  if (depth <= 8) {
    const auto palette = DefaultPalette(depth);
    std::memcpy(info.data() + 40, palette.data(), palette.size() * 4);
  }
  const int dibStride = DibStride(width, depth);
  std::vector<Byte> rows(static_cast<std::size_t>(dibStride) * height);
  EncodeDib(bmp->image, info.data(), rows.data());
  const LONG copied = std::min(size, total);
  // Drops the DIB padding row by row and may stop inside a row. With 2-byte rows in 4-byte DIB
  // rows and size 3, it copies two bytes from offset 0, then one from offset 4.
  for (LONG at = 0; at < copied;) {
    const LONG row = at / wordStride, col = at % wordStride;
    const LONG n = std::min<LONG>(wordStride - col, copied - at);
    std::memcpy(static_cast<Byte*>(bits) + at, rows.data() + static_cast<std::size_t>(row) * dibStride + col, n);
    at += n;
  }
  return copied;
}

}  // namespace qz
