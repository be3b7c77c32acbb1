// Line layout of a rich text on a device context: word wrap, alignment, indents, tabs, bullets; painting.
#pragma once

#include "platform/gui/Gdi.h"
#include "platform/richedit/RichText.h"

#include <climits>
#include <unordered_map>
#include <vector>

namespace qz {

// Fonts of character formats at one resolution (pixels per inch), with their metrics.
class FontCache {
 public:
  struct Entry {
    HFONT font = nullptr;
    int ascent = 0;
    int height = 0;
  };
  explicit FontCache(int dpi) : dpi_(dpi) {}
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;
  int Dpi() const { return dpi_; }
  const Entry& Get(HDC dc, const CharFormat& f);
  void Clear();

 private:
  int dpi_;
  std::unordered_map<CharFormat, Entry, CharFormatHash> entries_;
};

struct LayoutLine {
  int start = 0;  // first character
  int end = 0;    // behind the last character (the paragraph mark included when the line ends the paragraph)
  int paragraph = 0;
  int y = 0;      // top of the line
  int height = 0;
  int ascent = 0;
  int left = 0;   // x of the first character
  int right = 0;  // x behind the last visible character
  bool first = false;    // the paragraph's first line (where a bullet goes)
  bool hardEnd = false;  // ends with a paragraph mark or a line break
};

struct PaintColors {
  COLORREF text = 0;        // for characters of automatic colour
  COLORREF highlight = 0;   // selection background
  COLORREF highlightText = 0;
};

class TextLayout {
 public:
  // Lays out paragraphs from the one holding `from` on; lines end at `width` pixels (<= 0: no wrap).
  // Stops after the line that passes `maxHeight`.
  void Build(const RichText& text, HDC dc, FontCache& fonts, int width, int from = 0, int maxHeight = INT_MAX);
  const std::vector<LayoutLine>& Lines() const { return lines_; }
  bool Empty() const { return lines_.empty(); }
  int Height() const { return lines_.empty() ? 0 : lines_.back().y + lines_.back().height + lastSpaceAfter_; }
  int Width() const { return widest_; }
  // The line holding cp (the last line for the end of the text).
  int LineOf(int cp) const;
  // The x of the character at cp (its left edge).
  int XOf(int cp) const;
  // The character nearest to a point (layout coordinates).
  int HitTest(int x, int y) const;
  // Draws the lines that meet `clip` (layout coordinates) at `origin`; characters [selStart, selEnd) are
  // highlighted. Lines below `bottom` are not drawn.
  void Paint(HDC dc, const RichText& text, FontCache& fonts, POINT origin, const RECT& clip, int selStart, int selEnd,
             const PaintColors& colors, int bottom = INT_MAX) const;

 private:
  void LayoutParagraph(const RichText& text, HDC dc, FontCache& fonts, int paragraph, int width, int& y);

  std::vector<LayoutLine> lines_;
  std::vector<int> x_;  // x of every character of the laid-out paragraphs, from base_
  int base_ = 0;
  int widest_ = 0;
  int lastSpaceAfter_ = 0;
  int dpi_ = 96;
};

// Twips to pixels at a resolution.
inline int TwipsToPixels(int twips, int dpi) { return static_cast<int>((static_cast<long long>(twips) * dpi) / 1440); }

}  // namespace qz
