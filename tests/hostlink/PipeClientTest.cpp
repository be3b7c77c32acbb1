/*
 * Runs the pipe client against a server thread in the same process. Writes are queued and carried
 * out by the client's I/O thread, whose results come back as window messages, so the handlers run
 * and the counters move only while the test pumps or sends messages. The tests therefore wait with
 * PumpUntil instead of checking at once. They cover whole and ordered delivery, property checks,
 * broken pipes and the end of a session.
 */
#include "HostLinkTestSupport.h"

#include "module/hostlink/UNamepipes.h"
#include "platform/gui/WinUser.h"
#include "platform/os/SystemInfo.h"
#include "platform/classes/Properties.h"
#include "platform/rtl/StrUtils.h"

namespace qz {
namespace {

using test::Bytes;
using test::PumpUntil;
using test::TestPipeServer;

class PipeClientTest : public test::RuntimeFolderTest {
 protected:
  void SetUp() override {
    RuntimeFolderTest::SetUp();
    client_ = std::make_unique<TPipeClient>(nullptr);
    client_->OnPipeMessage = [this](TObject*, HANDLE, TStream* s) {
      Bytes b(static_cast<std::size_t>(s->Size()));
      if (!b.empty()) s->ReadBuffer(b.data(), static_cast<Integer>(b.size()));
      messages_.push_back(b);
    };
    client_->OnPipeError = [this](TObject*, HANDLE, Integer context, Integer code) {
      errors_.push_back(code);
      EXPECT_EQ(context, 1);
    };
    client_->OnPipeDisconnect = [this](TObject*, HANDLE) { ++disconnects_; };
    client_->OnPipeSent = [this](TObject*, HANDLE, Integer bytes) { sent_ += bytes; };
  }
  void TearDown() override {
    // The client goes first, because its handlers write into the members of this fixture and its
    // pipe belongs to the folder's lifetime.
    client_.reset();
    RuntimeFolderTest::TearDown();
  }

  std::unique_ptr<TPipeClient> client_;
  std::vector<Bytes> messages_;
  std::vector<Integer> errors_;
  int disconnects_ = 0;
  Integer sent_ = 0;
};

TEST_F(PipeClientTest, MessagesArriveWholeAndEmptyOnesAreNotReported) {
  TestPipeServer server;
  ASSERT_TRUE(client_->PipeConnect());
  // The server accepts on its own thread, and its Send returns false as long as it has no client.
  ASSERT_TRUE(PumpUntil([&] { return server.HasClient(); }));
  Bytes big(10000);
  // The i / 256 term shifts the pattern from one 256-byte stretch to the next: byte 0 is 0 and
  // byte 256 is 1. A lost or swapped stretch would therefore not compare equal.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<Byte>(i * 7 + i / 256);
  ASSERT_TRUE(server.Send({}));
  ASSERT_TRUE(server.Send(big));
  ASSERT_TRUE(server.Send({1, 2, 3}));
  ASSERT_TRUE(PumpUntil([&] { return messages_.size() >= 2; }));
  // Two reports have already come; the extra pumping gives an unwanted third one, for the empty
  // message, time to show up.
  PumpLinkMessages(50);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], big);
  EXPECT_EQ(messages_[1], (Bytes{1, 2, 3}));
}

TEST_F(PipeClientTest, QueuedBlocksAreWrittenInOrder) {
  TestPipeServer server;
  ASSERT_TRUE(client_->PipeConnect());
  const Bytes blocks[] = {{'a'}, Bytes(5000, 'b'), {'c', 'd'}};
  for (const Bytes& b : blocks) EXPECT_TRUE(client_->PipeWrite(b.data(), static_cast<Integer>(b.size())));
  ASSERT_TRUE(PumpUntil([&] { return server.Received().size() == 3; }));
  EXPECT_EQ(server.Received(), std::vector<Bytes>(std::begin(blocks), std::end(blocks)));
  // The server may have all blocks before the client has handled its sent notices, so 1 + 5000 + 2
  // bytes are waited for separately.
  ASSERT_TRUE(PumpUntil([&] { return sent_ == 5003; }));
  EXPECT_EQ(client_->WriteCount(), 0);
}

// A block the I/O thread has taken counts as waiting until its sent notice: a drain that waits for no blocks
// waits for the write itself.
TEST_F(PipeClientTest, ABlockCountsUntilItIsWritten) {
  TestPipeServer server;
  ASSERT_TRUE(client_->PipeConnect());
  const Bytes block(3000, 'x');
  ASSERT_TRUE(client_->PipeWrite(block.data(), static_cast<Integer>(block.size())));
  // No messages have been pumped since the write, so the sent notice cannot have been handled,
  // even if the block is already out.
  EXPECT_EQ(client_->WriteCount(), 1);
  ASSERT_TRUE(PumpUntil([&] { return client_->WriteCount() == 0; }));
  EXPECT_EQ(sent_, 3000);
  ASSERT_TRUE(client_->PipeWrite(block.data(), static_cast<Integer>(block.size())));
  const std::unique_ptr<TWriteBlock> taken = client_->TakeBlock();  // as the I/O thread takes it
  ASSERT_TRUE(taken);
  EXPECT_EQ(client_->WriteCount(), 1);
}

TEST_F(PipeClientTest, PropertiesAreCheckedAndLockedWhileConnected) {
  EXPECT_EQ(client_->PipeName(), "TolvanPipeServer001");
  // 63 characters is the longest name accepted. The bad names are one longer, empty or contain a
  // backslash, and each leaves the old name in place.
  client_->SetPipeName(AnsiString(63, 'p'));
  for (const AnsiString& bad : {AnsiString(64, 'p'), AnsiString(), AnsiString("a\\b")}) {
    try {
      client_->SetPipeName(bad);
      ADD_FAILURE() << bad;
    } catch (const EPipeException& e) {
      EXPECT_EQ(e.Message(), "Invalid pipe name specified!");
    }
  }
  EXPECT_EQ(client_->PipeName(), AnsiString(63, 'p'));
  SetPropValue(client_.get(), "PipeName", Variant("TolvanPipeServer001"));
  EXPECT_EQ(client_->PipeName(), "TolvanPipeServer001");

  Byte b = 0;
  // Without a connection the write is refused and nothing is queued for a later one.
  EXPECT_FALSE(client_->PipeWrite(&b, 1));
  EXPECT_EQ(client_->WriteCount(), 0);

  TestPipeServer server;
  client_->SetServerName("elsewhere");
  EXPECT_FALSE(client_->PipeConnect());
  // The local computer's own name reaches the server even in lower case, whereas "elsewhere" fails
  // although the server is running.
  client_->SetServerName(AnsiLowerCase(ComputerName()));
  ASSERT_TRUE(client_->PipeConnect());
  EXPECT_THROW(client_->SetPipeName("x"), EPipeException);
  try {
    client_->SetServerName("");
    ADD_FAILURE();
  } catch (const EPipeException& e) {
    EXPECT_EQ(e.Message(), "Cannot change property when client is connected!");
  }
}

TEST_F(PipeClientTest, ABrokenPipeIsReportedOnceAndDropsWaitingBlocks) {
  auto server = std::make_unique<TestPipeServer>();
  ASSERT_TRUE(client_->PipeConnect());
  ASSERT_TRUE(PumpUntil([&] { return server->HasClient(); }));
  server.reset();
  // Both conditions are needed, as the error report comes before the connection is marked as
  // ended.
  ASSERT_TRUE(PumpUntil([&] { return !client_->Connected() && !errors_.empty(); }));
  // 109 is ERROR_BROKEN_PIPE, the system's code for a pipe whose other end is gone.
  EXPECT_EQ(errors_, std::vector<Integer>{109});
  EXPECT_EQ(disconnects_, 1);
  EXPECT_EQ(client_->PipeHandle(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(client_->WriteCount(), 0);
  Byte b = 0;
  EXPECT_FALSE(client_->PipeWrite(&b, 1));

  TestPipeServer again;  // a later connect starts a new thread
  ASSERT_TRUE(client_->PipeConnect());
  ASSERT_TRUE(client_->PipeWrite(&b, 1));
  EXPECT_TRUE(PumpUntil([&] { return again.Received().size() == 1; }));
}

// The error report comes before the thread's end notice: a connect made from the report opens a fresh pipe
// instead of writing into the broken one.
TEST_F(PipeClientTest, AConnectFromTheErrorReportOpensAFreshPipe) {
  TestPipeServer server;
  std::vector<bool> writes;
  client_->OnPipeError = [&](TObject*, HANDLE, Integer, Integer) {
    const Byte b = 'r';
    writes.push_back(client_->PipeConnect() && client_->PipeWrite(&b, 1));
  };
  ASSERT_TRUE(client_->PipeConnect());
  for (int round = 1; round <= 20; ++round) {
    // Dropping before the server has accepted would hit no client and cause no error. The first
    // connect counts as 1 and each report adds one more, so in round 3 the third client is dropped
    // and the third 'r' arrives afterwards.
    ASSERT_TRUE(PumpUntil([&] { return server.Accepted() == round; }));
    server.DropClient();
    ASSERT_TRUE(PumpUntil([&] { return writes.size() == static_cast<std::size_t>(round); }));
    EXPECT_TRUE(writes.back());
    ASSERT_TRUE(PumpUntil([&] { return server.Received().size() == static_cast<std::size_t>(round); }));
  }
}

TEST_F(PipeClientTest, EndOfSessionDisconnectsOnceAndStaysDisconnected) {
  TestPipeServer server;
  ASSERT_TRUE(client_->PipeConnect());
  // The message goes to a window of this thread, so it is handled before SendMessage returns and
  // no pumping is needed. The result 1 agrees to the session's end.
  EXPECT_EQ(SendMessage(client_->NotifyWindow(), WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_FALSE(client_->Connected());
  EXPECT_TRUE(client_->SessionEnded());
  EXPECT_EQ(disconnects_, 1);
  EXPECT_EQ(SendMessage(client_->NotifyWindow(), WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_EQ(disconnects_, 1);
  // Gives late notices from the I/O thread time to arrive; none may report an error or bring the
  // connection back.
  PumpLinkMessages(100);
  EXPECT_FALSE(client_->Connected());
  EXPECT_TRUE(errors_.empty());
}

// Blocks handed over before the session's end (a close's last commands, still queued when an ending signal comes)
// reach the server before the pipe closes.
TEST_F(PipeClientTest, BlocksHandedOverBeforeTheSessionsEndReachTheServer) {
  TestPipeServer server;
  ASSERT_TRUE(client_->PipeConnect());
  ASSERT_TRUE(PumpUntil([&] { return server.HasClient(); }));
  const Bytes blocks[] = {{'a'}, Bytes(50000, 'b'), {'c', 'd'}};
  for (const Bytes& b : blocks) ASSERT_TRUE(client_->PipeWrite(b.data(), static_cast<Integer>(b.size())));
  EXPECT_EQ(SendMessage(client_->NotifyWindow(), WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_FALSE(client_->Connected());
  // The queue is already empty when SendMessage returns, so the waiting for the writes happens
  // inside the handler. Only the server's reading still needs time.
  EXPECT_EQ(client_->WriteCount(), 0);
  ASSERT_TRUE(PumpUntil([&] { return server.Received().size() == 3; }));
  EXPECT_EQ(server.Received(), std::vector<Bytes>(std::begin(blocks), std::end(blocks)));
}

}  // namespace
}  // namespace qz
