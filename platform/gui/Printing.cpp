// Printer device contexts: the GDI calls drawing into the pages of a PDF, made in memory and written to its file
// at the document's end through SaveFileReplacing.
#include "platform/gui/GdiQt.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileReplacing.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <cmath>
#include <utility>

namespace qz {

// Keeps a print job in one PrinterDevice: SetUpPrinter fixes resolution, paper and offset, and
// PrinterCaps reports them. StartDocA stacks a memory buffer, a PDF writer and a painter on each
// other, and CloseDocument takes them down in reverse. The calls must come as StartDocA, StartPage
// for each page, then EndDoc or AbortDoc, and only EndDoc writes the file.
PrinterDevice::PrinterDevice() = default;

PrinterDevice::~PrinterDevice() {
  // The painter has to end while the writer it draws on still exists.
  if (painter.isActive()) painter.end();
}

void SetUpPrinter(PrinterDevice& printer, const DEVMODEA* devMode) {
  const DEVMODEA defaults;
  const DEVMODEA& dm = devMode ? *devMode : defaults;
  printer.dpi = dm.dmYResolution > 0 ? dm.dmYResolution : 600;
  // Converts tenths of a millimetre, 254 to the inch: 2100 at 600 dpi gives 4961 pixels, and 2970
  // gives 7016.
  const auto pixels = [&](short tenthsMM) { return static_cast<int>(std::lround(tenthsMM * printer.dpi / 254.0)); };
  QSize size(pixels(dm.dmPaperWidth > 0 ? dm.dmPaperWidth : 2100), pixels(dm.dmPaperLength > 0 ? dm.dmPaperLength : 2970));
  if (dm.dmOrientation == DMORIENT_LANDSCAPE) size.transpose();
  printer.physical = size;
  // Runs after the turn to landscape, so the limit of a quarter page applies to the sides as they
  // lie. On a page of 4961x7016 the offsets end at 1240 and 1754.
  printer.offset = QPoint(std::clamp(dm.dmPhysicalOffsetX, 0, size.width() / 4),
                          std::clamp(dm.dmPhysicalOffsetY, 0, size.height() / 4));
}

int PrinterCaps(const PrinterDevice& printer, int index) {
  const QSize printable = printer.Printable();
  switch (index) {
    case TECHNOLOGY: return DT_RASPRINTER;
    case HORZRES:
    case DESKTOPHORZRES: return printable.width();
    case VERTRES:
    case DESKTOPVERTRES: return printable.height();
    // Back from pixels to millimetres: 4961 at 600 dpi gives 210.
    case HORZSIZE: return static_cast<int>(std::lround(printable.width() * 25.4 / printer.dpi));
    case VERTSIZE: return static_cast<int>(std::lround(printable.height() * 25.4 / printer.dpi));
    case PHYSICALWIDTH: return printer.physical.width();
    case PHYSICALHEIGHT: return printer.physical.height();
    case PHYSICALOFFSETX: return printer.offset.x();
    case PHYSICALOFFSETY: return printer.offset.y();
    case LOGPIXELSX:
    case LOGPIXELSY: return printer.dpi;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS:
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case ASPECTX:
    case ASPECTY: return printer.dpi;
    // The diagonal of a square inch in pixels, 849 at 600 dpi.
    case ASPECTXY: return static_cast<int>(std::lround(printer.dpi * std::sqrt(2.0)));
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case COLORRES: return 24;
    default: return 0;
  }
}

namespace {

// Gives null for a context that is not a printer's, which the calls below answer with SP_ERROR.
PrinterDevice* PrinterOf(HDC dc) {
  auto* d = DcOf(dc);
  return d ? d->printer.get() : nullptr;
}

// Ends the document's painter; the writer finishes the PDF in memory.
bool CloseDocument(PrinterDevice& printer) {
  const bool ok = printer.painter.end();
  printer.writer.reset();
  printer.buffer.reset();
  printer.pages = 0;
  return ok;
}

}  // namespace

int StartDocA(HDC dc, const DOCINFOA* info) {
  auto* printer = PrinterOf(dc);
  // Refuses a second document while one is open, and one without an output file name.
  if (!printer || printer->writer || !info || !info->lpszOutput || !*info->lpszOutput) return SP_ERROR;
  printer->output = info->lpszOutput;
  printer->pdf.clear();
  printer->buffer = std::make_unique<QBuffer>(&printer->pdf);
  printer->buffer->open(QIODevice::WriteOnly);
  printer->writer = std::make_unique<QPdfWriter>(printer->buffer.get());
  QPdfWriter& w = *printer->writer;
  w.setResolution(printer->dpi);
  // Page size in points, 72 to the inch: 4961 pixels at 600 dpi are 595.32 points. The orientation
  // stays Portrait because a landscape size has already been transposed.
  const QSizeF points(printer->physical.width() * 72.0 / printer->dpi, printer->physical.height() * 72.0 / printer->dpi);
  w.setPageLayout(QPageLayout(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch), QPageLayout::Portrait,
                              QMarginsF(0, 0, 0, 0)));
  if (info->lpszDocName) w.setTitle(QString::fromLocal8Bit(info->lpszDocName));
  if (!printer->painter.begin(&w)) {
    CloseDocument(*printer);
    return SP_ERROR;
  }
  // Moves the origin to the corner of the printable area, so drawing at (0,0) starts there.
  printer->painter.translate(printer->offset);
  return 1;
}

int StartPage(HDC dc) {
  auto* printer = PrinterOf(dc);
  if (!printer || !printer->painter.isActive()) return SP_ERROR;
  // The writer begins with a page; later pages are added.
  if (printer->pages++ > 0 && !printer->writer->newPage()) return SP_ERROR;
  return 1;
}

int EndPage(HDC dc) {
  auto* printer = PrinterOf(dc);
  // Adds nothing to the PDF; the page break is made by the next StartPage.
  return printer && printer->painter.isActive() ? 1 : SP_ERROR;
}

int EndDoc(HDC dc) {
  auto* printer = PrinterOf(dc);
  if (!printer || !printer->writer) return SP_ERROR;
  if (!CloseDocument(*printer)) return SP_ERROR;
  // Moves the bytes out, so the device does not keep the document in memory after the save.
  const QByteArray pdf = std::exchange(printer->pdf, QByteArray());
  SaveFileReplacing(Utf8ToAnsi(printer->output), std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
  return 1;
}

int AbortDoc(HDC dc) {
  auto* printer = PrinterOf(dc);
  if (!printer || !printer->writer) return SP_ERROR;
  CloseDocument(*printer);
  // Drops the finished bytes; the output file is not touched, as nothing was written to it before
  // this point.
  printer->pdf.clear();
  return 1;
}

}  // namespace qz
