/*
 * Breaks rich text into lines, finds positions in them and paints them. Build sends paragraph
 * after paragraph through LayoutParagraph, which appends to lines_ and records in x_ the x
 * position of each character, counted from base_. LineOf, XOf, HitTest and Paint only read these
 * results, so Build must run again after the text, the fonts or the width change. Measuring and
 * painting take their fonts from the same FontCache, which creates one for each character format
 * on first use.
 */
#include "platform/richedit/Layout.h"

#include "platform/richedit/RichEditMessages.h"

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

constexpr int kDefaultTab = 720;  // twips
constexpr char16_t kBullet = u'\u2022';

bool IsControl(char16_t c) { return c == u'\t' || c == kLineBreak || c == kParaMark; }

}  // namespace

// ---- fonts ------------------------------------------------------------------------------------------------

FontCache::~FontCache() { Clear(); }

// References that Get returned earlier end here, together with their fonts.
void FontCache::Clear() {
  for (auto& [format, entry] : entries_) DeleteObject(entry.font);
  entries_.clear();
}

const FontCache::Entry& FontCache::Get(HDC dc, const CharFormat& f) {
  auto it = entries_.find(f);
  if (it != entries_.end()) return it->second;
  LOGFONT lf;
  // A negative height asks for the character height without internal leading; 0 would select a
  // default size, hence at least 1.
  lf.lfHeight = -std::max(1, TwipsToPixels(f.size, dpi_));
  lf.lfWeight = f.effects & CFE_BOLD ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = f.effects & CFE_ITALIC ? 1 : 0;
  lf.lfUnderline = f.effects & CFE_UNDERLINE ? 1 : 0;
  lf.lfStrikeOut = f.effects & CFE_STRIKEOUT ? 1 : 0;
  lf.lfCharSet = f.charset;
  lf.lfPitchAndFamily = f.pitchAndFamily;
  std::strncpy(lf.lfFaceName, f.face.c_str(), sizeof lf.lfFaceName - 1);
  Entry e;
  e.font = CreateFontIndirect(&lf);
  HGDIOBJ old = SelectObject(dc, e.font);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  // The old font goes back first, so the cached one is not left selected in dc when Clear deletes
  // it.
  SelectObject(dc, old);
  e.ascent = tm.tmAscent;
  e.height = std::max(1, static_cast<int>(tm.tmHeight));
  // LayoutParagraph keeps the addresses of entries while it calls Get again, so entries_ must be a
  // container that leaves its elements in place as it grows.
  return entries_.emplace(f, e).first->second;
}

// ---- layout -----------------------------------------------------------------------------------------------

void TextLayout::Build(const RichText& text, HDC dc, FontCache& fonts, int width, int from, int maxHeight) {
  lines_.clear();
  x_.clear();
  widest_ = 0;
  lastSpaceAfter_ = 0;
  dpi_ = fonts.Dpi();
  // Layout starts at the beginning of the paragraph that holds from, because line breaks depend on
  // all the text before them in the paragraph. Line y values count from there too.
  int first = text.ParagraphOf(std::clamp(from, 0, text.Length()));
  base_ = text.ParagraphStart(first);
  int y = 0;
  // The height is tested between paragraphs only, so the last one is laid out whole and may reach
  // below maxHeight.
  for (int p = first; p < text.ParagraphCount() && y <= maxHeight; ++p) LayoutParagraph(text, dc, fonts, p, width, y);
}

// Measures the characters run by run, then fills each line until a character does not fit and goes
// back to the last blank. k and i count from the paragraph's start, cp from the document's. On
// return y is the top for the next paragraph.
void TextLayout::LayoutParagraph(const RichText& text, HDC dc, FontCache& fonts, int paragraph, int width, int& y) {
  const ParaFormat& pf = text.ParagraphFormat(paragraph);
  const int start = text.ParagraphStart(paragraph);
  const int end = text.ParagraphEnd(paragraph);
  // The document's last paragraph has no mark, so n can be 0. The extra slot in advance and font
  // covers that case.
  const int stop = end < text.Length() ? end + 1 : end;  // with the mark
  const int n = stop - start;
  const std::u16string& chars = text.Chars();

  // Advances and fonts of the characters (control characters get theirs while lines are built).
  std::vector<int> advance(static_cast<std::size_t>(n) + 1, 0);
  std::vector<const FontCache::Entry*> font(static_cast<std::size_t>(n) + 1, nullptr);
  std::vector<int> extents;
  {
    int pos = 0;
    std::size_t run = 0;
    const auto& runs = text.Runs();
    while (run < runs.size() && pos + runs[run].length <= start) pos += runs[run++].length;
    int cp = start;
    while (cp < stop && run < runs.size()) {
      int segEnd = std::min(stop, pos + runs[run].length);
      const FontCache::Entry& e = fonts.Get(dc, text.Format(runs[run].format));
      HGDIOBJ old = SelectObject(dc, e.font);
      extents.resize(static_cast<std::size_t>(segEnd - cp));
      GetTextExtentExPointW(dc, chars.data() + cp, segEnd - cp, 0, nullptr, extents.data(), nullptr);
      SelectObject(dc, old);
      for (int i = cp; i < segEnd; ++i) {
        std::size_t k = static_cast<std::size_t>(i - start);
        // Extents are running totals from cp: 7, 12, 20 give the advances 7, 5 and 8.
        int before = i == cp ? 0 : extents[static_cast<std::size_t>(i - cp - 1)];
        advance[k] = IsControl(chars[static_cast<std::size_t>(i)]) ? 0 : extents[static_cast<std::size_t>(i - cp)] - before;
        font[k] = &e;
      }
      cp = segEnd;
      pos += runs[run++].length;
    }
    // The end of the document (an empty last paragraph) takes the end format.
    font[static_cast<std::size_t>(n)] = &fonts.Get(dc, text.Format(text.EndFormatIndex()));
    // Runs from the end, so a character that no run covered takes the font of the one behind it.
    for (int k = n - 1; k >= 0; --k)
      if (!font[static_cast<std::size_t>(k)]) font[static_cast<std::size_t>(k)] = font[static_cast<std::size_t>(k) + 1];
  }

  const int left = TwipsToPixels(pf.leftIndent, dpi_);
  const int firstLeft = TwipsToPixels(pf.leftIndent + pf.firstIndent, dpi_);
  // A width of 0 or less turns off both wrapping and alignment.
  const int right = width > 0 ? width - TwipsToPixels(pf.rightIndent, dpi_) : INT_MAX / 2;
  int bulletRoom = 0;
  if (pf.numbering != 0) {
    HGDIOBJ old = SelectObject(dc, font[0]->font);
    SIZE s;
    GetTextExtentPoint32W(dc, u"\u2022 ", 2, &s);
    SelectObject(dc, old);
    bulletRoom = s.cx;
  }
  // Takes the first stop in pf.tabs to the right of x, so the stops must be in ascending order.
  // Past them the default applies: at 96 dpi 720 twips are 48 pixels, so x = 50 goes to 96, and x
  // = 48 also to 96.
  auto nextTab = [&](int x) {
    for (int t : pf.tabs)
      if (TwipsToPixels(t, dpi_) > x) return TwipsToPixels(t, dpi_);
    int step = std::max(1, TwipsToPixels(kDefaultTab, dpi_));
    return (x / step + 1) * step;
  };

  // One slot more than the characters, for the position behind the last one.
  x_.resize(static_cast<std::size_t>(stop - base_) + 1, 0);
  y += TwipsToPixels(pf.spaceBefore, dpi_);
  int lineStart = 0;
  bool firstLine = true;
  do {
    // With a bullet, the first line's text starts behind it but not before the left indent: left
    // 24, firstLeft 0 and bulletRoom 10 give 24, in line with the lines below.
    int x0 = firstLine ? std::max(firstLeft + bulletRoom, pf.numbering ? left : firstLeft) : left;
    int x = x0;
    int breakAt = -1;  // behind the last blank of the line
    int k = lineStart;
    bool forced = false;
    for (; k < n; ++k) {
      char16_t c = chars[static_cast<std::size_t>(start + k)];
      if (c == kParaMark) {
        ++k;
        break;
      }
      int w = c == u'\t' ? nextTab(x) - x : advance[static_cast<std::size_t>(k)];
      // Blanks may run over the right edge instead of starting a new line. A line takes at least
      // one character however narrow the width, otherwise the outer loop would never end.
      if (width > 0 && x + w > right && c != u' ' && k > lineStart) {
        // Without a blank in the line, k stays and the word is cut at the character that does not
        // fit.
        if (breakAt > lineStart) k = breakAt;
        break;
      }
      x += w;
      if (c == u' ' || c == u'\t') breakAt = k + 1;
      if (c == kLineBreak) {
        ++k;
        forced = true;
        break;
      }
    }
    // Positions of the line's characters (again after a break moved back) and its extent.
    LayoutLine line;
    line.start = start + lineStart;
    line.end = start + k;
    line.paragraph = paragraph;
    line.first = firstLine;
    line.hardEnd = k > lineStart && (chars[static_cast<std::size_t>(start + k - 1)] == kParaMark ||
                                     chars[static_cast<std::size_t>(start + k - 1)] == kLineBreak);
    int lineRight = x0;
    int ascent = 0, descent = 0;
    int xx = x0;
    for (int i = lineStart; i < k; ++i) {
      char16_t c = chars[static_cast<std::size_t>(start + i)];
      x_[static_cast<std::size_t>(start - base_ + i)] = xx;
      xx += c == u'\t' ? nextTab(xx) - xx : advance[static_cast<std::size_t>(i)];
      // Blanks at the end do not move lineRight, so right and centred text is aligned by its
      // visible part.
      if (c != u' ' && !IsControl(c)) lineRight = xx;
      const FontCache::Entry* e = font[static_cast<std::size_t>(i)];
      ascent = std::max(ascent, e->ascent);
      descent = std::max(descent, e->height - e->ascent);
    }
    // Only an empty paragraph without a mark gets here; the font gives its line a height for the
    // caret.
    if (k == lineStart) {
      const FontCache::Entry* e = font[static_cast<std::size_t>(std::min(k, n))];
      ascent = e->ascent;
      descent = e->height - e->ascent;
    }
    int shift = 0;
    // Never negative, so a line that is too long keeps its left edge. Centred, a right of 200 and
    // a lineRight of 120 shift by 40.
    if (width > 0 && pf.alignment == PFA_RIGHT) shift = std::max(0, right - lineRight);
    if (width > 0 && pf.alignment == PFA_CENTER) shift = std::max(0, (right - lineRight) / 2);
    if (shift)
      for (int i = lineStart; i < k; ++i) x_[static_cast<std::size_t>(start - base_ + i)] += shift;
    x_[static_cast<std::size_t>(start - base_ + k)] = xx + shift;
    line.left = x0 + shift;
    line.right = lineRight + shift;
    line.y = y;
    line.ascent = ascent;
    line.height = ascent + descent;
    y += line.height;
    widest_ = std::max(widest_, line.right);
    lines_.push_back(line);
    lineStart = k;
    firstLine = false;
    // Happens only without a paragraph mark; otherwise k is still below n and the next turn makes
    // a line for the mark.
    if (forced && k >= n) {
      // A line break at the paragraph's end opens an empty line.
      LayoutLine empty = line;
      // The rest of the copy, such as paragraph, ascent and height, stays as in the line above.
      empty.start = empty.end = start + k;
      empty.first = false;
      empty.hardEnd = false;
      empty.left = empty.right = left;
      empty.y = y;
      y += empty.height;
      lines_.push_back(empty);
    }
  } while (lineStart < n);
  lastSpaceAfter_ = TwipsToPixels(pf.spaceAfter, dpi_);
  y += lastSpaceAfter_;
}

int TextLayout::LineOf(int cp) const {
  if (lines_.empty()) return 0;
  auto it = std::upper_bound(lines_.begin(), lines_.end(), cp, [](int c, const LayoutLine& l) { return c < l.end; });
  if (it == lines_.end()) return static_cast<int>(lines_.size()) - 1;
  return static_cast<int>(it - lines_.begin());
}

// Positions before base_ read the first slot; those behind the layout get the right edge of the
// last line.
int TextLayout::XOf(int cp) const {
  std::size_t i = static_cast<std::size_t>(std::max(0, cp - base_));
  if (i < x_.size()) return x_[i];
  return lines_.empty() ? 0 : lines_.back().right;
}

int TextLayout::HitTest(int x, int y) const {
  if (lines_.empty()) return base_;
  // Points above the layout fall to the first line, points below it to the last.
  auto it = std::upper_bound(lines_.begin(), lines_.end(), y, [](int v, const LayoutLine& l) { return v < l.y + l.height; });
  const LayoutLine& line = it == lines_.end() ? lines_.back() : *it;
  int limit = line.hardEnd ? line.end - 1 : line.end;  // the caret stays before a mark or a line break
  for (int cp = line.start; cp < limit; ++cp)
    if (x < (XOf(cp) + XOf(cp + 1)) / 2) return cp;
  return limit;
}

void TextLayout::Paint(HDC dc, const RichText& text, FontCache& fonts, POINT origin, const RECT& clip, int selStart,
                       int selEnd, const PaintColors& colors, int bottom) const {
  const std::u16string& chars = text.Chars();
  const auto& runs = text.Runs();
  SetBkMode(dc, TRANSPARENT);
  for (const LayoutLine& line : lines_) {
    if (line.y + line.height <= clip.top) continue;
    // Lines are stored from top to bottom, so nothing further down can be visible. clip and bottom
    // are compared in layout coordinates, without origin.
    if (line.y >= clip.bottom || line.y + line.height > bottom) break;
    int top = origin.y + line.y;
    if (line.first && text.ParagraphFormat(line.paragraph).numbering != 0) {
      const CharFormat& f = text.CharFormatAt(line.start);
      const FontCache::Entry& e = fonts.Get(dc, f);
      HGDIOBJ old = SelectObject(dc, e.font);
      SetTextColor(dc, f.effects & CFE_AUTOCOLOR ? colors.text : f.color);
      int bx = origin.x + TwipsToPixels(text.ParagraphFormat(line.paragraph).leftIndent +
                                            text.ParagraphFormat(line.paragraph).firstIndent, dpi_);
      ExtTextOutW(dc, bx, top + line.ascent - e.ascent, 0, nullptr, &kBullet, 1, nullptr);
      SelectObject(dc, old);
    }
    // Selection background.
    int a = std::max(selStart, line.start), b = std::min(selEnd, line.end);
    if (a < b) {
      int right = XOf(b);
      // A mark or line break has no width of its own, so its selection shows as a strip: 5 pixels
      // at a line height of 20, and at least 4.
      if (b == line.end && b > line.start && IsControl(chars[static_cast<std::size_t>(b - 1)]))
        right = XOf(b - 1) + std::max(4, line.height / 4);
      RECT r{origin.x + XOf(a), top, origin.x + right, top + line.height};
      HBRUSH brush = CreateSolidBrush(colors.highlight);
      FillRect(dc, &r, brush);
      DeleteObject(brush);
    }
    // Text in pieces of one format and one selection state.
    int pos = 0;
    std::size_t run = 0;
    while (run < runs.size() && pos + runs[run].length <= line.start) pos += runs[run++].length;
    int cp = line.start;
    while (cp < line.end && run < runs.size()) {
      int pieceEnd = std::min(line.end, pos + runs[run].length);
      // Cuts the piece at the selection's edges: a run from 0 to 10 with 3 to 6 selected is drawn
      // as 0 to 3, 3 to 6 and 6 to 10.
      if (cp < selStart && selStart < pieceEnd) pieceEnd = selStart;
      if (cp < selEnd && selEnd < pieceEnd) pieceEnd = selEnd;
      const CharFormat& f = text.Format(runs[run].format);
      bool selected = cp >= selStart && cp < selEnd;
      const FontCache::Entry& e = fonts.Get(dc, f);
      HGDIOBJ old = SelectObject(dc, e.font);
      SetTextColor(dc, selected ? colors.highlightText : (f.effects & CFE_AUTOCOLOR ? colors.text : f.color));
      // Puts fonts of different size on one baseline: in a line of ascent 12, a font of ascent 9
      // starts 3 pixels lower.
      int ty = top + line.ascent - e.ascent;
      // Draws each stretch between control characters at its own x, which leaves the gap of a tab
      // open.
      for (int s = cp; s < pieceEnd;) {
        while (s < pieceEnd && IsControl(chars[static_cast<std::size_t>(s)])) ++s;
        int t = s;
        while (t < pieceEnd && !IsControl(chars[static_cast<std::size_t>(t)])) ++t;
        if (t > s) ExtTextOutW(dc, origin.x + XOf(s), ty, 0, nullptr, chars.data() + s, static_cast<UINT>(t - s), nullptr);
        s = t;
      }
      SelectObject(dc, old);
      cp = pieceEnd;
      // The run stays current when the piece ended at a selection edge inside it.
      if (cp >= pos + runs[run].length) pos += runs[run++].length;
    }
  }
}

}  // namespace qz
