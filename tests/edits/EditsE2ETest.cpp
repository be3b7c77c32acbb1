// End to end: a mask edit on a real X11 window under Xvfb, typed into by xdotool.
#include "edits/IEdit.h"
#include "edits/IEditTools.h"
#include "platform/controls/ControlClasses.h"
#include "platform/controls/Forms.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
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
  std::ifstream in(log);
  std::stringstream output;
  output << in.rdbuf();
  EXPECT_EQ(rc, 0) << output.str();
  EXPECT_NE(output.str().find("[  PASSED  ] 1 test"), std::string::npos) << output.str();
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

}  // namespace
}  // namespace qz::edittest
