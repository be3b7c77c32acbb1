/*
 * Hands eight component classes to RegisterClasses in one call; the hint window class is not among
 * them, as TFlatHint installs it itself.
 */
#include "flatui/FlatControls.h"

namespace qz {

void RegisterFlatControls() {
  RegisterClasses({TFlatButton::StaticClass(), TFlatSpeedButton::StaticClass(), TFlatPanel::StaticClass(),
                   TFlatHint::StaticClass(), TFlatComboBox::StaticClass(), TFlatFontComboBox::StaticClass(),
                   TFlatColorComboBox::StaticClass(), TBxRichToolBar::StaticClass()});
}

}  // namespace qz
