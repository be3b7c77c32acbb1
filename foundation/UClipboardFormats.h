// The foundation library's clipboard formats, registered by name at start-up.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

inline DWORD CF_HTML = 0;  // "HTML Format"
inline Word CF_RTF = 0;    // "Rich Text Format"
inline Word CF_CSV = 0;    // "CSV"
inline Word CF_QZANYDATA = 0;
inline Word CF_DATAGRIDDATA = 0;

// Registers "HTML Format", "Rich Text Format", "CSV", "QZAnyData", then "CF_DATAGRIDDATA".
void RegisterFoundationClipboardFormats();

}  // namespace qz
