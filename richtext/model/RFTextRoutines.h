// HTML, CSS and RTF text routines, list counters, URL detection, resolution scaling and colour modes.
#pragma once

#include "richtext/model/RFCommon.h"

#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace qz {

class TCanvas;
class TFont;
class TGraphic;
class TCustomRFFontInfo;
struct OUTLINETEXTMETRIC;

using TRFHTMLSaveOptions = DWORD;
constexpr TRFHTMLSaveOptions rfsoXHTML = 0x2000;

// Screen and device pixels per inch; the two last fields are filled by the formatting code (the first of
// them is the left margin in device pixels).
struct TRFScreenDeviceRes {
  Integer ppixScreen = 96, ppiyScreen = 96, ppixDevice = 96, ppiyDevice = 96;
  Integer LeftMargin = 0, Reserved = 0;
};

enum TRFColorMode { rfcmColor, rfcmPrinterColor, rfcmGrayScale, rfcmBlackAndWhite, rfcmBlackOnWhite };

// The font of the text around (HTML export).
struct TRFHTMLBaseFont {
  AnsiString Name;
  Integer Size = 0;
  TColor Color = clWindowText;
  TFontStyles Style;
};

using TRFCustomURLHook = std::function<bool(std::string_view word)>;
// Makes every graphic the engine reads; the class derives from TGraphic.
using TRFGraphicCreator = std::function<TOwned<TGraphic>(TClass graphicClass)>;
using TRFGraphicImportedHook = std::function<void(TGraphic* graphic)>;

// Engine-wide settings.
extern Integer RFPixelsPerInchOverride;
extern TRFCustomURLHook RFIsCustomURLHook;
extern bool RFUseHalftoneStretch;
extern TRFGraphicCreator RFGraphicCreator;          // default: the class's constructor
extern TRFGraphicImportedHook RFGraphicImportedHook;  // default: does nothing

// An item or checkpoint tag: a number, or a text when the document's tags are strings (no text: none).
struct TRFTag {
  Integer Value = 0;
  std::optional<AnsiString> Text;
};
TRFTag RFDuplicateItemTag(const TRFTag& tag, bool tagsAreStrings);
bool RFTagsEqual(const TRFTag& a, const TRFTag& b, bool tagsAreStrings);

using TRFCharSet = std::bitset<256>;

Integer RFCharPos(const char* text, char c, Integer count);
void RFReplaceAll(AnsiString& s, std::string_view oldText, std::string_view newText);
void RFReplaceAllZ(AnsiString& s, std::string_view oldText, std::string_view newText);
void RFReplaceAllForward(AnsiString& s, std::string_view oldText, std::string_view newText);
AnsiString RFReplaceTabsWithSpaces(std::string_view text, int n);
AnsiString RFReplaceTabsWithSpacesW(std::string_view raw, int n);
void RFAppendWithSeparator(AnsiString& s, std::string_view text, std::string_view separator);
void RFAppendSpaced(AnsiString& s, std::string_view text);
void RFReplaceCharsInSet(AnsiString& s, char c, const TRFCharSet& set);
void RFPrefixCharsInSet(AnsiString& s, char c, const TRFCharSet& set);
AnsiString RFBackslashesToSlashes(std::string_view text);
AnsiString RFMakeHintAttribute(int kind, std::string_view hint);

AnsiString RFIntToRoman(Integer n);
AnsiString RFIntToAlpha(Integer n);
Integer RFReducedFontSize(Integer size);
Integer RFFontSizeToHtmlSize(Integer points);
Integer RFSign(Integer n);
Integer RFUnderlineWidth(Integer fontSize);

AnsiString RFColorToHtml(TColor color, bool quoted = false);
AnsiString RFColorToCss(TColor color);
AnsiString RFEmptyTagEnd(TRFHTMLSaveOptions options);
AnsiString RFHtmlBoolAttr(std::string_view name, TRFHTMLSaveOptions options);
AnsiString RFIntToHtmlAttr(Integer n, TRFHTMLSaveOptions options);
AnsiString RFStrToHtmlAttr(std::string_view text, TRFHTMLSaveOptions options);
AnsiString RFTextToHtml(std::string_view text, bool isHtmlCode);
AnsiString RFSymbolTextToHtml(std::string_view text);
AnsiString RFSymbolRawUnicodeToHtml(std::string_view raw);
AnsiString RFCharsetToHtmlCharset(Byte charset);
AnsiString RFFontTagOpen(const TCustomRFFontInfo& style, const TRFHTMLBaseFont& base, bool relative,
                         TRFHTMLSaveOptions options);
AnsiString RFFontTagClose(const TCustomRFFontInfo& style, const TRFHTMLBaseFont& base, bool relative);
AnsiString RFMarkerFontTagOpen(TFont* font, const TRFHTMLBaseFont& base, bool compareFace, TRFHTMLSaveOptions options);
AnsiString RFMarkerFontTagClose(TFont* font, const TRFHTMLBaseFont& base, bool compareFace);
AnsiString RFMarkerFontToCss(TFont* font, bool withFamily);
// Windows-1252 text for CSS in any encoding: a character beyond ASCII as its escape ("\\0000E4").
AnsiString RFCSSEscapedText(std::string_view text);
// %XX escapes decoded as the bytes they name; a run of them that spells in UTF-8 one character Windows-1252 lacks
// stays as it is (the form RFPercentEscapedText gives it).
AnsiString RFDecodePercentEscapes(std::string_view text, bool allowLineBreaks);
// The text in Windows-1252, each character it lacks as the percent escapes of its UTF-8 (the form of a link target
// or a name that holds it).
AnsiString RFPercentEscapedText(std::u16string_view text);
// The characters such a text stands for: Windows-1252, and each run of percent escapes that RFPercentEscapedText
// makes of a character the code page lacks as that character.
WideString RFPercentEscapedToWide(std::string_view text);
bool RFLooksLikeUrl(std::string_view word);
bool RFLooksLikeEmail(std::string_view word);

void RFEscapeRTFCharacters(AnsiString& s, bool withSpecials);
AnsiString RFMakeRTFString(std::string_view text, bool isRtfCode, bool withSpecials);
// The same, appended to s.
void RFAppendRTFString(AnsiString& s, std::string_view text, bool isRtfCode, bool withSpecials);
AnsiString RFMakeRTFStringPlain(std::string_view text);
AnsiString RFMakeRTFFieldString(std::string_view text);
// Every character that is no letter or digit (of any script) as "_": the name of an RTF bookmark.
WideString RFMakeRTFIdentifier(std::u16string_view text);
void RFWriteRawUnicodeRTF(TStream* stream, std::string_view raw, unsigned codePage, bool doubleBackslash,
                          bool isRtfCode, bool forceAnsiCopy, bool duplicateUnicode);
void RFWideStringToRTF(std::u16string_view s, unsigned codePage, bool isRtfCode, AnsiString& text,
                       bool forceAnsiCopy, bool duplicateUnicode);

// The CSS writers' output: the text; the text and CR LF; the text and CR LF when multiline.
void RFWriteCSS(TStream* stream, std::string_view text);
void RFWriteCSSLine(TStream* stream, std::string_view text);
void RFWriteCSSProperty(TStream* stream, std::string_view text, bool multiline);

void RFInitScreenDeviceRes(TRFScreenDeviceRes& res, TCanvas* canvas);
Integer RFScreenToDeviceX(Integer value, const TRFScreenDeviceRes& res);
Integer RFScreenToDeviceY(Integer value, const TRFScreenDeviceRes& res);
Integer RFDeviceToScreenX(Integer value, const TRFScreenDeviceRes& res);
Integer RFDeviceToScreenY(Integer value, const TRFScreenDeviceRes& res);
void RFDeviceToScreenRect(TRect& r, const TRFScreenDeviceRes& res);
Integer RFGetScreenLogPixelsY();
bool RFPointInBounds(int x, int y, int left, int top, int width, int height);

// The outline metrics of the canvas's font; none when the font has none.
std::unique_ptr<OUTLINETEXTMETRIC> RFGetOutlineTextMetrics(TCanvas* canvas);
// Bitmaps answer their Transparent property, JPEG pictures false, others true.
bool RFGraphicMayBeTransparent(TGraphic* graphic);
// Gives the graphic a palette made from the logical palette (nothing for null); JPEG pictures switch to
// their palette mode first.
void RFApplyPaletteToGraphic(TGraphic* graphic, const LOGPALETTE* logPalette);
// Draws the graphic at x, y in width x height (below 0: its own size, scaled by res when given);
// without stretch only bitmaps are drawn.
void RFDrawGraphic(TCanvas* canvas, int x, int y, bool stretch, TGraphic* graphic, const TRFScreenDeviceRes* res,
                   int height, int width);

Integer RFColorLuminance(TColor color);
TColor RFColorToGray(TColor color);
TColor RFSystemColorToPrintColor(TColor color);
TColor RFTextColorForColorMode(TColor color, TRFColorMode mode);
TColor RFBackColorForColorMode(TColor color, TRFColorMode mode);

}  // namespace qz
