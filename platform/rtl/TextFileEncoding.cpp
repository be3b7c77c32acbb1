#include "platform/rtl/TextFileEncoding.h"

#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/Cp1252.h"

#include <algorithm>
#include <climits>

namespace qz {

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
  return utf8 ? Utf8ToWide(*utf8, TInvalidUtf8::Replaced) : AnsiToWide(bytes);
}

bool Cp1252HoldsText(std::u16string_view text) { return TextFileToWide(WideToAnsi(text)) == text; }

AnsiString WideToTextFile(std::u16string_view text) {
  if (Cp1252HoldsText(text)) return WideToAnsi(text);
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  AnsiString file = "\xEF\xBB\xBF" + AnsiString(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, file.data() + 3, length, nullptr, nullptr);
  return file;
}

}  // namespace qz
