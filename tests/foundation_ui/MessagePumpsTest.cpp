/*
 * Drives the message pumps through a utility window that records the parameter of every probe
 * message it receives. The tests queue messages first, run a pump, and then check which messages
 * were handled, which stayed queued and how long the pump took. The fixture installs the pumps
 * before it creates the window and removes them after freeing it.
 */
#include "foundation/ui/MessagePumps.h"

#include "foundation/UFileUtils.h"
#include "foundation/Ustrutils.h"
#include "platform/controls/Forms.h"
#include "platform/gui/Messages.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysTime.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz {
namespace {

constexpr UINT Probe = WM_USER + 17;

class MessagePumpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    InstallMessagePumps();
    window_ = AllocateHWnd([this](TMessage& m) {
      // Other messages are ignored, so the tests can compare the whole list.
      if (m.Msg == Probe) received_.push_back(m.WParam);
    });
  }
  void TearDown() override {
    DeallocateHWnd(window_);
    RemoveMessagePumps();
  }
  HWND window_ = nullptr;
  std::vector<WPARAM> received_;
};

TEST_F(MessagePumpsTest, PumpMessagesForDispatchesUntilTheTimeHasPassed) {
  PostMessage(window_, Probe, 1, 0);
  const DWORD start = GetTickCount();
  PumpMessagesFor(80);
  // The unsigned difference stays right even if the tick counter wraps in between.
  EXPECT_GE(GetTickCount() - start, 80u);
  EXPECT_EQ(received_, std::vector<WPARAM>{1});

  // A quit message ends the pump early and stays for the message loop.
  PostQuitMessage(3);
  const DWORD before = GetTickCount();
  PumpMessagesFor(5000);
  EXPECT_LT(GetTickCount() - before, 5000u);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(MessagePumpsTest, StartProgramRepaintsTheCallersFormsWhileItWaitsAndLeavesOtherMessages) {
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  form->SetBounds(100, 100, 200, 120);
  int paints = 0;
  form->OnPaint = [&](TObject*) { ++paints; };
  form->Show();
  PumpPaintMessages();
  // Showing the form paints it too; those paints are drained and forgotten, so only the
  // invalidation below counts.
  paints = 0;

  InvalidateRect(form->Handle(), nullptr, TRUE);
  PostMessage(window_, Probe, 2, 0);
  EXPECT_NE(StartProgram("/bin/sleep", "0.25", true), 0u);
  EXPECT_EQ(paints, 1);
  EXPECT_TRUE(received_.empty());  // only paint messages run during the wait
  // The probe posted before the wait is still queued and is delivered only now.
  EXPECT_TRUE(DispatchPendingMessages());
  EXPECT_EQ(received_, std::vector<WPARAM>{2});
}

}  // namespace
}  // namespace qz
