// Named pipes in message mode, client and server side, and overlapped I/O on them.
// "\\.\pipe\NAME" (or "\\<this computer>\pipe\NAME") is a SOCK_SEQPACKET socket at <runtime folder>/pipe/NAME;
// one pipe message is one packet. An overlapped operation that cannot complete at once stays pending and is
// completed by the thread that waits on its OVERLAPPED event (WaitForSingleObject/WaitForMultipleObjects or
// GetOverlappedResult), which then signals the event.
#pragma once

#include "platform/os/Security.h"
#include "platform/os/WinTypes.h"

namespace qz {

struct OVERLAPPED {
  ULONG_PTR Internal;      // STATUS_PENDING while pending, else the Windows error number of the result
  ULONG_PTR InternalHigh;  // bytes transferred
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

inline constexpr ULONG_PTR STATUS_PENDING = 0x103;

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 1;
inline constexpr DWORD FILE_SHARE_WRITE = 2;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
inline constexpr DWORD FILE_FLAG_FIRST_PIPE_INSTANCE = 0x00080000;

inline constexpr DWORD PIPE_ACCESS_INBOUND = 1;
inline constexpr DWORD PIPE_ACCESS_OUTBOUND = 2;
inline constexpr DWORD PIPE_ACCESS_DUPLEX = 3;
inline constexpr DWORD PIPE_TYPE_BYTE = 0;
inline constexpr DWORD PIPE_TYPE_MESSAGE = 4;
inline constexpr DWORD PIPE_READMODE_BYTE = 0;
inline constexpr DWORD PIPE_READMODE_MESSAGE = 2;
inline constexpr DWORD PIPE_WAIT = 0;
inline constexpr DWORD PIPE_NOWAIT = 1;
inline constexpr DWORD PIPE_UNLIMITED_INSTANCES = 255;
inline constexpr DWORD NMPWAIT_USE_DEFAULT_WAIT = 0;
inline constexpr DWORD NMPWAIT_WAIT_FOREVER = 0xFFFFFFFF;

// Opens the client end of a pipe (other file names fail with ERROR_NOT_SUPPORTED). The read mode starts as
// byte mode, as on Windows; SetNamedPipeHandleState switches it to message mode.
HANDLE CreateFile(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                  DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// True at once when the pipe exists (its socket is there), else false with ERROR_FILE_NOT_FOUND.
BOOL WaitNamedPipe(LPCSTR name, DWORD timeout);
BOOL SetNamedPipeHandleState(HANDLE pipe, LPDWORD mode, LPDWORD maxCollectionCount, LPDWORD collectDataTimeout);

// Several instances of one name are served by one listening socket of this process.
HANDLE CreateNamedPipe(LPCSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBufferSize,
                       DWORD inBufferSize, DWORD defaultTimeout, LPSECURITY_ATTRIBUTES attributes);
BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped);
BOOL DisconnectNamedPipe(HANDLE pipe);

// A message longer than the buffer gives its first part and ERROR_MORE_DATA (in message read mode); the next
// read returns the rest. A message of 0 bytes is a successful read of 0 bytes.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
// One call writes one message. Messages longer than the socket's send buffer (twice net.core.wmem_max) fail
// with ERROR_NOT_ENOUGH_MEMORY.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped);
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred, BOOL wait);
// Ends this handle's pending operations with ERROR_OPERATION_ABORTED.
BOOL CancelIo(HANDLE file);
// bytesLeftThisMessage: what is left of the message being read (after a partial read), or of the next one.
BOOL PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, LPDWORD totalBytesAvail,
                   LPDWORD bytesLeftThisMessage);

}  // namespace qz
