// The characters of the Windows code pages as Python's codecs (the vendors' tables) read them: every byte and
// every double-byte pair, from the file tests/platform_rtl/codepage_oracle.py writes at build time.
#pragma once

#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz::test {

class CodePageOracle {
 public:
  using Entry = std::pair<std::string, std::optional<std::u16string>>;  // bytes and their characters

  static const CodePageOracle& Get() {
    static const CodePageOracle oracle(QZ_CODEPAGE_ORACLE);
    return oracle;
  }

  std::vector<unsigned> CodePages() const {
    std::vector<unsigned> list;
    for (const auto& [codePage, entries] : entries_) list.push_back(codePage);
    return list;
  }
  // Every byte, then every pair of a byte that cannot stand alone and another byte.
  const std::vector<Entry>& Entries(unsigned codePage) const { return entries_.at(codePage); }

  // The characters of a text read a character at a time; none where a byte or pair is no character.
  std::optional<std::u16string> Decode(unsigned codePage, std::string_view bytes) const {
    const auto& table = tables_.at(codePage);
    std::u16string text;
    for (std::size_t i = 0; i < bytes.size();) {
      auto one = table.find(std::string(bytes.substr(i, 1)));
      const bool lead = one != table.end() && !one->second && i + 1 < bytes.size() &&
                        table.count(std::string(bytes.substr(i, 2)));
      auto it = lead ? table.find(std::string(bytes.substr(i, 2))) : one;
      if (it == table.end() || !it->second) return std::nullopt;
      text += *it->second;
      i += lead ? 2 : 1;
    }
    return text;
  }

 private:
  explicit CodePageOracle(const char* path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(std::string("no code page oracle at ") + path);
    unsigned codePage;
    std::string bytes, units;
    while (in >> codePage >> bytes >> units) {
      Entry e{Parse<char>(bytes, 2), std::nullopt};
      if (units != "-") e.second = Parse<char16_t>(units, 4);
      tables_[codePage][e.first] = e.second;
      entries_[codePage].push_back(std::move(e));
    }
  }

  template <class C>
  static std::basic_string<C> Parse(const std::string& hex, std::size_t digits) {
    std::basic_string<C> out;
    for (std::size_t i = 0; i + digits <= hex.size(); i += digits)
      out += static_cast<C>(std::stoul(hex.substr(i, digits), nullptr, 16));
    return out;
  }

  std::map<unsigned, std::vector<Entry>> entries_;
  std::map<unsigned, std::map<std::string, std::optional<std::u16string>>> tables_;
};

}  // namespace qz::test
