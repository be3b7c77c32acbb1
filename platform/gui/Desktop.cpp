// Cursors, monitors, system metrics and system parameters.
#include "platform/gui/QtBridge.h"
#include "platform/rtl/BinaryResources.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/StrUtils.h"

#include <QBitmap>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstring>

namespace qz {

using namespace gui;

namespace {

// Answers the Windows calls for cursors, monitors, metrics and parameters from Qt's screens and
// cursors and from fixed values. Cursors made here are kept in one list and their addresses serve
// as handles, so a handle is checked by searching that list. Setting or hiding the cursor changes
// the shared state, and ApplyCursor then passes the result to a Qt window. Monitor handles are
// QScreen pointers, chosen by overlap first and by the caller's fallback flag after that. Screen
// sizes are read from Qt at each call, while sizes of frames, scroll bars and fonts are constants.
struct StandardCursor {
  std::uintptr_t id;
  Qt::CursorShape shape;
};

// Searched by LoadCursor before the program's resources. Several ids may share a shape, as
// IDC_SIZE and IDC_SIZEALL do.
const StandardCursor kStandardCursors[] = {
    {IDC_ARROW, Qt::ArrowCursor},       {IDC_IBEAM, Qt::IBeamCursor},      {IDC_WAIT, Qt::WaitCursor},
    {IDC_CROSS, Qt::CrossCursor},       {IDC_UPARROW, Qt::UpArrowCursor},  {IDC_SIZE, Qt::SizeAllCursor},
    {IDC_ICON, Qt::ArrowCursor},        {IDC_SIZENWSE, Qt::SizeFDiagCursor}, {IDC_SIZENESW, Qt::SizeBDiagCursor},
    {IDC_SIZEWE, Qt::SizeHorCursor},    {IDC_SIZENS, Qt::SizeVerCursor},   {IDC_SIZEALL, Qt::SizeAllCursor},
    {IDC_NO, Qt::ForbiddenCursor},      {IDC_HAND, Qt::PointingHandCursor}, {IDC_APPSTARTING, Qt::BusyCursor},
    {IDC_HELP, Qt::WhatsThisCursor},
};

// Holds pointers rather than objects, so a cursor keeps its address, which is its handle, when the
// vector grows.
std::vector<std::unique_ptr<CursorObject>>& OwnedCursors() {
  static std::vector<std::unique_ptr<CursorObject>> cursors;
  return cursors;
}

HCURSOR Keep(std::unique_ptr<CursorObject> c) {
  OwnedCursors().push_back(std::move(c));
  return OwnedCursors().back().get();
}

// Compares addresses without reading through the handle, so a destroyed or foreign one can be
// tested too.
bool IsCursor(HCURSOR c) {
  for (auto& o : OwnedCursors()) {
    if (o.get() == c) return true;
  }
  return false;
}

// Prefers the window with the mouse capture, then the one under the mouse, then the active one.
// The cursor is set on the root, since that is where the Qt window is taken from. Null if none is
// found.
QWindow* CursorWindow() {
  State& s = S();
  Window* w = Find(s.capture ? s.capture : s.mouseWindow);
  if (!w) w = Find(s.active);
  w = w ? Root(w) : nullptr;
  return w ? w->qt : nullptr;
}

// A cursor from the bytes of a .cur (or .ico) file, or from the first frame of an animated .ani file.
HCURSOR CursorFromBytes(QByteArray data) {
  if (data.startsWith("RIFF") && data.mid(8, 4) == "ACON") {
    // The search starts behind the 12 bytes of the RIFF header. The tag and the size after it take
    // 8 bytes, which must lie within the data.
    int icon = data.indexOf("icon", 12);
    if (icon < 0 || icon + 8 > data.size()) return nullptr;
    quint32 size;
    std::memcpy(&size, data.constData() + icon + 4, 4);
    // From here on the frame is handled like a plain cursor file. A size beyond the end of the
    // data is cut by mid.
    data = data.mid(icon + 8, size);
  }
  // 22 bytes are the 6-byte header and one 16-byte directory entry, so the fixed offsets read
  // below exist.
  if (data.size() < 22) return nullptr;
  Word type;
  std::memcpy(&type, data.constData() + 2, 2);
  QPoint hot;
  // In a cursor the first directory entry, at byte 6, holds the hot spot at its offsets 4 and 6,
  // hence bytes 10 and 12. An icon has other fields there and keeps the hot spot 0, 0.
  if (type == 2) {
    Word hx, hy;
    std::memcpy(&hx, data.constData() + 10, 2);
    std::memcpy(&hy, data.constData() + 12, 2);
    hot = QPoint(hx, hy);
    Word one = 1;
    std::memcpy(data.data() + 2, &one, 2);  // read it as an icon
  }
  QImage image = QImage::fromData(data, "ICO");
  if (image.isNull()) return nullptr;
  auto c = std::make_unique<CursorObject>();
  c->image = image;
  c->hotSpot = hot;
  c->cursor = QCursor(QPixmap::fromImage(image), hot.x(), hot.y());
  return Keep(std::move(c));
}

QRect PrimaryWork() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect(0, 0, 800, 600);
}

}  // namespace

namespace gui {

// Brings the window's cursor in line with the state; called after a change of the cursor or of the
// show count. Without a window or a usable display the state alone is kept.
void ApplyCursor() {
  State& s = S();
  QWindow* q = CursorWindow();
  if (!q || !DisplayUsable()) return;
  auto* c = static_cast<CursorObject*>(s.cursor);
  // A negative show count hides the cursor whatever is set, and a null cursor shows as blank too.
  if (s.cursorCount < 0 || !c) q->setCursor(Qt::BlankCursor);
  else q->setCursor(c->cursor);
}

}  // namespace gui

// ---- cursors ------------------------------------------------------------------------------------------

// A standard cursor (IDC_*) or one of the program's cursor resources, loaded once and shared.
HCURSOR LoadCursor(HINSTANCE, const char* name) {
  EnsureGui();
  // A name below 0x10000 is a number packed into the pointer, not text, and must not be
  // dereferenced. It becomes its decimal digits as key; real names are upper-cased, so their case
  // does not matter.
  auto id = reinterpret_cast<std::uintptr_t>(name);
  const AnsiString key = id < 0x10000 ? AnsiString(std::to_string(id)) : UpperCase(name);
  // Keeps plain handles, which stay valid because DestroyCursor leaves shared cursors alone.
  // Failures are not stored, so a later call searches again.
  static std::map<AnsiString, HCURSOR> loaded;
  if (auto it = loaded.find(key); it != loaded.end()) return it->second;
  HCURSOR h = nullptr;
  for (const StandardCursor& sc : kStandardCursors) {
    if (sc.id != id) continue;
    auto c = std::make_unique<CursorObject>();
    c->cursor = QCursor(sc.shape);
    h = Keep(std::move(c));
  }
  // Resources are searched only if no standard cursor matched, so a standard id wins over a
  // resource of the same number.
  if (const AnsiString* data = h ? nullptr : FindBinaryResource(key))
    h = CursorFromBytes(QByteArray(data->data(), static_cast<qsizetype>(data->size())));
  if (!h) {
    SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return nullptr;
  }
  // Must be set before the handle goes into the cache, or DestroyCursor could free a cursor that
  // later calls still return.
  h->shared = true;
  loaded[key] = h;
  return h;
}

// Each call builds a new cursor that is not shared, so the caller ends it with DestroyCursor. A
// file that cannot be opened and one that cannot be decoded set different errors.
HCURSOR LoadCursorFromFile(const char* fileName) {
  EnsureGui();
  QFile f(QString::fromStdString(AnsiToUtf8(fileName ? fileName : "")));
  if (!f.open(QIODevice::ReadOnly)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  HCURSOR c = CursorFromBytes(f.readAll());
  if (!c) SetLastError(ERROR_INVALID_PARAMETER);
  return c;
}

HCURSOR CreateCursor(HINSTANCE, int xHotSpot, int yHotSpot, int width, int height, const void* andPlane,
                     const void* xorPlane) {
  EnsureGui();
  if (width <= 0 || height <= 0 || !andPlane || !xorPlane) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Rows of both planes are padded to 16 bits: a width of 20 gives (35 / 16) * 2 = 4 bytes. The
  // caller's planes must hold height times this many bytes.
  int stride = ((width + 15) / 16) * 2;
  auto bit = [&](const void* plane, int x, int y) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 of the row, shifted right by 5.
    return (static_cast<const Byte*>(plane)[y * stride + x / 8] >> (7 - x % 8)) & 1;
  };
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int a = bit(andPlane, x, y), o = bit(xorPlane, x, y);
      // AND without XOR is transparent, XOR without AND is white. The other two cases are opaque
      // black, including both bits set, which Windows would show as inverted screen.
      image.setPixel(x, y, a && !o ? 0u : (!a && o) ? 0xFFFFFFFFu : 0xFF000000u);
    }
  }
  auto c = std::make_unique<CursorObject>();
  c->image = image;
  c->hotSpot = QPoint(xHotSpot, yHotSpot);
  c->cursor = QCursor(QPixmap::fromImage(image), xHotSpot, yHotSpot);
  return Keep(std::move(c));
}

BOOL DestroyCursor(HCURSOR cursor) {
  auto& owned = OwnedCursors();
  for (auto it = owned.begin(); it != owned.end(); ++it) {
    if (it->get() != cursor) continue;
    // The cache of LoadCursor still refers to a shared cursor, so the call reports success and
    // keeps it.
    if ((*it)->shared) return TRUE;
    // The state must not keep a pointer to the object erased next, since ApplyCursor reads through
    // it.
    if (S().cursor == cursor) S().cursor = nullptr;
    owned.erase(it);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_CURSOR_HANDLE);
  return FALSE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  State& s = S();
  HCURSOR old = s.cursor;
  // An unknown handle changes nothing; the result is still the current cursor, so the error code
  // is what shows the failure. Null is accepted and hides the cursor.
  if (cursor && !IsCursor(cursor)) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return old;
  }
  if (cursor != old) {
    s.cursor = cursor;
    ApplyCursor();
  }
  return old;
}

HCURSOR GetCursor() { return S().cursor; }

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = S().cursorPos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  EnsureGui();
  // GetCursorPos answers from this copy, so the new position is visible at once, without waiting
  // for a mouse event.
  S().cursorPos = POINT{x, y};
  QCursor::setPos(x, y);
  return TRUE;
}

// Calls add up: after two hides it takes two shows to get the cursor back. Starting from 0, the
// first hide gives -1 and blanks it.
int ShowCursor(BOOL show) {
  State& s = S();
  s.cursorCount += show ? 1 : -1;
  ApplyCursor();
  return s.cursorCount;
}

// ---- monitors -----------------------------------------------------------------------------------------

namespace {

// Searches the current screens instead of casting, so the handle of a screen since removed gives
// null and is not read.
QScreen* ScreenOf(HMONITOR m) {
  EnsureGui();
  for (QScreen* s : QGuiApplication::screens()) {
    if (s == m) return s;
  }
  return nullptr;
}

// Chooses a screen when the rectangle touches none: null, the nearest or the primary one, by flag.
HMONITOR Fallback(const QRect& r, DWORD flags) {
  if (flags == MONITOR_DEFAULTTONULL) return nullptr;
  QScreen* best = QGuiApplication::primaryScreen();
  if (flags == MONITOR_DEFAULTTONEAREST) {
    long long bestDistance = -1;
    QPoint c = r.center();
    for (QScreen* s : QGuiApplication::screens()) {
      QRect g = s->geometry();
      // The distance per axis is 0 while the centre lies within the screen's span. For a span of 0
      // to 1919 and a centre at 2000 it is 2000 - 1919 = 81. Squares are compared, which gives the
      // same order as the true distance.
      long long dx = std::max({g.left() - c.x(), 0, c.x() - g.right()});
      long long dy = std::max({g.top() - c.y(), 0, c.y() - g.bottom()});
      long long d = dx * dx + dy * dy;
      if (bestDistance < 0 || d < bestDistance) {
        bestDistance = d;
        best = s;
      }
    }
  }
  return best;
}

}  // namespace

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
  EnsureGui();
  if (!rect) return nullptr;
  QRect r = ToQ(*rect);
  // An empty rectangle would overlap nothing, so it is widened to at least one pixel and finds the
  // screen at its position.
  if (r.isEmpty()) r.setSize(QSize(std::max(1, r.width()), std::max(1, r.height())));
  QScreen* best = nullptr;
  long long bestArea = 0;
  for (QScreen* s : QGuiApplication::screens()) {
    QRect i = s->geometry() & r;
    long long area = static_cast<long long>(i.width()) * i.height();
    // The largest overlap wins; on a tie the screen listed first stays, as only a greater area
    // replaces it.
    if (!i.isEmpty() && area > bestArea) {
      bestArea = area;
      best = s;
    }
  }
  return best ? best : Fallback(r, flags);
}

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
  // A one-pixel rectangle, as right and bottom edges are exclusive.
  RECT r{pt.x, pt.y, pt.x + 1, pt.y + 1};
  return MonitorFromRect(&r, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r;
  // Without a window rectangle the answer is null if the caller asked for that, and otherwise the
  // screen at 0, 0 or, if none covers it, the primary one.
  if (!GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
  QScreen* s = ScreenOf(monitor);
  if (!s || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->rcMonitor = FromQ(s->geometry());
  info->rcWork = FromQ(s->availableGeometry());
  info->dwFlags = s == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
  // The caller's cbSize tells which structure was passed; the device name is written only if there
  // is room for the longer one.
  if (info->cbSize >= sizeof(MONITORINFOEX)) {
    auto* ex = static_cast<MONITORINFOEX*>(info);
    // Cut to leave one byte for the terminator, which the copy below includes.
    std::string name = s->name().toStdString().substr(0, sizeof ex->szDevice - 1);
    std::memcpy(ex->szDevice, name.c_str(), name.size() + 1);
  }
  return TRUE;
}

BOOL EnumDisplayMonitors(HDC, const RECT* clip, MONITORENUMPROC proc, LPARAM data) {
  EnsureGui();
  if (!proc) return FALSE;
  for (QScreen* s : QGuiApplication::screens()) {
    QRect g = s->geometry();
    // With a clip rectangle the callback gets only the overlapping part, and screens outside it
    // are skipped.
    if (clip) g &= ToQ(*clip);
    if (g.isEmpty()) continue;
    RECT r = FromQ(g);
    if (!proc(s, nullptr, &r, data)) break;
  }
  return TRUE;
}

// ---- metrics and parameters ---------------------------------------------------------------------------

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CYFULLSCREEN:
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN:
    case SM_CMONITORS:
    case SM_CXMAXIMIZED:
    case SM_CYMAXIMIZED: {
      EnsureGui();
      QScreen* p = QGuiApplication::primaryScreen();
      // Without a primary screen a size of 800 by 600 is assumed, also for the virtual screen.
      QRect g = p ? p->geometry() : QRect(0, 0, 800, 600);
      QRect v = p ? p->virtualGeometry() : g;
      QRect work = PrimaryWork();
      switch (index) {
        case SM_CXSCREEN: return g.width();
        case SM_CYSCREEN: return g.height();
        case SM_CXFULLSCREEN: return work.width();
        // The work area less a caption of 19, the value of SM_CYCAPTION: a work height of 1040
        // gives 1021.
        case SM_CYFULLSCREEN: return work.height() - 19;
        case SM_XVIRTUALSCREEN: return v.x();
        case SM_YVIRTUALSCREEN: return v.y();
        case SM_CXVIRTUALSCREEN: return v.width();
        case SM_CYVIRTUALSCREEN: return v.height();
        case SM_CMONITORS: return static_cast<int>(QGuiApplication::screens().size());
        // Adds a frame of 4 on both sides, as SM_CXFRAME reports it, so a work width of 1920 gives
        // 1928.
        case SM_CXMAXIMIZED: return work.width() + 8;
        case SM_CYMAXIMIZED: return work.height() + 8;
      }
      return 0;
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CYSMCAPTION: return 15;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMIN:
    case SM_CXMINTRACK: return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_SAMEDISPLAYFORMAT: return 1;
    case SM_SWAPBUTTON:
    case SM_REMOTESESSION: return 0;
  }
  return 0;
}

// Answers queries only, through `param`, whose type depends on the action. An action not listed,
// including those that set a value, fails with ERROR_INVALID_PARAMETER.
BOOL SystemParametersInfo(UINT action, UINT, void* param, UINT) {
  auto setBool = [&](BOOL v) {
    if (!param) return FALSE;
    *static_cast<BOOL*>(param) = v;
    return TRUE;
  };
  auto tahoma = [](LOGFONTA& f, LONG weight) {
    f = LOGFONTA();
    // A negative height asks for the character height rather than the cell height. Fields not set
    // here stay zero from the assignment above.
    f.lfHeight = -11;
    f.lfWeight = weight;
    f.lfCharSet = 1;  // DEFAULT_CHARSET
    std::strcpy(f.lfFaceName, "Tahoma");
  };
  switch (action) {
    case SPI_GETWORKAREA: {
      if (!param) return FALSE;
      EnsureGui();
      *static_cast<RECT*>(param) = FromQ(PrimaryWork());
      return TRUE;
    }
    case SPI_GETNONCLIENTMETRICS: {
      auto* m = static_cast<NONCLIENTMETRICS*>(param);
      // The caller must fill in cbSize first; a smaller structure is refused, because the fields
      // below would be written past its end.
      if (!m || m->cbSize < sizeof(NONCLIENTMETRICS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      m->iBorderWidth = 1;
      m->iScrollWidth = m->iScrollHeight = 17;
      m->iCaptionWidth = m->iCaptionHeight = 18;
      m->iSmCaptionWidth = 12;
      m->iSmCaptionHeight = 15;
      m->iMenuWidth = m->iMenuHeight = 18;
      // Both caption fonts are bold at weight 700, while menu, status and message fonts use the
      // normal 400.
      tahoma(m->lfCaptionFont, 700);
      tahoma(m->lfSmCaptionFont, 700);
      tahoma(m->lfMenuFont, 400);
      tahoma(m->lfStatusFont, 400);
      tahoma(m->lfMessageFont, 400);
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT:
      if (!param) return FALSE;
      tahoma(*static_cast<LOGFONTA*>(param), 400);
      return TRUE;
    case SPI_GETBORDER:
    case SPI_GETFOCUSBORDERWIDTH:
    case SPI_GETFOCUSBORDERHEIGHT:
      if (!param) return FALSE;
      *static_cast<int*>(param) = 1;
      return TRUE;
    case SPI_GETWHEELSCROLLLINES:
      if (!param) return FALSE;
      *static_cast<UINT*>(param) = 3;
      return TRUE;
    case SPI_GETKEYBOARDDELAY:
      if (!param) return FALSE;
      *static_cast<int*>(param) = 1;
      return TRUE;
    case SPI_GETKEYBOARDSPEED:
      if (!param) return FALSE;
      *static_cast<DWORD*>(param) = 31;
      return TRUE;
    case SPI_GETDRAGFULLWINDOWS: return setBool(TRUE);
    case SPI_GETMENUANIMATION:
    case SPI_GETCOMBOBOXANIMATION:
    case SPI_GETLISTBOXSMOOTHSCROLLING:
    case SPI_GETGRADIENTCAPTIONS:
    case SPI_GETKEYBOARDCUES:
    case SPI_GETHOTTRACKING:
    case SPI_GETMENUFADE:
    case SPI_GETSELECTIONFADE:
    case SPI_GETTOOLTIPANIMATION:
    case SPI_GETTOOLTIPFADE:
    case SPI_GETCURSORSHADOW:
    case SPI_GETFLATMENU:
    case SPI_GETDROPSHADOW: return setBool(FALSE);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace qz
