// The file list of a drop or a paste (CF_HDROP) and the names inside for its files.
#pragma once

#include "platform/rtl/Types.h"

#include <string_view>
#include <vector>

namespace qz {

// Every name of a CF_HDROP block, as the system gave it (UTF-16 when the header says so, else Windows-1252
// bytes). Nothing for a block too short for its header; a name the block cuts off is left out.
std::vector<WideString> DropFileList(std::string_view block);

// The name inside for a dropped name. A name Windows-1252 cannot hold has none: false, after its refusal, naming
// the file (a character without a Windows-1252 form as <U+XXXX>), went to the application's error handling, so
// that no other file ("?mega.csv" for "Ωmega.csv") is opened instead.
bool DroppedFileName(std::u16string_view sysName, AnsiString& name);

}  // namespace qz
