// Metafile handles: the bytes of a Windows metafile (records from the 18-byte header on, no placeable
// header) or of an enhanced metafile, held as GDI objects. Playing and converting pictures is the graphics
// library's TMetafile; the handles only hold, copy and hand over the bytes.
#pragma once

#include "platform/gui/WinTypes.h"

namespace qz {

using HMETAFILE = GdiHandle*;
using HENHMETAFILE = GdiHandle*;

inline constexpr DWORD OBJ_METAFILE = 9;
inline constexpr DWORD OBJ_ENHMETAFILE = 13;

// The picture record of a CF_METAFILEPICT medium (global memory): mapping mode, extent, metafile.
struct METAFILEPICT {
  LONG mm = 0;
  LONG xExt = 0;
  LONG yExt = 0;
  HMETAFILE hMF = nullptr;
};

// Null with ERROR_INVALID_DATA when the bytes do not start with a metafile header of their form.
HMETAFILE SetMetaFileBitsEx(UINT size, const Byte* data);
HENHMETAFILE SetEnhMetaFileBits(UINT size, const Byte* data);
// The byte count when data is null; else the bytes when size holds them all, and 0 otherwise.
UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, void* data);
UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, Byte* data);
// A copy in memory (fileName null) or written to the file and held.
HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE metafile, const char* fileName);
BOOL DeleteMetaFile(HMETAFILE metafile);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);

}  // namespace qz
