#include "dragdrop/DragDropGraphics.h"

#include "platform/classes/Streams.h"

#include <cstring>

namespace qz {

namespace {

constexpr std::size_t FileHeaderSize = 14;
constexpr DWORD BiBitfields = 3;

template <class T>
T Field(const Byte* p, std::size_t at) {
  T v;
  std::memcpy(&v, p + at, sizeof v);
  return v;
}

}  // namespace

std::size_t DibPixelOffset(const Byte* dib, std::size_t size) {
  if (size < 40) return 0;
  const DWORD headerSize = Field<DWORD>(dib, 0);
  const Word bits = Field<Word>(dib, 14);
  const DWORD compression = Field<DWORD>(dib, 16);
  const DWORD used = Field<DWORD>(dib, 32);
  if (headerSize < 40 || headerSize > size || used > 256) return 0;
  std::uint64_t table = 0;
  if (bits <= 8) table = 4ull * (used ? used : (1u << bits));
  else if (used) table = 4ull * used;
  if (compression == BiBitfields && headerSize == 40) table += 12;  // the three masks follow a 40-byte header
  std::uint64_t offset = FileHeaderSize + headerSize + table;
  return offset <= size + FileHeaderSize ? static_cast<std::size_t>(offset) : 0;
}

TBytes DibToBitmapFile(const Byte* dib, std::size_t size) {
  std::size_t offset = DibPixelOffset(dib, size);
  if (!offset) return {};
  TBytes file(size + FileHeaderSize);
  const Word magic = 0x4D42;
  const DWORD fileSize = static_cast<DWORD>(file.size()), pixels = static_cast<DWORD>(offset);
  std::memcpy(file.data(), &magic, 2);
  std::memcpy(file.data() + 2, &fileSize, 4);
  std::memcpy(file.data() + 10, &pixels, 4);
  std::memcpy(file.data() + FileHeaderSize, dib, size);
  return file;
}

TBytes BitmapFileToDib(const TBytes& file) {
  if (file.size() <= FileHeaderSize) return {};
  return TBytes(file.begin() + FileHeaderSize, file.end());
}

bool TDIBClipboardFormat::DoGetData(IDataObject*, const STGMEDIUM& medium) {
  const Byte* p = static_cast<const Byte*>(GlobalLock(medium.hGlobal));
  if (!p) return false;
  TBytes file = DibToBitmapFile(p, GlobalSize(medium.hGlobal));
  GlobalUnlock(medium.hGlobal);
  if (file.empty()) return false;  // a DIB shorter than its header
  TMemoryStream stream;
  stream.WriteBuffer(file.data(), file.size());
  stream.SetPosition(0);
  bitmap_->LoadFromStream(&stream);
  return true;
}

bool TDIBClipboardFormat::DoSetData(const FORMATETC&, STGMEDIUM& medium) {
  TMemoryStream stream;
  bitmap_->SaveToStream(&stream);
  TBytes file(static_cast<std::size_t>(stream.Size()));
  stream.SetPosition(0);
  stream.ReadBuffer(file.data(), file.size());
  TBytes dib = BitmapFileToDib(file);
  HGLOBAL h = dib.empty() ? nullptr : GlobalAlloc(GHND, dib.size());
  if (!h) return false;
  std::memcpy(GlobalLock(h), dib.data(), dib.size());
  GlobalUnlock(h);
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = h;
  return true;
}

void TBitmapDataFormat::RegisterDataConversions() {
  RegisterCompatibleFormat(StaticClass(), TDIBClipboardFormat::StaticClass(), 0, {cvTarget, cvSource});
}

bool TBitmapDataFormat::Assign(TClipboardFormat* format) {
  if (auto* d = dynamic_cast<TDIBClipboardFormat*>(format)) {
    bitmap_->Assign(d->Bitmap());
    return true;
  }
  return TCustomDataFormat::Assign(format);
}

bool TBitmapDataFormat::AssignTo(TClipboardFormat* format) {
  if (auto* d = dynamic_cast<TDIBClipboardFormat*>(format)) {
    d->Bitmap()->Assign(bitmap_.get());
    return true;
  }
  return TCustomDataFormat::AssignTo(format);
}

void TBitmapDataFormat::Clear() {
  Changing();
  bitmap_ = std::make_unique<TBitmap>();
}

void RegisterGraphicsFormats() {
  static const bool once = (RegisterDataFormatClass(TBitmapDataFormat::StaticClass(),
                                                    &TBitmapDataFormat::RegisterDataConversions),
                            true);
  (void)once;
}

}  // namespace qz
