// The windowless twin of the flat button: tool-bar buttons and small command buttons, without focus.
#pragma once

#include "flatui/FlatButtonCore.h"
#include "platform/controls/ActnList.h"

namespace qz {

class TFlatSpeedButton : public TFlatButtonCore<TGraphicControl> {
  QZ_CLASS(TFlatSpeedButton, TGraphicControl)

 public:
  explicit TFlatSpeedButton(TComponent* owner);
  // Each change grows the button by one pixel both ways (outside design mode).
  void SetRound(Integer v);
  // Without an OnClick of its own the linked action executes.
  void Click() override;
  TBasicAction* Action() const { return actionLink_.Action(); }
  void SetAction(TBasicAction* action) { actionLink_.SetAction(action); }

  static void Publish(TPublisher<TFlatSpeedButton>& p);

 protected:
  // The action was linked or changed: the control takes its caption, state and handler; an empty glyph
  // takes the action's image from its list's images, on 0xFF00FF.
  virtual void ActionChange();
  void Paint() override;
  void Dispatch(TMessage& m) override;

 private:
  TBasicActionLink actionLink_{[this] { ActionChange(); }};
};

}  // namespace qz
