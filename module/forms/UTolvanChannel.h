// The base of plug-in forms found by class name: a form without a stored description that passes
// texts to whoever listens on its channel.
#pragma once

#include "platform/controls/Forms.h"

namespace qz {

using TChannelEvent = TMethodEvent<void(const AnsiString& text, Integer a, Integer b)>;

class TFTolvanChannel : public TForm {
  QZ_CLASS(TFTolvanChannel, TForm)

 public:
  explicit TFTolvanChannel(TComponent* owner) : TForm(owner, true) {}

  // Descendants start their work here.
  virtual void ChannelStart() {}
  // Hands the text and the numbers to the channel handler when one is assigned.
  virtual void ChannelPost(const AnsiString& text, Integer a, Integer b);

  TChannelEvent OnChannel;
};

}  // namespace qz
