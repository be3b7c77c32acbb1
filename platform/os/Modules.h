// Libraries loaded by name at run time. Only modules built into the program exist: a layer registers
// each under its Windows file name with the functions it exports.
#pragma once

#include "platform/os/WinTypes.h"

#include <string_view>
#include <vector>

namespace qz {

using HMODULE = HINSTANCE;
// A function's address; the caller casts it to the function's type.
using FARPROC = void*;

struct TModuleExport {
  const char* Name;
  FARPROC Address;
};

// Makes a module known under a file name (any letter case, any folder). A registration of a name that
// is known replaces it for later loads; RemoveBuiltinModule brings the earlier one back.
void RegisterBuiltinModule(std::string_view fileName, std::vector<TModuleExport> exports);
void RemoveBuiltinModule(std::string_view fileName);

// Loads a module (counting loads); nullptr with error 126 (module not found) for an unknown name.
HMODULE LoadLibrary(const char* fileName);
// nullptr with error 127 (procedure not found) for a name the module does not export.
FARPROC GetProcAddress(HMODULE module, const char* name);
// Undoes one load; the last one unloads. FALSE with error 6 for a handle that is not loaded.
BOOL FreeLibrary(HMODULE module);
// The handle of a loaded module, or nullptr.
HMODULE GetModuleHandle(const char* fileName);

}  // namespace qz
