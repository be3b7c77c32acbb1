/*
 * Puts a text style on a canvas and draws one run of text in it. ApplyToCanvas sets the font,
 * direction and spacing, ApplyColor the font and brush colours, and Draw then reads its state back
 * from the canvas, so both must have run before it. Draw outputs the text, with computed advances
 * when printing needs them, then the visible space signs, the gap before the text, and the
 * underline and overline. Lines that the font cannot draw itself go through RFDrawUnderline and
 * RFDrawSpecialLine.
 */
#include "richtext/model/RFTextStyleDraw.h"

#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextMeasure.h"
#include "richtext/model/RFUnicode.h"

#include "platform/rtl/StrUtils.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace qz {

// Draw looks at bits 1 and 2, and only when the draw state has rftdsSpecialCharacters.
Byte RFVisibleSpecialCharacters = 0x0F;

namespace {

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// The kind and period arguments that RFDrawUnderline hands on to RFDrawSpecialLine.
struct TLineKind {
  int Kind, Period;
};

// A thick kind shares the pattern of its thin one, because RFDrawUnderline doubles the thickness
// separately. Normal, thick and double underlines fall to the default, a solid line.
TLineKind UnderlineKind(TRFUnderlineType t) {
  switch (t) {
    case rfutDotted: case rfutThickDotted: return {2, 4};
    case rfutDashed: case rfutThickDashed: return {3, 12};
    case rfutLongDashed: case rfutThickLongDashed: return {3, 24};
    case rfutDashDotted: case rfutThickDashDotted: return {4, 14};
    case rfutDashDotDotted: case rfutThickDashDotDotted: return {5, 16};
    default: return {0, 0};
  }
}

bool IsThick(TRFUnderlineType t) {
  return t == rfutThick || t == rfutThickDotted || t == rfutThickDashed || t == rfutThickLongDashed ||
         t == rfutThickDashDotted || t == rfutThickDashDotDotted;
}

// The line thickness and position of an underline from the font's metrics.
void UnderlineMetrics(TCanvas* canvas, int top, int height, int& w, int& y) {
  OUTLINETEXTMETRIC otm{};
  if (GetOutlineTextMetrics(canvas->Handle(), sizeof otm, &otm)) {
    w = std::max<int>(1, otm.otmsUnderscoreSize);
    // The underscore position is measured upwards from the baseline, so a negative one moves the
    // line down. Adding w / 2 makes y the centre that RFDrawSpecialLine expects: top 100, ascent
    // 15, position -2 and size 2 give y = 118, and the line fills rows 117 and 118.
    y = top + otm.otmTextMetrics.tmAscent - otm.otmsUnderscorePosition + w / 2;
  } else {
    // A font without outline metrics gets a thickness from its size and a line near the bottom of
    // the item.
    w = RFUnderlineWidth(canvas->Font()->Size());
    y = top + height - w / 2;
  }
}

}  // namespace

// Draws from xStart to xEnd (the end comes first in the parameters) with y as the centre of the
// thickness. The pen is left solid, and the brush is left solid in the line's colour, so a caller
// that needs a clear brush afterwards must set it again.
void RFDrawSpecialLine(TCanvas* canvas, TColor color, int kind, int period, int y, int xEnd, int xStart, int thickness) {
  canvas->Pen()->SetColor(color);
  canvas->Pen()->SetStyle(psInsideFrame);
  canvas->Brush()->SetColor(color);
  canvas->Brush()->SetStyle(bsSolid);
  const int l = thickness, top = y - l / 2;
  auto segment = [&](int x, int w) {
    // The last segment is cut at xEnd, so a pattern does not run past the text.
    if (w > 0 && x < xEnd) canvas->FillRect(TRect{x, top, std::min(x + w, xEnd), top + l});
  };
  // The period grows with the resolution: 12 becomes 24 at 192 pixels per inch. With u = 0 the
  // patterns below take their lengths from the thickness instead.
  const int u = period ? RoundEven(period * canvas->Font()->PixelsPerInch() / 96.0) : 0;
  int x = xStart;
  switch (kind) {
    case 0:
      if (l == 1) {
        canvas->Pen()->SetStyle(psSolid);
        canvas->MoveTo(xStart, y);
        canvas->LineTo(xEnd, y);
      } else {
        segment(xStart, xEnd - xStart);
      }
      break;
    case 1:
      // A dot that would reach xEnd is left out rather than cut, since an ellipse cannot be
      // clipped by segment().
      for (; x + l < xEnd; x += 2 * l) {
        // Ellipse leaves out the right and bottom edges of its box, hence the + 1. Dots of one or
        // two pixels are drawn as squares.
        if (l > 2) canvas->Ellipse(x, top, x + l + 1, top + l + 1);
        else segment(x, l);
      }
      break;
    case 2:
    case 3: {
      // Kind 2 draws half of the period and kind 3 two thirds: period 4 gives 2 on and 2 off,
      // period 12 gives 8 on and 4 off at 96 dots per inch.
      const int dash = u ? RoundEven(kind == 2 ? u / 2.0 : 2.0 * u / 3) : (kind == 2 ? l : 2 * l);
      const int step = u ? u : (kind == 2 ? 2 * l : 3 * l);
      // The test of step stops a zero thickness without a period from looping forever.
      for (; x < xEnd && step > 0; x += step) segment(x, dash);
      break;
    }
    case 4:
      while (x < xEnd) {
        // The period is split in sevenths: dash 4, gap 1, dot 1, gap 1. A period of 14 gives a
        // dash of 8, an advance of 10, a dot of 2 and an advance of 4, together 14 again.
        const int dash = u ? RoundEven(4.0 * u / 7) : 2 * l, adv1 = u ? RoundEven(5.0 * u / 7) : 3 * l;
        const int dot = u ? RoundEven(u / 7.0) : l, adv2 = u ? RoundEven(2.0 * u / 7) : 2 * l;
        if (adv1 + adv2 <= 0) break;
        segment(x, dash);
        x += adv1;
        segment(x, dot);
        x += adv2;
      }
      break;
    case 5:
      while (x < xEnd) {
        // The period is split in eighths: dash 3, gap 1, then twice a dot and a gap of 1 each. A
        // period of 16 gives a dash of 6, an advance of 8, and two dots of 2 that advance 4 each.
        const int dash = u ? RoundEven(3.0 * u / 8) : 2 * l, adv1 = u ? RoundEven(u / 2.0) : 3 * l;
        const int dot = u ? RoundEven(u / 8.0) : l, adv2 = u ? RoundEven(u / 4.0) : 2 * l;
        // Without an advance x would stay below xEnd and the loop would not end.
        if (adv1 + adv2 <= 0) break;
        segment(x, dash);
        x += adv1;
        for (int i = 0; i < 2; ++i) {
          segment(x, dot);
          x += adv2;
        }
      }
      break;
    default: break;
  }
  canvas->Pen()->SetStyle(psSolid);
}

void RFDrawUnderline(TCanvas* canvas, TRFUnderlineType underlineType, TColor color, int width, int y, int right,
                     int left) {
  if (IsThick(underlineType)) width *= 2;
  const TLineKind k = UnderlineKind(underlineType);
  if (underlineType == rfutDouble) {
    // Each of the two lines has half the width, but at least one pixel, and lies a full width from
    // y: width 2 gives one-pixel lines at y - 2 and y + 2.
    const int w = std::max(1, RoundEven(width / 2.0));
    RFDrawSpecialLine(canvas, color, 0, 0, y - width, right, left, w);
    RFDrawSpecialLine(canvas, color, 0, 0, y + width, right, left, w);
  } else {
    RFDrawSpecialLine(canvas, color, k.Kind, k.Period, y, right, left, width);
  }
}

// Builds the font description for the scaled branch of ApplyToCanvas, which takes height, name and
// character set from it.
void TCustomRFFontInfo::FillLogFont(LOGFONT& lf, TCanvas* canvas, bool canUseCustomPPI, bool excludeUnderline) {
  lf = LOGFONT{};
  auto* infos = dynamic_cast<TFontInfos*>(Collection());
  const int ppi = canUseCustomPPI && infos && infos->CustomPPI ? infos->CustomPPI : canvas->Font()->PixelsPerInch();
  // A negative height means the character height without internal leading: size 10 at 96 pixels
  // per inch gives -13.
  lf.lfHeight = -MulDiv(Size, ppi, 72);
  lf.lfWeight = Style.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = Style.Contains(fsItalic);
  lf.lfUnderline = Style.Contains(fsUnderline) && !excludeUnderline;
  lf.lfStrikeOut = Style.Contains(fsStrikeOut);
  lf.lfCharSet = Charset;
  // The structure was zeroed above, so the byte left over ends the name even when a long one is
  // cut.
  std::strncpy(lf.lfFaceName, FontName.c_str(), sizeof lf.lfFaceName - 1);
}

// Measures the font that is on the canvas now, so the full size must be set before the call. The
// result is positive, and 0 for normal text.
int TCustomRFFontInfo::GetSubSuperScriptHeight(TCanvas* canvas) {
  if (SubSuperScriptType == rfsssNormal) return 0;
  OUTLINETEXTMETRIC otm{};
  if (GetOutlineTextMetrics(canvas->Handle(), sizeof otm, &otm)) {
    const int extent = SubSuperScriptType == rfsssSubscript ? otm.otmptSubscriptSize.y : otm.otmptSuperscriptSize.y;
    // A third of the text height is the lower limit, for fonts that report a very small script
    // size.
    return std::max<int>(extent, otm.otmTextMetrics.tmHeight / 3);
  }
  // Without outline metrics the script gets two thirds of the font height: -16 gives 11.
  return std::abs(RoundEven(canvas->Font()->Height() * 2 / 3.0));
}

void TCustomRFFontInfo::ApplyToCanvas(TCanvas* canvas, TRFBiDiMode defBiDiMode, bool canUseCustomPPI,
                                      int subSuperHeight, bool ignoreSubSuperScript) {
  TFont* font = canvas->Font();
  // A width left by a scaled style would distort this font and the average width measured below.
  font->SetWidth(0);
  if (CharScale == 100) {
    if (font->Style() != Style) font->SetStyle(Style);
    auto* infos = dynamic_cast<TFontInfos*>(Collection());
    if (canUseCustomPPI && infos && infos->CustomPPI) font->SetHeight(-MulDiv(Size, infos->CustomPPI, 72));
    else font->SetSize(Size);
    if (!AnsiSameText(font->Name(), FontName)) font->SetName(FontName);
    if (font->Charset() != Charset) font->SetCharset(Charset);
  } else {
    LOGFONT lf;
    FillLogFont(lf, canvas, canUseCustomPPI, true);  // the underline is drawn by hand
    TFontStyles style = Style;
    style.Exclude(fsUnderline);
    font->SetStyle(style);
    font->SetHeight(lf.lfHeight);
    font->SetName(lf.lfFaceName);
    font->SetCharset(lf.lfCharSet);
  }
  // This comes after the size because GetSubSuperScriptHeight measures the full-size font; a
  // caller that already knows the height passes it in subSuperHeight.
  if (!ignoreSubSuperScript && SubSuperScriptType != rfsssNormal)
    font->SetHeight(-(subSuperHeight ? subSuperHeight : GetSubSuperScriptHeight(canvas)));
  if (CharScale != 100) {
    TEXTMETRIC tm{};
    // The width is scaled from the natural average of the final height, so it must be set last: an
    // average of 7 at 150 percent gives 10.
    const int average = GetTextMetrics(canvas->Handle(), &tm) ? tm.tmAveCharWidth : canvas->TextWidth("x");
    font->SetWidth(average * CharScale / 100);
  }
  ApplyBiDiAndSpacing(canvas, defBiDiMode);
}

// The style's own direction wins over the default one. CharSpacing takes effect only when both are
// unspecified; a set direction turns the extra spacing off.
void TCustomRFFontInfo::ApplyBiDiAndSpacing(TCanvas* canvas, TRFBiDiMode defBiDiMode) {
  const TRFBiDiMode mode = BiDiMode == rfbdUnspecified ? defBiDiMode : BiDiMode;
  HDC dc = canvas->Handle();
  switch (mode) {
    case rfbdLeftToRight:
      SetTextCharacterExtra(dc, 0);
      SetTextAlign(dc, TA_LEFT);
      break;
    case rfbdRightToLeft:
      SetTextCharacterExtra(dc, 0);
      SetTextAlign(dc, TA_RTLREADING);
      break;
    default: SetTextCharacterExtra(dc, CharSpacing); break;
  }
}

// Selection wins over hovering, hovering over the printing colour modes, and these over the plain
// colours. The hover underline is added to the font before that choice, so a selected item can
// have it too. Draw later takes the font colour as its default underline colour.
void TCustomRFFontInfo::ApplyColor(TCanvas* canvas, TRFStyle* rfStyle, TRFColorMode colorMode, bool printing,
                                   DWORD drawState) {
  TFont* font = canvas->Font();
  if ((drawState & rftdsHover) && HoverEffects.Contains(rfheUnderline)) font->SetStyle(font->Style() + TFontStyles{fsUnderline});
  TColor text, back;
  if (drawState & rftdsSelected) {
    const bool focused = drawState & rftdsControlFocused;
    back = focused ? rfStyle->SelColor : rfStyle->InactiveSelColor;
    text = focused ? rfStyle->SelTextColor : rfStyle->InactiveSelTextColor;
    // A selection or hover text colour of clNone keeps the style's own colour.
    if (text == clNone) text = Color;
    canvas->Brush()->SetStyle(bsSolid);
  } else if (drawState & rftdsHover) {
    text = rfStyle->GetHoverColor(HoverColor);
    if (text == clNone) text = Color;
    back = HoverBackColor;
  } else if (printing) {
    switch (colorMode) {
      case rfcmColor:
        text = Color;
        back = BackColor;
        break;
      case rfcmPrinterColor:
      case rfcmGrayScale:
        text = RFTextColorForColorMode(Color, colorMode);
        back = RFTextColorForColorMode(BackColor, colorMode);
        break;
      case rfcmBlackAndWhite: {
        const TColor t = RFSystemColorToPrintColor(Color), b = RFSystemColorToPrintColor(BackColor);
        // Without a background white text stays white and any other colour prints black. With one,
        // the darker of the two becomes black and the other white; at equal luminance the text
        // turns white on black.
        if (BackColor == clNone) {
          back = clNone;
          text = t == clWhite ? clWhite : clBlack;
        } else if (RFColorLuminance(t) < RFColorLuminance(b)) {
          text = clBlack;
          back = clWhite;
        } else {
          text = clWhite;
          back = clBlack;
        }
        break;
      }
      default:
        text = clBlack;
        back = clNone;
        break;
    }
  } else {
    text = Color;
    back = BackColor;
  }
  font->SetColor(text);
  canvas->Brush()->SetColor(back);
  // A clear brush makes the text output leave the background alone, which is what clNone stands
  // for.
  canvas->Brush()->SetStyle(back == clNone ? bsClear : bsSolid);
}

namespace {

// Text and length in characters of an item text in a style (raw Unicode for Unicode styles).
struct TStyleText {
  // Only a reference is held, so the text must outlive this object.
  const AnsiString& Text;
  bool Unicode;
  int Length() const { return static_cast<int>(Unicode ? Text.size() / 2 : Text.size()); }
  WideString Wide() const { return RFRawUnicodeToWideString(Text); }
};

// dx needs one advance for each character counted by Length().
void ExtOut(TCanvas* canvas, int x, int y, const TStyleText& t, const std::vector<int>& dx) {
  if (t.Unicode) {
    WideString w = t.Wide();
    ExtTextOutW(canvas->Handle(), x, y, 0, nullptr, w.data(), static_cast<UINT>(w.size()), dx.data());
  } else {
    ExtTextOut(canvas->Handle(), x, y, 0, nullptr, t.Text.data(), static_cast<UINT>(t.Text.size()), dx.data());
  }
}

// Advances from the extents of the prefixes.
std::vector<int> Advances(TCanvas* canvas, const TStyleText& t) {
  const int n = t.Length();
  std::vector<int> extents(static_cast<std::size_t>(n));
  int fit = 0;
  // The huge width limit keeps the measuring from stopping early. The extents are running totals,
  // so {5, 12, 20} becomes the advances {5, 7, 8}.
  RFGetItemTextExtentEx(canvas, t.Text, 0x7FFFFFFF, t.Unicode ? rfioUnicode : 0, extents.data(), fit);
  std::vector<int> dx(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) dx[static_cast<std::size_t>(i)] = extents[static_cast<std::size_t>(i)] - (i ? extents[static_cast<std::size_t>(i - 1)] : 0);
  return dx;
}

// Spreads d pixels over the advances.
void Spread(std::vector<int>& dx, int d) {
  // Every advance first gets the whole share, then the rest goes out in single pixels at even
  // distances. Four advances and d = 10 get 2 each, and the remaining 2 go to the second and
  // third. A negative d shrinks them in the same way. The list must not be empty, since d is
  // divided by its length.
  const int n = static_cast<int>(dx.size());
  if (std::abs(d) >= n) {
    for (int& a : dx) a += d / n;
    d %= n;
  }
  for (int i = 0; d != 0 && i < n;) {
    i += (n - i - 1) / (std::abs(d) + 1);
    if (i >= n) break;
    dx[static_cast<std::size_t>(i)] += d > 0 ? 1 : -1;
    d += d > 0 ? -1 : 1;
    ++i;
  }
}

}  // namespace

void TCustomRFFontInfo::Draw(const AnsiString& text, TCanvas* canvas, int styleNo, int spaceBefore, int left, int top,
                             int width, int height, int xShift, TRFStyle* rfStyle, DWORD drawState, bool printing,
                             bool stretchToWidth, TRFColorMode colorMode, TRFBiDiMode defBiDiMode, TCanvas* refCanvas) {
  const bool unicode = dynamic_cast<TFontInfo*>(this) && static_cast<TFontInfo*>(this)->Unicode;
  const TStyleText t{text, unicode};
  TFont* font = canvas->Font();
  TColor underlineColor = font->Color();
  // A selected item keeps the text colour for its underline, so that it stays readable on the
  // selection.
  if (!(drawState & rftdsSelected)) {
    if ((drawState & rftdsHover) && HoverUnderlineColor != clNone) underlineColor = HoverUnderlineColor;
    else if (UnderlineColor != clNone) underlineColor = UnderlineColor;
  }
  const bool fontUnderlined = font->Style().Contains(fsUnderline);
  // The font can only underline in its own colour with a plain line. At another character scale
  // ApplyToCanvas has taken the underline out of the font, so it is always drawn by hand there.
  const bool manualUnderline =
      (CharScale == 100 && fontUnderlined && (UnderlineType != rfutNormal || underlineColor != font->Color())) ||
      (CharScale != 100 && (Underlined() || fontUnderlined));
  // Otherwise the text output would draw a second underline; the style is put back near the end.
  if (manualUnderline && CharScale == 100) font->SetStyle(font->Style() - TFontStyles{fsUnderline});
  const TRFBiDiMode mode = BiDiMode == rfbdUnspecified ? defBiDiMode : BiDiMode;
  bool drawn = false;
  // Advances are computed only for printing or for a preview with refCanvas, and a single
  // character has no distances to adjust.
  if (printing && (mode == rfbdUnspecified || refCanvas) && t.Length() > 1) {
    // The background is painted over the whole item first, because text with changed advances need
    // not cover it; the brush is then cleared so the output does not paint it again.
    if (canvas->Brush()->Style() != bsClear && !refCanvas) {
      canvas->Pen()->SetStyle(psClear);
      canvas->FillRect(TRect{left, top, left + width, top + height});
      canvas->Brush()->SetStyle(bsClear);
      canvas->Pen()->SetStyle(psSolid);
    }
    const int charExtra = GetTextCharacterExtra(canvas->Handle());
    if (stretchToWidth || charExtra != 0) {
      // The spacing is switched off while the advances are measured and used, since it would
      // otherwise count twice. It is restored after the output.
      SetTextCharacterExtra(canvas->Handle(), 0);
      // Measuring on refCanvas makes the text keep the distances it has on that device.
      std::vector<int> dx = Advances(refCanvas ? refCanvas : canvas, t);
      if (stretchToWidth) {
        const int target = width - spaceBefore;
        int sum = 0;
        for (int a : dx) sum += a;
        // When the natural width already fits, the plain output below does the work.
        if (sum != target) {
          Spread(dx, target - sum);
          ExtOut(canvas, left + spaceBefore, top, t, dx);
          drawn = true;
        }
      } else {
        for (int& a : dx) a += charExtra;
        ExtOut(canvas, left + spaceBefore, top, t, dx);
        drawn = true;
      }
      SetTextCharacterExtra(canvas->Handle(), charExtra);
    }
  }
  if (!drawn) {
    if (unicode) {
      WideString w = t.Wide();
      TextOutW(canvas->Handle(), left + spaceBefore, top, w.data(), static_cast<int>(w.size()));
    } else {
      TextOut(canvas->Handle(), left + spaceBefore, top, text.data(), static_cast<int>(text.size()));
    }
  }
  if ((drawState & rftdsSpecialCharacters) && (RFVisibleSpecialCharacters & 3) && !(printing && !refCanvas) &&
      !text.empty()) {
    // The brush is cleared so the signs do not erase the text, and restored because the filling of
    // the gap below depends on it.
    const TBrushStyle brush = canvas->Brush()->Style();
    canvas->Brush()->SetStyle(bsClear);
    const WideString w = unicode ? t.Wide() : RFRawUnicodeToWideString(RFAnsiToRawUnicode(1252, text));
    int x = left + spaceBefore;
    for (char16_t c : w) {
      const char16_t one[1] = {c};
      SIZE cs{};
      GetTextExtentPoint32W(canvas->Handle(), one, 1, &cs);
      // A middle dot marks a space and a degree sign a non-breaking space; 0 means no sign.
      const char16_t sign = c == u' ' && (RFVisibleSpecialCharacters & 1) ? 0xB7
                            : c == 0xA0 && (RFVisibleSpecialCharacters & 2) ? 0xB0 : 0;
      if (sign) {
        SIZE ss{};
        GetTextExtentPoint32W(canvas->Handle(), &sign, 1, &ss);
        // The sign is centred in the width of the character it marks: widths 6 and 3 give an
        // offset of 2.
        TextOutW(canvas->Handle(), x + RoundEven((cs.cx - ss.cx) / 2.0), top, &sign, 1);
      }
      x += cs.cx + GetTextCharacterExtra(canvas->Handle());
    }
    canvas->Brush()->SetStyle(brush);
  }
  if (spaceBefore != 0 && (!printing || refCanvas)) {
    // An empty selected item goes back to its unselected colours, so the gap before it does not
    // look selected.
    if (text.empty() && (drawState & rftdsSelected)) rfStyle->ApplyStyleColor(canvas, styleNo, drawState & ~rftdsSelected, printing, colorMode);
    if (canvas->Brush()->Style() != bsClear) canvas->FillRect(TRect{left, top, left + spaceBefore, top + height});
  }
  canvas->Brush()->SetStyle(bsClear);
  // The font's own underline starts with the text, so with a gap before it only the gap is added
  // here. A manual underline spans the whole width.
  if (manualUnderline || (fontUnderlined && spaceBefore != 0)) {
    int w, y;
    UnderlineMetrics(canvas, top, height, w, y);
    const int right = manualUnderline ? left + width : left + spaceBefore;
    RFDrawUnderline(canvas, UnderlineType, underlineColor, w, y, right, left);
    canvas->Pen()->SetStyle(psSolid);
  }
  if (manualUnderline && CharScale == 100) font->SetStyle(font->Style() + TFontStyles{fsUnderline});
  if (StyleEx.Contains(rffsOverline)) {
    int w, y;
    UnderlineMetrics(canvas, top, height, w, y);
    // Only the thickness comes from the underline metrics. With w = 2 the line fills the two rows
    // just above top.
    RFDrawSpecialLine(canvas, font->Color(), 0, 0, top - w / 2, left + width, left, w);
  }
  (void)xShift;
}

}  // namespace qz
