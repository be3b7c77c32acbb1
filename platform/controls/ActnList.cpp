/*
 * Implements actions, the links that clients hold on them and the lists that group them. Setting a
 * property of a custom action to a new value runs Change, which calls the callback of each link so
 * that a client can copy the state, for instance with ApplyActionToControl. Execute and Update
 * prefer the action's own handler and otherwise offer the action to the focused control, which
 * asks HandlesTarget before it calls a target method. Links and actions point at each other, as do
 * actions and lists, so the end destroyed first clears the other's pointer.
 */
#include "platform/controls/ActnList.h"

#include <algorithm>

namespace qz {

void RegisterActionLists() {
  RegisterClass(TActionList::StaticClass());
  RegisterClass(TCustomAction::StaticClass());
}

TBasicAction::~TBasicAction() {
  for (TBasicActionLink* link : links_) link->action_ = nullptr;
}

namespace {

TControl* FocusedControl() { return FindControl(GetFocus()); }

}  // namespace

bool TBasicAction::Execute() {
  if (OnExecute) {
    OnExecute(this);
    return true;
  }
  TControl* control = FocusedControl();
  // Without a focused control of this library the action counts as not handled.
  return control && control->ExecuteAction(this);
}

bool TBasicAction::Update() {
  if (OnUpdate) {
    OnUpdate(this);
    return true;
  }
  TControl* control = FocusedControl();
  return control && control->UpdateAction(this);
}

bool TControl::ExecuteAction(TBasicAction* action) {
  if (!action->HandlesTarget(this)) return false;
  action->ExecuteTarget(this);
  return true;
}

bool TControl::UpdateAction(TBasicAction* action) {
  if (!action->HandlesTarget(this)) return false;
  action->UpdateTarget(this);
  return true;
}

void TBasicAction::Change() {
  // Iterates over a copy because a callback may call SetAction, which changes links_.
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(links_)) link->changed_();
}

void TBasicAction::Publish(TPublisher<TBasicAction>& p) {
  p.Event("OnExecute", &TBasicAction::OnExecute);
  p.Event("OnUpdate", &TBasicAction::OnUpdate);
}

void TBasicActionLink::SetAction(TBasicAction* action) {
  if (action == action_) return;
  if (action_) std::erase(action_->links_, this);
  action_ = action;
  // Unlinking ends here without running changed_, so a client keeps the state it last took.
  if (!action_) return;
  action_->links_.push_back(this);
  changed_();
}

// Leaving a list runs Change while the links are still attached; ~TBasicAction detaches them
// afterwards.
TCustomAction::~TCustomAction() { SetActionList(nullptr); }

template <class T>
void TCustomAction::SetField(T& field, const T& v) {
  // Setting an equal value stops here, so links are not told about it.
  if (field == v) return;
  field = v;
  Change();
}

void TCustomAction::SetCaption(const AnsiString& v) { SetField(caption_, v); }
void TCustomAction::SetEnabled(bool v) { SetField(enabled_, v); }
void TCustomAction::SetHint(const AnsiString& v) { SetField(hint_, v); }
void TCustomAction::SetVisible(bool v) { SetField(visible_, v); }
void TCustomAction::SetImageIndex(Integer v) { SetField(imageIndex_, v); }

void TCustomAction::SetActionList(TActionList* list) {
  if (list == actionList_) return;
  if (actionList_) std::erase(actionList_->actions_, this);
  actionList_ = list;
  if (actionList_) actionList_->actions_.push_back(this);
  Change();
}

void TCustomAction::Publish(TPublisher<TCustomAction>& p) {
  p.String("Caption", &TCustomAction::Caption, &TCustomAction::SetCaption);
  p.Bool("Enabled", &TCustomAction::Enabled, &TCustomAction::SetEnabled).Default(true);
  p.String("Hint", &TCustomAction::Hint, &TCustomAction::SetHint);
  p.Bool("Visible", &TCustomAction::Visible, &TCustomAction::SetVisible).Default(true);
  p.Integer("ImageIndex", &TCustomAction::ImageIndex, &TCustomAction::SetImageIndex).Default(-1);
}

TActionList::~TActionList() {
  // SetActionList erases from actions_, hence the copy. The actions are only detached, not
  // deleted.
  for (TCustomAction* action : std::vector<TCustomAction*>(actions_)) action->SetActionList(nullptr);
}

void TActionList::SetImages(TImageList* images) {
  if (images == images_) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = images;
  if (images_) images_->FreeNotification(this);
}

void TActionList::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == images_) images_ = nullptr;
}

void TActionList::Publish(TPublisher<TActionList>& p) {
  p.Object("Images", &TActionList::Images, &TActionList::SetImages);
}

void ApplyActionToControl(TControl* control, TBasicAction* action) {
  auto* custom = dynamic_cast<TCustomAction*>(action);
  if (!custom) return;
  control->SetCaption(custom->Caption());
  control->SetEnabled(custom->Enabled());
  control->SetHint(custom->Hint());
  control->SetVisible(custom->Visible());
  // An action without a handler leaves the control's own OnClick in place.
  if (custom->OnExecute) control->OnClick = custom->OnExecute;
}

}  // namespace qz
