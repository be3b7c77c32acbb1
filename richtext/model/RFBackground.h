// The background of a document: its picture and how the picture is placed. The model keeps and streams
// it; the viewer's control library paints it (Draw, PaintScaled) and keeps its palette copy.
#pragma once

#include "richtext/model/RFCommon.h"
#include "richtext/model/RFTextRoutines.h"

namespace qz {

class TCanvas;
class TCustomRFData;
class TGraphic;

enum TBackgroundStyle : Byte {
  bsNoBitmap, bsStretched, bsTiled, bsTiledAndScrolled, bsCentered, bsTopLeft, bsTopRight, bsBottomLeft, bsBottomRight
};
QZ_ENUM_INFO(TBackgroundStyle, "bsNoBitmap", "bsStretched", "bsTiled", "bsTiledAndScrolled", "bsCentered",
             "bsTopLeft", "bsTopRight", "bsBottomLeft", "bsBottomRight")
// The background styles of items and table cells.
enum TRFItemBackgroundStyle : Byte { rfbsColor, rfbsStretched, rfbsTiled, rfbsCentered };

enum TRFPaletteAction { rfpaDoNothing, rfpaAssignPalette, rfpaCreateCopies, rfpaCreateCopiesEx };
QZ_ENUM_INFO(TRFPaletteAction, "rfpaDoNothing", "rfpaAssignPalette", "rfpaCreateCopies", "rfpaCreateCopiesEx")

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
  // With createBitmap the picture starts as an empty bitmap, otherwise as none.
  explicit TRFBackground(bool createBitmap);
  ~TRFBackground() override;

  TBackgroundStyle Style = bsNoBitmap;

  TGraphic* GetImage() const { return image_.get(); }
  TGraphic* PaletteImage() const { return paletteImage_.get(); }
  void FreeImage();
  // Takes the picture over (none frees the present one); the palette copy goes.
  void SetImage(TGraphic* graphic);
  bool Empty() const;
  bool Visible() const;
  // The picture stays where it is while the text scrolls.
  bool ScrollsFixed() const;
  bool NeedsColorFill() const;
  TRFItemBackgroundStyle GetItemBackStyle() const;
  void SetItemBackStyle(TRFItemBackgroundStyle value);

  // Painting, in the control library.
  // copy: the background gets its own copy; otherwise it takes graphic over.
  void AssignImage(TGraphic* graphic, TCustomRFData* rfData, bool copy);
  void UpdatePaletted(TRFPaletteAction action, const LOGPALETTE* logPalette);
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
                        Integer dX, Integer dY, const TRFScreenDeviceRes& res, TColor color,
                        TRFPageBackPainter* printData, int part);

  TOwned<TGraphic> image_;
  TOwned<TGraphic> paletteImage_;
};

}  // namespace qz
