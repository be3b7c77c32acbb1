// Text items, the bases of non-text, full-line and rectangular items, the rule and the tab.
#pragma once

#include "richtext/model/RFItemBase.h"

namespace qz {

class TRFTextItemInfo : public TCustomRFItemInfo {
  QZ_CLASS(TRFTextItemInfo, TCustomRFItemInfo)

 public:
  using TCustomRFItemInfo::TCustomRFItemInfo;
  bool QueryBoolInContext(int n, TRFStyle* style) const override;
  // StyleNo too, unless it is the paragraph's default (rfsDefStyle).
  void FlagUsedStyles(TRFStyleUsage& usage) const override;
  void RemapStyleNumbers(const TRFStyleRenumbering& map) override;
  // A quoted hint, when the rest is not empty.
  bool ReadRFFHeaderParams(const char* rest, TCustomRFData* document, bool utf8) override;
};

class TRFNonTextItemInfo : public TCustomRFItemInfo {
  QZ_CLASS(TRFNonTextItemInfo, TCustomRFItemInfo)

 public:
  using TCustomRFItemInfo::TCustomRFItemInfo;
  bool DeleteProtect = false;

  void AssignItem(const TCustomRFItemInfo& source) override;
  int GetRFFExtraPropertyCount() const override;
  void SaveRFFExtraProperties(TStream* stream) const override;
  bool SetExtraIntProperty(TRFExtraItemProperty key, Integer value) override;
  bool GetExtraIntProperty(TRFExtraItemProperty key, Integer& value) const override;
  // After formatting the item learns its place, relative to the visible area; nothing here.
  virtual void PlaceEmbeddedControls(Integer /*x*/, Integer /*y*/, bool /*reformatted*/) {}

 protected:
  // The generic record header of a non-text item: "%d %d %s %d %d %s %s".
  void WriteRFFHeader(TStream* stream, TCustomRFData* document, int lineCount, int paraNo, Byte flags,
                      int dataMode = 0) const;
};

class TRFFullLineItemInfo : public TRFNonTextItemInfo {
  QZ_CLASS(TRFFullLineItemInfo, TRFNonTextItemInfo)

 public:
  using TRFNonTextItemInfo::TRFNonTextItemInfo;
  bool QueryBool(int n) const override { return n == 0 || TRFNonTextItemInfo::QueryBool(n); }
};

class TRFRectItemInfo : public TRFNonTextItemInfo {
  QZ_CLASS(TRFRectItemInfo, TRFNonTextItemInfo)

 public:
  using TRFNonTextItemInfo::TRFNonTextItemInfo;
  Integer MinHeightOnPage = 0;
  Byte VAlign = 0;  // 0 baseline, 1 middle, 2 abstop, 3 absbottom, 4 absmiddle
  Integer VShift = 0;
  bool VShiftAbs = false;
  Integer Spacing = 1;

  // The shown size of the content, without spacing.
  // A list marker finds its picture through the style sheet; the other items need none.
  virtual int GetImageWidth(TRFStyle* /*style*/) const { return 0; }
  virtual int GetImageHeight(TRFStyle* /*style*/) const { return 0; }
  int GetWidth() const { return GetImageWidth(nullptr) + 2 * Spacing; }
  int GetHeight() const { return GetImageHeight(nullptr) + 2 * Spacing; }
  // "vertical-align : n" of a shifted item on the baseline; empty otherwise.
  AnsiString GetVShiftCSS() const;
  // A one-pixel frame of the item's box (x, y, GetWidth, GetHeight), grown by grow on every side: in the
  // selection colour when selected, in CurrentItemColor when current; colours clNone draw nothing.
  void PaintSelectionFrame(TCanvas* canvas, Integer x, Integer y, Integer grow, TRFStyle* style,
                           TRFItemDrawStates state) const;
  void PaintCurrentFrame(TCanvas* canvas, Integer x, Integer y, Integer grow, TRFStyle* style,
                         TRFItemDrawStates state) const;
  // SelColor when the control has the focus, else InactiveSelColor.
  static TColor SelectionColor(TRFStyle* style, TRFItemDrawStates state);

  void AssignItem(const TCustomRFItemInfo& source) override;
  void GetRFFHeaderParams(TCustomRFData* document, AnsiString& text) const override;
  bool ReadRFFHeaderParams(const char* rest, TCustomRFData* document, bool utf8) override;
  int GetRFFExtraPropertyCount() const override;
  void SaveRFFExtraProperties(TStream* stream) const override;
  bool SetExtraIntProperty(TRFExtraItemProperty key, Integer value) override;
  bool GetExtraIntProperty(TRFExtraItemProperty key, Integer& value) const override;
};

// The horizontal rule (kind -1).
class TRFBreakItemInfo : public TRFFullLineItemInfo {
  QZ_CLASS(TRFBreakItemInfo, TRFFullLineItemInfo)

 public:
  using TRFFullLineItemInfo::TRFFullLineItemInfo;
  Byte LineWidth = 1;
  Byte Style = 0;  // 0 line, 1 rectangle, 2 3D, 3 dotted, 4 dashed
  TColor Color = clNone;

  bool QueryBoolInContext(int n, TRFStyle* style) const override;
  void AssignItem(const TCustomRFItemInfo& source) override;
  // max(width, 1) of '-' for a thin rule, '=' for a thick one.
  AnsiString AsText(int lineWidth, TCustomRFData* document, bool unicode) const override;
  // An hr element: with CSS its colour and dotted or dashed border as a style attribute.
  void SaveToHTML(TStream* stream, TCustomRFData* document, bool css, TRFHTMLSaveOptions options,
                  const TRFHTMLSaveContext& context) const override;
  // A paragraph of its own with a bottom border.
  void SaveRTF(TStream* stream, TCustomRFData* document, TRFColorList* colors, int level,
               double twipsPerPixel) const override;
  void FillRTFTables(TRFColorList* colors) const override { colors->AddUniqueColor(Color); }
  // The rule 5 pixels inside the text width, its centre line 5 pixels below the line's top.
  void PaintFullLine(Integer left, Integer right, Integer yShift, Integer xShift, const TRFDrawLineInfo* drawItem,
                     TRFStyle* style, TRFItemDrawStates state, TCanvas* canvas, Integer top) const override;
  void GetRFFHeaderParams(TCustomRFData* document, AnsiString& text) const override;
  bool ReadRFFHeaderParams(const char* rest, TCustomRFData* document, bool utf8) override;
  void SaveRFF(TStream* stream, TCustomRFData* document, int itemNo, int paraNo, bool forceSameAsPrev) const override;
  // As on screen, with margins and thickness in device pixels and the colours of the colour mode.
  void Print(TCanvas* canvas, Integer x, Integer y, Integer rightX, bool preview, bool previewCorrection,
             const TRFScreenDeviceRes& res, TControl* control, TRFDrawLineInfo* drawItem, int part,
             TRFColorMode colorMode, TCustomRFData* document) override;

 private:
  // Where a rule goes: the band from Left to Right, the centre of the line kinds, the top of the
  // rectangle and the frame, the thickness, the rectangle's pen and the frame's colours and depth.
  struct TRFRuleGeometry {
    Integer Left, Right, Centre, Top, Width, PenWidth;
    TColor Shadow, Light;
    int FrameLines;
  };
  void DrawRule(TCanvas* canvas, const TRFRuleGeometry& g, TColor color) const;
  // Color, or the colour of text style 0 for clNone.
  TColor RuleColor(TRFStyle* style) const;
};

// The tab (kind -12).
class TRFTabItemInfo : public TRFRectItemInfo {
  QZ_CLASS(TRFTabItemInfo, TRFRectItemInfo)

 public:
  using TRFRectItemInfo::TRFRectItemInfo;
  Integer TextStyleNo = 0;
  AnsiString Leader;
  Integer Width = 0, Height = 0;  // of its draw item, which formatting stores with the Leader

  Integer GetAssociatedTextStyleNo() const override { return TextStyleNo; }
  void SetAssociatedTextStyleNo(Integer value) override { TextStyleNo = value; }
  void FlagUsedStyles(TRFStyleUsage& usage) const override;
  void RemapStyleNumbers(const TRFStyleRenumbering& map) override;
  bool QueryBool(int n) const override;
  bool QueryBoolInContext(int n, TRFStyle* style) const override;
  // The gap in its text style: background, decorations, the arrow with special characters, the leader.
  void Paint(Integer x, Integer y, const TRFDrawLineInfo* drawItem, TRFStyle* style, TRFItemDrawStates state,
             TCanvas* canvas) const override;
  void Print(TCanvas* canvas, Integer x, Integer y, Integer rightX, bool preview, bool previewCorrection,
             const TRFScreenDeviceRes& res, TControl* control, TRFDrawLineInfo* drawItem, int part,
             TRFColorMode colorMode, TCustomRFData* document) override;
  AnsiString AsText(int lineWidth, TCustomRFData* document, bool unicode) const override;
  // Non-breaking spaces (or the leader) for the style sheet's spaces per tab.
  void SaveToHTML(TStream* stream, TCustomRFData* document, bool css, TRFHTMLSaveOptions options,
                  const TRFHTMLSaveContext& context) const override;
  void SaveRTF(TStream* stream, TCustomRFData*, TRFColorList*, int, double) const override;
  void GetRFFHeaderParams(TCustomRFData* document, AnsiString& text) const override;
  bool ReadRFFHeaderParams(const char* rest, TCustomRFData* document, bool utf8) override;
  void SaveRFF(TStream* stream, TCustomRFData* document, int itemNo, int paraNo, bool forceSameAsPrev) const override;

 private:
  // flags: the text draw states selected, hover and focused.
  void DrawTab(TCanvas* canvas, Integer x, Integer y, TRFStyle* style,
               DWORD flags, bool customPPI, bool rightToLeft, bool showSpecial, bool printing,
               TRFColorMode colorMode) const;
};

// Item flags of an RFF record header: with forceSameAsPrev the record continues the preceding paragraph.
Byte RFFItemFlagsForSave(Byte flags, bool forceSameAsPrev);

// Start-up of the item units: the text item class, the built-in kinds and the picture classes by name.
void RFRegisterItemClasses();

}  // namespace qz
