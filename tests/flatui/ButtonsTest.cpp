#include "datagrid/DataGrid.h"
#include "flatui/FlatControls.h"
#include "platform/controls/FormImage.h"
#include "platform/controls/StdCtrls.h"
#include "tests/flatui/FlatTestSupport.h"
#include "tests/support/SimulatedInput.h"

#include <chrono>
#include <string>
#include <thread>

namespace qz::flattest {
namespace {

class FlatButtonTest : public GuiTest {
 protected:
  void SetUp() override {
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(0, 0, 300, 200);
    form_->SetColor(0xE1EAEB);
  }
  template <class T>
  T* Add(int left, int top, const char* caption = "") {
    T* b = new T(form_.get());
    b->SetParent(form_.get());
    b->SetBounds(left, top, 80, 25);
    b->SetCaption(caption);
    return b;
  }
  void ShowForm() {
    form_->Show();
    Application->ProcessMessages();
  }
  static TOwned<TBitmap> Glyph(int w, int h) {
    TOwned<TBitmap> b(new TBitmap);
    b->SetSize(w, h);
    return b;
  }
  TOwned<TForm> form_;
};

TEST_F(FlatButtonTest, NumGlyphsFromGlyphWidth) {
  TFlatButton* b = Add<TFlatButton>(0, 0);
  struct Case {
    int width, height, expected;
  } cases[] = {{64, 16, 4}, {80, 16, 1}, {4096, 16, 1}, {32, 16, 2}, {50, 16, 2}, {0, 0, 2}};
  for (const Case& c : cases) {
    auto glyph = Glyph(c.width, c.height);
    b->SetGlyph(glyph.get());
    EXPECT_EQ(b->NumGlyphs(), c.expected) << c.width << "x" << c.height;
  }
  b->SetNumGlyphs(7);  // a stored count outside 1..4
  EXPECT_EQ(b->NumGlyphs(), 1);
  // A 4096 x 16 glyph paints as one image.
  auto wide = Glyph(4096, 16);
  b->SetGlyph(wide.get());
  ShowForm();
  b->Repaint();
  TFlatSpeedButton* s = Add<TFlatSpeedButton>(0, 40);
  s->SetGlyph(wide.get());
  EXPECT_EQ(s->NumGlyphs(), 1);
}

TEST_F(FlatButtonTest, PropertyBoundsAndBadInput) {
  TFlatButton* b = Add<TFlatButton>(0, 0);
  b->SetRound(150);
  EXPECT_EQ(b->Round(), 100);
  b->SetRound(-5);
  EXPECT_EQ(b->Round(), 0);
  b->SetMargin(-2);
  EXPECT_EQ(b->Margin(), -1);
  b->SetMargin(30);
  EXPECT_EQ(b->Margin(), 30);
  b->SetDown(true);  // GroupIndex 0: never down
  EXPECT_FALSE(b->Down());
  TFlatSpeedButton* s = Add<TFlatSpeedButton>(0, 40);
  s->SetBounds(0, 40, 25, 25);
  s->SetRound(5);
  s->SetRound(5);
  EXPECT_EQ(s->Width(), 26);
  EXPECT_EQ(s->Height(), 26);
  // Empty glyph and caption, odd widths, a rounded shape: painting lays out nothing and does not fail.
  auto odd = Glyph(33, 16);
  b->SetGlyph(odd.get());
  b->SetRound(8);
  ShowForm();
  b->Repaint();
  b->SetRound(0);
  b->Repaint();
  s->Repaint();
}

// A 33-pixel glyph of two images: the disabled image is the rest from column 16 on, column 32 included;
// a rounded speed button leaves its corners to the parent.
TEST_F(FlatButtonTest, LastGlyphReachesTheRightEdgeAndRoundCorners) {
  TOwned<TBitmap> glyph = Glyph(33, 16);
  glyph->Canvas()->Brush()->SetColor(clOlive);  // bottom-left pixel: the mask colour
  glyph->Canvas()->FillRect(Rect(0, 0, 33, 16));
  glyph->Canvas()->Brush()->SetColor(clBlue);
  glyph->Canvas()->FillRect(Rect(16, 0, 32, 8));
  glyph->Canvas()->Brush()->SetColor(clRed);
  glyph->Canvas()->FillRect(Rect(32, 0, 33, 8));
  TFlatButton* b = Add<TFlatButton>(0, 0);
  b->SetBounds(0, 0, 40, 40);
  b->SetGlyph(glyph.get());
  b->SetNumGlyphs(2);
  b->SetEnabled(false);
  TFlatSpeedButton* s = Add<TFlatSpeedButton>(100, 0);
  s->SetBounds(100, 0, 40, 30);
  s->SetColor(clYellow);
  s->SetRound(12);
  ShowForm();
  const PixelBuffer img = RenderControl(form_.get());
  int red = 0, blue = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      red += PixelAt(img, x, y) == clRed;
      blue += PixelAt(img, x, y) == clBlue;
    }
  EXPECT_GT(red, 0);
  EXPECT_GT(blue, 0);
  EXPECT_EQ(PixelAt(img, s->Left(), s->Top()), 0xE1EAEB);
  EXPECT_EQ(PixelAt(img, s->Left() + s->Width() - 2, s->Top() + s->Height() - 2), 0xE1EAEB);
  EXPECT_EQ(PixelAt(img, s->Left() + s->Width() / 2, s->Top() + s->Height() / 2), clYellow);
}

TEST_F(FlatButtonTest, ClickSetsModalResultUnlessVetoed) {
  TFlatButton* b = Add<TFlatButton>(0, 0, "OK");
  b->SetModalResult(mrOk);
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  b->Click();
  EXPECT_EQ(form_->ModalResult(), mrOk);
  EXPECT_EQ(clicks, 1);
  form_->SetModalResult(mrNone);
  b->OnBeforeClick = [](TObject*, bool& clicked) { clicked = false; };
  b->Click();
  EXPECT_EQ(form_->ModalResult(), mrNone);
  EXPECT_EQ(clicks, 1);
  b->OnBeforeClick = nullptr;
  b->SetEnabled(false);
  b->Click();
  EXPECT_EQ(clicks, 1);
}

TEST_F(FlatButtonTest, GroupsOfSpeedButtons) {
  TFlatSpeedButton* a = Add<TFlatSpeedButton>(0, 0, "A");
  TFlatSpeedButton* b = Add<TFlatSpeedButton>(100, 0, "B");
  for (TFlatSpeedButton* s : {a, b}) {
    s->SetGroupIndex(20);
    s->SetAllowAllUp(true);
  }
  ShowForm();
  ClickAt(form_->Handle(), Point(10, 10));
  EXPECT_TRUE(a->Down());
  ClickAt(form_->Handle(), Point(110, 10));
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  ClickAt(form_->Handle(), Point(110, 10));  // a down button of a group that allows all up goes up
  EXPECT_FALSE(b->Down());
  b->SetAllowAllUp(false);  // tells the group
  EXPECT_FALSE(a->AllowAllUp());
  ClickAt(form_->Handle(), Point(10, 10));
  ClickAt(form_->Handle(), Point(10, 10));
  EXPECT_TRUE(a->Down());
}

// A linked action gives its caption and handler; an empty glyph takes the action's image on 0xFF00FF, an
// index past the list's images leaves it empty, and a glyph of its own is kept.
TEST_F(FlatButtonTest, SpeedButtonTakesItsActionsImage) {
  TOwned<TImageList> images(new TImageList(nullptr));
  images->SetWidth(16);
  images->SetHeight(16);
  TOwned<TBitmap> strip = Glyph(48, 16);
  strip->Canvas()->Brush()->SetColor(clWhite);
  strip->Canvas()->FillRect(Rect(0, 0, 48, 16));
  strip->Canvas()->Brush()->SetColor(clRed);
  strip->Canvas()->FillRect(Rect(20, 4, 28, 12));  // image 1: a red square on its masked white
  images->AddMasked(strip.get(), clWhite);
  TOwned<TActionList> list(new TActionList(nullptr));
  list->SetImages(images.get());
  int runs = 0;
  auto action = [&](int index) {
    auto* a = new TCustomAction(list.get());
    a->SetActionList(list.get());
    a->SetCaption("Fett");
    a->SetImageIndex(index);
    a->OnExecute = [&](TObject*) { ++runs; };
    return a;
  };
  TFlatSpeedButton* s = Add<TFlatSpeedButton>(0, 0);
  s->SetAction(action(1));
  EXPECT_EQ(s->Caption(), "Fett");
  ASSERT_EQ(s->Glyph()->Width(), 16);
  EXPECT_EQ(s->Glyph()->Canvas()->Pixels(0, 15), static_cast<TColor>(0xFF00FF));
  EXPECT_EQ(s->Glyph()->Canvas()->Pixels(6, 6), clRed);
  s->Click();
  EXPECT_EQ(runs, 1);

  TFlatSpeedButton* past = Add<TFlatSpeedButton>(100, 0);
  past->SetAction(action(3));
  EXPECT_TRUE(past->Glyph()->Empty());
  TFlatSpeedButton* own = Add<TFlatSpeedButton>(200, 0);
  own->SetGlyph(Glyph(8, 8).get());
  own->SetAction(action(1));
  EXPECT_EQ(own->Glyph()->Width(), 8);
}

TEST_F(FlatButtonTest, EnterAndBackspaceWalkTheTabOrder) {
  TFlatButton* first = Add<TFlatButton>(0, 0, "1");
  TFlatButton* second = Add<TFlatButton>(100, 0, "2");
  TFlatButton* third = Add<TFlatButton>(200, 0, "3");
  for (TFlatButton* b : {first, second, third}) b->SetTabStop(true);
  int offered = 0;
  second->OnSelectNext = [&](TWinControl*& source, TWinControl*& dest, Word key, bool& accept) {
    if (dest) ++offered;
  };
  ShowForm();
  second->SetFocus();
  PressKey(VK_RETURN);
  EXPECT_TRUE(third->Focused());
  second->SetFocus();
  SimulateKey(nullptr, VK_SHIFT, true);
  PressKey(VK_RETURN);
  SimulateKey(nullptr, VK_SHIFT, false);
  EXPECT_TRUE(first->Focused());
  second->SetFocus();
  PressKey(VK_BACK);
  EXPECT_TRUE(first->Focused());
  EXPECT_EQ(offered, 3);
  // Alone: nothing moves.
  first->SetTabStop(false);
  third->SetTabStop(false);
  second->SetFocus();
  PressKey(VK_RETURN);
  EXPECT_TRUE(second->Focused());
}

// Default on a form without the focus names the form's active control to its controls, which is not where the
// focus is: a data grid on it is entered and left only when the focus really comes and goes.
TEST_F(FlatButtonTest, DefaultOnAFormWithoutTheFocusMovesNoGridsFocus) {
  auto* grid = new TDataGrid(form_.get());
  grid->SetParent(form_.get());
  grid->SetBounds(0, 0, 300, 100);
  auto* edit = new TEdit(form_.get());
  edit->SetParent(form_.get());
  edit->SetBounds(0, 120, 80, 21);
  TFlatButton* button = Add<TFlatButton>(100, 120);
  std::string seen;
  grid->OnEnter = [&](TObject*) { seen += "enter "; };
  grid->OnExit = [&](TObject*) { seen += "exit "; };
  ShowForm();
  struct Case {
    TWinControl* focused;
    TWinControl* madeActive;
    const char* back;  // once the form has the focus again
  };
  for (const Case& c : {Case{grid, edit, "exit "}, Case{edit, grid, "enter "}}) {
    SCOPED_TRACE(c.back);
    form_->SetFocus();
    c.focused->SetFocus();
    Application->ProcessMessages();
    TOwned<TForm> other(TForm::CreateNew(nullptr));
    other->Show();
    Application->ProcessMessages();
    ASSERT_FALSE(form_->Active());
    seen.clear();
    form_->SetActiveControl(c.madeActive);
    button->SetDefault(!button->Default());
    EXPECT_EQ(seen, "");
    form_->SetFocus();
    Application->ProcessMessages();
    EXPECT_TRUE(c.madeActive->Focused() || c.madeActive->ContainsControl(Screen->ActiveControl()));
    EXPECT_EQ(seen, c.back);
  }
}

TEST_F(FlatButtonTest, SpaceAndAcceleratorClick) {
  TFlatButton* b = Add<TFlatButton>(0, 0, "&Abbrechen");
  b->SetTabStop(true);
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  ShowForm();
  b->SetFocus();
  PressKey(VK_SPACE);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b->State(), bsUp);
  const LPARAM alt = 1 << 29;
  EXPECT_EQ(b->Perform(CM_DIALOGCHAR, 'A', alt), 1);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(b->Perform(CM_DIALOGCHAR, 'A', 0), 0);  // no Alt
  EXPECT_EQ(clicks, 2);
}

TEST_F(FlatButtonTest, HoverAndFocusKeepHot) {
  TFlatButton* b = Add<TFlatButton>(10, 10, "Hot");
  b->SetTabStop(true);
  TFlatSpeedButton* s = Add<TFlatSpeedButton>(10, 60, "Speed");
  ShowForm();
  MouseAt(b->Handle(), Point(5, 5), MouseAction::Move);
  EXPECT_TRUE(b->MouseInControl());
  MouseAt(form_->Handle(), Point(200, 150), MouseAction::Move);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  Application->ProcessMessages();
  EXPECT_FALSE(b->MouseInControl());
  // Focused: stays hot when the mouse leaves.
  b->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(b->MouseInControl());
  MouseAt(form_->Handle(), Point(200, 150), MouseAction::Move);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  Application->ProcessMessages();
  EXPECT_TRUE(b->MouseInControl());
  // The speed buttons have their own timer: hovering one does not end the flat button's focus look.
  MouseAt(form_->Handle(), Point(20, 70), MouseAction::Move);
  EXPECT_TRUE(s->MouseInControl());
  MouseAt(form_->Handle(), Point(200, 150), MouseAction::Move);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  Application->ProcessMessages();
  EXPECT_FALSE(s->MouseInControl());
  // Pressing with the mouse: down while held, a click on release inside.
  int clicks = 0;
  s->OnClick = [&](TObject*) { ++clicks; };
  MouseAt(form_->Handle(), Point(20, 70), MouseAction::Down);
  EXPECT_EQ(s->State(), bsDown);
  MouseAt(form_->Handle(), Point(20, 70), MouseAction::Up);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(s->State(), bsUp);
}

TEST_F(FlatButtonTest, DisabledButtonIsGreyAndNotHot) {
  TFlatButton* b = Add<TFlatButton>(10, 10, "Aus");
  ShowForm();
  MouseAt(b->Handle(), Point(5, 5), MouseAction::Move);
  b->SetEnabled(false);
  EXPECT_FALSE(b->MouseInControl());
  EXPECT_EQ(b->State(), bsDisabled);
  b->SetEnabled(true);
  EXPECT_EQ(b->State(), bsUp);
}

}  // namespace
}  // namespace qz::flattest
