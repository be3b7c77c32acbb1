// An independent decoder for tests: a Windows code page through glibc's iconv, called here directly, each text
// converted whole and the converter flushed at its end.
#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace qz::test {

class IconvOracle {
 public:
  explicit IconvOracle(unsigned codePage)
      : decoder_(iconv_open("UTF-16LE", Name(codePage).c_str())), encoder_(iconv_open(Name(codePage).c_str(), "UTF-16LE")) {}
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
    return std::u16string(reinterpret_cast<const char16_t*>(out->data()), out->size() / 2);
  }
  // The bytes of the text; none when the code page lacks a character of it.
  std::optional<std::string> Encode(std::u16string_view text) const {
    return Run(encoder_, std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2));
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
};

}  // namespace qz::test
