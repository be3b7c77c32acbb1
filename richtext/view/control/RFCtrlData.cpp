#include "richtext/view/control/RFCtrlData.h"

#include "platform/controls/Graphics.h"
#include "platform/rtl/Exceptions.h"
#include "richtext/view/control/RFBackground.h"

namespace qz {

void TRFControlData::ClearTemporal() {
  if (DrawItems() && DrawItems()->Count() > 0) {
    FocusedInnerItemNo = -1;
    FocusedRFData = nullptr;
  }
  TCustomRFFormattedData::ClearTemporal();
}

void TRFControlData::DrawBackground(TCanvas* canvas, const TRect& rect) {
  TRFBackground* background = GetBackground();
  const TColor color = GetColor();
  if (!background) {
    if (color == clNone) return;
    canvas->Brush()->SetColor(color);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(Rect(0, 0, RectWidth(rect), RectHeight(rect)));
    return;
  }
  const Integer origin = GetVAlignOffset();
  background->Draw(canvas, rect, GetHOffs(), GetVOffs() + origin, 0, 0, GetWidth(), GetHeight(), color, false,
                   false);
}

void TRFControlData::PaintBuffered() {
  TCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const TRect r = canvas->ClipRect();
  const int w = RectWidth(r), h = RectHeight(r);
  if (w <= 0 || h <= 0) return;
  TBitmap buffer;
  buffer.SetSize(w, h);
  AnsiString failure;
  bool failed = false;
  try {
    DrawBackground(buffer.Canvas(), r);
    PaintTo(buffer.Canvas(), r, 0, 0, false);
  } catch (const std::exception& e) {
    failed = true;
    failure = e.what();
  }
  BitBlt(canvas->Handle(), r.left, r.top, w, h, buffer.Canvas()->Handle(), 0, 0, SRCCOPY);
  if (!failed) return;
  canvas->Font()->SetName("Arial");
  canvas->Font()->SetSize(10);
  canvas->Font()->SetColor(static_cast<TColor>(255));
  canvas->Font()->SetStyle({});
  canvas->Brush()->SetColor(clWhite);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->TextOut(0, 0, "Error:" + failure);
}

}  // namespace qz
