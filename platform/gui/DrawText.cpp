// DrawText and DrawTextEx: lines, word breaks, tabs, "&" prefixes, ellipses, alignment and DT_CALCRECT.
#include "platform/gui/GdiQt.h"
#include "platform/rtl/Cp1252.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz {

namespace {

constexpr std::u16string_view kEllipsis = u"...";

struct Line {
  std::u16string text;
  int underline = -1;  // index of the prefixed character in text
};

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

class Layout {
 public:
  Layout(FontObject& font, UINT format, int tabWidth, int extra)
      : font_(font), format_(format), tabWidth_(std::max(1, tabWidth)), extra_(extra) {}

  // Width of a text from the line start (tabs expanded with DT_EXPANDTABS).
  int Width(std::u16string_view s, int from = 0) const {
    int x = from;
    for (char16_t c : s) x = Advance(x, c);
    return x - from;
  }

  int Advance(int x, char16_t c) const {
    if (c == u'\t' && (format_ & DT_EXPANDTABS)) return (x / tabWidth_ + 1) * tabWidth_;
    return x + font_.Glyph(c).advance + extra_;
  }

  // Longest prefix of s whose width does not exceed `room`.
  std::size_t Fit(std::u16string_view s, int room) const {
    int x = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      x = Advance(x, s[i]);
      if (x > room) return i;
    }
    return s.size();
  }

  void DrawLine(DcPainter& dp, int x, int y, const Line& line, COLORREF color) const {
    // A font with an escapement turns the line about the start of its baseline.
    const int turn = font_.log.lfEscapement % 3600;
    if (turn) {
      dp.p().save();
      dp.p().translate(x, y + font_.metrics.tmAscent);
      dp.p().rotate(-turn / 10.0);
      x = 0;
      y = -font_.metrics.tmAscent;
    }
    std::size_t start = 0;
    int pen = 0;
    for (std::size_t i = 0; i <= line.text.size(); ++i) {
      const bool tab = i < line.text.size() && line.text[i] == u'\t' && (format_ & DT_EXPANDTABS);
      if (i < line.text.size() && !tab) continue;
      const std::u16string_view run(line.text.data() + start, i - start);
      if (!(format_ & DT_PREFIXONLY)) DrawRun(dp, font_, x + pen, y, run, nullptr, extra_, color);
      pen += Width(run, pen);
      if (tab) pen = Advance(pen, u'\t');
      start = i + 1;
    }
    if (line.underline >= 0 && !(format_ & DT_HIDEPREFIX)) {
      const std::u16string_view text(line.text);
      const int ux = Width(text.substr(0, line.underline));
      const int uw = Width(text.substr(0, line.underline + 1)) - ux;
      dp.p().fillRect(QRect(x + ux, y + font_.metrics.tmAscent + 1, uw, 1), dp.Color(color));
    }
    if (turn) dp.p().restore();
  }

 private:
  FontObject& font_;
  UINT format_;
  int tabWidth_;
  int extra_;
};

// Removes the "&" prefixes: "&&" is one "&", "&x" underlines x. Returns the underline index or -1.
int StripPrefixes(std::u16string& text) {
  std::u16string out;
  int underline = -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      out += text[i];
      continue;
    }
    if (i + 1 >= text.size()) break;
    ++i;
    if (text[i] != u'&') underline = static_cast<int>(out.size());
    out += text[i];
  }
  text = std::move(out);
  return underline;
}

// Shortens a line that is wider than `room` with "..." at the end.
void EndEllipsis(const Layout& layout, Line& line, int room) {
  const int dots = layout.Width(kEllipsis);
  const std::size_t keep = room > dots ? layout.Fit(line.text, room - dots) : 0;
  line.text.resize(keep);
  line.text += room >= dots ? kEllipsis : kEllipsis.substr(0, layout.Fit(kEllipsis, room));
  if (line.underline >= static_cast<int>(keep)) line.underline = -1;
}

// Keeps the text after the last backslash and shortens the part before it, "..." in between.
void PathEllipsis(const Layout& layout, Line& line, int room) {
  const std::size_t slash = line.text.rfind(u'\\');
  if (slash == std::u16string::npos || slash == 0) {
    EndEllipsis(layout, line, room);
    return;
  }
  const std::u16string tail = line.text.substr(slash);
  std::u16string head = line.text.substr(0, slash);
  while (!head.empty() && layout.Width(head + std::u16string(kEllipsis) + tail) > room) head.pop_back();
  line.underline = -1;
  line.text = head + std::u16string(kEllipsis) + tail;
  if (head.empty() && layout.Width(line.text) > room) EndEllipsis(layout, line, room);
}

void Shorten(const Layout& layout, Line& line, int room, UINT format) {
  if (layout.Width(line.text) <= room) return;
  if (format & DT_PATH_ELLIPSIS)
    PathEllipsis(layout, line, room);
  else if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))
    EndEllipsis(layout, line, room);
}

// Splits a paragraph into lines at blanks so that each fits `room`; edit controls also break long words.
void WrapParagraph(const Layout& layout, std::u16string_view para, int underline, int room, UINT format,
                   std::vector<Line>& lines) {
  std::size_t start = 0;
  do {
    std::size_t end = start, lastFit = std::u16string_view::npos;
    while (end < para.size()) {
      std::size_t wordEnd = end;
      while (wordEnd < para.size() && IsBlank(para[wordEnd])) ++wordEnd;
      while (wordEnd < para.size() && !IsBlank(para[wordEnd])) ++wordEnd;
      if (layout.Width(para.substr(start, wordEnd - start)) > room && lastFit != std::u16string_view::npos) break;
      lastFit = wordEnd;
      end = wordEnd;
      if (layout.Width(para.substr(start, wordEnd - start)) > room) break;
    }
    if (end == start) end = para.size();
    std::size_t lineEnd = end;
    // A single word wider than the room: edit controls break it at the last character that fits.
    if ((format & DT_EDITCONTROL) && !(format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) &&
        layout.Width(para.substr(start, end - start)) > room) {
      lineEnd = start + std::max<std::size_t>(1, layout.Fit(para.substr(start, end - start), room));
      end = lineEnd;
    }
    Line line;
    line.text = std::u16string(para.substr(start, lineEnd - start));
    while (!line.text.empty() && line.text.back() == u' ') line.text.pop_back();
    if (underline >= static_cast<int>(start) && underline < static_cast<int>(lineEnd))
      line.underline = underline - static_cast<int>(start);
    lines.push_back(std::move(line));
    start = end;
    while (start < para.size() && para[start] == u' ') ++start;
  } while (start < para.size());
}

std::vector<Line> BuildLines(const Layout& layout, std::u16string text, int underline, int room, UINT format) {
  std::vector<Line> lines;
  if (format & DT_SINGLELINE) {
    lines.push_back(Line{std::move(text), underline});
  } else {
    std::size_t start = 0;
    while (true) {
      std::size_t end = start;
      while (end < text.size() && !IsBreak(text[end])) ++end;
      const std::u16string_view para(text.data() + start, end - start);
      const int paraUnderline = underline - static_cast<int>(start);
      if (format & DT_WORDBREAK) {
        WrapParagraph(layout, para, paraUnderline, room, format, lines);
      } else {
        const bool inPara = paraUnderline >= 0 && paraUnderline < static_cast<int>(para.size());
        lines.push_back(Line{std::u16string(para), inPara ? paraUnderline : -1});
      }
      if (end >= text.size()) break;
      start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
      if (start >= text.size()) break;
    }
  }
  for (Line& line : lines) Shorten(layout, line, room, format);
  return lines;
}

int DrawTextCore(HDC dc, std::u16string_view input, RECT* rect, UINT format, DRAWTEXTPARAMS* params,
                 std::u16string* shortened) {
  auto* d = DcOf(dc);
  if (!d || !rect) return 0;
  Surface probe;
  if (!(format & DT_CALCRECT) && !SurfaceOf(*d, probe)) return 0;
  DcState& s = d->state;
  std::unique_ptr<FontObject> holder;
  FontObject& font = DeviceFont(*d, holder);
  int tabChars = 8;
  if (format & DT_TABSTOP) {
    tabChars = static_cast<int>((format >> 8) & 0xFF);
    format &= ~0xFF00u;
  }
  if (params && params->iTabLength > 0) tabChars = params->iTabLength;
  const int sx = static_cast<int>(std::lround(std::abs(ScaleX(s)) * 1000));
  const int leftMargin = params ? params->iLeftMargin * sx / 1000 : 0;
  const int rightMargin = params ? params->iRightMargin * sx / 1000 : 0;
  const QRect box = ToDeviceRect(s, *rect);
  const int extra = static_cast<int>(std::lround(s.charExtra * std::abs(ScaleX(s))));
  Layout layout(font, format, tabChars * font.metrics.tmAveCharWidth, extra);

  std::u16string text(input);
  if (format & DT_SINGLELINE) std::erase_if(text, IsBreak);
  const int underline = (format & DT_NOPREFIX) ? -1 : StripPrefixes(text);
  const int room = box.width() - leftMargin - rightMargin;
  std::vector<Line> lines = BuildLines(layout, text, underline, room, format);

  const int lineHeight =
      font.metrics.tmHeight + ((format & DT_EXTERNALLEADING) ? font.metrics.tmExternalLeading : 0);
  int visible = static_cast<int>(lines.size());
  if ((format & DT_EDITCONTROL) && !(format & DT_CALCRECT) && !(format & DT_SINGLELINE)) {
    // Only whole lines are shown; with an ellipsis the last shown line says that more text follows.
    visible = std::clamp(box.height() / std::max(1, lineHeight), 1, visible);
    if (visible < static_cast<int>(lines.size()) && (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))) {
      Line& last = lines[visible - 1];
      last.text += kEllipsis;
      if (layout.Width(last.text) > room) {
        last.text.resize(last.text.size() - kEllipsis.size());
        EndEllipsis(layout, last, room - 1);
      }
    }
  }
  int y = box.top();
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = box.top() + (box.height() - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      y = box.bottom() + 1 - lineHeight;
  }
  const int total = lineHeight * visible;
  const auto toLogicalY = [&](int v) { return static_cast<int>(std::lround(v / std::abs(ScaleY(s)))); };
  const int result = toLogicalY((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)) ? y - box.top() + total
                                                                                             : total);
  if (shortened && (format & DT_MODIFYSTRING) && !lines.empty()) *shortened = lines.front().text;
  if (params) params->uiLengthDrawn = static_cast<UINT>(input.size());

  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const Line& line : lines) widest = std::max(widest, layout.Width(line.text));
    const int right = ToDevice(s, rect->left, rect->top).x() + leftMargin + widest + rightMargin;
    const QPoint end = ToLogical(s, right, box.top() + total);
    rect->right = end.x();
    rect->bottom = end.y();
    return result;
  }

  DcPainter dp(*d);
  if (!dp.ok()) return result;
  if (!(format & DT_NOCLIP)) dp.p().setClipRect(box, Qt::IntersectClip);
  for (int i = 0; i < visible; ++i, y += lineHeight) {
    const Line& line = lines[i];
    const int width = layout.Width(line.text);
    int x = box.left() + leftMargin;
    if (format & DT_CENTER)
      x = box.left() + leftMargin + (room - width) / 2;
    else if (format & DT_RIGHT)
      x = box.right() + 1 - rightMargin - width;
    if (s.bkMode == OPAQUE) dp.p().fillRect(QRect(x, y, width, lineHeight), dp.Color(s.bkColor));
    layout.DrawLine(dp, x, y, line, s.textColor);
  }
  return result;
}

std::u16string_view Counted(const char16_t* text, int count) {
  if (!text) return {};
  return count < 0 ? std::u16string_view(text) : std::u16string_view(text, static_cast<std::size_t>(count));
}

std::string_view Counted(const char* text, int count) {
  if (!text) return {};
  return count < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(count));
}

}  // namespace

int DrawTextExW(HDC dc, char16_t* text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params) {
  if (!text && count != 0) return 0;
  std::u16string shortened;
  const std::u16string_view input = Counted(text, count);
  const int height = DrawTextCore(dc, input, rect, format, params, &shortened);
  if (height && (format & DT_MODIFYSTRING) && shortened != input) {
    std::copy(shortened.begin(), shortened.end(), text);
    if (count < 0 || shortened.size() < static_cast<std::size_t>(count)) text[shortened.size()] = u'\0';
  }
  return height;
}

int DrawTextW(HDC dc, const char16_t* text, int count, RECT* rect, UINT format) {
  if (!text && count != 0) return 0;
  return DrawTextCore(dc, Counted(text, count), rect, format & ~DT_MODIFYSTRING, nullptr, nullptr);
}

int DrawTextEx(HDC dc, char* text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params) {
  if (!text && count != 0) return 0;
  const std::string_view input = Counted(text, count);
  std::u16string shortened;
  const int height = DrawTextCore(dc, AnsiToWide(input), rect, format, params, &shortened);
  const AnsiString ansi = WideToAnsi(shortened);
  if (height && (format & DT_MODIFYSTRING) && ansi != input) {
    std::memcpy(text, ansi.data(), ansi.size());
    if (count < 0 || ansi.size() < static_cast<std::size_t>(count)) text[ansi.size()] = '\0';
  }
  return height;
}

int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format) {
  if (!text && count != 0) return 0;
  return DrawTextCore(dc, AnsiToWide(Counted(text, count)), rect, format & ~DT_MODIFYSTRING, nullptr, nullptr);
}

}  // namespace qz
