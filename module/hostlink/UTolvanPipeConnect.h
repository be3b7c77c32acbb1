// The one host connection of the process: outgoing commands as "<>"-joined texts, incoming ones checked for
// channel, machine and user, and module identity before the module form sees them.
#pragma once

#include "module/hostlink/UClientPipeConnect.h"

namespace qz {

inline constexpr Integer HostCmdShown = 6065;
inline constexpr Integer HostCmdExchangeReady = 6066;
inline constexpr Integer HostCmdClosing = 6067;
inline constexpr Integer HostCmdHeartbeat = 6068;
inline constexpr Integer HostCmdSettings = 6069;
inline constexpr Integer HostCmdExit = 6070;
// MsgId and channel of every command.
inline constexpr Integer ModuleCommandMessage = 5000;
inline constexpr char CommandDataEscape = '\x08';

using TOnHostCommand = TMethodEvent<void(Integer command, Integer int1, Integer int2, Integer int3,
                                         const AnsiString& data, Integer hostWindow, Integer tag)>;
using TOnHostCommandText = TMethodEvent<void(Integer command, const AnsiString& text1, Integer int2, Integer int3,
                                             const AnsiString& data, Integer hostWindow, Integer tag)>;
using TOnHostPeek = TMethodEvent<void(Integer command, const AnsiString& data, const AnsiString& ident)>;

// Command, three integers, the data with every "<>" as character 8, the identity and the host window,
// joined by "<>".
AnsiString HostCommandText(Integer command, Integer int1, Integer int2, Integer int3, const AnsiString& data,
                           const AnsiString& ident, Integer hostWindow);
// The identity as the connection keeps it: a trailing "\" added (none after ":" or "\", ":\" after a single
// drive letter) and upper-cased by the Windows-1252 rules.
AnsiString ModuleIdentText(const AnsiString& ident);

class TTolvanPipeClientConnect : public TPipeClientConnect {
  QZ_CLASS(TTolvanPipeClientConnect, TPipeClientConnect)

 public:
  explicit TTolvanPipeClientConnect(TComponent* owner);
  ~TTolvanPipeClientConnect() override;

  bool FormatHostCommand(Integer command, Integer int1, Integer int2, Integer int3, const AnsiString& data,
                         Integer hostWindow, Integer tag);

  AnsiString Ident;
  TOnHostCommand OnCommand;
  TOnHostCommandText OnCommandText;
  TOnHostPeek OnPeek;
  TFrameHandler OnLowChannel;
  TFrameHandler OnFrame;

 private:
  void DispatchHostMessage(const TPipeFrameHeader& header, TClientBackData* backData, TStream* raw,
                           Integer reserved, const AnsiString& text20, const AnsiString& text19);
  // Steps 3 to 8 of the dispatch; false when a check stops the frame.
  bool DispatchCommand(const TPipeFrameHeader& header, const TClientBackData& backData);
};

// Creates the process's connection (owned by the form) unless it exists; frees it again when the pipe
// cannot be reached. True when a connection exists afterwards.
bool CreateHostConnection(TComponent* ownerForm, TOnHostCommand commandHandler, TFrameHandler lowChannelHandler);
bool HasHostConnection();
TTolvanPipeClientConnect* GetHostConnection();
void SetModuleIdent(const AnsiString& ident);
// Start-up of the host link: seeds the process's random numbers from the clock.
void HostLinkStartup();
// False without a connection.
bool SendHostCommand(Integer command, Integer int1, Integer int2, Integer int3, const AnsiString& data,
                     Integer hostWindow, Integer tag);

}  // namespace qz
