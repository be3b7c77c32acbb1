/*
 * Provides the Windows shell calls on top of the XDG conventions: special folders, opening files
 * and URLs, finding a document's program and showing a file in the file manager. Opening goes
 * through StartProcess, either directly for an executable or by way of xdg-open, and Detach then
 * waits on a thread of its own so that the caller returns at once. FindExecutable starts nothing:
 * it goes from file name to MIME type, from there to a desktop entry, and from its Exec line to a
 * program. Paths are handled as UTF-8 inside and converted to ANSI at the interface.
 */
#include "platform/os/Shell.h"

#include "platform/os/Event.h"
#include "platform/os/Handles.h"
#include "platform/os/Process.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <fstream>
#include <pwd.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qz {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (!home.empty()) return home;
  // Without HOME the user database decides, and "/" is the last resort, so the result is never an
  // unset path.
  passwd* entry = getpwuid(geteuid());
  return entry ? entry->pw_dir : "/";
}

std::string XdgFolder(const char* variable, const char* fallback) {
  std::string value = Environment(variable);
  return value.empty() ? HomeFolder() + fallback : value;
}

std::string SpecialFolderUtf8(int csidl) {
  // The flag bits share the number with the folder, so they are removed before the comparison;
  // FolderInto looks at the create flag itself.
  switch (csidl & ~CSIDL_FLAG_MASK) {
    case CSIDL_COMMON_DOCUMENTS:
      if (std::string own = Environment("QZ_COMMON_DOCUMENTS"); !own.empty()) return own;
      return XdgFolder("XDG_DATA_HOME", "/.local/share");
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA: return XdgFolder("XDG_DATA_HOME", "/.local/share");
    case CSIDL_APPDATA: return XdgFolder("XDG_CONFIG_HOME", "/.config");
    case CSIDL_INTERNET_CACHE: return XdgFolder("XDG_CACHE_HOME", "/.cache");
    case CSIDL_PROFILE: return HomeFolder();
    case CSIDL_PERSONAL: return HomeFolder() + "/Documents";
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return HomeFolder() + "/Desktop";
    case CSIDL_TEMPLATES: return HomeFolder() + "/Templates";
    default: return {};
  }
}

void CreateFolders(const std::string& path) {
  // Makes the parents from the top down: "/a/b/c" gives "/a", "/a/b" and, after the loop,
  // "/a/b/c". The search starts at 1 to skip the root slash. Results of mkdir are ignored, as
  // existing folders fail here as a matter of course.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  mkdir(path.c_str(), 0755);
}

// Fills a MAX_PATH buffer; S_OK, or an error for unknown numbers and over-long paths.
HRESULT FolderInto(int csidl, bool create, LPSTR path) {
  std::string folder = SpecialFolderUtf8(csidl);
  AnsiString text = Utf8ToAnsi(folder);
  // The length is that of the ANSI text, which is what gets copied; a text of MAX_PATH characters
  // is already too long because the terminating zero needs a place.
  if (!path || folder.empty() || text.size() >= MAX_PATH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_INVALIDARG;
  }
  if (create || (csidl & CSIDL_FLAG_CREATE)) CreateFolders(folder);
  std::memcpy(path, text.c_str(), text.size() + 1);
  return S_OK;
}

// The Windows calls return a number dressed up as a handle: values above 32 mean success, smaller
// ones are error codes.
HINSTANCE ShellResult(int code) { return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(code)); }

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsUrl(std::string_view text) {
  return text.find("://") != std::string_view::npos || AnsiStartsText("mailto:", text);
}

// Lets a started helper end on its own; its handle is closed (and the process reaped) when it has.
void Detach(HANDLE process, void (*afterwards)(DWORD exitCode, const AnsiString&), AnsiString data) {
  // The thread owns the process handle and its own copy of data, since the caller's variables are
  // gone by the time the helper ends. The callback runs on this thread, after the handle is
  // closed.
  std::thread([process, afterwards, data = std::move(data)] {
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (afterwards) afterwards(code, data);
  }).detach();
}

int ErrorToShellResult(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
    case ERROR_NOT_ENOUGH_MEMORY: return SE_ERR_OOM;
    default: return SE_ERR_ACCESSDENIED;
  }
}

AnsiString FileUrl(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  AnsiString url = "file://";
  // Works byte by byte, so a space becomes %20 and a comma %2C. The unsigned type keeps c >> 4
  // within 0 to 15 for bytes above 127.
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

// ---- the desktop's default application of a document (XDG MIME and desktop entry files)

std::vector<std::string> SearchList(const char* variable, const char* fallback) {
  std::string value = Environment(variable);
  if (value.empty()) value = fallback;
  std::vector<std::string> folders;
  // Empty parts are skipped: "/a::/b" gives "/a" and "/b". The condition uses <=, and start goes
  // past the size after the last part, which ends the loop.
  for (std::size_t start = 0; start <= value.size();) {
    std::size_t colon = value.find(':', start);
    if (colon == std::string::npos) colon = value.size();
    if (colon > start) folders.push_back(value.substr(start, colon - start));
    start = colon + 1;
  }
  return folders;
}

// $XDG_DATA_HOME first, then $XDG_DATA_DIRS.
std::vector<std::string> DataFolders() {
  std::vector<std::string> folders{XdgFolder("XDG_DATA_HOME", "/.local/share")};
  for (std::string& f : SearchList("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) folders.push_back(std::move(f));
  return folders;
}

// The lines key=value of one [group] of a key file, in order.
std::vector<std::pair<std::string, std::string>> KeyFileGroup(const std::string& path, std::string_view group) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::ifstream in(path);
  bool inGroup = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Any line starting with "[" opens or leaves the wanted group, so a group that appears twice
    // contributes both parts.
    if (line.starts_with("[")) {
      inGroup = line == "[" + std::string(group) + "]";
    } else if (std::size_t eq = line.find('='); inGroup && eq != std::string::npos && !line.starts_with("#")) {
      // Splits at the first "=", so a value may itself contain more of them.
      entries.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
  }
  return entries;
}

// The MIME type of a file name by the globs of shared-mime-info: the heaviest match, then the longest
// pattern; case-insensitive unless the glob says "cs".
std::string MimeTypeOf(const std::string& path) {
  // When there is no slash, npos + 1 wraps to 0 and the whole path is the name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  std::string type;
  int bestWeight = -1;
  std::size_t bestLength = 0;
  for (const std::string& folder : DataFolders()) {
    std::ifstream in(folder + "/mime/globs2");
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      // A line is weight:type:glob with optional flags after a third colon. "50:text/plain:*.txt"
      // gives weight 50, type text/plain and glob *.txt; atoi stops at the first colon by itself.
      std::size_t first = line.find(':'), second = line.find(':', first + 1);
      if (first == std::string::npos || second == std::string::npos) continue;
      std::size_t third = line.find(':', second + 1);
      std::string glob = line.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
      bool caseSensitive = third != std::string::npos && line.find("cs", third) != std::string::npos;
      int weight = std::atoi(line.c_str());
      if (fnmatch(glob.c_str(), name.c_str(), caseSensitive ? 0 : FNM_CASEFOLD) != 0) continue;
      // On a full tie the earlier match stays, so the user's data folder wins over the system
      // ones.
      if (weight > bestWeight || (weight == bestWeight && glob.size() > bestLength)) {
        type = line.substr(first + 1, second - first - 1);
        bestWeight = weight;
        bestLength = glob.size();
      }
    }
  }
  return type;
}

std::string DesktopFilePath(const std::string& id) {
  // The user's data folder is searched first, so an entry there hides a system entry with the same
  // id.
  for (const std::string& folder : DataFolders())
    if (std::string path = folder + "/applications/" + id; access(path.c_str(), R_OK) == 0) return path;
  return {};
}

// The first installed desktop entry of a ";"-separated list.
std::string FirstInstalled(const std::string& ids) {
  for (std::size_t start = 0; start < ids.size();) {
    std::size_t semicolon = ids.find(';', start);
    if (semicolon == std::string::npos) semicolon = ids.size();
    if (std::string path = DesktopFilePath(ids.substr(start, semicolon - start)); !path.empty()) return path;
    start = semicolon + 1;
  }
  return {};
}

// The desktop entry of the type's default application: mimeapps.list's defaults, then its added
// associations (config folders before data folders), then the desktop database's mimeinfo.cache.
std::string DefaultApplication(const std::string& type) {
  std::vector<std::string> lists{XdgFolder("XDG_CONFIG_HOME", "/.config") + "/mimeapps.list"};
  for (const std::string& f : SearchList("XDG_CONFIG_DIRS", "/etc/xdg")) lists.push_back(f + "/mimeapps.list");
  for (const std::string& f : DataFolders()) lists.push_back(f + "/applications/mimeapps.list");
  // The group is the outer loop, so a default in the last list still beats an added association in
  // the first. An entry whose applications are not installed does not end the search.
  for (const char* group : {"Default Applications", "Added Associations"})
    for (const std::string& list : lists)
      for (const auto& [key, ids] : KeyFileGroup(list, group))
        if (key == type)
          if (std::string path = FirstInstalled(ids); !path.empty()) return path;
  for (const std::string& folder : DataFolders())
    for (const auto& [key, ids] : KeyFileGroup(folder + "/applications/mimeinfo.cache", "MIME Cache"))
      if (key == type)
        if (std::string path = FirstInstalled(ids); !path.empty()) return path;
  return {};
}

// The words of an Exec line: blanks separate, double quotes group, a backslash escapes inside quotes.
std::vector<std::string> ExecWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  // inWord is kept apart from the text so that "" counts as an empty word, while several blanks in
  // a row produce none.
  bool inWord = false, quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted && c == '\\' && i + 1 < line.size()) {
      word += line[++i];
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) words.push_back(std::move(word));
      // The moved-from string has no dependable content, so it is cleared before the next word.
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::string ProgramOnPath(const std::string& name) {
  // A name with a slash is taken as a path and never searched for in PATH.
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  for (const std::string& folder : SearchList("PATH", "/usr/local/bin:/usr/bin:/bin"))
    if (std::string path = folder + "/" + name; IsExecutableFile(path)) return path;
  return {};
}

// The program of the document's default application when its Exec line is a program and one file field
// code; empty otherwise.
std::string AssociatedProgram(const std::string& document) {
  std::string type = MimeTypeOf(document);
  std::string entry = type.empty() ? std::string() : DefaultApplication(type);
  if (entry.empty()) return {};
  for (const auto& [key, exec] : KeyFileGroup(entry, "Desktop Entry")) {
    if (key != "Exec") continue;
    std::vector<std::string> words = ExecWords(exec);
    static const std::string fileCodes[] = {"%f", "%F", "%u", "%U"};
    // The caller can only be given a program path, so a line with further arguments is refused
    // instead of losing them: "viewer %U" is accepted, "viewer --new %f" is not.
    if (words.size() != 2 || std::find(std::begin(fileCodes), std::end(fileCodes), words[1]) == std::end(fileCodes))
      return {};
    return ProgramOnPath(words[0]);
  }
  return {};
}

}  // namespace

BOOL SHGetSpecialFolderPath(void*, LPSTR path, int csidl, BOOL create) {
  return FolderInto(csidl, create, path) == S_OK ? TRUE : FALSE;
}

HRESULT SHGetFolderPath(void*, int csidl, HANDLE, DWORD, LPSTR path) { return FolderInto(csidl, false, path); }

// Returns as soon as the program or xdg-open has been started; how that process ends is not
// reported. The parameters are used only when the target is itself an executable file.
HINSTANCE ShellExecute(void*, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, int) {
  AnsiString verb = operation ? operation : "";
  // No verb, "open", "explore" and "edit" are all treated alike; another one, such as "print", is
  // answered with SE_ERR_NOASSOC.
  if (!verb.empty() && !SameText(verb, "open") && !SameText(verb, "explore") && !SameText(verb, "edit"))
    return ShellResult(SE_ERR_NOASSOC);
  AnsiString target = file ? file : "";
  AnsiString folder = directory ? directory : "";
  std::string path = AnsiToUtf8(target);
  if (!folder.empty() && !path.starts_with("/") && !IsUrl(target)) path = AnsiToUtf8(folder) + "/" + path;
  HANDLE process = nullptr;
  // URLs come first because the file check below would reject them as missing.
  if (IsUrl(target)) {
    process = StartProcess("xdg-open", {target}, folder);
  } else if (access(path.c_str(), F_OK) != 0) {
    return ShellResult(SE_ERR_FNF);
  } else if (IsExecutableFile(path)) {
    process = StartProcess(Utf8ToAnsi(path), SplitCommandLine(parameters ? parameters : ""), folder);
  } else {
    // Folders arrive here as well: they may carry the execute bit, but IsExecutableFile accepts
    // regular files only.
    process = StartProcess("xdg-open", {Utf8ToAnsi(path)}, folder);
  }
  if (!process) return ShellResult(ErrorToShellResult(GetLastError()));
  Detach(process, nullptr, {});
  return ShellResult(42);
}

HINSTANCE FindExecutable(LPCSTR file, LPCSTR directory, LPSTR result) {
  // Cleared first, so the buffer holds an empty string on every failure that follows.
  if (result) *result = '\0';
  std::string path = AnsiToUtf8(file ? file : "");
  if (directory && *directory && !path.starts_with("/")) path = AnsiToUtf8(directory) + "/" + path;
  if (access(path.c_str(), F_OK) != 0) return ShellResult(SE_ERR_FNF);
  // An executable file is its own answer; only other files go through the MIME lookup.
  AnsiString program = Utf8ToAnsi(IsExecutableFile(path) ? path : AssociatedProgram(path));
  if (program.empty() || !result || program.size() >= MAX_PATH) return ShellResult(SE_ERR_NOASSOC);
  std::memcpy(result, program.c_str(), program.size() + 1);
  return ShellResult(42);
}

// Asks the file manager over D-Bus to show the item and falls back to opening its folder. TRUE
// means that the item exists and an attempt was made, not that a window appeared.
BOOL OpenFolderAndSelectItem(LPCSTR path) {
  std::string item = AnsiToUtf8(path ? path : "");
  if (item.empty() || access(item.c_str(), F_OK) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::string folder = item.substr(0, item.find_last_of('/'));
  // An item directly under the root, such as "/file", leaves an empty text here.
  if (folder.empty()) folder = "/";
  // With --print-reply dbus-send waits for the answer, so its exit code tells whether the request
  // worked. Commas separate array elements in its syntax; FileUrl escapes those in the path.
  HANDLE process = StartProcess("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
                                              "/org/freedesktop/FileManager1",
                                              "org.freedesktop.FileManager1.ShowItems",
                                              "array:string:" + FileUrl(item), "string:"},
                                "");
  // Captures nothing, so it converts to the plain function pointer that Detach takes; the folder
  // is passed as data instead.
  auto openFolder = [](DWORD exitCode, const AnsiString& folder) {
    if (exitCode == 0) return;
    if (HANDLE opener = StartProcess("xdg-open", {folder}, "")) Detach(opener, nullptr, {});
  };
  if (!process) {
    // dbus-send could not be started, so a made-up failure code triggers the fallback directly.
    openFolder(1, Utf8ToAnsi(folder));
    return TRUE;
  }
  Detach(process, openFolder, Utf8ToAnsi(folder));
  return TRUE;
}

}  // namespace qz
