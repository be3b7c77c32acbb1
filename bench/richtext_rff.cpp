// A 10,000-paragraph mixed document (text in three styles, Unicode text, tabs, rules, checkpoints): RFF
// saving and loading in the text and the binary form beside a plain loop that formats and parses the same
// record lines with snprintf and strtol; HTML export beside libxml2 serialising the same tree; RTF export
// beside the plain loop writing the same paragraphs as RTF.
#include "SideBySide.h"

#include "richtext/model/RFFFormat.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFUnicode.h"

#include <libxml/HTMLtree.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kParagraphs = 10000;

// Style must stay declared before Doc: members are initialised in the order of declaration, and
// Doc receives the address of Style. Destruction runs the other way, so the document goes before
// its style.
struct TFixture {
  qz::TRFStyle Style{nullptr};
  qz::TRFDocument Doc{&Style};
  TFixture() {
    // The item classes are registered before the loop below asks CreateRichFlowItem for breaks and
    // tabs.
    qz::RFRegisterItemClasses();
    Style.TextStyles()->Add()->Unicode = true;
    const int unicodeStyle = Style.TextStyles()->Count() - 1;
    for (int i = 0; i < kParagraphs; ++i) {
      if (i % 50 == 0) Doc.AddNamedCheckpoint("mark" + std::to_string(i), false, {});
      // Every tenth paragraph (9, 19, 29 and so on) is a rule with no text, which makes 1,000
      // rules. The other 9,000 paragraphs get three items each: a text, a tab and a Unicode run.
      // Checkpoints fall on multiples of 50, so they never precede a rule directly.
      if (i % 10 == 9) {
        Doc.AddItem("", qz::CreateRichFlowItem(qz::rfsBreak, &Doc));
        continue;
      }
      Doc.AddRawText("Paragraph " + std::to_string(i) + " holds some ordinary words of text", i % 3, 0);
      qz::TCustomRFItemInfo* tab = qz::CreateRichFlowItem(qz::rfsTab, &Doc);
      // Paragraph number -1 marks an item that continues the current paragraph. The tab here and
      // the Unicode run after it both use it, so they stay on the paragraph opened by the ordinary
      // text.
      tab->ParaNo = -1;
      Doc.AddItem("", tab);
      Doc.AddRawText(qz::RFWideStringToRawUnicode(u"\u0430\u0431\u0432 continued"), unicodeStyle, -1);
    }
  }
  // Into the engine's own memory stream, as its callers write RFF.
  std::string Save(bool binary) {
    // The assignment replaces the whole option set of the shared document. As each Save sets it
    // anew, text and binary saves can run in whatever order.
    Doc.RFFOptions = binary ? qz::rffoSaveBinary : 0;
    qz::TRFMemoryStream st;
    Doc.SaveRFFToStream(&st, nullptr);
    // The bytes are copied out because the stream and its memory end with this function. That copy
    // is part of the time of both save benchmarks.
    return std::string(static_cast<const char*>(st.Memory()), static_cast<std::size_t>(st.Size()));
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// The same records as plain lines: a header of numbers and the text lines.
struct TPlainRecord {
  // Kind carries the item's StyleNo, which is negative for items such as tabs and rules. Lines
  // says how many text lines follow the header, 0 or 1.
  int Kind, Lines, Para, Flags, Mode, Tag;
  std::string Text;
};

std::vector<TPlainRecord> PlainRecords() {
  std::vector<TPlainRecord> records;
  qz::TRFDocument& doc = Fixture().Doc;
  for (int i = 0; i < doc.ItemCount(); ++i) {
    const qz::TCustomRFItemInfo* item = doc.GetItem(i);
    // Only items with a style number of 0 or more get a text line. Mode and Tag are constant zeros
    // that fill the header up to six numbers.
    records.push_back({item->StyleNo, item->StyleNo >= 0 ? 1 : 0, item->ParaNo, item->ItemFlags, 0, 0, item->ItemText});
  }
  return records;
}

std::string PlainSave(const std::vector<TPlainRecord>& records) {
  std::string out;
  char header[96];
  for (const TPlainRecord& r : records) {
    // Six ints of at most 11 characters, five blanks, the line end and the terminating zero need
    // 74 bytes, so the header fits in 96 and n is the length really written. A plain text item in
    // style 2 with no flags and paragraph 0 gives "2 1 0 0 0 0".
    const int n = std::snprintf(header, sizeof header, "%d %d %d %d %d %d\r\n", r.Kind, r.Lines, r.Para, r.Flags,
                                r.Mode, r.Tag);
    out.append(header, static_cast<std::size_t>(n));
    // The text is appended by its length because raw Unicode holds zero bytes. It must not hold a
    // 0x0D byte, since PlainLoad ends a line there; the fixture's texts have none.
    if (r.Lines) out.append(r.Text).append("\r\n");
  }
  return out;
}

std::vector<TPlainRecord> PlainLoad(const std::string& data) {
  std::vector<TPlainRecord> records;
  const char* p = data.c_str();
  const char* end = p + data.size();
  // Returns the text up to the next carriage return and moves p past the two bytes of the line
  // end. It relies on each line closing with CR LF, as PlainSave writes it.
  auto line = [&] {
    const char* start = p;
    while (p < end && *p != '\r') ++p;
    std::string text(start, p);
    p += 2;
    return text;
  };
  while (p < end) {
    TPlainRecord r{};
    char* q = const_cast<char*>(p);
    int* fields[] = {&r.Kind, &r.Lines, &r.Para, &r.Flags, &r.Mode, &r.Tag};
    // strtol skips the blank before each number and leaves q behind its last digit, so the six
    // calls walk through the header in the order of the fields.
    for (int* f : fields) *f = static_cast<int>(std::strtol(q, &q, 10));
    p = q;
    // p stands on the CR after the sixth number, so this call yields an empty string and serves
    // only to step over the line end. Without it the text line would be read as empty.
    line();
    if (r.Lines) r.Text = line();
    records.push_back(std::move(r));
  }
  return records;
}

void BM_RFFSaveText(benchmark::State& state) {
  // Builds the shared document before the timing starts.
  Fixture();
  for (auto _ : state) benchmark::DoNotOptimize(Fixture().Save(false));
}
BENCHMARK(BM_RFFSaveText)->Unit(benchmark::kMillisecond);

void BM_RFFSaveBinary(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Fixture().Save(true));
}
BENCHMARK(BM_RFFSaveBinary)->Unit(benchmark::kMillisecond);

void BM_PlainSave(benchmark::State& state) {
  const std::vector<TPlainRecord> records = PlainRecords();
  for (auto _ : state) benchmark::DoNotOptimize(PlainSave(records));
}
BENCHMARK(BM_PlainSave)->Unit(benchmark::kMillisecond);

void LoadRFF(benchmark::State& state, bool binary) {
  const std::string rff = Fixture().Save(binary);
  qz::TRFStyle style(nullptr);
  // Repeats the fixture's extra Unicode style, so the style numbers in the saved data refer to the
  // same kind of style here.
  style.TextStyles()->Add()->Unicode = true;
  qz::TRFDocument doc(&style);
  for (auto _ : state) {
    // Each iteration needs a new stream to read from the beginning, while the document is kept and
    // loaded again.
    qz::TStringStream st(rff);
    doc.LoadRFFFromStream(&st, nullptr);
    benchmark::DoNotOptimize(doc.ItemCount());
  }
}

void BM_RFFLoadText(benchmark::State& state) { LoadRFF(state, false); }
BENCHMARK(BM_RFFLoadText)->Unit(benchmark::kMillisecond);

void BM_RFFLoadBinary(benchmark::State& state) { LoadRFF(state, true); }
BENCHMARK(BM_RFFLoadBinary)->Unit(benchmark::kMillisecond);

void BM_PlainLoad(benchmark::State& state) {
  const std::string data = PlainSave(PlainRecords());
  for (auto _ : state) benchmark::DoNotOptimize(PlainLoad(data));
}
BENCHMARK(BM_PlainLoad)->Unit(benchmark::kMillisecond);

void BM_HTMLExport(benchmark::State& state) {
  qz::TRFDocument& doc = Fixture().Doc;
  for (auto _ : state) {
    qz::TRFMemoryStream st;
    doc.SaveHTMLToStream(&st, "", "bench", 0, qz::clNone, 0, 0, 0, 0);
    benchmark::DoNotOptimize(st.Size());
  }
}
BENCHMARK(BM_HTMLExport)->Unit(benchmark::kMillisecond);

// The same paragraphs as an HTML tree: a div per paragraph with its texts, b for the Unicode runs, hr for
// the rules.
htmlDocPtr HtmlTree() {
  // The nodes created below are linked into this document, so the caller's single xmlFreeDoc
  // releases the whole tree.
  htmlDocPtr html = htmlNewDoc(nullptr, nullptr);
  xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "html");
  xmlDocSetRootElement(html, root);
  xmlNodePtr body = xmlNewChild(root, nullptr, BAD_CAST "body", nullptr);
  qz::TRFDocument& doc = Fixture().Doc;
  xmlNodePtr para = nullptr;
  for (int i = 0; i < doc.ItemCount(); ++i) {
    const qz::TCustomRFItemInfo* item = doc.GetItem(i);
    if (item->StyleNo == qz::rfsBreak) {
      xmlNewChild(body, nullptr, BAD_CAST "hr", nullptr);
      continue;
    }
    // An item that doesn't continue a paragraph opens a new div, and the items after it are added
    // to that one. The first item other than a rule must therefore open a paragraph, because para
    // is still null until then.
    if (!item->GetContinuesPara()) para = xmlNewChild(body, nullptr, BAD_CAST "div", nullptr);
    if (item->StyleNo == qz::rfsTab) xmlNodeAddContent(para, BAD_CAST "\t");
    else if (item->IsUnicode())
      xmlNewTextChild(para, nullptr, BAD_CAST "b",
                      BAD_CAST qz::RFWideStringToUtf8(qz::RFRawUnicodeToWideString(item->ItemText)).c_str());
    else xmlNodeAddContent(para, BAD_CAST item->ItemText.c_str());
  }
  return html;
}

void BM_LibxmlHtmlDump(benchmark::State& state) {
  htmlDocPtr html = HtmlTree();
  for (auto _ : state) {
    xmlChar* out = nullptr;
    int size = 0;
    htmlDocDumpMemory(html, &out, &size);
    benchmark::DoNotOptimize(size);
    // htmlDocDumpMemory allocates a new buffer on each call, and it belongs to the caller, so it
    // is freed within the loop.
    xmlFree(out);
  }
  xmlFreeDoc(html);
}
BENCHMARK(BM_LibxmlHtmlDump)->Unit(benchmark::kMillisecond);

void BM_RTFExport(benchmark::State& state) {
  qz::TRFDocument& doc = Fixture().Doc;
  for (auto _ : state) {
    qz::TRFMemoryStream st;
    doc.SaveRTFToStream(&st, qz::clNone);
    benchmark::DoNotOptimize(st.Size());
  }
}
BENCHMARK(BM_RTFExport)->Unit(benchmark::kMillisecond);

// The paragraphs as RTF in a plain loop: a paragraph mark, the font and size of the run, the text.
void BM_PlainRTF(benchmark::State& state) {
  const std::vector<TPlainRecord> records = PlainRecords();
  for (auto _ : state) {
    std::string out = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\r\n";
    char run[64];
    for (const TPlainRecord& r : records) {
      if (!(r.Flags & qz::rfioSameAsPrev)) out += "\r\n\\par\\pard\\ql ";
      if (r.Kind == qz::rfsBreak) out += "\\brdrb\\brdrs ";
      if (r.Kind == qz::rfsTab) out += "\\tab ";
      // Breaks and tabs have negative kinds and have already written their control words above.
      // The test must stay behind those two, and it keeps negative numbers out of the font size
      // below.
      if (r.Kind < 0) continue;
      // RTF gives font sizes in half points: style 0 yields \fs20, which is 10 points, and style 2
      // yields \fs24, which is 12.
      const int n = std::snprintf(run, sizeof run, "\\plain \\f0\\fs%d ", 20 + 2 * r.Kind);
      out.append(run, static_cast<std::size_t>(n));
      out += r.Text;
    }
    out += "\\par}";
    benchmark::DoNotOptimize(out.size());
  }
}
BENCHMARK(BM_PlainRTF)->Unit(benchmark::kMillisecond);

}  // namespace

// PlainSave and PlainLoad each serve as the peer twice, once for the text form and once for the
// binary form.
QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_HTMLExport", "BM_LibxmlHtmlDump", ""}, {"BM_RTFExport", "BM_PlainRTF", ""},
                           {"BM_RFFSaveText", "BM_PlainSave", ""}, {"BM_RFFSaveBinary", "BM_PlainSave", ""},
                           {"BM_RFFLoadText", "BM_PlainLoad", ""}, {"BM_RFFLoadBinary", "BM_PlainLoad", ""})
