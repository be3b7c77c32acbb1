/*
 * Delivers a frame first to the connection's own handler and then to the first list entry with its
 * channel; the lock guards registration and lookup.
 */
#include "module/hostlink/UBaseClientConnect.h"

#include <algorithm>
#include <mutex>

namespace qz {

TBaseClientConnect::TBaseClientConnect(TComponent* owner, TFrameHandler handler, const TIdentity& identity)
    : TComponent(owner), OnMessage(std::move(handler)), identity_(identity) {}

void TBaseClientConnect::AddChannelHandler(Integer channel, TFrameHandler handler) {
  std::lock_guard guard(listLock_);
  handlers_.push_back({std::move(handler), channel});
}

void TBaseClientConnect::HandleFrame(const TPipeFrameHeader& header, TClientBackData* backData, TStream* raw,
                                     const AnsiString& text20, const AnsiString& text19) {
  if (OnMessage) OnMessage(header, backData, raw, 0, text20, text19);
  // The lock is held while the channel handler runs, so a registration from another thread waits
  // until that handler has returned.
  std::lock_guard guard(listLock_);
  auto entry = std::find_if(handlers_.begin(), handlers_.end(),
                            [&](const TChannelEntry& e) { return e.Channel == header.Channel; });
  if (entry != handlers_.end() && entry->Handler) entry->Handler(header, backData, raw, 0, text20, text19);
}

}  // namespace qz
