// Pictures decoded from bytes: BMP, GIF (its first image), JPEG and ICO; sizes in HIMETRIC (0.01 mm).
#pragma once

#include "platform/gui/ImageCodecs.h"

#include <memory>

namespace qz {

class IPicture {
 public:
  explicit IPicture(PixelBuffer pixels) : pixels_(std::move(pixels)) {}
  // The size in HIMETRIC at 96 pixels per inch.
  int Width() const;
  int Height() const;
  const PixelBuffer& Pixels() const { return pixels_; }

 private:
  PixelBuffer pixels_;
};

// The picture the bytes hold, or nullptr for any other format (PNG, metafiles) or corrupt bytes.
std::unique_ptr<IPicture> OleLoadPicture(const Byte* data, std::size_t size);

}  // namespace qz
