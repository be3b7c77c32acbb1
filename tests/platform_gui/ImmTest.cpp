// Input methods: committed text as IME messages and typed characters, the result string, the toolkit's
// queries answered from the composition window and font.
#include "platform/gui/Imm.h"
#include "tests/platform_gui/WmTestSupport.h"

#include <QFont>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace qz {
namespace {

using namespace wmtest;

class ImmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    RegisterTestClass("ImmTestWindow");
    TestHandler() = nullptr;
    top = CreateWindowEx(0, "ImmTestWindow", "", WS_POPUP | WS_VISIBLE, 200, 100, 300, 200, nullptr, nullptr,
                         nullptr, nullptr);
    child = CreateWindowEx(0, "ImmTestWindow", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, top, nullptr, nullptr,
                           nullptr);
    SetFocus(child);
    Pump();
    Log().clear();
  }
  void TearDown() override {
    TestHandler() = nullptr;
    DestroyWindow(top);
  }
  HWND top = nullptr, child = nullptr;
};

TEST_F(ImmTest, CommittedTextIsTypedByTheDefaultProcedure) {
  TestHandler() = [](HWND, UINT msg, WPARAM wParam, LPARAM, bool& handled) -> LRESULT {
    handled = msg == WM_UNICHAR;
    return msg == WM_UNICHAR && wParam == UNICODE_NOCHAR;
  };
  SimulateInputMethodCommit(child, u"\u4E2D\u00E4");
  Pump();
  std::vector<std::pair<UINT, WPARAM>> got;
  for (const Recorded& m : Log())
    if (m.hwnd == child && !(m.msg == WM_UNICHAR && m.wParam == UNICODE_NOCHAR)) got.emplace_back(m.msg, m.wParam);
  const std::vector<std::pair<UINT, WPARAM>> expected{{WM_IME_STARTCOMPOSITION, 0},
                                                      {WM_IME_COMPOSITION, 0x4E2D},
                                                      {WM_IME_ENDCOMPOSITION, 0},
                                                      {WM_KEYDOWN, VK_PROCESSKEY},
                                                      {WM_UNICHAR, 0x4E2D},
                                                      {WM_CHAR, 0xE4},
                                                      {WM_KEYUP, VK_PROCESSKEY}};
  EXPECT_EQ(expected, got);
  EXPECT_EQ(GCS_RESULTSTR, static_cast<DWORD>(Of(WM_IME_COMPOSITION)[0].lParam));
}

// Committed text is input: queued behind keys typed before it and ahead of keys typed after it, it keeps its place
// (a dead key and its letter between two keys typed in one burst), and goes where the focus is when it is taken.
TEST_F(ImmTest, CommittedTextKeepsItsPlaceAmongTheKeys) {
  static HWND other;
  other = CreateWindowEx(0, "ImmTestWindow", "", WS_CHILD | WS_VISIBLE, 150, 10, 100, 100, top, nullptr, nullptr,
                         nullptr);
  TestHandler() = [](HWND, UINT msg, WPARAM wParam, LPARAM, bool&) -> LRESULT {
    if (msg == WM_CHAR && wParam == 'a') SetFocus(other);
    return 0;
  };
  SimulateKey(child, 'A', true, "a");
  SimulateKey(child, 'A', false);
  SimulateInputMethodCommit(nullptr, u"\u00E9");
  SimulateKey(nullptr, 'B', true, "b");
  SimulateKey(nullptr, 'B', false);
  Pump();
  std::vector<std::pair<HWND, WPARAM>> typed;
  for (const Recorded& m : Log())
    if (m.msg == WM_CHAR) typed.emplace_back(m.hwnd, m.wParam);
  const std::vector<std::pair<HWND, WPARAM>> expected{{child, 'a'}, {other, 0xE9}, {other, 'b'}};
  EXPECT_EQ(expected, typed);
  TestHandler() = nullptr;
}

TEST_F(ImmTest, AWindowReadsTheResultStringItself) {
  static WideString read;
  static LONG needed;
  read.clear();
  TestHandler() = [](HWND hwnd, UINT msg, WPARAM, LPARAM lParam, bool& handled) -> LRESULT {
    if (msg != WM_IME_COMPOSITION || !(lParam & GCS_RESULTSTR)) return 0;
    handled = true;
    HIMC context = ImmGetContext(hwnd);
    needed = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
    char16_t buffer[8] = {};
    const LONG got = ImmGetCompositionStringW(context, GCS_RESULTSTR, buffer, sizeof buffer);
    read.assign(buffer, static_cast<std::size_t>(got) / 2);
    EXPECT_EQ(IMM_ERROR_NODATA, ImmGetCompositionStringW(context, GCS_COMPSTR, buffer, sizeof buffer));
    ImmReleaseContext(hwnd, context);
    return 0;
  };
  SimulateInputMethodCommit(child, u"\u00FCber");
  Pump();
  EXPECT_EQ(8, needed);
  EXPECT_EQ(u"\u00FCber", read);
  EXPECT_TRUE(Of(WM_CHAR).empty());
  EXPECT_EQ(0, ImmGetCompositionStringW(ImmGetContext(child), GCS_RESULTSTR, nullptr, 0));  // only while committing
  EXPECT_EQ(nullptr, ImmGetContext(nullptr));
}

TEST_F(ImmTest, TheToolkitAsksForTheCompositionWindowAndFont) {
  HIMC context = ImmGetContext(child);
  COMPOSITIONFORM form;
  form.dwStyle = CFS_RECT;
  form.ptCurrentPos = {5, 7};
  form.rcArea = {0, 0, 100, 100};
  ASSERT_TRUE(ImmSetCompositionWindow(context, &form));
  LOGFONTA font{};
  font.lfHeight = -20;
  std::strcpy(font.lfFaceName, "Arial");
  ASSERT_TRUE(ImmSetCompositionFontA(context, &font));
  ImmReleaseContext(child, context);
  QWindow* window = nullptr;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && w->geometry().topLeft() == QPoint(200, 100)) window = w;
  ASSERT_NE(nullptr, window);
  QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImCursorRectangle | Qt::ImFont);
  QGuiApplication::sendEvent(window, &query);
  EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
  EXPECT_EQ(QRect(15, 17, 1, 20), query.value(Qt::ImCursorRectangle).toRect());
  EXPECT_EQ(20, query.value(Qt::ImFont).value<QFont>().pixelSize());
}

}  // namespace
}  // namespace qz
