/*
 * Draws and measures menu captions by handing them to RenderMarkup with one shared set of compact
 * parameters. The TMenuHtml methods only forward to the free functions, and InstallMenuHtml makes
 * that class the one menus create.
 */
#include "htmlmarkup/UHTMLDraw.h"

#include "htmlmarkup/HTMLMarkup.h"

namespace qz {

namespace {

AnsiString Greyed(const AnsiString& caption, bool enabled) {
  return enabled ? caption : "<FONT COLOR=\"#808080\">" + caption + "</Font>";
}

// Accelerator marks go when the first '&' has two characters after it and no blank right after it.
AnsiString WithoutAccelerators(AnsiString caption) {
  auto at = caption.find('&');
  // "&Open" becomes "Open" and "R & D" stays as it is; "A&B" also stays, as only one character
  // follows the mark.
  if (at == AnsiString::npos || at + 2 >= caption.size() || caption[at + 1] == ' ') return caption;
  std::erase(caption, '&');
  return caption;
}

TMarkupParams MenuParams(const TRect& bounds, bool inSelection) {
  TMarkupParams p;
  p.Profile = TMarkupProfile::Compact;
  p.Bounds = bounds;
  p.URLColor = clBlue;
  p.HoverColor = 0;
  p.HoverFontColor = 0;
  p.ShadowColor = 0;
  p.ShadowOffset = -1;
  p.PointX = 0;
  p.PointY = 0;
  p.WrapWords = false;
  p.BlinkVisible = false;
  p.InSelection = inSelection;
  return p;
}

}  // namespace

bool TMenuHtml::DrawCaption(TMenuItem* item, TCanvas* canvas, const TRect& rect, const AnsiString& caption,
                            bool selected) {
  return DrawMenuHtml(canvas, item->Enabled(), caption, rect, selected);
}

bool TMenuHtml::MeasureCaption(TMenuItem* item, TCanvas* canvas, TRect& rect, const AnsiString& caption, int) {
  // Passing 0 selects the default width of 2000; the caller's last argument is ignored.
  return MeasureMenuHtml(canvas, item->Enabled(), caption, rect, 0);
}

bool DrawMenuHtml(TCanvas* canvas, bool enabled, const AnsiString& caption, const TRect& rect, bool selected) {
  TMarkupParams p = MenuParams(rect, selected);
  RenderMarkup(canvas, WithoutAccelerators(Greyed(caption, enabled)), p);
  return true;
}

bool MeasureMenuHtml(TCanvas* canvas, bool enabled, const AnsiString& caption, TRect& rect, int widthLimit) {
  TBitmap bitmap;
  bitmap.SetSize(1, 1);  // an empty bitmap has no device context to measure on
  // The scratch canvas must carry the menu's font, or the extent would belong to another one.
  bitmap.Canvas()->SetFont(canvas->Font());
  TMarkupParams p = MenuParams(TRect{0, 0, widthLimit > 0 ? widthLimit : 2000, 0}, false);
  // Nothing is painted in this mode; ExtentX and ExtentY are read from p after the call.
  p.MeasureOnly = true;
  RenderMarkup(bitmap.Canvas(), Greyed(caption, enabled), p);
  rect.right = rect.left + p.ExtentX;
  rect.bottom = rect.top + p.ExtentY;
  return true;
}

void InstallMenuHtml() {
  // Each call of this factory hands a new drawer to its caller, who owns it.
  MenuHtmlClass = []() -> std::unique_ptr<TAbstractMenuHtml> { return std::make_unique<TMenuHtml>(); };
  StartMenus();
}

}  // namespace qz
