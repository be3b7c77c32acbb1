#include "datagrid/DataGrid.h"
#include "datagrid/FCustomGridFinder.h"
#include "edits/IFloatEdit.h"
#include "flatui/FlatControls.h"
#include "grid/ExtStringGrid.h"
#include "htmlmarkup/MarkupLabel.h"
#include "module/forms/UDataGridView.h"
#include "module/forms/UFunction1.h"
#include "module/forms/UTolvanChannel.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Grids.h"
#include "platform/controls/StdCtrls.h"

namespace qz {

void RegisterModuleForms() {
  RegisterStdControls();
  RegisterExtControls();
  RegisterComControls();
  RegisterGrids();
  RegisterHTMLControls();
  RegisterExtStringGrid();
  RegisterEditControls();
  RegisterFlatControls();
  RegisterGridFinder();
  RegisterClasses({TDataGrid::StaticClass(), TCustomCalc::StaticClass(), TCalcBasisPipeClass::StaticClass(),
                   TDataGridView::StaticClass(), TFFunction1::StaticClass(), TFTolvanChannel::StaticClass()});
}

}  // namespace qz
