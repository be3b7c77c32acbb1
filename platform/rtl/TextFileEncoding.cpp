#include "platform/rtl/TextFileEncoding.h"

#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/Cp1252.h"

#include <algorithm>
#include <climits>

namespace qz {

namespace {

// The code point of the UTF-8 sequence at s[i], i moved past it; U+FFFD for bytes that start no sequence or
// a sequence broken off (the bytes up to the break read as one).
char32_t NextUtf8OrReplacement(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned lead = byte(i++);
  if (lead < 0x80) return lead;
  int more = 0;
  unsigned low = 0x80, high = 0xBF;  // the second byte's range: no overlong form, surrogate or code point beyond
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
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
    if (i >= s.size() || byte(i) < low || byte(i) > high) return 0xFFFD;
    cp = cp << 6 | (byte(i++) & 0x3F);
  }
  return cp;
}

}  // namespace

std::optional<std::string_view> Utf8FileText(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.starts_with(kByteOrderMark)) return bytes.substr(kByteOrderMark.size());
  if (std::none_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; }) || bytes.size() > INT_MAX ||
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0) <= 0)
    return std::nullopt;
  return bytes;
}

WideString TextFileToWide(std::string_view bytes) {
  const std::optional<std::string_view> utf8 = Utf8FileText(bytes);
  if (!utf8) return AnsiToWide(bytes);
  WideString text;
  text.reserve(utf8->size());
  for (std::size_t i = 0; i < utf8->size();) {
    const char32_t cp = NextUtf8OrReplacement(*utf8, i);
    if (cp < 0x10000) {
      text += static_cast<char16_t>(cp);
    } else {
      text += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return text;
}

}  // namespace qz
