// Shell services: special folders, opening files and links, the program that opens a file.
#pragma once

#include "platform/os/WinTypes.h"

namespace qz {

inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_TEMPLATES = 0x0015;
inline constexpr int CSIDL_APPDATA = 0x001A;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
inline constexpr int CSIDL_INTERNET_CACHE = 0x0020;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_PROFILE = 0x0028;
inline constexpr int CSIDL_COMMON_DOCUMENTS = 0x002E;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
inline constexpr int CSIDL_FLAG_MASK = 0xFF00;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// Return values of ShellExecute and FindExecutable at or below 32 are errors.
inline constexpr int SE_ERR_FNF = 2;
inline constexpr int SE_ERR_PNF = 3;
inline constexpr int SE_ERR_ACCESSDENIED = 5;
inline constexpr int SE_ERR_OOM = 8;
inline constexpr int SE_ERR_NOASSOC = 31;

// The folder of a CSIDL number (no trailing "/") into path, a buffer of MAX_PATH bytes; FALSE for numbers that
// have none here. Common documents: $QZ_COMMON_DOCUMENTS, else $XDG_DATA_HOME, else ~/.local/share; application
// data: the XDG folders; documents, desktop, templates: the folders of those names in the home folder.
BOOL SHGetSpecialFolderPath(void* owner, LPSTR path, int csidl, BOOL create);
HRESULT SHGetFolderPath(void* owner, int csidl, HANDLE token, DWORD flags, LPSTR path);

// Verbs "open", "explore", "edit" (or none): an executable file is started with the parameters (split by the
// Windows rules), anything else (documents, folders, URLs) goes to xdg-open. No shell is involved.
HINSTANCE ShellExecute(void* owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                       int showCommand);
// The program for a file: the file itself when it is executable; for a document the program of the XDG
// default application when its Exec line is that program and one file field code; else SE_ERR_NOASSOC
// (result empty).
HINSTANCE FindExecutable(LPCSTR file, LPCSTR directory, LPSTR result);
// Opens the folder of an existing file in the file manager, with the file selected where it can.
BOOL OpenFolderAndSelectItem(LPCSTR path);

}  // namespace qz
