/*
 * Keeps one table of 256 UTF-16 characters per single-byte code page and translates text between
 * two code pages by matching characters in those tables. The table for 1252 is the fallback and is
 * built on its own; the others are made on first request and kept in a map for the rest of the
 * run. Both OEM/ANSI directions go through Translate, which replaces byte by byte, so the output
 * is as long as the input.
 */
#include "platform/rtl/CodePages.h"

#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/Cp1252.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

namespace qz {

namespace {

std::array<char16_t, 256> Cp1252Table() {
  std::array<char16_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = Cp1252ToUnicode(static_cast<unsigned char>(b));
  return t;
}

// Every byte on its own through the code page; a byte it does not define becomes '?'.
std::array<char16_t, 256> ConvertedTable(int codePage) {
  std::array<char16_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    char16_t out = u'?';
    if (MultiByteToWideChar(static_cast<unsigned>(codePage), MB_ERR_INVALID_CHARS, &in, 1, &out, 1) != 1) out = u'?';
    t[static_cast<std::size_t>(b)] = out;
  }
  return t;
}

}  // namespace

const std::array<char16_t, 256>& CodePageTable(int codePage) {
  static const std::array<char16_t, 256> cp1252 = Cp1252Table();
  if (codePage == 1252 || codePage < 0 || !IsSingleByteCodePage(static_cast<unsigned>(codePage))) return cp1252;
  static std::mutex mutex;
  static std::map<int, std::array<char16_t, 256>> tables;
  // The lock covers both the lookup and the insertion. The reference returned outlives it because
  // a std::map does not move its entries when others are added.
  std::lock_guard lock(mutex);
  auto it = tables.find(codePage);
  if (it != tables.end()) return it->second;
  return tables.emplace(codePage, ConvertedTable(codePage)).first->second;
}

namespace {

// Byte for byte through the characters of two code pages.
AnsiString Translate(std::string_view text, int from, int to) {
  const auto& source = CodePageTable(from);
  const auto& target = CodePageTable(to);
  std::array<char, 256> map{};
  for (int b = 0; b < 256; ++b) {
    map[static_cast<std::size_t>(b)] = '?';
    // The lowest target byte with the same character wins. Without a match the '?' set before the
    // loop stays.
    for (int t = 0; t < 256; ++t)
      if (target[static_cast<std::size_t>(t)] == source[static_cast<std::size_t>(b)]) {
        map[static_cast<std::size_t>(b)] = static_cast<char>(t);
        break;
      }
  }
  AnsiString out(text);
  for (char& c : out) c = map[static_cast<unsigned char>(c)];
  return out;
}

}  // namespace

AnsiString OemToAnsi(std::string_view text) { return Translate(text, 850, 1252); }

AnsiString AnsiToOem(std::string_view text) { return Translate(text, 1252, 850); }

bool CharToOemBuff(const char* src, char* dst, DWORD length) {
  if (!src || !dst) return false;
  // The result is built in a separate string first, so src and dst may be the same buffer. No
  // terminating zero is added to dst.
  AnsiString oem = AnsiToOem(std::string_view(src, length));
  std::copy(oem.begin(), oem.end(), dst);
  return true;
}

}  // namespace qz
