// Printable document data: a document formatted at the printer's resolution, cut into pages and drawn page
// by page; the main document with its margins, header and footer, documents shown in a rectangle of a page,
// and footnotes at the bottom of their page.
#pragma once

#include "richtext/model/RFBackground.h"
#include "richtext/model/RFNoteItems.h"
#include "richtext/view/control/RFRFData.h"

#include <memory>
#include <vector>

namespace qz {

class TCustomPrintableRF;
class TRFFootnotePtblRFData;

// The footnote documents of one page; not owned.
using TRFFootnoteRefList = std::vector<TRFFootnotePtblRFData*>;

// One page: the document Y at its top, its first draw item, its content height and its footnotes.
class TRFPageInfo : public TObject {
  QZ_CLASS(TRFPageInfo, TObject)

 public:
  Integer PageTop = 0;
  int FirstDrawItem = 0;
  int FirstPart = 0;
  Integer PageTopAfterPart = 0;
  Integer ContentHeight = 0;
  std::unique_ptr<TRFFootnoteRefList> Footnotes;
};

class TRFPageCollection : public TObject {
  QZ_CLASS(TRFPageCollection, TObject)

 public:
  TRFPageInfo* Add();
  TRFPageInfo* GetPage(int index) const { return pages_[static_cast<std::size_t>(index)].get(); }
  int Count() const { return static_cast<int>(pages_.size()); }

 private:
  std::vector<std::unique_ptr<TRFPageInfo>> pages_;
};

// Printable data never owns its draw geometry's canvas: it formats on a measuring canvas of the device.
class TCustomPrintableRFData : public TRichFlowRFData, public TRFPageBackPainter {
  QZ_CLASS(TCustomPrintableRFData, TRichFlowRFData)

 public:
  using TRichFlowRFData::TRichFlowRFData;

  int CurrentPage = 0;
  bool SkipColorFill = false;
  // While a page is drawn: the page background at screen resolution (none without a picture), the draw
  // item being printed and its top on the canvas.
  TOwned<TBitmap> BackgroundBitmap;
  const TRFDrawLineInfo* CurrentDrawItem = nullptr;
  Integer CurrentItemY = 0;

  virtual Integer GetPageTopY(int /*pageNo*/) { return 0; }
  // The document Y of a page for the draw items after a first item continued from the page before.
  virtual Integer GetPageTopYAfterPart(int /*pageNo*/) { return 0; }
  virtual Integer GetPrintAreaTop() { return 0; }
  virtual Integer GetPrintAreaLeft(int /*pageNo*/) { return 0; }
  virtual void PagePrepaint(TCanvas* /*canvas*/, int /*pageNo*/, bool /*preview*/, bool /*previewCorrection*/) {}
  virtual void PagePostpaint(TCanvas* /*canvas*/, int /*pageNo*/, bool /*preview*/) {}
  virtual void CheckPageNo(int /*pageNo*/) {}
  virtual TRFColorMode GetColorMode() { return rfcmPrinterColor; }
  virtual bool PageExists(int /*pageNo*/) { return true; }
  // The draw items of a page and the part of the first one it starts with (-1: its beginning).
  virtual void GetPageDrawItems(int pageNo, int& first, int& last, int& firstPart);
  void GetPageDrawItems(int pageNo, int& first, int& last) {
    int firstPart = -1;
    GetPageDrawItems(pageNo, first, last, firstPart);
  }
  virtual void DrawPage(int pageNo, TCanvas* canvas, bool preview, bool previewCorrection);
  virtual TCanvas* GetMeasureCanvas() { return nullptr; }
  virtual bool IgnoreFootnotes() { return false; }
  virtual TRFScreenDeviceRes GetRes();
  // Where a hyperlink and a checkpoint of the document holding the items lie on the page; nothing here.
  virtual void NotifyJumpRect(TCustomRFData* /*rfData*/, int /*itemNo*/, const TRect& /*rect*/) {}
  virtual void NotifyCheckpoint(TCustomRFData* /*rfData*/, int /*itemNo*/, Integer /*x*/, Integer /*y*/) {}
  virtual TCustomRFData* GetSourceRFData() { return nullptr; }
  // A footnote's piece prints the number its page gives it.
  Integer GetPrintedFootnoteNumber(const TRFDrawLineInfo* drawItem) override;
  // Pages have no background picture of their own here.
  TRFBackground* GetBackground() override { return nullptr; }
  void GetSADForFormatting(TCanvas* canvas, TRFScreenDeviceRes& res) override;
  // Fills a bitmap at screen resolution with what lies behind the current draw item at (x, y) of the
  // printing area (relative: from the item's own place), then lets the item paint its background part.
  void DrawBackToBitmap(Integer x, Integer y, TBitmap* bitmap, const TRFScreenDeviceRes& res, int part,
                        bool relative) override;

  // Printable data answers the owner's questions itself: no scrolling, a fixed area.
  Integer GetHOffs() override { return 0; }
  Integer GetVOffs() override { return 0; }
  void SetDocumentAreaSize(Integer, Integer, bool) override {}
  void AdjustVScrollUnits() override {}
  void ScrollTo(Integer, bool) override {}
  void HScrollTo(Integer) override {}
  TCanvas* GetFormattingCanvas(TCanvas* canvas) override;

 protected:
  // A colour as the colour mode prints it.
  TColor PrintColor(TColor color);
  // The steps of DrawBackToBitmap: (x, y) from the current item's place; the bitmap filled with the
  // current item's paragraph colour (false without one); with the page background's piece, else the
  // document colour or white; the current item's own background (part 0: none).
  void MakeRelativeToItem(Integer& x, Integer& y, const TRFScreenDeviceRes& res);
  bool FillParaBack(TBitmap* bitmap);
  void FillPageBack(Integer x, Integer y, TBitmap* bitmap);
  void DrawItemBack(Integer x, Integer y, TBitmap* bitmap, const TRFScreenDeviceRes& res, int part);

 private:
  void DrawPageBackground(int pageNo, TCanvas* canvas, bool preview, bool previewCorrection,
                          const TRFScreenDeviceRes& res);
  void DrawParaFrame(TCanvas* canvas, int first, int last, Integer x0, Integer y0, int firstPart,
                     const TRFScreenDeviceRes& res);
  void PrintItemImage(TCanvas* canvas, TBitmap* bitmap, int drawIndex, Integer x0, int part, bool preview,
                      const TRFScreenDeviceRes& res);
  bool CreateSliceImage(TBitmap* bitmap, const TRFMultiImagePrintInfo& info, int part, Integer x, Integer y,
                        bool preview, const TRFScreenDeviceRes& res);
  void PrintText(TCanvas* canvas, int drawIndex, Integer x0, Integer y0, bool preview, bool previewCorrection);
};

// Printable data with pages.
class TCustomMultiPagePtblRFData : public TCustomPrintableRFData {
  QZ_CLASS(TCustomMultiPagePtblRFData, TCustomPrintableRFData)

 public:
  using TCustomPrintableRFData::TCustomPrintableRFData;

  std::unique_ptr<TRFPageCollection> Pages;

  int SavePageNo = 0;

  Integer GetPageTopY(int pageNo) override { return Pages->GetPage(pageNo - 1)->PageTop; }
  Integer GetPageTopYAfterPart(int pageNo) override { return Pages->GetPage(pageNo - 1)->PageTopAfterPart; }
  bool PageExists(int pageNo) override { return Pages ? pageNo >= 1 && pageNo <= Pages->Count() : pageNo < 2; }
  using TCustomPrintableRFData::GetPageDrawItems;
  void GetPageDrawItems(int pageNo, int& first, int& last, int& firstPart) override;

  virtual void DoFormatting(int /*pageCount*/, int /*step*/) {}
  virtual Integer GetFirstPageStartY() { return 0; }
  virtual Integer GetNextPageStartY() { return 0; }
  virtual void SetEndY(Integer /*y*/) {}
  virtual void AdjustEndY(int /*pageCount*/) {}
  virtual bool AllowEmptyPage() { return true; }

  // Paragraph spacing of a draw item's paragraph in device pixels.
  Integer SpaceBeforeOf(int drawIndex);
  Integer SpaceAfterOf(int drawIndex);

  // Where a page begins: the item and offset of its first draw item and the break value of the part it
  // starts with (-1: an item's beginning); whether it begins inside an item that keeps the break itself,
  // which then stores it in the edited document's item of the same number.
  void GetPageStartPosition(int pageNo, int& itemNo, int& offs, int& part);
  bool PageStartsInsidePart(int pageNo);
  void StorePartPageBreak(int pageNo, TCustomRFData* targetData);
  // While page SavePageNo is saved, the save of the selection covers that page.
  void GetSelectionBounds(int& startNo, int& startOffs, int& endNo, int& endOffs) override;
  // ... and the parts of items cut by the page: the part the page starts with, and the first part of its
  // last item when that goes on on the next page.
  void GetSavedParts(TRFMultiDrawItemPart*& startPart, TRFMultiDrawItemPart*& endPart) override;
};

// The state of pagination between calls: the caller keeps it and calls until DrawIndex reaches the draw
// items' count.
struct TRFPaginationState {
  int DrawIndex = 0;
  Integer PageStartOffset = 0, PageDocTop = 0, Avail = 0;
  bool Splitting = false;
  Integer PageHeight = 0;
  std::unique_ptr<TRFFootnoteRefList> Footnotes;
  bool CountFootnotes = true;
};
// Completes the current page of data and prepares the next one.
void PaginateRFData(TCustomMultiPagePtblRFData* data, TRFPaginationState& state);
// Whether the first lines of data that must stay together fit in height (footnotes referenced there
// reduce it when counted); at a page's top, whether data has more than one line.
bool FirstLinesFit(TCustomMultiPagePtblRFData* data, Integer& height, bool atPageTop, const TRFScreenDeviceRes& res,
                   bool separatorCounted, bool countFootnotes);
// The footnote document of a footnote item in data's printable control; none without.
TRFFootnotePtblRFData* FindFootnoteData(TCustomMultiPagePtblRFData* data, TCustomRFItemInfo* item);
Integer GetNoteSeparatorHeight(TCustomMultiPagePtblRFData* data);
// One printed page as RFF (a part of the document); false when writing failed.
bool SavePageAsRFF(TCustomMultiPagePtblRFData* data, TStream* stream, int pageNo, TColor color,
                   TRFBackground* background, TRFLayoutInfo* layout);
// Soft page breaks of the edited document target at the pages of data (from page 2 on).
void StoreSoftPageBreaks(TCustomMultiPagePtblRFData* data, TCustomRFFormattedData* target);

class TRectPtblRFData;

// The main document of the printable control: margins, colour mode and footnotes of its pages.
class TCustomMainPtblRFData : public TCustomMultiPagePtblRFData {
  QZ_CLASS(TCustomMainPtblRFData, TCustomMultiPagePtblRFData)

 public:
  explicit TCustomMainPtblRFData(TCustomRichFlow* richFlow);

  TCanvas* MeasureCanvas = nullptr;
  TRFScreenDeviceRes Res;
  bool TransparentBackground = false;
  Integer LeftMarginPx = 0, TopMarginPx = 0, RightMarginPx = 0, BottomMarginPx = 0;
  Integer PhysOffsetX = 0, PhysOffsetY = 0, RightUnprintable = 0, BottomUnprintable = 0;
  TRFColorMode ColorMode = rfcmPrinterColor;
  // The printing area's size (the printable control's client size while printing).
  Integer ClientWidth = 1, ClientHeight = 1;

  TCustomPrintableRF* PrintableControl() const;
  Integer GetPageTopY(int pageNo) override;
  Integer GetPageTopYAfterPart(int pageNo) override;
  Integer GetPrintAreaTop() override { return TopMarginPx; }
  Integer GetPrintAreaLeft(int /*pageNo*/) override { return LeftMarginPx; }
  void PagePostpaint(TCanvas* canvas, int pageNo, bool preview) override;
  void CheckPageNo(int pageNo) override;
  TRFColorMode GetColorMode() override { return ColorMode; }
  void DrawPage(int pageNo, TCanvas* canvas, bool preview, bool previewCorrection) override;
  TCanvas* GetMeasureCanvas() override { return MeasureCanvas; }
  TRFScreenDeviceRes GetRes() override { return Res; }
  TColor GetColor() override { return TransparentBackground ? clNone : TRichFlowRFData::GetColor(); }
  TRFBackground* GetBackground() override { return TRichFlowRFData::GetBackground(); }
  TCustomRFData* GetSourceRFData() override { return this; }
  Integer GetAreaWidth() override { return ClientWidth; }
  Integer GetAreaHeight() override { return ClientHeight; }
  Integer GetWidth() override { return ClientWidth; }
  Integer GetHeight() override { return ClientHeight; }
  Integer GetTopMargin() override { return 0; }
  Integer GetBottomMargin() override { return 0; }

  virtual void PrepareForPrinting();
  virtual Integer GetPageWidth() { return 0; }
  virtual Integer GetPageHeight() { return 0; }
};

// The printer's main document: the print component's margins in millimetres, header and footer, the page
// events.
class TPrintableRFData : public TCustomMainPtblRFData {
  QZ_CLASS(TPrintableRFData, TCustomMainPtblRFData)

 public:
  using TCustomMainPtblRFData::TCustomMainPtblRFData;
  ~TPrintableRFData() override;

  Integer MirrorLeftPx = 0;
  TOwned<TRectPtblRFData> Header, Footer;
  Integer HeaderYMM = 10, FooterYMM = 10;

  Integer GetPrintAreaLeft(int pageNo) override;
  void PagePrepaint(TCanvas* canvas, int pageNo, bool preview, bool previewCorrection) override;
  void PagePostpaint(TCanvas* canvas, int pageNo, bool preview) override;
  void PrepareForPrinting() override;
  Integer GetPageWidth() override;
  Integer GetPageHeight() override;
  void DoFormatting(int pageCount, int step) override;
  Integer GetFirstPageStartY() override;
  void SetEndY(Integer y) override;
  void AdjustEndY(int pageCount) override;

 private:
  TRect PrintAreaRect(int pageNo);
  TRect PageRect();
  int savedDC_ = 0;
};

// A document in a rectangle of a page: a header, a footer or a footnote.
class TRectPtblRFData : public TCustomMultiPagePtblRFData {
  QZ_CLASS(TRectPtblRFData, TCustomMultiPagePtblRFData)

 public:
  TRectPtblRFData(TCustomRichFlow* richFlow, TCustomMainPtblRFData* parentData);

  TCustomMainPtblRFData* ParentData;
  Integer RectLeft = 0, RectTop = 0, ShiftX = 0, ShiftY = 0, RectWidth = 1, RectHeight = 1;
  bool UseParentBackground = false;
  TColor RectColor = clNone;

  Integer GetPageTopY(int pageNo) override;
  Integer GetPageTopYAfterPart(int pageNo) override;
  Integer GetPrintAreaTop() override { return RectTop + ShiftY; }
  Integer GetPrintAreaLeft(int /*pageNo*/) override { return RectLeft + ShiftX; }
  TRFColorMode GetColorMode() override { return ParentData->ColorMode; }
  TCanvas* GetMeasureCanvas() override { return ParentData->MeasureCanvas; }
  bool IgnoreFootnotes() override { return ParentData->IgnoreFootnotes(); }
  TRFScreenDeviceRes GetRes() override { return ParentData->Res; }
  TColor GetColor() override { return RectColor; }
  Integer GetAreaWidth() override { return RectWidth; }
  Integer GetAreaHeight() override { return RectHeight; }
  Integer GetWidth() override { return RectWidth; }
  Integer GetHeight() override { return RectHeight; }
  Integer GetLeftMargin() override { return 0; }
  Integer GetRightMargin() override { return 0; }
  Integer GetTopMargin() override { return 0; }
  Integer GetBottomMargin() override { return 0; }
  Integer GetMinTextWidth() override { return 0; }
  Integer GetMaxTextWidth() override { return 0; }
  void DrawBackToBitmap(Integer x, Integer y, TBitmap* bitmap, const TRFScreenDeviceRes& res, int part,
                        bool relative) override;
  // Hyperlinks and checkpoints are placed on the page of the document this one lies in.
  void NotifyJumpRect(TCustomRFData* rfData, int itemNo, const TRect& rect) override {
    ParentData->NotifyJumpRect(rfData, itemNo, rect);
  }
  void NotifyCheckpoint(TCustomRFData* rfData, int itemNo, Integer x, Integer y) override {
    ParentData->NotifyCheckpoint(rfData, itemNo, x, y);
  }
  // The printable document this one lies in, whose background shows behind it: ParentData here.
  virtual TCustomPrintableRFData* BackParent() { return ParentData; }
};

// The document of one footnote.
class TRFFootnotePtblRFData : public TRectPtblRFData {
  QZ_CLASS(TRFFootnotePtblRFData, TRectPtblRFData)

 public:
  using TRectPtblRFData::TRectPtblRFData;

  int NumberOnPage = 0;
  TRFFootnoteItemInfo* FootnoteItem = nullptr;
  TCustomRFData* RefData = nullptr;
  int RefDrawItem = -1;

  bool IgnoreFootnotes() override { return true; }
  // A reference in the footnote's text shows the footnote's number: the page's when the style restarts
  // the numbers on every page.
  AnsiString GetNoteRefText() override;
  // The footnote's reference is the draw item drawIndex of data.
  void SetReference(TCustomMultiPagePtblRFData* data, int drawIndex);
};

// Footnotes: in order of their sequence numbers; the index of an item's document in a list or -1.
void SortFootnotes(TRFFootnoteRefList& list);
// The note references in a footnote's document take the width of the number they print.
void RemeasureNoteReferences(TRFFootnotePtblRFData* footnoteData);
int IndexOfFootnote(const TRFFootnoteRefList& list, const TRFFootnoteItemInfo* footnoteItem);

}  // namespace qz

namespace qz {

// The printed document of a table cell with the state of its own pagination, which goes on from part to
// part of the table; one step can be undone. CellLeft, CellTop and CellHeight place its content in the
// table, device pixels.
class TCellPtblRFData : public TRectPtblRFData {
  QZ_CLASS(TCellPtblRFData, TRectPtblRFData)

 public:
  using TRectPtblRFData::TRectPtblRFData;

  Integer CellLeft = 0, CellTop = 0, CellHeight = 0;
  // The printable document holding the table (a page's document, or a cell's for a table in a cell).
  TCustomPrintableRFData* HolderData = nullptr;
  TCustomPrintableRFData* BackParent() override { return HolderData ? HolderData : ParentData; }
  int CellDrawItemNo = 0;
  Integer CellStartOffset = 0, CellDocTop = 0, CellAvail = 0, CellEndY = 0;
  bool CellSplitting = false;
  int CellSteps = 0;

  void SetEndY(Integer y) override { CellEndY = y; }

  bool CellFinished();
  // One page of the cell in pageHeight; false when the cell is finished.
  bool CellPaginateStep(Integer& pageHeight, std::unique_ptr<TRFFootnoteRefList>& footnotes, bool countFootnotes);
  void CellUndoStep(std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight, bool countFootnotes);
  void CellResetPagination(std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight,
                           bool countFootnotes, bool wholeDocument);

 private:
  struct TSaved {
    int DrawItemNo = 0, PageCount = 0;
    Integer StartOffset = 0, DocTop = 0, Avail = 0, EndY = 0;
    bool Splitting = false;
  } saved_;
  void RemoveCellFootnotes(int start, std::unique_ptr<TRFFootnoteRefList>& footnotes, bool resetAll,
                           bool wholeDocument, Integer& pageHeight, bool countFootnotes);
};

}  // namespace qz
