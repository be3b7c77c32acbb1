// The choice edits and combo boxes of both families side by side: each row where the EC family differs
// (the popups' rows are in ECPopupWindowTest.cpp).
#include "edits/ECChoice.h"
#include "edits/IEditTools.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "tests/edits/EditsTestSupport.h"

namespace qz::edittest {
namespace {

// A choice edit whose popup message fails.
template <class B>
class TFailingClose : public B {
 public:
  using B::B;

 protected:
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_EDITPOPUP) throw Exception("no popup");
    B::Dispatch(m);
  }
};

// A panel that counts the context-menu requests its children hand up.
class TMenuCountingPanel : public TPanel {
 public:
  using TPanel::TPanel;
  int menus = 0;

 protected:
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_CONTEXTMENU) ++menus;
    TPanel::Dispatch(m);
  }
};

class EditFamiliesTest : public EditsTest {
 protected:
  void SetUp() override {
    EditsTest::SetUp();
    InitEditControls();
    form_->Show();
  }
  TI_CustomChoiceEdit* Choice(TEditFamily family, int y = 8) {
    return family == efEC ? static_cast<TI_CustomChoiceEdit*>(Add<TECCustomChoiceEdit>(8, y, 140, 21))
                          : Add<TI_CustomChoiceEdit>(8, y, 140, 21);
  }
  TI_CustomComboBox* Combo(TEditFamily family, int items = 4) {
    TI_CustomComboBox* c = family == efEC ? static_cast<TI_CustomComboBox*>(Add<TECComboBox>(8, 40, 140, 21))
                                          : Add<TI_CustomComboBox>(8, 40, 140, 21);
    const char* names[] = {"Bern", "Basel", "\xC4rger", "Biel"};
    for (int i = 0; i < items; ++i) c->Items()->Add(i < 4 ? AnsiString(names[i]) : Format("Item %d", {i}));
    return c;
  }
  static void Key(TWinControl* c, Word vk, bool shift = false, const char* text = "") {
    if (shift) SimulateKey(c->Handle(), VK_SHIFT, true);
    SimulateKey(c->Handle(), vk, true, text);
    SimulateKey(c->Handle(), vk, false);
    if (shift) SimulateKey(c->Handle(), VK_SHIFT, false);
    Application->ProcessMessages();
  }
  static constexpr TEditFamily families[] = {efI, efEC};
};

TEST_F(EditFamiliesTest, ChoiceEditRowsOfConstructionButtonAndFrame) {
  for (TEditFamily f : families) {
    TI_CustomChoiceEdit* e = Choice(f);
    EXPECT_EQ(e->Family(), f);
    EXPECT_EQ(e->ControlStyle().Contains(csReplicatable), f == efEC) << int(f);
    ASSERT_NE(e->Button(), nullptr);
    EXPECT_EQ(e->Button()->GradientBackground, f == efI) << int(f);
    // Each family's own glyphs: the EC ellipsis has a transparent row below the dots.
    e->SetButtonChoiceStyle(btsEllipsis);
    EXPECT_EQ(e->Button()->Glyph()->Height(), f == efEC ? 3 : 2) << int(f);
    // fsNone: the I edit draws half edges, the EC edit no frame at all.
    e->SetDrawStyle(fsNone);
    e->Repaint();
    Application->ProcessMessages();
    HDC dc = GetWindowDC(e->Handle());
    const COLORREF corner = GetPixel(dc, 0, 0);
    ReleaseDC(e->Handle(), dc);
    EXPECT_EQ(corner == GetSysColor(COLOR_3DDKSHADOW), f == efI) << std::hex << corner << " " << int(f);
    delete e;
  }
}

TEST_F(EditFamiliesTest, CloseUpPassesAFailureOnOnlyInTheEcFamily) {
  auto* i = Add<TFailingClose<TI_CustomChoiceEdit>>(8, 8, 140, 21);
  auto* ec = Add<TFailingClose<TECCustomChoiceEdit>>(8, 40, 140, 21);
  EXPECT_NO_THROW(i->CloseUp(0, true));
  EXPECT_THROW(ec->CloseUp(0, true), Exception);
}

TEST_F(EditFamiliesTest, DropDownKeyAndEnterEscRows) {
  auto* ok = Add<TButton>(200, 8, 60, 24);
  auto* cancel = Add<TButton>(200, 40, 60, 24);
  ok->SetDefault(true);
  cancel->SetCancel(true);
  int clicks = 0;
  ok->OnClick = [&](TObject*) { ++clicks; };
  cancel->OnClick = [&](TObject*) { ++clicks; };
  for (TEditFamily f : families) {
    TI_CustomComboBox* c = Combo(f);
    c->SetFocus();
    Application->ProcessMessages();
    Key(c, VK_F2, true);
    EXPECT_EQ(c->IsPopupOpen(), f == efI) << "Shift+F2 " << int(f);
    c->CloseUp(0, true);
    Key(c, VK_F2);
    EXPECT_TRUE(c->IsPopupOpen()) << "F2 " << int(f);
    c->CloseUp(0, true);
    // MultiLine keeps Enter and Esc in the I edit; the EC edit hands them to the form.
    c->SetMultiLine(true);
    clicks = 0;
    Key(c, VK_RETURN, false, "\r");
    Key(c, VK_ESCAPE, false, "\x1b");
    EXPECT_EQ(clicks, f == efEC ? 2 : 0) << int(f);
    delete c;
  }
}

// Clicks take the focus: the I edit only when it can, the EC edit without asking. An edit inside a foreign
// window has no form and cannot take the focus by the form's rules: in the I family its tick stays dead and a
// click on its list-only combo leaves the focus where it was.
TEST_F(EditFamiliesTest, AClickOnTheTickOrTheListOnlyComboTakesTheFocusWithoutAskingInTheEcFamily) {
  for (TEditFamily f : families) {
    TI_CustomChoiceEdit* e =
        f == efEC ? static_cast<TI_CustomChoiceEdit*>(new TECCustomChoiceEdit(nullptr)) : new TI_CustomChoiceEdit(nullptr);
    e->SetParentWindow(form_->Handle());
    e->SetBounds(8, 100, 140, 21);
    e->HandleNeeded();
    e->Perform(WM_SIZE, 0, 0);
    ASSERT_FALSE(e->CanFocus());
    TBitmap tick;
    tick.SetSize(10, 10);
    e->SetCheckGlyph(&tick);
    int clicks = 0;
    e->OnCheckClick = [&](TObject*) { ++clicks; };
    SetFocus(form_->Handle());
    const int x = 3;
    e->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5));
    e->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, 5));
    EXPECT_EQ(clicks, f == efEC ? 1 : 0) << int(f);
    delete e;
  }
  // The same row for a click on the list-only combo's window.
  for (TEditFamily f : families) {
    TI_CustomComboBox* c =
        f == efEC ? static_cast<TI_CustomComboBox*>(new TECComboBox(nullptr)) : new TI_CustomComboBox(nullptr);
    c->SetStyle(csDropDownList);
    c->SetParentWindow(form_->Handle());
    c->SetBounds(8, 100, 140, 21);
    c->HandleNeeded();
    ASSERT_FALSE(c->CanFocus());
    SetFocus(form_->Handle());
    c->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));
    EXPECT_EQ(GetFocus() == c->Handle(), f == efEC) << "list-only " << int(f);
    c->CloseUp(0, true);
    delete c;
  }
}

TEST_F(EditFamiliesTest, DestroyingAnyEcEditWindowRemovesTheEcBalloon) {
  for (TEditFamily f : families) {
    TI_CustomChoiceEdit* shower = Choice(f);
    TI_CustomChoiceEdit* other = Choice(f, 60);
    shower->OnGetErrorHint = [](TObject*, int, AnsiString& hint) { hint = "Falsch"; };
    shower->Perform(WM_EDITERRORHINT, 1, EDIT_ERR_EMPTY);
    TBalloonFamily& state = BalloonsOf(f);
    ASSERT_NE(state.Balloon, nullptr);
    other->Perform(WM_DESTROY, 0, 0);
    EXPECT_EQ(state.Balloon == nullptr, f == efEC) << int(f);
    EXPECT_EQ(BalloonsOf(f == efEC ? efI : efEC).Balloon, nullptr) << "the other family's state is untouched";
    delete shower;
    delete other;
    EXPECT_EQ(state.Balloon, nullptr);
  }
}

TEST_F(EditFamiliesTest, ComboRowsOfOpeningAndRowHeight) {
  for (TEditFamily f : families) {
    TI_CustomComboBox* c = Combo(f, 100);
    if (f == efEC) static_cast<TECComboBox*>(c)->SetItemHeight(19);
    c->SetDropDownCount(100);
    // The right button held: the I combo ignores the request.
    SimulateMouse(form_->Handle(), POINT{300, 200}, MouseAction::Down, MouseButton::Right);
    Application->ProcessMessages();
    c->Perform(WM_EDITPOPUP, 1, 0);
    EXPECT_EQ(c->IsPopupOpen(), f == efEC) << int(f);
    SimulateMouse(form_->Handle(), POINT{300, 200}, MouseAction::Up, MouseButton::Right);
    Application->ProcessMessages();
    c->Perform(WM_EDITPOPUP, 1, 0);
    ASSERT_TRUE(c->IsPopupOpen());
    TI_PopupListBox* list = c->List();
    const int wq = list->Canvas()->TextHeight("WQ");
    EXPECT_EQ(list->ItemHeight(), f == efEC ? 19 : wq) << int(f);
    const int half = GetSystemMetrics(SM_CYSCREEN) / 2;
    EXPECT_EQ(list->Height() <= half, f == efEC) << "100 rows " << int(f);
    c->CloseUp(0, true);
    delete c;
  }
}

TEST_F(EditFamiliesTest, ComboRowsOfReadOnlyChoices) {
  for (TEditFamily f : families) {
    TI_CustomComboBox* c = Combo(f);
    c->SetReadOnly(true);
    c->SetFocus();
    Application->ProcessMessages();
    Key(c, VK_DOWN);
    EXPECT_EQ(c->ItemIndex(), -1) << "closed: arrows change nothing " << int(f);
    c->Perform(WM_EDITPOPUP, 1, 0);
    Key(c, VK_DOWN);
    EXPECT_EQ(c->ItemIndex(), f == efEC ? 0 : -1) << "open: the list's item " << int(f);
    c->List()->SetItemIndex(3);
    c->CloseUp(1, true);
    EXPECT_EQ(c->Text(), f == efEC ? "Biel" : "") << int(f);
    EXPECT_EQ(c->ItemIndex(), f == efEC ? 3 : -1) << int(f);
    delete c;
  }
}

TEST_F(EditFamiliesTest, ComboRowsOfLetterSearchAndContextMenu) {
  const struct {
    char letter;
    int i, ec;      // ItemIndex after the letter
    bool iOpens;  // the I combo opens its list on a miss
  } cases[] = {
      {'b', 0, 0, false},
      {'\xE4', -1, 2, true},  // ä: the EC combo upper-cases by the locale
      {'x', -1, -1, true},
  };
  for (const auto& k : cases) {
    for (TEditFamily f : families) {
      TI_CustomComboBox* c = Combo(f);
      c->SetStyle(csDropDownList);
      c->IncrementalSearch(k.letter);
      EXPECT_EQ(c->ItemIndex(), f == efEC ? k.ec : k.i) << k.letter << int(f);
      EXPECT_EQ(c->IsPopupOpen(), f == efI && k.iOpens) << k.letter << int(f);
      delete c;
    }
  }
  for (TEditFamily f : families) {
    auto* panel = Add<TMenuCountingPanel>(0, 120, 200, 60);
    TI_CustomComboBox* c = f == efEC ? static_cast<TI_CustomComboBox*>(new TECComboBox(form_.get()))
                                     : new TI_CustomComboBox(form_.get());
    c->SetParent(panel);
    c->SetBounds(4, 4, 140, 21);
    c->Perform(WM_EDITPOPUP, 1, 0);
    SendMessage(c->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(c->Handle()), 0);
    EXPECT_EQ(panel->menus, f == efEC ? 0 : 1) << int(f);
    c->CloseUp(0, true);
    SendMessage(c->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(c->Handle()), 0);
    EXPECT_EQ(panel->menus, f == efEC ? 1 : 2) << "closed " << int(f);
    delete panel;
  }
}

TEST_F(EditFamiliesTest, EcComboStyleSwitchesTheButtonAndEmptiesTheListOnlyText) {
  auto* c = Add<TECComboBox>(8, 8, 140, 21);
  c->SetText("Bern");
  c->SetStyle(csSimple);
  EXPECT_EQ(c->Button(), nullptr);
  c->SetStyle(csDropDown);
  ASSERT_NE(c->Button(), nullptr);
  EXPECT_EQ(c->Text(), "Bern");
  c->SetStyle(csDropDownList);
  EXPECT_NE(c->Button(), nullptr);
  EXPECT_EQ(c->Text(), "");
}

}  // namespace
}  // namespace qz::edittest
