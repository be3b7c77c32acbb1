// TPersistent (assignment, name paths) and TComponent (ownership, names, free notification, state).
#pragma once

#include "platform/classes/Events.h"
#include "platform/classes/Objects.h"
#include "platform/classes/Properties.h"
#include "platform/classes/Sets.h"

#include <functional>
#include <vector>

namespace qz {

// Horizontal alignment of text in controls and fields.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
QZ_ENUM_INFO(TAlignment, "taLeftJustify", "taRightJustify", "taCenter")

class TFiler;  // component streaming (DefineProperties)

class TPersistent : public TObject {
  QZ_CLASS(TPersistent, TObject)

 public:
  // Copies source into this object: source->AssignTo(this); nullptr or an unsupported source raises
  // EConvertError "%s kann nicht zu %s zugewiesen werden".
  virtual void Assign(TPersistent* source);
  // The owner in the name path (a collection for its items, a component's owner, ...).
  virtual TPersistent* GetOwner() { return nullptr; }
  // "Form1.Grid1.Font", "Form1.Columns[2]": the path of this object below its owners.
  virtual AnsiString GetNamePath();
  // Declares unpublished data for component streaming; nothing here.
  virtual void DefineProperties(TFiler* filer) {}

 protected:
  virtual void AssignTo(TPersistent* dest);
  [[noreturn]] void AssignError(TPersistent* source);
};

enum TOperation { opInsert, opRemove };

enum TComponentStateItem {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance,
};
using TComponentState = TSet<TComponentStateItem>;

enum TComponentStyleItem { csInheritable, csCheckPropAvail, csSubComponent, csTransient };
using TComponentStyle = TSet<TComponentStyleItem>;

class TComponent : public TPersistent {
  QZ_CLASS(TComponent, TPersistent)

 public:
  using TCreateArg = TComponent;  // creation by class reference passes the owner

  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  void BeforeDestruction() override;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;
  int ComponentIndex() const;
  void SetComponentIndex(int index);

  const AnsiString& Name() const { return name_; }
  // EComponentError for a name that is not an identifier or that the owner already has.
  virtual void SetName(const AnsiString& newName);
  // The owned component of that name (compared without regard to case), or nullptr.
  TComponent* FindComponent(std::string_view name) const;

  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  // Frees every owned component, the last first.
  void DestroyComponents();
  // Sets csDestroying here and in every owned component.
  void Destroying();

  // The component is told (Notification(this, opRemove)) when this one is freed, and vice versa.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  TComponentState ComponentState() const { return state_; }
  TComponentStyle ComponentStyle() const { return style_; }
  void SetSubComponent(bool isSubComponent);
  // csDesigning for this component and (by default) its owned ones.
  void SetDesigning(bool designing, bool setChildren = true);
  // csLoading/csReading for the reader of a form description; Loaded clears csLoading.
  void SetLoading(bool loading);
  void SetReading(bool reading);
  virtual void Loaded();
  virtual void Updating();
  virtual void Updated();

  std::intptr_t Tag() const { return tag_; }
  void SetTag(std::intptr_t tag) { tag_ = tag; }

  // Components a form description writes as children of this one (nothing here).
  virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {}
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  // The parent a reader gives a child component it created (nothing here).
  virtual void SetParentComponent(TComponent* parent) {}

  TPersistent* GetOwner() override { return owner_; }
  AnsiString GetNamePath() override { return name_; }

  static void Publish(TPublisher<TComponent>& p);

 protected:
  // Told about components inserted into or removed from the owner, and about freed components this
  // one asked to be notified of. Overrides call the inherited one, which passes it to owned components.
  virtual void Notification(TComponent* component, TOperation operation);
  virtual void ValidateRename(TComponent* component, const AnsiString& curName, const AnsiString& newName);
  virtual void ValidateInsert(TComponent* component) {}
  virtual void SetChildOrder(TComponent* child, int order) {}

 private:
  void Insert(TComponent* component);
  void Remove(TComponent* component);
  void RemoveNotification(TComponent* component);
  void RemoveFreeNotifications();

  TComponent* owner_ = nullptr;
  AnsiString name_;
  std::intptr_t tag_ = 0;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  TComponentState state_;
  TComponentStyle style_{csInheritable};
};


// Hands the exception being handled (called inside a catch block) to the application's exception handler,
// for errors that have no caller to reach (a stream freed by its owner); set while an application exists,
// otherwise such an error is dropped.
extern std::function<void(TObject* sender)> ApplicationHandleException;

}  // namespace qz
