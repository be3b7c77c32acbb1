/*
 * Converts typed ini values to and from text on top of ReadString and WriteString, so a derived
 * class supplies the storage and not the conversions. TMemIniFile keeps that storage in memory:
 * sections_ holds the section names, each with a list of its key lines. The constructor loads the
 * file through SetStrings, and edits change just these lists. Nothing reaches the disk until
 * UpdateFile turns the lists back into lines with GetStrings.
 */
#include "platform/classes/IniFiles.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

// TCustomIniFile

Integer TCustomIniFile::ReadInteger(std::string_view section, std::string_view ident, Integer def) {
  AnsiString s = ReadString(section, ident, "");
  // StrToIntDef takes hexadecimal digits after a dollar sign, so "0x1F" becomes "$1F" and reads as
  // 31. A bare "0x" is too short to be rewritten and gives the default, as does a missing or empty
  // value.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = "$" + s.substr(2);
  return StrToIntDef(s, def);
}

void TCustomIniFile::WriteInteger(std::string_view section, std::string_view ident, Integer value) {
  WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

namespace {

// Empty text stands for both a missing key and a key without a value, and gives the default
// without a conversion. Only EConvertError is turned into the default; other exceptions reach the
// caller.
template <class Convert>
TDateTime ReadConverted(TCustomIniFile& ini, std::string_view section, std::string_view ident, double def,
                        Convert convert) {
  AnsiString s = ini.ReadString(section, ident, "");
  if (s.empty()) return def;
  try {
    return convert(s);
  } catch (const EConvertError&) {
    return def;
  }
}

}  // namespace

TDateTime TCustomIniFile::ReadDate(std::string_view section, std::string_view ident, TDateTime def) {
  return ReadConverted(*this, section, ident, def, [](const AnsiString& s) { return StrToDate(s); });
}

TDateTime TCustomIniFile::ReadDateTime(std::string_view section, std::string_view ident, TDateTime def) {
  return ReadConverted(*this, section, ident, def, [](const AnsiString& s) { return StrToDateTime(s); });
}

double TCustomIniFile::ReadFloat(std::string_view section, std::string_view ident, double def) {
  return ReadConverted(*this, section, ident, def, [](const AnsiString& s) { return static_cast<double>(StrToFloat(s)); });
}

TDateTime TCustomIniFile::ReadTime(std::string_view section, std::string_view ident, TDateTime def) {
  return ReadConverted(*this, section, ident, def, [](const AnsiString& s) { return StrToTime(s); });
}

void TCustomIniFile::WriteDate(std::string_view section, std::string_view ident, TDateTime value) {
  WriteString(section, ident, DateToStr(value));
}

void TCustomIniFile::WriteDateTime(std::string_view section, std::string_view ident, TDateTime value) {
  WriteString(section, ident, DateTimeToStr(value));
}

void TCustomIniFile::WriteFloat(std::string_view section, std::string_view ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

void TCustomIniFile::WriteTime(std::string_view section, std::string_view ident, TDateTime value) {
  WriteString(section, ident, TimeToStr(value));
}

void TCustomIniFile::ReadSectionValues(std::string_view section, TStrings* strings) {
  TStringList keys;
  ReadSection(section, &keys);
  strings->BeginUpdate();
  try {
    strings->Clear();
    for (int i = 0; i < keys.Count(); ++i)
      strings->Add(keys[i] + "=" + ReadString(section, keys[i], ""));
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

// A section counts as existing only when ReadSection finds a key in it, so a header with no keys
// under it gives false, though ReadSections of TMemIniFile lists it.
bool TCustomIniFile::SectionExists(std::string_view section) {
  TStringList keys;
  ReadSection(section, &keys);
  return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(std::string_view section, std::string_view ident) {
  TStringList keys;
  ReadSection(section, &keys);
  return keys.IndexOf(ident) > -1;
}

// TMemIniFile

TMemIniFile::TMemIniFile(std::string_view fileName) : TCustomIniFile(fileName) {
  // Set before sections are added, so that deleting a section or clearing the list also frees the
  // key lists.
  sections_.SetOwnsObjects(true);
  if (FileName().empty() || !FileExists(FileName())) return;
  TStringList lines;
  lines.LoadFromFile(FileName());
  SetStrings(&lines);
}

TMemIniFile::~TMemIniFile() = default;

// The list still belongs to sections_, so the pointer is good only until the section is erased or
// everything is cleared.
TStringList* TMemIniFile::Section(std::string_view name) const {
  int i = sections_.IndexOf(name);
  return i < 0 ? nullptr : static_cast<TStringList*>(sections_.Objects(i));
}

TStringList* TMemIniFile::AddSection(std::string_view name) {
  auto* keys = new TStringList();
  sections_.AddObject(AnsiString(name), keys);
  return keys;
}

AnsiString TMemIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view def) {
  TStringList* keys = Section(section);
  int i = keys ? keys->IndexOfName(ident) : -1;
  return i < 0 ? AnsiString(def) : keys->ValueFromIndex(i);
}

void TMemIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  TStringList* keys = Section(section);
  if (!keys) keys = AddSection(section);
  AnsiString line = AnsiString(ident) + "=" + AnsiString(value);
  int i = keys->IndexOfName(ident);
  if (i >= 0) keys->SetStrings(i, line);
  else keys->Add(line);
}

void TMemIniFile::ReadSection(std::string_view section, TStrings* strings) {
  strings->BeginUpdate();
  try {
    strings->Clear();
    if (TStringList* keys = Section(section))
      for (int i = 0; i < keys->Count(); ++i) {
        AnsiString name = keys->Names(i);
        if (!name.empty()) strings->Add(name);
      }
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

void TMemIniFile::ReadSections(TStrings* strings) {
  strings->BeginUpdate();
  try {
    strings->Clear();
    for (int i = 0; i < sections_.Count(); ++i) strings->Add(sections_[i]);
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

// Copies the stored lines instead of asking ReadString for each key. Lines without "=" are
// therefore included, and with "a=1" and "a=2" both stored the result has both, where the
// inherited method would give "a=1" twice.
void TMemIniFile::ReadSectionValues(std::string_view section, TStrings* strings) {
  strings->BeginUpdate();
  try {
    strings->Clear();
    if (TStringList* keys = Section(section)) strings->AddStrings(keys);
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

void TMemIniFile::EraseSection(std::string_view section) {
  int i = sections_.IndexOf(section);
  if (i >= 0) sections_.Delete(i);
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view ident) {
  TStringList* keys = Section(section);
  int i = keys ? keys->IndexOfName(ident) : -1;
  if (i >= 0) keys->Delete(i);
}

void TMemIniFile::Clear() { sections_.Clear(); }

// Appends to the list without clearing it. The blank line after each section is layout only, and
// SetStrings skips it when reading back.
void TMemIniFile::GetStrings(TStrings* list) {
  list->BeginUpdate();
  try {
    for (int i = 0; i < sections_.Count(); ++i) {
      list->Add("[" + sections_[i] + "]");
      list->AddStrings(static_cast<TStringList*>(sections_.Objects(i)));
      list->Add("");
    }
  } catch (...) {
    list->EndUpdate();
    throw;
  }
  list->EndUpdate();
}

// Replaces the whole content. Blank lines and lines starting with ";" are not kept, so a later
// UpdateFile writes the file without them; lines ahead of the first section header are dropped
// too.
void TMemIniFile::SetStrings(TStrings* list) {
  Clear();
  TStringList* keys = nullptr;
  for (int i = 0; i < list->Count(); ++i) {
    AnsiString s = Trim(list->Strings(i));
    if (s.empty() || s[0] == ';') continue;
    if (s.front() == '[' && s.back() == ']') {
      AnsiString name = s.substr(1, s.size() - 2);
      // A header that appears again continues the earlier section, which keeps section names
      // unique.
      keys = Section(name);
      if (!keys) keys = AddSection(name);
    } else if (keys) {
      int p = Pos("=", s);
      // Pos counts from 1, so p - 1 characters precede the "=" and index p is the first one after
      // it: "a = 1" gives p = 3 and is stored as "a=1". A line without "=" is kept whole.
      keys->Add(p > 0 ? Trim(s.substr(0, p - 1)) + "=" + Trim(s.substr(p)) : s);
    }
  }
}

void TMemIniFile::UpdateFile() {
  TStringList lines;
  GetStrings(&lines);
  lines.SaveToFile(FileName());
}

}  // namespace qz
