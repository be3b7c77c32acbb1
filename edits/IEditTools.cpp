/*
 * Gives edit controls and grids their common drawing, measuring and text-checking routines.
 * InitEditControls fills the shared state (bitmap, gradient colours, short date format) and has to
 * run before SharedEditBitmap returns a bitmap. The arrow windows are made once by
 * CreateMoveArrows, then each ShowMoveArrows call toggles them from the state the grid keeps in
 * TMoveArrows. The bitmap routines read pixels from 24-bit copies, so a destination may also be a
 * source. Date texts go through ParseDateParts before they are rewritten, and number texts are
 * classified by ScanNumber, whose kind decides whether the Fit routines pad, cut or refuse.
 */
#include "edits/IEditTools.h"

#include "platform/controls/DragImageList.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/DateTime.h"
#include "platform/gui/Rectangles.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"

#include <cmath>
#include <memory>

namespace qz {

TColor GradientStart = clWhite;
TColor GradientEnd = clBtnFace;

namespace {

// The holder is built on first use and handed out by reference, so InitEditControls can fill the
// same pointer SharedEditBitmap reads.
std::unique_ptr<TBitmap>& SharedBitmapHolder() {
  static std::unique_ptr<TBitmap> bitmap;
  return bitmap;
}

// Indexed by the arrow's kind; the points are relative to the arrow window's top-left corner, and
// CreateWnd passes exactly seven per outline.
constexpr POINT kArrowOutlines[4][7] = {
    {{5, 0}, {10, 5}, {7, 5}, {7, 9}, {3, 9}, {3, 5}, {0, 5}},
    {{3, 0}, {7, 0}, {7, 4}, {9, 4}, {5, 8}, {1, 4}, {3, 4}},
    {{0, 3}, {0, 7}, {4, 7}, {4, 10}, {8, 5}, {4, 0}, {4, 3}},
    {{0, 5}, {4, 10}, {4, 7}, {8, 7}, {8, 3}, {4, 3}, {4, 0}},
};
constexpr int kArrowSize = 11;  // the outlines' bounding box

// Takes screen coordinates. SWP_NOSIZE makes the two zero sizes irrelevant, and SWP_NOACTIVATE
// keeps the focus where it is while a move is going on.
void PlaceArrow(TArrowWindow* arrow, int x, int y, bool show) {
  SetWindowPos(arrow->Handle(), HWND_TOPMOST, x, y, 0, 0,
               SWP_NOSIZE | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

// The band around the drop line in screen coordinates.
TRect MoveBand(const TMoveArrows& m) {
  TPoint tl = m.Grid->ClientToScreen(TPoint{m.TargetRect.left, m.TargetRect.top});
  TPoint br = m.Grid->ClientToScreen(TPoint{m.TargetRect.right, m.TargetRect.bottom});
  // For a column move the drop line lies on the target's right edge when moving forward or past
  // the end, otherwise on its left: from 2 to 5 it is br.x, from 5 to 2 it is tl.x.
  const bool farEdge = (m.FromIndex < m.ToIndex && m.FromIndex > 0) || m.AfterLast;
  TRect band;
  if (m.Kind == 1) {
    int y = farEdge ? tl.y + (br.y - tl.y) / 2 : br.y - (br.y - tl.y) / 2;
    band = TRect{tl.x - 8, y - 4, br.x + 8, y + 4};
  } else {
    int x = farEdge ? br.x : tl.x;
    band = TRect{x - 4, tl.y - 8, x + 4, br.y + 8};
  }
  // With this extra pixel the band is 10 thick, which puts the arrow tips on the line. For a
  // column line at x = 200 the band starts at 195, and the up and down arrows have their tip 5
  // pixels in, at 200.
  InflateRect(&band, 1, 1);
  return band;
}

// The drag image keeps showing when it does not meet the band.
void CheckDragImage(TMoveArrows& m, const TRect& band) {
  // The flag is only ever cleared here, never set, so after a miss the grid has to set it again to
  // get the hide and show events back.
  if (!m.HideDragImage || !m.DragImages || !m.DragImages->Dragging()) return;
  TPoint pos = m.DragImages->DragPosition();
  TPoint hot = m.DragImages->GetHotSpot();
  // The drag position is where the hot spot sits, so the image's corner is found by subtracting
  // it.
  TRect image{pos.x - hot.x, pos.y - hot.y, pos.x - hot.x + m.DragImages->Width(),
              pos.y - hot.y + m.DragImages->Height()};
  TRect common;
  if (!IntersectRect(&common, &image, &band)) m.HideDragImage = false;
}

// Each call flips the state: when the arrows are shown it only hides them, whatever the new target
// is. Moving them to another target therefore takes two calls, one to hide and one to show.
void ToggleArrows(TMoveArrows& m, const TRect& band) {
  auto& a = m.Arrows;
  if (m.Shown) {
    for (TArrowWindow* arrow : a) PlaceArrow(arrow, band.left, band.top, false);
    m.Shown = false;
    return;
  }
  // Nothing is shown, and Shown stays false, without a row or column move, without a target or
  // when the target is the source.
  if ((m.Kind != 1 && m.Kind != 2) || m.ToIndex == m.FromIndex || m.ToIndex < 0) return;
  if (m.Kind == 1) {
    PlaceArrow(a[2], band.left, band.top, true);
    // The left-pointing outline is 10 pixels high but has its tip at x = 0, so starting 10 before
    // the band's right end puts the tip one pixel inside the target's right edge. The other pair
    // is hidden in case the last move was of the other kind.
    PlaceArrow(a[3], band.right - 10, band.top, true);
    PlaceArrow(a[0], band.left, band.top, false);
    PlaceArrow(a[1], band.left, band.top, false);
  } else {
    PlaceArrow(a[1], band.left, band.top, true);
    PlaceArrow(a[0], band.left, band.bottom - 10, true);
    PlaceArrow(a[2], band.left, band.top, false);
    PlaceArrow(a[3], band.left, band.top, false);
  }
  m.Shown = true;
}

// A 24-bit copy to read pixels from (the source may be the destination itself).
std::unique_ptr<TBitmap> Copy24(TBitmap* source) {
  auto copy = std::make_unique<TBitmap>();
  copy->Assign(source);
  copy->SetPixelFormat(pf24bit);
  return copy;
}

// Valid only for a pf24bit bitmap: three bytes per pixel in the order blue, green, red. The
// coordinates are not checked, so callers keep them inside the bitmap.
Byte* Pixel(TBitmap* bitmap, int x, int y) { return static_cast<Byte*>(bitmap->ScanLine(y)) + 3 * x; }

COLORREF PixelColor(TBitmap* bitmap, int x, int y) {
  const Byte* p = Pixel(bitmap, x, y);
  return RGB(p[2], p[1], p[0]);
}

void SetPixelColor(Byte* p, COLORREF c) {
  p[0] = GetBValue(c);
  p[1] = GetGValue(c);
  p[2] = GetRValue(c);
}

// The top four bits of the input choose the result's high half and the range chain chooses its low
// half. Both stay at or below 15, so the sum cannot exceed 255.
Byte Posterize(Byte b) {
  static constexpr Byte high[16] = {7, 8, 8, 9, 0, 9, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15};
  Byte low = b < 20 ? 11 : b < 40 ? 4 : b < 70 ? 5 : b < 90 ? 14 : b < 100 ? 13 : b < 110 ? 6 : b < 130 ? 5
           : b < 150 ? 13 : b < 190 ? 6 : b < 210 ? 14 : 7;
  return static_cast<Byte>(16 * high[b >> 4] + low);
}

// Averages one channel over the pixel and its four direct neighbours. Neighbours outside the
// bitmap are clamped to the edge, so the pixel in a corner counts three times. The sum is at most
// 1275, and dividing by 5 brings it back into a byte.
Byte Blurred(TBitmap* src, int x, int y, int channel) {
  const int w = src->Width(), h = src->Height();
  int sum = Pixel(src, x, y)[channel] + Pixel(src, std::max(x - 1, 0), y)[channel] +
            Pixel(src, std::min(x + 1, w - 1), y)[channel] + Pixel(src, x, std::max(y - 1, 0))[channel] +
            Pixel(src, x, std::min(y + 1, h - 1))[channel];
  return static_cast<Byte>(sum / 5);
}

// Reads from src and writes to out, which must not be the same memory: the blur needs neighbours
// that have not been changed yet. Modes without a case of their own, 2 among them, copy the pixel.
void EffectPixel(TBitmap* src, Byte* out, int x, int y, int mode, COLORREF key) {
  const Byte* in = Pixel(src, x, y);
  switch (mode) {
    case 0:
      // Only the red channel decides: pixels with red above 174 are kept, the rest become one flat
      // grey.
      if (in[2] > 174) std::copy(in, in + 3, out);
      else SetPixelColor(out, RGB(120, 120, 120));
      break;
    case 1:
      out[2] = in[2] / 2;
      out[1] = in[1] / 2;
      out[0] = in[0] == 0 ? 66 : in[0] == 255 ? 189 : in[0];
      break;
    case 3:
      for (int c = 0; c < 3; ++c) out[c] = static_cast<Byte>(255 - in[c]);
      break;
    case 4:
      for (int c = 0; c < 3; ++c) out[c] = Posterize(in[c]);
      break;
    case 5:
      // The parity test makes a checkerboard: pixels with an odd x + y are kept, and only those
      // with an even sum can take the dark blue.
      if (in[0] == GetBValue(key) || in[1] == GetGValue(key) || in[2] == GetRValue(key) || (x + y) % 2 == 1)
        std::copy(in, in + 3, out);
      else SetPixelColor(out, RGB(8, 36, 107));
      break;
    case 6:
      for (int c = 0; c < 3; ++c) out[c] = Blurred(src, x, y, c);
      break;
    default:
      std::copy(in, in + 3, out);
  }
}

// percent is the weight of c and must lie in 0 to 100, or the cast may wrap. With c = 200, d = 100
// and 25 percent: (5000 + 7500) / 100 = 125.
Byte Mix(Byte c, Byte d, int percent) { return static_cast<Byte>((c * percent + d * (100 - percent)) / 100); }

// Expects digits only. The test after each digit keeps v far from overflowing, and a group too
// large for int becomes 0, which ParseDateParts refuses as a day or a month.
int DecimalGroup(std::string_view digits) {
  long long v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    if (v > 0x7FFFFFFF) return 0;
  }
  return static_cast<int>(v);
}

// 24 becomes 2024, 75 becomes 1975 and 123 becomes 2123; from 1000 on the year stays as typed. The
// result has at least four digits, so NormalizeDateText need not pad it.
int ExpandYear(int year) {
  if (year < 50) return year + 2000;
  if (year < 100) return year + 1900;
  if (year < 1000) return year + 2000;
  return year;
}

}  // namespace

// ---- arrows -----------------------------------------------------------------------------------------------

TArrowWindow::TArrowWindow(TWinControl* grid, int kind) : TPanel(grid), kind_(kind) {
  SetVisible(false);
  SetColor(clRed);
  SetBounds(0, 0, kArrowSize, kArrowSize);
  SetParent(grid);
}

void TArrowWindow::CreateParams(TCreateParams& params) {
  TPanel::CreateParams(params);
  // The style is replaced, not extended: as a popup instead of a child window the arrow takes
  // screen coordinates and can stick out over the grid's edge.
  params.Style = WS_POPUP;
  params.ExStyle |= WS_EX_NOACTIVATE;  // the moving grid keeps the focus
}

void TArrowWindow::CreateWnd() {
  TPanel::CreateWnd();
  // Set here because a region belongs to one window handle and is lost when the handle is
  // recreated. The system owns the region after the call, so it must not be deleted.
  SetWindowRgn(Handle(), CreatePolygonRgn(kArrowOutlines[kind_], 7, WINDING), TRUE);
}

void CreateMoveArrows(std::array<TArrowWindow*, 4>& arrows, TWinControl* grid) {
  for (int kind = 0; kind < 4; ++kind) {
    // Filled slots are kept, so the call may be repeated without making second arrows.
    if (!arrows[kind]) arrows[kind] = new TArrowWindow(grid, kind);
  }
}

void ShowMoveArrows(TMoveArrows& moveArrows) {
  const TRect band = MoveBand(moveArrows);
  CheckDragImage(moveArrows, band);
  // Read after CheckDragImage, which may have cleared the flag, and kept in a local so that the
  // hide and show events around the drawing use the same decision.
  const bool hide = moveArrows.HideDragImage;
  if (hide && moveArrows.OnHideDragImage) moveArrows.OnHideDragImage(moveArrows.Grid);
  ToggleArrows(moveArrows, band);
  if (hide && moveArrows.OnShowDragImage) moveArrows.OnShowDragImage(moveArrows.Grid);
}

// ---- start-up ---------------------------------------------------------------------------------------------

TBitmap* SharedEditBitmap() { return SharedBitmapHolder().get(); }

void InitEditControls() {
  // A second call keeps the existing bitmap, so pointers handed out by SharedEditBitmap stay
  // valid; the colours and the date format are set again each time.
  if (!SharedBitmapHolder()) {
    SharedBitmapHolder() = std::make_unique<TBitmap>();
    SharedBitmapHolder()->SetPixelFormat(pf24bit);
  }
  GradientStart = static_cast<TColor>(RGB(255, 255, 255));
  GradientEnd = static_cast<TColor>(ColorToRGB(clSilver));
  // The separator is built into the format here, so DateSeparator must have its final value before
  // this call. With '.' the result is dd.mm.yyyy.
  ShortDateFormat = Format("dd%0:smm%0:syyyy", {DateSeparator});
}

// ---- drawing ----------------------------------------------------------------------------------------------

void IEditTools::DrawGradient(TCanvas* canvas, TColor fromColor, TColor toColor, int steps, const TRect& rect,
                              bool horizontal) {
  // At least one step, since the band size and the channel values are divided by it.
  steps = std::max(steps, 1);
  const COLORREF from = ColorToRGB(fromColor), to = ColorToRGB(toColor);
  canvas->Pen()->SetMode(pmCopy);
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(psSolid);
  canvas->Brush()->SetStyle(bsSolid);
  const double g = static_cast<double>(horizontal ? RectWidth(rect) : RectHeight(rect)) / steps;
  // Colour of band n, rounded: from 255 to 192 in 4 steps, band 1 is 255 - 16 = 239 and band 3 is
  // 255 - 47 = 208.
  auto channel = [steps](int start, int end, int n) {
    return static_cast<Byte>(start + static_cast<int>(std::nearbyint(static_cast<double>(n) * (end - start) / steps)));
  };
  // One pixel more than the rounded band size, so neighbouring bands overlap instead of leaving
  // gaps. For 100 pixels in 8 steps g is 12.5 and size 13, and the first bands start at 0, 12 and
  // 25.
  const int size = static_cast<int>(std::nearbyint(g)) + 1;
  for (int n = 0; n < steps; ++n) {
    TColor c = static_cast<TColor>(RGB(channel(GetRValue(from), GetRValue(to), n),
                                       channel(GetGValue(from), GetGValue(to), n),
                                       channel(GetBValue(from), GetBValue(to), n)));
    canvas->Pen()->SetColor(c);
    canvas->Brush()->SetColor(c);
    const int offset = static_cast<Word>(std::nearbyint(n * g));
    if (horizontal) {
      canvas->Rectangle(rect.left + offset, rect.top, rect.left + offset + size, rect.bottom);
    } else if (RectWidth(rect) <= 1) {
      canvas->MoveTo(rect.left, rect.top + offset);
      canvas->LineTo(rect.left, rect.top + offset + size);
    } else {
      canvas->Rectangle(rect.left, rect.top + offset, rect.right, rect.top + offset + size);
    }
  }
}

HRGN CreateEmptyRegion() { return CreateRectRgn(0, 0, 0, 0); }

void SetRectRegion(HRGN region, const TRect& rect) { SetRectRgn(region, rect.left, rect.top, rect.right, rect.bottom); }

namespace {

// Cuts the inner rectangle out of the outer one. The caller owns the returned region and has to
// delete it.
HRGN FrameRegion(const TRect& r, int width) {
  HRGN outer = CreateRectRgnIndirect(&r);
  HRGN inner = CreateRectRgn(r.left + width, r.top + width, r.right - width, r.bottom - width);
  CombineRgn(outer, outer, inner, RGN_DIFF);
  DeleteObject(inner);
  return outer;
}

}  // namespace

void DrawDragFrames(HDC dc, const TRect* oldRect, const TRect* newRect, int width) {
  if (!oldRect && !newRect) return;
  // With one rectangle missing, only the other's frame is inverted: this starts a drag (no old
  // one) or ends it (no new one).
  HRGN frames = FrameRegion(oldRect ? *oldRect : *newRect, width);
  if (oldRect && newRect) {
    HRGN second = FrameRegion(*newRect, width);
    // Where the old and new frames overlap the pixels are already inverted and must stay so. The
    // exclusive or leaves them out, and one blit then erases the old frame and draws the new one.
    CombineRgn(frames, frames, second, RGN_XOR);
    DeleteObject(second);
  }
  // Saving the device context lets RestoreDC bring back the caller's clip region. SelectClipRgn
  // works on a copy, so frames still has to be deleted at the end.
  int saved = SaveDC(dc);
  SelectClipRgn(dc, frames);
  RECT box;
  GetClipBox(dc, &box);
  HBRUSH brush = CreateSolidBrush(RGB(153, 153, 153));
  HGDIOBJ old = SelectObject(dc, brush);
  PatBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, PATINVERT);
  SelectObject(dc, old);
  RestoreDC(dc, saved);
  DeleteObject(brush);
  DeleteObject(frames);
}

// The margin applies only when the popup is pushed back from the bottom or right edge. With a
// desktop bottom of 1080, y = 950, height 200 and margin 5, y becomes 875 and bit 1 is set. Moves
// caused by the top or left edge set no bit.
int FitToDesktop(TPoint& p, int width, int height, TPoint margin, const TRect& desktop) {
  int moved = 0;
  p.y = std::max(p.y, desktop.top);
  if (p.y + height > desktop.bottom) {
    p.y = desktop.bottom - height - margin.y;
    moved |= 1;
  }
  p.x = std::max(p.x, desktop.left);
  if (p.x + width > desktop.right) {
    p.x = desktop.right - width - margin.x;
    moved |= 2;
  }
  return moved;
}

int FitToDesktop(TPoint& p, int width, int height, TPoint margin) {
  return FitToDesktop(p, width, height, margin, Screen->DesktopRect());
}

// ---- fonts ------------------------------------------------------------------------------------------------

namespace {

// On false tm holds nothing usable, which is why the callers return 0 then. The old font is
// selected back before the device context is released.
bool WindowFontMetrics(HWND window, TFont* font, TEXTMETRIC& tm) {
  HDC dc = GetDC(window);
  if (!dc) return false;
  HGDIOBJ old = SelectObject(dc, font->Handle());
  bool ok = GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return ok;
}

// With a canvas the font argument is ignored and the canvas's own font counts; without one the
// text is measured on the screen's device context.
SIZE MeasureText(TFont* font, const AnsiString& s, TCanvas* canvas) {
  if (canvas) return canvas->TextExtent(s);
  SIZE size{};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font->Handle());
  GetTextExtentPoint32(dc, s.c_str(), static_cast<int>(s.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size;
}

// Walks ownership, not the parent chain: a control is found through the component that owns it.
// Components that are not controls are skipped along with all they own.
bool AnyControlDragging(TComponent* owner) {
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    auto* control = dynamic_cast<TControl*>(owner->Components(i));
    if (!control) continue;
    if (control->Dragging()) return true;
    if (control->ControlStyle().Contains(csAcceptsControls) && AnyControlDragging(control)) return true;
  }
  return false;
}

}  // namespace

bool IsAnyControlDragging() { return Application && AnyControlDragging(Application); }

int MaxCharWidth(HWND window, TFont* font) {
  TEXTMETRIC tm;
  return WindowFontMetrics(window, font, tm) ? tm.tmMaxCharWidth : 0;
}

int FontHeight(HWND window, TFont* font) {
  TEXTMETRIC tm;
  return WindowFontMetrics(window, font, tm) ? tm.tmHeight : 0;
}

int TextHeight(TFont* font, const AnsiString& s, TCanvas* canvas) { return MeasureText(font, s, canvas).cy; }
int TextWidth(TFont* font, const AnsiString& s, TCanvas* canvas) { return MeasureText(font, s, canvas).cx; }

// ---- bitmaps ----------------------------------------------------------------------------------------------

void DrawBitmapAt(TCanvas* canvas, TBitmap* bitmap, const TRect& rect, bool stretch, bool transparent) {
  if (!bitmap) return;
  // This changes the bitmap itself, and the setting stays after the drawing.
  bitmap->SetTransparent(transparent);
  if (stretch) canvas->StretchDraw(rect, bitmap);
  else canvas->Draw(rect.left, rect.top, bitmap);
}

void DrawTransparentBitmap(HDC dc, TBitmap* bitmap, const TRect& rect, bool stretch, TColor transparentColor) {
  if (!bitmap || bitmap->Empty()) return;
  const int w = bitmap->Width(), h = bitmap->Height();
  COLORREF key = ColorToRGB(transparentColor);
  // The temporary copy lives until the end of this statement, long enough because PixelColor
  // returns a value and not a pointer.
  if (key == RGB(255, 255, 255)) key = PixelColor(Copy24(bitmap).get(), 0, h - 1);
  TransparentBlt(dc, rect.left, rect.top, stretch ? RectWidth(rect) : w, stretch ? RectHeight(rect) : h,
                 bitmap->Canvas()->Handle(), 0, 0, w, h, key);
}

void BitmapEffect(TBitmap* source, TBitmap* dest, int mode, TColor transparentColor) {
  // Copied before dest is touched, so dest may be the source itself and the blur still reads
  // unchanged pixels.
  std::unique_ptr<TBitmap> src = Copy24(source);
  dest->SetPixelFormat(pf24bit);
  if (dest != source) dest->SetSize(src->Width(), src->Height());
  if (src->Empty()) return;
  COLORREF key = ColorToRGB(transparentColor);
  // White stands for the top-left pixel here, unlike the bottom-left one in DrawTransparentBitmap.
  // Only mode 5 uses the key.
  if (key == RGB(255, 255, 255)) key = PixelColor(src.get(), 0, 0);
  for (int y = 0; y < src->Height(); ++y) {
    for (int x = 0; x < src->Width(); ++x) EffectPixel(src.get(), Pixel(dest, x, y), x, y, mode, key);
  }
}

// percent is the weight of source, or of the plain colour when source is null. Both inputs are
// copied before result is resized, so result may be either of them. The result has the smaller
// width and height of the two.
void BlendBitmap(TBitmap* dest, TBitmap* source, TBitmap* result, int percent, TColor color) {
  std::unique_ptr<TBitmap> d = Copy24(dest);
  std::unique_ptr<TBitmap> s = source ? Copy24(source) : nullptr;
  const int w = s ? std::min(s->Width(), d->Width()) : d->Width();
  const int h = s ? std::min(s->Height(), d->Height()) : d->Height();
  result->SetPixelFormat(pf24bit);
  result->SetSize(w, h);
  const COLORREF plain = static_cast<COLORREF>(color) & 0xFFFFFF;
  const COLORREF key = (s && plain == RGB(255, 255, 255)) ? PixelColor(s.get(), 0, 0) : plain;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Byte* dp = Pixel(d.get(), x, y);
      Byte* out = Pixel(result, x, y);
      COLORREF c = s ? PixelColor(s.get(), x, y) : plain;
      // Source pixels in the key colour are transparent: the destination pixel goes through
      // unmixed.
      if (s && c == key) {
        std::copy(dp, dp + 3, out);
        continue;
      }
      out[0] = Mix(GetBValue(c), dp[0], percent);
      out[1] = Mix(GetGValue(c), dp[1], percent);
      out[2] = Mix(GetRValue(c), dp[2], percent);
    }
  }
}

// ---- date texts -------------------------------------------------------------------------------------------

int DaysPerMonth(int year, int month) {
  // Leap years repeat every 400 years.
  return DaysInAMonth(static_cast<Word>(year % 400), static_cast<Word>(month));
}

// A value of 0 means no date and gives an empty text. The result is true in either case.
bool DateTimeToEditText(AnsiString& s, TDateEditKind kind, TDateTime value) {
  if (value == 0) {
    s.clear();
    return true;
  }
  const char* pattern = kind == dkDate ? "dd%0:smm%0:syyyy" : "dd%0:smm%0:syyyy hh%1:snn%1:sss";
  s = FormatDateTime(Format(pattern, {DateSeparator, TimeSeparator}), value);
  return true;
}

// Any run of characters other than digits separates groups, so "1.2.24" and "1/2/24" both give 1,
// 2, 24 and zeros for the time. Fewer than three or more than six groups fail.
bool ParseDateParts(std::string_view text, std::array<int, 6>& parts) {
  parts.fill(0);
  int groups = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (groups == 6) return false;
    parts[groups++] = DecimalGroup(text.substr(i, end - i));
    i = end;
  }
  if (groups < 3) return false;
  const int day = parts[0], month = parts[1], year = parts[2];
  // The month is checked first, so DaysPerMonth gets only 1 to 12. The year is still as typed,
  // which is enough for 29 February: 96 and 1996 are both leap years, as are 24 and 2024.
  return month >= 1 && month <= 12 && day != 0 && day <= DaysPerMonth(year, month);
}

bool NormalizeDateText(std::string_view text, AnsiString& s, TDateEditKind kind) {
  std::array<int, 6> p;
  // s is left as it was when the text is refused.
  if (!ParseDateParts(text, p)) return false;
  // dd.mm.y[ hh:nn:ss] with the system's separators, written directly: this runs on every exit check.
  s.clear();
  // Builds the digits from the back, at least one even for 0, then pads with zeros to width. With
  // '.' as separator "5/3/24" becomes 05.03.2024; time parts not typed come out as 00.
  const auto put = [&s](int value, int width) {  // value >= 0
    char digits[12];
    char* const end = digits + sizeof(digits);
    char* d = end;
    do {
      *--d = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    for (int pad = width - static_cast<int>(end - d); pad > 0; --pad) s.push_back('0');
    while (d != end) s.push_back(*d++);
  };
  put(p[0], 2);
  s.push_back(DateSeparator);
  put(p[1], 2);
  s.push_back(DateSeparator);
  put(ExpandYear(p[2]), 0);
  if (kind == dkDateTime) {
    s.push_back(' ');
    put(p[3], 2);
    s.push_back(TimeSeparator);
    put(p[4], 2);
    s.push_back(TimeSeparator);
    put(p[5], 2);
  }
  return true;
}

// ---- number texts -----------------------------------------------------------------------------------------

namespace {

// Running state of one scan; part is the index into the arrays and moves from 0 to 1 at the
// separator and to 2 at the exponent sign.
struct NumberScan {
  int digits[3] = {};  // integer, fraction, exponent (at most 30 each)
  bool sign[3] = {};
  bool negativeExponent = false;
  long long integer = 0;
  int part = 0;
};

bool ScanChar(NumberScan& n, char c) {
  if (c == '+' || c == '-') {
    if (n.sign[n.part] || n.digits[n.part] > 0) return false;
    n.sign[n.part] = true;
    if (n.part == 2) n.negativeExponent = c == '-';
    return true;
  }
  if (c >= '0' && c <= '9') {
    // Digits after the 30th are accepted but no longer counted.
    if (n.digits[n.part] == 30) return true;
    ++n.digits[n.part];
    // Accumulating stops once the value exceeds 32 bits: it is then already over ScanNumber's
    // limit, and long long cannot overflow.
    if (n.part == 0 && n.integer <= 0xFFFFFFFFLL) n.integer = n.integer * 10 + (c - '0');
    return true;
  }
  if (c == DecimalSeparator) {
    if (n.part != 0) return false;
    n.part = 1;
    return true;
  }
  if (c == 'E' || c == 'e') {
    // An exponent needs a digit directly before it in the same part: "1e5" passes, "e5" and "1.e5"
    // do not.
    if (n.part == 2 || n.digits[n.part] == 0) return false;
    n.part = 2;
    return true;
  }
  return false;
}

}  // namespace

int ScanNumber(std::string_view text, int& decimals, int& length) {
  decimals = length = 0;
  NumberScan n;
  for (char c : text) {
    if (!ScanChar(n, c)) return 0;
  }
  const int whole = n.digits[0], fraction = n.digits[1], exponent = n.digits[2];
  if (n.part == 2) {
    if (exponent == 0) return 0;
    length = whole + (fraction > 0 ? fraction + 1 : 0) + exponent;
    decimals = n.negativeExponent ? fraction + exponent : std::max(fraction - exponent, 0);
    return 3;
  }
  if (n.part == 1) {
    decimals = fraction;
    length = whole + 1 + fraction;
    // With two CurrencyDecimals "12.345" gives 3 decimals, length 6 and kind 2, while "12.5" gives
    // 1, 4 and kind 4.
    return fraction > CurrencyDecimals ? 2 : 4;
  }
  // A negative integer may be one larger in size: "-2147483648" passes, "2147483648" does not.
  // Only a leading '-' can be found here, as ScanChar refuses a sign after digits.
  const long long limit = n.sign[0] && text.find('-') != std::string_view::npos ? 0x80000000LL : 0x7FFFFFFFLL;
  if (whole == 0 || n.integer > limit) return 0;
  length = whole;
  return 1;
}

bool IsIntegerText(std::string_view s) {
  int d, l;
  return ScanNumber(s, d, l) == 1;
}

bool IsNumberText(std::string_view s) {
  int d, l;
  return ScanNumber(s, d, l) != 0;
}

bool IsIntegerWithin(std::string_view s, int maxDigits) {
  int d, l;
  // The sign is not counted but leading zeros are: "-123" and "007" both have three digits.
  return ScanNumber(s, d, l) == 1 && (maxDigits == -1 || l <= maxDigits);
}

namespace {

// Appends zeros (after a separator for an integer) up to `count` decimals.
void PadDecimals(AnsiString& s, int kind, int decimals, int count) {
  if (count <= decimals) return;
  // Other kinds already contain a separator. With count 2, "7" becomes "7.00" and "7.5" becomes
  // "7.50".
  if (kind == 1) s += DecimalSeparator;
  s.append(static_cast<std::size_t>(count - decimals), '0');
}

}  // namespace

bool FitDecimals(AnsiString& s, int count, int maxLength) {
  int decimals, length;
  const int kind = ScanNumber(s, decimals, length);
  if (kind != 0 && (maxLength == -1 || length <= maxLength) && (count == -1 || decimals <= count)) {
    // Zeros after an exponent would change the number, so kind 3 stays as typed. The length was
    // checked before padding, so the added zeros do not count against maxLength.
    if (kind != 3 && count > 0) PadDecimals(s, kind, decimals, count);
    return true;
  }
  if (kind == 2 && count != -1 && decimals > count) {
    // Cuts without rounding: "1.239" with count 2 becomes "1.23".
    s.resize(s.find(DecimalSeparator) + 1 + static_cast<std::size_t>(count));
    return true;
  }
  return false;
}

bool FitCurrencyDecimals(AnsiString& s, int maxDecimals, int maxLength) {
  int decimals, length;
  const int kind = ScanNumber(s, decimals, length);
  const bool lengthOk = maxLength == -1 || length <= maxLength;
  // Texts with an exponent are refused. maxDecimals matters only for kind 2, the one with more
  // than CurrencyDecimals decimals; it is accepted unpadded or refused, never cut.
  const bool fits = ((kind == 1 || kind == 4) && lengthOk) || (kind == 2 && lengthOk && decimals <= maxDecimals);
  if (fits && kind != 2) PadDecimals(s, kind, decimals, CurrencyDecimals);
  return fits;
}

}  // namespace qz
