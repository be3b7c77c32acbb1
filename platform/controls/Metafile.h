// Metafiles: pictures kept as the bytes of a Windows metafile (WMF with placeable header, or EMF), played
// back on a canvas, and a canvas that records into one.
#pragma once

#include "platform/controls/Graphics.h"
#include "platform/gui/Metafiles.h"

namespace qz {

// The bytes stay as they were read; they are written anew only when the form (Enhanced) or the size
// changes, or a metafile canvas records into the metafile. Playback knows pens, brushes, lines,
// rectangles, ellipses, polygons and device-independent bitmaps; other records are passed over.
class TMetafile : public TGraphic {
  QZ_CLASS(TMetafile, TGraphic)

 public:
  TMetafile();
  ~TMetafile() override;
  void Assign(TPersistent* source) override;

  bool Empty() const override { return data_.empty(); }
  // Pixels at 96 per inch.
  int Width() const override;
  int Height() const override;
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  // Size in 0.01 mm.
  int MMWidth() const { return mmWidth_; }
  int MMHeight() const { return mmHeight_; }
  void SetMMWidth(int width);
  void SetMMHeight(int height);
  // Logical units per inch of a placeable WMF (written as 96 when 0).
  int Inch() const { return inch_; }
  void SetInch(int inch);
  // EMF (the default) or WMF; switching converts the records.
  bool Enhanced() const { return enhanced_; }
  void SetEnhanced(bool enhanced);
  void Clear();

  // EInvalidGraphic "Ungültige Bilddaten für TMetafile" for data of neither form.
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  void Draw(TCanvas* canvas, const TRect& rect) override;
  PixelBuffer ToPixels() override;
  // CF_ENHMETAFILE with a new handle of the picture as an enhanced metafile (null while empty) and no
  // palette; the caller owns the handle.
  void SaveToClipboardFormat(Word& format, HANDLE& data, HPALETTE& palette);

  struct Records;

 private:
  friend class TMetafileCanvas;
  void Encode();

  TBytes data_;
  std::unique_ptr<Records> records_;
  int mmWidth_ = 0, mmHeight_ = 0, inch_ = 0;
  bool enhanced_ = true;
};

// The records of a Windows metafile (no placeable header) as an enhanced metafile, sized by the picture's extents
// (0.01 mm, pixels for MM_TEXT); the caller owns it. None when the records cannot be read.
TMetafile* SetWinMetaFileBits(UINT size, const Byte* bits, HDC reference, const METAFILEPICT* picture);

// Drawing on it is recorded into the metafile (as one bitmap record of the drawn area) when the canvas is
// destroyed. The area is the metafile's size, or the reference device's (the screen without one).
class TMetafileCanvas : public TCanvas {
  QZ_CLASS(TMetafileCanvas, TCanvas)

 public:
  TMetafileCanvas(TMetafile* metafile, HDC referenceDevice);
  ~TMetafileCanvas() override;

 private:
  TMetafile* metafile_;
  TBitmap surface_;
};

}  // namespace qz
