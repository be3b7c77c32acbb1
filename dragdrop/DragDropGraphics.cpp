/*
 * Carries pictures between the storage media of a drag or paste and bitmap or metafile objects. On
 * receipt a clipboard format's DoGetData copies the medium into its own object, and the data
 * format's Assign copies that on; for bitmaps and palettes, AssignTo and DoSetData run the other
 * way and leave a fresh handle in the medium. A packed DIB passes through an in-memory bitmap
 * file, so the bitmap's own stream code does the parsing and writing. Both data formats are
 * registered during static initialisation.
 */
#include "dragdrop/DragDropGraphics.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/LastError.h"

#include <algorithm>
#include <cstdint>

#include <cstring>

namespace qz {

namespace {

constexpr std::size_t FileHeaderSize = 14;
constexpr DWORD BiBitfields = 3;

// Copies with memcpy because the address need not be aligned for T. The caller must have checked
// that the field lies inside the block.
template <class T>
T Field(const Byte* p, std::size_t at) {
  T v;
  std::memcpy(&v, p + at, sizeof v);
  return v;
}

// The bitmap without an image (no handle, no size); the object stays.
void ReleaseImage(TBitmap& bitmap) {
  TBitmap empty;
  bitmap.Assign(&empty);
}

}  // namespace

// Adds up file header, info header and colour table or masks. An 8-bit image with a 40-byte header
// and a used count of 0 gives 14 + 40 + 4 * 256 = 1078; a 24-bit one without a table gives 54; a
// 16-bit one with masks gives 14 + 40 + 12 = 66.
std::size_t DibPixelOffset(const Byte* dib, std::size_t size) {
  // The fields read below end at byte 36, so 40 bytes cover them all.
  if (size < 40) return 0;
  const DWORD headerSize = Field<DWORD>(dib, 0);
  const Word bits = Field<Word>(dib, 14);
  const DWORD compression = Field<DWORD>(dib, 16);
  const DWORD used = Field<DWORD>(dib, 32);
  if (headerSize < 40 || headerSize > size || used > 256) return 0;
  std::uint64_t table = 0;
  // Up to 8 bits, a count of 0 means the full table: 4 bits give 16 entries of 4 bytes, 64 in all.
  if (bits <= 8) table = 4ull * (used ? used : (1u << bits));
  else if (used) table = 4ull * used;
  if (compression == BiBitfields && headerSize == 40) table += 12;  // the three masks follow a 40-byte header
  std::uint64_t offset = FileHeaderSize + headerSize + table;
  // The offset includes 14 bytes that the block itself lacks, so the limit is raised by the same
  // amount.
  return offset <= size + FileHeaderSize ? static_cast<std::size_t>(offset) : 0;
}

TBytes DibToBitmapFile(const Byte* dib, std::size_t size) {
  std::size_t offset = DibPixelOffset(dib, size);
  if (!offset) return {};
  TBytes file(size + FileHeaderSize);
  const Word magic = 0x4D42;
  const DWORD fileSize = static_cast<DWORD>(file.size()), pixels = static_cast<DWORD>(offset);
  // Signature at 0, file size at 2 and pixel offset at 10; the last two are not on four-byte
  // boundaries, hence memcpy.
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

void TPaletteClipboardFormat::SetPalette(HPALETTE palette) {
  // Setting the handle already held must not delete it, or palette_ would name a dead object.
  if (palette_ && palette_ != palette) DeleteObject(palette_);
  palette_ = palette;
}

bool TPaletteClipboardFormat::DoGetData(IDataObject*, const STGMEDIUM& medium) {
  // The handle fields of the medium share one union, so the object's real type is checked before
  // it is used as a palette.
  if (GetObjectType(medium.hBitmap) != OBJ_PAL) return false;
  SetPalette(CopyPalette(static_cast<HPALETTE>(medium.hBitmap)));
  return palette_ != nullptr;
}

bool TPaletteClipboardFormat::DoSetData(const FORMATETC&, STGMEDIUM& medium) {
  HPALETTE copy = CopyPalette(palette_);
  if (!copy) return false;
  medium.tymed = TYMED_GDI;
  medium.hBitmap = copy;
  return true;
}

void TCustomBitmapClipboardFormat::Clear() { ReleaseImage(*bitmap_); }

bool TBitmapClipboardFormat::DoGetData(IDataObject* source, const STGMEDIUM& medium) {
  if (!medium.hBitmap) return false;
  TPaletteClipboardFormat palette;
  // The palette is optional: the result is not checked, and the bitmap loads without one.
  if (source) palette.GetData(source);
  Bitmap()->LoadFromClipboardFormat(CF_BITMAP, medium.hBitmap, palette.Palette());
  return true;
}

bool TBitmapClipboardFormat::DoSetData(const FORMATETC&, STGMEDIUM& medium) {
  Word format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  try {
    Bitmap()->SaveToClipboardFormat(format, data, palette);
  } catch (const std::exception&) {
    return false;
  }
  // The medium has room for one handle, so the palette returned beside the bitmap is released
  // here.
  if (palette) DeleteObject(palette);
  if (format != CF_BITMAP) {
    if (data) DeleteObject(static_cast<HGDIOBJ>(data));
    return false;
  }
  medium.tymed = TYMED_GDI;
  medium.hBitmap = static_cast<HBITMAP>(data);
  return true;
}

bool TDIBClipboardFormat::DoGetData(IDataObject*, const STGMEDIUM& medium) {
  const Byte* p = static_cast<const Byte*>(GlobalLock(medium.hGlobal));
  if (!p) return false;
  TBytes file = DibToBitmapFile(p, GlobalSize(medium.hGlobal));
  // The bytes are already copied into the file, so the lock can go before anything is parsed.
  GlobalUnlock(medium.hGlobal);
  if (file.empty()) return false;  // a DIB shorter than its header
  TMemoryStream stream;
  stream.WriteBuffer(file.data(), file.size());
  stream.SetPosition(0);
  Bitmap()->LoadFromStream(&stream);
  return true;
}

bool TDIBClipboardFormat::DoSetData(const FORMATETC&, STGMEDIUM& medium) {
  TMemoryStream stream;
  Bitmap()->SaveToStream(&stream);
  TBytes file(static_cast<std::size_t>(stream.Size()));
  stream.SetPosition(0);
  stream.ReadBuffer(file.data(), file.size());
  // An image that saves to 14 bytes or fewer yields an empty DIB, which is refused below before
  // any memory is allocated.
  TBytes dib = BitmapFileToDib(file);
  HGLOBAL h = dib.empty() ? nullptr : GlobalAlloc(GHND, dib.size());
  if (!h) return false;
  std::memcpy(GlobalLock(h), dib.data(), dib.size());
  GlobalUnlock(h);
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = h;
  return true;
}

namespace {

void RaiseLastOSError() {
  // Read first, since building the message could replace the thread's last error.
  const DWORD error = GetLastError();
  throw EOSError(SysErrorMessage(error), error);
}

}  // namespace

bool TMetaFileClipboardFormat::DoGetData(IDataObject*, const STGMEDIUM& medium) {
  // A block too small for the structure is refused before it is locked or read.
  const auto* locked = GlobalSize(medium.hMetaFilePict) >= sizeof(METAFILEPICT)
                           ? static_cast<const METAFILEPICT*>(GlobalLock(medium.hMetaFilePict))
                           : nullptr;
  if (!locked) return false;
  // Copied out so that the lock is released before any of the raises below.
  const METAFILEPICT pict = *locked;
  GlobalUnlock(medium.hMetaFilePict);
  const UINT size = GetMetaFileBitsEx(pict.hMF, 0, nullptr);
  if (!size) RaiseLastOSError();
  TBytes bits(size);
  if (GetMetaFileBitsEx(pict.hMF, size, bits.data()) != size) RaiseLastOSError();
  TOwned<TMetafile> converted(SetWinMetaFileBits(size, bits.data(), nullptr, &pict));
  if (!converted) {
    // Sets a definite code, so the exception does not report one left by an earlier call.
    SetLastError(ERROR_INVALID_PARAMETER);
    RaiseLastOSError();
  }
  Metafile()->Assign(converted.get());
  return true;
}

bool TEnhMetaFileClipboardFormat::DoGetData(IDataObject*, const STGMEDIUM& medium) {
  // A null buffer asks for the size alone. Zero is a refusal here, whereas the older metafile kind
  // raises.
  const UINT size = GetEnhMetaFileBits(medium.hEnhMetaFile, 0, nullptr);
  if (!size) return false;
  TBytes bits(size);
  GetEnhMetaFileBits(medium.hEnhMetaFile, size, bits.data());
  TMemoryStream stream;
  stream.WriteBuffer(bits.data(), static_cast<Integer>(size));
  stream.SetPosition(0);
  Metafile()->LoadFromStream(&stream);
  return true;
}

TBitmapDataFormat::TBitmapDataFormat(TDragDropComponent* owner) : TCustomDataFormat(owner) {
  // Edits made directly through Bitmap() reach Changing this way, without the caller announcing
  // them.
  bitmap_->OnChange = [this](TObject*) { Changing(); };
}

void TBitmapDataFormat::RegisterDataConversions() {
  const TConversionSides both{cvTarget, cvSource};
  RegisterCompatibleFormat(StaticClass(), TDIBClipboardFormat::StaticClass(), 0, both);
  RegisterCompatibleFormat(StaticClass(), TBitmapClipboardFormat::StaticClass(), 1, both);
  RegisterCompatibleFormat(StaticClass(), TPaletteClipboardFormat::StaticClass(), 1, both);
}

bool TBitmapDataFormat::Assign(TClipboardFormat* format) {
  // The base class cast accepts both the DIB and the GDI bitmap kind.
  if (auto* b = dynamic_cast<TCustomBitmapClipboardFormat*>(format)) {
    bitmap_->Assign(b->Bitmap());
    return true;
  }
  if (auto* p = dynamic_cast<TPaletteClipboardFormat*>(format)) {
    // A copy, because the clipboard format deletes its own handle when cleared or destroyed.
    bitmap_->SetPalette(CopyPalette(p->Palette()));
    return true;
  }
  return TCustomDataFormat::Assign(format);
}

bool TBitmapDataFormat::AssignTo(TClipboardFormat* format) {
  if (auto* b = dynamic_cast<TCustomBitmapClipboardFormat*>(format)) {
    b->Bitmap()->Assign(bitmap_.get());
    return true;
  }
  if (auto* p = dynamic_cast<TPaletteClipboardFormat*>(format)) {
    // SetPalette takes ownership, so handing over the bitmap's own handle would let the format
    // delete it.
    p->SetPalette(CopyPalette(bitmap_->Palette()));
    return true;
  }
  return TCustomDataFormat::AssignTo(format);
}

void TBitmapDataFormat::Clear() {
  // Announced while the old picture is still in place, so it can still be delivered.
  Changing();
  ReleaseImage(*bitmap_);
}

TMetaFileDataFormat::TMetaFileDataFormat(TDragDropComponent* owner) : TCustomDataFormat(owner) {
  metafile_->OnChange = [this](TObject*) { Changing(); };
}

void TMetaFileDataFormat::RegisterDataConversions() {
  RegisterCompatibleFormat(StaticClass(), TEnhMetaFileClipboardFormat::StaticClass(), 0);
  RegisterCompatibleFormat(StaticClass(), TMetaFileClipboardFormat::StaticClass(), 1);
}

bool TMetaFileDataFormat::Assign(TClipboardFormat* format) {
  if (auto* m = dynamic_cast<TCustomMetaFileClipboardFormat*>(format)) {
    metafile_->Assign(m->Metafile());
    return true;
  }
  return TCustomDataFormat::Assign(format);
}

void TMetaFileDataFormat::Clear() {
  // As with bitmaps, the announcement must precede the loss of the data.
  Changing();
  metafile_->Clear();
}

namespace {

// Unit start-up.
[[maybe_unused]] const bool started = (RegisterDataFormatClass(TBitmapDataFormat::StaticClass(),
                                                               &TBitmapDataFormat::RegisterDataConversions),
                                       RegisterDataFormatClass(TMetaFileDataFormat::StaticClass(),
                                                               &TMetaFileDataFormat::RegisterDataConversions),
                                       true);

}  // namespace

}  // namespace qz
