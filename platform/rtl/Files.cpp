/*
 * Maps file and folder calls onto POSIX system calls while keeping Windows-style error reporting.
 * Names go through Os() to UTF-8 before a system call, and names the system hands back are
 * converted the other way. Queries on one entry start from StatOf, whose buffer AttrOf and MTimeOf
 * turn into attributes and times; Ok() and Fail() record the outcome as the last error. A search
 * lives in a FindState held by the TSearchRec: FindFirst opens it, FindNext advances it and
 * FindClose releases it. The command line is process-wide state, empty until SetCommandLine has
 * filled it.
 */
#include "platform/rtl/Files.h"

#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileReplacing.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/StrUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qz {

std::string SysFileName(std::string_view name) { return AnsiToUtf8(name); }

// Converts and then converts back: a character lost on the way makes the two texts differ. name is
// written even when the result is false, so callers must look at the result before using it.
bool FileNameFromSys(std::string_view sysName, AnsiString& name) {
  name = Utf8ToAnsi(sysName);
  return AnsiToUtf8(name) == sysName;
}

TSysNameFault SysFileNameFault(std::string_view sysName) {
  AnsiString name;
  if (FileNameFromSys(sysName, name)) return snfNone;
  // The conversion takes its length as an int, so a longer name is not passed on and counts as
  // snfNotUtf8. With MB_ERR_INVALID_CHARS a malformed sequence gives 0 instead of a replacement
  // character.
  const bool utf8 = sysName.size() <= INT_MAX &&
                    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, sysName.data(), static_cast<int>(sysName.size()),
                                        nullptr, 0) > 0;
  return utf8 ? snfOutsideCp1252 : snfNotUtf8;
}

namespace {

std::string Os(std::string_view name) { return SysFileName(name); }

// Reads errno, so it has to run directly after the failed call, before another call can change it.
// The fixed false lets callers write "return Fail();".
bool Fail() {
  SetLastErrorFromErrno();
  return false;
}

bool Ok() {
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Follows symbolic links, so a link to a folder counts as a folder and a link whose target is gone
// fails. An empty name is answered here without asking the system.
bool StatOf(std::string_view name, struct stat& st) {
  if (name.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return stat(Os(name).c_str(), &st) == 0 ? Ok() : Fail();
}

std::size_t LastDelim(std::string_view name) { return name.find_last_of(PathDelim); }

// Read-only looks at the owner's write bit alone, not at what the running user may do. fileName
// must be the bare last part, since its first character decides faHidden; "." and ".." are not
// hidden.
Integer AttrOf(const struct stat& st, std::string_view fileName) {
  Integer attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= faDirectory;
  else attr |= faArchive;
  if (!(st.st_mode & S_IWUSR)) attr |= faReadOnly;
  if (fileName.size() > 1 && fileName[0] == '.' && fileName != "..") attr |= faHidden;
  return attr;
}

// The nanoseconds are cut to whole milliseconds and added as a fraction of a day: 500000000 ns
// become 500 / MSecsPerDay.
TDateTime MTimeOf(const struct stat& st) {
  return TimeTToLocalDateTime(st.st_mtim.tv_sec) + (st.st_mtim.tv_nsec / 1000000) / static_cast<double>(MSecsPerDay);
}

// One running search. TSearchRec holds it as a shared_ptr<void>, which still runs this destructor,
// so the folder is closed when the last copy of the record lets go; copies share one read
// position.
struct FindState {
  DIR* dir = nullptr;
  std::string folder;  // UTF-8, with trailing delimiter
  AnsiString mask;
  Integer excludeAttr = 0;
  ~FindState() {
    if (dir) closedir(dir);
  }
};

std::vector<AnsiString>& CommandLine() {
  static std::vector<AnsiString> args;
  return args;
}

// Fills rec with the next entry matching the search; 0 or ERROR_FILE_NOT_FOUND. An entry whose name has no
// Windows-1252 form is passed over: its name inside would name another file.
Integer NextMatch(TSearchRec& rec) {
  auto* state = static_cast<FindState*>(rec.FindHandle.get());
  if (!state) return ERROR_INVALID_HANDLE;
  while (dirent* e = readdir(state->dir)) {
    AnsiString name;
    if (!FileNameFromSys(e->d_name, name) || !MatchesMask(name, state->mask)) continue;
    struct stat st;
    // A link whose target is missing fails stat but passes lstat, so it is listed with its own
    // data. An entry that fails both, such as one deleted since readdir, is passed over.
    if (stat((state->folder + e->d_name).c_str(), &st) != 0 && lstat((state->folder + e->d_name).c_str(), &st) != 0)
      continue;
    const Integer attr = AttrOf(st, name);
    if (attr & state->excludeAttr) continue;
    // The record is written only once an entry has passed every test, so after the last match it
    // still holds the previous entry.
    rec.Name = name;
    rec.Attr = attr;
    rec.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<Int64>(st.st_size);
    rec.TimeStamp = MTimeOf(st);
    rec.Time = DateTimeToFileDate(rec.TimeStamp);
    return 0;
  }
  return ERROR_FILE_NOT_FOUND;
}

}  // namespace

AnsiString NativePath(std::string_view path) {
  AnsiString r(path);
  for (char& c : r)
    if (c == '\\') c = PathDelim;
  return r;
}

bool FileExists(std::string_view name) {
  struct stat st;
  if (!StatOf(name, st)) return false;
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  return true;
}

bool DirectoryExists(std::string_view name) {
  struct stat st;
  if (!StatOf(name, st)) return false;
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

bool CreateDir(std::string_view dir) { return mkdir(Os(dir).c_str(), 0777) == 0 ? Ok() : Fail(); }
bool RemoveDir(std::string_view dir) { return rmdir(Os(dir).c_str()) == 0 ? Ok() : Fail(); }

// Works upwards from the full path until a folder exists, then creates the missing ones on the way
// back. The recursion ends at the root, where ExtractFileDir returns its argument unchanged. An
// empty name raises instead of returning false.
bool ForceDirectories(std::string_view dir) {
  if (dir.empty()) throw EInOutError("Verzeichnis kann nicht erstellt werden", ERROR_PATH_NOT_FOUND);
  const AnsiString path = ExcludeTrailingPathDelimiter(ExpandFileName(dir));
  if (DirectoryExists(path)) return true;
  const AnsiString parent = ExtractFileDir(path);
  if (parent != path && !ForceDirectories(parent)) return false;
  return CreateDir(path) || DirectoryExists(path);  // another process may have created it meanwhile
}

bool DeleteFile(std::string_view name) {
  struct stat st;
  if (!StatOf(name, st)) return false;
  // Folders are refused here with an access error; RemoveDir is the call for them.
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return unlink(Os(name).c_str()) == 0 ? Ok() : Fail();
}

bool RenameFile(std::string_view oldName, std::string_view newName) {
  const std::string from = Os(oldName), to = Os(newName);
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Ok();
  // Only these two codes mean that the no-replace flag is not supported. Others, an existing
  // target among them, are real failures and must not reach the plain rename below, which would
  // replace the target.
  if (errno != EINVAL && errno != ENOSYS) return Fail();
  // File systems without no-replace renames: check first, then rename.
  struct stat st;
  // lstat rather than stat, so that a link pointing nowhere also counts as an existing target.
  if (lstat(to.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0 ? Ok() : Fail();
}

// The target is replaced through SaveFileReplacing: a copy that cannot finish leaves it as it was.
bool CopyFile(std::string_view source, std::string_view target, bool failIfExists) {
  // The whole source is read into memory before the target is touched, so a read error leaves the
  // target alone, and memory use grows with the file's size.
  const int in = open(Os(source).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail();
  std::string content;
  char buf[65536];
  bool ok = true;
  for (ssize_t n; ok && (n = read(in, buf, sizeof buf)) != 0;) {
    // An interrupted read is simply repeated. For other errors Fail() stores the reason before
    // close() could change errno.
    if (n < 0) ok = errno == EINTR || Fail();
    else content.append(buf, static_cast<std::size_t>(n));
  }
  close(in);
  if (!ok) return false;
  struct stat st;
  if (failIfExists && lstat(Os(target).c_str(), &st) == 0) {
    SetLastError(ERROR_FILE_EXISTS);
    return false;
  }
  return TrySaveFileReplacing(target, content);
}

AnsiString ExtractFilePath(std::string_view name) {
  const std::size_t p = LastDelim(name);
  return p == std::string_view::npos ? AnsiString() : AnsiString(name.substr(0, p + 1));
}

AnsiString ExtractFileDir(std::string_view name) {
  const std::size_t p = LastDelim(name);
  if (p == std::string_view::npos) return {};
  // For an entry directly below the root the delimiter stays: "/a" gives "/", not an empty text,
  // which would mean no folder at all.
  return AnsiString(name.substr(0, p == 0 ? 1 : p));
}

AnsiString ExtractFileName(std::string_view name) {
  const std::size_t p = LastDelim(name);
  return AnsiString(p == std::string_view::npos ? name : name.substr(p + 1));
}

AnsiString ExtractFileExt(std::string_view name) {
  // Searching for the slash as well keeps a dot in a folder name from counting: "/a.b/c" has no
  // extension. A name such as ".profile" is all extension.
  const std::size_t p = name.find_last_of("./");
  return p != std::string_view::npos && name[p] == '.' ? AnsiString(name.substr(p)) : AnsiString();
}

AnsiString ChangeFileExt(std::string_view name, std::string_view ext) {
  const std::size_t p = name.find_last_of("./");
  const std::size_t end = p != std::string_view::npos && name[p] == '.' ? p : name.size();
  return AnsiString(name.substr(0, end)) + AnsiString(ext);
}

AnsiString IncludeTrailingPathDelimiter(std::string_view path) {
  AnsiString r(path);
  if (r.empty() || r.back() != PathDelim) r += PathDelim;
  return r;
}

AnsiString ExcludeTrailingPathDelimiter(std::string_view path) {
  AnsiString r(path);
  if (r.size() > 1 && r.back() == PathDelim) r.pop_back();
  return r;
}

// Works on the text alone: the entry need not exist and links are not resolved. "/a/./b/../c/"
// becomes "/a/c/"; a ".." above the root is dropped. A trailing delimiter is kept because it marks
// a folder for ExtractFilePath and ExtractRelativePath.
AnsiString ExpandFileName(std::string_view name) {
  AnsiString full = !name.empty() && name[0] == PathDelim ? AnsiString(name)
                                                          : IncludeTrailingPathDelimiter(GetCurrentDir()) + AnsiString(name);
  // The parts are views into full, which must stay unchanged until r is built.
  std::vector<std::string_view> parts;
  std::string_view rest = full;
  while (!rest.empty()) {
    const std::size_t p = rest.find(PathDelim);
    const std::string_view part = rest.substr(0, p);
    rest = p == std::string_view::npos ? std::string_view() : rest.substr(p + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  AnsiString r;
  for (std::string_view part : parts) (r += PathDelim) += part;
  if (r.empty() || (!name.empty() && name.back() == PathDelim)) r += PathDelim;
  return r;
}

AnsiString ExtractRelativePath(std::string_view baseName, std::string_view destName) {
  const AnsiString base = ExtractFilePath(ExpandFileName(baseName)), dest = ExpandFileName(destName);
  // the longest common run of whole folders
  std::size_t common = 0;
  // common moves only at a delimiter, so half-equal names do not count. For the base folder
  // "/a/bc/" and "/a/bd/y" the texts agree up to "/a/b", but common stays at 3, giving "../" plus
  // "bd/y".
  for (std::size_t i = 0; i < base.size() && i < dest.size() && base[i] == dest[i]; ++i)
    if (base[i] == PathDelim) common = i + 1;
  AnsiString r;
  for (std::size_t i = common; i < base.size(); ++i)
    if (base[i] == PathDelim) (r += "..") += PathDelim;
  return r + dest.substr(common);
}

AnsiString GetCurrentDir() {
  std::vector<char> buf(4096);
  // ERANGE means the buffer was too small, so it is doubled and tried again. Other failures give
  // an empty text.
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return Utf8ToAnsi(buf.data());
}

bool SetCurrentDir(std::string_view dir) { return chdir(Os(dir).c_str()) == 0 ? Ok() : Fail(); }

TDateTime FileDateToDateTime(Integer fileDate) {
  // Unsigned, because years from 2044 on set the top bit and a signed shift would smear it into
  // the year. The fields from the top are year since 1980, month, day, hour, minute and half
  // seconds: 0x586F53CA is 2024-03-15 10:30:20.
  const auto d = static_cast<std::uint32_t>(fileDate);
  TDateTime date, time;
  if (!TryEncodeDate(static_cast<Word>((d >> 25) + 1980), static_cast<Word>((d >> 21) & 15),
                     static_cast<Word>((d >> 16) & 31), date) ||
      !TryEncodeTime(static_cast<Word>((d >> 11) & 31), static_cast<Word>((d >> 5) & 63),
                     static_cast<Word>((d & 31) * 2), 0, time))
    throw EConvertError("Ungültiges Argument zum Codieren des Datums"_a);
  return date + time;
}

Integer DateTimeToFileDate(TDateTime dateTime) {
  Word y, mo, d, h, mi, s, ms;
  DecodeDateTime(dateTime, y, mo, d, h, mi, s, ms);
  // The seven year bits hold only 1980 to 2107; other years give 0, whose month and day are zero.
  // Seconds are halved, so an odd second rounds down.
  if (y < 1980 || y > 2107) return 0;
  const std::uint32_t v = static_cast<std::uint32_t>(y - 1980) << 25 | std::uint32_t{mo} << 21 | std::uint32_t{d} << 16 |
                          std::uint32_t{h} << 11 | std::uint32_t{mi} << 5 | (s / 2u);
  return static_cast<Integer>(v);
}

bool FileGetDate(std::string_view name, TDateTime& dateTime) {
  struct stat st;
  if (!StatOf(name, st)) return false;
  dateTime = MTimeOf(st);
  return true;
}

bool FileAge(std::string_view name, TDateTime& dateTime) {
  // FileExists comes first because FileGetDate also accepts folders, which have no file age.
  return FileExists(name) && FileGetDate(name, dateTime);
}

Integer FileAge(std::string_view name) {
  TDateTime dt;
  // -1 cannot be mistaken for a date: its month field would be 15.
  return FileAge(name, dt) ? DateTimeToFileDate(dt) : -1;
}

bool FileSetDate(std::string_view name, TDateTime dateTime) {
  const std::time_t t = LocalDateTimeToTimeT(dateTime);
  Word h, mi, s, ms;
  DecodeTime(dateTime, h, mi, s, ms);
  // UTIME_OMIT leaves the access time as it is. The milliseconds are taken from the value
  // separately and passed on as nanoseconds.
  const timespec times[2] = {{0, UTIME_OMIT}, {t, static_cast<long>(ms) * 1000000L}};
  return utimensat(AT_FDCWD, Os(name).c_str(), times, 0) == 0 ? Ok() : Fail();
}

Integer FileGetAttr(std::string_view name) {
  struct stat st;
  if (!StatOf(name, st)) return -1;
  // Without its trailing delimiter "/a/.x/" yields the name ".x", so the hidden test sees it;
  // otherwise the name would be empty.
  return AttrOf(st, ExtractFileName(ExcludeTrailingPathDelimiter(name)));
}

Integer FileSetAttr(std::string_view name, Integer attr) {
  struct stat st;
  if (!StatOf(name, st)) return static_cast<Integer>(GetLastError());
  mode_t mode = st.st_mode & 07777;
  // Read-only takes the write permission from everyone (0644 becomes 0444), while clearing it
  // gives it back to the owner alone (0444 becomes 0644).
  mode = (attr & faReadOnly) ? mode & ~mode_t{0222} : mode | S_IWUSR;
  if (chmod(Os(name).c_str(), mode) != 0) return static_cast<Integer>(SetLastErrorFromErrno());
  return 0;
}

Int64 FileSize(std::string_view name) {
  struct stat st;
  return StatOf(name, st) && !S_ISDIR(st.st_mode) ? static_cast<Int64>(st.st_size) : -1;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask == "*.*" || mask == "*") return true;
  // Greedy match with backtracking to the last "*".
  std::size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || AnsiUpperChar(mask[m]) == AnsiUpperChar(name[n]))) {
      ++n, ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      // The last "*" takes one more character and matching restarts behind it. For "aab" and "*ab"
      // the first try fails at the second "a"; with one "a" given to the star, the rest fits.
      n = ++starN;
    } else {
      return false;
    }
  }
  // A mask may still have stars left when the name is used up, and a ".*" may also match nothing,
  // so "readme.*" finds a file called "readme".
  while (m < mask.size() && (mask[m] == '*' || (mask[m] == '.' && m + 1 < mask.size() && mask[m + 1] == '*')))
    ++m;
  return m == mask.size();
}

Integer FindFirst(std::string_view path, Integer attr, TSearchRec& rec) {
  FindClose(rec);
  auto state = std::make_shared<FindState>();
  const AnsiString folder = ExtractFilePath(path);
  state->folder = Os(folder.empty() ? "./" : folder);
  state->mask = ExtractFileName(path);
  // Only these attributes can exclude an entry; read-only and archive do not. With faDirectory
  // (0x10) the result is 0x0E: plain files and folders are listed, "." and ".." included, but dot
  // files are skipped.
  state->excludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  state->dir = opendir(state->folder.c_str());
  if (!state->dir) {
    const int err = errno;
    SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToWindowsError(err));
    return static_cast<Integer>(GetLastError());
  }
  rec.ExcludeAttr = state->excludeAttr;
  rec.FindHandle = state;
  const Integer r = NextMatch(rec);
  if (r != 0) {
    FindClose(rec);
    SetLastError(static_cast<DWORD>(r));
  }
  return r;
}

Integer FindNext(TSearchRec& rec) {
  const Integer r = NextMatch(rec);
  if (r != 0) SetLastError(ERROR_NO_MORE_FILES);
  return r == ERROR_FILE_NOT_FOUND ? static_cast<Integer>(ERROR_NO_MORE_FILES) : r;
}

void FindClose(TSearchRec& rec) { rec.FindHandle.reset(); }

AnsiString GetModuleFileName() {
  std::vector<char> buf(4096);
  // readlink adds no terminating zero, so the text is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  return n > 0 ? Utf8ToAnsi(std::string_view(buf.data(), static_cast<std::size_t>(n))) : AnsiString();
}

void SetCommandLine(int argc, char** argv) {
  auto& args = CommandLine();
  args.clear();
  // The program name stays at index 0 so that the parameters keep their numbers; ParamCount leaves
  // it out and ParamStr(0) asks the system instead.
  for (int i = 0; i < argc; ++i) args.push_back(Utf8ToAnsi(argv[i] ? argv[i] : ""));
}

int ParamCount() { return CommandLine().empty() ? 0 : static_cast<int>(CommandLine().size()) - 1; }

AnsiString ParamStr(int index) {
  if (index == 0) return GetModuleFileName();
  const auto& args = CommandLine();
  return index > 0 && index < static_cast<int>(args.size()) ? args[index] : AnsiString();
}

AnsiString GetTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as not set.
  return IncludeTrailingPathDelimiter(tmp && *tmp ? Utf8ToAnsi(tmp) : AnsiString("/tmp"));
}

}  // namespace qz
