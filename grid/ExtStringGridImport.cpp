// Filling the grid from a delimited text file.
#include "grid/ExtStringGrid.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Variants.h"

#include <freexl.h>

#include <cmath>
#include <fstream>
#include <iterator>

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

// An open workbook, closed on every path.
class TWorkbook {
 public:
  explicit TWorkbook(const AnsiString& fileName) {
    if (freexl_open(fileName.c_str(), &handle_) != FREEXL_OK) {
      freexl_close(handle_);
      throw EExtGridError("Cannot open file " + fileName);
    }
  }
  ~TWorkbook() { freexl_close(handle_); }
  TWorkbook(const TWorkbook&) = delete;
  TWorkbook& operator=(const TWorkbook&) = delete;
  const void* Handle() const { return handle_; }

 private:
  const void* handle_ = nullptr;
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

// A cell's value as the variant conversion writes it; false for an empty cell.
bool CellText(const FreeXL_CellValue& cell, AnsiString& text) {
  switch (cell.type) {
    case FREEXL_CELL_INT: text = VarToStr(Variant(cell.value.int_value)); return true;
    case FREEXL_CELL_DOUBLE: text = VarToStr(Variant(cell.value.double_value)); return true;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: text = Utf8ToAnsi(cell.value.text_value); return !text.empty();
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: text = VarToStr(Variant::FromDateTime(IsoDateTime(cell.value.text_value))); return true;
    default: return false;
  }
}

}  // namespace

void TExtStringGrid::ImportXLSSheet(const AnsiString& fileName, const AnsiString& sheetName) {
  const TCursor cursor = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  struct TRestore {
    TCursor cursor;
    ~TRestore() { Screen->SetCursor(cursor); }
  } restore{cursor};
  TWorkbook book(fileName);
  unsigned int sheets = 0;
  freexl_get_info(book.Handle(), FREEXL_BIFF_SHEET_COUNT, &sheets);
  unsigned short sheet = 0;
  if (!sheetName.empty()) {
    sheet = static_cast<unsigned short>(sheets);
    for (unsigned short i = 0; i < sheets && sheet == sheets; ++i) {
      const char* name = nullptr;
      if (freexl_get_worksheet_name(book.Handle(), i, &name) == FREEXL_OK && name && Utf8ToAnsi(name) == sheetName)
        sheet = i;
    }
    if (sheet == sheets) throw Exception("Excel worksheet " + sheetName + " not found");
  }
  unsigned int rows = 0;
  unsigned short cols = 0;
  if (freexl_select_active_worksheet(book.Handle(), sheet) != FREEXL_OK ||
      freexl_worksheet_dimensions(book.Handle(), &rows, &cols) != FREEXL_OK)
    throw EExtGridError("Cannot open file " + fileName);
  struct TValue {
    unsigned int row;
    unsigned short col;
    AnsiString text;
  };
  std::vector<TValue> values;
  values.reserve(std::min<std::size_t>(std::size_t{rows} * cols, 1u << 20));  // dense sheets grow no further
  unsigned int top = rows, bottom = 0;
  unsigned short left = cols, right = 0;
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < cols; ++c) {
      FreeXL_CellValue cell{};
      AnsiString text;
      if (freexl_get_cell_value(book.Handle(), r, c, &cell) != FREEXL_OK || !CellText(cell, text)) continue;
      values.push_back({r, c, std::move(text)});
      top = std::min(top, r), bottom = std::max(bottom, r);
      left = std::min(left, c), right = std::max(right, c);
    }
  }
  if (values.empty()) top = bottom = left = right = 0;
  const int fixedCols = FixedCols(), fixedRows = FixedRows();
  SetColCount(right - left + 1);
  SetRowCount(static_cast<int>(bottom - top + 1));
  if (fixedCols < ColCount()) SetFixedCols(fixedCols);
  if (fixedRows < RowCount()) SetFixedRows(fixedRows);
  SetUpdateState(true);  // one repaint, not one per cell
  struct TEndUpdate {
    TExtStringGrid* grid;
    ~TEndUpdate() { grid->SetUpdateState(false); }
  } endUpdate{this};
  for (const TValue& v : values) SetCellDirect(v.col - left, static_cast<int>(v.row - top), v.text);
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
