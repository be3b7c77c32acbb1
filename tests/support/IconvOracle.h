// An independent decoder for tests: a Windows code page through glibc's iconv, called here directly, each text
// converted whole and the converter flushed at its end (the Macintosh code page with the two characters of
// Apple's later table).
#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace qz::test {

class IconvOracle {
 public:
  explicit IconvOracle(unsigned codePage)
      : decoder_(iconv_open("UTF-16LE", Name(codePage).c_str())),
        encoder_(iconv_open(Name(codePage).c_str(), "UTF-16LE")),
        mac_(Name(codePage) == "MACINTOSH") {}
  ~IconvOracle() {
    for (iconv_t cd : {decoder_, encoder_})
      if (cd != Invalid()) iconv_close(cd);
  }
  IconvOracle(const IconvOracle&) = delete;
  IconvOracle& operator=(const IconvOracle&) = delete;

  bool Valid() const { return decoder_ != Invalid() && encoder_ != Invalid(); }

  // The characters of the bytes; none when a byte sequence is not a character of the code page.
  std::optional<std::u16string> Decode(std::string_view bytes) const {
    std::optional<std::string> out = Run(decoder_, bytes);
    if (!out) return std::nullopt;
    std::u16string text(reinterpret_cast<const char16_t*>(out->data()), out->size() / 2);
    if (mac_)
      for (char16_t& c : text) c = c == u'\u0394' ? u'\u2206' : c == u'\uE01E' ? u'\uF8FF' : c;
    return text;
  }
  // The bytes of the text; none when the code page lacks a character of it.
  std::optional<std::string> Encode(std::u16string_view text) const {
    std::u16string units(text);
    if (mac_)
      for (char16_t& c : units) c = c == u'\u2206' ? u'\u0394' : c == u'\uF8FF' ? u'\uE01E' : c;
    return Run(encoder_, std::string_view(reinterpret_cast<const char*>(units.data()), units.size() * 2));
  }

 private:
  static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }

  static std::string Name(unsigned codePage) {
    switch (codePage) {
      case 0: return "WINDOWS-1252";
      case 1: return "IBM850";
      case 2:
      case 10000: return "MACINTOSH";
      case 1361: return "JOHAB";
      case 20932: return "EUC-JP";
      case 65001: return "UTF-8";
      default: return (codePage >= 1250 && codePage <= 1258 ? "WINDOWS-" : "CP") + std::to_string(codePage);
    }
  }

  static std::optional<std::string> Run(iconv_t cd, std::string_view in) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(in.size() * 4 + 16, '\0');
    char* ip = const_cast<char*>(in.data());
    std::size_t il = in.size();
    char* op = out.data();
    std::size_t ol = out.size();
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) return std::nullopt;
    if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - ol);
    return out;
  }

  iconv_t decoder_;
  iconv_t encoder_;
  // glibc's Macintosh table is Apple's older one; Apple's later table (ROMAN.TXT), which Windows follows, has
  // 0xC6 as U+2206 INCREMENT and 0xF0 as the Apple logo U+F8FF.
  bool mac_;
};

}  // namespace qz::test
