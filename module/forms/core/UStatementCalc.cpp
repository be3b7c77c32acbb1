#include "module/forms/core/UStatementCalc.h"

#include "datagrid/DataGrid.h"
#include "foundation/UNumberFormats.h"
#include "foundation/Ustrutils.h"
#include "module/forms/core/UBookItem.h"

#include "platform/rtl/FloatFormat.h"

namespace qz {

Extended PercentTextToFloat(std::string_view text) {
  AnsiString s(text);
  for (char& c : s) {
    if (c == ',' || c == '.') c = DecimalSeparator;
  }
  return SafeStrToFloat(s);
}

Extended StatementLineAmount(std::string_view price, std::string_view percent) {
  const Extended value = AmountTextToFloat(price), share = PercentTextToFloat(percent);
  return share > 0 ? value - SubtractPercent(value, share, true) : value;
}

Extended StatementSum(const std::vector<TStatementRow>& rows) {
  Extended sum = 0;
  for (const TStatementRow& row : rows) {
    if (row.Ticked) sum += StatementLineAmount(row.Price, row.Percent);
  }
  return sum;
}

std::vector<TStatementLine> StatementLines(const TDataGrid& order, const TBookItems& items) {
  auto cell = [&](std::string_view field, int row) { return order.GetCells(order.ColumnIndexByFieldName(field), row); };
  std::vector<TStatementLine> lines;
  for (const auto& item : items.Items) {
    if (item->Hidden) continue;
    if (item->IsSetPart)
      lines.push_back({item->Text, FormatFloat("#.00", item->UnitPrice * item->Quantity)});
    else
      lines.push_back({cell("Bezeichnung1", item->GridRow) + " " + cell("Artikelnummer", item->GridRow),
                       cell("SummeBetrag", item->GridRow)});
  }
  return lines;
}

}  // namespace qz
