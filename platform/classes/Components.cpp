/*
 * Implements assignment between objects and the tree of owned components. A component joins its
 * owner in the constructor and leaves it in the destructor, and an owner frees what it still owns.
 * Notification carries insertions and removals down the tree, while freeNotifies_ links components
 * outside a common owner, in both directions, so that each hears when the other is freed. Names
 * are checked by the owner before they are stored.
 */
#include "platform/classes/Components.h"

#include "platform/classes/Consts.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

// TPersistent

void TPersistent::Assign(TPersistent* source) {
  // AssignError does not return, so source is valid on the next line.
  if (!source) AssignError(nullptr);
  source->AssignTo(this);
}

// Reached when the source class has no conversion for dest. The error is raised on dest, so the
// message names the source first and the destination second.
void TPersistent::AssignTo(TPersistent* dest) { dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* source) {
  AnsiString sourceName = source ? source->ClassName() : AnsiString("nil");
  throw EConvertError(Format(SAssignError, {sourceName, ClassName()}));
}

AnsiString TPersistent::GetNamePath() {
  AnsiString path = ClassName();
  if (TPersistent* owner = GetOwner()) {
    AnsiString ownerPath = owner->GetNamePath();
    if (!ownerPath.empty()) path = ownerPath + "." + path;
  }
  return path;
}

// TComponent

void TComponent::Publish(TPublisher<TComponent>& p) {
  p.String("Name", &TComponent::name_, &TComponent::SetName).Stored(false);
  p.Property("Tag", &TComponent::tag_, &TComponent::tag_).Default(0);
}

TComponent::TComponent(TComponent* owner) {
  // Runs before the derived constructors, so the owner's Notification for opInsert sees only the
  // TComponent part, still without a name.
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // The order matters: linked components are told first, while the owned ones still exist, then
  // the owned ones are freed, and the owner is left last. When the owner itself is freeing this
  // component, owner_ is already nullptr and the last step is skipped.
  Destroying();
  RemoveFreeNotifications();
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::BeforeDestruction() {
  if (!state_.Contains(csDestroying)) Destroying();
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EListError(Format(SListIndexError, {index}));
  return components_[index];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TComponent::SetComponentIndex(int index) {
  if (!owner_) return;
  auto& list = owner_->components_;
  int count = static_cast<int>(list.size());
  int current = ComponentIndex();
  // Out-of-range positions are clamped, not refused: among four siblings, 9 becomes 3 and -5
  // becomes 0.
  index = std::clamp(index, 0, count - 1);
  if (index == current) return;
  list.erase(list.begin() + current);
  list.insert(list.begin() + index, this);
}

void TComponent::SetName(const AnsiString& newName) {
  if (name_ == newName) return;
  if (!newName.empty() && !IsValidIdent(newName))
    throw EComponentError(Format(SInvalidName, {newName}));
  // The owner checks, since it knows the sibling names; a component without an owner asks itself,
  // with no component to compare. A throw leaves the old name in place.
  if (owner_) owner_->ValidateRename(this, name_, newName);
  else ValidateRename(nullptr, name_, newName);
  name_ = newName;
}

void TComponent::ValidateRename(TComponent* component, const AnsiString& curName, const AnsiString& newName) {
  // A change of case only, such as "edit1" to "Edit1", skips the search for duplicates.
  if (component && !SameText(curName, newName) && component->owner_ == this) {
    TComponent* found = FindComponent(newName);
    if (found && found != component)
      throw EComponentError(Format(SDuplicateName, {newName}));
  }
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // Unnamed components hold an empty name, so without this test an empty search would return the
  // first of them.
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  ValidateInsert(component);
  ValidateRename(component, AnsiString(), component->name_);
  Insert(component);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  // Comes before Remove, so the component is still in the list and is told of its own removal
  // along with its siblings.
  Notification(component, opRemove);
  Remove(component);
}

void TComponent::Insert(TComponent* component) {
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
  std::erase(components_, component);
  component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* c = components_.back();
    // Detached before Free so that the child's destructor does not call back into RemoveComponent.
    // The loop rereads the list each time because freeing one child may free others.
    Remove(c);
    c->Free();
  }
}

void TComponent::Destroying() {
  if (state_.Contains(csDestroying)) return;
  state_.Include(csDestroying);
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // Drops the link on both sides, so neither component keeps a pointer to the other once the
  // removal is announced.
  if (operation == opRemove && component) RemoveFreeNotification(component);
  // A copy: a component may free others while it is told.
  std::vector<TComponent*> children = components_;
  for (TComponent* c : children)
    if (std::find(components_.begin(), components_.end(), c) != components_.end()) c->Notification(component, operation);
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (owner_ && component->owner_ == owner_) return;  // siblings are told through their owner
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
    // Stored before the call back, which ends the recursion: A adds B, B adds A, and B's call to A
    // finds B already listed.
    freeNotifies_.push_back(component);
    component->FreeNotification(this);
  }
  state_.Include(csFreeNotification);
}

void TComponent::RemoveNotification(TComponent* component) { std::erase(freeNotifies_, component); }

void TComponent::RemoveFreeNotification(TComponent* component) {
  RemoveNotification(component);
  component->RemoveNotification(this);
}

void TComponent::RemoveFreeNotifications() {
  while (!freeNotifies_.empty()) {
    TComponent* c = freeNotifies_.back();
    // Taken off the list before c is told, since its handler may change freeNotifies_; an iterator
    // over the list would not survive that.
    freeNotifies_.pop_back();
    c->RemoveNotification(this);
    c->Notification(this, opRemove);
  }
}

void TComponent::SetSubComponent(bool isSubComponent) {
  if (isSubComponent) style_.Include(csSubComponent);
  else style_.Exclude(csSubComponent);
}

void TComponent::SetDesigning(bool designing, bool setChildren) {
  if (designing) state_.Include(csDesigning);
  else state_.Exclude(csDesigning);
  // Without setChildren, owned components keep their present csDesigning state.
  if (setChildren)
    for (TComponent* c : components_) c->SetDesigning(designing, true);
}

void TComponent::SetLoading(bool loading) {
  if (loading) state_.Include(csLoading);
  else state_.Exclude(csLoading);
}

void TComponent::SetReading(bool reading) {
  if (reading) state_.Include(csReading);
  else state_.Exclude(csReading);
}

void TComponent::Loaded() { state_.Exclude(csLoading); }

void TComponent::Updating() { state_.Include(csUpdating); }

void TComponent::Updated() { state_.Exclude(csUpdating); }

// Made before the application object of a program, which sets it while the globals are made.
__attribute__((init_priority(101))) std::function<void(TObject* sender)> ApplicationHandleException;

}  // namespace qz
