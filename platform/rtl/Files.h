// File and folder routines of the class library on the Linux file system (paths use "/").
// Failures set the last error (LastError.h) and return false, as the Windows calls do.
#pragma once

#include "platform/rtl/Types.h"

#include <memory>
#include <string>
#include <string_view>

namespace qz {

// File names are Windows-1252 inside the system and UTF-8 at the file system. SysFileName is the name for a
// call of the system; FileNameFromSys takes a name the system gives (a program's argument) and is false when
// a character of it has no Windows-1252 form, so that no other file is named instead.
std::string SysFileName(std::string_view name);
bool FileNameFromSys(std::string_view sysName, AnsiString& name);
// Why FileNameFromSys refuses a name: its bytes are no UTF-8, or a character of it has no Windows-1252 form.
enum TSysNameFault { snfNone, snfNotUtf8, snfOutsideCp1252 };
TSysNameFault SysFileNameFault(std::string_view sysName);

constexpr char PathDelim = '/';
constexpr char DriveDelim = ':';
constexpr char PathSep = ':';

enum : Integer {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeID = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,
  faSymLink = 0x40,
  faAnyFile = 0x3F,
};

// A Windows-style path ("a\b\c.txt") with the platform's separators ("a/b/c.txt").
AnsiString NativePath(std::string_view path);

bool FileExists(std::string_view name);        // an existing entry that is not a folder
bool DirectoryExists(std::string_view name);
bool ForceDirectories(std::string_view dir);   // creates all missing folders; false on failure
bool CreateDir(std::string_view dir);
bool RemoveDir(std::string_view dir);
bool DeleteFile(std::string_view name);
bool RenameFile(std::string_view oldName, std::string_view newName);  // atomic; fails when the target exists
bool CopyFile(std::string_view source, std::string_view target, bool failIfExists);

AnsiString ExtractFilePath(std::string_view name);   // with the trailing delimiter
AnsiString ExtractFileDir(std::string_view name);    // without it (except the root)
AnsiString ExtractFileName(std::string_view name);
AnsiString ExtractFileExt(std::string_view name);    // with the dot
AnsiString ChangeFileExt(std::string_view name, std::string_view ext);
AnsiString IncludeTrailingPathDelimiter(std::string_view path);
AnsiString ExcludeTrailingPathDelimiter(std::string_view path);
AnsiString ExpandFileName(std::string_view name);    // absolute, with "." and ".." resolved
// destName as seen from the folder of baseName (a folder when it ends with the delimiter), both expanded:
// "../c/f.txt" for "/a/b/" and "/a/c/f.txt".
AnsiString ExtractRelativePath(std::string_view baseName, std::string_view destName);
AnsiString GetCurrentDir();
bool SetCurrentDir(std::string_view dir);

// File times are local TDateTime values; FileAge of a missing file is -1 (FileAge(name, out) false).
Integer FileAge(std::string_view name);  // DOS date-time of the file
bool FileAge(std::string_view name, TDateTime& dateTime);
TDateTime FileDateToDateTime(Integer fileDate);
Integer DateTimeToFileDate(TDateTime dateTime);
bool FileGetDate(std::string_view name, TDateTime& dateTime);
bool FileSetDate(std::string_view name, TDateTime dateTime);
// Attributes: faReadOnly when no write permission, faHidden for names starting with ".", faDirectory;
// -1 when the entry cannot be read. FileSetAttr changes only the read-only state; 0 or an error number.
Integer FileGetAttr(std::string_view name);
Integer FileSetAttr(std::string_view name, Integer attr);
Int64 FileSize(std::string_view name);  // -1 when missing

struct TSearchRec {
  Integer Time = 0;  // DOS date-time
  Int64 Size = 0;
  Integer Attr = 0;
  AnsiString Name;
  Integer ExcludeAttr = 0;
  TDateTime TimeStamp = 0;
  std::shared_ptr<void> FindHandle;
};
// Masks with * and ? in the last path part, matched without regard to case; "*.*" matches every name.
// Entries whose faHidden/faSysFile/faDirectory attributes are not in attr are skipped. 0 or an error number.
Integer FindFirst(std::string_view path, Integer attr, TSearchRec& rec);
Integer FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);
bool MatchesMask(std::string_view name, std::string_view mask);

// The running program and its command line (SetCommandLine is called from main).
AnsiString GetModuleFileName();
void SetCommandLine(int argc, char** argv);
int ParamCount();
AnsiString ParamStr(int index);  // 0 is the program file

AnsiString GetTempDir();  // $TMPDIR or /tmp, with trailing delimiter

}  // namespace qz
