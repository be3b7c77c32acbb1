// Pictures through drag and drop: palettes, bitmaps, the packed DIB in global memory, metafiles, and the
// bitmap and metafile data formats.
#pragma once

#include "dragdrop/DragDropFormats.h"
#include "platform/controls/Graphics.h"
#include "platform/controls/Metafile.h"

#include <memory>

namespace qz {

// Formats carried as GDI objects.
class TGDIClipboardFormat : public TClipboardFormat {
  QZ_CLASS(TGDIClipboardFormat, TClipboardFormat)
};

class TPaletteClipboardFormat : public TGDIClipboardFormat {
  QZ_CLASS(TPaletteClipboardFormat, TGDIClipboardFormat)

 public:
  TPaletteClipboardFormat() { CreateFormat(TYMED_GDI); }
  ~TPaletteClipboardFormat() override { Clear(); }
  Word GetClipboardFormat() override { return CF_PALETTE; }
  HPALETTE Palette() const { return palette_; }
  // Takes the palette (deleting the one held).
  void SetPalette(HPALETTE palette);
  void Clear() override { SetPalette(nullptr); }
  bool HasData() override { return palette_ != nullptr; }
  bool DoGetData(IDataObject* source, const STGMEDIUM& medium) override;
  bool DoSetData(const FORMATETC& formatEtc, STGMEDIUM& medium) override;

 private:
  HPALETTE palette_ = nullptr;
};

// A picture as a bitmap, in the storage kind of the concrete class.
class TCustomBitmapClipboardFormat : public TGDIClipboardFormat {
  QZ_CLASS(TCustomBitmapClipboardFormat, TGDIClipboardFormat)

 public:
  TBitmap* Bitmap() { return bitmap_.get(); }
  // Releases the image; the bitmap object stays.
  void Clear() override;
  bool HasData() override { return !bitmap_->Empty(); }

 private:
  std::unique_ptr<TBitmap> bitmap_ = std::make_unique<TBitmap>();
};

class TBitmapClipboardFormat : public TCustomBitmapClipboardFormat {
  QZ_CLASS(TBitmapClipboardFormat, TCustomBitmapClipboardFormat)

 public:
  TBitmapClipboardFormat() { CreateFormat(TYMED_GDI); }
  Word GetClipboardFormat() override { return CF_BITMAP; }
  bool DoGetData(IDataObject* source, const STGMEDIUM& medium) override;
  bool DoSetData(const FORMATETC& formatEtc, STGMEDIUM& medium) override;
};

class TDIBClipboardFormat : public TCustomBitmapClipboardFormat {
  QZ_CLASS(TDIBClipboardFormat, TCustomBitmapClipboardFormat)

 public:
  TDIBClipboardFormat() { CreateFormat(TYMED_HGLOBAL); }
  Word GetClipboardFormat() override { return CF_DIB; }
  bool DoGetData(IDataObject* source, const STGMEDIUM& medium) override;
  bool DoSetData(const FORMATETC& formatEtc, STGMEDIUM& medium) override;
};

// Metafiles are only received; they arrive as an enhanced metafile.
class TCustomMetaFileClipboardFormat : public TClipboardFormat {
  QZ_CLASS(TCustomMetaFileClipboardFormat, TClipboardFormat)

 public:
  TMetafile* Metafile() { return metafile_.get(); }
  void Clear() override { metafile_->Clear(); }
  bool HasData() override { return !metafile_->Empty(); }

 private:
  std::unique_ptr<TMetafile> metafile_ = std::make_unique<TMetafile>();
};

class TMetaFileClipboardFormat : public TCustomMetaFileClipboardFormat {
  QZ_CLASS(TMetaFileClipboardFormat, TCustomMetaFileClipboardFormat)

 public:
  TMetaFileClipboardFormat() { CreateFormat(TYMED_MFPICT); }
  Word GetClipboardFormat() override { return CF_METAFILEPICT; }
  // Raises the system's last error for a metafile without bytes or one that does not convert.
  bool DoGetData(IDataObject* source, const STGMEDIUM& medium) override;
};

class TEnhMetaFileClipboardFormat : public TCustomMetaFileClipboardFormat {
  QZ_CLASS(TEnhMetaFileClipboardFormat, TCustomMetaFileClipboardFormat)

 public:
  TEnhMetaFileClipboardFormat() { CreateFormat(TYMED_ENHMF); }
  Word GetClipboardFormat() override { return CF_ENHMETAFILE; }
  bool DoGetData(IDataObject* source, const STGMEDIUM& medium) override;
};

// The picture's changes are the data format's (a source on the clipboard is flushed first).
class TBitmapDataFormat : public TCustomDataFormat {
  QZ_CLASS(TBitmapDataFormat, TCustomDataFormat)

 public:
  explicit TBitmapDataFormat(TDragDropComponent* owner);
  static void RegisterDataConversions();
  TBitmap* Bitmap() { return bitmap_.get(); }
  bool Assign(TClipboardFormat* format) override;
  bool AssignTo(TClipboardFormat* format) override;
  // Releases the image; the bitmap object (a pointer from Bitmap()) stays.
  void Clear() override;
  bool HasData() override { return !bitmap_->Empty(); }
  bool NeedsData() override { return bitmap_->Empty(); }

 private:
  std::unique_ptr<TBitmap> bitmap_ = std::make_unique<TBitmap>();
};

class TMetaFileDataFormat : public TCustomDataFormat {
  QZ_CLASS(TMetaFileDataFormat, TCustomDataFormat)

 public:
  explicit TMetaFileDataFormat(TDragDropComponent* owner);
  static void RegisterDataConversions();
  TMetafile* Metafile() { return metafile_.get(); }
  bool Assign(TClipboardFormat* format) override;
  void Clear() override;
  bool HasData() override { return !metafile_->Empty(); }
  bool NeedsData() override { return metafile_->Empty(); }

 private:
  std::unique_ptr<TMetafile> metafile_ = std::make_unique<TMetafile>();
};

// The offset of the pixels in a packed DIB counted from the start of a bitmap file (header, colour table
// or masks, 14 bytes of file header); 0 when the header lies about its size.
std::size_t DibPixelOffset(const Byte* dib, std::size_t size);
// A packed DIB as a Windows bitmap file and back.
TBytes DibToBitmapFile(const Byte* dib, std::size_t size);
TBytes BitmapFileToDib(const TBytes& file);

}  // namespace qz
