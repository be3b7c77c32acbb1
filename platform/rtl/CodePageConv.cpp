#include "platform/rtl/CodePageConv.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/LastError.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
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

// glibc's Macintosh table is Apple's older one: Windows reads byte 0xC6 as the increment sign (not the Greek
// capital delta) and 0xF0 as the Apple logo at U+F8FF, as Apple's later table does.
constexpr std::pair<char16_t, char16_t> MacLaterCharacters[] = {{u'\u0394', u'\u2206'}, {u'\uE01E', u'\uF8FF'}};

char16_t MacFromIconv(char16_t c) {
  for (const auto& [iconv, later] : MacLaterCharacters)
    if (c == iconv) return later;
  return c;
}

char16_t MacToIconv(char16_t c) {
  for (const auto& [iconv, later] : MacLaterCharacters)
    if (c == later) return iconv;
  return c;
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
  int Count() const { return count_; }

 private:
  C* dst_;
  int cap_;
  int count_ = 0;
};

bool IsCombiningMark(char16_t c) { return (c >= 0x0300 && c <= 0x036F) || (c >= 0x20D0 && c <= 0x20FF); }

// Converts one character (1 or 2 units) to the code page; false when the code page lacks it.
bool ConvertOne(iconv_t cd, const char16_t* units, int n, std::string& out) {
  char buf[16];
  char* ip = reinterpret_cast<char*>(const_cast<char16_t*>(units));
  std::size_t il = static_cast<std::size_t>(n) * 2;
  char* op = buf;
  std::size_t ol = sizeof buf;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return false;
  char* op2 = op;
  std::size_t ol2 = ol;
  iconv(cd, nullptr, nullptr, &op2, &ol2);  // closing shift sequence of stateful code pages
  out.assign(buf, static_cast<std::size_t>(op2 - buf));
  return true;
}

char16_t Precomposed(char16_t base, char16_t mark);

bool HasCombiningMark(const char16_t* src, int n) {
  for (int i = 0; i < n; ++i)
    if (IsCombiningMark(src[i])) return true;
  return false;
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

// Runs the text through the converter into out and flushes it; at a unit sequence it cannot convert, what was
// held back is flushed first and `bad` is called with the rest of the input, which it steps past (false ends
// the conversion with 0 and the last error it set).
template <class C, class Bad>
int Convert(iconv_t cd, const char* src, std::size_t srcBytes, Output<C>& out, Bad bad) {
  char* ip = const_cast<char*>(src);
  std::size_t il = srcBytes;
  C buf[1024];
  for (;;) {
    char* op = reinterpret_cast<char*>(buf);
    std::size_t ol = sizeof buf;
    const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    const int err = errno;
    if (!out.Put(buf, static_cast<int>((op - reinterpret_cast<char*>(buf)) / static_cast<std::ptrdiff_t>(sizeof(C)))))
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (r != static_cast<std::size_t>(-1)) break;
    if (err == E2BIG) continue;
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
                   std::size_t units =
                       il >= 4 && u[0] >= 0xD800 && u[0] <= 0xDBFF && u[1] >= 0xDC00 && u[1] <= 0xDFFF ? 2 : 1;
                   const bool drop = il >= 2 && units == 1 && IsCombiningMark(u[0]) && (flags & WC_DISCARDNS);
                   const std::size_t bytes = std::min(il, units * 2);
                   ip += bytes;
                   il -= bytes;
                   if (drop) return true;
                   if (!out.Put(&def, 1)) return Failed(ERROR_INSUFFICIENT_BUFFER);
                   if (usedDefault) *usedDefault = true;
                   return true;
                 });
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

unsigned CharsetCodePage(Byte charset) {
  switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 850;
    default: return 0;
  }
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
    for (int i = 0; i < srcLen; ++i) {
      char16_t c = Cp1252ToUnicode(static_cast<unsigned char>(src[i]));
      if (!out.Put(&c, 1)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    return out.Count();
  }
  iconv_t cd = Converter(codePage, true);
  if (cd == Converters::Invalid()) return Fail(ERROR_INVALID_PARAMETER);
  // a bad or cut byte sequence gives one "?" per byte
  const int n = Convert(cd, src, static_cast<std::size_t>(srcLen), out, [&](char*& ip, std::size_t& il) {
    if (flags & MB_ERR_INVALID_CHARS) return Failed(ERROR_NO_UNICODE_TRANSLATION);
    const char16_t q = u'?';
    if (!out.Put(&q, 1)) return Failed(ERROR_INSUFFICIENT_BUFFER);
    ++ip;
    --il;
    return true;
  });
  if (codePage == 10000 && dst && dstLen > 0)
    for (int i = 0; i < n; ++i) dst[i] = MacFromIconv(dst[i]);
  return n;
}

int WideCharToMultiByte(unsigned codePage, DWORD flags, const char16_t* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, bool* usedDefault) {
  if (!src || dstLen < 0) return Fail(ERROR_INVALID_PARAMETER);
  if (srcLen < 0) srcLen = static_cast<int>(std::char_traits<char16_t>::length(src)) + 1;
  codePage = RealCodePage(codePage);
  std::u16string mac;
  if (codePage == 10000) {
    mac.assign(src, static_cast<std::size_t>(srcLen));
    for (char16_t& c : mac) c = MacToIconv(c);
    src = mac.data();
  }
  iconv_t cd = codePage == 1252 ? nullptr : Converter(codePage, false);
  if (cd == Converters::Invalid()) return Fail(ERROR_INVALID_PARAMETER);
  if (usedDefault) *usedDefault = false;
  const char def = defaultChar ? *defaultChar : '?';
  if (cd && !((flags & WC_COMPOSITECHECK) && HasCombiningMark(src, srcLen)))
    return ConvertRun(cd, flags, src, srcLen, dst, dstLen, def, usedDefault);
  Output<char> out(dst, dstLen);
  std::string bytes;
  for (int i = 0; i < srcLen;) {
    char16_t c = src[i];
    int n = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < srcLen && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) n = 2;
    if ((flags & WC_COMPOSITECHECK) && n == 1 && i + 1 < srcLen && IsCombiningMark(src[i + 1])) {
      if (char16_t p = Precomposed(c, src[i + 1])) {
        c = p;
        ++i;
      }
    }
    bool ok;
    if (!cd) {
      char b = UnicodeToCp1252(n == 1 ? c : 0x10000);
      ok = b != '?' || c == u'?';
      bytes.assign(1, b);
    } else {
      char16_t pair[2] = {c, n == 2 ? src[i + 1] : u'\0'};
      ok = ConvertOne(cd, pair, n, bytes);
    }
    i += n;
    if (!ok) {
      if (n == 1 && IsCombiningMark(c) && (flags & WC_DISCARDNS)) continue;
      bytes.assign(1, def);
      if (usedDefault) *usedDefault = true;
    }
    if (!out.Put(bytes.data(), static_cast<int>(bytes.size()))) return Fail(ERROR_INSUFFICIENT_BUFFER);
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
