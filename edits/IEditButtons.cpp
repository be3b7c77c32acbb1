/*
 * Draws and tracks buttons that have no window of their own but live inside a host control, in its
 * client area or its border. The list takes over the host's WindowProc between Hook and Unhook and
 * turns paint, size, focus and mouse messages into calls on its buttons. Each button keeps its
 * bounds, its look and a state (0 idle, 1 down, 2 hot), which the mouse logic sets and the drawing
 * code reads. Painting goes through Repaint to Draw, either straight to the window DC or through
 * one bitmap that all buttons share. The list can also be written to a byte block and read back,
 * so the two routines must agree on the field order.
 */
#include "edits/IEditButtons.h"

#include "edits/IEditTools.h"
#include "platform/classes/Consts.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ImgList.h"
#include "platform/controls/Resources.h"
#include "platform/controls/StdCtrls.h"
#include "platform/gui/Rectangles.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <map>

QZ_BINARY_RESOURCE(I_BTNPOPUP)
QZ_BINARY_RESOURCE(I_BTNCOMBO)
QZ_BINARY_RESOURCE(I_FLATCHOICE)
QZ_BINARY_RESOURCE(I_BTNELLIPSIS)
QZ_BINARY_RESOURCE(I_BTNCALC)
QZ_BINARY_RESOURCE(I_BTNSHCANCEL)
QZ_BINARY_RESOURCE(I_MV_INVALIDVALUE)
QZ_BINARY_RESOURCE(I_BTNSIZE)

namespace qz {

namespace {

// The off-screen surface of double-buffered painting and the measuring canvas.
TBitmap* ButtonsBitmap() {
  // One bitmap serves every button, both for painting and for measuring text, so nothing left on
  // it can be relied on later. Each user assigns its font first and draws before copying out.
  static TOwned<TBitmap> bitmap = [] {
    TOwned<TBitmap> b(new TBitmap);
    b->SetPixelFormat(pf24bit);
    b->SetSize(1, 1);
    return b;
  }();
  return bitmap.get();
}

// Negative amounts shrink the rectangle: {10, 10, 30, 30} with -1, -1 gives {11, 11, 29, 29}.
TRect InflatedRect(TRect r, int dx, int dy) { return TRect{r.left - dx, r.top - dy, r.right + dx, r.bottom + dy}; }
TRect Moved(TRect r, int dx, int dy) { return TRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

void SetPattern(TCanvas* canvas, TColor a, TColor b) { canvas->Brush()->SetBitmap(PatternBitmap(a, b)); }

// DrawEdge takes a pointer to a writable RECT, so it gets a copy and the caller's rectangle stays
// as it was.
void Edge(TCanvas* canvas, TRect r, UINT edge, UINT flags) {
  RECT rr = r;
  DrawEdge(canvas->Handle(), &rr, edge, flags);
}

void Raised(TCanvas* canvas, const TRect& r) {
  Edge(canvas, r, BDR_RAISEDOUTER, BF_RECT);
  Edge(canvas, InflatedRect(r, -1, -1), BDR_RAISEDINNER, BF_RECT);
}

// The bitmap is taken off the brush first, because SetBrush may have left a pattern there that
// would be used in place of the plain colour.
void FrameIn(TCanvas* canvas, const TRect& r, TColor color) {
  canvas->Brush()->SetBitmap(nullptr);
  canvas->Brush()->SetColor(color);
  canvas->FrameRect(r);
}

// A copy of the glyph whose drawn pixels are the button-shadow colour (the transparent ones kept).
void Silhouette(TBitmap* source, TBitmap* dest) {
  dest->Assign(source);
  dest->SetPixelFormat(pf24bit);
  // System colours are indexes rather than RGB values, so both are resolved before they are
  // compared with or written as pixels.
  const COLORREF key = ColorToRGB(source->TransparentColor());
  const COLORREF shadow = ColorToRGB(clBtnShadow);
  for (int y = 0; y < dest->Height(); ++y)
    for (int x = 0; x < dest->Width(); ++x)
      if (static_cast<COLORREF>(dest->Canvas()->Pixels(x, y)) != key) dest->Canvas()->SetPixels(x, y, shadow);
}

// Writes the low byte first and drops what does not fit: 0x1234 in two bytes gives 34 12. A
// negative coordinate such as -5 becomes FB FF, which LoadData turns back into -5 by reading it as
// a signed 16-bit number.
void PutInt(TBytes& out, std::uint32_t v, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<Byte>(v >> (8 * i)));
}

// Reads little-endian numbers and zero-terminated texts; EReadError past the end.
class DataReader {
 public:
  // Holds a reference and no copy, so the bytes must outlive the reader.
  explicit DataReader(const TBytes& data) : data_(data) {}
  std::uint32_t Int(int size) {
    Need(size);
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<std::uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += static_cast<std::size_t>(size);
    return v;
  }
  // Returns a pointer into the data itself, valid only as long as the source bytes are. A count
  // too large for int turns negative or small in the cast, and Need rejects the negative ones.
  const Byte* Bytes(std::size_t n) {
    Need(static_cast<int>(n));
    const Byte* p = data_.data() + pos_;
    pos_ += n;
    return p;
  }
  AnsiString Text(std::size_t lengthWithZero) {
    const Byte* p = Bytes(lengthWithZero);
    AnsiString s(reinterpret_cast<const char*>(p), lengthWithZero);
    // The stored length counts the closing zero, so the string is cut at its first zero: 3 bytes
    // "OK\0" give a text of length 2.
    s.resize(std::strlen(s.c_str()));
    return s;
  }

 private:
  void Need(int n) {
    // Compares with the bytes that remain instead of adding to pos_, so a large count cannot
    // overflow. As pos_ moves only after this check, it never passes the end and the subtraction
    // cannot wrap.
    if (n < 0 || data_.size() - pos_ < static_cast<std::size_t>(n)) throw EReadError(SReadError);
  }
  const TBytes& data_;
  std::size_t pos_ = 0;
};

// Sum of the fixed fields SaveData writes, from Layout to AutoRelease: eight bytes up to Kind, two
// more for it, eight for the bounds, four for the image index and eight for the rest. A change to
// those fields must change this number too.
constexpr int kRecordSize = 30;

}  // namespace

// Keeps one 8 by 8 checkerboard per colour pair and owns it, so callers must not delete the
// result. The key is the resolved RGB pair: when a system colour changes, the lookup misses and a
// new bitmap is made. Pixels with an even x + y get the first colour, the others the second.
TBitmap* PatternBitmap(TColor a, TColor b) {
  static std::map<std::pair<COLORREF, COLORREF>, TOwned<TBitmap>> patterns;
  const auto key = std::make_pair(ColorToRGB(a), ColorToRGB(b));
  auto& slot = patterns[key];
  if (!slot) {
    slot.reset(new TBitmap);
    slot->SetPixelFormat(pf24bit);
    slot->SetSize(8, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) slot->Canvas()->SetPixels(x, y, ((x + y) & 1) ? key.second : key.first);
  }
  return slot.get();
}

// ---- TI_EditButton -----------------------------------------------------------------------------------------

TI_EditButton::TI_EditButton(TWinControl* owner) : owner_(owner), glyph_(new TBitmap) {
  canvas_ = std::make_unique<TControlCanvas>(owner);
  glyph_->SetTransparent(true);
  // A button made on its own starts with this glyph; one put into a list loses it again, since
  // Append calls SetGlyph with null.
  glyph_->LoadFromResourceName(HInstance, "I_BTNPOPUP");
}

TI_EditButton::~TI_EditButton() = default;

// The right and bottom members carry the width and the height, not the far corner: {10, 5, 20, 16}
// is a button 20 wide and 16 high at 10, 5.
void TI_EditButton::SetBounds(const TRect& r) {
  left_ = r.left;
  top_ = r.top;
  SetWidth(r.right);
  height_ = r.bottom;
}

// While the button is hidden only hiddenWidth_ takes the new value, and SetVisible puts it into
// force when the button is shown.
void TI_EditButton::SetWidth(int w) {
  if (visible_) width_ = w;
  hiddenWidth_ = w;
}

void TI_EditButton::SetStyle(Byte s) {
  style_ = s;
  // Style 5 looks different while the host has the focus, so the list invalidates these buttons on
  // focus messages.
  focusStyle_ = s == 5;
}

// Null gives an empty bitmap instead of a null pointer, because the size and drawing code use
// glyph_ without checking it. The transparent flag is set again as the bitmap or its contents have
// just been replaced.
void TI_EditButton::SetGlyph(TBitmap* bitmap) {
  if (bitmap) glyph_->Assign(bitmap);
  else glyph_.reset(new TBitmap);
  glyph_->SetTransparent(true);
  Invalidate();
}

void TI_EditButton::SetEnabled(bool b) {
  if (b == enabled_) return;
  enabled_ = b;
  Invalidate();
}

// A hidden button has width_ 0 and its real width waits in hiddenWidth_, so 20 becomes 0 on hiding
// and 20 again on showing. The rectangle to invalidate is taken before width_ changes.
void TI_EditButton::SetVisible(bool b) {
  if (b == visible_) return;
  if (!b) hiddenWidth_ = width_;
  RECT r = BoundsRect();
  if (!b) r.right = r.left + hiddenWidth_;
  visible_ = b;
  width_ = b ? hiddenWidth_ : 0;
  if (owner_->HandleAllocated()) InvalidateRect(owner_->Handle(), &r, !b);
}

void TI_EditButton::SetCaption(const AnsiString& s) {
  caption_ = s;
  MeasureCaption();
}

TFont* TI_EditButton::Font() const { return canvas_->Font(); }

void TI_EditButton::SetFont(TFont* font) {
  canvas_->Font()->Assign(font);
  MeasureCaption();
  Invalidate();
}

// The list is also handed to DrawTaggedText, so a tagged caption has to be measured again.
void TI_EditButton::SetImages(TImageList* list) {
  images_ = list;
  MeasureCaption();
  Invalidate();
}

void TI_EditButton::SetImageIndex(int i) { imageIndex_ = i; }
void TI_EditButton::SetLayout(Byte l) { layout_ = l; }

void TI_EditButton::SetOwnerHot(bool b) {
  ownerHot_ = b;
  // Sets the field directly, so OnStateChange does not run for this reset.
  if (!b) state_ = 0;
}

void TI_EditButton::SetTransparent(bool b) {
  transparent_ = b;
  if (list_) list_->InvalidateAll();
  else Invalidate();
}

bool TI_EditButton::Designing() const { return owner_->ComponentState().Contains(csDesigning); }

// The image list counts only when an index is set and the button's own glyph is empty. GlyphHeight
// and DrawGlyph apply the same test, and all three must agree or the layout would not match what
// is drawn.
int TI_EditButton::GlyphWidth() const {
  if (images_ && imageIndex_ != -1 && glyph_->Empty()) return images_->Width();
  return glyph_->Width();
}

int TI_EditButton::GlyphHeight() const {
  if (images_ && imageIndex_ != -1 && glyph_->Empty()) return images_->Height();
  return glyph_->Height();
}

// A hidden or disabled button fails the geometric test. OnHitTest runs on every call, and a single
// left press can call this several times for one button: in HitButton, in the list's MouseEvent
// and in the button's own.
bool TI_EditButton::Contains(int X, int Y) {
  bool inside = visible_ && enabled_ && PtInRect(BoundsRect(), TPoint{X, Y});
  if (OnHitTest) OnHitTest(this, X, inside, Y);
  return inside;
}

// The handler runs before the field changes, so it can compare the old state in the button with
// the new one in its argument. It also runs when both are the same.
void TI_EditButton::SetState(Byte s) {
  if (OnStateChange) OnStateChange(this, s);
  state_ = s;
}

// Moves the state on and returns whether a repaint was asked for. For a normal button, a press
// inside gives state 1 and sets pressed_, and a release inside gives state 2 and clicks. A release
// outside gives state 0 and clears pressed_ without a click.
bool TI_EditButton::MouseEvent(int X, int Y, bool IsMove, bool IsDown) {
  const Byte old = state_;
  const bool inside = Contains(X, Y);
  bool click = false;
  if (!enabled_) {
    SetState(inside ? 2 : 0);
  } else if (Kind == esNormal) {
    const bool wasPressed = pressed_;
    if (!inside) SetState(0);
    else if (IsMove) {
      // Down is kept only if the press began on this button. Dragging out and back in restores
      // state 1, since leaving does not clear pressed_, while arriving with the mouse button held
      // from elsewhere just makes it hot.
      const bool held = IsDown && pressed_;
      if (!held) pressed_ = false;
      SetState(held ? 1 : 2);
    } else if (!IsDown) {
      SetState(2);
      // The state must have changed, so a release on a button that was already hot does nothing.
      // IsClickOnRelease lets a release count even when no press was recorded here.
      click = state_ != old && (wasPressed || IsClickOnRelease());
    } else {
      SetState(1);
      pressed_ = true;
    }
    if (!IsMove && !IsDown) pressed_ = false;
  } else {
    if (!inside) {
      // In this branch state 1 is a latch: neither leaving nor releasing ends it. The next press
      // does, going from 1 to 2, and each press clicks, whether it opens or closes.
      if (state_ != 1) SetState(0);
    } else if (!IsDown) {
      if (state_ != 1) SetState(2);
    } else if (!IsMove) {
      SetState(state_ == 1 ? 2 : 1);
      click = true;
    }
  }
  const bool changed = state_ != old;
  // Going to or from down always repaints. A change between idle and hot does so only for styles
  // other than 0 and while the host is not hot itself; for example 0 to 2 in style 0 draws the
  // same frame and is skipped.
  const bool repaint =
      changed && (old == 1 || state_ == 1 || (style_ != 0 && !ownerHot_ && (old | state_) == 2));
  if (repaint) Invalidate();
  // Comes last, so the handler finds the new state already set.
  if (click) Click();
  return repaint;
}

void TI_EditButton::ResetState() {
  // Such a button stays down until the next press; with AutoRelease it is let go here.
  if (Kind == esDropDown && !AutoRelease) return;
  TPoint p{-1, -1};
  if (owner_->HandleAllocated()) {
    // Asks for the cursor's present place, as the mouse may have moved since the last message.
    // Without a window handle the point stays at -1, -1.
    GetCursorPos(&p);
    p = list_ ? list_->CursorPoint(this, p) : owner_->ScreenToClient(p);
  }
  state_ = PtInRect(BoundsRect(), p) ? 2 : 0;
  pressed_ = false;
  Invalidate();
}

void TI_EditButton::Click() {
  // Set before the handler runs, so that it can tell from the list which button was clicked.
  if (list_) list_->Current = this;
  if (OnClick) OnClick(this);
}

// Stores the caption's size for LayoutRects, so it must run again whenever the text, font or
// images change. The measuring box is 0x3FFFFFFF wide and high, large enough that no text is cut,
// yet two such values still add up within an int.
void TI_EditButton::MeasureCaption() {
  captionWidth_ = captionHeight_ = 0;
  if (caption_.empty()) return;
  TCanvas* c = ButtonsBitmap()->Canvas();
  c->Font()->Assign(Font());
  if (TaggedCaption) {
    TPoint extent;
    DrawTaggedText(c, caption_.c_str(), TRect{0, 0, 0x3FFFFFFF, 0x3FFFFFFF}, 0, DT_END_ELLIPSIS, images_, extent);
    captionWidth_ = extent.x;
    captionHeight_ = extent.y;
  } else {
    RECT r{0, 0, 0x3FFFFFFF, 0x3FFFFFFF};
    DrawText(c->Handle(), caption_.c_str(), static_cast<int>(caption_.size()), &r, DT_CALCRECT | DT_END_ELLIPSIS);
    captionWidth_ = r.right - r.left;
    captionHeight_ = r.bottom - r.top;
  }
}

// Window coordinates of the host for a button in client coordinates.
TPoint TI_EditButton::HostOffset() const {
  // Repaint draws on a window DC, whose origin is the window's outer corner, so client positions
  // need the border added. With the window at 100, 100 and its client area starting at 102, 102
  // the offset is 2, 2. Window-relative buttons already count from the outer corner.
  if (WindowRelative || !owner_->HandleAllocated()) return TPoint{0, 0};
  RECT w;
  GetWindowRect(owner_->Handle(), &w);
  const TPoint c = owner_->ClientToScreen(TPoint{0, 0});
  return TPoint{c.x - w.left, c.y - w.top};
}

void TI_EditButton::Repaint(HRGN Region) {
  if (!visible_ || !owner_->HandleAllocated() || width_ < 0 || height_ < 0) return;
  // While the list is locked nothing is drawn; the call is dropped, not queued.
  if (list_ && list_->LockCount) return;
  HWND host = owner_->Handle();
  // A window DC also covers the border, where window-relative buttons may sit.
  HDC dc = GetWindowDC(host);
  HRGN clip = nullptr;
  if (list_ && list_->OnGetClipRegion) list_->OnGetClipRegion(list_, clip);
  // A region from OnGetClipRegion is deleted at the end of this method, so the handler must hand
  // over one it no longer needs. The Region argument stays the caller's and is only read.
  const bool ownClip = clip != nullptr;
  if (clip && Region) CombineRgn(clip, clip, Region, RGN_AND);
  else if (Region) clip = Region;
  if (clip) SelectClipRgn(dc, clip);
  const TPoint o = HostOffset();
  RECT r{left_ + o.x, top_ + o.y, left_ + o.x + width_, top_ + o.y + height_};
  if (RectVisible(dc, &r)) {
    if (DoubleBuffered) {
      TBitmap* surface = ButtonsBitmap();
      // The shared bitmap grows to the largest button drawn so far and never shrinks here; only
      // the part this button covers is copied out.
      surface->SetSize(std::max(surface->Width(), width_), std::max(surface->Height(), height_));
      surface->Canvas()->Font()->Assign(Font());
      Draw(surface->Canvas(), TRect{0, 0, width_, height_});
      BitBlt(dc, r.left, r.top, width_, height_, surface->Canvas()->Handle(), 0, 0, SRCCOPY);
    } else {
      TCanvas c;
      c.SetHandle(dc);
      c.Font()->Assign(Font());
      Draw(&c, r);
      // Detaches the canvas before the DC is released below, so the canvas does not hold on to it.
      c.SetHandle(nullptr);
    }
  }
  ReleaseDC(host, dc);
  if (ownClip) DeleteObject(clip);
}

// Works in coordinates relative to the button's corner with a margin of 3. Layout 0 puts the glyph
// left, 1 right, 2 centred, 3 above and 4 below the caption. For layout 0 in an 80 by 20 button
// with a 16 by 16 glyph and a 30 by 13 caption, the glyph is {3, 2, 19, 18} and the caption ends
// as {22, 3, 54, 18}.
void TI_EditButton::LayoutRects(TRect& glyph, TRect& caption) const {
  const int w = Width(), h = height_;
  const int gw = GlyphWidth(), gh = GlyphHeight();
  const bool hasCaption = ShowCaption && !caption_.empty();
  const int cw = hasCaption ? captionWidth_ : 0, ch = hasCaption ? captionHeight_ : 0;
  const int g = (cw != 0 && gw != 0) ? 3 : 0;
  if (gw == 0 && gh == 0) {
    glyph = TRect{3, 3, 3, 3};
  } else {
    int x = 3, y = (h - gh) / 2;
    switch (layout_) {
      case 1:
        x = w - gw - 3;
        break;
      case 2:
        // Centres glyph, gap and caption as one group, but only if they fit; otherwise the glyph
        // stays at the left margin. With a width of 80, glyph 16, caption 30 and gap 3, x is 25 /
        // 2 + 3 = 15.
        if (gw + cw + g + 6 <= w) x = (w - gw - cw - g - 6) / 2 + 3;
        break;
      case 3:
      case 4:
        x = (w - gw - 6) / 2 + 3;
        // The stack is centred as a whole; layout 4 moves the glyph down past the caption and the
        // gap. In a height of 50 with glyph 16, caption 13 and gap 3, y is 9 for layout 3 and 25
        // for layout 4.
        y = (h - gh - ch - g - 6) / 2 + 3 + (layout_ == 4 ? g + ch : 0);
        break;
    }
    glyph = TRect{x, y, x + gw, y + gh};
  }
  switch (layout_) {
    case 0:
      caption = TRect{glyph.right + g, 0, glyph.right + g + cw, h};
      break;
    case 1:
      caption = TRect{3, 0, glyph.left - g, h};
      break;
    case 3:
      caption = TRect{3, glyph.bottom + g, w - 3, h};
      break;
    case 4:
      caption = TRect{3, 0, w - 3, glyph.top - g};
      break;
    default:
      caption = TRect{glyph.right + g, 0, w - 3, h};
  }
  // Side-by-side layouts centre the caption vertically, stacked ones horizontally, and only when
  // there is room to spare, so a tight rectangle is never widened.
  if (layout_ <= 2 && RectHeight(caption) > ch) {
    caption.top += (RectHeight(caption) - ch) / 2;
    caption.bottom = caption.top + ch;
  } else if (layout_ > 2 && RectWidth(caption) > cw) {
    caption.left += (RectWidth(caption) - cw) / 2;
    caption.right = caption.left + cw;
  }
  // Moving by 1 and growing by 1 leaves left and top alone and adds 2 to right and bottom.
  caption = InflatedRect(Moved(caption, 1, 1), 1, 1);
}

TPoint TI_EditButton::GlyphOffset() {
  const bool shifts = state_ == 1 && (style_ <= 2 || style_ == 4);
  return shifts ? TPoint{1, 1} : TPoint{0, 0};
}

TPoint TI_EditButton::CaptionOffset() {
  // Style 4 moves its caption only for drop-downs, while GlyphOffset moves the glyph for both
  // kinds.
  const bool shifts = state_ == 1 && (style_ <= 2 || (style_ == 4 && Kind == esDropDown));
  return shifts ? TPoint{1, 1} : TPoint{0, 0};
}

// Leaves the brush for DrawFace's fill, starting from the plain colour and replacing it with a
// pattern in some cases. The disabled case is tested first, so it overrides the style rules.
void TI_EditButton::SetBrush(TCanvas* canvas) {
  TBrush* brush = canvas->Brush();
  brush->SetBitmap(nullptr);
  brush->SetColor(Color);
  const bool whiteish = Color == clWhite;
  const bool grey = Color == clSilver || Color == clBtnFace;
  if (!enabled_) {
    if (DisabledLook == 1 && style_ != 6) SetPattern(canvas, static_cast<TColor>(RGB(230, 230, 230)), clBtnFace);
    else if (DisabledLook > 3) brush->SetColor(canvas->Brush()->Color());
  } else if (style_ == 3) {
    if (state_ == 0 ? (Designing() && whiteish) : (whiteish || (grey && PatternWhenDown)))
      SetPattern(canvas, clWhite, clBtnFace);
  } else if (style_ == 4 && Kind == esDropDown && state_ == 1 && Color == clBtnFace) {
    SetPattern(canvas, clWhite, clBtnFace);
  }
}

void TI_EditButton::DrawFace(TCanvas* Canvas, const TRect& Rect) {
  SetBrush(Canvas);
  // The snapshot covers the whole window, so the button's place is shifted by HostOffset to find
  // the pixels behind it. Until a snapshot exists the button is filled like an opaque one.
  if (transparent_ && list_ && !list_->Background()->Empty()) {
    const TPoint o = HostOffset();
    Canvas->CopyRect(Rect, list_->Background()->Canvas(),
                     TRect{left_ + o.x, top_ + o.y, left_ + o.x + width_, top_ + o.y + height_});
  } else if (GradientBackground) {
    IEditTools::DrawGradient(Canvas, GradientStart, GradientEnd, 20, Rect, false);
  } else {
    Canvas->FillRect(Rect);
  }
}

void TI_EditButton::Draw(TCanvas* Canvas, const TRect& Rect) {
  TRect glyph, caption;
  // The layout starts at 0, 0 and is then moved, because Rect is at the origin on the shared
  // bitmap but at the button's window position when drawing directly. The face must come first, as
  // it covers the whole rectangle.
  LayoutRects(glyph, caption);
  glyph = Moved(glyph, Rect.left, Rect.top);
  caption = Moved(caption, Rect.left, Rect.top);
  DrawFace(Canvas, Rect);
  DrawFrame(Canvas, Rect);
  DrawGlyph(Canvas, glyph);
  if (!caption_.empty() && ShowCaption) DrawCaption(Canvas, caption);
}

void TI_EditButton::DrawFrame(TCanvas* Canvas, const TRect& Rect) {
  const bool silver = Color == clSilver;
  // A normal style 4 button with a glyph gets its frame around the glyph alone, from DrawGlyph, so
  // it is left out here.
  const bool glyphFrame = (GlyphWidth() > 0 || GlyphHeight() > 0) && Kind == esNormal;
  Byte state = enabled_ ? state_ : 0;
  // At design time idle buttons still get a frame, which keeps flat styles visible; style 3
  // borrows the hot look for this.
  if (Designing() && state == 0) {
    if (style_ == 0) return Raised(Canvas, Rect);
    if (style_ == 1 || style_ == 2) {
      if (!enabled_ && style_ == 2) return FrameIn(Canvas, Rect, clWindow);
      return Edge(Canvas, Rect, BDR_RAISEDINNER, BF_RECT);
    }
    if (style_ == 3) state = 2;
  }
  switch (style_) {
    case 0:
      if (!enabled_) {
        Edge(Canvas, Rect, BDR_RAISEDOUTER, BF_TOPLEFT);
        Edge(Canvas, Rect, BDR_RAISEDINNER, BF_BOTTOMRIGHT);
        const TRect in = InflatedRect(Rect, -1, -1);
        Edge(Canvas, in, BDR_RAISEDINNER, BF_TOPLEFT);
        Edge(Canvas, in, BDR_SUNKENINNER, BF_BOTTOMRIGHT);
      } else if (state == 1) {
        FrameIn(Canvas, Rect, clBtnShadow);
      } else {
        Raised(Canvas, Rect);
      }
      return;
    case 1:
    case 2:
      if (state == 1) return Edge(Canvas, Rect, BDR_SUNKENOUTER, BF_RECT);
      if (state == 2 || ownerHot_) return Edge(Canvas, Rect, BDR_RAISEDINNER, BF_RECT);
      if (style_ == 2) FrameIn(Canvas, Rect, owner_->Color());
      return;
    case 3:
      if (state == 0 && ownerHot_) state = 2;
      if (state == 1) {
        Edge(Canvas, Rect, BDR_SUNKENOUTER, BF_BOTTOMRIGHT);
        Edge(Canvas, Rect, Color == clGray ? BDR_SUNKENINNER : BDR_SUNKENOUTER, BF_TOPLEFT);
      } else if (state == 2) {
        Edge(Canvas, Rect, BDR_RAISEDINNER, BF_TOPLEFT);
        Edge(Canvas, Rect, Color == clGray ? BDR_RAISEDOUTER : BDR_RAISEDINNER, BF_BOTTOMRIGHT);
      }
      return;
    case 4:
      if (state == 0 || glyphFrame) return;
      if (silver) return Edge(Canvas, Rect, state == 1 ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
      Edge(Canvas, Rect, state == 1 ? BDR_SUNKENINNER : BDR_RAISEDINNER, BF_TOPLEFT);
      Edge(Canvas, Rect, state == 1 ? BDR_SUNKENOUTER : BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
      return;
    default:
      return;
  }
}

// Draws the glyph from the button's bitmap or, failing that, from the image list, through a
// temporary copy when its look must change. DisabledLook 2 keeps the normal picture for a disabled
// button.
void TI_EditButton::DrawGlyph(TCanvas* Canvas, const TRect& r) {
  const int gw = GlyphWidth(), gh = GlyphHeight();
  if (gw == 0 && gh == 0) return;
  const TPoint off = GlyphOffset();
  const TRect at{r.left + off.x, r.top + off.y, r.right + off.x, r.bottom + off.y};
  const bool useImages = glyph_->Empty() && images_ && imageIndex_ != -1;
  const bool lookDisabled = (!enabled_ && DisabledLook != 2) || (style_ == 5 && state_ == 1);
  const bool effect = lookDisabled && DisabledLook != 2;
  if (effect || (style_ == 5 && state_ == 1 && enabled_)) {
    TOwned<TBitmap> source(new TBitmap);
    if (useImages) {
      source->SetPixelFormat(pf24bit);
      source->SetSize(gw, gh);
      // The image is drawn on white so that white can then serve as its transparent colour in the
      // steps below.
      source->Canvas()->Brush()->SetColor(clWhite);
      source->Canvas()->FillRect(TRect{0, 0, gw, gh});
      images_->Draw(source->Canvas(), 0, 0, imageIndex_);
      source->SetTransparentColor(clWhite);
    } else {
      source->Assign(glyph_.get());
    }
    TOwned<TBitmap> look(new TBitmap);
    if (effect && DisabledLook == 0) Silhouette(source.get(), look.get());
    else if (effect && DisabledLook == 3) BlendBitmap(source.get(), nullptr, look.get(), 40, clWhite);
    else if (effect) BitmapEffect(source.get(), look.get(), 0, clWhite);
    else look->Assign(source.get());
    look->SetTransparentColor(source->TransparentColor());
    DrawBitmapAt(Canvas, look.get(), at, !useImages, true);
    // A pressed style 5 button gets this second pass over the first one. It starts again from
    // source, not from the look already altered above.
    if (style_ == 5 && state_ == 1 && enabled_) {
      BitmapEffect(source.get(), look.get(), 5, clWhite);
      look->SetTransparentColor(source->TransparentColor());
      DrawBitmapAt(Canvas, look.get(), at, !useImages, true);
    }
  } else if (useImages) {
    images_->Draw(Canvas, at.left, at.top, imageIndex_);
  } else {
    DrawBitmapAt(Canvas, glyph_.get(), at, true, true);
  }
  if (style_ == 4 && Kind == esNormal && enabled_ && (state_ != 0 || Designing())) {
    // Uses r and not the shifted rectangle, so the frame stays still while the glyph moves inside
    // it when pressed.
    const TRect f = InflatedRect(r, 2, 2);
    const bool silver = Color == clSilver;
    const bool down = state_ == 1;
    if (silver) return Edge(Canvas, f, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    Edge(Canvas, f, down ? BDR_SUNKENINNER : BDR_RAISEDINNER, BF_TOPLEFT);
    Edge(Canvas, f, down ? BDR_SUNKENOUTER : BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
  }
}

void TI_EditButton::DrawCaption(TCanvas* Canvas, const TRect& r) {
  const TPoint off = CaptionOffset();
  // The right edge is capped at the button's width from r.left, so the shift does not push the
  // text further out.
  TRect at{r.left + off.x, r.top + off.y, std::min(r.right + off.x, r.left + Width()), r.bottom + off.y};
  // Colours are changed on the canvas font below, so it is refilled from the button's font each
  // time and that one keeps its own colour.
  Canvas->Font()->Assign(Font());
  if (style_ == 5 && state_ == 1) {
    const bool active = GetParentForm(owner_) && GetParentForm(owner_)->ActiveControl() == owner_;
    Canvas->Brush()->SetBitmap(nullptr);
    Canvas->Brush()->SetColor(active ? clHighlight : clBtnFace);
    Canvas->FillRect(at);
    if (active) Canvas->Font()->SetColor(clHighlightText);
    Canvas->DrawFocusRect(InflatedRect(at, -1, -1));
  }
  const UINT format = DT_END_ELLIPSIS | (layout_ >= 2 ? DT_CENTER : DT_LEFT);
  auto text = [&](const TRect& where) {
    if (TaggedCaption) {
      TPoint extent;
      DrawTaggedText(Canvas, caption_.c_str(), where, 1, format, images_, extent);
    } else {
      RECT rr = where;
      SetBkMode(Canvas->Handle(), TRANSPARENT);
      DrawText(Canvas->Handle(), caption_.c_str(), static_cast<int>(caption_.size()), &rr, format | DT_SINGLELINE);
    }
  };
  if (!enabled_ && DisabledLook != 2) {
    // Look 0 gives engraved text: a light copy one pixel down and right, then the shadow-coloured
    // text over it. The order matters, since the later one lies on top.
    if (DisabledLook == 0) {
      Canvas->Font()->SetColor(clWindow);
      text(TRect{at.left + 1, at.top + 1, at.right + 1, at.bottom + 1});
    }
    Canvas->Font()->SetColor(clBtnShadow);
  }
  text(at);
}

// ---- TI_EditButtons ----------------------------------------------------------------------------------------

TI_EditButtons::TI_EditButtons(TWinControl* owner) : owner_(owner), background_(new TBitmap) {}

// Restores the host's window procedure, which would otherwise keep calling a destroyed list. If
// still hooked, the host must exist at this point.
TI_EditButtons::~TI_EditButtons() { Unhook(); }

// Takes ownership of the button and gives it the list's defaults. The index is its position, so
// the first one is named "Button0".
void TI_EditButtons::Append(TI_EditButton* b) {
  buttons_.emplace_back(b);
  const int index = Count() - 1;
  b->Name = Format("%s%d", {AnsiString("Button"), index});
  b->SetGlyph(nullptr);
  b->ListMade = true;
  b->Anchor = DefaultAnchor;
  b->WindowRelative = DefaultWindowRelative;
  b->images_ = images_;
  b->Index = index;
  b->list_ = this;
  b->Color = defaultColor_;
}

void TI_EditButtons::Clear() {
  // Current points into the list, so it is cleared before the buttons are destroyed.
  Current = nullptr;
  buttons_.clear();
}

TI_EditButton* TI_EditButtons::FindByName(const AnsiString& s) const {
  for (const auto& b : buttons_)
    if (SameText(b->Name, s)) return b.get();
  return nullptr;
}

TI_EditButton* TI_EditButtons::FindAccelerator(char ch) const {
  // The cast keeps characters above 127 from turning into negative numbers.
  for (const auto& b : buttons_)
    if (b->Enabled() && b->Visible() && IsAccel(static_cast<Byte>(ch), b->Caption())) return b.get();
  return nullptr;
}

TRect TI_EditButtons::BoundsUnion() const {
  TRect u{};
  for (const auto& b : buttons_) {
    if (!b->Visible()) continue;
    const TRect r = b->BoundsRect();
    // The first visible button replaces the empty start value, or the origin would become part of
    // the result. {10, 5, 30, 25} and {40, 0, 60, 20} give {10, 0, 60, 25}; with none visible the
    // result is empty.
    if (RectWidth(u) <= 0 || RectHeight(u) <= 0) u = r;
    else u = TRect{std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right), std::max(u.bottom, r.bottom)};
  }
  return u;
}

void TI_EditButtons::SetDefaultColor(TColor c) {
  // Only buttons still in the old default colour follow the change, so one with a colour of its
  // own keeps it. The old default is needed for the comparison and is therefore replaced last.
  for (const auto& b : buttons_)
    if (b->Color == defaultColor_) b->Color = c;
  defaultColor_ = c;
}

void TI_EditButtons::Hook() {
  // A second hook would save HostProc as the previous procedure, and passing a message on would
  // then call itself without end.
  if (!unhooked_) return;
  previous_ = owner_->WindowProc;
  owner_->WindowProc = TWndMethod(this, &TI_EditButtons::HostProc);
  unhooked_ = false;
}

void TI_EditButtons::Unhook() {
  if (unhooked_) return;
  // Puts back the procedure saved by Hook, so anything that was hooked on top of this list must be
  // taken off first.
  owner_->WindowProc = previous_;
  unhooked_ = true;
}

void TI_EditButtons::PaintAll(HRGN Region) {
  for (const auto& b : buttons_) b->Repaint(Region);
}

void TI_EditButtons::ResetAll() {
  for (const auto& b : buttons_) b->ResetState();
  Current = nullptr;
}

TPoint TI_EditButtons::CursorPoint(TI_EditButton* b, TPoint screen) const {
  if (!b->WindowRelative) return owner_->ScreenToClient(screen);
  RECT w;
  GetWindowRect(owner_->Handle(), &w);
  return TPoint{screen.x - w.left, screen.y - w.top};
}

TI_EditButton* TI_EditButtons::HitButton(TPoint screen) const {
  for (const auto& b : buttons_) {
    const TPoint p = CursorPoint(b.get(), screen);
    if (b->Contains(p.x, p.y)) return b.get();
  }
  return nullptr;
}

// Takes screen coordinates; -1, -1 means outside every button. All buttons get the event, not just
// the one under the mouse, because the one just left has to drop its hot state. Click handlers run
// inside this loop, so they must not clear the list. Where buttons overlap, the last one becomes
// Current.
bool TI_EditButtons::MouseEvent(int X, int Y, bool IsMove) {
  if (owner_->ComponentState().Contains(csDesigning) || buttons_.empty()) return false;
  TI_EditButton* old = Current;
  TI_EditButton* hot = nullptr;
  bool result = false;
  for (const auto& b : buttons_) {
    const TPoint p = (X == -1 && Y == -1) ? TPoint{-1, -1} : CursorPoint(b.get(), TPoint{X, Y});
    if (b->Contains(p.x, p.y)) hot = b.get();
    result = b->MouseEvent(p.x, p.y, IsMove, MouseDown);
  }
  Current = hot;
  // Hover code 0 goes to the button entered and 1 to the one left, the latter only when no button
  // is hot now.
  if (hot != old) {
    if (hot && hot->OnMouseHover) hot->OnMouseHover(hot, 0);
    else if (!hot && old && old->OnMouseHover) old->OnMouseHover(old, 1);
  }
  return result;
}

// Moves or stretches the buttons by the host's change in size. For a host 10 wider, anchor 1
// shifts a button by 10, 4 widens it by 10 and 9 shifts it by 5 to stay centred; anchors not
// listed leave it in place.
void TI_EditButtons::Reanchor(int dx, int dy) {
  for (const auto& b : buttons_) {
    switch (b->Anchor) {
      case 1: b->left_ += dx; break;
      case 2: b->top_ += dy; break;
      case 3: b->left_ += dx, b->top_ += dy; break;
      case 4: b->SetWidth(b->Width() + dx); break;
      case 5: b->top_ += dy, b->SetWidth(b->Width() + dx); break;
      case 6: b->height_ += dy; break;
      case 7: b->left_ += dx, b->height_ += dy; break;
      case 8: b->SetWidth(b->Width() + dx), b->height_ += dy; break;
      case 9: b->left_ += dx / 2; break;
      case 10: b->left_ += dx, b->top_ += dy / 2; break;
      default: break;
    }
    if (Active) b->Invalidate();
  }
}

void TI_EditButtons::SnapshotBackground() {
  // Copies the whole window, border included, so that positions shifted by HostOffset fit the
  // picture.
  RECT w;
  GetWindowRect(owner_->Handle(), &w);
  background_->SetPixelFormat(pf24bit);
  background_->SetSize(w.right - w.left, w.bottom - w.top);
  HDC dc = GetWindowDC(owner_->Handle());
  BitBlt(background_->Canvas()->Handle(), 0, 0, background_->Width(), background_->Height(), dc, 0, 0, SRCCOPY);
  ReleaseDC(owner_->Handle(), dc);
}

void TI_EditButtons::HostProc(TMessage& m) {
  // The try block spans the call to the host's previous procedure too, so a std::exception from
  // there also ends here.
  try {
    HandleHostMessage(m);
  } catch (const std::exception&) {
    // a button's fault never reaches the host's message loop
  }
}

void TI_EditButtons::HandleHostMessage(TMessage& m) {
  const bool designing = owner_->ComponentState().Contains(csDesigning);
  auto cursor = [] {
    TPoint p;
    GetCursorPos(&p);
    return p;
  };
  switch (m.Msg) {
    case WM_DESTROY: {
      // The previous procedure is copied and the hook removed before the call, so nothing in this
      // list is needed once the host starts to go away.
      TWndMethod previous = previous_;
      Unhook();
      return previous(m);
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      for (const auto& b : buttons_)
        if (b->FocusStyle()) b->Invalidate();
      return CallPrevious(m);
    case WM_PAINT:
      // The host paints first, then the snapshot is taken for transparent buttons, and the buttons
      // are drawn on top.
      CallPrevious(m);
      SnapshotBackground();
      return PaintAll(nullptr);
    case WM_ERASEBKGND:
      // Opaque buttons are cut out of the erase to avoid flicker. Transparent ones need the
      // background behind them, and window-relative ones do not use this DC's client coordinates.
      if (Active) {
        HDC dc = reinterpret_cast<HDC>(m.WParam);
        for (const auto& b : buttons_)
          if (b->Visible() && !b->Transparent() && !b->WindowRelative)
            ExcludeClipRect(dc, b->Left(), b->Top(), b->Left() + b->Width(), b->Top() + b->Height());
      }
      return CallPrevious(m);
    case WM_WINDOWPOSCHANGING: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(m.LParam);
      // At this message the host still has its old size, so the difference to the proposed one is
      // the growth. SWP_NOSIZE means cx and cy are to be ignored.
      if (!(pos->flags & SWP_NOSIZE) && (pos->cx != owner_->Width() || pos->cy != owner_->Height()))
        Reanchor(pos->cx - owner_->Width(), pos->cy - owner_->Height());
      return CallPrevious(m);
    }
    case WM_WINDOWPOSCHANGED:
      if (reinterpret_cast<const WINDOWPOS*>(m.LParam)->flags == SWP_SHOWWINDOW) PaintAll(nullptr);
      return CallPrevious(m);
    case WM_NCHITTEST:
      // Reporting client area makes Windows send ordinary mouse messages for a button in the
      // border, instead of starting a border action such as sizing.
      if (!designing && HitButton(cursor())) {
        m.Result = HTCLIENT;
        return;
      }
      return CallPrevious(m);
    case WM_NCPAINT:
      CallPrevious(m);
      // For this message wParam is either 1, for the whole window, or a region handle; null tells
      // PaintAll not to clip.
      if (Active) PaintAll(m.WParam > 1 ? reinterpret_cast<HRGN>(m.WParam) : nullptr);
      return;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE: {
      // Client messages carry client coordinates and non-client ones screen coordinates, so the
      // cursor is read instead, which gives screen coordinates for both.
      const TPoint p = cursor();
      MouseEvent(p.x, p.y, true);
      return CallPrevious(m);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
      const TPoint p = cursor();
      if (designing) return CallPrevious(m);
      // Set only when a button is hit, so a press elsewhere on the host and a drag over a button
      // does not count as holding it down. The host handles the press before the buttons react.
      if (HitButton(p)) MouseDown = true;
      CallPrevious(m);
      MouseEvent(p.x, p.y, false);
      return;
    }
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP: {
      const TPoint p = cursor();
      // Cleared before MouseEvent, which takes the event as a release because of it and may then
      // click.
      MouseDown = false;
      CallPrevious(m);
      MouseEvent(p.x, p.y, false);
      return;
    }
    default:
      CallPrevious(m);
  }
}

// "Data": count, then per button the record size (30), the two text lengths, the record, caption and hint.
TBytes TI_EditButtons::SaveData() const {
  TBytes out;
  PutInt(out, static_cast<std::uint32_t>(Count()), 4);
  for (const auto& b : buttons_) {
    // Both lengths count the closing zero, but an empty hint is stored as 0 with no bytes at all.
    // Each has 16 bits in one number: caption "OK" and hint "Go on" give 3 and 6, packed as
    // 0x00060003.
    const auto captionLength = static_cast<std::uint32_t>(b->Caption().size() + 1);
    const auto hintLength = b->Hint.empty() ? 0u : static_cast<std::uint32_t>(b->Hint.size() + 1);
    PutInt(out, kRecordSize, 4);
    PutInt(out, (captionLength & 0xFFFF) | (hintLength << 16), 4);
    // LoadData reads these fields by fixed offset, so order and sizes must match there: Layout at
    // 0, Tag at 2, Style at 6, Kind at 8, Top at 10, and so on up to AutoRelease at 29.
    PutInt(out, b->Layout(), 2);
    PutInt(out, static_cast<std::uint32_t>(b->Tag), 4);
    PutInt(out, b->Style(), 2);
    PutInt(out, b->Kind, 2);
    PutInt(out, static_cast<std::uint32_t>(b->Top()), 2);
    PutInt(out, static_cast<std::uint32_t>(b->Left()), 2);
    PutInt(out, static_cast<std::uint32_t>(b->Height()), 2);
    PutInt(out, static_cast<std::uint32_t>(b->Width()), 2);
    PutInt(out, static_cast<std::uint32_t>(b->ImageIndex()), 4);
    PutInt(out, b->Enabled(), 1);
    PutInt(out, b->ListMade, 1);
    PutInt(out, b->Anchor, 2);
    PutInt(out, b->DisabledLook, 2);
    PutInt(out, b->WindowRelative, 1);
    PutInt(out, b->AutoRelease, 1);
    out.insert(out.end(), b->Caption().begin(), b->Caption().end());
    out.push_back(0);
    if (hintLength) {
      out.insert(out.end(), b->Hint.begin(), b->Hint.end());
      out.push_back(0);
    }
  }
  return out;
}

// Adds the stored buttons to those already present. If the data ends early the reader throws, and
// the buttons read up to then stay in the list.
void TI_EditButtons::LoadData(const TBytes& data) {
  DataReader in(data);
  const std::uint32_t count = in.Int(4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t size = in.Int(4);
    const std::uint32_t lengths = in.Int(4);
    // Starts as zeros, so a record shorter than 30 bytes leaves its missing fields at 0.
    Byte record[kRecordSize] = {};
    const Byte* raw = in.Bytes(size);  // a longer record is skipped past its 30th byte
    std::memcpy(record, raw, std::min<std::size_t>(size, kRecordSize));
    auto field = [&](int offset, int bytes) {
      std::uint32_t v = 0;
      for (int k = 0; k < bytes; ++k) v |= static_cast<std::uint32_t>(record[offset + k]) << (8 * k);
      return v;
    };
    auto int16 = [&](int offset) { return static_cast<int>(static_cast<std::int16_t>(field(offset, 2))); };
    TI_EditButton* b = Add();
    b->SetLayout(record[0]);
    b->Tag = static_cast<Integer>(field(2, 4));
    // A style above 6 falls back to 1, and an unknown kind on the next line becomes a normal
    // button.
    b->SetStyle(field(6, 2) > 6 ? 1 : static_cast<Byte>(field(6, 2)));
    b->Kind = record[8] == esDropDown ? esDropDown : esNormal;
    // The record holds top before left and height before width, hence the crossed offsets;
    // SetBounds expects left, top, width and height.
    b->SetBounds(TRect{int16(12), int16(10), int16(16), int16(14)});
    b->SetImageIndex(static_cast<int>(field(18, 4)));
    b->SetEnabled(record[22] != 0);
    b->ListMade = record[23] != 0;
    b->Anchor = record[24];
    b->DisabledLook = record[26];
    b->WindowRelative = record[28] != 0;
    b->AutoRelease = record[29] != 0;
    b->SetCaption(in.Text(lengths & 0xFFFF));
    if (lengths >> 16) b->Hint = in.Text(lengths >> 16);
  }
}

// Without an ancestor any button counts as data. With one, only the number of buttons, their
// captions and their image indexes are compared, so a moved button alone does not make a
// difference.
bool TI_EditButtons::HasData(const TI_EditButtons* ancestor) const {
  if (!ancestor) return !buttons_.empty();
  if (ancestor->Count() != Count()) return true;
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Caption() != ancestor->Items(i)->Caption() ||
        Items(i)->ImageIndex() != ancestor->Items(i)->ImageIndex())
      return true;
  return false;
}

// Passes null as the ancestor, so the block is written whenever the list has at least one button.
void TI_EditButtons::DefineProperties(TFiler* filer) {
  filer->DefineProperty(
      "Data", [this](TReader* reader) { LoadData(reader->ReadBinary()); },
      [this](TWriter* writer) { writer->WriteBinary(SaveData()); }, HasData(nullptr));
}

}  // namespace qz
