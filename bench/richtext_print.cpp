// The print component beside QTextDocument: 100 pages of text printed to a PDF file at 600 dpi (the document
// handed over, formatted at the printer's resolution, paginated and drawn), against QTextDocument::print
// onto a QPdfWriter of the same text. Goal: at most 1.5 times the peer's time.
#include "bench/SideBySide.h"
#include "bench/TextDocumentPeer.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Printers.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/tables/print/RFPrint.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace qz {
namespace {

constexpr int kParagraphs = 1790;  // about 100 A4 pages of 10-point Arial within 20 mm margins
// Off screen, set before anything starts the GUI.
const bool kOffscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;

std::string Paragraph(int n) {
  static const char* words[] = {"Rechnung", "the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog",
                                "Angebot", "printing", "of", "paragraphs"};
  std::string s;
  for (int i = 0; i < 40 + n % 30; ++i) s += std::string(i ? " " : "") + words[(n * 7 + i * 3) % 14];
  return s;
}

std::string OutputFile(const char* who) {
  return (std::filesystem::temp_directory_path() /
          ("qz-bench-print-" + std::string(who) + "-" + std::to_string(getpid()) + ".pdf"))
      .string();
}

// The page count that pdfinfo reads from the file.
int PdfPages(const std::string& file) {
  FILE* pipe = popen(("pdfinfo '" + file + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return 0;
  char line[256];
  int pages = 0;
  while (std::fgets(line, sizeof line, pipe))
    if (std::sscanf(line, "Pages: %d", &pages) == 1) break;
  pclose(pipe);
  return pages;
}

void BM_RFPrintToPdf(benchmark::State& state) {
  InitGui();
  RFRegisterItemClasses();
  TRFStyle style(nullptr);
  style.TextStyles()->GetItem(0)->FontName = "Arial";
  style.TextStyles()->GetItem(0)->Size = 10;
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  auto* source = new TCustomRichFlow(form.get());
  source->SetParent(form.get());
  source->SetStyle(&style);
  for (int i = 0; i < kParagraphs; ++i) source->AddTextNL(Paragraph(i), 0, 0, 0);
  auto* printer = new TPrinter;
  printer->FileName = OutputFile("ours");
  delete SetPrinter(printer);
  auto* print = new TRFPrint(form.get());
  int pages = 0;
  for (auto _ : state) {
    print->AssignSource(source);
    pages = print->FormatPages();
    print->Print("Benchmark", 1);
  }
  state.counters["pages"] = pages;
  form.reset();
  std::filesystem::remove(printer->FileName);
  delete SetPrinter(nullptr);
}
BENCHMARK(BM_RFPrintToPdf)->Unit(benchmark::kMillisecond);

void BM_QTextDocumentPrint(benchmark::State& state) {
  InitGui();
  QTextDocument doc;
  QFont font("Arial");
  font.setPointSize(10);
  doc.setDefaultFont(font);
  bench::AddPeerParagraphs(doc, kParagraphs, Paragraph);
  const QString file = QString::fromStdString(OutputFile("peer"));
  for (auto _ : state) {
    QPdfWriter writer(file);
    writer.setResolution(600);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    doc.print(&writer);  // lays out a copy on the writer's pages with margins of 2 cm
  }
  state.counters["pages"] = PdfPages(file.toStdString());
  std::filesystem::remove(file.toStdString());
}
BENCHMARK(BM_QTextDocumentPrint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_RFPrintToPdf", "BM_QTextDocumentPrint", "", true})
