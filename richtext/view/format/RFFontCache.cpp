/*
 * Caches font metrics per text style, measuring a style when it is first asked for. GetItems finds
 * the slot through Entry, or makes one with NewEntry, gives it a canvas and calls MeasureItem. The
 * fast cache keeps a device context per style with its font selected; the low-resource cache
 * shares one canvas and reapplies the font when the style or text direction changes.
 */
#include "richtext/view/format/RFFontCache.h"

#include "platform/controls/Graphics.h"
#include "richtext/model/RFTextRoutines.h"
#include "richtext/model/RFTextStyles.h"

#include <cmath>
#include <cstdlib>

namespace qz {

TRFFontInfoCacheItem::~TRFFontInfoCacheItem() {
  if (!ownCanvas_) return;
  HDC dc = ownCanvas_->Handle();
  // The canvas goes before its device context is deleted, so the handle is fetched first. Items on
  // a shared canvas return above and leave it alone.
  ownCanvas_.reset();
  DeleteDC(dc);
}

void TRFFontInfoCacheItem::OwnCanvas(HDC dc, Integer pixelsPerInch) {
  ownCanvas_ = std::make_unique<TCanvas>();
  ownCanvas_->SetHandle(dc);
  ownCanvas_->Font()->SetPixelsPerInch(pixelsPerInch);
  Canvas = ownCanvas_.get();
}

TRFFontInfoCache::TRFFontInfoCache(TCustomRFData* requesterData, bool useStylePPI, TCanvas* drawCanvas,
                                   TCanvas* canvas, TRFStyle* rfStyle)
    : Canvas(canvas), DrawCanvas(drawCanvas), RFStyle(rfStyle), UseStylePPI(useStylePPI),
      RequesterData(requesterData) {
  SetCount(rfStyle->TextStyles()->Count());
}

bool TRFFontInfoCache::IsValidStyle(Integer styleNo) const {
  return styleNo >= 0 && styleNo < RFStyle->TextStyles()->Count();
}

// Null means not measured yet. All invalid style numbers share one separate item.
TRFFontInfoCacheItem* TRFFontInfoCache::Entry(Integer styleNo) const {
  if (!IsValidStyle(styleNo)) return invalidStyle_.get();
  return styleNo < Count() ? static_cast<TRFFontInfoCacheItem*>(Get(styleNo)) : nullptr;
}

TRFFontInfoCacheItem* TRFFontInfoCache::NewEntry(Integer styleNo) {
  auto* item = new TRFFontInfoCacheItem;
  if (!IsValidStyle(styleNo)) {
    invalidStyle_.reset(item);
    return item;
  }
  if (styleNo >= Count()) SetCount(styleNo + 1);  // a style added during the pass
  Put(styleNo, item);
  return item;
}

void RFSubSuperScriptMetrics(TCanvas* canvas, TRFSubSuperScriptType type, Integer& height, Integer& offset) {
  const bool sub = type == rfsssSubscript;
  if (auto otm = RFGetOutlineTextMetrics(canvas)) {
    height = sub ? otm->otmptSubscriptSize.y : otm->otmptSuperscriptSize.y;
    offset = sub ? -otm->otmptSubscriptOffset.y : otm->otmTextMetrics.tmAscent - otm->otmptSuperscriptOffset.y;
    return;
  }
  const double fontHeight = canvas->Font()->Height();
  // Font heights may be negative, hence the abs. A height of -24 gives a script height of 16 and
  // an offset of 11 for superscript or -6 for subscript.
  auto rounded = [](double v) { return static_cast<Integer>(std::abs(std::nearbyint(v))); };
  height = rounded(fontHeight * 2 / 3);
  offset = sub ? -rounded(fontHeight * 0.25) : rounded(fontHeight * 0.45);
}

void TRFFontInfoCache::ApplyItemStyle(TRFFontInfoCacheItem* item, Integer styleNo) {
  RFStyle->ApplyStyle(item->Canvas, styleNo, CurParaBiDiMode, UseStylePPI, item->SubSuperHeight, false);
  item->BiDiMode = CurParaBiDiMode;
}

void TRFFontInfoCache::MeasureItem(TRFFontInfoCacheItem* item, Integer styleNo) {
  const TRFSubSuperScriptType type = RFStyle->TextStyles()->GetItem(styleNo)->SubSuperScriptType;
  // The style goes on at full size first, because the script size is derived from that font;
  // ApplyItemStyle then selects the reduced one, which the metrics below describe.
  RFStyle->ApplyStyle(item->Canvas, styleNo, CurParaBiDiMode, UseStylePPI, 0, true);
  item->BiDiMode = CurParaBiDiMode;
  Integer offset = 0;
  if (type != rfsssNormal) {
    RFSubSuperScriptMetrics(item->Canvas, type, item->SubSuperHeight, offset);
    ApplyItemStyle(item, styleNo);
  }
  HDC dc = item->Canvas->Handle();
  GetTextMetrics(dc, &item->TextMetric);
  // VShift is a percentage of the text height: offset 11, tmHeight 20 and VShift 10 give 13.
  item->VShiftPixels = offset + MulDiv(item->TextMetric.tmHeight, RFStyle->TextStyles()->GetItem(styleNo)->VShift, 100);
  SIZE size{0, 0};
  GetTextExtentPoint32(dc, "-", 1, &size);
  item->TextHeight = size.cy;
  item->HyphenWidth = size.cx;
}

TRFFontInfoCacheItem* TRFFontInfoCacheFast::GetItems(Integer styleNo) {
  TRFFontInfoCacheItem* item = Entry(styleNo);
  if (!item) {
    item = NewEntry(styleNo);
    HDC source = Canvas->Handle();
    HDC dc = CreateCompatibleDC(source);
    if (Canvas != DrawCanvas && GetMapMode(source) == MM_ANISOTROPIC) {
      SIZE extent{0, 0};
      // The mode must precede the extents, which a new context's default MM_TEXT ignores. Copying
      // them makes measurements use the source's scale.
      SetMapMode(dc, MM_ANISOTROPIC);
      GetWindowExtEx(source, &extent);
      SetWindowExtEx(dc, extent.cx, extent.cy, nullptr);
      GetViewportExtEx(source, &extent);
      SetViewportExtEx(dc, extent.cx, extent.cy, nullptr);
    }
    item->OwnCanvas(dc, Canvas->Font()->PixelsPerInch());
    MeasureItem(item, styleNo);
  } else if (item->BiDiMode != CurParaBiDiMode && !AskingHyphen) {
    // The font is already selected in this item's own context, so only direction and spacing are
    // renewed.
    RFStyle->TextStyles()->GetItem(styleNo)->ApplyBiDiAndSpacing(item->Canvas, CurParaBiDiMode);
    item->BiDiMode = CurParaBiDiMode;
  }
  if (!AskingHyphen) LastTextStyle = styleNo;
  return item;
}

TRFFontInfoCacheItem* TRFFontInfoCacheLowResource::GetItems(Integer styleNo) {
  TRFFontInfoCacheItem* item = Entry(styleNo);
  if (!item) {
    item = NewEntry(styleNo);
    item->Canvas = Canvas;
    MeasureItem(item, styleNo);
  } else if (AskingHyphen) {
    return item;  // the width is known; the current font stays
  } else if (styleNo != LastTextStyle || item->BiDiMode != CurParaBiDiMode) {
    ApplyItemStyle(item, styleNo);
  }
  // Also reached when a hyphen query meets a new style, since measuring it has changed the shared
  // font.
  LastTextStyle = styleNo;  // the shared canvas now holds this font
  return item;
}

}  // namespace qz
