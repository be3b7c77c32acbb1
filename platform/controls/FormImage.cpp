/*
 * Draws a control into a bitmap in memory and returns the pixels or saves them as a PNG file.
 */
#include "platform/controls/FormImage.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/FileReplacing.h"

namespace qz {

PixelBuffer RenderControl(TControl* control) {
  TRect r = control->ClientRect();
  TBitmap bitmap;
  bitmap.SetPixelFormat(pfDevice);
  // An empty client area still gets a bitmap of 1 x 1, so there is a canvas to draw on.
  bitmap.SetSize(std::max(1, RectWidth(r)), std::max(1, RectHeight(r)));
  HDC dc = bitmap.Canvas()->Handle();
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    w->PaintTo(dc, 0, 0);
  } else {
    // A graphic control paints on its parent's background.
    if (TWinControl* parent = control->Parent()) ::qz::FillRect(dc, &r, parent->Brush()->Handle());
    // Having no window, the control gets the target device context in WParam.
    control->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  }
  return bitmap.ToPixels();
}

void SaveControlImage(TControl* control, const AnsiString& fileName) {
  TBytes png = WritePng(RenderControl(control));
  SaveFileReplacing(fileName, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

}  // namespace qz
