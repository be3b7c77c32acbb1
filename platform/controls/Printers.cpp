/*
 * Turns drawing on a canvas into a PDF, written to a chosen file or to a temporary one that is
 * passed to a print queue with lp. BeginDoc opens the document's context and gives it to the
 * canvas, NewPage moves on, and EndDoc or Abort closes it through FinishDocument. The settings
 * live in devMode_, from which each context is created, so their setters refuse to run during a
 * document. Outside a document an information context, made on demand, serves for measuring.
 */
#include "platform/controls/Printers.h"

#include "platform/os/Process.h"
#include "platform/os/SystemInfo.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace qz {

namespace {

const AnsiString SPrinting = "Es wird bereits gedruckt"_a;
const AnsiString SNotPrinting = "Der Drucker druckt gerade nicht"_a;
const AnsiString SPrinterIndexError = "Druckerindex außerhalb des Bereichs"_a;
const AnsiString SNoPdfFileName = "Kein Dateiname für die PDF-Ausgabe"_a;
const AnsiString SStartDocFailed = "Das Dokument '%s' kann nicht begonnen werden"_a;
const AnsiString SEndDocFailed = "Das Dokument '%s' kann nicht abgeschlossen werden"_a;
const AnsiString SLpFailed = "Der Druckauftrag für '%s' wurde abgewiesen (lp: %d)"_a;

// Takes its context from the printer when it needs one, so it gets the document's while printing
// and the information context otherwise.
class TPrinterCanvas : public TCanvas {
  QZ_CLASS(TPrinterCanvas, TCanvas)

 public:
  explicit TPrinterCanvas(TPrinter* printer) : printer_(printer) {}

 protected:
  void CreateHandle() override { SetHandle(printer_->Handle()); }

 private:
  TPrinter* printer_;
};

// A fresh file name for a queue job's PDF in the temporary folder.
AnsiString TempPdf() {
  char folder[MAX_PATH + 1] = {};
  GetTempPath(sizeof folder, folder);
  std::string path = AnsiToUtf8(folder) + "qz-print-XXXXXX.pdf";
  // mkstemps creates the file and fills in the X's; 4 is the length of ".pdf", which stays at the
  // end. Only the name is needed, so the descriptor is closed at once.
  const int fd = mkstemps(path.data(), 4);
  if (fd >= 0) close(fd);
  return Utf8ToAnsi(path);
}

}  // namespace

// The device name matches printerIndex_ 0, the PDF printer.
TPrinter::TPrinter() : printers_(new TStringList) { std::strcpy(devMode_.dmDeviceName, PdfPrinter); }

// Abort still needs the canvas, so it comes first; the canvas then goes before the information
// context it may hold.
TPrinter::~TPrinter() {
  if (printing_) Abort();
  canvas_.reset();
  FreeInfoDC();
  if (devModeHandle_) GlobalFree(devModeHandle_);
}

TStrings* TPrinter::Printers() {
  // Refresh adds at least the PDF printer, so a count of 0 means that the list has not been read
  // yet.
  if (printers_->Count() == 0) Refresh();
  return printers_.get();
}

// Takes one queue name from each line: "Laser\nFoto\r\n" gives PDF, Laser, Foto. A queue that is
// itself called PDF is left out, since that name belongs to index 0.
void TPrinter::Refresh() {
  printers_->Clear();
  printers_->Add(PdfPrinter);
  AnsiString queues;
  if (RunProcess("lpstat", {"-e"}, &queues) != 0) return;
  std::size_t start = 0;
  while (start < queues.size()) {
    std::size_t end = queues.find('\n', start);
    if (end == AnsiString::npos) end = queues.size();
    AnsiString name = queues.substr(start, end - start);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
    if (!name.empty() && name != PdfPrinter) printers_->Add(name);
    start = end + 1;
  }
}

void TPrinter::SetPrinterIndex(int index) {
  CheckPrinting(false);
  // Printers() fills the list if need be, so printers_ can be read directly below.
  if (index < 0 || index >= Printers()->Count()) throw EPrinter(SPrinterIndexError);
  printerIndex_ = index;
  // One byte stays free for the closing null that the memset leaves. The old information context
  // belongs to the previous printer and is dropped.
  const AnsiString name = printers_->Strings(index).substr(0, sizeof devMode_.dmDeviceName - 1);
  std::memset(devMode_.dmDeviceName, 0, sizeof devMode_.dmDeviceName);
  std::memcpy(devMode_.dmDeviceName, name.data(), name.size());
  FreeInfoDC();
}

void TPrinter::SetCopies(int copies) {
  CheckPrinting(false);
  devMode_.dmCopies = static_cast<short>(std::clamp(copies, 1, 999));
}

TPrinterOrientation TPrinter::Orientation() const {
  return devMode_.dmOrientation == DMORIENT_LANDSCAPE ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation value) {
  CheckPrinting(false);
  devMode_.dmOrientation = value == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  FreeInfoDC();
}

void TPrinter::SetPaperSize(int widthTenthsMM, int lengthTenthsMM) {
  CheckPrinting(false);
  // The fields are shorts, hence the limit of 32767. A4 is 2100 by 2970.
  devMode_.dmPaperWidth = static_cast<short>(std::clamp(widthTenthsMM, 1, 32767));
  devMode_.dmPaperLength = static_cast<short>(std::clamp(lengthTenthsMM, 1, 32767));
  FreeInfoDC();
}

// The argument is the state the caller needs; the message names the opposite state, the one found.
void TPrinter::CheckPrinting(bool printing) const {
  if (printing_ != printing) throw EPrinter(printing ? SNotPrinting : SPrinting);
}

void TPrinter::FreeInfoDC() {
  if (!infoDC_) return;
  // The canvas must let go of the context before it is deleted. While printing it holds docDC_
  // instead and is left alone.
  if (canvas_ && !printing_) canvas_->SetHandle(nullptr);
  DeleteDC(infoDC_);
  infoDC_ = nullptr;
}

HDC TPrinter::Handle() {
  if (docDC_) return docDC_;
  if (!infoDC_) infoDC_ = CreateDCA(nullptr, devMode_.dmDeviceName, nullptr, &devMode_);
  return infoDC_;
}

TCanvas* TPrinter::Canvas() {
  if (!canvas_) canvas_.reset(new TPrinterCanvas(this));
  return canvas_.get();
}

void TPrinter::GetPrinter(AnsiString& device, AnsiString& driver, AnsiString& port, HGLOBAL& deviceMode) {
  device = devMode_.dmDeviceName;
  driver = "qzpdf";
  port = IsQueue() ? AnsiString("lp:") + device : AnsiString("FILE:");
  // The block is allocated once and filled anew at each call, so the handle stays the same until
  // the destructor frees it.
  if (!devModeHandle_) devModeHandle_ = GlobalAlloc(GHND, sizeof(DEVMODEA));
  if (auto* p = static_cast<DEVMODEA*>(GlobalLock(devModeHandle_))) {
    *p = devMode_;
    GlobalUnlock(devModeHandle_);
  }
  deviceMode = devModeHandle_;
}

void TPrinter::BeginDoc() {
  CheckPrinting(false);
  if (!IsQueue() && FileName.empty()) throw EPrinter(SNoPdfFileName);
  output_ = IsQueue() ? TempPdf() : FileName;
  docDC_ = CreateDCA(nullptr, devMode_.dmDeviceName, nullptr, &devMode_);
  DOCINFOA doc;
  doc.lpszDocName = Title.c_str();
  // Must live until StartDocA returns, because doc points into it.
  const std::string file = AnsiToUtf8(output_);
  doc.lpszOutput = file.c_str();
  // printing_ is set only after both calls succeed, so a failure leaves the printer idle; the
  // temporary file of a queue job is removed, a file named by the user is not.
  if (!docDC_ || StartDocA(docDC_, &doc) <= 0 || StartPage(docDC_) <= 0) {
    if (docDC_) DeleteDC(docDC_);
    docDC_ = nullptr;
    if (IsQueue()) std::remove(file.c_str());
    throw EPrinter(Format(SStartDocFailed, {Title}));
  }
  printing_ = true;
  aborted_ = false;
  pageNumber_ = 1;
  Canvas()->SetHandle(docDC_);
}

void TPrinter::NewPage() {
  CheckPrinting(true);
  Canvas()->Refresh();
  EndPage(docDC_);
  StartPage(docDC_);
  ++pageNumber_;
}

// The canvas is detached before its context is deleted. pageNumber_ keeps its last value until the
// next BeginDoc.
void TPrinter::FinishDocument() {
  Canvas()->SetHandle(nullptr);
  DeleteDC(docDC_);
  docDC_ = nullptr;
  printing_ = false;
}

void TPrinter::EndDoc() {
  CheckPrinting(true);
  Canvas()->Refresh();
  EndPage(docDC_);
  bool written = false;
  try {
    // Qualified because the plain name would find this method instead of the GDI function.
    written = ::qz::EndDoc(docDC_) > 0;
  } catch (...) {  // the file cannot be written: the message names it
    FinishDocument();
    throw;
  }
  // Runs before any error is raised, so the printer is ready for another document even after a
  // failure.
  FinishDocument();
  if (!written) throw EPrinter(Format(SEndDocFailed, {Title}));
  if (!IsQueue()) return;
  const std::string file = AnsiToUtf8(output_);
  const int code = RunProcess("lp", {"-d", devMode_.dmDeviceName, "-n", IntToStr(Copies()), "-t", Title, output_});
  // Done before the exit code is judged, so a job that lp rejects leaves no file behind.
  std::remove(file.c_str());
  if (code != 0) throw EPrinter(Format(SLpFailed, {Title, code}));
}

void TPrinter::Abort() {
  CheckPrinting(true);
  Canvas()->Refresh();
  AbortDoc(docDC_);
  FinishDocument();
  aborted_ = true;
}

namespace {
TOwned<TPrinter>& ThePrinter() {
  // Made at the first call, so it is ready whichever source asks first.
  static TOwned<TPrinter> printer;
  return printer;
}
}  // namespace

TPrinter* Printer() {
  if (!ThePrinter()) ThePrinter().reset(new TPrinter);
  return ThePrinter().get();
}

// release keeps reset from destroying the old printer, which now belongs to the caller. After a
// null argument, Printer() makes a new one.
TPrinter* SetPrinter(TPrinter* printer) {
  TPrinter* old = ThePrinter().release();
  ThePrinter().reset(printer);
  return old;
}

}  // namespace qz
