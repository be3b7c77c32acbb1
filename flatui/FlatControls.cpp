#include "flatui/FlatControls.h"

namespace qz {

void TFlatButton::Publish(TPublisher<TFlatButton>& p) {
  p.Integer("Round", &TFlatButton::Round, &TFlatButton::SetRound).Default(0);
}

void TFlatHint::Publish(TPublisher<TFlatHint>& p) {
  p.Integer("ArrowBackgroundColor", &TFlatHint::ArrowBackgroundColor, &TFlatHint::ArrowBackgroundColor);
  p.Integer("BorderColor", &TFlatHint::BorderColor, &TFlatHint::BorderColor);
  p.Integer("ArrowColor", &TFlatHint::ArrowColor, &TFlatHint::ArrowColor);
  p.Integer("MaxHintWidth", &TFlatHint::MaxHintWidth, &TFlatHint::MaxHintWidth);
}

void RegisterFlatControls() {
  RegisterClasses({TFlatButton::StaticClass(), TFlatSpeedButton::StaticClass(), TFlatHint::StaticClass()});
}

}  // namespace qz
