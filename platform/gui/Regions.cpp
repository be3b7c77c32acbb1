// Regions (exact lists of rectangles) and the clip region of device contexts.
#include "platform/gui/GdiQt.h"

#include <QPainterPath>

namespace qz {

namespace {

// Accepts edges in either order. Passing width and height keeps right and bottom exclusive: (10,
// 0, 4, 5) becomes a rectangle at x 4, 6 wide and 5 high.
QRect NormalRect(int l, int t, int r, int b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  return QRect(l, t, r - l, b - t);
}

}  // namespace

int RegionKind(const QRegion& region) {
  if (region.isEmpty()) return NULLREGION;
  return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The creators below all end here. The new object passes to RegisterObject, and the caller holds
// just the handle.
HRGN CreateRegion(const QRegion& region) {
  auto r = std::make_unique<RegionObject>();
  r->region = region;
  return RegisterObject(std::move(r));
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return CreateRegion(QRegion(NormalRect(left, top, right, bottom)));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (!points || count < 2) return nullptr;
  QPolygon poly(count);
  for (int i = 0; i < count; ++i) poly[i] = QPoint(points[i].x, points[i].y);
  return CreateRegion(QRegion(poly, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
  const QRect rc = NormalRect(left, top, right, bottom);
  // An empty rectangle still yields a valid handle, to an empty region, so the caller does not
  // mistake it for a failure.
  if (rc.isEmpty()) return CreateRegion(QRegion());
  QPainterPath path;
  // The caller gives the full width and height of the corner ellipse while Qt wants radii, so a
  // width of 10 becomes a radius of 5.
  path.addRoundedRect(QRectF(rc), std::abs(width) / 2.0, std::abs(height) / 2.0);
  return CreateRegion(QRegion(path.toFillPolygon().toPolygon()));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  return CreateRegion(QRegion(NormalRect(left, top, right, bottom), QRegion::Ellipse));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
  return rect ? CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  auto* r = RegionOf(region);
  if (!r) return FALSE;
  r->region = QRegion(NormalRect(left, top, right, bottom));
  return TRUE;
}

// The destination may also be one of the sources, since each operation finishes its result before
// assigning it. An unknown mode leaves the destination as it was.
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  auto* d = RegionOf(dest);
  auto* a = RegionOf(src1);
  // A copy ignores src2, which may then be null or invalid; reusing the first source lets the
  // shared check below pass.
  auto* b = mode == RGN_COPY ? a : RegionOf(src2);
  if (!d || !a || !b) return RGN_ERROR;
  switch (mode) {
    case RGN_AND: d->region = a->region.intersected(b->region); break;
    case RGN_OR: d->region = a->region.united(b->region); break;
    case RGN_XOR: d->region = a->region.xored(b->region); break;
    case RGN_DIFF: d->region = a->region.subtracted(b->region); break;
    case RGN_COPY: d->region = a->region; break;
    default: return RGN_ERROR;
  }
  return RegionKind(d->region);
}

BOOL PtInRegion(HRGN region, int x, int y) {
  auto* r = RegionOf(region);
  return r && r->region.contains(QPoint(x, y));
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
  auto* r = RegionOf(region);
  return r && rect && r->region.intersects(NormalRect(rect->left, rect->top, rect->right, rect->bottom));
}

int GetRgnBox(HRGN region, RECT* rect) {
  auto* r = RegionOf(region);
  if (!r || !rect) return RGN_ERROR;
  *rect = r->region.isEmpty() ? RECT{} : FromQRect(r->region.boundingRect());
  return RegionKind(r->region);
}

int OffsetRgn(HRGN region, int dx, int dy) {
  auto* r = RegionOf(region);
  if (!r) return RGN_ERROR;
  r->region.translate(dx, dy);
  return RegionKind(r->region);
}

// An invalid handle equals nothing, not even another invalid one.
BOOL EqualRgn(HRGN a, HRGN b) {
  auto* ra = RegionOf(a);
  auto* rb = RegionOf(b);
  return ra && rb && ra->region == rb->region;
}

// An invalid handle and an empty region both give an empty list, so callers cannot tell them apart
// here.
std::vector<RECT> GetRegionRects(HRGN region) {
  std::vector<RECT> rects;
  if (auto* r = RegionOf(region)) {
    for (const QRect& rc : r->region) rects.push_back(FromQRect(rc));
  }
  return rects;
}

// ---- painting regions (region coordinates are logical in MM_TEXT) ---------------------------------------------

namespace {

// Maps the region rectangle by rectangle, because ToDeviceRect converts one rectangle at a time,
// and unites the results.
QRegion DeviceRegion(const DcState& s, const QRegion& logical) {
  QRegion out;
  for (const QRect& rc : logical) out += ToDeviceRect(s, FromQRect(rc));
  return out;
}

// The common path of the painting calls: checks the handles, opens a painter and gives the
// callback the region in device coordinates. If the painter is not ready, nothing is drawn but the
// result is still TRUE.
template <class F>
BOOL PaintRegion(HDC dc, HRGN region, F&& paint) {
  auto* d = DcOf(dc);
  auto* r = RegionOf(region);
  if (!d || !r) return FALSE;
  // Only the success of this lookup matters; the surface itself is not used here.
  Surface probe;
  if (!SurfaceOf(*d, probe)) return FALSE;
  DcPainter dp(*d);
  if (dp.ok()) paint(*d, dp, DeviceRegion(d->state, r->region));
  return TRUE;
}

}  // namespace

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
  auto* b = BrushOf(brush);
  if (!b) return FALSE;
  return PaintRegion(dc, region, [&](DeviceContext&, DcPainter& dp, const QRegion& rgn) {
    dp.p().setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QBrush qb = dp.Brush(b);
    for (const QRect& rc : rgn) dp.p().fillRect(rc, qb);
  });
}

// Unlike FillRgn, this leaves the composition mode as DcPainter set it up and uses the brush
// selected in the context.
BOOL PaintRgn(HDC dc, HRGN region) {
  auto* d = DcOf(dc);
  if (!d) return FALSE;
  auto* b = CurrentBrush(*d);
  return PaintRegion(dc, region, [&](DeviceContext&, DcPainter& dp, const QRegion& rgn) {
    const QBrush qb = dp.Brush(b);
    for (const QRect& rc : rgn) dp.p().fillRect(rc, qb);
  });
}

BOOL InvertRgn(HDC dc, HRGN region) {
  return PaintRegion(dc, region, [&](DeviceContext&, DcPainter& dp, const QRegion& rgn) {
    // This raster operation flips the destination bits and ignores the source, so the black below
    // has no effect on the result. Inverting the same region twice restores it.
    dp.p().setCompositionMode(QPainter::RasterOp_NotDestination);
    for (const QRect& rc : rgn) dp.p().fillRect(rc, Qt::black);
  });
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height) {
  auto* b = BrushOf(brush);
  // Both sizes must be at least 1, as they are also the steps of the loops below, and a step of 0
  // would never end.
  if (!b || width < 1 || height < 1) return FALSE;
  return PaintRegion(dc, region, [&](DeviceContext&, DcPainter& dp, const QRegion& rgn) {
    // The frame is the region minus the region shrunk by the frame's width and height.
    QRegion inner = rgn;
    // Each loop visits three offsets, so a pixel stays in inner only if it is covered by all nine
    // shifted copies. For a span of 0..10 and a width of 2, the copies at -2..8 and 2..12 leave
    // 2..8, hence a frame 2 pixels thick on both sides.
    for (int dx = -width; dx <= width; dx += width)
      for (int dy = -height; dy <= height; dy += height) inner &= rgn.translated(dx, dy);
    dp.p().setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QBrush qb = dp.Brush(b);
    for (const QRect& rc : rgn.subtracted(inner)) dp.p().fillRect(rc, qb);
  });
}

// ---- clipping ------------------------------------------------------------------------------------------------------

namespace {

// The context's whole drawing area in device coordinates (clip regions never reach beyond it).
QRegion DeviceArea(DeviceContext& d) {
  Surface s;
  if (!SurfaceOf(d, s)) return QRegion();
  if (d.memory) return QRegion(s.image->rect());
  // Shifting by the negated origin makes the area relative to the context's own origin, the same
  // space in which the clip is stored.
  return QRegion(d.deviceClip.translated(-d.origin));
}

// The stored clip may reach beyond the drawing area; it is cut to that area only when queried, so
// the kind describes what can really be drawn.
int ClipKind(DeviceContext& d) {
  return RegionKind(d.state.clip ? *d.state.clip & DeviceArea(d) : DeviceArea(d));
}

}  // namespace

// The region's coordinates are taken as device coordinates without mapping, whereas
// IntersectClipRect and ExcludeClipRect map their logical rectangles first.
int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
  auto* d = DcOf(dc);
  if (!d) return RGN_ERROR;
  auto* r = RegionOf(region);
  if (!r) {
    // A null handle with RGN_COPY removes the clip. A handle that is not null but names no region
    // is an error, as is null with another mode.
    if (region || mode != RGN_COPY) return RGN_ERROR;
    d->state.clip.reset();
    return ClipKind(*d);
  }
  // Without a clip the whole drawing area is the starting point, so RGN_DIFF can cut a hole in it.
  const QRegion current = d->state.clip ? *d->state.clip : DeviceArea(*d);
  switch (mode) {
    case RGN_AND: d->state.clip = current.intersected(r->region); break;
    case RGN_OR: d->state.clip = current.united(r->region); break;
    case RGN_XOR: d->state.clip = current.xored(r->region); break;
    case RGN_DIFF: d->state.clip = current.subtracted(r->region); break;
    case RGN_COPY: d->state.clip = r->region; break;
    default: return RGN_ERROR;
  }
  return ClipKind(*d);
}

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  auto* d = DcOf(dc);
  if (!d) return RGN_ERROR;
  const QRegion rect(ToDeviceRect(d->state, RECT{left, top, right, bottom}));
  d->state.clip = (d->state.clip ? *d->state.clip : DeviceArea(*d)) & rect;
  return ClipKind(*d);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  auto* d = DcOf(dc);
  if (!d) return RGN_ERROR;
  const QRegion rect(ToDeviceRect(d->state, RECT{left, top, right, bottom}));
  d->state.clip = (d->state.clip ? *d->state.clip : DeviceArea(*d)).subtracted(rect);
  return ClipKind(*d);
}

int OffsetClipRgn(HDC dc, int dx, int dy) {
  auto* d = DcOf(dc);
  if (!d) return RGN_ERROR;
  if (d->state.clip) {
    // Subtracting the mapped zero point cancels the origin and leaves just the scaled distance. If
    // the mapping doubles and adds 5, a dx of 3 gives 11 - 5 = 6.
    const QPoint delta = ToDevice(d->state, dx, dy) - ToDevice(d->state, 0, 0);
    d->state.clip->translate(delta);
  }
  return ClipKind(*d);
}

int GetClipBox(HDC dc, RECT* rect) {
  auto* d = DcOf(dc);
  if (!d || !rect) return RGN_ERROR;
  const QRegion visible = d->state.clip ? *d->state.clip & DeviceArea(*d) : DeviceArea(*d);
  if (visible.isEmpty()) {
    *rect = RECT{};
    return NULLREGION;
  }
  const QRect box = visible.boundingRect();
  // Both corners are mapped back separately and then sorted, because an axis may run the other way
  // in logical units. The far corner is start plus size, since QRect::right() is one less than the
  // exclusive edge.
  const QPoint a = ToLogical(d->state, box.left(), box.top());
  const QPoint b = ToLogical(d->state, box.left() + box.width(), box.top() + box.height());
  *rect = RECT{std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y())};
  return RegionKind(visible);
}

// Returns 1 with the clip copied into the region, 0 with the region untouched when no clip is set,
// and -1 for a bad handle. The copy is in device coordinates and not cut to the drawing area.
int GetClipRgn(HDC dc, HRGN region) {
  auto* d = DcOf(dc);
  auto* r = RegionOf(region);
  if (!d || !r) return -1;
  if (!d->state.clip) return 0;
  r->region = *d->state.clip;
  return 1;
}

BOOL PtVisible(HDC dc, int x, int y) {
  auto* d = DcOf(dc);
  if (!d) return FALSE;
  const QRegion visible = d->state.clip ? *d->state.clip & DeviceArea(*d) : DeviceArea(*d);
  return visible.contains(ToDevice(d->state, x, y));
}

// Partial overlap is enough. The rectangle is mapped first because the clip is held in device
// coordinates.
BOOL RectVisible(HDC dc, const RECT* rect) {
  auto* d = DcOf(dc);
  if (!d || !rect) return FALSE;
  const QRegion visible = d->state.clip ? *d->state.clip & DeviceArea(*d) : DeviceArea(*d);
  return visible.intersects(ToDeviceRect(d->state, *rect));
}

}  // namespace qz
