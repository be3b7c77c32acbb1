// Loading a 1 MB RTF document: the reader alone, and streamed into a rich edit window.
#include "platform/gui/WinUser.h"
#include "platform/richedit/RichEditMessages.h"
#include "platform/richedit/Rtf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// About 1 MB of RTF as word processors write it: fonts, colours, formatting changes, umlauts, paragraphs.
const std::string& MegabyteRtf() {
  static const std::string rtf = [] {
    std::string s =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New "
        "Roman;}{\\f2\\fnil\\fcharset0 Tahoma;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n";
    // Stops after the paragraph that reaches 1,000,000 bytes, so the text ends slightly above
    // that.
    for (int i = 0; s.size() < 1000000; ++i) {
      s += "\\pard";
      // Paragraphs rotate through centred, hanging indent and plain; the \pard before it clears
      // the previous one's settings. Fonts rotate by three and sizes by four: i = 5 gives no extra
      // setting, \f2 and \fs20, which is 10 points, as RTF counts half points.
      s += i % 3 == 0 ? "\\qc" : i % 3 == 1 ? "\\li720\\fi-360\\tx720" : "";
      s += "\\f" + std::to_string(i % 3) + "\\fs" + std::to_string(18 + 2 * (i % 4));
      s += " Der Lohnanteil entsprechend \\'a7 35a Abs. 2 S. 2 EStG betr\\'e4gt {\\b [Summe total Netto]} \\'80, "
           "und enth\\'e4lt {\\i\\cf1 Steuer} {\\ul unterstrichen} \\u937? {\\cf2 Ende} der Zeile Nummer ";
      s += std::to_string(i) + ".\\par\r\n";
    }
    return s + "}";
  }();
  return rtf;
}

void BM_ReadRtf(benchmark::State& state) {
  const std::string& rtf = MegabyteRtf();
  for (auto _ : state) {
    qz::ReadResult r = qz::ReadRtf(rtf, qz::CharFormat());
    benchmark::DoNotOptimize(r.text.Length());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(rtf.size()));
}
BENCHMARK(BM_ReadRtf)->Unit(benchmark::kMillisecond);

// The read position of one load, handed to Feed through the stream's cookie; it points to the text
// without owning it.
struct Source {
  const std::string* data;
  std::size_t pos;
};

// Hands out the next piece, at most cb bytes. With 1500 bytes left and cb at 4096 it copies 1500,
// and the following call reports 0 bytes, which tells the control that the stream has ended. The
// return value 0 means no error.
qz::DWORD Feed(qz::DWORD_PTR cookie, qz::Byte* buffer, qz::LONG cb, qz::LONG* pcb) {
  auto* s = reinterpret_cast<Source*>(cookie);
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(cb), s->data->size() - s->pos);
  std::memcpy(buffer, s->data->data() + s->pos, n);
  s->pos += n;
  *pcb = static_cast<qz::LONG>(n);
  return 0;
}

void BM_StreamInWindow(benchmark::State& state) {
  qz::InitGui();
  qz::RegisterRichEditClass();
  qz::HWND edit = qz::CreateWindowEx(0, qz::RICHEDIT_CLASS, "", qz::DWORD{qz::WS_POPUP} | qz::DWORD{qz::ES_MULTILINE}, 0, 0, 400, 300,
                                     nullptr, nullptr, nullptr, nullptr);
  // The limit also applies to RTF streamed in, and the default is far below this document's
  // length, so it is raised before the first load.
  qz::SendMessage(edit, qz::EM_EXLIMITTEXT, 0, 0x7FFFFFF0);
  for (auto _ : state) {
    // A new Source for each pass, since Feed moves pos to the end and a reused one would deliver
    // nothing.
    Source source{&MegabyteRtf(), 0};
    qz::EDITSTREAM es;
    es.dwCookie = reinterpret_cast<qz::DWORD_PTR>(&source);
    es.pfnCallback = Feed;
    // SendMessage returns only when the load is done, so source and es may live on the stack.
    // Without SFF_SELECTION the stream replaces the whole contents, so the document does not grow
    // from pass to pass.
    benchmark::DoNotOptimize(qz::SendMessage(edit, qz::EM_STREAMIN, qz::SF_RTF, reinterpret_cast<qz::LPARAM>(&es)));
  }
  qz::DestroyWindow(edit);
}
BENCHMARK(BM_StreamInWindow)->Unit(benchmark::kMillisecond);

}  // namespace
