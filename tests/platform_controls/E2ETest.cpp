// End to end: a form shown as a real X11 window under Xvfb, closed by an Esc key press from xdotool.
#include "platform/gui/ImageCodecs.h"
#include "tests/platform_controls/TestForms.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qz::ctltest {
namespace {

// Runs this test program's child test `child` (filter and environment switch) under an X server of its own,
// the shell `driver` beside it ($child is its process); the child must pass.
void RunChildUnderXvfb(const std::string& child, const std::string& driver) {
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  std::string log = ::testing::TempDir() + "controls_e2e_" + std::to_string(getpid()) + ".log";
  std::string script = "export QT_QPA_PLATFORM=xcb QZ_CONTROLS_E2E_CHILD=1; '" + std::string(self) +
                       "' --gtest_filter=ControlsE2E." + child + " > '" + log + "' 2>&1 & child=$!; " + driver;
  int rc = RunUnderXvfb(QZ_WITH_XVFB, script);
  std::ifstream in(log);
  std::stringstream output;
  output << in.rdbuf();
  std::remove(log.c_str());
  EXPECT_EQ(rc, 0) << output.str();
  EXPECT_NE(output.str().find("[  PASSED  ] 1 test"), std::string::npos) << output.str();
}

bool SkipE2E() {
  return !std::getenv("QZ_CONTROLS_E2E") || !HaveProgram("Xvfb") || !HaveProgram("xdotool");
}

// The shell that waits for the child's main form ($win) and closes it by `closer`, then for the child.
std::string ClosingMainForm(const std::string& closer) {
  return "win=''; for i in $(seq 1 100); do win=$(xdotool search --name 'E2E Formular' 2>/dev/null | head -1); "
         "[ -n \"$win\" ] && break; sleep 0.1; done; "
         "[ -z \"$win\" ] && { kill $child; exit 3; }; "
         "sleep 0.3; " + closer + "; wait $child";
}

// The parents: run this test program under an X server of its own with the child test, and drive it with xdotool.
TEST(ControlsE2E, FormShownUnderXvfbClosesOnEsc) {
  if (SkipE2E()) GTEST_SKIP() << "run by the e2e label, with Xvfb and xdotool";
  RunChildUnderXvfb("Child", ClosingMainForm("xdotool windowactivate --sync $win 2>/dev/null; "
                                             "xdotool windowfocus --sync $win; xdotool key --window $win Escape"));
}

// Another program destroys the main form's X window (xdotool windowclose): the form closes as its own close
// does, and the application ends.
TEST(ControlsE2E, MainFormWhoseWindowAnotherProgramDestroysCloses) {
  if (SkipE2E()) GTEST_SKIP() << "run by the e2e label, with Xvfb and xdotool";
  RunChildUnderXvfb("GoneChild", ClosingMainForm("xdotool windowclose $win"));
}

// A hint shown over a form reaches the X screen with its colour and its text, not as a black box.
TEST(ControlsE2E, HintShownUnderXvfbReachesTheScreen) {
  if (SkipE2E()) GTEST_SKIP() << "run by the e2e label, with Xvfb and xdotool";
  RunChildUnderXvfb("HintChild",
                    "win=''; for i in $(seq 1 100); do win=$(xdotool search --name 'E2E Hinweis' 2>/dev/null | head -1); "
                    "[ -n \"$win\" ] && break; sleep 0.1; done; "
                    "[ -z \"$win\" ] && { kill $child; exit 3; }; "
                    "sleep 0.3; xdotool mousemove --window $win 100 80; sleep 0.1; xdotool mousemove --window $win 110 90; "
                    "wait $child");
}

// What the children saw of their main form until the application ended.
struct TClosedForm {
  std::vector<Word> keys;
  int closeQueries = 0;
  int ticks = 0;
};

// The children: show the main form as the application's main form until something closes it; a watchdog
// ends the application after 30 s. The close query sets the caption, as a form's closing may.
TClosedForm RunMainFormUntilClosed() {
  InitGui();
  RegisterTestControls();
  TTestMainForm* form = nullptr;
  Application->Initialize();
  Application->CreateForm(form);
  form->SetCaption("E2E Formular");
  form->Timer1->SetInterval(100);
  form->Timer1->SetEnabled(true);
  form->TicksToResult = -1;
  form->Timer1->SetOnTimer([&](TObject*) {
    if (++form->Ticks > 300) Application->Terminate();
  });
  TClosedForm closed;
  form->OnCloseQuery = [&](TObject*, bool&) {
    ++closed.closeQueries;
    form->SetCaption("ShutDown..");
  };
  Application->Run();
  closed.keys = form->FormKeys;
  closed.ticks = form->Ticks;
  DoneApplication();
  EXPECT_EQ(Screen->FormCount(), 0);
  return closed;
}

// Esc must end the application.
TEST(ControlsE2E, Child) {
  if (!std::getenv("QZ_CONTROLS_E2E_CHILD")) GTEST_SKIP() << "started by FormShownUnderXvfbClosesOnEsc";
  const TClosedForm closed = RunMainFormUntilClosed();
  ASSERT_FALSE(closed.keys.empty());
  EXPECT_EQ(closed.keys.back(), VK_ESCAPE);
  EXPECT_EQ(closed.closeQueries, 1);
  EXPECT_LE(closed.ticks, 300);
}

// The loss of the window must end the application through the close query, without a key.
TEST(ControlsE2E, GoneChild) {
  if (!std::getenv("QZ_CONTROLS_E2E_CHILD")) GTEST_SKIP() << "started by MainFormWhoseWindowAnotherProgramDestroysCloses";
  const TClosedForm closed = RunMainFormUntilClosed();
  EXPECT_TRUE(closed.keys.empty());
  EXPECT_EQ(closed.closeQueries, 1);
  EXPECT_LE(closed.ticks, 300);
}

// The X screen's pixels in the rectangle of the window titled `title`, windows above it included. Not a dump
// of the whole root: xwd pastes there the covered part of our lower window, black, over ours above it
// (docs/end-to-end.md).
PixelBuffer GrabXScreenUnder(const std::string& title) {
  std::string png = ::testing::TempDir() + "controls_e2e_screen_" + std::to_string(getpid()) + ".png";
  std::system(("xwd -silent -screen -id \"$(xdotool search --name '^" + title + "$' | head -1)\" | "
               "xwdtopnm 2>/dev/null | pnmtopng > '" + png + "'").c_str());
  std::string bytes = FileText(png);
  std::remove(png.c_str());
  PixelBuffer shot;
  ReadPng(reinterpret_cast<const Byte*>(bytes.data()), bytes.size(), shot);
  return shot;
}

// The child: a form whose panel has a hint; the pointer moved there by the parent brings the hint up through the
// application's own timers, and the screen is grabbed once it has been up for a while.
TEST(ControlsE2E, HintChild) {
  if (!std::getenv("QZ_CONTROLS_E2E_CHILD")) GTEST_SKIP() << "started by HintShownUnderXvfbReachesTheScreen";
  InitGui();
  Application->Initialize();
  Application->HintColor = clLime;
  TForm* form = TForm::CreateNew(Application);
  form->SetCaption("E2E Hinweis");
  form->SetBounds(50, 50, 400, 300);
  TTestPanel* panel = new TTestPanel(form);
  panel->SetParent(form);
  panel->SetBounds(0, 0, 300, 200);
  panel->SetHint("Hinweis");
  panel->SetShowHint(true);
  form->Show();
  PixelBuffer shot;
  RECT at{}, formAt{};
  int ticks = 0, shownTicks = 0;
  TTimer* timer = new TTimer(form);
  timer->SetInterval(100);
  timer->SetOnTimer([&](TObject*) {
    THintWindow* hint = Application->HintWindow();
    if (hint && hint->Active() && ++shownTicks == 5) {
      GetWindowRect(hint->Handle(), &at);
      GetWindowRect(form->Handle(), &formAt);
      shot = GrabXScreenUnder("E2E Hinweis");
    }
    if (shownTicks >= 5 || ++ticks > 100) Application->Terminate();
  });
  timer->SetEnabled(true);
  Application->Run();
  ASSERT_EQ(shownTicks, 5) << "the hint never came up";
  // The shot starts at the form's corner (no desktop frame under Xvfb) and holds the hint.
  at = RECT{at.left - formAt.left, at.top - formAt.top, at.right - formAt.left, at.bottom - formAt.top};
  ASSERT_GE(shot.width, at.right + 2) << "no screenshot";
  ASSERT_GE(shot.height, at.bottom);
  // Inside the border: the hint's colour in the corners clear of the text, and the text's dark pixels.
  for (const POINT& p : {POINT{at.left + 1, at.top + 1}, POINT{at.right - 2, at.bottom - 2}}) {
    EXPECT_EQ(shot.at(p.x, p.y) & 0xFFFFFF, 0x00FF00u) << p.x << "," << p.y;
  }
  int dark = 0, hintColour = 0;
  for (int y = at.top + 1; y < at.bottom - 1; ++y) {
    for (int x = at.left + 1; x < at.right - 1; ++x) {
      dark += (shot.at(x, y) & 0xE0E0E0) == 0;
      hintColour += (shot.at(x, y) & 0xFFFFFF) == 0x00FF00;
    }
  }
  EXPECT_GE(dark, 20) << "no text in the hint";
  EXPECT_GT(hintColour, 2 * dark);
  // Beside the hint the panel shows: the hint's X window lies at the hint's rectangle.
  const COLORREF face = ColorToRGB(clBtnFace);
  EXPECT_EQ(shot.at(at.right + 1, at.top + 3) & 0xFFFFFF,
            (GetRValue(face) << 16u) | (GetGValue(face) << 8u) | GetBValue(face));
  DoneApplication();
}

}  // namespace
}  // namespace qz::ctltest
