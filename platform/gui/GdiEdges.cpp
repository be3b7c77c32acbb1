// The classic 3D look: DrawEdge and DrawFrameControl.
#include "platform/gui/GdiQt.h"

#include <algorithm>

namespace qz {

namespace {

// Resolves a COLOR_* index through the painter, so on a monochrome surface each system colour
// comes out black or white.
QColor Sys(const DcPainter& dp, int index) { return dp.Color(GetSysColor(index)); }

// Holds COLOR_* indices, not colours; Sys turns them into colours when something is drawn.
struct EdgeColors {
  int outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
};

// Picks the indices for both rings of an edge. BF_MONO is tested before BF_FLAT, and both return
// before `edge` is looked at. A ring that `edge` doesn't ask for still gets the sunken colours
// here, so callers must test BDR_OUTER and BDR_INNER before using them.
EdgeColors ColorsFor(UINT edge, UINT flags) {
  if (flags & BF_MONO) return {COLOR_WINDOWFRAME, COLOR_WINDOWFRAME, COLOR_WINDOW, COLOR_WINDOW};
  if (flags & BF_FLAT) return {COLOR_BTNSHADOW, COLOR_BTNSHADOW, COLOR_BTNFACE, COLOR_BTNFACE};
  // BF_SOFT exchanges the top-left colours of the two rings: a raised edge then has its highlight
  // on the outer ring and the lighter face tone inside. The bottom-right colours stay the same.
  const bool soft = flags & BF_SOFT;
  EdgeColors c{};
  if (edge & BDR_RAISEDOUTER)
    c.outerTopLeft = soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT, c.outerBottomRight = COLOR_3DDKSHADOW;
  else
    c.outerTopLeft = soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW, c.outerBottomRight = COLOR_BTNHIGHLIGHT;
  if (edge & BDR_RAISEDINNER)
    c.innerTopLeft = soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT, c.innerBottomRight = COLOR_BTNSHADOW;
  else
    c.innerTopLeft = soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW, c.innerBottomRight = COLOR_3DLIGHT;
  return c;
}

// One pixel border on the sides in `flags`; the top-left colour stops short of the far corners. Shrinks r.
void Border(DcPainter* dp, QRect& r, UINT flags, int topLeft, int bottomRight) {
  // An empty rectangle is neither drawn nor shrunk, so a second ring on a rectangle the first one
  // used up does nothing.
  if (r.width() <= 0 || r.height() <= 0) return;
  // A null painter skips the drawing only; the rectangle still shrinks, which lets DrawEdge report
  // an adjusted rectangle without an active painter.
  if (dp) {
    QPainter& p = dp->p();
    const QColor tl = Sys(*dp, topLeft), br = Sys(*dp, bottomRight);
    // The far pixel is given up only when the adjoining side is drawn too. With all sides on a 10
    // x 10 rectangle, left and top are 9 pixels long and right and bottom 10, so the shared
    // corners take the bottom-right colour.
    if (flags & BF_LEFT) p.fillRect(QRect(r.left(), r.top(), 1, r.height() - ((flags & BF_BOTTOM) ? 1 : 0)), tl);
    if (flags & BF_TOP) p.fillRect(QRect(r.left(), r.top(), r.width() - ((flags & BF_RIGHT) ? 1 : 0), 1), tl);
    if (flags & BF_RIGHT) p.fillRect(QRect(r.right(), r.top(), 1, r.height()), br);
    if (flags & BF_BOTTOM) p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), br);
  }
  r.adjust((flags & BF_LEFT) ? 1 : 0, (flags & BF_TOP) ? 1 : 0, (flags & BF_RIGHT) ? -1 : 0,
           (flags & BF_BOTTOM) ? -1 : 0);
}

// Draws from the outside in: each Border call shrinks r by the sides in `flags`, so the inner ring
// lands within the outer one. On return r is the area inside the edge.
void EdgeOnPainter(DcPainter* dp, QRect& r, UINT edge, UINT flags) {
  const EdgeColors c = ColorsFor(edge, flags);
  if (edge & BDR_OUTER) Border(dp, r, flags, c.outerTopLeft, c.outerBottomRight);
  if (edge & BDR_INNER) Border(dp, r, flags, c.innerTopLeft, c.innerBottomRight);
  // Fills only what the rings have left, so this must follow them.
  if ((flags & BF_MIDDLE) && dp && r.width() > 0 && r.height() > 0)
    dp->p().fillRect(r, Sys(*dp, (flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
}

// Draws a single line from corner to corner in the bottom-right colour of the outer ring, or of
// the inner ring when no outer one is asked for. The rectangle is not shrunk.
void DiagonalEdge(DcPainter& dp, const QRect& r, UINT edge, UINT flags) {
  const EdgeColors c = ColorsFor(edge, flags);
  // The side flags name the corner where the line ends: top and right, or bottom and left, both
  // lie on the rising diagonal. Other combinations give the falling one.
  const bool rising = (flags & (BF_TOP | BF_RIGHT)) == (BF_TOP | BF_RIGHT) ||
                      (flags & (BF_BOTTOM | BF_LEFT)) == (BF_BOTTOM | BF_LEFT);
  const int color = (edge & BDR_OUTER) ? c.outerBottomRight : c.innerBottomRight;
  dp.p().setPen(QPen(Sys(dp, color), 1));
  if (rising)
    dp.p().drawLine(r.bottomLeft(), r.topRight());
  else
    dp.p().drawLine(r.topLeft(), r.bottomRight());
}

// Converts the two corners separately, so the mapping mode applies to position and size alike. The
// far corner is left + width because a RECT excludes its right and bottom, while QRect::right() is
// the last pixel inside. Negative sizes left by shrinking are clamped to zero.
RECT ToLogicalRect(const DcState& s, const QRect& r) {
  const QPoint a = ToLogical(s, r.left(), r.top());
  const QPoint b = ToLogical(s, r.left() + std::max(0, r.width()), r.top() + std::max(0, r.height()));
  return RECT{a.x(), a.y(), b.x(), b.y()};
}

// ---- frame controls ----------------------------------------------------------------------------------------

QRect CenteredSquare(const QRect& r) {
  const int size = std::min(r.width(), r.height());
  return QRect(r.left() + (r.width() - size) / 2, r.top() + (r.height() - size) / 2, size, size);
}

// The classic 7 x 7 tick, three pixels thick, centred in r.
void Tick(QPainter& p, const QRect& r, const QColor& color) {
  // Top row of each column's three-pixel bar. Column 2 starts at row 4 and ends at row 6, the
  // lowest row, which makes the tick 7 high. The size is fixed and does not follow r.
  static constexpr int kTop[7] = {2, 3, 4, 3, 2, 1, 0};
  const int x0 = r.left() + (r.width() - 7) / 2, y0 = r.top() + (r.height() - 7) / 2;
  for (int x = 0; x < 7; ++x) p.fillRect(QRect(x0 + x, y0 + kTop[x], 1, 3), color);
}

// The way the tip of the arrow points.
enum class Direction { Up, Down, Left, Right };

// A filled arrow head centred in r.
void Arrow(QPainter& p, const QRect& r, Direction dir, const QColor& color) {
  // Number of one-pixel strips from tip to base, at least one. A 16 x 16 area gives 17 / 4 = 4
  // strips, with lengths of 1, 3, 5 and 7 pixels.
  const int depth = std::max(1, (std::min(r.width(), r.height()) + 1) / 4);
  const int cx = r.left() + (r.width() - 1) / 2, cy = r.top() + (r.height() - 1) / 2;
  for (int i = 0; i < depth; ++i) {
    const int half = i;
    // Strip i is 2 * i + 1 long, so i = 0 is the tip. Up and Left count away from the top or left
    // end, Down and Right from the opposite end.
    switch (dir) {
      case Direction::Up: p.fillRect(QRect(cx - half, cy - depth / 2 + i, 2 * half + 1, 1), color); break;
      case Direction::Down: p.fillRect(QRect(cx - half, cy + depth / 2 - i, 2 * half + 1, 1), color); break;
      case Direction::Left: p.fillRect(QRect(cx - depth / 2 + i, cy - half, 1, 2 * half + 1), color); break;
      case Direction::Right: p.fillRect(QRect(cx + depth / 2 - i, cy - half, 1, 2 * half + 1), color); break;
    }
  }
}

// A push-button face: raised, or pushed (black and shadow frame). Returns the inside.
QRect ButtonFace(DcPainter& dp, QRect r, UINT state) {
  if (state & DFCS_FLAT) {
    EdgeOnPainter(&dp, r, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_FLAT | BF_MIDDLE);
  } else if (state & (DFCS_PUSHED | DFCS_CHECKED)) {
    Border(&dp, r, BF_RECT, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
    Border(&dp, r, BF_RECT, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
    dp.p().fillRect(r, Sys(dp, COLOR_BTNFACE));
  } else {
    EdgeOnPainter(&dp, r, EDGE_RAISED, BF_RECT | BF_SOFT | BF_MIDDLE);
  }
  return r;
}

// Draws the frame first, which shrinks `box`, then fills and ticks what is left. A 13 x 13 square
// with the sunken edge leaves 9 x 9, enough for the 7 x 7 tick with a pixel around it.
void CheckBox(DcPainter& dp, const QRect& area, UINT state) {
  QRect box = CenteredSquare(area);
  if (state & DFCS_MONO)
    Border(&dp, box, BF_RECT, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
  else if (state & DFCS_FLAT)
    Border(&dp, box, BF_RECT, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
  else
    EdgeOnPainter(&dp, box, EDGE_SUNKEN, BF_RECT);
  // A checked three-state box is the undetermined state: grey inside, with a dimmed tick below.
  const bool grey = (state & (DFCS_INACTIVE | DFCS_PUSHED)) || ((state & DFCS_BUTTON3STATE) && (state & DFCS_CHECKED));
  dp.p().fillRect(box, Sys(dp, grey ? COLOR_BTNFACE : COLOR_WINDOW));
  if (state & DFCS_CHECKED) {
    const bool dim = (state & DFCS_INACTIVE) || (state & DFCS_BUTTON3STATE);
    Tick(dp.p(), box, Sys(dp, dim ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT));
  }
}

void RadioButton(DcPainter& dp, const QRect& area, UINT state) {
  const QRect c = CenteredSquare(area);
  QPainter& p = dp.p();
  // The mask is pure black on white whatever the system colours are: a filled disc over the whole
  // area, with no frame or dot.
  if (state & DFCS_BUTTONRADIOMASK) {
    p.fillRect(area, Qt::white);
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    // Qt's outline with a one-pixel pen reaches one pixel beyond the rectangle's width and height,
    // so the shapes here are given rectangles one pixel smaller.
    p.drawEllipse(c.adjusted(0, 0, -1, -1));
    return;
  }
  // Draws a ring in two halves to light it from the top left. Qt counts angles in sixteenths of a
  // degree, counter-clockwise from three o'clock: 45 to 225 degrees is the top-left half, and the
  // next 180 the bottom-right.
  const auto arc = [&](const QRect& r, int topLeft, int bottomRight) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Sys(dp, topLeft), 1));
    p.drawArc(r.adjusted(0, 0, -1, -1), 45 * 16, 180 * 16);
    p.setPen(QPen(Sys(dp, bottomRight), 1));
    p.drawArc(r.adjusted(0, 0, -1, -1), 225 * 16, 180 * 16);
  };
  if (state & (DFCS_FLAT | DFCS_MONO)) {
    const int frame = (state & DFCS_MONO) ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW;
    arc(c, frame, frame);
  } else {
    arc(c, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    arc(c.adjusted(1, 1, -1, -1), COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  }
  const QColor inside = Sys(dp, (state & (DFCS_INACTIVE | DFCS_PUSHED)) ? COLOR_BTNFACE : COLOR_WINDOW);
  p.setPen(inside);
  p.setBrush(inside);
  // Starts 2 pixels in, past the two rings of the 3D look; the third pixel taken off right and
  // bottom makes up for the pen.
  p.drawEllipse(c.adjusted(2, 2, -3, -3));
  if (state & DFCS_CHECKED) {
    const QColor dot = Sys(dp, (state & DFCS_INACTIVE) ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT);
    // A third of the circle, but at least 2 pixels: a 13-pixel button gets a dot of 4, starting 4
    // pixels in.
    const int size = std::max(2, c.width() / 3);
    const QRect d(c.left() + (c.width() - size) / 2, c.top() + (c.height() - size) / 2, size, size);
    p.setPen(dot);
    p.setBrush(dot);
    p.drawEllipse(d.adjusted(0, 0, -1, -1));
  }
}

// Glyph colour of an enabled or disabled control: disabled glyphs are grey with a white shadow.
template <class F>
void Glyph(DcPainter& dp, UINT state, F&& draw) {
  if (state & DFCS_INACTIVE) {
    draw(QPoint(1, 1), Sys(dp, COLOR_BTNHIGHLIGHT));
    draw(QPoint(0, 0), Sys(dp, COLOR_BTNSHADOW));
  } else {
    draw(QPoint(0, 0), Sys(dp, COLOR_BTNTEXT));
  }
}

// Draws diagonal lines outwards from the bottom right corner, or from the bottom left for
// DFCS_SCROLLSIZEGRIPRIGHT. DFCS_TRANSPARENT keeps the background.
void SizeGrip(DcPainter& dp, const QRect& r, UINT state) {
  QPainter& p = dp.p();
  if (!(state & DFCS_TRANSPARENT)) p.fillRect(r, Sys(dp, COLOR_BTNFACE));
  const int size = std::min(r.width(), r.height());
  const bool left = state & DFCS_SCROLLSIZEGRIPRIGHT;
  for (int d = 1; d < size; ++d) {
    // The pattern repeats every four diagonals: one highlight, two shadow, one gap. With size 13
    // the highlights are at d = 1, 5 and 9, and the gaps at 4, 8 and 12.
    const int phase = d % 4;
    if (phase == 0) continue;
    p.setPen(QPen(Sys(dp, phase == 1 ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW), 1));
    if (left)
      p.drawLine(QPoint(r.left() + d - 1, r.bottom()), QPoint(r.left(), r.bottom() - d + 1));
    else
      p.drawLine(QPoint(r.right() - d + 1, r.bottom()), QPoint(r.right(), r.bottom() - d + 1));
  }
}

void ScrollControl(DcPainter& dp, const QRect& r, UINT state) {
  // The low byte holds the kind of control as a value, so it is compared whole; the state flags
  // lie above it.
  const UINT kind = state & 0xFF;
  if (kind == DFCS_SCROLLSIZEGRIP || kind == DFCS_SCROLLSIZEGRIPRIGHT) {
    SizeGrip(dp, r, state);
    return;
  }
  QRect inside;
  if (state & DFCS_PUSHED) {
    QRect frame = r;
    Border(&dp, frame, BF_RECT, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
    dp.p().fillRect(frame, Sys(dp, COLOR_BTNFACE));
    // A pushed button has a flat one-pixel frame, and its arrow moves one pixel down and right.
    inside = r.translated(1, 1);
  } else {
    // Only DFCS_FLAT is passed on, so a checked state does not give the arrow button a pushed
    // face. The returned inside is not used: the arrow is sized and centred on the whole button.
    ButtonFace(dp, r, state & DFCS_FLAT);
    inside = r;
  }
  // Down also serves the combo box button, which reaches the default case.
  Direction dir = Direction::Down;
  switch (kind) {
    case DFCS_SCROLLUP: dir = Direction::Up; break;
    case DFCS_SCROLLLEFT: dir = Direction::Left; break;
    case DFCS_SCROLLRIGHT: dir = Direction::Right; break;
    default: break;
  }
  Glyph(dp, state, [&](QPoint offset, const QColor& color) { Arrow(dp.p(), inside.translated(offset), dir, color); });
}

void CaptionControl(DcPainter& dp, const QRect& r, UINT state) {
  QRect inside = ButtonFace(dp, r, state);
  if (state & DFCS_PUSHED) inside.translate(1, 1);
  // Leaves about 2 pixels around the glyph, but never goes below 4. A 16 x 14 button has a 12 x 10
  // inside, giving a 6 x 6 glyph.
  const int size = std::max(4, std::min(inside.width(), inside.height()) - 4);
  const QRect g(inside.left() + (inside.width() - size) / 2, inside.top() + (inside.height() - size) / 2, size, size);
  // Glyph may run this twice, so everything is placed relative to `box`, which carries the offset.
  Glyph(dp, state, [&](QPoint offset, const QColor& color) {
    QPainter& p = dp.p();
    const QRect box = g.translated(offset);
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    switch (state & 0xFF) {
      case DFCS_CAPTIONCLOSE:
        // Each diagonal is two lines side by side, for a stroke two pixels wide. The k - 1 at the
        // far end keeps both within the box.
        for (int k = 0; k < 2; ++k) {
          p.drawLine(box.topLeft() + QPoint(k, 0), box.bottomRight() + QPoint(k - 1, 0));
          p.drawLine(box.bottomLeft() + QPoint(k, 0), box.topRight() + QPoint(k - 1, 0));
        }
        break;
      case DFCS_CAPTIONMIN: p.fillRect(QRect(box.left(), box.bottom() - 1, box.width() * 2 / 3, 2), color); break;
      case DFCS_CAPTIONMAX:
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.fillRect(QRect(box.left(), box.top(), box.width(), 2), color);
        break;
      case DFCS_CAPTIONRESTORE: {
        // Both windows are two thirds of the box, 4 of 6 pixels: the back one at the top right,
        // the front one at the bottom left.
        const int s = box.width() * 2 / 3;
        const QRect back(box.right() - s + 1, box.top(), s, s), front(box.left(), box.bottom() - s + 1, s, s);
        p.drawRect(back.adjusted(0, 0, -1, -1));
        p.fillRect(QRect(back.left(), back.top(), s, 2), color);
        // Blanks the front window's area so that the back window's frame doesn't show through; it
        // must come between the two.
        p.fillRect(front, Sys(dp, COLOR_BTNFACE));
        p.drawRect(front.adjusted(0, 0, -1, -1));
        p.fillRect(QRect(front.left(), front.top(), s, 2), color);
        break;
      }
      default: {  // help: a question mark of lines
        const int cx = box.center().x();
        // Runs counter-clockwise from six o'clock over the right and top to nine o'clock, leaving
        // the lower left quarter open.
        p.drawArc(QRect(box.left() + size / 4, box.top(), size / 2, size / 2), -90 * 16, 270 * 16);
        p.drawLine(QPoint(cx, box.top() + size / 2), QPoint(cx, box.top() + size * 3 / 4 - 1));
        p.fillRect(QRect(cx, box.bottom() - 1, 2, 2), color);
        break;
      }
    }
  });
}

// Menu glyphs are black on white, as masks.
void MenuControl(DcPainter& dp, const QRect& r, UINT state) {
  QPainter& p = dp.p();
  p.fillRect(r, Qt::white);
  switch (state & 0xFF) {
    case DFCS_MENUCHECK: Tick(p, r, Qt::black); break;
    case DFCS_MENUBULLET: {
      const int size = std::max(2, std::min(r.width(), r.height()) / 3);
      p.setPen(Qt::black);
      p.setBrush(Qt::black);
      p.drawEllipse(QRect(r.left() + (r.width() - size) / 2, r.top() + (r.height() - size) / 2, size - 1, size - 1));
      break;
    }
    // This kind is the submenu arrow of right-to-left menus, so it points left.
    case DFCS_MENUARROWRIGHT: Arrow(p, r, Direction::Left, Qt::black); break;
    default: Arrow(p, r, Direction::Right, Qt::black); break;
  }
}

}  // namespace

// Fails only when the context, the rectangle or the surface is missing. With no active painter it
// still returns TRUE and, for BF_ADJUST, the shrunk rectangle. A diagonal edge returns early and
// leaves `*rect` alone.
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags) {
  auto* d = DcOf(dc);
  if (!d || !rect) return FALSE;
  Surface probe;
  if (!SurfaceOf(*d, probe)) return FALSE;
  QRect r = ToDeviceRect(d->state, *rect);
  DcPainter dp(*d);
  // Replaces the mode set from the context's ROP2, so edges are drawn in plain colours whatever
  // raster operation is selected.
  if (dp.ok()) dp.p().setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (flags & BF_DIAGONAL) {
    if (dp.ok()) DiagonalEdge(dp, r, edge, flags);
    return TRUE;
  }
  EdgeOnPainter(dp.ok() ? &dp : nullptr, r, edge, flags);
  if (flags & BF_ADJUST) *rect = ToLogicalRect(d->state, r);
  return TRUE;
}

// Works in device coordinates like DrawEdge. An empty rectangle draws nothing but still counts as
// success.
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state) {
  auto* d = DcOf(dc);
  if (!d || !rect || type < DFC_CAPTION || type > DFC_POPUPMENU) return FALSE;
  Surface probe;
  if (!SurfaceOf(*d, probe)) return FALSE;
  const QRect r = ToDeviceRect(d->state, *rect);
  DcPainter dp(*d);
  if (dp.ok() && !r.isEmpty()) {
    dp.p().setCompositionMode(QPainter::CompositionMode_SourceOver);
    switch (type) {
      case DFC_BUTTON:
        // The push-button flag is tested before the radio flags, and a check box is what remains
        // when neither is set.
        if (state & DFCS_BUTTONPUSH)
          ButtonFace(dp, r, state);
        else if (state & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE | DFCS_BUTTONRADIOMASK))
          RadioButton(dp, r, state);
        else
          CheckBox(dp, r, state);
        break;
      case DFC_SCROLL: ScrollControl(dp, r, state); break;
      case DFC_CAPTION: CaptionControl(dp, r, state); break;
      // Takes both DFC_MENU and DFC_POPUPMENU, since the range check above lets nothing else
      // through.
      default: MenuControl(dp, r, state); break;
    }
  }
  // Takes off the two rings drawn by ButtonFace: a button 20 device pixels wide reports an inside
  // of 16.
  if ((state & DFCS_ADJUSTRECT) && type == DFC_BUTTON && (state & DFCS_BUTTONPUSH))
    *rect = ToLogicalRect(d->state, r.adjusted(2, 2, -2, -2));
  return TRUE;
}

}  // namespace qz
