/*
 * Wraps GDI fonts, pens, brushes, bitmaps and icons in objects that create their system handles on
 * first use and drop them when a property changes. A canvas notes such changes through OnChange,
 * clears the matching state flag and selects the object again just before the next drawing call
 * that needs it. Pictures move between formats as pixel buffers: loading decodes a stream into
 * one, and assigning across graphic classes goes through ToPixels and FromPixels. A bitmap's
 * canvas, memory context and handle depend on one another and are torn down in that order. Two
 * mutex-guarded registries map identifiers to integers and file extensions to graphic classes.
 */
#include "platform/controls/Graphics.h"

#include "platform/controls/ControlsConsts.h"
#include "platform/controls/Metafile.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace qz {

// ---- colours and integer identifiers ------------------------------------------------------------------

namespace {

// Serves both directions, name to value and value to name. If two entries share a value,
// ColorToIdent reports the one listed first.
const TIdentMapEntry kColors[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"}, {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"}, {clActiveCaption, "clActiveCaption"}, {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"}, {clBtnFace, "clBtnFace"}, {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"}, {clBtnText, "clBtnText"}, {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"}, {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"}, {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"}, {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"}, {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clInfoBk, "clInfoBk"}, {clInfoText, "clInfoText"},
    {clMenu, "clMenu"}, {clMenuBar, "clMenuBar"}, {clMenuHighlight, "clMenuHighlight"}, {clMenuText, "clMenuText"},
    {clNone, "clNone"}, {clScrollBar, "clScrollBar"}, {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"}, {clWindowText, "clWindowText"}};

// Has no lookup function of its own: these names are found through IdentToInteger, as the second
// table in the registry.
const TIdentMapEntry kCharsets[] = {
    {ANSI_CHARSET, "ANSI_CHARSET"}, {DEFAULT_CHARSET, "DEFAULT_CHARSET"}, {SYMBOL_CHARSET, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"}, {128, "SHIFTJIS_CHARSET"}, {161, "GREEK_CHARSET"}, {162, "TURKISH_CHARSET"},
    {177, "HEBREW_CHARSET"}, {178, "ARABIC_CHARSET"}, {186, "BALTIC_CHARSET"}, {204, "RUSSIAN_CHARSET"},
    {238, "EASTEUROPE_CHARSET"}, {OEM_CHARSET, "OEM_CHARSET"}};

// The spans refer to the tables without owning them, so a registered table has to stay alive as
// long as lookups can happen. Take the mutex before touching the list.
struct IntegerConsts {
  std::mutex mutex;
  std::vector<std::span<const TIdentMapEntry>> tables{std::span(kColors), std::span(kCharsets)};
};

// A function-local static is built on the first call, so other units can register tables during
// their own static initialisation whatever order the units are initialised in.
IntegerConsts& Consts() {
  static IntegerConsts c;
  return c;
}

}  // namespace

// Appends without looking for duplicates. Since IdentToInteger stops at its first match, a name
// already in an earlier table keeps its earlier value.
void RegisterIntegerConsts(std::span<const TIdentMapEntry> table) {
  std::lock_guard lock(Consts().mutex);
  Consts().tables.push_back(table);
}

// Searches the tables in registration order, colours first, then charsets. On failure the result
// is false and value is left as it was.
bool IdentToInteger(std::string_view ident, Integer& value) {
  std::lock_guard lock(Consts().mutex);
  for (auto table : Consts().tables) {
    for (const TIdentMapEntry& e : table) {
      if (SameText(ident, e.Name)) {
        value = e.Value;
        return true;
      }
    }
  }
  return false;
}

// Looks at the colour table alone, not at names added with RegisterIntegerConsts. The table is
// constant, so no lock is needed.
bool IdentToColor(std::string_view ident, TColor& color) {
  for (const TIdentMapEntry& e : kColors) {
    if (SameText(ident, e.Name)) {
      color = e.Value;
      return true;
    }
  }
  return false;
}

bool ColorToIdent(TColor color, AnsiString& ident) {
  for (const TIdentMapEntry& e : kColors) {
    if (e.Value == color) {
      ident = e.Name;
      return true;
    }
  }
  return false;
}

// Names are tried before numbers. Text that is no colour name goes to StrToInt, so its way of
// handling malformed numbers applies here too.
TColor StringToColor(std::string_view s) {
  TColor c;
  if (IdentToColor(s, c)) return c;
  return StrToInt(s);
}

// A colour without a name becomes eight hex digits behind a dollar sign: $00123456 for the value
// 0x123456.
AnsiString ColorToString(TColor color) {
  AnsiString s;
  if (ColorToIdent(color, s)) return s;
  return "$" + IntToHex(color, 8);
}

// Turns a TColor into the plain value GDI takes. For system colours the low byte is the
// GetSysColor index; for others the bits above the lowest 24 are cut off.
COLORREF ColorToRGB(TColor color) {
  // These two stand for no concrete colour and give 0, which is black. They are sorted out before
  // the system-colour bit is examined.
  if (color == clNone || color == clDefault) return 0;
  if (color & clSystemColor) return GetSysColor(color & 0xFF);
  return static_cast<COLORREF>(color) & 0xFFFFFF;
}

// ---- graphics objects -----------------------------------------------------------------------------------

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

TFont::TFont() = default;
TFont::~TFont() { FreeHandle(); }

// Resetting the pointer makes the next Handle call build a new font from the current properties.
void TFont::FreeHandle() {
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
}

// The stale handle goes first, so that a listener asking for Handle during OnChange gets a font
// with the new properties.
void TFont::Changed() {
  FreeHandle();
  TGraphicsObject::Changed();
}

// Copies the look of the font but keeps this object's own pixels per inch. Nothing is notified
// when both fonts already agree in the compared properties and in resolution.
void TFont::Assign(TPersistent* source) {
  auto* f = dynamic_cast<TFont*>(source);
  if (!f) return TGraphicsObject::Assign(source);
  if (Equals(*f) && pixelsPerInch_ == f->pixelsPerInch_) return;
  name_ = f->name_;
  // Between different resolutions the point size is carried over, not the pixel height. A height
  // of -13 at 96 pixels per inch is size 10 (9.75 rounded); at 120 it becomes -17 (16.67 rounded).
  height_ = f->pixelsPerInch_ == pixelsPerInch_ ? f->height_ : -MulDiv(f->Size(), pixelsPerInch_, 72);
  style_ = f->style_;
  color_ = f->color_;
  charset_ = f->charset_;
  pitch_ = f->pitch_;
  width_ = f->width_;
  orientation_ = f->orientation_;
  quality_ = f->quality_;
  Changed();
}

// Resolution is left out of the comparison, which is why Assign checks it separately: equal
// heights at different resolutions are different point sizes.
bool TFont::Equals(const TFont& o) const {
  return name_ == o.name_ && height_ == o.height_ && style_ == o.style_ && color_ == o.color_ &&
         charset_ == o.charset_ && pitch_ == o.pitch_ && width_ == o.width_ &&
         orientation_ == o.orientation_ && quality_ == o.quality_;
}

// The font object keeps ownership of the handle. Callers must not delete it or hold it across a
// property change, since Changed destroys it.
HFONT TFont::Handle() {
  if (!handle_) {
    LOGFONT lf;
    lf.lfHeight = height_;
    lf.lfWidth = width_;
    // Both angles get the same value, so the characters turn together with the line they stand on.
    lf.lfEscapement = lf.lfOrientation = orientation_;
    lf.lfWeight = style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = style_.Contains(fsItalic);
    lf.lfUnderline = style_.Contains(fsUnderline);
    lf.lfStrikeOut = style_.Contains(fsStrikeOut);
    lf.lfCharSet = charset_;
    lf.lfQuality = static_cast<Byte>(quality_);
    lf.lfPitchAndFamily = pitch_ == fpFixed ? FIXED_PITCH : pitch_ == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
    std::strncpy(lf.lfFaceName, name_.c_str(), sizeof(lf.lfFaceName) - 1);
    handle_ = CreateFontIndirect(&lf);
  }
  return handle_;
}

// An empty name is ignored, so the font keeps the face it had.
void TFont::SetName(const AnsiString& name) {
  if (name.empty() || name == name_) return;
  name_ = name;
  Changed();
}

void TFont::SetHeight(Integer height) {
  if (height == height_) return;
  height_ = height;
  Changed();
}

Integer TFont::Size() const { return -MulDiv(height_, 72, pixelsPerInch_); }
void TFont::SetSize(Integer size) { SetHeight(-MulDiv(size, pixelsPerInch_, 72)); }

void TFont::SetOrientation(Integer orientation) {
  if (orientation == orientation_) return;
  orientation_ = orientation;
  Changed();
}

void TFont::SetWidth(Integer width) {
  if (width == width_) return;
  width_ = width;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

// The notification is still needed: it makes a canvas clear csFontValid, and CreateFont then sets
// the text colour again.
void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  TGraphicsObject::Changed();  // the font handle does not carry the colour
}

void TFont::SetCharset(TFontCharset charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Changed();
}

void TFont::SetQuality(TFontQuality quality) {
  if (quality == quality_) return;
  quality_ = quality;
  Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
  if (pitch == pitch_) return;
  pitch_ = pitch;
  Changed();
}

void TFont::Publish(TPublisher<TFont>& p) {
  p.Property("Charset", &TFont::Charset, &TFont::SetCharset);
  p.Integer("Color", &TFont::Color, &TFont::SetColor);
  p.Integer("Height", &TFont::Height, &TFont::SetHeight);
  p.String("Name", &TFont::Name, &TFont::SetName);
  p.Enum("Pitch", &TFont::Pitch, &TFont::SetPitch).Default(fpDefault);
  // Not stored, because Height already carries the same information; setting Size only computes a
  // new Height.
  p.Integer("Size", &TFont::Size, &TFont::SetSize).Stored(false);
  p.Set("Style", &TFont::Style, &TFont::SetStyle).Default(TFontStyles{});
}

TPen::~TPen() { FreeHandle(); }

void TPen::FreeHandle() {
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
}

// As with fonts, the handle is dropped before listeners hear of the change, so they cannot pick up
// the old pen.
void TPen::Changed() {
  FreeHandle();
  TGraphicsObject::Changed();
}

// Unlike TFont::Assign, this makes no comparison, so assigning an identical pen also discards the
// handle and notifies.
void TPen::Assign(TPersistent* source) {
  auto* p = dynamic_cast<TPen*>(source);
  if (!p) return TGraphicsObject::Assign(source);
  color_ = p->color_;
  width_ = p->width_;
  style_ = p->style_;
  mode_ = p->mode_;
  Changed();
}

HPEN TPen::Handle() {
  if (!handle_) {
    // Indexed directly by style_, so the order of the entries has to follow the order of
    // TPenStyle.
    static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    // A system colour is resolved at this moment; the cached pen keeps that colour until a
    // property change frees the handle.
    handle_ = CreatePen(styles[style_], width_, ColorToRGB(color_));
  }
  return handle_;
}

void TPen::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TPen::SetWidth(Integer width) {
  // Negative widths are ignored silently, while 0 is accepted and passed on to CreatePen.
  if (width < 0 || width == width_) return;
  width_ = width;
  Changed();
}

void TPen::SetStyle(TPenStyle style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

// The mode is no part of the GDI pen. The handle can stay, and the notification makes the canvas
// run CreatePen again, which sets the raster operation.
void TPen::SetMode(TPenMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  TGraphicsObject::Changed();
}

void TPen::Publish(TPublisher<TPen>& p) {
  p.Integer("Color", &TPen::Color, &TPen::SetColor).Default(clBlack);
  p.Enum("Mode", &TPen::Mode, &TPen::SetMode).Default(pmCopy);
  p.Enum("Style", &TPen::Style, &TPen::SetStyle).Default(psSolid);
  p.Integer("Width", &TPen::Width, &TPen::SetWidth).Default(1);
}

TBrush::~TBrush() { FreeHandle(); }

void TBrush::FreeHandle() {
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
}

void TBrush::Changed() {
  FreeHandle();
  TGraphicsObject::Changed();
}

// The bitmap pointer is copied, not the bitmap, so afterwards both brushes refer to the same one.
void TBrush::Assign(TPersistent* source) {
  auto* b = dynamic_cast<TBrush*>(source);
  if (!b) return TGraphicsObject::Assign(source);
  color_ = b->color_;
  style_ = b->style_;
  bitmap_ = b->bitmap_;
  Changed();
}

// A non-empty bitmap takes precedence over the style. Without one, bsSolid gives a solid brush,
// bsClear a null brush and the remaining styles a hatch. The hatch number is the distance from
// bsHorizontal added to HS_HORIZONTAL, so those styles must stand in the same order as the HS_
// constants.
HBRUSH TBrush::Handle() {
  if (!handle_) {
    if (bitmap_ && !bitmap_->Empty()) handle_ = CreatePatternBrush(bitmap_->Handle());
    else if (style_ == bsSolid) handle_ = CreateSolidBrush(ColorToRGB(color_));
    else if (style_ == bsClear) {
      LOGBRUSH lb{BS_NULL, 0, 0};
      handle_ = CreateBrushIndirect(&lb);
    }
    else handle_ = CreateHatchBrush(static_cast<int>(style_) - bsHorizontal + HS_HORIZONTAL, ColorToRGB(color_));
  }
  return handle_;
}

void TBrush::SetColor(TColor color) {
  // For a clear brush even an unchanged colour goes on, because giving it a colour is what makes
  // it solid again.
  if (color == color_ && style_ != bsClear) return;
  color_ = color;
  if (style_ == bsClear) style_ = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

// The brush does not free the bitmap, so the caller keeps it alive while the brush may still build
// a handle from it. Passing null returns the brush to its colour and style.
void TBrush::SetBitmap(TBitmap* bitmap) {
  bitmap_ = bitmap;
  Changed();
}

void TBrush::Publish(TPublisher<TBrush>& p) {
  p.Integer("Color", &TBrush::Color, &TBrush::SetColor).Default(clWhite);
  p.Enum("Style", &TBrush::Style, &TBrush::SetStyle).Default(bsSolid);
}

// ---- canvas ------------------------------------------------------------------------------------------------

TCanvas::TCanvas() : font_(new TFont), pen_(new TPen), brush_(new TBrush) {
  // All three objects report to the same handler, which tells them apart by the sender.
  font_->OnChange = TNotifyEvent(this, &TCanvas::ObjectChanged);
  pen_->OnChange = TNotifyEvent(this, &TCanvas::ObjectChanged);
  brush_->OnChange = TNotifyEvent(this, &TCanvas::ObjectChanged);
}

// Runs before the font, pen and brush members are destroyed, so their GDI objects are put back out
// of the context before being deleted. The context itself is not deleted here.
TCanvas::~TCanvas() { SetHandle(nullptr); }

// Clears a flag and does no GDI work: several property changes in a row cost one reselection at
// the next drawing call. A sender that is neither the font nor the pen is taken to be the brush.
void TCanvas::ObjectChanged(TObject* sender) {
  if (sender == font_.get()) state_.Exclude(csFontValid);
  else if (sender == pen_.get()) state_.Exclude(csPenValid);
  else state_.Exclude(csBrushValid);
}

HDC TCanvas::Handle() {
  // Code drawing on the handle directly finds the canvas's font, pen and brush selected.
  RequiredState({csHandleValid, csFontValid, csPenValid, csBrushValid});
  return dc_;
}

// The canvas borrows the context and does not delete it. The previous one must still exist when
// this is called, because its original objects are selected back into it.
void TCanvas::SetHandle(HDC dc) {
  if (dc == dc_) return;
  if (dc_) {
    DeselectHandles();
    state_.Exclude(csHandleValid);
  }
  dc_ = dc;
  if (dc_) state_.Include(csHandleValid);
}

// Leaves csHandleValid set: the context stays attached, and the next RequiredState selects pen,
// brush and font afresh.
void TCanvas::DeselectHandles() {
  if (!dc_) return;
  if (state_.Contains(csPenValid) && oldPen_) SelectObject(dc_, oldPen_);
  if (state_.Contains(csBrushValid) && oldBrush_) SelectObject(dc_, oldBrush_);
  if (state_.Contains(csFontValid) && oldFont_) SelectObject(dc_, oldFont_);
  oldPen_ = oldBrush_ = oldFont_ = nullptr;
  state_ -= TCanvasState{csPenValid, csBrushValid, csFontValid};
}

// Useful after other code has changed the context's selections or colours, since the following
// drawing call then sets them up again.
void TCanvas::Refresh() { DeselectHandles(); }

// Brings the context up to what a drawing call needs and does work just for the flags that are
// missing. The handle comes first because the three steps after it select into dc_.
void TCanvas::RequiredState(TCanvasState required) {
  TCanvasState needed = required - state_;
  if (needed.Empty()) return;
  if (needed.Contains(csHandleValid)) {
    // Descendants attach their context here through SetHandle. If none is attached afterwards,
    // drawing is impossible and the call raises EInvalidOperation.
    CreateHandle();
    if (!dc_) throw EInvalidOperation(SNoCanvasHandle);
    state_.Include(csHandleValid);
  }
  if (needed.Contains(csFontValid)) CreateFont();
  if (needed.Contains(csPenValid)) CreatePen();
  if (needed.Contains(csBrushValid)) CreateBrush();
}

void TCanvas::CreateFont() {
  HGDIOBJ old = SelectObject(dc_, font_->Handle());
  // Remembered at the first selection and kept through later font changes, so that DeselectHandles
  // restores the context's own font and not an earlier one of this canvas.
  if (!state_.Contains(csFontValid) && !oldFont_) oldFont_ = old;
  SetTextColor(dc_, ColorToRGB(font_->Color()));
  state_.Include(csFontValid);
}

void TCanvas::CreatePen() {
  // Indexed by the pen mode, so the order has to match TPenMode.
  static const int modes[] = {R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, R2_NOTCOPYPEN, R2_MERGEPENNOT,
                              R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN, R2_NOTMERGEPEN,
                              R2_MASKPEN, R2_NOTMASKPEN, R2_XORPEN, R2_NOTXORPEN};
  HGDIOBJ old = SelectObject(dc_, pen_->Handle());
  if (!oldPen_) oldPen_ = old;
  SetROP2(dc_, modes[pen_->Mode()]);
  state_.Include(csPenValid);
}

// Besides selecting the brush this sets the background colour and mode, which also affect text and
// the gaps of dashed lines. That is why text and line calls ask for csBrushValid.
void TCanvas::CreateBrush() {
  HGDIOBJ old = SelectObject(dc_, brush_->Handle());
  if (!oldBrush_) oldBrush_ = old;
  if (brush_->Style() == bsSolid) {
    SetBkColor(dc_, ColorToRGB(brush_->Color()));
    SetBkMode(dc_, OPAQUE);
  } else {
    // Hatched and clear brushes get the inverted colour as background: brush 0x0000FF gives
    // 0xFFFF00. The mask removes the high byte that the inversion sets.
    SetBkColor(dc_, ~ColorToRGB(brush_->Color()) & 0xFFFFFF);
    SetBkMode(dc_, TRANSPARENT);
  }
  state_.Include(csBrushValid);
}

// Drawing calls raise this before touching the context and Changed after they finish, so an owner
// can prepare for the drawing and react to it.
void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

TPoint TCanvas::PenPos() {
  RequiredState({csHandleValid});
  TPoint p;
  GetCurrentPositionEx(dc_, &p);
  return p;
}

TRect TCanvas::ClipRect() {
  RequiredState({csHandleValid});
  TRect r;
  GetClipBox(dc_, &r);
  return r;
}

// Moves the pen position without marking any pixel, hence no Changing or Changed.
void TCanvas::MoveTo(int x, int y) {
  RequiredState({csHandleValid});
  MoveToEx(dc_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::qz::LineTo(dc_, x, y);
  Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::qz::Rectangle(dc_, x1, y1, x2, y2);
  Changed();
}

void TCanvas::FillRect(const TRect& r) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::qz::FillRect(dc_, &r, brush_->Handle());
  Changed();
}

// The frame is drawn with the brush, not with the pen, so pen width and style have no influence on
// it.
void TCanvas::FrameRect(const TRect& r) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::qz::FrameRect(dc_, &r, brush_->Handle());
  Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::qz::Ellipse(dc_, x1, y1, x2, y2);
  Changed();
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::qz::RoundRect(dc_, x1, y1, x2, y2, x3, y3);
  Changed();
}

void TCanvas::Polygon(std::span<const TPoint> points) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::qz::Polygon(dc_, points.data(), static_cast<int>(points.size()));
  Changed();
}

void TCanvas::Polyline(std::span<const TPoint> points) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::qz::Polyline(dc_, points.data(), static_cast<int>(points.size()));
  Changed();
}

void TCanvas::FloodFill(int x, int y, TColor color, TFillStyle style) {
  // Scan-line fill over the pixels: fsSurface fills the area of that colour, fsBorder up to that colour.
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  COLORREF c = ColorToRGB(color);
  COLORREF fill = ColorToRGB(brush_->Color());
  // The clip box bounds the fill; without it an open area would have no end.
  TRect clip = ClipRect();
  auto inside = [&](int px, int py) {
    if (!PtInRect(clip, Point(px, py))) return false;
    COLORREF p = GetPixel(dc_, px, py);
    // Pixels that already have the fill colour count as outside. Those just painted are therefore
    // not taken up again, and a fill starting on such a pixel does nothing.
    if (p == fill) return false;
    return style == fsSurface ? p == c : p != c;
  };
  // An explicit stack replaces recursion, so a large area cannot exhaust the call stack.
  std::vector<TPoint> stack{Point(x, y)};
  while (!stack.empty()) {
    TPoint p = stack.back();
    stack.pop_back();
    // A pixel may have been painted since its point was pushed, or lie outside the area, so the
    // test is made on popping.
    if (!inside(p.x, p.y)) continue;
    int l = p.x, r = p.x;
    while (inside(l - 1, p.y)) --l;
    while (inside(r + 1, p.y)) ++r;
    // Paints the run found to the left and right, and queues the rows above and below. A run from
    // x = 3 to 6 paints 4 pixels and pushes 8 points.
    for (int i = l; i <= r; ++i) {
      SetPixelV(dc_, i, p.y, fill);
      stack.push_back(Point(i, p.y - 1));
      stack.push_back(Point(i, p.y + 1));
    }
  }
  Changed();
}

void TCanvas::DrawFocusRect(const TRect& r) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::qz::DrawFocusRect(dc_, &r);
  Changed();
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  ::qz::TextOut(dc_, x, y, text.data(), static_cast<int>(text.size()));
  // Leaves the pen position at the right end of the text, so a caller can read PenPos and continue
  // the line there.
  MoveToEx(dc_, x + TextWidth(text), y, nullptr);
  Changed();
}

void TCanvas::TextRect(const TRect& r, int x, int y, const AnsiString& text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  // Text is clipped to the rectangle, and the rectangle is filled with the background colour
  // unless the brush is clear, in which case what lies beneath stays visible.
  UINT options = ETO_CLIPPED;
  if (brush_->Style() != bsClear) options |= ETO_OPAQUE;
  ExtTextOut(dc_, x, y, options, &r, text.data(), static_cast<UINT>(text.size()), nullptr);
  Changed();
}

// Measures without drawing, so no change is announced. The font must be selected first because the
// result depends on it.
SIZE TCanvas::TextExtent(const AnsiString& text) {
  RequiredState({csHandleValid, csFontValid});
  SIZE s;
  GetTextExtentPoint32(dc_, text.data(), static_cast<int>(text.size()), &s);
  return s;
}

// Draws at natural size by way of StretchDraw, which also raises the change events. A null or
// empty graphic is skipped without events.
void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  StretchDraw(Bounds(x, y, graphic->Width(), graphic->Height()), graphic);
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  Changing();
  // Just the context is secured here; the graphic selects whatever else it needs while it draws on
  // this canvas.
  RequiredState({csHandleValid});
  graphic->Draw(this, r);
  Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) {
  Changing();
  // The brush is selected because the raster operation in copyMode_ may combine the source with
  // the current pattern.
  RequiredState({csHandleValid, csBrushValid});
  HDC src = canvas->Handle();
  StretchBlt(dc_, dest.left, dest.top, RectWidth(dest), RectHeight(dest), src, source.left, source.top,
             RectWidth(source), RectHeight(source), copyMode_);
  Changed();
}

// The rectangle is filled with the brush first, then the bitmap is drawn without the pixels of the
// given colour, so the brush shows through in their place.
void TCanvas::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  HDC src = bitmap->Canvas()->Handle();
  ::qz::FillRect(dc_, &dest, brush_->Handle());
  TransparentBlt(dc_, dest.left, dest.top, RectWidth(dest), RectHeight(dest), src, source.left, source.top,
                 RectWidth(source), RectHeight(source), ColorToRGB(color));
  Changed();
}

TColor TCanvas::Pixels(int x, int y) {
  RequiredState({csHandleValid});
  return static_cast<TColor>(GetPixel(dc_, x, y));
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  Changing();
  RequiredState({csHandleValid, csPenValid});
  SetPixelV(dc_, x, y, ColorToRGB(color));
  Changed();
}

// The count changes while the lock is held, here and in Unlock, so the lock itself protects it.
// Each Lock and each successful TryLock needs one Unlock.
void TCanvas::Lock() {
  lock_.lock();
  ++lockCount_;
}

void TCanvas::Unlock() {
  --lockCount_;
  lock_.unlock();
}

bool TCanvas::TryLock() {
  if (!lock_.try_lock()) return false;
  ++lockCount_;
  return true;
}

// ---- graphics ----------------------------------------------------------------------------------------------

void TGraphic::SetTransparent(bool transparent) {
  if (transparent == transparent_) return;
  transparent_ = transparent;
  Changed();
}

// The modified mark is set before the event, so a listener already sees it.
void TGraphic::Changed() {
  modified_ = true;
  if (OnChange) OnChange(this);
}

void TGraphic::LoadFromFile(std::string_view fileName) {
  // Others may go on reading the file while it is loaded, but not write to it.
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

// The picture is encoded completely in memory first. If encoding raises, an existing file has not
// been touched yet.
void TGraphic::SaveToFile(std::string_view fileName) {
  TMemoryStream stream;
  SaveToStream(&stream);
  stream.SaveToFile(fileName);
}

namespace {

// Reads from the current position to the end: size 100 at position 40 gives 60 bytes. At or past
// the end the result is empty. The stream must be able to tell its size.
TBytes ReadRest(TStream* stream) {
  Int64 n = stream->Size() - stream->Position();
  TBytes data(static_cast<std::size_t>(std::max<Int64>(n, 0)));
  if (!data.empty()) stream->ReadBuffer(data.data(), static_cast<Integer>(data.size()));
  return data;
}

void WriteAll(TStream* stream, const TBytes& data) {
  if (!data.empty()) stream->WriteBuffer(data.data(), static_cast<Integer>(data.size()));
}

// True when the buffer is marked as having alpha and at least one pixel is not fully opaque. A
// marked buffer with nothing but opaque pixels counts as opaque and can take the simpler path.
bool HasAlpha(const PixelBuffer& p) {
  return p.hasAlpha && std::any_of(p.pixels.begin(), p.pixels.end(), [](std::uint32_t v) { return (v >> 24) != 0xFF; });
}

// Blending takes premultiplied pixels; pixel buffers carry straight alpha.
PixelBuffer Premultiplied(PixelBuffer p) {
  // Scales each colour channel by alpha, with 127 added for rounding: channel 200 at alpha 128
  // becomes (25600 + 127) / 255 = 100. The buffer came in by value, so the caller's pixels keep
  // their straight alpha.
  for (std::uint32_t& v : p.pixels) {
    const std::uint32_t a = v >> 24;
    auto channel = [&](int shift) { return (((v >> shift) & 0xFF) * a + 127) / 255 << shift; };
    v = (a << 24) | channel(16) | channel(8) | channel(0);
  }
  return p;
}

// Storage bits per pixel: 15-bit colour occupies 16. The default covers pf24bit and also pfDevice,
// whose contents are therefore saved as 24-bit.
int BitCountOf(TPixelFormat f) {
  switch (f) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit: return 16;
    case pf16bit: return 16;
    case pf32bit: return 32;
    default: return 24;
  }
}

// Not an exact inverse of BitCountOf: 16 bits come back as pf16bit even when the bitmap was
// pf15bit.
TPixelFormat FormatOfBitCount(int bits) {
  switch (bits) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16: return pf16bit;
    case 32: return pf32bit;
    default: return pf24bit;
  }
}

}  // namespace

// Stretches a pixel buffer onto a canvas through a temporary bitmap. Translucent pixels are
// blended with what is already there; opaque ones replace it.
void TGraphic::DrawPixels(TCanvas* canvas, const TRect& rect, const PixelBuffer& pixels) {
  if (pixels.pixels.empty()) return;
  HDC dest = canvas->Handle();
  const bool translucent = HasAlpha(pixels);
  HBITMAP bmp = CreateBitmapFromPixels(translucent ? Premultiplied(pixels) : pixels);
  HDC src = CreateCompatibleDC(dest);
  HGDIOBJ old = SelectObject(src, bmp);
  if (translucent) {
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    AlphaBlend(dest, rect.left, rect.top, RectWidth(rect), RectHeight(rect), src, 0, 0, pixels.width, pixels.height,
               blend);
  } else {
    StretchBlt(dest, rect.left, rect.top, RectWidth(rect), RectHeight(rect), src, 0, 0, pixels.width,
               pixels.height, SRCCOPY);
  }
  // The temporary bitmap is taken out of its context before both are deleted, since GDI does not
  // delete a bitmap that is still selected.
  SelectObject(src, old);
  DeleteDC(src);
  DeleteObject(bmp);
}

// ---- bitmap ------------------------------------------------------------------------------------------------

// The canvas of a bitmap: a memory context with the bitmap selected.
class TBitmapCanvas : public TCanvas {
  QZ_CLASS(TBitmapCanvas, TCanvas)

 public:
  explicit TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}
  // TBitmap calls this before deleting its memory context, so that the canvas can still put the
  // original pen, brush and font back.
  void Release() { SetHandle(nullptr); }

 protected:
  void CreateHandle() override {
    // The bitmap is created before MemoryDC is called. Otherwise MemoryDC would reach Recreate
    // through Handle with its context half set up, and Recreate begins by freeing that context.
    if (!bitmap_->handle_) bitmap_->Recreate(std::max(bitmap_->width_, 0), std::max(bitmap_->height_, 0),
                                             bitmap_->pixelFormat_, nullptr);
    SetHandle(bitmap_->MemoryDC());
  }

 private:
  TBitmap* bitmap_;
};

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
  // The canvas goes first because its destructor still selects objects into dc_. The context
  // follows, which releases the bitmap, and then the bitmap can be deleted.
  canvas_.reset();
  FreeContext();
  if (handle_) DeleteObject(handle_);
  if (palette_) DeleteObject(palette_);
}

// Takes ownership of the palette: it is deleted on the next change or with the bitmap. Pass a
// copy, as from CopyPalette, if the original is needed elsewhere.
void TBitmap::SetPalette(HPALETTE palette) {
  if (palette == palette_) return;
  if (palette_) DeleteObject(palette_);
  palette_ = palette;
  Changed();
}

// Detaches the canvas, deselects the bitmap and deletes the context, in that order. The bitmap
// handle survives, and the canvas asks for a new context when it is next used.
void TBitmap::FreeContext() {
  if (canvas_) static_cast<TBitmapCanvas*>(canvas_.get())->Release();
  if (dc_) {
    SelectObject(dc_, oldBitmap_);
    DeleteDC(dc_);
  }
  dc_ = nullptr;
  oldBitmap_ = nullptr;
}

// The context is kept until FreeContext. The bitmap it held at first is remembered because it must
// be selected back before the context is deleted.
HDC TBitmap::MemoryDC() {
  if (!dc_) {
    dc_ = CreateCompatibleDC(nullptr);
    oldBitmap_ = SelectObject(dc_, Handle());
  }
  return dc_;
}

// Replaces the bitmap with a new one, filled from pixels or white if null. The old contents are
// lost, so callers copy what they want to keep beforehand. Raises no change event; that is left to
// the callers.
void TBitmap::Recreate(int width, int height, TPixelFormat format, const PixelBuffer* pixels) {
  FreeContext();
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
  bits_ = nullptr;
  width_ = width;
  height_ = height;
  pixelFormat_ = format;
  int bits = BitCountOf(format);
  // Room for the header and the largest colour table, 256 entries at 8 bits.
  std::vector<Byte> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader = BITMAPINFOHEADER{};
  // The system bitmap is at least 1 by 1, while width_ and height_ keep the requested values, so a
  // bitmap of size 0 still gets a handle.
  bi->bmiHeader.biWidth = std::max(width, 1);
  // A positive height means the rows are stored bottom up; ScanLine relies on it.
  bi->bmiHeader.biHeight = std::max(height, 1);
  bi->bmiHeader.biBitCount = static_cast<Word>(bits);
  if (bits <= 8) {
    // Grey ramp (black and white for 1 bit), the same tables the BMP writer uses for low depths.
    int n = 1 << bits;
    // Spreads the entries evenly from 0 to 255: with 4 bits n is 16 and the steps are 17 (0, 17,
    // 34 ... 255); with 1 bit the two entries are 0 and 255.
    for (int i = 0; i < n; ++i) {
      Byte v = static_cast<Byte>(i * 255 / (n - 1));
      bi->bmiColors[i] = RGBQUAD{v, v, v, 0};
    }
    bi->bmiHeader.biClrUsed = n;
  }
  // On this path bits_ stays null, so nothing may address the rows directly while the format is
  // pfDevice.
  if (format == pfDevice) {
    // A device bitmap: no rows in Windows layout to keep in step, so drawing on it is fast.
    HDC screen = GetDC(nullptr);
    handle_ = CreateCompatibleBitmap(screen, std::max(width, 1), std::max(height, 1));
    ReleaseDC(nullptr, screen);
  } else {
    handle_ = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &bits_, nullptr, 0);
  }
  if (!handle_) throw EOutOfMemory(SOutOfResources);
  HDC dc = MemoryDC();
  // Copying through GDI leaves the conversion to the new bitmap's colour depth to the system.
  if (pixels) {
    HBITMAP src = CreateBitmapFromPixels(*pixels);
    HDC sdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(sdc, src);
    BitBlt(dc, 0, 0, width, height, sdc, 0, 0, SRCCOPY);
    SelectObject(sdc, old);
    DeleteDC(sdc);
    DeleteObject(src);
  } else {
    TRect r = Rect(0, 0, width, height);
    ::qz::FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
}

// Keeps the top left part of the picture and fills added area with white. Going from 4x4 to 6x3
// keeps 4x3 pixels and adds two white columns. Negative sizes become 0.
void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_ && handle_) return;
  PixelBuffer old;
  // The pixels are fetched before Recreate deletes the bitmap. Without a handle there is nothing
  // to keep, and the new bitmap is simply white.
  bool keep = handle_ && GetBitmapPixels(handle_, old);
  Recreate(width, height, pixelFormat_, nullptr);
  if (keep) {
    PixelBuffer cut(width, height, 0xFFFFFFFF);
    for (int y = 0; y < std::min(height, old.height); ++y)
      for (int x = 0; x < std::min(width, old.width); ++x) cut.at(x, y) = old.at(x, y) | 0xFF000000;
    Recreate(width, height, pixelFormat_, &cut);
  }
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == pixelFormat_) return;
  // With no bitmap yet there is nothing to convert; the format is noted for when the handle is
  // created, and no change is announced.
  if (!handle_) {
    pixelFormat_ = format;
    return;
  }
  PixelBuffer pixels = ToPixels();
  Recreate(width_, height_, format, &pixels);
  Changed();
}

TCanvas* TBitmap::Canvas() {
  if (!canvas_) canvas_.reset(new TBitmapCanvas(this));
  return canvas_.get();
}

// Creates a white bitmap on demand. Changing the size or format, loading and assigning replace the
// handle, so do not hold on to it across such calls.
HBITMAP TBitmap::Handle() {
  if (!handle_) Recreate(width_, height_, pixelFormat_, nullptr);
  return handle_;
}

// Row 0 is the top row of the picture. The pointer is good until the bitmap is next recreated.
void* TBitmap::ScanLine(int row) {
  if (row < 0 || row >= height_) throw EInvalidGraphicOperation(SScanLine);
  if (pixelFormat_ == pfDevice) SetPixelFormat(pf32bit);  // rows need a device-independent bitmap
  // Called for its effect: it creates the bitmap, and with it bits_, if none exists yet.
  Handle();
  // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, rounded up to 16
  // bytes. As rows lie bottom up, row 0 of 3 then starts at byte 32.
  int stride = ((width_ * BitCountOf(pixelFormat_) + 31) / 32) * 4;
  return static_cast<Byte*>(bits_) + static_cast<std::size_t>(height_ - 1 - row) * stride;
}

// A fixed colour is returned as set. Otherwise the bottom left pixel decides, so drawing over that
// pixel changes which colour counts as transparent.
TColor TBitmap::TransparentColor() {
  if (transparentColor_ != clDefault && transparentMode_ == tmFixed) return transparentColor_;
  if (Empty() || height_ == 0) return clDefault;
  return Canvas()->Pixels(0, height_ - 1);
}

// Colour and mode are kept in step: clDefault switches to taking the colour from the picture,
// anything else fixes it.
void TBitmap::SetTransparentColor(TColor color) {
  transparentColor_ = color;
  transparentMode_ = color == clDefault ? tmAuto : tmFixed;
  Changed();
}

PixelBuffer TBitmap::ToPixels() {
  PixelBuffer p;
  if (!handle_) return p;
  GetBitmapPixels(handle_, p);
  // A side of 0 has a system bitmap of 1 behind it (see Recreate), so the buffer is given the size
  // this object reports.
  p.width = width_;
  p.height = height_;
  // Alpha is taken from 32-bit bitmaps alone; in the other formats it is forced to opaque.
  if (pixelFormat_ != pf32bit) {
    for (auto& v : p.pixels) v |= 0xFF000000;
    p.hasAlpha = false;
  }
  if (Transparent()) {
    COLORREF key = ColorToRGB(TransparentColor());
    // A COLORREF has red in the low byte, the pixels have it above green and blue, so the channels
    // are rearranged: red 0x0000FF becomes 0xFFFF0000. Matching pixels are set to 0, fully
    // transparent.
    std::uint32_t argb = 0xFF000000 | (GetRValue(key) << 16) | (GetGValue(key) << 8) | GetBValue(key);
    for (auto& v : p.pixels)
      if ((v | 0xFF000000) == argb) v = 0;
    p.hasAlpha = true;
  }
  return p;
}

// 32 bits are used just when some pixel is not opaque; otherwise 24 bits are enough.
void TBitmap::FromPixels(const PixelBuffer& pixels) {
  Recreate(pixels.width, pixels.height, HasAlpha(pixels) ? pf32bit : pf24bit, &pixels);
  Changed();
}

// Copies the pixels and the palette. The handles passed in are neither kept nor deleted here.
void TBitmap::LoadFromClipboardFormat(Word format, HANDLE data, HPALETTE palette) {
  PixelBuffer p;
  if (format != CF_BITMAP || !GetBitmapPixels(static_cast<HBITMAP>(data), p)) throw EInvalidGraphic(SInvalidBitmap);
  FromPixels(p);
  SetPalette(CopyPalette(palette));
}

// Both results are fresh copies, independent of this bitmap, which the receiver has to release.
void TBitmap::SaveToClipboardFormat(Word& format, HANDLE& data, HPALETTE& palette) {
  format = CF_BITMAP;
  data = CreateBitmapFromPixels(ToPixels());
  palette = CopyPalette(palette_);
}

void TBitmap::Assign(TPersistent* source) {
  if (auto* b = dynamic_cast<TBitmap*>(source)) {
    // Without this, Recreate would delete the very bitmap being copied.
    if (b == this) return;
    PixelBuffer p;
    if (b->handle_) GetBitmapPixels(b->handle_, p);
    if (b->handle_) Recreate(b->width_, b->height_, b->pixelFormat_, &p);
    else {
      // The source has no bitmap yet, so just its size and format are taken over and creation
      // stays postponed here as well.
      FreeContext();
      if (handle_) DeleteObject(handle_);
      handle_ = nullptr;
      width_ = b->width_;
      height_ = b->height_;
      pixelFormat_ = b->pixelFormat_;
    }
    // These are set before SetTransparent, which may itself raise OnChange, so a listener finds
    // the new transparent colour in place.
    transparentColor_ = b->transparentColor_;
    transparentMode_ = b->transparentMode_;
    TGraphic::SetTransparent(b->Transparent());
    Changed();
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) return FromPixels(g->ToPixels());
  TGraphic::Assign(source);
}

void TBitmap::LoadFromStream(TStream* stream) {
  TBytes data = ReadRest(stream);
  PixelBuffer p;
  int bits = 24;
  // Decoding goes into a local buffer, so unreadable data raises an exception and leaves the
  // present bitmap unchanged.
  if (!ReadBmp(data.data(), data.size(), p, &bits)) throw EInvalidGraphic(SInvalidBitmap);
  Recreate(p.width, p.height, FormatOfBitCount(bits), &p);
  Changed();
}

void TBitmap::SaveToStream(TStream* stream) {
  PixelBuffer p;
  // Reads the raw pixels and not ToPixels, which would blank those of the transparent colour; the
  // file keeps their colour.
  if (handle_) GetBitmapPixels(handle_, p);
  p.width = width_;
  p.height = height_;
  int bits = BitCountOf(pixelFormat_);
  // Bitmaps of 15 and 16 bits are written with 24 bits per pixel and so come back as pf24bit when
  // loaded.
  WriteAll(stream, WriteBmp(p, bits == 16 ? 24 : bits));
}

// A transparent bitmap leaves out its key colour and ignores the canvas's copy mode; an opaque one
// is combined with the destination by that mode.
void TBitmap::Draw(TCanvas* canvas, const TRect& rect) {
  if (Empty()) return;
  HDC dest = canvas->Handle();
  HDC src = Canvas()->Handle();
  if (Transparent()) {
    TransparentBlt(dest, rect.left, rect.top, RectWidth(rect), RectHeight(rect), src, 0, 0, width_, height_,
                   ColorToRGB(TransparentColor()));
  } else {
    StretchBlt(dest, rect.left, rect.top, RectWidth(rect), RectHeight(rect), src, 0, 0, width_, height_,
               canvas->CopyMode());
  }
}

void TBitmap::Publish(TPublisher<TBitmap>& p) {
  p.Enum("PixelFormat", &TBitmap::PixelFormat, &TBitmap::SetPixelFormat).Default(pfDevice);
}

// ---- icon and pixel pictures -------------------------------------------------------------------------------

TIcon::TIcon() { SetTransparent(true); }

void TIcon::Assign(TPersistent* source) {
  if (auto* g = dynamic_cast<TGraphic*>(source)) return FromPixels(g->ToPixels());
  TGraphic::Assign(source);
}

void TIcon::FromPixels(const PixelBuffer& pixels) {
  pixels_ = pixels;
  // Icons are marked as having alpha whatever their source, so DrawPixels decides by the actual
  // pixel values whether to blend.
  pixels_.hasAlpha = true;
  Changed();
}

// An icon's size comes from its image, so setting a width or height raises, even for the present
// value.
void TIcon::SetWidth(int) { throw EInvalidGraphicOperation(SChangeIconSize); }
void TIcon::SetHeight(int) { throw EInvalidGraphicOperation(SChangeIconSize); }

// An .ico file: ICONDIR, one ICONDIRENTRY and the image as a 32-bit DIB (height doubled, AND mask after it)
// or as PNG data.
void TIcon::LoadFromStream(TStream* stream) {
  TBytes d = ReadRest(stream);
  // Reads little-endian values without a bounds check, so the length of the data has to be
  // verified before any use.
  auto u16 = [&](std::size_t o) { return static_cast<unsigned>(d[o] | (d[o + 1] << 8)); };
  auto u32 = [&](std::size_t o) { return static_cast<std::size_t>(u16(o) | (u16(o + 2) << 16)); };
  // 22 bytes are the 6-byte header plus one 16-byte entry. The length is tested first, which makes
  // the reads after it valid. A file may list several images; the first one is used.
  if (d.size() < 22 || u16(0) != 0 || u16(2) != 1 || u16(4) < 1) throw EInvalidGraphic(SInvalidIcon);
  std::size_t size = u32(14), offset = u32(18);
  // Compared by subtraction, so a huge size in the file cannot overflow a sum; the first test
  // keeps the difference from going below 0.
  if (offset > d.size() || size > d.size() - offset) throw EInvalidGraphic(SInvalidIcon);
  const Byte* img = d.data() + offset;
  PixelBuffer p;
  if (!ReadPng(img, size, p)) {
    // A DIB of twice the height: the colour rows, then the mask rows (ignored when alpha is present).
    std::vector<Byte> dib(img, img + size);
    // 40 bytes are the DIB header; the height to be halved lies at byte 8 within it.
    if (dib.size() < 40) throw EInvalidGraphic(SInvalidIcon);
    LONG h = 0;
    std::memcpy(&h, dib.data() + 8, 4);
    // The stored height counts colour and mask rows together: 64 means an image of 32 rows. The
    // change is made in a copy of the data.
    h /= 2;
    std::memcpy(dib.data() + 8, &h, 4);
    if (!ReadDib(dib.data(), dib.size(), p)) throw EInvalidGraphic(SInvalidIcon);
  }
  FromPixels(p);
}

// Writes one image as PNG, laid out as LoadFromStream expects it, with the image right after the
// 22 bytes of header and entry.
void TIcon::SaveToStream(TStream* stream) {
  TBytes png = WritePng(pixels_);
  TBytes out{0, 0, 1, 0, 1, 0};
  // The size fields are single bytes, in which 0 stands for 256; larger sides are written as 0
  // too.
  out.push_back(static_cast<Byte>(pixels_.width >= 256 ? 0 : pixels_.width));
  out.push_back(static_cast<Byte>(pixels_.height >= 256 ? 0 : pixels_.height));
  // No palette, a reserved byte, then 1 plane and 32 bits per pixel as two-byte values.
  for (Byte b : {0, 0, 1, 0, 32, 0}) out.push_back(b);
  // Length and offset follow as four bytes each, lowest first: a length of 300 is written as 44,
  // 1, 0, 0.
  for (std::size_t v : {png.size(), std::size_t{22}})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<Byte>(v >> (8 * i)));
  out.insert(out.end(), png.begin(), png.end());
  WriteAll(stream, out);
}

void TIcon::Draw(TCanvas* canvas, const TRect& rect) { DrawPixels(canvas, rect, pixels_); }

// Accepts any graphic by way of its pixels, so formats convert into each other without knowing one
// another.
void TPixelGraphic::Assign(TPersistent* source) {
  if (auto* g = dynamic_cast<TGraphic*>(source)) return FromPixels(g->ToPixels());
  TGraphic::Assign(source);
}

void TPixelGraphic::FromPixels(const PixelBuffer& pixels) {
  pixels_ = pixels;
  Changed();
}

// Crops or extends on the right; new columns are opaque white. The pixels go into a new buffer
// because the row length changes.
void TPixelGraphic::SetWidth(int width) {
  PixelBuffer p(std::max(width, 0), pixels_.height, 0xFFFFFFFF);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < std::min(p.width, pixels_.width); ++x) p.at(x, y) = pixels_.at(x, y);
  FromPixels(p);
}

// Crops or extends at the bottom, where new rows are opaque white.
void TPixelGraphic::SetHeight(int height) {
  PixelBuffer p(pixels_.width, std::max(height, 0), 0xFFFFFFFF);
  for (int y = 0; y < std::min(p.height, pixels_.height); ++y)
    for (int x = 0; x < p.width; ++x) p.at(x, y) = pixels_.at(x, y);
  FromPixels(p);
}

void TPixelGraphic::LoadFromStream(TStream* stream) {
  PixelBuffer p;
  // Decode, supplied by the concrete format, fills a local buffer, so a failure leaves the present
  // picture alone. The message names the class to show which format was expected.
  if (!Decode(ReadRest(stream), p)) throw EInvalidGraphic(Format(SUnknownImageData, {ClassName()}));
  FromPixels(p);
}

void TPixelGraphic::SaveToStream(TStream* stream) { WriteAll(stream, Encode(pixels_)); }

void TPixelGraphic::Draw(TCanvas* canvas, const TRect& rect) { DrawPixels(canvas, rect, pixels_); }

// ---- picture -----------------------------------------------------------------------------------------------

namespace {

struct FileFormat {
  AnsiString extension;
  AnsiString description;
  TClass graphicClass;
};

struct FileFormats {
  std::mutex mutex;
  std::vector<FileFormat> list;
};

FileFormats& Formats() {
  static FileFormats f;
  return f;
}

// RegisterFileFormat takes the registry's mutex, so this has to be called before locking it. If
// registration throws, call_once lets the next caller try again.
void EnsureStandardFormats() {
  static std::once_flag once;
  std::call_once(once, RegisterStandardImageFormats);
}

}  // namespace

// Lookups compare the whole extension, so each spelling has its own entry, as jpg and jpeg do for
// the same class.
void RegisterStandardImageFormats() {
  TPicture::RegisterFileFormat("bmp", "Bitmaps", TBitmap::StaticClass());
  TPicture::RegisterFileFormat("ico", "Symbole", TIcon::StaticClass());
  TPicture::RegisterFileFormat("png", "Portable Network Graphics", TPngImage::StaticClass());
  TPicture::RegisterFileFormat("jpg", "JPEG-Grafikdatei", TJPEGImage::StaticClass());
  TPicture::RegisterFileFormat("jpeg", "JPEG-Grafikdatei", TJPEGImage::StaticClass());
  TPicture::RegisterFileFormat("emf", "Erweiterte Metadateien", TMetafile::StaticClass());
  TPicture::RegisterFileFormat("wmf", "Metadateien", TMetafile::StaticClass());
}

// An extension has one entry: registering it again replaces the earlier class.
void TPicture::RegisterFileFormat(const AnsiString& extension, const AnsiString& description, TClass graphicClass) {
  // LoadFromFile casts the created object to TGraphic unchecked and depends on this test.
  if (!graphicClass || !graphicClass->InheritsFrom(TGraphic::StaticClass())) throw EInvalidCast(SInvalidCast);
  std::lock_guard lock(Formats().mutex);
  auto& list = Formats().list;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const FileFormat& f) { return SameText(f.extension, extension); }),
             list.end());
  list.push_back(FileFormat{extension, description, graphicClass});
}

// Removes all extensions of exactly this class; those registered for its descendants stay.
void TPicture::UnregisterGraphicClass(TClass graphicClass) {
  std::lock_guard lock(Formats().mutex);
  auto& list = Formats().list;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const FileFormat& f) { return f.graphicClass == graphicClass; }),
             list.end());
}

// Takes the extension with or without its leading dot and returns null when it is unknown.
TClass TPicture::GraphicClassOfExtension(std::string_view extension) {
  EnsureStandardFormats();
  if (!extension.empty() && extension[0] == '.') extension.remove_prefix(1);
  std::lock_guard lock(Formats().mutex);
  for (const FileFormat& f : Formats().list)
    if (SameText(f.extension, extension)) return f.graphicClass;
  return nullptr;
}

TPicture::~TPicture() { ReplaceGraphic(nullptr); }

// Takes ownership of the graphic. The new one is in place before the old one is freed, and
// OnChange comes last, so a listener does not meet a freed object.
void TPicture::ReplaceGraphic(TGraphic* graphic) {
  TGraphic* old = graphic_;
  graphic_ = graphic;
  if (graphic_) graphic_->OnChange = TNotifyEvent(this, &TPicture::GraphicChanged);
  if (old) old->Free();
  GraphicChanged(this);
}

void TPicture::GraphicChanged(TObject*) {
  if (OnChange) OnChange(this);
}

void TPicture::SetGraphic(TGraphic* graphic) {
  if (!graphic) return ReplaceGraphic(nullptr);
  // The picture stores its own copy, and the caller keeps the original. The copy is complete
  // before the old graphic is freed, so passing the picture's present graphic works, and an
  // exception in Assign leaves the picture as it was.
  TOwned<TGraphic> copy(static_cast<TGraphic*>(graphic->ClassType()->Create()));
  copy->Assign(graphic);
  ReplaceGraphic(copy.release());
}

// Asking for the bitmap changes the picture if it holds another kind of graphic or none: that
// graphic is freed and replaced by an empty bitmap. Check the graphic's class first if it must be
// kept.
TBitmap* TPicture::Bitmap() {
  if (!dynamic_cast<TBitmap*>(graphic_)) ReplaceGraphic(new TBitmap);
  return static_cast<TBitmap*>(graphic_);
}

// Null clears the picture, as does a source picture that holds no graphic.
void TPicture::Assign(TPersistent* source) {
  if (!source) return SetGraphic(nullptr);
  if (auto* p = dynamic_cast<TPicture*>(source)) return SetGraphic(p->graphic_);
  if (auto* g = dynamic_cast<TGraphic*>(source)) return SetGraphic(g);
  TPersistent::Assign(source);
}

// The extension alone chooses the class, whatever the file contains. The file is loaded into a
// separate object first, so a failed load keeps the present graphic.
void TPicture::LoadFromFile(std::string_view fileName) {
  AnsiString ext = ExtractFileExt(fileName);
  if (!ext.empty()) ext.erase(0, 1);
  TClass cls = GraphicClassOfExtension(ext);
  if (!cls) throw EInvalidGraphic(Format(SUnknownExtension, {ext}));
  TOwned<TGraphic> g(static_cast<TGraphic*>(cls->Create()));
  g->LoadFromFile(fileName);
  ReplaceGraphic(g.release());
}

// The format is that of the graphic's class, not of the file name's extension. Without a graphic
// no file is written.
void TPicture::SaveToFile(std::string_view fileName) {
  if (graphic_) graphic_->SaveToFile(fileName);
}

// Returns a new palette that the caller must delete, or null when the source is null or has no
// entries.
HPALETTE CopyPalette(HPALETTE palette) {
  // Asked for no entries and given no buffer, GetPaletteEntries returns the number of entries.
  const UINT count = palette ? GetPaletteEntries(palette, 0, 0, nullptr) : 0;
  if (!count) return nullptr;
  // LOGPALETTE ends in an array declared with one entry, so the real entries need extra memory
  // behind it.
  std::vector<Byte> bytes(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  auto* copy = new (bytes.data()) LOGPALETTE;
  copy->palNumEntries = static_cast<Word>(count);
  GetPaletteEntries(palette, 0, count, copy->palPalEntry);
  return CreatePalette(copy);
}

}  // namespace qz
