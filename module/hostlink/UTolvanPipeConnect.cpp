/*
 * Turns host commands into text fields joined by a separator, sends them as frames, and parses
 * arriving ones back into handler calls. Incoming frames enter at DispatchHostMessage, which
 * splits them by channel and passes commands to DispatchCommand for the recipient checks. The free
 * functions at the end work on one connection per process, which must be created before an ident
 * can be set or a command sent.
 */
#include "module/hostlink/UTolvanPipeConnect.h"

#include "foundation/Ustrutils.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/StrUtils.h"

#include <cctype>

namespace qz {

namespace {

constexpr const char* FieldSeparator = "<>";
// The seventh field, the host window, may be absent.
constexpr std::size_t MinCommandFields = 6;

TTolvanPipeClientConnect* hostConnection = nullptr;

Integer FieldNumber(const AnsiString& field) { return StrToIntDef(field, 0); }

bool IsDriveLetter(const AnsiString& s) { return s.size() == 1 && std::isalpha(static_cast<unsigned char>(s[0])); }

}  // namespace

AnsiString HostCommandText(Integer command, Integer int1, Integer int2, Integer int3, const AnsiString& data,
                           const AnsiString& ident, Integer hostWindow) {
  AnsiString escaped = StringReplace(data, FieldSeparator, AnsiString(1, CommandDataEscape), rfReplaceAll);
  return IntToStr(command) + FieldSeparator + IntToStr(int1) + FieldSeparator + IntToStr(int2) + FieldSeparator +
         IntToStr(int3) + FieldSeparator + escaped + FieldSeparator + ident + FieldSeparator + IntToStr(hostWindow);
}

AnsiString ModuleIdentText(const AnsiString& ident) {
  AnsiString text = ident;
  if (IsDriveLetter(text)) text += ":\\";
  else if (!text.empty() && text.back() != ':' && text.back() != '\\') text += '\\';
  return AnsiUpperCase(text);
}

// TTolvanPipeClientConnect

TTolvanPipeClientConnect::TTolvanPipeClientConnect(TComponent* owner)
    : TPipeClientConnect(owner, nullptr, TIdentity()) {
  OnMessage = TFrameHandler(this, &TTolvanPipeClientConnect::DispatchHostMessage);
}

TTolvanPipeClientConnect::~TTolvanPipeClientConnect() {
  // The owner may free the connection at any time; clearing the global here keeps the free
  // functions off a dead object.
  if (hostConnection == this) hostConnection = nullptr;
}

bool TTolvanPipeClientConnect::FormatHostCommand(Integer command, Integer int1, Integer int2, Integer int3,
                                                 const AnsiString& data, Integer hostWindow, Integer tag) {
  return SendFrame(ModuleCommandMessage, HostCommandText(command, int1, int2, int3, data, Ident, hostWindow),
                   ModuleCommandMessage, tag);
}

void TTolvanPipeClientConnect::DispatchHostMessage(const TPipeFrameHeader& header, TClientBackData* backData,
                                                   TStream* raw, Integer reserved, const AnsiString& text20,
                                                   const AnsiString& text19) {
  if (header.Channel < ModuleCommandMessage) {
    if (OnLowChannel) OnLowChannel(header, backData, raw, reserved, text20, text19);
  } else if (backData && !DispatchCommand(header, *backData)) {
    return;
  }
  if (OnFrame) OnFrame(header, backData, raw, reserved, text20, text19);
}

bool TTolvanPipeClientConnect::DispatchCommand(const TPipeFrameHeader& header, const TClientBackData& backData) {
  std::vector<AnsiString> texts;
  for (const Variant& element : backData.Data) texts.push_back(PayloadText(element));
  // Padding a short payload with empty texts keeps the fixed indexes below in range.
  texts.resize(InternalPayloadCount);
  const AnsiString& machine = texts[PayloadMachineUser];
  // An empty machine text addresses everyone.
  if (!machine.empty() && machine != MachineUserText()) return false;
  TStringArray fields = SplitText(FieldSeparator, texts[PayloadCommandText]);
  bool complete = fields.size() >= MinCommandFields;
  // Runs before the ident test, so it also sees commands meant for other modules.
  if (OnPeek && complete) OnPeek(FieldNumber(fields[0]), fields[4], fields[5]);
  if (!complete || fields[5] != Ident) return false;
  Integer hostWindow = fields.size() > MinCommandFields ? FieldNumber(fields[6]) : 0;
  if (OnCommand)
    OnCommand(FieldNumber(fields[0]), FieldNumber(fields[1]), FieldNumber(fields[2]), FieldNumber(fields[3]), fields[4],
              hostWindow, header.Tag);
  if (OnCommandText)
    OnCommandText(FieldNumber(fields[0]), fields[1], FieldNumber(fields[2]), FieldNumber(fields[3]), fields[4],
                  hostWindow, header.Tag);
  return true;
}

// The process's connection

bool CreateHostConnection(TComponent* ownerForm, TOnHostCommand commandHandler, TFrameHandler lowChannelHandler) {
  // An existing connection is kept with its handlers; the ones passed in are ignored.
  if (hostConnection) return true;
  hostConnection = new TTolvanPipeClientConnect(ownerForm);
  hostConnection->OnCommand = std::move(commandHandler);
  hostConnection->OnLowChannel = std::move(lowChannelHandler);
  if (!hostConnection->PipeClient()->PipeConnect()) hostConnection->Free();  // clears the global
  return hostConnection != nullptr;
}

bool HasHostConnection() { return hostConnection != nullptr; }

TTolvanPipeClientConnect* GetHostConnection() { return hostConnection; }

void HostLinkStartup() { Randomize(); }

void SetModuleIdent(const AnsiString& ident) {
  // Without a connection the ident is dropped, not remembered for a later one.
  if (hostConnection) hostConnection->Ident = ModuleIdentText(ident);
}

bool SendHostCommand(Integer command, Integer int1, Integer int2, Integer int3, const AnsiString& data,
                     Integer hostWindow, Integer tag) {
  return hostConnection && hostConnection->FormatHostCommand(command, int1, int2, int3, data, hostWindow, tag);
}

}  // namespace qz
