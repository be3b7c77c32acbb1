/*
 * Converts between in-memory picture files (BMP, packed DIB, PNG, JPEG), window-system bitmaps and
 * PixelBuffer, whose pixels are 0xAARRGGBB words in top-down rows without padding. Both BMP-style
 * readers meet in DecodeChecked, which proves the header, colour table and rows lie within the
 * data before decoding them through a QImage; PNG and JPEG go through libpng's simplified API and
 * libjpeg. File readers fill `out` only on success, and writers answer an empty array on failure.
 * One pixel-count limit guards the codecs in both directions.
 */
#include "platform/gui/ImageCodecs.h"

#include "platform/gui/GdiQt.h"

#include <png.h>
// jpeglib.h needs FILE and size_t first.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace qz {

namespace {

// 2^28 pixels take 1 GiB at four bytes each; 16384 x 16384 is exactly at the limit and still
// passes.
constexpr long long kMaxPixels = 1LL << 28;

// The parameters are long long so that the product cannot wrap as int would: 65536 x 65536 is
// 2^32, which is rejected here but would be 0 in 32 bits.
bool SaneSize(long long width, long long height) {
  return width > 0 && height > 0 && width * height <= kMaxPixels;
}

// Copies four bytes per pixel without converting, so the image must already be in a 32-bit format.
// hasAlpha stays false; callers that know better set it.
PixelBuffer FromImage(const QImage& image) {
  PixelBuffer out(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(&out.at(0, y), image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
  return out;
}

QImage ToImage(const PixelBuffer& buffer) {
  QImage image(buffer.width, buffer.height, QImage::Format_RGB32);
  // A QImage that could not be allocated is null and has no scan lines to copy into.
  if (image.isNull()) return image;
  for (int y = 0; y < buffer.height; ++y)
    std::memcpy(image.scanLine(y), buffer.pixels.data() + static_cast<std::size_t>(y) * buffer.width,
                static_cast<std::size_t>(buffer.width) * 4);
  return image;
}

// The pixel count must match the dimensions because the encoders index rows by width and height
// alone. SaneSize goes first, so negative sizes never reach the unsigned product.
bool Valid(const PixelBuffer& image) {
  return SaneSize(image.width, image.height) &&
         image.pixels.size() == static_cast<std::size_t>(image.width) * image.height;
}

// 32-bit DIBs: alpha bytes that are all 0 or all 255 mean an opaque picture.
void SettleAlpha(PixelBuffer& out, int bitCount) {
  out.hasAlpha = false;
  if (bitCount != 32) return;
  bool anyZero = false, anyOther = false;
  for (std::uint32_t p : out.pixels) {
    const std::uint32_t a = p >> 24;
    anyZero |= a == 0;
    anyOther |= a != 0 && a != 255;
  }
  // Alpha counts as real if some value lies between 0 and 255, or if 0 and 255 both occur. Alphas
  // {0, 255} keep transparency; {0, 0} falls through and becomes opaque.
  if (anyOther || (anyZero && std::any_of(out.pixels.begin(), out.pixels.end(),
                                          [](std::uint32_t p) { return (p >> 24) == 255; }))) {
    out.hasAlpha = true;
    return;
  }
  for (std::uint32_t& p : out.pixels) p |= 0xFF000000;
}

// Header and table at `info`, rows at `bits`; both checked against the end of the data.
bool DecodeChecked(const Byte* data, std::size_t size, std::size_t infoAt, std::size_t bitsAt, bool bitsAfterTable,
                   PixelBuffer& out, int* bitCount) {
  if (size < infoAt + 40) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, data + infoAt, sizeof h);
  // The subtraction cannot wrap, since the check above proved that size is at least infoAt + 40.
  if (!ValidDibHeader(h) || h.biSize > size - infoAt) return false;
  const std::size_t infoEnd = infoAt + h.biSize + DibTableSize(h);
  if (infoEnd > size) return false;
  // A packed DIB stores no offset to its rows: they start right after the colour table.
  if (bitsAfterTable) bitsAt = infoEnd;
  // A negative height marks top-down rows. It is widened before negation because the smallest
  // 32-bit value has no positive counterpart.
  const long long rows = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
  const std::size_t need = static_cast<std::size_t>(DibStride(h.biWidth, h.biBitCount)) * rows;
  // bitsAt may come straight from the file, so it is compared with size first; otherwise size -
  // bitsAt could wrap to a huge number and pass.
  if (bitsAt > size || size - bitsAt < need) return false;
  QImage image;
  if (!DecodeDib(data + infoAt, data + bitsAt, image)) return false;
  out = FromImage(image);
  SettleAlpha(out, h.biBitCount);
  if (bitCount) *bitCount = h.biBitCount;
  return true;
}

template <class T>
void Append(TBytes& out, const T& value) {
  // Copies the object's raw bytes, so T must be trivially copyable and laid out in memory exactly
  // as in the file.
  const auto* p = reinterpret_cast<const Byte*>(&value);
  out.insert(out.end(), p, p + sizeof(T));
}

}  // namespace

bool ReadBmp(const Byte* data, std::size_t size, PixelBuffer& out, int* bitCount) {
  BITMAPFILEHEADER file;
  if (!data || size < sizeof file) return false;
  std::memcpy(&file, data, sizeof file);
  if (file.bfType != 0x4D42) return false;
  return DecodeChecked(data, size, sizeof file, file.bfOffBits, false, out, bitCount);
}

bool ReadDib(const Byte* data, std::size_t size, PixelBuffer& out, int* bitCount) {
  if (!data) return false;
  return DecodeChecked(data, size, 0, 0, true, out, bitCount);
}

// Builds file header, info header with palette, then rows. For 3 x 2 pixels at 24 bits the rows
// take 12 bytes each with padding, so biSizeImage is 24, bfOffBits 14 + 40 = 54 and bfSize 78.
TBytes WriteBmp(const PixelBuffer& image, int bitCount) {
  if (!Valid(image)) return {};
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return {};
  const std::vector<RGBQUAD> palette = bitCount <= 8 ? DefaultPalette(bitCount) : std::vector<RGBQUAD>{};
  BITMAPINFOHEADER h;
  h.biWidth = image.width;
  h.biHeight = image.height;
  h.biBitCount = static_cast<Word>(bitCount);
  h.biSizeImage = static_cast<DWORD>(DibStride(image.width, bitCount)) * image.height;
  h.biXPelsPerMeter = h.biYPelsPerMeter = 3780;  // 96 dpi
  h.biClrUsed = static_cast<DWORD>(palette.size());
  std::vector<Byte> info(40 + palette.size() * 4);
  std::memcpy(info.data(), &h, sizeof h);
  if (!palette.empty()) std::memcpy(info.data() + 40, palette.data(), palette.size() * 4);
  BITMAPFILEHEADER file;
  file.bfOffBits = static_cast<DWORD>(sizeof file + info.size());
  file.bfSize = file.bfOffBits + h.biSizeImage;
  TBytes out;
  out.reserve(file.bfSize);
  Append(out, file);
  out.insert(out.end(), info.begin(), info.end());
  const std::size_t at = out.size();
  out.resize(at + h.biSizeImage);
  // `info` holds the header and palette contiguously, as EncodeDib needs them to know the target
  // format. The row pointer is taken after the resize, which sets the final storage.
  EncodeDib(ToImage(image), info.data(), out.data() + at);
  return out;
}

// ---- PNG --------------------------------------------------------------------------------------------------

bool ReadPng(const Byte* data, std::size_t size, PixelBuffer& out) {
  if (!data || size == 0) return false;
  png_image png;
  // libpng's simplified API requires a zeroed structure with the version set before the first
  // call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) return false;
  // Must be read before png.format is overwritten below with the requested output format, which
  // has alpha for any file.
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  if (!SaneSize(png.width, png.height)) {
    // A successful begin allocates read state, so leaving before the finish call has to free it.
    png_image_free(&png);
    return false;
  }
  // On a little-endian machine the bytes B, G, R, A form the word 0xAARRGGBB, so libpng can write
  // directly into the pixels. Row stride 0 means tightly packed rows.
  png.format = PNG_FORMAT_BGRA;
  PixelBuffer buffer(static_cast<int>(png.width), static_cast<int>(png.height));
  if (!png_image_finish_read(&png, nullptr, buffer.pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  buffer.hasAlpha = alpha;
  out = std::move(buffer);
  return true;
}

TBytes WritePng(const PixelBuffer& image) {
  if (!Valid(image)) return {};
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  std::vector<Byte> rgb;
  const void* pixels = image.pixels.data();
  if (image.hasAlpha) {
    png.format = PNG_FORMAT_BGRA;
  } else {
    // Without transparency the alpha byte is dropped: 0xFF112233 is stored as 33 22 11, giving a
    // three-channel PNG.
    png.format = PNG_FORMAT_BGR;
    rgb.reserve(image.pixels.size() * 3);
    for (std::uint32_t p : image.pixels) {
      rgb.push_back(static_cast<Byte>(p));
      rgb.push_back(static_cast<Byte>(p >> 8));
      rgb.push_back(static_cast<Byte>(p >> 16));
    }
    pixels = rgb.data();
  }
  png_alloc_size_t size = 0;
  // With a null buffer this call only computes the size; the second call writes and updates `size`
  // to the bytes used.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels, 0, nullptr)) return {};
  TBytes out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels, 0, nullptr)) return {};
  out.resize(size);
  return out;
}

// ---- JPEG ---------------------------------------------------------------------------------------------------

namespace {

struct JpegError {
  // Must stay the first member: OnJpegError casts libjpeg's pointer to the manager back to the
  // whole JpegError.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit not return; the jump lands at the setjmp in ReadJpeg or
// WriteJpeg, whose condition then yields false.
[[noreturn]] void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void OnJpegMessage(j_common_ptr) {}

void InstallErrors(JpegError& error) {
  // Fills in all the default handlers, so the two overrides have to follow it.
  jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  error.manager.output_message = OnJpegMessage;
}

// Decodes into `out` (sized before the first row); no object with a destructor lives in this frame.
bool DecodeJpeg(jpeg_decompress_struct& info, const Byte* data, std::size_t size, PixelBuffer& out) {
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  // Set after reading the header, which chooses a default output colour space, and before
  // decompression starts, which fixes it.
  info.out_color_space = JCS_EXT_BGRA;
  if (!SaneSize(info.image_width, info.image_height)) return false;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0xFF000000);
  out.hasAlpha = false;
  // jpeg_read_scanlines advances output_scanline, which both ends the loop and selects the next
  // row.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(&out.at(0, static_cast<int>(info.output_scanline)));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

bool EncodeJpeg(jpeg_compress_struct& info, const PixelBuffer& image, int quality, unsigned char** buffer,
                unsigned long* size) {
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  // Derives its settings from in_color_space, so that must be set first; it also resets the
  // quality, so jpeg_set_quality comes after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const std::uint32_t* pixels = image.pixels.data() + static_cast<std::size_t>(info.next_scanline) * image.width;
    // The cast only satisfies libjpeg's non-const signature; the encoder reads the row and leaves
    // it unchanged. The fourth byte is ignored under BGRX.
    auto* row = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(pixels));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

bool ReadJpeg(const Byte* data, std::size_t size, PixelBuffer& out) {
  if (!data || size == 0) return false;
  PixelBuffer buffer;
  jpeg_decompress_struct info;
  JpegError error;
  info.err = &error.manager;
  InstallErrors(error);
  jpeg_create_decompress(&info);
  // setjmp returns 0 at first and decoding runs; a libjpeg error returns here with 1, so `ok` is
  // false. The frame holding the jump buffer must still be live, which is why setjmp sits here and
  // not in a helper.
  const bool ok = setjmp(error.jump) == 0 && DecodeJpeg(info, data, size, buffer);
  // Reached after success and after an error jump alike, so the decoder's memory is released on
  // both paths.
  jpeg_destroy_decompress(&info);
  if (ok) out = std::move(buffer);
  return ok;
}

TBytes WriteJpeg(const PixelBuffer& image, int quality) {
  if (!Valid(image)) return {};
  jpeg_compress_struct info;
  JpegError error;
  info.err = &error.manager;
  InstallErrors(error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = setjmp(error.jump) == 0 && EncodeJpeg(info, image, quality, &buffer, &size);
  jpeg_destroy_compress(&info);
  TBytes out;
  if (ok && buffer) out.assign(buffer, buffer + size);
  // libjpeg allocates its memory destination with malloc, hence free rather than delete.
  std::free(buffer);
  return out;
}

// ---- bitmaps ------------------------------------------------------------------------------------------------

HBITMAP CreateBitmapFromPixels(const PixelBuffer& image) {
  if (!Valid(image)) return nullptr;
  return CreateBitmapFromImage(ToImage(image));
}

bool GetBitmapPixels(HBITMAP bitmap, PixelBuffer& out) {
  auto* bmp = BitmapOf(bitmap);
  if (!bmp) return false;
  if (bmp->IsDib()) bmp->Pull();
  out = FromImage(bmp->image);
  for (std::uint32_t& p : out.pixels) p |= 0xFF000000;
  return true;
}

}  // namespace qz
