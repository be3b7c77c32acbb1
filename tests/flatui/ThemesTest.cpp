/*
 * Checks theme loading, themed drawing, processor feature detection and pixel blending against
 * small fakes, so the results don't depend on the machine's visual style or processor. The theme
 * tests swap a fake uxtheme.dll into the module table, then create a service or nexus that loads
 * it; the fake's counters and red fill show what was opened, closed and painted. Those counters
 * are static and run on through the whole process, so tests compare differences, not totals. The
 * blending tests check the scalar routines against fixed values, then use them as the yardstick
 * for the vector ones.
 */
#include "flatui/PixelBlending.h"
#include "flatui/ThemeNexus.h"
#include "flatui/ThemeServices.h"
#include "platform/controls/StdCtrls.h"
#include "platform/os/Modules.h"
#include "platform/rtl/LastError.h"

#include <random>
#include "tests/flatui/FlatTestSupport.h"

namespace qz::flattest {
namespace {

// A visual-style library that answers "active" and draws every part in red.
struct FakeTheme {
  // Neither counter is reset between tests: read one before the step under test and compare
  // afterwards.
  static inline int opened = 0, closed = 0;
  static BOOL Yes() { return TRUE; }
  static DWORD AllowControls() { return 2; }
  // The running count serves as the handle, so it is non-null and differs at each opening. A test
  // can thus tell a cached handle from a reopened one.
  static HTHEME Open(HWND, const char16_t*) { return reinterpret_cast<HTHEME>(static_cast<INT_PTR>(++opened)); }
  static HRESULT Close(HTHEME) {
    ++closed;
    return S_OK;
  }
  // Fills the whole rectangle and ignores the clip rectangle passed last. If the middle of a
  // control stays unpainted, the caller's own clipping did it. A null theme still paints but
  // reports failure.
  static HRESULT Draw(HTHEME theme, HDC dc, int, int, const RECT* r, const RECT*) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, r, red);
    DeleteObject(red);
    return theme ? S_OK : E_FAIL;
  }
  static HRESULT Fail() { return E_FAIL; }
};

class ThemesTest : public GuiTest {
 protected:
  // Call it before creating the object that is to load the library, and after earlier users have
  // let go of theirs: the library is shared while references remain. Passing false leaves out one
  // export, to test a partial library.
  void UseFakeTheme(bool complete = true) {
    std::vector<TModuleExport> exports = {{"IsThemeActive", reinterpret_cast<FARPROC>(&FakeTheme::Yes)},
                                          {"IsAppThemed", reinterpret_cast<FARPROC>(&FakeTheme::Yes)},
                                          {"OpenThemeData", reinterpret_cast<FARPROC>(&FakeTheme::Open)},
                                          {"CloseThemeData", reinterpret_cast<FARPROC>(&FakeTheme::Close)},
                                          {"DrawThemeBackground", reinterpret_cast<FARPROC>(&FakeTheme::Draw)},
                                          {"GetThemeAppProperties", reinterpret_cast<FARPROC>(&FakeTheme::AllowControls)}};
    // Only the presence of this export matters to these tests; the function itself just returns a
    // failure code.
    if (complete) exports.push_back({"EnableTheming", reinterpret_cast<FARPROC>(&FakeTheme::Fail)});
    RegisterBuiltinModule("uxtheme.dll", exports);
    fake_ = true;
  }
  // Objects owned by the test body are destroyed before this runs, so they can still call into the
  // fake while they close their handles.
  void TearDown() override {
    if (fake_) RemoveBuiltinModule("uxtheme.dll");
    GuiTest::TearDown();
  }
  bool fake_ = false;
};

TEST_F(ThemesTest, LibraryIsSharedByReferenceCount) {
  ASSERT_TRUE(AcquireThemeLibrary());  // the built-in module
  ASSERT_TRUE(AcquireThemeLibrary());
  ReleaseThemeLibrary();
  // Two acquires and one release leave one reference, so the module stays loaded. The upper-case
  // name also shows that the lookup ignores case.
  EXPECT_NE(GetModuleHandle("UXTHEME.DLL"), nullptr);
  EXPECT_NE(ThemeLibraryFunction(tfEnableTheming), nullptr);
  // A loaded library is not enough: the built-in module reports no active theme.
  EXPECT_FALSE(ThemesActive());
  ReleaseThemeLibrary();
  EXPECT_EQ(GetModuleHandle("uxtheme.dll"), nullptr);
  EXPECT_EQ(ThemeLibraryFunction(tfOpenThemeData), nullptr);
  ReleaseThemeLibrary();  // below zero: nothing
  EXPECT_EQ(LoadLibrary("URLMON.DLL"), nullptr);
  // 126 is ERROR_MOD_NOT_FOUND. Keep this check directly after the load, since another system call
  // could overwrite the last error.
  EXPECT_EQ(GetLastError(), 126u);
}

TEST_F(ThemesTest, ThemedDrawingNeedsActiveThemeAndVersion6) {
  {
    // The version holds the major number in the high word and the minor in the low one, so 6 << 16
    // is 6.0 and (5 << 16) | 82 below is 5.82. The scope releases the library before the fake is
    // registered.
    TOwned<TThemeServices> builtIn(new TThemeServices(6 << 16));
    EXPECT_TRUE(builtIn->LibraryLoaded());
    EXPECT_FALSE(builtIn->ThemedDrawing());
    EXPECT_EQ(builtIn->ThemeHandle(teEdit), nullptr);
  }
  UseFakeTheme();
  TOwned<TThemeServices> old(new TThemeServices((5 << 16) | 82));
  EXPECT_FALSE(old->ThemedDrawing());
  EXPECT_FALSE(old->ThemedControlsAllowed());
  TOwned<TThemeServices> themed(new TThemeServices(6 << 16));
  EXPECT_TRUE(themed->ThemedDrawing());
  EXPECT_TRUE(themed->ThemedControlsAllowed());
  HTHEME edit = themed->ThemeHandle(teEdit);
  EXPECT_NE(edit, nullptr);
  EXPECT_EQ(themed->ThemeHandle(teEdit), edit);  // opened once
  const int closedBefore = FakeTheme::closed;
  themed->RefreshThemeState();
  // One handle was opened through this service, so one is closed. The next request opens again and
  // gets a higher number.
  EXPECT_EQ(FakeTheme::closed, closedBefore + 1);
  EXPECT_NE(themed->ThemeHandle(teEdit), edit);
  // The rows take the ends of each run: details 2 and 8 bound part 1, where the state is detail -
  // 1 (8 gives 7), and 9 starts part 2 at state 1 again.
  struct {
    int detail, part, state;
  } details[] = {{0, 0, 1}, {1, 0, 2}, {2, 1, 1}, {8, 1, 7}, {9, 2, 1}};
  for (auto d : details) {
    TThemedElementDetails e = TThemeServices::EditElementDetails(d.detail);
    EXPECT_EQ(e.Element, teEdit);
    EXPECT_EQ(e.Part, d.part) << d.detail;
    EXPECT_EQ(e.State, d.state) << d.detail;
  }
}

TEST_F(ThemesTest, ControlBorderPaintsOnlyTheRingWithAFakeTheme) {
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  form->SetBounds(0, 0, 200, 200);
  TMemo* memo = new TMemo(form.get());
  memo->SetParent(form.get());
  memo->SetBounds(10, 10, 100, 80);
  memo->SetScrollBars(ssBoth);
  // With word wrap a multi-line edit has no horizontal scroll bar, and the square between the two
  // bars, probed at the end, would be missing.
  memo->SetWordWrap(false);
  form->Show();
  Application->ProcessMessages();
  HWND hwnd = memo->Handle();
  ASSERT_TRUE(GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  // Reads through the window DC, whose origin is the outer corner of the border; a client DC could
  // not reach the ring.
  auto pixel = [&](int x, int y) {
    HDC dc = GetWindowDC(hwnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
  };
  // Taken before any themed drawing, to prove later that the interior was left alone.
  const COLORREF inside = pixel(50, 40);
  {
    TOwned<TThemeServices> builtIn(new TThemeServices(6 << 16));
    builtIn->DrawControlBorder(memo, true);
    EXPECT_NE(pixel(0, 0), RGB(255, 0, 0));
  }
  UseFakeTheme();
  TOwned<TThemeServices> themed(new TThemeServices(6 << 16));
  themed->DrawControlBorder(memo, true);
  EXPECT_EQ(pixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(pixel(1, 40), RGB(255, 0, 0));
  // The last pixel of the 100 x 80 window. The ring covers columns 98 and 99, so column 97 in the
  // last probe is the first one inside it.
  EXPECT_EQ(pixel(99, 79), RGB(255, 0, 0));
  EXPECT_EQ(pixel(50, 40), inside);
  // The square between the scroll bars, inside the 2-pixel ring, has the button face.
  EXPECT_EQ(pixel(100 - 3, 80 - 3), ColorToRGB(clBtnFace)) << std::hex << GetWindowLong(hwnd, GWL_STYLE);
}

TEST_F(ThemesTest, NexusReopensOnThemeChange) {
  {
    TOwned<TThemeNexus> plain(new TThemeNexus);
    EXPECT_FALSE(plain->Themed());
  }
  UseFakeTheme(false);  // without EnableTheming the library is refused
  {
    TOwned<TThemeNexus> incomplete(new TThemeNexus);
    EXPECT_FALSE(incomplete->Themed());
    // Refusing the library must also give back its reference, or the module would still be found
    // here.
    EXPECT_EQ(GetModuleHandle("uxtheme.dll"), nullptr);
  }
  RemoveBuiltinModule("uxtheme.dll");
  UseFakeTheme();
  TOwned<TThemeNexus> nexus(new TThemeNexus);
  EXPECT_TRUE(nexus->Themed());
  HTHEME scroll = nexus->ScrollBarTheme();
  EXPECT_NE(scroll, nullptr);
  EXPECT_NE(nexus->GlobalsTheme(), nullptr);
  const int closedBefore = FakeTheme::closed;
  SendMessage(nexus->Window(), WM_THEMECHANGED, 0, 0);
  // The two handles are the scroll bar's and the globals'. SendMessage returns after the window
  // has handled the message, so the new state can be checked at once.
  EXPECT_EQ(FakeTheme::closed, closedBefore + 2);
  EXPECT_TRUE(nexus->Themed());
  EXPECT_NE(nexus->ScrollBarTheme(), scroll);
}

TEST(ProcessorFeatures, CpuidRules) {
  struct Cpu {
    bool cpuid;
    std::uint32_t family, edx1, maxExt, edxExt;
  };
  // Builds a fake CPUID reader. The inner lambda copies the processor because it outlives the
  // parameter; unknown leaves answer with zeros, and false means the instruction is missing.
  auto source = [](Cpu cpu) {
    return [cpu](std::uint32_t leaf, TCpuidRegisters& r) {
      if (!cpu.cpuid) return false;
      r = {};
      if (leaf == 1) r = {cpu.family << 8, 0, 0, cpu.edx1};
      if (leaf == 0x80000000u) r.Eax = cpu.maxExt;
      if (leaf == 0x80000001u) r.Edx = cpu.edxExt;
      return true;
    };
  };
  // Leaf 1 reports MMX, SSE and SSE2 in bits 23, 25 and 26; the extended leaf reports 3DNow! in
  // bit 31 and its extension in bit 30.
  const std::uint32_t all = (1u << 23) | (1u << 25) | (1u << 26), ext = (1u << 31) | (1u << 30);
  EXPECT_TRUE(ProcessorHasFeature(pfMMX, source({true, 6, all, 0x80000001u, ext})));
  EXPECT_TRUE(ProcessorHasFeature(pfSSE2, source({true, 6, all, 0x80000001u, ext})));
  EXPECT_TRUE(ProcessorHasFeature(pfExt3DNow, source({true, 6, all, 0x80000001u, ext})));
  EXPECT_FALSE(ProcessorHasFeature(pfMMX, source({true, 4, all, 0x80000001u, ext})));  // family 4
  // The feature bit is set, but the highest extended leaf is 0x80000000, so leaf 0x80000001 must
  // not be believed.
  EXPECT_FALSE(ProcessorHasFeature(pf3DNow, source({true, 6, all, 0x80000000u, ext})));  // no extended leaves
  EXPECT_FALSE(ProcessorHasFeature(pfSSE, source({false, 6, all, 0, 0})));
  EXPECT_FALSE(ProcessorHasFeature(pfSSE, source({true, 6, 1u << 23, 0, 0})));
}

TEST(PixelBlending, ScalarForms) {
  const TBlendRoutines& s = ScalarBlendRoutines();
  EXPECT_EQ(s.Over.Color(0xFF102030, 0x80FFFFFF), 0xFF102030u);
  EXPECT_EQ(s.Over.Color(0x00102030, 0x80FFFFFF), 0x80FFFFFFu);
  EXPECT_EQ(s.Over.Weighted(0xFF000000, 0x00FFFFFF, 128), 0x807F7F7Fu);  // (c * w + 128) >> 8 per channel
  TColor32 y = 0x00FFFFFF;
  s.Over.WeightedInto(0xFF000000, y, 128);
  EXPECT_EQ(y, 0x807F7F7Fu);  // alpha mixed like the colour
  EXPECT_EQ(s.Over.Master(0x80FF0000, 0xFF0000FF, 0), 0xFF0000FFu);  // W = (1 * 128) >> 8 = 0
  // Merged alpha is a + b - a * b / 255: 128 + 128 - 64.25 = 191.75, rounded to 192.
  EXPECT_EQ(s.Merge.Color(0x80FF0000, 0x800000FF) >> 24, 192u);
  EXPECT_EQ(s.Merge.Color(0x00FF0000, 0x800000FF), 0x800000FFu);
  EXPECT_EQ(s.Merge.Master(0xFF123456, 0x80000000, 255), 0xFF123456u);
  // The first colour is the divisor; its alpha of 0 gives 255 instead of a division by zero.
  EXPECT_EQ(s.DivideChannels(0x00102030, 0x10101010) >> 24, 255u);
  EXPECT_EQ(s.AddChannels(0xF0F0F0F0, 0x20202020), 0xFFFFFFFFu);
  EXPECT_EQ(s.SubtractChannels(0x10101010, 0x20202020), 0u);
  // Exact exclusion of two full channels would be 0; the integer form leaves 2.
  EXPECT_EQ(s.ExclusionChannels(0xFF, 0xFF), 2u);
  EXPECT_EQ(s.DifferenceChannels(0x10, 0x30), 0x20u);
  TColor32 rows[2] = {0x11111111, 0x22222222};
  TColor32 back[2] = {5, 6};
  // A count of zero or less must leave the background row untouched.
  s.Over.Row(rows, back, 0);
  s.Over.Row(rows, back, -3);
  EXPECT_EQ(back[0], 5u);
  const TColor32 block[4] = {0x80402010, 0x80402010, 0x80402010, 0x80402010};
  // The last argument is the row stride in bytes: 2 pixels of 4 bytes make 8. An empty block gives
  // 0.
  EXPECT_EQ(s.AverageBlock(2, 2, block, 8), 0x80402010u);
  EXPECT_EQ(s.AverageBlock(0, 2, block, 8), 0u);
  // The weight goes to the first of each pair: wx 0 takes p01 and p11, wy 300 (as 255) the upper one.
  EXPECT_EQ(s.InterpolateWeights(0, 300, 1, 2, 3, 4), 2u);
  // The opposite corner: the full first weight picks 1 and 3, the zero second weight the lower of
  // them, 3.
  EXPECT_EQ(s.InterpolatePacked(0xFFFFFFFF, 0, 1, 2, 3, 4), 3u);
}

// The vector arithmetic weighs by 256 where the scalar one weighs by 255: one unit off for an opaque
// foreground, at most two for a weight between.
TEST(PixelBlending, VectorFormsCloseToScalar) {
  const TBlendRoutines& s = ScalarBlendRoutines();
  const TBlendRoutines& v = VectorBlendRoutines();
  EXPECT_EQ(v.Over.Color(0x00102030, 0x80FFFFFF), 0x80FFFFFFu);
  // A fixed seed repeats the same colours in every run, so a failure can be reproduced.
  std::mt19937 random(3);
  auto near = [](TColor32 a, TColor32 b, int units) {
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > units)
        return false;
    return true;
  };
  for (int i = 0; i < 2000; ++i) {
    // The extra bit keeps the background's alpha above zero.
    TColor32 f = random(), b = random() | 0x01000000;
    int w = random() % 256;
    ASSERT_TRUE(near(s.Over.Color(f | 0xFF000000, b), v.Over.Color(f | 0xFF000000, b), 1)) << std::hex << f;
    ASSERT_TRUE(near(s.Over.Color(f, b), v.Over.Color(f, b), 2)) << std::hex << f << " " << b;
    ASSERT_TRUE(near(s.Over.Weighted(f, b, w), v.Over.Weighted(f, b, w), 2));
    ASSERT_TRUE(near(s.Over.Master(f, b, w), v.Over.Master(f, b, w), 2));
    // Merged alpha and the channel maximum get no tolerance: both forms must agree exactly.
    ASSERT_EQ(s.Merge.Color(f, b) >> 24, v.Merge.Color(f, b) >> 24);
    ASSERT_EQ(s.MaxChannels(f, b), v.MaxChannels(f, b));
  }
}

TEST_F(ThemesTest, GraphicsStartupFillsTablesAndGamma) {
  // A reader that always fails stands for a processor without CPUID, so start-up has to choose the
  // scalar routines.
  GraphicsStartup([](std::uint32_t, TCpuidRegisters&) { return false; });
  EXPECT_EQ(BlendRoutines.Over.Color, ScalarBlendRoutines().Over.Color);
  EXPECT_EQ(GammaTable[0], 0);
  // The probed entries fit 255 * (i / 255) ^ 0.7 rounded to nearest: 5.27 gives 5, 8.56 gives 9
  // and 157.4 gives 157.
  EXPECT_EQ(GammaTable[1], 5);
  EXPECT_EQ(GammaTable[2], 9);
  EXPECT_EQ(GammaTable[128], 157);
  EXPECT_EQ(GammaTable[255], 255);
  ASSERT_NE(StockBitmap(), nullptr);
  EXPECT_EQ(StockBitmap()->Width(), 8);
  GraphicsShutdown();
  EXPECT_EQ(StockBitmap(), nullptr);
}

}  // namespace
}  // namespace qz::flattest
