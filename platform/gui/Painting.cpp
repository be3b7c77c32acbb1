// Update regions, WM_PAINT, device contexts of windows, scrolling, the caret and flushing to the screen.
//
// Every top-level window owns one image. A window paints into the part of it that its rectangle covers,
// clipped by its ancestors' client areas. Windows are painted in painter's order (parent before children,
// lower siblings before higher ones); whatever a window paints over is invalidated in the windows that
// come later in that order, so they paint themselves again on top.
#include "platform/gui/QtBridge.h"
#include "platform/rtl/LastError.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace qz {

using namespace gui;

namespace {

// Collects damage per window and turns it into WM_PAINT, with all drawing going into the image of
// the top-level window. Invalidation calls add to a window's update region and raise paintPending;
// NextToPaint then finds the first window due, and BeginPaint takes the region over and hands out
// a context clipped to it. ReleaseDC and FlushAll mark the drawn area dirty on the root, and
// FlushAll passes the dirty regions to the toolkit. The caret is inverted straight into the same
// image, so painting and scrolling hide it first and show it afterwards.
struct DcRecord {
  HWND hwnd;
  QRect area;  // image coordinates
};
// Holds contexts made for windows until ReleaseDC; the context of the whole screen is not entered
// here, which is how ReleaseDC tells the two apart.
std::unordered_map<HDC, DcRecord> windowDCs;
// May be true with nothing left to paint, but goes false only after an unfiltered search in
// NextToPaint found no visible window waiting.
bool paintPending = false;
UINT_PTR caretTimer = 0;

// Children are stored topmost first, so walking them backwards gives the lowest sibling first. A
// handle without a window is skipped.
void PaintOrder(Window* w, std::vector<Window*>& out) {
  out.push_back(w);
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    if (Window* c = Find(*it)) PaintOrder(c, out);
  }
}

bool HasPendingPaint(const Window* w) { return !w->update.isEmpty() || w->ncPaint || w->internalPaint; }

// Switched-off redrawing or the update lock on a window holds back its whole subtree, so the walk
// goes up through the parents and ends at the top-level window.
bool RedrawAllowed(const Window* w) {
  HWND locked = S().lockedWindow;
  for (; w; w = w->IsChild() ? Find(w->parent) : nullptr) {
    if (!w->redraw || w->handle == locked) return false;
  }
  return true;
}

QRect ClientBounds(const Window* w) {
  return QRect(0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top);
}

QPoint ClientImageOrigin(const Window* w) {
  return ImageRectOfWindow(w).topLeft() + QPoint(w->client.left, w->client.top);
}

// Invalidates what a window just painted over in the windows painted after it.
void PropagateOverdraw(Window* painted, const QRect& imageArea) {
  if (imageArea.isEmpty()) return;
  std::vector<Window*> order;
  PaintOrder(Root(painted), order);
  auto it = std::find(order.begin(), order.end(), painted);
  if (it == order.end()) return;
  // The painted window itself is stepped over. Its descendants follow it in the order, so they are
  // invalidated as well as higher siblings.
  for (++it; it != order.end(); ++it) {
    Window* x = *it;
    if (!IsVisibleChain(x)) continue;
    QRect hit = VisibleImageRect(x, true) & imageArea;
    if (hit.isEmpty()) continue;
    // The hit is in image coordinates, while InvalidateWindowRegion wants them relative to the
    // window's own corner.
    InvalidateWindowRegion(x, hit.translated(-ImageRectOfWindow(x).topLeft()));
  }
}

// Keeps a window's context inside the shapes of the window and its ancestors.
void ApplyShape(HDC dc, const Window* w) {
  if (std::optional<QRegion> shape = ShapeInImage(w)) RestrictImageDC(dc, *shape);
}

// Point (0,0) of the context lands on the window's corner or on its client corner, depending on
// `window`. The visible part goes out through `area` and is recorded with the context, so that the
// release knows what to mark dirty.
HDC MakeWindowDC(Window* w, bool window, QRect* area) {
  Window* root = Root(w);
  EnsureImage(root);
  QRect r = ImageRectOfWindow(w);
  QPoint origin = window ? r.topLeft() : ClientImageOrigin(w);
  *area = VisibleImageRect(w, window);
  HDC dc = CreateImageDC(reinterpret_cast<ImageHandle>(root->image.get()), POINT{origin.x(), origin.y()}, FromQ(*area));
  if (!dc) return nullptr;
  windowDCs[dc] = DcRecord{w->handle, *area};
  ApplyShape(dc, w);
  return dc;
}

QImage& ScreenImage() {
  static QImage image(1, 1, QImage::Format_RGB32);
  return image;
}

// Paints the windows of a subtree that wait, one at a time. With `force` the hidden state of `top`
// and its ancestors, switched-off redrawing and the update lock are ignored, but windows hidden
// below `top` are still left out.
void PaintPendingIn(Window* top, bool force) {
  for (int guard = 0; guard < 10000; ++guard) {
    // The order is built again for each message, because a window procedure may create, destroy or
    // invalidate windows while it paints.
    std::vector<Window*> order;
    PaintOrder(top, order);
    Window* next = nullptr;
    for (Window* x : order) {
      if (!HasPendingPaint(x)) continue;
      bool visible = true;
      for (Window* a = x; a != top; a = Find(a->parent)) visible = visible && a->Visible();
      if (visible && (force || (IsVisibleChain(x) && RedrawAllowed(x)))) {
        next = x;
        break;
      }
    }
    if (!next) return;
    HWND h = next->handle;
    Send(next, WM_PAINT, 0, 0);
    if (Window* again = Find(h); again && HasPendingPaint(again)) {
      again->update = QRegion();  // a window procedure that does not validate is not asked again
      again->ncPaint = again->internalPaint = false;
    }
  }
}

// Toggles the caret by XOR with white, so a second call on the same pixels restores them: a
// channel of 0x20 becomes 0xDF and then 0x20 again. Whoever draws over a shown caret must take it
// away first, or the second call leaves a wrong picture.
void InvertCaret() {
  Caret& c = S().caret;
  Window* w = Find(c.owner);
  if (!w) return;
  Window* root = Root(w);
  EnsureImage(root);
  QRect r;
  if (c.drawn) {
    // Taking the caret away uses the recorded rectangle, since position, size or visibility may
    // have changed since it was drawn.
    r = c.drawnRect;
  } else {
    r = QRect(c.pos.x, c.pos.y, c.width, c.height).translated(ClientImageOrigin(w)) & VisibleImageRect(w, false);
    if (!IsVisibleChain(w)) r = QRect();
    c.drawnRect = r;
  }
  // The state flips even when nothing is visible; the recorded empty rectangle then makes the
  // matching second call do nothing as well.
  c.drawn = !c.drawn;
  if (r.isEmpty()) return;
  QPainter p(root->image.get());
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.fillRect(r, Qt::white);
  p.end();
  MarkDirty(root, r);
}

void CaretBlink(HWND, UINT, UINT_PTR, DWORD) {
  Caret& c = S().caret;
  if (!c.owner || c.hideCount > 0) return;
  c.blinkOn = !c.blinkOn;
  InvertCaret();
}

// Shows the caret at once and starts a full blink interval, so it does not vanish right after a
// move. The id SetTimer returns is kept for the next restart and for KillTimer.
void CaretRestart() {
  Caret& c = S().caret;
  c.blinkOn = true;
  if (c.hideCount == 0 && !c.drawn) InvertCaret();
  caretTimer = SetTimer(nullptr, caretTimer, S().caretBlinkTime, CaretBlink);
}

}  // namespace

namespace gui {

void InvalidateClient(Window* w, const QRegion& region, bool erase) {
  QRegion r = region & ClientBounds(w);
  if (r.isEmpty()) return;
  w->update += r;
  // The erase request sticks: a later invalidation without erase does not take back an earlier one
  // that asked for it.
  w->erase = w->erase || erase;
  paintPending = true;
}

// With a client area starting at (4,4), the window rectangle (0,0) sized 10x10 becomes (-4,-4) in
// client coordinates and is clipped to (0,0) sized 6x6. As it also reaches outside the client
// area, the frame is marked for painting too.
void InvalidateWindowRegion(Window* w, const QRect& windowRect) {
  QRect client = ToQ(w->client);
  InvalidateClient(w, QRegion(windowRect.translated(-client.topLeft())), true);
  if (!client.contains(windowRect)) {
    w->ncPaint = true;
    paintPending = true;
  }
}

void InvalidateParentArea(Window* w) {
  if (!w->IsChild()) return;
  // A child's rectangle is already in the client coordinates of its parent, so it needs no
  // translation.
  if (Window* p = Find(w->parent)) InvalidateClient(p, QRegion(ToQ(w->rect)), true);
}

bool NeedsPaint(const Window* w) { return HasPendingPaint(w) && IsVisibleChain(w) && RedrawAllowed(w); }

Window* NextToPaint(HWND filter) {
  if (!paintPending) return nullptr;
  std::vector<Window*> order;
  for (HWND t : S().topLevels) {
    Window* top = Find(t);
    if (!top || !top->Visible()) continue;
    order.clear();
    PaintOrder(top, order);
    for (Window* x : order) {
      // A filter accepts the window itself and its descendants.
      if (NeedsPaint(x) && (!filter || x->handle == filter || IsChild(filter, x->handle))) return x;
    }
  }
  // A filtered search has not looked at every window, so it must not lower the flag.
  if (!filter) {
    // Nothing visible waits: remember that until the next invalidation (hidden windows keep their regions).
    bool any = false;
    // Switched-off redrawing and the update lock are not asked here: such windows keep the flag
    // raised and are found once they may paint again.
    for (auto& [key, w] : S().windows) any = any || (HasPendingPaint(w.get()) && IsVisibleChain(w.get()));
    paintPending = any;
  }
  return nullptr;
}

void MarkDirty(Window* root, const QRect& imageRect) {
  if (root->image) root->dirty += imageRect & root->image->rect();
}

void FlushAll() {
  // What a window's context still held has drawn shows too, as it would on the screen at once.
  for (auto& [dc, record] : windowDCs) {
    DeviceContext* d = DcOf(dc);
    // Clearing the mark while reading it means a context held for long is flushed again only after
    // new drawing.
    if (!d || !std::exchange(d->drawn, false)) continue;
    if (Window* w = Find(record.hwnd)) MarkDirty(Root(w), record.area);
  }
  for (HWND t : S().topLevels) {
    Window* w = Find(t);
    if (!w || w->dirty.isEmpty()) continue;
    if (w->qt && w->qt->isVisible()) w->qt->update(w->dirty);
    w->dirty = QRegion();
  }
}

void DrawNonClient(Window* w, HDC dc) {
  RECT r{0, 0, w->Width(), w->Height()};
  // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so it has to be compared whole; a
  // plain border would pass a test for non-zero. A top-level window with a full caption gets its
  // frame from the desktop.
  bool ownFrame = w->IsChild() || (w->style & WS_CAPTION) != WS_CAPTION;
  if (ownFrame) {
    if (w->style & WS_THICKFRAME) {
      // BF_ADJUST shrinks the rectangle by the two pixels of the edge, and the loop takes one more
      // pixel twice. A window 100 pixels wide therefore has 92 left inside a sizing frame.
      DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
      for (int i = 0; i < 2; ++i) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
      }
    } else if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) {
      DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
      FrameRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
      r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    } else if (w->style & WS_BORDER) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
      r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
  } else {
    // Starts inside the desktop's frame, so that the edges below land within the image.
    r = RECT{w->frame.left(), w->frame.top(), w->Width() - w->frame.right(), w->Height() - w->frame.bottom()};
  }
  if (w->exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (w->exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  DrawScrollBars(w, dc);
}

// Hides are counted, and only the first one removes the pixels. Each needs its own CaretShow
// before the caret comes back.
void CaretHide(HWND hwnd) {
  Caret& c = S().caret;
  if (!hwnd || c.owner != hwnd) return;
  if (c.hideCount++ == 0 && c.drawn) InvertCaret();
}

void CaretShow(HWND hwnd) {
  Caret& c = S().caret;
  // At a count of zero the call is ignored, so surplus shows cannot cancel a later hide.
  if (!hwnd || c.owner != hwnd || c.hideCount == 0) return;
  if (--c.hideCount == 0) CaretRestart();
}

void CaretForget(HWND hwnd) {
  if (S().caret.owner == hwnd) DestroyCaret();
}

}  // namespace gui

// ---- invalidation -------------------------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) {
    for (HWND t : S().topLevels) InvalidateRect(t, nullptr, erase);
    return TRUE;
  }
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  InvalidateClient(w, rect ? QRegion(ToQ(*rect)) : QRegion(ClientBounds(w)), erase);
  return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  if (!region) return InvalidateRect(hwnd, nullptr, erase);
  RegionObject* r = RegionOf(region);
  if (!r) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  InvalidateClient(w, r->region, erase);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  if (rect) {
    // A partial validation leaves the erase flag alone, since the rest of the region may still
    // need its background.
    w->update -= QRegion(ToQ(*rect));
  } else {
    w->update = QRegion();
    w->erase = false;
  }
  return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  if (!region) return ValidateRect(hwnd, nullptr);
  if (RegionObject* r = RegionOf(region)) w->update -= r->region;
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  QRect r = w->update.boundingRect() & ClientBounds(w);
  if (rect) *rect = r.isEmpty() ? RECT{} : FromQ(r);
  if (erase && w->erase && !r.isEmpty()) {
    // The flag is cleared before the message goes out, so the following BeginPaint does not erase
    // again. The update region itself stays.
    w->erase = false;
    if (HDC dc = GetDC(hwnd)) {
      Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
      ReleaseDC(hwnd, dc);
    }
  }
  return !r.isEmpty();
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  // Goes to the window procedure directly, past the queue, and for this window alone; its children
  // wait for their turn.
  if (NeedsPaint(w)) Send(w, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  if (!hwnd) {
    // Works on a copy of the list, because painting runs window procedures that may change the
    // original.
    std::vector<HWND> tops = S().topLevels;
    for (HWND t : tops) RedrawWindow(t, rect, region, flags);
    return TRUE;
  }
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  // A valid region wins over the rectangle; with neither, the whole client area is meant.
  QRegion area = region && RegionOf(region) ? RegionOf(region)->region : rect ? QRegion(ToQ(*rect)) : QRegion(ClientBounds(w));
  if (flags & RDW_INVALIDATE) {
    InvalidateClient(w, area, flags & RDW_ERASE);
    if (flags & RDW_FRAME) w->ncPaint = paintPending = true;
    if (flags & RDW_INTERNALPAINT) w->internalPaint = paintPending = true;
  }
  if (flags & RDW_VALIDATE) {
    w->update -= area;
    if (flags & RDW_NOFRAME) w->ncPaint = false;
    if (flags & RDW_NOERASE) w->erase = false;
    if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
  }
  if (flags & RDW_ALLCHILDREN) {
    std::vector<HWND> children = w->children;
    for (HWND c : children) {
      Window* cw = Find(c);
      if (!cw) continue;
      // Moves the area into the child's client coordinates. For a child at (20,30) whose client
      // area starts at (2,2), the parent's point (25,40) becomes (3,8).
      QRegion part = (area & ToQ(cw->rect)).translated(-cw->rect.left - cw->client.left, -cw->rect.top - cw->client.top);
      if (part.isEmpty()) continue;
      HRGN sub = CreateRegion(part);
      // The immediate flags are held back from the children, so painting starts once, in the
      // outermost call, after the whole subtree is marked.
      RedrawWindow(c, nullptr, sub, flags & ~(RDW_UPDATENOW | RDW_ERASENOW));
      DeleteObject(sub);
    }
  }
  if ((flags & (RDW_UPDATENOW | RDW_ERASENOW)) && (w = Find(hwnd)) && IsVisibleChain(w)) PaintPendingIn(w, false);
  return TRUE;
}

BOOL LockWindowUpdate(HWND hwnd) {
  State& s = S();
  if (hwnd) {
    if (!Get(hwnd)) return FALSE;
    // One window can be locked at a time; locking the same one again succeeds.
    if (s.lockedWindow && s.lockedWindow != hwnd) return FALSE;
    s.lockedWindow = hwnd;
    return TRUE;
  }
  HWND old = s.lockedWindow;
  s.lockedWindow = nullptr;
  // Painting was held back during the lock, so the whole subtree is marked anew, frames included.
  if (old && Find(old)) RedrawWindow(old, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  return TRUE;
}

// ---- painting -----------------------------------------------------------------------------------------

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = Get(hwnd);
  if (!w || !ps) return nullptr;
  CaretHide(hwnd);
  if (w->ncPaint) {
    w->ncPaint = false;
    Send(w, WM_NCPAINT, 1, 0);
    if (!(w = Find(hwnd))) return nullptr;
  }
  // Clips to the bounding box, not to the exact region: damage at (0,0) and (50,50), each 10x10,
  // gives one area of 60x60 from (0,0).
  QRect paint = w->update.boundingRect() & ClientBounds(w);
  bool erase = w->erase;
  // The request is taken before any drawing, so whatever the window invalidates while it paints
  // leads to another WM_PAINT.
  w->update = QRegion();
  w->erase = false;
  w->internalPaint = false;
  QRect visible;
  HDC dc = MakeWindowDC(w, false, &visible);
  QRect area = paint.translated(ClientImageOrigin(w)) & visible;
  if (dc) {
    SetImageDCOrigin(dc, POINT{ClientImageOrigin(w).x(), ClientImageOrigin(w).y()}, FromQ(area));
    // The context has just been given a new clip rectangle, so the shape is applied to it again.
    ApplyShape(dc, w);
    windowDCs[dc].area = area;
  }
  // The whole clip area counts as painted over, whatever the window really draws there.
  PropagateOverdraw(w, area);
  ps->hdc = dc;
  ps->rcPaint = paint.isEmpty() ? RECT{} : FromQ(paint);
  ps->fErase = FALSE;
  // A zero answer means that the background was not erased, and fErase passes that duty on to the
  // caller.
  if (erase && dc) ps->fErase = Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  ReleaseDC(hwnd, ps->hdc);
  CaretShow(hwnd);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd) {
    EnsureGui();
    // The screen is represented by a shared image of a single pixel, so this context serves
    // queries rather than visible drawing.
    return CreateImageDC(reinterpret_cast<ImageHandle>(&ScreenImage()), POINT{0, 0}, RECT{0, 0, 1, 1});
  }
  Window* w = Get(hwnd);
  if (!w) return nullptr;
  QRect area;
  return MakeWindowDC(w, false, &area);
}

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd) return GetDC(nullptr);
  Window* w = Get(hwnd);
  if (!w) return nullptr;
  QRect area;
  return MakeWindowDC(w, true, &area);
}

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  HDC dc = (flags & DCX_WINDOW) ? GetWindowDC(hwnd) : GetDC(hwnd);
  auto it = windowDCs.find(dc);
  if (it == windowDCs.end() || !clip || !(flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) return dc;
  Window* w = Find(hwnd);
  RegionObject* r = RegionOf(clip);
  if (!w || !r || (flags & DCX_EXCLUDERGN)) return dc;
  POINT s = SurfaceScreenOrigin(Root(w));
  // The clip region comes in screen coordinates; subtracting the image's screen origin makes it
  // comparable with the recorded area.
  QRect area = it->second.area & r->region.boundingRect().translated(-s.x, -s.y);
  QRect wr = ImageRectOfWindow(w);
  QPoint origin = (flags & DCX_WINDOW) ? wr.topLeft() : ClientImageOrigin(w);
  SetImageDCOrigin(dc, POINT{origin.x(), origin.y()}, FromQ(area));
  ApplyShape(dc, w);
  it->second.area = area;
  return dc;
}

int ReleaseDC(HWND hwnd, HDC dc) {
  auto it = windowDCs.find(dc);
  if (it == windowDCs.end()) {
    if (!hwnd && dc) return DeleteDC(dc);
    return 0;
  }
  // The window is taken from the record, not from the argument. If it is gone, the context is
  // still deleted.
  if (Window* w = Find(it->second.hwnd)) MarkDirty(Root(w), it->second.area);
  windowDCs.erase(it);
  DeleteDC(dc);
  return 1;
}

HWND WindowFromDC(HDC dc) {
  auto it = windowDCs.find(dc);
  return it == windowDCs.end() ? nullptr : it->second.hwnd;
}

// ---- scrolling ----------------------------------------------------------------------------------------

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect, HRGN update,
                   RECT* updateRect, UINT flags) {
  Window* w = Get(hwnd);
  if (!w) return 0;
  Window* root = Root(w);
  EnsureImage(root);
  // The caret must leave the image before the copy, or its inverted pixels would move along with
  // the content.
  CaretHide(hwnd);
  QRect client = ClientBounds(w);
  QRect src = scrollRect ? ToQ(*scrollRect) & client : client;
  QRect clip = clipRect ? ToQ(*clipRect) & client : client;
  QPoint co = ClientImageOrigin(w);
  QRect visible = IsVisibleChain(w) ? VisibleImageRect(w, false) : QRect();
  // The last term keeps out targets whose source pixels were not visible. In a fully visible
  // 100x100 client area scrolled by dy = -10, the target is the top 90 rows.
  QRect dest = (src.translated(dx, dy) & clip).translated(co) & visible & visible.translated(dx, dy);
  if (!dest.isEmpty()) {
    // Source and target may overlap, so the pixels are copied out first.
    QImage moved = root->image->copy(dest.translated(-dx, -dy));
    QPainter p(root->image.get());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(dest.topLeft(), moved);
    p.end();
    MarkDirty(root, dest);
  }
  // What was not filled by the copy must be painted. In the example of 90 copied rows, this is the
  // strip of 10 rows at the bottom.
  QRegion invalid = QRegion(src & clip) - QRegion(dest.translated(-co));
  QRegion moving = w->update & QRegion(src);
  // Damage still waiting inside the scrolled area travels with its pixels; otherwise the window
  // would repaint the old place and leave the moved damage standing.
  w->update = (w->update - moving) + (moving.translated(dx, dy) & clip);
  if (flags & (SW_INVALIDATE | SW_ERASE)) InvalidateClient(w, invalid, (flags & SW_ERASE) != 0);
  if (flags & SW_SCROLLCHILDREN) {
    std::vector<HWND> children = w->children;
    for (HWND c : children) {
      Window* cw = Find(c);
      if (!cw || (scrollRect && !ToQ(cw->rect).intersects(src))) continue;
      // Moved without redrawing, as the child's pixels were already copied with the parent's.
      SetPos(cw, nullptr, cw->rect.left + dx, cw->rect.top + dy, 0, 0,
             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
  }
  // Moving children sends messages, so the window is looked up again. The copy may also have
  // carried pixels of overlapping windows, which now have to repaint there.
  if ((w = Find(hwnd))) PropagateOverdraw(w, dest);
  if (updateRect) *updateRect = invalid.isEmpty() ? RECT{} : FromQ(invalid.boundingRect());
  if (RegionObject* r = update ? RegionOf(update) : nullptr) r->region = invalid;
  CaretShow(hwnd);
  return invalid.isEmpty() ? NULLREGION : invalid.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect) {
  // Without a rectangle the children scroll too. NULLREGION is not zero, so scrolling that
  // uncovers nothing still reports success.
  return ScrollWindowEx(hwnd, dx, dy, scrollRect, clipRect, nullptr, nullptr,
                        SW_INVALIDATE | SW_ERASE | (scrollRect ? 0u : static_cast<UINT>(SW_SCROLLCHILDREN))) != 0;
}

// ---- the caret ----------------------------------------------------------------------------------------

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
  if (!Get(hwnd)) return FALSE;
  // Has to come before the reset below, since the old record tells which pixels to restore.
  DestroyCaret();
  Caret& c = S().caret;
  // A fresh caret has a hide count of 1, so it stays invisible until ShowCaret although the timer
  // already runs.
  c = Caret();
  c.owner = hwnd;
  c.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
  c.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
  caretTimer = SetTimer(nullptr, caretTimer, S().caretBlinkTime, CaretBlink);
  return TRUE;
}

BOOL DestroyCaret() {
  Caret& c = S().caret;
  if (!c.owner) return FALSE;
  // The owner must still be set here, because InvertCaret finds the image through it.
  if (c.drawn) InvertCaret();
  c.owner = nullptr;
  if (caretTimer) KillTimer(nullptr, caretTimer);
  caretTimer = 0;
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  Caret& c = S().caret;
  if (!c.owner) return FALSE;
  // Removes the caret from the old place before the position changes; the restart then draws it at
  // the new one.
  if (c.drawn) InvertCaret();
  c.pos = POINT{x, y};
  if (c.hideCount == 0) CaretRestart();
  return TRUE;
}

BOOL GetCaretPos(POINT* point) {
  Caret& c = S().caret;
  if (!point || !c.owner) return FALSE;
  *point = c.pos;
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  Caret& c = S().caret;
  if (!c.owner || (hwnd && hwnd != c.owner) || c.hideCount == 0) return FALSE;
  CaretShow(c.owner);
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  Caret& c = S().caret;
  if (!c.owner || (hwnd && hwnd != c.owner)) return FALSE;
  CaretHide(c.owner);
  return TRUE;
}

UINT GetCaretBlinkTime() { return S().caretBlinkTime; }

BOOL SetCaretBlinkTime(UINT ms) {
  // Intervals below 10 ms are raised to 10. A running timer takes the new interval at once.
  S().caretBlinkTime = std::max(10u, ms);
  if (caretTimer) caretTimer = SetTimer(nullptr, caretTimer, S().caretBlinkTime, CaretBlink);
  return TRUE;
}

// ---- pictures of windows ------------------------------------------------------------------------------

bool SaveWindowImage(HWND hwnd, const std::string& path) {
  Window* w = Get(hwnd);
  if (!w) return false;
  Window* root = Root(w);
  EnsureImage(root);
  // This call only marks the subtree; the forced painting below does the work, even for a hidden
  // window.
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  if (!(w = Find(hwnd))) return false;
  PaintPendingIn(w, true);
  if (!(w = Find(hwnd))) return false;
  // The image does not contain the desktop's frame, so the intersection cuts it off the window
  // rectangle.
  QRect r = ImageRectOfWindow(w) & Root(w)->image->rect();
  if (r.isEmpty()) return false;
  return Root(w)->image->copy(r).save(QString::fromStdString(path), "PNG");
}

}  // namespace qz
