#include "richtext/view/format/RFWordPaint.h"

#include "platform/controls/Graphics.h"
#include "richtext/model/RFData.h"
#include "richtext/model/RFStyle.h"

#include <vector>

namespace qz {

TRFWordMisspellPainter::TRFWordMisspellPainter(Integer startOffset, Integer length) {
  StartOffset = startOffset;
  Length = length;
}

void TRFWordMisspellPainter::Draw(TCanvas* canvas, TRFDrawLineInfo*, int, const TRect& rect, TCustomRFData* rfData) {
  std::vector<TPoint> points;
  for (int x = rect.left; x < rect.right && points.size() < 1024; x += 2)
    points.push_back(TPoint{x, points.size() % 2 ? rect.bottom : rect.bottom - 2});
  if (points.size() < 2) return;
  points.back().x = rect.right;
  TPen* pen = canvas->Pen();
  const TColor color = pen->Color();
  const int width = pen->Width();
  const TPenStyle style = pen->Style();
  TRFStyle* rfStyle = rfData ? rfData->GetRFStyle() : nullptr;
  pen->SetColor(rfStyle ? rfStyle->LiveSpellingColor : clRed);
  pen->SetWidth(1);
  pen->SetStyle(psSolid);
  canvas->Polyline(points);
  pen->SetColor(color);
  pen->SetWidth(width);
  pen->SetStyle(style);
}

}  // namespace qz
