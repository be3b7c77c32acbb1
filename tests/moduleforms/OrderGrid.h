// An order grid with the host's columns, filled row by row from field=value pairs.
#pragma once

#include "datagrid/DataGrid.h"

#include <initializer_list>
#include <utility>

namespace qz {

// Clearing the columns first makes the field list alone decide the indexes: "TColumn-1" gets 0,
// "Pos." 1. One row exists from the start, so the first row AddOrderRow appends has index 1.
inline TOwned<TDataGrid> NewOrderGrid() {
  TOwned<TDataGrid> grid(TDataGrid::CreateOffScreen());
  grid->SetColCount(0);
  for (const char* field : {"TColumn-1", "Pos.", "Stueck", "Einheit", "Bezeichnung1", "Bezeichnung2", "BestellNummer",
                            "Artikelnummer", "Seriennummer", "Steuer", "Einzelbetrag", "Rabatt", "SummeBetrag",
                            "ID_Artikel", "intern", "benutzer"})
    grid->Columns().Add()->SetFieldName(field);
  grid->SetRowCount(1);
  return grid;
}

// Returns the new row's index, which is the row count before it grew. Field names must be among
// those NewOrderGrid sets.
inline int AddOrderRow(TDataGrid& grid, std::initializer_list<std::pair<const char*, AnsiString>> cells) {
  const int row = grid.RowCount();
  grid.SetRowCount(row + 1);
  for (const auto& [field, text] : cells) grid.SetCells(grid.ColumnIndexByFieldName(field), row, text);
  return row;
}

}  // namespace qz
