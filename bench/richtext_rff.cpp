// RFF saving and loading of a 10,000-paragraph mixed document (text in three styles, Unicode text, tabs,
// rules, checkpoints) in the text and the binary form, beside a plain loop that formats and parses the
// same record lines with snprintf and strtol.
#include "SideBySide.h"

#include "richtext/model/RFFFormat.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFUnicode.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kParagraphs = 10000;

struct TFixture {
  qz::TRFStyle Style{nullptr};
  qz::TRFDocument Doc{&Style};
  TFixture() {
    qz::RFRegisterItemClasses();
    Style.TextStyles()->Add()->Unicode = true;
    const int unicodeStyle = Style.TextStyles()->Count() - 1;
    for (int i = 0; i < kParagraphs; ++i) {
      if (i % 50 == 0) Doc.AddNamedCheckpoint("mark" + std::to_string(i), false, {});
      if (i % 10 == 9) {
        Doc.AddItem("", qz::CreateRichFlowItem(qz::rfsBreak, &Doc));
        continue;
      }
      Doc.AddRawText("Paragraph " + std::to_string(i) + " holds some ordinary words of text", i % 3, 0);
      qz::TCustomRFItemInfo* tab = qz::CreateRichFlowItem(qz::rfsTab, &Doc);
      tab->ParaNo = -1;
      Doc.AddItem("", tab);
      Doc.AddRawText(qz::RFWideStringToRawUnicode(u"\u0430\u0431\u0432 continued"), unicodeStyle, -1);
    }
  }
  std::string Save(bool binary) {
    Doc.RFFOptions = binary ? qz::rffoSaveBinary : 0;
    qz::TStringStream st;
    Doc.SaveRFFToStream(&st, nullptr);
    return st.DataString();
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// The same records as plain lines: a header of numbers and the text lines.
struct TPlainRecord {
  int Kind, Lines, Para, Flags, Mode, Tag;
  std::string Text;
};

std::vector<TPlainRecord> PlainRecords() {
  std::vector<TPlainRecord> records;
  qz::TRFDocument& doc = Fixture().Doc;
  for (int i = 0; i < doc.ItemCount(); ++i) {
    const qz::TCustomRFItemInfo* item = doc.GetItem(i);
    records.push_back({item->StyleNo, item->StyleNo >= 0 ? 1 : 0, item->ParaNo, item->ItemFlags, 0, 0, item->ItemText});
  }
  return records;
}

std::string PlainSave(const std::vector<TPlainRecord>& records) {
  std::string out;
  char header[96];
  for (const TPlainRecord& r : records) {
    const int n = std::snprintf(header, sizeof header, "%d %d %d %d %d %d\r\n", r.Kind, r.Lines, r.Para, r.Flags,
                                r.Mode, r.Tag);
    out.append(header, static_cast<std::size_t>(n));
    if (r.Lines) out.append(r.Text).append("\r\n");
  }
  return out;
}

std::vector<TPlainRecord> PlainLoad(const std::string& data) {
  std::vector<TPlainRecord> records;
  const char* p = data.c_str();
  const char* end = p + data.size();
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
    for (int* f : fields) *f = static_cast<int>(std::strtol(q, &q, 10));
    p = q;
    line();
    if (r.Lines) r.Text = line();
    records.push_back(std::move(r));
  }
  return records;
}

void BM_RFFSaveText(benchmark::State& state) {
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
  for (auto _ : state) {
    qz::TRFStyle style(nullptr);
    style.TextStyles()->Add()->Unicode = true;
    qz::TRFDocument doc(&style);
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

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_RFFSaveText", "BM_PlainSave"}, {"BM_RFFSaveBinary", "BM_PlainSave"},
                           {"BM_RFFLoadText", "BM_PlainLoad"}, {"BM_RFFLoadBinary", "BM_PlainLoad"})
