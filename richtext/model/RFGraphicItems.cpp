/*
 * Draws, prints, copies, loads and saves the pictures of a document, both plain ones and
 * hyperlinks, and exports them to RFF, HTML and RTF. An item owns its picture, an optional copy
 * for the screen and an optional animator; painting prefers the animator, then the copy, while
 * printing uses the picture itself. RFF saving announces a number of lines in the header and then
 * writes text, class name, properties and data in that order; reading takes the lines one by one
 * and relies on both the count and the order. RTF export chooses a native picture format by the
 * graphic's class and the options, and converts the rest to a bitmap or metafile.
 */
#include "richtext/model/RFGraphicItems.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFHTMLExport.h"

#include "platform/controls/Metafile.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <cmath>
#include <cstdlib>

namespace qz {

// While this is null, UpdateAnimator deletes whatever animator an item has, so pictures stay
// still.
TRFAnimatorFactory RFAnimatorFactory = nullptr;

// While this is null, rfrtfPNGInsteadOfBitmap has no effect and WriteBitmap writes a \dibitmap.
TClass RFPngGraphicClass = nullptr;

// The answer is empty for no class and for a class that is no graphic, so a caller with a class
// from outside has to test it, as ReadRFFLine does.
TOwned<TGraphic> RFCreateGraphicOfClass(TClass graphicClass) {
  if (!graphicClass || !graphicClass->InheritsFrom(TGraphic::StaticClass())) return {};
  return RFGraphicCreator(graphicClass);
}

// The class registry can hold classes of other kinds, and the name may come from a document, so
// whatever does not descend from TGraphic counts as not found.
TClass RFFindGraphicClass(std::string_view name) {
  TClass cls = GetClass(name);
  return cls && cls->InheritsFrom(TGraphic::StaticClass()) ? cls : nullptr;
}

namespace {

// The copy has the runtime class of the source and is an object of its own, so each holder can
// free its graphic independently. No source gives no copy.
TOwned<TGraphic> CopyOfGraphic(TGraphic* source) {
  if (!source) return {};
  TOwned<TGraphic> copy = RFCreateGraphicOfClass(source->ClassType());
  copy->Assign(source);
  return copy;
}

// The file's path from the folder: "../" for every folder of the base that the file's path does not share.
AnsiString RelativePath(std::string_view folder, std::string_view file) {
  // A file path that does not start at the root, or an empty folder, leaves nothing to compare,
  // and the path is returned as it stands.
  if (folder.empty() || file.empty() || file[0] != PathDelim) return AnsiString(file);
  // The length of the shared beginning, moved on at delimiters so that half a folder name never
  // counts. Folder "/a/b/" and file "/a/c/x.png" share "/a/", so common is 3 and the result is
  // "../c/x.png".
  std::size_t common = 0;
  for (std::size_t i = 0; i < folder.size() && i < file.size() && folder[i] == file[i]; ++i)
    if (folder[i] == PathDelim) common = i + 1;
  if (folder.size() <= file.size() && file.compare(0, folder.size(), folder) == 0 && folder.back() == PathDelim)
    common = folder.size();
  AnsiString up;
  // A last folder name without a closing delimiter counts as a folder too: "/a/b" against
  // "/a/b/x.png" gives "../b/x.png".
  for (std::size_t i = common; i < folder.size(); ++i)
    if (folder[i] == PathDelim || i + 1 == folder.size()) up += "../";
  return up + AnsiString(file.substr(common));
}

AnsiString GraphicBytes(TGraphic* graphic) {
  AnsiString bytes;
  RFGraphicToBinaryString(graphic, bytes);
  return bytes;
}

// ---- RTF pictures ----

// The picture's bytes from skip on, in hexadecimal or as a \bin group.
void WritePictureData(TStream* stream, const AnsiString& bytes, std::size_t skip, TRFRTFOptions options) {
  // This test must come first: the sizes are unsigned, so with fewer bytes than skip the
  // subtraction below would wrap around to a huge count.
  if (bytes.size() <= skip) return;
  if (options & rfrtfSavePicturesBinary) {
    // The number must be exactly the count of raw bytes that follow the single blank, since a
    // reader of \bin takes that many bytes without looking for braces. With 100 bytes and a skip
    // of 14 it is 86.
    RFWriteString(stream, Format("{\\bin%d ", {static_cast<int>(bytes.size() - skip)}));
    RFWriteString(stream, std::string_view(bytes).substr(skip));
    RFWriteString(stream, "}");
    return;
  }
  AnsiString hex;
  RFStringToHex(std::string_view(bytes).substr(skip), hex);
  RFWriteString(stream, hex);
}

int RowBytes(TBitmap* bitmap) {
  if (bitmap->Height() < 2) return bitmap->Width();
  // The distance between two neighbouring rows in memory includes their padding: 5 pixels of 24
  // bits take 15 bytes but lie 16 apart. The absolute value is needed because a bottom-up bitmap
  // keeps row 1 at a lower address than row 0.
  return static_cast<int>(std::abs(static_cast<char*>(bitmap->ScanLine(1)) - static_cast<char*>(bitmap->ScanLine(0))));
}

void WriteBitmap(TStream* stream, TBitmap* bitmap, TRFRTFOptions options) {
  // Without a registered PNG class the option is passed over and the bitmap is written as a DIB.
  if ((options & rfrtfPNGInsteadOfBitmap) && RFPngGraphicClass) {
    TOwned<TGraphic> png = RFCreateGraphicOfClass(RFPngGraphicClass);
    png->Assign(bitmap);
    RFWriteString(stream, Format("\\pngblip\\picw%d\\pich%d ", {png->Width(), png->Height()}));
    WritePictureData(stream, GraphicBytes(png.get()), 0, options);
    return;
  }
  const int w = bitmap->Width(), h = bitmap->Height();
  // The goal sizes are in twips, at a fixed 15 per pixel (1440 / 96), so 100 pixels give 1500;
  // picw and pich stay in pixels.
  RFWriteString(stream, Format("\\dibitmap0\\wbmwidthbytes%d\\picw%d\\pich%d\\picwgoal%d\\pichgoal%d ",
                               {RowBytes(bitmap), w, h, w * 15, h * 15}));
  // \dibitmap holds a bare DIB, so the 14 bytes of the BMP file header are left out.
  WritePictureData(stream, GraphicBytes(bitmap), 14, options);
}

// Mapping mode 8 takes its size in hundredths of a millimetre, hence MMWidth and MMHeight. The 22
// bytes skipped are the placeable header, which belongs to WMF files but not to RTF.
void WriteWMF(TStream* stream, TMetafile* metafile, TRFRTFOptions options) {
  RFWriteString(stream, Format("\\wmetafile8\\picw%d\\pich%d ", {metafile->MMWidth(), metafile->MMHeight()}));
  WritePictureData(stream, GraphicBytes(metafile), 22, options);
}

void WriteMetafile(TStream* stream, TMetafile* metafile, TRFRTFOptions options) {
  if (!metafile->Enhanced()) return WriteWMF(stream, metafile, options);
  if (options & rfrtfSaveEMFAsWMF) {
    // The conversion is made on a copy, because SetEnhanced changes the metafile itself and the
    // document's picture has to stay an EMF.
    TMetafile copy;
    copy.Assign(metafile);
    copy.SetEnhanced(false);
    return WriteWMF(stream, &copy, options);
  }
  RFWriteString(stream, Format("\\emfblip\\picw%d\\pich%d ", {metafile->MMWidth(), metafile->MMHeight()}));
  WritePictureData(stream, GraphicBytes(metafile), 0, options);
}

// Any other graphic, or an animated one: as a bitmap, or drawn into a new metafile. The animator draws its
// exported frame at its frame size.
void WriteConverted(TStream* stream, TGraphic* graphic, TCustomRFAnimator* animator, TRFRTFOptions options) {
  Integer width = graphic->Width(), height = graphic->Height();
  if (animator) animator->GetSize(width, height);
  // Plain bitmaps go straight to WriteBitmap from RFSaveGraphicToRTF, so the class test here
  // matters for animated ones, which become bitmaps even without the option.
  if ((options & rfrtfSaveBitmapDefault) || dynamic_cast<TBitmap*>(graphic)) {
    TBitmap bitmap;
    if (animator) {
      bitmap.SetSize(width, height);
      animator->DrawForExport(bitmap.Canvas());
    } else {
      try {
        // Some graphics cannot be assigned to a bitmap and raise an exception; those are drawn
        // instead, on white, so that their transparent parts come out white.
        bitmap.Assign(graphic);
      } catch (const Exception&) {
        bitmap.SetSize(width, height);
        bitmap.Canvas()->Brush()->SetColor(clWhite);
        bitmap.Canvas()->FillRect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
        bitmap.Canvas()->Draw(0, 0, graphic);
      }
    }
    return WriteBitmap(stream, &bitmap, options);
  }
  TMetafile metafile;
  metafile.SetEnhanced(false);
  metafile.SetWidth(width);
  metafile.SetHeight(height);
  {
    // The metafile receives its contents when the canvas is destroyed, so this block has to end
    // before the metafile is converted or its bytes are taken.
    TMetafileCanvas canvas(&metafile, nullptr);
    if (animator)
      animator->DrawForExport(&canvas);
    else
      canvas.Draw(0, 0, graphic);
  }
  if (options & rfrtfSaveEMFDefault) {
    metafile.SetEnhanced(true);
    RFWriteString(stream, Format("\\emfblip\\picw%d\\pich%d ", {metafile.MMWidth(), metafile.MMHeight()}));
    WritePictureData(stream, GraphicBytes(&metafile), 0, options);
    return;
  }
  // Mapping mode 1 counts in pixels, so the pixel size is written here, unlike the
  // millimetre-based size in WriteWMF.
  RFWriteString(stream, Format("\\wmetafile1\\picw%d\\pich%d ", {metafile.Width(), metafile.Height()}));
  WritePictureData(stream, GraphicBytes(&metafile), 22, options);
}

// The size RTF scales from: a placeable metafile's own size in pixels, else the graphic's.
int NaturalSize(TGraphic* graphic, bool horizontal, TRFRTFOptions options, double twipsPerPixel) {
  auto* metafile = dynamic_cast<TMetafile*>(graphic);
  const int mm = metafile ? (horizontal ? metafile->MMWidth() : metafile->MMHeight()) : 0;
  // Applies to metafiles that end up as WMF; an EMF kept as EMF is scaled from its pixel size. The
  // factor 72 / 127 is 1440 / 2540, from hundredths of a millimetre to twips: 2540 units at 15
  // twips per pixel give 96 pixels.
  if (mm > 0 && (!metafile->Enhanced() || (options & rfrtfSaveEMFAsWMF)))
    return static_cast<int>(mm * 72 / (127 * twipsPerPixel));
  return horizontal ? graphic->Width() : graphic->Height();
}

// Writes the scale in whole percent: 150 requested of a natural 200 gives 75. A requested size of
// 0 means the picture's own size, so nothing is written, and the test of natural also prevents a
// division by zero.
void WriteScale(TStream* stream, const char* control, int requested, int own, int natural) {
  if (requested <= 0 || own <= 0 || natural <= 0) return;
  RFWriteString(stream, Format(control, {static_cast<int>(std::nearbyint(requested * 100.0 / natural))}));
}

}  // namespace

void RFSaveGraphicToRTF(TStream* stream, TGraphic* graphic, int requestedWidth, int requestedHeight,
                        TRFRTFOptions options, double twipsPerPixel, TCustomRFAnimator* animator) {
  if (!graphic) return;
  // No blank is needed here, as a control word starting with a backslash follows. The last control
  // word before the picture data does end in a blank; otherwise hexadecimal digits would be read
  // as part of its number.
  RFWriteString(stream, "{\\pict");
  // The scale is worked out from the graphic's size. For an animator that exports its own frame,
  // WriteConverted takes the size from the animator, so that scale would not fit.
  if (!animator || !animator->ExportsFrame()) {
    WriteScale(stream, "\\picscalex%d", requestedWidth, graphic->Width(),
               NaturalSize(graphic, true, options, twipsPerPixel));
    WriteScale(stream, "\\picscaley%d", requestedHeight, graphic->Height(),
               NaturalSize(graphic, false, options, twipsPerPixel));
  }
  auto* jpeg = dynamic_cast<TJPEGImage*>(graphic);
  auto* bitmap = dynamic_cast<TBitmap*>(graphic);
  auto* metafile = dynamic_cast<TMetafile*>(graphic);
  // The animator is tested before the classes, since an animated graphic of a class known below
  // would otherwise be written from its own data and not as the animator's frame.
  if (animator) {
    WriteConverted(stream, graphic, animator, options);
  } else if (bitmap) {
    WriteBitmap(stream, bitmap, options);
  } else if (metafile) {
    WriteMetafile(stream, metafile, options);
  } else if (jpeg && (options & rfrtfSaveJpegAsJpeg)) {
    RFWriteString(stream, Format("\\jpegblip\\picw%d\\pich%d ", {jpeg->Width(), jpeg->Height()}));
    WritePictureData(stream, GraphicBytes(jpeg), 0, options);
  } else if (RFPngGraphicClass && graphic->ClassType() == RFPngGraphicClass) {
    RFWriteString(stream, Format("\\pngblip\\picw%d\\pich%d ", {graphic->Width(), graphic->Height()}));
    WritePictureData(stream, GraphicBytes(graphic), 0, options);
  } else {
    // JPEGs come here when rfrtfSaveJpegAsJpeg is off, and so do descendants of the PNG class,
    // because the test above asks for exactly that class.
    WriteConverted(stream, graphic, nullptr, options);
  }
  RFWriteString(stream, "}");
}

// ---- the item ------------------------------------------------------------------------------------------------

TRFGraphicItemInfo* TRFGraphicItemInfo::CreateWithPicture(TGraphic* picture, Byte vAlign) {
  auto* item = new TRFGraphicItemInfo;
  item->StyleNo = rfsPicture;
  // The item takes over the picture and frees it, so the caller must not. A null picture gives an
  // item without one.
  item->Image.reset(picture);
  item->VAlign = vAlign;
  return item;
}

// Repeats the steps of the plain version instead of calling it, because that one makes an object
// of the plain class.
TRFHotGraphicItemInfo* TRFHotGraphicItemInfo::CreateWithPicture(TGraphic* picture, Byte vAlign) {
  auto* item = new TRFHotGraphicItemInfo;
  item->StyleNo = rfsHotPicture;
  item->Image.reset(picture);
  item->VAlign = vAlign;
  return item;
}

bool TRFGraphicItemInfo::QueryBool(int n) const {
  switch (n) {
    case 1: return Image != nullptr;
    case 3: return true;
    // An icon gives false here whatever Resizable says, and so does an item without a picture.
    case 7: return Image && !dynamic_cast<TIcon*>(Image.get()) && Resizable;
    case 8: return Animator != nullptr;
    default: return TRFRectItemInfo::QueryBool(n);
  }
}

bool TRFGraphicItemInfo::QueryBoolInContext(int n, TRFStyle* style) const {
  if (n == 0) return true;
  // An item without a picture answers true, since the cast of a null pointer is null.
  if (n == 1) return !dynamic_cast<TMetafile*>(Image.get());
  return TRFRectItemInfo::QueryBoolInContext(n, style);
}

Integer TRFGraphicItemInfo::GetMinWidth(const TRFScreenDeviceRes* res, TCanvas*, TCustomRFData*) const {
  return res ? RFScreenToDeviceX(GetWidth(), *res) : GetWidth();
}

void TRFGraphicItemInfo::Paint(Integer x, Integer y, const TRFDrawLineInfo*, TRFStyle* style,
                               TRFItemDrawStates state, TCanvas* canvas) const {
  // The copy, where there is one, stands in for the picture on the screen; DetachFromDocument
  // drops it and CreatePrintImage uses it for a preview.
  TGraphic* graphic = ImageCopy ? ImageCopy.get() : Image.get();
  const Integer px = x + Spacing, py = y + Spacing;
  if (Animator) {
    Animator->Draw(px, py, canvas, false);
  } else if (graphic) {
    try {
      // One fixed size is enough to stretch, and the other then comes from the picture: a 100 by
      // 50 picture with ImageWidth 200 is painted 200 by 50, without keeping its proportions.
      if (ImageWidth > 0 || ImageHeight > 0)
        canvas->StretchDraw(TRect{px, py, px + GetImageWidth(style), py + GetImageHeight(style)}, graphic);
      else
        canvas->Draw(px, py, graphic);
    } catch (const Exception&) {  // a broken picture leaves its place empty
    }
    // Stands after the handler so that it also runs when drawing failed. The canvas then selects
    // its pen and brush anew for the frames below.
    canvas->Refresh();
  }
  // The frames start at x and y, outside the spacing, and come last so that the picture does not
  // cover them.
  PaintSelectionFrame(canvas, x, y, 0, style, state);
  PaintCurrentFrame(canvas, x, y, 1, style, state);
}

bool TRFGraphicItemInfo::CreatePrintImage(TBitmap* bitmap, bool preview, TControl*, const TRFDrawLineInfo*, int,
                                          TRFColorMode, TCustomRFData*) const {
  TGraphic* graphic = preview && ImageCopy ? ImageCopy.get() : Image.get();
  if (!graphic) return false;
  // A bitmap smaller than the graphic in either direction is enlarged, so that no detail is lost:
  // 50 by 200 for a graphic of 100 by 100 becomes 100 by 200.
  if (bitmap->Width() < graphic->Width() || bitmap->Height() < graphic->Height()) {
    TBitmap back;
    // What is already on the bitmap shows through a transparent graphic, so it is kept aside
    // before the resize and stretched back. For other graphics back stays empty and that step is
    // skipped.
    if (RFGraphicMayBeTransparent(graphic)) back.Assign(bitmap);
    bitmap->SetSize(std::max(bitmap->Width(), graphic->Width()), std::max(bitmap->Height(), graphic->Height()));
    if (!back.Empty()) bitmap->Canvas()->StretchDraw(TRect{0, 0, bitmap->Width(), bitmap->Height()}, &back);
  }
  bitmap->Canvas()->StretchDraw(TRect{0, 0, bitmap->Width(), bitmap->Height()}, graphic);
  return true;
}

void TRFGraphicItemInfo::Print(TCanvas* canvas, Integer x, Integer y, Integer, bool, bool,
                               const TRFScreenDeviceRes& res, TControl*, TRFDrawLineInfo*, int, TRFColorMode,
                               TCustomRFData*) {
  // Prints the original picture, not the screen copy or the animator's frame that Paint prefers.
  if (!Image) return;
  const Integer left = x + RFScreenToDeviceX(Spacing, res), top = y + RFScreenToDeviceY(Spacing, res);
  RFPrintGraphic(canvas,
                 TRect{left, top, left + RFScreenToDeviceX(GetImageWidth(nullptr), res),
                       top + RFScreenToDeviceY(GetImageHeight(nullptr), res)},
                 Image.get());
}

void RFPrintGraphic(TCanvas* canvas, const TRect& rect, TGraphic* graphic) {
  HDC dc = canvas->Handle();
  // The saved state brings back the old clip region after printing. The clip keeps a graphic, such
  // as a metafile with records outside its frame, from drawing beyond the rectangle.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
  try {
    // A picture that fails to draw is passed over, so that RestoreDC still runs and the rest of
    // the page can be printed.
    canvas->StretchDraw(rect, graphic);
  } catch (const Exception&) {
  }
  RestoreDC(dc, saved);
  // RestoreDC changes the selected objects without the canvas knowing, so the canvas has to select
  // its own again.
  canvas->Refresh();
}

// A size of 0 or less stands for the picture's own, and without a picture the answer is 0. The
// style is not used, which is why Print can pass null.
int TRFGraphicItemInfo::GetImageWidth(TRFStyle*) const {
  if (ImageWidth > 0) return ImageWidth;
  return Image ? Image->Width() : 0;
}

int TRFGraphicItemInfo::GetImageHeight(TRFStyle*) const {
  if (ImageHeight > 0) return ImageHeight;
  return Image ? Image->Height() : 0;
}

void TRFGraphicItemInfo::AssignItem(const TCustomRFItemInfo& source) {
  // A source of another class hands over no more than the base class takes from it. The animator
  // is not copied: each item deletes its own, so a shared pointer would be freed twice.
  if (auto* s = dynamic_cast<const TRFGraphicItemInfo*>(&source)) {
    Alt = s->Alt;
    Resizable = s->Resizable;
    FileName = s->FileName;
    ImageWidth = s->ImageWidth;
    ImageHeight = s->ImageHeight;
    NoHTMLImageSize = s->NoHTMLImageSize;
    Image = CopyOfGraphic(s->Image.get());
    ImageCopy = CopyOfGraphic(s->ImageCopy.get());
  }
  TRFRectItemInfo::AssignItem(source);
}

TRFGraphicItemInfo::~TRFGraphicItemInfo() { delete Animator; }

void TRFGraphicItemInfo::DetachFromDocument(TCustomRFData* document) {
  ImageCopy.reset();
  delete Animator;
  // The pointer must be cleared, because the destructor deletes it again.
  Animator = nullptr;
  TRFRectItemInfo::DetachFromDocument(document);
}

void TRFGraphicItemInfo::TakeAnimator(TCustomRFItemInfo* source, TCustomRFData* document) {
  auto* picture = dynamic_cast<TRFGraphicItemInfo*>(source);
  if (!Animator && picture && picture->Animator) {
    // Ownership moves rather than being shared: the source's pointer is cleared, and Update ties
    // the animator to its new item. An item that already has an animator keeps it and leaves the
    // source's alone.
    Animator = picture->Animator;
    picture->Animator = nullptr;
    Animator->Update(nullptr, this);
  }
  if (document) UpdateAnimator(document);
}

void TRFGraphicItemInfo::UpdateAnimator(TCustomRFData* document) {
  // The document must not be null here; TakeAnimator checks that before it calls. With animation
  // not allowed, an animator just taken over is deleted again below.
  if (RFAnimatorFactory && document->AllowAnimation()) {
    RFAnimatorFactory(this, document, Animator);
    return;
  }
  delete Animator;
  Animator = nullptr;
}

// ---- RFF ----

int TRFGraphicItemInfo::GetRFFExtraPropertyCount() const {
  // Must equal the number of lines SaveRFFExtraProperties writes, condition for condition, because
  // SaveRFF puts it into the header and the reader finds the picture data by the count.
  // ImageWidth, Alt and an automatically transparent bitmap add 1 + 1 + 2 = 4 to the base count.
  int n = TRFRectItemInfo::GetRFFExtraPropertyCount() + !Resizable + (ImageWidth > 0) + (ImageHeight > 0) +
          (MinHeightOnPage > 0) + NoHTMLImageSize + (Interval > 0) + !FileName.empty() + !Alt.empty();
  auto* bitmap = dynamic_cast<TBitmap*>(Image.get());
  if (bitmap && bitmap->Transparent()) n += bitmap->TransparentMode() == tmFixed ? 3 : 2;
  return n;
}

void TRFGraphicItemInfo::SaveRFFExtraProperties(TStream* stream) const {
  TRFRectItemInfo::SaveRFFExtraProperties(stream);
  // Properties at their default are left out. A new property needs its line here, the same
  // condition in GetRFFExtraPropertyCount and a case in SetExtraIntProperty.
  if (!Resizable) RFFWriteExtraIntProperty(stream, rfepResizable, 0);
  if (ImageWidth > 0) RFFWriteExtraIntProperty(stream, rfepImageWidth, ImageWidth);
  if (ImageHeight > 0) RFFWriteExtraIntProperty(stream, rfepImageHeight, ImageHeight);
  if (MinHeightOnPage > 0) RFFWriteExtraIntProperty(stream, rfepMinHeightOnPage, MinHeightOnPage);
  if (NoHTMLImageSize) RFFWriteExtraIntProperty(stream, rfepNoHTMLImageSize, 1);
  if (Interval > 0) RFFWriteExtraIntProperty(stream, rfepAnimationInterval, Interval);
  if (auto* bitmap = dynamic_cast<TBitmap*>(Image.get()); bitmap && bitmap->Transparent()) {
    RFFWriteExtraIntProperty(stream, rfepTransparent, 1);
    RFFWriteExtraIntProperty(stream, rfepTransparentMode, bitmap->TransparentMode());
    if (bitmap->TransparentMode() == tmFixed)
      RFFWriteExtraIntProperty(stream, rfepTransparentColor, static_cast<Integer>(bitmap->TransparentColor()));
  }
  if (!FileName.empty()) RFFWriteExtraStrProperty(stream, rfespImageFileName, FileName);
  if (!Alt.empty()) RFFWriteExtraStrProperty(stream, rfespAlt, Alt);
}

void TRFGraphicItemInfo::WritePictureLines(TStream* stream, TGraphic* graphic, bool binary) const {
  // The class name precedes the properties because the reader creates the graphic from it, and the
  // transparency properties need an existing bitmap. The properties describe Image even when
  // graphic is the replacement picture, so the count in the header still holds.
  RFWriteLine(stream, graphic->ClassName());
  SaveRFFExtraProperties(stream);
  if (binary) {
    RFWriteGraphicToStream(stream, graphic);
    return;
  }
  AnsiString hex;
  RFGraphicToHex(graphic, hex);
  RFWriteLine(stream, hex);
}

void TRFGraphicItemInfo::SaveRFF(TStream* stream, TCustomRFData* document, int, int paraNo,
                                 bool forceSameAsPrev) const {
  const TRFFOptions options = document->GetRFFOptions();
  const bool body = (options & rffoSavePicturesBody) && Image;
  const bool binary = options & rffoSaveBinary;
  // Mode 0 means hexadecimal data, 1 no picture in the stream and 2 binary data; ReadRFFLine gets
  // the mode back as dataMode.
  const int mode = body ? (binary ? 2 : 0) : 1;
  WriteRFFHeader(stream, document, GetRFFExtraPropertyCount() + (body ? 3 : 1), paraNo,
                 RFFItemFlagsForSave(ItemFlags, forceSameAsPrev), mode);
  RFWriteLine(stream, ItemText);
  if (!body) {
    SaveRFFExtraProperties(stream);
    return;
  }
  // written aside first, so that a picture failing half-way leaves nothing of it behind
  TRFMemoryStream lines;
  try {
    WritePictureLines(&lines, Image.get(), binary);
  } catch (const Exception&) {
    lines.Clear();
    TRFStyle* style = document->GetRFStyle();
    TBitmap fallback;
    TGraphic* invalid = style ? style->InvalidPicture()->Graphic() : &fallback;
    WritePictureLines(&lines, invalid, binary);
  }
  stream->WriteBuffer(lines.Memory(), lines.SizeI());
}

bool TRFGraphicItemInfo::LoadPicture(const AnsiString& line, TCustomRFData* document, bool binary) {
  if (!Image) return true;  // an unknown class allowed by the options
  try {
    if (binary) {
      RFLoadGraphicFromBinaryString(line, Image.get());
    } else {
      TMemoryStream data;
      // Text that is not hexadecimal fails the load, while data the graphic itself rejects with an
      // exception is replaced below and leaves just a warning.
      if (!RFHexToStream(line, &data)) return false;
      data.SetPosition(0);
      Image->LoadFromStream(&data);
    }
  } catch (const Exception&) {
    TRFStyle* style = document->GetRFStyle();
    TGraphic* invalid = style ? style->InvalidPicture()->Graphic() : nullptr;
    // A copy is taken because the item frees its picture, while the style keeps its own. Without a
    // style the item is left without a picture.
    Image = CopyOfGraphic(invalid);
    document->SetRFFReadWarnings(document->GetRFFReadWarnings() | rffwInvalidPicture);
    return true;
  }
  // An old-format metafile with no units per inch gets 1440, so that one unit is a twip and its
  // size can be worked out.
  if (auto* metafile = dynamic_cast<TMetafile*>(Image.get()); metafile && !metafile->Enhanced() && metafile->Inch() == 0)
    metafile->SetInch(1440);
  RFGraphicImportedHook(Image.get());
  return true;
}

bool TRFGraphicItemInfo::ReadRFFLine(const AnsiString& line, TCustomRFData* document, int lineNo, int lineCount,
                                     int dataMode, bool utf8) {
  if (lineNo == 0) {
    ItemText = line;
    // The picture is not in the stream, so the document is asked for it, first by the item's text.
    // The item owns what it gets.
    if (dataMode == 1) Image.reset(document->RFFPictureNeeded(line, Tag));
    return true;
  }
  if (dataMode == 1) {
    ReadRFFExtraProperty(line, utf8);
    // If the text found nothing, the file name is tried once its property line has been read, and
    // again after each further property while there is still no picture.
    if (!Image && !FileName.empty()) Image.reset(document->RFFPictureNeeded(FileName, Tag));
    return true;
  }
  if (lineNo == 1) {
    Image = RFCreateGraphicOfClass(RFFindGraphicClass(line));
    if (Image) return true;
    document->SetRFFReadWarnings(document->GetRFFReadWarnings() | rffwUnknownPicFormat);
    // With rffoIgnoreUnknownPicFmt loading goes on without a picture, and LoadPicture later passes
    // over the data; otherwise false reports the failure.
    return document->GetRFFOptions() & rffoIgnoreUnknownPicFmt;
  }
  // The last line holds the data, so the lines between the class name and it are properties.
  if (lineNo < lineCount - 1) {
    ReadRFFExtraProperty(line, utf8);
    return true;
  }
  return LoadPicture(line, document, dataMode == 2);
}

bool TRFGraphicItemInfo::SetExtraIntProperty(TRFExtraItemProperty key, Integer value) {
  auto* bitmap = dynamic_cast<TBitmap*>(Image.get());
  switch (key) {
    case rfepImageWidth: ImageWidth = value; return true;
    case rfepImageHeight: ImageHeight = value; return true;
    // The transparency keys work on the bitmap itself and give false for any other picture, so the
    // graphic must exist before they are set.
    case rfepTransparent:
      if (bitmap) bitmap->SetTransparent(value != 0);
      return bitmap != nullptr;
    case rfepTransparentMode:
      // Values other than 1 are read as tmAuto.
      if (bitmap) bitmap->SetTransparentMode(value == 1 ? tmFixed : tmAuto);
      return bitmap != nullptr;
    case rfepTransparentColor:
      if (bitmap) bitmap->SetTransparentColor(static_cast<TColor>(value));
      return bitmap != nullptr;
    case rfepMinHeightOnPage: MinHeightOnPage = value; return true;
    case rfepResizable: Resizable = value != 0; return true;
    case rfepNoHTMLImageSize: NoHTMLImageSize = value != 0; return true;
    case rfepAnimationInterval: Interval = value; return true;
    default: return TRFRectItemInfo::SetExtraIntProperty(key, value);
  }
}

bool TRFGraphicItemInfo::GetExtraIntProperty(TRFExtraItemProperty key, Integer& value) const {
  auto* bitmap = dynamic_cast<TBitmap*>(Image.get());
  switch (key) {
    case rfepImageWidth: value = ImageWidth; return true;
    case rfepImageHeight: value = ImageHeight; return true;
    case rfepTransparent:
      // On false the caller's value is left as it was.
      if (bitmap) value = bitmap->Transparent() ? 1 : 0;
      return bitmap != nullptr;
    case rfepTransparentMode:
      if (bitmap) value = bitmap->TransparentMode();
      return bitmap != nullptr;
    case rfepTransparentColor:
      if (bitmap) value = static_cast<Integer>(bitmap->TransparentColor());
      return bitmap != nullptr;
    case rfepMinHeightOnPage: value = MinHeightOnPage; return true;
    case rfepResizable: value = Resizable ? 1 : 0; return true;
    case rfepNoHTMLImageSize: value = NoHTMLImageSize ? 1 : 0; return true;
    case rfepAnimationInterval: value = Interval; return true;
    default: return TRFRectItemInfo::GetExtraIntProperty(key, value);
  }
}

bool TRFGraphicItemInfo::SetExtraStrProperty(TRFExtraItemStrProperty key, const AnsiString& value) {
  if (key == rfespAlt) Alt = value;
  else if (key == rfespImageFileName) FileName = value;
  else return TRFRectItemInfo::SetExtraStrProperty(key, value);
  return true;
}

bool TRFGraphicItemInfo::GetExtraStrProperty(TRFExtraItemStrProperty key, AnsiString& value) const {
  if (key == rfespAlt) value = Alt;
  else if (key == rfespImageFileName) value = FileName;
  else return TRFRectItemInfo::GetExtraStrProperty(key, value);
  return true;
}

// ---- HTML and RTF ----

void TRFGraphicItemInfo::SaveToHTML(TStream* stream, TCustomRFData* document, bool css, TRFHTMLSaveOptions options,
                                    const TRFHTMLSaveContext& context) const {
  const bool byFileName = !FileName.empty() && (options & rfsoUseItemImageFileNames);
  auto relative = [&] { return RelativePath(context.Path, FileName); };
  AnsiString location = byFileName ? relative() : AnsiString();
  bool doDefault = true;
  // The document can supply its own location and clear doDefault. If doDefault stays true, the
  // location is worked out anew below, replacing what the call left in it wherever there is a file
  // name to use or a picture to save.
  document->HTMLSaveImage(context.ItemNo, location, doDefault);
  if (doDefault) {
    if (byFileName) location = relative();
    else if (Image) location = RFSavePictureForHTMLFile(document, Image.get(), clNone, context);
  }
  // Without a location there is nothing to point to, so no tag is written.
  if (location.empty()) return;
  TRFStyle* style = document->GetRFStyle();
  AnsiString attributes;
  if (options & rfsoImageBorders) RFAppendWithSeparator(attributes, "border=" + RFIntToHtmlAttr(0, options), " ");
  // NoHTMLImageSize holds back the sizes asked for by the option, but a size set on the item is
  // written regardless.
  if (((options & rfsoImageSizes) && !NoHTMLImageSize) || ImageWidth > 0 || ImageHeight > 0)
    RFAppendWithSeparator(attributes, Format("width=%s height=%s", {RFIntToHtmlAttr(GetImageWidth(style), options),
                                                                    RFIntToHtmlAttr(GetImageHeight(style), options)}),
                          " ");
  // With css the attribute is written even when Alt is empty.
  if (!Alt.empty() || css)
    RFAppendWithSeparator(attributes, "alt=\"" + RFTextForHTML(RFEscapeHTMLAttribute(Alt, true), options, style) + "\"",
                          " ");
  if (Spacing > 0)
    RFAppendWithSeparator(attributes, Format("hspace=%s vspace=%s", {RFIntToHtmlAttr(Spacing, options),
                                                                     RFIntToHtmlAttr(Spacing, options)}),
                          " ");
  if (!Hint.empty())
    RFAppendWithSeparator(attributes, RFTextForHTML(RFMakeHintAttribute(1, RFEscapeHTMLAttribute(Hint, false)),
                                                    options, style),
                          " ");
  if (css) {
    const AnsiString shift = GetVShiftCSS();
    if (!shift.empty()) RFAppendWithSeparator(attributes, "style=\"" + shift + "\"", " ");
  }
  // The blanks on both sides part the attributes from the tag's beginning and from src; with no
  // attributes a single blank does both.
  attributes = attributes.empty() ? AnsiString(" ") : " " + attributes + " ";
  // Backslashes of a file path become slashes before escaping, as a URL needs them.
  const AnsiString src = RFTextForHTML(RFEscapeHTMLAttribute(StringReplace(location, "\\", "/", rfReplaceAll), true),
                                       options, style);
  RFWriteString(stream, "<img" + RFHTMLAlignAttribute(VAlign, options) + attributes + "src=\"" + src + "\"" +
                            RFEmptyTagEnd(options) + ">");
}

void TRFGraphicItemInfo::SaveRTF(TStream* stream, TCustomRFData* document, TRFColorList*, int,
                                 double twipsPerPixel) const {
  // An item without a picture writes nothing, since the called function returns on null before
  // opening the group.
  RFSaveGraphicToRTF(stream, Image.get(), ImageWidth, ImageHeight, document->GetRTFOptions(), twipsPerPixel,
                     Animator);
}

// ---- hyperlink picture ---------------------------------------------------------------------------------------

bool TRFHotGraphicItemInfo::QueryBoolInContext(int n, TRFStyle* style) const {
  // These answers hold whatever the picture is; other numbers go to the plain item, so 1 still
  // depends on whether the picture is a metafile.
  if (n == 2 || n == 3 || n == 5) return true;
  return TRFGraphicItemInfo::QueryBoolInContext(n, style);
}

}  // namespace qz
