/*
 * Collects the colour, layout and font helpers that the flat controls share. None of them keeps
 * state between calls: they work on the canvas, bitmap or font passed in, and those that change a
 * device context put it back before returning. CalcButtonLayout only measures and computes
 * positions, leaving the drawing to its caller.
 */
#include "flatui/FlatUtilitys.h"

#include "flatui/FcBitmap.h"
#include "flatui/HSLUtils.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cmath>

namespace qz {

TColor CalcAdvancedColor(TColor parentColor, TColor fallback, TExtColors percent, TColorDirection direction) {
  // Zero means no derived colour, so the fallback comes back unchanged.
  if (percent == 0) return fallback;
  int h, s, l;
  RGBtoHSLRange(static_cast<TColor>(ColorToRGB(parentColor)), h, s, l);
  // The 10 is added for both directions, so darkening by 10 gives the parent's own lightness. From
  // 45, lightening by 30 gives 85; from 80 it stops at 100.
  l += 10;
  if (direction == cdLighten)
    l = l + percent > 100 ? 100 : l + percent;
  else
    l = l - percent < 0 ? 0 : l - percent;
  return HSLRangeToRGB(h, s, l);
}

void DrawParentImage(TControl* control, TCanvas* dest) {
  TWinControl* parent = control->Parent();
  if (!parent) return;
  HDC dc = dest->Handle();
  int saved = SaveDC(dc);
  try {
    POINT origin;
    GetViewportOrgEx(dc, &origin);
    // Shifts the parent's coordinates so that the control's corner lands on the target's origin:
    // for a control at (30, 20) the origin moves by (-30, -20). The clipping below is set after
    // the shift, as it is given in the parent's coordinates.
    SetViewportOrgEx(dc, origin.x - control->Left(), origin.y - control->Top(), nullptr);
    IntersectClipRect(dc, 0, 0, parent->ClientWidth(), parent->ClientHeight());
    // The background has to come first, since WM_PAINT draws over it. An exception from the
    // parent's painting ends in the empty handler, so the context is restored in any case.
    parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    parent->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  } catch (...) {
  }
  RestoreDC(dc, saved);
}

AnsiString BreakTags(const AnsiString& caption) {
  return StringReplace(caption, "<br>", "\r\n", rfReplaceAll | rfIgnoreCase);
}

TButtonLayoutResult CalcButtonLayout(TCanvas* canvas, const TRect& client, TPoint offset, const AnsiString& caption,
                                     TButtonLayout layout, int margin, int spacing, TBitmap* glyph, int numGlyphs) {
  const TPoint clientSize{RectWidth(client), RectHeight(client)};
  TPoint glyphSize{0, 0};
  // The bitmap holds its images side by side, so one image is a fraction of the width; numGlyphs
  // must not be 0 here.
  if (glyph && !glyph->Empty()) glyphSize = {glyph->Width() / numGlyphs, glyph->Height()};
  TRect textBounds{0, 0, 0, 0};
  if (!caption.empty()) {
    AnsiString text = BreakTags(caption);
    textBounds = Rect(0, 0, clientSize.x, 0);
    DrawText(canvas->Handle(), text.data(), static_cast<int>(text.size()), &textBounds, DT_CALCRECT | DT_WORDBREAK);
  }
  const TPoint textSize{RectWidth(textBounds), RectHeight(textBounds)};
  TPoint glyphPos, textPos;
  const bool across = layout == blGlyphLeft || layout == blGlyphRight;
  if (across) {
    // Adding 1 puts an odd leftover pixel before the item: 7 spare pixels split into 4 and 3.
    glyphPos.y = (clientSize.y - glyphSize.y + 1) / 2;
    textPos.y = (clientSize.y - textSize.y + 1) / 2;
  } else {
    glyphPos.x = (clientSize.x - glyphSize.x + 1) / 2;
    textPos.x = (clientSize.x - textSize.x + 1) / 2;
  }
  // With only a glyph or only text there is nothing to separate. This also replaces a spacing of
  // -1, so an automatic margin then simply centres the single item.
  if (textSize.x == 0 || glyphSize.x == 0) spacing = 0;
  const int room = across ? clientSize.x : clientSize.y;
  const int glyphLen = across ? glyphSize.x : glyphSize.y;
  const int textLen = across ? textSize.x : textSize.y;
  // A value of -1 means automatic. With room 100, glyph 16 and text 40, both automatic give (100 -
  // 56) / 3 = 14 for each; a fixed spacing of 4 gives a margin of 20. A fixed margin of 5 with
  // automatic spacing gives 19, which centres the text in the space after the glyph.
  if (margin == -1) {
    if (spacing == -1) {
      margin = (room - (glyphLen + textLen)) / 3;
      spacing = margin;
    } else {
      margin = (room - (glyphLen + textLen + spacing) + 1) / 2;
    }
  } else if (spacing == -1) {
    spacing = (room - (margin + glyphLen) - textLen) / 2;
  }
  switch (layout) {
    case blGlyphLeft:
      glyphPos.x = margin;
      textPos.x = glyphPos.x + glyphSize.x + spacing;
      break;
    case blGlyphRight:
      glyphPos.x = clientSize.x - margin - glyphSize.x;
      textPos.x = glyphPos.x - spacing - textSize.x;
      break;
    case blGlyphTop:
      glyphPos.y = margin;
      textPos.y = glyphPos.y + glyphSize.y + spacing;
      break;
    case blGlyphBottom:
      glyphPos.y = clientSize.y - margin - glyphSize.y;
      textPos.y = glyphPos.y - spacing - textSize.y;
      break;
  }
  TButtonLayoutResult result;
  // Up to here positions are relative to the client rectangle; its corner and the caller's offset
  // are added once, to glyph and text alike.
  result.GlyphPos = {glyphPos.x + client.left + offset.x, glyphPos.y + client.top + offset.y};
  const int dx = textPos.x + client.left + offset.x, dy = textPos.y + client.top + offset.y;
  result.TextBounds = Rect(textBounds.left + dx, textBounds.top + dy, textBounds.right + dx, textBounds.bottom + dy);
  return result;
}

// Works on the whole strip of images at its full size, so the result divides by numGlyphs like the
// source. The caller owns the new bitmap.
TOwned<TBitmap> CreateDisabledGlyph(TBitmap* glyph) {
  TOwned<TBitmap> result(new TBitmap);
  result->SetSize(glyph->Width(), glyph->Height());
  TfcBitmap grey;
  grey.Assign(glyph);
  grey.Grayscale();
  grey.Lightness(90);
  grey.SaveToBitmap(result.get());
  return result;
}

void GetFontMetrics(TFont* font, TEXTMETRIC& metrics) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font->Handle());
  GetTextMetrics(dc, &metrics);
  // The old font must be selected again before the shared screen context is released.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

int GetFontHeight(TFont* font) {
  TEXTMETRIC metrics{};
  GetFontMetrics(font, metrics);
  // Adds an eighth of the height as leading. Halves round to the even number by default: 12 gives
  // 13.5 and so 14, 20 gives 22.5 and so 22.
  return static_cast<int>(std::nearbyint(metrics.tmHeight + metrics.tmHeight / 8.0));
}

bool RectsIntersect(const TRect& a, const TRect& b) {
  // Edges that merely touch do not count, and an empty rectangle intersects nothing.
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

Word MinWord(Word a, Word b) { return std::min(a, b); }

}  // namespace qz
