/*
 * Registers the classes of the control layer by running the registration function of each control
 * group from one place.
 */
#include "platform/controls/ControlClasses.h"

#include "platform/controls/ActnList.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/CheckLst.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Grids.h"
#include "platform/controls/ImgList.h"
#include "platform/controls/Menus.h"
#include "platform/controls/RichEdit.h"
#include "platform/controls/ScrollBox.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/StdActns.h"
#include "platform/controls/ToolBars.h"

#include <mutex>

namespace qz {

void RegisterControlClasses() {
  static std::once_flag once;
  // Callers that arrive during the first run wait for its end. If a registration throws, the flag
  // isn't set and the next call starts again from the first entry.
  std::call_once(once, [] {
    RegisterFormConstants();
    RegisterImageLists();
    RegisterActionLists();
    RegisterStandardActions();
    RegisterStdControls();
    RegisterExtControls();
    RegisterButtons();
    RegisterComControls();
    RegisterGrids();
    RegisterMenus();
    RegisterDialogs();
    RegisterRichEdit();
    RegisterScrollBox();
    RegisterToolBars();
    RegisterCheckListBox();
  });
}

}  // namespace qz
