// The shell's file information: the index of a file's icon in the system image lists.
#pragma once

#include "platform/controls/ImgList.h"

#include <cstdint>

namespace qz {

inline constexpr UINT SHGFI_LARGEICON = 0x0;
inline constexpr UINT SHGFI_SMALLICON = 0x1;
inline constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x10;
inline constexpr UINT SHGFI_SYSICONINDEX = 0x4000;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

struct SHFILEINFO {
  HICON hIcon = nullptr;
  int iIcon = 0;
  DWORD dwAttributes = 0;
  char szDisplayName[MAX_PATH] = {};
  char szTypeName[80] = {};
};

// With SHGFI_SYSICONINDEX: info->iIcon is the index of the file's icon in the system image lists, added on
// first use, and the result is the list (SHGFI_SMALLICON: the small one) as a number; 0 when the file is
// missing and SHGFI_USEFILEATTRIBUTES is not given. With SHGFI_USEFILEATTRIBUTES only the name and the
// attributes (FILE_ATTRIBUTE_DIRECTORY) count.
std::uintptr_t SHGetFileInfo(const AnsiString& path, DWORD fileAttributes, SHFILEINFO* info, UINT infoSize,
                             UINT flags);

// The process-wide system image lists, 16 and 32 pixels: an index names the same kind of file in both.
TImageList* SystemImageList(bool small);

}  // namespace qz
