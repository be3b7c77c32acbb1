#include "platform/os/Shell.h"

#include "platform/os/Event.h"
#include "platform/os/Handles.h"
#include "platform/os/Process.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/StrUtils.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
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
  passwd* entry = getpwuid(geteuid());
  return entry ? entry->pw_dir : "/";
}

std::string XdgFolder(const char* variable, const char* fallback) {
  std::string value = Environment(variable);
  return value.empty() ? HomeFolder() + fallback : value;
}

std::string SpecialFolderUtf8(int csidl) {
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
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  mkdir(path.c_str(), 0755);
}

// Fills a MAX_PATH buffer; S_OK, or an error for unknown numbers and over-long paths.
HRESULT FolderInto(int csidl, bool create, LPSTR path) {
  std::string folder = SpecialFolderUtf8(csidl);
  AnsiString text = Utf8ToAnsi(folder);
  if (!path || folder.empty() || text.size() >= MAX_PATH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_INVALIDARG;
  }
  if (create || (csidl & CSIDL_FLAG_CREATE)) CreateFolders(folder);
  std::memcpy(path, text.c_str(), text.size() + 1);
  return S_OK;
}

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

}  // namespace

AnsiString SpecialFolderPath(int csidl) { return Utf8ToAnsi(SpecialFolderUtf8(csidl)); }

BOOL SHGetSpecialFolderPath(void*, LPSTR path, int csidl, BOOL create) {
  return FolderInto(csidl, create, path) == S_OK ? TRUE : FALSE;
}

HRESULT SHGetFolderPath(void*, int csidl, HANDLE, DWORD, LPSTR path) { return FolderInto(csidl, false, path); }

HINSTANCE ShellExecute(void*, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, int) {
  AnsiString verb = operation ? operation : "";
  if (!verb.empty() && !SameText(verb, "open") && !SameText(verb, "explore") && !SameText(verb, "edit"))
    return ShellResult(SE_ERR_NOASSOC);
  AnsiString target = file ? file : "";
  AnsiString folder = directory ? directory : "";
  std::string path = AnsiToUtf8(target);
  if (!folder.empty() && !path.starts_with("/") && !IsUrl(target)) path = AnsiToUtf8(folder) + "/" + path;
  HANDLE process = nullptr;
  if (IsUrl(target)) {
    process = StartProcess("xdg-open", {target}, folder);
  } else if (access(path.c_str(), F_OK) != 0) {
    return ShellResult(SE_ERR_FNF);
  } else if (IsExecutableFile(path)) {
    process = StartProcess(Utf8ToAnsi(path), SplitCommandLine(parameters ? parameters : ""), folder);
  } else {
    process = StartProcess("xdg-open", {Utf8ToAnsi(path)}, folder);
  }
  if (!process) return ShellResult(ErrorToShellResult(GetLastError()));
  Detach(process, nullptr, {});
  return ShellResult(42);
}

HINSTANCE FindExecutable(LPCSTR file, LPCSTR directory, LPSTR result) {
  if (result) *result = '\0';
  std::string path = AnsiToUtf8(file ? file : "");
  if (directory && *directory && !path.starts_with("/")) path = AnsiToUtf8(directory) + "/" + path;
  if (access(path.c_str(), F_OK) != 0) return ShellResult(SE_ERR_FNF);
  AnsiString program = Utf8ToAnsi(path);
  if (!IsExecutableFile(path) || !result || program.size() >= MAX_PATH) return ShellResult(SE_ERR_NOASSOC);
  std::memcpy(result, program.c_str(), program.size() + 1);
  return ShellResult(42);
}

BOOL OpenFolderAndSelectItem(LPCSTR path) {
  std::string item = AnsiToUtf8(path ? path : "");
  if (item.empty() || access(item.c_str(), F_OK) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::string folder = item.substr(0, item.find_last_of('/'));
  if (folder.empty()) folder = "/";
  HANDLE process = StartProcess("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
                                              "/org/freedesktop/FileManager1",
                                              "org.freedesktop.FileManager1.ShowItems",
                                              "array:string:" + FileUrl(item), "string:"},
                                "");
  auto openFolder = [](DWORD exitCode, const AnsiString& folder) {
    if (exitCode == 0) return;
    if (HANDLE opener = StartProcess("xdg-open", {folder}, "")) Detach(opener, nullptr, {});
  };
  if (!process) {
    openFolder(1, Utf8ToAnsi(folder));
    return TRUE;
  }
  Detach(process, openFolder, Utf8ToAnsi(folder));
  return TRUE;
}

}  // namespace qz
