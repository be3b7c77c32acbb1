#include "platform/rtl/CodePageConv.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/LastError.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qz {

namespace {

unsigned RealCodePage(unsigned codePage) {
  switch (codePage) {
    case CP_ACP: return 1252;
    case CP_OEMCP: return 850;
    case CP_MACCP: return 10000;
    default: return codePage;
  }
}

std::string IconvName(unsigned codePage) {
  switch (codePage) {
    case 10000: return "MACINTOSH";
    case 65001: return "UTF-8";
    case 1361: return "JOHAB";
    case 20932: return "EUC-JP";
    default: return "CP" + std::to_string(codePage);
  }
}

// One converter per code page and direction, kept for the thread's life.
class Converters {
 public:
  ~Converters() {
    for (auto& [key, cd] : cds_)
      if (cd != Invalid()) iconv_close(cd);
  }
  iconv_t Get(unsigned codePage, bool toWide) {
    auto key = std::make_pair(codePage, toWide);
    auto it = cds_.find(key);
    if (it != cds_.end()) return it->second;
    std::string name = IconvName(codePage);
    iconv_t cd = toWide ? iconv_open("UTF-16LE", name.c_str()) : iconv_open(name.c_str(), "UTF-16LE");
    return cds_.emplace(key, cd).first->second;
  }
  static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }

 private:
  std::map<std::pair<unsigned, bool>, iconv_t> cds_;
};

iconv_t Converter(unsigned codePage, bool toWide) {
  thread_local Converters converters;
  iconv_t cd = converters.Get(codePage, toWide);
  if (cd != Converters::Invalid()) iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return cd;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

bool Failed(DWORD error) {
  SetLastError(error);
  return false;
}

// Writes the result or only counts it; false when dst is too short.
template <class C>
class Output {
 public:
  Output(C* dst, int dstLen) : dst_(dstLen > 0 ? dst : nullptr), cap_(dstLen) {}
  bool Put(const C* s, int n) {
    if (dst_) {
      if (count_ + n > cap_) return false;
      std::memcpy(dst_ + count_, s, static_cast<std::size_t>(n) * sizeof(C));
    }
    count_ += n;
    return true;
  }
  bool Put(C c) {
    if (dst_) {
      if (count_ >= cap_) return false;
      dst_[count_] = c;
    }
    ++count_;
    return true;
  }
  // Room for iconv to write into: the caller's buffer where there is one, else `scratch`.
  C* Free(C* scratch) { return dst_ ? dst_ + count_ : scratch; }
  std::size_t FreeBytes(std::size_t scratchBytes) const {
    return dst_ ? static_cast<std::size_t>(cap_ - count_) * sizeof(C) : scratchBytes;
  }
  void Advance(int n) { count_ += n; }
  int Count() const { return count_; }

 private:
  C* dst_;
  int cap_;
  int count_ = 0;
};

bool IsCombiningMark(char16_t c) { return (c >= 0x0300 && c <= 0x036F) || (c >= 0x20D0 && c <= 0x20FF); }
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

char16_t Precomposed(char16_t base, char16_t mark);

bool HasCombiningMark(const char16_t* src, int n) {
  for (int i = 0; i < n; ++i)
    if (IsCombiningMark(src[i])) return true;
  return false;
}

// Runs bytes through the converter and flushes it: the result, none when a sequence is no character.
std::optional<std::string> RunWhole(iconv_t cd, const void* src, std::size_t srcBytes) {
  char buf[32];
  char* ip = static_cast<char*>(const_cast<void*>(src));
  std::size_t il = srcBytes;
  char* op = buf;
  std::size_t ol = sizeof buf;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return std::nullopt;
  if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1)) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(op - buf));
}

constexpr char16_t kNoChar = 0xFFFF;  // a noncharacter: the byte or pair is none of the code page

// Where the vendor's table differs from glibc's: byte or pair (lead << 8 | trail) and its character (kNoChar
// where the vendor defines none). Windows reads 0x80, 0xA0 and 0xFD..0xFF in 932, 0x5C in Johab is the
// backslash and its jamo fillers 0x8441.., and the Mac code page has Apple's later increment sign and logo.
struct VendorEntry {
  unsigned codePage;
  unsigned bytes;
  char16_t c;
};
constexpr VendorEntry kVendor[] = {
    {932, 0x80, 0x0080},     {932, 0xA0, 0xF8F0},     {932, 0xFD, 0xF8F1},     {932, 0xFE, 0xF8F2},
    {932, 0xFF, 0xF8F3},     {1361, 0x5C, 0x005C},    {1361, 0x8441, 0x3000},  {1361, 0x8442, 0x3131},
    {1361, 0x8443, 0x3132},  {1361, 0x8445, 0x3134},  {1361, 0x8448, 0x3137},  {1361, 0x8449, 0x3139},
    {1361, 0x8451, 0x3141},  {1361, 0x8453, 0x3142},  {1361, 0x8455, 0x3145},  {1361, 0x8456, 0x3146},
    {1361, 0x8457, 0x3147},  {1361, 0x8458, 0x3148},  {1361, 0x8459, 0x314A},  {1361, 0x845A, 0x314B},
    {1361, 0x845B, 0x314C},  {1361, 0x845C, 0x314D},  {1361, 0x845D, 0x314E},  {1361, 0xD9E8, kNoChar},
    {10000, 0xC6, 0x2206},   {10000, 0xF0, 0xF8FF},
};

bool IsTableCodePage(unsigned codePage) { return codePage != 65001 && codePage != 20932; }

// A code page read a byte or a pair at a time from its tables: no converter holds a letter back for a
// following mark, so a letter and its point stay two characters (1255, 1258) as the code page's table has them.
class CodePageTables {
 public:
  explicit CodePageTables(unsigned codePage) : codePage_(codePage), dbcs_(!IsSingleByteCodePage(codePage)) {}

  bool Build() {
    iconv_t from = iconv_open("UTF-16LE", IconvName(codePage_).c_str());
    if (from == Converters::Invalid()) return false;
    single_.fill(kNoChar);
    for (unsigned b = 0; b < 256; ++b)
      if (!IsDBCSLeadByteEx(codePage_, static_cast<Byte>(b))) single_[b] = One(from, b, 1);
    if (dbcs_) {
      pairs_.assign(0x10000, kNoChar);
      for (unsigned lead = 0x80; lead < 256; ++lead) {
        if (!IsDBCSLeadByteEx(codePage_, static_cast<Byte>(lead))) continue;
        for (unsigned trail = 1; trail < 256; ++trail) {
          const unsigned pair = lead << 8 | trail;
          if ((pairs_[pair] = One(from, pair, 2)) != kNoChar) trail_[trail] = true;
        }
      }
    }
    iconv_close(from);
    for (const VendorEntry& v : kVendor)
      if (v.codePage == codePage_) (v.bytes < 256 ? single_[v.bytes] : pairs_[v.bytes]) = v.c;
    return BuildReverse();
  }

  // Decodes into out; `bad` is called with the number of bytes of each sequence that is no character.
  template <class Bad>
  bool Decode(const unsigned char* s, int n, Output<char16_t>& out, Bad bad) const {
    for (int i = 0; i < n;) {
      const unsigned b = s[i];
      char16_t c = single_[b];
      int len = 1;
      if (dbcs_ && IsDBCSLeadByteEx(codePage_, static_cast<Byte>(b)) && i + 1 < n) {
        const unsigned trail = s[i + 1];
        c = pairs_[b << 8 | trail];
        // an undefined pair of a lead and a trail byte is one character; a lead before another byte is alone
        if (c != kNoChar || trail_[trail]) len = 2;
      }
      i += len;
      if (c == kNoChar) {
        if (!bad(len)) return false;
      } else if (!out.Put(c)) {
        return Failed(ERROR_INSUFFICIENT_BUFFER);
      }
    }
    return true;
  }

  // The bytes of one UTF-16 unit: count 0 where the code page lacks it, kLonger where a converter must say.
  struct Bytes {
    Byte count;
    char b[2];
  };
  static constexpr Byte kLonger = 3;
  const Bytes& Encode(char16_t c) const { return reverse_[c]; }

 private:
  char16_t One(iconv_t from, unsigned bytes, int n) const {
    const char in[2] = {static_cast<char>(n == 2 ? bytes >> 8 : bytes), static_cast<char>(bytes)};
    const auto out = RunWhole(from, in, static_cast<std::size_t>(n));
    return out && out->size() == 2 ? static_cast<char16_t>(static_cast<unsigned char>((*out)[0]) |
                                                           static_cast<unsigned char>((*out)[1]) << 8)
                                   : kNoChar;
  }

  // The bytes glibc gives a character where they read back as it (or as it decomposed, a letter and its
  // marks), then every character of the tables that has none yet.
  bool BuildReverse() {
    iconv_t to = iconv_open(IconvName(codePage_).c_str(), "UTF-16LE");
    if (to == Converters::Invalid()) return false;
    reverse_.assign(0x10000, Bytes{0, {0, 0}});
    for (unsigned u = 0; u < 0x10000; ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      const char16_t c = static_cast<char16_t>(u);
      const auto out = RunWhole(to, &c, 2);
      if (!out || out->empty()) continue;
      const std::u16string back = DecodeAll(*out);
      if (back.empty() || (back.size() == 1 && back[0] != c)) continue;
      if (out->size() > 2) {
        reverse_[u].count = kLonger;
      } else {
        reverse_[u].count = static_cast<Byte>(out->size());
        std::memcpy(reverse_[u].b, out->data(), out->size());
      }
    }
    iconv_close(to);
    for (unsigned b = 0; b < 256; ++b)
      if (single_[b] != kNoChar && reverse_[single_[b]].count == 0) reverse_[single_[b]] = Bytes{1, {static_cast<char>(b), 0}};
    for (unsigned p = 0; p < pairs_.size(); ++p)
      if (pairs_[p] != kNoChar && reverse_[pairs_[p]].count == 0)
        reverse_[pairs_[p]] = Bytes{2, {static_cast<char>(p >> 8), static_cast<char>(p)}};
    return true;
  }

  // The characters of bytes, empty where one of them is none.
  std::u16string DecodeAll(const std::string& bytes) const {
    std::u16string text(bytes.size(), u'\0');
    Output<char16_t> out(text.data(), static_cast<int>(text.size()));
    bool whole = true;
    Decode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), out,
           [&](int) { return whole = false; });
    if (!whole) return {};
    text.resize(static_cast<std::size_t>(out.Count()));
    return text;
  }

  unsigned codePage_;
  bool dbcs_;
  std::array<char16_t, 256> single_{};
  std::vector<char16_t> pairs_;
  std::array<bool, 256> trail_{};
  std::vector<Bytes> reverse_;
};

// The tables of a code page, built on first use and kept; null for a code page read by a converter alone.
const CodePageTables* Tables(unsigned codePage) {
  if (!IsTableCodePage(codePage)) return nullptr;
  static std::mutex mutex;
  static std::map<unsigned, std::unique_ptr<CodePageTables>> tables;
  std::lock_guard lock(mutex);
  auto it = tables.find(codePage);
  if (it == tables.end()) {
    auto t = std::make_unique<CodePageTables>(codePage);
    if (!t->Build()) t.reset();
    it = tables.emplace(codePage, std::move(t)).first;
  }
  return it->second.get();
}

// Takes what the converter holds back (the closing shift sequence of a stateful code page, or a base letter
// waiting for its combining mark) and returns it to the initial state.
template <class C>
bool Flush(iconv_t cd, Output<C>& out) {
  C buf[64];
  char* op = reinterpret_cast<char*>(buf);
  std::size_t ol = sizeof buf;
  iconv(cd, nullptr, nullptr, &op, &ol);
  return out.Put(buf, static_cast<int>((op - reinterpret_cast<char*>(buf)) / static_cast<std::ptrdiff_t>(sizeof(C))));
}

// Runs the text through the converter straight into out and flushes it; at a unit sequence it cannot convert,
// what was held back is flushed first and `bad` is called with the rest of the input, which it steps past
// (false ends the conversion with 0 and the last error it set).
template <class C, class Bad>
int Convert(iconv_t cd, const char* src, std::size_t srcBytes, Output<C>& out, Bad bad) {
  char* ip = const_cast<char*>(src);
  std::size_t il = srcBytes;
  C scratch[1024];  // where only counted
  for (;;) {
    char* start = reinterpret_cast<char*>(out.Free(scratch));
    char* op = start;
    std::size_t ol = out.FreeBytes(sizeof scratch);
    const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    const int err = errno;
    out.Advance(static_cast<int>((op - start) / static_cast<std::ptrdiff_t>(sizeof(C))));
    if (r != static_cast<std::size_t>(-1)) break;
    if (err == E2BIG) {
      if (start != reinterpret_cast<char*>(scratch)) return Fail(ERROR_INSUFFICIENT_BUFFER);
      continue;
    }
    if (!Flush(cd, out)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (!bad(ip, il)) return 0;
  }
  if (!Flush(cd, out)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  return out.Count();
}

// Converts a whole text through iconv; a character the code page lacks becomes the default character
// (a combining mark is dropped with WC_DISCARDNS).
int ConvertRun(iconv_t cd, DWORD flags, const char16_t* src, int srcLen, char* dst, int dstLen, char def,
               bool* usedDefault) {
  Output<char> out(dst, dstLen);
  return Convert(cd, reinterpret_cast<const char*>(src), static_cast<std::size_t>(srcLen) * 2, out,
                 [&](char*& ip, std::size_t& il) {
                   // the unit at ip has no character in the code page (a pair counts as one)
                   const auto* u = reinterpret_cast<const char16_t*>(ip);
                   std::size_t units = il >= 4 && IsHighSurrogate(u[0]) && IsLowSurrogate(u[1]) ? 2 : 1;
                   const bool drop = il >= 2 && units == 1 && IsCombiningMark(u[0]) && (flags & WC_DISCARDNS);
                   const std::size_t bytes = std::min(il, units * 2);
                   ip += bytes;
                   il -= bytes;
                   if (drop) return true;
                   if (!out.Put(def)) return Failed(ERROR_INSUFFICIENT_BUFFER);
                   if (usedDefault) *usedDefault = true;
                   return true;
                 });
}

// Converts one character (1 or 2 units) to the code page; false when the code page lacks it.
bool ConvertOne(unsigned codePage, const char16_t* units, int n, std::string& out) {
  iconv_t cd = Converter(codePage, false);
  if (cd == Converters::Invalid()) return false;
  auto bytes = RunWhole(cd, units, static_cast<std::size_t>(n) * 2);
  if (!bytes) return false;
  out = std::move(*bytes);
  return true;
}

}  // namespace

const std::vector<unsigned>& NamedCodePages() {
  static const std::vector<unsigned> list = {437,  850,  874,  932,  936,  949,  950,   1250,  1251, 1252,
                                             1253, 1254, 1255, 1256, 1257, 1258, 1361, 10000, 20932, 65001};
  return list;
}

bool IsSingleByteCodePage(unsigned codePage) {
  codePage = RealCodePage(codePage);
  switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case 20932:
    case 65001: return false;
    default: return std::find(NamedCodePages().begin(), NamedCodePages().end(), codePage) != NamedCodePages().end();
  }
}

namespace {

// The one table of what a font's character set means.
struct CharsetEntry {
  Byte charset;
  unsigned codePage;
  unsigned controlCodePage;  // where the rich edit control reads it otherwise: the OEM set as 437, as it always has
};
constexpr CharsetEntry kCharsets[] = {
    {0, 1252, 0},   {77, 10000, 0}, {128, 932, 0},  {129, 949, 0},  {130, 1361, 0}, {134, 936, 0},
    {136, 950, 0},  {161, 1253, 0}, {162, 1254, 0}, {163, 1258, 0}, {177, 1255, 0}, {178, 1256, 0},
    {186, 1257, 0}, {204, 1251, 0}, {222, 874, 0},  {238, 1250, 0}, {254, 437, 0},  {255, 850, 437},
};

const CharsetEntry* FindCharset(Byte charset) {
  for (const CharsetEntry& e : kCharsets)
    if (e.charset == charset) return &e;
  return nullptr;
}

}  // namespace

unsigned CharsetCodePage(Byte charset) {
  const CharsetEntry* e = FindCharset(charset);
  return e ? e->codePage : 0;
}

unsigned RichEditCharsetCodePage(Byte charset) {
  const CharsetEntry* e = FindCharset(charset);
  return e ? (e->controlCodePage ? e->controlCodePage : e->codePage) : 0;
}

unsigned GetACP() { return 1252; }
unsigned GetOEMCP() { return 850; }

bool IsValidCodePage(unsigned codePage) {
  codePage = RealCodePage(codePage);
  return codePage == 1252 || Converter(codePage, true) != Converters::Invalid();
}

bool IsDBCSLeadByteEx(unsigned codePage, Byte byte) {
  switch (RealCodePage(codePage)) {
    case 932: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950: return byte >= 0x81 && byte <= 0xFE;
    case 1361: return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xDE) || (byte >= 0xE0 && byte <= 0xF9);
    default: return false;
  }
}

int MultiByteToWideChar(unsigned codePage, DWORD flags, const char* src, int srcLen, char16_t* dst, int dstLen) {
  if (!src || dstLen < 0) return Fail(ERROR_INVALID_PARAMETER);
  if (srcLen < 0) srcLen = static_cast<int>(std::strlen(src)) + 1;
  codePage = RealCodePage(codePage);
  Output<char16_t> out(dst, dstLen);
  if (codePage == 1252) {
    for (int i = 0; i < srcLen; ++i)
      if (!out.Put(Cp1252ToUnicode(static_cast<unsigned char>(src[i])))) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return out.Count();
  }
  // a bad byte, a cut sequence or an undefined pair is one "?"
  if (IsTableCodePage(codePage)) {
    const CodePageTables* tables = Tables(codePage);
    if (!tables) return Fail(ERROR_INVALID_PARAMETER);
    const bool ok = tables->Decode(reinterpret_cast<const unsigned char*>(src), srcLen, out, [&](int) {
      if (flags & MB_ERR_INVALID_CHARS) return Failed(ERROR_NO_UNICODE_TRANSLATION);
      return out.Put(u'?') || Failed(ERROR_INSUFFICIENT_BUFFER);
    });
    return ok ? out.Count() : 0;
  }
  iconv_t cd = Converter(codePage, true);
  if (cd == Converters::Invalid()) return Fail(ERROR_INVALID_PARAMETER);
  return Convert(cd, src, static_cast<std::size_t>(srcLen), out, [&](char*& ip, std::size_t& il) {
    if (flags & MB_ERR_INVALID_CHARS) return Failed(ERROR_NO_UNICODE_TRANSLATION);
    if (!out.Put(u'?')) return Failed(ERROR_INSUFFICIENT_BUFFER);
    ++ip;
    --il;
    return true;
  });
}

namespace {

enum class Put { kDone, kLacks, kShort };

// Appends the bytes of one character (1 or 2 units).
Put PutCharacter(unsigned codePage, const CodePageTables* tables, const char16_t* units, int n, Output<char>& out) {
  if (codePage == 1252) {
    const char b = UnicodeToCp1252(n == 1 ? units[0] : 0x10000);
    if (b == '?' && units[0] != u'?') return Put::kLacks;
    return out.Put(b) ? Put::kDone : Put::kShort;
  }
  if (tables && n == 1) {
    const CodePageTables::Bytes& e = tables->Encode(units[0]);
    if (e.count == 0) return Put::kLacks;
    if (e.count != CodePageTables::kLonger) return out.Put(e.b, e.count) ? Put::kDone : Put::kShort;
  }
  std::string bytes;
  if (!ConvertOne(codePage, units, n, bytes)) return Put::kLacks;
  return out.Put(bytes.data(), static_cast<int>(bytes.size())) ? Put::kDone : Put::kShort;
}

}  // namespace

int WideCharToMultiByte(unsigned codePage, DWORD flags, const char16_t* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, bool* usedDefault) {
  if (!src || dstLen < 0) return Fail(ERROR_INVALID_PARAMETER);
  if (srcLen < 0) srcLen = static_cast<int>(std::char_traits<char16_t>::length(src)) + 1;
  codePage = RealCodePage(codePage);
  const CodePageTables* tables = nullptr;
  if (codePage != 1252 && IsTableCodePage(codePage) && !(tables = Tables(codePage)))
    return Fail(ERROR_INVALID_PARAMETER);
  if (usedDefault) *usedDefault = false;
  const char def = defaultChar ? *defaultChar : '?';
  if (!IsTableCodePage(codePage)) {
    iconv_t cd = Converter(codePage, false);
    if (cd == Converters::Invalid()) return Fail(ERROR_INVALID_PARAMETER);
    if (!((flags & WC_COMPOSITECHECK) && HasCombiningMark(src, srcLen)))
      return ConvertRun(cd, flags, src, srcLen, dst, dstLen, def, usedDefault);
  }
  Output<char> out(dst, dstLen);
  for (int i = 0; i < srcLen;) {
    char16_t units[2] = {src[i], u'\0'};
    int n = 1;
    if (IsHighSurrogate(units[0]) && i + 1 < srcLen && IsLowSurrogate(src[i + 1])) units[n++] = src[i + 1];
    int used = n;
    if ((flags & WC_COMPOSITECHECK) && n == 1 && i + 1 < srcLen && IsCombiningMark(src[i + 1])) {
      if (char16_t p = Precomposed(units[0], src[i + 1])) {
        units[0] = p;
        used = 2;
      }
    }
    i += used;
    const Put put = PutCharacter(codePage, tables, units, n, out);
    if (put == Put::kShort) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (put == Put::kDone || (n == 1 && IsCombiningMark(units[0]) && (flags & WC_DISCARDNS))) continue;
    if (!out.Put(def)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (usedDefault) *usedDefault = true;
  }
  return out.Count();
}

DWORD GetThreadLocale() { return 0x0407; }

int GetLocaleInfoA(DWORD locale, DWORD type, char* data, int dataLen) {
  const char* answer;
  switch (type) {
    case LOCALE_ILANGUAGE: answer = "0407"; break;
    case LOCALE_IDEFAULTANSICODEPAGE: answer = "1252"; break;
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
  int n = static_cast<int>(std::strlen(answer)) + 1;
  if (dataLen == 0) return n;
  if (!data || dataLen < n) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(data, answer, static_cast<std::size_t>(n));
  return n;
}

DWORD CharUpperBuffW(char16_t* text, DWORD length) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  for (DWORD i = 0; i < length; ++i) {
    char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    wint_t u = utf8 ? towupper_l(c, utf8) : towupper(c);
    if (u <= 0xFFFF) text[i] = static_cast<char16_t>(u);
  }
  return length;
}

namespace {

// The composed letter of a base and a combining mark, 0 when there is none (Latin-1 and Latin Extended-A).
char16_t Precomposed(char16_t base, char16_t mark) {
  struct Entry {
    char16_t mark;
    const char16_t* bases;
    const char16_t* composed;
  };
  static const Entry table[] = {
      {0x0300, u"AEIOUaeiou", u"ÀÈÌÒÙàèìòù"},
      {0x0301, u"AEIOUYaeiouyCcNnSsZz", u"ÁÉÍÓÚÝáéíóúýĆćŃńŚśŹź"},
      {0x0302, u"AEIOUaeiou", u"ÂÊÎÔÛâêîôû"},
      {0x0303, u"ANOano", u"ÃÑÕãñõ"},
      {0x0308, u"AEIOUaeiouy", u"ÄËÏÖÜäëïöüÿ"},
      {0x030A, u"Aa", u"Åå"},
      {0x0327, u"Cc", u"Çç"},
      {0x030C, u"CcSsZzEeRrNn", u"ČčŠšŽžĚěŘřŇň"},
  };
  for (const Entry& e : table) {
    if (e.mark != mark) continue;
    for (int i = 0; e.bases[i]; ++i)
      if (e.bases[i] == base) return e.composed[i];
  }
  return 0;
}

}  // namespace

}  // namespace qz
