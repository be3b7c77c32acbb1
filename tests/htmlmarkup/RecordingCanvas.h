// A canvas with fixed metrics that records what is drawn: every character is 6 pixels wide (7 in bold),
// a line of text is the point size + 5 pixels high.
#pragma once

#include "htmlmarkup/MarkupCanvas.h"

#include <vector>

namespace qz {

// Measures text by plain arithmetic and appends drawing calls to public vectors, so positions can
// be checked as exact numbers. Entries stand in call order and no method here empties the vectors,
// so drawing twice on one canvas adds up. Shown and Find look only at the recorded texts.
struct TDrawnText {
  AnsiString Text;
  TRect Rect;
  TMarkupFont Font;
  TColor Background;
  UINT Flags;
};

class TRecordingCanvas : public TMarkupCanvas {
 public:
  TMarkupFont font{"Tahoma", 8, {}, clBlack};
  std::vector<TDrawnText> texts;
  std::vector<std::pair<TRect, TColor>> fills;
  std::vector<std::vector<TPoint>> lines;
  std::vector<std::pair<TRect, UINT>> controls;
  std::vector<TPoint> images;
  std::vector<std::pair<TImageList*, int>> imageIndexes;
  std::vector<TRect> graphics;

  TMarkupFont Font() override { return font; }
  TColor BrushColor() override { return clWhite; }
  // Without DT_NOPREFIX an ampersand has no width and the character after it counts once: "A&B" is
  // 2 characters, 12 pixels, and "&&" is one. A trailing ampersand counts nothing. With
  // DT_NOPREFIX "A&B" is 18 pixels.
  SIZE TextSize(const TMarkupFont& f, const AnsiString& text, UINT flags) override {
    int chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!(flags & DT_NOPREFIX) && text[i] == '&' && ++i == text.size()) break;
      ++chars;
    }
    return {chars * (f.Style.Contains(fsBold) ? 7 : 6), f.Size + 5};
  }
  void DrawText(const TMarkupFont& f, const AnsiString& text, const TRect& r, UINT flags, TColor bg) override {
    texts.push_back({text, r, f, bg, flags});
  }
  void FillRect(const TRect& r, TColor color) override { fills.push_back({r, color}); }
  void Polyline(std::span<const TPoint> points, TColor) override { lines.emplace_back(points.begin(), points.end()); }
  // Shares the list with FrameControl; state 0 marks a plain frame.
  void FrameRect(const TRect& r, TColor) override { controls.push_back({r, 0}); }
  void DrawImage(TImageList* list, int index, int x, int y) override {
    images.push_back({x, y});
    imageIndexes.push_back({list, index});
  }
  void DrawGraphic(TGraphic*, const TRect& r, const TRect&) override { graphics.push_back(r); }
  void FrameControl(const TRect& r, UINT, UINT state) override { controls.push_back({r, state}); }
  int PixelsPerInch() override { return 96; }

  // The text drawn whole (runs joined).
  AnsiString Shown() const {
    AnsiString s;
    for (const TDrawnText& t : texts) s += t.Text;
    return s;
  }
  // Matches one whole run, not a part or several joined. The pointer goes stale when a later
  // DrawText makes the vector grow.
  const TDrawnText* Find(const AnsiString& text) const {
    for (const TDrawnText& t : texts)
      if (t.Text == text) return &t;
    return nullptr;
  }
};

}  // namespace qz
