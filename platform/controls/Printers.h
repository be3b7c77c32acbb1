// The printer object: documents drawn on its canvas become PDF files, replacing a file for the printer "PDF"
// once whole (EndDoc raises EFCreateError when it cannot) or handed to a print queue with "lp".
#pragma once

#include "platform/classes/Properties.h"
#include "platform/classes/StringLists.h"
#include "platform/controls/Graphics.h"
#include "platform/gui/Gdi.h"
#include "platform/os/GlobalMemory.h"
#include "platform/rtl/Exceptions.h"

namespace qz {

enum TPrinterOrientation : unsigned char { poPortrait, poLandscape };
QZ_ENUM_INFO(TPrinterOrientation, "poPortrait", "poLandscape")

QZ_DECLARE_EXCEPTION(EPrinter, Exception);

// The printers: "PDF" first, then the queues that "lpstat -e" lists (none when it fails). A queue job is
// the document's PDF given to "lp -d QUEUE -n COPIES -t TITLE FILE"; a failing lp fails EndDoc.
class TPrinter : public TObject {
  QZ_CLASS(TPrinter, TObject)

 public:
  static constexpr const char* PdfPrinter = "PDF";

  TPrinter();
  ~TPrinter() override;

  TStrings* Printers();
  void Refresh();  // reads the queues anew
  int PrinterIndex() const { return printerIndex_; }
  void SetPrinterIndex(int index);

  // The PDF file the printer "PDF" writes.
  AnsiString FileName;
  AnsiString Title;
  int Copies() const { return devMode_.dmCopies; }
  void SetCopies(int copies);
  TPrinterOrientation Orientation() const;
  void SetOrientation(TPrinterOrientation value);
  // The paper of later documents, upright, in tenths of a millimetre (the orientation lays it down).
  void SetPaperSize(int widthTenthsMM, int lengthTenthsMM);

  void BeginDoc();
  void NewPage();
  void EndDoc();
  void Abort();
  bool Printing() const { return printing_; }
  bool Aborted() const { return aborted_; }
  int PageNumber() const { return pageNumber_; }
  // The drawing area in device pixels.
  int PageWidth() { return GetDeviceCaps(Handle(), HORZRES); }
  int PageHeight() { return GetDeviceCaps(Handle(), VERTRES); }
  // The document's context while printing, else an information context of the printer.
  HDC Handle();
  TCanvas* Canvas();

  // The current printer as a device, a driver, a port and a device mode (a global block the printer owns).
  void GetPrinter(AnsiString& device, AnsiString& driver, AnsiString& port, HGLOBAL& deviceMode);
  // Settings for later documents: the physical offsets (device pixels) and the resolution.
  DEVMODEA& DeviceMode() { return devMode_; }

 private:
  void CheckPrinting(bool printing) const;
  bool IsQueue() const { return printerIndex_ > 0; }
  void FreeInfoDC();
  void FinishDocument();

  TOwned<TStringList> printers_;
  int printerIndex_ = 0;
  DEVMODEA devMode_;
  HGLOBAL devModeHandle_ = nullptr;
  HDC infoDC_ = nullptr, docDC_ = nullptr;
  TOwned<TCanvas> canvas_;
  AnsiString output_;
  bool printing_ = false, aborted_ = false;
  int pageNumber_ = 0;
};

// The process's printer, made on first use; SetPrinter puts another in its place and answers the old one.
TPrinter* Printer();
TPrinter* SetPrinter(TPrinter* printer);

}  // namespace qz
