/*
 * Drives a module's pipe link to its host against a test pipe server and checks which frames come
 * through, what is sent and when reconnecting ends. The fixture swaps the server program and the
 * message routine for test ones and puts them back afterwards. Tests that receive first pump until
 * the server has its client, then send frames made by the test helpers and pump again until the
 * handlers have recorded them. Results are awaited with PumpUntil because they come in after the
 * sending call has returned.
 */
#include "HostLinkTestSupport.h"

#include "module/hostlink/UTolvanPipeConnect.h"
#include "platform/gui/WinUser.h"
#include "platform/os/SystemInfo.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"

namespace qz {
namespace {

using test::Bytes;
using test::PumpUntil;
using test::TestPipeServer;

// At file level because the message routine is installed as a plain function and can't reach the
// fixture; SetUp empties it so that counts start at zero in each test.
std::vector<AnsiString> shownMessages;
void RecordMessage(const AnsiString& text) { shownMessages.push_back(text); }

// What one handler call received, flattened to plain values so that it can be checked after the
// call. A rawPosition of -1 means that no stream was passed.
struct Frame {
  TPipeFrameHeader header;
  bool hasBackData;
  std::vector<AnsiString> payload;
  Int64 rawPosition = -1;
  AnsiString text20;
  AnsiString text19;
};

class ConnectionTest : public test::RuntimeFolderTest {
 protected:
  void SetUp() override {
    RuntimeFolderTest::SetUp();
    // Points below the test's own folder at a program that isn't there, so a link connects only
    // where a test has a TestPipeServer running.
    SetPipeServerProgram(AnsiString(base_) + "/missing/pipesrv.exe");
    shownMessages.clear();
    formerProc_ = SetPlainMessageProc(RecordMessage);
  }
  void TearDown() override {
    // The connection made by CreateHostConnection outlives the test body, so it goes here, while
    // the test settings still hold. Without one this deletes a null pointer, which does nothing.
    delete GetHostConnection();
    SetPlainMessageProc(formerProc_);
    SetPipeServerProgram("");
    RuntimeFolderTest::TearDown();
  }

  // The handler captures the fixture and appends to frames_, so a link that holds it must not call
  // it once the fixture is gone.
  TFrameHandler Recorder() {
    return [this](const TPipeFrameHeader& h, TClientBackData* back, TStream* raw, Integer, const AnsiString& t20,
                  const AnsiString& t19) {
      Frame f{h, back != nullptr, {}, raw ? raw->Position() : -1, t20, t19};
      if (back)
        for (const Variant& v : back->Data) f.payload.push_back(VarToStr(v));
      frames_.push_back(f);
    };
  }

  // Sends the frames, then a marker frame on channel 1, and waits until the marker arrived.
  void Deliver(TestPipeServer& server, const std::vector<Bytes>& frames) {
    // A refused frame leaves nothing to wait for. The marker is sent last, so once it is recorded
    // the frames before it have been handled or dropped. It is recognised by message id -1, which
    // the test frames must not use, and is removed again so that frames_ holds just the test's
    // own.
    for (const Bytes& f : frames) ASSERT_TRUE(server.Send(f));
    ASSERT_TRUE(server.Send(test::Frame(130599, -1, 1, 0, 2)));
    ASSERT_TRUE(PumpUntil([&] { return !frames_.empty() && frames_.back().header.MessageId == -1; }));
    frames_.pop_back();
  }

  TPlainMessageProc formerProc_ = nullptr;
  std::vector<Frame> frames_;
};

TEST_F(ConnectionTest, FramesAreCheckedAndHandedOnAsMessageOrRawBytes) {
  TestPipeServer server;
  TPipeClientConnect connect(nullptr, Recorder(), TIdentity());
  ASSERT_TRUE(connect.PipeClient()->Connected());
  ASSERT_TRUE(PumpUntil([&] { return server.HasClient(); }));
  Bytes body = test::MessageBody(test::CommandPayload("hello", ""));
  // Three of the six get through: the fourth as a message, the fifth as raw bytes and the sixth
  // with an error text. The others differ in one point each: kind 0 instead of 1, 130600 as the
  // first number, and a header cut off after five integers.
  Deliver(server, {test::Frame(130599, 5000, 5000, 3, 0, body), test::Frame(130600, 5000, 5000, 3, 1, body),
                   test::ByteWriter().Int(130599).Int(1).Int(1).Int(0).Int(0).bytes,
                   test::Frame(130599, 5000, 5000, 3, 1, body), test::Frame(130599, 7, 42, 0, 2, {9, 9}),
                   test::Frame(130599, 8, 5000, 0, 1, test::ByteWriter().Int(2).bytes)});
  ASSERT_EQ(frames_.size(), 3u);
  EXPECT_TRUE(frames_[0].hasBackData);
  EXPECT_EQ(frames_[0].header.Tag, 3);
  EXPECT_EQ(frames_[0].payload.size(), 21u);
  EXPECT_EQ(frames_[0].payload[3], "hello");
  EXPECT_EQ(frames_[0].rawPosition, -1);

  EXPECT_FALSE(frames_[1].hasBackData);
  EXPECT_EQ(frames_[1].header.Channel, 42);
  // The stream is handed on standing behind the 24 header bytes, so the handler's next read gets
  // the two bytes 9, 9.
  EXPECT_EQ(frames_[1].rawPosition, 24);
  EXPECT_EQ(frames_[1].text19, "");

  // A body that can't be read is still delivered: slot 19 and the two text arguments carry the
  // error instead of the sender's data.
  EXPECT_EQ(frames_[2].payload[19], "Fehler(V2S)");
  EXPECT_EQ(frames_[2].text19, "Fehler(V2S)");
  EXPECT_EQ(frames_[2].text20, "ReadVariantArray only supports one dimension.");
}

TEST_F(ConnectionTest, OnlyTheFirstHandlerOfTheFramesChannelIsCalled) {
  TestPipeServer server;
  TPipeClientConnect connect(nullptr, nullptr, TIdentity());
  std::vector<int> calls;
  auto handler = [&](int id) {
    return TFrameHandler([&calls, id](const TPipeFrameHeader&, TClientBackData*, TStream*, Integer,
                                      const AnsiString&, const AnsiString&) { calls.push_back(id); });
  };
  connect.AddChannelHandler(7, handler(1));
  connect.AddChannelHandler(5000, handler(2));
  connect.AddChannelHandler(5000, handler(3));
  connect.AddChannelHandler(1, handler(4));
  ASSERT_TRUE(PumpUntil([&] { return server.HasClient(); }));
  server.Send(test::Frame(130599, 5000, 5000, 0, 2));
  // Message id 5000 on channel 1 must reach handler 4, which shows that the channel decides and
  // not the id. Were handler 3 called for the first frame, it would stand second in the list.
  server.Send(test::Frame(130599, 5000, 1, 0, 2));
  ASSERT_TRUE(PumpUntil([&] { return calls.size() == 2; }));
  EXPECT_EQ(calls, (std::vector<int>{2, 4}));
}

TEST_F(ConnectionTest, CommandsFromAnotherMachineUserOrModuleAreIgnored) {
  TestPipeServer server;
  std::vector<std::vector<AnsiString>> commands;
  std::vector<AnsiString> peeks;
  ASSERT_TRUE(CreateHostConnection(nullptr,
                                   [&](Integer cmd, Integer i1, Integer i2, Integer i3, const AnsiString& data,
                                       Integer wnd, Integer tag) {
                                     commands.push_back({IntToStr(cmd), IntToStr(i1), IntToStr(i2), IntToStr(i3),
                                                         data, IntToStr(wnd), IntToStr(tag)});
                                   },
                                   nullptr));
  SetModuleIdent("c:\\prog\\calc");
  TTolvanPipeClientConnect* link = GetHostConnection();
  // The ident is upper-cased and gets a closing backslash. Commands must carry exactly this form,
  // which is why C with its lower-case path is not run.
  EXPECT_EQ(link->Ident, "C:\\PROG\\CALC\\");
  link->OnPeek = [&](Integer cmd, const AnsiString& data, const AnsiString& ident) {
    peeks.push_back(IntToStr(cmd) + "|" + data + "|" + ident);
  };
  link->OnFrame = Recorder();
  ASSERT_TRUE(PumpUntil([&] { return server.HasClient(); }));

  const std::string me = MachineUserText();
  const std::string ident = "C:\\PROG\\CALC\\";
  auto command = [](const std::string& text, const std::string& machine, std::int32_t tag = 0) {
    return test::Frame(130599, 5000, 5000, tag, 1, test::MessageBody(test::CommandPayload(text, machine)));
  };
  // The fields are command, three numbers, data, ident and window. A, D, E and G are run: D shows
  // that an empty machine text is accepted, E that a left-out window becomes 0, G that fields
  // which are no numbers become 0. C is only peeked at, since OnPeek comes before the ident check;
  // the wrong machine, the wrong user and F without an ident don't get even that far.
  Deliver(server, {
                      command("6066<>1<>2<>3<>MAP\bX<>" + ident + "<>77", me, 9),
                      command("6066<>0<>0<>0<>A<>" + ident + "<>77", "otherpc<>" + UserName()),
                      command("6066<>0<>0<>0<>B<>" + ident + "<>77", ComputerName() + "<>someone.else"),
                      command("6066<>0<>0<>0<>C<>c:\\prog\\calc\\<>77", me),
                      command("6066<>0<>0<>0<>D<>" + ident + "<>77", ""),
                      command("6066<>0<>0<>0<>E<>" + ident, me),
                      command("6066<>0<>0<>0<>F", me),
                      command("x<>y<>z<>w<>G<>" + ident + "<>zz", me),
                  });
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0], (std::vector<AnsiString>{"6066", "1", "2", "3", "MAP\bX", "77", "9"}));
  EXPECT_EQ(commands[1][4], "D");
  EXPECT_EQ(commands[2][4], "E");
  EXPECT_EQ(commands[2][5], "0");
  EXPECT_EQ(commands[3], (std::vector<AnsiString>{"0", "0", "0", "0", "G", "0", "0"}));
  EXPECT_EQ(peeks, (std::vector<AnsiString>{"6066|MAP\bX|" + ident, "6066|C|c:\\prog\\calc\\", "6066|D|" + ident,
                                            "6066|E|" + ident, "0|G|" + ident}));
  EXPECT_EQ(frames_.size(), 4u);
}

TEST_F(ConnectionTest, HeartbeatIsTheDocumentedFrameByteForByte) {
  TestPipeServer server;
  ASSERT_TRUE(CreateHostConnection(nullptr, nullptr, nullptr));
  SetModuleIdent("c:\\prog\\calc");
  ASSERT_TRUE(SendHostCommand(HostCmdHeartbeat, 0, 0, 0, "", 1234, 0));
  ASSERT_TRUE(PumpUntil([&] { return server.Received().size() == 1; }));
  // The empty data keeps its place, hence the two separators in a row before the ident. The caller
  // passes only command, numbers, data and window; ident and machine text are filled in by the
  // link.
  Bytes expected = test::Frame(
      130599, 5000, 5000, 0, 1,
      test::MessageBody(test::CommandPayload("6068<>0<>0<>0<><>C:\\PROG\\CALC\\<>1234", MachineUserText())));
  EXPECT_EQ(server.Received()[0], expected);
}

TEST_F(ConnectionTest, WithoutPipeAndServerProgramNothingIsSent) {
  EXPECT_FALSE(CreateHostConnection(nullptr, nullptr, nullptr));
  EXPECT_FALSE(HasHostConnection());
  EXPECT_FALSE(SendHostCommand(HostCmdShown, 0, 0, 0, "", 0, 0));
  TPipeClientConnect connect(nullptr, nullptr, TIdentity());
  EXPECT_FALSE(connect.SendFrame(5000, "x", 5000, 0));
  // The failed block must not stay queued either, or it would go out on a later connection.
  EXPECT_EQ(connect.PipeClient()->WriteCount(), 0);
}

// The timer callback has no argument for user data, so the link and the results pass through these
// globals.
TPipeClientConnect* waitingConnect = nullptr;
std::vector<bool> nestedResults;
void SendWhileWaiting(HWND, UINT, UINT_PTR, DWORD) {
  nestedResults.push_back(waitingConnect->SendFrame(5000, "nested", 5000, 0));
}

TEST_F(ConnectionTest, SendsDuringAWaitingConnectionAttemptFailAtOnce) {
  TPipeClientConnect connect(nullptr, nullptr, TIdentity());
  // Set after the link is constructed, so that the constructor still finds no program and the wait
  // happens in HostConnect below, with the timer already running.
  SetPipeServerProgram("/bin/true");  // starts, but never makes the pipe
  waitingConnect = &connect;
  nestedResults.clear();
  UINT_PTR timer = SetTimer(nullptr, 0, 300, SendWhileWaiting);
  EXPECT_FALSE(connect.HostConnect());
  KillTimer(nullptr, timer);
  // A result recorded at all proves that the wait dispatches messages, so a send can really come
  // in during it.
  EXPECT_FALSE(nestedResults.empty());
  EXPECT_EQ(std::count(nestedResults.begin(), nestedResults.end(), true), 0);
}

TEST_F(ConnectionTest, ReconnectsStopAtTwentyAndTheMessageAppearsOnce) {
  TestPipeServer server(true);
  TPipeClientConnect connect(nullptr, nullptr, TIdentity());
  ASSERT_TRUE(PumpUntil([&] { return connect.ReconnectCount() == 21; }, 60000));
  // The first connection and 20 reconnects make 21. The next break raises the count to 21 but
  // brings the message instead of another attempt.
  EXPECT_EQ(server.Accepted(), 21);
  ASSERT_EQ(shownMessages.size(), 1u);
  EXPECT_EQ(shownMessages[0],
            "Die internerne Kommunikation wurde unterbrochen.\r\nDas Programm \"pipesrv.exe\" wird anscheinend "
            "durch Ihr System an der Ausführung gehindert."_a);
  // Connects once more (whether the write is taken depends on how soon the server drops it); its break is
  // not answered.
  connect.SendFrame(5000, "again", 5000, 0);
  ASSERT_TRUE(PumpUntil([&] { return server.Accepted() == 22 && !connect.PipeClient()->Connected(); }, 60000));
  // Keeps pumping for a while so that an unwanted further reconnect would have time to show up as
  // a 23rd connection.
  PumpLinkMessages(1200);
  EXPECT_EQ(server.Accepted(), 22);
  EXPECT_EQ(connect.ReconnectCount(), 21);
  EXPECT_EQ(shownMessages.size(), 1u);
}

// The server gone with the host and no program to start: every send is a reconnect that fails, as after a
// broken pipe, until the message says so; a link that never stood stays silent.
TEST_F(ConnectionTest, SendsAfterTheServerIsGoneCountAsReconnectsUntilTheMessage) {
  TPipeClientConnect never(nullptr, nullptr, TIdentity());
  // 25 sends are more than the limit of 20, so a link that counted them would have shown the
  // message by now.
  for (int i = 0; i < 25; ++i) EXPECT_FALSE(never.SendFrame(5000, "x", 5000, 0));
  EXPECT_EQ(never.ReconnectCount(), 0);

  auto server = std::make_unique<TestPipeServer>();
  TPipeClientConnect connect(nullptr, nullptr, TIdentity());
  ASSERT_TRUE(PumpUntil([&] { return server->HasClient(); }));
  server.reset();
  // The break itself counts as the first reconnect, so 19 failed sends bring the count to 20, the
  // last value without a message.
  ASSERT_TRUE(PumpUntil([&] { return connect.ReconnectCount() == 1; }));
  for (int sent = 0; sent < 19; ++sent) EXPECT_FALSE(connect.SendFrame(5000, "heartbeat", 5000, 0));
  EXPECT_EQ(connect.ReconnectCount(), 20);
  EXPECT_TRUE(shownMessages.empty());
  // The first of these takes the count to 21 and shows the message; the other two fail without
  // changing either.
  for (int sent = 0; sent < 3; ++sent) EXPECT_FALSE(connect.SendFrame(5000, "heartbeat", 5000, 0));
  EXPECT_EQ(connect.ReconnectCount(), 21);
  EXPECT_EQ(shownMessages.size(), 1u);
}

TEST_F(ConnectionTest, BlocksQueuedWhenThePipeBreaksAreDroppedAndDestroyingDoesNotWait) {
  auto server = std::make_unique<TestPipeServer>();
  auto connect = std::make_unique<TPipeClientConnect>(nullptr, nullptr, TIdentity());
  ASSERT_TRUE(PumpUntil([&] { return server->HasClient(); }));
  // The results are ignored: what matters is that blocks may still be waiting when the server
  // goes.
  for (int i = 0; i < 50; ++i) connect->SendFrame(5000, "queued", 5000, 0);
  server.reset();
  connect->PipeClient()->PipeDisconnect();
  EXPECT_EQ(connect->PipeClient()->WriteCount(), 0);
  connect.reset();  // returns although nothing can drain
}

}  // namespace
}  // namespace qz
