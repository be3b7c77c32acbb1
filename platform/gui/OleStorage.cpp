// Storage media and the stream over global memory.
#include "platform/gui/Gdi.h"
#include "platform/gui/ImageCodecs.h"
#include "platform/gui/Ole.h"
#include "platform/os/Modules.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace qz {

// Copies and releases storage media, implements a stream over a global memory block, and counts
// OLE initialisation per thread. CopyStgMedium duplicates what a handle refers to but shares
// streams and storages by adding a reference, and ReleaseStgMedium undoes either according to the
// same tymed. CreateStreamOnHGlobal wraps a given or fresh block in a reference-counted stream
// whose reads, writes and copies share one position. OleInitialize also registers CopyStgMedium
// under the module name URLMON.DLL.
const TGUID IStream::IID{0x0000000C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const TGUID IStorage::IID{0x0000000B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const TGUID IEnumFORMATETC::IID{0x00000103, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const TGUID IDataObject::IID{0x0000010E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const TGUID IDropSource::IID{0x00000121, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const TGUID IAsyncOperation::IID{0x3D8B0590, 0xF691, 0x11D2, {0x8E, 0xA9, 0x00, 0x60, 0x97, 0xDF, 0x5B, 0xD4}};
const TGUID IDropTarget::IID{0x00000122, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// A stream over a global memory block that grows on writes past its end.
class HGlobalStream final : public IStream {
 public:
  // The count starts at 1, so the creator holds the first reference. The block is freed with the
  // stream only when deleteOnRelease is set; otherwise it outlives the stream.
  HGlobalStream(HGLOBAL memory, bool deleteOnRelease) : memory_(memory), delete_(deleteOnRelease) {}

  HRESULT QueryInterface(const TGUID& iid, void** object) override {
    if (iid != IID && iid != IUnknownIID) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IStream*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The new count is kept in a local because refs_ is gone once the object deletes itself.
    ULONG left = --refs_;
    if (left == 0) {
      if (delete_) GlobalFree(memory_);
      delete this;
    }
    return left;
  }

  HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
    std::uint64_t total = Size();
    // Testing the position first keeps total - pos_ from wrapping when a seek went past the end.
    // With 10 bytes and the position at 8, a read of 5 copies 2 and returns S_FALSE.
    ULONG n = pos_ >= total ? 0 : static_cast<ULONG>(std::min<std::uint64_t>(size, total - pos_));
    if (n) {
      std::memcpy(buffer, static_cast<const Byte*>(GlobalLock(memory_)) + pos_, n);
      GlobalUnlock(memory_);
    }
    pos_ += n;
    if (read) *read = n;
    return n < size ? S_FALSE : S_OK;
  }
  HRESULT Write(const void* buffer, ULONG size, ULONG* written) override {
    if (written) *written = 0;
    // The block must grow before it is locked, since reallocation can move it. With 10 bytes and
    // the position at 8, writing 5 resizes it to 13. If that fails, the position stays and written
    // reports 0.
    if (pos_ + size > Size() && !Succeeded(SetSize(pos_ + size))) return E_OUTOFMEMORY;
    if (size) {
      std::memcpy(static_cast<Byte*>(GlobalLock(memory_)) + pos_, buffer, size);
      GlobalUnlock(memory_);
    }
    pos_ += size;
    if (written) *written = size;
    return S_OK;
  }
  HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) override {
    // An unknown origin becomes -1 and is refused by the same test that refuses a target before
    // the start. A target past the end is accepted, and the block grows only at the next write
    // there.
    std::int64_t base = origin == STREAM_SEEK_SET ? 0
                        : origin == STREAM_SEEK_CUR ? static_cast<std::int64_t>(pos_)
                        : origin == STREAM_SEEK_END ? static_cast<std::int64_t>(Size())
                                                    : -1;
    if (base < 0 || base + move < 0) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<std::uint64_t>(base + move);
    if (newPosition) *newPosition = pos_;
    return S_OK;
  }
  // memory_ is replaced only on success, so a failed resize leaves the stream on its old block.
  // The position is not adjusted, so shrinking can leave it past the end, where Read returns
  // nothing.
  HRESULT SetSize(std::uint64_t size) override {
    HGLOBAL grown = GlobalReAlloc(memory_, static_cast<SIZE_T>(size), GMEM_MOVEABLE);
    if (!grown) return E_OUTOFMEMORY;
    memory_ = grown;
    return S_OK;
  }
  HRESULT CopyTo(IStream* destination, std::uint64_t count, std::uint64_t* read, std::uint64_t* written) override {
    std::uint64_t total = Size();
    // A count larger than the remainder copies just the remainder, from the current position
    // rather than the start.
    std::uint64_t n = pos_ >= total ? 0 : std::min(count, total - pos_);
    ULONG done = 0;
    HRESULT hr = S_OK;
    if (n) {
      hr = destination->Write(static_cast<const Byte*>(GlobalLock(memory_)) + pos_, static_cast<ULONG>(n), &done);
      GlobalUnlock(memory_);
    }
    pos_ += n;
    if (read) *read = n;
    if (written) *written = done;
    return hr;
  }
  HRESULT Stat(STATSTG* stat, DWORD) override {
    stat->cbSize = Size();
    return S_OK;
  }

 private:
  // Asked of the block each time instead of being cached, so it follows every SetSize.
  std::uint64_t Size() const { return GlobalSize(memory_); }

  HGLOBAL memory_;
  bool delete_;
  std::uint64_t pos_ = 0;
  std::atomic<ULONG> refs_{1};
};

HGLOBAL CopyGlobal(HGLOBAL from) {
  SIZE_T size = GlobalSize(from);
  // An empty source still gets a block of one byte, so the copy can report a larger size than its
  // source.
  HGLOBAL to = GlobalAlloc(GMEM_MOVEABLE, std::max<SIZE_T>(size, 1));
  if (!to) return nullptr;
  if (size) {
    std::memcpy(GlobalLock(to), GlobalLock(from), size);
    GlobalUnlock(from);
    GlobalUnlock(to);
  }
  return to;
}

// A copy of a bitmap or a palette, the GDI objects a medium carries; null for anything else.
HGDIOBJ CopyGdiObject(HGDIOBJ from) {
  switch (GetObjectType(from)) {
    case OBJ_BITMAP: {
      PixelBuffer pixels;
      // A bitmap is copied by reading its pixels out and building a new bitmap from them.
      return GetBitmapPixels(static_cast<HBITMAP>(from), pixels) ? CreateBitmapFromPixels(pixels) : nullptr;
    }
    case OBJ_PAL: {
      // Without an array the call just returns the number of entries, which sizes the buffer for
      // the second call that fills it.
      const UINT count = GetPaletteEntries(static_cast<HPALETTE>(from), 0, 0, nullptr);
      std::vector<std::byte> bytes(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
      auto* palette = new (bytes.data()) LOGPALETTE;
      palette->palNumEntries = static_cast<Word>(count);
      GetPaletteEntries(static_cast<HPALETTE>(from), 0, count, palette->palPalEntry);
      return CreatePalette(palette);
    }
    default: return nullptr;
  }
}

// The picture record with a copy of its metafile; null when the record or its metafile is not there.
HGLOBAL CopyMetafilePict(HGLOBAL from) {
  auto* pict = GlobalSize(from) >= sizeof(METAFILEPICT) ? static_cast<METAFILEPICT*>(GlobalLock(from)) : nullptr;
  if (!pict) return nullptr;
  // The other fields of the record carry over unchanged; only hMF is replaced below, so the copy
  // does not share its metafile with the source.
  METAFILEPICT copy = *pict;
  GlobalUnlock(from);
  const UINT size = GetMetaFileBitsEx(copy.hMF, 0, nullptr);
  std::vector<Byte> bits(size);
  // The new metafile is created last in this chain, so the earlier failures have nothing to free.
  // Once it exists it belongs to this function until the block takes it, hence the DeleteMetaFile
  // when the allocation fails.
  if (!size || GetMetaFileBitsEx(copy.hMF, size, bits.data()) != size || !(copy.hMF = SetMetaFileBitsEx(size, bits.data())))
    return nullptr;
  HGLOBAL to = GlobalAlloc(GMEM_MOVEABLE, sizeof copy);
  if (!to) {
    DeleteMetaFile(copy.hMF);
    return nullptr;
  }
  std::memcpy(GlobalLock(to), &copy, sizeof copy);
  GlobalUnlock(to);
  return to;
}

// The metafile goes first because its handle is stored inside the block. A block too small for the
// record is freed without being read.
void FreeMetafilePict(HGLOBAL pict) {
  if (GlobalSize(pict) >= sizeof(METAFILEPICT)) {
    DeleteMetaFile(static_cast<METAFILEPICT*>(GlobalLock(pict))->hMF);
    GlobalUnlock(pict);
  }
  GlobalFree(pict);
}

}  // namespace

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  // When pUnkForRelease is set, that object is responsible for the contents, so the handle itself
  // is not freed here. In both cases the medium is reset afterwards and no longer refers to what
  // was released.
  if (medium->pUnkForRelease) {
    medium->pUnkForRelease->Release();
  } else {
    switch (medium->tymed) {
      case TYMED_HGLOBAL: GlobalFree(medium->hGlobal); break;
      case TYMED_ISTREAM: if (medium->pstm) medium->pstm->Release(); break;
      case TYMED_ISTORAGE: if (medium->pstg) medium->pstg->Release(); break;
      case TYMED_GDI: DeleteObject(medium->hBitmap); break;
      case TYMED_MFPICT: FreeMetafilePict(medium->hMetaFilePict); break;
      case TYMED_ENHMF: DeleteEnhMetaFile(medium->hEnhMetaFile); break;
      default: break;
    }
  }
  *medium = STGMEDIUM{};
}

// The result is built in a local and assigned at the end, so *to is untouched on failure. The
// source's pUnkForRelease is not carried over.
HRESULT CopyStgMedium(const STGMEDIUM* from, STGMEDIUM* to) {
  if (!from || !to) return E_INVALIDARG;
  STGMEDIUM copy;
  copy.tymed = from->tymed;
  switch (from->tymed) {
    case TYMED_NULL: break;
    case TYMED_HGLOBAL:
      if (!(copy.hGlobal = CopyGlobal(from->hGlobal))) return E_OUTOFMEMORY;
      break;
    case TYMED_ISTREAM:
      copy.pstm = from->pstm;
      // Both media now refer to the same stream, so reading through one also moves the position
      // seen through the other.
      copy.pstm->AddRef();
      break;
    case TYMED_ISTORAGE:
      copy.pstg = from->pstg;
      copy.pstg->AddRef();
      break;
    case TYMED_GDI:
      // hBitmap carries either GDI kind, so a copied palette also travels through this cast.
      if (!(copy.hBitmap = static_cast<HBITMAP>(CopyGdiObject(from->hBitmap)))) return DV_E_TYMED;
      break;
    case TYMED_MFPICT:
      if (!(copy.hMetaFilePict = CopyMetafilePict(from->hMetaFilePict))) return DV_E_TYMED;
      break;
    case TYMED_ENHMF:
      if (!(copy.hEnhMetaFile = CopyEnhMetaFile(from->hEnhMetaFile, nullptr))) return DV_E_TYMED;
      break;
    default: return DV_E_TYMED;
  }
  *to = copy;
  return S_OK;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream** stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  // Without a block the stream starts on a new empty one, which Write enlarges as needed.
  if (!memory) {
    memory = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!memory) return E_OUTOFMEMORY;
  }
  *stream = new HGlobalStream(memory, deleteOnRelease);
  return S_OK;
}

namespace {
thread_local int oleInitCount = 0;  // OleInitialize calls of this thread not yet undone
}  // namespace

HRESULT OleInitialize(void*) {
  // A static initialiser runs once per process even when several threads arrive together, so the
  // module is registered a single time.
  static const bool once = [] {
    RegisterBuiltinModule("URLMON.DLL", {{"CopyStgMedium", reinterpret_cast<FARPROC>(&CopyStgMedium)}});
    return true;
  }();
  if (!once) return E_FAIL;
  // The first call on a thread returns S_OK and nested ones S_FALSE; both raise the count and need
  // their own OleUninitialize.
  return oleInitCount++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize() {
  // Surplus calls are ignored, so the count cannot go negative and the next OleInitialize still
  // returns S_OK.
  if (oleInitCount > 0) --oleInitCount;
}

}  // namespace qz
