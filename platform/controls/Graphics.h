// Graphics objects: colours, fonts, pens, brushes, canvases, pictures and bitmaps.
#pragma once

#include "platform/classes/Components.h"
#include "platform/classes/Streams.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/ImageCodecs.h"

#include <memory>
#include <mutex>
#include <span>
#include <string_view>

namespace qz {

QZ_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
QZ_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);

using TRect = RECT;
using TPoint = POINT;
inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }
inline TRect Bounds(int left, int top, int width, int height) { return TRect{left, top, left + width, top + height}; }
inline TPoint Point(int x, int y) { return TPoint{x, y}; }
inline int RectWidth(const TRect& r) { return r.right - r.left; }
inline int RectHeight(const TRect& r) { return r.bottom - r.top; }
// number * numerator / denominator rounded half away from zero; -1 for a zero denominator.
inline int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  long long p = static_cast<long long>(number) * numerator;
  long long h = (denominator < 0 ? -denominator : denominator) / 2;
  long long q = ((p < 0) != (denominator < 0) ? p - (p < 0 ? h : -h) : p + (p < 0 ? -h : h)) / denominator;
  return static_cast<int>(q);
}
inline bool PtInRect(const TRect& r, TPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// ---- colours ------------------------------------------------------------------------------------------
// A colour: 0x00BBGGRR, or a system colour (0x80000000 | COLOR_* index), or clNone / clDefault.
using TColor = Integer;

constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor SysColor(int index) { return clSystemColor | index; }
constexpr TColor clScrollBar = SysColor(COLOR_SCROLLBAR);
constexpr TColor clBackground = SysColor(COLOR_BACKGROUND);
constexpr TColor clActiveCaption = SysColor(COLOR_ACTIVECAPTION);
constexpr TColor clInactiveCaption = SysColor(COLOR_INACTIVECAPTION);
constexpr TColor clMenu = SysColor(COLOR_MENU);
constexpr TColor clWindow = SysColor(COLOR_WINDOW);
constexpr TColor clWindowFrame = SysColor(COLOR_WINDOWFRAME);
constexpr TColor clMenuText = SysColor(COLOR_MENUTEXT);
constexpr TColor clWindowText = SysColor(COLOR_WINDOWTEXT);
constexpr TColor clCaptionText = SysColor(COLOR_CAPTIONTEXT);
constexpr TColor clActiveBorder = SysColor(COLOR_ACTIVEBORDER);
constexpr TColor clInactiveBorder = SysColor(COLOR_INACTIVEBORDER);
constexpr TColor clAppWorkSpace = SysColor(COLOR_APPWORKSPACE);
constexpr TColor clHighlight = SysColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SysColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SysColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SysColor(COLOR_BTNSHADOW);
constexpr TColor clGrayText = SysColor(COLOR_GRAYTEXT);
constexpr TColor clBtnText = SysColor(COLOR_BTNTEXT);
constexpr TColor clInactiveCaptionText = SysColor(COLOR_INACTIVECAPTIONTEXT);
constexpr TColor clBtnHighlight = SysColor(COLOR_BTNHIGHLIGHT);
constexpr TColor cl3DDkShadow = SysColor(COLOR_3DDKSHADOW);
constexpr TColor cl3DLight = SysColor(COLOR_3DLIGHT);
constexpr TColor clInfoText = SysColor(COLOR_INFOTEXT);
constexpr TColor clInfoBk = SysColor(COLOR_INFOBK);
constexpr TColor clHotLight = SysColor(COLOR_HOTLIGHT);
constexpr TColor clGradientActiveCaption = SysColor(COLOR_GRADIENTACTIVECAPTION);
constexpr TColor clGradientInactiveCaption = SysColor(COLOR_GRADIENTINACTIVECAPTION);
constexpr TColor clMenuHighlight = SysColor(COLOR_MENUHILIGHT);
constexpr TColor clMenuBar = SysColor(COLOR_MENUBAR);

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The RGB value of a colour (system colours resolved; clNone and clDefault give black).
COLORREF ColorToRGB(TColor color);
// Colour identifiers ("clBtnFace"): false when unknown.
bool IdentToColor(std::string_view ident, TColor& color);
bool ColorToIdent(TColor color, AnsiString& ident);
// An identifier or a number ("$00FF00", "255"); EConvertError otherwise. ColorToString gives the
// identifier when there is one, else "$00BBGGRR".
TColor StringToColor(std::string_view s);
AnsiString ColorToString(TColor color);

// Integer constants that form descriptions may name (colours, cursors, character sets, modal results):
// the value of an identifier of any registered table.
struct TIdentMapEntry {
  Integer Value;
  const char* Name;
};
void RegisterIntegerConsts(std::span<const TIdentMapEntry> table);
bool IdentToInteger(std::string_view ident, Integer& value);

// ---- graphics objects ------------------------------------------------------------------------------------

class TGraphicsObject : public TPersistent {
  QZ_CLASS(TGraphicsObject, TPersistent)

 public:
  TNotifyEvent OnChange;

 protected:
  // The GDI object is made anew on the next use; OnChange tells the owner.
  virtual void Changed();
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
QZ_ENUM_INFO(TFontStyle, "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut")
using TFontStyles = TSet<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
QZ_ENUM_INFO(TFontPitch, "fpDefault", "fpVariable", "fpFixed")
using TFontCharset = Byte;
// How the glyphs are smoothed; the values are the LOGFONT qualities (fqNonAntialiased: not at all).
enum TFontQuality { fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType, fqClearTypeNatural };

class TFont : public TGraphicsObject {
  QZ_CLASS(TFont, TGraphicsObject)

 public:
  TFont();
  ~TFont() override;
  void Assign(TPersistent* source) override;

  HFONT Handle();
  AnsiString Name() const { return name_; }
  void SetName(const AnsiString& name);
  // Height in pixels (negative: character height without internal leading); Size in points at
  // PixelsPerInch.
  Integer Height() const { return height_; }
  void SetHeight(Integer height);
  Integer Size() const;
  void SetSize(Integer size);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset charset);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch pitch);
  Integer PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(Integer ppi) { pixelsPerInch_ = ppi; }
  // Average character width in pixels (the font is stretched to it); 0: the face's own.
  Integer Width() const { return width_; }
  void SetWidth(Integer width);
  // Escapement and orientation of the text in tenths of a degree, counter-clockwise.
  Integer Orientation() const { return orientation_; }
  void SetOrientation(Integer orientation);
  TFontQuality Quality() const { return quality_; }
  void SetQuality(TFontQuality quality);
  // The same font attributes (colour included).
  bool Equals(const TFont& other) const;

  static void Publish(TPublisher<TFont>& p);

 protected:
  void Changed() override;

 private:
  void FreeHandle();
  AnsiString name_ = "Tahoma";
  Integer height_ = -11;
  TFontStyles style_;
  TColor color_ = clWindowText;
  TFontCharset charset_ = DEFAULT_CHARSET;
  TFontPitch pitch_ = fpDefault;
  Integer pixelsPerInch_ = 96;
  Integer width_ = 0;
  Integer orientation_ = 0;
  TFontQuality quality_ = fqDefault;
  HFONT handle_ = nullptr;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
QZ_ENUM_INFO(TPenStyle, "psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame")
enum TPenMode {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
QZ_ENUM_INFO(TPenMode, "pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot",
             "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge", "pmMask", "pmNotMask",
             "pmXor", "pmNotXor")

class TPen : public TGraphicsObject {
  QZ_CLASS(TPen, TGraphicsObject)

 public:
  TPen() = default;
  ~TPen() override;
  void Assign(TPersistent* source) override;

  HPEN Handle();
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  Integer Width() const { return width_; }
  void SetWidth(Integer width);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle style);
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode mode);

  static void Publish(TPublisher<TPen>& p);

 protected:
  void Changed() override;

 private:
  void FreeHandle();
  TColor color_ = clBlack;
  Integer width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
  HPEN handle_ = nullptr;
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
QZ_ENUM_INFO(TBrushStyle, "bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal",
             "bsCross", "bsDiagCross")

class TBitmap;

class TBrush : public TGraphicsObject {
  QZ_CLASS(TBrush, TGraphicsObject)

 public:
  TBrush() = default;
  ~TBrush() override;
  void Assign(TPersistent* source) override;

  HBRUSH Handle();
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle style);
  // A pattern bitmap (not owned; it must live as long as the brush uses it).
  TBitmap* Bitmap() const { return bitmap_; }
  void SetBitmap(TBitmap* bitmap);

  static void Publish(TPublisher<TBrush>& p);

 protected:
  void Changed() override;

 private:
  void FreeHandle();
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
  TBitmap* bitmap_ = nullptr;
  HBRUSH handle_ = nullptr;
};

// ---- canvas ----------------------------------------------------------------------------------------------

class TGraphic;

enum TCanvasStateItem { csHandleValid, csFontValid, csPenValid, csBrushValid };
using TCanvasState = TSet<TCanvasStateItem>;

enum TFillStyle { fsSurface, fsBorder };
using TCopyMode = DWORD;
constexpr TCopyMode cmSrcCopy = SRCCOPY;

// Drawing on a device context with the canvas's pen, brush and font.
class TCanvas : public TPersistent {
  QZ_CLASS(TCanvas, TPersistent)

 public:
  TCanvas();
  ~TCanvas() override;

  // The device context; a descendant makes one on demand (CreateHandle). EInvalidOperation
  // "Leinwand/Bild erlaubt kein Zeichnen" when there is none.
  HDC Handle();
  void SetHandle(HDC dc);
  bool HandleAllocated() const { return dc_ != nullptr; }

  TFont* Font() const { return font_.get(); }
  void SetFont(TFont* font) { font_->Assign(font); }
  TPen* Pen() const { return pen_.get(); }
  void SetPen(TPen* pen) { pen_->Assign(pen); }
  TBrush* Brush() const { return brush_.get(); }
  void SetBrush(TBrush* brush) { brush_->Assign(brush); }
  TCopyMode CopyMode() const { return copyMode_; }
  void SetCopyMode(TCopyMode mode) { copyMode_ = mode; }
  TPoint PenPos();
  void SetPenPos(TPoint p) { MoveTo(p.x, p.y); }
  TRect ClipRect();

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.left, r.top, r.right, r.bottom); }
  void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
  void Polygon(std::span<const TPoint> points);
  void Polyline(std::span<const TPoint> points);
  void FloodFill(int x, int y, TColor color, TFillStyle style);
  void DrawFocusRect(const TRect& r);

  void TextOut(int x, int y, const AnsiString& text);
  // Text clipped to the rectangle, drawn at (x, y); the brush fills the rectangle unless it is clear.
  void TextRect(const TRect& r, int x, int y, const AnsiString& text);
  SIZE TextExtent(const AnsiString& text);
  int TextWidth(const AnsiString& text) { return TextExtent(text).cx; }
  int TextHeight(const AnsiString& text) { return TextExtent(text).cy; }

  void Draw(int x, int y, TGraphic* graphic);
  void StretchDraw(const TRect& r, TGraphic* graphic);
  // Copies a rectangle of another canvas with CopyMode (stretching when the sizes differ).
  void CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source);
  void BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color);

  TColor Pixels(int x, int y);
  void SetPixels(int x, int y, TColor color);

  // Serialises drawing from several threads: Lock blocks while another thread holds the canvas.
  void Lock();
  void Unlock();
  bool TryLock();
  int LockCount() const { return lockCount_; }

  // Deselects the pen, brush and font so that they are selected anew.
  void Refresh();

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  virtual void CreateHandle() {}
  void RequiredState(TCanvasState required);
  virtual void Changing();
  virtual void Changed();

 private:
  void DeselectHandles();
  void CreateFont();
  void CreatePen();
  void CreateBrush();
  void ObjectChanged(TObject* sender);

  HDC dc_ = nullptr;
  TCanvasState state_;
  TOwned<TFont> font_;
  TOwned<TPen> pen_;
  TOwned<TBrush> brush_;
  TCopyMode copyMode_ = cmSrcCopy;
  HGDIOBJ oldPen_ = nullptr, oldBrush_ = nullptr, oldFont_ = nullptr;
  std::recursive_mutex lock_;
  int lockCount_ = 0;
};

// ---- pictures ----------------------------------------------------------------------------------------------

// An abstract picture that draws itself on a canvas and reads and writes streams and files.
class TGraphic : public TPersistent {
  QZ_CLASS(TGraphic, TPersistent)

 public:
  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  virtual bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool transparent);
  // The picture's palette; a picture that keeps none ignores one given (the caller still owns it).
  virtual HPALETTE Palette() const { return nullptr; }
  virtual void SetPalette(HPALETTE) {}
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

  virtual void LoadFromStream(TStream* stream) = 0;
  virtual void SaveToStream(TStream* stream) = 0;
  void LoadFromFile(std::string_view fileName);
  void SaveToFile(std::string_view fileName);

  // Draws into the rectangle of the canvas (stretched to it).
  virtual void Draw(TCanvas* canvas, const TRect& rect) = 0;
  // The picture's pixels (0xAARRGGBB, alpha set only where the picture is transparent).
  virtual PixelBuffer ToPixels() = 0;

  TNotifyEvent OnChange;

 protected:
  virtual void Changed();
  // Draws pixels into the rectangle: blended when they carry alpha, copied otherwise.
  static void DrawPixels(TCanvas* canvas, const TRect& rect, const PixelBuffer& pixels);

 private:
  bool transparent_ = false;
  bool modified_ = false;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
QZ_ENUM_INFO(TPixelFormat, "pfDevice", "pf1bit", "pf4bit", "pf8bit", "pf15bit", "pf16bit", "pf24bit", "pf32bit",
             "pfCustom")
enum TTransparentMode { tmAuto, tmFixed };
QZ_ENUM_INFO(TTransparentMode, "tmAuto", "tmFixed")

// A device-independent bitmap with a canvas; rows are reachable through ScanLine.
class TBitmap : public TGraphic {
  QZ_CLASS(TBitmap, TGraphic)

 public:
  TBitmap();
  ~TBitmap() override;
  void Assign(TPersistent* source) override;

  bool Empty() const override { return !handle_; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int width) override { SetSize(width, height_); }
  void SetHeight(int height) override { SetSize(width_, height); }
  void SetSize(int width, int height);
  TPixelFormat PixelFormat() const { return pixelFormat_; }
  void SetPixelFormat(TPixelFormat format);
  TColor TransparentColor();
  void SetTransparentColor(TColor color);
  TTransparentMode TransparentMode() const { return transparentMode_; }
  void SetTransparentMode(TTransparentMode mode) { transparentMode_ = mode; }
  // Kept and owned (deleted with the bitmap or when replaced); it does not change the pixels.
  HPALETTE Palette() const override { return palette_; }
  void SetPalette(HPALETTE palette) override;

  TCanvas* Canvas();
  HBITMAP Handle();
  // The bits of a row (row 0 at the top), in the layout of the pixel format (24 bits: B, G, R per pixel);
  // a pfDevice bitmap becomes pf32bit first.
  // EInvalidGraphicOperation "Bereichsüberschreitung bei Zeilenindex" for a row outside the bitmap.
  void* ScanLine(int row);

  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;  // a BMP file in the pixel format's depth
  // A bitmap compiled into the program (platform/controls/Resources.h); EResNotFound when there is none.
  void LoadFromResourceName(HINSTANCE instance, std::string_view name);
  void Draw(TCanvas* canvas, const TRect& rect) override;
  PixelBuffer ToPixels() override;
  // Takes the pixels (24 bits, or 32 bits when they carry alpha).
  void FromPixels(const PixelBuffer& pixels);
  // CF_BITMAP: the pixels of the bitmap handle, a copy of the palette when one is given (the caller keeps
  // both). EInvalidGraphic for another format or no bitmap.
  void LoadFromClipboardFormat(Word format, HANDLE data, HPALETTE palette);
  // CF_BITMAP with a new bitmap handle and a copy of the palette (null without one); the caller owns both.
  void SaveToClipboardFormat(Word& format, HANDLE& data, HPALETTE& palette);

  static void Publish(TPublisher<TBitmap>& p);

 private:
  friend class TBitmapCanvas;
  void Recreate(int width, int height, TPixelFormat format, const PixelBuffer* pixels);
  HDC MemoryDC();
  void FreeContext();

  int width_ = 0, height_ = 0;
  TPixelFormat pixelFormat_ = pfDevice;
  TTransparentMode transparentMode_ = tmAuto;
  TColor transparentColor_ = clDefault;
  HBITMAP handle_ = nullptr;
  void* bits_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  HPALETTE palette_ = nullptr;
  TOwned<TCanvas> canvas_;
};

// A new palette with the entries of the palette; null without one.
HPALETTE CopyPalette(HPALETTE palette);

// An icon (a picture with a mask), kept as pixels with alpha; loads and saves .ico files of one image.
class TIcon : public TGraphic {
  QZ_CLASS(TIcon, TGraphic)

 public:
  TIcon();
  void Assign(TPersistent* source) override;
  bool Empty() const override { return pixels_.pixels.empty(); }
  int Width() const override { return pixels_.width; }
  int Height() const override { return pixels_.height; }
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  void Draw(TCanvas* canvas, const TRect& rect) override;
  PixelBuffer ToPixels() override { return pixels_; }
  void FromPixels(const PixelBuffer& pixels);

 private:
  PixelBuffer pixels_;
};

// A picture file kept as pixels: the base of the PNG and JPEG classes.
class TPixelGraphic : public TGraphic {
  QZ_CLASS(TPixelGraphic, TGraphic)

 public:
  void Assign(TPersistent* source) override;
  bool Empty() const override { return pixels_.pixels.empty(); }
  int Width() const override { return pixels_.width; }
  int Height() const override { return pixels_.height; }
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  void Draw(TCanvas* canvas, const TRect& rect) override;
  PixelBuffer ToPixels() override { return pixels_; }
  void FromPixels(const PixelBuffer& pixels);

 protected:
  virtual bool Decode(const TBytes& data, PixelBuffer& out) = 0;
  virtual TBytes Encode(const PixelBuffer& pixels) = 0;
  PixelBuffer pixels_;
};

class TPngImage : public TPixelGraphic {
  QZ_CLASS(TPngImage, TPixelGraphic)

 protected:
  bool Decode(const TBytes& data, PixelBuffer& out) override { return ReadPng(data.data(), data.size(), out); }
  TBytes Encode(const PixelBuffer& pixels) override { return WritePng(pixels); }
};

enum TJPEGPixelFormat { jf24Bit, jf8Bit };

class TJPEGImage : public TPixelGraphic {
  QZ_CLASS(TJPEGImage, TPixelGraphic)

 public:
  int CompressionQuality = 90;
  // jf8Bit is the palette-using mode; the pixels are kept in full colour either way.
  TJPEGPixelFormat PixelFormat = jf24Bit;

 protected:
  bool Decode(const TBytes& data, PixelBuffer& out) override { return ReadJpeg(data.data(), data.size(), out); }
  TBytes Encode(const PixelBuffer& pixels) override { return WriteJpeg(pixels, CompressionQuality); }
};

// Registers BMP, ICO, PNG and JPEG with the picture formats (done on first use of the registry).
void RegisterStandardImageFormats();

// Holds one graphic of any registered format.
class TPicture : public TPersistent {
  QZ_CLASS(TPicture, TPersistent)

 public:
  TPicture() = default;
  ~TPicture() override;
  void Assign(TPersistent* source) override;

  TGraphic* Graphic() const { return graphic_; }
  // Takes a copy of the graphic (nullptr empties the picture).
  void SetGraphic(TGraphic* graphic);
  // The graphic as a bitmap: a new empty bitmap replaces any other graphic.
  TBitmap* Bitmap();
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

  // The format follows the file's extension; EInvalidGraphic "Unbekannte Bilddatei-Erweiterung (.%s)".
  void LoadFromFile(std::string_view fileName);
  void SaveToFile(std::string_view fileName);

  // graphicClass must derive from TGraphic; extensions compare without regard to case.
  static void RegisterFileFormat(const AnsiString& extension, const AnsiString& description, TClass graphicClass);
  static void UnregisterGraphicClass(TClass graphicClass);
  static TClass GraphicClassOfExtension(std::string_view extension);

  TNotifyEvent OnChange;

 private:
  void ReplaceGraphic(TGraphic* graphic);
  void GraphicChanged(TObject* sender);
  TGraphic* graphic_ = nullptr;
};

}  // namespace qz
