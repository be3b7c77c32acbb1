/*
 * Turns a registry key into a file path for the in-memory ini base class and saves from the
 * destructor, but only after WriteString has been called.
 */
#include "platform/classes/RegistryIniFile.h"

#include "platform/rtl/Files.h"

#include <cstdlib>

namespace qz {

AnsiString TRegistryIniFile::KeyFileName(std::string_view key) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // An empty XDG_CONFIG_HOME counts as unset.
  AnsiString folder = config && *config ? AnsiString(config) : AnsiString(home ? home : "/tmp") + "/.config";
  AnsiString path;
  for (char c : key) {
    if (c == '\\' || c == '/') {
      // Leading and repeated separators vanish, so "\A\\B" becomes "A/B".
      if (!path.empty() && path.back() != '/') path += '/';
    } else if (c != '.' || (!path.empty() && path.back() != '/')) {  // no "..": the key stays inside
      path += c;
    }
  }
  while (!path.empty() && path.back() == '/') path.pop_back();
  return folder + "/qz/registry/" + (path.empty() ? AnsiString("_") : path) + ".ini";
}

TRegistryIniFile::TRegistryIniFile(std::string_view key) : TMemIniFile(KeyFileName(key)) {}

TRegistryIniFile::~TRegistryIniFile() {
  if (!modified_) return;
  // An exception leaving a destructor would terminate the program, so a failed save is dropped
  // silently.
  try {
    ForceDirectories(ExtractFilePath(FileName()));
    UpdateFile();
  } catch (const Exception&) {
  }
}

void TRegistryIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  TMemIniFile::WriteString(section, ident, value);
  modified_ = true;
}

}  // namespace qz
