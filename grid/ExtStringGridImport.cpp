// Filling the grid from a delimited text file or a worksheet of an .xls or .xlsx workbook.
#include "grid/CompoundFile.h"
#include "grid/ExtStringGrid.h"
#include "grid/ExtStringGridClipboard.h"
#include "platform/controls/Forms.h"
#include "platform/os/VirtualMemory.h"
#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TextFileEncoding.h"
#include "platform/rtl/Variants.h"

#include <libxml/xmlreader.h>
#include <zip.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <unordered_map>

namespace qz {

namespace {

constexpr char kCandidates[] = {',', ';', '#', '\t', '|'};

// The line that starts at `at`, without its end (CR LF, LF or CR); `at` moves past the end.
std::string_view NextLine(std::string_view text, std::size_t& at) {
  const std::size_t start = std::min(at, text.size());
  const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
  at = end + (text.substr(end).starts_with("\r\n") ? 2 : 1);
  return text.substr(start, end - start);
}

// A quoted field of a spreadsheet closes before the delimiter or a line end; without a delimiter each line
// is one field.
char QuoteDelimiter(char delimiter) { return delimiter ? delimiter : '\n'; }

// The record that starts at `at`, one row of the grid, without its line end; `at` moves past the end. A record
// is a line, except that a quoted field that closes well formed on a later line (ReadQuotedField) keeps its line
// ends inside its record. A quote that does not close so leaves its line one record, read as any other.
std::string_view NextRecord(std::string_view text, std::size_t& at, char delimiter) {
  const std::size_t start = std::min(at, text.size());
  const char fieldEnds[] = {delimiter ? delimiter : '\r', '\r', '\n', '\0'};
  at = start;  // a field's start
  for (;;) {
    if (const auto quoted = ReadQuotedField(text, at, QuoteDelimiter(delimiter))) {
      at = quoted->end;  // at the delimiter, a line end or the end
    } else if (at < text.size() && text[at] == '"') {
      // A plain quoted field ("Zoll") goes on to the next; any other leaves its line one record.
      const std::size_t close = text.find_first_of("\"\r\n", at + 1);
      if (delimiter && close < text.size() - 1 && text[close] == '"' && text[close + 1] == delimiter) {
        at = close + 2;
        continue;
      }
      at = std::min(text.find_first_of("\r\n", at), text.size());
      break;
    } else {
      at = std::min(text.find_first_of(fieldEnds, at), text.size());
    }
    if (!delimiter || at == text.size() || text[at] != delimiter) break;
    ++at;
  }
  const std::string_view record = text.substr(start, at - start);
  NextLine(text, at);
  return record;
}

std::vector<std::string_view> SplitRecords(std::string_view text, char delimiter) {
  std::vector<std::string_view> records;
  for (std::size_t at = 0; at < text.size();) records.push_back(NextRecord(text, at, delimiter));
  return records;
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

// The delimiter of a text: each candidate is counted in the first two records the reader gives with it (the
// second empty when there is none); a quoted field may span lines.
char DetectDelimiter(std::string_view text) {
  std::array<std::array<std::string_view, 2>, std::size(kCandidates)> records;
  for (std::size_t i = 0; i < std::size(kCandidates); ++i) {
    std::size_t at = 0;
    records[i][0] = NextRecord(text, at, kCandidates[i]);
    records[i][1] = NextRecord(text, at, kCandidates[i]);
  }
  char found = 0;
  int best = 0;
  for (auto count : {OddRuns, PlainCount}) {
    for (std::size_t i = 0; i < std::size(kCandidates); ++i) {
      const int n1 = count(records[i][0], kCandidates[i]), n2 = count(records[i][1], kCandidates[i]);
      if (n1 == n2 && n1 > best) {
        found = kCandidates[i];
        best = n1;
      }
    }
    if (found) return found;
  }
  for (std::size_t i = 0; i < std::size(kCandidates); ++i) {
    const int n1 = PlainCount(records[i][0], kCandidates[i]), n2 = PlainCount(records[i][1], kCandidates[i]);
    if (n1 > best || n2 > best) {
      found = kCandidates[i];
      best = std::max(n1, n2);
    }
  }
  return found;
}

// The fields of a record as the reader splits them, each handed to put with whether it is read already: a
// spreadsheet's quoted field (ReadQuotedField) is; any other is handed before its quotes are undone: a field
// that opens with a quote runs to its closing quote, any other to the delimiter, and the last one loses one
// leading and one trailing quote.
template <class Put>
void SplitFields(std::string_view record, char delimiter, Put&& put) {
  std::string_view rest = record;
  for (;;) {
    if (const auto quoted = ReadQuotedField(rest, 0, QuoteDelimiter(delimiter))) {
      put(std::string_view(quoted->text), true);
      rest.remove_prefix(std::min(quoted->end + 1, rest.size()));  // through the delimiter
      continue;
    }
    if (!delimiter || rest.find(delimiter) == std::string_view::npos) break;
    if (rest.front() == '"') {
      rest.remove_prefix(1);
      const auto close = static_cast<std::size_t>(QuotedEnd('"', rest));  // 1-based: the closing quote
      put(close == 0 ? std::string_view() : rest.substr(0, close - 1), false);
      rest.remove_prefix(close);
    } else {
      put(rest.substr(0, rest.find(delimiter)), false);
    }
    const std::size_t next = rest.find(delimiter);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
  }
  if (!rest.empty()) {
    if (rest.front() == '"') rest.remove_prefix(1);
    if (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
    put(rest, false);
  }
}

// A text file that starts with a UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian) is UTF-16: it is
// converted to the grid's character set (true), an unpaired surrogate or an odd last byte as "?".
bool FromUtf16(std::string& text) {
  const bool little = text.starts_with("\xFF\xFE");
  if (!little && !text.starts_with("\xFE\xFF")) return false;
  std::u16string wide((text.size() - 2) / 2, u'\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const auto first = static_cast<Byte>(text[2 + 2 * i]), second = static_cast<Byte>(text[3 + 2 * i]);
    wide[i] = static_cast<char16_t>(little ? second << 8 | first : first << 8 | second);
  }
  const bool oddByte = text.size() % 2;
  text = WideToAnsi(wide);
  if (oddByte) text += '?';
  return true;
}

// A UTF-8 text file (Utf8FileText) is converted to the grid's character set as workbook texts are (true);
// anything else stays as it is, Windows-1252.
bool FromUtf8(std::string& text) {
  const std::optional<std::string_view> utf8 = Utf8FileText(text);
  if (!utf8) return false;
  text = Utf8ToAnsi(*utf8);
  return true;
}

// Doubled quotes become one, single ones go; LF becomes CR LF.
AnsiString FieldText(std::string_view s) {
  AnsiString out = UnquoteText('"', s);
  LfToCrLf(out);
  return out;
}

[[noreturn]] void CannotOpen(const AnsiString& fileName) { throw EExtGridError("Cannot open file " + fileName); }

// A used range of more cells is refused: a few far-apart values would make a grid too large to hold or walk.
constexpr std::uint64_t kMaxCells = std::uint64_t{65536} * 256;

// Raised when a workbook's texts exceed kMaxText.
class ETooMuchText : public Exception {
 public:
  ETooMuchText() : Exception("Too much text") {}
};

// The text a workbook import collects at most, its shared strings and cell texts together (shared ones
// counted per cell): far above real workbooks, it keeps a crafted file from asking for gigabytes.
constexpr std::size_t kMaxText = std::size_t{256} << 20;

class TTextBudget {
 public:
  void Add(std::size_t size) {
    used_ += size;
    if (used_ > kMaxText) throw ETooMuchText();
  }
  void Remove(std::size_t size) { used_ -= size; }

 private:
  std::size_t used_ = 0;
};

// Gives a block of half a large page or more in large pages, which the system supplies in far fewer steps than
// small ones (a first import's large blocks are mostly fresh memory); smaller ones as usual.
template <class T>
struct TLargeBlockAllocator {
  using value_type = T;
  TLargeBlockAllocator() = default;
  template <class U>
  TLargeBlockAllocator(const TLargeBlockAllocator<U>&) {}
  // The block's size in whole large pages, 0 for a block of less than half a large page.
  static std::size_t LargeBytes(std::size_t n) {
    const std::size_t page = GetLargePageMinimum(), bytes = n * sizeof(T);
    return bytes < page / 2 ? 0 : (bytes + page - 1) / page * page;
  }
  T* allocate(std::size_t n) {
    if (n > (std::size_t(-1) >> 1) / sizeof(T)) throw std::bad_alloc();  // rounding up cannot overflow
    const std::size_t large = LargeBytes(n);
    if (large == 0) return std::allocator<T>().allocate(n);
    void* block = VirtualAlloc(nullptr, large, MEM_COMMIT | MEM_RESERVE | MEM_LARGE_PAGES, PAGE_READWRITE);
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, std::size_t n) {
    if (LargeBytes(n) == 0) std::allocator<T>().deallocate(p, n);
    else VirtualFree(p, 0, MEM_RELEASE);
  }
  template <class U>
  bool operator==(const TLargeBlockAllocator<U>&) const { return true; }
};

// A workbook's shared strings by index.
using TSharedStrings = std::vector<AnsiString, TLargeBlockAllocator<AnsiString>>;

// A worksheet's non-empty cell, by row and column from 0: a shared string of the workbook, or a text of its
// own, kept in the sheet's one block of texts.
struct TSheetValue {
  static constexpr std::uint32_t kOwn = std::uint32_t(-1);
  unsigned int row, col;
  std::uint32_t shared = kOwn;  // the shared string's index
  std::uint32_t at = 0, size = 0;  // the own text's place in the block
};

// A worksheet's non-empty cells with the workbook's shared strings, one value per cell (a later one
// replaces), their texts within the budget. The values lie in one array and their own texts in one block
// (fewer, larger blocks than a text per value: less memory to fetch from the system on a first import).
class TSheetValues {
 public:
  TSheetValues(TSharedStrings shared, TTextBudget budget) : shared_(std::move(shared)), budget_(budget) {}
  void Put(unsigned int row, unsigned int col, std::string_view text) {
    if (text.empty()) return;
    // An own text stays in the block when a later value replaces it, so the budget keeps counting it.
    budget_.Add(text.size());
    Put({row, col, TSheetValue::kOwn, static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size())});
    texts_.insert(texts_.end(), text.begin(), text.end());
  }
  // A shared string by its index; false when there is none of that index.
  bool PutShared(unsigned int row, unsigned int col, std::size_t index) {
    if (index >= shared_.size()) return false;
    if (!shared_[index].empty()) {
      budget_.Add(shared_[index].size());
      Put({row, col, static_cast<std::uint32_t>(index)});
    }
    return true;
  }
  // Room for as many values and bytes of own texts more, each taken in one block.
  void Reserve(std::size_t count, std::size_t textBytes) {
    values_.reserve(values_.size() + count);
    texts_.reserve(texts_.size() + textBytes);
  }
  const std::vector<TSheetValue, TLargeBlockAllocator<TSheetValue>>& Values() const { return values_; }
  // The value's text: its shared string, or its own text copied into scratch.
  const AnsiString& Text(const TSheetValue& v, AnsiString& scratch) const {
    if (v.shared != TSheetValue::kOwn) return shared_[v.shared];
    return scratch.assign(texts_.data() + v.at, v.size);
  }

 private:
  static std::uint64_t Key(const TSheetValue& v) { return std::uint64_t{v.row} << 32 | v.col; }
  // Cells mostly come in order of rows and columns; the first that does not starts an index by cell.
  void Put(TSheetValue value) {
    if (index_.empty() && (values_.empty() || Key(value) > Key(values_.back()))) return values_.push_back(value);
    if (index_.empty())
      for (std::size_t i = 0; i < values_.size(); ++i) index_.emplace(Key(values_[i]), i);
    const auto [at, added] = index_.emplace(Key(value), values_.size());
    if (added) return values_.push_back(value);
    TSheetValue& old = values_[at->second];
    if (old.shared != TSheetValue::kOwn) budget_.Remove(shared_[old.shared].size());
    old = value;
  }

  TSharedStrings shared_;
  TTextBudget budget_;
  std::vector<TSheetValue, TLargeBlockAllocator<TSheetValue>> values_;
  std::vector<char, TLargeBlockAllocator<char>> texts_;  // the own texts one after another
  std::unordered_map<std::uint64_t, std::size_t> index_;  // by row and column, once cells came out of order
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

bool ReadNumber(std::string_view text, double& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Built-in number formats 14..22, 27..36, 45..47 and 50..58 show dates or times.
bool IsBuiltInDateFormat(unsigned int id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// An own format shows dates or times when it has a date or time letter outside quotes, brackets and escapes.
bool IsDateFormat(std::string_view code) {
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

// A workbook's own number formats by id (the first of an id counts).
using TNumberFormats = std::unordered_map<unsigned int, std::string>;
// Cells address at most this many cell formats; further ones are not kept.
constexpr std::size_t kMaxCellFormats = 65536;

// By cell format index, whether the format shows dates or times: the workbook's own format of the id where
// it defines one, else the built-in list.
std::vector<bool> DateFormats(const TNumberFormats& formats, const std::vector<unsigned int>& cellFormats) {
  std::vector<bool> dates;
  dates.reserve(cellFormats.size());
  for (unsigned int id : cellFormats) {
    const auto own = formats.find(id);
    dates.push_back(own == formats.end() ? IsBuiltInDateFormat(id) : IsDateFormat(own->second));
  }
  return dates;
}

// The rule per cell of both workbook readers: a number by the variant conversion, or, when its format shows
// dates or times, as the date of the whole serial (1462 days later in the 1904 date system).
// A serial outside 01.01.0001 .. 31.12.9999 shows its number.
AnsiString NumberText(double number, bool date, bool date1904) {
  constexpr double kFirstDay = -693593, kDayAfterLast = 2958466;
  const double serial = number + (date1904 ? 1462 : 0);
  if (date && std::trunc(serial) >= kFirstDay && serial < kDayAfterLast) return DateText(serial);
  // A whole number below 10^15 reads as its digits, which the integer conversion writes much faster.
  if (std::fabs(number) < 1e15 && std::trunc(number) == number) return IntToStr(static_cast<long long>(number));
  return VarToStr(Variant(number));
}

// A Boolean as "True" or "False".
AnsiString BooleanText(bool value) { return VarToStr(Variant(value)); }

// ---- .xls: the BIFF8 "Workbook" or BIFF5/7 "Book" stream of a compound file ----

// Raised for a workbook stream that is cut short, contradicts itself or is encrypted.
class EBrokenWorkbook : public Exception {
 public:
  EBrokenWorkbook() : Exception("Broken workbook stream") {}
};

namespace biff {
constexpr unsigned int Bof = 0x0809, Eof = 0x000A, Continue = 0x003C, FilePass = 0x002F, CodePage = 0x0042,
                       DateMode = 0x0022, Format = 0x041E, Xf = 0x00E0, BoundSheet = 0x0085, Window1 = 0x003D,
                       Sst = 0x00FC, LabelSst = 0x00FD, Label = 0x0204, RString = 0x00D6, Number = 0x0203,
                       Rk = 0x027E, MulRk = 0x00BD, BoolErr = 0x0205, Formula = 0x0006, String = 0x0207,
                       ShrFmla = 0x04BC, Array = 0x0221, Table = 0x0236;
constexpr unsigned int Biff8 = 0x0600, MaxCols = 256, MaxBiff5Rows = 16384;
}  // namespace biff

// A little-endian number of 1, 2, 4 or 8 bytes at an offset of a record's data.
std::uint64_t LittleEndian(std::string_view data, std::size_t at, std::size_t size) {
  if (at > data.size() || data.size() - at < size) throw EBrokenWorkbook();
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | static_cast<Byte>(data[at + i]);
  return value;
}

unsigned int Word16(std::string_view data, std::size_t at) { return static_cast<unsigned int>(LittleEndian(data, at, 2)); }

double Float64(std::string_view data, std::size_t at) {
  const std::uint64_t bits = LittleEndian(data, at, 8);
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  if (!std::isfinite(value)) throw EBrokenWorkbook();
  return value;
}

// An RK value: a 30-bit integer or the upper 30 bits of a double, divided by 100 when its lowest bit says so.
double RkNumber(std::uint32_t rk) {
  double value = 0;
  if (rk & 2) {
    value = static_cast<std::int32_t>(rk) >> 2;
  } else {
    const std::uint64_t bits = std::uint64_t{rk & 0xFFFFFFFCu} << 32;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) throw EBrokenWorkbook();
  }
  return rk & 1 ? value / 100 : value;
}

struct TBiffRecord {
  unsigned int type = 0;
  std::string_view data;
};

// The records of a BIFF stream one after another from an offset.
class TBiffRecords {
 public:
  TBiffRecords(std::string_view stream, std::size_t at) : stream_(stream), next_(at) {}
  // The next record; false at the end of the stream. A record that runs past the stream raises.
  bool Next(TBiffRecord& record) {
    if (next_ >= stream_.size()) return false;
    record.type = Word16(stream_, next_);
    const std::size_t length = Word16(stream_, next_ + 2);
    if (stream_.size() - next_ - 4 < length) throw EBrokenWorkbook();
    record.data = stream_.substr(next_ + 4, length);
    next_ += 4 + length;
    return true;
  }
  // The data of a record and of the CONTINUE records that follow it.
  std::vector<std::string_view> Continued(std::string_view data) {
    std::vector<std::string_view> segments{data};
    TBiffRecord record;
    while (next_ + 4 <= stream_.size() && Word16(stream_, next_) == biff::Continue && Next(record))
      segments.push_back(record.data);
    return segments;
  }

 private:
  std::string_view stream_;
  std::size_t next_;
};

// Reads across the data of a record and its CONTINUE records. Characters of a BIFF8 text that cross into the
// next record restart there with a flags byte (compressed or 16-bit); everything else simply runs on.
class TBiffReader {
 public:
  explicit TBiffReader(std::vector<std::string_view> segments) : segments_(std::move(segments)) {}
  std::uint32_t Number(std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      Reach();
      value |= std::uint32_t{static_cast<Byte>(segments_[segment_][at_++])} << (8 * i);
    }
    return value;
  }
  void Skip(std::size_t size) {
    while (size > 0) {
      Reach();
      const std::size_t n = std::min(size, segments_[segment_].size() - at_);
      at_ += n, size -= n;
    }
  }
  bool AtEnd() const {
    if (at_ < segments_[segment_].size()) return false;
    return std::all_of(segments_.begin() + static_cast<std::ptrdiff_t>(segment_) + 1, segments_.end(),
                       [](std::string_view s) { return s.empty(); });
  }
  // BIFF8 characters, compressed ones (Latin-1 code points) or 16-bit ones.
  std::u16string Chars(std::size_t count, bool wide) {
    std::u16string chars;
    while (chars.size() < count) {
      if (at_ == segments_[segment_].size()) {
        Advance();
        wide = Number(1) & 1;
      }
      const std::string_view rest = segments_[segment_].substr(at_);
      const std::size_t n = std::min(count - chars.size(), rest.size() / (wide ? 2 : 1));
      if (n == 0) throw EBrokenWorkbook();  // half a 16-bit character
      for (std::size_t i = 0; i < n; ++i)
        chars += wide ? static_cast<char16_t>(static_cast<Byte>(rest[2 * i]) | static_cast<Byte>(rest[2 * i + 1]) << 8)
                      : static_cast<char16_t>(static_cast<Byte>(rest[i]));
      at_ += n * (wide ? 2 : 1);
    }
    return chars;
  }
  // 8-bit BIFF5 characters.
  std::string Bytes(std::size_t count) {
    std::string bytes;
    while (bytes.size() < count) {
      Reach();
      const std::size_t n = std::min(count - bytes.size(), segments_[segment_].size() - at_);
      bytes.append(segments_[segment_].substr(at_, n));
      at_ += n;
    }
    return bytes;
  }

 private:
  void Advance() {
    if (++segment_ >= segments_.size()) throw EBrokenWorkbook();
    at_ = 0;
  }
  // Moves past the ends of records until a byte is there.
  void Reach() {
    while (at_ == segments_[segment_].size()) Advance();
  }
  std::vector<std::string_view> segments_;
  std::size_t segment_ = 0, at_ = 0;
};

// An .xls workbook: its sheets, the active one, the shared strings, the date formats and the date system,
// from the globals of its workbook stream.
class TXlsBook {
 public:
  explicit TXlsBook(std::string_view bytes) : file_(bytes) {
    if (!file_.ReadStream(u"Workbook", stream_, streamStorage_) && !file_.ReadStream(u"Book", stream_, streamStorage_))
      throw EBrokenWorkbook();
    ReadGlobals();
  }
  TXlsBook(const TXlsBook&) = delete;  // the stream may lie in the file's bytes
  TXlsBook& operator=(const TXlsBook&) = delete;

  // The named sheet (the first of that name), else the active one; a chart or other sheet that is no
  // worksheet gives no values.
  TSheetValues Sheet(const AnsiString& sheetName) {
    std::size_t sheet = ActiveWorksheet();
    if (!sheetName.empty()) {
      sheet = sheets_.size();
      for (std::size_t i = 0; i < sheets_.size() && sheet == sheets_.size(); ++i)
        if (SheetName(sheets_[i]) == sheetName) sheet = i;
      if (sheet == sheets_.size()) throw ESheetNotFound("Excel worksheet " + sheetName + " not found");
    }
    if (sheets_[sheet].type != kWorksheetType) return TSheetValues({}, budget_);
    return ReadSheet(sheets_[sheet].offset);
  }

 private:
  static constexpr Byte kWorksheetType = 0;
  struct TSheet {
    std::string_view name;  // as the BOUNDSHEET record holds it
    Byte type;
    std::size_t offset;
  };

  // The tab WINDOW1 makes current when it is a worksheet, else the first worksheet (else the first sheet).
  std::size_t ActiveWorksheet() const {
    if (activeTab_ < sheets_.size() && sheets_[activeTab_].type == kWorksheetType) return activeTab_;
    const auto first = std::find_if(sheets_.begin(), sheets_.end(), [](const TSheet& s) { return s.type == kWorksheetType; });
    return first == sheets_.end() ? 0 : static_cast<std::size_t>(first - sheets_.begin());
  }

  void ReadGlobals() {
    TBiffRecords records(stream_, 0);
    TBiffRecord record;
    if (!records.Next(record) || record.type != biff::Bof) throw EBrokenWorkbook();
    biff8_ = Word16(record.data, 0) >= biff::Biff8;
    TNumberFormats formats;
    std::vector<unsigned int> cellFormats;
    bool window1 = false;
    for (;;) {
      if (!records.Next(record)) throw EBrokenWorkbook();
      const std::string_view data = record.data;
      switch (record.type) {
        case biff::Eof:
          if (sheets_.empty()) throw EBrokenWorkbook();
          dateFormats_ = DateFormats(formats, cellFormats);
          return;
        case biff::FilePass: throw EBrokenWorkbook();  // encrypted
        case biff::CodePage: SetCodePage(Word16(data, 0)); break;
        case biff::DateMode: date1904_ = Word16(data, 0) == 1; break;
        case biff::Format: {
          TBiffReader reader({data.substr(std::min<std::size_t>(2, data.size()))});
          formats.emplace(Word16(data, 0), Text(reader, biff8_ ? 2 : 1));
          break;
        }
        case biff::Xf:
          if (cellFormats.size() < kMaxCellFormats) cellFormats.push_back(Word16(data, 2));
          break;
        case biff::BoundSheet:
          sheets_.push_back({data.substr(std::min<std::size_t>(6, data.size())),
                             static_cast<Byte>(LittleEndian(data, 5, 1)), static_cast<std::size_t>(LittleEndian(data, 0, 4))});
          break;
        case biff::Window1:
          if (!window1) activeTab_ = Word16(data, 10);
          window1 = true;
          break;
        case biff::Sst: ReadSharedStrings(records.Continued(data)); break;
        default: break;
      }
    }
  }

  // BIFF5 texts are bytes of the workbook's code page; 32768 is the Macintosh one, 1200 UTF-16LE.
  void SetCodePage(unsigned int codePage) {
    if (codePage == 32768) codePage = 10000;
    codePage_ = IsValidCodePage(codePage) || codePage == kUtf16 ? codePage : 1252;
  }

  // A text whose length takes lengthSize bytes: BIFF8 characters with their flags (rich-text runs and
  // phonetic data skipped), or BIFF5 bytes of the code page.
  AnsiString Text(TBiffReader& reader, std::size_t lengthSize) const {
    const std::size_t length = reader.Number(lengthSize);
    if (!biff8_) return codePage_ == kUtf16 ? Utf16Text(reader.Bytes(length)) : CodePageText(reader.Bytes(length));
    const unsigned int flags = reader.Number(1);
    const std::size_t runs = flags & 8 ? reader.Number(2) : 0;
    const std::size_t phonetic = flags & 4 ? reader.Number(4) : 0;
    const AnsiString text = WideToAnsi(reader.Chars(length, flags & 1));
    reader.Skip(4 * runs);
    reader.Skip(phonetic);
    return text;
  }

  AnsiString CodePageText(std::string_view bytes) const {
    std::u16string wide(bytes.size(), u'\0');
    const int n = MultiByteToWideChar(codePage_, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                                      static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(std::max(n, 0)));
    return WideToAnsi(wide);
  }

  // Under code page 1200 a BIFF5 text of ASCII bytes (1 to 127) is single bytes, any other UTF-16LE, its length in bytes.
  static AnsiString Utf16Text(std::string_view bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > 0; })) return AnsiString(bytes);
    if (bytes.size() % 2) throw EBrokenWorkbook();
    TBiffReader reader({bytes});
    return WideToAnsi(reader.Chars(bytes.size() / 2, true));
  }

  AnsiString SheetName(const TSheet& sheet) const {
    TBiffReader reader({sheet.name});
    return Text(reader, 1);
  }

  // As many strings as the SST's data hold, up to its count of unique strings.
  void ReadSharedStrings(std::vector<std::string_view> segments) {
    std::size_t bytes = 0;
    for (std::string_view segment : segments) bytes += segment.size();
    TBiffReader reader(std::move(segments));
    reader.Skip(4);
    const std::uint32_t count = reader.Number(4);
    sharedStrings_.reserve(std::min<std::size_t>(count, bytes / kMinStringBytes));  // the count alone could ask for any
    for (std::uint32_t i = 0; i < count && !reader.AtEnd(); ++i) {
      sharedStrings_.push_back(Text(reader, 2));
      budget_.Add(sharedStrings_.back().size());
    }
  }

  // The cells of the substream at the offset, whatever kind its BOF names; a nested substream (an embedded
  // chart) is skipped whole, the values its series cache included.
  TSheetValues ReadSheet(std::size_t offset) {
    if (offset >= stream_.size()) throw EBrokenWorkbook();
    TBiffRecords records(stream_, offset);
    TBiffRecord record;
    if (!records.Next(record) || record.type != biff::Bof) throw EBrokenWorkbook();
    TSheetValues values(std::move(sharedStrings_), budget_);
    values.Reserve((stream_.size() - offset) / kMinValueBytes, stream_.size() - offset);
    for (int depth = 1; depth > 0;) {
      if (!records.Next(record)) throw EBrokenWorkbook();
      if (record.type == biff::Bof) ++depth;
      else if (record.type == biff::Eof) --depth;
      else if (depth == 1) ReadCells(record, records, values);
    }
    return values;
  }

  void ReadCells(const TBiffRecord& record, TBiffRecords& records, TSheetValues& values) const {
    const std::string_view data = record.data;
    switch (record.type) {
      case biff::LabelSst: {
        const std::uint64_t index = LittleEndian(data, 6, 4);
        CheckCell(Word16(data, 0), Word16(data, 2));
        if (!values.PutShared(Word16(data, 0), Word16(data, 2), index)) throw EBrokenWorkbook();
        break;
      }
      case biff::Label:
      case biff::RString: {
        TBiffReader reader(records.Continued(data.substr(std::min<std::size_t>(6, data.size()))));
        Put(values, data, Text(reader, 2));
        break;
      }
      case biff::Number: Put(values, data, Number(data, Float64(data, 6))); break;
      case biff::Rk: Put(values, data, Number(data, RkNumber(static_cast<std::uint32_t>(LittleEndian(data, 6, 4))))); break;
      case biff::MulRk: ReadMulRk(data, values); break;
      case biff::BoolErr:
        if (LittleEndian(data, 7, 1) == 0) Put(values, data, BooleanText(LittleEndian(data, 6, 1) != 0));
        break;
      case biff::Formula: ReadFormula(data, records, values); break;
      default: break;
    }
  }

  // Cells of one row from a first to a last column, each with its cell format and RK value.
  void ReadMulRk(std::string_view data, TSheetValues& values) const {
    const unsigned int row = Word16(data, 0), first = Word16(data, 2), last = Word16(data, data.size() - 2);
    if (last < first || (data.size() - 6) / 6 < last - first + 1u) throw EBrokenWorkbook();
    for (unsigned int col = first; col <= last; ++col) {
      const std::size_t at = 4 + 6 * std::size_t{col - first};
      const double number = RkNumber(static_cast<std::uint32_t>(LittleEndian(data, at + 2, 4)));
      Put(values, row, col, NumberText(number, IsDate(Word16(data, at)), date1904_));
    }
  }

  // A formula's cached result: a number, a text in the STRING record that follows (after a shared, array or
  // table formula's record), a Boolean, an error or an empty text.
  void ReadFormula(std::string_view data, TBiffRecords& records, TSheetValues& values) const {
    if (Word16(data, 12) != 0xFFFF) return Put(values, data, Number(data, Float64(data, 6)));
    enum : unsigned int { TextResult = 0, BooleanResult = 1 };
    const auto type = static_cast<unsigned int>(LittleEndian(data, 6, 1));
    if (type == BooleanResult) Put(values, data, BooleanText(LittleEndian(data, 8, 1) != 0));
    if (type != TextResult) return;
    TBiffRecord string;
    do {
      if (!records.Next(string)) throw EBrokenWorkbook();
    } while (string.type == biff::ShrFmla || string.type == biff::Array || string.type == biff::Table);
    if (string.type != biff::String) throw EBrokenWorkbook();
    TBiffReader reader(records.Continued(string.data));
    Put(values, data, Text(reader, 2));
  }

  bool IsDate(unsigned int cellFormat) const { return cellFormat < dateFormats_.size() && dateFormats_[cellFormat]; }
  // A cell record's number as its cell format shows it.
  AnsiString Number(std::string_view data, double number) const {
    return NumberText(number, IsDate(Word16(data, 4)), date1904_);
  }
  void Put(TSheetValues& values, std::string_view data, AnsiString text) const {
    Put(values, Word16(data, 0), Word16(data, 2), std::move(text));
  }
  // A cell's text, empty ones left out.
  void Put(TSheetValues& values, unsigned int row, unsigned int col, AnsiString text) const {
    CheckCell(row, col);
    values.Put(row, col, text);
  }
  // A cell past the format's rows or columns raises.
  void CheckCell(unsigned int row, unsigned int col) const {
    if (col >= biff::MaxCols || (!biff8_ && row >= biff::MaxBiff5Rows)) throw EBrokenWorkbook();
  }

  static constexpr unsigned int kUtf16 = 1200;
  // A shared string takes at least its length and flags; a cell's value at least the 6 bytes of a MULRK entry.
  static constexpr std::size_t kMinStringBytes = 3, kMinValueBytes = 6;
  const TCompoundFile file_;
  std::string streamStorage_;
  std::string_view stream_;  // the workbook stream, in the file or in streamStorage_
  bool biff8_ = true;
  unsigned int codePage_ = 1252;
  bool date1904_ = false;
  std::vector<TSheet> sheets_;
  std::size_t activeTab_ = 0;
  TSharedStrings sharedStrings_;
  TTextBudget budget_;  // the shared strings counted
  std::vector<bool> dateFormats_;  // by cell format (XF) index, the style XFs counted
};

// The named sheet of an .xls workbook, else its active one. Every fault of the file ends in "Cannot open file".
TSheetValues ReadXlsSheet(const AnsiString& fileName, const AnsiString& sheetName) {
  try {
    std::ifstream in(SysFileName(fileName), std::ios::binary | std::ios::ate);
    std::vector<char, TLargeBlockAllocator<char>> bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return TXlsBook(std::string_view(bytes.data(), bytes.size())).Sheet(sheetName);
  } catch (const ESheetNotFound&) {
    throw;
  } catch (const std::exception&) {
    CannotOpen(fileName);
  }
}

// ---- .xlsx: a zip package of XML parts ----

constexpr zip_uint64_t kMaxPartSize = zip_uint64_t{128} << 20;  // a part inflating further is refused
constexpr unsigned int kMaxRows = 1048576, kMaxCols = 16384;   // the format's own sheet size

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
  // The text of the current element, read through its end.
  std::string Text() { return Text({}, {}); }
  // The text of the current element's "t" elements, read through its end; text inside "rPh" (phonetic runs)
  // and the layout between elements are no part of it, blanks inside a "t" are.
  std::string RunText() { return Text("t", "rPh"); }

 private:
  // With only, just the text inside elements of that name counts; with skip, text inside elements of that
  // name is left out.
  std::string Text(std::string_view only, std::string_view skip) {
    std::string text;
    if (IsEmpty()) return text;
    const int depth = xmlTextReaderDepth(reader_);
    int inside = only.empty() ? depth : -1;  // the depth of the element whose text counts
    bool more = Read();
    while (more && xmlTextReaderDepth(reader_) > depth) {
      const int type = Type();
      if (type == XML_READER_TYPE_ELEMENT && Name() == skip && !IsEmpty()) {
        more = SkipElement();
        continue;
      }
      if (type == XML_READER_TYPE_ELEMENT && inside < 0 && Name() == only && !IsEmpty()) {
        inside = xmlTextReaderDepth(reader_);
      } else if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(reader_) == inside) {
        inside = -1;
      } else if (inside >= 0 && (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                                 type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE)) {
        text += Chars(xmlTextReaderConstValue(reader_));
      }
      more = Read();
    }
    return text;
  }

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

bool ReadIndex(std::string_view text, unsigned int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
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

// The format writes a character as "_xHHHH_", its UTF-16 code in hexadecimal ("_x005F_" is the underscore,
// so "_x005F_x0041_" is the text "_x0041_").
AnsiString DecodeEscapes(const AnsiString& text) {
  auto code = [&](std::size_t at, unsigned int& unit) {
    if (text.size() - at < 7 || text.compare(at, 2, "_x") != 0 || text[at + 6] != '_') return false;
    const auto [end, error] = std::from_chars(text.data() + at + 2, text.data() + at + 6, unit, 16);
    return error == std::errc() && end == text.data() + at + 6;
  };
  if (text.find("_x") == AnsiString::npos) return text;
  AnsiString out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned int unit = 0, low = 0;
    if (!code(i, unit)) {
      out += text[i++];
      continue;
    }
    i += 7;
    char32_t point = unit;
    if (unit >= 0xD800 && unit < 0xDC00 && code(i, low) && low >= 0xDC00 && low < 0xE000) {
      point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 7;
    }
    out += UnicodeToCp1252(point);
  }
  return out;
}

// A shared or inline text of a cell, UTF-8 with escaped characters, in the grid's character set.
AnsiString CellText(std::string_view utf8) { return DecodeEscapes(Utf8ToAnsi(utf8)); }

// An .xlsx workbook: its sheets, the active one, the shared strings and the cell formats that show dates.
class TXlsxBook {
 public:
  explicit TXlsxBook(const AnsiString& fileName) : fileName_(fileName) {
    int error = 0;
    zip_ = zip_open(SysFileName(fileName).c_str(), ZIP_RDONLY, &error);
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
    try {
      ReadStyles();
      return ReadSheet(sheets_[sheet].part);
    } catch (const ETooMuchText&) {
      CannotOpen(fileName_);
    }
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
    std::unordered_map<std::string_view, const TRelationship*> byId;  // the first of an id counts
    for (const TRelationship& r : relationships) byId.emplace(r.id, &r);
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
        const auto r = byId.find(xml.Attribute("id"));
        const bool found = r != byId.end();
        sheets_.push_back({Utf8ToAnsi(xml.Attribute("name")), found ? r->second->part : std::string(),
                           found && IsOfType(*r->second, "worksheet")});
      }
    }
    if (sheets_.empty()) CannotOpen(fileName_);
    sharedStringsPart_ = Related(relationships, "sharedStrings");
    stylesPart_ = Related(relationships, "styles");
  }

  // The shared strings, counted in the budget.
  TSharedStrings ReadSharedStrings(TTextBudget& budget) {
    TSharedStrings strings;
    if (sharedStringsPart_.empty()) return strings;
    TXmlPart xml(zip_, sharedStringsPart_, fileName_);
    while (xml.Read()) {
      if (!xml.IsStart("si")) continue;
      strings.push_back(CellText(xml.RunText()));
      budget.Add(strings.back().size());
    }
    return strings;
  }

  void ReadStyles() {
    if (stylesPart_.empty()) return;
    TNumberFormats formats;
    std::vector<unsigned int> cellFormatIds;
    TXmlPart xml(zip_, stylesPart_, fileName_);
    bool cellFormats = false;
    while (xml.Read()) {
      if (xml.IsStart("numFmt")) {
        unsigned int id = 0;
        if (ReadIndex(xml.Attribute("numFmtId"), id)) formats.emplace(id, xml.Attribute("formatCode"));
      } else if (xml.IsStart("cellXfs")) {
        cellFormats = true;
      } else if (xml.IsEnd("cellXfs")) {
        cellFormats = false;
      } else if (cellFormats && xml.IsStart("xf") && cellFormatIds.size() < kMaxCellFormats) {
        unsigned int id = 0;
        ReadIndex(xml.Attribute("numFmtId"), id);
        cellFormatIds.push_back(id);
      }
    }
    dateFormats_ = DateFormats(formats, cellFormatIds);
  }

  TSheetValues ReadSheet(const std::string& part) {
    TTextBudget budget;
    TSharedStrings sharedStrings = ReadSharedStrings(budget);
    TSheetValues values(std::move(sharedStrings), budget);
    TXmlPart xml(zip_, part, fileName_);
    unsigned int row = 0, col = 0;
    bool firstRow = true, firstCell = true;
    while (xml.Read()) {
      if (xml.IsStart("row")) {
        const std::string r = xml.Attribute("r");
        if (r.empty()) {
          row = firstRow ? 0 : row + 1;
          if (row >= kMaxRows) CannotOpen(fileName_);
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
        ReadCell(xml, values, refRow, col);
      }
    }
    return values;
  }

  // The value of the cell element the reader stands on, read through its end; an error value is none.
  void ReadCell(TXmlPart& xml, TSheetValues& values, unsigned int row, unsigned int col) {
    const std::string type = xml.Attribute("t"), style = xml.Attribute("s");
    std::string value;
    bool hasValue = false;
    while (!xml.IsEnd("c") && xml.Read()) {
      if (xml.IsStart("v")) {
        value = xml.Text();
        hasValue = !value.empty();  // a formula without its result (<v></v>) has no value
      } else if (xml.IsStart("is")) {
        value = xml.RunText();
        hasValue = true;
      }
    }
    if (!hasValue || type == "e") return;
    if (type == "s") {
      unsigned int index = 0;
      if (!ReadIndex(value, index) || !values.PutShared(row, col, index)) CannotOpen(fileName_);
      return;
    }
    AnsiString text;
    if (type == "inlineStr") {
      text = CellText(value);
    } else if (type == "str") {
      text = Utf8ToAnsi(value);
    } else if (type == "b") {
      text = BooleanText(value == "1");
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
      text = NumberText(number, date, date1904_);
    }
    values.Put(row, col, text);
  }

  AnsiString fileName_;
  zip_t* zip_ = nullptr;
  std::vector<TSheet> sheets_;
  unsigned int activeTab_ = 0;
  bool date1904_ = false;
  std::string sharedStringsPart_, stylesPart_;
  std::vector<bool> dateFormats_;  // by cell format index
};

// An import leaves no text of the grid's own beside the file's: the cells it fills but has no value for are
// emptied.
void ClearText(TExtStringGrid& grid, int col, int row) {
  if (!grid.RawCells(col, row).empty()) grid.SetCellDirect(col, row, AnsiString());
}

// An .xls workbook is a compound file; anything else is read as an .xlsx package.
bool IsCompoundFile(const AnsiString& fileName) {
  char head[8] = {};
  std::ifstream(SysFileName(fileName), std::ios::binary).read(head, sizeof head);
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
      IsCompoundFile(fileName) ? ReadXlsSheet(fileName, sheetName) : TXlsxBook(fileName).Sheet(sheetName);
  unsigned int top = kMaxRows, bottom = 0, left = kMaxCols, right = 0;
  for (const TSheetValue& v : values.Values()) {
    top = std::min(top, v.row), bottom = std::max(bottom, v.row);
    left = std::min(left, v.col), right = std::max(right, v.col);
  }
  if (values.Values().empty()) top = bottom = left = right = 0;
  if (std::uint64_t{bottom - top + 1} * (right - left + 1) > kMaxCells) CannotOpen(fileName);
  const int fixedCols = FixedCols(), fixedRows = FixedRows();
  SetColCount(static_cast<int>(right - left + 1));
  SetRowCount(static_cast<int>(bottom - top + 1));
  if (fixedCols < ColCount()) SetFixedCols(fixedCols);
  if (fixedRows < RowCount()) SetFixedRows(fixedRows);
  TBulkWrite bulk(this);
  // The cells that hold a text before (only cells ever written can), by row and column: emptied afterwards
  // unless the file writes them.
  std::vector<std::uint64_t> held;
  auto key = [](unsigned int col, unsigned int row) { return std::uint64_t{row} << 32 | col; };
  VisitWrittenCells(0, 0, ColCount() - 1, RowCount() - 1, [&](int col, int row) {
    if (!RawCells(col, row).empty()) held.push_back(key(static_cast<unsigned int>(col), static_cast<unsigned int>(row)));
  });
  std::vector<bool> stale(held.size(), true);
  // From the last value back, so that each row of the grid is made once, as long as its last cell.
  AnsiString scratch;
  for (auto v = values.Values().rbegin(); v != values.Values().rend(); ++v) {
    const unsigned int col = v->col - left, row = v->row - top;
    SetCellDirect(static_cast<int>(col), static_cast<int>(row), values.Text(*v, scratch));
    const auto at = std::lower_bound(held.begin(), held.end(), key(col, row));
    if (at != held.end() && *at == key(col, row)) stale[static_cast<std::size_t>(at - held.begin())] = false;
  }
  for (std::size_t i = 0; i < held.size(); ++i)
    if (stale[i]) SetCellDirect(static_cast<int>(held[i] & 0xFFFFFFFF), static_cast<int>(held[i] >> 32), AnsiString());
  if (OnCellsChanged) OnCellsChanged(this, TRect{0, 0, ColCount(), RowCount()});
}

int TExtStringGrid::ReadCSVLine(std::string_view line, int row) {
  std::vector<AnsiString> fields;
  SplitFields(line, Delimiter, [&](std::string_view field, bool read) { fields.push_back(read ? AnsiString(field) : FieldText(field)); });
  // The grid widens once a line: each widening walks every column.
  const int count = static_cast<int>(fields.size());
  if (count > ColCount()) SetColCount(count);
  for (int col = 0; col < count; ++col) SetCellDirect(col, row, fields[static_cast<std::size_t>(col)]);
  return count;
}

void TExtStringGrid::LoadFromCSV(const AnsiString& fileName) {
  std::ifstream file(SysFileName(fileName), std::ios::binary);
  if (!file) throw EExtGridError("Cannot open file " + fileName);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t fileSize = text.size();
  const bool unicode = FromUtf16(text) || FromUtf8(text);
  const char savedDelimiter = Delimiter;
  if (!Delimiter) Delimiter = DetectDelimiter(text);
  const std::vector<std::string_view> lines = SplitRecords(text, Delimiter);
  const int lineCount = static_cast<int>(lines.size());
  // Lines of many fields over many short ones would make a grid far larger than the file: refused.
  std::size_t widest = 1;
  for (std::string_view line : lines) {
    std::size_t fields = 0;
    SplitFields(line, Delimiter, [&](std::string_view, bool) { ++fields; });
    widest = std::max(widest, fields);
  }
  if (std::uint64_t{lines.size()} * widest > std::max<std::uint64_t>(kMaxCells, fileSize)) {
    Delimiter = savedDelimiter;
    CannotOpen(fileName);
  }
  SetUpdateState(true);  // no repaint per cell
  try {
    SetRowCount(lineCount + fixedFooters_);  // once: each change walks every row held
    ReserveRowCells(lineCount);
    int reported = -1;
    std::vector<int> fields(lines.size());  // per row
    for (int row = 0; row < lineCount; ++row) {
      int& count = fields[static_cast<std::size_t>(row)];
      if (OemConvert && !unicode) {
        AnsiString line(lines[static_cast<std::size_t>(row)]);
        OemToAnsiText(line);
        count = ReadCSVLine(line, row);
      } else {
        count = ReadCSVLine(lines[static_cast<std::size_t>(row)], row);
      }
      if (!OnFileProgress) continue;
      const int progress = static_cast<int>(std::lround((row + 1) * 100.0 / lineCount));
      if (progress != reported) OnFileProgress(this, static_cast<std::int16_t>(reported = progress));
    }
    // No old text stays: the cells past each record's fields and those of a row no record filled (the row an
    // empty file leaves) are emptied; the footer rows are not the file's.
    for (int row = 0; row < RowCount() - fixedFooters_; ++row) {
      const int end = std::min(ColCount(), WrittenColCount(row));
      for (int col = row < lineCount ? fields[static_cast<std::size_t>(row)] : 0; col < end; ++col) ClearText(*this, col, row);
    }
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
