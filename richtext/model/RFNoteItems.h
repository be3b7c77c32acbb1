// Notes: footnotes (kind -203) and endnotes (kind -204) are sequence fields that own the document of their
// text; a note reference (kind -205) inside that text shows the note's number.
#pragma once

#include "richtext/model/RFLabelItems.h"
#include "richtext/model/RFSubData.h"

namespace qz {

class TCustomRFNoteItemInfo;

// The text of a note; its owner is the note.
class TRFNoteData : public TRFSubData {
  QZ_CLASS(TRFNoteData, TRFSubData)

 public:
  using TRFSubData::TRFSubData;
  AnsiString GetNoteRefText() override;
};

class TCustomRFNoteItemInfo : public TRFSeqItemInfo {
  QZ_CLASS(TCustomRFNoteItemInfo, TRFSeqItemInfo)

 public:
  TCustomRFNoteItemInfo();
  TOwned<TRFNoteData> NoteDocument;

  // The note's text takes the outermost document of the new one as its parent.
  void SetDocument(TCustomRFData* document) override;
  void SetNumberType(TRFSeqType) override {}  // the style gives it

  void AssignItem(const TCustomRFItemInfo& source) override;
  void DetachFromDocument(TCustomRFData* document) override;
  void ReattachToDocument(int index, TCustomRFData* document) override;
  void FlagUsedStyles(TRFStyleUsage& usage) const override;
  void RemapStyleNumbers(const TRFStyleRenumbering& map) override;
  void FillRTFTables(TRFColorList* colors) const override;
  // A link to the note's anchor around its number.
  void SaveToHTML(TStream* stream, TCustomRFData* document, bool css, TRFHTMLSaveOptions options,
                  const TRFHTMLSaveContext& context) const override;
  void SaveRTF(TStream* stream, TCustomRFData* document, TRFColorList* colors, int level,
               double twipsPerPixel) const override;
  bool ReadRFFLine(const AnsiString& line, TCustomRFData* document, int lineNo, int lineCount, int dataMode,
                   bool utf8) override;
  void SaveRFF(TStream* stream, TCustomRFData* document, int itemNo, int paraNo, bool forceSameAsPrev) const override;

  virtual AnsiString GetRTFNoteDestination() const { return " "; }
  virtual AnsiString GetHTMLNoteAnchor() const { return {}; }

 protected:
  TRFStyle* NoteStyle() const { return Document ? Document->GetRFStyle() : nullptr; }

 private:
  bool LoadNoteText(const AnsiString& bytes);
};

class TRFFootnoteItemInfo : public TCustomRFNoteItemInfo {
  QZ_CLASS(TRFFootnoteItemInfo, TCustomRFNoteItemInfo)

 public:
  TRFFootnoteItemInfo();
  static TRFFootnoteItemInfo* CreateEx(TCustomRFData* document, Integer textStyleNo, Integer startFrom, bool reset);
  TRFSeqType GetNumberType() const override;
  AnsiString GetHTMLNoteAnchor() const override;
  // On a printed page that numbers its footnotes itself (the style's FootnotePageReset), the page's number
  // for the footnote; room is kept for the number 4.
  AnsiString GetPrintText(TCustomRFData* document, const TRFDrawLineInfo* drawItem) const override;
  AnsiString GetMeasureText(TCustomRFData* document) const override;
};

class TRFEndnoteItemInfo : public TCustomRFNoteItemInfo {
  QZ_CLASS(TRFEndnoteItemInfo, TCustomRFNoteItemInfo)

 public:
  TRFEndnoteItemInfo();
  static TRFEndnoteItemInfo* CreateEx(TCustomRFData* document, Integer textStyleNo, Integer startFrom, bool reset);
  TRFSeqType GetNumberType() const override;
  AnsiString GetRTFNoteDestination() const override { return "\\ftnalt "; }
  AnsiString GetHTMLNoteAnchor() const override;
};

class TRFNoteReferenceItemInfo : public TRFLabelItemInfo {
  QZ_CLASS(TRFNoteReferenceItemInfo, TRFLabelItemInfo)

 public:
  TRFNoteReferenceItemInfo();
  static TRFNoteReferenceItemInfo* CreateEx(TCustomRFData* document, Integer textStyleNo);

  // The note's current number first, then the label's measuring.
  void MeasureForDocument(Integer availableWidth, TRFDrawLineInfo* drawItem, int reformatFlag, int resizeFlag,
                          Integer& descent, Integer& xShift, const TRFScreenDeviceRes* res, TCustomRFData* document,
                          TCanvas* canvas, bool printing) override;
  // The number text its document gives (a printed footnote: the page's number).
  AnsiString GetPrintText(TCustomRFData* document, const TRFDrawLineInfo*) const override {
    return document->GetNoteRefText();
  }

  void SaveToHTML(TStream* stream, TCustomRFData* document, bool css, TRFHTMLSaveOptions options,
                  const TRFHTMLSaveContext& context) const override;
  void SaveRTF(TStream* stream, TCustomRFData*, TRFColorList*, int, double) const override;
  bool ReadRFFLine(const AnsiString& line, TCustomRFData* document, int lineNo, int lineCount, int dataMode,
                   bool utf8) override;
  void SaveRFF(TStream* stream, TCustomRFData* document, int itemNo, int paraNo, bool forceSameAsPrev) const override;
};

// The first note of the class after the note (from the start without one) in the document's sequence list.
TCustomRFNoteItemInfo* RFFindNoteAfter(TCustomRFData* document, TCustomRFNoteItemInfo* after, TClass noteClass);
TRFEndnoteItemInfo* RFFirstEndnoteOf(TCustomRFData* document);
TRFFootnoteItemInfo* RFFirstFootnoteOf(TCustomRFData* document);

}  // namespace qz
