// End to end: two EC date edits, a list-only EC combo box and a plain edit on a real X11 window under Xvfb,
// driven by xdotool. The child tells the script through a state file when it is ready for the next step
// and where to click.
#include "edits/ECChoice.h"
#include "edits/IEditTools.h"
#include "edits/IMessageWindow.h"
#include "platform/controls/ControlClasses.h"
#include "platform/controls/Forms.h"
#include "platform/gui/ImageCodecs.h"
#include "platform/rtl/DateTime.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace qz::edittest {
namespace {

TDateTime FixedToday() { return EncodeDate(2024, 2, 14); }

// The script: waits for each step the child announces, then acts.
const char* const kScript = R"(
wait_step() { for i in $(seq 1 300); do read s x y a b < "$STATE" 2>/dev/null; [ "$s" = "$1" ] && return 0; sleep 0.1; done; echo "step $1 not reached"; kill $child; exit 4; }
wait_step 0; xdotool mousemove $x $y click 1
wait_step 1; xdotool mousemove $x $y click 1
wait_step 2; xdotool key F2 Next Return
wait_step 3; xdotool key alt+Down
wait_step 4; xdotool key Escape
wait_step 5; xdotool type --delay 50 31022024; xdotool key Tab
wait_step 6; xdotool type b
wait_step 7; xdotool key Return
wait_step 8; xdotool mousemove $x $y mousedown 1; sleep 0.2
for i in 1 2 3 4 5 6; do xdotool mousemove $(( x + (a - x) * i / 6 )) $(( y + (b - y) * i / 6 )); sleep 0.05; done
xdotool mouseup 1
wait $child
)";

TEST(ECEditsE2E, DateEditsComboAndDraggingUnderX) {
  if (!std::getenv("QZ_EDITS_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  const std::string log = ::testing::TempDir() + "ec_edits_e2e.log";
  const std::string state = ::testing::TempDir() + "ec_edits_e2e.state";
  std::remove(state.c_str());
  std::ostringstream script;
  script << "export QT_QPA_PLATFORM=xcb QZ_EC_E2E_CHILD=1 STATE='" << state << "'; '" << self
         << "' --gtest_filter=ECEditsE2E.Child > '" << log << "' 2>&1 & child=$!; " << kScript;
  const int rc = RunUnderXvfb(QZ_WITH_XVFB, script.str());
  ExpectChildPassed(rc, log);
}

class Child {
 public:
  Child() {
    InitGui();
    RegisterControlClasses();
    InitEditControls();
    TECCustomCalendar::Today = &FixedToday;
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(100, 100, 360, 300);
    form_->SetCaption("E2E Datum");
    first_ = Add<TECDateEdit>(8);
    second_ = Add<TECDateEdit>(40);
    combo_ = Add<TECComboBox>(72);
    last_ = Add<TEdit>(104);
    combo_->SetStyle(csDropDownList);
    for (const char* s : {"Anton", "Berta", "C\xE4sar"}) combo_->Items()->Add(s);
    first_->OnGetErrorHint = [](TObject*, int code, AnsiString& hint) {
      if (code == EDIT_ERR_DATE) hint = "Kein g\xFCltiges Datum";
    };
    for (TECDateEdit* e : {first_, second_}) e->SetDataDraggingEnabled(true);
    form_->Show();
    first_->SetFocus();
  }
  // Waits until the condition holds (up to 20 s).
  bool Await(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Application->ProcessMessages();
    return done();
  }
  static void Announce(int step, TPoint p = {}, TPoint q = {}) {
    std::ofstream(std::getenv("STATE")) << step << ' ' << p.x << ' ' << p.y << ' ' << q.x << ' ' << q.y << '\n';
  }
  template <class T>
  T* Add(int y) {
    auto* c = new T(form_.get());
    c->SetParent(form_.get());
    c->SetBounds(8, y, 150, 21);
    return c;
  }
  TOwned<TForm> form_;
  TECDateEdit *first_ = nullptr, *second_ = nullptr;
  TECComboBox* combo_ = nullptr;
  TEdit* last_ = nullptr;
};

TEST(ECEditsE2E, Child) {
  if (!std::getenv("QZ_EC_E2E_CHILD")) GTEST_SKIP() << "started by DateEditsComboAndDraggingUnderX";
  Child c;
  TECDateEdit* date = c.first_;
  ASSERT_TRUE(c.Await([&] { return date->Focused(); }));
  c.Announce(0, date->ClientToScreen(TPoint{date->ClientWidth() - 8, date->ClientHeight() / 2}));

  // A click on the button opens the calendar below the edit.
  ASSERT_TRUE(c.Await([&] { return date->IsPopupOpen() && IsWindowVisible(date->Calendar()->Handle()); }));
  TECCustomCalendar* calendar = date->Calendar();
  EXPECT_GE(calendar->ClientToScreen(TPoint{0, 0}).y, date->ClientToScreen(TPoint{0, date->Height()}).y - 4);
  TBitmap shot;
  shot.SetPixelFormat(pf24bit);
  shot.SetSize(calendar->Width(), calendar->Height());
  calendar->PaintTo(shot.Canvas(), 0, 0);
  PixelBuffer img, expected;
  ASSERT_TRUE(GetBitmapPixels(shot.Handle(), img));
  if (MatchesReferenceImage(img, QZ_EC_CALENDAR_IMAGE, expected, img.width * img.height / 200)) {
    // A probe a wrong reference would fail: the selected day, today's 14th, on the button face.
    TRect cell;
    const TPoint today = calendar->CellOfDay(14);
    calendar->GetCellRect(today.x, today.y, cell);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const std::uint32_t rgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    EXPECT_EQ(expected.at(cell.left + 2, cell.top + 2) & 0xFFFFFF, rgb);
  }
  TRect day;
  const TPoint cell20 = calendar->CellOfDay(20);
  calendar->GetCellRect(cell20.x, cell20.y, day);
  c.Announce(1, calendar->ClientToScreen(TPoint{(day.left + day.right) / 2, (day.top + day.bottom) / 2}));

  // A click on the 20th fills the edit, closes the calendar and leaves the focus in the edit.
  ASSERT_TRUE(c.Await([&] { return !date->IsPopupOpen() && date->Text() == "20.02.2024"; })) << date->Text();
  EXPECT_TRUE(date->Focused());
  c.Announce(2);

  // F2, Page Down, Enter: a month later.
  ASSERT_TRUE(c.Await([&] { return !date->IsPopupOpen() && date->Text() == "20.03.2024"; })) << date->Text();
  c.Announce(3);

  // Alt+Down opens, Esc closes without a change.
  ASSERT_TRUE(c.Await([&] { return date->IsPopupOpen(); }));
  c.Announce(4);
  ASSERT_TRUE(c.Await([&] { return !date->IsPopupOpen(); }));
  EXPECT_EQ(date->Text(), "20.03.2024");
  date->SetText("");
  c.Announce(5);

  // 31022024 and Tab: no date; the focus stays and the balloon shows.
  ASSERT_TRUE(c.Await([&] { return ECBalloons.Balloon != nullptr; })) << date->Text();
  EXPECT_EQ(date->Text(), "31.02.2024");
  EXPECT_TRUE(date->Focused());
  date->SetText("01.02.2024");
  c.combo_->SetFocus();
  c.Announce(6);

  // A letter selects the item it begins.
  ASSERT_TRUE(c.Await([&] { return c.combo_->ItemIndex() == 1; }));
  EXPECT_EQ(c.combo_->Text(), "Berta");
  c.Announce(7);

  // Enter moves the focus on.
  ASSERT_TRUE(c.Await([&] { return c.last_->Focused(); }));
  date->SetFocus();
  date->SelectAll();
  Application->ProcessMessages();
  c.Announce(8, date->ClientToScreen(TPoint{20, date->ClientHeight() / 2}),
             c.second_->ClientToScreen(TPoint{30, c.second_->ClientHeight() / 2}));

  // The selection dragged onto the other date edit replaces its text.
  ASSERT_TRUE(c.Await([&] { return c.second_->Text() == "01.02.2024"; })) << c.second_->Text();
  EXPECT_EQ(date->Text(), "01.02.2024");
}

}  // namespace
}  // namespace qz::edittest
