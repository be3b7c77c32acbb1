/*
 * Keeps a document's page set-up and converts it to and from text lines, RTF words and twips.
 * Sizes are plain numbers in the current Units, and UnitsPerInch is the one place that gives them
 * a scale. Reset defines the defaults; the Stored methods, GetRFFLineCount and SaveToRFF compare
 * against the same values, so that only changed properties are written. A reader therefore has to
 * start from a Reset object, because a missing line means the default.
 */
#include "richtext/view/format/RFDocParameters.h"

#include "platform/controls/Forms.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFTextRoutines.h"

#include <cmath>

namespace qz {

const std::string_view DocParamNames[14] = {"",           "Units",       "Orientation",  "ZoomPercent", "ZoomMode",
                                            "PageWidth",  "PageHeight",  "LeftMargin",   "RightMargin", "TopMargin",
                                            "BottomMargin", "HeaderY",   "FooterY",      "MirrorMargins"};

namespace {

// The defaults are inch values, matching the default Units. They are compared as bare numbers, so
// 1.25 counts as the default side margin in whatever unit is set.
constexpr Extended kPageWidth = 8.2677165354L, kPageHeight = 11.692913386L;
constexpr Extended kSideMargin = 1.25L, kTopMargin = 1.0L, kHeaderY = 0.5L;

// Any value not exactly the default counts as changed.
bool Differs(Extended value, Extended def) { return std::fabs(value - def) > 1e-20L; }

// Each value is the index of its name in DocParamNames, for example dpPageWidth = 5, so both lists
// must keep the same order and the count of 14 must follow when one is added.
enum TDocParam {
  dpNone, dpUnits, dpOrientation, dpZoomPercent, dpZoomMode, dpPageWidth, dpPageHeight, dpLeftMargin,
  dpRightMargin, dpTopMargin, dpBottomMargin, dpHeaderY, dpFooterY, dpMirrorMargins
};

// The match is exact and case-sensitive. An empty name, as in the line "=5", meets entry 0 and so
// also gives dpNone.
TDocParam FindDocParam(std::string_view name) {
  for (int i = 0; i < 14; ++i)
    if (DocParamNames[i] == name) return static_cast<TDocParam>(i);
  return dpNone;
}

// The float in the general form; the line always uses "." whatever the locale's separator.
void WriteFloatLine(TStream* stream, TDocParam param, Extended value) {
  AnsiString line = AnsiString(DocParamNames[param]) + "=" + RFFloatToStr(value);
  // The number is formatted with the locale's separator, so under a comma locale "LeftMargin=2,5"
  // becomes "LeftMargin=2.5". The names hold letters only, so the first separator found belongs to
  // the number.
  if (DecimalSeparator != '.') {
    std::size_t p = line.find(DecimalSeparator);
    if (p != AnsiString::npos) line[p] = '.';
  }
  RFWriteLine(stream, line);
}

void WriteIntLine(TStream* stream, TDocParam param, Integer value) {
  RFWriteLine(stream, AnsiString(DocParamNames[param]) + "=" + RFIntToStr(value));
}

// The reverse of WriteFloatLine: the "." of the file is turned into the locale's separator, which
// the conversion expects.
Extended ReadFloat(std::string_view value) {
  AnsiString text(value);
  if (DecimalSeparator != '.') {
    std::size_t p = text.find('.');
    if (p != AnsiString::npos) text[p] = DecimalSeparator;
  }
  return RFStrToFloat(text);
}

}  // namespace

// The defaults declared here must agree with Reset. If only one side changes, a property left out
// as default would come back with a different value.
void TRFDocParameters::Publish(TPublisher<TRFDocParameters>& p) {
  using T = TRFDocParameters;
  p.Float("PageWidth", &T::PageWidth, &T::PageWidth).Stored(&T::PageWidthStored);
  p.Float("PageHeight", &T::PageHeight, &T::PageHeight).Stored(&T::PageHeightStored);
  p.Enum("Units", &T::Units, &T::Units).Default(rfuInches);
  p.Enum("Orientation", &T::Orientation, &T::Orientation).Default(poPortrait);
  p.Float("LeftMargin", &T::LeftMargin, &T::LeftMargin).Stored(&T::LeftMarginStored);
  p.Float("RightMargin", &T::RightMargin, &T::RightMargin).Stored(&T::RightMarginStored);
  p.Float("TopMargin", &T::TopMargin, &T::TopMargin).Stored(&T::TopMarginStored);
  p.Float("BottomMargin", &T::BottomMargin, &T::BottomMargin).Stored(&T::BottomMarginStored);
  p.Float("HeaderY", &T::HeaderY, &T::HeaderY).Stored(&T::HeaderYStored);
  p.Float("FooterY", &T::FooterY, &T::FooterY).Stored(&T::FooterYStored);
  p.Integer("ZoomPercent", &T::ZoomPercent, &T::ZoomPercent).Default(100);
  p.Enum("ZoomMode", &T::ZoomMode, &T::ZoomMode).Default(rfzmCustom);
  p.Bool("MirrorMargins", &T::MirrorMargins, &T::MirrorMargins).Default(false);
}

bool TRFDocParameters::PageWidthStored() const { return Differs(PageWidth, kPageWidth); }
bool TRFDocParameters::PageHeightStored() const { return Differs(PageHeight, kPageHeight); }
bool TRFDocParameters::LeftMarginStored() const { return Differs(LeftMargin, kSideMargin); }
bool TRFDocParameters::RightMarginStored() const { return Differs(RightMargin, kSideMargin); }
bool TRFDocParameters::TopMarginStored() const { return Differs(TopMargin, kTopMargin); }
bool TRFDocParameters::BottomMarginStored() const { return Differs(BottomMargin, kTopMargin); }
bool TRFDocParameters::HeaderYStored() const { return Differs(HeaderY, kHeaderY); }
bool TRFDocParameters::FooterYStored() const { return Differs(FooterY, kHeaderY); }

void TRFDocParameters::Reset() {
  PageWidth = kPageWidth;
  PageHeight = kPageHeight;
  Units = rfuInches;
  Orientation = poPortrait;
  LeftMargin = RightMargin = kSideMargin;
  TopMargin = BottomMargin = kTopMargin;
  HeaderY = FooterY = kHeaderY;
  ZoomPercent = 100;
  ZoomMode = rfzmCustom;
  MirrorMargins = false;
}

// Units is copied together with the sizes, which would mean other lengths without it. A source of
// another type, or null, is passed on to the base class.
void TRFDocParameters::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TRFDocParameters*>(source);
  if (!s) return TPersistent::Assign(source);
  PageWidth = s->PageWidth;
  PageHeight = s->PageHeight;
  Units = s->Units;
  Orientation = s->Orientation;
  LeftMargin = s->LeftMargin;
  RightMargin = s->RightMargin;
  TopMargin = s->TopMargin;
  BottomMargin = s->BottomMargin;
  HeaderY = s->HeaderY;
  FooterY = s->FooterY;
  ZoomPercent = s->ZoomPercent;
  ZoomMode = s->ZoomMode;
  MirrorMargins = s->MirrorMargins;
}

bool TRFDocParameters::AreAllDefault() const { return GetRFFLineCount() == 0; }

// Each condition adds 1 when true, and the set must match the lines SaveToRFF writes one for one.
// With centimeters and mirrored margins as the only changes the result is 2. AreAllDefault relies
// on this count too.
Integer TRFDocParameters::GetRFFLineCount() const {
  return (Units != rfuInches) + (Orientation != poPortrait) + PageHeightStored() + PageWidthStored() +
         LeftMarginStored() + RightMarginStored() + TopMarginStored() + BottomMarginStored() + HeaderYStored() +
         FooterYStored() + (ZoomPercent != 100) + (ZoomMode != rfzmCustom) + MirrorMargins;
}

// Enums are written as their ordinal numbers, so rfuCentimeters gives "Units=1". The order of the
// enumerators is thus part of the file format, and new ones belong at the end.
void TRFDocParameters::SaveToRFF(TStream* stream) const {
  if (Units != rfuInches) WriteIntLine(stream, dpUnits, Units);
  if (Orientation != poPortrait) WriteIntLine(stream, dpOrientation, Orientation);
  if (PageHeightStored()) WriteFloatLine(stream, dpPageHeight, PageHeight);
  if (PageWidthStored()) WriteFloatLine(stream, dpPageWidth, PageWidth);
  if (LeftMarginStored()) WriteFloatLine(stream, dpLeftMargin, LeftMargin);
  if (RightMarginStored()) WriteFloatLine(stream, dpRightMargin, RightMargin);
  if (TopMarginStored()) WriteFloatLine(stream, dpTopMargin, TopMargin);
  if (BottomMarginStored()) WriteFloatLine(stream, dpBottomMargin, BottomMargin);
  if (HeaderYStored()) WriteFloatLine(stream, dpHeaderY, HeaderY);
  if (FooterYStored()) WriteFloatLine(stream, dpFooterY, FooterY);
  if (ZoomPercent != 100) WriteIntLine(stream, dpZoomPercent, ZoomPercent);
  if (ZoomMode != rfzmCustom) WriteIntLine(stream, dpZoomMode, ZoomMode);
  if (MirrorMargins) RFWriteLine(stream, "MirrorMargins=1");
}

void TRFDocParameters::ReadRFFLine(std::string_view line) {
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  // Only the first "=" splits the line; the value is everything after it.
  std::string_view value = line.substr(eq + 1);
  switch (FindDocParam(line.substr(0, eq))) {
    case dpNone: break;
    // Sizes already read are not converted, so the Units line may come before or after them.
    case dpUnits: Units = static_cast<TRFUnits>(RFStrToInt(value)); break;
    case dpOrientation: Orientation = static_cast<TPrinterOrientation>(RFStrToInt(value)); break;
    case dpZoomPercent: ZoomPercent = RFStrToInt(value); break;
    case dpZoomMode: ZoomMode = static_cast<TRFZoomMode>(RFStrToInt(value)); break;
    case dpPageWidth: PageWidth = ReadFloat(value); break;
    case dpPageHeight: PageHeight = ReadFloat(value); break;
    case dpLeftMargin: LeftMargin = ReadFloat(value); break;
    case dpRightMargin: RightMargin = ReadFloat(value); break;
    case dpTopMargin: TopMargin = ReadFloat(value); break;
    case dpBottomMargin: BottomMargin = ReadFloat(value); break;
    case dpHeaderY: HeaderY = ReadFloat(value); break;
    case dpFooterY: FooterY = ReadFloat(value); break;
    // Any text other than "0" switches this on, even an empty value.
    case dpMirrorMargins: MirrorMargins = value != "0"; break;
  }
}

// Width and height go out as they are held; landscape adds its word but does not swap them. With
// the defaults the paper width is 8.2677165354 * 1440 = 11905.51, written as \paperw11906, and the
// left margin gives \margl1800.
void TRFDocParameters::SaveToRTF(TStream* stream) const {
  AnsiString words;
  auto word = [&](std::string_view name, Int64 value) { words += AnsiString(name) + IntToStr(value); };
  if (Orientation == poLandscape) words += "\\landscape";
  word("\\paperw", UnitsToTwips(PageWidth));
  word("\\paperh", UnitsToTwips(PageHeight));
  word("\\margl", UnitsToTwips(LeftMargin));
  word("\\margr", UnitsToTwips(RightMargin));
  word("\\margt", UnitsToTwips(TopMargin));
  word("\\margb", UnitsToTwips(BottomMargin));
  if (HeaderYStored()) word("\\headery", UnitsToTwips(HeaderY));
  if (FooterYStored()) word("\\footery", UnitsToTwips(FooterY));
  word("\\viewscale", ZoomPercent);
  // The RTF numbers do not follow the enum's order: rfzmCustom is 2 in the enum but 0 in RTF, so a
  // plain cast would be wrong.
  switch (ZoomMode) {
    case rfzmFullPage: words += "\\viewzk1"; break;
    case rfzmPageWidth: words += "\\viewzk2"; break;
    case rfzmCustom: words += "\\viewzk0"; break;
    default: break;
  }
  if (MirrorMargins) words += "\\margmirror";
  RFWriteString(stream, words);
  RFWriteLine(stream, "");
}

// Uses the same rounding and the same zoom numbers as SaveToRTF, so both describe one page.
TRFPageTwips TRFDocParameters::GetPageTwips() const {
  TRFPageTwips page;
  page.PaperWidth = static_cast<Integer>(UnitsToTwips(PageWidth));
  page.PaperHeight = static_cast<Integer>(UnitsToTwips(PageHeight));
  page.LeftMargin = static_cast<Integer>(UnitsToTwips(LeftMargin));
  page.RightMargin = static_cast<Integer>(UnitsToTwips(RightMargin));
  page.TopMargin = static_cast<Integer>(UnitsToTwips(TopMargin));
  page.BottomMargin = static_cast<Integer>(UnitsToTwips(BottomMargin));
  page.Landscape = Orientation == poLandscape;
  page.MirrorMargins = MirrorMargins;
  page.ViewScale = ZoomPercent;
  page.ViewZoomKind = ZoomMode == rfzmFullPage ? 1 : ZoomMode == rfzmPageWidth ? 2 : 0;
  return page;
}

// Units, HeaderY and FooterY keep their values. Since twips are whole, a default page does not
// return exactly: 11906 twips become about 8.26806 inches, which PageWidthStored then reports as
// changed.
void TRFDocParameters::SetPageTwips(const TRFPageTwips& page) {
  PageWidth = TwipsToUnits(page.PaperWidth);
  PageHeight = TwipsToUnits(page.PaperHeight);
  LeftMargin = TwipsToUnits(page.LeftMargin);
  RightMargin = TwipsToUnits(page.RightMargin);
  TopMargin = TwipsToUnits(page.TopMargin);
  BottomMargin = TwipsToUnits(page.BottomMargin);
  Orientation = page.Landscape ? poLandscape : poPortrait;
  MirrorMargins = page.MirrorMargins;
  ZoomPercent = page.ViewScale;
  // Kinds other than 1 and 2 fall back to custom zoom.
  ZoomMode = page.ViewZoomKind == 1 ? rfzmFullPage : page.ViewZoomKind == 2 ? rfzmPageWidth : rfzmCustom;
}

Extended TRFDocParameters::UnitsPerInch(TRFUnits units) {
  switch (units) {
    case rfuCentimeters: return 2.54L;
    case rfuMillimeters: return 25.4L;
    case rfuPicas: return 6;
    // The pixel scale is looked up at each call, so the same pixel size can give different twips
    // once the override or the screen's value changes.
    case rfuPixels: return RFPixelsPerInchOverride != 0 ? RFPixelsPerInchOverride : Screen->PixelsPerInch();
    case rfuPoints: return 72;
    // Covers inches, and keeps the divisor in UnitsToTwips nonzero for an unknown unit.
    default: return 1;
  }
}

// An inch has 1440 twips. 2.5 cm gives 2.5 * 1440 / 2.54 = 1417.32, rounded to 1417; TwipsToUnits
// turns that back into about 2.4994, so a round trip can lose a little.
Int64 TRFDocParameters::UnitsToTwips(Extended value) const { return std::llrint(value * 1440 / UnitsPerInch(Units)); }

Extended TRFDocParameters::TwipsToUnits(Extended twips) const { return UnitsPerInch(Units) * twips / 1440; }

}  // namespace qz
