// Process-wide hook through which every new form is announced, and the screen scale provider.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

class TForm;

using TFormCreatedHook = void (*)(TForm* form, Integer kind);
using TScaleProvider = Integer (*)();

// Sets the hook unless it is locked.
void SetFormHook(TFormCreatedHook hook);
// Sets the hook and locks it for good.
void SetFormHookLocked(TFormCreatedHook hook);
bool IsFormHookLocked();
// Empties the hook, also when it is locked (unit shutdown only).
void ClearFormHook();

// Calls the hook when one is set.
void NotifyFormCreated(TForm* form, Integer kind);
void NotifyDialogCreated(TForm* form, Integer kind);
void NotifyAutoCorrectDialogCreated(TForm* form, Integer kind);

void SetScaleProvider(TScaleProvider provider);
// The provider's percentage, 100 without a provider.
Integer ScalePercent();

}  // namespace qz
