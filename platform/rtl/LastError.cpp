/*
 * Keeps a Windows-style error number per thread and translates errno values into such numbers and
 * numbers into German text. After a failed system call, SetLastErrorFromErrno maps errno, stores
 * the result for GetLastError and returns it. SysErrorMessage works from its argument alone and
 * does not read the stored number.
 */
#include "platform/rtl/LastError.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"

#include <cerrno>

namespace qz {

namespace {
// Each thread starts at ERROR_SUCCESS and sees only its own errors.
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

// Several errno values share one result, so the original errno cannot be recovered from it.
DWORD ErrnoToWindowsError(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    // On Linux EAGAIN has the same value as EWOULDBLOCK, so a separate case for it would not
    // compile.
    case EWOULDBLOCK: return ERROR_LOCK_VIOLATION;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE:
    case ECONNRESET: return ERROR_BROKEN_PIPE;
    case ENOTCONN: return ERROR_PIPE_NOT_CONNECTED;
    // Gives the same number as ENOENT, so a caller cannot tell a refused connection from a missing
    // path.
    case ECONNREFUSED: return ERROR_FILE_NOT_FOUND;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return ERROR_DISK_FULL;
    default: return ERROR_ACCESS_DENIED;
  }
}

// Call it directly after the failing call, since a library call in between may change errno.
DWORD SetLastErrorFromErrno() {
  lastError = ErrnoToWindowsError(errno);
  return lastError;
}

AnsiString SysErrorMessage(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return "Der Vorgang wurde erfolgreich beendet"_a;
    case ERROR_FILE_NOT_FOUND: return "Das System kann die angegebene Datei nicht finden"_a;
    case ERROR_PATH_NOT_FOUND: return "Das System kann den angegebenen Pfad nicht finden"_a;
    case ERROR_ACCESS_DENIED: return "Zugriff verweigert"_a;
    case ERROR_INVALID_HANDLE: return "Das Handle ist ungültig"_a;
    case ERROR_NOT_ENOUGH_MEMORY: return "Nicht genügend Speicherplatz"_a;
    case ERROR_SHARING_VIOLATION:
      return "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird"_a;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "Eine Datei kann nicht erstellt werden, wenn sie bereits vorhanden ist"_a;
    case ERROR_INVALID_PARAMETER: return "Falscher Parameter"_a;
    case ERROR_BROKEN_PIPE: return "Die Pipe wurde beendet"_a;
    case ERROR_INVALID_NAME: return "Die Syntax für den Dateinamen, Verzeichnisnamen oder die Datenträgerbezeichnung ist falsch"_a;
    case ERROR_PIPE_NOT_CONNECTED: return "Kein Prozess ist am anderen Ende der Pipe"_a;
    case ERROR_DISK_FULL: return "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden"_a;
    case ERROR_MORE_DATA: return "Weitere Daten sind verfügbar"_a;
    // Numbers without a text of their own end here: ERROR_LOCK_VIOLATION gives "Systemfehler.
    // Code: 33."
    default: return "Systemfehler. Code: "_a + IntToStr(static_cast<Int64>(error)) + ".";
  }
}

}  // namespace qz
