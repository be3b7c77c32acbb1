// THTMLHintWindow: the grid's hint window, its hint rendered as mini-markup.
#include "grid/ExtStringGrid.h"

#include "platform/os/Version.h"

namespace qz {

namespace {

// Measures and paints hints through one routine, Render, so both use the same font and markup
// settings. ActivateHint stores the hint as caption along with its measured size, then places and
// shows the window. Paint takes the text and its height from there, so it depends on ActivateHint
// having run.
constexpr int kHintWrapWidth = 1008;

}  // namespace

void THTMLHintWindow::CreateParams(TCreateParams& params) {
  THintWindow::CreateParams(params);
  params.Style &= ~static_cast<DWORD>(WS_BORDER);
  OSVERSIONINFO version;
  // Drop shadows need Windows XP (5.1) or later: 5.0 fails the test, 6.0 passes.
  if (GetVersionEx(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
      (version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion >= 1)))
    params.WindowClass.style |= CS_DROPSHADOW;
}

// Callers read the measured size back from p, in ExtentX and ExtentY.
void THTMLHintWindow::Render(const AnsiString& text, const TRect& bounds, bool measure, bool wrap, TMarkupParams& p) {
  p.Bounds = bounds;
  p.MeasureOnly = measure;
  p.WrapWords = wrap;
  p.ShadowColor = static_cast<TColor>(0x808080);
  p.HoverColor = p.HoverFontColor = clNone;
  p.URLColor = static_cast<TColor>(0xFF0000);
  p.ShadowOffset = 1;
  Canvas()->Font()->Assign(Font());
  RenderMarkup(Canvas(), text, p);
}

TRect THTMLHintWindow::CalcHintRect(int maxWidth, const AnsiString& hint, void*) {
  TMarkupParams p;
  Render(hint, TRect{0, 0, maxWidth, 65535}, true, true, p);
  return TRect{0, 0, p.ExtentX, p.ExtentY};
}

void THTMLHintWindow::ActivateHint(TRect rect, const AnsiString& hint) {
  SetCaption(hint);
  TMarkupParams p;
  Render(hint, TRect{rect.left, rect.top, rect.left + kHintWrapWidth, rect.top + 65535}, true, true, p);
  textWidth_ = p.ExtentX;
  textHeight_ = p.ExtentY;
  const int width = textWidth_ + 16, height = textHeight_ + 4;
  // On a screen 1920 wide, a hint 100 wide at 1900 would end at 2000, so it moves to 1818, two
  // pixels short of the edge.
  const int left = rect.left + width > Screen->Width() ? Screen->Width() - 2 - width : rect.left;
  const int top = rect.top + height > Screen->Height() ? Screen->Height() - 2 - height : rect.top;
  rect = TRect{left, top, left + width, top + height};
  // SWP_NOACTIVATE shows the hint without taking the focus from the active window.
  SetWindowPos(Handle(), HWND_TOPMOST, rect.left, rect.top, RectWidth(rect), RectHeight(rect),
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  UpdateBounds();
  Invalidate();
}

void THTMLHintWindow::Paint() {
  const TRect r = ClientRect();
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(r);
  canvas->Pen()->SetColor(cl3DLight);
  canvas->MoveTo(r.left, r.bottom - 2);
  canvas->LineTo(r.left, r.top);
  canvas->LineTo(r.right - 1, r.top);
  canvas->Pen()->SetColor(cl3DDkShadow);
  canvas->MoveTo(r.left, r.bottom - 1);
  canvas->LineTo(r.right - 1, r.bottom - 1);
  // LineTo leaves out its end point, so the line aims one pixel above the top to cover the corner.
  canvas->LineTo(r.right - 1, r.top - 1);
  // Centres the text vertically: a text 13 high in a client area 17 high starts 2 below the top.
  const int top = r.top + (RectHeight(r) - textHeight_) / 2;
  SetBkMode(canvas->Handle(), TRANSPARENT);
  TMarkupParams p;
  Render(Caption(), TRect{r.left + 4, top, r.right - 4, top + textHeight_ + 8}, false, false, p);
}

}  // namespace qz
