// Window regions: a window's shape limits where it paints and where the mouse finds it.
#include "platform/gui/QtBridge.h"
#include "platform/rtl/LastError.h"

#include <QGuiApplication>

namespace qz {

using namespace gui;

namespace gui {

// Takes the point relative to the window's own top-left corner, the origin the shape uses; without
// a shape the answer is true even outside the rectangle, so callers test that themselves.
bool InWindowShape(const Window* w, POINT windowPoint) {
  return !w->shape || w->shape->contains(QPoint(windowPoint.x, windowPoint.y));
}

// Intersects the shapes of the window and its ancestors, each moved into image coordinates. An
// empty optional means nothing limits the window, unlike an empty region, which hides it.
std::optional<QRegion> ShapeInImage(const Window* w) {
  std::optional<QRegion> result;
  for (; w; w = w->IsChild() ? Find(w->parent) : nullptr) {
    if (!w->shape) continue;
    QRegion r = w->shape->translated(ImageRectOfWindow(w).topLeft());
    result = result ? *result & r : r;
  }
  return result;
}

void SyncToolkitMask(Window* w) {
  static const bool masks = QGuiApplication::platformName() != QLatin1String("offscreen");
  if (!w->qt || !masks) return;
  w->qt->setMask(w->shape ? w->shape->translated(-w->frame.left(), -w->frame.top()) : QRegion());
}

}  // namespace gui

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  Window* w = Get(hwnd);
  if (!w) return 0;
  std::optional<QRegion> shape;
  if (region) {
    RegionObject* r = RegionOf(region);
    if (!r) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    // The region is copied before its handle is deleted: success uses up the caller's handle,
    // while both early failures leave it with the caller.
    shape = r->region;
    DeleteObject(region);
  }
  w->shape = std::move(shape);
  if (!w->IsChild()) SyncToolkitMask(w);
  if (redraw) {
    InvalidateParentArea(w);
    InvalidateWindowRegion(w, QRect(0, 0, w->Width(), w->Height()));
  }
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
  Window* w = Get(hwnd);
  RegionObject* r = RegionOf(region);
  if (!w || !r || !w->shape) return RGN_ERROR;
  r->region = *w->shape;
  return RegionKind(r->region);
}

}  // namespace qz
