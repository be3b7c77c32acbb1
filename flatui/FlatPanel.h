// A container panel with a one-pixel flat frame and a single-line caption, painted off screen.
#pragma once

#include "platform/controls/ExtCtrls.h"

namespace qz {

class TFlatPanel : public TCustomPanel {
  QZ_CLASS(TFlatPanel, TCustomPanel)

 public:
  explicit TFlatPanel(TComponent* owner);

  TColor ColorHighLight() const { return colorHighLight_; }
  void SetColorHighLight(TColor v);
  TColor ColorShadow() const { return colorShadow_; }
  void SetColorShadow(TColor v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);

  static void Publish(TPublisher<TFlatPanel>& p);

 protected:
  void Paint() override;
  void CMEnabledChanged(TMessage& m) override;

 private:
  TColor colorHighLight_ = 0x8396A0;
  TColor colorShadow_ = 0x8396A0;
  bool transparent_ = false;
};

}  // namespace qz
