// Font metrics per text style for one formatting pass: a style's font is applied and measured once, and
// formatting asks the cache instead of applying the style again whenever the style changes.
#pragma once

#include "platform/gui/Gdi.h"
#include "richtext/model/RFCommon.h"
#include "richtext/model/RFStyle.h"

#include <memory>

namespace qz {

class TCanvas;
class TCustomRFData;

// One text style's font as formatting measures it; the font is selected in Canvas.
class TRFFontInfoCacheItem : public TObject {
  QZ_CLASS(TRFFontInfoCacheItem, TObject)

 public:
  ~TRFFontInfoCacheItem() override;

  TCanvas* Canvas = nullptr;
  TEXTMETRIC TextMetric{};
  // Pixels the text stands above the baseline (below when negative): the style's shift and the
  // sub/superscript offset.
  Integer VShiftPixels = 0;
  // Height and width of "-".
  Integer TextHeight = 0, HyphenWidth = 0;
  // The reduced height of a sub/superscript style (0 otherwise) and the paragraph direction applied last.
  Integer SubSuperHeight = 0;
  TRFBiDiMode BiDiMode = rfbdUnspecified;

  // A canvas of the item's own on a device context it deletes.
  void OwnCanvas(HDC dc, Integer pixelsPerInch);

 private:
  std::unique_ptr<TCanvas> ownCanvas_;
};

class TRFFontInfoCache : public TRFList {
  QZ_CLASS(TRFFontInfoCache, TRFList)

 public:
  // One empty slot per text style of the style sheet.
  TRFFontInfoCache(TCustomRFData* requesterData, bool useStylePPI, TCanvas* drawCanvas, TCanvas* canvas,
                   TRFStyle* rfStyle);

  TCanvas* Canvas;      // measured on
  TCanvas* DrawCanvas;  // the owner's
  TRFStyle* RFStyle;
  bool UseStylePPI;
  TCustomRFData* RequesterData;  // the document that made the cache
  // Set by the formatter before each request.
  TRFBiDiMode CurParaBiDiMode = rfbdUnspecified;
  // While set, a request only wants the hyphen width and leaves the current font alone where it can.
  Byte AskingHyphen = 0;
  // The style whose font the formatter uses (-1: none).
  Integer LastTextStyle = -1;

  // The style's entry, made on the first request; its font is selected in the entry's canvas.
  virtual TRFFontInfoCacheItem* GetItems(Integer styleNo) = 0;

 protected:
  // The style's entry, none before its first request; styles out of range share one (the style sheet's
  // placeholder).
  TRFFontInfoCacheItem* Entry(Integer styleNo) const;
  TRFFontInfoCacheItem* NewEntry(Integer styleNo);
  // Applies the style to the item's canvas, a sub/superscript style at its reduced height, and measures it.
  void MeasureItem(TRFFontInfoCacheItem* item, Integer styleNo);
  void ApplyItemStyle(TRFFontInfoCacheItem* item, Integer styleNo);

 private:
  bool IsValidStyle(Integer styleNo) const;
  std::unique_ptr<TRFFontInfoCacheItem> invalidStyle_;
};

// A canvas per style with its font kept selected: no style is applied twice in a pass.
class TRFFontInfoCacheFast : public TRFFontInfoCache {
  QZ_CLASS(TRFFontInfoCacheFast, TRFFontInfoCache)

 public:
  using TRFFontInfoCache::TRFFontInfoCache;
  TRFFontInfoCacheItem* GetItems(Integer styleNo) override;
};

// All styles share the measuring canvas; a style is applied again whenever another one was used last.
class TRFFontInfoCacheLowResource : public TRFFontInfoCache {
  QZ_CLASS(TRFFontInfoCacheLowResource, TRFFontInfoCache)

 public:
  using TRFFontInfoCache::TRFFontInfoCache;
  TRFFontInfoCacheItem* GetItems(Integer styleNo) override;
};

// The reduced height and the offset above the baseline (negative: below) of sub/superscript text in the
// canvas's font; from the font's outline metrics when it has them.
void RFSubSuperScriptMetrics(TCanvas* canvas, TRFSubSuperScriptType type, Integer& height, Integer& offset);

}  // namespace qz
