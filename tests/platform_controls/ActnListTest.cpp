// Actions, their links and action lists.
#include "platform/controls/ActnList.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdActns.h"
#include "tests/platform_controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

namespace qz::ctltest {
namespace {

class ActnListTest : public ControlsTest {};

// A linked control takes the action's state at once and again on each change; a freed action leaves the
// link empty, and executing it then does nothing.
TEST_F(ActnListTest, LinkFollowsTheActionUntilItIsFreed) {
  TOwned<TTestLabel> label(new TTestLabel(nullptr));
  int changes = 0, runs = 0;
  TBasicActionLink link([&] {
    ++changes;
    ApplyActionToControl(label.get(), link.Action());
  });
  auto* action = new TCustomAction(nullptr);
  action->SetCaption("Fett");
  action->SetHint("Text fett");
  action->SetEnabled(false);
  action->OnExecute = [&](TObject*) { ++runs; };
  link.SetAction(action);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(label->Caption(), "Fett");
  EXPECT_EQ(label->Hint(), "Text fett");
  EXPECT_FALSE(label->Enabled());
  label->OnClick(label.get());
  EXPECT_EQ(runs, 1);

  action->SetCaption("Fett");  // unchanged: no notice
  action->SetVisible(false);
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(label->Visible());
  EXPECT_TRUE(link.Execute());
  EXPECT_EQ(runs, 2);

  delete action;
  EXPECT_EQ(link.Action(), nullptr);
  EXPECT_FALSE(link.Execute());
  TBasicAction plain(nullptr);
  EXPECT_FALSE(plain.Execute());  // no handler
}

// An action belongs to one list at a time; a freed list or image list is let go.
TEST_F(ActnListTest, ListsHoldTheirActionsAndLetGoOfFreedImages) {
  auto* list = new TActionList(nullptr);
  TActionList other(nullptr);
  TCustomAction a(nullptr), b(nullptr);
  a.SetActionList(list);
  b.SetActionList(list);
  ASSERT_EQ(list->ActionCount(), 2);
  EXPECT_EQ(list->Actions(1), &b);
  a.SetActionList(&other);
  EXPECT_EQ(list->ActionCount(), 1);
  EXPECT_EQ(other.Actions(0), &a);

  auto* images = new TImageList(nullptr);
  list->SetImages(images);
  delete images;
  EXPECT_EQ(list->Images(), nullptr);
  delete list;
  EXPECT_EQ(b.ActionList(), nullptr);
}

// A panel that copies on the standard copy action and enables it while it holds something.
class TCopyPanel : public TTestPanel {
 public:
  using TTestPanel::TTestPanel;
  int Copies = 0;
  bool HasSelection = false;
  bool ExecuteAction(TBasicAction* action) override {
    if (!dynamic_cast<TEditCopy*>(action)) return TTestPanel::ExecuteAction(action);
    ++Copies;
    return true;
  }
  bool UpdateAction(TBasicAction* action) override {
    auto* copy = dynamic_cast<TEditCopy*>(action);
    if (!copy) return TTestPanel::UpdateAction(action);
    copy->SetEnabled(HasSelection);
    return true;
  }
};

// An action that handles the control it is asked about.
class TTargetAction : public TCustomAction {
 public:
  using TCustomAction::TCustomAction;
  std::vector<TObject*> Executed, Updated;
  bool HandlesTarget(TObject* target) override { return dynamic_cast<TTestPanel*>(target); }
  void ExecuteTarget(TObject* target) override { Executed.push_back(target); }
  void UpdateTarget(TObject* target) override { Updated.push_back(target); }
};

// Without handlers of their own, actions go to the focused control; with them the control is not asked.
TEST_F(ActnListTest, ActionsWithoutHandlersGoToTheFocusedControl) {
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  form->Show();
  auto* panel = new TCopyPanel(form.get());
  panel->SetParent(form.get());
  TEditCopy copy(nullptr);
  TEditPaste paste(nullptr);
  EXPECT_FALSE(copy.Execute());  // nothing focused
  panel->SetFocus();
  ASSERT_TRUE(panel->Focused());
  EXPECT_TRUE(copy.Execute());
  EXPECT_EQ(panel->Copies, 1);
  EXPECT_FALSE(paste.Execute());  // the panel does not know it
  EXPECT_TRUE(copy.Update());
  EXPECT_FALSE(copy.Enabled());
  panel->HasSelection = true;
  copy.Update();
  EXPECT_TRUE(copy.Enabled());
  int own = 0;
  copy.OnExecute = [&](TObject*) { ++own; };
  EXPECT_TRUE(copy.Execute());
  EXPECT_EQ(std::vector<int>({own, panel->Copies}), std::vector<int>({1, 1}));

  // The base control carries out an action that handles it as its target.
  TTargetAction target(nullptr);
  EXPECT_TRUE(target.Execute());
  EXPECT_TRUE(target.Update());
  EXPECT_EQ(target.Executed, std::vector<TObject*>{panel});
  EXPECT_EQ(target.Updated, std::vector<TObject*>{panel});
}

}  // namespace
}  // namespace qz::ctltest
