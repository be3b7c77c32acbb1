// Input methods: committed text as IME messages and typed characters, the result string, the toolkit's
// queries answered from the composition window and font.
#include "platform/gui/Imm.h"
#include "platform/gui/QtBridge.h"
#include "tests/platform_gui/WmTestSupport.h"

#include <QFont>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace qz {
namespace {

using namespace wmtest;

// Drives simulated input-method commits through the message queue and compares what the windows
// record. Each test starts with a visible popup at (200, 100) and a focused child at (10, 10)
// inside it, and messages caused by the setup are pumped and cleared so that the log holds only
// the test's own. A test queues input, calls Pump, then reads the log. Through the shared
// TestHandler hook it can answer messages itself, setting handled to keep them from the default
// procedure.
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
    // Cleared before the window goes, so that messages sent during destruction no longer run the
    // test's lambda.
    TestHandler() = nullptr;
    DestroyWindow(top);
  }
  HWND top = nullptr, child = nullptr;
};

TEST_F(ImmTest, CommittedTextIsTypedByTheDefaultProcedure) {
  TestHandler() = [](HWND, UINT msg, WPARAM wParam, LPARAM, bool& handled) -> LRESULT {
    // Only WM_UNICHAR is claimed. The IME messages still reach the default procedure, which turns
    // the result string into characters.
    handled = msg == WM_UNICHAR;
    return msg == WM_UNICHAR && wParam == UNICODE_NOCHAR;
  };
  SimulateInputMethodCommit(child, u"\u4E2D\u00E4");
  Pump();
  // UNICODE_NOCHAR only asks whether the window takes WM_UNICHAR, so that probe is left out of the
  // comparison.
  std::vector<std::pair<UINT, WPARAM>> got;
  for (const Recorded& m : Log())
    if (m.hwnd == child && !(m.msg == WM_UNICHAR && m.wParam == UNICODE_NOCHAR)) got.emplace_back(m.msg, m.wParam);
  // U+4E2D has no Windows-1252 code and arrives as WM_UNICHAR, while U+00E4 fits as 0xE4 and
  // arrives as WM_CHAR. Both fall within a single press and release of VK_PROCESSKEY.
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
  // Static because the handler lambda captures nothing. It is assigned separately since an
  // initializer would run only once if the test is repeated.
  static HWND other;
  other = CreateWindowEx(0, "ImmTestWindow", "", WS_CHILD | WS_VISIBLE, 150, 10, 100, 100, top, nullptr, nullptr,
                         nullptr);
  TestHandler() = [](HWND, UINT msg, WPARAM wParam, LPARAM, bool&) -> LRESULT {
    // The focus moves while the committed text and 'b' are still queued, so both must land in the
    // other window.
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

// The input method takes keys as they are read from the display and commits at once, while keys read before the
// one it took still wait in the toolkit: the text waits for them, and comes before the keys read after it.
TEST_F(ImmTest, CommittedTextWaitsForTheKeysReadBeforeIt) {
  // One key event in both forms needed: press and keycode for the display report, all four fields
  // for the toolkit's event.
  struct Key {
    bool press;
    quint32 keycode;
    Qt::Key key;
    const char* text;
  };
  const Key a{true, 38, Qt::Key_A, "a"}, aUp{false, 38, Qt::Key_A, "a"}, dead{true, 21, Qt::Key_Dead_Acute, ""},
      deadUp{false, 21, Qt::Key_Dead_Acute, ""}, e{true, 26, Qt::Key_E, "e"}, eUp{false, 26, Qt::Key_E, "e"},
      b{true, 56, Qt::Key_B, "b"}, bUp{false, 56, Qt::Key_B, "b"};
  // The popup's toolkit window is found by the position SetUp gave it.
  QWindow* window = nullptr;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && w->geometry().topLeft() == QPoint(200, 100)) window = w;
  ASSERT_NE(nullptr, window);
  const auto deliver = [window](const Key& k) {
    QKeyEvent event(k.press ? QEvent::KeyPress : QEvent::KeyRelease, k.key, Qt::NoModifier, k.keycode, 0, 0, k.text);
    // The same time as in the KeyReadFromDisplay calls, so that both reports describe one key
    // event.
    event.setTimestamp(1000);
    QGuiApplication::sendEvent(window, &event);
  };
  for (const Key& k : {a, aUp, dead, deadUp, e}) gui::KeyReadFromDisplay(k.press, k.keycode, 1000, 0);
  SimulateInputMethodCommit(nullptr, u"\u00E9");
  // The presses of the dead key and of E are never delivered, since the input method took them;
  // only their releases follow. The 'a' arrives after the commit call and must still be typed
  // first.
  for (const Key& k : {a, aUp, deadUp}) deliver(k);
  for (const Key& k : {eUp, b, bUp}) gui::KeyReadFromDisplay(k.press, k.keycode, 1000, 0);
  for (const Key& k : {eUp, b, bUp}) deliver(k);
  Pump();
  std::vector<WPARAM> typed;
  for (const Recorded& m : Log())
    if (m.msg == WM_CHAR) typed.push_back(m.wParam);
  EXPECT_EQ((std::vector<WPARAM>{'a', 0xE9, 'b'}), typed);
}

TEST_F(ImmTest, AWindowReadsTheResultStringItself) {
  static WideString read;
  static LONG needed;
  read.clear();
  TestHandler() = [](HWND hwnd, UINT msg, WPARAM, LPARAM lParam, bool& handled) -> LRESULT {
    if (msg != WM_IME_COMPOSITION || !(lParam & GCS_RESULTSTR)) return 0;
    // Claiming the message keeps the default procedure from typing the text, hence no WM_CHAR is
    // expected below.
    handled = true;
    HIMC context = ImmGetContext(hwnd);
    // A null buffer of length 0 asks for the size in bytes: four UTF-16 units give 8, with no
    // terminator counted.
    needed = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
    char16_t buffer[8] = {};
    const LONG got = ImmGetCompositionStringW(context, GCS_RESULTSTR, buffer, sizeof buffer);
    // The returned count is in bytes, so 8 becomes 4 characters.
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
  // In client coordinates of the child, not of the top-level window that the toolkit asks.
  form.ptCurrentPos = {5, 7};
  form.rcArea = {0, 0, 100, 100};
  ASSERT_TRUE(ImmSetCompositionWindow(context, &form));
  LOGFONTA font{};
  // A negative height is the character height in pixels, without internal leading.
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
  // The child's offset is added to the position: 10 + 5 = 15 and 10 + 7 = 17. The height of 20
  // matches the font's, not the 100 of rcArea.
  EXPECT_EQ(QRect(15, 17, 1, 20), query.value(Qt::ImCursorRectangle).toRect());
  EXPECT_EQ(20, query.value(Qt::ImFont).value<QFont>().pixelSize());
}

}  // namespace
}  // namespace qz
