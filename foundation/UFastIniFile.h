// An ini file kept in memory line by line: comments, blank lines, other lines and the order of everything
// survive a rewrite; only the key lines that change are written anew.
#pragma once

#include "platform/classes/IniFiles.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Types.h"

#include <array>
#include <memory>
#include <string_view>
#include <vector>

namespace qz {

class TStrings;

// Pause and limit of the retries while another process holds an ini file (milliseconds).
inline DWORD IniOpenRetryPause = 10;
inline DWORD IniOpenRetryLimit = 10000;
// Average key lines per section above which sections get a key index.
constexpr int IniIndexThreshold = 249;

enum TIniItemKind : Byte { ikKey, ikOther, ikUnparsed, ikSection, ikComment, ikEmpty };

// How section and key names compare: byte for byte, through the locale's upper case, or A-Z only.
enum class TIniCaseMode { Exact, Locale, Ascii };

struct TIniItem {
  TIniItemKind Kind = ikUnparsed;
  DWORD Hash = 0;
  AnsiString Text;   // unparsed, header, comment: the line; other: without leading blanks; key: the name
  AnsiString Value;  // key lines
  AnsiString Line;   // the line as read, written back while the line is unchanged (parsed lines)
};

struct TStatistics {
  int EmptyLines = 0;
  int CommentLines = 0;
  int ValueLines = 0;  // key, other and unparsed lines
  int Sections = 0;
  void Count(TIniItemKind kind, int delta);
};

using TKeyIndex = std::array<std::vector<int>, 256>;

struct TSectionItem {
  int FirstLine;  // the line after the header
  AnsiString Name;
  std::unique_ptr<TKeyIndex> KeyIndex;
};

// The content of one file.
class TIniItems {
 public:
  TIniItems();

  int Count() const { return static_cast<int>(lines_.size()); }
  const TIniItem& Line(int index) const;
  const TStatistics& Statistics() const { return statistics_; }
  bool KeyIndexes() const { return keyIndexes_; }

  void SetCaseMode(TIniCaseMode mode);
  void Clear();
  // Replaces the stored text of a line (kind and value stay); EStringListError outside the lines.
  void SetLineText(int index, std::string_view text);

  void LoadFromFile(const AnsiString& name);
  void LoadFromStream(TStream& stream);
  void LoadFromText(std::string_view text);
  void SaveToFile(const AnsiString& name);
  void SaveToStream(TStream& stream);
  AnsiString Text() const;

  // The section of that name (the later of two equal headers), or null; create appends it.
  TSectionItem* FindSection(std::string_view name, bool create);
  // The key line of a section, or -1; create inserts it after the section's last key or other line.
  int FindKey(TSectionItem& section, std::string_view key, bool create);
  int FindKeyByScan(const TSectionItem& section, std::string_view key);
  // The line after the last line of the section (its next header or the end).
  int SectionEnd(const TSectionItem& section);
  TIniItem& Parsed(int index);
  void SetValue(int index, std::string_view value);
  void DeleteLines(int first, int count);
  void RemoveSection(TSectionItem* section);

 private:
  DWORD HashOf(std::string_view name) const;
  bool SameName(std::string_view a, std::string_view b) const;
  void AddLine(std::string_view line);
  void Insert(int index, TIniItem item);
  void RegisterSection(std::string_view name, int firstLine);
  void ShiftSections(int after, int delta);
  void DropKeyIndexes();
  void BuildKeyIndex(TSectionItem& section);
  void Rehash();

  std::vector<TIniItem> lines_;
  TIniCaseMode caseMode_ = TIniCaseMode::Locale;
  const Byte* caseTable_;
  bool keyIndexes_ = false;
  TSectionItem* lastSection_ = nullptr;
  std::array<std::vector<std::unique_ptr<TSectionItem>>, 256> sections_;
  TStatistics statistics_;
};

// A stream over a file for the ini files: opening and creating wait for a file that another process
// holds (see IniOpenRetryLimit), then raise EFCreateError.
class TFileStreamEx : public THandleStream {
 public:
  static constexpr Cardinal fmCreateEx = 0xFFFF;
  TFileStreamEx(const AnsiString& fileName, Cardinal mode);
  ~TFileStreamEx() override;
};

class TFastIniFile : public TCustomIniFile {
  QZ_CLASS(TFastIniFile, TCustomIniFile)

 public:
  // Nothing is read before the first access.
  explicit TFastIniFile(std::string_view fileName);
  // Saves a change; a failing save is lost here, so callers that must know call UpdateFile first.
  ~TFastIniFile() override;

  AnsiString ReadString(std::string_view section, std::string_view key, std::string_view def) override;
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  void ReadSection(std::string_view section, TStrings* list) override;
  void ReadSections(TStrings* list) override;
  void ReadSectionValues(std::string_view section, TStrings* list) override;
  void EraseSection(std::string_view section) override;
  void DeleteKey(std::string_view section, std::string_view key) override;
  void UpdateFile() override;

  virtual void Clear();
  // -1, 0 or 1: more lines is greater, then the first different line (case-sensitive).
  static int CompareLists(TStrings* a, TStrings* b);
  virtual void Flush();
  virtual void LoadValues();

  bool StripComments = true;
  bool StripQuotes = false;
  bool ExactCase() const { return exactCase_; }
  void SetExactCase(bool value);
  bool LocaleCase() const { return localeCase_; }
  void SetLocaleCase(bool value);
  bool Modified() const { return modified_; }
  TIniItems& Items() { return items_; }

 private:
  void EnsureLoaded();
  void ApplyCaseMode();

  bool exactCase_ = false;
  TIniItems items_;
  bool loaded_ = false;
  bool modified_ = false;
  bool localeCase_ = true;
};

}  // namespace qz
