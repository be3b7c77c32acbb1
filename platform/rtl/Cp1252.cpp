/*
 * Converts text between Windows-1252, UTF-8 and UTF-16 one code point at a time, with kHigh as the
 * only table for both directions. Text coming from UTF-8 is read by one of two decoders, each of
 * which moves the caller's index past what it used. NextUtf8 is lenient and falls back to
 * Windows-1252 for single bytes, while NextStrictUtf8 yields U+FFFD for broken input.
 */
#include "platform/rtl/Cp1252.h"

namespace qz {

namespace {

// Code points of the bytes 0x80 to 0x9F; the five undefined ones map to themselves.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at s[i]; an invalid byte is taken as Windows-1252.
char32_t NextUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // The length comes from the lead byte's top bits: 110 gives 2, 1110 gives 3, 11110 gives 4.
  // Continuation bytes and other values give 0 and take the fallback below.
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
  if (len > 1 && i + len <= s.size()) {
    // Keeps the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
    char32_t cp = b0 & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len && ok; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      ok = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (ok) {
      i += len;
      return cp;
    }
  }
  // Only the lead byte is used up, so the bytes after it are tried afresh: E4 62 63 fails at 62
  // and reads as U+00E4, then "b", then "c".
  ++i;
  return len == 1 ? b0 : Cp1252ToUnicode(b0);
}

// Decodes one UTF-8 sequence at s[i]; U+FFFD for a byte that starts no sequence or a sequence broken off (the
// bytes up to the break read as one), an overlong form, a surrogate or a code point beyond U+10FFFF.
char32_t NextStrictUtf8(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned lead = byte(i++);
  if (lead < 0x80) return lead;
  int more = 0;
  unsigned low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    // The narrowed second-byte ranges shut out overlong forms after E0 and F0, surrogates after ED
    // and values beyond U+10FFFF after F4.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0xFFFD;
  }
  char32_t cp = lead & (0x3F >> more);
  for (; more > 0; --more, low = 0x80, high = 0xBF) {
    // The offending byte is not consumed and starts the next sequence: E2 82 41 gives U+FFFD and
    // then "A".
    if (i >= s.size() || byte(i) < low || byte(i) > high) return 0xFFFD;
    cp = cp << 6 | (byte(i++) & 0x3F);
  }
  return cp;
}

}  // namespace

char16_t Cp1252ToUnicode(unsigned char c) {
  return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
}

char UnicodeToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) return static_cast<char>(cp);
  // Code points 0x80 to 0x9F also come here and match only the entries that map to themselves:
  // U+0081 gives byte 0x81, U+0080 gives '?'.
  for (int k = 0; k < 32; ++k)
    if (kHigh[k] == cp) return static_cast<char>(0x80 + k);
  return '?';
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char c : ansi) AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

AnsiString Utf8ToAnsi(std::string_view utf8) {
  AnsiString out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) out += UnicodeToCp1252(NextUtf8(utf8, i));
  return out;
}

WideString Utf8ToWide(std::string_view utf8, TInvalidUtf8 invalid) {
  WideString out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = invalid == TInvalidUtf8::Replaced ? NextStrictUtf8(utf8, i) : NextUtf8(utf8, i);
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else if (cp < 0x110000) {
      // U+1F600 less 0x10000 is 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      // Reached only through the lenient decoder, which accepts four-byte sequences up to
      // 0x1FFFFF.
      out += u'?';
    }
  }
  return out;
}

WideString AnsiToWide(std::string_view ansi) {
  WideString out;
  out.reserve(ansi.size());
  for (char c : ansi) out += Cp1252ToUnicode(static_cast<unsigned char>(c));
  return out;
}

AnsiString WideToAnsi(std::u16string_view wide) {
  AnsiString out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = wide[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[++i] - 0xDC00);
    out += UnicodeToCp1252(cp);
  }
  return out;
}

}  // namespace qz
