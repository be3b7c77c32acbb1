// End to end: a form built only through the registered members a compiled script would call (Create,
// property writes, Show), on a real X11 window under Xvfb. xdotool clicks the button whose OnClick adapter
// runs a routine; the window is captured with xwd and compared with tests/script/script-form.png. In a
// second form xdotool types into a tree node's in-place editor.
#include "edits/IEditTools.h"
#include "edits/IFloatEdit.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ControlClasses.h"
#include "platform/controls/Forms.h"
#include "platform/gui/ImageCodecs.h"
#include "script/ScClassesLib.h"
#include "script/ScExtCtrlsLib.h"
#include "script/ScFormsLib.h"
#include "script/ScGraphicsLib.h"
#include "script/ScHandles.h"
#include "script/ScOwnControlsLib.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/XvfbRun.h"

#include "ScModuleTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace qz {
namespace {

// Runs this program's test ScriptE2E.<child> on an X server of its own with <env>=1 beside the shell steps.
// The child announces "step x y" in the state file $STATE, which wait_step awaits; its output goes to
// $WORK/log. Answers the shell's exit code.
int RunChild(const std::string& work, const char* env, const char* child, const char* steps) {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) return -1;
  std::system(("rm -rf '" + work + "'; mkdir -p '" + work + "'").c_str());
  std::ostringstream script;
  script << "export QT_QPA_PLATFORM=xcb " << env << "=1 WORK='" << work << "' STATE='" << work << "/state'; '" << self
         << "' --gtest_filter=ScriptE2E." << child << " > '" << work << "/log' 2>&1 & child=$!\n"
         << R"(wait_step() { for i in $(seq 1 300); do read s x y rest 2>/dev/null < "$STATE"; [ "$s" = "$1" ] && return 0; sleep 0.1; done; echo "step $1 not reached"; kill $child; exit 4; })"
         << steps;
  return RunUnderXvfb(QZ_WITH_XVFB, script.str());
}

// The script clicks at step 0 and captures the window at step 1, then tells the child it may end.
const char* const kScript = R"(
wait_step 0; xdotool mousemove $x $y click 1
wait_step 1; win=$(xdotool search --name '^Skriptformular$' | head -1)
xwd -silent -id $win | xwdtopnm 2>/dev/null | pnmtopng > "$WORK/shot.png"
touch "$STATE.done"
wait $child
)";

std::uint32_t Rgb(const PixelBuffer& img, int x, int y) { return img.at(x, y) & 0xFFFFFF; }

TEST(ScriptE2E, AFormBuiltThroughRegisteredMembersAnswersAClick) {
  if (!std::getenv("QZ_SCRIPT_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  const std::string work = ::testing::TempDir() + "script_e2e_" + std::to_string(getpid());
  const int rc = RunChild(work, "QZ_SCRIPT_E2E_CHILD", "Child", kScript);
  const std::string log = FileText(work + "/log");
  EXPECT_EQ(rc, 0) << log;
  EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
  const std::string png = FileText(work + "/shot.png");
  // The child's last state line: the flat button's and the float edit's client top left in window
  // coordinates, and the float edit's client width.
  int step = 0, bx = 0, by = 0, fx = 0, fy = 0, fw = 0;
  std::istringstream(FileText(work + "/state")) >> step >> bx >> by >> fx >> fy >> fw;
  ASSERT_EQ(step, 1);
  std::system(("rm -rf '" + work + "'").c_str());
  PixelBuffer shot, reference;
  ASSERT_TRUE(ReadPng(reinterpret_cast<const Byte*>(png.data()), png.size(), shot)) << "no screenshot";
  if (!MatchesReferenceImage(shot, QZ_SCRIPT_FORM_IMAGE, reference, shot.width * shot.height / 500)) return;

  // Probes on both pictures, which a wrong reference would fail: the flat button's face in 0x79E1FF (red
  // 0xFF, green 0xE1, blue 0x79), and the float edit's "0,00": dark only in its right half, and bold, so its
  // upright strokes are two pixels wide.
  for (const PixelBuffer* img : {&shot, &reference}) {
    EXPECT_EQ(Rgb(*img, bx + 6, by + 4), 0xFFE179u);
    const auto dark = [&](int x, int y) { return (Rgb(*img, x, y) & 0xFF) < 0x60; };
    int left = 0, right = 0, doubleStrokes = 0;
    for (int y = fy + 1; y < fy + 17; ++y)
      for (int x = fx + 1; x < fx + fw - 1; ++x) {
        if (!dark(x, y)) continue;
        ++(x < fx + fw / 2 ? left : right);
        doubleStrokes += !dark(x - 1, y) && dark(x + 1, y) && !dark(x + 2, y);
      }
    EXPECT_EQ(left, 0) << "right-aligned";
    EXPECT_GT(right, 40);
    EXPECT_GT(doubleStrokes, 30) << "bold";
  }
}

// The child: the script's registered members build and drive the form.
class Child : protected test::TModuleScript {
 public:
  Child()
      : TModuleScript({&CreateModule<TscClassesFunctions>, &CreateModule<TscGraphicsFunctions>,
                       &CreateModule<TscFormsFunctions>, &CreateModule<TscOwnControlsFunctions>,
                       &CreateModule<TscExtCtrlsFunctions>}) {}
  using TModuleScript::Call;
  using TModuleScript::Get;
  using TModuleScript::Set;

  // "Create" on the class reference with the owner (nil for the form); a control gets the form as Parent.
  Variant Make(const char* cls, const Variant& owner) {
    const Variant made = Call("TComponent", "Create", Class(cls)->ReadValue(), {owner});
    if (owner.AsInteger() != 0) Set("TControl", "Parent", made, owner);
    return made;
  }
  Variant Make(const char* cls, const Variant& owner, int left, int top, int width, int height) {
    const Variant made = Make(cls, owner);
    Call("TControl", "SetBounds", made, {left, top, width, height});
    return made;
  }
  void Build() {
    form = Make("TForm", Variant(0), 100, 100, 300, 220);
    Set("TForm", "Caption", form, "Skriptformular");
    flat = Make("TFlatButton", form, 8, 8, 120, 25);
    Set("TFlatbutton", "Caption", flat, "Flach");
    amount = Make("TI_CFloatEdit", form, 8, 44, 120, 21);
    Make("TECDateEdit", form, 8, 76, 120, 21);
    edit = Make("TEdit", form, 140, 44, 140, 21);
    button = Make("TButton", form, 140, 8, 140, 25);
    Set("TButton", "Caption", button, "Ausf\xFChren");
    const Variant view = Make("TListView", form, 8, 108, 272, 100);
    Set("TListView", "ViewStyle", view, static_cast<int>(vsReport));
    const Variant column = Call("TListColumns", "Add", Get("TListView", "Columns", view));
    Set("TListColumn", "Caption", column, "Position");
    Set("TListColumn", "Width", column, 150);

    // The routine's body is a statement of this program; it works through registered members too.
    test::AddRoutine(script_.get(), "Clicked", {false}, [this](TscProcVariable*) {
      Set("TEdit", "Text", edit, "geklickt");
      Set("TCustomForm", "ModalResult", form, static_cast<int>(mrOk));
    });
    auto* onClick = Member<TscEventHelper>("TControl", "OnClick");
    onClick->HostValue = button;
    onClick->WriteValue("Clicked");
    Call("TControl", "Show", form);
  }
  template <class T>
  T* Object(const Variant& v) {
    return ObjectAs<T>(ValueToObject(v));
  }
  // Waits until the condition holds (up to 20 s).
  static bool Await(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Application->ProcessMessages();
    return done();
  }
  static void Announce(int step, TPoint p, TPoint q = {}, int width = 0) {
    std::ofstream(std::getenv("STATE")) << step << ' ' << p.x << ' ' << p.y << ' ' << q.x << ' ' << q.y << ' '
                                        << width << '\n';
  }
  // A control's top left in the coordinates of the form's window (as xwd captures it).
  TPoint InWindow(TControl* c) {
    RECT w{};
    GetWindowRect(Object<TForm>(form)->Handle(), &w);
    const TPoint p = c->ClientToScreen(TPoint{0, 0});
    return TPoint{p.x - w.left, p.y - w.top};
  }

  Variant form, flat, amount, edit, button;
};

TEST(ScriptE2E, Child) {
  if (!std::getenv("QZ_SCRIPT_E2E_CHILD")) GTEST_SKIP() << "started by AFormBuiltThroughRegisteredMembersAnswersAClick";
  InitGui();
  RegisterControlClasses();
  InitEditControls();
  Child c;
  c.Build();
  auto* form = c.Object<TForm>(c.form);
  auto* button = c.Object<TButton>(c.button);
  ASSERT_TRUE(Child::Await([&] { return IsWindowVisible(form->Handle()); }));
  Child::Announce(0, button->ClientToScreen(TPoint{button->Width() / 2, button->Height() / 2}));

  ASSERT_TRUE(Child::Await([&] { return c.Object<TEdit>(c.edit)->Text() == "geklickt"; }));
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_EQ(c.Object<TControl>(c.flat)->Color(), static_cast<TColor>(0x79E1FF));
  EXPECT_EQ(c.Object<TI_CFloatEdit>(c.amount)->Text(), "0,00");
  const std::string done = std::string(std::getenv("STATE")) + ".done";
  auto* amount = c.Object<TI_CFloatEdit>(c.amount);
  Child::Announce(1, c.InWindow(c.Object<TControl>(c.flat)), c.InWindow(amount), amount->ClientWidth());
  EXPECT_TRUE(Child::Await([&] { return access(done.c_str(), F_OK) == 0; }));
}

// A tree node edited in place through the registered EditText: xdotool types into the editor and presses
// Enter, and the node takes the text.
const char* const kTreeScript = R"(
wait_step 0; win=$(xdotool search --name '^Skriptbaum$' | head -1)
xdotool windowfocus --sync $win; xdotool type --delay 60 'Neu'; xdotool key Return
wait_step 1; touch "$STATE.done"
wait $child
)";

TEST(ScriptE2E, ANodeEditedInPlaceTakesTheTypedText) {
  if (!std::getenv("QZ_SCRIPT_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  const std::string work = ::testing::TempDir() + "script_tree_e2e_" + std::to_string(getpid());
  const int rc = RunChild(work, "QZ_SCRIPT_E2E_TREE", "TreeChild", kTreeScript);
  const std::string log = FileText(work + "/log");
  std::system(("rm -rf '" + work + "'").c_str());
  EXPECT_EQ(rc, 0) << log;
  EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
}

TEST(ScriptE2E, TreeChild) {
  if (!std::getenv("QZ_SCRIPT_E2E_TREE")) GTEST_SKIP() << "started by ANodeEditedInPlaceTakesTheTypedText";
  InitGui();
  RegisterControlClasses();
  Child c;
  c.form = c.Make("TForm", Variant(0), 100, 100, 240, 160);
  c.Set("TForm", "Caption", c.form, "Skriptbaum");
  const Variant tree = c.Make("TTreeView", c.form, 8, 8, 220, 140);
  const Variant node = c.Call("TTreeNodes", "Add", c.Get("TTreeView", "Items", tree), {Variant(0), "Alt"});
  c.Call("TControl", "Show", c.form);
  auto* form = c.Object<TForm>(c.form);
  ASSERT_TRUE(Child::Await([&] { return IsWindowVisible(form->Handle()); }));
  ASSERT_EQ(c.Call("TTreeNode", "EditText", node), Variant(true));
  Child::Announce(0, TPoint{});
  EXPECT_TRUE(Child::Await([&] { return c.Get("TTreeNode", "Text", node) == Variant("Neu"); }));
  EXPECT_EQ(c.Object<TTreeView>(tree)->Editor(), nullptr);
  Child::Announce(1, TPoint{});
  const std::string done = std::string(std::getenv("STATE")) + ".done";
  EXPECT_TRUE(Child::Await([&] { return access(done.c_str(), F_OK) == 0; }));
}

}  // namespace
}  // namespace qz
