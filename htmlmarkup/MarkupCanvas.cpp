#include "htmlmarkup/MarkupCanvas.h"

#include <vector>

namespace qz {

TMarkupFont TCanvasMarkupCanvas::Font() {
  TFont* f = canvas_->Font();
  return {f->Name(), f->Size(), f->Style(), f->Color()};
}

void TCanvasMarkupCanvas::Select(const TMarkupFont& font) {
  TFont* f = canvas_->Font();
  if (f->Name() != font.Name) f->SetName(font.Name);
  if (f->Size() != font.Size) f->SetSize(font.Size);
  if (f->Style() != font.Style) f->SetStyle(font.Style);
  if (f->Color() != font.Color) f->SetColor(font.Color);
}

SIZE TCanvasMarkupCanvas::TextSize(const TMarkupFont& font, const AnsiString& text, UINT flags) {
  Select(font);
  TRect r{0, 0, 0, 0};
  AnsiString copy = text;
  DrawTextEx(canvas_->Handle(), copy.data(), static_cast<int>(copy.size()), &r, flags | DT_CALCRECT, nullptr);
  return {r.right - r.left, r.bottom - r.top};
}

void TCanvasMarkupCanvas::DrawText(const TMarkupFont& font, const AnsiString& text, const TRect& r, UINT flags,
                                   TColor background) {
  Select(font);
  HDC dc = canvas_->Handle();
  if (background != clNone) {
    const SIZE size = TextSize(font, text, flags);
    FillRect({r.left, r.bottom - size.cy, std::min<int>(r.right, r.left + size.cx), r.bottom}, background);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(font.Color));
  TRect box = r;
  AnsiString copy = text;
  DrawTextEx(dc, copy.data(), static_cast<int>(copy.size()), &box, flags, nullptr);
}

void TCanvasMarkupCanvas::FillRect(const TRect& r, TColor color) {
  TBrush* brush = canvas_->Brush();
  const TColor old = brush->Color();
  const TBrushStyle oldStyle = brush->Style();
  brush->SetColor(color);
  brush->SetStyle(bsSolid);
  canvas_->FillRect(r);
  brush->SetColor(old);
  brush->SetStyle(oldStyle);
}

void TCanvasMarkupCanvas::Polyline(std::span<const TPoint> points, TColor color) {
  canvas_->Pen()->SetColor(color);
  canvas_->Pen()->SetWidth(1);
  canvas_->Polyline(points);
}

void TCanvasMarkupCanvas::FrameRect(const TRect& r, TColor color) {
  const TPoint corners[] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1},
                            {r.left, r.bottom - 1}, {r.left, r.top}};
  Polyline(corners, color);
}

void TCanvasMarkupCanvas::DrawImage(TImageList* images, int index, int x, int y) {
  images->Draw(canvas_, x, y, index);
}

void TCanvasMarkupCanvas::FrameControl(const TRect& r, UINT type, UINT state) {
  TRect box = r;
  DrawFrameControl(canvas_->Handle(), &box, type, state);
}

int TCanvasMarkupCanvas::PixelsPerInch() { return GetDeviceCaps(canvas_->Handle(), LOGPIXELSX); }

}  // namespace qz
