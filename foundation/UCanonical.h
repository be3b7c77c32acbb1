// The canonical settings: six texts in two groups, kept in "canonical/canonicalsetup.ini" in the client
// folder and seeded from "MERLA.INI" beside the program when that file is missing.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

class TCanonical {
 public:
  static constexpr int GroupCount = 2;
  static constexpr int EntryCount = 3;

  // Entry k of group g: the value of key "k" in section "Canonical.g".
  const AnsiString& Entry(int group, int key) const { return entries_[group][key]; }
  void SetEntry(int group, int key, const AnsiString& text) { entries_[group][key] = text; }

  // Reads the settings file, seeding it first when it is missing; ini errors propagate.
  void Load() { Transfer(SettingsFileName(), SeedFileName(), false); }
  void Save() { Transfer(SettingsFileName(), SeedFileName(), true); }
  void Load(const AnsiString& settingsFile, const AnsiString& seedFile) { Transfer(settingsFile, seedFile, false); }
  void Save(const AnsiString& settingsFile) { Transfer(settingsFile, AnsiString(), true); }

  static AnsiString SettingsFileName();  // client folder + "canonical/canonicalsetup.ini"
  static AnsiString SeedFileName();      // program folder + "MERLA.INI"

 private:
  void Transfer(const AnsiString& settingsFile, const AnsiString& seedFile, bool save);

  AnsiString entries_[GroupCount][EntryCount];
};

// The process's canonical settings; null before LoadCanonicalSettings and after FreeCanonicalSettings.
TCanonical* Canonical();
void LoadCanonicalSettings();
void FreeCanonicalSettings();

}  // namespace qz
