// The calling thread's last system error, as a Windows error number.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

// Windows error numbers the system tests for.
enum : DWORD {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_NO_MORE_FILES = 18,
  ERROR_SHARING_VIOLATION = 32,
  ERROR_LOCK_VIOLATION = 33,
  ERROR_HANDLE_EOF = 38,
  ERROR_FILE_EXISTS = 80,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_BROKEN_PIPE = 109,
  ERROR_INSUFFICIENT_BUFFER = 122,
  ERROR_INVALID_NAME = 123,
  ERROR_DIR_NOT_EMPTY = 145,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_PIPE_BUSY = 231,
  ERROR_NO_DATA = 232,
  ERROR_PIPE_NOT_CONNECTED = 233,
  ERROR_MORE_DATA = 234,
  ERROR_SEM_TIMEOUT = 121,
  ERROR_OPERATION_ABORTED = 995,
  ERROR_IO_INCOMPLETE = 996,
  ERROR_IO_PENDING = 997,
  ERROR_PIPE_CONNECTED = 535,
  ERROR_INVALID_FUNCTION = 1,
  ERROR_NOT_SUPPORTED = 50,
  ERROR_BUFFER_OVERFLOW = 111,
  ERROR_DISK_FULL = 112,
  ERROR_NOT_LOCKED = 158,
  ERROR_NOT_OWNER = 288,
  ERROR_INVALID_ADDRESS = 487,
  ERROR_BAD_EXE_FORMAT = 193,
  ERROR_PIPE_LISTENING = 536,
  ERROR_MAPPED_ALIGNMENT = 1132,
  ERROR_UNKNOWN_REVISION = 1305,
  ERROR_INVALID_SECURITY_DESCR = 1338,
};

DWORD GetLastError();
void SetLastError(DWORD error);
// The Windows number of an errno value (unknown ones become ERROR_ACCESS_DENIED's neighbours by kind).
DWORD ErrnoToWindowsError(int err);
// Sets the last error from errno and returns it.
DWORD SetLastErrorFromErrno();
// The system's text for an error number.
AnsiString SysErrorMessage(DWORD error);

}  // namespace qz
