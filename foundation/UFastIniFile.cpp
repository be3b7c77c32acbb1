/*
 * Keeps an ini file in memory as a list of lines and answers reads and writes from it. TIniItems
 * classifies lines when loading but splits a line into name and value only when Parsed first
 * touches it; sections are found through hash buckets, keys by scanning or through an index per
 * section. Sections and indexes refer to lines by number, so inserting or deleting lines has to
 * adjust the former and discard the latter. TFastIniFile loads the file on first access, marks
 * changes as modified and writes them back in Flush, at the latest on destruction.
 */
#include "foundation/UFastIniFile.h"

#include "foundation/UFileUtils.h"
#include "platform/classes/Consts.h"
#include "platform/classes/StringLists.h"
#include "platform/os/Handles.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileReplacing.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysTime.h"

#include <algorithm>
#include <bit>

namespace qz {

namespace {

using TCaseTable = std::array<Byte, 256>;

// The numeric value of the mode picks the table, so the three must stay in the order of the enum:
// no folding, folding by AnsiUpperChar, folding of a to z only. The tables are static because
// TIniItems keeps a bare pointer into them.
const TCaseTable& CaseTable(TIniCaseMode mode) {
  static const TCaseTable tables[3] = {
      [] {
        TCaseTable t{};
        for (int i = 0; i < 256; ++i) t[i] = static_cast<Byte>(i);
        return t;
      }(),
      [] {
        TCaseTable t{};
        for (int i = 0; i < 256; ++i) t[i] = static_cast<Byte>(AnsiUpperChar(static_cast<char>(i)));
        return t;
      }(),
      [] {
        TCaseTable t{};
        for (int i = 0; i < 256; ++i) t[i] = static_cast<Byte>(i >= 'a' && i <= 'z' ? i - 32 : i);
        return t;
      }()};
  return tables[static_cast<int>(mode)];
}

// Tabs and other control characters count as blanks too, but NUL does not.
bool IsBlank(char c) { return static_cast<Byte>(c) >= 1 && static_cast<Byte>(c) <= 32; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Position of the first ";" outside double quotes, or npos.
std::size_t CommentPos(std::string_view value) {
  // Each double quote toggles the state: in "a;b" ; x, quotes included, the semicolon at 2 is
  // skipped and 6 is returned. After an unclosed quote no semicolon is found.
  bool quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '"') quoted = !quoted;
    else if (value[i] == ';' && !quoted) return i;
  }
  return std::string_view::npos;
}

AnsiString StripQuotePair(AnsiString value) {
  // The length test matters for a lone quote character, which is its own front and back and would
  // otherwise be removed.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Runs attempt until it succeeds or the retry limit has passed since the first failure.
template <class F>
bool RetryWhileHeld(F attempt) {
  DWORD firstFailure = GetTickCount();
  for (;;) {
    if (attempt()) return true;
    // The unsigned difference stays right when the tick counter wraps around. The limit is checked
    // after an attempt, so at least one is made.
    if (GetTickCount() - firstFailure > IniOpenRetryLimit) return false;
    Sleep(IniOpenRetryPause);
  }
}

// A file that is missing, or that is neither read-only nor held open by anybody.
bool Replaceable(const AnsiString& name) {
  if (!FileExists(name)) return true;
  if (FileGetAttr(name) & faReadOnly) return false;
  // Exclusive opening serves as a probe that fails while the file is held elsewhere. The handle is
  // closed at once, or it would itself stand in the way of the replacement.
  Integer handle = FileOpen(name, fmOpenReadWrite | fmShareExclusive);
  if (handle == INVALID_FILE_HANDLE) return false;
  FileClose(handle);
  return true;
}


}  // namespace

void TStatistics::Count(TIniItemKind kind, int delta) {
  switch (kind) {
    case ikEmpty: EmptyLines += delta; break;
    case ikComment: CommentLines += delta; break;
    case ikSection: Sections += delta; break;
    // Unparsed lines, keys and other text share one counter, so Parsed can change a line's kind
    // without correcting the statistics.
    default: ValueLines += delta;
  }
}

// ---- TIniItems -----------------------------------------------------------------------------------

TIniItems::TIniItems() : caseTable_(CaseTable(caseMode_).data()) {}

const TIniItem& TIniItems::Line(int index) const {
  if (index < 0 || index >= Count()) throw EStringListError(Format(SListIndexError, {index}));
  return lines_[index];
}

// Names equal under the current case mode get equal hashes, as the folded bytes are hashed. With
// ASCII folding "ab" gives 65, then 65 * 4 = 260, and 260 xor 66 = 326; its low byte, 70, selects
// the bucket.
DWORD TIniItems::HashOf(std::string_view name) const {
  DWORD h = 0;
  for (char c : name) h = std::rotl(h, 2) ^ caseTable_[static_cast<Byte>(c)];
  return h;
}

bool TIniItems::SameName(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (caseTable_[static_cast<Byte>(a[i])] != caseTable_[static_cast<Byte>(b[i])]) return false;
  return true;
}

void TIniItems::SetCaseMode(TIniCaseMode mode) {
  if (mode == caseMode_) return;
  caseMode_ = mode;
  // The table has to change before Rehash, which computes the hashes with it.
  caseTable_ = CaseTable(mode).data();
  Rehash();
}

// Clearing the buckets destroys the section items, so pointers obtained from FindSection are
// invalid afterwards. Their key indexes go with them and are built again on demand. Lines not yet
// parsed need no hash here, since Parsed computes it.
void TIniItems::Rehash() {
  for (auto& bucket : sections_) bucket.clear();
  lastSection_ = nullptr;
  for (int i = 0; i < Count(); ++i) {
    TIniItem& item = lines_[i];
    if (item.Kind == ikKey) item.Hash = HashOf(item.Text);
    if (item.Kind == ikSection) RegisterSection(std::string_view(item.Text).substr(1, item.Text.size() - 2), i + 1);
  }
}

void TIniItems::Clear() {
  lines_.clear();
  for (auto& bucket : sections_) bucket.clear();
  lastSection_ = nullptr;
  statistics_ = TStatistics{};
}

void TIniItems::SetLineText(int index, std::string_view text) {
  Line(index);  // range check
  lines_[index].Text = AnsiString(text);
  lines_[index].Line.clear();
  if (lines_[index].Kind == ikKey) lines_[index].Hash = HashOf(text);
}

void TIniItems::RegisterSection(std::string_view name, int firstLine) {
  auto& bucket = sections_[HashOf(name) & 0xFF];
  bucket.push_back(std::make_unique<TSectionItem>(TSectionItem{firstLine, AnsiString(name), nullptr}));
}

// Looks only at the first and last character: a bracketed header with a blank before it is no
// section. Splitting at "=" is left to Parsed.
void TIniItems::AddLine(std::string_view line) {
  TIniItem item;
  item.Text = AnsiString(line);
  if (line.empty()) {
    item.Kind = ikEmpty;
  } else if (line.front() == ';') {
    item.Kind = ikComment;
  } else if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
    item.Kind = ikSection;
    RegisterSection(line.substr(1, line.size() - 2), Count() + 1);
  }
  statistics_.Count(item.Kind, 1);
  lines_.push_back(std::move(item));
}

void TIniItems::LoadFromText(std::string_view text) {
  Clear();
  // The text ends at the first NUL; without one, find returns npos and the whole text is kept.
  text = text.substr(0, text.find('\0'));
  lines_.reserve(text.size() / 16);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      AddLine(text.substr(start));
      break;
    }
    AddLine(text.substr(start, end - start));
    // CR LF counts as one break, a single CR or LF as well: "a\r\n\nb" yields "a", an empty line
    // and "b". A break at the very end adds no further line.
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  lines_.shrink_to_fit();
  // Decided once per load from the average number of value lines per section; later insertions do
  // not change it.
  keyIndexes_ = statistics_.Sections > 0 && statistics_.ValueLines / statistics_.Sections > IniIndexThreshold;
}

void TIniItems::LoadFromStream(TStream& stream) {
  AnsiString text(static_cast<std::size_t>(std::max<Int64>(0, stream.Size() - stream.Position())), '\0');
  if (!text.empty()) stream.ReadBuffer(text.data(), static_cast<Integer>(text.size()));
  LoadFromText(text);
}

void TIniItems::LoadFromFile(const AnsiString& name) {
  TFileStreamEx stream(name, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

AnsiString TIniItems::Text() const {
  std::size_t size = 0;
  for (const TIniItem& item : lines_) size += item.Text.size() + item.Value.size() + item.Line.size() + 3;
  AnsiString text;
  text.reserve(size);
  for (const TIniItem& item : lines_) {
    // A parsed line keeps its original wording in Line until it is edited, so untouched lines are
    // written with their old spacing. Line breaks are written as CR LF whatever the loaded text
    // used.
    if (!item.Line.empty()) {
      text += item.Line;
    } else {
      text += item.Text;
      if (item.Kind == ikKey) {
        text += '=';
        text += item.Value;
      }
    }
    text += "\r\n";
  }
  return text;
}

void TIniItems::SaveToStream(TStream& stream) {
  AnsiString text = Text();
  if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<Integer>(text.size()));
}

// Writes a new file beside the old one and renames it over the old one, so that a failed save leaves
// the old file as it was. A read-only file is not replaced.
void TIniItems::SaveToFile(const AnsiString& name) {
  // The folder has to exist first, because a missing file passes Replaceable immediately.
  CreateFolderTree(ExtractFileDir(name));
  if (!RetryWhileHeld([&] { return Replaceable(name); }))
    throw EFCreateError(Format("Datei %s kann nicht erstellt werden", {name}));
  SaveFileReplacing(name, Text());
}

TSectionItem* TIniItems::FindSection(std::string_view name, bool create) {
  // Repeated access to one section skips the hashing. This pointer must be cleared whenever its
  // section item is destroyed.
  if (lastSection_ && SameName(lastSection_->Name, name)) return lastSection_;
  auto& bucket = sections_[HashOf(name) & 0xFF];
  // Searches from the latest registration backwards, so among sections of the same name the last
  // one is found.
  for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
    if (SameName((*it)->Name, name)) return lastSection_ = it->get();
  }
  if (!create) return nullptr;
  if (!lines_.empty() && lines_.back().Kind != ikEmpty) AddLine("");
  AddLine("[" + AnsiString(name) + "]");
  // AddLine registered the section under the same hash, hence in this very bucket, at its end.
  return lastSection_ = bucket.back().get();
}

int TIniItems::SectionEnd(const TSectionItem& section) {
  // FirstLine equals Count() when the header is the last line; the section is then empty and the
  // loop does not run.
  int i = section.FirstLine;
  while (i < Count() && lines_[i].Kind != ikSection) ++i;
  return i;
}

// Splits a line once and in place: "  Color = red ; x" leaves the whole line in Line, "Color" in
// Text and "red ; x" in Value. Comments and quotes remain in Value, as stripping them is up to the
// reader.
TIniItem& TIniItems::Parsed(int index) {
  TIniItem& item = lines_[index];
  if (item.Kind != ikUnparsed) return item;
  std::string_view line = item.Text;
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  // Only the first "=" separates: "a=b=c" has the value "b=c".
  std::size_t eq = line.find('=', start);
  item.Line = item.Text;
  if (eq == std::string_view::npos) {
    item.Kind = ikOther;
    item.Text = AnsiString(line.substr(start));
    return item;
  }
  // The name needs a string of its own and the value must be copied before Text is replaced,
  // because line is a view into Text.
  AnsiString name(TrimBlanks(line.substr(start, eq - start)));
  item.Value = AnsiString(TrimBlanks(line.substr(eq + 1)));
  item.Text = std::move(name);
  item.Kind = ikKey;
  item.Hash = HashOf(item.Text);
  return item;
}

int TIniItems::FindKeyByScan(const TSectionItem& section, std::string_view key) {
  DWORD hash = HashOf(key);
  int end = SectionEnd(section);
  for (int i = section.FirstLine; i < end; ++i) {
    const TIniItem& item = Parsed(i);
    // The hash rules out most other names cheaply; SameName is still needed, since different names
    // can share a hash.
    if (item.Kind == ikKey && item.Hash == hash && SameName(item.Text, key)) return i;
  }
  return -1;
}

// Stores line numbers by the low byte of the key's hash, which requires parsing the whole section.
// The numbers hold only until lines are inserted or deleted.
void TIniItems::BuildKeyIndex(TSectionItem& section) {
  section.KeyIndex = std::make_unique<TKeyIndex>();
  int end = SectionEnd(section);
  for (int i = section.FirstLine; i < end; ++i) {
    const TIniItem& item = Parsed(i);
    if (item.Kind == ikKey) (*section.KeyIndex)[item.Hash & 0xFF].push_back(i);
  }
}

int TIniItems::FindKey(TSectionItem& section, std::string_view key, bool create) {
  int found = -1;
  if (keyIndexes_) {
    if (!section.KeyIndex) BuildKeyIndex(section);
    const auto& bucket = (*section.KeyIndex)[HashOf(key) & 0xFF];
    for (auto it = bucket.rbegin(); it != bucket.rend() && found < 0; ++it)
      if (SameName(lines_[*it].Text, key)) found = *it;
  } else {
    found = FindKeyByScan(section, key);
  }
  if (found >= 0 || !create) return found;

  int at = section.FirstLine;
  int end = SectionEnd(section);
  for (int i = section.FirstLine; i < end; ++i) {
    TIniItemKind kind = Parsed(i).Kind;
    if (kind == ikKey || kind == ikOther) at = i + 1;
  }
  TIniItem item;
  item.Kind = ikKey;
  item.Text = AnsiString(TrimBlanks(key));
  item.Hash = HashOf(item.Text);
  Insert(at, std::move(item));
  return at;
}

void TIniItems::Insert(int index, TIniItem item) {
  statistics_.Count(item.Kind, 1);
  lines_.insert(lines_.begin() + index, std::move(item));
  ShiftSections(index, 1);
  DropKeyIndexes();
}

void TIniItems::SetValue(int index, std::string_view value) {
  lines_[index].Value = AnsiString(value);
  // Without this, Text would keep writing the original line instead of the new value.
  lines_[index].Line.clear();
}

void TIniItems::DeleteLines(int first, int count) {
  // The kinds have to be counted before the lines are erased.
  for (int i = first; i < first + count; ++i) statistics_.Count(lines_[i].Kind, -1);
  lines_.erase(lines_.begin() + first, lines_.begin() + first + count);
  ShiftSections(first, -count);
  DropKeyIndexes();
}

void TIniItems::RemoveSection(TSectionItem* section) {
  // Erasing from the bucket frees the item, so the cached pointer must not outlive it; the
  // caller's pointer is dead afterwards too.
  if (lastSection_ == section) lastSection_ = nullptr;
  auto& bucket = sections_[HashOf(section->Name) & 0xFF];
  std::erase_if(bucket, [&](const auto& s) { return s.get() == section; });
}

// The comparison is strict so that a section whose first line is the insertion point keeps its
// start and takes in the new line. Inserting at 5 leaves a FirstLine of 5 alone and moves 9 to 10.
void TIniItems::ShiftSections(int after, int delta) {
  for (auto& bucket : sections_)
    for (auto& section : bucket)
      if (section->FirstLine > after) section->FirstLine += delta;
}

void TIniItems::DropKeyIndexes() {
  if (!keyIndexes_) return;
  for (auto& bucket : sections_)
    for (auto& section : bucket) section->KeyIndex.reset();
}

// ---- TFileStreamEx -------------------------------------------------------------------------------

namespace {

// Runs before the base class is constructed, so a failure throws without leaving a stream or an
// open handle. fmCreateEx creates the file for exclusive use; other modes go to FileOpen as they
// are.
Integer OpenHeldFile(const AnsiString& fileName, Cardinal mode) {
  Integer handle = INVALID_FILE_HANDLE;
  auto attempt = [&] {
    handle = mode == TFileStreamEx::fmCreateEx ? FileCreate(fileName, fmShareExclusive) : FileOpen(fileName, mode);
    return handle != INVALID_FILE_HANDLE;
  };
  if (!RetryWhileHeld(attempt)) {
    throw EFCreateError(Format(mode == TFileStreamEx::fmCreateEx ? "Datei %s kann nicht erstellt werden"
                                                                 : "Datei %s kann nicht geöffnet werden"_a,
                               {fileName}));
  }
  return handle;
}

}  // namespace

TFileStreamEx::TFileStreamEx(const AnsiString& fileName, Cardinal mode) : THandleStream(OpenHeldFile(fileName, mode)) {}

TFileStreamEx::~TFileStreamEx() { FileClose(Handle()); }

// ---- TFastIniFile --------------------------------------------------------------------------------

TFastIniFile::TFastIniFile(std::string_view fileName) : TCustomIniFile(fileName) {}

TFastIniFile::~TFastIniFile() {
  // An exception must not leave a destructor, so a failed save stays silent here. Callers that
  // need to know about it call UpdateFile beforehand.
  try {
    Flush();
  } catch (const std::exception&) {
  }
}

void TFastIniFile::EnsureLoaded() {
  if (!loaded_) LoadValues();
}

void TFastIniFile::LoadValues() {
  if (!FileName().empty() && FileExistsEx(FileName())) {
    items_.LoadFromFile(FileName());
  } else {
    Clear();
  }
  // Set last, because Clear resets it and a load that throws must leave it false for the next
  // access to try again.
  loaded_ = true;
}

void TFastIniFile::Clear() {
  items_.Clear();
  loaded_ = false;
  modified_ = false;
}

void TFastIniFile::Flush() {
  if (!modified_) return;
  items_.SaveToFile(FileName());
  // Reached only after a successful save; after a failure the changes stay marked and can be
  // flushed again.
  modified_ = false;
}

void TFastIniFile::UpdateFile() { Flush(); }

void TFastIniFile::ApplyCaseMode() {
  // Exact case takes precedence over locale case; with neither set, only ASCII letters are folded.
  items_.SetCaseMode(exactCase_ ? TIniCaseMode::Exact : localeCase_ ? TIniCaseMode::Locale : TIniCaseMode::Ascii);
}

void TFastIniFile::SetExactCase(bool value) {
  exactCase_ = value;
  ApplyCaseMode();
}

void TFastIniFile::SetLocaleCase(bool value) {
  localeCase_ = value;
  ApplyCaseMode();
}

AnsiString TFastIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) {
  EnsureLoaded();
  TSectionItem* s = items_.FindSection(section, false);
  int line = s ? items_.FindKey(*s, key, false) : -1;
  if (line < 0) return AnsiString(def);
  AnsiString value = items_.Line(line).Value;
  // The comment goes before the quotes, since a closing quote is recognised only at the end of the
  // value: "a;b" ; x is first cut to the quoted part and then becomes a;b. The default returned
  // above is not stripped.
  if (StripComments) {
    std::size_t p = CommentPos(value);
    if (p != std::string_view::npos) value = Trim(std::string_view(value).substr(0, p));
  }
  return StripQuotes ? StripQuotePair(std::move(value)) : value;
}

void TFastIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  EnsureLoaded();
  // An empty key is a command: with an empty value it erases the named section, or flushes when
  // the section is empty too. With a non-empty value nothing happens.
  if (key.empty()) {
    if (!value.empty()) return;
    if (!section.empty()) EraseSection(section);
    else Flush();
    return;
  }
  TSectionItem* s = items_.FindSection(section, true);
  int line = items_.FindKey(*s, key, true);
  AnsiString old = items_.Line(line).Value;
  AnsiString comment;
  std::size_t p = StripComments ? CommentPos(old) : std::string_view::npos;
  if (p != std::string_view::npos) {
    comment = old.substr(p, 255);
    old = Trim(std::string_view(old).substr(0, p));
  }
  // An equal value leaves the line and its original spacing alone.
  if (old == value) return;
  if (comment.empty()) {
    items_.SetValue(line, value);
  } else {
    // Keeps the comment in its column where possible: in "10   ; mm" it starts at 5, so "200" is
    // followed by 5 - 3 = 2 blanks. A value reaching that column or beyond gets one blank.
    std::size_t blanks = p > value.size() ? p - value.size() : 1;
    items_.SetValue(line, AnsiString(value) + AnsiString(blanks, ' ') + comment);
  }
  modified_ = true;
}

void TFastIniFile::ReadSection(std::string_view section, TStrings* list) {
  EnsureLoaded();
  list->BeginUpdate();
  try {
    list->Clear();
    if (TSectionItem* s = items_.FindSection(section, false)) {
      int end = items_.SectionEnd(*s);
      for (int i = s->FirstLine; i < end; ++i)
        if (items_.Parsed(i).Kind == ikKey) list->Add(items_.Line(i).Text);
    }
  } catch (...) {
    // EndUpdate has to balance BeginUpdate on the error path as well.
    list->EndUpdate();
    throw;
  }
  list->EndUpdate();
}

void TFastIniFile::ReadSections(TStrings* list) {
  EnsureLoaded();
  list->BeginUpdate();
  list->Clear();
  for (int i = 0; i < items_.Count(); ++i) {
    const TIniItem& item = items_.Line(i);
    if (item.Kind == ikSection) list->Add(item.Text.substr(1, item.Text.size() - 2));
  }
  list->EndUpdate();
}

void TFastIniFile::ReadSectionValues(std::string_view section, TStrings* list) {
  TStringList names;
  ReadSection(section, &names);
  list->BeginUpdate();
  list->Clear();
  // Values come through ReadString, so comment and quote stripping apply to them as in single
  // reads.
  for (int i = 0; i < names.Count(); ++i) list->Add(names[i] + "=" + ReadString(section, names[i], ""));
  list->EndUpdate();
}

void TFastIniFile::EraseSection(std::string_view section) {
  EnsureLoaded();
  if (TSectionItem* s = items_.FindSection(section, false)) {
    int header = s->FirstLine - 1;
    int last = header;
    int end = items_.SectionEnd(*s);
    // Finds the last line to delete. Comments directly before the next header survive: with the
    // header on 4, keys on 5 and 6, a blank on 7 and a comment on 8, last becomes 7 and four lines
    // go. Comments followed by another key are deleted with it.
    for (int i = s->FirstLine; i < end; ++i) {
      TIniItemKind kind = items_.Line(i).Kind;
      if (kind == ikKey || kind == ikOther || kind == ikUnparsed ||
          (kind == ikEmpty && items_.Line(i - 1).Kind != ikComment))
        last = i;
    }
    // This frees s, so the line range is worked out beforehand.
    items_.RemoveSection(s);
    items_.DeleteLines(header, last - header + 1);
  }
  modified_ = true;
}

void TFastIniFile::DeleteKey(std::string_view section, std::string_view key) {
  EnsureLoaded();
  TSectionItem* s = items_.FindSection(section, false);
  // Scans even when key indexes are in use; DeleteLines discards those anyway.
  int line = s ? items_.FindKeyByScan(*s, key) : -1;
  if (line < 0) return;
  items_.DeleteLines(line, 1);
  modified_ = true;
}

int TFastIniFile::CompareLists(TStrings* a, TStrings* b) {
  // The count decides first: a list of three entries is greater than one of two, whatever the
  // texts. With equal counts the first differing entry decides.
  if (a->Count() != b->Count()) return a->Count() > b->Count() ? 1 : -1;
  for (int i = 0; i < a->Count(); ++i) {
    int c = CompareStr((*a)[i], (*b)[i]);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

}  // namespace qz
