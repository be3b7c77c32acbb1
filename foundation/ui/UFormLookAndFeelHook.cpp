#include "foundation/ui/UFormLookAndFeelHook.h"

#include "foundation/ui/FormHook.h"
#include "foundation/ui/UFormPlacement.h"
#include "platform/controls/Forms.h"

#include <any>
#include <typeinfo>

namespace qz {

namespace {

// A registered "TColorWrapper" sets its properties on the form through its published method.
void ApplyColorWrapper(TForm* form) {
  TClass cls = GetClass("TColorWrapper");
  if (!cls) return;
  const TMethodInfo* method = FindMethodInfo(cls, "SetProperties");
  TOwned<TObject> wrapper(cls->Create(nullptr));
  if (!method || *method->Signature != typeid(void(TObject*))) return;
  std::any event = method->MakeEvent(wrapper.get());
  std::any_cast<TNotifyEvent&>(event)(form);
}

}  // namespace

void FormLookAndFeelHook(TForm* form, Integer kind) {
  // With a look-and-feel wrapper the form was handed back to the notification, which called this hook
  // again without end: nothing is done then.
  if (GetClass("TLookAndFeelWrapper")) return;
  form->SetHelpContext(1);
  if (kind != 0 && form->BorderStyle() != bsNone) PlaceFormOnMonitor(form, false);
  ApplyColorWrapper(form);
}

void InstallFormLookAndFeelHook() { SetFormHook(&FormLookAndFeelHook); }

void RemoveFormLookAndFeelHook() { ClearFormHook(); }

}  // namespace qz
