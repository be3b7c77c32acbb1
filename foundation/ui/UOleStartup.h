// OLE start-up of the process and the clipboard formats of OLE data transfer.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

inline DWORD CF_OLE_HTML = 0;                // "HTML Format"
inline DWORD CF_OLE_RTF = 0;                 // "Rich Text Format"
inline DWORD CF_URL = 0;                     // "UniformResourceLocator"
inline DWORD CF_FILEGROUPDESCRIPTOR = 0;     // "FileGroupDescriptor"
inline DWORD CF_FILECONTENTS = 0;            // "FileContents"

// Initialises OLE for the calling (GUI) thread, then registers the five formats.
void OleStartup();
void OleShutdown();

}  // namespace qz
