// Measuring and drawing item texts (8-bit or raw Unicode) with the system's character placement for
// complex and right-to-left scripts, and the display form of a text item.
#pragma once

#include "richtext/model/RFTextStyles.h"
#include "richtext/model/RFUnicode.h"

namespace qz {

int RFItemTextWidth(const AnsiString& text, TCanvas* canvas, TRFItemOptions options);
// U+200B and U+2060 get no width.
void RFGetWideTextExtent(TCanvas* canvas, const char16_t* chars, int count, SIZE& size);
void RFGetItemTextExtentEx(TCanvas* canvas, const AnsiString& text, int maxExtent, TRFItemOptions options,
                           int* extents, int& fit);
void RFGetTextExtentExPoint(TCanvas* canvas, const char* chars, int count, SIZE& size, TRFItemOptions options,
                            int* extents, int& fit, int maxExtent);
// Caret positions before each character and after the last (count + 1 entries); false (all -1) when the
// placement's width is 2 or more pixels off the expected width or its height is not above 0.
bool RFGetCaretPositions(TCanvas* canvas, const AnsiString& text, int* positions, int expectedWidth,
                         TRFItemOptions options);
bool RFGetTextRangeBounds(TCanvas* canvas, const AnsiString& text, int index, int& right, TRect& r, int expectedWidth,
                          TRFItemOptions options, int count);
bool RFDrawTextWithPlacement(int x, int y, int expectedWidth, bool asked, TRFItemOptions options, int from, int to,
                             TCanvas* measuringCanvas, TCanvas* drawingCanvas, const AnsiString& text, int height);
// Glyphs and advances the reference canvas gives the text (2 x count entries each); the glyph count.
bool RFGetGlyphPlacement(TCanvas* refCanvas, const AnsiString& text, int* advances, int& glyphCount,
                         int expectedWidth, TRFItemOptions options, char16_t* glyphs);

void RFPrepareDisplayTextEx(const AnsiString& text, TCustomRFFontInfo* style, bool atLineEnd, AnsiString& result,
                            int& offset1, int& offset2, bool removeZeroWidth, bool showSpecial);
void RFPrepareDisplayText(const AnsiString& text, TCustomRFFontInfo* style, bool atLineEnd, AnsiString& result,
                          bool removeZeroWidth, bool showSpecial);

}  // namespace qz
