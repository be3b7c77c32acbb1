// Pictures through drag and drop: the packed DIB in global memory and the bitmap data format.
#pragma once

#include "dragdrop/DragDropFormats.h"
#include "platform/controls/Graphics.h"

#include <memory>

namespace qz {

class TDIBClipboardFormat : public TClipboardFormat {
  QZ_CLASS(TDIBClipboardFormat, TClipboardFormat)

 public:
  TDIBClipboardFormat() { CreateFormat(TYMED_HGLOBAL); }
  Word GetClipboardFormat() override { return CF_DIB; }
  TBitmap* Bitmap() { return bitmap_.get(); }
  void Clear() override { bitmap_ = std::make_unique<TBitmap>(); }
  bool HasData() override { return !bitmap_->Empty(); }
  bool DoGetData(IDataObject* source, const STGMEDIUM& medium) override;
  bool DoSetData(const FORMATETC& formatEtc, STGMEDIUM& medium) override;

 private:
  std::unique_ptr<TBitmap> bitmap_ = std::make_unique<TBitmap>();
};

class TBitmapDataFormat : public TCustomDataFormat {
  QZ_CLASS(TBitmapDataFormat, TCustomDataFormat)

 public:
  using TCustomDataFormat::TCustomDataFormat;
  static void RegisterDataConversions();
  TBitmap* Bitmap() { return bitmap_.get(); }
  bool Assign(TClipboardFormat* format) override;
  bool AssignTo(TClipboardFormat* format) override;
  void Clear() override;
  bool HasData() override { return !bitmap_->Empty(); }
  bool NeedsData() override { return bitmap_->Empty(); }

 private:
  std::unique_ptr<TBitmap> bitmap_ = std::make_unique<TBitmap>();
};

// The offset of the pixels in a packed DIB counted from the start of a bitmap file (header, colour table
// or masks, 14 bytes of file header); 0 when the header lies about its size.
std::size_t DibPixelOffset(const Byte* dib, std::size_t size);
// A packed DIB as a Windows bitmap file and back.
TBytes DibToBitmapFile(const Byte* dib, std::size_t size);
TBytes BitmapFileToDib(const TBytes& file);

void RegisterGraphicsFormats();

}  // namespace qz
