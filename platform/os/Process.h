// Starting programs (argument vector, no shell) and process handles, waitable until the process ends.
#pragma once

#include "platform/os/Security.h"
#include "platform/os/WinTypes.h"

#include <vector>

namespace qz {

inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
inline constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

struct STARTUPINFO {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  Word wShowWindow;
  Word cbReserved2;
  Byte* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;  // a second handle to the process: Linux has no handle to its main thread
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// Starts `program` (a path; a bare name is looked up in PATH) with these arguments after the program name,
// in `folder` (empty: the current one). Returns the process handle, or null with the last error set.
HANDLE StartProcess(const AnsiString& program, const std::vector<AnsiString>& args, const AnsiString& folder);

// Runs `program` (looked up in PATH when it has no "/") with these arguments, waits for it and answers its
// exit code (128 + the signal number when a signal ended it), its standard output in `output` when given;
// -1 when it could not be started.
int RunProcess(const AnsiString& program, const std::vector<AnsiString>& args, AnsiString* output = nullptr);

// The command line is split by the Windows rules (blanks, double quotes, backslashes before quotes); the
// program is applicationName, or else the first word. The show state has no meaning here and is ignored.
BOOL CreateProcess(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                   LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                   LPVOID environment, LPCSTR currentDirectory, STARTUPINFO* startupInfo,
                   PROCESS_INFORMATION* processInformation);
std::vector<AnsiString> SplitCommandLine(const AnsiString& commandLine);

// STILL_ACTIVE while running; then the exit status, 128 + the signal number for a process ended by a signal,
// or the code given to TerminateProcess.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
BOOL TerminateProcess(HANDLE process, UINT exitCode);
DWORD GetProcessId(HANDLE process);

}  // namespace qz
