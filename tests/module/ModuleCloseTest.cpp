// The statement form's close as its host hears it: the form connected to a pipe server of this process, a
// second close arriving while the first one's close query drains the queue.
#include "grid/ExtStringGrid.h"
#include "module/forms/UFunction1.h"
#include "module/hostlink/UTolvanPipeConnect.h"
#include "tests/hostlink/HostLinkTestSupport.h"
#include "tests/module/StatementFormFixture.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace qz {
namespace {

class StatementFormClose : public StatementFormWriting {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qz-moduleclose-XXXXXX";
    base_ = mkdtemp(pattern);
    setenv("QZ_RUNTIME_DIR", (base_ + "/run").c_str(), 1);
    server_ = std::make_unique<test::TestPipeServer>();
    StatementFormWriting::SetUp();
    ASSERT_TRUE(HasHostConnection());
  }
  void TearDown() override {
    StatementFormWriting::TearDown();
    server_.reset();
    unsetenv("QZ_RUNTIME_DIR");
    std::filesystem::remove_all(base_);
  }
  // The commands the server received from the message `from` on, as their texts, once the marker sent now
  // has arrived (the pipe keeps their order).
  std::vector<std::string> CommandsFrom(std::size_t from) {
    const std::string marker = "marker" + std::to_string(++markers_);
    EXPECT_TRUE(SendHostCommand(HostCmdHeartbeat, 0, 0, 0, marker, 0, 0));
    std::vector<std::string> texts;
    EXPECT_TRUE(test::PumpUntil([&] {
      texts.clear();
      const std::vector<test::Bytes> received = server_->Received();
      for (std::size_t i = from; i < received.size(); ++i) texts.emplace_back(received[i].begin(), received[i].end());
      return !texts.empty() && texts.back().find(marker) != std::string::npos;
    }));
    return texts;
  }
  static int Count(const std::vector<std::string>& texts, Integer command) {
    const std::string start = std::to_string(command) + "<>";
    return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) {
      return t.find(start) != std::string::npos;
    }));
  }
  std::string base_;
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

}  // namespace
}  // namespace qz
