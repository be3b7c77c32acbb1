// The user's private runtime folder: $QZ_RUNTIME_DIR, else $XDG_RUNTIME_DIR/qz, else /tmp/qz-<uid>.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

// The folder, created with mode 0700 when missing (no trailing "/"); empty with the last error set when it
// cannot be made private (it exists but is no folder of this user).
AnsiString RuntimeFolder();

namespace kernel {
// A private subfolder of the runtime folder as a UTF-8 path with trailing "/"; empty with the last error set.
std::string RuntimeSubfolder(const char* name);
// Replaces every "/" and "\" by "_" (names of mappings and mutexes as file names, UTF-8).
std::string FlattenObjectName(const char* name);
}  // namespace kernel

}  // namespace qz
