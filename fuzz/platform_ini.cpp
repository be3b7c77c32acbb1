// Fuzzes the in-memory ini file's reader: the bytes are the file's text. Every key of every section is read in
// each typed way; the lines the file gives back, read again, give the same lines.
#include "platform/classes/IniFiles.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace qz;

namespace {

AnsiString Lines(TMemIniFile& ini) {
  TStringList lines;
  ini.GetStrings(&lines);
  return lines.Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TStringList text;
  text.SetText(std::string_view(reinterpret_cast<const char*>(data), size));
  TMemIniFile ini("");
  ini.SetStrings(&text);
  TStringList sections, keys;
  ini.ReadSections(&sections);
  for (int s = 0; s < sections.Count(); ++s) {
    ini.ReadSection(sections[s], &keys);
    for (int k = 0; k < keys.Count(); ++k) {
      ini.ReadString(sections[s], keys[k], "");
      ini.ReadInteger(sections[s], keys[k], 0);
      ini.ReadBool(sections[s], keys[k], false);
      ini.ReadFloat(sections[s], keys[k], 0);
      ini.ReadDateTime(sections[s], keys[k], 0);
    }
  }
  const AnsiString first = Lines(ini);
  TStringList again;
  again.SetText(first);
  TMemIniFile copy("");
  copy.SetStrings(&again);
  if (Lines(copy) != first) std::abort();
  return 0;
}
