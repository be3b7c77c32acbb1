// The GDI objects on the toolkit's types; only .cpp files of platform/gui include this header.
#pragma once

#include "platform/gui/Gdi.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegion>

#include <memory>
#include <optional>
#include <unordered_map>

class QBuffer;
class QPdfWriter;

namespace qz {

inline QImage* ImageOf(ImageHandle image) { return reinterpret_cast<QImage*>(image); }
inline ImageHandle ToImageHandle(QImage* image) { return reinterpret_cast<ImageHandle>(image); }

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline QRgb ToQRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQRgb(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }
inline QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
inline RECT FromQRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// ---- objects ----------------------------------------------------------------------------------------------

struct GdiObject {
  explicit GdiObject(DWORD kind) : type(kind) {}
  virtual ~GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;

  const DWORD type;  // OBJ_*
  HGDIOBJ handle = nullptr;
  bool stock = false;
  int refs = 0;  // device context states that hold the object
  bool deletePending = false;
};

struct PenObject : GdiObject {
  PenObject() : GdiObject(OBJ_PEN) {}
  UINT style = PS_SOLID;  // the full style with end cap, join and type
  int width = 0;
  COLORREF color = 0;
  std::vector<DWORD> dashes;  // PS_USERSTYLE
  UINT Kind() const { return style & PS_STYLE_MASK; }
};

struct BitmapObject;

struct BrushObject : GdiObject {
  BrushObject() : GdiObject(OBJ_BRUSH) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  QImage pattern;  // BS_PATTERN: the bitmap's pixels
  bool monoPattern = false;
};

// The glyph index and rounded advance of a character, and the face it is drawn from: -1 the font's own, otherwise
// the font's fallback face of that index (the font's own lacks the character).
struct GlyphInfo {
  quint32 glyph = 0;
  int advance = 0;
  int face = -1;
};

struct FontObject : GdiObject {
  FontObject() : GdiObject(OBJ_FONT) {}
  LOGFONT log;
  // The members below are made from `log` on first use (Realized): a font never measured or drawn
  // costs no font engine.
  bool realized = false;
  QFont font;
  QRawFont raw;
  TEXTMETRIC metrics;
  int underlinePos = 0;  // below the baseline
  int lineWidth = 1;
  // Bold asked for, but the face found has the regular outlines: drawn twice, a pixel apart, as GDI does.
  bool emboldened = false;
  // The face "Symbol": characters go through the Symbol character table.
  bool symbolFace = false;
  std::unordered_map<char16_t, GlyphInfo> glyphs;
  std::vector<QRawFont> fallbacks;  // faces for the characters the font's own lacks, as the toolkit picks them
  const GlyphInfo& Glyph(char16_t c);
};

struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(OBJ_BITMAP) {}
  QImage image;  // Format_RGB32; monochrome bitmaps hold only black and white
  bool mono = false;
  int bitsPixel = 32;  // depth the caller asked for
  // DIB sections: the pixel rows in Windows layout, kept in step with the image.
  std::unique_ptr<Byte[]> dibBits;
  std::vector<Byte> dibInfo;  // BITMAPINFOHEADER and colour table
  bool IsDib() const { return dibBits != nullptr; }
  void Pull();  // dibBits -> image
  void Push();  // image -> dibBits
};

struct RegionObject : GdiObject {
  RegionObject() : GdiObject(OBJ_REGION) {}
  QRegion region;
};

// Registers a new object and returns its handle.
HGDIOBJ RegisterObject(std::unique_ptr<GdiObject> object);
// The live object behind a handle when it has the type (0: any type), else null.
GdiObject* LookupObject(HGDIOBJ handle, DWORD type = 0);
template <class T>
T* Lookup(HGDIOBJ handle, DWORD type) {
  return static_cast<T*>(LookupObject(handle, type));
}
inline PenObject* PenOf(HPEN h) { return Lookup<PenObject>(h, OBJ_PEN); }
inline BrushObject* BrushOf(HBRUSH h) { return Lookup<BrushObject>(h, OBJ_BRUSH); }
inline FontObject* FontOf(HFONT h) { return Lookup<FontObject>(h, OBJ_FONT); }
inline BitmapObject* BitmapOf(HBITMAP h) { return Lookup<BitmapObject>(h, OBJ_BITMAP); }
inline RegionObject* RegionOf(HRGN h) { return Lookup<RegionObject>(h, OBJ_REGION); }
HRGN CreateRegion(const QRegion& region);
// Region kind of a region value.
int RegionKind(const QRegion& region);

// A counted hold on an object selected into a device context state.
class GdiRef {
 public:
  GdiRef() = default;
  explicit GdiRef(GdiObject* object) : p_(object) { Acquire(); }
  explicit GdiRef(HGDIOBJ handle) : GdiRef(LookupObject(handle)) {}
  GdiRef(const GdiRef& other) : p_(other.p_) { Acquire(); }
  GdiRef& operator=(const GdiRef& other);
  ~GdiRef() { Release(); }
  GdiObject* get() const { return p_; }
  HGDIOBJ handle() const { return p_ ? p_->handle : nullptr; }

 private:
  void Acquire() {
    if (p_) ++p_->refs;
  }
  void Release();
  GdiObject* p_ = nullptr;
};

// ---- fonts ------------------------------------------------------------------------------------------------

// The font object with its toolkit font, raw font and metrics filled from its LOGFONT, once.
FontObject& Realized(FontObject& font);
// A realized font object scaled by `scale` (for mapping modes other than MM_TEXT); kept by the caller.
std::unique_ptr<FontObject> ScaledFont(const FontObject& font, double scale);
QString FamilyFor(const LOGFONT& log);
// The font for shaping: the font with the toolkit's shaping, still without fallback fonts.
QFont ShapingFont(const FontObject& font);
// 8-bit text as the DC's font reads it, a character a byte: in the code page of the font's character set when
// that has single bytes only, else in Windows-1252; and characters back to such bytes.
WideString FontText(HDC dc, std::string_view text);
AnsiString FontBytes(HDC dc, std::u16string_view text);

// ---- device contexts ----------------------------------------------------------------------------------------

struct DcState {
  GdiRef pen, brush, font, bitmap;
  std::optional<QRegion> clip;  // device coordinates
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF dcBrushColor = RGB(255, 255, 255);
  COLORREF dcPenColor = RGB(0, 0, 0);
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  UINT textAlign = TA_LEFT | TA_TOP;
  int charExtra = 0;
  int stretchMode = BLACKONWHITE;
  int mapMode = MM_TEXT;
  POINT pos;
  POINT brushOrg;
  POINT windowOrg, viewportOrg;
  SIZE windowExt{1, 1}, viewportExt{1, 1};
};

struct PrinterDevice;

struct DeviceContext {
  HDC handle = nullptr;
  std::unique_ptr<PrinterDevice> printer;  // printer contexts: the device and its document
  QImage* image = nullptr;  // image contexts: the window's backing store
  QPoint origin;            // device (0,0) in the image
  QRegion deviceClip;       // image coordinates
  bool memory = false;
  bool drawn = false;  // drawn on since the window's image was last shown
  DcState state;
  std::vector<DcState> saved;
};

DeviceContext* DcOf(HDC dc);
// Narrows an image context's drawing area to a region (image coordinates), as window regions do.
void RestrictImageDC(HDC dc, const QRegion& imageRegion);

// The image a context draws into, its bitmap (memory contexts) and the visible area in image coordinates.
struct Surface {
  QImage* image = nullptr;      // null on a printer: the printer's painter draws
  QPainter* painter = nullptr;  // printers: the document's painter, open while a document runs
  BitmapObject* bitmap = nullptr;
  QPoint origin;
  QRegion clip;  // image coordinates: device clip and clip region
  bool mono = false;
};
// False when the context has nothing to draw into.
bool SurfaceOf(DeviceContext& dc, Surface& surface);

// A printer: a PDF page of its paper size at its resolution. The context's (0, 0) lies at the physical
// offsets; while a document runs, one painter stays open on its PDF in memory from StartDoc to EndDoc.
struct PrinterDevice {
  PrinterDevice();
  ~PrinterDevice();
  int dpi = 600;
  QSize physical;  // device pixels, orientation applied
  QPoint offset;   // unprintable left and top
  QSize Printable() const { return physical - QSize(2 * offset.x(), 2 * offset.y()); }
  QByteArray pdf;
  std::unique_ptr<QBuffer> buffer;
  std::unique_ptr<QPdfWriter> writer;
  QPainter painter;
  std::string output;
  int pages = 0;
};
// Paper, orientation, resolution and offsets from a device mode (null: A4 portrait at 600 dpi).
void SetUpPrinter(PrinterDevice& printer, const DEVMODEA* devMode);
int PrinterCaps(const PrinterDevice& printer, int index);
// The area a surface can be drawn in (surface coordinates).
QRect SurfaceRect(const Surface& surface);

// Logical to device coordinates.
QPoint ToDevice(const DcState& s, int x, int y);
QPoint ToLogical(const DcState& s, int x, int y);
// A logical rectangle in device coordinates, normalised.
QRect ToDeviceRect(const DcState& s, const RECT& r);
// Device units per logical unit (1 in MM_TEXT).
double ScaleX(const DcState& s);
double ScaleY(const DcState& s);

// A painter on a context's surface: origin translation, clip and ROP2 set; pulls and pushes DIB sections.
class DcPainter {
 public:
  explicit DcPainter(DeviceContext& dc);
  ~DcPainter();
  DcPainter(const DcPainter&) = delete;
  DcPainter& operator=(const DcPainter&) = delete;
  bool ok() const { return p_->isActive(); }
  QPainter& p() { return *p_; }
  const Surface& surface() const { return surface_; }
  // Colour as the surface stores it (monochrome surfaces: black or white).
  QColor Color(COLORREF c) const;
  // A brush object as a toolkit brush (null brush: Qt::NoBrush).
  QBrush Brush(const BrushObject* brush) const;
  QPen Pen(const PenObject* pen) const;
  void SetRop2(int rop2);

 private:
  DeviceContext& dc_;
  Surface surface_;
  QPainter painter_;
  QPainter* p_ = &painter_;  // a printer's document painter, saved and restored around each call
};

QPainter::CompositionMode Rop2Mode(int rop2);
// The context's selected objects.
PenObject* CurrentPen(DeviceContext& dc);
BrushObject* CurrentBrush(DeviceContext& dc);
FontObject* CurrentFont(DeviceContext& dc);

// Monochrome conversion as GDI does it: the colour is white when it is closer to white.
inline bool IsLightColor(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) >= 384; }

// ---- text (DrawText and TextOut share them) --------------------------------------------------------------------

// Width of a run of characters in device pixels (with character extra and tab expansion as given).
int RunWidth(FontObject& font, std::u16string_view text, int charExtra);
// Draws a single line with its top-left corner at device point (x, y), the font's baseline at y + ascent.
// With glyphIndexes the units of text are glyph indices of the font.
void DrawRun(DcPainter& dp, FontObject& font, int x, int y, std::u16string_view text, const int* dx,
             int charExtra, COLORREF color, bool glyphIndexes = false);
// The font to use in a context (scaled for mapping modes); `holder` keeps a scaled copy alive.
FontObject& DeviceFont(DeviceContext& dc, std::unique_ptr<FontObject>& holder);

// ---- bitmaps ---------------------------------------------------------------------------------------------

// The visual content of a context's surface in the device rectangle (pulled from DIB sections).
QImage GrabDevice(DeviceContext& dc, const QRect& deviceRect);
// Pixel rows of a DIB in Windows layout to an RGB32 image (32-bit pixels keep their fourth byte), and back.
// `info` is a BITMAPINFOHEADER followed by its masks and colour table; `lines` rows from scan line `start`.
bool DecodeDib(const Byte* info, const Byte* bits, QImage& out, int start = 0, int lines = -1);
void EncodeDib(const QImage& image, const Byte* info, Byte* bits, int start = 0, int lines = -1);
// Bytes of the masks and colour table that follow a header.
std::size_t DibTableSize(const BITMAPINFOHEADER& h);
// Bytes of one row of a DIB.
inline int DibStride(int width, int bitCount) {
  return static_cast<int>(((static_cast<long long>(width) * bitCount + 31) / 32) * 4);
}
// A header this module can decode (depth, compression, sane size).
bool ValidDibHeader(const BITMAPINFOHEADER& h);
int DibColorCount(const BITMAPINFOHEADER& h);
// Default colour table of a depth (black and white, the 16 VGA colours, or a colour cube).
std::vector<RGBQUAD> DefaultPalette(int bitCount);
// Stretches `srcRect` of an image onto the logical rectangle (x, y, width, height) of a context with `rop`.
BOOL BltImage(HDC dest, int x, int y, int width, int height, const QImage& src, const QRect& srcRect, bool srcMono,
              COLORREF srcBk, DWORD rop);
HBITMAP CreateBitmapFromImage(QImage image, bool mono = false);

}  // namespace qz
