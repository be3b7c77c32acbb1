/*
 * Exchanges frames with the pipe server. A send first makes sure the pipe is up, starting the
 * server program if needed, then builds header and message in memory and hands them over as one
 * block. Incoming blocks are checked by their header, decoded and passed to the base class's
 * handlers. Connecting and reconnecting pump window messages, during which the connection may be
 * destroyed, so a shared flag outlives the object and is tested right after each pump.
 */
#include "module/hostlink/UClientPipeConnect.h"

#include "foundation/UFileUtils.h"
#include "module/hostlink/LinkSupport.h"
#include "platform/gui/WinUser.h"
#include "platform/os/SystemInfo.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/SysTime.h"

#include <algorithm>
#include <array>

namespace qz {

namespace {

constexpr DWORD WriteDrainLimit = 3000;
constexpr DWORD WriteSettlePause = 10;

AnsiString& ServerProgramOverride() {
  static AnsiString path;
  return path;
}

AnsiString LinkBrokenText() {
  return "Die internerne Kommunikation wurde unterbrochen.\r\n"_a +
         "Das Programm \"pipesrv.exe\" wird anscheinend durch Ihr System an der Ausführung gehindert."_a;
}

}  // namespace

// Taken once: asking the system for the user name reads the password database.
const AnsiString& MachineUserText() {
  static const AnsiString text = ComputerName() + "<>" + UserName();
  return text;
}

void BuildCommandFrame(TStream* stream, Integer messageId, const AnsiString& text, Integer channel, Integer tag,
                       const AnsiString& machineUser) {
  TPipeFrameHeader header;
  header.MessageId = messageId;
  header.Channel = channel;
  header.Tag = tag;
  stream->WriteBuffer(&header, sizeof header);
  TInternalMessage message;
  message.MsgId = messageId;
  // Elements not set here stay empty views and are written as empty texts, so the receiver gets
  // the full element count.
  std::array<std::string_view, InternalPayloadCount> payload{};
  payload[PayloadCommandText] = text;
  payload[PayloadMachineUser] = machineUser;
  EncodeTextMessage(message, payload, stream);
}

bool ReadFrameHeader(TStream* stream, TPipeFrameHeader& header) {
  if (stream->Size() < PipeFrameHeaderSize) return false;
  stream->SetPosition(0);
  stream->ReadBuffer(&header, sizeof header);
  return header.Magic == PipeFrameMagic && header.HasBody != FrameWithoutBody;
}

TClientBackData DecodeBackData(TStream* stream) {
  TInternalMessage message = DecodeInternalMessage(stream);
  TClientBackData back;
  // With 7 elements received, 14 empty texts are appended; with 25, the last 4 are cut. Callers
  // can therefore index 0 to 20 without a check.
  if (message.Payload.size() >= InternalPayloadCount) {
    back.Data = std::move(message.Payload);
    back.Data.resize(InternalPayloadCount);
  } else {
    back.Data.reserve(InternalPayloadCount);
    back.Data.insert(back.Data.end(), message.Payload.begin(), message.Payload.end());
    back.Data.resize(InternalPayloadCount, Variant(AnsiString()));
  }
  return back;
}

AnsiString PipeServerProgram() {
  const AnsiString& path = ServerProgramOverride();
  return path.empty() ? GetExeDir() + PipeServerFileName : path;
}

void SetPipeServerProgram(const AnsiString& path) { ServerProgramOverride() = path; }

// TPipeClientConnect

TPipeClientConnect::TPipeClientConnect(TComponent* owner, TFrameHandler handler, const TIdentity& identity)
    : TBaseClientConnect(owner, std::move(handler), identity), pipeClient_(new TPipeClient(nullptr)) {
  pipeClient_->OnPipeMessage = TOnPipeMessage(this, &TPipeClientConnect::ReceiveFrame);
  pipeClient_->OnPipeError = TOnPipeError(this, &TPipeClientConnect::ReconnectOnError);
  HostConnect();
}

TPipeClientConnect::~TPipeClientConnect() {
  // Done before waiting for the writes, so that ReceiveFrame and ReconnectOnError return at once
  // if they are called meanwhile.
  Destroying();
  *alive_ = false;
  WaitForWrites();
  pipeClient_.reset();
}

bool TPipeClientConnect::HostConnect() {
  // The wait loop below dispatches messages, which can lead back here through SendFrame; the flag
  // keeps a nested call from starting the server again.
  if (connecting_) return false;
  if (pipeClient_->PipeConnect()) return everConnected_ = true;
  AnsiString server = PipeServerProgram();
  if (!FileExistsEx(server) || pipeClient_->SessionEnded()) return false;
  // This copy outlives the object, so the loop and the destructor of Attempt can tell whether the
  // members still exist.
  std::shared_ptr<bool> alive = alive_;
  struct Attempt {
    TPipeClientConnect* self;
    std::shared_ptr<bool> alive;
    ~Attempt() {
      if (*alive) self->connecting_ = false;
    }
  } attempt{this, alive};
  connecting_ = true;
  StartProgram(server, "", false);
  DWORD start = GetTickCount();
  while (!pipeClient_->PipeConnect()) {
    PumpLinkMessages(100);
    if (!*alive) return false;
    if (GetTickCount() - start > PipeServerStartWait) break;
  }
  return everConnected_ = pipeClient_->PipeConnect();
}

bool TPipeClientConnect::SendFrame(Integer messageId, const AnsiString& text, Integer channel, Integer tag) {
  // Read before HostConnect, because a send refused while another attempt is waiting must not
  // count as a reconnect.
  const bool nested = connecting_;
  if (!HostConnect()) {
    // The server went away with the host: this attempt is the reconnect a broken pipe would have made.
    if (!nested && everConnected_ && !pipeClient_->SessionEnded()) CountReconnect(ERROR_BROKEN_PIPE);
    return false;
  }
  TFastMemoryStream stream;
  BuildCommandFrame(&stream, messageId, text, channel, tag, MachineUserText());
  return pipeClient_->PipeWrite(stream.Memory(), static_cast<Integer>(stream.Size()));
}

void TPipeClientConnect::ReceiveFrame(TObject*, HANDLE, TStream* stream) {
  if (Destroyed()) return;
  TPipeFrameHeader header;
  if (!ReadFrameHeader(stream, header)) return;
  if (header.HasBody != FrameWithMessage) {
    HandleFrame(header, nullptr, stream, AnsiString(), AnsiString());
    return;
  }
  TClientBackData back = DecodeBackData(stream);
  HandleFrame(header, &back, nullptr, PayloadText(back.Data[PayloadErrorText]),
              PayloadText(back.Data[PayloadErrorMark]));
}

void TPipeClientConnect::ReconnectOnError(TObject*, HANDLE, Integer, Integer errorCode) {
  if (Destroyed() || pipeClient_->SessionEnded()) return;
  // Other error codes skip the reconnect and, below the limit, are not counted either.
  if (reconnectCount_ < MaxPipeReconnects && errorCode == ERROR_BROKEN_PIPE) {
    std::shared_ptr<bool> alive = alive_;
    PumpLinkMessages(ReconnectPause);
    if (!*alive) return;
    HostConnect();
  }
  CountReconnect(errorCode);
}

void TPipeClientConnect::CountReconnect(Integer errorCode) {
  // Broken pipes raise the count from 0 to 20. The next error, whatever its code, shows the
  // message and sets 21, which matches neither branch from then on.
  if (reconnectCount_ < MaxPipeReconnects) {
    if (errorCode == ERROR_BROKEN_PIPE) ++reconnectCount_;
  } else if (reconnectCount_ == MaxPipeReconnects) {
    reconnectCount_ = MaxPipeReconnects + 1;
    ShowPlainMessage(LinkBrokenText());
  }
}

void TPipeClientConnect::WaitForWrites() {
  // Taken before the wait, so the closing pause follows the number of blocks reported at the
  // start: 5 blocks give 50 ms.
  const Integer count = pipeClient_->WriteCount();
  pipeClient_->WaitForWrites(WriteDrainLimit);
  Sleep(WriteSettlePause * static_cast<DWORD>(count));
}

}  // namespace qz
