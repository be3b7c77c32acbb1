/*
 * Checks how form placements are stored, restored and fitted onto monitors. The Placement fixture
 * puts FakeScreen in place of the real screen through SetScreenInfo and mostly describes forms as
 * plain TPlacementForm records, so the arithmetic runs on fixed numbers. FormPlacement puts a real
 * form on the same fake monitors, and the SystemScreenInfo tests work with the real screen. Stored
 * values pass through an INI file in a temporary folder. The preferred monitor is shared state, so
 * the fixture resets it before and after each test.
 */
#include "foundation/ui/UFormPlacement.h"

#include "foundation/UFastIniFile.h"

#include "platform/controls/Forms.h"
#include "platform/gui/Messages.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qz {
namespace {

// Two monitors side by side: 0 (primary, task bar at the bottom) and 1 to its right without a task bar.
class FakeScreen : public TScreenInfo {
 public:
  // Right and bottom edges are exclusive. The task bar takes 40 of the 1080 rows of monitor 0,
  // while the work area of monitor 1 equals its bounds.
  std::vector<TMonitorData> monitors{
      {nullptr, RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}, true},
      {nullptr, RECT{1920, 0, 3840, 1080}, RECT{1920, 0, 3840, 1080}, false},
  };
  bool hasActive = false;
  RECT active{};
  bool hasMain = false;
  RECT main{};

  std::vector<TMonitorData> Monitors() override { return monitors; }
  RECT DesktopWorkArea() override { return monitors[0].WorkArea; }
  // Measures the squared distance from the top-left corner of r alone to each monitor; it is 0
  // inside one. For the corner (2000, 100), monitor 0 gives dx = 2000 - 1919 = 81 and monitor 1
  // gives 0, so 1 is returned.
  int NearestMonitor(const RECT& r) override {
    int best = 0;
    long bestDistance = -1;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      const RECT& b = monitors[i].Bounds;
      const long dx = std::max({b.left - r.left, 0, r.left - (b.right - 1)});
      const long dy = std::max({b.top - r.top, 0, r.top - (b.bottom - 1)});
      const long d = dx * dx + dy * dy;
      // A negative bestDistance means none measured yet. The strict comparison lets the lower
      // index win a tie.
      if (bestDistance < 0 || d < bestDistance) {
        bestDistance = d;
        best = static_cast<int>(i);
      }
    }
    return best;
  }
  SIZE EdgeSize() override { return SIZE{2, 2}; }
  bool ActiveFormBounds(RECT& r) override {
    // Written even when there is no active form; the return value says whether r counts.
    r = active;
    return hasActive;
  }
  bool MainFormBounds(RECT& r) override {
    r = main;
    return hasMain;
  }
};

class Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenInfo(&screen);
    // -1 stands for no preferred monitor.
    SetPreferredMonitor(-1);
    char pattern[] = "/tmp/qz-placement-XXXXXX";
    dir_ = AnsiString(mkdtemp(pattern)) + "/";
  }
  void TearDown() override {
    SetScreenInfo(nullptr);
    SetPreferredMonitor(-1);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // The name matters: it becomes the key prefix in the file when a test passes an empty one.
  static TPlacementForm Form(Integer left, Integer top, Integer width, Integer height) {
    TPlacementForm f;
    f.Name = "FFunction1";
    f.Left = left;
    f.Top = top;
    f.Width = width;
    f.Height = height;
    return f;
  }
  std::string Ini() const {
    std::ostringstream s;
    s << std::ifstream(dir_ + "UserMode.INI", std::ios::binary).rdbuf();
    return s.str();
  }

  FakeScreen screen;
  AnsiString dir_;
};

TEST(MostlyOnMonitor, NeedsMoreThanHalfInBothDirections) {
  const RECT m{0, 0, 100, 100};
  EXPECT_FALSE(MostlyOnMonitor(m, RECT{50, 50, 150, 150}));  // exactly half is not more
  // From 49 to 100 is 51 of 100, just over half. The next rectangle also has 51 across but only 50
  // down, and both directions must pass.
  EXPECT_TRUE(MostlyOnMonitor(m, RECT{49, 49, 149, 149}));
  EXPECT_FALSE(MostlyOnMonitor(m, RECT{49, 50, 149, 150}));
  EXPECT_TRUE(MostlyOnMonitor(m, RECT{-10, -10, 91, 91}));
  EXPECT_FALSE(MostlyOnMonitor(m, RECT{200, 0, 300, 100}));
  // The share counts against the form's own size, so a single pixel that lies inside is enough.
  EXPECT_TRUE(MostlyOnMonitor(m, RECT{10, 10, 11, 11}));
}

TEST_F(Placement, ChoosesThePreferredMonitorElseTheOneHoldingTheActiveForm) {
  bool taskbar = false;
  SetPreferredMonitor(1);
  EXPECT_EQ(ChooseMonitor(taskbar), 1);
  EXPECT_FALSE(taskbar);
  EXPECT_EQ(LastPreferredMonitor(), 1);

  // Too high to be used for the choice, yet it is still remembered as the last preferred monitor,
  // as the check for 7 further down shows.
  SetPreferredMonitor(7);  // beyond the monitor count
  screen.hasMain = true;
  screen.main = RECT{2000, 100, 2400, 400};
  EXPECT_EQ(ChooseMonitor(taskbar), 1);
  // An active form takes precedence over the main form.
  screen.hasActive = true;
  screen.active = RECT{100, 100, 400, 400};
  EXPECT_EQ(ChooseMonitor(taskbar), 0);
  EXPECT_TRUE(taskbar);

  // 120 of the 240 columns lie on each side, so neither monitor holds more than half.
  // NearestMonitor then goes by the corner at 1800, which is inside monitor 0.
  screen.active = RECT{1800, 100, 2040, 400};  // half on each: its nearest monitor
  EXPECT_EQ(ChooseMonitor(taskbar), 0);
  screen.hasActive = screen.hasMain = false;
  SetPreferredMonitor(-1);
  EXPECT_EQ(ChooseMonitor(taskbar), PrimaryMonitor());
  EXPECT_EQ(LastPreferredMonitor(), 7);
  EXPECT_EQ(MonitorBounds(1), (RECT{1920, 0, 3840, 1080}));
  // An index past the last monitor gives an empty rectangle.
  EXPECT_EQ(MonitorBounds(2), RECT{});
}

TEST_F(Placement, SecondMonitorPositionsAreStoredRelativeAndRestoredThere) {
  TPlacementForm f = Form(2000, 100, 400, 300);
  // The empty name selects the form's own, hence the keys "FFunction1.*" below. The 5 is an extra
  // value stored as Add0, which the restore returns.
  SaveFormPlacement(f, dir_, "", 5, false);
  // 2000 - 1920, the left edge of monitor 1.
  EXPECT_EQ(ReadModeInteger("FFunction1.Left", -1, dir_), 80);
  EXPECT_EQ(ReadModeInteger("FFunction1.Top", -1, dir_), 100);
  EXPECT_EQ(ReadModeInteger("FFunction1.Add0", -1, dir_), 5);

  // The stored 80 does not say which monitor it belongs to; the preferred one supplies the 1920
  // that leads back to 2000.
  SetPreferredMonitor(1);
  TPlacementForm back = Form(0, 0, 10, 10);
  EXPECT_EQ(RestoreFormPlacement(back, dir_, "", -1, pmCenter), 5);
  EXPECT_EQ(back.Left, 2000);
  EXPECT_EQ(back.Top, 100);
  EXPECT_EQ(back.Width, 400);
  EXPECT_EQ(back.Height, 300);
}

TEST_F(Placement, FirstMonitorPositionsStayAbsoluteAndMaximisedFormsStoreZero) {
  screen.monitors[0].Bounds = RECT{-1920, 0, 0, 1080};  // monitor 0 left of the origin
  screen.monitors[0].WorkArea = screen.monitors[0].Bounds;
  SaveFormPlacement(Form(-1800, 50, 400, 300), dir_, "Abs", -1, false);
  // Relative to monitor 0 this would be 120, so the value shows that no edge was subtracted.
  EXPECT_EQ(ReadModeInteger("Abs.Left", 0, dir_), -1800);
  EXPECT_EQ(ReadModeInteger("Abs.Add0", 77, dir_), 77);  // -1 is not stored

  TPlacementForm max = Form(-8, -8, 1936, 1096);
  max.Maximized = true;
  SaveFormPlacement(max, dir_, "Max", -1, false);
  // The -8 of a maximised form is replaced by 0, and 8 is taken off each side: 1928 by 1088.
  EXPECT_EQ(ReadModeInteger("Max.Left", -1, dir_), 0);
  EXPECT_EQ(ReadModeInteger("Max.Top", -1, dir_), 0);
  EXPECT_EQ(ReadModeInteger("Max.Width", -1, dir_), 1936 - 8);
  EXPECT_EQ(ReadModeInteger("Max.Height", -1, dir_), 1096 - 8);

  // The last argument shifts the stored position by 50, so 100 becomes 150.
  SaveFormPlacement(Form(100, 100, 400, 300), dir_, "Cascade", -1, true);
  EXPECT_EQ(ReadModeInteger("Cascade.Left", -1, dir_), 150);
  EXPECT_NE(Ini().find("[MODE]"), std::string::npos);
}

TEST_F(Placement, RestoreDefaultsConstraintsAndModes) {
  WriteModeInteger("Small.Width", 50, dir_);
  TPlacementForm f = Form(0, 0, 400, 300);
  f.Name = "Small";
  f.MinWidth = 200;
  RestoreFormPlacement(f, dir_, "", -1, pmCenter);
  EXPECT_EQ(f.Width, 200);  // the minimum
  // The stored width of 50 was raised to 200, but centring still uses the original 400: 960 - 200
  // = 760.
  EXPECT_EQ(f.Left, 1920 / 2 - 400 / 2);  // the default position uses the size before the restore
  EXPECT_EQ(f.Top, 1040 / 2 - 300 / 2);

  const struct {
    Integer mode, left, top;
  } modes[] = {{pmTopLeft, 0, 0}, {pmTopRight, 1920 - 400, 0}, {pmBottomRight, 1920 - 400, 1040 - 300}, {9, 0, 0}};
  // Nothing is stored under "Fresh", so the mode alone decides the position; the unknown mode 9
  // acts like the top-left one.
  for (const auto& m : modes) {
    TPlacementForm g = Form(500, 500, 400, 300);
    RestoreFormPlacement(g, dir_, "Fresh", -1, m.mode);
    EXPECT_EQ(g.Left, m.left) << m.mode;
    EXPECT_EQ(g.Top, m.top) << m.mode;
  }
  TPlacementForm sizeOnly = Form(333, 222, 400, 300);
  // A left edge is stored, yet pmSizeOnly must ignore it and keep 333.
  WriteModeInteger("S.Left", 5, dir_);
  RestoreFormPlacement(sizeOnly, dir_, "S", -1, pmSizeOnly);
  EXPECT_EQ(sizeOnly.Left, 333);
  EXPECT_EQ(sizeOnly.Top, 222);
}

// A stored width or height of 0 or below is damaged: the form keeps its own size there.
TEST_F(Placement, DamagedStoredSizesKeepTheFormsSize) {
  const struct {
    Integer width, height, restoredWidth, restoredHeight;
  } cases[] = {{0, 0, 582, 394}, {-5, -7, 582, 394}, {0, 300, 582, 300}, {500, -1, 500, 394}, {1, 1, 1, 1}};
  // Each side is judged on its own: 0 by 300 keeps the form's width of 582 but takes the stored
  // height. A size of 1 is still valid.
  for (const auto& c : cases) {
    WriteModeInteger("D.Width", c.width, dir_);
    WriteModeInteger("D.Height", c.height, dir_);
    WriteModeInteger("D.Left", 10, dir_);
    WriteModeInteger("D.Top", 20, dir_);
    TPlacementForm f = Form(0, 0, 582, 394);
    RestoreFormPlacement(f, dir_, "D", -1, pmCenter);
    EXPECT_EQ(f.Width, c.restoredWidth) << c.width << "x" << c.height;
    EXPECT_EQ(f.Height, c.restoredHeight) << c.width << "x" << c.height;
    EXPECT_EQ(f.Left, 10);
    EXPECT_EQ(f.Top, 20);
  }
}

// Stored values as far off as an Integer goes are limited before any arithmetic: the form opens inside the
// work area (0, 0 .. 1920, 1040), its top-left corner visible.
TEST_F(Placement, FarOffStoredPlacementsOpenInsideTheWorkArea) {
  // The largest 32-bit value. The smallest is written as -far - 1, because its magnitude alone
  // would not fit.
  constexpr Integer far = 2147483647;
  const struct {
    Integer left, top, width, height, openedLeft, openedTop;
  } cases[] = {
      {far, 20, 400, 300, 1920 - 400, 20},   {-far, 20, 400, 300, 0, 20},
      {-far - 1, 20, 400, 300, 0, 20},       {10, far, 400, 300, 10, 1040 - 300},
      {10, -far, 400, 300, 10, 0},           {10, -far - 1, 400, 300, 10, 0},
      {far, far, 400, 300, 1520, 740},       {-far, -far, 400, 300, 0, 0},
      {100, 100, far, far, 0, 0},            {far, far, far, far, 0, 0},
  };
  // A far left edge with a width of 400 ends at 1920 - 400 = 1520. When the size is far off too,
  // the form fills the area and starts at (0, 0).
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << ", " << c.top << ", " << c.width << " x " << c.height);
    const std::pair<const char*, Integer> stored[] = {
        {"F.Left", c.left}, {"F.Top", c.top}, {"F.Width", c.width}, {"F.Height", c.height}};
    for (const auto& [key, value] : stored) WriteModeInteger(key, value, dir_);
    TPlacementForm f = Form(0, 0, 582, 394);
    RestoreFormPlacement(f, dir_, "F", -1, pmCenter);
    EXPECT_EQ(f.Left, c.openedLeft);
    EXPECT_EQ(f.Top, c.openedTop);
  }
}

TEST_F(Placement, ClampsIntoTheWorkAreaKeepingTheTopLeftCornerVisible) {
  TPlacementForm big = Form(1700, 900, 2500, 1500);
  PlaceFormOnMonitor(big, false);
  // Fitting the right edge alone would give 1920 - 2500 = -580; the left limit takes precedence,
  // so the title bar stays in reach.
  EXPECT_EQ(big.Left, 0);
  EXPECT_EQ(big.Top, 0);
  TPlacementForm edge = Form(1700, 900, 400, 300);
  PlaceFormOnMonitor(edge, false);
  EXPECT_EQ(edge.Left, 1920 - 400);
  EXPECT_EQ(edge.Top, 1040 - 300);
  // Centred on monitor 1 while monitor 0 is chosen: shifted by the work areas' difference, then clamped.
  TPlacementForm other = Form(2000, 100, 400, 300);
  PlaceFormOnMonitor(other, false);
  // 2000 minus the 1920 between the two work areas; 80 + 400 fits, so no clamping follows.
  EXPECT_EQ(other.Left, 80);
  EXPECT_EQ(other.Top, 100);
}

TEST_F(Placement, BorderlessFormsMoveOnlyWhenForcedAndCentredFormsBecomeDesigned) {
  TPlacementForm f = Form(5000, 5000, 100, 100);
  f.Borderless = true;
  PlaceFormOnMonitor(f, false);
  EXPECT_EQ(f.Left, 5000);
  PlaceFormOnMonitor(f, true);
  // 1920 - 100: once forced, a borderless form is clamped like the others.
  EXPECT_EQ(f.Left, 1820);

  SetPreferredMonitor(1);
  TPlacementForm c = Form(0, 0, 400, 300);
  c.ScreenCenter = true;
  PlaceFormOnMonitor(c, false);
  // The flag is cleared, so the computed position is kept instead of being centred again.
  EXPECT_FALSE(c.ScreenCenter);
  EXPECT_EQ(c.Left, 1920 + 960 - 200);
  EXPECT_EQ(c.Top, 540 - 150);
}

TEST_F(Placement, MoveOntoAMonitorWithATaskBarUsesTheDesktopWorkArea) {
  screen.monitors[1].WorkArea = RECT{1920, 40, 3840, 1080};  // monitor 1 gets a task bar at the top
  TPlacementForm f = Form(100, -20, 400, 300);
  MoveFormOntoMonitor(f, 1);
  // x := 100 + 1920 (left of the monitor), then limited by the primary's work area: 1920 - 400.
  EXPECT_EQ(f.Left, 1920 - 400);
  EXPECT_EQ(f.Top, 0);  // the top limit is 0, not the monitor's work area

  TPlacementForm c = Form(0, 0, 400, 2000);
  c.ScreenCenter = true;
  MoveFormOntoMonitor(c, 0);
  EXPECT_EQ(c.Left, (1920 - 400) / 2);
  // The form is taller than the work area, so its top goes to -480. Its height is cut to 1040 +
  // 480 = 1520, which puts the bottom edge at 1040.
  EXPECT_EQ(c.Top, (1040 - 2000) / 2);
  EXPECT_EQ(c.Height, 1040 - c.Top);

  screen.monitors[1].WorkArea = screen.monitors[1].Bounds;
  TPlacementForm plain = Form(3700, 900, 400, 300);
  MoveFormOntoMonitor(plain, 1);
  EXPECT_EQ(plain.Left, 3700 + 1920);  // beyond the right edge: shifted by the monitor's left edge
  EXPECT_EQ(plain.Top, 1080 - 300);
}

TEST_F(Placement, ThePlacementFileNeverRaises) {
  const char malformed[] = "\0\xFF[MODE\r\nA.Width=12x\r\n[MODE]\r\nB.Width==\r\n";
  // The explicit length keeps the leading zero byte from ending the text at once.
  std::ofstream(dir_ + "UserMode.INI", std::ios::binary) << std::string(malformed, sizeof malformed - 1);
  // "12x" is not taken as 12: a value that is not wholly a number yields the default.
  EXPECT_EQ(ReadModeInteger("A.Width", 7, dir_), 7);
  EXPECT_EQ(ReadModeInteger("B.Width", 7, dir_), 7);
  EXPECT_EQ(ReadModeInteger("", 7, dir_), 7);
  std::ofstream(dir_ + "UserMode.INI", std::ios::binary | std::ios::trunc) << "[MODE]\r\nA.Width=0x10\r\n";
  // Hexadecimal notation is accepted, so 0x10 reads as 16.
  EXPECT_EQ(ReadModeInteger("A.Width", 7, dir_), 16);

  EXPECT_EQ(ReadModeInteger("A.Width", 7, dir_ + "missing/"), 7);
  const DWORD limit = IniOpenRetryLimit;
  // Keeps the retries on a file that cannot be opened short; the old limit is put back at the end,
  // as it is shared by the whole process.
  IniOpenRetryLimit = 50;
  ForceDirectories(dir_ + "locked/UserMode.INI");  // a folder where the file belongs
  EXPECT_NO_THROW(WriteModeInteger("A.Width", 1, dir_ + "locked/"));
  EXPECT_EQ(ReadModeInteger("A.Width", 7, dir_ + "locked/"), 7);
  TPlacementForm f = Form(10, 20, 300, 200);
  EXPECT_NO_THROW(SaveFormPlacement(f, dir_ + "locked/", "", 1, false));
  // Nothing can be read there, so the default of 3 comes back and the form keeps its size.
  EXPECT_EQ(RestoreFormPlacement(f, dir_ + "locked/", "", 3, pmSizeOnly), 3);
  EXPECT_EQ(f.Width, 300);
  IniOpenRetryLimit = limit;
  // Writing under an empty key only has to return without raising.
  WriteModeInteger("", 1, dir_);
}

// A real form on the fake monitors: what the form operations read from it and set on it.
class FormPlacement : public Placement {
 protected:
  void SetUp() override {
    // The fake screen is in place before the form exists, and TearDown goes in reverse: the form
    // is released before the screen and folder.
    Placement::SetUp();
    InitGui();
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetName("FPlaced");
    // Hangs over monitor 0's work area on both sides: the right edge is at 2100 of 1920, the
    // bottom at 1200 of 1040.
    form_->SetBounds(1700, 900, 400, 300);
  }
  void TearDown() override {
    form_.reset();
    Placement::TearDown();
  }
  TRect Bounds() const { return form_->BoundsRect(); }

  TOwned<TForm> form_;
};

TEST_F(FormPlacement, AVisibleFormMovesWithItsDrawingOffAndIsDrawnAnew) {
  form_->Show();
  std::vector<std::pair<WPARAM, TRect>> redraws;  // WM_SETREDRAW with the bounds the form had then
  const TWndMethod old = form_->WindowProc;
  form_->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_SETREDRAW) redraws.emplace_back(m.WParam, Bounds());
    // Handing every message on keeps the form working while it is watched.
    old(m);
  };
  // Clears what showing the form left to be painted, so the update area checked below comes from
  // the move.
  ValidateRect(form_->Handle(), nullptr);
  PlaceFormOnMonitor(form_.get(), false);
  EXPECT_EQ(Bounds(), TRect(1520, 740, 1920, 1040));  // clamped into monitor 0's work area
  ASSERT_EQ(redraws.size(), 2u);
  // Drawing goes off while the form is still at its old place and comes on again only at the new
  // one.
  EXPECT_EQ(redraws[0], std::make_pair(WPARAM{FALSE}, TRect(1700, 900, 2100, 1200)));
  EXPECT_EQ(redraws[1], std::make_pair(WPARAM{TRUE}, TRect(1520, 740, 1920, 1040)));
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(form_->Handle(), &update, FALSE));

  // A centred form is only given its place in the work area, and keeps it from then on.
  redraws.clear();
  form_->SetPosition(poScreenCenter);
  SetPreferredMonitor(1);
  PlaceFormOnMonitor(form_.get(), false);
  // Centred on monitor 1: 1920 + (1920 - 400) / 2 = 2680 and (1080 - 300) / 2 = 390.
  EXPECT_EQ(Bounds(), TRect(2680, 390, 3080, 690));
  EXPECT_EQ(form_->Position(), poDesigned);
  EXPECT_TRUE(redraws.empty());
  // The lambda refers to local variables, and the form outlives this function, so the old
  // procedure must be back before it returns.
  form_->WindowProc = old;

  form_->SetBorderStyle(bsNone);
  form_->SetBounds(5000, 5000, 400, 300);
  PlaceFormOnMonitor(form_.get(), false);
  EXPECT_EQ(Bounds().left, 5000);
  PlaceFormOnMonitor(form_.get(), true);
  // Monitor 1 is still the preferred one, so the forced move clamps to 3840 - 400 and 1080 - 300.
  EXPECT_EQ(Bounds(), TRect(3440, 780, 3840, 1080));
}

TEST_F(FormPlacement, SavesAndRestoresTheFormUnderItsNameWithItsConstraints) {
  form_->SetBounds(2000, 100, 400, 300);
  SaveFormPlacement(form_.get(), dir_, "", 5, false);
  EXPECT_NE(Ini().find("FPlaced.Left=80"), std::string::npos) << Ini();
  EXPECT_EQ(MonitorRelative(form_.get(), 2000, true), 80);

  form_->SetBounds(0, 0, 100, 100);
  form_->Constraints()->SetMinWidth(500);
  SetPreferredMonitor(1);
  EXPECT_EQ(RestoreFormPlacement(form_.get(), dir_, "", -1, pmCenter), 5);
  // The minimum of 500 beats the stored width of 400, which moves the right edge to 2500.
  EXPECT_EQ(Bounds(), TRect(2000, 100, 2500, 400));

  MoveFormOntoMonitor(form_.get(), 0);
  EXPECT_EQ(Bounds().left, 1420);  // right edge inside monitor 0's work area
  CenterOnWorkArea(form_.get());
  // Uses monitor 0's work area although monitor 1 is still preferred: (1920 - 500) / 2 = 710 and
  // (1040 - 300) / 2 = 370.
  EXPECT_EQ(Bounds(), TRect(710, 370, 1210, 670));
}

// A placement stored on a larger screen, or a damaged one, opens a form the user can reach: inside the work
// area at most as large as it, else at the form's own size; the next save stores what the form then has.
TEST(SystemScreenInfo, RestoredPlacementsFitTheWorkArea) {
  InitGui();
  char pattern[] = "/tmp/qz-placement-XXXXXX";
  const AnsiString dir = AnsiString(mkdtemp(pattern)) + "/";
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  // The first two cases expect 3000 by 2000 to fill the work area, so the real one must not be
  // larger than that.
  const struct {
    Integer left, top, width, height;
    TRect opened;
  } cases[] = {
      {0, 0, 3000, 2000, TRect(work)},
      {work.right - 100, work.bottom - 100, 3000, 2000, TRect(work)},
      {40, 30, 0, 0, TRect(40, 30, 40 + 582, 30 + 394)},
      {40, 30, -582, -394, TRect(40, 30, 40 + 582, 30 + 394)},
      {2147483647, 30, 600, 400, TRect(work.right - 600, 30, work.right, 430)},
      {40, 2147483647, 600, 400, TRect(40, work.bottom - 400, 640, work.bottom)},
      {-2147483647, -2147483647, 600, 400, TRect(work.left, work.top, work.left + 600, work.top + 400)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const std::pair<const char*, Integer> stored[] = {
        {"FBig.Left", c.left}, {"FBig.Top", c.top}, {"FBig.Width", c.width}, {"FBig.Height", c.height}};
    for (const auto& [key, value] : stored) WriteModeInteger(key, value, dir);
    TOwned<TForm> form(TForm::CreateNew(nullptr));
    form->SetName("FBig");
    // This is the size that damaged values fall back to. With no frame around the form, its bounds
    // are 582 by 394 as well.
    form->SetClientSize(582, 394);
    RestoreFormPlacement(form.get(), dir, "", -1, pmCenter);
    form->Show();
    EXPECT_EQ(form->BoundsRect(), c.opened);
    SaveFormPlacement(form.get(), dir, "", -1, false);
    // The save must store the size the form really opened with, not the oversized or damaged one
    // it was restored from.
    EXPECT_EQ(ReadModeInteger("FBig.Width", 0, dir), RectWidth(c.opened));
    EXPECT_EQ(ReadModeInteger("FBig.Height", 0, dir), RectHeight(c.opened));
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A stored size with a damaged side (0 or below) restores that side as the form's described client side, which
// the desktop's frame then grows, and the other side as the window's: under a frame of 2, 21, 2, 2 (as twm's) the
// client is 582 wide (394 high) where the width (height) is damaged.
TEST(SystemScreenInfo, ADamagedSideOpensAsTheDescribedClientSide) {
  InitGui();
  char pattern[] = "/tmp/qz-placement-XXXXXX";
  const AnsiString dir = AnsiString(mkdtemp(pattern)) + "/";
  const RECT frame{2, 21, 2, 2};
  // A width of 0 gives a client of 582 and an outer width of 582 + 2 + 2 = 586. The sound height
  // of 400 is the outer one, leaving 400 - 21 - 2 = 377 for the client.
  const struct {
    Integer width, height;
    int outerWidth, outerHeight, clientWidth, clientHeight;
  } cases[] = {
      {0, 400, 586, 400, 582, 377},  {-1, 400, 586, 400, 582, 377}, {600, 0, 600, 417, 596, 394},
      {600, -7, 600, 417, 596, 394}, {0, 0, 586, 417, 582, 394},    {600, 400, 600, 400, 596, 377},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const std::pair<const char*, Integer> stored[] = {
        {"FSide.Left", 40}, {"FSide.Top", 30}, {"FSide.Width", c.width}, {"FSide.Height", c.height}};
    for (const auto& [key, value] : stored) WriteModeInteger(key, value, dir);
    TOwned<TForm> form(TForm::CreateNew(nullptr));
    form->SetName("FSide");
    form->SetClientSize(582, 394);
    RestoreFormPlacement(form.get(), dir, "", -1, pmCenter);
    form->Show();
    SimulateDesktopFrame(form->Handle(), frame);
    // Gives the form the chance to take in the frame before its bounds are read.
    Application->ProcessMessages();
    EXPECT_EQ(form->BoundsRect(), TRect(40, 30, 40 + c.outerWidth, 30 + c.outerHeight));
    EXPECT_EQ(form->ClientWidth(), c.clientWidth);
    EXPECT_EQ(form->ClientHeight(), c.clientHeight);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// Under a window manager the whole frame lies inside the work area: a placement stored near or beyond an edge
// (left 349, top 315 from a larger screen; as far off as an Integer goes) with the client size a session without
// one stores opens inside once the desktop adds its frame (2, 21, 2, 2, as twm's), the client size kept.
TEST(SystemScreenInfo, UnderADesktopFrameTheWholeFormLiesInsideTheWorkArea) {
  InitGui();
  char pattern[] = "/tmp/qz-placement-XXXXXX";
  const AnsiString dir = AnsiString(mkdtemp(pattern)) + "/";
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  const RECT frame{2, 21, 2, 2};
  // The frame adds 2 + 2 across and 21 + 2 down.
  const int width = 582 + 4, height = 394 + 23;
  // On a work area of 800 by 600 the first case is left 349 and top 315. Framed, it would reach
  // 935 across and 732 down, so it is moved back to 214 and 183.
  const struct {
    Integer left, top;
    TRect opened;
  } cases[] = {
      {work.right - 451, work.bottom - 285, TRect(work.right - width, work.bottom - height, work.right, work.bottom)},
      {40, 2147483647, TRect(40, work.bottom - height, 40 + width, work.bottom)},
      {2147483647, 30, TRect(work.right - width, 30, work.right, 30 + height)},
      {2147483647, 2147483647, TRect(work.right - width, work.bottom - height, work.right, work.bottom)},
      {-2147483647, -2147483647, TRect(work.left, work.top, work.left + width, work.top + height)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << ", " << c.top);
    // The stored size equals the form's client size here, and the client keeps it once framed; the
    // 600 by 400 of the test before remains the outer size.
    const std::pair<const char*, Integer> stored[] = {
        {"FEdge.Left", c.left}, {"FEdge.Top", c.top}, {"FEdge.Width", 582}, {"FEdge.Height", 394}};
    for (const auto& [key, value] : stored) WriteModeInteger(key, value, dir);
    TOwned<TForm> form(TForm::CreateNew(nullptr));
    form->SetName("FEdge");
    form->SetClientSize(582, 394);
    RestoreFormPlacement(form.get(), dir, "", -1, pmCenter);
    form->Show();
    SimulateDesktopFrame(form->Handle(), frame);
    Application->ProcessMessages();
    EXPECT_EQ(form->BoundsRect(), c.opened);
    EXPECT_EQ(form->ClientWidth(), 582);
    EXPECT_EQ(form->ClientHeight(), 394);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(SystemScreenInfo, FormBoundsComeFromTheScreenAndTheApplication) {
  InitGui();
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  form->SetBounds(10, 20, 300, 200);
  // Application outlives this test, so its main form is remembered and put back before the local
  // one is destroyed.
  TCustomForm* const previous = Application->MainForm();
  Application->SetMainForm(form.get());
  RECT r{};
  EXPECT_TRUE(ScreenInfo().MainFormBounds(r));
  EXPECT_EQ(r, (RECT{10, 20, 310, 220}));
  Application->SetMainForm(nullptr);
  EXPECT_FALSE(ScreenInfo().MainFormBounds(r));
  Application->SetMainForm(previous);
  // Whether a form is active depends on what ran before, so only the agreement of the two answers
  // is checked.
  EXPECT_EQ(ScreenInfo().ActiveFormBounds(r), Screen->ActiveForm() != nullptr);
}

}  // namespace
}  // namespace qz
