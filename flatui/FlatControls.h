// The flat-style buttons and the flat hint of the module's forms, for now plain buttons and a plain hint.
#pragma once

#include "platform/controls/StdCtrls.h"

namespace qz {

class TFlatButton : public TButton {
  QZ_CLASS(TFlatButton, TButton)

 public:
  explicit TFlatButton(TComponent* owner) : TButton(owner) { SetTabStop(false); }
  Integer Round() const { return round_; }
  void SetRound(Integer value) { round_ = value; }

  static void Publish(TPublisher<TFlatButton>& p);

 private:
  Integer round_ = 0;
};

class TFlatSpeedButton : public TFlatButton {
  QZ_CLASS(TFlatSpeedButton, TFlatButton)

 public:
  explicit TFlatSpeedButton(TComponent* owner) : TFlatButton(owner) {}
};

// The flat hint: its settings only; hints show in the application's hint window.
class TFlatHint : public TComponent {
  QZ_CLASS(TFlatHint, TComponent)

 public:
  explicit TFlatHint(TComponent* owner) : TComponent(owner) {}
  TColor ArrowBackgroundColor = 16744576;
  TColor BorderColor = 16744576;
  TColor ArrowColor = clWhite;
  Integer MaxHintWidth = 600;

  static void Publish(TPublisher<TFlatHint>& p);
};

void RegisterFlatControls();

}  // namespace qz
