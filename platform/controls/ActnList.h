// Actions: commands with a caption, a state and a handler that controls link to, and the lists that hold
// them together with their images.
#pragma once

#include "platform/controls/Controls.h"
#include "platform/controls/ImgList.h"

#include <functional>
#include <vector>

namespace qz {

class TBasicActionLink;
class TActionList;

class TBasicAction : public TComponent {
  QZ_CLASS(TBasicAction, TComponent)

 public:
  explicit TBasicAction(TComponent* owner) : TComponent(owner) {}
  // Its links let go of it.
  ~TBasicAction() override;
  // Runs OnExecute; without one the focused control may carry it out. False when nobody did.
  virtual bool Execute();
  // Runs OnUpdate; without one the focused control may update it. False when nobody did.
  virtual bool Update();
  // Whether the action works on target, and doing so; the base works on nothing.
  virtual bool HandlesTarget(TObject* /*target*/) { return false; }
  virtual void ExecuteTarget(TObject* /*target*/) {}
  virtual void UpdateTarget(TObject* /*target*/) {}

  TNotifyEvent OnExecute, OnUpdate;

  static void Publish(TPublisher<TBasicAction>& p);

 protected:
  // Tells every link that the action changed.
  void Change();

 private:
  friend class TBasicActionLink;
  std::vector<TBasicActionLink*> links_;
};

class TCustomAction : public TBasicAction {
  QZ_CLASS(TCustomAction, TBasicAction)

 public:
  explicit TCustomAction(TComponent* owner) : TBasicAction(owner) {}
  ~TCustomAction() override;

  AnsiString Caption() const { return caption_; }
  void SetCaption(const AnsiString& v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  AnsiString Hint() const { return hint_; }
  void SetHint(const AnsiString& v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  Integer ImageIndex() const { return imageIndex_; }
  void SetImageIndex(Integer v);
  TActionList* ActionList() const { return actionList_; }
  void SetActionList(TActionList* list);

  static void Publish(TPublisher<TCustomAction>& p);

 private:
  template <class T>
  void SetField(T& field, const T& v);

  AnsiString caption_, hint_;
  bool enabled_ = true, visible_ = true;
  Integer imageIndex_ = -1;
  TActionList* actionList_ = nullptr;
};

class TActionList : public TComponent {
  QZ_CLASS(TActionList, TComponent)

 public:
  explicit TActionList(TComponent* owner) : TComponent(owner) {}
  ~TActionList() override;

  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);
  int ActionCount() const { return static_cast<int>(actions_.size()); }
  TCustomAction* Actions(int index) const { return actions_.at(index); }

  static void Publish(TPublisher<TActionList>& p);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TCustomAction;
  std::vector<TCustomAction*> actions_;
  TImageList* images_ = nullptr;
};

// A client's hold on an action: `changed` runs when an action is linked and whenever it changes.
class TBasicActionLink {
 public:
  explicit TBasicActionLink(std::function<void()> changed) : changed_(std::move(changed)) {}
  ~TBasicActionLink() { SetAction(nullptr); }
  TBasicActionLink(const TBasicActionLink&) = delete;
  TBasicActionLink& operator=(const TBasicActionLink&) = delete;

  TBasicAction* Action() const { return action_; }
  void SetAction(TBasicAction* action);
  // The action's OnExecute; false without an action or handler.
  bool Execute() { return action_ && action_->Execute(); }

 private:
  friend class TBasicAction;
  TBasicAction* action_ = nullptr;
  std::function<void()> changed_;
};

// What a control takes from a linked custom action: caption, enabled, hint, visibility, and the action's
// OnExecute as its OnClick.
void ApplyActionToControl(TControl* control, TBasicAction* action);

// Registers TActionList and TCustomAction for form descriptions.
void RegisterActionLists();

}  // namespace qz
