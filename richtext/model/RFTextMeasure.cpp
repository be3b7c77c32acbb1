/*
 * Measures, places and draws text through GDI, for byte strings that hold either ANSI text or raw
 * UTF-16. Plain widths and fitting use the text extent calls, while caret positions, range bounds
 * and drawing use character placement, which also covers reordered and shaped text. Placement is
 * refused when its width strays from the one the caller expects, and the callers then return
 * false. Zero-width characters get special care because a font may still give them a width. A last
 * step turns stored text into the text to display.
 */
#include "richtext/model/RFTextMeasure.h"

#include "richtext/model/RFTextStyleDraw.h"

#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qz {

namespace {

// Zero width space and word joiner.
bool IsZeroWidth(char16_t c) { return c == 0x200B || c == 0x2060; }

// The results of one placement call over a text.
struct TPlacement {
  // Order and Class are indexed by a character's place in the text, Dx by display position.
  // Order[i] is the display position of character i.
  std::vector<UINT> Order;
  std::vector<int> Dx;
  std::vector<char> Class;
  std::vector<char16_t> Glyphs;
  int Width = 0, Height = 0;
  UINT GlyphCount = 0;
};

// Places the text as the width check of the caret positions wants it; false on a failed check.
bool Place(TCanvas* canvas, const AnsiString& text, TRFItemOptions options, int expectedWidth, bool withGlyphs,
           TPlacement& p) {
  const bool unicode = options & rfioUnicode;
  const WideString w = unicode ? RFRawUnicodeToWideString(text) : WideString();
  const int count = unicode ? static_cast<int>(w.size()) : static_cast<int>(text.size());
  p.Order.assign(static_cast<std::size_t>(count), 0);
  p.Dx.assign(static_cast<std::size_t>(count), 0);
  p.Class.assign(static_cast<std::size_t>(count), 0);
  p.Glyphs.assign(withGlyphs ? static_cast<std::size_t>(count) : 0, 0);
  HDC dc = canvas->Handle();
  auto call = [&](DWORD flags) {
    GCP_RESULTSW r;
    r.lpOrder = p.Order.data();
    r.lpDx = p.Dx.data();
    r.lpClass = p.Class.data();
    r.lpGlyphs = withGlyphs ? p.Glyphs.data() : nullptr;
    // Goes in as the room in the arrays and comes back as the number of glyphs used.
    r.nGlyphs = static_cast<UINT>(count);
    DWORD size = unicode ? GetCharacterPlacementW(dc, w.data(), count, 0, &r, flags)
                         : GetCharacterPlacementA(dc, text.data(), count, 0, &r, flags);
    p.GlyphCount = r.nGlyphs;
    return size;
  };
  const bool ligate = unicode || (GetFontLanguageInfo(dc) & GCP_LIGATE);
  DWORD size = 0;
  // Where ligatures apply, this first call serves only for the size. The second call runs without
  // GCP_LIGATE and overwrites the arrays, so that characters aren't merged and carets can stand
  // between them.
  if (ligate) size = call(GCP_DIACRITIC | GCP_LIGATE | GCP_GLYPHSHAPE | GCP_REORDER);
  const DWORD second = call(GCP_DIACRITIC | GCP_GLYPHSHAPE | GCP_REORDER);
  if (!ligate) size = second;
  // The result packs the width in the low word and the height in the high word; a failed call
  // gives 0 and is caught by the height test.
  p.Width = static_cast<int>(size & 0xFFFF);
  p.Height = static_cast<int>(size >> 16);
  // A difference of one unit is tolerated: for an expected 100, widths 99 to 101 pass. A negative
  // expectedWidth turns the check off.
  return !(expectedWidth >= 0 && std::abs(p.Width - expectedWidth) >= 2) && p.Height > 0;
}

WideString ItemWide(const AnsiString& text, TRFItemOptions options) {
  return options & rfioUnicode ? RFRawUnicodeToWideString(text) : AnsiToWide(text);
}

}  // namespace

int RFItemTextWidth(const AnsiString& text, TCanvas* canvas, TRFItemOptions options) {
  SIZE size{};
  if (options & rfioUnicode) {
    const WideString w = RFRawUnicodeToWideString(text);
    RFGetWideTextExtent(canvas, w.data(), static_cast<int>(w.size()), size);
  } else {
    GetTextExtentPoint32(canvas->Handle(), text.data(), static_cast<int>(text.size()), &size);
  }
  return size.cx;
}

void RFGetWideTextExtent(TCanvas* canvas, const char16_t* chars, int count, SIZE& size) {
  GetTextExtentPoint32W(canvas->Handle(), chars, count, &size);
  // The width of U+200B is measured once, at the first need, and taken off for each zero-width
  // character. If the font gives it 3 units, a text measured as 46 with two of them becomes 40.
  int zeroWidth = -1;
  for (int i = 0; i < count; ++i) {
    if (!IsZeroWidth(chars[i])) continue;
    if (zeroWidth < 0) {
      SIZE z{};
      const char16_t zw = 0x200B;
      GetTextExtentPoint32W(canvas->Handle(), &zw, 1, &z);
      zeroWidth = z.cx;
    }
    size.cx -= zeroWidth;
  }
}

void RFGetItemTextExtentEx(TCanvas* canvas, const AnsiString& text, int maxExtent, TRFItemOptions options,
                           int* extents, int& fit) {
  SIZE size{};
  RFGetTextExtentExPoint(canvas, text.data(), RFItemTextLength(text, options), size, options, extents, fit, maxExtent);
}

void RFGetTextExtentExPoint(TCanvas* canvas, const char* chars, int count, SIZE& size, TRFItemOptions options,
                            int* extents, int& fit, int maxExtent) {
  // For empty text only fit is set; size and extents stay as they were.
  if (count == 0) {
    fit = 0;
    return;
  }
  HDC dc = canvas->Handle();
  if (!(options & rfioUnicode)) {
    GetTextExtentExPoint(dc, chars, count, maxExtent, &fit, extents, &size);
    return;
  }
  // count is in characters, hence twice as many bytes. The copy also avoids reading 16-bit units
  // from a byte buffer that may not be aligned.
  WideString w(static_cast<std::size_t>(count), u'\0');
  std::memcpy(w.data(), chars, static_cast<std::size_t>(count) * 2);
  std::vector<int> scratch;
  const bool hasZeroWidth = std::any_of(w.begin(), w.end(), IsZeroWidth);
  // The correction below needs the extents even when the caller doesn't ask for them.
  if (!extents && hasZeroWidth) {
    scratch.resize(static_cast<std::size_t>(count));
    extents = scratch.data();
  }
  GetTextExtentExPointW(dc, w.data(), count, maxExtent, &fit, extents, &size);
  if (!hasZeroWidth) return;
  // Extents are running totals, so a character's width is the difference to its predecessor and is
  // removed from all totals from there on. Extents 5, 8, 13 with a zero-width second character
  // become 5, 5, 10. This can make room: with maxExtent 11, fit then grows from 2 to 3.
  for (int j = 0; j < count; ++j) {
    if (!IsZeroWidth(w[static_cast<std::size_t>(j)])) continue;
    const int width = extents[j] - (j > 0 ? extents[j - 1] : 0);
    if (width <= 0) continue;
    for (int k = j; k < count; ++k) extents[k] -= width;
  }
  while (fit < count && extents[fit] < maxExtent) ++fit;
}

// positions needs room for one entry more than there are characters: entry 0 is the caret before
// the first, entry i the caret after character i. On failure all entries are -1.
bool RFGetCaretPositions(TCanvas* canvas, const AnsiString& text, int* positions, int expectedWidth,
                         TRFItemOptions options) {
  const int count = RFItemTextLength(text, options);
  std::fill(positions, positions + count + 1, -1);
  TPlacement p;
  if (!Place(canvas, text, options, expectedWidth, false, p)) return false;
  // Turns Order round, from display position to character index, so that the widths can be summed
  // from left to right; -1 marks a position that no character maps to.
  std::vector<int> inverse(static_cast<std::size_t>(count), -1);
  for (int i = 0; i < count; ++i)
    if (p.Order[static_cast<std::size_t>(i)] < static_cast<UINT>(count)) inverse[p.Order[static_cast<std::size_t>(i)]] = i;
  const WideString w = ItemWide(text, options);
  bool gap = false;
  int s = 0;
  for (int j = 0; j < count; ++j) {
    const int ip = inverse[static_cast<std::size_t>(j)];
    if (ip < 0) {
      gap = true;
      continue;
    }
    if ((options & rfioUnicode) && IsZeroWidth(w[static_cast<std::size_t>(j)])) p.Dx[static_cast<std::size_t>(j)] = 0;
    const int d = p.Dx[static_cast<std::size_t>(j)];
    // In a right-to-left character the caret after it is on its left edge. With display widths 6
    // and 4, two such characters give positions 10, 6, 0, while two left-to-right ones give 0, 7,
    // 11. GDI uses the same class value for Arabic.
    if (p.Class[static_cast<std::size_t>(ip)] == GCPCLASS_HEBREW) {
      positions[ip + 1] = s;
      if (ip == 0) positions[0] = s + d;
    } else {
      positions[ip + 1] = s + d + 1;
      if (ip == 0) positions[0] = s;
    }
    s += d;
  }
  // Entries without a position take the one before them; going upwards carries the last known
  // value across several holes.
  if (gap)
    for (int i = 0; i <= count; ++i)
      if (positions[i] == -1) positions[i] = i == 0 ? 0 : positions[i - 1];
  return true;
}

bool RFGetTextRangeBounds(TCanvas* canvas, const AnsiString& text, int index, int& right, TRect& r, int expectedWidth,
                          TRFItemOptions options, int count) {
  std::vector<int> positions(static_cast<std::size_t>(RFItemTextLength(text, options) + 1));
  if (!RFGetCaretPositions(canvas, text, positions.data(), expectedWidth, options)) return false;
  // index counts from 1: for index 3 and count 2 the bounds are positions[2] and positions[4]. In
  // right-to-left text these come in reverse, hence the swap. Only the left and right of r are
  // set.
  int left = positions[static_cast<std::size_t>(index - 1)];
  right = positions[static_cast<std::size_t>(index + count - 1)];
  if (right < left) std::swap(left, right);
  r.left = left;
  r.right = right;
  return true;
}

bool RFDrawTextWithPlacement(int x, int y, int expectedWidth, bool asked, TRFItemOptions options, int from, int to,
                             TCanvas* measuringCanvas, TCanvas* drawingCanvas, const AnsiString& text, int height) {
  if (!asked) return false;
  // With two different canvases, the glyphs and advances found on the measuring one are output on
  // the other, so the layout follows the measuring device.
  const bool glyphs = drawingCanvas != measuringCanvas;
  TPlacement p;
  if (!Place(measuringCanvas, text, options, expectedWidth, glyphs, p)) return false;
  const int count = RFItemTextLength(text, options);
  const WideString w = ItemWide(text, options);
  if (!glyphs && (options & rfioUnicode))
    for (int j = 0; j < count; ++j)
      if (IsZeroWidth(w[static_cast<std::size_t>(j)])) p.Dx[static_cast<std::size_t>(j)] = 0;
  std::vector<int> inverse(static_cast<std::size_t>(count), -1);
  for (int i = 0; i < count; ++i)
    if (p.Order[static_cast<std::size_t>(i)] < static_cast<UINT>(count)) inverse[p.Order[static_cast<std::size_t>(i)]] = i;
  std::vector<bool> drawn(static_cast<std::size_t>(count), false);
  // from and to count from 1 and are both included: 2 to 4 means indexes 1 to 3.
  auto inRange = [&](int i) { return i >= from - 1 && i <= to - 1; };
  HDC dc = drawingCanvas->Handle();
  // Each pass draws one run and starts again at the left edge, adding up the widths of skipped and
  // already drawn characters to find the next run's offset.
  for (bool progress = true; progress;) {
    progress = false;
    int offset = 0;
    for (int j = 0; j < count; ++j) {
      const int i = inverse[static_cast<std::size_t>(j)];
      if (i < 0 || !inRange(i) || drawn[static_cast<std::size_t>(i)]) {
        offset += p.Dx[static_cast<std::size_t>(j)];
        continue;
      }
      int k = j, width = 0;
      while (k < count) {
        const int ik = inverse[static_cast<std::size_t>(k)];
        if (ik < 0 || !inRange(ik) || drawn[static_cast<std::size_t>(ik)]) break;
        // A run goes on while neighbours on display are also neighbours in the text, in either
        // direction.
        if (k > j && std::abs(ik - inverse[static_cast<std::size_t>(k - 1)]) != 1) break;
        drawn[static_cast<std::size_t>(ik)] = true;
        width += p.Dx[static_cast<std::size_t>(k)];
        ++k;
      }
      // The whole text is output from x each time and clipped to the run's box, so the characters
      // are shaped and placed as in the full text.
      const RECT box{x + offset, y, x + offset + width, y + height};
      if (glyphs)
        ExtTextOutW(dc, x, y, ETO_CLIPPED | ETO_OPAQUE | ETO_GLYPH_INDEX, &box, p.Glyphs.data(), p.GlyphCount, p.Dx.data());
      else if (options & rfioUnicode)
        ExtTextOutW(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &box, w.data(), static_cast<UINT>(count), nullptr);
      else
        ExtTextOut(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &box, text.data(), static_cast<UINT>(count), nullptr);
      progress = true;
      break;
    }
    if (std::all_of(drawn.begin() + std::max(0, from - 1), drawn.begin() + std::min(count, to), [](bool b) { return b; }))
      break;
  }
  return true;
}

// advances and glyphs must have room for as many entries as the text has characters; on failure
// nothing is written to them.
bool RFGetGlyphPlacement(TCanvas* refCanvas, const AnsiString& text, int* advances, int& glyphCount,
                         int expectedWidth, TRFItemOptions options, char16_t* glyphs) {
  TPlacement p;
  if (!Place(refCanvas, text, options, expectedWidth, true, p)) return false;
  glyphCount = static_cast<int>(p.GlyphCount);
  std::copy(p.Dx.begin(), p.Dx.begin() + glyphCount, advances);
  std::copy(p.Glyphs.begin(), p.Glyphs.begin() + glyphCount, glyphs);
  return true;
}

void RFPrepareDisplayTextEx(const AnsiString& text, TCustomRFFontInfo* style, bool atLineEnd, AnsiString& result,
                            int& offset1, int& offset2, bool removeZeroWidth, bool showSpecial) {
  auto* fontInfo = dynamic_cast<TFontInfo*>(style);
  const bool unicode = fontInfo && fontInfo->Unicode;
  result = text;
  if (style->StyleEx.Contains(rffsAllCaps)) {
    if (!unicode) {
      result = AnsiUpperCase(text);
    } else if (RFIsWindowsNT) {
      WideString w = RFRawUnicodeToWideString(text);
      // Converts in place and keeps the length, so the offsets still match.
      CharUpperBuffW(w.data(), static_cast<DWORD>(w.size()));
      result = RFWideStringToRawUnicode(w);
    }
  }
  if (!unicode) return;
  WideString w = RFRawUnicodeToWideString(result);
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (w[i] == 0x2011) {
      w[i] = u'-';
    } else if (w[i] == 0xAD) {
      const bool visible = showSpecial && (RFVisibleSpecialCharacters & 8);
      // A soft hyphen that ends the line stays as it is. Elsewhere it becomes a visible sign if
      // special characters are shown, or else a zero width space, which the next step can remove.
      if (!visible && atLineEnd && i + 1 == w.size()) continue;
      w[i] = visible ? char16_t{0xAC} : char16_t{0x200B};
    }
  }
  if (removeZeroWidth) {
    // Going backwards keeps the indexes still to be visited valid. The offsets count from 1, so
    // only characters before them move them: with offset1 at 5, removing index 3 makes it 4, while
    // removing index 4 changes nothing.
    for (std::size_t i = w.size(); i-- > 0;) {
      if (!IsZeroWidth(w[i])) continue;
      w.erase(i, 1);
      if (static_cast<int>(i) < offset1 - 1) --offset1;
      if (static_cast<int>(i) < offset2 - 1) --offset2;
    }
  }
  result = RFWideStringToRawUnicode(w);
}

void RFPrepareDisplayText(const AnsiString& text, TCustomRFFontInfo* style, bool atLineEnd, AnsiString& result,
                          bool removeZeroWidth, bool showSpecial) {
  // Offsets of 0 lie before every character, so the removal never changes them.
  int offset1 = 0, offset2 = 0;
  RFPrepareDisplayTextEx(text, style, atLineEnd, result, offset1, offset2, removeZeroWidth, showSpecial);
}

}  // namespace qz
