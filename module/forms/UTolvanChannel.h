// The base of plug-in forms found by class name: a form without a stored description that passes
// texts to whoever listens on its channel.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/controls/RichEdit.h"

namespace qz {

using TChannelEvent = TMethodEvent<void(const AnsiString& text, Integer a, Integer b)>;

class TFTolvanChannel : public TForm {
  QZ_CLASS(TFTolvanChannel, TForm)

 public:
  explicit TFTolvanChannel(TComponent* owner) : TForm(owner, true) {}

  // The rich edit control an add-on window works on (the formatting tool bar sets it before showing one).
  TCustomRichEdit* TargetEditor = nullptr;

  // Descendants start their work here.
  virtual void ChannelStart() {}
  // Hands the text and the numbers to the channel handler when one is assigned.
  virtual void ChannelPost(const AnsiString& text, Integer a, Integer b);

  TChannelEvent OnChannel;

  static void Publish(TPublisher<TFTolvanChannel>& p);
};

}  // namespace qz
