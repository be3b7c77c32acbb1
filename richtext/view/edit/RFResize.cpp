/*
 * Turns mouse drags on the eight grips around a laid-out item into a new size. BeginDrag picks the
 * grip under the mouse, DragTo rebuilds DragRect from the laid-out size, and AdjustDragRect then
 * applies the minimum size and the Ctrl and Shift rules. EndDrag takes the result into Width and
 * Height unless CancelDrag came first; the item itself is not changed here. Grip positions and
 * DragRect are relative to the item's top left corner, so the scroll offsets are needed to convert
 * from and to view coordinates.
 */
#include "richtext/view/edit/RFResize.h"

#include "richtext/model/RFItems.h"

#include <cmath>
#include <cstdlib>

namespace qz {

namespace {

constexpr Integer GripHalf = 3;

// Which sides each grip moves: left, top, right, bottom.
constexpr bool GripSides[8][4] = {{true, true, false, false}, {false, true, true, false}, {false, false, true, true},
                                  {true, false, false, true}, {false, true, false, false}, {false, false, true, false},
                                  {false, false, false, true}, {true, false, false, false}};

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
Integer RoundEven(double v) { return static_cast<Integer>(std::nearbyint(v)); }

}  // namespace

// Grip positions and drags read the draw item through this pointer, so it must outlive their use.
TRFItemResizer::TRFItemResizer(TRFDrawLineInfo* drawItem, int drawIndex, TCustomRFItemInfo* item)
    : Width(drawItem->Width), Height(drawItem->Height), DrawItem(drawItem), DrawIndex(drawIndex),
      ItemNo(drawItem->ItemNo), Item(item) {}

// Corners are 0 to 3, clockwise from the top left; side middles are 4 to 7, clockwise from the
// top.
TPoint TRFItemResizer::GripPosition(Byte grip) const {
  const Integer w = DrawItem->Width, h = DrawItem->Height;
  switch (grip) {
    case 0: return {0, 0};
    case 1: return {w, 0};
    case 2: return {w, h};
    case 3: return {0, h};
    case 4: return {w / 2, 0};
    case 5: return {w, h / 2};
    case 6: return {w / 2, h};
    default: return {0, h / 2};
  }
}

TPoint TRFItemResizer::GripOffsetPosition(Byte grip) const {
  // Two grips of 6 pixels overlap on a side under 12, so they move outside: at width 10 the left
  // grips sit at -3, the right ones at 13.
  const Integer d = GripsOutside || Width < 12 || Height < 12 ? -GripHalf : GripHalf;
  TPoint p = GripPosition(grip);
  if (grip == 0 || grip == 3 || grip == 7) p.x += d;
  else if (grip == 1 || grip == 2 || grip == 5) p.x -= d;
  if (grip == 0 || grip == 1 || grip == 4) p.y += d;
  else if (grip == 2 || grip == 3 || grip == 6) p.y -= d;
  return p;
}

void TRFItemResizer::DrawHandles(TCanvas* canvas, Integer scrollX, Integer scrollY) {
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetColor(clBlack);
  canvas->Pen()->SetStyle(psSolid);
  canvas->Brush()->SetStyle(bsClear);
  for (Byte grip = 0; grip < 8; ++grip) {
    const TPoint p = GripOffsetPosition(grip);
    const Integer x = DrawItem->Left + p.x - scrollX, y = DrawItem->Top + p.y - scrollY;
    canvas->Pen()->SetMode(pmCopy);
    canvas->Rectangle(x - 3, y - 3, x + 3, y + 3);
    // Inverted inner frames show up on dark content, where the black outer frame would be lost.
    canvas->Pen()->SetMode(pmNot);
    canvas->Rectangle(x - 2, y - 2, x + 2, y + 2);
    canvas->Rectangle(x - 1, y - 1, x + 1, y + 1);
  }
  canvas->Pen()->SetMode(pmCopy);
}

bool TRFItemResizer::GetGripAt(Integer x, Integer y, Byte& grip, Integer scrollX, Integer scrollY) const {
  const Integer px = x + scrollX - DrawItem->Left, py = y + scrollY - DrawItem->Top;
  // Corners are tested first, so they win where hit areas overlap; without a hit, grip keeps its
  // value.
  for (Byte g = 0; g < 8; ++g) {
    const TPoint p = GripOffsetPosition(g);
    if (std::abs(px - p.x) <= GripHalf && std::abs(py - p.y) <= GripHalf) {
      grip = g;
      return true;
    }
  }
  return false;
}

TCursor TRFItemResizer::GetGripCursor(Byte grip) {
  static constexpr TCursor cursors[8] = {crSizeNWSE, crSizeNESW, crSizeNWSE, crSizeNESW,
                                         crSizeNS,   crSizeWE,   crSizeNS,   crSizeWE};
  return cursors[grip & 7];
}

bool TRFItemResizer::BeginDrag(Integer x, Integer y, Integer scrollX, Integer scrollY) {
  Byte grip = 0;
  if (!GetGripAt(x, y, grip, scrollX, scrollY)) return false;
  Dragging = true;
  Grip = grip;
  const TPoint p = GripPosition(grip);
  // Measured from the true border, not the shifted grip: at width 100, a right grip pressed at 98
  // gives -2, so an unmoved mouse still yields 100.
  GrabX = x + scrollX - DrawItem->Left - p.x;
  GrabY = y + scrollY - DrawItem->Top - p.y;
  DragRect = TRect{0, 0, DrawItem->Width, DrawItem->Height};
  Cancelled = false;
  return true;
}

void TRFItemResizer::DragTo(TShiftState shift, Integer x, Integer y, Integer scrollX, Integer scrollY) {
  // Starting afresh on every move lets a pressed or released Ctrl or Shift take effect without
  // traces of the previous move.
  DragRect = TRect{0, 0, DrawItem->Width, DrawItem->Height};
  const Integer nx = x + scrollX - GrabX - DrawItem->Left, ny = y + scrollY - GrabY - DrawItem->Top;
  const bool* sides = GripSides[Grip & 7];
  if (sides[0]) DragRect.left = nx;
  if (sides[1]) DragRect.top = ny;
  if (sides[2]) DragRect.right = nx;
  if (sides[3]) DragRect.bottom = ny;
  AdjustDragRect(shift, sides[0], sides[1], sides[2], sides[3]);
}

void TRFItemResizer::AdjustDragRect(TShiftState shift, bool movedLeft, bool movedTop, bool movedRight,
                                    bool movedBottom) {
  TRect& r = DragRect;
  // The moved side stops 2 pixels before the fixed one: with right at 100, a left of 120 becomes
  // 98.
  if (r.left >= r.right - 1) {
    if (movedLeft) r.left = r.right - 2;
    if (movedRight) r.right = r.left + 2;
  }
  if (r.top >= r.bottom - 1) {
    if (movedTop) r.top = r.bottom - 2;
    if (movedBottom) r.bottom = r.top + 2;
  }
  const bool ctrl = shift.Contains(ssCtrl);
  if (ctrl) {
    // Ctrl mirrors the move around the centre: at width 100, left moved to 10 puts right at 90.
    if (movedLeft) r.right = DrawItem->Width - r.left;
    if (movedTop) r.bottom = DrawItem->Height - r.top;
    if (movedRight) r.left = DrawItem->Width - r.right;
    if (movedBottom) r.top = DrawItem->Height - r.bottom;
  }
  if (!shift.Contains(ssShift) && !IsCornerGrip(Grip)) return;
  Integer baseWidth = DrawItem->Width, baseHeight = DrawItem->Height;
  if (const auto* rect = dynamic_cast<const TRFRectItemInfo*>(Item)) {
    baseWidth -= 2 * rect->Spacing;
    baseHeight -= 2 * rect->Spacing;
  }
  // Guards the divisions below against a base that Spacing has used up.
  if (baseWidth < 1 || baseHeight < 1) return;
  const double kx = static_cast<double>(r.right - r.left) / baseWidth;
  const double ky = static_cast<double>(r.bottom - r.top) / baseHeight;
  // The larger scale wins: 100 x 50 without Spacing, dragged to 150 x 60, scales by 1.5 and 1.2,
  // so the height becomes 75.
  if (kx > ky) {
    const Integer t = RoundEven(kx * baseHeight);
    Integer u = t - (r.bottom - r.top);
    if (ctrl) {
      u /= 2;
      r.top -= u;
      r.bottom += u;
    } else if (movedTop) {
      r.top = r.bottom - t;
    } else {
      r.bottom = r.top + t;
    }
  } else {
    const Integer t = RoundEven(baseWidth * ky);
    Integer u = t - (r.right - r.left);
    if (ctrl) {
      u /= 2;
      r.left -= u;
      r.right += u;
    } else if (movedLeft) {
      r.left = r.right - t;
    } else {
      r.right = r.left + t;
    }
  }
}

void TRFItemResizer::DrawDragRect(TCanvas* canvas, Integer scrollX, Integer scrollY) {
  canvas->Pen()->SetMode(pmNot);
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(psDot);
  canvas->Brush()->SetStyle(bsClear);
  // Inverting drawing: a second call with the same DragRect and scroll offsets erases the frame,
  // so erase before DragTo changes it.
  canvas->Rectangle(DrawItem->Left + DragRect.left - scrollX, DrawItem->Top + DragRect.top - scrollY,
                    DrawItem->Left + DragRect.right - scrollX, DrawItem->Top + DragRect.bottom - scrollY);
  canvas->Pen()->SetMode(pmCopy);
}

void TRFItemResizer::EndDrag() {
  if (!Cancelled) {
    Width = DragRect.right - DragRect.left;
    Height = DragRect.bottom - DragRect.top;
  }
  Dragging = false;
  Cancelled = false;
}

void TRFItemResizer::CancelDrag() {
  // The flag stays set until the next EndDrag or BeginDrag, so a following EndDrag keeps the old
  // size.
  Dragging = false;
  Cancelled = true;
}

}  // namespace qz
