// The hidden form that holds the order lines in its data grid.
#pragma once

#include "datagrid/DataGrid.h"
#include "platform/controls/Forms.h"

namespace qz {

class TDataGridView : public TForm {
  QZ_CLASS(TDataGridView, TForm)

 public:
  explicit TDataGridView(TComponent* owner) : TForm(owner) {}

  TDataGrid* DataGridOrder = nullptr;

  void FormCreate(TObject* Sender);
  TDataGrid* Grid() const { return grid_; }

  static void Publish(TPublisher<TDataGridView>& p);

 private:
  TDataGrid* grid_ = nullptr;
};

}  // namespace qz
