/*
 * Draws, prints, copies and stores document items that show one image of a shared image list, and
 * writes that image to HTML and RTF. An item holds a list pointer and an index, so the painting,
 * printing and RTF code tests the index against the list before drawing. The hotspot reuses the
 * bullet's code and adds a second index, which painting gets through the virtual GetImageIndex. In
 * RFF the list travels as its Tag number, and the document turns that number back into a list on
 * reading. Reader and writer must agree on the order of header numbers and on the count of lines
 * that follow.
 */
#include "richtext/model/RFImageListItems.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFHTMLExport.h"

#include "platform/controls/ImgList.h"
#include "platform/controls/Metafile.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <cstdlib>

namespace qz {

namespace {

bool RestIsEmpty(const char* rest) { return *rest == 0 || *rest == '\n' || *rest == '\r'; }

// skipDigits counts hexadecimal digits, two to a byte, so a caller can drop a leading file header.
// When the graphic yields no more than that, nothing is written.
void WriteHexFrom(TStream* stream, TGraphic* graphic, std::size_t skipDigits) {
  AnsiString hex;
  RFGraphicToHex(graphic, hex);
  if (hex.size() > skipDigits) RFWriteString(stream, std::string_view(hex).substr(skipDigits));
}

}  // namespace

void RFSaveImageListImageToRTF(TStream* stream, TImageList* list, int index, TRFRTFOptions options) {
  if (!list || index < 0 || index >= list->Count()) return;
  RFWriteString(stream, "{\\pict");
  if (options & rfrtfSaveBitmapDefault) {
    TBitmap bitmap;
    list->GetBitmap(index, &bitmap);
    const int w = bitmap.Width(), h = bitmap.Height();
    // The absolute difference is needed because a bottom-up bitmap keeps row 1 at a lower address
    // than row 0. With fewer than two rows there is no second line to measure, so ScanLine(1) must
    // not be called.
    const int row = h < 2 ? w : static_cast<int>(std::abs(static_cast<char*>(bitmap.ScanLine(1)) -
                                                          static_cast<char*>(bitmap.ScanLine(0))));
    // The goal sizes are in twips: at 96 pixels per inch a pixel is 1440 / 96 = 15, so a 16-pixel
    // image gets 240.
    RFWriteString(stream, Format("\\dibitmap0\\wbmwidthbytes%d\\picw%d\\pich%d\\picwgoal%d\\pichgoal%d ",
                                 {row, w, h, w * 15, h * 15}));
    // 28 digits are 14 bytes, the length of a bitmap file header, which a dibitmap picture does
    // not carry.
    WriteHexFrom(stream, &bitmap, 28);
  } else {
    TMetafile metafile;
    metafile.SetEnhanced(false);
    metafile.SetWidth(list->Width());
    metafile.SetHeight(list->Height());
    {
      // The inner block destroys the canvas before the metafile is measured and converted, so the
      // recording has ended by then.
      TMetafileCanvas canvas(&metafile, nullptr);
      list->Draw(&canvas, 0, 0, index);
    }
    RFWriteString(stream, Format("\\wmetafile1\\picw%d\\pich%d ", {metafile.Width(), metafile.Height()}));
    WriteHexFrom(stream, &metafile, 44);
  }
  RFWriteString(stream, "}");
}

// ---- bullet --------------------------------------------------------------------------------------------------

Integer TRFBulletItemInfo::GetMinWidth(const TRFScreenDeviceRes* res, TCanvas*, TCustomRFData*) const {
  return res ? RFScreenToDeviceX(GetWidth(), *res) : GetWidth();
}

void TRFBulletItemInfo::Paint(Integer x, Integer y, const TRFDrawLineInfo*, TRFStyle* style,
                              TRFItemDrawStates state, TCanvas* canvas) const {
  const Integer index = GetImageIndex(state & rfidsHover);
  // An index outside the list skips only the image; the frame below is still painted.
  if (ImageList && index >= 0 && index < ImageList->Count())
    ImageList->DrawBlended(canvas, x + Spacing, y + Spacing, index,
                           (state & rfidsSelected) ? SelectionColor(style, state) : clNone);
  PaintCurrentFrame(canvas, x, y, 0, style, state);
}

bool TRFBulletItemInfo::CreatePrintImage(TBitmap* bitmap, bool, TControl*, const TRFDrawLineInfo*, int,
                                         TRFColorMode, TCustomRFData*) const {
  // ImageIndex is read directly rather than through GetImageIndex, so a hotspot prints its normal
  // image. False tells the caller that no image was drawn.
  if (!ImageList || ImageIndex < 0 || ImageIndex >= ImageList->Count()) return false;
  ImageList->Draw(bitmap->Canvas(), 0, 0, ImageIndex, true);
  return true;
}

int TRFBulletItemInfo::GetImageWidth(TRFStyle*) const { return ImageList ? ImageList->Width() : 0; }
int TRFBulletItemInfo::GetImageHeight(TRFStyle*) const { return ImageList ? ImageList->Height() : 0; }

void TRFBulletItemInfo::AssignItem(const TCustomRFItemInfo& source) {
  if (auto* s = dynamic_cast<const TRFBulletItemInfo*>(&source)) {
    ImageList = s->ImageList;
    ImageIndex = s->ImageIndex;
    NoHTMLImageSize = s->NoHTMLImageSize;
  }
  TRFRectItemInfo::AssignItem(source);
}

// A list with Tag 2 and image 5 gives "2 5"; an item without a list writes 0 as the list number.
void TRFBulletItemInfo::GetRFFHeaderParams(TCustomRFData*, AnsiString& text) const {
  text = Format("%d %d", {static_cast<int>(ImageList ? ImageList->Tag() : 0), ImageIndex});
}

// Without a list there is no count to compare with, so the index passes. For a list of 10 images,
// index 12 sets the warning in either case, then becomes 0 or makes the read fail. Negative
// indexes also pass and are left to the range tests at drawing time.
bool TRFBulletItemInfo::CheckImageIndex(TCustomRFData* document, TImageList* list, Integer& index) {
  if (!list || index < list->Count()) return true;
  document->SetRFFReadWarnings(document->GetRFFReadWarnings() | rffwInvalidImageIndex);
  if (!(document->GetRFFOptions() & rffoConvLargeImageIdxToZero)) return false;
  index = 0;
  return true;
}

// The cursor is taken by reference and ends up after the second number, where the hotspot goes on
// reading.
bool TRFBulletItemInfo::ReadListAndIndex(const char*& rest, TCustomRFData* document) {
  Integer listNo = 0;
  if (!RFGetNumber(rest, listNo) || !RFGetNumber(rest, ImageIndex)) return false;
  ImageList = document->RFFImageListNeeded(listNo);
  return CheckImageIndex(document, ImageList, ImageIndex);
}

bool TRFBulletItemInfo::ReadRFFHeaderParams(const char* rest, TCustomRFData* document, bool) {
  return ReadListAndIndex(rest, document);
}

// Must count exactly the lines SaveRFFExtraProperties writes, since the total goes into the header
// ahead of them. Each condition adds 0 or 1: the flag set and a nonempty Alt add 2 to the
// inherited count.
int TRFBulletItemInfo::GetRFFExtraPropertyCount() const {
  return TRFRectItemInfo::GetRFFExtraPropertyCount() + NoHTMLImageSize + !Alt.empty();
}

void TRFBulletItemInfo::SaveRFFExtraProperties(TStream* stream) const {
  TRFRectItemInfo::SaveRFFExtraProperties(stream);
  if (NoHTMLImageSize) RFFWriteExtraIntProperty(stream, rfepNoHTMLImageSize, 1);
  if (!Alt.empty()) RFFWriteExtraStrProperty(stream, rfespAlt, Alt);
}

bool TRFBulletItemInfo::ReadRFFLine(const AnsiString& line, TCustomRFData*, int lineNo, int, int, bool utf8) {
  if (lineNo == 0) ItemText = line;
  else ReadRFFExtraProperty(line, utf8);
  return true;
}

void TRFBulletItemInfo::SaveRFF(TStream* stream, TCustomRFData* document, int, int paraNo,
                                bool forceSameAsPrev) const {
  // The extra 1 is for the ItemText line written before the properties.
  WriteRFFHeader(stream, document, GetRFFExtraPropertyCount() + 1, paraNo,
                 RFFItemFlagsForSave(ItemFlags, forceSameAsPrev));
  RFWriteLine(stream, ItemText);
  SaveRFFExtraProperties(stream);
}

bool TRFBulletItemInfo::SetExtraIntProperty(TRFExtraItemProperty key, Integer value) {
  // Keys not handled here go to the base class, whose result tells whether the key was known.
  if (key != rfepNoHTMLImageSize) return TRFRectItemInfo::SetExtraIntProperty(key, value);
  NoHTMLImageSize = value != 0;
  return true;
}

bool TRFBulletItemInfo::GetExtraIntProperty(TRFExtraItemProperty key, Integer& value) const {
  if (key != rfepNoHTMLImageSize) return TRFRectItemInfo::GetExtraIntProperty(key, value);
  value = NoHTMLImageSize ? 1 : 0;
  return true;
}

bool TRFBulletItemInfo::SetExtraStrProperty(TRFExtraItemStrProperty key, const AnsiString& value) {
  if (key != rfespAlt) return TRFRectItemInfo::SetExtraStrProperty(key, value);
  Alt = value;
  return true;
}

bool TRFBulletItemInfo::GetExtraStrProperty(TRFExtraItemStrProperty key, AnsiString& value) const {
  if (key != rfespAlt) return TRFRectItemInfo::GetExtraStrProperty(key, value);
  value = Alt;
  return true;
}

void TRFBulletItemInfo::SaveToHTML(TStream* stream, TCustomRFData* document, bool css, TRFHTMLSaveOptions options,
                                   const TRFHTMLSaveContext& context) const {
  AnsiString location;
  bool doDefault = true;
  // The document is asked first; a picture file is written or looked up only if doDefault is still
  // true afterwards.
  document->HTMLSaveImage(context.ItemNo, location, doDefault);
  if (doDefault) location = RFSaveBulletForHTML(document, ImageList, ImageIndex, nullptr, clNone, context);
  TRFStyle* style = document->GetRFStyle();
  // The string begins and ends with a space, so it separates the tag name from what follows even
  // when no option adds an attribute.
  AnsiString first = options & rfsoImageBorders ? AnsiString(" border=0 ") : AnsiString(" ");
  if ((options & rfsoImageSizes) && !NoHTMLImageSize)
    first += Format("width=%d height=%d ", {GetImageWidth(style), GetImageHeight(style)});
  AnsiString second;
  if (css) {
    const AnsiString shift = GetVShiftCSS();
    if (!shift.empty()) RFAppendWithSeparator(second, "style=\"" + shift + "\"", " ");
  }
  // In CSS mode alt is written even when empty. Escaping comes before the encoding conversion,
  // because the conversion may itself produce character references, whose ampersands would
  // otherwise be escaped again.
  if (!Alt.empty() || css)
    RFAppendWithSeparator(second, "alt=\"" + RFTextForHTML(RFEscapeHTMLAttribute(Alt, true), options, style) + "\"",
                          " ");
  if (!Hint.empty())
    RFAppendWithSeparator(second, RFTextForHTML(RFMakeHintAttribute(1, RFEscapeHTMLAttribute(Hint, false)), options,
                                                style),
                          " ");
  if (Spacing > 0)
    RFAppendWithSeparator(second, Format("hspace=%s vspace=%s", {RFIntToHtmlAttr(Spacing, options),
                                                                 RFIntToHtmlAttr(Spacing, options)}),
                          " ");
  if (!second.empty()) second = " " + second + " ";
  RFWriteString(stream, "<img" + first + second + "src=\"" +
                            RFTextForHTML(RFEscapeHTMLAttribute(location, true), options, style) + "\"" +
                            RFEmptyTagEnd(options) + ">");
}

void TRFBulletItemInfo::SaveRTF(TStream* stream, TCustomRFData* document, TRFColorList*, int, double) const {
  RFSaveImageListImageToRTF(stream, ImageList, ImageIndex, document->GetRTFOptions());
}

// ---- hotspot -------------------------------------------------------------------------------------------------

bool TRFHotspotItemInfo::QueryBoolInContext(int n, TRFStyle* style) const {
  if (n == 2 || n == 3 || n == 5) return true;
  // Query 4 holds only when the hover image differs from the normal one.
  if (n == 4) return ImageIndex != HotImageIndex;
  return TRFBulletItemInfo::QueryBoolInContext(n, style);
}

void TRFHotspotItemInfo::AssignItem(const TCustomRFItemInfo& source) {
  if (auto* s = dynamic_cast<const TRFHotspotItemInfo*>(&source)) HotImageIndex = s->HotImageIndex;
  TRFBulletItemInfo::AssignItem(source);
}

void TRFHotspotItemInfo::GetRFFHeaderParams(TCustomRFData* document, AnsiString& text) const {
  TRFBulletItemInfo::GetRFFHeaderParams(document, text);
  text += " " + IntToStr(HotImageIndex);
}

bool TRFHotspotItemInfo::ReadRFFHeaderParams(const char* rest, TCustomRFData* document, bool) {
  if (!ReadListAndIndex(rest, document)) return false;
  // A header of "2 5" ends here and makes both indexes 5, while "2 5 7" goes on to read 7, which
  // is checked against the same list.
  if (RestIsEmpty(rest)) {
    HotImageIndex = ImageIndex;
    return true;
  }
  return RFGetNumber(rest, HotImageIndex) && CheckImageIndex(document, ImageList, HotImageIndex);
}

}  // namespace qz
