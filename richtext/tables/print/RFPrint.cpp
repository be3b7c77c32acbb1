/*
 * Copies a document into a hidden control, formats it against a printer device context and cuts it
 * into pages that can be drawn on a canvas or sent to the printer. AssignSource fills the control
 * and drops the old pages; FormatPages then formats, builds the footnotes and paginates, in that
 * order. The layout data held by the control is the state these steps share, and the component
 * reaches it through the control. PrintPages formats by itself when there are no pages yet,
 * whereas DrawPage relies on an earlier FormatPages.
 */
#include "richtext/tables/print/RFPrint.h"

#include "platform/classes/Streams.h"
#include "richtext/model/RFBackground.h"
#include "richtext/model/RFFFormat.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextRoutines.h"
#include "richtext/view/control/RFBackground.h"

#include <algorithm>

namespace qz {

// ---- the printable control ------------------------------------------------------------------------------------

TCustomPrintableRF::TCustomPrintableRF(TComponent* owner) : TCustomRichFlow(owner) {
  SetVisible(false);
  ControlFlags = (ControlFlags & ~(dfUseJumps | dfUseStylePPI | 2048)) | dfNoControlPlacement | dfPrinting | dfUseExtentEx;
  TopMargin = BottomMargin = 0;
  SetBorderStyle(bsNone);
}

// The note documents were built on this control and its main data, so they go here, before the
// base destructor runs.
TCustomPrintableRF::~TCustomPrintableRF() { ClearNotes(); }

void TCustomPrintableRF::CreateParams(TCreateParams& params) {
  TCustomRichFlow::CreateParams(params);
  // A popup window can exist without a parent window, which this control lacks when its owner is
  // no window or at design time (see Init).
  params.Style = (params.Style & ~WS_CHILD) | WS_POPUP;
}

void TCustomPrintableRF::ClearNotes() {
  // The lookup holds plain pointers to the documents owned by NoteDocuments, so it is emptied
  // first.
  NoteLookup.clear();
  NoteDocuments.clear();
}

// A binary search by item address that relies on AddFootnote inserting in the same order.
// std::less orders unrelated pointers, which a bare < does not guarantee. Null when the item has
// no note document.
TRFFootnotePtblRFData* TCustomPrintableRF::FindFootnote(const TRFFootnoteItemInfo* footnoteItem) const {
  auto it = std::lower_bound(NoteLookup.begin(), NoteLookup.end(), footnoteItem,
                             [](const TRFFootnotePtblRFData* d, const TRFFootnoteItemInfo* item) {
                               return std::less<const void*>()(d->FootnoteItem, item);
                             });
  return it != NoteLookup.end() && (*it)->FootnoteItem == footnoteItem ? *it : nullptr;
}

// Stacks the notes upwards from the bottom margin, walking the sorted list backwards. With a page
// height of 1000, a bottom margin of 100 and notes 50 and 30 high, the second note starts at 870
// and the first at 820; their numbers are 2 and 1.
void TCustomPrintableRF::PlaceFootnotes(TRFFootnoteRefList* list, int pageNo) {
  if (!list) return;
  SortFootnotes(*list);
  TCustomMainPtblRFData* main = MainData();
  Integer y = main->GetPageHeight() - main->BottomMarginPx;
  for (int i = static_cast<int>(list->size()) - 1; i >= 0; --i) {
    TRFFootnotePtblRFData* note = (*list)[static_cast<std::size_t>(i)];
    y -= note->DocumentHeight();
    note->RectTop = y;
    note->RectLeft = main->GetPrintAreaLeft(pageNo) + RFScreenToDeviceX(LeftMargin, main->Res);
    note->NumberOnPage = i + 1;
  }
  if (!main->GetRFStyle() || !main->GetRFStyle()->FootnotePageReset) return;
  // The references print the page's numbers: they take those numbers' widths.
  for (TRFFootnotePtblRFData* note : *list) {
    if (auto* ref = dynamic_cast<TCustomRFFormattedData*>(note->RefData); ref && main->MeasureCanvas)
      ref->ChangeDrawItemWidth(note->RefDrawItem,
                               note->FootnoteItem->MeasureTextWidth(main->MeasureCanvas,
                                                                    ref->DrawItems()->GetItems(note->RefDrawItem), ref));
    RemeasureNoteReferences(note);
  }
}

// The line runs through the middle of a strip of NoteSeparatorHeight that ends at y. With a height
// of 8 and a text width of 900 the short form goes from x + 4 to x + 292, a third of the width
// less the height.
void TCustomPrintableRF::DrawFootnoteSeparator(int pageNo, Integer y, TCanvas* canvas, bool full) {
  TCustomMainPtblRFData* main = MainData();
  canvas->Pen()->SetWidth(NoteSeparatorPenWidth);
  canvas->Pen()->SetStyle(psInsideFrame);
  canvas->Pen()->SetColor(static_cast<TColor>(0x808080));
  const Integer h = NoteSeparatorHeight, half = h / 2;
  const Integer x = main->GetPrintAreaLeft(pageNo) + RFScreenToDeviceX(LeftMargin, main->Res);
  const Integer w = main->ClientWidth - RFScreenToDeviceX(LeftMargin + RightMargin, main->Res);
  canvas->MoveTo(x + half, y - half);
  canvas->LineTo(x + (full ? w : w / 3) - h, y - half);
}

void TCustomPrintableRF::ApplyLayoutInfo(TRFLayoutInfo* layout) {
  TCustomRichFlow::ApplyLayoutInfo(layout);
  TCustomMainPtblRFData* data = MainData();
  // Both conditions must hold; otherwise number and level fall back to -1, so values of a part
  // laid out earlier do not linger.
  const bool continues = layout->FirstParaCut != 0 && layout->CutParaListNo >= 0;
  data->State[dsContinuesList] = continues;
  data->CutParaListNo = continues ? layout->CutParaListNo : -1;
  data->CutParaLevel = continues ? layout->CutParaLevel : -1;
  data->State[dsLastLineContinues] = layout->LastParaCut != 0;
}

TRichFlowRFData* TPrintableRF::CreateData() const { return new TPrintableRFData(const_cast<TPrintableRF*>(this)); }

// ---- the component --------------------------------------------------------------------------------------------

TCustomRFPrint::TCustomRFPrint(TComponent* owner) : TComponent(owner) {}

// Called from the constructor of TRFPrint and not from the base one: during base construction the
// virtual CreateRichFlow would reach the version that answers null.
void TCustomRFPrint::Init() {
  RichFlow = CreateRichFlow();
  RichFlow->PrintComponent = this;
  if (auto* parent = dynamic_cast<TWinControl*>(Owner()); parent && !ComponentState().Contains(csDesigning))
    RichFlow->SetParent(parent);
  PreviewCorrection = true;
  SetColorMode(rfcmPrinterColor);
}

void TCustomRFPrint::Loaded() {
  TComponent::Loaded();
  UpdatePaletteInfo();
}

TRFPrint::TRFPrint(TComponent* owner) : TCustomRFPrint(owner) { Init(); }

// The printable control may be gone already (its parent frees it first); its data is not touched here.
TRFPrint::~TRFPrint() { FreeMeasureCanvas(); }

TCustomPrintableRF* TRFPrint::CreateRichFlow() { return new TPrintableRF(this); }

namespace {

// A copy of a document's items through RFF.
void CopyDocument(TCustomRFData* source, TCustomRFData* target) {
  TMemoryStream stream;
  source->SaveRFFToStream(&stream, nullptr);
  // Saving leaves the position at the end of the stream; loading has to start at its beginning.
  stream.SetPosition(0);
  target->Clear();
  target->LoadRFFFromStream(&stream, nullptr);
}

}  // namespace

void TRFPrint::AssignSource(TCustomRichFlow* source) {
  RichFlow->Clear();
  RichFlow->SetStyle(source->Style());
  RichFlow->SetColor(source->GetColor());
  // the copy finds the image lists and bodiless controls as the source does
  RichFlow->OnRFFImageListNeeded = source->OnRFFImageListNeeded;
  RichFlow->OnRFFControlNeeded = source->OnRFFControlNeeded;
  CopyDocument(source->RFData(), RichFlow->RFData());
  // The printed background is the control's own copy: scrolling tiles print as plain tiles.
  TRFBackground* back = RichFlow->Background();
  back->Style = source->Background()->Style == bsTiledAndScrolled ? bsTiled : source->Background()->Style;
  back->AssignImage(source->Background()->GetImage(), RichFlow->RFData(), true);
  // An empty collection makes PagesCount answer 0, so PrintPages formats the new document instead
  // of printing old pages.
  Data()->Pages = std::make_unique<TRFPageCollection>();
  if (const TCustomRFDocParameters* page = source->RFData()->GetDocParameters(false)) SetPage(page->GetPageTwips());
}

void TRFPrint::SetPage(const TRFPageTwips& page) {
  TPrintableRF* p = Printable();
  p->PaperWidthTw = page.PaperWidth;
  p->PaperHeightTw = page.PaperHeight;
  p->LeftMarginTw = page.LeftMargin;
  p->RightMarginTw = page.RightMargin;
  p->TopMarginTw = page.TopMargin;
  p->BottomMarginTw = page.BottomMargin;
  // Twips to whole millimetres, rounded: 1440 twips are 25.4 mm and give 25. The exact twips are
  // kept beside them.
  const auto mm = [](Integer twips) { return MulDiv(twips, 127, 7200); };
  p->LeftMarginMM = mm(page.LeftMargin);
  p->RightMarginMM = mm(page.RightMargin);
  p->TopMarginMM = mm(page.TopMargin);
  p->BottomMarginMM = mm(page.BottomMargin);
  p->MirrorMargins = page.MirrorMargins;
  // the text begins at the page's margins, without the control's own
  p->LeftMargin = p->RightMargin = p->TopMargin = p->BottomMargin = 0;
}

namespace {
// The document's paper for the printer: upright, laid down when it is wider than high.
void UsePaper(const TPrintableRF& p) {
  // Without a paper size from the document the printer's own settings stand.
  if (p.PaperWidthTw <= 0 || p.PaperHeightTw <= 0) return;
  // Twips to tenths of a millimetre: 12240 gives 2159. A page of 15840 by 12240 is thus set as
  // paper 2159 by 2794 with landscape orientation.
  const auto tenths = [](Integer twips) { return MulDiv(twips, 127, 720); };
  const Integer w = tenths(p.PaperWidthTw), h = tenths(p.PaperHeightTw);
  Printer()->SetPaperSize(std::min(w, h), std::max(w, h));
  Printer()->SetOrientation(w > h ? poLandscape : poPortrait);
}
}  // namespace

TOwned<TRectPtblRFData> TRFPrint::MakeRectData(TCustomRichFlow* source) {
  // A null source gives null data, which is how SetHeader and SetFooter take a header or footer
  // away.
  if (!source) return nullptr;
  TOwned<TRectPtblRFData> data(new TRectPtblRFData(RichFlow, Data()));
  CopyDocument(source->RFData(), data.get());
  return data;
}

void TRFPrint::SetHeader(TCustomRichFlow* source) { Data()->Header = MakeRectData(source); }
void TRFPrint::SetFooter(TCustomRichFlow* source) { Data()->Footer = MakeRectData(source); }

void TRFPrint::FreeMeasureCanvas() {
  // The canvas lets go of the context before either is destroyed, so it is not left holding a
  // deleted handle.
  if (measureCanvas_) measureCanvas_->SetHandle(nullptr);
  measureCanvas_.reset();
  if (measureDC_) DeleteDC(measureDC_);
  measureDC_ = nullptr;
}

// The caller owns the context and has to delete it, as FreeMeasureCanvas does. The device mode
// stays locked just for the call that reads it.
HDC GetPrinterDC() {
  AnsiString device, driver, port;
  HGLOBAL mode = nullptr;
  Printer()->GetPrinter(device, driver, port, mode);
  auto* dm = mode ? static_cast<DEVMODEA*>(GlobalLock(mode)) : nullptr;
  HDC dc = CreateDCA(driver.c_str(), device.c_str(), port.c_str(), dm);
  if (dm) GlobalUnlock(mode);
  return dc;
}

TBitmap* TCustomPrintableRF::GetPrintedControlImage(TControl* control) {
  if (!PrintComponent || !PrintComponent->OnPrintComponent) return GetControlImage(control);
  TBitmap* image = nullptr;
  PrintComponent->OnPrintComponent(PrintComponent, control, image);
  // With a handler its answer stands, even when it leaves the image null.
  return image;
}

void TCustomPrintableRF::AddFootnote(TRFFootnoteItemInfo* item) {
  if (!item->NoteDocument) return;
  TCustomMainPtblRFData* main = MainData();
  auto note = std::make_unique<TRFFootnotePtblRFData>(this, main);
  note->FootnoteItem = item;
  CopyDocument(item->NoteDocument.get(), note.get());
  // The width comes before ForceFormat because the line breaks depend on it; it is kept at 1 or
  // more for margins wider than the page.
  note->RectWidth = std::max<Integer>(1, main->ClientWidth - RFScreenToDeviceX(LeftMargin + RightMargin, main->Res));
  note->ForceFormat(0);
  NoteLookup.insert(std::lower_bound(NoteLookup.begin(), NoteLookup.end(), item,
                                     [](const TRFFootnotePtblRFData* d, const TRFFootnoteItemInfo* i) {
                                       return std::less<const void*>()(d->FootnoteItem, i);
                                     }),
                    note.get());
  // Moving the owner does not move the document, so the pointer just put into the lookup stays
  // valid.
  NoteDocuments.push_back(std::move(note));
}

void TRFPrint::BuildFootnotes() {
  TPrintableRFData* main = Data();
  RichFlow->NoteSeparatorHeight = RFScreenToDeviceY(8, main->Res);
  // At least one device pixel, so that the line does not vanish after scaling.
  RichFlow->NoteSeparatorPenWidth = std::max<Integer>(1, RFScreenToDeviceY(1, main->Res));
  // the printed tables added the footnotes of their cells while the document was formatted
  for (int i = 0; i < main->ItemCount(); ++i)
    if (auto* item = dynamic_cast<TRFFootnoteItemInfo*>(main->GetItem(i))) RichFlow->AddFootnote(item);
}

void TRFPrint::Paginate() {
  TPrintableRFData* main = Data();
  main->Pages = std::make_unique<TRFPageCollection>();
  TRFPaginationState state;
  // Each round starts with the full page height and no footnotes, and goes on from the draw item
  // where the last one stopped. The body runs once even for a document without draw items.
  do {
    state.PageHeight = main->ClientHeight;
    state.Footnotes.reset();
    PaginateRFData(main, state);
  } while (state.DrawIndex < main->DrawItems()->Count());
}

int TRFPrint::FormatPages() {
  TPrintableRFData* main = Data();
  // The data drops its pointer before the canvas it points to is freed.
  main->MeasureCanvas = nullptr;
  FreeMeasureCanvas();
  // The context is made from the printer's device mode, so the paper has to be set first.
  UsePaper(*Printable());
  measureDC_ = GetPrinterDC();
  if (!measureDC_) throw ERichFlowError("No printer is available");
  measureCanvas_.reset(new TCanvas);
  measureCanvas_->SetHandle(measureDC_);
  main->MeasureCanvas = measureCanvas_.get();
  main->PrepareForPrinting();
  // Formatting adds the notes of table cells, so the old notes are cleared before it and not
  // after.
  RichFlow->ClearNotes();
  main->ForceFormat(0);
  BuildFootnotes();
  Paginate();
  return PagesCount();
}

int TRFPrint::PagesCount() const { return Data()->Pages ? Data()->Pages->Count() : 0; }

void TRFPrint::DrawPage(int pageNo, TCanvas* canvas, bool preview) {
  Data()->CheckPageNo(pageNo);
  canvas->Font()->SetPixelsPerInch(GetDeviceCaps(canvas->Handle(), LOGPIXELSY));
  Data()->DrawPage(pageNo, canvas, preview, PreviewCorrection);
}

void TRFPrint::PrintPages(int first, int last, const AnsiString& title, int copies) {
  if (PagesCount() == 0) FormatPages();
  if (first <= 0) first = 1;
  if (last <= 0 || last > PagesCount()) last = PagesCount();
  // Checked before BeginDoc, so a wrong first page does not start a print job.
  Data()->CheckPageNo(first);
  TPrinter* printer = Printer();
  printer->Title = title;
  printer->SetCopies(copies);
  printer->BeginDoc();
  try {
    for (int page = first; page <= last; ++page) {
      // BeginDoc already opened the first page.
      if (page > first) printer->NewPage();
      if (OnSendingToPrinter) OnSendingToPrinter(RichFlow, page, rfpsProceeding);
      DrawPage(page, printer->Canvas(), false);
    }
  } catch (...) {
    // The job is discarded and the exception passed on; the finished event is then not sent.
    printer->Abort();
    throw;
  }
  printer->EndDoc();
  if (OnSendingToPrinter) OnSendingToPrinter(RichFlow, last, rfpsFinished);
}

}  // namespace qz
