/*
 * Turns the price and percentage texts of order rows into exact decimals and adds up the ticked
 * ones. Percentage texts first get the process's decimal separator, so parsing, key filter and
 * text check accept the same two separators. TStatementSum holds the rows beside a running sum and
 * changes both together; Reset must fill it before SetRow can address a row. StatementLines builds
 * the texts to show from the order grid and the book items.
 */
#include "module/forms/core/UStatementCalc.h"

#include "datagrid/DataGrid.h"
#include "foundation/UNumberFormats.h"
#include "foundation/Ustrutils.h"
#include "module/forms/core/UBookItem.h"

#include "platform/rtl/FormatSettings.h"

#include <algorithm>

namespace qz {

namespace {

// The text with "," and "." as the process's decimal separator.
AnsiString WithDecimalSeparator(std::string_view text) {
  AnsiString s(text);
  for (char& c : s) {
    if (c == ',' || c == '.') c = DecimalSeparator;
  }
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == ',' || c == '.'; }
bool HasSeparator(std::string_view text) { return std::ranges::any_of(text, IsSeparator); }

// The amount as FormatFloat's "#.00" writes it: no "0" before the separator.
AnsiString WithoutLeadingZero(const TDecimal& amount) {
  AnsiString text = amount.ToText(2, DecimalSeparator);
  const std::size_t start = text[0] == '-' ? 1 : 0;
  // With "," as separator 0.53 becomes ",53" and -0.53 becomes "-,53"; 10.00 stays, because its
  // first digit is not followed by the separator.
  if (text[start] == '0' && text[start + 1] == DecimalSeparator) text.erase(start, 1);
  return text;
}

}  // namespace

Extended PercentTextToFloat(std::string_view text) { return SafeStrToFloat(WithDecimalSeparator(text)); }

TDecimal PercentTextToDecimal(std::string_view text) {
  TDecimal value;
  return TDecimal::TryParse(WithDecimalSeparator(text), DecimalSeparator, value) ? value : TDecimal();
}

bool IsPercentChar(std::string_view text, int selStart, int selLength, char ch) {
  if (IsDigit(ch)) return true;
  if (!IsSeparator(ch)) return false;
  // Negative values are raised to 0 before the cast, which would otherwise turn them into huge
  // sizes.
  const auto start = std::min(static_cast<std::size_t>(std::max(selStart, 0)), text.size());
  const auto end = std::min(start + static_cast<std::size_t>(std::max(selLength, 0)), text.size());
  // In "12,5" a new separator is accepted while ",5" is selected and refused while only "5" is.
  return !HasSeparator(text.substr(0, start)) && !HasSeparator(text.substr(end));
}

bool IsPercentText(std::string_view text) {
  if (text.empty()) return true;
  if (std::ranges::count_if(text, IsSeparator) > 1 || !std::ranges::any_of(text, IsDigit) ||
      !std::ranges::all_of(text, [](char c) { return IsDigit(c) || IsSeparator(c); }))
    return false;
  return PercentTextToDecimal(text) <= 100;
}

TDecimal StatementLineAmount(std::string_view price, std::string_view percent) {
  const TDecimal value = AmountTextToDecimal(price), share = PercentTextToDecimal(percent);
  // The share is the price less its reduced price: 200 at 25 percent gives 200 - 150 = 50.
  return share > 0 ? value - SubtractPercent(value, share, true) : value;
}

TDecimal StatementSum(const std::vector<TStatementRow>& rows) {
  TDecimal sum;
  for (const TStatementRow& row : rows) {
    if (row.Ticked) sum += StatementLineAmount(row.Price, row.Percent);
  }
  return sum;
}

void TStatementSum::Reset(std::vector<TStatementRow> rows) {
  rows_ = std::move(rows);
  sum_ = StatementSum(rows_);
}

void TStatementSum::SetRow(std::size_t index, const TStatementRow& row) {
  TStatementRow& kept = rows_.at(index);
  if (kept == row) return;
  // The old amount must go out before kept is overwritten; an unticked row adds nothing on either
  // side.
  if (kept.Ticked) sum_ = sum_ - StatementLineAmount(kept.Price, kept.Percent);
  if (row.Ticked) sum_ += StatementLineAmount(row.Price, row.Percent);
  kept = row;
}

std::vector<TStatementLine> StatementLines(const TDataGrid& order, const TBookItems& items) {
  auto cell = [&](std::string_view field, int row) { return order.GetCells(order.ColumnIndexByFieldName(field), row); };
  std::vector<TStatementLine> lines;
  for (const auto& item : items.Items) {
    if (item->Hidden) continue;
    // A set part takes its text and total from the item itself, not from a grid row.
    if (item->IsSetPart)
      lines.push_back({item->Text, WithoutLeadingZero(item->LineTotal)});
    else
      lines.push_back({cell("Bezeichnung1", item->GridRow) + " " + cell("Artikelnummer", item->GridRow),
                       cell("SummeBetrag", item->GridRow)});
  }
  return lines;
}

}  // namespace qz
