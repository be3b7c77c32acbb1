#include "platform/gui/OlePicture.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>

namespace qz {

namespace {

constexpr int kHimetricPerInch = 2540;

int ToHimetric(int pixels) {
  return static_cast<int>((static_cast<long long>(pixels) * kHimetricPerInch + 48) / 96);
}

// The reader's format by the leading bytes; nullptr for formats pictures do not read.
const char* FormatOf(const Byte* data, std::size_t size) {
  auto starts = [&](const char* magic, std::size_t n) { return size >= n && std::memcmp(data, magic, n) == 0; };
  if (starts("BM", 2)) return "bmp";
  if (starts("GIF8", 4)) return "gif";
  if (starts("\xFF\xD8\xFF", 3)) return "jpeg";
  if (starts("\0\0\1\0", 4)) return "ico";
  return nullptr;
}

int Word16(const Byte* data, std::size_t at) { return data[at] | data[at + 1] << 8; }

// The rectangle of the first image in the GIF's logical screen (the bytes decoded already).
QRect FirstGifImage(const Byte* data, std::size_t size) {
  std::size_t p = 13;
  if (data[10] & 0x80) p += 3u << ((data[10] & 7) + 1);
  while (p < size && data[p] == 0x21) {  // extensions: label, then sub-blocks up to an empty one
    p += 2;
    while (p < size && data[p] != 0) p += data[p] + 1u;
    ++p;
  }
  if (p + 9 > size || data[p] != 0x2C) return {};
  return QRect(Word16(data, p + 1), Word16(data, p + 3), Word16(data, p + 5), Word16(data, p + 7));
}

// Qt's limit for one image (256 MiB unless changed) bounds the pixels a picture may claim.
bool WithinAllocationLimit(const QSize& size) {
  const long long limit = static_cast<long long>(QImageReader::allocationLimit()) << 20;
  return size.width() > 0 && size.height() > 0 && static_cast<long long>(size.width()) * size.height() * 4 <= limit;
}

}  // namespace

int IPicture::Width() const { return ToHimetric(pixels_.width); }
int IPicture::Height() const { return ToHimetric(pixels_.height); }

std::unique_ptr<IPicture> OleLoadPicture(const Byte* data, std::size_t size) {
  const char* format = data ? FormatOf(data, size) : nullptr;
  if (!format) return nullptr;
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  if (reader.size().isValid() && !WithinAllocationLimit(reader.size())) return nullptr;
  QImage image = reader.read();
  if (image.isNull()) return nullptr;
  // a GIF image without the rest of its logical screen
  if (std::strcmp(format, "gif") == 0) {
    const QRect first = FirstGifImage(data, size);
    if (!first.isNull() && !WithinAllocationLimit(first.size())) return nullptr;
    image = image.copy(first);
  }
  const bool alpha = image.hasAlphaChannel();
  image = image.convertToFormat(QImage::Format_ARGB32);
  PixelBuffer pixels(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(&pixels.at(0, y), image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
  pixels.hasAlpha = alpha;
  return std::make_unique<IPicture>(std::move(pixels));
}

}  // namespace qz
