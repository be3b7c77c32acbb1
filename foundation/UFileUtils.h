// Files and folders: existence tests that count locked files, a file stream that writes through the
// read-only attribute, saving and copying with retries, the system's folders, paths, starting programs.
#pragma once

#include "platform/classes/Streams.h"
#include "platform/rtl/Types.h"

#include <string_view>

namespace qz {

class TStrings;

// Retries of the string-list and resource saves and loads, and the pause step of the copy (ms).
inline int SaveRetryAttempts = 100;
inline DWORD SaveRetryPause = 100;
inline int CopyRetryAttempts = 10;
inline DWORD CopyRetryPauseStep = 100;

// True for an existing entry that is not a folder, also when another process holds it locked.
bool FileExistsEx(std::string_view name);
bool DirectoryExistsEx(std::string_view name);
bool IsFolder(std::string_view name);

// A file opened for reading and writing, shared; with clearAttributes a read-only file is made writable
// for the life of the stream and read-only again afterwards.
class TBetterFileStream : public THandleStream {
  QZ_CLASS(TBetterFileStream, THandleStream)

 public:
  enum TMode { bfOpenAlways = 0, bfCreateAlways = 1 };
  // EFCreateError "Datei %s kann nicht erstellt werden".
  TBetterFileStream(const AnsiString& fileName, bool clearAttributes, TMode mode);
  ~TBetterFileStream() override;

 private:
  void RestoreAttributes();

  Integer attributes_ = 0;
  bool restore_ = false;
  AnsiString fileName_;
};

// Retrying operations: the last attempt's exception propagates.
void SaveStringsWithRetry(TStrings& list, const AnsiString& fileName);
void LoadStringsWithRetry(TStrings& list, const AnsiString& fileName);
// Tries "[1]name", "[2]name", ... in the same folder while the target cannot be written.
void SaveResourceWithRetry(TStream& resource, const AnsiString& fileName, AnsiString& finalName);
// A missing source raises; a target that stays locked gives false.
bool CopyFileWithRetry(const AnsiString& source, const AnsiString& target);

bool DeleteFileIfExists(const AnsiString& fileName);
bool DeleteFileForce(const AnsiString& fileName);
void DeleteFilesInFolder(const AnsiString& folder, std::string_view mask);
void DeleteFolderTree(const AnsiString& folder, bool removeRoot);

// Installed by the GUI side: shows a message box. Without one, messages go to stderr.
using TShowMessageProc = void (*)(const AnsiString& text);
extern TShowMessageProc SystemErrorMessageProc;
// Installed by the GUI side: dispatches the calling thread's pending paint messages.
using TPumpPaintMessagesProc = void (*)();
extern TPumpPaintMessagesProc PumpPaintMessagesProc;

// The folder of a CSIDL number; from the direct path query with a trailing delimiter. When the system
// knows none, "Systemfehler:" CR LF and the last error's text are shown and the process ends (exit code 1).
AnsiString GetSpecialFolder(Integer id);
// <common documents>/QZ-ClientRoot/default/, created when missing.
AnsiString GetClientRootDir();
// <temporary folder>/QZTempDir/[sub/], created when missing.
AnsiString GetTempWorkDir(std::string_view sub);
AnsiString GetExeDir();

// EInOutError (code 3) "Verzeichnis kann nicht erstellt werden" for the empty name.
bool CreateFolderTree(std::string_view folder);
void EnsureFileFolder(std::string_view fileName);
AnsiString AddPathDelimiter(std::string_view path);
AnsiString AddBackslash(std::string_view path);
AnsiString RemoveTrailingDelimiter(std::string_view path);
AnsiString MakeSafeFileName(std::string_view text, bool removeSpaces);

// Starts the program with the parameters split into arguments by the Windows rules (never through a
// shell); with wait, returns after the program ended, polling every 100 ms and dispatching the
// thread's paint messages in between. The process id, or 0 when it cannot start.
DWORD StartProgram(const AnsiString& program, const AnsiString& parameters, bool wait);

}  // namespace qz
