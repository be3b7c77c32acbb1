// The statement form's close as its host hears it: the form connected to a pipe server of this process, a
// second close arriving while the first one's close query drains the queue, and the ending signals in every state.
#include "grid/ExtStringGrid.h"
#include "flatui/FlatControls.h"
#include "foundation/ui/UFormPlacement.h"
#include "module/forms/UFunction1.h"
#include "module/forms/core/UBaseStore.h"
#include "module/hostlink/UTolvanPipeConnect.h"
#include "platform/rtl/Files.h"
#include "tests/hostlink/HostLinkTestSupport.h"
#include "tests/module/ExchangeArea.h"
#include "tests/module/StatementFormFixture.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace qz {
namespace {

// How many of the received messages carry the command.
int Count(const std::vector<std::string>& texts, Integer command) {
  const std::string start = std::to_string(command) + "<>";
  return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) {
    return t.find(start) != std::string::npos;
  }));
}

// The texts of the messages received from the message `from` on.
std::vector<std::string> Texts(const std::vector<test::Bytes>& received, std::size_t from = 0) {
  std::vector<std::string> texts;
  for (std::size_t i = from; i < received.size(); ++i) texts.emplace_back(received[i].begin(), received[i].end());
  return texts;
}

class StatementFormClose : public StatementFormWriting {
 protected:
  void SetUp() override {
    server_ = std::make_unique<test::TestPipeServer>();
    StatementFormWriting::SetUp();
    ASSERT_TRUE(HasHostConnection());
  }
  void TearDown() override {
    StatementFormWriting::TearDown();
    server_.reset();
  }
  // The commands the server received from the message `from` on, as their texts, once the marker sent now
  // has arrived (the pipe keeps their order).
  std::vector<std::string> CommandsFrom(std::size_t from) {
    const std::string marker = "marker" + std::to_string(++markers_);
    EXPECT_TRUE(SendHostCommand(HostCmdHeartbeat, 0, 0, 0, marker, 0, 0));
    std::vector<std::string> texts;
    EXPECT_TRUE(test::PumpUntil([&] {
      texts = Texts(server_->Received(), from);
      return !texts.empty() && texts.back().find(marker) != std::string::npos;
    }));
    return texts;
  }
  std::unique_ptr<test::TestPipeServer> server_;
  int markers_ = 0;
};

// A close that arrives while the close query waits for its commands to leave (a posted close of the window,
// as from the desktop or after another program destroyed it, or Esc) does nothing: the query runs once, the
// host hears 6067 and 6070 once each. Shown again, the form closes again.
TEST_F(StatementFormClose, ACloseDuringTheCloseQueryDoesNothing) {
  auto esc = [] {
    SimulateKey(nullptr, VK_ESCAPE, true, "\x1b");
    SimulateKey(nullptr, VK_ESCAPE, false);
  };
  auto windowClose = [this] { PostMessage(form_->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); };
  struct Case {
    const char* name;
    std::function<void()> first, second;
  } cases[] = {{"Esc, then the window's close", esc, windowClose},
               {"the window's close, then Esc", windowClose, esc},
               {"the window's close twice", windowClose, windowClose}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form_->Show();
    form_->ADV->SetFocus();
    Application->ProcessMessages();
    const std::size_t from = server_->Received().size();
    c.first();
    c.second();
    Application->ProcessMessages();
    EXPECT_FALSE(form_->Visible());
    const std::vector<std::string> sent = CommandsFrom(from);
    EXPECT_EQ(Count(sent, HostCmdClosing), 1);
    EXPECT_EQ(Count(sent, HostCmdExit), 1);
  }
}

// The first end decides. What comes right behind an end is handled while that end's close query waits for its
// commands to leave: once the form was told to close without writing (Esc, "&Abbrechen", the window's close, the
// session's end as a signal or the display's loss brings it), no F3, Alt+\xDC or click on "&\xDC" "bernehmen"
// writes; a take-over followed by an end or by another take-over writes once. Without an area every write-back
// reports "Map defekt.": the reports count the writes.
TEST_F(StatementFormClose, TheFirstEndDecides) {
  using TAct = std::function<void()>;
  auto key = [](UINT vk, UINT modifier = 0, const char* text = "") -> TAct {
    return [=] { modifier ? QueueKeys(nullptr, vk, {modifier}, text) : QueueKeys(nullptr, vk, {}, text); };
  };
  auto click = [this](TFlatButton* TFFunction1::*button) -> TAct {
    return [this, button] {
      const HWND hwnd = (form_.get()->*button)->Handle();
      SimulateMouse(hwnd, Point(20, 10), MouseAction::Down);
      SimulateMouse(hwnd, Point(20, 10), MouseAction::Up);
    };
  };
  const TAct f3 = key(VK_F3), altU = key(VkKeyScanEx('\xDC', nullptr) & 0xFF, VK_MENU, "\xDC");
  const TAct take = click(&TFFunction1::fca), esc = key(VK_ESCAPE, 0, "\x1b"), abort = click(&TFFunction1::fca_abort);
  const TAct windowClose = [this] { PostMessage(form_->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); };
  // The session's end runs at once; what follows it was queued before and is handled while it waits.
  const TAct sessionEnd = [this] { SendMessage(form_->Handle(), WM_QUERYENDSESSION, 0, 0); };
  struct Case {
    const char* name;
    TAct first, then;
    int writes;
    bool thenFirst = false;  // `then` is queued before `first` runs
  } cases[] = {
      {"Esc, F3", esc, f3, 0},
      {"Esc, Alt+\xDC", esc, altU, 0},
      {"Esc, a click on \xDC" "bernehmen", esc, take, 0},
      {"Abbrechen, F3", abort, f3, 0},
      {"the window's close, F3", windowClose, f3, 0},
      {"the window's close, a click on \xDC" "bernehmen", windowClose, take, 0},
      {"the session's end, F3", sessionEnd, f3, 0, true},
      {"the session's end, Alt+\xDC", sessionEnd, altU, 0, true},
      {"F3, Esc", f3, esc, 1},
      {"F3, F3", f3, f3, 1},
      {"a click on \xDC" "bernehmen, F3", take, f3, 1},
      {"Alt+\xDC, Esc", altU, esc, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form_.reset();  // the host connection goes with the form that made it
    form_.reset(CreateForm<TFFunction1>(nullptr));
    ASSERT_TRUE(HasHostConnection());
    form_->Show();
    form_->ADV->SetFocus();
    Application->ProcessMessages();
    messages_.clear();
    if (c.thenFirst) c.then();
    c.first();
    if (!c.thenFirst) c.then();
    Application->ProcessMessages();
    const auto writes = std::count_if(messages_.begin(), messages_.end(),
                                      [](const AnsiString& m) { return m.find("Map defekt.") != AnsiString::npos; });
    EXPECT_EQ(writes, c.writes);
  }
}

// The program with the statement form as its main form, an order from the host and a remembered list, run
// until `signal` (sent once `enter` has brought the form into the state of a run, from the loop of a box it
// shows) has ended its loop; a run that does not end is stopped after a minute. Prints the forms shown
// besides the main form when the signal came, the host's 6067 and 6070, and whether the list and the area
// stayed as they were then; the files beside the program are put back, the area is removed.
[[noreturn]] void RunUntilSignal(int signal, bool browse, const std::function<void(TFFunction1&)>& enter) {
  std::signal(signal, SIG_DFL);  // as a program started from a terminal has it
  alarm(60);
  auto runtime = std::make_unique<test::TPrivateRuntimeFolder>();
  const bool hadPlacement = FileExists(PlacementFileName(""));
  const AnsiString placement = FileBytes(PlacementFileName(""));
  test::TestPipeServer server;
  InitGui();
  ModuleGuiStartup();
  TFFunction1* form = nullptr;
  Application->CreateForm(form);
  auto area = std::make_unique<TTestArea>(
      ExchangeTableText(*form, {{"CalcFileName", "", "C:\\a.calc"}, {"Browse", "", browse ? "1" : "0"}}));
  form->HostCommand(HostCmdExchangeReady, 0, 0, 0, area->Name(), form->HostWindow(), 0);
  form->Store()->Put(Md5HexDigest("Fliesen"), true, 30);
  form->Store()->Save();
  const AnsiString listName = form->Store()->FileName();
  AnsiString list, areaBytes;
  int shown = -1;
  std::vector<std::function<void()>> steps;
  if (enter) steps.push_back([&] { enter(*form); });
  steps.push_back([&] {
    shown = 0;
    for (int i = 0; i < Screen->FormCount(); ++i) shown += Screen->Forms(i) != form && Screen->Forms(i)->Visible();
    list = FileBytes(listName);
    areaBytes = area->Bytes();
    kill(getpid(), signal);
  });
  std::size_t next = 0;
  Application->OnIdle = [&](TObject*, bool&) {
    if (next < steps.size()) steps[next++]();
  };
  Application->Run();
  // The link lets go at the session's end: what the host heard is whole once the pipe is closed.
  test::PumpUntil([&] { return !server.HasClient(); });
  const std::vector<std::string> sent = Texts(server.Received());
  std::fprintf(stderr, "shown %d, 6067: %d, 6070: %d, list kept %d, area kept %d\n", shown,
               Count(sent, HostCmdClosing), Count(sent, HostCmdExit), FileBytes(listName) == list,
               area->Bytes() == areaBytes);
  std::fflush(stderr);
  DoneApplication();  // as the program ends, and the area's name goes with its last holder
  area.reset();
  DeleteFile(listName);
  DeleteFile(TFFunction1::FilesFolder() + "_TAVOCDLL.RTF");
  if (hadPlacement) std::ofstream(PlacementFileName(""), std::ios::binary | std::ios::trunc) << placement;
  else DeleteFile(PlacementFileName(""));
  runtime.reset();
  std::_Exit(0);  // the rest is left to the process's end
}

// SIGTERM (a logout, kill, a service manager), SIGHUP (the terminal's hang-up) and SIGINT (its Ctrl+C) end the
// program as a session end does, in every state: a box that is up ends as its Esc would, the close query runs
// once, the host hears 6067 and 6070 once each, nothing is written that the user did not confirm, and the loop
// ends. Each run in a process of its own.
TEST(StatementFormSigterm, EndsTheProgramAndTellsTheHostOnceInEveryState) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    bool browse;
    std::function<void(TFFunction1&)> enter;
    int shown;
  } cases[] = {
      {"the idle form", false, nullptr, 0},
      {"the browse notice after F3", true,
       [](TFFunction1& form) {
         form.ADV->SetFocus();
         SimulateKey(nullptr, VK_F3, true);
         SimulateKey(nullptr, VK_F3, false);
       },
       1},
      {"the question of \"Merkliste l\xF6schen\"", false,
       [](TFFunction1& form) { form.FlatSpeedButton1->Click(); }, 1},
  };
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << strsignal(signal) << ", " << c.name);
      EXPECT_EXIT(RunUntilSignal(signal, c.browse, c.enter), ::testing::ExitedWithCode(0),
                  "shown " + std::to_string(c.shown) + ", 6067: 1, 6070: 1, list kept 1, area kept 1\n");
    }
  }
}

}  // namespace
}  // namespace qz
