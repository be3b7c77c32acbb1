/*
 * Asks the platform for an id for each format name and stores it in the header's globals, which
 * hold 0 until this has run.
 */
#include "foundation/UClipboardFormats.h"

#include "platform/os/ClipboardFormats.h"

namespace qz {

void RegisterFoundationClipboardFormats() {
  CF_HTML = RegisterClipboardFormat("HTML Format");
  CF_RTF = static_cast<Word>(RegisterClipboardFormat("Rich Text Format"));
  CF_CSV = static_cast<Word>(RegisterClipboardFormat("CSV"));
  CF_QZANYDATA = static_cast<Word>(RegisterClipboardFormat("QZAnyData"));
  CF_DATAGRIDDATA = static_cast<Word>(RegisterClipboardFormat("CF_DATAGRIDDATA"));
}

}  // namespace qz
