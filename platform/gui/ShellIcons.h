// The desktop's icon for a kind of file: the icon theme's picture of the file's MIME type.
#pragma once

#include "platform/gui/ImageCodecs.h"
#include "platform/rtl/Types.h"

namespace qz {

struct ShellIcon {
  AnsiString kind;  // the MIME type, "inode/directory" for a folder
  PixelBuffer pixels;
};

// The icon of `path` at `size` x `size` pixels (alpha in the pixels). With `byName` the file is not looked at:
// its name gives the kind, `folder` says whether it is a folder. A theme without that icon gives a drawn
// sheet of paper or folder.
ShellIcon ShellFileIcon(const AnsiString& path, bool byName, bool folder, int size);

}  // namespace qz
