// The rows of the § 35a statement and their sum.
#pragma once

#include "foundation/UDecimal.h"
#include "platform/rtl/Types.h"

#include <string_view>
#include <vector>

namespace qz {

class TDataGrid;
class TBookItems;

// A percentage with either "," or "." as decimal separator; 0 when it is no number.
Extended PercentTextToFloat(std::string_view text);
TDecimal PercentTextToDecimal(std::string_view text);
// Whether ch may be typed into a percentage text whose selection [selStart, selStart + selLength) it
// replaces: a digit, or "," or "." while the text keeps no other separator.
bool IsPercentChar(std::string_view text, int selStart, int selLength, char ch);
// Whether an edited percentage counts as it shows: empty, or digits with at most one "," or "." whose
// value is at most 100 (0 and empty count the whole price).
bool IsPercentText(std::string_view text);
// What a ticked row adds: with a percentage above 0 that share of the price, else the whole price. The
// price is an amount text (thousands separators allowed). Exact: the sum rounds where it is shown.
TDecimal StatementLineAmount(std::string_view price, std::string_view percent);

struct TStatementRow {
  AnsiString Price;
  AnsiString Percent;
  bool Ticked = false;
  bool operator==(const TStatementRow&) const = default;
};
// The sum of the ticked rows.
TDecimal StatementSum(const std::vector<TStatementRow>& rows);

// The sum of the ticked rows kept as they change: a changed row takes its old amount out and its new one in,
// so a tick costs one row's amount, not the whole order's. Exact, so always StatementSum(Rows()).
class TStatementSum {
 public:
  void Reset(std::vector<TStatementRow> rows);
  // Row index (0-based) as it now is; the index must be one of Rows().
  void SetRow(std::size_t index, const TStatementRow& row);
  const std::vector<TStatementRow>& Rows() const { return rows_; }
  const TDecimal& Sum() const { return sum_; }

 private:
  std::vector<TStatementRow> rows_;
  TDecimal sum_;
};

// The article and price texts of one listed order item.
struct TStatementLine {
  AnsiString Article;
  AnsiString Price;
};
// One line per item that is not hidden: a set part shows its text and its total as "#.00" writes it (",53"),
// any other item its order row's "Bezeichnung1", a blank and "Artikelnummer", and "SummeBetrag".
std::vector<TStatementLine> StatementLines(const TDataGrid& order, const TBookItems& items);

}  // namespace qz
