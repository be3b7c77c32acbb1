/*
 * Implements two inline text fields, a label and a numbered sequence field built on it, plus the
 * list that numbers the sequence fields. A label is measured and drawn as one unit in its text
 * style; its screen size is cached by UpdateSize, and SizeValid is cleared when the number text or
 * minimum width changes and after loading. For sequence fields the list's Renumber sets Counter,
 * UpdateText turns it into LabelText, and the inherited label code shows it. The record methods
 * know each line by its position, so saving and reading must keep the same order.
 */
#include "richtext/model/RFLabelItems.h"

#include "richtext/model/DLines.h"
#include "richtext/model/RFData.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFHTMLExport.h"

#include "platform/gui/Gdi.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

namespace {

AnsiString Unescaped(const AnsiString& line, bool utf8) {
  AnsiString text;
  RFFUnescapeEx(line, utf8, text);
  return text;
}

AnsiString Escaped(const AnsiString& text) {
  AnsiString escaped;
  RFFEscape(text, escaped);
  return escaped;
}

}  // namespace

// ---- label ---------------------------------------------------------------------------------------------------

TRFLabelItemInfo::TRFLabelItemInfo() { StyleNo = rfsLabel; }

// Ownership of the new item passes to the caller. The document may be null; UseStylePPI is then
// false until AfterAttach sets it from a real document.
TRFLabelItemInfo* TRFLabelItemInfo::CreateLabel(TCustomRFData* document, const AnsiString& text,
                                                Integer textStyleNo) {
  auto* item = new TRFLabelItemInfo;
  item->TextStyleNo = textStyleNo;
  item->LabelText = text;
  item->SetDocument(document);
  item->UseStylePPI = document && (document->GetDocumentFlags() & dfUseStylePPI);
  return item;
}

bool TRFLabelItemInfo::QueryBool(int n) const {
  // The yes to 5 is what makes RFItemsText take the label's AsText into the collected text.
  if (n == 3 || n == 5) return true;
  if (n == 12) return !ProtectTextStyleNo;
  return TRFRectItemInfo::QueryBool(n);
}

bool TRFLabelItemInfo::QueryBoolInContext(int n, TRFStyle* style) const {
  switch (n) {
    // The answer depends on the highlight mode because DrawLabel looks at rfidsCurrent only under
    // rffhCurrent.
    case 0: return style->FieldHighlightType == rffhCurrent;
    case 1: return false;
    case 2: case 3: case 5: return InStyleSheet(style) && style->TextStyles()->GetItem(TextStyleNo)->Jump;
    // Asking question 2 first makes sure that TextStyleNo lies inside the style sheet before it is
    // used for the hover test, and limits hover to jump styles.
    case 4: return QueryBoolInContext(2, style) && style->IsStyleHoverSensitive(TextStyleNo);
    case 6: return true;
    default: return TRFRectItemInfo::QueryBoolInContext(n, style);
  }
}

void TRFLabelItemInfo::AfterAttach(TCustomRFData* document, int index) {
  SetDocument(document);
  UseStylePPI = document && (document->GetDocumentFlags() & dfUseStylePPI);
  TRFRectItemInfo::AfterAttach(document, index);
}

void TRFLabelItemInfo::ReattachToDocument(int index, TCustomRFData* document) {
  TRFRectItemInfo::ReattachToDocument(index, document);
  SetDocument(document);
}

// The size depends on the text style as well as on the label's own fields, so whatever was
// measured during loading is dropped and the next use measures again.
void TRFLabelItemInfo::AfterLoading(int format) {
  TRFRectItemInfo::AfterLoading(format);
  SizeValid = false;
}

// Cursor 0 means the label has no cursor of its own: the control's cursor stays as it is and the
// result is false. Otherwise the result is true, even when the document has no parent control to
// set it on.
bool TRFLabelItemInfo::ItemMouseMoveAt(TShiftState shift, Integer x, Integer y, int itemNo, TCustomRFData* document) {
  TRFRectItemInfo::ItemMouseMoveAt(shift, x, y, itemNo, document);
  if (Cursor == 0) return false;
  if (TWinControl* control = document->GetParentControl()) control->SetCursor(Cursor);
  return true;
}

void TRFLabelItemInfo::SetMinWidth(Integer value) {
  // MinWidth is part of the cached Width, so a real change must clear the cache, while setting the
  // same value again costs no new measurement.
  if (value == MinWidth) return;
  MinWidth = value;
  SizeValid = false;
}

// Guards the use of TextStyleNo as an index and accepts a null style. With three text styles, 0 to
// 2 pass, while -1 and 3 fail; drawing then does nothing and measuring gives zero.
bool TRFLabelItemInfo::InStyleSheet(const TRFStyle* style) const {
  return style && TextStyleNo >= 0 && TextStyleNo < style->TextStyles()->Count();
}

// On false the canvas is untouched, so a caller must not go on to read font metrics from it.
bool TRFLabelItemInfo::ApplyTextStyle(TCanvas* canvas, TCustomRFData* document) const {
  TRFStyle* style = document ? document->GetRFStyle() : nullptr;
  if (!InStyleSheet(style)) return false;
  style->ApplyStyle(canvas, TextStyleNo, rfbdUnspecified, document->GetDocumentFlags() & dfUseStylePPI, 0, false);
  return true;
}

// Callable from const methods because it changes only the cached measurements. Without a document
// or style sheet the old values stay; with a style number outside the sheet they become zero. In
// both cases SizeValid stays false, so the next call tries again.
void TRFLabelItemInfo::UpdateSize() const {
  TRFStyle* style = Document ? Document->GetRFStyle() : nullptr;
  if (SizeValid || !style) return;
  if (!InStyleSheet(style)) {
    Width = Height = Descent = 0;
    return;
  }
  TBitmap screen;  // a memory context of the screen's resolution
  screen.SetSize(1, 1);
  TCanvas* canvas = screen.Canvas();
  style->ApplyStyle(canvas, TextStyleNo, rfbdUnspecified, UseStylePPI, 0, false);
  TEXTMETRIC tm{};
  GetTextMetrics(canvas->Handle(), &tm);
  Descent = tm.tmDescent;
  // The height comes from the font and not from the text, so an empty label is still one line
  // high.
  Height = tm.tmHeight;
  // With MinWidth 60, a text 40 pixels wide gives 60 and one 80 pixels wide gives 80.
  Width = std::max<Integer>(canvas->TextWidth(LabelText), MinWidth);
  SizeValid = true;
}

Integer TRFLabelItemInfo::GetMinWidth(const TRFScreenDeviceRes* res, TCanvas*, TCustomRFData*) const {
  UpdateSize();
  // MinWidth is applied again because Width may still be unmeasured, or zero for a style outside
  // the sheet.
  const Integer w = std::max(Width, MinWidth);
  return res ? RFScreenToDeviceX(w, *res) : w;
}

void TRFLabelItemInfo::Paint(Integer x, Integer y, const TRFDrawLineInfo*, TRFStyle* style,
                             TRFItemDrawStates state, TCanvas* canvas) const {
  UpdateSize();
  DrawLabel(TRect{x, y, x + Width, y + Height}, canvas, LabelText, rfcmColor, style, state);
}

void TRFLabelItemInfo::Print(TCanvas* canvas, Integer x, Integer y, Integer, bool, bool, const TRFScreenDeviceRes& res,
                             TControl*, TRFDrawLineInfo* drawItem, int, TRFColorMode colorMode,
                             TCustomRFData* document) {
  UpdateSize();
  // The box is the screen size scaled to the device, not a new measurement. The state passed on
  // holds rfidsStylePPI at most, so selection, hover and the current-field highlight do not print,
  // whereas an rffhAlways highlight does.
  const TRect rect{x, y, x + RFScreenToDeviceX(Width, res), y + RFScreenToDeviceY(Height, res)};
  DrawLabel(rect, canvas, GetPrintText(document, drawItem), colorMode, document->GetRFStyle(),
            (document->GetDocumentFlags() & dfUseStylePPI) ? rfidsStylePPI : 0);
}

void TRFLabelItemInfo::MeasureForDocument(Integer availableWidth, TRFDrawLineInfo* drawItem, int reformatFlag,
                                          int resizeFlag, Integer& descent, Integer& xShift,
                                          const TRFScreenDeviceRes* res, TCustomRFData* document, TCanvas* canvas,
                                          bool printing) {
  TRFRectItemInfo::MeasureForDocument(availableWidth, drawItem, reformatFlag, resizeFlag, descent, xShift, res,
                                      document, canvas, printing);
  // Without res, or when both resolutions agree on both axes, the cached screen size is exact
  // enough to use directly. Otherwise the text is measured on the target canvas, since glyph
  // widths are rounded at each resolution and do not scale exactly.
  if (!res || (res->ppixScreen == res->ppixDevice && res->ppiyScreen == res->ppiyDevice)) {
    UpdateSize();
    drawItem->SetSize(Width, Height);
    descent = Descent;
    return;
  }
  const SIZE size = MeasureText(canvas, GetMeasureText(document), document, descent);
  drawItem->SetSize(size.cx, size.cy);
}

// Measures the text that Print draws, from GetPrintText, whereas MeasureForDocument goes by
// GetMeasureText; the two may differ. The descent is not needed here and is dropped.
Integer TRFLabelItemInfo::MeasureTextWidth(TCanvas* canvas, const TRFDrawLineInfo* drawItem,
                                           TCustomRFData* document) const {
  Integer descent = 0;
  return MeasureText(canvas, GetPrintText(document, drawItem), document, descent).cx;
}

void TRFLabelItemInfo::DrawLabel(const TRect& rect, TCanvas* canvas, const AnsiString& text, TRFColorMode colorMode,
                                 TRFStyle* style, TRFItemDrawStates state) const {
  if (!InStyleSheet(style)) return;
  const bool selected = state & rfidsSelected;
  // Selected and hover are translated between the two flag sets, but the focus bit is passed
  // through unchanged, so it must have the same value in both.
  const TRFTextDrawStates colors = (selected ? rftdsSelected : 0) | (state & rfidsControlFocused) |
                                   ((state & rfidsHover) ? rftdsHover : 0);
  style->ApplyStyle(canvas, TextStyleNo, rfbdUnspecified, state & rfidsStylePPI, 0, false);
  style->ApplyStyleColor(canvas, TextStyleNo, colors, false, colorMode);
  // Must follow ApplyStyleColor, as it replaces the brush chosen there. Selection takes precedence
  // over the highlight, and rffhCurrent needs the label to be current and the control focused.
  if (!selected && (style->FieldHighlightType == rffhAlways ||
                    (style->FieldHighlightType == rffhCurrent && (state & rfidsCurrent) &&
                     (state & rfidsControlFocused)))) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(style->FieldHighlightColor);
  }
  if (canvas->Brush()->Style() != bsClear) canvas->FillRect(rect);
  RECT r = rect;
  // Alignment shows only where the box is wider than the text, as MinWidth can make it; any value
  // other than 1 or 2 aligns left. DT_NOCLIP lets a text wider than the box run past its edge
  // instead of being cut.
  const UINT align = Alignment == 1 ? UINT(DT_RIGHT) : Alignment == 2 ? UINT(DT_CENTER) : 0;
  DrawText(canvas->Handle(), text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_NOCLIP | align);
  // A solid brush left behind would give later drawing on this canvas a background it did not ask
  // for.
  canvas->Brush()->SetStyle(bsClear);
}

// Combines the width of the text with the height of the font, so all texts in one style are
// equally high. The canvas keeps the label's style afterwards; if the style cannot be applied,
// size and descent are zero.
SIZE TRFLabelItemInfo::MeasureText(TCanvas* canvas, const AnsiString& text, TCustomRFData* document,
                                   Integer& descent) const {
  descent = 0;
  if (!ApplyTextStyle(canvas, document)) return SIZE{0, 0};
  TEXTMETRIC tm{};
  GetTextMetrics(canvas->Handle(), &tm);
  descent = tm.tmDescent;
  SIZE size{0, 0};
  GetTextExtentPoint32(canvas->Handle(), text.data(), static_cast<int>(text.size()), &size);
  return SIZE{size.cx, tm.tmHeight};
}

int TRFLabelItemInfo::GetImageWidth(TRFStyle*) const {
  UpdateSize();
  return Width;
}

int TRFLabelItemInfo::GetImageHeight(TRFStyle*) const {
  UpdateSize();
  return Height;
}

void TRFLabelItemInfo::AssignItem(const TCustomRFItemInfo& source) {
  // A source of another kind passes on only what the base class copies. A sequence field also
  // matches here, being a label itself. The document and UseStylePPI are not taken over here, as
  // they come from attaching.
  if (auto* s = dynamic_cast<const TRFLabelItemInfo*>(&source)) {
    TextStyleNo = s->TextStyleNo;
    LabelText = s->LabelText;
    ProtectTextStyleNo = s->ProtectTextStyleNo;
    SetMinWidth(s->MinWidth);
    Alignment = s->Alignment;
    Cursor = s->Cursor;
  }
  TRFRectItemInfo::AssignItem(source);
}

AnsiString TRFLabelItemInfo::AsText(int, TCustomRFData*, bool) const { return LabelText; }

void TRFLabelItemInfo::SaveToHTML(TStream* stream, TCustomRFData* document, bool, TRFHTMLSaveOptions options,
                                  const TRFHTMLSaveContext&) const {
  const AnsiString html = RFTextToHtml(LabelText, false);
  RFWriteString(stream, RFCodePageTextForHTML(html, document->GetStyleCodePage(TextStyleNo), options, document->GetRFStyle()));
}

void TRFLabelItemInfo::SaveRTF(TStream* stream, TCustomRFData*, TRFColorList*, int, double) const {
  RFWriteString(stream, RFMakeRTFString(LabelText, false, false));
}

void TRFLabelItemInfo::FlagUsedStyles(TRFStyleUsage& usage) const {
  TRFRectItemInfo::FlagUsedStyles(usage);
  RFMarkStyleInUse(usage.TextStylesInUse.get(), TextStyleNo);
}

// TextStyleNo is an index, so after the style sheet is renumbered it would point to a different
// style without this step.
void TRFLabelItemInfo::RemapStyleNumbers(const TRFStyleRenumbering& map) {
  TRFRectItemInfo::RemapStyleNumbers(map);
  TextStyleNo = RFRemapStyleNo(map.TextStyles.get(), TextStyleNo);
}

// Writes exactly four lines, in the order of ReadStyleLine's indexes 0 to 3. Both SaveRFF methods
// count these four in their record headers, so a further line here means changing both totals and
// both readers.
void TRFLabelItemInfo::SaveStyleLines(TStream* stream, TCustomRFData* document) const {
  AnsiString ref;
  RFFTextStyleToText(document->GetRFStyle(), document->GetRFFOptions() & rffoUseStyleNames, TextStyleNo, ref);
  RFWriteLine(stream, ref);
  RFWriteLine(stream, IntToStr(MinWidth));
  RFWriteLine(stream, IntToStr(Alignment));
  RFWriteLine(stream, ProtectTextStyleNo ? "protect" : "no-protect");
}

void TRFLabelItemInfo::ReadStyleLine(int index, const AnsiString& line, TCustomRFData* document, bool utf8) {
  switch (index) {
    case 0: {
      const char* cursor = line.c_str();
      int number = 0;
      bool byName = false;
      // A reference that cannot be resolved leaves the current TextStyleNo in place.
      if (RFReadTextStyleRef(document->GetRFStyle(), cursor, number, byName, utf8)) TextStyleNo = number;
      break;
    }
    case 1: SetMinWidth(StrToInt(line)); break;
    case 2: Alignment = static_cast<Byte>(StrToInt(line)); break;
    // Any word other than "protect" reads as unprotected.
    default: ProtectTextStyleNo = line == "protect";
  }
}

bool TRFLabelItemInfo::ReadRFFLine(const AnsiString& line, TCustomRFData* document, int lineNo, int, int,
                                   bool utf8) {
  if (lineNo == 0) LabelText = Unescaped(line, utf8);
  else if (lineNo <= 4) ReadStyleLine(lineNo - 1, line, document, utf8);
  else if (lineNo == 5) {
    ItemText = line;
    SetDocument(document);
  } else ReadRFFExtraProperty(line, utf8);
  return true;
}

void TRFLabelItemInfo::SaveRFF(TStream* stream, TCustomRFData* document, int, int paraNo,
                               bool forceSameAsPrev) const {
  // The 6 stands for the text, four style lines and ItemText; the header's count must equal the
  // lines written below it.
  WriteRFFHeader(stream, document, GetRFFExtraPropertyCount() + 6, paraNo,
                 RFFItemFlagsForSave(ItemFlags, forceSameAsPrev));
  RFWriteLine(stream, Escaped(LabelText));
  SaveStyleLines(stream, document);
  RFWriteLine(stream, ItemText);
  SaveRFFExtraProperties(stream);
}

// ---- sequence field ------------------------------------------------------------------------------------------

TRFSeqItemInfo::TRFSeqItemInfo() { StyleNo = rfsSequence; }

// LabelText is not set here: the number appears once Renumber has reached the item in its list. An
// empty name gets a fixed default, so unnamed fields count together as one sequence.
TRFSeqItemInfo* TRFSeqItemInfo::CreateSeq(TCustomRFData* document, const AnsiString& seqName, TRFSeqType numberType,
                                          Integer textStyleNo, Integer startFrom, bool reset) {
  auto* item = new TRFSeqItemInfo;
  item->TextStyleNo = textStyleNo;
  item->SetDocument(document);
  item->UseStylePPI = document && (document->GetDocumentFlags() & dfUseStylePPI);
  item->StartFrom = startFrom;
  item->Reset = reset;
  item->SeqName = seqName.empty() ? AnsiString("trichflow") : seqName;
  item->SetNumberType(numberType);
  return item;
}

// SameText ignores case, so "Figure" and "figure" share one count.
bool TRFSeqItemInfo::SameSequence(const TRFSeqItemInfo& other) const { return SameText(SeqName, other.SeqName); }

void TRFSeqItemInfo::AssignItem(const TCustomRFItemInfo& source) {
  // Counter and ListIndex are not copied, because they follow from the item's place in a list and
  // not from its settings.
  if (auto* s = dynamic_cast<const TRFSeqItemInfo*>(&source)) {
    SetNumberType(s->GetNumberType());
    StartFrom = s->StartFrom;
    Reset = s->Reset;
    SeqName = s->SeqName;
    FormatString = s->FormatString;
  }
  TRFLabelItemInfo::AssignItem(source);
}

void TRFSeqItemInfo::DetachFromDocument(TCustomRFData* document) {
  TRFLabelItemInfo::DetachFromDocument(document);
  if (document) document->UnregisterSeqItem(this, false);
}

// The document must not be null here, although DetachFromDocument accepts that. Registration comes
// last, when the item already knows its document.
void TRFSeqItemInfo::ReattachToDocument(int index, TCustomRFData* document) {
  TRFLabelItemInfo::ReattachToDocument(index, document);
  document->RegisterSeqItem(index);
}

AnsiString TRFSeqItemInfo::FormatNumberText(Integer number) const {
  AnsiString text;
  switch (GetNumberType()) {
    case rfseqDecimal: text = IntToStr(number); break;
    case rfseqLowerAlpha: text = LowerCase(RFIntToAlpha(number)); break;
    case rfseqUpperAlpha: text = UpperCase(RFIntToAlpha(number)); break;
    case rfseqLowerRoman: text = LowerCase(RFIntToRoman(number)); break;
    case rfseqUpperRoman: text = UpperCase(RFIntToRoman(number)); break;
  }
  // The number is passed as a string, so the format needs %s even for decimals: "(%s)" with 4 in
  // lower Roman gives "(iv)". A format that raises an exception is shown as it stands, so a bad
  // one cannot stop renumbering.
  if (FormatString.empty()) return text;
  try {
    return Format(FormatString, {text});
  } catch (const Exception&) {
    return FormatString;
  }
}

void TRFSeqItemInfo::UpdateText() {
  LabelText = FormatNumberText(Counter);
  SizeValid = false;
}

// ListIndex is only a hint, which inserting or removing other items can make stale. It is trusted
// if the list still holds this item there; otherwise a linear search renews it. The result is -1
// for a null list or an item not in the list.
int TRFSeqItemInfo::GetIndexInList(TList* list) {
  if (!list) return -1;
  if (ListIndex < 0 || ListIndex >= list->Count() || list->Get(ListIndex) != this) ListIndex = list->IndexOf(this);
  return ListIndex;
}

void TRFSeqItemInfo::SaveRTF(TStream* stream, TCustomRFData* document, TRFColorList*, int, double) const {
  // Indexed by number type, so the order must follow TRFSeqType. Four backslashes in the source
  // become two in the RTF, which a reader takes as one in the field instruction.
  static const char* const switches[] = {"", " \\\\* alphabetic", " \\\\* ALPHABETIC", " \\\\* roman", " \\\\* ROMAN"};
  TRFStyle* style = document->GetRFStyle();
  const unsigned codePage = style ? static_cast<unsigned>(style->DefCodePage) : 0;
  const bool duplicate = document->GetRTFOptions() & rfrtfDuplicateUnicode;
  auto escape = [&](const AnsiString& text) {
    AnsiString rtf;
    RFWideStringToRTF(RFRawUnicodeToWideString(RFAnsiToRawUnicode(codePage, text)), codePage, false, rtf, false,
                      duplicate);
    return rtf;
  };
  const int type = GetNumberType();
  // With Reset and StartFrom 5 the field instruction reads \r 5; without Reset, StartFrom is not
  // exported.
  const AnsiString restart = Reset ? " \\\\r " + IntToStr(StartFrom) : AnsiString();
  RFWriteString(stream, Format("{\\field{\\*\\fldinst {SEQ %s%s%s \\\\* MERGEFORMAT }}{\\fldrslt {%s}}}",
                               {escape(SeqName), type <= rfseqUpperRoman ? switches[type] : "", restart,
                                escape(LabelText)}));
}

bool TRFSeqItemInfo::ReadRFFLine(const AnsiString& line, TCustomRFData* document, int lineNo, int, int, bool utf8) {
  switch (lineNo) {
    case 0: SeqName = Unescaped(line, utf8); break;
    case 1: {
      const Integer type = StrToInt(line);
      // Checked before the cast, so that no value outside the enumeration is stored; false reports
      // the bad line to the caller.
      if (type < rfseqDecimal || type > rfseqUpperRoman) return false;
      SetNumberType(static_cast<TRFSeqType>(type));
      break;
    }
    case 2: Reset = line != "0"; break;
    case 3: StartFrom = StrToInt(line); break;
    case 4: case 5: case 6: case 7: ReadStyleLine(lineNo - 4, line, document, utf8); break;
    case 8:
      ItemText = line;
      SetDocument(document);
      break;
    case 9: FormatString = Unescaped(line, utf8); break;
    default: ReadRFFExtraProperty(line, utf8);
  }
  return true;
}

void TRFSeqItemInfo::SaveRFF(TStream* stream, TCustomRFData* document, int, int paraNo, bool forceSameAsPrev) const {
  // The 10 covers name, type, reset, start, four style lines, ItemText and the format string.
  // Counter and LabelText are not written, since numbering produces them again.
  WriteRFFHeader(stream, document, GetRFFExtraPropertyCount() + 10, paraNo,
                 RFFItemFlagsForSave(ItemFlags, forceSameAsPrev));
  RFWriteLine(stream, Escaped(SeqName));
  RFWriteLine(stream, IntToStr(GetNumberType()));
  RFWriteLine(stream, Reset ? "1" : "0");
  RFWriteLine(stream, IntToStr(StartFrom));
  SaveStyleLines(stream, document);
  RFWriteLine(stream, ItemText);
  RFWriteLine(stream, Escaped(FormatString));
  SaveRFFExtraProperties(stream);
}

// ---- sequence list -------------------------------------------------------------------------------------------

int TRFSeqList::InsertAfter(TRFSeqItemInfo* item, TRFSeqItemInfo* previous) {
  // A null previous puts the item first, and so does one missing from the list, as -1 + 1 is 0.
  // Counters are not touched, so Renumber must run from the returned position.
  const int position = previous ? previous->GetIndexInList(this) + 1 : 0;
  Insert(position, item);
  item->ListIndex = position;
  return position;
}

// Renumbers, from the given position on, only items of the same sequence as the item there. Items
// before it must already have correct counters, since counting continues from them. An index
// outside the list, or an empty list, does nothing.
void TRFSeqList::Renumber(int from) {
  if (from < 0 || from >= Count()) return;
  const TRFSeqItemInfo* first = GetItem(from);
  for (int i = from; i < Count(); ++i) {
    TRFSeqItemInfo* item = GetItem(i);
    if (!item->SameSequence(*first)) continue;
    item->ListIndex = i;
    if (item->Reset) {
      item->Counter = item->StartFrom;
    } else {
      // Stays 1 when no earlier item shares the sequence. Otherwise the nearest one counts,
      // already updated because the outer loop runs forward: Figure, Table, Figure restarting at
      // 5, Figure gives the Figures 1, 5 and 6.
      item->Counter = 1;
      for (int j = i - 1; j >= 0; --j)
        if (GetItem(j)->SameSequence(*item)) {
          item->Counter = GetItem(j)->Counter + 1;
          break;
        }
    }
    item->UpdateText();
  }
}

}  // namespace qz
