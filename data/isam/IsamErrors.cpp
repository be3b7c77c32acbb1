/*
 * Turns failed engine calls into exceptions that carry their context, finds database aliases in an
 * ini file, and handles semicolon-separated lists. CheckAceResult is the entry for result codes:
 * it reads the engine's last error and throws an EISAMDatabaseError, whose constructor gathers
 * names from the dataset and details from the message text. A per-thread flag is up during that
 * gathering, so engine checks made meanwhile do not throw a second error. The list helpers count
 * positions from 1.
 */
#include "data/isam/IsamErrors.h"

#include "platform/classes/IniFiles.h"
#include "platform/ice/Ice.h"
#include "platform/os/SystemInfo.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

namespace {

thread_local bool raising = false;

constexpr std::size_t kMaxColumnName = 900;

// length goes in as the buffer's capacity. The text is empty when the engine cannot report its
// last error.
AnsiString LastEngineError(UNSIGNED32& code) {
  char text[ICE_MAX_ERROR_LEN + 1] = {};
  UNSIGNED16 length = sizeof text;
  if (IsamGetLastError(&code, text, &length) != ICE_SUCCESS) return {};
  return text;
}

// A message holding column "AGE" gives AGE; without the closing quote the result is empty.
AnsiString ColumnNameIn(const AnsiString& message) {
  const AnsiString marker = "column \"";
  const std::size_t start = message.find(marker);
  if (start == AnsiString::npos) return {};
  const std::size_t from = start + marker.size(), end = message.find('"', from);
  if (end == AnsiString::npos) return {};
  return message.substr(from, std::min(end - from, kMaxColumnName));
}

// Yields a code only for messages with "Error 7200:", in any case: "NativeError = 2115;" gives
// 2115. Without a semicolon the rest of the text is tried, and text that is no number gives 0.
UNSIGNED32 NativeSqlCode(const AnsiString& message) {
  const AnsiString upper = UpperCase(message);
  const AnsiString marker = "NATIVEERROR = ";
  const std::size_t at = upper.find(marker);
  if (upper.find("ERROR 7200:") == AnsiString::npos || at == AnsiString::npos) return 0;
  const std::size_t from = at + marker.size(), end = upper.find(';', from);
  Integer code = 0;
  return TryStrToInt(upper.substr(from, end == AnsiString::npos ? AnsiString::npos : end - from), code)
             ? static_cast<UNSIGNED32>(code)
             : 0;
}

std::vector<AnsiString> SplitList(std::string_view list) {
  std::vector<AnsiString> items;
  std::size_t start = 0;
  // Running one step past the end emits the last item. "a;;b" gives three items, the middle one
  // empty, and an empty list gives one empty item, so callers test for that first.
  for (std::size_t i = 0; i <= list.size(); ++i)
    if (i == list.size() || list[i] == ';') {
      items.emplace_back(list.substr(start, i - start));
      start = i + 1;
    }
  return items;
}

}  // namespace

EISAMDatabaseError::EISAMDatabaseError(TComponent* dataSet, const AnsiString& message, UNSIGNED32 code)
    : EDatabaseError("") {
  // An error built while another is gathering its context stays blank, which stops recursion.
  if (raising) return;
  raising = true;
  ACEErrorCode = code;
  Gather(dataSet, message);
  SetMessage(dataSet && !dataSet->Name().empty() ? dataSet->Name() + ": " + message : message);
  raising = false;
}

EISAMDatabaseError::~EISAMDatabaseError() { raising = false; }

void EISAMDatabaseError::Gather(TComponent* dataSet, const AnsiString& message) {
  try {
    if (dataSet) {
      DataSetName = dataSet->Name();
      if (dataSet->Owner()) OwnerName = dataSet->Owner()->Name();
      if (auto* source = dynamic_cast<TIsamErrorSource*>(dataSet)) {
        DatabaseName = source->ErrorDatabaseName();
        DatabasePath = source->ErrorDatabasePath();
        TableName = source->ErrorTableName();
      }
      if (ACEErrorCode >= 5147 && ACEErrorCode <= 5149) ColumnName = ColumnNameIn(message);
    }
    SQLErrorCode = NativeSqlCode(message);
  } catch (...) {
    // the context is a courtesy: the error itself must get through
  }
}

IsamError::IsamError(UNSIGNED32 code) : Exception("") {
  UNSIGNED32 last = 0;
  char text[ICE_MAX_ERROR_LEN + 1] = {};
  UNSIGNED16 length = sizeof text;
  if (IsamGetLastError(&last, text, &length) == ICE_SUCCESS)
    SetMessage(text);
  else
    IsamShowError("Isam Exception Error");
}

void CheckAceResult(TComponent* dataSet, UNSIGNED32 result) {
  if (result == ICE_SUCCESS || raising) return;
  UNSIGNED32 code = result;
  // The engine's own last code replaces the result passed in.
  const AnsiString text = LastEngineError(code);
  throw EISAMDatabaseError(dataSet, text, code);
}

AnsiString IsamIniFileName() {
  const AnsiString beside = ExtractFilePath(ParamStr(0)) + "isam.ini";
  if (FileExists(beside)) return beside;
  return IncludeTrailingPathDelimiter(WindowsFolder()) + "isam.ini";
}

AnsiString ReadDatabaseAlias(const AnsiString& alias, AnsiString& path) {
  TMemIniFile ini(IsamIniFileName());
  const AnsiString value = ini.ReadString("Databases", alias, "");
  const std::size_t semicolon = value.find(';');
  // "D:\data;ntx" gives the path D:\data and the letter N; without a semicolon the whole value is
  // the path.
  path = value.substr(0, semicolon);
  return semicolon == AnsiString::npos ? "" : UpperCase(value.substr(semicolon + 1, 1));
}

bool ResolveDatabaseAlias(const AnsiString& alias, AnsiString& path, TIsamTableTypes& tableType) {
  const AnsiString letter = ReadDatabaseAlias(alias, path);
  // A missing or different letter means IDT, even when the alias is not found and the result is
  // false.
  tableType = letter == "N" ? ttIsamNTX : letter == "C" ? ttIsamCDX : ttIsamIDT;
  return !path.empty();
}

bool IsPathName(std::string_view name) { return name.find_first_of("/\\") != std::string_view::npos; }

AnsiString ListItemAt(int index, std::string_view list) {
  if (index < 1 || list.empty()) return {};
  const auto items = SplitList(list);
  return static_cast<std::size_t>(index) <= items.size() ? items[index - 1] : AnsiString();
}

// A null list counts as empty, since a string_view must not be built from null.
AnsiString ListItemAt(int index, const char* list) { return ListItemAt(index, std::string_view(list ? list : "")); }

int ListPosition(std::string_view item, std::string_view list) {
  if (list.empty()) return 0;
  const auto items = SplitList(list);
  // The first match wins, ignoring case; 0 means absent.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (AnsiSameText(items[i], item)) return static_cast<int>(i) + 1;
  return 0;
}

AnsiString CaseInsensitiveKey(ICEHANDLE table, std::string_view fields) {
  AnsiString key;
  const auto items = SplitList(fields);
  for (std::size_t i = 0; i < items.size(); ++i) {
    UNSIGNED16 type = 0;
    CheckAceResult(nullptr, IsamGetFieldType(table, items[i].c_str(), &type));
    // With NAME a string column and AGE not, "NAME;AGE" becomes "UPPER(NAME);AGE".
    key += (i ? ";" : "") + (type == ICE_STRING ? "UPPER(" + items[i] + ")" : items[i]);
  }
  return key;
}

}  // namespace qz
