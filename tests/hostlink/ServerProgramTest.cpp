/*
 * Runs the module's connection against a real pipe server process and checks that a missing server
 * is started and a killed one is replaced. In both tests a plain client joins as the host, the
 * module repeats a command until that client has received a frame, and the frame is decoded back
 * to its command text. The server program must be set before a connection is created, and the
 * connection is deleted before the runtime folder is torn down.
 */
#include "HostLinkTestSupport.h"

#include "module/hostlink/UTolvanPipeConnect.h"
#include "platform/os/Process.h"

namespace qz {
namespace {

using test::Bytes;
using test::PumpUntil;

// The module's connection against the real "pipesrv.exe", with a plain client standing in for the host.
class PipeServerProgramTest : public test::RuntimeFolderTest {
 protected:
  void SetUp() override {
    RuntimeFolderTest::SetUp();
    SetPipeServerProgram(QZ_PIPESRV);
  }
  void TearDown() override {
    delete GetHostConnection();
    SetPipeServerProgram("");
    RuntimeFolderTest::TearDown();
  }
  // The handler keeps a reference to the vector, so the caller must declare the vector before the
  // client and let it live longer.
  std::unique_ptr<TPipeClient> HostClient(std::vector<Bytes>& received) {
    auto host = std::make_unique<TPipeClient>(nullptr);
    host->OnPipeMessage = [&received](TObject*, HANDLE, TStream* s) {
      Bytes b(static_cast<std::size_t>(s->Size()));
      s->ReadBuffer(b.data(), static_cast<Integer>(b.size()));
      received.push_back(b);
    };
    return host;
  }
  static AnsiString CommandOf(const Bytes& frame) {
    TMemoryStream stream;
    stream.WriteBuffer(frame.data(), static_cast<Integer>(frame.size()));
    TPipeFrameHeader header;
    if (!ReadFrameHeader(&stream, header)) return AnsiString();
    return VarToStr(DecodeBackData(&stream).Data[3]);
  }
};

TEST_F(PipeServerProgramTest, TheServerProgramIsStartedWhenThePipeIsMissing) {
  // No pipe may exist yet, otherwise the check after the connection would not prove that the
  // connection started the server.
  EXPECT_FALSE(WaitNamedPipe(test::HostPipePath, 0));
  ASSERT_TRUE(CreateHostConnection(nullptr, nullptr, nullptr));
  EXPECT_TRUE(WaitNamedPipe(test::HostPipePath, 0));
  std::vector<Bytes> received;
  auto host = HostClient(received);
  ASSERT_TRUE(host->PipeConnect());
  SetModuleIdent("m");
  ASSERT_TRUE(PumpUntil([&] {
    SendHostCommand(HostCmdShown, 0, 0, 0, "", 5, 0);
    PumpLinkMessages(20);
    return !received.empty();
  }));
  // The ident "m" comes back as "M:\", and the window number 5 is the last field.
  EXPECT_EQ(CommandOf(received[0]), "6065<>0<>0<>0<><>M:\\<>5");
}

TEST_F(PipeServerProgramTest, AServerThatDiesIsStartedAgainByTheReconnect) {
  // Started by hand so that the test owns a process handle with which to kill this server.
  HANDLE first = StartProcess(QZ_PIPESRV, {}, "");
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(PumpUntil([] { return WaitNamedPipe(test::HostPipePath, 0) != FALSE; }));
  ASSERT_TRUE(CreateHostConnection(nullptr, nullptr, nullptr));
  TTolvanPipeClientConnect* link = GetHostConnection();
  TerminateProcess(first, 9);
  WaitForSingleObject(first, INFINITE);
  CloseHandle(first);
  ASSERT_TRUE(PumpUntil([&] { return link->ReconnectCount() == 1; }, 20000));
  EXPECT_TRUE(link->PipeClient()->Connected());

  std::vector<Bytes> received;
  auto host = HostClient(received);
  ASSERT_TRUE(host->PipeConnect());
  ASSERT_TRUE(PumpUntil([&] {
    SendHostCommand(HostCmdHeartbeat, 0, 0, 0, "", 0, 0);
    PumpLinkMessages(20);
    return !received.empty();
  }));
  // This test sets no module ident, so only the command number is compared.
  EXPECT_EQ(CommandOf(received[0]).substr(0, 4), "6068");
}

}  // namespace
}  // namespace qz
