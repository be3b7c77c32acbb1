/*
 * Measures and draws markup on a TCanvas, using the device context directly for text and the
 * canvas's own pen and brush for shapes. Both ways share one device context, so selected_
 * remembers which cached font is selected there and is reset after canvas calls that may have
 * changed it. The constructor takes the context, Select swaps fonts in on demand, and the
 * destructor puts the canvas's font back. The font cache is shared by all these objects and
 * outlives them.
 */
#include "htmlmarkup/MarkupCanvas.h"

#include <map>
#include <tuple>
#include <vector>

namespace qz {

TMarkupFont TCanvasMarkupCanvas::Font() {
  TFont* f = canvas_->Font();
  return {f->Name(), f->Size(), f->Style(), f->Color()};
}

namespace {

using TFontKey = std::tuple<AnsiString, int, int, int>;

// Fonts by face, size, style and orientation; emptied between calls when it grows past its bound (markup may ask
// for any size), so that no font of it is selected then.
std::map<TFontKey, TOwned<TFont>>& FontCache() {
  static std::map<TFontKey, TOwned<TFont>> cache;
  return cache;
}

// The colour is not part of the key, since DrawText sets it on the device context each time. An
// empty name has its own entry, made as Tahoma.
HFONT CachedFont(const TMarkupFont& font) {
  int style = 0;
  for (TFontStyle s : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
    if (font.Style.Contains(s)) style |= 1 << s;
  TOwned<TFont>& f = FontCache()[{font.Name, font.Size, style, font.Orientation}];
  if (!f) {
    f.reset(new TFont);
    f->SetName(font.Name.empty() ? "Tahoma" : font.Name);
    f->SetSize(font.Size);
    f->SetStyle(font.Style);
    f->SetOrientation(font.Orientation);
  }
  return f->Handle();
}

}  // namespace

TCanvasMarkupCanvas::TCanvasMarkupCanvas(TCanvas* canvas) : canvas_(canvas) {
  if (FontCache().size() > 64) FontCache().clear();
  canvas_->TextWidth("");  // the canvas's own font, pen and brush selected
  dc_ = canvas_->Handle();
}

TCanvasMarkupCanvas::~TCanvasMarkupCanvas() {
  if (canvasFont_) SelectObject(dc_, canvasFont_);
}

void TCanvasMarkupCanvas::Select(const TMarkupFont& font) {
  const HFONT handle = CachedFont(font);
  if (handle == selected_) return;
  const HGDIOBJ old = SelectObject(dc_, handle);
  // Only the first object replaced is sure to be the canvas's own font; later ones may come from
  // the cache, and the destructor must not put those back.
  if (!canvasFont_) canvasFont_ = old;
  selected_ = handle;
}

SIZE TCanvasMarkupCanvas::TextSize(const TMarkupFont& font, const AnsiString& text, UINT flags) {
  Select(font);
  TRect r{0, 0, 0, 0};
  AnsiString copy = text;
  // the natural size: ellipses would shorten the text to the empty rectangle
  const UINT natural = flags & ~(DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS);
  DrawTextEx(dc_, copy.data(), static_cast<int>(copy.size()), &r, natural | DT_CALCRECT, nullptr);
  return {r.right - r.left, r.bottom - r.top};
}

void TCanvasMarkupCanvas::DrawText(const TMarkupFont& font, const AnsiString& text, const TRect& r, UINT flags,
                                   TColor background) {
  HDC dc = dc_;
  if (background != clNone) {
    const SIZE size = TextSize(font, text, flags);
    // The cell stands on the bottom edge of r and stops at its right edge: with r {10, 0, 100, 40}
    // and a text of 30 by 12, {10, 28, 40, 40} is filled.
    FillRect({r.left, r.bottom - size.cy, std::min<int>(r.right, r.left + size.cx), r.bottom}, background);
  }
  // FillRect has reset selected_, so the font that TextSize selected must be selected again.
  Select(font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(font.Color));
  TRect box = r;
  AnsiString copy = text;
  // Turned text leaves its line's box: it is not cut to it.
  const UINT clip = font.Orientation % 3600 ? static_cast<UINT>(DT_NOCLIP) : 0u;
  DrawTextEx(dc, copy.data(), static_cast<int>(copy.size()), &box, flags | clip, nullptr);
}

void TCanvasMarkupCanvas::FillRect(const TRect& r, TColor color) {
  TBrush* brush = canvas_->Brush();
  const TColor old = brush->Color();
  const TBrushStyle oldStyle = brush->Style();
  brush->SetColor(color);
  brush->SetStyle(bsSolid);
  canvas_->FillRect(r);
  selected_ = nullptr;  // the canvas may have selected its own objects again
  brush->SetColor(old);
  brush->SetStyle(oldStyle);
}

void TCanvasMarkupCanvas::Polyline(std::span<const TPoint> points, TColor color) {
  canvas_->Pen()->SetColor(color);
  canvas_->Pen()->SetWidth(1);
  canvas_->Polyline(points);
  selected_ = nullptr;
}

void TCanvasMarkupCanvas::FrameRect(const TRect& r, TColor color) {
  // Right and bottom lie just outside a rectangle, hence the minus one: {0, 0, 10, 5} is framed
  // along 9 and 4. The first corner comes again to close the line.
  const TPoint corners[] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1},
                            {r.left, r.bottom - 1}, {r.left, r.top}};
  Polyline(corners, color);
}

void TCanvasMarkupCanvas::DrawImage(TImageList* images, int index, int x, int y) {
  images->Draw(canvas_, x, y, index);
  selected_ = nullptr;
}

void TCanvasMarkupCanvas::DrawGraphic(TGraphic* graphic, const TRect& r, const TRect& clip) {
  const int saved = SaveDC(dc_);
  IntersectClipRect(dc_, clip.left, clip.top, clip.right, clip.bottom);
  graphic->Draw(canvas_, r);
  // This also brings back the font selected before SaveDC, so selected_ still holds and needs no
  // reset.
  RestoreDC(dc_, saved);
}

void TCanvasMarkupCanvas::FrameControl(const TRect& r, UINT type, UINT state) {
  TRect box = r;
  DrawFrameControl(canvas_->Handle(), &box, type, state);
}

int TCanvasMarkupCanvas::PixelsPerInch() { return GetDeviceCaps(canvas_->Handle(), LOGPIXELSX); }

}  // namespace qz
