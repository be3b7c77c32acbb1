// The module program: unit start-up, then either the colour-scheme take-over ("INSTALL") or the
// § 35a statement form as the main form with its message loop.
#include "dragdrop/DragDrop.h"
#include "foundation/ui/FoundationStartup.h"
#include "foundation/UFileUtils.h"
#include "foundation/business/UAdressTools.h"
#include "foundation/ui/UAutoCorrect.h"
#include "foundation/ui/MessagePumps.h"
#include "foundation/ui/UFormLookAndFeelHook.h"
#include "foundation/ui/ULookAndFeel.h"
#include "foundation/ui/UBusyCursor.h"
#include "module/forms/UFunction1.h"
#include "module/forms/core/ModuleCoreStartup.h"
#include "module/hostlink/LinkSupport.h"
#include "module/hostlink/UTolvanPipeConnect.h"
#include "platform/controls/Forms.h"
#include "platform/gui/XDisplay.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Files.h"
#include "richtext/model/RFItems.h"
#include "richtext/tables/table/RFTable.h"
#include "richtext/view/control/RFControlStartup.h"
#include "richtext/view/edit/RFThread.h"
#include "script/ScriptStartup.h"
#include "tools/support/IdleSync.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int ExitNoDisplay = 1;

bool ConnectsTo(const std::string& socketPath, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() + 1 >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + (abstract ? 1 : 0), socketPath.data(), socketPath.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketPath.size() + (abstract ? 1 : 0));
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool connected = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  if (fd >= 0) close(fd);
  return connected;
}

// The window system runs on X: QT_QPA_PLATFORM is unset, empty or xcb.
bool X11Chosen() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return !platform || !*platform || std::strncmp(platform, "xcb", 3) == 0;
}

// Why the X display the window system needs cannot be used, or "" when it can or another one is chosen: no server
// answers, or it turns the module away (its access control, no room for another client). Only a local display
// (":N", "unix:N") is tried; a remote one is left to the window system.
std::string DisplayProblem() {
  if (!X11Chosen()) return "";
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return "DISPLAY ist nicht gesetzt";
  std::string name = display;
  if (name.starts_with("unix:")) name.erase(0, 4);
  if (!name.starts_with(':')) return "";
  const std::string socketPath = "/tmp/.X11-unix/X" + name.substr(1, name.find('.') - 1);
  if (!ConnectsTo(socketPath, true) && !ConnectsTo(socketPath, false))
    return std::string("die Anzeige ") + display + " antwortet nicht";
  if (!qz::XServerTakesClients(display)) return std::string("die Anzeige ") + display + " nimmt keine Verbindung an";
  return "";
}

// Worked by a script: with QZ_SYNC_FILE set, F12 asks for a line in that file once every input before it is handled.
void RunMessageLoop() {
  using namespace qz;
  const char* syncFile = std::getenv("QZ_SYNC_FILE");
  SyncFile sync(syncFile ? syncFile : "");
  if (syncFile)
    Application->OnMessage = [&sync](MSG& msg, bool& handled) {
      handled = msg.message == WM_KEYDOWN && sync.TakeKey(static_cast<Word>(msg.wParam), KeyDataToShiftState(msg.lParam));
    };
  Application->Run();
  Application->OnMessage = nullptr;
}

void ShowPlainBox(const qz::AnsiString& text) { qz::Application->MessageBox(text, qz::Application->Title(), qz::MB_OK); }

// A real display, not an off-screen stand-in: a message box there reaches the user.
bool OnScreen() { return X11Chosen() && DisplayProblem().empty(); }

// Before any unit starts, so that a system error of the start-up (the client folder) reaches the user in a
// message box whenever a display can be had; without one it goes to stderr.
void StartSystemErrorBox(int argc, char** argv) {
  if (!OnScreen()) return;
  qz::InitGui(argc, argv);
  qz::SystemErrorMessageProc = &qz::ShowSystemErrorBox;
}

int RunStatementForm(int argc, char** argv) {
  using namespace qz;
  if (const std::string problem = DisplayProblem(); !problem.empty()) {
    std::fprintf(stderr, "calc35a: keine nutzbare Anzeige: %s\n", problem.c_str());
    return ExitNoDisplay;
  }
  InitGui(argc, argv);
  ModuleGuiStartup();
  SetPlainMessageProc(&ShowPlainBox);
  Application->Initialize();
  GetClientRootDir();
  Application->SetTitle("§ 35a abs. 2 s. 2 estg"_a);
  TFFunction1* form = nullptr;
  Application->CreateForm(form);
  RunMessageLoop();
  DoneApplication();
  ModuleGuiShutdown();
  SetPlainMessageProc(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qz::SetCommandLine(argc, argv);
  StartSystemErrorBox(argc, argv);
  qz::FoundationStartup();
  qz::InitAutoCorrect();
  qz::InstallFormLookAndFeelHook();
  qz::InitAdressTools();
  qz::RegisterModuleCoreClasses();
  qz::HostLinkStartup();
  qz::ScriptEngineStartup();  // grammars and run-time modules only; no script runs
  qz::RFRegisterItemClasses();  // rich text item kinds and picture classes
  qz::RichTextControlStartup();  // theme functions, clipboard formats, scroll-bar routines, animator factory
  qz::RFTableStartup();  // the table item kind
  qz::RFThreadStartup();  // the live-spelling thread class
  qz::InstallLookAndFeel();  // the last unit to start
  int result = 0;
  if (argc > 1 && std::strcmp(argv[1], "INSTALL") == 0) qz::InstallColorSchemeFromHost("CalcIni/");
  else result = RunStatementForm(argc, argv);
  qz::RemoveLookAndFeel();  // the first unit to end
  qz::DragDropShutdown();
  qz::RichTextControlShutdown();
  qz::ScriptEngineShutdown();
  qz::ModuleCoreShutdown();
  qz::DoneAdressTools();
  qz::RemoveFormLookAndFeelHook();
  qz::DoneAutoCorrect();
  qz::FoundationShutdown();
  return result;
}
