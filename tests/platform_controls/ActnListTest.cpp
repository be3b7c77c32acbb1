// Actions, their links and action lists.
#include "platform/controls/ActnList.h"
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

}  // namespace
}  // namespace qz::ctltest
