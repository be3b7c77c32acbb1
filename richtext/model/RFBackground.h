// The background of a document: its picture and how the picture is placed. Painting belongs to the viewer.
#pragma once

#include "richtext/model/RFCommon.h"

namespace qz {

class TGraphic;

enum TBackgroundStyle : Byte {
  bsNoBitmap, bsStretched, bsTiled, bsTiledAndScrolled, bsCentered, bsTopLeft, bsTopRight, bsBottomLeft, bsBottomRight
};
// The background styles of items and table cells.
enum TRFItemBackgroundStyle : Byte { rfbsColor, rfbsStretched, rfbsTiled, rfbsCentered };

class TRFBackground : public TObject {
  QZ_CLASS(TRFBackground, TObject)

 public:
  // With createBitmap the picture starts as an empty bitmap, otherwise as none.
  explicit TRFBackground(bool createBitmap);
  ~TRFBackground() override;

  TBackgroundStyle Style = bsNoBitmap;

  TGraphic* GetImage() const { return image_.get(); }
  void FreeImage() { image_.reset(); }
  // Takes the picture over (none frees the present one).
  void SetImage(TGraphic* graphic);
  bool Empty() const;
  bool Visible() const;
  TRFItemBackgroundStyle GetItemBackStyle() const;
  void SetItemBackStyle(TRFItemBackgroundStyle value);

 private:
  TOwned<TGraphic> image_;
};

}  // namespace qz
