/*
 * Hands a text and two numbers to the assigned handler, if any, and publishes TargetEditor as an
 * object property.
 */
#include "module/forms/UTolvanChannel.h"

namespace qz {

void TFTolvanChannel::ChannelPost(const AnsiString& text, Integer a, Integer b) {
  if (OnChannel) OnChannel(text, a, b);
}

void TFTolvanChannel::Publish(TPublisher<TFTolvanChannel>& p) {
  p.Object("TargetEditor", &TFTolvanChannel::TargetEditor, &TFTolvanChannel::TargetEditor);
}

}  // namespace qz
