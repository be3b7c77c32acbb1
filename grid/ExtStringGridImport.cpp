// Filling the grid from a delimited text file.
#include "grid/ExtStringGrid.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace qz {

namespace {

constexpr char kCandidates[] = {',', ';', '#', '\t', '|'};

// Lines end at CR LF, LF or CR.
std::vector<AnsiString> SplitLines(const std::string& bytes) {
  std::vector<AnsiString> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.emplace_back(bytes, start, i - start);
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.emplace_back(bytes, start, bytes.size() - start);
  return lines;
}

int OddRuns(const AnsiString& line, char c) {
  int runs = 0;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] != c) {
      ++i;
      continue;
    }
    std::size_t end = line.find_first_not_of(c, i);
    if (end == AnsiString::npos) end = line.size();
    runs += (end - i) % 2;
    i = end;
  }
  return runs;
}

int PlainCount(const AnsiString& line, char c) { return static_cast<int>(std::count(line.begin(), line.end(), c)); }

char DetectDelimiter(const AnsiString& line1, const AnsiString& line2) {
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

// The closing quote of a quoted field's text: the last quote of the first odd run followed by another
// character, or of a run that reaches the end.
std::size_t ClosingQuote(const AnsiString& text) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '"') {
      ++i;
      continue;
    }
    std::size_t end = text.find_first_not_of('"', i);
    if (end == AnsiString::npos) return text.size() - 1;
    if ((end - i) % 2 == 1) return end - 1;
    i = end;
  }
  return AnsiString::npos;
}

// Doubled quotes become one, single ones go; LF becomes CR LF.
AnsiString FieldText(const AnsiString& s) {
  AnsiString out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') {
      if (i + 1 < s.size() && s[i + 1] == '"') {
        out += '"';
        ++i;
      }
    } else {
      if (s[i] == '\n') out += '\r';
      out += s[i];
    }
  }
  return out;
}

}  // namespace

void TExtStringGrid::ReadCSVLine(const AnsiString& line, int row) {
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
      const std::size_t close = ClosingQuote(AnsiString(rest));
      put(close == AnsiString::npos ? AnsiString() : FieldText(AnsiString(rest.substr(0, close))));
      if (close != AnsiString::npos) rest.remove_prefix(close + 1);
    } else {
      put(FieldText(AnsiString(rest.substr(0, rest.find(delimiter)))));
    }
    const std::size_t next = rest.find(delimiter);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
  }
  if (rest.empty()) return;
  if (rest.front() == '"') rest.remove_prefix(1);
  if (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
  put(FieldText(AnsiString(rest)));
}

void TExtStringGrid::LoadFromCSV(const AnsiString& fileName) {
  std::ifstream file(fileName.c_str(), std::ios::binary);
  if (!file) throw EExtGridError("Cannot open file " + fileName);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::vector<AnsiString> lines = SplitLines(bytes);
  const char savedDelimiter = Delimiter;
  if (!Delimiter)
    Delimiter = DetectDelimiter(lines.empty() ? AnsiString() : lines[0], lines.size() > 1 ? lines[1] : AnsiString());
  const int lineCount = static_cast<int>(lines.size());
  try {
    if (OnFileProgress) SetRowCount(lineCount + fixedFooters_);
    int reported = -1;
    for (int row = 0; row < lineCount; ++row) {
      AnsiString line = lines[static_cast<std::size_t>(row)];
      if (OemConvert) OemToAnsiText(line);
      if (row >= RowCount() - fixedFooters_) SetRowCount(row + 1000);
      ReadCSVLine(line, row);
      if (!OnFileProgress) continue;
      const int progress = static_cast<int>(std::lround((row + 1) * 100.0 / lineCount));
      if (progress != reported) OnFileProgress(this, static_cast<std::int16_t>(reported = progress));
    }
    SetRowCount(lineCount + fixedFooters_);
    if (floatingFooter_->Visible() && RowCount() > 0)
      for (int col = 0; col < ColCount(); ++col) SetCellDirect(col, RowCount() - 1, AnsiString());
  } catch (...) {
    Delimiter = savedDelimiter;
    throw;
  }
  Delimiter = savedDelimiter;
  if (OnCellsChanged) OnCellsChanged(this, TRect{0, 0, ColCount(), RowCount()});
}

}  // namespace qz
