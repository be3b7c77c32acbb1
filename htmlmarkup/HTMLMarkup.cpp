/*
 * Lays out, draws, measures and hit-tests a small HTML-like markup. RenderMarkup hands the text to
 * a TRenderer, whose Run first decodes entities and line breaks and then takes the text line by
 * line. For each line LinePass measures how much fits, and Run then passes exactly that stretch
 * through LinePass again, placed by its alignment, to paint it or test the point. Both passes must
 * start from the same style state, so Run saves and restores it between them. Results return
 * through the TMarkupParams, and the remaining functions convert, escape and edit markup text
 * without a canvas.
 */
#include "htmlmarkup/HTMLMarkup.h"

#include "platform/controls/ShellAPI.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace qz {

namespace {

// toupper is defined only for unsigned char values and EOF, so a byte such as 0xA9 must not reach
// it as a negative char.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

AnsiString UpperAscii(std::string_view s) {
  AnsiString out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  // The first test keeps the unsigned subtraction from wrapping when at lies past the end.
  if (at > text.size() || text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (Upper(text[at + i]) != Upper(word[i])) return false;
  return true;
}

std::size_t FindNoCase(std::string_view text, std::string_view word, std::size_t from = 0) {
  for (std::size_t i = from; i + word.size() <= text.size(); ++i)
    if (StartsWithNoCase(text, i, word)) return i;
  return AnsiString::npos;
}

AnsiString ReplaceAllNoCase(std::string_view text, std::string_view word, std::string_view by) {
  AnsiString out;
  std::size_t from = 0;
  // The search resumes behind the replaced word in the source, so inserted text is never searched
  // again. word must not be empty, or the position would not advance.
  for (std::size_t at; (at = FindNoCase(text, word, from)) != AnsiString::npos; from = at + word.size())
    out.append(text.substr(from, at - from)).append(by);
  return out.append(text.substr(from));
}

// Integer reading as the markup does it: a valid number counts whole; otherwise the digits read before
// the first character that does not fit count, without their sign.
int LeadingNumber(std::string_view s) {
  Integer v;
  // "-5" is a valid number and gives -5, while "-5x" falls through to the digit loop and gives 5;
  // "12px" gives 12 and an empty text 0.
  if (TryStrToInt(s, v)) return v;
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  long long acc = 0;
  // The limit stops the loop at nine digits at most after leading zeros: 99999999 may still take
  // one more digit, and 999999999 fits an int.
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && acc < 100000000; ++i)
    acc = acc * 10 + (s[i] - '0');
  return static_cast<int>(acc);
}

// The quoted value after the first occurrence of `name` in the upper-cased tag, taken from `source`
// (the tag itself, or its upper-cased copy); found false without both quotes.
AnsiString AttrValue(std::string_view upper, std::string_view source, std::string_view name, bool* found = nullptr) {
  if (found) *found = false;
  // A plain substring search, so a name also matches inside a longer one; callers choose names and
  // their order with that in mind. Upper-casing keeps the length, so positions found in upper are
  // valid in source.
  const std::size_t at = upper.find(name);
  if (at == AnsiString::npos) return {};
  const std::size_t open = upper.find('"', at + name.size());
  if (open == AnsiString::npos) return {};
  const std::size_t close = upper.find('"', open + 1);
  if (close == AnsiString::npos) return {};
  if (found) *found = true;
  return AnsiString(source.substr(open + 1, close - open - 1));
}

// The number after the first `letter` of the upper-cased tag and the '=' behind it, quotes and '>' left out.
bool NumberAfter(const AnsiString& up, char letter, Integer& v) {
  const std::size_t at = up.find(letter);
  const std::size_t eq = at == AnsiString::npos ? at : up.find('=', at);
  if (eq == AnsiString::npos) return false;
  // Everything behind the '=' has to form one number: X="40" at the end of the tag gives 40, but a
  // further attribute after it makes the conversion fail and the tag is ignored.
  AnsiString value = up.substr(eq + 1);
  value.erase(std::remove_if(value.begin(), value.end(), [](char ch) { return ch == '"' || ch == '>'; }),
              value.end());
  return TryStrToInt(value, v);
}

// A number is an index of the system image list; a path is looked up by the shell, by its name alone when
// nothing of that name exists. -1 when the shell knows nothing.
int ShellIconIndex(const AnsiString& path, bool small) {
  Integer index;
  if (TryStrToInt(path, index)) return index;
  SHFILEINFO info;
  const UINT byName = FileExists(path) || DirectoryExists(path) ? 0 : SHGFI_USEFILEATTRIBUTES;
  // The index refers to the small or the large system list, so the small flag must match the list
  // the caller draws from.
  if (!SHGetFileInfo(path, 0, &info, sizeof info, SHGFI_SYSICONINDEX | byName | (small ? SHGFI_SMALLICON : 0)))
    return -1;
  return info.iIcon;
}

TColor MarkupColor(std::string_view value) {
  if (!value.empty() && value[0] == '#') return MarkupColorFromHex(value);
  // The name table is in lower case while attribute values arrive upper-cased. A name that is not
  // in the table gives 0, black.
  return MarkupColorByName(AnsiLowerCase(value));
}

struct Entity {
  std::string_view name;
  std::string_view text;
};
// The ampersand entity must stay first, because DecodeTextEntities recognises it by its address.
// It becomes a doubled ampersand, which DrawText shows as a single one unless DT_NOPREFIX is set.
// The lt, gt and nbsp entities are left to DecodeRun, since a '<' decoded here would be read as a
// tag.
constexpr Entity kEntities[] = {{"&amp;", "&&"},      {"&quot;", "\""},   {"&sect;", "\xA7"},
                                {"&permil;", "\x89"}, {"&reg;", "\xAE"},  {"&copy;", "\xA9"},
                                {"&para;", "\xB6"},   {"&trade;", "\x99"}, {"&euro;", "\x80"}};

const Entity* EntityAt(std::string_view s) {
  for (const Entity& e : kEntities)
    if (StartsWithNoCase(s, 0, e.name)) return &e;
  return nullptr;
}

// Replacing entities until none is left comes to one scan from the left that looks again at an
// ampersand a replacement wrote: a replacement never completes an entity that starts further left.
AnsiString DecodeTextEntities(std::string_view text, bool compact) {
  AnsiString out;
  out.reserve(text.size());
  bool carry = false;  // an ampersand written by a replacement, to be read with the text after it
  for (std::size_t i = 0; i < text.size() || carry;) {
    const Entity* e;
    if (carry) {
      // Eight characters are enough behind the ampersand, as the longest name in the table has
      // eight including it. The ampersand itself is not in text, so i moves by one less than the
      // name's length.
      e = EntityAt("&" + AnsiString(text.substr(i, 8)));
      if (e) i += e->name.size() - 1;
    } else if (text[i] == '&') {
      e = EntityAt(text.substr(i));
      if (e) i += e->name.size();
    } else {
      out += text[i++];
      continue;
    }
    if (!e) {
      out += '&';
      // A carried ampersand came from a replacement, so the position in text moves only for one
      // that was read there.
      if (!carry) ++i;
      carry = false;
      continue;
    }
    const std::string_view by = compact && e == &kEntities[0] ? std::string_view("&") : e->text;
    carry = by.back() == '&';
    out.append(by.substr(0, by.size() - (carry ? 1 : 0)));
  }
  return out;
}

AnsiString Preprocess(std::string_view text, bool compact) {
  AnsiString s = text.find('&') != std::string_view::npos ? DecodeTextEntities(text, compact) : AnsiString(text);
  // Only the first "<#" is treated: it loses its '<' and the next '>', so that a text like "<#12>"
  // shows as "#12" instead of vanishing as a tag.
  const std::size_t hash = s.find("<#");
  if (hash != AnsiString::npos) {
    s.erase(hash, 1);
    const std::size_t gt = s.find('>', hash);
    if (gt != AnsiString::npos) s.erase(gt, 1);
  }
  AnsiString out;
  out.reserve(s.size());
  for (char c : s) {
    // A carriage return makes the break and a line feed is dropped, so CR LF gives one line break
    // and a lone LF none.
    if (c == '\r') out += "<BR>";
    else if (c != '\n') out += c;
  }
  return out;
}

AnsiString DecodeRun(std::string_view run) {
  if (run.find('&') == std::string_view::npos) return AnsiString(run);
  // Runs after the text was split into tags and words, so a decoded '<' is drawn as a character
  // and an nbsp entity offers no place to wrap.
  return ReplaceAllNoCase(ReplaceAllNoCase(ReplaceAllNoCase(run, "&nbsp;", " "), "&lt;", "<"), "&gt;", ">");
}

enum class TAlign { Left, Right, Center };

// Everything a line's measuring pass changes and its drawing pass must start from again.
struct TStyleState {
  // inAnchor, ref and the counters carry over from line to line. Restoring the counters before the
  // second pass gives each anchor and picture the same number in both passes.
  bool inAnchor = false;
  AnsiString ref;
  int anchorCount = 0;
  int pictureCounter = 0;
  int listLevel = 0;
  bool shadow = false, errorUnderline = false, hidden = false, paraBackground = false;
  TColor background = clNone;
  // One saved value for each kind of tag, not a stack: a second opening tag of the same kind
  // before the closing one replaces what the first saved.
  TColor hoverSavedBackground = clNone, hoverSavedFont = clNone;
  TColor fontSavedBackground = clNone;
  TColor hiSavedFont = clNone, hiSavedBackground = clNone;
  TColor paraSavedBackground = clNone;
  int rotationSavedOrientation = 0;
  TPoint anchorStart{0, 0};
  // Set when the point hits anchor text; the bounds can be reported only at the closing tag, where
  // the right edge is known.
  bool hoverPending = false;
};

// One object serves one Run call. Members outside TStyleState either belong to the current line
// or, like the alignment, are set alike by both passes and need no restoring.
class TRenderer {
 public:
  TRenderer(TMarkupCanvas& canvas, TMarkupParams& p) : cv_(canvas), p_(p) {}
  bool Run(std::string_view text);

 private:
  int LinePass(TRect b, std::string_view& t, std::string_view* line, bool measuring);
  void Tag(std::string_view t, const TRect& b, TRect& c, bool measuring);
  void OpeningTag(std::string_view tag, const AnsiString& up, const TRect& b, TRect& c, bool measuring);
  void ClosingTag(const AnsiString& up, const TRect& b, bool measuring);
  void AnchorOpen(std::string_view tag, const TRect& b, bool drawing);
  void AnchorClose(const TRect& b, bool drawing);
  void FontTag(const AnsiString& up, bool drawing);
  void ParagraphTag(const AnsiString& up, const TRect& b, bool drawing);
  void ImageTag(std::string_view tag, const AnsiString& up, const TRect& b, TRect& c, bool drawing);
  THTMLPicture* FindPicture(const AnsiString& src);
  void BodyBackground(std::string_view tag, const AnsiString& up);
  void ListItem(TRect& c, bool drawing);
  void ControlTag(std::string_view tag, const TRect& b, TRect& c, bool drawing);
  void PlaceObject(int w, int h, const TRect& b, TRect& c);
  void DrawRun(const AnsiString& run, int width, const TRect& b, TRect& c);
  int BlankWidth();
  int RefHeight() { return cv_.TextSize(font_, "gh", flags_).cy; }
  bool Hovered(int n) const { return !p_.HoverOnly || n == p_.HoverAnchorNumber; }
  bool Compact() const { return p_.Profile == TMarkupProfile::Compact; }
  // Converts 96 dpi pixels to the canvas: 16 becomes 20 at 120 dpi.
  int Scale(int v) { return MulDiv(v, cv_.PixelsPerInch(), 96); }

  TMarkupCanvas& cv_;
  TMarkupParams& p_;
  // The two passes end a line with different fonts, since hover and highlight colours are applied
  // in drawing alone. Each therefore keeps its own font for the start of the next line.
  TMarkupFont base_, font_, measureStart_, drawStart_;
  TColor callBackground_ = clNone;
  UINT flags_ = 0;
  TStyleState s_;
  bool subscript_ = false, superscript_ = false;
  TAlign align_ = TAlign::Left;
  int indent_ = 0;
  // Number of the picture last found under the point. ImageTag sets it in one pass and reads it in
  // the next, where that picture shows its ALT source.
  int pictureUnderPoint_ = -1;
  // per line
  int h_ = 0, d_ = 0, u_ = 0, q_ = 0, x_ = 0;
  // lineEnd_ closes the line behind what was consumed; noFit_ closes it before the current tag,
  // which then opens the next line. itemSeen_ allows one list item per line.
  bool lineEnd_ = false, noFit_ = false, itemSeen_ = false;
  bool hitText_ = false, hitObject_ = false;
  int wRoom_ = 0;  // compact: the width of "W" when the line pass began
  TMarkupFont blankFont_;
  int blankWidth_ = -1;
};

bool TRenderer::Run(std::string_view text) {
  base_ = cv_.Font();
  font_ = measureStart_ = drawStart_ = base_;
  callBackground_ = cv_.BrushColor();
  // Outputs of an earlier call are cleared here, except AnchorUnderPoint and HoverBounds, which
  // keep the caller's values until a hit sets them.
  p_.ControlBounds = {0, 0, 0, 0};
  p_.ControlID.clear();
  p_.ControlValue.clear();
  p_.ControlType.clear();
  p_.RunText.clear();
  p_.FocusedAnchor.clear();
  p_.ExtentX = p_.ExtentY = p_.AnchorCount = 0;
  p_.AnchorNumberUnderPoint = -1;
  bool result = false;

  flags_ = DT_SINGLELINE | DT_BOTTOM | DT_EXPANDTABS | DT_EXTERNALLEADING;
  const AnsiString prepared = Preprocess(text, Compact());
  std::string_view t = prepared;
  // Without wrapping a line that is too long ends in an ellipsis. A compact text containing a
  // drive path such as "C:\Data\a.txt" is shortened in the middle instead, so the file name stays
  // readable.
  if (!p_.WrapWords)
    flags_ |= Compact() && t.find(":\\") != AnsiString::npos ? DT_PATH_ELLIPSIS : DT_END_ELLIPSIS;
  if (Compact()) flags_ |= DT_NOPREFIX;

  TRect r = p_.Bounds;
  r.left += 1;
  while (!t.empty()) {
    font_ = measureStart_;
    const TStyleState before = s_;
    d_ = u_ = q_ = 0;
    subscript_ = superscript_ = false;
    // The line starts at the height of one text line, so a line without text or objects still
    // takes up room; tags and runs can only raise it.
    h_ = RefHeight();
    const int h0 = h_;
    std::string_view line;
    // This pass works from the unaligned left edge. It advances t past the line and leaves h_, d_,
    // u_ and q_ for the second pass, which needs the final heights before its first run is drawn.
    const int w = LinePass(r, t, &line, true);
    const TStyleState afterMeasure = s_;
    s_.inAnchor = before.inAnchor;
    s_.ref = before.ref;
    measureStart_ = font_;

    TRect lr = r;
    // A P tag in this very line has already set align_ during measuring. For centring, left 1,
    // right 201 and width 100 give 1 + 50 = 51. A line wider than the bounds stays at the left
    // edge.
    if (align_ == TAlign::Right && r.right - w > r.left) lr.left = r.right - w;
    if (align_ == TAlign::Center && r.right - r.left - w > 0) lr.left = r.left + (r.right - r.left - w) / 2;
    lr.left += indent_;
    lr.bottom = lr.top + h_ + d_ + u_;

    if (!p_.MeasureOnly) {
      font_ = drawStart_;
      s_ = before;
      subscript_ = superscript_ = false;
      std::string_view again = line;
      // With HitTestOnly the second pass measures as well, so nothing is painted, but positions
      // are now those of the aligned line. LinePass clears the hit flags at its start, so the
      // result rests on this pass.
      LinePass(lr, again, nullptr, p_.HitTestOnly);
      // LinePass checks text horizontally; the vertical test has to wait for the final line
      // height. With bottom 40, q_ 0 and a text height of 13 the point hits from 28 to 39.
      if (hitText_ && lr.bottom - q_ - RefHeight() < p_.PointY && p_.PointY < lr.bottom - q_) result = true;
      else if (hitObject_) result = true;
      drawStart_ = font_;
    } else {
      s_ = afterMeasure;
      s_.inAnchor = before.inAnchor;
      s_.ref = before.ref;
    }
    r.top += h_ + d_ + u_;
    p_.ExtentY += h_ + d_ + u_;
    // Stops once another line of plain text height would pass the bottom. A measuring call goes on
    // to the end, so ExtentY covers the whole text.
    if (!p_.MeasureOnly && r.top + h0 > r.bottom) t = {};
  }
  // An empty text still reports the height of one line in the canvas font.
  if (p_.ExtentY == 0) {
    font_ = base_;
    p_.ExtentY = RefHeight();
  }
  return result;
}

int TRenderer::LinePass(TRect b, std::string_view& t, std::string_view* line, bool measuring) {
  const std::string_view start = t;
  std::size_t taken = 0;  // the line is the text consumed, up to what is dropped
  const bool drawing = !measuring;
  // Lifts the baseline by the room subscripts need. d_ is 0 when measuring begins and holds the
  // measured value in the second pass.
  b.bottom -= d_;
  TRect c = b;
  x_ = 0;
  int trailing = 0;
  lineEnd_ = noFit_ = itemSeen_ = false;
  hitText_ = hitObject_ = false;
  bool lineHasText = false, lineEndsInBlank = false;  // the line's text so far
  if (Compact()) wRoom_ = cv_.TextSize(font_, "W", flags_).cx;
  // A paragraph background opened on an earlier line is continued here, across the full bounds and
  // before any text is drawn over it.
  if (drawing && s_.paraBackground)
    cv_.FillRect({p_.Bounds.left, b.top, p_.Bounds.right, b.top + h_}, s_.background);
  bool firstRun = true;
  while (!t.empty() && !lineEnd_ && !noFit_) {
    // A run reaches to the next tag or, with wrapping, through the next blank. The blank stays
    // with the word before it, so a new line starts with the word itself.
    std::size_t n = 0;
    while (n < t.size() && t[n] != '<' && !(p_.WrapWords && t[n] == ' ')) ++n;
    if (n < t.size() && t[n] == ' ') ++n;
    if (n > 0) {
      const AnsiString run = DecodeRun(t.substr(0, n));
      const SIZE size = cv_.TextSize(font_, run, flags_);
      const int th = size.cy;
      // Subscript and superscript text needs a quarter of its height as extra room: 16 pixels give
      // 4 below or above the line.
      if (subscript_) d_ = std::max(d_, th / 4);
      if (superscript_) u_ = std::max(u_, th / 4);
      h_ = std::max(h_, th);
      p_.RunText += run;
      // Hidden text takes no width but has already counted towards the line height above.
      if (s_.hidden) {
        taken += n;
        t.remove_prefix(n);
      } else {
        int f = 0;
        if (measuring) {
          c = b;
          f = size.cx;
          x_ += f;
          const int px = p_.PointX - b.left;
          if (s_.inAnchor && x_ - f <= px && px <= x_) {
            hitText_ = true;
            // Lines are taken from the top down, so a later line that also begins above the point
            // can overwrite this anchor.
            if (b.top < p_.PointY) {
              p_.AnchorUnderPoint = s_.ref;
              s_.hoverPending = true;
            }
          }
        } else {
          DrawRun(run, size.cx, b, c);
        }
        const int room = b.right - b.left;
        // In a room of 100 with 80 used, a run of 30 reaches 110 and moves to the next line. A run
        // of 100 or more fits no line and is accepted where it stands; otherwise the loop would
        // never get past it. In drawing f is 0, so text does not add to x_.
        bool fits = x_ < room || f >= room;
        // A tag may split a word, as when only its second half is bold. While the line's text does
        // not end in a blank, the next run belongs to the same word and stays on the line even if
        // it overflows.
        if (!fits && lineHasText && !lineEndsInBlank) fits = true;
        if (!run.empty()) lineHasText = true, lineEndsInBlank = run.back() == ' ';
        if (fits || !p_.WrapWords) {
          taken += n;
          t.remove_prefix(n);
          // Without wrapping, the run that crosses the edge is kept to be drawn shortened, and all
          // text behind it is dropped, including later lines.
          if (measuring && !p_.WrapWords && !fits && !firstRun) t = {};
          // The closing blank is left out of the line's width, so right-aligned and centred lines
          // go by their last visible character. Decoding always shortens a run, so the size test
          // is false for one with entities and its final blank keeps its width.
          trailing = run.size() >= n && run[n - 1] == ' ' ? BlankWidth() : 0;
        } else {
          lineEnd_ = true;
          // The run was not consumed: its width is taken back and it opens the next line.
          x_ -= f;
        }
        firstRun = false;
      }
    }
    // Two characters or fewer cannot form a tag. Dropping them ends the loop, which would
    // otherwise keep meeting the same '<'.
    if (!t.empty() && t[0] == '<' && t.size() <= 2) t = {};
    if (lineEnd_ || t.empty() || t[0] != '<' || t.size() < 3) continue;
    Tag(t, b, c, measuring);
    if (!noFit_) {
      const std::size_t gt = t.find('>');
      // A tag without '>' swallows the rest of the text.
      const std::size_t len = gt == std::string_view::npos ? t.size() : gt + 1;
      taken += len;
      t.remove_prefix(len);
    }
  }
  // Exactly the text this line consumed. What was cut off is not part of it, so the second pass
  // cannot reach it.
  if (line) *line = start.substr(0, taken);
  x_ -= trailing;
  p_.ExtentX = std::max(p_.ExtentX, x_);
  return x_;
}

void TRenderer::DrawRun(const AnsiString& run, int width, const TRect& b, TRect& c) {
  // In the compact profile a run is skipped when no more room is left than a "W" needs. Emptying
  // the rectangle makes the runs after it on this line skip as well, until a tag moves its left
  // edge.
  if (Compact() && c.right - c.left <= wRoom_) {
    c.left = c.right;
    return;
  }
  // Text sits on the bottom of its rectangle, so moving the bottom shifts the text: up for
  // superscript, down into the room kept for subscript, and up by q_ beside a TOP or MIDDLE
  // picture.
  if (superscript_) c.bottom -= u_;
  if (subscript_) c.bottom += d_;
  c.bottom -= q_;
  // The shadow goes first so that the text covers it.
  if (s_.shadow) {
    TMarkupFont shadow = font_;
    shadow.Color = p_.ShadowColor;
    const TRect moved{c.left + p_.ShadowOffset, c.top + p_.ShadowOffset, c.right + p_.ShadowOffset,
                      c.bottom + p_.ShadowOffset};
    cv_.DrawText(shadow, run, moved, flags_, clNone);
  }
  cv_.DrawText(font_, run, c, flags_, s_.background);
  const int right = std::min<int>(c.right, c.left + width);
  if (s_.errorUnderline) {
    std::vector<TPoint> zigzag;
    // Starting at an even x makes x % 4 alternate between zero and non-zero. From left 11 the
    // points are at 10, one pixel above the bottom, then 12, one below, and so on.
    for (int x = c.left & ~1; x <= right; x += 2)
      zigzag.push_back({x, x % 4 == 0 ? c.bottom + 1 : c.bottom - 1});
    cv_.Polyline(zigzag, TColor(0x0000FF));
  }
  // The next run starts at the right edge of this one, with top and bottom taken from b again to
  // undo the shifts above.
  c = {right, b.top, b.right, b.bottom};
}

int TRenderer::BlankWidth() {
  // Measured again only when the font differs from that of the last call; -1 means not measured
  // yet.
  if (blankWidth_ < 0 || !(blankFont_ == font_)) {
    blankFont_ = font_;
    blankWidth_ = cv_.TextSize(font_, " ", flags_).cx;
  }
  return blankWidth_;
}

void TRenderer::Tag(std::string_view t, const TRect& b, TRect& c, bool measuring) {
  const std::size_t gt = t.find('>');
  const std::string_view tag = t.substr(0, gt == std::string_view::npos ? t.size() : gt + 1);
  const AnsiString up = UpperAscii(tag);
  // LinePass passes at least three characters, so up[1] exists. With more than three, a closing
  // tag also has the up[2] that ClosingTag reads.
  if (up[1] == '/' && t.size() > 3) ClosingTag(up, b, measuring);
  else OpeningTag(tag, up, b, c, measuring);
}

void TRenderer::OpeningTag(std::string_view tag, const AnsiString& up, const TRect& b, TRect& c, bool measuring) {
  const bool drawing = !measuring;
  const char c2 = up.size() > 2 ? up[2] : '\0';
  // Tags are told apart by their first letters alone. Changes to size and font style apply in both
  // passes because they alter text widths; most colour changes wait for drawing.
  switch (up[1]) {
    case 'A': AnchorOpen(tag, b, drawing); break;
    case 'B':
      if (c2 == '>') font_.Style.Include(fsBold);
      else if (c2 == 'R') lineEnd_ = true, p_.RunText += '\r';
      else if (c2 == 'L' && drawing && !p_.BlinkVisible) font_.Color = callBackground_;
      else if (c2 == 'O' && drawing) {
        const AnsiString v = AttrValue(up, up, "BGCOLOR");
        if (v.find("CL") != AnsiString::npos) s_.background = MarkupColorByName(AnsiLowerCase(v));
        if (v.find('#') != AnsiString::npos) s_.background = MarkupColorFromHex(v.substr(v.find('#')));
        // Paints the whole bounds, covering lines already drawn, so the tag belongs at the start
        // of the text.
        cv_.FillRect(p_.Bounds, s_.background);
        BodyBackground(tag, up);
      }
      break;
    case 'C':
      if (p_.Profile == TMarkupProfile::Grid) ControlTag(tag, b, c, drawing);
      break;
    case 'E':
      if (drawing) s_.errorUnderline = true;
      break;
    case 'F': FontTag(up, drawing); break;
    case 'H':
      if (c2 == 'I' && drawing) {
        // The closing tag puts back both colours, so both are saved before either is replaced.
        s_.hiSavedFont = font_.Color;
        s_.hiSavedBackground = s_.background;
        s_.background = clHighlight;
        font_.Color = clHighlightText;
      } else if (c2 == 'R') {
        lineEnd_ = true;
        if (drawing) {
          const TPoint rule[] = {{b.left, c.bottom + 1}, {b.right, c.bottom + 1}};
          cv_.Polyline(rule, clBlack);
        }
      }
      break;
    case 'I':
      if (c2 == '>') font_.Style.Include(fsItalic);
      else if (c2 == 'N') {
        Integer v;
        // Moves forwards only: a stop at 40 has no effect once x_ is 40 or more. The drawing
        // position counts from the left of the bounds, not from the aligned line.
        if (NumberAfter(up, 'X', v) && v > x_) {
          x_ = v;
          c.left = p_.Bounds.left + v;
        }
      } else if (c2 == 'M') {
        ImageTag(tag, up, b, c, drawing);
      }
      break;
    case 'L': ListItem(c, drawing); break;
    case 'P': ParagraphTag(up, b, drawing); break;
    case 'S':
      if (c2 == '>') font_.Style.Include(fsStrikeOut);
      else if (c2 == 'H') s_.shadow = true;
      else if (up.starts_with("<SUB>")) subscript_ = true;
      else if (up.starts_with("<SUP>")) superscript_ = true;
      break;
    case 'U':
      if (c2 == '>') font_.Style.Include(fsUnderline);
      else {
        // The level decides the indent and bullet of the items that follow. The compact profile
        // keeps the list on the current line.
        ++s_.listLevel;
        if (!Compact()) lineEnd_ = true;
      }
      break;
    case 'R': {
      Integer angle;
      if (NumberAfter(up, 'A', angle)) {
        s_.rotationSavedOrientation = font_.Orientation;
        // Font orientation counts in tenths of a degree, so an angle of 90 becomes 900.
        font_.Orientation = 10 * angle;
      }
      break;
    }
    case 'Z': s_.hidden = true; break;
    default: break;
  }
}

void TRenderer::ClosingTag(const AnsiString& up, const TRect& b, bool measuring) {
  const bool drawing = !measuring;
  const char c3 = up.size() > 3 ? up[3] : '\0';
  switch (up[2]) {
    case 'A': AnchorClose(b, drawing); break;
    case 'B':
      // Other closing tags with B, such as that of a blinking text, put the base colour back.
      if (c3 == '>') font_.Style.Exclude(fsBold);
      else font_.Color = base_.Color;
      break;
    case 'E':
      if (drawing) s_.errorUnderline = false;
      break;
    case 'F':
      // Returns to the font the canvas had when Run began, not to that of an enclosing FONT tag.
      font_.Name = base_.Name;
      font_.Size = base_.Size;
      if (drawing && !p_.InSelection) {
        font_.Color = base_.Color;
        s_.background = s_.fontSavedBackground;
      }
      break;
    case 'H':
      if (drawing) {
        font_.Color = s_.hiSavedFont;
        s_.background = s_.hiSavedBackground;
      }
      break;
    case 'I': font_.Style.Exclude(fsItalic); break;
    case 'L':
      if (!Compact()) lineEnd_ = true;
      break;
    case 'P':
      lineEnd_ = true;
      if (drawing) {
        s_.background = s_.paraSavedBackground;
        s_.paraBackground = false;
      }
      break;
    case 'S':
      if (c3 == 'U') subscript_ = superscript_ = false;
      else if (c3 == 'H') s_.shadow = false;
      else font_.Style.Exclude(fsStrikeOut);
      break;
    case 'U':
      // A closing UL lowers the list level, and without an open list it ends underlining.
      if (c3 == '>') font_.Style.Exclude(fsUnderline);
      else if (s_.listLevel > 0) --s_.listLevel;
      else font_.Style.Exclude(fsUnderline);
      break;
    case 'R': font_.Orientation = s_.rotationSavedOrientation; break;
    case 'Z': s_.hidden = false; break;
    default: break;
  }
}

void TRenderer::AnchorOpen(std::string_view tag, const TRect& b, bool drawing) {
  // Anchors count from 1 through the whole text, and the caller names the hovered one by this
  // number.
  const int n = ++s_.anchorCount;
  p_.AnchorCount = std::max(p_.AnchorCount, n);
  // Without HoverOnly all anchors are underlined and take the hover colours; with it, just the one
  // whose number matches.
  if (drawing && Hovered(n)) {
    font_.Style.Include(fsUnderline);
    if (p_.HoverColor != clNone) {
      s_.hoverSavedBackground = s_.background;
      s_.background = p_.HoverColor;
    }
    if (p_.HoverFontColor != clNone) {
      s_.hoverSavedFont = font_.Color;
      font_.Color = p_.HoverFontColor;
    }
  }
  // Selected text keeps its colour, and a hovered anchor with a font colour of its own must not
  // lose it to the link colour.
  if (!p_.InSelection && !(p_.HoverOnly && n == p_.HoverAnchorNumber && p_.HoverFontColor != clNone))
    font_.Color = p_.URLColor;
  // The first quoted value in the tag is the reference, whatever its attribute is called. It comes
  // from the tag as written, so its case is kept.
  const std::size_t open = tag.find('"');
  const std::size_t close = open == std::string_view::npos ? open : tag.find('"', open + 1);
  s_.ref = close == std::string_view::npos ? AnsiString() : AnsiString(tag.substr(open + 1, close - open - 1));
  s_.inAnchor = true;
  s_.anchorStart = {b.left + x_, b.top};
}

void TRenderer::AnchorClose(const TRect& b, bool drawing) {
  const int n = s_.anchorCount;
  if (drawing && Hovered(n)) {
    font_.Style.Exclude(fsUnderline);
    if (p_.HoverColor != clNone) s_.background = s_.hoverSavedBackground;
    if (p_.HoverFontColor != clNone) font_.Color = s_.hoverSavedFont;
  }
  if (!p_.InSelection) font_.Color = base_.Color;
  s_.inAnchor = false;
  // x_ now stands at the end of the anchor's text, which gives the right edge of the hover area.
  if (s_.hoverPending) {
    TPoint start = s_.anchorStart;
    // The anchor began on an earlier line, so on this line its area starts at the left edge.
    if (start.y != b.top) start = {b.left, b.top};
    p_.HoverBounds = {start.x, start.y, b.left + x_, b.bottom};
    p_.AnchorNumberUnderPoint = n;
    s_.hoverPending = false;
  }
}

void TRenderer::FontTag(const AnsiString& up, bool drawing) {
  bool found;
  const AnsiString face = AttrValue(up, up, "FACE", &found);
  if (found) font_.Name = face;
  // The blank before the name keeps the search from finding the COLOR inside BGCOLOR.
  const AnsiString color = AttrValue(up, up, " COLOR");
  if (!color.empty() && !p_.InSelection) font_.Color = MarkupColor(color);
  const AnsiString bg = AttrValue(up, up, "BGCOLOR");
  if (!bg.empty() && drawing && !p_.InSelection) {
    // Saved for the closing FONT tag, which puts this background back.
    s_.fontSavedBackground = s_.background;
    s_.background = MarkupColor(bg);
  }
  const std::size_t size = up.find("SIZE");
  if (size != AnsiString::npos) {
    const std::size_t eq = up.find('=', size);
    const std::size_t quote = eq == AnsiString::npos ? eq : up.find('"', eq);
    if (quote != AnsiString::npos) {
      // sizes past the largest font (32767 twips high) are taken as it, so that line heights stay in range
      constexpr int kMaxFontSize = 1638;
      // The text still holds the closing quote and what follows, so it is no valid number as a
      // whole and just the leading digits count, without a sign.
      const int v = LeadingNumber(std::string_view(up).substr(quote + 1));
      // Sizes 1 to 5 are steps on the HTML scale: 1 gives 8 points, 3 gives 12 and 5 gives 16.
      // From 6 on the number is the point size itself.
      font_.Size = v >= 1 && v <= 5 ? 6 + 2 * v : std::min(v, kMaxFontSize);
    }
  }
}

void TRenderer::ParagraphTag(const AnsiString& up, const TRect& b, bool drawing) {
  const AnsiString align = AttrValue(up, up, "ALIGN");
  // A tag without ALIGN leaves the alignment as it was, and closing the paragraph does not reset
  // it either; the same holds for the indent.
  if (align.find("RIGHT") != AnsiString::npos) align_ = TAlign::Right;
  if (align.find("LEFT") != AnsiString::npos) align_ = TAlign::Left;
  if (align.find("CENTER") != AnsiString::npos) align_ = TAlign::Center;
  bool found;
  const AnsiString indent = AttrValue(up, up, "INDENT", &found);
  if (found) indent_ = LeadingNumber(indent);
  // BGCOLORTO contains this name, so BGCOLOR must stand before it in the tag to be the one found.
  const AnsiString bg = AttrValue(up, up, "BGCOLOR", &found);
  if (!found || !drawing) return;
  const TColor color = MarkupColor(bg);
  s_.paraBackground = true;
  s_.paraSavedBackground = s_.background;
  s_.background = color;
  const int bottom = b.bottom;
  const AnsiString to = AttrValue(up, up, "BGCOLORTO", &found);
  // The gradient is drawn in the label profile alone; elsewhere BGCOLORTO is ignored and the band
  // has one colour. Text on the gradient is drawn with clNone rather than a solid background.
  if (found && p_.Profile == TMarkupProfile::Label) {
    DrawMarkupGradient(cv_, color, MarkupColor(to), true, {p_.Bounds.left, b.top, p_.Bounds.right, bottom + 2}, 64);
    s_.background = clNone;
  } else {
    cv_.FillRect({p_.Bounds.left, b.top, p_.Bounds.right, bottom}, color);
  }
}

void TRenderer::ImageTag(std::string_view tag, const AnsiString& up, const TRect& b, TRect& c, bool drawing) {
  const int number = ++s_.pictureCounter;
  // Labels look pictures up by the name as written; the other profiles use the upper-cased name.
  const bool keepCase = p_.Profile == TMarkupProfile::Label;
  AnsiString src = AttrValue(up, keepCase ? tag : std::string_view(up), "SRC");
  // The point was found over this picture in an earlier pass, so its ALT source, if given, takes
  // the place of SRC.
  if (number == pictureUnderPoint_) {
    bool found;
    const AnsiString alt = AttrValue(up, keepCase ? tag : std::string_view(up), "ALT", &found);
    if (found) src = alt;
  }
  int w = 0, h = 0;
  // "IDX:3" is image 3 of the caller's list. An index outside the list draws nothing and takes no
  // room.
  if (StartsWithNoCase(src, 0, "IDX:") && p_.Profile != TMarkupProfile::Compact && p_.Images) {
    const int index = LeadingNumber(std::string_view(src).substr(4));
    if (index >= 0 && p_.Images->Count() > index) {
      w = Scale(p_.Images->Width());
      h = Scale(p_.Images->Height());
      if (drawing) cv_.DrawImage(p_.Images, index, c.left, c.top);
    }
  } else if (StartsWithNoCase(src, 0, "SSYS:") || StartsWithNoCase(src, 0, "LSYS:")) {
    // The first letter picks the size, S for small and L for large icons; the path or index
    // follows behind the five characters of the prefix.
    const bool small = src[0] == 'S' || src[0] == 's';
    TImageList* list = SystemImageList(small);
    const int index = ShellIconIndex(src.substr(5), small);
    if (index >= 0 && index < list->Count()) {
      w = Scale(list->Width());
      h = Scale(list->Height());
      if (drawing) cv_.DrawImage(list, index, c.left, c.top);
    }
  } else if (THTMLPicture* picture = FindPicture(src); picture && !picture->Empty()) {
    const int width = LeadingNumber(AttrValue(up, up, "WIDTH"));
    const int height = LeadingNumber(AttrValue(up, up, "HEIGHT"));
    // Both sizes must be given to count. With one missing the picture takes the size of its frame.
    if (width >= 1 && height >= 1) {
      const TRect r{c.left, c.top, c.left + width, c.top + height};
      if (keepCase) picture->Stretch = true;
      if (drawing) cv_.DrawGraphic(picture, r, r);
      w = Scale(width);
      h = Scale(height);
    } else {
      const TRect frame{c.left, c.top, c.left + picture->FrameWidth(), c.top + picture->FrameHeight()};
      // An animated picture draws just part of its frame area, so the previous frame is wiped with
      // the canvas background first.
      if (drawing && picture->FrameCount() > 1) cv_.FillRect(frame, callBackground_);
      const TRect r{c.left + picture->FrameXPos(), c.top + picture->FrameYPos(),
                    c.left + picture->FrameXPos() + picture->Width(), c.top + picture->FrameYPos() + picture->Height()};
      if (drawing) cv_.DrawGraphic(picture, r, r);
      w = Scale(picture->FrameWidth());
      h = Scale(picture->FrameHeight());
    }
  }
  const int px = p_.PointX - b.left;
  // Tested before PlaceObject moves x_ past the picture. Pictures outside an anchor do not react
  // to the point.
  if (px > x_ && px < x_ + w && p_.PointY > c.top && p_.PointY < c.top + h && s_.inAnchor) {
    hitObject_ = true;
    p_.AnchorUnderPoint = s_.ref;
    pictureUnderPoint_ = number;
  }
  PlaceObject(w, h, b, c);
  if (up.find("ALIGN") == AnsiString::npos) return;
  // Raises the text beside the picture: with a line height of 32 and text of 13, TOP gives 19 and
  // MIDDLE 9. The value found in measuring is kept for drawing, so text before the picture rises
  // too.
  if (up.find("\"TOP") != AnsiString::npos) q_ = h_ - RefHeight();
  else if (up.find("\"MIDDLE") != AnsiString::npos) q_ = (h_ - RefHeight()) / 2;
}

// A name from the container, an address from the cache (loaded on first use; a picture that fails to load
// stays empty). The compact profile has no pictures.
THTMLPicture* TRenderer::FindPicture(const AnsiString& src) {
  if (Compact() || src.empty()) return nullptr;
  if (src.find(':') == AnsiString::npos) return p_.PictureContainer ? p_.PictureContainer->FindPicture(src) : nullptr;
  // A source with a colon that is no address, such as an "IDX:" source without an image list,
  // yields no picture.
  if (src.find("://") == AnsiString::npos || !p_.PictureCache) return nullptr;
  if (THTMLPicture* found = p_.PictureCache->FindPicture(src)) return found;
  THTMLPicture* picture = p_.PictureCache->AddPicture();
  picture->Asynch = false;
  try {
    picture->LoadFromURL(src);
  } catch (const Exception&) {
    // bytes that do not decode: the picture stays empty and is found as such next time
  }
  return p_.PictureCache->FindPicture(src);
}

// The picture tiled over the bounds.
void TRenderer::BodyBackground(std::string_view tag, const AnsiString& up) {
  bool found;
  const bool keepCase = p_.Profile == TMarkupProfile::Label;
  const AnsiString src = AttrValue(up, keepCase ? tag : std::string_view(up), "BACKGROUND", &found);
  THTMLPicture* picture = found ? FindPicture(src) : nullptr;
  // A width or height of 0 would keep the tiling loops below from advancing.
  if (!picture || picture->Empty() || picture->Width() <= 0 || picture->Height() <= 0) return;
  const TRect& r = p_.Bounds;
  for (int y = 0; y < r.bottom - r.top; y += picture->Height())
    for (int x = 0; x < r.right - r.left; x += picture->Width())
      cv_.DrawGraphic(picture, {r.left + x, r.top + y, r.left + x + picture->Width(), r.top + y + picture->Height()}, r);
}

void TRenderer::ListItem(TRect& c, bool drawing) {
  const int level = s_.listLevel;
  x_ += 12 * level;
  // A second item on one line is refused: its tag stays unread and opens the next line.
  if (itemSeen_) {
    noFit_ = true;
    return;
  }
  itemSeen_ = true;
  // The bullet takes the 12 pixels before the text. At level 2 it stands at 12 and the text starts
  // at 24.
  c.left += 12 * level - 12;
  if (drawing && !(s_.hidden && p_.Profile == TMarkupProfile::Label)) {
    TMarkupFont symbol = font_;
    symbol.Name = "Symbol";
    // Odd levels show the Symbol font's bullet, even levels its "o".
    cv_.DrawText(symbol, level % 2 ? "\xB7" : "o", {c.left, c.top, c.left + 12, c.bottom},
                 DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP, clNone);
  }
  c.left += 12;
}

void TRenderer::ControlTag(std::string_view tag, const TRect& b, TRect& c, bool drawing) {
  const std::size_t gt = tag.find('>');
  // The attributes start behind the eight characters of "<CONTROL". A shorter tag with C yields an
  // empty text, so it has no width and is ignored below.
  const TMarkupControl ctl = ParseControlTag(tag.substr(std::min<std::size_t>(8, tag.size()),
                                                       gt == std::string_view::npos ? AnsiString::npos : gt - 8));
  if (ctl.Width.empty()) return;
  Integer width = 0;
  int height = RefHeight() + 6;
  TryStrToInt(ctl.Width, width);  // a width that is no number counts as none
  // EDIT and unknown types keep the text height plus 6. Check boxes and radio buttons are 16
  // square whatever width the tag gives, though it must give one.
  if (ctl.Type == "COMBO") height = 25;
  else if (ctl.Type == "CHECK" || ctl.Type == "RADIO") width = height = 16;
  else if (ctl.Type == "BUTTON") height = 24;
  const int bottom = b.bottom;
  if (drawing) {
    const bool over = c.left - 2 < p_.PointX && p_.PointX < c.left - 2 + width && bottom - height - 2 < p_.PointY &&
                      p_.PointY < bottom - 2;
    const bool checked = SameText(ctl.Value, "TRUE");
    const TColor frame = TColor(0x808080);
    if (ctl.Type == "EDIT" || ctl.Type == "COMBO") {
      // Edit and combo frames hang from the bottom of the line and use its full measured height,
      // so they grow with taller content beside them.
      cv_.FrameRect({c.left, bottom - h_ + 3, c.left + width, bottom + 1}, frame);
      const bool combo = ctl.Type == "COMBO";
      cv_.DrawText(font_, ctl.Value,
                   {c.left + 2, bottom - h_ + (combo ? 6 : 4), c.left + width - (combo ? 17 : 0), bottom},
                   DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS, clNone);
      if (combo)
        cv_.FrameControl({c.left + width - 19, bottom - h_ + 6, c.left + width - 3, bottom - 2}, DFC_SCROLL,
                         DFCS_SCROLLCOMBOBOX);
    } else if (ctl.Type == "CHECK") {
      cv_.FrameControl({c.left + 2, bottom - 15, c.left + 15, bottom}, DFC_BUTTON,
                       DFCS_BUTTONCHECK | DFCS_FLAT | (checked ? UINT{DFCS_CHECKED} : 0u));
    } else if (ctl.Type == "RADIO") {
      cv_.FrameControl({c.left + 2, bottom - 14, c.left + 14, bottom}, DFC_BUTTON,
                       DFCS_BUTTONRADIO | DFCS_FLAT | (checked ? UINT{DFCS_CHECKED} : 0u));
    } else if (ctl.Type == "BUTTON") {
      const TRect face{c.left + 2, bottom - 20, c.left + width - 2, bottom};
      cv_.FrameControl(face, DFC_BUTTON, DFCS_BUTTONPUSH | (over && p_.ButtonDown ? UINT{DFCS_PUSHED} : 0u));
      cv_.DrawText(font_, ctl.Value, {face.left + 2, face.top + 2, face.right - 2, face.bottom - 2},
                   DT_SINGLELINE | DT_NOPREFIX | DT_CENTER | DT_VCENTER, clNone);
    }
  }
  // Controls react without an anchor around them. The fixed name "ctrl" tells the caller so, and
  // the Control fields say which one was hit and where.
  const int px = p_.PointX - b.left;
  if (x_ < px && px < x_ + width && c.top < p_.PointY && p_.PointY < c.top + height) {
    hitObject_ = true;
    p_.AnchorUnderPoint = "ctrl";
    p_.ControlBounds = {b.left + x_, c.top, b.left + x_ + width, c.top + height};
    p_.ControlValue = ctl.Value;
    p_.ControlID = ctl.ID;
    p_.ControlType = ctl.Type;
  }
  PlaceObject(width, height, b, c);
}

void TRenderer::PlaceObject(int w, int h, const TRect& b, TRect& c) {
  const int room = b.right - b.left;
  // With 80 of 100 pixels used, an object 30 wide moves to the next line. One as wide as the room
  // or wider would fit no line, so it is placed at once.
  if (x_ + w > room && w < room) {
    noFit_ = true;
    return;
  }
  x_ += w;
  c.left += w;
  h_ = std::max(h_, h);
}

// Plain values are in TColor order, blue-green-red, so red is 0x0000FF. Those with the top bit set
// are system colour indexes, resolved when used.
const struct {
  std::string_view name;
  TColor color;
} kColorNames[] = {
    {"clred", 0x0000FF},          {"clblack", 0x000000},         {"clblue", 0xFF0000},
    {"clgreen", 0x008000},        {"claqua", 0xFFFF00},          {"clyellow", 0x00FFFF},
    {"clfuchsia", 0xFF00FF},      {"clwhite", 0xFFFFFF},         {"cllime", 0x00FF00},
    {"clsilver", 0xC0C0C0},       {"clgray", 0x808080},          {"clolive", 0x008080},
    {"clnavy", 0x800000},         {"clpurple", 0x800080},        {"clteal", 0x808000},
    {"clmaroon", 0x000080},       {"clbackground", TColor(0x80000001)},
    {"clactivecaption", TColor(0x80000002)},       {"clinactivecaption", TColor(0x80000003)},
    {"clmenu", TColor(0x80000004)},                {"clwindow", TColor(0x80000005)},
    {"clwindowframe", TColor(0x80000006)},         {"clmenutext", TColor(0x80000007)},
    {"clwindowtext", TColor(0x80000008)},          {"clcaptiontext", TColor(0x80000009)},
    {"clactiveborder", TColor(0x8000000A)},        {"clinactiveborder", TColor(0x8000000B)},
    {"clappworkspace", TColor(0x8000000C)},        {"clhighlight", TColor(0x8000000D)},
    {"clhighlighttext", TColor(0x8000000E)},       {"clbtnface", TColor(0x8000000F)},
    {"clbtnshadow", TColor(0x80000010)},           {"clgraytext", TColor(0x80000011)},
    {"clbtntext", TColor(0x80000012)},             {"clinactivecaptiontext", TColor(0x80000013)},
    {"clbtnhighlight", TColor(0x80000014)},        {"cl3ddkshadow", TColor(0x80000015)},
    {"cl3dlight", TColor(0x80000016)},             {"clinfotext", TColor(0x80000017)},
    {"clinfobk", TColor(0x80000018)},
};

}  // namespace

// A new renderer for each call: nothing but the params carries over from one call to the next.
bool RenderMarkup(TMarkupCanvas& canvas, std::string_view text, TMarkupParams& p) {
  return TRenderer(canvas, p).Run(text);
}

bool RenderMarkup(TCanvas* canvas, std::string_view text, TMarkupParams& p) {
  TCanvasMarkupCanvas adapter(canvas);
  return RenderMarkup(adapter, text, p);
}

TColor MarkupColorByName(std::string_view name) {
  // Compares exactly, so the name must already be in lower case; an unknown one gives black.
  for (const auto& entry : kColorNames)
    if (entry.name == name) return entry.color;
  return 0;
}

TColor MarkupColorFromHex(std::string_view text) {
  auto pair = [&](std::size_t at) {
    // Missing digits count as 0, so "#FF" is pure red.
    if (at + 1 >= text.size()) return 0;
    // Works for digits and upper-case letters: 'A' is 65 - 55 = 10. The renderer passes values
    // from the upper-cased tag.
    auto digit = [](char c) { return static_cast<unsigned char>(c) < 'A' ? c - 48 : c - 55; };
    return (digit(text[at]) * 16 + digit(text[at + 1])) & 0xFF;
  };
  // Position 0 holds the '#'. "#FF8000" gives 255 + 128 * 256 + 0, which is 0x0080FF in TColor
  // order.
  return static_cast<TColor>(pair(1) + pair(3) * 256 + pair(5) * 65536);
}

AnsiString MarkupToPlainText(std::string_view text) {
  // Breaks are turned into line ends first, since the loop below removes every complete tag.
  // Entities stay as they are.
  const AnsiString broken = ReplaceAllNoCase(ReplaceAllNoCase(text, "<BR>", "\r\n"), "<HR>", "\r\n");
  AnsiString plain;
  std::size_t from = 0;
  for (std::size_t lt; (lt = broken.find('<', from)) != AnsiString::npos;) {
    const std::size_t gt = broken.find('>', lt);
    // A '<' that is never closed is no tag, and the rest is kept as text.
    if (gt == AnsiString::npos) break;
    plain.append(broken, from, lt - from);
    from = gt + 1;
  }
  return plain.append(broken, from);
}

AnsiString HtmlEscape(std::string_view text) {
  AnsiString out;
  // One pass over the source, so the ampersands of the entities written here are not escaped
  // again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

TMarkupControl ParseControlTag(std::string_view tag) {
  const AnsiString up = UpperAscii(tag);
  TMarkupControl c;
  // The type is read upper-cased because the renderer compares it with names in capitals; the
  // other attributes keep their case.
  c.Type = AttrValue(up, up, "TYPE=");
  c.ID = AttrValue(up, tag, "ID=");
  c.Width = AttrValue(up, tag, "WIDTH=");
  c.Value = ReplaceAllNoCase(ReplaceAllNoCase(AttrValue(up, tag, "VALUE="), "&lt;", "<"), "&gt;", ">");
  return c;
}

bool SetControlValue(AnsiString& markup, const AnsiString& id, const AnsiString& value) {
  // A '>' left in the value would end the tag early; ParseControlTag turns the entities back.
  const AnsiString encoded = StringReplace(StringReplace(value, "<", "&lt;", rfReplaceAll), ">", "&gt;", rfReplaceAll);
  for (std::size_t at = FindNoCase(markup, "<CONTROL "); at != AnsiString::npos;
       at = FindNoCase(markup, "<CONTROL ", at + 1)) {
    const std::size_t gt = markup.find('>', at);
    const std::size_t end = gt == AnsiString::npos ? markup.size() : gt + 1;
    const TMarkupControl c = ParseControlTag(std::string_view(markup).substr(at + 8, end - at - 8));
    // IDs compare with case, and just the first control that matches is changed.
    if (c.ID != id) continue;
    // The tag is written anew from its four known attributes, so others it had are lost.
    // Replacement starts behind the '<', which stays.
    markup.replace(at + 1, end - at - 1,
                   "CONTROL ID=\"" + id + "\" VALUE=\"" + encoded + "\" WIDTH=\"" + c.Width + "\" TYPE=\"" +
                       c.Type + "\">");
    return true;
  }
  return false;
}

void DrawMarkupGradient(TMarkupCanvas& canvas, TColor from, TColor to, bool horizontal, const TRect& r, int steps) {
  if (steps == 0) steps = 1;
  // System colours are resolved to real ones before they are split into channels.
  const COLORREF a = ColorToRGB(from), b = ColorToRGB(to);
  // Fractional on purpose of the rounding below: 100 pixels in 64 steps make bands of 1.5625,
  // starting at 0, 2, 3 and so on.
  const double band = (horizontal ? r.right - r.left : r.bottom - r.top) / static_cast<double>(steps);
  for (int i = 0; i < steps; ++i) {
    auto channel = [&](int shift) {
      const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
      // The last step stays just short of the end colour: a channel going from 0 to 64 in 64 steps
      // ends at 63.
      return ca + static_cast<int>(std::lround(i * (cb - ca) / static_cast<double>(steps)));
    };
    const TColor color = static_cast<TColor>(channel(0) | channel(8) << 8 | channel(16) << 16);
    const int start = static_cast<int>(std::lround(i * band));
    // Each band is drawn one pixel wider than its whole width, which leaves no gaps between
    // rounded starts; the next band covers the overlap and the rectangle's edge cuts the last.
    if (horizontal)
      canvas.FillRect({r.left + start, r.top, std::min<int>(r.right, r.left + start + static_cast<int>(band) + 1), r.bottom},
                      color);
    else
      canvas.FillRect({r.left, r.top + start, r.right, std::min<int>(r.bottom, r.top + start + static_cast<int>(band) + 1)},
                      color);
  }
}

AnsiString PossibleErrorPrefix() { return "<B>Möglicher Fehler:</B><BR>"_a; }

}  // namespace qz
