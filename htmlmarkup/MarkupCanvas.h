// The few drawing operations the markup renderer needs, so that layout can be checked on a canvas with
// fixed metrics and drawn on a real one.
#pragma once

#include "platform/controls/Graphics.h"
#include "platform/controls/ImgList.h"

#include <span>

namespace qz {

struct TMarkupFont {
  AnsiString Name;
  int Size = 8;  // points
  TFontStyles Style;
  TColor Color = clWindowText;
  int Orientation = 0;  // tenths of a degree
  bool operator==(const TMarkupFont&) const = default;
};

class TMarkupCanvas {
 public:
  virtual ~TMarkupCanvas() = default;
  // The canvas font and brush colour at the start of a call.
  virtual TMarkupFont Font() = 0;
  virtual TColor BrushColor() = 0;
  // Single-line text as DrawTextEx draws it with `flags` (DT_CALCRECT added).
  virtual SIZE TextSize(const TMarkupFont& font, const AnsiString& text, UINT flags) = 0;
  // Draws the text into `r` (bottom-aligned by the flags); `background` fills the text cell unless clNone.
  virtual void DrawText(const TMarkupFont& font, const AnsiString& text, const TRect& r, UINT flags,
                        TColor background) = 0;
  virtual void FillRect(const TRect& r, TColor color) = 0;
  virtual void Polyline(std::span<const TPoint> points, TColor color) = 0;
  virtual void FrameRect(const TRect& r, TColor color) = 0;
  virtual void DrawImage(TImageList* images, int index, int x, int y) = 0;
  // The graphic's own drawing into `r`, clipped to `clip`.
  virtual void DrawGraphic(TGraphic* graphic, const TRect& r, const TRect& clip) = 0;
  virtual void FrameControl(const TRect& r, UINT type, UINT state) = 0;
  virtual int PixelsPerInch() = 0;
};

// A TCanvas through the platform's text drawing. Fonts are made once per face, size and style and kept
// for later calls; the canvas's own font is selected again when the object goes.
class TCanvasMarkupCanvas : public TMarkupCanvas {
 public:
  explicit TCanvasMarkupCanvas(TCanvas* canvas);
  ~TCanvasMarkupCanvas() override;
  TCanvasMarkupCanvas(const TCanvasMarkupCanvas&) = delete;
  TCanvasMarkupCanvas& operator=(const TCanvasMarkupCanvas&) = delete;
  TMarkupFont Font() override;
  TColor BrushColor() override { return canvas_->Brush()->Color(); }
  SIZE TextSize(const TMarkupFont& font, const AnsiString& text, UINT flags) override;
  void DrawText(const TMarkupFont& font, const AnsiString& text, const TRect& r, UINT flags,
                TColor background) override;
  void FillRect(const TRect& r, TColor color) override;
  void Polyline(std::span<const TPoint> points, TColor color) override;
  void FrameRect(const TRect& r, TColor color) override;
  void DrawImage(TImageList* images, int index, int x, int y) override;
  void DrawGraphic(TGraphic* graphic, const TRect& r, const TRect& clip) override;
  void FrameControl(const TRect& r, UINT type, UINT state) override;
  int PixelsPerInch() override;

 private:
  void Select(const TMarkupFont& font);
  TCanvas* canvas_;
  HDC dc_;
  HGDIOBJ canvasFont_ = nullptr;  // selected before the first font of ours
  HFONT selected_ = nullptr;
};

}  // namespace qz
