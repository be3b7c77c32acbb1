/*
 * Replaces the application's hint window with one that is measured, placed and painted from the
 * settings of a TFlatHint component. Creating that component installs the window class and the
 * hint timings; afterwards the component only holds colours, font and maximum width. On activation
 * the window looks the component up, measures the text, lets PlaceFlatHint choose position and
 * arrow, and shows itself. Paint then relies on the arrow stored at that moment, so activation has
 * to come first.
 */
#include "flatui/FlatHint.h"


#include <algorithm>

namespace qz {

namespace {

// The arrow's outline as offsets from its tip, drawn for the top-right corner: x runs from -7 to 0
// and y from 0 to 7. Paint mirrors the signs for the other three corners.
constexpr int kArrowPoints[18][2] = {{0, 0},  {0, 6},  {-1, 6}, {-1, 0}, {-6, 0},  {-6, 1},
                                     {-2, 1}, {-2, 4}, {-5, 7}, {-6, 7}, {-3, 4},  {-3, 3},
                                     {-6, 6}, {-7, 6}, {-3, 2}, {-4, 2}, {-7, 5},  {-7, 6}};

// Distance from a point to a rectangle (0 inside).
long long DistanceTo(const TRect& r, TPoint p) {
  // The result is the squared distance, which is enough for comparing. Right and bottom are
  // exclusive, so with right = 1920 a point at x = 1920 is already 1 away.
  long long dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
  long long dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
  return dx * dx + dy * dy;
}

}  // namespace

TFlatHint::TFlatHint(TComponent* owner) : TComponent(owner), font_(new TFont) {
  if (ComponentState().Contains(csDesigning)) return;
  Application->SetHintWindowClass(TFlatHintWindow::StaticClass());
  // The window class must be set before this. Two toggles run the setter twice and leave ShowHint
  // at the value it had.
  Application->SetShowHint(!Application->ShowHint());
  Application->SetShowHint(!Application->ShowHint());
  Application->OnShowHint = TShowHintEvent(this, &TFlatHint::ApplicationShowHint);
  Application->HintShortPause = 50;
  Application->HintPause = 500;
  Application->HintHidePause = 5000;
}

TFlatHint::~TFlatHint() {
  // The application has a single handler, which a flat hint created later takes over. Comparing
  // the instance keeps this destructor from clearing that other component's binding.
  if (Application && Application->OnShowHint.Instance() == this) Application->OnShowHint = nullptr;
}

void TFlatHint::ApplicationShowHint(AnsiString& hintStr, bool& canShow, THintInfo& hintInfo) {
  if (OnShowHint) OnShowHint(hintStr, canShow, hintInfo);
}

void TFlatHint::Publish(TPublisher<TFlatHint>& p) {
  p.Integer("ColorBackground", &TFlatHint::ColorBackground, &TFlatHint::SetColorBackground).Default(clWhite);
  p.Integer("ColorBorder", &TFlatHint::ColorBorder, &TFlatHint::SetColorBorder).Default(clBlack);
  p.Integer("ColorArrowBackground", &TFlatHint::ColorArrowBackground, &TFlatHint::SetColorArrowBackground)
      .Default(0x53D2FF);
  p.Integer("ColorArrow", &TFlatHint::ColorArrow, &TFlatHint::SetColorArrow).Default(clBlack);
  p.Integer("MaxHintWidth", &TFlatHint::MaxHintWidth, &TFlatHint::SetMaxHintWidth).Default(200);
  p.Object("Font", &TFlatHint::Font, &TFlatHint::SetFont);
  p.Event("OnShowHint", &TFlatHint::OnShowHint);
}

TFlatHint* FindFlatHint() {
  TFlatHint* found = nullptr;
  // The break leaves only the inner loop, so forms with a lower index overwrite earlier finds;
  // within a form the first component wins.
  for (int i = Screen->FormCount() - 1; i >= 0; --i) {
    TCustomForm* form = Screen->Forms(i);
    for (int j = 0; j < form->ComponentCount(); ++j)
      if (auto* hint = dynamic_cast<TFlatHint*>(form->Components(j))) {
        found = hint;
        break;
      }
  }
  return found;
}

TRect PlaceFlatHint(TPoint p, SIZE size, SIZE primaryScreen, const std::vector<TRect>& monitors, int& arrow) {
  const int halfW = primaryScreen.cx / 2, halfH = primaryScreen.cy / 2;
  const bool left = p.x < halfW, upper = p.y < halfH;
  arrow = upper ? (left ? 1 : 0) : (left ? 3 : 2);
  // Only arrow 1 puts the hint below and to the right of the cursor, where the usual pointer image
  // extends, hence the larger gap. On a 1920 x 1080 screen a 120 x 20 hint for the cursor at (100,
  // 100) starts at (112, 112); for (1900, 1070) it gets arrow 2 and starts at (1775, 1045).
  const int d = arrow == 1 ? 12 : 5;
  const int w = size.cx, h = size.cy;
  TRect r;
  r.left = left ? p.x + d : p.x - d - w;
  r.top = upper ? p.y + d : p.y - d - h;
  r.right = r.left + w;
  r.bottom = r.top + h;
  const TPoint corner{r.left, r.top};
  auto nearest = std::min_element(monitors.begin(), monitors.end(), [&](const TRect& a, const TRect& b) {
    return DistanceTo(a, corner) < DistanceTo(b, corner);
  });
  // With no monitors listed the position stays unclamped.
  if (nearest == monitors.end()) return r;
  const TRect& m = *nearest;
  // A hint larger than the monitor is cut to its size first, so that the shifts below can bring it
  // fully inside: at x = 1850 and 120 wide on a monitor ending at 1920 it moves to 1800.
  int cw = std::min(w, RectWidth(m)), ch = std::min(h, RectHeight(m));
  int x = r.left, y = r.top;
  if (y + ch > m.bottom) y = m.bottom - ch;
  if (x + cw > m.right) x = m.right - cw;
  if (x < m.left) x = m.left;
  if (y < m.top) y = m.top;
  return Bounds(x, y, cw, ch);
}

void TFlatHintWindow::CreateParams(TCreateParams& params) {
  THintWindow::CreateParams(params);
  // Paint draws its own frame, and without a system border the client area is as large as the size
  // computed in ActivateHint.
  params.Style &= ~WS_BORDER;
}

void TFlatHintWindow::ActivateHint(TRect rect, const AnsiString& hint) {
  SetCaption(hint);
  hint_ = FindFlatHint();
  // Without a flat hint on any form the window is neither sized nor shown here.
  if (!hint_) return;
  Canvas()->Font()->Assign(hint_->Font());
  // The 22 pixels are what Paint takes off the width: 14 for the strip, 2 for the frame and 3 on
  // each side of the text. A maximum of 200 therefore wraps the text at 178. The position in rect
  // has no effect, since only the measured width and height are used.
  TRect measure = Rect(rect.left, rect.top, rect.left + hint_->MaxHintWidth() - 22, rect.top);
  DrawText(Canvas()->Handle(), hint.data(), static_cast<int>(hint.size()), &measure,
           DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  const SIZE size{RectWidth(measure) + 22, RectHeight(measure) + 6};
  TPoint cursor;
  GetCursorPos(&cursor);
  std::vector<TRect> monitors;
  for (int i = 0; i < Screen->MonitorCount(); ++i) monitors.push_back(Screen->Monitors(i)->BoundsRect());
  const SIZE primary{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const TRect r = PlaceFlatHint(cursor, size, primary, monitors, arrow_);
  // The window goes on top without being activated, so the focus stays where the user is typing.
  SetWindowPos(Handle(), HWND_TOPMOST, r.left, r.top, RectWidth(r), RectHeight(r), SWP_SHOWWINDOW | SWP_NOACTIVATE);
  UpdateBounds();
  Invalidate();
}

void TFlatHintWindow::Paint() {
  // The flat hint found at activation may be gone since: paint only with one that still exists.
  TFlatHint* hint = FindFlatHint();
  // The stored pointer is only compared, never followed, because it may point to a destroyed
  // component.
  if (!hint || hint != hint_) return;
  TCanvas* c = Canvas();
  const TRect r = ClientRect();
  const bool stripLeft = arrow_ == 1 || arrow_ == 3;
  const TRect strip = stripLeft ? Rect(r.left + 1, r.top + 1, r.left + 15, r.bottom - 1)
                                : Rect(r.right - 15, r.top + 1, r.right - 1, r.bottom - 1);
  const TRect text = stripLeft ? Rect(r.left + 15, r.top + 1, r.right - 1, r.bottom - 1)
                               : Rect(r.left + 1, r.top + 1, r.right - 15, r.bottom - 1);
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(hint->ColorArrowBackground());
  c->FillRect(strip);
  c->Brush()->SetColor(hint->ColorBackground());
  c->FillRect(text);
  c->Brush()->SetColor(hint->ColorBorder());
  c->FrameRect(r);
  const bool right = arrow_ == 0 || arrow_ == 2, bottom = arrow_ == 2 || arrow_ == 3;
  // The tip sits equally far from the outer edge on both sides: in a window 120 wide it is at x =
  // 116 on the right and x = 3 on the left.
  const TPoint origin{right ? strip.right - 3 : strip.left + 2, bottom ? strip.bottom - 3 : strip.top + 2};
  TPoint points[18];
  for (int i = 0; i < 18; ++i)
    points[i] = {origin.x + (right ? kArrowPoints[i][0] : -kArrowPoints[i][0]),
                 origin.y + (bottom ? -kArrowPoints[i][1] : kArrowPoints[i][1])};
  c->Pen()->SetColor(hint->ColorArrow());
  c->Polyline(points);
  c->Font()->Assign(hint->Font());
  c->Brush()->SetStyle(bsClear);
  // The width left here is the one the text was measured with, and the flags match, so the lines
  // break in the same places.
  TRect area = Rect(text.left + 3, text.top + 1, text.right - 3, text.bottom - 1);
  const AnsiString caption = Caption();
  DrawText(c->Handle(), caption.data(), static_cast<int>(caption.size()), &area, DT_WORDBREAK | DT_NOPREFIX);
}

}  // namespace qz
