/*
 * Brings the module's user interface up and down: class registration, then the hooks for borders,
 * message boxes, menus, program chooser and message pumps. ModuleGuiStartup runs after InitGui and
 * before the main form is created; ModuleGuiShutdown runs once the application object is done.
 */
#include "data/memtable/UmtCSVStreamFormat.h"
#include "data/memtable/UmtMemTable.h"
#include "datagrid/DataGrid.h"
#include "datagrid/FCustomGridFinder.h"
#include "edits/IEditTools.h"
#include "edits/IFloatEdit.h"
#include "flatui/FlatControls.h"
#include "flatui/PixelBlending.h"
#include "flatui/ThemeServices.h"
#include "foundation/ui/MessagePumps.h"
#include "foundation/ui/OpenFileExDialog.h"
#include "foundation/ui/UBusyCursor.h"
#include "foundation/ui/ULookAndFeel.h"
#include "grid/ExtStringGrid.h"
#include "htmlmarkup/MarkupLabel.h"
#include "htmlmarkup/UHTMLDraw.h"
#include "htmlmarkup/box/sb.h"
#include "module/forms/UDataGridView.h"
#include "module/forms/UFunction1.h"
#include "module/forms/UTolvanChannel.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Grids.h"
#include "platform/controls/StdCtrls.h"
#include "platform/db/Fields.h"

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
  RegisterFieldClasses();
  RegisterClasses({TmtMemTable::StaticClass(), TmtCSVStreamFormat::StaticClass()});
  RegisterClasses({TDataGrid::StaticClass(), TCustomCalc::StaticClass(), TCalcBasisPipeClass::StaticClass(),
                   TDataGridView::StaticClass(), TFFunction1::StaticClass(), TFTolvanChannel::StaticClass()});
}

void ModuleGuiStartup() {
  GraphicsStartup();
  // Asks for the theme services at each call instead of holding a pointer to them, so the hook
  // itself owns nothing.
  DrawThemedBorderProc = [](TWinControl* control) { GetThemeServices()->DrawControlBorder(control, true); };
  RegisterModuleForms();
  InitEditControls();
  HtmlBoxStartup();
  InstallMenuHtml();
  InstallProgramChooser();
  InstallMessagePumps();
}

void ModuleGuiShutdown() {
  // The hook goes first because it calls GetThemeServices, whose object the next line frees.
  DrawThemedBorderProc = nullptr;
  FreeThemeServices();
  GraphicsShutdown();
  UnregisterBusyCursors();
  RemoveMessagePumps();
  RemoveProgramChooser();
  HtmlMessageProc = nullptr;
  // Also clears MenuHtmlClass, so no caption drawer stays installed after the shutdown.
  StopMenus();
}

}  // namespace qz
