// A control's drag through the mouse: the controls under it are asked (also in another top-level window),
// the cursor shows the answer, a release drops on an accepting control; Escape, refusal, automatic drag mode
// and the drag threshold. The 3-D look inherited from the parent, and streaming the new properties.
#include "platform/classes/Filers.h"
#include "tests/platform_controls/StdCtrlsTestSupport.h"
#include "tests/support/FormStream.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace qz::ctltest {
namespace {

// What the drag's events reported, one text per event.
struct DragLog {
  // Entries stay in the order the events ran, so comparing the whole list checks the sequence as
  // well as the contents.
  std::vector<std::string> lines;
  // An entry reads sender, event, other object, point, such as "Target enter Source 30,20". An
  // other object that is no component has no name and appears as "object", a null one as "nil".
  void Add(TObject* sender, const char* what, TObject* other, int x, int y) {
    auto* c = dynamic_cast<TComponent*>(other);
    lines.push_back(std::string(dynamic_cast<TComponent*>(sender)->Name().c_str()) + " " + what + " " +
                    (c ? c->Name().c_str() : other ? "object" : "nil") + " " + std::to_string(x) + "," +
                    std::to_string(y));
  }
};

// Whatever is neither enter nor leave is reported as "move".
const char* StateName(TDragState state) {
  return state == dsDragEnter ? "enter" : state == dsDragLeave ? "leave" : "move";
}

// Sets up three roles in two top-level windows: the source and the refusing label on the base
// fixture's form, the accepting panel on other_. Their handlers write to one log, so its order
// shows how the events of different controls follow each other.
class ControlDragTest : public StdCtrlsTest {
 protected:
  void SetUp() override {
    // The base comes first, since Add below needs the form that it sets up.
    StdCtrlsTest::SetUp();
    source_ = Named(Add<TTestPanel>(10, 10, 100, 50), "Source");
    refuser_ = Named(Add<TTestLabel>(10, 150, 100, 30), "Refuser");
    other_.reset(TForm::CreateNew(nullptr));
    other_->SetBounds(500, 50, 300, 200);
    target_ = Named(new TTestPanel(other_.get()), "Target");
    target_->SetParent(other_.get());
    target_->SetBounds(20, 20, 150, 100);
    other_->Show();
    Application->ProcessMessages();
    // The target accepts the source only; the refuser is asked and refuses.
    target_->OnDragOver = [this](TObject* s, TObject* src, int x, int y, TDragState st, bool& accept) {
      log_.Add(s, StateName(st), src, x, y);
      // Only the source control itself is accepted, so a drag that passes another object as its
      // source would be refused here.
      accept = src == source_;
    };
    refuser_->OnDragOver = [this](TObject* s, TObject* src, int x, int y, TDragState st, bool& accept) {
      log_.Add(s, StateName(st), src, x, y);
      accept = false;
    };
    // The list's type is given in full because the three pointers are of different classes and are
    // needed as TControl here.
    for (TControl* c : std::initializer_list<TControl*>{source_, target_, refuser_}) {
      c->OnDragDrop = [this](TObject* s, TObject* src, int x, int y) { log_.Add(s, "drop", src, x, y); };
      c->OnEndDrag = [this](TObject* s, TObject* t, int x, int y) { log_.Add(s, "end", t, x, y); };
      c->OnStartDrag = [this](TObject* s, TDragObject*&) { log_.Add(s, "start", nullptr, 0, 0); };
      // Mouse releases are logged too, so a list without an "up" proves that the drag kept the
      // release from the controls.
      c->OnMouseUp = [this](TObject* s, TMouseButton, TShiftState, int x, int y) { log_.Add(s, "up", nullptr, x, y); };
    }
  }
  void TearDown() override {
    other_.reset();
    StdCtrlsTest::TearDown();
  }
  template <class T>
  static T* Named(T* c, const char* name) {
    c->SetName(name);
    return c;
  }
  // A press on the source whose OnMouseDown begins the drag.
  void PressOnSource(TPoint p, bool immediate, int threshold = -1) {
    // The values are captured by copy because the handler stays on the source after this method
    // returns and runs at every later press. A threshold of -1 leaves the distance to the system's
    // setting.
    source_->OnMouseDown = [=, this](TObject*, TMouseButton, TShiftState, int, int) {
      source_->BeginDrag(immediate, threshold);
    };
    MouseAt(source_->Handle(), p, MouseAction::Down);
  }
  // Hands over the entries and leaves the log empty, so each comparison covers only what happened
  // since the last call.
  std::vector<std::string> Take() { return std::exchange(log_.lines, {}); }
  // The source's end without a target: a point of another control in the source's coordinates.
  std::string EndWithoutTarget(TControl* at, TPoint p) {
    // Going through screen coordinates also works between two windows. On one form: (5, 5) on the
    // refuser at (10, 150) is (15, 155) on the form, and so (5, 145) on the source at (10, 10).
    TPoint q = source_->ScreenToClient(at->ClientToScreen(p));
    return "Source end nil " + std::to_string(q.x) + "," + std::to_string(q.y);
  }

  // The forms own these controls. A test that deletes one sets its pointer to null, so that
  // nothing uses it afterwards.
  TTestPanel* source_ = nullptr;
  TTestLabel* refuser_ = nullptr;
  TTestPanel* target_ = nullptr;
  TOwned<TForm> other_;
  DragLog log_;
};

TEST_F(ControlDragTest, ADragAsksTheControlsUnderTheMouseAndDropsOnTheAcceptingOne) {
  // The move before the press lets the window set its own cursor, which is kept to check that the
  // drag puts it back at the end.
  MouseAt(source_->Handle(), {20, 20}, MouseAction::Move);
  HCURSOR before = GetCursor();  // the window's cursor
  PressOnSource({20, 20}, true);
  EXPECT_TRUE(source_->Dragging());
  EXPECT_EQ(Take(), std::vector<std::string>{"Source start nil 0,0"});
  // Over the source itself: nobody answers.
  EXPECT_EQ(GetCursor(), CursorHandleOf(crNo));

  // Into the other top-level window: the target accepts, the cursor is the drag cursor.
  MouseAt(target_->Handle(), {30, 20}, MouseAction::Move);
  // Entering a control asks it twice at the same point, first with enter and then with move.
  EXPECT_EQ(Take(), (std::vector<std::string>{"Target enter Source 30,20", "Target move Source 30,20"}));
  EXPECT_EQ(GetCursor(), CursorHandleOf(crDrag));
  // The cursor is looked up again at each move, so a change during the drag shows with the next
  // one.
  source_->SetDragCursor(crHandPoint);
  MouseAt(target_->Handle(), {31, 22}, MouseAction::Move);
  EXPECT_EQ(Take(), std::vector<std::string>{"Target move Source 31,22"});
  EXPECT_EQ(GetCursor(), CursorHandleOf(crHandPoint));

  // Over a graphic control that refuses: leave, enter, move and the refusing cursor.
  MouseAt(form_->Handle(), {15, 155}, MouseAction::Move);
  // The old control is left with the last point it saw, 31,22, before the new one is entered. The
  // label at (10, 150) sees the form's point (15, 155) as 5,5.
  EXPECT_EQ(Take(), (std::vector<std::string>{"Target leave Source 31,22", "Refuser enter Source 5,5",
                                              "Refuser move Source 5,5"}));
  EXPECT_EQ(GetCursor(), CursorHandleOf(crNo));

  // The release over the target drops there; the button's release reaches no control.
  MouseAt(target_->Handle(), {40, 25}, MouseAction::Move);
  // Throws away the entries for coming back to the target, so the next comparison holds only those
  // of the release.
  Take();
  MouseAt(target_->Handle(), {40, 25}, MouseAction::Up);
  // The target gets its leave before the drop, and the source hears last. After a drop the end
  // names the target and uses the target's coordinates.
  EXPECT_EQ(Take(), (std::vector<std::string>{"Target leave Source 40,25", "Target drop Source 40,25",
                                              "Source end Target 40,25"}));
  EXPECT_FALSE(source_->Dragging());
  EXPECT_EQ(GetCapture(), nullptr);
  // The capture is released and the cursor from before the press is back, so the drag leaves
  // nothing behind.
  EXPECT_EQ(GetCursor(), before);
}

TEST_F(ControlDragTest, RefusedAndCancelledDragsEndWithoutATargetInTheSourcesCoordinates) {
  // Released over a refusing control.
  PressOnSource({20, 20}, true);
  MouseAt(form_->Handle(), {15, 155}, MouseAction::Move);
  Take();
  MouseAt(form_->Handle(), {15, 155}, MouseAction::Up);
  // Without a target the end is told in the source's own coordinates: the form's point (15, 155)
  // less the source's position (10, 10) is 5,145.
  EXPECT_EQ(Take(), (std::vector<std::string>{"Refuser leave Source 5,5", "Source end nil 5,145"}));

  // Escape over an accepting control: no drop, and the later release reaches nobody.
  PressOnSource({20, 20}, true);
  MouseAt(target_->Handle(), {30, 20}, MouseAction::Move);
  Take();
  // The key goes to the form, not to the control under the mouse, and still ends the drag.
  PressKeys(form_->Handle(), VK_ESCAPE);
  EXPECT_FALSE(source_->Dragging());
  EXPECT_EQ(Take(), (std::vector<std::string>{"Target leave Source 30,20", EndWithoutTarget(target_, {30, 20})}));
  EXPECT_EQ(GetCapture(), nullptr);
  MouseAt(target_->Handle(), {30, 20}, MouseAction::Up);
  // The drag is over by now, so the release is an ordinary one: the target logs its "up" and no
  // drop.
  EXPECT_EQ(Take(), std::vector<std::string>{"Target up nil 30,20"});

  // EndDrag(false) over an accepting control cancels as well; EndDrag(true) drops.
  for (bool drop : {false, true}) {
    PressOnSource({20, 20}, true);
    MouseAt(target_->Handle(), {30, 20}, MouseAction::Move);
    Take();
    // Ending the drag from code takes the same path as the mouse: with true the target gets the
    // drop, with false the source's end has no target.
    source_->EndDrag(drop);
    const std::vector<std::string> expected =
        drop ? std::vector<std::string>{"Target leave Source 30,20", "Target drop Source 30,20", "Source end Target 30,20"}
             : std::vector<std::string>{"Target leave Source 30,20", EndWithoutTarget(target_, {30, 20})};
    EXPECT_EQ(Take(), expected);
    // The press is still open after EndDrag. Its release reaches the target as an ordinary "up",
    // which is thrown away so that the next round starts with an empty log.
    MouseAt(target_->Handle(), {30, 20}, MouseAction::Up);
    Take();
  }
}

TEST_F(ControlDragTest, ADragThatIsNotImmediateStartsAfterTheThreshold) {
  // The source answers here as well, so the moment the drag really starts shows without leaving
  // the control.
  source_->OnDragOver = [this](TObject* s, TObject* src, int x, int y, TDragState st, bool& accept) {
    log_.Add(s, StateName(st), src, x, y);
    accept = false;
  };
  struct Case {
    int threshold, expected;
  };
  // A given threshold is used as it is; with -1 the system's drag width takes its place.
  for (Case c : {Case{10, 10}, Case{-1, GetSystemMetrics(SM_CXDRAG)}}) {
    SCOPED_TRACE(c.threshold);
    const std::string at = std::to_string(20 + c.expected) + ",20";
    PressOnSource({20, 20}, false, c.threshold);
    // The drag counts as running, and OnStartDrag has run, from BeginDrag on. The threshold only
    // delays asking the controls.
    EXPECT_TRUE(source_->Dragging());
    EXPECT_EQ(Take(), std::vector<std::string>{"Source start nil 0,0"});
    // Each direction counts by itself: with a threshold of 10 the mouse goes to (29, 11), 9 across
    // and 9 up, and nothing starts, though the way along the diagonal is longer than 10. Exactly
    // 10 across, at (30, 20), is enough.
    MouseAt(source_->Handle(), {20 + c.expected - 1, 20 - c.expected + 1}, MouseAction::Move);
    EXPECT_TRUE(Take().empty());  // not started: nobody is asked
    MouseAt(source_->Handle(), {20 + c.expected, 20}, MouseAction::Move);
    EXPECT_EQ(Take(), (std::vector<std::string>{"Source enter Source " + at, "Source move Source " + at}));
    MouseAt(source_->Handle(), {20 + c.expected, 20}, MouseAction::Up);
    // The source refused, so it gets its leave and then an end without a target. Both show the
    // same point, since the mouse is over the source itself.
    EXPECT_EQ(Take(), (std::vector<std::string>{"Source leave Source " + at, "Source end nil " + at}));
  }
  // Released before it started: the drag ends without a target, nobody was asked.
  PressOnSource({20, 20}, false, 10);
  MouseAt(source_->Handle(), {22, 22}, MouseAction::Up);
  // Two pixels stay under the threshold of 10. The start still gets its matching end, with no
  // enter or leave between them.
  EXPECT_EQ(Take(), (std::vector<std::string>{"Source start nil 0,0", "Source end nil 22,22"}));
}

TEST_F(ControlDragTest, AutomaticDragModeStartsTheDragWithTheLeftPress) {
  int pressed = 0;
  // This handler only counts and does not call BeginDrag, so the drag can come from the automatic
  // mode alone.
  source_->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++pressed; };
  source_->SetDragMode(dmAutomatic);
  MouseAt(source_->Handle(), {20, 20}, MouseAction::Down);
  EXPECT_TRUE(source_->Dragging());
  EXPECT_EQ(pressed, 0);  // the press belongs to the drag
  MouseAt(target_->Handle(), {30, 20}, MouseAction::Move);
  MouseAt(target_->Handle(), {30, 20}, MouseAction::Up);
  // One list covers the whole drag: it has the same events in the same order as a drag begun by
  // hand.
  EXPECT_EQ(Take(), (std::vector<std::string>{"Source start nil 0,0", "Target enter Source 30,20",
                                              "Target move Source 30,20", "Target leave Source 30,20",
                                              "Target drop Source 30,20", "Source end Target 30,20"}));
  // Manual mode: the press is the control's.
  source_->SetDragMode(dmManual);
  ClickAt(source_->Handle(), {20, 20});
  EXPECT_EQ(pressed, 1);
  EXPECT_FALSE(source_->Dragging());
  // A form is not dragged.
  EXPECT_THROW(form_->BeginDrag(true), EInvalidOperation);
}

TEST_F(ControlDragTest, AHandlersDragObjectIsTheSourceTheTargetsSee) {
  // The object lives on the test's stack, so the drag may use it but must not delete it. It
  // chooses the cursor itself, depending on whether the control under the mouse accepts.
  struct TTextDrag : TDragObject {
    TCursor GetDragCursor(bool accepted, int, int) override { return accepted ? crMultiDrag : crNoDrop; }
  } object;
  // The handler fills the reference it is given, and this object then takes the source control's
  // place in the target's events.
  source_->OnStartDrag = [&](TObject*, TDragObject*& dragObject) { dragObject = &object; };
  target_->OnDragOver = [&](TObject*, TObject* src, int, int, TDragState, bool& accept) { accept = src == &object; };
  TObject* dropped = nullptr;
  target_->OnDragDrop = [&](TObject*, TObject* src, int, int) { dropped = src; };
  PressOnSource({20, 20}, true);
  // Over the source nobody accepts, so the object is asked with accepted false and gives the
  // refusing cursor.
  EXPECT_EQ(GetCursor(), CursorHandleOf(crNoDrop));
  MouseAt(target_->Handle(), {30, 20}, MouseAction::Move);
  EXPECT_EQ(GetCursor(), CursorHandleOf(crMultiDrag));
  MouseAt(target_->Handle(), {30, 20}, MouseAction::Up);
  EXPECT_EQ(dropped, &object);
}

TEST_F(ControlDragTest, FreeingTheTargetOrTheSourceDuringADragIsSafe) {
  PressOnSource({20, 20}, true);
  MouseAt(target_->Handle(), {30, 20}, MouseAction::Move);
  // The target is the control the drag is over at this moment, so the drag has to forget it before
  // the next mouse event, or it would send a leave to a freed control.
  delete target_;
  target_ = nullptr;
  // The point (50, 50) lay on the target, which covered 20 to 170 across and 20 to 120 down. Now
  // the bare form is there, so the drag ends without a target.
  MouseAt(other_->Handle(), {50, 50}, MouseAction::Up);
  EXPECT_FALSE(source_->Dragging());
  EXPECT_EQ(Take().back(), EndWithoutTarget(other_.get(), {50, 50}));

  PressOnSource({20, 20}, true);
  // Deleting the source must end its drag and release the capture. The mouse release that follows
  // finds no drag left and must not reach the freed panel.
  delete source_;
  source_ = nullptr;
  EXPECT_EQ(GetCapture(), nullptr);
  MouseAt(form_->Handle(), {20, 20}, MouseAction::Up);
}

TEST_F(ControlDragTest, Ctl3DFollowsTheParentUntilItIsSetAndReachesTheChildren) {
  auto* outer = Add<TTestPanel>(10, 10, 200, 200);
  auto* inner = new TTestPanel(form_.get());
  inner->SetParent(outer);
  int changes = 0;
  // The old procedure is kept and called for every message, so counting does not change how the
  // panel behaves. The panel has its parent already, so the insertion is not counted.
  TWndMethod old = inner->WindowProc;
  inner->WindowProc = [&](TMessage& m) {
    if (m.Msg == CM_CTL3DCHANGED) ++changes;
    old(m);
  };
  EXPECT_TRUE(inner->Ctl3D());
  EXPECT_TRUE(inner->ParentCtl3D());

  // Setting the value cuts outer off from its own parent, but inner still follows and gets exactly
  // one notice.
  outer->SetCtl3D(false);
  EXPECT_FALSE(outer->ParentCtl3D());
  EXPECT_FALSE(inner->Ctl3D());
  EXPECT_TRUE(inner->ParentCtl3D());
  EXPECT_EQ(changes, 1);
  // A control inserted into a flat parent is flat.
  auto* late = new TTestPanel(form_.get());
  late->SetParent(outer);
  EXPECT_FALSE(late->Ctl3D());

  // Set on the control, it no longer follows; back to ParentCtl3D, it takes the parent's value again.
  inner->SetCtl3D(true);
  EXPECT_FALSE(inner->ParentCtl3D());
  outer->SetCtl3D(true);
  // Two changes of the parent pass inner by, for it has its own value now.
  outer->SetCtl3D(false);
  EXPECT_TRUE(inner->Ctl3D());
  inner->SetParentCtl3D(true);
  EXPECT_FALSE(inner->Ctl3D());
  // One notice came from the parent's first change, one from inner's own SetCtl3D(true) and one
  // from following the parent again, which made it flat.
  EXPECT_EQ(changes, 3);
}

// Owns panels and writes them as its children; publishes handlers for their drag events.
class TDragHolder : public TComponent {
  QZ_CLASS(TDragHolder, TComponent)

 public:
  using TComponent::TComponent;
  // Records the handlers that ran on this holder, so a test can tell which of two holders the
  // events are bound to.
  std::vector<std::string> Seen;
  void PanelDragDrop(TObject*, TObject*, int x, int y) { Seen.push_back("drop " + std::to_string(x)); }
  void PanelDragOver(TObject*, TObject*, int, int, TDragState, bool&) { Seen.push_back("over"); }
  void PanelEndDrag(TObject*, TObject*, int, int) { Seen.push_back("end"); }
  void PanelStartDrag(TObject*, TDragObject*&) { Seen.push_back("start"); }
  // Passes on the components it owns, not those placed on it, so panels without a parent are
  // written too.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) override {
    for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
  }
  // The names given here stand for the handlers in the stream: writing needs a method's name, and
  // reading needs the method for that name.
  static void Publish(TPublisher<TDragHolder>& p) {
    p.Method("PanelDragDrop", &TDragHolder::PanelDragDrop);
    p.Method("PanelDragOver", &TDragHolder::PanelDragOver);
    p.Method("PanelEndDrag", &TDragHolder::PanelEndDrag);
    p.Method("PanelStartDrag", &TDragHolder::PanelStartDrag);
  }
};

TEST_F(ControlDragTest, DragPropertiesEventsAndCtl3DSurviveStreamingAndDefaultsAreNotWritten) {
  const std::vector<const char*> props = {"DragKind", "DragMode", "DragCursor", "Ctl3D", "ParentCtl3D"};
  const std::vector<const char*> events = {"OnDragDrop", "OnDragOver", "OnEndDrag", "OnStartDrag"};
  TDragHolder written(nullptr);
  auto* plain = Named(new TTestPanel(&written), "Plain");
  auto* changed = Named(new TTestPanel(&written), "Changed");
  changed->SetDragKind(dkDock);
  changed->SetDragMode(dmAutomatic);
  changed->SetDragCursor(crHandPoint);
  // Setting Ctl3D also turns ParentCtl3D off, so four calls change all five properties.
  changed->SetCtl3D(false);
  // Skipping the two letters "On" gives the handler's name: "OnDragDrop" becomes "PanelDragDrop".
  for (const char* event : events) SetMethodProp(changed, event, &written, std::string("Panel") + (event + 2));

  TStringStream stream;
  WriteComponentToStream(&stream, &written);
  const std::string form = stream.DataString();
  // Plain is written before Changed, so the text up to that name holds the unchanged panel and
  // nothing of the other.
  const std::string plainPart = form.substr(0, form.find("Changed"));
  for (const char* name : props) EXPECT_FALSE(FormHoldsProperty(plainPart, name)) << name;
  for (const char* name : events) EXPECT_TRUE(FormHoldsProperty(form, name)) << name;

  // Writing left the stream at its end, so it has to go back to the start before it can be read.
  stream.SetPosition(0);
  TDragHolder read(nullptr);
  ReadComponentFromStream(&stream, &read);
  auto* copy = dynamic_cast<TTestPanel*>(read.FindComponent("Changed"));
  auto* plainCopy = dynamic_cast<TTestPanel*>(read.FindComponent("Plain"));
  // A panel that was not read back would be null, and everything below uses both, so the test
  // stops here.
  ASSERT_TRUE(copy && plainCopy);
  EXPECT_EQ(PropertyTexts(copy, props), PropertyTexts(changed, props));
  EXPECT_EQ(PropertyTexts(plainCopy, props), PropertyTexts(plain, props));
  // The plain values guard against both panels being wrong in the same way. The hand cursor comes
  // out as its number, and ParentCtl3D is False through SetCtl3D.
  EXPECT_EQ(PropertyTexts(copy, props), (std::vector<AnsiString>{"dkDock", "dmAutomatic", "-21", "False", "False"}));
  TDragObject* object = nullptr;
  bool accept = false;
  // The events are called directly, with no mouse involved, to show that each is bound to the
  // right method. The x of 7 has to arrive in the drop's entry.
  copy->OnStartDrag(copy, object);
  copy->OnDragOver(copy, nullptr, 0, 0, dsDragMove, accept);
  copy->OnDragDrop(copy, nullptr, 7, 0);
  copy->OnEndDrag(copy, nullptr, 0, 0);
  // The entries stand in the new holder, so the handlers were bound to the object that was read,
  // not to the one that was written.
  EXPECT_EQ(read.Seen, (std::vector<std::string>{"start", "over", "drop 7", "end"}));
}

}  // namespace
}  // namespace qz::ctltest
