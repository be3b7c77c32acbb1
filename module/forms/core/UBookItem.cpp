/*
 * Turns the rows of the order grid into book items. Load walks the rows, BookItemFromRow reads
 * each one's cells, and ExpandPartList offers the item to the plug-in registered as
 * "TPutPartList". Either the plug-in takes the item and adds the results through a callback, or
 * Load adds the item itself.
 */
#include "module/forms/core/UBookItem.h"

#include "datagrid/DataGrid.h"
#include "foundation/UNumberFormats.h"
#include "foundation/Ustrutils.h"

#include "platform/rtl/StrUtils.h"

namespace qz {

PBookItem NewBookItem() { return std::make_unique<TBookItem>(); }

PBookItem BookItemFromRow(const TDataGrid& grid, int row) {
  auto cell = [&](std::string_view field) { return grid.GetCells(grid.ColumnIndexByFieldName(field), row); };
  PBookItem item = NewBookItem();
  item->ArticleId = grid.GetArticleID(row);
  item->Quantity = NumberTextToDecimal(cell("Stueck"));
  item->SerialNo = cell("Seriennummer");
  item->SerialKey = Trim(AnsiUpperCase(item->SerialNo));
  item->TaxRate = SafeStrToFloat(cell("Steuer"));
  item->UnitPrice = AmountTextToDecimal(cell("Einzelbetrag"));
  item->Discount = NumberTextToDecimal(cell("Rabatt"));
  const int unitColumn = grid.ColumnIndexByFieldName("Einheit");
  // A unit column of width -1 gives "-" instead of the cell's text; the index is tested first
  // because the column may be missing.
  item->UnitName = unitColumn >= 0 && grid.Columns().GetItem(unitColumn)->Width() == -1 ? "-" : cell("Einheit");
  // The first field with text wins, so a row with only an order number is listed under that
  // number.
  for (const char* field : {"Bezeichnung1", "Bezeichnung2", "BestellNummer", "Artikelnummer"}) {
    item->Text = cell(field);
    if (!item->Text.empty()) break;
  }
  if (item->Text.empty()) item->Text = "Keine Angabe";
  item->PartListText = cell("intern");
  item->GridRow = row;
  item->PackingUnit = StrToIntDef(grid.GetUserValue(row, "VPE"), 0);
  item->LineTotal = AmountTextToDecimal(cell("SummeBetrag"));
  item->ArticleNo = cell("Artikelnummer");
  item->StockOp = static_cast<double>(SafeStrToFloat(grid.GetUserValue(row, "STOCKOP")));
  return item;
}

bool ExpandPartList(PBookItem& item, TBookItems& items) {
  TClass cls = GetClass("TPutPartList");
  // The class is found by name alone, so its ancestry is checked before the cast.
  if (!cls || !cls->InheritsFrom(TPartListFunction::StaticClass())) return false;
  TBookLoader loader(items);
  loader.Plugin.reset(static_cast<TPartListFunction*>(cls->Create()));
  // The loader owns the plug-in and is captured by reference, so the callback must not be kept
  // beyond this call.
  return loader.Plugin->ExpandItem(item, [&loader](PBookItem added) { loader.AddBookItem(std::move(added)); });
}

void TBookItems::Load(Byte flag) {
  // Each path out of Load has to end the update begun here, also when a row raises an error.
  // Without a grid only the flag is set.
  if (grid_) grid_->BeginUpdate();
  try {
    Items.Flag = flag;
    for (int row = 1; grid_ && row < grid_->RowCount(); ++row) {
      if (grid_->IsSpecialRow(row) || grid_->IsMarkerDRow(row)) continue;
      PBookItem item = BookItemFromRow(*grid_, row);
      if (!ExpandPartList(item, *this)) Items.Add(std::move(item));
    }
  } catch (...) {
    if (grid_) grid_->EndUpdate(false);
    throw;
  }
  if (grid_) grid_->EndUpdate(false);
}

void RegisterBookItemClasses() { RegisterClass(TPartListFunction::StaticClass()); }

}  // namespace qz
