// Ini files: TCustomIniFile (typed reads and writes over ReadString/WriteString) and TMemIniFile.
#pragma once

#include "platform/classes/StringLists.h"

#include <memory>
#include <string_view>

namespace qz {

class TCustomIniFile : public TObject {
  QZ_CLASS(TCustomIniFile, TObject)

 public:
  explicit TCustomIniFile(std::string_view fileName) : fileName_(fileName) {}
  const AnsiString& FileName() const { return fileName_; }

  virtual AnsiString ReadString(std::string_view section, std::string_view ident, std::string_view def) = 0;
  virtual void WriteString(std::string_view section, std::string_view ident, std::string_view value) = 0;
  // "0x"/"0X" starts a hexadecimal number; text that is no number gives the default.
  virtual Integer ReadInteger(std::string_view section, std::string_view ident, Integer def);
  virtual void WriteInteger(std::string_view section, std::string_view ident, Integer value);
  virtual bool ReadBool(std::string_view section, std::string_view ident, bool def);
  virtual void WriteBool(std::string_view section, std::string_view ident, bool value);  // "1"/"0"
  // Dates, times and floats in the process-wide formats; text that does not convert gives the default.
  virtual TDateTime ReadDate(std::string_view section, std::string_view ident, TDateTime def);
  virtual TDateTime ReadDateTime(std::string_view section, std::string_view ident, TDateTime def);
  virtual double ReadFloat(std::string_view section, std::string_view ident, double def);
  virtual TDateTime ReadTime(std::string_view section, std::string_view ident, TDateTime def);
  virtual void WriteDate(std::string_view section, std::string_view ident, TDateTime value);
  virtual void WriteDateTime(std::string_view section, std::string_view ident, TDateTime value);
  virtual void WriteFloat(std::string_view section, std::string_view ident, double value);
  virtual void WriteTime(std::string_view section, std::string_view ident, TDateTime value);
  virtual void ReadSection(std::string_view section, TStrings* strings) = 0;
  virtual void ReadSections(TStrings* strings) = 0;
  // name=value of each key, the value as ReadString gives it.
  virtual void ReadSectionValues(std::string_view section, TStrings* strings);
  virtual void EraseSection(std::string_view section) = 0;
  virtual void DeleteKey(std::string_view section, std::string_view ident) = 0;
  virtual void UpdateFile() = 0;
  bool SectionExists(std::string_view section);
  virtual bool ValueExists(std::string_view section, std::string_view ident);

 private:
  AnsiString fileName_;
};

// An ini file held in memory: read when created, written by UpdateFile. Section and key names compare
// without regard to case.
class TMemIniFile : public TCustomIniFile {
  QZ_CLASS(TMemIniFile, TCustomIniFile)

 public:
  explicit TMemIniFile(std::string_view fileName);
  ~TMemIniFile() override;

  AnsiString ReadString(std::string_view section, std::string_view ident, std::string_view def) override;
  void WriteString(std::string_view section, std::string_view ident, std::string_view value) override;
  void ReadSection(std::string_view section, TStrings* strings) override;
  void ReadSections(TStrings* strings) override;
  void ReadSectionValues(std::string_view section, TStrings* strings) override;
  void EraseSection(std::string_view section) override;
  void DeleteKey(std::string_view section, std::string_view ident) override;
  void UpdateFile() override;
  void Clear();
  void GetStrings(TStrings* list);
  void SetStrings(TStrings* list);

 private:
  TStringList* Section(std::string_view name) const;  // nullptr when missing
  TStringList* AddSection(std::string_view name);

  TStringList sections_;  // section names with their key lists as objects (owned)
};

}  // namespace qz
