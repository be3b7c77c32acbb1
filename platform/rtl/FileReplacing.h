// Replacing a file's content so that a save that cannot finish leaves the earlier file as it was.
#pragma once

#include "platform/rtl/Types.h"

#include <functional>
#include <string_view>

namespace qz {

// Checks a written file by reading it back (its name is the temporary file's); false with the reason.
using TReadBackCheck = std::function<bool(const AnsiString& writtenName, AnsiString& reason)>;

// Writes content beside fileName under a temporary name (within the folder's name limit), checks the write (all
// bytes on the disk) and, when given, the read-back, and only then renames it over fileName, which keeps its
// permissions. On any failure fileName is untouched, the temporary file is removed and EFCreateError names the
// file and the reason. A read-only file or one that another handle keeps from being written is not replaced.
// A target that is no regular file (a pipe, a device, /dev/stdout) is written directly. Where the folder
// refuses a new file but the file may be written, it is written over in place, its space reserved first and
// its earlier content put back when the write or the read-back fails.
void SaveFileReplacing(std::string_view fileName, std::string_view content, const TReadBackCheck& readBack = {});

// As SaveFileReplacing, false instead of raising; GetLastError tells why.
bool TrySaveFileReplacing(std::string_view fileName, std::string_view content);

}  // namespace qz
