/*
 * Builds a tool bar whose contents come from a stored form, holding the global name-space write
 * lock while it is built. A derived instance takes the lock before its TToolBar base, keeps it
 * through the protected constructor and gives it up in CreateFromStoredForms, which then fires
 * OnCreate. A plain instance gives it up in its own constructor body and reads no form.
 */
#include "flatui/ToolBarBox.h"

#include "platform/classes/Synchronizer.h"
#include "platform/controls/FormReader.h"
#include "platform/rtl/Format.h"

namespace qz {

namespace {

// Takes the name-space lock before the tool bar itself is constructed.
TComponent* LockNameSpace(TComponent* owner) {
  GlobalNameSpace()->BeginWrite();
  return owner;
}

}  // namespace

TToolBarBox::TToolBarBox(TComponent* owner) : TToolBarBox(owner, TStoredForm{}) { GlobalNameSpace()->EndWrite(); }

TToolBarBox::TToolBarBox(TComponent* owner, TStoredForm) try : TToolBar(LockNameSpace(owner)) {
  if (auto* parent = dynamic_cast<TWinControl*>(owner)) SetParent(parent);
  SetEdgeBorders({});
  SetWrapable(false);
} catch (...) {
  // Reached when the base or this body throws. The handler of a constructor's try block rethrows
  // by itself, and the delegating constructor's body is then skipped, so the lock is released
  // once.
  GlobalNameSpace()->EndWrite();
}

TToolBarBox::~TToolBarBox() {
  if (!OnDestroy) return;
  try {
    OnDestroy(this);
  } catch (...) {
    Application->HandleException(this);
  }
}

bool TToolBarBox::OwnerIsWinControlForm() const { return Owner() && Owner()->ClassName() == "TWinControlForm"; }

void TToolBarBox::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  if (root == this) {
    for (int i = 0; i < ComponentCount(); ++i) {
      auto* control = dynamic_cast<TControl*>(Components(i));
      // Controls with a parent are left out here; the loop below reports the bar's own children,
      // which would otherwise come twice.
      if (!control || !control->Parent()) proc(Components(i));
    }
  }
  for (int i = 0; i < ControlCount(); ++i)
    if (root == this || Controls(i)->Owner() == root) proc(Controls(i));
}

void TToolBarBox::CreateFromStoredForms() {
  TMultiReadExclusiveWriteSynchronizer* lock = GlobalNameSpace();
  try {
    if (!InitInheritedComponent(this, TToolBarBox::StaticClass()))
      throw EResNotFound(Format("Resource for %s is not found.", {ClassName()}));
  } catch (...) {
    lock->EndWrite();
    throw;
  }
  // Released before OnCreate, so that the event runs outside the lock.
  lock->EndWrite();
  if (!OnCreate) return;
  try {
    OnCreate(this);
  } catch (...) {
    Application->HandleException(this);
  }
}

void TToolBarBox::Publish(TPublisher<TToolBarBox>& p) {
  p.Set("EdgeBorders", &TToolBar::EdgeBorders, &TToolBar::SetEdgeBorders);
  p.Bool("Wrapable", &TToolBar::Wrapable, &TToolBar::SetWrapable).Default(false);
  p.Event("OnCreate", &TToolBarBox::OnCreate);
  p.Event("OnDestroy", &TToolBarBox::OnDestroy);
}

}  // namespace qz
