/*
 * Parses the text of an order description into a THostOrder and writes the parts of a set as one
 * quoted text. Read takes the text line by line: each line is converted to Windows-1252 first,
 * then ReadLine either switches the section or hands the line to the method for the current one.
 * Cells are stored by position, so the columns have to be known before the first order line.
 * Errors leave as EHostOrderError, with the line number where one applies, and LoadHostOrder puts
 * the file name in front.
 */
#include "tools/hostsim/HostOrder.h"

#include "data/memtable/UmtCSVStreamFormat.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qz {

// The index here is the field's place in a part line, so reordering the names changes the text
// PartListText writes. The list also decides which names a "+" line under [Spalten] may use.
const std::vector<AnsiString> PartListFieldNames = {
    "UnUsed!", "Stueck", "Einheit", "Bezeichnung1", "Seriennummer", "Artikelnummer",
    "Einzelbetrag", "ID_Artikel", "SummeBetrag", "Pos.", "Second", "intern"};

// Each name must also stand in PartListFieldNames, because PartListText turns the position found
// there into a field index.
const std::vector<AnsiString> DefaultPartColumns = {"Stueck", "Einheit", "Bezeichnung1", "Artikelnummer",
                                                    "Einzelbetrag", "ID_Artikel"};

namespace {

enum class TSection { None, Order, Footer, Columns, Lines };

[[noreturn]] void Fail(int line, const AnsiString& text) {
  throw EHostOrderError("Zeile " + IntToStr(line) + ": " + text);
}

// The line in Windows-1252; fails for bytes that are no UTF-8 or characters the code page lacks.
AnsiString ToAnsi(std::string_view utf8, int line) {
  AnsiString ansi = Utf8ToAnsi(utf8);
  // Converting back and comparing catches both kinds of bad input at once: a byte or character
  // that did not survive the conversion makes the two texts differ.
  if (AnsiToUtf8(ansi) != utf8) Fail(line, "kein UTF-8 oder Zeichen ohne Windows-1252-Entsprechung");
  return ansi;
}

// Cells separated by "|"; "\n" is a line break (CR LF), "\|" a bar and "\\" a backslash; any other
// backslash stands for itself. Cells are trimmed.
std::vector<AnsiString> SplitCells(std::string_view text) {
  // One cell exists from the start, so an empty text gives one empty cell and "a|" gives two, the
  // second empty.
  std::vector<AnsiString> cells(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '|') {
      cells.emplace_back();
    } else if (c == '\\' && (next == 'n' || next == '|' || next == '\\')) {
      cells.back() += next == 'n' ? AnsiString("\r\n") : AnsiString(1, next);
      // The escaped character is used up here; otherwise the bar in "a\|b" would be read again as
      // a separator, instead of giving the single cell "a|b".
      ++i;
    } else {
      cells.back() += c;
    }
  }
  for (AnsiString& cell : cells) cell = Trim(cell);
  return cells;
}

// The whole trimmed line must match. Other bracketed text gives None and is handled as content of
// the current section.
TSection SectionOf(const AnsiString& line) {
  if (line == "[Auftrag]") return TSection::Order;
  if (line == "[Fusstext]") return TSection::Footer;
  if (line == "[Spalten]") return TSection::Columns;
  if (line == "[Positionen]") return TSection::Lines;
  return TSection::None;
}

void CheckUnique(const std::vector<AnsiString>& names, int line) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) Fail(line, "leerer Spaltenname");
    // Searches only the names before this one; reaching position i means that there is no earlier
    // equal.
    if (std::find(names.begin(), names.begin() + i, names[i]) != names.begin() + i)
      Fail(line, "Spalte \"" + names[i] + "\" doppelt");
  }
}

// Good for one text: the section and the order build up over the lines, and Read moves the order
// out at the end.
class TOrderReader {
 public:
  THostOrder Read(std::string_view text) {
    // Left in place, the mark would keep a heading on the first line from being recognised.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int number = 0;
    std::size_t start = 0;
    // With "<=", a text ending in a line feed yields one more, empty line, which ReadLine skips.
    // Without a final line feed, end is the size and start moves past it, which ends the loop.
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view raw = text.substr(start, end - start);
      if (raw.ends_with('\r')) raw.remove_suffix(1);
      ++number;
      ReadLine(ToAnsi(raw, number), number);
      start = end + 1;
    }
    if (!sawSection_) throw EHostOrderError("kein Auftrag: kein Abschnitt [Auftrag], [Fusstext], [Spalten] oder [Positionen]");
    if (order_.Columns.empty() && !order_.Lines.empty()) Fail(number, "[Positionen] ohne [Spalten]");
    return std::move(order_);
  }

 private:
  void ReadLine(const AnsiString& line, int number) {
    AnsiString trimmed = Trim(line);
    TSection next = SectionOf(trimmed);
    if (next != TSection::None) {
      section_ = next;
      sawSection_ = true;
      // Noted apart from the text, so an empty [Fusstext] section can be told from a missing one.
      if (next == TSection::Footer) order_.HasFooter = true;
      return;
    }
    if (trimmed.empty()) return;
    // Handled before the test for "#", so such lines belong to the footer, and the untrimmed line
    // is stored to keep its indentation. Blank lines have already been dropped.
    if (section_ == TSection::Footer) {
      if (!order_.Footer.empty()) order_.Footer += "\r\n";
      order_.Footer += line;
      return;
    }
    if (trimmed[0] == '#') return;
    switch (section_) {
      case TSection::Order: return HeaderLine(trimmed, number);
      case TSection::Columns: return ColumnsLine(trimmed, number);
      case TSection::Lines: return OrderLine(trimmed, number);
      default: Fail(number, "Text außerhalb eines Abschnitts"_a);
    }
  }

  void HeaderLine(const AnsiString& line, int number) {
    std::size_t eq = line.find('=');
    // The first equals sign separates, so "A=b=c" gives the key "A" and the value "b=c".
    if (eq == AnsiString::npos) Fail(number, "Schlüssel=Wert erwartet"_a);
    AnsiString key = Trim(std::string_view(line).substr(0, eq));
    if (key.empty()) Fail(number, "leerer Schlüssel"_a);
    if (key == "DATA" || key == "RTFFOOT") Fail(number, key + " kommt aus [Positionen] bzw. [Fusstext]");
    // Value returns a pointer, so a key given earlier with an empty value counts as a duplicate
    // too.
    if (order_.Value(key)) Fail(number, "Schlüssel "_a + key + " doppelt");
    order_.Header.emplace_back(key, Trim(std::string_view(line).substr(eq + 1)));
  }

  void ColumnsLine(const AnsiString& line, int number) {
    if (line[0] == '+') {
      order_.PartColumns = SplitCells(std::string_view(line).substr(1));
      CheckUnique(order_.PartColumns, number);
      for (const AnsiString& name : order_.PartColumns)
        if (std::find(PartListFieldNames.begin(), PartListFieldNames.end(), name) == PartListFieldNames.end())
          Fail(number, "unbekannte Teilespalte \"" + name + "\"");
      return;
    }
    // Cells are matched to columns by position, so there can be just one list for the order.
    if (!order_.Columns.empty()) Fail(number, "Spalten doppelt angegeben");
    order_.Columns = SplitCells(line);
    CheckUnique(order_.Columns, number);
  }

  void OrderLine(const AnsiString& line, int number) {
    // These two marks attach the line to the latest order line, so an ordinary order line cannot
    // begin with either.
    if (line[0] == '>' || line[0] == '+') {
      if (order_.Lines.empty()) Fail(number, "Langtext oder Teil ohne Position davor");
      THostOrderLine& last = order_.Lines.back();
      if (line[0] == '>') {
        std::string_view text = std::string_view(line).substr(1);
        // Drops one blank after the mark; further ones are indentation of the long text.
        if (text.starts_with(' ')) text.remove_prefix(1);
        if (!last.LongText.empty()) last.LongText += "\r\n";
        last.LongText += text;
      } else {
        last.Parts.push_back(Fit(SplitCells(std::string_view(line).substr(1)), order_.PartColumns.size(), number));
        // The parts themselves are written to the "intern" cell, so a value given there would
        // compete with them.
        if (!order_.Cell(last, "intern").empty()) Fail(number, "Teile und eine eigene Spalte intern zugleich");
      }
      return;
    }
    if (order_.Columns.empty()) Fail(number, "[Spalten] muss vor den Positionen stehen");
    THostOrderLine entry;
    entry.Cells = Fit(SplitCells(line), order_.Columns.size(), number);
    entry.SourceLine = number;
    order_.Lines.push_back(std::move(entry));
  }

  // Brings a row to exactly count cells: with three columns "a|b" becomes "a", "b" and an empty
  // cell, while four values are refused. THostOrder::Cell indexes Cells by column position and
  // relies on this length.
  static std::vector<AnsiString> Fit(std::vector<AnsiString> cells, std::size_t count, int number) {
    if (cells.size() > count)
      Fail(number, IntToStr(static_cast<int>(cells.size())) + " Werte, aber nur " +
                       IntToStr(static_cast<int>(count)) + " Spalten");
    cells.resize(count);
    return cells;
  }

  THostOrder order_;
  TSection section_ = TSection::None;
  bool sawSection_ = false;
};

}  // namespace

const AnsiString* THostOrder::Value(const AnsiString& key) const {
  for (const auto& [k, v] : Header)
    if (k == key) return &v;
  return nullptr;
}

AnsiString THostOrder::Cell(const THostOrderLine& line, const AnsiString& column) const {
  auto it = std::find(Columns.begin(), Columns.end(), column);
  return it == Columns.end() ? AnsiString() : line.Cells[it - Columns.begin()];
}

THostOrder ReadHostOrder(std::string_view utf8) { return TOrderReader().Read(utf8); }

THostOrder LoadHostOrder(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) throw EHostOrderError(Utf8ToAnsi(fileName) + ": nicht vorhanden oder nicht lesbar");
  std::ostringstream text;
  text << file.rdbuf();
  try {
    return ReadHostOrder(text.str());
  } catch (const EHostOrderError& e) {
    throw EHostOrderError(Utf8ToAnsi(fileName) + ": " + e.Message());
  }
}

// Sorts the cells from the order's part-column order into the fixed field order. "Stueck" has
// index 1, so its value follows the first of the eleven semicolons. Without parts the text is just
// the leading character.
AnsiString PartListText(const std::vector<AnsiString>& partColumns, const std::vector<std::vector<AnsiString>>& parts) {
  AnsiString text(1, '\x08');
  for (const std::vector<AnsiString>& part : parts) {
    std::vector<AnsiString> fields(PartListFieldNames.size());
    for (std::size_t i = 0; i < partColumns.size() && i < part.size(); ++i) {
      auto it = std::find(PartListFieldNames.begin(), PartListFieldNames.end(), partColumns[i]);
      fields[it - PartListFieldNames.begin()] = part[i];
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) text += ';';
      if (!fields[i].empty()) text += AnsiQuotedStr(CSVEscapeValue(fields[i], '%'), '"');
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace qz
