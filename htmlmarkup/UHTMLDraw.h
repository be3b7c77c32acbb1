// HTML menu captions drawn and measured with the compact profile of the markup renderer.
#pragma once

#include "htmlmarkup/oxMenus.h"

namespace qz {

class TMenuHtml : public TAbstractMenuHtml {
  QZ_CLASS(TMenuHtml, TAbstractMenuHtml)

 public:
  bool DrawCaption(TMenuItem* item, TCanvas* canvas, const TRect& rect, const AnsiString& caption,
                   bool selected) override;
  bool MeasureCaption(TMenuItem* item, TCanvas* canvas, TRect& rect, const AnsiString& caption, int unused) override;
};

// Draws the caption (greyed when disabled, accelerator marks removed); true.
bool DrawMenuHtml(TCanvas* canvas, bool enabled, const AnsiString& caption, const TRect& rect, bool selected);
// Sets rect's right and bottom to the caption's extent from its top left (width limit 2000 when not above 0).
bool MeasureMenuHtml(TCanvas* canvas, bool enabled, const AnsiString& caption, TRect& rect, int widthLimit);

// Installs TMenuHtml as the menu caption drawer and starts the menu unit.
void InstallMenuHtml();

}  // namespace qz
