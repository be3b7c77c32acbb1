// The registry through the ini-file interface: each key is one ini file in the user's configuration folder,
// $XDG_CONFIG_HOME/qz/registry/<key>.ini (else ~/.config/qz/registry), the key's "\" turned into folders.
// Written back when the object is freed.
#pragma once

#include "platform/classes/IniFiles.h"

namespace qz {

class TRegistryIniFile : public TMemIniFile {
  QZ_CLASS(TRegistryIniFile, TMemIniFile)

 public:
  explicit TRegistryIniFile(std::string_view key);
  ~TRegistryIniFile() override;
  void WriteString(std::string_view section, std::string_view ident, std::string_view value) override;

  // The file that holds a key.
  static AnsiString KeyFileName(std::string_view key);

 private:
  bool modified_ = false;
};

}  // namespace qz
