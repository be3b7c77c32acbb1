/*
 * Decides how the bytes of a text file are encoded and converts them to and from UTF-16. Reading
 * tries a UTF-16 mark, then UTF-8, then falls back to Windows-1252; writing picks Windows-1252
 * when reading would return the same text, and marked UTF-8 otherwise.
 */
#include "platform/rtl/TextFileEncoding.h"

#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/Cp1252.h"

#include <algorithm>
#include <climits>

namespace qz {

std::optional<std::string_view> Utf8FileText(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // A mark settles the matter without checking the bytes behind it.
  if (bytes.starts_with(kByteOrderMark)) return bytes.substr(kByteOrderMark.size());
  // Pure ASCII reads the same either way and is not reported as UTF-8. The size limit protects the
  // cast to int.
  if (std::none_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; }) || bytes.size() > INT_MAX ||
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0) <= 0)
    return std::nullopt;
  return bytes;
}

namespace {

// UTF-16 after its mark, low byte first or (bigEndian) high byte first; a lone surrogate or a last odd byte
// reads as U+FFFD.
WideString Utf16FileText(std::string_view bytes, bool bigEndian) {
  WideString text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // With the low byte first, the high byte is at i + 1; bigEndian swaps the two offsets.
    const auto high = static_cast<unsigned char>(bytes[i + !bigEndian]);
    const auto low = static_cast<unsigned char>(bytes[i + bigEndian]);
    text += static_cast<char16_t>(high << 8 | low);
  }
  if (bytes.size() % 2) text += u'\uFFFD';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool lead = text[i] >= 0xD800 && text[i] < 0xDC00, trail = text[i] >= 0xDC00 && text[i] < 0xE000;
    // A complete pair is kept, and the extra step passes over its second half so that it is not
    // taken for a lone surrogate.
    if (lead && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) ++i;
    else if (lead || trail) text[i] = u'\uFFFD';
  }
  return text;
}

}  // namespace

WideString TextFileToWide(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
    return Utf16FileText(bytes.substr(2), bytes[0] == '\xFE');
  const std::optional<std::string_view> utf8 = Utf8FileText(bytes);
  return utf8 ? Utf8ToWide(*utf8, TInvalidUtf8::Replaced) : AnsiToWide(bytes);
}

// The round trip also fails for text that fits Windows-1252 but whose bytes look like UTF-8: "Ã¤"
// would be read back as "ä".
bool Cp1252HoldsText(std::u16string_view text) { return TextFileToWide(WideToAnsi(text)) == text; }

AnsiString WideToTextFile(std::u16string_view text) {
  if (Cp1252HoldsText(text)) return WideToAnsi(text);
  const int size = static_cast<int>(text.size());
  // The first call measures, the second writes behind the three bytes of the mark.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  AnsiString file = "\xEF\xBB\xBF" + AnsiString(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, file.data() + 3, length, nullptr, nullptr);
  return file;
}

}  // namespace qz
