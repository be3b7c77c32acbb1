// Metafile handles over their bytes.
#include "platform/gui/Metafiles.h"

#include "platform/gui/GdiQt.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/LastError.h"

#include <cstring>

namespace qz {

namespace {

// Keeps metafile bytes behind GDI handles and does not interpret the records after the header. The
// Set functions check the header, then register an object holding its own copy of the bytes.
// Reading, copying and deleting start from a lookup by handle and kind together, so the plain and
// the enhanced functions share one path and differ in the kind they pass. Failures come back as
// null, 0 or FALSE.
struct MetafileObject : GdiObject {
  MetafileObject(DWORD kind, const Byte* data, UINT size) : GdiObject(kind), bytes(data, data + size) {}
  TBytes bytes;
};

// Copies the four bytes out because p + at need not be aligned for a DWORD; the caller has checked
// that they exist.
DWORD DwordAt(const Byte* p, std::size_t at) {
  DWORD v;
  std::memcpy(&v, p + at, 4);
  return v;
}

// A metafile header: type 1 (memory) or 2 (disk), 9 words long, version 0x100 or 0x300.
bool IsMetafile(const Byte* data, UINT size) {
  // Must come first: the copies below read fixed offsets without a check of their own.
  if (!data || size < 18) return false;
  Word type, words, version;
  std::memcpy(&type, data, 2);
  std::memcpy(&words, data + 2, 2);
  std::memcpy(&version, data + 4, 2);
  return (type == 1 || type == 2) && words == 9 && (version == 0x100 || version == 0x300);
}

// An enhanced metafile: a header record (type 1) that fits, with the " EMF" signature at 40.
bool IsEnhMetafile(const Byte* data, UINT size) {
  if (!data || size < 88) return false;
  // The length at offset 4 must cover the fixed 88 bytes and end inside the data: with size 100,
  // lengths 88 to 100 pass, while 84 and 104 fail.
  return DwordAt(data, 0) == 1 && DwordAt(data, 4) >= 88 && DwordAt(data, 4) <= size && DwordAt(data, 40) == 0x464D4520;
}

// Callers compute valid from the same data and size, so a null pointer never reaches the
// constructor, which forms data + size.
GdiHandle* Make(DWORD kind, const Byte* data, UINT size, bool valid) {
  if (!valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return RegisterObject(std::make_unique<MetafileObject>(kind, data, size));
}

MetafileObject* Of(GdiHandle* h, DWORD kind) { return Lookup<MetafileObject>(h, kind); }

UINT Bits(GdiHandle* h, DWORD kind, UINT size, void* data) {
  MetafileObject* m = Of(h, kind);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const UINT n = static_cast<UINT>(m->bytes.size());
  // Asks for the length; size is ignored here. With 120 bytes held, a buffer of 100 then gets 0
  // and stays untouched, and one of 200 gets 120 bytes.
  if (!data) return n;
  if (size < n) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(data, m->bytes.data(), n);
  return n;
}

// DeleteObject is given no kind, so the kind is tested here first.
BOOL Delete(GdiHandle* h, DWORD kind) { return Of(h, kind) ? DeleteObject(h) : FALSE; }

}  // namespace

HMETAFILE SetMetaFileBitsEx(UINT size, const Byte* data) {
  return Make(OBJ_METAFILE, data, size, IsMetafile(data, size));
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const Byte* data) {
  return Make(OBJ_ENHMETAFILE, data, size, IsEnhMetafile(data, size));
}

UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, void* data) { return Bits(metafile, OBJ_METAFILE, size, data); }

UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, Byte* data) {
  return Bits(metafile, OBJ_ENHMETAFILE, size, data);
}

HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE metafile, const char* fileName) {
  MetafileObject* m = Of(metafile, OBJ_ENHMETAFILE);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  TBytes bytes = m->bytes;
  if (fileName) {
    const Integer file = FileCreate(fileName);
    if (file < 0) return nullptr;
    // A short write counts as a failure. The file is closed before the result is tested, so both
    // outcomes release it.
    const bool written = FileWrite(file, bytes.data(), static_cast<Integer>(bytes.size())) == static_cast<Integer>(bytes.size());
    FileClose(file);
    if (!written) return nullptr;
  }
  // The new object has its own bytes, so deleting either handle leaves the other usable.
  return RegisterObject(std::make_unique<MetafileObject>(OBJ_ENHMETAFILE, bytes.data(), static_cast<UINT>(bytes.size())));
}

BOOL DeleteMetaFile(HMETAFILE metafile) { return Delete(metafile, OBJ_METAFILE); }
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) { return Delete(metafile, OBJ_ENHMETAFILE); }

}  // namespace qz
