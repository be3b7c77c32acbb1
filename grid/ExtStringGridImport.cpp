// Filling the grid from a delimited text file or a worksheet of an .xls or .xlsx workbook.
#include "grid/CompoundFile.h"
#include "grid/ExtStringGrid.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Variants.h"

#include <freexl.h>
#include <libxml/xmlreader.h>
#include <zip.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace qz {

namespace {

constexpr char kCandidates[] = {',', ';', '#', '\t', '|'};

// Lines end at CR LF, LF or CR.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.push_back(bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

int OddRuns(std::string_view line, char c) {
  int runs = 0;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] != c) {
      ++i;
      continue;
    }
    std::size_t end = line.find_first_not_of(c, i);
    if (end == std::string_view::npos) end = line.size();
    runs += (end - i) % 2;
    i = end;
  }
  return runs;
}

int PlainCount(std::string_view line, char c) { return static_cast<int>(std::count(line.begin(), line.end(), c)); }

char DetectDelimiter(std::string_view line1, std::string_view line2) {
  char found = 0;
  int best = 0;
  for (auto count : {OddRuns, PlainCount}) {
    for (char c : kCandidates) {
      const int n1 = count(line1, c), n2 = count(line2, c);
      if (n1 == n2 && n1 > best) {
        found = c;
        best = n1;
      }
    }
    if (found) return found;
  }
  for (char c : kCandidates) {
    const int n1 = PlainCount(line1, c), n2 = PlainCount(line2, c);
    if (n1 > best || n2 > best) {
      found = c;
      best = std::max(n1, n2);
    }
  }
  return found;
}

// Doubled quotes become one, single ones go; LF becomes CR LF.
AnsiString FieldText(std::string_view s) {
  AnsiString out = UnquoteText('"', s);
  LfToCrLf(out);
  return out;
}

// A worksheet's non-empty cells as text, by row and column from 0.
struct TSheetValue {
  unsigned int row, col;
  AnsiString text;
};
using TSheetValues = std::vector<TSheetValue>;

[[noreturn]] void CannotOpen(const AnsiString& fileName) { throw EExtGridError("Cannot open file " + fileName); }

// An open .xls workbook, closed on every path.
class TWorkbook {
 public:
  explicit TWorkbook(const AnsiString& fileName) {
    if (freexl_open(fileName.c_str(), &handle_) != FREEXL_OK) {
      freexl_close(handle_);
      CannotOpen(fileName);
    }
  }
  ~TWorkbook() { freexl_close(handle_); }
  TWorkbook(const TWorkbook&) = delete;
  TWorkbook& operator=(const TWorkbook&) = delete;
  const void* Handle() const { return handle_; }

 private:
  const void* handle_ = nullptr;
};

// The sheet a name asks for is not in the workbook.
class ESheetNotFound : public Exception {
 public:
  using Exception::Exception;
};

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS".
TDateTime IsoDateTime(std::string_view s) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  TDateTime result = 0;
  if (s.size() >= 10 && s[4] == '-' && std::sscanf(std::string(s).c_str(), "%d-%d-%d", &y, &mo, &d) == 3) {
    result = EncodeDate(static_cast<Word>(y), static_cast<Word>(mo), static_cast<Word>(d));
    s.remove_prefix(std::min<std::size_t>(s.size(), 11));
  }
  if (!s.empty() && std::sscanf(std::string(s).c_str(), "%d:%d:%d", &h, &mi, &sec) == 3)
    result += EncodeTime(static_cast<Word>(h), static_cast<Word>(mi), static_cast<Word>(sec), 0);
  return result;
}

AnsiString DateText(TDateTime date) { return VarToStr(Variant::FromDateTime(date)); }

// A cell's value as the variant conversion writes it; false for an empty cell.
bool CellText(const FreeXL_CellValue& cell, AnsiString& text) {
  switch (cell.type) {
    case FREEXL_CELL_INT: text = VarToStr(Variant(cell.value.int_value)); return true;
    case FREEXL_CELL_DOUBLE: text = VarToStr(Variant(cell.value.double_value)); return true;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: text = Utf8ToAnsi(cell.value.text_value); return !text.empty();
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: text = DateText(IsoDateTime(cell.value.text_value)); return true;
    default: return false;
  }
}

// The tabs a BIFF workbook's globals list: the sheet type of each BOUNDSHEET record in tab order, and the tab
// its WINDOW1 record makes current (-1 when it has none).
struct TXlsTabs {
  std::vector<Byte> types;
  int current = -1;
};

constexpr Byte kWorksheetType = 0;

TXlsTabs ReadXlsTabs(const std::string& book) {
  auto word = [&](std::size_t at) { return static_cast<Byte>(book[at]) | static_cast<Byte>(book[at + 1]) << 8; };
  constexpr int Window1 = 0x003D, BoundSheet = 0x0085, EndOfGlobals = 0x000A, TabOffset = 10, TypeOffset = 5;
  TXlsTabs tabs;
  for (std::size_t at = 0; at + 4 <= book.size(); at += 4 + static_cast<std::size_t>(word(at + 2))) {
    const int type = word(at), length = word(at + 2);
    const std::size_t data = at + 4;
    if (type == EndOfGlobals || data + static_cast<std::size_t>(length) > book.size()) break;
    if (type == Window1 && length >= TabOffset + 2 && tabs.current < 0) tabs.current = word(data + TabOffset);
    if (type == BoundSheet && length > TypeOffset) tabs.types.push_back(static_cast<Byte>(book[data + TypeOffset]));
  }
  return tabs;
}

// The sheet a workbook opens with, as the workbook library numbers sheets (every tab, chart sheets too): the
// tab named in the globals of its "Workbook" (BIFF8) or "Book" (BIFF5) stream, which the library does not
// expose, when that tab is a worksheet; else the first worksheet.
unsigned int ActiveXlsSheet(const AnsiString& fileName) {
  std::ifstream in(fileName.c_str(), std::ios::binary);
  TCompoundFile file(std::string(std::istreambuf_iterator<char>(in), {}));
  std::string book;
  if (!file.ReadStream(u"Workbook", book) && !file.ReadStream(u"Book", book)) return 0;
  const TXlsTabs tabs = ReadXlsTabs(book);
  const std::size_t current = static_cast<std::size_t>(tabs.current);
  if (tabs.current >= 0 && current < tabs.types.size() && tabs.types[current] == kWorksheetType)
    return static_cast<unsigned int>(current);
  const auto first = std::find(tabs.types.begin(), tabs.types.end(), kWorksheetType);
  return first == tabs.types.end() ? 0 : static_cast<unsigned int>(first - tabs.types.begin());
}

// The named sheet of an .xls workbook, else the active one (the first worksheet when the workbook names no
// worksheet that it has). It raises the import's errors; ReadXlsSheetApart runs it in a child process.
TSheetValues ReadXlsSheet(const AnsiString& fileName, const AnsiString& sheetName) {
  TWorkbook book(fileName);
  unsigned int sheets = 0;
  freexl_get_info(book.Handle(), FREEXL_BIFF_SHEET_COUNT, &sheets);
  unsigned short sheet = 0;
  if (sheetName.empty()) {
    const unsigned int active = ActiveXlsSheet(fileName);
    if (active < sheets) sheet = static_cast<unsigned short>(active);
  } else {
    sheet = static_cast<unsigned short>(sheets);
    for (unsigned short i = 0; i < sheets && sheet == sheets; ++i) {
      const char* name = nullptr;
      if (freexl_get_worksheet_name(book.Handle(), i, &name) == FREEXL_OK && name && Utf8ToAnsi(name) == sheetName)
        sheet = i;
    }
    if (sheet == sheets) throw ESheetNotFound("Excel worksheet " + sheetName + " not found");
  }
  unsigned int rows = 0;
  unsigned short cols = 0;
  if (freexl_select_active_worksheet(book.Handle(), sheet) != FREEXL_OK ||
      freexl_worksheet_dimensions(book.Handle(), &rows, &cols) != FREEXL_OK)
    CannotOpen(fileName);
  TSheetValues values;
  values.reserve(std::min<std::size_t>(std::size_t{rows} * cols, 1u << 20));  // dense sheets grow no further
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < cols; ++c) {
      FreeXL_CellValue cell{};
      AnsiString text;
      if (freexl_get_cell_value(book.Handle(), r, c, &cell) == FREEXL_OK && CellText(cell, text))
        values.push_back({r, c, std::move(text)});
    }
  }
  return values;
}

// What the reading child hands back: a status byte ('V' values, 'S' no such sheet, 'F' unreadable file), then
// per value its row (4 bytes), column (4), text length (4) and text.
template <typename T>
void Put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string EncodeSheet(const AnsiString& fileName, const AnsiString& sheetName) {
  std::string out;
  try {
    const TSheetValues values = ReadXlsSheet(fileName, sheetName);
    out = "V";
    for (const TSheetValue& v : values) {
      Put(out, v.row);
      Put(out, v.col);
      Put(out, static_cast<std::uint32_t>(v.text.size()));
      out += v.text;
    }
  } catch (const ESheetNotFound&) {
    out = "S";
  } catch (...) {
    out = "F";
  }
  return out;
}

template <typename T>
bool Take(std::string_view& in, T& value) {
  if (in.size() < sizeof value) return false;
  std::memcpy(&value, in.data(), sizeof value);
  in.remove_prefix(sizeof value);
  return true;
}

// The values of EncodeSheet's bytes; raises the import's errors for a refusal or for bytes cut short.
TSheetValues DecodeSheet(std::string_view in, const AnsiString& fileName, const AnsiString& sheetName) {
  if (!in.empty() && in[0] == 'S') throw Exception("Excel worksheet " + sheetName + " not found");
  if (in.empty() || in[0] != 'V') CannotOpen(fileName);
  in.remove_prefix(1);
  TSheetValues values;
  while (!in.empty()) {
    TSheetValue v{};
    std::uint32_t length = 0;
    if (!Take(in, v.row) || !Take(in, v.col) || !Take(in, length) || in.size() < length) CannotOpen(fileName);
    v.text.assign(in.substr(0, length));
    in.remove_prefix(length);
    values.push_back(std::move(v));
  }
  return values;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// The workbook library can crash on a damaged file, so the sheet is read in a child process: a crash there
// ends only the child, and the import reports the file as unreadable.
TSheetValues ReadXlsSheetApart(const AnsiString& fileName, const AnsiString& sheetName) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) CannotOpen(fileName);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDERR_FILENO);  // a crash report is no message for the user
    _exit(WriteAll(fds[1], EncodeSheet(fileName, sheetName)) ? 0 : 1);
  }
  close(fds[1]);
  if (child < 0) {
    close(fds[0]);
    CannotOpen(fileName);
  }
  const std::string bytes = ReadAll(fds[0]);
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) CannotOpen(fileName);
  return DecodeSheet(bytes, fileName, sheetName);
}

// ---- .xlsx: a zip package of XML parts ----

constexpr zip_uint64_t kMaxPartSize = zip_uint64_t{128} << 20;  // a part inflating further is refused
constexpr unsigned int kMaxRows = 1048576, kMaxCols = 16384;   // the format's own sheet size
// A used range of more cells is refused: a few far-apart values would make a grid too large to hold or walk.
constexpr std::uint64_t kMaxCells = std::uint64_t{65536} * 256;

// One part of the package, read as XML while it inflates. Every fault (a missing part, a damaged entry, one
// that says or turns out to be larger than kMaxPartSize, broken XML, a document type declaration) raises
// "Cannot open file".
class TXmlPart {
 public:
  TXmlPart(zip_t* zip, const std::string& name, const AnsiString& fileName) : fileName_(fileName) {
    const zip_int64_t index = zip_name_locate(zip, name.c_str(), ZIP_FL_NOCASE);
    zip_stat_t stat;
    if (index < 0 || zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        ((stat.valid & ZIP_STAT_SIZE) && stat.size > kMaxPartSize) ||
        !(file_ = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0)))
      CannotOpen(fileName);
    reader_ = xmlReaderForIO(&TXmlPart::Inflate, nullptr, this, nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader_) {
      zip_fclose(file_);
      CannotOpen(fileName);
    }
    xmlTextReaderSetStructuredErrorHandler(reader_, [](void*, xmlErrorPtr) {}, nullptr);  // faults raise instead
  }
  ~TXmlPart() {
    xmlFreeTextReader(reader_);
    zip_fclose(file_);
  }
  TXmlPart(const TXmlPart&) = delete;
  TXmlPart& operator=(const TXmlPart&) = delete;

  // The next node; false at the end of the part.
  bool Read() {
    const int result = xmlTextReaderRead(reader_);
    if (result < 0 || xmlTextReaderNodeType(reader_) == XML_READER_TYPE_DOCUMENT_TYPE) CannotOpen(fileName_);
    return result == 1;
  }
  bool IsStart(std::string_view name) const { return Type() == XML_READER_TYPE_ELEMENT && Name() == name; }
  bool IsEnd(std::string_view name) const {
    return Name() == name && (Type() == XML_READER_TYPE_END_ELEMENT || (Type() == XML_READER_TYPE_ELEMENT && IsEmpty()));
  }
  // An attribute by its local name ("" when absent).
  std::string Attribute(std::string_view name) {
    std::string value;
    for (int more = xmlTextReaderMoveToFirstAttribute(reader_); more == 1; more = xmlTextReaderMoveToNextAttribute(reader_))
      if (Name() == name) value = Chars(xmlTextReaderConstValue(reader_));
    xmlTextReaderMoveToElement(reader_);
    return value;
  }
  // The text of the current element, read through its end; with skip, text inside elements of that name
  // is left out.
  std::string Text(std::string_view skip = {}) {
    std::string text;
    if (IsEmpty()) return text;
    const int depth = xmlTextReaderDepth(reader_);
    bool more = Read();
    while (more && xmlTextReaderDepth(reader_) > depth) {
      const int type = Type();
      if (type == XML_READER_TYPE_ELEMENT && Name() == skip && !IsEmpty()) {
        more = SkipElement();
        continue;
      }
      if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA || type == XML_READER_TYPE_WHITESPACE ||
          type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE)
        text += Chars(xmlTextReaderConstValue(reader_));
      more = Read();
    }
    return text;
  }

 private:
  static const char* Chars(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }
  static int Inflate(void* context, char* buffer, int length) {
    auto* part = static_cast<TXmlPart*>(context);
    const zip_int64_t n = zip_fread(part->file_, buffer, static_cast<zip_uint64_t>(length));
    if (n < 0 || (part->inflated_ += static_cast<zip_uint64_t>(n)) > kMaxPartSize) return -1;
    return static_cast<int>(n);
  }
  bool SkipElement() {
    const int result = xmlTextReaderNext(reader_);
    if (result < 0) CannotOpen(fileName_);
    return result == 1;
  }
  int Type() const { return xmlTextReaderNodeType(reader_); }
  bool IsEmpty() const { return xmlTextReaderIsEmptyElement(reader_) == 1; }
  std::string_view Name() const { return Chars(xmlTextReaderConstLocalName(reader_)); }

  AnsiString fileName_;
  zip_file_t* file_ = nullptr;
  xmlTextReaderPtr reader_ = nullptr;
  zip_uint64_t inflated_ = 0;
};

// The part a relationship's target names, from the part that holds the relationship.
std::string ResolvePart(std::string_view source, std::string_view target) {
  std::string path = target.starts_with('/') ? std::string() : std::string(source.substr(0, source.rfind('/') + 1));
  std::vector<std::string> segments;
  path += target;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string part;
  for (const std::string& segment : segments) part += (part.empty() ? "" : "/") + segment;
  return part;
}

bool ReadNumber(std::string_view text, double& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool ReadIndex(std::string_view text, unsigned int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Built-in number formats 14..22, 27..36, 45..47 and 50..58 show dates or times; an own format does when
// it has a date or time letter outside quotes, brackets and escapes.
bool IsDateFormat(unsigned int id, std::string_view code) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58)) return true;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"' || c == '[') {
      i = code.find(c == '"' ? '"' : ']', i + 1);
      if (i == std::string_view::npos) return false;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (std::strchr("dmyhsDMYHS", c)) {
      return true;
    }
  }
  return false;
}

// A cell reference such as "B12": column and row from 0.
bool ReadCellRef(std::string_view ref, unsigned int& row, unsigned int& col) {
  std::size_t letters = 0;
  col = 0;
  while (letters < ref.size() && ref[letters] >= 'A' && ref[letters] <= 'Z' && letters < 3)
    col = col * 26 + static_cast<unsigned int>(ref[letters++] - 'A' + 1);
  if (letters == 0 || col > kMaxCols || !ReadIndex(ref.substr(letters), row) || row == 0 || row > kMaxRows) return false;
  --col, --row;
  return true;
}

// An .xlsx workbook: its sheets, the active one, the shared strings and the cell formats that show dates.
class TXlsxBook {
 public:
  explicit TXlsxBook(const AnsiString& fileName) : fileName_(fileName) {
    int error = 0;
    zip_ = zip_open(fileName.c_str(), ZIP_RDONLY, &error);
    if (!zip_) CannotOpen(fileName);
    try {
      ReadWorkbook();
    } catch (...) {
      zip_discard(zip_);
      throw;
    }
  }
  ~TXlsxBook() { zip_discard(zip_); }
  TXlsxBook(const TXlsxBook&) = delete;
  TXlsxBook& operator=(const TXlsxBook&) = delete;

  // The named sheet ("Excel worksheet <name> not found"), else the active one.
  TSheetValues Sheet(const AnsiString& sheetName) {
    std::size_t sheet = ActiveWorksheet();
    if (!sheetName.empty()) {
      const auto named = std::find_if(sheets_.begin(), sheets_.end(), [&](const TSheet& s) { return s.name == sheetName; });
      if (named == sheets_.end()) throw Exception("Excel worksheet " + sheetName + " not found");
      sheet = static_cast<std::size_t>(named - sheets_.begin());
    }
    if (sheets_[sheet].part.empty()) CannotOpen(fileName_);
    ReadStyles();
    ReadSharedStrings();
    return ReadSheet(sheets_[sheet].part);
  }

 private:
  struct TSheet {
    AnsiString name;
    std::string part;
    bool worksheet;  // not a chart sheet
  };

  // The active tab when it is a worksheet, else the first worksheet (else the first sheet).
  std::size_t ActiveWorksheet() const {
    if (activeTab_ < sheets_.size() && sheets_[activeTab_].worksheet) return activeTab_;
    const auto first = std::find_if(sheets_.begin(), sheets_.end(), [](const TSheet& s) { return s.worksheet; });
    return first == sheets_.end() ? 0 : static_cast<std::size_t>(first - sheets_.begin());
  }
  struct TRelationship {
    std::string id, type, part;
  };

  // The relationships of a part, their targets resolved.
  std::vector<TRelationship> Relationships(const std::string& source) {
    const std::size_t slash = source.rfind('/') + 1;
    const std::string name = source.substr(0, slash) + "_rels/" + source.substr(slash) + ".rels";
    std::vector<TRelationship> relationships;
    if (zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE) < 0) return relationships;
    TXmlPart xml(zip_, name, fileName_);
    while (xml.Read())
      if (xml.IsStart("Relationship") && xml.Attribute("TargetMode") != "External")
        relationships.push_back({xml.Attribute("Id"), xml.Attribute("Type"), ResolvePart(source, xml.Attribute("Target"))});
    return relationships;
  }
  // The part a relationship of the given type (the last segment of its type URI) leads to; "" when none.
  static std::string Related(const std::vector<TRelationship>& relationships, std::string_view type) {
    for (const TRelationship& r : relationships)
      if (IsOfType(r, type)) return r.part;
    return std::string();
  }
  // Whether the last segment of the relationship's type URI is the given one.
  static bool IsOfType(const TRelationship& r, std::string_view type) {
    return r.type.ends_with(type) && r.type.size() > type.size() && r.type[r.type.size() - type.size() - 1] == '/';
  }

  void ReadWorkbook() {
    const std::string workbook = Related(Relationships(std::string()), "officeDocument");
    if (workbook.empty()) CannotOpen(fileName_);
    const std::vector<TRelationship> relationships = Relationships(workbook);
    TXmlPart xml(zip_, workbook, fileName_);
    bool views = false;
    while (xml.Read()) {
      if (xml.IsStart("workbookPr")) {
        const std::string date1904 = xml.Attribute("date1904");
        date1904_ = date1904 == "1" || date1904 == "true";
      } else if (xml.IsStart("workbookView") && !views) {
        views = true;
        ReadIndex(xml.Attribute("activeTab"), activeTab_);
      } else if (xml.IsStart("sheet")) {
        const std::string id = xml.Attribute("id");
        const auto r = std::find_if(relationships.begin(), relationships.end(), [&](const TRelationship& x) { return x.id == id; });
        const bool found = r != relationships.end();
        sheets_.push_back({Utf8ToAnsi(xml.Attribute("name")), found ? r->part : std::string(),
                           found && IsOfType(*r, "worksheet")});
      }
    }
    if (sheets_.empty()) CannotOpen(fileName_);
    sharedStringsPart_ = Related(relationships, "sharedStrings");
    stylesPart_ = Related(relationships, "styles");
  }

  void ReadSharedStrings() {
    if (sharedStringsPart_.empty()) return;
    TXmlPart xml(zip_, sharedStringsPart_, fileName_);
    while (xml.Read())
      if (xml.IsStart("si")) sharedStrings_.push_back(xml.Text("rPh"));  // phonetic runs are no part of the text
  }

  void ReadStyles() {
    if (stylesPart_.empty()) return;
    std::vector<std::pair<unsigned int, std::string>> formats;
    TXmlPart xml(zip_, stylesPart_, fileName_);
    bool cellFormats = false;
    while (xml.Read()) {
      if (xml.IsStart("numFmt")) {
        unsigned int id = 0;
        if (ReadIndex(xml.Attribute("numFmtId"), id)) formats.emplace_back(id, xml.Attribute("formatCode"));
      } else if (xml.IsStart("cellXfs")) {
        cellFormats = true;
      } else if (xml.IsEnd("cellXfs")) {
        cellFormats = false;
      } else if (cellFormats && xml.IsStart("xf")) {
        unsigned int id = 0;
        ReadIndex(xml.Attribute("numFmtId"), id);
        const auto own = std::find_if(formats.begin(), formats.end(), [&](const auto& f) { return f.first == id; });
        dateFormats_.push_back(IsDateFormat(id, own == formats.end() ? std::string_view() : own->second));
      }
    }
  }

  TSheetValues ReadSheet(const std::string& part) {
    TSheetValues values;
    TXmlPart xml(zip_, part, fileName_);
    unsigned int row = 0, col = 0;
    bool firstRow = true, firstCell = true;
    while (xml.Read()) {
      if (xml.IsStart("row")) {
        const std::string r = xml.Attribute("r");
        if (r.empty()) {
          row = firstRow ? 0 : row + 1;
        } else if (ReadIndex(r, row) && row >= 1 && row <= kMaxRows) {
          --row;
        } else {
          CannotOpen(fileName_);
        }
        firstRow = false, firstCell = true;
      } else if (xml.IsStart("c")) {
        const std::string ref = xml.Attribute("r");
        unsigned int refRow = row;
        if (ref.empty()) col = firstCell ? 0 : col + 1;
        else if (!ReadCellRef(ref, refRow, col)) CannotOpen(fileName_);
        if (col >= kMaxCols) CannotOpen(fileName_);
        firstCell = false;
        AnsiString text;
        if (ReadCell(xml, text)) values.push_back({refRow, col, std::move(text)});
      }
    }
    return values;
  }

  // The value of the cell element the reader stands on, read through its end; false when it is empty or an
  // error value.
  bool ReadCell(TXmlPart& xml, AnsiString& text) {
    const std::string type = xml.Attribute("t"), style = xml.Attribute("s");
    std::string value;
    bool hasValue = false;
    while (!xml.IsEnd("c") && xml.Read()) {
      if (xml.IsStart("v")) {
        value = xml.Text();
        hasValue = true;
      } else if (xml.IsStart("is")) {
        value = xml.Text("rPh");
        hasValue = true;
      }
    }
    if (!hasValue || type == "e") return false;
    if (type == "s") {
      unsigned int index = 0;
      if (!ReadIndex(value, index) || index >= sharedStrings_.size()) CannotOpen(fileName_);
      text = Utf8ToAnsi(sharedStrings_[index]);
    } else if (type == "inlineStr" || type == "str") {
      text = Utf8ToAnsi(value);
    } else if (type == "b") {
      text = VarToStr(Variant(value == "1"));
    } else if (type == "d") {
      TDateTime date = 0;
      try {
        date = IsoDateTime(value);
      } catch (const EConvertError&) {
        CannotOpen(fileName_);
      }
      text = DateText(date);
    } else {
      double number = 0;
      if (!ReadNumber(value, number)) CannotOpen(fileName_);
      unsigned int format = 0;
      const bool date = ReadIndex(style, format) && format < dateFormats_.size() && dateFormats_[format];
      text = date ? DateText(number + (date1904_ ? 1462 : 0)) : VarToStr(Variant(number));
    }
    return !text.empty();
  }

  AnsiString fileName_;
  zip_t* zip_ = nullptr;
  std::vector<TSheet> sheets_;
  unsigned int activeTab_ = 0;
  bool date1904_ = false;
  std::string sharedStringsPart_, stylesPart_;
  std::vector<std::string> sharedStrings_;
  std::vector<bool> dateFormats_;  // by cell format index
};

// An .xls workbook is a compound file; anything else is read as an .xlsx package.
bool IsCompoundFile(const AnsiString& fileName) {
  char head[8] = {};
  std::ifstream(fileName.c_str(), std::ios::binary).read(head, sizeof head);
  return std::string_view(head, sizeof head) == kCompoundFileSignature;
}

}  // namespace

void TExtStringGrid::ImportXLSSheet(const AnsiString& fileName, const AnsiString& sheetName) {
  const TCursor cursor = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  struct TRestore {
    TCursor cursor;
    ~TRestore() { Screen->SetCursor(cursor); }
  } restore{cursor};
  const TSheetValues values =
      IsCompoundFile(fileName) ? ReadXlsSheetApart(fileName, sheetName) : TXlsxBook(fileName).Sheet(sheetName);
  unsigned int top = kMaxRows, bottom = 0, left = kMaxCols, right = 0;
  for (const TSheetValue& v : values) {
    top = std::min(top, v.row), bottom = std::max(bottom, v.row);
    left = std::min(left, v.col), right = std::max(right, v.col);
  }
  if (values.empty()) top = bottom = left = right = 0;
  if (std::uint64_t{bottom - top + 1} * (right - left + 1) > kMaxCells) CannotOpen(fileName);
  const int fixedCols = FixedCols(), fixedRows = FixedRows();
  SetColCount(static_cast<int>(right - left + 1));
  SetRowCount(static_cast<int>(bottom - top + 1));
  if (fixedCols < ColCount()) SetFixedCols(fixedCols);
  if (fixedRows < RowCount()) SetFixedRows(fixedRows);
  SetUpdateState(true);  // one repaint, not one per cell
  struct TEndUpdate {
    TExtStringGrid* grid;
    ~TEndUpdate() { grid->SetUpdateState(false); }
  } endUpdate{this};
  for (const TSheetValue& v : values) SetCellDirect(static_cast<int>(v.col - left), static_cast<int>(v.row - top), v.text);
  if (OnCellsChanged) OnCellsChanged(this, TRect{0, 0, ColCount(), RowCount()});
}

void TExtStringGrid::ReadCSVLine(std::string_view line, int row) {
  const char delimiter = Delimiter;
  std::string_view rest = line;
  int col = 0;
  auto put = [&](const AnsiString& field) {
    if (col + 1 > ColCount()) SetColCount(col + 1);
    SetCellDirect(col, row, field);
    ++col;
  };
  while (delimiter && rest.find(delimiter) != std::string_view::npos) {
    if (rest.front() == '"') {
      rest.remove_prefix(1);
      const auto close = static_cast<std::size_t>(QuotedEnd('"', rest));  // 1-based: the closing quote
      put(close == 0 ? AnsiString() : FieldText(rest.substr(0, close - 1)));
      rest.remove_prefix(close);
    } else {
      put(FieldText(rest.substr(0, rest.find(delimiter))));
    }
    const std::size_t next = rest.find(delimiter);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
  }
  if (rest.empty()) return;
  if (rest.front() == '"') rest.remove_prefix(1);
  if (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
  put(FieldText(rest));
}

void TExtStringGrid::LoadFromCSV(const AnsiString& fileName) {
  std::ifstream file(fileName.c_str(), std::ios::binary);
  if (!file) throw EExtGridError("Cannot open file " + fileName);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::vector<std::string_view> lines = SplitLines(bytes);
  const char savedDelimiter = Delimiter;
  if (!Delimiter)
    Delimiter = DetectDelimiter(lines.empty() ? std::string_view() : lines[0], lines.size() > 1 ? lines[1] : std::string_view());
  const int lineCount = static_cast<int>(lines.size());
  SetUpdateState(true);  // no repaint per cell
  try {
    if (OnFileProgress) SetRowCount(lineCount + fixedFooters_);
    int reported = -1;
    for (int row = 0; row < lineCount; ++row) {
      if (row >= RowCount() - fixedFooters_) SetRowCount(row + 1000);
      if (OemConvert) {
        AnsiString line(lines[static_cast<std::size_t>(row)]);
        OemToAnsiText(line);
        ReadCSVLine(line, row);
      } else {
        ReadCSVLine(lines[static_cast<std::size_t>(row)], row);
      }
      if (!OnFileProgress) continue;
      const int progress = static_cast<int>(std::lround((row + 1) * 100.0 / lineCount));
      if (progress != reported) OnFileProgress(this, static_cast<std::int16_t>(reported = progress));
    }
    SetRowCount(lineCount + fixedFooters_);
    if (floatingFooter_->Visible() && RowCount() > 0)
      for (int col = 0; col < ColCount(); ++col) SetCellDirect(col, RowCount() - 1, AnsiString());
  } catch (...) {
    SetUpdateState(false);
    Delimiter = savedDelimiter;
    throw;
  }
  SetUpdateState(false);
  Delimiter = savedDelimiter;
  if (OnCellsChanged) OnCellsChanged(this, TRect{0, 0, ColCount(), RowCount()});
}

}  // namespace qz
