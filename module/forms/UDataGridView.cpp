/*
 * Prepares the order grid when the form is created, with no columns, two rows and no second line;
 * Grid() returns null until then.
 */
#include "module/forms/UDataGridView.h"

#include "platform/controls/FormReader.h"

QZ_FORM_RESOURCE(UDataGridView)

namespace qz {

void TDataGridView::FormCreate(TObject*) {
  grid_ = DataGridOrder;
  grid_->SetColCount(0);
  grid_->SetRowCount(2);
  grid_->SetUseSecondLine(false);
}

void TDataGridView::Publish(TPublisher<TDataGridView>& p) {
  p.Object("DataGridOrder", &TDataGridView::DataGridOrder, &TDataGridView::DataGridOrder);
  p.Method("FormCreate", &TDataGridView::FormCreate);
}

}  // namespace qz
