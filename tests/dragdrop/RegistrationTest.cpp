// Which windows a drop target is registered on, through windows made anew, and what it takes by Assign.
#include "dragdrop/DragDropText.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qz {
namespace {

// Checks on which windows a drop target is really registered, and what text it holds after an
// assignment. The fixture shows a form with two edits. The tests change a target through Register,
// SetTarget, Unregister and Assign, then compare the window's own registration with TargetCount
// and the number of proxy children. Drags are made of simulated mouse input that the source's
// Execute works through. Pump empties the message queue between steps, so that window changes are
// complete before the next check reads a handle.
void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(100, 100, 400, 300);
    a_ = NewEdit(10);
    b_ = NewEdit(200);
    form_->Show();
    Pump();
  }
  void TearDown() override {
    // The form owns both edits, so a_ and b_ are dangling from here on; the next test makes its
    // own in SetUp.
    form_.reset();
    Pump();
  }
  TEdit* NewEdit(int left) {
    auto* edit = new TEdit(form_.get());
    edit->SetParent(form_.get());
    edit->SetBounds(left, 10, 150, 24);
    return edit;
  }
  // Counts direct children only; the bool from Is adds 0 or 1 for each.
  int Proxies(TWinControl* control) {
    int n = 0;
    for (int i = 0; i < control->ControlCount(); ++i) n += control->Controls(i)->Is<TWinControlProxy>();
    return n;
  }
  // Presses on a, moves onto b and releases there: a drag of the source over the form.
  TDragResult DragFromAToB(TCustomDropSource& source) {
    SimulateMouse(a_->Handle(), POINT{5, 5}, MouseAction::Down);
    // Only the press is handled here. The moves and the release get no Pump of their own, so that
    // Execute finds them as its drag; pumped earlier, the release would be over before the drag
    // began.
    Pump();
    SimulateMouse(a_->Handle(), POINT{60, 8}, MouseAction::Move);
    SimulateMouse(b_->Handle(), POINT{5, 5}, MouseAction::Move);
    SimulateMouse(b_->Handle(), POINT{8, 6}, MouseAction::Up);
    TDragResult result = source.Execute();
    Pump();
    return result;
  }
  TOwned<TForm> form_;
  TEdit* a_ = nullptr;
  TEdit* b_ = nullptr;
};

TEST_F(RegistrationTest, RegisterAddsOrReplacesByMultiTargetAndSettingTargetReplacesAll) {
  struct Case {
    const char* name;
    bool multi, loading;
    // In single mode Register(b) takes the target off a, and Register(nullptr) clears it; in multi
    // mode the first adds and the second changes nothing. SetTarget leaves only the last control
    // in both modes. While loading, both calls add, so a and b stay registered whatever the mode.
    std::function<void(TCustomDropTarget&, TEdit*, TEdit*)> steps;
    bool aRegistered, bRegistered;
  } cases[] = {
      {"register a, b", false, false, [](auto& t, auto* a, auto* b) { t.Register(a), t.Register(b); }, false, true},
      {"register a, b, multi", true, false, [](auto& t, auto* a, auto* b) { t.Register(a), t.Register(b); }, true, true},
      {"target a, b", false, false, [](auto& t, auto* a, auto* b) { t.SetTarget(a), t.SetTarget(b); }, false, true},
      {"target a, b, multi", true, false, [](auto& t, auto* a, auto* b) { t.SetTarget(a), t.SetTarget(b); }, false, true},
      {"register a, none", false, false, [](auto& t, auto* a, auto*) { t.Register(a), t.Register(nullptr); }, false, false},
      {"register a, none, multi", true, false, [](auto& t, auto* a, auto*) { t.Register(a), t.Register(nullptr); }, true, false},
      {"register a, b while loading", false, true, [](auto& t, auto* a, auto* b) { t.Register(a), t.Register(b); }, true, true},
      {"target a, b while loading, multi", true, true, [](auto& t, auto* a, auto* b) { t.SetTarget(a), t.SetTarget(b); }, true, true},
      {"unknown control unregistered", false, false, [](auto& t, auto* a, auto* b) { t.Register(a), t.Unregister(b); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new target for each case: its destructor takes it off both edits, so no registration
    // reaches the next case and the proxy count after the loop can be 0.
    TDropTextTarget target(nullptr);
    target.MultiTarget = c.multi;
    target.SetLoading(c.loading);
    c.steps(target, a_, b_);
    // The registration holds the interface pointer, which may differ from the address of the whole
    // object, so the comparison needs this conversion.
    IDropTarget* self = &target;
    EXPECT_EQ(RegisteredDropTarget(a_->Handle()) == self, c.aRegistered);
    EXPECT_EQ(RegisteredDropTarget(b_->Handle()) == self, c.bRegistered);
    // The count must agree with the windows: "register a, b, multi" gives 1 + 1 = 2, "register a,
    // none" gives 0.
    EXPECT_EQ(target.TargetCount(), int{c.aRegistered} + int{c.bRegistered});
  }
  EXPECT_EQ(Proxies(a_) + Proxies(b_), 0);  // every target took its proxies along
}

// The proxy registers the target again on the window a new border style makes; without it the form is deaf.
TEST_F(RegistrationTest, AFormMadeAnewStillTakesDropsThroughItsProxy) {
  for (bool autoRegister : {true, false}) {
    SCOPED_TRACE(autoRegister ? "AutoRegister" : "on the handle");
    TDropTextSource source(nullptr);
    source.SetText("Hallo");
    TDropTextTarget target(nullptr);
    target.AutoRegister = autoRegister;
    target.SetTarget(form_.get());
    // Without AutoRegister the target sits on the present window handle alone, with no proxy child
    // to notice a new one.
    EXPECT_EQ(Proxies(form_.get()), autoRegister ? 1 : 0);
    std::string dropped;
    // The text is copied while the drop is handled; dropped stays empty if no drop arrives.
    target.OnDrop = [&](TObject*, TShiftState, POINT, DWORD&) { dropped = target.Text(); };
    HWND before = form_->Handle();
    // Both passes share the form, so the style is toggled: a fixed style would change nothing in
    // the second pass and the window would not be made anew.
    form_->SetBorderStyle(form_->BorderStyle() == bsSizeable ? bsSingle : bsSizeable);
    Pump();
    // With the old handle still in use the results below would prove nothing, hence the assertion
    // that ends the test.
    ASSERT_NE(form_->Handle(), before);
    // The edits under the pointer are not registered themselves, so the drop has to reach the form
    // around them. In the second pass the new window has no target and the drag ends as cancelled.
    EXPECT_EQ(DragFromAToB(source), autoRegister ? drCopy : drCancel);
    EXPECT_EQ(dropped, autoRegister ? "Hallo" : "");
    target.Unregister(form_.get());
    EXPECT_EQ(Proxies(form_.get()), 0);
    EXPECT_EQ(RegisteredDropTarget(form_->Handle()), nullptr);
    EXPECT_EQ(target.TargetCount(), 0);
  }
}

TEST_F(RegistrationTest, AssignTakesClipboardTextAndASourcesDataAndRefusesOtherObjects) {
  TDropTextTarget target(nullptr);
  Clipboard()->SetAsText("vom Klemmbrett");
  target.Assign(Clipboard());
  EXPECT_EQ(target.Text(), "vom Klemmbrett");
  // The target keeps the text but no hold on the data object it was read from; the same is checked
  // after the source.
  EXPECT_EQ(target.DataObject(), nullptr);

  TDropTextSource source(nullptr);
  source.SetText("aus der Quelle");
  target.Assign(&source);
  EXPECT_EQ(target.Text(), "aus der Quelle");
  EXPECT_EQ(target.DataObject(), nullptr);

  TFont font;
  try {
    target.Assign(&font);
    // Reached only if Assign returns normally. It records the failure without throwing, so the
    // handler below sees nothing but exceptions from Assign.
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TFont kann nicht zu TDropTextTarget zugewiesen werden");
  }
  EXPECT_EQ(target.Text(), "aus der Quelle");  // the data stay

  TDropTextSource empty(nullptr);  // a data object without data: the assignment error, the data object gone
  EXPECT_THROW(target.Assign(&empty), EConvertError);
  EXPECT_EQ(target.DataObject(), nullptr);
}

}  // namespace
}  // namespace qz
