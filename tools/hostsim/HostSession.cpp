/*
 * Runs the module process against an exchange area and logs and counts the commands it sends. Run
 * starts the process and then alternates between checking it and pumping link messages; the link
 * passes commands to HostCommand, which updates the result_ that Run returns. CreateArea and
 * Connect must both come before Run, since the answer to 6065 needs the area's name and the link.
 */
#include "tools/hostsim/HostSession.h"

#include "module/hostlink/LinkSupport.h"
#include "platform/gui/WinUser.h"
#include "platform/os/Event.h"
#include "platform/os/Handles.h"
#include "platform/os/Process.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysTime.h"

namespace qz {

namespace {

// The end of the module and the time-out are looked at between two slices, so a longer slice
// notices both later.
constexpr DWORD PumpSlice = 50;
// Commands the module sent just before it ended still pass the pipe server after that.
constexpr DWORD LateCommandWait = 500;

HWND CreateHostWindow() {
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = HostWindowClass.c_str();
  RegisterClass(wc);
  return CreateWindowEx(0, HostWindowClass.c_str(), "hostsim", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                        nullptr);
}

// Handles of our window manager are addresses, alike in every process; the number on the module's command line
// and in every command must tell this host from another one running beside it, as a system-wide handle does.
Integer WindowNumber() {
  // The process id takes 22 bits and the session count the low 8, so the number stays positive in
  // 32 bits. Process 1000 gives 1000 * 256 + 1 = 256001 for its first session.
  static Integer sessions = 0;
  auto pid = static_cast<Integer>(GetCurrentProcessId() & 0x3FFFFF);
  return (pid << 8) | (++sessions & 0xFF);
}

AnsiString NewAreaName() {
  static int counter = 0;
  return "QzHostArea-" + IntToStr(static_cast<long long>(GetCurrentProcessId())) + "-" + IntToStr(++counter);
}

// For log lines only; the escape character is shown as "<>".
AnsiString CommandData(const AnsiString& data) {
  return StringReplace(data, AnsiString(1, CommandDataEscape), "<>", rfReplaceAll);
}

}  // namespace

THostSession::THostSession(THostSessionOptions options, THostLog log)
    : options_(std::move(options)), log_(std::move(log)) {
  window_ = CreateHostWindow();
  if (!window_) throw EOSError("Das Hostfenster lässt sich nicht anlegen"_a, GetLastError());
  hostWindowNumber_ = WindowNumber();
}

THostSession::~THostSession() {
  // The link goes first, because its handler points to this session and HostCommand reads the
  // area.
  link_.reset();
  area_.reset();
  DestroyWindow(window_);
}

void THostSession::CreateArea(const AnsiString& text, TAreaKind kind) {
  area_ = std::make_unique<THostArea>(NewAreaName(), text, kind);
}

void THostSession::Connect() {
  link_.reset(new TTolvanPipeClientConnect(nullptr));
  if (!link_->PipeClient()->Connected())
    throw EOSError("Die Pipe " + link_->PipeClient()->PipeName() + " ist nicht erreichbar (" + PipeServerProgram() +
                       ")",
                   ERROR_FILE_NOT_FOUND);
  link_->Ident = ModuleIdentText(options_.Ident);
  link_->OnCommand = TOnHostCommand(this, &THostSession::HostCommand);
}

THostSessionResult THostSession::Run() {
  // Clears the counts of an earlier run; HostCommand adds to the same object while messages are
  // pumped.
  result_ = THostSessionResult();
  std::vector<AnsiString> args{IntToStr(hostWindowNumber_), "2", options_.Ident, IntToStr(options_.Monitor)};
  log_("Modul: " + options_.ModulePath + " " + args[0] + " " + args[1] + " " + args[2] + " " + args[3]);
  HANDLE process = StartProcess(options_.ModulePath, args, "");
  if (!process) throw EOSError("Das Modul lässt sich nicht starten: "_a + options_.ModulePath, GetLastError());
  log_("Modulprozess " + IntToStr(static_cast<long long>(GetProcessId(process))));
  const DWORD start = GetTickCount();
  // A wait of 0 merely asks for the state. The loop's pause is in the pumping, so commands are
  // answered while the module runs.
  while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (options_.TimeoutMs != INFINITE && GetTickCount() - start > options_.TimeoutMs) {
      log_("Zeitüberschreitung nach "_a + IntToStr(static_cast<long long>(options_.TimeoutMs / 1000)) +
           " s: das Modul wird beendet");
      result_.TimedOut = true;
      TerminateProcess(process, 1);
      // Ending a process is not immediate; the exit code read below is final only once this wait
      // returns.
      WaitForSingleObject(process, INFINITE);
      break;
    }
    PumpLinkMessages(PumpSlice);
  }
  result_.RunMs = GetTickCount() - start;
  GetExitCodeProcess(process, &result_.ExitCode);
  CloseHandle(process);
  // Must come before the return, so that a late 6067 or 6070 is still in the counts.
  PumpLinkMessages(LateCommandWait);
  return result_;
}

void THostSession::HostCommand(Integer command, Integer int1, Integer int2, Integer int3, const AnsiString& data,
                               Integer hostWindow, Integer tag) {
  // Commands carrying another host's number are counted but never answered, as that host has its
  // own area.
  if (hostWindow != hostWindowNumber_) {
    ++result_.Ignored;
    log_("<- " + IntToStr(command) + " an ein anderes Hostfenster (" + IntToStr(hostWindow) + "), übergangen"_a);
    return;
  }
  switch (command) {
    case HostCmdShown:
      ++result_.Shown;
      log_("<- 6065 Modul gezeigt");
      // Each 6065 is answered, a repeated one too; ExchangeSent grows only when sending succeeded,
      // so it can be lower than Shown.
      if (link_->FormatHostCommand(HostCmdExchangeReady, 0, 0, 0, AreaName(), hostWindowNumber_, 0)) {
        ++result_.ExchangeSent;
        log_("-> 6066 " + AreaName());
      } else {
        log_("-> 6066 ließ sich nicht senden"_a);
      }
      break;
    case HostCmdClosing:
      ++result_.Closing;
      log_("<- 6067 Modul schließt, Daten: "_a + CommandData(data));
      break;
    case HostCmdHeartbeat:
      if (++result_.Heartbeats == 1) log_("<- 6068 Lebenszeichen (weitere werden nur gezählt)"_a);
      break;
    case HostCmdSettings:
      ++result_.Settings;
      log_("<- 6069 Einstellungen: " + CommandData(data));
      break;
    case HostCmdExit:
      ++result_.Exits;
      log_("<- 6070 Modul endet");
      break;
    default:
      ++result_.Ignored;
      log_("<- " + IntToStr(command) + " unbekannt, Daten: " + CommandData(data));
  }
}

}  // namespace qz
