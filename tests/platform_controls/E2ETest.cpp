// End to end: a form shown as a real X11 window under Xvfb, closed by an Esc key press from xdotool.
#include "tests/platform_controls/TestForms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qz::ctltest {
namespace {

bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The parent: runs this test program under an X server of its own with the child test, and drives it with xdotool.
TEST(ControlsE2E, FormShownUnderXvfbClosesOnEsc) {
  if (!std::getenv("QZ_CONTROLS_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!Have("Xvfb") || !Have("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  std::string log = ::testing::TempDir() + "controls_e2e.log";
  std::ostringstream script;
  script << "export QT_QPA_PLATFORM=xcb QZ_CONTROLS_E2E_CHILD=1; '" << self
         << "' --gtest_filter=ControlsE2E.Child > '" << log << "' 2>&1 & child=$!; "
         << "win=''; for i in $(seq 1 100); do win=$(xdotool search --name 'E2E Formular' 2>/dev/null | head -1); "
         << "[ -n \"$win\" ] && break; sleep 0.1; done; "
         << "[ -z \"$win\" ] && { kill $child; exit 3; }; "
         << "sleep 0.3; xdotool windowactivate --sync $win 2>/dev/null; xdotool windowfocus --sync $win; "
         << "xdotool key --window $win Escape; wait $child";
  std::string command = QZ_WITH_XVFB " sh -c \"";
  std::string body = script.str();
  for (char c : body) {
    if (c == '"' || c == '$' || c == '\\' || c == '`') command += '\\';
    command += c;
  }
  command += "\"";
  int rc = std::system(command.c_str());
  std::ifstream in(log);
  std::stringstream output;
  output << in.rdbuf();
  EXPECT_EQ(rc, 0) << output.str();
  EXPECT_NE(output.str().find("[  PASSED  ] 1 test"), std::string::npos) << output.str();
}

// The child: shows the main form as the application's main form; Esc must end the application.
TEST(ControlsE2E, Child) {
  if (!std::getenv("QZ_CONTROLS_E2E_CHILD")) GTEST_SKIP() << "started by FormShownUnderXvfbClosesOnEsc";
  InitGui();
  RegisterTestControls();
  TTestMainForm* form = nullptr;
  Application->Initialize();
  Application->CreateForm(form);
  form->SetCaption("E2E Formular");
  form->Timer1->SetInterval(100);
  form->Timer1->SetEnabled(true);
  form->TicksToResult = -1;
  // A watchdog: without the key press the application ends after 30 s and the test fails.
  form->Timer1->SetOnTimer([&](TObject*) {
    if (++form->Ticks > 300) Application->Terminate();
  });
  Application->Run();
  ASSERT_FALSE(form->FormKeys.empty());
  EXPECT_EQ(form->FormKeys.back(), VK_ESCAPE);
  EXPECT_LE(form->Ticks, 300);
  DoneApplication();
  EXPECT_EQ(Screen->FormCount(), 0);
}

}  // namespace
}  // namespace qz::ctltest
