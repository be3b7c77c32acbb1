/*
 * Implements the classic GDI calls on top of QPainter and QImage. Objects and device contexts live
 * in one registry and are known to callers by handle, so nearly each call begins by looking its
 * handle up. A context carries a DcState with the selected objects, colours, mapping and clip;
 * drawing calls map logical points to device pixels themselves and then paint through a
 * short-lived DcPainter. That painter works on the surface SurfaceOf finds at that moment: a
 * caller's image, the selected bitmap or a printer page. Selected objects are reference counted,
 * and an object can be deleted only when no context state refers to it.
 */
#include "platform/gui/GdiQt.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace qz {

// ---- handle registry ----------------------------------------------------------------------------------------

namespace {

// Handle values count up and are never given twice, so a deleted handle never names a later object.
struct Registry {
  // Guards both maps and the counter, but only during the lookup or change itself. The raw
  // pointers handed out are used after it is released, so a handle must not be deleted while
  // another thread still works with its object.
  std::mutex mutex;
  std::unordered_map<HGDIOBJ, std::unique_ptr<GdiObject>> objects;
  std::unordered_map<HDC, std::unique_ptr<DeviceContext>> dcs;
  // The first handle is 0x10004. Starting high keeps real handles apart from the small numbers
  // BrushOrSysColor reads as colour indexes and the region codes SelectObject returns.
  std::uintptr_t lastHandle = 0x10000;

  // The caller must hold the mutex. Objects and contexts draw from the same counter, so one value
  // never names both, which lets GetObjectType try one map after the other.
  template <class H>
  H NewHandle() {
    lastHandle += 4;
    return reinterpret_cast<H>(lastHandle);
  }
};

// Never destroyed: objects may outlive the static destructors of the toolkit.
Registry& Reg() {
  static auto* registry = new Registry;
  return *registry;
}

// The handle is written into the context before ownership moves to the map, so DcOf never finds a
// context that does not know its own handle.
HDC RegisterDc(std::unique_ptr<DeviceContext> dc) {
  std::lock_guard lock(Reg().mutex);
  HDC handle = dc->handle = Reg().NewHandle<HDC>();
  Reg().dcs.emplace(handle, std::move(dc));
  return handle;
}

}  // namespace

// Takes ownership and locks the registry itself. The mutex is not recursive, so this must not be
// called with it held.
HGDIOBJ RegisterObject(std::unique_ptr<GdiObject> object) {
  std::lock_guard lock(Reg().mutex);
  HGDIOBJ handle = object->handle = Reg().NewHandle<HGDIOBJ>();
  Reg().objects.emplace(handle, std::move(object));
  return handle;
}

// A type of 0 accepts any kind of object. A handle of another kind gives null just like an unknown
// one, so callers may downcast a non-null result. The registry keeps ownership, and the pointer is
// good until DeleteObject.
GdiObject* LookupObject(HGDIOBJ handle, DWORD type) {
  std::lock_guard lock(Reg().mutex);
  auto it = Reg().objects.find(handle);
  if (it == Reg().objects.end()) return nullptr;
  return type == 0 || it->second->type == type ? it->second.get() : nullptr;
}

// Gives null for an unknown or deleted handle, the test by which the calls here reject a bad
// context. The pointer is borrowed and ends with DeleteDC.
DeviceContext* DcOf(HDC dc) {
  std::lock_guard lock(Reg().mutex);
  auto it = Reg().dcs.find(dc);
  return it == Reg().dcs.end() ? nullptr : it->second.get();
}

bool IsDC(HDC dc) { return DcOf(dc) != nullptr; }

// Moves one count from the old object to the new one. Assigning a reference to the same object
// changes nothing, so the count stays equal to the number of references held.
GdiRef& GdiRef::operator=(const GdiRef& other) {
  if (p_ != other.p_) {
    Release();
    p_ = other.p_;
    Acquire();
  }
  return *this;
}

// Reaching zero does not destroy the object, because the registry owns it; it only makes
// DeleteObject willing to remove it.
void GdiRef::Release() {
  if (p_) --p_->refs;
  p_ = nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
  // Declared outside the locked block so that the destructor runs after the mutex is released. A
  // destructor that came back to the registry under the lock would deadlock.
  std::unique_ptr<GdiObject> doomed;
  {
    std::lock_guard lock(Reg().mutex);
    auto it = Reg().objects.find(object);
    if (it == Reg().objects.end()) return FALSE;
    // Stock objects report success but stay alive, since GetStockObject keeps handing out the same
    // cached handle.
    if (it->second->stock) return TRUE;
    if (it->second->refs > 0) return FALSE;  // still selected into a device context
    doomed = std::move(it->second);
    Reg().objects.erase(it);
  }
  return TRUE;
}

// Printer contexts report OBJ_DC as well; only memory contexts are told apart. An unknown handle
// gives 0.
DWORD GetObjectType(HGDIOBJ object) {
  if (auto* o = LookupObject(object)) return o->type;
  if (auto* dc = DcOf(reinterpret_cast<HDC>(object))) return dc->memory ? OBJ_MEMDC : OBJ_DC;
  return 0;
}

// ---- stock objects --------------------------------------------------------------------------------------------

namespace {

// The flag is set before registration, so there is no moment at which the handle is known and the
// object could be deleted.
HGDIOBJ MakeStock(std::unique_ptr<GdiObject> o) {
  o->stock = true;
  return RegisterObject(std::move(o));
}

HGDIOBJ StockBrush(COLORREF color, UINT style) {
  auto b = std::make_unique<BrushObject>();
  b->style = style;
  b->color = color;
  return MakeStock(std::move(b));
}

HGDIOBJ StockPen(COLORREF color, int style) {
  auto p = std::make_unique<PenObject>();
  p->style = style;
  p->color = color;
  return MakeStock(std::move(p));
}

// Realized on first use.
HGDIOBJ StockFont(const char* face, int height, int weight) {
  auto f = std::make_unique<FontObject>();
  // By GDI convention a negative height means character height and a positive one cell height, so
  // the -13 and the 16 passed by MakeStockObject are different kinds of size.
  f->log.lfHeight = height;
  f->log.lfWeight = weight;
  // Cuts a face name that is too long and still ends it with a null.
  std::snprintf(f->log.lfFaceName, sizeof f->log.lfFaceName, "%s", face);
  return MakeStock(std::move(f));
}

HGDIOBJ MakeStockObject(int index) {
  switch (index) {
    case WHITE_BRUSH: return StockBrush(RGB(255, 255, 255), BS_SOLID);
    case LTGRAY_BRUSH: return StockBrush(RGB(192, 192, 192), BS_SOLID);
    case GRAY_BRUSH: return StockBrush(RGB(128, 128, 128), BS_SOLID);
    case DKGRAY_BRUSH: return StockBrush(RGB(64, 64, 64), BS_SOLID);
    case BLACK_BRUSH: return StockBrush(RGB(0, 0, 0), BS_SOLID);
    case NULL_BRUSH: return StockBrush(0, BS_NULL);
    case WHITE_PEN: return StockPen(RGB(255, 255, 255), PS_SOLID);
    case BLACK_PEN: return StockPen(RGB(0, 0, 0), PS_SOLID);
    case NULL_PEN: return StockPen(0, PS_NULL);
    // The colours of DC_BRUSH and DC_PEN stored here are not the ones painted with. DcPainter
    // recognises these two by handle and takes the colour from the context, so SetDCBrushColor and
    // SetDCPenColor need not touch the shared object.
    case DC_BRUSH: return StockBrush(RGB(255, 255, 255), BS_SOLID);
    case DC_PEN: return StockPen(RGB(0, 0, 0), PS_SOLID);
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: return StockFont("Courier New", -13, FW_NORMAL);
    case ANSI_VAR_FONT:
    case DEFAULT_GUI_FONT: return StockFont("Tahoma", -11, FW_NORMAL);
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: return StockFont("Tahoma", 16, FW_BOLD);
    case DEFAULT_PALETTE: return nullptr;
    default: return nullptr;
  }
}

// The 1 x 1 monochrome bitmap each memory context starts with, so it has a surface before a real
// bitmap is selected. It is built once and shared; it has no index in GetStockObject.
HBITMAP StockBitmap() {
  static HGDIOBJ bitmap = [] {
    auto b = std::make_unique<BitmapObject>();
    b->image = QImage(1, 1, QImage::Format_RGB32);
    b->image.fill(Qt::black);
    b->mono = true;
    b->bitsPixel = 1;
    return MakeStock(std::move(b));
  }();
  return bitmap;
}

}  // namespace

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index > DC_PEN) return nullptr;
  static std::array<HGDIOBJ, DC_PEN + 1> stock{};
  static std::mutex mutex;
  // Held while MakeStockObject registers the object, so the order of locks is this one first and
  // the registry's second. Calling GetStockObject with the registry locked would reverse it.
  std::lock_guard lock(mutex);
  // A null entry means not made yet. Indexes for which MakeStockObject gives null are therefore
  // tried again on each call.
  if (!stock[index]) stock[index] = MakeStockObject(index);
  return stock[index];
}

// ---- device contexts ------------------------------------------------------------------------------------------

namespace {

// A device context paints through the toolkit, whose application it needs first.
void InitState(DcState& s) {
  if (!QCoreApplication::instance()) InitGui();
  // With these defaults in place, SelectObject has an earlier pen, brush and font to return even
  // on the first selection.
  s.pen = GdiRef(GetStockObject(BLACK_PEN));
  s.brush = GdiRef(GetStockObject(WHITE_BRUSH));
  s.font = GdiRef(GetStockObject(SYSTEM_FONT));
}

}  // namespace

HDC CreateImageDC(ImageHandle image, POINT origin, const RECT& clip) {
  if (!image || ImageOf(image)->isNull()) return nullptr;
  auto dc = std::make_unique<DeviceContext>();
  // The image is borrowed, not copied, so it must outlive the context or at least the last drawing
  // on it.
  dc->image = ImageOf(image);
  // The origin is where device point (0, 0) falls in the image: with origin (10, 20), a pixel
  // drawn at (1, 1) lands on image pixel (11, 21). The clip is given in image pixels, not relative
  // to the origin.
  dc->origin = QPoint(origin.x, origin.y);
  dc->deviceClip = QRegion(ToQRect(clip).normalized());
  InitState(dc->state);
  return RegisterDc(std::move(dc));
}

// Can only narrow the clip, as the region is intersected with what is there. Memory contexts are
// left alone because SurfaceOf takes their clip from the selected bitmap.
void RestrictImageDC(HDC dc, const QRegion& imageRegion) {
  if (auto* d = DcOf(dc); d && !d->memory) d->deviceClip &= imageRegion;
}

BOOL SetImageDCOrigin(HDC dc, POINT origin, const RECT& clip) {
  auto* d = DcOf(dc);
  if (!d || d->memory) return FALSE;
  d->origin = QPoint(origin.x, origin.y);
  // Replaces the clip instead of intersecting it, so an earlier RestrictImageDC no longer applies
  // and has to be repeated. The selected objects, mapping and application clip in the state are
  // kept.
  d->deviceClip = QRegion(ToQRect(clip).normalized());
  return TRUE;
}

// The given context is only checked for validity, and null is allowed. Nothing is copied from it:
// the new context has default attributes and the 1 x 1 monochrome bitmap until another is
// selected.
HDC CreateCompatibleDC(HDC dc) {
  if (dc && !DcOf(dc)) return nullptr;
  auto mem = std::make_unique<DeviceContext>();
  mem->memory = true;
  InitState(mem->state);
  mem->state.bitmap = GdiRef(StockBitmap());
  return RegisterDc(std::move(mem));
}

HDC CreateDCA(const char* driver, const char* device, const char* port, const DEVMODEA* devMode) {
  (void)driver;
  (void)port;
  if (!device || !*device) return nullptr;
  auto dc = std::make_unique<DeviceContext>();
  dc->printer = std::make_unique<PrinterDevice>();
  SetUpPrinter(*dc->printer, devMode);
  // Device coordinates run over the printable area, with (0, 0) at its top left corner.
  dc->deviceClip = QRegion(QRect(QPoint(), dc->printer->Printable()));
  InitState(dc->state);
  return RegisterDc(std::move(dc));
}

BOOL DeleteDC(HDC dc) {
  // As in DeleteObject, the context is destroyed after the lock is released. Its current and saved
  // states then let go of their objects, which may be deleted from there on.
  std::unique_ptr<DeviceContext> doomed;
  {
    std::lock_guard lock(Reg().mutex);
    auto it = Reg().dcs.find(dc);
    if (it == Reg().dcs.end()) return FALSE;
    doomed = std::move(it->second);
    Reg().dcs.erase(it);
  }
  return TRUE;
}

int SaveDC(HDC dc) {
  auto* d = DcOf(dc);
  if (!d) return 0;
  // Copies the whole state, object references included, so a pen used only in a saved level still
  // counts as selected and cannot be deleted. The result is the new depth, counted from 1, which
  // RestoreDC accepts.
  d->saved.push_back(d->state);
  return static_cast<int>(d->saved.size());
}

BOOL RestoreDC(HDC dc, int savedDC) {
  auto* d = DcOf(dc);
  if (!d) return FALSE;
  const int count = static_cast<int>(d->saved.size());
  // Negative levels count back from the newest. With three saved states, -1 gives 3 + 1 - 1 = 3,
  // the latest, and -3 gives 1, the first.
  const int level = savedDC < 0 ? count + 1 + savedDC : savedDC;
  if (savedDC == 0 || level < 1 || level > count) return FALSE;
  // Restoring level 2 of 3 copies saved[1] and then keeps only saved[0]: the restored level and
  // those above it are gone. The copy has to come before the resize, which destroys the entry.
  d->state = d->saved[level - 1];
  d->saved.resize(level - 1);
  return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  auto* d = DcOf(dc);
  auto* o = LookupObject(object);
  // The failure value depends on the object: HGDI_ERROR for a region, null for the rest.
  if (!d || !o) return o && o->type == OBJ_REGION ? HGDI_ERROR : nullptr;
  GdiRef* slot = nullptr;
  switch (o->type) {
    case OBJ_PEN: slot = &d->state.pen; break;
    case OBJ_BRUSH: slot = &d->state.brush; break;
    case OBJ_FONT: slot = &d->state.font; break;
    case OBJ_BITMAP:
      // Only a memory context has a bitmap to exchange; the others paint on an image or a page
      // fixed at creation.
      if (!d->memory) return nullptr;
      slot = &d->state.bitmap;
      break;
    case OBJ_REGION: {
      // A region takes no slot in the state. The result is a region code cast to a handle, not a
      // previous object, and must not be selected back.
      const int kind = SelectClipRgn(dc, object);
      return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(kind));
    }
    default: return nullptr;
  }
  // Read before the assignment, which overwrites the slot. Callers select this handle again to
  // free their own object for deletion.
  HGDIOBJ previous = slot->handle();
  *slot = GdiRef(o);
  return previous;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  auto* d = DcOf(dc);
  if (!d) return nullptr;
  switch (type) {
    case OBJ_PEN: return d->state.pen.handle();
    case OBJ_BRUSH: return d->state.brush.handle();
    case OBJ_FONT: return d->state.font.handle();
    case OBJ_BITMAP: return d->memory ? d->state.bitmap.handle() : nullptr;
    default: return nullptr;
  }
}

// The casts in these three are unchecked. They rely on SelectObject sorting objects into slots by
// type, so nothing else should store into a slot without the same check.
PenObject* CurrentPen(DeviceContext& dc) { return static_cast<PenObject*>(dc.state.pen.get()); }
BrushObject* CurrentBrush(DeviceContext& dc) { return static_cast<BrushObject*>(dc.state.brush.get()); }
FontObject* CurrentFont(DeviceContext& dc) { return static_cast<FontObject*>(dc.state.font.get()); }

namespace {

// Follows the GetObject convention: a null buffer asks for the size needed, a buffer that is too
// small gives 0 and is left untouched, and otherwise the number of bytes written is returned.
template <class T>
int CopyOut(const T& value, int size, void* buffer) {
  if (!buffer) return sizeof(T);
  if (size < static_cast<int>(sizeof(T))) return 0;
  std::memcpy(buffer, &value, sizeof(T));
  return sizeof(T);
}

int GetBitmapObject(BitmapObject& b, int size, void* buffer) {
  BITMAP bm;
  bm.bmWidth = b.image.width();
  bm.bmHeight = b.image.height();
  bm.bmBitsPixel = static_cast<Word>(b.bitsPixel);
  // Rows of a device bitmap are padded to 16 bits, unlike those of a DIB. A monochrome row of 17
  // pixels gives (17 + 15) / 16 * 2 = 4 bytes, one of 16 pixels 2 bytes.
  bm.bmWidthBytes = b.IsDib() ? DibStride(bm.bmWidth, b.bitsPixel) : ((bm.bmWidth * b.bitsPixel + 15) / 16) * 2;
  // The pointer leads to the bitmap's own buffer, so it is valid only as long as the bitmap. Only
  // a DIB exposes its pixels.
  bm.bmBits = b.IsDib() ? b.dibBits.get() : nullptr;
  // The caller picks the structure by the size it passes: room for a DIBSECTION gets one, a
  // smaller buffer gets the BITMAP alone. A size query with a null buffer reports the size of
  // BITMAP even for a DIB.
  if (b.IsDib() && buffer && size >= static_cast<int>(sizeof(DIBSECTION))) {
    DIBSECTION ds;
    ds.dsBm = bm;
    std::memcpy(&ds.dsBmih, b.dibInfo.data(), sizeof(BITMAPINFOHEADER));
    return CopyOut(ds, size, buffer);
  }
  return CopyOut(bm, size, buffer);
}

}  // namespace

int GetObject(HGDIOBJ object, int size, void* buffer) {
  auto* o = LookupObject(object);
  if (!o) return 0;
  switch (o->type) {
    case OBJ_PEN: {
      auto* p = static_cast<PenObject*>(o);
      LOGPEN lp{p->style, POINT{p->width, 0}, p->color};
      return CopyOut(lp, size, buffer);
    }
    case OBJ_BRUSH: {
      auto* b = static_cast<BrushObject*>(o);
      LOGBRUSH lb{b->style, b->color, static_cast<std::uintptr_t>(b->hatch)};
      return CopyOut(lb, size, buffer);
    }
    case OBJ_FONT: return CopyOut(static_cast<FontObject*>(o)->log, size, buffer);
    case OBJ_BITMAP: return GetBitmapObject(*static_cast<BitmapObject*>(o), size, buffer);
    default: return 0;
  }
}

namespace {

// The cast fails when there is no application or it is not a GUI one. That case, and a system with
// no screen, gets a fixed size, so callers never divide by zero.
QSize ScreenSize() {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (auto* screen = app->primaryScreen()) return screen->size();
  }
  return QSize(1920, 1080);
}

}  // namespace

int GetDeviceCaps(HDC dc, int index) {
  auto* d = DcOf(dc);
  if (!d) return 0;
  if (d->printer) return PrinterCaps(*d->printer, index);
  const QSize screen = ScreenSize();
  switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES:
    case DESKTOPHORZRES:
    case PHYSICALWIDTH: return screen.width();
    case VERTRES:
    case DESKTOPVERTRES:
    case PHYSICALHEIGHT: return screen.height();
    // Millimetres at 96 pixels per inch: pixels / 96 * 25.4, kept in integers. A width of 1920
    // gives 508, and a height of 1080 gives 285 after the fraction is dropped.
    case HORZSIZE: return screen.width() * 254 / 960;
    case VERTSIZE: return screen.height() * 254 / 960;
    case BITSPIXEL: {
      auto* bmp = d->memory ? static_cast<BitmapObject*>(d->state.bitmap.get()) : nullptr;
      // Depth follows the selected bitmap only as far as monochrome or not; the rest is reported
      // as 32 bits.
      return bmp && bmp->mono ? 1 : 32;
    }
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case ASPECTX:
    case ASPECTY: return 36;
    // The diagonal of the 36 x 36 aspect given above: the square root of 2592 is about 50.9.
    case ASPECTXY: return 51;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    // Fixed at 96 whatever the screen's real density, in step with the 96 pixel extents of the
    // fixed mapping modes.
    case LOGPIXELSY: return 96;
    case COLORRES: return 24;
    case VREFRESH: return 60;
    default: return 0;
  }
}

// ---- attributes ----------------------------------------------------------------------------------------------

namespace {

// Sets a state field and returns its previous value, or `fail` for an invalid context.
template <class T, class V>
T Exchange(HDC dc, T DcState::*field, V value, T fail) {
  auto* d = DcOf(dc);
  if (!d) return fail;
  T previous = d->state.*field;
  d->state.*field = static_cast<T>(value);
  return previous;
}

// The reading counterpart of Exchange, with the same convention of a failure value chosen by the
// caller.
template <class T>
T Read(HDC dc, T DcState::*field, T fail) {
  auto* d = DcOf(dc);
  return d ? d->state.*field : fail;
}

}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF color) { return Exchange(dc, &DcState::textColor, color, CLR_INVALID); }
COLORREF GetTextColor(HDC dc) { return Read(dc, &DcState::textColor, CLR_INVALID); }
COLORREF SetBkColor(HDC dc, COLORREF color) { return Exchange(dc, &DcState::bkColor, color, CLR_INVALID); }
COLORREF GetBkColor(HDC dc) { return Read(dc, &DcState::bkColor, CLR_INVALID); }
COLORREF SetDCBrushColor(HDC dc, COLORREF color) {
  return Exchange(dc, &DcState::dcBrushColor, color, CLR_INVALID);
}
COLORREF SetDCPenColor(HDC dc, COLORREF color) { return Exchange(dc, &DcState::dcPenColor, color, CLR_INVALID); }

int SetBkMode(HDC dc, int mode) {
  // Checked here because Exchange stores whatever it is given. Valid modes start at 1, so 0 can
  // only mean failure; SetROP2 and SetStretchBltMode work the same way.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return Exchange(dc, &DcState::bkMode, mode, 0);
}
int GetBkMode(HDC dc) { return Read(dc, &DcState::bkMode, 0); }

int SetROP2(HDC dc, int mode) {
  if (mode < R2_BLACK || mode > R2_WHITE) return 0;
  return Exchange(dc, &DcState::rop2, mode, 0);
}
int GetROP2(HDC dc) { return Read(dc, &DcState::rop2, 0); }

UINT SetTextAlign(HDC dc, UINT align) { return Exchange(dc, &DcState::textAlign, align, GDI_ERROR); }
UINT GetTextAlign(HDC dc) { return Read(dc, &DcState::textAlign, GDI_ERROR); }
int SetTextCharacterExtra(HDC dc, int extra) {
  // Zero and small negative numbers are valid spacings, so failure is reported by the lowest int
  // instead.
  return Exchange(dc, &DcState::charExtra, extra, static_cast<int>(0x80000000));
}
int GetTextCharacterExtra(HDC dc) { return Read(dc, &DcState::charExtra, static_cast<int>(0x80000000)); }

int SetStretchBltMode(HDC dc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return Exchange(dc, &DcState::stretchMode, mode, 0);
}
int GetStretchBltMode(HDC dc) { return Read(dc, &DcState::stretchMode, 0); }

namespace {

// Shared by the origins and the current position. `previous` may be null and is filled before the
// new value is stored; an invalid context leaves it untouched.
BOOL SetPoint(HDC dc, POINT DcState::*field, POINT value, POINT* previous) {
  auto* d = DcOf(dc);
  if (!d) return FALSE;
  if (previous) *previous = d->state.*field;
  d->state.*field = value;
  return TRUE;
}

BOOL GetPoint(HDC dc, POINT DcState::*field, POINT* out) {
  auto* d = DcOf(dc);
  if (!d || !out) return FALSE;
  *out = d->state.*field;
  return TRUE;
}

}  // namespace

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous) {
  return SetPoint(dc, &DcState::brushOrg, POINT{x, y}, previous);
}
BOOL GetBrushOrgEx(HDC dc, POINT* origin) { return GetPoint(dc, &DcState::brushOrg, origin); }

// ---- coordinates ----------------------------------------------------------------------------------------------

namespace {

// In MM_TEXT one unit is one pixel, so the conversions below only shift by the origins.
bool Scaled(const DcState& s) { return s.mapMode != MM_TEXT; }

// Fixed mapping modes: logical units per inch (device is 96 pixels per inch), y upwards.
double FixedUnitsPerInch(int mode) {
  switch (mode) {
    case MM_LOMETRIC: return 254.0;
    case MM_HIMETRIC: return 2540.0;
    case MM_LOENGLISH: return 100.0;
    case MM_HIENGLISH: return 1000.0;
    case MM_TWIPS: return 1440.0;
    default: return 0;
  }
}

// One inch of logical units maps to 96 pixels, with a negative viewport height so that y grows
// upwards. In MM_TWIPS, y = 720 becomes 720 * -96 / 1440 = -48. MM_ISOTROPIC and MM_ANISOTROPIC
// match neither branch and keep the extents of the mode before, until the caller sets others.
void SetFixedExtents(DcState& s) {
  const double units = FixedUnitsPerInch(s.mapMode);
  if (units > 0) {
    s.windowExt = SIZE{static_cast<LONG>(units), static_cast<LONG>(units)};
    s.viewportExt = SIZE{96, -96};
  } else if (s.mapMode == MM_TEXT) {
    s.windowExt = SIZE{1, 1};
    s.viewportExt = SIZE{1, 1};
  }
}

// Rounds to the nearest integer, halves away from zero: 5 / 2 gives 3 and -5 / 2 gives -3. Plain
// division would cut towards zero and shift mirrored shapes unevenly. The divisor must not be 0,
// which the callers check.
int RoundDiv(long long num, long long den) {
  if (den < 0) num = -num, den = -den;
  return static_cast<int>(num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den));
}

}  // namespace

// Device pixels per logical unit, with its sign: an axis that is flipped gives a negative scale,
// so code that wants a size takes the absolute value. A zero extent counts as no scaling.
double ScaleX(const DcState& s) {
  return Scaled(s) && s.windowExt.cx ? static_cast<double>(s.viewportExt.cx) / s.windowExt.cx : 1.0;
}
double ScaleY(const DcState& s) {
  return Scaled(s) && s.windowExt.cy ? static_cast<double>(s.viewportExt.cy) / s.windowExt.cy : 1.0;
}

QPoint ToDevice(const DcState& s, int x, int y) {
  if (!Scaled(s) || !s.windowExt.cx || !s.windowExt.cy)
    return QPoint(x - s.windowOrg.x + s.viewportOrg.x, y - s.windowOrg.y + s.viewportOrg.y);
  // Subtracts the window origin, scales, then adds the viewport origin. In MM_HIMETRIC with both
  // origins at 0, x = 5080 gives 5080 * 96 / 2540 = 192. The product is formed in 64 bits because
  // it can exceed an int before the division.
  return QPoint(RoundDiv(static_cast<long long>(x - s.windowOrg.x) * s.viewportExt.cx, s.windowExt.cx) +
                    s.viewportOrg.x,
                RoundDiv(static_cast<long long>(y - s.windowOrg.y) * s.viewportExt.cy, s.windowExt.cy) +
                    s.viewportOrg.y);
}

// The inverse of ToDevice, with the roles of window and viewport exchanged. Both directions round,
// so a round trip need not return the same value: in MM_LOMETRIC, logical 1 becomes pixel 0, which
// converts back to 0.
QPoint ToLogical(const DcState& s, int x, int y) {
  if (!Scaled(s) || !s.viewportExt.cx || !s.viewportExt.cy)
    return QPoint(x - s.viewportOrg.x + s.windowOrg.x, y - s.viewportOrg.y + s.windowOrg.y);
  return QPoint(RoundDiv(static_cast<long long>(x - s.viewportOrg.x) * s.windowExt.cx, s.viewportExt.cx) +
                    s.windowOrg.x,
                RoundDiv(static_cast<long long>(y - s.viewportOrg.y) * s.windowExt.cy, s.viewportExt.cy) +
                    s.windowOrg.y);
}

QRect ToDeviceRect(const DcState& s, const RECT& r) {
  const QPoint a = ToDevice(s, r.left, r.top);
  const QPoint b = ToDevice(s, r.right, r.bottom);
  // A flipped axis can swap the corners, so they are sorted first. RECT leaves out its right and
  // bottom edges while a QRect built from two points includes them, hence the - 1: edges 0 and 10
  // become pixels 0 to 9. A RECT with no width or height gives an empty QRect.
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
               QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
}

int SetMapMode(HDC dc, int mode) {
  auto* d = DcOf(dc);
  if (!d || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  const int previous = d->state.mapMode;
  d->state.mapMode = mode;
  // Must follow the assignment, since it reads the new mode from the state.
  SetFixedExtents(d->state);
  return previous;
}
int GetMapMode(HDC dc) { return Read(dc, &DcState::mapMode, 0); }

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  return SetPoint(dc, &DcState::viewportOrg, POINT{x, y}, previous);
}
BOOL GetViewportOrgEx(HDC dc, POINT* origin) { return GetPoint(dc, &DcState::viewportOrg, origin); }
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous) {
  auto* d = DcOf(dc);
  if (!d) return FALSE;
  const POINT p = d->state.viewportOrg;
  // Goes through the setter, which reports the origin before the shift as `previous`. The shift is
  // in device pixels here and in logical units for the window origin.
  return SetViewportOrgEx(dc, p.x + dx, p.y + dy, previous);
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous) {
  return SetPoint(dc, &DcState::windowOrg, POINT{x, y}, previous);
}
BOOL GetWindowOrgEx(HDC dc, POINT* origin) { return GetPoint(dc, &DcState::windowOrg, origin); }
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* previous) {
  auto* d = DcOf(dc);
  if (!d) return FALSE;
  const POINT p = d->state.windowOrg;
  return SetWindowOrgEx(dc, p.x + dx, p.y + dy, previous);
}

namespace {

// Extents can only be changed in MM_ISOTROPIC and MM_ANISOTROPIC (the call still succeeds otherwise).
BOOL SetExtent(HDC dc, SIZE DcState::*field, int x, int y, SIZE* previous) {
  auto* d = DcOf(dc);
  if (!d) return FALSE;
  // Filled even when the call then fails on a zero extent or changes nothing because of the
  // mapping mode.
  if (previous) *previous = d->state.*field;
  // A zero extent would end up as a divisor in ToDevice or ToLogical.
  if (x == 0 || y == 0) return FALSE;
  if (d->state.mapMode == MM_ISOTROPIC || d->state.mapMode == MM_ANISOTROPIC) d->state.*field = SIZE{x, y};
  return TRUE;
}

BOOL GetExtent(HDC dc, SIZE DcState::*field, SIZE* out) {
  auto* d = DcOf(dc);
  if (!d || !out) return FALSE;
  *out = d->state.*field;
  return TRUE;
}

}  // namespace

BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous) {
  return SetExtent(dc, &DcState::viewportExt, x, y, previous);
}
BOOL GetViewportExtEx(HDC dc, SIZE* extent) { return GetExtent(dc, &DcState::viewportExt, extent); }
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous) {
  return SetExtent(dc, &DcState::windowExt, x, y, previous);
}
BOOL GetWindowExtEx(HDC dc, SIZE* extent) { return GetExtent(dc, &DcState::windowExt, extent); }

// Converts in place. Device points are relative to the context's origin, so the place of an image
// context within its image is not included. Null points are accepted when the count is not
// positive.
BOOL LPtoDP(HDC dc, POINT* points, int count) {
  auto* d = DcOf(dc);
  if (!d || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) {
    const QPoint p = ToDevice(d->state, points[i].x, points[i].y);
    points[i] = POINT{p.x(), p.y()};
  }
  return TRUE;
}

BOOL DPtoLP(HDC dc, POINT* points, int count) {
  auto* d = DcOf(dc);
  if (!d || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) {
    const QPoint p = ToLogical(d->state, points[i].x, points[i].y);
    points[i] = POINT{p.x(), p.y()};
  }
  return TRUE;
}

// ---- surfaces and painters ------------------------------------------------------------------------------------

bool SurfaceOf(DeviceContext& dc, Surface& surface) {
  if (dc.printer) {
    // A page can be drawn on only while the printer's painter is active; at other times the
    // drawing calls fail as if there were no surface.
    if (!dc.printer->painter.isActive()) return false;
    surface.painter = &dc.printer->painter;
    surface.clip = dc.deviceClip;
  } else if (dc.memory) {
    // The surface is looked up again for each drawing call, because selecting another bitmap
    // changes it.
    auto* bmp = static_cast<BitmapObject*>(dc.state.bitmap.get());
    if (!bmp || bmp->image.isNull()) return false;
    surface.image = &bmp->image;
    surface.bitmap = bmp;
    surface.mono = bmp->mono;
    surface.origin = QPoint();
    surface.clip = QRegion(bmp->image.rect());
  } else {
    if (!dc.image || dc.image->isNull()) return false;
    surface.image = dc.image;
    surface.origin = dc.origin;
    // Limiting the clip to the image is what lets SetPixel and GetPixel use the clip test as their
    // bounds check.
    surface.clip = dc.deviceClip & dc.image->rect();
  }
  // The application's clip is kept relative to the context's origin, while surface.clip is in
  // surface pixels, so it has to be moved before the two are intersected.
  if (dc.state.clip) surface.clip &= dc.state.clip->translated(surface.origin);
  return true;
}

// "Pen" in the R2 names is the source and the rest is the destination. R2_COPYPEN and unknown
// values end in the default, plain painting. R2_NOP keeps the destination as it is.
QPainter::CompositionMode Rop2Mode(int rop2) {
  switch (rop2) {
    case R2_BLACK: return QPainter::RasterOp_ClearDestination;
    case R2_NOTMERGEPEN: return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_MASKNOTPEN: return QPainter::RasterOp_NotSourceAndDestination;
    case R2_NOTCOPYPEN: return QPainter::RasterOp_NotSource;
    case R2_MASKPENNOT: return QPainter::RasterOp_SourceAndNotDestination;
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTMASKPEN: return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_MASKPEN: return QPainter::RasterOp_SourceAndDestination;
    case R2_NOTXORPEN: return QPainter::RasterOp_NotSourceXorDestination;
    case R2_NOP: return QPainter::CompositionMode_Destination;
    case R2_MERGENOTPEN: return QPainter::RasterOp_NotSourceOrDestination;
    case R2_MERGEPENNOT: return QPainter::RasterOp_SourceOrNotDestination;
    case R2_MERGEPEN: return QPainter::RasterOp_SourceOrDestination;
    case R2_WHITE: return QPainter::RasterOp_SetDestination;
    default: return QPainter::CompositionMode_SourceOver;
  }
}

DcPainter::DcPainter(DeviceContext& dc) : dc_(dc) {
  // With no surface or an empty clip no painter is started, so users must check ok() before
  // drawing.
  if (!SurfaceOf(dc, surface_) || surface_.clip.isEmpty()) return;
  dc.drawn = true;
  if (surface_.painter) {
    p_ = surface_.painter;
    // The printer's painter lives on across many drawing calls, so its settings are saved here and
    // restored in the destructor.
    p_->save();
  } else {
    // Callers can write to a DIB's bits directly through the pointer they were given. Pull has to
    // come before painting and Push after it, so that the image and the bits agree on both sides.
    if (surface_.bitmap && surface_.bitmap->IsDib()) surface_.bitmap->Pull();
    painter_.begin(surface_.image);
  }
  // The clip is in surface pixels, so it must be set before the translation; set afterwards, it
  // would be moved by the origin a second time.
  p_->setClipRegion(surface_.clip);
  // From here on coordinates are those ToDevice returns. The painter itself has no scale, as the
  // mapping mode is already worked into the points.
  p_->translate(surface_.origin);
  p_->setRenderHint(QPainter::Antialiasing, false);
  p_->setBackgroundMode(dc.state.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
  p_->setBackground(Color(dc.state.bkColor));
  p_->setBrushOrigin(dc.state.brushOrg.x, dc.state.brushOrg.y);
  SetRop2(dc.state.rop2);
}

// A printer's painter is only restored and stays active for the rest of the page. An own painter
// must end before Push, so that painting is complete when the bits are updated.
DcPainter::~DcPainter() {
  if (!p_->isActive()) return;
  if (surface_.painter) {
    p_->restore();
    return;
  }
  painter_.end();
  if (surface_.bitmap && surface_.bitmap->IsDib()) surface_.bitmap->Push();
}

// The surface's area in the coordinates painting uses, so for an image context it can begin at
// negative values. A printer has no image, and its clip bounds stand in.
QRect SurfaceRect(const Surface& surface) {
  return surface.image ? surface.image->rect().translated(-surface.origin) : surface.clip.boundingRect();
}

void DcPainter::SetRop2(int rop2) {
  if (!surface_.image && rop2 != R2_COPYPEN) return;  // paper takes no raster operations
  p_->setCompositionMode(rop2 == R2_COPYPEN ? QPainter::CompositionMode_SourceOver : Rop2Mode(rop2));
}

QColor DcPainter::Color(COLORREF c) const {
  // A monochrome bitmap is held in a colour image, so it stays two-coloured only if each colour is
  // reduced to black or white before it is painted.
  if (surface_.mono) return IsLightColor(c) ? QColor(Qt::white) : QColor(Qt::black);
  return ToQColor(c);
}

namespace {

// 8 x 8 hatch patterns: bit set = line pixel.
QBitmap HatchBitmap(int hatch) {
  QImage img(8, 8, QImage::Format_Mono);
  img.setColor(0, qRgb(255, 255, 255));
  img.setColor(1, qRgb(0, 0, 0));
  img.fill(0);
  // One line per tile, placed so that neighbouring tiles join up. HS_BDIAGONAL sets the pixels
  // from (0, 7) to (7, 0), a line rising to the right.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool on = false;
      switch (hatch) {
        case HS_HORIZONTAL: on = y == 7; break;
        case HS_VERTICAL: on = x == 7; break;
        case HS_FDIAGONAL: on = x == y; break;
        case HS_BDIAGONAL: on = x + y == 7; break;
        case HS_CROSS: on = x == 7 || y == 7; break;
        case HS_DIAGCROSS: on = x == y || x + y == 7; break;
        default: break;
      }
      if (on) img.setPixel(x, y, 1);
    }
  }
  return QBitmap::fromImage(img);
}

}  // namespace

QBrush DcPainter::Brush(const BrushObject* brush) const {
  if (!brush || brush->style == BS_NULL) return Qt::NoBrush;
  const DcState& s = dc_.state;
  // Must come before the switch: the stored style of DC_BRUSH is solid and would otherwise paint
  // its stored colour instead of the context's.
  if (brush->handle == GetStockObject(DC_BRUSH)) return QBrush(Color(s.dcBrushColor));
  switch (brush->style) {
    case BS_HATCHED: {
      QBrush b(Color(brush->color));
      // A one-bit texture takes the brush's colour for its set pixels. The gaps show the
      // background colour in OPAQUE mode and are left unpainted in TRANSPARENT mode.
      b.setTexture(HatchBitmap(brush->hatch));
      return b;
    }
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_PATTERN8X8: {
      if (!brush->monoPattern) return QBrush(brush->pattern);
      // A monochrome pattern has no colours of its own: black pixels take the text colour and
      // others the background colour at the time of painting. It works on a copy, since the same
      // brush may be used again under other colours. The loop reads 32-bit pixels, so the pattern
      // image must have that format.
      QImage img = brush->pattern.copy();
      const QRgb fore = Color(s.textColor).rgb(), back = Color(s.bkColor).rgb();
      for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) line[x] = (line[x] & 0xFFFFFF) ? back : fore;
      }
      return QBrush(img);
    }
    default: return QBrush(Color(brush->color));
  }
}

QPen DcPainter::Pen(const PenObject* pen) const {
  if (!pen || pen->Kind() == PS_NULL) return Qt::NoPen;
  const COLORREF color = pen->handle == GetStockObject(DC_PEN) ? dc_.state.dcPenColor : pen->color;
  QPen qp(Color(color));
  // Pen widths are logical and follow the horizontal scale: 50 units in MM_LOMETRIC are 50 * 96 /
  // 254, rounded to 19 pixels. A width of 0 falls into the one pixel case below.
  const int width = static_cast<int>(std::lround(pen->width * std::abs(ScaleX(dc_.state))));
  const bool geometric = (pen->style & PS_TYPE_MASK) == PS_GEOMETRIC || width > 1;
  if (width <= 1) {
    qp.setWidth(1);
    qp.setCosmetic(true);
    // A flat cap does not extend the line past its end, in keeping with GDI, where a thin line
    // leaves out its end point.
    qp.setCapStyle(Qt::FlatCap);
  } else {
    qp.setWidth(width);
    switch (pen->style & PS_ENDCAP_MASK) {
      case PS_ENDCAP_SQUARE: qp.setCapStyle(Qt::SquareCap); break;
      case PS_ENDCAP_FLAT: qp.setCapStyle(Qt::FlatCap); break;
      default: qp.setCapStyle(Qt::RoundCap); break;
    }
    switch (pen->style & PS_JOIN_MASK) {
      case PS_JOIN_BEVEL: qp.setJoinStyle(Qt::BevelJoin); break;
      case PS_JOIN_MITER: qp.setJoinStyle(Qt::MiterJoin); break;
      default: qp.setJoinStyle(Qt::RoundJoin); break;
    }
  }
  // Cosmetic styled pens only; wide pens made by CreatePen are solid.
  if (width <= 1 || (pen->style & PS_TYPE_MASK) == PS_GEOMETRIC || !geometric) {
    switch (pen->Kind()) {
      // Qt measures dashes in pen widths: 18 and 6 are pixels for a thin pen, but 54 and 18 for a
      // geometric pen 3 pixels wide. Solid and inside-frame pens match no case and stay unbroken.
      case PS_DASH: qp.setDashPattern({18, 6}); break;
      case PS_DOT: qp.setDashPattern({3, 3}); break;
      case PS_DASHDOT: qp.setDashPattern({9, 6, 3, 6}); break;
      case PS_DASHDOTDOT: qp.setDashPattern({9, 3, 3, 3, 3, 3}); break;
      case PS_ALTERNATE: qp.setDashPattern({1, 1}); break;
      case PS_USERSTYLE:
        if (pen->dashes.size() >= 2) {
          QList<qreal> dashes;
          // Zero lengths are raised to 1, and an odd list repeats its last entry because Qt needs
          // dash and gap pairs: 4, 2, 6 becomes 4, 2, 6, 6. A list with fewer than two entries
          // leaves the pen solid.
          for (DWORD d : pen->dashes) dashes.append(std::max<DWORD>(d, 1));
          if (dashes.size() % 2) dashes.append(dashes.back());
          qp.setDashPattern(dashes);
        }
        break;
      default: break;
    }
  }
  return qp;
}

// ---- pens and brushes -----------------------------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color) {
  // An unknown style gives a solid pen instead of a failure. The upper bound also shuts out the
  // styles that only ExtCreatePen can describe.
  if (style < 0 || style > static_cast<int>(PS_INSIDEFRAME)) style = PS_SOLID;
  auto p = std::make_unique<PenObject>();
  p->style = static_cast<UINT>(style);
  p->width = std::max(width, 0);
  // Keeps the three colour bytes and drops the top byte, which can carry flags in a COLORREF.
  p->color = color & 0xFFFFFF;
  return RegisterObject(std::move(p));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return nullptr;
  return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
  if (!brush) return nullptr;
  // A user style needs 1 to 16 lengths. They are copied further down, so the caller's array may be
  // freed after the call.
  if ((style & PS_STYLE_MASK) == PS_USERSTYLE && (!styles || styleCount == 0 || styleCount > 16)) return nullptr;
  if ((style & PS_TYPE_MASK) == PS_COSMETIC && width != 1) return nullptr;
  auto p = std::make_unique<PenObject>();
  p->style = style;
  p->width = static_cast<int>(std::min<DWORD>(width, 0x7FFF));
  p->color = brush->lbStyle == BS_NULL ? 0 : brush->lbColor & 0xFFFFFF;
  // A null brush makes a null pen: only the style bits are replaced, while type, cap and join are
  // kept.
  if (brush->lbStyle == BS_NULL) p->style = (style & ~PS_STYLE_MASK) | PS_NULL;
  if ((style & PS_STYLE_MASK) == PS_USERSTYLE) p->dashes.assign(styles, styles + styleCount);
  return RegisterObject(std::move(p));
}

// The style is not set here, so this relies on a new BrushObject being solid by default.
HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_unique<BrushObject>();
  b->color = color & 0xFFFFFF;
  return RegisterObject(std::move(b));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < 0 || hatch > static_cast<int>(HS_DIAGCROSS)) return nullptr;
  auto b = std::make_unique<BrushObject>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color & 0xFFFFFF;
  return RegisterObject(std::move(b));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto* bmp = BitmapOf(bitmap);
  if (!bmp) return nullptr;
  // Brings in pixels written straight to a DIB's bits before they are copied. As the brush has its
  // own copy, the bitmap can be changed or deleted afterwards.
  if (bmp->IsDib()) bmp->Pull();
  auto b = std::make_unique<BrushObject>();
  b->style = BS_PATTERN;
  b->hatch = 0;
  b->pattern = bmp->image.copy();
  b->monoPattern = bmp->mono;
  return RegisterObject(std::move(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN:
    // For pattern styles lbHatch carries a bitmap handle rather than a hatch number.
    case BS_PATTERN8X8: return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    case BS_NULL: {
      auto b = std::make_unique<BrushObject>();
      b->style = BS_NULL;
      return RegisterObject(std::move(b));
    }
    default: return nullptr;
  }
}

// ---- drawing ------------------------------------------------------------------------------------------------------

namespace {

// Runs `draw` with a painter on the context; FALSE for an invalid context, TRUE when nothing is visible.
template <class F>
BOOL WithPainter(HDC dc, F&& draw) {
  auto* d = DcOf(dc);
  if (!d) return FALSE;
  // The probe tells two cases apart that look the same through ok(): no surface at all, which is a
  // failure, and an empty clip, which succeeds without drawing.
  Surface probe;
  if (!SurfaceOf(*d, probe)) return FALSE;
  // The painter closes when this function returns, which also updates a DIB's bits. `draw` must
  // not open a second painter on the same context, as Qt allows one per image at a time.
  DcPainter dp(*d);
  if (dp.ok()) draw(*d, dp);
  return TRUE;
}

QPolygon DevicePolygon(const DcState& s, const POINT* points, int count) {
  QPolygon poly(count);
  for (int i = 0; i < count; ++i) poly[i] = ToDevice(s, points[i].x, points[i].y);
  return poly;
}

// A frame of `w` pixels inside `r`.
void FillFrame(QPainter& p, const QRect& r, int w, const QBrush& brush) {
  // A frame too thin to have an inside is filled whole; the strips would overlap there or get a
  // negative size.
  if (r.width() <= 2 * w || r.height() <= 2 * w) {
    p.fillRect(r, brush);
    return;
  }
  p.fillRect(QRect(r.left(), r.top(), r.width(), w), brush);
  p.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), brush);
  // The side strips leave out the corners the top and bottom strips cover. No pixel is painted
  // twice, which matters under XOR, where a second pass would undo the first.
  p.fillRect(QRect(r.left(), r.top() + w, w, r.height() - 2 * w), brush);
  p.fillRect(QRect(r.right() - w + 1, r.top() + w, w, r.height() - 2 * w), brush);
}

// Width of the pen in device pixels (0 for a null pen).
int PenPixels(DeviceContext& d) {
  auto* pen = CurrentPen(d);
  if (!pen || pen->Kind() == PS_NULL) return 0;
  return std::max(1, static_cast<int>(std::lround(pen->width * std::abs(ScaleX(d.state)))));
}

// The rectangle of a shape in device pixels; a null pen shrinks it by one pixel as GDI does.
QRect ShapeRect(DeviceContext& d, int l, int t, int r, int b) {
  QRect rc = ToDeviceRect(d.state, RECT{l, t, r, b});
  // With a null pen, a rectangle from 0 to 10 covers pixels 0 to 8 instead of 0 to 9.
  if (PenPixels(d) == 0) rc.adjust(0, 0, -1, -1);
  return rc;
}

// The pen-stroked outline rectangle for QPainter (which strokes pixel centres right and below the points).
QRect StrokeRect(const QRect& rc, int penWidth) {
  // Pulls the points in so that the stroke ends on the edge of the shape. For pixels 0 to 9 and a
  // pen 3 wide, the result has its left at 1 and a width of 7; the outline then runs from 1 to 8,
  // and the stroke covers 0 to 9.
  const int in = (penWidth - 1) / 2;
  return rc.adjusted(in, in, -1 - penWidth / 2, -1 - penWidth / 2);
}

}  // namespace

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) { return SetPoint(dc, &DcState::pos, POINT{x, y}, previous); }
BOOL GetCurrentPositionEx(HDC dc, POINT* position) { return GetPoint(dc, &DcState::pos, position); }

BOOL LineTo(HDC dc, int x, int y) {
  auto* d = DcOf(dc);
  if (!d) return FALSE;
  const POINT from = d->state.pos;
  const BOOL ok = WithPainter(dc, [&](DeviceContext& c, DcPainter& dp) {
    const QPoint a = ToDevice(c.state, from.x, from.y), b = ToDevice(c.state, x, y);
    if (a == b) return;
    dp.p().setPen(dp.Pen(CurrentPen(c)));
    dp.p().drawLine(a, b);
  });
  // The position moves even if the line is clipped away or has no length, since WithPainter still
  // returns TRUE. It is kept in logical units, so a later change of mapping applies to it too.
  if (ok) d->state.pos = POINT{x, y};
  return ok;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  return WithPainter(dc, [&](DeviceContext& c, DcPainter& dp) {
    dp.p().setPen(dp.Pen(CurrentPen(c)));
    dp.p().drawPolyline(DevicePolygon(c.state, points, count));
  });
}

BOOL PolylineTo(HDC dc, const POINT* points, DWORD count) {
  auto* d = DcOf(dc);
  if (!d || !points || count == 0) return FALSE;
  // The current position becomes the first point, so a single given point is enough for a line.
  // Polyline itself neither reads nor moves the position.
  std::vector<POINT> all{d->state.pos};
  all.insert(all.end(), points, points + count);
  const BOOL ok = Polyline(dc, all.data(), static_cast<int>(all.size()));
  if (ok) d->state.pos = points[count - 1];
  return ok;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  return WithPainter(dc, [&](DeviceContext& c, DcPainter& dp) {
    dp.p().setPen(dp.Pen(CurrentPen(c)));
    dp.p().setBrush(dp.Brush(CurrentBrush(c)));
    // The outline is closed automatically. Areas covered twice stay unfilled under the odd-even
    // rule.
    dp.p().drawPolygon(DevicePolygon(c.state, points, count), Qt::OddEvenFill);
  });
}

BOOL PolyPolygon(HDC dc, const POINT* points, const int* counts, int polygons) {
  if (!points || !counts || polygons < 1) return FALSE;
  return WithPainter(dc, [&](DeviceContext& c, DcPainter& dp) {
    // All polygons go into one path, so that one lying inside another cuts a hole; drawn one by
    // one, they would cover each other.
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    int at = 0;
    for (int i = 0; i < polygons; ++i) {
      // One count below 2 cancels the whole call before anything is painted.
      if (counts[i] < 2) return;
      path.addPolygon(DevicePolygon(c.state, points + at, counts[i]));
      path.closeSubpath();
      // The points of all polygons follow each other in one array: with counts 3 and 4, the second
      // polygon starts at points[3].
      at += counts[i];
    }
    dp.p().setPen(dp.Pen(CurrentPen(c)));
    dp.p().setBrush(dp.Brush(CurrentBrush(c)));
    dp.p().drawPath(path);
  });
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  return WithPainter(dc, [&](DeviceContext& c, DcPainter& dp) {
    const QRect rc = ShapeRect(c, left, top, right, bottom);
    if (rc.isEmpty()) return;
    auto* pen = CurrentPen(c);
    const int w = PenPixels(c);
    const bool solid = pen && (pen->Kind() == PS_SOLID || pen->Kind() == PS_INSIDEFRAME);
    if (w == 0 || !solid) {
      // With a null pen the brush covers the whole shape. With a dashed pen it leaves the outer
      // pixel ring to the outline drawn next.
      dp.p().fillRect(w ? rc.adjusted(1, 1, -1, -1) : rc, dp.Brush(CurrentBrush(c)));
      if (w) {
        dp.p().setPen(dp.Pen(pen));
        dp.p().drawRect(StrokeRect(rc, 1));
      }
      return;
    }
    // Solid pens: a frame of the pen's width, inside (PS_INSIDEFRAME, width 1) or centred on the outline.
    const int out = pen->Kind() == PS_INSIDEFRAME ? 0 : (w - 1) / 2;
    // For pixels 10 to 19 and a solid pen 3 wide, the frame grows to 9 to 20. Its left strip is 9
    // to 11, centred on the edge at 10, and the brush fills 12 to 17.
    const QRect frame = rc.adjusted(-out, -out, out, out);
    // The brush stops where the frame begins, so under raster operations such as R2_XORPEN the
    // border is not mixed with the fill.
    dp.p().fillRect(frame.adjusted(w, w, -w, -w), dp.Brush(CurrentBrush(c)));
    FillFrame(dp.p(), frame, w, QBrush(dp.Color(pen->handle == GetStockObject(DC_PEN) ? c.state.dcPenColor : pen->color)));
  });
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
  return WithPainter(dc, [&](DeviceContext& c, DcPainter& dp) {
    const QRect rc = ShapeRect(c, left, top, right, bottom);
    if (rc.isEmpty()) return;
    // GDI gives the full width and height of the corner ellipse, Qt wants radii, hence the halves.
    // The absolute value covers flipped axes.
    const double rx = std::abs(width * ScaleX(c.state)) / 2.0, ry = std::abs(height * ScaleY(c.state)) / 2.0;
    dp.p().setPen(dp.Pen(CurrentPen(c)));
    dp.p().setBrush(dp.Brush(CurrentBrush(c)));
    dp.p().drawRoundedRect(StrokeRect(rc, std::max(1, PenPixels(c))), rx, ry);
  });
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  return WithPainter(dc, [&](DeviceContext& c, DcPainter& dp) {
    const QRect rc = ShapeRect(c, left, top, right, bottom);
    if (rc.isEmpty()) return;
    dp.p().setPen(dp.Pen(CurrentPen(c)));
    dp.p().setBrush(dp.Brush(CurrentBrush(c)));
    dp.p().drawEllipse(StrokeRect(rc, std::max(1, PenPixels(c))));
  });
}

namespace {

enum class ArcKind { Arc, Pie, Chord };

BOOL DrawArcShape(HDC dc, ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return WithPainter(dc, [&](DeviceContext& c, DcPainter& dp) {
    const QRect rc = ToDeviceRect(c.state, RECT{l, t, r, b});
    if (rc.isEmpty()) return;
    // Taken from a QRectF to keep the true middle: for a box 10 pixels wide from 0 it is 5.0,
    // where the integer version would give 4.
    const QPointF centre = QRectF(rc).center();
    const QPoint s = ToDevice(c.state, xs, ys), e = ToDevice(c.state, xe, ye);
    // The start and end points only set directions from the centre and need not lie on the curve.
    // The y difference is reversed because device y runs down while the angles count
    // counter-clockwise.
    const double a0 = std::atan2(centre.y() - s.y(), s.x() - centre.x()) * 180.0 / M_PI;
    const double a1 = std::atan2(centre.y() - e.y(), e.x() - centre.x()) * 180.0 / M_PI;
    // The arc runs counter-clockwise from start to end, so the span is made positive: from 0 to 90
    // degrees it is 90, from 90 to 0 it is 270. Equal directions give 360, the full ellipse.
    double span = a1 - a0;
    while (span <= 0) span += 360.0;
    const QRect box = StrokeRect(rc, std::max(1, PenPixels(c)));
    // Qt takes angles in sixteenths of a degree, so 90 degrees becomes 1440.
    const int start16 = static_cast<int>(std::lround(a0 * 16)), span16 = static_cast<int>(std::lround(span * 16));
    dp.p().setPen(dp.Pen(CurrentPen(c)));
    dp.p().setBrush(dp.Brush(CurrentBrush(c)));
    switch (kind) {
      case ArcKind::Arc: dp.p().drawArc(box, start16, span16); break;
      case ArcKind::Pie: dp.p().drawPie(box, start16, span16); break;
      case ArcKind::Chord: dp.p().drawChord(box, start16, span16); break;
    }
  });
}

}  // namespace

BOOL Arc(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return DrawArcShape(dc, ArcKind::Arc, l, t, r, b, xs, ys, xe, ye);
}
BOOL Pie(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return DrawArcShape(dc, ArcKind::Pie, l, t, r, b, xs, ys, xe, ye);
}
BOOL Chord(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return DrawArcShape(dc, ArcKind::Chord, l, t, r, b, xs, ys, xe, ye);
}

namespace {

// Brush handles may be system colour indexes + 1.
BrushObject* BrushOrSysColor(HBRUSH brush) {
  const auto value = reinterpret_cast<std::uintptr_t>(brush);
  if (value > 0 && value <= COLOR_COUNT) return BrushOf(GetSysColorBrush(static_cast<int>(value - 1)));
  return BrushOf(brush);
}

}  // namespace

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  auto* b = BrushOrSysColor(brush);
  if (!rect || !b) return 0;
  return WithPainter(dc, [&](DeviceContext& c, DcPainter& dp) {
    // Overrides the raster operation DcPainter took from the context, because GDI's rectangle
    // fills do not depend on SetROP2.
    dp.p().setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Tested on the logical rectangle, since ToDeviceRect sorts the corners and would turn a
    // reversed rectangle into a visible one. Empty and reversed rectangles succeed without
    // painting.
    if (rect->right > rect->left && rect->bottom > rect->top)
      dp.p().fillRect(ToDeviceRect(c.state, *rect), dp.Brush(b));
  });
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  auto* b = BrushOrSysColor(brush);
  if (!rect || !b) return 0;
  // The border is one device pixel wide whatever the mapping mode, as the width is given after
  // conversion.
  return WithPainter(dc, [&](DeviceContext& c, DcPainter& dp) {
    dp.p().setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (rect->right > rect->left && rect->bottom > rect->top)
      FillFrame(dp.p(), ToDeviceRect(c.state, *rect), 1, dp.Brush(b));
  });
}

BOOL InvertRect(HDC dc, const RECT* rect) {
  if (!rect) return FALSE;
  return WithPainter(dc, [&](DeviceContext& c, DcPainter& dp) {
    // This mode looks only at the destination, so the black passed to fillRect has no effect. A
    // second call with the same rectangle restores the pixels.
    dp.p().setCompositionMode(QPainter::RasterOp_NotDestination);
    dp.p().fillRect(ToDeviceRect(c.state, *rect), Qt::black);
  });
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  if (!rect) return FALSE;
  return WithPainter(dc, [&](DeviceContext& c, DcPainter& dp) {
    const QRect rc = ToDeviceRect(c.state, *rect);
    if (rc.isEmpty()) return;
    // Every other pixel, counted from the device origin, inverted.
    QImage dots(2, 2, QImage::Format_RGB32);
    dots.setPixel(0, 0, 0xFFFFFFFF);
    dots.setPixel(1, 1, 0xFFFFFFFF);
    dots.setPixel(1, 0, 0xFF000000);
    dots.setPixel(0, 1, 0xFF000000);
    // Undoes the context's brush origin, so the dots depend on position alone. A second call then
    // hits the same pixels and removes the rectangle.
    dp.p().setBrushOrigin(0, 0);
    // XOR with white inverts a pixel and XOR with black leaves it, which gives the dotted look on
    // any background.
    dp.p().setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    FillFrame(dp.p(), rc, 1, QBrush(dots));
  });
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  auto* d = DcOf(dc);
  if (!d) return CLR_INVALID;
  Surface s;
  if (!SurfaceOf(*d, s)) return CLR_INVALID;
  // This works on the image without a DcPainter, so the surface origin is added by hand and the
  // clip tested here. The context's raster operation is not applied.
  const QPoint p = ToDevice(d->state, x, y) + s.origin;
  if (!s.clip.contains(p)) return CLR_INVALID;
  if (s.painter) {  // paper is not read back
    s.painter->fillRect(QRect(p, QSize(1, 1)), ToQColor(color));
    return color;
  }
  d->drawn = true;
  if (s.bitmap && s.bitmap->IsDib()) s.bitmap->Pull();
  const QRgb value = s.mono ? (IsLightColor(color) ? 0xFFFFFFFF : 0xFF000000) : ToQRgb(color);
  s.image->setPixel(p, value);
  if (s.bitmap && s.bitmap->IsDib()) s.bitmap->Push();
  // Returns the colour actually stored, which on a monochrome bitmap is black or white rather than
  // the one asked for.
  return FromQRgb(value);
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF color) { return SetPixel(dc, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC dc, int x, int y) {
  auto* d = DcOf(dc);
  if (!d) return CLR_INVALID;
  Surface s;
  if (!SurfaceOf(*d, s)) return CLR_INVALID;
  const QPoint p = ToDevice(d->state, x, y) + s.origin;
  // A point outside the clip cannot be read even if it lies on the image. A printer has no image
  // to read from, so it gives CLR_INVALID too.
  if (!s.clip.contains(p) || !s.image) return CLR_INVALID;
  // Makes pixels the caller wrote directly to a DIB's bits visible to this read.
  if (s.bitmap && s.bitmap->IsDib()) s.bitmap->Pull();
  return FromQRgb(s.image->pixel(p));
}

}  // namespace qz
