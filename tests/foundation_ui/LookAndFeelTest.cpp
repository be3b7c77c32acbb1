/*
 * Builds small forms, runs the look-and-feel code over them and checks the colours, fonts, menu
 * options and owner windows that result. The fixture classes publish their properties by name,
 * which is how a rule text such as Color=clRed finds its target. The menu option sets are not
 * published; they are reached through a table of accessor functions that a global pointer makes
 * known. That pointer, the border routine and the application's main form are shared by the whole
 * process, so the tests that set them put them back at the end.
 */
#include "foundation/ui/ULookAndFeel.h"

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/RichEdit.h"
#include "platform/controls/StdCtrls.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// Fixture classes under the names the rules address.
class TFlatButton : public TButton {
  QZ_CLASS(TFlatButton, TButton)

 public:
  using TButton::TButton;
  // Starts at 3 so that the 0 expected later can only come from a rule.
  Integer Round = 3;
  static void Publish(TPublisher<TFlatButton>& p) {
    PublishColorAndFont(p);
    p.Integer("Round", &TFlatButton::Round, &TFlatButton::Round);
  }
};

class TRichEditWithLinks : public TRichEdit {
  QZ_CLASS(TRichEditWithLinks, TRichEdit)

 public:
  using TRichEdit::TRichEdit;
};

class TDataGrid : public TComponent {
  QZ_CLASS(TDataGrid, TComponent)

 public:
  using TComponent::TComponent;
  AnsiString GlobalFontName;
  Integer FontSize = 8;
  static void Publish(TPublisher<TDataGrid>& p) {
    p.String("GlobalFontName", &TDataGrid::GlobalFontName, &TDataGrid::GlobalFontName);
  }
};

// The menu classes with their two option sets (menu bar, pop-ups): a flag byte and a background style.
class TBackground : public TObject {
  QZ_CLASS(TBackground, TObject)

 public:
  Byte Style = 0;
};

struct TOptionSet {
  // Bit 0 is set from the start: the expected 5 is 1 | 4, which shows that the rules add bit 4 and
  // keep the bits already there.
  Byte Flags = 1;
  TBackground Background;
};

class ToxMenu : public TComponent {
  QZ_CLASS(ToxMenu, TComponent)

 public:
  using TComponent::TComponent;
  TColor Color = clBtnFace;
  // Index 0 is the menu bar's set, index 1 the pop-ups' set. Each menu carries both, so a test can
  // also see that the other set stayed untouched.
  TOptionSet Sets[2];
  TFont* Font() const { return font_.get(); }
  // Copies into the owned font and keeps the object, so a pointer taken from Font() stays valid as
  // long as the menu lives.
  void SetFont(TFont* font) { font_->Assign(font); }
  static void Publish(TPublisher<ToxMenu>& p) {
    p.Integer("Color", &ToxMenu::Color, &ToxMenu::Color);
    p.Object("Font", &ToxMenu::Font, &ToxMenu::SetFont);
  }

 private:
  TOwned<TFont> font_{new TFont};
};

class ToxPopupMenu : public ToxMenu {
  QZ_CLASS(ToxPopupMenu, ToxMenu)

 public:
  using ToxMenu::ToxMenu;
};

// The cast is unchecked: the component must be a ToxMenu or derived from it.
TOptionSet& SetOf(TComponent* menu, int index) { return static_cast<ToxMenu*>(menu)->Sets[index]; }

// The entries are matched by position: read flags, write flags and background for set 0, the same
// three for set 1, then the style writer shared by both. Swapped entries of the same signature
// would still compile but address the wrong set.
const TMenuOptionAccessors MenuAccessors{
    [](TComponent* m) { return SetOf(m, 0).Flags; },
    [](TComponent* m, Byte f) { SetOf(m, 0).Flags = f; },
    [](TComponent* m) -> TObject* { return &SetOf(m, 0).Background; },
    [](TComponent* m) { return SetOf(m, 1).Flags; },
    [](TComponent* m, Byte f) { SetOf(m, 1).Flags = f; },
    [](TComponent* m) -> TObject* { return &SetOf(m, 1).Background; },
    [](TObject* background, Byte style) { static_cast<TBackground*>(background)->Style = style; },
};

// Has a class name of its own, so rules written for ToxPopupMenu reach it only if the ancestors
// are searched too.
class TMyPopup : public ToxPopupMenu {
  QZ_CLASS(TMyPopup, ToxPopupMenu)

 public:
  using ToxPopupMenu::ToxPopupMenu;
};

class LookAndFeel : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetName("FTest");
  }
  template <class T>
  T* Add(const char* name) {
    // The form owns the component and frees it, so tests keep the plain pointer and must not use
    // it after the form is gone.
    auto* c = new T(form_.get());
    c->SetName(name);
    // Menus and the data grid are plain components; the cast gives null for them and they stay
    // without a parent.
    if (auto* control = dynamic_cast<TControl*>(static_cast<TComponent*>(c))) control->SetParent(form_.get());
    return c;
  }
  TOwned<TForm> form_;
};

TEST_F(LookAndFeel, RulesApplyByClassAndByName) {
  auto* button = Add<TFlatButton>("fclose");
  auto* panel = Add<TPanel>("Panel1");
  auto* rich = Add<TRichEdit>("RichEdit1");
  auto* links = Add<TRichEditWithLinks>("Links");
  auto* list = Add<TListBox>("LB");
  auto* grid = Add<TDataGrid>("Grid");
  auto* popup = Add<TMyPopup>("Popup");
  // Taken before the rules run, because this control is expected to keep the colour it had.
  TColor richColor = rich->Color();
  ApplyLookAndFeel(form_.get());
  EXPECT_EQ(button->Color(), 0x79E1FF);
  EXPECT_EQ(button->Round, 0);
  EXPECT_EQ(button->Font()->Name(), "Tahoma");
  EXPECT_EQ(panel->Color(), clWhite);
  EXPECT_EQ(rich->Color(), richColor);  // "TRichedit" differs in case
  EXPECT_EQ(links->Color(), clWhite);
  EXPECT_EQ(list->Font()->Name(), "Tahoma");
  EXPECT_EQ(grid->GlobalFontName, "Tahoma");
  EXPECT_EQ(popup->Color, clWhite);  // derived from ToxPopupMenu
}

TEST_F(LookAndFeel, RuleTextEdgeCases) {
  TLookAndFeelWrapper w;
  // Covers all three line ends (CR LF, LF alone, CR alone) and a class name without entries. The
  // second TPanel line does not replace the first, and of the five entries for TBad three are
  // kept.
  TStringStream text(
      "TPanel<>Color=clRed\r\nTPanel<>Color=clBlue\nTOnly\rTBad<>Font.Name=a=b<>Color=<>Nothing.Color=clLime<>"
      "Font.Nope=1<>Color=12x");
  w.ParseLookAndFeelRules(text);
  ASSERT_NE(w.Rule("TPanel"), nullptr);
  EXPECT_EQ(w.Rule("TPanel")->Text(), "Color=clRed\r\n");
  ASSERT_NE(w.Rule("TOnly"), nullptr);
  EXPECT_EQ(w.Rule("TOnly")->Count(), 0);
  const TStringListEx& bad = *w.Rule("TBad");
  ASSERT_EQ(bad.Count(), 3);
  auto* panel = Add<TPanel>("P");
  w.ApplyRule(panel, "TBad", bad);
  EXPECT_EQ(panel->Color(), 0);  // "12x" is no number; before it "Nothing." fell back to the panel itself
  // Above, the last entry set the colour to 0 and hid what the entry before it had done. A rule
  // with that one entry alone makes the fallback to the panel visible.
  TStringListEx lime;
  lime.Add("Nothing.Color=clLime");
  w.ApplyRule(panel, "X", lime);
  EXPECT_EQ(panel->Color(), clLime);
  Integer c = 0;
  // Colour names are found whatever their case.
  EXPECT_TRUE(LookAndFeelColor("CLGOLD", c));
  EXPECT_EQ(c, 0x79E1FF);
  EXPECT_TRUE(LookAndFeelColor("clMenuBar", c));
  // Compared as unsigned, since the top bit is set and the value is negative as an Integer.
  EXPECT_EQ(static_cast<std::uint32_t>(c), 0xFF00001Eu);
  EXPECT_FALSE(LookAndFeelColor("clNothing", c));
}

TEST(DpiScale, Percent) {
  // 96 dots per inch is 100 percent, so 120 gives 120 * 100 / 96 = 125.
  EXPECT_EQ(DpiScalePercentOf(96), 100);
  EXPECT_EQ(DpiScalePercentOf(120), 125);
  EXPECT_EQ(DpiScalePercentOf(144), 150);
}

TEST(FormOwner, SizeableAndDialogFormsGetAnOwnerWindowWhileTheMainFormShows) {
  InitGui();
  TOwned<TForm> main(TForm::CreateNew(nullptr));
  TOwned<TForm> other(TForm::CreateNew(nullptr));
  // Kept to be restored at the end; otherwise the application would go on pointing at a form this
  // test destroys.
  TCustomForm* previous = Application->MainForm();
  Application->SetMainForm(main.get());
  main->Show();
  other->SetBorderStyle(bsSizeable);
  other->Show();
  // Each call starts with new parameters, so an owner found by an earlier call cannot show up in a
  // later result.
  auto params = [](TForm* f) {
    TCreateParams p;
    LookAndFeelCreateParams(f, p);
    return p.WndParent;
  };
  TOwned<TForm> dialog(TForm::CreateNew(nullptr));
  dialog->SetBorderStyle(bsDialog);
  // The expected form depends on the main form's default border: if that is sizeable the main form
  // is found, otherwise the second form, which was made sizeable above.
  EXPECT_EQ(FindOwnerForm(dialog.get()), main->BorderStyle() == bsSizeable ? static_cast<TCustomForm*>(main.get()) : other.get());
  EXPECT_EQ(params(dialog.get()), FindOwnerForm(dialog.get())->Handle());
  // Freed by its owner, so it is held by a plain pointer. A dialog owned by a form gets that
  // form's window as its owner window.
  TForm* owned = TForm::CreateNew(other.get());
  owned->SetBorderStyle(bsDialog);
  EXPECT_EQ(params(owned), other->Handle());
  TOwned<TForm> single(TForm::CreateNew(nullptr));
  single->SetBorderStyle(bsSingle);
  EXPECT_EQ(params(single.get()), nullptr);
  // The same dialog had an owner window a moment ago; hiding the main form alone takes it away.
  main->Hide();
  EXPECT_EQ(params(dialog.get()), nullptr);
  Application->SetMainForm(previous);
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

TEST_F(LookAndFeel, MenuOptionsAndThemedBorderGoThroughTheirRoutineVariables) {
  // Static, because the routine below captures nothing and could not reach an ordinary local.
  static std::vector<TWinControl*> bordered;
  LookAndFeelMenuOptionsProc = &MenuAccessors;
  DrawThemedBorderProc = [](TWinControl* c) { bordered.push_back(c); };
  auto* popup = Add<TMyPopup>("Popup");
  auto* menu = Add<ToxMenu>("Menu");
  auto* rich = Add<TRichEdit>("Rich");
  auto* list = Add<TListBox>("List");
  ApplyLookAndFeel(form_.get());
  // Pop-up menus (also derived ones) get bit 4 and style 4 in their pop-up set, menus in their menu-bar set.
  EXPECT_EQ(popup->Sets[1].Flags, 5);
  EXPECT_EQ(popup->Sets[1].Background.Style, 4);
  EXPECT_EQ(popup->Sets[0].Flags, 1);
  EXPECT_EQ(popup->Sets[0].Background.Style, 0);
  EXPECT_EQ(menu->Sets[0].Flags, 5);
  EXPECT_EQ(menu->Sets[0].Background.Style, 4);
  EXPECT_EQ(menu->Sets[1].Flags, 1);
  EXPECT_EQ(menu->Color, clWhite);
  EXPECT_EQ(menu->Font()->Name(), "Tahoma");
  LookAndFeelMenuOptionsProc = nullptr;
  // Cleared so that a second run still reaching the option sets would show up as a bit set again.
  menu->Sets[0].Flags = 0;
  ApplyLookAndFeel(form_.get());
  EXPECT_EQ(menu->Sets[0].Flags, 0);
  InstallLookAndFeel();
  // Three paint messages, one recorded call: the list box gets no themed border, and the last
  // message arrives after the hook was removed.
  rich->Perform(WM_NCPAINT, 1, 0);
  list->Perform(WM_NCPAINT, 1, 0);
  RemoveLookAndFeel();
  rich->Perform(WM_NCPAINT, 1, 0);
  ASSERT_EQ(bordered.size(), 1u);
  EXPECT_EQ(bordered[0], rich);
  DrawThemedBorderProc = nullptr;
}

}  // namespace
}  // namespace qz
