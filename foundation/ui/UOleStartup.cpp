/*
 * Pairs OLE initialisation with its shutdown, which must run on the same thread, and fills the
 * header's format ids, which stay 0 until OleStartup has run.
 */
#include "foundation/ui/UOleStartup.h"

#include "platform/gui/Ole.h"
#include "platform/os/ClipboardFormats.h"

namespace qz {

void OleStartup() {
  OleInitialize(nullptr);
  CF_OLE_HTML = RegisterClipboardFormat("HTML Format");
  CF_OLE_RTF = RegisterClipboardFormat("Rich Text Format");
  CF_URL = RegisterClipboardFormat("UniformResourceLocator");
  CF_FILEGROUPDESCRIPTOR = RegisterClipboardFormat("FileGroupDescriptor");
  CF_FILECONTENTS = RegisterClipboardFormat("FileContents");
}

void OleShutdown() { OleUninitialize(); }

}  // namespace qz
