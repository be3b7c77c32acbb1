// Drag-and-drop formats beside their floors: the private block through GetData beside a copy of its bytes,
// text to RTF beside a plain byte loop, CF_HDROP of 1,000 names beside the toolkit's URL list.
#include "bench/SideBySide.h"
#include "dragdrop/DragDropFile.h"

#include <QList>
#include <QMimeData>
#include <QUrl>

#include <cstring>

namespace qz {
namespace {

// Runs three conversions, each against a simpler loop fed with the same input: a block of bytes, a
// text of about 100,000 bytes and a list of file names. The inputs are prepared before the timed
// loops. The block and text benchmarks also report bytes per second, while the file name pair
// reports time alone.
constexpr std::size_t BlockSize = 64177;

void BM_BlockThroughGetData(benchmark::State& state) {
  TCustomDropMultiSource source(nullptr);
  auto* block = new TGenericDataFormat(&source);
  block->AddFormat("CF_QZDragDropData");
  std::string bytes(BlockSize, '\x5A');
  block->SetDataBuffer(bytes.data(), bytes.size());
  // Registering a name again returns the same identifier, so this request names the format by the
  // string given to AddFormat. It asks for the content in global memory.
  FORMATETC f{static_cast<CLIPFORMAT>(RegisterClipboardFormat("CF_QZDragDropData")), nullptr, DVASPECT_CONTENT, -1,
              TYMED_HGLOBAL};
  for (auto _ : state) {
    STGMEDIUM m;
    source.GetData(&f, &m);
    benchmark::DoNotOptimize(m.hGlobal);
    // Frees the medium handed out in this iteration; without it every pass would leave another
    // block allocated.
    ReleaseStgMedium(&m);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BlockSize));
}
BENCHMARK(BM_BlockThroughGetData);

void BM_BlockMemcpy(benchmark::State& state) {
  std::string bytes(BlockSize, '\x5A');
  for (auto _ : state) {
    // GHND asks for movable, zeroed memory, so the floor includes an allocation and a zero fill
    // besides the copy, and GlobalLock is needed to get a pointer.
    HGLOBAL h = GlobalAlloc(GHND, BlockSize);
    std::memcpy(GlobalLock(h), bytes.data(), BlockSize);
    GlobalUnlock(h);
    benchmark::DoNotOptimize(h);
    GlobalFree(h);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BlockSize));
}
BENCHMARK(BM_BlockMemcpy);

AnsiString Text100k() {
  AnsiString text;
  // The line is 48 bytes long and mixes braces, a tab, bytes above 0x7F and a line end. The loop
  // stops after 2,084 copies, at 100,032 bytes.
  const char* line = "Fliesenleger-Arbeitsstunde {L-FLI}\t12,50 \xE4\xF6\xFC \x80\r\n";
  while (text.size() < 100000) text += line;
  return text;
}

void BM_TextToRtf(benchmark::State& state) {
  const AnsiString text = Text100k();
  for (auto _ : state) benchmark::DoNotOptimize(PlainTextToRtf(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TextToRtf);

void BM_PlainByteLoop(benchmark::State& state) {
  const AnsiString text = Text100k();
  for (auto _ : state) {
    AnsiString out;
    // A quarter more is ample: each 48-byte line gains two backslashes, one per brace, so the
    // string never has to grow.
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) {
      // Only braces and backslashes are escaped here; tabs, line ends and high bytes are copied
      // unchanged.
      if (c == '{' || c == '}' || c == '\\') out += '\\';
      out += c;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PlainByteLoop);

std::vector<std::u16string> Names() {
  std::vector<std::u16string> names;
  // The digit is i % 10, so ten different names recur, each 100 times.
  for (int i = 0; i < 1000; ++i) names.push_back(u"/home/meister/Auftraege/2024/Rechnung-" + std::u16string(1, u'0' + i % 10) + u".pdf");
  return names;
}

void BM_HdropWriteRead(benchmark::State& state) {
  TFileClipboardFormat out;
  for (const auto& n : Names()) out.Files()->Add(n);
  for (auto _ : state) {
    // GetSize comes first because WriteData needs a buffer of that length. A fresh object then
    // parses the bytes, so writing and reading are both timed.
    std::string bytes(out.GetSize(), '\0');
    out.WriteData(reinterpret_cast<Byte*>(bytes.data()), bytes.size());
    TFileClipboardFormat in;
    in.ReadData(reinterpret_cast<const Byte*>(bytes.data()), bytes.size());
    benchmark::DoNotOptimize(in.Files()->Count());
  }
}
BENCHMARK(BM_HdropWriteRead);

void BM_QtUrlList(benchmark::State& state) {
  QList<QUrl> urls;
  // The URLs are made before the loop, which leaves storing the list and reading it back as the
  // timed part.
  for (const auto& n : Names()) urls.push_back(QUrl::fromLocalFile(QString::fromStdU16String(n)));
  for (auto _ : state) {
    QMimeData mime;
    mime.setUrls(urls);
    benchmark::DoNotOptimize(mime.urls().size());
  }
}
BENCHMARK(BM_QtUrlList);

}  // namespace
}  // namespace qz

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_BlockThroughGetData", "BM_BlockMemcpy"}, {"BM_TextToRtf", "BM_PlainByteLoop"},
                           {"BM_HdropWriteRead", "BM_QtUrlList"})
