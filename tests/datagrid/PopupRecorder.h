// A grid menu and a column menu that record, by name, which of them popped up.
#pragma once

#include "datagrid/DataGrid.h"
#include "platform/controls/Menus.h"

#include <initializer_list>
#include <vector>

namespace qz {

struct TPopupRecorder {
  // Both menus belong to the grid's owner; the grid gets Grid, the given columns get Column.
  TPopupRecorder(TDataGrid* grid, std::initializer_list<int> columns)
      : Grid(new TPopupMenu(grid->Owner())), Column(new TPopupMenu(grid->Owner())) {
    Grid->OnPopup = [this](TObject*) { Shown.push_back("grid"); };
    Column->OnPopup = [this](TObject*) { Shown.push_back("column"); };
    grid->SetPopupMenu(Grid);
    for (int col : columns) grid->Columns().GetItem(col)->SetPopupMenu(Column);
  }
  TPopupMenu* Grid;
  TPopupMenu* Column;
  std::vector<AnsiString> Shown;
};

}  // namespace qz
