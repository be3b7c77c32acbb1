/*
 * Implements text items, the shared layers for non-text and rectangular items, and two concrete
 * kinds, the horizontal rule and the tab. Each layer handles its own fields and passes the rest to
 * its base, so copying, extra properties and style renumbering work as chains of calls. Saving
 * writes a header line with the number of property lines, then those lines, and the two must
 * agree. Screen painting and printing of a rule or a tab meet in one drawing routine that gets
 * different measurements or flags. The start-up function at the end connects style numbers with
 * classes and has to run before items are created by number.
 */
#include "richtext/model/RFItems.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFControlItems.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFImageListItems.h"
#include "richtext/model/RFLabelItems.h"
#include "richtext/model/RFMarkerItems.h"
#include "richtext/model/RFNoteItems.h"
#include "richtext/model/RFHTMLExport.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyleDraw.h"

#include "platform/controls/Metafile.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace qz {

namespace {

// The end of the line counts as empty too, so a record whose parameters were left out is accepted
// by the header readers below.
bool RestIsEmpty(const char* rest) { return *rest == 0 || *rest == '\n' || *rest == '\r'; }

AnsiString TagText(const TCustomRFItemInfo& item, TCustomRFData* document) {
  AnsiString text;
  RFFTagToText(document->TagsArePChars(), item.Tag, text);
  return text;
}

}  // namespace

Byte RFFItemFlagsForSave(Byte flags, bool forceSameAsPrev) {
  // The flags come by value, so the item itself is unchanged and just the saved record continues
  // the paragraph: 0x02 is saved as 0x01.
  if (forceSameAsPrev) flags = static_cast<Byte>((flags & ~(rfioPageBreakBefore | rfioBR)) | rfioSameAsPrev);
  return flags;
}

// ---- text items ----------------------------------------------------------------------------------------------

bool TRFTextItemInfo::QueryBoolInContext(int n, TRFStyle* style) const {
  // The number is resolved first because rfsDefStyle is a marker, not an index into the text
  // styles.
  const Integer styleNo = ResolveStyleNo(style);
  if (n == 2 || n == 3 || n == 5) return style->TextStyles()->GetItem(styleNo)->Jump;
  // Needs both a hyperlink style and one that the style collection reports as sensitive to
  // hovering.
  if (n == 4) return style->TextStyles()->GetItem(styleNo)->Jump && style->IsStyleHoverSensitive(styleNo);
  return TCustomRFItemInfo::QueryBoolInContext(n, style);
}

namespace {

// A text style number of an item: marked and renumbered unless it is the paragraph's default.
void MarkTextStyle(TRFStyleUsage& usage, Integer styleNo) {
  if (styleNo != rfsDefStyle) RFMarkStyleInUse(usage.TextStylesInUse.get(), styleNo);
}

void RemapTextStyle(const TRFStyleRenumbering& map, Integer& styleNo) {
  // Rewrites the caller's field in place; it serves the StyleNo of a text item and the TextStyleNo
  // of a tab.
  if (styleNo != rfsDefStyle) styleNo = RFRemapStyleNo(map.TextStyles.get(), styleNo);
}

}  // namespace

void TRFTextItemInfo::FlagUsedStyles(TRFStyleUsage& usage) const {
  TCustomRFItemInfo::FlagUsedStyles(usage);
  // For a text item StyleNo is itself a text style index, so it is marked in addition to the
  // paragraph style the base marks.
  MarkTextStyle(usage, StyleNo);
}

void TRFTextItemInfo::RemapStyleNumbers(const TRFStyleRenumbering& map) {
  TCustomRFItemInfo::RemapStyleNumbers(map);
  RemapTextStyle(map, StyleNo);
}

bool TRFTextItemInfo::ReadRFFHeaderParams(const char* rest, TCustomRFData*, bool utf8) {
  if (RestIsEmpty(rest)) return true;
  AnsiString quoted;
  // The optional quoted string is the hint. Without one Hint keeps its value, and the header is
  // still accepted.
  if (RFGetQuotedString(rest, quoted)) RFFUnescapeEx(quoted, utf8, Hint);
  return true;
}

// ---- non-text items ------------------------------------------------------------------------------------------

void TRFNonTextItemInfo::AssignItem(const TCustomRFItemInfo& source) {
  // The source may be of another class; then the protection stays as it is and just the base
  // fields are copied.
  if (auto* s = dynamic_cast<const TRFNonTextItemInfo*>(&source)) DeleteProtect = s->DeleteProtect;
  TCustomRFItemInfo::AssignItem(source);
}

int TRFNonTextItemInfo::GetRFFExtraPropertyCount() const {
  // Adds one under the same condition that makes SaveRFFExtraProperties write its line; change
  // both together.
  return TCustomRFItemInfo::GetRFFExtraPropertyCount() + (DeleteProtect ? 1 : 0);
}

void TRFNonTextItemInfo::SaveRFFExtraProperties(TStream* stream) const {
  TCustomRFItemInfo::SaveRFFExtraProperties(stream);
  if (DeleteProtect) RFFWriteExtraIntProperty(stream, rfepDeleteProtect, 1);
}

bool TRFNonTextItemInfo::SetExtraIntProperty(TRFExtraItemProperty key, Integer value) {
  // A key this class does not own goes to the base, whose false tells the caller that nobody took
  // it.
  if (key != rfepDeleteProtect) return TCustomRFItemInfo::SetExtraIntProperty(key, value);
  DeleteProtect = value != 0;
  return true;
}

bool TRFNonTextItemInfo::GetExtraIntProperty(TRFExtraItemProperty key, Integer& value) const {
  if (key != rfepDeleteProtect) return TCustomRFItemInfo::GetExtraIntProperty(key, value);
  value = DeleteProtect ? 1 : 0;
  return true;
}

void TRFNonTextItemInfo::WriteRFFHeader(TStream* stream, TCustomRFData* document, int lineCount, int paraNo,
                                        Byte flags, int dataMode) const {
  AnsiString para, params;
  RFFItemParaToText(paraNo, document, flags & rfioSameAsPrev, para);
  GetRFFHeaderParams(document, params);
  // The order of the fields is the file format: style number, count of lines that follow,
  // paragraph, the low four flag bits, data mode, tag, and last the parameters of the kind. The
  // caller must then write exactly lineCount lines.
  RFWriteLine(stream, Format("%d %d %s %d %d %s %s", {StyleNo, lineCount, para, flags & 15, dataMode,
                                                       TagText(*this, document), params}));
}

// ---- rectangular items ---------------------------------------------------------------------------------------

void TRFRectItemInfo::AssignItem(const TCustomRFItemInfo& source) {
  if (auto* s = dynamic_cast<const TRFRectItemInfo*>(&source)) {
    MinHeightOnPage = s->MinHeightOnPage;
    VAlign = s->VAlign;
    VShift = s->VShift;
    VShiftAbs = s->VShiftAbs;
    Spacing = s->Spacing;
  }
  TRFNonTextItemInfo::AssignItem(source);
}

namespace {

void FrameBox(TCanvas* canvas, TColor color, const TRect& r) {
  // A colour of clNone switches the frame off, which lets a style hide selection or current-item
  // frames.
  if (color == clNone) return;
  canvas->Pen()->SetColor(color);
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(psSolid);
  // Without the clear brush Rectangle would fill the box and cover the item painted before.
  canvas->Brush()->SetStyle(bsClear);
  canvas->Rectangle(r);
}

}  // namespace

TColor TRFRectItemInfo::SelectionColor(TRFStyle* style, TRFItemDrawStates state) {
  return (state & rfidsControlFocused) ? style->SelColor : style->InactiveSelColor;
}

void TRFRectItemInfo::PaintSelectionFrame(TCanvas* canvas, Integer x, Integer y, Integer grow, TRFStyle* style,
                                          TRFItemDrawStates state) const {
  // The frame is widened by grow on all four sides: x 10, width 30 and grow 1 span 9 to 41.
  if (state & rfidsSelected)
    FrameBox(canvas, SelectionColor(style, state), TRect{x - grow, y - grow, x + GetWidth() + grow, y + GetHeight() + grow});
}

void TRFRectItemInfo::PaintCurrentFrame(TCanvas* canvas, Integer x, Integer y, Integer grow, TRFStyle* style,
                                        TRFItemDrawStates state) const {
  if (state & rfidsCurrent)
    FrameBox(canvas, style->CurrentItemColor,
             TRect{x - grow, y - grow, x + GetWidth() + grow, y + GetHeight() + grow});
}

// The sunken frame of a 3D rule, lines deep: shadow at the top left, light at the bottom right.
static void DrawSunkenFrame(TCanvas* canvas, TRect r, TColor shadow, TColor light, int lines) {
  // Decided once from the full height, before the loop shrinks the rectangle. A screen rule 1
  // pixel wide arrives with height 0, less than one line, and gets just the shadow strokes; one 2
  // pixels wide has height 1 and gets the light edges too.
  const bool thick = r.bottom - r.top >= std::max(lines, 1);
  for (int n = 0; n < std::max(lines, 1); ++n) {
    canvas->Pen()->SetColor(shadow);
    canvas->MoveTo(r.left, r.bottom);
    canvas->LineTo(r.left, r.top);
    canvas->LineTo(r.right, r.top);
    if (thick) {
      canvas->Pen()->SetColor(light);
      canvas->LineTo(r.right, r.bottom);
      canvas->LineTo(r.left, r.bottom);
      // Moves in by a pixel on all sides, so that the next pass draws inside the last one.
      r = TRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    } else {
      // A flat frame closes in vertically only and keeps its full length.
      r = TRect{r.left, r.top + 1, r.right, r.bottom - 1};
    }
  }
}

void TRFBreakItemInfo::DrawRule(TCanvas* canvas, const TRFRuleGeometry& g, TColor color) const {
  canvas->Pen()->SetColor(color);
  canvas->Pen()->SetStyle(psInsideFrame);
  canvas->Brush()->SetStyle(bsClear);
  // Style 1 is a hollow rectangle and 2 a sunken frame; the others are drawn as a line around the
  // centre, where 3 and 4 pick their own line types and the rest a shared one.
  switch (Style) {
    case 1:
      canvas->Pen()->SetWidth(g.PenWidth);
      canvas->Rectangle(g.Left, g.Top, g.Right, g.Top + g.Width);
      break;
    case 2:
      canvas->Pen()->SetWidth(1);
      DrawSunkenFrame(canvas, TRect{g.Left, g.Top, g.Right - 1, g.Top + g.Width - 1}, g.Shadow, g.Light,
                      g.FrameLines);
      break;
    default:
      RFDrawSpecialLine(canvas, color, Style == 3 ? 1 : Style == 4 ? 3 : 0, 0, g.Centre, g.Right, g.Left, g.Width);
      break;
  }
  // Puts the pen style back, since psInsideFrame would otherwise remain for whatever is drawn next
  // on this canvas.
  canvas->Pen()->SetStyle(psSolid);
}

TColor TRFBreakItemInfo::RuleColor(TRFStyle* style) const {
  // A rule without a colour of its own follows text style 0, so the style list must not be empty.
  return Color != clNone ? Color : style->TextStyles()->GetItem(0)->Color;
}

void TRFBreakItemInfo::PaintFullLine(Integer left, Integer right, Integer yShift, Integer xShift,
                                     const TRFDrawLineInfo*, TRFStyle* style, TRFItemDrawStates state, TCanvas* canvas,
                                     Integer top) const {
  // The rule keeps 5 pixels clear on both sides and has its centre 5 below the top. With top 100,
  // no shift and LineWidth 3, the centre is 105, the bar runs from 104 to 107 and the selection
  // frame from 103 to 108.
  const Integer l = left - xShift + 5, r = right - xShift - 5, y = top - yShift + 5, w = LineWidth;
  DrawRule(canvas, {l, r, y, y - w / 2, w, 1, clBtnShadow, clBtnFace, 1}, RuleColor(style));
  canvas->Pen()->SetWidth(1);
  if (state & rfidsSelected) FrameBox(canvas, TRFRectItemInfo::SelectionColor(style, state), TRect{l, y - w / 2 - 1, r, y - w / 2 + w + 1});
}

// On paper the margins and the thickness are screen pixels; the frame is as many lines deep as a screen
// pixel is device pixels.
void TRFBreakItemInfo::Print(TCanvas* canvas, Integer x, Integer y, Integer rightX, bool, bool,
                             const TRFScreenDeviceRes& res, TControl*, TRFDrawLineInfo*, int, TRFColorMode colorMode,
                             TCustomRFData* document) {
  const Integer dx5 = RFScreenToDeviceX(5, res), w = RFScreenToDeviceY(LineWidth, res);
  const Integer y1 = y + RFScreenToDeviceY(5, res) - w / 2;
  // At 600 device and 96 screen pixels per inch the ratio is 6.25, so the frame is 6 lines deep.
  const int lines = static_cast<int>(std::nearbyint(static_cast<double>(res.ppiyDevice) / res.ppiyScreen));
  canvas->Pen()->SetMode(pmCopy);
  // The frame colours and the rule colour are converted for the colour mode before they reach the
  // shared drawing routine.
  DrawRule(canvas,
           {x + dx5, rightX - dx5, y1, y1, w, RFScreenToDeviceY(1, res),
            RFTextColorForColorMode(clBtnShadow, colorMode), RFTextColorForColorMode(clBtnHighlight, colorMode),
            lines},
           RFTextColorForColorMode(RuleColor(document->GetRFStyle()), colorMode));
}

AnsiString TRFRectItemInfo::GetVShiftCSS() const {
  const int height = GetImageHeight(nullptr);
  // The shift is exported for alignment 0 alone, and not while the image height is unknown (0).
  if (VShift == 0 || height == 0 || VAlign != 0) return {};
  // A relative shift is a percentage of the image height: height 40 and VShift 25 give 10. An
  // absolute one is written unchanged.
  return Format("vertical-align : %d", {VShiftAbs ? VShift : MulDiv(height, VShift, 100)});
}

void TRFRectItemInfo::GetRFFHeaderParams(TCustomRFData*, AnsiString& text) const { text = IntToStr(VAlign); }

bool TRFRectItemInfo::ReadRFFHeaderParams(const char* rest, TCustomRFData*, bool) {
  Integer n = 0;
  if (RestIsEmpty(rest)) n = 0;
  else if (!RFGetNumber(rest, n)) return false;
  VAlign = static_cast<Byte>(n);
  return true;
}

int TRFRectItemInfo::GetRFFExtraPropertyCount() const {
  // The conditions count as 0 or 1 and must stay the same as those in SaveRFFExtraProperties,
  // otherwise the header would announce a wrong number of lines. The default spacing is 1 and is
  // not saved.
  return TRFNonTextItemInfo::GetRFFExtraPropertyCount() + (Spacing != 1) + VShiftAbs + (VShift != 0);
}

void TRFRectItemInfo::SaveRFFExtraProperties(TStream* stream) const {
  TRFNonTextItemInfo::SaveRFFExtraProperties(stream);
  if (VShift != 0) RFFWriteExtraIntProperty(stream, rfepVShift, VShift);
  if (VShiftAbs) RFFWriteExtraIntProperty(stream, rfepVShiftAbs, 1);
  if (Spacing != 1) RFFWriteExtraIntProperty(stream, rfepSpacing, Spacing);
}

bool TRFRectItemInfo::SetExtraIntProperty(TRFExtraItemProperty key, Integer value) {
  switch (key) {
    case rfepVShift: VShift = value; return true;
    case rfepVShiftAbs: VShiftAbs = value != 0; return true;
    // A negative spacing, as from a damaged file, becomes 0.
    case rfepSpacing: Spacing = std::max<Integer>(0, value); return true;
    default: return TRFNonTextItemInfo::SetExtraIntProperty(key, value);
  }
}

bool TRFRectItemInfo::GetExtraIntProperty(TRFExtraItemProperty key, Integer& value) const {
  switch (key) {
    case rfepVShift: value = VShift; return true;
    case rfepVShiftAbs: value = VShiftAbs ? 1 : 0; return true;
    case rfepSpacing: value = Spacing; return true;
    default: return TRFNonTextItemInfo::GetExtraIntProperty(key, value);
  }
}

// ---- rule ----------------------------------------------------------------------------------------------------

bool TRFBreakItemInfo::QueryBoolInContext(int n, TRFStyle* style) const {
  // Turns down question 1, to which the base says yes, and leaves the others to the base.
  return n != 1 && TRFFullLineItemInfo::QueryBoolInContext(n, style);
}

void TRFBreakItemInfo::AssignItem(const TCustomRFItemInfo& source) {
  if (auto* s = dynamic_cast<const TRFBreakItemInfo*>(&source)) {
    LineWidth = s->LineWidth;
    Color = s->Color;
    Style = s->Style;
  }
  TRFFullLineItemInfo::AssignItem(source);
}

AnsiString TRFBreakItemInfo::AsText(int lineWidth, TCustomRFData*, bool) const {
  // At least one character is returned, even for a width of 0 or less, which also keeps the cast
  // to an unsigned length from producing a huge number.
  return AnsiString(static_cast<std::size_t>(std::max(lineWidth, 1)), LineWidth <= 1 ? '-' : '=');
}

void TRFBreakItemInfo::SaveToHTML(TStream* stream, TCustomRFData* document, bool css, TRFHTMLSaveOptions options,
                                  const TRFHTMLSaveContext&) const {
  AnsiString hint;
  if (!Hint.empty()) hint = RFTextForHTML(RFMakeHintAttribute(1, RFEscapeHTMLAttribute(Hint, false)), options,
                                          document->GetRFStyle()) + " ";
  AnsiString cssText;
  // Dotted and dashed rules can be expressed in CSS only; without it they are exported as ordinary
  // ones.
  if (css || (options & rfsoPageBreaks)) {
    if (Color != clNone) cssText = "color : " + RFColorToHtml(Color);
    if (Style == 3) RFAppendWithSeparator(cssText, "border-style: dotted", "; ");
    if (Style == 4) RFAppendWithSeparator(cssText, "border-style: dashed", "; ");
  }
  const AnsiString noshade = RFHtmlBoolAttr("noshade", options), size = RFIntToHtmlAttr(LineWidth, options),
                   end = RFEmptyTagEnd(options);
  // Three forms: a style attribute when CSS text was collected, a color attribute when just a
  // colour is known, and otherwise the bare size. The CSS text may be empty even with css set, for
  // instance for a solid rule without a colour.
  if (!cssText.empty())
    RFWriteString(stream, Format("<hr %s size=%s %sstyle=\"%s\"%s>", {noshade, size, hint, cssText, end}));
  else if (Color != clNone)
    RFWriteString(stream, Format("<hr %s size=%s %scolor=%s%s>", {noshade, size, hint, RFColorToHtml(Color, true), end}));
  else
    RFWriteString(stream, Format("<hr %s %ssize=%s%s>", {noshade, hint, size, end}));
}

void TRFBreakItemInfo::SaveRTF(TStream* stream, TCustomRFData*, TRFColorList* colors, int level,
                               double twipsPerPixel) const {
  // Inside tables the nesting level must be repeated after each \pard, because that word resets
  // the paragraph properties and would take the paragraph out of its cell.
  const AnsiString nesting = level == 0 ? "" : level == 1 ? "\\intbl\\itap1" : Format("\\itap%d", {level});
  // A 2-pixel rule at 15 twips per pixel is 30 twips wide.
  const int width = static_cast<int>(std::nearbyint(LineWidth * twipsPerPixel));
  // Entry 0 is RTF's automatic colour. Another colour must already be in the list, since it is
  // looked up here and not added.
  const int color = Color == clNone ? 0 : colors->IndexOf(Color);
  // RTF gets the rule as an empty paragraph with a bottom border. The font size \fs6 is 3 points
  // and keeps that paragraph low, and the second \pard stops the border from passing to the next
  // paragraph.
  RFWriteString(stream, Format("\\pard%s\\plain\\fs6\\brdrb\\brdrs\\brdrw%d\\brdrcf%d\\par\\pard%s",
                               {nesting, width, color, nesting}));
}

void TRFBreakItemInfo::GetRFFHeaderParams(TCustomRFData*, AnsiString& text) const {
  // Colour, style and width, in the order in which ReadRFFHeaderParams takes them.
  text = Format("%d %d %d", {static_cast<int>(Color), static_cast<int>(Style), static_cast<int>(LineWidth)});
}

bool TRFBreakItemInfo::ReadRFFHeaderParams(const char* rest, TCustomRFData*, bool) {
  if (RestIsEmpty(rest)) {
    Color = clNone;
    Style = 0;
    LineWidth = 1;
    return true;
  }
  // The numbers go into locals first, so a header that breaks off halfway is refused without
  // leaving the rule partly changed.
  Integer color = 0, style = 0, width = 0;
  if (!RFGetNumber(rest, color) || !RFGetNumber(rest, style) || !RFGetNumber(rest, width)) return false;
  Color = color;
  Style = static_cast<Byte>(style);
  LineWidth = static_cast<Byte>(width);
  return true;
}

void TRFBreakItemInfo::SaveRFF(TStream* stream, TCustomRFData* document, int, int paraNo, bool) const {
  // Count and lines come from the same pair of virtual methods, which keeps header and body in
  // step.
  WriteRFFHeader(stream, document, GetRFFExtraPropertyCount(), paraNo, ItemFlags);
  SaveRFFExtraProperties(stream);
}

// ---- tab -----------------------------------------------------------------------------------------------------

bool TRFTabItemInfo::QueryBool(int n) const { return n == 3 || n == 5 || n == 12 || TRFRectItemInfo::QueryBool(n); }

bool TRFTabItemInfo::QueryBoolInContext(int n, TRFStyle* style) const {
  // Comes before the base is asked, because the base would answer yes.
  if (n == 1) return false;
  return n == 6 || TRFRectItemInfo::QueryBoolInContext(n, style);
}

AnsiString TRFTabItemInfo::AsText(int, TCustomRFData*, bool) const { return "\t"; }

void TRFTabItemInfo::Paint(Integer x, Integer y, const TRFDrawLineInfo*, TRFStyle* style,
                           TRFItemDrawStates state, TCanvas* canvas) const {
  // Selection and focus bits are handed on unchanged, so this mask needs the rfids and rftds
  // constants to agree on their values. Hover is translated separately below.
  const TRFTextDrawStates flags = state & (rftdsSelected | rftdsControlFocused);
  DrawTab(canvas, x, y, style, flags | ((state & rfidsHover) ? rftdsHover : 0), state & rfidsStylePPI,
          state & rfidsRTL, state & rfidsShowSpecialCharacters, false, rfcmColor);
}

void TRFTabItemInfo::Print(TCanvas* canvas, Integer x, Integer y, Integer, bool, bool, const TRFScreenDeviceRes&,
                           TControl*, TRFDrawLineInfo*, int, TRFColorMode colorMode,
                           TCustomRFData* document) {
  // On paper the flags are 0 and the arrow is off, so neither selection nor hover nor special
  // characters get printed; the leader and the text decorations still do.
  DrawTab(canvas, x, y, document->GetRFStyle(), 0, document->GetDocumentFlags() & dfUseStylePPI, false,
          false, true, colorMode);
}

namespace {

// The tab arrow centred in the rectangle, pointing left for right-to-left text.
void DrawTabArrow(TCanvas* canvas, const TRect& r, bool rightToLeft) {
  // The shaft follows the tab's width within 5 to 10 pixels. For a tab from 0 to 40, a is 10 and c
  // is 25; LineTo leaves out its end point 14, so pixels 15 to 25 are drawn.
  const int a = std::clamp<int>(r.right - r.left, 5, 10);
  const int c = (r.right + r.left + a) / 2, m = (r.top + r.bottom) / 2;
  canvas->Pen()->SetColor(canvas->Font()->Color());
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(psSolid);
  canvas->MoveTo(c, m);
  canvas->LineTo(c - a - 1, m);
  auto stroke = [&](int sx, int from, int to) {
    canvas->MoveTo(sx, from);
    canvas->LineTo(sx, to);
  };
  // The head sits at the right end, or at the left end for right-to-left text, and step leads from
  // the tip back along the shaft. Three strokes, 3, 5 and 5 pixels tall, form it.
  const int head = rightToLeft ? c - a : c;
  const int step = rightToLeft ? 1 : -1;
  stroke(head + step, m - 1, m + 2);
  stroke(head + 2 * step, m - 2, m + 3);
  stroke(head + 3 * step, m - 2, m + 3);
}

}  // namespace

void TRFTabItemInfo::DrawTab(TCanvas* canvas, Integer x, Integer y, TRFStyle* style,
                             DWORD flags, bool customPPI, bool rightToLeft, bool showSpecial,
                             bool printing, TRFColorMode colorMode) const {
  const Integer s = RFActualStyleForPara(style, TextStyleNo, ParaNo);
  // Without a valid text style there is neither font nor colour, so nothing is drawn.
  if (!style || s < 0 || s >= style->TextStyles()->Count()) return;
  const TFontInfo* font = style->TextStyles()->GetItem(s);
  style->ApplyStyleColor(canvas, s, flags, printing, colorMode);
  style->ApplyStyle(canvas, s, rfbdUnspecified, customPPI, 0, false);
  // The background must come first, as the lines, the arrow and the leader are drawn over it. A
  // clear brush or clNone leaves what lies behind visible.
  if (canvas->Brush()->Color() != clNone && canvas->Brush()->Style() != bsClear)
    canvas->FillRect(TRect{x, y, x + Width, y + Height});
  const TFontStyles fontStyle = canvas->Font()->Style();
  if (fontStyle.Contains(fsUnderline) || fontStyle.Contains(fsStrikeOut) || font->StyleEx.Contains(rffsOverline)) {
    // Windows provides these metrics for outline fonts; for others the pointer is null, the
    // thickness is derived from the font size, and the strikeout below is left out.
    const std::unique_ptr<OUTLINETEXTMETRIC> otm = RFGetOutlineTextMetrics(canvas);
    const int thickness = otm ? std::max<int>(1, otm->otmsUnderscoreSize) : RFUnderlineWidth(canvas->Font()->Size());
    const TColor fontColor = canvas->Font()->Color();
    if (fontStyle.Contains(fsUnderline)) {
      TColor color = fontColor;
      // A selected tab keeps the selection's font colour for its underline. Otherwise the style's
      // underline colour applies, then its text colour, and a hover colour overrides both.
      if (!(flags & rftdsSelected)) {
        color = font->UnderlineColor != clNone ? font->UnderlineColor : font->Color;
        if ((flags & rftdsHover) && font->HoverUnderlineColor != clNone) color = font->HoverUnderlineColor;
      }
      // The underscore position is relative to the baseline and negative below it. With y 0,
      // ascent 12, thickness 2 and position -2, the centre is 12 + 1 + 2 = 15. Without metrics the
      // line rests on the bottom of the tab.
      const int centre = otm ? y + otm->otmTextMetrics.tmAscent + thickness / 2 - otm->otmsUnderscorePosition
                             : y + Height - thickness / 2;
      RFDrawUnderline(canvas, font->UnderlineType, color, thickness, centre, x + Width + 1, x - 1);
    }
    if (font->StyleEx.Contains(rffsOverline))
      RFDrawSpecialLine(canvas, fontColor, 0, 0, y - thickness / 2, x + Width, x, thickness);
    if (fontStyle.Contains(fsStrikeOut) && otm) {
      const int size = std::max<int>(1, static_cast<int>(otm->otmsStrikeoutSize));
      canvas->Pen()->SetColor(fontColor);
      canvas->Pen()->SetStyle(psInsideFrame);
      canvas->Pen()->SetWidth(size);
      const int centre = y + otm->otmTextMetrics.tmAscent + size / 2 - otm->otmsStrikeoutPosition;
      // Reaches one pixel beyond the tab on both sides, as the underline does.
      canvas->MoveTo(x - 1, centre);
      canvas->LineTo(x + Width + 1, centre);
      canvas->Pen()->SetWidth(1);
    }
    canvas->Pen()->SetStyle(psSolid);
  }
  if (showSpecial) DrawTabArrow(canvas, TRect{x, y, x + Width, y + Height}, rightToLeft);
  if (Leader.empty()) return;
  // Selects the text style again before measuring, so that the width found is that of the
  // characters drawn below.
  style->ApplyStyle(canvas, s, rfbdUnspecified, customPPI, 0, false);
  const int w = canvas->TextWidth(Leader);
  // A width of 0 would keep the loop below from advancing, and it would not end.
  if (w <= 0) return;
  canvas->Brush()->SetStyle(bsClear);
  // Leaves one leader width free at either end: for a width of 50 and a leader of 10, copies start
  // at 10, 20 and 30.
  for (Integer at = x + w; at + w <= x + Width - w; at += w)
    TextOut(canvas->Handle(), at, y, Leader.data(), static_cast<int>(Leader.size()));
}

void TRFTabItemInfo::FlagUsedStyles(TRFStyleUsage& usage) const {
  TRFRectItemInfo::FlagUsedStyles(usage);
  // A tab refers to a text style besides its paragraph style. Left unmarked, that style would look
  // unused.
  MarkTextStyle(usage, TextStyleNo);
}

void TRFTabItemInfo::RemapStyleNumbers(const TRFStyleRenumbering& map) {
  TRFRectItemInfo::RemapStyleNumbers(map);
  RemapTextStyle(map, TextStyleNo);
}

void TRFTabItemInfo::SaveToHTML(TStream* stream, TCustomRFData* document, bool, TRFHTMLSaveOptions options,
                                const TRFHTMLSaveContext&) const {
  TRFStyle* style = document->GetRFStyle();
  // Without a positive SpacesInTab in the style, a tab counts as 8 columns.
  const int n = style && style->SpacesInTab > 0 ? style->SpacesInTab : 8;
  // Browsers collapse runs of plain spaces, so a space is paired with a non-breaking one; the pair
  // makes 2 columns.
  AnsiString piece = " &nbsp;";
  int count = 2;
  if (!Leader.empty()) {
    piece = RFTextToHtml(RFTextForHTML(Leader, options, style), false);
    // Counts the characters of the leader itself, not of its HTML text, where one character may
    // turn into a longer entity.
    count = static_cast<int>(Leader.size());
  }
  // Rounds up so that the tab is filled: 8 columns take 4 pairs of spaces, and a leader of 3
  // characters is written 3 times.
  for (int i = 0; i < (n + count - 1) / count; ++i) RFWriteString(stream, piece);
}

void TRFTabItemInfo::SaveRTF(TStream* stream, TCustomRFData*, TRFColorList*, int, double) const {
  // The trailing space ends the control word, and RTF readers do not show it.
  RFWriteString(stream, "\\tab ");
}

void TRFTabItemInfo::GetRFFHeaderParams(TCustomRFData* document, AnsiString& text) const {
  // The style is saved by name or by number, depending on the document's RFF options.
  RFFTextStyleToText(document->GetRFStyle(), document->GetRFFOptions() & rffoUseStyleNames, TextStyleNo, text);
}

bool TRFTabItemInfo::ReadRFFHeaderParams(const char* rest, TCustomRFData* document, bool utf8) {
  if (RestIsEmpty(rest)) return true;
  bool byName = false;
  int number = 0;
  // The reader accepts a style given by number or by name. On failure TextStyleNo is not touched,
  // and a header without a reference keeps it as well.
  if (!RFReadTextStyleRef(document->GetRFStyle(), rest, number, byName, utf8)) return false;
  TextStyleNo = number;
  return true;
}

void TRFTabItemInfo::SaveRFF(TStream* stream, TCustomRFData* document, int, int paraNo, bool) const {
  // hint and delete protection travel as with every non-text item
  WriteRFFHeader(stream, document, TRFNonTextItemInfo::GetRFFExtraPropertyCount(), paraNo, ItemFlags);
  // Names the same class as the count in the header above. The rectangular layer is bypassed in
  // both places, so shift and spacing are not saved for a tab; changing one call alone would break
  // the line count.
  TRFNonTextItemInfo::SaveRFFExtraProperties(stream);
}

// ---- start-up ------------------------------------------------------------------------------------------------

void RFRegisterItemClasses() {
  // Until this has run, CreateRichFlowItem returns null for kinds whose class is not set.
  RFTextItemClass = TRFTextItemInfo::StaticClass();
  RFSetBuiltInItemClass(rfsBreak, TRFBreakItemInfo::StaticClass());
  RFSetBuiltInItemClass(rfsTab, TRFTabItemInfo::StaticClass());
  RFSetBuiltInItemClass(rfsPicture, TRFGraphicItemInfo::StaticClass());
  RFSetBuiltInItemClass(rfsHotPicture, TRFHotGraphicItemInfo::StaticClass());
  RFSetBuiltInItemClass(rfsBullet, TRFBulletItemInfo::StaticClass());
  RFSetBuiltInItemClass(rfsHotspot, TRFHotspotItemInfo::StaticClass());
  RFSetBuiltInItemClass(rfsListMarker, TRFMarkerItemInfo::StaticClass());
  RFSetBuiltInItemClass(rfsComponent, TRFControlItemInfo::StaticClass());
  RFPngGraphicClass = TPngImage::StaticClass();
  // These kinds lie below the fixed array and go through the general registration. Running the
  // function twice is accepted, but it throws if another class already holds one of the numbers.
  RegisterRichFlowItemClass(rfsLabel, TRFLabelItemInfo::StaticClass());
  RegisterRichFlowItemClass(rfsSequence, TRFSeqItemInfo::StaticClass());
  RegisterRichFlowItemClass(rfsEndnote, TRFEndnoteItemInfo::StaticClass());
  RegisterRichFlowItemClass(rfsFootnote, TRFFootnoteItemInfo::StaticClass());
  RegisterRichFlowItemClass(rfsNoteReference, TRFNoteReferenceItemInfo::StaticClass());
  RegisterClasses({TBitmap::StaticClass(), TIcon::StaticClass(), TMetafile::StaticClass(),
                   TJPEGImage::StaticClass(), TPngImage::StaticClass()});
}

}  // namespace qz
