// The keyboard's way to the form's controls: Alt with a character, and a plain character that the focused
// control does not want, reach the control whose caption's accelerator matches; what none takes beeps and
// types nothing. Tab, arrows, Enter and Esc are dialog keys. The application hears of its activation, of the
// keys it checks for short cuts and of system commands.
#include "platform/controls/ComCtrls.h"
#include "platform/gui/Beep.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/Cp1252.h"
#include "tests/platform_controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qz::ctltest {
namespace {

// Runs a handler in place of its dialog characters.
class TCharProbe : public TTestPanel {
 public:
  using TTestPanel::TTestPanel;
  std::function<void(TMessage&)> OnDialogChar;

 protected:
  void Dispatch(TMessage& m) override {
    if (m.Msg == CM_DIALOGCHAR && OnDialogChar) return OnDialogChar(m);
    TTestPanel::Dispatch(m);
  }
};

class DialogCharTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    MessageBeepHandler = [this](UINT) { ++beeps_; };
    Build();
  }
  void Build() {
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(100, 100, 420, 320);
    label_ = Add<TLabel>(8, 8, "&Name:");
    name_ = Add<TEdit>(80, 8, "");
    label_->SetFocusControl(name_);
    check_ = Add<TCheckBox>(8, 40, "&Rabatt");
    take_ = Add<TButton>(8, 70, "&Übernehmen"_a);
    disabled_ = Add<TButton>(100, 70, "&Drucken");
    disabled_->SetEnabled(false);
    hidden_ = Add<TButton>(200, 70, "&Vorschau");
    hidden_->SetVisible(false);
    for (TButton* b : {take_, disabled_, hidden_})
      b->OnClick = [this](TObject* sender) { clicked_.push_back(static_cast<TButton*>(sender)); };
    other_ = Add<TEdit>(8, 110, "");
    form_->Show();
    other_->SetFocus();
    Application->ProcessMessages();
  }
  void TearDown() override {
    MessageBeepHandler = nullptr;
    form_.reset();
    ControlsTest::TearDown();
  }
  template <class T>
  T* Add(int x, int y, const AnsiString& caption, TWinControl* parent = nullptr) {
    auto* c = new T(form_.get());
    c->SetParent(parent ? parent : form_.get());
    c->SetLeft(x);
    c->SetTop(y);
    c->SetCaption(caption);
    return c;
  }
  // A key as the keyboard gives it to the focused control, with Alt held when asked.
  void Press(UINT vk, const AnsiString& text, bool alt = false) {
    if (alt) SimulateKey(nullptr, VK_MENU, true);
    SimulateKey(nullptr, vk, true, text);
    SimulateKey(nullptr, vk, false);
    if (alt) SimulateKey(nullptr, VK_MENU, false);
    Application->ProcessMessages();
  }

  TOwned<TForm> form_;
  TLabel* label_ = nullptr;
  TEdit *name_ = nullptr, *other_ = nullptr;
  TCheckBox* check_ = nullptr;
  TButton *take_ = nullptr, *disabled_ = nullptr, *hidden_ = nullptr;
  std::vector<TButton*> clicked_;
  int beeps_ = 0;
};

TEST_F(DialogCharTest, AltWithAnAcceleratorActsOnItsControl) {
  Press('N', "n", true);  // the label focuses its control
  EXPECT_EQ(GetFocus(), name_->Handle());
  Press('R', "r", true);  // the check box takes the focus and toggles
  EXPECT_TRUE(check_->Checked());
  EXPECT_EQ(GetFocus(), check_->Handle());
  Press('R', "R", true);
  EXPECT_FALSE(check_->Checked());
  Press(VK_OEM_1, "ü"_a, true);  // the German keyboard's ü matches "&Ü"
  EXPECT_EQ(clicked_, std::vector<TButton*>{take_});
  EXPECT_EQ(beeps_, 0);
  EXPECT_EQ(name_->Text(), "");
  EXPECT_EQ(other_->Text(), "");
}

TEST_F(DialogCharTest, AltWithoutAnActingControlBeepsAndTypesNothing) {
  const struct {
    UINT vk;
    AnsiString text;
  } keys[] = {{'X', "x"}, {'D', "d"}, {'V', "v"}, {VK_OEM_7, "ä"_a}};  // none, disabled, hidden, ä
  int beeps = 0;
  for (const auto& k : keys) {
    Press(k.vk, k.text, true);
    EXPECT_EQ(beeps_, ++beeps) << k.text;
    EXPECT_EQ(GetFocus(), other_->Handle()) << k.text;
  }
  EXPECT_TRUE(clicked_.empty());
  EXPECT_EQ(other_->Text(), "");
  // Without Alt the same keys type into the edit, which wants its characters.
  Press('D', "d");
  Press('R', "r");
  // AltGr (the right Alt key) types the German keyboard's third level.
  SimulateKey(nullptr, VK_MENU | 0x100, true);
  Press('Q', "@");
  SimulateKey(nullptr, VK_MENU | 0x100, false);
  EXPECT_EQ(other_->Text(), "dr@");
  EXPECT_FALSE(check_->Checked());
  EXPECT_EQ(beeps_, beeps);
}

TEST_F(DialogCharTest, APlainCharacterTheFocusedControlDoesNotWantIsAnAccelerator) {
  take_->SetFocus();
  Press('R', "r");
  EXPECT_TRUE(check_->Checked());
  Press('N', "n");
  EXPECT_EQ(GetFocus(), name_->Handle());
  Press('R', "r");  // now typed
  EXPECT_EQ(name_->Text(), "r");
  EXPECT_TRUE(check_->Checked());
}

TEST_F(DialogCharTest, ATabAcceleratorShowsItsPageAndAGroupBoxFocusesItsFirstControl) {
  auto* pages = Add<TPageControl>(200, 110, "");
  pages->SetBounds(200, 110, 200, 120);
  auto* first = new TTabSheet(form_.get());
  first->SetPageControl(pages);
  first->SetCaption("&Allgemein");
  auto* costs = new TTabSheet(form_.get());
  costs->SetPageControl(pages);
  costs->SetCaption("&Kosten");
  auto* amount = Add<TEdit>(8, 8, "", costs);
  auto* group = Add<TGroupBox>(8, 150, "&Gruppe");
  auto* inGroup = Add<TEdit>(8, 20, "", group);
  pages->SetActivePage(first);
  Application->ProcessMessages();
  Press('K', "k", true);
  EXPECT_EQ(pages->ActivePage(), costs);
  EXPECT_EQ(GetFocus(), amount->Handle());
  Press('G', "g", true);
  EXPECT_EQ(GetFocus(), inGroup->Handle());
  EXPECT_EQ(beeps_, 0);
}

TEST_F(DialogCharTest, DialogKeysMoveTheFocusAndPressDefaultAndCancelButtons) {
  auto* ok = Add<TButton>(8, 150, "OK");
  ok->SetDefault(true);
  auto* cancel = Add<TButton>(100, 150, "Abbrechen");
  cancel->SetCancel(true);
  for (TButton* b : {ok, cancel}) b->OnClick = [this](TObject* sender) { clicked_.push_back(static_cast<TButton*>(sender)); };
  ok->SetFocus();
  Press(VK_TAB, "\t");
  EXPECT_EQ(GetFocus(), cancel->Handle());
  SimulateKey(nullptr, VK_SHIFT, true);
  Press(VK_TAB, "\t");
  SimulateKey(nullptr, VK_SHIFT, false);
  EXPECT_EQ(GetFocus(), ok->Handle());
  Press(VK_RIGHT, "");
  EXPECT_EQ(GetFocus(), cancel->Handle());
  other_->SetFocus();
  Press(VK_RETURN, "\r");
  Press(VK_ESCAPE, "\x1b");
  EXPECT_EQ(clicked_, (std::vector<TButton*>{ok, cancel}));
  EXPECT_EQ(other_->Text(), "");
}

TEST_F(DialogCharTest, AFormFreedWhileTheCharacterTravelsEndsItsJourney) {
  // The form's first control frees it without answering: the others, freed with it, are not asked.
  form_.reset(TForm::CreateNew(nullptr));
  auto* freeing = new TCharProbe(form_.get());
  freeing->SetParent(form_.get());
  freeing->OnDialogChar = [this](TMessage&) { form_.reset(); };
  int asked = 0;
  auto* after = new TCharProbe(form_.get());
  after->SetParent(form_.get());
  after->OnDialogChar = [&](TMessage&) { ++asked; };
  auto* edit = new TEdit(form_.get());
  edit->SetParent(form_.get());
  form_->Show();
  edit->SetFocus();
  Press('Q', "q", true);
  EXPECT_EQ(form_.get(), nullptr);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(beeps_, 0);
}

TEST_F(DialogCharTest, AButtonWhoseClickFreesTheFormEndsTheCharacter) {
  for (bool alt : {true, false}) {
    Build();
    take_->OnClick = [this](TObject*) { form_.reset(); };
    if (!alt) take_->SetFocus();  // a plain character on a button, which wants none
    Press(VK_OEM_1, "ü"_a, alt);
    EXPECT_EQ(form_.get(), nullptr) << alt;
  }
}

// What the application's window takes from the queue.
std::vector<MSG>& Retrieved() {
  static std::vector<MSG> messages;
  return messages;
}
HHOOK retrievedHook = nullptr;
LRESULT RecordRetrieved(int code, WPARAM wParam, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  if (code >= 0 && msg->hwnd == Application->Handle()) Retrieved().push_back(*msg);
  return CallNextHookEx(retrievedHook, code, wParam, lParam);
}

TEST_F(DialogCharTest, TheApplicationHearsOfItsActivationKeysAndSystemCommands) {
  Retrieved().clear();
  retrievedHook = SetWindowsHookEx(WH_GETMESSAGE, RecordRetrieved, nullptr, CurrentThreadId());
  auto seen = [](UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return std::count_if(Retrieved().begin(), Retrieved().end(), [&](const MSG& m) {
      return m.message == msg && m.wParam == wParam && (msg != CM_APPSYSCOMMAND || m.lParam == lParam);
    });
  };
  int activated = 0, deactivated = 0;
  Application->OnActivate = [&](TObject*) { ++activated; };
  Application->OnDeactivate = [&](TObject*) { ++deactivated; };
  Application->HintPause = 10;
  take_->SetHint("Schreibt zurück"_a);
  take_->SetShowHint(true);
  SimulateMouse(form_->Handle(), Point(take_->Left() + 5, take_->Top() + 5), MouseAction::Move, MouseButton::None);
  ASSERT_TRUE(PumpUntil([] { return Application->HintWindow() && Application->HintWindow()->Active(); }));

  SetActiveWindow(nullptr);  // another program took the activation
  Application->ProcessMessages();
  EXPECT_EQ(seen(CM_DEACTIVATE), 1);
  EXPECT_EQ(deactivated, 1);
  EXPECT_FALSE(Application->HintWindow()->Active());
  form_->SetFocus();
  Application->ProcessMessages();
  EXPECT_EQ(seen(CM_ACTIVATE), 1);
  EXPECT_EQ(activated, 1);

  other_->SetFocus();
  Press(VK_F5, "");
  SimulateKey(nullptr, VK_SHIFT, true);  // a modifier alone is no short cut
  SimulateKey(nullptr, VK_SHIFT, false);
  Application->ProcessMessages();
  EXPECT_EQ(seen(CM_APPKEYDOWN, VK_F5), 1);
  EXPECT_EQ(seen(CM_APPKEYDOWN, VK_SHIFT), 0);
  Press('X', "x", true);  // taken by no control: a system command
  EXPECT_EQ(seen(CM_APPSYSCOMMAND, SC_KEYMENU, 'x'), 1);
  Press('R', "r", true);  // taken by the check box
  EXPECT_EQ(seen(CM_APPSYSCOMMAND, SC_KEYMENU, 'r'), 0);

  UnhookWindowsHookEx(retrievedHook);
  Application->OnActivate = nullptr;
  Application->OnDeactivate = nullptr;
  Application->HintPause = 500;
  Application->CancelHint();
}

}  // namespace
}  // namespace qz::ctltest
