// What the EC choice edits add: the grey placeholder, dragging the selection onto another EC edit and Enter
// moving through the owner's tab order.
#include "edits/ECChoice.h"
#include "edits/IEditTools.h"
#include "platform/gui/WinUser.h"
#include "tests/edits/EditsTestSupport.h"

#include <vector>

namespace qz::edittest {
namespace {

// Checks EC choice edits on a shown form from the outside, by the pixels they paint and by
// simulated mouse and key input. The base fixture supplies the pixel count and the mouse helper.
// One derived fixture selects a word in a source edit and drags it along a path of points, the
// other lines up controls that the tab order must stop at or pass over. The helpers let the
// application process its messages after input, so that an expectation sees the finished effect.
class ECChoiceAdditionsTest : public EditsTest {
 protected:
  void SetUp() override {
    EditsTest::SetUp();
    InitEditControls();
    form_->Show();
  }
  // Grey pixels of the edit's client area right of `from` (the placeholder's, smoothed on white) and the
  // leftmost of them (-1 without); the focus is elsewhere, so no caret shows.
  int GreyPixels(TWinControl* c, int& left, int from = 0) {
    // Made on first use only. The navigation tests never call this function, so no extra edit gets
    // into their tab order.
    if (!sink_) sink_ = Add<TEdit>(200, 200, 40, 21);
    sink_->SetFocus();
    c->Repaint();
    Application->ProcessMessages();
    HDC dc = GetDC(c->Handle());
    int count = 0;
    bool dark = false;
    left = -1;
    for (int y = 0; y < c->ClientHeight(); ++y)
      for (int x = from; x < c->ClientWidth(); ++x) {
        const COLORREF p = GetPixel(dc, x, y);
        const int v = GetRValue(p);
        // Coloured pixels and near-white ones from 0xF0 up are background, not letters.
        if (v != GetGValue(p) || v != GetBValue(p) || v >= 0xF0) continue;
        dark = dark || v < 0x80;  // darker than the placeholder: text
        ++count;
        if (left < 0 || x < left) left = x;
      }
    ReleaseDC(c->Handle(), dc);
    // One dark pixel is enough to return -1, so a caller can tell typed text from a placeholder (a
    // positive count) and from an empty field (0).
    return dark ? -1 : count;
  }
  TEdit* sink_ = nullptr;
  static void Mouse(TWinControl* c, TPoint p, MouseAction action) {
    SimulateMouse(c->Handle(), POINT{p.x, p.y}, action);
  }
};

TEST_F(ECChoiceAdditionsTest, ThePlaceholderShowsInGreyWhileTheTextIsEmpty) {
  auto* edit = Add<TECCustomChoiceEdit>(8, 8, 160, 21);
  edit->SetButtonExist(false);  // its shadow is grey too
  int left = 0;
  EXPECT_EQ(GreyPixels(edit, left), 0) << "no placeholder";
  edit->SetEmptyText("Eingabe");
  EXPECT_GT(GreyPixels(edit, left), 20);
  EXPECT_GE(left, 2);
  EXPECT_LT(left, 6);
  // GreyPixels has moved the focus to the sink, so the edit needs it back before keys are typed.
  edit->SetFocus();
  TypeKeys(edit, "a");
  EXPECT_EQ(GreyPixels(edit, left), -1) << "one character typed: black text";
  // Counting starts at x = 16, to the right of the typed letter, so only a placeholder left
  // standing could be found there.
  EXPECT_EQ(GreyPixels(edit, left, 16), 0) << "and no placeholder beside it";
  edit->SetFocus();
  TypeKeys(edit, "\b");
  EXPECT_GT(GreyPixels(edit, left), 20) << "all deleted";
  TBitmap tick;
  tick.SetSize(10, 10);
  // A white glyph adds no grey pixels of its own, so the leftmost grey one still belongs to the
  // placeholder.
  tick.Canvas()->Brush()->SetColor(clWhite);
  tick.Canvas()->FillRect(TRect{0, 0, 10, 10});
  edit->SetCheckGlyph(&tick);
  EXPECT_GT(GreyPixels(edit, left), 20);
  EXPECT_GE(left, 26) << "behind the tick glyph";
  // 500 letters are far wider than the 160 pixel edit, so the text has to be cut off at its edge
  // and still be drawn.
  edit->SetEmptyText(AnsiString(500, 'W'));
  EXPECT_GT(GreyPixels(edit, left), 20) << "clipped to the edit";
}

class ECDragTest : public ECChoiceAdditionsTest {
 protected:
  void SetUp() override {
    ECChoiceAdditionsTest::SetUp();
    source_ = Add<TECCustomChoiceEdit>(8, 8, 120, 21);
    target_ = Add<TECCustomChoiceEdit>(8, 50, 120, 21);
    readOnly_ = Add<TECCustomChoiceEdit>(8, 90, 120, 21);
    plain_ = Add<TEdit>(8, 130, 120, 21);
    for (TECCustomChoiceEdit* e : {source_, target_, readOnly_}) {
      e->SetDataDraggingEnabled(true);
      e->SetButtonExist(false);
    }
    readOnly_->SetReadOnly(true);
    target_->SetText("alt");
    readOnly_->SetText("fest");
    source_->SetText("Hallo Welt");
    source_->SetFocus();
    Application->ProcessMessages();
    // "Hallo " takes six characters, so start 6 and length 4 select "Welt". This comes last, after
    // focus and pending messages, so that nothing in the setup disturbs the selection.
    source_->SetSelStart(6);
    source_->SetSelLength(4);
  }
  // A point of another control in the source's client coordinates.
  TPoint Over(TControl* c) { return source_->ScreenToClient(c->ClientToScreen(TPoint{20, 8})); }
  // Presses in the source, moves past the drag rectangle and on through the points, releases at the last.
  void Drag(const std::vector<TPoint>& path) {
    const TPoint start{30, 8};
    Mouse(source_, start, MouseAction::Down);
    Mouse(source_, TPoint{start.x + 10, start.y}, MouseAction::Move);
    Application->ProcessMessages();
    // Messages are processed after each point, so every control on the way sees the pointer before
    // the next move.
    for (TPoint p : path) {
      Mouse(source_, p, MouseAction::Move);
      Application->ProcessMessages();
    }
    // The path must hold at least one point, since back() on an empty vector is undefined.
    Mouse(source_, path.back(), MouseAction::Up);
    Application->ProcessMessages();
  }
  TECCustomChoiceEdit *source_ = nullptr, *target_ = nullptr, *readOnly_ = nullptr;
  TEdit* plain_ = nullptr;
};

TEST_F(ECDragTest, TheSelectionDroppedOnAnotherEcEditReplacesItsText) {
  Drag({Over(target_)});
  EXPECT_EQ(target_->Text(), "Welt");
  // The drop copies: the target's "alt" gives way to "Welt", while the source keeps its whole
  // text.
  EXPECT_EQ(source_->Text(), "Hallo Welt");
  EXPECT_FALSE(source_->DragActive());
  EXPECT_EQ(source_->DragImage(), nullptr);
  // A capture kept after the drop would go on sending mouse input to the source.
  EXPECT_NE(GetCapture(), source_->Handle());
}

// While dragging, the selection on a raised face follows the pointer in a window of its own, hot spot (2, 8).
TEST_F(ECDragTest, TheDragImageShowsTheSelectionAtThePointer) {
  // The steps of Drag are written out here because the image window has to be examined between the
  // last move and the release.
  Mouse(source_, TPoint{30, 8}, MouseAction::Down);
  Mouse(source_, TPoint{40, 8}, MouseAction::Move);
  Application->ProcessMessages();
  const TPoint over = Over(target_);
  Mouse(source_, over, MouseAction::Move);
  Application->ProcessMessages();
  ASSERT_TRUE(source_->DragActive());
  const HWND window = source_->DragImage()->DragWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  const TPoint pointer = source_->ClientToScreen(over);
  RECT r{};
  GetWindowRect(window, &r);
  EXPECT_EQ(r.left, pointer.x - 2);
  EXPECT_EQ(r.top, pointer.y - 8);
  EXPECT_EQ(r.bottom - r.top, 20);
  EXPECT_GT(r.right - r.left, 27);
  EXPECT_LE(r.right - r.left, 200);
  HDC dc = GetDC(window);
  int text = 0;
  // Five pixels at the sides and two at top and bottom are left out, so the raised edge is not
  // counted as letters.
  for (int x = 5; x < r.right - r.left - 5; ++x)
    for (int y = 2; y < 18; ++y) text += GetRValue(GetPixel(dc, x, y)) < 0x60;
  EXPECT_EQ(GetPixel(dc, 2, 10), ColorToRGB(clBtnFace)) << "the face left of the text";
  ReleaseDC(window, dc);
  EXPECT_GT(text, 10) << "the selection's letters";
  // The pointer lies inside the image at its hot spot, so finding the target there shows that the
  // window lets input through. Otherwise a search for the control under the pointer would meet the
  // image.
  EXPECT_EQ(WindowFromPoint(POINT{pointer.x, pointer.y}), target_->Handle()) << "the image takes no input";
  Mouse(source_, over, MouseAction::Up);
  Application->ProcessMessages();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(target_->Text(), "Welt");
}

TEST_F(ECDragTest, ReadOnlyPlainOrNoTargetChangesNothing) {
  // Two of the paths cross the valid target first and end elsewhere. Only the place of the release
  // counts, so a target merely passed must stay unchanged.
  const struct {
    const char* what;
    std::vector<TPoint> path;
  } cases[] = {
      {"read-only", {Over(readOnly_)}},
      {"plain edit", {Over(target_), Over(plain_)}},
      {"outside the form", {Over(target_), TPoint{-3000, -3000}}},
  };
  for (const auto& c : cases) {
    Drag(c.path);
    EXPECT_EQ(target_->Text(), "alt") << c.what;
    EXPECT_EQ(readOnly_->Text(), "fest") << c.what;
    EXPECT_EQ(plain_->Text(), "") << c.what;
    EXPECT_FALSE(source_->DragActive()) << c.what;
    // The next case drags the selection again, so it is set anew after each release.
    source_->SetSelStart(6);
    source_->SetSelLength(4);
  }
}

TEST_F(ECDragTest, WithoutSelectionOrSwitchedOffTheMouseSelectsAsUsual) {
  for (bool enabled : {true, false}) {
    source_->SetDataDraggingEnabled(enabled);
    // Each round lacks one condition: first dragging is on but nothing is selected, then four
    // characters are selected but dragging is off.
    source_->SetSelLength(enabled ? 0 : 4);
    Drag({Over(target_)});
    EXPECT_EQ(target_->Text(), "alt") << enabled;
    EXPECT_FALSE(source_->DragStarted()) << enabled;
  }
}

TEST_F(ECDragTest, TheEventsAcceptOtherTargetsAndCarryData) {
  int overs = 0, cancels = 0;
  AnsiString dropped;
  // The handler names a control that is no EC edit and puts its own data in place of the
  // selection.
  source_->OnDragOverData = [&](bool& accept, TControl*& control, AnsiString& data, TPoint) {
    ++overs;
    accept = true;
    control = plain_;
    data = "Daten";
  };
  source_->OnDragDropData = [&](bool& accept, TControl*& control, AnsiString& data, TPoint) {
    // What the handler for moving has set arrives here again, so dropped stays empty unless
    // acceptance, control and data all come through.
    if (accept && control == plain_) dropped = data;
  };
  source_->OnDragOverCancel = [&](TControl*&) { ++cancels; };
  Drag({Over(plain_)});
  // The short first move inside the source, which starts the drag, is not reported; only the one
  // over plain_ is.
  EXPECT_EQ(overs, 1);
  EXPECT_EQ(dropped, "Daten");
  EXPECT_EQ(cancels, 2) << "the control changed while moving, and the drop";
  EXPECT_EQ(plain_->Text(), "") << "the application drops, not the edit";
}

class ECNavigationTest : public ECChoiceAdditionsTest {
 protected:
  void SetUp() override {
    ECChoiceAdditionsTest::SetUp();
    // The controls are created in tab order from top to bottom, with those to be skipped between
    // plain_ and last_.
    first_ = Add<TECCustomChoiceEdit>(8, 8, 100, 21);
    plain_ = Add<TEdit>(8, 32, 100, 21);
    readOnly_ = Add<TECCustomChoiceEdit>(8, 56, 100, 21);
    disabled_ = Add<TEdit>(8, 80, 100, 21);
    hidden_ = Add<TEdit>(8, 104, 100, 21);
    noStop_ = Add<TEdit>(8, 128, 100, 21);
    last_ = Add<TECComboBox>(8, 152, 100, 21);
    readOnly_->SetReadOnly(true);
    disabled_->SetEnabled(false);
    hidden_->SetVisible(false);
    noStop_->SetTabStop(false);
    first_->SetFocus();
    Application->ProcessMessages();
  }
  void Enter(TWinControl* c, bool shift = false) {
    // Shift goes down before Return and up after it, so the edit sees it held for the whole
    // keystroke and later calls start without it.
    if (shift) SimulateKey(c->Handle(), VK_SHIFT, true);
    SimulateKey(c->Handle(), VK_RETURN, true, "\r");
    SimulateKey(c->Handle(), VK_RETURN, false);
    if (shift) SimulateKey(c->Handle(), VK_SHIFT, false);
    Application->ProcessMessages();
  }
  TECCustomChoiceEdit *first_ = nullptr, *readOnly_ = nullptr;
  TEdit *plain_ = nullptr, *disabled_ = nullptr, *hidden_ = nullptr, *noStop_ = nullptr;
  TECComboBox* last_ = nullptr;
};

TEST_F(ECNavigationTest, FindNextControlWalksTheOwnersTabOrder) {
  // With tabStopOnly false, noStop_ becomes reachable, but read-only, disabled and hidden controls
  // are still passed over. Without a starting control the walk begins at the first one, or
  // backwards at the last.
  const struct {
    TWinControl* from;
    bool forward, tabStopOnly;
    TWinControl* next;
  } cases[] = {
      {first_, true, true, plain_},
      {plain_, true, true, last_},  // read-only EC edit, disabled, hidden and no tab stop skipped
      {plain_, true, false, noStop_},
      {last_, true, true, first_},  // wraps
      {first_, false, true, last_},
      {last_, false, true, plain_},
      {nullptr, true, true, first_},
      {nullptr, false, true, last_},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_->FindNextControl(c.from, c.forward, c.tabStopOnly), c.next)
        << (c.from ? c.from->Name().c_str() : "none") << c.forward << c.tabStopOnly;
  }
  // An owner that is no windowed control has no tab order.
  TECCustomChoiceEdit unowned(nullptr);
  // first_ is a valid starting point, so the null comes from the missing owner alone.
  EXPECT_EQ(unowned.FindNextControl(first_, true, true), nullptr);
}

TEST_F(ECNavigationTest, EnterMovesOnAndOnSelectNextMayVetoOrRedirect) {
  Enter(first_);
  EXPECT_TRUE(plain_->Focused());
  last_->SetFocus();
  Application->ProcessMessages();
  Enter(last_);
  EXPECT_TRUE(first_->Focused()) << "wraps to the first";
  Enter(first_, true);
  EXPECT_TRUE(last_->Focused()) << "Shift+Enter goes back";
  bool accept = false;
  TWinControl* redirect = nullptr;
  // The handler reads accept and redirect by reference, so the test changes its answer between key
  // presses without assigning it again.
  first_->OnSelectNext = [&](TWinControl*& source, TWinControl*& dest, Word key, bool& ok) {
    EXPECT_EQ(source, first_);
    EXPECT_EQ(key, VK_RETURN);
    ok = accept;
    if (redirect) dest = redirect;
  };
  first_->SetFocus();
  Application->ProcessMessages();
  Enter(first_);
  EXPECT_TRUE(first_->Focused()) << "vetoed";
  accept = true;
  redirect = noStop_;
  Enter(first_);
  // A redirect is followed even to a control without a tab stop, which the ordinary walk skips.
  EXPECT_TRUE(noStop_->Focused()) << "redirected";
}

}  // namespace
}  // namespace qz::edittest
