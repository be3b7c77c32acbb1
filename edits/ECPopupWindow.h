// The EC family's popup window, drop-down list and error balloon: the I
// family's popups with the EC family's placement, list height and balloon
// painting, and a balloon state of their own (ECBalloons).
#pragma once

#include "edits/IMessageWindow.h"

namespace qz {

class TECPopupWindow : public TI_PopupWindow {
  QZ_CLASS(TECPopupWindow, TI_PopupWindow)

 public:
  explicit TECPopupWindow(TComponent* owner);
};

class TECPopupListBox : public TI_PopupListBox {
  QZ_CLASS(TECPopupListBox, TI_PopupListBox)

 public:
  explicit TECPopupListBox(TComponent* owner);
};

class TECMessageWindow : public TI_MessageWindow {
  QZ_CLASS(TECMessageWindow, TI_MessageWindow)

 public:
  explicit TECMessageWindow(TComponent* owner);
};

}  // namespace qz
