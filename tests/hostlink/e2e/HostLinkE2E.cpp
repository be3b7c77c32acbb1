// End to end: "pipesrv.exe" started by the module's connection, the module and a stand-in host as its two
// clients, and the commands of one request travelling between them.
#include "../HostLinkTestSupport.h"

#include "module/hostlink/UTolvanPipeConnect.h"
#include "platform/rtl/StrUtils.h"

namespace qz {
namespace {

using test::PumpUntil;

constexpr Integer HostWindow = 1234;
// The form in which the ident travels: "c:\prog\calc" given to SetModuleIdent arrives in upper
// case with a closing backslash.
const AnsiString Ident = "C:\\PROG\\CALC\\";

class HostLinkEndToEnd : public test::RuntimeFolderTest {
 protected:
  void SetUp() override {
    RuntimeFolderTest::SetUp();
    SetPipeServerProgram(QZ_PIPESRV);
  }
  // The test may have deleted the connection already; deleting again relies on GetHostConnection()
  // then returning null, for which delete does nothing.
  void TearDown() override {
    delete GetHostConnection();
    SetPipeServerProgram("");
    RuntimeFolderTest::TearDown();
  }
};

TEST_F(HostLinkEndToEnd, ModuleAndHostExchangeTheCommandsOfOneRequestThroughThePipeServer) {
  std::vector<std::vector<AnsiString>> moduleGot;
  ASSERT_FALSE(WaitNamedPipe(test::HostPipePath, 0));
  // Keeps just the command number, the data and the window of each command, as text, so that one
  // comparison covers all three.
  ASSERT_TRUE(CreateHostConnection(nullptr,
                                   [&](Integer cmd, Integer, Integer, Integer, const AnsiString& data, Integer wnd,
                                       Integer) { moduleGot.push_back({IntToStr(cmd), data, IntToStr(wnd)}); },
                                   nullptr));
  SetModuleIdent("c:\\prog\\calc");

  std::vector<AnsiString> hostGot;
  auto host = std::make_unique<TPipeClientConnect>(
      nullptr,
      [&](const TPipeFrameHeader&, TClientBackData* back, TStream*, Integer, const AnsiString&, const AnsiString&) {
        // Frames without back data arrive with a null pointer and are passed over.
        if (back) hostGot.push_back(PayloadText(back->Data[PayloadCommandText]));
      },
      TIdentity());
  ASSERT_TRUE(host->PipeClient()->Connected());

  // The host may still be joining the server: the module shows itself until the host has heard it.
  ASSERT_TRUE(PumpUntil([&] {
    SendHostCommand(HostCmdShown, 0, 0, 0, "", HostWindow, 0);
    PumpLinkMessages(50);
    return !hostGot.empty();
  }));
  // Several 6065 commands may have arrived by now, since the loop repeats the send; the first one
  // is enough.
  EXPECT_EQ(hostGot[0], "6065<>0<>0<>0<><>" + Ident + "<>1234");

  // "<>" separates the fields of a command, so the one inside "QzArea<>1" must not travel as it
  // is. The module's callback gets it as the single character \b and has to turn it back itself.
  ASSERT_TRUE(host->SendFrame(ModuleCommandMessage,
                              HostCommandText(HostCmdExchangeReady, 0, 0, 0, "QzArea<>1", Ident, HostWindow),
                              ModuleCommandMessage, 0));
  ASSERT_TRUE(PumpUntil([&] { return !moduleGot.empty(); }));
  EXPECT_EQ(moduleGot[0], (std::vector<AnsiString>{"6066", "QzArea\b1", "1234"}));

  // Drops the repeated 6065 commands so that the next comparison sees just the heartbeat and the
  // exit, in the order sent.
  hostGot.clear();
  ASSERT_TRUE(SendHostCommand(HostCmdHeartbeat, 0, 0, 0, "", HostWindow, 0));
  ASSERT_TRUE(SendHostCommand(HostCmdExit, 0, 0, 0, "", HostWindow, 0));
  ASSERT_TRUE(PumpUntil([&] { return hostGot.size() >= 2; }));
  EXPECT_EQ(hostGot, (std::vector<AnsiString>{"6068<>0<>0<>0<><>" + Ident + "<>1234",
                                              "6070<>0<>0<>0<><>" + Ident + "<>1234"}));

  // Both clients have to leave before the server is expected to end. The connection is therefore
  // deleted here and not left to TearDown, and the pipe's disappearance is awaited for up to 15
  // seconds.
  delete GetHostConnection();
  host.reset();
  EXPECT_TRUE(PumpUntil([] { return !WaitNamedPipe(test::HostPipePath, 0); }, 15000)) << "the server did not end";
}

}  // namespace
}  // namespace qz
