// How a text style is put on a canvas and how a run of text in it is drawn (the methods of
// TCustomRFFontInfo declared in RFTextStyles.h), with the thirteen underline kinds and visible spaces.
#pragma once

#include "richtext/model/RFTextStyles.h"

namespace qz {

// Special characters made visible: 1 spaces, 2 non-breaking spaces, 8 soft hyphens.
extern Byte RFVisibleSpecialCharacters;

// Underlines and rules: kind 0 solid, 1 dotted, 2 dashed, 3 long dashes, 4 dash dot, 5 dash dot dot; the
// period is in pixels at 96 dots per inch (0: from the thickness).
void RFDrawSpecialLine(TCanvas* canvas, TColor color, int kind, int period, int y, int xEnd, int xStart, int thickness);
void RFDrawUnderline(TCanvas* canvas, TRFUnderlineType underlineType, TColor color, int width, int y, int right, int left);

}  // namespace qz
