// Copying, cutting and pasting cell blocks through the clipboard as text and RTF; the smart fill after a paste.
#include "grid/ExtStringGrid.h"
#include "grid/ExtStringGridClipboard.h"
#include "htmlmarkup/HTMLMarkup.h"
#include "platform/controls/Clipbrd.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/os/GlobalMemory.h"
#include "platform/richedit/Rtf.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"

#include <cstring>

namespace qz {

namespace {

// Carries cell blocks between the grid and the clipboard as tab-separated text, with RTF and the
// cell stream beside it where the navigation options allow them. Copying turns each cell into
// plain text and quotes it with QuoteCellText; pasting splits the text with SplitText, which
// undoes the quoting through ReadQuotedField, so these must agree. PasteFromClipboard picks the
// format and returns a count, from which SmartFill decides whether to repeat a value, continue a
// series or repeat a pattern. Copy and cut leave clipboardOrigin_ and lastWasCopy_ behind for the
// AfterPaste call of a later paste.
constexpr const char* kRtfFormat = "Rich Text Format";

bool Contains(const AnsiString& s, std::string_view part) { return s.find(part) != AnsiString::npos; }

// Every line end (CR LF, CR or LF) as CR LF.
AnsiString WithCrLf(std::string_view text) {
  AnsiString out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      out += text[i];
      continue;
    }
    out += "\r\n";
    // Steps over the LF of a CR LF pair, which would otherwise come out as a second line end.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

// A pasted field of several lines that is no well-formed quoted cell: a leading double quote off, and a
// trailing one that no other quote precedes; its LFs as CR LF.
AnsiString UnquoteField(AnsiString field) {
  if (!Contains(field, "\n")) return field;
  // The field holds at least its LF here, so front is valid.
  if (field.front() == '"') field.erase(0, 1);
  const std::size_t quote = field.find('"');
  // Only the first remaining quote is looked at: in x LF y" it stands last and is dropped, while a
  // field with an earlier quote keeps them all.
  if (quote != AnsiString::npos && quote + 1 == field.size()) field.pop_back();
  return WithCrLf(field);
}

// Lines at CR (an LF after it belongs to the line end), fields at TAB, each field as its cell text; a quoted
// cell ends its line also at an LF.
std::vector<std::vector<AnsiString>> SplitText(const AnsiString& text) {
  // Starts with one line, so even empty text gives one line with one empty field. Text that ends
  // in a line end leaves such a line at its end too: "a TAB b CR LF c CR LF" yields three lines,
  // the last with one empty field. TextDimensions and PasteTextAt both allow for it.
  std::vector<std::vector<AnsiString>> lines(1);
  for (std::size_t at = 0;;) {
    std::size_t end;
    if (auto quoted = ReadQuotedField(text, at, '\t')) {
      lines.back().push_back(std::move(quoted->text));
      end = quoted->end;
    } else {
      // An LF doesn't end an unquoted field; it stays in the cell as a line break.
      end = std::min(text.find_first_of("\t\r", at), text.size());
      lines.back().push_back(UnquoteField(text.substr(at, end - at)));
    }
    if (end == text.size()) return lines;
    if (text[end] != '\t') {
      if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
      lines.emplace_back();
    }
    at = end + 1;
  }
}

}  // namespace

AnsiString QuoteCellText(const AnsiString& cell) {
  // A leading quote forces quoting even without line breaks, since ReadQuotedField might take it
  // for the start of a quoted cell. Quotes further inside, as in say "hi", need none.
  if (cell.find_first_of("\r\n\t") == AnsiString::npos && !cell.starts_with('"')) return cell;
  AnsiString out = "\"";
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] == '"') {
      out += "\"\"";
    } else if (cell[i] == '\r') {
      // Breaks inside a cell are written as a bare LF, which sets them apart from the CR LF
      // between rows: a CR LF b becomes "a LF b" in quotes.
      out += '\n';
      if (i + 1 < cell.size() && cell[i + 1] == '\n') ++i;
    } else {
      out += cell[i];
    }
  }
  return out + '"';
}

// Reads one quoted cell starting at the given position, or returns nothing, whereupon the caller
// takes the characters as they stand. The end it reports is the position just after the closing
// quote, where a delimiter, a line end or the end of the text stands.
std::optional<TQuotedField> ReadQuotedField(std::string_view text, std::size_t at, char delimiter) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  // The closing quote is the first that is not doubled; found before anything is copied, so a quote that never
  // closes costs a search, not a copy of the rest.
  std::size_t close = at + 1;
  bool doubled = false;
  // Moves on by two to pass both quotes of a pair. In "a""b" the search stops at 2, finds a quote
  // at 3, goes on from 4 and closes at 5.
  for (;; close += 2) {
    close = text.find('"', close);
    if (close == std::string_view::npos) return std::nullopt;
    if (close + 1 == text.size() || text[close + 1] != '"') break;
    doubled = true;
  }
  const std::size_t end = close + 1;
  // Other text after the closing quote, as in "a" b, means the quotes belong to the content.
  if (end < text.size() && text[end] != delimiter && text[end] != '\r' && text[end] != '\n') return std::nullopt;
  const std::string_view inside = text.substr(at + 1, close - at - 1);
  const char oneCellMarks[] = {delimiter, '\r', '\n'};
  // QuoteCellText wouldn't have quoted such content, so the quotes are part of the cell: "a" is
  // kept with its quotes.
  if (!doubled && inside.find_first_of(std::string_view(oneCellMarks, 3)) == std::string_view::npos) return std::nullopt;
  TQuotedField field{end, AnsiString()};
  field.text.reserve(inside.size());
  for (std::size_t i = 0; i < inside.size(); ++i) {
    const char c = inside[i];
    if (c == '\r' || c == '\n') {
      field.text += "\r\n";
      if (c == '\r' && i + 1 < inside.size() && inside[i + 1] == '\n') ++i;
    } else {
      field.text += c;
      // Quotes inside come in pairs only, as the first single one was taken as the closing quote,
      // so skipping one more character is in range.
      if (c == '"') ++i;  // a doubled quote
    }
  }
  return field;
}

void TExtStringGrid::TextDimensions(const AnsiString& text, int& fields, int& lines) {
  const auto split = SplitText(text);
  fields = 0;
  for (const auto& line : split) fields = std::max(fields, static_cast<int>(line.size()));
  // The last split line isn't counted, as a copied block of several rows ends with a line end:
  // three split lines give 2. A single cell without a line end still counts as 1.
  lines = std::max(static_cast<int>(split.size()) - 1, 1);
}

AnsiString RtfPlainText(const AnsiString& rtf) {
  const RichText text = ReadRtf(std::string_view(rtf), CharFormat()).text;
  AnsiString plain = WritePlainText(text, 0, text.Length());
  while (!plain.empty() && (plain.back() == '\n' || plain.back() == '\r')) plain.pop_back();
  return plain;
}

// Builds the text of one cell for copying. The column is a real index, already mapped by the
// caller.
AnsiString TExtStringGrid::ClipboardCellText(int realCol, int row) {
  AnsiString text = RawCells(realCol, row);
  bool ticked = false;
  // A check box cell without text of its own is copied as the text that stands for its state.
  if (text.empty() && GetCheckBoxState(realCol, row, ticked)) {
    if (ticked) GetCheckTrue(realCol, row, text); else GetCheckFalse(realCol, row, text);
  }
  // A closing tag is taken as the sign of markup, an opening brace with a backslash as the sign of
  // RTF.
  if (!navigation_->CopyHTMLTagsToClipboard && Contains(text, "</")) {
    text = MarkupToPlainText(text);
  } else if (Contains(text, "{\\")) {
    text = RtfPlainText(text);
  }
  // Quoting comes last, because the conversion above can bring in line breaks.
  return QuoteCellText(text);
}

void TExtStringGrid::CopyBlockToClipboard(int left, int top, int right, int bottom, bool disjunct) {
  // Remembered for the paste, where AfterPaste gets it as the place the cells came from.
  clipboardOrigin_ = Point(left, top);
  const bool rowsOnly = disjunct && mouseActions_->DisjunctRowSelect() && !mouseActions_->DisjunctColSelect();
  // If both kinds of disjunct selection are on, columns win and rows aren't filtered.
  const bool colsOnly = disjunct && mouseActions_->DisjunctColSelect();
  AnsiString text;
  for (int row = top; row <= bottom; ++row) {
    if (rowsOnly && !RowSelect(RealRowIndex(row))) continue;
    AnsiString line;
    for (int col = left; col <= right; ++col) {
      if (colsOnly && !ColSelect(col)) continue;
      line += ClipboardCellText(RealColIndex(col), row) + "\t";
    }
    // Takes off the tab after the last cell; the line is empty if no column was chosen.
    if (!line.empty()) line.pop_back();
    text += line;
    // A block of one row gets no line end, so a single cell is copied as just its text.
    if (bottom > top) text += "\r\n";
  }
  TClipboard* clipboard = Clipboard();
  // Kept open over all formats, so that text, RTF and cell stream go out as one copy; the
  // exception path has to close it too.
  clipboard->Open();
  try {
    clipboard->SetAsText(text);
    if (navigation_->AllowRTFClipboard) CopyCellRtfToClipboard(left, top);
    if (navigation_->AllowFmtClipboard) CopyCellsToClipboard(TGridRect{left, top, right, bottom});
  } catch (...) {
    clipboard->Close();
    throw;
  }
  clipboard->Close();
}

void TExtStringGrid::CopyCellRtfToClipboard(int col, int row) {
  const AnsiString text = RawCells(RealColIndex(col), row);
  if (!Contains(text, "{\\")) return;
  // The terminating zero is copied along, hence the + 1.
  Clipboard()->SetBuffer(RegisterClipboardFormat(kRtfFormat), text.c_str(), text.size() + 1);
}

void TExtStringGrid::CopySelectionToClipboard() {
  const TGridRect s = Selection();
  if (mouseActions_->DisjunctRowSelect() || mouseActions_->DisjunctColSelect()) {
    // A disjunct selection has no single rectangle, so the whole grid is walked and filtered by
    // the selected rows or columns.
    CopyBlockToClipboard(0, 0, ColCount() - 1, RowCount() - 1, true);
  } else {
    CopyBlockToClipboard(s.Left, s.Top, s.Right, s.Bottom, false);
  }
  lastWasCopy_ = true;
}

void TExtStringGrid::CutSelectionToClipboard() {
  CopySelectionToClipboard();
  if (mouseActions_->DisjunctRowSelect()) {
    // Starts after the fixed rows, which a cut leaves alone.
    for (int row = FixedRows(); row < RowCount(); ++row)
      if (RowSelect(RealRowIndex(row))) ClearRows(row, 1);
  } else if (mouseActions_->DisjunctColSelect()) {
    for (int col = FixedCols(); col < ColCount(); ++col)
      if (ColSelect(col)) ClearCols(col, 1);
  } else {
    const TGridRect s = Selection();
    for (int row = s.Top; row <= s.Bottom; ++row)
      for (int col = s.Left; col <= s.Right; ++col)
        if (CanPasteInto(RealColIndex(col), row)) SetCells(RealColIndex(col), row, AnsiString());
    // Properties are removed only under the option that also put them on the clipboard, so they
    // aren't lost by a text-only cut.
    if (navigation_->AllowFmtClipboard) FreeCellProperties(s.Left, s.Top, s.Right, s.Bottom);
  }
  // Has to follow the copy above, which set the flag to true.
  lastWasCopy_ = false;
}

bool TExtStringGrid::CanPasteInto(int realCol, int row) {
  return navigation_->AllowClipboardAlways || CanEditCellAt(realCol, row);
}

void TExtStringGrid::WritePastedCell(int col, int row, const AnsiString& text) {
  const int real = RealColIndex(col);
  SetCells(real, row, text);
  // SetCells is given the real column; where the displayed one differs, the cell on screen is
  // repainted explicitly.
  if (real != col) RepaintCell(col, row);
}

int TExtStringGrid::PasteFromClipboard(int col, int row) {
  TClipboard* clipboard = Clipboard();
  const UINT rtf = RegisterClipboardFormat(kRtfFormat);
  try {
    // Formats are tried from the richest to the plainest: cell stream, then RTF, then text.
    if (navigation_->AllowFmtClipboard && HasCellsOnClipboard()) return PasteCellsFromClipboard(col, row);
    if (navigation_->AllowRTFClipboard && clipboard->HasFormat(rtf)) {
      const HGLOBAL block = clipboard->GetAsHandle(rtf);
      const auto* bytes = static_cast<const char*>(GlobalLock(block));
      if (!bytes) return 0;
      const AnsiString text(bytes, strnlen(bytes, GlobalSize(block)));  // bounded by the block
      GlobalUnlock(block);
      if (CanEditCellAt(RealColIndex(col), row)) SetCells(RealColIndex(col), row, text);
      // RTF fills one cell and reports 0, so no smart fill follows it.
      return 0;
    }
    if (clipboard->HasFormat(CF_TEXT)) return PasteTextAt(col, row, clipboard->AsText());
  } catch (const EClipboardException&) {
    return 0;
  }
  return 0;
}

int TExtStringGrid::PasteTextAt(int col, int row, const AnsiString& text) {
  if (col < 0 || row < 0) return 0;
  if (!Options().Contains(goEditing) && !navigation_->AllowClipboardAlways && !mouseActions_->RangeSelectAndEdit)
    return 0;
  const auto lines = SplitText(text);
  int count = 0, maxCol = col, maxRow = row;
  {
    TBulkWrite bulk(this);
    for (std::size_t l = 0; l < lines.size(); ++l) {
      const int r = row + static_cast<int>(l);
      for (std::size_t f = 0; f < lines[l].size(); ++f) {
        const int c = col + static_cast<int>(f);
        // Counted before any check, so dropped cells and the empty field after a final line end
        // are included. SmartFill relies on that: a column of two values with a final line end
        // gives 3.
        ++count;
        const AnsiString& field = lines[l][f];
        // The empty field after the last line end is no cell; writing it would clear the cell
        // below the block.
        if (l + 1 == lines.size() && f + 1 == lines[l].size() && field.empty()) continue;
        // A field one beyond the grid grows it where allowed; what still lies outside is dropped.
        if (c >= ColCount() && navigation_->AllowClipboardColGrow) SetColCount(c + 1);
        if (r >= RowCount() && navigation_->AllowClipboardRowGrow) SetRowCount(r + 1);
        if (c >= ColCount() || r >= RowCount() || !CanPasteInto(RealColIndex(c), r)) continue;
        bool allow = true;
        AnsiString value = field;
        // Marks encoded wide text, which is decoded for its own event and encoded again
        // afterwards, so a handler sees readable characters.
        if (value.starts_with("|\\")) {
          WideString wide = DecodeWideText(value);
          if (OnClipboardBeforePasteWideCell) OnClipboardBeforePasteWideCell(this, c, r, wide, allow);
          value = EncodeWideText(wide);
        } else if (OnClipboardBeforePasteCell) {
          OnClipboardBeforePasteCell(this, c, r, value, allow);
        }
        if (!allow) continue;
        WritePastedCell(c, r, value);
        // Only cells really written widen the area reported to AfterPaste and OnCellsChanged.
        maxCol = std::max(maxCol, c);
        maxRow = std::max(maxRow, r);
      }
    }
  }
  const TRect pasted{col, row, maxCol, maxRow};
  AfterPaste(clipboardOrigin_, pasted, lastWasCopy_);
  if (OnCellsChanged) OnCellsChanged(this, pasted);
  return count;
}

void TExtStringGrid::WriteFilledCell(int col, int row, AnsiString value) {
  bool allow = true;
  if (OnClipboardBeforePasteCell) OnClipboardBeforePasteCell(this, col, row, value, allow);
  if (allow) WritePastedCell(col, row, value);
}

void TExtStringGrid::PasteSelectionFromClipboard() {
  // Taken before the paste, so the fill works on the area the user had selected.
  const TGridRect s = Selection();
  const int n = PasteFromClipboard(s.Left, s.Top);
  if (!navigation_->AllowSmartClipboard) return;
  try {
    SmartFill(s, n);
  } catch (const Exception&) {
    // a value that does not read ends the fill
  }
}

// Extends what was pasted at the top left over the selection s, where n is the paste's count. One
// value is repeated everywhere; several are continued only along a single row or column.
void TExtStringGrid::SmartFill(const TGridRect& s, int n) {
  auto each = [&](const std::function<void(int col, int row)>& visit) {
    for (int col = s.Left; col <= s.Right; ++col)
      for (int row = s.Top; row <= s.Bottom; ++row) visit(col, row);
  };
  auto fill = [&](int col, int row, const AnsiString& value) {
    if (!CanPasteInto(RealColIndex(col), row)) return;
    // The starting cell is written back without asking OnClipboardBeforePasteCell.
    if (col == s.Left && row == s.Top) {
      WritePastedCell(col, row, value);
    } else {
      WriteFilledCell(col, row, value);
    }
  };
  const bool single = s.Left == s.Right && s.Top == s.Bottom;
  if (n == 1 && !single) {
    const AnsiString v = Cells(RealColIndex(s.Left), s.Top);
    each([&](int col, int row) {
      if (col != s.Left || row != s.Top) fill(col, row, v);
    });
    return;
  }
  const bool column = s.Left == s.Right, rowWise = s.Top == s.Bottom;
  if (n <= 1 || !(column || rowWise)) return;
  const AnsiString a = Cells(RealColIndex(s.Left), s.Top);
  // The first two cells set the step of a series, downwards in a column and to the right in a row.
  const AnsiString b = column ? Cells(RealColIndex(s.Left), s.Top + 1) : Cells(RealColIndex(s.Left + 1), s.Top);
  auto hasDateOrTime = [](const AnsiString& t) { return Contains(t, std::string(1, DateSeparator)) || Contains(t, std::string(1, TimeSeparator)); };
  Integer ia = 0, ib = 0;
  if (hasDateOrTime(a) && hasDateOrTime(b)) {
    TDateTime d = StrToDateTime(a);
    const TDateTime e = StrToDateTime(b);
    Word y1, m1, d1, y2, m2, d2;
    DecodeDate(d, y1, m1, d1);
    DecodeDate(e, y2, m2, d2);
    // The parts are compared one by one to find the unit of the step: from 15 January to 15
    // February only the month differs, so the next value is 15 March and not 31 days later.
    const int years = y2 - y1, months = m2 - m1, days = d2 - d1;
    const bool asDate = Contains(a, std::string(1, DateSeparator));
    each([&](int col, int row) {
      fill(col, row, asDate ? DateToStr(d) : TimeToStr(d));
      Word y, m, day;
      DecodeDate(d, y, m, day);
      if (years == 0 && months == 0 && days != 0) {
        d += days;
      } else if (years != 0 && months == 0 && days == 0) {
        // The fraction of a TDateTime is its time of day, and adding it back keeps the time when
        // the date is rebuilt.
        d = EncodeDate(static_cast<Word>(y + years), m, day) + (d - static_cast<int>(d));
      } else if (years == 0 && months != 0 && days == 0) {
        int month = m + months, year = y;
        for (; month < 1; month += 12) --year;
        // Carries into the next year: December plus 1 is month 13, which becomes month 1 of year +
        // 1.
        for (; month > 12; month -= 12) ++year;
        d = EncodeDate(static_cast<Word>(year), static_cast<Word>(month), day) + (d - static_cast<int>(d));
      } else {
        // Covers times and mixed differences: 08:00 and 08:30 go on with 09:00. The step is taken
        // from a, since d has already moved on.
        d += e - StrToDateTime(a);
      }
    });
  } else if (Contains(a, std::string(1, DecimalSeparator)) || Contains(b, std::string(1, DecimalSeparator))) {
    Extended d = StrToFloat(a);
    // One value with a decimal separator is enough: 1.5 and 2 give a step of 0.5 and go on with
    // 2.5.
    const Extended step = StrToFloat(b) - d;
    each([&](int col, int row) {
      fill(col, row, Format(FloatFormat, {d}));
      d += step;
    });
  } else if (TryStrToInt(a, ia) && TryStrToInt(b, ib)) {
    long long v = ia;
    // Computed in 64 bits, as the distance between two 32-bit values can exceed their range. From
    // 10 and 8 the step is -2, and 6 follows.
    const long long step = static_cast<long long>(ib) - ia;
    each([&](int col, int row) {
      fill(col, row, IntToStr(v));
      v += step;
    });
  } else if (column) {
    // Text repeats as a pattern. In a column n includes the empty field after the final line end,
    // so two values give n = 3 and each row copies the one two above.
    for (int row = s.Top + n - 1; row <= s.Bottom; ++row) fill(s.Left, row, Cells(RealColIndex(s.Left), row - (n - 1)));
  } else {
    // A copied row has no final line end, so n is the pattern's length itself: with two values
    // each cell copies the one two to its left.
    for (int col = s.Left + n; col <= s.Right; ++col) fill(col, s.Top, Cells(RealColIndex(col - n), s.Top));
  }
}

}  // namespace qz
