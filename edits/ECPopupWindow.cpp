#include "edits/ECPopupWindow.h"

#include "platform/controls/Resources.h"

QZ_BINARY_RESOURCE(EC_MV_INVALIDVALUE)

namespace qz {

TECPopupWindow::TECPopupWindow(TComponent* owner) : TI_PopupWindow(owner, efEC) {}

TECPopupListBox::TECPopupListBox(TComponent* owner) : TI_PopupListBox(owner, efEC) {}

TECMessageWindow::TECMessageWindow(TComponent* owner) : TI_MessageWindow(owner, efEC) {}

}  // namespace qz
