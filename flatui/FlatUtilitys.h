// Drawing helpers of the flat controls: advanced colours, the parent's background, button layout,
// the greyed glyph and font measures.
#pragma once

#include "platform/controls/Buttons.h"
#include "platform/controls/Controls.h"

namespace qz {

// Percentage by which an advanced colour is lightened or darkened.
using TExtColors = Byte;
enum TColorDirection { cdLighten, cdDarken };

// The parent colour with its lightness (raised by 10) moved by `percent`, capped at 100 of 240;
// percent 0 gives the fallback.
TColor CalcAdvancedColor(TColor parentColor, TColor fallback, TExtColors percent, TColorDirection direction);

// Paints the background of the control's parent as it lies under the control; failures are swallowed.
void DrawParentImage(TControl* control, TCanvas* dest);

struct TButtonLayoutResult {
  TPoint GlyphPos;
  TRect TextBounds;
};

// Places a glyph (numGlyphs images side by side, or none) and a caption ("<br>" breaks lines) in the
// client rectangle; margin and spacing -1 are automatic.
TButtonLayoutResult CalcButtonLayout(TCanvas* canvas, const TRect& client, TPoint offset, const AnsiString& caption,
                                     TButtonLayout layout, int margin, int spacing, TBitmap* glyph, int numGlyphs);

// The caption with every "<br>" (any case) turned into CR LF.
AnsiString BreakTags(const AnsiString& caption);

// The glyph greyed and lightened by 90; the caller owns it.
TOwned<TBitmap> CreateDisabledGlyph(TBitmap* glyph);

void GetFontMetrics(TFont* font, TEXTMETRIC& metrics);
// The font's height plus an eighth, rounded.
int GetFontHeight(TFont* font);

bool RectsIntersect(const TRect& a, const TRect& b);

// The smaller of two values taken as unsigned 16-bit numbers (callers pass wider ones cut to 16 bits).
Word MinWord(Word a, Word b);

}  // namespace qz
