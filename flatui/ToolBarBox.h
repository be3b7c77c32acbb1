// A tool bar designed like a form: a class derived from it has a stored form description of its own
// (named after the class) from which every instance builds its children.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/controls/ToolBars.h"

namespace qz {

class TToolBarBox : public TToolBar {
  QZ_CLASS(TToolBarBox, TToolBar)

 public:
  // Constructs under the name-space lock, taken before the tool bar itself and released at the end.
  explicit TToolBarBox(TComponent* owner);
  // Runs OnDestroy (a failure goes to the application's exception handler).
  ~TToolBarBox() override;

  // The owner's class is exactly "TWinControlForm".
  bool OwnerIsWinControlForm() const;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

  // For the bar itself as root: its owned components without a parent control, then its child controls;
  // for another root: the child controls that root owns.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

  static void Publish(TPublisher<TToolBarBox>& p);

 protected:
  struct TStoredForm {};
  // The constructor of derived classes: the name-space lock stays taken until CreateFromStoredForms, which
  // must be the derived constructor's only step, releases it.
  TToolBarBox(TComponent* owner, TStoredForm);
  // The last step of the constructor of a derived class: reads the stored forms of the classes below
  // TToolBarBox down to this one (base first), releases the name-space lock, then runs OnCreate (a failure
  // goes to the application's exception handler). EResNotFound "Resource for %s is not found." when
  // none of them has one. Derived classes are final: C++ reaches the instance's class only here.
  void CreateFromStoredForms();
};

}  // namespace qz
