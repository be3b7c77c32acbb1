// End to end: a form of the I family's edits on a real X11 window under Xvfb, typed into and clicked by
// xdotool: the mask edit, the calculator (its "&Ok" by Alt+O), completion, the exit checks and the error
// balloon (gone when another program's window takes the focus).
#include "edits/ICalculator.h"
#include "edits/IComboBox.h"
#include "edits/IEdit.h"
#include "edits/IEditTools.h"
#include "edits/IFloatEdit.h"
#include "edits/IMessageWindow.h"
#include "platform/controls/ControlClasses.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>
#include <sys/types.h>
#include <unistd.h>

namespace qz::edittest {
namespace {

// The parent: runs the child test under its own X server and types "1a2" into its mask edit.
TEST(EditsE2E, MaskEditRefusesALetterAndInsertsItsLiteral) {
  if (!std::getenv("QZ_EDITS_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  const std::string log = ::testing::TempDir() + "edits_e2e.log";
  std::ostringstream script;
  script << "export QT_QPA_PLATFORM=xcb QZ_EDITS_E2E_CHILD=1; '" << self << "' --gtest_filter=EditsE2E.Child > '"
         << log << "' 2>&1 & child=$!; "
         << "win=''; for i in $(seq 1 100); do win=$(xdotool search --name 'E2E Eingaben' 2>/dev/null | head -1); "
         << "[ -n \"$win\" ] && break; sleep 0.1; done; "
         << "[ -z \"$win\" ] && { kill $child; exit 3; }; "
         << "sleep 0.3; xdotool windowactivate --sync $win 2>/dev/null; xdotool windowfocus --sync $win; "
         << "xdotool type --window $win --delay 50 1a2; wait $child";
  const int rc = RunUnderXvfb(QZ_WITH_XVFB, script.str());
  ExpectChildPassed(rc, log);
}

// The child: waits up to 20 s for the mask edit to read "12." (the "a" refused, the "." inserted).
TEST(EditsE2E, Child) {
  if (!std::getenv("QZ_EDITS_E2E_CHILD")) GTEST_SKIP() << "started by MaskEditRefusesALetterAndInsertsItsLiteral";
  InitGui();
  RegisterControlClasses();
  InitEditControls();
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  form->SetBounds(100, 100, 240, 80);
  form->SetCaption("E2E Eingaben");
  auto* edit = new TI_ParentEdit(form.get());
  edit->SetParent(form.get());
  edit->SetBounds(8, 8, 150, 21);
  edit->SetEditMask("00!.00");
  form->Show();
  edit->SetFocus();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (edit->Text().size() < 3 && std::chrono::steady_clock::now() < until) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(edit->Text(), "12.");
  EXPECT_EQ(edit->SelStart(), 3);
}

// The parent of the scenario: runs its child under an X server of its own; the child drives xdotool itself.
TEST(EditsE2E, FormOfEditsWorkedByKeysAndClicks) {
  if (!std::getenv("QZ_EDITS_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  const std::string log = ::testing::TempDir() + "edits_e2e_scenario.log";
  const int rc = RunUnderXvfb(QZ_WITH_XVFB, "export QT_QPA_PLATFORM=xcb QZ_EDITS_E2E_CHILD=1; '" + std::string(self) +
                                                "' --gtest_filter=EditsE2E.ScenarioChild > '" + log + "' 2>&1");
  ExpectChildPassed(rc, log);
}

class EditsScenario {
 public:
  EditsScenario() {
    InitGui();
    RegisterControlClasses();
    InitEditControls();
    DecimalSeparator = ',';
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(100, 100, 260, 200);
    form_->SetCaption("E2E Eingabeformular");
    sum = Add<TI_FloatEdit>(8);
    sum->DataType()->SetKind(deCurrency);
    sum->DataType()->SetPrecision(20);
    sum->DataType()->SetDigits(2);
    place = Add<TI_CustomComboBox>(38);
    for (const char* s : {"Basel", "Bern", "Biel"}) place->Items()->Add(s);
    required = Add<TI_ParentEdit>(68);
    required->SetCanEmpty(false);
    hinted = Add<TI_ParentEdit>(98);
    hinted->SetCanEmpty(false);
    hinted->OnGetErrorHint = [](TObject*, int, AnsiString& hint) { hint = "Bitte einen Wert eingeben"; };
    date = Add<TI_ParentEdit>(128);
    date->SetEditMask("00!.00!.0000");
    Add<TEdit>(158);
    form_->Show();
    Pump(300);
  }
  template <class T>
  T* Add(int top) {
    auto* c = new T(form_.get());
    c->SetParent(form_.get());
    c->SetBounds(8, top, 200, 21);
    return c;
  }
  // Messages for the given time.
  static void Pump(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Messages until the condition holds (at most 10 s); whether it came to hold.
  static bool Await(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // The form's X window, focused, for xdotool's keys.
  bool FocusWindow() {
    FILE* p = popen("xdotool search --name 'E2E Eingabeformular' 2>/dev/null | head -1", "r");
    char id[64] = {};
    const bool found = p && fgets(id, sizeof id, p);
    if (p) pclose(p);
    window_ = found ? std::string(id, std::strcspn(id, "\n")) : std::string();
    return !window_.empty() && Xdotool("windowfocus --sync " + window_) == 0;
  }
  int Xdotool(const std::string& args) { return std::system(("xdotool " + args + " 2>/dev/null").c_str()); }
  // The window of a second X program (xlogo), started once and ended with the scenario.
  std::string OtherProgramWindow() {
    if (FILE* p = popen("xlogo -geometry 120x120+420+100 >/dev/null 2>&1 & echo $!", "r")) {
      char pid[32] = {};
      if (fgets(pid, sizeof pid, p)) otherPid_ = std::atoi(pid);
      pclose(p);
    }
    if (otherPid_ <= 0) return {};
    FILE* p = popen("xdotool search --sync --onlyvisible --classname xlogo 2>/dev/null | head -1", "r");
    char id[64] = {};
    const bool found = p && fgets(id, sizeof id, p);
    if (p) pclose(p);
    return found ? std::string(id, std::strcspn(id, "\n")) : std::string();
  }
  ~EditsScenario() {
    if (otherPid_ > 0) kill(otherPid_, SIGTERM);
  }
  // Keys (xdotool key syntax) or text typed into the form's window.
  void Keys(const std::string& keys) { Xdotool("key --window " + window_ + " --delay 50 " + keys); }
  void Type(const std::string& text) { Xdotool("type --window " + window_ + " --delay 50 '" + text + "'"); }
  void ClickAt(TPoint screen) {
    Xdotool("mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) + " click 1");
  }

  TI_FloatEdit* sum = nullptr;
  TI_CustomComboBox* place = nullptr;
  TI_ParentEdit* required = nullptr;
  TI_ParentEdit* hinted = nullptr;
  TI_ParentEdit* date = nullptr;

 private:
  TOwned<TForm> form_;
  std::string window_;
  pid_t otherPid_ = 0;
};

bool BalloonShows() { return CurrentBalloon && IsWindowVisible(CurrentBalloon->Handle()); }

// The child: each step acts through xdotool and waits for the form to show the outcome.
TEST(EditsE2E, ScenarioChild) {
  if (!std::getenv("QZ_EDITS_E2E_CHILD")) GTEST_SKIP() << "started by FormOfEditsWorkedByKeysAndClicks";
  EditsScenario s;
  ASSERT_TRUE(s.FocusWindow()) << "no window";

  // Alt+Down opens the calculator; 5 + 3 + 2 = shows 10; Enter writes it back.
  s.sum->SetFocus();
  s.Keys("alt+Down");
  ASSERT_TRUE(EditsScenario::Await([&] { return s.sum->Calculator() != nullptr; })) << "no calculator";
  s.Type("5+3+2=");
  EXPECT_TRUE(EditsScenario::Await([&] { return s.sum->Calculator()->Display() == "10"; }))
      << s.sum->Calculator()->Display();
  s.Keys("Return");
  ASSERT_TRUE(EditsScenario::Await([&] { return s.sum->Calculator() == nullptr; })) << "calculator still open";
  EXPECT_EQ(s.sum->Text(), "10,00");

  // A click on a key of the open calculator leaves the focus and the caret in the edit.
  s.Keys("alt+Down");
  ASSERT_TRUE(EditsScenario::Await([&] { return s.sum->Calculator() != nullptr; }));
  TI_CustomCalculator* calculator = s.sum->Calculator();
  TI_EditButton* seven = calculator->Buttons()->FindByName("$BT_7");
  ASSERT_NE(seven, nullptr);
  RECT window;  // the keys lie in window coordinates
  GetWindowRect(calculator->Handle(), &window);
  s.ClickAt(TPoint{window.left + seven->Left() + seven->Width() / 2, window.top + seven->Top() + seven->Height() / 2});
  EXPECT_TRUE(EditsScenario::Await([&] { return s.sum->Calculator() && s.sum->Calculator()->Display() == "7"; }));
  EXPECT_EQ(GetFocus(), s.sum->Handle());
  EXPECT_NE(s.sum->Calculator(), nullptr);
  s.Keys("Escape");
  EXPECT_TRUE(EditsScenario::Await([&] { return s.sum->Calculator() == nullptr; }));
  EXPECT_EQ(s.sum->Text(), "10,00");

  // A typed sum taken by the accelerator of "&Ok": Alt+O.
  s.Keys("alt+Down");
  ASSERT_TRUE(EditsScenario::Await([&] { return s.sum->Calculator() != nullptr; }));
  s.Type("12+30=");
  EXPECT_TRUE(EditsScenario::Await([&] { return s.sum->Calculator()->Display() == "42"; }));
  s.Keys("alt+o");
  ASSERT_TRUE(EditsScenario::Await([&] { return s.sum->Calculator() == nullptr; })) << "Alt+O did not close";
  EXPECT_EQ(s.sum->Text(), "42,00");

  // The combo completes "ber" to "Bern", the rest selected.
  s.place->SetFocus();
  s.Type("ber");
  EXPECT_TRUE(EditsScenario::Await([&] { return s.place->Text() == "Bern"; })) << s.place->Text();
  EXPECT_EQ(s.place->SelStart(), 3);
  EXPECT_EQ(s.place->SelLength(), 1);

  // Tab out of an empty edit that may not be empty: the focus stays, no balloon shows.
  s.required->SetFocus();
  s.Keys("Tab");
  EditsScenario::Pump(800);
  EXPECT_TRUE(s.required->Focused());
  EXPECT_EQ(s.required->ErrorCode(), EDIT_ERR_EMPTY);
  EXPECT_EQ(CurrentBalloon, nullptr);

  // With a hint from OnGetErrorHint the balloon shows; a typed key hides it.
  s.required->SetText("da");
  s.hinted->SetFocus();
  s.Keys("Tab");
  ASSERT_TRUE(EditsScenario::Await(BalloonShows)) << "no balloon";
  EXPECT_TRUE(s.hinted->Focused());
  EXPECT_EQ(CurrentBalloon->Text(), "Bitte einen Wert eingeben");
  s.Type("1");
  EXPECT_TRUE(EditsScenario::Await([] { return CurrentBalloon == nullptr; }));
  EXPECT_EQ(s.hinted->Text(), "1");

  // A masked edit that its text does not fill: the balloon reads a blank and the mask.
  s.date->SetFocus();
  s.Type("12");
  s.Keys("Tab");
  ASSERT_TRUE(EditsScenario::Await(BalloonShows)) << "no balloon for " << s.date->Text();
  EXPECT_TRUE(s.date->Focused());
  EXPECT_EQ(CurrentBalloon->Text(), " 00!.00!.0000");
  s.Type("0");
  EXPECT_TRUE(EditsScenario::Await([] { return CurrentBalloon == nullptr; }));
  EXPECT_EQ(s.date->Text(), "12.0");

  // Another program's window takes the focus: the application is deactivated and the balloon (which its
  // timer would keep for 4 s) goes within a second.
  const std::string other = s.OtherProgramWindow();
  ASSERT_FALSE(other.empty()) << "no window of another program";
  ASSERT_TRUE(s.FocusWindow());
  s.date->SetFocus();
  s.Keys("Tab");
  ASSERT_TRUE(EditsScenario::Await(BalloonShows)) << "no balloon for " << s.date->Text();
  const auto shown = std::chrono::steady_clock::now();
  s.Xdotool("windowfocus --sync " + other);
  EXPECT_TRUE(EditsScenario::Await([] { return CurrentBalloon == nullptr; }));
  EXPECT_LT(std::chrono::steady_clock::now() - shown, std::chrono::seconds(1));
}

}  // namespace
}  // namespace qz::edittest
