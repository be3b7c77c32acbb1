// Start-up and shutdown of the foundation library, called by the program's main before and after
// everything else (in place of unit initialisation, whose order is not defined across files).
#pragma once

namespace qz {

// Number formats, the process mutex, the extension classes, the business tables, the canonical settings,
// the clipboard formats, OLE and the worker pool. A canonical settings file that cannot be read or
// written leaves the settings empty.
void FoundationStartup();
// Undoes the start-up in reverse order.
void FoundationShutdown();

}  // namespace qz
