// The rich text model's hot paths against their peers: line breaking (libunibreak), UTF-8 and code-page
// conversions (iconv) and the memory stream (a growing std::vector<char>). Prints the ratio of each pair.
#include "SideBySide.h"
#include "richtext/model/RFUnicode.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <linebreak.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// About 1 MB of mixed text: words, punctuation, numbers and a few ideographs.
const std::u16string& Text16() {
  // The lambda runs once, on the first call, and later calls return the same string, so the
  // benchmarks that use it work on identical input.
  static const std::u16string text = [] {
    const std::u16string piece = u"Die Rechnung (Nr. 4711) \u00FCber 1.234,56 \u20AC wurde am 3. Mai bezahlt; "
                                 u"\u4E00\u4E8C\u4E09 \"Zitat\" \u2014 weiter! ";
    // Whole pieces are appended until the size reaches 512 * 1024 code units; the text therefore
    // ends on a complete piece, slightly past that mark, and at two bytes per unit comes to about
    // 1 MB.
    std::u16string t;
    while (t.size() < 512 * 1024) t += piece;
    return t;
  }();
  return text;
}

const std::string& Utf8() {
  static const std::string s = qz::RFWideStringToUtf8(Text16());
  return s;
}

const std::string& Cp1251() {
  static const std::string s = [] {
    std::string t;
    // Even i gives a Latin letter and odd i a byte from 0xC1 to 0xFF: 'a', 0xC1, 'c', 0xC3 and so
    // on. In code page 1251 the upper range holds Cyrillic letters, so each byte has a Unicode
    // character and the text can be converted both ways.
    for (int i = 0; t.size() < 1024 * 1024; ++i) t += static_cast<char>(i % 2 ? 0xC0 + i % 64 : 'a' + i % 26);
    return t;
  }();
  return s;
}

std::string Iconv(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  // Four output bytes per input byte are more than the conversions here need: UTF-8 or CP1251 to
  // UTF-16 at most doubles the size, and UTF-16 to UTF-8 grows it by half at most. One iconv call
  // can thus take the whole input. Opening the descriptor and filling this buffer count towards
  // the measured time.
  std::string out(in.size() * 4, '\0');
  // iconv wants a pointer to non-const char for its input, though it only reads the bytes.
  char* ip = const_cast<char*>(in.data());
  char* op = out.data();
  std::size_t il = in.size(), ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // iconv lowers ol by the bytes it writes, so the difference is the length of the result. With
  // 100 input bytes the buffer has 400; if 200 remain in ol, the string is cut to 200.
  out.resize(out.size() - ol);
  return out;
}

void BM_RFFindLineBreak(benchmark::State& state) {
  const std::u16string& t = Text16();
  for (auto _ : state) {
    int breaks = 0;
    // The search is called once for each position from 1 up, and the non-null answers are counted.
    // The count gives the results a use, so the compiler can't drop the calls.
    for (int i = 1; i < static_cast<int>(t.size()); ++i) breaks += qz::RFFindLineBreak(t.c_str(), i, false) != nullptr;
    benchmark::DoNotOptimize(breaks);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size() * 2));
}
BENCHMARK(BM_RFFindLineBreak)->Unit(benchmark::kMillisecond);

void BM_Libunibreak(benchmark::State& state) {
  // The library's lookup index is prepared before the loop, which keeps that one-time work out of
  // the measured time.
  init_linebreak();
  const std::u16string& t = Text16();
  std::vector<char> breaks(t.size());
  for (auto _ : state) {
    // One call classifies the whole text and writes one result byte per UTF-16 code unit, which is
    // why breaks has the length of t. The cast only changes the name of a 16-bit type.
    set_linebreaks_utf16(reinterpret_cast<const utf16_t*>(t.data()), t.size(), "de", breaks.data());
    benchmark::DoNotOptimize(breaks.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size() * 2));
}
BENCHMARK(BM_Libunibreak)->Unit(benchmark::kMillisecond);

void BM_RFUtf8ToWideString(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qz::RFUtf8ToWideString(Utf8()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Utf8().size()));
}
BENCHMARK(BM_RFUtf8ToWideString)->Unit(benchmark::kMillisecond);

void BM_IconvUtf8ToUtf16(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Iconv("UTF-16LE", "UTF-8", Utf8()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Utf8().size()));
}
BENCHMARK(BM_IconvUtf8ToUtf16)->Unit(benchmark::kMillisecond);

void BM_RFWideStringToUtf8(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qz::RFWideStringToUtf8(Text16()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text16().size() * 2));
}
BENCHMARK(BM_RFWideStringToUtf8)->Unit(benchmark::kMillisecond);

void BM_IconvUtf16ToUtf8(benchmark::State& state) {
  // The UTF-16 bytes are prepared outside the loop, so only iconv's own conversion is timed.
  const std::string raw = qz::RFWideStringToRawUnicode(Text16());
  for (auto _ : state) benchmark::DoNotOptimize(Iconv("UTF-8", "UTF-16LE", raw));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(raw.size()));
}
BENCHMARK(BM_IconvUtf16ToUtf8)->Unit(benchmark::kMillisecond);

void BM_RFAnsiToRawUnicode1251(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qz::RFAnsiToRawUnicode(1251, Cp1251()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Cp1251().size()));
}
BENCHMARK(BM_RFAnsiToRawUnicode1251)->Unit(benchmark::kMillisecond);

void BM_IconvCp1251ToUtf16(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Iconv("UTF-16LE", "CP1251", Cp1251()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Cp1251().size()));
}
BENCHMARK(BM_IconvCp1251ToUtf16)->Unit(benchmark::kMillisecond);

void BM_RFRawUnicodeToAnsi1251(benchmark::State& state) {
  const std::string raw = qz::RFAnsiToRawUnicode(1251, Cp1251());
  for (auto _ : state) benchmark::DoNotOptimize(qz::RFRawUnicodeToAnsi(1251, raw));
  // The rate counts the single-byte text, not the UTF-16 input, which is twice as long. The iconv
  // peer below counts the same way; keep the two alike or their rates can't be compared.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Cp1251().size()));
}
BENCHMARK(BM_RFRawUnicodeToAnsi1251)->Unit(benchmark::kMillisecond);

void BM_IconvUtf16ToCp1251(benchmark::State& state) {
  const std::string raw = qz::RFAnsiToRawUnicode(1251, Cp1251());
  for (auto _ : state) benchmark::DoNotOptimize(Iconv("CP1251", "UTF-16LE", raw));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Cp1251().size()));
}
BENCHMARK(BM_IconvUtf16ToCp1251)->Unit(benchmark::kMillisecond);

constexpr int kPiece = 4096;
// kTotal is a multiple of kPiece, so each iteration makes exactly 25,600 writes of 4,096 bytes.
constexpr int kTotal = 100 * 1024 * 1024;

void BM_RFMemoryStreamWrite(benchmark::State& state) {
  const std::vector<char> piece(kPiece, 'x');
  for (auto _ : state) {
    // A new stream in each iteration makes growth from empty, and the release of the memory, part
    // of the measurement.
    qz::TRFMemoryStream s;
    for (int n = 0; n < kTotal; n += kPiece) s.Write(piece.data(), kPiece);
    benchmark::DoNotOptimize(s.Memory());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTotal));
}
BENCHMARK(BM_RFMemoryStreamWrite)->Unit(benchmark::kMillisecond);

void BM_VectorAppend(benchmark::State& state) {
  const std::vector<char> piece(kPiece, 'x');
  for (auto _ : state) {
    // There is no reserve call, so the vector also has to grow from empty and pays for its
    // reallocations.
    std::vector<char> v;
    for (int n = 0; n < kTotal; n += kPiece) v.insert(v.end(), piece.begin(), piece.end());
    benchmark::DoNotOptimize(v.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTotal));
}
BENCHMARK(BM_VectorAppend)->Unit(benchmark::kMillisecond);


}  // namespace

// The strings repeat the function names registered with BENCHMARK, ours first and the peer second.
// Renaming a benchmark means changing its string here too.
QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_RFFindLineBreak", "BM_Libunibreak"}, {"BM_RFUtf8ToWideString", "BM_IconvUtf8ToUtf16"},
                           {"BM_RFWideStringToUtf8", "BM_IconvUtf16ToUtf8"},
                           {"BM_RFAnsiToRawUnicode1251", "BM_IconvCp1251ToUtf16"},
                           {"BM_RFRawUnicodeToAnsi1251", "BM_IconvUtf16ToCp1251"},
                           {"BM_RFMemoryStreamWrite", "BM_VectorAppend"})
