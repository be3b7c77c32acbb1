/*
 * Ties a module form's life to its host. Creation takes the window handle, number and monitor from
 * the command line and opens the connection; most later messages carry that handle. Incoming data
 * fills the settings list, which exists only from FormCreate to FormDestroy, so the handlers and
 * send methods that use it must run between the two.
 */
#include "module/forms/UCustomCalc.h"

#include "foundation/ui/FormHook.h"
#include "foundation/ui/UBusyCursor.h"
#include "foundation/ui/UFormPlacement.h"
#include "module/hostlink/UTolvanPipeConnect.h"
#include "platform/controls/FormReader.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysTime.h"

QZ_FORM_RESOURCE(UCustomCalc)

namespace qz {

namespace {

// The close query waits this long at most for the queued commands to reach a host that stopped reading.
constexpr DWORD ShutdownDrainMs = 5000;

// A missing parameter and one that is no number both give def.
Integer IntParam(int index, Integer def) { return ParamCount() >= index ? StrToIntDef(ParamStr(index), def) : def; }

}  // namespace

TModuleCommandLine ReadModuleCommandLine() {
  TModuleCommandLine line;
  line.HostWindow = IntParam(1, 0);
  line.Number = IntParam(2, 2);
  if (ParamCount() >= 3) line.ModuleIdent = ParamStr(3);
  line.MonitorIndex = IntParam(4, -1);
  return line;
}

void TCustomCalc::FormCreate(TObject*) {
  // An INSTALL start runs on through the rest: the word is no number, so the host window is then
  // looked up by its class.
  if (HandlesInstall() && ParamCount() >= 1 && ParamStr(1) == "INSTALL") InstallColorScheme("", "");
  settings_.reset(new TStringList());
  TModuleCommandLine line = ReadModuleCommandLine();
  hostWindow_ = line.HostWindow;
  if (hostWindow_ == 0)
    hostWindow_ = static_cast<Integer>(reinterpret_cast<intptr_t>(FindWindow(HostMainWindowClass, nullptr)));
  number_ = line.Number;
  moduleIdent_ = line.ModuleIdent;
  // The settings list and hostWindow_ must be set before this, since HostCommand fills the one and
  // compares senders with the other.
  CreateHostConnection(this, TOnHostCommand(this, &TCustomCalc::HostCommand), nullptr);
  SetModuleIdent(moduleIdent_);
  NotifyFormCreated(this, 1);
  monitorIndex_ = line.MonitorIndex;
  SetPreferredMonitor(monitorIndex_);
  PlaceFormOnMonitor(this, false);
  if (!GetPlacementName().empty()) RestoreFormPlacement(this, "", GetPlacementName(), -1, pmCenter);
}

void TCustomCalc::FormShow(TObject*) { SendHostCommand(HostCmdShown, 0, 0, 0, "", hostWindow_, 0); }

void TCustomCalc::TimerPipeTimer(TObject*) { SendHostCommand(HostCmdHeartbeat, 0, 0, 0, "", hostWindow_, 0); }

void TCustomCalc::HostCommand(Integer command, Integer, Integer, Integer, const AnsiString& data, Integer hostWindow,
                              Integer) {
  if (hostWindow != hostWindow_ || command != HostCmdExchangeReady) return;
  settings_->SetText(StringReplace(data, "\x08", "<>", rfReplaceAll));
  ApplyHostData(number_);
}

AnsiString TCustomCalc::GetPlacementName() { return AnsiString(); }

void TCustomCalc::ApplyHostData(Integer) {
  Integer screen = StrToIntDef(settings_->Values("Screen"), 0);
  // A missing or unreadable Screen counts as 0 and leaves the form where it is. With a start
  // monitor of 1, Screen=2 moves it and Screen=1 does not.
  if (screen <= 0 || screen == monitorIndex_) return;
  try {
    MoveFormOntoMonitor(this, screen);
  } catch (const Exception&) {
  }
}

void TCustomCalc::SendSettings() { SendHostCommand(HostCmdSettings, 0, 0, 0, settings_->Text(), hostWindow_, 0); }

void TCustomCalc::SendClosing() { SendHostCommand(HostCmdClosing, 0, 0, 0, settings_->Text(), hostWindow_, 0); }

void TCustomCalc::FormCloseQuery(TObject*, bool& CanClose) {
  SendHostCommand(HostCmdExit, 0, 0, 0, "", hostWindow_, 0);
  const DWORD start = GetTickCount();
  for (;;) {
    TTolvanPipeClientConnect* link = GetHostConnection();
    TPipeClient* client = link ? link->PipeClient() : nullptr;
    // The unsigned difference stays right when the tick counter wraps: from 4294967000 to 704 it
    // gives 1000 ms.
    if (!client || client->WriteCount() == 0 || !client->Connected() || GetTickCount() - start > ShutdownDrainMs) break;
    SetCaption("ShutDown..");
    // Keeps messages flowing during the wait, so other handlers can run here; the link is
    // therefore fetched anew on each pass.
    Application->ProcessMessages();
  }
  if (!GetPlacementName().empty()) SaveFormPlacement(this, "", GetPlacementName(), -1, false);
  CanClose = true;
}

void TCustomCalc::FormDestroy(TObject*) { settings_.reset(); }

void TCustomCalc::Publish(TPublisher<TCustomCalc>& p) {
  p.Object("TimerPipe", &TCustomCalc::TimerPipe, &TCustomCalc::TimerPipe);
  p.Method("FormCreate", &TCustomCalc::FormCreate);
  p.Method("FormShow", &TCustomCalc::FormShow);
  p.Method("FormCloseQuery", &TCustomCalc::FormCloseQuery);
  p.Method("FormDestroy", &TCustomCalc::FormDestroy);
  p.Method("TimerPipeTimer", &TCustomCalc::TimerPipeTimer);
}

}  // namespace qz
