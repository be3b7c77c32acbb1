/*
 * Runs the start-up steps in a fixed order; shutdown undoes three of them in reverse. Only a
 * failure to load the canonical settings is tolerated here: an exception from another step leaves
 * FoundationStartup and skips the rest.
 */
#include "foundation/FoundationStartup.h"

#include "foundation/UCanonical.h"
#include "foundation/UClipboardFormats.h"
#include "foundation/UNumberFormats.h"
#include "foundation/UOleStartup.h"
#include "foundation/UPattern.h"
#include "foundation/UProcessMutex.h"

#include "platform/rtl/Exceptions.h"

namespace qz {

void FoundationStartup() {
  InitNumberFormats();
  CreateProcessMutex();
  RegisterExtensionBases();
  try {
    LoadCanonicalSettings();
  } catch (const Exception&) {  // nothing reads the values; the program starts without them
  }
  RegisterFoundationClipboardFormats();
  OleStartup();
}

void FoundationShutdown() {
  OleShutdown();
  FreeCanonicalSettings();
  CloseProcessMutex();
}

}  // namespace qz
