// DrawText and DrawTextEx: lines, word breaks, tabs, "&" prefixes, ellipses, alignment and DT_CALCRECT.
#include "platform/gui/GdiQt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qz {

namespace {

constexpr std::u16string_view kEllipsis = u"...";

struct Line {
  std::u16string text;
  int underline = -1;  // index of the prefixed character in text
};

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

char16_t Wide(char16_t c) { return c; }
std::u16string Widen(std::u16string_view s) { return std::u16string(s); }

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

  // End of the line that starts at `start`: after the last word (blanks, then the rest) that fits `room`, else
  // after the first word, which `cut` breaks after its last character that fits (at least one). A line ends at
  // the end of the text or a line break. Glyphs are measured only as far as the line reaches: with no negative
  // character extra, a word is too wide from the first character that passes the room.
  template <class Char>
  std::size_t LineEnd(std::basic_string_view<Char> text, std::size_t start, int room, bool cut) const {
    std::size_t end = start;  // after the words that fit
    bool letters = false;     // the current word is past its blanks
    int x = 0;
    for (std::size_t i = start;; ++i) {
      const char16_t c = i < text.size() ? Wide(text[i]) : u'\0';
      const bool last = i == text.size() || IsBreak(c);
      if (last || (letters && IsBlank(c))) {
        if (x > room) return end > start ? end : FirstWordEnd(text.substr(start, i - start), start, room, cut);
        if (last) return i;
        end = i;
        letters = false;
      }
      letters = letters || !IsBlank(c);
      x = Advance(x, c);
      if (x <= room || extra_ < 0) continue;
      if (end > start) return end;
      if (cut) return start + std::max<std::size_t>(1, i - start);
    }
  }

  // End of a first word too wide for the room: the whole word, or with `cut` its part that fits.
  template <class Char>
  std::size_t FirstWordEnd(std::basic_string_view<Char> word, std::size_t start, int room, bool cut) const {
    return start + (cut ? std::max<std::size_t>(1, Fit(Widen(word), room)) : word.size());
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

// The lines of a text, each laid out when it is asked for: paragraphs, wrapped at blanks with DT_WORDBREAK
// (edit controls also break long words), or all of it as one line with DT_SINGLELINE.
template <class Char>
class LineSource {
 public:
  LineSource(const Layout& layout, std::basic_string_view<Char> text, int underline, int room, UINT format)
      : layout_(layout), text_(text), underline_(underline), room_(room), format_(format) {}

  // The next line, shortened to the room as the format asks; false after the last one.
  bool Next(Line& line) {
    std::size_t from = 0, to = 0;
    if (!NextSpan(from, to)) return false;
    line.text = Widen(text_.substr(from, to - from));
    if (Wraps()) {
      while (!line.text.empty() && line.text.back() == u' ') line.text.pop_back();
    }
    const bool marked = underline_ >= static_cast<int>(from) && underline_ < static_cast<int>(to);
    line.underline = marked ? underline_ - static_cast<int>(from) : -1;
    Shorten(layout_, line, room_, format_);
    return true;
  }

  // Counts the lines left without making them.
  int CountRest() {
    int count = 0;
    for (std::size_t from = 0, to = 0; NextSpan(from, to);) ++count;
    return count;
  }

 private:
  bool Wraps() const { return (format_ & DT_WORDBREAK) && !(format_ & DT_SINGLELINE); }

  // Bounds of the next line in the text.
  bool NextSpan(std::size_t& from, std::size_t& to) {
    if (done_) return false;
    from = to = next_;
    if (format_ & DT_SINGLELINE) {
      to = text_.size();
      done_ = true;
      return true;
    }
    if (!Wraps()) {
      while (to < text_.size() && !IsBreak(Wide(text_[to]))) ++to;
      next_ = to;
    } else if (to < text_.size() && !IsBreak(Wide(text_[to]))) {
      const bool cut = (format_ & DT_EDITCONTROL) && !(format_ & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS));
      to = layout_.LineEnd(text_, from, room_, cut);
      for (next_ = to; next_ < text_.size() && Wide(text_[next_]) == u' ';) ++next_;
      if (next_ < text_.size() && !IsBreak(Wide(text_[next_]))) return true;
    }
    EndParagraph();
    return true;
  }

  // Steps over the line break at next_; a break at the end of the text starts no further line.
  void EndParagraph() {
    if (next_ < text_.size()) {
      const bool crlf = Wide(text_[next_]) == u'\r' && next_ + 1 < text_.size() && Wide(text_[next_ + 1]) == u'\n';
      next_ += crlf ? 2 : 1;
    }
    done_ = next_ >= text_.size();
  }

  const Layout& layout_;
  std::basic_string_view<Char> text_;
  int underline_;
  int room_;
  UINT format_;
  std::size_t next_ = 0;  // where the next line starts
  bool done_ = false;
};

// The lines a draw lays out (at most `wanted`) and, when asked for, the number of lines after them.
struct LaidOut {
  std::vector<Line> lines;
  int rest = 0;
};

template <class Char>
LaidOut LayOut(const Layout& layout, std::basic_string_view<Char> text, int underline, int room, UINT format,
               std::size_t wanted, bool countRest) {
  LineSource<Char> source(layout, text, underline, room, format);
  LaidOut laid;
  for (Line line; laid.lines.size() < wanted && source.Next(line);) laid.lines.push_back(std::move(line));
  if (countRest) laid.rest = source.CountRest();
  return laid;
}

template <class Char>
int DrawTextCore(HDC dc, std::basic_string_view<Char> input, RECT* rect, UINT format, DRAWTEXTPARAMS* params,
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

  // The text is read in place unless line breaks or prefixes are taken out.
  const bool edited = (format & DT_SINGLELINE) || !(format & DT_NOPREFIX);
  std::u16string text;
  int underline = -1;
  if (edited) {
    text = Widen(input);
    if (format & DT_SINGLELINE) std::erase_if(text, IsBreak);
    if (!(format & DT_NOPREFIX)) underline = StripPrefixes(text);
  }
  const int room = box.width() - leftMargin - rightMargin;
  const int lineHeight =
      font.metrics.tmHeight + ((format & DT_EXTERNALLEADING) ? font.metrics.tmExternalLeading : 0);
  const int rows = box.height() / std::max(1, lineHeight);
  const bool edit = (format & DT_EDITCONTROL) && !(format & DT_CALCRECT) && !(format & DT_SINGLELINE);
  const bool ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) != 0;
  // Lines that cannot show are not laid out. An edit control shows whole lines only (with an ellipsis, one
  // more tells whether text follows). Other text is clipped to the box: the lines that reach into it and one
  // more for accents above the ascent, unless the font turns them (a turned line may rise into the box).
  std::size_t wanted = std::numeric_limits<std::size_t>::max();
  if (edit)
    wanted = static_cast<std::size_t>(std::max(1, rows)) + (ellipsis ? 1 : 0);
  else if (!(format & (DT_CALCRECT | DT_NOCLIP)) && font.log.lfEscapement % 3600 == 0)
    wanted = static_cast<std::size_t>(std::max(0, rows)) + 2;
  LaidOut laid = edited ? LayOut(layout, std::u16string_view(text), underline, room, format, wanted, !edit)
                        : LayOut(layout, input, underline, room, format, wanted, !edit);
  std::vector<Line>& lines = laid.lines;
  int visible = static_cast<int>(lines.size());
  if (edit) {
    // With an ellipsis the last shown line says that more text follows.
    visible = std::min(visible, std::max(1, rows));
    if (visible < static_cast<int>(lines.size()) && ellipsis) {
      Line& last = lines[visible - 1];
      last.text += kEllipsis;
      if (layout.Width(last.text) > room) {
        last.text.resize(last.text.size() - kEllipsis.size());
        EndEllipsis(layout, last, room - 1);
      }
    }
    lines.resize(static_cast<std::size_t>(visible));
  } else {
    visible += laid.rest;  // the height counts the lines below the box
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
  for (const Line& line : lines) {
    const int width = layout.Width(line.text);
    int x = box.left() + leftMargin;
    if (format & DT_CENTER)
      x = box.left() + leftMargin + (room - width) / 2;
    else if (format & DT_RIGHT)
      x = box.right() + 1 - rightMargin - width;
    if (s.bkMode == OPAQUE) dp.p().fillRect(QRect(x, y, width, lineHeight), dp.Color(s.bkColor));
    layout.DrawLine(dp, x, y, line, s.textColor);
    y += lineHeight;
  }
  return result;
}

std::u16string_view Counted(const char16_t* text, int count) {
  if (!text) return {};
  return count < 0 ? std::u16string_view(text) : std::u16string_view(text, static_cast<std::size_t>(count));
}

// 8-bit text as the DC's font reads it.
std::u16string FontCounted(HDC dc, const char* text, int count) {
  if (!text) return {};
  return FontText(dc, count < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(count)));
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
  const std::u16string input = FontCounted(dc, text, count);
  std::u16string shortened;
  const int height = DrawTextCore(dc, std::u16string_view(input), rect, format, params, &shortened);
  if (height && (format & DT_MODIFYSTRING) && shortened != input) {
    const AnsiString ansi = FontBytes(dc, shortened);
    std::memcpy(text, ansi.data(), ansi.size());
    if (count < 0 || ansi.size() < static_cast<std::size_t>(count)) text[ansi.size()] = '\0';
  }
  return height;
}

int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format) {
  if (!text && count != 0) return 0;
  const std::u16string input = FontCounted(dc, text, count);
  return DrawTextCore(dc, std::u16string_view(input), rect, format & ~DT_MODIFYSTRING, nullptr, nullptr);
}

}  // namespace qz
