// One request as the host runs it: the exchange area, the host's hidden main window, the pipe link,
// the module process and the commands that pass between them.
#pragma once

#include "module/hostlink/UTolvanPipeConnect.h"
#include "platform/gui/WinTypes.h"
#include "tools/hostsim/HostArea.h"

#include <functional>
#include <memory>

namespace qz {

inline const AnsiString HostWindowClass = "T_TOLVAN_Mainform";

struct THostSessionOptions {
  AnsiString ModulePath;
  AnsiString Ident = "C:\\QZ\\CALC35A";
  Integer Monitor = 0;
  DWORD TimeoutMs = INFINITE;  // the module is ended after this
};

struct THostSessionResult {
  bool TimedOut = false;
  DWORD ExitCode = 0;
  int Shown = 0;          // 6065
  int ExchangeSent = 0;   // 6066
  int Closing = 0;        // 6067
  int Heartbeats = 0;     // 6068
  int Settings = 0;       // 6069
  int Exits = 0;          // 6070
  int Ignored = 0;        // commands for another host window, or unknown ones
  DWORD RunMs = 0;
};

// Every line of the session's report goes through this (Windows-1252 text).
using THostLog = std::function<void(const AnsiString& line)>;

class THostSession {
 public:
  THostSession(THostSessionOptions options, THostLog log);
  ~THostSession();

  // Creates the 1,000,000-byte area under a name of its own, filled with the table's text.
  void CreateArea(const AnsiString& text, TAreaKind kind);
  const AnsiString& AreaName() const { return area_->Name(); }
  // The area's bytes as they are now.
  AnsiString AreaBytes() const { return area_->Bytes(); }

  // Connects to the pipe, starting "pipesrv.exe" from this program's folder when it is missing.
  void Connect();
  // Starts the module, answers its 6065 with 6066 and waits for it to end (or the time-out, which ends it).
  THostSessionResult Run();

  // The number of this host window on the module's command line and in every command, unique on the machine.
  Integer HostWindow() const { return hostWindowNumber_; }

 private:
  void HostCommand(Integer command, Integer int1, Integer int2, Integer int3, const AnsiString& data,
                   Integer hostWindow, Integer tag);

  THostSessionOptions options_;
  THostLog log_;
  HWND window_ = nullptr;
  Integer hostWindowNumber_ = 0;
  std::unique_ptr<THostArea> area_;
  TOwned<TTolvanPipeClientConnect> link_;
  THostSessionResult result_;
};

}  // namespace qz
