/*
 * Holds one form hook and one scale provider for the whole process. The three notify functions end
 * in the same call, so a hook can tell their forms apart only by kind.
 */
#include "foundation/ui/FormHook.h"

namespace qz {

namespace {

TFormCreatedHook formHook = nullptr;
bool formHookLocked = false;
TScaleProvider scaleProvider = nullptr;

}  // namespace

void SetFormHook(TFormCreatedHook hook) {
  if (!formHookLocked) formHook = hook;
}

void SetFormHookLocked(TFormCreatedHook hook) {
  formHook = hook;
  formHookLocked = true;
}

bool IsFormHookLocked() { return formHookLocked; }

// The lock stays set, so a later SetFormHook still has no effect.
void ClearFormHook() { formHook = nullptr; }

void NotifyFormCreated(TForm* form, Integer kind) {
  if (formHook) formHook(form, kind);
}

void NotifyDialogCreated(TForm* form, Integer kind) { NotifyFormCreated(form, kind); }

void NotifyAutoCorrectDialogCreated(TForm* form, Integer kind) { NotifyFormCreated(form, kind); }

void SetScaleProvider(TScaleProvider provider) { scaleProvider = provider; }

Integer ScalePercent() { return scaleProvider ? scaleProvider() : 100; }

}  // namespace qz
