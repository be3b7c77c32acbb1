// A data grid filling a borderless form, its columns named by field.
#pragma once

#include "datagrid/DataGrid.h"
#include "platform/controls/Forms.h"

#include <initializer_list>

namespace qz {

// Creates the form in `form` with the given client size and a grid of type TGrid over all of it.
template <class TGrid = TDataGrid>
TGrid* NewDataGridOnForm(TOwned<TForm>& form, int width, int height, std::initializer_list<const char*> fields) {
  form.reset(TForm::CreateNew(nullptr));
  form->SetBorderStyle(bsNone);
  form->SetClientSize(width, height);
  auto* grid = new TGrid(form.get());
  grid->SetBounds(0, 0, width, height);
  grid->SetParent(form.get());
  grid->SetColCount(0);
  for (const char* field : fields) grid->Columns().Add()->SetFieldName(field);
  return grid;
}

}  // namespace qz
