/*
 * Holds a background picture with an optional palette copy, and answers from the style and the
 * picture whether there is anything to show and whether colour must be painted as well.
 */
#include "richtext/model/RFBackground.h"

#include "platform/controls/Graphics.h"

namespace qz {

TRFBackground::TRFBackground(bool createBitmap) {
  if (createBitmap) image_.reset(new TBitmap);
}

TRFBackground::~TRFBackground() = default;

void TRFBackground::FreeImage() {
  image_.reset();
  paletteImage_.reset();
}

void TRFBackground::SetImage(TGraphic* graphic) {
  // Setting the present picture again must stop here, or reset would free the object being kept.
  if (graphic == image_.get()) return;
  paletteImage_.reset();
  image_.reset(graphic);
}

bool TRFBackground::Empty() const { return Style == bsNoBitmap && (!image_ || image_->Empty()); }

bool TRFBackground::Visible() const { return Style != bsNoBitmap && image_ && !image_->Empty(); }

bool TRFBackground::ScrollsFixed() const { return Visible() && Style != bsTiledAndScrolled; }

bool TRFBackground::NeedsColorFill() const {
  // Colour is needed where the picture can leave area uncovered: through transparency, or with
  // bsCentered and the corner styles that follow it in the enum.
  return image_ && !image_->Empty() && (RFGraphicMayBeTransparent(image_.get()) || Style >= bsCentered);
}

TRFItemBackgroundStyle TRFBackground::GetItemBackStyle() const {
  switch (Style) {
    case bsNoBitmap: return rfbsColor;
    case bsStretched: return rfbsStretched;
    case bsTiled:
    case bsTiledAndScrolled: return rfbsTiled;
    default: return rfbsCentered;
  }
}

// The item styles are fewer, so a round trip through GetItemBackStyle turns bsTiledAndScrolled
// into bsTiled and a corner style into bsCentered.
void TRFBackground::SetItemBackStyle(TRFItemBackgroundStyle value) {
  Style = value == rfbsColor       ? bsNoBitmap
          : value == rfbsStretched ? bsStretched
          : value == rfbsCentered  ? bsCentered
                                   : bsTiled;
}

}  // namespace qz
