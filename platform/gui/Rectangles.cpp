/*
 * Edge arithmetic on RECT values, where a null pointer makes either call return FALSE with nothing
 * written.
 */
#include "platform/gui/Rectangles.h"

#include <algorithm>

namespace qz {

BOOL InflateRect(RECT* rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left -= dx;
  rect->top -= dy;
  rect->right += dx;
  rect->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b) {
  if (!dest || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  // Rectangles that merely touch, such as 0..10 and 10..20, count as apart.
  if (r.left >= r.right || r.top >= r.bottom) r = RECT{};
  *dest = r;
  return r.right > r.left;
}

}  // namespace qz
