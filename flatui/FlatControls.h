// The flat controls for form descriptions.
#pragma once

#include "flatui/BxRichToolBar.h"
#include "flatui/FlatButton.h"
#include "flatui/FlatComboBoxes.h"
#include "flatui/FlatHint.h"
#include "flatui/FlatPanel.h"
#include "flatui/FlatSpeedButton.h"

namespace qz {

// Registers every flat control class by name.
void RegisterFlatControls();

}  // namespace qz
