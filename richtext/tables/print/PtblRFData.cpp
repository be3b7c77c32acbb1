/*
 * Splits a formatted document into pages and draws those pages on a device canvas. PaginateRFData
 * walks the draw items and leaves one page record per page; DrawPage reads the records back to
 * choose the draw items, shift them to canvas coordinates and paint background, paragraph frames
 * and items in that order. PrepareForPrinting has to set resolution and margins first, because
 * paging and drawing both depend on them. During drawing, CurrentPage, CurrentDrawItem,
 * CurrentItemY and BackgroundBitmap carry the state that the background functions read. Table
 * cells run the same paginator step by step and can take the latest step back.
 */
#include "richtext/tables/print/PtblRFData.h"

#include "platform/rtl/MathUtils.h"
#include "richtext/model/RFBackground.h"
#include "richtext/model/RFParaStyles.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextRoutines.h"
#include "richtext/model/RFTextMeasure.h"
#include "richtext/tables/print/RFPrint.h"

#include <algorithm>

namespace qz {

// ---- pages ----------------------------------------------------------------------------------------------------

TRFPageInfo* TRFPageCollection::Add() {
  // Pages are held through unique_ptr, so a returned pointer stays good when later additions move
  // the list's storage. ContinueSplit relies on this: it holds the current page while it adds the
  // next one.
  pages_.push_back(std::make_unique<TRFPageInfo>());
  return pages_.back().get();
}

// ---- printable data -------------------------------------------------------------------------------------------

TCanvas* TCustomPrintableRFData::GetFormattingCanvas(TCanvas* canvas) {
  // The data's own measuring canvas wins over the one passed in, so that lines are broken by the
  // metrics of the printing device whenever there is one.
  TCanvas* measure = GetMeasureCanvas();
  return measure ? measure : TRichFlowRFData::GetFormattingCanvas(canvas);
}

TRFScreenDeviceRes TCustomPrintableRFData::GetRes() { return {}; }

// Without pages the whole document is one page. A firstPart of -1 means that the first item is not
// drawn by parts; an empty document gives last = -1, so the loops in DrawPage do nothing.
void TCustomPrintableRFData::GetPageDrawItems(int, int& first, int& last, int& firstPart) {
  first = 0;
  last = DrawItems()->Count() - 1;
  firstPart = -1;
}

// ---- page drawing ---------------------------------------------------------------------------------------------

void TCustomPrintableRFData::GetSADForFormatting(TCanvas*, TRFScreenDeviceRes& res) { res = GetRes(); }

// Gray goes through the printer colour first, so that system colours are resolved before they lose
// their hue. Any mode not listed gives white, which leaves fills unseen on white paper.
TColor TCustomPrintableRFData::PrintColor(TColor color) {
  switch (GetColorMode()) {
    case rfcmColor: return ColorToRGB(color);
    case rfcmPrinterColor: return RFSystemColorToPrintColor(color);
    case rfcmGrayScale: return RFColorToGray(RFSystemColorToPrintColor(color));
    default: return clWhite;
  }
}

// The page background: the background picture painted at screen resolution and scaled to the device, else
// the printing area filled with the document colour.
void TCustomPrintableRFData::DrawPageBackground(int pageNo, TCanvas* canvas, bool preview, bool previewCorrection,
                                                const TRFScreenDeviceRes& res) {
  // The size in screen pixels, since the picture is composed at screen resolution and scaled up
  // only when it reaches the canvas.
  const Integer width = RFDeviceToScreenX(GetWidth(), res), height = RFDeviceToScreenY(GetHeight(), res);
  TRFBackground* back = GetBackground();
  // FillPageBack takes a non-null bitmap as the sign that the page has a picture, so the one from
  // an earlier page must go before the choice below.
  BackgroundBitmap.reset();
  if (back && back->Style != bsNoBitmap && !back->Empty()) {
    BackgroundBitmap.reset(new TBitmap);
    // A tiny area can round to 0 screen pixels; the bitmap is kept at least 1 by 1.
    BackgroundBitmap->SetSize(std::max<Integer>(width, 1), std::max<Integer>(height, 1));
    back->Draw(BackgroundBitmap->Canvas(), Rect(0, 0, width, height), 0, 0, 0, 0, width, height, GetColor(), false,
               false);
    // The bitmap stays alive after it is drawn: items printed through an image cut their own
    // background from it until the page ends.
    RFDrawGraphic(canvas, GetPrintAreaLeft(pageNo), GetPrintAreaTop(), false, BackgroundBitmap.get(), &res, -1, -1);
  } else if (const TColor color = GetColor(); !SkipColorFill && color != clNone) {
    canvas->Pen()->SetStyle(psClear);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(PrintColor(color));
    const Integer left = GetPrintAreaLeft(pageNo), top = GetPrintAreaTop();
    canvas->FillRect(Rect(left, top, left + GetWidth(), top + GetHeight()));
    canvas->Pen()->SetStyle(psSolid);
  }
  // Comes after the fill, which would otherwise cover the header, the footer or whatever else an
  // override paints here.
  PagePrepaint(canvas, pageNo, preview, previewCorrection);
}

// What lies behind an item printed through an image, at screen resolution: its paragraph's colour, else
// the page background's piece, else the document colour or white; then the item's own background.
void TCustomPrintableRFData::DrawBackToBitmap(Integer x, Integer y, TBitmap* bitmap, const TRFScreenDeviceRes& res,
                                              int part, bool relative) {
  // With relative set, x and y count from the corner of the current item; from here on they must
  // count from the corner of the printing area.
  if (relative) MakeRelativeToItem(x, y, res);
  // A paragraph colour covers the page background completely, so the page is looked at only when
  // FillParaBack has painted nothing.
  if (!FillParaBack(bitmap)) FillPageBack(x, y, bitmap);
  DrawItemBack(x, y, bitmap, res, part);
}

// Left already counts from the printing area, but CurrentItemY is a canvas position that includes
// the area's top, which is taken off. With CurrentItemY 500 and an area top of 100, y grows by 400
// device pixels turned into screen pixels. Without a current item the coordinates stay as they
// are.
void TCustomPrintableRFData::MakeRelativeToItem(Integer& x, Integer& y, const TRFScreenDeviceRes& res) {
  if (!CurrentDrawItem) return;
  x += RFDeviceToScreenX(CurrentDrawItem->Left, res);
  y += RFDeviceToScreenY(CurrentItemY - GetPrintAreaTop(), res);
}

namespace {

// Covers the whole bitmap. This matters because DrawPage uses one bitmap for the images of a page,
// and it may still hold the previous item.
void FillBitmap(TBitmap* bitmap, TColor color) {
  TCanvas* canvas = bitmap->Canvas();
  canvas->Pen()->SetColor(color);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(color);
  canvas->FillRect(Rect(0, 0, bitmap->Width(), bitmap->Height()));
}

}  // namespace

// Returns false, with the bitmap untouched, when there is no current item or its paragraph has no
// colour; the caller must then paint another background.
bool TCustomPrintableRFData::FillParaBack(TBitmap* bitmap) {
  const TRFDrawLineInfo* d = CurrentDrawItem;
  const TColor color =
      d ? GetRFStyle()->ParaStyles()->GetItem(GetItem(d->ItemNo)->ParaNo)->Background()->Color : clNone;
  if (color == clNone) return false;
  FillBitmap(bitmap, color);
  return true;
}

// x and y are screen pixels from the corner of the printing area, the same system in which
// BackgroundBitmap was painted, so the piece is copied without scaling.
void TCustomPrintableRFData::FillPageBack(Integer x, Integer y, TBitmap* bitmap) {
  if (BackgroundBitmap) {
    bitmap->Canvas()->CopyRect(Rect(0, 0, bitmap->Width(), bitmap->Height()), BackgroundBitmap->Canvas(),
                               Rect(x, y, x + bitmap->Width(), y + bitmap->Height()));
    return;
  }
  const TColor color = GetColor();
  // An image needs an opaque ground, so a document without a colour counts as white paper here,
  // although DrawPageBackground paints nothing for it.
  FillBitmap(bitmap, color == clNone ? clWhite : color);
}

void TCustomPrintableRFData::DrawItemBack(Integer x, Integer y, TBitmap* bitmap, const TRFScreenDeviceRes& res,
                                          int part) {
  const TRFDrawLineInfo* d = CurrentDrawItem;
  // Part 0 draws no item background; callers that want the background of the item as a whole pass
  // -1.
  if (part == 0 || !d) return;
  const Integer top = CurrentItemY - GetPrintAreaTop();
  // The item's rectangle in the bitmap's own coordinates, hence the subtraction of x and y. For an
  // unshifted item with a spacing of 5, PrintItemImage passes an x that lies 5 right of the item,
  // so the rectangle begins at -5.
  const TRect itemRect = Rect(RFDeviceToScreenX(d->Left, res) - x, RFDeviceToScreenY(top, res) - y,
                              RFDeviceToScreenX(d->Left + d->Width, res) - x,
                              RFDeviceToScreenY(top + d->Height, res) - y);
  GetItem(d->ItemNo)->PrintBackground(bitmap->Canvas(), Rect(0, 0, bitmap->Width(), bitmap->Height()), part,
                                      GetColorMode(), itemRect);
}

// The paragraph beginning at draw item first, over its draw items up to last: background and border. A
// page that begins inside its first item frames only that item's part; a multi-part last item counts with
// its first part.
void TCustomPrintableRFData::DrawParaFrame(TCanvas* canvas, int first, int last, Integer x0, Integer y0, int firstPart,
                                           const TRFScreenDeviceRes& res) {
  TRFStyle* style = GetRFStyle();
  TRFDrawLines& lines = *DrawItems();
  const int paraNo = GetItem(lines.GetItems(first)->ItemNo)->ParaNo;
  TParaInfo* para = style->ParaStyles()->GetItem(paraNo);
  // Nothing would show, unless a handler paints paragraph backgrounds itself; then the frame is
  // needed even without border and colour.
  if (para->Border()->Style == rfbNone && para->Background()->Color == clNone && !style->OnDrawParaBack) return;
  // The margin and the indents scaled, as formatting placed the lines.
  TRect r;
  // Only a negative first indent moves the frame, because such a line sticks out to the left. With
  // margin 5 and left indent 20, a first indent of -10 gives 15 before scaling, while +10 leaves
  // 25.
  r.left = RFScreenToDeviceX(GetLeftMargin() + para->LeftIndent + std::min<Integer>(para->FirstIndent, 0), res) + x0;
  // TextWidth is already in device pixels and starts at the left margin, so it is added after the
  // scaling, and the left margin appears here too.
  r.right = RFScreenToDeviceX(GetLeftMargin() - para->RightIndent, res) + x0 + TextWidth();
  // An inverted rectangle, so that the first line box measured replaces both limits.
  r.top = INT32_MAX;
  r.bottom = INT32_MIN;
  auto partHeight = [&](int i, int part) {
    return static_cast<TRFMultiDrawItemInfo*>(lines.GetItems(i))->Parts.GetPart(part)->PartHeight;
  };
  // Holds just for the last draw item of the page and only once it has parts; its full height
  // would run past the end of the page.
  auto multiLast = [&](int i) {
    auto* multi = dynamic_cast<TRFMultiDrawItemInfo*>(lines.GetItems(i));
    return i == last && multi && multi->Parts.Count() > 0;
  };
  // The test for i == first lets a page that begins in the middle of a paragraph frame the rest of
  // it; otherwise the loop ends at the next paragraph start.
  for (int i = first; i <= last && (i == first || !IsDrawItemParaStart(i)); ++i) {
    const TRFDrawLineInfo* d = lines.GetItems(i);
    if (i == first && firstPart >= 0) {
      // A part has no document position of its own, so it counts from 0. The page's top was stored
      // as minus the space before: with space 10 and a top margin of 100 in the main document, y0
      // is -110 and the part lands at 110.
      r.top = 0;
      r.bottom = partHeight(i, firstPart);
      continue;
    }
    r.top = std::min(r.top, d->LineBoxTop());
    r.bottom = std::max(r.bottom, multiLast(i) ? d->Top + partHeight(i, 0) : d->LineBoxBottom());
  }
  r.top -= y0;
  r.bottom -= y0;
  // The background gets a copy, so that what PrepareDrawScaled does to the rectangle does not move
  // the border drawn from r below.
  TRect back = r;
  para->Background()->PrepareDrawScaled(back, res);
  // DrawParaBack receives just the paragraph's style number; the item and the document it belongs
  // to reach it through these two fields, so they are set before the call.
  style->ItemNo = lines.GetItems(first)->ItemNo;
  style->RFData = this;
  style->DrawParaBack(canvas, paraNo, back, true, GetColorMode());
  para->Border()->DrawScaled(r, canvas, GetColorMode(), res);
}

namespace {

// A list marker in a right-to-left paragraph stands its extra shift into its piece.
Integer ShiftInPlace(const TRFDrawLineInfo* d) {
  // Items other than markers fail the cast and get no shift.
  const auto* marker = dynamic_cast<const TRFMarkerDrawLineInfo*>(d);
  return marker ? marker->ExtraShift : 0;
}

}  // namespace

// A non-text item printed through an image: the image at screen size over what lies behind it, scaled to
// the device.
void TCustomPrintableRFData::PrintItemImage(TCanvas* canvas, TBitmap* bitmap, int drawIndex, Integer x0, int part,
                                            bool preview, const TRFScreenDeviceRes& res) {
  const TRFDrawLineInfo* d = DrawItems()->GetItems(drawIndex);
  TCustomRFItemInfo* item = GetItem(d->ItemNo);
  auto* rect = dynamic_cast<TRFRectItemInfo*>(item);
  const Integer spacing = rect ? rect->Spacing : 0;
  auto* multi = dynamic_cast<const TRFMultiDrawItemInfo*>(d);
  // A part has its own height; an undivided item takes that of its image. An item that is neither
  // gets 0 and is dropped by the check below.
  const Integer height = part >= 0 && multi ? multi->Parts.GetPart(part)->GetImageHeight()
                         : rect             ? rect->GetImageHeight(GetRFStyle())
                                            : 0;
  // Items that answer true to QueryBool(0) have no width of their own here: they reach from their
  // left edge to the right margin.
  const Integer width = item->QueryBool(0)
                            ? RFDeviceToScreenX(GetWidth() - RFScreenToDeviceX(GetRightMargin(), res) - d->Left, res)
                            : rect ? rect->GetImageWidth(GetRFStyle()) : 0;
  if (width <= 0 || height <= 0) return;
  bitmap->SetPixelFormat(pf32bit);
  bitmap->SetSize(width, height);
  const Integer left = d->Left + ShiftInPlace(d);
  // The image's corner in screen pixels from the printing area, inside the item's spacing. x0 is
  // left out because the background functions count from the area, not from the canvas.
  const Integer x = RFDeviceToScreenX(left, res) + spacing,
                y = RFDeviceToScreenY(CurrentItemY - GetPrintAreaTop(), res) + spacing;
  // A part of -1 asks for the undivided item, which takes the ordinary path even if it could be
  // sliced.
  auto* slices = part >= 0 ? dynamic_cast<const TRFMultiImagePrintInfo*>(d) : nullptr;
  bool printed = false;
  if (slices) {
    printed = CreateSliceImage(bitmap, *slices, part, x, y, preview, res);
  } else {
    // The background goes in first, because the item paints its image over it and may leave some
    // of it visible.
    DrawBackToBitmap(x, y, bitmap, res, -1, false);
    printed = item->CreatePrintImage(bitmap, preview, RichFlow(), d, part, GetColorMode(), this);
  }
  // Without an image the canvas is left alone, so no bare patch of background appears in the
  // item's place.
  if (printed)
    RFDrawGraphic(canvas, left + x0 + RFScreenToDeviceX(spacing, res), CurrentItemY + RFScreenToDeviceY(spacing, res),
                  false, bitmap, &res, height, width);
}

// A slice of a picture or control printed in parts: the item's whole print image over what lies behind it,
// of which the bitmap (the slice's size) takes the rows from the slice's top.
bool TCustomPrintableRFData::CreateSliceImage(TBitmap* bitmap, const TRFMultiImagePrintInfo& info, int part, Integer x,
                                              Integer y, bool preview, const TRFScreenDeviceRes& res) {
  // With a slice top of 300 and a slice height of 200, rows 300 to 499 of the whole image are
  // copied to rows 0 to 199 of the bitmap.
  const Integer sliceTop = info.GetSlice(part)->SliceTop;
  TBitmap whole;
  whole.SetPixelFormat(pf32bit);
  whole.SetSize(bitmap->Width(), info.Item->GetImageHeight(GetRFStyle()));
  // The whole image would begin sliceTop rows above the slice, so its background is fetched from
  // there. The copied rows then match the page background around them.
  DrawBackToBitmap(x, y - sliceTop, &whole, res, -1, false);
  // The part is -1 because the item has to paint itself undivided; cutting is done here. On false
  // the caller draws nothing.
  if (!info.Item->CreatePrintImage(&whole, preview, RichFlow(), &info, -1, GetColorMode(), this)) return false;
  // CreatePrintImage may change the size of the whole image, so the slice takes over its width but
  // keeps the slice's height.
  bitmap->SetSize(whole.Width(), bitmap->Height());
  bitmap->Canvas()->CopyRect(Rect(0, 0, whole.Width(), bitmap->Height()), whole.Canvas(),
                             Rect(0, sliceTop, whole.Width(), sliceTop + bitmap->Height()));
  return true;
}

void TCustomPrintableRFData::PrintText(TCanvas* canvas, int drawIndex, Integer x0, Integer y0, bool preview,
                                       bool previewCorrection) {
  TRFStyle* style = GetRFStyle();
  const TRFDrawLineInfo* d = DrawItems()->GetItems(drawIndex);
  TCustomRFItemInfo* item = GetItem(d->ItemNo);
  const Integer styleNo = GetActualStyle(item);
  TFontInfo* font = style->TextStyles()->GetItem(styleNo);
  const TRFBiDiMode paraBiDi = GetParaBiDiMode(item->ParaNo);
  style->ApplyStyleColor(canvas, styleNo, 0, true, GetColorMode());
  // The data may belong to a control that is not printable; the style is then applied without the
  // control's resolution setting.
  auto* control = dynamic_cast<TCustomPrintableRF*>(RichFlow());
  style->ApplyStyle(canvas, styleNo, paraBiDi, control && control->GetUseStylePPI(), 0, false);
  // Extra spacing is set on the device only when neither the font nor the paragraph names a text
  // direction, and it is scaled because the style holds it in screen pixels.
  if (font->BiDiMode == rfbdUnspecified && paraBiDi == rfbdUnspecified && font->CharSpacing != 0)
    SetTextCharacterExtra(canvas->Handle(), RFScreenToDeviceX(font->CharSpacing, GetRes()));
  if (style->OnDrawTextBack)
    style->DrawTextBack(canvas, d->ItemNo, styleNo, d->Left + x0, d->Top - y0, d->Width, d->Height, this, 0);
  // The text is prepared for display in a separate string, so the document's own text stays as it
  // is.
  AnsiString shown;
  RFPrepareDisplayText(DrawItems()->GetString(drawIndex, Items()), font, IsDrawItemLineWrapped(drawIndex), shown, false,
                       false);
  // Left + x0 and Top - y0 turn document coordinates into canvas ones. The correction flag takes
  // effect only in a preview, never on a real print.
  style->DrawStyleText(shown, canvas, d->ItemNo, d->Offs, styleNo, this, d->SpaceBefore, d->Left + x0, d->Top - y0,
                       d->Width, d->Height, 0, 0, true, preview && previewCorrection, GetColorMode(), paraBiDi, nullptr);
}

// Draws in layers: page background, frames of the paragraphs, items, then the closing step. pageNo
// starts at 1, and the style must be assigned.
void TCustomPrintableRFData::DrawPage(int pageNo, TCanvas* canvas, bool preview, bool previewCorrection) {
  // Set before anything is painted, because documents inside this one read their parent's
  // CurrentPage to find the left edge of its area.
  CurrentPage = pageNo;
  if (!GetRFStyle()) throw ERichFlowError("Style of printable TRichFlow component is not assigned");
  TRFScreenDeviceRes res;
  GetSADForFormatting(canvas, res);
  canvas->Brush()->SetStyle(bsClear);
  // Runs on every way out, exceptions included. The bitmap belongs to this page, and
  // CurrentDrawItem must not keep pointing at a draw item that later formatting may free.
  struct Cleanup {
    TCustomPrintableRFData* data;
    ~Cleanup() {
      data->BackgroundBitmap.reset();
      data->CurrentDrawItem = nullptr;
    }
  } cleanup{this};
  DrawPageBackground(pageNo, canvas, preview, previewCorrection, res);
  // A page that does not exist still gets its background and the closing step, since PagePostpaint
  // has to undo the device state that PagePrepaint saved.
  if (!PageExists(pageNo)) {
    BackgroundBitmap.reset();
    PagePostpaint(canvas, pageNo, preview);
    return;
  }
  int first = 0, last = -1, pagePart = -1;
  GetPageDrawItems(pageNo, first, last, pagePart);
  const Integer x0 = GetPrintAreaLeft(pageNo);
  TBitmap itemBitmap;
  TRFDrawLines& lines = *DrawItems();
  // A page may begin inside its first item and end inside its last one (drawn from its first part); the
  // lines after a continued first item stand below its part.
  Integer y0 = GetPageTopY(pageNo);
  int firstPart = pagePart;
  // An item that begins further down the page and goes on to the next is drawn from part 0. If it
  // is also the page's first item, pagePart already tells which part to use.
  auto partRule = [&](int i) {
    auto* multi = dynamic_cast<TRFMultiDrawItemInfo*>(lines.GetItems(i));
    if (i == last && i != first && multi && multi->Parts.Count() > 0) firstPart = 0;
  };
  // The continued part stands at the top of the page while the lines below keep their document
  // positions, so y0 changes right after it. firstPart falls back to -1, so that the following
  // items are drawn whole.
  auto afterItem = [&](int i) {
    if (firstPart == -1) return;
    if (i == first) y0 = GetPageTopYAfterPart(pageNo);
    firstPart = -1;
  };
  // Frames get a pass of their own before any item, so that a paragraph's background cannot cover
  // items already drawn. A frame starts at a paragraph start, or at the page's first item when the
  // paragraph began on an earlier page.
  for (int i = first; i <= last; ++i) {
    partRule(i);
    if ((i == first || IsDrawItemParaStart(i)) && GetItem(lines.GetItems(i)->ItemNo)->StyleNo != rfsBreak)
      DrawParaFrame(canvas, i, last, x0, y0, firstPart, res);
    afterItem(i);
  }
  // The frame pass has changed both values; the item pass must start from the same state.
  y0 = GetPageTopY(pageNo);
  firstPart = pagePart;
  TRFStyle* style = GetRFStyle();
  TControl* control = RichFlow();
  for (int j = first; j <= last; ++j) {
    TRFDrawLineInfo* d = lines.GetItems(j);
    // The background functions find the item through this field, so it is set before anything of
    // the item is drawn.
    CurrentDrawItem = d;
    TCustomRFItemInfo* item = GetItem(d->ItemNo);
    partRule(j);
    if (item->QueryBoolInContext(2, style))
      NotifyJumpRect(GetSourceRFData(), d->ItemNo, Rect(d->Left + x0, d->Top - y0, d->Left + x0 + d->Width, d->Top - y0 + d->Height));
    // True for a part that stands at the top of the page. A last item that merely begins on this
    // page also has part 0, but it is not the first one and keeps its own position.
    const bool fromTop = firstPart > 0 || (firstPart == 0 && j == first);
    // PageTop of such a page is minus the space before, so -y0 leaves that space above the part.
    CurrentItemY = fromTop ? -y0 : d->Top - y0;
    // An item can fill several draw items, for example text broken into lines. A checkpoint is
    // reported at the first of them, and not again on pages that continue the item.
    const bool itemStart = j == 0 || lines.GetItems(j - 1)->ItemNo != d->ItemNo;
    if (item->Checkpoint && itemStart && firstPart < 1) {
      NotifyCheckpoint(GetSourceRFData(), d->ItemNo, d->Left + x0, CurrentItemY);
      if (GetOptions() & rfoShowCheckpoints)
        style->DrawCheckpoint(canvas, d->Left + x0, CurrentItemY, x0, GetWidth(), this, d->ItemNo, 0,
                              item->Checkpoint->RaiseEvent, control);
    }
    // Text is drawn by its style, not by the item's own Print. Skipping afterItem costs nothing as
    // long as firstPart is -1, as it is for an item that has no parts.
    if (GetActualStyle(item) >= 0) {
      PrintText(canvas, j, x0, y0, preview, previewCorrection);
      continue;
    }
    // The item itself decides whether it goes through a bitmap or draws straight on the canvas;
    // both ways receive the part to be drawn.
    if (item->QueryBoolInContext(1, style)) PrintItemImage(canvas, &itemBitmap, j, x0, firstPart, preview, res);
    else
      item->Print(canvas, d->Left + x0 + ShiftInPlace(d), CurrentItemY,
                  item->QueryBool(0) ? RFScreenToDeviceX(GetLeftMargin(), res) + x0 + TextWidth() : 0, preview, previewCorrection, res,
                  control, d, firstPart, GetColorMode(), this);
    afterItem(j);
  }
  PagePostpaint(canvas, pageNo, preview);
}

// ---- pages of a document ----------------------------------------------------------------------------------------

void TCustomMultiPagePtblRFData::GetPageDrawItems(int pageNo, int& first, int& last, int& firstPart) {
  // Before a page collection exists, the base's answer of one page with the whole document
  // applies.
  if (!Pages) return TCustomPrintableRFData::GetPageDrawItems(pageNo, first, last, firstPart);
  first = Pages->GetPage(pageNo - 1)->FirstDrawItem;
  // The page record counts parts from 1 and uses 0 for a page that does not start with a split
  // item. Less one, this becomes a list index, or -1 for no part.
  firstPart = Pages->GetPage(pageNo - 1)->FirstPart - 1;
  if (pageNo == Pages->Count()) {
    last = DrawItems()->Count() - 1;
    return;
  }
  const TRFPageInfo* next = Pages->GetPage(pageNo);
  // If the next page starts at draw item 12, this page ends with 11. If that page's FirstPart is
  // 2, item 12 has already begun here, so this page ends with 12 and both pages draw it.
  last = next->FirstDrawItem - 1 + (next->FirstPart > 1 ? 1 : 0);
}

namespace {

// The cast is unchecked, so data must be a formatted document and drawIndex one of its draw items.
TCustomRFParaInfo* ParaOfDrawItem(TCustomRFData* data, int drawIndex) {
  auto* fd = static_cast<TCustomRFFormattedData*>(data);
  const TCustomRFItemInfo* item = data->GetItem(fd->DrawItems()->GetItems(drawIndex)->ItemNo);
  return data->GetRFStyle()->ParaStyles()->GetItem(item->ParaNo);
}

}  // namespace

// The paragraph's value whichever of its lines is asked, not just its first. The same goes for
// SpaceAfterOf, so pagination allows for the spacing at every line where a page could end.
Integer TCustomMultiPagePtblRFData::SpaceBeforeOf(int drawIndex) {
  return RFScreenToDeviceY(ParaOfDrawItem(this, drawIndex)->SpaceBefore, GetRes());
}

Integer TCustomMultiPagePtblRFData::SpaceAfterOf(int drawIndex) {
  return RFScreenToDeviceY(ParaOfDrawItem(this, drawIndex)->SpaceAfter, GetRes());
}

// ---- pagination -----------------------------------------------------------------------------------------------

namespace {

// One step of pagination: it fills the current page and adds at most one page after it. A new
// object is made for each step, so whatever must last longer lives in TRFPaginationState.
// PageDocTop + PageHeight - PageStartOffset is the page's lower limit in document coordinates:
// 3000 + 1000 - 200 lets lines reach down to 3800.
class TPaginator {
 public:
  TPaginator(TCustomMultiPagePtblRFData* data, TRFPaginationState& st)
      : data_(data), st_(st), lines_(*data->DrawItems()) {}

  void Run();

 private:
  TCustomMultiPagePtblRFData* data_;
  TRFPaginationState& st_;
  TRFDrawLines& lines_;
  // The number of the page being filled. It does not change when a page is added, so Current()
  // still gives the page that is being closed; Run moves it on only at its end.
  int pageCount_ = 0;
  // Tells Run that the footnotes were already handed over when the page was added, so it must not
  // register them again.
  bool added_ = false;
  Integer bottom_ = 0;  // the working bottom

  int Count() const { return lines_.Count(); }
  TRFDrawLineInfo* D(int i) const { return lines_.GetItems(i); }
  TRFPageInfo* Current() const { return data_->Pages->GetPage(pageCount_ - 1); }
  bool IgnoreFootnotes() const { return data_->IgnoreFootnotes(); }

  // Takes the last draw item of a line and goes back to the line's start for the lowest box. An
  // index of -1, meaning nothing stands before, gives 0.
  Integer GetLineBottom(int i) const {
    if (i < 0) return 0;
    Integer b = INT32_MIN;
    for (int k = i; k >= 0; --k) {
      b = std::max(b, D(k)->LineBoxBottom());
      if (D(k)->FromNewLine) break;
    }
    return b + data_->SpaceAfterOf(i);
  }
  // The counterpart going forward: i must be the first draw item of its line, since items before
  // it are not looked at.
  Integer GetLineTop(int i) const {
    Integer t = D(i)->LineBoxTop();
    for (int k = i + 1; k < Count() && !D(k)->FromNewLine; ++k) t = std::min(t, D(k)->LineBoxTop());
    return t - data_->SpaceBeforeOf(i);
  }
  // bottom_ goes in as a document position and comes out as a height, so it must be set anew
  // before another call. A bottom of 3800 on a page whose top is 3000 gives 800; a page starting
  // with a split item measures from PageTopAfterPart instead.
  void SetPageContentHeight() {
    TRFPageInfo* page = Current();
    const Integer value = bottom_ - (page->FirstPart != 0 ? page->PageTopAfterPart : page->PageTop);
    page->ContentHeight = value;
    bottom_ = value;
  }
  void RegisterPageFootnotes(int pageNo) {
    // In a table cell the list stays in the state, because the notes belong to the page of the
    // main document and the caller needs the list back.
    if (IgnoreFootnotes() || !dynamic_cast<TCustomMainPtblRFData*>(data_)) return;
    TRFPageInfo* page = data_->Pages->GetPage(pageNo - 1);
    // The move leaves the state without a list, so the next page starts with no notes and counts
    // its separator again.
    page->Footnotes = std::move(st_.Footnotes);
    if (auto* control = static_cast<TCustomMainPtblRFData*>(data_)->PrintableControl())
      control->PlaceFootnotes(page->Footnotes.get(), pageNo);
  }
  // also in the document of a table cell
  TRFFootnotePtblRFData* FootnoteAt(int i) const { return FindFootnoteData(data_, data_->GetItem(D(i)->ItemNo)); }
  Integer SeparatorHeight() const { return GetNoteSeparatorHeight(data_); }
  // Keeping with the next paragraph also holds the paragraph's own lines together, so either
  // option is enough.
  bool ParaKeeps(int drawIndex) const {
    const TRFParaOptions o = ParaOfDrawItem(data_, drawIndex)->Options;
    return o.Contains(rfpaoKeepLinesTogether) || o.Contains(rfpaoKeepWithNext);
  }
  bool KeepsWithNext(int drawIndex) const {
    return ParaOfDrawItem(data_, drawIndex)->Options.Contains(rfpaoKeepWithNext);
  }
  void RemoveFootnote(TRFFootnotePtblRFData* note) {
    if (!st_.Footnotes || !note) return;
    auto& list = *st_.Footnotes;
    auto it = std::find(list.begin(), list.end(), note);
    if (it == list.end()) return;
    list.erase(it);
    // An empty list becomes null, because a missing list is what tells that no separator height
    // has been taken off the page.
    if (list.empty()) st_.Footnotes.reset();
  }
  TRFMultiDrawItemInfo* Multi(int i) const { return dynamic_cast<TRFMultiDrawItemInfo*>(D(i)); }
  bool CutPage(bool fromSplitItem, bool overflow);
  bool ContinueSplit();
  void StartSplit(bool breakBefore);
  TRFPageInfo* AddPage(int firstDrawItem, Integer pageTop, int firstPart);
};

TRFPageInfo* TPaginator::AddPage(int firstDrawItem, Integer pageTop, int firstPart) {
  TRFPageInfo* page = data_->Pages->Add();
  page->FirstDrawItem = firstDrawItem;
  page->PageTop = pageTop;
  page->FirstPart = firstPart;
  added_ = true;
  return page;
}

// The item being split makes its part for the page; true when the call is done (a page was added).
bool TPaginator::ContinueSplit() {
  // Only the room on the page being filled is known here, so each call makes one part and leaves
  // the rest of the item to the next page.
  TRFMultiDrawItemInfo* d = Multi(st_.DrawIndex);
  const Integer sb = data_->SpaceBeforeOf(st_.DrawIndex), sa = data_->SpaceAfterOf(st_.DrawIndex);
  TRFPageInfo* page = Current();
  const bool startedWithIt = page->FirstDrawItem == st_.DrawIndex;
  // Avail was left without the page height when the split was set up. If StartSplit found 600 free
  // on a page of 1000, it stored -400, which becomes 600 again here; on a later page the height of
  // that page is used.
  st_.Avail += st_.PageHeight;
  if (d && d->SplitOnPage(st_.Avail, data_->GetRes(), startedWithIt, st_.Footnotes, st_.PageHeight,
                          st_.CountFootnotes)) {
    // SplitOnPage returns true while something remains, with the part for the next page already in
    // the list. With two parts, the made one has index 0 and the next page gets FirstPart 2,
    // counted from 1.
    TRFPageInfo* next = AddPage(st_.DrawIndex, -sb, d->Parts.Count());
    RegisterPageFootnotes(pageCount_);
    const int made = d->Parts.Count() - 2;
    const Integer partHeight = made >= 0 && d->Parts.GetPart(made) ? d->Parts.GetPart(made)->PartHeight : 0;
    if (startedWithIt) {
      // An apparent page top that puts the item's end right below the part. With Top 1000, Height
      // 5000, a part of 300 and space before 10 it is 5690, so what follows at 6000 appears 310
      // below the top.
      page->PageTopAfterPart = d->Top + d->Height - partHeight - sb;
      page->ContentHeight = partHeight + sb + sa;
    } else {
      // Other lines stand above the item on this page, so the bottom is a document position and
      // the page's top is subtracted from it.
      bottom_ = partHeight + d->Top + sb + sa;
      SetPageContentHeight();
    }
    data_->DoFormatting(pageCount_, 1);
    st_.PageStartOffset = data_->GetNextPageStartY();
    st_.PageDocTop = 0;
    // The room for the next part, still without the page height: with space before 10, space after
    // 20 and no offset it is -30, and a page of 1000 leaves 970.
    st_.Avail = st_.PageDocTop + next->PageTop - st_.PageStartOffset - sa;
    return true;
  }
  if (startedWithIt && d && d->Parts.Count() > 0) {
    const TRFMultiDrawItemPart* lastPart = d->Parts.GetPart(d->Parts.Count() - 1);
    // The item is finished, and further draw items may follow below its last part. Their limit is
    // measured from the same apparent page top that drawing will use.
    st_.PageDocTop = d->Top + d->Height - (lastPart ? lastPart->PartHeight : 0) - sb;
    page->PageTopAfterPart = st_.PageDocTop;
  }
  // False lets Run go on with the next draw item on the same page.
  ++st_.DrawIndex;
  st_.Splitting = false;
  return false;
}

// An item that may be split: it starts here, or the page is cut before it, or it starts the next page.
void TPaginator::StartSplit(bool breakBefore) {
  const int i = st_.DrawIndex;
  TRFMultiDrawItemInfo* d = Multi(i);
  const Integer sb = data_->SpaceBeforeOf(i), sa = data_->SpaceAfterOf(i);
  const bool pageStartsHere = Current()->FirstDrawItem == i;
  // The page was recorded as an ordinary one; it now has to be marked as starting with part 1,
  // with its top counted from the part instead of the document.
  if (pageStartsHere) {
    Current()->FirstPart = 1;
    Current()->PageTop = -sb;
  }
  st_.Avail = st_.PageDocTop + st_.PageHeight - st_.PageStartOffset - d->Top - sa;
  // An item already at the top of a page starts there whatever the room, since moving it would
  // gain nothing. Elsewhere the item is asked whether a useful first part fits.
  if (!breakBefore &&
      (pageStartsHere || d->CanStartOnPage(st_.Avail, data_->GetRes(), false, st_.Footnotes != nullptr,
                                           st_.CountFootnotes))) {
    st_.Splitting = true;
    // ContinueSplit adds the page height again, so it is taken off before the state is passed on.
    st_.Avail -= st_.PageHeight;
    // A nested step on the same state: with Splitting set, its Run begins with ContinueSplit and
    // makes the first part on this page.
    PaginateRFData(data_, st_);
    return;
  }
  // Lines kept with this item may have to move too. True means that the page was cut at another
  // draw item, and a later call goes on from there; false means that the cut falls right before
  // this item, and its page is added below.
  if (!breakBefore && CutPage(true, false)) return;
  TRFPageInfo* next = AddPage(i, -sb, 1);
  bottom_ = GetLineBottom(i - 1);
  SetPageContentHeight();
  data_->DoFormatting(pageCount_, 1);
  st_.PageDocTop = 0;
  st_.PageStartOffset = data_->GetNextPageStartY();
  st_.Avail = st_.PageDocTop + next->PageTop - st_.PageStartOffset - sa;
  // The item makes its first part in the next call, when the height of the new page is known.
  st_.Splitting = true;
  RegisterPageFootnotes(pageCount_);
}

// Looks for the draw item n that starts the next page, going back from the one that did not fit,
// then gives back what the moved items had taken. Returns true when n is not the item it began
// with. A heading at 5 kept with the text at 6: if 6 does not fit, the search remembers 6, goes on
// to 5 and cuts there.
bool TPaginator::CutPage(bool fromSplitItem, bool overflow) {
  const int b = st_.DrawIndex;
  int c = b, remembered = -1, n = b;
  int paraItem = b;
  for (;;) {
    // e is the start of the line and m the place to cut: the same line start, or the paragraph's
    // start if its lines must stay together.
    int e = -1, m = -1;
    for (int k = c; k >= 0; --k) {
      if (!D(k)->FromNewLine) continue;
      if (e < 0) e = k;
      if (!ParaKeeps(paraItem) || data_->IsDrawItemParaStart(k)) {
        m = k;
        break;
      }
    }
    if (m < 0) m = c;
    // The block to be kept reaches back to the page's first item, so it cannot move as a whole.
    // The cut goes to the nearest remembered paragraph start, or else to the start of the line.
    if (st_.PageStartOffset < 1 && e >= 0 && Current()->FirstDrawItem >= m) {
      if (remembered >= 0) {
        n = remembered;
        break;
      }
      m = e;
    }
    if ((st_.PageStartOffset >= 1 || (Current()->FirstDrawItem < m && m >= 1)) && m != 0) {
      c = m - 1;
      paraItem = c;
      // The paragraph before wants to stay with this one, so the search goes round again from its
      // last draw item. The first start found is remembered in case the chain fills the page; a
      // forced page break before m ends the chain.
      if (data_->IsDrawItemParaStart(m) && KeepsWithNext(c)) {
        if (remembered < 0) remembered = m;
        if (!data_->GetItem(D(m)->ItemNo)->GetNewPageBefore()) continue;
      }
    }
    n = m;
    break;
  }
  // Cutting at the page's own first item would leave the page empty and bring no progress. The
  // first line then stays, even if it is too tall, and the cut moves on to the next line.
  if ((st_.PageStartOffset < 1 || !data_->AllowEmptyPage()) && Current()->FirstDrawItem >= n) {
    int k = n + 1;
    while (k < Count() && !D(k)->FromNewLine) ++k;
    n = k;
    if (n < b && !data_->IsDrawItemParaStart(n))
      for (int p = n + 1; p <= b; ++p)
        if (data_->IsDrawItemParaStart(p)) {
          n = p - 1;
          break;
        }
  }
  // The items that move to the next page give back what they took.
  if (!st_.Footnotes || IgnoreFootnotes()) {
    for (int j = std::min(b, Count() - 1); j > n; --j)
      if (TRFMultiDrawItemInfo* m = Multi(j)) m->ResetParts(st_.Footnotes, st_.PageHeight, st_.CountFootnotes);
  } else {
    for (int j = std::min(b, Count() - 1); j >= n; --j) {
      // On overflow Run stops before it counts the notes of item b, so there is nothing to give
      // back for it.
      if (j == b && overflow) continue;
      RemoveFootnote(FootnoteAt(j));
      if (TRFMultiDrawItemInfo* m = Multi(j); m && b != n)
        m->ResetParts(st_.Footnotes, st_.PageHeight, st_.CountFootnotes);
      // Sets the height so that the page's lower limit falls one pixel below the top of item j,
      // which gives back the room that notes of the moved items had used.
      if (st_.CountFootnotes) st_.PageHeight = D(j)->Top + st_.PageStartOffset - st_.PageDocTop + 1;
    }
  }
  // No page is added when the cut lies behind the last draw item, nor when it falls right before
  // the item to be split, because StartSplit adds that page with its part number.
  if (n != Count() && (b != n || !fromSplitItem)) {
    st_.PageDocTop = GetLineTop(n);
    AddPage(n, st_.PageDocTop, 0);
    RegisterPageFootnotes(pageCount_);
    st_.PageStartOffset = data_->GetNextPageStartY();
    // Read after the new page is recorded, yet it goes to the old one, since pageCount_ still
    // names the page being closed.
    bottom_ = GetLineBottom(n - 1);
    st_.Splitting = false;
    SetPageContentHeight();
    if (fromSplitItem) {
      // InitSplit has prepared this item for splitting; it will be prepared afresh when the next
      // page reaches it.
      if (TRFMultiDrawItemInfo* m = b < Count() ? Multi(b) : nullptr) m->Parts.Clear();
      data_->DoFormatting(pageCount_, 1);
    }
  }
  st_.DrawIndex = n;
  return n != b;
}

// Fills the current page until it is full or the draw items run out. A document without draw items
// ends with one page of content height 0.
void TPaginator::Run() {
  if (!data_->Pages) data_->Pages = std::make_unique<TRFPageCollection>();
  // An empty collection marks the first step, so the state's start values are set here and the
  // caller need not prepare them.
  if (data_->Pages->Count() == 0) {
    data_->Pages->Add();
    st_.PageDocTop = 0;
    st_.DrawIndex = 0;
    st_.PageStartOffset = data_->GetFirstPageStartY();
    st_.Splitting = false;
  }
  pageCount_ = data_->Pages->Count();
  // An unfinished split comes first. If it fills this page too, the step is over; otherwise the
  // loop goes on below its last part.
  if (st_.Splitting && ContinueSplit()) return;
  while (st_.DrawIndex < Count()) {
    TRFDrawLineInfo* d = D(st_.DrawIndex);
    // A forced break counts at the item's first draw item only, and not when the page already
    // starts there; otherwise the same break would be found again on every call.
    const bool breakBefore = st_.DrawIndex > 0 && D(st_.DrawIndex - 1)->ItemNo != d->ItemNo &&
                             data_->GetItem(d->ItemNo)->GetNewPageBefore() &&
                             Current()->FirstDrawItem != st_.DrawIndex;
    if (TRFMultiDrawItemInfo* m = Multi(st_.DrawIndex); m && m->InitSplit(data_->GetRes())) {
      StartSplit(breakBefore);
      return;
    }
    const Integer bottom = d->LineBoxBottom() + data_->SpaceAfterOf(st_.DrawIndex);
    st_.Avail = bottom;
    // Checked before the footnotes are counted, so an item that does not fit anyway leaves the
    // list and the page height untouched.
    if (st_.PageDocTop + st_.PageHeight - st_.PageStartOffset < bottom || breakBefore) {
      CutPage(false, true);
      break;
    }
    // A note takes room once per page however often it is referred to, and the separator is
    // counted together with the first note.
    if (!IgnoreFootnotes())
      if (TRFFootnotePtblRFData* note = FootnoteAt(st_.DrawIndex);
          note && !(st_.Footnotes && IndexOfFootnote(*st_.Footnotes, note->FootnoteItem) >= 0)) {
        note->SetReference(data_, st_.DrawIndex);
        if (st_.CountFootnotes) st_.PageHeight -= note->DocumentHeight();
        if (!st_.Footnotes) {
          st_.Footnotes = std::make_unique<TRFFootnoteRefList>();
          if (st_.CountFootnotes) st_.PageHeight -= SeparatorHeight();
        }
        st_.Footnotes->push_back(note);
      }
    if (!IgnoreFootnotes())
      if (TRFMultiDrawItemInfo* m = Multi(st_.DrawIndex)) m->CollectFootnotes(st_.Footnotes, st_.PageHeight, st_.CountFootnotes);
    // The notes just counted have made the page shorter, so the same line may no longer fit. This
    // cut passes overflow = false, so the item's own notes are given back as well.
    if (!IgnoreFootnotes() && st_.PageDocTop + st_.PageHeight - st_.PageStartOffset < bottom) {
      CutPage(false, false);
      break;
    }
    ++st_.DrawIndex;
  }
  const int first = pageCount_;
  if (!added_) RegisterPageFootnotes(pageCount_);
  bottom_ = GetLineBottom(st_.DrawIndex - 1);
  // The content height of the call's last page: the one the draw items ran out on.
  if (st_.DrawIndex >= Count()) {
    pageCount_ = data_->Pages->Count();
    SetPageContentHeight();
  }
  // Reports the page that this step filled, not one added after it; AdjustEndY may then correct
  // the stored value, so the order matters.
  data_->SetEndY(data_->Pages->GetPage(first - 1)->ContentHeight);
  data_->AdjustEndY(pageCount_);
  data_->DoFormatting(pageCount_, 1);
}

}  // namespace

// One call does one step. Callers repeat it with the same state until DrawIndex reaches the number
// of draw items.
void PaginateRFData(TCustomMultiPagePtblRFData* data, TRFPaginationState& state) { TPaginator(data, state).Run(); }

// Notes are kept by the control of the main document, so a document in a rectangle asks through
// its parent. The result is null if the item is no footnote or no printable control is found.
TRFFootnotePtblRFData* FindFootnoteData(TCustomMultiPagePtblRFData* data, TCustomRFItemInfo* item) {
  auto* note = dynamic_cast<TRFFootnoteItemInfo*>(item);
  auto* main = dynamic_cast<TCustomMainPtblRFData*>(data);
  if (auto* rect = dynamic_cast<TRectPtblRFData*>(data)) main = rect->ParentData;
  TCustomPrintableRF* control = main ? main->PrintableControl() : nullptr;
  return note && control ? control->FindFootnote(note) : nullptr;
}

// Gives 0 when there is no main document or printable control, so callers can add or subtract it
// without a check.
Integer GetNoteSeparatorHeight(TCustomMultiPagePtblRFData* data) {
  auto* main = dynamic_cast<TCustomMainPtblRFData*>(data);
  if (auto* rect = dynamic_cast<TRectPtblRFData*>(data)) main = rect->ParentData;
  return main && main->PrintableControl() ? main->PrintableControl()->NoteSeparatorHeight : 0;
}

// Tells whether enough of the document's beginning fits in height to start it there. height is
// reduced by the footnotes met on the way, so the caller's variable changes too.
bool FirstLinesFit(TCustomMultiPagePtblRFData* data, Integer& height, bool atPageTop, const TRFScreenDeviceRes& res,
                   bool separatorCounted, bool countFootnotes) {
  const TRFDrawLines& lines = *data->DrawItems();
  if (lines.Count() == 0) return true;
  // At the top of a page the room is not tested: the answer is true if there is a second line to
  // break at, and false for a single line.
  if (atPageTop) {
    for (int i = 1; i < lines.Count(); ++i)
      if (lines.GetItems(i)->FromNewLine) return true;
    return false;
  }
  const auto reserveFootnotes = [&](int c) {
    if (data->IgnoreFootnotes()) return;
    TRFDrawLineInfo* d = lines.GetItems(c);
    if (TRFFootnotePtblRFData* note = FindFootnoteData(data, data->GetItem(d->ItemNo))) {
      height -= note->DocumentHeight();
      // The separator is taken off once, with the first note, unless the caller has already
      // counted it.
      if (!separatorCounted) height -= GetNoteSeparatorHeight(data);
      separatorCounted = true;
    }
    if (auto* m = dynamic_cast<TRFMultiDrawItemInfo*>(d)) {
      // InitSplit prepares parts as a side effect; this is only a trial, so they are cleared
      // again.
      if (m->InitSplit(res)) m->Parts.Clear();
      else m->ReserveFootnoteSpace(height, separatorCounted);
    }
  };
  const TCustomRFParaInfo* para = ParaOfDrawItem(data, 0);
  Integer sa = data->SpaceAfterOf(0);
  for (int c = 0; c < lines.Count(); ++c) {
    TRFDrawLineInfo* d = lines.GetItems(c);
    // Every line before c has fitted. If a page may end before this line, that is enough: in a
    // paragraph without keep options, the second line already ends the search with true.
    if (c >= 1 && d->FromNewLine) {
      if (data->IsDrawItemParaStart(c)) {
        if (!para->Options.Contains(rfpaoKeepWithNext) || data->GetItem(d->ItemNo)->GetNewPageBefore()) return true;
        para = ParaOfDrawItem(data, c);
        sa = data->SpaceAfterOf(c);
      } else if (!para->Options.Contains(rfpaoKeepLinesTogether) && !para->Options.Contains(rfpaoKeepWithNext)) {
        return true;
      }
    }
    if (auto* m = dynamic_cast<TRFMultiDrawItemInfo*>(d); m && m->InitSplit(res)) {
      // A splittable item needs just room for its first part. If even that fails, the test below
      // still tries it at full height.
      const bool fits =
          m->CanStartOnPage(height - d->Top - d->ExtraSpaceBelow - sa, res, false, separatorCounted, countFootnotes);
      m->Parts.Clear();
      if (fits) return true;
    }
    const Integer bottom = d->Top + d->Height + d->ExtraSpaceBelow + sa;
    // The limit itself does not fit: a bottom of 400 in a height of 400 gives false.
    if (bottom >= height) return false;
    if (countFootnotes) {
      reserveFootnotes(c);
      // The notes of this line have just reduced height, so the same bottom is tested again.
      if (bottom >= height) return false;
    }
  }
  return true;
}

// ---- page start positions -------------------------------------------------------------------------------------

void TCustomMultiPagePtblRFData::GetPageStartPosition(int pageNo, int& itemNo, int& offs, int& part) {
  const TRFPageInfo* page = Pages->GetPage(pageNo - 1);
  const int d = page->FirstDrawItem;
  DrawItemToItem(d, GetOffsBeforeDrawItem(d), itemNo, offs);
  // -1 means that the page starts with a whole item or with an item's first part; only a FirstPart
  // above 1 has a break value to report.
  part = -1;
  if (page->FirstPart > 1)
    if (auto* m = dynamic_cast<TRFMultiDrawItemInfo*>(DrawItems()->GetItems(d)))
      if (TRFMultiDrawItemPart* p = m->Parts.GetPart(page->FirstPart - 1)) part = p->GetPartBreakValue();
}

// Asks the part at the page's start whether it records the break itself, as opposed to a position
// in this document. The index is checked because FirstPart counts from 1.
bool TCustomMultiPagePtblRFData::PageStartsInsidePart(int pageNo) {
  const TRFPageInfo* page = Pages->GetPage(pageNo - 1);
  if (page->FirstPart < 1) return false;
  auto* m = dynamic_cast<TRFMultiDrawItemInfo*>(DrawItems()->GetItems(page->FirstDrawItem));
  TRFMultiDrawItemPart* part = m && page->FirstPart - 1 < m->Parts.Count() ? m->Parts.GetPart(page->FirstPart - 1) : nullptr;
  return part && part->StoresPageBreakItself(m);
}

void TCustomMultiPagePtblRFData::StorePartPageBreak(int pageNo, TCustomRFData* targetData) {
  const TRFPageInfo* page = Pages->GetPage(pageNo - 1);
  if (page->FirstPart < 1) return;
  auto* m = dynamic_cast<TRFMultiDrawItemInfo*>(DrawItems()->GetItems(page->FirstDrawItem));
  if (!m || page->FirstPart - 1 >= m->Parts.Count()) return;
  // The item is looked up in targetData by this document's item number, so both documents must
  // number their items alike.
  if (TRFMultiDrawItemPart* part = m->Parts.GetPart(page->FirstPart - 1))
    part->StorePageBreak(m, targetData->GetItem(m->ItemNo));
}

void TCustomMultiPagePtblRFData::GetSelectionBounds(int& startNo, int& startOffs, int& endNo, int& endOffs) {
  // While a page is being saved, its range stands in for the selection, so the normal saving code
  // writes just that page. In any other state the real selection is returned.
  if (!State[dsSavingPage] || !Pages || !PageExists(SavePageNo) || DrawItems()->Count() == 0)
    return TCustomPrintableRFData::GetSelectionBounds(startNo, startOffs, endNo, endOffs);
  int first = 0, last = 0, firstPart = -1;
  GetPageDrawItems(SavePageNo, first, last, firstPart);
  DrawItemToItem(first, GetOffsBeforeDrawItem(first), startNo, startOffs);
  DrawItemToItem(last, GetOffsAfterDrawItem(last), endNo, endOffs);
}

void TCustomMultiPagePtblRFData::GetSavedParts(TRFMultiDrawItemPart*& startPart, TRFMultiDrawItemPart*& endPart) {
  startPart = endPart = nullptr;
  if (!State[dsSavingPage] || !Pages || !PageExists(SavePageNo) || DrawItems()->Count() == 0) return;
  int first = 0, last = 0, firstPart = -1;
  GetPageDrawItems(SavePageNo, first, last, firstPart);
  const auto part = [this](int drawIndex, int index) -> TRFMultiDrawItemPart* {
    auto* m = dynamic_cast<TRFMultiDrawItemInfo*>(DrawItems()->GetItems(drawIndex));
    return m && index < m->Parts.Count() ? m->Parts.GetPart(index) : nullptr;
  };
  // The page starts with a split item, so just the part that stands on it is written.
  if (firstPart >= 0) startPart = part(first, firstPart);
  // A page whose only item begins on it and goes on writes that item's first part too.
  const bool continues = SavePageNo < Pages->Count() && Pages->GetPage(SavePageNo)->FirstPart > 1;
  // If the same item is both first and last and a start part was found, that part already covers
  // the page; otherwise the last item contributes its first part.
  if (continues && !(last == first && firstPart >= 0)) endPart = part(last, 0);
}

bool SavePageAsRFF(TCustomMultiPagePtblRFData* data, TStream* stream, int pageNo, TColor color,
                   TRFBackground* background, TRFLayoutInfo* layout) {
  // Set before the state flag, because GetSelectionBounds and GetSavedParts read this number as
  // soon as the flag is on.
  data->SavePageNo = pageNo;
  // Clears the flag even if saving throws; left on, it would make later selection queries answer
  // with a page's range.
  struct TSavingPage {
    TCustomRFData* Data;
    ~TSavingPage() { Data->State[dsSavingPage] = false; }
  } saving{data};
  data->State[dsSavingPage] = true;
  return data->SaveRFFToStreamEx(stream, 2, layout, background, color);
}

void StoreSoftPageBreaks(TCustomMultiPagePtblRFData* data, TCustomRFFormattedData* target) {
  if (!data->Pages) return;
  // Page 1 starts with the document and needs no break. Each later page is stored once, either by
  // the part it starts in or as an item position in the target.
  for (int page = 2; page <= data->Pages->Count(); ++page) {
    if (data->PageStartsInsidePart(page)) {
      data->StorePartPageBreak(page, target);
      continue;
    }
    int itemNo = 0, offs = 0, part = -1;
    data->GetPageStartPosition(page, itemNo, offs, part);
    target->AddSoftPageBreak(itemNo, offs, part);
  }
}

// ---- main data ------------------------------------------------------------------------------------------------

TCustomMainPtblRFData::TCustomMainPtblRFData(TCustomRichFlow* richFlow) : TCustomMultiPagePtblRFData(richFlow) {
  // Main data has its collection from the start, which is why the functions below use Pages
  // without a null check.
  Pages = std::make_unique<TRFPageCollection>();
}

TCustomPrintableRF* TCustomMainPtblRFData::PrintableControl() const {
  return dynamic_cast<TCustomPrintableRF*>(RichFlow());
}

// The value to subtract from a document position to get a canvas position. With a page top of 3000
// and a margin of 100 it is 2900, so a line at 3050 is drawn at 150. On page 1 the start offset
// pushes everything further down.
Integer TCustomMainPtblRFData::GetPageTopY(int pageNo) {
  Integer y = Pages->GetPage(pageNo - 1)->PageTop - TopMarginPx;
  if (pageNo == 1) y -= GetFirstPageStartY();
  return y;
}

Integer TCustomMainPtblRFData::GetPageTopYAfterPart(int pageNo) {
  Integer y = Pages->GetPage(pageNo - 1)->PageTopAfterPart - TopMarginPx;
  if (pageNo == 1) y -= GetFirstPageStartY();
  return y;
}

void TCustomMainPtblRFData::CheckPageNo(int pageNo) {
  if (pageNo <= 0 || pageNo > Pages->Count()) throw ERichFlowError("Invalid page number is specified for printing");
}

void TCustomMainPtblRFData::DrawPage(int pageNo, TCanvas* canvas, bool preview, bool previewCorrection) {
  if (pageNo > 0) TCustomMultiPagePtblRFData::DrawPage(pageNo, canvas, preview, previewCorrection);
}

void TCustomMainPtblRFData::PagePostpaint(TCanvas* canvas, int pageNo, bool preview) {
  // DrawPage calls this for pages that do not exist as well, and those have no record to read.
  if (pageNo > Pages->Count()) return;
  const TRFFootnoteRefList* notes = Pages->GetPage(pageNo - 1)->Footnotes.get();
  TCustomPrintableRF* control = PrintableControl();
  if (!notes || notes->empty() || !control) return;
  // Each note is a document of one page, placed by its own rectangle. The separator follows from
  // the top of the first note, so the list's first note must be the uppermost.
  for (TRFFootnotePtblRFData* note : *notes) note->DrawPage(1, canvas, preview, false);
  control->DrawFootnoteSeparator(pageNo, notes->front()->RectTop, canvas, false);
}

void TCustomMainPtblRFData::PrepareForPrinting() {
  RFInitScreenDeviceRes(Res, MeasureCanvas);
  // The override replaces the screen resolution on both axes and must be in place before any size
  // is converted from screen to device.
  if (RFPixelsPerInchOverride != 0) Res.ppixScreen = Res.ppiyScreen = RFPixelsPerInchOverride;
}

// ---- the printer's data ---------------------------------------------------------------------------------------

TPrintableRFData::~TPrintableRFData() = default;

namespace {
// Millimetres to device pixels: 5/127 is 1/25.4 kept in whole numbers. 20 mm at 600 dpi is 20 *
// 3000 / 127, rounded to 472.
Integer MM(Integer mm, Integer ppi) { return MulDiv(mm, ppi * 5, 127); }
// A margin of the document's page in twips, else the millimetres.
Integer Margin(Integer mm, Integer twips, Integer ppi) { return twips >= 0 ? MulDiv(twips, ppi, 1440) : MM(mm, ppi); }
}  // namespace

// HORZRES is the printable width in pixels, not that of the sheet; the same holds for VERTRES
// below. Without a measuring canvas both are 0.
Integer TPrintableRFData::GetPageWidth() { return MeasureCanvas ? GetDeviceCaps(MeasureCanvas->Handle(), HORZRES) : 0; }
Integer TPrintableRFData::GetPageHeight() { return MeasureCanvas ? GetDeviceCaps(MeasureCanvas->Handle(), VERTRES) : 0; }

Integer TPrintableRFData::GetPrintAreaLeft(int pageNo) {
  auto* control = dynamic_cast<TPrintableRF*>(RichFlow());
  // With mirrored margins, even pages begin at the distance given by the right margin.
  return control && control->MirrorMargins && pageNo % 2 == 0 ? MirrorLeftPx : LeftMarginPx;
}

// Works out the margins, then the header and footer, then the area left for the text. The order
// matters: header and footer need the final width, and their heights can enlarge the margins. A
// measuring canvas and a TPrintableRF control are required.
void TPrintableRFData::PrepareForPrinting() {
  TCustomMainPtblRFData::PrepareForPrinting();
  auto* control = static_cast<TPrintableRF*>(RichFlow());
  auto* print = static_cast<TRFPrint*>(control->PrintComponent);
  HDC dc = MeasureCanvas->Handle();
  const Integer ppix = GetDeviceCaps(dc, LOGPIXELSX), ppiy = GetDeviceCaps(dc, LOGPIXELSY);
  MeasureCanvas->Font()->SetPixelsPerInch(ppiy);
  PhysOffsetX = GetDeviceCaps(dc, PHYSICALOFFSETX);
  PhysOffsetY = GetDeviceCaps(dc, PHYSICALOFFSETY);
  const Integer pageW = GetPageWidth(), pageH = GetPageHeight();
  // The strip at the far edge that the device cannot reach. A sheet of 4960 with 4760 printable
  // and an offset of 100 leaves 100.
  RightUnprintable = GetDeviceCaps(dc, PHYSICALWIDTH) - pageW - PhysOffsetX;
  BottomUnprintable = GetDeviceCaps(dc, PHYSICALHEIGHT) - pageH - PhysOffsetY;
  // Margins are given from the edge of the sheet, but the canvas starts at the printable corner,
  // so the offset is taken off: 472 becomes 372 with an offset of 100. The result is negative if
  // the margin lies inside the unprintable strip.
  LeftMarginPx = Margin(control->LeftMarginMM, control->LeftMarginTw, ppix) - PhysOffsetX;
  TopMarginPx = Margin(control->TopMarginMM, control->TopMarginTw, ppiy) - PhysOffsetY;
  RightMarginPx = Margin(control->RightMarginMM, control->RightMarginTw, ppix) - RightUnprintable;
  BottomMarginPx = Margin(control->BottomMarginMM, control->BottomMarginTw, ppiy) - BottomUnprintable;
  MirrorLeftPx = Margin(control->RightMarginMM, control->RightMarginTw, ppix) - PhysOffsetX;
  if (!print || print->FixMarginsMode == rffmmAutoCorrect) {
    // The missing amount is taken from the opposite margin, so the text keeps its width: left -30
    // and right 200 become 0 and 170. The vertical margins are treated alike.
    if (LeftMarginPx < 0) {
      RightMarginPx += LeftMarginPx;
      LeftMarginPx = 0;
    }
    if (TopMarginPx < 0) {
      BottomMarginPx += TopMarginPx;
      TopMarginPx = 0;
    }
    RightMarginPx = std::max<Integer>(RightMarginPx, 0);
    BottomMarginPx = std::max<Integer>(BottomMarginPx, 0);
    MirrorLeftPx = std::max<Integer>(MirrorLeftPx, 0);
  }
  const Integer width = std::max<Integer>(1, pageW - LeftMarginPx - RightMarginPx);
  if (Header) {
    Header->RectLeft = LeftMarginPx;
    Header->RectWidth = width;
    Header->RectTop = std::max<Integer>(0, MM(HeaderYMM, ppiy) - PhysOffsetY);
    Header->RectHeight = 1;
    // The header's height is known only after formatting at the final width; the text's top margin
    // then grows if the header would reach into it.
    Header->ForceFormat(0);
    TopMarginPx = std::max(TopMarginPx, Header->RectTop + Header->DocumentHeight());
  }
  if (Footer) {
    Footer->RectLeft = LeftMarginPx;
    Footer->RectWidth = width;
    // The footer is formatted at 0 first, since its place depends on its height. A height of 200,
    // 10 mm (236 pixels at 600 dpi) from the edge and an unprintable strip of 100 give h = 336, so
    // on a page of 6800 it starts at 6464.
    Footer->RectTop = 0;
    Footer->RectHeight = 1;
    Footer->ForceFormat(0);
    const Integer h = Footer->DocumentHeight() + MM(FooterYMM, ppiy) - BottomUnprintable;
    Footer->RectTop = pageH - h;
    BottomMarginPx = std::max(BottomMarginPx, h);
  }
  // The printing area never shrinks below a pixel.
  ClientWidth = width;
  ClientHeight = std::max<Integer>(1, pageH - TopMarginPx - BottomMarginPx);
}

TRect TPrintableRFData::PrintAreaRect(int pageNo) {
  const Integer left = GetPrintAreaLeft(pageNo), top = GetPrintAreaTop();
  return Rect(left, top, left + ClientWidth, top + ClientHeight);
}

// Area and margins add up to the printable page again, except where the area was held at its
// minimum of one pixel.
TRect TPrintableRFData::PageRect() {
  return Rect(0, 0, ClientWidth + LeftMarginPx + RightMarginPx, ClientHeight + TopMarginPx + BottomMarginPx);
}

void TPrintableRFData::PagePrepaint(TCanvas* canvas, int pageNo, bool preview, bool previewCorrection) {
  auto* print = static_cast<TRFPrint*>(PrintableControl()->PrintComponent);
  TRect area = PrintAreaRect(pageNo);
  if (print && print->OnPagePrepaint) {
    TRect page = PageRect();
    print->OnPagePrepaint(print, pageNo, canvas, preview, page, area);
  }
  if (Header) Header->DrawPage(1, canvas, preview, previewCorrection);
  if (Footer) Footer->DrawPage(1, canvas, preview, previewCorrection);
  // Saved after header and footer are drawn and before the clipping is set: they lie outside the
  // area, and PagePostpaint must be able to lift the clipping again.
  savedDC_ = SaveDC(canvas->Handle());
  if (print && print->ClipMargins) IntersectClipRect(canvas->Handle(), area.left, area.top, area.right, area.bottom);
}

void TPrintableRFData::PagePostpaint(TCanvas* canvas, int pageNo, bool preview) {
  // Ends the clipping before the footnotes and the event, so neither is confined to the text area.
  if (savedDC_) RestoreDC(canvas->Handle(), savedDC_);
  savedDC_ = 0;
  // RestoreDC has put other drawing objects into the device context without the canvas knowing;
  // Refresh makes the canvas select its own again before the next drawing.
  canvas->Refresh();
  auto* print = static_cast<TRFPrint*>(PrintableControl()->PrintComponent);
  // The event comes also after failed footnotes.
  const auto fire = [&] {
    if (!print || !print->OnPagePostpaint) return;
    TRect area = PrintAreaRect(pageNo), page = PageRect();
    print->OnPagePostpaint(print, pageNo, canvas, preview, page, area);
  };
  try {
    TCustomMainPtblRFData::PagePostpaint(canvas, pageNo, preview);
  } catch (...) {
    fire();
    throw;
  }
  fire();
}

void TPrintableRFData::DoFormatting(int pageCount, int step) {
  auto* print = static_cast<TRFPrint*>(PrintableControl()->PrintComponent);
  if (print && print->OnFormatting) print->OnFormatting(PrintableControl(), pageCount, static_cast<TRFPrintingStep>(step));
}

// The place where the text begins on the first page. Paging takes it off the room of that page,
// and GetPageTopY moves the drawing down by the same amount.
Integer TPrintableRFData::GetFirstPageStartY() {
  auto* print = PrintableControl()->PrintComponent;
  return print ? print->FirstPageStartY : 0;
}

void TPrintableRFData::SetEndY(Integer y) {
  if (auto* print = PrintableControl()->PrintComponent) print->LastPageEndY = y;
}

// The content height does not include the start offset of page 1, so a one-page document adds it:
// 500 of content starting at 200 ends at 700. For longer documents, later steps overwrite the
// value through SetEndY.
void TPrintableRFData::AdjustEndY(int pageCount) {
  auto* print = PrintableControl()->PrintComponent;
  if (print && pageCount == 1) print->LastPageEndY += print->FirstPageStartY;
}

// ---- documents in a rectangle ---------------------------------------------------------------------------------

TRectPtblRFData::TRectPtblRFData(TCustomRichFlow* richFlow, TCustomMainPtblRFData* parentData)
    : TCustomMultiPagePtblRFData(richFlow), ParentData(parentData) {}

// Negative because DrawPage subtracts it: with RectTop 400 and no shift it gives -400, so a line
// at 30 is drawn at 430. The page's own top is added only if the document has been divided into
// pages.
Integer TRectPtblRFData::GetPageTopY(int pageNo) {
  Integer y = -(RectTop + ShiftY);
  if (Pages) y += TCustomMultiPagePtblRFData::GetPageTopY(pageNo);
  return y;
}

Integer TRectPtblRFData::GetPageTopYAfterPart(int pageNo) {
  Integer y = -(RectTop + ShiftY);
  if (Pages) y += TCustomMultiPagePtblRFData::GetPageTopYAfterPart(pageNo);
  return y;
}

// A document without a colour of its own shows what its parent shows at its place: the parent's page
// background and the background of the parent's item being printed (a table under its cells).
void TRectPtblRFData::DrawBackToBitmap(Integer x, Integer y, TBitmap* bitmap, const TRFScreenDeviceRes& res, int part,
                                       bool relative) {
  if (relative) MakeRelativeToItem(x, y, res);
  const bool paraBack = FillParaBack(bitmap);
  TCustomPrintableRFData* parent = BackParent();
  if (!paraBack && UseParentBackground && parent) {
    // The two areas start at different places on the canvas. If this one begins at 900 and the
    // parent's at 300, the parent must look 600 device pixels further right for the same spot.
    const Integer dx = GetPrintAreaLeft(CurrentPage) - parent->GetPrintAreaLeft(parent->CurrentPage),
                  dy = GetPrintAreaTop() - parent->GetPrintAreaTop();
    // Not relative, because the coordinates have just been turned into the parent's own. The
    // parent adds its current item's background, over which this document's item is then painted.
    parent->DrawBackToBitmap(x + RFDeviceToScreenX(dx, res), y + RFDeviceToScreenY(dy, res), bitmap, res, -1, false);
  } else if (!paraBack) {
    FillPageBack(x, y, bitmap);
  }
  DrawItemBack(x, y, bitmap, res, part);
}

// ---- footnotes ------------------------------------------------------------------------------------------------

Integer TCustomPrintableRFData::GetPrintedFootnoteNumber(const TRFDrawLineInfo* drawItem) {
  const auto* d = dynamic_cast<const TRFFootnoteDrawItem*>(drawItem);
  // 0 stands for no number: the draw item is no footnote reference, or SetReference has not linked
  // it to a note yet.
  return d && d->FootnoteData ? d->FootnoteData->NumberOnPage : 0;
}

AnsiString TRFFootnotePtblRFData::GetNoteRefText() {
  if (!FootnoteItem) return TRectPtblRFData::GetNoteRefText();
  TRFStyle* style = GetRFStyle();
  // The number on the page counts only if numbering restarts on each page and a number has been
  // given; otherwise the document-wide label is used.
  if (style && style->FootnotePageReset && NumberOnPage > 0) return FootnoteItem->FormatNumberText(NumberOnPage);
  return FootnoteItem->LabelText;
}

// Links both ways: the note remembers where it is referred to, and the draw item can ask the note
// for its number on the page.
void TRFFootnotePtblRFData::SetReference(TCustomMultiPagePtblRFData* data, int drawIndex) {
  RefData = data;
  RefDrawItem = drawIndex;
  if (auto* d = dynamic_cast<TRFFootnoteDrawItem*>(data->DrawItems()->GetItems(drawIndex))) d->FootnoteData = this;
}

// The reference text depends on the page number of the note, so its width can change after
// formatting. Without a measuring canvas the widths stay as they are.
void RemeasureNoteReferences(TRFFootnotePtblRFData* footnoteData) {
  TCanvas* canvas = footnoteData->GetMeasureCanvas();
  TRFDrawLines& lines = *footnoteData->DrawItems();
  for (int i = 0; canvas && i < lines.Count(); ++i)
    if (auto* ref = dynamic_cast<TRFNoteReferenceItemInfo*>(footnoteData->GetItem(lines.GetItems(i)->ItemNo)))
      footnoteData->ChangeDrawItemWidth(i, ref->MeasureTextWidth(canvas, lines.GetItems(i), footnoteData));
}

void SortFootnotes(TRFFootnoteRefList& list) {
  // Orders by document counter, since notes are collected in the order in which pagination meets
  // them. Each entry must have its FootnoteItem.
  std::stable_sort(list.begin(), list.end(), [](const TRFFootnotePtblRFData* a, const TRFFootnotePtblRFData* b) {
    return a->FootnoteItem->Counter < b->FootnoteItem->Counter;
  });
}

int IndexOfFootnote(const TRFFootnoteRefList& list, const TRFFootnoteItemInfo* footnoteItem) {
  // Goes backwards, as a repeated reference is likely to concern a note added recently. Returns -1
  // if the note is not listed.
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i)
    if (list[static_cast<std::size_t>(i)]->FootnoteItem == footnoteItem) return i;
  return -1;
}

}  // namespace qz

namespace qz {

// ---- the pagination of a table cell ---------------------------------------------------------------------------

bool TCellPtblRFData::CellFinished() { return DrawItems()->Count() == 0 || CellDrawItemNo >= DrawItems()->Count(); }

// Places as much of the cell as fits on one page. pageHeight and footnotes belong to the row's
// page and come back reduced or extended, so that further content there sees what is left. Returns
// false, with nothing changed, when the cell is finished.
bool TCellPtblRFData::CellPaginateStep(Integer& pageHeight, std::unique_ptr<TRFFootnoteRefList>& footnotes,
                                       bool countFootnotes) {
  if (CellFinished()) return false;
  if (!Pages) {
    Pages = std::make_unique<TRFPageCollection>();
    CellSteps = 0;
  }
  // The state before this step. There is room for one copy, so CellUndoStep can take back just the
  // latest step.
  saved_ = {CellDrawItemNo, Pages->Count(), CellStartOffset, CellDocTop, CellAvail, CellEndY, CellSplitting};
  TRFPaginationState st;
  st.DrawIndex = CellDrawItemNo;
  st.PageStartOffset = CellStartOffset;
  st.PageDocTop = CellDocTop;
  st.Avail = CellAvail;
  st.Splitting = CellSplitting;
  st.PageHeight = pageHeight;
  // The list is lent to the paginator and handed back below; in a cell the paginator does not move
  // it into a page record.
  st.Footnotes = std::move(footnotes);
  st.CountFootnotes = countFootnotes;
  PaginateRFData(this, st);
  CellDrawItemNo = st.DrawIndex;
  CellStartOffset = st.PageStartOffset;
  CellDocTop = st.PageDocTop;
  CellAvail = st.Avail;
  CellSplitting = st.Splitting;
  pageHeight = st.PageHeight;
  footnotes = std::move(st.Footnotes);
  ++CellSteps;
  return true;
}

void TCellPtblRFData::CellUndoStep(std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight,
                                   bool countFootnotes) {
  if (!Pages) return;
  // Before the first step there were no pages at all, so undoing it means starting over.
  if (CellSteps == 1) return CellResetPagination(footnotes, pageHeight, countFootnotes, false);
  // Must come before the fields are restored, because the current position and splitting flag tell
  // how far the step went.
  RemoveCellFootnotes(saved_.DrawItemNo, footnotes, false, false, pageHeight, countFootnotes);
  CellDrawItemNo = saved_.DrawItemNo;
  CellStartOffset = saved_.StartOffset;
  CellDocTop = saved_.DocTop;
  CellAvail = saved_.Avail;
  CellEndY = saved_.EndY;
  CellSplitting = saved_.Splitting;
  auto pages = std::make_unique<TRFPageCollection>();
  // Keeps the pages that existed before the step and drops those it added. The collection is
  // rebuilt from copies of the kept records.
  for (int i = 0; i < saved_.PageCount && i < Pages->Count(); ++i) {
    TRFPageInfo* page = pages->Add();
    const TRFPageInfo* old = Pages->GetPage(i);
    page->PageTop = old->PageTop;
    page->FirstDrawItem = old->FirstDrawItem;
    page->FirstPart = old->FirstPart;
    page->PageTopAfterPart = old->PageTopAfterPart;
    page->ContentHeight = old->ContentHeight;
  }
  Pages = std::move(pages);
  --CellSteps;
}

void TCellPtblRFData::CellResetPagination(std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight,
                                          bool countFootnotes, bool wholeDocument) {
  // Comes first, since it reads the position and splitting flag cleared below. The other saved
  // positions need no reset: the paginator sets its start values when it finds an empty
  // collection.
  RemoveCellFootnotes(0, footnotes, true, wholeDocument, pageHeight, countFootnotes);
  Pages.reset();
  CellDrawItemNo = 0;
  CellSplitting = false;
  CellSteps = 0;
}

void TCellPtblRFData::RemoveCellFootnotes(int start, std::unique_ptr<TRFFootnoteRefList>& footnotes, bool resetAll,
                                          bool wholeDocument, Integer& pageHeight, bool countFootnotes) {
  const int count = DrawItems()->Count();
  // While an item is being split, it already has parts and perhaps notes on the page, so it
  // belongs to the range; otherwise the range ends before the next item to be placed.
  int last = wholeDocument ? count - 1 : (CellSplitting ? CellDrawItemNo : CellDrawItemNo - 1);
  last = std::min(last, count - 1);
  for (int i = wholeDocument ? 0 : start; i <= last; ++i) {
    TRFDrawLineInfo* d = DrawItems()->GetItems(i);
    if (auto* m = dynamic_cast<TRFMultiDrawItemInfo*>(d)) {
      // Items after start were begun in the step being undone and lose their parts. The item at
      // start may have parts from earlier pages, so it gives back just the last one.
      if (resetAll || i > start) m->ResetParts(footnotes, pageHeight, countFootnotes);
      else if (i == last && CellSplitting) m->RemoveLastPart(footnotes, pageHeight, countFootnotes);
    }
    if (!footnotes || IgnoreFootnotes()) continue;
    TRFFootnotePtblRFData* note = FindFootnoteData(this, GetItem(d->ItemNo));
    auto it = note ? std::find(footnotes->begin(), footnotes->end(), note) : footnotes->end();
    if (it == footnotes->end()) continue;
    footnotes->erase(it);
    // Mirrors what the paginator took: a note of 80 brings a height of 900 back to 980, and if it
    // was the last one, a separator of 10 makes it 990.
    if (countFootnotes) pageHeight += note->DocumentHeight();
    if (footnotes->empty()) {
      footnotes.reset();
      if (countFootnotes) pageHeight += GetNoteSeparatorHeight(this);
    }
  }
}

}  // namespace qz
