/*
 * Tests, writes, copies and deletes files that other processes may be holding for a moment, and
 * builds the paths and folders this needs. The saves, loads and copies pass one attempt as a
 * lambda to WithRetry, which repeats it as long as it throws. The existence tests judge a failed
 * attribute query by GetLastError, so no other system call may come between the two. The message
 * and paint hooks are global pointers that may stay null, so they are tested before each use.
 */
#include "foundation/UFileUtils.h"

#include "platform/classes/StringLists.h"
#include "platform/os/Event.h"
#include "platform/os/Handles.h"
#include "platform/os/Process.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileReplacing.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysTime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qz {

namespace {

// A read-only file made writable for as long as the object lives, read-only again afterwards.
class TReadOnlyLifted {
 public:
  // An attribute value of -1 means the query failed; then neither the constructor nor the
  // destructor touches the file.
  explicit TReadOnlyLifted(const AnsiString& fileName) : fileName_(fileName), attributes_(FileGetAttr(fileName)) {
    if (Lifted()) FileSetAttr(fileName_, attributes_ & ~faReadOnly);
  }
  ~TReadOnlyLifted() {
    // Works by name, so the old attributes also land on a new file that has taken the place of the
    // old one.
    if (Lifted()) FileSetAttr(fileName_, attributes_);
  }
  // A copy would set the read-only attribute again while the other object still needs the file
  // writable.
  TReadOnlyLifted(const TReadOnlyLifted&) = delete;
  TReadOnlyLifted& operator=(const TReadOnlyLifted&) = delete;

 private:
  bool Lifted() const { return attributes_ != -1 && (attributes_ & faReadOnly) != 0; }
  AnsiString fileName_;
  Integer attributes_;
};

// Looks the name up in its folder's listing instead of querying the file itself, so a file that
// refuses the query is still found.
bool ExistsByFind(std::string_view name) {
  TSearchRec rec;
  bool found = FindFirst(name, faAnyFile, rec) == 0 && (rec.Attr & faDirectory) == 0;
  FindClose(rec);
  return found;
}

// Runs attempt up to `attempts` times, pausing after each failure (after the last one only with
// pauseAfterLast); the last failure's exception propagates.
template <class F, class P>
void WithRetry(int attempts, F attempt, P pause, bool pauseAfterLast = false) {
  // With attempts = 3 the calls are attempt(1) to attempt(3), with pause(1) and pause(2) between
  // them. The first attempt runs even when attempts is 0. What does not derive from Exception is
  // not retried.
  for (int n = 1;; ++n) {
    try {
      attempt(n);
      return;
    } catch (const Exception&) {
      const bool last = n >= attempts;
      if (!last || pauseAfterLast) Sleep(pause(n));
      if (last) throw;
    }
  }
}

// "Systemfehler:" CR LF and the system's text for the last error, through the installed routine.
void ShowLastSystemError() {
  // Call this directly after the failing system call, since a later one may overwrite the last
  // error.
  const AnsiString text = "Systemfehler:\r\n" + SysErrorMessage(GetLastError());
  if (SystemErrorMessageProc) SystemErrorMessageProc(text);
  else std::fputs((AnsiToUtf8(text) + "\n").c_str(), stderr);
}

}  // namespace

TShowMessageProc SystemErrorMessageProc = nullptr;
TPumpPaintMessagesProc PumpPaintMessagesProc = nullptr;

bool FileExistsEx(std::string_view name) {
  Integer attr = FileGetAttr(name);
  if (attr == -1) {
    DWORD error = GetLastError();
    // Only these errors prove that the name is absent. With another one, such as a sharing
    // violation, the folder search decides.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) return false;
    return ExistsByFind(name);
  }
  return (attr & faDirectory) == 0;
}

bool DirectoryExistsEx(std::string_view name) {
  Integer attr = FileGetAttr(name);
  if (attr == -1) {
    DWORD error = GetLastError();
    // An error outside this list, such as access denied, counts as an existing folder; IsFolder
    // answers false in the same case.
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != 53 &&
           error != ERROR_INVALID_NAME;
  }
  return (attr & faDirectory) != 0;
}

bool IsFolder(std::string_view name) {
  Integer attr = FileGetAttr(name);
  return attr != -1 && (attr & faDirectory) != 0;
}

// ---- TBetterFileStream ---------------------------------------------------------------------------

TBetterFileStream::TBetterFileStream(const AnsiString& fileName, bool clearAttributes, TMode mode)
    : THandleStream(INVALID_FILE_HANDLE), fileName_(fileName) {
  if (clearAttributes && FileExistsEx(fileName)) {
    attributes_ = FileGetAttr(fileName);
    if (attributes_ != -1 && (attributes_ & faReadOnly)) {
      restore_ = true;
      FileSetAttr(fileName, attributes_ & ~faReadOnly);
    }
  }
  if (mode == bfCreateAlways) {
    handle_ = FileCreate(fileName, fmShareDenyNone);
  } else {
    handle_ = FileOpen(fileName, fmOpenReadWrite | fmShareDenyNone);
    // Only a file that was not found is created here; one that exists but cannot be opened is left
    // alone and leads to the exception below.
    if (handle_ == INVALID_FILE_HANDLE && GetLastError() == ERROR_FILE_NOT_FOUND)
      handle_ = FileCreate(fileName, fmShareDenyNone);
  }
  if (handle_ == INVALID_FILE_HANDLE) {
    // The destructor does not run for an object whose constructor throws, so the read-only
    // attribute has to be put back here.
    RestoreAttributes();
    throw EFCreateError(Format("Datei %s kann nicht erstellt werden", {fileName}));
  }
}

TBetterFileStream::~TBetterFileStream() {
  if (handle_ != INVALID_FILE_HANDLE) FileClose(handle_);
  RestoreAttributes();
}

void TBetterFileStream::RestoreAttributes() {
  if (restore_) FileSetAttr(fileName_, attributes_);
  restore_ = false;
}

// ---- Retrying whole-file operations --------------------------------------------------------------

void SaveStringsWithRetry(TStrings& list, const AnsiString& fileName) {
  // Taken once before the retries, so each attempt writes the same text.
  const AnsiString text = list.Text();
  WithRetry(
      SaveRetryAttempts,
      [&](int) {
        EnsureFileFolder(fileName);
        // Lives for one attempt only: when the save throws, the attribute is back before the pause
        // begins.
        const TReadOnlyLifted writable(fileName);
        SaveFileReplacing(fileName, text);
      },
      [](int) { return SaveRetryPause; });
}

void LoadStringsWithRetry(TStrings& list, const AnsiString& fileName) {
  WithRetry(
      SaveRetryAttempts,
      [&](int) {
        // A missing file counts as success: the list keeps its content and nothing is retried.
        if (FileExistsEx(fileName)) list.LoadFromFile(fileName);
      },
      [](int) { return SaveRetryPause; });
}

void SaveResourceWithRetry(TStream& resource, const AnsiString& fileName, AnsiString& finalName) {
  AnsiString target = fileName;
  WithRetry(
      SaveRetryAttempts,
      [&](int attempt) {
        // Built from fileName and not from the last target, so the prefixes do not pile up:
        // "a.dat" is followed by "[1]a.dat" and then "[2]a.dat".
        if (attempt > 1)
          target = ExtractFilePath(fileName) + "[" + IntToStr(attempt - 1) + "]" + ExtractFileName(fileName);
        EnsureFileFolder(target);
        TBetterFileStream stream(target, true, TBetterFileStream::bfCreateAlways);
        // A count of 0 copies the whole source from its start, as in Delphi's TStream, so a retry
        // after a partial copy begins anew.
        stream.CopyFrom(&resource, 0);
      },
      [](int) { return SaveRetryPause; });
  // Reached only after a successful attempt; when all fail, finalName keeps its old value.
  finalName = target;
}

bool CopyFileWithRetry(const AnsiString& source, const AnsiString& target) {
  CreateFolderTree(ExtractFileDir(target));
  TMemoryStream input;
  {
    // Read outside the try block, so a source that cannot be read raises instead of giving false.
    // The block closes the source before the retries begin.
    TFileStream file(source, fmOpenRead | fmShareDenyNone);
    input.CopyFrom(&file, 0);
  }
  const std::string_view content(static_cast<const char*>(input.Memory()), static_cast<std::size_t>(input.Size()));
  try {
    // The pause grows with each attempt and also follows the last one: with 10 attempts and a step
    // of 100 ms, a locked target costs 100 + 200 + ... + 1000 = 5500 ms before false is returned.
    WithRetry(
        CopyRetryAttempts, [&](int) { SaveFileReplacing(target, content); },
        [](int attempt) { return CopyRetryPauseStep * static_cast<DWORD>(attempt); }, true);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

bool DeleteFileIfExists(const AnsiString& fileName) { return !FileExistsEx(fileName) || DeleteFile(fileName); }

bool DeleteFileForce(const AnsiString& fileName) {
  if (!FileExistsEx(fileName)) return true;
  Integer attr = FileGetAttr(fileName);
  // Windows refuses to delete a read-only file, so the attributes are cleared first and put back
  // if the deletion still fails.
  FileSetAttr(fileName, 0);
  if (DeleteFile(fileName)) return true;
  if (attr != -1) FileSetAttr(fileName, attr);
  return false;
}

void DeleteFilesInFolder(const AnsiString& folder, std::string_view mask) {
  const AnsiString dir = AddPathDelimiter(folder);
  std::vector<AnsiString> names;
  TSearchRec rec;
  // Names are collected first so that deleting does not disturb the running search. The attribute
  // mask 0 leaves out folders, hidden and system files.
  for (Integer r = FindFirst(dir + AnsiString(mask), 0, rec); r == 0; r = FindNext(rec)) names.push_back(rec.Name);
  FindClose(rec);
  for (const AnsiString& name : names) DeleteFileForce(dir + name);
}

void DeleteFolderTree(const AnsiString& folder, bool removeRoot) {
  // Without this test an empty name would search "*.*" in the current folder and delete its
  // subfolders.
  if (folder.empty()) return;
  const AnsiString dir = AddPathDelimiter(folder);
  std::vector<AnsiString> subfolders;
  TSearchRec rec;
  for (Integer r = FindFirst(dir + "*.*", faDirectory | faHidden | faSysFile, rec); r == 0; r = FindNext(rec)) {
    // Following "." or ".." would lead the recursion back into this folder or up into its parent.
    if ((rec.Attr & faDirectory) && rec.Name != "." && rec.Name != "..") subfolders.push_back(rec.Name);
  }
  FindClose(rec);
  for (const AnsiString& name : subfolders) DeleteFolderTree(dir + name, true);
  // With removeRoot false the folder's own files stay as well; only its subfolders are removed.
  // Files must go before RemoveDir, which takes only an empty folder.
  if (removeRoot) {
    DeleteFilesInFolder(dir, "*.*");
    RemoveDir(RemoveTrailingDelimiter(dir));
  }
}

// ---- Folders and paths ---------------------------------------------------------------------------

AnsiString GetSpecialFolder(Integer id) {
  char buffer[MAX_PATH];
  if (SHGetSpecialFolderPath(nullptr, buffer, id, FALSE)) return buffer;
  if (SHGetFolderPath(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK) return AddPathDelimiter(buffer);
  ShowLastSystemError();
  std::exit(1);
}

AnsiString GetClientRootDir() {
  // GetSpecialFolder returns its path with or without a trailing delimiter, depending on the query
  // that succeeded; AddPathDelimiter evens this out.
  AnsiString dir = AddPathDelimiter(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS)) + "QZ-ClientRoot" + PathDelim +
                   "default" + PathDelim;
  CreateFolderTree(dir);
  return dir;
}

AnsiString GetTempWorkDir(std::string_view sub) {
  AnsiString dir = AddPathDelimiter(GetTempDir()) + "QZTempDir" + PathDelim;
  if (!sub.empty()) dir += AnsiString(sub) + PathDelim;
  CreateFolderTree(dir);
  return dir;
}

AnsiString GetExeDir() { return AddPathDelimiter(ExtractFilePath(ParamStr(0))); }

bool CreateFolderTree(std::string_view folder) { return ForceDirectories(folder); }

void EnsureFileFolder(std::string_view fileName) {
  AnsiString dir = ExtractFileDir(fileName);
  // A bare file name has no folder part, and CreateFolderTree raises for an empty name.
  if (!dir.empty() && !IsFolder(dir)) CreateFolderTree(dir);
}

// An empty path stays empty, so a file name appended to it remains relative; AddBackslash turns it
// into a lone delimiter.
AnsiString AddPathDelimiter(std::string_view path) {
  if (path.empty() || path.back() == PathDelim) return AnsiString(path);
  return AnsiString(path) + PathDelim;
}

AnsiString AddBackslash(std::string_view path) {
  if (!path.empty() && path.back() == PathDelim) return AnsiString(path);
  return AnsiString(path) + PathDelim;
}

AnsiString RemoveTrailingDelimiter(std::string_view path) {
  // Takes off one delimiter at most, so a drive root such as "C:\" becomes "C:".
  if (!path.empty() && path.back() == PathDelim) path.remove_suffix(1);
  return AnsiString(path);
}

AnsiString MakeSafeFileName(std::string_view text, bool removeSpaces) {
  AnsiString result;
  result.reserve(text.size());
  for (char c : text) {
    // The cast matters: where char is signed, umlauts are negative and would be dropped as control
    // characters.
    if (static_cast<Byte>(c) < 32 || (removeSpaces && c == ' ')) continue;
    if (std::string_view("\\?|><:/*\"").find(c) != std::string_view::npos) continue;
    result.push_back(c);
  }
  return Trim(result);
}

// ---- Starting programs ---------------------------------------------------------------------------

DWORD StartProgram(const AnsiString& program, const AnsiString& parameters, bool wait) {
  HANDLE process = StartProcess(program, SplitCommandLine(parameters), "");
  if (!process) return 0;
  // The id has to be read while the handle is still open. Closing the handle later does not end
  // the program.
  DWORD id = GetProcessId(process);
  if (wait) {
    while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
      if (PumpPaintMessagesProc) PumpPaintMessagesProc();
      Sleep(100);
    }
  }
  CloseHandle(process);
  return id;
}

}  // namespace qz
