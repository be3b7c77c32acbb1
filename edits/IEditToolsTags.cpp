// The slash-tag text drawer: runs of plain text between tags that switch font styles, colour, name and size,
// place pictures, draw rules, shift the position or break the line.
#include "edits/IEditTools.h"

#include "platform/controls/ImgList.h"
#include "platform/rtl/BinaryResources.h"
#include "platform/rtl/StrUtils.h"

#include <climits>
#include <cstring>

namespace qz {

namespace {

// Plain ASCII ranges, so the answer does not hang on the locale and accented letters after a slash
// stay text.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A colour name or number as colour texts are read; false for anything else.
bool TextToColor(const AnsiString& text, TColor& color) {
  try {
    color = StringToColor(text);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

// One pass over one text. Run() collects plain characters into a run and flushes it before each
// change of font or position, so a run has one font and one start. draw_ 1 draws and draw_ 0
// measures; both walk the same tags and advance pos_ and lineWidth_ together. An instance serves a
// single Run(), since the totals are not reset.
class TagDrawer {
 public:
  // The font's size and name are taken here, before the first tag can change them; "/s{0}" and
  // "/f0" return to them.
  TagDrawer(TCanvas* canvas, const char* text, const TRect& rect, int draw, UINT format, TImageList* images)
      : canvas_(canvas), text_(text), end_(text + std::strlen(text)), rect_(rect), draw_(draw), format_(format),
        images_(images), pos_(rect), startSize_(canvas->Font()->Size()), startName_(canvas->Font()->Name()) {}

  TPoint Run();

 private:
  void Flush();
  void Plain(const char* p);
  void LineBreak();
  // The tag at p (the letter after the slash); returns the first character after it.
  const char* Tag(const char* p);
  // The text between braces at p; null when p holds no complete braces.
  const char* Param(const char* p, AnsiString& param);
  void Style(TFontStyle style, bool on);
  void Size(const AnsiString& param);
  void Rule(const AnsiString& param);
  void Shift(char how, const AnsiString& param);
  void Picture(char kind, const AnsiString& param);
  bool LoadPicture(TBitmap* bmp, const AnsiString& name);

  TCanvas* canvas_;
  const char* text_;
  const char* end_;
  TRect rect_;
  int draw_;
  UINT format_;
  TImageList* images_;
  TRect pos_;
  int lineWidth_ = 0, lineHeight_ = 0, maxWidth_ = 0, total_ = 0;
  // True until the line has a character or a picture of kind 'p'; decides whether the next
  // character adds the text height.
  bool lineEmpty_ = true;
  // The pending run points into the source text, so its characters must be adjacent there;
  // whatever skips source characters has to flush first.
  const char* run_ = nullptr;
  int runLength_ = 0;
  // Cleared by "/{" and set again by "/}"; between the two, other tags are plain text.
  bool tagMode_ = true;
  int startSize_;
  AnsiString startName_;
};

TPoint TagDrawer::Run() {
  SetBkMode(canvas_->Handle(), TRANSPARENT);
  for (const char* p = text_; p < end_;) {
    const char c = *p;
    if (c == '\n') {
      LineBreak();
      ++p;
    } else if (c == '\r') {
      // "ab\r\ncd" moves down once: '\r' closes the line with its height, then '\n' closes an
      // empty line whose height is 0.
      if (!lineEmpty_) LineBreak();
      ++p;
    } else if (c == '/' && p + 1 < end_ && (p[1] == '{' || p[1] == '}')) {
      Flush();
      tagMode_ = p[1] == '}';
      p += 2;
    } else if (c == '/' && tagMode_ && p + 1 < end_ && (IsLetter(p[1]) || p[1] == '#')) {
      Flush();
      p = Tag(p + 1);
    } else {
      Plain(p++);
    }
  }
  // The last line has no break of its own; this flushes its run and adds its height and width to
  // the totals.
  LineBreak();
  // x is the right edge of the widest line, counted from the canvas's origin; y is the height
  // alone, without rect_.top.
  return TPoint{maxWidth_ + rect_.left, total_};
}

void TagDrawer::Plain(const char* p) {
  if (lineEmpty_) {
    // Added rather than assigned, because a shift tag at the start of the line may already have
    // put its amount into lineHeight_. The font in force at the line's first character sets the
    // height.
    lineHeight_ += canvas_->TextHeight("Wg");
    lineEmpty_ = false;
  }
  if (runLength_ == 0) run_ = p;
  ++runLength_;
}

void TagDrawer::Flush() {
  if (runLength_ == 0) return;
  const AnsiString run(run_, runLength_);
  runLength_ = 0;
  int width = 0;
  if (draw_ == 1) {
    // A run that starts at or beyond the right edge is dropped and adds nothing to the width.
    if (pos_.left >= rect_.right) return;
    width = canvas_->TextWidth(run);
    RECT r = pos_;
    DrawText(canvas_->Handle(), run.c_str(), static_cast<int>(run.size()), &r, format_);
  } else if (draw_ == 0) {
    RECT r = pos_;
    if (format_ & DT_WORDBREAK) {
      // DT_CALCRECT draws nothing and fits r to the text; with word wrap the wrapped height
      // becomes the line's height.
      DrawText(canvas_->Handle(), run.c_str(), static_cast<int>(run.size()), &r, DT_CALCRECT | DT_WORDBREAK);
      lineHeight_ = r.bottom - r.top;
    } else {
      DrawText(canvas_->Handle(), run.c_str(), static_cast<int>(run.size()), &r, DT_CALCRECT | DT_SINGLELINE);
    }
    width = r.right - r.left;
  }
  pos_.left += width;
  lineWidth_ += width;
}

void TagDrawer::LineBreak() {
  // Must come first: the pending run still belongs to this line's width and, when wrapped, its
  // height.
  Flush();
  total_ += lineHeight_;
  maxWidth_ = MaxInt(maxWidth_, lineWidth_);
  pos_.left = rect_.left;
  // Worked out from the total, not from the old top, so a vertical shift reaches the next line
  // only through lineHeight_.
  pos_.top = rect_.top + total_;
  if (draw_ != 1) pos_.right = pos_.bottom = INT_MAX / 2;  // lines after the first are unbounded when measuring
  lineWidth_ = lineHeight_ = 0;
  lineEmpty_ = true;
}

const char* TagDrawer::Param(const char* p, AnsiString& param) {
  if (p >= end_ || *p != '{') return nullptr;
  const char* close = static_cast<const char*>(std::memchr(p, '}', end_ - p));
  if (!close) return nullptr;
  // The first '}' ends the parameter, so braces do not nest; "{}" gives an empty text and still
  // counts as complete.
  param.assign(p + 1, close);
  return close + 1;
}

const char* TagDrawer::Tag(const char* p) {
  const char letter = *p++;
  // A '0' right after the letter is the off form: "/b" turns bold on, "/b0" turns it off.
  const bool zero = p < end_ && *p == '0';
  AnsiString param;
  TFont* font = canvas_->Font();
  switch (letter) {
    case 'b':
      Style(fsBold, !zero);
      return zero ? p + 1 : p;
    case 'u':
      Style(fsUnderline, !zero);
      return zero ? p + 1 : p;
    case 's':
      // Braces decide the meaning: "/s{12}" sets the size, "/s" and "/s0" switch strikeout.
      if (const char* next = Param(p, param)) {
        Size(param);
        return next;
      }
      Style(fsStrikeOut, !zero);
      return zero ? p + 1 : p;
    case 'i':
      // Without braces the second letter is not part of the tag: "/imore" turns italic on and
      // prints "more".
      if (p < end_ && std::strchr("pmnshd", *p)) {
        if (const char* next = Param(p + 1, param)) {
          Picture(*p, param);
          return next;
        }
      }
      Style(fsItalic, !zero);
      return zero ? p + 1 : p;
    case 'c':
      if (const char* next = Param(p, param)) {
        TColor color;
        // An unreadable colour leaves the font as it is, yet the tag is consumed and does not show
        // as text.
        if (TextToColor(param, color)) font->SetColor(color);
        return next;
      }
      break;
    case 'f':
      if (zero) {
        font->SetName(startName_);
        return p + 1;
      }
      if (const char* next = Param(p, param)) {
        font->SetName(param);
        return next;
      }
      break;
    case 'l':
      if (const char* next = Param(p, param)) {
        Rule(param);
        return next;
      }
      break;
    case '#':
      LineBreak();
      return p;
    case 'o':
      if (p < end_ && std::strchr("hHwW", *p)) {
        if (const char* next = Param(p + 1, param)) {
          Shift(*p, param);
          return next;
        }
      }
      break;
  }
  // No case that breaks out of the switch moves p, so both characters adjoin and start a run that
  // Run() goes on extending.
  Plain(p - 2);  // not a tag: the slash and the letter are text
  Plain(p - 1);
  return p;
}

void TagDrawer::Style(TFontStyle style, bool on) {
  TFontStyles styles = canvas_->Font()->Style();
  if (on) styles.Include(style);
  else styles.Exclude(style);
  canvas_->Font()->SetStyle(styles);
}

void TagDrawer::Size(const AnsiString& param) {
  TFont* font = canvas_->Font();
  // Only the first character is tested, so any parameter starting with '0' restores the starting
  // size.
  if (!param.empty() && param[0] == '0') return font->SetSize(startSize_);
  Integer n = 0;
  if (!TryStrToInt(param, n)) return;
  // A sign makes the size relative to the current one: from 10, "+2" gives 12 and "-2" gives 8,
  // while "2" gives 2.
  const bool relative = !param.empty() && (param[0] == '+' || param[0] == '-');
  font->SetSize(relative ? font->Size() + n : n);
}

void TagDrawer::Rule(const AnsiString& param) {
  TColor color;
  if (!TextToColor(param, color)) return;
  canvas_->Pen()->SetColor(color);
  canvas_->MoveTo(pos_.left, pos_.top);
  canvas_->LineTo(pos_.right, pos_.top);
}

void TagDrawer::Shift(char how, const AnsiString& param) {
  Integer v = 0;
  // A parameter that is no number is measured in the current font: "/ow{abc}" moves right by the
  // width of "abc".
  if (!TryStrToInt(param, v)) v = how == 'h' || how == 'H' ? canvas_->TextHeight(param) : canvas_->TextWidth(param);
  switch (how) {
    case 'H':
      v = -v;
      [[fallthrough]];
    case 'h':
      pos_.top += v;
      lineHeight_ += v;
      break;
    case 'W':
      v = -v;
      [[fallthrough]];
    default:
      pos_.left += v;
      lineWidth_ += v;
  }
}

bool TagDrawer::LoadPicture(TBitmap* bmp, const AnsiString& name) {
  if (images_ && !name.empty() && name[0] >= '0' && name[0] <= '9') {
    // A name that starts with a digit is an index whenever there is an image list; "12abc" or an
    // index out of range fails without trying the resources.
    const int index = StrToIntDef(name, -1);
    if (index < 0 || index >= images_->Count()) return false;
    bmp->SetSize(images_->Width(), images_->Height());
    // The ground is filled with the brush colour first, so that the same colour can be declared
    // transparent after the image is drawn.
    bmp->Canvas()->Brush()->SetColor(canvas_->Brush()->Color());
    bmp->Canvas()->FillRect(TRect{0, 0, bmp->Width(), bmp->Height()});
    images_->Draw(bmp->Canvas(), 0, 0, index);
    bmp->SetTransparentColor(canvas_->Brush()->Color());  // the ground the mask left
    return true;
  }
  if (!FindBinaryResource(name)) return false;
  bmp->LoadFromResourceName(HInstance, name);
  bmp->SetPixelFormat(pf24bit);
  bmp->SetTransparentColor(clDefault);  // its bottom-left pixel
  return true;
}

// A picture that cannot be had draws nothing and takes no room.
void TagDrawer::Picture(char kind, const AnsiString& param) {
  TBitmap* bmp = SharedEditBitmap();
  if (!bmp) return;
  AnsiString name = param;
  int percent = 50;
  if (kind == 'd') {
    // "logo,30" gives the name "logo" and 30 percent; a missing or unreadable percentage gives 50.
    if (const auto comma = param.find(','); comma != AnsiString::npos) {
      name = param.substr(0, comma);
      percent = StrToIntDef(Trim(param.substr(comma + 1)), 50);
    }
  }
  if (!LoadPicture(bmp, name)) return;
  static constexpr struct {
    char kind;
    int mode;
  } effects[] = {{'n', 3}, {'s', 1}, {'h', 5}};
  for (const auto& e : effects)
    if (e.kind == kind) BitmapEffect(bmp, bmp, e.mode, clWhite);
  if (kind == 'd') BlendBitmap(bmp, nullptr, bmp, percent, static_cast<TColor>(GetPixel(bmp->Canvas()->Handle(), 0, 0)));
  // Only this kind makes the line as high as the picture and counts as its content, so text after
  // it adds no height. The other kinds take width alone.
  if (kind == 'p') {
    lineHeight_ = MaxInt(lineHeight_, bmp->Height());
    lineEmpty_ = false;
  }
  if (draw_ == 1 && pos_.left < rect_.right) DrawBitmapAt(canvas_, bmp, pos_, false, true);
  // The width counts even when nothing was drawn, so measuring and drawing place what follows
  // alike.
  pos_.left += bmp->Width();
  lineWidth_ += bmp->Width();
}

}  // namespace

// The tags work on the canvas's own font, which keeps the last settings afterwards. A null or
// empty text gives a zero extent.
void DrawTaggedText(TCanvas* canvas, const char* text, const TRect& rect, int draw, UINT format, TImageList* images,
                    TPoint& extent) {
  extent = TPoint{0, 0};
  if (!text || !*text) return;
  extent = TagDrawer(canvas, text, rect, draw, format, images).Run();
}

}  // namespace qz
