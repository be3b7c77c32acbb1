// Labels (kind -200): a text in one text style treated as one object; sequence fields (kind -202): labels
// numbered by their place among the fields of the same name; the document's list of sequence fields.
#pragma once

#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"

#include "platform/controls/Controls.h"

namespace qz {

class TRFLabelItemInfo : public TRFRectItemInfo {
  QZ_CLASS(TRFLabelItemInfo, TRFRectItemInfo)

 public:
  TRFLabelItemInfo();
  static TRFLabelItemInfo* CreateLabel(TCustomRFData* document, const AnsiString& text, Integer textStyleNo);

  mutable Integer Width = 0, Height = 0, Descent = 0;  // measured by UpdateSize
  Integer MinWidth = 0;
  Byte Alignment = 0;  // 0 left, 1 right, 2 centre
  bool UseStylePPI = false;
  TCustomRFData* Document = nullptr;  // not owned
  mutable bool SizeValid = false;
  AnsiString LabelText;
  Integer TextStyleNo = 0;
  bool ProtectTextStyleNo = false;
  TCursor Cursor = 0;

  Integer GetAssociatedTextStyleNo() const override { return TextStyleNo; }
  void SetAssociatedTextStyleNo(Integer value) override {
    TextStyleNo = value;
    SizeValid = false;
  }
  bool QueryBool(int n) const override;
  bool QueryBoolInContext(int n, TRFStyle* style) const override;
  void AfterAttach(TCustomRFData* document, int index) override;
  void ReattachToDocument(int index, TCustomRFData* document) override;
  void AfterLoading(int format) override;
  // The item hint; a Cursor other than 0 shown by the document's control.
  bool ItemMouseMoveAt(TShiftState shift, Integer x, Integer y, int itemNo, TCustomRFData* document) override;
  int GetImageWidth(TRFStyle* style) const override;
  int GetImageHeight(TRFStyle* style) const override;
  // The measured width, at least MinWidth.
  Integer GetMinWidth(const TRFScreenDeviceRes* res, TCanvas* canvas, TCustomRFData* document) const override;
  void Paint(Integer x, Integer y, const TRFDrawLineInfo* drawItem, TRFStyle* style, TRFItemDrawStates state,
             TCanvas* canvas) const override;
  // The screen size scaled to the device, with GetPrintText.
  void Print(TCanvas* canvas, Integer x, Integer y, Integer rightX, bool preview, bool previewCorrection,
             const TRFScreenDeviceRes& res, TControl* control, TRFDrawLineInfo* drawItem, int part,
             TRFColorMode colorMode, TCustomRFData* document) override;
  // At the screen's resolution the measured size and descent; at another the extent of GetMeasureText in
  // the canvas's font, without MinWidth.
  void MeasureForDocument(Integer availableWidth, TRFDrawLineInfo* drawItem, int reformatFlag, int resizeFlag,
                          Integer& descent, Integer& xShift, const TRFScreenDeviceRes* res, TCustomRFData* document,
                          TCanvas* canvas, bool printing) override;
  // The text printed for a draw item and the text measured for another resolution: LabelText here.
  virtual AnsiString GetPrintText(TCustomRFData* /*document*/, const TRFDrawLineInfo* /*drawItem*/) const {
    return LabelText;
  }
  virtual AnsiString GetMeasureText(TCustomRFData* /*document*/) const { return LabelText; }
  // The width of GetPrintText in the label's style on the canvas; 0 for a style outside the style sheet.
  Integer MeasureTextWidth(TCanvas* canvas, const TRFDrawLineInfo* drawItem, TCustomRFData* document) const;
  // The text in its style and state on one line of the rectangle, aligned; the field highlight behind it.
  void DrawLabel(const TRect& rect, TCanvas* canvas, const AnsiString& text, TRFColorMode colorMode, TRFStyle* style,
                 TRFItemDrawStates state) const;

  void AssignItem(const TCustomRFItemInfo& source) override;
  AnsiString AsText(int lineWidth, TCustomRFData* document, bool unicode) const override;
  void SaveToHTML(TStream* stream, TCustomRFData* document, bool css, TRFHTMLSaveOptions options,
                  const TRFHTMLSaveContext& context) const override;
  void SaveRTF(TStream* stream, TCustomRFData* document, TRFColorList* colors, int level,
               double twipsPerPixel) const override;
  void FlagUsedStyles(TRFStyleUsage& usage) const override;
  void RemapStyleNumbers(const TRFStyleRenumbering& map) override;

  bool ReadRFFLine(const AnsiString& line, TCustomRFData* document, int lineNo, int lineCount, int dataMode,
                   bool utf8) override;
  void SaveRFF(TStream* stream, TCustomRFData* document, int itemNo, int paraNo, bool forceSameAsPrev) const override;

  virtual void SetDocument(TCustomRFData* document) { Document = document; }
  // The size of text in the label's text style on canvas (at the canvas's resolution), and the font's
  // descent; size 0 for a style outside the style sheet.
  SIZE MeasureText(TCanvas* canvas, const AnsiString& text, TCustomRFData* document, Integer& descent) const;
  void SetMinWidth(Integer value);
  // Measures the text on the screen when the size is not valid; size 0 for a style outside the style sheet.
  void UpdateSize() const;

 protected:
  // Whether the style sheet holds TextStyleNo.
  bool InStyleSheet(const TRFStyle* style) const;
  // TextStyleNo on the canvas, by the style's own PPI when the document asks; false outside the style sheet.
  bool ApplyTextStyle(TCanvas* canvas, TCustomRFData* document) const;
  // The label's lines 2 to 5 of its RFF record: text style, minimum width, alignment, protection.
  void SaveStyleLines(TStream* stream, TCustomRFData* document) const;
  void ReadStyleLine(int index, const AnsiString& line, TCustomRFData* document, bool utf8);
};

class TRFSeqItemInfo : public TRFLabelItemInfo {
  QZ_CLASS(TRFSeqItemInfo, TRFLabelItemInfo)

 public:
  TRFSeqItemInfo();
  // Without a name the field belongs to "trichflow".
  static TRFSeqItemInfo* CreateSeq(TCustomRFData* document, const AnsiString& seqName, TRFSeqType numberType,
                                   Integer textStyleNo, Integer startFrom, bool reset);

  Integer ListIndex = -1;
  Integer Counter = 0;
  Integer StartFrom = 0;
  bool Reset = false;
  AnsiString SeqName;
  AnsiString FormatString;

  virtual TRFSeqType GetNumberType() const { return static_cast<TRFSeqType>(numberType_ & 0x7F); }
  virtual void SetNumberType(TRFSeqType value) { numberType_ = static_cast<Byte>(value); }
  // Whether the other field counts in this field's sequence (names equal ignoring case).
  bool SameSequence(const TRFSeqItemInfo& other) const;

  void AssignItem(const TCustomRFItemInfo& source) override;
  void DetachFromDocument(TCustomRFData* document) override;
  void ReattachToDocument(int index, TCustomRFData* document) override;
  void SaveRTF(TStream* stream, TCustomRFData* document, TRFColorList* colors, int level,
               double twipsPerPixel) const override;
  bool ReadRFFLine(const AnsiString& line, TCustomRFData* document, int lineNo, int lineCount, int dataMode,
                   bool utf8) override;
  void SaveRFF(TStream* stream, TCustomRFData* document, int itemNo, int paraNo, bool forceSameAsPrev) const override;

  // The number as text in NumberType, through FormatString when there is one (the string itself when it
  // cannot format).
  AnsiString FormatNumberText(Integer number) const;
  void UpdateText();
  int GetIndexInList(TList* list);

 private:
  Byte numberType_ = rfseqDecimal;
};

// The sequence fields of a document in document order (not owned).
class TRFSeqList : public TList {
  QZ_CLASS(TRFSeqList, TList)

 public:
  TRFSeqItemInfo* GetItem(int index) const { return static_cast<TRFSeqItemInfo*>(Get(index)); }
  int InsertAfter(TRFSeqItemInfo* item, TRFSeqItemInfo* previous);
  // Numbers the fields of the sequence of the field at from, from there to the end.
  void Renumber(int from);
};

}  // namespace qz
