// Clipboard format numbers: the standard CF_* ones and registered names (process-wide, from 0xC000).
#pragma once

#include "platform/os/WinTypes.h"

namespace qz {

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_METAFILEPICT = 3;
inline constexpr UINT CF_SYLK = 4;
inline constexpr UINT CF_DIF = 5;
inline constexpr UINT CF_TIFF = 6;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_PALETTE = 9;
inline constexpr UINT CF_PENDATA = 10;
inline constexpr UINT CF_RIFF = 11;
inline constexpr UINT CF_WAVE = 12;
inline constexpr UINT CF_UNICODETEXT = 13;
inline constexpr UINT CF_ENHMETAFILE = 14;
inline constexpr UINT CF_HDROP = 15;
inline constexpr UINT CF_LOCALE = 16;
inline constexpr UINT CF_DIBV5 = 17;

// The same number for the same name, compared without regard to case; 0 for an empty or over-long name.
UINT RegisterClipboardFormat(LPCSTR formatName);
// Copies the registered name (as first registered) and returns its length; 0 for unregistered and
// standard formats.
int GetClipboardFormatName(UINT format, LPSTR formatName, int maxCount);
AnsiString ClipboardFormatName(UINT format);

}  // namespace qz
