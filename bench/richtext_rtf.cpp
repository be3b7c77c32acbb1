// Importing a 1 MB RTF of mixed formatting into a document (goal: under 100 ms), and the reader alone, beside
// QTextDocument's setHtml of the same content in one binary, and beside two converters run as processes: pandoc's
// RTF reader (goal: at least ten times faster) and a LibreOffice headless conversion (skipped when not installed).
#include "SideBySide.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Cp1252.h"
#include "richtext/model/RFData.h"
#include "richtext/model/RFItems.h"
#include "richtext/tables/rtf/RFRTF.h"

#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace qz;

void Setup() {
  // The initialiser of the static runs once, however many benchmarks call Setup. The platform
  // variable has to be set before InitGui reads it, and the last argument of 0 keeps a value
  // already given in the environment.
  static bool done = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitGui();
    RFRegisterItemClasses();
    return true;
  }();
  (void)done;
}

// The same paragraphs as RTF and as HTML: fonts, sizes, bold, italic, colours, umlauts, a Greek letter, indents,
// numbered paragraphs and hyperlinks.
struct TContent {
  std::string Rtf, Html;
};

const TContent& Megabyte() {
  static const TContent content = [] {
    TContent c;
    // The colour table begins with an empty entry, the default colour, so \cf1 is red and \cf2 is
    // blue. The override table ties \ls1 to the list with id 1, which the numbered paragraphs
    // below refer to.
    c.Rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times "
            "New Roman;}{\\f2\\fnil\\fcharset0 Tahoma;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
            "{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}"
            "\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\r\n";
    c.Html = "<html><body>";
    static const char* const fonts[] = {"Arial", "Times New Roman", "Tahoma"};
    // The length of the RTF alone ends the loop, so the HTML has the same number of paragraphs but
    // a size of its own. The RTF stops after the paragraph that takes it to 1,000,000 bytes or
    // beyond.
    for (int i = 0; c.Rtf.size() < 1000000; ++i) {
      const std::string n = std::to_string(i), size = std::to_string(9 + i % 4);
      const bool listed = i % 5 == 4;
      c.Rtf += "\\pard";
      // The layout changes with i % 3: centred, indented, plain. An indent of 720 twips is half an
      // inch, matching the 48 px in the HTML; the hanging first line and the tab stop exist only
      // in the RTF.
      c.Rtf += i % 3 == 0 ? "\\qc" : i % 3 == 1 ? "\\li720\\fi-360\\tx720" : "";
      if (listed) c.Rtf += "\\ls1";
      // \fs counts half points, so this is twice the size used for the HTML: i = 3 gives 24 here
      // and 12pt there.
      c.Rtf += "\\f" + std::to_string(i % 3) + "\\fs" + std::to_string(18 + 2 * (i % 4));
      c.Rtf += " Der Lohnanteil entsprechend \\'a7 35a Abs. 2 S. 2 EStG betr\\'e4gt {\\b [Summe total Netto]} \\'80, "
               "und enth\\'e4lt {\\i\\cf1 Steuer} {\\ul unterstrichen} \\u937? {\\cf2 Ende} "
               "{\\field{\\*\\fldinst HYPERLINK \"http://example.org/" + n + "\"}{\\fldrslt Verweis}} Zeile " + n +
               ".\\par\r\n";
      const std::string style = std::string("font-family:") + fonts[i % 3] + ";font-size:" + size + "pt" +
                                (i % 3 == 0 ? ";text-align:center" : i % 3 == 1 ? ";margin-left:48px" : "");
      // Every fifth paragraph is numbered, and in HTML each of them becomes an ordered list with a
      // single entry.
      c.Html += std::string(listed ? "<ol><li" : "<p") + " style=\"" + style +
                "\">Der Lohnanteil entsprechend § 35a Abs. 2 S. 2 EStG beträgt <b>[Summe total Netto]</b> €, und "
                "enthält <i><span style=\"color:#ff0000\">Steuer</span></i> <u>unterstrichen</u> Ω <span "
                "style=\"color:#0000ff\">Ende</span> <a href=\"http://example.org/" + n + "\">Verweis</a> Zeile " + n +
                "." + (listed ? "</li></ol>" : "</p>") + "\n";
    }
    c.Rtf += "}";
    c.Html += "</body></html>";
    return c;
  }();
  return content;
}

void BM_ImportRtf(benchmark::State& state) {
  Setup();
  const std::string& rtf = Megabyte().Rtf;
  int items = 0;
  for (auto _ : state) {
    // Style and document are new in each iteration because the import may add text and paragraph
    // styles. With a kept style, later runs would start with the styles of the first.
    TRFStyle style(nullptr);
    TRFDocument doc(&style);
    TRFRTFReaderProperties props;
    props.UnicodeMode = rfruMixed;
    props.TextStyleMode = props.ParaStyleMode = rfrsAddIfNeeded;
    TStringStream stream(rtf);
    int index = 0;
    // A failed import is reported as an error, so that the time of an incomplete run isn't taken
    // for a result.
    if (props.InsertFromStream(&stream, &doc, index) != rtf_err_OK) state.SkipWithError("the import failed");
    items = doc.ItemCount();
  }
  state.counters["items"] = items;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(rtf.size()));
}
BENCHMARK(BM_ImportRtf)->Unit(benchmark::kMillisecond);

void BM_ReadRtf(benchmark::State& state) {
  const std::string& rtf = Megabyte().Rtf;
  for (auto _ : state) {
    // The reader runs without a document. The handler below only adds up the lengths of the texts
    // it is handed, so the time covers the parsing and not the building of items.
    TRFRTFReader reader(nullptr);
    std::size_t chars = 0;
    reader.OnNewText = [&chars](TObject*, const AnsiString& text, TRFRTFPosition) { chars += text.size(); };
    TStringStream stream(rtf);
    reader.ReadFromStream(&stream);
    benchmark::DoNotOptimize(chars);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(rtf.size()));
}
BENCHMARK(BM_ReadRtf)->Unit(benchmark::kMillisecond);

void BM_QTextDocumentSetHtml(benchmark::State& state) {
  Setup();
  // The conversion to Qt's UTF-16 string is done ahead of the loop, which leaves parsing and
  // document building to be timed.
  const QString html = QString::fromUtf8(Megabyte().Html.c_str());
  for (auto _ : state) {
    QTextDocument doc;
    doc.setHtml(html);
    benchmark::DoNotOptimize(doc.blockCount());
  }
}
BENCHMARK(BM_QTextDocumentSetHtml)->Unit(benchmark::kMillisecond);

// The RTF in a file for the converters run as processes.
std::string RtfFile() {
  static const std::string name = [] {
    // The file goes to the directory in TMPDIR, or to /tmp when that isn't set. It is written on
    // the first call only, and later calls return the stored path.
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_rtf_1mb.rtf";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(Megabyte().Rtf.data(), 1, Megabyte().Rtf.size(), f);
      std::fclose(f);
    }
    return path;
  }();
  return name;
}

void RunProcess(benchmark::State& state, const char* program, const std::string& command) {
  // The shell's "command -v" fails for a program that can't be found. The benchmark is then
  // skipped with a message, and the other benchmarks still run.
  if (std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) != 0) {
    state.SkipWithError((std::string(program) + " is not installed").c_str());
    return;
  }
  // The file is fetched before the loop, so writing it isn't timed. The loop itself measures
  // complete processes, including their start.
  const std::string file = RtfFile();
  for (auto _ : state)
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) state.SkipWithError("the conversion failed");
}

void BM_PandocProcess(benchmark::State& state) {
  RunProcess(state, "pandoc", "pandoc -f rtf -t plain -o /dev/null " + RtfFile());
}
// The count is fixed at three because each iteration starts a whole process. The converter's work
// shows in the wall time, not in the CPU time of this thread.
BENCHMARK(BM_PandocProcess)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LibreOfficeProcess(benchmark::State& state) {
  // The converted text goes to a fixed directory under /tmp, whatever TMPDIR says.
  RunProcess(state, "soffice", "soffice --headless --convert-to txt --outdir /tmp/bench_rtf_out " + RtfFile());
}
BENCHMARK(BM_LibreOfficeProcess)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The import is set against three peers, the bare reader only against setHtml. A converter that
// isn't installed leaves its pair without a time for the peer.
QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_ImportRtf", "BM_QTextDocumentSetHtml", ""}, {"BM_ReadRtf", "BM_QTextDocumentSetHtml", ""},
                           {"BM_ImportRtf", "BM_PandocProcess", ""}, {"BM_ImportRtf", "BM_LibreOfficeProcess", ""})
