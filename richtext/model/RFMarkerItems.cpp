/*
 * Gives list markers their numbers and texts, and draws, exports and stores them. A marker holds a
 * list number, a level and a counter, and looks its level up in the style on each use, so a style
 * change needs no copy here. TRFMarkerList::Renumber sets the counters and then the display texts;
 * drawing, plain text, HTML and RTF read the results, so it has to run after markers or their
 * styles change. The text form keeps the list, level, start and reset values, while the binary
 * form adds the counter and leaves the display text out.
 */
#include "richtext/model/RFMarkerItems.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFHTMLExport.h"
#include "richtext/model/RFImageListItems.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFUnicode.h"

#include "platform/controls/ImgList.h"
#include "platform/controls/Metafile.h"
#include "platform/gui/Gdi.h"
#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <array>
#include <cstring>

namespace qz {

// Falls back to the deepest level there is: with 3 levels, level 7 gives level 2. The result is
// null without a style, for a list number out of range, a negative level or a list with no levels,
// so callers test it before use.
TRFListLevel* RFGetListLevelOf(TRFStyle* style, Integer listNo, Integer level) {
  if (!style || listNo < 0 || listNo >= style->ListStyles()->Count() || level < 0) return nullptr;
  TRFListLevelCollection* levels = style->ListStyles()->GetItem(listNo)->Levels();
  if (levels->Count() == 0) return nullptr;
  return levels->GetItem(std::min(level, levels->Count() - 1));
}

TRFMarkerItemInfo::TRFMarkerItemInfo() {
  StyleNo = rfsListMarker;
  SetContinuesPara(false);
}

// The counter and the display text are not set here. They come from TRFMarkerList::Renumber, or
// the counter from the binary form.
TRFMarkerItemInfo* TRFMarkerItemInfo::CreateMarker(TCustomRFData*, Integer listNo, Integer level, Integer startFrom,
                                                   bool reset) {
  auto* marker = new TRFMarkerItemInfo;
  marker->ListNo = listNo;
  marker->Level = level;
  marker->StartFrom = startFrom;
  marker->Reset = reset;
  return marker;
}

TRFListLevel* TRFMarkerItemInfo::GetListLevel(TRFStyle* style) const { return RFGetListLevelOf(style, ListNo, Level); }

TRFListLevel* TRFMarkerItemInfo::GetLevelAt(TRFStyle* style, int levelIndex) const {
  return RFGetListLevelOf(style, ListNo, levelIndex);
}

bool TRFMarkerItemInfo::QueryBoolInContext(int n, TRFStyle* style) const {
  if (n == 6) return true;
  if (n != 1) return TRFRectItemInfo::QueryBoolInContext(n, style);
  // Query 1 is true for image lists and for pictures other than metafiles, because Print plays
  // metafiles itself. HasPicture is tested before Picture(), which would otherwise make an empty
  // picture just by being read.
  const TRFListLevel* level = GetListLevel(style);
  if (!level) return false;
  if (level->ListType == rflstImageList || level->ListType == rflstImageListCounter) return true;
  return level->ListType == rflstPicture && level->HasPicture() &&
         !dynamic_cast<TMetafile*>(const_cast<TRFListLevel*>(level)->Picture()->Graphic());
}

Integer TRFMarkerItemInfo::GetMinWidth(const TRFScreenDeviceRes*, TCanvas*, TCustomRFData*) const { return Width; }

void TRFMarkerItemInfo::Paint(Integer x, Integer y, const TRFDrawLineInfo*, TRFStyle* style, TRFItemDrawStates,
                              TCanvas* canvas) const {
  DrawMarker(x, y, rfcmColor, style, canvas);
}

void TRFMarkerItemInfo::Print(TCanvas* canvas, Integer x, Integer y, Integer, bool, bool, const TRFScreenDeviceRes& res,
                              TControl*, TRFDrawLineInfo*, int, TRFColorMode colorMode, TCustomRFData* document) {
  TRFStyle* style = document->GetRFStyle();
  TRFListLevel* level = ListNo < 0 || Level < 0 ? nullptr : GetListLevel(style);
  // A missing level goes this way too, and DrawMarker then draws nothing.
  if (!level || level->ListType != rflstPicture) return DrawMarker(x, y, colorMode, style, canvas);
  // a picture (a metafile: others print as images) fills its place measured in device pixels
  if (level->HasPicture())
    RFPrintGraphic(canvas,
                   TRect{x, y, x + RFScreenToDeviceX(GetImageWidth(style), res),
                         y + RFScreenToDeviceY(GetImageHeight(style), res)},
                   level->Picture()->Graphic());
}

// Selects the level's font into the canvas and brings the text settings to a known state, so that
// TextOut places the text by its top left corner with no extra spacing.
void TRFMarkerItemInfo::ApplyLevelFont(TRFListLevel* level, TRFStyle* style, TCanvas* canvas) {
  canvas->SetFont(level->Font());
  const Integer ppi = style->TextStyles()->CustomPPI;
  // With a custom resolution the point size is turned into pixels: size 8 at 96 ppi gives
  // MulDiv(8, 96, 72) = 11, rounded. The minus sign makes it the height of the characters instead
  // of the line cell.
  if (ppi > 0 && level->Font()->Size() > 0) canvas->Font()->SetHeight(-MulDiv(level->Font()->Size(), ppi, 72));
  HDC dc = canvas->Handle();
  SetTextCharacterExtra(dc, 0);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
}

void TRFMarkerItemInfo::DrawMarker(Integer x, Integer y, TRFColorMode colorMode, TRFStyle* style,
                                   TCanvas* canvas) const {
  TRFListLevel* level = ListNo < 0 || Level < 0 ? nullptr : GetListLevel(style);
  if (!level) return;
  switch (level->ListType) {
    case rflstPicture:
      if (level->HasPicture()) canvas->Draw(x, y, level->Picture()->Graphic());
      return;
    case rflstImageList: case rflstImageListCounter:
      // An index outside the image list draws nothing, although ImageSize still reserves the
      // place.
      if (HasImageOf(*level)) level->ImageList->Draw(canvas, x, y, ImageIndexOf(*level), true);
      return;
    default: break;
  }
  ApplyLevelFont(level, style, canvas);
  // The colour is set after ApplyLevelFont, since selecting the level's font brings in its
  // unadjusted colour. The clear brush lets the background show behind the text.
  canvas->Font()->SetColor(RFTextColorForColorMode(level->Font()->Color(), colorMode));
  canvas->Brush()->SetStyle(bsClear);
  HDC dc = canvas->Handle();
  // A Unicode bullet is drawn from the level's own string, because UpdateDisplayText leaves
  // DisplayText empty for this type.
  if (level->ListType == rflstUnicodeBullet)
    TextOutW(dc, x, y, level->FormatStringW.c_str(), static_cast<int>(level->FormatStringW.size()));
  else
    TextOut(dc, x, y, DisplayText.c_str(), static_cast<int>(DisplayText.size()));
}

// Counter 1 shows ImageIndex itself: with ImageIndex 4 and Counter 3 the result is 6. It can be
// negative or past the last image, so HasImageOf checks the range before anything is drawn.
Integer TRFMarkerItemInfo::ImageIndexOf(const TRFListLevel& level) const {
  return level.ImageIndex + (level.ListType == rflstImageListCounter ? Counter - 1 : 0);
}

bool TRFMarkerItemInfo::HasImageOf(const TRFListLevel& level) const {
  const Integer index = ImageIndexOf(level);
  return level.ImageList && index >= 0 && index < level.ImageList->Count();
}

// Sizes are the picture's or image list's own pixels; Print scales them to the device. Text
// markers and missing pictures give 0 by 0.
SIZE TRFMarkerItemInfo::ImageSize(TRFStyle* style) const {
  TRFListLevel* level = style && ListNo >= 0 && Level >= 0 ? GetListLevel(style) : nullptr;
  if (!level) return {0, 0};
  switch (level->ListType) {
    case rflstPicture:
      return level->HasPicture() ? SIZE{level->Picture()->Width(), level->Picture()->Height()} : SIZE{0, 0};
    case rflstImageList: case rflstImageListCounter:
      return level->ImageList ? SIZE{level->ImageList->Width(), level->ImageList->Height()} : SIZE{0, 0};
    default: return {0, 0};
  }
}

int TRFMarkerItemInfo::GetImageWidth(TRFStyle* style) const { return ImageSize(style).cx; }
int TRFMarkerItemInfo::GetImageHeight(TRFStyle* style) const { return ImageSize(style).cy; }

bool TRFMarkerItemInfo::CreatePrintImage(TBitmap* bitmap, bool, TControl*, const TRFDrawLineInfo*, int,
                                         TRFColorMode colorMode, TCustomRFData* document) const {
  DrawMarker(0, 0, colorMode, document->GetRFStyle(), bitmap->Canvas());
  return true;
}

// Counter, DisplayText and ListIndex are not copied here, as they depend on the list the marker
// stands in and are set when that list is renumbered.
void TRFMarkerItemInfo::AssignItem(const TCustomRFItemInfo& source) {
  if (auto* s = dynamic_cast<const TRFMarkerItemInfo*>(&source)) {
    ListNo = s->ListNo;
    Level = s->Level;
    StartFrom = s->StartFrom;
    Reset = s->Reset;
    NoHTMLImageSize = s->NoHTMLImageSize;
  }
  TRFRectItemInfo::AssignItem(source);
}

AnsiString TRFMarkerItemInfo::AsText(int, TCustomRFData* document, bool unicode) const {
  TRFListLevel* level = GetListLevel(document->GetRFStyle());
  if (!level) return {};
  switch (level->ListType) {
    case rflstPicture: case rflstImageList: case rflstImageListCounter:
      return unicode ? RFAnsiToRawUnicode(0, "* ") : AnsiString("* ");
    case rflstUnicodeBullet: {
      // a symbol font's private-use code (OpenSymbol's, Symbol's, Wingdings') is the bullet it shows
      WideString bullet = level->FormatStringW;
      for (char16_t& c : bullet)
        if (c >= 0xE000 && c <= 0xF8FF) c = u'\u2022';
      const AnsiString raw = RFWideStringToRawUnicode(bullet + u" ");
      if (unicode) return raw;
      AnsiString text = RFRawUnicodeToAnsi(0, raw);
      // A '?' where the bullet has none is taken as a character the code page lacks and becomes
      // '*'. A '?' that belongs to the bullet is kept.
      for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '?' && (i >= bullet.size() || bullet[i] != u'?')) text[i] = '*';
      return text;
    }
    default: break;
  }
  AnsiString text = DisplayText;
  TRFMarkerFont* font = level->Font();
  // Text in the Symbol font holds codes that read as unrelated letters elsewhere, so known bullet
  // codes become '*' and arrows become ASCII ones. Other fonts keep their text.
  if (SameText(font->Name(), "Symbol")) {
    for (char& c : text) {
      const auto b = static_cast<Byte>(c);
      if ((b >= 0xA7 && b <= 0xAA) || b == 0xB7 || b == 0xD7 || b == 0xE0) c = '*';
    }
    static const std::array<std::pair<char, const char*>, 6> arrows{
        {{'\xDB', "<=>"}, {'\xDC', "<="}, {'\xDE', "=>"}, {'\xAB', "<->"}, {'\xAC', "<-"}, {'\xAE', "->"}}};
    // An arrow grows from one byte to two or three, hence the string replacement instead of a
    // change in place.
    for (const auto& [from, to] : arrows) text = StringReplace(text, AnsiString(1, from), to, rfReplaceAll);
  }
  text += ' ';
  // The display text is in the charset of the marker's font, so the conversion uses that code page
  // and not the system's.
  return unicode ? RFAnsiToRawUnicode(RFCharsetToCodePage(font->Charset()), text) : text;
}

void TRFMarkerItemInfo::DetachFromDocument(TCustomRFData* document) {
  TRFRectItemInfo::DetachFromDocument(document);
  // The document may be null here, while ReattachToDocument needs one.
  if (document) document->UnregisterMarkerItem(this, false);
}

void TRFMarkerItemInfo::ReattachToDocument(int index, TCustomRFData* document) {
  TRFRectItemInfo::ReattachToDocument(index, document);
  document->RegisterMarkerItem(index);
}

void TRFMarkerItemInfo::FlagUsedStyles(TRFStyleUsage& usage) const {
  TRFRectItemInfo::FlagUsedStyles(usage);
  RFMarkStyleInUse(usage.ListStylesInUse.get(), ListNo);
}

void TRFMarkerItemInfo::RemapStyleNumbers(const TRFStyleRenumbering& map) {
  TRFRectItemInfo::RemapStyleNumbers(map);
  // A negative number means no list style and stays as it is.
  if (ListNo >= 0) ListNo = RFRemapStyleNo(map.ListStyles.get(), ListNo);
}

// ---- RFF ----

void TRFMarkerItemInfo::GetRFFHeaderParams(TCustomRFData* document, AnsiString& text) const {
  TRFStyle* style = document->GetRFStyle();
  // The parameters are the list, level, start value and reset flag, as in "2 0 1 0". With style
  // names in use the list is a quoted name instead, and the opening quote is how
  // ReadRFFHeaderParams tells the two apart.
  AnsiString list = IntToStr(ListNo);
  if ((document->GetRFFOptions() & rffoUseStyleNames) && style && ListNo >= 0 &&
      ListNo < style->ListStyles()->Count()) {
    AnsiString escaped;
    // The name is escaped first and quoted second; the reader undoes the two in the reverse order,
    // so a change to one side needs the same change to the other.
    RFFEscape(style->ListStyles()->GetItem(ListNo)->StyleName, escaped);
    list = AnsiQuotedStr(escaped, '"');
  }
  text = Format("%s %d %d %d", {list, Level, StartFrom, Reset ? 1 : 0});
}

// On false the fields read up to then keep their new values, so the caller should drop the marker.
bool TRFMarkerItemInfo::ReadRFFHeaderParams(const char* rest, TCustomRFData* document, bool utf8) {
  if (*rest == '"') {
    AnsiString quoted, name;
    if (!RFGetQuotedString(rest, quoted)) return false;
    RFFUnescapeEx(quoted, utf8, name);
    // A name that no list style bears leaves list style 0, and among styles of the same name the
    // first one wins.
    ListNo = 0;
    TRFStyle* style = document->GetRFStyle();
    for (int i = 0; style && i < style->ListStyles()->Count(); ++i)
      if (style->ListStyles()->GetItem(i)->StyleName == name) {
        ListNo = i;
        break;
      }
  } else if (!RFGetNumber(rest, ListNo)) {
    return false;
  }
  Integer reset = 0;
  // The numbers have to be read in the order GetRFFHeaderParams writes them, as nothing in the
  // text labels them.
  if (!RFGetNumber(rest, Level) || !RFGetNumber(rest, StartFrom) || !RFGetNumber(rest, reset)) return false;
  Reset = reset != 0;
  return true;
}

int TRFMarkerItemInfo::GetRFFExtraPropertyCount() const {
  // The flag adds 1 when set. The sum has to match the number of properties SaveRFFExtraProperties
  // writes, because SaveRFF puts it in the header ahead of them.
  return TRFRectItemInfo::GetRFFExtraPropertyCount() + NoHTMLImageSize;
}

void TRFMarkerItemInfo::SaveRFFExtraProperties(TStream* stream) const {
  TRFRectItemInfo::SaveRFFExtraProperties(stream);
  if (NoHTMLImageSize) RFFWriteExtraIntProperty(stream, rfepNoHTMLImageSize, 1);
}

void TRFMarkerItemInfo::SaveRFF(TStream* stream, TCustomRFData* document, int, int paraNo, bool) const {
  WriteRFFHeader(stream, document, GetRFFExtraPropertyCount(), paraNo, ItemFlags);
  SaveRFFExtraProperties(stream);
}

bool TRFMarkerItemInfo::SetExtraIntProperty(TRFExtraItemProperty key, Integer value) {
  if (key != rfepNoHTMLImageSize) return TRFRectItemInfo::SetExtraIntProperty(key, value);
  NoHTMLImageSize = value != 0;
  return true;
}

bool TRFMarkerItemInfo::GetExtraIntProperty(TRFExtraItemProperty key, Integer& value) const {
  if (key != rfepNoHTMLImageSize) return TRFRectItemInfo::GetExtraIntProperty(key, value);
  value = NoHTMLImageSize ? 1 : 0;
  return true;
}

// ---- HTML and RTF ----

void TRFMarkerItemInfo::WriteHTMLListTags(TStream* stream, int fromLevel, bool css, TRFStyle* style,
                                          int toLevel) const {
  // Lists close from the deepest level outwards and open from the outside in, so the tags nest.
  // From 2 to 0 closes levels 2 and 1; from -1 to 1 opens levels 0 and 1. Equal levels write
  // nothing, not even the line break.
  for (int i = fromLevel; i > toLevel; --i)
    if (TRFListLevel* level = GetLevelAt(style, i)) level->HTMLCloseTag(stream);
  for (int i = fromLevel + 1; i <= toLevel; ++i)
    if (TRFListLevel* level = GetLevelAt(style, i)) level->HTMLOpenTag(stream, css);
  if (fromLevel != toLevel) RFWriteString(stream, RFCrLf);
}

void TRFMarkerItemInfo::SwitchHTMLList(TStream* stream, const TRFMarkerItemInfo* previous, bool css,
                                       TRFStyle* style) const {
  // Within one list style just the levels between the two markers are closed or opened. With
  // another list style the previous lists are closed completely, down to -1, before the new ones
  // open from the top.
  if (previous && previous->ListNo == ListNo) return previous->WriteHTMLListTags(stream, previous->Level, css, style, Level);
  if (previous) previous->WriteHTMLListTags(stream, previous->Level, css, style, -1);
  WriteHTMLListTags(stream, -1, css, style, Level);
}

AnsiString TRFMarkerItemInfo::HTMLImageLocation(TCustomRFData* document, TRFListLevel& level,
                                                const TRFHTMLSaveContext& context) const {
  AnsiString location;
  bool doDefault = true;
  // The document is asked first. When it clears doDefault its location is used as it is, even an
  // empty one; callers take an empty location to mean that there is no image.
  document->HTMLSaveImage(context.ItemNo, location, doDefault);
  if (!doDefault) return location;
  if (level.ListType == rflstPicture)
    return level.HasPicture() ? RFSaveBulletForHTML(document, nullptr, -1, level.Picture()->Graphic(),
                                                    context.BackColor, context)
                              : AnsiString();
  return HasImageOf(level) ? RFSaveBulletForHTML(document, level.ImageList, ImageIndexOf(level), nullptr,
                                                 context.BackColor, context)
                           : AnsiString();
}

namespace {

bool IsPictureLevel(const TRFListLevel& level) {
  return level.ListType == rflstPicture || level.ListType == rflstImageList ||
         level.ListType == rflstImageListCounter;
}

// The code a Wingdings character shows in other fonts.
int WingdingsToUnicode(Byte c) {
  // Both ends of a range belong to it.
  auto in = [c](int from, int to) { return c >= from && c <= to; };
  switch (c) {
    case 40: return 9742;
    case 69: return 9756;
    case 70: return 9758;
    case 74: return 9786;
    case 82: return 9788;
    case 92: return 2384;
    case 107: return 38;
    case 108: return 9679;
    case 110: return 9632;
    case 158: return 183;
    case 160: case 167: return 9642;
    case 249: case 250: return 9643;
    default: break;
  }
  if (c == 109 || in(161, 163) || c == 166) return 9675;
  if (in(111, 114) || in(120, 122) || c == 127 || c == 168 || in(253, 255)) return 9633;
  if (c == 115 || c == 116 || c == 119) return 9830;
  if (c == 117 || c == 118) return 9670;
  if (in(128, 138)) return c - 80;
  if (in(139, 149)) return c - 91;
  if (c == 164 || c == 165 || in(183, 194)) return 9678;
  if (in(169, 182)) return 9733;
  if (c == 213 || c == 215 || c == 219 || c == 223 || c == 231 || c == 239) return 9668;
  if (c == 214 || c == 216 || c == 220 || c == 224 || c == 232 || c == 240) return 9658;
  if (c == 217 || c == 221 || c == 225 || c == 233 || c == 241) return 9650;
  if (c == 218 || c == 222 || c == 226 || c == 234 || c == 242) return 9660;
  // A byte without an entry above becomes the ordinary bullet, so a marker still shows.
  return 8226;
}

// The marker's box when the marker stands left of the text: its width from the marker's position on.
Integer MarkerBoxWidth(const TRFListLevel& level) {
  // With the default indents 0, 10 and 0 the box is 0 + 10 - 0 = 10 pixels wide.
  return level.LeftIndent + level.FirstIndent - level.MarkerIndent;
}

}  // namespace

AnsiString TRFMarkerItemInfo::TextHTML(TRFListLevel& level, TRFHTMLSaveOptions options, TRFStyle* style) const {
  if (level.ListType == rflstUnicodeBullet) return RFRawUnicodeToHtml(RFWideStringToRawUnicode(level.FormatStringW), false);
  // Symbol and Wingdings are handled by name before the code page conversion, since their bytes
  // stand for shapes and not for letters of a charset.
  const AnsiString& font = level.GetFont()->Name();
  if (AnsiSameText(font, "Symbol")) return RFSymbolTextToHtml(DisplayText);
  if (AnsiSameText(font, "Wingdings")) {
    AnsiString html;
    // The byte 108 gives "&#9679;". The cast to Byte matters where char is signed: codes from 128
    // up would turn negative and miss their entries.
    for (char c : DisplayText) html += Format("&#%d;", {WingdingsToUnicode(static_cast<Byte>(c))});
    return html;
  }
  const AnsiString html = RFTextToHtml(DisplayText, false);
  return RFCodePageTextForHTML(html, RFCharsetToCodePage(level.GetFont()->Charset()), options, style);
}

void TRFMarkerItemInfo::SaveToHTML(TStream* stream, TCustomRFData* document, bool css, TRFHTMLSaveOptions options,
                                   const TRFHTMLSaveContext& context) const {
  TRFStyle* style = document->GetRFStyle();
  // Without rfsoMarkersAsText the level stays null and nothing is written, the case in which the
  // list tags are left to show the marker.
  TRFListLevel* level = options & rfsoMarkersAsText ? GetListLevel(style) : nullptr;
  if (!level) return;
  // The box keeps the text after the marker at its distance. It needs CSS and a marker that does
  // not start left of the text's left indent.
  const bool boxed = css && level->MarkerIndent >= level->LeftIndent;
  if (IsPictureLevel(*level)) {
    const AnsiString location = HTMLImageLocation(document, *level, context);
    if (location.empty()) return;
    AnsiString first = options & rfsoImageBorders ? " border=0 " : " ";
    // The sizes come from the level's own picture or image list. When the document supplies a
    // location for a level that has neither, they would be 0 by 0, so they are left out.
    const bool exists = level->ListType == rflstPicture ? level->HasPicture() : level->ImageList != nullptr;
    if ((options & rfsoImageSizes) && !NoHTMLImageSize && exists)
      first += Format("width=%d height=%d ", {GetImageWidth(style), GetImageHeight(style)});
    const bool span = boxed && level->ListType != rflstPicture;
    if (span) RFWriteString(stream, Format("<span style=\"width:%dpx\">", {MarkerBoxWidth(*level)}));
    RFWriteString(stream, "<img" + first + "src=\"" + RFTextForHTML(location, options, style) + "\"" +
                              RFEmptyTagEnd(options) + ">");
    RFWriteLine(stream, span ? "</span>" : "");
    return;
  }
  const TFontInfo* style0 = style->TextStyles()->GetItem(0);
  // Text style 0 is the base for the font tags and has to exist. The opening and closing calls get
  // the same base, so that they agree on which tags are needed.
  const TRFHTMLBaseFont base{style0->FontName, style0->Size, style0->Color, style0->Style};
  if (css)
    RFWriteString(stream, "<span style=\"" + RFCodePageTextForHTML(RFMarkerFontToCss(level->Font(), true), CP_ACP, options, style) +
                              (boxed ? Format(" width: %dpx;", {MarkerBoxWidth(*level)}) : AnsiString()) + "\">");
  else
    RFWriteString(stream, RFCodePageTextForHTML(RFMarkerFontTagOpen(level->Font(), base, true, options), CP_ACP, options, style));
  RFWriteString(stream, TextHTML(*level, options, style));
  RFWriteLine(stream, css ? AnsiString("</span>") : RFMarkerFontTagClose(level->Font(), base, true));
}

AnsiString TRFMarkerItemInfo::GetParaCSS(TCustomRFData* document, const TRFHTMLSaveContext& context) const {
  TRFStyle* style = document->GetRFStyle();
  TRFListLevel* level = GetListLevel(style);
  if (!level) return {};
  AnsiString css;
  // A location turns into a list-style-image; without one the browser's own marker stays.
  if (IsPictureLevel(*level))
    if (const AnsiString location = HTMLImageLocation(document, *level, context); !location.empty())
      css = "list-style-image: url('" + location + "')";
  const TParaInfo* para = style->ParaStyles()->GetItem(ParaNo);
  if (para->LeftIndent != 0) RFAppendWithSeparator(css, "margin-left: 0", "; ");
  // A marker at 24 with a left indent of 10 gives 14; a marker left of the text gives the level's
  // first indent. The value is written just when it differs from the paragraph's, whose own style
  // already covers the equal case.
  const Integer indent =
      level->MarkerIndent >= level->LeftIndent ? level->MarkerIndent - level->LeftIndent : level->FirstIndent;
  if (indent != para->FirstIndent) RFAppendWithSeparator(css, Format("text-indent: %dpx", {indent}), "; ");
  return css;
}

void TRFMarkerItemInfo::FillRTFTables(TRFColorList* colors) const {
  // SaveRTF looks this colour up by index, so the table has to be filled before any marker is
  // saved. No document is passed in, hence the style of the active RTF export.
  if (TRFListLevel* level = GetListLevel(RFActiveRTFStyle())) colors->AddUniqueColor(level->Font()->Color());
}

void TRFMarkerItemInfo::SaveRTF(TStream* stream, TCustomRFData* document, TRFColorList* colors, int,
                                double twipsPerPixel) const {
  TRFStyle* style = document->GetRFStyle();
  TRFListLevel* level = GetListLevel(style);
  if (!level) return;
  const TRFRTFOptions options = document->GetRTFOptions();
  // Image markers are written as plain pictures, with no list text and no list reference after
  // them.
  switch (level->ListType) {
    case rflstPicture:
      RFSaveGraphicToRTF(stream, level->HasPicture() ? level->Picture()->Graphic() : nullptr, 0, 0, options,
                         twipsPerPixel);
      return;
    case rflstImageList: case rflstImageListCounter:
      RFSaveImageListImageToRTF(stream, level->ImageList, ImageIndexOf(*level), options);
      return;
    default: break;
  }
  TRFMarkerFont* font = level->Font();
  AnsiString format = "{\\listtext\\pard\\plain";
  const TRFRTFFontTable* fonts = RFActiveRTFFontTable();
  // A font missing from the table gives -1, and the font command is left out.
  const int fontNo = fonts ? RFFindFontInTable(*fonts, font->Name(), font->Charset()) : -1;
  if (fontNo >= 0) format += "\\f" + IntToStr(fontNo);
  if (font->Style().Contains(fsBold)) format += "\\b";
  if (font->Style().Contains(fsItalic)) format += "\\i";
  if (font->Style().Contains(fsUnderline)) format += "\\ul";
  if (font->Style().Contains(fsStrikeOut)) format += "\\strike";
  // RTF counts font sizes in half points, so size 8 becomes \fs16.
  format += Format("\\fs%d", {font->Size() * 2});
  // Index 0 and a colour that is not in the table write no colour command, which leaves the
  // default colour set by \plain.
  if (const int color = colors ? colors->IndexOf(font->Color()) : -1; color > 0) format += Format("\\cf%d", {color});
  RFWriteString(stream, format + " ");
  if (level->ListType == rflstUnicodeBullet) {
    AnsiString text;
    RFWideStringToRTF(level->FormatStringW, style->DefCodePage, false, text, false, options & rfrtfDuplicateUnicode);
    RFWriteString(stream, text);
  } else {
    RFWriteString(stream, RFMakeRTFString(DisplayText, false, false));
  }
  // The group before this holds the marker as text for readers that ignore lists; \ls and \ilvl
  // tie the paragraph to the real list. A restart is asked for through the list override, and just
  // for levels that count.
  RFWriteString(stream, Format("\\tab}\\ls%d\\ilvl%d ", {RFActiveRTFListOverride(ListNo, Reset && level->HasNumbering()), Level}));
}

// ---- numbering ----

int TRFMarkerItemInfo::GetIndexInList(TList* list) {
  if (!list) return -1;
  // ListIndex is a remembered position that inserts and deletes can make stale. It is trusted only
  // if this marker still stands there; otherwise the list is searched, and -1 means the marker is
  // not in it.
  if (ListIndex < 0 || ListIndex >= list->Count() || list->Get(ListIndex) != this) ListIndex = list->IndexOf(this);
  return ListIndex;
}

namespace {

AnsiString NumberText(TRFListType type, Integer n) {
  switch (type) {
    case rflstDecimal: case rflstImageListCounter: return IntToStr(n);
    case rflstLowerAlpha: return LowerCase(RFIntToAlpha(n));
    case rflstUpperAlpha: return UpperCase(RFIntToAlpha(n));
    case rflstLowerRoman: return LowerCase(RFIntToRoman(n));
    case rflstUpperRoman: return UpperCase(RFIntToRoman(n));
    // Bullets and pictures have no number, so as upper levels they add an empty text to the
    // format.
    default: return {};
  }
}

// Format with the texts as arguments; the format string itself when it cannot format.
AnsiString FormatOrItself(const AnsiString& format, const std::vector<AnsiString>& texts) {
  std::vector<TVarRec> args(texts.begin(), texts.end());
  try {
    return Format(format, args.data(), args.size(), FormatSettings);
  } catch (const Exception&) {
    // A format string that does not fit the text arguments shows unchanged instead of stopping the
    // renumbering.
    return format;
  }
}

}  // namespace

// Builds the marker's text from the level's format, where argument n is the number of level n.
// With "%0:s.%1:s", a level 0 counter of 2 and an own counter of 3 show "2.3". The counters of
// this marker and of its parents have to be set already.
void TRFMarkerItemInfo::UpdateDisplayText(TRFStyle* style, TRFMarkerList* list, int index) {
  TRFListLevel* own = GetListLevel(style);
  DisplayText.clear();
  if (!own) return;
  if (own->ListType == rflstBullet) {
    // The empty arguments make any text placeholder in a bullet's format vanish.
    DisplayText = FormatOrItself(own->FormatString, std::vector<AnsiString>(20));
    return;
  }
  if (!own->HasNumbering()) return;
  std::vector<AnsiString> args(256);
  const bool legal = own->Options.Contains(rfloLegalStyleNumbering);
  const TRFMarkerItemInfo* current = this;
  TRFMarkerList* currentList = list;
  int currentIndex = index;
  // The walk goes up from the marker's own level to level 0, from parent to parent. Each parent's
  // level is lower than the last, so it ends.
  int b = Level;
  while (b >= 0) {
    // No null test is needed: the marker's own level was found in the same list and b is not
    // negative.
    TRFListType type = GetLevelAt(style, b)->ListType;
    // Legal numbering shows the upper levels in digits and leaves the marker's own level alone:
    // under a parent "IV" the marker "a" becomes "4.a".
    if (legal && b < Level && type >= rflstLowerAlpha && type <= rflstUpperRoman) type = rflstDecimal;
    if (b < static_cast<int>(args.size())) args[static_cast<std::size_t>(b)] = NumberText(type, current->Counter);
    if (b == 0) break;
    int parentIndex = -1;
    TRFMarkerList* parentList = nullptr;
    currentList->FindParent(currentIndex, current, parentIndex, parentList);
    const int p = parentList ? parentList->GetItem(parentIndex)->Level : -1;
    // Levels skipped between a marker and its parent count as being at their start. A level 2
    // marker right under level 0 shows level 1 with its StartFrom; without a parent this runs down
    // to level 0.
    for (int k = b - 1; k > p; --k) {
      TRFListLevel* level = GetLevelAt(style, k);
      if (k < static_cast<int>(args.size())) args[static_cast<std::size_t>(k)] = NumberText(level->ListType, level->StartFrom);
    }
    if (!parentList) break;
    current = parentList->GetItem(parentIndex);
    currentList = parentList;
    currentIndex = parentIndex;
    b = p;
  }
  DisplayText = FormatOrItself(own->FormatString, args);
}

int TRFMarkerList::InsertAfter(TRFMarkerItemInfo* marker, TRFMarkerItemInfo* previous) {
  // No previous marker, or one that is not in this list (-1 + 1 = 0), puts the new marker first.
  // Later markers keep their old ListIndex, which GetIndexInList corrects when asked.
  const int position = previous ? previous->GetIndexInList(this) + 1 : 0;
  Insert(position, marker);
  marker->ListIndex = position;
  return position;
}

// Finds the nearest earlier marker of the same list style with a lower level, not necessarily the
// next one up. It looks back from the given index, then through each preceding list from its end.
// Without a match it gives -1 and null.
void TRFMarkerList::FindParent(int index, const TRFMarkerItemInfo* marker, int& foundIndex,
                               TRFMarkerList*& foundList) const {
  for (const TRFMarkerList* list = this; list; list = list->PrecedingList) {
    for (int i = (list == this ? index : list->Count()) - 1; i >= 0; --i) {
      const TRFMarkerItemInfo* m = list->GetItem(i);
      if (m->ListNo == marker->ListNo && m->Level < marker->Level) {
        foundIndex = i;
        foundList = const_cast<TRFMarkerList*>(list);
        return;
      }
    }
  }
  foundIndex = -1;
  foundList = nullptr;
}

// Renumbers the markers that share the list style of the one at the given index, from there to the
// end. Counters before that index are taken as correct, so start at the first marker that changed.
void TRFMarkerList::Renumber(int from, TRFStyle* style) {
  if (from < 0 || from >= Count() || GetItem(from)->ListNo < 0) return;
  const Integer listNo = GetItem(from)->ListNo;
  for (int i = from; i < Count(); ++i) {
    TRFMarkerItemInfo* m = GetItem(i);
    if (m->ListNo != listNo) continue;
    m->ListIndex = i;
    TRFListLevel* level = m->GetListLevel(style);
    if (m->Reset) {
      m->Counter = m->StartFrom;
    } else if (level) {
      const Integer start = level->StartFrom;
      m->Counter = start;
      // With levels 0, 1, 1, 0, 1 and a start of 1, the last marker gets 1 when the level resets.
      // Without the reset the search passes the level 0 marker and continues the count with 3.
      const bool levelReset = level->Options.Contains(rfloLevelReset);
      for (int j = i - 1; j >= 0; --j) {
        const TRFMarkerItemInfo* earlier = GetItem(j);
        if (earlier->ListNo != listNo) continue;
        if (earlier->Level == m->Level) {
          m->Counter = earlier->Counter + 1;
          break;
        }
        if (earlier->Level < m->Level) {
          if (levelReset) {
            m->Counter = start;
            break;
          }
        } else {
          // Deeper markers with none of this level before them imply a first one that is not
          // there. With levels 1, 0 and a start of 1, the first shows level 0 as 1, so the level 0
          // marker gets 2.
          m->Counter = start + 1;
        }
      }
    } else {
      // Neither a level nor a reset is there to give a start value.
      m->Counter = 0;
    }
    // The text follows the counter at once, so later markers find their parents' counters up to
    // date.
    m->UpdateDisplayText(style, this, i);
  }
}

// ---- binary form ----

TRFMarkerList::~TRFMarkerList() {
  // Frees just the markers that LoadFromStream made; those added by other means belong to others.
  for (TRFMarkerItemInfo* m : loaded_) m->Free();
}

void TRFMarkerList::SaveToStream(TStream* stream, int count, bool withSize) const {
  count = std::min(count, Count());
  if (withSize) {
    // A marker takes 4 + 4 + 1 + 4 + 4 = 17 bytes and the two leading integers take 8, so 3
    // markers give 59. The size does not count its own 4 bytes.
    const Integer size = 17 * count + 8;
    stream->WriteBuffer(&size, 4);
  }
  // The leading zero is part of the layout, and LoadFromStream reads it without using it.
  const Integer zero = 0, n = count;
  stream->WriteBuffer(&zero, 4);
  stream->WriteBuffer(&n, 4);
  for (int i = 0; i < count; ++i) {
    const TRFMarkerItemInfo* m = GetItem(i);
    const Byte reset = m->Reset ? 1 : 0;
    stream->WriteBuffer(&m->ListNo, 4);
    stream->WriteBuffer(&m->Level, 4);
    stream->WriteBuffer(&reset, 1);
    stream->WriteBuffer(&m->StartFrom, 4);
    stream->WriteBuffer(&m->Counter, 4);
  }
}

void TRFMarkerList::LoadFromStream(TStream* stream, TCustomRFData* document, bool withSize) {
  // The list is emptied before the data is checked, so a failed load does not bring the old
  // markers back.
  Clear();
  Integer value = 0, count = 0;
  if (withSize) stream->ReadBuffer(&value, 4);
  stream->ReadBuffer(&value, 4);
  stream->ReadBuffer(&count, 4);
  // A marker count that needs more bytes than are left is refused before any marker is made. The
  // product is taken in 64 bits, as a large count times 17 would overflow an Integer.
  if (count < 0 || static_cast<Int64>(count) * 17 > stream->Size() - stream->Position())
    throw EReadError("Stream-Read-Fehler");
  for (int i = 0; i < count; ++i) {
    Integer listNo = 0, level = 0, startFrom = 0, counter = 0;
    Byte reset = 0;
    stream->ReadBuffer(&listNo, 4);
    stream->ReadBuffer(&level, 4);
    stream->ReadBuffer(&reset, 1);
    stream->ReadBuffer(&startFrom, 4);
    stream->ReadBuffer(&counter, 4);
    TRFMarkerItemInfo* m = TRFMarkerItemInfo::CreateMarker(document, listNo, level, startFrom, reset != 0);
    m->Counter = counter;
    // Noted here as well as in the list, so that the destructor can free it. The display text
    // stays empty until the list is renumbered.
    loaded_.push_back(m);
    Add(m);
  }
}

void TRFMarkerList::LoadFromBinary(std::string_view bytes, TCustomRFData* document) {
  TMemoryStream ms;
  ms.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  // Writing leaves the position at the end, so it has to go back before reading.
  ms.SetPosition(0);
  LoadFromStream(&ms, document, false);
}

bool TRFMarkerList::LoadFromHex(std::string_view hex, TCustomRFData* document) {
  TMemoryStream ms;
  // Text that is not valid hex gives false and leaves the list untouched, while valid hex with too
  // few bytes throws from LoadFromStream.
  if (!RFHexToStream(hex, &ms)) return false;
  ms.SetPosition(0);
  LoadFromStream(&ms, document, false);
  return true;
}

void TRFMarkerList::SaveAsHexLine(TStream* stream, int count) const {
  TMemoryStream ms;
  // Written without the size, the form LoadFromHex expects.
  SaveToStream(&ms, count, false);
  AnsiString hex;
  RFStreamToHex(&ms, hex);
  RFWriteLine(stream, hex);
}

}  // namespace qz
