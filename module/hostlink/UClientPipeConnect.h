// A host connection over the named pipe: frames of a 24-byte header and an internal message, the start of
// the host's pipe server program when the pipe is missing, and reconnecting after a broken pipe.
#pragma once

#include "module/hostlink/UBaseClientConnect.h"
#include "module/hostlink/UNamepipes.h"

#include <memory>

namespace qz {

inline constexpr Integer MaxPipeReconnects = 20;
inline constexpr DWORD PipeServerStartWait = 10000;
inline constexpr DWORD ReconnectPause = 1000;
inline constexpr int PayloadCommandText = 3;
inline constexpr int PayloadMachineUser = 16;
inline const AnsiString PipeServerFileName = "pipesrv.exe";

// The computer name, "<>" and the effective user's name, as every frame carries them.
const AnsiString& MachineUserText();

// Writes a whole frame: the header {magic, messageId, channel, tag, 0, 1} and the internal message with
// MsgId messageId, payload element 3 the text and element 16 machineUser.
void BuildCommandFrame(TStream* stream, Integer messageId, const AnsiString& text, Integer channel, Integer tag,
                       const AnsiString& machineUser);
// Reads the header from position 0. False for frames that are dropped: shorter than the header, a wrong
// magic, or no body.
bool ReadFrameHeader(TStream* stream, TPipeFrameHeader& header);
// Decodes the body at the stream's position into the 21 payload elements (further ones are ignored,
// missing ones are empty texts).
TClientBackData DecodeBackData(TStream* stream);

// The pipe server program started when the pipe is missing: "pipesrv.exe" in the program's folder unless
// another path was set (an empty path restores that).
AnsiString PipeServerProgram();
void SetPipeServerProgram(const AnsiString& path);

class TPipeClientConnect : public TBaseClientConnect {
  QZ_CLASS(TPipeClientConnect, TBaseClientConnect)

 public:
  // Connects at once (HostConnect); ask the pipe client whether that succeeded.
  TPipeClientConnect(TComponent* owner, TFrameHandler handler, const TIdentity& identity);
  ~TPipeClientConnect() override;

  // Connects; when the pipe is missing and the server program exists, starts it and waits up to 10 s for
  // the pipe. An attempt made while another one waits fails at once.
  bool HostConnect();
  // Connects when needed and queues one frame; false when there is no pipe or the write was refused. A send
  // that finds the pipe gone once it had been up counts as a reconnect after a broken pipe.
  bool SendFrame(Integer messageId, const AnsiString& text, Integer channel, Integer tag);
  // Lets the queued blocks reach the pipe while it is connected, for a bounded time.
  void WaitForWrites();

  TPipeClient* PipeClient() const { return pipeClient_.get(); }
  Integer ReconnectCount() const { return reconnectCount_; }

 private:
  void ReceiveFrame(TObject* sender, HANDLE pipe, TStream* stream);
  void ReconnectOnError(TObject* sender, HANDLE pipe, Integer context, Integer errorCode);
  // Counts a reconnect made after a broken pipe; the first error once the reconnects are used up shows the
  // message, once.
  void CountReconnect(Integer errorCode);
  bool Destroyed() const { return ComponentState().Contains(csDestroying); }

  Integer reconnectCount_ = 0;
  bool connecting_ = false;
  bool everConnected_ = false;
  // Cleared when the connection goes; a handler that pumped messages checks it before it goes on.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  TOwned<TPipeClient> pipeClient_;
};

}  // namespace qz
