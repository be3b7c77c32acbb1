/*
 * Copies a small table of texts between memory and ini files and owns the process's one instance
 * of it. Load and Save both end in Transfer, whose flag picks the direction; LoadCanonicalSettings
 * must run before Canonical() gives an object.
 */
#include "foundation/UCanonical.h"

#include "foundation/UFastIniFile.h"
#include "foundation/UFileUtils.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <memory>

namespace qz {

namespace {

std::unique_ptr<TCanonical> canonical;

AnsiString SectionOf(int group) { return "Canonical." + IntToStr(group); }

}  // namespace

AnsiString TCanonical::SettingsFileName() { return GetClientRootDir() + NativePath("canonical\\canonicalsetup.ini"); }

AnsiString TCanonical::SeedFileName() { return GetExeDir() + "MERLA.INI"; }

void TCanonical::Transfer(const AnsiString& settingsFile, const AnsiString& seedFile, bool save) {
  TFastIniFile settings(settingsFile);
  if (!save && !FileExistsEx(settingsFile)) {
    TFastIniFile seed(seedFile);
    for (int k = 0; k < EntryCount; ++k)
      for (int g = 0; g < GroupCount; ++g) {
        entries_[g][k] = seed.ReadString(SectionOf(g), IntToStr(k), "");
        // The seed values go into the settings as well, so the loop below reads them back and
        // UpdateFile stores them.
        settings.WriteString(SectionOf(g), IntToStr(k), entries_[g][k]);
      }
  }
  for (int k = 0; k < EntryCount; ++k)
    for (int g = 0; g < GroupCount; ++g) {
      if (save)
        settings.WriteString(SectionOf(g), IntToStr(k), entries_[g][k]);
      else
        entries_[g][k] = settings.ReadString(SectionOf(g), IntToStr(k), "");
    }
  settings.UpdateFile();  // here, so that a failed write raises
}

TCanonical* Canonical() { return canonical.get(); }

void LoadCanonicalSettings() {
  // A second call destroys the earlier object, so pointers taken from Canonical() before it no
  // longer hold.
  canonical = std::make_unique<TCanonical>();
  canonical->Load();
}

void FreeCanonicalSettings() { canonical.reset(); }

}  // namespace qz
