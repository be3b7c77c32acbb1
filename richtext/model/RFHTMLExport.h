// HTML export of documents (the font-tag flavour) and the text conversions of HTML output.
#pragma once

#include "richtext/model/RFTextRoutines.h"

#include <string_view>

namespace qz {

class TRFStyle;
class TCustomRFData;
class TCustomRFItemInfo;
class TImageList;
struct TRFHTMLSaveContext;

// A picture file written during one HTML export, found again for the same image on the same background.
class TRFHTMLBulletInfo : public TObject {
  QZ_CLASS(TRFHTMLBulletInfo, TObject)

 public:
  AnsiString Location;
  TColor FillColor = clNone;
  TImageList* SourceList = nullptr;
  Integer SourceIndex = -1;
  TGraphic* SourcePicture = nullptr;
};

// Save options read by the writers (rfsoXHTML is 0x2000).
constexpr TRFHTMLSaveOptions rfsoOnlyHead = 0x02, rfsoOnlyBody = 0x04, rfsoOnlyTail = 0x08,
                             rfsoNoStyle0Tags = 0x10, rfsoImageBorders = 0x20, rfsoImageSizes = 0x40,
                             rfsoPageBreaks = 0x80, rfsoUseCheckpointsNames = 0x100, rfsoMarkersAsText = 0x200,
                             rfsoInlineCSS = 0x400, rfsoStyle0Classes = 0x800, rfsoUseItemImageFileNames = 0x1000,
                             rfsoUTF8 = 0x4000;

// Paragraphs of the font-tag flavour are "p" elements when set, else "div".
extern bool RFHTMLUseParagraphTags;

// The code page of HTML output without rfsoUTF8: that of text style 0 (1252 for the system's, 850 for the OEM's,
// 10000 for the Mac's).
unsigned RFHTMLFileCodePage(TRFStyle* style);
// Characters in the encoding of the output: UTF-8 with rfsoUTF8, else the file's code page, a character it lacks
// as a character reference (for text and attribute values).
AnsiString RFWideForHTML(std::u16string_view text, TRFHTMLSaveOptions options, TRFStyle* style);
// Text of the code page in the encoding of the output.
AnsiString RFCodePageTextForHTML(std::string_view text, unsigned codePage, TRFHTMLSaveOptions options, TRFStyle* style);
// Text of the style sheet's code page in the encoding of the output.
AnsiString RFTextForHTML(std::string_view text, TRFHTMLSaveOptions options, TRFStyle* style);
// Saves the graphic as a picture file of the export (JPEG pictures as JPEG, others as bitmaps drawn on the
// background colour) and answers its location with slashes.
AnsiString RFSavePictureForHTMLFile(TCustomRFData* document, TGraphic* graphic, TColor backColor,
                                    const TRFHTMLSaveContext& context);
// The location of the image of a list (or of a small graphic) on the background colour: the file written
// for it earlier in the export, or a new bitmap file.
AnsiString RFSaveBulletForHTML(TCustomRFData* document, TImageList* list, int index, TGraphic* graphic,
                               TColor backColor, const TRFHTMLSaveContext& context);
// &, <, > and (with quotes) the double quote as character references, for attribute values and titles.
AnsiString RFEscapeHTMLAttribute(std::string_view text, bool quotes);

}  // namespace qz
