// Quoting of cell texts as spreadsheets exchange them: the grid's copy and drag text write it, its paste, drop
// and CSV import read it.
#pragma once

#include "platform/rtl/Types.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace qz {

// A cell that holds a line break or a TAB, or begins with a double quote: in double quotes, each quote
// doubled and each line break as LF. Any other cell as it is.
AnsiString QuoteCellText(const AnsiString& cell);

struct TQuotedField {
  std::size_t end;  // past the closing quote
  AnsiString text;  // the outer quotes off, a doubled quote as one, line ends as CR LF
};

// The field that opens with a double quote at `at` of text, when it closes well formed (every quote inside
// doubled, the closing quote before the delimiter, CR, LF or the end) and its quoted part holds a line end,
// the delimiter or a doubled quote; else nothing.
std::optional<TQuotedField> ReadQuotedField(std::string_view text, std::size_t at, char delimiter);

}  // namespace qz
