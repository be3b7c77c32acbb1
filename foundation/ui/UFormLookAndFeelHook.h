// The earlier form-created hook: help context, placement on the preferred monitor and an optional
// colour wrapper. The look-and-feel rules replace it before the first form exists.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

class TForm;

void FormLookAndFeelHook(TForm* form, Integer kind);
// Installs the hook where the hook is not locked; shutdown clears it.
void InstallFormLookAndFeelHook();
void RemoveFormLookAndFeelHook();

}  // namespace qz
