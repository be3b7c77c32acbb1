// The picture and picture style of a document background, painted with the background colour into any
// rectangle of a canvas, also scaled for a printer or preview canvas.
#pragma once

#include "platform/controls/Graphics.h"
#include "richtext/model/RFTextRoutines.h"
#include "richtext/view/control/RFScroll.h"

namespace qz {

class TCustomRFData;

enum TBackgroundStyle {
  bsNoBitmap, bsStretched, bsTiled, bsTiledAndScrolled, bsCentered, bsTopLeft, bsTopRight, bsBottomLeft,
  bsBottomRight
};
QZ_ENUM_INFO(TBackgroundStyle, "bsNoBitmap", "bsStretched", "bsTiled", "bsTiledAndScrolled", "bsCentered",
             "bsTopLeft", "bsTopRight", "bsBottomLeft", "bsBottomRight")

// The background style of items and table cells.
enum TRFItemBackgroundStyle { rfbsColor, rfbsStretched, rfbsTiled, rfbsCentered };

// Paints what lies behind a piece of a transparent background picture on a printed page: the printable
// document answers it.
class TRFPageBackPainter {
 public:
  virtual void DrawBackToBitmap(Integer left, Integer top, TBitmap* bitmap, const TRFScreenDeviceRes& res,
                                int part, bool ignoreBackground) = 0;

 protected:
  ~TRFPageBackPainter() = default;
};

class TRFBackground : public TObject {
  QZ_CLASS(TRFBackground, TObject)

 public:
  explicit TRFBackground(bool createBitmap);

  TGraphic* GetImage() const { return image_.get(); }
  TGraphic* PaletteImage() const { return paletteImage_.get(); }
  TBackgroundStyle Style = bsNoBitmap;

  void FreeImage();
  // copy: the background gets its own copy; otherwise it takes graphic over.
  void AssignImage(TGraphic* graphic, TCustomRFData* rfData, bool copy);
  void UpdatePaletted(TRFPaletteAction action, const LOGPALETTE* logPalette);

  bool Empty() const;
  bool Visible() const;
  // The picture stays where it is while the text scrolls.
  bool ScrollsFixed() const;
  bool NeedsColorFill() const;
  TRFItemBackgroundStyle GetItemBackStyle() const;
  void SetItemBackStyle(TRFItemBackgroundStyle value);

  // Paints rect of a background area of width x height whose origin is (left, top); hScroll and vScroll
  // move the tiles of bsTiledAndScrolled; color clNone paints no colour. Pieces land relative to rect's
  // top-left corner: clipping moves the origin there, otherwise the canvas is one of rect's size.
  void Draw(TCanvas* canvas, const TRect& rect, Integer hScroll, Integer vScroll, Integer left, Integer top,
            Integer width, Integer height, TColor color, bool clipping, bool drawAsGraphics);
  // Paints rect of areaRect on a device canvas; picture sizes are screen pixels converted by res.
  void PaintScaled(TCanvas* canvas, const TRect& rect, const TRect& areaRect, const TRFScreenDeviceRes& res,
                   TColor color, bool preview, const LOGPALETTE* logPalette, TRFPageBackPainter* printData,
                   int part);

 private:
  TGraphic* Shown() const { return paletteImage_ ? paletteImage_.get() : image_.get(); }
  void DrawPiece(TCanvas* canvas, TGraphic* g, int x, int y, int w, int h, bool bitBlt, bool drawAsGraphics);
  void PaintScaledPiece(TCanvas* canvas, TBitmap* b, TGraphic* g, Integer x, Integer y, const TRect& r,
                        Integer dX, Integer dY, const TRFScreenDeviceRes& res, TColor color, TRFPageBackPainter* printData,
                        int part);

  TOwned<TGraphic> image_;
  TOwned<TGraphic> paletteImage_;
};

// A bitmap of the control's size with the control drawn into it; the caller owns it.
TBitmap* GetControlImage(TControl* control);

}  // namespace qz
