// The print component: a hidden printable control holding the document to print, formatted at the
// printer's resolution and cut into pages; it prints pages, draws them for a preview and counts them.
#pragma once

#include "platform/controls/Printers.h"
#include "richtext/model/RFControlItems.h"
#include "richtext/tables/print/PtblRFData.h"
#include "richtext/view/control/RichFlow.h"

namespace qz {

class TCustomRFPrint;
class TRFPrint;

enum TRFPrintingStep { rfpsStarting, rfpsProceeding, rfpsFinished };
enum TRFFixMarginsMode { rffmmAutoCorrect, rffmmIgnore };
QZ_ENUM_INFO(TRFFixMarginsMode, "rffmmAutoCorrect", "rffmmIgnore")

using TRFPrintComponentEvent = TMethodEvent<void(TCustomRFPrint* Sender, TControl* PrintMe, TBitmap*& ComponentImage)>;
using TRFPrintingEvent = TMethodEvent<void(TCustomRichFlow* Sender, Integer PageCompleted, TRFPrintingStep Step)>;
using TRFPagePrepaintEvent = TMethodEvent<void(TRFPrint* Sender, Integer PageNo, TCanvas* Canvas, bool Preview,
                                               TRect& PageRect, TRect& PrintAreaRect)>;

// The hidden control whose data is the printer data.
class TCustomPrintableRF : public TCustomRichFlow, public TRFControlImageSource {
  QZ_CLASS(TCustomPrintableRF, TCustomRichFlow)

 public:
  explicit TCustomPrintableRF(TComponent* owner);
  ~TCustomPrintableRF() override;

  TCustomRFPrint* PrintComponent = nullptr;
  Integer NoteSeparatorHeight = 0, NoteSeparatorPenWidth = 0;
  // The footnote documents (owned) and the same sorted by the address of their footnote item.
  std::vector<std::unique_ptr<TRFFootnotePtblRFData>> NoteDocuments;
  std::vector<TRFFootnotePtblRFData*> NoteLookup;

  void ClearNotes();
  // The print component's OnPrintComponent answers the image of a printed control; without a handler the
  // control paints its image.
  TBitmap* GetPrintedControlImage(TControl* control) override;
  // A footnote document for a footnote of the printed document or of a printed table cell.
  void AddFootnote(TRFFootnoteItemInfo* item);
  TRFFootnotePtblRFData* FindFootnote(const TRFFootnoteItemInfo* footnoteItem) const;
  void PlaceFootnotes(TRFFootnoteRefList* list, int pageNo);
  void DrawFootnoteSeparator(int pageNo, Integer y, TCanvas* canvas, bool full);
  virtual bool GetUseStylePPI() { return false; }
  using TCustomRichFlow::UpdatePaletteInfo;
  TCustomMainPtblRFData* MainData() const { return static_cast<TCustomMainPtblRFData*>(RFData()); }
  // A printed part's record also says whether its first paragraph continues a list (and which, at which
  // level) and whether its last line goes on.
  void ApplyLayoutInfo(TRFLayoutInfo* layout) override;

 protected:
  void CreateParams(TCreateParams& params) override;
};

class TPrintableRF : public TCustomPrintableRF {
  QZ_CLASS(TPrintableRF, TCustomPrintableRF)

 public:
  using TCustomPrintableRF::TCustomPrintableRF;
  bool MirrorMargins = false;
  Integer LeftMarginMM = 20, RightMarginMM = 20, TopMarginMM = 20, BottomMarginMM = 20;
  // The paper and the margins of the document's page set-up in twips, in place of the printer's paper (0) and
  // of the millimetres (below 0).
  Integer PaperWidthTw = 0, PaperHeightTw = 0;
  Integer LeftMarginTw = -1, RightMarginTw = -1, TopMarginTw = -1, BottomMarginTw = -1;

 protected:
  TRichFlowRFData* CreateData() const override;
};

class TCustomRFPrint : public TComponent {
  QZ_CLASS(TCustomRFPrint, TComponent)

 public:
  explicit TCustomRFPrint(TComponent* owner);

  bool PreviewCorrection = true;
  TRFPrintComponentEvent OnPrintComponent;
  TCustomPrintableRF* RichFlow = nullptr;
  Integer FirstPageStartY = 0, LastPageEndY = 0;

  bool TransparentBackground() const { return RichFlow->MainData()->TransparentBackground; }
  void SetTransparentBackground(bool value) { RichFlow->MainData()->TransparentBackground = value; }
  TRFColorMode ColorMode() const { return RichFlow->MainData()->ColorMode; }
  void SetColorMode(TRFColorMode value) { RichFlow->MainData()->ColorMode = value; }
  // The printable control takes the palette settings of the screen.
  void UpdatePaletteInfo() { RichFlow->UpdatePaletteInfo(); }
  void Loaded() override;

 protected:
  virtual TCustomPrintableRF* CreateRichFlow() { return nullptr; }
  void Init();
};

class TRFPrint : public TCustomRFPrint {
  QZ_CLASS(TRFPrint, TCustomRFPrint)

 public:
  explicit TRFPrint(TComponent* owner);

  bool ClipMargins = false;
  TRFFixMarginsMode FixMarginsMode = rffmmAutoCorrect;
  TRFPrintingEvent OnFormatting, OnSendingToPrinter;
  TRFPagePrepaintEvent OnPagePrepaint, OnPagePostpaint;

  TPrintableRF* Printable() const { return static_cast<TPrintableRF*>(RichFlow); }
  TPrintableRFData* Data() const { return static_cast<TPrintableRFData*>(RichFlow->RFData()); }
  bool MirrorMargins() const { return Printable()->MirrorMargins; }
  void SetMirrorMargins(bool value) { Printable()->MirrorMargins = value; }
  Integer LeftMarginMM() const { return Printable()->LeftMarginMM; }
  void SetLeftMarginMM(Integer value) {
    Printable()->LeftMarginMM = value;
    Printable()->LeftMarginTw = -1;
  }
  Integer RightMarginMM() const { return Printable()->RightMarginMM; }
  void SetRightMarginMM(Integer value) {
    Printable()->RightMarginMM = value;
    Printable()->RightMarginTw = -1;
  }
  Integer TopMarginMM() const { return Printable()->TopMarginMM; }
  void SetTopMarginMM(Integer value) {
    Printable()->TopMarginMM = value;
    Printable()->TopMarginTw = -1;
  }
  Integer BottomMarginMM() const { return Printable()->BottomMarginMM; }
  void SetBottomMarginMM(Integer value) {
    Printable()->BottomMarginMM = value;
    Printable()->BottomMarginTw = -1;
  }
  Integer HeaderYMM() const { return Data()->HeaderYMM; }
  void SetHeaderYMM(Integer value) { Data()->HeaderYMM = value; }
  Integer FooterYMM() const { return Data()->FooterYMM; }
  void SetFooterYMM(Integer value) { Data()->FooterYMM = value; }

  // The document to print: a copy of the viewer's items on its style sheet, with its own copy of the
  // background; header and footer likewise (nil: none). A document with a page set-up prints on its paper with
  // its margins (mirrored when it says so); FormatPages gives the printer that paper.
  void AssignSource(TCustomRichFlow* source);
  void SetPage(const TRFPageTwips& page);
  void SetHeader(TCustomRichFlow* source);
  void SetFooter(TCustomRichFlow* source);
  // Formats at the current printer's resolution and cuts into pages; answers the page count. Without a
  // printer: ERichFlowError.
  int FormatPages();
  int PagesCount() const;
  // Draws a page on any canvas of the printer's resolution (a preview).
  void DrawPage(int pageNo, TCanvas* canvas, bool preview = true);
  // Prints pages first..last (all with 0, 0) on the current printer.
  void PrintPages(int first, int last, const AnsiString& title, int copies);
  void Print(const AnsiString& title, int copies = 1) { PrintPages(0, 0, title, copies); }

 protected:
  TCustomPrintableRF* CreateRichFlow() override;

 private:
  TOwned<TRectPtblRFData> MakeRectData(TCustomRichFlow* source);
  void BuildFootnotes();
  void Paginate();
  TOwned<TCanvas> measureCanvas_;
  HDC measureDC_ = nullptr;
  void FreeMeasureCanvas();

 public:
  ~TRFPrint() override;
};

// The current printer's context for its device, driver, port and device mode; null when it cannot be made.
HDC GetPrinterDC();

}  // namespace qz
