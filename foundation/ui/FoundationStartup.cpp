/*
 * Brings the foundation's services up in a fixed order and takes them down in reverse; steps
 * without a counterpart in the shutdown need no undoing here.
 */
#include "foundation/ui/FoundationStartup.h"

#include "foundation/UBusinessDeclarations.h"
#include "foundation/UCanonical.h"
#include "foundation/UClipboardFormats.h"
#include "foundation/UNumberFormats.h"
#include "foundation/ui/UOleStartup.h"
#include "foundation/UPattern.h"
#include "foundation/UProcessMutex.h"
#include "foundation/UWorkerThreadPool.h"

#include "platform/rtl/Exceptions.h"

namespace qz {

void FoundationStartup() {
  InitNumberFormats();
  CreateProcessMutex();
  RegisterExtensionBases();
  InitBusinessDeclarations();
  try {
    LoadCanonicalSettings();
  } catch (const Exception&) {  // nothing reads the values; the program starts without them
  }
  RegisterFoundationClipboardFormats();
  OleStartup();
  StartWorkerPool();
}

void FoundationShutdown() {
  // The workers stop first, so none is running while the settings and tables are released.
  StopWorkerPool();
  OleShutdown();
  FreeCanonicalSettings();
  DoneBusinessDeclarations();
  CloseProcessMutex();
}

}  // namespace qz
