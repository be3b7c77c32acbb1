// The message box's label: the compact markup profile, fixed colours, and links opened through the shell.
#pragma once

#include "htmlmarkup/MarkupLabel.h"

namespace qz {

class TSBHTM : public TMarkupLabel {
  QZ_CLASS(TSBHTM, TMarkupLabel)

 public:
  explicit TSBHTM(TComponent* owner) : TMarkupLabel(owner) {}

  // Raised (without sender) after a link was handed on.
  TNotifyEvent OnLinkOpened;

 protected:
  bool PaintMarkup(TCanvas* canvas, TMarkupParams& p) override;
  void AnchorClicked(const AnsiString& a) override;
};

}  // namespace qz
