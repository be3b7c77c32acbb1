// The order description hostsim reads: a UTF-8 text file with the exchange-table keys of the order
// header, the footer text as RTF, the order columns and the order lines with their long texts and the
// parts of set articles. Everything is converted to Windows-1252 on reading.
#pragma once

#include "platform/rtl/Exceptions.h"

#include <utility>
#include <vector>

namespace qz {

QZ_DECLARE_EXCEPTION(EHostOrderError, Exception);

// The twelve fields of a part line of a set's part list, in their order.
extern const std::vector<AnsiString> PartListFieldNames;
// Part columns of "+" lines when the order names none.
extern const std::vector<AnsiString> DefaultPartColumns;

struct THostOrderLine {
  std::vector<AnsiString> Cells;                // in the order's column order; missing ones are empty
  AnsiString LongText;                          // lines joined by CR LF
  std::vector<std::vector<AnsiString>> Parts;   // cells in the order's part-column order
  int SourceLine = 0;
};

struct THostOrder {
  std::vector<std::pair<AnsiString, AnsiString>> Header;
  bool HasFooter = false;
  AnsiString Footer;  // RTF, lines joined by CR LF
  std::vector<AnsiString> Columns;
  std::vector<AnsiString> PartColumns = DefaultPartColumns;
  std::vector<THostOrderLine> Lines;

  // The header value of the key, or null.
  const AnsiString* Value(const AnsiString& key) const;
  // The cell of the named column; empty when the order has no such column.
  AnsiString Cell(const THostOrderLine& line, const AnsiString& column) const;
};

// Reads an order description (UTF-8, an optional byte-order mark); EHostOrderError with the line number,
// also for a text without any section.
THostOrder ReadHostOrder(std::string_view utf8);
// The file name as the system spells it (UTF-8); errors name the file.
THostOrder LoadHostOrder(const std::string& fileName);

// The "intern" text of a set: character 8, then one line per part with the twelve part-list fields,
// every non-empty field escaped and quoted, each line ended by CR LF.
AnsiString PartListText(const std::vector<AnsiString>& partColumns, const std::vector<std::vector<AnsiString>>& parts);

}  // namespace qz
