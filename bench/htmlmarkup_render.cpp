// The markup renderer beside QTextDocument on equivalent HTML, in one binary: painting the statement
// form's first label text at 574 pixels (goal: under 100 µs), and measuring 1,000 grid header texts
// (goal: under 10 ms); neither should be slower than QTextDocument.
#include "SideBySide.h"
#include "htmlmarkup/HTMLMarkup.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"

#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace qz;

// Feeds the same text to two renderers, with Setup run first so that the GUI is ready before a
// bitmap or document is made. The label pair draws into an image allocated once, while the text is
// handed over afresh in each iteration; the header pair draws nothing and keeps the largest width.
// Conversions to each side's string type are done before the loops and are not timed.
constexpr int kWidth = 574, kHeight = 44;

const char* kLabel =
    "<B><FONT size=\"10\">Diese Funktion erstellt den gesetzlichen Hinweis entsprechend § 35a</b><br>Sie müssen "
    "diese Liste im Allgemeinen nur einmal ausfüllen, sämtliche Angaben werden automatisch wieder hergestellt.";
// Properly nested twin of kLabel: the 10-point span closes before the bold ends and opens again
// for the second line, where kLabel leaves its FONT tag open over both.
const char* kLabelHtml =
    "<b><span style=\"font-size:10pt\">Diese Funktion erstellt den gesetzlichen Hinweis entsprechend § 35a</span></b>"
    "<br><span style=\"font-size:10pt\">Sie müssen diese Liste im Allgemeinen nur einmal ausfüllen, sämtliche "
    "Angaben werden automatisch wieder hergestellt.</span>";

void Setup() {
  // The static's initialiser runs once, however often the benchmarks call Setup.
  static bool done = [] {
    // Must come before InitGui, since Qt picks its platform plugin when the application starts;
    // the final 0 keeps a value the caller has set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitGui();
    return true;
  }();
  (void)done;
}

std::vector<AnsiString> Headers() {
  std::vector<AnsiString> headers;
  // Index 0 gives "<B>§ 35a</B> Anhaken 0" and index 1 gives "<B>Artikel 1</B>", so half the
  // headers change style in mid-text.
  for (int i = 0; i < 1000; ++i)
    headers.push_back(i % 2 ? "<B>Artikel " + IntToStr(i) + "</B>" : "<B>§ 35a</B> Anhaken "_a + IntToStr(i));
  return headers;
}

void BM_LabelPaint_Markup(benchmark::State& state) {
  Setup();
  TBitmap bitmap;
  bitmap.SetSize(kWidth, kHeight);
  const AnsiString text = Utf8ToAnsi(kLabel);
  for (auto _ : state) {
    // Fresh in each pass, because the renderer writes results such as ExtentY back into it.
    TMarkupParams p;
    p.Profile = TMarkupProfile::Label;
    p.Bounds = {0, 0, kWidth, kHeight};
    RenderMarkup(bitmap.Canvas(), text, p);
    benchmark::DoNotOptimize(p.ExtentY);
  }
}
BENCHMARK(BM_LabelPaint_Markup)->Unit(benchmark::kMicrosecond);

void BM_LabelPaint_QTextDocument(benchmark::State& state) {
  Setup();
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  const QString html = QString::fromUtf8(kLabelHtml);
  for (auto _ : state) {
    // Built inside the loop so that parsing the HTML is timed too.
    QTextDocument doc;
    doc.setDefaultFont(QFont("Tahoma", 8));
    doc.setHtml(html);
    doc.setTextWidth(kWidth);
    QPainter painter(&image);
    doc.drawContents(&painter, QRectF(0, 0, kWidth, kHeight));
  }
}
BENCHMARK(BM_LabelPaint_QTextDocument)->Unit(benchmark::kMicrosecond);

void BM_Headers_Markup(benchmark::State& state) {
  Setup();
  TBitmap bitmap;
  bitmap.SetSize(8, 8);
  const std::vector<AnsiString> headers = Headers();
  for (auto _ : state) {
    int width = 0;
    for (const AnsiString& h : headers) {
      TMarkupParams p;
      // Bounds this wide with wrapping off let ExtentX report the natural width of the text.
      p.Bounds = {0, 0, 65535, 65535};
      p.WrapWords = false;
      p.MeasureOnly = true;
      RenderMarkup(bitmap.Canvas(), h, p);
      width = std::max(width, p.ExtentX);
    }
    benchmark::DoNotOptimize(width);
  }
}
BENCHMARK(BM_Headers_Markup)->Unit(benchmark::kMillisecond);

void BM_Headers_QTextDocument(benchmark::State& state) {
  Setup();
  std::vector<QString> headers;
  for (const AnsiString& h : Headers())
    headers.push_back(QString::fromStdString(AnsiToUtf8(StringReplace(StringReplace(h, "<B>", "<b>", rfReplaceAll),
                                                                      "</B>", "</b>", rfReplaceAll))));
  for (auto _ : state) {
    double width = 0;
    for (const QString& h : headers) {
      QTextDocument doc;
      doc.setDefaultFont(QFont("Tahoma", 8));
      doc.setHtml(h);
      // With no text width set, idealWidth is the unwrapped width, the counterpart of ExtentX.
      width = std::max(width, doc.idealWidth());
    }
    benchmark::DoNotOptimize(width);
  }
}
BENCHMARK(BM_Headers_QTextDocument)->Unit(benchmark::kMillisecond);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_LabelPaint_Markup", "BM_LabelPaint_QTextDocument"},
                           {"BM_Headers_Markup", "BM_Headers_QTextDocument"})
