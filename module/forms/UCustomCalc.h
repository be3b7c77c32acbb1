// The base of every module form: reads the host's command line, finds the host window, opens the host
// connection, places itself on the host's monitor, tells the host when it is shown, sends a heartbeat
// every second, takes the host's 6066 command and tells the host when it closes.
#pragma once

#include "platform/classes/StringLists.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"

namespace qz {

// The window class of the host's main window.
inline constexpr const char* HostMainWindowClass = "T_TOLVAN_Mainform";

// The parts of the command line the module forms read.
struct TModuleCommandLine {
  Integer HostWindow = 0;   // 0: not a number
  Integer Number = 2;
  AnsiString ModuleIdent;
  Integer MonitorIndex = -1;
};
TModuleCommandLine ReadModuleCommandLine();

class TCustomCalc : public TForm {
  QZ_CLASS(TCustomCalc, TForm)

 public:
  explicit TCustomCalc(TComponent* owner) : TForm(owner) {}

  TTimer* TimerPipe = nullptr;

  virtual void FormCreate(TObject* Sender);
  virtual void FormShow(TObject* Sender);
  virtual void FormCloseQuery(TObject* Sender, bool& CanClose);
  virtual void FormDestroy(TObject* Sender);
  virtual void TimerPipeTimer(TObject* Sender);

  // The name the window placement is stored under; empty: none is kept.
  virtual AnsiString GetPlacementName();
  // Applies the settings list after a 6066 command.
  virtual void ApplyHostData(Integer number);
  virtual void SendSettings();
  virtual void SendClosing();
  virtual bool HandlesInstall() { return false; }

  void HostCommand(Integer command, Integer int1, Integer int2, Integer int3, const AnsiString& data,
                   Integer hostWindow, Integer tag);

  TStringList* Settings() const { return settings_.get(); }
  Integer HostWindow() const { return hostWindow_; }
  Integer Number() const { return number_; }
  Integer MonitorIndex() const { return monitorIndex_; }
  const AnsiString& ModuleIdent() const { return moduleIdent_; }

  static void Publish(TPublisher<TCustomCalc>& p);

 private:
  TOwned<TStringList> settings_;
  Integer monitorIndex_ = -1;
  AnsiString moduleIdent_;
  Integer hostWindow_ = 0;
  Integer number_ = 2;
};

}  // namespace qz
