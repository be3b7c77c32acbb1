// Window classes, the window tree, window data, positions and the default window procedure.
#include "platform/gui/QtBridge.h"
#include "platform/rtl/LastError.h"

#include <QGuiApplication>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace qz {

using namespace gui;

namespace gui {

State& S() {
  static State* state = new State();  // lives to the end of the process: toolkit windows may outlive main
  return *state;
}

// The lock covers only the lookup. The pointer returned belongs to the window table and dies when
// ReleaseWindow erases the entry, so code that sends a message must look the window up again by
// handle before touching it.
Window* Find(HWND hwnd) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == s.windows.end() ? nullptr : it->second.get();
}

// Find with the Win32 error set, for entry points where an unknown handle is the caller's mistake.
// Use Find where a window that has gone is a normal outcome.
Window* Get(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Climbs the parent handles to the top-level window; a parent that can't be found ends the climb
// with null.
Window* Root(Window* w) {
  while (w && w->IsChild()) w = Find(w->parent);
  return w;
}

// A child's rect is relative to its parent's client area, so this and ClientScreenOrigin call each
// other up to the top-level window, whose rect is in screen coordinates. With a top-level window
// at (100,100), its client area at (4,30) and a child at (10,20), the child starts at (114,150).
POINT WindowScreenOrigin(const Window* w) {
  if (!w->IsChild()) return POINT{w->rect.left, w->rect.top};
  POINT p = ClientScreenOrigin(Find(w->parent));
  return POINT{p.x + w->rect.left, p.y + w->rect.top};
}

POINT ClientScreenOrigin(const Window* w) {
  POINT p = WindowScreenOrigin(w);
  return POINT{p.x + w->client.left, p.y + w->client.top};
}

// The image covers what lies inside the desktop's frame, so its origin is the window's corner
// moved in by the frame's left and top.
POINT SurfaceScreenOrigin(const Window* root) {
  return POINT{root->rect.left + root->frame.left(), root->rect.top + root->frame.top()};
}

QRect ClientRectInWindow(const Window* w) { return ToQ(w->client); }

// Gives the window's rectangle in the image of its top-level window. For the top-level window
// itself the corner is negative when it has a frame: margins of 8 and 30 give (-8,-30).
QRect ImageRectOfWindow(const Window* w) {
  const Window* root = w;
  while (root->IsChild()) root = Find(root->parent);
  POINT o = WindowScreenOrigin(w);
  POINT s = SurfaceScreenOrigin(root);
  return QRect(o.x - s.x, o.y - s.y, w->Width(), w->Height());
}

// Starts from the whole window, or from its client area if window is false, and cuts that down by
// the client area of each ancestor. When the loop ends p is the top-level window, whose image sets
// the last limit. A window scrolled out of its parent yields an empty rectangle.
QRect VisibleImageRect(const Window* w, bool window) {
  QRect r = ImageRectOfWindow(w);
  if (!window) r = ClientRectInWindow(w).translated(r.topLeft());
  const Window* p = w;
  while (p->IsChild()) {
    p = Find(p->parent);
    QRect pr = ImageRectOfWindow(p);
    r &= ClientRectInWindow(p).translated(pr.topLeft());
  }
  if (p->image) r &= p->image->rect();
  return r;
}

// A child can be marked visible inside a hidden parent, so the whole chain has to be checked. A
// null window gives true.
bool IsVisibleChain(const Window* w) {
  for (; w; w = w->IsChild() ? Find(w->parent) : nullptr) {
    if (!w->Visible()) return false;
  }
  return true;
}

// Makes the image fit the area inside the frame. What both sizes have in common is kept, newly
// exposed parts are white, and nothing happens if the size is unchanged.
void EnsureImage(Window* root) {
  // At least one pixel each way, because a QImage of zero width or height has no pixels to draw
  // into.
  QSize size(std::max(1, root->Width() - root->frame.left() - root->frame.right()),
             std::max(1, root->Height() - root->frame.top() - root->frame.bottom()));
  if (root->image && root->image->size() == size) return;
  auto image = std::make_unique<QImage>(size, QImage::Format_RGB32);
  image->fill(Qt::white);
  if (root->image) {
    for (int y = 0; y < std::min(size.height(), root->image->height()); ++y) {
      // RGB32 uses four bytes a pixel. Rows are copied one at a time because the two images can
      // have different line lengths.
      std::memcpy(image->scanLine(y), root->image->constScanLine(y),
                  std::min(size.width(), root->image->width()) * 4);
    }
  }
  // Contexts taken before the resize keep pointing at the window's image object: it changes in place.
  if (root->image) *root->image = std::move(*image);
  else root->image = std::move(image);
}

}  // namespace gui

namespace {

std::string Upper(const char* s) {
  std::string r = s ? s : "";
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// Win32 passes an atom as a pointer below 0x10000 in place of a name. Null also passes this test,
// so code that needs a real string can use it to rule out both cases.
bool IsAtomName(const char* name) { return reinterpret_cast<std::uintptr_t>(name) < 0x10000; }

// An atom is found by walking the classes, a string by its upper-case key, so names match whatever
// their case. The null test comes first because null would otherwise be taken for atom 0.
std::shared_ptr<WindowClass> FindClass(const char* name) {
  State& s = S();
  if (!name) return nullptr;
  if (IsAtomName(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    for (auto& [key, cls] : s.classes) {
      if (cls->atom == atom) return cls;
    }
    return nullptr;
  }
  auto it = s.classes.find(Upper(name));
  return it == s.classes.end() ? nullptr : it->second;
}

// WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared: a
// window with just a border has no caption.
bool IsWindowCaptioned(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

// A window the desktop frames (a captioned top-level one, not minimised) is sized between the minimum tracking
// size of a captioned window and the work area of the monitor it is on, frame included.
bool SizeLimited(const Window* w) { return !w->IsChild() && IsWindowCaptioned(w->style) && !(w->style & WS_MINIMIZE); }

SIZE MinTrackSize() { return SIZE{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)}; }

// The maximum is raised to the minimum where the work area is smaller, since std::clamp needs its
// lower bound not to exceed the upper one. If the monitor can't be read there is in effect no
// upper limit.
SIZE MaxTrackSize(const RECT& rect) {
  MONITORINFO info;
  if (!GetMonitorInfo(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info)) return SIZE{INT_MAX, INT_MAX};
  const SIZE min = MinTrackSize();
  return SIZE{std::max(min.cx, info.rcWork.right - info.rcWork.left), std::max(min.cy, info.rcWork.bottom - info.rcWork.top)};
}

// Changes cx and cy in place. With limits of 136 to 1920 across and 39 to 1040 down, a request for
// 3000 by 20 becomes 1920 by 39. The rectangle used to pick the monitor is at least one pixel each
// way, even for a zero or negative request.
void LimitTrackSize(const Window* w, int x, int y, int& cx, int& cy) {
  if (!SizeLimited(w)) return;
  const SIZE min = MinTrackSize(), max = MaxTrackSize(RECT{x, y, x + std::max(1, cx), y + std::max(1, cy)});
  cx = std::clamp(cx, static_cast<int>(min.cx), static_cast<int>(max.cx));
  cy = std::clamp(cy, static_cast<int>(min.cy), static_cast<int>(max.cy));
}

// The border width of a window frame drawn by the window manager itself.
int BorderWidth(const Window* w) {
  int b = 0;
  // The desktop draws the border of a captioned top-level window, so the style's border counts
  // just for the others. The edge styles below add to it in either case: a child with WS_BORDER
  // and WS_EX_CLIENTEDGE gets 1 + 2 = 3.
  bool ownFrame = w->IsChild() || !IsWindowCaptioned(w->style);
  if (ownFrame) {
    if (w->style & WS_THICKFRAME) b = 4;
    else if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) b = 3;
    else if (w->style & WS_BORDER) b = 1;
  }
  if (w->exStyle & WS_EX_CLIENTEDGE) b += 2;
  if (w->exStyle & WS_EX_STATICEDGE) b += 1;
  return b;
}

// The default client area of a window rectangle (both in the same coordinates).
RECT DefaultClient(const Window* w, RECT r) {
  // Takes off the desktop frame, then the border, then the scroll bars. AdjustWindowRectEx runs
  // the same steps to learn the insets, so a change here alters both directions together.
  if (!w->IsChild()) {
    r.left += w->frame.left();
    r.top += w->frame.top();
    r.right -= w->frame.right();
    r.bottom -= w->frame.bottom();
  }
  int b = BorderWidth(w);
  r.left += b;
  r.top += b;
  r.right -= b;
  r.bottom -= b;
  if (w->style & WS_VSCROLL) {
    if (w->exStyle & WS_EX_LEFTSCROLLBAR) r.left += GetSystemMetrics(SM_CXVSCROLL);
    else r.right -= GetSystemMetrics(SM_CXVSCROLL);
  }
  if (w->style & WS_HSCROLL) r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
  // A window smaller than its borders and scroll bars gets an empty client area, not one with
  // negative width or height.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

// The front of a child list is the top of the Z order; hit tests and GetWindow rely on that.
void LinkChild(Window* parent, HWND child, bool top) {
  auto& c = parent->children;
  c.insert(top ? c.begin() : c.end(), child);
}

// The list is picked by the window's current style and parent, so this has to run before either is
// changed, as SetParent does.
void Unlink(Window* w) {
  State& s = S();
  auto& list = w->IsChild() ? Find(w->parent)->children : s.topLevels;
  list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
}

std::vector<HWND>& Siblings(Window* w) {
  if (w->IsChild()) return Find(w->parent)->children;
  return S().topLevels;
}

// Lists run from front to back. The window is taken out first, so the position is worked out among
// its siblings alone.
void SetZOrder(Window* w, HWND after) {
  auto& list = Siblings(w);
  list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    auto pos = list.begin();
    // A top-level window without WS_EX_TOPMOST goes below the leading topmost ones. With T topmost
    // in the list T, A, B, raising B gives T, B, A. The style bit must therefore be up to date
    // before the call, and SetPos sees to that.
    if (!w->IsChild() && !(w->exStyle & WS_EX_TOPMOST)) {
      while (pos != list.end() && Find(*pos) && (Find(*pos)->exStyle & WS_EX_TOPMOST)) ++pos;
    }
    list.insert(pos, w->handle);
  } else if (after == HWND_BOTTOM) {
    list.push_back(w->handle);
  } else {
    auto it = std::find(list.begin(), list.end(), after);
    // Placed right behind the given sibling; a handle that isn't in this list puts the window at
    // the front.
    list.insert(it == list.end() ? list.begin() : it + 1, w->handle);
  }
}

void DestroyTree(Window* w);

// Clears what other parts hold under this window's handle, then erases the table entry. The erase
// frees the Window, so it comes last and the caller must not use w afterwards.
void ReleaseWindow(Window* w) {
  State& s = S();
  ForgetWindowInput(w);
  RemoveTimersOf(w->handle);
  RemoveMessagesOf(w->handle);
  CaretForget(w->handle);
  if (w->qt) {
    w->qt->hide();
    // The toolkit window is hidden and handed to the graveyard, not deleted on the spot.
    s.graveyard.push_back(w->qt);
    w->qt = nullptr;
  }
  w->cls->windows--;
  std::lock_guard lock(s.mutex);
  s.windows.erase(reinterpret_cast<std::uintptr_t>(w->handle));
}

// WM_DESTROY goes to a parent before its children, WM_NCDESTROY to the children before the parent.
// For parent P with child C the order is P destroy, C destroy, C ncdestroy, P ncdestroy.
void DestroyTree(Window* w) {
  HWND h = w->handle;
  Send(w, WM_DESTROY, 0, 0);
  // A copy, because each child takes itself out of the parent's list as it goes.
  std::vector<HWND> children = w->children;
  for (HWND c : children) {
    if (Window* cw = Find(c)) {
      // Marks the child so that a DestroyWindow call from its own WM_DESTROY handler returns at
      // once and doesn't start a second teardown.
      cw->destroying = true;
      DestroyTree(cw);
    }
  }
  if (!Find(h)) return;
  Send(w, WM_NCDESTROY, 0, 0);
  Unlink(w);
  ReleaseWindow(w);
}

// Finds a successor for a window that is hidden or destroyed: a visible, enabled owner first,
// otherwise the frontmost visible, enabled top-level window that accepts activation.
void ActivateAnother(Window* leaving) {
  State& s = S();
  HWND next = nullptr;
  if (leaving->owner && IsWindowVisible(leaving->owner) && IsWindowEnabled(leaving->owner)) next = leaving->owner;
  for (HWND h : s.topLevels) {
    if (next) break;
    Window* t = Find(h);
    if (h != leaving->handle && t && t->Visible() && t->Enabled() && !(t->exStyle & WS_EX_NOACTIVATE)) next = h;
  }
  if (next) SetActiveWindow(next);
  else {
    HWND old = s.active;
    // Cleared before the messages go out, so code they run already finds no active window.
    s.active = nullptr;
    if (Window* o = Find(old)) {
      Send(o, WM_NCACTIVATE, FALSE, 0);
      Send(o, WM_ACTIVATE, WA_INACTIVE, 0);
    }
    // With no successor the focus is dropped, but only if it sits in the window that is leaving.
    if (s.focus && Find(s.focus) && Root(Find(s.focus)) == leaving) SetFocus(nullptr);
  }
}

Qt::WindowFlags ToolkitFlags(const Window* w) {
  // Owned windows and tool windows both become Qt::Tool. Without a full caption the desktop adds
  // no frame, matching BorderWidth, which then counts the border itself.
  Qt::WindowFlags f = (w->exStyle & WS_EX_TOOLWINDOW) || w->owner ? Qt::Tool : Qt::Window;
  if (!IsWindowCaptioned(w->style)) f |= Qt::FramelessWindowHint;
  if (w->exStyle & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
  if (w->exStyle & WS_EX_NOACTIVATE) f |= Qt::WindowDoesNotAcceptFocus;
  if (w->exStyle & WS_EX_TRANSPARENT) f |= Qt::WindowTransparentForInput;
  return f;
}

// The desktop's resizing stops at the window's size limits (given less the frame, as the toolkit sizes windows).
// Off screen nothing but the window itself sizes it.
void SyncToolkitSizeLimits(Window* w) {
  static const bool hinted = QGuiApplication::platformName() != QLatin1String("offscreen");
  if (!hinted || !SizeLimited(w)) return;
  const QSize frame(w->frame.left() + w->frame.right(), w->frame.top() + w->frame.bottom());
  const SIZE min = MinTrackSize(), max = MaxTrackSize(w->rect);
  // The limits include the frame but the toolkit's sizes don't. A minimum of 136 by 39 with frame
  // margins totalling 16 by 39 leaves 120 by 0, which is raised to 120 by 1.
  w->qt->setMinimumSize((QSize(min.cx, min.cy) - frame).expandedTo(QSize(1, 1)));
  w->qt->setMaximumSize((QSize(max.cx, max.cy) - frame).expandedTo(QSize(1, 1)));
}

// Brings the toolkit window in line with the window's rectangle.
void SyncToolkitGeometry(Window* w) {
  if (!w->qt) return;
  QRect surface(w->rect.left + w->frame.left(), w->rect.top + w->frame.top(),
                std::max(1, w->Width() - w->frame.left() - w->frame.right()),
                std::max(1, w->Height() - w->frame.top() - w->frame.bottom()));
  // The old value is kept and put back, so a call made while syncing is already set doesn't clear
  // it for the outer caller.
  const bool syncing = std::exchange(w->qt->syncing, true);
  if (w->qt->geometry() != surface) {
    if (w->qt->isVisible()) w->qt->Requested(surface);
    w->qt->setGeometry(surface);
  }
  SyncToolkitSizeLimits(w);  // after the geometry, which lies inside them: the toolkit sizes nothing itself
  w->qt->syncing = syncing;
}

// Creates the toolkit window on first need, so a top-level window that has not been shown yet may
// have none and callers must test qt. The title, flags, rectangle and shape set up to now are
// passed on here.
void EnsureToolkitWindow(Window* w) {
  if (w->qt) return;
  w->qt = new TopLevelWindow(w->handle);
  w->qt->setFlags(ToolkitFlags(w));
  w->qt->setTitle(QString::fromStdString(AnsiToUtf8(w->text)));
  // The link is made only if the owner already has its toolkit window.
  if (Window* o = Find(w->owner); o && o->qt) w->qt->setTransientParent(o->qt);
  SyncToolkitGeometry(w);
  SyncToolkitMask(w);
}

void ShowToolkit(Window* w, int cmd) {
  if (!DisplayUsable()) return;
  EnsureToolkitWindow(w);
  EnsureImage(w);
  // The image must exist by now, as its rectangle is used. The whole of it is marked dirty so that
  // everything is painted again.
  w->dirty = QRegion(w->image->rect());
  w->qt->syncing = true;
  if (cmd == SW_SHOWMAXIMIZED) w->qt->showMaximized();
  else if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) w->qt->showMinimized();
  else w->qt->showNormal();
  w->qt->syncing = false;
}

}  // namespace

// ---- classes ------------------------------------------------------------------------------------------

ATOM RegisterClassEx(const WNDCLASSEX& wc) {
  State& s = S();
  if (!wc.lpszClassName || !wc.lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Names are compared without regard to case, so "Button" is refused if "BUTTON" is registered.
  if (FindClass(wc.lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = wc.lpszClassName;
  cls->atom = s.nextAtom++;
  cls->style = wc.style;
  cls->proc = wc.lpfnWndProc;
  cls->clsExtra = std::max(0, wc.cbClsExtra);
  cls->wndExtra = std::max(0, wc.cbWndExtra);
  cls->icon = wc.hIcon;
  cls->iconSm = wc.hIconSm;
  cls->cursor = wc.hCursor;
  cls->background = wc.hbrBackground;
  // A null menu name or a numeric one is stored as an empty string, as neither can be read as
  // text; GetClassInfoEx then reports it as null.
  cls->menuName = IsAtomName(wc.lpszMenuName) ? "" : wc.lpszMenuName;
  cls->extra.assign(cls->clsExtra, 0);
  // The key is in upper case, while the class keeps the spelling it was registered with for
  // GetClassName.
  s.classes[Upper(wc.lpszClassName)] = cls;
  return cls->atom;
}

ATOM RegisterClass(const WNDCLASS& wc) {
  WNDCLASSEX ex;
  ex.style = wc.style;
  ex.lpfnWndProc = wc.lpfnWndProc;
  ex.cbClsExtra = wc.cbClsExtra;
  ex.cbWndExtra = wc.cbWndExtra;
  ex.hInstance = wc.hInstance;
  ex.hIcon = wc.hIcon;
  ex.hCursor = wc.hCursor;
  ex.hbrBackground = wc.hbrBackground;
  ex.lpszMenuName = wc.lpszMenuName;
  ex.lpszClassName = wc.lpszClassName;
  return RegisterClassEx(ex);
}

BOOL UnregisterClass(const char* className, HINSTANCE) {
  auto cls = FindClass(className);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // CreateWindowEx raises this count and ReleaseWindow lowers it, so the class can go only after
  // its last window has been released.
  if (cls->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  S().classes.erase(Upper(cls->name.c_str()));
  return TRUE;
}

BOOL GetClassInfoEx(HINSTANCE, const char* className, WNDCLASSEX* wc) {
  auto cls = FindClass(className);
  if (!cls || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->style = cls->style;
  wc->lpfnWndProc = cls->proc;
  wc->cbClsExtra = cls->clsExtra;
  wc->cbWndExtra = cls->wndExtra;
  wc->hInstance = HInstance;
  wc->hIcon = cls->icon;
  wc->hIconSm = cls->iconSm;
  wc->hCursor = cls->cursor;
  wc->hbrBackground = cls->background;
  // Both name pointers point into the class record and hold only as long as it does; callers that
  // need them longer must copy the text.
  wc->lpszMenuName = cls->menuName.empty() ? nullptr : cls->menuName.c_str();
  wc->lpszClassName = cls->name.c_str();
  // The atom serves as the true result.
  return cls->atom;
}

BOOL GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* wc) {
  WNDCLASSEX ex;
  BOOL r = GetClassInfoEx(instance, className, &ex);
  if (!r || !wc) return FALSE;
  wc->style = ex.style;
  wc->lpfnWndProc = ex.lpfnWndProc;
  wc->cbClsExtra = ex.cbClsExtra;
  wc->cbWndExtra = ex.cbWndExtra;
  wc->hInstance = ex.hInstance;
  wc->hIcon = ex.hIcon;
  wc->hCursor = ex.hCursor;
  wc->hbrBackground = ex.hbrBackground;
  wc->lpszMenuName = ex.lpszMenuName;
  wc->lpszClassName = ex.lpszClassName;
  return r;
}

int GetClassName(HWND hwnd, char* buffer, int maxCount) {
  Window* w = Get(hwnd);
  if (!w || !buffer || maxCount <= 0) return 0;
  // One place is kept for the terminator: "BUTTON" with a maxCount of 4 gives "BUT" and returns 3.
  int n = std::min<int>(static_cast<int>(w->cls->name.size()), maxCount - 1);
  std::memcpy(buffer, w->cls->name.data(), n);
  buffer[n] = 0;
  return n;
}

LONG_PTR GetClassLongPtr(HWND hwnd, int index) {
  Window* w = Get(hwnd);
  if (!w) return 0;
  WindowClass& c = *w->cls;
  switch (index) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<LONG_PTR>(c.background);
    case GCLP_HCURSOR: return reinterpret_cast<LONG_PTR>(c.cursor);
    case GCLP_HICON: return reinterpret_cast<LONG_PTR>(c.icon);
    case GCLP_WNDPROC: return reinterpret_cast<LONG_PTR>(c.proc);
    case GCL_STYLE: return c.style;
    case GCL_CBWNDEXTRA: return c.wndExtra;
    case GCL_CBCLSEXTRA: return c.clsExtra;
  }
  // An index from zero up is a byte offset into the class's extra bytes, and the whole value must
  // fit. With 12 extra bytes and an 8-byte LONG_PTR, offsets 0 to 4 are valid. memcpy is used
  // because the offset need not be aligned.
  if (index >= 0 && index + static_cast<int>(sizeof(LONG_PTR)) <= c.clsExtra) {
    LONG_PTR v;
    std::memcpy(&v, c.extra.data() + index, sizeof v);
    return v;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Get(hwnd);
  if (!w) return 0;
  // Read before the change, as each accepted index returns the previous value. The two byte counts
  // can be read but not set, so they end in ERROR_INVALID_INDEX.
  LONG_PTR old = GetClassLongPtr(hwnd, index);
  WindowClass& c = *w->cls;
  switch (index) {
    case GCLP_HBRBACKGROUND: c.background = reinterpret_cast<HBRUSH>(value); return old;
    case GCLP_HCURSOR: c.cursor = reinterpret_cast<HCURSOR>(value); return old;
    case GCLP_HICON: c.icon = reinterpret_cast<HICON>(value); return old;
    // Affects windows created later: each window takes its own copy of the procedure in
    // CreateWindowEx.
    case GCLP_WNDPROC: c.proc = reinterpret_cast<WNDPROC>(value); return old;
    case GCL_STYLE: c.style = static_cast<UINT>(value); return old;
  }
  if (index >= 0 && index + static_cast<int>(sizeof(LONG_PTR)) <= c.clsExtra) {
    std::memcpy(c.extra.data() + index, &value, sizeof value);
    return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// ---- creation and destruction -------------------------------------------------------------------------

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  EnsureGui();
  State& s = S();
  if (!OnGuiThread()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto cls = FindClass(className);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // A message-only window is made as a plain top-level window with no owner.
  if (parent == HWND_MESSAGE) parent = nullptr;
  Window* pw = nullptr;
  if (parent && !(pw = Get(parent))) return nullptr;
  if ((style & WS_CHILD) && !pw) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }

  auto owned = std::make_unique<Window>();
  // The table takes over this same object further down, so w stays valid after the unique_ptr is
  // moved.
  Window* w = owned.get();
  w->cls = cls;
  w->proc = cls->proc;
  w->style = style;
  w->exStyle = exStyle;
  if (style & WS_CHILD) {
    w->parent = parent;
    // For a child the menu argument carries the control's id, not a menu.
    w->id = reinterpret_cast<LONG_PTR>(menu);
  } else {
    // The owner is the top-level window around the given parent, so a dialog opened from a button
    // is owned by the button's window.
    w->owner = pw ? Root(pw)->handle : nullptr;
    w->menu = menu;
    w->style |= WS_CLIPSIBLINGS;
    // A top-level window that isn't a popup gets a caption whether or not it was asked for. This
    // must precede LimitTrackSize, which looks at the caption.
    if (!(style & WS_POPUP)) w->style |= WS_CAPTION;
  }
  // CW_USEDEFAULT in x sets y as well, and in width sets height as well; the second value of each
  // pair isn't looked at.
  if (x == CW_USEDEFAULT) x = y = (style & WS_CHILD) ? 0 : 100;
  if (width == CW_USEDEFAULT) {
    width = (style & WS_CHILD) ? 0 : 640;
    height = (style & WS_CHILD) ? 0 : 480;
  }
  LimitTrackSize(w, x, y, width, height);
  w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  w->normalRect = w->rect;
  w->extra.assign(cls->wndExtra, 0);
  {
    std::lock_guard lock(s.mutex);
    w->handle = reinterpret_cast<HWND>(s.nextHandle);
    s.nextHandle += 2;
    s.windows[reinterpret_cast<std::uintptr_t>(w->handle)] = std::move(owned);
  }
  cls->windows++;
  HWND h = w->handle;
  if (w->IsChild()) LinkChild(pw, h, true);
  else SetZOrder(w, (exStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_TOP);
  // The window stays hidden through its creation messages. ShowWindow at the end turns it visible
  // and so runs the full showing path; the caller's WS_VISIBLE survives in style and in the
  // CREATESTRUCT.
  w->style &= ~WS_VISIBLE;

  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  // Size and position are passed on after defaults and limits were applied, while the style is the
  // one the caller gave.
  cs.cy = height;
  cs.cx = width;
  cs.y = y;
  cs.x = x;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // Looks the window up again because a handler may already have destroyed it, and sets destroying
  // so that a nested DestroyWindow does nothing.
  auto fail = [&] {
    if (Window* d = Find(h)) {
      d->destroying = true;
      DestroyTree(d);
    }
    return static_cast<HWND>(nullptr);
  };
  // The two creation messages refuse in different ways: WM_NCCREATE with zero, WM_CREATE with -1.
  // After each one the window is looked up again, as its handler may have destroyed it.
  if (!Send(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) return fail();
  if (!(w = Find(h))) return nullptr;
  // Done between the two messages so that a WM_CREATE handler can already ask for the client size.
  RecalcClient(w);
  if (Send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) return fail();
  if (!(w = Find(h))) return nullptr;
  Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
  // WM_MOVE carries the corner of the client area, in the parent's client coordinates for a child
  // and in screen coordinates for a top-level window. A child at (10,20) with a border of 1
  // reports (11,21).
  POINT co = w->IsChild() ? POINT{w->rect.left + w->client.left, w->rect.top + w->client.top} : ClientScreenOrigin(w);
  Send(w, WM_MOVE, 0, MAKELPARAM(co.x, co.y));
  if (w->IsChild() && !(exStyle & WS_EX_NOPARENTNOTIFY)) {
    if (Window* p = Find(w->parent)) Send(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, w->id), reinterpret_cast<LPARAM>(h));
  }
  if (!Find(h)) return nullptr;
  if (style & WS_VISIBLE) {
    if (style & WS_MAXIMIZE) ShowWindow(h, SW_SHOWMAXIMIZED);
    else ShowWindow(h, (style & WS_CHILD) ? SW_SHOW : SW_SHOWNORMAL);
  }
  return Find(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  State& s = S();
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  if (!OnGuiThread()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Makes a second call for the same window, for example from its WM_DESTROY handler, a harmless
  // success.
  if (w->destroying) return TRUE;
  w->destroying = true;
  if (w->IsChild() && !(w->exStyle & WS_EX_NOPARENTNOTIFY)) {
    if (Window* p = Find(w->parent)) Send(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, w->id), reinterpret_cast<LPARAM>(hwnd));
  }
  // The notified parent may have run code that removed this window. That counts as success, here
  // and after the later steps.
  if (!(w = Find(hwnd))) return TRUE;
  // Owned windows go first.
  std::vector<HWND> owned;
  // Handles are collected first, because destroying a window edits the list being walked.
  for (HWND t : s.topLevels) {
    if (Window* o = Find(t); o && o->owner == hwnd) owned.push_back(t);
  }
  for (HWND o : owned) DestroyWindow(o);
  if (!(w = Find(hwnd))) return TRUE;
  if (w->Visible()) {
    if (w->IsChild()) InvalidateParentArea(w);
    else if (w->qt) w->qt->hide();
  }
  // Activation moves on while this window is still in the table, so it can still be sent messages.
  if (s.active == hwnd) ActivateAnother(w);
  if (!(w = Find(hwnd))) return TRUE;
  DestroyTree(w);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) != nullptr; }

HWND GetParent(HWND hwnd) {
  Window* w = Get(hwnd);
  if (!w) return nullptr;
  if (w->IsChild()) return w->parent;
  // The owner is reported for popups alone; another top-level window gives null even if it has an
  // owner.
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

// The climb starts at the window's parent, so a window isn't a child of itself, and it ends at the
// top-level window without following owners.
BOOL IsChild(HWND parent, HWND hwnd) {
  Window* w = Find(hwnd);
  while (w && w->IsChild()) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

HWND SetParent(HWND child, HWND newParent) {
  Window* w = Get(child);
  if (!w) return nullptr;
  Window* np = nullptr;
  if (newParent && !(np = Get(newParent))) return nullptr;
  // Refuses the window itself or one of its descendants as the new parent. That would close a
  // loop, and the functions that climb to the top-level window would not end.
  for (Window* a = np; a; a = a->IsChild() ? Find(a->parent) : nullptr) {
    if (a == w) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  HWND old = w->IsChild() ? w->parent : GetDesktopWindow();
  bool visible = w->Visible();
  // A visible window is hidden in its old place and shown again in the new one, so both areas are
  // updated.
  if (visible) ShowWindow(child, SW_HIDE);
  Unlink(w);
  if (np) {
    // Children draw into the image of their top-level window, so one that turns into a child gives
    // up its toolkit window and its own image.
    if (!w->IsChild() && w->qt) {
      S().graveyard.push_back(w->qt);
      w->qt = nullptr;
      w->image.reset();
    }
    w->style = (w->style & ~WS_POPUP) | WS_CHILD;
    w->parent = newParent;
    w->owner = nullptr;
    LinkChild(np, child, true);
  } else {
    w->style &= ~WS_CHILD;
    w->parent = nullptr;
    SetZOrder(w, HWND_TOP);
  }
  RecalcClient(w);
  if (visible) ShowWindow(child, SW_SHOWNA);
  return old;
}

// The address of a static variable gives a handle that stays the same for the whole run. It isn't
// in the window table, so code that accepts it compares it before looking up.
HWND GetDesktopWindow() {
  static int desktop;
  return reinterpret_cast<HWND>(&desktop);
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  Window* w = Get(hwnd);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->IsChild() ? nullptr : w->owner;
  if (cmd == GW_ENABLEDPOPUP) {
    // The list runs from front to back, so the frontmost suitable owned window is returned, and
    // null if there is none.
    for (HWND t : S().topLevels) {
      Window* o = Find(t);
      if (o && o->owner == hwnd && o->Visible() && o->Enabled()) return t;
    }
    return nullptr;
  }
  auto& list = Siblings(w);
  auto it = std::find(list.begin(), list.end(), hwnd);
  switch (cmd) {
    // The window is in its own sibling list, so the list isn't empty and front and back can be
    // read.
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    case GW_HWNDNEXT: return it + 1 == list.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == list.begin() ? nullptr : *(it - 1);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) return S().topLevels.empty() ? nullptr : S().topLevels.front();
  return GetWindow(hwnd, GW_CHILD);
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Window* w = Get(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT: return w->IsChild() ? w->parent : GetDesktopWindow();
    case GA_ROOT: return Root(w)->handle;
    case GA_ROOTOWNER: {
      // Climbs parents first, then owners. Owners are stored as top-level windows, so no further
      // parent climb is needed.
      Window* r = Root(w);
      while (r->owner && Find(r->owner)) r = Find(r->owner);
      return r->handle;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  if (!Get(hwnd)) return 0;
  if (processId) *processId = static_cast<DWORD>(::getpid());
  // Windows are created on the GUI thread alone, so its id answers for each valid handle.
  return GuiThreadId();
}

// ---- window data --------------------------------------------------------------------------------------

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  Window* w = Get(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return 0;
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->IsChild() ? w->parent : w->owner);
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->id;
  }
  // An offset into the window's extra bytes reads a full LONG_PTR where one fits and a LONG near
  // the end. With 12 extra bytes, sizes of 8 and 4 make offset 4 read eight bytes and offset 8
  // read four.
  if (index >= 0 && index + static_cast<int>(sizeof(LONG)) <= static_cast<int>(w->extra.size())) {
    if (index + static_cast<int>(sizeof(LONG_PTR)) <= static_cast<int>(w->extra.size())) {
      LONG_PTR v;
      std::memcpy(&v, w->extra.data() + index, sizeof v);
      return v;
    }
    LONG v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Get(hwnd);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtr(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC:
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      // From here on messages go to the new procedure. The caller keeps the old one and passes on
      // what it doesn't handle through CallWindowProc.
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_USERDATA: w->userData = value; return old;
    case GWLP_ID: w->id = value; return old;
    case GWLP_HWNDPARENT:
      if (!w->IsChild()) {
        Window* o = Find(reinterpret_cast<HWND>(value));
        // As in CreateWindowEx, the owner becomes the top-level window around the handle; an
        // unknown handle or null clears it.
        w->owner = o ? Root(o)->handle : nullptr;
        if (w->qt) w->qt->setTransientParent(o && o->qt ? o->qt : nullptr);
      }
      return old;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      DWORD nv = static_cast<DWORD>(value);
      DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
      // WS_VISIBLE and WS_CHILD keep their current state whatever the caller passes. Changing them
      // takes more than a bit: SetPos shows and hides, SetParent relinks the window.
      if (index == GWL_STYLE) nv = (nv & ~(WS_VISIBLE | WS_CHILD)) | (w->style & (WS_VISIBLE | WS_CHILD));
      struct { DWORD oldStyle, newStyle; } ss{field, nv};
      Send(w, WM_STYLECHANGING, index, reinterpret_cast<LPARAM>(&ss));
      if (!(w = Find(hwnd))) return old;
      // A WM_STYLECHANGING handler may have edited newStyle, and its value is what counts. The
      // reference field points into the window, so it is written only once the window was found
      // again.
      field = ss.newStyle;
      if (index == GWL_EXSTYLE && w->qt) w->qt->setFlags(ToolkitFlags(w));
      Send(w, WM_STYLECHANGED, index, reinterpret_cast<LPARAM>(&ss));
      return old;
    }
  }
  // The same size rule as in GetWindowLongPtr, so a value is written with the width it is read
  // with.
  if (index >= 0 && index + static_cast<int>(sizeof(LONG)) <= static_cast<int>(w->extra.size())) {
    if (index + static_cast<int>(sizeof(LONG_PTR)) <= static_cast<int>(w->extra.size())) {
      std::memcpy(w->extra.data() + index, &value, sizeof value);
    } else {
      LONG v = static_cast<LONG>(value);
      std::memcpy(w->extra.data() + index, &v, sizeof v);
    }
    return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

BOOL SetProp(HWND hwnd, const char* name, void* data) {
  Window* w = Get(hwnd);
  if (!w || !name) return FALSE;
  // Names are stored in upper case, so they match in any case, and setting one again replaces its
  // value. The data pointer is just stored; RemoveProp gives it back without freeing it.
  w->props[Upper(name)] = data;
  return TRUE;
}

void* GetProp(HWND hwnd, const char* name) {
  Window* w = Get(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(Upper(name));
  return it == w->props.end() ? nullptr : it->second;
}

void* RemoveProp(HWND hwnd, const char* name) {
  Window* w = Get(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(Upper(name));
  if (it == w->props.end()) return nullptr;
  void* v = it->second;
  w->props.erase(it);
  return v;
}

// ---- text ---------------------------------------------------------------------------------------------

int GetWindowText(HWND hwnd, char* buffer, int maxCount) {
  Window* w = Get(hwnd);
  if (!w || !buffer || maxCount <= 0) return 0;
  // The text is asked for by message, so a window procedure can supply its own instead of the
  // stored title.
  return static_cast<int>(Send(w, WM_GETTEXT, maxCount, reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
  Window* w = Get(hwnd);
  return w ? static_cast<int>(Send(w, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

AnsiString GetWindowTextString(HWND hwnd) {
  int n = GetWindowTextLength(hwnd);
  if (n <= 0) return AnsiString();
  // One character more than the length, since the count given to GetWindowText includes the
  // terminator. The final resize drops it, and also shortens the string if fewer characters came
  // back.
  AnsiString text(n + 1, '\0');
  n = GetWindowText(hwnd, text.data(), n + 1);
  text.resize(std::max(0, n));
  return text;
}

BOOL SetWindowText(HWND hwnd, const char* text) {
  Window* w = Get(hwnd);
  return w ? static_cast<BOOL>(Send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""))) : FALSE;
}

// ---- finding and enumerating --------------------------------------------------------------------------

namespace {

// A null argument matches everything. An unregistered class name finds no class and so matches no
// window; titles are compared exactly, case included.
bool Matches(Window* w, const char* className, const char* windowName) {
  if (className) {
    auto cls = FindClass(className);
    if (cls != w->cls) return false;
  }
  return !windowName || w->text == windowName;
}

// Visits each window before its children. The lists are copied, the children's before the callback
// runs, because the callback may create or destroy windows. False from the callback stops the
// whole walk.
bool EnumTree(const std::vector<HWND>& list, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> copy = list;
  for (HWND h : copy) {
    Window* w = Find(h);
    if (!w) continue;
    std::vector<HWND> kids = w->children;
    if (!proc(h, lParam)) return false;
    if (!EnumTree(kids, proc, lParam)) return false;
  }
  return true;
}

}  // namespace

HWND FindWindowEx(HWND parent, HWND childAfter, const char* className, const char* windowName) {
  State& s = S();
  std::vector<HWND> list;
  if (parent && parent != GetDesktopWindow()) {
    Window* p = Get(parent);
    if (!p) return nullptr;
    list = p->children;
  } else {
    list = s.topLevels;
  }
  auto it = list.begin();
  // The search starts behind this sibling, so passing the last hit back finds the next one. A
  // handle that isn't in the list ends the search.
  if (childAfter) {
    it = std::find(list.begin(), list.end(), childAfter);
    if (it == list.end()) return nullptr;
    ++it;
  }
  for (; it != list.end(); ++it) {
    Window* w = Find(*it);
    if (w && Matches(w, className, windowName)) return *it;
  }
  // Clears the error so that finding nothing can be told from a bad parent handle, where Get sets
  // one.
  SetLastError(ERROR_SUCCESS);
  return nullptr;
}

HWND FindWindow(const char* className, const char* windowName) {
  return FindWindowEx(nullptr, nullptr, className, windowName);
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  if (!parent) return EnumWindows(proc, lParam);
  Window* p = Get(parent);
  if (!p) return FALSE;
  // The result of the walk is dropped: stopping early from the callback still returns TRUE.
  EnumTree(p->children, proc, lParam);
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<HWND> copy = S().topLevels;
  for (HWND h : copy) {
    // Works on a copy and skips windows an earlier callback destroyed.
    if (Find(h) && !proc(h, lParam)) break;
  }
  return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  if (threadId != GuiThreadId()) return FALSE;
  return EnumWindows(proc, lParam);
}

// ---- visibility, state and position -------------------------------------------------------------------

BOOL ShowWindow(HWND hwnd, int cmd) {
  State& s = S();
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  // The return value is the earlier visibility, not whether the call succeeded.
  bool was = w->Visible();
  if (cmd == SW_HIDE) {
    if (!was) return FALSE;
    Send(w, WM_SHOWWINDOW, FALSE, 0);
    if (!(w = Find(hwnd))) return TRUE;
    // SetPos does the hiding itself, including focus and capture. Only then is activation passed
    // on, and the window is looked up again because both steps send messages.
    SetPos(w, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if ((w = Find(hwnd)) && s.active == hwnd) ActivateAnother(w);
    return TRUE;
  }
  bool minimize = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE ||
                  cmd == SW_FORCEMINIMIZE;
  bool maximize = cmd == SW_SHOWMAXIMIZED;
  bool activate = !w->IsChild() && !(w->exStyle & WS_EX_NOACTIVATE) &&
                  (cmd == SW_SHOWNORMAL || cmd == SW_SHOW || cmd == SW_SHOWMAXIMIZED || cmd == SW_RESTORE ||
                   cmd == SW_SHOWDEFAULT);
  if (!was) {
    Send(w, WM_SHOWWINDOW, TRUE, 0);
    if (!(w = Find(hwnd))) return FALSE;
  }
  DWORD oldState = w->style & (WS_MAXIMIZE | WS_MINIMIZE);
  // The old state bits are replaced by those the command asks for, so each command other than
  // maximise or minimise restores.
  w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
  if (minimize) w->style |= WS_MINIMIZE;
  if (maximize) w->style |= WS_MAXIMIZE;
  bool stateChanged = oldState != (w->style & (WS_MAXIMIZE | WS_MINIMIZE));
  if (!w->IsChild() && maximize && stateChanged) {
    // The rectangle is saved only when leaving the normal state, so going from minimised to
    // maximised keeps the one saved earlier. ShowWindow returns to it when a maximised window is
    // restored.
    if (!oldState) w->normalRect = w->rect;
    MONITORINFO mi;
    GetMonitorInfo(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
    SetPos(w, nullptr, mi.rcWork.left, mi.rcWork.top, mi.rcWork.right - mi.rcWork.left,
           mi.rcWork.bottom - mi.rcWork.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  } else if (!w->IsChild() && oldState == WS_MAXIMIZE && stateChanged && !minimize) {
    RECT r = w->normalRect;
    SetPos(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
           SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  } else {
    // Minimising, a plain show and children all keep their rectangle here; just the visible bit
    // changes.
    SetPos(w, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (!(w = Find(hwnd))) return was;
  // Comes after SetPos, so the toolkit window is created or shown with the final rectangle.
  if (!w->IsChild()) ShowToolkit(w, cmd);
  if (stateChanged && (w = Find(hwnd))) {
    WPARAM kind = minimize ? SIZE_MINIMIZED : maximize ? SIZE_MAXIMIZED : SIZE_RESTORED;
    // Sent for a change of state even if the size is the same. Minimising leaves the rectangle
    // alone, so this is the message that tells the window about it.
    Send(w, WM_SIZE, kind, MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
  }
  if (activate && !minimize && Find(hwnd)) SetActiveWindow(hwnd);
  return was;
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  // Needs the whole parent chain to be visible, while ShowWindow's result looks at the window's
  // own bit.
  return w && IsVisibleChain(w);
}

BOOL IsIconic(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  State& s = S();
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = !w->Enabled();
  // Already in the wanted state: nothing changes and no WM_ENABLE is sent.
  if (wasDisabled == !enable) return wasDisabled;
  if (!enable) {
    w->style |= WS_DISABLED;
    // A disabled window must not keep the keyboard or the mouse, and neither may a child inside
    // it.
    if (s.focus && (s.focus == hwnd || IsChild(hwnd, s.focus))) SetFocus(nullptr);
    if (s.capture && (s.capture == hwnd || IsChild(hwnd, s.capture))) ReleaseCapture();
  } else {
    w->style &= ~WS_DISABLED;
  }
  if ((w = Find(hwnd))) Send(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->Enabled();
}

namespace gui {

// Lets the window procedure choose the client area, starting from the full window with its corner
// at (0,0). The answer is clamped to lie inside the window with no negative size, which the
// clipping and painting code can then rely on.
void RecalcClient(Window* w) {
  RECT r{0, 0, w->Width(), w->Height()};
  Send(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
  // The handler may have destroyed the window, so the result is stored only if the handle still
  // leads to the same object.
  if (Window* again = Find(w->handle); again == w) {
    r.left = std::clamp<LONG>(r.left, 0, std::max(0, w->Width()));
    r.top = std::clamp<LONG>(r.top, 0, std::max(0, w->Height()));
    r.right = std::clamp<LONG>(r.right, r.left, std::max(r.left, w->Width()));
    r.bottom = std::clamp<LONG>(r.bottom, r.top, std::max(r.top, w->Height()));
    w->client = r;
  }
}

// Drops the pointers without deleting what they point to. Code elsewhere tests qt for null and
// then carries on without a toolkit window.
void LetGoOfToolkitWindows() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  for (auto& entry : s.windows) entry.second->qt = nullptr;
  s.graveyard.clear();
}

// The common path for moving, sizing, ordering, showing and hiding. It sends messages along the
// way, so a caller must look the window up again by handle afterwards.
BOOL SetPos(Window* w, HWND after, int x, int y, int cx, int cy, UINT flags) {
  State& s = S();
  HWND h = w->handle;
  WINDOWPOS wp{h, after, x, y, cx, cy, flags};
  // With the no-move or no-size flag the current values are filled in, so handlers of
  // WM_WINDOWPOSCHANGING see real numbers and can still change them.
  if (flags & SWP_NOMOVE) {
    wp.x = w->rect.left;
    wp.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = w->Width();
    wp.cy = w->Height();
  }
  wp.cx = std::max(0, wp.cx);
  wp.cy = std::max(0, wp.cy);
  if (!(flags & SWP_NOSENDCHANGING)) {
    Send(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!(w = Find(h))) return FALSE;
    wp.cx = std::max(0, wp.cx);
    wp.cy = std::max(0, wp.cy);
  }
  // Applied after the handler ran, so a size it put in is limited too.
  if (!(wp.flags & SWP_NOSIZE)) LimitTrackSize(w, wp.x, wp.y, wp.cx, wp.cy);
  bool moved = wp.x != w->rect.left || wp.y != w->rect.top;
  const bool widened = wp.cx != w->Width(), heightened = wp.cy != w->Height();
  bool sized = widened || heightened;
  // The flags now tell what really changed. The default procedure reads them in
  // WM_WINDOWPOSCHANGED, so a move to the same place brings no WM_MOVE.
  if (!moved) wp.flags |= SWP_NOMOVE;
  if (!sized) wp.flags |= SWP_NOSIZE;
  bool show = (wp.flags & SWP_SHOWWINDOW) && !w->Visible();
  bool hide = (wp.flags & SWP_HIDEWINDOW) && w->Visible();
  bool redraw = !(wp.flags & SWP_NOREDRAW);
  bool zorder = !(wp.flags & SWP_NOZORDER);

  // Must run while rect still holds the old place: this repaints what the child leaves behind, and
  // the call after the change covers its new place.
  if (w->IsChild() && w->Visible() && redraw && (moved || sized || hide || zorder)) InvalidateParentArea(w);
  if (zorder) {
    if (!w->IsChild()) {
      // Set before SetZOrder and ToolkitFlags, as both read this bit.
      if (wp.hwndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (wp.hwndInsertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      if (w->qt && (wp.hwndInsertAfter == HWND_TOPMOST || wp.hwndInsertAfter == HWND_NOTOPMOST)) {
        bool visible = w->qt->isVisible();
        w->qt->setFlags(ToolkitFlags(w));
        if (visible) w->qt->show();
      }
    }
    SetZOrder(w, wp.hwndInsertAfter);
    if (w->qt) {
      if (wp.hwndInsertAfter == HWND_BOTTOM) w->qt->lower();
      else if (!(wp.flags & SWP_NOACTIVATE) || wp.hwndInsertAfter == HWND_TOP || wp.hwndInsertAfter == HWND_TOPMOST) w->qt->raise();
    }
  }
  w->rect = RECT{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
  // A real change of width or height ends the mark KeepClientSize set for that direction; the
  // other direction keeps its own.
  if (widened) w->clientWidth = false;
  if (heightened) w->clientHeight = false;
  if (sized || (wp.flags & SWP_FRAMECHANGED)) {
    RecalcClient(w);
    if (!(w = Find(h))) return FALSE;
  }
  if (show) w->style |= WS_VISIBLE;
  if (hide) {
    w->style &= ~WS_VISIBLE;
    // The focus of a hidden child, or of something inside it, moves to the parent, so keys don't
    // go to a window nobody sees.
    if (s.focus && (s.focus == h || IsChild(h, s.focus)) && w->IsChild()) SetFocus(w->parent);
    if (s.capture && (s.capture == h || IsChild(h, s.capture))) ReleaseCapture();
    if (!w->IsChild() && w->qt) w->qt->hide();
  }
  if (!w->IsChild()) {
    if (sized || moved || (wp.flags & SWP_FRAMECHANGED)) {
      // The image is brought to the new size before the toolkit window is, so the two already
      // agree when the toolkit reacts.
      EnsureImage(w);
      SyncToolkitGeometry(w);
    }
    if (sized || show || (wp.flags & SWP_FRAMECHANGED)) {
      // The client rectangle is moved to start at (0,0), because InvalidateClient is given client
      // coordinates.
      InvalidateClient(w, QRegion(ToQ(w->client).translated(-w->client.left, -w->client.top)), true);
      w->ncPaint = true;
    }
  } else if (w->Visible() && redraw && (moved || sized || show || zorder || (wp.flags & SWP_FRAMECHANGED))) {
    InvalidateParentArea(w);
    InvalidateClient(w, QRegion(0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top), true);
    w->ncPaint = true;
  }
  // Sent last, when rectangle, client area and visibility are settled. DefWindowProc turns it into
  // WM_MOVE and WM_SIZE, so a procedure that keeps it to itself gets neither from here.
  Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return TRUE;
}

}  // namespace gui

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  // The special values aren't windows and skip the lookup; HWND_TOP is null and is let through by
  // the insertAfter test.
  if (!(flags & SWP_NOZORDER) && insertAfter && insertAfter != HWND_BOTTOM && insertAfter != HWND_TOPMOST &&
      insertAfter != HWND_NOTOPMOST && !Find(insertAfter)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  BOOL r = SetPos(w, insertAfter, x, y, cx, cy, flags);
  // SetPos sets just the visible bit of a top-level window; this puts its toolkit window on the
  // screen.
  if (r && (flags & SWP_SHOWWINDOW) && (w = Find(hwnd)) && !w->IsChild()) ShowToolkit(w, SW_SHOWNA);
  if (r && !(flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && (w = Find(hwnd)) && !w->IsChild() && w->Visible()) {
    SetActiveWindow(hwnd);
  }
  return r;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

// Without SWP_NOACTIVATE, a visible top-level window is also activated.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  Window* w = Get(hwnd);
  if (!w || !placement) return FALSE;
  placement->flags = 0;
  placement->showCmd = !w->Visible() ? SW_HIDE
                       : (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                       : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                   : SW_SHOWNORMAL;
  placement->rcNormalPosition = (w->style & (WS_MAXIMIZE | WS_MINIMIZE)) ? w->normalRect : w->rect;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  Window* w = Get(hwnd);
  if (!w || !placement) return FALSE;
  const RECT& r = placement->rcNormalPosition;
  w->normalRect = r;
  // In the normal state the rectangle applies at once. Otherwise it is just stored, for ShowWindow
  // to use when the window leaves the maximised state.
  if (!(w->style & (WS_MAXIMIZE | WS_MINIMIZE))) {
    SetPos(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(hwnd, static_cast<int>(placement->showCmd));
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  Window* w = Get(hwnd);
  if (!w || !rect) return FALSE;
  POINT o = WindowScreenOrigin(w);
  *rect = RECT{o.x, o.y, o.x + w->Width(), o.y + w->Height()};
  return TRUE;
}

BOOL KeepClientSize(HWND hwnd, BOOL width, BOOL height) {
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  // Stores a mark for each direction and resizes nothing; SetPos clears a mark when that
  // direction's size changes.
  w->clientWidth = width;
  w->clientHeight = height;
  return TRUE;
}

BOOL IsClientSizeKept(HWND hwnd, BOOL horizontal) {
  Window* w = Find(hwnd);
  return w && (horizontal ? w->clientWidth : w->clientHeight);
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  Window* w = Get(hwnd);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  Window* w = Get(hwnd);
  if (!w || !point) return FALSE;
  POINT o = ClientScreenOrigin(w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  Window* w = Get(hwnd);
  if (!w || !point) return FALSE;
  POINT o = ClientScreenOrigin(w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from && from != GetDesktopWindow()) {
    Window* w = Get(from);
    if (!w) return 0;
    a = ClientScreenOrigin(w);
  }
  if (to && to != GetDesktopWindow()) {
    Window* w = Get(to);
    if (!w) return 0;
    b = ClientScreenOrigin(w);
  }
  // Going through the screen needs one offset for all points. From a client origin of (100,50) to
  // one of (30,20) it is (70,30), so (5,5) becomes (75,35). Null or the desktop stands for screen
  // coordinates.
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Two windows with the same origin return 0, just as a failure does; the cleared error tells
  // them apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<int>(MAKELPARAM(dx, dy));
}

// Looks at direct children only, front to back, with the point in the parent's client coordinates.
// Outside the client area the result is null; inside it but over no child it is the parent. Hidden
// and disabled children count unless a flag skips them.
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
  Window* p = Get(parent);
  if (!p) return nullptr;
  if (!QRect(0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top).contains(pt.x, pt.y)) {
    return nullptr;
  }
  for (HWND c : p->children) {
    Window* w = Find(c);
    if (!w) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !w->Visible()) continue;
    if ((flags & CWP_SKIPDISABLED) && !w->Enabled()) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (w->exStyle & WS_EX_TRANSPARENT)) continue;
    if (ToQ(w->rect).contains(pt.x, pt.y) && InWindowShape(w, POINT{pt.x - w->rect.left, pt.y - w->rect.top})) return c;
  }
  return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }

// Takes the frontmost visible top-level window whose rectangle and shape hold the point, then goes
// down through its children as deep as it can.
HWND WindowFromPoint(POINT pt) {
  State& s = S();
  for (HWND t : s.topLevels) {
    Window* w = Find(t);
    if (!w || !w->Visible() || !ToQ(w->rect).contains(pt.x, pt.y)) continue;
    if (w->exStyle & WS_EX_TRANSPARENT) continue;  // takes no input: the window below is meant
    if (!InWindowShape(w, POINT{pt.x - w->rect.left, pt.y - w->rect.top})) continue;
    // The deepest visible enabled child under the point.
    for (bool descended = true; descended;) {
      descended = false;
      POINT c = ClientScreenOrigin(w);
      for (HWND ch : w->children) {
        Window* cw = Find(ch);
        // Child rectangles are relative to the parent's client area, so its screen origin is taken
        // off the point. The last test ignores parts of a child that stick out of that area, and a
        // disabled child is skipped, leaving the point to its parent.
        if (cw && cw->Visible() && cw->Enabled() && ToQ(cw->rect).contains(pt.x - c.x, pt.y - c.y) &&
            InWindowShape(cw, POINT{pt.x - c.x - cw->rect.left, pt.y - c.y - cw->rect.top}) &&
            ToQ(w->client).translated(-w->client.left, -w->client.top).contains(pt.x - c.x, pt.y - c.y)) {
          w = cw;
          descended = true;
          break;
        }
      }
    }
    return w->handle;
  }
  return nullptr;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  Window probe;
  probe.style = style;
  probe.exStyle = exStyle;
  probe.rect = *rect;
  // Runs the client calculation on a stand-alone Window to learn the insets, then adds them
  // outside. If (0,0,100,50) shrinks to (1,1,99,49), the result is (-1,-1,101,51). A menu bar adds
  // its height at the top.
  RECT c = DefaultClient(&probe, *rect);
  rect->left -= c.left - probe.rect.left;
  rect->top -= c.top - probe.rect.top;
  rect->right += probe.rect.right - c.right;
  rect->bottom += probe.rect.bottom - c.bottom;
  if (menu) rect->top -= GetSystemMetrics(SM_CYMENU);
  return TRUE;
}

BOOL FlashWindow(HWND hwnd, BOOL) {
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  if (Window* r = Root(w); r->qt) r->qt->alert(0);
  return TRUE;
}

BOOL DisableProcessWindowsGhosting() { return TRUE; }

// ---- the default window procedure ---------------------------------------------------------------------

namespace {

LRESULT DefNcHitTest(Window* w, LPARAM lParam) {
  POINT o = WindowScreenOrigin(w);
  // Screen coordinates can be negative with several monitors, so the signed macros are needed
  // here.
  POINT p{GET_X_LPARAM(lParam) - o.x, GET_Y_LPARAM(lParam) - o.y};
  if (!QRect(0, 0, w->Width(), w->Height()).contains(p.x, p.y)) return HTNOWHERE;
  if (ToQ(w->client).contains(p.x, p.y)) return HTCLIENT;
  if (LRESULT sb = ScrollHitTest(w, p); sb != HTNOWHERE) return sb;
  if (!w->IsChild() && (w->style & WS_THICKFRAME) && !(w->style & WS_MAXIMIZE)) {
    const int b = 4;
    // A corner point also meets two edge tests, so corners are tried first. In a 200 by 100 window
    // (2,98) is both left and bottom, since 98 >= 96, and gives HTBOTTOMLEFT.
    bool l = p.x < b, r = p.x >= w->Width() - b, t = p.y < b, bo = p.y >= w->Height() - b;
    if (t && l) return HTTOPLEFT;
    if (t && r) return HTTOPRIGHT;
    if (bo && l) return HTBOTTOMLEFT;
    if (bo && r) return HTBOTTOMRIGHT;
    if (l) return HTLEFT;
    if (r) return HTRIGHT;
    if (t) return HTTOP;
    if (bo) return HTBOTTOM;
  }
  return HTBORDER;
}

LRESULT DefSetCursor(Window* w, WPARAM wParam, LPARAM lParam) {
  if (w->IsChild()) {
    // Parents are asked first, up to the top-level window. One that returns nonzero has chosen the
    // cursor and ends the matter.
    if (Window* p = Find(w->parent); p && Send(p, WM_SETCURSOR, wParam, lParam)) return TRUE;
  }
  // LOWORD gives an unsigned value, but HTERROR is negative, so the sign has to be brought back
  // before comparing.
  int hit = static_cast<std::int16_t>(LOWORD(lParam));
  if (hit == HTERROR) return FALSE;
  const char* id = nullptr;
  switch (hit) {
    case HTLEFT:
    case HTRIGHT: id = MAKEINTRESOURCE(IDC_SIZEWE); break;
    case HTTOP:
    case HTBOTTOM: id = MAKEINTRESOURCE(IDC_SIZENS); break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: id = MAKEINTRESOURCE(IDC_SIZENWSE); break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: id = MAKEINTRESOURCE(IDC_SIZENESW); break;
    case HTCLIENT:
      if (w->cls->cursor) {
        SetCursor(w->cls->cursor);
        return TRUE;
      }
      // With no class cursor the current one is left alone, for the window to set itself.
      return FALSE;
    default: id = MAKEINTRESOURCE(IDC_ARROW);
  }
  SetCursor(LoadCursor(nullptr, id));
  return FALSE;
}

LRESULT DefNcLButtonDown(Window* w, WPARAM hit, LPARAM lParam) {
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (hit == HTVSCROLL || hit == HTHSCROLL) {
    TrackScrollBar(w, hit == HTVSCROLL ? SB_VERT : SB_HORZ, pt);
  } else if (!w->IsChild() || hit == HTCAPTION || hit == HTBOTTOMRIGHT || hit == HTBOTTOMLEFT) {
    // A child answering a bottom sizing corner (a size grip) sizes its top-level window.
    StartSystemMoveOrSize(Root(w), static_cast<LRESULT>(hit), pt);
  }
  return 0;
}

}  // namespace

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Get(hwnd);
  if (!w) return 0;
  switch (msg) {
    // Zero here would make CreateWindowEx give up. A procedure that doesn't pass this message on
    // has to return nonzero itself, and the title isn't stored.
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      if (cs && cs->lpszName && !IsAtomName(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      // wParam tells which structure lParam points to. In both cases the first rectangle holds the
      // window on entry and the client area on return.
      RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
      if (r) *r = DefaultClient(w, *r);
      return 0;
    }
    case WM_NCHITTEST: return DefNcHitTest(w, lParam);
    case WM_NCPAINT: {
      HDC dc = GetWindowDC(hwnd);
      if (dc) {
        DrawNonClient(w, dc);
        ReleaseDC(hwnd, dc);
      }
      return 0;
    }
    case WM_NCACTIVATE: return TRUE;
    case WM_IME_COMPOSITION:
      // The committed text is typed.
      if ((lParam & GCS_RESULTSTR) && w->ime)
        for (const auto& [m, c] : CharMessages(hwnd, WM_CHAR, w->ime->result)) PostMessage(hwnd, m, c, 0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = w->cls->background;
      // Without a class brush nothing is drawn, and 0 reports that the background wasn't erased.
      if (!brush) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
      return 1;
    }
    case WM_SETTEXT: {
      const char* t = reinterpret_cast<const char*>(lParam);
      w->text = t ? t : "";
      // If there is no toolkit window yet, EnsureToolkitWindow takes the stored text later.
      if (w->qt && DisplayUsable()) w->qt->setTitle(QString::fromStdString(AnsiToUtf8(w->text)));
      return TRUE;
    }
    case WM_GETTEXT: {
      // A size of zero has to be refused before the subtraction below, where the unsigned value
      // would wrap to a huge count.
      if (wParam == 0 || !lParam) return 0;
      char* buffer = reinterpret_cast<char*>(lParam);
      std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
      std::memcpy(buffer, w->text.data(), n);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    // The default answer to a close request is to destroy the window; a procedure that handles
    // WM_CLOSE itself can keep it open.
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
      // The low four bits aren't part of the command and are masked off: 0xF063 becomes 0xF060,
      // which is SC_CLOSE.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: Send(w, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_KEYMENU:
          // Alt with a character nobody took: there is no system menu to open, the user hears a beep.
          if (lParam && lParam != ' ') MessageBeep(0);
          break;
      }
      return 0;
    case WM_SYSCHAR:
      // Alt with a character is the keyboard's menu command of the top-level window (Alt+Tab and Alt+Esc
      // belong to the desktop).
      if ((lParam & KF_ALTDOWN_BIT) && wParam != VK_TAB && wParam != VK_ESCAPE)
        Send(Root(w), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (lParam & KF_ALTDOWN_BIT)) {
        // Goes through WM_SYSCOMMAND and then WM_CLOSE of the top-level window, so a program can
        // step in at either point.
        Send(Root(w), WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_SETCURSOR: return DefSetCursor(w, wParam, lParam);
    case WM_MOUSEACTIVATE:
      if (w->IsChild()) {
        if (Window* p = Find(w->parent)) {
          // A nonzero answer from the parent is final, so a container can refuse activation on
          // behalf of its children.
          if (LRESULT r = Send(p, WM_MOUSEACTIVATE, wParam, lParam)) return r;
        }
      }
      return MA_ACTIVATE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hwnd);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      // SetPos has already set the no-move and no-size flags where nothing changed. The structure
      // belongs to the sender, so wp can still be read after WM_MOVE even if the window has gone.
      if (!(wp->flags & SWP_NOMOVE)) {
        POINT co = w->IsChild() ? POINT{w->rect.left + w->client.left, w->rect.top + w->client.top}
                                : ClientScreenOrigin(w);
        Send(w, WM_MOVE, 0, MAKELPARAM(co.x, co.y));
      }
      if ((w = Find(hwnd)) && (!(wp->flags & SWP_NOSIZE) || (wp->flags & SWP_FRAMECHANGED))) {
        WPARAM kind = (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : SIZE_RESTORED;
        Send(w, WM_SIZE, kind, MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
      }
      return 0;
    }
    case WM_GETMINMAXINFO: return 0;
    case WM_SETREDRAW: w->redraw = wParam != 0; return 0;
    case WM_NCLBUTTONDOWN: return DefNcLButtonDown(w, wParam, lParam);
    case WM_NCLBUTTONDBLCLK:
      if (!w->IsChild() && wParam == HTCAPTION && (w->style & WS_MAXIMIZEBOX)) {
        ShowWindow(hwnd, (w->style & WS_MAXIMIZE) ? SW_RESTORE : SW_MAXIMIZE);
      }
      return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU:
      if (w->IsChild()) {
        // An unhandled wheel turn or context menu request climbs parent by parent until a
        // procedure deals with it; at the top-level window it ends with 0.
        if (Window* p = Find(w->parent)) return Send(p, msg, wParam, lParam);
      }
      return 0;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN: return TRUE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      // Edit fields and lists get the window colour, other controls the dialog face. The text
      // background and the returned brush must agree, or text would stand in boxes of another
      // colour.
      bool field = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(field ? COLOR_WINDOW : COLOR_3DFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(field ? COLOR_WINDOW : COLOR_3DFACE));
    }
  }
  return 0;
}

// Calls the given procedure directly and not the window's current one. That lets a replacement
// procedure pass messages to the one it replaced without calling itself again.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return proc(hwnd, msg, wParam, lParam);
}

}  // namespace qz
