// Character placement, outline metrics and grapheme clusters on the toolkit's text layout.
#include "platform/gui/Gdi.h"
#include "platform/gui/GdiQt.h"
#include "platform/gui/StringType.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace qz {

namespace {

// One UTF-16 unit of the text with its unrounded place on the laid-out line; Index is its position
// in the text.
struct TPlacedChar {
  int Index;
  double Left, Width;
  bool RightToLeft;
};

}  // namespace

// Lays the text out as one line, reads each character's edges from the cursor positions, sorts the
// characters from left to right and fills whichever result arrays are not null. The return value
// packs width and height; 0 means failure.
DWORD GetCharacterPlacementW(HDC dc, const char16_t* text, int count, int maxExtent, GCP_RESULTSW* r, DWORD flags) {
  auto* d = DcOf(dc);
  if (!d || count < 0 || (count > 0 && !text)) return 0;
  std::unique_ptr<FontObject> holder;
  FontObject& font = DeviceFont(*d, holder);
  const QString s = QString::fromUtf16(text, count);
  QTextLayout layout(s, ShapingFont(font));
  QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setTextDirection((d->state.textAlign & TA_RTLREADING) ? Qt::RightToLeft : Qt::LeftToRight);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // The huge width keeps the text from wrapping, since only this one line is measured.
  if (line.isValid()) line.setLineWidth(1e7);
  layout.endLayout();
  if (!line.isValid() && count > 0) return 0;
  std::vector<TPlacedChar> chars;
  for (int i = 0; i < count; ++i) {
    // The cursor positions before and after a character are its two edges. If the second lies
    // further left, the character runs right to left; if both are equal it has no width, and its
    // own direction decides.
    const double a = line.cursorToX(i), b = line.cursorToX(i + 1);
    chars.push_back({i, std::min(a, b), std::abs(b - a), b < a || (a == b && QChar(text[i]).direction() == QChar::DirR)});
  }
  // The leftmost edge becomes 0 for all reported positions.
  const double origin = count > 0 ? std::min_element(chars.begin(), chars.end(), [](auto& x, auto& y) { return x.Left < y.Left; })->Left : 0;
  std::vector<int> visual(static_cast<std::size_t>(count));
  std::iota(visual.begin(), visual.end(), 0);
  // visual[j] is the text index of the j-th character from the left. The stable sort leaves
  // characters with the same left edge in text order.
  std::stable_sort(visual.begin(), visual.end(), [&](int x, int y) { return chars[x].Left < chars[y].Left; });
  const int width = count > 0 ? static_cast<int>(std::lround(line.naturalTextWidth())) : 0;
  if (r) {
    for (int j = 0; j < count; ++j) {
      const TPlacedChar& c = chars[static_cast<std::size_t>(visual[static_cast<std::size_t>(j)])];
      // lpOrder, lpClass and lpCaretPos are indexed by text position, lpDx by visual position. For
      // two Hebrew letters visual is {1, 0}, so lpOrder becomes {1, 0} and lpDx[0] is the width of
      // the second letter.
      if (r->lpOrder) r->lpOrder[c.Index] = static_cast<UINT>(j);
      if (r->lpClass) r->lpClass[c.Index] = c.RightToLeft ? GCPCLASS_HEBREW : GCPCLASS_LATIN;
      // The caret stands at the edge where reading enters the character: the right one for
      // right-to-left text.
      if (r->lpCaretPos)
        r->lpCaretPos[c.Index] = static_cast<int>(std::lround((c.RightToLeft ? c.Left + c.Width : c.Left) - origin));
      if (r->lpDx && !r->lpGlyphs) {
        // Subtracting rounded edges keeps the widths adding up to the rounded total. Three
        // characters 3.4 wide have edges 0, 3, 7 and 10, giving 3, 4 and 3; rounding each width
        // would give 9 in total instead of 10.
        const int right = static_cast<int>(std::lround(c.Left + c.Width - origin)), left = static_cast<int>(std::lround(c.Left - origin));
        r->lpDx[j] = right - left;
      }
    }
    // With glyphs requested, lpDx holds one advance per glyph instead of one per character,
    // because ligatures and marks can make the two counts differ.
    if (r->lpGlyphs) {
      std::vector<std::pair<double, quint32>> glyphs;
      std::vector<double> positions;
      for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> ids = run.glyphIndexes();
        const QList<QPointF> pos = run.positions();
        for (qsizetype k = 0; k < ids.size(); ++k) glyphs.emplace_back(pos[k].x(), ids[k]);
      }
      // Glyph runs need not arrive in visual order, so the glyphs are sorted by x before advances
      // are taken between neighbours.
      std::stable_sort(glyphs.begin(), glyphs.end(), [](auto& x, auto& y) { return x.first < y.first; });
      // At most `count` glyphs are written, so the caller's arrays need no more entries than the
      // text has units.
      const UINT n = std::min<UINT>(static_cast<UINT>(glyphs.size()), static_cast<UINT>(count));
      for (UINT k = 0; k < n; ++k) {
        r->lpGlyphs[k] = static_cast<char16_t>(glyphs[k].second);
        if (r->lpDx) {
          // The last glyph has no neighbour, so its advance reaches to the end of the line. A
          // glyph cut off by the limit still bounds the one before it.
          const double next = k + 1 < glyphs.size() ? glyphs[k + 1].first : origin + line.naturalTextWidth();
          r->lpDx[k] = static_cast<int>(std::lround(next - origin)) - static_cast<int>(std::lround(glyphs[k].first - origin));
        }
      }
      r->nGlyphs = n;
    }
    r->nMaxFit = count;
    // A negative maxExtent means no limit. Otherwise nMaxFit counts characters from the left until
    // one ends past the limit: with three of width 10 and a limit of 25, the right edges are 10,
    // 20 and 30, so it is 2.
    if (maxExtent >= 0)
      for (int j = 0; j < count; ++j)
        if (chars[static_cast<std::size_t>(visual[static_cast<std::size_t>(j)])].Left + chars[static_cast<std::size_t>(visual[static_cast<std::size_t>(j)])].Width - origin > maxExtent) {
          r->nMaxFit = j;
          break;
        }
  }
  (void)flags;
  const int height = static_cast<int>(font.metrics.tmHeight);
  // Width is in the low word and height in the high word, each cut to 16 bits: 30 by 16 gives
  // 0x0010001E.
  return static_cast<DWORD>((width & 0xFFFF) | (height & 0xFFFF) << 16);
}

DWORD GetCharacterPlacementA(HDC dc, const char* text, int count, int maxExtent, GCP_RESULTSA* results, DWORD flags) {
  if (count < 0 || (count > 0 && !text)) return 0;
  // The byte count is reused below as the count of UTF-16 units, so the conversion has to give one
  // unit per byte.
  const WideString wide = FontText(dc, std::string_view(text ? text : "", static_cast<std::size_t>(count)));
  return GetCharacterPlacementW(dc, wide.data(), count, maxExtent, results, flags);
}

DWORD GetFontLanguageInfo(HDC dc) { return DcOf(dc) ? GCP_REORDER | GCP_GLYPHSHAPE | GCP_LIGATE | GCP_DIACRITIC : 0; }

// A null `m` asks for the size needed. The font is checked first, so one without a usable OS/2
// table gives 0 even for that question.
UINT GetOutlineTextMetrics(HDC dc, UINT size, OUTLINETEXTMETRIC* m) {
  auto* d = DcOf(dc);
  if (!d) return 0;
  std::unique_ptr<FontObject> holder;
  FontObject& font = DeviceFont(*d, holder);
  const QByteArray os2 = font.raw.fontTable("OS/2");
  const double units = font.raw.unitsPerEm();
  // The last field read below starts at offset 28 and takes two bytes, hence 30.
  if (os2.size() < 30 || units <= 0) return 0;
  if (!m) return sizeof(OUTLINETEXTMETRIC);
  if (size < sizeof(OUTLINETEXTMETRIC)) return 0;
  // Table fields are signed 16-bit big-endian numbers: the bytes FF 38 read as -200.
  auto field = [&](int offset) {
    return static_cast<qint16>(static_cast<quint8>(os2[offset]) << 8 | static_cast<quint8>(os2[offset + 1]));
  };
  // Converts font units to pixels: at 16 pixels and 2048 units per em, 1434 units become 11.2,
  // rounded to 11.
  const double scale = font.raw.pixelSize() / units;
  auto px = [&](int offset) { return static_cast<int>(std::lround(field(offset) * scale)); };
  *m = OUTLINETEXTMETRIC{};
  m->otmTextMetrics = font.metrics;
  m->otmEMSquare = static_cast<UINT>(units);
  m->otmptSubscriptSize = POINT{px(10), px(12)};
  m->otmptSubscriptOffset = POINT{px(14), px(16)};
  m->otmptSuperscriptSize = POINT{px(18), px(20)};
  m->otmptSuperscriptOffset = POINT{px(22), px(24)};
  // Small sizes could round the line to nothing, so it is at least one pixel thick.
  m->otmsStrikeoutSize = std::max(1, px(26));
  m->otmsStrikeoutPosition = px(28);
  m->otmsUnderscoreSize = font.lineWidth;
  m->otmsUnderscorePosition = -font.underlinePos;
  return sizeof(OUTLINETEXTMETRIC);
}

// Steps over a whole grapheme cluster: an "e" followed by U+0301 is passed in one step of two
// units. The text must be zero-terminated; at its end the same pointer comes back.
char16_t* CharNextW(const char16_t* text) {
  const int n = static_cast<int>(std::char_traits<char16_t>::length(text));
  if (n == 0) return const_cast<char16_t*>(text);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar*>(text), n);
  const qsizetype next = finder.toNextBoundary();
  return const_cast<char16_t*>(text + (next > 0 ? next : n));
}

bool GetStringTypeExW(DWORD, DWORD infoType, const char16_t* text, int count, Word* charType) {
  if (infoType != CT_CTYPE2 || !text || !charType) return false;
  // The added 1 takes in the terminating zero, so charType needs room for it too.
  if (count < 0) count = static_cast<int>(std::char_traits<char16_t>::length(text)) + 1;
  for (int i = 0; i < count; ++i) {
    // Each UTF-16 unit is classified by itself, so a surrogate pair fills two entries.
    switch (QChar(text[i]).direction()) {
      case QChar::DirL: charType[i] = C2_LEFTTORIGHT; break;
      case QChar::DirR:
      case QChar::DirAL: charType[i] = C2_RIGHTTOLEFT; break;
      case QChar::DirEN: charType[i] = C2_EUROPENUMBER; break;
      case QChar::DirES: charType[i] = C2_EUROPESEPARATOR; break;
      case QChar::DirET: charType[i] = C2_EUROPETERMINATOR; break;
      case QChar::DirAN: charType[i] = C2_ARABICNUMBER; break;
      case QChar::DirCS: charType[i] = C2_COMMONSEPARATOR; break;
      case QChar::DirB: charType[i] = C2_BLOCKSEPARATOR; break;
      case QChar::DirS: charType[i] = C2_SEGMENTSEPARATOR; break;
      case QChar::DirWS: charType[i] = C2_WHITESPACE; break;
      case QChar::DirNSM:
      case QChar::DirBN: charType[i] = C2_NOTAPPLICABLE; break;
      default: charType[i] = C2_OTHERNEUTRAL; break;
    }
  }
  return true;
}

char16_t* CharPrevW(const char16_t* start, const char16_t* current) {
  if (current <= start) return const_cast<char16_t*>(start);
  // Only the text before `current` is examined, so it needs no terminator; the finder starts at
  // its end and goes back one cluster.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar*>(start),
                             static_cast<qsizetype>(current - start));
  finder.setPosition(current - start);
  const qsizetype prev = finder.toPreviousBoundary();
  return const_cast<char16_t*>(start + (prev > 0 ? prev : 0));
}

namespace {
struct PaletteObject : GdiObject {
  PaletteObject() : GdiObject(OBJ_PAL) {}
  std::vector<PALETTEENTRY> entries;
};
}  // namespace

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (!palette || palette->palNumEntries == 0) return nullptr;
  auto object = std::make_unique<PaletteObject>();
  // The entries are copied, so the caller may free its LOGPALETTE afterwards.
  object->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  return RegisterObject(std::move(object));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  auto* p = Lookup<PaletteObject>(palette, OBJ_PAL);
  if (!p) return 0;
  const UINT size = static_cast<UINT>(p->entries.size());
  if (!entries) return size;
  // This has to come before the subtraction, which would wrap for a start past the end. With 16
  // entries, a start of 10 and a count of 20, 6 entries are copied.
  if (start >= size) return 0;
  const UINT n = std::min(count, size - start);
  std::copy_n(p->entries.begin() + start, n, entries);
  return n;
}

// Palettes can be created and read back, but selecting or realizing one changes nothing on a
// device context.
HPALETTE SelectPalette(HDC, HPALETTE, BOOL) { return nullptr; }
UINT RealizePalette(HDC) { return 0; }

}  // namespace qz
