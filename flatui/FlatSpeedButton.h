// The windowless twin of the flat button: tool-bar buttons and small command buttons, without focus.
#pragma once

#include "flatui/FlatButtonCore.h"

namespace qz {

class TFlatSpeedButton : public TFlatButtonCore<TGraphicControl> {
  QZ_CLASS(TFlatSpeedButton, TGraphicControl)

 public:
  explicit TFlatSpeedButton(TComponent* owner);
  // Each change grows the button by one pixel both ways (outside design mode).
  void SetRound(Integer v);
  void Click() override;

  static void Publish(TPublisher<TFlatSpeedButton>& p);

 protected:
  void Paint() override;
  void Dispatch(TMessage& m) override;
};

}  // namespace qz
