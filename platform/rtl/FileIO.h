// Handle-based file routines of the class library. Handles are file descriptors, -1 is invalid;
// failures set the last error (LastError.h). Share modes hold between all handles of all processes:
// every handle keeps open-file-description locks that say how it accesses the file and what it denies.
#pragma once

#include "platform/rtl/Types.h"

#include <string_view>

namespace qz {

enum : Cardinal {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,  // treated as exclusive
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,  // with TFileStream: create or empty the file, combined with a share mode
};

constexpr Integer INVALID_FILE_HANDLE = -1;

// Origins of FileSeek (and of the streams' 32-bit Seek).
enum : Word { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

// Opens an existing file with the access (low 2 bits) and share mode (bits 4..6) of mode.
// ERROR_SHARING_VIOLATION when another handle's share mode refuses it or this share mode refuses one.
Integer FileOpen(std::string_view fileName, Cardinal mode);
// Creates the file or empties an existing one (read/write access); shareMode as in FileOpen.
// An existing file in use against the share mode is left untouched.
Integer FileCreate(std::string_view fileName, Cardinal shareMode = fmShareExclusive);
// Bytes read or written, -1 on failure.
Integer FileRead(Integer handle, void* buffer, Integer count);
Integer FileWrite(Integer handle, const void* buffer, Integer count);
// The new position, -1 on failure.
Int64 FileSeek(Integer handle, Int64 offset, Integer origin);
// Sets the size of the file (cutting or extending it); the position stays.
bool FileTruncate(Integer handle, Int64 size);
void FileClose(Integer handle);

}  // namespace qz
