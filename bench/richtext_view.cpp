// Formatting a long document beside QTextDocument laying out the same text as HTML (goal: at most 1.5 times
// its time), and reformatting one paragraph in place (goal: under 1 ms whatever the length).
#include "bench/SideBySide.h"
#include "platform/controls/Graphics.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFParaStyles.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/view/format/CRFFData.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <string>

namespace qz {
namespace {

constexpr int kParagraphs = 12000;  // about 1,000 pages of 600-pixel lines
constexpr int kWidth = 600;

// Gives the formatter a fixed environment without a window: constant sizes and margins, scroll and
// resize requests that do nothing, and a tiny bitmap whose canvas serves for measuring. The
// margins of 5 on both sides leave 590 of the 600 pixels for text, the width the QTextDocument
// peer gets.
class TBenchData : public TCustomRFFormattedData {
 public:
  explicit TBenchData(TRFStyle* style) : style_(style) { bitmap_.SetSize(10, 10); }
  // Clears here while the overrides and the bitmap still exist; in the base destructor virtual
  // calls would no longer reach this class.
  ~TBenchData() override { Clear(); }
  TRFOptions Options = 0;  // a font cache measuring on the canvas itself unless formatting is fast
  TRFOptions GetOptions() override { return Options; }
  TRFBiDiMode GetBiDiMode() override { return rfbdUnspecified; }
  TRFStyle* GetRFStyle() override { return style_; }
  TRFDocumentFlags GetDocumentFlags() override { return dfUseStylePPI | dfTrimSpaces; }
  void SetDocumentFlags(TRFDocumentFlags) override {}
  Integer GetAreaWidth() override { return kWidth; }
  Integer GetAreaHeight() override { return 800; }
  Integer GetLeftMargin() override { return 5; }
  Integer GetRightMargin() override { return 5; }
  Integer GetTopMargin() override { return 5; }
  Integer GetBottomMargin() override { return 5; }
  Integer GetMinTextWidth() override { return 0; }
  Integer GetMaxTextWidth() override { return 0; }
  Integer GetWidth() override { return kWidth; }
  Integer GetHeight() override { return 800; }
  void SetDocumentAreaSize(Integer, Integer, bool) override {}
  void AdjustVScrollUnits() override {}
  void ScrollTo(Integer, bool) override {}
  void HScrollTo(Integer) override {}
  Integer GetVSmallStep() override { return 10; }
  TCanvas* GetCanvas() override { return bitmap_.Canvas(); }
  Integer GetVOffs() override { return VOffs; }
  // The scroll position handed to the formatter. The document is shared, so whoever changes this
  // sets it back to 0.
  Integer VOffs = 0;
  // Sets the selection fields directly, in draw item numbers rather than item numbers. Nothing
  // checks the range or swaps the ends, so first must not lie after last and both must exist.
  void SelectRange(int first, int last) {
    FSelStartNo = first;
    FSelStartOffs = 2;
    FSelEndNo = last;
    FSelEndOffs = 2;
  }

 private:
  TRFStyle* style_;
  TBitmap bitmap_;
};

std::string Paragraph(int n) {
  static const char* words[] = {"Rechnung", "the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog",
                                "Angebot", "formatting", "of", "paragraphs"};
  std::string s;
  // Gives 30 to 49 words. The step of 3 shares no factor with 14, so 14 different words pass
  // before one repeats. For n = 1 the indexes run 7, 10, 13, 2: "a Angebot paragraphs quick".
  for (int i = 0; i < 30 + n % 20; ++i) s += std::string(i ? " " : "") + words[(n * 7 + i * 3) % 14];
  return s;
}

struct TDocument {
  TRFStyle style{nullptr};
  // Holds the address of style, which is therefore declared first and destroyed last.
  TBenchData data{&style};
  TDocument() {
    RFRegisterItemClasses();
    style.TextStyles()->GetItem(0)->FontName = "Arial";
    style.TextStyles()->GetItem(1)->FontName = "Times New Roman";
    style.TextStyles()->GetItem(1)->Size = 12;
    while (style.ParaStyles()->Count() < 3) style.ParaStyles()->Add();
    style.ParaStyles()->GetItem(0)->Alignment = rfaLeft;
    style.ParaStyles()->GetItem(1)->Alignment = rfaJustify;
    style.ParaStyles()->GetItem(2)->Alignment = rfaCenter;
    // Every fifth paragraph takes text style 1, and the alignment cycles through three. Paragraph
    // 14 has 14 % 5 = 4 and 14 % 3 = 2: Times New Roman, centred. The HTML in
    // BM_QTextDocumentLayout repeats both remainders and must change along with this line.
    for (int i = 0; i < kParagraphs; ++i) data.AddAnsiText(Paragraph(i).c_str(), i % 5 == 4, {}, i % 3);
  }
};

// Built on first use and then shared by the benchmarks that call it, so a change one of them makes
// to the data is seen by those that run later.
TDocument& Document() {
  static TDocument document;
  return document;
}

void BM_Format(benchmark::State& state) {
  TDocument& d = Document();
  for (auto _ : state) d.data.Format(false, true, 0, 1, false, nullptr);
  state.counters["drawItems"] = d.data.DrawItems()->Count();
}
BENCHMARK(BM_Format)->Unit(benchmark::kMillisecond);

// The same with a canvas per text style, as the viewer formats by default.
void BM_FormatFast(benchmark::State& state) {
  TDocument& d = Document();
  // Set for this benchmark alone and cleared after the loop, because BM_Format measures the same
  // document without it.
  d.data.Options = rfoFastFormatting;
  for (auto _ : state) d.data.Format(false, true, 0, 1, false, nullptr);
  d.data.Options = 0;
}
BENCHMARK(BM_FormatFast)->Unit(benchmark::kMillisecond);

// The same words with a bold initial each, so that every word spans two items.
struct TStyledDocument {
  TRFStyle style{nullptr};
  TBenchData data{&style};
  TStyledDocument() {
    RFRegisterItemClasses();
    style.TextStyles()->GetItem(0)->FontName = "Arial";
    style.TextStyles()->GetItem(1)->FontName = "Arial";
    style.TextStyles()->GetItem(1)->Style = {fsBold};
    while (style.ParaStyles()->Count() < 3) style.ParaStyles()->Add();
    style.ParaStyles()->GetItem(1)->Alignment = rfaJustify;
    style.ParaStyles()->GetItem(2)->Alignment = rfaCenter;
    for (int i = 0; i < kParagraphs; ++i) {
      const std::string text = Paragraph(i);
      for (std::size_t w = 0; w < text.size();) {
        // At the last word find returns npos, and the minimum turns that into the end of the text.
        // In "the fox" the first word ends at 4, giving "t" and "he "; the second ends at 7,
        // giving "f" and "ox".
        const std::size_t end = std::min(text.find(' ', w), text.size() - 1) + 1;  // the word and its space
        // Only the first item of a text names a paragraph style and so starts a paragraph; -1
        // continues the current one.
        data.AddAnsiText(text.substr(w, 1).c_str(), 1, {}, w == 0 ? i % 3 : -1);
        // A one-letter word at the very end of the text has nothing left after its initial, so no
        // empty item is added.
        if (end > w + 1) data.AddAnsiText(text.substr(w + 1, end - w - 1).c_str(), 0, {}, -1);
        w = end;
      }
    }
  }
};

void BM_FormatStyledWords(benchmark::State& state) {
  // Static because the library may call this function several times while it settles the iteration
  // count; the items are then built just once.
  static TStyledDocument d;
  for (auto _ : state) d.data.Format(false, true, 0, 1, false, nullptr);
  state.counters["drawItems"] = d.data.DrawItems()->Count();
}
BENCHMARK(BM_FormatStyledWords)->Unit(benchmark::kMillisecond);

void BM_QTextDocumentLayout(benchmark::State& state) {
  // The result is not needed: the call makes sure that the shared document, with the setup its
  // construction does, exists before the first QTextDocument.
  Document();
  QString html;
  const char* aligns[] = {"left", "justify", "center"};
  for (int i = 0; i < kParagraphs; ++i)
    html += QString("<p align=\"%1\" style=\"font-family:%2;font-size:%3pt\">%4</p>")
                .arg(aligns[i % 3], i % 5 == 4 ? "Times New Roman" : "Arial", i % 5 == 4 ? "12" : "10",
                     QString::fromStdString(Paragraph(i)));
  for (auto _ : state) {
    // Parsing the HTML is kept out of the time, so that layout is compared with layout.
    state.PauseTiming();
    QTextDocument doc;
    doc.setHtml(html);
    state.ResumeTiming();
    doc.setTextWidth(kWidth - 10);
    // Qt lays out long documents lazily; asking for the rectangle of the last block forces the
    // work through to the end.
    benchmark::DoNotOptimize(doc.documentLayout()->blockBoundingRect(doc.lastBlock()));
    benchmark::DoNotOptimize(doc.size());
  }
}
BENCHMARK(BM_QTextDocumentLayout)->Unit(benchmark::kMillisecond);

// One paragraph in the middle gets other words of the same lengths: its height and draw items stay.
void BM_FormatParas(benchmark::State& state) {
  TDocument& d = Document();
  // FormatParas works on existing draw items, so a full format has to come first, also when this
  // benchmark runs alone.
  d.data.Format(false, true, 0, 1, false, nullptr);
  const int item = kParagraphs / 2;
  // A wrapped paragraph has several draw items, and the loop below extends last over those of the
  // same item. The item is in the middle of the document, so a following draw item exists to end
  // the search.
  int first = d.data.FindDrawItemOfItem(item), last = first;
  while (d.data.DrawItems()->GetItems(last + 1)->ItemNo == item) ++last;
  AnsiString& text = d.data.GetItem(item)->ItemText;
  for (auto _ : state) {
    // Paragraph 6000 begins with "Rechnung"; the swap makes it "eRchnung" and the next pass turns
    // it back, so the text differs on each pass while its length stays.
    std::swap(text[0], text[1]);
    d.data.FormatParas(first, last, false, 0);
  }
}
BENCHMARK(BM_FormatParas)->Unit(benchmark::kMicrosecond);

// One screen of 600 × 800 pixels in the middle of the document, part of it selected.
void BM_RepaintOneScreen(benchmark::State& state) {
  TDocument& d = Document();
  d.data.Format(false, true, 0, 1, false, nullptr);
  TBitmap screen;
  screen.SetSize(kWidth, 800);
  // Must be set before the first visible draw item is looked up and painted, since both depend on
  // the same scroll position.
  d.data.VOffs = d.data.DocumentHeight() / 2;
  const int first = d.data.GetFirstVisibleDrawItem(d.data.VOffs);
  d.data.SelectRange(first + 3, first + 40);
  for (auto _ : state) d.data.PaintTo(screen.Canvas(), TRect{0, 0, kWidth, 800}, 0, 0, false);
  d.data.VOffs = 0;
}
BENCHMARK(BM_RepaintOneScreen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_Format", "BM_QTextDocumentLayout", ""})
