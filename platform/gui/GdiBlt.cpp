// Raster operations: PatBlt, BitBlt, StretchBlt, TransparentBlt, AlphaBlend.
#include "platform/gui/GdiQt.h"

#include <algorithm>

namespace qz {

namespace {

// The third byte of a raster code is a truth table whose bit index is pattern * 4 + source * 2 +
// destination. The source matters only if some pair of entries two bits apart differs. SRCCOPY
// (0xCC) gives (0x33 ^ 0xCC) & 0x33 = 0x33, so true; PATCOPY (0xF0) gives (0x3C ^ 0xF0) & 0x33 =
// 0, so false.
bool UsesSource(DWORD rop) { return (((rop >> 2) ^ rop) & 0x00330000) != 0; }
// The same test for the pattern, whose entries lie four bits apart: PATCOPY gives (0x0F ^ 0xF0) &
// 0x0F = 0x0F, SRCCOPY gives (0x0C ^ 0xCC) & 0x0F = 0.
bool UsesPattern(DWORD rop) { return (((rop >> 4) ^ rop) & 0x000F0000) != 0; }

// The device rectangle of (x, y, w, h) and whether it is mirrored horizontally and vertically.
struct Placement {
  // Keeps its left and top edges first even when mirrored; the direction survives only in the two
  // flags.
  QRect rect;
  bool mirrorX = false;
  bool mirrorY = false;
};

// Maps both corners through the context's mapping, so a flip can come from a negative extent or
// from an axis that runs the other way. With one pixel per unit, x = 10 and w = 4 cover 10..13,
// while w = -4 covers 7..10. A zero extent puts the right edge before the left one, which makes
// the rectangle empty.
Placement Place(const DcState& s, int x, int y, int w, int h) {
  const QPoint a = ToDevice(s, x, y), b = ToDevice(s, x + w, y + h);
  Placement p;
  p.mirrorX = b.x() < a.x();
  p.mirrorY = b.y() < a.y();
  // A negative extent covers the pixels from x + width + 1 up to x.
  const int left = p.mirrorX ? b.x() + 1 : a.x(), right = p.mirrorX ? a.x() : b.x() - 1;
  const int top = p.mirrorY ? b.y() + 1 : a.y(), bottom = p.mirrorY ? a.y() : b.y() - 1;
  p.rect = QRect(QPoint(left, top), QPoint(right, bottom));
  return p;
}

// Source pixels converted for the destination: monochrome to colour takes the destination's text colour for
// black and its background colour for white; colour to monochrome makes the source's background colour white.
QImage ConvertDepth(QImage img, bool srcMono, COLORREF srcBk, const DcPainter& dest, const DcState& destState) {
  // Works in place on 32-bit pixels, so the image must already have been through SourceImage.
  // Equal depths pass unchanged.
  const bool destMono = dest.surface().mono;
  if (srcMono == destMono) return img;
  if (srcMono) {
    const QRgb fore = ToQRgb(destState.textColor), back = ToQRgb(destState.bkColor);
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      // Anything that is not pure black counts as white; the mask keeps the alpha byte out of the
      // test.
      for (int x = 0; x < img.width(); ++x) line[x] = (line[x] & 0xFFFFFF) ? back : fore;
    }
  } else {
    const QRgb key = ToQRgb(srcBk) & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) line[x] = (line[x] & 0xFFFFFF) == key ? 0xFFFFFFFF : 0xFF000000;
    }
  }
  return img;
}

// The operations QPainter can do by itself. For the others the empty result lets ApplyRop go on to
// its pattern and constant cases and finally to GenericRop, as with MERGECOPY.
std::optional<QPainter::CompositionMode> SimpleMode(DWORD rop) {
  switch (rop) {
    case SRCCOPY: return QPainter::CompositionMode_Source;
    case SRCPAINT: return QPainter::RasterOp_SourceOrDestination;
    case SRCAND: return QPainter::RasterOp_SourceAndDestination;
    case SRCINVERT: return QPainter::RasterOp_SourceXorDestination;
    case SRCERASE: return QPainter::RasterOp_SourceAndNotDestination;
    case NOTSRCCOPY: return QPainter::RasterOp_NotSource;
    case NOTSRCERASE: return QPainter::RasterOp_NotSourceAndNotDestination;
    case MERGEPAINT: return QPainter::RasterOp_NotSourceOrDestination;
    default: return std::nullopt;
  }
}

// Any of the 256 ternary raster operations, pixel by pixel, over the visible part of `rect`.
void GenericRop(DeviceContext& dc, DcPainter& dp, const QRect& rect, const QImage* src, DWORD rop) {
  const QRect area = rect & SurfaceRect(dp.surface());
  if (area.isEmpty()) return;
  QImage dst = GrabDevice(dc, area);
  if (dst.isNull()) {  // paper: white
    dst = QImage(area.size(), QImage::Format_RGB32);
    dst.fill(Qt::white);
  }
  dst = dst.convertToFormat(QImage::Format_RGB32);
  QImage pat(area.size(), QImage::Format_RGB32);
  // When the operation ignores the pattern, both pattern values select equal table entries, so
  // this black filling cannot change the result.
  pat.fill(Qt::black);
  if (UsesPattern(rop)) {
    QPainter pp(&pat);
    pp.setBackgroundMode(dp.p().backgroundMode());
    pp.setBackground(dp.p().background());
    // Pixel (0,0) of the pattern image is the area's top left corner, so the origin shifts by that
    // much to keep the pattern aligned with neighbouring fills: origin (0,0) with an area at (3,5)
    // becomes (-3,-5).
    pp.setBrushOrigin(QPoint(dc.state.brushOrg.x, dc.state.brushOrg.y) - area.topLeft());
    pp.fillRect(pat.rect(), dp.Brush(CurrentBrush(dc)));
  }
  // Skips the source pixels cut off by the clipping above: a rectangle starting at x = -5 with its
  // area at 0 reads the source from column 5.
  const QPoint srcOffset = area.topLeft() - rect.topLeft();
  const unsigned code = (rop >> 16) & 0xFF;
  for (int y = 0; y < area.height(); ++y) {
    auto* d = reinterpret_cast<quint32*>(dst.scanLine(y));
    const auto* p = reinterpret_cast<const quint32*>(pat.constScanLine(y));
    const auto* s = src ? reinterpret_cast<const quint32*>(src->constScanLine(y + srcOffset.y())) + srcOffset.x()
                        : nullptr;
    for (int x = 0; x < area.width(); ++x) {
      const quint32 pv = p[x], sv = s ? s[x] : 0, dv = d[x];
      quint32 out = 0;
      // Each set bit of the code adds one combination of pattern, source and destination, for 32
      // bits at once. MERGECOPY (0xC0) has bits 6 and 7 set: P & S & ~D together with P & S & D,
      // which is P & S.
      for (unsigned bit = 0; bit < 8; ++bit) {
        if (!((code >> bit) & 1)) continue;
        out |= ((bit & 4) ? pv : ~pv) & ((bit & 2) ? sv : ~sv) & ((bit & 1) ? dv : ~dv);
      }
      // The inverted terms also touch the top byte, so it is set back to opaque.
      d[x] = out | 0xFF000000;
    }
  }
  dp.p().setCompositionMode(QPainter::CompositionMode_Source);
  dp.p().drawImage(area.topLeft(), dst);
}

// Applies `rop` to `rect` (device coordinates) with a source image of the rectangle's size (or none).
void ApplyRop(DeviceContext& dc, DcPainter& dp, const QRect& rect, const QImage* src, DWORD rop) {
  QPainter& p = dp.p();
  if (!dp.surface().image && (rop == SRCCOPY || rop == PATCOPY)) {  // paper: copies draw over it
    if (src) p.drawImage(rect.topLeft(), *src);
    else p.fillRect(rect, dp.Brush(CurrentBrush(dc)));
    return;
  }
  if (auto mode = SimpleMode(rop); mode && src) {
    p.setCompositionMode(*mode);
    p.drawImage(rect.topLeft(), *src);
    return;
  }
  switch (rop) {
    case PATCOPY:
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillRect(rect, dp.Brush(CurrentBrush(dc)));
      return;
    case PATINVERT:
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.fillRect(rect, dp.Brush(CurrentBrush(dc)));
      return;
    case DSTINVERT:
      p.setCompositionMode(QPainter::RasterOp_NotDestination);
      // The mode inverts the destination whatever the fill colour is; black is only a filler.
      p.fillRect(rect, Qt::black);
      return;
    case BLACKNESS:
    case WHITENESS:
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillRect(rect, rop == BLACKNESS ? Qt::black : Qt::white);
      return;
    case 0x00AA0029:  // destination unchanged
      return;
    default: GenericRop(dc, dp, rect, src, rop);
  }
}

// The source rectangle of a context as an image scaled and mirrored to `target`.
QImage SourceImage(const QImage& grabbed, const Placement& dest, bool srcMirrorX, bool srcMirrorY, int stretchMode) {
  QImage img = grabbed;
  if (img.size() != dest.rect.size())
    img = img.scaled(dest.rect.size(), Qt::IgnoreAspectRatio,
                     stretchMode == HALFTONE ? Qt::SmoothTransformation : Qt::FastTransformation);
  // Flips on both sides cancel out; the image is turned only when exactly one side is mirrored.
  const bool mx = dest.mirrorX != srcMirrorX, my = dest.mirrorY != srcMirrorY;
  if (mx || my) img = img.mirrored(mx, my);
  return img.format() == QImage::Format_RGB32 ? img : img.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Returns a copy of its own, so later drawing does not alter it. The result is a null image when
// the context has no pixels to read, and callers such as GenericRop test for that.
QImage GrabDevice(DeviceContext& dc, const QRect& deviceRect) {
  Surface s;
  if (!SurfaceOf(dc, s) || !s.image) return QImage();
  // A DIB's rows can be written directly by the program, so the image is brought up to date before
  // it is copied.
  if (s.bitmap && s.bitmap->IsDib()) s.bitmap->Pull();
  return s.image->copy(deviceRect.translated(s.origin));
}

// StretchBlt for a source that is an image instead of a context. A negative width or height in
// `srcRect` mirrors the source. Having nothing to draw counts as success; only a bad context or
// surface returns FALSE.
BOOL BltImage(HDC dest, int x, int y, int width, int height, const QImage& src, const QRect& srcRect, bool srcMono,
              COLORREF srcBk, DWORD rop) {
  auto* d = DcOf(dest);
  if (!d) return FALSE;
  Surface probe;
  if (!SurfaceOf(*d, probe)) return FALSE;
  const Placement place = Place(d->state, x, y, width, height);
  DcPainter dp(*d);
  if (!dp.ok() || place.rect.isEmpty()) return TRUE;
  QImage img = src.copy(srcRect.normalized());
  img = ConvertDepth(SourceImage(img, place, srcRect.width() < 0, srcRect.height() < 0, d->state.stretchMode), srcMono,
                     srcBk, dp, d->state);
  ApplyRop(*d, dp, place.rect, &img, rop);
  return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  auto* d = DcOf(dc);
  // There is no source here, so an operation that needs one is refused.
  if (!d || UsesSource(rop)) return FALSE;
  Surface probe;
  if (!SurfaceOf(*d, probe)) return FALSE;
  const Placement place = Place(d->state, x, y, width, height);
  DcPainter dp(*d);
  if (dp.ok() && !place.rect.isEmpty()) ApplyRop(*d, dp, place.rect, nullptr, rop);
  return TRUE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop) {
  // Operations such as WHITENESS never look at `src`, so it may be null for them.
  if (!UsesSource(rop)) return PatBlt(dest, x, y, width, height, rop);
  auto* d = DcOf(dest);
  auto* s = DcOf(src);
  if (!d || !s) return FALSE;
  Surface destProbe, srcSurface;
  if (!SurfaceOf(*d, destProbe) || !SurfaceOf(*s, srcSurface)) return FALSE;
  const Placement from = Place(s->state, xSrc, ySrc, srcWidth, srcHeight);
  const Placement place = Place(d->state, x, y, width, height);
  if (from.rect.isEmpty()) return TRUE;
  // The source is copied before the painter on the destination opens, so overlapping areas of one
  // context, as in scrolling, are read with their old pixels.
  const QImage grabbed = GrabDevice(*s, from.rect);
  DcPainter dp(*d);
  if (!dp.ok() || place.rect.isEmpty()) return TRUE;
  // The stretch mode and text colour come from the destination, but the colour that turns white in
  // a monochrome target is the source's background.
  const QImage img = ConvertDepth(SourceImage(grabbed, place, from.mirrorX, from.mirrorY, d->state.stretchMode),
                                  srcSurface.mono, s->state.bkColor, dp, d->state);
  ApplyRop(*d, dp, place.rect, &img, rop);
  return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  if (!UsesSource(rop)) return PatBlt(dest, x, y, width, height, rop);
  auto* d = DcOf(dest);
  auto* s = DcOf(src);
  if (!d || !s) return FALSE;
  // The source extent is the destination's, in the source's own logical units.
  const double sx = ScaleX(d->state) / ScaleX(s->state), sy = ScaleY(d->state) / ScaleY(s->state);
  // With 2 pixels per unit in the destination and 1 in the source, a width of 10 asks for 20
  // source units; both sides are then 20 pixels and nothing is stretched.
  return StretchBlt(dest, x, y, width, height, src, xSrc, ySrc, static_cast<int>(std::lround(width * sx)),
                    static_cast<int>(std::lround(height * sy)), rop);
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, UINT transparent) {
  auto* d = DcOf(dest);
  auto* s = DcOf(src);
  // Unlike StretchBlt, negative extents are an error here and do not mirror.
  if (!d || !s || width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0) return FALSE;
  Surface destProbe, srcProbe;
  if (!SurfaceOf(*d, destProbe) || !SurfaceOf(*s, srcProbe)) return FALSE;
  const Placement from = Place(s->state, xSrc, ySrc, srcWidth, srcHeight);
  const Placement place = Place(d->state, x, y, width, height);
  QImage img = GrabDevice(*s, from.rect).convertToFormat(QImage::Format_ARGB32);
  const QRgb key = ToQRgb(transparent) & 0xFFFFFF;
  for (int row = 0; row < img.height(); ++row) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(row));
    // Only an exact match of the colour becomes transparent; other pixels are made opaque,
    // whatever their top byte held.
    for (int col = 0; col < img.width(); ++col) line[col] = (line[col] & 0xFFFFFF) == key ? 0 : line[col] | 0xFF000000;
  }
  DcPainter dp(*d);
  if (!dp.ok() || place.rect.isEmpty()) return TRUE;
  // Scaling follows the keying and takes the nearest pixel, so no edge pixels are mixed from kept
  // and left-out ones.
  if (img.size() != place.rect.size()) img = img.scaled(place.rect.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  dp.p().setCompositionMode(QPainter::CompositionMode_SourceOver);
  dp.p().drawImage(place.rect.topLeft(), img);
  return TRUE;
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, BLENDFUNCTION blend) {
  auto* d = DcOf(dest);
  auto* s = DcOf(src);
  if (!d || !s || width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0 || blend.BlendOp != AC_SRC_OVER)
    return FALSE;
  Surface destProbe, srcProbe;
  if (!SurfaceOf(*d, destProbe) || !SurfaceOf(*s, srcProbe)) return FALSE;
  const Placement from = Place(s->state, xSrc, ySrc, srcWidth, srcHeight);
  const Placement place = Place(d->state, x, y, width, height);
  QImage img = GrabDevice(*s, from.rect);
  // Without this flag the pixels keep the format they were read in, and only the constant alpha
  // below is asked for.
  if (blend.AlphaFormat & AC_SRC_ALPHA) {
    // The alpha bytes of 32-bit bitmaps are kept as they are: read them as premultiplied pixels.
    img = QImage(img.constBits(), img.width(), img.height(), img.bytesPerLine(),
                 QImage::Format_ARGB32_Premultiplied)
              .copy();
  }
  DcPainter dp(*d);
  if (!dp.ok() || place.rect.isEmpty()) return TRUE;
  if (img.size() != place.rect.size()) img = img.scaled(place.rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  dp.p().setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Multiplies with any alpha of the pixels: 255 leaves them as they are, 128 draws at about half
  // strength, 0 draws nothing visible.
  dp.p().setOpacity(blend.SourceConstantAlpha / 255.0);
  dp.p().drawImage(place.rect.topLeft(), img);
  return TRUE;
}

}  // namespace qz
