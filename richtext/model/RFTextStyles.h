// Text styles: TCustomRFFontInfo, TFontInfo and their collection TFontInfos, with comparisons, the
// closest-style score, ini keys, CSS declarations and RTF character properties.
#pragma once

#include "richtext/model/RFStyleBase.h"
#include "richtext/model/RFTextRoutines.h"

#include "platform/controls/Controls.h"

namespace qz {

// A forward declaration is enough here, since TRFStyle appears only as a pointer parameter of
// ApplyColor and Draw.
class TRFStyle;

enum TRFHoverEffect { rfheUnderline };
// The names stand in the same order as the enumerators, here and in the lists below, so a value
// added or moved in an enum needs the same change in its list.
QZ_ENUM_INFO(TRFHoverEffect, "rfheUnderline")
using TRFHoverEffects = TSet<TRFHoverEffect>;

enum TRFFontStyle { rffsOverline, rffsAllCaps };
QZ_ENUM_INFO(TRFFontStyle, "rffsOverline", "rffsAllCaps")
using TRFFontStyles = TSet<TRFFontStyle>;

enum TRFBiDiMode { rfbdUnspecified, rfbdLeftToRight, rfbdRightToLeft };
QZ_ENUM_INFO(TRFBiDiMode, "rfbdUnspecified", "rfbdLeftToRight", "rfbdRightToLeft")

// "ltr", "rtl" or "inherit" (CSS direction).
AnsiString RFBiDiModeToCss(TRFBiDiMode mode);

enum TRFSubSuperScriptType { rfsssNormal, rfsssSubscript, rfsssSuperScript };
QZ_ENUM_INFO(TRFSubSuperScriptType, "rfsssNormal", "rfsssSubscript", "rfsssSuperScript")

enum TRFProtectOption {
  rfprStyleProtect, rfprStyleSplitProtect, rfprModifyProtect, rfprDeleteProtect, rfprConcateProtect,
  rfprRFFInsertProtect, rfprDoNotAutoSwitch, rfprParaStartProtect, rfprSticking, rfprSticking2,
  rfprSticking3, rfprStickToTop, rfprStickToBottom
};
QZ_ENUM_INFO(TRFProtectOption, "rfprStyleProtect", "rfprStyleSplitProtect", "rfprModifyProtect",
             "rfprDeleteProtect", "rfprConcateProtect", "rfprRFFInsertProtect", "rfprDoNotAutoSwitch",
             "rfprParaStartProtect", "rfprSticking", "rfprSticking2", "rfprSticking3", "rfprStickToTop",
             "rfprStickToBottom")
using TRFProtectOptions = TSet<TRFProtectOption>;

enum TRFTextOption { rfteoHTMLCode, rfteoRTFCode };
QZ_ENUM_INFO(TRFTextOption, "rfteoHTMLCode", "rfteoRTFCode")
using TRFTextOptions = TSet<TRFTextOption>;

// rfutNormal is an ordinary single line, not the absence of one. Whether a style is underlined at
// all is decided by fsUnderline in Style.
enum TRFUnderlineType {
  rfutNormal, rfutThick, rfutDouble, rfutDotted, rfutThickDotted, rfutDashed, rfutThickDashed, rfutLongDashed,
  rfutThickLongDashed, rfutDashDotted, rfutThickDashDotted, rfutDashDotDotted, rfutThickDashDotDotted
};
QZ_ENUM_INFO(TRFUnderlineType, "rfutNormal", "rfutThick", "rfutDouble", "rfutDotted", "rfutThickDotted",
             "rfutDashed", "rfutThickDashed", "rfutLongDashed", "rfutThickLongDashed", "rfutDashDotted",
             "rfutThickDashDotted", "rfutDashDotDotted", "rfutThickDashDotDotted")

enum TRFFontInfoProperty {
  // Finer than the fields: Style is split into bold, italic, underline and strikeout, StyleEx into
  // overline and all caps, and Options into HTML and RTF code, so one flag of a set can be chosen
  // alone. The values run from 0 (rffiFontName) to 30 (rffiCustom), which is why the full mask
  // below is (1ull << 31) - 1. A property added at the end would need that shift raised to 32.
  rffiFontName, rffiSize, rffiCharset, rffiUnicode, rffiBold, rffiItalic, rffiUnderline, rffiStrikeout,
  rffiOverline, rffiAllCaps, rffiSubSuperScriptType, rffiVShift, rffiColor, rffiBackColor, rffiJump,
  rffiHoverBackColor, rffiHoverColor, rffiHoverUnderline, rffiJumpCursor, rffiNextStyleNo, rffiProtection,
  rffiCharScale, rffiBaseStyleNo, rffiBiDiMode, rffiCharSpacing, rffiHTMLCode, rffiRTFCode, rffiUnderlineType,
  rffiUnderlineColor, rffiHoverUnderlineColor, rffiCustom
};
QZ_ENUM_INFO(TRFFontInfoProperty, "rffiFontName", "rffiSize", "rffiCharset", "rffiUnicode", "rffiBold",
             "rffiItalic", "rffiUnderline", "rffiStrikeout", "rffiOverline", "rffiAllCaps",
             "rffiSubSuperScriptType", "rffiVShift", "rffiColor", "rffiBackColor", "rffiJump",
             "rffiHoverBackColor", "rffiHoverColor", "rffiHoverUnderline", "rffiJumpCursor", "rffiNextStyleNo",
             "rffiProtection", "rffiCharScale", "rffiBaseStyleNo", "rffiBiDiMode", "rffiCharSpacing",
             "rffiHTMLCode", "rffiRTFCode", "rffiUnderlineType", "rffiUnderlineColor",
             "rffiHoverUnderlineColor", "rffiCustom")
using TRFFontInfoProperties = TSet<TRFFontInfoProperty>;
// All 31 properties.
constexpr TRFFontInfoProperties RFAllFontInfoProperties = TRFFontInfoProperties::FromMask((1ull << 31) - 1);

// Predefined cursors have zero or negative numbers, so a positive one does not collide with them.
constexpr TCursor crJump = 101;  // the engine's hyperlink cursor

// The attributes that describe how a run of text looks and behaves. The field initialisers are the
// values of a new style. Comparison and ini methods are virtual because TFontInfo has further
// fields to cover.
class TCustomRFFontInfo : public TCustomRFInfo {
  QZ_CLASS(TCustomRFFontInfo, TCustomRFInfo)

 public:
  explicit TCustomRFFontInfo(TCollection* collection);

  TFontCharset Charset = DEFAULT_CHARSET;
  AnsiString FontName = "Arial";
  Integer Size = 10;
  TFontStyles Style;
  Integer VShift = 0;
  // A system colour, which follows the desktop theme and has to be converted before it is used as
  // an RGB value.
  TColor Color = clWindowText;
  // clNone is a marker, not a paintable colour, so it must be tested for before a colour reaches
  // the canvas. The same holds for the hover and underline colours below.
  TColor BackColor = clNone;
  TColor HoverBackColor = clNone;
  TColor HoverColor = clNone;
  TRFHoverEffects HoverEffects;
  TRFFontStyles StyleEx;
  bool Jump = false;
  TCursor JumpCursor = crJump;
  // The neutral value is 100, whereas for CharSpacing it is 0.
  Integer CharScale = 100;
  Integer CharSpacing = 0;
  TRFBiDiMode BiDiMode = rfbdUnspecified;
  TRFSubSuperScriptType SubSuperScriptType = rfsssNormal;
  TRFProtectOptions Protection;
  TRFTextOptions Options;
  TRFUnderlineType UnderlineType = rfutNormal;
  TColor UnderlineColor = clNone;
  TColor HoverUnderlineColor = clNone;

  void Assign(TPersistent* source) override;
  // Reads the legacy "SingleSymbols" switch.
  void DefineProperties(TFiler* filer) override;
  // Here props lists what to copy, while the set given to IsEqual lists what to leave out. With
  // only rffiBold in the set, this call concerns bold alone, but IsEqual compares everything
  // except bold.
  void AssignSelectedProperties(TCustomRFFontInfo* source, TRFFontInfoProperties props);

  bool IsSimpleEqual(TCustomRFInfo* value, bool ignoreReferences, bool ignoreID) override;
  Integer SimilarityValue(TCustomRFInfo* value) override;
  virtual bool IsEqual(TCustomRFFontInfo* value, TRFFontInfoProperties ignoreList);
  virtual void SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern);
  // The two defaults come from the caller, so the fallback for the cursor and the hyperlink flag
  // need not equal the field initialisers. The string views must stay alive during the call and
  // need not end in a null character.
  virtual void LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern,
                           TCursor defJumpCursor, bool defJump);

  void SaveCSSToStream(TStream* stream, TCustomRFFontInfo* baseStyle, bool multiline, bool utf8);
  AnsiString GetCSSTextDecoration(bool hover) const;
  AnsiString GetCSSUnderline(bool hover) const;
  // RTF text refers to fonts and colours by their index in tables at the head of the document, so
  // both lists must be ready before styles are written. Lengths are in twips, 1440 to the inch: at
  // 96 pixels per inch twipsPerPixel is 15, and 2 pixels become 30 twips.
  void SaveRTFToStream(TStream* stream, int styleNo, TRFColorList* colorList, TRFIntegerList* fontTable,
                       double twipsPerPixel);

  bool Underlined() const { return Style.Contains(fsUnderline); }

  // Rendering on a canvas (RFTextStyleDraw).
  void FillLogFont(LOGFONT& logFont, TCanvas* canvas, bool canUseCustomPPI, bool excludeUnderline);
  int GetSubSuperScriptHeight(TCanvas* canvas);
  void ApplyToCanvas(TCanvas* canvas, TRFBiDiMode defBiDiMode, bool canUseCustomPPI, int subSuperHeight,
                     bool ignoreSubSuperScript);
  void ApplyBiDiAndSpacing(TCanvas* canvas, TRFBiDiMode defBiDiMode);
  void ApplyColor(TCanvas* canvas, TRFStyle* rfStyle, TRFColorMode colorMode, bool printing, DWORD drawState);
  void Draw(const AnsiString& text, TCanvas* canvas, int styleNo, int spaceBefore, int left, int top, int width,
            int height, int xShift, TRFStyle* rfStyle, DWORD drawState, bool printing, bool stretchToWidth,
            TRFColorMode colorMode, TRFBiDiMode defBiDiMode, TCanvas* refCanvas);

  static void Publish(TPublisher<TCustomRFFontInfo>& p);

 protected:
  // The other half of Assign: by the TPersistent convention, a destination that does not know the
  // source's class asks the source to copy itself.
  void AssignTo(TPersistent* dest) override;

 private:
  Integer CssSize() const;
  AnsiString CssVerticalAlign() const;
};

// Adds the following style, the Unicode flag and the record of modified properties. A field added
// here also needs handling in the overrides below, as the base class cannot see it.
class TFontInfo : public TCustomRFFontInfo {
  QZ_CLASS(TFontInfo, TCustomRFFontInfo)

 public:
  explicit TFontInfo(TCollection* collection) : TCustomRFFontInfo(collection) {}

  // The number of another style; -1 is no valid index and must be checked before a lookup.
  Integer NextStyleNo = -1;
  bool Unicode = false;
  // Has the type that AssignSelectedProperties takes, so it can be passed there directly.
  TRFFontInfoProperties ModifiedProperties;

  void Assign(TPersistent* source) override;
  bool IsSimpleEqual(TCustomRFInfo* value, bool ignoreReferences, bool ignoreID) override;
  bool IsSimpleEqualEx(TCustomRFInfo* value, TRFIntegerList* mapping) override;
  bool IsEqual(TCustomRFFontInfo* value, TRFFontInfoProperties ignoreList) override;
  void SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern) override;
  void LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern,
                   TCursor defJumpCursor, bool defJump) override;
  bool FitsMergePass(TCustomRFInfo* candidate, int pass) override;
  // Merging changes style numbers, so stored references such as NextStyleNo have to follow. The
  // first mapping is a reference and must exist; the second is a pointer and can be null.
  void RenumberAfterMerge(const TRFIntegerList& mapping, const TRFIntegerList* textStyleMapping) override;

  static void Publish(TPublisher<TFontInfo>& p);
};

class TFontInfos : public TCustomRFInfos {
  QZ_CLASS(TFontInfos, TCustomRFInfos)

 public:
  // itemClass must be TFontInfo or a descendant, because Add casts new items without a check.
  TFontInfos(TClass itemClass, TPersistent* owner) : TCustomRFInfos(itemClass, owner) {}
  ~TFontInfos() override;

  // Zero cannot be a real resolution, so it can stand for no custom value.
  Integer CustomPPI = 0;

  TFontInfo* Add() { return static_cast<TFontInfo*>(TCollection::Add()); }
  // The style, or the placeholder for an index outside the collection.
  TFontInfo* GetItem(int index);
  TFontInfo* GetInvalidItem();
  // Gives a style number, not a pointer, so the result stops being reliable once styles are
  // deleted or reordered.
  int FindMatchingStyle(int baseStyleNo, TCustomRFFontInfo* style, TRFFontInfoProperties mask);
  int FindSameStyleInCharset(int styleNo, TFontCharset charset);
  // A Unicode style otherwise like styleNo: one of the collection, or a copy added (not Standard) and given
  // back in added (else nil).
  int FindOrAddUnicodeCopy(int styleNo, TFontInfo*& added);

 private:
  // Null until a placeholder exists, so go through GetInvalidItem. It is not a place to keep
  // changes, since it stands in for whatever index was out of range.
  TFontInfo* invalidItem_ = nullptr;
};

}  // namespace qz
