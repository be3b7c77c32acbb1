// The transport-independent part of a host connection: the frame header, the handler of incoming frames
// and a list of further handlers keyed by the frame's channel.
#pragma once

#include "module/hostlink/UInternalMessage.h"
#include "platform/classes/Components.h"
#include "platform/classes/CriticalSections.h"

#include <vector>

namespace qz {

inline constexpr Integer PipeFrameMagic = 130599;
inline constexpr Integer PipeFrameHeaderSize = 24;
// HasBody: 0 no body (the frame is dropped), 1 an internal message; other values carry raw bytes.
inline constexpr Integer FrameWithoutBody = 0;
inline constexpr Integer FrameWithMessage = 1;

// Six little-endian int32 values in front of every frame.
struct TPipeFrameHeader {
  Integer Magic = PipeFrameMagic;
  Integer MessageId = 0;
  Integer Channel = 0;
  Integer Tag = 0;
  Integer Reserved = 0;
  Integer HasBody = FrameWithMessage;
};
static_assert(sizeof(TPipeFrameHeader) == PipeFrameHeaderSize);

// Called with the header, the back data (none for raw frames), the raw stream positioned after the header
// (none for decoded frames), the integer 0, and the texts of payload elements 20 and 19.
using TFrameHandler = TMethodEvent<void(const TPipeFrameHeader& header, TClientBackData* backData, TStream* raw,
                                        Integer reserved, const AnsiString& text20, const AnsiString& text19)>;

class TBaseClientConnect : public TComponent {
  QZ_CLASS(TBaseClientConnect, TComponent)

 public:
  TBaseClientConnect(TComponent* owner, TFrameHandler handler, const TIdentity& identity);

  // Adds a handler for frames of that channel; only the first entry of a channel is ever called.
  void AddChannelHandler(Integer channel, TFrameHandler handler);
  const TIdentity& Identity() const { return identity_; }

  // The connection's own handler of incoming frames.
  TFrameHandler OnMessage;

 protected:
  // OnMessage, then the first list entry of the header's channel.
  void HandleFrame(const TPipeFrameHeader& header, TClientBackData* backData, TStream* raw, const AnsiString& text20,
                   const AnsiString& text19);

 private:
  struct TChannelEntry {
    TFrameHandler Handler;
    Integer Channel;
  };
  TCriticalSection listLock_;
  std::vector<TChannelEntry> handlers_;
  TIdentity identity_;
};

}  // namespace qz
