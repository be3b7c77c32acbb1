#include "platform/rtl/CodePages.h"

#include "platform/rtl/Cp1252.h"

#include <iconv.h>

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

// Converts every byte on its own through iconv; bytes the code page lacks become '?'.
bool IconvTable(int codePage, std::array<char16_t, 256>& t) {
  std::string name = codePage == 10000 ? "MACINTOSH" : "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    char out[8] = {};
    char* ip = &in;
    char* op = out;
    std::size_t il = 1, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && ol == sizeof out - 2;
    t[static_cast<std::size_t>(b)] =
        ok ? static_cast<char16_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8) : u'?';
  }
  iconv_close(cd);
  return true;
}

}  // namespace

const std::array<char16_t, 256>& CodePageTable(int codePage) {
  static const std::array<char16_t, 256> cp1252 = Cp1252Table();
  constexpr int kKnown[] = {437, 850, 874, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 10000};
  if (std::find(std::begin(kKnown), std::end(kKnown), codePage) == std::end(kKnown)) return cp1252;
  static std::mutex mutex;
  static std::map<int, std::array<char16_t, 256>> tables;
  std::lock_guard lock(mutex);
  auto it = tables.find(codePage);
  if (it != tables.end()) return it->second;
  std::array<char16_t, 256> t{};
  if (!IconvTable(codePage, t)) t = cp1252;
  return tables.emplace(codePage, t).first->second;
}

namespace {

// Byte for byte through the characters of two code pages.
AnsiString Translate(std::string_view text, int from, int to) {
  const auto& source = CodePageTable(from);
  const auto& target = CodePageTable(to);
  std::array<char, 256> map{};
  for (int b = 0; b < 256; ++b) {
    map[static_cast<std::size_t>(b)] = '?';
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
  AnsiString oem = AnsiToOem(std::string_view(src, length));
  std::copy(oem.begin(), oem.end(), dst);
  return true;
}

}  // namespace qz
