// Computer and user name, the temporary folder and the Windows folder.
#pragma once

#include "platform/os/WinTypes.h"

namespace qz {

inline constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
inline constexpr DWORD UNLEN = 256;

// The host name. size: in the buffer's size, out the length without the terminating zero (or the size
// needed, with ERROR_BUFFER_OVERFLOW).
BOOL GetComputerName(LPSTR buffer, LPDWORD size);
// The effective user's name. size: in the buffer's size, out the length with the terminating zero (or the
// size needed, with ERROR_INSUFFICIENT_BUFFER).
BOOL GetUserName(LPSTR buffer, LPDWORD size);
// $TMPDIR, else /tmp, with a trailing "/". Returns the length without the zero, or the size needed.
DWORD GetTempPath(DWORD bufferLength, LPSTR buffer);

AnsiString ComputerName();
AnsiString UserName();
AnsiString TempPath();
// The Windows folder, where bare ini names are found: $QZ_WINDOWS_DIR, else $XDG_CONFIG_HOME/qz, else
// ~/.config/qz; without a trailing "/".
AnsiString WindowsFolder();
// Returns the length without the zero, or the size needed.
UINT GetWindowsDirectory(LPSTR buffer, UINT size);

}  // namespace qz
